// CHashTable.h: tSTD::CHashTable, the associative container of the library (a map from a
// key value to an element value), its nested CHashKey and CHashNode, and tSTD::Hash.
//
// The table is a fixed array of buckets chosen once at construction from a short table of
// primes; it never rehashes or grows. Each bucket is a tSTD::CLinkedList of node pointers,
// made when the first key lands there and deleted when the last one leaves. Every node
// holds its own copy of the key with the key's 32-bit hash code, computed once when the
// CHashKey is made; a candidate is rejected on the hash code before the (possibly long)
// key comparison runs. Add never looks for an equal key: equal keys may be added several
// times, and Get and Remove find the most recently added one (new nodes go to the front).
//
// Nodes and bucket lists come from two pools of the table, carved from chunks that serve
// several of them; a pool gives all its chunks back when its last block returns, so an
// emptied table holds what a new one holds. Most adds therefore make one allocation, the
// list position. Beside the bucket array the table keeps each bucket's front node, and each
// node links to the node behind it in its bucket list, so a lookup reads one slot and then
// only the nodes it compares, never the lists' own positions. Create/DeleteHashKeyList and
// Create/DeleteHashNode are the only way in and out of the pools: a list or node they made
// is never ended with a delete expression or Release.
//
// Key requirements: a plain value (integer, pointer compared as a value, or structure) with
// an equality that holds exactly for keys with equal bytes (the built-in comparison, or the
// structure's operator==). The hash code folds the key's memory image in whole 32-bit
// words, so equal keys must have equal bytes in all of them; 1 to 3 trailing bytes of a
// key whose size is not a multiple of 4 count in the equality only.
//
// Elements are held by value; pointer elements are never destroyed or released by the
// table. Layout: natural alignment for every allocator class (see CLinkedList.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "tSTD/CArray.h"
#include "tSTD/CLinkedList.h"
#include "tSTD/CObject.h"

namespace tSTD
{
// A 64-bit hash of count 32-bit words: the 96-bit mix step of Bob Jenkins' lookup2 hash,
// applied once per word, starting from the first three SHA-256 round constants. The
// result is b in the upper and c in the lower 32 bits (0x71374491b5c0fbcf for no words).
uint64_t Hash(const uint32_t* words, uint32_t count);

template <class Key, class Element, class Allocator> class CHashTable : public CObject<Allocator>
{
public:
    class CHashKey : public CObject<Allocator>
    {
    public:
        explicit CHashKey(const Key& key) : m_Key(key), m_HashCode(ComputeHashCode(key)) {}
        CHashKey(const CHashKey& other)
            : CObject<Allocator>(other), m_Key(other.m_Key), m_HashCode(other.m_HashCode)
        {
        }
        CHashKey& operator=(const CHashKey&) = delete;
        ~CHashKey() override = default;

        uint32_t GetHashCode() const { return m_HashCode; }
        const Key& GetKey() const { return m_Key; }

        // Hash codes first; the key type's equality only when they match.
        bool operator==(const CHashKey& other) const
        {
            return m_HashCode == other.m_HashCode && m_Key == other.m_Key;
        }
        bool operator!=(const CHashKey& other) const { return !(*this == other); }

        // h = (h << 1) ^ w over the key's whole 32-bit words in memory order. A 32-bit key
        // hashes to itself; only the last 32 words of a longer key reach the result, so
        // the words before them are not read. Four words are folded per step,
        // h = (h << 4) ^ (w0 << 3) ^ (w1 << 2) ^ (w2 << 1) ^ w3, which gives the same code
        // with a quarter of the dependent steps.
        static uint32_t ComputeHashCode(const Key& key)
        {
            constexpr size_t kWords = sizeof(Key) / 4;
            constexpr size_t kFirst = kWords > 32 ? kWords - 32 : 0;
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&key);
            // Both trip counts are constants, so the word offsets are known to stay inside
            // the key.
            constexpr size_t kBlocks = (kWords - kFirst) / 4;
            constexpr size_t kTail = (kWords - kFirst) % 4;
            uint32_t h = 0;
            for (size_t b = 0; b < kBlocks; ++b)
            {
                uint32_t w[4];
                std::memcpy(w, bytes + 4 * (kFirst + 4 * b), 16);
                h = (h << 4) ^ (w[0] << 3) ^ (w[1] << 2) ^ (w[2] << 1) ^ w[3];
            }
            for (size_t t = 0; t < kTail; ++t)
            {
                uint32_t w;
                std::memcpy(&w, bytes + 4 * (kFirst + 4 * kBlocks + t), 4);
                h = (h << 1) ^ w;
            }
            return h;
        }

    private:
        Key m_Key;
        uint32_t m_HashCode;
    };

