// Tests of the private state processor: its factory and Delete with their Finalize, the compiler
// and cache notifications of shaders, sampler states, surface states and stream outputs (and
// the order of the cache's deletion hooks), the re-creation of a changed sampler state when it
// is bound, the memory-pressure hooks, the surface-state resource lookup, and creation under
// allocation failure. The family layer is the one of the tests (TestGenStateProcessor.h), with
// the real shader compiler or a recording one.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/shader/CShaderCompiler.h"
#include "support/AllocFailure.h"
#include "support/HalContext.h"
#include "support/StateProcessorFixture.h"
#include "support/TestGenStateProcessor.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using gfxtest::CacheCall;
using gfxtest::CacheCreate;
using gfxtest::CacheDelete;
using gfxtest::CacheKind;
using gfxtest::Ref;

namespace
{
// A compiler that compiles nothing: it notes each shader and the controls it was given and
// answers what the test set.
class RecordingShaderCompiler : public CShaderCompiler
{
public:
    // Only the addresses are kept, of the shader and of the controls. The tests compare them and
    // can thus tell whether the shared default controls were passed or a copy. No reference to the
    // shader is taken, so reference counts stay those of the processor.
    RETVAL Compile(CShader* shader, const SShaderCompilerControls& controls) override
    {
        compiled.push_back(shader);
        lastControls = &controls;
        return answer;
    }

    // Returned by each Compile until changed. A test that sets a failure has to set success again
    // before it expects a handle.
    RETVAL answer = RETVAL_SUCCESS;
    std::vector<const CShader*> compiled;
    const SShaderCompilerControls* lastControls = nullptr;
};

// A processor of the test family layer, initialised, on no context.
class PrivateStateProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sp = new gfxtest::TestGenStateProcessor();
        // The object was made with new, not by the factory, so the reference that Delete drops in
        // TearDown is taken by hand.
        sp->Acquire();
        ASSERT_EQ(sp->Initialize(), RETVAL_SUCCESS);
    }
    void TearDown() override
    {
        // Delete takes a reference to a base pointer and nulls it, and sp, being a pointer to the
        // derived class, cannot bind to that. Hence the local copy.
        CPrivateStateProcessor* p = sp;
        CPrivateStateProcessor::Delete(p);
    }

    // Puts a recording compiler in place of the real one.
    RecordingShaderCompiler& UseRecordingCompiler()
    {
        RecordingShaderCompiler* compiler = new RecordingShaderCompiler;
        // This reference goes with the compiler to the processor; the fixture does not release it.
        // The returned C++ reference is meant for use while sp is alive.
        compiler->Acquire();
        sp->UseShaderCompiler(compiler);
        return *compiler;
    }

    gfxtest::StateCacheDouble& cache() const { return sp->Cache(); }

    gfxtest::TestGenStateProcessor* sp = nullptr;
};

// One shader kind through the private Create and Delete.
struct ShaderKind
{
    const char* name;
    CacheKind kind;
    // Plain function pointers, filled by lambdas without captures, let one loop drive every shader
    // stage. The shader travels as the base class and each row casts it back, so create must be
    // given a shader made by the same row.
    unsigned int (*create)(CPrivateStateProcessor&, CShader*);
    void (*destroy)(CPrivateStateProcessor&, unsigned int);
    bool (*registered)(const CPrivateStateProcessor&, unsigned int);
    CShader* (*make)();
};

template <class Stage> CShader* MakeStage()
{
    // release() gives up the Ref's ownership, so the raw pointer carries a reference that the
    // caller has to take over. The tests do so by wrapping it in a Ref at once.
    return gfxtest::MakeShader<Stage>().release();
}

// Each row pairs the calls of one stage with the kind the cache double is expected to record. A
// new stage needs a row here, and the shader tests below then cover it.
const ShaderKind kShaderKinds[] = {
    {"vertex", CacheKind::VertexShader,
     [](CPrivateStateProcessor& p, CShader* s)
     { return p.CreateVertexShader(static_cast<CVertexShader*>(s)); },
     [](CPrivateStateProcessor& p, unsigned int h) { p.DeleteVertexShader(h); },
     [](const CPrivateStateProcessor& p, unsigned int h)
     { return p.GetVertexShader(h) != nullptr; },
     &MakeStage<CVertexShader>},
    {"geometry", CacheKind::GeometryShader,
     [](CPrivateStateProcessor& p, CShader* s)
     { return p.CreateGeometryShader(static_cast<CGeometryShader*>(s)); },
     [](CPrivateStateProcessor& p, unsigned int h) { p.DeleteGeometryShader(h); },
     [](const CPrivateStateProcessor& p, unsigned int h)
     { return p.GetGeometryShader(h) != nullptr; },
     &MakeStage<CGeometryShader>},
    {"pixel", CacheKind::PixelShader,
     [](CPrivateStateProcessor& p, CShader* s)
     { return p.CreatePixelShader(static_cast<CPixelShader*>(s)); },
     [](CPrivateStateProcessor& p, unsigned int h) { p.DeletePixelShader(h); },
     [](const CPrivateStateProcessor& p, unsigned int h) { return p.GetPixelShader(h) != nullptr; },
     &MakeStage<CPixelShader>},
};

