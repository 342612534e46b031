// Tests of the family-7 depth clears and resolves, record releases and unit fields: clear
// values per depth format, the clear switch and its register value, the resolve kind of a
// depth surface, HiZ ownership tables freed with their last owner, the work-arounds of the
// clipper fields, the post-increment state of the geometry unit, and the statistics enable.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/SHiZStencilResourceData.h"
#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/StateProcessorFixture.h"
#include "support/PackedValue.h"

using namespace GHAL3D;

namespace
{
// Exercises the family-7 state processor by calling its setters directly and reading back the
// packed hardware dwords and dirty flags they leave in the software context. The fixture builds a
// processor through a harness, keeps pointers to it and to its current context, and supplies depth
// surfaces and private records. Tests usually wipe the flags, make one call and compare, so a
// check sees that call's effect alone. The resolve and ownership tests also hand records to the
// processor, which then owns them, and follow what is freed when views or records go.
constexpr unsigned int kDepthClearLoad = 1;

class Gen5_75DepthClearTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves SetUp at once, so the unchecked cast below is not reached without
        // a created processor.
        ASSERT_EQ(h.Create(), 1u);
        sp = static_cast<CGen5_75StateProcessor*>(h.StateProcessor());
        // Checks read through this cached pointer, so it has to stay the processor's current
        // context for the whole test.
        c = sp->CurrentSWStateContext();
        Clean();
    }
    void TearDown() override { surfaces.clear(); }

    // Resets only the dirty flags and the depth flush request. Packed hardware dwords and
    // Tail.PipelineFlushRequired keep their values, so a test that depends on those has to set
    // them itself.
    void Clean()
    {
        c->Gen4.Gen4DirtyFlags = 0;
        c->SetDirectStateDirtyFlags(0, 0);
        c->SetIndirectStateDirtyFlags(0);
        c->Gen4.PipelinedDepthCacheFlushEnable = 0;
    }
    // A 2D depth surface of the format on the resource (a new 64 x 64 one when null).
    unsigned int Surface(unsigned int format, CSurface2DResource* resource = nullptr,
                         unsigned int minArray = 0, unsigned int maxArray = 0)
    {
        if (resource == nullptr)
        {
            // The fixture keeps the reference, so the resource lives at least as long as the test
            // body that uses its handle.
            resources.push_back(gfxtest::MakeRef<CSurface2DResource>(
                nullptr, 0u, 0u, RESOURCE_ALLOCATION_TYPE_SURFACE,
                RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT, 64u, 64u, 1u, 4u, 1u,
                RESOURCE_SAMPLE_PATTERN_DEFAULT, 0u));
            resource = resources.back().get();
        }
        // release() hands the single reference of the 2D state over to a Ref of the base type;
        // without it, both Refs would drop the same reference.
        surfaces.push_back(gfxtest::Ref<CSurfaceState>(
            gfxtest::MakeRef<CSurface2DState>(static_cast<SURFACE_FORMAT>(format), 0u, 64u, 64u, 0u,
                                              0u, minArray, maxArray, 0u, 0u, 0u, 0u, resource)
                .release()));
        // Handle 0 stands for no surface in the calls tested here, so a real surface must get
        // another number.
        const unsigned int handle = sp->CreateSurfaceState(surfaces.back().get());
        EXPECT_NE(handle, 0u);
        return handle;
    }
    // A record the processor takes over.
    CPrivate2DResource* Record(PRIVATE_2D_RESOURCE_TYPE type)
    {
        // release() gives up the Ref's hold, so the caller must pass the pointer to one of the
        // Adopt calls or the record leaks.
        return gfxtest::MakeRef<CPrivate2DResource>(nullptr, type, 64u, 64u, 64u, 64u, 1u, 1u, 0u)
            .release();
    }
    uint32_t RegisterValue() const
    {
        return c->Hardware.LoadRegisterImmediate[kDepthClearLoad].DW[2];
    }

    // Members are destroyed in reverse order: being first, the harness outlives the surfaces and
    // resources below, and surfaces go before the resources they view.
    gfxtest::Gen4StateProcessorHarness h{7};
    CGen5_75StateProcessor* sp = nullptr;
    SGen4StateProcessorContext* c = nullptr;
    std::vector<gfxtest::Ref<CSurface2DResource>> resources;
    std::vector<gfxtest::Ref<CSurfaceState>> surfaces;
};

// ----- clear values -----

