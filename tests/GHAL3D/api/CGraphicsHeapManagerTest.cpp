// Tests of the graphics heap manager and its blocks: pages made on demand and kept locked,
// block addresses (also on pages the host maps at an odd address), giving blocks back before and
// after the GPU has passed their tag, the reclaim pass when the space is exhausted (waiting for a
// sent tag, refusing with an unsent one, keeping what the wait did not complete), page and storage
// failures, and teardown. The tests play the GPU by writing the resource manager's tag page.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CGraphicsHeapManager.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/GraphicsHeapInvariants.h"
#include "support/HalDoubles.h"

using namespace GHAL3D;
using gfxtest::GhalCall;

namespace
{
// Owns one manager for a test, so a test that leaves early through a failed ASSERT still tears it
// down. Copying is deleted because two owners would call Delete on the same pointer. It is a local
// of the test body, so it is gone before TearDown runs.
struct OwnedManager
{
    // Passed by reference to Create, which fills it in; it stays null until then.
    CGraphicsHeapManager* p = nullptr;
    OwnedManager() = default;
    OwnedManager(const OwnedManager&) = delete;
    OwnedManager& operator=(const OwnedManager&) = delete;
    ~OwnedManager() { CGraphicsHeapManager::Delete(p); }
    CGraphicsHeapManager* operator->() const { return p; }
};

// Everything a caller of the manager can see, to show that a refused call changed nothing.
struct ManagerState
{
    gfxtest::HeapSnapshot heap;
    unsigned int pages = 0;
    // One entry per tag: the tag and its blocks in list order. Blocks are compared by pointer, so
    // a group that was reordered or filled with other objects makes two states unequal.
    std::vector<std::pair<unsigned long long, std::vector<CGraphicsHeapBlock*>>> busy;
    bool operator==(const ManagerState& other) const
    {
        return heap == other.heap && pages == other.pages && busy == other.busy;
    }
};

// Walks the tree in order (smaller side, node, greater side), so the entries come out sorted by
// tag. Two trees holding tags 5 and 6 give the same sequence whichever of the two is the root.
void CollectBusy(const CGraphicsHeapManager::CBusyList::CNode* node, ManagerState& state)
{
    if (node == nullptr)
    {
        return;
    }
    CollectBusy(node->m_pSmaller, state);
    std::vector<CGraphicsHeapBlock*> blocks;
    for (auto position = node->m_Value->Begin(); position != node->m_Value->End(); ++position)
    {
        blocks.push_back(*position);
    }
    state.busy.emplace_back(node->m_Key, blocks);
    CollectBusy(node->m_pGreater, state);
}

// Needs an initialized manager, because the busy list is dereferenced unchecked. The busy groups
// are copied out, so a state taken earlier does not move when the manager changes.
ManagerState StateOf(const CGraphicsHeapManager& manager)
{
    ManagerState state;
    state.heap = gfxtest::SnapshotHeap(*manager.Allocator());
    state.pages = manager.GetPageCount();
    CollectBusy(manager.GetBusyList()->GetRoot(), state);
    return state;
}

// The blocks waiting under a tag, most recently added first.
std::vector<CGraphicsHeapBlock*> BusyUnder(const CGraphicsHeapManager& manager, PIPETAG tag)
{
    // The loop binds to a member of the ManagerState that StateOf returns, and that keeps the
    // temporary alive until the loop ends.
    for (const auto& entry : StateOf(manager).busy)
    {
        if (entry.first == tag)
        {
            return entry.second;
        }
    }
    // A tag with no entry gives an empty vector, so callers can test for a vanished group with
    // empty().
    return {};
}

// Each test gets a fresh fake front end, context and resource manager. Tests make managers with
// MakeManager, take and return blocks with Take and Give, and move the GPU on with NewTag,
// SendTags and GpuCompletes, in that order for a tag that is to be completed.
struct HeapManagerTest : ::testing::Test
{
    void SetUp() override { MakeContext(); }
    // Blocks the test still holds are the test's to release (their objects, not their space).
    void TearDown() override
    {
        // The test's manager has already been destroyed here, so the objects are released through
        // the static Delete and not through Free.
        for (CGraphicsHeapBlock* block : taken)
        {
            CGraphicsHeapBlock::Delete(block);
        }
        // Read after the blocks are released but before the context member is destroyed, so
        // releases made by the context's own teardown are not covered.
        EXPECT_EQ(ghal.BadReleases(), 0u);
    }

