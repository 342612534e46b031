// Tests of the cache base's handle sets and least-recently-used queue: attaching and detaching
// in both directions, the handles that record nothing, the queue's one node per entry, the
// teardown of a set array, the tree shape of a removal, and the allocating operations under
// allocation failure.
#include <vector>

#include <gtest/gtest.h>

#include "support/CStandInStateCacheData.h"
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"
#include "support/AllocFailure.h"
#include "support/StateCacheHandleSets.h"

using namespace GHAL3D;

namespace
{
typedef CStateProcessorCache Base;
typedef Base::CHandleSet Set;
typedef Base::CHandleSetArray SetArray;
typedef Base::CLeastRecentlyUsedQueue Queue;

struct Key4
{
    unsigned int w;
    GFX_STATE_CACHE_KEY_EQUALITY(Key4)
};
typedef CStandInStateCacheData<Key4> Entry;

using gfxtest::Contents;
using gfxtest::Members;
typedef std::vector<unsigned int> List;

struct HandleSetTest : ::testing::Test
{
    ~HandleSetTest() override
    {
        Base::DeleteStateArray(states);
        Base::DeleteStateArray(pipelines);
    }
    SetArray states{256};
    SetArray pipelines{256};
};
} // namespace

TEST(CStateProcessorCacheTest, IsHandleEnabledRejectsNoneAndInvalid)
{
    EXPECT_FALSE(Base::IsHandleEnabled(0));
    EXPECT_FALSE(Base::IsHandleEnabled(0xFFFFFFFF));
    EXPECT_TRUE(Base::IsHandleEnabled(1));
    EXPECT_TRUE(Base::IsHandleEnabled(0xFFFFFFFE));
}

TEST_F(HandleSetTest, AttachingFillsBothSetsOnceAndDisabledHandlesRecordNothing)
{
    EXPECT_EQ(Base::AttachCacheHandleToStateHandle(5, pipelines, 3, states), 1u);
    EXPECT_EQ(Members(states.GetElement(3)), List{5});
    EXPECT_EQ(Members(pipelines.GetElement(5)), List{3});
    EXPECT_EQ(states.GetElement(3)->GetRefCount(), 1u);
    EXPECT_EQ(Base::AttachCacheHandleToStateHandle(5, pipelines, 3, states), 1u);
    EXPECT_EQ(Members(states.GetElement(3)), List{5});
    EXPECT_EQ(Members(pipelines.GetElement(5)), List{3});

    for (unsigned int api : {0u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(Base::AttachCacheHandleToStateHandle(7, pipelines, api, states), 1u);
    }
    EXPECT_EQ(Base::AttachCacheHandleToStateHandle(0, pipelines, 4, states), 1u);
    EXPECT_EQ(pipelines.GetElement(7), nullptr);
    EXPECT_EQ(pipelines.GetElement(0), nullptr);
    EXPECT_EQ(states.GetElement(4), nullptr);
    EXPECT_EQ(states.GetElement(0), nullptr);

    // Handles beyond the 256 elements grow the arrays.
    EXPECT_EQ(Base::AttachCacheHandleToStateHandle(300, pipelines, 1000, states), 1u);
    EXPECT_EQ(Members(states.GetElement(1000)), List{300});
    EXPECT_EQ(Members(pipelines.GetElement(300)), List{1000});
}

TEST_F(HandleSetTest, DetachingAPipelineEmptiesItsSetAndLeavesTheObjectsSets)
{
    for (unsigned int api : {3u, 8u, 1u})
    {
        Base::AttachCacheHandleToStateHandle(5, pipelines, api, states);
    }
    Base::AttachCacheHandleToStateHandle(6, pipelines, 3, states);
    Base::DetachCacheHandleFromStateArray(5, pipelines, states);
    EXPECT_EQ(pipelines.GetElement(5), nullptr);
    EXPECT_EQ(Members(states.GetElement(3)), List{6});
    ASSERT_NE(states.GetElement(8), nullptr);
    EXPECT_EQ(Members(states.GetElement(8)), List{});
    EXPECT_EQ(Members(states.GetElement(1)), List{});
    EXPECT_EQ(Members(pipelines.GetElement(6)), List{3});

    // Nothing for a pipeline without a set or beyond the array.
    Base::DetachCacheHandleFromStateArray(5, pipelines, states);
    Base::DetachCacheHandleFromStateArray(100000, pipelines, states);
    SetArray bare;
    Base::DetachCacheHandleFromStateArray(1, bare, states);
    EXPECT_EQ(Members(states.GetElement(3)), List{6});
}

TEST_F(HandleSetTest, DetachingAnObjectEmptiesItsSetAndTakesItOutOfEachPipelinesSet)
{
    for (unsigned int pipeline : {5u, 2u, 9u})
    {
        Base::AttachCacheHandleToStateHandle(pipeline, pipelines, 3, states);
    }
    Base::AttachCacheHandleToStateHandle(2, pipelines, 4, states);
    Base::DetachStateHandleFromCacheArray(3, pipelines, states);
    EXPECT_EQ(states.GetElement(3), nullptr);
    EXPECT_EQ(Members(pipelines.GetElement(2)), List{4});
    EXPECT_EQ(Members(pipelines.GetElement(5)), List{});
    EXPECT_EQ(Members(pipelines.GetElement(9)), List{});
    Base::DetachStateHandleFromCacheArray(3, pipelines, states);
    Base::DetachStateHandleFromCacheArray(70000, pipelines, states);
}

TEST_F(HandleSetTest, CreateStateArrayHandleListMakesOneEmptySetPerObject)
{
    EXPECT_EQ(Base::CreateStateArrayHandleList(4, states), 1u);
    Set* set = states.GetElement(4);
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->IsEmpty());
    Base::AttachCacheHandleToStateHandle(9, pipelines, 4, states);
    EXPECT_EQ(Base::CreateStateArrayHandleList(4, states), 1u);
    EXPECT_EQ(states.GetElement(4), set);
    EXPECT_EQ(Members(set), List{9});
    EXPECT_EQ(Base::CreateStateArrayHandleList(600, states), 1u);
    EXPECT_NE(states.GetElement(600), nullptr);
}

