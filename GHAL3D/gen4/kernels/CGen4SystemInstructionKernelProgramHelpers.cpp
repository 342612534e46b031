// CGen4SystemInstructionKernelProgramHelpers.cpp: the general instruction helpers of the
// system routine: loops and jumps, exception tests, control-register bits, register copies,
// the thread's scratch offset and the scratch reads and writes.
//
// Every helper emits a fixed run of instructions, one AddInstruction each, and stops at the
// first that fails (2 without a context or a stream). Loops count in a0.2: InitializeLoopCounter,
// Do (the indexed addresses in a0.0 and a0.1, a0.2 lowered by one pass per 128 bytes the loop
// starts into its block), the body, and While(n), whose while goes back n instructions from
// itself. PredicatedJump skips the n instructions after it, and both immediates count in
// native instructions times JumpDistanceScale.
#include "GHAL3D/gen4/kernels/CGen4SystemInstructionKernelProgram.h"

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/kernels/SystemRoutineSupport.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"

using namespace G4HDL;

namespace GHAL3D
{
using namespace sip;

namespace
{
constexpr EU_ARCHITECTURE_REGISTER_TYPE kAddress = EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS;
constexpr EU_ARCHITECTURE_REGISTER_TYPE kControl = EU_ARCHITECTURE_REGISTER_TYPE_CONTROL;
constexpr EU_ARCHITECTURE_REGISTER_TYPE kState = EU_ARCHITECTURE_REGISTER_TYPE_STATE;
constexpr EU_ARCHITECTURE_REGISTER_TYPE kIp = EU_ARCHITECTURE_REGISTER_TYPE_IP;

// a0 words: the two indexed addresses and the loop counter.
constexpr unsigned int kIndexedAddress = 0;
// a0.0 and a0.1 must stay adjacent words, because IncrementIndexedRegisters steps both with a
// single two-channel add.
constexpr unsigned int kIndexedAddressNext = 1;
// Word 2 lies just past the pair that the two-channel add writes, so stepping the addresses leaves
// the loop count alone.
constexpr unsigned int kLoopCounter = 2;
// cr0 dwords: control bits, exception bits, return instruction pointer.
constexpr unsigned int kControlBits = 0;
constexpr unsigned int kExceptionBits = 1;
constexpr unsigned int kReturnIp = 2;
// r0 dword 6: the exception-status dword.
constexpr unsigned int kExceptionStatusRegister = 0;
constexpr unsigned int kExceptionStatusDword = 6;
// sr0 bytes: thread slot, EU number, and the byte InitializeLoopCounter reads.
constexpr unsigned int kStateThreadSlot = 0;
constexpr unsigned int kStateEuNumber = 1;
constexpr unsigned int kStateRegisterCount = 6;

constexpr uint32_t kSingleProgramFlowBit = 0x4;
constexpr uint32_t kAccumulatorDisableBit = 0x2;
constexpr uint32_t kReturnBit = 0x8000;
// Bit 1 is kAccumulatorDisableBit, so the return also undoes DisableAccumulator. Bit 15, which
// kReturnBit sets, survives this mask.
constexpr uint32_t kReturnClearMask = 0x7FFFFFFD; // bit 31 and bit 1 cleared
// Used as an and mask on cr0.1, this clears the top eight bits and leaves the lower 24 as they
// were.
constexpr uint32_t kExceptionBitsKept = 0x00FFFFFF;
constexpr unsigned int kNotificationInstance = 1;
constexpr unsigned int kBytesPerInstruction = 16;
constexpr unsigned int kRenderCache = 1;
constexpr unsigned int kDataPortReadFunction = 4;
constexpr unsigned int kDataPortWriteFunction = 5;

// An OWord count's message block-size control, write message length and registers moved; false
// for a count other than 2, 4 and 8.
bool OWordBlock(unsigned int oWords, unsigned int& control, unsigned int& writeLength,
                unsigned int& registers)
{
    // A register holds two 16-byte OWords, and a write message is one header register plus the
    // data. So 2 OWords give length 1 + 1 = 2, 4 give 1 + 2 = 3 and 8 give 1 + 4 = 5. The control
    // value is a code for the count, not the count itself.
    switch (oWords)
    {
    case 2:
        control = 2;
        writeLength = 2;
        break;
    case 4:
        control = 3;
        writeLength = 3;
        break;
    case 8:
        control = 4;
        writeLength = 5;
        break;
    default:
        // The outputs are left untouched here, so a caller must stop on false before it emits
        // anything.
        return false;
    }
    registers = oWords / 2;
    return true;
}

// Message registers are exempt on purpose: the mask-stack routine copies r4-r5 to m1-m2, an odd
// destination that has to pass.
bool IsOddGrf(EU_REGISTER_FILE file, unsigned int reg)
{
    return file == EU_REGISTER_FILE_GRF && (reg & 1u) != 0;
}
} // namespace

// Closes a loop with three instructions: lower the counter, compare it with 0, branch back. The
// test follows the body, so a body runs at least once and the counter must be 1 or more on entry;
// from 0 the 16-bit decrement wraps to 65535. With a count of 2 the first pass leaves 1 and
// branches back, the second leaves 0 and falls through. The contents of f0.0 are lost.
RETVAL CGen4SystemInstructionKernelProgram::While(int n)
{
    Encoder* e = BeginAlign1(EU_OPCODE_ADD, 1);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    ArfDst(*e, kAddress, kLoopCounter, EU_REGISTER_TYPE_UW);
    ArfSrc(*e, 0, kAddress, kLoopCounter, EU_REGISTER_TYPE_UW);
    Imm16(*e, 1, uint32_t(-1), EU_REGISTER_TYPE_W);
    RETVAL result = EmitAlign1();
    if (!Succeeded(result))
    {
        return result;
    }

    e = BeginAlign1(EU_OPCODE_CMP, 1);
    NullDst(*e, EU_REGISTER_TYPE_UW);
    ArfSrc(*e, 0, kAddress, kLoopCounter, EU_REGISTER_TYPE_UW);
    Imm16(*e, 1, 0, EU_REGISTER_TYPE_UW);
    // f0.0 is set while passes remain, and the while below is predicated on it without inversion.
    // Changing one of the two without the other turns the loop condition round.
    e->SetConditionalModifier(EU_CONDITIONAL_MODIFIER_NZ);
    e->SetFlagRegisterNumber(0);
    result = EmitAlign1();
    if (!Succeeded(result))
    {
        return result;
    }

    e = BeginAlign1(EU_OPCODE_WHILE, 1);
    ArfDst(*e, kIp, 0, EU_REGISTER_TYPE_D);
    ArfSrc(*e, 0, kIp, 0, EU_REGISTER_TYPE_D);
    // The offset keeps the sign of n: with a jump unit of 1, n = -6 is stored as 0xFFFFFFFA.
    Imm(*e, 1, uint32_t(int64_t(n) * Cap(KERNELCAPS_JUMP_UNIT)), EU_REGISTER_TYPE_D);
    e->SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
    e->SetFlagRegisterNumber(0);
    return EmitAlign1();
}

// Suspends the thread until a notification has been counted in n1. The instruction also lowers
// that count, which is why the same register is both destination and source.
RETVAL CGen4SystemInstructionKernelProgram::Wait()
{
    Encoder* e = BeginAlign1(EU_OPCODE_WAIT, 1, true);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const unsigned int n1 =
        Arf(EU_ARCHITECTURE_REGISTER_TYPE_NOTIFICATION_COUNT, kNotificationInstance);
    Dst(*e, EU_REGISTER_FILE_ARF, n1, 0, EU_REGISTER_TYPE_UD);
    Src(*e, 0, EU_REGISTER_FILE_ARF, n1, 0, EU_REGISTER_TYPE_UD);
    Src(*e, 1, EU_REGISTER_FILE_ARF, Arf(EU_ARCHITECTURE_REGISTER_TYPE_NULL), 0,
        EU_REGISTER_TYPE_UD);
    return EmitAlign1();
}

RETVAL CGen4SystemInstructionKernelProgram::Nop()
{
    Encoder* e = BeginAlign1(EU_OPCODE_NOP, 1, true);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    NullDst(*e, EU_REGISTER_TYPE_UD);
    Imm(*e, 0, 0, EU_REGISTER_TYPE_UD);
    return EmitAlign1();
}

// The flag has the opposite sense to the name: f0.0 is set when none of the mask bits is present,
// so that a plain PredicatedJump behind the test skips the handler. With mask 0x6, a status of 0x1
// gives 0 and sets the flag, while 0x2 gives 2 and clears it; one matching bit is enough. The
// mask-stack repair counts this helper as one instruction in its jump lengths.
RETVAL CGen4SystemInstructionKernelProgram::IsException(unsigned int mask, bool fromControlRegister)
{
    Encoder* e = BeginAlign1(EU_OPCODE_AND, 1);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // The and is wanted for its flag alone, so its value is discarded and no general register
    // changes.
    NullDst(*e, EU_REGISTER_TYPE_UD);
    if (fromControlRegister)
    {
        ArfSrc(*e, 0, kControl, kExceptionBits, EU_REGISTER_TYPE_UD);
    }
    else
    {
        GrfSrc(*e, 0, kExceptionStatusRegister, kExceptionStatusDword, EU_REGISTER_TYPE_UD);
    }
    Imm(*e, 1, mask, EU_REGISTER_TYPE_UD);
    e->SetConditionalModifier(EU_CONDITIONAL_MODIFIER_Z);
    e->SetFlagRegisterNumber(0);
    return EmitAlign1();
}

// Unlike IsException this compares the whole masked field, so the bits of the mask missing from
// value must be clear. With value 0x1 and mask 0x3, a status of 0x5 gives 1, clears f0.0 and lets
// the handler run; 0x3 gives 3, sets f0.0 and skips it. A value with bits outside the mask can
// never match.
RETVAL CGen4SystemInstructionKernelProgram::IsExceptionEqual(unsigned int value, unsigned int mask)
{
    Encoder* e = BeginAlign1(EU_OPCODE_AND, 1);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // The masked status needs a real register for the compare, so dword 0 of the working register
    // is overwritten. Call this before working counters are put there, or once they are no longer
    // needed.
    GrfDst(*e, kWorkingRegister, 0, EU_REGISTER_TYPE_UD);
    GrfSrc(*e, 0, kExceptionStatusRegister, kExceptionStatusDword, EU_REGISTER_TYPE_UD);
    Imm(*e, 1, mask, EU_REGISTER_TYPE_UD);
    const RETVAL result = EmitAlign1();
    if (!Succeeded(result))
    {
        return result;
    }

    e = BeginAlign1(EU_OPCODE_CMP, 1);
    NullDst(*e, EU_REGISTER_TYPE_UD);
    GrfSrc(*e, 0, kWorkingRegister, 0, EU_REGISTER_TYPE_UD);
    Imm(*e, 1, value, EU_REGISTER_TYPE_UD);
    e->SetConditionalModifier(EU_CONDITIONAL_MODIFIER_NZ);
    e->SetFlagRegisterNumber(0);
    return EmitAlign1();
}

// Sets the number of passes and has to come before Do, which may lower it. A constant count is
// taken as passes, not registers. With fromStateRegister the count argument is ignored and the
// passes come from a register count known only when the routine runs.
RETVAL CGen4SystemInstructionKernelProgram::InitializeLoopCounter(bool fromStateRegister,
                                                                  unsigned int count)
{
    Encoder* e = BeginAlign1(EU_OPCODE_MOV, 1);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    ArfDst(*e, kAddress, kLoopCounter, EU_REGISTER_TYPE_UW);
    if (!fromStateRegister)
    {
        Imm16(*e, 0, count, EU_REGISTER_TYPE_UW);
        return EmitAlign1();
    }
    // The state register's byte counts registers; a pass moves four of them.
    ArfSrc(*e, 0, kState, kStateRegisterCount, EU_REGISTER_TYPE_UB);
    const RETVAL result = EmitAlign1();
    if (!Succeeded(result))
    {
        return result;
    }

    // Dividing by four rounds down: 64 registers give 16 passes, and 66 also give 16, leaving the
    // last two outside the loop.
    e = BeginAlign1(EU_OPCODE_SHR, 1);
    ArfDst(*e, kAddress, kLoopCounter, EU_REGISTER_TYPE_UW);
    ArfSrc(*e, 0, kAddress, kLoopCounter, EU_REGISTER_TYPE_UW);
    Imm16(*e, 1, 2, EU_REGISTER_TYPE_UW);
    return EmitAlign1();
}

// Emits three instructions for offset 0 and four otherwise. Code that counts instructions across
// the loop setup has to allow for the difference.
RETVAL CGen4SystemInstructionKernelProgram::Do(unsigned int byteOffset)
{
    Encoder* e = BeginAlign1(EU_OPCODE_ADD, 1);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    RETVAL result = RETVAL_SUCCESS;
    // At offset 0 the add begun above is never emitted; the move begun next takes its place in the
    // encoder.
    if (byteOffset != 0)
    {
        // One pass less for every block of four registers the loop starts past.
        ArfDst(*e, kAddress, kLoopCounter, EU_REGISTER_TYPE_UW);
        ArfSrc(*e, 0, kAddress, kLoopCounter, EU_REGISTER_TYPE_UW);
        // The shift divides by 128 bytes, and the negated result is read as a signed word. An
        // offset of 256 gives 2, so the add of -2 turns 16 passes into 14. An offset below 128
        // takes off nothing.
        Imm16(*e, 1, 0u - (byteOffset >> 7), EU_REGISTER_TYPE_W);
        result = EmitAlign1();
        if (!Succeeded(result))
        {
            return result;
        }
    }

    e = BeginAlign1(EU_OPCODE_MOV, 1);
    ArfDst(*e, kAddress, kIndexedAddress, EU_REGISTER_TYPE_UW);
    Imm16(*e, 0, byteOffset, EU_REGISTER_TYPE_UW);
    result = EmitAlign1();
    if (!Succeeded(result))
    {
        return result;
    }

    e = BeginAlign1(EU_OPCODE_MOV, 1);
    ArfDst(*e, kAddress, kIndexedAddressNext, EU_REGISTER_TYPE_UW);
    // The second address starts one register after the first: with 32-byte registers, an offset of
    // 128 puts 128 in a0.0 and 160 in a0.1.
    Imm16(*e, 0, byteOffset + Cap(KERNELCAPS_REGISTER_SIZE), EU_REGISTER_TYPE_UW);
    result = EmitAlign1();
    if (!Succeeded(result))
    {
        return result;
    }

    e = BeginAlign1(EU_OPCODE_DO, 8);
    NullDst(*e, EU_REGISTER_TYPE_D);
    ArfSrc(*e, 0, EU_ARCHITECTURE_REGISTER_TYPE_NULL, 0, EU_REGISTER_TYPE_D, 0, 8, 8, 1);
    ArfSrc(*e, 1, EU_ARCHITECTURE_REGISTER_TYPE_NULL, 0, EU_REGISTER_TYPE_D, 0, 8, 8, 1);
    e->SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
    e->SetFlagRegisterNumber(0);
    return EmitAlign1();
}

// Moves both addresses by n bytes, not registers, and keeps their distance. The pass count worked
// out in Do assumes 128 bytes per pass, so the steps within one body should add up to that.
RETVAL CGen4SystemInstructionKernelProgram::IncrementIndexedRegisters(int n)
{
    Encoder* e = BeginAlign1(EU_OPCODE_ADD, 2);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    ArfDst(*e, kAddress, kIndexedAddress, EU_REGISTER_TYPE_UW);
    ArfSrc(*e, 0, kAddress, kIndexedAddress, EU_REGISTER_TYPE_UW, 0, 2, 2, 1);
    Imm16(*e, 1, uint32_t(n), EU_REGISTER_TYPE_UW);
    return EmitAlign1();
}

// Moves the thread's scratch offset itself, so later scratch headers shift with it, those with a
// constant byteOffset included. Code that goes back to fixed slots must first take the total off
// again; n is signed, so a negative step does that.
RETVAL CGen4SystemInstructionKernelProgram::IncrementByteOffset(int n)
{
    Encoder* e = BeginAlign1(EU_OPCODE_ADD, 1);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const unsigned int reg = Cap(KERNELCAPS_SCRATCH_OFFSET_REGISTER);
    const unsigned int sub = Cap(KERNELCAPS_SCRATCH_OFFSET_SUBREGISTER);
    GrfDst(*e, reg, sub, EU_REGISTER_TYPE_UD);
    GrfSrc(*e, 0, reg, sub, EU_REGISTER_TYPE_UD);
    Imm(*e, 1, uint32_t(n), EU_REGISTER_TYPE_D);
    return EmitAlign1();
}

// Reads one cr0 dword, changes it and writes it back, so bits outside the operand survive. With
// or, bits holds what to set; with and, it holds what to keep.
RETVAL CGen4SystemInstructionKernelProgram::EmitControlLogic(EU_OPCODE opcode, unsigned int dword,
                                                             uint32_t bits)
{
    Encoder* e = BeginAlign1(opcode, 1);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    ArfDst(*e, kControl, dword, EU_REGISTER_TYPE_UD);
    ArfSrc(*e, 0, kControl, dword, EU_REGISTER_TYPE_UD);
    Imm(*e, 1, bits, EU_REGISTER_TYPE_UD);
    return EmitAlign1();
}

RETVAL CGen4SystemInstructionKernelProgram::EnableSingleProgramFlow()
{
    return EmitControlLogic(EU_OPCODE_OR, kControlBits, kSingleProgramFlowBit);
}

RETVAL CGen4SystemInstructionKernelProgram::DisableSingleProgramFlow()
{
    // The complement is 0xFFFFFFFB, which clears bit 2 and keeps the rest of cr0.0.
    return EmitControlLogic(EU_OPCODE_AND, kControlBits, ~kSingleProgramFlowBit);
}

RETVAL CGen4SystemInstructionKernelProgram::DisableAccumulator()
{
    return EmitControlLogic(EU_OPCODE_OR, kControlBits, kAccumulatorDisableBit);
}

// Clears the recorded reasons in r0 and then the top bits of cr0.1. It belongs after the last
// exception test, since IsException reads these same two dwords.
RETVAL CGen4SystemInstructionKernelProgram::DisableExceptions()
{
    Encoder* e = BeginAlign1(EU_OPCODE_AND, 1);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    GrfDst(*e, kExceptionStatusRegister, kExceptionStatusDword, EU_REGISTER_TYPE_UD);
    GrfSrc(*e, 0, kExceptionStatusRegister, kExceptionStatusDword, EU_REGISTER_TYPE_UD);
    Imm(*e, 1, ~ExceptionStatusBits(), EU_REGISTER_TYPE_UD);
    // The and on r0 is already built at this point and the first step emits it. The order must
    // stay, because EmitControlLogic begins a new instruction of its own.
    return RunSteps(
        [&] { return EmitAlign1(); },
        [&] { return EmitControlLogic(EU_OPCODE_AND, kExceptionBits, kExceptionBitsKept); });
}

RETVAL CGen4SystemInstructionKernelProgram::ReturnToFixedFunctionThread()
{
    return RunSteps([&] { return EmitControlLogic(EU_OPCODE_OR, kControlBits, kReturnBit); }, [&]
                    { return EmitControlLogic(EU_OPCODE_AND, kControlBits, kReturnClearMask); });
}

// Jumps forward when f0.0 is set, or when it is clear if inverted. The target is relative to the
// next instruction: n = 6 skips six and lands on the seventh. A helper that gains or loses an
// instruction therefore needs each n that spans it changed too.
RETVAL CGen4SystemInstructionKernelProgram::PredicatedJump(unsigned int n, bool inverted)
{
    CGen4EUInstructionEncoder_Align16* e =
        m_pContext != nullptr ? m_pContext->Align16Encoder() : nullptr;
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const unsigned int ip = Arf(kIp);
    // This instruction is built in the Align16 encoder without BeginAlign1, so the execution size,
    // mask control and operands are set by hand after the reset.
    e->Init();
    e->SetOpCode(EU_OPCODE_JMPI);
    e->SetExecutionSize(1);
    e->SetMaskControl(EU_MASK_CONTROL_NOMASK);
    e->SetDst(EU_REGISTER_FILE_ARF, ip, 0, EU_REGISTER_TYPE_D);
    e->SetDstWriteMask(true, true, true, true);
    e->SetSrc(0, EU_REGISTER_FILE_ARF, ip, 0, EU_REGISTER_TYPE_D);
    e->SetSrcSwizzle(0, EU_CHANNEL_X, EU_CHANNEL_Y, EU_CHANNEL_Z, EU_CHANNEL_W);
    e->SetSrcRegion(0, 0);
    e->SetSrcImmediate(1, static_cast<unsigned int>(n * Cap(KERNELCAPS_JUMP_UNIT)),
                       EU_REGISTER_TYPE_D);
    // The predicate comes from the x channel's flag bit, the one that the single-channel tests
    // IsException and IsExceptionEqual write.
    e->SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_X);
    e->SetPredicateInverse(inverted);
    e->SetFlagRegisterNumber(0);
    return m_pContext->AddInstruction(e->GetInstructionPointer());
}

