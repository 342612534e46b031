// g575_contextTest.cpp: context creation and destruction, their kernel calls and failures,
// the share group's context count and locking, the window-mode bits, the record's creation
// values and the hardware abstraction layer brought up with the context.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_ghalinterface.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_initstate.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_vertexformat.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texstate.h"
#include "GHAL3D/SStateProcessorCaps.h"
#include "Platform/Kernel/KernelTrace.h"
#include "support/AllocFailure.h"
#include "support/ContextFixture.h"
#include "support/PixelFormatRecord.h"

namespace
{
using gfxtest::Road;
using PlatformKernel::CallRecord;
using PlatformKernel::Operation;

// Floats are compared by bit pattern, since two values that differ in the last place can print
// alike. The copy goes through memcpy because reading a float through an integer pointer breaks
// the language's aliasing rules.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// A pixel-format record with the fields the mode bits read.
GLDPixelFormatRec ModeFormat(uint32_t kind, uint32_t buffers, uint32_t colors, uint32_t depth,
                             uint32_t stencil, uint16_t aux = 0, uint16_t sampleBuffers = 0,
                             uint16_t samples = 0)
{
    return gfxtest::PixelFormat(kind, buffers, colors, 0, depth, stencil, aux, sampleBuffers,
                                samples);
}

// Checks one element of a layout.
void ExpectElement(const G575VertexElement& e, uint32_t index, uint32_t usage, uint32_t format,
                   uint32_t offset)
{
    EXPECT_EQ(e.index, index);
    EXPECT_EQ(e.usage, usage) << "element " << index;
    EXPECT_EQ(e.format, format) << "element " << index;
    EXPECT_EQ(e.offset, offset) << "element " << index;
}

// Deriving an empty class gives this file a fixture type of its own, so the suite names below
// belong to this anonymous namespace while set-up, Create, m_shared and m_gld come from the shared
// fixture.
class ContextTest : public gfxtest::ContextTest
{
};

GFXTEST_INSTANTIATE_ROADS(ContextTest);

// Tests that read what the layer doubles record run on the linked road only.
using LinkedContextTest = ContextTest;
// LinkedContextTest is an alias, so both suites share one fixture class, yet the test framework
// keys suites by the written name. That is why this name needs its own instantiation, and
// Road::Direct is its single parameter value. A test moved from one name to the other changes the
// roads it runs on.
INSTANTIATE_TEST_SUITE_P(Linked, LinkedContextTest, ::testing::Values(Road::Direct),
                         gfxtest::RoadName);

// Walks one context through its whole life. The kernel log fixes the order of the creation calls,
// the record is then checked group by group, and destruction is checked last because it frees the
// record that the earlier checks read.
TEST_P(LinkedContextTest, CreationRunsInOrderAndFillsTheRecord)
{
    // The values of these two integers are not used. They lend two distinct addresses, so the
    // checks on hostContext and hostState would notice the pointers being swapped.
    int hostContext = 0, hostState = 0;
    // Dropping what was logged before makes index 0 below the first call of this creation.
    PlatformKernel::ClearLog();
    GLDContextRec* ctx = nullptr;
    ASSERT_EQ(Create(&ctx, DeepFormat(), nullptr, &hostContext, &hostState), 0);
    ASSERT_NE(ctx, nullptr);

    // Connection, first command buffer, the two pages, the link; then the hardware state: the
    // hardware-state value, the work-around table, the layer's tag page, and the command
    // transport's first buffer (which hands back the one taken at creation, unused).
    const std::vector<CallRecord> log = PlatformKernel::Log();
    // This has to be an ASSERT: the lines below index the log up to 8, and a shorter log would be
    // read past its end.
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[0].operation, Operation::Open);
    EXPECT_EQ(log[0].kind, kGfxConnectionContext);
    EXPECT_EQ(log[0].service, kServiceBase);
    EXPECT_EQ(log[1].number, kGfxContextMethodNextCommandBuffer);
    EXPECT_EQ(log[1].inScalars, std::vector<uint64_t>{0});
    EXPECT_EQ(log[2].operation, Operation::Map);
    EXPECT_EQ(log[2].number, kGfxContextMemorySharedPage);
    EXPECT_EQ(log[3].operation, Operation::Map);
    EXPECT_EQ(log[3].number, kGfxContextMemoryFencePage);
    EXPECT_EQ(log[4].operation, Operation::Link);
    EXPECT_EQ(log[4].number, m_shared->connection);
    EXPECT_EQ(log[5].number, kGfxContextMethodHardwareStateValue);
    EXPECT_EQ(log[6].number, kGfxContextMethodWorkaroundTable);
    EXPECT_EQ(log[7].number, kGfxContextMethodMakeGPUVisible);
    EXPECT_EQ(log[8].number, kGfxContextMethodNextCommandBuffer);
    // Every one of the nine calls, the Open included, is logged under the connection that the
    // context keeps, so none of them went out on the share group's connection.
    for (const CallRecord& record : log)
    {
        EXPECT_EQ(record.result, 0);
        EXPECT_EQ(record.connection, ctx->connection);
    }
    EXPECT_EQ(PlatformKernel::LinkedShareGroup(ctx->connection), m_shared->connection);

    // Identity and host links.
    EXPECT_EQ(ctx->displayIndex, 0u);
    EXPECT_EQ(ctx->cacheLineSize, 64);
    EXPECT_EQ(ctx->doubleBuffered, 1);
    EXPECT_EQ(ctx->swapRevert, 0);
    EXPECT_EQ(ctx->parameter701, 0);
    EXPECT_EQ(ctx->shared, m_shared);
    EXPECT_EQ(ctx->hostContext, &hostContext);
    EXPECT_EQ(ctx->hostState, &hostState);
    EXPECT_EQ(ctx->hostConfig, nullptr);
    EXPECT_EQ(ctx->flags[0], 0);
    EXPECT_EQ(ctx->flags[1], 1);
    EXPECT_EQ(ctx->flags[2], 1);
    EXPECT_EQ(ctx->backingStore, 0);
    EXPECT_EQ(ctx->chipConfiguration, kChipWord);
    EXPECT_EQ(ctx->memoryWord, 256u << 20);

