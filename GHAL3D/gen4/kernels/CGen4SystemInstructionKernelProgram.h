// CGen4SystemInstructionKernelProgram.h: GHAL3D::CGen4SystemInstructionKernelProgram, the
// system routine: the EU code a thread runs when an exception is raised in it, and from which
// it returns to its own code. The state processor points the system-instruction pointer at
// it once the state cache has placed it in the instruction heap.
//
// Two routines, chosen by the handle (GEN4_SIP_HANDLE):
//   - 1, the debug routine (CGen4SystemInstructionKernelProgramDebug.cpp): saves the thread's
//     whole register state into its slice of the system-routine scratch buffer, repairs the
//     mask stacks when the thread raised the routine for them, flushes the render cache,
//     waits for a notification unless the kernel raised the routine itself, restores the
//     registers the thread goes on with and returns. Nothing in the driver asks for it;
//   - 2, the mask-stack routine (CGen4SystemInstructionKernelProgramMaskStack.cpp): saves the
//     few registers it needs, spills the hardware if-mask or loop-mask stack into a software
//     copy kept in the scratch buffer (overflow) or refills it from there (underflow),
//     restores and returns. The state cache asks for it whenever a bound kernel can nest
//     deeper than the hardware stacks hold.
//
// Kernels raise the routine themselves: they or reason bits into r0.6 (bit 24 underflow,
// clear for overflow; bit 25 if-mask stack; bit 26 loop-mask stack; bit 27 keep the depth on
// the software depth stack) and the request bit 29 into cr0.1. Every scratch message of the
// routine addresses the thread's slice through r0.4, which the routine computes from the EU
// number and thread slot in sr0; the buffer is created zero-filled and the software stack
// copies in it carry over from one invocation to the next.
//
// The routines are fixed sequences of small helper members, each of which appends a fixed,
// short run of native instructions to the program's code-generator context (emission rule:
// Init the encoder, set the fields, no execution mask except for Wait and Nop, hand the image
// to the context; the first failing instruction ends the helper with its result, and a
// context without a stream gives 2 with nothing emitted). The routines jump over groups of
// helper calls by counting instructions, so every helper's count is part of its contract:
//   - CGen4SystemInstructionKernelProgramHelpers.cpp: loops, jumps, exception tests,
//     control-register bits, register copies, scratch reads and writes and the thread's
//     scratch offset;
//   - CGen4SystemInstructionKernelProgramMaskStack.cpp: the mask-stack repair steps, the
//     repair block both routines share and the mask-stack routine.
// Register plan of the helpers (every family): r0.4 the scratch offset (r0 word 8 its
// temporary), r0.6 the exception status, r4 the software counters of one stack, r5 and r6 its
// software depth stack, r7 working counters (and dword 0 the result of IsExceptionEqual),
// a0.0 and a0.1 indexed register addresses, a0.2 the loop counter, f0.0 (and f0.1 for the
// repair steps) the flags. The family changes only the jump and loop immediates (times
// JumpDistanceScale), the thread-slot multiplier (ThreadsPerEU), the render-cache flush offset
// and the send encodings.
#pragma once

#include "G4HDL/S3DHardwareCapabilities.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"