    class CHashNode : public CObject<Allocator>
    {
    public:
        CHashNode(const CHashKey& key, const Element& element) : m_HashKey(key), m_Element(element)
        {
        }
        CHashNode(const CHashNode&) = delete;
        CHashNode& operator=(const CHashNode&) = delete;
        ~CHashNode() override = default;

        const CHashKey& GetHashKey() const { return m_HashKey; }
        Element GetElement() const { return m_Element; }
        // The node behind this one in its bucket list (null for the last), so that a lookup
        // walks the bucket's nodes without the list's own positions.
        const CHashNode* GetNextInBucket() const { return m_pNextInBucket; }

    private:
        friend class CHashTable;

        CHashKey m_HashKey;
        Element m_Element;
        CHashNode* m_pNextInBucket = nullptr;
    };

    using CHashKeyList = CLinkedList<CHashNode*, Allocator>;

    // The bucket count is GetHashSize(requestedSize). When the bucket arrays cannot be
    // made the table has no buckets, and Add, Get and Remove return false.
    explicit CHashTable(unsigned int requestedSize)
        : m_Buckets(GetHashSize(requestedSize)), m_Count(0), m_pFrontNodes(nullptr),
          m_BucketCount(0), m_IndexFactor(0)
    {
        const unsigned int buckets = m_Buckets.GetSize();
        if (buckets == 0)
        {
            return;
        }
        m_pFrontNodes =
            static_cast<CHashNode**>(Allocator::Allocate(size_t(buckets) * sizeof(CHashNode*)));
        if (m_pFrontNodes == nullptr)
        {
            m_Buckets.Delete();
            return;
        }
        std::memset(static_cast<void*>(m_pFrontNodes), 0, size_t(buckets) * sizeof(CHashNode*));
        m_BucketCount = buckets;
        // ceil(2^64 / buckets): the remainder of a 32-bit code is then the upper half of
        // (factor * code mod 2^64) * buckets, exact for every code.
        m_IndexFactor = ~uint64_t(0) / buckets + 1;
    }
    CHashTable(const CHashTable&) = delete;
    CHashTable& operator=(const CHashTable&) = delete;
    // Destroys the bucket lists in bucket order, each with its nodes, then the bucket
    // arrays. Nodes whose key and element need no destructor are not visited one by one:
    // their blocks go back with the node pool's chunks.
    ~CHashTable() override
    {
        constexpr bool kPlainNodes = std::is_trivially_destructible<Key>::value &&
                                     std::is_trivially_destructible<Element>::value;
        // The lists lie in the pool in the order they were made, not in bucket order:
        // each one is fetched a few buckets ahead, its first position a little later.
        constexpr unsigned int kListAhead = 8;
        constexpr unsigned int kPositionAhead = 4;
        const unsigned int buckets = m_Buckets.GetSize();
        for (unsigned int i = 0; i < buckets; ++i)
        {
            if (const CHashKeyList* ahead = m_Buckets.GetElement(i + kListAhead))
            {
                __builtin_prefetch(ahead);
            }
            if (CHashKeyList* ahead = m_Buckets.GetElement(i + kPositionAhead))
            {
                __builtin_prefetch(ahead->Begin().GetNode());
            }
            CHashKeyList* list = m_Buckets.GetElement(i);
            if (list == nullptr)
            {
                continue;
            }
            if (kPlainNodes)
            {
                list->CHashKeyList::~CHashKeyList();
            }
            else
            {
                DeleteHashKeyList(list);
            }
        }
        m_Buckets.Delete();
        Allocator::Deallocate(m_pFrontNodes);
    }

    // The largest prime of 53, 97, 193, 389, 769, 1543, 3079, 6151 not above the request;
    // 53 for any request below 97.
    static unsigned int GetHashSize(unsigned int requestedSize)
    {
        static const unsigned int kPrimes[] = {6151, 3079, 1543, 769, 389, 193, 97};
        for (unsigned int prime : kPrimes)
        {
            if (requestedSize >= prime)
            {
                return prime;
            }
        }
        return 53;
    }

    unsigned int GetBucketCount() const { return m_Buckets.GetSize(); }
    unsigned int GetCount() const { return m_Count; }

    // Hash code modulo the bucket count (0 for a table without buckets).
    unsigned int GetHashIndex(const CHashKey& key) const { return BucketOf(key.GetHashCode()); }

    // The bucket list at index, or null (tests and owners that walk the table). The lists
    // belong to the table: walk them, never change them.
    CHashKeyList* GetBucket(unsigned int index) const { return m_Buckets.GetElement(index); }