// One kind of object the cache alone accepts.
struct ObjectKind
{
    const char* name;
    CacheKind kind;
    // Same scheme as for the shaders, with the common object base as the parameter type. Each row
    // casts down to its own class, so objects must not be passed from one row to another.
    unsigned int (*create)(CPrivateStateProcessor&, tSTD::CObject<CAllocator>*);
    void (*destroy)(CPrivateStateProcessor&, unsigned int);
    bool (*registered)(const CPrivateStateProcessor&, unsigned int);
    tSTD::CObject<CAllocator>* (*make)();
    // Whether the handle still resolves when the cache is told of the deletion. It is true for
    // sampler and surface states and false for stream outputs, and it is compared with the flag
    // the cache double notes in each call.
    bool cacheHearsBeforeTheHandleIsFreed;
};

const ObjectKind kObjectKinds[] = {
    {"sampler state", CacheKind::SamplerState,
     [](CPrivateStateProcessor& p, tSTD::CObject<CAllocator>* o)
     { return p.CreateSamplerState(static_cast<CSamplerState*>(o)); },
     [](CPrivateStateProcessor& p, unsigned int h) { p.DeleteSamplerState(h); },
     [](const CPrivateStateProcessor& p, unsigned int h)
     { return p.GetSamplerState(h) != nullptr; },
     []() -> tSTD::CObject<CAllocator>*
     {
         // The out pointer starts null and is returned with the reference Create gave it. The
         // caller's Ref takes that over, which is why the tests expect a count of 1 after a
         // refusal.
         CSamplerState* state = nullptr;
         CSamplerState::Create(SAMPLER_STATE_TYPE_STATIC, state);
         return state;
     },
     true},
    {"surface state", CacheKind::SurfaceState,
     [](CPrivateStateProcessor& p, tSTD::CObject<CAllocator>* o)
     { return p.CreateSurfaceState(static_cast<CSurfaceState*>(o)); },
     [](CPrivateStateProcessor& p, unsigned int h) { p.DeleteSurfaceState(h); },
     [](const CPrivateStateProcessor& p, unsigned int h)
     { return p.GetSurfaceState(h) != nullptr; },
     []() -> tSTD::CObject<CAllocator>* { return gfxtest::MakeBufferState(nullptr).release(); },
     true},
    {"stream output", CacheKind::StreamOutput,
     [](CPrivateStateProcessor& p, tSTD::CObject<CAllocator>* o)
     { return p.CreateStreamOutput(static_cast<CStreamOutput*>(o)); },
     [](CPrivateStateProcessor& p, unsigned int h) { p.DeleteStreamOutput(h); },
     [](const CPrivateStateProcessor& p, unsigned int h)
     { return p.GetStreamOutput(h) != nullptr; },
     []() -> tSTD::CObject<CAllocator>*
     {
         CStreamOutput* streamOutput = nullptr;
         CStreamOutput::Create(1, 16, streamOutput);
         return streamOutput;
     },
     false},
};

// The family layer of the tests with its life and its Finalize noted, and an Initialize that
// answers what the test set once the layer's own steps succeeded.
std::vector<std::string> g_Events;
// Global like the event list, because the tracked class is constructed through the factory table
// and the test has no object to configure beforehand. A test that changes it must set it back.
RETVAL g_InitResult = RETVAL_SUCCESS;

class TrackedStateProcessor : public gfxtest::TestGenStateProcessor
{
public:
    explicit TrackedStateProcessor(CContext* context) : gfxtest::TestGenStateProcessor(context) {}
    ~TrackedStateProcessor() override { g_Events.emplace_back("destroyed"); }
    RETVAL Initialize() override
    {
        // The real steps run first and the event is noted whether they worked or not. A genuine
        // failure is passed on; g_InitResult replaces the result only when they succeeded.
        const RETVAL result = gfxtest::TestGenStateProcessor::Initialize();
        g_Events.emplace_back("initialized");
        return Succeeded(result) ? g_InitResult : result;
    }
    void Finalize() override
    {
        // Noted before the base class runs, because the base Finalize clears the context and the
        // event could then no longer tell the two cases apart.
        g_Events.emplace_back(Context() != nullptr ? "finalized with context"
                                                   : "finalized without context");
        gfxtest::TestGenStateProcessor::Finalize();
    }
};

// The built-in row of the state processor with the tracked class for each family that names one.
SFamilyFactory<CPrivateStateProcessor, CContext> TrackedRow()
{
    // A copy of the built-in row, so changing its entries leaves the default table as it was.
    SFamilyFactory<CPrivateStateProcessor, CContext> row =
        DefaultInterfaceFactoryTable().stateProcessor;
    // Iterates by reference, since the entries of the copy have to change. Families without an
    // implementation keep their empty entry, and Create must go on refusing those.
    for (auto& entry : row.families)
    {
        if (entry.implementation != nullptr)
        {
            entry.construct =
                &ConstructInterface<TrackedStateProcessor, CPrivateStateProcessor, CContext>;
        }
    }
    return row;
}
} // namespace

