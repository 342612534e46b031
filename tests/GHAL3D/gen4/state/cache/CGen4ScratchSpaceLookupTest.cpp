// Tests of the thread counts of the programmable units and of the scratch-block lookup: the
// budgets that cut the thread counts of heavy spillers, per family; one block per unit even
// for equal sizes; no block for a kernel that does not spill; revalidation and loss; a block
// looked up again when the thread count followed a changed URB maximum while the kernel stayed
// (so threads x size never exceeds the block); a full cache; allocation failure.
#include <gtest/gtest.h>

#include "support/AllocFailure.h"
#include "support/Gen4RecordLookupFixture.h"

using namespace GHAL3D;
using gfxtest::RecordLookupHarness;
using gfxtest::ScratchKernel;

namespace
{
constexpr GEN4_FIXED_FUNCTION_UNIT VS = GEN4_FIXED_FUNCTION_UNIT_VS;
constexpr GEN4_FIXED_FUNCTION_UNIT GS = GEN4_FIXED_FUNCTION_UNIT_GS;
constexpr GEN4_FIXED_FUNCTION_UNIT CLIP = GEN4_FIXED_FUNCTION_UNIT_CLIP;
constexpr GEN4_FIXED_FUNCTION_UNIT SF = GEN4_FIXED_FUNCTION_UNIT_SF;
constexpr GEN4_FIXED_FUNCTION_UNIT WM = GEN4_FIXED_FUNCTION_UNIT_WM;

struct ThreadCase
{
    unsigned int family;
    unsigned int vertexScratch, geometryScratch, pixelScratch;
    unsigned int geometryMaximum, clipperMaximum;
    unsigned int vs, gs, clip, sf, wm; // expected
};

class ScratchLookup : public ::testing::Test
{
protected:
    void Units(bool vertex, bool geometry, bool pixel) const
    {
        uint8_t* unit = h.Ctx().Gen4.UnitEnables;
        unit[GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED] = vertex;
        unit[GEN4_UNIT_ENABLE_GS_NEEDED] = geometry;
        unit[GEN4_UNIT_ENABLE_WM_BOUND] = pixel;
    }
    void Kernels(unsigned int vertex, unsigned int geometry, unsigned int pixel) const
    {
        RecordLookupProbe& p = h.Probe();
        p.vertex.reset(new ScratchKernel<RecordLookupProbe::Program<17>>(vertex));
        p.geometry.reset(new ScratchKernel<RecordLookupProbe::Program<18>>(geometry));
        p.pixel.reset(new ScratchKernel<RecordLookupProbe::Program<21>>(pixel));
    }
    void Maxima(unsigned int geometry, unsigned int clipper) const
    {
        h.Ctx().Gen4.URBAllocation[GEN4_URB_UNIT_GS][GEN4_URB_ALLOCATION_THREADS] = geometry;
        h.Ctx().Gen4.URBAllocation[GEN4_URB_UNIT_CLIP][GEN4_URB_ALLOCATION_THREADS] = clipper;
    }
    using RecordLookupProbe = gfxtest::RecordLookupProbe;
    RecordLookupHarness h;
};

TEST(ScratchThreadCounts, BudgetsLimitTheThreadsOfHeavySpillersPerFamily)
{
    const ThreadCase cases[] = {
        // Family 7: 262144 / 4096 = 64 below 72; 1024 keeps 72; 131072 / 8192 = 16 below the
        // maximum 32; 1048576 / 2 MB = 0 raised to 1.
        {7, 4096, 8192, 2097152, 32, 16, 64, 16, 16, 48, 1},
        {7, 1024, 0, 0, 32, 16, 72, 32, 16, 48, 72},
        // 131072 / 131072 = 1, rounded down to the granularity 2 gives 0, raised to 1.
        {7, 0, 131072, 0, 32, 2, 72, 1, 2, 48, 72},
        // Family 3: maxima 16 (VS), 24 (SF) and 32 (WM); granularity 1.
        {3, 8192, 65536, 65536, 2, 2, 16, 2, 2, 24, 16},
        {3, 65536, 131072, 0, 2, 2, 4, 1, 2, 24, 32},
        // Family 4 and 6 windower maxima 40 and 50.
        {4, 0, 0, 0, 2, 2, 16, 2, 2, 24, 40},
        {6, 0, 0, 1024, 2, 2, 32, 2, 2, 24, 50},
    };
    for (const ThreadCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "family " << c.family << " vs " << c.vertexScratch
                                        << " gs " << c.geometryScratch << " wm " << c.pixelScratch);
        RecordLookupHarness h(c.family);
        gfxtest::RecordLookupProbe& p = h.Probe();
        p.vertex.reset(new ScratchKernel<gfxtest::RecordLookupProbe::Program<17>>(c.vertexScratch));
        p.geometry.reset(
            new ScratchKernel<gfxtest::RecordLookupProbe::Program<18>>(c.geometryScratch));
        p.pixel.reset(new ScratchKernel<gfxtest::RecordLookupProbe::Program<21>>(c.pixelScratch));
        uint8_t* unit = h.Ctx().Gen4.UnitEnables;
        unit[GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED] = 1;
        unit[GEN4_UNIT_ENABLE_GS_NEEDED] = 1;
        unit[GEN4_UNIT_ENABLE_WM_BOUND] = 1;
        h.Ctx().Gen4.URBAllocation[GEN4_URB_UNIT_GS][GEN4_URB_ALLOCATION_THREADS] =
            c.geometryMaximum;
        h.Ctx().Gen4.URBAllocation[GEN4_URB_UNIT_CLIP][GEN4_URB_ALLOCATION_THREADS] =
            c.clipperMaximum;
        EXPECT_EQ(p.GetScratchSpaceSize(), 1u);
        EXPECT_EQ(p.GetThreadCount(VS), c.vs);
        EXPECT_EQ(p.GetThreadCount(GS), c.gs);
        EXPECT_EQ(p.GetThreadCount(CLIP), c.clip);
        EXPECT_EQ(p.GetThreadCount(SF), c.sf);
        EXPECT_EQ(p.GetThreadCount(WM), c.wm);
    }
}

