// Tests of the layer's own graphics memory: pipe-control pages and heap blocks obtained and
// given back through the GhalInterface, refusals, locking, the dormant hierarchical-depth and
// separate-stencil surfaces, and creation under allocation failure.
#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/HalDoubles.h"

using namespace GHAL3D;
using gfxtest::GhalCall;

namespace
{
// A context of doubles over a fake front end; its resource manager makes the resources.
struct PrivateResourceTest : ::testing::Test
{
    // Builds the context over the fake front end and then takes both baselines. They come last so
    // that whatever creating the context asks of the front end stays out of the counts the tests
    // compare.
    void SetUp() override
    {
        ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context.p), 1u);
        manager = context->ResourceManager();
        callsBefore = ghal.Calls().size();
        liveBefore = ghal.LiveAllocations();
    }
    // Runs after each test of this fixture, so a release the fake counts as bad fails the test
    // even when its body looks at nothing but the good ones.
    void TearDown() override { EXPECT_EQ(ghal.BadReleases(), 0u); }

    // The calls made since SetUp, of one kind.
    std::vector<gfxtest::GhalCallRecord> CallsOf(GhalCall call) const
    {
        // Walks the log from callsBefore instead of from its start. A test with several cases
        // moves callsBefore forward, which narrows the result to the case in hand. The records are
        // copied, so the result stays usable while the log grows.
        std::vector<gfxtest::GhalCallRecord> calls;
        for (size_t i = callsBefore; i < ghal.Calls().size(); ++i)
        {
            if (ghal.Calls()[i].call == call)
            {
                calls.push_back(ghal.Calls()[i]);
            }
        }
        return calls;
    }

    // Members are destroyed in reverse order of declaration: the context goes first, then the
    // doubles, and the fake front end last. Keep ghal above the others, since the context was
    // created on its global data.
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    gfxtest::OwnedContext context;
    // Borrowed from the context in SetUp; the tests do not delete it.
    CPrivateResourceManager* manager = nullptr;
    size_t callsBefore = 0;
    size_t liveBefore = 0;
};

} // namespace

TEST_F(PrivateResourceTest, APipeControlPageHasAGraphicsAndACpuAddress)
{
    CPrivateResource* page = nullptr;
    // GPU_WRITTEN together with the final true is the combination served by a pipe-control page.
    // The page is asked for with the plain size, 16, and 0x10000 is the binding that is read back
    // further down.
    ASSERT_EQ(CPrivateResource::Create(manager, PRIVATE_RESOURCE_TYPE_GPU_WRITTEN, 16, 0x10000,
                                       page, true),
              1u);
    const auto allocations = CallsOf(GhalCall::AllocatePipeControlPage);
    // An ASSERT, because the record at index 0 is read from here on and would not exist if no page
    // had been asked for.
    ASSERT_EQ(allocations.size(), 1u);
    EXPECT_EQ(allocations[0].size, 16u);
    EXPECT_TRUE(CallsOf(GhalCall::AllocateHeap).empty());

    EXPECT_NE(page->GetLinearAddress(), nullptr);
    EXPECT_NE(page->GetGraphicsAddress(), nullptr);
    // The page is reached through two distinct addresses, one for the CPU and one for the graphics
    // side, so neither may stand in for the other.
    EXPECT_NE(page->GetGraphicsAddress(), page->GetLinearAddress());
    // The private data is the allocation's handle. The fake finds the CPU address by it, and the
    // release after Delete must name the same one.
    EXPECT_EQ(page->GetPrivateData(), allocations[0].handle);
    EXPECT_EQ(ghal.CpuAddressOf(allocations[0].handle), page->GetLinearAddress());
    EXPECT_EQ(page->GetPrivateResourceType(), PRIVATE_RESOURCE_TYPE_GPU_WRITTEN);
    EXPECT_EQ(page->GetResourceType(), RESOURCE_TYPE_BUFFER);
    EXPECT_EQ(page->GetSize(), 16u);
    EXPECT_EQ(page->GetBinding(), 0x10000u);
    EXPECT_EQ(page->GetHandle(), 0u);
    EXPECT_EQ(page->GetTag(), 0u);
    EXPECT_EQ(page->ResourceManager(), manager);
    EXPECT_FALSE(page->IsLocked());
    EXPECT_FALSE(page->IsLost());
    // Create hands the object over with one reference, which is why the single Delete below is
    // enough to give the page back.
    EXPECT_EQ(page->GetRefCount(), 1u);

    // Delete takes the pointer by reference and nulls it. Here it drops the last reference, and
    // with that the page goes back through the pipe-control call, not through the heap one.
    CPrivateResource::Delete(page);
    EXPECT_EQ(page, nullptr);
    const auto releases = CallsOf(GhalCall::DeallocatePipeControlPage);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].handle, allocations[0].handle);
    EXPECT_TRUE(releases[0].succeeded);
    EXPECT_EQ(ghal.LiveAllocations(), liveBefore);
}