// ----- factory and Delete -----

TEST(CPrivateStateProcessor, CreateMakesTheFamilysClassAndRefusesTheOthersWithTen)
{
    // The first eight values are families to be refused, including the gaps 5 and 8 beside the
    // supported ones and the largest unsigned value. The last four, 3, 4, 6 and 7, are the ones
    // that get a processor.
    for (unsigned int family : {0u, 1u, 2u, 5u, 8u, 9u, 10u, 0xFFFFFFFFu, 3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        gfxtest::HalContext hal;
        ASSERT_EQ(hal.Create(family), RETVAL_SUCCESS);
        // Replaced once the context exists, so that the Create under test is the one that uses the
        // tracked class. The event list is cleared right after for the same reason.
        hal.doubles.Table().stateProcessor = TrackedRow();
        g_Events.clear();
        const int64_t before = tSTD::AllocTest::Outstanding();
        CPrivateStateProcessor* out = hal.context->StateProcessor(); // stale on purpose
        const RETVAL result = CPrivateStateProcessor::Create(hal.context.p, out);
        const bool supported = family == 3 || family == 4 || family == 6 || family == 7;
        if (!supported)
        {
            // A refusal must overwrite the stale pointer with null, construct nothing and leave no
            // allocation behind.
            EXPECT_EQ(result, 10u);
            EXPECT_EQ(out, nullptr);
            EXPECT_TRUE(g_Events.empty());
            EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
            continue;
        }
        ASSERT_EQ(result, RETVAL_SUCCESS);
        ASSERT_NE(out, nullptr);
        // The new processor carries one reference and already has its compiler, cache and stream.
        // The manager and the command processor must be the very objects the context and its
        // transport hold.
        EXPECT_EQ(out->GetRefCount(), 1u);
        EXPECT_EQ(out->Context(), hal.context.p);
        EXPECT_NE(out->GetShaderCompiler(), nullptr);
        EXPECT_NE(out->StateProcessorCache(), nullptr);
        EXPECT_NE(out->StateProcessorStream(), nullptr);
        EXPECT_EQ(out->ResourceManager(), hal.context->ResourceManager());
        EXPECT_EQ(out->CommandProcessor(), hal.Transport()->CommandProcessor());

        // Delete runs Finalize (while the context is still known), then drops the reference.
        CPrivateStateProcessor::Delete(out);
        EXPECT_EQ(out, nullptr);
        const std::vector<std::string> expected = {"initialized", "finalized with context",
                                                   "destroyed"};
        EXPECT_EQ(g_Events, expected);
        CPrivateStateProcessor::Delete(out); // null: nothing
        // The count stays at the three events of the first Delete, so the second call did nothing.
        EXPECT_EQ(g_Events.size(), 3u);
    }
}

TEST(CPrivateStateProcessor, AFailedInitializeIsFinalizedAndDestroyedWithItsResultUnchanged)
{
    gfxtest::HalContext hal;
    ASSERT_EQ(hal.Create(), RETVAL_SUCCESS);
    hal.doubles.Table().stateProcessor = TrackedRow();
    // Zero is among the failures: success is a particular value, not the absence of an error code.
    // Each value must come out of Create exactly as Initialize returned it.
    for (RETVAL failure : {0u, 2u, 8u, 0x14u, 0x40004u})
    {
        g_Events.clear();
        g_InitResult = failure;
        const int64_t before = tSTD::AllocTest::Outstanding();
        CPrivateStateProcessor* out = nullptr;
        EXPECT_EQ(CPrivateStateProcessor::Create(hal.context.p, out), failure);
        EXPECT_EQ(out, nullptr);
        // The object was fully constructed, so a failed Create takes it down the way Delete does,
        // with Finalize running while the context is still set.
        const std::vector<std::string> expected = {"initialized", "finalized with context",
                                                   "destroyed"};
        EXPECT_EQ(g_Events, expected);
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), before) << "services and block went too";
    }
    // The variable is global; left at the last failure, it would make the processors of later
    // tests fail to initialise.
    g_InitResult = RETVAL_SUCCESS;
}

