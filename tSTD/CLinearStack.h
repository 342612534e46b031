// CLinearStack.h: tSTD::CLinearStack, a last-in first-out stack kept in a tSTD::CArray with
// an explicit count.
//
// The elements sit at indices 0 to count - 1, the top at count - 1. Popping does not clear
// the slot and the array never shrinks while the stack lives, so an owner that fills and
// empties the stack every batch stops allocating after the first batches.
#pragma once

#include <cstdint>

#include "tSTD/CArray.h"
#include "tSTD/CObject.h"

namespace tSTD
{
template <class T, class Allocator> class CLinearStack : public CObject<Allocator>
{
public:
    explicit CLinearStack(unsigned int initialSize = 32) : m_Elements(initialSize), m_Count(0) {}
    ~CLinearStack() override = default;

    // Advances the count and stores the element at the old count. When the array cannot
    // grow the count is still advanced, the element is not stored (false) and that slot
    // later pops as the zero value. A full 32-bit count refuses the push outright.
    bool Push(T element)
    {
        if (m_Count == 0xFFFFFFFFu)
        {
            return false;
        }
        const unsigned int slot = m_Count;
        ++m_Count;
        return m_Elements.SetElement(slot, element);
    }

    // The top element, or the zero value when the stack is empty.
    T Pop()
    {
        if (m_Count == 0)
        {
            return T();
        }
        --m_Count;
        return m_Elements.GetElement(m_Count);
    }

    unsigned int GetSize() const { return m_Count; }

    // Empties the stack; the array keeps its storage and contents.
    void Clear() { m_Count = 0; }

    // The underlying array (capacity checks in tests and by owners).
    const CArray<T, Allocator>& GetArray() const { return m_Elements; }

private:
    CArray<T, Allocator> m_Elements;
    unsigned int m_Count;
};
} // namespace tSTD