// Moves the return address on by one 16-byte instruction, so the interrupted thread resumes behind
// the one cr0.2 pointed at. The inverted any2h predicate applies it when both flag bits of the
// channel pair are clear. Bit 1 counts as well as bit 0, though the single-channel tests write
// just bit 0.
RETVAL CGen4SystemInstructionKernelProgram::PredicatedIpIncrement()
{
    Encoder* e = BeginAlign1(EU_OPCODE_ADD, 1);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    ArfDst(*e, kControl, kReturnIp, EU_REGISTER_TYPE_D);
    ArfSrc(*e, 0, kControl, kReturnIp, EU_REGISTER_TYPE_D);
    Imm(*e, 1, kBytesPerInstruction, EU_REGISTER_TYPE_UD);
    e->SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_ANY2H);
    e->SetPredicateInverse(true);
    e->SetFlagRegisterNumber(0);
    return EmitAlign1();
}

// Eight dwords make up one full 32-byte register. Source and destination have the same integer
// type, so the bits pass through without conversion.
RETVAL CGen4SystemInstructionKernelProgram::CopyOneRegister(EU_REGISTER_FILE dstFile,
                                                            unsigned int dstRegister,
                                                            EU_REGISTER_FILE srcFile,
                                                            unsigned int srcRegister)
{
    Encoder* e = BeginAlign1(EU_OPCODE_MOV, 8);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    Dst(*e, dstFile, dstRegister, 0, EU_REGISTER_TYPE_UD);
    Src(*e, 0, srcFile, srcRegister, 0, EU_REGISTER_TYPE_UD, 8, 8, 1);
    return EmitAlign1();
}

