// CGen4SystemInstructionKernelProgramHelpersTest.cpp: the system routine's helpers one by
// one: how many instructions each emits, what it emits (as the disassembler lists it, and the
// fields the listing does not show), the scratch-message descriptors of every family, and what
// the emitted code does on the EU interpreter.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/kernels/ClipperRunSupport.h"
#include "GHAL3D/gen4/kernels/SystemRoutineTestSupport.h"
#include "support/eu/EUInterpreter.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace gfxtest
{
namespace
{
// The class under test appends EU instructions to the stream it is attached to. The first half of
// the tests inspects those instructions, and the second half runs them on the interpreter.
typedef CGen4SystemInstructionKernelProgram Program;
// One helper call, or a short chain of calls, on the given program. A result of 1 means the code
// was emitted and 2 means the call was refused. A chain has to hand on the first result that is
// not 1, or a failure in the middle would go unnoticed.
typedef std::function<RETVAL(Program&)> Helper;

// Short names for the two register files, which keep the case tables below readable.
constexpr EU_REGISTER_FILE GRF = EU_REGISTER_FILE_GRF;
constexpr EU_REGISTER_FILE MRF = EU_REGISTER_FILE_MRF;

// Runs the helper on a fresh program of the family with its context attached.
struct Emitted
{
    // Owns the program, its context and the stream it emits into, so the instructions can be read
    // for as long as this object lives.
    SystemRoutineFixture f;
    // Starts at 0, which none of the tables expects, and then takes whatever the helper returned.
    RETVAL result = 0;

    Emitted(unsigned int family, const Helper& helper) : f(family)
    {
        // The soft check is deliberate: googletest's ASSERT macros return from the enclosing
        // function and cannot be used in a constructor.
        EXPECT_EQ(f.Attach(), 1u);
        // The helper runs inside the constructor, so a lambda that captures a test's locals by
        // reference is called while they are still alive.
        result = helper(*f.program);
    }
};
} // namespace

// The instructions each helper emits, which the routines' jumps count.
TEST(SystemRoutineHelpers, InstructionCounts)
{
    // A row pairs one helper call with the number of instructions left in the stream and the value
    // returned. Both matter, because a refused call may already have emitted something.
    struct Case
    {
        const char* name;
        Helper helper;
        unsigned int count;
        RETVAL result;
    };
    // A refusal normally leaves the stream empty, as the rows with 0 and 2 show. While alone is
    // different: its add and cmp are already out when the closing while is refused, hence 2 and 2.
    // After Do(0), which emits two movs and the do, the same call completes, and 3 + 3 gives 6. A
    // scattered read adds one mov per 32-byte register to its two base instructions: 2, 4 and 8
    // OWords are 1, 2 and 4 registers, so 3, 4 and 6.
    const Case cases[] = {
        // The kernel library refuses a while that closes no do.
        {"While alone", [](Program& p) { return p.While(-6); }, 2, 2},
        {"Do(0) and While", [](Program& p) { return p.Do(0) == 1 ? p.While(-3) : 0; }, 6, 1},
        {"Wait", [](Program& p) { return p.Wait(); }, 1, 1},
        {"Nop", [](Program& p) { return p.Nop(); }, 1, 1},
        {"IsException", [](Program& p) { return p.IsException(1, true); }, 1, 1},
        {"IsExceptionEqual", [](Program& p) { return p.IsExceptionEqual(0, 1); }, 2, 1},
        {"InitializeLoopCounter(false)",
         [](Program& p) { return p.InitializeLoopCounter(false, 64); }, 1, 1},
        {"InitializeLoopCounter(true)",
         [](Program& p) { return p.InitializeLoopCounter(true, 64); }, 2, 1},
        {"Do(0)", [](Program& p) { return p.Do(0); }, 3, 1},
        {"Do(256)", [](Program& p) { return p.Do(256); }, 4, 1},
        {"Do(100)", [](Program& p) { return p.Do(100); }, 4, 1},
        {"IncrementIndexedRegisters", [](Program& p) { return p.IncrementIndexedRegisters(128); },
         1, 1},
        {"IncrementByteOffset", [](Program& p) { return p.IncrementByteOffset(-128); }, 1, 1},
        {"EnableSingleProgramFlow", [](Program& p) { return p.EnableSingleProgramFlow(); }, 1, 1},
        {"DisableSingleProgramFlow", [](Program& p) { return p.DisableSingleProgramFlow(); }, 1, 1},
        {"DisableAccumulator", [](Program& p) { return p.DisableAccumulator(); }, 1, 1},
        {"DisableExceptions", [](Program& p) { return p.DisableExceptions(); }, 2, 1},
        {"ReturnToFixedFunctionThread", [](Program& p) { return p.ReturnToFixedFunctionThread(); },
         2, 1},
        {"PredicatedJump", [](Program& p) { return p.PredicatedJump(54, false); }, 1, 1},
        {"PredicatedIpIncrement", [](Program& p) { return p.PredicatedIpIncrement(); }, 1, 1},
        {"CopyOneRegister", [](Program& p) { return p.CopyOneRegister(MRF, 0, GRF, 0); }, 1, 1},
        {"CopyTwoRegisters", [](Program& p) { return p.CopyTwoRegisters(MRF, 3, GRF, 6); }, 1, 1},
        {"CopyTwoRegisters, odd GRF source",
         [](Program& p) { return p.CopyTwoRegisters(MRF, 1, GRF, 5); }, 0, 2},
        {"CopyTwoRegisters, odd GRF destination",
         [](Program& p) { return p.CopyTwoRegisters(GRF, 3, MRF, 4); }, 0, 2},
        {"CopyTwoRegisters, odd MRF", [](Program& p) { return p.CopyTwoRegisters(MRF, 3, MRF, 5); },
         1, 1},
        {"CopyOneRegisterToNull", [](Program& p) { return p.CopyOneRegisterToNull(GRF, 4, true); },
         1, 1},
        {"CopyGrfToArchRegister",
         [](Program& p)
         { return p.CopyGrfToArchRegister(4, EU_ARCHITECTURE_REGISTER_TYPE_FLAG, 0); },
         1, 1},
        {"CopyArchRegisterToMrf",
         [](Program& p) { return p.CopyArchRegisterToMrf(1, EU_ARCHITECTURE_REGISTER_TYPE_IP, 0); },
         1, 1},
        {"CalculateEuThreadIDOffset", [](Program& p) { return p.CalculateEuThreadIDOffset(8192); },
         3, 1},
        {"CalculateEuThreadIDOffset, 17 bits",
         [](Program& p) { return p.CalculateEuThreadIDOffset(0x10000); }, 0, 2},
        {"ScratchSpaceWrite", [](Program& p) { return p.ScratchSpaceWrite(2, 0, 0, false); }, 2, 1},
        {"ScratchSpaceWrite, 6 OWords",
         [](Program& p) { return p.ScratchSpaceWrite(6, 0, 0, false); }, 0, 2},
        {"ScratchSpaceRead", [](Program& p) { return p.ScratchSpaceRead(8, 0, GRF, 4, 0, false); },
         2, 1},
        {"ScratchSpaceRead, scatter 2",
         [](Program& p) { return p.ScratchSpaceRead(2, 0, GRF, 4, 0, true); }, 3, 1},
        {"ScratchSpaceRead, scatter 4",
         [](Program& p) { return p.ScratchSpaceRead(4, 0, GRF, 4, 0, true); }, 4, 1},
        {"ScratchSpaceRead, scatter 8",
         [](Program& p) { return p.ScratchSpaceRead(8, 0, GRF, 4, 0, true); }, 6, 1},
        {"ScratchSpaceRead, 1 OWord",
         [](Program& p) { return p.ScratchSpaceRead(1, 0, GRF, 4, 0, false); }, 0, 2},
        {"IncrementSoftwareMaskStackRegister(istack)",
         [](Program& p) { return p.IncrementSoftwareMaskStackRegister(GEN4_SIP_STACK_ISTACK); }, 3,
         1},
        {"IncrementSoftwareMaskStackRegister(lstack)",
         [](Program& p) { return p.IncrementSoftwareMaskStackRegister(GEN4_SIP_STACK_LSTACK); }, 5,
         1},
        {"PushDepthOntoSoftwareDepthStack",
         [](Program& p) { return p.PushDepthOntoSoftwareDepthStack(GEN4_SIP_STACK_ISTACK); }, 6, 1},
        {"PopDepthOffSoftwareDepthStack",
         [](Program& p) { return p.PopDepthOffSoftwareDepthStack(GEN4_SIP_STACK_LSTACK); }, 10, 1},
        {"ResetHardwareMaskStackFromOverflow",
         [](Program& p) { return p.ResetHardwareMaskStackFromOverflow(GEN4_SIP_STACK_LSTACK); }, 1,
         1},
        {"ResetHardwareMaskStackDepth",
         [](Program& p) { return p.ResetHardwareMaskStackDepth(0, GEN4_SIP_STACK_ISTACK); }, 1, 1},
        {"ResetHardwareMaskStackFromUnderflow",
         [](Program& p) { return p.ResetHardwareMaskStackFromUnderflow(GEN4_SIP_STACK_LSTACK); }, 4,
         1},
        {"ResetHardwareMask", [](Program& p) { return p.ResetHardwareMask(GEN4_SIP_MASK_LMASK); },
         2, 1},
        {"ResetSoftwareMaskStackFromUnderflow",
         [](Program& p) { return p.ResetSoftwareMaskStackFromUnderflow(GEN4_SIP_STACK_ISTACK); }, 1,
         1},
        {"ResetHardwareMaskFromUnderflow(istack)",
         [](Program& p) { return p.ResetHardwareMaskFromUnderflow(GEN4_SIP_STACK_ISTACK); }, 4, 1},
        {"ResetHardwareMaskFromUnderflow(lstack)",
         [](Program& p) { return p.ResetHardwareMaskFromUnderflow(GEN4_SIP_STACK_LSTACK); }, 7, 1},
        {"a stack name that is neither",
         [](Program& p)
         { return p.PopDepthOffSoftwareDepthStack(static_cast<GEN4_SIP_STACK_NAME>(2)); },
         0, 2},
        {"HandleMaskStackOverflowUnderflow",
         [](Program& p) { return p.HandleMaskStackOverflowUnderflow(); }, 133, 1},
        {"FlushRenderCache", [](Program& p) { return p.FlushRenderCache(); }, 18, 1},
    };
    // Both families must give the same counts. Jump distances are passed in instructions, so a
    // helper that emitted more on one family would shift the targets of jumps across it.
    for (unsigned int family : {7u, 3u})
    {
        for (const Case& c : cases)
        {
            // Each row gets a fresh program, so the count covers this helper alone and an open do
            // from one row cannot satisfy a while in another.
            Emitted e(family, c.helper);
            EXPECT_EQ(e.result, c.result) << c.name;
            EXPECT_EQ(e.f.Count(), c.count) << c.name << ", family " << family;
        }
    }
}

// What the helpers emit, as the disassembler lists it. Architecture registers are listed by
// name without their sub-register; the fields the listing leaves out are checked below and by
// the runs on the interpreter.
TEST(SystemRoutineHelpers, Listings)
{
    // A row gives the complete expected listing, one string per instruction in order, so an added,
    // missing or reordered instruction fails as well as a changed one.
    struct Case
    {
        const char* name;
        // Named per row because a few encodings depend on it: jump distances and the thread slots
        // per EU are listed for both 7 and 3.
        unsigned int family;
        Helper helper;
        std::vector<std::string> lines;
    };
    // The usual ending of a line: align1 addressing with the execution mask ignored, so the
    // instruction takes effect whichever channels happen to be enabled.
    const std::string m = " { Align1, NoMask }";
    // The ending with a thread switch. In these listings it marks writes to the control register,
    // the mask stacks, their depth words and the masks. Writes to a0 and f0 use the plain ending.
    const std::string s = " { Align1, Switch, NoMask }";
    // Immediates can be checked by hand. Do(256) lowers the counter by 256 / 128 = 2, so it adds
    // 0xFFFE, and points a0.0 at 0x100 and a0.1 one register further at 0x120. Do(100) still emits
    // the add, but 100 / 128 rounds down to 0. PredicatedJump(54) becomes 108 (0x6C) on family 7,
    // which counts two units per instruction, and stays 54 (0x36) on family 3.
    const Case cases[] = {
        // The while's jump field (bits 15:0) counts -12 units on family 7; the kernel library
        // keeps a while's bits 31:16, its pop count, at 0.
        {"While(-6)",
         7,
         [](Program& p) { return p.Do(0) == 1 ? p.While(-6) : 0; },
         {"mov (1) a0.0<1>:uw 0x0000:uw" + m, "mov (1) a0.1<1>:uw 0x0020:uw" + m, "do" + m,
          "add (1) a0.2<1>:uw a0.2<0;1,0>:uw 0xFFFF:w" + m,
          "cmp.nz.f0.0 (1) null.0<1>:uw a0.2<0;1,0>:uw 0x0000:uw" + m,
          "(+f0.0.xyzw ) while (1) ip:d ip:d 0x0000FFF4:d" + m}},
        {"While(-6)",
         3,
         [](Program& p) { return p.Do(0) == 1 ? p.While(-6) : 0; },
         {"mov (1) a0.0<1>:uw 0x0000:uw" + m, "mov (1) a0.1<1>:uw 0x0020:uw" + m, "do" + m,
          "add (1) a0.2<1>:uw a0.2<0;1,0>:uw 0xFFFF:w" + m,
          "cmp.nz.f0.0 (1) null.0<1>:uw a0.2<0;1,0>:uw 0x0000:uw" + m,
          "(+f0.0.xyzw ) while (1) ip:d ip:d 0x0000FFFA:d" + m}},
        {"Wait", 7, [](Program& p) { return p.Wait(); }, {"wait n1"}},
        {"Nop", 7, [](Program& p) { return p.Nop(); }, {"nop { Align1 }"}},
        {"IsException",
         7,
         [](Program& p) { return p.IsException(0x06000000, false); },
         {"and.z.f0.0 (1) null.0<1>:ud r0.6<0;1,0>:ud 0x06000000:ud" + m}},
        {"IsExceptionEqual",
         7,
         [](Program& p) { return p.IsExceptionEqual(0x01000000, 0x01000000); },
         {"and (1) r7.0<1>:ud r0.6<0;1,0>:ud 0x01000000:ud" + m,
          "cmp.nz.f0.0 (1) null.0<1>:ud r7.0<0;1,0>:ud 0x01000000:ud" + m}},
        {"InitializeLoopCounter(false, 64)",
         7,
         [](Program& p) { return p.InitializeLoopCounter(false, 64); },
         {"mov (1) a0.2<1>:uw 0x0040:uw" + m}},
        {"InitializeLoopCounter(true, 64)",
         7,
         [](Program& p) { return p.InitializeLoopCounter(true, 64); },
         {"mov (1) a0.2<1>:uw sr0:ub" + m, "shr (1) a0.2<1>:uw a0.2<0;1,0>:uw 0x0002:uw" + m}},
        {"Do(0)",
         7,
         [](Program& p) { return p.Do(0); },
         {"mov (1) a0.0<1>:uw 0x0000:uw" + m, "mov (1) a0.1<1>:uw 0x0020:uw" + m, "do" + m}},
        {"Do(256)",
         7,
         [](Program& p) { return p.Do(256); },
         {"add (1) a0.2<1>:uw a0.2<0;1,0>:uw 0xFFFE:w" + m, "mov (1) a0.0<1>:uw 0x0100:uw" + m,
          "mov (1) a0.1<1>:uw 0x0120:uw" + m, "do" + m}},
        {"Do(100)",
         7,
         [](Program& p) { return p.Do(100); },
         {"add (1) a0.2<1>:uw a0.2<0;1,0>:uw 0x0000:w" + m, "mov (1) a0.0<1>:uw 0x0064:uw" + m,
          "mov (1) a0.1<1>:uw 0x0084:uw" + m, "do" + m}},
        {"IncrementIndexedRegisters(128)",
         7,
         [](Program& p) { return p.IncrementIndexedRegisters(128); },
         {"add (2) a0.0<1>:uw a0.0<2;2,1>:uw 0x0080:uw" + m}},
        {"IncrementByteOffset(-128)",
         7,
         [](Program& p) { return p.IncrementByteOffset(-128); },
         {"add (1) r0.4<1>:ud r0.4<0;1,0>:ud 0xFFFFFF80:d" + m}},
        {"EnableSingleProgramFlow",
         7,
         [](Program& p) { return p.EnableSingleProgramFlow(); },
         {"or (1) cr0:ud cr0:ud 0x00000004:ud" + s}},
        {"DisableSingleProgramFlow",
         7,
         [](Program& p) { return p.DisableSingleProgramFlow(); },
         {"and (1) cr0:ud cr0:ud 0xFFFFFFFB:ud" + s}},
        {"DisableAccumulator",
         7,
         [](Program& p) { return p.DisableAccumulator(); },
         {"or (1) cr0:ud cr0:ud 0x00000002:ud" + s}},
        {"DisableExceptions",
         7,
         [](Program& p) { return p.DisableExceptions(); },
         {"and (1) r0.6<1>:ud r0.6<0;1,0>:ud 0xF0FFFFFF:ud" + m,
          "and (1) cr0:ud cr0:ud 0x00FFFFFF:ud" + s}},
        {"ReturnToFixedFunctionThread",
         7,
         [](Program& p) { return p.ReturnToFixedFunctionThread(); },
         {"or (1) cr0:ud cr0:ud 0x00008000:ud" + s, "and (1) cr0:ud cr0:ud 0x7FFFFFFD:ud" + s}},
        {"PredicatedJump(54, false)",
         7,
         [](Program& p) { return p.PredicatedJump(54, false); },
         {"(+f0.0.x ) jmpi (1) ip:d ip:d 0x0000006C:d { Align16, NoMask }"}},
        {"PredicatedJump(54, false)",
         3,
         [](Program& p) { return p.PredicatedJump(54, false); },
         {"(+f0.0.x ) jmpi (1) ip:d ip:d 0x00000036:d { Align16, NoMask }"}},
        {"PredicatedJump(5, true)",
         7,
         [](Program& p) { return p.PredicatedJump(5, true); },
         {"(-f0.0.x ) jmpi (1) ip:d ip:d 0x0000000A:d { Align16, NoMask }"}},
        {"CopyOneRegister",
         7,
         [](Program& p) { return p.CopyOneRegister(MRF, 1, GRF, 6); },
         {"mov (8) m1.0<1>:ud r6.0<8;8,1>:ud" + m}},
        {"CopyTwoRegisters",
         7,
         [](Program& p) { return p.CopyTwoRegisters(MRF, 3, GRF, 6); },
         {"mov (16) m3.0<1>:ud r6.0<8;8,1>:ud { Align1, Compr, NoMask }"}},
        {"CopyOneRegisterToNull",
         7,
         [](Program& p) { return p.CopyOneRegisterToNull(GRF, 6, false); },
         {"mov (8) null.0<1>:ud r6.0<8;8,1>:ud" + m}},
        {"CopyGrfToArchRegister",
         7,
         [](Program& p)
         { return p.CopyGrfToArchRegister(4, EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS, 0); },
         {"mov (8) a0.0<1>:ud r4.0<8;8,1>:ud" + m}},
        {"CopyArchRegisterToMrf(2, acc, 1)",
         7,
         [](Program& p)
         { return p.CopyArchRegisterToMrf(2, EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR, 1); },
         {"mov (8) m2.0<1>:ud acc1.0<8;8,1>:ud" + m}},
        {"CalculateEuThreadIDOffset(5280)",
         7,
         [](Program& p) { return p.CalculateEuThreadIDOffset(5280); },
         {"mul (1) r0.8<1>:uw sr0:ub 0x0006:uw" + m, "add (1) r0.8<1>:uw sr0:ub r0.8<0;1,0>:uw" + m,
          "mul (1) r0.4<1>:ud r0.8<0;1,0>:uw 0x14A0:uw" + m}},
        {"CalculateEuThreadIDOffset(5280)",
         3,
         [](Program& p) { return p.CalculateEuThreadIDOffset(5280); },
         {"mul (1) r0.8<1>:uw sr0:ub 0x0004:uw" + m, "add (1) r0.8<1>:uw sr0:ub r0.8<0;1,0>:uw" + m,
          "mul (1) r0.4<1>:ud r0.8<0;1,0>:uw 0x14A0:uw" + m}},
        {"ScratchSpaceWrite(4, 0, 4960, false)",
         7,
         [](Program& p) { return p.ScratchSpaceWrite(4, 0, 4960, false); },
         {"add (1) m0.2<1>:ud r0.4<0;1,0>:ud 0x00001360:ud" + m,
          "send (16) null.0<1>:uw m0 null 0x05 0x06080300" + m}},
        // The running form ignores the offset.
        {"ScratchSpaceWrite(8, 0, 512, true)",
         7,
         [](Program& p) { return p.ScratchSpaceWrite(8, 0, 512, true); },
         {"mov (1) m0.2<1>:ud r0.4<0;1,0>:ud" + m,
          "send (16) null.0<1>:uw m0 null 0x05 0x0A080400" + m}},
        {"ScratchSpaceWrite(8, 4, 160, false)",
         7,
         [](Program& p) { return p.ScratchSpaceWrite(8, 4, 160, false); },
         {"add (1) m4.2<1>:ud r0.4<0;1,0>:ud 0x000000A0:ud" + m,
          "send (16) null.0<1>:uw m4 null 0x05 0x0A080400" + m}},
        {"ScratchSpaceRead(8, 0, GRF, 4, 0, true)",
         7,
         [](Program& p) { return p.ScratchSpaceRead(8, 0, GRF, 4, 0, true); },
         {"mov (1) m0.2<1>:ud r0.4<0;1,0>:ud" + m,
          "send (16) r4.0<1>:uw m0 null 0x04 0x02484400" + m,
          "mov (8) r[a0.0,0]<1>:ud r4.0<8;8,1>:ud" + m,
          "mov (8) r[a0.0,32]<1>:ud r5.0<8;8,1>:ud" + m,
          "mov (8) r[a0.0,64]<1>:ud r6.0<8;8,1>:ud" + m,
          "mov (8) r[a0.0,96]<1>:ud r7.0<8;8,1>:ud" + m}},
        {"ScratchSpaceRead(2, 0, GRF, 6, 352, false)",
         7,
         [](Program& p) { return p.ScratchSpaceRead(2, 0, GRF, 6, 352, false); },
         {"add (1) m0.2<1>:ud r0.4<0;1,0>:ud 0x00000160:ud" + m,
          "send (16) r6.0<1>:uw m0 null 0x04 0x02184200" + m}},
        // Mask-stack repair steps.
        {"IncrementSoftwareMaskStackRegister(lstack)",
         7,
         [](Program& p) { return p.IncrementSoftwareMaskStackRegister(GEN4_SIP_STACK_LSTACK); },
         {"add (16) r4.0<1>:uw lstack<8;8,1>:ub r4.0<8;8,1>:uw" + m,
          "mov (1) f0.0<1>:uw lmask<0;1,0>:uw" + m,
          "(-f0.0.xyzw ) add (16) r4.0<1>:uw r4.0<8;8,1>:uw 0x0001:uw" + m,
          "mov (1) f0.0<1>:uw cmask<0;1,0>:uw" + m,
          "(-f0.0.xyzw ) add (16) r4.0<1>:uw r4.0<8;8,1>:uw 0x0001:uw" + m}},
        {"IncrementSoftwareMaskStackRegister(istack)",
         7,
         [](Program& p) { return p.IncrementSoftwareMaskStackRegister(GEN4_SIP_STACK_ISTACK); },
         {"add (16) r4.0<1>:uw istack<8;8,1>:ub r4.0<8;8,1>:uw" + m,
          "mov (1) f0.0<1>:uw imask<0;1,0>:uw" + m,
          "(-f0.0.xyzw ) add (16) r4.0<1>:uw r4.0<8;8,1>:uw 0x0001:uw" + m}},
        {"PushDepthOntoSoftwareDepthStack(lstack)",
         7,
         [](Program& p) { return p.PushDepthOntoSoftwareDepthStack(GEN4_SIP_STACK_LSTACK); },
         {"mov (8) r6.8<1>:uw r6.7<8;8,1>:uw" + m, "mov (8) r6.1<1>:uw r6.0<8;8,1>:uw" + m,
          "mov (1) r6.0<1>:uw r5.15<0;1,0>:uw" + m, "mov (8) r5.8<1>:uw r5.7<8;8,1>:uw" + m,
          "mov (8) r5.1<1>:uw r5.0<8;8,1>:uw" + m, "mov (1) r5.0<1>:uw lmsd<0;1,0>:uw" + m}},
        {"PopDepthOffSoftwareDepthStack(istack)",
         7,
         [](Program& p) { return p.PopDepthOffSoftwareDepthStack(GEN4_SIP_STACK_ISTACK); },
         {"cmp.l.f0.1 (16) null.0<1>:w r7.0<16;16,1>:w r5.0<0;1,0>:w" + m,
          "(+f0.1.xyzw ) sel (16) r4.0<1>:uw r7.0<16;16,1>:w r5.0<0;1,0>:w" + m,
          "add.sat (16) r4.0<1>:uw r7.0<16;16,1>:uw -r5.0<0;1,0>:uw" + m,
          "mov (16) istack<1>:ub r7.0<32;16,2>:ub" + s, "mov (1) imsd<1>:uw r5.0<0;1,0>:uw" + s,
          "mov (8) r5.0<1>:uw r5.1<8;8,1>:uw" + m, "mov (8) r5.7<1>:uw r5.8<8;8,1>:uw" + m,
          "mov (1) r5.15<1>:uw r6.0<0;1,0>:uw" + m, "mov (8) r6.0<1>:uw r6.1<8;8,1>:uw" + m,
          "mov (8) r6.7<1>:uw r6.8<8;8,1>:uw" + m}},
        {"ResetHardwareMaskStackFromOverflow(lstack)",
         7,
         [](Program& p) { return p.ResetHardwareMaskStackFromOverflow(GEN4_SIP_STACK_LSTACK); },
         {"mov (16) lstack<1>:ub 0x0000:uw" + s}},
        {"ResetHardwareMaskStackDepth(0, istack)",
         7,
         [](Program& p) { return p.ResetHardwareMaskStackDepth(0, GEN4_SIP_STACK_ISTACK); },
         {"mov (1) imsd<1>:uw 0x0000:uw" + s}},
        {"ResetHardwareMaskStackFromUnderflow(lstack)",
         7,
         [](Program& p) { return p.ResetHardwareMaskStackFromUnderflow(GEN4_SIP_STACK_LSTACK); },
         {"cmp.l.f0.1 (16) null.0<1>:w r7.0<16;16,1>:w 0x000E:uw" + m,
          "(+f0.1.xyzw ) sel (16) r7.0<1>:uw r7.0<16;16,1>:uw 0x000E:uw" + m,
          "mov (16) lstack<1>:ub r7.0<32;16,2>:ub" + s,
          "add (1) lmsd<1>:w -lmsd<0;1,0>:w 0x000E:w" + s}},
        {"ResetHardwareMask(cmask)",
         7,
         [](Program& p) { return p.ResetHardwareMask(GEN4_SIP_MASK_CMASK); },
         {"cmp.z.f0.0 (16) null.0<1>:w r7.0<16;16,1>:w 0x0000:uw" + m,
          "mov (1) cmask<1>:uw f0.0<0;1,0>:uw" + s}},
        {"ResetHardwareMask(9)",
         7,
         [](Program& p) { return p.ResetHardwareMask(static_cast<GEN4_SIP_MASK_NAME>(9)); },
         {"cmp.z.f0.0 (16) null.0<1>:w r7.0<16;16,1>:w 0x0000:uw" + m,
          "mov (1) amask<1>:uw f0.0<0;1,0>:uw" + s}},
        {"ResetSoftwareMaskStackFromUnderflow(istack)",
         7,
         [](Program& p) { return p.ResetSoftwareMaskStackFromUnderflow(GEN4_SIP_STACK_ISTACK); },
         {"add.sat (16) r4.0<1>:uw r4.0<16;16,1>:uw 0xFFF1:w" + m}},
        {"ResetSoftwareMaskStackFromUnderflow(lstack)",
         7,
         [](Program& p) { return p.ResetSoftwareMaskStackFromUnderflow(GEN4_SIP_STACK_LSTACK); },
         {"add.sat (16) r4.0<1>:uw r4.0<16;16,1>:uw 0xFFF0:w" + m}},
        {"ResetHardwareMaskFromUnderflow(lstack)",
         7,
         [](Program& p) { return p.ResetHardwareMaskFromUnderflow(GEN4_SIP_STACK_LSTACK); },
         {"add.sat (16) r7.0<1>:uw -lmsd<0;1,0>:w r4.0<16;16,1>:w" + m,
          "cmp.z.f0.0 (16) null.0<1>:w r7.0<16;16,1>:w 0x0000:uw" + m,
          "mov (1) cmask<1>:uw f0.0<0;1,0>:uw" + s,
          "add.sat (16) r7.0<1>:uw r7.0<16;16,1>:w 0xFFFF:w" + m,
          "cmp.z.f0.0 (16) null.0<1>:w r7.0<16;16,1>:w 0x0000:uw" + m,
          "mov (1) lmask<1>:uw f0.0<0;1,0>:uw" + s,
          "add.sat (16) r7.0<1>:uw r7.0<16;16,1>:w 0xFFFF:w" + m}},
    };
    // Rows that share a name differ in family, which is why the failure message prints both.
    for (const Case& c : cases)
    {
        Emitted e(c.family, c.helper);
        // Only accepted calls are listed here; the refused ones are covered by the instruction
        // counts.
        EXPECT_EQ(e.result, 1u) << c.name;
        // Compares whole vectors, so the number of lines is checked together with their text.
        EXPECT_EQ(e.f.Lines(), c.lines) << c.name << ", family " << c.family;
    }
}

// The fields the listing does not show: architecture sub-registers, the mask controls, the
// immediates' upper halves, the jump's predicate.
TEST(SystemRoutineHelpers, FieldsTheListingLeavesOut)
{
    {
        // IsException from the control register reads cr0.1.
        Emitted e(7, [](Program& p) { return p.IsException(1u << 29, true); });
        // Decoding needs the family as well as the raw instruction, and the family must match the
        // one the helper emitted for.
        DecodedInstruction d(7, e.f.At(0));
        EXPECT_EQ(d->GetSrcRegisterFile(0), EU_REGISTER_FILE_ARF);
        EXPECT_EQ(d->GetSrcArchitectureRegisterType(0), EU_ARCHITECTURE_REGISTER_TYPE_CONTROL);
        // Sub-register numbers are in bytes here, so dword 1 of cr0 appears as 4. The listing
        // prints plain cr0 for every dword, so reading the wrong one would not show there.
        EXPECT_EQ(d->GetSrcSubRegisterNumber(0), 4u);
        // The result has to land in f0.0, the flag that the predicated jump and the ip increment
        // read.
        EXPECT_EQ(d->GetFlagRegisterNumber(), 0u);
    }
    {
        // The EU number (sr0 byte 1) times the thread slots, plus the slot (byte 0).
        Emitted e(7, [](Program& p) { return p.CalculateEuThreadIDOffset(480); });
        DecodedInstruction mul(7, e.f.At(0));
        DecodedInstruction add(7, e.f.At(1));
        // Both instructions print their source as sr0:ub, so only the byte number tells the EU
        // number from the thread slot. Swapping them would still give a plausible listing, but
        // threads would get the wrong scratch areas.
        EXPECT_EQ(mul->GetSrcSubRegisterNumber(0), 1u);
        EXPECT_EQ(add->GetSrcSubRegisterNumber(0), 0u);
        // A word immediate fills both halves of the 32-bit field, so the 6 slots of family 7
        // appear as 0x00060006.
        EXPECT_EQ(mul->GetSrcImmediate(), 0x00060006u);
    }
    {
        // Wait and Nop keep the execution mask; every other helper has none.
        Emitted wait(7, [](Program& p) { return p.Wait(); });
        Emitted nop(7, [](Program& p) { return p.Nop(); });
        // Ignoring the mask is a property of each instruction, so it is read from the
        // instruction's field here; the listings of these two helpers show no NoMask either.
        EXPECT_EQ(wait.f.At(0).Get(EU_FIELD_MASK_CONTROL_NOMASK), 0u);
        EXPECT_EQ(nop.f.At(0).Get(EU_FIELD_MASK_CONTROL_NOMASK), 0u);
        DecodedInstruction d(7, wait.f.At(0));
        EXPECT_EQ(d->GetDstArchitectureRegisterType(),
                  EU_ARCHITECTURE_REGISTER_TYPE_NOTIFICATION_COUNT);
        // Together with the register type this is n1, the notification register the wait names in
        // its listing.
        EXPECT_EQ(d->GetDstArchitectureRegisterNumber(), 1u);
    }
    {
        // The replicated word immediates and the jump of While in both families.
        Emitted e7(7, [](Program& p) { return p.Do(0) == 1 ? p.While(-6) : 0; });
        Emitted e3(3, [](Program& p) { return p.Do(0) == 1 ? p.While(-6) : 0; });
        // Index 3 is the counter's add, after the two movs and the do. Its word immediate of -1 is
        // repeated in the upper half, where the listing shows just 0xFFFF.
        EXPECT_EQ(e7.f.At(3).DW[3], 0xFFFFFFFFu);
        // Only the low 16 bits hold the distance. Reading them as signed gives -12 on family 7 and
        // -6 on family 3 for the same argument of -6.
        EXPECT_EQ(int16_t(e7.f.At(5).DW[3] & 0xFFFF), -12);
        EXPECT_EQ(int16_t(e3.f.At(5).DW[3] & 0xFFFF), -6);
    }
    {
        // PredicatedIpIncrement: cr0.2 plus 16 under an inverted any2h on f0.0.
        Emitted e(7, [](Program& p) { return p.PredicatedIpIncrement(); });
        DecodedInstruction d(7, e.f.At(0));
        EXPECT_EQ(d->GetOpCode(), EU_OPCODE_ADD);
        // Byte 8 is dword 2 of cr0. Adding to another dword would change control bits instead of
        // the saved ip.
        EXPECT_EQ(d->GetDstSubRegisterNumber(), 8u);
        EXPECT_EQ(d->GetDstRegisterType(), EU_REGISTER_TYPE_D);
        // Any2h is true when bit 0 or bit 1 of the flag is set. Inverted, the add takes place only
        // when both are clear.
        EXPECT_EQ(d->GetPredicateControlAlign1(), EU_PREDICATE_CONTROL_ALIGN1_ANY2H);
        EXPECT_TRUE(d->GetPredicateInverse());
        // An EU instruction is 128 bits, so adding 16 bytes moves the saved ip past exactly one.
        EXPECT_EQ(d->GetSrcImmediate(), 16u);
    }
    {
        // Any kind outside the table reads the null register.
        Emitted e(7,
                  [](Program& p) {
                      // The cast makes a register kind that the helper's lookup does not know. The
                      // call is expected to fall back to a harmless source rather than encode the
                      // value as given.
                      return p.CopyArchRegisterToMrf(
                          1, static_cast<EU_ARCHITECTURE_REGISTER_TYPE>(0xB0), 0);
                  });
        DecodedInstruction d(7, e.f.At(0));
        EXPECT_EQ(d->GetSrcRegisterFile(0), EU_REGISTER_FILE_ARF);
        EXPECT_EQ(d->GetSrcArchitectureRegisterType(0), EU_ARCHITECTURE_REGISTER_TYPE_NULL);
        EXPECT_EQ(d->GetSrcArchitectureRegisterNumber(0), 0u);
    }
    {
        // The two pushes differ only in the depth word they put on top.
        Emitted i(7, [](Program& p)
                  { return p.PushDepthOntoSoftwareDepthStack(GEN4_SIP_STACK_ISTACK); });
        Emitted l(7, [](Program& p)
                  { return p.PushDepthOntoSoftwareDepthStack(GEN4_SIP_STACK_LSTACK); });
        // The first five instructions make room by shifting the saved depths down one word, which
        // does not depend on the stack chosen. They must match bit for bit, including fields the
        // listing omits.
        for (unsigned int k = 0; k < 5; ++k)
        {
            const SEUInstruction a = i.f.At(k);
            const SEUInstruction b = l.f.At(k);
            EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0) << k;
        }
        DecodedInstruction a(7, i.f.At(5));
        DecodedInstruction b(7, l.f.At(5));
        // The depth words lie side by side: the if stack's at byte 0 and the loop stack's at byte
        // 2.
        EXPECT_EQ(a->GetSrcSubRegisterNumber(0), 0u);
        EXPECT_EQ(b->GetSrcSubRegisterNumber(0), 2u);
    }
}

