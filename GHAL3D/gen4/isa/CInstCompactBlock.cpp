// CInstCompactBlock.cpp: compaction of a whole kernel: jump discovery, compaction of single
// instructions, the compacted layout, re-targeting of jumps and the final rewrite.
#include "GHAL3D/gen4/isa/CInstCompactBlock.h"

#include <cstring>

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/gen4/isa/ExitCodeImm.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kNativeSize = 16;
// A compacted instruction is exactly half a native one, so an offset in the new layout is a
// multiple of 8, and one odd compacted instruction puts its successor off the 16-byte grid.
constexpr unsigned int kCompactedSize = 8;

// kind is the upper four bits of an architecture-register number, which name the register type, so
// the IP constant is shifted down before the comparison.
bool IsIpOperand(unsigned int file, unsigned int kind)
{
    return file == EU_REGISTER_FILE_ARF && kind == (EU_ARCHITECTURE_REGISTER_TYPE_IP >> 4);
}
} // namespace

RETVAL CGen4InstCompactLabel::Create(CGen4InstCompactLabel*& out)
{
    return CompleteCreate(new CGen4InstCompactLabel(), out);
}

void CGen4InstCompactLabel::Delete(CGen4InstCompactLabel*& p)
{
    DeleteObject(p);
}

// Chooses the byte size of one jump-count unit by core family. A jump over 32 bytes counts 2 units
// on family 6 and 4 on family 7. An unlisted family is refused with out left null.
RETVAL CInstCompactBlock::Create(PLATFORM platform, CKernelStream* stream, CInstCompactBlock*& out)
{
    out = nullptr;
    int64_t jumpUnit = 0;
    switch (platform.CoreFamily)
    {
    case 6:
        jumpUnit = 16;
        break;
    case 7:
        jumpUnit = 8;
        break;
    default:
        return 10;
    }
    return CompleteCreate(new CGen4InstCompactBlock(platform, stream, jumpUnit), out);
}

void CInstCompactBlock::Delete(CInstCompactBlock*& p)
{
    DeleteObject(p);
}

CGen4InstCompactBlock::CGen4InstCompactBlock(PLATFORM platform, CKernelStream* stream,
                                             int64_t jumpUnit)
    : m_Platform(platform), m_pStream(stream), m_JumpUnit(jumpUnit)
{
}

// Frees the instruction items and the label records. The stream is only borrowed and is not
// released here.
CGen4InstCompactBlock::~CGen4InstCompactBlock()
{
    DeleteInstList();
    for (unsigned int label = 1; label <= m_LabelCount; ++label)
    {
        CGen4InstCompactLabel* record = m_Labels.GetElement(label);
        CGen4InstCompactLabel::Delete(record);
    }
}

// The null entry at index 0 lets a label number index the array directly and leaves 0 free to mean
// that an item has no jump label.
RETVAL CGen4InstCompactBlock::Initialize()
{
    // Label numbers start at 1.
    if (!m_Labels.SetElement(0, nullptr))
    {
        return 8;
    }
    return CreateInstList();
}

// Wraps each 16-byte instruction of the stream in an item. A trailing remainder is ignored here,
// and an empty stream succeeds with an empty list. Success is an odd result, so 2 and 8 are
// failures.
RETVAL CGen4InstCompactBlock::CreateInstList()
{
    if (m_pStream == nullptr)
    {
        return 2;
    }
    const unsigned int count = m_pStream->GetUsedSpace() / kNativeSize;
    if (count == 0)
    {
        return 1;
    }
    unsigned char* base = static_cast<unsigned char*>(m_pStream->GetLinearAddress());
    if (base == nullptr)
    {
        return 8;
    }
    for (unsigned int i = 0; i < count; ++i)
    {
        CBasicInstCompaction* item = nullptr;
        // The item refers to the instruction's place in the stream, not to a copy, so the stream's
        // memory must stay where it is while the items are in use.
        const RETVAL result =
            CBasicInstCompaction::Create(m_Platform, base + i * kNativeSize, item);
        if ((result & 1) == 0)
        {
            return result;
        }
        if (!m_Items.Add(m_Items.End(), static_cast<CGen4InstCompactItem*>(item)))
        {
            // The list owns an item only once Add has succeeded; until then it has to be deleted
            // here.
            CBasicInstCompaction::Delete(item);
            return 8;
        }
    }
    return 1;
}

