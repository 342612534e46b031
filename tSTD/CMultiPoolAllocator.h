// CMultiPoolAllocator.h: tSTD::CMultiPoolAllocator, the pool allocator of the many small,
// short-lived objects of one compilation step, and tSTD::CObjectLocalAlloc, the
// reference-counted base of objects that live in one.
//
// Seven size classes (16 to 1024 bytes, 4-byte header included) are carved out of chunks
// of 128 blocks; a chunk is handed out in ascending address order before the next one is
// allocated, and freed blocks are recycled last in, first out through a per-class free
// list, so the general allocator is called once per 128 blocks of a class. Requests above
// 1024 bytes (header included) go straight to Allocator. Chunks go back only when the
// allocator itself is destroyed; blocks still handed out then become invalid.
//
// Every handed-out address is 16-byte aligned (objects with 8-byte members live there):
// the first block of a chunk starts 12 bytes after the 16-byte chunk header, and direct
// blocks carry 12 bytes of padding in front of their header. The header is the 4 bytes
// just below the address: a 16-bit total size (request + 4, or 0xFFFF for a direct block)
// and the 16-bit marker 0xABCD (left unset for a direct block). A free block's first 8
// bytes, header included, link to the next free block. The pool's free pointer equals its
// bump pointer exactly when no recycled block is waiting.
#pragma once

#include <cstdint>
#include <cstring>

#include "tSTD/CObject.h"

