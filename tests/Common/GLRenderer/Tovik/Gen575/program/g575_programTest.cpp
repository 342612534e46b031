// g575_programTest.cpp: the exported pipeline-program entries through the linked front end
// and the loaded plug-in: creation into the share group's list, modification and the
// linearized stream, unbinding per stage, destruction, the native-resource answers, the stage
// status queries and the plain program records.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Host/HostLinearizer.h"
#include "Platform/Host/PPStreamBuilder.h"
#include "support/AllocFailure.h"
#include "support/FrontEndFixture.h"
#include "support/MutexProbe.h"
#include "support/DrawContextFixture.h"
#include "support/NamedCommands.h"
#include "support/StateProcessorDouble.h"

namespace
{
using gfxtest::Road;

// Builds the smallest usable host program: one temporary and one MOV. The target depends only on
// whether the stage is fragment, so a geometry program gets the vertex target and differs from a
// vertex program in its stage alone. The caller must keep the result alive for as long as a
// pipeline program made from its record exists, because that program stores a pointer to the
// record.
std::unique_ptr<PlatformHost::HostProgram> MakeHostProgram(uint8_t stage)
{
    PlatformHost::PPStreamBuilder b;
    b.AddTemporary();
    b.AddInstruction(0).Source(PlatformHost::PPSource()); // MOV
    const uint16_t target =
        stage == kGLDStageFragment ? kGLDTargetFragmentShader : kGLDTargetVertexShader;
    return std::make_unique<PlatformHost::HostProgram>(target, stage, b.Build());
}

class ProgramTest : public gfxtest::FrontEndTest
{
protected:
    // The linearizer is reset here so that tests can compare free counts with absolute numbers
    // such as 1 and 2. The share group must exist before any program is created, since creation
    // links the program into it. If the group cannot be made, the assertion ends the setup and
    // m_host stays null.
    void SetUp() override
    {
        gfxtest::FrontEndTest::SetUp();
        PlatformHost::ResetLinearizer();
        AddDisplayServices();
        Initialize(0b1);
        ASSERT_EQ(m_gld.gldCreateShared(&m_shared, 0b1, nullptr), 0);
        m_host = MakeHostProgram(kGLDStageVertex);
    }

    // The group may be null if the setup stopped early, hence the check. A test has to destroy its
    // own programs before it ends; the list is inspected before the group is freed. The linearizer
    // counts are read before the reset, which would otherwise hide a leaked or foreign stream.
    void TearDown() override
    {
        if (m_shared != nullptr)
        {
            EXPECT_EQ(m_shared->programs, nullptr) << "a test left a program in the group";
            m_gld.gldDestroyShared(m_shared);
        }
        EXPECT_EQ(PlatformHost::OutstandingLinearized(), 0u);
        EXPECT_EQ(PlatformHost::ForeignLinearizerFrees(), 0u);
        PlatformHost::ResetLinearizer();
        gfxtest::FrontEndTest::TearDown();
    }

    // Creates a program in the group, by default from the vertex program of the fixture. A failure
    // is recorded without stopping the test, so the result can still be null.
    GLDPipelineProgramRec* Create(const GLDHostProgramRec* host = nullptr)
    {
        GLDPipelineProgramRec* program = nullptr;
        EXPECT_EQ(m_gld.gldCreatePipelineProgram(m_shared, &program,
                                                 host != nullptr ? host : &m_host->record),
                  0);
        return program;
    }

    // Gives the program a linearized stream, current, as the program loading leaves it.
    PPStream* Linearize(GLDPipelineProgramRec* program)
    {
        // The program must hold no linearized stream when this is called: the old pointer is
        // overwritten, not freed, and the teardown would then count a stream still outstanding.
        uint64_t bytes = 0;
        PPStream* stream = gfxHostLinearizeProgram(m_host->record.stream,
                                                   m_host->record.streamBytes, 1737, &bytes);
        // Both pairs name the same allocation. Whoever frees the linearized stream must therefore
        // also move the current pair elsewhere, or the program would go on reading freed memory.
        program->linearizedStream = stream;
        program->linearizedBytes = bytes;
        program->currentStream = stream;
        program->currentBytes = bytes;
        return stream;
    }

