// LIRTestInstruction.cpp: the shape-driven test instruction.
#include "support/lir/LIRTestInstruction.h"

namespace lirtest
{
// Builds instructions from a test's shape by two routes. Create hands the new object to
// CompleteCreate, while New takes the reference itself and leaves Initialize unrun, so its caller
// drives the allocation steps.
GHAL3D::RETVAL CTestInstruction::Create(GHAL3D::GEN4_LIR_INSTRUCTION_TYPE kind, unsigned int opcode,
                                        unsigned int executionSize, const STestShape& shape,
                                        CTestInstruction*& out, const char* name)
{
    return GHAL3D::CompleteCreate(new CTestInstruction(kind, opcode, executionSize, shape, name),
                                  out);
}

CTestInstruction* CTestInstruction::New(GHAL3D::GEN4_LIR_INSTRUCTION_TYPE kind,
                                        unsigned int executionSize)
{
    CTestInstruction* instruction =
        new CTestInstruction(kind, 0, executionSize, STestShape(), nullptr);
    if (instruction != nullptr)
    {
        instruction->Acquire();
    }
    return instruction;
}

GHAL3D::RETVAL CTestInstruction::Initialize()
{
    // Both size arrays in the shape hold kMaxTestOperands entries, so a larger count would make
    // the loops below read past them: 16 passes, 17 returns 2 before anything is allocated.
    if (m_Shape.regSources > kMaxTestOperands || m_Shape.regDestinations > kMaxTestOperands)
    {
        return 2;
    }
    SetNumFlagSources(m_Shape.flagSources);
    SetNumRegSources(m_Shape.regSources);
    SetNumFlagDestinations(m_Shape.flagDestinations);
    SetNumRegDestinations(m_Shape.regDestinations);
    GHAL3D::RETVAL result = AllocateSizeArrays();
    // The low bit means success: 1 goes on, while an even code such as 8 leaves before sizes are
    // written to a block that was not allocated.
    if ((result & 1) == 0)
    {
        return result;
    }
    for (unsigned int i = 0; i < m_Shape.regSources; ++i)
    {
        SetSourceRegSize(i, m_Shape.regSourceSizes[i]);
    }
    for (unsigned int i = 0; i < m_Shape.regDestinations; ++i)
    {
        SetDestinationRegSize(i, m_Shape.regDestinationSizes[i]);
    }
    SetNumImmSources(m_Shape.immediates);
    return AllocateOperandArrays();
}
} // namespace lirtest
