// Tests of tSTD::CMultiPoolAllocator and tSTD::CObjectLocalAlloc: size classes, block
// headers, chunking, last-in first-out reuse, direct blocks, pooled objects, failures.
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/allocator"
#include "support/AllocFailure.h"
#include "tSTD/CMultiPoolAllocator.h"

namespace
{
using Pool = tSTD::CMultiPoolAllocator<GHAL3D::CAllocator>;

uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// Whether p lies in one of the pool's chunks (its blocks area).
bool InPool(const Pool& pool, unsigned int index, const void* p)
{
    // Each chunk begins with the address of the next one in the chain, and null ends it. The test
    // covers the half-open range from the chunk's start to its start plus m_ChunkSize.
    const Pool::SPool& s = pool.GetPool(index);
    for (unsigned char* chunk = s.m_pChunks; chunk != nullptr;)
    {
        if (Address(p) >= Address(chunk) && Address(p) < Address(chunk) + s.m_ChunkSize)
        {
            return true;
        }
        unsigned char* older = nullptr;
        // Copies the link out as bytes, since the chunk is raw unsigned char storage.
        std::memcpy(&older, chunk, sizeof(older));
        chunk = older;
    }
    return false;
}

// A pooled object that counts its destructions.
class CPooled : public tSTD::CObjectLocalAlloc<Pool, GHAL3D::CAllocator>
{
public:
    // The counter is held by reference and must outlive the object, because the destructor writes
    // to it.
    CPooled(Pool& pool, int& destroyed) : CObjectLocalAlloc(pool), m_Destroyed(destroyed) {}
    ~CPooled() override { ++m_Destroyed; }
    uint64_t m_Payload[3] = {1, 2, 3};

private:
    int& m_Destroyed;
};
} // namespace

TEST(CMultiPoolAllocatorTest, SizeClassesAndHeaders)
{
    Pool pool;
    struct Case
    {
        unsigned long request;
        unsigned int pool;
        uint16_t total;
    };
    // The total is the request plus a 4-byte header, and it picks the class. A request of 12 gives
    // 16 and still fits class 0, while 13 gives 17 and moves to class 1. The header keeps the
    // exact total, 17, not the rounded block size of 32.
    const Case cases[] = {
        {0, 0, 4},     {12, 0, 16},   {13, 1, 17},   {28, 1, 32},   {29, 2, 33},     {60, 2, 64},
        {124, 3, 128}, {252, 4, 256}, {508, 5, 512}, {509, 6, 513}, {1020, 6, 1024},
    };
    for (const Case& c : cases)
    {
        void* p = pool.LocalAllocate(c.request);
        ASSERT_NE(p, nullptr) << c.request;
        EXPECT_TRUE(InPool(pool, c.pool, p)) << c.request;
        EXPECT_EQ(Pool::GetBlockSize(p), c.total) << c.request;
        EXPECT_EQ(Pool::GetBlockMarker(p), 0xABCD) << c.request;
        EXPECT_EQ(Address(p) % 16, 0u) << "objects with 8-byte members live here";
        EXPECT_EQ(Pool::GetPoolIndex(c.total), c.pool);
        pool.LocalDeallocate(p);
    }
    EXPECT_EQ(Pool::GetPoolIndex(0), 0u);
    EXPECT_EQ(Pool::GetPoolIndex(1), 0u);
    // A total above 1024 fits no class, and the index equal to kPoolCount says so; it must not be
    // used to index a pool.
    EXPECT_EQ(Pool::GetPoolIndex(1025), Pool::kPoolCount);
}

// The size table is a compile-time constant: nothing fills it when the first pools are made
// on several threads at once, and every pool sees the same answers.
static_assert(Pool::m_sFastAssign[1] == 0 && Pool::m_sFastAssign[32] == 1 &&
                  Pool::m_sFastAssign[33] == 2 && Pool::m_sFastAssign[512] == 5 &&
                  Pool::m_sFastAssign[513] == 6,
              "the table exists before any pool");