    // Makes a bare context by zero-filling the record and pointing it at the group; the front end
    // does not create it or know of it. All bindings start null, so a test sets just the fields
    // its call reads. Without a state processor argument the context cannot create shaders.
    GLDContextRec Context(GHAL3D::CPublicStateProcessor* stateProcessor = nullptr)
    {
        GLDContextRec ctx;
        std::memset(&ctx, 0, sizeof(ctx));
        ctx.shared = m_shared;
        ctx.stateProcessor = stateProcessor;
        return ctx;
    }

    GLDSharedRec* m_shared = nullptr;
    std::unique_ptr<PlatformHost::HostProgram> m_host;
};

// The tests above this fixture's helpers reach the entries through m_gld, so the same body runs on
// each road. A test that calls a front-end function by its plain name bypasses that choice and
// must deal with the plug-in road itself.
GFXTEST_INSTANTIATE_ROADS(ProgramTest);

// After three creations the list reads third, second, first. The previous pointer leads towards
// the head and next towards the oldest program, so the head has no previous and the first program
// has no next.
TEST_P(ProgramTest, CreationLinksNewProgramsAtTheHeadOfTheGroup)
{
    GLDPipelineProgramRec* first = Create();
    GLDPipelineProgramRec* second = Create();
    GLDPipelineProgramRec* third = Create();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(m_shared->programs, third);
    EXPECT_EQ(third->previous, nullptr);
    EXPECT_EQ(third->next, second);
    EXPECT_EQ(second->previous, third);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(first->previous, second);
    EXPECT_EQ(first->next, nullptr);

    // Zero-filled but for the host program and the flags.
    GLDPipelineProgramRec expected;
    // The comparison covers the raw bytes of the record, padding included, so the expected record
    // is cleared with memset before its fields are set. As the oldest of three, the first program
    // keeps a null next and has the second as its previous. The flags value 3 includes bit 0, the
    // changed-text bit, so a new program starts out as changed.
    std::memset(&expected, 0, sizeof(expected));
    expected.hostProgram = &m_host->record;
    expected.modificationFlags = 3;
    expected.previous = second;
    EXPECT_EQ(std::memcmp(first, &expected, sizeof(expected)), 0);

    // The pointer starts as a non-null dummy so that the later null check proves the failing call
    // wrote to it. Creation without a group reports the error and still clears the caller's
    // pointer.
    GLDPipelineProgramRec* out = reinterpret_cast<GLDPipelineProgramRec*>(0x1);
    EXPECT_EQ(m_gld.gldCreatePipelineProgram(nullptr, &out, &m_host->record),
              kGLDErrorMissingRecord);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_gld.gldCreatePipelineProgram(m_shared, nullptr, &m_host->record),
              kGLDErrorMissingRecord);

    for (GLDPipelineProgramRec* p : {first, second, third})
    {
        EXPECT_EQ(m_gld.gldDestroyPipelineProgram(m_shared, p), 0);
    }
}

// The list starts as fourth, third, second, first. The removals take a middle entry, the head, the
// tail and finally the sole entry, which are the distinct cases of unlinking from a doubly linked
// list. Just the second program has a linearized stream, so the number of frees must reach 1 at
// once and stay there.
TEST_P(ProgramTest, DestructionUnlinksFromAnyPlaceAndFreesTheLinearizedStream)
{
    GLDPipelineProgramRec* first = Create();
    GLDPipelineProgramRec* second = Create();
    GLDPipelineProgramRec* third = Create();
    GLDPipelineProgramRec* fourth = Create();
    PPStream* stream = Linearize(second);
    ASSERT_NE(stream, nullptr);
    second->sharedToken = kG575SharedProgramToken;

    // The middle: its neighbours are joined.
    EXPECT_EQ(m_gld.gldDestroyPipelineProgram(m_shared, second), 0);
    EXPECT_EQ(third->next, first);
    EXPECT_EQ(first->previous, third);
    EXPECT_EQ(m_shared->programs, fourth);
    ASSERT_EQ(PlatformHost::LinearizerFrees().size(), 1u);
    EXPECT_EQ(PlatformHost::LinearizerFrees()[0], stream);
    EXPECT_EQ(PlatformHost::OutstandingLinearized(), 0u);

    // The head: the list starts at the next one.
    EXPECT_EQ(m_gld.gldDestroyPipelineProgram(m_shared, fourth), 0);
    EXPECT_EQ(m_shared->programs, third);
    EXPECT_EQ(third->previous, nullptr);
    // The tail, then the last one.
    EXPECT_EQ(m_gld.gldDestroyPipelineProgram(m_shared, first), 0);
    EXPECT_EQ(third->next, nullptr);
    EXPECT_EQ(m_gld.gldDestroyPipelineProgram(m_shared, third), 0);
    EXPECT_EQ(m_shared->programs, nullptr);
    EXPECT_EQ(PlatformHost::LinearizerFrees().size(), 1u); // none of the others had one

    // A null program is an error with or without a group, so neither call may touch the list.
    EXPECT_EQ(m_gld.gldDestroyPipelineProgram(m_shared, nullptr), kGLDErrorMissingRecord);
    EXPECT_EQ(m_gld.gldDestroyPipelineProgram(nullptr, nullptr), kGLDErrorMissingRecord);
}

