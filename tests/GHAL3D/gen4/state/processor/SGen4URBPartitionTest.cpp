// Tests of the URB fit: the capability words it reads, worked partitions of every rule, and a
// seeded property run over random legal pipelines of every family and work-around variant:
// the fit ends, fills the URB exactly, keeps every unit within its limits, relaxes only what
// must be relaxed, and fails exactly when not even the smallest partition fits.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/state/processor/SGen4URBPartition.h"
#include "support/FakeGhalInterface.h"

using namespace GHAL3D;
using G4HDL::S3DHardwareCapabilities;

namespace
{
const unsigned int kFamilies[] = {3, 4, 6, 7};

// The family's capability record, with the work-around bits given as (byte, mask) pairs set.
S3DHardwareCapabilities
CapsOf(unsigned int family, std::initializer_list<std::pair<unsigned int, unsigned char>> wa = {})
{
    gfxtest::FakeGhalInterface ghal;
    for (const auto& bit : wa)
    {
        ghal.Set(bit.first, bit.second);
    }
    S3DHardwareCapabilities caps{};
    EXPECT_TRUE(G4HDL::InitializeCaps(ghal.GlobalData(), family, &caps, nullptr, nullptr));
    return caps;
}

// Topologies and fill modes by name.
constexpr unsigned int kPointList = 0;
constexpr unsigned int kTriangleList = 10;
constexpr unsigned int kTriangleStripWithAdjacency = 13;
constexpr unsigned int kSolid = 0;
constexpr unsigned int kWireframe = 1;
constexpr unsigned int kPoint = 2;

// A request with the kernels given as URB allocation sizes (0: no kernel) and everything else
// plain: triangle lists, solid fills, no constants, pixel work on.
SGen4URBPartitionRequest Request(unsigned int family, unsigned int vs, unsigned int gs,
                                 unsigned int clip, unsigned int sf)
{
    SGen4URBPartitionRequest r;
    const unsigned int sizes[] = {vs, gs, clip, sf};
    for (unsigned int u = 0; u < GEN4_URB_UNIT_CS; ++u)
    {
        r.HasKernel[u] = sizes[u] != 0;
        r.KernelAllocationSize[u] = sizes[u];
    }
    r.ConstantBufferSizeLowerBound = family == 7 ? 1 : 0;
    r.ConstantBufferSizeUpperBound = 1312;
    r.VertexFetchOutputSize = 64;
    r.ApiTopology = r.ClipperTopology = kTriangleList;
    r.PixelWork = true;
    return r;
}

struct Expected
{
    unsigned int entries, size, threads, rows;
};

void ExpectPartition(const SGen4URBPartition& p, const Expected (&e)[kGen4UnitCount])
{
    static const char* const kNames[] = {"VS", "GS", "CLIP", "SF", "CS"};
    for (unsigned int u = 0; u < kGen4UnitCount; ++u)
    {
        SCOPED_TRACE(kNames[u]);
        EXPECT_EQ(p.Unit[u].Entries, e[u].entries);
        EXPECT_EQ(p.Unit[u].EntrySize, e[u].size);
        EXPECT_EQ(p.Unit[u].Threads, e[u].threads);
        EXPECT_EQ(p.Unit[u].Rows, e[u].rows);
    }
}

SGen4URBPartition Fit(const S3DHardwareCapabilities& caps, const SGen4URBPartitionRequest& r,
                      RETVAL expectedResult = 1)
{
    SGen4URBPartition p;
    EXPECT_EQ(FitURBPartition(caps, r, p), expectedResult);
    return p;
}
} // namespace

