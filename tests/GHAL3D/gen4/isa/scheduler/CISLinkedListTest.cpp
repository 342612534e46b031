// Tests of the scheduler's pooled list: the ring's shape, insertion and removal order, a
// failed insertion, emptying with and without releasing the elements, and the memory
// statistics made beside the pool.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/scheduler/CISLinkedList.h"
#include "GHAL3D/gen4/isa/scheduler/CMemStatsEn.h"
#include "SchedulerTestSupport.h"
#include "support/AllocFailure.h"

using namespace GHAL3D::ISAScheduler;

namespace
{
typedef CISLinkedList<int> CIntList;

// Goes through the const iterator, while ValuesBackwards uses the mutable one, so comparing the
// two results covers both iterators as well as both link directions.
std::vector<int> Values(const CIntList& list)
{
    std::vector<int> out;
    for (CIntList::CConstIterator it = list.Begin(); it != list.End(); ++it)
    {
        out.push_back(*it);
    }
    return out;
}

// The same walked backwards from the end node.
std::vector<int> ValuesBackwards(CIntList& list)
{
    std::vector<int> out;
    // Starts on the end node, so the first decrement lands on the last entry. The ring closes
    // there too: stepping back from the first entry returns to the end node and stops the loop,
    // and an empty list stops at once. Inserting at the front of the vector restores forward
    // order, so the result compares directly with Values.
    CIntList::CIterator it = list.End();
    while (--it != list.End())
    {
        out.insert(out.begin(), *it);
    }
    return out;
}

// A pooled object that counts its destructions.
class CCounted : public CISPooledObject
{
public:
    CCounted(CISPoolAllocator& pool, int& destroyed) : CISPooledObject(pool), m_Destroyed(destroyed)
    {
    }
    ~CCounted() override { ++m_Destroyed; }

private:
    // Refers to the test's own counter, which therefore has to outlive the object and can still be
    // read after the object is gone.
    int& m_Destroyed;
};

struct Pooled
{
    // Declared before stats, which is built from it. Members are destroyed in reverse order, so
    // the statistics go while the pool still exists.
    CISPoolAllocator pool;
    CMemStatsEn<> stats{pool};
};
} // namespace

TEST(CISLinkedListTest, RingShapeOfEmptyAndOneEntryLists)
{
    Pooled p;
    CIntList list(p.pool);
    EXPECT_TRUE(list.IsEmpty());
    // The end node belongs to the ring but holds no element. In an empty list it stands in for the
    // first node and links to itself in both directions.
    EXPECT_EQ(list.GetFirstNode(), list.GetEndNode());
    EXPECT_EQ(list.GetEndNode()->m_pNext, list.GetEndNode());
    EXPECT_EQ(list.GetEndNode()->m_pPrev, list.GetEndNode());
    EXPECT_TRUE(list.Begin() == list.End());

    ASSERT_TRUE(list.Add(7));
    EXPECT_EQ(list.GetCount(), 1u);
    const CIntList::Node* node = list.GetFirstNode();
    EXPECT_NE(node, list.GetEndNode());
    EXPECT_EQ(list.GetEndNode()->m_pNext, node) << "first";
    EXPECT_EQ(list.GetEndNode()->m_pPrev, node) << "and last";
    EXPECT_EQ(node->m_pNext, list.GetEndNode());
    EXPECT_EQ(node->m_pPrev, list.GetEndNode());

    // Removing the sole entry has to bring back exactly the empty shape checked at the start,
    // including the first-node pointer, or a later walk would enter a released node.
    list.Remove(list.Begin());
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetFirstNode(), list.GetEndNode());
    EXPECT_EQ(list.GetEndNode()->m_pNext, list.GetEndNode());
    EXPECT_EQ(list.GetEndNode()->m_pPrev, list.GetEndNode());
}