    bool Add(const Key& key, const Element& element) { return Add(CHashKey(key), element); }

    // Puts a new entry in front of any equal ones. False, with the table exactly as it
    // was (count, entries and bucket lists), when memory runs out.
    bool Add(const CHashKey& key, const Element& element)
    {
        if (m_pFrontNodes == nullptr)
        {
            return false;
        }
        const unsigned int index = GetHashIndex(key);
        CHashKeyList* list = m_Buckets.GetElement(index);
        const bool newList = list == nullptr;
        if (newList)
        {
            list = CreateHashKeyList();
            if (list == nullptr)
            {
                return false;
            }
            if (!m_Buckets.SetElement(index, list))
            {
                DeleteHashKeyList(list);
                return false;
            }
        }
        CHashNode* node = CreateHashNode(key, element);
        if (node == nullptr || !list->Add(node))
        {
            DeleteHashNode(node);
            if (newList)
            {
                m_Buckets.SetElement(index, nullptr);
                DeleteHashKeyList(list);
            }
            return false;
        }
        node->m_pNextInBucket = m_pFrontNodes[index];
        m_pFrontNodes[index] = node;
        ++m_Count;
        return true;
    }

    // Copies out the element of the newest entry with an equal key; false, with out
    // untouched, when there is none.
    bool Get(const Key& key, Element& out) const
    {
        return Find(CHashKey::ComputeHashCode(key), key, out);
    }
    bool Get(const CHashKey& key, Element& out) const
    {
        return Find(key.GetHashCode(), key.GetKey(), out);
    }
    // The same for a key whose hash code (CHashKey::ComputeHashCode) the caller already has.
    bool Get(uint32_t hashCode, const Key& key, Element& out) const
    {
        return Find(hashCode, key, out);
    }

    bool Remove(const Key& key, Element& out) { return Remove(CHashKey(key), out); }

    // Removes the newest entry with an equal key and copies its element out; false, with
    // out untouched, when there is none. The last removal from a bucket deletes its list.
    bool Remove(const CHashKey& key, Element& out)
    {
        if (m_pFrontNodes == nullptr)
        {
            return false;
        }
        const unsigned int index = GetHashIndex(key);
        CHashKeyList* list = m_Buckets.GetElement(index);
        if (list == nullptr)
        {
            return false;
        }
        CHashNode* previous = nullptr;
        for (typename CHashKeyList::CIterator it = list->Begin(); it != list->End(); ++it)
        {
            CHashNode* node = *it;
            if (node->GetHashKey() == key)
            {
                out = node->GetElement();
                if (previous != nullptr)
                {
                    previous->m_pNextInBucket = node->m_pNextInBucket;
                }
                list->Remove(it);
                DeleteHashNode(node);
                if (list->IsEmpty())
                {
                    m_Buckets.SetElement(index, nullptr);
                    m_pFrontNodes[index] = nullptr;
                    DeleteHashKeyList(list);
                }
                else
                {
                    m_pFrontNodes[index] = *list->Begin();
                }
                --m_Count;
                return true;
            }
            previous = node;
        }
        return false;
    }

    // A new, empty bucket list from the table's list pool, or null. It goes back only
    // through DeleteHashKeyList.
    CHashKeyList* CreateHashKeyList()
    {
        void* block = m_ListPool.Allocate();
        return block == nullptr ? nullptr : new (block) CHashKeyList;
    }

    // Destroys every node of the list, front first, then the list.
    void DeleteHashKeyList(CHashKeyList* list)
    {
        if (list == nullptr)
        {
            return;
        }
        while (!list->IsEmpty())
        {
            typename CHashKeyList::CIterator front = list->Begin();
            DeleteHashNode(*front);
            list->Remove(front);
        }
        list->CHashKeyList::~CHashKeyList();
        m_ListPool.Deallocate(list);
    }

    // A new node from the table's node pool holding copies of both, or null. It goes back
    // only through DeleteHashNode.
    CHashNode* CreateHashNode(const CHashKey& key, const Element& element)
    {
        void* block = m_NodePool.Allocate();
        return block == nullptr ? nullptr : new (block) CHashNode(key, element);
    }