// The limits of the fit, word by word, as each family's record holds them.
TEST(URBPartitionCapabilities, EachFamilyHoldsItsLimits)
{
    struct Row
    {
        unsigned int word;
        unsigned int value[4]; // families 3, 4, 6, 7
    };
    const Row kRows[] = {
        {G4HDL::HWCAPS_URB_ROW_SIZE, {64, 64, 64, 64}},
        {G4HDL::HWCAPS_URB_ALLOCATION_UNIT, {32, 32, 32, 32}},
        {G4HDL::HWCAPS_URB_SIZE, {16384, 16384, 24576, 65536}},
        {G4HDL::HWCAPS_MIN_VS_URB_ENTRY_SIZE, {1, 1, 1, 1}},
        {G4HDL::HWCAPS_MAX_VS_URB_ENTRY_SIZE, {32, 32, 32, 32}},
        {G4HDL::HWCAPS_MIN_GS_URB_ENTRIES, {1, 1, 1, 0}},
        {G4HDL::HWCAPS_MAX_GS_URB_ENTRIES, {32, 32, 32, 32}},
        {G4HDL::HWCAPS_MIN_GS_URB_ENTRY_SIZE, {1, 1, 1, 1}},
        {G4HDL::HWCAPS_MAX_GS_URB_ENTRY_SIZE, {32, 32, 32, 32}},
        {G4HDL::HWCAPS_MIN_GS_THREADS, {1, 1, 1, 1}},
        {G4HDL::HWCAPS_MAX_GS_THREADS, {2, 2, 2, 32}},
        {G4HDL::HWCAPS_MIN_GS_STREAM_OUTPUT_THREADS, {1, 1, 1, 1}},
        {G4HDL::HWCAPS_MAX_GS_STREAM_OUTPUT_THREADS, {1, 1, 1, 32}},
        {G4HDL::HWCAPS_GS_URB_ENTRIES_THREAD_FACTOR, {2, 2, 2, 2}},
        {G4HDL::HWCAPS_MIN_CLIP_URB_ENTRIES, {1, 1, 1, 0}},
        {G4HDL::HWCAPS_MAX_CLIP_URB_ENTRIES, {32, 32, 32, 32}},
        {G4HDL::HWCAPS_MIN_CLIP_URB_ENTRY_SIZE, {1, 1, 1, 1}},
        {G4HDL::HWCAPS_MAX_CLIP_URB_ENTRY_SIZE, {32, 32, 32, 32}},
        {G4HDL::HWCAPS_MIN_CLIP_THREADS, {1, 1, 1, 1}},
        {G4HDL::HWCAPS_MAX_CLIP_THREADS, {2, 2, 2, 16}},
        {G4HDL::HWCAPS_CLIP_URB_ENTRIES_THREAD_FACTOR, {2, 2, 2, 2}},
        {G4HDL::HWCAPS_MIN_SF_URB_ENTRIES, {1, 1, 1, 1}},
        {G4HDL::HWCAPS_MAX_SF_URB_ENTRIES, {64, 64, 64, 128}},
        {G4HDL::HWCAPS_MIN_SF_URB_ENTRIES_PREFERRED, {2, 2, 2, 48}},
        {G4HDL::HWCAPS_MAX_SF_URB_ENTRIES_PREFERRED, {48, 48, 48, 128}},
        {G4HDL::HWCAPS_MIN_SF_URB_ENTRY_SIZE, {1, 1, 1, 1}},
        {G4HDL::HWCAPS_MAX_SF_URB_ENTRY_SIZE, {32, 32, 32, 64}},
        {G4HDL::HWCAPS_MIN_CS_URB_ENTRIES, {0, 0, 0, 0}},
        {G4HDL::HWCAPS_MAX_CS_URB_ENTRIES, {4, 4, 4, 4}},
        {G4HDL::HWCAPS_MIN_CS_URB_ENTRY_SIZE, {1, 1, 1, 1}},
        {G4HDL::HWCAPS_MAX_CS_URB_ENTRY_SIZE, {32, 32, 32, 32}},
        {G4HDL::HWCAPS_VS_UNIT_STATE_ALIGNMENT, {32, 32, 32, 32}},
        {G4HDL::HWCAPS_GS_UNIT_STATE_ALIGNMENT, {32, 32, 32, 32}},
        {G4HDL::HWCAPS_CLIP_UNIT_STATE_ALIGNMENT, {32, 32, 32, 32}},
        {G4HDL::HWCAPS_SF_UNIT_STATE_ALIGNMENT, {32, 32, 32, 32}},
        {G4HDL::HWCAPS_WM_UNIT_STATE_ALIGNMENT, {32, 32, 32, 32}},
        {G4HDL::HWCAPS_CC_UNIT_STATE_ALIGNMENT, {64, 64, 64, 64}},
        {G4HDL::HWCAPS_SAMPLER_STATE_ALIGNMENT, {32, 32, 32, 32}},
        {G4HDL::HWCAPS_VIEWPORT_STATE_ALIGNMENT, {32, 32, 32, 32}},
        {G4HDL::HWCAPS_SCRATCH_SPACE_ALIGNMENT, {1024, 1024, 1024, 1024}},
        {G4HDL::HWCAPS_CONSTANT_BUFFER_ALIGNMENT, {64, 64, 64, 64}},
        {G4HDL::HWCAPS_KERNEL + G4HDL::KERNELCAPS_GRF_BLOCK_SIZE, {16, 16, 16, 16}},
        {G4HDL::HWCAPS_KERNEL + G4HDL::KERNELCAPS_MIN_SCRATCH_SIZE, {1024, 1024, 1024, 1024}},
        {G4HDL::HWCAPS_KERNEL + G4HDL::KERNELCAPS_MAX_SCRATCH_SIZE,
         {2097152, 2097152, 2097152, 2097152}},
        {G4HDL::HWCAPS_KERNEL + G4HDL::KERNELCAPS_KERNEL_ALIGNMENT, {64, 64, 64, 64}},
    };
    const unsigned int kChoices[4][11] = {
        {8, 12, 16, 32, 32, 32, 32, 32, 32, 32, 32},
        {8, 12, 16, 32, 32, 32, 32, 32, 32, 32, 32},
        {8, 12, 16, 32, 64, 64, 64, 64, 64, 64, 64},
        {8, 12, 16, 32, 64, 96, 128, 168, 192, 224, 256},
    };
    for (unsigned int f = 0; f < 4; ++f)
    {
        SCOPED_TRACE(kFamilies[f]);
        const S3DHardwareCapabilities caps = CapsOf(kFamilies[f]);
        for (const Row& row : kRows)
        {
            EXPECT_EQ(caps.GetWord(row.word), row.value[f]) << "word " << row.word;
        }
        ASSERT_EQ(G4HDL::VSURBEntryChoiceCount(caps), 11u);
        for (unsigned int i = 0; i < 11; ++i)
        {
            EXPECT_EQ(caps.GetWord(G4HDL::HWCAPS_VS_URB_ENTRY_CHOICES + i), kChoices[f][i]);
        }
    }
}