RETVAL CGen4SystemInstructionKernelProgram::CopyTwoRegisters(EU_REGISTER_FILE dstFile,
                                                             unsigned int dstRegister,
                                                             EU_REGISTER_FILE srcFile,
                                                             unsigned int srcRegister)
{
    // A compressed move addresses an even register pair in the GRF.
    if (IsOddGrf(dstFile, dstRegister) || IsOddGrf(srcFile, srcRegister))
    {
        // The pair is refused before an instruction is begun, so nothing has been emitted. The
        // result is the same as for a missing context.
        return RETVAL_UNSUPPORTED;
    }
    Encoder* e = BeginAlign1(EU_OPCODE_MOV, 16);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    e->SetCompressionControl(EU_COMPRESSION_CONTROL_COMPRESSED);
    Dst(*e, dstFile, dstRegister, 0, EU_REGISTER_TYPE_UD);
    Src(*e, 0, srcFile, srcRegister, 0, EU_REGISTER_TYPE_UD, 8, 8, 1);
    return EmitAlign1();
}

// Reads a register and throws the value away. The use is the dependency: the move can't execute
// until a pending scratch read has delivered that register, and LoadSoftwareMaskStack ends with it
// for this reason. With indirect set, reg is ignored and a0.0 picks the register.
RETVAL CGen4SystemInstructionKernelProgram::CopyOneRegisterToNull(EU_REGISTER_FILE file,
                                                                  unsigned int reg, bool indirect)
{
    if (!indirect)
    {
        return CopyOneRegister(EU_REGISTER_FILE_ARF, Arf(EU_ARCHITECTURE_REGISTER_TYPE_NULL), file,
                               reg);
    }
    Encoder* e = BeginAlign1(EU_OPCODE_MOV, 8);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    NullDst(*e, EU_REGISTER_TYPE_UD);
    e->SetIndirectSrc(0, file, kIndexedAddress, 0, EU_REGISTER_TYPE_UD);
    e->SetIndirectSrcRegion(0, 8, 8, 1);
    return EmitAlign1();
}