    void DeleteHashNode(CHashNode* node)
    {
        if (node == nullptr)
        {
            return;
        }
        node->CHashNode::~CHashNode();
        m_NodePool.Deallocate(node);
    }

private:
    // Fixed-size blocks for the table's nodes and bucket lists, carved in address order
    // from chunks that double from 4 blocks up to about 16 KiB; freed blocks are reused
    // last freed first. When the last block handed out comes back, every chunk is freed,
    // so a table that empties gives its memory back. Nodes and lists are thus made
    // without a call to the allocator for most entries, and lie close together, which
    // keeps lookups in few cache lines.
    template <size_t BlockSize, size_t Alignment> class CBlockPool
    {
        static_assert(Alignment <= alignof(std::max_align_t),
                      "hash-table keys and elements must not be over-aligned");
        static_assert(BlockSize >= sizeof(void*), "a free block holds a link");
        static constexpr size_t kHeaderSize =
            (sizeof(void*) + Alignment - 1) / Alignment * Alignment;
        static constexpr uint32_t kFirstBlocks = 4;
        static constexpr size_t kChunkBytes = 16384;

    public:
        CBlockPool() = default;
        CBlockPool(const CBlockPool&) = delete;
        CBlockPool& operator=(const CBlockPool&) = delete;
        ~CBlockPool() { Release(); }

        void* Allocate()
        {
            void* block = m_pFree;
            if (block != nullptr)
            {
                std::memcpy(&m_pFree, block, sizeof(void*));
            }
            else
            {
                if (m_pBump == m_pEnd && !AddChunk())
                {
                    return nullptr;
                }
                block = m_pBump;
                m_pBump += BlockSize;
            }
            ++m_Live;
            return block;
        }

        void Deallocate(void* block)
        {
            if (--m_Live == 0)
            {
                Release();
                return;
            }
            std::memcpy(block, &m_pFree, sizeof(void*));
            m_pFree = block;
        }

    private:
        __attribute__((noinline)) bool AddChunk() noexcept
        {
            const size_t bytes = kHeaderSize + size_t(m_NextBlocks) * BlockSize;
            unsigned char* chunk = static_cast<unsigned char*>(Allocator::Allocate(bytes));
            if (chunk == nullptr)
            {
                return false;
            }
            std::memcpy(chunk, &m_pChunks, sizeof(void*));
            m_pChunks = chunk;
            m_pBump = chunk + kHeaderSize;
            m_pEnd = chunk + bytes;
            if (size_t(m_NextBlocks) * 2 * BlockSize <= kChunkBytes)
            {
                m_NextBlocks *= 2;
            }
            return true;
        }

        void Release()
        {
            while (m_pChunks != nullptr)
            {
                unsigned char* chunk = m_pChunks;
                std::memcpy(&m_pChunks, chunk, sizeof(void*));
                Allocator::Deallocate(chunk);
            }
            m_pFree = nullptr;
            m_pBump = nullptr;
            m_pEnd = nullptr;
            m_Live = 0;
            m_NextBlocks = kFirstBlocks;
        }

        unsigned char* m_pChunks = nullptr; // newest first; each starts with the next link
        void* m_pFree = nullptr;            // freed blocks, each linking to the next
        unsigned char* m_pBump = nullptr;   // first unused block of the newest chunk
        unsigned char* m_pEnd = nullptr;    // end of the newest chunk
        uint32_t m_Live = 0;                // blocks handed out
        uint32_t m_NextBlocks = kFirstBlocks;
    };

    unsigned int BucketOf(uint32_t hashCode) const
    {
        const uint64_t low = m_IndexFactor * hashCode;
        return static_cast<unsigned int>((static_cast<unsigned __int128>(low) * m_BucketCount) >>
                                         64);
    }

    static bool Matches(const CHashNode* node, uint32_t hashCode, const Key& key)
    {
        const CHashKey& stored = node->GetHashKey();
        return stored.GetHashCode() == hashCode && stored.GetKey() == key;
    }

    // The newest node of a bucket is read straight from its slot, the older ones through
    // each node's link to the next.
    bool Find(uint32_t hashCode, const Key& key, Element& out) const
    {
        if (m_pFrontNodes == nullptr)
        {
            return false;
        }
        for (const CHashNode* node = m_pFrontNodes[BucketOf(hashCode)]; node != nullptr;
             node = node->GetNextInBucket())
        {
            if (Matches(node, hashCode, key))
            {
                out = node->GetElement();
                return true;
            }
        }
        return false;
    }

    CArray<CHashKeyList*, Allocator> m_Buckets;
    unsigned int m_Count;
    // Beside each bucket list, its front node, so that a lookup reads one slot and one
    // node instead of the list, its first position and then the node.
    CHashNode** m_pFrontNodes;
    unsigned int m_BucketCount;
    uint64_t m_IndexFactor;
    CBlockPool<sizeof(CHashNode), alignof(CHashNode)> m_NodePool;
    CBlockPool<sizeof(CHashKeyList), alignof(CHashKeyList)> m_ListPool;
};
} // namespace tSTD
