// CBasicInstCompaction.h: GHAL3D::CBasicInstCompaction, one instruction of a kernel being
// compacted, and GHAL3D::CGen4InstCompactItem, its implementation for core families 6 and 7,
// which converts between the native 128-bit form and the compacted 64-bit form.
//
// Compacted form (two little-endian dwords; bit 29 is the native compaction-control bit, so
// the two forms are told apart by it):
//     6:0 opcode           7 debug control (native 30)    12:8 control index
//     17:13 data-type index                               22:18 sub-register index
//     23 extended mask control (native 28)                27:24 conditional modifier
//     28 flag sub-register (native 89)   29 compaction control, always 1
//     31:30 and 34:32 source 0 index (bits 1:0, 4:2)      39:35 source 1 index
//     47:40, 55:48, 63:56 destination, source 0 and source 1 register numbers
// Native bits 7, 47, 95:90 and 127:121 have no place in it. An instruction with any of them
// set is left native, as is one already compacted, one that ends the thread, one with the
// extended mask-control bit, a nenop (opcode 125, which expands to a bare nenop), and one
// whose field groups are not in the tables: so expanding a compacted instruction always gives
// back exactly the native instruction it was made from.
//
// An item works on its instruction in place (inside the kernel binary, or the block's no-op
// image for padding); it keeps the numbers of the labels that target it, the label it jumps
// to (0 for none) and its offset in the compacted kernel.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/allocator"
#include "tSTD/CLinkedList.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CBasicInstCompaction : public tSTD::CObject<CAllocator>
{
public:
    typedef tSTD::CLinkedList<unsigned int, CAllocator> CLabelList;

    // Core families 6 and 7 get a CGen4InstCompactItem over the 16 bytes at instruction
    // (not copied; they must stay in place while the item lives); others give 10, a failed
    // allocation 8, with out null. On success out holds the caller's reference.
    static RETVAL Create(const PLATFORM& platform, unsigned char* instruction,
                         CBasicInstCompaction*& out);
    static void Delete(CBasicInstCompaction*& p);

    ~CBasicInstCompaction() override = default;

    // Rewrites the native instruction in place as the compacted 8 bytes followed by 8 zero
    // bytes; false, with the instruction unchanged, when it cannot be compacted.
    virtual bool DoCompact() = 0;
    // The native form of the instruction; the item is not changed.
    virtual G4HDL::SEUInstruction UnCompact() const = 0;
    virtual RETVAL Initialize() { return 1; }

    unsigned char* GetInstAddr() const { return m_pInstruction; }
    unsigned int GetOpCode() const { return GetBits(6, 0); }
    bool IsNenopInst() const { return GetOpCode() == G4HDL::EU_OPCODE_NENOP; }
    bool IsCompactInst() const { return GetBits(29, 29) != 0; }
    // 8 for a compacted instruction, else 16.
    unsigned int Size() const { return IsCompactInst() ? 8 : 16; }

    // Bits high..low of dword high / 32; both ends must lie in that dword (else 0 is read and
    // nothing written). The value written is masked to the field.
    unsigned int GetBits(int high, int low) const;
    void SetBits(int high, int low, unsigned int value);

    // Fields of a compacted instruction.
    unsigned int GetCmpControlIndex() const { return GetBits(12, 8); }
    unsigned int GetCmpDataTypeIndex() const { return GetBits(17, 13); }
    unsigned int GetCmpSubRegIndex() const { return GetBits(22, 18); }
    unsigned int GetCmpMaskCtrlEx() const { return GetBits(23, 23); }
    unsigned int GetCmpCondModifier() const { return GetBits(27, 24); }
    unsigned int GetCmpFlagSubRegNum() const { return GetBits(28, 28); }
    unsigned int GetCmpCompaction() const { return GetBits(29, 29); }
    unsigned int GetCmpDebugCtrl() const { return GetBits(7, 7); }
    unsigned int GetCmpSrc0Index() const { return GetBits(34, 32) << 2 | GetBits(31, 30); }
    unsigned int GetCmpSrc1Index() const { return GetBits(39, 35); }
    unsigned int GetCmpDstRegNum() const { return GetBits(47, 40); }
    unsigned int GetCmpSrc0RegNum() const { return GetBits(55, 48); }
    unsigned int GetCmpSrc1RegNum() const { return GetBits(63, 56); }
    // Bits 7:0 of value into 63:56, bits 12:8 into 39:35.
    void SetCmpSrc1Imm32(unsigned int value);

    // Fields of a native instruction.
    unsigned int GetDstRegFile() const { return GetBits(33, 32); }
    unsigned int GetSrc0RegFile() const { return GetBits(38, 37); }
    unsigned int GetSrc1RegFile() const { return GetBits(43, 42); }
    unsigned int GetDstArchRegFile() const { return GetBits(60, 57); }
    unsigned int GetSrc0ArchRegFile() const { return GetBits(76, 73); }
    unsigned int GetDstImm16() const { return GetBits(63, 48); }
    void SetDstImm16(unsigned int value) { SetBits(63, 48, value); }
    unsigned int GetSrc0Imm32() const { return GetBits(127, 96); }
    unsigned int GetSrc1Imm32() const { return GetBits(127, 96); }
    void SetSrc1Imm32(unsigned int value) { SetBits(127, 96, value); }
    void SetOpCode(unsigned int opcode) { SetBits(6, 0, opcode); }

    // The block's bookkeeping.
    CLabelList& GetLabels() { return m_Labels; }
    const CLabelList& GetLabels() const { return m_Labels; }
    // Appends a label number; false when no list node can be had.
    bool AddLabel(unsigned int label) { return m_Labels.Add(m_Labels.End(), label); }
    unsigned int GetJumpLabel() const { return m_JumpLabel; }
    void SetJumpLabel(unsigned int label) { m_JumpLabel = label; }
    unsigned int GetOffset() const { return m_Offset; }
    void SetOffset(unsigned int offset) { m_Offset = offset; }

protected:
    explicit CBasicInstCompaction(unsigned char* instruction) : m_pInstruction(instruction) {}

    uint32_t Word(unsigned int k) const;
    void SetWord(unsigned int k, uint32_t value);

    CLabelList m_Labels;
    unsigned int m_JumpLabel = 0;
    unsigned int m_Offset = 0;
    unsigned char* m_pInstruction;
};

class CGen4InstCompactItem : public CBasicInstCompaction
{
public:
    explicit CGen4InstCompactItem(unsigned char* instruction) : CBasicInstCompaction(instruction) {}

    bool DoCompact() override;
    G4HDL::SEUInstruction UnCompact() const override;
    // Whether DoCompact compacted the instruction (it was native before).
    bool CompactedHere() const { return m_CompactedHere; }

    // The compacted form of native in compacted[0] and [1]; false when it has none.
    static bool Compress(const G4HDL::SEUInstruction& native, uint32_t compacted[2]);
    // The native form of a compacted instruction: 16 zero bytes when bit 29 of compacted0 is
    // clear, a bare nenop for opcode 125, else the fields expanded through the tables with
    // every bit the compacted form does not carry 0.
    static G4HDL::SEUInstruction Expand(uint32_t compacted0, uint32_t compacted1);

private:
    bool m_CompactedHere = false;
};
} // namespace GHAL3D