TEST(CISLinkedListTest, InsertionPositionDecidesTheOrder)
{
    Pooled p;
    CIntList list(p.pool);
    ASSERT_TRUE(list.Add(list.End(), 1)); // program order at the back
    ASSERT_TRUE(list.Add(list.End(), 2));
    ASSERT_TRUE(list.Add(0)); // newest first at the front
    // The list is 0, 1, 2 here. After two steps the iterator stands on the entry holding 2, the
    // third one despite its name, so adding 5 there gives 0, 1, 5, 2.
    CIntList::CIterator second = list.Begin();
    ++second;
    ++second;
    ASSERT_TRUE(list.Add(second, 5)); // before the entry holding 2
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 5, 2}));
    EXPECT_EQ(ValuesBackwards(list), Values(list)) << "prev links mirror next links";
    EXPECT_EQ(list.GetCount(), 4u);

    // Removing the first entry moves the first pointer on; a middle one relinks both sides.
    list.Remove(list.Begin());
    // This overload removes by value, the one above by iterator. Taking out 0 and then 5 leaves 1,
    // 2.
    list.Remove(5);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2}));
    EXPECT_EQ(ValuesBackwards(list), Values(list));
    EXPECT_EQ(list.GetEndNode()->m_pNext, list.GetFirstNode());
}

TEST(CISLinkedListTest, RemovingNothingChangesNothing)
{
    Pooled p;
    CIntList list(p.pool);
    ASSERT_TRUE(list.Add(list.End(), 1));
    ASSERT_TRUE(list.Add(list.End(), 2));
    // The end node must be refused: unlinking it would break the ring and lower the count for an
    // entry that does not exist.
    list.Remove(list.End());
    list.Remove(9);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2}));
    EXPECT_EQ(list.GetCount(), 2u);
}

TEST(CISLinkedListTest, FindAndRemoveTakeTheMatchNearestTheFront)
{
    Pooled p;
    CIntList list(p.pool);
    // The value 4 appears twice, so the search direction shows: removing the front one leaves 3,
    // 4, 5, while removing the other would leave 4, 3, 5.
    for (int v : {4, 3, 4, 5})
    {
        ASSERT_TRUE(list.Add(list.End(), v));
    }
    CIntList::CIterator found = list.Find(4);
    ASSERT_TRUE(found != list.End());
    EXPECT_TRUE(found == list.Begin()) << "the nearer of the two entries holding 4";
    EXPECT_TRUE(list.Find(8) == list.End());
    const CIntList& constant = list;
    EXPECT_TRUE(constant.Find(5) != constant.End());
    list.Remove(4);
    EXPECT_EQ(Values(list), (std::vector<int>{3, 4, 5}));
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetFirstNode(), list.GetEndNode());
}

TEST(CISLinkedListTest, FailedAddLeavesTheListUnchanged)
{
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            Pooled p;
            CIntList list(p.pool);
            ASSERT_TRUE(list.Add(list.End(), 1));
            ASSERT_TRUE(list.Add(list.End(), 2));
            // Fills the node chunk so that the next Add has to ask for a new one, which is the
            // allocation that can fail.
            gfxtest::UseUpChunk(p.pool, sizeof(CIntList::Node));
            point.Arm();
            const bool front = list.Add(0);
            // Runs even when the first Add failed. The failure hits one allocation, so this call
            // gets its chunk and shows that the list still works after a failed insertion.
            const bool back = list.Add(list.End(), 3);
            if (point.Disarm())
            {
                EXPECT_FALSE(front) << "the first entry needs the new chunk";
                EXPECT_TRUE(back);
                EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
                EXPECT_EQ(ValuesBackwards(list), Values(list));
            }
            else
            {
                EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 3}));
            }
        });
    EXPECT_GE(failures, 1u) << "an allocation was failed";
}