    // Also called from a test body, after the first context was deleted, to build a context with
    // another kind of resource manager. The cached resources pointer must be refreshed with it.
    void MakeContext()
    {
        ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context.p), 1u);
        resources = context->ResourceManager();
        // A resource manager may come without a tracker. Then there is no tag page to write, and a
        // test must not call GpuCompletes.
        if (resources->GetResourceTracker() != nullptr)
        {
            tagPage = static_cast<STagPage*>(resources->GetResourceTracker()->GetLinearAddress());
        }
    }

    // The manager comes back through the parameter because ASSERT_EQ compiles only in functions
    // that return void.
    void MakeManager(OwnedManager& manager)
    {
        ASSERT_EQ(
            CGraphicsHeapManager::Create(resources, PRIVATE_RESOURCE_TYPE_GPU_WRITTEN, manager.p),
            1u);
        Check(manager);
    }

    // Run after each step that changes the allocator, so a broken block list is reported at the
    // step that broke it and not at some later test line.
    static void Check(const OwnedManager& manager)
    {
        EXPECT_TRUE(gfxtest::HeapInvariantsHold(*manager->Allocator()));
    }

    // Allocates and records the block in taken, which makes TearDown release it unless Give
    // removes it first. It returns a value, so it can only use EXPECT; on failure the caller gets
    // null and has to check before using the block.
    CGraphicsHeapBlock* Take(OwnedManager& manager, unsigned int size, unsigned int alignment)
    {
        CGraphicsHeapBlock* block = nullptr;
        EXPECT_EQ(manager->Allocate(size, alignment, block), 1u);
        Check(manager);
        if (block != nullptr)
        {
            taken.push_back(block);
        }
        return block;
    }

    // Gives a block taken with Take back to the manager.
    void Give(OwnedManager& manager, CGraphicsHeapBlock*& block)
    {
        // The block leaves taken before Free is called: Free either destroys the object or files
        // it in the busy list, and in both cases a second release from TearDown would be wrong.
        for (size_t i = 0; i < taken.size(); ++i)
        {
            if (taken[i] == block)
            {
                taken.erase(taken.begin() + i);
                break;
            }
        }
        // Free takes the pointer by reference. It comes back null when the block was released at
        // once and unchanged when the block was filed as busy.
        manager->Free(block);
        Check(manager);
    }

    // A new pipeline tag for the next GPU work; it is sent when the command buffer goes.
    PIPETAG NewTag()
    {
        resources->UpdatePipelineTag();
        return resources->GetPipelineTag();
    }
    void SendTags() { resources->UpdateDispatchTagValue(); }
    void GpuCompletes(PIPETAG tag)
    {
        // A release store, because one test writes the tag from a second thread: what that thread
        // stored before, such as its gpuDone flag, cannot be ordered after the tag.
        __atomic_store_n(&tagPage->lastCompletedTag, tag, __ATOMIC_RELEASE);
    }

    // Takes the rest of the space behind the manager's blocks straight from its allocator, so
    // the next Allocate finds no room.
    static void ExhaustSpace(OwnedManager& manager)
    {
        // Going past the manager avoids its one-page size limit and makes no pages. After one
        // 64-byte block, a single filler can take the remaining 0x1000000 - 64 bytes. The fillers
        // are never given back, so later room can come only from blocks the test frees.
        CGraphicsHeapAllocator* allocator = manager->Allocator();
        // The end of the list is read again on each pass, since the allocator may have placed the
        // filler in an earlier gap of sufficient size. The loop ends when the last block is in
        // use.
        for (CGraphicsHeapAllocator::CBlockDesc* block = allocator->GetEndHeapList();
             block != nullptr && block->IsFree(); block = allocator->GetEndHeapList())
        {
            CGraphicsHeapAllocator::CBlockDesc* filler = nullptr;
            ASSERT_EQ(allocator->Allocate(block->GetSize(), 1, 0, filler), 1u);
        }
        Check(manager);
    }

    // Members are destroyed in reverse order, so the context goes while the fake interface and the
    // doubles it was built on still exist.
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    gfxtest::OwnedContext context;
    CPrivateResourceManager* resources = nullptr;
    STagPage* tagPage = nullptr;
    // Blocks whose objects the test must release. Blocks handed to Free must not be in here.
    std::vector<CGraphicsHeapBlock*> taken;
};
} // namespace

