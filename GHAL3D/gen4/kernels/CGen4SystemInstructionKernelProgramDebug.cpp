// CGen4SystemInstructionKernelProgramDebug.cpp: the debug routine and its render-cache flush.
//
// The routine stores the thread's complete register state in its save slice (5280 bytes at
// t * 5280, t = EU number * ThreadsPerEU + thread slot):
//      0  r0 with the slice offset in dword 4      4608  a0
//     32  m1-m4, 160 m5-m8, 288 m9-m12,            4640  f0, 4672 mask0, 4704 ms0,
//    416  m13-m14, 480 m15                         4736  msd0, 4800 sr0, 4864 cr0,
//    512  r0-r127, four registers per 128 bytes    4896  ip, 4928 n0, 4960 acc0 and acc1
//   5088  the software if-mask stack copy (r6 part at 5152), 5184 the loop-mask stack copy
//         (5248)
// repairs the mask stacks when a stack bit is set, runs the render-cache flush (64 writes of
// m1-m4 into the thread's 8192-byte flush slice, which lies after all save slices, and one
// register read back), waits on n1 unless the kernel raised the routine itself, and restores
// m1-m15, r0-r7, from r8 on as many blocks of four as the state register counts, a0 and f0;
// the other saved registers are for inspection only. m0, a copy of r0, heads every scratch
// message. The restore order follows the registers it uses itself: the loop through a0 and
// f0 first, then a0 and f0, then r4-r7, r0-r3 last.
#include "GHAL3D/gen4/kernels/CGen4SystemInstructionKernelProgram.h"

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/kernels/SystemRoutineSupport.h"

using namespace G4HDL;

