// Tests of the surface states: the kind, format, format size and view fields of every class,
// the resource reference a state holds and moves, the dirty and active flags, the private
// blocks, and every Create under allocation failure.
#include <gtest/gtest.h>

#include "GHAL3D/CSurfaceState.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;

namespace
{
// Tests views laid over resources: each state copies the bounds it is given, looks up the size of
// its format and holds one reference on its resource. The tests build a shared set of resources,
// make states on them and watch the reference counts to see who keeps what alive. Changes to a
// view raise its dirty flag and Activate clears it. Since a state may outlive its creator's hold
// on the resource, deleting the state can also free the resource.
const RESOURCE_ALLOCATION_TYPE kAllocation = RESOURCE_ALLOCATION_TYPE_SURFACE;
const RESOURCE_MIPMAP_LAYOUT_MODE kLayout = RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT;
const RESOURCE_SAMPLE_PATTERN kPattern = RESOURCE_SAMPLE_PATTERN_DEFAULT;

// The cast lets the tests pass plain numbers, including ones that no format has.
SURFACE_FORMAT Format(unsigned int value)
{
    return static_cast<SURFACE_FORMAT>(value);
}

// Deletes through T itself, so it serves resources and states alike; a pointer the test has
// already deleted is null and does no harm.
template <class T> struct Owned
{
    T* p = nullptr;
    ~Owned() { T::Delete(p); }
};

// One resource of every shape, each with its creator's reference only.
struct Resources
{
    Owned<CSurface1DResource> s1;
    Owned<CSurface2DResource> s2;
    Owned<CSurface3DResource> s3;
    Owned<CSurfaceCubeResource> cube;
    Owned<CBufferResource> buffer;

    // A gtest ASSERT cannot be used in a constructor, so the results are not looked at here;
    // Complete tells whether all five were made.
    Resources()
    {
        CSurface1DResource::Create(nullptr, 1, 0, kAllocation, 64, 7, 4, 0x3F, s1.p);
        CSurface2DResource::Create(nullptr, 2, 0, kAllocation, kLayout, 64, 32, 7, 1, 1, kPattern,
                                   0x3F, s2.p);
        CSurface3DResource::Create(nullptr, 3, 0, kAllocation, 16, 16, 5, 7, 0x3F, s3.p);
        CSurfaceCubeResource::Create(nullptr, 4, 0, kAllocation, 32, 32, 6, 6, 1, kPattern, 0x3F,
                                     cube.p);
        CBufferResource::Create(nullptr, 5, 4096, 0xFC0, buffer.p);
    }
    // Must be checked before anything else is used, because the other method and the tests
    // dereference all five pointers.
    bool Complete() const
    {
        return s1.p != nullptr && s2.p != nullptr && s3.p != nullptr && cube.p != nullptr &&
               buffer.p != nullptr;
    }
    // The creator's reference and nothing more on every resource.
    bool OnlyCreatorsReferences() const
    {
        // Holds before any state is made and again once all states are gone, so it detects a
        // leaked reference as well as one dropped too often.
        return s1.p->GetRefCount() == 1 && s2.p->GetRefCount() == 1 && s3.p->GetRefCount() == 1 &&
               cube.p->GetRefCount() == 1 && buffer.p->GetRefCount() == 1;
    }
};

// What every constructor starts with besides its own fields.
void ExpectFreshState(const CSurfaceState& s, const CResource* resource)
{
    EXPECT_EQ(s.GetResource(), resource);
    // A new state starts clean, unlike a new sampler.
    EXPECT_FALSE(s.IsDirty());
    EXPECT_FALSE(s.IsActive());
    EXPECT_EQ(s.GetPrivateData(SURFACE_PRIVATE_DATA_0), nullptr);
    EXPECT_EQ(s.GetPrivateData(SURFACE_PRIVATE_DATA_1), nullptr);
    // The count of the state itself, separate from the one it holds on its resource.
    EXPECT_EQ(s.GetRefCount(), 1u);
}
} // namespace

