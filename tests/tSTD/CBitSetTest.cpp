// Tests of tSTD::CBitSet and tSTD::CFastBitSet: growth by Set and UnSet, resizing inside
// and across word counts, Copy, the word operations, allocation failure.
#include <cstdint>

#include <gtest/gtest.h>

#include "GHAL3D/allocator"
#include "support/AllocFailure.h"
#include "tSTD/CBitSet.h"

namespace
{
using BitSet = tSTD::CBitSet<GHAL3D::CAllocator>;

// Every bit below size set.
void SetAll(BitSet& set, unsigned int size)
{
    // Callers pass the size the set already has, so these calls do not make it grow.
    for (unsigned int i = 0; i < size; ++i)
    {
        ASSERT_TRUE(set.Set(i));
    }
}

// Bits [from, to) as expected; bits beyond the size also read clear.
void ExpectRange(const BitSet& set, unsigned int from, unsigned int to, bool value)
{
    for (unsigned int i = from; i < to; ++i)
    {
        EXPECT_EQ(set.IsSet(i), value) << "bit " << i;
    }
}

// The invariant: nothing set from the size to the end of the last word.
void ExpectCleanTail(const BitSet& set)
{
    const unsigned int size = set.GetSize();
    if (size % 32 != 0)
    {
        // Reads the raw word because IsSet reports bits beyond the size as clear and would hide a
        // stale one. With size 41, word 1 is shifted right by 9 and must give 0. A size that is a
        // multiple of 32 has no tail, and its index would lie past the last word.
        EXPECT_EQ(set.GetWords()[size / 32] >> (size % 32), 0u) << "size " << size;
    }
}
} // namespace

TEST(CBitSetTest, Construction)
{
    BitSet empty(0);
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_EQ(empty.GetWords(), nullptr);
    // There is no word array here, so the index has to be checked against the size before any word
    // is read.
    EXPECT_FALSE(empty.IsSet(0));
    EXPECT_FALSE(empty.IsSet(1000));

    BitSet two(33);
    EXPECT_EQ(two.GetSize(), 33u);
    // Bits 0 to 31 fill the first word, and bit 32 alone needs the second.
    EXPECT_EQ(two.GetWordCount(), 2u);
    ASSERT_NE(two.GetWords(), nullptr);
    EXPECT_EQ(two.GetWords()[0], 0u);
    EXPECT_EQ(two.GetWords()[1], 0u);
}

TEST(CBitSetTest, SetAndUnSetBeyondTheSizeGrow)
{
    BitSet set(10);
    ASSERT_TRUE(set.Set(3));
    // The size becomes the index plus one, 41, and is not rounded up to a whole word. The set also
    // goes from one word to two, so bit 3 must be carried over.
    ASSERT_TRUE(set.Set(40));
    EXPECT_EQ(set.GetSize(), 41u);
    EXPECT_TRUE(set.IsSet(40));
    EXPECT_TRUE(set.IsSet(3));
    ExpectRange(set, 10, 40, false);
    ExpectCleanTail(set);

    BitSet other(10);
    // Clearing a bit outside the set changes no bit but still extends the size, just as Set does.
    ASSERT_TRUE(other.UnSet(50));
    EXPECT_EQ(other.GetSize(), 51u);
    ExpectRange(other, 0, 51, false);
}