void CGen4InstCompactBlock::DeleteInstList()
{
    while (!m_Items.IsEmpty())
    {
        CItemList::CIterator first = m_Items.Begin();
        CBasicInstCompaction* item = *first;
        // The item is taken out before it is deleted, so the list never holds a pointer to a freed
        // item.
        m_Items.Remove(first);
        CBasicInstCompaction::Delete(item);
    }
}

// Reports whether item is a relative jump and, if so, how many native instructions away its target
// lies. With 8-byte units a count of 6 is 48 bytes, so the distance is 3, or 4 for jmpi.
bool CGen4InstCompactBlock::JumpDistance(const CGen4InstCompactItem& item, int64_t& distance) const
{
    const unsigned int opcode = item.GetOpCode();
    switch (opcode)
    {
    case EU_OPCODE_JMPI:
    case EU_OPCODE_IF:
    case EU_OPCODE_IFF:
    case EU_OPCODE_ELSE:
    case EU_OPCODE_WHILE:
    case EU_OPCODE_BREAK:
    case EU_OPCODE_CONT:
    case EU_OPCODE_HALT:
    {
        // The signed jump count in units, as native instructions (rounding toward zero);
        // jmpi's counts from the next instruction.
        const int16_t count = static_cast<int16_t>(item.GetBits(111, 96));
        distance = int64_t(count) * m_JumpUnit / kNativeSize;
        if (opcode == EU_OPCODE_JMPI)
        {
            distance += 1;
        }
        return true;
    }
    case EU_OPCODE_ADD:
        // An add to the instruction pointer: its immediate is a byte distance, read unsigned
        // (a backward one then leaves the kernel, and the kernel stays native).
        if (!IsIpOperand(item.GetDstRegFile(), item.GetDstArchRegFile()) ||
            !IsIpOperand(item.GetSrc0RegFile(), item.GetSrc0ArchRegFile()))
        {
            return false;
        }
        // The shift turns bytes into instructions: an immediate of 64 means 4 instructions ahead
        // of the add itself.
        distance = int64_t(item.GetSrc1Imm32() >> 4);
        return true;
    default:
        return false;
    }
}

// Gives each jump a label and attaches that label to its target. It has to run before Alignment,
// since distances are counted in list items and inserted padding would shift them. A false return
// can leave some labels already assigned, so the compacted layout must not be built after it.
bool CGen4InstCompactBlock::GenerateLabel()
{
    // Only whole instructions can be laid out again; a stream with a partial one at its end
    // is left as it is.
    if (m_pStream == nullptr || m_pStream->GetUsedSpace() % kNativeSize != 0)
    {
        return false;
    }
    for (CItemList::CIterator it = m_Items.Begin(); it != m_Items.End(); ++it)
    {
        CGen4InstCompactItem* item = *it;
        int64_t distance = 0;
        // The opcode range is a cheap first filter; a jump opcode outside JMPI to ADD would never
        // reach JumpDistance.
        if (item->GetOpCode() < EU_OPCODE_JMPI || item->GetOpCode() > EU_OPCODE_ADD ||
            !JumpDistance(*item, distance))
        {
            continue;
        }
        if (item->GetSrc1RegFile() != EU_REGISTER_FILE_IMM)
        {
            return false; // a register target cannot be re-targeted
        }
        const unsigned int label = nextLabel();
        ++m_LabelCount;
        item->SetJumpLabel(label);
        // The slot is reserved empty here, and Alignment stores the target's offset in it later.
        if (!m_Labels.SetElement(label, nullptr))
        {
            return false;
        }
        // The walk ends at the first item or the end of the list, so it never runs longer
        // than the kernel.
        CItemList::CIterator target = it;
        for (; distance > 0; --distance)
        {
            ++target;
            // The target must be an existing instruction, so a jump to just past the last one also
            // makes the method fail.
            if (target == m_Items.End())
            {
                return false;
            }
        }
        for (; distance < 0; ++distance)
        {
            if (target == m_Items.Begin())
            {
                return false;
            }
            --target;
        }
        // Several jumps may share a target, so an item keeps a list of labels but only one jump
        // label of its own.
        if (!(*target)->AddLabel(label))
        {
            return false;
        }
    }
    return true;
}