TEST_F(ScratchLookup, UnitsThatRunNoKernelOrAHeldBackGeometryUnitKeepTheirMaxima)
{
    Kernels(4096, 8192, 2097152);
    Maxima(32, 16);
    Units(false, false, false);
    EXPECT_EQ(h.Probe().GetScratchSpaceSize(), 1u);
    EXPECT_EQ(h.Probe().GetThreadCount(VS), 72u);
    EXPECT_EQ(h.Probe().GetThreadCount(GS), 32u);
    EXPECT_EQ(h.Probe().GetThreadCount(WM), 72u);
    // The setup-kernel flag leaves the geometry count at the URB maximum.
    Units(true, true, true);
    h.Ctx().Gen4.SetupKernelPresent = 1;
    EXPECT_EQ(h.Probe().GetScratchSpaceSize(), 1u);
    EXPECT_EQ(h.Probe().GetThreadCount(VS), 64u);
    EXPECT_EQ(h.Probe().GetThreadCount(GS), 32u);
    EXPECT_EQ(h.Probe().GetThreadCount(WM), 1u);
}

TEST_F(ScratchLookup, EachUnitGetsItsOwnBlockOfThreadsTimesSize)
{
    RecordLookupProbe& p = h.Probe();
    h.Dirty({RecordLookupProbe::kVertexShaderKernelProgramBit,
             RecordLookupProbe::kPixelShaderKernelProgramBit});
    unsigned int vertex = 0;
    unsigned int pixel = 0;
    EXPECT_EQ(p.GetScratchSpace(16, 2048, VS, vertex), 1u);
    EXPECT_EQ(p.GetScratchSpace(16, 2048, WM, pixel), 1u);
    ASSERT_NE(vertex, 0u);
    ASSERT_NE(pixel, 0u);
    EXPECT_NE(vertex, pixel);
    EXPECT_EQ(h.Count<22>(), 2u);
    EXPECT_EQ(h.EntryOf<22>(vertex)->GetDataSize(), 16u * 2048u);
    const SGen4ScratchSpaceStateCacheKey expected = {16, 2048, WM};
    EXPECT_TRUE(p.Working<22>() == expected);
    // The same request finds the same block.
    unsigned int again = 0;
    EXPECT_EQ(p.GetScratchSpace(16, 2048, VS, again), 1u);
    EXPECT_EQ(again, vertex);
    EXPECT_EQ(h.Count<22>(), 2u);
}

TEST_F(ScratchLookup, AKernelWithoutScratchNeedsNoBlock)
{
    RecordLookupProbe& p = h.Probe();
    h.Dirty({RecordLookupProbe::kGeometryShaderKernelProgramBit});
    unsigned int handle = 5;
    EXPECT_EQ(p.GetScratchSpace(32, 0, GS, handle), 1u);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(h.Count<22>(), 0u);
    // And so with the bit clear.
    h.Dirty({});
    EXPECT_EQ(p.GetScratchSpace(32, 0, GS, handle), 1u);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(h.Count<22>(), 0u);
}

