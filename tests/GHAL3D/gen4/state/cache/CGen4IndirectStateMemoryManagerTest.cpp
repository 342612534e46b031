// Tests of the Gen4 indirect-state memory manager's set-up and allocation: the factory, the
// heaps per kind under each driver model, placement (also in heaps the host maps at an odd
// address), the kinds without a heap of their own, growth and replacement of a full heap, the
// busy-list reclaim (pending tags answer 4, submitted ones are waited for), recycling when no
// new heap can be had, reallocation, a heap that cannot be locked, and allocation under
// allocation failure. The tests play the GPU through the tag
// page and the transport through the harness's SubmitBatch.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CIndirectStateLinearAllocator.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "support/AllocFailure.h"
#include "support/Gen4IndirectStateFixture.h"
#include "support/WaitWatch.h"

using namespace GHAL3D;
using gfxtest::Gen4IndirectStateHarness;

namespace
{
constexpr INDIRECT_STATE_TYPE kGeneral = INDIRECT_STATE_TYPE_GENERAL;
constexpr INDIRECT_STATE_TYPE kSurface = INDIRECT_STATE_TYPE_SURFACE;
constexpr INDIRECT_STATE_TYPE kOther = INDIRECT_STATE_TYPE_OTHER;
constexpr unsigned int kKB = 1024;
constexpr unsigned int kHeap = 256 * kKB;
// What a heap offers: all but its first 64 bytes.
constexpr unsigned int kUsable = kHeap - 64;
// Two blocks of 64-byte multiples that fill a heap together.
constexpr unsigned int kFirstHalf = kHeap / 2 - 64;
constexpr unsigned int kSecondHalf = kHeap / 2;
constexpr uint64_t kGeneralBits = 0x007FFFFF00000000ull; // bind-pipeline bits 32 to 54
constexpr uint64_t kSurfaceBits = 0x0F80000000000000ull; // bits 55 to 59

CIndirectState* const kUntouched = reinterpret_cast<CIndirectState*>(uintptr_t(0x40));

using ManagerTest = gfxtest::Gen4IndirectStateTest;
} // namespace

// ----- factory and set-up -----

TEST(Gen4IndirectStateManagerFactory, TheBuiltInRowMakesTheGen4ManagerForEachGen4Family)
{
    const auto& row = DefaultInterfaceFactoryTable().indirectStateMemoryManager;
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        EXPECT_STREQ(row.For(family).implementation, "CGen4IndirectStateMemoryManager");
        Gen4IndirectStateHarness h(family);
        h.Table().indirectStateMemoryManager = row;
        ASSERT_EQ(h.Create(), 1u);
        CIndirectStateMemoryManager* manager = h.Cache().IndirectStateMemoryManager();
        EXPECT_NE(dynamic_cast<CGen4IndirectStateMemoryManager*>(manager), nullptr);
        EXPECT_EQ(manager->GetRefCount(), 1u);
    }
    EXPECT_EQ(row.For(5).implementation, nullptr);
}

TEST_F(ManagerTest, EachKindGetsItsHeapStacksAndBusyTreeByTheDriverModel)
{
    struct Case
    {
        unsigned int model;
        bool surfaceHeap;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, true}})
    {
        SCOPED_TRACE(c.model);
        Make(7, c.model);
        for (unsigned int t = 0; t < 3; ++t)
        {
            SCOPED_TRACE(t);
            const INDIRECT_STATE_TYPE type = static_cast<INDIRECT_STATE_TYPE>(t);
            const bool heap = t == 0 || (t == 1 && c.surfaceHeap);
            EXPECT_EQ(m->HasHeap(type), heap);
            EXPECT_EQ(m->IsEnabled(type), t != 2) << "reset on reallocation";
            EXPECT_EQ(m->GetInitialHeapSize(type), heap ? kHeap : 0u);
            EXPECT_EQ(m->GetGrowHeapSize(type), heap ? kHeap : 0u);
            EXPECT_EQ(m->GetMaxHeapSize(type), heap ? 4096 * kKB : 0u);
            EXPECT_EQ(m->GetHeapAllocationCount(type), heap ? 1u : 0u);
            ASSERT_EQ(m->GetIndirectStateHeap(type) != nullptr, heap);
            if (heap)
            {
                EXPECT_EQ(m->GetIndirectStateHeap(type)->GetSize(), kHeap);
                ASSERT_NE(m->GetIndirectStateHeap(type)->GetLinearAddress(), nullptr);
            }
            ASSERT_NE(m->GetHeapAllocator(type), nullptr);
            EXPECT_EQ(m->GetHeapAllocator(type)->GetSize(), heap ? kUsable : 0u);
            ASSERT_NE(m->GetLiveList(type), nullptr);
            EXPECT_TRUE(m->GetLiveList(type)->IsEmpty());
            EXPECT_EQ(m->GetActiveStack(type) != nullptr, heap);
            EXPECT_EQ(m->GetDelayedDeallocationStack(type) != nullptr, heap);
            EXPECT_EQ(m->GetBusyTree(type) != nullptr, heap);
        }
    }
}

