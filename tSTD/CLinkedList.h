// CLinkedList.h: tSTD::CLinkedList, the doubly linked list of the container library, with
// its node type CNode, its position type CIterator and a per-list pool of free nodes.
//
// The element chain is circular through an embedded head sentinel, so insertion and removal
// never test for the ends. A removed node is zeroed and parked in a pool of at most 33 idle
// nodes (last in, first out) from which the next insertion takes its node: a list that
// shrinks and grows again does not call the allocator. Elements are held by value and never
// owned; removing or destroying a list never touches what a pointer element points to.
//
// Layout: nodes and lists use the natural layout for every allocator class. Packing them
// would put the neighbour pointers of a node with a 4-byte element at unaligned offsets,
// and the 4 bytes saved disappear in the C library's 16-byte block rounding anyway.
#pragma once

#include <cstdint>

#include "tSTD/CObject.h"

namespace tSTD
{
template <class T, class Allocator> class CLinkedList : public CObject<Allocator>
{
public:
    // Most idle nodes a list keeps; one more removal beyond this frees the node.
    static constexpr uint32_t kMaxPoolCount = 33;

    class CNode : public CObject<Allocator>
    {
    public:
        CNode() : m_Element(), m_pNext(this), m_pPrevious(this) {}
        explicit CNode(const T& element) : m_Element(element), m_pNext(this), m_pPrevious(this) {}
        // A node's links name its own address; a copy would link to the original.
        CNode(const CNode&) = delete;
        CNode& operator=(const CNode&) = delete;
        ~CNode() override = default;

        CNode* GetNext() const { return m_pNext; }
        CNode* GetPrevious() const { return m_pPrevious; }
        T& GetElement() { return m_Element; }
        const T& GetElement() const { return m_Element; }
        void SetElement(const T& element) { m_Element = element; }

        // Links this node immediately before position.
        void Insert(CNode* position)
        {
            m_pNext = position;
            m_pPrevious = position->m_pPrevious;
            m_pPrevious->m_pNext = this;
            position->m_pPrevious = this;
        }

        // Unlinks this node from its chain, self-links it and zeroes its element.
        void Remove()
        {
            m_pPrevious->m_pNext = m_pNext;
            m_pNext->m_pPrevious = m_pPrevious;
            m_pNext = this;
            m_pPrevious = this;
            m_Element = T();
        }

    private:
        T m_Element;
        CNode* m_pNext;
        CNode* m_pPrevious;
    };

    class CIterator
    {
    public:
        CIterator() : m_pNode(nullptr) {}
        explicit CIterator(CNode* node) : m_pNode(node) {}

        T& operator*() const { return m_pNode->GetElement(); }
        CIterator& operator++()
        {
            m_pNode = m_pNode->GetNext();
            return *this;
        }
        CIterator& operator--()
        {
            m_pNode = m_pNode->GetPrevious();
            return *this;
        }
        bool operator==(const CIterator& other) const { return m_pNode == other.m_pNode; }
        bool operator!=(const CIterator& other) const { return m_pNode != other.m_pNode; }

        CNode* GetNode() const { return m_pNode; }

    private:
        CNode* m_pNode;
    };

    CLinkedList() : m_Count(0), m_PoolCount(0) {}
    // The sentinels are linked to their own addresses, so a list cannot be copied.
    CLinkedList(const CLinkedList&) = delete;
    CLinkedList& operator=(const CLinkedList&) = delete;
    // Destroys every node of the chain and of the pool. The chain's nodes are not first
    // unlinked and moved through the pool as Clear() would do: the same nodes end, without
    // the writes into memory that is about to be freed.
    ~CLinkedList() override
    {
        DeleteNodesAfter(m_Head);
        DeleteNodesAfter(m_PoolHead);
    }

    CIterator Begin() { return CIterator(m_Head.GetNext()); }
    CIterator End() { return CIterator(&m_Head); }
    bool IsEmpty() const { return m_Head.GetNext() == &m_Head; }

    // Number of elements in the chain, and of idle nodes in the pool.
    uint32_t GetCount() const { return m_Count; }
    uint32_t GetPoolCount() const { return m_PoolCount; }

    // Inserts the element immediately before position (before End() is at the tail);
    // false, with the list unchanged, when no node can be had.
    bool Add(const CIterator& position, const T& element)
    {
        CNode* node = CreateNode(element);
        if (node == nullptr)
        {
            return false;
        }
        node->Insert(position.GetNode());
        ++m_Count;
        return true;
    }

    // Inserts the element at the FRONT of the list.
    bool Add(const T& element) { return Add(Begin(), element); }

    // Removes the element at position; false at End(). The iterator is invalid afterwards.
    bool Remove(const CIterator& position)
    {
        CNode* node = position.GetNode();
        if (node == &m_Head)
        {
            return false;
        }
        return Remove(node);
    }

    // Removes the given node of this list; false for null (and for either sentinel, which
    // are not elements). The caller's pointer is nulled when the node is destroyed.
    bool Remove(CNode*& node)
    {
        if (node == nullptr || node == &m_Head || node == &m_PoolHead)
        {
            return false;
        }
        node->Remove();
        DeleteNode(node);
        --m_Count;
        return true;
    }

    void Clear()
    {
        while (!IsEmpty())
        {
            CNode* node = m_Head.GetNext();
            Remove(node);
        }
    }

    // A node holding the element: the most recently pooled one, else a new one; null when
    // the allocator is exhausted.
    CNode* CreateNode(const T& element)
    {
        if (m_PoolCount != 0)
        {
            CNode* node = m_PoolHead.GetNext();
            node->Remove();
            --m_PoolCount;
            node->SetElement(element);
            return node;
        }
        return new CNode(element);
    }

    // Parks an unlinked node at the front of the pool, or destroys it (and nulls the
    // caller's pointer) when the pool already holds its maximum.
    void DeleteNode(CNode*& node)
    {
        if (m_PoolCount >= kMaxPoolCount)
        {
            delete node;
            node = nullptr;
            return;
        }
        node->Insert(m_PoolHead.GetNext());
        ++m_PoolCount;
    }

    void DeleteFreePool()
    {
        while (m_PoolHead.GetNext() != &m_PoolHead)
        {
            CNode* node = m_PoolHead.GetNext();
            node->Remove();
            delete node;
        }
        m_PoolCount = 0;
    }

protected:
    CNode m_Head;
    uint32_t m_Count;
    CNode m_PoolHead;
    uint32_t m_PoolCount;

private:
    // Destroys every node linked after head, leaving head's links as they were.
    static void DeleteNodesAfter(CNode& head)
    {
        CNode* node = head.GetNext();
        while (node != &head)
        {
            CNode* next = node->GetNext();
            delete node;
            node = next;
        }
    }
};
} // namespace tSTD
