// Tests of the URB partition on the Gen4 state processors: what SetUnifiedReturnBufferState
// reads of the pipeline (the cache's current kernels, the topology that reaches the clipper,
// the bound objects and the pixel work), the fence image with its reallocation requests, the
// allocation records with their clamps and bind-pipeline flags, and the results 2 and 0 that
// leave the context as it was.
#include <cstring>
#include <list>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "support/AllocFailure.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/KernelProgramDouble.h"
#include "support/StateProcessorFixture.h"
#include "support/PackedValue.h"

using namespace GHAL3D;
using gfxtest::KernelUnit;

namespace
{
// The bind-pipeline flags of the VS, GS, CLIP and SF records and of the five units'
// constants.
constexpr uint64_t kVSRecord = uint64_t(1) << 32;
constexpr uint64_t kGSRecord = uint64_t(1) << 35;
constexpr uint64_t kCLIPRecord = uint64_t(1) << 38;
constexpr uint64_t kSFRecord = uint64_t(1) << 41;
constexpr uint64_t kConstants = uint64_t(0x3E) << 48;
constexpr unsigned int kURBFenceFlag = 37;

// A state processor of the family with the kernels a test gives its cache double, the current
// context and the last-sent image.
class Pipeline
{
public:
    explicit Pipeline(unsigned int family) : h(family)
    {
        EXPECT_EQ(h.Create(), 1u);
        sp = h.StateProcessor();
        context = sp->CurrentSWStateContext();
        lastSent = sp->LastSentSWStateContext();
        context->Public.primitiveTopology = PRIMITIVE_TOPOLOGY_TYPE(10);
    }

    // The unit's current kernel: a program with the URB allocation size and constant read
    // length, held by a cache entry.
    void Kernel(KernelUnit unit, unsigned int urbAllocationSize, unsigned int constants = 0)
    {
        slots.emplace_back(sp->HwCaps().Kernel, static_cast<unsigned int>(slots.size() + 1),
                           urbAllocationSize, constants);
        h.Cache().SetKernelEntry(unit, &slots.back().entry);
    }

    // Zero fences and region rows here and in the last-sent image, and no flags raised.
    void StartClean()
    {
        for (SGen4StateProcessorContext* c : {context, lastSent})
        {
            std::memset(&c->Hardware.URBFence, 0, sizeof(c->Hardware.URBFence));
            std::memset(c->Gen4.URBRegionRows, 0, sizeof(c->Gen4.URBRegionRows));
        }
        ClearFlags();
    }
    void ClearFlags()
    {
        context->Gen4.BindPipelineDirtyFlags = 0;
        context->SetDirectStateDirtyFlags(0, 0);
    }
    // What a state send does to the last-sent image.
    void Send() { std::memcpy(lastSent, context, sizeof(*context)); }

    std::vector<unsigned char> Bytes() const
    {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(context);
        return std::vector<unsigned char>(p, p + sizeof(*context));
    }
    const uint32_t* Fence() const { return context->Hardware.URBFence.DW; }
    // The unit's allocation record (entries, entry size, threads).
    std::vector<uint32_t> Allocation(GEN4_URB_UNIT unit) const
    {
        std::vector<uint32_t> record;
        for (unsigned int f = 0; f < GEN4_URB_ALLOCATION_FIELD_COUNT; ++f)
        {
            // Byte-packed fields are copied out before a check: the check takes a reference,
            // which would be misaligned.
            const uint32_t value = context->Gen4.URBAllocation[unit][f];
            record.push_back(value);
        }
        return record;
    }

    gfxtest::Gen4StateProcessorHarness h;
    CGen4PrivateStateProcessor* sp = nullptr;
    SGen4StateProcessorContext* context = nullptr;
    SGen4StateProcessorContext* lastSent = nullptr;
    std::list<gfxtest::KernelProgramSlot> slots;
};

uint32_t Fences(unsigned int low, unsigned int mid, unsigned int high, unsigned int highBits = 10)
{
    const uint32_t highMask = (1u << highBits) - 1;
    return (low & 0x3FF) | (mid & 0x3FF) << 10 | (high & highMask) << 20;
}

void ExpectAllocation(const Pipeline& p, GEN4_URB_UNIT unit, unsigned int entries,
                      unsigned int size, unsigned int threads)
{
    EXPECT_EQ(p.Allocation(unit), (std::vector<uint32_t>{entries, size, threads}))
        << "unit " << unit;
}
} // namespace

