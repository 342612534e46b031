// CGen4GSALUInstruction.h: GHAL3D::CGen4GSALUInstruction (instruction kind 26), the
// geometry-stage ALU instruction (data-port reads and writes of the streamed-vertex-buffer
// index, the stream-output statistics and the primitive ID, a flag copy, moves, and, or, a
// compare into a flag and two adds of an immediate), and its value-numbering key
// GHAL3D::CGen4GSALUValueNumberingHashKey. Geometry registers are half registers; s is the
// operand size given to Create.
//
// Operand layouts (sources, then destinations):
//   3, 5, 7 reads       1 register (s)            -> 1 register (s)
//   4, 6, 8 writes      header (2), data (2)      -> 1 register (s) when s is not 0, else none
//   9 flag to register  1 flag                    -> 1 register (s)
//   10 move immediate   1 immediate               -> 1 register (s)
//   11, 12 or, and      1 register (s), 1 imm.    -> 1 register (s)
//   13 move             1 register (s)            -> 1 register (s)
//   14 compare          1 register (s), 1 imm.    -> 1 flag
//   15 predicated add   1 flag, 1 register (s), 1 immediate -> 1 register (s)
//   16 add, overflow    1 register (s), 1 imm.    -> 1 register (s), 1 flag
// The writes 4, 6 and 8 are output instructions.
//
// The data-port opcodes send one message through the binding-table entry of their counter
// (the streamed-vertex-buffer index of the buffer the instruction names, the stream-output
// statistics, the primitive ID): a read is an OWord block read of one register into its
// destination; a write of the dword count d is an OWord block write (d = 4 one OWord, d = 8
// two) or, for d of 1-3 and 5-7, a DWord scattered write of eight channels, and with a
// destination it asks for the write commit and then reads the commit so that later
// instructions wait for it. The message registers a write needs (in half registers) follow
// the dword count whenever it is set: 4 for a block write, 6 for the three registers of a
// scattered one. The offset of a message indexed by thread id is the thread id of the header
// times 4d bytes.
//
// Conversion (core families 3-9; a context without the encoders, the descriptor library or
// the stream, or that is not a geometry context, answers 2 before anything is emitted, as does
// a data-port write whose dword count has no form). Geometry registers are half registers:
// each register goes through the context's GetPhysicalRegister and GetPhysicalSubRegister.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/instructions/Gen4StageILOpcode.h"

namespace GHAL3D
{
class CGen4EUInstructionEncoder_Align16;
class CGen4GeometryShaderCodeGeneratorContext;

#pragma pack(push, 1)
// The key: the header, the opcode, the buffer index and the data-port fields, then the
// effective mask of the register destination, the use mask of the predicate register source,
// the immediate, the raw sources, and the size and swizzle of each real register source.
// Entries beyond the instruction's counts stay zero; an instruction with more operands of a
// kind than the key has room for gets no key (see Fits).
struct CGen4GSALUValueNumberingHashKey : SGen4LIRValueNumberingHashKey
{
    static constexpr unsigned int kDestinations = 1;
    static constexpr unsigned int kPredicateSources = 1;
    static constexpr unsigned int kImmediates = 1;
    static constexpr unsigned int kRawSources = 5;
    static constexpr unsigned int kSourceSizes = 3;
    static constexpr unsigned int kSourceSwizzles = 2;

    uint32_t m_Opcode;
    uint32_t m_StreamVertexBufferIndex;
    uint8_t m_DataPortIndexedByThreadId;
    uint32_t m_DataPortDwordCount;
    uint32_t m_DestinationMasks[kDestinations];
    uint32_t m_PredicateUseMasks[kPredicateSources];
    uint32_t m_ImmSourceValues[kImmediates];
    uint32_t m_RawSources[kRawSources];
    uint32_t m_RegSourceSizes[kSourceSizes];
    uint32_t m_RegSourceSwizzles[kSourceSwizzles];

    // A zero-filled key holding the kind (26): 1, or 8 with key null.
    static RETVAL Create(CGen4GSALUValueNumberingHashKey*& key)
    {
        return SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_GS_ALU, key);
    }
    // Whether the instruction's operands fit the key's arrays.
    static bool Fits(const CGen4LIRInstruction& in);

    bool operator==(const CGen4GSALUValueNumberingHashKey& other) const;
    bool operator!=(const CGen4GSALUValueNumberingHashKey& other) const
    {
        return !(*this == other);
    }
    // The order of the keys' bytes, taken unsigned from the first: < 0, 0 or > 0.
    int Compare(const CGen4GSALUValueNumberingHashKey& other) const;
};
#pragma pack(pop)
static_assert(sizeof(CGen4GSALUValueNumberingHashKey) == 94, "the GS ALU key is 94 bytes");

