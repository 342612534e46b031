// g575_shadercacheTest.cpp: variant caches inside the front end: the most-recently-used list
// of a program's context entries and its eviction at the fifth context, shader handles
// deleted per stage through the state processor of the right context, unbinding and
// destruction with caches, reference counting, the variant keys, and allocation failure.
#include <cstring>
#include <deque>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/device/g575_library.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_programload.h"
#include "support/AllocFailure.h"
#include "support/KernelFixture.h"
#include "support/MutexProbe.h"
#include "support/StateProcessorDouble.h"

namespace
{
using gfxtest::RecordingStateProcessor;

// Sets up one pipeline program and six contexts on a shared record, each context with a state
// processor that records deletions instead of reaching a device. Tests put the program into
// contexts through Use, which moves or creates an entry in the program's list and can hang a cache
// of variants on it. They then evict, clean, unbind, clear or destroy, and compare the list with
// Order and the recorded handles with the ones planted. Reference counts decide when a cache dies:
// an entry holds one reference and a binding another.
class ShaderCacheTest : public gfxtest::KernelTest
{
protected:
    // The list holds four entries, so six contexts leave one to force an eviction and another that
    // can stay without an entry.
    static constexpr uint32_t kContexts = 6;

    // The shared record must exist before the program and before the processors, which are built
    // from it. Contexts come last because they point at both the shared record and their own
    // processor.
    void SetUp() override
    {
        gfxtest::KernelTest::SetUp();
        AddServices({gfxtest::KernelService(0x10)});
        gldInitializeLibrary(m_services, m_flags, 0b1, nullptr, nullptr);
        ASSERT_EQ(gldCreateShared(&m_shared, 0b1, nullptr), 0);
        std::memset(&m_host, 0, sizeof(m_host));
        m_host.stage = kGLDStageVertex;
        ASSERT_EQ(gldCreatePipelineProgram(m_shared, &m_program, &m_host), 0);
        for (uint32_t c = 0; c < kContexts; ++c)
        {
            m_processors.emplace_back(m_shared);
        }
        for (uint32_t c = 0; c < kContexts; ++c)
        {
            // The context array has no initialiser, so zeroing gives null bindings and zero stamps
            // before the two pointers are filled in.
            std::memset(&m_contexts[c], 0, sizeof(GLDContextRec));
            m_contexts[c].shared = m_shared;
            m_contexts[c].stateProcessor = &m_processors[c];
        }
    }

    // Teardown runs in the reverse order of SetUp: program, shared record, library. Entries still
    // in the program's list are released here, so contexts and processors, being members, must
    // outlive this call.
    void TearDown() override
    {
        // A test that destroys the program itself sets the pointer to null, which prevents a
        // second destruction here.
        if (m_program != nullptr)
        {
            EXPECT_EQ(gldDestroyPipelineProgram(m_shared, m_program), 0);
        }
        gldDestroyShared(m_shared);
        gldTerminateLibrary();
        gfxtest::KernelTest::TearDown();
    }

    // A cache of the stage with variants of the given handles (keys 10, 20, ...), retained
    // once, as the context's entry holds it.
    ShaderInfoCacheRec* CacheWithHandles(uint32_t c, uint32_t stage,
                                         const std::vector<uint32_t>& handles)
    {
        // A new cache starts with a reference count of zero; the retain at the end of this helper
        // raises it to one.
        ShaderInfoCacheRec* cache = createShaderCache(&m_contexts[c], stage);
        EXPECT_NE(cache, nullptr);
        // Keys rise in the order of the handles, and clearing walks a cache in key order. Handles
        // {101, 102} get keys 10 and 20, so they are expected back as 101, 102.
        uint64_t key = 10;
        for (uint32_t handle : handles)
        {
            ShaderInfoRec* variant = createShader(m_program);
            variant->shaderHandle = handle;
            variant->key = key;
            EXPECT_TRUE(g575InsertVariant(cache, key, variant));
            // After the loop this points at the last variant inserted; with an empty handle list
            // the loop never touches it.
            cache->current = variant;
            key += 10;
        }
        // This reference belongs to whoever receives the cache: the entry in Use, or a binding or
        // the test itself when the helper is called directly.
        glrRetainVendCtxPipeProg(&m_contexts[c], cache);
        return cache;
    }

