// CGen4CommonSplitJoinInstruction.h: GHAL3D::CGen4CommonSplitInstruction (kind 2) and
// GHAL3D::CGen4CommonJoinInstruction (kind 1), the instructions that move data between one
// wide register operand and several narrow ones, and their value-numbering keys.
//
// A register operand may span several consecutive virtual registers (a SIMD16 value two, a
// sample result several). A split reads one register source of a total size and writes it as
// total / part register destinations of the part size (SPLITREG: opcode 30, the plain split;
// opcode 29, the split whose unread parts can be pruned away, used for multi-channel message
// results); a join reads total / part register sources of the part size and writes one
// register destination of the total size (JOINREG, opcode 28). Part j of a split sits at raw
// sources and raw destinations j * part .. j * part + part - 1, so a split whose registers
// coincide moves nothing.
//
// After register allocation the parts often already sit where they must go: conversion emits
// one EU mov per part that is not in place (eight channels for a one-register part, four at
// execution size 4, sixteen compressed channels for a two-register part; a larger part cannot
// be converted).
//
// Keys: the common header, the opcode, the raw sources and the register-source sizes, in room
// for 8 raw sources and 1 register source (split) or 16 raw sources and 8 register sources
// (join); an instruction that does not fit gives no key (2). No creator exceeds them: the
// largest split has a source of 8 registers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"
#include "tSTD/CBitSet.h"

namespace GHAL3D
{
#pragma pack(push, 1)
struct SGen4CommonSplitValueNumberingHashKey : SGen4LIRValueNumberingHashKey
{
    static constexpr unsigned int kMaxRawSources = 8;
    static constexpr unsigned int kMaxRegSources = 1;

    uint32_t m_Opcode;                         // 29-32
    uint32_t m_RawSources[kMaxRawSources];     // 33-64
    uint32_t m_RegSourceSizes[kMaxRegSources]; // 65-68

    // A zero-filled key of kind 2: 1, or 8 with key null.
    static RETVAL Create(SGen4CommonSplitValueNumberingHashKey*& key);
    // Byte-wise three-way comparison of the two whole keys, header included.
    int Compare(const SGen4CommonSplitValueNumberingHashKey& other) const;
    bool operator==(const SGen4CommonSplitValueNumberingHashKey& other) const
    {
        return Compare(other) == 0;
    }
};

struct SGen4CommonJoinValueNumberingHashKey : SGen4LIRValueNumberingHashKey
{
    static constexpr unsigned int kMaxRawSources = 16;
    static constexpr unsigned int kMaxRegSources = 8;

    uint32_t m_Opcode;                         // 29-32
    uint32_t m_RawSources[kMaxRawSources];     // 33-96
    uint32_t m_RegSourceSizes[kMaxRegSources]; // 97-128