// The descriptors of the six scratch messages, and where the shared function goes: in the
// descriptor (families 3, 4 and 6), or in the instruction's bits 95:92 (family 7).
TEST(SystemRoutineHelpers, ScratchMessageDescriptors)
{
    // One message shape with its full descriptor in both layouts. The low 16 bits agree between
    // the two, for example 0x0200 for a write of 2 OWords, while the upper half is arranged
    // differently.
    struct Case
    {
        bool write;
        unsigned int oWords;
        // The second hex digit is the shared function, 5 for writes and 4 for reads. Family 7
        // carries it outside the descriptor, so its column cannot be derived by simply copying
        // this one.
        uint32_t first; // families 3, 4, 6
        uint32_t family7;
    };
    const Case cases[] = {
        {true, 2, 0x05200200, 0x04080200},  {true, 4, 0x05300300, 0x06080300},
        {true, 8, 0x05500400, 0x0A080400},  {false, 2, 0x04114200, 0x02184200},
        {false, 4, 0x04124300, 0x02284300}, {false, 8, 0x04144400, 0x02484400},
    };
    // Family 3 stands for the older layout elsewhere, but here 4 and 6 run too, so that a family
    // test with a wrong boundary is caught.
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        for (const Case& c : cases)
        {
            // The offset of 64 with the last argument false selects the form that adds an offset,
            // so the stream is the address add followed by the send.
            Emitted e(family,
                      [&](Program& p)
                      {
                          return c.write ? p.ScratchSpaceWrite(c.oWords, 0, 64, false)
                                         : p.ScratchSpaceRead(c.oWords, 0, GRF, 4, 64, false);
                      });
            // A hard check, because the next line reads the second instruction and must not do so
            // if the helper was refused.
            ASSERT_EQ(e.f.Count(), 2u);
            const SEUInstruction send = e.f.At(1);
            SCOPED_TRACE("family " + std::to_string(family) + (c.write ? " write " : " read ") +
                         std::to_string(c.oWords));
            EXPECT_EQ(send.DW[3], family == 7 ? c.family7 : c.first);
            // On the older families this field must stay 0, since their function is already in the
            // descriptor. On family 7 it is 5 or 4, as the operand before the descriptor in the
            // listings shows.
            EXPECT_EQ(send.Get(EU_FIELD_SHARED_FUNCTION_ID),
                      family == 7 ? (c.write ? 5u : 4u) : 0u);
            // The field holds the base-2 logarithm of the channel count: 4 stands for the 16
            // channels listed as send (16).
            EXPECT_EQ(send.Get(EU_FIELD_EXECUTION_SIZE), 4u);
            EXPECT_EQ(send.Get(EU_FIELD_MASK_CONTROL_NOMASK), 1u);
        }
    }
}

