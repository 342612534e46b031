// CDisjointSet.h: tSTD::CDisjointSet, one node of a union-find forest (register coalescing
// and renaming of the shader compiler back end).
//
// A forest is an array of nodes made with CObject's array new and destroyed with
// SafeDeleteArray; every node starts as its own root. Find halves the path on its way:
// every second node of the walk is relinked to its grandparent, which keeps the trees
// shallow without ranks, sizes or a second pass. Union links the first root below the
// second, so the caller picks the surviving representative by the order of the arguments;
// the value of a root names its whole set.
#pragma once

#include "tSTD/CObject.h"

namespace tSTD
{
template <class T, class Allocator> class CDisjointSet : public CObject<Allocator>
{
public:
    CDisjointSet() : m_pParent(this), m_Value() {}
    explicit CDisjointSet(const T& value) : m_pParent(this), m_Value(value) {}
    // A root links to its own address; a copy would link to the original.
    CDisjointSet(const CDisjointSet&) = delete;
    CDisjointSet& operator=(const CDisjointSet&) = delete;
    // A node owns no memory.
    ~CDisjointSet() override = default;

    // The root of this node's tree, halving the path on the way.
    CDisjointSet* Find()
    {
        CDisjointSet* x = this;
        while (x->m_pParent != x)
        {
            x->m_pParent = x->m_pParent->m_pParent;
            x = x->m_pParent;
        }
        return x;
    }

    // Merges the sets of a and b: a's root goes below b's root. Nothing when they already
    // share a root.
    static void Union(CDisjointSet* a, CDisjointSet* b)
    {
        CDisjointSet* ra = a->Find();
        CDisjointSet* rb = b->Find();
        if (ra != rb)
        {
            ra->m_pParent = rb;
        }
    }

    // Whether the node is the root of its tree.
    bool IsRoot() const { return m_pParent == this; }
    CDisjointSet* GetParent() const { return m_pParent; }
    // Links the node directly below parent (null makes it its own root again).
    void SetParent(CDisjointSet* parent) { m_pParent = parent == nullptr ? this : parent; }

    const T& GetValue() const { return m_Value; }
    void SetValue(const T& value) { m_Value = value; }

private:
    CDisjointSet* m_pParent;
    T m_Value;
};
} // namespace tSTD
