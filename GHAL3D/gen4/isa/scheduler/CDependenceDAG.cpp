// CDependenceDAG.cpp: the dependence graph object and the linking and unlinking of its nodes
// by edges.
#include "GHAL3D/gen4/isa/scheduler/CDependenceDAG.h"

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/scheduler/CDagNode.h"
#include "GHAL3D/gen4/isa/scheduler/CEdge.h"
#include "GHAL3D/gen4/isa/scheduler/CISPlatform.h"

namespace GHAL3D
{
namespace ISAScheduler
{
RETVAL CDependenceDAG::Create(CISPoolAllocator& allocator, const CISPlatform& platform,
                              CDependenceDAG*& out)
{
    return CompleteCreate(new (allocator) CDependenceDAG(allocator, platform), out);
}

void CDependenceDAG::Delete(CDependenceDAG*& graph)
{
    DeleteObject(graph);
}

CDependenceDAG::CDependenceDAG(CISPoolAllocator& allocator, const CISPlatform& platform)
    : CISPooledObject(allocator), m_pPlatform(&platform), m_Edges(allocator), m_Nodes(allocator)
{
}

CDependenceDAG::~CDependenceDAG()
{
    LinkedListRemoveAll<CNodeList, CDagNode>(m_Nodes, true);
    LinkedListRemoveAll<CEdgeList, CEdge>(m_Edges, true);
    m_EdgeCount = 0;
    CGen4EUInstructionDecoder::Delete(m_pDecoder);
}

RETVAL CDependenceDAG::Initialize()
{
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
    if (unsigned(type) >= kEdgeTypeCount)
    {
        return 2;
    }
    CDagNode::CEdgeList& succs = from->GetSuccs();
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

void CDependenceDAG::RemoveEdge(CEdge* edge)
{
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
