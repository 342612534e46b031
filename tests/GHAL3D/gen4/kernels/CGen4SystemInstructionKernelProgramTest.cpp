// CGen4SystemInstructionKernelProgramTest.cpp: creating the system-instruction kernel program
// of every family and handle, what a finished program holds, the routines' differences
// between families, helpers called outside a build, and every creation under allocation
// failure.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/kernels/SystemRoutineTestSupport.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace gfxtest
{
namespace
{
enum class Variant
{
    None,
    Gen4_0,
    Gen4_5,
};

Variant VariantOf(CGen4SystemInstructionKernelProgram* p)
{
    if (dynamic_cast<CGen4_0SystemInstructionKernelProgram*>(p) != nullptr)
    {
        return Variant::Gen4_0;
    }
    if (dynamic_cast<CGen4_5SystemInstructionKernelProgram*>(p) != nullptr)
    {
        return Variant::Gen4_5;
    }
    return Variant::None;
}

const S3DKernelHardwareCapabilities& CapsForCreate(unsigned int family)
{
    // Family 5 has no kernel tables of its own; any record does, since nothing is made.
    return KernelCapsOf(family == 5 ? 7 : family);
}
} // namespace

// Every family and handle: the result, the variant, the per-thread scratch size and the size
// of the finished code, in native instructions and bytes.
TEST(CGen4SystemInstructionKernelProgram, CreateByFamilyAndHandle)
{
    struct Case
    {
        unsigned int family;
        unsigned int handle;
        RETVAL result;
        Variant variant;
        unsigned int scratch;
        unsigned int instructions;
        unsigned int bytes;
    };
    const Case cases[] = {
        {3, 1, 1, Variant::Gen4_0, 13472, 433, 6928},
        {3, 2, 1, Variant::Gen4_0, 480, 165, 2640},
        {4, 1, 1, Variant::Gen4_5, 13472, 433, 6928},
        {4, 2, 1, Variant::Gen4_5, 480, 165, 2640},
        {6, 1, 1, Variant::Gen4_5, 13472, 433, 6928},
        {6, 2, 1, Variant::Gen4_5, 480, 165, 2640},
        {7, 1, 1, Variant::Gen4_5, 13472, 433, 6928},
        {7, 2, 1, Variant::Gen4_5, 480, 165, 2640},
        // No routine for the handle.
        {7, 0, 2, Variant::None, 0, 0, 0},
        {7, 3, 2, Variant::None, 0, 0, 0},
        {3, 0xFFFFFFFF, 2, Variant::None, 0, 0, 0},
        // No variant for the family.
        {5, 2, 8, Variant::None, 0, 0, 0},
        {8, 1, 8, Variant::None, 0, 0, 0},
        {0, 2, 8, Variant::None, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("family " + std::to_string(c.family) + " handle " + std::to_string(c.handle));
        FakeGhalInterface wa;
        CGen4SystemInstructionKernelProgram* p = nullptr;
        EXPECT_EQ(CGen4SystemInstructionKernelProgram::Create(
                      wa.GlobalData(), KernelFamily(c.family), CapsForCreate(c.family),
                      static_cast<GEN4_SIP_HANDLE>(c.handle), p),
                  c.result);
        if (c.result != 1)
        {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(VariantOf(p), c.variant);
        EXPECT_EQ(p->GetHandle(), c.handle);
        EXPECT_EQ(p->GetRoutineIndex(), c.handle - 1);
        EXPECT_EQ(p->GetPerThreadScratchSpaceSize(), c.scratch);
        EXPECT_EQ(p->GetProgram()->GetUsedSpace(), c.bytes);
        EXPECT_EQ(c.bytes, c.instructions * 16);
        // The context stays with the program, without a stream.
        ASSERT_NE(p->GetCodeGeneratorContext(), nullptr);
        EXPECT_EQ(p->GetCodeGeneratorContext()->GetStream(), nullptr);
        // The other unit-state facts keep the base values.
        EXPECT_EQ(p->GetBindingTableEntryCount(), 0u);
        EXPECT_EQ(p->GetGRFRegisterCount(), 0u);
        EXPECT_EQ(p->GetURBAllocationSize(), 0u);
        EXPECT_FALSE(p->GetNeedsSystemThread());
        EXPECT_EQ(p->GetSystemThreadBindingTableEntryCount(), 1u);
        EXPECT_EQ(p->GetSystemThreadBindingTableIndex(), 0u);
        CGen4SystemInstructionKernelProgram::Delete(p);
        EXPECT_EQ(p, nullptr);
    }
    CGen4SystemInstructionKernelProgram* none = nullptr;
    CGen4SystemInstructionKernelProgram::Delete(none);
    EXPECT_EQ(none, nullptr);
}

// A refused handle makes no context; the base stream exists.
TEST(CGen4SystemInstructionKernelProgram, RefusedHandleMakesNoContext)
{
    for (unsigned int handle : {0u, 3u})
    {
        SystemRoutineFixture f(7, static_cast<GEN4_SIP_HANDLE>(handle));
        EXPECT_EQ(f.program->Initialize(), 2u);
        EXPECT_EQ(f.program->GetCodeGeneratorContext(), nullptr);
        EXPECT_NE(f.program->GetProgram(), nullptr);
        EXPECT_EQ(f.program->GetPerThreadScratchSpaceSize(), 0u);
    }
}

// The scratch buffer the state cache makes for the mask-stack routine: MaxEUCount x
// ThreadsPerEU x 480 bytes.
TEST(CGen4SystemInstructionKernelProgram, ScratchBufferOfEveryFamily)
{
    const unsigned int bytes[][2] = {{3, 15360}, {4, 23040}, {6, 28800}, {7, 34560}};
    for (const auto& b : bytes)
    {
        const S3DKernelHardwareCapabilities& caps = KernelCapsOf(b[0]);
        EXPECT_EQ(caps.GetWord(KERNELCAPS_MAX_EU_COUNT) * caps.GetWord(KERNELCAPS_THREADS_PER_EU) *
                      cSIPScratchSizeInBytes[1],
                  b[1])
            << b[0];
        EXPECT_EQ(caps.GetWord(KERNELCAPS_SCRATCH_OFFSET_REGISTER), 0u);
        EXPECT_EQ(caps.GetWord(KERNELCAPS_SCRATCH_OFFSET_SUBREGISTER), 4u);
    }
    EXPECT_EQ(cSIPScratchSizeInBytes[0], 5280u);
    EXPECT_EQ(cSSIPEuRegisters[SIP_ROW_IF_STACK_COPY][0], 5088u);
    EXPECT_EQ(cSSIPEuRegisters[SIP_ROW_LOOP_STACK_COPY][1], 384u);
}

// The jumps' immediates: jump counts times JumpDistanceScale. Where they land is what the
// runs on the interpreter check (MaskStackRoutineOnTheInterpreterTest.cpp,
// DebugRoutineOnTheInterpreterTest.cpp).
TEST(CGen4SystemInstructionKernelProgram, JumpImmediates)
{
    struct Case
    {
        GEN4_SIP_HANDLE handle;
        unsigned int index;
        uint32_t family7; // the family-3 immediate is half of it
    };
    const Case cases[] = {
        {GEN4_SIP_HANDLE_MASK_STACK, 16, 266},      // over the repair block, to 150
        {GEN4_SIP_HANDLE_MASK_STACK, 17 + 2, 108},  // the repair's first jump, to its 57
        {GEN4_SIP_HANDLE_MASK_STACK, 17 + 59, 146}, // not an underflow: to its end
        {GEN4_SIP_HANDLE_MASK_STACK, 17 + 83, 10},  // past the refill after a pop
        {GEN4_SIP_HANDLE_DEBUG, 220, 266},          // over the repair block, to 354
        {GEN4_SIP_HANDLE_DEBUG, 374, 2},            // over the wait
    };
    for (const Case& c : cases)
    {
        SystemRoutineFixture f7(7, c.handle);
        SystemRoutineFixture f3(3, c.handle);
        ASSERT_EQ(f7.program->Initialize(), 1u);
        ASSERT_EQ(f3.program->Initialize(), 1u);
        DecodedInstruction d(7, f7.At(c.index));
        EXPECT_EQ(d->GetOpCode(), EU_OPCODE_JMPI) << c.index;
        EXPECT_EQ(f7.At(c.index).DW[3], c.family7) << c.index;
        EXPECT_EQ(f3.At(c.index).DW[3], c.family7 / 2) << c.index;
    }
    // The loops' whiles: back 6 and 10 instructions.
    SystemRoutineFixture debug(7, GEN4_SIP_HANDLE_DEBUG);
    ASSERT_EQ(debug.program->Initialize(), 1u);
    EXPECT_EQ(int16_t(debug.At(368).DW[3] & 0xFFFF), -12);
    EXPECT_EQ(int16_t(debug.At(412).DW[3] & 0xFFFF), -20);
}

// With 64 general registers the debug routine's save has 16 passes.
TEST(CGen4SystemInstructionKernelProgram, DebugRoutineOfSixtyFourRegisters)
{
    S3DKernelHardwareCapabilities caps = KernelCapsOf(7);
    caps.Word[KERNELCAPS_GRF_COUNT] = 64;
    EXPECT_EQ(RoutineBytes(7, GEN4_SIP_HANDLE_DEBUG, &caps).size(), 353u * 16);
    EXPECT_EQ(RoutineBytes(7, GEN4_SIP_HANDLE_MASK_STACK, &caps).size(), 165u * 16);
}

// After Initialize the context has no stream: a helper emits nothing and returns 2. So does
// one called before Initialize made the context.
TEST(CGen4SystemInstructionKernelProgram, HelpersOutsideABuildReturn2)
{
    typedef std::function<RETVAL(CGen4SystemInstructionKernelProgram&)> Helper;
    const Helper helpers[] = {
        [](CGen4SystemInstructionKernelProgram& p) { return p.Nop(); },
        [](CGen4SystemInstructionKernelProgram& p) { return p.Wait(); },
        [](CGen4SystemInstructionKernelProgram& p) { return p.While(-6); },
        [](CGen4SystemInstructionKernelProgram& p) { return p.Do(256); },
        [](CGen4SystemInstructionKernelProgram& p) { return p.PredicatedJump(3, false); },
        [](CGen4SystemInstructionKernelProgram& p) { return p.CalculateEuThreadIDOffset(480); },
        [](CGen4SystemInstructionKernelProgram& p) { return p.ScratchSpaceWrite(8, 0, 0, true); },
        [](CGen4SystemInstructionKernelProgram& p)
        { return p.ScratchSpaceRead(8, 0, EU_REGISTER_FILE_GRF, 4, 0, true); },
        [](CGen4SystemInstructionKernelProgram& p)
        { return p.CopyTwoRegisters(EU_REGISTER_FILE_MRF, 1, EU_REGISTER_FILE_GRF, 4); },
        [](CGen4SystemInstructionKernelProgram& p)
        { return p.PopDepthOffSoftwareDepthStack(GEN4_SIP_STACK_LSTACK); },
        [](CGen4SystemInstructionKernelProgram& p)
        { return p.ResetHardwareMask(GEN4_SIP_MASK_CMASK); },
        [](CGen4SystemInstructionKernelProgram& p) { return p.HandleMaskStackOverflowUnderflow(); },
        [](CGen4SystemInstructionKernelProgram& p) { return p.BuildMaskStackOverflowUnderflow(); },
        [](CGen4SystemInstructionKernelProgram& p) { return p.BuildDebug(); },
        [](CGen4SystemInstructionKernelProgram& p) { return p.FlushRenderCache(); },
    };
    FakeGhalInterface wa;
    CGen4SystemInstructionKernelProgram* built = nullptr;
    ASSERT_EQ(CGen4SystemInstructionKernelProgram::Create(wa.GlobalData(), KernelFamily(7),
                                                          KernelCapsOf(7),
                                                          GEN4_SIP_HANDLE_MASK_STACK, built),
              1u);
    SystemRoutineFixture unbuilt(7);
    for (const Helper& helper : helpers)
    {
        EXPECT_EQ(helper(*built), 2u);
        EXPECT_EQ(helper(*unbuilt.program), 2u);
    }
    EXPECT_EQ(built->GetProgram()->GetUsedSpace(), 165u * 16);
    CGen4SystemInstructionKernelProgram::Delete(built);
}

// Family 3's routines differ from family 7's only in the jump and loop immediates (half),
// the thread-slot multiplier (4 instead of 6), the render-cache flush offset and the sends.
TEST(CGen4SystemInstructionKernelProgram, FamiliesDifferOnlyWhereTheirCapabilitiesDo)
{
    for (GEN4_SIP_HANDLE handle : {GEN4_SIP_HANDLE_MASK_STACK, GEN4_SIP_HANDLE_DEBUG})
    {
        SCOPED_TRACE(handle);
        SystemRoutineFixture f7(7, handle);
        SystemRoutineFixture f3(3, handle);
        ASSERT_EQ(f7.program->Initialize(), 1u);
        ASSERT_EQ(f3.program->Initialize(), 1u);
        ASSERT_EQ(f7.Count(), f3.Count());
        unsigned int jumps = 0;
        unsigned int multipliers = 0;
        unsigned int flushOffsets = 0;
        unsigned int sends = 0;
        for (unsigned int i = 0; i < f7.Count(); ++i)
        {
            const SEUInstruction a = f7.At(i);
            const SEUInstruction b = f3.At(i);
            if (std::memcmp(&a, &b, sizeof(a)) == 0)
            {
                continue;
            }
            DecodedInstruction da(7, a);
            DecodedInstruction db(3, b);
            ASSERT_EQ(da->GetOpCode(), db->GetOpCode()) << i;
            // Apart from the immediate (and a send's function field), the images agree.
            SEUInstruction a3 = a;
            SEUInstruction b3 = b;
            a3.DW[3] = b3.DW[3] = 0;
            a3.Set(EU_FIELD_SHARED_FUNCTION_ID, 0);
            b3.Set(EU_FIELD_SHARED_FUNCTION_ID, 0);
            EXPECT_EQ(std::memcmp(&a3, &b3, sizeof(a3)), 0) << i << ": " << f7.Line(i);
            const uint32_t ia = a.DW[3];
            const uint32_t ib = b.DW[3];
            switch (da->GetOpCode())
            {
            case EU_OPCODE_JMPI:
                EXPECT_EQ(ia, 2 * ib) << i;
                ++jumps;
                break;
            case EU_OPCODE_WHILE:
                EXPECT_EQ(int16_t(ia & 0xFFFF), 2 * int16_t(ib & 0xFFFF)) << i;
                ++jumps;
                break;
            case EU_OPCODE_MUL:
                EXPECT_EQ(ia, 0x00060006u) << i;
                EXPECT_EQ(ib, 0x00040004u) << i;
                ++multipliers;
                break;
            case EU_OPCODE_ADD:
                EXPECT_EQ(ia, 380160u) << i;
                EXPECT_EQ(ib, 168960u) << i;
                ++flushOffsets;
                break;
            case EU_OPCODE_SEND:
                ++sends;
                break;
            default:
                ADD_FAILURE() << i << ": " << f7.Line(i) << " / " << f3.Line(i);
                break;
            }
        }
        const bool debug = handle == GEN4_SIP_HANDLE_DEBUG;
        // Jumps: the routine's, the repair block's 12 and, in the debug routine, the wait's
        // and the two loops' whiles.
        EXPECT_EQ(jumps, debug ? 1u + 12 + 1 + 2 : 1u + 12);
        EXPECT_EQ(multipliers, debug ? 5u : 1u);
        EXPECT_EQ(flushOffsets, debug ? 1u : 0u);
        EXPECT_GT(sends, 0u);
    }
}

// Every creation under allocation failure: a failure ends the build with 8, nothing is
// made and nothing leaks. The context's constructor makes tables it can do without (a table
// that cannot be had starts empty), so those steps build the whole routine, as the last step
// does.
TEST(CGen4SystemInstructionKernelProgram, CreateUnderAllocationFailure)
{
    struct Case
    {
        unsigned int family;
        GEN4_SIP_HANDLE handle;
        unsigned int bytes;
    };
    for (const Case& c :
         {Case{7, GEN4_SIP_HANDLE_MASK_STACK, 2640}, Case{7, GEN4_SIP_HANDLE_DEBUG, 6928},
          Case{3, GEN4_SIP_HANDLE_MASK_STACK, 2640}, Case{3, GEN4_SIP_HANDLE_DEBUG, 6928}})
    {
        SCOPED_TRACE(c.family);
        SCOPED_TRACE(c.handle);
        FakeGhalInterface wa;
        unsigned int refused = 0;
        unsigned int built = 0;
        ForEachAllocationFailure(
            [&](AllocFailurePoint& point)
            {
                CGen4SystemInstructionKernelProgram* p = nullptr;
                point.Arm();
                const RETVAL result = CGen4SystemInstructionKernelProgram::Create(
                    wa.GlobalData(), KernelFamily(c.family), KernelCapsOf(c.family), c.handle, p);
                const bool fired = point.Disarm();
                if (result == 8)
                {
                    EXPECT_TRUE(fired);
                    EXPECT_EQ(p, nullptr);
                    ++refused;
                }
                else
                {
                    ASSERT_EQ(result, 1u);
                    ASSERT_NE(p, nullptr);
                    EXPECT_EQ(p->GetProgram()->GetUsedSpace(), c.bytes);
                    built += fired ? 1 : 0;
                }
                CGen4SystemInstructionKernelProgram::Delete(p);
            });
        // The program, its stream and its chunks, the context and its five parts.
        EXPECT_GE(refused, 8u) << built;
    }
}

// A helper whose instruction cannot be stored returns that result at once.
TEST(CGen4SystemInstructionKernelProgram, HelperStopsAtTheFirstFailedInstruction)
{
    ForEachAllocationFailure(
        [](AllocFailurePoint& point)
        {
            SystemRoutineFixture f(7);
            ASSERT_EQ(f.Attach(), 1u);
            point.Arm();
            // The first instruction takes the stream's first chunk.
            const RETVAL result =
                f.program->ScratchSpaceRead(8, 0, EU_REGISTER_FILE_GRF, 4, 0, true);
            if (point.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(f.Count(), 0u);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(f.Count(), 6u);
            }
        });
}
} // namespace gfxtest