    // Uses the program in context c; with handles, gives the new entry a cache of them.
    GLDCachedProgramRec* Use(uint32_t c, const std::vector<uint32_t>& handles = {},
                             uint32_t stage = 0)
    {
        GLDCachedProgramRec* entry = glrGetCachedProgram(&m_contexts[c], m_program);
        EXPECT_NE(entry, nullptr);
        // Handles passed on a reuse are ignored if the entry already has a cache; overwriting the
        // pointer would lose the entry's reference and leak the old cache.
        if (entry != nullptr && !handles.empty() && entry->cache == nullptr)
        {
            entry->cache = CacheWithHandles(c, stage, handles);
        }
        return entry;
    }

    // The contexts of the program's entries from the head.
    std::vector<uint32_t> Order() const
    {
        // Besides returning the order, each call checks the list's structure: every back link, the
        // tail pointer and the stored count. An unlink that repairs only the forward links
        // therefore fails even when the order looks right.
        std::vector<uint32_t> order;
        const GLDCachedProgramRec* previous = nullptr;
        for (const GLDCachedProgramRec* e = m_program->cacheHead; e != nullptr; e = e->next)
        {
            EXPECT_EQ(e->previous, previous);
            previous = e;
            // Subtracting the array's start turns the context pointer into its index, which works
            // only for contexts that live in m_contexts.
            order.push_back(static_cast<uint32_t>(e->context - m_contexts));
        }
        EXPECT_EQ(m_program->cacheTail, previous);
        EXPECT_EQ(m_program->cacheCount, order.size());
        return order;
    }

    uint32_t m_services[1] = {0x10};
    uint8_t m_flags[1] = {0};
    GLDSharedRec* m_shared = nullptr;
    GLDHostProgramRec m_host;
    // Owned by the fixture; it must be null or a live program when TearDown runs.
    GLDPipelineProgramRec* m_program = nullptr;
    std::deque<RecordingStateProcessor> m_processors; // not movable: a deque keeps them in place
    // One contiguous array, because Order derives context numbers from pointer differences.
    GLDContextRec m_contexts[kContexts];
};

TEST_F(ShaderCacheTest, EntriesKeepMostRecentlyUsedOrder)
{
    GLDCachedProgramRec* first = Use(0);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(first->cache, nullptr);
    // A fresh entry starts with no cache and all stamps at zero.
    for (uint32_t stamp : first->stamps)
    {
        EXPECT_EQ(stamp, 0u);
    }
    Use(1);
    Use(2);
    Use(3);
    // Four entries fit, so nothing has been evicted and the newest context stands first.
    EXPECT_EQ(Order(), (std::vector<uint32_t>{3, 2, 1, 0}));
    // Reuse moves an entry to the head, from the middle, the tail and the head itself; the
    // same entry comes back.
    EXPECT_EQ(Use(0), first);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{0, 3, 2, 1}));
    // Context 2 sits in the middle of {0, 3, 2, 1}, so both neighbours, 3 and 1, have to be joined
    // when it moves.
    Use(2);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{2, 0, 3, 1}));
    // The entry is already the head; moving it must not link it to itself or lose the rest of the
    // list.
    Use(2);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{2, 0, 3, 1}));
    // Seven uses by four contexts leave four entries, since a reuse adds none.
    EXPECT_EQ(m_program->cacheCount, 4u);
}