// Compacts every instruction that allows it. False means that none was shortened, so a new layout
// would gain nothing.
bool CGen4InstCompactBlock::Compact()
{
    bool compacted = false;
    for (CItemList::CIterator it = m_Items.Begin(); it != m_Items.End(); ++it)
    {
        if ((*it)->DoCompact())
        {
            compacted = true;
        }
    }
    return compacted;
}

// Expands the instructions compacted here back into their old places. Each still owns its 16-byte
// slot, because nothing moves before InstListCopy. Instructions that were already compact on
// arrival are left alone.
void CGen4InstCompactBlock::RestoreNative()
{
    for (CItemList::CIterator it = m_Items.Begin(); it != m_Items.End(); ++it)
    {
        CGen4InstCompactItem* item = *it;
        if (item->CompactedHere() && item->IsCompactInst())
        {
            const SEUInstruction native = item->UnCompact();
            std::memcpy(item->GetInstAddr(), &native, sizeof(native));
        }
    }
}

// Assigns each item its byte offset in the new layout and records the offsets of the labels; the
// stream itself is not rearranged yet. A compacted instruction at 0 followed by a native one gives
// padding at 8 and the native one at 16. Any failure first restores the native code.
RETVAL CGen4InstCompactBlock::Alignment()
{
    unsigned int offset = 0;
    for (CItemList::CIterator it = m_Items.Begin(); it != m_Items.End(); ++it)
    {
        CGen4InstCompactItem* item = *it;
        // Unless the platform allows 8-byte instruction addresses, native instructions, jump
        // targets and jumps all have to start on a 16-byte boundary. Other compacted instructions
        // may follow at 8.
        if (!Is64IPAligned() && !Is128BitsAligned(offset) &&
            (!item->IsCompactInst() || !item->GetLabels().IsEmpty() || item->GetJumpLabel() != 0))
        {
            CBasicInstCompaction* padding = nullptr;
            if ((CBasicInstCompaction::Create(m_Platform, reinterpret_cast<unsigned char*>(m_NoOp),
                                              padding) &
                 1) == 0 ||
                !m_Items.Add(it, static_cast<CGen4InstCompactItem*>(padding)))
            {
                CBasicInstCompaction::Delete(padding);
                RestoreNative();
                return 8;
            }
            padding->SetOffset(offset);
            // InstListCopy advances by the padding's own Size, which has to equal this step, or
            // every later jump target would be off.
            offset += kCompactedSize;
        }
        CBasicInstCompaction::CLabelList& labels = item->GetLabels();
        for (CBasicInstCompaction::CLabelList::CIterator l = labels.Begin(); l != labels.End(); ++l)
        {
            CGen4InstCompactLabel* record = nullptr;
            if ((CGen4InstCompactLabel::Create(record) & 1) == 0)
            {
                RestoreNative();
                return 8;
            }
            // The label is set after any padding was added, so the jump lands on the instruction
            // and not on the no-op before it.
            record->SetOffset(offset);
            // Each label has one target, so its element is still empty; release whatever is
            // there all the same rather than lose it.
            CGen4InstCompactLabel* previous = m_Labels.GetElement(*l);
            if (!m_Labels.SetElement(*l, record))
            {
                CGen4InstCompactLabel::Delete(record);
                RestoreNative();
                return 8;
            }
            // The old record is released only after the new one is stored, so a failed store never
            // leaves a deleted record in the array.
            CGen4InstCompactLabel::Delete(previous);
        }
        item->SetOffset(offset);
        offset += item->Size();
    }
    return 1;
}