// ----- the emitted code on the interpreter -----

namespace
{
// The helpers' code of a family on an interpreter, ready to run.
struct HelperRun
{
    SystemRoutineFixture f;
    CEUInterpreter eu;
    std::vector<uint8_t> bytes;

    HelperRun(unsigned int family, const Helper& helper) : f(family), eu(family)
    {
        EXPECT_EQ(f.Attach(), 1u);
        // Only accepted code is worth running. As in the other constructor the check is soft, so a
        // refusal is reported here and the test goes on.
        EXPECT_EQ(helper(*f.program), 1u);
        bytes = KernelBytes(f.Stream());
        // Enough for the one test that sends scratch messages, whose highest access is below 1024.
        // Tests that merely compute an address may go far beyond it, because nothing is read or
        // written there.
        eu.SetScratchSize(4096);
    }
    // Must come after the test has set its registers. A failed ASSERT returns from this method
    // only, so the caller's checks still run and may add failures that follow from the first.
    void Run()
    {
        ASSERT_TRUE(eu.Load(bytes.data(), bytes.size())) << eu.Error();
        // A helper is a fragment without an end of its own, so the expected finish is reaching the
        // end of the loaded code. Any other outcome is reported with the interpreter's message.
        ASSERT_EQ(eu.Run(), EU_RUN_END_OF_KERNEL) << eu.Error();
    }
    // A whole 32-byte register as sixteen words, the width of the software counters and saved
    // depths.
    std::vector<uint16_t> Words(unsigned int reg) { return eu.GRF<uint16_t>(reg, 0, 16); }
};

// Sixteen consecutive words from the given value, one register's worth. Distinct values make a
// shift by one word visible: moving 100 to 115 up by one position gives a different vector
// everywhere.
std::vector<uint16_t> Sequence(uint16_t first)
{
    std::vector<uint16_t> v(16);
    for (unsigned int k = 0; k < 16; ++k)
    {
        v[k] = uint16_t(first + k);
    }
    return v;
}
} // namespace