TEST_F(ShaderCacheTest, TheFifthContextEvictsTheLeastRecentlyUsedAndDeletesItsShaders)
{
    Use(0, {101, 102}, 0); // vertex cache
    Use(1, {201}, 2);      // fragment cache
    Use(2);
    Use(3);
    // Uses 0 to 3 leave {3, 2, 1, 0}. Using 0 again lifts it off the tail, so the next newcomer
    // evicts context 1 and not the oldest created entry.
    Use(0);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{0, 3, 2, 1}));

    // Context 1 is the tail: its cache goes (nothing else holds it) and its fragment shader
    // is deleted through context 1's state processor, nobody else's.
    Use(4);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{4, 0, 3, 2}));
    ASSERT_EQ(m_processors[1].deletions.size(), 1u);
    // The cache was made for stage 2, which is deleted by the pixel call; stage 0 goes through the
    // vertex call.
    EXPECT_TRUE(m_processors[1].deletions[0].pixel);
    EXPECT_EQ(m_processors[1].deletions[0].handle, 201u);
    for (uint32_t c : {0u, 2u, 3u, 4u})
    {
        EXPECT_TRUE(m_processors[c].deletions.empty()) << c;
    }

    // A context that still binds its cache keeps it past the eviction of its entry; the
    // binding's release then deletes the shaders, vertex ones by the vertex deletion.
    GLDCachedProgramRec* bound = Use(0);
    ShaderInfoCacheRec* cache = bound->cache;
    // A second reference standing for the binding, next to the one the entry already holds.
    glrRetainVendCtxPipeProg(&m_contexts[0], cache);
    m_contexts[0].boundVertexCache = cache;
    EXPECT_EQ(cache->refCount, 2u);
    // The list runs {0, 4, 3, 2}, then {5, 0, 4, 3} as context 2 drops out without a cache, then
    // {4, 5, 0, 3} and {3, 4, 5, 0}. The final Use(2) needs a new entry and pushes out context 0.
    Use(5);
    Use(4);
    Use(3);
    Use(2); // entry order 2, 3, 4, 5: context 0 evicted
    EXPECT_EQ(Order(), (std::vector<uint32_t>{2, 3, 4, 5}));
    // Eviction gave back the entry's reference, taking the count from 2 to 1, so the handles have
    // to survive for the binding.
    EXPECT_EQ(cache->refCount, 1u);
    EXPECT_TRUE(m_processors[0].deletions.empty());
    glrReleaseVendCtxPipeProg(&m_contexts[0], cache);
    // The release destroyed the cache, so the context's pointer would dangle if left set.
    m_contexts[0].boundVertexCache = nullptr;
    ASSERT_EQ(m_processors[0].deletions.size(), 2u);
    EXPECT_FALSE(m_processors[0].deletions[0].pixel);
    EXPECT_EQ(m_processors[0].DeletedHandles(), (std::vector<uint32_t>{101, 102}));
}

TEST_F(ShaderCacheTest, CleaningAContextDeletesOnlyItsEntry)
{
    Use(0, {11});
    Use(1, {21});
    Use(2, {31});
    // The list is {2, 1, 0}, so this takes an entry out of the middle and must join 2 to 0.
    glrCleanContextFromProgram(&m_contexts[1], m_program);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{2, 0}));
    EXPECT_EQ(m_processors[1].DeletedHandles(), (std::vector<uint32_t>{21}));
    // A context without an entry changes nothing.
    glrCleanContextFromProgram(&m_contexts[1], m_program);
    // Context 5 never used the program, unlike context 1, whose entry has just been removed.
    glrCleanContextFromProgram(&m_contexts[5], m_program);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{2, 0}));
    EXPECT_TRUE(m_processors[0].deletions.empty());
    EXPECT_TRUE(m_processors[2].deletions.empty());
}

