// Tests of the Gen4 cache manager's pipelines: recording a pipeline against the objects of the
// current state (the declared sampler slots of registered bound shaders only), the delete hook
// of every kind (its pipelines freed and detached from its kind only, the current pipeline
// cleared with its dirty bits, the kernels of a deleted shader freed even while held, none for
// a sampler state, nothing for a surface state), the geometry-shader kernels found by the
// shader handle the key carries behind its vertex elements, the sweeps of unreferenced kernels,
// least-recently-used eviction on a table of use counters and stamps, and the marking of a
// binding's records in use.
//
// The manager is the real one on a real family-7 state processor with its real entries; a
// pipeline of a seed names a vertex-shader record of its own (the seed in its descriptor
// word) and the one colour-calculator record.
#include <cstring>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateResourceManager.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "GHAL3D/gen4/kernels/SetupTestSupport.h"
#include "support/AllocFailure.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/KernelCompilerDoubles.h"
#include "support/StateCacheEntryDoubles.h"
#include "support/shader/ShaderProgramText.h"
#include "support/StateCacheHandleSets.h"
#include "support/StateProcessorFixture.h"

using namespace GHAL3D;
using gfxtest::HandleList;
using gfxtest::Members;

namespace
{
typedef CGen4StateProcessorCache Manager;
template <unsigned int Row> using RowKey = typename SGen4StateCacheRow<Row>::Key;
template <unsigned int Row> using RowData = typename SGen4StateCacheRow<Row>::Data;

constexpr uint64_t kRebuildBits = 0x0F81FFFF00000000ull; // bits 32 to 48 and 55 to 59

class Probe : public Manager
{
public:
    explicit Probe(CPrivateStateProcessor* sp) : Manager(sp) {}
    using Manager::CacheArray;
    using Manager::m_CurrentPipelineHandle;
    using Manager::m_CurrentSystemInstructionPointerHandle;
    using Manager::m_CurrentSystemThreadResourceHandle;
    using Manager::m_LeastRecentlyUsedQueue;
    using Manager::m_UseCounter;
    using Manager::StateArray;
};

// A key of the row with a word at a byte offset (all other bytes zero).
template <unsigned int Row> RowKey<Row> KeyWith(unsigned int offset, uint32_t word)
{
    RowKey<Row> key{};
    std::memcpy(reinterpret_cast<unsigned char*>(&key) + offset, &word, sizeof(word));
    return key;
}

// The handle of the row's entry of the key, made when missing.
template <unsigned int Row> unsigned int FindOrAdd(Manager& manager, const RowKey<Row>& key)
{
    auto* cache = manager.GetCache<Row>();
    const unsigned int code = cache->ComputeHashCode(key);
    unsigned int handle = 0;
    EXPECT_EQ(cache->FindData(key, code, handle), 1u) << Row;
    if (handle == 0)
    {
        EXPECT_EQ(cache->AddData(key, code, handle), 1u) << Row;
    }
    return handle;
}

// The pipeline key of a seed: a vertex-shader record of the seed (no kernel) and the
// colour-calculator record of the current state, both real entries of the manager.
RowKey<1> PipelineKey(Manager& manager, uint32_t seed)
{
    RowKey<2> vertexShader{};
    vertexShader.DescriptorDW4 = seed;
    RowKey<1> key{};
    key.VertexShaderUnitStateHandle = FindOrAdd<2>(manager, vertexShader);
    key.ColorCalculatorUnitStateHandle = FindOrAdd<7>(manager, RowKey<7>{});
    return key;
}

struct PipelineTest : ::testing::Test
{
    PipelineTest()
    {
        h.Table().resourceManager = DefaultInterfaceFactoryTable().resourceManager;
        h.Table().stateProcessorCache =
            gfxtest::EveryFamilyRow<Probe, CStateProcessorCache, CPrivateStateProcessor>("Probe");
        EXPECT_EQ(h.Create(), 1u);
    }

    Probe& P() const { return *static_cast<Probe*>(h.StateProcessor()->StateProcessorCache()); }
    CGen4PrivateStateProcessor& SP() const { return *h.StateProcessor(); }
    SGen4StateProcessorContext& Context() const { return *SP().CurrentSWStateContext(); }
    SStateProcessorContext& Bound() const { return Context().Public; }

    // A new entry of the row for the key: its handle.
    template <unsigned int Row> unsigned int Add(const RowKey<Row>& key)
    {
        auto* cache = P().GetCache<Row>();
        unsigned int handle = 0;
        EXPECT_EQ(cache->AddData(key, cache->ComputeHashCode(key), handle), 1u) << Row;
        return handle;
    }
    template <unsigned int Row> RowData<Row>* Entry(unsigned int handle) const
    {
        return P().GetCache<Row>()->GetData(handle);
    }
    template <unsigned int Row> unsigned int Find(const RowKey<Row>& key) const
    {
        auto* cache = P().GetCache<Row>();
        unsigned int handle = 0;
        EXPECT_EQ(cache->FindData(key, cache->ComputeHashCode(key), handle), 1u) << Row;
        return handle;
    }