TEST_F(PrivateResourceTest, EveryOtherResourceIsAHeapBlockWithOnlyACpuAddress)
{
    struct Case
    {
        PRIVATE_RESOURCE_TYPE type;
        bool pipeControl;
    };
    // The first five cases leave the pipe-control flag off, among them GPU_WRITTEN, the type that
    // got a page in the test above. The sixth sets the flag on a vertex stream and must still end
    // in the heap.
    for (const Case& c :
         {Case{PRIVATE_RESOURCE_TYPE_GPU_WRITTEN, false}, Case{PRIVATE_RESOURCE_TYPE_STATE, false},
          Case{PRIVATE_RESOURCE_TYPE_VERTEX_STREAM, false},
          Case{PRIVATE_RESOURCE_TYPE_INDEX_STREAM, false},
          Case{PRIVATE_RESOURCE_TYPE_CONSTANT_STREAM, false},
          // The pipe-control flag means something for type 2 only.
          Case{PRIVATE_RESOURCE_TYPE_VERTEX_STREAM, true}})
    {
        SCOPED_TRACE(c.type);
        // Moves the start of the log for each case, so exactly one allocation and one release are
        // expected per pass instead of a running total.
        callsBefore = ghal.Calls().size();
        CPrivateResource* r = nullptr;
        ASSERT_EQ(CPrivateResource::Create(manager, c.type, 4096, 0x4000, r, c.pipeControl), 1u);
        const auto allocations = CallsOf(GhalCall::AllocateHeap);
        ASSERT_EQ(allocations.size(), 1u);
        EXPECT_EQ(allocations[0].size, 4096u);
        EXPECT_NE(r->GetLinearAddress(), nullptr);
        // A heap block has no graphics address. Code that wants one has to check for null or use a
        // pipe-control page.
        EXPECT_EQ(r->GetGraphicsAddress(), nullptr);
        EXPECT_EQ(r->GetPrivateData(), allocations[0].handle);
        CPrivateResource::Delete(r);
        const auto releases = CallsOf(GhalCall::DeallocateHeap);
        ASSERT_EQ(releases.size(), 1u);
        EXPECT_EQ(releases[0].handle, allocations[0].handle);
        EXPECT_TRUE(CallsOf(GhalCall::DeallocatePipeControlPage).empty());
        // liveBefore is still the value from SetUp, so a block left behind by an earlier case
        // would show here as well.
        EXPECT_EQ(ghal.LiveAllocations(), liveBefore);
    }
}