TEST_F(ShaderCacheTest, DestructionDeletesEveryEntryThroughItsOwnContext)
{
    Use(0, {11, 12});
    Use(1, {21}, 2);
    Use(2);
    Use(3, {41}, 2);
    // The first pass destroys the four-entry program with locking off; the second builds a new
    // program with one entry and destroys it with locking on.
    for (uint8_t locking : {0, 1})
    {
        SCOPED_TRACE(int(locking));
        m_shared->locking = locking;
        // Records from the earlier pass are dropped so that the totals below count one
        // destruction.
        for (RecordingStateProcessor& d : m_processors)
        {
            d.deletions.clear();
        }
        if (locking == 1)
        {
            // The first pass consumed the program made by SetUp, so this pass needs its own.
            ASSERT_EQ(gldCreatePipelineProgram(m_shared, &m_program, &m_host), 0);
            Use(4, {51});
        }
        EXPECT_EQ(gldDestroyPipelineProgram(m_shared, m_program), 0);
        // Keeps TearDown from destroying the program again.
        m_program = nullptr;
        EXPECT_EQ(m_shared->programs, nullptr);
        std::vector<RecordingStateProcessor::Deletion> all;
        for (const RecordingStateProcessor& d : m_processors)
        {
            for (const RecordingStateProcessor::Deletion& call : d.deletions)
            {
                // Each recorded deletion notes whether the group lock was held at that moment; it
                // must be held exactly when the shared record asks for locking.
                EXPECT_EQ(call.groupLocked, locking == 1);
                all.push_back(call);
            }
        }
        if (locking == 0)
        {
            EXPECT_EQ(m_processors[0].DeletedHandles(), (std::vector<uint32_t>{11, 12}));
            EXPECT_EQ(m_processors[1].DeletedHandles(), (std::vector<uint32_t>{21}));
            EXPECT_TRUE(m_processors[1].deletions[0].pixel);
            EXPECT_TRUE(m_processors[2].deletions.empty());
            EXPECT_EQ(m_processors[3].DeletedHandles(), (std::vector<uint32_t>{41}));
            // Two handles from context 0, one each from contexts 1 and 3, and none from context 2,
            // whose entry has no cache.
            EXPECT_EQ(all.size(), 4u);
        }
        else
        {
            EXPECT_EQ(m_processors[4].DeletedHandles(), (std::vector<uint32_t>{51}));
            EXPECT_EQ(all.size(), 1u);
        }
    }
    // Checked from another thread, because destruction must leave the mutex released after the
    // locked pass.
    EXPECT_TRUE(gfxtest::FreeForAnotherThread(m_shared->mutex));
}

TEST_F(ShaderCacheTest, UnbindingReleasesTheBoundCacheUnderTheLock)
{
    for (uint8_t locking : {0, 1})
    {
        SCOPED_TRACE(int(locking));
        m_shared->locking = locking;
        GLDContextRec& ctx = m_contexts[0];
        RecordingStateProcessor& processor = m_processors[0];
        // The deletion counts below are absolute, so each pass has to start from an empty record.
        processor.deletions.clear();
        // The helper's single reference plays the part of the binding's, so unbinding drops the
        // count to zero and destroys the cache.
        ShaderInfoCacheRec* vertexCache = CacheWithHandles(0, 0, {7});
        ShaderInfoCacheRec* fragmentCache = CacheWithHandles(0, 2, {8, 9});
        ctx.currentPrograms[0] = m_program;
        ctx.boundVertexCache = vertexCache;
        // Nonzero stamps make the reset visible; the context was zeroed in SetUp, so untouched
        // stamps would otherwise pass.
        ctx.boundVertexStamps[0] = 3;
        ctx.boundVertexStamps[1] = 4;
        ctx.boundVertexStamps[2] = 5;
        ctx.boundFragmentCache = fragmentCache;
        ctx.boundFragmentStamps[2] = 6;

        EXPECT_EQ(gldUnbindPipelineProgram(&ctx, m_program), 0);
        EXPECT_EQ(ctx.currentPrograms[0], nullptr);
        EXPECT_EQ(ctx.boundVertexCache, nullptr);
        for (uint32_t stamp : ctx.boundVertexStamps)
        {
            EXPECT_EQ(stamp, 0u);
        }
        // Only slot 0 of currentPrograms names the program at this point, so the vertex cache
        // alone is released although a fragment cache is bound too.
        ASSERT_EQ(processor.deletions.size(), 1u);
        EXPECT_FALSE(processor.deletions[0].pixel);
        EXPECT_EQ(processor.deletions[0].handle, 7u);
        EXPECT_EQ(processor.deletions[0].groupLocked, locking == 1);
        // The fragment binding is another stage's: untouched.
        EXPECT_EQ(ctx.boundFragmentCache, fragmentCache);
        EXPECT_EQ(ctx.boundFragmentStamps[2], 6u);

        // The same program, created for the vertex stage, is now current in slot 2. The slot, and
        // not the program's own stage, decides which binding is released.
        ctx.currentPrograms[2] = m_program;
        EXPECT_EQ(gldUnbindPipelineProgram(&ctx, m_program), 0);
        EXPECT_EQ(ctx.currentPrograms[2], nullptr);
        EXPECT_EQ(ctx.boundFragmentCache, nullptr);
        EXPECT_EQ(ctx.boundFragmentStamps[2], 0u);
        // The record still holds handle 7 from the vertex unbinding, so handles 8 and 9 bring it
        // to three.
        ASSERT_EQ(processor.deletions.size(), 3u);
        EXPECT_TRUE(processor.deletions[1].pixel);
        EXPECT_EQ(processor.deletions[1].handle, 8u);
        EXPECT_EQ(processor.deletions[2].handle, 9u);
        EXPECT_EQ(processor.deletions[2].groupLocked, locking == 1);
    }
    EXPECT_TRUE(gfxtest::FreeForAnotherThread(m_shared->mutex));
}