TEST(CISLinkedListTest, RemoveAllReleasesOneReferenceOnlyWhenAsked)
{
    Pooled p;
    int destroyed = 0;
    CCounted* a = new (p.pool) CCounted(p.pool, destroyed);
    CCounted* b = new (p.pool) CCounted(p.pool, destroyed);
    ASSERT_NE(b, nullptr);
    // A new pooled object starts without a reference, so this one call gives a the count of 1
    // checked below, and b ends up with 2.
    a->Acquire();
    b->Acquire();
    b->Acquire(); // b has a second holder

    CISLinkedList<CCounted*>* list = new (p.pool) CISLinkedList<CCounted*>(p.pool);
    ASSERT_NE(list, nullptr);
    list->Acquire();
    ASSERT_TRUE(list->Add(a));
    ASSERT_TRUE(list->Add(b));
    // Add takes no reference of its own and false releases none, so a still counts 1 after being
    // listed and taken out.
    LinkedListRemoveAll<CISLinkedList<CCounted*>, CCounted>(*list, false);
    EXPECT_TRUE(list->IsEmpty());
    EXPECT_EQ(destroyed, 0) << "the elements live on";
    EXPECT_EQ(a->GetRefCount(), 1u);

    ASSERT_TRUE(list->Add(a));
    ASSERT_TRUE(list->Add(b));
    // Passing true drops one reference per entry: a goes from 1 to 0 and is destroyed, b from 2 to
    // 1 and stays until the Release below.
    LinkedListRemoveAll<CISLinkedList<CCounted*>, CCounted>(*list, true);
    EXPECT_TRUE(list->IsEmpty());
    EXPECT_EQ(destroyed, 1) << "a lost its last reference, b one of two";
    EXPECT_EQ(b->GetRefCount(), 1u);
    b->Release();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(list->Release(), 0u) << "a pooled list goes back to its pool";
}

TEST(CMemStatsEnTest, MadeBeforeTheFirstAllocationItFreesNothing)
{
    // Measured first because the counter covers the whole process; the checks below compare
    // against this value, not against zero.
    const int64_t before = tSTD::AllocTest::Outstanding();
    {
        CISPoolAllocator pool;
        int64_t held = 0;
        {
            // The inner scope ends the statistics while the pool is still alive, so anything they
            // freed would show as a drop below held.
            CMemStatsEn<> stats(pool);
            for (unsigned int i = 0; i < CMemStatsEn<>::kPoolCount; ++i)
            {
                EXPECT_EQ(stats.GetPool(i).m_pChunks, nullptr) << "no chunk yet in class " << i;
                EXPECT_EQ(stats.GetPool(i).m_BlockSize, CISPoolAllocator::m_cPoolSizes[i]);
            }
            // The four sizes fall into four different classes, so each request needs its own
            // chunk, which makes the expected rise exactly 4.
            for (unsigned long size : {8ul, 40ul, 200ul, 1000ul})
            {
                ASSERT_NE(pool.LocalAllocate(size), nullptr);
            }
            held = tSTD::AllocTest::Outstanding();
            EXPECT_EQ(held, before + 4) << "one chunk per class used";
        }
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), held) << "the statistics gave nothing back";
    }
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before) << "the pool gave every chunk back once";
}

TEST(CMemStatsEnTest, MadeLateItStillLeavesThePoolsChunksToThePool)
{
    // A statistics object over a pool that already holds chunks sees them, but freeing them
    // would free them twice: the pool's destruction is their only release.
    const int64_t before = tSTD::AllocTest::Outstanding();
    {
        CISPoolAllocator pool;
        // The 24 bytes land in class 1, the one read below, so a chunk already exists when the
        // statistics are made.
        ASSERT_NE(pool.LocalAllocate(24), nullptr);
        {
            CMemStatsEn<> stats(pool);
            EXPECT_NE(stats.GetPool(1).m_pChunks, nullptr);
        }
        // One chunk is still outstanding after the statistics are gone. It is given back when the
        // outer scope destroys the pool, which brings the count back to its starting value.
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), before + 1);
    }
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
}