TEST(CPrivateStateProcessor, FinalizeClearsTheContextAndReleasesTheTables)
{
    gfxtest::HalContext hal;
    ASSERT_EQ(hal.Create(), RETVAL_SUCCESS);
    hal.doubles.Table().stateProcessor = TrackedRow();
    CPrivateStateProcessor* out = nullptr;
    ASSERT_EQ(CPrivateStateProcessor::Create(hal.context.p, out), RETVAL_SUCCESS);
    Ref<CVertexShader> shader = gfxtest::MakeShader<CVertexShader>();
    // The cast is needed because UseShaderCompiler belongs to the test layer. The lambda makes the
    // compiler and takes its reference in one expression. With it in place the bare shader is
    // accepted without being really compiled.
    static_cast<gfxtest::TestGenStateProcessor*>(out)->UseShaderCompiler(
        []
        {
            RecordingShaderCompiler* c = new RecordingShaderCompiler;
            c->Acquire();
            return c;
        }());
    ASSERT_EQ(out->CreateVertexShader(shader.get()), 1u);
    // One reference is the test's own and the other belongs to the processor's shader table.
    EXPECT_EQ(shader->GetRefCount(), 2u);
    // Called directly, apart from Delete, so that the emptied processor can still be examined.
    out->Finalize();
    EXPECT_EQ(out->Context(), nullptr);
    EXPECT_EQ(out->ResourceManager(), nullptr);
    EXPECT_EQ(out->CommandProcessor(), nullptr);
    EXPECT_EQ(out->GetShaderCompiler(), nullptr);
    EXPECT_EQ(out->StateProcessorContext(), nullptr);
    EXPECT_EQ(shader->GetRefCount(), 1u) << "the table's reference went";
    // Delete runs Finalize once more on a processor that has already been finalised, so Finalize
    // has to put up with a null context and released services.
    CPrivateStateProcessor::Delete(out);
}

// ----- shaders -----

TEST_F(PrivateStateProcessorTest, AShaderTheRealCompilerAcceptsIsCompiledAndHandedToTheCache)
{
    using namespace gfxtest::ir;
    SBuiltShader built(
        {Mov(DOut(0), In(0)), Add(DR(0), In(1), ImmF(2)), Mov(DOut(1), R(0)), Ret()});
    ASSERT_NE(built.shader, nullptr);
    // The first handle of a fresh table is 1; 0 is what a failed Create returns, so it cannot name
    // a shader.
    EXPECT_EQ(sp->CreateVertexShader(built.shader), 1u);
    EXPECT_TRUE(built.shader->IsCompiled());
    ASSERT_EQ(cache().calls.size(), 1u);
    EXPECT_EQ(cache().calls[0], CacheCreate(CacheKind::VertexShader, 1));
    EXPECT_TRUE(cache().calls[0].registered) << "the cache hears of a registered shader";
    EXPECT_EQ(sp->GetVertexShader(1), built.shader);
}

TEST_F(PrivateStateProcessorTest, AShaderTheRealCompilerRefusesIsUnregisteredAndItsHandleReused)
{
    using namespace gfxtest::ir;
    // Recursion reachable from the main function: refused under the default inline policy.
    SBuiltShader recursive(
        {Call(1), Ret(), Label(1), CallC(SHADER_CONDITIONAL_ZERO, In(0).X(), 1), Ret()});
    ASSERT_NE(recursive.shader, nullptr);
    // Read beforehand instead of assuming a number, since the helper that built the shader decides
    // how many references it holds.
    const uint64_t references = recursive.shader->GetRefCount();
    // The refusal comes from the compiler. Create then has to take the shader out of the table
    // again, drop the table's reference and return 0, all before the cache is involved.
    EXPECT_EQ(sp->CreateVertexShader(recursive.shader), 0u);
    EXPECT_FALSE(recursive.shader->IsCompiled());
    EXPECT_TRUE(cache().calls.empty()) << "the cache never hears of it";
    EXPECT_EQ(sp->GetVertexShader(1), nullptr);
    EXPECT_EQ(recursive.shader->GetRefCount(), references) << "the caller keeps its reference";

    SBuiltShader plain({Mov(DOut(0), In(0)), Ret()});
    EXPECT_EQ(sp->CreateVertexShader(plain.shader), 1u) << "the freed handle comes back";
}

TEST_F(PrivateStateProcessorTest, EveryShaderKindIsCompiledWithTheDefaultControlsThenCached)
{
    RecordingShaderCompiler& compiler = UseRecordingCompiler();
    for (const ShaderKind& kind : kShaderKinds)
    {
        SCOPED_TRACE(kind.name);
        cache().calls.clear();
        compiler.compiled.clear();
        Ref<CShader> shader(kind.make());
        const unsigned int handle = kind.create(*sp, shader.get());
        // Handle 1 for each stage: every pass ends by deleting its shader, so no earlier one is in
        // the way.
        EXPECT_EQ(handle, 1u);
        ASSERT_EQ(compiler.compiled.size(), 1u);
        EXPECT_EQ(compiler.compiled[0], shader.get());
        // Compares addresses, so the processor must hand the compiler the shared default object
        // itself and not an equal copy.
        EXPECT_EQ(compiler.lastControls, &g_cInitShaderCompilerControls);
        EXPECT_EQ(compiler.lastControls->m_passFlags, 0xFFu);
        // The controls are byte-packed: the limit is copied out, since a reference to it would
        // be misaligned.
        const uint32_t limit = compiler.lastControls->m_loopUnrollingLimit;
        EXPECT_EQ(limit, 64u);
        // Exactly one cache call, with the handle that Create returned.
        const std::vector<CacheCall> expected = {CacheCreate(kind.kind, 1)};
        EXPECT_EQ(cache().calls, expected);
        // Deletes while the Ref still holds the shader, so the table gives up its reference before
        // the test does.
        kind.destroy(*sp, handle);
    }
}