class CGen4GSALUInstruction : public CGen4LIRInstruction
{
public:
    // The instruction of the opcode holding the caller's reference (the second form also
    // marks it as ending the thread): 1; 8 (out null) for a core family outside 3..9 or
    // without memory; 2 (out null) for an opcode outside 3..16.
    static RETVAL Create(PLATFORM platform, GEN4_GSIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int size, CGen4GSALUInstruction*& out);
    static RETVAL Create(PLATFORM platform, GEN4_GSIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int size, bool endOfThread, CGen4GSALUInstruction*& out);
    static void Delete(CGen4GSALUInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_GSIL_OPCODE GetOpcode() const { return m_Opcode; }
    unsigned int GetStreamVertexBufferIndex() const { return m_StreamVertexBufferIndex; }
    void SetStreamVertexBufferIndex(unsigned int index) { m_StreamVertexBufferIndex = index; }
    bool GetDataPortIndexedByThreadid() const { return m_DataPortIndexedByThreadId != 0; }
    void SetDataPortIndexedByThreadid(bool on) { m_DataPortIndexedByThreadId = on ? 1 : 0; }
    unsigned int GetDataPortDwordCount() const { return m_DataPortDwordCount; }
    // Also sets the message registers a data-port write needs from the count.
    void SetDataPortDwordCount(unsigned int count);

    // The writes 4, 6 and 8.
    bool IsOutputInstruction() const override;
    // The end-of-thread mark given to Create.
    bool IsEndOfThreadInstruction() const override;
    // Opcodes 10-16.
    bool SupportsWriteMasks() const override;
    // Opcodes 10-14.
    bool IsSIMD() const override;
    // The base answer, and false for an instruction whose operands do not fit its key.
    bool SupportsLocalValueNumbering() const override;
    // The key: 1; 8 without memory; 2 (no key) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;
    // Nothing.
    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;
    // The conversion of the opcode (see above): 1, 2 with nothing emitted for an opcode
    // outside 3..16 or a context it cannot serve, or the first failing append's result.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;

    using CGen4LIRInstruction::Initialize;
    // The layout of the opcode: 1; 2 for an opcode outside 3..16; 8 without memory.
    virtual RETVAL Initialize(unsigned int size);

    // The converters (CGen4GSALUInstructionConvert.cpp), each into a geometry context whose
    // encoders, descriptor library and stream exist.
    RETVAL Convert_DATAPORT_READ(unsigned int bindingTableIndex,
                                 CGen4GeometryShaderCodeGeneratorContext& context) const;
    RETVAL Convert_DATAPORT_WRITE(unsigned int bindingTableIndex,
                                  CGen4GeometryShaderCodeGeneratorContext& context) const;
    RETVAL Convert_FLAGTOREG(CGen4GeometryShaderCodeGeneratorContext& context) const;
    RETVAL Convert_SimpleUnaryInstruction(G4HDL::EU_OPCODE opcode, G4HDL::EU_REGISTER_TYPE type,
                                          bool immediateSource,
                                          CGen4GeometryShaderCodeGeneratorContext& context) const;
    RETVAL Convert_SimpleUnaryInstructionConditional(
        G4HDL::EU_OPCODE opcode, G4HDL::EU_REGISTER_TYPE type,
        G4HDL::EU_CONDITIONAL_MODIFIER modifier, bool immediateSource, bool predicated,
        CGen4GeometryShaderCodeGeneratorContext& context) const;
    RETVAL Convert_SimpleBinaryInstruction(G4HDL::EU_OPCODE opcode, G4HDL::EU_REGISTER_TYPE type,
                                           bool immediateSource,
                                           CGen4GeometryShaderCodeGeneratorContext& context) const;
    RETVAL Convert_SimpleBinaryInstructionConditional(
        G4HDL::EU_OPCODE opcode, G4HDL::EU_REGISTER_TYPE type,
        G4HDL::EU_CONDITIONAL_MODIFIER modifier, bool immediateSource, bool predicated,
        CGen4GeometryShaderCodeGeneratorContext& context) const;

protected:
    CGen4GSALUInstruction(GEN4_GSIL_OPCODE opcode, unsigned int executionSize, bool endOfThread);
    ~CGen4GSALUInstruction() override = default;

private:
    // The immediate OR and AND (opcodes 11 and 12).
    RETVAL ConvertImmediateLogic(G4HDL::EU_OPCODE opcode,
                                 CGen4GeometryShaderCodeGeneratorContext& context) const;
    // The execution size of the merge move of the predicate source into the first register
    // destination, 0 when the predicate source does not count: for the conditional forms 8 for
    // a two-half predicate source, else the execution size; for the others the predicate
    // source's halves times 4.
    unsigned int MergeSize(bool conditional) const;
    // Whether the predicate source counts (present, of non-zero size, on another raw register
    // than the first register destination).
    bool PredicateSourceCounts() const;
    // The message registers of a data-port write of the dword count.
    void SetWriteMessageRegisters();

    GEN4_GSIL_OPCODE m_Opcode;
    uint32_t m_StreamVertexBufferIndex = 0;
    uint8_t m_DataPortIndexedByThreadId = 0;
    uint32_t m_DataPortDwordCount = 4;
    uint8_t m_EndOfThread;
};
} // namespace GHAL3D
