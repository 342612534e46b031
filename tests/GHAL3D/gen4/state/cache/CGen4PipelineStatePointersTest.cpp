// The pipeline of a draw: the six unit records in their order, the pipeline entry of their
// handles, its attachment and place in the least-recently-used queue, the record it gives the
// context, the failures that leave the pointers as they were, and the use stamps.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "support/AllocFailure.h"
#include "support/UnitStateFixture.h"

using namespace GHAL3D;
using gfxtest::BytesOf;
using gfxtest::UnitStateWorld;

namespace
{

// A world with the vertex shader, strips and fans, windower and colour calculator on, a pixel
// shader bound (so the clipper program off omits its record) and the geometry unit off.
void DrawState(UnitStateWorld& u)
{
    u.AllKernels();
    u.BindPixelShader();
    u.Units({GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED, GEN4_UNIT_ENABLE_VS_BOUND,
             GEN4_UNIT_ENABLE_SF_NEEDED, GEN4_UNIT_ENABLE_PIXEL_PIPE_NEEDED,
             GEN4_UNIT_ENABLE_WM_BOUND});
    u.cache->viewports[2].handle = 0x73;
    u.cache->BackReferences();
    u.UnitBits(true);
}

std::vector<uint8_t> PointersOf(const SGen4StateProcessorContext& context)
{
    return BytesOf(context.Hardware.PipelinedPointers);
}

// The heap address of the unit entry of a handle as the command holds it: 0 for handle 0.
template <class Cache> uint32_t AddressOf(const Cache* cache, unsigned int handle)
{
    const auto* unit = handle != 0 ? cache->GetData(handle) : nullptr;
    EXPECT_TRUE(handle == 0 || unit != nullptr);
    if (unit == nullptr)
    {
        return 0;
    }
    // Every unit record is placed in the general-state heap.
    EXPECT_EQ(unit->GetIndirectStateType(), INDIRECT_STATE_TYPE_GENERAL);
    EXPECT_NE(unit->GetIndirectState(), nullptr);
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(unit->GetIndirectStatePointer()));
}

// The pipelined-pointers command of the current pipeline, from its units' addresses: the
// header, then the vertex shader, the geometry shader and clipper with their enable bits,
// strips and fans, windower and colour calculator.
std::vector<uint8_t> RecordBytes(const UnitStateWorld& u)
{
    const gfxtest::UnitStateProbe& c = *u.cache;
    const auto* pipeline =
        c.GetCache<CGen4StateProcessorCache::kPipelineStatePointersRow>()->GetData(
            c.m_CurrentPipelineHandle);
    EXPECT_NE(pipeline, nullptr);
    if (pipeline == nullptr)
    {
        return {};
    }
    const SGen4PipelineStatePointersStateCacheKey& k = pipeline->GetKey();
    const uint32_t gs =
        AddressOf(c.GeometryShaderUnitStateCache(), k.GeometryShaderUnitStateHandle);
    const uint32_t clip = AddressOf(c.ClipperUnitStateCache(), k.ClipperUnitStateHandle);
    const uint32_t command[7] = {
        0x78000005,
        AddressOf(c.VertexShaderUnitStateCache(), k.VertexShaderUnitStateHandle),
        gs | (gs != 0 ? 1u : 0u),
        clip | (clip != 0 ? 1u : 0u),
        AddressOf(c.StripsFansUnitStateCache(), k.StripsFansUnitStateHandle),
        AddressOf(c.WindowerUnitStateCache(), k.WindowerUnitStateHandle),
        AddressOf(c.ColorCalculatorUnitStateCache(), k.ColorCalculatorUnitStateHandle)};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(command);
    return std::vector<uint8_t>(p, p + sizeof(command));
}

class PipelineStatePointers : public ::testing::Test
{
protected:
    PipelineStatePointers() : w(7) { DrawState(w); }

    auto* Pipelines() const
    {
        return w.cache->GetCache<CGen4StateProcessorCache::kPipelineStatePointersRow>();
    }
    unsigned int Newest() const { return *w.cache->m_LeastRecentlyUsedQueue.Begin(); }
    // A real unit record of the row told apart by the seed in its last descriptor word.
    template <unsigned int Row> unsigned int UnitOf(uint32_t seed)
    {
        typename SGen4StateCacheRow<Row>::Key key{};
        if constexpr (Row == 2)
        {
            key.DescriptorDW4 = seed;
        }
        else
        {
            key.DescriptorDW7 = seed;
        }
        auto* cache = w.cache->GetCache<Row>();
        const unsigned int code = cache->ComputeHashCode(key);
        unsigned int handle = 0;
        EXPECT_EQ(cache->FindData(key, code, handle), 1u);
        if (handle == 0)
        {
            EXPECT_EQ(cache->AddData(key, code, handle), 1u);
        }
        return handle;
    }

