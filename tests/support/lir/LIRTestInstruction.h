// LIRTestInstruction.h: lirtest::CTestInstruction, a concrete LIR instruction whose operand
// shape (the four operand counts, the register operand sizes and the immediate count) is
// given by the test, for code that works on every instruction through the base class: the
// builder uses it for every kind without an instruction family of its own.
//
// It overrides nothing but Initialize, so every other slot answers as the base does, and it
// keeps an opcode number and an optional name only for the dumps.
#pragma once

#include <cstdint>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"

namespace lirtest
{
// A kind no instruction class of the driver uses: the default of test instructions.
constexpr GHAL3D::GEN4_LIR_INSTRUCTION_TYPE kTestKind =
    static_cast<GHAL3D::GEN4_LIR_INSTRUCTION_TYPE>(6);

// The most register sources, or register destinations, a test instruction takes.
constexpr unsigned int kMaxTestOperands = 16;

struct STestShape
{
    unsigned int flagSources = 0;
    unsigned int regSources = 0;
    unsigned int flagDestinations = 0;
    unsigned int regDestinations = 0;
    unsigned int immediates = 0;
    unsigned int regSourceSizes[kMaxTestOperands] = {};
    unsigned int regDestinationSizes[kMaxTestOperands] = {};
};

class CTestInstruction : public GHAL3D::CGen4LIRInstruction
{
public:
    // Constructs, takes the first reference and runs Initialize: 1, 8 without memory, 2 for
    // a shape with more than kMaxTestOperands register operands of a kind.
    static GHAL3D::RETVAL Create(GHAL3D::GEN4_LIR_INSTRUCTION_TYPE kind, unsigned int opcode,
                                 unsigned int executionSize, const STestShape& shape,
                                 CTestInstruction*& out, const char* name = nullptr);

    // Sets the counts, allocates the size block, sets the register operand sizes and the
    // immediate count, allocates the operand block.
    GHAL3D::RETVAL Initialize() override;

    unsigned int GetOpcode() const { return m_Opcode; }
    // The name given at creation, or null.
    const char* GetName() const { return m_pName; }

    // The two allocation steps, for tests that drive them one at a time.
    using GHAL3D::CGen4LIRInstruction::AllocateOperandArrays;
    using GHAL3D::CGen4LIRInstruction::AllocateSizeArrays;

    // A test instruction with nothing allocated, for those tests; deleted with Delete.
    static CTestInstruction* New(GHAL3D::GEN4_LIR_INSTRUCTION_TYPE kind,
                                 unsigned int executionSize);

protected:
    CTestInstruction(GHAL3D::GEN4_LIR_INSTRUCTION_TYPE kind, unsigned int opcode,
                     unsigned int executionSize, const STestShape& shape, const char* name)
        : CGen4LIRInstruction(kind, executionSize), m_Opcode(opcode), m_Shape(shape), m_pName(name)
    {
    }

private:
    unsigned int m_Opcode;
    STestShape m_Shape;
    const char* m_pName;
};
} // namespace lirtest