TEST_F(PrivateResourceTest, RefusedMemoryLeavesNoObjectAndReleasesNothing)
{
    for (bool pipeControl : {false, true})
    {
        SCOPED_TRACE(pipeControl);
        callsBefore = ghal.Calls().size();
        // Outstanding counts the host memory of objects, while LiveAllocations counts what the
        // front end handed out. A refused Create has to bring both back to where they were.
        const int64_t before = tSTD::AllocTest::Outstanding();
        // Refuses the next call of the kind this case is going to make. Arming the other kind
        // would leave Create succeeding.
        ghal.RefuseNth(pipeControl ? GhalCall::AllocatePipeControlPage : GhalCall::AllocateHeap, 1);
        CPrivateResource* r = nullptr;
        // The front end's refusal comes out of Create as 0x14, distinct from the 8 that a failed
        // object allocation gives in the last test of the file.
        EXPECT_EQ(CPrivateResource::Create(manager, PRIVATE_RESOURCE_TYPE_GPU_WRITTEN, 64, 0, r,
                                           pipeControl),
                  0x14u);
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
        // Memory that was never handed out is not given back.
        EXPECT_TRUE(CallsOf(GhalCall::DeallocateHeap).empty());
        EXPECT_TRUE(CallsOf(GhalCall::DeallocatePipeControlPage).empty());
        EXPECT_EQ(ghal.LiveAllocations(), liveBefore);
    }
}

TEST_F(PrivateResourceTest, LockingNeverWaitsAndKeepsTheAddress)
{
    CPrivateResource* r = nullptr;
    ASSERT_EQ(CPrivateResource::Create(manager, PRIVATE_RESOURCE_TYPE_STATE, 256, 0, r, false), 1u);
    // Locks twice with no Unlock in between. The second Lock must neither fail nor block, and both
    // return the linear address itself, whatever access was asked for.
    void* first = r->Lock(kLockWrite);
    void* second = r->Lock(kLockRead);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, r->GetLinearAddress());
    EXPECT_TRUE(r->IsLocked());
    EXPECT_FALSE(r->IsLost());
    // One Unlock for each of the two locks above, and each reports success.
    EXPECT_TRUE(r->Unlock());
    EXPECT_TRUE(r->Unlock());
    r->SetTag(77);
    EXPECT_EQ(r->GetTag(), 77u);
    CPrivateResource::Delete(r);
}

TEST_F(PrivateResourceTest, AResourceWithoutMemoryIsLostUntilItObtainsSome)
{
    // Made without Initialize: no memory yet.
    CPrivateResource* r = new CPrivateResource(manager, PRIVATE_RESOURCE_TYPE_STATE, 128, 0, false);
    ASSERT_NE(r, nullptr);
    // Takes the reference that Delete drops at the end. Create does the same for its callers, but
    // it is bypassed here.
    r->Acquire();
    // With no memory to point to, Lock returns null. The resource then reports itself lost and
    // does not count as locked.
    EXPECT_EQ(r->Lock(kLockWrite), nullptr);
    EXPECT_TRUE(r->IsLost());
    EXPECT_FALSE(r->IsLocked());

    // Null global data is refused with 2, and AllocateResource then gives 2 too. Neither result
    // spoils the object, as the steps below show.
    EXPECT_EQ(r->SetGlobalData(nullptr), 2u);
    EXPECT_EQ(r->AllocateResource(), 2u) << "no global data to ask";
    EXPECT_EQ(r->SetGlobalData(ghal.GlobalData()), 1u);
    // Refuses one call only: the first AllocateResource gives 0x14 and the next gives 1. A
    // resource that failed to get memory can therefore simply ask again.
    ghal.RefuseNth(GhalCall::AllocateHeap, 1);
    EXPECT_EQ(r->AllocateResource(), 0x14u);
    EXPECT_EQ(r->AllocateResource(), 1u);
    EXPECT_NE(r->Lock(kLockWrite), nullptr);
    EXPECT_FALSE(r->IsLost());
    // Memory it holds is kept; asking again obtains nothing more.
    const size_t allocations = CallsOf(GhalCall::AllocateHeap).size();
    EXPECT_EQ(r->AllocateResource(), 1u);
    EXPECT_EQ(CallsOf(GhalCall::AllocateHeap).size(), allocations);
    CPrivateResource::Delete(r);
    // AllocateResource succeeded twice but obtained one block, so Delete must make exactly one
    // release.
    EXPECT_EQ(CallsOf(GhalCall::DeallocateHeap).size(), 1u);
    EXPECT_EQ(ghal.LiveAllocations(), liveBefore);
}