TEST(CBitSetTest, CreateInsideTheWordCountKeepsTheWords)
{
    BitSet set(64);
    SetAll(set, 64);
    const uint32_t* words = set.GetWords();
    const uint64_t calls = tSTD::AllocTest::Calls();
    // Sizes 64 and 33 both need two words, so the array stays and only the size and the tail
    // change. Bits 33 to 63 were set and must be cleared.
    ASSERT_TRUE(set.Create(33));
    EXPECT_EQ(tSTD::AllocTest::Calls(), calls) << "no allocation inside the word count";
    EXPECT_EQ(set.GetWords(), words);
    EXPECT_EQ(set.GetSize(), 33u);
    ExpectRange(set, 0, 33, true);
    ExpectCleanTail(set);
    // Only bit 32 is left in the second word, as its lowest bit.
    EXPECT_EQ(set.GetWords()[1], 1u);

    // Growing across a word count: a new word array, the old bits kept, the rest clear.
    ASSERT_TRUE(set.Create(65));
    EXPECT_EQ(set.GetWordCount(), 3u);
    ExpectRange(set, 0, 33, true);
    ExpectRange(set, 33, 65, false);

    ASSERT_TRUE(set.Create(0));
    EXPECT_EQ(set.GetSize(), 0u);
    EXPECT_EQ(set.GetWords(), nullptr);
}

TEST(CBitSetTest, ShrinkingAcrossWordsMasksTheLastWord)
{
    BitSet set(100);
    SetAll(set, 100);
    // Four words shrink to two. The second word held bits 32 to 63, all set, so bits 40 to 63 must
    // be masked off; otherwise they would come back when the set grows again.
    ASSERT_TRUE(set.Create(40));
    EXPECT_EQ(set.GetWordCount(), 2u);
    ExpectRange(set, 0, 40, true);
    ExpectCleanTail(set);
    // Regrowing shows no stale bit.
    ASSERT_TRUE(set.Create(100));
    ExpectRange(set, 40, 100, false);
}

TEST(CBitSetTest, Copy)
{
    BitSet source(100);
    // The indices sit on both sides of word boundaries, plus the last valid bit.
    for (unsigned int i : {0u, 31u, 32u, 63u, 99u})
    {
        ASSERT_TRUE(source.Set(i));
    }
    BitSet target(10);
    // Bit 5 is not in the source, so its absence later shows that Copy replaces the old contents
    // and does not merge them.
    ASSERT_TRUE(target.Set(5));
    ASSERT_TRUE(target.Copy(source));
    EXPECT_EQ(target.GetSize(), 100u);
    EXPECT_TRUE(target == source);
    EXPECT_FALSE(target.IsSet(5));

    // Copying a smaller set shrinks the target to it.
    BitSet small(7);
    ASSERT_TRUE(small.Set(6));
    ASSERT_TRUE(target.Copy(small));
    EXPECT_TRUE(target == small);

    // Copying a set onto itself must not drop or clear the words before they are read.
    ASSERT_TRUE(source.Copy(source));
    EXPECT_EQ(source.GetSize(), 100u);
    EXPECT_TRUE(source.IsSet(99));
}

TEST(CBitSetTest, WordOperations)
{
    BitSet a(40);
    BitSet b(70);
    ASSERT_TRUE(a.Set(1));
    ASSERT_TRUE(a.Set(39));
    ASSERT_TRUE(b.Set(1));
    ASSERT_TRUE(b.Set(69));
    EXPECT_TRUE(a != b);

    // Union grows to the larger set.
    ASSERT_TRUE(a.Union(b));
    EXPECT_EQ(a.GetSize(), 70u);
    EXPECT_TRUE(a.IsSet(1));
    EXPECT_TRUE(a.IsSet(39));
    EXPECT_TRUE(a.IsSet(69));

    // Difference clears the bits that b has: 1 and 69 go, while 39 stays because b lacks it.
    ASSERT_TRUE(a.Difference(b));
    EXPECT_FALSE(a.IsSet(1));
    EXPECT_TRUE(a.IsSet(39));
    EXPECT_FALSE(a.IsSet(69));

    // A smaller other touches only its own words.
    BitSet small(5);
    ASSERT_TRUE(small.Set(4));
    ASSERT_TRUE(a.Union(small));
    EXPECT_EQ(a.GetSize(), 70u);
    EXPECT_TRUE(a.IsSet(4));

    a.Clear();
    EXPECT_EQ(a.GetSize(), 70u);
    ExpectRange(a, 0, 70, false);

    // Equality compares size and bits.
    BitSet c(70);
    EXPECT_TRUE(a == c);
    // Sizes 70 and 71 both take three words and both sets are clear, so only the size tells them
    // apart.
    BitSet d(71);
    EXPECT_FALSE(a == d);
}