TEST_F(HeapManagerTest, InitializeMakesTheSpaceAndOneLockedPage)
{
    // Counted before the manager is made, so that heap calls made while setting up the context do
    // not enter the comparison.
    const unsigned int heapCalls = ghal.CountOf(GhalCall::AllocateHeap);
    OwnedManager manager;
    MakeManager(manager);
    EXPECT_EQ(manager->ResourceManager(), resources);
    EXPECT_EQ(manager->GetResourceType(), PRIVATE_RESOURCE_TYPE_GPU_WRITTEN);
    // With a null base, an address in this space is simply an offset; the real addresses come from
    // the page that the offset falls in.
    EXPECT_EQ(manager->Allocator()->GetBaseAddress(), nullptr);
    // 0x1000000 bytes are 4096 pages of 4096 bytes, the same number at which the page table stops.
    EXPECT_EQ(manager->Allocator()->GetSize(), 0x1000000u);
    EXPECT_EQ(manager->GetPageCount(), 1u);
    CPrivateResource* page = manager->GetPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(manager->GetPage(1), nullptr);
    EXPECT_EQ(page->GetSize(), 4096u);
    EXPECT_EQ(page->GetPrivateResourceType(), PRIVATE_RESOURCE_TYPE_GPU_WRITTEN);
    EXPECT_TRUE(page->IsLocked());
    EXPECT_EQ(ghal.CountOf(GhalCall::AllocateHeap), heapCalls + 1) << "an ordinary heap page";
    EXPECT_EQ(ghal.CountOf(GhalCall::AllocatePipeControlPage), 1u) << "only the tag page";
    EXPECT_TRUE(manager->GetBusyList()->IsEmpty());
    EXPECT_EQ(manager->Initialize(), 2u) << "a second Initialize would lose the first page";
    EXPECT_EQ(manager->GetPageCount(), 1u);
}

TEST_F(HeapManagerTest, TheFirstBlockLiesAtOffsetZeroOfPageZero)
{
    OwnedManager manager;
    MakeManager(manager);
    CGraphicsHeapBlock* block = Take(manager, 32, 64);
    ASSERT_NE(block, nullptr);
    CPrivateResource* page = manager->GetPage(0);
    EXPECT_EQ(block->Manager(), manager.p);
    // A new block carries tag 0, which Free treats as never used by the GPU; that is why Give at
    // the end of this test releases it at once.
    EXPECT_EQ(block->GetTag(), 0u);
    EXPECT_EQ(block->GetOffset(), 0u);
    EXPECT_EQ(block->GetPageTableIndex(), 0u);
    EXPECT_EQ(block->GetPageOffset(), 0u);
    // The size is rounded up to the alignment: 32 bytes at alignment 64 take 64. The same rounding
    // turns 100 into 128 and 1000 into 1024 in the tests below.
    EXPECT_EQ(block->GetBlockDesc()->GetSize(), 64u);
    EXPECT_EQ(block->GetLinearAddress(), page->GetLinearAddress());
    EXPECT_EQ(block->GetGraphicsAddress(), page->GetGraphicsAddress());
    Give(manager, block);
    EXPECT_EQ(block, nullptr);
}

TEST_F(HeapManagerTest, SixtyThreeBlocksOf64FillPageZeroAndThe64thStartsPageOne)
{
    OwnedManager manager;
    MakeManager(manager);
    // 63 blocks of 64 bytes cover offsets 0 to 4031, which leaves 64 bytes of page 0 unused.
    for (unsigned int i = 0; i < 63; ++i)
    {
        CGraphicsHeapBlock* block = Take(manager, 64, 64);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->GetOffset(), 64u * i);
        EXPECT_EQ(block->GetLinearAddress(),
                  static_cast<unsigned char*>(manager->GetPage(0)->GetLinearAddress()) + 64 * i);
    }
    EXPECT_EQ(manager->GetPageCount(), 1u);

    // At 4032 it would end exactly on the page boundary.
    CGraphicsHeapBlock* block = Take(manager, 64, 64);
    ASSERT_NE(block, nullptr);
    // The allocator skips the free bytes at 4032 and goes on at the start of the next page, and
    // that makes the manager add page 1.
    EXPECT_EQ(block->GetOffset(), 4096u);
    EXPECT_EQ(block->GetPageTableIndex(), 1u);
    EXPECT_EQ(block->GetPageOffset(), 0u);
    ASSERT_EQ(manager->GetPageCount(), 2u);
    EXPECT_TRUE(manager->GetPage(1)->IsLocked());
    EXPECT_EQ(block->GetLinearAddress(), manager->GetPage(1)->GetLinearAddress());
    EXPECT_TRUE(manager->Lock());
    EXPECT_TRUE(manager->Unlock());
}

