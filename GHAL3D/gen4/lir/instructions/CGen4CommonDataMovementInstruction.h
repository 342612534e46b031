// CGen4CommonDataMovementInstruction.h: GHAL3D::CGen4CommonDataMovementInstruction, the LIR
// instruction (kind 0) of every operation that moves data rather than computing it, and its
// value-numbering key GHAL3D::SGen4CommonDataMovementValueNumberingHashKey.
//
// One class covers 28 opcodes (GEN4_COMMONIL_OPCODE 0-27): register and flag copies, moves
// between flags and registers, replication of a component or a vector, an integer ramp,
// constant-buffer loads (DWord scattered, dual block and block, each with an immediate or a
// register offset), scratch reads and writes (the same three message shapes, plus the spill
// and fill forms that register allocation inserts), the input-register lookup table and the
// indirect input load through it.
//
// Operand layout. Initialize(a, b, c) gives each opcode its shape: a is the register count of
// the value moved (the destination size of loads, reads, copies and replications, the data
// size of writes); b and c serve only the lookup table (b addressable input registers, a table
// of c * a registers) and the indirect input load (index, table, offset register, then the b
// inputs, sources only to keep them live). Register source 0 of every message opcode is the
// message header; the other roles are:
//   loads and reads with a register offset (1, 3, 5, 7, 9, 12): source 1 the offset register;
//   writes 14, 16, 17: source 1 the data; 18: source 1 the data, source 2 the offset register;
//   writes 13, 15: source 1 the offsets, source 2 the data.
// Immediate sources hold offsets: 16-byte constants for the constant loads, 32-byte registers
// for the scratch messages (16-byte half registers for the dual messages, the block fill, the
// spill and the immediate block write when the execution size is 4, the four-channel form of
// the vertex and geometry stages); the dual constant loads carry a second offset for the
// second half of the channels. Execution size 4 also changes several message sizes.
//
// Conversion (Convert, slot 49) dispatches on the opcode to one routine per opcode, each a
// short fixed sequence of EU instructions appended through the context; the first failing
// append ends it with that result, and a form a routine does not handle gives 2. The routines
// live in three files by role: copies, flag moves, replication, ramp and lookups
// (CGen4CommonDataMovementInstructionConvert.cpp), constant loads (...Constants.cpp), scratch
// reads and writes (...Scratch.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"

namespace GHAL3D
{
class CGen4CodeGeneratorContext;
class CGen4LIRInstructionList;
struct SGen4ConstantBufferLoadKey;
enum DATA_PORT_TARGET_CACHE : unsigned int;

#pragma pack(push, 1)
// The value-numbering key of a data-movement instruction: the common header, the fields that
// tell two data movements apart, and the operands (the first NumImmSources immediates, the
// first NumRawSources raw sources, flag sources first, and per register source its size,
// component, replicate marks and swizzle). Room beyond the counts stays 0, so the whole key
// can be compared byte for byte. The capacities bound the instructions that can have a key.
struct SGen4CommonDataMovementValueNumberingHashKey : SGen4LIRValueNumberingHashKey
{
    static constexpr unsigned int kMaxImmSources = 2;
    static constexpr unsigned int kMaxRawSources = 71;
    static constexpr unsigned int kMaxRegSources = 36;

    uint32_t m_Opcode;
    uint32_t m_ConstantBufferIndex;
    uint32_t m_ScratchRegisterCount;
    uint32_t m_NumTemporaryScratchSpaceWrites;
    uint32_t m_NumOutputScratchSpaceWrites;
    uint32_t m_NumSpillFillScratchSpaceReadWrites;
    uint32_t m_ImmSourceValues[kMaxImmSources];
    uint32_t m_RawSources[kMaxRawSources];
    uint32_t m_RegSourceSizes[kMaxRegSources];
    uint32_t m_RegSourceComponents[kMaxRegSources];
    uint8_t m_ReplicateSourceScalar[kMaxRegSources];
    uint8_t m_ReplicateSourceVector[kMaxRegSources];
    uint32_t m_RegSourceSwizzles[kMaxRegSources];