TEST(CSurfaceState, TextureViewsKeepTheirKindFormatSizeAndBounds)
{
    Resources r;
    ASSERT_TRUE(r.Complete());

    Owned<CSurface1DState> s1;
    // The bounds are first and last values: LODs 2 to 5 and array levels 1 to 3.
    ASSERT_EQ(CSurface1DState::Create(Format(27), 16, 64, 2, 5, 1, 3, r.s1.p, s1.p), 1u);
    ExpectFreshState(*s1.p, r.s1.p);
    EXPECT_EQ(s1.p->GetSurfaceType(), 1u);
    EXPECT_EQ(s1.p->GetFormat(), 27u);
    EXPECT_EQ(s1.p->GetFormatSize(), 32u);
    EXPECT_EQ(s1.p->GetOffset(), 16u);
    EXPECT_EQ(s1.p->GetWidth(), 64u);
    EXPECT_EQ(s1.p->GetMinLOD(), 2u);
    EXPECT_EQ(s1.p->GetMaxLOD(), 5u);
    // Both ends count, so 5 - 2 + 1 gives 4.
    EXPECT_EQ(s1.p->GetLODCount(), 4u);
    EXPECT_EQ(s1.p->GetMinArrayLevel(), 1u);
    EXPECT_EQ(s1.p->GetMaxArrayLevel(), 3u);
    // 3 - 1 + 1 gives 3 levels, fewer than the 4 of the resource: the view reports its own range.
    EXPECT_EQ(s1.p->GetArrayLevelCount(), 3u);

    // The first 2D Create stores the tile offsets given, the second leaves them 0.
    Owned<CSurface2DState> tiled;
    ASSERT_EQ(
        CSurface2DState::Create(Format(40), 0, 64, 32, 0, 6, 0, 0, 2, 1, 7, 9, r.s2.p, tiled.p),
        1u);
    ExpectFreshState(*tiled.p, r.s2.p);
    EXPECT_EQ(tiled.p->GetSurfaceType(), 2u);
    EXPECT_EQ(tiled.p->GetFormatSize(), 64u);
    EXPECT_EQ(tiled.p->GetWidth(), 64u);
    EXPECT_EQ(tiled.p->GetHeight(), 32u);
    // LODs 0 to 6, so 7 levels.
    EXPECT_EQ(tiled.p->GetLODCount(), 7u);
    EXPECT_EQ(tiled.p->GetArrayLevelCount(), 1u);
    EXPECT_EQ(tiled.p->GetVerticalLineStride(), 2u);
    EXPECT_EQ(tiled.p->GetVerticalLineStrideOffset(), 1u);
    EXPECT_EQ(tiled.p->GetTileOffsetX(), 7u);
    EXPECT_EQ(tiled.p->GetTileOffsetY(), 9u);
    Owned<CSurface2DState> untiled;
    // The same arguments without the 7 and 9; the line stride and its offset are still taken.
    ASSERT_EQ(CSurface2DState::Create(Format(40), 0, 64, 32, 0, 6, 0, 0, 2, 1, r.s2.p, untiled.p),
              1u);
    EXPECT_EQ(untiled.p->GetVerticalLineStride(), 2u);
    EXPECT_EQ(untiled.p->GetVerticalLineStrideOffset(), 1u);
    EXPECT_EQ(untiled.p->GetTileOffsetX(), 0u);
    EXPECT_EQ(untiled.p->GetTileOffsetY(), 0u);

    // A 3D view keeps its slices as its array levels and has no line stride or tile offset.
    Owned<CSurface3DState> s3;
    ASSERT_EQ(CSurface3DState::Create(Format(69), 0, 16, 16, 0, 4, 0, 0, r.s3.p, s3.p), 1u);
    ExpectFreshState(*s3.p, r.s3.p);
    EXPECT_EQ(s3.p->GetSurfaceType(), 3u);
    EXPECT_EQ(s3.p->GetFormatSize(), 32u);
    EXPECT_EQ(s3.p->GetMinSlice(), 0u);
    EXPECT_EQ(s3.p->GetMaxSlice(), 0u);
    // First and last slice are both 0, which is one slice and not none.
    EXPECT_EQ(s3.p->GetSliceCount(), 1u);
    EXPECT_EQ(s3.p->GetMinArrayLevel(), 0u);
    EXPECT_EQ(s3.p->GetHeight(), 16u);
    EXPECT_EQ(s3.p->GetVerticalLineStride(), 0u);
    EXPECT_EQ(s3.p->GetVerticalLineStrideOffset(), 0u);
    EXPECT_EQ(s3.p->GetTileOffsetX(), 0u);
    EXPECT_EQ(s3.p->GetTileOffsetY(), 0u);
    Owned<CSurface3DState> slab;
    ASSERT_EQ(CSurface3DState::Create(Format(69), 0, 16, 16, 0, 4, 2, 6, r.s3.p, slab.p), 1u);
    // Slices 2 to 6 are 5. The resource has a depth of 7, so this view leaves out the first two.
    EXPECT_EQ(slab.p->GetSliceCount(), 5u);

    Owned<CSurfaceCubeState> cube;
    ASSERT_EQ(CSurfaceCubeState::Create(Format(5), 0, 32, 32, kAllCubeFaces, 0, 5, 0, 5, r.cube.p,
                                        cube.p),
              1u);
    ExpectFreshState(*cube.p, r.cube.p);
    EXPECT_EQ(cube.p->GetSurfaceType(), 4u);
    // 63 is six bits set, one for each face of the cube.
    EXPECT_EQ(cube.p->GetFaceEnables(), 63u);
    // Faces are counted as array levels here: 0 to 5 makes 6.
    EXPECT_EQ(cube.p->GetArrayLevelCount(), 6u);
    EXPECT_EQ(cube.p->GetLODCount(), 6u);
    EXPECT_EQ(cube.p->GetVerticalLineStride(), 0u);
    EXPECT_EQ(cube.p->GetTileOffsetX(), 0u);
    EXPECT_EQ(cube.p->GetTileOffsetY(), 0u);
}