    UnitStateWorld w;
};

TEST_F(PipelineStatePointers, FirstBindingMakesAttachesQueuesAndCopiesThePipeline)
{
    static_assert(sizeof(G4HDL::S3DStatePipelinedPointers) == 28, "");
    w.Ctx().SetDirectStateDirtyFlags(0, 0);
    ASSERT_EQ(w.cache->GetPipelineStatePointers(), 1u);

    // The units in their order: colour calculator, windower, strips and fans, clipper (off, no
    // record), geometry shader (off), vertex shader.
    std::vector<gfxtest::REFERENCE_KIND> order;
    for (const gfxtest::ReferenceCall& call : w.cache->calls)
    {
        order.push_back(call.kind);
    }
    EXPECT_EQ(order, (std::vector<gfxtest::REFERENCE_KIND>{
                         gfxtest::REFERENCE_COLOR_CALCULATOR_VIEWPORTS, gfxtest::REFERENCE_SCRATCH,
                         gfxtest::REFERENCE_SAMPLER_ARRAY, gfxtest::REFERENCE_SCRATCH,
                         gfxtest::REFERENCE_STRIPS_FANS_VIEWPORTS, gfxtest::REFERENCE_SCRATCH,
                         gfxtest::REFERENCE_SAMPLER_ARRAY}));
    EXPECT_EQ(w.cache->threadSizings, 1u);

    const SGen4PipelineStatePointersStateCacheKey& key = w.cache->Working<1>();
    EXPECT_NE(key.VertexShaderUnitStateHandle, 0u);
    EXPECT_EQ(key.GeometryShaderUnitStateHandle, 0u);
    EXPECT_EQ(key.ClipperUnitStateHandle, 0u);
    EXPECT_NE(key.StripsFansUnitStateHandle, 0u);
    EXPECT_NE(key.WindowerUnitStateHandle, 0u);
    EXPECT_NE(key.ColorCalculatorUnitStateHandle, 0u);

    const unsigned int pipeline = w.cache->m_CurrentPipelineHandle;
    ASSERT_NE(pipeline, 0u);
    EXPECT_EQ(Pipelines()->GetEntryCount(), 1u);
    EXPECT_TRUE(Pipelines()->GetData(pipeline)->IsAttached());
    EXPECT_EQ(Newest(), pipeline);
    EXPECT_EQ(PointersOf(w.Ctx()), RecordBytes(w));
    EXPECT_TRUE(w.Ctx().IsDirectStateDirty(DIRECT_STATE_DIRTY_PIPELINED_POINTERS));
}

// State that none of the six keys carries leaves the pipeline: the second binding finds it,
// makes it the newest again and copies the same record.
TEST_F(PipelineStatePointers, DrawsWithEqualUnitStateShareOnePipeline)
{
    ASSERT_EQ(w.cache->GetPipelineStatePointers(), 1u);
    const unsigned int first = w.cache->m_CurrentPipelineHandle;
    // Another pipeline in between: a windower change.
    w.Ctx().Tail.DepthBufferResolveType = 3;
    w.UnitBits(true);
    ASSERT_EQ(w.cache->GetPipelineStatePointers(), 1u);
    const unsigned int second = w.cache->m_CurrentPipelineHandle;
    ASSERT_NE(second, first);
    EXPECT_EQ(Newest(), second);

    w.Ctx().Tail.DepthBufferResolveType = 1;
    w.Ctx().Gen4.FogColor[0] = 0.5f;
    w.Ctx().Hardware.PipelinedPointers = G4HDL::S3DStatePipelinedPointers{};
    w.Ctx().SetDirectStateDirtyFlags(0, 0);
    w.UnitBits(true);
    ASSERT_EQ(w.cache->GetPipelineStatePointers(), 1u);
    EXPECT_EQ(w.cache->m_CurrentPipelineHandle, first);
    EXPECT_EQ(Pipelines()->GetEntryCount(), 2u);
    EXPECT_EQ(Newest(), first);
    EXPECT_EQ(w.cache->m_LeastRecentlyUsedQueue.GetCount(), 2u);
    EXPECT_EQ(PointersOf(w.Ctx()), RecordBytes(w));
    EXPECT_TRUE(w.Ctx().IsDirectStateDirty(DIRECT_STATE_DIRTY_PIPELINED_POINTERS));
}

