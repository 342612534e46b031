// CDependenceDAGSchedule.cpp: list scheduling of a block's dependence graph.
//
// The delay of a node is the length of the longest latency path from it to the end of the
// block; nodes are placed one by one, always the ready node (every predecessor placed) with
// the longest delay, at the earliest cycle its placed predecessors and the node placed last
// allow. A node that could have started before the end of the sequence built so far goes
// into a gap between two placed nodes when one fits it (CBasicBlock::TryToInsertEarlier).
// The distance from a node to a successor is the larger of the node's own latency and the
// largest latency of its edges to that successor; every distance is at least one issue slot,
// so start times grow strictly along the scheduled list and the list keeps every edge.
//
// Every list entry comes from the graph's pool; the ready list and the candidate lists live
// for one call. Lookups are linear list walks: the block's cost is quadratic in its node count
// at worst (the gap search walks the placed nodes for every node placed).
#include "GHAL3D/gen4/isa/scheduler/CDependenceDAG.h"

#include "GHAL3D/gen4/isa/scheduler/CBasicBlock.h"
#include "GHAL3D/gen4/isa/scheduler/CDagNode.h"
#include "GHAL3D/gen4/isa/scheduler/CEdge.h"
#include "GHAL3D/gen4/isa/scheduler/CISPlatform.h"
#include "GHAL3D/gen4/isa/scheduler/CScheduler.h"

