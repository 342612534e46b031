// Tests of tSTD::CObject (reference counting, class allocation) and the deletion helpers
// SafeDelete and SafeDeleteArray.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texstate.h"
#include "GHAL3D/allocator"
#include "support/AllocFailure.h"
#include "tSTD/CLinkedList.h"
#include "tSTD/CObject.h"

// The base holds exactly its virtual-table pointer and the 64-bit count.
static_assert(sizeof(tSTD::CObject<GHAL3D::CAllocator>) == 16, "vptr + 64-bit count");
// Checked for a second allocator as well, since the allocator argument must not add a member to
// the base.
static_assert(sizeof(tSTD::CObject<__GFXallocator>) == 16, "vptr + 64-bit count");
// Natural layout: a node of a 32-bit element is base, element (padded), next, previous.
static_assert(sizeof(tSTD::CLinkedList<unsigned int, GHAL3D::CAllocator>::CNode) == 40, "");

namespace
{
// Ids in the order in which destructors ran, with -1 for a Plain. It is shared by the tests here,
// so SetUp has to empty it before its exact contents can be compared.
std::vector<int> gDestroyed;
// Counts constructions through either constructor and also supplies the ids of default-constructed
// objects.
int gConstructed = 0;

class Counted : public tSTD::CObject<GHAL3D::CAllocator>
{
public:
    // The old counter value becomes the id. After SetUp resets it, new Counted[3] gives the
    // elements ids 0, 1 and 2 in construction order.
    Counted() : m_Id(gConstructed++) {}
    explicit Counted(int id) : m_Id(id) { ++gConstructed; }
    ~Counted() override { gDestroyed.push_back(m_Id); }
    int m_Id;
};

// Not derived from CObject: goes back through the global delete.
struct Plain
{
    ~Plain() { gDestroyed.push_back(-1); }
};

class CObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gDestroyed.clear();
        gConstructed = 0;
        // Taking the baseline per test means that blocks already held before the test do not count
        // against it.
        m_Before = tSTD::AllocTest::Outstanding();
    }
    // Leak check for every test of this fixture: whatever the body took from the class allocator
    // must be back by now.
    void TearDown() override { EXPECT_EQ(tSTD::AllocTest::Outstanding(), m_Before); }
    int64_t m_Before = 0;
};
} // namespace

TEST_F(CObjectTest, ReleaseDeletesWhenTheCountReachesZero)
{
    Counted* object = new Counted(7);
    ASSERT_NE(object, nullptr);
    // A new object starts at 0 and not 1, so the creator owns no reference until it calls Acquire.
    EXPECT_EQ(object->GetRefCount(), 0u);
    EXPECT_EQ(object->Acquire(), 1u);
    EXPECT_EQ(object->Acquire(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_TRUE(gDestroyed.empty()) << "a count of 2 released leaves the object alive";
    EXPECT_EQ(object->GetRefCount(), 1u);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), m_Before + 1);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(gDestroyed, std::vector<int>{7});
}

TEST_F(CObjectTest, SafeAcquireAndSafeRelease)
{
    // The null-tolerant forms are static, so no member function is called on a null pointer; they
    // report a count of 0.
    EXPECT_EQ(Counted::SafeAcquire(nullptr), 0u);
    EXPECT_EQ(Counted::SafeRelease(nullptr), 0u);
    Counted* object = new Counted(3);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Counted::SafeAcquire(object), 1u);
    EXPECT_EQ(Counted::SafeAcquire(object), 2u);
    EXPECT_EQ(Counted::SafeRelease(object), 1u);
    EXPECT_EQ(Counted::SafeRelease(object), 0u);
    EXPECT_EQ(gDestroyed, std::vector<int>{3});
}

TEST_F(CObjectTest, CopiesStartWithCountZero)
{
    Counted a(1);
    // This reference is deliberately left unbalanced: a Release down to zero would delete an
    // object that lives on the stack.
    a.Acquire();
    Counted b(a);
    EXPECT_EQ(b.GetRefCount(), 0u);
    // Assignment must leave the count of the target alone. Taking over the 1 from a would claim a
    // reference to b that nobody holds.
    b = a;
    EXPECT_EQ(b.GetRefCount(), 0u);
    EXPECT_EQ(a.GetRefCount(), 1u);
}

TEST_F(CObjectTest, SafeDeleteNullsThePointer)
{
    Counted* none = nullptr;
    tSTD::SafeDelete(none);
    EXPECT_EQ(none, nullptr);

    Counted* object = new Counted(5);
    ASSERT_NE(object, nullptr);
    tSTD::SafeDelete(object);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(gDestroyed, std::vector<int>{5});

    // Through a base pointer the virtual destructor runs and the class allocator frees.
    tSTD::CObject<GHAL3D::CAllocator>* base = new Counted(6);
    // The static type is the base, so id 6 is recorded only if deletion dispatches to the
    // destructor of Counted.
    tSTD::SafeDelete(base);
    EXPECT_EQ(base, nullptr);

    Plain* plain = new Plain;
    tSTD::SafeDelete(plain);
    EXPECT_EQ(plain, nullptr);
    EXPECT_EQ(gDestroyed, (std::vector<int>{5, 6, -1}));
}

TEST_F(CObjectTest, SafeDeleteArrayDestroysLastToFirst)
{
    Counted* none = nullptr;
    tSTD::SafeDeleteArray(none);
    EXPECT_EQ(none, nullptr);

    Counted* array = new Counted[3];
    ASSERT_NE(array, nullptr);
    // Three elements share a single allocation, so the outstanding count rises by 1 and not by 3.
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), m_Before + 1) << "one block from the class allocator";
    tSTD::SafeDeleteArray(array);
    EXPECT_EQ(array, nullptr);
    // Ids follow construction order, so 2, 1, 0 shows destruction running from the last element
    // back.
    EXPECT_EQ(gDestroyed, (std::vector<int>{2, 1, 0}));

    // Arrays of lists (the stacks of SSA renaming) free their nodes too.
    using List = tSTD::CLinkedList<unsigned int, GHAL3D::CAllocator>;
    List* lists = new List[4];
    ASSERT_NE(lists, nullptr);
    for (int i = 0; i < 4; ++i)
    {
        // Gives each list a node of its own. If the array were freed without running the list
        // destructors, TearDown would find these nodes outstanding.
        lists[i].Add(1u);
    }
    tSTD::SafeDeleteArray(lists);
    EXPECT_EQ(lists, nullptr);
}

TEST_F(CObjectTest, FailedNewYieldsNullWithoutConstructing)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            // The callback runs repeatedly while gConstructed keeps growing, so each round
            // measures from its own starting value.
            const int constructed = gConstructed;
            p.Arm();
            Counted* object = new Counted(1);
            Counted* array = new Counted[2];
            const bool failed = p.Disarm();
            if (failed)
            {
                EXPECT_TRUE(object == nullptr || array == nullptr);
            }
            // If the single object fails and the array succeeds, the difference must be 0 + 2 = 2.
            // A constructor run on a null result would break this sum.
            EXPECT_EQ(gConstructed - constructed, (object ? 1 : 0) + (array ? 2 : 0));
            tSTD::SafeDelete(object);
            tSTD::SafeDeleteArray(array);
        });
}
