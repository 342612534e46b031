// CArray.h: tSTD::CArray, the growable, zero-filled array of the driver, with the queue of
// free indices and the high-water mark that let its owners use it as a handle table.
//
// Storage grows to twice its capacity, or to the request rounded up to 32 elements when
// doubling is not enough (never below 32), so appending one element at a time costs
// amortised constant time. New storage always reads as zero and only the live elements
// (below the size) are carried over. Shrinking only lowers the size: the elements beyond
// it keep their values and show again when the size grows back within the capacity.
//
// The zero-fill is done lazily: storage from the fill mark to the capacity has never been
// written, and is cleared only when the size grows over it without a store. An array that
// grows by appending therefore never clears what it is about to overwrite. Nothing reads
// past the size, so the difference cannot be seen.
//
// The fill mark and the high-water mark are kept as distances from the size. Appending
// at the size, with both marks at the size, then changes the size alone: one element
// store and one field store per call, also when the array lives where the compiler must
// keep its fields in memory.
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
#include "tSTD/MemCopy.h"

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
          m_MarkOffset(0), m_FillOffset(0), m_AppendLimit(0)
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
        if (n > m_Capacity)
        {
            Grow(n, n);
            return;
        }
        const int64_t size = m_Size;
        const int64_t mark = size + m_MarkOffset;
        int64_t filled = size + m_FillOffset;
        if (n > filled)
        {
            ClearRange(m_pStorage, static_cast<unsigned int>(filled), n);
            filled = n;
        }
        m_Size = n;
        m_MarkOffset = mark - n;
        m_FillOffset = filled - n;
        UpdateAppendLimit();
    }

    // Stores value at i, growing the array to i + 1 elements first when needed; false when
    // the element could not be stored (no storage, or the index 0xFFFFFFFF).
    //
    // A store through T* may alias the array's own 32-bit fields, so every field this call
    // needs is read before the element is stored and every field it changes is written
    // after it, from values in registers. Appending at the size below the append limit,
    // the common case, is one comparison, the element store and the size store.
    bool SetElement(unsigned int i, T value)
    {
        T* const storage = m_pStorage;
        const unsigned int size = m_Size;
        if (__builtin_expect(i == size && i < m_AppendLimit, 1))
        {
            storage[i] = value;
            m_Size = i + 1;
            return true;
        }
        const int64_t next = int64_t(i) + 1;
        const int64_t mark = size + m_MarkOffset;
        if (i < size)
        {
            if (storage == nullptr)
            {
                return false; // a bare DeleteArray left the size without storage
            }
            storage[i] = value;
            if (mark < next)
            {
                m_MarkOffset = next - size;
                UpdateAppendLimit();
            }
            return true;
        }
        if (i >= m_Capacity)
        {
            return GrowAndStore(i, value);
        }
        // Within the capacity only the size and the marks move; a capacity above 0 always
        // has storage behind it. Elements skipped over read as zero.
        const int64_t filled = size + m_FillOffset;
        if (i > filled)
        {
            ClearRange(storage, static_cast<unsigned int>(filled), i);
        }
        storage[i] = value;
        m_Size = static_cast<unsigned int>(next);
        m_MarkOffset = mark > next ? mark - next : 0;
        m_FillOffset = filled > next ? filled - next : 0;
        UpdateAppendLimit();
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
        CFreeIndexQueue* queue = MakeFreeIndexQueue();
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
        m_FillOffset = -int64_t(m_Size);
        m_AppendLimit = 0;
    }

    // Back to the state of a fresh object without a queue.
    void Delete()
    {
        DeleteArray();
        DeleteFreeIndexQueue();
        m_Size = 0;
        m_MarkOffset = 0;
        m_FillOffset = 0;
        m_AppendLimit = 0;
    }

    // The owners' side of the index-table protocol. The queue may be null: after Delete()
    // until the next first storage, or when it could not be allocated.
    CFreeIndexQueue* GetFreeIndexQueue() const { return m_pFreeIndexQueue; }
    unsigned int GetHighWaterMark() const
    {
        return static_cast<unsigned int>(int64_t(m_Size) + m_MarkOffset);
    }
    void SetHighWaterMark(unsigned int mark)
    {
        m_MarkOffset = int64_t(mark) - m_Size;
        UpdateAppendLimit();
    }

