// Tests of the indirect-state memory manager, its heaps and its states: the family factory,
// the set-up the family manager builds on the shared operations, recycling of state
// objects, taking space from a region, heaps that are replaced, refused or never mapped,
// teardown with states on every list, and every allocating operation under allocation
// failure. The family manager is the test double of support/IndirectStateDoubles.h.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CIndirectState.h"
#include "GHAL3D/api/CIndirectStateHeap.h"
#include "GHAL3D/api/CIndirectStateHeapAllocator.h"
#include "GHAL3D/api/CIndirectStateMemoryManager.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/HalDoubles.h"
#include "support/IndirectStateDoubles.h"
#include "tSTD/Alloc.h"

using namespace GHAL3D;
using gfxtest::GhalCall;
using gfxtest::TestIndirectStateMemoryManager;

namespace
{
constexpr INDIRECT_STATE_TYPE kGeneral = INDIRECT_STATE_TYPE_GENERAL;
constexpr INDIRECT_STATE_TYPE kSurface = INDIRECT_STATE_TYPE_SURFACE;
constexpr INDIRECT_STATE_TYPE kOther = INDIRECT_STATE_TYPE_OTHER;
constexpr unsigned int kHeapSize = 0x40000;

struct OwnedCache
{
    gfxtest::TestStateProcessorCache* p = nullptr;
    OwnedCache() = default;
    OwnedCache(const OwnedCache&) = delete;
    OwnedCache& operator=(const OwnedCache&) = delete;
    ~OwnedCache() { Reset(); }
    // The pointer is nulled after the release, so a further Reset, from TearDown, the next
    // MakeContext or the destructor, does not release the same reference again.
    void Reset()
    {
        if (p != nullptr)
        {
            p->Release();
            p = nullptr;
        }
    }
    gfxtest::TestStateProcessorCache* operator->() const { return p; }
};

struct IndirectStateManagerTest : ::testing::Test
{
    // The factory entry has to be in place before MakeManager runs, because the manager is made
    // through the table and the fixture casts the result to the test type.
    IndirectStateManagerTest() { gfxtest::UseTestIndirectStateManager(doubles); }
    void TearDown() override
    {
        // The cache is released before the count is read, so that releases which this sets off are
        // still checked.
        cache.Reset();
        EXPECT_EQ(ghal.BadReleases(), 0u);
    }

    // A context of the family and driver model with a cache on its state processor.
    void MakeContext(unsigned int family = 7, unsigned int model = 1)
    {
        // The cache was built on the old context's state processor, so it goes before that
        // context. On the first call both pointers are null, and both steps accept that.
        cache.Reset();
        CContext::Delete(context.p);
        ASSERT_EQ(CContext::Create(ghal.GlobalData(), PLATFORM{10, 7, family},
                                   static_cast<GHAL3D_CLIENT_TYPE>(2),
                                   static_cast<GHAL3D_DRIVER_MODEL_TYPE>(model),
                                   static_cast<MEMORY_ALLOCATION_HINT>(0), context.p),
                  1u);
        cache.p = new gfxtest::TestStateProcessorCache(context->StateProcessor());
        cache->Acquire();
    }

    // EXPECT does not leave the function, so after a failed creation the cache's pointer is
    // returned all the same and callers check it. The cast relies on the factory entry installed
    // by the fixture; the test that puts the built-in entry back therefore calls Create directly.
    TestIndirectStateMemoryManager* MakeManager()
    {
        EXPECT_EQ(cache->MakeManager(), 1u);
        return static_cast<TestIndirectStateMemoryManager*>(cache->IndirectStateMemoryManager());
    }

    // A state of the type placed by the family manager; fails the test without one.
    CIndirectState* Place(TestIndirectStateMemoryManager* manager, INDIRECT_STATE_TYPE type,
                          unsigned int size, unsigned int alignment)
    {
        CIndirectState* state = nullptr;
        EXPECT_EQ(manager->Allocate(type, size, alignment, state), 1u);
        return state;
    }

    static uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

    // The allocation-failure walk over an operation on a manager made (without failures) for
    // each step and destroyed after it.
    template <class Op> void ForEachFailureOnAFreshManager(Op op)
    {
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                // A new manager for each step starts with an empty recycle list and fresh
                // containers, so nodes or storage kept from an earlier step cannot absorb the
                // allocation that is meant to fail. It is made before op arms the failure point,
                // and dropping it also clears away states that op left placed.
                TestIndirectStateMemoryManager* manager = MakeManager();
                ASSERT_NE(manager, nullptr);
                op(manager, p);
                cache->DropManager();
            });
    }

    // Everything the family manager's set-up makes is there.
    static void ExpectComplete(TestIndirectStateMemoryManager* manager)
    {
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(manager->GetRecycleList(), nullptr);
        // The third type has an allocator and a live list but no heap, so its cacheline array is
        // empty and its other lists are not looked at. For the two types with a heap, 0x40000
        // bytes / 64 / 32 bits give 128 words.
        for (INDIRECT_STATE_TYPE type : {kGeneral, kSurface, kOther})
        {
            const bool heap = type != kOther;
            EXPECT_EQ(manager->GetIndirectStateHeap(type) != nullptr, heap) << type;
            ASSERT_NE(manager->GetHeapAllocator(type), nullptr) << type;
            EXPECT_EQ(manager->GetHeapAllocator(type)->GetCachelineArray().GetSize(),
                      heap ? 128u : 0u);
            EXPECT_NE(manager->GetLiveList(type), nullptr) << type;
            if (heap)
            {
                EXPECT_NE(manager->DependencyList(type), nullptr) << type;
                // Creation has to reserve room for 32 entries in both arrays. A manager whose
                // reservation failed but which still reported success would be caught here.
                EXPECT_GE(manager->DependencyList(type)->GetArray().GetMaxSize(), 32u);
                EXPECT_GE(manager->PendingDeallocations(type)->GetArray().GetMaxSize(), 32u);
                EXPECT_NE(manager->DelayedDeallocations(type), nullptr) << type;
            }
        }
    }

    // Destruction runs from the bottom up: the cache goes first, then the context it was built on,
    // then the doubles and the interface they all rest on. Keep this order when adding members.
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    gfxtest::OwnedContext context;
    OwnedCache cache;
};
} // namespace