// r0.4 = (EU number x ThreadsPerEU + thread slot) x bytes; r0's other dwords stay.
TEST(SystemRoutineHelpersOnTheInterpreter, ThreadScratchOffset)
{
    struct Case
    {
        unsigned int family;
        uint32_t offset;
    };
    // Each offset is spelled out as (EU 3 x slots + slot 2) x 5280. Family 7 has 6 slots, so 20 x
    // 5280 = 105600; families 3 and 4 have 4, so 14 x 5280 = 73920; family 6 has 5, so 17 x 5280 =
    // 89760.
    for (const Case& c : {Case{7, (3 * 6 + 2) * 5280}, Case{3, (3 * 4 + 2) * 5280},
                          Case{4, (3 * 4 + 2) * 5280}, Case{6, (3 * 5 + 2) * 5280}})
    {
        HelperRun run(c.family, [](Program& p) { return p.CalculateEuThreadIDOffset(5280); });
        // Slot 2 goes in byte 0 and EU number 3 in byte 1. They differ so that swapping the two
        // gives another offset.
        run.eu.SetARF<uint8_t>(0x70, 0, {2, 3});
        // The helper keeps its intermediate sum in word 8 of r0, which is the low half of dword 4,
        // the very dword it finally writes. So no other dword is disturbed, and starting from all
        // ones shows that the old contents do not leak into the result.
        run.eu.SetGRF<uint32_t>(0, 0, {1, 2, 3, 4, 0xFFFFFFFF, 6, 7, 8});
        run.Run();
        EXPECT_EQ(run.eu.GRF<uint32_t>(0, 0, 8),
                  (std::vector<uint32_t>{1, 2, 3, 4, c.offset, 6, 7, 8}))
            << c.family;
    }
}