TEST(PrivateResource, WithoutGlobalDataOrManagerNothingIsMade)
{
    gfxtest::HalDoubles doubles;
    doubles.UsePagelessResourceManager();
    gfxtest::OwnedContext context;
    // The context is created without global data, which the fixture's SetUp would have supplied;
    // that is why this is a plain TEST with its own doubles.
    ASSERT_EQ(gfxtest::CreateFrontEndContext(nullptr, 7, context.p), 1u);
    const int64_t before = tSTD::AllocTest::Outstanding();
    CPrivateResource* r = nullptr;
    EXPECT_EQ(CPrivateResource::Create(context->ResourceManager(), PRIVATE_RESOURCE_TYPE_STATE, 64,
                                       0, r, false),
              2u);
    EXPECT_EQ(r, nullptr);
    // A missing manager gives the same result, 2, as a manager whose context has no global data,
    // and the out pointer stays null in both cases.
    EXPECT_EQ(CPrivateResource::Create(nullptr, PRIVATE_RESOURCE_TYPE_STATE, 64, 0, r, false), 2u);
    EXPECT_EQ(r, nullptr);
    CPrivate2DResource* surface = nullptr;
    EXPECT_EQ(CPrivate2DResource::Create(context->ResourceManager(), PRIVATE_2D_RESOURCE_TYPE_HIZ,
                                         64, 64, 60, 60, 1, 1, 0, surface),
              2u);
    EXPECT_EQ(surface, nullptr);
    // Covers all three refused Creates at once: an object made on the way to the refusal must have
    // been destroyed again.
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
}

TEST_F(PrivateResourceTest, TheFrontEndRefusesEverySurfaceAndNothingIsReleased)
{
    struct Case
    {
        PRIVATE_2D_RESOURCE_TYPE type;
        GhalCall asked; // Count: no call
    };
    // The fake provides no surfaces unless told to. The third case casts 3, which is neither of
    // the two types used here, and must be refused with the same 16 but without any call to the
    // front end.
    for (const Case& c :
         {Case{PRIVATE_2D_RESOURCE_TYPE_HIZ, GhalCall::AllocateHeirDepthBuffer},
          Case{PRIVATE_2D_RESOURCE_TYPE_SEPARATE_STENCIL, GhalCall::AllocateSeparateStencilBuffer},
          Case{static_cast<PRIVATE_2D_RESOURCE_TYPE>(3), GhalCall::Count}})
    {
        SCOPED_TRACE(c.type);
        callsBefore = ghal.Calls().size();
        const int64_t before = tSTD::AllocTest::Outstanding();
        CPrivate2DResource* surface = nullptr;
        EXPECT_EQ(
            CPrivate2DResource::Create(manager, c.type, 640, 480, 600, 400, 1, 1, 0x3F, surface),
            16u);
        EXPECT_EQ(surface, nullptr);
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
        if (c.asked != GhalCall::Count)
        {
            const auto asked = CallsOf(c.asked);
            ASSERT_EQ(asked.size(), 1u);
            // The front end is asked for 640 by 480, the first pair given to Create. The logical
            // size, 600 by 400, takes no part in the request.
            EXPECT_EQ(asked[0].size, 640u);
            EXPECT_EQ(asked[0].height, 480u);
        }
        // Compares the whole log, not one kind of call. For the two real types it grows by 1, the
        // request itself, and for type 3 by 0, so a stray release of either kind would show.
        EXPECT_EQ(ghal.Calls().size(), callsBefore + (c.asked != GhalCall::Count ? 1 : 0))
            << "no release of memory never handed out";
    }
}