TEST(CMultiPoolAllocatorTest, PoolsMadeOnSeveralThreadsAtOnceAgree)
{
    const int64_t before = tSTD::AllocTest::Outstanding();
    std::vector<std::thread> threads;
    // Sized before any thread starts, and each thread writes just its own element, so no lock is
    // needed and no reallocation can move the counters.
    std::vector<int> wrong(4, 0);
    for (unsigned int t = 0; t < wrong.size(); ++t)
    {
        // The index is captured by value because the loop changes t while earlier threads are
        // still running.
        threads.emplace_back(
            [&wrong, t]()
            {
                Pool pool;
                // The last request reached is 1015, a total of 1019, so everything here is served
                // from the pools and none goes direct.
                for (unsigned long request = 0; request <= 1020; request += 7)
                {
                    void* p = pool.LocalAllocate(request);
                    // Works out the class by plain comparisons, independently of the table being
                    // tested.
                    const unsigned int expected = request + 4 <= 16    ? 0
                                                  : request + 4 <= 32  ? 1
                                                  : request + 4 <= 64  ? 2
                                                  : request + 4 <= 128 ? 3
                                                  : request + 4 <= 256 ? 4
                                                  : request + 4 <= 512 ? 5
                                                                       : 6;
                    if (p == nullptr || !InPool(pool, expected, p))
                    {
                        ++wrong[t];
                    }
                }
            });
    }
    for (std::thread& thread : threads)
    {
        // Joining first makes the counters readable here and guarantees that each thread's pool
        // has been destroyed before the outstanding count is compared.
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
}

TEST(CMultiPoolAllocatorTest, DirectBlocks)
{
    Pool pool;
    const int64_t before = tSTD::AllocTest::Outstanding();
    // 1021 + 4 = 1025, one byte more than the largest class takes.
    void* p = pool.LocalAllocate(1021);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before + 1) << "straight from the allocator";
    // For a direct block the size field holds this marker instead of a size, so code reading
    // GetBlockSize must check for it first.
    EXPECT_EQ(Pool::GetBlockSize(p), 0xFFFF);
    EXPECT_EQ(Address(p) % 16, 0u);
    for (unsigned int i = 0; i < Pool::kPoolCount; ++i)
    {
        EXPECT_EQ(pool.GetChunkCount(i), 0u);
    }
    // Fills all the requested bytes, so the header and padding must lie outside them for the
    // following deallocation to work.
    std::memset(p, 0x5A, 1021);
    pool.LocalDeallocate(p);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
    pool.LocalDeallocate(nullptr);
    // Adding more than 8 bytes to this size would wrap round to a tiny one, so the request has to
    // yield null rather than an undersized block.
    EXPECT_EQ(pool.LocalAllocate(~0ul - 8), nullptr) << "a size that cannot be padded";
}

TEST(CMultiPoolAllocatorTest, ChunksHandOutAscendingBlocks)
{
    Pool pool;
    std::vector<void*> blocks;
    for (int i = 0; i < 128; ++i)
    {
        // 24 + 4 = 28 falls in class 1, whose blocks are 32 bytes, hence the step between
        // neighbours.
        blocks.push_back(pool.LocalAllocate(24));
        ASSERT_NE(blocks.back(), nullptr);
        if (i > 0)
        {
            EXPECT_EQ(Address(blocks[i]), Address(blocks[i - 1]) + 32);
        }
    }
    EXPECT_EQ(pool.GetChunkCount(1), 1u);
    // 128 blocks of 32 bytes are 4096, plus the space kept before the first block.
    EXPECT_EQ(pool.GetPool(1).m_ChunkSize, 128u * 32 + Pool::kFirstBlockOffset);
    void* next = pool.LocalAllocate(24);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(pool.GetChunkCount(1), 2u) << "the 129th block makes a new chunk";
    EXPECT_FALSE(InPool(pool, 0, next));
    EXPECT_EQ(pool.GetChunkCount(0), 0u);
}

TEST(CMultiPoolAllocatorTest, FreedBlocksAreReusedLastInFirstOut)
{
    Pool pool;
    // 40 + 4 = 44 puts all three in class 2, with 64-byte blocks cut one after another from the
    // same chunk.
    void* a = pool.LocalAllocate(40);
    void* b = pool.LocalAllocate(40);
    void* c = pool.LocalAllocate(40);
    ASSERT_NE(c, nullptr);
    pool.LocalDeallocate(a);
    pool.LocalDeallocate(b);
    EXPECT_EQ(pool.LocalAllocate(40), b);
    EXPECT_EQ(pool.LocalAllocate(40), a);
    // Both freed blocks are in use again, so the free list is empty and the next block is the one
    // straight after c.
    EXPECT_EQ(Address(pool.LocalAllocate(40)), Address(c) + 64) << "then the bump position";
    // The free list is per class: a block freed in one class serves only that class.
    pool.LocalDeallocate(c);
    // A total of 14 belongs to class 0, so c must stay untouched although it is free and large
    // enough.
    void* other = pool.LocalAllocate(10);
    EXPECT_NE(other, c);
    // 33 + 4 = 37 is class 2 again: reuse depends on the class, not on the earlier request size.
    EXPECT_EQ(pool.LocalAllocate(33), c);
}