// Family 3, VS kernel of 4 rows, CLIP and SF kernels of 2: regions VS 128, GS 0, CLIP 64, SF
// 64, CS 0; fences 128, 128, 192, 256, 256, 256, every one new, so every reallocation request
// and the fence flag are raised; the records are clamped (no GS: 1 entry of 1 row, 1 thread;
// no CS entries: size 1) and every record flag is raised.
TEST(URBState, TheFitReachesTheFenceImageAndTheAllocationRecords)
{
    Pipeline p(3);
    p.Kernel(KernelUnit::VertexShader, 8);
    p.Kernel(KernelUnit::Clipper, 4);
    p.Kernel(KernelUnit::Setup, 4);
    p.StartClean();
    ASSERT_EQ(p.sp->SetUnifiedReturnBufferState(), 1u);

    const uint32_t kRows[kGen4UnitCount] = {128, 0, 64, 64, 0};
    for (unsigned int u = 0; u < kGen4UnitCount; ++u)
    {
        const uint32_t rows = p.context->Gen4.URBRegionRows[u];
        EXPECT_EQ(rows, kRows[u]) << "unit " << u;
    }
    EXPECT_EQ(p.Fence()[0] & 0x3F00u, 0x3F00u);
    EXPECT_EQ(p.Fence()[1], Fences(128, 128, 192));
    EXPECT_EQ(p.Fence()[2], Fences(256, 256, 256));
    EXPECT_TRUE(p.context->IsDirectStateDirty(kURBFenceFlag));
    ExpectAllocation(p, GEN4_URB_UNIT_VS, 32, 4, 0);
    ExpectAllocation(p, GEN4_URB_UNIT_GS, 1, 1, 1);
    ExpectAllocation(p, GEN4_URB_UNIT_CLIP, 32, 2, 2);
    ExpectAllocation(p, GEN4_URB_UNIT_SF, 32, 2, 0);
    ExpectAllocation(p, GEN4_URB_UNIT_CS, 0, 1, 0);
    EXPECT_EQ(PackedValue(p.context->Gen4.BindPipelineDirtyFlags),
              kVSRecord | kGSRecord | kCLIPRecord | kSFRecord | kConstants);

    // Once the GPU has it, the same partition raises nothing.
    p.Send();
    p.ClearFlags();
    ASSERT_EQ(p.sp->SetUnifiedReturnBufferState(), 1u);
    EXPECT_EQ(p.Fence()[0] & 0x3F00u, 0u);
    EXPECT_FALSE(p.context->IsDirectStateDirty(kURBFenceFlag));
    EXPECT_EQ(PackedValue(p.context->Gen4.BindPipelineDirtyFlags), 0u);
}

// Family 7, small kernels: the leftover is the SF's, whose record holds 128 entries; the CS
// has its one entry of one row; family 7 keeps no GS entries without a GS kernel.
TEST(URBState, FamilySevenGivesTheLeftoverToStripsFans)
{
    Pipeline p(7);
    p.Kernel(KernelUnit::VertexShader, 2);
    p.Kernel(KernelUnit::Clipper, 2);
    p.Kernel(KernelUnit::Setup, 2);
    p.StartClean();
    ASSERT_EQ(p.sp->SetUnifiedReturnBufferState(), 1u);
    const uint32_t rows = p.context->Gen4.URBRegionRows[GEN4_URB_UNIT_SF];
    EXPECT_EQ(rows, 735u);
    EXPECT_EQ(p.Fence()[1], Fences(256, 256, 288));
    EXPECT_EQ(p.Fence()[2], Fences(1023, 1023, 1024, 11));
    ExpectAllocation(p, GEN4_URB_UNIT_SF, 128, 1, 0);
    ExpectAllocation(p, GEN4_URB_UNIT_CS, 1, 1, 0);
    ExpectAllocation(p, GEN4_URB_UNIT_GS, 0, 1, 1);
    ExpectAllocation(p, GEN4_URB_UNIT_CLIP, 32, 1, 16);
    ExpectAllocation(p, GEN4_URB_UNIT_VS, 256, 1, 0);
}