RETVAL CGen4SystemInstructionKernelProgram::CopyGrfToArchRegister(
    unsigned int grf, EU_ARCHITECTURE_REGISTER_TYPE kind, unsigned int instance)
{
    return CopyOneRegister(EU_REGISTER_FILE_ARF, Arf(kind, instance), EU_REGISTER_FILE_GRF, grf);
}

RETVAL CGen4SystemInstructionKernelProgram::CopyArchRegisterToMrf(
    unsigned int mrf, EU_ARCHITECTURE_REGISTER_TYPE kind, unsigned int instance)
{
    return CopyOneRegister(EU_REGISTER_FILE_MRF, mrf, EU_REGISTER_FILE_ARF, Arf(kind, instance));
}

// Gives each thread its own slice: (EU number * threads per EU + thread slot) * bytesPerThread.
// With four threads per EU, slot 2 of EU 3 has index 3 * 4 + 2 = 14, and at 1024 bytes each its
// slice starts at 14336. This must run before the first scratch access, whose header reads the
// result.
RETVAL CGen4SystemInstructionKernelProgram::CalculateEuThreadIDOffset(unsigned int bytesPerThread)
{
    // The size is a 16-bit immediate of the last multiply.
    if (bytesPerThread > 0xFFFFu)
    {
        return RETVAL_UNSUPPORTED;
    }
    Encoder* e = BeginAlign1(EU_OPCODE_MUL, 1);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const unsigned int reg = Cap(KERNELCAPS_SCRATCH_OFFSET_REGISTER);
    const unsigned int dword = Cap(KERNELCAPS_SCRATCH_OFFSET_SUBREGISTER);
    // The thread index is formed in the low word of the offset dword.
    const unsigned int word = 2 * dword;
    GrfDst(*e, reg, word, EU_REGISTER_TYPE_UW);
    ArfSrc(*e, 0, kState, kStateEuNumber, EU_REGISTER_TYPE_UB);
    Imm16(*e, 1, Cap(KERNELCAPS_THREADS_PER_EU), EU_REGISTER_TYPE_UW);
    RETVAL result = EmitAlign1();
    if (!Succeeded(result))
    {
        return result;
    }

    e = BeginAlign1(EU_OPCODE_ADD, 1);
    GrfDst(*e, reg, word, EU_REGISTER_TYPE_UW);
    ArfSrc(*e, 0, kState, kStateThreadSlot, EU_REGISTER_TYPE_UB);
    GrfSrc(*e, 1, reg, word, EU_REGISTER_TYPE_UW);
    result = EmitAlign1();
    if (!Succeeded(result))
    {
        return result;
    }

    // Two 16-bit factors give a 32-bit product. Writing it as a dword replaces the index in the
    // low word and whatever the high word held, so that half needs no clearing beforehand.
    e = BeginAlign1(EU_OPCODE_MUL, 1);
    GrfDst(*e, reg, dword, EU_REGISTER_TYPE_UD);
    GrfSrc(*e, 0, reg, word, EU_REGISTER_TYPE_UW);
    Imm16(*e, 1, bytesPerThread, EU_REGISTER_TYPE_UW);
    return EmitAlign1();
}

