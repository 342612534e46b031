// EUInterpreterFlowControl.cpp: structured flow control (if, iff, else, endif, do, while,
// break, cont), the mask-stack pop, and jmpi.
//
// The mask-stack model. The thread keeps its channel masks in the architecture registers,
// where the system routine also finds them: mask0 word 0 is the dispatch mask (amask), word
// 1 the if mask, word 2 the loop mask, word 3 the continue mask; ms0 bytes 0-15 hold one
// if-stack counter per channel and bytes 16-31 one loop-stack counter per channel; msd0
// word 0 is the if-stack depth and word 1 the loop-stack depth. Per channel the if state is
// one number, the count T of open if levels that disable the channel: T = counter + (if-mask
// bit clear), the mask bit being set exactly when T is 0. The loop state is likewise
// T = counter + (loop-mask bit clear) + (continue-mask bit clear): 0 the channel runs in the
// current loop, 1 it has continued (it waits for the while), 2 and more it has left the loop
// or is held by an enclosing one, every enclosing loop level adding 2.
//
// The channels an instruction takes part with are those of its execution size (from channel
// 8 for a SecHalf instruction); the other channels keep their state through the level, so a
// one-channel if, as the fixed-function kernels emit, branches the whole thread on channel 0.
//   if:    depth + 1; a taking-part enabled channel gets T = 0 when its predicate holds, else 1;
//          every other channel keeps running (T = 0) or goes one deeper (T + 1). When no
//          taking-part channel runs, the if jumps by its count to its else or endif, which
//          then does its own mask work (so the if's pop count is not applied).
//   iff:   the same, but when no channel would run nothing is pushed and it just jumps.
//   else:  a taking-part channel with T 0 gets 1 and one with T 1 gets 0; when none runs
//          afterwards it pops its pop count of levels and jumps (past the endif).
//   endif: pops one level: depth - 1, every T > 0 goes down by one.
//   do:    loop depth + 1; a taking-part enabled channel stays in the loop (T = 0), every
//          other channel is held (T + 2).
//   while: continued channels come back (T 1 becomes 0); a running channel whose predicate
//          fails leaves the loop (T = 2); when a taking-part channel still runs it jumps back
//          by its count, else it pops the loop level (T - 2, at least 0).
//   break: running channels whose predicate holds leave the loop (T = 2); when no channel is
//          left in the loop (T < 2) it pops its pop count of if levels and the loop level and
//          jumps by its count (past the while).
//   cont:  running channels whose predicate holds continue (T = 1); when no channel is left
//          running in this pass (T = 0) it pops its pop count of if levels and jumps by its
//          count (to the while).
// A stack holds the kernel capabilities' mask-stack depth of if levels (14) and half as many
// loops; an instruction that would go deeper, or pop an empty stack, stops the run: the
// kernel should have raised the system routine first (the request is logged, and the routine
// runs when one is loaded).
//
// Single program flow (cr0.0 bit 2) leaves every mask alone and branches on channel 0's
// predicate: if and iff jump when it fails (an if that lands on its else goes on after it),
// else always jumps, while, break and cont jump when it holds (or without a predicate),
// endif and do do nothing.
//
// Jump counts are signed 16-bit counts in the family's jump unit (16 bytes, 8 on core
// family 7), from the jumping instruction itself; jmpi's whole source 1 counts from the
// instruction after it. jmpi branches the thread on channel 0's predicate whatever the
// execution mask.
#include "Platform/GPU/EUInterpreter.h"

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/ExitCodeImm.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace gfxtest
{
namespace
{
constexpr unsigned int kArfMaskStack = EU_ARCHITECTURE_REGISTER_TYPE_MASK_STACK >> 4;
constexpr unsigned int kArfMaskStackDepth = EU_ARCHITECTURE_REGISTER_TYPE_MASK_STACK_DEPTH >> 4;
constexpr unsigned int kArfControl = EU_ARCHITECTURE_REGISTER_TYPE_CONTROL >> 4;
constexpr unsigned int kChannels = 16;
constexpr uint32_t kSingleProgramFlow = 0x4; // cr0.0 bit 2
constexpr unsigned int kIfMask = 1, kLoopMask = 2, kContinueMask = 3;
} // namespace

bool CEUInterpreter::SingleProgramFlow() const
{
    uint32_t control = 0;
    std::memcpy(&control, m_Arf[kArfControl], sizeof(control));
    return (control & kSingleProgramFlow) != 0;
}

unsigned int CEUInterpreter::IfLevel(unsigned int channel) const
{
    return m_Arf[kArfMaskStack][channel] + (((MaskWord(kIfMask) >> channel) & 1) != 0 ? 0 : 1);
}

void CEUInterpreter::SetIfLevel(unsigned int channel, unsigned int level)
{
    const uint16_t bit = uint16_t(1u << channel);
    const uint16_t mask = MaskWord(kIfMask);
    SetMaskWord(kIfMask, uint16_t(level == 0 ? mask | bit : mask & ~bit));
    m_Arf[kArfMaskStack][channel] = uint8_t(level == 0 ? 0 : level - 1);
}

unsigned int CEUInterpreter::LoopLevel(unsigned int channel) const
{
    return m_Arf[kArfMaskStack][kChannels + channel] +
           (((MaskWord(kLoopMask) >> channel) & 1) != 0 ? 0 : 1) +
           (((MaskWord(kContinueMask) >> channel) & 1) != 0 ? 0 : 1);
}

void CEUInterpreter::SetLoopLevel(unsigned int channel, unsigned int level)
{
    const uint16_t bit = uint16_t(1u << channel);
    const uint16_t loop = MaskWord(kLoopMask);
    const uint16_t cont = MaskWord(kContinueMask);
    SetMaskWord(kLoopMask, uint16_t(level < 2 ? loop | bit : loop & ~bit));
    SetMaskWord(kContinueMask, uint16_t(level == 0 ? cont | bit : cont & ~bit));
    m_Arf[kArfMaskStack][kChannels + channel] = uint8_t(level < 2 ? 0 : level - 2);
}

bool CEUInterpreter::Participates(unsigned int channel) const
{
    return channel >= m_Step.ChannelBase && channel < m_Step.ChannelBase + m_Step.Channels;
}

bool CEUInterpreter::AnyParticipantEnabled() const
{
    for (unsigned int c = m_Step.ChannelBase; c < m_Step.ChannelBase + m_Step.Channels; ++c)
    {
        if (FlowEnabled(c))
        {
            return true;
        }
    }
    return false;
}

bool CEUInterpreter::Jump(int64_t units)
{
    return SetNextIp(int64_t(m_Step.Offset) + units * int64_t(m_JumpUnitBytes));
}

bool CEUInterpreter::PopIfLevels(unsigned int count)
{
    for (unsigned int n = 0; n < count; ++n)
    {
        const uint16_t depth = ArfWord(kArfMaskStackDepth, 0);
        if (depth == 0)
        {
            return Fail("if-mask stack underflow");
        }
        SetArfWord(kArfMaskStackDepth, 0, uint16_t(depth - 1));
        for (unsigned int c = 0; c < kChannels; ++c)
        {
            const unsigned int level = IfLevel(c);
            SetIfLevel(c, level > 0 ? level - 1 : 0);
        }
    }
    return true;
}

bool CEUInterpreter::PopLoopLevel()
{
    const uint16_t depth = ArfWord(kArfMaskStackDepth, 1);
    if (depth == 0)
    {
        return Fail("loop-mask stack underflow");
    }
    SetArfWord(kArfMaskStackDepth, 1, uint16_t(depth - 1));
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        const unsigned int level = LoopLevel(c);
        SetLoopLevel(c, level >= 2 ? level - 2 : 0);
    }
    return true;
}

