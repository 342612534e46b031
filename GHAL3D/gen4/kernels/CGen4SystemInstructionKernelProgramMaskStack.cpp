// CGen4SystemInstructionKernelProgramMaskStack.cpp: the mask-stack repair of the system
// routine: the register-level repair steps, the repair block both routines emit, and the
// mask-stack routine.
//
// The hardware state of one stack: 16 byte counters in ms0 (one per channel; bytes 0-15 the
// if-mask stack, 16-31 the loop-mask stack), a 16-bit depth in msd0 (word 0, word 1) and the
// stack's mask words in mask0 (imask; lmask and cmask). Its software copy: r4 sixteen word
// counters, r5-r6 a 32-word depth stack (r5 word 0 the top), kept in the thread's scratch
// slice as r4, r5 at the stack's offset A and r6 at A + 64; r7 holds working counters.
//
// Overflow (reason bit 24 clear): the hardware counters are added into the software ones,
// plus one in every channel the stack's mask words disable; with the option bit the hardware
// depth is pushed on the software depth stack; the hardware depth and counters become 0.
// Underflow: r7 = the software counters above the hardware depth, the mask words are
// recomputed from it (a channel runs where its count is 0); with the option bit the depth
// stack is popped (the hardware counters from r7, the depth from the top, r4 what lies above
// it); without it the hardware stack is refilled from r7 capped at MaskStackDepth, the depth
// becomes MaskStackDepth minus the depth, and the software counters lose MaskStackDepth + 1
// (if-mask stack) or + 2 (loop-mask stack), never going below 0.
//
// The tests of the repair block set f0.0 when their condition fails and every jump skips on
// f0.0, so a block runs only when its reason bits are present. The inverted jump after a pop
// reads f0.0 as the option-bit test left it (the pop writes only f0.1): it is always taken,
// so the pop and the refill exclude each other.
#include "GHAL3D/gen4/kernels/CGen4SystemInstructionKernelProgram.h"

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/kernels/SystemRoutineSupport.h"

using namespace G4HDL;