    // Drawable and window.
    EXPECT_EQ(ctx->modeBits, 0x4u | 0x400 | 0x40 | 0x80 | 0x3000000);
    // 0x4500 is colour 0x4000, which is always present, plus depth 0x100 and stencil 0x400. The
    // last two follow from bits 0x40 and 0x80 of the mode bits, as WindowModeBitsAndBufferMask
    // shows for g575BufferMask.
    EXPECT_EQ(ctx->bufferMask, 0x4500u);
    EXPECT_EQ(ctx->drawable, nullptr);
    EXPECT_EQ(ctx->window.width, 0u);
    EXPECT_EQ(ctx->window.word25, 25u);
    EXPECT_EQ(ctx->window.word50, 50u);
    EXPECT_EQ(ctx->accumKind, 0);
    EXPECT_EQ(ctx->windowKindFlag, 1);
    EXPECT_EQ(ctx->parameter203, 1);
    EXPECT_EQ(ctx->parameter306, 0);
    // The render target holds its own copies of the mode bits, the buffer mask and the window
    // words, so a change to how the context sets one of them has to reach both places.
    EXPECT_EQ(ctx->renderTarget.modeBits, ctx->modeBits);
    EXPECT_EQ(ctx->renderTarget.bufferMask, ctx->bufferMask);
    EXPECT_EQ(ctx->renderTarget.window[4], 25u);
    EXPECT_EQ(ctx->renderTarget.window[5], 50u);
    EXPECT_EQ(ctx->polygonSettingsKind, 3u);
    EXPECT_EQ(ctx->glError, 0u);

    // Command buffers and kernel memory.
    EXPECT_EQ(ctx->commandBufferHeader, PlatformKernel::CurrentCommandBuffer(ctx->connection));
    ASSERT_NE(ctx->sharedPage, nullptr);
    ASSERT_NE(ctx->fencePage, nullptr);
    EXPECT_EQ(ctx->fencePageSize, 4096u);
    ASSERT_NE(ctx->fenceSlots, nullptr);
    // There is one slot for each 32 bytes of the fence page: 4096 / 32 = 128 slots, all zero at
    // creation. The ASSERT stops at the first slot that differs instead of reporting up to 128
    // failures.
    for (uint64_t i = 0; i < ctx->fencePageSize / 32; ++i)
    {
        ASSERT_EQ(ctx->fenceSlots[i], 0) << i;
    }
    EXPECT_EQ(ctx->queryBuffer, nullptr);

    // The hardware-state part.
    const GLDContextHardwareState& hw = ctx->hw;
    EXPECT_EQ(hw.deviceIdentity, kG575DeviceIdentity);
    EXPECT_EQ(Bits(hw.colorScale), 0x437FFFBEu);
    // 0x437FFFBE is about 255.999, just below 256. The single scale and the array entries must
    // hold exactly this pattern, so a scale of 255 or 256 would fail.
    for (float scale : hw.colorScales)
    {
        EXPECT_EQ(Bits(scale), 0x437FFFBEu);
    }
    for (uint32_t word : hw.drawBuffers)
    {
        EXPECT_EQ(word, 17u);
    }
    EXPECT_EQ(hw.drawBufferMore[0], 17u);
    EXPECT_EQ(hw.drawBufferMore[1], 17u);
    EXPECT_EQ(hw.forcedDirty, 0x80000000u);
    for (float one : hw.ones)
    {
        EXPECT_EQ(one, 1.0f);
    }
    EXPECT_EQ(hw.translation0x200, 0x200u);
    EXPECT_EQ(hw.translationOne, 1);
    EXPECT_NE(hw.vertexScratch[0], nullptr);
    EXPECT_NE(hw.vertexScratch[1], nullptr);
    EXPECT_NE(hw.vertexLoader, nullptr);
    // The initial vertex layout: the position alone, 16 bytes.
    EXPECT_EQ(hw.vertexSize, 16u);
    EXPECT_EQ(hw.secondaryVertexSize, 0u);
    EXPECT_EQ(hw.enabledElementMask, 1u);
    EXPECT_EQ(hw.appliedAttributeMask, 0u);
    EXPECT_EQ(hw.layoutDirty, 0);
    EXPECT_EQ(hw.vertexLayoutCurrent, 0);
    EXPECT_NE(hw.dataBufferManager, nullptr);
    ASSERT_NE(hw.samplerCache, nullptr);
    // The sampler cache is made with its buckets in place but without entries, so bucket count and
    // entry count are checked apart.
    EXPECT_EQ(hw.samplerCache->GetBucketCount(), 97u);
    EXPECT_EQ(hw.samplerCache->GetCount(), 0u);
    ASSERT_NE(hw.surfaceRecords, nullptr);
    EXPECT_TRUE(hw.surfaceRecords->IsEmpty());

    // The layer: PLATFORM {10, 7, 7}, client type 2, driver model 1, hint 0, and the context's
    // GhalInterface as its global data.
    ASSERT_NE(hw.ghal, nullptr);
    ASSERT_NE(hw.ghalInterface, nullptr);
    EXPECT_EQ(hw.ghalInterface->Context(), ctx);
    // The cast yields the address of the GhalInterface base, the pointer type the layer works
    // with. In a derived object that address need not equal the object's own, so comparing without
    // the cast could go wrong.
    EXPECT_EQ(hw.ghal->GlobalData(), static_cast<GhalInterface*>(hw.ghalInterface));
    EXPECT_EQ(hw.ghal->Platform().FirstWord, 10u);
    EXPECT_EQ(hw.ghal->Platform().SecondWord, 7u);
    EXPECT_EQ(hw.ghal->Platform().CoreFamily, 7u);
    EXPECT_EQ(static_cast<unsigned int>(hw.ghal->ClientType()), 2u);
    EXPECT_EQ(static_cast<unsigned int>(hw.ghal->DriverModel()), 1u);
    EXPECT_EQ(static_cast<unsigned int>(hw.ghal->MemoryAllocationHint()), 0u);
    // Nine parts of the layer report being initialised here, and the check after destruction
    // expects nine Destroyed events, so each set-up has its tear-down.
    EXPECT_EQ(m_hal->EventsOf(gfxtest::HalEventKind::Initialized).size(), 9u);
    EXPECT_EQ(*m_gld.counterHack, ctx);

