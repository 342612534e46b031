// CDependenceDAG.h: GHAL3D::ISAScheduler::CDependenceDAG, the dependence graph of one basic
// block: its nodes and edges, the platform table and the one instruction decoder that every
// instruction information of the graph decodes through, and the operations that link two
// nodes by an edge or unlink them.
//
// The graph owns its nodes (node list) and its edges (edge list, newest first); the nodes'
// edge lists only point at edges. AddEdge merges every request for the same successor, edge
// type and register kind into one edge that collects the registers, so the first request of
// such a triple fixes the edge's latency. Every operation that allocates leaves the graph as
// it was when an allocation fails, and answers 8.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/isa/scheduler/CISLinkedList.h"
#include "GHAL3D/gen4/isa/scheduler/ISSchedulerTypes.h"

namespace GHAL3D
{
class CGen4EUInstructionDecoder;

namespace ISAScheduler
{
class CDagNode;
class CEdge;
class CISPlatform;

class CDependenceDAG : public CISPooledObject
{
public:
    typedef CISLinkedList<CDagNode*> CNodeList;
    typedef CISLinkedList<CEdge*> CEdgeList;

    // An empty graph for the platform, with its decoder, holding the caller's reference: 1;
    // 8 when the memory cannot be had, or the decoder's failure for a family it does not
    // serve (out is then null).
    static RETVAL Create(CISPoolAllocator& allocator, const CISPlatform& platform,
                         CDependenceDAG*& out);
    // Releases one reference (destroying at the last) and nulls the pointer.
    static void Delete(CDependenceDAG*& graph);

    CDependenceDAG(CISPoolAllocator& allocator, const CISPlatform& platform);
    // Releases every node of the node list and every edge of the edge list, and the decoder.
    ~CDependenceDAG() override;

    // Makes the decoder for the platform's PLATFORM words (nothing when it exists).
    RETVAL Initialize();

    // An edge from `from` to `to`: register reg joins an edge of the same successor, type
    // and register kind (the latency is then not used); otherwise a new edge is appended to
    // from's successors, put in front of to's predecessors and in front of the graph's edges.
    // 1; 8 with the graph unchanged when memory runs out; 2 for a value that is no edge type.
    RETVAL AddEdge(CDagNode* from, CDagNode* to, EdgeType type, uint32_t latency,
                   RegisterType regType, uint32_t reg);
    // Unlinks the edge from both nodes and the graph and releases the graph's reference.
    void RemoveEdge(CEdge* edge);

    const CISPlatform* GetPlatformData() const { return m_pPlatform; }
    CGen4EUInstructionDecoder* GetDecoder() const { return m_pDecoder; }
    CNodeList& GetNodes() { return m_Nodes; }
    const CNodeList& GetNodes() const { return m_Nodes; }
    CEdgeList& GetEdges() { return m_Edges; }
    const CEdgeList& GetEdges() const { return m_Edges; }
    uint32_t GetEdgeCount() const { return m_EdgeCount; }

private:
    const CISPlatform* m_pPlatform;
    CEdgeList m_Edges;
    CNodeList m_Nodes;
    uint32_t m_EdgeCount = 0;
    CGen4EUInstructionDecoder* m_pDecoder = nullptr;
};
} // namespace ISAScheduler
} // namespace GHAL3D