// The tests set f0.0 when their condition fails; the jumps and the ip increment read it.
TEST(SystemRoutineHelpersOnTheInterpreter, ExceptionTestsAndTheIpIncrement)
{
    struct Case
    {
        const char* name;
        Helper helper;
        uint32_t status;     // r0.6
        uint32_t exceptions; // cr0.1
        unsigned int flag;   // f0.0 bit 0 afterwards
    };
    // IsExceptionEqual takes the expected value first and the mask second. With status 0x02000000
    // and mask 0x01000000 the masked value is 0: comparing with 0x01000000 differs and sets the
    // flag, comparing with 0 matches and clears it. The two request-bit rows put the bit in just
    // one of r0.6 and cr0.1, so reading the wrong source inverts the answer.
    const Case cases[] = {
        {"a masked bit set", [](Program& p) { return p.IsException(0x06000000, false); },
         0x02000000, 0, 0},
        {"no masked bit set", [](Program& p) { return p.IsException(0x08000000, false); },
         0x02000000, 0, 1},
        {"the request bit in cr0.1", [](Program& p) { return p.IsException(1u << 29, true); }, 0,
         1u << 29, 0},
        {"cr0.1 without it", [](Program& p) { return p.IsException(1u << 29, true); }, 1u << 29, 0,
         1},
        {"an overflow is no underflow",
         [](Program& p) { return p.IsExceptionEqual(0x01000000, 0x01000000); }, 0x02000000, 0, 1},
        {"an underflow", [](Program& p) { return p.IsExceptionEqual(0x01000000, 0x01000000); },
         0x03000000, 0, 0},
        {"an overflow", [](Program& p) { return p.IsExceptionEqual(0, 0x01000000); }, 0x02000000, 0,
         0},
    };
    for (const Case& c : cases)
    {
        HelperRun run(7, c.helper);
        run.eu.SetGRF<uint32_t>(0, 6, {c.status});
        run.eu.SetARF<uint32_t>(0x80, 1, {c.exceptions});
        // Bit 0 starts clear, so the rows that expect 1 prove that the code wrote it. The other
        // fifteen bits start set and do not enter the comparison.
        run.eu.SetFlag(0, 0xFFFE);
        run.Run();
        EXPECT_EQ(run.eu.Flag(0) & 1u, c.flag) << c.name;
    }

    // cr0.2 moves one instruction on unless f0.0 bit 0 or 1 is set.
    for (uint16_t flag : {uint16_t(0), uint16_t(1), uint16_t(2), uint16_t(4)})
    {
        HelperRun run(7, [](Program& p) { return p.PredicatedIpIncrement(); });
        run.eu.SetARF<uint32_t>(0x80, 2, {0x100});
        run.eu.SetFlag(0, flag);
        run.Run();
        // 0x100 + 16 = 0x110 when the add ran.
        EXPECT_EQ(run.eu.ARF<uint32_t>(0x80, 2), (flag & 3) == 0 ? 0x110u : 0x100u) << flag;
    }
}