TEST_F(ManagerTest, SetHeapStateTellsTheStateProcessorOfEachHeap)
{
    for (unsigned int model : {0u, 1u})
    {
        SCOPED_TRACE(model);
        Make(4, model);
        G4HDL::SGfxIndirectStateBaseAddress& base = h->Current()->Hardware.IndirectStateBaseAddress;
        base.DW[1] = 0xFFFFFFFFu;
        base.DW[2] = 0xFFFFFFFFu;
        h->Current()->Hardware.DirectStateDirtyFlags[1] = 0;
        EXPECT_EQ(m->SetHeapState(), 1u);
        EXPECT_TRUE(h->Current()->IsDirectStateDirty(40)) << "the base-address command";
        EXPECT_EQ(base.DW[1], 0xFFFu) << "general-state address left to relocation";
        EXPECT_EQ(base.DW[2], model == 1 ? 0xFFFu : 0xFFFFFFFFu) << "surface-state heap";
    }
}

// ----- placement -----

TEST_F(ManagerTest, ASizeOrAlignmentOfZeroIsRefusedAndLeavesTheReferenceNull)
{
    for (unsigned int size : {0u, 64u})
    {
        CIndirectState* state = kUntouched;
        EXPECT_EQ(m->Allocate(kGeneral, size, size == 0 ? 64 : 0, state), 2u);
        EXPECT_EQ(state, nullptr);
    }
    CIndirectState* state = kUntouched;
    EXPECT_EQ(m->Allocate(static_cast<INDIRECT_STATE_TYPE>(3), 64, 64, state), 2u);
    EXPECT_EQ(state, nullptr);
    EXPECT_TRUE(m->GetLiveList(kGeneral)->IsEmpty());
}

TEST_F(ManagerTest, PlacedStatesAreListedNewestFirstAndTheResourceManagerHoldsBothHeaps)
{
    CIndirectState* a = h->Place(kGeneral, 100, 32);
    CIndirectState* b = h->Place(kGeneral, 64, 64);
    CIndirectState* s = h->Place(kSurface, 32, 32);
    ASSERT_TRUE(a != nullptr && b != nullptr && s != nullptr);
    EXPECT_EQ(h->Live(kGeneral), (std::vector<CIndirectState*>{b, a}));
    EXPECT_EQ(h->Live(kSurface), (std::vector<CIndirectState*>{s}));
    EXPECT_EQ(a->GetAddressOffset(), 64u) << "the first 64 bytes are never handed out";
    EXPECT_EQ(b->GetAddressOffset() % 64, 0u);
    EXPECT_EQ(a->GetSize(), 100u);
    EXPECT_EQ(a->GetAlignment(), 32u);
    EXPECT_EQ(a->GetType(), kGeneral);
    EXPECT_FALSE(a->IsLost());
    EXPECT_EQ(static_cast<unsigned char*>(a->GetLinearAddress()),
              static_cast<unsigned char*>(m->GetLinearBaseAddress(kGeneral)) + 64);
    CGen4PrivateResourceManager* rm = h->Resources();
    EXPECT_EQ(rm->GetActiveGeneralStateHeap(), m->GetIndirectStateHeap(kGeneral));
    EXPECT_EQ(rm->GetActiveSurfaceStateHeap(), m->GetIndirectStateHeap(kSurface));
    EXPECT_EQ(m->GetIndirectStateHeap(kGeneral)->GetRefCount(), 2u);
}