TEST_F(ShaderCacheTest, ClearingDeletesInKeyOrderAndKeepsTheCache)
{
    GLDContextRec& ctx = m_contexts[0];
    ShaderInfoCacheRec* cache = createShaderCache(&ctx, 2);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->refCount, 0u);
    EXPECT_EQ(cache->stage, 2u);
    EXPECT_EQ(cache->current, nullptr);
    // Keys inserted out of order, the largest unsigned key last; one variant without a
    // handle; a variant with its own constant table and shadow-unit list.
    const uint64_t keys[] = {0x100, 0xFFFFFFFFFFFFFFFFull, 0x7, 0x1000000000ull, 0};
    // Paired with the keys by index. Sorted by unsigned key the handles read 0, 2, 3, 4, 5, and
    // the zero one produces no deletion. A signed comparison would put the all-ones key first, and
    // keys cut to 32 bits would make 0x1000000000 collide with 0.
    const uint32_t handles[] = {3, 5, 2, 4, 0};
    for (int i = 0; i < 5; ++i)
    {
        ShaderInfoRec* v = createShader(m_program);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->program, m_program);
        v->shaderHandle = handles[i];
        ASSERT_TRUE(g575InsertVariant(cache, keys[i], v));
        cache->current = v;
    }
    // Despite its name this is neither the last inserted nor the largest key, but the variant with
    // handle 4.
    ShaderInfoRec* last = g575FindVariant(cache, 0x1000000000ull);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->shaderHandle, 4u);
    // Both blocks come from the library's allocator because the variant takes ownership and
    // clearing must free them along with it.
    last->constantTable = static_cast<G575ConstantBinding*>(gfxAllocMem(36, __FILE__, __LINE__));
    last->shadowUnits = static_cast<uint8_t*>(gfxAllocMem(2, __FILE__, __LINE__));
    // Lookup is exact: key 0x100 is present, its neighbour 0x101 is not.
    EXPECT_EQ(g575FindVariant(cache, 0x101), nullptr);
    ShaderInfoRec* duplicate = createShader(m_program);
    // A taken key is refused and the existing variant stays. The refused one still belongs to the
    // caller, who has to free it.
    EXPECT_FALSE(g575InsertVariant(cache, 0x7, duplicate));
    freeShader(duplicate);

    // Measured after the duplicate is gone, so the difference below comes from the clearing alone.
    const int64_t before = tSTD::AllocTest::Outstanding();
    clearShaderCache(&ctx, cache);
    EXPECT_EQ(cache->current, nullptr);
    EXPECT_EQ(g575FindVariant(cache, 0x7), nullptr);
    EXPECT_EQ(m_processors[0].DeletedHandles(), (std::vector<uint32_t>{2, 3, 4, 5}));
    for (const RecordingStateProcessor::Deletion& call : m_processors[0].deletions)
    {
        EXPECT_TRUE(call.pixel);
    }
    // Five variants, their five map nodes, the table and the list.
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before - 12);

    // The cache is usable again.
    ShaderInfoRec* again = createShader(m_program);
    EXPECT_TRUE(g575InsertVariant(cache, 0x7, again));
    // Nobody retained this cache, so it is destroyed directly. The variant just added was given no
    // shader handle, which is why the count stays at four.
    destroyShaderCache(&ctx, cache);
    EXPECT_EQ(m_processors[0].deletions.size(), 4u);
}