    // A zero-filled key of kind 0: 1, or 8 with key null.
    static RETVAL Create(SGen4CommonDataMovementValueNumberingHashKey*& key);
    // Byte-wise three-way comparison of the two whole keys, header included.
    int Compare(const SGen4CommonDataMovementValueNumberingHashKey& other) const;
    bool operator==(const SGen4CommonDataMovementValueNumberingHashKey& other) const
    {
        return Compare(other) == 0;
    }
};
#pragma pack(pop)

static_assert(sizeof(SGen4CommonDataMovementValueNumberingHashKey) == 849,
              "the data-movement key is 849 bytes");
// The key extends the header, so it is not standard-layout; both compilers lay a packed
// derived struct out field after field, which the offsets below pin down.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(SGen4CommonDataMovementValueNumberingHashKey, m_Opcode) == 29,
              "the family's fields start after the header");
static_assert(offsetof(SGen4CommonDataMovementValueNumberingHashKey, m_ImmSourceValues) == 53,
              "immediates at 53");
static_assert(offsetof(SGen4CommonDataMovementValueNumberingHashKey, m_RawSources) == 61,
              "raw sources at 61");
static_assert(offsetof(SGen4CommonDataMovementValueNumberingHashKey, m_RegSourceSizes) == 345,
              "register-source sizes at 345");
static_assert(offsetof(SGen4CommonDataMovementValueNumberingHashKey, m_ReplicateSourceScalar) ==
                  633,
              "replicate marks at 633");
static_assert(offsetof(SGen4CommonDataMovementValueNumberingHashKey, m_RegSourceSwizzles) == 705,
              "swizzles at 705");
#pragma GCC diagnostic pop

class CGen4CommonDataMovementInstruction : public CGen4LIRInstruction
{
public:
    // The class accepts the opcodes below this one.
    static constexpr unsigned int kOpcodeCount = 28;

    // The instruction of the opcode, shaped by Initialize(a, 0, 0) (or (a, b, c)), holding the
    // caller's reference: 1; 8 (out null) for a core family outside 3..8 or without memory;
    // Initialize's failure (out null, the instruction released) otherwise, 2 for an opcode of
    // 28 or more.
    static RETVAL Create(PLATFORM platform, GEN4_COMMONIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int a, CGen4CommonDataMovementInstruction*& out);
    static RETVAL Create(PLATFORM platform, GEN4_COMMONIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int a, unsigned int b, unsigned int c,
                         CGen4CommonDataMovementInstruction*& out);

    // Construction alone: kind 0, the opcode and execution size, the own fields 0 and the
    // channel mask 0xFF; nothing is allocated.
    CGen4CommonDataMovementInstruction(GEN4_COMMONIL_OPCODE opcode, unsigned int executionSize);

    // ----- own slots 62 to 65 -----

    // A copy of eight channels that reads channel 0 of this copy's source replicated and
    // writes this copy's first destination register, with NoMask, appended to the list and
    // returned; null (nothing appended) for an execution size of 8 or less, another family
    // than 3..8, or a failure. This instruction is left unchanged. result, when given, tells a
    // failure apart: 8 when memory ran out, 1 otherwise.
    virtual CGen4CommonDataMovementInstruction*
    ReduceInstructionToSimd8(PLATFORM platform, CGen4LIRInstructionList* list,
                             RETVAL* result = nullptr);
    // Sets the operand counts and sizes of the opcode's layout and allocates both operand
    // blocks: 1; 2 for an opcode of 28 or more; 8 without memory.
    virtual RETVAL Initialize(unsigned int a, unsigned int b, unsigned int c);
    using CGen4LIRInstruction::Initialize;
    // The cache a read goes through: 1 for the scratch reads; for the block constant loads 1
    // under work-around byte 15 bit 0x4, else 3; for the scattered and dual constant loads 1
    // under byte 15 bit 0x4, else 2 under byte 36 bit 0x4, else 3; 0 for any other opcode.
    virtual DATA_PORT_TARGET_CACHE
    GetDataPortReadTargetCache(const CGen4CodeGeneratorContext& context) const;
    // 5, the data-port write shared function.
    virtual unsigned int GetDataPortWriteSharedFunctionID() const;