TEST_F(IndirectStateManagerTest, CreateMakesTheFamilysManagerAndRefusesEveryOtherFamily)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE("family " + std::to_string(family));
        MakeContext(family);
        TestIndirectStateMemoryManager* manager = MakeManager();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->GetRefCount(), 1u);
        EXPECT_EQ(manager->StateProcessorCache(), cache.p);
        EXPECT_EQ(manager->Context(), context.p);
        EXPECT_EQ(manager->ResourceManager(), context->ResourceManager());
    }
    for (unsigned int family : {0u, 5u, 8u, 12u})
    {
        SCOPED_TRACE("family " + std::to_string(family));
        MakeContext(family);
        CIndirectStateMemoryManager* manager = nullptr;
        // Create is called directly because MakeManager expects success and would itself fail the
        // test.
        EXPECT_EQ(CIndirectStateMemoryManager::Create(cache.p, manager), 2u);
        EXPECT_EQ(manager, nullptr);
    }
    CIndirectStateMemoryManager* manager = reinterpret_cast<CIndirectStateMemoryManager*>(1);
    EXPECT_EQ(CIndirectStateMemoryManager::Create(nullptr, manager), 2u);
    EXPECT_EQ(manager, nullptr);
    // This cache exists but was given no state processor, so no context can be reached through it.
    gfxtest::TestStateProcessorCache orphan(nullptr);
    EXPECT_EQ(CIndirectStateMemoryManager::Create(&orphan, manager), 2u);
    EXPECT_EQ(manager, nullptr);
}

TEST_F(IndirectStateManagerTest, TheBuiltInTableHasNoManagerForAFamilyWithoutOne)
{
    MakeContext(5);
    // Just this one entry goes back to the built-in one, so the refusal comes from that table and
    // not from the test factory, which refuses family 5 as well.
    doubles.Table().indirectStateMemoryManager =
        DefaultInterfaceFactoryTable().indirectStateMemoryManager;
    CIndirectStateMemoryManager* manager = nullptr;
    EXPECT_EQ(CIndirectStateMemoryManager::Create(cache.p, manager), 2u);
    EXPECT_EQ(manager, nullptr);
}