// Rewrites the jump counts for the new layout. This is a separate pass after Alignment because a
// forward jump's target has no offset until the whole list has been laid out.
RETVAL CGen4InstCompactBlock::CommitLabels()
{
    for (CItemList::CIterator it = m_Items.Begin(); it != m_Items.End(); ++it)
    {
        CGen4InstCompactItem* item = *it;
        const unsigned int label = item->GetJumpLabel();
        const CGen4InstCompactLabel* record = label != 0 ? m_Labels.GetElement(label) : nullptr;
        if (record == nullptr)
        {
            continue;
        }
        // Signed byte distance from the jump to its target. A jump at 16 to a target at 64 gives
        // 48, which is 6 units of 8 bytes; jmpi counts from 16 bytes later and gets 4.
        const int64_t d = int64_t(record->GetOffset()) - int64_t(item->GetOffset());
        // The jump count in units; the flow-control opcodes pack it with their pop count.
        const long units = static_cast<long>(d / m_JumpUnit);
        switch (item->GetOpCode())
        {
        case EU_OPCODE_JMPI:
            item->SetSrc1Imm32(static_cast<uint32_t>((d - int64_t(kNativeSize)) / m_JumpUnit));
            break;
        case EU_OPCODE_IF:
        case EU_OPCODE_IFF:
        case EU_OPCODE_WHILE:
        case EU_OPCODE_HALT:
            item->SetSrc1Imm32(SetExitCodeImm(units, 0u));
            break;
        case EU_OPCODE_ELSE:
            item->SetSrc1Imm32(SetExitCodeImm(units, 1u));
            break;
        case EU_OPCODE_ENDIF:
            item->SetSrc1Imm32(SetExitCodeImm(0L, 1u));
            break;
        case EU_OPCODE_BREAK:
        case EU_OPCODE_CONT:
            // The whole 32-bit immediate is replaced, so the instruction's own pop count is read
            // out first and packed again with the new distance.
            item->SetSrc1Imm32(SetExitCodeImm(units, item->GetBits(115, 112)));
            break;
        case EU_OPCODE_ADD:
            // An add to the instruction pointer takes plain bytes, so this distance is not divided
            // by the jump unit.
            item->SetSrc1Imm32(static_cast<uint32_t>(d));
            break;
        default:
            break;
        }
    }
    return 1;
}

// Moves the instructions to their new places in the stream. It has to come last: afterwards the
// item addresses no longer match the code, and RestoreNative could not undo it.
void CGen4InstCompactBlock::InstListCopy()
{
    if (m_pStream == nullptr)
    {
        return;
    }
    const unsigned int size = m_pStream->GetUsedSpace();
    unsigned char* base = static_cast<unsigned char*>(m_pStream->GetLinearAddress());
    if (base == nullptr)
    {
        return;
    }
    // The write position never passes the read position of the instruction being copied,
    // and a native instruction may overlap its own old place: memmove.
    unsigned int written = 0;
    for (CItemList::CIterator it = m_Items.Begin(); it != m_Items.End(); ++it)
    {
        const unsigned int length = (*it)->Size();
        std::memmove(base + written, (*it)->GetInstAddr(), length);
        written += length;
    }
    // Padding is added only at an offset left uneven by compacted instructions, so it uses up
    // bytes they saved and the total never exceeds size. Two compacted instructions and a native
    // one shrink 48 bytes to 32, and the last 16 are cleared.
    std::memset(base + written, 0, size - written);
}
} // namespace GHAL3D
