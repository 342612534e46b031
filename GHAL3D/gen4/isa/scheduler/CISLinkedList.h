// CISLinkedList.h: GHAL3D::ISAScheduler::CISLinkedList, the doubly linked list of the ISA
// scheduler, whose entries come from the scheduler's pool allocator, and LinkedListRemoveAll,
// which empties a list and can release the objects it points to.
//
// The list is a ring closed by an end node embedded in the list object: the end node's next
// is the first entry and its prev the last (both the end node itself when the list is empty),
// and its value is never read. Iteration from Begin() to End() follows insertion position, so
// Add(End(), v) keeps program order and Add(v) gives newest first; Find and Remove(value) take
// the match nearest the front. The list holds values only (pointers, in the scheduler) and
// never owns what they point to: Remove, Clear and the destructor return entries to the pool
// without touching the elements. Only Add allocates; a failed Add leaves the list unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "GHAL3D/gen4/isa/scheduler/ISSchedulerTypes.h"

namespace GHAL3D
{
namespace ISAScheduler
{
template <class T, class PoolAllocator = CISPoolAllocator>
class CISLinkedList : public tSTD::CObjectLocalAlloc<PoolAllocator, CAllocator>
{
public:
    struct Node
    {
        Node* m_pNext = nullptr;
        Node* m_pPrev = nullptr;
        T m_Value = T();

        Node() = default;
        explicit Node(const T& value) : m_Value(value) {}
        static void* operator new(size_t, void* where) noexcept { return where; }
        static void operator delete(void*, void*) {}
    };

    class CIterator
    {
    public:
        CIterator() = default;
        explicit CIterator(Node* node) : m_pNode(node) {}
        CIterator& operator++()
        {
            m_pNode = m_pNode->m_pNext;
            return *this;
        }
        CIterator& operator--()
        {
            m_pNode = m_pNode->m_pPrev;
            return *this;
        }
        T& operator*() const { return m_pNode->m_Value; }
        bool operator==(const CIterator& other) const { return m_pNode == other.m_pNode; }
        bool operator!=(const CIterator& other) const { return m_pNode != other.m_pNode; }
        Node* GetNode() const { return m_pNode; }

    private:
        Node* m_pNode = nullptr;
    };

    class CConstIterator
    {
    public:
        CConstIterator() = default;
        explicit CConstIterator(const Node* node) : m_pNode(node) {}
        CConstIterator(const CIterator& it) : m_pNode(it.GetNode()) {}
        CConstIterator& operator++()
        {
            m_pNode = m_pNode->m_pNext;
            return *this;
        }
        CConstIterator& operator--()
        {
            m_pNode = m_pNode->m_pPrev;
            return *this;
        }
        const T& operator*() const { return m_pNode->m_Value; }
        bool operator==(const CConstIterator& other) const { return m_pNode == other.m_pNode; }
        bool operator!=(const CConstIterator& other) const { return m_pNode != other.m_pNode; }
        const Node* GetNode() const { return m_pNode; }

    private:
        const Node* m_pNode = nullptr;
    };

    explicit CISLinkedList(PoolAllocator& pool)
        : tSTD::CObjectLocalAlloc<PoolAllocator, CAllocator>(pool)
    {
        m_End.m_pNext = &m_End;
        m_End.m_pPrev = &m_End;
        m_pFirst = &m_End;
    }
    ~CISLinkedList() override { Clear(); }

    // Inserts at the front; false (the list unchanged) when no entry can be had.
    bool Add(const T& value) { return Add(Begin(), value); }
    // Inserts before pos; with End() this appends at the back.
    bool Add(const CIterator& pos, const T& value)
    {
        void* memory = this->GetPoolAllocator().LocalAllocate(sizeof(Node));
        if (memory == nullptr)
        {
            return false;
        }
        Node* node = new (memory) Node(value);
        Node* p = pos.GetNode();
        node->m_pPrev = p->m_pPrev;
        node->m_pNext = p;
        if (p->m_pPrev == &m_End)
        {
            m_pFirst = node;
            m_End.m_pNext = node;
        }
        else
        {
            p->m_pPrev->m_pNext = node;
        }
        p->m_pPrev = node;
        ++m_Count;
        return true;
    }

    // Unlinks the entry at pos and returns it to the pool; nothing for End().
    void Remove(const CIterator& pos)
    {
        Node* x = pos.GetNode();
        if (x == &m_End || x == nullptr)
        {
            return;
        }
        if (x->m_pPrev == &m_End)
        {
            m_pFirst = x->m_pNext;
        }
        x->m_pPrev->m_pNext = x->m_pNext;
        x->m_pNext->m_pPrev = x->m_pPrev;
        x->~Node();
        this->GetPoolAllocator().LocalDeallocate(x);
        --m_Count;
    }
    // Removes the entry nearest the front that holds value; nothing when there is none.
    void Remove(const T& value) { Remove(Find(value)); }

    CIterator Find(const T& value)
    {
        for (CIterator it = Begin(); it != End(); ++it)
        {
            if (*it == value)
            {
                return it;
            }
        }
        return End();
    }
    CConstIterator Find(const T& value) const
    {
        for (CConstIterator it = Begin(); it != End(); ++it)
        {
            if (*it == value)
            {
                return it;
            }
        }
        return End();
    }

    // Returns every entry to the pool.
    void Clear()
    {
        while (m_Count != 0)
        {
            Remove(Begin());
        }
    }

    uint32_t GetCount() const { return m_Count; }
    bool IsEmpty() const { return m_Count == 0; }

    CIterator Begin() { return CIterator(m_pFirst); }
    CIterator End() { return CIterator(&m_End); }
    CConstIterator Begin() const { return CConstIterator(m_pFirst); }
    CConstIterator End() const { return CConstIterator(&m_End); }

    // The ring's anchors, for checks of its shape.
    const Node* GetFirstNode() const { return m_pFirst; }
    const Node* GetEndNode() const { return &m_End; }

private:
    Node* m_pFirst;
    Node m_End;
    uint32_t m_Count = 0;
};

// Empties the list front to back; with release, each element (a pooled object) first loses
// one reference, so an element the list was the last holder of is destroyed.
template <class List, class T> void LinkedListRemoveAll(List& list, bool release)
{
    while (list.GetCount() != 0)
    {
        typename List::CIterator first = list.Begin();
        T* element = *first;
        if (release && element != nullptr)
        {
            element->Release();
        }
        list.Remove(first);
    }
}
} // namespace ISAScheduler
} // namespace GHAL3D