TEST_F(ManagerTest, HeapsMappedPastAPageKeepEveryPlacementAtItsGraphicsAlignmentAndFillWhole)
{
    // The host maps each heap 64 bytes past a page. The GPU reads a heap from its own base, so
    // every alignment is one of the offset from that base, and nothing may be lost to the
    // mapping's place.
    Make(7, 1, 64);
    for (INDIRECT_STATE_TYPE type : {kGeneral, kSurface})
    {
        SCOPED_TRACE(type);
        unsigned char* heap = static_cast<unsigned char*>(m->GetLinearBaseAddress(type));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(heap) % 4096, 64u);

        // 1 KiB regions at 1 KiB from offset 1024 to the heap's end; then the 960 bytes between
        // the reserved 64 and 1024 as 64-byte regions: together the whole usable heap.
        struct Region
        {
            unsigned int size, alignment, offset;
        };
        std::vector<Region> expected;
        for (unsigned int offset = kKB; offset < kHeap; offset += kKB)
        {
            expected.push_back({kKB, kKB, offset});
        }
        for (unsigned int offset = 64; offset < kKB; offset += 64)
        {
            expected.push_back({64, 64, offset});
        }
        for (const Region& r : expected)
        {
            SCOPED_TRACE(r.offset);
            CIndirectState* state = h->Place(type, r.size, r.alignment);
            ASSERT_NE(state, nullptr);
            ASSERT_EQ(state->GetAddressOffset(), r.offset);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(state->GetGraphicsAddress()), r.offset);
            unsigned char* cpu = static_cast<unsigned char*>(state->GetLinearAddress());
            ASSERT_EQ(cpu, heap + r.offset);
            if (r.size == kKB)
            {
                // The second piece is padded to 512 in the heap's offsets (448 bytes), not in
                // the host's, where the same padding would be 384.
                EXPECT_EQ(state->GetSpaceAligned(64, 64), cpu);
                EXPECT_EQ(state->GetSpaceAligned(512, 512), cpu + 512);
            }
            else
            {
                EXPECT_EQ(state->GetSpaceAligned(64, 64), cpu);
            }
            EXPECT_TRUE(state->IsFull());
            std::memset(cpu, 0x5A, r.size);
        }
        EXPECT_EQ(m->GetHeapAllocator(type)->GetSizeUsed(), kUsable);
        EXPECT_EQ(m->GetHeapAllocationCount(type), 1u) << "no heap was replaced";
    }

    // The stream's bump allocator inside a block it took: block offsets from the block's
    // start, which the block's own 64-byte alignment carries into the heap's offsets.
    Make(7, 1, 64);
    CIndirectState* block = h->Place(kGeneral, 32768, 64);
    ASSERT_NE(block, nullptr);
    CIndirectStateLinearAllocator* linear = nullptr;
    ASSERT_EQ(CIndirectStateLinearAllocator::Create(nullptr, 32768, linear), 1u);
    const struct
    {
        unsigned int size, alignment;
        uintptr_t within;
    } pieces[] = {{16, 64, 64}, {8, 0, 80}, {100, 32, 96}, {64, 64, 256}, {32448, 0, 320}};
    for (const auto& piece : pieces)
    {
        SCOPED_TRACE(piece.within);
        unsigned char* taken = nullptr;
        ASSERT_EQ(linear->Allocate(piece.size, piece.alignment, taken), 1u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(taken), piece.within);
        if (piece.alignment != 0)
        {
            EXPECT_EQ((block->GetAddressOffset() + piece.within) % piece.alignment, 0u);
        }
        std::memset(static_cast<unsigned char*>(block->GetLinearAddress()) + piece.within, 0x5A,
                    piece.size);
    }
    unsigned char* none = nullptr;
    EXPECT_EQ(linear->Allocate(1, 0, none), 0x40000u) << "the block is full";
    CIndirectStateLinearAllocator::Delete(linear);
}