TEST_F(IndirectStateManagerTest, EachTypeGetsItsHeapAllocatorAndListsUnderDriverModelOne)
{
    // The fill gives new heaps a non-zero pattern. Without it the check of the 64 reserved bytes
    // would also pass on memory that happened to be zero, and clearing too much would go unseen.
    ghal.SetHeapFill(0xEE);
    MakeContext(7, 1);
    // Counted after the context is made, so heaps that the context itself allocates are left out.
    // The two further calls are one for the general and one for the surface type.
    const unsigned int heapCalls = ghal.CountOf(GhalCall::AllocateHeap);
    TestIndirectStateMemoryManager* manager = MakeManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(ghal.CountOf(GhalCall::AllocateHeap), heapCalls + 2);
    EXPECT_EQ(ghal.CountOf(GhalCall::AllocatePipeControlPage), 1u) << "only the tag page";
    for (INDIRECT_STATE_TYPE type : {kGeneral, kSurface})
    {
        SCOPED_TRACE("type " + std::to_string(type));
        CIndirectStateHeap* heap = manager->GetIndirectStateHeap(type);
        ASSERT_NE(heap, nullptr);
        EXPECT_EQ(heap->Manager(), manager);
        EXPECT_EQ(heap->GetSize(), kHeapSize);
        EXPECT_EQ(heap->GetPrivateResourceType(), PRIVATE_RESOURCE_TYPE_STATE);
        EXPECT_TRUE(heap->IsLocked());
        const unsigned char* cpu = static_cast<const unsigned char*>(heap->GetLinearAddress());
        ASSERT_NE(cpu, nullptr);
        // The manager's base address is the heap's CPU address, while the allocator below works
        // from base 0. A state's CPU pointer is the sum of this base and the offset the allocator
        // gave it.
        EXPECT_EQ(manager->GetLinearBaseAddress(type), cpu);
        for (unsigned int i = 0; i < 64; ++i)
        {
            ASSERT_EQ(cpu[i], 0u) << "byte " << i << " of the reserved bytes";
        }
        EXPECT_EQ(cpu[64], 0xEEu) << "the heap's own contents are not cleared";
        EXPECT_EQ(manager->GetHeapAllocationCount(type), 1u);
        EXPECT_EQ(manager->GetInitialHeapSize(type), 0x40000u);
        EXPECT_EQ(manager->GetGrowHeapSize(type), 0x40000u);
        EXPECT_EQ(manager->GetMaxHeapSize(type), 0x400000u);
        EXPECT_TRUE(manager->IsEnabled(type));
        EXPECT_TRUE(manager->HasHeap(type));
        CIndirectStateHeapAllocator* allocator = manager->GetHeapAllocator(type);
        ASSERT_NE(allocator, nullptr);
        EXPECT_EQ(Address(allocator->GetBaseAddress()), 64u);
        EXPECT_EQ(allocator->GetSize(), kHeapSize - 64);
        EXPECT_EQ(allocator->Manager(), manager);
        ASSERT_NE(manager->GetLiveList(type), nullptr);
        EXPECT_TRUE(manager->GetLiveList(type)->IsEmpty());
        EXPECT_NE(manager->DependencyList(type), nullptr);
        EXPECT_NE(manager->PendingDeallocations(type), nullptr);
        EXPECT_NE(manager->DelayedDeallocations(type), nullptr);
        EXPECT_TRUE(manager->Lock(type));
        EXPECT_TRUE(manager->Unlock(type));
    }
    // The third kind: enabled by no manager, no heap, an empty allocator.
    EXPECT_EQ(manager->GetIndirectStateHeap(kOther), nullptr);
    EXPECT_EQ(manager->GetLinearBaseAddress(kOther), nullptr);
    EXPECT_EQ(manager->GetHeapAllocationCount(kOther), 0u);
    EXPECT_EQ(manager->GetInitialHeapSize(kOther), 0u);
    EXPECT_FALSE(manager->IsEnabled(kOther));
    EXPECT_FALSE(manager->HasHeap(kOther));
    // The allocator exists even without a heap, with a range of 0 bytes, so callers find an
    // allocator that has no room rather than a null pointer.
    ASSERT_NE(manager->GetHeapAllocator(kOther), nullptr);
    EXPECT_EQ(manager->GetHeapAllocator(kOther)->GetSize(), 0u);
    EXPECT_TRUE(manager->Lock(kOther)) << "a type without a heap locks";
    EXPECT_TRUE(manager->Unlock(kOther));
    ASSERT_NE(manager->GetRecycleList(), nullptr);
    EXPECT_TRUE(manager->GetRecycleList()->IsEmpty());

    // A type out of range has nothing.
    const auto bad = static_cast<INDIRECT_STATE_TYPE>(3);
    EXPECT_EQ(manager->GetIndirectStateHeap(bad), nullptr);
    EXPECT_EQ(manager->GetHeapAllocator(bad), nullptr);
    EXPECT_EQ(manager->GetLiveList(bad), nullptr);
    EXPECT_EQ(manager->GetMaxHeapSize(bad), 0u);
    // A type out of range fails to lock, unlike a valid type without a heap, which succeeds.
    EXPECT_FALSE(manager->Lock(bad));
    EXPECT_FALSE(manager->Unlock(bad));
    EXPECT_EQ(manager->ResetHeap(bad), 2u);
}

TEST_F(IndirectStateManagerTest, UnderDriverModelZeroTheSurfaceTypeHasNoHeapAndPlacesNothing)
{
    MakeContext(7, 0);
    TestIndirectStateMemoryManager* manager = MakeManager();
    ASSERT_NE(manager, nullptr);
    // Being enabled and having a heap are separate facts: the surface type is enabled here, yet no
    // heap was made for it. Code that goes by IsEnabled alone would meet a null heap.
    EXPECT_TRUE(manager->IsEnabled(kSurface));
    EXPECT_FALSE(manager->HasHeap(kSurface));
    EXPECT_EQ(manager->GetIndirectStateHeap(kSurface), nullptr);
    EXPECT_TRUE(manager->Lock(kSurface));
    CIndirectState* state = reinterpret_cast<CIndirectState*>(1);
    EXPECT_EQ(manager->Allocate(kSurface, 64, 16, state), RETVAL_HEAP_FULL);
    EXPECT_EQ(state, nullptr);
    EXPECT_NE(manager->GetIndirectStateHeap(kGeneral), nullptr);
}

