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
// Built so far: creation on core families 3-9 with those layouts, the fields, the output,
// end-of-thread, write-mask and channel questions and the key. Conversion comes with the
// stage's own work (Convert answers 2).
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/instructions/Gen4StageILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/TGen4OperandHashKey.h"

namespace GHAL3D
{
#pragma pack(push, 1)
// The key: the header, the opcode, the buffer index and the data-port fields, then the
// operands (room for 1 immediate, 6 raw sources, 3 register and 2 flag sources, 2
// destinations).
struct CGen4GSALUValueNumberingHashKey : SGen4LIRValueNumberingHashKey
{
    uint32_t m_Opcode;
    uint32_t m_StreamVertexBufferIndex;
    uint8_t m_DataPortIndexedByThreadId;
    uint32_t m_DataPortDwordCount;
    TGen4OperandHashKey<1, 6, 3, 2, 2> m_Operands;
    uint8_t m_Reserved[2];

    bool operator==(const CGen4GSALUValueNumberingHashKey& other) const;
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
    void SetDataPortDwordCount(unsigned int count) { m_DataPortDwordCount = count; }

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

    using CGen4LIRInstruction::Initialize;
    // The layout of the opcode: 1; 2 for an opcode outside 3..16; 8 without memory.
    virtual RETVAL Initialize(unsigned int size);

protected:
    CGen4GSALUInstruction(GEN4_GSIL_OPCODE opcode, unsigned int executionSize, bool endOfThread);
    ~CGen4GSALUInstruction() override = default;

private:
    GEN4_GSIL_OPCODE m_Opcode;
    uint32_t m_StreamVertexBufferIndex = 0;
    uint8_t m_DataPortIndexedByThreadId = 0;
    uint32_t m_DataPortDwordCount = 4;
    uint8_t m_EndOfThread;
};
} // namespace GHAL3D