    // A zero-filled key of kind 1: 1, or 8 with key null.
    static RETVAL Create(SGen4CommonJoinValueNumberingHashKey*& key);
    int Compare(const SGen4CommonJoinValueNumberingHashKey& other) const;
    bool operator==(const SGen4CommonJoinValueNumberingHashKey& other) const
    {
        return Compare(other) == 0;
    }
};
#pragma pack(pop)

static_assert(sizeof(SGen4CommonSplitValueNumberingHashKey) == 69, "the split key is 69 bytes");
static_assert(sizeof(SGen4CommonJoinValueNumberingHashKey) == 129, "the join key is 129 bytes");
// The keys extend the header, so they are not standard-layout; both compilers lay a packed
// derived struct out field after field, which the offsets below pin down.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(SGen4CommonSplitValueNumberingHashKey, m_Opcode) == 29, "opcode at 29");
static_assert(offsetof(SGen4CommonSplitValueNumberingHashKey, m_RawSources) == 33, "sources 33");
static_assert(offsetof(SGen4CommonSplitValueNumberingHashKey, m_RegSourceSizes) == 65, "size 65");
static_assert(offsetof(SGen4CommonJoinValueNumberingHashKey, m_Opcode) == 29, "opcode at 29");
static_assert(offsetof(SGen4CommonJoinValueNumberingHashKey, m_RawSources) == 33, "sources 33");
static_assert(offsetof(SGen4CommonJoinValueNumberingHashKey, m_RegSourceSizes) == 97, "sizes 97");
#pragma GCC diagnostic pop

class CGen4CommonSplitInstruction : public CGen4LIRInstruction
{
public:
    // Families 3 to 9 only (8 and out null otherwise, or when memory runs out); the result of
    // Initialize(total, part) otherwise, out null when it fails.
    static RETVAL Create(PLATFORM platform, GEN4_COMMONIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int total, unsigned int part, CGen4CommonSplitInstruction*& out);
    static void Delete(CGen4CommonSplitInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_COMMONIL_OPCODE GetOpcode() const { return m_Opcode; }
    // Bit k: raw source k feeds a part that nobody reads (opcode 29, after
    // FindPruneableSources).
    const CRegisterSet& GetPruneableSet() const { return m_Pruneable; }

    bool IsSplitInstruction() const override;
    // The base test, else true: the source stays live while the parts are written.
    bool ExtendSourceLiveRanges() const override;
    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;
    // Opcode 29, source 0: whether raw source `raw` feeds an unread part; false otherwise.
    bool IsSourceRegPruneable(unsigned int source, unsigned int raw) const override;
    // Opcode 29: marks the raw sources of every part none of whose destination registers is
    // set in `live` (registers beyond its size count as not set). The second set is not read.
    void FindPruneableSources(const CRegisterSet& live, const CRegisterSet& second) override;
    // Opcode 29: removes every marked part of two or more registers from the source and the
    // destinations, from the last part to the first; the part's destination entry stays with
    // size 0. Neither set is read.
    void Prune(const CRegisterSet& first, const CRegisterSet& second) override;
    // Convert_SPLITREG for opcodes 29 and 30; 2 for another.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;
    // The split key: 1; 2 (key null) for an instruction beyond the key's room; 8 without
    // memory.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;

    // One mov per part not already in place: 1, 2 for a part of more than two registers (and
    // nothing for it or the parts after it) or without a stream, or the first failing append.
    RETVAL Convert_SPLITREG(CGen4CodeGeneratorContext& context) const;

    // Slot 62: one source of total registers, total / part destinations of part registers. 2
    // for an opcode other than 29 and 30 or a part size of 0; 8 without memory.
    using CGen4LIRInstruction::Initialize;
    virtual RETVAL Initialize(unsigned int total, unsigned int part);

protected:
    CGen4CommonSplitInstruction(GEN4_COMMONIL_OPCODE opcode, unsigned int executionSize)
        : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT, executionSize),
          m_Opcode(opcode)
    {
    }
    // The pruneable set frees its words, then the base part goes.
    ~CGen4CommonSplitInstruction() override = default;

private:
    // The raw source position of part j: the sizes of the parts before it, past the source's
    // offset.
    unsigned int PartStart(unsigned int j) const;

    GEN4_COMMONIL_OPCODE m_Opcode;
    CRegisterSet m_Pruneable;
};

class CGen4CommonJoinInstruction : public CGen4LIRInstruction
{
public:
    // Families 3 to 9 only (8 and out null otherwise, or when memory runs out); the result of
    // Initialize(part, total) otherwise, out null when it fails.
    static RETVAL Create(PLATFORM platform, GEN4_COMMONIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int part, unsigned int total, CGen4CommonJoinInstruction*& out);
    static void Delete(CGen4CommonJoinInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_COMMONIL_OPCODE GetOpcode() const { return m_Opcode; }

    bool IsJoinInstruction() const override;
    // The base test, else true: the parts stay live while the destination is written.
    bool ExtendSourceLiveRanges() const override;
    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;
    // Convert_JOINREG for opcode 28; 2 for another.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;
    // The join key: 1; 2 (key null) for an instruction beyond the key's room; 8 without
    // memory.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;

    // One mov per part not already in place, part i going to the destination registers from
    // i * its size on: 1, 2 for a part of more than two registers or without a stream, or the
    // first failing append. With exactly two one-register parts at eight or more channels the
    // second is written as the second half (compression 1).
    RETVAL Convert_JOINREG(CGen4CodeGeneratorContext& context) const;

    // Slot 62: total / part sources of part registers, one destination of total registers. 2
    // for an opcode other than 28 or a part size of 0; 8 without memory.
    using CGen4LIRInstruction::Initialize;
    virtual RETVAL Initialize(unsigned int part, unsigned int total);

protected:
    CGen4CommonJoinInstruction(GEN4_COMMONIL_OPCODE opcode, unsigned int executionSize)
        : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_COMMON_JOIN, executionSize),
          m_Opcode(opcode)
    {
    }

private:
    GEN4_COMMONIL_OPCODE m_Opcode;
};
} // namespace GHAL3D