// Writes just dword 2 of the header, so the caller must have filled the rest; the mask-stack
// routine copies r0 to m0 once and reuses it for its later messages. With a thread offset of 14336
// and a byteOffset of 64 the dword becomes 14400.
RETVAL CGen4SystemInstructionKernelProgram::EmitScratchHeader(unsigned int messageRegister,
                                                              unsigned int byteOffset,
                                                              bool offsetRegisterAlone)
{
    constexpr unsigned int kGlobalOffsetDword = 2;
    // Both forms are one instruction, so the choice doesn't alter jump lengths. In the move form
    // byteOffset is ignored, and a loop advances through IncrementByteOffset instead.
    Encoder* e = BeginAlign1(offsetRegisterAlone ? EU_OPCODE_MOV : EU_OPCODE_ADD, 1);
    if (e == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    Dst(*e, EU_REGISTER_FILE_MRF, messageRegister, kGlobalOffsetDword, EU_REGISTER_TYPE_UD);
    GrfSrc(*e, 0, Cap(KERNELCAPS_SCRATCH_OFFSET_REGISTER),
           Cap(KERNELCAPS_SCRATCH_OFFSET_SUBREGISTER), EU_REGISTER_TYPE_UD);
    if (!offsetRegisterAlone)
    {
        Imm(*e, 1, byteOffset, EU_REGISTER_TYPE_UD);
    }
    return EmitAlign1();
}

// Starts the send that reads and writes share; the caller still has to set the destination, the
// shared function and the descriptor. It returns null without a context, but both callers emit the
// header first and stop if that fails.
CGen4EUInstructionEncoder_Align1*
CGen4SystemInstructionKernelProgram::BeginScratchSend(unsigned int messageRegister)
{
    Encoder* e = m_pContext != nullptr ? m_pContext->Align1Encoder() : nullptr;
    if (e != nullptr)
    {
        e->InitSend();
        e->SetExecutionSize(16);
        e->SetMaskControl(EU_MASK_CONTROL_NOMASK);
        // The header is already in the message register, so the send must not move a source
        // register over it.
        e->SetSendSrc0NoMove(0, EU_REGISTER_TYPE_UW);
        e->SetMessageDstRegisterNumber(messageRegister);
    }
    return e;
}

// Emits two instructions, the header offset and the send. The data must already lie in the message
// registers right after messageRegister: 8 OWords from message 0 send m0 as the header and m1-m4
// as 128 bytes of data.
RETVAL CGen4SystemInstructionKernelProgram::ScratchSpaceWrite(unsigned int oWords,
                                                              unsigned int messageRegister,
                                                              unsigned int byteOffset,
                                                              bool runningOffset)
{
    unsigned int control = 0;
    unsigned int length = 0;
    unsigned int registers = 0;
    if (!OWordBlock(oWords, control, length, registers))
    {
        return RETVAL_UNSUPPORTED;
    }
    const RETVAL result = EmitScratchHeader(messageRegister, byteOffset, runningOffset);
    if (!Succeeded(result))
    {
        return result;
    }
    Encoder* e = BeginScratchSend(messageRegister);
    NullDst(*e, EU_REGISTER_TYPE_UW);
    e->SetSharedFunctionID(kDataPortWriteFunction);
    const unsigned int descriptor = m_pContext->MessageDescriptors()->DataPortWrite(
        length, 0, true, false, false, EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_BLOCK, control,
        GetSystemThreadBindingTableIndex());
    Imm(*e, 1, descriptor, EU_REGISTER_TYPE_UD);
    return EmitAlign1();
}

// Emits two instructions, plus one move per register when scatter is set: 8 OWords take 2, or 2 +
// 4 = 6 scattered. A surrounding loop has to count them in the n it gives to While.
RETVAL CGen4SystemInstructionKernelProgram::ScratchSpaceRead(unsigned int oWords,
                                                             unsigned int messageRegister,
                                                             EU_REGISTER_FILE dstFile,
                                                             unsigned int dstRegister,
                                                             unsigned int byteOffset, bool scatter)
{
    unsigned int control = 0;
    unsigned int length = 0;
    unsigned int registers = 0;
    if (!OWordBlock(oWords, control, length, registers))
    {
        return RETVAL_UNSUPPORTED;
    }
    // Scattering also selects the running offset, so byteOffset has no effect in that mode.
    RETVAL result = EmitScratchHeader(messageRegister, byteOffset, scatter);
    if (!Succeeded(result))
    {
        return result;
    }
    Encoder* e = BeginScratchSend(messageRegister);
    Dst(*e, dstFile, dstRegister, 0, EU_REGISTER_TYPE_UW);
    e->SetSharedFunctionID(kDataPortReadFunction);
    e->SetSharedFunctionID_DataPortRead(static_cast<DATA_PORT_TARGET_CACHE>(kRenderCache));
    // A read sends the header alone, hence message length 1 whatever the block size; the length
    // from OWordBlock applies to writes. The reply length is the number of registers to fill.
    const unsigned int descriptor = m_pContext->MessageDescriptors()->DataPortRead(
        1, registers, true, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK, control, false,
        static_cast<DATA_PORT_TARGET_CACHE>(kRenderCache), GetSystemThreadBindingTableIndex());
    Imm(*e, 1, descriptor, EU_REGISTER_TYPE_UD);
    result = EmitAlign1();

    // Scattered: every register read goes on to the register a0.0 addresses, one register
    // further each.
    const unsigned int registerSize = Cap(KERNELCAPS_REGISTER_SIZE);
    // The registers from dstRegister on act as a staging area and are overwritten even when the
    // data is meant for elsewhere. Here a0.0 stays as it is; the loop steps it separately.
    for (unsigned int j = 0; scatter && j < registers && Succeeded(result); ++j)
    {
        e = BeginAlign1(EU_OPCODE_MOV, 8);
        // With 32-byte registers, the fourth move (j = 3) writes at a0.0 + 96, which completes one
        // 128-byte pass.
        e->SetIndirectDst(dstFile, kIndexedAddress, int(j * registerSize), EU_REGISTER_TYPE_UD);
        Src(*e, 0, dstFile, dstRegister + j, 0, EU_REGISTER_TYPE_UD, 8, 8, 1);
        result = EmitAlign1();
    }
    return result;
}
} // namespace GHAL3D