TEST_F(PrivateResourceTest, SurfacesHandedOutAreGivenBackByTheirKind)
{
    ghal.SetProvidesSurfaces(true);
    struct Case
    {
        PRIVATE_2D_RESOURCE_TYPE type;
        GhalCall released;
        bool hiz;
    };
    for (const Case& c :
         {Case{PRIVATE_2D_RESOURCE_TYPE_HIZ, GhalCall::DeallocateHeirDepthBuffer, true},
          Case{PRIVATE_2D_RESOURCE_TYPE_SEPARATE_STENCIL, GhalCall::DeallocateSeparateStencilBuffer,
               false}})
    {
        SCOPED_TRACE(c.type);
        callsBefore = ghal.Calls().size();
        CPrivate2DResource* surface = nullptr;
        ASSERT_EQ(
            CPrivate2DResource::Create(manager, c.type, 640, 480, 600, 400, 4, 2, 0x3F, surface),
            1u);
        EXPECT_NE(surface->GetPrivateData(), nullptr);
        EXPECT_EQ(surface->GetPrivateResource2dType(), c.type);
        EXPECT_EQ(surface->IsHizEnabled(), c.hiz);
        EXPECT_EQ(surface->IsSeparateStencilEnabled(), !c.hiz);
        // Kept aside because Delete nulls the pointer, and the release record has to be matched
        // with the handle afterwards.
        void* handle = surface->GetPrivateData();
        CPrivate2DResource::Delete(surface);
        const auto releases = CallsOf(c.released);
        ASSERT_EQ(releases.size(), 1u);
        EXPECT_EQ(releases[0].handle, handle);
        EXPECT_TRUE(releases[0].succeeded);
    }
    EXPECT_EQ(ghal.LiveAllocations(), liveBefore);
}

TEST_F(PrivateResourceTest, ASurfaceStartsWithTheBookkeepingOfItsType)
{
    for (PRIVATE_2D_RESOURCE_TYPE type :
         {PRIVATE_2D_RESOURCE_TYPE_HIZ, PRIVATE_2D_RESOURCE_TYPE_SEPARATE_STENCIL})
    {
        SCOPED_TRACE(type);
        // Made without Initialize, so the refusing front end is not asked.
        CPrivate2DResource* surface =
            new CPrivate2DResource(manager, type, 640, 480, 600, 400, 4, 2, 0x3F);
        ASSERT_NE(surface, nullptr);
        // Stands in for the reference Create would have taken, so that Delete destroys the surface
        // at the end of the pass.
        surface->Acquire();
        const bool hiz = type == PRIVATE_2D_RESOURCE_TYPE_HIZ;
        EXPECT_EQ(surface->IsHizEnabled(), hiz);
        EXPECT_EQ(surface->IsSeparateStencilEnabled(), !hiz);
        EXPECT_FALSE(surface->IsHizBufferResolveRequired());
        EXPECT_FALSE(surface->IsDepthBufferResolveRequired());
        EXPECT_EQ(surface->GetLastClearValue(), 999.0f);
        // Filled with non-zero values first, so the zeros read back prove that
        // GetLastClearRectangle wrote all four members.
        SRectangle<float> rectangle = {1, 2, 3, 4};
        surface->GetLastClearRectangle(rectangle);
        EXPECT_EQ(rectangle.left, 0.0f);
        EXPECT_EQ(rectangle.right, 0.0f);
        EXPECT_EQ(rectangle.top, 0.0f);
        EXPECT_EQ(rectangle.bottom, 0.0f);
        // The constructor takes the allocated size first and the logical size second: 640 and 480
        // come back as width and height, 600 and 400 as the logical ones. The 4 and 2 after them
        // are multisamples and array levels.
        EXPECT_EQ(surface->GetLogicalWidth(), 600u);
        EXPECT_EQ(surface->GetLogicalHeight(), 400u);
        EXPECT_EQ(surface->GetWidth(), 640u);
        EXPECT_EQ(surface->GetHeight(), 480u);
        EXPECT_EQ(surface->GetNumMultisamples(), 4u);
        EXPECT_EQ(surface->GetArrayLevels(), 2u);
        // The level count and the pitch are not constructor arguments; without memory they stand
        // at 1 and 0.
        EXPECT_EQ(surface->GetLODs(), 1u);
        EXPECT_EQ(surface->GetPitch(), 0u);
        EXPECT_EQ(surface->GetAllocationType(), RESOURCE_ALLOCATION_TYPE_SURFACE);
        EXPECT_EQ(surface->GetResourceType(), RESOURCE_TYPE_SURFACE_2D);
        EXPECT_EQ(surface->GetBinding(), 0x3Fu);

        // The initializer runs left, right, top, bottom, as the checks below show: 639.5 is the
        // right edge and -1.0 the top. The values are stored as given, without clamping the
        // negative one.
        const SRectangle<float> cleared = {0.5f, 639.5f, -1.0f, 479.25f};
        surface->SetLastClearRectangle(cleared);
        surface->GetLastClearRectangle(rectangle);
        EXPECT_EQ(rectangle.left, 0.5f);
        EXPECT_EQ(rectangle.right, 639.5f);
        EXPECT_EQ(rectangle.top, -1.0f);
        EXPECT_EQ(rectangle.bottom, 479.25f);
        surface->SetLastClearValue(0.25f);
        EXPECT_EQ(surface->GetLastClearValue(), 0.25f);
        // Both flags are turned to the opposite of what the type gave them, which shows that they
        // can be changed apart from the type after construction.
        surface->SetHizEnabled(!hiz);
        surface->SetSeparateStencilEnabled(hiz);
        surface->SetHizBufferResolveRequired(true);
        surface->SetDepthBufferResolveRequired(true);
        EXPECT_EQ(surface->IsHizEnabled(), !hiz);
        EXPECT_EQ(surface->IsSeparateStencilEnabled(), hiz);
        EXPECT_TRUE(surface->IsHizBufferResolveRequired());
        EXPECT_TRUE(surface->IsDepthBufferResolveRequired());
        EXPECT_EQ(surface->SetGlobalData(nullptr), 2u);
        EXPECT_EQ(surface->AllocateResource(), 2u);
        EXPECT_EQ(surface->SetGlobalData(ghal.GlobalData()), 1u);
        // The surface has global data by now but no memory, so Delete must not call the front end,
        // even with the flags swapped.
        CPrivate2DResource::Delete(surface);
    }
    EXPECT_EQ(ghal.Calls().size(), callsBefore) << "nothing asked, nothing given back";
}

