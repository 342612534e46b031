// CInstCompactBlock.h: GHAL3D::CInstCompactBlock, the compaction of one finished kernel, its
// implementation GHAL3D::CGen4InstCompactBlock for core families 6 and 7, and
// GHAL3D::CGen4InstCompactLabel, the compacted offset of one jump target.
//
// A block is used once, in this order (the kernel library's InstructionCompaction):
//   GenerateLabel  every jump gets a label number, and its target (found by walking the
//                  jump's distance through the instruction list) records that number;
//                  false, with the kernel untouched, when a jump has a register target or
//                  leaves the kernel;
//   Compact        every compactable instruction is rewritten in place (8 bytes and 8 zero
//                  bytes at its old position); false when none is;
//   Alignment      the compacted layout: offsets, padding no-ops in front of native
//                  instructions and jump targets that would sit off a 16-byte boundary
//                  (core family 6 only: family 7 jumps in 8-byte units), and the label
//                  records of the targets;
//   CommitLabels   every jump's D3 re-targeted to its label's compacted offset;
//   InstListCopy   the instructions moved together from the start of the kernel, the rest
//                  zero-filled; the stream's size does not change.
// Between Compact and InstListCopy the kernel is not executable; when Alignment runs out of
// memory it puts every instruction it compacted back into its native form before it fails.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/allocator"
#include "GHAL3D/gen4/isa/CBasicInstCompaction.h"
#include "tSTD/CArray.h"
#include "tSTD/CLinkedList.h"
#include "tSTD/CObject.h"
#include "tSTD/CStream.h"

namespace GHAL3D
{
class CGen4InstCompactLabel : public tSTD::CObject<CAllocator>
{
public:
    // A zeroed record holding the caller's reference: 1, or 8 with out null.
    static RETVAL Create(CGen4InstCompactLabel*& out);
    static void Delete(CGen4InstCompactLabel*& p);

    virtual RETVAL Initialize() { return 1; }

    unsigned int GetOffset() const { return m_Offset; }
    void SetOffset(unsigned int offset) { m_Offset = offset; }

private:
    unsigned int m_Offset = 0;
};

class CInstCompactBlock : public tSTD::CObject<CAllocator>
{
public:
    typedef tSTD::CStream<CAllocator> CKernelStream;

    // Core family 6 gets a block with jump unit 16, family 7 one with jump unit 8; others
    // give 10, a failed allocation 8. The block works on stream (not owned) and holds the
    // caller's reference; a failing Initialize releases it. out is null on failure.
    static RETVAL Create(PLATFORM platform, CKernelStream* stream, CInstCompactBlock*& out);
    static void Delete(CInstCompactBlock*& p);

    ~CInstCompactBlock() override = default;

    virtual bool GenerateLabel() { return true; }
    virtual bool Compact() { return true; }
    virtual RETVAL Alignment() { return 1; }
    virtual RETVAL CommitLabels() { return 1; }
    virtual void InstListCopy() {}
    virtual RETVAL Initialize() { return 1; }

protected:
    CInstCompactBlock() = default;
};

class CGen4InstCompactBlock : public CInstCompactBlock
{
public:
    typedef tSTD::CLinkedList<CGen4InstCompactItem*, CAllocator> CItemList;

    CGen4InstCompactBlock(PLATFORM platform, CKernelStream* stream, int64_t jumpUnit);
    // Releases every item (and with them their label lists), then the label records.
    ~CGen4InstCompactBlock() override;

    bool GenerateLabel() override;
    bool Compact() override;
    // 1, or 8 when a padding item or a label record cannot be had (the kernel is native
    // again then).
    RETVAL Alignment() override;
    RETVAL CommitLabels() override;
    void InstListCopy() override;
    // Label number 0 reserved, and one item per 16-byte instruction of the stream; 8 when
    // memory runs out.
    RETVAL Initialize() override;

    unsigned int nextLabel() { return m_NextLabel++; }
    static bool Is128BitsAligned(unsigned int offset) { return offset % 16 == 0; }
    static bool InstructionIsCachelineAligned(unsigned int offset) { return offset % 64 == 0; }
    bool Is64IPAligned() const { return m_JumpUnit == 8; }
    RETVAL CreateInstList();
    void DeleteInstList();

    // For tests and listings.
    const CItemList& GetItems() const { return m_Items; }
    unsigned int GetLabelCount() const { return m_LabelCount; }
    int64_t GetJumpUnit() const { return m_JumpUnit; }

private:
    // The jump of an item, in native instructions from it; false when it is not a jump.
    bool JumpDistance(const CGen4InstCompactItem& item, int64_t& distance) const;
    // Puts every instruction this block compacted back into its native form.
    void RestoreNative();

    PLATFORM m_Platform;
    CKernelStream* m_pStream;
    int64_t m_JumpUnit;
    tSTD::CArray<CGen4InstCompactLabel*, CAllocator> m_Labels;
    CItemList m_Items;
    unsigned int m_LabelCount = 0;
    uint32_t m_NoOp[4] = {0x2000007Du, 0, 0, 0}; // a compacted nenop: the padding
    unsigned int m_NextLabel = 1;
};
} // namespace GHAL3D