TEST_F(PrivateStateProcessorTest, ACompileOrCacheRefusalUnregistersTheShaderAndTellsTheCacheNothing)
{
    RecordingShaderCompiler& compiler = UseRecordingCompiler();
    for (const ShaderKind& kind : kShaderKinds)
    {
        for (bool compileFails : {true, false})
        {
            SCOPED_TRACE(std::string(kind.name) + (compileFails ? ", compile" : ", cache"));
            cache().calls.clear();
            compiler.answer = compileFails ? 0x8u : RETVAL_SUCCESS;
            // Unlike RefuseNth, this answer stays until it is reset at the end of the pass. In the
            // compile case the cache would accept, so the 0 below can come from the compiler
            // alone.
            cache().createResult[static_cast<unsigned int>(kind.kind)] =
                compileFails ? RETVAL_SUCCESS : 0x10u;
            Ref<CShader> shader(kind.make());
            EXPECT_EQ(kind.create(*sp, shader.get()), 0u);
            EXPECT_FALSE(kind.registered(*sp, 1));
            // Just the test's own reference is left; the one the table took on registration must
            // be dropped on both failure paths.
            EXPECT_EQ(shader->GetRefCount(), 1u);
            // The cache heard only the refused Create, and of no deletion.
            const std::vector<CacheCall> expected =
                compileFails ? std::vector<CacheCall>{}
                             : std::vector<CacheCall>{CacheCreate(kind.kind, 1)};
            EXPECT_EQ(cache().calls, expected);
            cache().createResult[static_cast<unsigned int>(kind.kind)] = RETVAL_SUCCESS;
        }
    }
    // The handle freed by each refusal is the next one handed out.
    compiler.answer = RETVAL_SUCCESS;
    // Six refusals have gone by, two for each of three stages. If any vertex refusal had kept its
    // slot, the handle here would be higher than 1.
    Ref<CShader> shader(kShaderKinds[0].make());
    EXPECT_EQ(kShaderKinds[0].create(*sp, shader.get()), 1u);
}

TEST_F(PrivateStateProcessorTest, TheCacheHearsOfADeletedShaderAfterItsHandleIsFreed)
{
    UseRecordingCompiler();
    for (const ShaderKind& kind : kShaderKinds)
    {
        SCOPED_TRACE(kind.name);
        Ref<CShader> shader(kind.make());
        const unsigned int handle = kind.create(*sp, shader.get());
        ASSERT_EQ(handle, 1u);
        cache().calls.clear();
        kind.destroy(*sp, handle);
        ASSERT_EQ(cache().calls.size(), 1u);
        EXPECT_EQ(cache().calls[0], CacheDelete(kind.kind, handle));
        // The cache double notes whether the handle was still registered when it was told. For
        // shaders it must not be, so a deletion hook cannot look the shader up by its handle.
        EXPECT_FALSE(cache().calls[0].registered);
        EXPECT_EQ(shader->GetRefCount(), 1u);
        // Unregistered handles are ignored without telling the cache.
        cache().calls.clear();
        // Covers the handle just freed, 0, a handle not yet given out, and two values far above
        // the handles in use. All must be ignored, which also makes a second delete of the same
        // handle harmless.
        for (unsigned int stale : {handle, 0u, 2u, 5000u, 0xFFFFFFFFu})
        {
            kind.destroy(*sp, stale);
        }
        EXPECT_TRUE(cache().calls.empty());
    }
}

// ----- sampler states, surface states, stream outputs -----

TEST_F(PrivateStateProcessorTest, ACacheRefusalUnregistersTheObjectAndItsHandleIsReused)
{
    for (const ObjectKind& kind : kObjectKinds)
    {
        SCOPED_TRACE(kind.name);
        // Two objects of the same kind, one to be refused and one to follow it, so that the reuse
        // of the handle is seen with a different object.
        Ref<tSTD::CObject<CAllocator>> refused(kind.make());
        Ref<tSTD::CObject<CAllocator>> accepted(kind.make());
        cache().calls.clear();
        // Refuses the next Create of this kind and no later one, so the second object is accepted
        // without any reset.
        cache().RefuseNth(kind.kind, 1);
        EXPECT_EQ(kind.create(*sp, refused.get()), 0u);
        EXPECT_FALSE(kind.registered(*sp, 1));
        EXPECT_EQ(refused->GetRefCount(), 1u);
        const unsigned int handle = kind.create(*sp, accepted.get());
        EXPECT_EQ(handle, 1u) << "the refused object's handle is reused";
        EXPECT_TRUE(kind.registered(*sp, handle));
        // Both calls name handle 1. The refused attempt is recorded too, and no deletion stands
        // between them because the cache never accepted the first object.
        const std::vector<CacheCall> expected = {CacheCreate(kind.kind, 1),
                                                 CacheCreate(kind.kind, 1)};
        EXPECT_EQ(cache().calls, expected);
        kind.destroy(*sp, handle);
    }
}