TEST_F(IndirectStateManagerTest, ThirtyThreeDeletedStatesAreKeptAndTheThirtyFourthIsDestroyed)
{
    MakeContext();
    TestIndirectStateMemoryManager* manager = MakeManager();
    ASSERT_NE(manager, nullptr);
    std::vector<CIndirectState*> states;
    for (unsigned int i = 0; i < 34; ++i)
    {
        CIndirectState* state = nullptr;
        ASSERT_EQ(manager->CreateIndirectState(reinterpret_cast<void*>(64 * (i + 1)), 32, 16,
                                               kGeneral, state),
                  1u);
        // A new state has no block yet, and a state without a block counts as lost, though its
        // available space already shows the full size.
        EXPECT_TRUE(state->IsLost());
        EXPECT_EQ(state->GetAvailableSpace(), 32u);
        EXPECT_EQ(state->Manager(), manager);
        EXPECT_EQ(state->GetHandle(), 0u);
        EXPECT_EQ(state->GetBinding(), 0u);
        EXPECT_EQ(Address(state->GetGraphicsAddress()), 64u * (i + 1));
        EXPECT_EQ(state->GetAddressOffset(), 64u * (i + 1));
        states.push_back(state);
    }
    CIndirectState* last = states.back();
    last->Acquire(); // the test's own reference shows whether the manager dropped its
    // The loop variable is a reference because DeleteIndirectState nulls the pointer it is given.
    // The address is put back afterwards so that the recycled objects can be recognised further
    // down.
    for (CIndirectState*& state : states)
    {
        CIndirectState* deleted = state;
        manager->DeleteIndirectState(state);
        EXPECT_EQ(state, nullptr);
        state = deleted;
    }
    // The first 33 deletions fill the recycle list. The 34th finds it full and drops the manager's
    // reference, which takes the count of last from 2 to 1. The test then deletes that object, so
    // states[33] must not be used any more and the next loop stops before it.
    EXPECT_EQ(manager->GetRecycleList()->GetCount(), 33u);
    EXPECT_EQ(last->GetRefCount(), 1u) << "the 34th was released";
    CIndirectState::Delete(last);
    for (unsigned int i = 0; i < 33; ++i)
    {
        EXPECT_EQ(states[i]->GetRefCount(), 1u) << "kept with its reference";
    }

    // The most recently recycled object comes back first, made anew.
    states[32]->SetTag(99);
    states[32]->SetOnDependencyList(true);
    CIndirectState* again = nullptr;
    ASSERT_EQ(
        manager->CreateIndirectState(reinterpret_cast<void*>(0x1000), 96, 32, kSurface, again), 1u);
    // The list works as a stack: states[32] was the last one kept, and states[31] follows it. The
    // tag and the flag set just before are left-overs that making the state anew has to wipe, or
    // the new user would inherit them.
    EXPECT_EQ(again, states[32]);
    EXPECT_TRUE(again->IsLost());
    EXPECT_EQ(again->GetSize(), 96u);
    EXPECT_EQ(again->GetAvailableSpace(), 96u);
    EXPECT_EQ(again->GetUsedSpace(), 0u);
    EXPECT_EQ(again->GetAlignment(), 32u);
    EXPECT_EQ(again->GetType(), kSurface);
    EXPECT_EQ(again->GetTag(), 0u);
    EXPECT_FALSE(again->IsOnDependencyList());
    EXPECT_EQ(again->GetAddressOffset(), 0x1000u);
    EXPECT_EQ(Address(again->GetGraphicsAddress()), 0x1000u);
    EXPECT_EQ(again->GetRefCount(), 1u);
    EXPECT_EQ(manager->GetRecycleList()->GetCount(), 32u);
    CIndirectState* next = nullptr;
    ASSERT_EQ(manager->CreateIndirectState(nullptr, 16, 16, kGeneral, next), 1u);
    EXPECT_EQ(next, states[31]);
    // 31 states are left on the list at this point; the two given back make 33 again, and the null
    // pointer adds nothing.
    manager->DeleteIndirectState(again);
    manager->DeleteIndirectState(next);
    CIndirectState* none = nullptr;
    manager->DeleteIndirectState(none);
    EXPECT_EQ(manager->GetRecycleList()->GetCount(), 33u);
}

// A 48-byte region on a 32-byte boundary gives two aligned 16-byte pieces and then nothing;
// a 40-byte one gives one, since the padding of the second does not fit.
TEST_F(IndirectStateManagerTest, SpaceIsTakenFromTheRegionAtItsAlignment)
{
    MakeContext();
    TestIndirectStateMemoryManager* manager = MakeManager();
    ASSERT_NE(manager, nullptr);
    const uintptr_t heap = Address(manager->GetLinearBaseAddress(kGeneral));

    CIndirectState* state = Place(manager, kGeneral, 48, 32);
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->IsLost());
    EXPECT_EQ(state->GetAddressOffset(), Address(state->GetBlock()->GetAddress()));
    const uintptr_t region = heap + state->GetAddressOffset();
    // The addresses expected below hold only if the region itself starts on a 32-byte boundary,
    // which depends on the heap's CPU address as well as on the offset, so this is asserted first.
    ASSERT_EQ(region % 32, 0u);
    EXPECT_EQ(Address(state->GetLinearAddress()), region);
    EXPECT_EQ(Address(state->GetSpaceAligned(16, 32)), region);
    // The first piece covers bytes 0 to 15, the next multiple of 32 is 32, and the second piece
    // ends at 48. Padding counts as used: 16 + 16 + 16 = 48.
    EXPECT_EQ(Address(state->GetSpaceAligned(16, 32)), region + 32) << "16 bytes of padding";
    EXPECT_EQ(state->GetAvailableSpace(), 0u);
    EXPECT_EQ(state->GetUsedSpace(), 48u);
    EXPECT_TRUE(state->IsFull());
    EXPECT_EQ(state->GetSpaceAligned(16, 32), nullptr);
    EXPECT_EQ(state->GetUsedSpace(), 48u);

    CIndirectState* small = Place(manager, kGeneral, 40, 32);
    ASSERT_NE(small, nullptr);
    const uintptr_t smallRegion = heap + small->GetAddressOffset();
    ASSERT_EQ(smallRegion % 32, 0u);
    EXPECT_EQ(Address(small->GetSpaceAligned(16, 32)), smallRegion);
    EXPECT_EQ(small->GetSpaceAligned(16, 32), nullptr) << "16 + 16 do not fit in 24";
    // The refused request leaves no trace: its padding is not charged, so 40 - 16 = 24 bytes stay
    // free and the next piece starts at 16, not at 32.
    EXPECT_EQ(small->GetAvailableSpace(), 24u);
    EXPECT_EQ(small->GetUsedSpace(), 16u);
    // Without alignment the rest is taken in order.
    EXPECT_EQ(Address(small->GetSpace(8)), smallRegion + 16);
    EXPECT_EQ(Address(small->GetSpaceAligned(16, 0)), smallRegion + 24);
    EXPECT_EQ(small->GetSpace(1), nullptr);
    EXPECT_EQ(small->GetAvailableSpace(), 0u);
}