// The control-register helpers: single program flow, the accumulator bit, the exception bits
// and the return.
TEST(SystemRoutineHelpersOnTheInterpreter, ControlRegisterBits)
{
    // The calls are chained because their bits meet in one register. In cr0.0, 0x80000001 gains
    // bit 1 (0x80000003), gains and loses bit 2, then the return sets bit 15 and clears bits 31
    // and 1, leaving 0x00008001. The return has to be last, since it undoes the accumulator bit.
    HelperRun run(7,
                  [](Program& p)
                  {
                      RETVAL r = p.DisableAccumulator();
                      r = r == 1 ? p.EnableSingleProgramFlow() : r;
                      r = r == 1 ? p.DisableSingleProgramFlow() : r;
                      r = r == 1 ? p.DisableExceptions() : r;
                      return r == 1 ? p.ReturnToFixedFunctionThread() : r;
                  });
    run.eu.SetARF<uint32_t>(0x80, 0, {0x80000001, 0xFF123456, 0x40});
    // All ones in the saved status show exactly which bits DisableExceptions clears: 27 to 24 and
    // no others.
    run.eu.SetGRF<uint32_t>(0, 6, {0xFFFFFFFF});
    run.Run();
    EXPECT_EQ(run.eu.ARF<uint32_t>(0x80, 0), 0x00008001u);
    EXPECT_EQ(run.eu.ARF<uint32_t>(0x80, 1), 0x00123456u);
    // Dword 2 holds the saved ip, which none of these helpers may change.
    EXPECT_EQ(run.eu.ARF<uint32_t>(0x80, 2), 0x40u);
    EXPECT_EQ(run.eu.GRF<uint32_t>(0, 6), 0xF0FFFFFFu);
}