TEST(CBitSetTest, IndexOverflowIsRefused)
{
    BitSet set(8);
    // Holding this index would need a size of index plus one, which wraps to 0 in 32 bits. The
    // call must refuse and leave the size alone.
    EXPECT_FALSE(set.Set(0xFFFFFFFFu));
    EXPECT_FALSE(set.UnSet(0xFFFFFFFFu));
    EXPECT_EQ(set.GetSize(), 8u);
}

TEST(CBitSetTest, AllocationFailureLeavesTheSetUnchanged)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            BitSet set(10);
            ASSERT_TRUE(set.Set(2));
            p.Arm();
            // Ten bits fit in one word and bit 40 needs a second, so this call has to allocate.
            const bool ok = set.Set(40);
            if (p.Disarm())
            {
                EXPECT_FALSE(ok);
                // The new size may take effect only once the allocation has succeeded.
                EXPECT_EQ(set.GetSize(), 10u);
                EXPECT_TRUE(set.IsSet(2));
                EXPECT_FALSE(set.IsSet(40));
            }
            else
            {
                EXPECT_TRUE(ok);
                EXPECT_TRUE(set.IsSet(40));
            }
        });

    // Copy and Union both grow the target to the source's size.
    for (int op = 0; op < 2; ++op)
    {
        gfxtest::ForEachAllocationFailure(
            [op](gfxtest::AllocFailurePoint& p)
            {
                BitSet source(100);
                ASSERT_TRUE(source.Set(77));
                BitSet target(10);
                ASSERT_TRUE(target.Set(3));
                p.Arm();
                const bool ok = op == 0 ? target.Copy(source) : target.Union(source);
                if (p.Disarm())
                {
                    EXPECT_FALSE(ok);
                    EXPECT_EQ(target.GetSize(), 10u);
                    EXPECT_TRUE(target.IsSet(3));
                }
                else
                {
                    EXPECT_TRUE(ok);
                    EXPECT_EQ(target.GetSize(), 100u);
                    EXPECT_TRUE(target.IsSet(77));
                    // Copy (op 0) drops the target's own bit 3, while Union (op 1) keeps it.
                    EXPECT_EQ(target.IsSet(3), op == 1);
                }
            });
    }

    // Construction: a failed allocation leaves an empty set that still grows later.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            BitSet set(50);
            // A constructor returns no result, so a failure shows only as size 0.
            if (p.Disarm())
            {
                EXPECT_EQ(set.GetSize(), 0u);
                EXPECT_TRUE(set.Set(49));
            }
            else
            {
                EXPECT_EQ(set.GetSize(), 50u);
            }
        });
}

TEST(CFastBitSetTest, IndexArithmeticAndBits)
{
    tSTD::CFastBitSet<64> set;
    EXPECT_EQ(set.GetArrayIndex(37), 1u);
    EXPECT_EQ(set.GetBitIndex(37), 5u);
    // Despite its name, BitNumber gives a mask: 37 is bit 5 of word 1, and 1 << 5 is 32.
    EXPECT_EQ(set.BitNumber(37), 32u);
    static_assert(sizeof(tSTD::CFastBitSet<64>) == 8, "two words, nothing else");

    set.Set(37);
    set.Set(0);
    set.Set(64); // outside: ignored
    EXPECT_TRUE(set.IsSet(37));
    EXPECT_EQ(set.GetWord(1), 32u);
    EXPECT_EQ(set.GetWord(0), 1u);
    EXPECT_FALSE(set.IsSet(64));
    set.UnSet(37);
    EXPECT_FALSE(set.IsSet(37));
    set.Clear();
    EXPECT_FALSE(set.IsSet(0));
}