    // ----- overridden slots of the base -----

    bool IsOutputInstruction() const override;         // the scratch writes 13-18
    bool IsReadScratchRegInstruction() const override; // 6-12
    bool IsSimdReducible() const override;             // COPYREG
    // False for LOADDUALCONSTANT and for a copy whose Scalar field is neither 0 nor
    // 0xFFFFFFFF; otherwise whether the instruction is not predicated.
    bool IsSimdReducedSourceAcceptable() const override;
    bool IsCopyInstruction() const override;                       // COPYREG, COPYFLAG
    bool IsIndexedInputLookupTableInstruction() const override;    // LOOKUPTABLE
    bool IsLoadIndirectInstruction() const override;               // LOADINDIRECTINPUT
    bool IsRegSpillFillInstruction() const override;               // 10, 16
    bool IsFlagSpillFillInstruction() const override;              // FLAGTOREG, REGTOFLAG
    bool IsConstantBufferLoadInstruction() const override;         // 3, 4
    bool IsIndirectConstantBufferLoadInstruction() const override; // 3, 5
    bool IsReplicateComponentInstruction() const override;         // REPLICATECOMPONENT
    bool IsReplicateVectorInstruction() const override;            // REPLICATEVECTOR
    // False for the scratch writes (13-18) and REGTOFLAG: they move their data registers whole,
    // with no region or component, so a source folded into a replicated one would be read as
    // the plain register and each channel would take its own lanes of it.
    bool SupportsReplicateSource() const override;
    // True for the loads and reads whose message is built from the sources while the result
    // arrives (1, 3, 5, 6, 7, 9) and for the replications; false for the copies; otherwise
    // the base test (a replicated or multi-register source, or a predicate source that keeps
    // alive a channel a destination writes).
    bool ExtendSourceLiveRanges() const override;
    // The base answer, and false for an instruction whose operands do not fit its key.
    bool SupportsLocalValueNumbering() const override;
    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;
    // A new key holding the header, the own fields and the operands: 1; the creation's 8
    // (with the null key); 2, with no key, for an instruction whose operands exceed the key's
    // capacities (more than 2 immediates, 71 raw sources or 36 register sources).
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;

    // ----- fields -----

    GEN4_COMMONIL_OPCODE GetOpcode() const { return m_Opcode; }
    unsigned int GetConstantBufferIndex() const { return m_ConstantBufferIndex; }
    void SetConstantBufferIndex(unsigned int index) { m_ConstantBufferIndex = index; }
    unsigned int GetScratchRegisterCount() const { return m_ScratchRegisterCount; }
    unsigned int GetNumTemporaryScratchSpaceWrites() const
    {
        return m_NumTemporaryScratchSpaceWrites;
    }
    void SetNumTemporaryScratchSpaceWrites(unsigned int n) { m_NumTemporaryScratchSpaceWrites = n; }
    unsigned int GetNumOutputScratchSpaceWrites() const { return m_NumOutputScratchSpaceWrites; }
    void SetNumOutputScratchSpaceWrites(unsigned int n) { m_NumOutputScratchSpaceWrites = n; }
    unsigned int GetNumSpillFillScratchSpaceReadWrites() const
    {
        return m_NumSpillFillScratchSpaceReadWrites;
    }
    void SetNumSpillFillScratchSpaceReadWrites(unsigned int n)
    {
        m_NumSpillFillScratchSpaceReadWrites = n;
    }
    bool GetInPixelShader() const { return m_InPixelShader != 0; }
    void SetInPixelShader(bool on) { m_InPixelShader = on ? 1 : 0; }
    uint8_t GetChannelMask() const { return m_ChannelMask; }
    void SetChannelMask(uint8_t mask) { m_ChannelMask = mask; }