// A counted loop: the count from an immediate, or from the state register less one pass per
// 128 bytes the loop starts past; the indexed addresses and the scratch offset advance per
// pass.
TEST(SystemRoutineHelpersOnTheInterpreter, CountedLoops)
{
    // The count is used when fromState is false; otherwise the state register's byte supplies it
    // and count is ignored. The field passes is the number of times the body should run.
    struct Case
    {
        bool fromState;
        unsigned int count;
        unsigned int stateByte;
        unsigned int byteOffset;
        unsigned int passes;
    };
    // The state byte is divided by 4, then one pass is taken off per 128 bytes of start offset. 40
    // gives 10 - 2 = 8 passes and 128 gives 32 - 2 = 30. An offset of 100 is less than one pass,
    // so the count of 3 stays.
    for (const Case& c : {Case{false, 5, 0, 0, 5}, Case{true, 0, 40, 256, 8},
                          Case{true, 0, 128, 256, 30}, Case{false, 3, 0, 100, 3}})
    {
        HelperRun run(7,
                      [&](Program& p)
                      {
                          // Single program flow is switched on ahead of the loop, and the counter
                          // is set before Do because Do adjusts it for a nonzero start offset.
                          RETVAL r = p.EnableSingleProgramFlow();
                          r = r == 1 ? p.InitializeLoopCounter(c.fromState, c.count) : r;
                          r = r == 1 ? p.Do(c.byteOffset) : r;
                          r = r == 1 ? p.IncrementByteOffset(3) : r;
                          r = r == 1 ? p.IncrementIndexedRegisters(128) : r;
                          // The distance is counted from the while itself. After the do come the
                          // two increments, the counter's add, the cmp and the while, so four back
                          // is the first increment. Another instruction in the body needs a
                          // distance one longer.
                          return r == 1 ? p.While(-4) : r;
                      });
        run.eu.SetARF<uint8_t>(0x70, 6, {uint8_t(c.stateByte)});
        run.eu.SetGRF<uint32_t>(0, 4, {1000});
        run.Run();
        SCOPED_TRACE(c.passes);
        // Adding 3 per pass turns r0.4 into a pass counter: 8 passes give 1024. An offset that
        // really advanced by 128 could hide a mix-up with the address registers.
        EXPECT_EQ(run.eu.GRF<uint32_t>(0, 4), 1000u + 3 * c.passes);
        // Each pass covers four 32-byte registers. Starting at 256, 8 passes end at 256 + 1024 =
        // 1280.
        EXPECT_EQ(run.eu.ARF<uint16_t>(0x10, 0), c.byteOffset + 128 * c.passes);
        // The second address stays one register ahead of the first, because the increment adds to
        // both at once.
        EXPECT_EQ(run.eu.ARF<uint16_t>(0x10, 1), c.byteOffset + 32 + 128 * c.passes);
        // The loop leaves when the counter reaches 0, so anything else here means it ended for
        // another reason.
        EXPECT_EQ(run.eu.ARF<uint16_t>(0x10, 2), 0u);
    }
}

// Scratch writes and reads at r0.4 + offset, or at r0.4 alone; a scattered read puts the
// registers where a0.0 points.
TEST(SystemRoutineHelpersOnTheInterpreter, ScratchWritesAndReads)
{
    // Register r0 is copied to m0 once as the message header, and m1 to m4 carry r10 to r13. Every
    // scratch helper rewrites m0.2 with its own address first, so one header serves all four
    // messages in turn. The offset 999 in the running write is there to show that it is ignored.
    HelperRun run(7,
                  [](Program& p)
                  {
                      RETVAL r = p.CopyOneRegister(MRF, 0, GRF, 0);
                      r = r == 1 ? p.CopyTwoRegisters(MRF, 1, GRF, 10) : r;
                      r = r == 1 ? p.CopyTwoRegisters(MRF, 3, GRF, 12) : r;
                      r = r == 1 ? p.ScratchSpaceWrite(8, 0, 999, true) : r;
                      r = r == 1 ? p.ScratchSpaceWrite(4, 0, 256, false) : r;
                      r = r == 1 ? p.ScratchSpaceRead(2, 0, GRF, 20, 32, false) : r;
                      return r == 1 ? p.ScratchSpaceRead(8, 0, GRF, 4, 0, true) : r;
                  });
    for (unsigned int r = 10; r < 14; ++r)
    {
        // Register r is filled with 0x100 x r, so r10 holds 0xA00 and r13 holds 0xD00, and any
        // value read back names the register it came from.
        run.eu.SetGRF<uint32_t>(r, 0, std::vector<uint32_t>(8, 0x100 * r));
    }
    run.eu.SetGRF<uint32_t>(0, 4, {512});
    // Indexed addresses count bytes, so 40 x 32 = 1280 points at the start of r40.
    run.eu.SetARF<uint16_t>(0x10, 0, {40 * 32});
    run.Run();
    std::vector<uint8_t>& scratch = run.eu.Scratch();
    // Copies four bytes out of the byte buffer, which avoids reading it through a pointer of
    // another type.
    auto dword = [&](unsigned int offset)
    {
        uint32_t v = 0;
        std::memcpy(&v, &scratch[offset], 4);
        return v;
    };
    // The running write at 512 (its offset ignored), the four-OWord write at 512 + 256.
    for (unsigned int r = 0; r < 4; ++r)
    {
        EXPECT_EQ(dword(512 + 32 * r), 0x100u * (10 + r)) << r;
    }
    EXPECT_EQ(dword(768), 0xA00u);
    EXPECT_EQ(dword(768 + 32), 0xB00u);
    // Four OWords are 64 bytes, two registers. A third register's worth left at 0 shows that the
    // write stopped there, although m3 held data.
    EXPECT_EQ(dword(768 + 64), 0u);
    // r20 from 512 + 32; r40-r43 the scattered copies of r4-r7 from 512.
    EXPECT_EQ(run.eu.GRF<uint32_t>(20, 0), 0xB00u);
    for (unsigned int r = 0; r < 4; ++r)
    {
        // The scattered read first lands in r4 to r7 and is then copied, so the staging registers
        // must hold the same data as the targets.
        EXPECT_EQ(run.eu.GRF<uint32_t>(4 + r, 0, 8), std::vector<uint32_t>(8, 0x100 * (10 + r)));
        EXPECT_EQ(run.eu.GRF<uint32_t>(40 + r, 0, 8), std::vector<uint32_t>(8, 0x100 * (10 + r)));
    }
}