    // The trace event of the hardware-state set-up, then that of the transport's first command
    // buffer, with its result kept.
    const std::vector<PlatformKernel::TraceRecord> events = PlatformKernel::TraceLog();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, 0x6129060u);
    EXPECT_EQ(events[1].code, 0x6129064u);
    EXPECT_EQ(hw.lastTraceResult, 0u);

    // Destruction: the layer gives its tag page back, then the connection closes.
    PlatformKernel::ClearLog();
    // The log was cleared just before, so the two entries read next belong to destruction alone.
    // From here on ctx is dangling, and the remaining checks use only the log, the layer doubles
    // and the global pointer.
    EXPECT_EQ(m_gld.gldDestroyContext(ctx), 0);
    const std::vector<CallRecord> after = PlatformKernel::Log();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].number, kGfxContextMethodReleaseGPUVisible);
    EXPECT_EQ(after[1].operation, Operation::Close);
    EXPECT_EQ(*m_gld.counterHack, nullptr) << "no pointer to a freed context is left";
    EXPECT_EQ(m_hal->EventsOf(gfxtest::HalEventKind::Destroyed).size(), 9u);
    // Destroying a null context is accepted and reports success.
    EXPECT_EQ(m_gld.gldDestroyContext(nullptr), 0);
}

TEST_P(LinkedContextTest, TheHostConfigurationRecordIsFilledOnlyWhenGiven)
{
    // The loop runs creation with bit 0x2 of the chip word as it stands in kChipWord and then with
    // that bit cleared. The word at byte 116 of the configuration record follows it: 1 with the
    // bit set, 3 without.
    for (uint32_t chip : {kChipWord, kChipWord & ~0x2u})
    {
        // The chip word has to be in the share group before Create runs, because the configuration
        // record is filled during creation.
        m_shared->chipConfiguration = chip;
        GLDHostConfigRec config;
        // The 0xEE fill makes unwritten bytes visible: a word that creation skipped would read
        // 0xEEEEEEEE, not 10, 1 or 3.
        std::memset(&config, 0xEE, sizeof(config));
        GLDContextRec* ctx = nullptr;
        ASSERT_EQ(Create(&ctx, DeepFormat(), &config), 0);
        EXPECT_EQ(ctx->hostConfig, &config);
        uint32_t word = 0;
        // The record is a plain byte array, so its words are copied out with memcpy, which does
        // not depend on alignment.
        std::memcpy(&word, config.bytes + 116, 4);
        EXPECT_EQ(word, (chip & 2) != 0 ? 1u : 3u);
        std::memcpy(&word, config.bytes, 4);
        EXPECT_EQ(word, 10u) << "the configuration record is written";
        EXPECT_EQ(m_gld.gldDestroyContext(ctx), 0);
    }
    // The same creation without a configuration record must succeed and keep a null hostConfig.
    GLDContextRec* ctx = nullptr;
    ASSERT_EQ(Create(&ctx, DeepFormat(), nullptr), 0);
    EXPECT_EQ(ctx->hostConfig, nullptr);
    EXPECT_EQ(m_gld.gldDestroyContext(ctx), 0);
}

// With software vertex processing switched on, one context creation prints its notice once,
// while both the fallback word and the configuration record say so.
TEST_P(LinkedContextTest, TheSoftwareVertexNoticeIsPrintedOncePerContext)
{
    // The variable is set just around the creation and removed before the first ASSERT. An ASSERT
    // returns from the test at once, and a variable still set would change the contexts made by
    // later tests in this process.
    setenv("__GL_SW_TCL", "", 1);
    GLDHostConfigRec config;
    std::memset(&config, 0xEE, sizeof(config));
    GLDContextRec* ctx = nullptr;
    testing::internal::CaptureStdout();
    const int32_t created = Create(&ctx, DeepFormat(), &config);
    // Capturing ends before any check for the same reason, and it keeps failure messages out of
    // the text that is compared. Comparing the whole text, not searching in it, is what proves the
    // notice came once.
    const std::string printed = testing::internal::GetCapturedStdout();
    unsetenv("__GL_SW_TCL");
    ASSERT_EQ(created, 0);
    EXPECT_EQ(printed, "*** Using SW TCL ***\n");
    EXPECT_EQ(ctx->hw.fallback & kG575FallbackSoftwareVertices, kG575FallbackSoftwareVertices);
    // The byte was 0xEE before the call, so 0 here means that creation wrote it.
    EXPECT_EQ(config.bytes[88], 0);
    EXPECT_EQ(m_gld.gldDestroyContext(ctx), 0);
}

// Each case breaks one input and must be refused with its own code. The display masks show the
// rule: the mask must name displays of the group's device and no others, so 0b100 and 0b111 fail
// while 0b010 passes.
TEST_P(ContextTest, PixelFormatAndShareGroupErrorsComeBeforeAnyKernelCall)
{
    GLDPixelFormatRec stereo = DeepFormat();
    stereo.bufferModes |= 2;
    GLDPixelFormatRec outside = DeepFormat();
    outside.displayMask = 0b1000; // no display of the library
    GLDPixelFormatRec otherDevice = DeepFormat();
    otherDevice.displayMask = 0b100; // device 1, not the group's
    GLDPixelFormatRec wider = DeepFormat();
    wider.displayMask = 0b111;
    GLDPixelFormatRec oneDisplay = DeepFormat();
    oneDisplay.displayMask = 0b010; // inside the group's device: accepted

    // Cleared once for all the refusals. The log size of 0 checked after them shows that no
    // refused creation had already opened a connection that would need closing.
    PlatformKernel::ClearLog();
    struct
    {
        const GLDPixelFormatRec* format;
        GLDSharedRec* shared;
        int32_t result;
    } cases[] = {
        {nullptr, m_shared, kGLDErrorMissingRecord},
        {&stereo, m_shared, kGLDErrorBadPixelFormat},
        {&outside, m_shared, kGLDErrorNoDevice},
        {&otherDevice, m_shared, kGLDErrorNoDevice},
        {&wider, m_shared, kGLDErrorNoDevice},
        {&DeepFormat(), nullptr, kGLDErrorMissingRecord},
    };
    for (const auto& c : cases)
    {
        // The pointer starts as a value that is neither null nor a real record and is never
        // dereferenced. Finding null afterwards proves that a refused creation writes the result
        // pointer and does not merely leave it alone.
        GLDContextRec* ctx = reinterpret_cast<GLDContextRec*>(0x1);
        EXPECT_EQ(m_gld.gldCreateContext(&ctx, c.format, c.shared, nullptr, nullptr, nullptr),
                  c.result);
        EXPECT_EQ(ctx, nullptr);
    }
    // With no place to store the context, creation answers as it does for a missing format or
    // group.
    EXPECT_EQ(m_gld.gldCreateContext(nullptr, &DeepFormat(), m_shared, nullptr, nullptr, nullptr),
              kGLDErrorMissingRecord);
    EXPECT_EQ(PlatformKernel::LogSize(), 0u);

    GLDContextRec* ctx = nullptr;
    ASSERT_EQ(Create(&ctx, oneDisplay), 0);
    if (ctx != nullptr)
    {
        // Bit 1 of the mask gives display index 1, whereas DeepFormat() gives index 0 in the
        // creation test.
        EXPECT_EQ(ctx->displayIndex, 1u);
        m_gld.gldDestroyContext(ctx);
    }
}

