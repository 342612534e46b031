// CGraphicsHeapAllocatorSizeIndex.cpp: the per-bin size index of the graphics heap allocator,
// a treap over the bin's runs of equal-size blocks, kept in the runs' first descriptors.
//
// A node is the first block of its run and holds the run's last block; smaller sizes lie in
// its smaller subtree. Priorities are a bijective 32-bit mix of the size (a node's priority
// is never below its children's), so distinct sizes have distinct priorities and the shape
// of the tree is that of random insertion whatever order the sizes come in: expected depth
// O(log k) for k runs. Nothing here allocates.
#include "GHAL3D/api/CGraphicsHeapAllocator.h"

namespace GHAL3D
{
namespace
{
// Each step can be undone: a right shift xored in loses no bits, and multiplying by an odd
// constant is invertible modulo 2^32. So two different sizes never tie, and the strict comparisons
// in the insert, remove and check code need no tie rule. An even multiplier would break that. Size
// 0 maps to 0, the lowest priority.
uint32_t Priority(unsigned int size)
{
    uint32_t h = size;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}
} // namespace

// Plain search tree descent that stops at an exact key. With runs 1500 at the root and 1100 and
// 2000 below it, a search for 1200 turns smaller at 1500, greater at 1100 and ends: it returns
// null with successor 1500 and leaf 1100.
CGraphicsHeapAllocator::CBlockDesc* CGraphicsHeapAllocator::IndexFind(unsigned int bin,
                                                                      unsigned int size,
                                                                      CBlockDesc*& successor,
                                                                      CBlockDesc** leaf) const
{
    successor = nullptr;
    CBlockDesc* last = nullptr;
    CBlockDesc* node = m_pIndexRoot[bin];
    while (node != nullptr && size != node->m_IndexKey)
    {
        last = node;
        if (size < node->m_IndexKey)
        {
            // On a miss, the last node where the walk turned to the smaller side holds the next
            // larger key, so each such turn overwrites the one before.
            successor = node;
            node = node->m_pIndexSmaller;
        }
        else
        {
            node = node->m_pIndexGreater;
        }
    }
    if (leaf != nullptr)
    {
        *leaf = node != nullptr ? node : last;
    }
    return node;
}

// Returns the run with the smallest size that is at least the one asked for, or null when every
// run is smaller. With runs 1100, 1500 and 2000, a request for 1200 gives 1500 and one for 2001
// gives null.
CGraphicsHeapAllocator::CBlockDesc* CGraphicsHeapAllocator::IndexLowerBound(unsigned int bin,
                                                                            unsigned int size) const
{
    CBlockDesc* best = nullptr;
    CBlockDesc* node = m_pIndexRoot[bin];
    while (node != nullptr)
    {
        if (node->m_IndexKey >= size)
        {
            // This node is large enough, but a closer fit can only lie on its smaller side. An
            // exact match also goes on this way; keys are distinct, so nothing there replaces it.
            best = node;
            node = node->m_pIndexSmaller;
        }
        else
        {
            node = node->m_pIndexGreater;
        }
    }
    return best;
}

// Puts the replacement into the slot that holds old, where a null parent means the root slot. Old
// is only compared by address and keeps its own links, so the caller must deal with those. It must
// really be a child of the parent, since anything that is not the smaller child is taken for the
// greater one.
void CGraphicsHeapAllocator::IndexSetChild(unsigned int bin, CBlockDesc* parent, CBlockDesc* old,
                                           CBlockDesc* replacement)
{
    if (parent == nullptr)
    {
        m_pIndexRoot[bin] = replacement;
    }
    else if (parent->m_pIndexSmaller == old)
    {
        parent->m_pIndexSmaller = replacement;
    }
    else
    {
        parent->m_pIndexGreater = replacement;
    }
    if (replacement != nullptr)
    {
        replacement->m_pIndexParent = parent;
    }
}

// Lifts a node above its parent without changing the key order; the node must have a parent. The
// subtree between the two keys changes sides: if 1100 with greater child 1300 rises over 1500,
// then 1500 becomes the greater child of 1100 and takes 1300 as its smaller child.
void CGraphicsHeapAllocator::IndexRotateUp(unsigned int bin, CBlockDesc* node)
{
    CBlockDesc* parent = node->m_pIndexParent;
    CBlockDesc* grandparent = parent->m_pIndexParent;
    if (parent->m_pIndexSmaller == node)
    {
        parent->m_pIndexSmaller = node->m_pIndexGreater;
        if (node->m_pIndexGreater != nullptr)
        {
            node->m_pIndexGreater->m_pIndexParent = parent;
        }
        node->m_pIndexGreater = parent;
    }
    else
    {
        parent->m_pIndexGreater = node->m_pIndexSmaller;
        if (node->m_pIndexSmaller != nullptr)
        {
            node->m_pIndexSmaller->m_pIndexParent = parent;
        }
        node->m_pIndexSmaller = parent;
    }
    parent->m_pIndexParent = node;
    // The grandparent's slot still points at the old parent here, which is how IndexSetChild finds
    // the side to update. The grandparent was read at the start because the parent's own link has
    // just been overwritten.
    IndexSetChild(bin, grandparent, parent, node);
}

// The leaf must come from a search that missed this size, with no change to the tree since then;
// the side chosen by key is then an empty slot.
void CGraphicsHeapAllocator::IndexInsertRun(unsigned int bin, CBlockDesc* head, CBlockDesc* leaf)
{
    // A new run has one block, which is both its first and its last.
    head->m_pRunLast = head;
    head->m_IndexKey = head->m_Size;
    head->m_pIndexSmaller = nullptr;
    head->m_pIndexGreater = nullptr;
    head->m_pIndexParent = leaf;
    if (leaf == nullptr)
    {
        m_pIndexRoot[bin] = head;
    }
    else if (head->m_IndexKey < leaf->m_IndexKey)
    {
        leaf->m_pIndexSmaller = head;
    }
    else
    {
        leaf->m_pIndexGreater = head;
    }
    const uint32_t priority = Priority(head->m_IndexKey);
    // Each rotation gives the head a new parent, so the test reads the link afresh, while the
    // head's own priority stays fixed. The loop ends at the root or under a parent of higher
    // priority.
    while (head->m_pIndexParent != nullptr && priority > Priority(head->m_pIndexParent->m_IndexKey))
    {
        IndexRotateUp(bin, head);
    }
}

void CGraphicsHeapAllocator::IndexRemoveRun(unsigned int bin, CBlockDesc* head)
{
    // Down to at most one child, always lifting the child of higher priority.
    while (head->m_pIndexSmaller != nullptr && head->m_pIndexGreater != nullptr)
    {
        CBlockDesc* smaller = head->m_pIndexSmaller;
        CBlockDesc* greater = head->m_pIndexGreater;
        // The lifted child becomes the parent of the other one, so taking the higher priority
        // keeps the order right everywhere except at the head, which sinks one level per pass and
        // is about to leave.
        IndexRotateUp(bin, Priority(smaller->m_IndexKey) > Priority(greater->m_IndexKey) ? smaller
                                                                                         : greater);
    }
    // Null when the head has become a leaf; if it was also the last run of the bin, the root
    // becomes null.
    CBlockDesc* child =
        head->m_pIndexSmaller != nullptr ? head->m_pIndexSmaller : head->m_pIndexGreater;
    IndexSetChild(bin, head->m_pIndexParent, head, child);
    head->m_pIndexParent = nullptr;
    head->m_pIndexSmaller = nullptr;
    head->m_pIndexGreater = nullptr;
    head->m_pRunLast = nullptr;
}

// Hands the node to another block of the same run without any rotation.
void CGraphicsHeapAllocator::IndexReplaceHead(unsigned int bin, CBlockDesc* head,
                                              CBlockDesc* replacement)
{
    // Same size, same priority: the replacement takes the node's place as it stands.
    replacement->m_pRunLast = head->m_pRunLast;
    replacement->m_IndexKey = head->m_IndexKey;
    replacement->m_pIndexSmaller = head->m_pIndexSmaller;
    replacement->m_pIndexGreater = head->m_pIndexGreater;
    if (replacement->m_pIndexSmaller != nullptr)
    {
        replacement->m_pIndexSmaller->m_pIndexParent = replacement;
    }
    if (replacement->m_pIndexGreater != nullptr)
    {
        replacement->m_pIndexGreater->m_pIndexParent = replacement;
    }
    IndexSetChild(bin, head->m_pIndexParent, head, replacement);
    // Cleared only after the links have been copied and the parent's slot updated. A block that is
    // no longer first in its run must carry null index links, which CheckBinIndex verifies.
    head->m_pIndexParent = nullptr;
    head->m_pIndexSmaller = nullptr;
    head->m_pIndexGreater = nullptr;
    head->m_pRunLast = nullptr;
}

bool CGraphicsHeapAllocator::CheckIndexes() const
{
    // Before Initialize there are no sentinels to walk, so this must come before the bin and
    // neighbour checks, which dereference them.
    if (m_pHeapList == nullptr)
    {
        return true;
    }
    for (unsigned int bin = 0; bin < kFreeListBinCount; ++bin)
    {
        if (!CheckBinIndex(bin))
        {
            return false;
        }
    }
    return CheckNeighbourFlags();
}

// Recomputes both flags of every block from its actual neighbours. The list closes on itself
// through the sentinel, which counts as not free at either end.
bool CGraphicsHeapAllocator::CheckNeighbourFlags() const
{
    for (const CBlockDesc* block = m_pHeapList->m_pHeapNext; block != m_pHeapList;
         block = block->m_pHeapNext)
    {
        const CBlockDesc* previous = block->m_pHeapPrevious;
        const CBlockDesc* next = block->m_pHeapNext;
        const bool previousFree = previous != m_pHeapList && previous->m_Free != 0;
        const bool nextFree = next != m_pHeapList && next->m_Free != 0;
        if ((block->m_PreviousFree != 0) != previousFree || (block->m_NextFree != 0) != nextFree)
        {
            return false;
        }
    }
    return true;
}

// Checks the bin list against the tree first, then walks the tree by itself, and finally compares
// the two counts.
bool CGraphicsHeapAllocator::CheckBinIndex(unsigned int bin) const
{
    const CBlockDesc* sentinel = m_pFreeList[bin];
    // The bin: runs in ascending size, each run's first block a node recording its last
    // block, every other block outside the tree.
    unsigned int runs = 0;
    uint64_t blocks = 0;
    for (const CBlockDesc* block = sentinel->m_pFreeNext; block != sentinel;
         block = block->m_pFreeNext)
    {
        ++blocks;
        const CBlockDesc* previous = block->m_pFreePrevious;
        const bool first = previous == sentinel || previous->m_Size != block->m_Size;
        if (block->m_Free == 0 || block->m_Bin != bin ||
            (previous != sentinel && previous->m_Size > block->m_Size))
        {
            return false;
        }
        if (!first)
        {
            // The root test is needed because a tree of a single node has no parent or child links
            // to give it away.
            if (block->m_pRunLast != nullptr || block->m_pIndexParent != nullptr ||
                block->m_pIndexSmaller != nullptr || block->m_pIndexGreater != nullptr ||
                m_pIndexRoot[bin] == block)
            {
                return false;
            }
            continue;
        }
        ++runs;
        CBlockDesc* unused = nullptr;
        // Searching by size proves that the first block is reachable from the root at the place
        // its key demands.
        if (IndexFind(bin, block->m_Size, unused) != block)
        {
            return false;
        }
        const CBlockDesc* last = block;
        while (last->m_pFreeNext != sentinel && last->m_pFreeNext->m_Size == block->m_Size)
        {
            last = last->m_pFreeNext;
        }
        if (block->m_pRunLast != last)
        {
            return false;
        }
    }
    // The tree: parent links, order and priorities, one node per run.
    unsigned int nodes = 0;
    const CBlockDesc* root = m_pIndexRoot[bin];
    // The walk below starts as if arriving from a null parent and stops on climbing to null, so
    // the root must have no parent.
    if (root != nullptr && root->m_pIndexParent != nullptr)
    {
        return false;
    }
    const CBlockDesc* node = root;
    const CBlockDesc* from = nullptr;
    const CBlockDesc* previousInOrder = nullptr;
    // In-order walk through the parent links; each node is passed at most three times, so a
    // longer walk means a cycle.
    uint64_t steps = 0;
    while (node != nullptr)
    {
        // The 64-bit count keeps the limit from overflowing; 4 blocks allow 15 steps.
        if (++steps > 3 * blocks + 3)
        {
            return false;
        }
        // Arrived from above, so this is the first visit. The children's parent links are checked
        // before going down because the walk climbs back through them.
        if (from == node->m_pIndexParent)
        {
            const CBlockDesc* children[2] = {node->m_pIndexSmaller, node->m_pIndexGreater};
            for (const CBlockDesc* child : children)
            {
                if (child != nullptr && (child->m_pIndexParent != node ||
                                         Priority(child->m_IndexKey) > Priority(node->m_IndexKey)))
                {
                    return false;
                }
            }
            if (node->m_pIndexSmaller != nullptr)
            {
                from = node;
                node = node->m_pIndexSmaller;
                continue;
            }
            from = nullptr; // smaller side done
        }
        if (from == nullptr || from == node->m_pIndexSmaller)
        {
            // In-order position: the smaller side is finished. Keys must strictly increase, which
            // also rejects two nodes of one size.
            if (node->m_IndexKey != node->m_Size ||
                (previousInOrder != nullptr && previousInOrder->m_IndexKey >= node->m_IndexKey))
            {
                return false;
            }
            previousInOrder = node;
            ++nodes;
            if (node->m_pIndexGreater != nullptr)
            {
                from = node;
                node = node->m_pIndexGreater;
                continue;
            }
        }
        // Reached when the greater side is empty or has just been finished; the parent tells from
        // this node which of its sides is done.
        from = node;
        node = node->m_pIndexParent;
    }
    // Every run was already found in the tree, so equal counts mean the tree holds no node beyond
    // them.
    return nodes == runs;
}
} // namespace GHAL3D