TEST_F(PrivateResourceTest, CreateUnderAllocationFailure)
{
    // Lets the front end provide surfaces, so that the only thing that can make the third Create
    // fail is the allocation failure itself.
    ghal.SetProvidesSurfaces(true);
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            CPrivateResource* page = nullptr;
            CPrivateResource* block = nullptr;
            CPrivate2DResource* surface = nullptr;
            point.Arm();
            const RETVAL a = CPrivateResource::Create(manager, PRIVATE_RESOURCE_TYPE_GPU_WRITTEN,
                                                      16, 0x10000, page, true);
            const RETVAL b =
                CPrivateResource::Create(manager, PRIVATE_RESOURCE_TYPE_STATE, 64, 0, block, false);
            const RETVAL c = CPrivate2DResource::Create(manager, PRIVATE_2D_RESOURCE_TYPE_HIZ, 8, 8,
                                                        8, 8, 1, 1, 0, surface);
            const bool fired = point.Disarm();
            // Adds up how many Creates returned 8. If the failure hits the second one, a is 1, b
            // is 8 and c is 1, giving 0 + 1 + 0 = 1. The other two must still succeed, and without
            // a failure the sum is 0.
            EXPECT_EQ((a == 8) + (b == 8) + (c == 8), fired ? 1 : 0);
            EXPECT_EQ(page != nullptr, a == 1);
            EXPECT_EQ(block != nullptr, b == 1);
            EXPECT_EQ(surface != nullptr, c == 1);
            // One of the three may be null here, and Delete has to accept that. The check after
            // them then finds all front-end memory returned.
            CPrivateResource::Delete(page);
            CPrivateResource::Delete(block);
            CPrivate2DResource::Delete(surface);
            EXPECT_EQ(ghal.LiveAllocations(), liveBefore);
        });
}
