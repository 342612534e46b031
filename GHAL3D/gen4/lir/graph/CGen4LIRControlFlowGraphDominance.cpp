// CGen4LIRControlFlowGraphDominance.cpp: dominance of the control-flow graph: immediate
// dominators and the dominator tree, their reverse (post-dominator) forms, the dominance
// frontiers and the pre-order walk of the dominator tree; the graph walks the blocks and the
// block does the per-block step.
//
// The dominators come from the iterative intersection algorithm: blocks are visited in reverse
// post-order (the forward traversal), each takes as its immediate dominator the meeting point
// of its predecessors' dominator chains, and rounds repeat until no block changes. The meeting
// point is found with two fingers: the one deeper in the order (larger traversal id) moves up
// to its dominator until both meet. The root (entry, or exit for the reverse form) is fixed as
// its own dominator before the first round, so the result does not depend on whether the root
// has predecessors of its own.
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"

namespace GHAL3D
{
namespace
{
bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// The two directions: over predecessors and forward ids towards the entry, or over successors
// and backward ids towards the exit.
struct SDirection
{
    bool forward;

    unsigned int NumEdges(const CGen4LIRBasicBlock& b) const
    {
        return forward ? b.GetNumPredecessorBlocks() : b.GetNumSuccessorBlocks();
    }
    CGen4LIRBasicBlock* Edge(const CGen4LIRBasicBlock& b, unsigned int i) const
    {
        return forward ? b.GetPredecessorBlock(i) : b.GetSuccessorBlock(i);
    }
    unsigned int Id(const CGen4LIRBasicBlock& b) const
    {
        return forward ? b.GetForwardId() : b.GetBackwardId();
    }
    CGen4LIRBasicBlock* Dominator(const CGen4LIRBasicBlock& b) const
    {
        return forward ? b.GetImmediateDominator() : b.GetReverseImmediateDominator();
    }
    void SetDominator(CGen4LIRBasicBlock& b, CGen4LIRBasicBlock* d) const
    {
        if (forward)
        {
            b.SetImmediateDominator(d);
        }
        else
        {
            b.SetReverseImmediateDominator(d);
        }
    }
};

// Where the dominator chains of a and b meet: the finger with the larger traversal id moves to
// its dominator until both stand on one block. Null when a chain ends first (only possible for
// blocks the traversal did not order, which never take part).
CGen4LIRBasicBlock* Intersect(const SDirection& d, CGen4LIRBasicBlock* a, CGen4LIRBasicBlock* b)
{
    while (a != nullptr && b != nullptr && d.Id(*a) != d.Id(*b))
    {
        CGen4LIRBasicBlock*& mover = d.Id(*a) > d.Id(*b) ? a : b;
        CGen4LIRBasicBlock* next = d.Dominator(*mover);
        if (next == mover)
        {
            return nullptr; // a root above the other finger
        }
        mover = next;
    }
    return a != nullptr && b != nullptr ? a : nullptr;
}

// One update of the block's dominator in the direction; changed is set when it moved.
void UpdateDominator(const SDirection& d, CGen4LIRBasicBlock& block, CGen4LIRBasicBlock* root,
                     bool& changed)
{
    CGen4LIRBasicBlock* dominator = nullptr;
    const unsigned int edges = d.NumEdges(block);
    if (&block == root || edges == 0)
    {
        dominator = root;
    }
    else
    {
        unsigned int i = edges;
        while (i-- > 0)
        {
            CGen4LIRBasicBlock* p = d.Edge(block, i);
            if (p != nullptr && d.Dominator(*p) != nullptr)
            {
                dominator = p;
                break;
            }
        }
        while (dominator != nullptr && i-- > 0)
        {
            CGen4LIRBasicBlock* p = d.Edge(block, i);
            if (p != nullptr && d.Dominator(*p) != nullptr)
            {
                dominator = Intersect(d, dominator, p);
            }
        }
    }
    if (dominator != d.Dominator(block))
    {
        d.SetDominator(block, dominator);
        changed = true;
    }
}

// The block's strict dominator for the frontier walk: none for the root, whose dominator is
// itself.
CGen4LIRBasicBlock* StrictDominator(const CGen4LIRBasicBlock& block)
{
    CGen4LIRBasicBlock* dominator = block.GetImmediateDominator();
    return dominator == &block ? nullptr : dominator;
}
} // namespace

// ----- blocks -----

RETVAL CGen4LIRBasicBlock::ComputeDominance(CGen4LIRBasicBlock* entry, bool& changed)
{
    UpdateDominator(SDirection{true}, *this, entry, changed);
    return 1;
}

RETVAL CGen4LIRBasicBlock::ComputeReverseDominance(CGen4LIRBasicBlock* exit, bool& changed)
{
    UpdateDominator(SDirection{false}, *this, exit, changed);
    return 1;
}

RETVAL CGen4LIRBasicBlock::AddDominatorTreeBlock(CGen4LIRBasicBlock* child)
{
    return m_DominatorTree.SetElement(m_DominatorTree.GetSize(), child) ? 1 : 8;
}

RETVAL CGen4LIRBasicBlock::AddReverseDominatorTreeBlock(CGen4LIRBasicBlock* child)
{
    return m_ReverseDominatorTree.SetElement(m_ReverseDominatorTree.GetSize(), child) ? 1 : 8;
}

RETVAL CGen4LIRBasicBlock::ComputeDominanceFrontierSet(unsigned int numBlocks)
{
    // A join block, or the entry with a predecessor of its own: the start of the function is
    // one more way into it.
    const CGen4LIRBasicBlock* stop = StrictDominator(*this);
    const bool root = stop == nullptr && GetImmediateDominator() == this;
    if (GetNumPredecessorBlocks() < (root ? 1u : 2u))
    {
        return 1;
    }
    for (unsigned int i = GetNumPredecessorBlocks(); i-- > 0;)
    {
        for (CGen4LIRBasicBlock* runner = GetPredecessorBlock(i);
             runner != nullptr && runner != stop; runner = StrictDominator(*runner))
        {
            CSet& frontier = runner->GetDominanceFrontierSet();
            if (frontier.GetSize() != numBlocks && !frontier.Create(numBlocks))
            {
                return 8;
            }
            if (!frontier.Set(GetId()))
            {
                return 8;
            }
        }
    }
    return 1;
}

// ----- the graph -----

RETVAL CGen4LIRControlFlowGraph::ComputeDominators(bool forward)
{
    const SDirection d{forward};
    CGen4LIRBasicBlock* root = forward ? m_pEntry : m_pExit;
    if (root == nullptr)
    {
        return 2;
    }
    d.SetDominator(*root, root);
    const unsigned int ordered =
        forward ? GetNumForwardTraversalIds() : GetNumBackwardTraversalIds();
    for (bool changed = true; changed;)
    {
        changed = false;
        for (unsigned int i = 0; i < ordered; ++i)
        {
            const unsigned int id = forward ? GetForwardTraversalId(i) : GetBackwardTraversalId(i);
            if (CGen4LIRBasicBlock* block = GetBasicBlock(id))
            {
                UpdateDominator(d, *block, root, changed);
            }
        }
    }
    for (unsigned int i = GetNumBasicBlocks(); i-- > 0;)
    {
        CGen4LIRBasicBlock* block = GetBasicBlock(i);
        CGen4LIRBasicBlock* dominator = block != nullptr ? d.Dominator(*block) : nullptr;
        if (dominator == nullptr || dominator->GetId() == block->GetId())
        {
            continue;
        }
        const RETVAL result = forward ? dominator->AddDominatorTreeBlock(block)
                                      : dominator->AddReverseDominatorTreeBlock(block);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return 1;
}

RETVAL CGen4LIRControlFlowGraph::ComputeDominance()
{
    return ComputeDominators(true);
}

RETVAL CGen4LIRControlFlowGraph::ComputeReverseDominance()
{
    return ComputeDominators(false);
}

RETVAL CGen4LIRControlFlowGraph::ComputeDominanceFrontiers()
{
    const unsigned int blocks = GetNumBasicBlocks();
    for (unsigned int i = blocks; i-- > 0;)
    {
        CGen4LIRBasicBlock* block = GetBasicBlock(i);
        const RETVAL result = block != nullptr ? block->ComputeDominanceFrontierSet(blocks) : 1;
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return 1;
}

RETVAL CGen4LIRControlFlowGraph::ComputePreorderDominance(
    tSTD::CStack<CGen4LIRBasicBlock*, CAllocator>& stack) const
{
    if (m_pEntry == nullptr)
    {
        return 2;
    }
    // The path from the entry, and for each block on it the children still to visit.
    tSTD::CStack<CGen4LIRBasicBlock*, CAllocator> path;
    tSTD::CStack<unsigned int, CAllocator> remaining;
    auto visit = [&](CGen4LIRBasicBlock* block) -> RETVAL
    {
        if (!path.Push(block))
        {
            return 8;
        }
        if (!remaining.Push(block->GetNumDominatorTreeBlocks()))
        {
            return 8;
        }
        return stack.Push(block) ? 1 : 8;
    };
    RETVAL result = visit(m_pEntry);
    while (Succeeded(result) && !path.IsEmpty())
    {
        const unsigned int count = remaining.Pop();
        if (count == 0)
        {
            path.Pop();
            continue;
        }
        if (!remaining.Push(count - 1))
        {
            return 8;
        }
        CGen4LIRBasicBlock* child = path.Top()->GetDominatorTreeBlock(count - 1);
        result = child != nullptr ? visit(child) : 1;
    }
    return result;
}
} // namespace GHAL3D