TEST(CSurfaceState, BufferViewsFixTheirFormats)
{
    Resources r;
    ASSERT_TRUE(r.Complete());

    Owned<CBufferState> buffer;
    ASSERT_EQ(CBufferState::Create(Format(102), 64, 256, r.buffer.p, buffer.p), 1u);
    ExpectFreshState(*buffer.p, r.buffer.p);
    EXPECT_EQ(buffer.p->GetSurfaceType(), 9u);
    EXPECT_EQ(buffer.p->GetFormat(), 102u);
    // The size comes from a lookup by format, as it is not among the arguments.
    EXPECT_EQ(buffer.p->GetFormatSize(), 8u);
    EXPECT_EQ(buffer.p->GetOffset(), 64u);
    EXPECT_EQ(buffer.p->GetLength(), 256u);

    Owned<CConstantBufferState> constants;
    ASSERT_EQ(CConstantBufferState::Create(32, 512, r.buffer.p, constants.p), 1u);
    ExpectFreshState(*constants.p, r.buffer.p);
    // The kind belongs to the view and not to the resource: this one reports 5 although the buffer
    // beneath it is of kind 9.
    EXPECT_EQ(constants.p->GetSurfaceType(), 5u);
    // Create takes no format for a constant buffer; it is fixed at 5, with a size of 128.
    EXPECT_EQ(constants.p->GetFormat(), 5u);
    EXPECT_EQ(constants.p->GetFormatSize(), 128u);
    EXPECT_EQ(constants.p->GetOffset(), 32u);
    EXPECT_EQ(constants.p->GetLength(), 512u);

    Owned<CVertexBufferState> vertices;
    ASSERT_EQ(CVertexBufferState::Create(24, 0, 4096, r.buffer.p, vertices.p), 1u);
    ExpectFreshState(*vertices.p, r.buffer.p);
    EXPECT_EQ(vertices.p->GetSurfaceType(), 7u);
    // A vertex buffer view has no format, so both the format and its size read 0.
    EXPECT_EQ(vertices.p->GetFormat(), 0u);
    EXPECT_EQ(vertices.p->GetFormatSize(), 0u);
    // The first argument, 24, is read back as the width.
    EXPECT_EQ(vertices.p->GetWidth(), 24u);
    EXPECT_EQ(vertices.p->GetLength(), 4096u);

    // A plain surface state has kind 0.
    CSurfaceState plain(Format(27), 4, nullptr);
    EXPECT_EQ(plain.GetSurfaceType(), 0u);
    EXPECT_EQ(plain.GetFormatSize(), 32u);
    // A state without a resource is valid, so code that reads GetResource must expect null.
    EXPECT_EQ(plain.GetResource(), nullptr);
}

