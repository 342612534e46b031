// Tests of the allocation hooks, GHAL3D::CAllocator and the allocation-failure fixture.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "GHAL3D/allocator"
#include "support/AllocFailure.h"

namespace
{
uintptr_t BlockBelow(void* p)
{
    uintptr_t block = 0;
    std::memcpy(&block, static_cast<unsigned char*>(p) - 8, sizeof(block));
    return block;
}
} // namespace

TEST(AllocatorTest, AlignedAllocateGapRule)
{
    // Alignment 0: no gap, the result sits right above the stored block address.
    void* p = GHAL3D::CAllocator::AlignedAllocate(10, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p), BlockBelow(p) + 8);
    GHAL3D::CAllocator::AlignedDeallocate(p);

    // malloc's blocks are 16-aligned here, so block + 8 is 8-aligned: a whole alignment
    // of 8 is added rather than none.
    p = GHAL3D::CAllocator::AlignedAllocate(10, 8);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(BlockBelow(p) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p), BlockBelow(p) + 16);
    GHAL3D::CAllocator::AlignedDeallocate(p);

    for (size_t alignment : {3u, 16u, 24u, 64u, 4096u})
    {
        p = GHAL3D::CAllocator::AlignedAllocate(100, alignment);
        ASSERT_NE(p, nullptr);
        const uintptr_t gap = reinterpret_cast<uintptr_t>(p) - (BlockBelow(p) + 8);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
        EXPECT_GE(gap, 1u);
        EXPECT_LE(gap, alignment);
        std::memset(p, 0xAB, 100); // the whole size is usable
        GHAL3D::CAllocator::AlignedDeallocate(p);
    }
}

TEST(AllocatorTest, AlignedAddressAddsAWholeAlignmentWhenAlreadyAligned)
{
    // Blocks from malloc are 16-aligned, so block + 8 is never 16-aligned there; the rule
    // is checked on chosen block addresses instead.
    EXPECT_EQ(GHAL3D::CAllocator::AlignedAddress(0x1008, 16), 0x1008u + 24); // B + 8 aligned
    EXPECT_EQ(GHAL3D::CAllocator::AlignedAddress(0x1000, 16), 0x1000u + 16);
    EXPECT_EQ(GHAL3D::CAllocator::AlignedAddress(0x1000, 0), 0x1000u + 8);
    EXPECT_EQ(GHAL3D::CAllocator::AlignedAddress(0x1000, 5), 0x1009u); // 0x1008 % 5 == 4
    EXPECT_EQ(GHAL3D::CAllocator::AlignedAddress(0x1000, 3), 0x100Bu); // 0x1008 % 3 == 0
}

TEST(AllocatorTest, AlignedAllocateRefusesSizesThatWrap)
{
    const uint64_t calls = tSTD::AllocTest::Calls();
    EXPECT_EQ(GHAL3D::CAllocator::AlignedAllocate(SIZE_MAX - 4, 16), nullptr);
    EXPECT_EQ(GHAL3D::CAllocator::AlignedAllocate(16, SIZE_MAX - 2), nullptr);
    EXPECT_EQ(tSTD::AllocTest::Calls(), calls);
}

TEST(AllocatorTest, AlignedAllocateUnderFailureReturnsNull)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            void* block = GHAL3D::CAllocator::AlignedAllocate(64, 32);
            EXPECT_EQ(block == nullptr, p.Disarm());
            GHAL3D::CAllocator::AlignedDeallocate(block);
        });
}

TEST(AllocatorTest, AlignedDeallocateIgnoresNullAndStoredZero)
{
    GHAL3D::CAllocator::AlignedDeallocate(nullptr);
    unsigned char buffer[16] = {};
    const int64_t before = tSTD::AllocTest::Outstanding();
    GHAL3D::CAllocator::AlignedDeallocate(buffer + 8); // 8 bytes below hold 0
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
    GHAL3D::CAllocator::Free(nullptr);
}

TEST(AllocatorTest, FailNthFailsExactlyOneCall)
{
    tSTD::AllocTest::FailNth(2);
    void* a = GHAL3D::CAllocator::Malloc(4);
    void* b = GHAL3D::CAllocator::Malloc(4);
    void* c = GHAL3D::CAllocator::Malloc(4);
    EXPECT_TRUE(tSTD::AllocTest::Disarm());
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    GHAL3D::CAllocator::Free(a);
    GHAL3D::CAllocator::Free(c);
}

TEST(AllocFailureFixtureTest, VisitsEveryAllocationOnce)
{
    int runs = 0;
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            ++runs;
            p.Arm();
            void* blocks[3] = {};
            for (auto& b : blocks)
            {
                b = GHAL3D::CAllocator::Malloc(8);
            }
            const bool fired = p.Disarm();
            int nulls = 0;
            for (auto& b : blocks)
            {
                nulls += b == nullptr;
                GHAL3D::CAllocator::Free(b);
            }
            EXPECT_EQ(nulls, fired ? 1 : 0);
        });
    EXPECT_EQ(failed, 3u);
    EXPECT_EQ(runs, 4);
}

TEST(SystemHeapTest, CountsAndFailsWithTheAllocatorHooks)
{
    const uint64_t calls = tSTD::AllocTest::Calls();
    const int64_t before = tSTD::AllocTest::Outstanding();
    void* block = gfxSystemAlloc(0); // a zero size still gives a block
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before + 1);
    std::memset(block, 0x5A, 1);
    block = gfxSystemRealloc(block, 4096); // moving a block keeps the count
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(block)[0], 0x5A);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before + 1);
    EXPECT_EQ(tSTD::AllocTest::Calls(), calls + 2);

    // One failure count covers both families: the second call from here is the system heap's.
    tSTD::AllocTest::FailNth(2);
    void* other = GHAL3D::CAllocator::Malloc(8);
    void* grown = gfxSystemRealloc(block, 8192);
    EXPECT_TRUE(tSTD::AllocTest::Disarm());
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(grown, nullptr);
    // The refused move leaves the block where it was, contents and count unchanged.
    EXPECT_EQ(static_cast<unsigned char*>(block)[0], 0x5A);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before + 2);
    GHAL3D::CAllocator::Free(other);
    gfxSystemFree(block);
    gfxSystemFree(nullptr);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
}

TEST(SystemHeapTest, TheFixtureWalksSystemHeapCalls)
{
    // A block grown twice: the fixture fails the allocation and each move once.
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            void* block = gfxSystemAlloc(16);
            for (uint64_t size : {64u, 256u})
            {
                void* moved = block != nullptr ? gfxSystemRealloc(block, size) : nullptr;
                block = moved != nullptr ? moved : block;
            }
            const bool fired = p.Disarm();
            EXPECT_EQ(block == nullptr, fired && p.Step() == 1);
            gfxSystemFree(block);
        });
    EXPECT_EQ(failed, 3u);
}