TEST_F(Gen5_75DepthClearTest, TheClearValueTakesTheFormOfTheDepthFormat)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        unsigned int format;
        float depth;
        uint32_t value;
    } kRows[] = {
        {64, 2.0f, 65535}, {27, 2.0f, 0x40000000u}, {34, 0.25f, 0x3E800000u},
        {64, 0.5f, 32768}, {64, -inf, 0},           {64, inf, 65535},
        {64, nan, 0},      {37, 1.0f, 16777215},    {38, 0.5f, 8388608},
        {39, nan, 0},      {39, -3.0f, 0},          {30, 0.5f, 0},
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.format);
        SCOPED_TRACE(row.depth);
        const unsigned int handle = Surface(row.format);
        // Zeroed for each row, so that bit 15 found afterwards was set by this call and not left
        // over from the row before.
        c->Hardware.ClearParams.DW[0] = 0;
        Clean();
        sp->SetDepthBufferClearValue(row.depth, handle);
        EXPECT_EQ(c->Hardware.ClearParams.DW[1], row.value);
        EXPECT_EQ(c->Hardware.ClearParams.DW[0], 1u << 15);
        EXPECT_EQ(c->GetDirectStateDirtyFlags(0), uint64_t(1) << 49);
    }
    // Without a surface state nothing happens.
    for (unsigned int handle : {0u, 0xFFFFFFFFu, 200u, 100000u})
    {
        Clean();
        // 7 is a marker: a call that wrote any clear value for 0.5 or a default of 0 would
        // overwrite it.
        c->Hardware.ClearParams.DW[1] = 7;
        sp->SetDepthBufferClearValue(0.5f, handle);
        EXPECT_EQ(c->Hardware.ClearParams.DW[1], 7u);
        EXPECT_EQ(c->GetDirectStateDirtyFlags(0), 0u);
    }
}

TEST_F(Gen5_75DepthClearTest, TheClearSwitchRaisesItsFlagsOnlyOnAChange)
{
    // Puts the switch in a known off state first, so the call after Clean is certain to be a
    // change.
    sp->SetDepthBufferClearEnable(false);
    Clean();
    sp->SetDepthBufferClearEnable(true);
    EXPECT_EQ(c->Hardware.WindowerUnit.DW[5] >> 7 & 1u, 1u);
    EXPECT_EQ(c->GetIndirectStateDirtyFlags(), 1u << INDIRECT_STATE_DIRTY_WINDOWER);
    EXPECT_EQ(c->Gen4.PipelinedDepthCacheFlushEnable, 1u);
    // The two register values differ only in bit 2, which is clear while depth clears are on
    // (0x40000) and set while they are off (0x40004).
    EXPECT_EQ(RegisterValue(), 0x40000u);
    EXPECT_EQ(c->GetDirectStateDirtyFlags(0), uint64_t(1) << 51);

    Clean();
    // Repeating the current value must raise nothing: neither the windower flag, the register load
    // nor the flush request.
    sp->SetDepthBufferClearEnable(true);
    EXPECT_EQ(c->GetIndirectStateDirtyFlags(), 0u);
    EXPECT_EQ(c->GetDirectStateDirtyFlags(0), 0u);
    EXPECT_EQ(c->Gen4.PipelinedDepthCacheFlushEnable, 0u);

    sp->SetDepthBufferClearEnable(false);
    EXPECT_EQ(RegisterValue(), 0x40004u);
    EXPECT_EQ(c->Gen4.PipelinedDepthCacheFlushEnable, 0u) << "only enabling asks for a flush";
}

// ----- resolves -----

