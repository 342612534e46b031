// CGen4KernelLibraryFlowControl.cpp: the structured flow control of the instruction sink
// (step 7: if, iff, else, endif, do, while, break, cont) and the resolution of continues at a
// mask-control-2 instruction (step 8).
//
// Open blocks are remembered by instruction index: the if stack holds open if, iff and else
// instructions, the loop stack open do instructions and the break and cont instructions
// waiting for their loop's while, and the if-count stack, pushed with every loop-stack entry,
// the number of ifs opened inside the loop at that point (the if entries a jump out of the
// loop must pop). A closing instruction completes the D3 of the instruction it closes, in
// place in the output stream: with labels it hands label ids to the resolver (the library's
// own ids from 0x8000 for if and else), without labels it computes the distance at once.
//
// Nesting is counted against the hardware mask-stack depth S (capability word 18, 14 if
// entries; a loop takes two, so L = S / 2 loops): the if that opens a block past a multiple
// of S and the do past a multiple of L are preceded by a spill request of the system routine,
// the matching endif and while are followed by a refill request. A break or cont that jumps
// out of more ifs than the hardware can pop in one go pops what it can and leaves an if-stack
// underflow record; the fix-up block emitted for it pops the rest.
//
// Malformed streams (a closing instruction with nothing open, a partner of the wrong kind,
// a jump out of range) give status 2 and the closing instruction is not appended.
#include "GHAL3D/gen4/isa/CGen4KernelLibrary.h"
#include "GHAL3D/gen4/isa/EUStreamEntry.h"

#include <cstring>

#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kInstructionSize = sizeof(SEUInstruction);
constexpr uint32_t kJumpMask = 0xFFFF;
constexpr unsigned int kPopCountShift = 16;
constexpr uint32_t kPopCountMask = 0xF;
constexpr uint32_t kPopOne = 1u << kPopCountShift;
constexpr uint32_t kFixUpFlag = 0x80000000u;
// Label ids live in bits 15:0; the library's own ids must not grow into the pop count.
constexpr unsigned int kLastLabelId = 0xFFFF;

unsigned int EntryOpcode(const unsigned char* entry)
{
    return LoadWord(entry, 0) & 0x7F;
}

uint32_t EntryD3(const unsigned char* entry)
{
    return LoadWord(entry, 3);
}

void SetEntryD3(unsigned char* entry, uint32_t value)
{
    StoreWord(entry, 3, value);
}

void Decrement(unsigned int& counter)
{
    if (counter != 0)
    {
        --counter;
    }
}

// Pushes one loop-stack entry with its if count; both or neither.
bool PushLoopEntry(CGen4KernelLibrary::CIndexStack& loopStack,
                   CGen4KernelLibrary::CIndexStack& ifCountStack, unsigned int index,
                   unsigned int ifCount)
{
    if (!ifCountStack.Push(ifCount))
    {
        return false;
    }
    if (!loopStack.Push(index))
    {
        ifCountStack.Pop();
        return false;
    }
    return true;
}

// The position of the record with this underflow count; the record count when there is none.
unsigned int FindRecordWithCount(const CGen4KernelLibrary::CUnderflowRecords& records,
                                 unsigned int count)
{
    unsigned int r = 0;
    while (r < records.GetSize() && ((records.GetElement(r) >> 32) & 0xFFFF) != count)
    {
        ++r;
    }
    return r;
}
} // namespace

unsigned char* CGen4KernelLibrary::StreamEntry(unsigned int index) const
{
    if (index >= 0x10000000u)
    {
        return nullptr;
    }
    return static_cast<unsigned char*>(
        GetOutputStream()->GetSegmentAddress(index * kInstructionSize, kInstructionSize));
}

bool CGen4KernelLibrary::ScaleBoundedJump(int64_t distance, SSinkCall& call, uint32_t& field) const
{
    int64_t scaled = 0;
    if (__builtin_mul_overflow(distance, int64_t(KernelCap(KERNELCAPS_JUMP_UNIT)), &scaled) ||
        scaled < m_KernelCaps.GetInt64(KERNELCAPS_MIN_JUMP) ||
        scaled > m_KernelCaps.GetInt64(KERNELCAPS_MAX_JUMP))
    {
        ApplyStatus2(call.Result);
        return false;
    }
    field = static_cast<uint32_t>(scaled) & kJumpMask;
    return true;
}