namespace GHAL3D
{
using sip::RunSteps;

namespace
{
constexpr EU_REGISTER_FILE kGrf = EU_REGISTER_FILE_GRF;
constexpr EU_REGISTER_FILE kMrf = EU_REGISTER_FILE_MRF;
constexpr unsigned int kDebugColumn = 0;
constexpr unsigned int kRegistersPerBlock = 4;
constexpr unsigned int kFlushWrites = 64;

unsigned int SaveOffset(SIP_SAVED_REGISTER_ROW row)
{
    return cSSIPEuRegisters[row][kDebugColumn];
}

// The architecture registers of step 4 after the accumulators, in their order.
struct SArchitectureSave
{
    EU_ARCHITECTURE_REGISTER_TYPE Kind;
    SIP_SAVED_REGISTER_ROW Row;
};
constexpr SArchitectureSave kArchitectureSaves[] = {
    {EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS, SIP_ROW_ADDRESS},
    {EU_ARCHITECTURE_REGISTER_TYPE_CONTROL, SIP_ROW_CONTROL},
    {EU_ARCHITECTURE_REGISTER_TYPE_FLAG, SIP_ROW_FLAG},
    {EU_ARCHITECTURE_REGISTER_TYPE_MASK, SIP_ROW_MASK},
    {EU_ARCHITECTURE_REGISTER_TYPE_MASK_STACK, SIP_ROW_MASK_STACK},
    {EU_ARCHITECTURE_REGISTER_TYPE_MASK_STACK_DEPTH, SIP_ROW_MASK_STACK_DEPTH},
    {EU_ARCHITECTURE_REGISTER_TYPE_NOTIFICATION_COUNT, SIP_ROW_NOTIFICATION},
    {EU_ARCHITECTURE_REGISTER_TYPE_STATE, SIP_ROW_STATE},
    {EU_ARCHITECTURE_REGISTER_TYPE_IP, SIP_ROW_INSTRUCTION_POINTER},
};

// Step 3: a copy of r0 into a message register, then a write with a header register of the
// registers after it. Each write sends the registers after its header, so every message
// register is written out before it is overwritten (m1, m4, m8, m12 and m14 hold r0 after).
struct SMessageSave
{
    unsigned int CopyTo, OWords, Header, Slot; // the slot in registers from the slice start
};
constexpr SMessageSave kMessageSaves[] = {
    {0, 8, 0, 1}, {1, 2, 0, 0}, {4, 8, 4, 5}, {8, 8, 8, 9}, {12, 4, 12, 13}, {14, 2, 14, 15},
};
} // namespace

RETVAL CGen4SystemInstructionKernelProgram::BuildDebug()
{
    const unsigned int rs = Cap(KERNELCAPS_REGISTER_SIZE);
    const unsigned int slice = cSIPScratchSizeInBytes[kDebugColumn];
    const unsigned int grfCount = Cap(KERNELCAPS_GRF_COUNT);
    const unsigned int general = SaveOffset(SIP_ROW_GENERAL_REGISTERS);
    const unsigned int block = kRegistersPerBlock * rs;
    const uint32_t stackBits = Cap(KERNELCAPS_IF_STACK_REASON) | Cap(KERNELCAPS_LOOP_STACK_REASON);

    // 3. Message registers.
    auto saveMessageRegisters = [&]
    {
        RETVAL result = RETVAL_SUCCESS;
        for (const SMessageSave& save : kMessageSaves)
        {
            result = Succeeded(result)
                         ? RunSteps([&] { return CopyOneRegister(kMrf, save.CopyTo, kGrf, 0); },
                                    [&] {
                                        return ScratchSpaceWrite(save.OWords, save.Header,
                                                                 save.Slot * rs, false);
                                    })
                         : result;
        }
        return result;
    };
    // 4. Architecture registers: both accumulators in one write, then one write each.
    auto saveArchitectureRegisters = [&]
    {
        RETVAL result = RunSteps(
            [&] { return CopyArchRegisterToMrf(1, EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR, 0); },
            [&] { return CopyArchRegisterToMrf(2, EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR, 1); },
            [&] { return ScratchSpaceWrite(4, 0, SaveOffset(SIP_ROW_ACCUMULATORS), false); });
        for (const SArchitectureSave& save : kArchitectureSaves)
        {
            result =
                Succeeded(result)
                    ? RunSteps([&] { return CopyArchRegisterToMrf(1, save.Kind, 0); },
                               [&] { return ScratchSpaceWrite(2, 0, SaveOffset(save.Row), false); })
                    : result;
        }
        return result;
    };
    // 5. General registers, unrolled; the writes go to the running offset.
    auto saveGeneralRegisters = [&]
    {
        RETVAL result = IncrementByteOffset(int(general));
        for (unsigned int reg = 0; reg < grfCount && Succeeded(result); reg += kRegistersPerBlock)
        {
            result = RunSteps([&] { return CopyTwoRegisters(kMrf, 1, kGrf, reg); },
                              [&] { return CopyTwoRegisters(kMrf, 3, kGrf, reg + 2); },
                              [&] { return ScratchSpaceWrite(8, 0, general + reg * rs, true); },
                              [&] { return IncrementByteOffset(int(block)); });
        }
        return result;
    };
    // 10. Message registers back, four registers a read through r4-r7; m12 from the last
    // block, which starts at m12's slot.
    auto restoreMessageRegisters = [&]
    {
        struct SMessageRestore
        {
            unsigned int Slot, First, Second;
            bool SecondPair;
        };
        const SMessageRestore restores[] = {
            {1, 1, 3, true}, {5, 5, 7, true}, {9, 9, 11, false}, {12, 12, 14, true}};
        RETVAL result = RETVAL_SUCCESS;
        for (const SMessageRestore& restore : restores)
        {
            result =
                Succeeded(result)
                    ? RunSteps(
                          [&] { return ScratchSpaceRead(8, 0, kGrf, 4, restore.Slot * rs, false); },
                          [&] { return CopyTwoRegisters(kMrf, restore.First, kGrf, 4); },
                          [&]
                          {
                              return restore.SecondPair
                                         ? CopyTwoRegisters(kMrf, restore.Second, kGrf, 6)
                                         : CopyOneRegister(kMrf, restore.Second, kGrf, 6);
                          })
                    : result;
        }
        return result;
    };
    // 11. General registers from r8 on: the count from the state register, less the two
    // blocks the loop starts past; each pass scatters four registers.
    const unsigned int firstBlock = 2 * block;

    return RunSteps(
        // 1. and 2. Prologue and the thread's slice offset.
        [&] { return Nop(); }, [&] { return DisableAccumulator(); },
        [&] { return EnableSingleProgramFlow(); }, [&] { return CalculateEuThreadIDOffset(slice); },
        saveMessageRegisters, saveArchitectureRegisters, saveGeneralRegisters,
        // 6. Mask stacks, when a stack bit is set.
        [&] { return CalculateEuThreadIDOffset(slice); },
        [&] { return IsException(stackBits, false); },
        [&] { return PredicatedJump(HANDLER_INSTRUCTION_COUNT, false); },
        [&] { return HandleMaskStackOverflowUnderflow(); },
        // 7. and 8. The render-cache flush, then wait for its read.
        [&] { return FlushRenderCache(); }, [&] { return CopyOneRegisterToNull(kGrf, 4, false); },
        // 9. Wait for a notification unless the kernel raised the routine itself.
        [&] { return IsException(Cap(KERNELCAPS_SYSTEM_ROUTINE_REQUEST_BIT), true); },
        [&] { return PredicatedJump(1, true); }, [&] { return Wait(); },
        // 10.
        [&] { return CalculateEuThreadIDOffset(slice); }, restoreMessageRegisters,
        // 11.
        [&] { return InitializeLoopCounter(true, 0); },
        [&] { return IncrementByteOffset(int(general + firstBlock)); },
        [&] { return Do(firstBlock); }, [&] { return ScratchSpaceRead(8, 0, kGrf, 4, 0, true); },
        [&] { return IncrementIndexedRegisters(int(block)); },
        [&] { return IncrementByteOffset(int(block)); }, [&] { return While(-10); },
        // 12. a0, f0, r4-r7, r0-r3, each read waited for before the next register it needs.
        [&] { return CalculateEuThreadIDOffset(slice); },
        [&] { return ScratchSpaceRead(2, 0, kGrf, 4, SaveOffset(SIP_ROW_ADDRESS), false); },
        [&] { return CopyGrfToArchRegister(4, EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS, 0); },
        [&] { return ScratchSpaceRead(2, 0, kGrf, 4, SaveOffset(SIP_ROW_FLAG), false); },
        [&] { return CopyGrfToArchRegister(4, EU_ARCHITECTURE_REGISTER_TYPE_FLAG, 0); },
        [&] { return ScratchSpaceRead(8, 0, kGrf, 4, general + block, false); },
        [&] { return CopyOneRegisterToNull(kGrf, 7, false); },
        [&] { return ScratchSpaceRead(8, 0, kGrf, 0, general, false); },
        [&] { return CopyOneRegisterToNull(kGrf, 3, false); },
        // 13. Epilogue.
        [&] { return DisableSingleProgramFlow(); }, [&] { return DisableExceptions(); },
        [&] { return ReturnToFixedFunctionThread(); });
}

RETVAL CGen4SystemInstructionKernelProgram::FlushRenderCache()
{
    const int block = int(kRegistersPerBlock * Cap(KERNELCAPS_REGISTER_SIZE));
    // The flush slices follow the save slices of every thread.
    const unsigned int saveSlices = Cap(KERNELCAPS_MAX_EU_COUNT) * Cap(KERNELCAPS_THREADS_PER_EU) *
                                    cSIPScratchSizeInBytes[kDebugColumn];
    return RunSteps([&] { return CalculateEuThreadIDOffset(cSIPFlushSizeInBytes); },
                    [&] { return InitializeLoopCounter(false, kFlushWrites); },
                    [&] { return IncrementByteOffset(int(saveSlices)); }, [&] { return Do(0); },
                    [&] { return ScratchSpaceWrite(8, 0, 0, true); },
                    [&] { return IncrementIndexedRegisters(block); },
                    [&] { return IncrementByteOffset(block); }, [&] { return While(-6); },
                    [&] { return IncrementByteOffset(-block); },
                    [&] { return ScratchSpaceRead(2, 0, kGrf, 4, 0, false); });
}
} // namespace GHAL3D