TEST_F(Gen5_75DepthClearTest, TheResolveKindOfADepthSurface)
{
    const unsigned int handle = Surface(35);
    c->Gen4.DepthWriteEnable = 1;
    c->Gen4.DepthTestFunction = 4;
    c->Gen4.EarlyDepthTestEnable = 1;
    // Without a HiZ record: 0 whatever the switches say.
    EXPECT_EQ(sp->GetDepthBufferResolveType(handle), 0u);

    CPrivate2DResource* hiz = Record(PRIVATE_2D_RESOURCE_TYPE_HIZ);
    // The processor owns the record from here on. The raw pointer stays usable because the test
    // never deletes the record or its surface.
    sp->AdoptHiZBufferResource(handle, hiz);
    const struct
    {
        const char* name;
        bool early, hizEnabled, depthResolve, hizResolve, stencil;
        unsigned int type;
    } kRows[] = {
        {"HiZ on, HiZ resolve", true, true, false, true, false, 2},
        {"HiZ on, nothing to resolve", true, true, true, false, false, 0},
        {"HiZ off, depth resolve", false, true, true, true, false, 1},
        {"HiZ record off, HiZ resolve", true, false, false, true, false, 0},
        {"HiZ off, separate stencil", false, true, true, true, true, 3},
    };
    CPrivate2DResource* stencil = Record(PRIVATE_2D_RESOURCE_TYPE_SEPARATE_STENCIL);
    // Both records hang on the same handle, so each row can flip their flags independently.
    sp->AdoptSeparateStencilBufferResource(handle, stencil);
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.name);
        c->Gen4.EarlyDepthTestEnable = row.early;
        hiz->SetHizEnabled(row.hizEnabled);
        hiz->SetDepthBufferResolveRequired(row.depthResolve);
        hiz->SetHizBufferResolveRequired(row.hizResolve);
        stencil->SetSeparateStencilEnabled(row.stencil);
        EXPECT_EQ(sp->GetDepthBufferResolveType(handle), row.type);
        EXPECT_EQ(sp->IsHizEnabled(handle), row.early && row.hizEnabled);
    }
    // Neither depth nor stencil used: 0.
    c->Gen4.DepthWriteEnable = 0;
    c->Gen4.DepthTestEnable = 0;
    // The records still hold the last row's flags, which gave 3, so this 0 comes from the depth
    // switches alone.
    EXPECT_EQ(sp->GetDepthBufferResolveType(handle), 0u);
    EXPECT_EQ(sp->GetDepthBufferResolveType(0), 0u);
}

TEST_F(Gen5_75DepthClearTest, SeparateStencilNeedsAStencilFormatAndAnUnboundResource)
{
    gfxtest::Ref<CSurface2DResource> sampled = gfxtest::MakeRef<CSurface2DResource>(
        nullptr, 0u, 0u, RESOURCE_ALLOCATION_TYPE_SURFACE, RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT, 64u,
        64u, 1u, 1u, 1u, RESOURCE_SAMPLE_PATTERN_DEFAULT, 0x10u);
    // No record has been adopted for this surface: without one, the answer comes from the format
    // and the resource.
    EXPECT_TRUE(sp->IsSeparateStencilEnabled(Surface(39)));
    EXPECT_FALSE(sp->IsSeparateStencilEnabled(Surface(37)));
    // This resource differs from the fixture's default in its last argument, 0x10 instead of 0,
    // and in having one array layer.
    EXPECT_FALSE(sp->IsSeparateStencilEnabled(Surface(36, sampled.get())));
    const unsigned int refused = Surface(38);
    CPrivate2DResource* record = Record(PRIVATE_2D_RESOURCE_TYPE_SEPARATE_STENCIL);
    // An adopted record has the final say: with its own flag off the answer is false.
    record->SetSeparateStencilEnabled(false);
    sp->AdoptSeparateStencilBufferResource(refused, record);
    EXPECT_FALSE(sp->IsSeparateStencilEnabled(refused));
    EXPECT_FALSE(sp->IsSeparateStencilEnabled(0xFFFFFFFFu));
    // A stencil record exists by now, but this test has not set a depth buffer, and both lookups
    // return null.
    EXPECT_EQ(sp->GetStencilBufferPrivateData(), nullptr);
    EXPECT_EQ(sp->GetHeirDepthBufferPrivateData(), nullptr);
}

// ----- records and ownership tables -----