TEST_F(ManagerTest, AKindWithoutAHeapOfItsOwnAnswersFourAndIsMarkedInvalid)
{
    // Kind 2 never has a heap: every allocation asks for a flush and sets no dirty bit.
    h->ClearMarks();
    for (unsigned int i = 1; i <= 2; ++i)
    {
        CIndirectState* state = kUntouched;
        EXPECT_EQ(m->Allocate(kOther, 64, 64, state), 4u);
        EXPECT_EQ(state, nullptr);
        EXPECT_EQ(m->GetHeapAllocationCount(kOther), i);
    }
    EXPECT_EQ(h->BindFlags(), 0u);
    EXPECT_TRUE(h->FlushMarked());

    // The surface kind without its heap (driver model 0) does the same and marks its tables.
    Make(7, 0);
    h->ClearMarks();
    CIndirectState* state = nullptr;
    EXPECT_EQ(m->Allocate(kSurface, 64, 64, state), 4u);
    EXPECT_EQ(m->GetHeapAllocationCount(kSurface), 1u);
    EXPECT_EQ(h->BindFlags(), kSurfaceBits);
}

// ----- growth -----

TEST_F(ManagerTest, AFullHeapWithNothingBusyIsReplacedByALargerOneAndItsStatesAreLost)
{
    struct Case
    {
        const char* name;
        INDIRECT_STATE_TYPE type;
        unsigned int before; // heap size, filled completely
        unsigned int request;
        unsigned int after;
        uint64_t bits;
    };
    const Case cases[] = {
        {"256 KB grows to 512 KB", kGeneral, kHeap, 64, 512 * kKB, kGeneralBits},
        {"600 KB grows it by 768 KB", kGeneral, kHeap, 600 * kKB, 1024 * kKB, kGeneralBits},
        {"4 MB is replaced by 4 MB", kGeneral, 4096 * kKB, 64, 4096 * kKB, kGeneralBits},
        {"the surface heap", kSurface, kHeap, 64, 512 * kKB, kSurfaceBits},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Make(7, 1);
        CIndirectState* filler = h->Place(c.type, kUsable);
        if (c.before > kHeap)
        {
            // A request larger than the step grows the heap to the request rounded up.
            CIndirectState* grown = kUntouched;
            ASSERT_EQ(m->Allocate(c.type, c.before - kHeap, 64, grown), 0u);
            ASSERT_EQ(m->GetIndirectStateHeap(c.type)->GetSize(), c.before);
            filler = h->Place(c.type, c.before - 64);
        }
        ASSERT_NE(filler, nullptr);
        CIndirectStateHeap* old = m->GetIndirectStateHeap(c.type);
        const unsigned int count = m->GetHeapAllocationCount(c.type);
        const size_t heapsBefore = h->ghal.CountOf(gfxtest::GhalCall::AllocateHeap);
        h->ClearMarks();

        CIndirectState* state = kUntouched;
        EXPECT_EQ(m->Allocate(c.type, c.request, 64, state), 0u) << "retry the binding";
        EXPECT_EQ(state, nullptr);
        CIndirectStateHeap* heap = m->GetIndirectStateHeap(c.type);
        EXPECT_NE(heap, old);
        EXPECT_EQ(heap->GetSize(), c.after);
        EXPECT_EQ(h->ghal.CountOf(gfxtest::GhalCall::AllocateHeap), heapsBefore + 1);
        EXPECT_EQ(m->GetHeapAllocator(c.type)->GetSize(), c.after - 64);
        EXPECT_TRUE(filler->IsLost());
        EXPECT_EQ(m->GetHeapAllocationCount(c.type), count + 1);
        EXPECT_EQ(h->BindFlags(), c.bits);
        EXPECT_TRUE(h->FlushMarked());
        // The retried binding places its state in the new heap.
        CIndirectState* placed = h->Place(c.type, c.request);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(h->Resources()->GetActiveGeneralStateHeap(), m->GetIndirectStateHeap(kGeneral));
        EXPECT_EQ(h->Resources()->GetActiveSurfaceStateHeap(), m->GetIndirectStateHeap(kSurface));
    }
}