// Pushing a 33rd depth loses the oldest; popping a full stack leaves the old bottom word.
TEST(SystemRoutineHelpersOnTheInterpreter, DepthStackPushAndPop)
{
    {
        // r5 and r6 form one stack of 32 words with the top in r5.0. A push shifts from the far
        // end, r6 before r5 and the upper half of each before the lower, so that no word is
        // overwritten before it has been moved.
        HelperRun run(7, [](Program& p)
                      { return p.PushDepthOntoSoftwareDepthStack(GEN4_SIP_STACK_LSTACK); });
        run.eu.SetGRF<uint16_t>(5, 0, Sequence(100));
        run.eu.SetGRF<uint16_t>(6, 0, Sequence(116));
        // The two depths differ, so pushing 55 instead of 77 would reveal that the wrong stack's
        // depth was read.
        run.eu.SetARF<uint16_t>(0x60, 0, {55, 77});
        run.Run();
        // 77 goes on top, 100 to 114 move down one word, and 115 crosses into r6. There 116 to 130
        // follow it, and 131 drops off the end.
        std::vector<uint16_t> expected5 = Sequence(99);
        expected5[0] = 77;
        EXPECT_EQ(run.Words(5), expected5);
        EXPECT_EQ(run.Words(6), Sequence(115));
    }
    {
        // The popped depth in r5.0 is used by the steps that fill r4, the hardware counters and
        // the depth word. Only then does the stack shift, from the near end this time; shifting
        // earlier would make those steps use the next depth.
        HelperRun run(7, [](Program& p)
                      { return p.PopDepthOffSoftwareDepthStack(GEN4_SIP_STACK_ISTACK); });
        run.eu.SetGRF<uint16_t>(5, 0, Sequence(10));
        run.eu.SetGRF<uint16_t>(6, 0, Sequence(26));
        // The working counters cover the cases below, at and above the depth of 10, and 300 does
        // not fit in a byte.
        run.eu.SetGRF<uint16_t>(7, 0, {0, 5, 9, 10, 11, 12, 20, 300, 0, 1, 2, 3, 4, 5, 6, 7});
        run.eu.SetARF<uint16_t>(0x60, 0, {2, 9});
        run.Run();
        // Depth from the top; counters above it stay in r4; the hardware counters are r7's
        // low bytes.
        EXPECT_EQ(run.eu.ARF<uint16_t>(0x60, 0), 10u);
        EXPECT_EQ(run.eu.ARF<uint16_t>(0x60, 1), 9u);
        // Each counter less 10, held at 0: 9 and 10 give 0, 11 gives 1 and 300 gives 290.
        EXPECT_EQ(run.Words(4),
                  (std::vector<uint16_t>{0, 0, 0, 0, 1, 2, 10, 290, 0, 0, 0, 0, 0, 0, 0, 0}));
        // The hardware counters are one byte wide, so 300 is stored as 300 - 256 = 44.
        EXPECT_EQ(run.eu.Get<uint8_t>(EU_REGISTER_FILE_ARF, 0x50, 0, 16),
                  (std::vector<uint8_t>{0, 5, 9, 10, 11, 12, 20, 44, 0, 1, 2, 3, 4, 5, 6, 7}));
        std::vector<uint16_t> expected6 = Sequence(27);
        // Nothing is shifted into the last word, so 41 appears in the last two places instead of a
        // 42.
        expected6[15] = 41;
        EXPECT_EQ(run.Words(5), Sequence(11));
        EXPECT_EQ(run.Words(6), expected6);
    }
}

// The underflow steps: refilling from capped counters, the software counters' reduction and
// the masks recomputed from the working counters.
TEST(SystemRoutineHelpersOnTheInterpreter, UnderflowSteps)
{
    {
        HelperRun run(7, [](Program& p)
                      { return p.ResetHardwareMaskStackFromUnderflow(GEN4_SIP_STACK_ISTACK); });
        // Values on both sides of the cap of 14. 20 and 15 are lowered to it, while 14 and 13 pass
        // unchanged.
        run.eu.SetGRF<uint16_t>(7, 0, {20, 14, 13, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15});
        run.eu.SetARF<uint16_t>(0x60, 0, {3, 5});
        run.Run();
        EXPECT_EQ(run.eu.Get<uint8_t>(EU_REGISTER_FILE_ARF, 0x50, 0, 16),
                  (std::vector<uint8_t>{14, 14, 13, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14}));
        // The new depth is 14 minus the old one: 14 - 3 = 11. The loop stack's word beside it must
        // keep its 5.
        EXPECT_EQ(run.eu.ARF<uint16_t>(0x60, 0), 11u);
        EXPECT_EQ(run.eu.ARF<uint16_t>(0x60, 1), 5u);
    }
    for (GEN4_SIP_STACK_NAME stack : {GEN4_SIP_STACK_ISTACK, GEN4_SIP_STACK_LSTACK})
    {
        HelperRun run(7, [&](Program& p) { return p.ResetSoftwareMaskStackFromUnderflow(stack); });
        run.eu.SetGRF<uint16_t>(4, 0, {0, 5, 14, 15, 16, 17, 100, 31, 0, 0, 0, 0, 0, 0, 0, 1000});
        run.Run();
        // The two stacks give up different amounts, 15 and 16. A counter of 16 therefore becomes 1
        // on the if stack and 0 on the loop stack.
        const unsigned int taken = stack == GEN4_SIP_STACK_ISTACK ? 15 : 16;
        const uint16_t before[16] = {0, 5, 14, 15, 16, 17, 100, 31, 0, 0, 0, 0, 0, 0, 0, 1000};
        for (unsigned int c = 0; c < 16; ++c)
        {
            // The comparison comes before the subtraction because these are unsigned, and 5 - 15
            // would wrap to a huge number where the saturating add gives 0.
            EXPECT_EQ(run.Words(4)[c], before[c] > taken ? before[c] - taken : 0) << c;
        }
    }
    {
        // With r4 word c = D + 1 cmask bit c is 0 and lmask bit c 1; r4 = D gives both 1,
        // D + 2 both 0, below D both 1.
        HelperRun run(7, [](Program& p)
                      { return p.ResetHardwareMaskFromUnderflow(GEN4_SIP_STACK_LSTACK); });
        // D is the loop stack's depth, 4. The 9 beside it is the other stack's: since no counter
        // in r4 exceeds 9, using it by mistake would set every mask bit.
        run.eu.SetARF<uint16_t>(0x60, 0, {9, 4});
        run.eu.SetGRF<uint16_t>(4, 0, {5, 4, 6, 0, 5, 4, 6, 2, 5, 4, 6, 3, 5, 4, 6, 9});
        // Patterns in amask and imask, the two masks this step must leave alone. They are checked
        // again after the run.
        run.eu.SetARF<uint16_t>(0x40, 0, {0xAAAA, 0xBBBB});
        run.Run();
        EXPECT_EQ(run.eu.ContinueMask(), 0b0010101010101010u);
        EXPECT_EQ(run.eu.LoopMask(), 0b0011101110111011u);
        EXPECT_EQ(run.eu.ARF<uint16_t>(0x40, 0), 0xAAAAu);
        EXPECT_EQ(run.eu.IfMask(), 0xBBBBu);
        // The working counters two levels on.
        EXPECT_EQ(run.Words(7),
                  (std::vector<uint16_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}));
    }
    {
        // A mask name outside the three writes amask.
        HelperRun run(7, [](Program& p)
                      { return p.ResetHardwareMask(static_cast<GEN4_SIP_MASK_NAME>(9)); });
        run.eu.SetGRF<uint16_t>(7, 0, {0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 7, 7, 7, 7});
        run.Run();
        // A mask bit is set where the working counter is 0. Channels 0, 2, 4, 6 and 8 to 11
        // qualify, which is 0x0F55.
        EXPECT_EQ(run.eu.ARF<uint16_t>(0x40, 0), 0x0F55u);
        EXPECT_EQ(run.eu.IfMask(), 0xFFFFu);
    }
}

// The loop-mask stack's counters come from ms0 bytes 16-31 and count lmask, then cmask.
TEST(SystemRoutineHelpersOnTheInterpreter, IncrementReadsTheStacksOwnBytesAndMasks)
{
    HelperRun run(7, [](Program& p)
                  { return p.IncrementSoftwareMaskStackRegister(GEN4_SIP_STACK_LSTACK); });
    // The first sixteen bytes belong to the if stack and keep the value 50. Reading them by
    // mistake would give the same large sum base in each channel instead of the rising 0 to 15.
    std::vector<uint8_t> bytes(32, 50);
    for (unsigned int c = 0; c < 16; ++c)
    {
        bytes[16 + c] = uint8_t(c);
    }
    run.eu.Set<uint8_t>(EU_REGISTER_FILE_ARF, 0x50, 0, bytes);
    // The words are imask, lmask and cmask. With imask all clear, counting it by mistake would add
    // 1 to every channel.
    run.eu.SetARF<uint16_t>(0x40, 1, {0x0000, 0xFF00, 0x0F0F});
    // Starting from 1000 shows that the helper adds to the software counters and does not replace
    // them.
    run.eu.SetGRF<uint16_t>(4, 0, std::vector<uint16_t>(16, 1000));
    run.Run();
    for (unsigned int c = 0; c < 16; ++c)
    {
        const unsigned int lmaskClear = c < 8 ? 1 : 0;
        const unsigned int cmaskClear = (0x0F0F >> c) & 1 ? 0 : 1;
        // A channel gains its hardware counter plus 1 for each of the two masks in which its bit
        // is clear. Channel 5 is clear in both, 1000 + 5 + 2 = 1007; channel 9 is set in both and
        // stays at 1009.
        EXPECT_EQ(run.Words(4)[c], 1000u + c + lmaskClear + cmaskClear) << c;
    }
}
} // namespace gfxtest