TEST_F(PrivateStateProcessorTest, SamplerAndSurfaceDeletionsReachTheCacheBeforeTheHandleIsFreed)
{
    for (const ObjectKind& kind : kObjectKinds)
    {
        SCOPED_TRACE(kind.name);
        Ref<tSTD::CObject<CAllocator>> object(kind.make());
        const unsigned int handle = kind.create(*sp, object.get());
        ASSERT_NE(handle, 0u);
        cache().calls.clear();
        kind.destroy(*sp, handle);
        ASSERT_EQ(cache().calls.size(), 1u);
        EXPECT_EQ(cache().calls[0], CacheDelete(kind.kind, handle));
        // The order differs between kinds, and the table row says which is right. A cache that
        // looks up a sampler or surface state during deletion depends on the handle still
        // resolving.
        EXPECT_EQ(cache().calls[0].registered, kind.cacheHearsBeforeTheHandleIsFreed);
        EXPECT_FALSE(kind.registered(*sp, handle));
        cache().calls.clear();
        for (unsigned int stale : {handle, 0u, 7u, 0xFFFFFFFFu})
        {
            kind.destroy(*sp, stale);
        }
        EXPECT_TRUE(cache().calls.empty());
    }
}

TEST_F(PrivateStateProcessorTest, ASamplerChangedAfterUseIsRecreatedInTheCacheAndMarkedDirtyAgain)
{
    CSamplerState* raw = nullptr;
    ASSERT_EQ(CSamplerState::Create(SAMPLER_STATE_TYPE_STATIC, raw), RETVAL_SUCCESS);
    // The Ref takes over the reference from Create, so the sampler outlives its removal from the
    // table at the end.
    Ref<CSamplerState> sampler(raw);
    const unsigned int handle = sp->CreateSamplerState(sampler.get());
    ASSERT_EQ(handle, 1u);
    // The processor's own state block, not a copy; the slot and the dirty flags are read through
    // it after each bind.
    SStateProcessorContext* block = sp->Block();
    cache().calls.clear();

    // First bind: the new state is activated, the cache is not asked.
    ASSERT_TRUE(sp->SetSamplerState(handle, SHADER_TYPE_PIXEL, 3));
    EXPECT_TRUE(sampler->IsActive());
    EXPECT_FALSE(sampler->IsDirty());
    EXPECT_EQ(block->samplerStates[SHADER_TYPE_PIXEL][3], handle);
    EXPECT_TRUE(cache().calls.empty());

    // Bound again unchanged: nothing for the cache, no dirty flag.
    block->SetApiDirtyFlags(0);
    // The flags were cleared first, because the earlier bind may have raised them. With the same
    // handle in the same slot and a clean sampler, this bind must leave them down.
    ASSERT_TRUE(sp->SetSamplerState(handle, SHADER_TYPE_PIXEL, 3));
    EXPECT_TRUE(cache().calls.empty());
    EXPECT_FALSE(block->IsApiDirty(API_DIRTY_PIXEL_SAMPLERS));

    // Changed after use and bound in the same slot: the cache drops and re-creates its record,
    // and the sampler flag is raised although the slot held the handle already.
    sampler->SetMinLOD(2.0f);
    // Changing the sampler marks it dirty because it was activated by the first bind. That mark is
    // what the next SetSamplerState reacts to.
    ASSERT_TRUE(sampler->IsDirty());
    ASSERT_TRUE(sp->SetSamplerState(handle, SHADER_TYPE_PIXEL, 3));
    // The deletion has to come first: both calls use the same handle, so creating first would
    // leave the cache without a record for it.
    const std::vector<CacheCall> expected = {CacheDelete(CacheKind::SamplerState, handle),
                                             CacheCreate(CacheKind::SamplerState, handle)};
    EXPECT_EQ(cache().calls, expected);
    // Comparing handles alone would see no change here, since the slot held 1 before and holds 1
    // now. The flag has to come from the re-creation, or the old sampler contents would stay in
    // use.
    EXPECT_TRUE(block->IsApiDirty(API_DIRTY_PIXEL_SAMPLERS));
    EXPECT_EQ(block->samplerStates[SHADER_TYPE_PIXEL][3], handle);
    EXPECT_FALSE(sampler->IsDirty());

    // The cache refuses the new record: false, the state is activated all the same, and the
    // slot that held it is left cleared.
    sampler->SetMinLOD(3.0f);
    cache().calls.clear();
    cache().RefuseNth(CacheKind::SamplerState, 1);
    EXPECT_FALSE(sp->SetSamplerState(handle, SHADER_TYPE_PIXEL, 3));
    // The same pair of calls as before, since the refused Create is recorded as well.
    EXPECT_EQ(cache().calls, expected);
    EXPECT_TRUE(sampler->IsActive());
    EXPECT_FALSE(sampler->IsDirty());
    // The slot is emptied because the cache has dropped its old record and has no new one, so the
    // handle must not stay bound.
    EXPECT_EQ(block->samplerStates[SHADER_TYPE_PIXEL][3], 0u);
    sp->DeleteSamplerState(handle);
}