// Without a VS kernel the VS entries hold the vertices the fetcher delivers, 16 bytes per
// element state: header, position, the position again and two colours are 80 bytes, two
// 64-byte rows; the API vertex (16 + 4 + 4 bytes) would fit one.
TEST(URBState, WithoutAVertexKernelTheEntriesHoldTheFetchedVertex)
{
    Pipeline p(3);
    p.Kernel(KernelUnit::Setup, 4);
    const uint32_t kFloat4 = 5, kUnorm4 = 88;
    p.sp->SetVertexElement(0,
                           SVertexElement{SHADER_USAGE(1), 0, SURFACE_FORMAT(kFloat4), 0, 0, true});
    p.sp->SetVertexElement(
        1, SVertexElement{SHADER_USAGE(12), 0, SURFACE_FORMAT(kUnorm4), 0, 16, true});
    p.sp->SetVertexElement(
        2, SVertexElement{SHADER_USAGE(12), 1, SURFACE_FORMAT(kUnorm4), 0, 20, true});
    ASSERT_EQ(p.sp->SetVertexElementState(), 1u);
    ASSERT_EQ(p.sp->GetVertexSize(), 24u);
    p.StartClean();
    ASSERT_EQ(p.sp->SetUnifiedReturnBufferState(), 1u);
    EXPECT_EQ(p.Allocation(GEN4_URB_UNIT_VS)[1], 2u);
}

// No partition fits: 2, and the context is byte for byte as before; the same kernels with a
// topology that lets the VS go lower fit.
TEST(URBState, AnImpossibleFitKeepsTheOldPartition)
{
    Pipeline p(3);
    p.Kernel(KernelUnit::VertexShader, 8);
    p.Kernel(KernelUnit::Setup, 4);
    p.context->Gen4.DepthTestEnable = 1; // the clipper without a kernel keeps nothing
    ASSERT_EQ(p.sp->SetUnifiedReturnBufferState(), 1u);
    const uint32_t oldVS = p.context->Gen4.URBRegionRows[GEN4_URB_UNIT_VS];

    p.slots.front().program.SetURBAllocationSize(44);
    p.context->Public.primitiveTopology = PRIMITIVE_TOPOLOGY_TYPE(13);
    p.ClearFlags();
    const std::vector<unsigned char> before = p.Bytes();
    EXPECT_EQ(p.sp->SetUnifiedReturnBufferState(), 2u);
    EXPECT_EQ(p.Bytes(), before);
    const uint32_t rows = p.context->Gen4.URBRegionRows[GEN4_URB_UNIT_VS];
    EXPECT_EQ(rows, oldVS);

    p.context->Public.primitiveTopology = PRIMITIVE_TOPOLOGY_TYPE(10);
    ASSERT_EQ(p.sp->SetUnifiedReturnBufferState(), 1u);
    ExpectAllocation(p, GEN4_URB_UNIT_VS, 8, 22, 0);
    ExpectAllocation(p, GEN4_URB_UNIT_SF, 40, 2, 0);
}

// A fence its field cannot hold is refused: with no constant entries on family 7 (lower
// bound taken to 0) the SF fence would be 1024, past its 10 bits, so the result is 0 and
// nothing changes.
TEST(URBState, AFenceImageThatRefusesThePartitionGivesZero)
{
    Pipeline p(7);
    p.Kernel(KernelUnit::VertexShader, 2);
    p.Kernel(KernelUnit::Setup, 2);
    p.context->Gen4.ConstantBufferSizeLowerBound = 0;
    const std::vector<unsigned char> before = p.Bytes();
    EXPECT_EQ(p.sp->SetUnifiedReturnBufferState(), 0u);
    EXPECT_EQ(p.Bytes(), before);
}