// Family 3, VS kernel of 4 rows, CLIP and SF kernels of 2, no GS, no constants: 32 x 4 +
// 32 x 2 + 48 x 2 = 288 rows of 256; SF is fitted to (256 - 192) / 2 = 32 entries.
TEST(URBPartition, SqueezingStripsFansFitsTheFirstFamily)
{
    const SGen4URBPartition p = Fit(CapsOf(3), Request(3, 8, 0, 4, 4));
    ExpectPartition(p,
                    {{32, 4, 0, 128}, {0, 0, 0, 0}, {32, 2, 2, 64}, {32, 2, 0, 64}, {0, 0, 0, 0}});
    EXPECT_EQ(p.Steps, 1u);
}

// Family 7 with small kernels: VS 256 x 1, CLIP 32 x 1, SF 128 x 1 and one CS entry of one
// row leave 607 of 1024 rows, which the SF region keeps whole while its entries stop at 128.
TEST(URBPartition, TheLeftoverGoesToStripsFansWithItsEntriesCapped)
{
    const SGen4URBPartition p = Fit(CapsOf(7), Request(7, 2, 0, 2, 2));
    ExpectPartition(
        p, {{256, 1, 0, 256}, {0, 0, 0, 0}, {32, 1, 16, 32}, {128, 1, 0, 735}, {1, 1, 0, 1}});
    EXPECT_EQ(p.Steps, 0u);
}

// Without a setup kernel the leftover goes to the VS, whose entries take the largest choice
// that fits the grown region.
TEST(URBPartition, WithoutASetupKernelTheLeftoverGoesToTheVertexShader)
{
    // Family 3: GS kernel of 10 rows; the VS steps down to 8 entries of 1 row, the GS is
    // fitted to (256 - 9) / 10 = 24 entries; 7 rows are left: VS 15 rows, 12 entries.
    const SGen4URBPartition p = Fit(CapsOf(3), Request(3, 0, 20, 0, 0));
    ExpectPartition(p,
                    {{12, 1, 0, 15}, {24, 10, 2, 240}, {0, 0, 0, 0}, {1, 1, 0, 1}, {0, 0, 0, 0}});
    EXPECT_EQ(p.Steps, 4u);
}