TEST_F(PrivateStateProcessorTest, ASamplerSlotOrStageOutOfRangeIsRefusedBeforeAnythingIsRead)
{
    CSamplerState* raw = nullptr;
    ASSERT_EQ(CSamplerState::Create(SAMPLER_STATE_TYPE_STATIC, raw), RETVAL_SUCCESS);
    Ref<CSamplerState> sampler(raw);
    const unsigned int handle = sp->CreateSamplerState(sampler.get());
    ASSERT_TRUE(sp->SetSamplerState(handle, SHADER_TYPE_VERTEX, 0));
    sampler->SetMinLOD(1.0f); // active and dirty: a bind in range would ask the cache
    cache().calls.clear();
    // A copy of the whole block, taken after the valid bind, against which the refused calls are
    // compared.
    const SStateProcessorContext before = *sp->Block();
    // Starts right at the limit with 16 and goes up to the largest unsigned value, so a range
    // check that is off by one would be noticed.
    for (unsigned int slot : {16u, 17u, 100u, 0xFFFFFFFFu})
    {
        EXPECT_FALSE(sp->SetSamplerState(handle, SHADER_TYPE_VERTEX, slot)) << slot;
    }
    // Slot 0 is valid here, so the stage value 6 must be what gets this refused.
    EXPECT_FALSE(sp->SetSamplerState(handle, static_cast<SHADER_TYPE>(6), 0));
    EXPECT_TRUE(cache().calls.empty());
    // Still dirty: had the range been checked later, the re-creation would already have cleaned
    // the sampler and called the cache.
    EXPECT_TRUE(sampler->IsDirty());
    // Compares the block byte by byte, so a write to any slot or flag would show, not just one to
    // the slot that was asked for.
    EXPECT_EQ(std::memcmp(&before, sp->Block(), sizeof(before)), 0);
    sp->DeleteSamplerState(handle);
}

TEST_F(PrivateStateProcessorTest, GetSurfaceStateResourceNamesTheResourceOfARegisteredState)
{
    Ref<CBufferResource> resource = gfxtest::MakeBufferResource();
    Ref<CBufferState> withResource = gfxtest::MakeBufferState(resource.get());
    Ref<CBufferState> without = gfxtest::MakeBufferState(nullptr);
    const unsigned int a = sp->CreateSurfaceState(withResource.get());
    const unsigned int b = sp->CreateSurfaceState(without.get());
    EXPECT_EQ(sp->GetSurfaceStateResource(a), resource.get());
    // Null has two meanings for a caller: a registered state without a resource, as here, or a
    // handle that is not registered, as in the loop below.
    EXPECT_EQ(sp->GetSurfaceStateResource(b), nullptr);
    // The states hold the first two handles, so 3 is the next one not yet given out, while the
    // larger values probe well past it.
    for (unsigned int handle : {0u, 0xFFFFFFFFu, 3u, 256u, 100000u})
    {
        EXPECT_EQ(sp->GetSurfaceStateResource(handle), nullptr) << handle;
    }
    sp->DeleteSurfaceState(a);
    // The resource is still alive through the test's Ref, so the null comes from the handle being
    // gone.
    EXPECT_EQ(sp->GetSurfaceStateResource(a), nullptr);
    sp->DeleteSurfaceState(b);
}

TEST_F(PrivateStateProcessorTest, TheOrdinaryMembersWithoutEffect)
{
    // Three different start values, so an output that is written, or swapped with another, would
    // be seen.
    unsigned int offset = 11, x = 12, y = 13;
    EXPECT_EQ(sp->GetCubeRenderOffset(nullptr, kAllCubeFaces, 1, 2, offset, x, y), 0u);
    EXPECT_EQ(offset, 11u);
    EXPECT_EQ(x, 12u);
    EXPECT_EQ(y, 13u);
    EXPECT_EQ(sp->Present(), RETVAL_SUCCESS);
    sp->DebugPrint();
    // The fixture builds its processor without a context, and the accessors must answer null
    // instead of reaching through it.
    EXPECT_EQ(sp->Context(), nullptr);
    EXPECT_EQ(sp->ResourceManager(), nullptr);
    EXPECT_EQ(sp->CommandProcessor(), nullptr);
}

// ----- memory pressure -----

