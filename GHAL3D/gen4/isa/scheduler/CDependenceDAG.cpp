// CDependenceDAG.cpp: the dependence graph object, the linking and unlinking of its nodes by
// edges, and its general-register usage.
#include "GHAL3D/gen4/isa/scheduler/CDependenceDAG.h"

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/scheduler/CBasicBlock.h"
#include "GHAL3D/gen4/isa/scheduler/CDagNode.h"
#include "GHAL3D/gen4/isa/scheduler/CEdge.h"
#include "GHAL3D/gen4/isa/scheduler/CISPlatform.h"

namespace GHAL3D
{
namespace ISAScheduler
{
// Creates and tears down the dependence graph, links its nodes with edges and records which
// general registers are in use. AddEdge enters an edge in three lists, the successor's
// predecessors, the predecessor's successors and the graph's own, and RemoveEdge takes it out of
// all three, so the lists agree between calls. The graph's list is the owning one. Register usage
// is kept as flags per register plus a maximum, which the marking methods update separately.
RETVAL CDependenceDAG::Create(CISPoolAllocator& allocator, const CISPlatform& platform,
                              CDependenceDAG*& out)
{
    return CompleteCreate(new (allocator) CDependenceDAG(allocator, platform, nullptr), out);
}

RETVAL CDependenceDAG::Create(CISPoolAllocator& allocator, CBasicBlock& block, CDependenceDAG*& out)
{
    return AdoptCreated(new (allocator) CDependenceDAG(allocator, *block.GetPlatformData(), &block),
                        out);
}

void CDependenceDAG::Delete(CDependenceDAG*& graph)
{
    DeleteObject(graph);
}

CDependenceDAG::CDependenceDAG(CISPoolAllocator& allocator, const CISPlatform& platform,
                               CBasicBlock* block)
    : CISPooledObject(allocator), m_pPlatform(&platform), m_pBlock(block), m_Edges(allocator),
      m_Nodes(allocator), m_Roots(allocator), m_Order(allocator)
{
}

CDependenceDAG::~CDependenceDAG()
{
    m_Order.Clear();
    m_Roots.Clear();
    // Reader lists hold node pointers, so they are released while the nodes still exist.
    DeleteDagBuildData();
    if (m_pBundleMarks != nullptr)
    {
        GetPoolAllocator().LocalDeallocate(m_pBundleMarks);
        m_pBundleMarks = nullptr;
    }
    // Nodes go before edges: a node's destructor clears its edge lists without following the
    // pointers. The decoder goes last because the nodes' instruction information decodes through
    // it.
    LinkedListRemoveAll<CNodeList, CDagNode>(m_Nodes, true);
    LinkedListRemoveAll<CEdgeList, CEdge>(m_Edges, true);
    m_EdgeCount = 0;
    CGen4EUInstructionDecoder::Delete(m_pDecoder);
}

RETVAL CDependenceDAG::Initialize()
{
    // A repeated call keeps the existing decoder and reports success.
    if (m_pDecoder != nullptr)
    {
        return 1;
    }
    const PLATFORM platform{m_pPlatform->Get(CISPlatform::PLATFORM_WORD0),
                            m_pPlatform->Get(CISPlatform::PLATFORM_WORD1),
                            m_pPlatform->Get(CISPlatform::PLATFORM_FAMILY)};
    return CGen4EUInstructionDecoder::Create(platform, m_pDecoder);
}

RETVAL CDependenceDAG::AddEdge(CDagNode* from, CDagNode* to, EdgeType type, uint32_t latency,
                               RegisterType regType, uint32_t reg)
{
    // Answers 2 and not 8, so a bad type can be told from lack of memory; bit 0 is clear in both.
    if (unsigned(type) >= kEdgeTypeCount)
    {
        return 2;
    }
    CDagNode::CEdgeList& succs = from->GetSuccs();
    // The loop steps back from End before its first read, which needs at least one entry.
    if (!succs.IsEmpty())
    {
        CDagNode::CEdgeList::CIterator it = succs.End();
        do
        {
            --it;
            CEdge* edge = *it;
            if (edge->GetSucc() == to && edge->GetType() == type &&
                edge->GetRegisterType() == regType)
            {
                // Merging adds only the register: requests for registers 3 and 4 with the same
                // successor, type and kind leave one edge holding both, and the edge count rises
                // once.
                edge->SetRegMap(reg);
                return 1;
            }
        } while (it != succs.Begin());
    }
    CEdge* edge = nullptr;
    if ((CEdge::Create(GetPoolAllocator(), from, to, type, latency, regType, edge) & 1) == 0)
    {
        return 8;
    }
    edge->SetRegMap(reg);
    if ((from->AddSuccessor(edge) & 1) == 0)
    {
        CEdge::Delete(edge);
        return 8;
    }
    if ((to->AddPredecessor(edge) & 1) == 0)
    {
        // Each failure undoes the steps already done, in reverse order, before the edge is
        // deleted; otherwise a node would keep a pointer to a destroyed edge.
        from->RemoveSuccessor(edge);
        CEdge::Delete(edge);
        return 8;
    }
    if (!m_Edges.Add(edge))
    {
        to->RemovePredecessor(edge);
        from->RemoveSuccessor(edge);
        CEdge::Delete(edge);
        return 8;
    }
    ++m_EdgeCount;
    return 1;
}

void CDependenceDAG::SetMaxUsedGRF(uint32_t n)
{
    // Clamping keeps the loop below inside the flag array: 200 becomes 127. A smaller n on a later
    // call lowers the maximum but clears no flags.
    if (n >= kGRFCapacity)
    {
        n = kGRFCapacity - 1;
    }
    m_MaxUsedGRF = n;
    for (uint32_t r = 0; r <= n; ++r)
    {
        m_UsedGRF[r] = 1;
    }
}

void CDependenceDAG::MarkUsedGRF(uint32_t r, bool local)
{
    if (r < kGRFCapacity)
    {
        m_UsedGRF[r] = 1;
        // The latest call decides: marking a register again with local false withdraws its local
        // mark.
        m_LocalGRF[r] = local ? 1 : 0;
    }
}

void CDependenceDAG::UpdateGrfUsage(CRegIterator regs)
{
    if (m_OptAntiDependencies == 0)
    {
        return;
    }
    uint32_t r = 0;
    // The range is passed by value, so walking it leaves the caller's iterator alone. With a
    // maximum of 5, registers 4 and 7 are both marked and the maximum becomes 7.
    while (regs.GetNextRegister(r))
    {
        if (r < kGRFCapacity)
        {
            m_UsedGRF[r] = 1;
            if (r > m_MaxUsedGRF)
            {
                m_MaxUsedGRF = r;
            }
        }
    }
}

void CDependenceDAG::RemoveEdge(CEdge* edge)
{
    // Looked up while the edge is still alive. Both nodes must also be unlinked before the
    // deletion, as they are reached through the edge and RemoveSuccessor reads its type.
    CEdgeList::CIterator entry = m_Edges.Find(edge);
    edge->GetPred()->RemoveSuccessor(edge);
    edge->GetSucc()->RemovePredecessor(edge);
    CEdge::Delete(edge);
    if (entry != m_Edges.End())
    {
        m_Edges.Remove(entry);
        --m_EdgeCount;
    }
}
} // namespace ISAScheduler
} // namespace GHAL3D