// The count starts at 1 for the group itself, so the first context makes it 2 and the second 3,
// which is where locking goes from 0 to 1. Destruction lowers neither, so the count tells how many
// contexts were ever made plus one, not how many are alive.
TEST_P(LinkedContextTest, TheSecondContextOfAGroupTurnsLockingOnForGood)
{
    EXPECT_EQ(m_shared->contextCount, 1u);
    GLDContextRec* first = nullptr;
    ASSERT_EQ(Create(&first, DeepFormat()), 0);
    EXPECT_EQ(m_shared->contextCount, 2u);
    EXPECT_EQ(m_shared->locking, 0);
    GLDContextRec* second = nullptr;
    ASSERT_EQ(Create(&second, m_formats[0]), 0);
    EXPECT_EQ(m_shared->contextCount, 3u);
    EXPECT_EQ(m_shared->locking, 1);
    EXPECT_NE(first->connection, second->connection);
    // The global pointer follows the newest context. Destroying that one sets it to null and does
    // not fall back to the first context, although that is still alive.
    EXPECT_EQ(*m_gld.counterHack, second);

    EXPECT_EQ(m_gld.gldDestroyContext(second), 0);
    EXPECT_EQ(*m_gld.counterHack, nullptr);
    EXPECT_EQ(m_shared->locking, 1);
    EXPECT_EQ(m_shared->contextCount, 3u);
    EXPECT_EQ(m_gld.gldDestroyContext(first), 0);
    EXPECT_EQ(m_shared->locking, 1);
}

// Sets up three entries: ctx in both programs and other in the older one alone. Destroying ctx
// must therefore search every program of the group, empty the newer one's list and leave the older
// one's list with the single entry of other.
TEST_P(LinkedContextTest, DestructionDeletesTheContextsVariantEntriesOfTheGroupsPrograms)
{
    GLDContextRec* ctx = nullptr;
    GLDContextRec* other = nullptr;
    ASSERT_EQ(Create(&ctx, DeepFormat()), 0);
    ASSERT_EQ(Create(&other, DeepFormat()), 0);
    GLDHostProgramRec host;
    std::memset(&host, 0, sizeof(host));
    GLDPipelineProgramRec* older = nullptr;
    GLDPipelineProgramRec* newer = nullptr;
    ASSERT_EQ(m_gld.gldCreatePipelineProgram(m_shared, &older, &host), 0);
    ASSERT_EQ(m_gld.gldCreatePipelineProgram(m_shared, &newer, &host), 0);
    // The first request of a context for a program adds an entry to that program's list, which is
    // what the cacheCount checks below count.
    ASSERT_NE(glrGetCachedProgram(ctx, older), nullptr);
    ASSERT_NE(glrGetCachedProgram(other, older), nullptr);
    ASSERT_NE(glrGetCachedProgram(ctx, newer), nullptr);
    EXPECT_EQ(ctx->stateProcessor, ctx->hw.ghal->StateProcessor());

    EXPECT_EQ(m_gld.gldDestroyContext(ctx), 0);
    EXPECT_EQ(newer->cacheCount, 0u);
    // An ASSERT, because the next line follows cacheHead, which cannot be relied on when the list
    // is empty.
    ASSERT_EQ(older->cacheCount, 1u);
    EXPECT_EQ(older->cacheHead->context, other);
    EXPECT_EQ(m_gld.gldDestroyContext(other), 0);
    EXPECT_EQ(older->cacheCount, 0u);
    // The programs go last: their lists are read after each context is destroyed, and they belong
    // to the share group, so they outlive both contexts.
    EXPECT_EQ(m_gld.gldDestroyPipelineProgram(m_shared, newer), 0);
    EXPECT_EQ(m_gld.gldDestroyPipelineProgram(m_shared, older), 0);
}

// A context destroyed while its stages still bind variant caches gives them back: the vertex
// cache held by its entry and by the binding, and a fragment cache held by the binding alone
// (its entry gone, as when a fifth context took its place). Nothing stays allocated.
TEST_P(LinkedContextTest, DestructionReleasesTheCachesItsStagesBind)
{
    GLDHostProgramRec host;
    std::memset(&host, 0, sizeof(host));
    GLDPipelineProgramRec* program = nullptr;
    ASSERT_EQ(m_gld.gldCreatePipelineProgram(m_shared, &program, &host), 0);
    // The count is taken after the program is made and before the context is. The program is still
    // alive when the count is compared, so the two numbers match only if everything allocated for
    // the context, caches and variant included, has been freed.
    const int64_t before = tSTD::AllocTest::Outstanding();
    GLDContextRec* ctx = nullptr;
    ASSERT_EQ(Create(&ctx, DeepFormat()), 0);

    GLDCachedProgramRec* entry = glrGetCachedProgram(ctx, program);
    ASSERT_NE(entry, nullptr);
    ShaderInfoCacheRec* vertex = createShaderCache(ctx, kGLDStageVertex);
    ShaderInfoCacheRec* fragment = createShaderCache(ctx, kGLDStageFragment);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(fragment, nullptr);
    ShaderInfoRec* variant = createShader(program);
    ASSERT_TRUE(g575InsertVariant(vertex, 0, variant));
    vertex->current = variant;
    // Each retain stands for one holder. The vertex cache gets two, one for the program's entry
    // and one for the context's binding, and the fragment cache gets one for its binding.
    // Destruction has to give back exactly as many; one too few leaves the cache allocated and the
    // count at the end differs.
    glrRetainVendCtxPipeProg(ctx, vertex);
    entry->cache = vertex;
    glrRetainVendCtxPipeProg(ctx, vertex);
    ctx->boundVertexCache = vertex;
    ctx->boundVertexVariant = variant;
    glrRetainVendCtxPipeProg(ctx, fragment);
    ctx->boundFragmentCache = fragment;
    ctx->currentPrograms[0] = program;

    EXPECT_EQ(m_gld.gldDestroyContext(ctx), 0);
    EXPECT_EQ(program->cacheCount, 0u);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before) << "a bound cache was left behind";
    EXPECT_EQ(m_gld.gldDestroyPipelineProgram(m_shared, program), 0);
}