TEST_F(IndirectStateManagerTest, SpaceGivenBackIsTakenAgainFromTheEnd)
{
    MakeContext();
    TestIndirectStateMemoryManager* manager = MakeManager();
    ASSERT_NE(manager, nullptr);
    CIndirectState* state = Place(manager, kGeneral, 64, 16);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->IsEmpty());
    void* first = state->GetSpace(40);
    ASSERT_NE(first, nullptr);
    // 40 - 8 = 32 bytes stay used and the next piece starts there, so the bytes given back are the
    // ones taken last.
    state->PutSpace(8);
    EXPECT_EQ(state->GetUsedSpace(), 32u);
    EXPECT_EQ(state->GetAvailableSpace(), 32u);
    EXPECT_EQ(Address(state->GetSpace(4)), Address(first) + 32);
    state->PutSpace(1000); // more than is used: everything, and no more
    // 36 bytes were in use, so giving back 1000 has to stop at 36; a plain unsigned subtraction
    // would wrap around.
    EXPECT_EQ(state->GetUsedSpace(), 0u);
    EXPECT_EQ(state->GetAvailableSpace(), 64u);
    state->GetSpace(10);
    // The result is the space available afterwards, 64, not the 10 bytes that were given back.
    EXPECT_EQ(state->PutAllSpace(), 64u);
    EXPECT_TRUE(state->IsEmpty());
    EXPECT_EQ(state->GetAvailableSpace(), 64u);
    EXPECT_EQ(state->GetSpace(0), first) << "a zero-byte piece is the current position";
}

TEST_F(IndirectStateManagerTest, AResetHeapLosesItsStatesAndTheirSpace)
{
    MakeContext();
    TestIndirectStateMemoryManager* manager = MakeManager();
    ASSERT_NE(manager, nullptr);
    CIndirectState* first = Place(manager, kGeneral, 64, 64);
    CIndirectState* second = Place(manager, kGeneral, 64, 64);
    ASSERT_NE(second, nullptr);
    const uint64_t firstOffset = first->GetAddressOffset();
    EXPECT_EQ(manager->ResetHeap(kGeneral), 1u);
    // One reset makes one call into the family manager, though two states lose their regions.
    EXPECT_EQ(manager->lostCalls, 1u);
    EXPECT_TRUE(first->IsLost());
    EXPECT_TRUE(second->IsLost());
    // Losing the region does not touch the counters: 64 bytes still show as available. GetSpace
    // therefore has to ask whether the state is lost, since a check of the size alone would hand
    // out an address in a region the state no longer owns.
    EXPECT_EQ(first->GetAvailableSpace(), 64u);
    EXPECT_EQ(first->GetSpaceAligned(16, 0), nullptr) << "lost, though space is available";
    EXPECT_EQ(first->GetSpace(16), nullptr);
    EXPECT_EQ(first->GetAvailableSpace(), 64u);
    EXPECT_EQ(manager->GetHeapAllocator(kGeneral)->GetSizeUsed(), 0u);
    CIndirectState* third = Place(manager, kGeneral, 64, 64);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetAddressOffset(), firstOffset) << "the allocator starts afresh";
    // A type not enabled is not reset.
    EXPECT_EQ(manager->ResetHeap(kOther), 1u);
    EXPECT_EQ(manager->lostCalls, 1u);
}