TEST(CSurfaceState, AFormatOutsideTheTableIsKeptWithSizeZero)
{
    Resources r;
    ASSERT_TRUE(r.Complete());
    // Includes the largest 32-bit value, which must not be used as an index into the table.
    for (unsigned int value : {168u, 1000u, 0xFFFFFFFFu})
    {
        Owned<CBufferState> buffer;
        ASSERT_EQ(CBufferState::Create(Format(value), 0, 16, r.buffer.p, buffer.p), 1u);
        // The number is stored unchanged, so a size of 0 is the only sign that the format is
        // unknown.
        EXPECT_EQ(buffer.p->GetFormat(), value);
        EXPECT_EQ(buffer.p->GetFormatSize(), 0u) << value;
    }
}

TEST(CSurfaceState, AStateHoldsOneReferenceOnItsResourceUntilItIsDestroyed)
{
    Resources r;
    ASSERT_TRUE(r.Complete());
    Owned<CSurface2DState> a;
    ASSERT_EQ(CSurface2DState::Create(Format(69), 0, 64, 32, 0, 0, 0, 0, 0, 0, r.s2.p, a.p), 1u);
    // One reference for the creator and one for the state.
    EXPECT_EQ(r.s2.p->GetRefCount(), 2u);
    Owned<CSurface2DState> b;
    ASSERT_EQ(CSurface2DState::Create(Format(69), 0, 64, 32, 0, 0, 0, 0, 0, 0, r.s2.p, b.p), 1u);
    // Each state takes its own reference, even when two views are identical.
    EXPECT_EQ(r.s2.p->GetRefCount(), 3u);
    CSurface2DState::Delete(b.p);
    EXPECT_EQ(b.p, nullptr);
    EXPECT_EQ(r.s2.p->GetRefCount(), 2u);
    CSurface2DState::Delete(a.p);
    EXPECT_EQ(r.s2.p->GetRefCount(), 1u);
    EXPECT_TRUE(r.OnlyCreatorsReferences());

    // The creator's Delete leaves the resource to the state, whose destruction then frees it.
    CSurface1DResource* resource = nullptr;
    ASSERT_EQ(CSurface1DResource::Create(nullptr, 9, 0, kAllocation, 8, 1, 1, 0x3F, resource), 1u);
    Owned<CSurface1DState> view;
    ASSERT_EQ(CSurface1DState::Create(Format(27), 0, 8, 0, 0, 0, 0, resource, view.p), 1u);
    // Delete nulls the pointer it is given, so a copy is needed to look at the resource
    // afterwards.
    CSurface1DResource* const seen = resource;
    CSurface1DResource::Delete(resource);
    EXPECT_EQ(resource, nullptr);
    EXPECT_EQ(view.p->GetResource(), seen);
    // Only the reference of the state is left, and it alone keeps the resource alive.
    EXPECT_EQ(seen->GetRefCount(), 1u);
    const int64_t before = tSTD::AllocTest::Outstanding();
    // Destroying the state drops the last reference, so two allocations end with one call.
    CSurface1DState::Delete(view.p);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before - 2) << "the state and its resource";

    // A state may be made without a resource.
    Owned<CBufferState> bare;
    ASSERT_EQ(CBufferState::Create(Format(27), 0, 16, nullptr, bare.p), 1u);
    EXPECT_EQ(bare.p->GetResource(), nullptr);
}

