// CArray.h: tSTD::CArray, the growable, zero-filled array of the driver, with the queue of
// free indices and the high-water mark that let its owners use it as a handle table.
//
// Storage grows to twice its capacity, or to the request rounded up to 32 elements when
// doubling is not enough (never below 32), so appending one element at a time costs
// amortised constant time. New storage is always zero-filled and only the live elements
// (below the size) are carried over. Shrinking only lowers the size: the elements beyond
// it keep their values and show again when the size grows back within the capacity.
//
// Index-table protocol of the owners: to take an index, pop the free-index queue when it
// is not empty, else take the high-water mark (and raise it); to give one back, store a
// null element and push the index. The queue is first in, first out, so indices are
// reused in the order they were given back. The array never owns what its elements point
// to, and never runs element destructors: elements are plain values.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "tSTD/CObject.h"
#include "tSTD/CQueue.h"

namespace tSTD
{
template <class T, class Allocator> class CArray : public CObject<Allocator>
{
    static_assert(std::is_trivially_copyable<T>::value,
                  "CArray elements are zero-filled and copied as plain values");

public:
    using CFreeIndexQueue = CQueue<unsigned int, Allocator>;

    explicit CArray(unsigned int n = 0)
        : m_pStorage(nullptr), m_Size(0), m_Capacity(0), m_pFreeIndexQueue(nullptr),
          m_HighWaterMark(0)
    {
        CreateArray(n);
        CreateFreeIndexQueue(0);
    }
    CArray(const CArray&) = delete;
    CArray& operator=(const CArray&) = delete;
    ~CArray() override { Delete(); }

    // Sets the size to n (nothing for 0), growing the storage when n exceeds the capacity.
    // When the storage cannot grow the array stays exactly as it was.
    void CreateArray(unsigned int n)
    {
        if (n == 0)
        {
            return;
        }
        if (n <= m_Capacity)
        {
            m_Size = n;
            return;
        }
        Grow(n);
    }

    // Stores value at i, growing the array to i + 1 elements first when needed; false when
    // the element could not be stored (no storage, or the index 0xFFFFFFFF).
    //
    // The fields are read before the element is stored and written after it: a store
    // through T* may alias the array's own 32-bit fields, and this order lets a caller's
    // next GetSize() use the size just written instead of waiting on memory, which keeps
    // appending one element at a time as cheap as a raw array.
    bool SetElement(unsigned int i, T value)
    {
        const unsigned int size = m_Size;
        const unsigned int mark = m_HighWaterMark;
        const unsigned int next = i + 1;
        if (i < size)
        {
            T* const storage = m_pStorage;
            if (storage == nullptr)
            {
                return false; // a bare DeleteArray left the size without storage
            }
            storage[i] = value;
        }
        else if (i < m_Capacity)
        {
            // Within the capacity only the size moves; a capacity above 0 always has
            // storage behind it.
            m_pStorage[i] = value;
            m_Size = next;
        }
        else
        {
            if (i == 0xFFFFFFFFu || !Grow(next))
            {
                return false;
            }
            m_pStorage[i] = value;
        }
        // Stored unconditionally, after the element, for the same reason.
        m_HighWaterMark = mark < next ? next : mark;
        return true;
    }

    // The element at i, or the zero value when i is not below the size or there is no
    // storage (a bare DeleteArray leaves the size). Never grows.
    T GetElement(unsigned int i) const
    {
        if (i >= m_Size || m_pStorage == nullptr)
        {
            return T();
        }
        return m_pStorage[i];
    }

    unsigned int GetSize() const { return m_Size; }
    unsigned int GetMaxSize() const { return m_Capacity; }
    bool IsValidIndex(unsigned int i) const { return i < m_Size; }

    // Makes the queue, holding 0, 1, ..., n - 1 in that order, when there is none. All or
    // nothing: when memory runs out the array is left without a queue and false returned.
    bool CreateFreeIndexQueue(unsigned int n)
    {
        if (m_pFreeIndexQueue != nullptr)
        {
            return true;
        }
        CFreeIndexQueue* queue = new CFreeIndexQueue;
        if (queue == nullptr)
        {
            return false;
        }
        for (unsigned int i = 0; i < n; ++i)
        {
            if (!queue->Push(i))
            {
                SafeDelete(queue);
                return false;
            }
        }
        m_pFreeIndexQueue = queue;
        return true;
    }

    void DeleteFreeIndexQueue() { SafeDelete(m_pFreeIndexQueue); }

    // Frees the storage; the size is left for the caller.
    void DeleteArray()
    {
        if (m_pStorage != nullptr)
        {
            Allocator::Deallocate(m_pStorage);
            m_pStorage = nullptr;
        }
        m_Capacity = 0;
    }

    // Back to the state of a fresh object without a queue.
    void Delete()
    {
        DeleteArray();
        DeleteFreeIndexQueue();
        m_Size = 0;
        m_HighWaterMark = 0;
    }

    // The owners' side of the index-table protocol. The queue may be null: after Delete()
    // until the next first storage, or when it could not be allocated.
    CFreeIndexQueue* GetFreeIndexQueue() const { return m_pFreeIndexQueue; }
    unsigned int GetHighWaterMark() const { return m_HighWaterMark; }
    void SetHighWaterMark(unsigned int mark) { m_HighWaterMark = mark; }

private:
    // Makes storage for n elements by the growth rule and sets the size to n; false, with
    // the array unchanged, when the storage cannot be had. Out of line, so that the paths
    // within the capacity stay a few instructions at every call site.
    __attribute__((noinline)) bool Grow(unsigned int n)
    {
        // Computed in 64 bits: a capacity or byte count beyond 32 bits is refused like a
        // failed allocation.
        uint64_t capacity = uint64_t(m_Capacity) * 2;
        if (n > capacity)
        {
            capacity = n < 32 ? 32 : (uint64_t(n) + 31) / 32 * 32;
        }
        const uint64_t bytes = capacity * sizeof(T);
        if (capacity > 0xFFFFFFFFu || bytes > 0xFFFFFFFFu)
        {
            return false;
        }
        T* storage = static_cast<T*>(Allocator::Allocate(size_t(bytes)));
        if (storage == nullptr)
        {
            return false;
        }
        // The new storage reads as zero except for the live elements carried over; only the
        // bytes that the copy does not cover are cleared, so no byte is written twice.
        const bool hadStorage = m_pStorage != nullptr;
        const unsigned int kept = hadStorage ? (m_Size < m_Capacity ? m_Size : m_Capacity) : 0;
        // Through a local pointer: an element store may alias m_pStorage itself (pointer
        // elements), which would otherwise reload it on every step and stop vectorising.
        const T* const old = m_pStorage;
        for (unsigned int i = 0; i < kept; ++i)
        {
            storage[i] = old[i];
        }
        std::memset(static_cast<void*>(storage + kept), 0,
                    size_t(bytes) - size_t(kept) * sizeof(T));
        if (hadStorage)
        {
            DeleteArray();
        }
        else if (m_pFreeIndexQueue == nullptr)
        {
            // A failure here leaves the array without a queue; owners then take every new
            // index from the high-water mark.
            m_pFreeIndexQueue = new CFreeIndexQueue;
        }
        m_pStorage = storage;
        m_Capacity = static_cast<unsigned int>(capacity);
        m_Size = n;
        return true;
    }

    T* m_pStorage;
    unsigned int m_Size;
    unsigned int m_Capacity;
    CFreeIndexQueue* m_pFreeIndexQueue;
    unsigned int m_HighWaterMark;
};
} // namespace tSTD