// The region of a state whose type has no heap has no CPU address: it gives nothing.
TEST_F(IndirectStateManagerTest, AStateWithoutAHeapGivesNoSpaceAndReservesNothing)
{
    MakeContext();
    TestIndirectStateMemoryManager* manager = MakeManager();
    ASSERT_NE(manager, nullptr);
    CIndirectState* state = nullptr;
    ASSERT_EQ(manager->CreateIndirectState(reinterpret_cast<void*>(64), 48, 16, kOther, state), 1u);
    // A block on the stack, attached by hand with SetPrivateData, makes the state count as not
    // lost. That leaves the missing CPU address as the reason for the refusals below.
    CGraphicsHeapAllocator::CBlockDesc region(reinterpret_cast<void*>(64), 48);
    state->SetPrivateData(&region);
    EXPECT_FALSE(state->IsLost());
    // The base address of this type is null, and null plus the offset of 64 would look like a
    // usable pointer, so the result has to be null itself.
    EXPECT_EQ(state->GetLinearAddress(), nullptr);
    EXPECT_EQ(state->GetSpace(16), nullptr);
    EXPECT_EQ(state->GetSpaceAligned(16, 32), nullptr);
    // Even a piece of 0 bytes gives null here, whereas in a mapped region it is the current
    // position.
    EXPECT_EQ(state->GetSpace(0), nullptr);
    EXPECT_EQ(state->GetAvailableSpace(), 48u);
    EXPECT_EQ(state->GetUsedSpace(), 0u);
    // The block belongs to the test and not to an allocator, so it is detached before the state is
    // given back to the manager.
    state->SetPrivateData(nullptr);
    manager->DeleteIndirectState(state);

    // Nor does a state whose manager is gone.
    CIndirectState* orphan = nullptr;
    ASSERT_EQ(
        CIndirectState::Create(reinterpret_cast<void*>(64), 48, 16, kGeneral, nullptr, 0, orphan),
        1u);
    orphan->SetPrivateData(&region);
    EXPECT_EQ(orphan->GetSpace(16), nullptr);
    EXPECT_EQ(orphan->GetAvailableSpace(), 48u);
    orphan->SetPrivateData(nullptr);
    CIndirectState::Delete(orphan);
}

TEST_F(IndirectStateManagerTest, AReplacedHeapStaysUntilTheNextCommandBufferExchange)
{
    MakeContext();
    TestIndirectStateMemoryManager* manager = MakeManager();
    ASSERT_NE(manager, nullptr);
    // HeapField gives a reference to the manager's own pointer, so ReallocateHeap swaps the very
    // heap that the manager uses.
    CIndirectStateHeap*& heap = manager->HeapField(kGeneral);
    CIndirectStateHeap* old = heap;
    void* oldHandle = old->GetPrivateData();
    ghal.SetHeapFill(0xEE);
    // Both counts are taken before the swap: the live allocations show that the new heap was
    // added, and the number of releases shows when the old one goes.
    const unsigned int released = ghal.CountOf(GhalCall::DeallocateHeap);
    const size_t live = ghal.LiveAllocations();

    EXPECT_EQ(manager->ReallocateHeap(0x80000, heap), 1u);
    ASSERT_NE(heap, old);
    EXPECT_EQ(heap->GetSize(), 0x80000u);
    EXPECT_TRUE(heap->IsLocked());
    EXPECT_EQ(ghal.LiveAllocations(), live + 1) << "the old heap is still there";
    EXPECT_EQ(ghal.CountOf(GhalCall::DeallocateHeap), released);
    EXPECT_NE(ghal.CpuAddressOf(oldHandle), nullptr);
    const unsigned char* cpu = static_cast<const unsigned char*>(heap->GetLinearAddress());
    for (unsigned int i = 0; i < 64; ++i)
    {
        ASSERT_EQ(cpu[i], 0u) << "byte " << i;
    }
    EXPECT_EQ(cpu[64], 0xEEu);
    // The manager's base address has to move with the heap. If it kept the old one, states would
    // compute CPU pointers into a heap that is waiting to be released.
    EXPECT_EQ(manager->GetLinearBaseAddress(kGeneral), cpu);

    context->ResourceManager()->UpdateTagValues(7);
    // The tag update is the step that releases a deferred heap; the handle saved before the swap
    // then no longer leads to memory.
    EXPECT_EQ(ghal.CountOf(GhalCall::DeallocateHeap), released + 1);
    EXPECT_EQ(ghal.LiveAllocations(), live);
    EXPECT_EQ(ghal.CpuAddressOf(oldHandle), nullptr);

    // Into an empty pointer the new heap simply arrives.
    CIndirectStateHeap* fresh = nullptr;
    EXPECT_EQ(manager->ReallocateHeap(4096, fresh), 1u);
    ASSERT_NE(fresh, nullptr);
    // DeallocateHeap gives the heap back at once rather than at the next tag update. It nulls the
    // pointer and accepts it as null the second time.
    manager->DeallocateHeap(fresh);
    EXPECT_EQ(fresh, nullptr);
    manager->DeallocateHeap(fresh);
    EXPECT_EQ(ghal.LiveAllocations(), live);
}

TEST_F(IndirectStateManagerTest, AFailedReallocationKeepsTheOldHeap)
{
    MakeContext();
    TestIndirectStateMemoryManager* manager = MakeManager();
    ASSERT_NE(manager, nullptr);
    CIndirectStateHeap*& heap = manager->HeapField(kGeneral);
    CIndirectStateHeap* old = heap;
    const size_t live = ghal.LiveAllocations();

    ghal.RefuseNth(GhalCall::AllocateHeap, 1);
    EXPECT_EQ(manager->ReallocateHeap(0x80000, heap), 0x10014u) << "refused: 0x14 + 0x10000";
    EXPECT_EQ(heap, old);
    // This failure comes later than the refusal: the memory was granted but has no CPU address, so
    // the new heap has to be given back as well.
    ghal.WithoutCpuAddressNth(1);
    EXPECT_EQ(manager->ReallocateHeap(0x80000, heap), 0x10002u) << "never mapped: 2 + 0x10000";
    EXPECT_EQ(heap, old);
    EXPECT_EQ(ghal.LiveAllocations(), live) << "the unmapped heap went back at once";
    // If either attempt had queued the old heap for release, this update would free it while the
    // manager still uses it, and the count would drop.
    context->ResourceManager()->UpdateTagValues(3);
    EXPECT_EQ(ghal.LiveAllocations(), live) << "nothing was deferred";
    EXPECT_EQ(manager->GetLinearBaseAddress(kGeneral), old->GetLinearAddress());
}