TEST_F(ShaderCacheTest, ReleaseDestroysAtTheLastReferenceOnly)
{
    GLDContextRec& ctx = m_contexts[2];
    ShaderInfoCacheRec* cache = CacheWithHandles(2, 0, {77});
    // The helper already took one reference, so two more make three.
    glrRetainVendCtxPipeProg(&ctx, cache);
    glrRetainVendCtxPipeProg(&ctx, cache);
    EXPECT_EQ(cache->refCount, 3u);
    glrReleaseVendCtxPipeProg(&ctx, cache);
    glrReleaseVendCtxPipeProg(&ctx, cache);
    EXPECT_EQ(cache->refCount, 1u);
    EXPECT_TRUE(m_processors[2].deletions.empty());
    const int64_t before = tSTD::AllocTest::Outstanding();
    glrReleaseVendCtxPipeProg(&ctx, cache);
    EXPECT_EQ(m_processors[2].DeletedHandles(), (std::vector<uint32_t>{77}));
    // The last release must free memory as well as delete the handle.
    EXPECT_LT(tSTD::AllocTest::Outstanding(), before);

    // A cache nobody retained is not destroyed by a stray release; null is ignored.
    ShaderInfoCacheRec* unheld = createShaderCache(&ctx, 0);
    glrReleaseVendCtxPipeProg(&ctx, unheld);
    // The count must stay at zero; going below would wrap the unsigned value. Reading it also
    // relies on the cache still being alive, so the test destroys it explicitly afterwards.
    EXPECT_EQ(unheld->refCount, 0u);
    glrReleaseVendCtxPipeProg(&ctx, nullptr);
    glrRetainVendCtxPipeProg(&ctx, nullptr);
    destroyShaderCache(&ctx, unheld);
    destroyShaderCache(&ctx, nullptr);
    clearShaderCache(&ctx, nullptr);
    freeShader(nullptr);

    // Without a state processor there are no handles to give back.
    ctx.stateProcessor = nullptr;
    // The cache is empty, so destroying it only frees memory and has no handle to send to the
    // missing processor.
    destroyShaderCache(&ctx, CacheWithHandles(2, 0, {}));
    // A nonzero handle with a null first argument must simply be ignored.
    g575DeleteShader(nullptr, 0, 5);
    // Still the one deletion of handle 77 from the first half of the test.
    EXPECT_EQ(m_processors[2].deletions.size(), 1u);
}

TEST_F(ShaderCacheTest, TheBindingHooksFindNoVariantYet)
{
    GLDContextRec& ctx = m_contexts[0];
    const uint32_t* stamps = nullptr;
    // The hook returns no variant but still writes the stamps, pointing them at the shared
    // record's zero stamps so that the caller has something valid to read.
    EXPECT_EQ(glrUpdateVertexProgramInline(&ctx, nullptr, m_program, &stamps), nullptr);
    EXPECT_EQ(stamps, m_shared->zeroStamps);
    // Reset so that the second check cannot pass on the pointer left by the vertex hook.
    stamps = nullptr;
    EXPECT_EQ(glrUpdateFragmentProgramInline(&ctx, nullptr, m_program, &stamps), nullptr);
    EXPECT_EQ(stamps, m_shared->zeroStamps);
    // Neither hook may create an entry for the context as a side effect.
    EXPECT_EQ(m_program->cacheCount, 0u);
}