bool CEUInterpreter::ExecuteFlowControl()
{
    const unsigned int opcode = m_Step.Opcode;
    long jump = 0;
    unsigned int pop = 0;
    GetExitCodeImm(unsigned(m_Decoder->GetSrcImmediate()), jump, pop);
    const unsigned int ifDepth = ArfWord(kArfMaskStackDepth, 0);
    const unsigned int loopDepth = ArfWord(kArfMaskStackDepth, 1);
    const unsigned int ifLimit = KernelCap(KERNELCAPS_MASK_STACK_DEPTH);
    const unsigned int loopLimit = ifLimit / 2;

    if (SingleProgramFlow())
    {
        bool predicate = true;
        if (!Predicate(m_Step.ChannelBase, predicate))
        {
            return false;
        }
        switch (opcode)
        {
        case EU_OPCODE_IF:
        case EU_OPCODE_IFF:
        {
            if (predicate)
            {
                return true;
            }
            if (!Jump(jump))
            {
                return false;
            }
            SEUInstruction target = {};
            unsigned int size = 0;
            if (m_NextIp < m_Kernel.size() && FetchAt(m_NextIp, target, size) &&
                target.Get(EU_FIELD_OPCODE) == EU_OPCODE_ELSE)
            {
                m_NextIp += size;
            }
            return true;
        }
        case EU_OPCODE_ELSE:
            return Jump(jump);
        case EU_OPCODE_WHILE:
        case EU_OPCODE_BREAK:
        case EU_OPCODE_CONT:
            return !predicate || Jump(jump);
        default:
            return true; // endif, do
        }
    }

    bool predicate[kChannels];
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        predicate[c] = true;
        if (Participates(c) && FlowEnabled(c) && !Predicate(c, predicate[c]))
        {
            return false;
        }
    }
    switch (opcode)
    {
    case EU_OPCODE_IF:
    case EU_OPCODE_IFF:
    {
        if (ifDepth >= ifLimit)
        {
            return Fail("if-mask stack overflow (depth %u)", ifDepth);
        }
        unsigned int next[kChannels];
        bool anyRuns = false;
        for (unsigned int c = 0; c < kChannels; ++c)
        {
            const unsigned int level = IfLevel(c);
            if (Participates(c) && FlowEnabled(c))
            {
                next[c] = predicate[c] ? 0 : 1;
                anyRuns = anyRuns || predicate[c];
            }
            else
            {
                next[c] = level > 0 ? level + 1 : 0;
            }
        }
        if (opcode == EU_OPCODE_IFF && !anyRuns)
        {
            return Jump(jump);
        }
        SetArfWord(kArfMaskStackDepth, 0, uint16_t(ifDepth + 1));
        for (unsigned int c = 0; c < kChannels; ++c)
        {
            SetIfLevel(c, next[c]);
        }
        return anyRuns || Jump(jump);
    }
    case EU_OPCODE_ELSE:
        if (ifDepth == 0)
        {
            return Fail("else without an open if");
        }
        for (unsigned int c = m_Step.ChannelBase; c < m_Step.ChannelBase + m_Step.Channels; ++c)
        {
            const unsigned int level = IfLevel(c);
            if (level < 2)
            {
                SetIfLevel(c, 1 - level);
            }
        }
        return AnyParticipantEnabled() || (PopIfLevels(pop) && Jump(jump));
    case EU_OPCODE_ENDIF:
        return PopIfLevels(1);
    case EU_OPCODE_DO:
        if (loopDepth >= loopLimit)
        {
            return Fail("loop-mask stack overflow (depth %u)", loopDepth);
        }
        for (unsigned int c = 0; c < kChannels; ++c)
        {
            const unsigned int level = LoopLevel(c);
            const bool stays = level == 0 && Participates(c) && FlowEnabled(c);
            SetLoopLevel(c, stays ? 0 : level + 2);
        }
        SetArfWord(kArfMaskStackDepth, 1, uint16_t(loopDepth + 1));
        return true;
    case EU_OPCODE_WHILE:
    {
        if (loopDepth == 0)
        {
            return Fail("while without an open do");
        }
        for (unsigned int c = 0; c < kChannels; ++c)
        {
            if (LoopLevel(c) == 1)
            {
                SetLoopLevel(c, 0);
            }
        }
        // Continued channels run again, so their predicates are read now.
        for (unsigned int c = 0; c < kChannels; ++c)
        {
            bool holds = true;
            if (Participates(c) && FlowEnabled(c))
            {
                if (!Predicate(c, holds))
                {
                    return false;
                }
                if (!holds)
                {
                    SetLoopLevel(c, 2);
                }
            }
        }
        return AnyParticipantEnabled() ? Jump(jump) : PopLoopLevel();
    }
    case EU_OPCODE_BREAK:
    case EU_OPCODE_CONT:
    {
        if (loopDepth == 0)
        {
            return Fail("%s outside a loop", opcode == EU_OPCODE_BREAK ? "break" : "cont");
        }
        const unsigned int level = opcode == EU_OPCODE_BREAK ? 2 : 1;
        for (unsigned int c = 0; c < kChannels; ++c)
        {
            if (Participates(c) && FlowEnabled(c) && predicate[c])
            {
                SetLoopLevel(c, level);
            }
        }
        bool left = true; // no channel is left in the loop (break) or in the pass (cont)
        for (unsigned int c = 0; c < kChannels; ++c)
        {
            left = left && LoopLevel(c) >= level;
        }
        if (!left)
        {
            return true;
        }
        if (!PopIfLevels(pop) || (opcode == EU_OPCODE_BREAK && !PopLoopLevel()))
        {
            return false;
        }
        return Jump(jump);
    }
    default:
        return Unsupported("flow-control opcode");
    }
}

