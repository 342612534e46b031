// CGen4CommonSplitJoinInstruction.cpp: creation, operand layout, pruning, conversion and keys
// of the split and join instructions.
#include "GHAL3D/gen4/lir/instructions/CGen4CommonSplitJoinInstruction.h"

#include <cstring>

#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// Builds the split and join instructions, lowers them to EU moves and describes them to value
// numbering. Create ends in Initialize, which fixes the operand sizes; for a pruneable split
// FindPruneableSources then marks unread parts and Prune takes them out, and Convert walks what is
// left. Prune relies on the marks of the last FindPruneableSources, and every walk relies on the
// current sizes rather than those given at creation. Results are passed along as codes whose low
// bit means success, so 1 passes while 2 and 8 stop the work.
bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// How one part moves: its channel count and compression control.
struct SPartMove
{
    unsigned int channels;
    EU_COMPRESSION_CONTROL compression;
};

// The mask control of the flag byte: NoMask wins over NoCMask.
EU_MASK_CONTROL MaskControlOf(const SGen4LIRInstructionFlags& flags)
{
    return flags.GetNoMask()    ? EU_MASK_CONTROL_NOMASK
           : flags.GetNoCMask() ? EU_MASK_CONTROL_NOCMASK
                                : EU_MASK_CONTROL_NORMAL;
}

// mov (channels) dst:ud src:ud with the part's compression and the instruction's mask
// control, both registers through the context's register placement.
RETVAL EmitPartMove(CGen4CodeGeneratorContext& context, const SGen4LIRInstructionFlags& flags,
                    const SPartMove& move, unsigned int destination, unsigned int source)
{
    CGen4EUInstructionEncoder_Align1* e = context.Align1Encoder();
    // Without an encoder nothing has been touched yet, and the caller gets 2 just as it does for a
    // part that cannot be moved.
    if (e == nullptr)
    {
        return 2;
    }
    // The encoder belongs to the context and serves one instruction after another, so each move
    // starts with Init before its fields are set.
    e->Init();
    e->SetOpCode(EU_OPCODE_MOV);
    e->SetExecutionSize(move.channels);
    e->SetCompressionControl(move.compression);
    e->SetMaskControl(MaskControlOf(flags));
    // The virtual numbers turn into register and subregister here, so this needs register
    // allocation to have run.
    e->SetDst(EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(destination),
              context.GetPhysicalSubRegister(destination), EU_REGISTER_TYPE_UD);
    e->SetSrc(0, EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(source),
              context.GetPhysicalSubRegister(source), EU_REGISTER_TYPE_UD);
    return context.AddInstruction(e->GetInstructionPointer());
}

// The channels of a one-register part: eight, or four at execution size 4.
unsigned int OneRegisterChannels(unsigned int executionSize)
{
    return executionSize == 4 ? 4 : 8;
}

// Sixteen dwords are 64 bytes, exactly two 32-byte registers, which is why such a part needs a
// compressed move.
const SPartMove kTwoRegisterPart = {16, EU_COMPRESSION_CONTROL_COMPRESSED};
} // namespace

// ----- keys -----

RETVAL SGen4CommonSplitValueNumberingHashKey::Create(SGen4CommonSplitValueNumberingHashKey*& key)
{
    return SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT, key);
}

int SGen4CommonSplitValueNumberingHashKey::Compare(
    const SGen4CommonSplitValueNumberingHashKey& other) const
{
    // Comparing raw bytes works because the packed layout has no padding and the unused slots are
    // zero. The order is consistent but not numeric: on a little-endian host source 256 sorts
    // before source 1.
    return std::memcmp(this, &other, sizeof(*this));
}

RETVAL SGen4CommonJoinValueNumberingHashKey::Create(SGen4CommonJoinValueNumberingHashKey*& key)
{
    return SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_COMMON_JOIN, key);
}

int SGen4CommonJoinValueNumberingHashKey::Compare(
    const SGen4CommonJoinValueNumberingHashKey& other) const
{
    return std::memcmp(this, &other, sizeof(*this));
}

