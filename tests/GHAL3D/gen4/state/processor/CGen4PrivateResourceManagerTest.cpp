// Tests of the Gen4 resource manager: the class of each family, the counted references of its
// seven members, the tags stamped after a primitive and at a submission, the locks of the
// indirect-state heaps with the persistent resources, its teardown, and creation under
// allocation failure.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "support/AllocFailure.h"
#include "support/Gen4IndirectStateFixture.h"

using namespace GHAL3D;
using gfxtest::Gen4IndirectStateHarness;

namespace
{
// The seven members: a setter and a getter each.
struct Member
{
    const char* name;
    // Picks the expected pipe tag in the tag test: after UpdateDependencyList a stream buffer
    // carries the current tag, the other three members still carry 0.
    bool streamBuffer;
    std::function<void(CGen4PrivateResourceManager&, CPrivateResource*)> set;
    std::function<CPrivateResource*(const CGen4PrivateResourceManager&)> get;
};

// The order is relied on: three single members first, then stream buffers 0 to 3, so stream buffer
// i sits at position 3 + i. The tag test addresses its resources that way.
std::vector<Member> Members()
{
    typedef CGen4PrivateResourceManager RM;
    std::vector<Member> members = {
        {"system-thread buffer", false,
         [](RM& rm, CPrivateResource* r) { rm.SetActiveSystemThreadBuffer(r); },
         [](const RM& rm) { return rm.GetActiveSystemThreadBuffer(); }},
        {"surface-state heap", false,
         [](RM& rm, CPrivateResource* r) { rm.SetActiveSurfaceStateHeap(r); },
         [](const RM& rm) { return rm.GetActiveSurfaceStateHeap(); }},
        {"general-state heap", false,
         [](RM& rm, CPrivateResource* r) { rm.SetActiveGeneralStateHeap(r); },
         [](const RM& rm) { return rm.GetActiveGeneralStateHeap(); }},
    };
    for (unsigned int i = 0; i < 4; ++i)
    {
        // The index is captured by value because the lambdas are called long after the loop
        // variable is gone.
        members.push_back({"stream buffer", true,
                           [i](RM& rm, CPrivateResource* r)
                           { rm.SetActiveStreamBufferIndex(i, r); },
                           [i](const RM& rm) { return rm.GetActiveStreamBufferIndex(i); }});
    }
    return members;
}

struct Gen4ResourceManagerTest : ::testing::Test
{
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs with a null rm.
        ASSERT_EQ(h.Create(), 1u);
        rm = h.Resources();
    }
    // A resource with the test's reference.
    CPrivateResource* NewResource()
    {
        CPrivateResource* r = nullptr;
        // EXPECT, not ASSERT: the fatal macros return without a value and compile only in void
        // functions.
        EXPECT_EQ(CPrivateResource::Create(rm, PRIVATE_RESOURCE_TYPE_GPU_WRITTEN, 4096, 0x1003F, r,
                                           false),
                  1u);
        return r;
    }

    Gen4IndirectStateHarness h;
    // Borrowed from the harness's context, not owned; it dangles once a test deletes that context.
    CGen4PrivateResourceManager* rm = nullptr;
};
} // namespace

TEST(Gen4ResourceManagerFactory, EveryGen4FamilyGetsTheGen4ResourceManager)
{
    const auto& row = DefaultInterfaceFactoryTable().resourceManager;
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        EXPECT_STREQ(row.For(family).implementation, "CGen4PrivateResourceManager");
        Gen4IndirectStateHarness h(family);
        ASSERT_EQ(h.Create(), 1u);
        // The row above only gives a name; the cast checks the type of the object the context
        // really built.
        EXPECT_NE(dynamic_cast<CGen4PrivateResourceManager*>(h.Context()->ResourceManager()),
                  nullptr);
        EXPECT_NE(h.Resources()->GetResourceTracker(), nullptr) << "the base's tag page";
    }
    // Family 5 has a row without an implementation, which is why the loop goes from 4 to 6.
    EXPECT_EQ(row.For(5).implementation, nullptr);
}