TEST_F(PrivateStateProcessorTest, FreeMemoryAsksBothAndTheStreamsAnswerWins)
{
    // Bit 0 is the cache's answer and bit 1 the stream's. With answers at 1 the cache alone freed
    // something and the result is true; at 2 the stream alone did, again true; only 0 gives false.
    for (unsigned int answers = 0; answers < 4; ++answers)
    {
        const bool cacheFreed = (answers & 1) != 0;
        const bool streamFreed = (answers & 2) != 0;
        const bool expected = streamFreed ? true : cacheFreed;
        cache().freeSystem = cache().freeVideo = cacheFreed;
        sp->Stream().freeSystem = sp->Stream().freeVideo = streamFreed;
        // The two counters read here also serve for the video calls below. That works because each
        // pass makes one system and one video call on both services, so their counts advance
        // together.
        const unsigned int cacheCalls = cache().freeSystemCalls;
        const unsigned int streamCalls = sp->Stream().freeSystemCalls;
        EXPECT_EQ(sp->FreeSystemMemory(), expected) << answers;
        // Both counts must rise in all four cases. An answer of true from one service must not
        // keep the other from being asked.
        EXPECT_EQ(cache().freeSystemCalls, cacheCalls + 1);
        EXPECT_EQ(sp->Stream().freeSystemCalls, streamCalls + 1);
        EXPECT_EQ(sp->FreeVideoMemory(), expected) << answers;
        EXPECT_EQ(cache().freeVideoCalls, cacheCalls + 1);
        EXPECT_EQ(sp->Stream().freeVideoCalls, streamCalls + 1);
    }
}

TEST(CPrivateStateProcessor, AProcessorWithoutServicesRefusesWhatTheyWouldHaveToAccept)
{
    // Lives on the stack and was not made by the factory, so Initialize and Finalize are called by
    // hand and Delete is not used.
    gfxtest::TestPrivateStateProcessor bare;
    bare.m_Caps = gfxtest::FamilySevenStateCaps();
    ASSERT_EQ(bare.Initialize(), RETVAL_SUCCESS);
    Ref<CVertexShader> shader = gfxtest::MakeShader<CVertexShader>();
    Ref<CBufferState> state = gfxtest::MakeBufferState(nullptr);
    // No compiler or cache is there to accept anything, so Create returns 0. The counts of 1
    // checked below show that the tables keep no reference.
    EXPECT_EQ(bare.CreateVertexShader(shader.get()), 0u);
    EXPECT_EQ(bare.CreateSurfaceState(state.get()), 0u);
    EXPECT_EQ(shader->GetRefCount(), 1u);
    EXPECT_EQ(state->GetRefCount(), 1u);
    // With neither service present nothing can be freed, so both answers are false and no null
    // service is called.
    EXPECT_FALSE(bare.FreeSystemMemory());
    EXPECT_FALSE(bare.FreeVideoMemory());
    bare.Finalize();
}

// ----- allocation failure -----

TEST(CPrivateStateProcessor, CreateUnderAllocationFailure)
{
    // The context is made once, outside the walk, so the failures strike the processor's creation
    // alone.
    gfxtest::HalContext hal;
    ASSERT_EQ(hal.Create(), RETVAL_SUCCESS);
    hal.doubles.Table().stateProcessor = TrackedRow();
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            g_Events.clear();
            CPrivateStateProcessor* out = nullptr;
            point.Arm();
            const RETVAL result = CPrivateStateProcessor::Create(hal.context.p, out);
            const bool fired = point.Disarm();
            // A table whose storage the constructor missed is made up for by Initialize.
            EXPECT_TRUE(result == RETVAL_SUCCESS || (fired && result == 8u)) << result;
            EXPECT_EQ(out != nullptr, result == RETVAL_SUCCESS);
            // An empty list means the processor's own block could not be allocated, so no
            // constructor ran and there was nothing to finalise.
            if (result != RETVAL_SUCCESS && !g_Events.empty())
            {
                // Constructed, so finalised before it went.
                EXPECT_EQ(g_Events.back(), "destroyed");
                EXPECT_EQ(g_Events[g_Events.size() - 2], "finalized with context");
            }
            // Out is null after a failed Create, which Delete ignores; after a success this
            // returns everything before the next pass.
            CPrivateStateProcessor::Delete(out);
        });
}

TEST_F(PrivateStateProcessorTest, CreatingAShaderUnderAllocationFailureLeavesNothingRegistered)
{
    using namespace gfxtest::ir;
    {
        // Once before the walk, so the table's free-index queue has the node it reuses.
        SBuiltShader warmUp({Mov(DOut(0), In(0)), Ret()});
        sp->DeleteVertexShader(sp->CreateVertexShader(warmUp.shader));
    }
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            CVertexShader* shader = nullptr;
            // Built before the failure is armed, so the allocations made for the shader itself
            // cannot be the ones that fail.
            ASSERT_EQ(BuildShader({Mov(DOut(0), In(0)), Mov(DOut(1), In(1)), Ret()}, shader),
                      RETVAL_SUCCESS);
            Ref<CVertexShader> held(shader);
            cache().calls.clear();
            point.Arm();
            const unsigned int handle = sp->CreateVertexShader(shader);
            point.Disarm();
            // Both outcomes are allowed, and the handle tells them apart. On 0, neither the cache
            // nor the table may know the shader, which leaves the single reference held here.
            if (handle == 0)
            {
                EXPECT_TRUE(cache().calls.empty());
                EXPECT_EQ(shader->GetRefCount(), 1u);
            }
            else
            {
                EXPECT_TRUE(shader->IsCompiled());
                // Frees the handle so that each pass starts from the same empty table as the one
                // before.
                sp->DeleteVertexShader(handle);
            }
        });
}