TEST_P(ProgramTest, ModificationFreesTheLinearizedStreamOnlyForChangedText)
{
    GLDPipelineProgramRec* program = Create();
    // The program loading consumes the creation flags before it linearizes.
    program->modificationFlags = 0;
    Linearize(program);

    // A change of parameters leaves the program text as it was, so the linearized stream is still
    // valid and is kept. The flag is only recorded for the next loading.
    EXPECT_EQ(m_gld.gldModifyPipelineProgram(m_shared, program, kG575ProgramParametersChanged), 0);
    EXPECT_EQ(program->modificationFlags, kG575ProgramParametersChanged);
    EXPECT_NE(program->linearizedStream, nullptr);
    // This entry takes no flags argument. With nothing but the parameter change recorded in the
    // program, it has no reason to free the stream.
    m_gld.glrModifySysPipelineProgram(m_shared, program);
    EXPECT_NE(program->linearizedStream, nullptr);
    EXPECT_TRUE(PlatformHost::LinearizerFrees().empty());

    // Flags accumulate until the loading consumes them: 0x10, bit 0 for the text and bit 2 left
    // from the parameter change give 0x15. Had the creation value 3 not been cleared first, the
    // result would be 0x17.
    EXPECT_EQ(m_gld.gldModifyPipelineProgram(m_shared, program, 0x10 | kG575ProgramTextChanged), 0);
    EXPECT_EQ(program->modificationFlags, 0x15u);
    EXPECT_EQ(program->linearizedStream, nullptr);
    EXPECT_EQ(program->linearizedBytes, 0u);
    // The freed stream is not left current: the host's own stream is.
    EXPECT_EQ(program->currentStream, m_host->record.stream);
    EXPECT_EQ(program->currentBytes, m_host->record.streamBytes);
    EXPECT_EQ(PlatformHost::LinearizerFrees().size(), 1u);

    // Bit 0 without a linearized stream: nothing to free.
    EXPECT_EQ(m_gld.gldModifyPipelineProgram(m_shared, program, kG575ProgramTextChanged), 0);
    // With no stream present this is a no-op, so the count of frees stays at 1. A second free of
    // the old pointer would show up here.
    m_gld.glrDeleteSysPipelineProgram(m_shared, program);
    EXPECT_EQ(PlatformHost::LinearizerFrees().size(), 1u);
    EXPECT_EQ(m_gld.gldModifyPipelineProgram(m_shared, nullptr, 1), kGLDErrorMissingRecord);
    m_gld.glrModifySysPipelineProgram(m_shared, nullptr);

    // glrDeleteSysPipelineProgram frees whatever stream there is.
    Linearize(program);
    // The call drops the stream alone. The program record stays valid and linked, and still has to
    // be destroyed through the group afterwards.
    m_gld.glrDeleteSysPipelineProgram(m_shared, program);
    EXPECT_EQ(program->linearizedStream, nullptr);
    EXPECT_EQ(PlatformHost::LinearizerFrees().size(), 2u);
    EXPECT_EQ(m_gld.gldDestroyPipelineProgram(m_shared, program), 0);
}

