// Tests of the object convention (CompleteCreate, AdoptCreated, MoveReference and
// DeleteObject) and of the named result words.
#include <gtest/gtest.h>

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

using namespace GHAL3D;

namespace
{
// Checks how objects are created, adopted, shared and released through reference counts, using a
// probe class whose Initialize answers whatever the test chose. The probe notes during Initialize
// what the creator's pointer and the count looked like, which cannot be seen from outside
// afterwards. Its destructor raises this counter, which the tests share, so a test sets it to 0
// just before the release it wants to observe.
int g_Destroyed = 0;

// Answers a chosen result from Initialize and notes what its creator's pointer held then.
class CProbe : public tSTD::CObject<CAllocator>
{
public:
    // watched is the address of the creator's own out pointer, so that variable has to exist
    // before the probe is made and stay alive through Initialize.
    CProbe(RETVAL answer, CProbe* const* watched) : m_Answer(answer), m_pWatched(watched) {}
    ~CProbe() override { ++g_Destroyed; }
    RETVAL Initialize()
    {
        seenInOut = *m_pWatched == this;
        seenCount = GetRefCount();
        return m_Answer;
    }
    bool seenInOut = false;
    uint64_t seenCount = 0;

private:
    RETVAL m_Answer;
    CProbe* const* m_pWatched;
};
} // namespace

TEST(ObjectLifetime, CreateHandsOutTheObjectWithOneReference)
{
    CProbe* out = nullptr;
    CProbe* probe = new CProbe(RETVAL_SUCCESS, &out);
    EXPECT_EQ(CompleteCreate(probe, out), 1u);
    EXPECT_EQ(out, probe);
    EXPECT_EQ(out->GetRefCount(), 1u);
    // Stored in the caller's pointer and referenced before Initialize ran.
    EXPECT_TRUE(out->seenInOut);
    EXPECT_EQ(out->seenCount, 1u);
    g_Destroyed = 0;
    DeleteObject(out);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(g_Destroyed, 1);
    // The pointer was nulled by the first call, so deleting again does nothing and the counter
    // stays at 1.
    DeleteObject(out);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(g_Destroyed, 1);
}

TEST(ObjectLifetime, AFailingInitializeReleasesTheObjectAndPassesItsWordOn)
{
    const int64_t before = tSTD::AllocTest::Outstanding();
    // All four words have bit 0 clear; 2, 0x14 and 0xFFFFFFFE show that a non-zero answer can
    // still be a failure.
    for (RETVAL answer : {RETVAL(0), RETVAL(2), RETVAL(0x14), RETVAL(0xFFFFFFFEu)})
    {
        CProbe* out = nullptr;
        g_Destroyed = 0;
        EXPECT_EQ(CompleteCreate(new CProbe(answer, &out), out), answer);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(g_Destroyed, 1);
    }
    // Any word with bit 0 set is a success and is passed on whole.
    CProbe* out = nullptr;
    // 0x40001 is 0x40000 with bit 0 set, so the object is kept and the extra bit reaches the
    // caller.
    EXPECT_EQ(CompleteCreate(new CProbe(0x40001u, &out), out), 0x40001u);
    EXPECT_NE(out, nullptr);
    DeleteObject(out);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
}

TEST(ObjectLifetime, NoStorageIsOutOfSystemMemory)
{
    // Starts as a non-null pointer that is not dereferenced, to prove that the call nulls it.
    CProbe* out = reinterpret_cast<CProbe*>(&g_Destroyed);
    EXPECT_EQ(CompleteCreate(static_cast<CProbe*>(nullptr), out), 8u);
    EXPECT_EQ(out, nullptr);
}

TEST(ObjectLifetime, AdoptingHandsOutTheObjectWithOneReferenceWithoutInitializing)
{
    CProbe* out = nullptr;
    // With this answer creation would fail if Initialize ran, so the result 1 shows that it did
    // not.
    CProbe* probe = new CProbe(RETVAL_FAILED, &out);
    EXPECT_EQ(AdoptCreated(probe, out), 1u);
    EXPECT_EQ(out, probe);
    EXPECT_EQ(out->GetRefCount(), 1u);
    EXPECT_FALSE(out->seenInOut) << "Initialize did not run";
    DeleteObject(out);

    out = reinterpret_cast<CProbe*>(&g_Destroyed);
    EXPECT_EQ(AdoptCreated(static_cast<CProbe*>(nullptr), out), 8u);
    EXPECT_EQ(out, nullptr);
}

TEST(ObjectLifetime, MovingAReferenceTakesTheNewOneAndDropsTheOld)
{
    CProbe* first = nullptr;
    CProbe* second = nullptr;
    ASSERT_EQ(CompleteCreate(new CProbe(RETVAL_SUCCESS, &first), first), 1u);
    ASSERT_EQ(CompleteCreate(new CProbe(RETVAL_SUCCESS, &second), second), 1u);
    CProbe* slot = nullptr;
    EXPECT_TRUE(MoveReference(slot, first));
    EXPECT_EQ(slot, first);
    EXPECT_EQ(first->GetRefCount(), 2u);
    // Taking a new reference to the same object would raise the count to 3; false tells the caller
    // that nothing changed.
    EXPECT_FALSE(MoveReference(slot, first)) << "the object it holds: nothing";
    EXPECT_EQ(first->GetRefCount(), 2u);
    EXPECT_TRUE(MoveReference(slot, second));
    EXPECT_EQ(first->GetRefCount(), 1u);
    EXPECT_EQ(second->GetRefCount(), 2u);

    // The slot's reference was the last: the old object goes.
    DeleteObject(second);
    // The creator's reference has just gone, so the slot alone keeps the second object alive.
    g_Destroyed = 0;
    EXPECT_TRUE(MoveReference(slot, static_cast<CProbe*>(nullptr)));
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(g_Destroyed, 1);
    EXPECT_FALSE(MoveReference(slot, static_cast<CProbe*>(nullptr)));
    DeleteObject(first);
}

TEST(RETVAL, NamedWordsAndTheSuccessTest)
{
    EXPECT_EQ(RETVAL_FAILED, 0u);
    EXPECT_EQ(RETVAL_SUCCESS, 1u);
    EXPECT_EQ(RETVAL_UNSUPPORTED, 2u);
    EXPECT_EQ(RETVAL_FLUSH, 4u);
    EXPECT_EQ(RETVAL_OUT_OF_SYSTEM_MEMORY, 8u);
    // This value is decimal 10, not 0x10. Apart from RETVAL_SUCCESS all the words checked here are
    // even, so they count as failures.
    EXPECT_EQ(RETVAL_STATE_PROCESSOR_UNSUPPORTED, 10u);
    EXPECT_EQ(RETVAL_OUT_OF_VIDEO_MEMORY, 16u);
    EXPECT_EQ(RETVAL_PRIVATE_MEMORY_REFUSED, 0x14u);
    EXPECT_EQ(RETVAL_HEAP_FULL, 0x10000u);
    EXPECT_EQ(RETVAL_LINEAR_HEAP_FULL, 0x40000u);
    // Only bit 0 decides.
    EXPECT_TRUE(Succeeded(1));
    EXPECT_TRUE(Succeeded(0xFFFFFFFFu));
    EXPECT_FALSE(Succeeded(0));
    EXPECT_FALSE(Succeeded(0xFFFFFFFEu));
}