// The constant entries add up the read lengths of all five kernels, the pixel kernel's too.
TEST(URBState, ConstantReadLengthsOfAllFiveKernelsSizeTheConstantEntries)
{
    Pipeline p(4);
    p.Kernel(KernelUnit::VertexShader, 2, 1);
    p.Kernel(KernelUnit::GeometryShader, 2, 2);
    p.Kernel(KernelUnit::Clipper, 2, 3);
    p.Kernel(KernelUnit::Setup, 2, 1);
    p.Kernel(KernelUnit::PixelShader, 0, 4);
    ASSERT_EQ(p.sp->SetUnifiedReturnBufferState(), 1u);
    // 11 registers: entries of 6 rows, four of them.
    const uint32_t rows = p.context->Gen4.URBRegionRows[GEN4_URB_UNIT_CS];
    EXPECT_EQ(rows, 24u);
    ExpectAllocation(p, GEN4_URB_UNIT_CS, 4, 6, 0);
}

// Without a clipper kernel the clipper keeps entries only while no pixel work is on: a bound
// pixel shader, the depth test, the stencil test or (family 7) the depth-buffer resolve.
TEST(URBState, PixelWorkTakesTheEntriesOfAClipperWithoutAKernel)
{
    for (unsigned int family : {3u, 7u})
    {
        SCOPED_TRACE(family);
        Pipeline p(family);
        p.Kernel(KernelUnit::VertexShader, 2);
        p.Kernel(KernelUnit::Setup, 2);
        SGen4StateProcessorContext& c = *p.context;
        auto clipRows = [&]()
        {
            EXPECT_EQ(p.sp->SetUnifiedReturnBufferState(), 1u);
            return c.Gen4.URBRegionRows[GEN4_URB_UNIT_CLIP];
        };
        EXPECT_EQ(clipRows(), 5u) << "triangles, one-row entries";
        c.Public.shaders[SHADER_TYPE_PIXEL] = 77; // names no shader
        EXPECT_EQ(clipRows(), 5u);
        gfxtest::Ref<CPixelShader> shader = gfxtest::MakeShader<CPixelShader>();
        const unsigned int handle = p.sp->CreatePixelShader(shader.get());
        ASSERT_NE(handle, 0u);
        ASSERT_TRUE(p.sp->SetPixelShader(handle));
        EXPECT_EQ(clipRows(), 0u);
        c.Public.shaders[SHADER_TYPE_PIXEL] = 0;
        c.Gen4.DepthTestEnable = 1;
        EXPECT_EQ(clipRows(), 0u);
        c.Gen4.DepthTestEnable = 0;
        c.Gen4.StencilTestEnable = 1;
        EXPECT_EQ(clipRows(), 0u);
        c.Gen4.StencilTestEnable = 0;
        if (family == 7)
        {
            c.Tail.DepthBufferResolveEnable = 1;
            EXPECT_EQ(clipRows(), 0u);
            c.Tail.DepthBufferResolveEnable = 0;
        }
        c.Public.frontfaceFillMode = RENDERSTATE_FILL_MODE(2);
        EXPECT_EQ(clipRows(), 3u) << "point fill";
    }
}