TEST_P(ProgramTest, TheStreamIsFreedUnderTheLockOnlyWhileLockingIsOn)
{
    GLDPipelineProgramRec* program = Create();
    // The observer runs at the moment of the free and notes whether the group's mutex is held. The
    // question is put from another thread, because the thread that already owns a mutex cannot
    // find that out by trying to lock it.
    std::vector<bool> lockedAtFree;
    PlatformHost::SetLinearizerFreeObserver(
        [&](const PPStream*)
        { lockedAtFree.push_back(!gfxtest::FreeForAnotherThread(m_shared->mutex)); });
    // The first pass frees with locking off and the second with locking on, so the notes must read
    // false, then true. Each pass linearizes again because the modification before it has freed
    // the stream.
    for (uint8_t locking : {0, 1})
    {
        m_shared->locking = locking;
        Linearize(program);
        m_gld.gldModifyPipelineProgram(m_shared, program, kG575ProgramTextChanged);
    }
    ASSERT_EQ(lockedAtFree.size(), 2u);
    EXPECT_FALSE(lockedAtFree[0]);
    EXPECT_TRUE(lockedAtFree[1]);
    EXPECT_TRUE(gfxtest::FreeForAnotherThread(m_shared->mutex)); // and released again
    // The observer refers to a local vector, so it has to be removed before the test returns.
    PlatformHost::SetLinearizerFreeObserver(nullptr);
    EXPECT_EQ(m_gld.gldDestroyPipelineProgram(m_shared, program), 0);
}

// All four programs are made from the same vertex host program, yet they sit in slots 0, 1 and 2.
// The slot to clear must therefore be found by comparing pointers; relying on the stage of the
// program would clear slot 0 for all of them.
TEST_P(ProgramTest, UnbindingForgetsTheStageSlotTheProgramIsCurrentIn)
{
    GLDPipelineProgramRec* vertex = Create();
    GLDPipelineProgramRec* second = Create();
    GLDPipelineProgramRec* fragment = Create();
    GLDPipelineProgramRec* other = Create();
    GLDContextRec ctx = Context();
    ctx.currentPrograms[0] = vertex;
    ctx.currentPrograms[1] = second;
    ctx.currentPrograms[2] = fragment;
    // An arbitrary non-zero stamp, so that a wrongful reset to zero can be noticed after the
    // vertex program is unbound.
    ctx.boundVertexStamps[0] = 5;

    // Not current anywhere: nothing changes.
    EXPECT_EQ(m_gld.gldUnbindPipelineProgram(&ctx, other), 0);
    EXPECT_EQ(ctx.currentPrograms[0], vertex);
    EXPECT_EQ(ctx.currentPrograms[1], second);
    EXPECT_EQ(ctx.currentPrograms[2], fragment);

    // No cache is bound: only the slot is forgotten, stamps stay.
    EXPECT_EQ(m_gld.gldUnbindPipelineProgram(&ctx, second), 0);
    EXPECT_EQ(ctx.currentPrograms[1], nullptr);
    EXPECT_EQ(ctx.currentPrograms[0], vertex);
    EXPECT_EQ(m_gld.gldUnbindPipelineProgram(&ctx, vertex), 0);
    EXPECT_EQ(ctx.currentPrograms[0], nullptr);
    EXPECT_EQ(ctx.boundVertexStamps[0], 5u);
    EXPECT_EQ(m_gld.gldUnbindPipelineProgram(&ctx, fragment), 0);
    EXPECT_EQ(ctx.currentPrograms[2], nullptr);

    EXPECT_EQ(m_gld.gldUnbindPipelineProgram(nullptr, vertex), kGLDErrorMissingRecord);
    EXPECT_EQ(m_gld.gldUnbindPipelineProgram(&ctx, nullptr), kGLDErrorMissingRecord);
    // Unbinding gives up only the slot of the context. The programs are still in the group and
    // need their own destruction.
    for (GLDPipelineProgramRec* p : {vertex, second, fragment, other})
    {
        EXPECT_EQ(m_gld.gldDestroyPipelineProgram(m_shared, p), 0);
    }
}