// A failing unit lookup ends the binding before the pipeline cache: the pointers image and
// the last-sent context stay as they were, no pipeline is current, and the result's bits free
// memory for the retry.
TEST(PipelineStatePointersFailures, AFailingUnitLeavesThePointersAndTheLastSentImage)
{
    struct Failure
    {
        const char* unit;
        // Which lookup fails: the scratch of a unit, the samplers of a stage or a viewport
        // array (0 clipper, 1 strips and fans, 2 colour calculator).
        int scratchUnit, samplerStage, viewports;
    };
    const Failure failures[] = {
        {"CC", -1, -1, 2},   {"WM", -1, 4, -1}, {"SF", -1, -1, 1},
        {"CLIP", 2, -1, -1}, {"GS", -1, 3, -1}, {"VS", 0, -1, -1},
    };
    const RETVAL results[] = {RETVAL_STATE_CACHE_FULL, RETVAL_HEAP_FULL,
                              RETVAL_OUT_OF_SYSTEM_MEMORY};
    for (const Failure& f : failures)
    {
        for (RETVAL result : results)
        {
            SCOPED_TRACE(f.unit);
            SCOPED_TRACE(result);
            UnitStateWorld u(7);
            DrawState(u);
            // Every unit on, so that each has something to fail.
            u.Units({GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED, GEN4_UNIT_ENABLE_GS_NEEDED,
                     GEN4_UNIT_ENABLE_CLIP_NEEDED, GEN4_UNIT_ENABLE_SF_NEEDED,
                     GEN4_UNIT_ENABLE_PIXEL_PIPE_NEEDED, GEN4_UNIT_ENABLE_WM_BOUND});
            if (f.scratchUnit >= 0)
            {
                u.cache->scratch[f.scratchUnit].result = result;
            }
            if (f.samplerStage >= 0)
            {
                u.cache->samplers[f.samplerStage].result = result;
            }
            if (f.viewports >= 0)
            {
                u.cache->viewports[f.viewports].result = result;
            }
            const std::vector<uint8_t> pointers = PointersOf(u.Ctx());
            const std::vector<uint8_t> lastSent = BytesOf(*u.SP().LastSentSWStateContext());
            const unsigned int streamFrees = u.h.Stream().freeGeneralStateCalls;

            EXPECT_EQ(u.cache->GetPipelineStatePointers(), result);
            EXPECT_EQ(u.cache->m_CurrentPipelineHandle, 0u);
            EXPECT_EQ(u.cache->GetCache<1>()->GetEntryCount(), 0u);
            EXPECT_EQ(PointersOf(u.Ctx()), pointers);
            EXPECT_EQ(BytesOf(*u.SP().LastSentSWStateContext()), lastSent);
            EXPECT_EQ(u.cache->leastRecentlyUsedFrees,
                      result == RETVAL_OUT_OF_SYSTEM_MEMORY ? 0u : 1u);
            EXPECT_EQ(u.h.Stream().freeGeneralStateCalls - streamFrees,
                      result == RETVAL_HEAP_FULL ? 1u : 0u);
        }
    }
}