TEST_F(ScratchLookup, AClearKernelBitKeepsTheBlockAndPlacesItAgainAfterALoss)
{
    RecordLookupProbe& p = h.Probe();
    h.Dirty({RecordLookupProbe::kClipperKernelProgramBit});
    unsigned int handle = 0;
    ASSERT_EQ(p.GetScratchSpace(16, 1024, CLIP, handle), 1u);
    const unsigned int first = handle;
    h.Dirty({});
    p.Working<22>() = SGen4ScratchSpaceStateCacheKey{};
    EXPECT_EQ(p.GetScratchSpace(16, 1024, CLIP, handle), 1u);
    EXPECT_EQ(handle, first);
    h.LoseGeneralStateHeap();
    ASSERT_TRUE(h.EntryOf<22>(handle)->IsLost());
    EXPECT_EQ(p.GetScratchSpace(16, 1024, CLIP, handle), 1u);
    EXPECT_EQ(handle, first);
    EXPECT_FALSE(h.EntryOf<22>(handle)->IsLost());
    EXPECT_EQ(h.Count<22>(), 1u);
    // A unit above the windower only ever revalidates.
    unsigned int other = handle;
    h.Dirty({RecordLookupProbe::kVertexShaderKernelProgramBit});
    EXPECT_EQ(p.GetScratchSpace(8, 4096, static_cast<GEN4_FIXED_FUNCTION_UNIT>(5), other), 1u);
    EXPECT_EQ(other, handle);
    EXPECT_EQ(h.Count<22>(), 1u);
}

TEST_F(ScratchLookup, ABlockIsLookedUpAgainWhenTheThreadCountFollowedTheURBMaximum)
{
    // The geometry kernel stays (its kernel bit clear) while the URB allocation's thread
    // maximum changes: the count follows it, and the block must grow with it.
    RecordLookupProbe& p = h.Probe();
    Kernels(0, 4096, 0);
    Units(false, true, false);
    h.StateProcessor()->SetGeometryShaderURBAllocationInfo(8, 4, 8);
    // Byte-packed fields are copied out before a check: the check takes a reference,
    // which would be misaligned.
    const uint32_t threads =
        h.Ctx().Gen4.URBAllocation[GEN4_URB_UNIT_GS][GEN4_URB_ALLOCATION_THREADS];
    ASSERT_EQ(threads, 8u);
    h.Dirty({RecordLookupProbe::kGeometryShaderKernelProgramBit});
    ASSERT_EQ(p.GetScratchSpaceSize(), 1u);
    unsigned int handle = 0;
    ASSERT_EQ(p.GetScratchSpace(p.GetThreadCount(GS), 4096, GS, handle), 1u);
    const unsigned int small = handle;
    EXPECT_EQ(h.EntryOf<22>(small)->GetDataSize(), 8u * 4096u);

    h.Dirty({});
    h.StateProcessor()->SetGeometryShaderURBAllocationInfo(8, 4, 24);
    ASSERT_EQ(p.GetScratchSpaceSize(), 1u);
    ASSERT_EQ(p.GetThreadCount(GS), 24u);
    EXPECT_EQ(h.Settled([&] { return p.GetScratchSpace(p.GetThreadCount(GS), 4096, GS, handle); }),
              1u);
    ASSERT_NE(handle, 0u);
    EXPECT_NE(handle, small);
    const SGen4ScratchSpaceStateCacheKey grown = {24, 4096, GS};
    EXPECT_TRUE(h.EntryOf<22>(handle)->GetKey() == grown);
    EXPECT_GE(h.EntryOf<22>(handle)->GetDataSize(), p.GetThreadCount(GS) * 4096u);
    // A changed per-thread size alone is looked up again too.
    EXPECT_EQ(h.Settled([&] { return p.GetScratchSpace(24, 8192, GS, handle); }), 1u);
    EXPECT_EQ(h.EntryOf<22>(handle)->GetDataSize(), 24u * 8192u);
    // A handle 0 with a size to serve (a record whose key was cleared) gets its block.
    unsigned int cleared = 0;
    EXPECT_EQ(p.GetScratchSpace(24, 8192, GS, cleared), 1u);
    EXPECT_EQ(cleared, handle);
}

TEST_F(ScratchLookup, AFullCacheRefusesANewBlock)
{
    RecordLookupProbe& p = h.Probe();
    h.Dirty({RecordLookupProbe::kVertexShaderKernelProgramBit});
    for (unsigned int i = 1; i <= 128; ++i)
    {
        unsigned int handle = 0;
        ASSERT_EQ(h.Settled([&] { return p.GetScratchSpace(i, 16, VS, handle); }), 1u) << i;
    }
    unsigned int handle = 9;
    EXPECT_EQ(p.GetScratchSpace(200, 16, VS, handle), 0x20004u);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(h.Count<22>(), 128u);
}

TEST(ScratchLookupAllocation, EveryFailureLeavesNoBlockAndNoLeak)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            RecordLookupHarness h;
            h.Dirty({gfxtest::RecordLookupProbe::kVertexShaderKernelProgramBit});
            unsigned int handle = 0;
            point.Arm();
            const RETVAL result = h.Probe().GetScratchSpace(16, 4096, VS, handle);
            if (point.Disarm())
            {
                EXPECT_FALSE(Succeeded(result));
                if (handle != 0)
                {
                    EXPECT_EQ(h.Count<22>(), 1u);
                }
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_NE(handle, 0u);
            }
        });
}
} // namespace