TEST_F(Gen4ResourceManagerTest, AMemberSetTwiceKeepsOneReferenceAndAReplacedOneIsReleased)
{
    for (const Member& member : Members())
    {
        SCOPED_TRACE(member.name);
        CPrivateResource* first = NewResource();
        CPrivateResource* second = NewResource();
        member.set(*rm, first);
        // Setting the same resource again must not add a reference: the count stays 2, the test's
        // and the member's. A setter that acquired without releasing the old value would give 3.
        member.set(*rm, first);
        EXPECT_EQ(member.get(*rm), first);
        EXPECT_EQ(first->GetRefCount(), 2u);
        member.set(*rm, second);
        EXPECT_EQ(first->GetRefCount(), 1u);
        EXPECT_EQ(second->GetRefCount(), 2u);
        member.set(*rm, nullptr);
        EXPECT_EQ(member.get(*rm), nullptr);
        EXPECT_EQ(second->GetRefCount(), 1u);
        // The member's reference is the last one: dropping the member destroys the resource.
        member.set(*rm, second);
        // Drops the test's reference, from 2 to 1, so the member alone keeps the resource until it
        // is set to null below.
        CPrivateResource::Delete(second);
        CPrivateResource::Delete(first);
        member.set(*rm, nullptr);
    }
    CPrivateResource* r = NewResource();
    // The first index past the range: the setter must ignore it without taking a reference, and
    // the getter answers null.
    rm->SetActiveStreamBufferIndex(4, r);
    EXPECT_EQ(r->GetRefCount(), 1u) << "only indices 0 to 3";
    EXPECT_EQ(rm->GetActiveStreamBufferIndex(4), nullptr);
    CPrivateResource::Delete(r);
}

TEST_F(Gen4ResourceManagerTest, TheTagsOfAPrimitiveAndOfASubmission)
{
    std::vector<CPrivateResource*> resources;
    const std::vector<Member> members = Members();
    for (const Member& member : members)
    {
        // The test keeps its own reference next to the member's, so the tags stay readable after a
        // member is unset.
        resources.push_back(NewResource());
        member.set(*rm, resources.back());
    }
    // Each call advances the pipeline tag by one, so the current tag is 5 afterwards.
    for (unsigned int i = 0; i < 5; ++i)
    {
        rm->UpdatePipelineTag();
    }

    // After a primitive only the stream buffers are busy until the current tag.
    rm->UpdateDependencyList();
    for (size_t i = 0; i < members.size(); ++i)
    {
        SCOPED_TRACE(i);
        const PIPETAG expected = members[i].streamBuffer ? 5 : 0;
        EXPECT_EQ(resources[i]->GetPipeTag(RESOURCE_ACCESS_READ), expected);
        EXPECT_EQ(resources[i]->GetPipeTag(RESOURCE_ACCESS_WRITE), expected);
    }

    // A submission gives all seven its memory tag, then runs the base's.
    rm->UpdateTagValues(0x77);
    for (size_t i = 0; i < members.size(); ++i)
    {
        EXPECT_EQ(resources[i]->GetTag(), 0x77u) << i;
    }
    // Seen only if the base's part ran too: the dispatch tag takes the pipeline tag reached so
    // far, 5.
    EXPECT_EQ(rm->GetDispatchTag(), 5u);
    EXPECT_EQ(rm->GetResourceTracker()->GetTag(), 0x77u);

    // Unset members are skipped.
    rm->SetActiveStreamBufferIndex(2, nullptr);
    // The sixth step: the tag is now 6, which tells a resource stamped again from one left at 5.
    rm->UpdatePipelineTag();
    rm->UpdateDependencyList();
    // Stream buffer 2 was unset before this update and keeps 5; stream buffer 3 is still bound and
    // moves to 6.
    EXPECT_EQ(resources[3 + 2]->GetPipeTag(RESOURCE_ACCESS_WRITE), 5u);
    EXPECT_EQ(resources[3 + 3]->GetPipeTag(RESOURCE_ACCESS_WRITE), 6u);
    for (CPrivateResource*& r : resources)
    {
        CPrivateResource::Delete(r);
    }
}