TEST_F(HeapManagerTest, PagesMappedPastAPageKeepEveryBlockAtItsGraphicsAlignmentAndFillWhole)
{
    // The host maps each page 64 bytes past a page boundary; a block's alignment is one of its
    // offset in the space (and so in its page), which is what the GPU sees.
    ghal.SetHeapHostOffset(64);
    OwnedManager manager;
    MakeManager(manager);
    // Each offset follows from the previous end. The 200-byte block is rounded to 256 and ends at
    // 1280; the 960-byte one ends at 4032. After the 64 bytes at 4096 the next free offset is
    // 4160, which alignment 1024 moves up to 5120.
    const struct
    {
        unsigned int size, alignment, offset;
    } blocks[] = {
        // Page 0 up to its last 64 bytes, which no block may take (it would end on the page
        // boundary); then page 1.
        {1024, 1024, 0},    {200, 256, 1024}, {256, 256, 1280}, {512, 512, 1536},
        {1024, 1024, 2048}, {960, 64, 3072},  {64, 64, 4096},   {1024, 1024, 5120},
    };
    for (const auto& b : blocks)
    {
        SCOPED_TRACE(b.offset);
        CGraphicsHeapBlock* block = Take(manager, b.size, b.alignment);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(block->GetOffset(), b.offset);
        CPrivateResource* page = manager->GetPage(block->GetPageTableIndex());
        ASSERT_NE(page, nullptr);
        // Confirms that the fake really mapped the page off the boundary; without this the address
        // checks below would prove nothing about odd host addresses.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(page->GetLinearAddress()) % 4096, 64u);
        EXPECT_EQ(block->GetPageOffset(), b.offset % 4096);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block->GetGraphicsAddress()),
                  reinterpret_cast<uintptr_t>(page->GetGraphicsAddress()) + b.offset % 4096);
        EXPECT_EQ(block->GetLinearAddress(),
                  static_cast<unsigned char*>(page->GetLinearAddress()) + b.offset % 4096);
        // Writes the whole rounded size, so the mapped memory has to reach to the end of each
        // block, including the one that ends at page offset 4032.
        std::memset(block->GetLinearAddress(), 0x5A, block->GetBlockDesc()->GetSize());
    }
    EXPECT_EQ(manager->GetPageCount(), 2u);
    // Page 0 holds 1024 + 256 + 256 + 512 + 1024 + 960 = 4032 bytes. The gaps at 4032 and at 4160
    // to 5119 do not count as used.
    EXPECT_EQ(manager->Allocator()->GetSizeUsed(), 4032u + 64 + 1024);
}

TEST_F(HeapManagerTest, FreeReleasesAtOnceOnlyWhatTheGpuHasPassed)
{
    OwnedManager manager;
    MakeManager(manager);

    // Tag 0: never used by the GPU.
    CGraphicsHeapBlock* block = Take(manager, 100, 64);
    Give(manager, block);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(manager->Allocator()->GetSizeUsed(), 0u);

    // A sent tag the GPU has passed.
    block = Take(manager, 100, 64);
    // The tag is made, put on the block, sent and completed before Free sees the block, so Free
    // finds it passed and needs no busy entry.
    const PIPETAG done = NewTag();
    block->SetTag(done);
    SendTags();
    GpuCompletes(done);
    Give(manager, block);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(manager->Allocator()->GetSizeUsed(), 0u);

    // Sent but not passed, and not even sent: busy, the caller's pointer left alone.
    CGraphicsHeapBlock* sent = Take(manager, 100, 64);
    const PIPETAG pending = NewTag();
    sent->SetTag(pending);
    SendTags();
    CGraphicsHeapBlock* unsent = Take(manager, 100, 64);
    // Made after SendTags, so this tag is still unsent, while pending has been sent but not
    // completed.
    const PIPETAG current = NewTag();
    unsent->SetTag(current);
    // Copies of the pointers, because Free could null the originals; they show that the originals
    // were left alone and identify the blocks in the busy list.
    CGraphicsHeapBlock* sentCopy = sent;
    CGraphicsHeapBlock* unsentCopy = unsent;
    Give(manager, sent);
    Give(manager, unsent);
    Check(manager);
    EXPECT_EQ(sent, sentCopy);
    EXPECT_EQ(unsent, unsentCopy);
    // Two blocks of 100 bytes, each rounded up to 128.
    EXPECT_EQ(manager->Allocator()->GetSizeUsed(), 256u) << "both still take their space";
    EXPECT_EQ(BusyUnder(*manager.p, pending), std::vector<CGraphicsHeapBlock*>{sentCopy});
    EXPECT_EQ(BusyUnder(*manager.p, current), std::vector<CGraphicsHeapBlock*>{unsentCopy});

    // A second block under a tag goes to the front of its group.
    CGraphicsHeapBlock* another = Take(manager, 100, 64);
    another->SetTag(pending);
    CGraphicsHeapBlock* anotherCopy = another;
    Give(manager, another);
    EXPECT_EQ(BusyUnder(*manager.p, pending),
              (std::vector<CGraphicsHeapBlock*>{anotherCopy, sentCopy}));
}