void CGen4KernelLibrary::TrackFlowControl(SEUInstruction& instruction, SSinkCall& call)
{
    if (!Succeeded(call.Result))
    {
        return;
    }
    switch (instruction.Get(EU_FIELD_OPCODE))
    {
    case EU_OPCODE_IF:
    case EU_OPCODE_IFF:
        OpenIf(instruction, call);
        break;
    case EU_OPCODE_ELSE:
        TrackElse(instruction, call);
        break;
    case EU_OPCODE_ENDIF:
        CloseIf(instruction, call);
        break;
    case EU_OPCODE_DO:
        OpenLoop(call);
        break;
    case EU_OPCODE_BREAK:
    case EU_OPCODE_CONT:
        TrackJumpOut(call);
        break;
    case EU_OPCODE_WHILE:
        CloseLoop(instruction, call);
        break;
    default:
        break;
    }
}

void CGen4KernelLibrary::OpenIf(SEUInstruction& instruction, SSinkCall& call)
{
    const unsigned int depth = MaskStackDepth();
    if (!m_SingleProgramFlow && depth != 0 && m_IfDepth != 0 && m_IfDepth % depth == 0)
    {
        call.Result = AddIStackOverflow(kInstructionSize, false);
        if (!Succeeded(call.Result))
        {
            return;
        }
    }
    if (UseLabels() && m_NextLabelId > kLastLabelId)
    {
        ApplyStatus2(call.Result);
        return;
    }
    // The index this if gets: after the request emitted in front of it.
    if (!m_IfStack.Push(m_InstructionCount))
    {
        call.Result = 8;
        return;
    }
    ++m_IfDepth;
    ++m_IfsInLoop;
    if (UseLabels())
    {
        instruction.DW[3] = m_NextLabelId++;
    }
}

void CGen4KernelLibrary::TrackElse(SEUInstruction& instruction, SSinkCall& call)
{
    if (m_IfStack.IsEmpty())
    {
        ApplyStatus2(call.Result); // an else with no open if
        return;
    }
    if (UseLabels() && m_NextLabelId > kLastLabelId)
    {
        ApplyStatus2(call.Result);
        return;
    }
    const unsigned int count = m_InstructionCount;
    const unsigned int index = m_IfStack.Top();
    unsigned char* partner = StreamEntry(index);
    if (partner == nullptr)
    {
        m_IfStack.Pop();
        ApplyStatus2(call.Result);
        return;
    }
    const uint32_t partnerD3 = EntryD3(partner);
    uint32_t jump = 0;
    if (UseLabels())
    {
        // The block before the else ends here: its label is where the else goes.
        jump = partnerD3 & kJumpMask;
        call.Result = RecordLabel(jump);
        if (!Succeeded(call.Result))
        {
            m_IfStack.Pop();
            return;
        }
    }
    else if (!ScaleBoundedJump(int64_t(count) + (partnerD3 & kJumpMask) - index, call, jump))
    {
        m_IfStack.Pop();
        return;
    }
    SetEntryD3(partner, kPopOne | jump);
    if (UseLabels())
    {
        instruction.DW[3] = m_NextLabelId++;
    }
    // The else replaces its partner on the stack: the top entry is overwritten in place,
    // which needs no memory.
    *m_IfStack.Begin() = count;
}

void CGen4KernelLibrary::CloseIf(SEUInstruction& instruction, SSinkCall& call)
{
    // The endif pops one entry whatever its partner turns out to be.
    instruction.DW[3] = kPopOne;
    if (m_IfStack.IsEmpty())
    {
        ApplyStatus2(call.Result); // an endif with no open if
        return;
    }
    const unsigned int count = m_InstructionCount;
    Decrement(m_IfDepth);
    Decrement(m_IfsInLoop);
    const unsigned int depth = MaskStackDepth();
    if (!m_SingleProgramFlow && depth != 0 && m_IfDepth != 0 && m_IfDepth % depth == 0)
    {
        m_NeedsSystemThread = true;
        call.IfUnderflowAfter = true;
    }

    const unsigned int index = m_IfStack.Pop();
    unsigned char* partner = StreamEntry(index);
    if (partner == nullptr)
    {
        ApplyStatus2(call.Result);
        return;
    }
    const uint32_t partnerD3 = EntryD3(partner);
    const unsigned int opcode = EntryOpcode(partner);
    uint32_t jump = 0;
    switch (opcode)
    {
    case EU_OPCODE_IFF:
    case EU_OPCODE_ELSE:
    {
        // Jumps past the endif: its label is recorded once the endif is appended.
        const uint32_t popCount = opcode == EU_OPCODE_ELSE ? kPopOne : 0;
        if (UseLabels())
        {
            jump = partnerD3 & kJumpMask;
            call.RecordLabelAfter = true;
            call.LabelAfter = jump;
        }
        else if (!ScaleBoundedJump(int64_t(partnerD3 & kJumpMask) + count + 1 - index, call, jump))
        {
            return;
        }
        SetEntryD3(partner, popCount | jump);
        break;
    }
    case EU_OPCODE_IF:
        // Jumps to the endif itself.
        if (UseLabels())
        {
            jump = partnerD3 & kJumpMask;
            call.Result = RecordLabel(jump);
            if (!Succeeded(call.Result))
            {
                return;
            }
        }
        else if (!ScaleBoundedJump(int64_t(count) + (partnerD3 & kJumpMask) - index, call, jump))
        {
            return;
        }
        SetEntryD3(partner, jump);
        break;
    default:
        ApplyStatus2(call.Result);
        break;
    }
}