// The clipper topology: a bound geometry shader's output; with stream output the API topology
// without adjacency; else line loops as line strips and quads as polygons. A handle that names
// no object counts as unbound.
TEST(URBState, TheClipperTopologyFollowsTheGeometryShaderAndTheStreamOutput)
{
    Pipeline p(7);
    SGen4StateProcessorContext& c = *p.context;
    struct Row
    {
        unsigned int api, plain, streamOutput;
    };
    const Row kRows[] = {{2, 2, 2},    {3, 3, 2},    {8, 8, 4},    {9, 4, 9},    {10, 10, 10},
                         {11, 11, 10}, {13, 13, 12}, {17, 19, 17}, {18, 19, 18}, {20, 20, 20}};
    gfxtest::Ref<CStreamOutput> streamOutput;
    {
        CStreamOutput* so = nullptr;
        ASSERT_EQ(CStreamOutput::Create(1, 16, so), 1u);
        streamOutput = gfxtest::Ref<CStreamOutput>(so);
    }
    const unsigned int soHandle = p.sp->CreateStreamOutput(streamOutput.get());
    ASSERT_NE(soHandle, 0u);
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(row.api);
        c.Public.primitiveTopology = PRIMITIVE_TOPOLOGY_TYPE(row.api);
        c.Public.streamOutput = 0;
        c.Public.shaders[SHADER_TYPE_GEOMETRY] = 77;
        EXPECT_EQ(p.sp->GetClipperPrimitiveTopology(), row.plain);
        c.Public.streamOutput = soHandle;
        EXPECT_EQ(p.sp->GetClipperPrimitiveTopology(), row.streamOutput);
    }
    gfxtest::Ref<CGeometryShader> shader = gfxtest::MakeShader<CGeometryShader>();
    shader->DeclareOutputTopology(PRIMITIVE_TOPOLOGY_TYPE(4));
    const unsigned int gsHandle = p.sp->CreateGeometryShader(shader.get());
    ASSERT_NE(gsHandle, 0u);
    c.Public.shaders[SHADER_TYPE_GEOMETRY] = gsHandle;
    c.Public.primitiveTopology = PRIMITIVE_TOPOLOGY_TYPE(10);
    EXPECT_EQ(p.sp->GetClipperPrimitiveTopology(), 4u);

    // The GS minimum follows the clipper topology. Family 7, VS and GS kernels of 32 rows,
    // an SF kernel of 1, 300 constant registers (4 entries of 150 rows): with the VS at 8
    // entries and the SF at 48, the GS is left (1024 - 907) / 32 = 3 entries and sits at its
    // minimum, 3 x 2 for lines; then the CS takes 3 entries. Triangles: 5 x 2 and CS 2.
    p.Kernel(KernelUnit::VertexShader, 64);
    p.Kernel(KernelUnit::GeometryShader, 64);
    p.Kernel(KernelUnit::Setup, 2);
    p.Kernel(KernelUnit::PixelShader, 0, 300);
    c.Public.streamOutput = 0;
    ASSERT_EQ(p.sp->SetUnifiedReturnBufferState(), 1u);
    ExpectAllocation(p, GEN4_URB_UNIT_GS, 6, 32, 32);
    ExpectAllocation(p, GEN4_URB_UNIT_CS, 3, 32, 0);
    EXPECT_EQ(PackedValue(p.context->Gen4.URBRegionRows[GEN4_URB_UNIT_SF]), 123u);
    shader->DeclareOutputTopology(PRIMITIVE_TOPOLOGY_TYPE(10));
    ASSERT_EQ(p.sp->SetUnifiedReturnBufferState(), 1u);
    ExpectAllocation(p, GEN4_URB_UNIT_GS, 10, 32, 32);
    ExpectAllocation(p, GEN4_URB_UNIT_CS, 2, 32, 0);
    c.Public.shaders[SHADER_TYPE_GEOMETRY] = 0;
}

// Family 3 with a stream output bound: one GS thread, in the partition and in the record.
TEST(URBState, StreamOutputHoldsTheGeometryShaderToItsThreads)
{
    Pipeline p(3);
    p.Kernel(KernelUnit::GeometryShader, 20);
    ASSERT_EQ(p.sp->SetUnifiedReturnBufferState(), 1u);
    ExpectAllocation(p, GEN4_URB_UNIT_GS, 24, 10, 2);

    CStreamOutput* so = nullptr;
    ASSERT_EQ(CStreamOutput::Create(1, 16, so), 1u);
    gfxtest::Ref<CStreamOutput> streamOutput(so);
    p.context->Public.streamOutput = p.sp->CreateStreamOutput(so);
    ASSERT_NE(p.context->Public.streamOutput, 0u);
    ASSERT_EQ(p.sp->SetUnifiedReturnBufferState(), 1u);
    ExpectAllocation(p, GEN4_URB_UNIT_GS, 24, 10, 1);
    // The setter holds a request to the stream-output range.
    p.sp->SetGeometryShaderURBAllocationInfo(24, 10, 2);
    ExpectAllocation(p, GEN4_URB_UNIT_GS, 24, 10, 1);
    p.context->Public.streamOutput = 0;
}