TEST_F(HeapManagerTest, AnExhaustedSpaceWithNothingBusyAnswers0x10000)
{
    OwnedManager manager;
    MakeManager(manager);
    // This block is held by the test and never freed, so it takes space without being in the busy
    // list and no reclaim pass can win it back.
    Take(manager, 64, 64);
    ExhaustSpace(manager);
    const ManagerState before = StateOf(*manager.p);
    CGraphicsHeapBlock* block = nullptr;
    EXPECT_EQ(manager->Allocate(64, 64, block), 0x10000u);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(StateOf(*manager.p), before);
    // An empty busy list counts as success here, although Allocate answers 0x10000 in the same
    // state.
    EXPECT_EQ(manager->FreeBusyList(), 1u) << "nothing to reclaim";
}

TEST_F(HeapManagerTest, AnUnsentOldestTagAnswersFlushFirstAndChangesNothing)
{
    OwnedManager manager;
    MakeManager(manager);
    CGraphicsHeapBlock* older = Take(manager, 64, 64);
    CGraphicsHeapBlock* newer = Take(manager, 64, 64);
    ExhaustSpace(manager);
    const PIPETAG tag = NewTag(); // not sent
    older->SetTag(tag);
    // The two blocks carry different tags so that they form two groups. The test relies on tags
    // being consecutive; the NewTag call that follows moves the pipeline tag on to tag + 1.
    newer->SetTag(tag + 1);
    NewTag();
    Give(manager, older);
    Give(manager, newer);
    const ManagerState before = StateOf(*manager.p);
    ASSERT_EQ(before.busy.size(), 2u);

    CGraphicsHeapBlock* block = nullptr;
    // The answer 4 differs from the 0x10000 of a space with nothing to reclaim: here room can
    // appear once the command buffer has been sent.
    EXPECT_EQ(manager->Allocate(64, 64, block), 4u);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(StateOf(*manager.p), before);
    EXPECT_EQ(manager->FreeBusyList(), 4u);
    EXPECT_EQ(StateOf(*manager.p), before);

    // Once the buffer is sent and the GPU is past the tag, the same call succeeds.
    SendTags();
    // The GPU is now past both tags, so both groups could be released. The pass still takes just
    // the oldest, which frees offset 0 and leaves the block at offset 64 busy.
    GpuCompletes(tag + 1);
    ASSERT_EQ(manager->Allocate(64, 64, block), 1u);
    taken.push_back(block);
    Check(manager);
    EXPECT_EQ(block->GetOffset(), 0u);
    EXPECT_EQ(StateOf(*manager.p).busy.size(), 1u) << "one pass, one tag";
}

TEST_F(HeapManagerTest, ASentOldestTagIsWaitedForAndItsWholeGroupReleased)
{
    OwnedManager manager;
    MakeManager(manager);
    // 960 bytes: four blocks fit in page 0 (a fifth would end past 4096).
    CGraphicsHeapBlock* blocks[4];
    // The blocks lie at 0, 960, 1920 and 2880. The last one is never given back, so it is neither
    // busy nor reclaimable.
    for (CGraphicsHeapBlock*& block : blocks)
    {
        block = Take(manager, 960, 64);
    }
    ExhaustSpace(manager);
    const PIPETAG first = NewTag();
    const PIPETAG second = NewTag();
    blocks[0]->SetTag(first);
    blocks[1]->SetTag(first);
    blocks[2]->SetTag(second);
    SendTags();
    // Keeps the third block's pointer for the check at the end, independent of what Free does to
    // the array entry.
    CGraphicsHeapBlock* later = blocks[2];
    for (int i = 0; i < 3; ++i)
    {
        Give(manager, blocks[i]);
    }
    ASSERT_EQ(StateOf(*manager.p).busy.size(), 2u);

    // The GPU finishes the first tag a while after the CPU started waiting.
    std::atomic<bool> gpuDone{false};
    // gpuDone is set before the tag is written. If Allocate returns because it saw the tag, the
    // flag is already true; if it returns early, the flag is still false.
    std::thread gpu(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            gpuDone.store(true);
            GpuCompletes(first);
        });
    CGraphicsHeapBlock* block = nullptr;
    // 1000 bytes need 1024, more than one 960-byte block offers. The request fits only if both
    // blocks of the first tag are released and merged into 1920 bytes. The result is stored and
    // asserted after the join, because leaving the test with a joinable thread would end the
    // process.
    const RETVAL result = manager->Allocate(1000, 64, block);
    // Read before the join; afterwards the flag would be true in any case.
    const bool waited = gpuDone.load();
    gpu.join();
    EXPECT_TRUE(waited) << "Allocate came back before the GPU passed the tag";
    ASSERT_EQ(result, 1u);
    taken.push_back(block);
    Check(manager);
    EXPECT_EQ(block->GetOffset(), 0u) << "both blocks of the first tag merged";
    EXPECT_EQ(block->GetBlockDesc()->GetSize(), 1024u);
    EXPECT_TRUE(BusyUnder(*manager.p, first).empty());
    EXPECT_EQ(BusyUnder(*manager.p, second), std::vector<CGraphicsHeapBlock*>{later});
    EXPECT_EQ(StateOf(*manager.p).busy.size(), 1u);
}

