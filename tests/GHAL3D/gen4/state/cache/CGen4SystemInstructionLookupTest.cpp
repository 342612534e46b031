// Tests of the system-routine getters of the Gen4 cache manager: nothing built without a
// stack-overflow request; one routine and one pointer record for the first request, found by
// the next; the pointer command copied into the context; the system-thread buffer sized for
// every hardware thread of the family; the buffer handed to the resource manager, or none.
#include <cstring>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/processor/CGen4PrivateResourceManager.h"
#include "support/AllocFailure.h"
#include "support/Gen4RecordLookupFixture.h"

using namespace GHAL3D;
using gfxtest::RecordLookupHarness;
using gfxtest::RecordLookupProbe;

namespace
{
constexpr unsigned int kSystemInstructionBit = 54;

CGen4PrivateResourceManager* ResourceManagerOf(const RecordLookupHarness& h)
{
    return dynamic_cast<CGen4PrivateResourceManager*>(h.StateProcessor()->ResourceManager());
}

TEST(SystemInstructionLookup, WithoutARequestNothingIsBuilt)
{
    RecordLookupHarness h;
    RecordLookupProbe& p = h.Probe();
    h.Dirty({kSystemInstructionBit});
    p.m_CurrentKernelProgramHandles[GEN4_KERNEL_PROGRAM_SYSTEM_INSTRUCTION] = 5;
    p.m_CurrentSystemInstructionPointerHandle = 6;
    EXPECT_EQ(p.GetSystemInstructionState(), 1u);
    EXPECT_EQ(p.m_CurrentKernelProgramHandles[GEN4_KERNEL_PROGRAM_SYSTEM_INSTRUCTION], 0u);
    EXPECT_EQ(p.m_CurrentSystemInstructionPointerHandle, 0u);
    EXPECT_EQ(h.Count<23>() + h.Count<24>() + h.Count<25>(), 0u);
    unsigned int buffer = 9;
    EXPECT_EQ(p.GetSystemInstructionResource(buffer), 1u);
    EXPECT_EQ(buffer, 0u);
    EXPECT_EQ(h.Count<25>(), 0u);
    unsigned int kernel = 9;
    EXPECT_EQ(p.GetSystemInstructionKernelProgram(kernel), 1u);
    EXPECT_EQ(kernel, 0u);
}

TEST(SystemInstructionLookup, TheFirstRequestBuildsTheRoutineAndItsPointerAndTheNextFindsThem)
{
    RecordLookupHarness h;
    RecordLookupProbe& p = h.Probe();
    for (unsigned int unit = 0; unit < GEN4_SYSTEM_ROUTINE_REQUEST_COUNT; ++unit)
    {
        SCOPED_TRACE(unit);
        std::memset(h.Ctx().Gen4.SystemRoutineRequests, 0, GEN4_SYSTEM_ROUTINE_REQUEST_COUNT);
        h.Ctx().Gen4.SystemRoutineRequests[unit] = 1;
        h.Ctx().SetDirectStateDirtyFlags(0, 0);
        ASSERT_EQ(h.Settled([&] { return p.GetSystemInstructionState(); }), 1u);
        EXPECT_EQ(h.Count<23>(), 1u);
        EXPECT_EQ(h.Count<24>(), 1u);
        const unsigned int kernel =
            p.m_CurrentKernelProgramHandles[GEN4_KERNEL_PROGRAM_SYSTEM_INSTRUCTION];
        ASSERT_NE(kernel, 0u);
        EXPECT_EQ(p.Working<23>().SystemRoutine, unsigned(GEN4_SIP_HANDLE_MASK_STACK));
        EXPECT_EQ(p.Working<24>().KernelHandle, kernel);
        ASSERT_NE(p.m_CurrentSystemInstructionPointerHandle, 0u);
        ASSERT_NE(p.SystemInstructionKernelProgram(), nullptr);
        // The pointer record went into the context's command image, marked dirty.
        const auto* pointer = h.EntryOf<24>(p.m_CurrentSystemInstructionPointerHandle);
        EXPECT_EQ(std::memcmp(&h.Ctx().Hardware.SystemInstructionPointer, pointer->GetData(), 8),
                  0);
        EXPECT_TRUE(h.Ctx().IsDirectStateDirty(DIRECT_STATE_DIRTY_SYSTEM_INSTRUCTION_POINTER));
    }
}

TEST(SystemInstructionLookup, TheThreadBufferHoldsASliceForEveryHardwareThread)
{
    // EUs times threads per EU: 12 x 6 in family 7, 8 x 4 in family 3.
    for (const auto& c : {std::pair<unsigned int, unsigned int>{7, 72}, {3, 32}})
    {
        SCOPED_TRACE(c.first);
        RecordLookupHarness h(c.first);
        RecordLookupProbe& p = h.Probe();
        h.Ctx().Gen4.SystemRoutineRequests[GEN4_SYSTEM_ROUTINE_REQUEST_WINDOWER] = 1;
        ASSERT_EQ(h.Settled([&] { return p.GetSystemInstructionState(); }), 1u);
        const unsigned int s = p.SystemInstructionKernelProgram()->GetPerThreadScratchSpaceSize();
        ASSERT_GT(s, 0u);
        unsigned int buffer = 0;
        ASSERT_EQ(p.GetSystemInstructionResource(buffer), 1u);
        EXPECT_EQ(p.Working<25>().Size, c.second * s);
        ASSERT_NE(buffer, 0u);
        EXPECT_NE(h.StateProcessor()->GetSurfaceState(buffer), nullptr);
        EXPECT_NE(p.m_CurrentSystemThreadResourceHandle, 0u);
        // Found again, not made again.
        unsigned int again = 0;
        ASSERT_EQ(p.GetSystemInstructionResource(again), 1u);
        EXPECT_EQ(again, buffer);
        EXPECT_EQ(h.Count<25>(), 1u);

        // Activation hands the buffer's resource to the resource manager.
        CGen4PrivateResourceManager* resources = ResourceManagerOf(h);
        ASSERT_NE(resources, nullptr);
        EXPECT_EQ(p.SetSystemInstructionStateActive(), 1u);
        EXPECT_EQ(resources->GetActiveSystemThreadBuffer(),
                  h.StateProcessor()->GetSurfaceState(buffer)->GetResource());
    }
}

TEST(SystemInstructionLookup, WithoutABufferActivationPassesNoResource)
{
    RecordLookupHarness h;
    RecordLookupProbe& p = h.Probe();
    CGen4PrivateResourceManager* resources = ResourceManagerOf(h);
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(p.SetSystemInstructionStateActive(), 1u);
    EXPECT_EQ(resources->GetActiveSystemThreadBuffer(), nullptr);
}

TEST(SystemInstructionLookupAllocation, EveryFailureLeavesTheHandlesZeroAndLeaksNothing)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            RecordLookupHarness h;
            RecordLookupProbe& p = h.Probe();
            h.Ctx().Gen4.SystemRoutineRequests[GEN4_SYSTEM_ROUTINE_REQUEST_VERTEX_SHADER] = 1;
            point.Arm();
            const RETVAL result = p.GetSystemInstructionState();
            // Some allocations of the routine's assembly fall back when they fail; whatever
            // the word, a pointer handle exists exactly when the state was built.
            const bool failed = point.Disarm();
            EXPECT_EQ(p.m_CurrentSystemInstructionPointerHandle != 0, Succeeded(result));
            if (!Succeeded(result))
            {
                EXPECT_TRUE(failed);
            }
        });
}
} // namespace
