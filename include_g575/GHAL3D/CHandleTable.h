// CHandleTable.h: GHAL3D::CHandleTable, one handle table of the public state processor: the
// objects of one kind, registered under 32-bit handles that index the table directly.
//
// The table is a tSTD::CArray of object pointers used with its free-index queue and its
// high-water mark. Handle 0 is never handed out (index 0 holds null once the table is
// initialised) and neither is 0xFFFFFFFF, which marks a refused binding in a context block.
// Freed handles are reused oldest first; otherwise the next handle is the high-water mark,
// so the handles in use stay dense and a table grows only when a handle reaches its size,
// by the array's doubling rule. The table holds one reference on every registered object.
//
// Cost: Get is one bounds test and one load; Register and Free are constant time apart from
// a growth (linear in the size, amortised constant).
#pragma once

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CArray.h"

namespace GHAL3D
{
template <class T> class CHandleTable
{
public:
    using CElementArray = tSTD::CArray<T*, CAllocator>;

    // The handle no table hands out; in a context block it marks a refused binding.
    static constexpr unsigned int kInvalidHandle = 0xFFFFFFFFu;

    // A table of `size` empty slots (capacity 32 for a size of 1) with an empty free-index
    // queue. Storage that cannot be had leaves the table empty; Initialize makes up for it.
    explicit CHandleTable(unsigned int size) : m_Array(size) {}
    CHandleTable(const CHandleTable&) = delete;
    CHandleTable& operator=(const CHandleTable&) = delete;

    // Makes index 0 an empty slot and the first handle 1; an empty table first gets one slot
    // (capacity 32), and a table without free-index queue its queue, without which no handle
    // would ever be reused. 1, or 8 when the storage or the queue cannot be had.
    RETVAL Initialize()
    {
        if (m_Array.GetSize() == 0)
        {
            m_Array.CreateArray(1);
        }
        if (m_Array.GetMaxSize() == 0 || m_Array.GetSize() == 0 || !m_Array.CreateFreeIndexQueue(0))
        {
            return RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
        m_Array.SetElement(0, nullptr);
        if (m_Array.GetHighWaterMark() == 0)
        {
            m_Array.SetHighWaterMark(1);
        }
        return RETVAL_SUCCESS;
    }

    // The object registered under the handle; null for a free or never-used slot, a handle
    // at or beyond the size (0xFFFFFFFF included) and a table without storage.
    T* Get(unsigned int handle) const { return m_Array.GetElement(handle); }

    // Registers a non-null object: takes the oldest freed index, or else the high-water mark
    // (raising it), stores the object there with a reference of the table's and returns the
    // index. 0 when the index would be 0 or 0xFFFFFFFF or the table cannot grow to hold it;
    // the index is then used up (not returned to the queue).
    unsigned int Register(T* object)
    {
        unsigned int index;
        typename CElementArray::CFreeIndexQueue* queue = m_Array.GetFreeIndexQueue();
        if (queue != nullptr && !queue->IsEmpty())
        {
            index = queue->Pop();
        }
        else
        {
            index = m_Array.GetHighWaterMark();
            if (index == kInvalidHandle)
            {
                return 0; // the mark stays: it never wraps round to hand out 0
            }
            m_Array.SetHighWaterMark(index + 1);
        }
        if (index == 0 || index == kInvalidHandle || !m_Array.SetElement(index, object))
        {
            return 0;
        }
        object->Acquire();
        return index;
    }

    // Frees the handle of `object`, the non-null object registered under it: empties the slot,
    // drops the table's reference (the object is destroyed when it was the last) and queues
    // the handle for reuse. A queue that cannot take the handle leaves it unused for good.
    void Free(unsigned int handle, T* object)
    {
        m_Array.SetElement(handle, nullptr);
        object->Release();
        if (typename CElementArray::CFreeIndexQueue* queue = m_Array.GetFreeIndexQueue())
        {
            queue->Push(handle);
        }
    }

    // Drops the table's reference on every registered object and empties their slots; the
    // handles are not freed, so none of them is handed out again.
    void ReleaseAll()
    {
        const unsigned int size = m_Array.GetSize();
        for (unsigned int i = 0; i < size; ++i)
        {
            if (T* object = m_Array.GetElement(i))
            {
                m_Array.SetElement(i, nullptr);
                object->Release();
            }
        }
    }

    // The array itself, for the state processors' own walks and for tests.
    CElementArray& Array() { return m_Array; }
    const CElementArray& Array() const { return m_Array; }

private:
    CElementArray m_Array;
};
} // namespace GHAL3D