TEST(CSurfaceState, SetResourceMovesExactlyOneReference)
{
    Resources r;
    ASSERT_TRUE(r.Complete());
    Owned<CBufferResource> other;
    ASSERT_EQ(CBufferResource::Create(nullptr, 6, 64, 0, other.p), 1u);
    Owned<CBufferState> s;
    ASSERT_EQ(CBufferState::Create(Format(27), 0, 16, r.buffer.p, s.p), 1u);

    // The current resource again: nothing, dirty stays as it was (clean, then dirty).
    s.p->SetResource(r.buffer.p);
    // Still the creator and one state: setting the same resource neither adds nor drops a
    // reference.
    EXPECT_EQ(r.buffer.p->GetRefCount(), 2u);
    EXPECT_FALSE(s.p->IsDirty());
    // Makes the state dirty, so that the repeated SetResource can be shown not to clean it.
    s.p->SetOffset(4);
    s.p->SetResource(r.buffer.p);
    EXPECT_TRUE(s.p->IsDirty());
    EXPECT_EQ(r.buffer.p->GetRefCount(), 2u);

    s.p->Activate();
    s.p->SetResource(other.p);
    EXPECT_EQ(s.p->GetResource(), other.p);
    // The old resource falls from 2 to 1 while the new one rises from 1 to 2.
    EXPECT_EQ(r.buffer.p->GetRefCount(), 1u);
    EXPECT_EQ(other.p->GetRefCount(), 2u);
    EXPECT_TRUE(s.p->IsDirty());
    // The state stays active but is dirty, so it has to be activated again after the move.
    EXPECT_TRUE(s.p->IsActive());

    // To null and back.
    s.p->Activate();
    // Null is a real change: the reference on the old resource is dropped and the state becomes
    // dirty.
    s.p->SetResource(nullptr);
    EXPECT_EQ(s.p->GetResource(), nullptr);
    EXPECT_EQ(other.p->GetRefCount(), 1u);
    EXPECT_TRUE(s.p->IsDirty());
    s.p->Activate();
    s.p->SetResource(nullptr);
    // Null over null counts as the same resource, so the state stays clean.
    EXPECT_FALSE(s.p->IsDirty());
    s.p->SetResource(r.buffer.p);
    // Coming from null there is nothing to release, and only the new resource gains a reference.
    EXPECT_EQ(r.buffer.p->GetRefCount(), 2u);
    CBufferState::Delete(s.p);
    EXPECT_TRUE(r.OnlyCreatorsReferences());
    EXPECT_EQ(other.p->GetRefCount(), 1u);
}

TEST(CSurfaceState, ActivateCleansAndEveryViewChangeDirties)
{
    Resources r;
    ASSERT_TRUE(r.Complete());
    Owned<CVertexBufferState> s;
    ASSERT_EQ(CVertexBufferState::Create(16, 0, 1024, r.buffer.p, s.p), 1u);
    // Clears the flag first, so that the checks below can only see what the setters did.
    s.p->Activate();
    EXPECT_TRUE(s.p->IsActive());
    EXPECT_FALSE(s.p->IsDirty());
    s.p->SetOffset(128);
    EXPECT_EQ(s.p->GetOffset(), 128u);
    EXPECT_TRUE(s.p->IsDirty());
    // Cleans the state again, or the dirty flag from SetOffset would hide what SetLength does.
    s.p->Activate();
    s.p->SetLength(1024); // the same length still dirties
    EXPECT_EQ(s.p->GetLength(), 1024u);
    // SetLength does not compare with the old value, whereas SetResource ignores a repeat.
    EXPECT_TRUE(s.p->IsDirty());
    EXPECT_TRUE(s.p->IsActive());
}

