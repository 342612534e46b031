// g575_programloadTest.cpp: program loading before a draw: the stamp and change-bit state
// machine of one stage (nothing, state stamp alone, new key, old key, code and parameter
// changes), the linearizer's routing and ownership, the fallback bits and the second
// fixed-function vertex program, the clipper settings of a bind, the primitive-group re-choice,
// reference counts over sequences of binds, and failures (linearizer, shader creation,
// allocation).
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderconstants.h"
#include "support/AllocFailure.h"
#include "support/DrawContextFixture.h"
#include "support/shader/ShaderEvaluator.h"
#include "support/ProgramLoadFixture.h"

namespace
{
using namespace PlatformHost;
using gfxtest::ProgramLoadTest;

constexpr uint8_t kAttr = kG575PPFileAttribute;
constexpr uint8_t kTemp = kG575PPFileTemporary;
constexpr uint8_t kOut = kG575PPFileOutput;
constexpr uint32_t kVertexBits = 0x400000;    // change word 3 bit 22
constexpr uint32_t kBothBits = 0x80000000;    // bit 31
constexpr uint32_t kUniformBits = 0x10000000; // bit 28

PPAttribute Attribute(uint8_t kind, uint8_t index = 0)
{
    PPAttribute a;
    a.kind = kind;
    a.index = index;
    return a;
}

PPOutput Output(uint8_t kind)
{
    PPOutput o;
    o.kind = kind;
    return o;
}

// A vertex program copying its position to the result position, with `temporaries` temporaries
// and `addressRegisters` address registers.
PPStreamBuilder VertexProgram(uint32_t temporaries = 1, uint32_t addressRegisters = 0)
{
    PPStreamBuilder b;
    for (uint32_t t = 0; t < temporaries; ++t)
    {
        b.AddTemporary();
    }
    b.SetAddressRegisters(addressRegisters);
    b.AddAttribute(Attribute(kG575PPAttribPosition));
    b.AddOutput(Output(kG575PPOutputPosition));
    b.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(kOut, 0))
        .Source(PPSource::Of(kAttr, 0));
    return b;
}

// A fragment program writing a temporary to the colour, with the given options.
PPStreamBuilder FragmentProgram(std::vector<uint8_t> options = {})
{
    PPStreamBuilder b;
    b.AddTemporary();
    for (uint8_t option : options)
    {
        b.AddOption(option);
    }
    b.AddOutput(Output(kG575PPOutputPrimaryColor));
    b.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(kOut, 0))
        .Source(PPSource::Of(kTemp, 0));
    return b;
}

// A stream the translation refuses (a facing attribute in a vertex program).
PPStreamBuilder Malformed()
{
    PPStreamBuilder b = VertexProgram();
    b.AddAttribute(Attribute(kG575PPAttribFacing));
    return b;
}

std::vector<uint32_t> Options(const std::vector<LinearizeCall>& calls)
{
    std::vector<uint32_t> options;
    for (const LinearizeCall& call : calls)
    {
        options.push_back(call.options);
    }
    return options;
}

// ----- the state machine of one stage -----