// pop (the fix-up blocks after breaks and conts) drops the count in bits 19:16 of its
// immediate from the if stack (ms0 sub-register 0), as that many endifs would.
bool CEUInterpreter::ExecutePop()
{
    SDestination dst;
    if (!DecodeDestination(dst))
    {
        return false;
    }
    if (dst.Space.ArfKind != kArfMaskStack || dst.Base != 0)
    {
        return Fail("pop of a stack other than the if stack");
    }
    if (m_Decoder->GetSrcRegisterFile(0) != EU_REGISTER_FILE_IMM)
    {
        return Fail("pop without an immediate count");
    }
    return PopIfLevels((m_Decoder->GetSrcImmediate() >> 16) & 15);
}

bool CEUInterpreter::ExecuteJmpi()
{
    bool predicate = true;
    if (!Predicate(m_Step.ChannelBase, predicate))
    {
        return false;
    }
    if (!predicate)
    {
        return true;
    }
    int64_t count = 0;
    if (m_Decoder->GetSrcRegisterFile(1) == EU_REGISTER_FILE_IMM)
    {
        count = int32_t(m_Decoder->GetSrcImmediate());
    }
    else
    {
        SSource src;
        SValue value;
        if (!DecodeSource(1, src) || !ReadSource(src, 0, 0, 0, value))
        {
            return false;
        }
        if (value.Float)
        {
            return Fail("jmpi with a float distance");
        }
        count = value.I;
    }
    return SetNextIp(int64_t(m_Step.Offset) + m_Step.Size + count * int64_t(m_JumpUnitBytes));
}
} // namespace gfxtest