namespace
{
// The family key of an instruction: the header, the opcode, the raw sources and the register
// source sizes. 2 with key null when the instruction does not fit the key's room.
template <class Key>
RETVAL MakeKey(const CGen4LIRInstruction& instruction, unsigned int opcode,
               SGen4LIRValueNumberingHashKey*& key)
{
    // Cleared first, so that an instruction that does not fit leaves no stale pointer with the
    // caller.
    key = nullptr;
    // This test also bounds the two copy loops below, which index the fixed arrays of the key
    // without a check of their own.
    if (instruction.GetNumRawSources() > Key::kMaxRawSources ||
        instruction.GetNumRegSources() > Key::kMaxRegSources)
    {
        return 2;
    }
    Key* own = nullptr;
    const RETVAL created = Key::Create(own);
    // The typed pointer stays in own for the family fields, while key carries the same object to
    // the base and to the caller.
    key = own;
    if (!Succeeded(created))
    {
        return created;
    }
    // The base's header, called as such: the instruction's own slot is the caller.
    const RETVAL filled = instruction.CGen4LIRInstruction::CreateHashKey(key);
    if (!Succeeded(filled))
    {
        return filled;
    }
    own->m_Opcode = opcode;
    // Slots past the last source keep the zeros from Create, so two equal instructions give equal
    // bytes.
    for (unsigned int k = 0; k < instruction.GetNumRawSources(); ++k)
    {
        own->m_RawSources[k] = instruction.GetRawSource(k);
    }
    // The sizes tell groupings apart: the same four raw sources may be two parts of two registers
    // or four parts of one.
    for (unsigned int i = 0; i < instruction.GetNumRegSources(); ++i)
    {
        own->m_RegSourceSizes[i] = instruction.GetSourceRegSize(i);
    }
    return 1;
}
} // namespace

// ----- split -----

RETVAL CGen4CommonSplitInstruction::Create(PLATFORM platform, GEN4_COMMONIL_OPCODE opcode,
                                           unsigned int executionSize, unsigned int total,
                                           unsigned int part, CGen4CommonSplitInstruction*& out)
{
    // The object is built in a lambda because the constructor is protected and only a member may
    // call it. The trailing arguments reach Initialize in the order total, part.
    return CreateForFamilies(
        platform, 3, 9, out, [=] { return new CGen4CommonSplitInstruction(opcode, executionSize); },
        total, part);
}

// The order of steps matters: the operand counts size the size arrays, the sizes then determine
// the operand arrays, and the pruneable set needs the final number of raw sources. Total 8 with
// part 2 gives one source of 8 and four destinations of 2.
RETVAL CGen4CommonSplitInstruction::Initialize(unsigned int total, unsigned int part)
{
    // The zero test has to come before the division below.
    if ((m_Opcode != GEN4_COMMONIL_OPCODE_SPLITREG_PRUNEABLE &&
         m_Opcode != GEN4_COMMONIL_OPCODE_SPLITREG) ||
        part == 0)
    {
        return 2;
    }
    const unsigned int count = total / part;
    SetNumRegSources(1);
    SetNumRegDestinations(count);
    RETVAL result = AllocateSizeArrays();
    if (!Succeeded(result))
    {
        return result;
    }
    SetSourceRegSize(0, total);
    for (unsigned int j = 0; j < count; ++j)
    {
        SetDestinationRegSize(j, part);
    }
    result = AllocateOperandArrays();
    if (!Succeeded(result))
    {
        return result;
    }
    // One bit for each raw source; a set that cannot be created is reported as 8, the code for
    // lack of memory.
    return m_Pruneable.Create(GetNumRawSources()) ? 1 : 8;
}

bool CGen4CommonSplitInstruction::IsSplitInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_SPLITREG_PRUNEABLE ||
           m_Opcode == GEN4_COMMONIL_OPCODE_SPLITREG;
}

// The moves are emitted one part at a time. If the source occupied r10 and r11 and the first part
// were placed in r11, the first move would overwrite the second part before it was read.
bool CGen4CommonSplitInstruction::ExtendSourceLiveRanges() const
{
    return CGen4LIRInstruction::ExtendSourceLiveRanges() || IsSplitInstruction();
}

void CGen4CommonSplitInstruction::PrintCFG(CText&) const {}

void CGen4CommonSplitInstruction::Print(CRegisterSets*) const {}

// Adds up the current sizes instead of multiplying j by the part size, because pruned parts have
// size 0. With sizes 2, 0, 2 and offset 0, part 2 starts at 2, not at 4.
unsigned int CGen4CommonSplitInstruction::PartStart(unsigned int j) const
{
    unsigned int s = GetSourceRegOffset(0);
    for (unsigned int i = 0; i < j; ++i)
    {
        s += GetDestinationRegSize(i);
    }
    return s;
}