// Destroys the context on another thread while this one holds the group's mutex; returns
// whether the destruction finished before the mutex was released.
bool DestroyedWhileMutexHeld(const gfxtest::FrontEndEntries& gld, GLDSharedRec* shared,
                             GLDContextRec* ctx)
{
    // The mutex is taken before the thread starts, so a destruction that locks it is certain to
    // wait. Starting the thread first would let it slip through.
    pthread_mutex_lock(&shared->mutex);
    std::atomic<bool> done(false);
    std::thread destroyer(
        [&]
        {
            gld.gldDestroyContext(ctx);
            done = true;
        });
    // Waits in steps of a millisecond, up to 200 of them, and leaves as soon as the destruction is
    // done. The full wait is spent only when the destruction is blocked.
    for (int i = 0; i < 200 && !done; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The answer is read while the mutex is still held. Read after the unlock, it could be true
    // for a destruction that had been waiting all along.
    const bool finished = done;
    pthread_mutex_unlock(&shared->mutex);
    // The thread uses done, gld and ctx by reference, so it must end before this function returns.
    destroyer.join();
    return finished;
}

TEST_P(LinkedContextTest, DestructionTakesTheGroupsMutexOnlyWhenLockingIsOn)
{
    GLDContextRec* first = nullptr;
    ASSERT_EQ(Create(&first, DeepFormat()), 0);
    ASSERT_EQ(m_shared->locking, 0);
    // With locking off, the destruction finishes although this thread holds the mutex, which shows
    // that it does not lock it.
    EXPECT_TRUE(DestroyedWhileMutexHeld(m_gld, m_shared, first));

    GLDContextRec* second = nullptr;
    GLDContextRec* third = nullptr;
    // Destroying the first context did not lower the group's count, so this creation already
    // raises it to 3 and turns locking on. The third context is there to show the flag staying at
    // 1.
    ASSERT_EQ(Create(&second, DeepFormat()), 0);
    ASSERT_EQ(Create(&third, DeepFormat()), 0);
    ASSERT_EQ(m_shared->locking, 1);
    EXPECT_FALSE(DestroyedWhileMutexHeld(m_gld, m_shared, second));
    // The helper has released the mutex by now, so this destruction on the same thread does not
    // wait for itself.
    EXPECT_EQ(m_gld.gldDestroyContext(third), 0);
}

TEST_P(ContextTest, CreationTakesTheGroupsMutexWhateverTheFlag)
{
    // The flag is still 0 here, as no context exists yet. Creation must lock regardless, because
    // it is the step that raises the count and may turn the flag on.
    pthread_mutex_lock(&m_shared->mutex);
    std::atomic<bool> done(false);
    GLDContextRec* ctx = nullptr;
    // Starts at a value that is not success, so the 0 checked at the end was written by the
    // creation. It is a plain integer and is read only after the join, which orders the thread's
    // write before the read.
    int32_t result = -1;
    std::thread creator(
        [&]
        {
            result = Create(&ctx, DeepFormat());
            done = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done) << "creation linked the context without the group's mutex";
    pthread_mutex_unlock(&m_shared->mutex);
    creator.join();
    EXPECT_EQ(result, 0);
    m_gld.gldDestroyContext(ctx);
}

TEST_P(ContextTest, KernelFailuresGive10015AndLeaveNothing)
{
    // The count returned is compared with the calls that can be made to fail: open, two maps, the
    // link and methods 25, 21, 17 and 18 make 8, and four calls each of methods 5 and 6 on the
    // built-in road make 16. A refused command buffer is not among them, since it ends the
    // process. A new kernel call in creation or destruction changes these totals.
    const size_t failed = gfxtest::ForEachKernelFailure(
        [&](gfxtest::KernelFailurePoint& p)
        {
            PlatformKernel::ClearLog();
            GLDContextRec* ctx = reinterpret_cast<GLDContextRec*>(0x1);
            p.Arm();
            const int32_t result = Create(&ctx, DeepFormat());
            // Disarm tells whether the failure fired between it and Arm, which separates failures
            // inside creation from those that come later.
            const bool createFailed = p.Disarm();
            SCOPED_TRACE(p.Description());
            // The work-around table and the hardware-state value are not checked.
            bool unchecked = false;
            // The log is searched for the injected call to find out which one failed. For the two
            // unchecked methods creation carries on, so the result expected below depends on it.
            for (const CallRecord& record : PlatformKernel::Log())
            {
                unchecked = unchecked || (record.injected &&
                                          (record.number == kGfxContextMethodWorkaroundTable ||
                                           record.number == kGfxContextMethodHardwareStateValue));
            }
            if (createFailed && !unchecked)
            {
                EXPECT_EQ(result, kGLDErrorKernelConnection);
                EXPECT_EQ(ctx, nullptr);
            }
            else
            {
                // Reached when no failure fired and also when an unchecked call was refused; both
                // must give a context.
                EXPECT_EQ(result, 0);
            }
            if (result == 0 && !createFailed)
            {
                // Destruction, with the failure armed afresh for its own calls.
                p.Arm();
                // Destruction reports success even when one of its own kernel calls is refused.
                EXPECT_EQ(m_gld.gldDestroyContext(ctx), 0);
                p.Disarm();
            }
            else if (result == 0)
            {
                // Here the failure was already spent on an unchecked call during creation, so the
                // context is destroyed without a new one.
                EXPECT_EQ(m_gld.gldDestroyContext(ctx), 0);
            }
            EXPECT_EQ(*m_gld.counterHack, nullptr);
        },
        gfxtest::kInjectedKernelError, gfxtest::EndsClient);
    // Open, the two maps, the link, method 25, method 21, the tag page (method 17) and its
    // release (method 18); on the built-in road the layer also makes four kernel objects of the
    // share group for its heaps (method 5) and releases them when the context goes (method 6).
    EXPECT_EQ(failed, LayerDoubles() ? 8u : 16u);
}

using ContextDeathTest = ContextTest;
// The name ends in DeathTest because the test framework runs suites named so before the others,
// while the process has few threads.
GFXTEST_INSTANTIATE_ROADS(ContextDeathTest);

TEST_P(ContextDeathTest, ARefusedFirstCommandBufferEndsTheClient)
{
    // In this style the child process starts the test program anew instead of going on from a
    // plain fork, which matters because other tests here start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child, so neither the abort nor the armed failure reaches this
    // process. The expected text is a regular expression, which is why the second case below
    // escapes its parentheses.
    EXPECT_EXIT(
        {
            PlatformKernel::FailMethod(kGfxConnectionContext, kGfxContextMethodNextCommandBuffer, 1,
                                       0x7E57);
            GLDContextRec* ctx = nullptr;
            Create(&ctx, DeepFormat());
        },
        ::testing::KilledBySignal(SIGABRT), "glrReturnUnexpectedKillClient: code 0x7e57");
    // A result the kernel gives is named beside its number.
    EXPECT_EXIT(
        {
            PlatformKernel::FailMethod(kGfxConnectionContext, kGfxContextMethodNextCommandBuffer, 1,
                                       kGfxKernelErrorNoMemory);
            GLDContextRec* ctx = nullptr;
            Create(&ctx, DeepFormat());
        },
        ::testing::KilledBySignal(SIGABRT),
        "glrReturnUnexpectedKillClient: code 0x2c7 \\(kernel result: out of memory\\): ending "
        "the client");
}

// A refusal of the layer prints its result word with the names of the word's flags.
TEST_P(LinkedContextTest, ARefusalOfTheLayerNamesTheFlagsOfItsResult)
{
    // Each row pairs a result word with its printed form. 0x14 is 0x4 (flush) plus 0x10 (out of
    // video memory), and 0x20004 is 0x4 plus 0x20000 (state cache full), with the names in order
    // of rising bits. Zero is a refusal too and prints as failed. Only the word with 0x10 becomes
    // the out-of-memory error; the others become unsupported.
    const struct
    {
        GHAL3D::RETVAL result;
        const char* text;
        int32_t error;
    } cases[] = {
        {0x14, "0x14 (flush, out of video memory)", kGLDErrorNoMemory},
        {0x2, "0x2 (unsupported)", kGLDErrorUnsupported},
        {0x20000 | 0x4, "0x20004 (flush, state cache full)", kGLDErrorUnsupported},
        {0x0, "0x0 (failed)", kGLDErrorUnsupported},
    };
    for (const auto& c : cases)
    {
        // The refusal is planted in one part, the query processor, so the parts around it still
        // accept.
        m_hal->initResult[static_cast<unsigned int>(gfxtest::HalPart::QueryProcessor)] = c.result;
        testing::internal::CaptureStdout();
        GLDContextRec* ctx = nullptr;
        const int32_t created = Create(&ctx, DeepFormat());
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(created, c.error) << c.text;
        EXPECT_EQ(ctx, nullptr);
        EXPECT_EQ(printed, std::string("glrInitializeGHAL: the hardware abstraction layer refused "
                                       "the context with result ") +
                               c.text + "\n");
    }
}

// On the linked road only: the plug-in's allocations are counted by its own copy of the hooks.
TEST_P(LinkedContextTest, OutOfMemoryGives10016AndLeavesNothing)
{
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            // Taken inside the callback, so each step is compared with its own starting point and
            // a leak is reported at the step that caused it.
            const gfxtest::KernelResources before = gfxtest::KernelResources::Now();
            GLDContextRec* ctx = nullptr;
            p.Arm();
            const int32_t result = Create(&ctx, DeepFormat());
            const bool fired = p.Disarm();
            // A few allocations are optional (the sampler cache's free-index queue): the
            // context is made without them.
            if (result == 0)
            {
                // Success has two causes: no allocation failed, or an optional one did. In both
                // the context must be usable enough to be destroyed.
                ASSERT_NE(ctx, nullptr);
                m_gld.gldDestroyContext(ctx);
            }
            else
            {
                // An error without a fired failure would mean that creation failed for another
                // reason, which the error code alone would not show.
                EXPECT_TRUE(fired);
                EXPECT_EQ(result, kGLDErrorNoMemory) << "allocation " << p.Step();
                EXPECT_EQ(ctx, nullptr);
            }
            EXPECT_EQ(gfxtest::KernelResources::Now(), before) << "allocation " << p.Step();
            EXPECT_EQ(*m_gld.counterHack, nullptr);
        });
    // The record, the fence slots, the interface, the layer's objects, the data-buffer manager,
    // the sampler cache and its buckets, the surface-record map and the two vertex buffers.
    EXPECT_GE(failed, 10u);
}