TEST_P(ProgramTest, NativeResourcesAreAnsweredFromTheCurrentVariant)
{
    GLDPipelineProgramRec* program = Create();
    GLDContextRec ctx = Context();
    ShaderInfoRec variant;
    // Each count gets a different value, so an answer taken from the wrong field cannot pass by
    // accident.
    std::memset(&variant, 0, sizeof(variant));
    variant.nativeInstructions = 40;
    variant.textureInstructions = 12;
    variant.textureIndirections = 3;
    variant.nativeTemporaries = 7;
    variant.nativeParameters = 21;
    variant.nativeAttributes = 4;
    variant.nativeAddressRegisters = 2;
    // The cache and its variant live on the stack, which works because the query just follows the
    // current pointer and reads the counts.
    ShaderInfoCacheRec cache = {&variant, nullptr, 1, 0};
    const struct
    {
        // Most names return one field as it is. 0x8808 is derived: 40 native instructions less 12
        // texture instructions give 28. The last two names have no answer of their own and must
        // yield 0.
        uint32_t name;
        uint32_t value;
    } answers[] = {
        {0x88A2, 40}, {0x8808, 28}, {0x8809, 12}, {0x880A, 3}, {0x88A6, 7},
        {0x88AA, 21}, {0x88AE, 4},  {0x88B2, 2},  {0x88A3, 0}, {0, 0},
    };
    for (const auto& a : answers)
    {
        // The dummy value shows that the call stores a result even when the answer is 0.
        uint32_t value = 0xDEAD;
        m_gld.glrGetSysPipelineProgramInfo(&ctx, program, &cache, a.name, &value);
        EXPECT_EQ(value, a.value) << std::hex << a.name;
    }
    // No current variant, or no cache: 0 for every name.
    cache.current = nullptr;
    uint32_t value = 0xDEAD;
    m_gld.glrGetSysPipelineProgramInfo(&ctx, program, &cache, 0x88A2, &value);
    EXPECT_EQ(value, 0u);
    value = 0xDEAD;
    m_gld.glrGetSysPipelineProgramInfo(&ctx, program, nullptr, 0x88A2, &value);
    EXPECT_EQ(value, 0u);
    // A null result pointer is tolerated here, whereas gldGetPipelineProgramInfo reports an error
    // for it.
    m_gld.glrGetSysPipelineProgramInfo(&ctx, program, &cache, 0x88A2, nullptr);
    EXPECT_EQ(m_gld.gldDestroyPipelineProgram(m_shared, program), 0);
}

TEST_P(ProgramTest, ProgramInfoWithoutAVariantAnswersZero)
{
    // A stage-1 program is never brought up to date: no variant entry is made. Vertex and
    // fragment programs get their entry, but a context without a state processor can create
    // no shader: no variant is usable, and the failed translation is not kept.
    for (uint8_t stage : {kGLDStageGeometry, kGLDStageVertex, kGLDStageFragment})
    {
        // Declared inside the loop body so that the host record outlives the pipeline program,
        // which is destroyed at the end of the same pass.
        std::unique_ptr<PlatformHost::HostProgram> host = MakeHostProgram(stage);
        GLDPipelineProgramRec* program = Create(&host->record);
        GLDContextRec ctx = Context();
        // The same program is asked twice, first without and then with locking. The entry made by
        // the first query is found again by the second, so the count stays at 1 and does not grow
        // to 2.
        for (uint8_t locking : {0, 1})
        {
            m_shared->locking = locking;
            uint32_t value = 0xDEAD;
            EXPECT_EQ(m_gld.gldGetPipelineProgramInfo(&ctx, program, 0x88A2, &value), 0);
            EXPECT_EQ(value, 0u) << int(stage);
            EXPECT_EQ(program->cacheCount, stage == kGLDStageGeometry ? 0u : 1u);
            // The entry survives a failed translation but holds no cache, so a later query has to
            // try again and cannot pick up an unusable variant.
            EXPECT_EQ(program->cacheHead == nullptr ? nullptr : program->cacheHead->cache, nullptr);
            // The query must release the mutex on this path too, although it ends without a
            // variant.
            EXPECT_TRUE(gfxtest::FreeForAnotherThread(m_shared->mutex));
        }
        m_shared->locking = 0;
        EXPECT_EQ(m_gld.gldGetPipelineProgramInfo(&ctx, program, 0x88A2, nullptr),
                  kGLDErrorMissingRecord);
        EXPECT_EQ(m_gld.gldGetPipelineProgramInfo(nullptr, program, 0x88A2, nullptr),
                  kGLDErrorMissingRecord);
        EXPECT_EQ(m_gld.gldDestroyPipelineProgram(m_shared, program), 0);
    }
}

TEST_P(ProgramTest, StageStatusIsTheBoundVariantsStatus)
{
    GLDContextRec ctx = Context();
    // The variant serves only as a non-null pointer. The status comes from the context, as the two
    // stages share this variant and still answer differently. Both statuses are set before
    // anything is bound, so the first two zeros prove that the binding is checked first.
    ShaderInfoRec variant;
    std::memset(&variant, 0, sizeof(variant));
    ctx.boundVertexStatus = kG575VariantTranslated;
    ctx.boundFragmentStatus = kG575VariantFailed;
    EXPECT_EQ(m_gld.vertexShaderState(&ctx), 0); // nothing bound
    EXPECT_EQ(m_gld.pixelShaderState(&ctx), 0);
    ctx.boundVertexVariant = &variant;
    ctx.boundFragmentVariant = &variant;
    EXPECT_EQ(m_gld.vertexShaderState(&ctx), kG575VariantTranslated);
    EXPECT_EQ(m_gld.pixelShaderState(&ctx), kG575VariantFailed);
    EXPECT_EQ(m_gld.vertexShaderState(nullptr), 0);
    EXPECT_EQ(m_gld.pixelShaderState(nullptr), 0);
}