TEST_F(ShaderCacheTest, OutOfMemoryLeavesTheListAndCachesAsTheyWere)
{
    // Two entries leave room in the list, so the failing call below is a plain insertion without
    // an eviction.
    Use(0);
    Use(1);
    // A new entry for a sixth context: the list keeps its entries and order.
    EXPECT_EQ(gfxtest::ForEachAllocationFailure(
                  [&](gfxtest::AllocFailurePoint& p)
                  {
                      p.Arm();
                      GLDCachedProgramRec* entry = glrGetCachedProgram(&m_contexts[5], m_program);
                      // Disarm reports whether the armed failure struck during this run. The count
                      // returned by the surrounding loop is thus the number of allocations the
                      // operation makes.
                      if (p.Disarm())
                      {
                          EXPECT_EQ(entry, nullptr);
                          EXPECT_EQ(Order(), (std::vector<uint32_t>{1, 0}));
                      }
                      else
                      {
                          ASSERT_NE(entry, nullptr);
                          // The run that succeeds adds an entry, which is removed so the list
                          // returns to {1, 0}.
                          glrCleanContextFromProgram(&m_contexts[5], m_program);
                      }
                  }),
              1u);
    // A found entry needs no memory.
    EXPECT_EQ(gfxtest::ForEachAllocationFailure(
                  [&](gfxtest::AllocFailurePoint& p)
                  {
                      p.Arm();
                      // Context 0 already has an entry, so the call only relinks it and has no
                      // allocation that could fail.
                      EXPECT_NE(glrGetCachedProgram(&m_contexts[0], m_program), nullptr);
                      p.Disarm();
                  }),
              0u);
    // A cache is two blocks: the record and its map.
    EXPECT_EQ(gfxtest::ForEachAllocationFailure(
                  [&](gfxtest::AllocFailurePoint& p)
                  {
                      p.Arm();
                      ShaderInfoCacheRec* cache = createShaderCache(&m_contexts[0], 0);
                      if (p.Disarm())
                      {
                          // Failure of either block must yield null; if the second fails, the
                          // first has to be given back inside the call.
                          EXPECT_EQ(cache, nullptr);
                      }
                      else
                      {
                          ASSERT_NE(cache, nullptr);
                          destroyShaderCache(&m_contexts[0], cache);
                      }
                  }),
              2u);
    // One cache serves all the runs below, so a failed insertion has to leave it usable for the
    // next.
    ShaderInfoCacheRec* cache = createShaderCache(&m_contexts[0], 0);
    EXPECT_EQ(gfxtest::ForEachAllocationFailure(
                  [&](gfxtest::AllocFailurePoint& p)
                  {
                      p.Arm();
                      ShaderInfoRec* variant = createShader(m_program);
                      // The two allocations are the variant and its map node. If the variant
                      // itself fails, the short circuit keeps a null from reaching the insertion.
                      const bool inserted =
                          variant != nullptr && g575InsertVariant(cache, 1, variant);
                      if (p.Disarm())
                      {
                          EXPECT_FALSE(inserted);
                          EXPECT_EQ(g575FindVariant(cache, 1), nullptr);
                          // A failed insertion leaves the variant with the caller, while after a
                          // failed createShader the pointer is null, which freeShader accepts.
                          freeShader(variant);
                      }
                      else
                      {
                          ASSERT_TRUE(inserted);
                          // Frees the inserted variant but keeps the cache, which is destroyed
                          // after the loop.
                          clearShaderCache(&m_contexts[0], cache);
                      }
                  }),
              2u);
    destroyShaderCache(&m_contexts[0], cache);
}