namespace GHAL3D
{
using namespace sip;

namespace
{
constexpr EU_ARCHITECTURE_REGISTER_TYPE kFlag = EU_ARCHITECTURE_REGISTER_TYPE_FLAG;
constexpr EU_ARCHITECTURE_REGISTER_TYPE kMask = EU_ARCHITECTURE_REGISTER_TYPE_MASK;
constexpr EU_ARCHITECTURE_REGISTER_TYPE kMaskStack = EU_ARCHITECTURE_REGISTER_TYPE_MASK_STACK;
constexpr EU_ARCHITECTURE_REGISTER_TYPE kMaskStackDepth =
    EU_ARCHITECTURE_REGISTER_TYPE_MASK_STACK_DEPTH;

constexpr unsigned int kAmaskWord = 0;
constexpr unsigned int kImaskWord = 1;
constexpr unsigned int kLmaskWord = 2;
constexpr unsigned int kCmaskWord = 3;
constexpr unsigned int kCountersPerStack = 16;
// The second half of the software depth stack follows the counters and the first half.
constexpr unsigned int kDepthStackHighOffset = 64;
// The column of the save offsets of the mask-stack routine.
constexpr unsigned int kMaskStackColumn = 1;

// Instructions each helper emits, which the repair block's jumps count.
constexpr unsigned int kTestLength = 1;   // IsException
constexpr unsigned int kEqualLength = 2;  // IsExceptionEqual
constexpr unsigned int kJumpLength = 1;   // PredicatedJump
constexpr unsigned int kLoadLength = 5;   // two scratch reads and the wait for r6
constexpr unsigned int kStoreLength = 6;  // two copies and two scratch writes
constexpr unsigned int kPushLength = 6;   // PushDepthOntoSoftwareDepthStack
constexpr unsigned int kPopLength = 10;   // PopDepthOffSoftwareDepthStack
constexpr unsigned int kResetLength = 1;  // each of the three one-instruction resets
constexpr unsigned int kRefillLength = 4; // ResetHardwareMaskStackFromUnderflow

constexpr unsigned int IncrementLength(GEN4_SIP_STACK_NAME stack)
{
    return stack == GEN4_SIP_STACK_LSTACK ? 5 : 3;
}
constexpr unsigned int RemaskLength(GEN4_SIP_STACK_NAME stack)
{
    return stack == GEN4_SIP_STACK_LSTACK ? 7 : 4;
}
// One stack's part of the overflow block after its test and jump: load, count, the optional
// push behind its own test, the hardware reset, store.
constexpr unsigned int OverflowBody(GEN4_SIP_STACK_NAME stack)
{
    return kLoadLength + IncrementLength(stack) + kTestLength + kJumpLength + kPushLength +
           2 * kResetLength + kStoreLength;
}
// The same for the underflow block: load, masks, the pop behind its test with the jump over
// the refill, the refill, store.
constexpr unsigned int UnderflowBody(GEN4_SIP_STACK_NAME stack)
{
    return kLoadLength + RemaskLength(stack) + kTestLength + kJumpLength + kPopLength +
           kJumpLength + kRefillLength + kResetLength + kStoreLength;
}
constexpr unsigned int kOverflowParts = kTestLength + kJumpLength +
                                        OverflowBody(GEN4_SIP_STACK_ISTACK) + kTestLength +
                                        kJumpLength + OverflowBody(GEN4_SIP_STACK_LSTACK);
constexpr unsigned int kUnderflowParts = kTestLength + kJumpLength +
                                         UnderflowBody(GEN4_SIP_STACK_ISTACK) + kTestLength +
                                         kJumpLength + UnderflowBody(GEN4_SIP_STACK_LSTACK);
constexpr unsigned int kHandlerLength =
    kEqualLength + kJumpLength + kOverflowParts + kEqualLength + kJumpLength + kUnderflowParts;
static_assert(kOverflowParts == 54 && kUnderflowParts == 73 &&
                  kHandlerLength == CGen4SystemInstructionKernelProgram::HANDLER_INSTRUCTION_COUNT,
              "the repair block's jumps count these lengths");

// The stack's first counter byte in ms0 and its depth word in msd0.
bool StackPlace(GEN4_SIP_STACK_NAME stack, unsigned int& firstByte, unsigned int& depthWord)
{
    switch (stack)
    {
    case GEN4_SIP_STACK_ISTACK:
        firstByte = 0;
        depthWord = 0;
        return true;
    case GEN4_SIP_STACK_LSTACK:
        firstByte = kCountersPerStack;
        depthWord = 1;
        return true;
    default:
        return false;
    }
}

// A move of eight words inside a register: r.dst..dst+7 = r.src..src+7.
void ShiftWords(Encoder& e, unsigned int reg, unsigned int dst, unsigned int src)
{
    GrfDst(e, reg, dst, EU_REGISTER_TYPE_UW);
    GrfSrc(e, 0, reg, src, EU_REGISTER_TYPE_UW, 8, 8, 1);
}
} // namespace

RETVAL CGen4SystemInstructionKernelProgram::EmitCountersFromWorkingRegister(unsigned int firstByte)
{
    Encoder* e = BeginAlign1(EU_OPCODE_MOV, 16);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    ArfDst(*e, kMaskStack, firstByte, EU_REGISTER_TYPE_UB);
    GrfSrc(*e, 0, kWorkingRegister, 0, EU_REGISTER_TYPE_UB, 32, 16, 2);
    return EmitAlign1();
}

RETVAL
CGen4SystemInstructionKernelProgram::IncrementSoftwareMaskStackRegister(GEN4_SIP_STACK_NAME stack)
{
    unsigned int firstByte = 0;
    unsigned int depthWord = 0;
    if (!StackPlace(stack, firstByte, depthWord))
    {
        return RETVAL_UNSUPPORTED;
    }
    Encoder* e = BeginAlign1(EU_OPCODE_ADD, 16);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    GrfDst(*e, kSoftwareMaskStackRegister, 0, EU_REGISTER_TYPE_UW);
    ArfSrc(*e, 0, kMaskStack, firstByte, EU_REGISTER_TYPE_UB, 0, 8, 8, 1);
    GrfSrc(*e, 1, kSoftwareMaskStackRegister, 0, EU_REGISTER_TYPE_UW, 8, 8, 1);
    RETVAL result = EmitAlign1();

    // A disabled channel is one level deeper than its counter says.
    const unsigned int ifWords[] = {kImaskWord};
    const unsigned int loopWords[] = {kLmaskWord, kCmaskWord};
    const bool loop = stack == GEN4_SIP_STACK_LSTACK;
    const unsigned int* words = loop ? loopWords : ifWords;
    const unsigned int count = loop ? 2 : 1;
    for (unsigned int k = 0; k < count && Succeeded(result); ++k)
    {
        e = BeginAlign1(EU_OPCODE_MOV, 1);
        ArfDst(*e, kFlag, 0, EU_REGISTER_TYPE_UW);
        ArfSrc(*e, 0, kMask, words[k], EU_REGISTER_TYPE_UW);
        result = EmitAlign1();
        if (!Succeeded(result))
        {
            break;
        }
        e = BeginAlign1(EU_OPCODE_ADD, 16);
        GrfDst(*e, kSoftwareMaskStackRegister, 0, EU_REGISTER_TYPE_UW);
        GrfSrc(*e, 0, kSoftwareMaskStackRegister, 0, EU_REGISTER_TYPE_UW, 8, 8, 1);
        Imm16(*e, 1, 1, EU_REGISTER_TYPE_UW);
        e->SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
        e->SetPredicateInverse(true);
        e->SetFlagRegisterNumber(0);
        result = EmitAlign1();
    }
    return result;
}

RETVAL
CGen4SystemInstructionKernelProgram::PushDepthOntoSoftwareDepthStack(GEN4_SIP_STACK_NAME stack)
{
    unsigned int firstByte = 0;
    unsigned int depthWord = 0;
    if (!StackPlace(stack, firstByte, depthWord))
    {
        return RETVAL_UNSUPPORTED;
    }
    // Every move reads its whole source before it writes, so shifting the upper half first
    // loses nothing.
    struct SShift
    {
        unsigned int Channels, Register, Dst, Src;
    };
    const SShift shifts[] = {
        {8, kDepthStackHigh, 8, 7}, {8, kDepthStackHigh, 1, 0}, {1, kDepthStackHigh, 0, 15},
        {8, kDepthStackLow, 8, 7},  {8, kDepthStackLow, 1, 0},
    };
    RETVAL result = RETVAL_SUCCESS;
    for (const SShift& s : shifts)
    {
        Encoder* e = BeginAlign1(EU_OPCODE_MOV, s.Channels);
        if (e == nullptr)
        {
            return RETVAL_UNSUPPORTED;
        }
        if (s.Channels == 1)
        {
            // The bottom of the first half moves to the top of the second.
            GrfDst(*e, kDepthStackHigh, 0, EU_REGISTER_TYPE_UW);
            GrfSrc(*e, 0, kDepthStackLow, 15, EU_REGISTER_TYPE_UW);
        }
        else
        {
            ShiftWords(*e, s.Register, s.Dst, s.Src);
        }
        result = EmitAlign1();
        if (!Succeeded(result))
        {
            return result;
        }
    }
    Encoder* e = BeginAlign1(EU_OPCODE_MOV, 1);
    GrfDst(*e, kDepthStackLow, 0, EU_REGISTER_TYPE_UW);
    ArfSrc(*e, 0, kMaskStackDepth, depthWord, EU_REGISTER_TYPE_UW);
    return EmitAlign1();
}

RETVAL CGen4SystemInstructionKernelProgram::PopDepthOffSoftwareDepthStack(GEN4_SIP_STACK_NAME stack)
{
    unsigned int firstByte = 0;
    unsigned int depthWord = 0;
    if (!StackPlace(stack, firstByte, depthWord))
    {
        return RETVAL_UNSUPPORTED;
    }
    // 1. f0.1: the channels whose working counter lies below the top depth.
    Encoder* e = BeginAlign1(EU_OPCODE_CMP, 16);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    NullDst(*e, EU_REGISTER_TYPE_W);
    GrfSrc(*e, 0, kWorkingRegister, 0, EU_REGISTER_TYPE_W, 16, 16, 1);
    GrfSrc(*e, 1, kDepthStackLow, 0, EU_REGISTER_TYPE_W);
    e->SetConditionalModifier(EU_CONDITIONAL_MODIFIER_L);
    e->SetFlagRegisterNumber(1);
    RETVAL result = EmitAlign1();
    if (!Succeeded(result))
    {
        return result;
    }

    // 2. The per-channel minimum; step 3 overwrites it, the sequence keeps its length.
    e = BeginAlign1(EU_OPCODE_SEL, 16);
    GrfDst(*e, kSoftwareMaskStackRegister, 0, EU_REGISTER_TYPE_UW);
    GrfSrc(*e, 0, kWorkingRegister, 0, EU_REGISTER_TYPE_W, 16, 16, 1);
    GrfSrc(*e, 1, kDepthStackLow, 0, EU_REGISTER_TYPE_W);
    e->SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
    e->SetFlagRegisterNumber(1);
    result = EmitAlign1();
    if (!Succeeded(result))
    {
        return result;
    }

    // 3. What lies above the restored depth, never below 0.
    e = BeginAlign1(EU_OPCODE_ADD, 16);
    GrfDst(*e, kSoftwareMaskStackRegister, 0, EU_REGISTER_TYPE_UW);
    GrfSrc(*e, 0, kWorkingRegister, 0, EU_REGISTER_TYPE_UW, 16, 16, 1);
    GrfSrc(*e, 1, kDepthStackLow, 0, EU_REGISTER_TYPE_UW);
    e->SetSrcNegate(1, true);
    e->SetDstSaturate(true);
    result = EmitAlign1();
    if (!Succeeded(result))
    {
        return result;
    }

    // 4. The hardware counters: the low byte of every working counter.
    result = EmitCountersFromWorkingRegister(firstByte);
    if (!Succeeded(result))
    {
        return result;
    }

    // 5. The depth from the top of the depth stack.
    e = BeginAlign1(EU_OPCODE_MOV, 1);
    ArfDst(*e, kMaskStackDepth, depthWord, EU_REGISTER_TYPE_UW);
    GrfSrc(*e, 0, kDepthStackLow, 0, EU_REGISTER_TYPE_UW);
    result = EmitAlign1();
    if (!Succeeded(result))
    {
        return result;
    }

    // 6. to 10. Pop: every word moves up one; the bottom word keeps its value.
    struct SShift
    {
        unsigned int Channels, DstRegister, Dst, SrcRegister, Src;
    };
    const SShift shifts[] = {
        {8, kDepthStackLow, 0, kDepthStackLow, 1},   {8, kDepthStackLow, 7, kDepthStackLow, 8},
        {1, kDepthStackLow, 15, kDepthStackHigh, 0}, {8, kDepthStackHigh, 0, kDepthStackHigh, 1},
        {8, kDepthStackHigh, 7, kDepthStackHigh, 8},
    };
    for (const SShift& s : shifts)
    {
        e = BeginAlign1(EU_OPCODE_MOV, s.Channels);
        GrfDst(*e, s.DstRegister, s.Dst, EU_REGISTER_TYPE_UW);
        if (s.Channels == 1)
        {
            GrfSrc(*e, 0, s.SrcRegister, s.Src, EU_REGISTER_TYPE_UW);
        }
        else
        {
            GrfSrc(*e, 0, s.SrcRegister, s.Src, EU_REGISTER_TYPE_UW, 8, 8, 1);
        }
        result = EmitAlign1();
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return result;
}

RETVAL
CGen4SystemInstructionKernelProgram::ResetHardwareMaskStackFromOverflow(GEN4_SIP_STACK_NAME stack)
{
    unsigned int firstByte = 0;
    unsigned int depthWord = 0;
    if (!StackPlace(stack, firstByte, depthWord))
    {
        return RETVAL_UNSUPPORTED;
    }
    Encoder* e = BeginAlign1(EU_OPCODE_MOV, 16);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    ArfDst(*e, kMaskStack, firstByte, EU_REGISTER_TYPE_UB);
    Imm16(*e, 0, 0, EU_REGISTER_TYPE_UW);
    return EmitAlign1();
}

RETVAL CGen4SystemInstructionKernelProgram::ResetHardwareMaskStackDepth(unsigned int depth,
                                                                        GEN4_SIP_STACK_NAME stack)
{
    unsigned int firstByte = 0;
    unsigned int depthWord = 0;
    if (!StackPlace(stack, firstByte, depthWord))
    {
        return RETVAL_UNSUPPORTED;
    }
    Encoder* e = BeginAlign1(EU_OPCODE_MOV, 1);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    ArfDst(*e, kMaskStackDepth, depthWord, EU_REGISTER_TYPE_UW);
    Imm16(*e, 0, depth, EU_REGISTER_TYPE_UW);
    return EmitAlign1();
}

RETVAL
CGen4SystemInstructionKernelProgram::ResetHardwareMaskStackFromUnderflow(GEN4_SIP_STACK_NAME stack)
{
    unsigned int firstByte = 0;
    unsigned int depthWord = 0;
    if (!StackPlace(stack, firstByte, depthWord))
    {
        return RETVAL_UNSUPPORTED;
    }
    const unsigned int limit = Cap(KERNELCAPS_MASK_STACK_DEPTH);
    // 1. and 2. The working counters capped at the stack's depth.
    Encoder* e = BeginAlign1(EU_OPCODE_CMP, 16);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    NullDst(*e, EU_REGISTER_TYPE_W);
    GrfSrc(*e, 0, kWorkingRegister, 0, EU_REGISTER_TYPE_W, 16, 16, 1);
    Imm16(*e, 1, limit, EU_REGISTER_TYPE_UW);
    e->SetConditionalModifier(EU_CONDITIONAL_MODIFIER_L);
    e->SetFlagRegisterNumber(1);
    RETVAL result = EmitAlign1();
    if (!Succeeded(result))
    {
        return result;
    }

    e = BeginAlign1(EU_OPCODE_SEL, 16);
    GrfDst(*e, kWorkingRegister, 0, EU_REGISTER_TYPE_UW);
    GrfSrc(*e, 0, kWorkingRegister, 0, EU_REGISTER_TYPE_UW, 16, 16, 1);
    Imm16(*e, 1, limit, EU_REGISTER_TYPE_UW);
    e->SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
    e->SetFlagRegisterNumber(1);
    result = EmitAlign1();
    if (!Succeeded(result))
    {
        return result;
    }

    // 3. The hardware counters from them.
    result = EmitCountersFromWorkingRegister(firstByte);
    if (!Succeeded(result))
    {
        return result;
    }

    // 4. depth = limit - depth.
    e = BeginAlign1(EU_OPCODE_ADD, 1);
    ArfDst(*e, kMaskStackDepth, depthWord, EU_REGISTER_TYPE_W);
    ArfSrc(*e, 0, kMaskStackDepth, depthWord, EU_REGISTER_TYPE_W);
    e->SetSrcNegate(0, true);
    Imm16(*e, 1, limit, EU_REGISTER_TYPE_W);
    return EmitAlign1();
}

RETVAL CGen4SystemInstructionKernelProgram::ResetHardwareMask(GEN4_SIP_MASK_NAME mask)
{
    unsigned int word = kAmaskWord;
    switch (mask)
    {
    case GEN4_SIP_MASK_IMASK:
        word = kImaskWord;
        break;
    case GEN4_SIP_MASK_LMASK:
        word = kLmaskWord;
        break;
    case GEN4_SIP_MASK_CMASK:
        word = kCmaskWord;
        break;
    default:
        break;
    }
    Encoder* e = BeginAlign1(EU_OPCODE_CMP, 16);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    NullDst(*e, EU_REGISTER_TYPE_W);
    GrfSrc(*e, 0, kWorkingRegister, 0, EU_REGISTER_TYPE_W, 16, 16, 1);
    Imm16(*e, 1, 0, EU_REGISTER_TYPE_UW);
    e->SetConditionalModifier(EU_CONDITIONAL_MODIFIER_Z);
    e->SetFlagRegisterNumber(0);
    const RETVAL result = EmitAlign1();
    if (!Succeeded(result))
    {
        return result;
    }

    e = BeginAlign1(EU_OPCODE_MOV, 1);
    ArfDst(*e, kMask, word, EU_REGISTER_TYPE_UW);
    ArfSrc(*e, 0, kFlag, 0, EU_REGISTER_TYPE_UW);
    return EmitAlign1();
}

RETVAL
CGen4SystemInstructionKernelProgram::ResetSoftwareMaskStackFromUnderflow(GEN4_SIP_STACK_NAME stack)
{
    unsigned int firstByte = 0;
    unsigned int depthWord = 0;
    if (!StackPlace(stack, firstByte, depthWord))
    {
        return RETVAL_UNSUPPORTED;
    }
    // The refill took the stack's depth of levels, and the software copy one more for the
    // if-mask stack and two more (a loop takes two levels) for the loop-mask stack.
    const unsigned int taken =
        Cap(KERNELCAPS_MASK_STACK_DEPTH) + (stack == GEN4_SIP_STACK_LSTACK ? 2 : 1);
    Encoder* e = BeginAlign1(EU_OPCODE_ADD, 16);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    GrfDst(*e, kSoftwareMaskStackRegister, 0, EU_REGISTER_TYPE_UW);
    GrfSrc(*e, 0, kSoftwareMaskStackRegister, 0, EU_REGISTER_TYPE_UW, 16, 16, 1);
    Imm16(*e, 1, 0u - taken, EU_REGISTER_TYPE_W);
    e->SetDstSaturate(true);
    return EmitAlign1();
}

RETVAL
CGen4SystemInstructionKernelProgram::ResetHardwareMaskFromUnderflow(GEN4_SIP_STACK_NAME stack)
{
    unsigned int firstByte = 0;
    unsigned int depthWord = 0;
    if (!StackPlace(stack, firstByte, depthWord))
    {
        return RETVAL_UNSUPPORTED;
    }
    // 1. The counters above the current hardware depth, never below 0.
    Encoder* e = BeginAlign1(EU_OPCODE_ADD, 16);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    GrfDst(*e, kWorkingRegister, 0, EU_REGISTER_TYPE_UW);
    ArfSrc(*e, 0, kMaskStackDepth, depthWord, EU_REGISTER_TYPE_W);
    e->SetSrcNegate(0, true);
    GrfSrc(*e, 1, kSoftwareMaskStackRegister, 0, EU_REGISTER_TYPE_W, 16, 16, 1);
    e->SetDstSaturate(true);
    RETVAL result = EmitAlign1();

    // 2. Each mask word from them (a channel runs where its count is 0), one level further
    // each: cmask is the innermost level of a loop, lmask the one below it.
    const GEN4_SIP_MASK_NAME ifMasks[] = {GEN4_SIP_MASK_IMASK};
    const GEN4_SIP_MASK_NAME loopMasks[] = {GEN4_SIP_MASK_CMASK, GEN4_SIP_MASK_LMASK};
    const bool loop = stack == GEN4_SIP_STACK_LSTACK;
    const GEN4_SIP_MASK_NAME* masks = loop ? loopMasks : ifMasks;
    const unsigned int count = loop ? 2 : 1;
    for (unsigned int k = 0; k < count && Succeeded(result); ++k)
    {
        result = ResetHardwareMask(masks[k]);
        if (!Succeeded(result))
        {
            break;
        }
        e = BeginAlign1(EU_OPCODE_ADD, 16);
        GrfDst(*e, kWorkingRegister, 0, EU_REGISTER_TYPE_UW);
        GrfSrc(*e, 0, kWorkingRegister, 0, EU_REGISTER_TYPE_W, 16, 16, 1);
        Imm16(*e, 1, uint32_t(-1), EU_REGISTER_TYPE_W);
        e->SetDstSaturate(true);
        result = EmitAlign1();
    }
    return result;
}

RETVAL CGen4SystemInstructionKernelProgram::LoadSoftwareMaskStack(unsigned int a)
{
    const EU_REGISTER_FILE grf = EU_REGISTER_FILE_GRF;
    return RunSteps(
        [&] { return ScratchSpaceRead(4, 0, grf, kSoftwareMaskStackRegister, a, false); },
        [&]
        { return ScratchSpaceRead(2, 0, grf, kDepthStackHigh, a + kDepthStackHighOffset, false); },
        [&] { return CopyOneRegisterToNull(grf, kDepthStackHigh, false); });
}

RETVAL CGen4SystemInstructionKernelProgram::StoreSoftwareMaskStack(unsigned int a)
{
    const EU_REGISTER_FILE grf = EU_REGISTER_FILE_GRF;
    const EU_REGISTER_FILE mrf = EU_REGISTER_FILE_MRF;
    return RunSteps([&] { return CopyTwoRegisters(mrf, 1, grf, kSoftwareMaskStackRegister); },
                    [&] { return ScratchSpaceWrite(4, 0, a, false); },
                    [&] { return CopyOneRegister(mrf, 1, grf, kDepthStackHigh); },
                    [&] { return ScratchSpaceWrite(2, 0, a + kDepthStackHighOffset, false); });
}

RETVAL CGen4SystemInstructionKernelProgram::EmitOverflowRepair(GEN4_SIP_STACK_NAME stack,
                                                               uint32_t stackBit, unsigned int a)
{
    return RunSteps([&] { return IsException(stackBit, false); },
                    [&] { return PredicatedJump(OverflowBody(stack), false); },
                    [&] { return LoadSoftwareMaskStack(a); },
                    [&] { return IncrementSoftwareMaskStackRegister(stack); },
                    // The push only with the option bit.
                    [&] { return IsException(Cap(KERNELCAPS_FUNCTION_REASON), false); },
                    [&] { return PredicatedJump(kPushLength, false); },
                    [&] { return PushDepthOntoSoftwareDepthStack(stack); },
                    [&] { return ResetHardwareMaskStackDepth(0, stack); },
                    [&] { return ResetHardwareMaskStackFromOverflow(stack); },
                    [&] { return StoreSoftwareMaskStack(a); });
}

RETVAL CGen4SystemInstructionKernelProgram::EmitUnderflowRepair(GEN4_SIP_STACK_NAME stack,
                                                                uint32_t stackBit, unsigned int a)
{
    return RunSteps([&] { return IsException(stackBit, false); },
                    [&] { return PredicatedJump(UnderflowBody(stack), false); },
                    [&] { return LoadSoftwareMaskStack(a); },
                    [&] { return ResetHardwareMaskFromUnderflow(stack); },
                    // Option bit clear: on to the refill.
                    [&] { return IsException(Cap(KERNELCAPS_FUNCTION_REASON), false); },
                    [&] { return PredicatedJump(kPopLength + kJumpLength, false); },
                    [&] { return PopDepthOffSoftwareDepthStack(stack); },
                    // f0.0 is still clear from the option test: always over the refill.
                    [&] { return PredicatedJump(kRefillLength + kResetLength, true); },
                    [&] { return ResetHardwareMaskStackFromUnderflow(stack); },
                    [&] { return ResetSoftwareMaskStackFromUnderflow(stack); },
                    [&] { return StoreSoftwareMaskStack(a); });
}

RETVAL CGen4SystemInstructionKernelProgram::HandleMaskStackOverflowUnderflow()
{
    const uint32_t overflow = Cap(KERNELCAPS_OVERFLOW_REASON);
    const uint32_t underflow = Cap(KERNELCAPS_UNDERFLOW_REASON);
    const uint32_t ifBit = Cap(KERNELCAPS_IF_STACK_REASON);
    const uint32_t loopBit = Cap(KERNELCAPS_LOOP_STACK_REASON);
    const unsigned int index = m_RoutineIndex < 2 ? m_RoutineIndex : 1;
    const unsigned int ifCopy = cSSIPEuRegisters[SIP_ROW_IF_STACK_COPY][index];
    const unsigned int loopCopy = cSSIPEuRegisters[SIP_ROW_LOOP_STACK_COPY][index];
    return RunSteps(
        // Overflow block: skipped unless the underflow bit is clear.
        [&] { return IsExceptionEqual(overflow, overflow | underflow); },
        [&] { return PredicatedJump(kOverflowParts, false); },
        [&] { return EmitOverflowRepair(GEN4_SIP_STACK_ISTACK, ifBit, ifCopy); },
        [&] { return EmitOverflowRepair(GEN4_SIP_STACK_LSTACK, loopBit, loopCopy); },
        // Underflow block: skipped unless the underflow bit is set.
        [&] { return IsExceptionEqual(underflow, overflow | underflow); },
        [&] { return PredicatedJump(kUnderflowParts, false); },
        [&] { return EmitUnderflowRepair(GEN4_SIP_STACK_ISTACK, ifBit, ifCopy); },
        [&] { return EmitUnderflowRepair(GEN4_SIP_STACK_LSTACK, loopBit, loopCopy); });
}

RETVAL CGen4SystemInstructionKernelProgram::BuildMaskStackOverflowUnderflow()
{
    return EmitMaskStackRoutine();
}

RETVAL CGen4SystemInstructionKernelProgram::EmitMaskStackRoutine()
{
    const EU_REGISTER_FILE grf = EU_REGISTER_FILE_GRF;
    const EU_REGISTER_FILE mrf = EU_REGISTER_FILE_MRF;
    const unsigned int registerSize = Cap(KERNELCAPS_REGISTER_SIZE);
    const unsigned int index = m_RoutineIndex < 2 ? m_RoutineIndex : 1;
    const unsigned int messages = cSSIPEuRegisters[SIP_ROW_MESSAGE_REGISTERS][kMaskStackColumn];
    const unsigned int saved = cSSIPEuRegisters[SIP_ROW_GENERAL_REGISTERS][kMaskStackColumn];
    const unsigned int flag = cSSIPEuRegisters[SIP_ROW_FLAG][kMaskStackColumn];
    const uint32_t stackBits = Cap(KERNELCAPS_IF_STACK_REASON) | Cap(KERNELCAPS_LOOP_STACK_REASON);
    return RunSteps(
        [&] { return Nop(); }, [&] { return DisableAccumulator(); },
        [&] { return CalculateEuThreadIDOffset(cSIPScratchSizeInBytes[index]); },
        // Save: the header (a copy of r0), m1-m4, r4-r7 and f0.
        [&] { return CopyOneRegister(mrf, 0, grf, 0); },
        [&] { return ScratchSpaceWrite(8, 0, messages, false); },
        [&] { return CopyTwoRegisters(mrf, 1, grf, 4); },
        [&] { return CopyTwoRegisters(mrf, 3, grf, 6); },
        [&] { return ScratchSpaceWrite(8, 0, saved, false); },
        [&] { return CopyArchRegisterToMrf(1, kFlag, 0); },
        [&] { return ScratchSpaceWrite(2, 0, flag, false); },
        // The repair, when a stack bit is set.
        [&] { return IsException(stackBits, false); },
        [&] { return PredicatedJump(kHandlerLength, false); },
        [&] { return HandleMaskStackOverflowUnderflow(); },
        // Restore f0, m1-m4 and r4-r7 (r4 carries f0 and the message registers through).
        [&] { return ScratchSpaceRead(2, 0, grf, 4, flag, false); },
        [&] { return CopyGrfToArchRegister(4, kFlag, 0); },
        [&] { return ScratchSpaceRead(8, 0, grf, 4, messages, false); },
        [&] { return CopyTwoRegisters(mrf, 1, grf, 4); },
        [&] { return CopyTwoRegisters(mrf, 3, grf, 6); },
        [&] { return ScratchSpaceRead(4, 0, grf, 4, saved, false); },
        [&] { return ScratchSpaceRead(4, 0, grf, 6, saved + 2 * registerSize, false); },
        [&] { return DisableExceptions(); }, [&] { return ReturnToFixedFunctionThread(); });
}
} // namespace GHAL3D