    // The constant-buffer load key of an immediate-offset load, with the window (block) size:
    // buffer, offset (immediate 0, unsigned), block offset / size, the one slot offset % size
    // in the mask (assigned) with its count set to 1, the index fields cleared and the
    // identity swizzle. 1; 2 with the key untouched for a null key, a window size of 0 or
    // above 32 (the slot mask has 32 bits).
    RETVAL CreateConstantBufferLoadKey(unsigned int blockSize,
                                       SGen4ConstantBufferLoadKey* key) const;
    // The key of a register-indexed load: the offset (immediate 0) is signed, and a negative
    // one lands in a negative block (block * size + slot = offset - 1); the run of slots from
    // its own, one per raw destination (half as many at execution size 4), cut at the window's
    // end, is ORed into the mask with each count set; register-indexed 1 with the given index
    // register and swizzle. 1, or 2 as the other form.
    RETVAL CreateConstantBufferLoadKey(unsigned int blockSize, unsigned int value,
                                       const SShaderSwizzle& swizzle,
                                       SGen4ConstantBufferLoadKey* key) const;

    // ----- conversion routines, one per opcode -----

    RETVAL Convert_COPYREG(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_COPYFLAG(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_FLAGTOREG(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_REGTOFLAG(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_REPLICATECOMPONENT(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_REPLICATEVECTOR(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_IRAMP_I(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_LOADBLOCKCONSTANT_I(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_LOADBLOCKCONSTANT(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_LOADDUALCONSTANT_I(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_LOADDUALCONSTANT(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_LOADSCATTEREDCONSTANT_I(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_LOADSCATTEREDCONSTANT(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_LOOKUPTABLE(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_LOADINDIRECTINPUT(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_READSCATTEREDSCRATCHREG_FILL_I(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_READSCATTEREDSCRATCHREG(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_READDUALSCRATCHREG_I(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_READDUALSCRATCHREG(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_READBLOCKSCRATCHREG_FILL_I(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_READBLOCKSCRATCHREG_I(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_READBLOCKSCRATCHREG(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_WRITESCATTEREDSCRATCHREG(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_WRITEDUALSCRATCHREG_I(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_WRITEDUALSCRATCHREG(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_WRITEBLOCKSCRATCHREG_SPILL_I(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_WRITEBLOCKSCRATCHREG_I(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_WRITEBLOCKSCRATCHREG(CGen4CodeGeneratorContext& context) const;

    // Whether the operand counts fit the value-numbering key.
    bool FitsHashKey() const;

protected:
    ~CGen4CommonDataMovementInstruction() override = default;

private:
    // The scratch block reads with an immediate or a register offset (11, 12), and the block
    // writes (17, 18), share one routine each.
    RETVAL ConvertBlockScratchRead(CGen4CodeGeneratorContext& context, bool registerOffset) const;
    RETVAL ConvertBlockScratchWrite(CGen4CodeGeneratorContext& context, bool registerOffset) const;

    GEN4_COMMONIL_OPCODE m_Opcode;
    uint32_t m_ConstantBufferIndex = 0;
    uint32_t m_ScratchRegisterCount = 0;
    uint32_t m_NumTemporaryScratchSpaceWrites = 0;
    uint32_t m_NumOutputScratchSpaceWrites = 0;
    uint32_t m_NumSpillFillScratchSpaceReadWrites = 0;
    uint8_t m_InPixelShader = 0;
    uint8_t m_ChannelMask = 0xFF;
};
} // namespace GHAL3D