TEST(CMultiPoolAllocatorTest, DestructionFreesEveryChunk)
{
    const int64_t before = tSTD::AllocTest::Outstanding();
    {
        Pool pool;
        for (int i = 0; i < 300; ++i)
        {
            // Requests run from 0 to 897, which touches all the classes and makes no direct block.
            // Nothing is freed singly, so the pool's destructor has to return the chunks.
            ASSERT_NE(pool.LocalAllocate(static_cast<unsigned long>(i * 3)), nullptr);
        }
    }
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
}

TEST(CMultiPoolAllocatorTest, FailedChunkLeavesThePoolUnchanged)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Pool pool;
            std::vector<void*> blocks;
            // 100 + 4 = 104 is class 3. These 128 blocks use up its first chunk, so the next
            // request must allocate another.
            for (int i = 0; i < 128; ++i)
            {
                blocks.push_back(pool.LocalAllocate(100));
            }
            // A copy, not a reference, so that it keeps the state from before the failure.
            const Pool::SPool before = pool.GetPool(3);
            p.Arm();
            void* block = pool.LocalAllocate(100);
            // The second allocation in the armed stretch: either the new chunk or this direct
            // block may fail, and each is checked separately.
            void* direct = pool.LocalAllocate(2000);
            const bool failed = p.Disarm();
            if (block == nullptr)
            {
                EXPECT_TRUE(failed);
                EXPECT_EQ(pool.GetChunkCount(3), 1u);
                EXPECT_EQ(pool.GetPool(3).m_pFree, before.m_pFree);
                EXPECT_EQ(pool.GetPool(3).m_pBump, before.m_pBump);
                // Runs after Disarm, so the chunk can now be made; the earlier failure must not
                // have left the class unusable.
                EXPECT_NE(pool.LocalAllocate(100), nullptr) << "a later request retries";
            }
            if (direct == nullptr)
            {
                EXPECT_TRUE(failed);
            }
            EXPECT_EQ(failed, block == nullptr || direct == nullptr);
            // The pointer may be null here, which LocalDeallocate accepts.
            pool.LocalDeallocate(direct);
        });
}

TEST(CObjectLocalAllocTest, ReleaseReturnsTheBlockToThePool)
{
    Pool pool;
    int destroyed = 0;
    // The pool is passed twice: to operator new for the memory, and to the constructor so that the
    // object knows where its block goes on the last release.
    CPooled* object = new (pool) CPooled(pool, destroyed);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Address(object) % 16, 0u);
    EXPECT_EQ(&object->GetPoolAllocator(), &pool);
    EXPECT_EQ(object->Acquire(), 1u);
    EXPECT_EQ(object->Acquire(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    // The count drops from 1 to 0, which runs the destructor and returns the block. From here on
    // object is just an address to compare and must not be dereferenced.
    EXPECT_EQ(CPooled::SafeRelease(object), 0u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(CPooled::SafeRelease(nullptr), 0u);

    // The block went to the front of its free list: the next object of that size gets it.
    CPooled* again = new (pool) CPooled(pool, destroyed);
    EXPECT_EQ(again, object);
    again->Acquire();
    // New objects start at a count of 0, so the Acquire and Release pair is what destroys this
    // one.
    again->Release();
}

TEST(CObjectLocalAllocTest, DeleteDestroysWithoutReturningMemory)
{
    Pool pool;
    int destroyed = 0;
    void* memory = pool.LocalAllocate(sizeof(CPooled));
    // Constructs in a block already obtained, so the memory stays the caller's to return.
    CPooled* object = new (memory) CPooled(pool, destroyed);
    // The 4 added bytes are the block header, needed to find the class that really served the
    // block.
    const Pool::SPool before = pool.GetPool(Pool::GetPoolIndex(sizeof(CPooled) + 4));
    delete object;
    EXPECT_EQ(destroyed, 1);
    const Pool::SPool after = pool.GetPool(Pool::GetPoolIndex(sizeof(CPooled) + 4));
    EXPECT_EQ(after.m_pFree, before.m_pFree) << "the pool is unchanged";
    EXPECT_EQ(after.m_pBump, before.m_pBump);
    // Needed because delete ran just the destructor; the block goes back through the pointer
    // LocalAllocate gave.
    pool.LocalDeallocate(memory);
}

TEST(CObjectLocalAllocTest, ExhaustedPoolYieldsNull)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Pool pool;
            int destroyed = 0;
            p.Arm();
            // A fresh pool has no chunk, so this new must allocate one. If that fails the
            // expression yields null and the constructor never runs, which is why destroyed stays
            // 0.
            CPooled* object = new (pool) CPooled(pool, destroyed);
            if (p.Disarm())
            {
                EXPECT_EQ(object, nullptr);
            }
            else
            {
                ASSERT_NE(object, nullptr);
                object->Acquire();
                EXPECT_EQ(object->Release(), 0u);
            }
            EXPECT_EQ(destroyed, object == nullptr ? 0 : 1);
        });
}