TEST_F(IndirectStateManagerTest, AHeapThatYieldsNoAddressIsTriedOnceAndRefused)
{
    MakeContext();
    TestIndirectStateMemoryManager* manager = MakeManager();
    ASSERT_NE(manager, nullptr);
    const size_t live = ghal.LiveAllocations();
    const unsigned int calls = ghal.CountOf(GhalCall::AllocateHeap);
    ghal.WithoutCpuAddressNth(1);
    CIndirectStateHeap* heap = reinterpret_cast<CIndirectStateHeap*>(1);
    // Called directly, AllocateHeap returns the bare 2; ReallocateHeap returns the same failure
    // with 0x10000 added.
    EXPECT_EQ(manager->AllocateHeap(4096, heap), 2u);
    EXPECT_EQ(heap, nullptr);
    EXPECT_EQ(ghal.CountOf(GhalCall::AllocateHeap), calls + 1);
    EXPECT_EQ(ghal.LiveAllocations(), live);
    ghal.RefuseNth(GhalCall::AllocateHeap, 1);
    EXPECT_EQ(manager->AllocateHeap(4096, heap), RETVAL_PRIVATE_MEMORY_REFUSED);
    EXPECT_EQ(heap, nullptr);

    // A manager whose first heap is never mapped is not made.
    cache->DropManager();
    // The working manager has been dropped first, so a heap counted at the end could only be one
    // that the refused creation left behind.
    ghal.WithoutCpuAddressNth(1);
    CIndirectStateMemoryManager* refused = nullptr;
    EXPECT_EQ(CIndirectStateMemoryManager::Create(cache.p, refused), 2u);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(ghal.LiveAllocations(), 1u) << "only the tag page";
}

// States on the live list, the dependency list, the pending stack, in the delayed tree and
// on the recycle list all end with the manager, their regions cleared first.
TEST_F(IndirectStateManagerTest, DestroyingTheManagerReleasesEveryStateListAndHeap)
{
    MakeContext();
    // Taken before the manager exists and compared after it is gone, so a state, list node or
    // allocator left behind would show as a difference.
    const int64_t before = tSTD::AllocTest::Outstanding();
    const size_t live = ghal.LiveAllocations();
    TestIndirectStateMemoryManager* manager = MakeManager();
    ASSERT_NE(manager, nullptr);
    CIndirectState* plain = Place(manager, kGeneral, 64, 16);
    CIndirectState* active = Place(manager, kGeneral, 128, 64);
    CIndirectState* pending = Place(manager, kSurface, 32, 32);
    CIndirectState* delayed = Place(manager, kGeneral, 256, 64);
    CIndirectState* retired = Place(manager, kSurface, 64, 16);
    ASSERT_NE(retired, nullptr);
    // The states now go separate ways. active is put on the dependency list. pending is
    // deallocated while still active, so it waits on the pending stack. delayed enters the tree
    // with its tag, retired is not active and is recycled straight away, and plain simply stays
    // live.
    EXPECT_EQ(manager->SetActive(active), 1u);
    EXPECT_EQ(manager->SetActive(pending), 1u);
    EXPECT_EQ(manager->Deallocate(pending), 1u);
    EXPECT_EQ(manager->PendingDeallocations(kSurface)->GetSize(), 1u);
    delayed->SetTag(5);
    ASSERT_TRUE(manager->DelayDeallocation(delayed));
    EXPECT_EQ(manager->DelayedDeallocations(kGeneral)->GetCount(), 1u);
    EXPECT_EQ(manager->Deallocate(retired), 1u);
    EXPECT_EQ(manager->GetRecycleList()->GetCount(), 1u);
    // Waiting states remain on the live list: plain, active and delayed for the general type,
    // pending for the surface type. Just retired has left it.
    EXPECT_EQ(manager->GetLiveList(kGeneral)->GetCount(), 3u);
    EXPECT_EQ(manager->GetLiveList(kSurface)->GetCount(), 1u);
    plain->Acquire(); // outlives the manager
    cache->DropManager();
    EXPECT_EQ(plain->GetRefCount(), 1u);
    EXPECT_TRUE(plain->IsLost()) << "its region went with the allocator";
    // The test's reference is the last one to this state, so it has to go before the outstanding
    // allocations are compared.
    CIndirectState::Delete(plain);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
    EXPECT_EQ(ghal.LiveAllocations(), live) << "both heaps released";
}