    // A pipeline recorded against the current state and made the newest of the queue.
    unsigned int Pipeline(uint32_t seed)
    {
        const unsigned int p = Add<1>(PipelineKey(P(), seed));
        EXPECT_EQ(P().AttachPipelineToState(p), 1u);
        EXPECT_EQ(CStateProcessorCache::UpdateLeastRecentlyUsedQueue(
                      p, P().m_LeastRecentlyUsedQueue, Entry<1>(p)),
                  1u);
        return p;
    }
    HandleList SetOf(GEN4_STATE_OBJECT_KIND kind, unsigned int apiHandle) const
    {
        return Members(P().StateArray(kind).GetElement(apiHandle));
    }
    HandleList ObjectsOf(GEN4_STATE_OBJECT_KIND kind, unsigned int pipeline) const
    {
        return Members(P().CacheArray(kind).GetElement(pipeline));
    }

    // A registered shader of the stage declaring the sampler slots; a vertex or pixel shader
    // writes a constant into output 0 (the position or the colour), a geometry shader
    // re-emits its input vertex: programs their kernel programs compile.
    template <class Stage>
    unsigned int Register(std::initializer_list<unsigned int> samplers,
                          unsigned int (CGen4PrivateStateProcessor::*create)(Stage*))
    {
        namespace ir = gfxtest::ir;
        gfxtest::Ref<Stage> shader = gfxtest::MakeShader<Stage>();
        EXPECT_EQ(shader->Initialize(), 1u); // makes the declaration sets
        for (unsigned int slot : samplers)
        {
            shader->DeclareSampler(slot);
        }
        if constexpr (std::is_same_v<Stage, CGeometryShader>)
        {
            EXPECT_EQ(gfxtest::WriteReEmittingGeometryShader(*shader.get()), 1u);
        }
        else
        {
            shader->DeclareOutput(0,
                                  std::is_same_v<Stage, CVertexShader> ? SHADER_USAGE_POSITION
                                                                       : SHADER_USAGE_COLOR,
                                  0, SHADER_MASK_XYZW);
            shader->DeclareTemporaryRegisters(1);
            EXPECT_EQ(gfxtest::AppendProgram(
                          *shader.get(), {ir::Mov(ir::DR(0), ir::ImmF4(0.25f, 0.5f, 0.75f, 1.0f)),
                                          ir::Mov(ir::DOut(0), ir::R(0))}),
                      1u);
        }
        const unsigned int handle = (SP().*create)(shader.get());
        EXPECT_NE(handle, 0u);
        return handle;
    }

    gfxtest::StateCacheEntryScript script;
    gfxtest::KernelCompileScript compile;
    gfxtest::Gen4StateProcessorHarness h{7, 1};
};

// The kinds, how their objects are bound in the current state, their delete hooks and the
// kernel row freed with a deleted shader (0: none).
struct KindCase
{
    const char* name;
    GEN4_STATE_OBJECT_KIND kind;
    void (Manager::*destroy)(unsigned int);
    unsigned int kernelRow;
};
const KindCase kKinds[] = {
    {"vertex shader", GEN4_STATE_OBJECT_VERTEX_SHADER, &Manager::DeleteVertexShader, 17},
    {"geometry shader", GEN4_STATE_OBJECT_GEOMETRY_SHADER, &Manager::DeleteGeometryShader, 18},
    {"pixel shader", GEN4_STATE_OBJECT_PIXEL_SHADER, &Manager::DeletePixelShader, 21},
    {"sampler state", GEN4_STATE_OBJECT_SAMPLER_STATE, &Manager::DeleteSamplerState, 0},
    {"stream output", GEN4_STATE_OBJECT_STREAM_OUTPUT, &Manager::DeleteStreamOutput, 0},
};
} // namespace