TEST_F(HeapManagerTest, AWaitThatReturnsEarlyKeepsTheGroupBusyAndEndsThePass)
{
    // Without a tag page the wait returns at once and no outstanding tag completes.
    CContext::Delete(context.p);
    // Has to come before MakeContext, since the double decides what resource manager the new
    // context gets.
    doubles.UsePagelessResourceManager();
    MakeContext();
    OwnedManager manager;
    MakeManager(manager);
    CGraphicsHeapBlock* first = Take(manager, 64, 64);
    CGraphicsHeapBlock* second = Take(manager, 64, 64);
    ExhaustSpace(manager);
    const PIPETAG tag = NewTag();
    first->SetTag(tag);
    second->SetTag(tag);
    SendTags();
    CGraphicsHeapBlock* firstCopy = first;
    CGraphicsHeapBlock* secondCopy = second;
    Give(manager, first);
    Give(manager, second);
    const ManagerState before = StateOf(*manager.p);

    CGraphicsHeapBlock* block = nullptr;
    // The tag was sent, so the answer is not the 4 of an unsent tag. The wait ended without the
    // tag completing, so the group must stay: its memory may still be in use by the GPU.
    EXPECT_EQ(manager->Allocate(64, 64, block), 0x10000u);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(manager->FreeBusyList(), 0x10000u);
    EXPECT_EQ(StateOf(*manager.p), before) << "neither lost nor released";
    EXPECT_EQ(BusyUnder(*manager.p, tag),
              (std::vector<CGraphicsHeapBlock*>{secondCopy, firstCopy}));
}

TEST_F(HeapManagerTest, APageThatCannotBeLockedLeavesTheTable)
{
    // Page 0 of a new manager: the manager is not made and nothing stays behind.
    const size_t live = ghal.LiveAllocations();
    // Create must leave this null on failure and release the page, the allocator and the manager
    // object, which the count of live allocations confirms.
    CGraphicsHeapManager* refused = nullptr;
    ghal.WithoutCpuAddressNth(1);
    EXPECT_EQ(CGraphicsHeapManager::Create(resources, PRIVATE_RESOURCE_TYPE_GPU_WRITTEN, refused),
              16u);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(ghal.LiveAllocations(), live);

    // Page 0 full for 64-byte blocks: the last 64 bytes would end on the page boundary.
    OwnedManager manager;
    MakeManager(manager);
    // The sizes add up to 4032, so a further 64-byte block has to go to page 1.
    for (unsigned int size : {1024u, 1024u, 1024u, 960u})
    {
        Take(manager, size, 64);
    }
    ASSERT_EQ(manager->GetPageCount(), 1u);
    const ManagerState before = StateOf(*manager.p);
    // Counts the fake's live allocations, not table entries. It shows that a page taken out of the
    // table is also given back to the front end.
    const size_t pages = ghal.LiveAllocations();

    ghal.WithoutCpuAddressNth(1);
    // Unlike Initialize, which passes on the lock's 16, GrowHeap answers 0x10000 when the new page
    // cannot be locked.
    EXPECT_EQ(manager->GrowHeap(), 0x10000u);
    EXPECT_EQ(StateOf(*manager.p), before);
    EXPECT_EQ(ghal.LiveAllocations(), pages);

    // The page a new block needs: no block, and the space is free again.
    CGraphicsHeapBlock* block = nullptr;
    ghal.WithoutCpuAddressNth(1);
    EXPECT_EQ(manager->Allocate(64, 64, block), 0x10000u);
    EXPECT_EQ(block, nullptr);
    Check(manager);
    EXPECT_EQ(StateOf(*manager.p).heap.sizeUsed, before.heap.sizeUsed);
    EXPECT_EQ(manager->GetPageCount(), 1u);
    EXPECT_EQ(ghal.LiveAllocations(), pages);

    // A page the front end refuses: its creation's result.
    ghal.RefuseNth(GhalCall::AllocateHeap, 1);
    // Here the page never came into being, so the caller gets the creation's own code and not the
    // 0x10000 of a failed lock.
    EXPECT_EQ(manager->Allocate(64, 64, block), 0x14u);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(StateOf(*manager.p).heap.sizeUsed, before.heap.sizeUsed);
    EXPECT_EQ(manager->GetPageCount(), 1u);

    // The same request now succeeds at the first offset of page 1, so the failed attempts left
    // neither a used range nor a stale table entry.
    block = Take(manager, 64, 64);
    EXPECT_EQ(block->GetOffset(), 4096u);
    EXPECT_EQ(manager->GetPageCount(), 2u);
}