// Every entry must accept null and return without touching the kernel. The log is not cleared
// first, so the final check also relies on the fixture handing over an empty log.
TEST_P(ContextTest, TheExportedEntriesTakeNoContext)
{
    EXPECT_EQ(m_gld.glrInitializeGHAL(nullptr), 0u);
    EXPECT_EQ(m_gld.glrDestroyGHAL(nullptr), 1u);
    m_gld.glrInitializeHardwareState(nullptr, &DeepFormat());
    m_gld.glrDestroyHardwareState(nullptr);
    m_gld.gldReclaimContext(nullptr);
    EXPECT_EQ(m_gld.gldDestroyContext(nullptr), 0);
    EXPECT_EQ(PlatformKernel::LogSize(), 0u);
}

TEST_P(ContextTest, TheBuiltInLayerMakesTheContextAndItsDestructionLeavesNothing)
{
    m_hal.reset(); // the linked road now has the built-in table too
    testing::internal::CaptureStdout();
    GLDContextRec* ctx = nullptr;
    const int32_t created = Create(&ctx, DeepFormat());
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(created, 0);
    EXPECT_EQ(printed, "") << "no refusal";
    ASSERT_NE(ctx, nullptr);
    // Every interface of the layer's family-7 context is there.
    const GHAL3D::CContext* hal = ctx->hw.ghal;
    ASSERT_NE(hal, nullptr);
    EXPECT_EQ(hal->Platform().CoreFamily, 7u);
    EXPECT_NE(hal->PrimitiveProcessor(), nullptr);
    EXPECT_NE(hal->ResourceManager(), nullptr);
    EXPECT_NE(hal->CommandTransport(), nullptr);
    EXPECT_NE(hal->QueryProcessor(), nullptr);
    EXPECT_NE(hal->StateProcessor(), nullptr);
    EXPECT_NE(hal->VertexFetchStream(), nullptr);
    EXPECT_NE(hal->ClearProcessor(), nullptr);
    EXPECT_NE(hal->ConstantBufferStream(), nullptr);
    EXPECT_EQ(m_gld.gldDestroyContext(ctx), 0);
    EXPECT_EQ(*m_gld.counterHack, nullptr);
    // The count covers connections of the context kind, so the share group's own connection does
    // not disturb it.
    EXPECT_EQ(PlatformKernel::OpenConnections(kGfxConnectionContext), 0u);
    // The fixture's group starts at 1 and this creation made it 2; destruction leaves the count
    // alone.
    EXPECT_EQ(m_shared->contextCount, 2u) << "the group counted the context";
}