TEST_F(ManagerTest, AReplacedHeapStaysUntilTheNextSubmission)
{
    ASSERT_NE(h->Place(kGeneral, kUsable), nullptr);
    CIndirectStateHeap* old = m->GetIndirectStateHeap(kGeneral);
    old->Acquire();
    CIndirectState* state = nullptr;
    ASSERT_EQ(m->Allocate(kGeneral, 64, 64, state), 0u);
    ASSERT_NE(h->Place(kGeneral, 64), nullptr);
    // Ours, the resource manager's active slot had it until the new heap took its place, and
    // the deferred deletion's.
    EXPECT_EQ(old->GetRefCount(), 2u);
    h->SubmitBatch();
    EXPECT_EQ(old->GetRefCount(), 1u);
    old->Release();
}

// ----- busy memory -----

TEST_F(ManagerTest, AFullHeapWhoseOldestBusyTagIsPendingAnswersFourWithoutWaiting)
{
    h->SubmitBatch();
    CIndirectState* a = h->Place(kGeneral, kUsable);
    h->UseInBinding(a);           // tag of the batch being recorded
    h->Complete(h->CurrentTag()); // even a tag the page shows as passed
    h->Release(a);
    ASSERT_EQ(h->Busy(kGeneral, h->CurrentTag()), (std::vector<CIndirectState*>{a}));
    CIndirectStateHeap* heap = m->GetIndirectStateHeap(kGeneral);

    CIndirectState* state = kUntouched;
    EXPECT_EQ(m->Allocate(kGeneral, 64, 64, state), 4u) << "flush first";
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(m->GetIndirectStateHeap(kGeneral), heap);
    EXPECT_FALSE(a->IsLost());
    EXPECT_EQ(h->Busy(kGeneral, h->CurrentTag()), (std::vector<CIndirectState*>{a}));
}

// A wait that cannot trust the tag page (its marker damaged) brings no memory back: the busy
// memory behind a submitted tag stays busy under its tag, and the heap answers that it is full.
TEST_F(ManagerTest, ABusyTagBehindAnUntrustedTagPageKeepsItsMemory)
{
    h->SubmitBatch();
    CIndirectState* a = h->Place(kGeneral, kUsable);
    h->UseInBinding(a);
    h->SubmitBatch();
    const PIPETAG tag = a->GetTag();
    h->Release(a);
    ASSERT_EQ(h->Busy(kGeneral, tag), (std::vector<CIndirectState*>{a}));
    STagPage* page =
        static_cast<STagPage*>(h->Resources()->GetResourceTracker()->GetLinearAddress());
    ASSERT_NE(page, nullptr);
    page->marker ^= 1;
    RETVAL result = RETVAL_SUCCESS;
    {
        gfxtest::WaitWatch watch([] {});
        result = m->FreeBusyList(kGeneral, 64);
    }
    EXPECT_EQ(result, 0x10000u);
    EXPECT_EQ(h->Busy(kGeneral, tag), (std::vector<CIndirectState*>{a}));
    EXPECT_FALSE(a->IsLost());
    page->marker = kTagPageMarker;
    h->Complete(tag);
    EXPECT_EQ(m->FreeBusyList(kGeneral, 64), 1u);
    EXPECT_TRUE(h->Busy(kGeneral, tag).empty());
}