private:
    struct SStorage
    {
        T* storage;
        unsigned int capacity;
    };

    // SetElement beyond the capacity.
    bool GrowAndStore(unsigned int i, T value)
    {
        const unsigned int mark = GetHighWaterMark();
        // Element i is stored at once, so it is not cleared first.
        if (i == 0xFFFFFFFFu || !Grow(i + 1, i))
        {
            return false;
        }
        m_pStorage[i] = value;
        SetHighWaterMark(mark > i + 1 ? mark : i + 1);
        return true;
    }

    // Makes storage for n elements by the growth rule and sets the size to n, with the
    // elements from the old size to clearTo - 1 cleared (the caller stores the rest);
    // false, with the array unchanged, when the storage cannot be had.
    bool Grow(unsigned int n, unsigned int clearTo)
    {
        T* const old = m_pStorage;
        const unsigned int kept = old != nullptr ? (m_Size < m_Capacity ? m_Size : m_Capacity) : 0;
        const SStorage grown = MakeStorage(old, kept, m_Capacity, n, clearTo);
        if (grown.storage == nullptr)
        {
            return false;
        }
        if (old == nullptr && m_pFreeIndexQueue == nullptr)
        {
            // A failure here leaves the array without a queue; owners then take every new
            // index from the high-water mark.
            m_pFreeIndexQueue = MakeFreeIndexQueue();
        }
        const unsigned int mark = GetHighWaterMark();
        m_pStorage = grown.storage;
        m_Capacity = grown.capacity;
        m_Size = n;
        m_FillOffset = 0;
        SetHighWaterMark(mark);
        return true;
    }

    // The new storage for a size of n, holding the first kept elements of old and reading
    // as zero from there up to clearTo; old is freed. Null, with old untouched, when the
    // storage cannot be had. Static, out of line and not throwing: the array's address
    // never reaches a call, so a caller that appends in a loop can keep the array's
    // fields in registers, and the paths within the capacity stay a few instructions at
    // every call site.
    __attribute__((noinline)) static SStorage MakeStorage(T* old, unsigned int kept,
                                                          unsigned int oldCapacity, unsigned int n,
                                                          unsigned int clearTo) noexcept
    {
        // Computed in 64 bits: a capacity or byte count beyond 32 bits is refused like a
        // failed allocation.
        uint64_t capacity = uint64_t(oldCapacity) * 2;
        if (n > capacity)
        {
            capacity = n < 32 ? 32 : (uint64_t(n) + 31) / 32 * 32;
        }
        const uint64_t bytes = capacity * sizeof(T);
        if (capacity > 0xFFFFFFFFu || bytes > 0xFFFFFFFFu)
        {
            return SStorage{nullptr, 0};
        }
        T* storage = static_cast<T*>(Allocator::Allocate(size_t(bytes)));
        if (storage == nullptr)
        {
            return SStorage{nullptr, 0};
        }
        if (kept != 0)
        {
            // The library's own copy: the C library's switches to a string instruction at
            // a few kilobytes, which runs at a fraction of the speed of vector moves for
            // some relative alignments of the two blocks on some processors.
            FastMemCopy(storage, old, size_t(kept) * sizeof(T));
        }
        if (clearTo > kept)
        {
            ClearRange(storage, kept, clearTo);
        }
        if (old != nullptr)
        {
            Allocator::Deallocate(old);
        }
        return SStorage{storage, static_cast<unsigned int>(capacity)};
    }

    __attribute__((noinline)) static CFreeIndexQueue* MakeFreeIndexQueue() noexcept
    {
        return new CFreeIndexQueue;
    }

    // An append at the size below this limit changes nothing but the element and the size:
    // both marks stay at the size.
    void UpdateAppendLimit()
    {
        m_AppendLimit = (m_MarkOffset | m_FillOffset) == 0 ? m_Capacity : 0;
    }

    // Zeroes the elements from first to last - 1.
    static void ClearRange(T* storage, unsigned int first, unsigned int last)
    {
        std::memset(static_cast<void*>(storage + first), 0, size_t(last - first) * sizeof(T));
    }

    T* m_pStorage;
    unsigned int m_Size;
    unsigned int m_Capacity;
    CFreeIndexQueue* m_pFreeIndexQueue;
    // The high-water mark less the size.
    int64_t m_MarkOffset;
    // The fill mark less the size: elements below the fill mark hold stored, carried or
    // cleared values, those from it to the capacity were never written. Never below 0
    // while there is storage.
    int64_t m_FillOffset;
    // The capacity when both marks are at the size, else 0.
    unsigned int m_AppendLimit;
};
} // namespace tSTD
