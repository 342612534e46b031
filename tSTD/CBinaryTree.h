// CBinaryTree.h: tSTD::CBinaryTree, an ordered map from an integer key to a value, kept as
// a plain binary search tree without balancing.
//
// Its owners insert, look up and take out the entry with the smallest key: the state cache
// keeps sets of handles in it (key and value equal), the heap managers their busy lists
// keyed by pipeline tag, where the smallest key is the oldest tag. Keys are unique; smaller
// keys lie in a node's smaller subtree, greater ones in its greater subtree. The shape is
// fixed by the order of insertion, so every operation costs time proportional to the depth
// (the depth of n sorted insertions is n). One allocation per node. The tree never deletes
// or releases its values.
#pragma once

#include <cstdint>
#include <new>

#include "tSTD/CObject.h"

namespace tSTD
{
template <class K, class V, class Allocator> class CBinaryTree : public CObject<Allocator>
{
public:
    // A plain record made through Allocator; read-only outside the tree.
    struct CNode
    {
        K m_Key;
        V m_Value;
        CNode* m_pGreater;
        CNode* m_pSmaller;
    };

    CBinaryTree() : m_pRoot(nullptr), m_Count(0) {}
    CBinaryTree(const CBinaryTree&) = delete;
    CBinaryTree& operator=(const CBinaryTree&) = delete;
    // Frees the nodes smallest first; the values are the owner's.
    ~CBinaryTree() override
    {
        V value{};
        while (RemoveSmallest(value))
        {
        }
    }

    // Adds key with value. A present key: true when it already holds this value (nothing
    // changes), false when it holds another one (the stored value is kept). False, with
    // the tree unchanged, when the node cannot be allocated.
    bool Insert(const K& key, const V& value)
    {
        CNode** link = &m_pRoot;
        while (*link != nullptr)
        {
            CNode* node = *link;
            if (key == node->m_Key)
            {
                return node->m_Value == value;
            }
            link = key < node->m_Key ? &node->m_pSmaller : &node->m_pGreater;
        }
        void* memory = Allocator::Allocate(sizeof(CNode));
        if (memory == nullptr)
        {
            return false;
        }
        *link = new (memory) CNode{key, value, nullptr, nullptr};
        ++m_Count;
        return true;
    }

    // True and the key's value when the key is present.
    bool Find(const K& key, V& value) const
    {
        const CNode* node = m_pRoot;
        while (node != nullptr)
        {
            if (key == node->m_Key)
            {
                value = node->m_Value;
                return true;
            }
            node = key < node->m_Key ? node->m_pSmaller : node->m_pGreater;
        }
        return false;
    }

    // The entry with the smallest key, left in place; false for an empty tree.
    bool GetSmallest(K& key, V& value) const
    {
        if (m_pRoot == nullptr)
        {
            return false;
        }
        const CNode* node = m_pRoot;
        while (node->m_pSmaller != nullptr)
        {
            node = node->m_pSmaller;
        }
        key = node->m_Key;
        value = node->m_Value;
        return true;
    }

    // Takes out the entry with the smallest key and hands over its value; its greater
    // subtree takes its place. False, with nothing changed, for an empty tree.
    bool RemoveSmallest(V& value)
    {
        K key{};
        return RemoveSmallest(key, value);
    }

    bool RemoveSmallest(K& key, V& value)
    {
        if (m_pRoot == nullptr)
        {
            return false;
        }
        CNode** link = &m_pRoot;
        while ((*link)->m_pSmaller != nullptr)
        {
            link = &(*link)->m_pSmaller;
        }
        CNode* node = *link;
        *link = node->m_pGreater;
        node->m_pGreater = nullptr;
        key = node->m_Key;
        value = node->m_Value;
        FreeNode(node);
        return true;
    }

    // Takes out the entry of key; false when the key is absent. A node without a smaller
    // child gives its place to its greater child, one without a greater child to its
    // smaller child, and one with both children to its in-order predecessor (the greatest
    // node of its smaller subtree), which is first unlinked in favour of its own smaller
    // child and then takes over both children.
    bool Remove(const K& key)
    {
        CNode** link = &m_pRoot;
        while (*link != nullptr && !(key == (*link)->m_Key))
        {
            link = key < (*link)->m_Key ? &(*link)->m_pSmaller : &(*link)->m_pGreater;
        }
        CNode* node = *link;
        if (node == nullptr)
        {
            return false;
        }
        if (node->m_pSmaller == nullptr)
        {
            *link = node->m_pGreater;
        }
        else if (node->m_pGreater == nullptr)
        {
            *link = node->m_pSmaller;
        }
        else
        {
            CNode** predecessorLink = &node->m_pSmaller;
            while ((*predecessorLink)->m_pGreater != nullptr)
            {
                predecessorLink = &(*predecessorLink)->m_pGreater;
            }
            CNode* predecessor = *predecessorLink;
            *predecessorLink = predecessor->m_pSmaller;
            predecessor->m_pSmaller = node->m_pSmaller;
            predecessor->m_pGreater = node->m_pGreater;
            *link = predecessor;
        }
        FreeNode(node);
        return true;
    }

    bool IsEmpty() const { return m_pRoot == nullptr; }
    uint32_t GetCount() const { return m_Count; }
    // The root node (null for an empty tree), for walks that inspect the shape.
    const CNode* GetRoot() const { return m_pRoot; }

private:
    void FreeNode(CNode* node)
    {
        node->~CNode();
        Allocator::Deallocate(node);
        --m_Count;
    }

    CNode* m_pRoot;
    uint32_t m_Count;
};
} // namespace tSTD