// Objects a and b of the kind under test, numbered as two registered pixel shaders and as two
// registered geometry shaders (the pixel and geometry programs compile the shaders their kernel
// keys name); the other kinds bound as a registered vertex shader declaring sampler slot 2
// (holding sampler 90), pixel shader 70 and stream output 80. Pipelines 1 and 2 are built from
// a, 3 from b; 2 is current.
TEST_F(PipelineTest, DeletingAnObjectFreesItsPipelinesAndDetachesThemFromItsKindOnly)
{
    const unsigned int vs =
        Register<CVertexShader>({2}, &CGen4PrivateStateProcessor::CreateVertexShader);
    const unsigned int a =
        Register<CPixelShader>({}, &CGen4PrivateStateProcessor::CreatePixelShader);
    const unsigned int b =
        Register<CPixelShader>({}, &CGen4PrivateStateProcessor::CreatePixelShader);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_NE(a, b);
    ASSERT_NE(a, 70u);
    ASSERT_NE(b, 70u);
    ASSERT_EQ(Register<CGeometryShader>({}, &CGen4PrivateStateProcessor::CreateGeometryShader), a);
    ASSERT_EQ(Register<CGeometryShader>({}, &CGen4PrivateStateProcessor::CreateGeometryShader), b);
    for (const KindCase& k : kKinds)
    {
        SCOPED_TRACE(k.name);
        Probe* fresh = nullptr;
        ASSERT_EQ(CompleteCreate(new Probe(&SP()), fresh), 1u);
        Probe& p = *fresh;
        auto bind = [&](unsigned int object)
        {
            Bound().shaders[SHADER_TYPE_VERTEX] = vs;
            Bound().shaders[SHADER_TYPE_GEOMETRY] = 0;
            Bound().shaders[SHADER_TYPE_PIXEL] = 70;
            Bound().streamOutput = 80;
            Bound().samplerStates[SHADER_TYPE_VERTEX][2] = 90;
            switch (k.kind)
            {
            case GEN4_STATE_OBJECT_VERTEX_SHADER:
                Bound().shaders[SHADER_TYPE_VERTEX] = object;
                break;
            case GEN4_STATE_OBJECT_GEOMETRY_SHADER:
                Bound().shaders[SHADER_TYPE_GEOMETRY] = object;
                break;
            case GEN4_STATE_OBJECT_PIXEL_SHADER:
                Bound().shaders[SHADER_TYPE_PIXEL] = object;
                break;
            case GEN4_STATE_OBJECT_SAMPLER_STATE:
                Bound().samplerStates[SHADER_TYPE_VERTEX][2] = object;
                break;
            default:
                Bound().streamOutput = object;
                break;
            }
        };
        auto build = [&](uint32_t seed)
        {
            RowKey<1> key = PipelineKey(p, seed);
            unsigned int handle = 0;
            EXPECT_EQ(p.GetCache<1>()->AddData(key, p.GetCache<1>()->ComputeHashCode(key), handle),
                      1u);
            EXPECT_EQ(p.AttachPipelineToState(handle), 1u);
            EXPECT_EQ(CStateProcessorCache::UpdateLeastRecentlyUsedQueue(
                          handle, p.m_LeastRecentlyUsedQueue, p.GetCache<1>()->GetData(handle)),
                      1u);
            return handle;
        };
        bind(a);
        const unsigned int p1 = build(1), p2 = build(2);
        bind(b);
        const unsigned int p3 = build(3);
        ASSERT_EQ((HandleList{p1, p2, p3}), (HandleList{1, 2, 3}));
        EXPECT_EQ(Members(p.StateArray(k.kind).GetElement(a)), (HandleList{1, 2}));
        p.m_CurrentPipelineHandle = p2;
        Context().Gen4.BindPipelineDirtyFlags = 0;
        // Another kind whose one object all three pipelines were built from.
        const GEN4_STATE_OBJECT_KIND other = k.kind == GEN4_STATE_OBJECT_PIXEL_SHADER
                                                 ? GEN4_STATE_OBJECT_STREAM_OUTPUT
                                                 : GEN4_STATE_OBJECT_PIXEL_SHADER;
        const unsigned int otherObject = other == GEN4_STATE_OBJECT_PIXEL_SHADER ? 70 : 80;

        // Kernels compiled from a and from b in each shader kernel row, one of a's held by
        // another entry as well.
        unsigned int kernelsOfA[22] = {}, kernelsOfB[22] = {};
        auto addKernels = [&](auto row, unsigned int offset)
        {
            constexpr unsigned int Row = decltype(row)::value;
            auto* cache = p.GetCache<Row>();
            for (unsigned int object : {a, b})
            {
                RowKey<Row> key = KeyWith<Row>(offset, object);
                if constexpr (Row == 21)
                {
                    key.NonOrthogonalState.SetColorWriteEnable(true);
                }
                unsigned int handle = 0;
                EXPECT_EQ(cache->AddData(key, cache->ComputeHashCode(key), handle), 1u);
                (object == a ? kernelsOfA : kernelsOfB)[Row] = handle;
            }
            ASSERT_NE(kernelsOfA[Row], 0u);
            cache->GetData(kernelsOfA[Row])->Acquire();
        };
        addKernels(std::integral_constant<unsigned int, 17>(), 0);
        addKernels(std::integral_constant<unsigned int, 18>(), 140);
        addKernels(std::integral_constant<unsigned int, 21>(), 0);
        std::vector<CPublicStateCacheData*> held = {p.GetCache<17>()->GetData(kernelsOfA[17]),
                                                    p.GetCache<18>()->GetData(kernelsOfA[18]),
                                                    p.GetCache<21>()->GetData(kernelsOfA[21])};

        // A surface state's deletion changes nothing.
        p.DeleteSurfaceState(a);
        EXPECT_EQ(p.GetCache<1>()->GetEntryCount(), 3u);

        (p.*k.destroy)(a);
        EXPECT_EQ(p.GetCache<1>()->GetData(p1), nullptr);
        EXPECT_EQ(p.GetCache<1>()->GetData(p2), nullptr);
        EXPECT_NE(p.GetCache<1>()->GetData(p3), nullptr);
        EXPECT_EQ(gfxtest::Contents(p.m_LeastRecentlyUsedQueue), (HandleList{p3}));
        EXPECT_EQ(p.StateArray(k.kind).GetElement(a), nullptr);
        EXPECT_EQ(Members(p.StateArray(k.kind).GetElement(b)), (HandleList{p3}));
        EXPECT_EQ(p.CacheArray(k.kind).GetElement(p1), nullptr);
        EXPECT_EQ(p.CacheArray(k.kind).GetElement(p2), nullptr);
        // The other kinds keep the freed handles until their objects go.
        EXPECT_EQ(Members(p.StateArray(other).GetElement(otherObject)), (HandleList{1, 2, 3}));
        EXPECT_EQ(Members(p.CacheArray(other).GetElement(p1)), (HandleList{otherObject}));
        // The current pipeline was one of them.
        EXPECT_EQ(p.m_CurrentPipelineHandle, 0u);
        // Byte-packed fields are copied out before a check: the check takes a reference,
        // which would be misaligned.
        const uint64_t dirty = Context().Gen4.BindPipelineDirtyFlags;
        EXPECT_EQ(dirty, kRebuildBits);

        // Only a deleted shader's own kernels leave their cache, held or not; the held one
        // lives on until its holder lets go.
        const unsigned int rows[] = {17, 18, 21};
        const unsigned int counts[] = {p.GetCache<17>()->GetEntryCount(),
                                       p.GetCache<18>()->GetEntryCount(),
                                       p.GetCache<21>()->GetEntryCount()};
        for (unsigned int r = 0; r < 3; ++r)
        {
            SCOPED_TRACE(rows[r]);
            EXPECT_EQ(counts[r], rows[r] == k.kernelRow ? 1u : 2u);
            EXPECT_EQ(held[r]->GetRefCount(), rows[r] == k.kernelRow ? 1u : 2u);
        }
        if (k.kernelRow == 17)
        {
            EXPECT_EQ(p.GetCache<17>()->GetData(kernelsOfA[17]), nullptr);
            EXPECT_NE(p.GetCache<17>()->GetData(kernelsOfB[17]), nullptr);
        }
        // Its last release frees the deleted shader's held kernel, program and all; the others
        // stay with their sub-caches.
        for (unsigned int r = 0; r < 3; ++r)
        {
            SCOPED_TRACE(rows[r]);
            const int64_t before = tSTD::AllocTest::Outstanding();
            held[r]->Release();
            EXPECT_EQ(tSTD::AllocTest::Outstanding() < before, rows[r] == k.kernelRow);
        }

        // Deleting the other object of the kind frees the last pipeline.
        (p.*k.destroy)(b);
        EXPECT_EQ(p.GetCache<1>()->GetEntryCount(), 0u);
        EXPECT_TRUE(p.m_LeastRecentlyUsedQueue.IsEmpty());
        p.Release();
    }
}