TEST_F(HeapManagerTest, LockAndUnlockTryEveryPage)
{
    OwnedManager manager;
    MakeManager(manager);
    EXPECT_EQ(manager->GrowHeap(), 1u);
    EXPECT_TRUE(manager->Lock());
    EXPECT_TRUE(manager->Unlock());

    // A manager whose page 0 could not be locked keeps it: its Lock fails, though page 1
    // locks.
    CGraphicsHeapManager* bare =
        new CGraphicsHeapManager(resources, PRIVATE_RESOURCE_TYPE_GPU_WRITTEN);
    bare->Acquire();
    ghal.WithoutCpuAddressNth(1);
    EXPECT_EQ(bare->Initialize(), 16u);
    // Initialize leaves its unlocked page in the table, whereas GrowHeap takes such a page out
    // again.
    EXPECT_EQ(bare->GetPageCount(), 1u);
    EXPECT_FALSE(bare->GetPage(0)->IsLocked());
    EXPECT_EQ(bare->GrowHeap(), 1u);
    EXPECT_FALSE(bare->Lock());
    // The failure on page 0 neither stops Lock nor makes it undo page 1.
    EXPECT_TRUE(bare->GetPage(1)->IsLocked());
    EXPECT_TRUE(bare->Unlock());
    CGraphicsHeapBlock* block = nullptr;
    EXPECT_EQ(bare->Allocate(64, 64, block), 2u) << "no busy list: not initialized";
    CGraphicsHeapManager::Delete(bare);
}

TEST_F(HeapManagerTest, TheTableStopsAt4096Pages)
{
    OwnedManager manager;
    MakeManager(manager);
    // Starts at 1 because Initialize has already made page 0; 4095 calls bring the table to 4096.
    for (unsigned int i = 1; i < 4096; ++i)
    {
        ASSERT_EQ(manager->GrowHeap(), 1u) << i;
    }
    EXPECT_EQ(manager->GetPageCount(), 4096u);
    EXPECT_EQ(manager->GrowHeap(), 0x10000u);
    EXPECT_EQ(manager->GetPageCount(), 4096u);
    EXPECT_NE(manager->GetPage(4095), nullptr);
    EXPECT_TRUE(manager->Lock());
    CGraphicsHeapBlock* block = Take(manager, 64, 64);
    EXPECT_EQ(block->GetPageTableIndex(), 0u) << "the lowest room first";
}

TEST_F(HeapManagerTest, RequestsOutOfRangeAreRefused)
{
    OwnedManager manager;
    MakeManager(manager);
    const ManagerState before = StateOf(*manager.p);
    // One byte more than a page, a zero alignment, an alignment that is not a power of two, and an
    // alignment larger than a page.
    const unsigned int cases[][2] = {{4097, 64}, {64, 0}, {64, 48}, {64, 8192}};
    for (const auto& c : cases)
    {
        CGraphicsHeapBlock* block = nullptr;
        EXPECT_EQ(manager->Allocate(c[0], c[1], block), 2u) << c[0] << " " << c[1];
        EXPECT_EQ(block, nullptr);
    }
    EXPECT_EQ(StateOf(*manager.p), before);
    EXPECT_EQ(manager->AddToBusyList(nullptr), 2u);
    // A whole page is accepted although it ends exactly on the page boundary, where a 64-byte
    // block at 4032 is not.
    CGraphicsHeapBlock* whole = Take(manager, 4096, 4096);
    EXPECT_EQ(whole->GetOffset(), 0u);
    Give(manager, whole);
    EXPECT_EQ(whole, nullptr);
}