// SetURBFenceRegions on its own: cumulative fences, the reallocation rule, the limits.
TEST(URBState, FenceRegionsAreCumulativeAndRequestReallocationOnChange)
{
    Pipeline p(6);
    p.StartClean();
    ASSERT_EQ(p.sp->SetURBFenceRegions(1, 4, 0, 0, 2), 1u);
    EXPECT_EQ(p.Fence()[1], Fences(4, 4, 4));
    EXPECT_EQ(p.Fence()[2], Fences(6, 6, 7));
    EXPECT_EQ(p.Fence()[0] & 0x3F00u, 0x3F00u);
    const uint32_t kRows[kGen4UnitCount] = {4, 0, 0, 2, 1};
    for (unsigned int u = 0; u < kGen4UnitCount; ++u)
    {
        EXPECT_EQ(PackedValue(p.context->Gen4.URBRegionRows[u]), kRows[u]);
    }

    // Sent, then the same again: nothing.
    p.Send();
    p.ClearFlags();
    ASSERT_EQ(p.sp->SetURBFenceRegions(1, 4, 0, 0, 2), 1u);
    EXPECT_EQ(p.Fence()[0] & 0x3F00u, 0u);
    EXPECT_FALSE(p.context->IsDirectStateDirty(kURBFenceFlag));

    // Not sent yet: the image already holds the new fences, but the GPU's copy does not, so
    // the requests stay raised on the next call.
    ASSERT_EQ(p.sp->SetURBFenceRegions(1, 5, 0, 0, 2), 1u);
    EXPECT_EQ(p.Fence()[0] & 0x3F00u, 0x3F00u) << "every fence moved";
    p.ClearFlags();
    ASSERT_EQ(p.sp->SetURBFenceRegions(1, 5, 0, 0, 2), 1u);
    EXPECT_EQ(p.Fence()[0] & 0x3F00u, 0x3F00u);
    EXPECT_TRUE(p.context->IsDirectStateDirty(kURBFenceFlag));

    // Same fences as sent, but the GPU holds other region sizes: the units whose size
    // differs (and only they) ask again; the vertex fetcher has no size of its own.
    p.Send();
    p.lastSent->Gen4.URBRegionRows[GEN4_URB_UNIT_GS] = 9;
    p.ClearFlags();
    ASSERT_EQ(p.sp->SetURBFenceRegions(1, 5, 0, 0, 2), 1u);
    EXPECT_EQ(p.Fence()[0] & 0x3F00u, 0x0200u);

    // More rows than the URB (384 on family 6): 0, nothing written.
    const std::vector<unsigned char> before = p.Bytes();
    EXPECT_EQ(p.sp->SetURBFenceRegions(1, 300, 0, 0, 84), 0u);
    EXPECT_EQ(p.Bytes(), before);
    EXPECT_EQ(p.sp->SetURBFenceRegions(0, 300, 0, 0, 84), 1u);
}

// Family 7's CS fence has 11 bits, enough for the 1024th row; the others keep 10.
TEST(URBState, FamilySevenHoldsTheLastRowInItsWiderCommandStreamerFence)
{
    Pipeline p(7);
    p.StartClean();
    ASSERT_EQ(p.sp->SetURBFenceRegions(1, 1000, 0, 0, 23), 1u);
    EXPECT_EQ(p.Fence()[2], Fences(1023, 1023, 1024, 11));
    EXPECT_EQ(p.Fence()[2] >> 20, 1024u);
    const std::vector<unsigned char> before = p.Bytes();
    EXPECT_EQ(p.sp->SetURBFenceRegions(0, 1000, 0, 0, 24), 0u) << "an SF fence of 1024";
    EXPECT_EQ(p.Bytes(), before);
    EXPECT_EQ(p.sp->SetURBFenceRegions(0, 1000, 0, 0, 25), 0u) << "past the URB";
}