// The key's first word of a geometry-shader kernel is a vertex-element descriptor; the shader
// handle is in bytes 140 to 143. A new shader given the deleted one's handle finds none of the
// old kernels.
TEST_F(PipelineTest, DeletingAGeometryShaderFreesExactlyItsOwnKernels)
{
    auto make = [&]()
    { return Register<CGeometryShader>({}, &CGen4PrivateStateProcessor::CreateGeometryShader); };
    const unsigned int g1 = make();
    const unsigned int g2 = make();
    ASSERT_NE(g1, g2);
    RowKey<18> ofG1 = KeyWith<18>(140, g1);
    std::memcpy(&ofG1, &g2, 4); // a first word that names the other shader's handle
    RowKey<18> ofG2 = KeyWith<18>(140, g2);
    std::memcpy(&ofG2, &g1, 4);
    const unsigned int k1 = Add<18>(ofG1);
    const unsigned int k2 = Add<18>(ofG2);

    SP().DeleteGeometryShader(g1);
    EXPECT_EQ(P().GetCache<18>()->GetData(k1), nullptr);
    EXPECT_NE(P().GetCache<18>()->GetData(k2), nullptr);

    const unsigned int reused = make();
    ASSERT_EQ(reused, g1) << "the handle table hands the freed handle out again";
    EXPECT_EQ(Find<18>(ofG1), 0u) << "the new shader must not run the old kernel";
    EXPECT_EQ(Find<18>(ofG2), k2);
    SP().DeleteGeometryShader(g2);
    EXPECT_EQ(P().GetCache<18>()->GetEntryCount(), 0u);
}