namespace GHAL3D
{
class CGen4CodeGeneratorContext;
class CGen4EUInstructionEncoder_Align1;

// The kind of system routine, 1-based; carried by the system-instruction program's cache key.
enum GEN4_SIP_HANDLE : unsigned int
{
    GEN4_SIP_HANDLE_DEBUG = 1,
    GEN4_SIP_HANDLE_MASK_STACK = 2,
};

// A hardware mask stack.
enum GEN4_SIP_STACK_NAME : unsigned int
{
    GEN4_SIP_STACK_ISTACK = 0, // if-mask stack: ms0 bytes 0-15, msd0 word 0, mask0 word 1
    GEN4_SIP_STACK_LSTACK = 1, // loop-mask stack: ms0 bytes 16-31, msd0 word 1, mask0 words 2, 3
};

// A word of the mask register mask0.
enum GEN4_SIP_MASK_NAME : unsigned int
{
    GEN4_SIP_MASK_IMASK = 0, // word 1
    GEN4_SIP_MASK_LMASK = 1, // word 2
    GEN4_SIP_MASK_CMASK = 2, // word 3
    GEN4_SIP_MASK_AMASK = 3, // word 0, as is every other value
};

// Per-thread save area of each routine, by routine index (handle - 1). The debug routine's
// scratch per thread is this plus an 8192-byte render-cache flush area.
inline constexpr unsigned int cSIPScratchSizeInBytes[2] = {5280, 480};
// Bytes of the debug routine's render-cache flush area per thread.
inline constexpr unsigned int cSIPFlushSizeInBytes = 8192;

// Where the saved register classes lie in a thread's slice: one row per class, column 0 the
// debug routine, column 1 the mask-stack routine (0 where the routine does not save the class,
// except row 0). Rows 12 and 13 are the software copies of the if-mask and loop-mask stacks
// (counters and the first half of the depth stack; its second half at +64).
enum SIP_SAVED_REGISTER_ROW : unsigned int
{
    SIP_ROW_MESSAGE_REGISTERS,
    SIP_ROW_GENERAL_REGISTERS,
    SIP_ROW_ADDRESS,
    SIP_ROW_FLAG,
    SIP_ROW_MASK,
    SIP_ROW_MASK_STACK,
    SIP_ROW_MASK_STACK_DEPTH,
    SIP_ROW_STATE,
    SIP_ROW_CONTROL,
    SIP_ROW_INSTRUCTION_POINTER,
    SIP_ROW_NOTIFICATION,
    SIP_ROW_ACCUMULATORS,
    SIP_ROW_IF_STACK_COPY,
    SIP_ROW_LOOP_STACK_COPY,
    SIP_ROW_COUNT,
};
inline constexpr unsigned int cSSIPEuRegisters[SIP_ROW_COUNT][2] = {
    {0, 0},    {512, 128}, {4608, 0}, {4640, 256}, {4672, 0}, {4704, 0},   {4736, 0},
    {4800, 0}, {4864, 0},  {4896, 0}, {4928, 0},   {4960, 0}, {5088, 288}, {5184, 384},
};

class CGen4SystemInstructionKernelProgram : public CGen4KernelProgram
{
public:
    // Makes the variant of the family (3 CGen4_0, 4, 6 and 7 CGen4_5), takes the first
    // reference and runs Initialize; on a result without bit 0 the program is released and
    // out is null. 8, with out null, when the program cannot be allocated or the family has
    // no variant.
    static RETVAL Create(const void* globalData, PLATFORM platform,
                         const G4HDL::S3DKernelHardwareCapabilities& caps, GEN4_SIP_HANDLE handle,
                         CGen4SystemInstructionKernelProgram*& out);
    // Drops one reference (the program is destroyed at the last) and nulls p; a null pointer
    // is only nulled.
    static void Delete(CGen4SystemInstructionKernelProgram*& p);

    // The capabilities are held by reference and must outlive the program.
    CGen4SystemInstructionKernelProgram(const void* globalData, PLATFORM platform,
                                        const G4HDL::S3DKernelHardwareCapabilities& caps,
                                        GEN4_SIP_HANDLE handle);
    // Releases the code-generator context, then the base releases the stream.
    ~CGen4SystemInstructionKernelProgram() override;

    // Builds the routine of the handle into the program's stream:
    //   1. the base initialisation (the stream); its failure is returned;
    //   2. a handle other than 1 and 2 gives 2;
    //   3. the routine index (handle - 1);
    //   4. the code-generator context (its failure is returned);
    //   5. the context is pointed at the program's stream;
    //   6. the per-thread scratch size: 13472 for the debug routine, 480 for the mask-stack
    //      routine;
    //   7. the routine;
    //   8. the stream is detached again, after a failed build too, and the build's result
    //      returned.
    // The context stays with the program, without a stream, until it is destroyed.
    RETVAL Initialize() override;