TEST_F(HeapManagerTest, CreateWithoutStorageLeavesNothing)
{
    const size_t live = ghal.LiveAllocations();
    // The body runs once for each allocation made to fail, and also with no failure hit. Disarm
    // tells which case it was, and the return value counts the failures.
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            CGraphicsHeapManager* manager = nullptr;
            // Armed directly before the call and disarmed directly after it, so that allocations
            // made by the test itself do not use up the failure.
            point.Arm();
            const RETVAL result =
                CGraphicsHeapManager::Create(resources, PRIVATE_RESOURCE_TYPE_GPU_WRITTEN, manager);
            if (point.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(manager, nullptr);
                EXPECT_EQ(ghal.LiveAllocations(), live);
            }
            else
            {
                EXPECT_EQ(result, 1u);
            }
            CGraphicsHeapManager::Delete(manager);
            EXPECT_EQ(ghal.LiveAllocations(), live);
        });
    EXPECT_GE(failed, 4u) << "the manager, its allocator, page 0 and the busy list at least";
}

TEST_F(HeapManagerTest, AllocateWithoutStorageTakesNoSpace)
{
    // Covers both paths: a block that fits in page 0, and one for which the manager must also
    // create and enter a new page.
    for (bool newPage : {false, true})
    {
        SCOPED_TRACE(newPage);
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& point)
            {
                OwnedManager manager;
                MakeManager(manager);
                if (newPage)
                {
                    // 4000 bytes are rounded to 4032. This block has tag 0, so Give releases it at
                    // once and the next Take finds the page empty again. After that, 64 bytes are
                    // left, too few for the 256 that the request for 200 needs.
                    CGraphicsHeapBlock* full = Take(manager, 4000, 64);
                    Give(manager, full);
                    Take(manager, 4000, 64); // page 0 too full for the next block
                }
                // Taken before arming, because building the snapshot can allocate memory itself.
                const gfxtest::HeapSnapshot before = gfxtest::SnapshotHeap(*manager->Allocator());
                const unsigned int pages = manager->GetPageCount();
                const size_t live = ghal.LiveAllocations();
                CGraphicsHeapBlock* block = nullptr;
                point.Arm();
                const RETVAL result = manager->Allocate(200, 64, block);
                const bool fired = point.Disarm();
                Check(manager);
                if (fired)
                {
                    EXPECT_EQ(result, 8u);
                    EXPECT_EQ(block, nullptr);
                    EXPECT_EQ(manager->Allocator()->GetSizeUsed(), before.sizeUsed);
                    EXPECT_EQ(manager->GetPageCount(), pages);
                    EXPECT_EQ(ghal.LiveAllocations(), live);
                }
                else
                {
                    ASSERT_EQ(result, 1u);
                    EXPECT_EQ(block->GetPageTableIndex(), newPage ? 1u : 0u);
                    taken.push_back(block);
                }
                // The test's blocks go before their manager's space does.
                for (CGraphicsHeapBlock*& held : taken)
                {
                    CGraphicsHeapBlock::Delete(held);
                }
                // Emptied so that neither the next run nor TearDown releases these objects a
                // second time.
                taken.clear();
            });
    }
}

TEST_F(HeapManagerTest, ABusyBlockThatCannotBeFiledKeepsItsSpace)
{
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            OwnedManager manager;
            MakeManager(manager);
            CGraphicsHeapBlock* block = Take(manager, 64, 64);
            // The block goes straight to Free below and not through Give, whose invariant check
            // would run with the failure still armed. The test must therefore give up its
            // ownership here.
            taken.clear();
            block->SetTag(NewTag()); // not sent
            CGraphicsHeapBlock* copy = block;
            point.Arm();
            manager->Free(block);
            const bool fired = point.Disarm();
            Check(manager);
            // Holds in both cases. The tag is unsent, so the GPU may still come to use this
            // memory, and handing the range to another block would let the two overlap.
            EXPECT_EQ(manager->Allocator()->GetSizeUsed(), 64u);
            if (fired)
            {
                // With no busy entry to hold it, the object goes while its range stays marked as
                // used in the allocator.
                EXPECT_EQ(block, nullptr) << "the object is released";
                EXPECT_TRUE(manager->GetBusyList()->IsEmpty());
            }
            else
            {
                EXPECT_EQ(block, copy);
                EXPECT_EQ(BusyUnder(*manager.p, copy->GetTag()),
                          std::vector<CGraphicsHeapBlock*>{copy});
            }
        });
}