// The sweeps free what only the cache holds, and only in a cache whose evict-when-full flag
// and released-entry flag are both set; the released-entry flag is then clear.
TEST_F(PipelineTest, TheKernelSweepsOfADeletionRunOnlyWithBothFlagsSet)
{
    const struct
    {
        bool streamOutput; // else a geometry shader is deleted
        bool geometryReleased, setupReleased;
        bool geometrySwept, setupSwept;
    } cases[] = {
        {true, true, true, true, true},   {true, false, true, false, true},
        {true, true, false, true, false}, {true, false, false, false, false},
        {false, true, true, false, true}, {false, false, false, false, false},
    };
    // The kernels are told apart by their first word (a vertex-element descriptor) and compile
    // the shader of the handle at byte 140.
    const unsigned int shader =
        Register<CGeometryShader>({}, &CGen4PrivateStateProcessor::CreateGeometryShader);
    const auto geometryKey = [&](uint32_t first)
    {
        RowKey<18> key = KeyWith<18>(140, shader);
        std::memcpy(&key, &first, 4);
        return key;
    };
    uint32_t seed = 1000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.streamOutput ? "stream output" : "geometry shader")
                                        << " released " << c.geometryReleased << c.setupReleased);
        // One entry only the cache holds and one held elsewhere, in each cache.
        auto* geometry = P().GeometryShaderKernelProgramCache();
        auto* setup = P().SetupKernelProgramCache();
        const unsigned int gFree = Add<18>(geometryKey(++seed));
        const unsigned int gHeld = Add<18>(geometryKey(++seed));
        // Two setup keys the landed program compiles.
        const unsigned int sFree = Add<20>(gfxtest::CompilableSetupKey(3));
        const unsigned int sHeld = Add<20>(gfxtest::CompilableSetupKey(5));
        geometry->GetData(gHeld)->Acquire();
        setup->GetData(sHeld)->Acquire();
        if (c.geometryReleased)
        {
            geometry->SetReleasedEntry();
        }
        if (c.setupReleased)
        {
            setup->SetReleasedEntry();
        }
        if (c.streamOutput)
        {
            P().DeleteStreamOutput(77);
        }
        else
        {
            P().DeleteGeometryShader(77);
        }
        EXPECT_EQ(geometry->GetData(gFree) == nullptr, c.geometrySwept);
        EXPECT_EQ(setup->GetData(sFree) == nullptr, c.setupSwept);
        EXPECT_NE(geometry->GetData(gHeld), nullptr);
        EXPECT_NE(setup->GetData(sHeld), nullptr);
        EXPECT_EQ(geometry->HasReleasedEntry(), c.geometryReleased && !c.geometrySwept);
        EXPECT_EQ(setup->HasReleasedEntry(), c.setupReleased && !c.setupSwept);
        // Clean up for the next case.
        for (unsigned int handle : {gFree, gHeld})
        {
            if (auto* entry = geometry->GetData(handle))
            {
                if (handle == gHeld)
                {
                    entry->Release();
                }
                geometry->FreeData(handle);
            }
        }
        for (unsigned int handle : {sFree, sHeld})
        {
            if (auto* entry = setup->GetData(handle))
            {
                if (handle == sHeld)
                {
                    entry->Release();
                }
                setup->FreeData(handle);
            }
        }
        geometry->FreeUnusedData();
        setup->FreeUnusedData();
        ASSERT_EQ(geometry->GetEntryCount(), 0u);
        ASSERT_EQ(setup->GetEntryCount(), 0u);
    }
}