    GEN4_SIP_HANDLE GetHandle() const { return m_Handle; }
    unsigned int GetRoutineIndex() const { return m_RoutineIndex; }
    CGen4CodeGeneratorContext* GetCodeGeneratorContext() const { return m_pContext; }

    // ----- the routines -----

    // The debug routine (433 instructions with 128 general registers, 80 fewer with 64).
    RETVAL BuildDebug();
    // The mask-stack routine (165 instructions). Initialize emits the same sequence itself.
    RETVAL BuildMaskStackOverflowUnderflow();
    // Instructions of the repair block, which the routines' jumps over it skip.
    static constexpr unsigned int HANDLER_INSTRUCTION_COUNT = 133;

    // The repair block both routines emit (133 instructions). At run time r0.4 must hold the
    // thread's slice offset and m0 the message header, and the thread's r4-r7, f0 and m1 must
    // have been saved by the caller.
    RETVAL HandleMaskStackOverflowUnderflow();
    // The debug routine's render-cache flush (18 instructions), which fills the thread's
    // flush slice from m1-m4 and reads one register back into r4; m0 must hold the header.
    RETVAL FlushRenderCache();

    // ----- instruction helpers (the count each emits) -----

    // add a0.2 -1; cmp.nz a0.2 0 into f0.0; while on f0.0 back n instructions, counted from
    // the while itself (3).
    RETVAL While(int n);
    // wait on n1 (1).
    RETVAL Wait();
    // nop (1).
    RETVAL Nop();
    // and.z of cr0.1 (or r0.6) with the mask into f0.0: f0.0 is set when no masked bit is set
    // (1).
    RETVAL IsException(unsigned int mask, bool fromControlRegister);
    // r7.0 = r0.6 & mask; cmp.nz r7.0 value into f0.0: set when the masked bits differ (2).
    RETVAL IsExceptionEqual(unsigned int value, unsigned int mask);
    // a0.2 = count (1), or sr0 byte 6 / 4 when fromStateRegister (2).
    RETVAL InitializeLoopCounter(bool fromStateRegister, unsigned int count);
    // Opens a counted loop whose indexed addresses start at byteOffset (a0.0) and the register
    // after it (a0.1): 3, or 4 when byteOffset is not 0 (the counter then loses one pass per
    // 128 bytes skipped).
    RETVAL Do(unsigned int byteOffset);
    // a0.0 and a0.1 += n (1).
    RETVAL IncrementIndexedRegisters(int n);
    // r0.4 += n (1).
    RETVAL IncrementByteOffset(int n);
    // cr0.0 bit 2 set / cleared; cr0.0 bit 1 set (1 each).
    RETVAL EnableSingleProgramFlow();
    RETVAL DisableSingleProgramFlow();
    RETVAL DisableAccumulator();
    // Clears the five exception-status bits of r0.6 and bits 24 to 31 of cr0.1 (2).
    RETVAL DisableExceptions();
    // Sets cr0.0 bit 15, then clears bits 31 and 1: the thread returns to its code (2).
    RETVAL ReturnToFixedFunctionThread();
    // jmpi on f0.0 (inverted when asked) over the n instructions after it (1).
    RETVAL PredicatedJump(unsigned int n, bool inverted);
    // cr0.2 += 16 unless f0.0 bit 0 or 1 is set (1).
    RETVAL PredicatedIpIncrement();
    // mov (8) of one register (1).
    RETVAL CopyOneRegister(G4HDL::EU_REGISTER_FILE dstFile, unsigned int dstRegister,
                           G4HDL::EU_REGISTER_FILE srcFile, unsigned int srcRegister);
    // Compressed mov (16) of a register pair (1); 2 with nothing emitted for an odd GRF
    // register on either side.
    RETVAL CopyTwoRegisters(G4HDL::EU_REGISTER_FILE dstFile, unsigned int dstRegister,
                            G4HDL::EU_REGISTER_FILE srcFile, unsigned int srcRegister);
    // mov (8) of the register (or of the one a0.0 addresses) to null: waits for its data (1).
    RETVAL CopyOneRegisterToNull(G4HDL::EU_REGISTER_FILE file, unsigned int reg, bool indirect);
    // mov (8) between a GRF or MRF register and an architecture register (1).
    RETVAL CopyGrfToArchRegister(unsigned int grf, G4HDL::EU_ARCHITECTURE_REGISTER_TYPE kind,
                                 unsigned int instance);
    RETVAL CopyArchRegisterToMrf(unsigned int mrf, G4HDL::EU_ARCHITECTURE_REGISTER_TYPE kind,
                                 unsigned int instance);
    // r0.4 = (EU number * ThreadsPerEU + thread slot) * bytesPerThread (3); 2 with nothing
    // emitted when bytesPerThread does not fit the 16-bit immediate.
    RETVAL CalculateEuThreadIDOffset(unsigned int bytesPerThread);
    // oWords (2, 4 or 8) OWords from m(messageRegister + 1) on to the scratch buffer at
    // r0.4 + byteOffset (r0.4 alone when runningOffset), with header m(messageRegister) (2).
    RETVAL ScratchSpaceWrite(unsigned int oWords, unsigned int messageRegister,
                             unsigned int byteOffset, bool runningOffset);
    // oWords OWords from r0.4 + byteOffset into the registers from dstRegister on (2); with
    // scatter, from r0.4 alone, and the registers read are then moved on to the ones a0.0
    // addresses (2 + oWords / 2).
    RETVAL ScratchSpaceRead(unsigned int oWords, unsigned int messageRegister,
                            G4HDL::EU_REGISTER_FILE dstFile, unsigned int dstRegister,
                            unsigned int byteOffset, bool scatter);
    // The helpers above refuse an OWord count other than 2, 4 and 8 with 2, emitting nothing.