// Family 3, VS kernel of 22 rows, SF kernel of 2, no clipper kernel. A triangle strip with
// adjacency holds the VS at 12 entries (264 rows), so even with the SF at its absolute
// minimum nothing fits; other topologies let the VS reach 8 (176 rows) and the SF the rest.
TEST(URBPartition, AStripWithAdjacencyHoldsTheVertexShaderAtTwelve)
{
    const S3DHardwareCapabilities caps = CapsOf(3);
    SGen4URBPartitionRequest r = Request(3, 44, 0, 0, 4);
    r.ApiTopology = kTriangleStripWithAdjacency;
    SGen4URBPartition kept;
    kept.Unit[0].Entries = 99;
    EXPECT_EQ(FitURBPartition(caps, r, kept), 2u);
    EXPECT_EQ(kept.Unit[0].Entries, 99u) << "a failed fit writes nothing";

    r.ApiTopology = kTriangleList;
    const SGen4URBPartition p = Fit(caps, r);
    ExpectPartition(p, {{8, 22, 0, 176}, {0, 0, 0, 0}, {0, 0, 0, 0}, {40, 2, 0, 80}, {0, 0, 0, 0}});
    EXPECT_EQ(p.Steps, 6u);

    // A VS that fits at 12 stops there for the strip with adjacency as for any topology.
    SGen4URBPartitionRequest fits = Request(3, 40, 0, 0, 4);
    fits.ApiTopology = kTriangleStripWithAdjacency;
    EXPECT_EQ(Fit(caps, fits).Unit[GEN4_URB_UNIT_VS].Entries, 12u);
}

// With stream output bound, family 3 runs one GS thread and the GS minimum stays 5: a GS of
// 48 rows fits at 5 entries without any relaxing. Without it the minimum is 10 and only the
// relaxing to one thread gets there.
TEST(URBPartition, StreamOutputOnTheFirstFamilyRunsOneGeometryThread)
{
    const S3DHardwareCapabilities caps = CapsOf(3);
    SGen4URBPartitionRequest r = Request(3, 0, 96, 0, 0);
    r.StreamOutputBound = true;
    SGen4URBPartition p = Fit(caps, r);
    ExpectPartition(p, {{12, 1, 0, 15}, {5, 48, 1, 240}, {0, 0, 0, 0}, {1, 1, 0, 1}, {0, 0, 0, 0}});
    EXPECT_EQ(p.Steps, 4u);

    r.StreamOutputBound = false;
    p = Fit(caps, r);
    EXPECT_EQ(p.Unit[GEN4_URB_UNIT_GS].Entries, 5u);
    EXPECT_EQ(p.Unit[GEN4_URB_UNIT_GS].Threads, 1u);
    EXPECT_EQ(p.Steps, 5u) << "three VS steps, the GS fit at 10, then its relaxing";

    // With room, the threads are what the binding allows: 2 without, 1 with stream output.
    SGen4URBPartitionRequest roomy = Request(3, 0, 20, 0, 0);
    EXPECT_EQ(Fit(caps, roomy).Unit[GEN4_URB_UNIT_GS].Threads, 2u);
    roomy.StreamOutputBound = true;
    EXPECT_EQ(Fit(caps, roomy).Unit[GEN4_URB_UNIT_GS].Threads, 1u);
}

// A triangle drawn as points (or wireframe) on either face leaves the clipper the minimum of
// points and lines: 3 (6 with two threads). Family 3, CLIP kernel of 40 rows: (256 - 9) / 40
// = 6 entries fit that minimum with two threads; solid triangles need 10, so the clipper
// drops to one thread.
TEST(URBPartition, PointFillGivesTheClipperTheMinimumOfThree)
{
    const S3DHardwareCapabilities caps = CapsOf(3);
    struct Case
    {
        unsigned int front, back, threads, steps;
    };
    const Case kCases[] = {
        {kSolid, kSolid, 1, 5},     {kPoint, kSolid, 2, 4},     {kSolid, kPoint, 2, 4},
        {kWireframe, kSolid, 2, 4}, {kPoint, kWireframe, 2, 4},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "fill " << c.front << "/" << c.back);
        SGen4URBPartitionRequest r = Request(3, 0, 0, 80, 0);
        r.FrontfaceFillMode = c.front;
        r.BackfaceFillMode = c.back;
        const SGen4URBPartition p = Fit(caps, r);
        EXPECT_EQ(p.Unit[GEN4_URB_UNIT_CLIP].Entries, 6u);
        EXPECT_EQ(p.Unit[GEN4_URB_UNIT_CLIP].Threads, c.threads);
        EXPECT_EQ(p.Steps, c.steps);
    }
    // Family 7 with single-threaded units: 3 for point fill, 5 for solid triangles.
    const S3DHardwareCapabilities single = CapsOf(7, {{20, 0x20}});
    SGen4URBPartitionRequest r = Request(7, 0, 0, 0, 0);
    r.PixelWork = false;
    EXPECT_EQ(Fit(single, r).Unit[GEN4_URB_UNIT_CLIP].Entries, 5u);
    r.BackfaceFillMode = kPoint;
    EXPECT_EQ(Fit(single, r).Unit[GEN4_URB_UNIT_CLIP].Entries, 3u);
}