TEST_F(ProgramLoadTest, StampsDecideWhatIsLookedUpTranslatedOrCleared)
{
    GLDPipelineProgramRec* program = MakeProgram(kGLDTargetVertexProgram, VertexProgram());
    m_objects.vertexProgram = program;
    NewVertexStamp();

    // The first load translates the variant of the current key and binds it.
    Load(kVertexBits);
    ASSERT_NE(m_ctx->boundVertexCache, nullptr);
    ShaderInfoCacheRec* cache = m_ctx->boundVertexCache;
    ShaderInfoRec* first = m_ctx->boundVertexVariant;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->status, kG575VariantTranslated);
    EXPECT_EQ(m_ctx->boundVertexStatus, kG575VariantTranslated);
    EXPECT_EQ(first->shaderHandle, 1u);
    EXPECT_EQ(cache->refCount, 2u) << "the entry and the binding";
    EXPECT_EQ(m_ctx->currentPrograms[0], program);
    EXPECT_EQ(m_sp->creations, 1u);
    EXPECT_EQ(m_ctx->hw.fallback, 0u);
    EXPECT_EQ(program->modificationFlags, 0u);

    // No change bits, and a load without any change: nothing happens.
    Load(0);
    Load(kVertexBits);
    EXPECT_EQ(m_sp->creations, 1u);
    EXPECT_EQ(m_ctx->boundVertexVariant, first);

    // A state stamp alone with the same key: looked up and bound, not translated.
    NewVertexStamp();
    const size_t spaceCalls = Calls("SetVertexPositionSpace");
    Load(kVertexBits);
    EXPECT_EQ(m_sp->creations, 1u);
    EXPECT_EQ(m_ctx->boundVertexVariant, first);
    EXPECT_EQ(Calls("SetVertexPositionSpace"), spaceCalls + 1) << "bound again";

    // A new key: a second variant, translated.
    m_hostState->clipPlaneEnable = 0x1;
    NewVertexStamp();
    Load(kVertexBits);
    EXPECT_EQ(m_sp->creations, 2u);
    ShaderInfoRec* second = m_ctx->boundVertexVariant;
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->key, 0x1u);
    EXPECT_EQ(cache->variants->GetCount(), 2u);
    EXPECT_EQ(m_ctx->boundVertexCache, cache);

    // Back to the first key: its variant is found.
    m_hostState->clipPlaneEnable = 0;
    NewVertexStamp();
    Load(kVertexBits);
    EXPECT_EQ(m_sp->creations, 2u);
    EXPECT_EQ(m_ctx->boundVertexVariant, first);

    // The program's text changed: its variants in the context are deleted, the current one made.
    EXPECT_EQ(gldModifyPipelineProgram(m_shared, program, kG575ProgramTextChanged), 0);
    Load(kVertexBits);
    EXPECT_EQ(m_sp->DeletedHandles(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(m_sp->creations, 3u);
    EXPECT_EQ(cache->variants->GetCount(), 1u);
    EXPECT_EQ(m_ctx->boundVertexVariant, cache->current);
    EXPECT_EQ(m_ctx->boundVertexVariant->shaderHandle, 3u);

    // Its parameters changed: the same, and the stage is bound to the new variant.
    EXPECT_EQ(gldModifyPipelineProgram(m_shared, program, kG575ProgramParametersChanged), 0);
    Load(kVertexBits);
    EXPECT_EQ(m_sp->DeletedHandles(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(m_sp->creations, 4u);
    EXPECT_EQ(m_ctx->boundVertexVariant, cache->current);
    EXPECT_EQ(m_ctx->boundVertexVariant->shaderHandle, 4u);

    // Unbinding lets go of the binding's reference; the entry keeps the cache.
    EXPECT_EQ(gldUnbindPipelineProgram(m_ctx.get(), program), 0);
    EXPECT_EQ(cache->refCount, 1u);
    EXPECT_EQ(m_ctx->boundVertexVariant, nullptr);
}

TEST_F(ProgramLoadTest, AFailedShaderCreationFallsBackAndIsNotRetried)
{
    GLDPipelineProgramRec* fixed = MakeProgram(kGLDTargetVertexProgram, VertexProgram());
    GLDPipelineProgramRec* program = MakeProgram(kGLDTargetVertexProgram, VertexProgram(2));
    m_objects.fixedVertexProgram = fixed;
    m_objects.vertexProgram = program;
    m_sp->failCreates = {0};
    NewVertexStamp();
    Load(kVertexBits);
    EXPECT_EQ(m_ctx->hw.fallback, kG575FallbackVertexNoVariant);
    EXPECT_EQ(m_ctx->currentPrograms[0], fixed);
    ASSERT_NE(m_ctx->boundVertexVariant, nullptr);
    EXPECT_EQ(m_ctx->boundVertexVariant->program, fixed);
    EXPECT_EQ(m_sp->creations, 2u) << "the program's, then the fixed-function program's";

    // Neither a state stamp nor a new key makes it try again (while the stage falls back, the
    // clip planes are no part of the key).
    for (uint32_t planes : {0u, 1u})
    {
        m_hostState->clipPlaneEnable = planes;
        NewVertexStamp();
        Load(kVertexBits);
    }
    EXPECT_EQ(m_sp->creations, 2u);
    EXPECT_EQ(m_ctx->currentPrograms[0], fixed);
    EXPECT_EQ(m_ctx->hw.fallback, kG575FallbackVertexNoVariant);

    // A new text does.
    EXPECT_EQ(gldModifyPipelineProgram(m_shared, program, kG575ProgramTextChanged), 0);
    Load(kVertexBits);
    EXPECT_EQ(m_ctx->currentPrograms[0], program);
    EXPECT_EQ(m_ctx->hw.fallback, 0u);

    // In a cache that already exists the failed variant stays under its key with status 2,
    // and the key found again is not translated again.
    ShaderInfoCacheRec* cache = m_ctx->boundVertexCache;
    ASSERT_NE(cache, nullptr);
    m_sp->failCreates = {m_sp->creations};
    m_hostState->clipPlaneEnable = 0x3;
    const uint64_t key = g575ContextVertexKey(m_ctx.get());
    EXPECT_EQ(glrUpdateCtxSysVertexProgram(m_ctx.get(), nullptr, program, kG575SharedProgramToken,
                                           cache, kG575ChangeState),
              nullptr);
    const ShaderInfoRec* failed = g575FindVariant(cache, key);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->status, kG575VariantFailed);
    EXPECT_EQ(failed->shaderHandle, 0u);
    const size_t creations = m_sp->creations;
    EXPECT_EQ(glrUpdateCtxSysVertexProgram(m_ctx.get(), nullptr, program, kG575SharedProgramToken,
                                           cache, kG575ChangeState),
              cache);
    EXPECT_EQ(m_sp->creations, creations);
    EXPECT_EQ(cache->current, failed);
    // The stage's binding still names the variant it bound.
    m_hostState->clipPlaneEnable = 0;
    cache->current = m_ctx->boundVertexVariant;
}

// A translation that fails in a cache that exists already leaves the cache with the program's
// entry: its other variants stay, and the failed one under its key. The draw falls back; the
// failed key is not tried again, and the earlier key finds its variant with its handle.
TEST_F(ProgramLoadTest, AFailureInAnOlderCacheKeepsTheCacheAndItsVariants)
{
    GLDPipelineProgramRec* fixed = MakeProgram(kGLDTargetVertexProgram, VertexProgram());
    GLDPipelineProgramRec* program = MakeProgram(kGLDTargetVertexProgram, VertexProgram(2));
    m_objects.fixedVertexProgram = fixed;
    m_objects.vertexProgram = program;
    NewVertexStamp();
    Load(kVertexBits);
    ShaderInfoCacheRec* cache = m_ctx->boundVertexCache;
    ASSERT_NE(cache, nullptr);
    ShaderInfoRec* first = m_ctx->boundVertexVariant;
    ASSERT_NE(first, nullptr);
    const uint32_t handle = first->shaderHandle;

    m_sp->failCreates = {m_sp->creations};
    m_hostState->clipPlaneEnable = 0x1;
    NewVertexStamp();
    Load(kVertexBits);
    EXPECT_EQ(m_ctx->hw.fallback, kG575FallbackVertexNoVariant);
    EXPECT_EQ(m_ctx->currentPrograms[0], fixed);
    ASSERT_NE(program->cacheHead, nullptr);
    ASSERT_EQ(program->cacheHead->cache, cache) << "the entry keeps its cache";
    EXPECT_EQ(cache->refCount, 1u) << "the entry's; the binding let go";
    EXPECT_EQ(cache->variants->GetCount(), 2u);
    const ShaderInfoRec* failed = g575FindVariant(cache, 0x1);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->status, kG575VariantFailed);
    EXPECT_EQ(g575FindVariant(cache, 0), first);
    EXPECT_TRUE(m_sp->DeletedHandles().empty());

    // The failed key again: not translated again, and the stage still falls back.
    const size_t creations = m_sp->creations;
    NewVertexStamp();
    Load(kVertexBits);
    EXPECT_EQ(m_sp->creations, creations);
    EXPECT_EQ(m_ctx->currentPrograms[0], fixed);
    EXPECT_EQ(m_ctx->hw.fallback, kG575FallbackVertexNoVariant);

    // The first key: its variant, with its handle, bound without a translation.
    m_hostState->clipPlaneEnable = 0;
    NewVertexStamp();
    Load(kVertexBits);
    EXPECT_EQ(m_sp->creations, creations);
    EXPECT_EQ(m_ctx->currentPrograms[0], program);
    EXPECT_EQ(m_ctx->boundVertexVariant, first);
    EXPECT_EQ(first->shaderHandle, handle);
    EXPECT_EQ(m_ctx->hw.fallback, 0u);
    EXPECT_TRUE(m_sp->DeletedHandles().empty());
}

// ----- the linearizer -----

TEST_F(ProgramLoadTest, TheLinearizerIsCalledByTargetAndSize)
{
    const struct
    {
        const char* what;
        uint16_t target;
        uint32_t temporaries, addressRegisters;
        const char* off;
        std::vector<uint32_t> options;
    } cases[] = {
        {"vertex shader", kGLDTargetVertexShader, 1, 0, nullptr, {1737}},
        {"vertex shader of 98", kGLDTargetVertexShader, 97, 1, nullptr, {1737}},
        {"vertex shader of 99", kGLDTargetVertexShader, 97, 2, nullptr, {1737, 32}},
        {"vertex program of 99", kGLDTargetVertexProgram, 99, 0, nullptr, {32}},
        {"vertex program of 98", kGLDTargetVertexProgram, 98, 0, nullptr, {}},
        {"fragment shader", kGLDTargetFragmentShader, 1, 0, nullptr, {1737}},
        {"fragment program", kGLDTargetFragmentProgram, 1, 0, nullptr, {}},
        {"switched off", kGLDTargetVertexShader, 97, 2, "", {}},
        {"switched off, fragment", kGLDTargetFragmentShader, 1, 0, "1", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ResetLinearizer();
        m_fakes.linearizerOff = c.off;
        GLDPipelineProgramRec* program =
            MakeProgram(c.target, VertexProgram(c.temporaries, c.addressRegisters));
        const PPStream* hostStream = program->hostProgram->stream;
        const bool fragment =
            c.target == kGLDTargetFragmentShader || c.target == kGLDTargetFragmentProgram;
        const uint64_t token =
            fragment ? glrUpdateShrSysFragmentProgram(m_shared, nullptr, program, 0, 1)
                     : glrUpdateShrSysVertexProgram(m_shared, nullptr, program, 0, 1);
        EXPECT_EQ(token, kG575SharedProgramToken);
        const std::vector<LinearizeCall> calls = LinearizeCalls();
        EXPECT_EQ(Options(calls), c.options);
        if (calls.empty())
        {
            EXPECT_EQ(program->currentStream, hostStream) << "translated unchanged";
            EXPECT_EQ(program->linearizedStream, nullptr);
        }
        else
        {
            EXPECT_EQ(calls[0].input, hostStream);
            EXPECT_EQ(program->currentStream, calls.back().result);
            EXPECT_EQ(program->linearizedStream, calls.back().result);
            if (calls.size() == 2)
            {
                EXPECT_EQ(calls[1].input, calls[0].result) << "the second pass reads the first";
                EXPECT_EQ(LinearizerFrees(), (std::vector<const PPStream*>{calls[0].result}));
            }
        }
        // A rebuild frees what the last one made; the host's stream stays.
        const size_t outstanding = OutstandingLinearized();
        fragment ? glrUpdateShrSysFragmentProgram(m_shared, nullptr, program, 0, 1)
                 : glrUpdateShrSysVertexProgram(m_shared, nullptr, program, 0, 1);
        EXPECT_EQ(OutstandingLinearized(), outstanding);
        Destroy(program);
        EXPECT_EQ(OutstandingLinearized(), 0u);
        EXPECT_EQ(ForeignLinearizerFrees(), 0u);
    }
    m_fakes.linearizerOff = nullptr;
}

TEST_F(ProgramLoadTest, ALinearizerFailureGivesTokenZeroAndTheStageFallsBack)
{
    const struct
    {
        const char* what;
        uint16_t target;
        uint32_t temporaries;
        size_t failingCall;
        uint32_t fallback;
    } cases[] = {
        {"vertex shader, first pass", kGLDTargetVertexShader, 1, 0, kG575FallbackVertexNoVariant},
        {"vertex shader, second pass", kGLDTargetVertexShader, 99, 1, kG575FallbackVertexNoVariant},
        {"fragment shader", kGLDTargetFragmentShader, 1, 0, kG575FallbackFragmentNoVariant},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ResetLinearizer();
        FailLinearizeCall(c.failingCall);
        const bool fragment = c.target == kGLDTargetFragmentShader;
        GLDPipelineProgramRec* program =
            MakeProgram(c.target, fragment ? FragmentProgram() : VertexProgram(c.temporaries));
        (fragment ? m_objects.fragmentProgram : m_objects.vertexProgram) = program;
        Load(kBothBits);
        EXPECT_EQ(program->sharedToken, 0u);
        EXPECT_EQ(m_ctx->hw.fallback & c.fallback, c.fallback);
        EXPECT_EQ(program->cacheCount, 0u) << "no entry without a token";
        EXPECT_EQ(LinearizeCalls().back().result, nullptr);
        // What an earlier pass made stays owned by the record until it goes.
        EXPECT_EQ(OutstandingLinearized(), c.failingCall);
        (fragment ? m_objects.fragmentProgram : m_objects.vertexProgram) = nullptr;
        Load(kBothBits);
        Destroy(program);
        EXPECT_EQ(OutstandingLinearized(), 0u);
        m_ctx->hw.fallback = 0;
    }
}

// ----- fallback bits -----

TEST_F(ProgramLoadTest, FallbackBitsFollowTheirConditions)
{
    GLDPipelineProgramRec* fixedVertex = MakeProgram(kGLDTargetVertexProgram, VertexProgram());
    GLDPipelineProgramRec* secondVertex = MakeProgram(kGLDTargetVertexProgram, VertexProgram(2));
    GLDPipelineProgramRec* fixedFragment =
        MakeProgram(kGLDTargetFragmentProgram, FragmentProgram());
    GLDPipelineProgramRec* vertex = MakeProgram(kGLDTargetVertexProgram, VertexProgram(3));
    GLDPipelineProgramRec* fragment = MakeProgram(kGLDTargetFragmentProgram, FragmentProgram());
    GLDPipelineProgramRec* streamlessVertex = MakeStreamless(kGLDTargetVertexProgram);
    GLDPipelineProgramRec* streamlessFragment = MakeStreamless(kGLDTargetFragmentProgram);
    GLDPipelineProgramRec* malformed = MakeProgram(kGLDTargetVertexProgram, Malformed());
    GLDPipelineProgramRec* signedExp = MakeProgram(
        kGLDTargetFragmentProgram, FragmentProgram({kG575PPOptionFogSigned, kG575PPOptionFogExp}));
    GLDPipelineProgramRec* signedLinear =
        MakeProgram(kGLDTargetFragmentProgram,
                    FragmentProgram({kG575PPOptionFogLinear, kG575PPOptionFogSigned}));
    GLDPipelineProgramRec* signedExp2 = MakeProgram(
        kGLDTargetFragmentProgram, FragmentProgram({kG575PPOptionFogSigned, kG575PPOptionFogExp2}));
    GLDHostLinkedProgramRec linked = {};

    struct Case
    {
        const char* what;
        void (*set)(GLDHostStateRec& host, GLDHostCurrentObjectRec& objects,
                    GLDHostLinkedProgramRec& linked, uint32_t& fallback);
        uint32_t w3;
        uint32_t fallback; // after the load, without the front end's own bits
        int vertexRuns;    // 0 the program, 1 the fixed-function one, 2 the second one
        int fragmentRuns;  // 0 the program, 1 the fixed-function one
    };
    const Case cases[] = {
        {"programs run", [](auto&, auto&, auto&, auto&) {}, kBothBits, 0, 0, 0},
        {"mode word 1", [](auto& h, auto&, auto&, auto&) { h.programMode = 1; }, kBothBits,
         kG575FallbackVertexMode, 1, 0},
        {"mode word 2", [](auto& h, auto&, auto&, auto&) { h.programMode = 2; }, kBothBits,
         kG575FallbackVertexMode | kG575FallbackFragmentMode, 2, 1},
        {"front-end vertex bit 5", [](auto&, auto&, auto&, uint32_t& f) { f = 0x20; }, kVertexBits,
         0x20, 1, -1},
        {"front-end bit 19", [](auto&, auto&, auto&, uint32_t& f) { f = 0x80000; }, kBothBits,
         0x80000, 2, 1},
        {"linked vertex fallback word",
         [](auto&, auto& o, auto& l, auto&)
         {
             l.info.flags = kGLDLinkedVertexStage;
             l.info.vertexFallback = 1;
             o.linkedProgram = &l;
         },
         kVertexBits, kG575FallbackLinkedVertex, 1, -1},
        {"linked flag bit 1",
         [](auto&, auto& o, auto& l, auto&)
         {
             l.info.flags = kGLDLinkedVertexStage | kGLDLinkedVertexFallback;
             o.linkedProgram = &l;
         },
         kVertexBits, kG575FallbackLinkedVertexFlag, 1, -1},
        {"uniform blocks that cannot load",
         [](auto&, auto& o, auto& l, auto&)
         {
             l.info.flags = kGLDLinkedVertexStage | kGLDLinkedFragmentStage;
             l.info.uniformBlockCount = 1;
             l.info.uniformBlockFallback = 1;
             o.linkedProgram = &l;
         },
         kUniformBits, kG575FallbackLinkedVertex | kG575FallbackLinkedFragment, 2, 1},
        {"changed uniform buffers",
         [](auto&, auto& o, auto& l, auto&)
         {
             l.info.flags = kGLDLinkedVertexStage | kGLDLinkedFragmentStage;
             l.info.uniformBlockCount = 1;
             l.pair.modification = kGLDLinkedUniformBuffersChanged;
             o.linkedProgram = &l;
         },
         kUniformBits, kG575FallbackLinkedVertex | kG575FallbackLinkedFragment, 2, 1},
        {"uniform blocks unchanged",
         [](auto&, auto& o, auto& l, auto&)
         {
             l.info.flags = kGLDLinkedVertexStage | kGLDLinkedFragmentStage;
             l.info.uniformBlockCount = 1;
             o.linkedProgram = &l;
         },
         kUniformBits, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::memset(static_cast<void*>(&linked), 0, sizeof(linked));
        linked.pair.vertex = vertex;
        linked.pair.fragment = fragment;
        m_objects = {};
        m_objects.fixedVertexProgram = fixedVertex;
        m_objects.secondFixedVertexProgram = secondVertex;
        m_objects.fixedFragmentProgram = fixedFragment;
        m_objects.vertexProgram = vertex;
        m_objects.fragmentProgram = fragment;
        m_hostState->programMode = 0;
        uint32_t frontEnd = 0;
        c.set(*m_hostState, m_objects, linked, frontEnd);
        m_ctx->hw.fallback = frontEnd;
        NewVertexStamp();
        NewFragmentStamp();
        Load(c.w3);
        EXPECT_EQ(m_ctx->hw.fallback, c.fallback);
        GLDPipelineProgramRec* const vertexRuns[] = {vertex, fixedVertex, secondVertex};
        EXPECT_EQ(m_ctx->currentPrograms[0], vertexRuns[c.vertexRuns]);
        if (c.fragmentRuns >= 0)
        {
            EXPECT_EQ(m_ctx->currentPrograms[2], c.fragmentRuns == 0 ? fragment : fixedFragment);
        }
        if ((c.w3 & kUniformBits) != 0)
        {
            EXPECT_EQ(linked.pair.modification, 0u) << "cleared after loading";
        }
        m_objects.linkedProgram = nullptr;
    }

    // No stream: bit 24 (vertex), bit 28 (fragment); no variant: bit 2, bit 17.
    const struct
    {
        const char* what;
        GLDPipelineProgramRec* vertexProgram;
        GLDPipelineProgramRec* fragmentProgram;
        uint32_t fallback;
        uint16_t fogOption;
    } programs[] = {
        {"no vertex stream", streamlessVertex, fragment, kG575FallbackVertexNoStream, 0},
        {"no fragment stream", vertex, streamlessFragment, kG575FallbackFragmentNoStream, 0},
        {"vertex program refused", malformed, fragment, kG575FallbackVertexNoVariant, 0},
        {"signed exponential fog", vertex, signedExp, kG575FallbackFragmentNoVariant, 0},
        {"signed linear fog", vertex, signedLinear, kG575FallbackFragmentNoVariant, 0},
        {"signed squared exponential fog", vertex, signedExp2, 0, 2},
    };
    for (const auto& p : programs)
    {
        SCOPED_TRACE(p.what);
        m_objects = {};
        m_objects.fixedVertexProgram = fixedVertex;
        m_objects.secondFixedVertexProgram = secondVertex;
        m_objects.fixedFragmentProgram = fixedFragment;
        m_objects.vertexProgram = p.vertexProgram;
        m_objects.fragmentProgram = p.fragmentProgram;
        m_ctx->hw.fallback = 0;
        m_hostState->programMode = 0;
        NewVertexStamp();
        NewFragmentStamp();
        Load(kBothBits);
        EXPECT_EQ(m_ctx->hw.fallback, p.fallback);
        const bool vertexFalls = (p.fallback & 0x1000004u) != 0;
        const bool fragmentFalls = (p.fallback & 0x10020000u) != 0;
        // Only bits 16-23 switch the vertex stage to the second fixed-function program.
        EXPECT_EQ(m_ctx->currentPrograms[0], vertexFalls                     ? fixedVertex
                                             : (p.fallback & 0xFF0000u) != 0 ? secondVertex
                                                                             : p.vertexProgram);
        EXPECT_EQ(m_ctx->currentPrograms[2], fragmentFalls ? fixedFragment : p.fragmentProgram);
        if (!fragmentFalls)
        {
            ASSERT_NE(m_ctx->boundFragmentVariant, nullptr);
            EXPECT_EQ(m_ctx->boundFragmentVariant->fogOption, p.fogOption);
        }
    }
    m_objects = {};
    m_ctx->hw.fallback = 0;
    Load(kBothBits);
}

// ----- binding and the primitive groups -----

TEST_F(ProgramLoadTest, ABindSetsTheClipperByTheFallbackWord)
{
    GLDPipelineProgramRec* program = MakeProgram(kGLDTargetVertexProgram, VertexProgram());
    GLDCachedProgramRec* entry = glrGetCachedProgram(m_ctx.get(), program);
    ShaderInfoCacheRec* cache = createShaderCache(m_ctx.get(), 0);
    glrRetainVendCtxPipeProg(m_ctx.get(), cache);
    entry->cache = cache;
    for (uint32_t fallback : {0u, 0x1u, 0x800000u, 0x1000000u})
    {
        SCOPED_TRACE(fallback);
        m_ctx->hw.fallback = fallback;
        m_sp->log.events.clear();
        glrBindSysVertexProgram(m_ctx.get(), nullptr, program, cache, nullptr, 0);
        const bool falls = (fallback & 0xFFFFFF) != 0;
        const std::vector<std::string> expected =
            falls ? std::vector<std::string>{"SetVertexPositionSpace(1)",
                                             "SetClipGuardBandTestEnable(0)",
                                             "SetClipViewportXYTestEnable(0)",
                                             "SetClipViewportZTestEnable(0)"}
                  : std::vector<std::string>{
                        "SetVertexPositionSpace(0)", "SetClipGuardBandTestEnable(1)",
                        "SetClipViewportXYTestEnable(0)", "SetClipViewportZTestEnable(1)"};
        EXPECT_EQ(m_sp->log.events, expected);
    }
    // Without a cache the binding is cleared and the clipper left alone.
    m_sp->log.events.clear();
    glrBindSysVertexProgram(m_ctx.get(), nullptr, program, nullptr, nullptr, 0);
    EXPECT_EQ(m_ctx->boundVertexVariant, nullptr);
    EXPECT_TRUE(m_sp->log.events.empty());
    glrBindSysFragmentProgram(m_ctx.get(), nullptr, program, nullptr, nullptr);
    EXPECT_EQ(m_ctx->boundFragmentVariant, nullptr);
    EXPECT_TRUE(m_sp->log.events.empty());
}

TEST_F(ProgramLoadTest, TheFallbackClassDecidesWhetherGroupsAreChosenAgain)
{
    const struct
    {
        uint32_t fallback;
        uint32_t configuration;
        bool chosen;
    } cases[] = {
        {0, 16, false},           {0, 256, false},    {0, 2, true},         {0x1, 2, false},
        {0x1, 8, false},          {0x8000, 4, false}, {0x40, 16, false},    {0x40, 2, true},
        {0x10000, 1, false},      {0x10000, 2, true}, {0x800000, 1, false}, {0x80000, 16, false},
        {0x80000 | 0x1, 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << std::hex << c.fallback << " " << c.configuration);
        for (int changes : {0, 1})
        {
            m_fakes.groupUpdates = 0;
            m_fakes.groupChoices = 0;
            m_fakes.groupsChange = changes;
            m_ctx->hw.dispatch.programResult = 0;
            m_ctx->hw.fallback = c.fallback;
            m_ctx->hw.dispatch.groupConfiguration = c.configuration;
            glrUpdateForDisableCodeChange(m_ctx.get(), 0);
            EXPECT_EQ(m_fakes.groupUpdates, c.chosen ? 1u : 0u);
            EXPECT_EQ(m_fakes.groupChoices, c.chosen && changes != 0 ? 1u : 0u);
            EXPECT_EQ(m_ctx->hw.dispatch.programResult, c.chosen && changes != 0 ? 32u : 0u);
        }
    }
    m_ctx->hw.fallback = 0;
}

// ----- reference counts and ownership -----

TEST_F(ProgramLoadTest, ReferenceCountsBalanceOverSequencesOfBinds)
{
    GLDPipelineProgramRec* fixed = MakeProgram(kGLDTargetVertexShader, VertexProgram());
    GLDPipelineProgramRec* a = MakeProgram(kGLDTargetVertexShader, VertexProgram(2));
    GLDPipelineProgramRec* b = MakeProgram(kGLDTargetVertexShader, VertexProgram(3));
    m_objects.fixedVertexProgram = fixed;
    const auto cacheOf = [&](GLDPipelineProgramRec* p) -> ShaderInfoCacheRec*
    {
        for (GLDCachedProgramRec* e = p->cacheHead; e != nullptr; e = e->next)
        {
            if (e->context == m_ctx.get())
            {
                return e->cache;
            }
        }
        return nullptr;
    };
    // Each program's cache: one reference from its entry, one more while it is bound.
    const auto check = [&](const char* step)
    {
        SCOPED_TRACE(step);
        for (GLDPipelineProgramRec* p : {fixed, a, b})
        {
            ShaderInfoCacheRec* cache = cacheOf(p);
            if (cache != nullptr)
            {
                EXPECT_EQ(cache->refCount, m_ctx->boundVertexCache == cache ? 2u : 1u);
            }
        }
        if (m_ctx->boundVertexCache != nullptr)
        {
            EXPECT_EQ(m_ctx->boundVertexCache, cacheOf(m_ctx->currentPrograms[0]));
            EXPECT_EQ(m_ctx->boundVertexVariant, m_ctx->boundVertexCache->current);
        }
    };
    m_objects.vertexProgram = a;
    Load(kVertexBits);
    check("bind");
    m_objects.vertexProgram = b;
    Load(kVertexBits);
    check("rebind");
    NewVertexStamp();
    Load(kVertexBits);
    check("state-only change");
    gldModifyPipelineProgram(m_shared, b, kG575ProgramTextChanged);
    Load(kVertexBits);
    check("code change");
    m_hostState->programMode = 1;
    Load(kVertexBits);
    EXPECT_EQ(m_ctx->currentPrograms[0], fixed);
    check("fallback");
    m_hostState->programMode = 0;
    Load(kVertexBits);
    EXPECT_EQ(m_ctx->currentPrograms[0], b);
    check("and back");
    EXPECT_EQ(gldUnbindPipelineProgram(m_ctx.get(), b), 0);
    check("unbind");
    m_objects.vertexProgram = a;
    Load(kVertexBits);
    check("bind again");
    // Every linearizer result is owned by one program at a time.
    EXPECT_EQ(OutstandingLinearized(), 3u);
    // The context goes: its entries are removed from every program.
    EXPECT_EQ(gldUnbindPipelineProgram(m_ctx.get(), a), 0);
    for (GLDPipelineProgramRec* p : {fixed, a, b})
    {
        glrCleanContextFromProgram(m_ctx.get(), p);
        EXPECT_EQ(p->cacheCount, 0u);
    }
}

TEST_F(ProgramLoadTest, LoadingUnderAllocationFailureFallsBackAndLeaksNothing)
{
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            GLDPipelineProgramRec* fixed = MakeProgram(kGLDTargetVertexProgram, VertexProgram());
            GLDPipelineProgramRec* program = MakeProgram(kGLDTargetVertexProgram, VertexProgram(2));
            m_objects.fixedVertexProgram = fixed;
            m_objects.vertexProgram = program;
            NewVertexStamp();
            point.Arm();
            Load(kVertexBits);
            point.Disarm();
            if (m_ctx->currentPrograms[0] == program)
            {
                ASSERT_NE(m_ctx->boundVertexVariant, nullptr);
                EXPECT_EQ(m_ctx->boundVertexVariant->status, kG575VariantTranslated);
            }
            else
            {
                EXPECT_NE(m_ctx->hw.fallback & kG575FallbackVertexNoVariant, 0u);
            }
            Destroy(program);
            Destroy(fixed);
            m_objects = {};
            m_ctx->hw.fallback = 0;
            std::memset(m_ctx->boundVertexStamps, 0, sizeof(m_ctx->boundVertexStamps));
        });
}

// ----- meaning, end to end -----

void PutFloat(GLDHostStateRec& host, uint32_t offset, float value)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&host) + offset, &value, sizeof(value));
}