TEST(CSurfaceState, EachPrivateSlotIsAllocatedOnceAndFreedWithTheState)
{
    Resources r;
    ASSERT_TRUE(r.Complete());
    // Taken after the resources were made, so only the state and its blocks are counted.
    const int64_t before = tSTD::AllocTest::Outstanding();
    Owned<CSurface2DState> s;
    ASSERT_EQ(CSurface2DState::Create(Format(69), 0, 64, 32, 0, 0, 0, 0, 0, 0, r.s2.p, s.p), 1u);
    void* const first = s.p->AllocatePrivateData(SURFACE_PRIVATE_DATA_0, 64);
    ASSERT_NE(first, nullptr);
    // The larger size is ignored because the slot is already filled; the first request decides the
    // size.
    EXPECT_EQ(s.p->AllocatePrivateData(SURFACE_PRIVATE_DATA_0, 128), first);
    EXPECT_EQ(s.p->GetPrivateData(SURFACE_PRIVATE_DATA_0), first);
    // Filling one slot leaves the other empty.
    EXPECT_EQ(s.p->GetPrivateData(SURFACE_PRIVATE_DATA_1), nullptr);
    void* const second = s.p->AllocatePrivateData(SURFACE_PRIVATE_DATA_1, 16);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);

    // A slot past the two is refused.
    for (unsigned int slot : {2u, 0xFFFFFFFFu})
    {
        const SURFACE_PRIVATE_DATA outside = static_cast<SURFACE_PRIVATE_DATA>(slot);
        EXPECT_EQ(s.p->AllocatePrivateData(outside, 16), nullptr);
        EXPECT_EQ(s.p->GetPrivateData(outside), nullptr);
    }
    // One state and two blocks. The repeated request and the refused slots allocated nothing.
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before + 3);
    CSurface2DState::Delete(s.p);
    // Both blocks went with the state, while the resource stays with its creator.
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
}