TEST_F(HandleSetTest, RemovingANodeWithTwoChildrenPromotesItsInOrderPredecessor)
{
    // Pipeline 50 is attached to objects in this order, so the set of pipeline 50 is the tree
    // 40 (20 (10, 30 (25, -)), 60); detaching object 40 removes the root.
    for (unsigned int api : {40u, 20u, 60u, 10u, 30u, 25u})
    {
        Base::AttachCacheHandleToStateHandle(50, pipelines, api, states);
    }
    Base::DetachStateHandleFromCacheArray(40, pipelines, states);
    const Set* set = pipelines.GetElement(50);
    ASSERT_NE(set, nullptr);
    const Set::CNode* root = set->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->m_Key, 30u);
    ASSERT_NE(root->m_pSmaller, nullptr);
    EXPECT_EQ(root->m_pSmaller->m_Key, 20u);
    ASSERT_NE(root->m_pSmaller->m_pGreater, nullptr);
    EXPECT_EQ(root->m_pSmaller->m_pGreater->m_Key, 25u);
    ASSERT_NE(root->m_pGreater, nullptr);
    EXPECT_EQ(root->m_pGreater->m_Key, 60u);
    EXPECT_EQ(Members(set), (List{10, 20, 25, 30, 60}));
}

TEST(CStateProcessorCacheTest, DeleteStateArraySkipsElementZeroAndKeepsTheArray)
{
    SetArray one(1);
    Set* zero = new Set;
    zero->Acquire();
    one.SetElement(0, zero);
    Base::DeleteStateArray(one);
    EXPECT_EQ(one.GetElement(0), zero);

    SetArray array(8);
    array.SetElement(0, zero);
    SetArray partners(8);
    Base::AttachCacheHandleToStateHandle(1, partners, 2, array);
    Base::AttachCacheHandleToStateHandle(3, partners, 2, array);
    Base::CreateStateArrayHandleList(7, array);
    Base::DeleteStateArray(array);
    EXPECT_EQ(array.GetSize(), 8u);
    EXPECT_EQ(array.GetElement(0), zero);
    for (unsigned int i = 1; i < 8; ++i)
    {
        EXPECT_EQ(array.GetElement(i), nullptr) << i;
    }
    zero->Release();
    Base::DeleteStateArray(partners);
}