TEST_F(ManagerTest, SubmittedBusyTagsAreWaitedForOldestFirstAndTheHeapDoesNotGrow)
{
    h->SubmitBatch();
    const PIPETAG first = h->CurrentTag();
    CIndirectState* a = h->Place(kGeneral, kFirstHalf);
    h->UseInBinding(a);
    h->SubmitBatch();
    const PIPETAG second = h->CurrentTag();
    CIndirectState* b = h->Place(kGeneral, kSecondHalf);
    h->UseInBinding(b);
    h->SubmitBatch();
    h->Release(a);
    h->Release(b);
    ASSERT_EQ(h->Busy(kGeneral, first), (std::vector<CIndirectState*>{a}));
    ASSERT_EQ(h->Busy(kGeneral, second), (std::vector<CIndirectState*>{b}));
    CIndirectStateHeap* heap = m->GetIndirectStateHeap(kGeneral);

    // The GPU passes the first tag a little later; the second only if the manager waited for
    // it too (which it must not: the first tag's memory is enough).
    std::atomic<bool> firstDone{false};
    std::atomic<bool> finished{false};
    std::thread gpu(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            firstDone = true;
            h->Complete(first);
            for (int i = 0; i < 2000 && !finished; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            h->Complete(second);
        });
    CIndirectState* state = nullptr;
    const RETVAL result = m->Allocate(kGeneral, 64, 64, state);
    const bool waited = firstDone;
    finished = true;
    gpu.join();

    EXPECT_EQ(result, 1u);
    EXPECT_TRUE(waited);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(m->GetIndirectStateHeap(kGeneral), heap) << "no growth";
    EXPECT_EQ(heap->GetSize(), kHeap);
    EXPECT_TRUE(h->Busy(kGeneral, first).empty());
    EXPECT_EQ(h->Busy(kGeneral, second), (std::vector<CIndirectState*>{b}));
    EXPECT_EQ(m->GetBusyTree(kGeneral)->GetCount(), 1u);
    EXPECT_EQ(h->Live(kGeneral), (std::vector<CIndirectState*>{state, b}));
    EXPECT_EQ(m->GetRecycleList()->GetCount(), 0u) << "a's object was reused for the new state";
}

// ----- recycling -----

TEST_F(ManagerTest, WithoutANewHeapTheIdleContentsAreGivenUp)
{
    CIndirectState* idle = h->Place(kGeneral, kFirstHalf);
    CIndirectState* active = h->Place(kGeneral, kSecondHalf);
    m->SetActive(active);
    const unsigned int count = m->GetHeapAllocationCount(kGeneral);
    CIndirectStateHeap* heap = m->GetIndirectStateHeap(kGeneral);
    h->ClearMarks();

    h->ghal.RefuseNth(gfxtest::GhalCall::AllocateHeap, 1);
    CIndirectState* state = kUntouched;
    EXPECT_EQ(m->Allocate(kGeneral, 64, 64, state), 0u) << "retry the binding";
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(m->GetIndirectStateHeap(kGeneral), heap);
    EXPECT_TRUE(idle->IsLost());
    EXPECT_FALSE(active->IsLost()) << "the binding being prepared uses it";
    EXPECT_EQ(m->GetHeapAllocationCount(kGeneral), count + 1);
    EXPECT_EQ(h->BindFlags(), kGeneralBits);
    EXPECT_TRUE(h->FlushMarked());
    ASSERT_NE(h->Place(kGeneral, 64), nullptr) << "in the recycled memory";

    // Nothing idle left: the heap is full for good.
    h->ghal.RefuseNth(gfxtest::GhalCall::AllocateHeap, 1);
    EXPECT_EQ(m->Allocate(kGeneral, kUsable, 64, state), 0x10000u);
    EXPECT_FALSE(active->IsLost());
}

TEST_F(ManagerTest, RecyclingKeepsWhatTheBatchBeingRecordedOrTheGpuMayStillRead)
{
    h->SubmitBatch();
    CIndirectState* passed = h->Place(kGeneral, kFirstHalf);
    h->UseInBinding(passed);
    h->SubmitBatch();
    CIndirectState* running = h->Place(kGeneral, kSecondHalf);
    h->UseInBinding(running);
    h->SubmitBatch(); // both submitted; the GPU has passed the first only
    h->Complete(h->CurrentTag() - 2);
    EXPECT_EQ(m->RecycleHeap(kGeneral, 64), 1u);
    EXPECT_TRUE(passed->IsLost());
    EXPECT_FALSE(running->IsLost());
    EXPECT_EQ(m->RecycleHeap(kGeneral, 64), 0x10000u) << "nothing idle";

    // With a busy state nothing is recycled.
    CIndirectState* busy = h->Place(kGeneral, 64);
    h->UseInBinding(busy);
    h->Release(busy);
    EXPECT_EQ(m->RecycleHeap(kGeneral, 64), 0x10000u);
    EXPECT_EQ(m->RecycleHeap(kOther, 64), 0x10000u);
}