void CGen4KernelLibrary::OpenLoop(SSinkCall& call)
{
    const unsigned int loops = MaskStackDepth() / 2;
    if (!m_SingleProgramFlow && loops != 0 && m_LoopDepth != 0 && m_LoopDepth % loops == 0)
    {
        call.Result = AddLStackOverflow(kInstructionSize, false);
        if (!Succeeded(call.Result))
        {
            return;
        }
    }
    if (!PushLoopEntry(m_LoopStack, m_IfCountStack, m_InstructionCount, m_IfsInLoop))
    {
        call.Result = 8;
        return;
    }
    m_IfsInLoop = 0;
    ++m_LoopDepth;
}

void CGen4KernelLibrary::TrackJumpOut(SSinkCall& call)
{
    // Completed when the loop's while (or, for a cont, a mask-control-2 instruction) arrives.
    if (!PushLoopEntry(m_LoopStack, m_IfCountStack, m_InstructionCount, m_IfsInLoop))
    {
        call.Result = 8;
    }
}

void CGen4KernelLibrary::CloseLoop(SEUInstruction& instruction, SSinkCall& call)
{
    if (m_LoopStack.IsEmpty())
    {
        ApplyStatus2(call.Result); // a while with no open do
        return;
    }
    const unsigned int count = m_InstructionCount;
    const unsigned int loops = MaskStackDepth() / 2;
    if (!m_SingleProgramFlow && loops != 0 && m_LoopDepth > 1 && (m_LoopDepth - 1) % loops == 0)
    {
        // The refill request goes in front of the next instruction (step 6).
        m_NeedsSystemThread = true;
        m_LoopUnderflowPending = true;
    }
    while (Succeeded(call.Result))
    {
        if (m_LoopStack.IsEmpty())
        {
            // Breaks and conts with no do below them: there is no loop to close. Without
            // this test the empty stack would yield index 0 for ever.
            ApplyStatus2(call.Result);
            return;
        }
        const unsigned int index = m_LoopStack.Pop();
        const unsigned int ifCount = m_IfCountStack.Pop();
        const unsigned char* entry = StreamEntry(index);
        const unsigned int opcode = entry != nullptr ? EntryOpcode(entry) : EU_OPCODE_ILLEGAL;
        switch (opcode)
        {
        case EU_OPCODE_DO:
            if (UseLabels())
            {
                // The producer's label of the loop start stays; pop count 0.
                instruction.DW[3] &= kJumpMask;
            }
            else
            {
                // Back to the instruction after the do; within range by construction of
                // the loop, so not checked.
                const uint32_t distance = (instruction.DW[3] & kJumpMask) - count + index + 1;
                instruction.DW[3] = (distance * KernelCap(KERNELCAPS_JUMP_UNIT)) & kJumpMask;
            }
            m_IfsInLoop = ifCount;
            Decrement(m_LoopDepth);
            return;
        case EU_OPCODE_BREAK:
        case EU_OPCODE_CONT:
            ResolveJumpOut(index, ifCount, opcode, JUMP_OUT_AT_WHILE, call);
            break;
        default:
            ApplyStatus2(call.Result);
            return;
        }
    }
}