TEST(CStateProcessorCacheTest, TheQueueHoldsOneNodePerEntryTheNewestAtTheFront)
{
    Queue queue;
    Entry a(nullptr, Key4{1});
    Entry b(nullptr, Key4{2});
    Entry c(nullptr, Key4{3});
    EXPECT_EQ(a.GetIterator().GetNode(), nullptr);
    EXPECT_EQ(Base::UpdateLeastRecentlyUsedQueue(1, queue, &a), 1u);
    EXPECT_EQ(Base::UpdateLeastRecentlyUsedQueue(2, queue, &b), 1u);
    EXPECT_EQ(Base::UpdateLeastRecentlyUsedQueue(3, queue, &c), 1u);
    EXPECT_EQ(Contents(queue), (List{3, 2, 1}));
    EXPECT_EQ(Base::UpdateLeastRecentlyUsedQueue(1, queue, &a), 1u);
    EXPECT_EQ(Base::UpdateLeastRecentlyUsedQueue(1, queue, &a), 1u);
    EXPECT_EQ(Contents(queue), (List{1, 3, 2}));
    EXPECT_EQ(*a.GetIterator(), 1u);
    EXPECT_EQ(a.GetIterator(), queue.Begin());
    // Pop yields the least recently used.
    EXPECT_EQ(queue.Pop(), 2u);
    // An entry whose position is the queue's end is simply pushed.
    b.SetIterator(queue.End());
    EXPECT_EQ(Base::UpdateLeastRecentlyUsedQueue(2, queue, &b), 1u);
    EXPECT_EQ(Contents(queue), (List{2, 1, 3}));
}

TEST(CStateProcessorCacheTest, SetsAndQueueNodesUnderAllocationFailure)
{
    // Attaching: 8 with neither direction of the pair recorded (a pipeline left in an
    // object's set alone would outlive its detaching), or 1 with both; nothing recorded
    // before is lost.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            SetArray states(4);
            SetArray pipelines(4);
            Base::AttachCacheHandleToStateHandle(1, pipelines, 2, states);
            p.Arm();
            const RETVAL result = Base::AttachCacheHandleToStateHandle(6, pipelines, 9, states);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(Members(states.GetElement(9)), List{});
                EXPECT_EQ(Members(pipelines.GetElement(6)), List{});
                Base::DetachCacheHandleFromStateArray(6, pipelines, states);
                EXPECT_EQ(pipelines.GetElement(6), nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(Members(states.GetElement(9)), List{6});
                EXPECT_EQ(Members(pipelines.GetElement(6)), List{9});
            }
            EXPECT_EQ(Members(states.GetElement(2)), List{1});
            EXPECT_EQ(Members(pipelines.GetElement(1)), List{2});
            Base::DeleteStateArray(states);
            Base::DeleteStateArray(pipelines);
        });

    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            SetArray states(4);
            p.Arm();
            const RETVAL result = Base::CreateStateArrayHandleList(40, states);
            const bool failed = p.Disarm();
            EXPECT_EQ(result, failed ? 8u : 1u);
            EXPECT_EQ(states.GetElement(40) != nullptr, !failed);
            Base::DeleteStateArray(states);
        });

    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Queue queue;
            Entry a(nullptr, Key4{1});
            p.Arm();
            const RETVAL result = Base::UpdateLeastRecentlyUsedQueue(4, queue, &a);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(a.GetIterator().GetNode(), nullptr);
                EXPECT_TRUE(queue.IsEmpty());
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(Contents(queue), List{4});
            }
            // Moving an entry already queued takes no new node.
            Base::UpdateLeastRecentlyUsedQueue(4, queue, &a);
            p.Arm();
            EXPECT_EQ(Base::UpdateLeastRecentlyUsedQueue(4, queue, &a), 1u);
            EXPECT_FALSE(p.Disarm());
        });
}