// The allocation setters clamp to the family's ranges and raise their record's flag only
// when the record changes.
TEST(URBState, AllocationSettersClampAndRaiseTheirRecordFlags)
{
    struct Case
    {
        unsigned int family;
        GEN4_URB_UNIT unit;
        unsigned int entries, size, threads;
        unsigned int expected[3];
        uint64_t flag;
    };
    const Case kCases[] = {
        {7, GEN4_URB_UNIT_VS, 300, 40, 0, {256, 32, 0}, kVSRecord},
        {7, GEN4_URB_UNIT_VS, 1, 0, 0, {8, 1, 0}, kVSRecord},
        {3, GEN4_URB_UNIT_VS, 100, 5, 0, {32, 5, 0}, kVSRecord},
        {3, GEN4_URB_UNIT_GS, 0, 0, 9, {1, 1, 2}, kGSRecord},
        {7, GEN4_URB_UNIT_GS, 0, 33, 40, {0, 32, 32}, kGSRecord},
        {3, GEN4_URB_UNIT_CLIP, 50, 1, 0, {32, 1, 1}, kCLIPRecord},
        {7, GEN4_URB_UNIT_CLIP, 7, 2, 20, {7, 2, 16}, kCLIPRecord},
        {3, GEN4_URB_UNIT_SF, 0, 40, 0, {1, 32, 0}, kSFRecord},
        {7, GEN4_URB_UNIT_SF, 500, 40, 0, {128, 40, 0}, kSFRecord},
        {4, GEN4_URB_UNIT_CS, 9, 0, 0, {4, 1, 0}, kConstants},
        {4, GEN4_URB_UNIT_CS, 0, 33, 0, {0, 32, 0}, kConstants},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "family " << c.family << " unit " << c.unit);
        Pipeline p(c.family);
        std::memset(p.context->Gen4.URBAllocation, 0xEE, sizeof(p.context->Gen4.URBAllocation));
        p.ClearFlags();
        auto set = [&]()
        {
            switch (c.unit)
            {
            case GEN4_URB_UNIT_VS:
                return p.sp->SetVertexShaderURBAllocationInfo(c.entries, c.size);
            case GEN4_URB_UNIT_GS:
                return p.sp->SetGeometryShaderURBAllocationInfo(c.entries, c.size, c.threads);
            case GEN4_URB_UNIT_CLIP:
                return p.sp->SetClipperURBAllocationInfo(c.entries, c.size, c.threads);
            case GEN4_URB_UNIT_SF:
                return p.sp->SetStripsFansURBAllocationInfo(c.entries, c.size);
            default:
                return p.sp->SetCommandStreamerURBAllocationInfo(c.entries, c.size);
            }
        };
        set();
        ExpectAllocation(p, c.unit, c.expected[0], c.expected[1], c.expected[2]);
        EXPECT_EQ(PackedValue(p.context->Gen4.BindPipelineDirtyFlags), c.flag);
        p.ClearFlags();
        set();
        EXPECT_EQ(PackedValue(p.context->Gen4.BindPipelineDirtyFlags), 0u) << "unchanged";
    }
}