// Pipelines stamped from least to most recently used, with the use counter; how many are
// freed from the old end and the result. T = s0 + (C - s0) / 4 in unsigned 64 bits.
TEST_F(PipelineTest, EvictionFreesFromTheOldEndUntilAStampReachesAQuarterOfTheSpan)
{
    const uint64_t m = ~0ull; // the counter has wrapped past these stamps
    const struct
    {
        const char* name;
        uint64_t counter;
        std::vector<uint64_t> stamps;
        unsigned int freed;
    } cases[] = {
        {"T = 1 + 9 / 4 = 3: the pipeline stamped 1 goes", 10, {1, 3, 5, 9}, 1},
        {"T = 0 + 3 / 4 = 0: nothing goes", 3, {0}, 0},
        {"never-stamped pipelines are the oldest", 100, {0, 0, 0, 50}, 3},
        {"T = 0 + 20 / 4 = 5: 0 goes, 8 is past it", 20, {0, 8, 12}, 1},
        {"everything older than T", 1000, {1, 2, 3}, 3},
        {"wrapped stamps: T = -6 + 8 / 4 = -4", 2, {m - 5, m - 4, m - 2}, 2},
        {"no pipeline", 50, {}, 0},
    };
    const unsigned int objects[GEN4_STATE_OBJECT_KIND_COUNT] = {11, 12, 13, 14, 15};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Probe* fresh = nullptr;
        ASSERT_EQ(CompleteCreate(new Probe(&SP()), fresh), 1u);
        Probe& p = *fresh;
        p.m_UseCounter = c.counter;
        std::vector<unsigned int> handles;
        for (size_t i = 0; i < c.stamps.size(); ++i)
        {
            RowKey<1> key = PipelineKey(p, static_cast<uint32_t>(i + 1));
            unsigned int handle = 0;
            ASSERT_EQ(p.GetCache<1>()->AddData(key, p.GetCache<1>()->ComputeHashCode(key), handle),
                      1u);
            p.GetCache<1>()->GetData(handle)->SetTimeStamp(c.stamps[i]);
            ASSERT_EQ(CStateProcessorCache::UpdateLeastRecentlyUsedQueue(
                          handle, p.m_LeastRecentlyUsedQueue, p.GetCache<1>()->GetData(handle)),
                      1u);
            for (unsigned int kind = 0; kind < GEN4_STATE_OBJECT_KIND_COUNT; ++kind)
            {
                ASSERT_EQ(CStateProcessorCache::AttachCacheHandleToStateHandle(
                              handle, p.CacheArray(GEN4_STATE_OBJECT_KIND(kind)), objects[kind],
                              p.StateArray(GEN4_STATE_OBJECT_KIND(kind))),
                          1u);
            }
            handles.push_back(handle);
        }
        // The oldest is current; freeing it clears the current pipeline.
        p.m_CurrentPipelineHandle = handles.empty() ? 0 : handles[0];
        Context().Gen4.BindPipelineDirtyFlags = 0;

        EXPECT_EQ(p.FreeLeastRecentlyUsedPipeline(), c.freed != 0 ? 1u : 0u);
        const HandleList kept(handles.begin() + c.freed, handles.end());
        EXPECT_EQ(p.GetCache<1>()->GetEntryCount(), kept.size());
        for (size_t i = 0; i < handles.size(); ++i)
        {
            EXPECT_EQ(p.GetCache<1>()->GetData(handles[i]) != nullptr, i >= c.freed) << i;
        }
        EXPECT_EQ(gfxtest::Contents(p.m_LeastRecentlyUsedQueue),
                  HandleList(kept.rbegin(), kept.rend()));
        // A freed pipeline is out of the sets of all five kinds.
        for (unsigned int kind = 0; kind < GEN4_STATE_OBJECT_KIND_COUNT; ++kind)
        {
            EXPECT_EQ(Members(p.StateArray(GEN4_STATE_OBJECT_KIND(kind)).GetElement(objects[kind])),
                      kept)
                << kind;
        }
        for (size_t i = 0; i < c.freed; ++i)
        {
            for (unsigned int kind = 0; kind < GEN4_STATE_OBJECT_KIND_COUNT; ++kind)
            {
                EXPECT_EQ(p.CacheArray(GEN4_STATE_OBJECT_KIND(kind)).GetElement(handles[i]),
                          nullptr);
            }
        }
        const bool currentFreed = c.freed != 0;
        EXPECT_EQ(p.m_CurrentPipelineHandle, currentFreed || handles.empty() ? 0u : handles[0]);
        const uint64_t dirty = Context().Gen4.BindPipelineDirtyFlags;
        EXPECT_EQ(dirty, currentFreed ? kRebuildBits : 0u);
        EXPECT_EQ(p.m_UseCounter, c.counter);
        p.Release();
    }
}