TEST_F(IndirectStateManagerTest, CreationUnderAllocationFailureLeavesNoManagerAndNoHeap)
{
    MakeContext();
    const size_t live = ghal.LiveAllocations();
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            const RETVAL result = cache->MakeManager();
            // The free-index queues of the containers' arrays are not needed: a manager made
            // without one is complete.
            if (p.Disarm() && result != 1)
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(cache->IndirectStateMemoryManager(), nullptr);
                // A failure can strike after one or both heaps were made, so an unfinished manager
                // has to give them back.
                EXPECT_EQ(ghal.LiveAllocations(), live);
            }
            else
            {
                ASSERT_EQ(result, 1u);
                ExpectComplete(static_cast<TestIndirectStateMemoryManager*>(
                    cache->IndirectStateMemoryManager()));
            }
            // Called in both cases so that the next step starts without a manager; after a failure
            // the cache has none to drop.
            cache->DropManager();
            EXPECT_EQ(ghal.LiveAllocations(), live);
        });
}

TEST_F(IndirectStateManagerTest, StatesUnderAllocationFailureAreNeitherLostNorLeaked)
{
    MakeContext();
    ForEachFailureOnAFreshManager(
        [&](TestIndirectStateMemoryManager* manager, gfxtest::AllocFailurePoint& p)
        {
            CIndirectState* state = reinterpret_cast<CIndirectState*>(1);
            p.Arm();
            const RETVAL created = manager->CreateIndirectState(nullptr, 64, 16, kGeneral, state);
            if (p.Disarm())
            {
                EXPECT_EQ(created, 8u);
                EXPECT_EQ(state, nullptr);
            }
            else
            {
                ASSERT_EQ(created, 1u);
                manager->DeleteIndirectState(state);
            }
        });
    // A state whose recycle node cannot be had is destroyed, not dropped on the floor.
    ForEachFailureOnAFreshManager(
        [&](TestIndirectStateMemoryManager* manager, gfxtest::AllocFailurePoint& p)
        {
            CIndirectState* state = nullptr;
            ASSERT_EQ(manager->CreateIndirectState(nullptr, 64, 16, kGeneral, state), 1u);
            p.Arm();
            manager->DeleteIndirectState(state);
            EXPECT_EQ(state, nullptr);
            EXPECT_EQ(manager->GetRecycleList()->GetCount(), p.Disarm() ? 0u : 1u);
        });
    // The family manager's placement, through the heap allocator and the live list.
    ForEachFailureOnAFreshManager(
        [&](TestIndirectStateMemoryManager* manager, gfxtest::AllocFailurePoint& p)
        {
            CIndirectState* state = nullptr;
            p.Arm();
            const RETVAL placed = manager->Allocate(kGeneral, 100, 16, state);
            if (p.Disarm())
            {
                EXPECT_EQ(placed, 8u);
                EXPECT_EQ(state, nullptr);
                // Placement takes a block from the heap allocator and enters the state in the live
                // list. Whichever step fails, the ones before it have to be undone, so no space
                // may be in use and the list must be empty.
                EXPECT_EQ(manager->GetHeapAllocator(kGeneral)->GetSizeUsed(), 0u);
                EXPECT_TRUE(manager->GetLiveList(kGeneral)->IsEmpty());
            }
            else
            {
                // The placed state is not deleted here; it goes with the manager, which the walk
                // drops after each step.
                EXPECT_EQ(placed, 1u);
            }
        });
}

TEST_F(IndirectStateManagerTest, ReallocationUnderAllocationFailureKeepsTheOldHeap)
{
    // A context of its own in every step: the resource manager keeps the node of a deferred
    // heap for its next deferral.
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            MakeContext();
            const size_t live = ghal.LiveAllocations();
            TestIndirectStateMemoryManager* manager = MakeManager();
            ASSERT_NE(manager, nullptr);
            CIndirectStateHeap*& heap = manager->HeapField(kGeneral);
            CIndirectStateHeap* old = heap;
            // Two baselines are needed: this one includes the manager's heaps and must hold after
            // a failed reallocation, while live was taken before the manager and must hold once it
            // is dropped.
            const size_t heaps = ghal.LiveAllocations();
            p.Arm();
            const RETVAL result = manager->ReallocateHeap(0x80000, heap);
            if (p.Disarm())
            {
                // The result combines several bits, so it is tested bit by bit: the success bit is
                // clear, while heap-full and out-of-memory are both set.
                EXPECT_EQ(result & 1u, 0u);
                EXPECT_NE(result & RETVAL_HEAP_FULL, 0u);
                EXPECT_NE(result & RETVAL_OUT_OF_SYSTEM_MEMORY, 0u);
                EXPECT_EQ(heap, old);
                // A failure may also strike when the new heap exists and the old one is to be
                // deferred. The new heap then has to be released and the old one kept.
                EXPECT_EQ(ghal.LiveAllocations(), heaps);
                EXPECT_EQ(manager->GetLinearBaseAddress(kGeneral), old->GetLinearAddress());
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_NE(heap, old);
            }
            // After a successful swap the old heap still waits for its release. This update lets
            // it go, so that the count can return to live once the manager is dropped.
            context->ResourceManager()->UpdateTagValues(1);
            cache->DropManager();
            EXPECT_EQ(ghal.LiveAllocations(), live);
            // The cache goes before its context, and both go inside the step, so that their memory
            // is not carried into the next one.
            cache.Reset();
            CContext::Delete(context.p);
        });
}