namespace tSTD
{
// The size-to-pool table of CMultiPoolAllocator: entry s is the index of the smallest of the
// ascending pool sizes that holds s bytes (entry 0 is 0).
template <unsigned int PoolCount, uint64_t LargestSize> struct MultiPoolFastAssign
{
    uint64_t m_Entries[LargestSize + 1];

    constexpr uint64_t operator[](uint64_t size) const { return m_Entries[size]; }
};

template <unsigned int PoolCount, uint64_t LargestSize>
constexpr MultiPoolFastAssign<PoolCount, LargestSize>
MakeMultiPoolFastAssign(const uint64_t (&poolSizes)[PoolCount])
{
    MultiPoolFastAssign<PoolCount, LargestSize> table = {};
    unsigned int pool = 0;
    for (uint64_t size = 1; size <= LargestSize; ++size)
    {
        while (poolSizes[pool] < size)
        {
            ++pool;
        }
        table.m_Entries[size] = pool;
    }
    return table;
}

template <class Allocator> class CMultiPoolAllocator
{
public:
    static constexpr unsigned int kPoolCount = 7;
    static constexpr uint64_t kBlocksPerChunk = 128;
    static constexpr uint64_t kChunkHeaderSize = 16;
    // Chunk header plus the padding that puts every handed-out address on 16 bytes.
    static constexpr uint64_t kFirstBlockOffset = kChunkHeaderSize + 12;
    static constexpr uint64_t kDirectPadding = 12;
    static constexpr uint64_t kHeaderSize = 4;
    static constexpr uint64_t kLargestPooledSize = 1024;
    static constexpr uint16_t kBlockMarker = 0xABCD;
    static constexpr uint16_t kDirectBlockSize = 0xFFFF;

    static constexpr uint64_t m_cPoolSizes[kPoolCount] = {16, 32, 64, 128, 256, 512, 1024};

    // Pool index of every total block size 0 to 1024 (entry s: the smallest pool whose
    // blocks hold s bytes). The compiler computes it, so it is complete before any allocator
    // exists and pools made at the same time on several threads only ever read it.
    static constexpr MultiPoolFastAssign<kPoolCount, kLargestPooledSize> m_sFastAssign =
        MakeMultiPoolFastAssign<kPoolCount, kLargestPooledSize>(m_cPoolSizes);
    static_assert(m_sFastAssign[16] == 0 && m_sFastAssign[17] == 1 &&
                      m_sFastAssign[kLargestPooledSize] == kPoolCount - 1,
                  "each size goes to the smallest pool that holds it");
    // The table never needs filling at run time.
    static constexpr uint8_t m_sFastAssignInitialized = 1;

    struct SPool
    {
        uint64_t m_ChunkSize;     // bytes per chunk
        uint64_t m_BlockSize;     // bytes per block, header included
        unsigned char* m_pChunks; // newest chunk; chunks are chained newest first
        unsigned char* m_pFree;   // next block to hand out
        unsigned char* m_pBump;   // first never-used block of the newest chunk
    };

    CMultiPoolAllocator()
    {
        for (unsigned int i = 0; i < kPoolCount; ++i)
        {
            m_Pools[i].m_BlockSize = m_cPoolSizes[i];
            m_Pools[i].m_ChunkSize = kBlocksPerChunk * m_cPoolSizes[i] + kFirstBlockOffset;
            m_Pools[i].m_pChunks = nullptr;
            m_Pools[i].m_pFree = nullptr;
            m_Pools[i].m_pBump = nullptr;
        }
    }
    CMultiPoolAllocator(const CMultiPoolAllocator&) = delete;
    CMultiPoolAllocator& operator=(const CMultiPoolAllocator&) = delete;

    // Frees every chunk; the objects in them are not destroyed.
    ~CMultiPoolAllocator()
    {
        for (unsigned int i = 0; i < kPoolCount; ++i)
        {
            unsigned char* chunk = m_Pools[i].m_pChunks;
            while (chunk != nullptr)
            {
                unsigned char* older = ReadPointer(chunk);
                Allocator::Deallocate(chunk);
                chunk = older;
            }
            m_Pools[i].m_pChunks = nullptr;
            m_Pools[i].m_pFree = nullptr;
            m_Pools[i].m_pBump = nullptr;
        }
    }

    // A block of at least n bytes, or null (the pool unchanged) when memory is exhausted.
    void* LocalAllocate(unsigned long n)
    {
        if (n > kLargestPooledSize - kHeaderSize)
        {
            if (n > ~0ul - kDirectPadding - kHeaderSize)
            {
                return nullptr;
            }
            unsigned char* raw = static_cast<unsigned char*>(
                Allocator::Allocate(size_t(n + kDirectPadding + kHeaderSize)));
            if (raw == nullptr)
            {
                return nullptr;
            }
            unsigned char* block = raw + kDirectPadding;
            std::memcpy(block, &kDirectBlockSize, 2);
            return block + kHeaderSize;
        }
        const uint16_t total = uint16_t(n + kHeaderSize);
        SPool& pool = m_Pools[m_sFastAssign[total]];
        unsigned char* block;
        if (pool.m_pFree != pool.m_pBump)
        {
            block = pool.m_pFree;
            pool.m_pFree = ReadPointer(block);
        }
        else if (pool.m_pChunks != nullptr && pool.m_pBump <= LastBlock(pool.m_pChunks))
        {
            block = pool.m_pBump;
            pool.m_pBump += pool.m_BlockSize;
            pool.m_pFree = pool.m_pBump;
        }
        else
        {
            unsigned char* chunk =
                static_cast<unsigned char*>(Allocator::Allocate(size_t(pool.m_ChunkSize)));
            if (chunk == nullptr)
            {
                return nullptr;
            }
            unsigned char* last = chunk + pool.m_ChunkSize - pool.m_BlockSize;
            WritePointer(chunk, pool.m_pChunks);
            WritePointer(chunk + 8, last);
            pool.m_pChunks = chunk;
            block = chunk + kFirstBlockOffset;
            pool.m_pBump = block + pool.m_BlockSize;
            pool.m_pFree = pool.m_pBump;
        }
        std::memcpy(block, &total, 2);
        std::memcpy(block + 2, &kBlockMarker, 2);
        return block + kHeaderSize;
    }

    // Gives a block back: a direct block to Allocator, a pooled one to the front of its
    // pool's free list. Null does nothing; a foreign pointer is not detected.
    void LocalDeallocate(void* p)
    {
        if (p == nullptr)
        {
            return;
        }
        unsigned char* block = static_cast<unsigned char*>(p) - kHeaderSize;
        const uint16_t total = GetBlockSize(p);
        if (total > kLargestPooledSize)
        {
            Allocator::Deallocate(block - kDirectPadding);
            return;
        }
        SPool& pool = m_Pools[m_sFastAssign[total]];
        WritePointer(block, pool.m_pFree);
        pool.m_pFree = block;
    }

    // The header of a handed-out block: its total size and its marker.
    static uint16_t GetBlockSize(const void* p)
    {
        uint16_t total = 0;
        std::memcpy(&total, static_cast<const unsigned char*>(p) - kHeaderSize, 2);
        return total;
    }
    static uint16_t GetBlockMarker(const void* p)
    {
        uint16_t marker = 0;
        std::memcpy(&marker, static_cast<const unsigned char*>(p) - kHeaderSize + 2, 2);
        return marker;
    }

    // The pool that serves a total block size of at most 1024 bytes.
    static unsigned int GetPoolIndex(uint64_t total)
    {
        return unsigned(total <= kLargestPooledSize ? m_sFastAssign[total] : kPoolCount);
    }

    const SPool& GetPool(unsigned int index) const { return m_Pools[index]; }

    // Chunks the pool holds (a walk of its chain).
    unsigned int GetChunkCount(unsigned int index) const
    {
        unsigned int count = 0;
        for (unsigned char* chunk = m_Pools[index].m_pChunks; chunk != nullptr;
             chunk = ReadPointer(chunk))
        {
            ++count;
        }
        return count;
    }

private:
    // Links sit at addresses that are 12 mod 16, so they are read and written bytewise.
    static unsigned char* ReadPointer(const unsigned char* at)
    {
        unsigned char* p = nullptr;
        std::memcpy(&p, at, sizeof(p));
        return p;
    }
    static void WritePointer(unsigned char* at, unsigned char* p)
    {
        std::memcpy(at, &p, sizeof(p));
    }
    static unsigned char* LastBlock(const unsigned char* chunk) { return ReadPointer(chunk + 8); }

    SPool m_Pools[kPoolCount];
};

// Base of reference-counted objects whose memory comes from a multi-pool allocator.
// Create one with `new (pool) T(pool, ...)` (or LocalAllocate and a placement new) and end
// it only with Release or SafeRelease: the release that brings the count to 0 runs the
// virtual destructor and gives the block back to the pool the object names. A delete
// expression destroys the object but returns no memory.
template <class PoolAllocator, class Allocator> class CObjectLocalAlloc : public CObject<Allocator>
{
public:
    explicit CObjectLocalAlloc(PoolAllocator& pool) : m_Pool(pool) {}
    CObjectLocalAlloc(const CObjectLocalAlloc&) = delete;
    CObjectLocalAlloc& operator=(const CObjectLocalAlloc&) = delete;
    ~CObjectLocalAlloc() override = default;

    // The count after the release, read before a destruction.
    uint64_t Release()
    {
        if (CObject<Allocator>::GetRefCount() != 1)
        {
            return CObject<Allocator>::Release();
        }
        PoolAllocator* pool = &m_Pool;
        void* block = dynamic_cast<void*>(this);
        // Runs the virtual destructor; operator delete below frees nothing.
        CObject<Allocator>::Release();
        pool->LocalDeallocate(block);
        return 0;
    }

    static uint64_t SafeRelease(CObjectLocalAlloc* object)
    {
        return object == nullptr ? 0 : object->Release();
    }

    PoolAllocator& GetPoolAllocator() const { return m_Pool; }

    static void* operator new(size_t size, PoolAllocator& pool) noexcept
    {
        return pool.LocalAllocate(size);
    }
    // Runs only when a constructor fails inside `new (pool) T(...)`.
    static void operator delete(void* pointer, PoolAllocator& pool)
    {
        pool.LocalDeallocate(pointer);
    }
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) {}
    // The memory goes back through Release only.
    static void operator delete(void*) {}

private:
    PoolAllocator& m_Pool;
};
} // namespace tSTD