TEST(VariantKeys, EachStateFieldLandsOnItsBits)
{
    // The default state must give key zero for both stages, so the values in the table below come
    // purely from the fields each case sets.
    const G575VariantKeyState none = {};
    EXPECT_EQ(g575VertexVariantKey(none), 0u);
    EXPECT_EQ(g575FragmentVariantKey(none), 0u);

    // One state with the key expected for each of the two stages, since several fields count for
    // one stage alone.
    struct Case
    {
        const char* what;
        G575VariantKeyState state;
        uint64_t vertex;
        uint64_t fragment;
    };
    // Starts from a zeroed state and applies one change, so a case shows just the fields it names.
    auto with = [](auto change)
    {
        G575VariantKeyState s = {};
        change(s);
        return s;
    };
    // Saturated inputs show each field's width: 32 clip bits shrink to bits 0-5 (0x3F), 32 clamp
    // bits to sixteen at bits 11-26 (0x7FFF800), and sixteen draw buffer bits to nine at bits
    // 32-40. Anything wider would spill into a neighbouring field.
    const Case cases[] = {
        {"clip planes", with([](G575VariantKeyState& s) { s.clipPlaneEnables = 0xFFFFFFFF; }), 0x3F,
         0x3F},
        {"clip planes while falling back",
         with(
             [](G575VariantKeyState& s)
             {
                 s.clipPlaneEnables = 0x15;
                 // Bit 23 is set here, and one fallback bit in this range is enough to drop all
                 // clip planes from both keys.
                 s.fallback = 0x00800000;
             }),
         0, 0},
        {"fallback bits above 23 keep the planes",
         with(
             [](G575VariantKeyState& s)
             {
                 s.clipPlaneEnables = 0x15;
                 // Bits 24 to 31 do not count as falling back, so planes 0x15 pass through
                 // unchanged.
                 s.fallback = 0xFF000000;
             }),
         0x15, 0x15},
        {"framebuffer object", with([](G575VariantKeyState& s) { s.framebufferObject = true; }), 0,
         0x40},
        {"colour clamps",
         with(
             [](G575VariantKeyState& s)
             {
                 // The clamps occupy bits 7 and 8 of the vertex key: 0x80 + 0x100 = 0x180. The
                 // fragment key ignores them.
                 s.colorClamp[0] = true;
                 s.colorClamp[1] = true;
             }),
         0x180, 0},
        {"second colour clamp", with([](G575VariantKeyState& s) { s.colorClamp[1] = true; }), 0x100,
         0},
        {"point size without a group of kind 2",
         with([](G575VariantKeyState& s) { s.programPointSize = true; }), 0, 0},
        {"group of kind 2", with([](G575VariantKeyState& s) { s.groupKind2 = true; }), 0x200,
         0x200},
        {"group of kind 2 with point size",
         with(
             [](G575VariantKeyState& s)
             {
                 s.groupKind2 = true;
                 // Point size adds bit 10 to the group's bit 9, 0x200 + 0x400 = 0x600. The earlier
                 // case shows it contributes nothing without the group.
                 s.programPointSize = true;
             }),
         0x600, 0x600},
        {"texture clamps", with([](G575VariantKeyState& s) { s.textureClampMask = 0xFFFFFFFF; }),
         0x7FFF800, 0x7FFF800},
        {"draw buffers", with([](G575VariantKeyState& s) { s.drawBufferMask = 0xFFFF; }), 0,
         0x1FF00000000ull},
        {"coordinate replace without sprites",
         with([](G575VariantKeyState& s) { s.coordinateReplace = 0xFF; }), 0, 0},
        {"coordinate replace with sprites",
         with(
             [](G575VariantKeyState& s)
             {
                 // The mask is shifted up by 41, just above the draw buffers: bits 0 and 7 of 0x81
                 // land on bits 41 and 48, giving 0x1020000000000. Without point sprites the mask
                 // is left out.
                 s.coordinateReplace = 0x81;
                 s.pointSprite = true;
             }),
         0, 0x1020000000000ull},
    };
    for (const Case& c : cases)
    {
        // Both keys are checked for every case, so a field leaking into the wrong stage is caught;
        // the case's text names it in the failure.
        EXPECT_EQ(g575VertexVariantKey(c.state), c.vertex) << c.what;
        EXPECT_EQ(g575FragmentVariantKey(c.state), c.fragment) << c.what;
    }
}
} // namespace