// Two depth views share a resource whose ownership table names them for array levels 0-1 and
// 2-3 of level 0: the table outlives the first owner and goes with the last.
TEST_F(Gen5_75DepthClearTest, TheHiZTableIsFreedWithItsLastOwner)
{
    resources.push_back(gfxtest::MakeRef<CSurface2DResource>(
        nullptr, 0u, 0u, RESOURCE_ALLOCATION_TYPE_SURFACE, RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT, 64u,
        64u, 2u, 4u, 1u, RESOURCE_SAMPLE_PATTERN_DEFAULT, 0u));
    CSurface2DResource* resource = resources.back().get();
    const unsigned int first = Surface(38, resource, 0, 1);
    const unsigned int second = Surface(38, resource, 2, 3);

    // The processor frees this table, so it comes from CAllocator rather than new. The memory is
    // raw, which is why each field and entry is written below.
    auto* table =
        static_cast<SHiZStencilResourceData*>(CAllocator::Malloc(sizeof(SHiZStencilResourceData)));
    table->separateStencil = 0;
    table->levelLayers = static_cast<uint32_t**>(CAllocator::Malloc(2 * sizeof(uint32_t*)));
    // The table has one row per mip level and one entry per array layer, matching the resource's 2
    // levels and 4 layers. Unowned entries hold kNoDepthBuffer.
    for (unsigned int level = 0; level < 2; ++level)
    {
        table->levelLayers[level] =
            static_cast<uint32_t*>(CAllocator::Malloc(4 * sizeof(uint32_t)));
        for (unsigned int layer = 0; layer < 4; ++layer)
        {
            table->levelLayers[level][layer] = SHiZStencilResourceData::kNoDepthBuffer;
        }
    }
    table->levelLayers[0][0] = table->levelLayers[0][1] = first;
    table->levelLayers[0][2] = table->levelLayers[0][3] = second;
    resource->SetHizStencilResourceData(table);
    sp->AdoptHiZBufferResource(first, Record(PRIVATE_2D_RESOURCE_TYPE_HIZ));
    sp->AdoptHiZBufferResource(second, Record(PRIVATE_2D_RESOURCE_TYPE_HIZ));

    // Deleting the view also releases its HiZ record and resets only its own entries, layers 0 and
    // 1. Layers 2 and 3 still name the second view, which keeps the table alive.
    sp->DeleteSurfaceState(first);
    EXPECT_EQ(sp->GetHiZBufferResource(first), nullptr);
    // Has to be an ASSERT: the next checks read through table, which would be dangling had it been
    // freed.
    ASSERT_EQ(resource->GetHizStencilResourceData(), table);
    EXPECT_EQ(table->levelLayers[0][0], SHiZStencilResourceData::kNoDepthBuffer);
    EXPECT_EQ(table->levelLayers[0][1], SHiZStencilResourceData::kNoDepthBuffer);
    EXPECT_EQ(table->levelLayers[0][2], second);

    // Deleting the record alone, with its view still present, also gives up ownership. No entry
    // names a view any more, so the table is freed and the resource's pointer cleared.
    sp->DeleteHiZBufferResource(second);
    EXPECT_EQ(resource->GetHizStencilResourceData(), nullptr);
    EXPECT_EQ(sp->GetHiZBufferResource(second), nullptr);
    // Nothing for a handle without a record, nor for handle 0.
    sp->DeleteHiZBufferResource(second);
    sp->DeleteHiZBufferResource(0);
}

// The separate-stencil array goes alone; the HiZ record left goes with the processor (the
// leak check of the run sees to it).
TEST_F(Gen5_75DepthClearTest, TheRecordArraysAreReleasedOneByOne)
{
    const unsigned int handle = Surface(38);
    sp->AdoptHiZBufferResource(handle, Record(PRIVATE_2D_RESOURCE_TYPE_HIZ));
    sp->AdoptSeparateStencilBufferResource(handle,
                                           Record(PRIVATE_2D_RESOURCE_TYPE_SEPARATE_STENCIL));
    // The two kinds of record are kept in separate arrays, so emptying this one leaves the HiZ
    // record of the same handle in place.
    sp->DeleteSeparateStencilBufferResourceArray();
    EXPECT_EQ(sp->GetSeparateStencilBufferResource(handle), nullptr);
    EXPECT_NE(sp->GetHiZBufferResource(handle), nullptr);
    // The HiZ record goes with the context's state processor.
}

// ----- unit fields -----