TEST(CSurfaceState, EveryCreateUnderAllocationFailureLeavesNoStateAndNoReference)
{
    Resources r;
    ASSERT_TRUE(r.Complete());
    // One allocation per Create: the state itself.
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&r](gfxtest::AllocFailurePoint& point)
        {
            CSurface1DState* s1 = nullptr;
            CSurface2DState* tiled = nullptr;
            CSurface2DState* untiled = nullptr;
            CSurface3DState* s3 = nullptr;
            CSurfaceCubeState* cube = nullptr;
            CBufferState* buffer = nullptr;
            CConstantBufferState* constants = nullptr;
            CVertexBufferState* vertices = nullptr;
            point.Arm();
            // The list is evaluated in order and each Create allocates once, so the nth allocation
            // is the nth entry here.
            const RETVAL results[] = {
                CSurface1DState::Create(Format(27), 0, 64, 0, 6, 0, 3, r.s1.p, s1),
                CSurface2DState::Create(Format(69), 0, 64, 32, 0, 6, 0, 0, 0, 0, 1, 1, r.s2.p,
                                        tiled),
                CSurface2DState::Create(Format(69), 0, 64, 32, 0, 6, 0, 0, 0, 0, r.s2.p, untiled),
                CSurface3DState::Create(Format(69), 0, 16, 16, 0, 4, 0, 6, r.s3.p, s3),
                CSurfaceCubeState::Create(Format(69), 0, 32, 32, kAllCubeFaces, 0, 5, 0, 5,
                                          r.cube.p, cube),
                CBufferState::Create(Format(27), 0, 64, r.buffer.p, buffer),
                CConstantBufferState::Create(0, 64, r.buffer.p, constants),
                CVertexBufferState::Create(16, 0, 64, r.buffer.p, vertices)};
            // Disarmed before the checks and deletes, so the planned failure is confined to the
            // eight Creates.
            const bool fired = point.Disarm();
            // In the order of the results, so one index addresses the same Create in both arrays.
            const CSurfaceState* const made[] = {s1,   tiled,  untiled,   s3,
                                                 cube, buffer, constants, vertices};
            // Counts the Creates that failed in this round; the variable of the same name outside
            // counts the rounds.
            unsigned int failed = 0;
            for (unsigned int i = 0; i < 8; ++i)
            {
                if (made[i] == nullptr)
                {
                    ++failed;
                    // A null state must come with 8, so that the result and the pointer tell the
                    // caller the same thing.
                    EXPECT_EQ(results[i], 8u) << "Create " << i;
                }
                else
                {
                    EXPECT_EQ(results[i], 1u) << "Create " << i;
                }
            }
            // The Creates after the failed one still succeed, so one failure leaves seven states.
            EXPECT_EQ(failed, fired ? 1u : 0u);
            // Each resource has its creator's reference plus one per state made on it.
            EXPECT_EQ(r.s1.p->GetRefCount(), 1u + (s1 != nullptr));
            // Two states share this resource, so it reaches 3 when both exist. A failed Create
            // must leave no reference behind.
            EXPECT_EQ(r.s2.p->GetRefCount(), 1u + (tiled != nullptr) + (untiled != nullptr));
            EXPECT_EQ(r.buffer.p->GetRefCount(),
                      1u + (buffer != nullptr) + (constants != nullptr) + (vertices != nullptr));
            // All states must go before the next check, which expects the creators' references
            // alone.
            CSurface1DState::Delete(s1);
            CSurface2DState::Delete(tiled);
            CSurface2DState::Delete(untiled);
            CSurface3DState::Delete(s3);
            CSurfaceCubeState::Delete(cube);
            CBufferState::Delete(buffer);
            CConstantBufferState::Delete(constants);
            CVertexBufferState::Delete(vertices);
            EXPECT_TRUE(r.OnlyCreatorsReferences());
        });
    // Eight rounds had a failure, one for each Create.
    EXPECT_EQ(failed, 8u);
}

TEST(CSurfaceState, APrivateBlockRefusedForLackOfMemoryLeavesTheSlotEmpty)
{
    Resources r;
    ASSERT_TRUE(r.Complete());
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&r](gfxtest::AllocFailurePoint& point)
        {
            Owned<CBufferState> s;
            ASSERT_EQ(CBufferState::Create(Format(27), 0, 64, r.buffer.p, s.p), 1u);
            // Armed after Create, so the failure can only hit the private block.
            point.Arm();
            void* const block = s.p->AllocatePrivateData(SURFACE_PRIVATE_DATA_1, 32);
            if (point.Disarm())
            {
                EXPECT_EQ(block, nullptr);
                EXPECT_EQ(s.p->GetPrivateData(SURFACE_PRIVATE_DATA_1), nullptr);
                // A failed request leaves the slot empty and does not block it, so asking again
                // allocates as if for the first time.
                EXPECT_NE(s.p->AllocatePrivateData(SURFACE_PRIVATE_DATA_1, 32), nullptr)
                    << "a later request is served";
            }
            else
            {
                EXPECT_NE(block, nullptr);
                EXPECT_EQ(s.p->GetPrivateData(SURFACE_PRIVATE_DATA_1), block);
            }
        });
    // A block takes a single allocation, so there is just one way for the request to fail.
    EXPECT_EQ(failed, 1u);
    EXPECT_TRUE(r.OnlyCreatorsReferences());
}