TEST_F(PipelineTest, FreeingSystemMemoryIsTheEvictionAndVideoMemoryHasNothingToFree)
{
    P().m_UseCounter = 10;
    const unsigned int old = Pipeline(1);
    Entry<1>(old)->SetTimeStamp(1);
    EXPECT_TRUE(P().FreeSystemMemory());
    EXPECT_EQ(P().GetCache<1>()->GetData(old), nullptr);
    EXPECT_FALSE(P().FreeSystemMemory());
    EXPECT_FALSE(P().FreeVideoMemory());
    // Through the state processor as well.
    const unsigned int again = Pipeline(2);
    Entry<1>(again)->SetTimeStamp(2);
    EXPECT_TRUE(SP().FreeSystemMemory());
}

// Registered vertex and pixel shaders declare sampler slots 1 and 3, and 0; a registered
// geometry shader declares slot 2. Every stage has samplers at slots 0 to 3.
TEST_F(PipelineTest, APipelineIsRecordedAgainstTheDeclaredSamplerSlotsOfRegisteredBoundShaders)
{
    const unsigned int vs =
        Register<CVertexShader>({1, 3}, &CGen4PrivateStateProcessor::CreateVertexShader);
    const unsigned int gs =
        Register<CGeometryShader>({2}, &CGen4PrivateStateProcessor::CreateGeometryShader);
    const unsigned int ps =
        Register<CPixelShader>({0}, &CGen4PrivateStateProcessor::CreatePixelShader);
    const unsigned int stages[] = {SHADER_TYPE_VERTEX, SHADER_TYPE_GEOMETRY, SHADER_TYPE_PIXEL};
    for (unsigned int s = 0; s < 3; ++s)
    {
        for (unsigned int slot = 0; slot < 4; ++slot)
        {
            Bound().samplerStates[stages[s]][slot] = 100 + 10 * s + slot;
        }
    }
    const struct
    {
        const char* name;
        unsigned int vs, gs, ps, so;
        HandleList samplers;
    } cases[] = {
        {"no geometry shader", vs, 0, ps, 40, {101, 103, 120}},
        {"all three", vs, gs, ps, 40, {101, 103, 112, 120}},
        {"refused handles", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, {}},
        {"an unregistered vertex shader", 300, 0, ps, 0, {120}},
    };
    uint32_t seed = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bound().shaders[SHADER_TYPE_VERTEX] = c.vs;
        Bound().shaders[SHADER_TYPE_GEOMETRY] = c.gs;
        Bound().shaders[SHADER_TYPE_PIXEL] = c.ps;
        Bound().streamOutput = c.so;
        const unsigned int p = Add<1>(PipelineKey(P(), ++seed));
        EXPECT_EQ(P().AttachPipelineToState(p), 1u);
        auto one = [](unsigned int h)
        { return h == 0 || h == 0xFFFFFFFFu ? HandleList{} : HandleList{h}; };
        EXPECT_EQ(ObjectsOf(GEN4_STATE_OBJECT_VERTEX_SHADER, p), one(c.vs));
        EXPECT_EQ(ObjectsOf(GEN4_STATE_OBJECT_GEOMETRY_SHADER, p), one(c.gs));
        EXPECT_EQ(ObjectsOf(GEN4_STATE_OBJECT_PIXEL_SHADER, p), one(c.ps));
        EXPECT_EQ(ObjectsOf(GEN4_STATE_OBJECT_STREAM_OUTPUT, p), one(c.so));
        EXPECT_EQ(ObjectsOf(GEN4_STATE_OBJECT_SAMPLER_STATE, p), c.samplers);
        for (unsigned int sampler : c.samplers)
        {
            EXPECT_EQ(SetOf(GEN4_STATE_OBJECT_SAMPLER_STATE, sampler), HandleList{p}) << sampler;
        }
        P().DetachPipelineFromState(p);
        for (unsigned int kind = 0; kind < GEN4_STATE_OBJECT_KIND_COUNT; ++kind)
        {
            EXPECT_EQ(P().CacheArray(GEN4_STATE_OBJECT_KIND(kind)).GetElement(p), nullptr);
        }
        for (unsigned int sampler : c.samplers)
        {
            EXPECT_EQ(SetOf(GEN4_STATE_OBJECT_SAMPLER_STATE, sampler), HandleList{});
        }
    }
}