TEST_F(ManagerTest, GrowHeapFallsBackOnTheBusyListThenOnRecycling)
{
    CIndirectState* a = h->Place(kGeneral, kUsable);
    h->SubmitBatch();
    h->UseInBinding(a);
    h->SubmitBatch();
    h->Release(a); // busy, submitted
    h->Complete(h->CurrentTag());
    h->ghal.RefuseNth(gfxtest::GhalCall::AllocateHeap, 1);
    EXPECT_EQ(m->GrowHeap(kGeneral, 64), 1u) << "the busy list's answer";
    EXPECT_TRUE(m->GetBusyTree(kGeneral)->IsEmpty());
    EXPECT_EQ(m->GetIndirectStateHeap(kGeneral)->GetSize(), kHeap);

    CIndirectState* idle = h->Place(kGeneral, kUsable);
    h->ghal.RefuseNth(gfxtest::GhalCall::AllocateHeap, 1);
    EXPECT_EQ(m->GrowHeap(kGeneral, 64), 0u) << "recycled";
    EXPECT_TRUE(idle->IsLost());
    EXPECT_EQ(m->GrowHeap(kOther, 64), 4u);
    EXPECT_EQ(m->GrowHeap(kGeneral, 64), 0u) << "replaced";
    EXPECT_EQ(m->GetIndirectStateHeap(kGeneral)->GetSize(), 512 * kKB);
}

// ----- reallocation and locks -----

TEST_F(ManagerTest, ReallocationPlacesAFreshStateAndReleasesTheOldOne)
{
    CIndirectState* state = h->Place(kGeneral, 96, 32);
    CIndirectState* old = state;
    m->SetIndirectStateLost(kGeneral);
    ASSERT_TRUE(state->IsLost());
    EXPECT_EQ(m->Reallocate(state), 1u);
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->IsLost());
    EXPECT_EQ(state->GetSize(), 96u);
    EXPECT_EQ(state->GetAlignment(), 32u);
    EXPECT_EQ(h->Live(kGeneral), (std::vector<CIndirectState*>{state}));
    EXPECT_EQ(m->GetRecycleList()->GetCount(), 1u);
    EXPECT_EQ(*const_cast<CIndirectState::CStateList*>(m->GetRecycleList())->Begin(), old);

    // A failure leaves the reference alone.
    CIndirectStateHeapAllocator* allocator = m->GetHeapAllocator(kGeneral);
    ASSERT_NE(h->Place(kGeneral, allocator->GetSize() - allocator->GetSizeUsed(), 4), nullptr);
    CIndirectState* kept = state;
    EXPECT_EQ(m->Reallocate(kept), 0u) << "the heap grew: retry";
    EXPECT_EQ(kept, state);
    CIndirectState* none = nullptr;
    EXPECT_EQ(m->Reallocate(none), 2u);
}

TEST_F(ManagerTest, AHeapThatCannotBeLockedAgainRefusesAndLeavesTheReferenceAlone)
{
    CIndirectStateHeap* real = m->HeapField(kGeneral);
    // A heap whose memory is gone: its lock gives no CPU address.
    CIndirectStateHeap* unmapped = new CIndirectStateHeap(h->Resources(), kHeap, m, 0);
    unmapped->Acquire();
    m->HeapField(kGeneral) = unmapped;
    CIndirectState* state = kUntouched;
    EXPECT_EQ(m->Allocate(kGeneral, 64, 64, state), 2u);
    EXPECT_EQ(state, kUntouched);
    EXPECT_FALSE(m->Lock(kGeneral));
    m->HeapField(kGeneral) = real;
    CIndirectStateHeap::Delete(unmapped);
    EXPECT_TRUE(m->Lock(kGeneral));
    EXPECT_EQ(m->Allocate(kGeneral, 64, 64, state), 1u);
}

// ----- allocation failure -----