bool CGen4CommonSplitInstruction::IsSourceRegPruneable(unsigned int source, unsigned int raw) const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_SPLITREG_PRUNEABLE && source == 0 &&
           m_Pruneable.IsSet(raw);
}

void CGen4CommonSplitInstruction::FindPruneableSources(const CRegisterSet& live,
                                                       const CRegisterSet&)
{
    // Cleared before the opcode test, so marks from an earlier run never survive.
    m_Pruneable.Clear();
    if (m_Opcode != GEN4_COMMONIL_OPCODE_SPLITREG_PRUNEABLE)
    {
        return;
    }
    for (unsigned int j = GetNumRegDestinations(); j-- > 0;)
    {
        const unsigned int size = GetDestinationRegSize(j);
        bool read = false;
        // One live register is enough to keep the whole part, since a part is moved or dropped as
        // a unit.
        for (unsigned int k = 0; k < size && !read; ++k)
        {
            read = live.IsSet(GetRegDestination(j, k));
        }
        const unsigned int s = PartStart(j);
        // Skipped entirely when the part is read. With two parts of two registers and the second
        // unread, bits 2 and 3 are set.
        for (unsigned int k = 0; k < size && !read; ++k)
        {
            m_Pruneable.Set(s + k); // a set that cannot grow leaves the part in place
        }
    }
}

void CGen4CommonSplitInstruction::Prune(const CRegisterSet&, const CRegisterSet&)
{
    if (m_Opcode != GEN4_COMMONIL_OPCODE_SPLITREG_PRUNEABLE)
    {
        return;
    }
    // From the last part to the first, so that the parts still to come keep their places.
    for (unsigned int j = GetNumRegDestinations(); j-- > 0;)
    {
        // Taken before the removals, because each one shrinks the part and would shorten the loop.
        const unsigned int size = GetDestinationRegSize(j);
        const unsigned int s = PartStart(j);
        // Parts of one register stay even when marked, and parts emptied by an earlier run are
        // passed over. Looking at the first bit suffices because marks are set for whole parts.
        if (size < 2 || !m_Pruneable.IsSet(s))
        {
            continue;
        }
        for (unsigned int k = 0; k < size; ++k)
        {
            // The part's marks go with it: the positions now name other registers.
            m_Pruneable.UnSet(s + k);
            // The position stays s on every turn, since each removal shifts the following sources
            // down by one. With three parts of two and the middle one marked, source 2 is removed
            // twice and the last part moves from 4 to 2.
            RemoveRawSource(s);
            RemoveRawDestination(GetDestinationRegOffset(j));
        }
    }
}

RETVAL CGen4CommonSplitInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    return IsSplitInstruction() ? Convert_SPLITREG(context) : 2;
}

RETVAL CGen4CommonSplitInstruction::Convert_SPLITREG(CGen4CodeGeneratorContext& context) const
{
    // Runs along as the start of the next part, giving the same positions as PartStart without
    // summing again.
    unsigned int s = GetSourceRegOffset(0);
    for (unsigned int j = 0; j < GetNumRegDestinations(); ++j)
    {
        const unsigned int size = GetDestinationRegSize(j);
        const unsigned int start = s;
        s += size;
        // A pruned part has no registers left and needs no move.
        if (size == 0)
        {
            continue;
        }
        // Moves of earlier parts have already been appended when this returns 2.
        if (size > 2 || start >= GetNumRawSources())
        {
            return 2;
        }
        const unsigned int destination = GetRegDestination(j, 0);
        const unsigned int source = GetRawSource(start);
        // Only the first registers are compared; a two-register part counts as in place on the
        // strength of its registers being consecutive.
        if (destination == source)
        {
            continue;
        }
        const SPartMove move = size == 1 ? SPartMove{OneRegisterChannels(GetExecutionSize()),
                                                     EU_COMPRESSION_CONTROL_NONE}
                                         : kTwoRegisterPart;
        const RETVAL result = EmitPartMove(context, GetFlags(), move, destination, source);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return 1;
}

RETVAL CGen4CommonSplitInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    // The opcode goes into the key, so a pruneable split never matches a plain one with the same
    // source.
    return MakeKey<SGen4CommonSplitValueNumberingHashKey>(*this, m_Opcode, key);
}