// Random pipelines through the state processor, thousands a family: every run either fits,
// with regions that fill the URB, fences that close them in order and records within the
// family's limits, or gives 2 and leaves the context byte for byte as the previous run left it.
TEST(URBState, RandomPipelinesEitherFillTheURBOrKeepTheOldPartition)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        Pipeline p(family);
        for (unsigned int u = 0; u < gfxtest::kKernelUnitCount; ++u)
        {
            p.Kernel(KernelUnit(u), 0);
        }
        const G4HDL::S3DHardwareCapabilities& caps = p.sp->HwCaps();
        auto word = [&](unsigned int w) { return caps.GetWord(w); };
        const unsigned int totalRows = (family == 7 ? 65536u : family == 6 ? 24576u : 16384u) / 64;
        const unsigned int csFenceBits = family == 7 ? 11 : 10;
        // Entry limits (low, high) per unit, VS from its choices.
        const unsigned int kLimits[kGen4UnitCount][2] = {
            {word(G4HDL::HWCAPS_VS_URB_ENTRY_CHOICES),
             word(G4HDL::HWCAPS_VS_URB_ENTRY_CHOICES + 10)},
            {word(G4HDL::HWCAPS_MIN_GS_URB_ENTRIES), word(G4HDL::HWCAPS_MAX_GS_URB_ENTRIES)},
            {word(G4HDL::HWCAPS_MIN_CLIP_URB_ENTRIES), word(G4HDL::HWCAPS_MAX_CLIP_URB_ENTRIES)},
            {word(G4HDL::HWCAPS_MIN_SF_URB_ENTRIES), word(G4HDL::HWCAPS_MAX_SF_URB_ENTRIES)},
            {word(G4HDL::HWCAPS_MIN_CS_URB_ENTRIES), word(G4HDL::HWCAPS_MAX_CS_URB_ENTRIES)},
        };
        std::mt19937 rng(0xC0FFEEu + family);
        auto pick = [&](unsigned int low, unsigned int high)
        { return std::uniform_int_distribution<unsigned int>(low, high)(rng); };
        unsigned int fitted = 0;
        constexpr unsigned int kRuns = 4000;
        for (unsigned int run = 0; run < kRuns; ++run)
        {
            SCOPED_TRACE(run);
            auto slot = p.slots.begin();
            for (unsigned int u = 0; u < gfxtest::kKernelUnitCount; ++u, ++slot)
            {
                const bool present = pick(0, 1) != 0;
                slot->program.SetURBAllocationSize(pick(1, pick(0, 3) == 0 ? 64 : 8));
                slot->program.SetConstantURBEntryReadLength(pick(0, 3) == 0 ? pick(0, 63) : 0);
                p.h.Cache().SetKernelEntry(KernelUnit(u), present ? &slot->entry : nullptr);
            }
            p.context->Public.primitiveTopology = PRIMITIVE_TOPOLOGY_TYPE(pick(0, 21));
            p.context->Public.frontfaceFillMode = RENDERSTATE_FILL_MODE(pick(0, 2));
            p.context->Public.backfaceFillMode = RENDERSTATE_FILL_MODE(pick(0, 2));
            p.context->Gen4.DepthTestEnable = pick(0, 1);

            const std::vector<unsigned char> before = p.Bytes();
            const RETVAL result = p.sp->SetUnifiedReturnBufferState();
            ASSERT_TRUE(result == 1u || result == 2u) << result;
            if (result == 2u)
            {
                ASSERT_EQ(p.Bytes(), before) << "the old partition stays";
                continue;
            }
            ++fitted;
            uint32_t rows[kGen4UnitCount];
            std::memcpy(rows, p.context->Gen4.URBRegionRows, sizeof(rows));
            unsigned int sum = 0;
            for (unsigned int u = 0; u < kGen4UnitCount; ++u)
            {
                sum += rows[u];
                const std::vector<uint32_t> record = p.Allocation(GEN4_URB_UNIT(u));
                ASSERT_GE(record[0], kLimits[u][0]) << "unit " << u;
                ASSERT_LE(record[0], kLimits[u][1]) << "unit " << u;
                if (rows[u] != 0)
                {
                    ASSERT_LE(uint64_t(record[0]) * record[1], rows[u]) << "unit " << u;
                }
            }
            ASSERT_EQ(sum, totalRows);
            const uint32_t* fence = p.Fence();
            const unsigned int vs = rows[GEN4_URB_UNIT_VS];
            const unsigned int gs = vs + rows[GEN4_URB_UNIT_GS];
            const unsigned int clip = gs + rows[GEN4_URB_UNIT_CLIP];
            const unsigned int sf = clip + rows[GEN4_URB_UNIT_SF];
            ASSERT_EQ(fence[1], Fences(vs, gs, clip));
            ASSERT_EQ(fence[2], Fences(sf, sf, totalRows, csFenceBits));
        }
        EXPECT_GT(fitted, kRuns / 4);
        if (family == 7)
        {
            EXPECT_EQ(fitted, kRuns) << "family 7's URB holds every legal pipeline";
        }
        else
        {
            EXPECT_LT(fitted, kRuns);
        }
        for (unsigned int u = 0; u < gfxtest::kKernelUnitCount; ++u)
        {
            p.h.Cache().SetKernelEntry(KernelUnit(u), nullptr);
        }
    }
}

// The partition and the records it writes allocate nothing, so no allocation can fail them.
TEST(URBState, ThePartitionAllocatesNothing)
{
    Pipeline p(7);
    p.Kernel(KernelUnit::VertexShader, 4);
    p.Kernel(KernelUnit::GeometryShader, 6, 2);
    p.Kernel(KernelUnit::Clipper, 2);
    p.Kernel(KernelUnit::Setup, 4);
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            point.Arm();
            EXPECT_EQ(p.sp->SetUnifiedReturnBufferState(), 1u);
            EXPECT_EQ(p.sp->SetURBFenceRegions(1, 2, 3, 4, 5), 1u);
            p.sp->SetGeometryShaderURBAllocationInfo(5, 2, 3);
            p.sp->GetClipperPrimitiveTopology();
            point.Disarm();
        });
    EXPECT_EQ(failures, 0u);
}