// Out of memory, the pipeline is left recorded against some objects; detaching it from every
// kind, as its getter does, leaves it in no set, and nothing leaks.
TEST_F(PipelineTest, AnAttachmentOutOfMemoryGivesEightAndDetachingLeavesNoTrace)
{
    const unsigned int vs =
        Register<CVertexShader>({0, 5}, &CGen4PrivateStateProcessor::CreateVertexShader);
    Bound().shaders[SHADER_TYPE_VERTEX] = vs;
    Bound().shaders[SHADER_TYPE_PIXEL] = 60;
    Bound().streamOutput = 70;
    Bound().samplerStates[SHADER_TYPE_VERTEX][0] = 80;
    Bound().samplerStates[SHADER_TYPE_VERTEX][5] = 90;
    const unsigned int p = Add<1>(PipelineKey(P(), 1));
    // No object has a set when a step starts (the vertex shader's came with its registration).
    auto dropSets = [&]()
    {
        for (unsigned int kind = 0; kind < GEN4_STATE_OBJECT_KIND_COUNT; ++kind)
        {
            CStateProcessorCache::DeleteStateArray(P().StateArray(GEN4_STATE_OBJECT_KIND(kind)));
        }
    };
    dropSets();
    unsigned int refused = 0;
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            point.Arm();
            const RETVAL result = P().AttachPipelineToState(p);
            if (point.Disarm())
            {
                EXPECT_EQ(result, 8u);
                ++refused;
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(ObjectsOf(GEN4_STATE_OBJECT_SAMPLER_STATE, p), (HandleList{80, 90}));
            }
            P().DetachPipelineFromState(p);
            for (unsigned int object : {vs, 60u, 70u, 80u, 90u})
            {
                for (unsigned int kind = 0; kind < GEN4_STATE_OBJECT_KIND_COUNT; ++kind)
                {
                    EXPECT_EQ(SetOf(GEN4_STATE_OBJECT_KIND(kind), object), HandleList{});
                }
            }
            dropSets();
        });
    EXPECT_GT(refused, 0u);
}

// The current pipeline and system-instruction pointer are marked in use and the pipeline
// stamped with the incremented counter; the resource manager gets the buffer of the
// system-thread surface, or none.
TEST_F(PipelineTest, MarkingTheBindingInUseStampsThePipelineAndHandsOverTheThreadBuffer)
{
    CGen4PrivateResourceManager& rm =
        *static_cast<CGen4PrivateResourceManager*>(h.Context()->ResourceManager());
    CPrivateResource* buffer = nullptr;
    ASSERT_EQ(
        CPrivateResource::Create(&rm, PRIVATE_RESOURCE_TYPE_GPU_WRITTEN, 4096, 0, buffer, false),
        1u);
    gfxtest::Ref<CBufferState> surface =
        gfxtest::MakeRef<CBufferState>(SURFACE_FORMAT_UNKNOWN, 0u, 4096u, buffer);
    CPrivateResource::Delete(buffer); // the surface holds it now
    const unsigned int surfaceHandle = SP().CreateSurfaceState(surface.get());
    ASSERT_NE(surfaceHandle, 0u);

    const unsigned int pipeline = Add<1>(PipelineKey(P(), 41));
    const unsigned int pointer = Add<24>(KeyWith<24>(0, 42));
    // The system-thread buffer of 4096 bytes, with the surface state it registered.
    const unsigned int resource = Add<25>(KeyWith<25>(0, 4096));
    const CResourceStateCacheData* thread = P().GetCache<25>()->GetData(resource);
    ASSERT_NE(thread->GetConstantBufferState(), nullptr);
    const CResource* threadBuffer = thread->GetConstantBufferState()->GetResource();
    P().m_UseCounter = 7;
    P().m_CurrentPipelineHandle = pipeline;
    P().m_CurrentSystemInstructionPointerHandle = pointer;
    P().m_CurrentSystemThreadResourceHandle = resource;

    EXPECT_EQ(P().SetIndirectStateActive(), 1u);
    EXPECT_EQ(P().m_UseCounter, 8u);
    EXPECT_EQ(Entry<1>(pipeline)->GetTimeStamp(), 8u);
    // The pipeline is a real entry: it records no scripted event.
    EXPECT_TRUE(script.activated.empty());
    EXPECT_EQ(rm.GetActiveSystemThreadBuffer(), threadBuffer);
    EXPECT_EQ(P().SetIndirectStateInactive(), 1u);

    // No current pipeline: no stamp and the counter stays; without a resource entry the
    // manager gets no buffer.
    P().m_CurrentPipelineHandle = 0;
    script.activated.clear();
    EXPECT_EQ(P().SetIndirectStateActive(), 1u);
    EXPECT_EQ(P().m_UseCounter, 8u);
    EXPECT_EQ(rm.GetActiveSystemThreadBuffer(), threadBuffer);
    P().m_CurrentSystemThreadResourceHandle = 0;
    P().m_CurrentSystemInstructionPointerHandle = 0;
    script.activated.clear();
    EXPECT_EQ(P().SetIndirectStateActive(), 1u);
    EXPECT_EQ(rm.GetActiveSystemThreadBuffer(), nullptr);
    EXPECT_TRUE(script.activated.empty());
    SP().DeleteSurfaceState(surfaceHandle);
}