// ----- join -----

RETVAL CGen4CommonJoinInstruction::Create(PLATFORM platform, GEN4_COMMONIL_OPCODE opcode,
                                          unsigned int executionSize, unsigned int part,
                                          unsigned int total, CGen4CommonJoinInstruction*& out)
{
    // The trailing arguments are part, total, the reverse of the split. Both are unsigned, so the
    // compiler would not notice a swap.
    return CreateForFamilies(
        platform, 3, 9, out, [=] { return new CGen4CommonJoinInstruction(opcode, executionSize); },
        part, total);
}

RETVAL CGen4CommonJoinInstruction::Initialize(unsigned int part, unsigned int total)
{
    if (m_Opcode != GEN4_COMMONIL_OPCODE_JOINREG || part == 0)
    {
        return 2;
    }
    // Part 1 and total 4 give four sources of one register and one destination of four.
    const unsigned int count = total / part;
    SetNumRegSources(count);
    SetNumRegDestinations(1);
    const RETVAL result = AllocateSizeArrays();
    if (!Succeeded(result))
    {
        return result;
    }
    SetDestinationRegSize(0, total);
    for (unsigned int i = 0; i < count; ++i)
    {
        SetSourceRegSize(i, part);
    }
    return AllocateOperandArrays();
}

bool CGen4CommonJoinInstruction::IsJoinInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_JOINREG;
}

// Guards against the destination sharing a register with a part that a later move still has to
// read.
bool CGen4CommonJoinInstruction::ExtendSourceLiveRanges() const
{
    return CGen4LIRInstruction::ExtendSourceLiveRanges() || IsJoinInstruction();
}

void CGen4CommonJoinInstruction::PrintCFG(CText&) const {}

void CGen4CommonJoinInstruction::Print(CRegisterSets*) const {}

RETVAL CGen4CommonJoinInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    return IsJoinInstruction() ? Convert_JOINREG(context) : 2;
}

RETVAL CGen4CommonJoinInstruction::Convert_JOINREG(CGen4CodeGeneratorContext& context) const
{
    // Predicate sources are included in the source count but carry no data; the walk takes indices
    // 0 to parts - 1 as the data parts.
    const unsigned int parts = GetNumRegSources() - GetNumPredicateRegSources();
    const unsigned int first = GetNumRegDestinations() != 0 ? GetDestinationRegOffset(0) : 0;
    // Lives outside the loop because a one-register part at execution size 4 inherits it.
    EU_COMPRESSION_CONTROL compression = EU_COMPRESSION_CONTROL_NONE;
    for (unsigned int i = 0; i < parts; ++i)
    {
        const unsigned int size = GetSourceRegSize(i);
        if (size == 0)
        {
            continue;
        }
        // Widened to 64 bits so that a large product cannot wrap and slip past the range test.
        // Multiplying by this part's own size relies on equal parts, as Initialize sets them up.
        const uint64_t target = uint64_t(first) + uint64_t(i) * size;
        if (size > 2 || target >= GetNumRawDestinations())
        {
            return 2;
        }
        SPartMove move = kTwoRegisterPart;
        if (size == 1)
        {
            // At four channels the previous part's compression stays.
            if (GetExecutionSize() != 4)
            {
                // Two one-register parts make up sixteen channels, so the second move must follow
                // the mask of channels 8 to 15. With four such parts, each uses no compression
                // control.
                compression = parts == 2 && i == 1 ? EU_COMPRESSION_CONTROL_SECHALF
                                                   : EU_COMPRESSION_CONTROL_NONE;
            }
            move = SPartMove{OneRegisterChannels(GetExecutionSize()), compression};
        }
        // Recorded before the in-place test, so a part that emits no move still passes its
        // compression on.
        compression = move.compression;
        const unsigned int source = GetRegSource(i, 0);
        const unsigned int destination = GetRawDestination(static_cast<unsigned int>(target));
        if (source == destination)
        {
            continue;
        }
        const RETVAL result = EmitPartMove(context, GetFlags(), move, destination, source);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return 1;
}

RETVAL CGen4CommonJoinInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    return MakeKey<SGen4CommonJoinValueNumberingHashKey>(*this, m_Opcode, key);
}
} // namespace GHAL3D