TEST_F(Gen5_75DepthClearTest, TheClipperFieldsFollowTheirWorkArounds)
{
    sp->SetClipperClipMode(0);
    EXPECT_EQ(c->Hardware.ClipperUnit.DW[5] >> 13 & 7u, 0u);
    // With this work-around bit on, the same request for mode 0 is packed as 5 in bits 13 to 15.
    h.ghal.Set(18, 0x01);
    sp->SetClipperClipMode(0);
    EXPECT_EQ(c->Hardware.ClipperUnit.DW[5] >> 13 & 7u, 5u);
    EXPECT_NE(c->GetIndirectStateDirtyFlags() & (1u << INDIRECT_STATE_DIRTY_CLIPPER), 0u);

    Clean();
    sp->SetClipperMaximumThreads(3);
    // The field holds the thread count minus one, so 3 is stored as 2 in bits 25 to 29.
    EXPECT_EQ(c->Hardware.ClipperUnit.DW[4] >> 25 & 31u, 2u);
    EXPECT_EQ(c->Tail.PipelineFlushRequired, 0u);
    h.ghal.Set(39, 0x08);
    sp->SetClipperMaximumThreads(3);
    EXPECT_EQ(c->Tail.PipelineFlushRequired, 0u) << "unchanged";
    // With the work-around on, only a changed count asks for a pipeline flush: 3 to 3 does not, 3
    // to 8 does.
    sp->SetClipperMaximumThreads(8);
    EXPECT_EQ(c->Tail.PipelineFlushRequired, 1u);
    // None of the three thread-count calls since Clean marked the clipper dirty.
    EXPECT_EQ(c->GetIndirectStateDirtyFlags(), 0u);
    // The next sync clears the request.
    c->SetDirectStateDirty(DIRECT_STATE_DIRTY_DRAWING_RECTANGLE);
    std::vector<unsigned char> buffer(4096);
    unsigned char* p = buffer.data();
    // The dirty bit raised above gives the sync something to emit; the buffer has to hold all it
    // writes.
    ASSERT_EQ(sp->SyncState(p), 1u);
    EXPECT_EQ(c->Tail.PipelineFlushRequired, 0u);
}

TEST_F(Gen5_75DepthClearTest, AnAllOnesPostIncrementStateClearsOnlyTheEnable)
{
    // 0x155 alternates ones and zeros over the ten-bit field at bits 16 to 25, so a shifted or
    // partly overwritten value would show.
    sp->SetGeometryShaderPostIncrementSVBIState(0x155);
    uint32_t dw6 = c->Hardware.GeometryShaderUnit.DW[6];
    EXPECT_EQ(dw6 >> 27 & 1u, 1u);
    EXPECT_EQ(dw6 >> 16 & 0x3FFu, 0x155u);
    Clean();
    // All ones turns the post-increment off: bit 27 is cleared and the old 0x155 stays in the
    // field, yet the unit is still marked dirty because its dword changed.
    sp->SetGeometryShaderPostIncrementSVBIState(0xFFFFFFFFu);
    dw6 = c->Hardware.GeometryShaderUnit.DW[6];
    EXPECT_EQ(dw6 >> 27 & 1u, 0u);
    EXPECT_EQ(dw6 >> 16 & 0x3FFu, 0x155u);
    EXPECT_EQ(c->GetIndirectStateDirtyFlags(), 1u << INDIRECT_STATE_DIRTY_GEOMETRY_SHADER);
}

TEST_F(Gen5_75DepthClearTest, StatisticsModeAndEnable)
{
    const uint32_t mode = c->Gen4.StatisticsMode;
    // Writing back the current mode must raise no flag, so the flag seen after the next call comes
    // from the change to 0x30.
    sp->SetStatisticsMode(SStatisticsMode{mode});
    EXPECT_EQ(PackedValue(c->Gen4.Gen4DirtyFlags), 0u);
    sp->SetStatisticsMode(SStatisticsMode{0x30});
    EXPECT_EQ(PackedValue(c->Gen4.Gen4DirtyFlags), uint64_t(1) << GEN4_DIRTY_STATISTICS_MODE);

    // The enable derives the bits at once: GS DW4 bit 10 from mode bit 4, bit 9 from bit 5.
    Clean();
    EXPECT_EQ(sp->SetStatisticsEnable(true), 1u);
    EXPECT_EQ(c->Gen4.StatisticsEnable, 1u);
    EXPECT_EQ(c->Hardware.GeometryShaderUnit.DW[4] >> 9 & 3u, 3u);
    EXPECT_NE(PackedValue(c->Gen4.Gen4DirtyFlags) & (uint64_t(1) << GEN4_DIRTY_STATISTICS_ENABLE),
              0u);
    sp->SetStatisticsMode(SStatisticsMode{0x10});
    // Switched off and on again so that the enable derives its bits from the new mode.
    sp->SetStatisticsEnable(false);
    sp->SetStatisticsEnable(true);
    // Mode 0x10 has bit 4 but not bit 5, so DW4 gets bit 10 without bit 9, and the pair reads as 2
    // instead of the 3 that 0x30 gave.
    EXPECT_EQ(c->Hardware.GeometryShaderUnit.DW[4] >> 9 & 3u, 2u);
}
} // namespace
