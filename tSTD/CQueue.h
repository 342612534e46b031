// CQueue.h: tSTD::CQueue (first in, first out) and tSTD::CStack (last in, first out), two
// thin classes over tSTD::CLinkedList that add operations and no fields.
//
// Both push at the front of the list. The queue pops from the back, so elements leave in
// the order they came; the stack pops from the front. Popped nodes go back to the list's
// pool, so a queue or stack that is filled and emptied in turn allocates nothing in the
// steady state. Popping an empty container returns the element type's zero value.
#pragma once

#include "tSTD/CLinkedList.h"

namespace tSTD
{
template <class T, class Allocator> class CQueue : public CLinkedList<T, Allocator>
{
    using Base = CLinkedList<T, Allocator>;

public:
    CQueue() = default;
    ~CQueue() override = default;

    // false, with the queue unchanged, when no list node can be had.
    bool Push(const T& element) { return Base::Add(element); }

    // The oldest element, or the zero value when the queue is empty.
    T Pop()
    {
        if (Base::IsEmpty())
        {
            return T();
        }
        typename Base::CNode* node = Base::m_Head.GetPrevious();
        const T element = node->GetElement();
        Base::Remove(node);
        return element;
    }
};

template <class T, class Allocator> class CStack : public CLinkedList<T, Allocator>
{
    using Base = CLinkedList<T, Allocator>;

public:
    CStack() = default;
    ~CStack() override = default;

    // false, with the stack unchanged, when no list node can be had.
    bool Push(const T& element) { return Base::Add(element); }

    // The top element, removed; the zero value when the stack is empty.
    T Pop()
    {
        if (Base::IsEmpty())
        {
            return T();
        }
        typename Base::CNode* node = Base::m_Head.GetNext();
        const T element = node->GetElement();
        Base::Remove(node);
        return element;
    }

    // The top element, left in place; the zero value when the stack is empty.
    T Top() const
    {
        if (Base::IsEmpty())
        {
            return T();
        }
        return Base::m_Head.GetNext()->GetElement();
    }
};
} // namespace tSTD