// A clipper without a kernel keeps no entries while there is pixel work, else its minimum of
// one-row entries; rectangle-like topologies count as not triangles.
TEST(URBPartition, AClipperWithoutAKernelPassesVerticesOnlyWithoutPixelWork)
{
    const S3DHardwareCapabilities caps = CapsOf(4);
    SGen4URBPartitionRequest r = Request(4, 2, 0, 0, 2);
    EXPECT_EQ(Fit(caps, r).Unit[GEN4_URB_UNIT_CLIP].Rows, 0u);
    r.PixelWork = false;
    SGen4URBPartition p = Fit(caps, r);
    EXPECT_EQ(p.Unit[GEN4_URB_UNIT_CLIP].Entries, 5u);
    EXPECT_EQ(p.Unit[GEN4_URB_UNIT_CLIP].EntrySize, 1u);
    EXPECT_EQ(p.Unit[GEN4_URB_UNIT_CLIP].Threads, 0u);
    r.ClipperTopology = 20; // rectangle list
    EXPECT_EQ(Fit(caps, r).Unit[GEN4_URB_UNIT_CLIP].Entries, 3u);
    r.ClipperTopology = kPointList;
    EXPECT_EQ(Fit(caps, r).Unit[GEN4_URB_UNIT_CLIP].Entries, 3u);
}

// Constants: none give families 3, 4 and 6 no CS region at all and family 7, whose lower
// bound is one register, one entry of one row; a sum of 5 gives four entries of 3 rows.
TEST(URBPartition, ConstantEntriesFollowTheConstantReadLengths)
{
    for (unsigned int family : kFamilies)
    {
        SCOPED_TRACE(family);
        const S3DHardwareCapabilities caps = CapsOf(family);
        SGen4URBPartitionRequest r = Request(family, 2, 0, 2, 2);
        const SGen4URBUnitPartition cs = Fit(caps, r).Unit[GEN4_URB_UNIT_CS];
        const unsigned int one = family == 7 ? 1 : 0;
        EXPECT_EQ(cs.Entries, one);
        EXPECT_EQ(cs.EntrySize, one);
        EXPECT_EQ(cs.Rows, one);
        r.ConstantReadLengthSum = 5;
        const SGen4URBUnitPartition some = Fit(caps, r).Unit[GEN4_URB_UNIT_CS];
        EXPECT_EQ(some.Entries, 4u);
        EXPECT_EQ(some.EntrySize, 3u);
        EXPECT_EQ(some.Rows, 12u);
        // The upper bound holds the size: 1312 registers are 656 rows an entry.
        r.ConstantReadLengthSum = 5000;
        r.KernelAllocationSize[GEN4_URB_UNIT_VS] = 0;
        r.HasKernel[GEN4_URB_UNIT_VS] = false;
        SGen4URBPartition p;
        const RETVAL result = FitURBPartition(caps, r, p);
        if (family == 7)
        {
            ASSERT_EQ(result, 1u);
            EXPECT_EQ(p.Unit[GEN4_URB_UNIT_CS].EntrySize, 656u);
            EXPECT_EQ(p.Unit[GEN4_URB_UNIT_CS].Entries, 1u);
        }
        else
        {
            EXPECT_EQ(result, 2u) << "one entry of 656 rows is more than the whole URB";
        }
    }
}

// The clipper takes what is left after the GS sits at its minimum; the GS is then fitted
// again. Family 3, GS and CLIP kernels of 10 rows: the GS fits at 10 entries, the clipper at
// (256 - 109) / 10 = 14, and the GS, reset to 32, at 10 again.
TEST(URBPartition, AClipperAboveItsMinimumHandsTheGeometryShaderItsRestBack)
{
    const SGen4URBPartition p = Fit(CapsOf(3), Request(3, 0, 20, 20, 0));
    ExpectPartition(
        p, {{12, 1, 0, 15}, {10, 10, 2, 100}, {14, 10, 2, 140}, {1, 1, 0, 1}, {0, 0, 0, 0}});
    EXPECT_EQ(p.Steps, 6u);
}