// With 4096 pipelines cached a new combination is refused with 0x20004; the oldest pipelines
// are freed, and the retried binding makes its pipeline.
TEST_F(PipelineStatePointers, FullPipelineCacheFreesTheOldestAndTheRetrySucceeds)
{
    auto* pipelines = Pipelines();
    for (unsigned int i = 0; i < pipelines->GetCapacity(); ++i)
    {
        // Real pipelines of 64 vertex-shader and 64 colour-calculator records.
        SGen4PipelineStatePointersStateCacheKey key{};
        key.VertexShaderUnitStateHandle = UnitOf<2>(i % 64);
        key.ColorCalculatorUnitStateHandle = UnitOf<7>(i / 64);
        unsigned int handle = 0;
        ASSERT_EQ(pipelines->AddData(key, pipelines->ComputeHashCode(key), handle), 1u);
        pipelines->GetData(handle)->SetTimeStamp(i + 1);
        ASSERT_EQ(CStateProcessorCache::UpdateLeastRecentlyUsedQueue(
                      handle, w.cache->m_LeastRecentlyUsedQueue, pipelines->GetData(handle)),
                  1u);
    }
    w.cache->m_UseCounter = pipelines->GetCapacity();

    EXPECT_EQ(w.cache->GetPipelineStatePointers(), RETVAL_STATE_CACHE_FULL);
    EXPECT_EQ(w.cache->m_CurrentPipelineHandle, 0u);
    EXPECT_EQ(w.cache->leastRecentlyUsedFrees, 1u);
    // Stamps below 1 + (4096 - 1) / 4 = 1024 go.
    EXPECT_EQ(pipelines->GetEntryCount(), 4096u - 1023u);

    EXPECT_EQ(w.cache->GetPipelineStatePointers(), 1u);
    EXPECT_NE(w.cache->m_CurrentPipelineHandle, 0u);
    EXPECT_EQ(PointersOf(w.Ctx()), RecordBytes(w));
}

// Every allocation of a first binding may fail: the binding then fails with 8 and leaves no
// pipeline current, or succeeds; a pipeline whose attachment failed stays cached unattached,
// and the next binding with the same state attaches it and writes the command.
TEST(PipelineStatePointersAllocation, EveryFailureIsRecoveredByTheNextBinding)
{
    bool attachFailureSeen = false;
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            UnitStateWorld u(7);
            DrawState(u);
            const std::vector<uint8_t> pointers = PointersOf(u.Ctx());
            p.Arm();
            const RETVAL result = u.cache->GetPipelineStatePointers();
            if (!p.Disarm())
            {
                EXPECT_EQ(result, 1u);
                return;
            }
            auto* pipelines = u.cache->GetCache<1>();
            if (result != RETVAL_SUCCESS)
            {
                EXPECT_EQ(result, RETVAL_OUT_OF_SYSTEM_MEMORY);
                // A unit that failed (the vertex shader, looked up last, has no handle yet)
                // leaves the pointers; the pipeline entry's own build may have written them.
                if (u.cache->Working<1>().VertexShaderUnitStateHandle == 0)
                {
                    EXPECT_EQ(PointersOf(u.Ctx()), pointers);
                }
                if (pipelines->GetEntryCount() == 1)
                {
                    // The attachment failed: the entry waits, unattached.
                    const unsigned int handle = u.cache->m_CurrentPipelineHandle;
                    ASSERT_NE(pipelines->GetData(handle), nullptr);
                    EXPECT_FALSE(pipelines->GetData(handle)->IsAttached());
                    attachFailureSeen = true;
                }
            }
            // The retry, the unit bits still set as a failed binding leaves them.
            // The binding's kernel lookups come first: a failed unit released its kernel,
            // and a kernel of no live shader leaves its cache.
            u.AllKernels();
            ASSERT_EQ(u.cache->GetPipelineStatePointers(), 1u);
            const unsigned int handle = u.cache->m_CurrentPipelineHandle;
            ASSERT_NE(handle, 0u);
            EXPECT_EQ(pipelines->GetEntryCount(), 1u);
            EXPECT_TRUE(pipelines->GetData(handle)->IsAttached());
            EXPECT_EQ(PointersOf(u.Ctx()), RecordBytes(u));
        });
    EXPECT_TRUE(attachFailureSeen);
}

TEST_F(PipelineStatePointers, ActiveStampsTheCurrentPipelineWithTheNextUse)
{
    const unsigned long long counter = w.cache->m_UseCounter;
    EXPECT_EQ(w.cache->SetPipelineStatePointersActive(), 1u);
    EXPECT_EQ(w.cache->m_UseCounter, counter);
    EXPECT_TRUE(w.script.activated.empty());

    ASSERT_EQ(w.cache->GetPipelineStatePointers(), 1u);
    auto* pipeline = Pipelines()->GetData(w.cache->m_CurrentPipelineHandle);
    EXPECT_EQ(pipeline->GetTimeStamp(), 0u);
    for (unsigned int use = 1; use <= 2; ++use)
    {
        EXPECT_EQ(w.cache->SetPipelineStatePointersActive(), 1u);
        EXPECT_EQ(w.cache->m_UseCounter, counter + use);
        EXPECT_EQ(pipeline->GetTimeStamp(), counter + use);
    }
}
} // namespace