TEST_F(Gen4ResourceManagerTest, APersistentLockFailsWhenAHeapLockFailsAndBothHeapsAreTried)
{
    EXPECT_TRUE(rm->LockPersistentResources());
    EXPECT_TRUE(rm->UnlockPersistentResources());

    // Heaps whose memory is gone: their locks give no CPU address.
    gfxtest::CGen4IndirectStateMemoryManagerProbe* m = h.Manager();
    // The real heaps are kept so that they can be put back before the substitutes are deleted.
    CIndirectStateHeap* real[2] = {m->HeapField(INDIRECT_STATE_TYPE_GENERAL),
                                   m->HeapField(INDIRECT_STATE_TYPE_SURFACE)};
    CIndirectStateHeap* unmapped[2] = {};
    for (unsigned int t = 0; t < 2; ++t)
    {
        unmapped[t] = new CIndirectStateHeap(rm, 4096, m, 0);
        // The reference that the Delete at the end of the test drops; assigning the heap field is
        // a plain pointer write and takes none.
        unmapped[t]->Acquire();
        m->HeapField(static_cast<INDIRECT_STATE_TYPE>(t)) = unmapped[t];
    }
    EXPECT_FALSE(rm->LockPersistentResources());
    EXPECT_TRUE(unmapped[0]->IsLost());
    EXPECT_TRUE(unmapped[1]->IsLost()) << "tried although the first failed";

    m->HeapField(INDIRECT_STATE_TYPE_SURFACE) = real[1];
    EXPECT_FALSE(rm->LockPersistentResources()) << "one failing heap is enough";
    // With both real heaps back the lock succeeds again, so an earlier failure leaves nothing
    // behind, and the manager no longer points at the heaps deleted next.
    m->HeapField(INDIRECT_STATE_TYPE_GENERAL) = real[0];
    EXPECT_TRUE(rm->LockPersistentResources());
    for (CIndirectStateHeap*& heap : unmapped)
    {
        CIndirectStateHeap::Delete(heap);
    }
}

TEST(Gen4ResourceManager, WithoutAnIndirectStateManagerTheLocksAreTheBases)
{
    gfxtest::Gen4StateProcessorHarness h; // its cache double makes no manager
    // Must precede Create, which builds the resource manager from this table.
    h.Table().resourceManager = DefaultInterfaceFactoryTable().resourceManager;
    ASSERT_EQ(h.Create(), 1u);
    // Guards the premise: with an indirect-state manager present, the checks below would test the
    // other path.
    ASSERT_EQ(h.Cache().IndirectStateMemoryManager(), nullptr);
    CPrivateResourceManager* rm = h.Context()->ResourceManager();
    EXPECT_TRUE(rm->LockPersistentResources());
    EXPECT_TRUE(rm->UnlockPersistentResources());
}

TEST_F(Gen4ResourceManagerTest, TeardownReleasesEveryMember)
{
    std::vector<CPrivateResource*> resources;
    for (const Member& member : Members())
    {
        resources.push_back(NewResource());
        member.set(*rm, resources.back());
    }
    for (CPrivateResource* r : resources)
    {
        // The count is now 3: the test's, the member's and this one.
        r->Acquire(); // survives its creator's manager
    }
    CContext::Delete(h.context.p);
    for (CPrivateResource*& r : resources)
    {
        // Exactly one reference went with the manager, the member's; 3 would mean it was kept, 1
        // that it was released twice.
        EXPECT_EQ(r->GetRefCount(), 2u);
        r->Release();
        CPrivateResource::Delete(r);
    }
}

TEST_F(Gen4ResourceManagerTest, CreationUnderAllocationFailureLeavesNothing)
{
    // The count of injected failures must exceed 0, or creation allocated nothing and the failure
    // branch never ran.
    EXPECT_GT(gfxtest::ForEachAllocationFailure(
                  [&](gfxtest::AllocFailurePoint& p)
                  {
                      CPrivateResourceManager* made = nullptr;
                      // Armed only around Create, so that allocations made by the checks
                      // themselves cannot be the ones that fail.
                      p.Arm();
                      const RETVAL result = CPrivateResourceManager::Create(h.Context(), made);
                      // True when the failure was hit during Create: the result must then be 8
                      // with no object handed out. Otherwise creation ran to its end and must
                      // succeed.
                      if (p.Disarm())
                      {
                          EXPECT_EQ(result, 8u);
                          EXPECT_EQ(made, nullptr);
                      }
                      else
                      {
                          EXPECT_EQ(result, 1u);
                          EXPECT_NE(dynamic_cast<CGen4PrivateResourceManager*>(made), nullptr);
                      }
                      CPrivateResourceManager::Delete(made);
                  }),
              0u);
}