    // ----- mask-stack repair helpers (istack / lstack counts) -----
    // A stack name other than the two gives 2 with nothing emitted.

    // r4 += the hardware counters, then 1 more in every channel the stack's mask words disable
    // (3 / 5).
    RETVAL IncrementSoftwareMaskStackRegister(GEN4_SIP_STACK_NAME stack);
    // Shifts the 32-word depth stack r5-r6 down one word and puts the hardware depth on top;
    // the bottom word is lost (6).
    RETVAL PushDepthOntoSoftwareDepthStack(GEN4_SIP_STACK_NAME stack);
    // Restores the hardware counters from r7 and the depth from the top of the depth stack,
    // keeps in r4 what lies above that depth, and pops (10).
    RETVAL PopDepthOffSoftwareDepthStack(GEN4_SIP_STACK_NAME stack);
    // Every hardware counter of the stack 0 (1).
    RETVAL ResetHardwareMaskStackFromOverflow(GEN4_SIP_STACK_NAME stack);
    // The stack's hardware depth = depth (1).
    RETVAL ResetHardwareMaskStackDepth(unsigned int depth, GEN4_SIP_STACK_NAME stack);
    // Hardware counters = r7 capped at MaskStackDepth; depth = MaskStackDepth - depth (4).
    RETVAL ResetHardwareMaskStackFromUnderflow(GEN4_SIP_STACK_NAME stack);
    // The mask word enables exactly the channels whose r7 counter is 0 (2).
    RETVAL ResetHardwareMask(GEN4_SIP_MASK_NAME mask);
    // r4 -= MaskStackDepth + 1 (if-mask stack) or + 2 (loop-mask stack), never below 0 (1).
    RETVAL ResetSoftwareMaskStackFromUnderflow(GEN4_SIP_STACK_NAME stack);
    // r7 = r4 - depth (never below 0), and from it the stack's mask words (4 / 7).
    RETVAL ResetHardwareMaskFromUnderflow(GEN4_SIP_STACK_NAME stack);

protected:
    // Initialize's steps 1 to 5: the routine's context attached to the program's stream. 1,
    // or the first failure (2 for a handle other than 1 and 2).
    RETVAL AttachContext();

private:
    CGen4SystemInstructionKernelProgram(const CGen4SystemInstructionKernelProgram&) = delete;
    CGen4SystemInstructionKernelProgram&
    operator=(const CGen4SystemInstructionKernelProgram&) = delete;