TEST_P(LinkedContextTest, WorkaroundTableComesFromTheKernelAndARefusalLeavesItZero)
{
    GLDContextRec* ctx = nullptr;
    ASSERT_EQ(Create(&ctx, DeepFormat()), 0);
    // Index 6 is the place of this request among the nine creation calls, after the hardware-state
    // value. The log was not cleared, so the index holds only while nothing is logged before this
    // creation.
    const CallRecord request = PlatformKernel::Log()[6];
    ASSERT_EQ(request.number, kGfxContextMethodWorkaroundTable);
    // The request sends 58 bytes of 0xFF and the reply is as long. The next check compares all 58
    // reply bytes with the table in the context.
    EXPECT_EQ(request.inStruct, std::vector<uint8_t>(58, 0xFF));
    EXPECT_EQ(std::memcmp(ctx->hw.waTable, request.outStruct.data(), 58), 0);
    // Compares pointers: the interface hands out the context's own table, not a copy, so the layer
    // sees what the kernel filled in.
    EXPECT_EQ(ctx->hw.ghalInterface->getWaTable(), ctx->hw.waTable);
    m_gld.gldDestroyContext(ctx);

    // The refusal does not stop creation. The table must then be all zero, neither partly filled
    // nor left with the 0xFF bytes of the request.
    PlatformKernel::FailMethod(kGfxConnectionContext, kGfxContextMethodWorkaroundTable, 1, 5);
    ASSERT_EQ(Create(&ctx, DeepFormat()), 0);
    for (uint8_t byte : ctx->hw.waTable)
    {
        EXPECT_EQ(byte, 0);
    }
    m_gld.gldDestroyContext(ctx);
}

TEST_P(LinkedContextTest, ReclaimCallsMethod12AndTheContextStaysUsable)
{
    GLDContextRec* ctx = nullptr;
    ASSERT_EQ(Create(&ctx, DeepFormat()), 0);
    PlatformKernel::ClearLog();
    m_gld.gldReclaimContext(ctx);
    PlatformKernel::FailMethod(kGfxConnectionContext, kGfxContextMethodReclaim, 1, 5);
    m_gld.gldReclaimContext(ctx);
    // A null context makes no call, so the log holds two records: the accepted request and the
    // refused one.
    m_gld.gldReclaimContext(nullptr);
    const std::vector<CallRecord> log = PlatformKernel::Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].number, kGfxContextMethodReclaim);
    EXPECT_EQ(log[0].result, 0);
    EXPECT_TRUE(log[1].injected);
    // The refused request has no lasting effect: the connection is still open, the layer is still
    // there, and destruction works as usual.
    EXPECT_TRUE(PlatformKernel::IsOpen(ctx->connection));
    EXPECT_NE(ctx->hw.ghal, nullptr);
    EXPECT_EQ(m_gld.gldDestroyContext(ctx), 0);
}

TEST_P(LinkedContextTest, CacheLineSizeFollowsTheProcessorWord)
{
    const struct
    {
        // Bit 0x20 gives 64 bytes and wins when 0x40 is set as well, as 0x60 shows. Bit 0x40 alone
        // gives 128. With neither the size is 32, and the low bits in 0x1F do not count.
        uint32_t word;
        uint8_t size;
    } cases[] = {{0x20, 64}, {0x60, 64}, {0x40, 128}, {0, 32}, {0x1F, 32}};
    for (const auto& c : cases)
    {
        // The word is set before Create because the size is stored in the record during creation.
        // The last check of the loop asks the function directly, so a failure tells a wrong rule
        // from a wrong input.
        PlatformKernel::SetProcessorCapabilities(c.word);
        GLDContextRec* ctx = nullptr;
        ASSERT_EQ(Create(&ctx, DeepFormat()), 0);
        EXPECT_EQ(ctx->cacheLineSize, c.size) << c.word;
        m_gld.gldDestroyContext(ctx);
        EXPECT_EQ(g575CacheLineSize(c.word), c.size);
    }
}