bool CGen4KernelLibrary::ResolveJumpOut(unsigned int index, unsigned int ifCount,
                                        unsigned int opcode, JUMP_OUT_TARGET target,
                                        SSinkCall& call)
{
    unsigned char* entry = StreamEntry(index);
    if (entry == nullptr)
    {
        ApplyStatus2(call.Result);
        return false;
    }
    const bool isBreak = opcode == EU_OPCODE_BREAK;
    const unsigned int depth = MaskStackDepth();
    const unsigned int ifDepth = m_IfDepth;
    unsigned int popCount = ifCount;
    uint32_t flag = 0;
    uint32_t blockLabel = 0;
    bool ownBlockLabel = false;
    if (!m_SingleProgramFlow && depth != 0 && ifDepth != 0 && ifCount != 0 &&
        (depth < ifCount + ifDepth % depth || ifDepth % depth == 0))
    {
        // The jump leaves more if entries than it can pop: it pops what the hardware stack
        // holds and lands behind the skip of a fix-up block that pops the rest.
        m_NeedsSystemThread = true;
        popCount = static_cast<unsigned int>((uint64_t(ifCount) + ifDepth) % depth);
        if (popCount == 0)
        {
            popCount = ifCount < depth ? ifCount : depth;
        }
        const unsigned int underflow = ifCount - popCount;
        flag = kFixUpFlag;
        const unsigned long long record =
            (static_cast<unsigned long long>(underflow & 0xFFFF) << 32) | index;
        CUnderflowRecords& records = isBreak ? m_BreakRecords : m_ContinueRecords;
        const unsigned int position = FindRecordWithCount(records, underflow & 0xFFFF);
        // The producer's label lies in front of the first fix-up block, which is the first
        // record's. A jump whose count has a later block is given a label of the library's
        // own, recorded in front of that block when it is emitted (read back there from the
        // first jump of the record), so that it pops its own count and not the first
        // block's.
        if (UseLabels() && position != 0)
        {
            if (position < records.GetSize())
            {
                const unsigned char* owner =
                    StreamEntry(static_cast<unsigned int>(records.GetElement(position)));
                if (owner != nullptr)
                {
                    blockLabel = EntryD3(owner) & kJumpMask;
                    ownBlockLabel = true;
                }
            }
            else if (m_NextLabelId > kLastLabelId)
            {
                ApplyStatus2(call.Result);
                return false;
            }
        }
        if (position == records.GetSize())
        {
            // Without its record the jump would land one instruction past its target with
            // no fix-up block there: the call fails instead.
            if (!records.SetElement(records.GetSize(), record))
            {
                call.Result = 8;
                return false;
            }
            if (UseLabels() && position != 0)
            {
                blockLabel = m_NextLabelId++;
                ownBlockLabel = true;
            }
            if (isBreak)
            {
                m_BreakFixUpPending = true;
            }
            else
            {
                m_ContinueFixUpPending = true;
                call.OwnsContinueRecords = true;
            }
        }
    }

    const uint32_t d3 = EntryD3(entry);
    uint32_t jump = ownBlockLabel ? blockLabel : d3 & kJumpMask;
    if (!UseLabels())
    {
        // A break met at its while leaves the loop: it goes to the instruction after it.
        const int64_t past = isBreak && target == JUMP_OUT_AT_WHILE ? 1 : 0;
        const int64_t distance = int64_t(jump) + m_InstructionCount - index + past;
        if (!ScaleBoundedJump(distance, call, jump))
        {
            return false;
        }
    }
    SetEntryD3(entry, flag | (popCount & kPopCountMask) << kPopCountShift | jump);
    return true;
}

void CGen4KernelLibrary::ResolveContinuesAtNoCMask(const SEUInstruction& instruction,
                                                   SSinkCall& call)
{
    if (!Succeeded(call.Result))
    {
        return;
    }
    m_pDecoder->SetInstruction(&instruction);
    if (m_pDecoder->GetMaskControl() != EU_MASK_CONTROL_NOCMASK)
    {
        return;
    }
    // The innermost loop's entries, newest first, down to its do. The conts are resolved to
    // this instruction and taken out; every other entry stays where it is, so both stacks
    // keep their order without the conts. Walking the lists in place needs no memory. An
    // empty stack (no loop open) simply ends the scan.
    CIndexStack::CIterator loopEntry = m_LoopStack.Begin();
    CIndexStack::CIterator countEntry = m_IfCountStack.Begin();
    while (Succeeded(call.Result) && loopEntry != m_LoopStack.End() &&
           countEntry != m_IfCountStack.End())
    {
        const unsigned int index = *loopEntry;
        const unsigned int ifCount = *countEntry;
        const unsigned char* entry = StreamEntry(index);
        const unsigned int opcode = entry != nullptr ? EntryOpcode(entry) : EU_OPCODE_ILLEGAL;
        if (opcode == EU_OPCODE_DO)
        {
            break;
        }
        CIndexStack::CIterator nextLoopEntry = loopEntry;
        CIndexStack::CIterator nextCountEntry = countEntry;
        ++nextLoopEntry;
        ++nextCountEntry;
        if (opcode == EU_OPCODE_CONT)
        {
            // Consumed whether or not it resolves.
            m_LoopStack.Remove(loopEntry);
            m_IfCountStack.Remove(countEntry);
            ResolveJumpOut(index, ifCount, opcode, JUMP_OUT_AT_NOCMASK, call);
        }
        loopEntry = nextLoopEntry;
        countEntry = nextCountEntry;
    }
}
} // namespace GHAL3D
