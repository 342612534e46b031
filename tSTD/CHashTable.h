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
// Key requirements: a plain value (integer, pointer compared as a value, or structure) with
// an equality that holds exactly for keys with equal bytes (the built-in comparison, or the
// structure's operator==). The hash code folds the key's memory image in whole 32-bit
// words, so equal keys must have equal bytes in all of them; 1 to 3 trailing bytes of a
// key whose size is not a multiple of 4 count in the equality only.
//
// Elements are held by value; pointer elements are never destroyed or released by the
// table. Layout: natural alignment for every allocator class (see CLinkedList.h).
#pragma once

#include <cstdint>
#include <cstring>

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
        // hashes to itself; only the last 32 words of a longer key reach the result.
        static uint32_t ComputeHashCode(const Key& key)
        {
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&key);
            uint32_t h = 0;
            for (size_t i = 0; i < sizeof(Key) / 4; ++i)
            {
                uint32_t w;
                std::memcpy(&w, bytes + 4 * i, 4);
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

    private:
        CHashKey m_HashKey;
        Element m_Element;
    };

    using CHashKeyList = CLinkedList<CHashNode*, Allocator>;

    // The bucket count is GetHashSize(requestedSize). When the bucket array cannot be made
    // the table has no buckets, and Add, Get and Remove return false.
    explicit CHashTable(unsigned int requestedSize)
        : m_Buckets(GetHashSize(requestedSize)), m_Count(0)
    {
    }
    CHashTable(const CHashTable&) = delete;
    CHashTable& operator=(const CHashTable&) = delete;
    ~CHashTable() override
    {
        const unsigned int buckets = m_Buckets.GetSize();
        for (unsigned int i = 0; i < buckets; ++i)
        {
            DeleteHashKeyList(m_Buckets.GetElement(i));
        }
        m_Buckets.Delete();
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

    // Hash code modulo the bucket count; the table must have buckets.
    unsigned int GetHashIndex(const CHashKey& key) const
    {
        return key.GetHashCode() % m_Buckets.GetSize();
    }

    // The bucket list at index, or null (tests and owners that walk the table).
    CHashKeyList* GetBucket(unsigned int index) const { return m_Buckets.GetElement(index); }

    bool Add(const Key& key, const Element& element) { return Add(CHashKey(key), element); }

    // Puts a new entry in front of any equal ones. False, with the count unchanged and no
    // new entry visible, when memory runs out; a bucket list made by this call may then
    // stay behind, empty.
    bool Add(const CHashKey& key, const Element& element)
    {
        if (m_Buckets.GetSize() == 0)
        {
            return false;
        }
        const unsigned int index = GetHashIndex(key);
        CHashKeyList* list = m_Buckets.GetElement(index);
        if (list == nullptr)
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
        if (node == nullptr)
        {
            return false;
        }
        if (!list->Add(node))
        {
            DeleteHashNode(node);
            return false;
        }
        ++m_Count;
        return true;
    }

    bool Get(const Key& key, Element& out) const { return Get(CHashKey(key), out); }

    // Copies out the element of the newest entry with an equal key; false, with out
    // untouched, when there is none.
    bool Get(const CHashKey& key, Element& out) const
    {
        if (m_Buckets.GetSize() == 0)
        {
            return false;
        }
        CHashKeyList* list = m_Buckets.GetElement(GetHashIndex(key));
        if (list == nullptr)
        {
            return false;
        }
        for (typename CHashKeyList::CIterator it = list->Begin(); it != list->End(); ++it)
        {
            const CHashNode* node = *it;
            if (node->GetHashKey() == key)
            {
                out = node->GetElement();
                return true;
            }
        }
        return false;
    }

    bool Remove(const Key& key, Element& out) { return Remove(CHashKey(key), out); }

    // Removes the newest entry with an equal key and copies its element out; false, with
    // out untouched, when there is none. The last removal from a bucket deletes its list.
    bool Remove(const CHashKey& key, Element& out)
    {
        if (m_Buckets.GetSize() == 0)
        {
            return false;
        }
        const unsigned int index = GetHashIndex(key);
        CHashKeyList* list = m_Buckets.GetElement(index);
        if (list == nullptr)
        {
            return false;
        }
        for (typename CHashKeyList::CIterator it = list->Begin(); it != list->End(); ++it)
        {
            CHashNode* node = *it;
            if (node->GetHashKey() == key)
            {
                out = node->GetElement();
                list->Remove(it);
                DeleteHashNode(node);
                if (list->IsEmpty())
                {
                    m_Buckets.SetElement(index, nullptr);
                    DeleteHashKeyList(list);
                }
                --m_Count;
                return true;
            }
        }
        return false;
    }

    CHashKeyList* CreateHashKeyList() { return new CHashKeyList; }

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
        delete list;
    }

    CHashNode* CreateHashNode(const CHashKey& key, const Element& element)
    {
        return new CHashNode(key, element);
    }

    void DeleteHashNode(CHashNode* node) { delete node; }

private:
    CArray<CHashKeyList*, Allocator> m_Buckets;
    unsigned int m_Count;
};
} // namespace tSTD