TEST_P(ContextTest, WindowModeBitsAndBufferMask)
{
    const uint32_t kWindow = 0x501;
    const uint32_t kFullScreen = 0x502;
    // Each row changes little against the first, so a wrong bit points at one rule. In the first
    // row colour 0x8000 gives 0x4, buffer mode 8 gives 0x400, depth 0x800 gives 0x40 and
    // 0x3000000, and stencil 0x80 gives 0x80. The value 1 for depth or stencil adds no bits.
    const struct
    {
        GLDPixelFormatRec format;
        uint32_t bits;
    } cases[] = {
        // Double-buffered 8-8-8-8 with 24-bit depth and 8-bit stencil.
        {ModeFormat(kWindow, 8, 0x8000, 0x800, 0x80), 0x4 | 0x400 | 0x40 | 0x80 | 0x3000000},
        // Single-buffered: 0x800 in a window, neither bit full-screen.
        {ModeFormat(kWindow, 0, 0x400, 1, 1), 0x3 | 0x800},
        {ModeFormat(kFullScreen, 0, 0x400, 1, 1), 0x3},
        // Colour groups.
        {ModeFormat(kWindow, 8, 0x300000, 1, 1), 0xB | 0x400},
        {ModeFormat(kWindow, 8, 0x2000000, 1, 1), 0xC | 0x400},
        {ModeFormat(kWindow, 8, 0x8000000, 1, 1), 0xD | 0x400},
        // Depth sizes: 16 and 32 bits, and 24 bits.
        {ModeFormat(kWindow, 8, 0x8000, 0x400, 1), 0x4 | 0x400 | 0x40 | 0x1000000},
        {ModeFormat(kWindow, 8, 0x8000, 0x1000, 1), 0x4 | 0x400 | 0x40 | 0x2000000},
        // Auxiliary depth-stencil, stereo, backing store, auxiliary buffers.
        {ModeFormat(0x801, 8, 0x8000, 0x800, 0x80), 0x2000 | 0x4 | 0x400 | 0xC0 | 0x3000000},
        {ModeFormat(kWindow, 8 | 2, 0x8000, 1, 1), 0x4 | 0x400 | 0x10},
        {ModeFormat(kWindow | 8, 8, 0x8000, 1, 1), 0x4 | 0x400 | 0x800000},
        {ModeFormat(kWindow, 8, 0x8000, 1, 1, 1), 0x4 | 0x400 | 0x100},
        {ModeFormat(kWindow, 8, 0x8000, 1, 1, 2), 0x4 | 0x400 | 0x200},
        // Sample buffers, with 4 samples and with 2.
        {ModeFormat(kWindow, 8, 0x8000, 1, 1, 0, 1, 4), 0x4 | 0x400 | 0x1000 | 0x4000000},
        {ModeFormat(kWindow, 8, 0x8000, 1, 1, 0, 1, 2), 0x4 | 0x400 | 0x1000},
    };
    for (const auto& c : cases)
    {
        if (GetParam() == Road::Direct)
        {
            EXPECT_EQ(g575WindowModeBits(c.format), c.bits) << std::hex << c.bits;
        }
        // The exported part: the depth and multisample bits only, added to what was there.
        uint32_t bits = 0x8;
        // The variable starts with 0x8 to prove that bits are added, not assigned. The mask
        // 0x7000000 keeps the depth field 0x3000000 and the multisample bit 0x4000000: the first
        // row ends as 0x3000008, the four-sample row as 0x4000008, and the two-sample row stays at
        // 0x8.
        m_gld.glrSetWindowModeBits(&bits, &c.format);
        EXPECT_EQ(bits, 0x8 | (c.bits & 0x7000000)) << std::hex << c.bits;
    }
    // A null destination is accepted and nothing is written.
    m_gld.glrSetWindowModeBits(nullptr, &cases[0].format);

    // The buffer mask: colour always, depth, stencil and accumulation by their bits.
    EXPECT_EQ(g575BufferMask(0, kG575AccumNone), 0x4000u);
    EXPECT_EQ(g575BufferMask(0x40 | 0x80, kG575AccumNone), 0x4500u);
    // 0x4300 is colour 0x4000, depth 0x100 and accumulation 0x200; without bit 0x80 the stencil
    // bit 0x400 is missing.
    EXPECT_EQ(g575BufferMask(0x40, kG575AccumRGBA16), 0x4300u);
    EXPECT_EQ(g575AccumKind(0x8000), kG575AccumRGBA8);
    EXPECT_EQ(g575AccumKind(0x800000), kG575AccumRGBA16);
    EXPECT_EQ(g575AccumKind(0), kG575AccumNone);
    // 0x400 is a valid colour mode in the table above, but it selects no accumulation kind.
    EXPECT_EQ(g575AccumKind(0x400), kG575AccumNone);
}

TEST_P(LinkedContextTest, AnAccumulationFormatGivesTheAccumulationKindAndBufferBit)
{
    GLDPixelFormatRec format = DeepFormat();
    format.accumModes = 0x8000;
    GLDContextRec* ctx = nullptr;
    ASSERT_EQ(Create(&ctx, format), 0);
    EXPECT_EQ(ctx->accumKind, kG575AccumRGBA8);
    // The 0x4500 of the plain format plus 0x200 for accumulation.
    EXPECT_EQ(ctx->bufferMask, 0x4700u);
    // 0x8000 is also the colour value that yields 0x4, so the low four bits are checked to show
    // that the accumulation modes do not feed into them.
    EXPECT_EQ(ctx->modeBits & 0xF, 0x4u) << "the accumulation kind takes no mode bits";
    m_gld.gldDestroyContext(ctx);
}

TEST_P(LinkedContextTest, InitialVertexLayouts)
{
    // The array is filled by the function under test, and the full mask below writes 15 elements,
    // so its size must not drop below that.
    G575VertexElement elements[kG575MaxLayoutElements];
    uint32_t count = 0;
    // The position alone.
    EXPECT_EQ(g575VertexLayout(0, elements, &count), 16u);
    // The count is asserted before elements are read, since entries beyond it still hold an
    // earlier call's values or none.
    ASSERT_EQ(count, 1u);
    ExpectElement(elements[0], 0, 1, 5, 0);
    // Mask 0x0101: elements 0, 2 and 5, 48 bytes.
    EXPECT_EQ(g575VertexLayout(0x0101, elements, &count), 48u);
    ASSERT_EQ(count, 3u);
    // The position comes first, with 16 bytes. Bit 8 then gives element 2 at offset 16 and bit 0
    // gives element 5 at offset 32, so the higher bit is placed earlier. The total is 3 * 16 = 48.
    ExpectElement(elements[1], 2, 12, 5, 16);
    ExpectElement(elements[2], 5, 8, 5, 32);
    // Mask 0x2000: element 14 in format 27 at 16, 20 bytes.
    EXPECT_EQ(g575VertexLayout(0x2000, elements, &count), 20u);
    ASSERT_EQ(count, 2u);
    ExpectElement(elements[1], 14, 16, 27, 16);
    // The format 27 element takes 4 bytes, not 16, which is why the vertex size is 16 + 4 = 20.
    EXPECT_EQ(elements[1].step, 4u);
    // Every bit: bits 8-13 first, then 0-7.
    EXPECT_EQ(g575VertexLayout(0x3FFF, elements, &count), 16u + 5 * 16 + 4 + 8 * 16);
    ASSERT_EQ(count, 15u);
    // After the position, bits 8 to 12 give 2, 3, 13, 1 and 4, bit 13 gives 14, and bits 0 to 7
    // give 5 to 12. The total is 16 + 80 + 4 + 128 = 228 bytes.
    const uint32_t order[] = {0, 2, 3, 13, 1, 4, 14, 5, 6, 7, 8, 9, 10, 11, 12};
    for (uint32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(elements[i].index, order[i]) << i;
    }
    // Entry 7 is element 5, the first one after the 4-byte element. Its offset is 16 + 80 + 4 =
    // 100, so offsets are packed and not rounded up to 16.
    EXPECT_EQ(elements[7].offset, 16u + 5 * 16 + 4);
}
} // namespace