    // The Align1 encoder of the context, reset by Init to a nop of the opcode and execution
    // size, with no execution mask unless maskEnabled; null without a context.
    CGen4EUInstructionEncoder_Align1* BeginAlign1(G4HDL::EU_OPCODE opcode, unsigned int channels,
                                                  bool maskEnabled = false);
    // Hands the encoder's image to the context: its result, or 2 without a context.
    RETVAL EmitAlign1();
    // One and or or of cr0 dword `dword` with the immediate bits, into itself.
    RETVAL EmitControlLogic(G4HDL::EU_OPCODE opcode, unsigned int dword, uint32_t bits);
    // A scratch message's header offset: m(messageRegister).2 = r0.4, plus byteOffset unless
    // offsetRegisterAlone.
    RETVAL EmitScratchHeader(unsigned int messageRegister, unsigned int byteOffset,
                             bool offsetRegisterAlone);
    // The Align1 encoder reset to the scratch send both kinds share (execution size 16, no
    // execution mask, source 0 null, the message register); null without a context.
    CGen4EUInstructionEncoder_Align1* BeginScratchSend(unsigned int messageRegister);
    // A stack's hardware counters (from ms0 byte firstByte) = the low byte of every working
    // counter in r7.
    RETVAL EmitCountersFromWorkingRegister(unsigned int firstByte);
    // The mask-stack routine's sequence, shared by Initialize and its public member.
    RETVAL EmitMaskStackRoutine();
    // The software copy of a stack at byte offset a (r4, r5 at a; r6 at a + 64): loaded into
    // r4-r6 (5 instructions, the last waiting for r6) or stored from them (6).
    RETVAL LoadSoftwareMaskStack(unsigned int a);
    RETVAL StoreSoftwareMaskStack(unsigned int a);
    // One stack's part of the repair block's overflow and underflow halves, behind the test
    // of the stack's reason bit; a is the stack's software copy.
    RETVAL EmitOverflowRepair(GEN4_SIP_STACK_NAME stack, uint32_t stackBit, unsigned int a);
    RETVAL EmitUnderflowRepair(GEN4_SIP_STACK_NAME stack, uint32_t stackBit, unsigned int a);
    // The five exception-status bits of the capabilities or-ed.
    uint32_t ExceptionStatusBits() const;
    uint32_t Cap(G4HDL::KERNELCAPS_WORD word) const { return m_KernelCaps.GetWord(word); }

    GEN4_SIP_HANDLE m_Handle;
    unsigned int m_RoutineIndex = 0;
    CGen4CodeGeneratorContext* m_pContext = nullptr;
};

// Family 3.
class CGen4_0SystemInstructionKernelProgram : public CGen4SystemInstructionKernelProgram
{
public:
    using CGen4SystemInstructionKernelProgram::CGen4SystemInstructionKernelProgram;
    ~CGen4_0SystemInstructionKernelProgram() override = default;
};

// Families 4, 6 and 7.
class CGen4_5SystemInstructionKernelProgram : public CGen4SystemInstructionKernelProgram
{
public:
    using CGen4SystemInstructionKernelProgram::CGen4SystemInstructionKernelProgram;
    ~CGen4_5SystemInstructionKernelProgram() override = default;
};
} // namespace GHAL3D