// A vertex program reading the modelview-projection rows, an environment and a local parameter,
// and an array of a float and an integer literal; its host state and parameter values; and the
// outputs computed by hand.
struct MeaningProgram
{
    PPStreamBuilder builder;
    std::vector<GLDHostParameterValue> values;
    MeaningProgram()
    {
        PPStreamBuilder& b = builder;
        b.AddTemporary();
        b.AddAttribute(Attribute(kG575PPAttribPosition));
        for (uint8_t row = 0; row < 4; ++row)
        {
            b.AddParameter(PPParameter::MatrixRow(0, 0, row, 0)); // parameters 0-3
        }
        b.AddParameter(PPParameter::Environment(3));    // 4
        b.AddParameter(PPParameter::Local(1));          // 5
        b.AddLiteralParameter(7.0f, 8.0f, 9.0f, 10.0f); // 6
        PPParameter integer = PPParameter::OfKind(18);  // 7: an integer literal
        integer.declaration.type = 2;
        integer.literal = static_cast<uint16_t>(b.AddLiteral(uint32_t(-3), 5, 6, 7));
        b.AddParameter(integer);
        b.AddParameterArray(6, 7);
        b.AddOutput(Output(kG575PPOutputPosition));
        for (uint8_t unit = 0; unit < 3; ++unit)
        {
            PPOutput texcoord = Output(kG575PPOutputTexCoord);
            texcoord.index = unit;
            b.AddOutput(texcoord);
        }
        for (uint8_t row = 0; row < 4; ++row)
        {
            b.AddInstruction(kG575PPOpDP4)
                .Destination(PPDestination::Of(kOut, 0, uint8_t(1u << row)))
                .Source(PPSource::Of(kG575PPFileParameter, row))
                .Source(PPSource::Of(kAttr, 0));
        }
        b.AddInstruction(kG575PPOpADD)
            .Destination(PPDestination::Of(kOut, 1))
            .Source(PPSource::Of(kG575PPFileParameter, 4))
            .Source(PPSource::Of(kG575PPFileParameter, 5));
        b.AddInstruction(kG575PPOpMOV)
            .Destination(PPDestination::Of(kOut, 2))
            .Source(PPSource::Of(kG575PPFileParameter, 6));
        b.AddInstruction(kG575PPOpMOV)
            .Destination(PPDestination::Of(kOut, 3))
            .Source(PPSource::Of(kG575PPFileParameter, 7));
        const auto bits = [](float f)
        {
            uint32_t u;
            std::memcpy(&u, &f, 4);
            return u;
        };
        values = {{{0, 0, 0, 0}}, {{bits(1), bits(2), bits(3), bits(4)}}};
    }
    // Host state: the modelview-projection matrix stored by columns, element (r, c) = 4r + c + 1
    // at 6336 + 4r + 16c; environment parameter 3 at (3 + 1) x 16.
    static void FillHostState(GLDHostStateRec& host)
    {
        for (uint32_t r = 0; r < 4; ++r)
        {
            for (uint32_t c = 0; c < 4; ++c)
            {
                PutFloat(host, 6336 + 4 * r + 16 * c, float(4 * r + c + 1));
            }
        }
        const float environment[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        std::memcpy(host.programEnvironment[3], environment, sizeof(environment));
    }
};

std::vector<float> FloatsOf(const gfxtest::SEvalVec4& v)
{
    return {v.F(0), v.F(1), v.F(2), v.F(3)};
}

TEST_F(ProgramLoadTest, TheBoundVariantRunsWithTheUploadedConstantsAsTheHostStateSays)
{
    MeaningProgram m;
    GLDPipelineProgramRec* program = MakeProgram(kGLDTargetVertexProgram, m.builder, m.values);
    m_objects.vertexProgram = program;
    MeaningProgram::FillHostState(*m_hostState);
    NewVertexStamp();
    Load(kVertexBits);
    const ShaderInfoRec* variant = m_ctx->boundVertexVariant;
    ASSERT_NE(variant, nullptr);
    ASSERT_EQ(variant->status, kG575VariantTranslated);
    updateVertexShaderConstants(m_ctx.get());

    // The evaluator gets exactly what the state processor was given.
    gfxtest::CShaderEvaluator e;
    for (const auto& [reg, value] : m_sp->vertexRegisters)
    {
        gfxtest::SEvalVec4 v;
        std::memcpy(v.bits, &value, sizeof(v.bits));
        e.SetConstant(reg, v);
    }
    if (variant->constantBufferEntries != 0)
    {
        ASSERT_EQ(m_fakes.constantBufferRequests,
                  (std::vector<unsigned int>{16u * variant->constantBufferEntries}));
        for (uint32_t slot = 0; slot < variant->constantBufferEntries; ++slot)
        {
            gfxtest::SEvalVec4 v;
            std::memcpy(v.bits, m_fakes.constantBuffer + 16 * slot, sizeof(v.bits));
            e.SetConstantBuffer(kG575VertexConstantBuffer, slot, v);
        }
    }
    EXPECT_GT(variant->constantBufferEntries, 0u) << "the array lives in the constant buffer";
    e.SetInput(0, gfxtest::SEvalVec4::Floats(1.0f, 2.0f, 3.0f, 1.0f));
    GHAL3D::CShader* shader = m_sp->ShaderOf(variant->shaderHandle);
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE((shader->GetInstructionList()->FindInstructionPointers() & 1u) != 0);
    const gfxtest::SEvalResult r = e.Run(shader);
    ASSERT_TRUE(r.ok) << r.error;
    // Row r of the matrix times (1, 2, 3, 1): (4r+1) + 2(4r+2) + 3(4r+3) + (4r+4).
    EXPECT_EQ(FloatsOf(r.Output(0)), (std::vector<float>{18, 46, 74, 102}));
    EXPECT_EQ(FloatsOf(r.Output(5)), (std::vector<float>{1.25f, 2.5f, 3.75f, 5.0f}));
    EXPECT_EQ(FloatsOf(r.Output(6)), (std::vector<float>{7, 8, 9, 10}));
    EXPECT_EQ(FloatsOf(r.Output(7)), (std::vector<float>{-3, 5, 6, 7}));
}

// ----- the real family-7 context -----

class ProgramRoadTest : public gfxtest::DrawContextTest
{
};

INSTANTIATE_TEST_SUITE_P(Linked, ProgramRoadTest, ::testing::Values(gfxtest::Road::Direct),
                         gfxtest::RoadName);

TEST_P(ProgramRoadTest, TranslatedProgramsGetHandlesFromTheStateProcessorAndGiveThemBackOnce)
{
    gfxtest::RecordingStateProcessor& rec = Record();
    HostProgram vertexHost(kGLDTargetVertexProgram, kGLDStageVertex, VertexProgram().Build());
    HostProgram fragmentHost(kGLDTargetFragmentProgram, kGLDStageFragment,
                             FragmentProgram().Build());
    GLDPipelineProgramRec* vertex = nullptr;
    GLDPipelineProgramRec* fragment = nullptr;
    ASSERT_EQ(gldCreatePipelineProgram(m_shared, &vertex, &vertexHost.record), 0);
    ASSERT_EQ(gldCreatePipelineProgram(m_shared, &fragment, &fragmentHost.record), 0);
    GLDHostCurrentObjectRec objects = {};
    objects.vertexProgram = vertex;
    objects.fragmentProgram = fragment;
    GLDHostCurrentObjectRec* const hostObjects = m_hostState.currentObjects;
    m_hostState.currentObjects = &objects;
    m_drawing->hw.fallback = 0;
    m_drawing->stateStamps[0] = g575DrawStamp(m_shared->stateStamp);
    m_drawing->stateStamps[1] = g575DrawStamp(m_shared->stateStamp);

    GLDHostChangeRec changes = {};
    changes.words[3] = kBothBits;
    glrLoadCurrentPipelinePrograms(m_drawing, &changes);
    ASSERT_NE(m_drawing->boundVertexVariant, nullptr);
    ASSERT_NE(m_drawing->boundFragmentVariant, nullptr);
    const uint32_t vs = m_drawing->boundVertexVariant->shaderHandle;
    const uint32_t ps = m_drawing->boundFragmentVariant->shaderHandle;
    EXPECT_NE(vs, 0u);
    EXPECT_NE(ps, 0u);
    EXPECT_EQ(m_drawing->hw.fallback, 0u);
    // The state processor ran the optimiser on both before it gave the handles.
    ASSERT_NE(rec.ShaderOf(vs), nullptr);
    ASSERT_NE(rec.ShaderOf(ps), nullptr);
    EXPECT_TRUE(rec.ShaderOf(vs)->IsCompiled());
    EXPECT_TRUE(rec.ShaderOf(ps)->IsCompiled());

    // A new text clears the vertex cache: its handle goes back once, a new one is made.
    ASSERT_EQ(gldModifyPipelineProgram(m_shared, vertex, kG575ProgramTextChanged), 0);
    glrLoadCurrentPipelinePrograms(m_drawing, &changes);
    ASSERT_EQ(rec.deletions.size(), 1u);
    EXPECT_FALSE(rec.deletions[0].pixel);
    EXPECT_EQ(rec.deletions[0].handle, vs);
    ASSERT_NE(m_drawing->boundVertexVariant, nullptr);
    const uint32_t vs2 = m_drawing->boundVertexVariant->shaderHandle;
    EXPECT_NE(vs2, 0u);

    // The programs go: every handle once more, each exactly once.
    ASSERT_EQ(gldDestroyPipelineProgram(m_shared, vertex), 0);
    ASSERT_EQ(gldDestroyPipelineProgram(m_shared, fragment), 0);
    ASSERT_EQ(rec.deletions.size(), 3u);
    EXPECT_EQ(rec.deletions[1].handle, vs2);
    EXPECT_FALSE(rec.deletions[1].pixel);
    EXPECT_EQ(rec.deletions[2].handle, ps);
    EXPECT_TRUE(rec.deletions[2].pixel);
    EXPECT_EQ(m_drawing->boundVertexCache, nullptr);
    EXPECT_EQ(m_drawing->boundFragmentCache, nullptr);
    m_hostState.currentObjects = hostObjects;
}
} // namespace
