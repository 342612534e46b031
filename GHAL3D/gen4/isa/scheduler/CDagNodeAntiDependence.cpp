// CDagNodeAntiDependence.cpp: what a graph node does for anti-dependence renaming: the analysis
// of its instructions as a member of a rename chain, and the rewiring of its edges.
#include "GHAL3D/gen4/isa/scheduler/CDagNode.h"

#include "GHAL3D/gen4/isa/scheduler/CADep.h"
#include "GHAL3D/gen4/isa/scheduler/CDependenceDAG.h"
#include "GHAL3D/gen4/isa/scheduler/CEdge.h"
#include "GHAL3D/gen4/isa/scheduler/CInstInfo.h"
#include "GHAL3D/gen4/isa/scheduler/CScheduler.h"

namespace GHAL3D
{
namespace ISAScheduler
{
namespace
{
bool OnRenamedRegisters(const CEdge& edge, const CRegIterator& regs)
{
    return edge.GetRegisterType() == GRF && edge.GetType() != EDGE_BARRIER &&
           edge.DoesMatchAnyRegister(regs);
}
} // namespace

bool CDagNode::ADepIsLocalRename(CRegIterator regs) const
{
    for (CEdgeList::CConstIterator it = m_Succs.Begin(); it != m_Succs.End(); ++it)
    {
        if ((*it)->GetType() == EDGE_WAW && (*it)->GetRegisterType() == GRF &&
            (*it)->DoesMatchAllRegisters(regs))
        {
            return true;
        }
    }
    return false;
}

bool CDagNode::ADepAnalyze(CADep& adep)
{
    const CRegIterator& regs = adep.GetRegsToRename();
    const uint32_t cap = g_ISControls[IS_CONTROL_RENAME_CHAIN_CAP];
    const bool local = ADepIsLocalRename(regs);
    bool ended = false; // a write of this node kept the old registers
    for (CBundle::CIterator it = m_Bundle.Begin(); it != m_Bundle.End(); ++it)
    {
        CInstInfo* info = *it;
        CADepRRItem* item = nullptr;
        bool partial = false;
        bool hit[3] = {false, false, false};
        const bool reads = info->ADepAnalyzeSource(regs, partial, hit);
        bool writesPartial = false;
        const bool writes = info->ADepAnalyzeDestination(regs, writesPartial);
        // After the value ended here, later members see the old registers again: the chain
        // would rename them wrongly.
        if ((reads || writes) && (partial || writesPartial || ended))
        {
            return false;
        }
        if (reads && m_ChainDepth != 0)
        {
            if ((CADepRRItem::Create(GetPoolAllocator(), this, info, item) & 1) == 0)
            {
                return false;
            }
            for (unsigned int s = OPND_SRC0; s <= OPND_SRC2; ++s)
            {
                if (hit[s])
                {
                    item->AddOperand(OpndRegType(s));
                }
            }
        }
        if (writes)
        {
            const bool full = info->DoesFullDstOverwrite();
            bool barrier = false;
            if (local)
            {
                if (!full && m_ChainDepth == 0)
                {
                    CADepRRItem::Delete(item);
                    return false;
                }
                if (item == nullptr &&
                    (CADepRRItem::Create(GetPoolAllocator(), this, info, item) & 1) == 0)
                {
                    return false;
                }
                if (!full || cap == 0 || m_ChainDepth < cap)
                {
                    item->AddOperand(OPND_DST);
                    if (full)
                    {
                        ++m_ChainDepth;
                    }
                }
                else
                {
                    barrier = true;
                }
            }
            else if (!full)
            {
                CADepRRItem::Delete(item);
                return false;
            }
            else
            {
                barrier = true;
            }
            if (barrier)
            {
                // One node ends the value; a second one would leave the first's readers
                // unaccounted for.
                if (adep.GetBarrier() != nullptr && adep.GetBarrier() != this)
                {
                    CADepRRItem::Delete(item);
                    return false;
                }
                adep.SetBarrier(this);
                ended = true;
            }
        }
        if (item != nullptr && !adep.CollectRRItem(item))
        {
            return false;
        }
    }
    // A node that both moved a write and ended the value would pass the old value on as the
    // new one.
    return !(ended && adep.IsDst(this));
}

bool CDagNode::ADepUpdateSuccEdges(CADep& adep)
{
    const CRegIterator& oldRegs = adep.GetRegsToRename();
    const CRegIterator& newRegs = adep.GetRegsRenamed();
    // From the last edge to the first; a removal starts the walk again (the edges already
    // moved no longer hold an old register, so each is visited for its work once).
    bool again = true;
    while (again)
    {
        again = false;
        CEdgeList::CIterator it = m_Succs.End();
        while (it != m_Succs.Begin())
        {
            --it;
            CEdge* edge = *it;
            CDagNode* s = edge->GetSucc();
            if (!OnRenamedRegisters(*edge, oldRegs) || s->ADepGetLastIndex() != adep.GetIndex())
            {
                continue;
            }
            if (edge->GetType() == EDGE_RAW)
            {
                if (adep.IsSrc(s))
                {
                    edge->UpdateRegMap(oldRegs, newRegs);
                }
                continue;
            }
            if (adep.IsDst(s))
            {
                edge->UpdateRegMap(oldRegs, newRegs);
                continue;
            }
            if (s != adep.GetBarrier())
            {
                return false;
            }
            m_Graph.RemoveEdge(edge);
            again = true;
            break;
        }
    }
    return true;
}

bool CDagNode::ADepUpdatePredEdges(CADep& adep)
{
    const CRegIterator& oldRegs = adep.GetRegsToRename();
    bool again = true;
    while (again)
    {
        again = false;
        CEdgeList::CIterator it = m_Preds.End();
        while (it != m_Preds.Begin())
        {
            --it;
            CEdge* edge = *it;
            if (edge->GetRegisterType() == GRF &&
                (edge->GetType() == EDGE_WAR || edge->GetType() == EDGE_WAW) &&
                edge->DoesMatchAnyRegister(oldRegs))
            {
                m_Graph.RemoveEdge(edge);
                again = true;
                break;
            }
        }
    }
    return true;
}
} // namespace ISAScheduler
} // namespace GHAL3D