TEST_P(ProgramTest, ContextsThatNeverUsedTheProgramAreNotCleaned)
{
    GLDPipelineProgramRec* program = Create();
    GLDContextRec ctx = Context();
    // Cleaning looks for an entry of the program and must not create one while doing so; the count
    // of 0 and the null head confirm it.
    m_gld.glrCleanContextFromProgram(&ctx, program);
    m_gld.glrCleanContextFromProgram(&ctx, nullptr);
    EXPECT_EQ(program->cacheCount, 0u);
    EXPECT_EQ(program->cacheHead, nullptr);
    m_gld.glrRetainVendShrPipeProg(m_shared, 8);
    m_gld.glrReleaseVendShrPipeProg(m_shared, 8);
    EXPECT_EQ(m_gld.gldDestroyPipelineProgram(m_shared, program), 0);
}

TEST_P(ProgramTest, PlainProgramRecordsHoldTheirTwoValues)
{
    GLDProgramRec* program = nullptr;
    // Plain records belong to no group, so the first argument may be null. The second value has
    // bits set in both halves: cut to 32 bits it would become 1 and the comparison would fail.
    ASSERT_EQ(m_gld.gldCreateProgram(nullptr, &program, 0x1234, 0xFFFFFFFF00000001ull), 0);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->values[0], 0x1234u);
    EXPECT_EQ(program->values[1], 0xFFFFFFFF00000001ull);
    EXPECT_EQ(m_gld.gldDestroyProgram(nullptr, program), 0);
    // Destroying a null plain record succeeds, unlike the pipeline-program entry, which returns an
    // error.
    EXPECT_EQ(m_gld.gldDestroyProgram(nullptr, nullptr), 0);
    EXPECT_EQ(m_gld.gldCreateProgram(nullptr, nullptr, 1, 2), kGLDErrorMissingRecord);
}

TEST_P(ProgramTest, OutOfMemoryCreatesNothing)
{
    if (GetParam() == Road::Plugin)
    {
        GTEST_SKIP() << "the plug-in's allocations are counted by its own copy of the hooks";
    }
    // A program that is already in the list makes damage visible: a creation that fails after
    // linking would change the head or the previous pointer of this one.
    GLDPipelineProgramRec* existing = Create();
    // The body is repeated with the failure placed at successive allocations until a run completes
    // without one. Disarm tells whether the failure was hit. A total of 1 means that creation
    // makes a single allocation.
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            GLDPipelineProgramRec* program = reinterpret_cast<GLDPipelineProgramRec*>(0x1);
            p.Arm();
            const int32_t result = gldCreatePipelineProgram(m_shared, &program, &m_host->record);
            if (p.Disarm())
            {
                EXPECT_EQ(result, kGLDErrorNoMemory);
                EXPECT_EQ(program, nullptr);
                EXPECT_EQ(m_shared->programs, existing);
                EXPECT_EQ(existing->previous, nullptr);
            }
            else
            {
                ASSERT_EQ(result, 0);
                // The successful run removes its program again, so the group returns to the one
                // existing entry.
                EXPECT_EQ(gldDestroyPipelineProgram(m_shared, program), 0);
            }
        });
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(gfxtest::ForEachAllocationFailure(
                  [&](gfxtest::AllocFailurePoint& p)
                  {
                      GLDProgramRec* program = reinterpret_cast<GLDProgramRec*>(0x1);
                      p.Arm();
                      const int32_t result = gldCreateProgram(nullptr, &program, 1, 2);
                      if (p.Disarm())
                      {
                          EXPECT_EQ(result, kGLDErrorNoMemory);
                          EXPECT_EQ(program, nullptr);
                      }
                      else
                      {
                          ASSERT_EQ(result, 0);
                          gldDestroyProgram(nullptr, program);
                      }
                  }),
              1u);
    EXPECT_EQ(gldDestroyPipelineProgram(m_shared, existing), 0);
}