namespace GHAL3D
{
namespace ISAScheduler
{
namespace
{
uint32_t Larger(uint32_t a, uint32_t b)
{
    return a > b ? a : b;
}

// The walk's position in one node: the node and the next of its successor edges to look at.
struct SOrderFrame
{
    CDagNode* node = nullptr;
    CDagNode::CEdgeList::CIterator next;
};
typedef CISLinkedList<SOrderFrame> COrderStack;
} // namespace

CDependenceDAG::CNodeList* CDependenceDAG::ScheduledList() const
{
    return m_pBlock != nullptr ? &m_pBlock->GetSchedule() : nullptr;
}

RETVAL CDependenceDAG::AppendRoot(CDagNode* node)
{
    return m_Roots.Add(m_Roots.End(), node) ? 1 : 8;
}

void CDependenceDAG::UpdateCyclesScheduled(uint32_t cycle)
{
    m_CyclesScheduled = Larger(m_CyclesScheduled, cycle);
}

void CDependenceDAG::UpdateCyclesNonScheduled(uint32_t cycle)
{
    m_CyclesNonScheduled = Larger(m_CyclesNonScheduled, cycle);
}

void CDependenceDAG::ComputeNonScheduledCycles()
{
    const uint32_t issue = m_pPlatform->Get(CISPlatform::ISSUE_CYCLES);
    uint32_t t = 0;
    for (CNodeList::CIterator it = m_Nodes.Begin(); it != m_Nodes.End(); ++it)
    {
        CDagNode* node = *it;
        for (CDagNode::CEdgeList::CIterator e = node->GetPreds().Begin();
             e != node->GetPreds().End(); ++e)
        {
            t = Larger(t, (*e)->GetPred()->GetNonScheduledCycle() + (*e)->GetLatency());
        }
        node->SetNonScheduledCycle(t);
        UpdateCyclesNonScheduled(t);
        CNodeList::CIterator next = it;
        ++next;
        if (next != m_Nodes.End())
        {
            t += node->GetBundle().GetCount() * issue;
        }
    }
}

RETVAL CDependenceDAG::OrderFrom(CDagNode* root)
{
    // Depth first, successors in list order, each node appended after all of its successors:
    // the walk keeps its own stack, so a long dependence chain costs no call depth.
    COrderStack stack(GetPoolAllocator());
    SOrderFrame frame;
    frame.node = root;
    frame.next = root->GetSuccs().Begin();
    root->SetOrderMark(m_OrderGeneration);
    if (!stack.Add(frame))
    {
        return 8;
    }
    while (!stack.IsEmpty())
    {
        SOrderFrame& top = *stack.Begin();
        if (top.next == top.node->GetSuccs().End())
        {
            CDagNode* done = top.node;
            stack.Remove(stack.Begin());
            if (!m_Order.Add(m_Order.End(), done))
            {
                return 8;
            }
            continue;
        }
        CDagNode* succ = (*top.next)->GetSucc();
        ++top.next;
        if (succ->GetOrderMark() == m_OrderGeneration)
        {
            continue;
        }
        succ->SetOrderMark(m_OrderGeneration);
        SOrderFrame child;
        child.node = succ;
        child.next = succ->GetSuccs().Begin();
        if (!stack.Add(child))
        {
            return 8;
        }
    }
    return 1;
}

RETVAL CDependenceDAG::Order(CDagNode* node)
{
    return OrderFrom(node);
}

RETVAL CDependenceDAG::TopologicalSort()
{
    m_Order.Clear();
    ++m_OrderGeneration;
    for (CNodeList::CIterator it = m_Roots.Begin(); it != m_Roots.End(); ++it)
    {
        if ((*it)->GetOrderMark() == m_OrderGeneration)
        {
            continue;
        }
        const RETVAL result = OrderFrom(*it);
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    return 1;
}

void CDependenceDAG::ComputeNodeDelays()
{
    // Sinks first: every successor's delay is known before its predecessors'.
    for (CNodeList::CIterator it = m_Order.Begin(); it != m_Order.End(); ++it)
    {
        CDagNode* node = *it;
        uint32_t delay = node->GetLatency();
        if (!node->GetSuccs().IsEmpty())
        {
            // The largest over the successors s of the node's DAG latency to s plus s's
            // delay, taken edge by edge: the DAG latency to s is the largest of the node's
            // latency and the latencies of its edges to s, so the largest over the edges of
            // the node's latency or the edge's, plus the successor's delay, is the same value
            // without a walk of every edge for each one.
            delay = 0;
            for (CDagNode::CEdgeList::CIterator e = node->GetSuccs().Begin();
                 e != node->GetSuccs().End(); ++e)
            {
                const CDagNode* succ = (*e)->GetSucc();
                delay = Larger(delay,
                               Larger(node->GetLatency(), (*e)->GetLatency()) + succ->GetDelay());
            }
        }
        node->SetDelay(delay);
    }
}

RETVAL CDependenceDAG::CriticalPathHeu(CNodeList& ready, uint32_t cycle, CDagNode*& out)
{
    out = nullptr;
    if (ready.IsEmpty())
    {
        return 1;
    }
    if (ready.GetCount() == 1)
    {
        out = *ready.Begin();
        return 1;
    }
    uint32_t longest = 0;
    for (CNodeList::CIterator it = ready.Begin(); it != ready.End(); ++it)
    {
        longest = Larger(longest, (*it)->GetDelay());
    }
    CNodeList candidates(GetPoolAllocator());
    for (CNodeList::CIterator it = ready.Begin(); it != ready.End(); ++it)
    {
        if ((*it)->GetDelay() == longest && !candidates.Add(candidates.End(), *it))
        {
            return 8;
        }
    }
    out = *candidates.Begin();
    if (candidates.GetCount() > 1)
    {
        for (CNodeList::CIterator it = candidates.Begin(); it != candidates.End(); ++it)
        {
            if ((*it)->GetEarliest() <= cycle)
            {
                out = *it;
                break;
            }
        }
    }
    return 1;
}

RETVAL CDependenceDAG::ListSchedule()
{
    CNodeList* scheduled = ScheduledList();
    if (scheduled == nullptr)
    {
        return 2;
    }
    if (g_ISControls[IS_CONTROL_DUMP_LEVEL] != 0 || g_ISControls[IS_CONTROL_DUMP_BLOCKS] != 0)
    {
        ComputeNonScheduledCycles();
    }
    RETVAL result = TopologicalSort();
    if ((result & 1) == 0)
    {
        return result;
    }
    ComputeNodeDelays();

    if (m_OptAntiDependencies != 0 && OptimizeAntiDependencies())
    {
        // Renaming removed edges (and may have made new roots): order and delays again.
        result = TopologicalSort();
        if ((result & 1) == 0)
        {
            return result;
        }
        ComputeNodeDelays();
        if (g_ISControls[IS_CONTROL_KEEP_ORDER_AFTER_RENAME] != 0)
        {
            for (CNodeList::CIterator it = m_Nodes.Begin(); it != m_Nodes.End(); ++it)
            {
                if (!scheduled->Add(scheduled->End(), *it))
                {
                    return 8;
                }
            }
            return 1;
        }
    }

    CNodeList ready(GetPoolAllocator());
    for (CNodeList::CIterator it = m_Roots.Begin(); it != m_Roots.End(); ++it)
    {
        if (!ready.Add(ready.End(), *it))
        {
            return 8;
        }
    }
    uint32_t cycle = 0;
    while (!ready.IsEmpty())
    {
        CDagNode* x = nullptr;
        result = CriticalPathHeu(ready, cycle, x);
        if ((result & 1) == 0)
        {
            return result;
        }
        // The issue time at the end of the sequence: after the node placed last, and after
        // the placed predecessors.
        uint32_t t = cycle;
        if (!scheduled->IsEmpty())
        {
            CNodeList::CIterator lastEntry = scheduled->End();
            --lastEntry;
            const CDagNode* last = *lastEntry;
            t = Larger(cycle, last->GetSchedTime() + last->GetDAGLatency(x));
        }
        if (x->GetLastSchedPred() != nullptr)
        {
            t = Larger(t, x->GetEarliest());
        }
        bool placed = false;
        if (t > x->GetEarliest())
        {
            unsigned int position = 0;
            const uint32_t r = m_pBlock->TryToInsertEarlier(x, position);
            if (r < t)
            {
                CNodeList::CIterator before = scheduled->Begin();
                for (unsigned int k = 0; k < position && before != scheduled->End(); ++k)
                {
                    ++before;
                }
                if (!scheduled->Add(before, x))
                {
                    return 8;
                }
                x->SetSchedTime(r);
                placed = true;
            }
        }
        if (!placed)
        {
            if (!scheduled->Add(scheduled->End(), x))
            {
                return 8;
            }
            x->SetSchedTime(t);
            cycle = t;
        }
        UpdateCyclesScheduled(x->GetSchedTime());
        ready.Remove(x);

        // Release the successors. Each edge brings its own ready time, the node's latency or
        // the edge's: over the edges to one successor the largest of them is the time its
        // DAG latency gives, and the successor's earliest time and last placed predecessor
        // come out as they do with that time on every edge.
        for (CDagNode::CEdgeList::CIterator e = x->GetSuccs().Begin(); e != x->GetSuccs().End();
             ++e)
        {
            CDagNode* s = (*e)->GetSucc();
            if (s->DecPredsNotScheduled() == 0 && !ready.Add(ready.End(), s))
            {
                return 8;
            }
            const uint32_t readyAt =
                x->GetSchedTime() + Larger(x->GetLatency(), (*e)->GetLatency());
            if (readyAt >= s->GetEarliest() || s->GetLastSchedPred() == nullptr)
            {
                s->SetLastSchedPred(x);
            }
            s->SetEarliest(Larger(s->GetEarliest(), readyAt));
        }
    }
    return 1;
}
} // namespace ISAScheduler
} // namespace GHAL3D