namespace
{
// What the partition rules make of a request, worked out independently of the fit: each unit's
// entry size, limits, and the smallest partition with and without the relaxations.
struct SOracle
{
    uint64_t totalRows = 0;
    uint64_t size[kGen4UnitCount] = {};
    uint64_t minimum[kGen4UnitCount] = {};        // before any relaxing
    uint64_t relaxedMinimum[kGen4UnitCount] = {}; // after every relaxing that applies
    uint64_t maximum[kGen4UnitCount] = {};
    unsigned int maxThreads[kGen4UnitCount] = {};

    uint64_t Sum(const uint64_t (&entries)[kGen4UnitCount]) const
    {
        uint64_t sum = 0;
        for (unsigned int u = 0; u < kGen4UnitCount; ++u)
        {
            sum += entries[u] * size[u];
        }
        return sum;
    }
};

uint64_t Half(uint64_t v)
{
    return (v + 1) / 2;
}
uint64_t AtLeast(uint64_t v, uint64_t low)
{
    return v < low ? low : v;
}

SOracle OracleOf(unsigned int family, const S3DHardwareCapabilities& caps,
                 const SGen4URBPartitionRequest& r)
{
    // The family's fixed limits; the work-around dependent ones from the record.
    const bool seven = family == 7;
    SOracle o;
    o.totalRows = (family == 7 ? 65536u : family == 6 ? 24576u : 16384u) / 64;
    auto w = [&](unsigned int word) { return uint64_t(caps.GetWord(word)); };
    const unsigned int topology = r.ClipperTopology;
    const unsigned int klass = topology <= 1                                          ? 0
                               : topology <= 9                                        ? 1
                               : (topology == 17 || topology == 18 || topology >= 20) ? 3
                                                                                      : 2;
    unsigned int clipClass = klass;
    if (klass == 2 && (r.FrontfaceFillMode == 2 || r.BackfaceFillMode == 2))
    {
        clipClass = 0;
    }
    else if (klass == 2 && (r.FrontfaceFillMode == 1 || r.BackfaceFillMode == 1))
    {
        clipClass = 1;
    }

    // VS.
    const uint64_t vsRows = r.HasKernel[GEN4_URB_UNIT_VS]
                                ? Half(r.KernelAllocationSize[GEN4_URB_UNIT_VS])
                                : (uint64_t(r.VertexFetchOutputSize) + 63) / 64;
    o.size[GEN4_URB_UNIT_VS] = AtLeast(vsRows, 1);
    o.maximum[GEN4_URB_UNIT_VS] = w(G4HDL::HWCAPS_VS_URB_ENTRY_CHOICES + 10);
    o.minimum[GEN4_URB_UNIT_VS] = o.relaxedMinimum[GEN4_URB_UNIT_VS] = r.ApiTopology == 13 ? 12 : 8;

    // GS and CLIP: 5 for triangles, else 3, doubled for several threads.
    auto threaded =
        [&](GEN4_URB_UNIT unit, unsigned int geometry, uint64_t maxThreads, uint64_t minThreads)
    {
        const uint64_t base = geometry == 2 ? 5 : 3;
        o.maxThreads[unit] = static_cast<unsigned int>(maxThreads);
        o.size[unit] = AtLeast(Half(r.KernelAllocationSize[unit]), 1);
        o.maximum[unit] = 32;
        o.minimum[unit] = maxThreads > 1 ? base * 2 : base;
        o.relaxedMinimum[unit] = maxThreads > 1 && minThreads == 1 ? base : o.minimum[unit];
    };
    if (r.HasKernel[GEN4_URB_UNIT_GS])
    {
        threaded(GEN4_URB_UNIT_GS, klass,
                 w(r.StreamOutputBound ? G4HDL::HWCAPS_MAX_GS_STREAM_OUTPUT_THREADS
                                       : G4HDL::HWCAPS_MAX_GS_THREADS),
                 w(r.StreamOutputBound ? G4HDL::HWCAPS_MIN_GS_STREAM_OUTPUT_THREADS
                                       : G4HDL::HWCAPS_MIN_GS_THREADS));
    }
    if (r.HasKernel[GEN4_URB_UNIT_CLIP])
    {
        threaded(GEN4_URB_UNIT_CLIP, clipClass, w(G4HDL::HWCAPS_MAX_CLIP_THREADS),
                 w(G4HDL::HWCAPS_MIN_CLIP_THREADS));
    }
    else if (!r.PixelWork)
    {
        o.size[GEN4_URB_UNIT_CLIP] = 1;
        o.minimum[GEN4_URB_UNIT_CLIP] = o.relaxedMinimum[GEN4_URB_UNIT_CLIP] =
            o.maximum[GEN4_URB_UNIT_CLIP] = clipClass == 2 ? 5 : 3;
    }

    // SF.
    if (r.HasKernel[GEN4_URB_UNIT_SF])
    {
        o.size[GEN4_URB_UNIT_SF] = AtLeast(Half(r.KernelAllocationSize[GEN4_URB_UNIT_SF]), 1);
        o.minimum[GEN4_URB_UNIT_SF] = seven ? 48 : 2;
        o.relaxedMinimum[GEN4_URB_UNIT_SF] = 1;
        o.maximum[GEN4_URB_UNIT_SF] = seven ? 128 : 64; // after the leftover
    }
    else
    {
        o.size[GEN4_URB_UNIT_SF] = 1;
        o.minimum[GEN4_URB_UNIT_SF] = o.relaxedMinimum[GEN4_URB_UNIT_SF] =
            o.maximum[GEN4_URB_UNIT_SF] = 1;
    }

    // CS.
    uint64_t need = AtLeast(r.ConstantReadLengthSum, r.ConstantBufferSizeLowerBound);
    need = need > r.ConstantBufferSizeUpperBound ? r.ConstantBufferSizeUpperBound : need;
    if (need != 0)
    {
        o.size[GEN4_URB_UNIT_CS] = AtLeast(Half(need), 1);
        o.minimum[GEN4_URB_UNIT_CS] = o.relaxedMinimum[GEN4_URB_UNIT_CS] = 1;
        o.maximum[GEN4_URB_UNIT_CS] = r.ConstantReadLengthSum != 0 ? 4 : 1;
    }
    return o;
}

// A random legal pipeline: kernels with entry sizes the units accept, at most 63 constant
// registers a kernel, 1 to 18 vertex elements, any topology and fill modes.
SGen4URBPartitionRequest RandomRequest(unsigned int family, std::mt19937& rng)
{
    auto pick = [&](unsigned int low, unsigned int high)
    { return std::uniform_int_distribution<unsigned int>(low, high)(rng); };
    SGen4URBPartitionRequest r;
    const unsigned int maxSize[] = {64, 64, 64, family == 7 ? 128u : 64u};
    for (unsigned int u = 0; u < GEN4_URB_UNIT_CS; ++u)
    {
        r.HasKernel[u] = pick(0, 1) != 0;
        // Mostly small kernels, so that most pipelines fit and the squeezing shows.
        r.KernelAllocationSize[u] = r.HasKernel[u] ? pick(1, pick(0, 3) == 0 ? maxSize[u] : 8) : 0;
    }
    const unsigned int kernels = pick(0, 5);
    for (unsigned int k = 0; k < kernels; ++k)
    {
        r.ConstantReadLengthSum += pick(0, 3) == 0 ? pick(0, 63) : pick(0, 4);
    }
    r.ConstantBufferSizeLowerBound = family == 7 ? 1 : 0;
    r.ConstantBufferSizeUpperBound = 1312;
    r.VertexFetchOutputSize = 16 * pick(1, 18);
    r.ApiTopology = pick(0, 21);
    r.ClipperTopology = pick(0, 21);
    r.FrontfaceFillMode = pick(0, 2);
    r.BackfaceFillMode = pick(0, 2);
    r.StreamOutputBound = pick(0, 1) != 0;
    r.PixelWork = pick(0, 1) != 0;
    return r;
}
} // namespace