TEST_F(ManagerTest, CreationUnderAllocationFailureLeavesNoManagerAndNoHeap)
{
    const size_t live = h->ghal.LiveAllocations();
    EXPECT_GT(gfxtest::ForEachAllocationFailure(
                  [&](gfxtest::AllocFailurePoint& p)
                  {
                      CIndirectStateMemoryManager* made = nullptr;
                      p.Arm();
                      const RETVAL result = CIndirectStateMemoryManager::Create(&h->Cache(), made);
                      // The free-index queues of the containers' arrays are not needed: a manager
                      // made without one is complete.
                      if (p.Disarm() && result != 1)
                      {
                          EXPECT_EQ(result, 8u);
                          EXPECT_EQ(made, nullptr);
                      }
                      else
                      {
                          ASSERT_EQ(result, 1u);
                          ASSERT_NE(made, nullptr);
                          for (unsigned int t = 0; t < 2; ++t)
                          {
                              const INDIRECT_STATE_TYPE type = static_cast<INDIRECT_STATE_TYPE>(t);
                              EXPECT_NE(made->GetIndirectStateHeap(type), nullptr);
                              EXPECT_NE(made->GetHeapAllocator(type), nullptr);
                              EXPECT_NE(made->GetLiveList(type), nullptr);
                          }
                          EXPECT_NE(made->GetLiveList(kOther), nullptr);
                      }
                      CIndirectStateMemoryManager::Delete(made);
                      EXPECT_EQ(h->ghal.LiveAllocations(), live);
                  }),
              0u);
}

TEST_F(ManagerTest, PlacementUnderAllocationFailureLeavesTheHeapAsBefore)
{
    // With a fresh manager (a new state object, a list node, a block descriptor) and with a
    // retired object to reuse, when the pooled list node and block descriptor make placement
    // allocate nothing at all.
    for (bool retired : {false, true})
    {
        SCOPED_TRACE(retired);
        h.reset();
        const uint64_t failed = gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                Make(7, 1);
                if (retired)
                {
                    CIndirectState* spare = h->Place(kGeneral, 64);
                    m->Deallocate(spare);
                    ASSERT_EQ(m->GetRecycleList()->GetCount(), 1u);
                }
                const unsigned int used = m->GetHeapAllocator(kGeneral)->GetSizeUsed();
                CIndirectState* state = kUntouched;
                p.Arm();
                const RETVAL result = m->Allocate(kGeneral, 128, 64, state);
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                    EXPECT_EQ(state, nullptr);
                    EXPECT_TRUE(m->GetLiveList(kGeneral)->IsEmpty());
                    EXPECT_EQ(m->GetHeapAllocator(kGeneral)->GetSizeUsed(), used);
                }
                else
                {
                    ASSERT_EQ(result, 1u);
                    EXPECT_EQ(h->Live(kGeneral), (std::vector<CIndirectState*>{state}));
                }
                h.reset();
            });
        EXPECT_EQ(failed, retired ? 0u : 3u);
    }
}

TEST_F(ManagerTest, GrowthUnderAllocationFailureLosesNothingAndTheRetryPlaces)
{
    h.reset();
    EXPECT_GT(gfxtest::ForEachAllocationFailure(
                  [&](gfxtest::AllocFailurePoint& p)
                  {
                      Make(7, 1);
                      CIndirectState* filler = h->Place(kGeneral, kUsable);
                      ASSERT_NE(filler, nullptr);
                      CIndirectState* state = kUntouched;
                      p.Arm();
                      const RETVAL result = m->Allocate(kGeneral, 64, 64, state);
                      const bool fired = p.Disarm();
                      EXPECT_EQ(state, nullptr);
                      if (!fired)
                      {
                          EXPECT_EQ(result, 0u);
                          EXPECT_EQ(m->GetIndirectStateHeap(kGeneral)->GetSize(), 512 * kKB);
                      }
                      // Replaced, recycled or refused: after a retry (and one more for a lost kind)
                      // the request is placed.
                      RETVAL retry = m->Allocate(kGeneral, 64, 64, state);
                      if (retry == 0u)
                      {
                          retry = m->Allocate(kGeneral, 64, 64, state);
                      }
                      EXPECT_EQ(retry, 1u) << "first answer " << result;
                      EXPECT_TRUE(filler->IsLost());
                      h.reset();
                  }),
              0u);
}
