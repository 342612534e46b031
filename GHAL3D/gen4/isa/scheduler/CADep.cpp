// CADep.cpp: candidate removals of write-after-read edges: building the rename chain and
// renaming with the edge rewiring, all or nothing.
#include "GHAL3D/gen4/isa/scheduler/CADep.h"

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/gen4/isa/scheduler/CDagNode.h"
#include "GHAL3D/gen4/isa/scheduler/CDependenceDAG.h"
#include "GHAL3D/gen4/isa/scheduler/CEdge.h"
#include "GHAL3D/gen4/isa/scheduler/CInstInfo.h"

namespace GHAL3D
{
namespace ISAScheduler
{
namespace
{
constexpr uint32_t kWholeEdge = 0xFFFFFFFFu;

// An edge renaming rewires: general registers, no pure ordering, some old register in it.
bool IsRenameEdge(const CEdge& edge, const CRegIterator& regs)
{
    return edge.GetRegisterType() == GRF && edge.GetType() != EDGE_BARRIER &&
           edge.DoesMatchAnyRegister(regs);
}

// A predecessor edge of S that renaming takes off S: a write-after-read or write-after-write
// edge on some old register.
bool IsMovedPredEdge(const CEdge& edge, const CRegIterator& regs)
{
    return edge.GetRegisterType() == GRF &&
           (edge.GetType() == EDGE_WAR || edge.GetType() == EDGE_WAW) &&
           edge.DoesMatchAnyRegister(regs);
}

// The edge from `from` to `to` of the type among general registers; null when there is none.
CEdge* FindEdge(CDagNode* from, const CDagNode* to, EdgeType type)
{
    for (CDagNode::CEdgeList::CIterator it = from->GetSuccs().Begin(); it != from->GetSuccs().End();
         ++it)
    {
        if ((*it)->GetSucc() == to && (*it)->GetType() == type && (*it)->GetRegisterType() == GRF)
        {
            return *it;
        }
    }
    return nullptr;
}
} // namespace

// ----- CADepRRItem -----

RETVAL CADepRRItem::Create(CISPoolAllocator& allocator, CDagNode* node, CInstInfo* instruction,
                           CADepRRItem*& out)
{
    return AdoptCreated(new (allocator) CADepRRItem(allocator, node, instruction), out);
}

void CADepRRItem::Delete(CADepRRItem*& item)
{
    DeleteObject(item);
}

CADepRRItem::CADepRRItem(CISPoolAllocator& allocator, CDagNode* node, CInstInfo* instruction)
    : CISPooledObject(allocator), m_pNode(node), m_pInstruction(instruction)
{
}

void CADepRRItem::AddOperand(OpndRegType slot)
{
    if (slot <= OPND_DST)
    {
        m_Operands[slot] = 1;
    }
}

bool CADepRRItem::IsSrc() const
{
    return m_Operands[OPND_SRC0] != 0 || m_Operands[OPND_SRC1] != 0 || m_Operands[OPND_SRC2] != 0;
}

bool CADepRRItem::CanRenameOperands() const
{
    // Outside the three-source format source 2 has no register-number field.
    return m_Operands[OPND_SRC2] == 0;
}

bool CADepRRItem::RenameOperands(const CRegIterator& oldRegs, const CRegIterator& newRegs)
{
    bool result = true;
    if (IsDst() && (m_pInstruction->ADepRenameDst(oldRegs, newRegs) & 1) == 0)
    {
        result = false;
    }
    for (unsigned int s = OPND_SRC0; s <= OPND_SRC2; ++s)
    {
        if (m_Operands[s] != 0 &&
            (m_pInstruction->ADepRenameSrc(OpndRegType(s), oldRegs, newRegs) & 1) == 0)
        {
            result = false;
        }
    }
    return result;
}

// ----- CADep -----

std::atomic<uint32_t> CADep::s_Index{0};

RETVAL CADep::Create(CISPoolAllocator& allocator, CEdge& edge, uint32_t gain, CADep*& out)
{
    return AdoptCreated(new (allocator) CADep(allocator, edge, gain), out);
}

void CADep::Delete(CADep*& adep)
{
    DeleteObject(adep);
}

CADep::CADep(CISPoolAllocator& allocator, CEdge& edge, uint32_t gain)
    : CISPooledObject(allocator), m_pEdge(&edge), m_Gain(gain), m_Items(allocator),
      m_Chain(allocator), m_Added(allocator),
      m_Index(s_Index.fetch_add(1, std::memory_order_relaxed) + 1)
{
}

CADep::~CADep()
{
    LinkedListRemoveAll<CItemList, CADepRRItem>(m_Items, true);
    m_Chain.Clear();
    m_Added.Clear();
}

bool CADep::IsSrc(const CDagNode* node) const
{
    return node->GetInstNum() < m_SrcSet.GetSize() && m_SrcSet.IsSet(node->GetInstNum());
}

bool CADep::IsDst(const CDagNode* node) const
{
    return node->GetInstNum() < m_DstSet.GetSize() && m_DstSet.IsSet(node->GetInstNum());
}

bool CADep::AddRenameListNode(CDagNode* node, uint32_t depth)
{
    if (node->ADepGetLastIndex() == m_Index)
    {
        return true;
    }
    if (!m_Chain.Add(m_Chain.End(), node))
    {
        return false;
    }
    node->ADepSetLastIndex(m_Index);
    node->ADepSetChainDepth(depth);
    return true;
}

bool CADep::CollectRRItem(CADepRRItem* item)
{
    const uint32_t inst = item->GetNode()->GetInstNum();
    // The sets grow first: a failure then leaves them and the item list as they were.
    const bool grown = (!item->IsSrc() || inst < m_SrcSet.GetSize() || m_SrcSet.Create(inst + 1)) &&
                       (!item->IsDst() || inst < m_DstSet.GetSize() || m_DstSet.Create(inst + 1));
    if (!grown || !m_Items.Add(m_Items.End(), item))
    {
        CADepRRItem::Delete(item);
        return false;
    }
    if (item->IsSrc())
    {
        m_SrcSet.Set(inst);
    }
    if (item->IsDst())
    {
        m_DstSet.Set(inst);
    }
    return true;
}

bool CADep::BuildRenameList()
{
    CDagNode* s = m_pEdge->GetSucc();
    const CInstInfo* last = s->GetLastInstruction();
    if (last == nullptr)
    {
        return false;
    }
    const COpndInfo& dst = last->GetOperandInfo(OPND_DST);
    if (!dst.IsInUse() || dst.GetRegisterType() != GRF || dst.IsIndirect() ||
        dst.GetRegIterator().GetRemaining() == 0)
    {
        return false;
    }
    m_RegsToRename = dst.GetRegIterator();
    if (!AddRenameListNode(s, 0))
    {
        return false;
    }
    while (!m_Chain.IsEmpty())
    {
        CDagNode* n = *m_Chain.Begin();
        m_Chain.Remove(m_Chain.Begin());
        if (!n->ADepAnalyze(*this))
        {
            return false;
        }
        if (!IsDst(n))
        {
            continue;
        }
        for (CDagNode::CEdgeList::CIterator it = n->GetSuccs().Begin(); it != n->GetSuccs().End();
             ++it)
        {
            const CEdge* edge = *it;
            if (edge->GetRegisterType() == GRF &&
                (edge->GetType() == EDGE_RAW || edge->GetType() == EDGE_WAW) &&
                edge->DoesMatchAnyRegister(m_RegsToRename) &&
                !AddRenameListNode(edge->GetSucc(), n->ADepGetChainDepth()))
            {
                return false;
            }
        }
    }
    return !m_Items.IsEmpty();
}

bool CADep::CheckSuccEdges() const
{
    // The walk ADepUpdateSuccEdges makes, without changing anything: a write-after-read or
    // write-after-write edge of a chain node into a chain node whose write neither moved nor
    // ends the value would be left pointing at the wrong registers.
    for (CItemList::CConstIterator it = m_Items.Begin(); it != m_Items.End(); ++it)
    {
        const CDagNode* n = (*it)->GetNode();
        for (CDagNode::CEdgeList::CConstIterator e = n->GetSuccs().Begin();
             e != n->GetSuccs().End(); ++e)
        {
            const CEdge* edge = *e;
            const CDagNode* s = edge->GetSucc();
            if (!IsRenameEdge(*edge, m_RegsToRename) || s->ADepGetLastIndex() != m_Index ||
                edge->GetType() == EDGE_RAW)
            {
                continue;
            }
            if (!IsDst(s) && s != m_pBarrier)
            {
                return false;
            }
        }
    }
    return true;
}

bool CADep::PrepareBarrierEdges()
{
    // The edges into S that renaming takes away move to the barrier: they are added (or their
    // registers joined to an edge that exists) here, before anything else changes, and each
    // addition is recorded so that a failure can take it back.
    if (m_pBarrier == nullptr)
    {
        return true;
    }
    CDependenceDAG& graph = m_pBarrier->GetGraph();
    CDagNode* s = m_pEdge->GetSucc();
    CAddedList& added = m_Added;
    bool ok = true;
    for (CDagNode::CEdgeList::CIterator it = s->GetPreds().Begin(); ok && it != s->GetPreds().End();
         ++it)
    {
        const CEdge* edge = *it;
        if (!IsMovedPredEdge(*edge, m_RegsToRename))
        {
            continue;
        }
        CRegIterator regs = m_RegsToRename;
        uint32_t reg = 0;
        while (ok && regs.GetNextRegister(reg))
        {
            if (!edge->CheckRegMap(reg))
            {
                continue;
            }
            CEdge* existing = FindEdge(edge->GetPred(), m_pBarrier, edge->GetType());
            if (existing != nullptr)
            {
                if (!existing->CheckRegMap(reg))
                {
                    const SAddedEdge record{existing, reg};
                    ok = added.Add(record);
                    if (ok)
                    {
                        existing->SetRegMap(reg);
                    }
                }
                continue;
            }
            ok = (graph.AddEdge(edge->GetPred(), m_pBarrier, edge->GetType(), edge->GetLatency(),
                                GRF, reg) &
                  1) != 0;
            if (ok)
            {
                CEdge* made = FindEdge(edge->GetPred(), m_pBarrier, edge->GetType());
                const SAddedEdge record{made, kWholeEdge};
                ok = added.Add(record);
                if (!ok)
                {
                    graph.RemoveEdge(made);
                }
            }
        }
    }
    if (!ok)
    {
        UndoBarrierEdges();
    }
    return ok;
}

void CADep::UndoBarrierEdges()
{
    // Newest first, so a register joined to an edge made here goes before the edge.
    for (CAddedList::CIterator it = m_Added.Begin(); it != m_Added.End(); ++it)
    {
        if ((*it).reg == kWholeEdge)
        {
            (*it).edge->GetPred()->GetGraph().RemoveEdge((*it).edge);
        }
        else
        {
            (*it).edge->ClearRegMap((*it).reg);
        }
    }
    m_Added.Clear();
}

bool CADep::Rename(const CRegIterator& newRegs)
{
    m_RegsRenamed = newRegs;
    CDagNode* s = m_pEdge->GetSucc();
    if (newRegs.GetRemaining() != m_RegsToRename.GetRemaining())
    {
        return false;
    }
    // Every condition that can fail, first.
    for (CItemList::CConstIterator it = m_Items.Begin(); it != m_Items.End(); ++it)
    {
        if (!(*it)->CanRenameOperands())
        {
            return false;
        }
    }
    if (!CheckSuccEdges())
    {
        return false;
    }
    // Every allocation, next: the edges towards the barrier, then S as a new root when all of
    // its predecessor edges go.
    bool becomesRoot = !s->GetPreds().IsEmpty();
    for (CDagNode::CEdgeList::CConstIterator it = s->GetPreds().Begin();
         becomesRoot && it != s->GetPreds().End(); ++it)
    {
        becomesRoot = IsMovedPredEdge(**it, m_RegsToRename);
    }
    if (!PrepareBarrierEdges())
    {
        return false;
    }
    CDependenceDAG& graph = s->GetGraph();
    if (becomesRoot && (graph.AppendRoot(s) & 1) == 0)
    {
        UndoBarrierEdges();
        return false;
    }
    m_Added.Clear();
    // Nothing can fail from here on.
    for (CItemList::CIterator it = m_Items.Begin(); it != m_Items.End(); ++it)
    {
        (*it)->RenameOperands(m_RegsToRename, newRegs);
    }
    for (CItemList::CIterator it = m_Items.Begin(); it != m_Items.End(); ++it)
    {
        (*it)->GetNode()->ADepUpdateSuccEdges(*this);
    }
    s->ADepUpdatePredEdges(*this);
    return true;
}
} // namespace ISAScheduler
} // namespace GHAL3D