TEST(URBPartitionProperty, EveryLegalPipelineOfEveryFamilyEndsWithinTheURB)
{
    struct Variant
    {
        unsigned int family;
        std::initializer_list<std::pair<unsigned int, unsigned char>> wa;
    };
    const Variant kVariants[] = {
        {3, {}},           {3, {{14, 0x40}}}, {4, {}},
        {6, {}},           {7, {}},           {7, {{20, 0x08}, {21, 0x08}}},
        {7, {{20, 0x20}}}, {7, {{35, 0x02}}}, {7, {{20, 0x28}, {21, 0x08}, {35, 0x02}}},
    };
    constexpr unsigned int kRuns = 20000;
    for (const Variant& variant : kVariants)
    {
        const S3DHardwareCapabilities caps = CapsOf(variant.family, variant.wa);
        std::mt19937 rng(0x5EED0000u + variant.family * 97u +
                         static_cast<unsigned>(variant.wa.size()));
        unsigned int fitted = 0;
        unsigned int relaxed = 0;
        SGen4URBPartition previous;
        for (unsigned int run = 0; run < kRuns; ++run)
        {
            const SGen4URBPartitionRequest r = RandomRequest(variant.family, rng);
            const SOracle o = OracleOf(variant.family, caps, r);
            SCOPED_TRACE(testing::Message() << "family " << variant.family << " variant "
                                            << variant.wa.size() << " run " << run);
            // The partition a failed fit must leave as it was: the previous run's, marked.
            SGen4URBPartition p = previous;
            p.Steps = 0xDEAD;
            const SGen4URBPartition old = p;
            const RETVAL result = FitURBPartition(caps, r, p);
            const bool fits = o.Sum(o.relaxedMinimum) <= o.totalRows;
            ASSERT_EQ(result, fits ? 1u : 2u) << "the fit fails exactly when not even every "
                                                 "unit at its relaxed minimum fits";
            if (!fits)
            {
                ASSERT_EQ(std::memcmp(&p, &old, sizeof(p)), 0) << "a failed fit writes nothing";
                continue;
            }
            ++fitted;
            previous = p;
            ASSERT_LE(p.Steps, 48u) << "the loop is bounded well below its guard";
            uint64_t rows = 0;
            for (unsigned int u = 0; u < kGen4UnitCount; ++u)
            {
                const SGen4URBUnitPartition& unit = p.Unit[u];
                rows += unit.Rows;
                ASSERT_EQ(unit.EntrySize, o.maximum[u] == 0 ? 0u : o.size[u]) << "unit " << u;
                ASSERT_GE(uint64_t(unit.Rows), uint64_t(unit.Entries) * unit.EntrySize);
                ASSERT_GE(unit.Entries, o.relaxedMinimum[u]) << "unit " << u;
                ASSERT_LE(unit.Entries, o.maximum[u]) << "unit " << u;
            }
            ASSERT_EQ(rows, o.totalRows) << "the partition fills the URB exactly";
            // The VS entries are a permitted choice.
            bool choice = false;
            for (unsigned int i = 0; i < 11; ++i)
            {
                choice = choice || caps.GetWord(G4HDL::HWCAPS_VS_URB_ENTRY_CHOICES + i) ==
                                       p.Unit[GEN4_URB_UNIT_VS].Entries;
            }
            ASSERT_TRUE(choice);
            // Nothing is relaxed while the unrelaxed minimum fits.
            const bool unrelaxedFits = o.Sum(o.minimum) <= o.totalRows;
            for (GEN4_URB_UNIT u : {GEN4_URB_UNIT_GS, GEN4_URB_UNIT_CLIP})
            {
                const unsigned int threads = p.Unit[u].Threads;
                ASSERT_TRUE(threads == o.maxThreads[u] || (threads == 1 && !unrelaxedFits));
                if (threads == o.maxThreads[u])
                {
                    ASSERT_GE(p.Unit[u].Entries, o.minimum[u]);
                }
                relaxed += threads != o.maxThreads[u] ? 1 : 0;
            }
            if (unrelaxedFits)
            {
                ASSERT_GE(p.Unit[GEN4_URB_UNIT_SF].Entries, o.minimum[GEN4_URB_UNIT_SF]);
            }
        }
        // The runs cover both outcomes and the relaxing. Family 7's URB holds even the
        // largest legal pipeline at its minimums (at most 958 of 1024 rows).
        EXPECT_GT(fitted, kRuns / 4);
        if (variant.family == 7)
        {
            EXPECT_EQ(fitted, kRuns);
        }
        else
        {
            EXPECT_LT(fitted, kRuns);
        }
        if (variant.family != 7 || variant.wa.size() == 0)
        {
            EXPECT_GT(relaxed, 0u);
        }
    }
}