// Contexts made by the front end that bind a program when it is destroyed.
class BoundProgramTest : public gfxtest::DrawContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        m_host = MakeHostProgram(kGLDStageVertex);
    }

    // Binds a variant cache of the program (one variant, current) at a stage of the context,
    // as the program loading leaves it: the context's variant entry holds the cache once, the
    // binding once more.
    ShaderInfoCacheRec* Bind(GLDContextRec* ctx, GLDPipelineProgramRec* program, bool fragment)
    {
        // The program is new to the context at this point, so the lookup is expected to supply an
        // entry for it.
        GLDCachedProgramRec* entry = glrGetCachedProgram(ctx, program);
        EXPECT_NE(entry, nullptr);
        ShaderInfoCacheRec* cache = createShaderCache(ctx, fragment ? 2 : 0);
        ShaderInfoRec* variant = createShader(program);
        EXPECT_TRUE(g575InsertVariant(cache, 1, variant));
        cache->current = variant;
        entry->cache = cache;
        // One reference is for the entry and one for the binding. Each side drops its own, so with
        // a single retain the cache would be freed while the other side still pointed at it.
        glrRetainVendCtxPipeProg(ctx, cache);
        glrRetainVendCtxPipeProg(ctx, cache);
        ctx->currentPrograms[fragment ? 2 : 0] = program;
        (fragment ? ctx->boundFragmentCache : ctx->boundVertexCache) = cache;
        (fragment ? ctx->boundFragmentVariant : ctx->boundVertexVariant) = variant;
        return cache;
    }

    std::unique_ptr<PlatformHost::HostProgram> m_host;
};

GFXTEST_INSTANTIATE_ROADS(BoundProgramTest);

// Every context that binds the program lets go of it before its record is freed: one with a
// variant entry of the program, and one whose binding outlived its entry. Their caches and
// variants are freed with the program, and the context draws on.
TEST_P(BoundProgramTest, DestroyingABoundProgramUnbindsItFirst)
{
    GLDContextRec* other = MakeContext(m_deep);
    ASSERT_NE(other, nullptr);
    // Taken after the second context exists and before the program does, so the difference at the
    // end covers the program, its entries, caches and variants and nothing else.
    const int64_t before = tSTD::AllocTest::Outstanding();
    GLDPipelineProgramRec* program = nullptr;
    ASSERT_EQ(gldCreatePipelineProgram(m_shared, &program, &m_host->record), 0);
    Bind(m_drawing, program, false);
    ShaderInfoCacheRec* kept = Bind(other, program, false);
    // Cleaning removes the entry and its reference, which takes the count from 2 to 1. Destruction
    // then cannot find this context through the program's entries and has to discover the binding
    // itself.
    glrCleanContextFromProgram(other, program);
    ASSERT_EQ(kept->refCount, 1u) << "the binding outlived the entry";

    ASSERT_EQ(gldDestroyPipelineProgram(m_shared, program), 0);
    for (GLDContextRec* ctx : {m_drawing, other})
    {
        for (GLDPipelineProgramRec* current : ctx->currentPrograms)
        {
            EXPECT_EQ(current, nullptr);
        }
        EXPECT_EQ(ctx->boundVertexCache, nullptr);
        EXPECT_EQ(ctx->boundFragmentCache, nullptr);
        EXPECT_EQ(ctx->boundVertexVariant, nullptr);
        EXPECT_EQ(ctx->boundFragmentVariant, nullptr);
    }
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before) << "caches or variants left behind";

    // Drawing after the destruction would follow any pointer to the freed program, cache or
    // variant that was left in the context.
    const std::vector<GLDVertex> vertices = Numbered(3);
    m_gld.glrTovikRenderTriangles(m_drawing, vertices.data(), 3, 2);
    m_gld.gldFlush(m_drawing);
    std::vector<PlatformKernel::SubmittedBuffer> drawn;
    for (const PlatformKernel::SubmittedBuffer& buffer : PlatformKernel::SubmittedBuffers())
    {
        // Two contexts exist, so buffers are matched by connection to pick those of the drawing
        // context.
        if (buffer.connection == m_drawing->connection && buffer.timestamp != 0)
        {
            drawn.push_back(buffer);
        }
    }
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(gfxtest::NamedCommands(gfxlisting::ListBuffer(drawn[0], 0)).primitive,
              " 7b001004 00000003 00000000 00000001 00000000 00000000");
}
} // namespace
