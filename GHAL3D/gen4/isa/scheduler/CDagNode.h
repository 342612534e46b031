// CDagNode.h: GHAL3D::ISAScheduler::CDagNode, one schedulable unit of the scheduler's
// dependence graph: one EU instruction, or a bundle of consecutive instructions that must stay
// together and in order, with its latency, barrier kind and incoming and outgoing edges.
//
// A node holds the instruction information of its bundle members in program order and owns
// them unless another node took them over (DontDeleteInstInfo); its edge lists only point at
// edges, which the graph owns. Invariants: the predecessor count equals the length of the
// predecessor list, the four successor counts add up to the length of the successor list, and
// the barrier kind describes the member added last.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/scheduler/CISLinkedList.h"
#include "GHAL3D/gen4/isa/scheduler/COpndInfo.h"
#include "GHAL3D/gen4/isa/scheduler/ISSchedulerTypes.h"

namespace GHAL3D
{
namespace ISAScheduler
{
class CADep;
class CDependenceDAG;
class CEdge;
class CInstInfo;

class CDagNode : public CISPooledObject
{
public:
    typedef CISLinkedList<CInstInfo*> CBundle;
    typedef CISLinkedList<CEdge*> CEdgeList;

    // A node for the instruction, holding the caller's reference, with the instruction's
    // information as its only bundle member: 1; 8 (null) when memory runs out on the way. An
    // instruction that cannot be decoded (Initialize answers 2) still makes a node; its
    // information is marked as one the scheduler cannot model.
    static RETVAL Create(CISPoolAllocator& allocator, uint32_t instNum,
                         G4HDL::SEUInstruction* instruction, CDependenceDAG& graph, CDagNode*& out);
    // Releases one reference (destroying at the last) and nulls the pointer.
    static void Delete(CDagNode*& node);

    CDagNode(CISPoolAllocator& allocator, uint32_t instNum, CDependenceDAG& graph);
    // Removes every bundle member, destroying their information while the node owns it, and
    // empties the edge lists without touching the edges.
    ~CDagNode() override;

    // Makes the instruction's information and adds it as a member of no bundle kind.
    RETVAL Initialize(G4HDL::SEUInstruction* instruction);
    // Appends the member, sets the bundle kind, adds the issue cycles of one instruction and
    // takes the barrier kind of the member: 1, or 8 with nothing changed when the list entry
    // cannot be had.
    RETVAL AddToBundle(CInstInfo* info, BundleType type);
    // Recomputes the barrier kind from the last member.
    void CheckBarrier();
    // The barrier kind; non-zero means barrier.
    uint32_t IsBarrier() const { return m_Barrier; }
    // The barrier kind of one instruction.
    static uint32_t BarrierKindOf(const CInstInfo& info);

    CInstInfo* GetFirstInstruction() const;
    CInstInfo* GetLastInstruction() const;
    CBundle& GetBundle() { return m_Bundle; }
    const CBundle& GetBundle() const { return m_Bundle; }
    BundleType GetBundleType() const { return BundleType(m_BundleType); }
    // The first member uses indirect register addressing.
    bool IsIndirect() const;
    // Some member is an instruction the scheduler cannot model.
    bool HasUnmodelledInstruction() const;

    // Appends the edge to the successors (1, or 8 with nothing changed).
    RETVAL AddSuccessor(CEdge* edge);
    // Puts the edge in front of the predecessors and counts it (1, or 8 with nothing changed).
    RETVAL AddPredecessor(CEdge* edge);
    // Unlinks the entry nearest the front that holds the edge and uncounts it; nothing when
    // the edge is not in the list.
    void RemoveSuccessor(CEdge* edge);
    void RemovePredecessor(CEdge* edge);

    // The largest of the node's latency and the latencies of its edges to other.
    uint32_t GetDAGLatency(const CDagNode* other) const;

    uint32_t DecPredsNotScheduled() { return --m_PredsNotScheduled; }
    uint32_t GetPredsNotScheduled() const { return m_PredsNotScheduled; }
    uint32_t GetPredecessorsCount() const { return m_PredecessorCount; }
    // The number of outgoing edges of the type (0 for a value that is no edge type).
    uint32_t GetSuccessorsTypeCount(EdgeType type) const;
    CEdgeList& GetPreds() { return m_Preds; }
    CEdgeList& GetSuccs() { return m_Succs; }
    const CEdgeList& GetPreds() const { return m_Preds; }
    const CEdgeList& GetSuccs() const { return m_Succs; }

    uint32_t GetDelay() const { return m_Delay; }
    void SetDelay(uint32_t delay) { m_Delay = delay; }
    uint32_t GetLatency() const { return m_Latency; }
    void SetLatency(uint32_t latency) { m_Latency = latency; }
    uint32_t GetSchedTime() const { return m_SchedTime; }
    void SetSchedTime(uint32_t time) { m_SchedTime = time; }
    uint32_t GetEarliest() const { return m_Earliest; }
    void SetEarliest(uint32_t earliest) { m_Earliest = earliest; }
    CDagNode* GetLastSchedPred() const { return m_pLastSchedPred; }
    void SetLastSchedPred(CDagNode* node) { m_pLastSchedPred = node; }
    uint32_t GetNonScheduledCycle() const { return m_NonScheduledCycle; }
    void SetNonScheduledCycle(uint32_t cycle) { m_NonScheduledCycle = cycle; }
    uint32_t GetOrderMark() const { return m_OrderMark; }
    void SetOrderMark(uint32_t mark) { m_OrderMark = mark; }
    uint32_t GetInstNum() const { return m_InstNum; }
    CDependenceDAG& GetGraph() const { return m_Graph; }

    void DontDeleteInstInfo() { m_OwnsInstInfo = 0; }
    bool OwnsInstInfo() const { return m_OwnsInstInfo != 0; }

    // Renaming's marks.
    uint32_t ADepGetCriticalPath() const { return m_CriticalPathMark; }
    void ADepMarkCriticalPath(uint32_t mark) { m_CriticalPathMark = mark; }
    bool ADepIsCriticalPath(uint32_t mark) const { return m_CriticalPathMark == mark; }
    uint32_t ADepGetLastIndex() const { return m_LastRenameIndex; }
    void ADepSetLastIndex(uint32_t index) { m_LastRenameIndex = index; }
    uint32_t ADepGetChainDepth() const { return m_ChainDepth; }
    void ADepSetChainDepth(uint32_t depth) { m_ChainDepth = depth; }

    // ----- renaming (CDagNodeAntiDependence.cpp) -----

    // The analysis of the node as a member of the candidate's rename chain: which operands of
    // its instructions move to the new registers (rename items), how deep the chain is after
    // it, whether its write ends the value (the barrier). False when the candidate must be
    // dropped: a partial overlap, an incomplete write that cannot move, an instruction
    // touching the registers after the node's own write ended the value, a second barrier,
    // or no memory for an item.
    bool ADepAnalyze(CADep& adep);
    // The successor edges on the old registers into chain nodes: register maps moved to the
    // new registers where the successor's operands moved, edges into the barrier removed.
    // False for an edge into a chain node that neither moved nor is the barrier (Rename
    // checks that none exists before it changes anything).
    bool ADepUpdateSuccEdges(CADep& adep);
    // Removes the node's write-after-read and write-after-write predecessor edges on the old
    // registers (Rename added their copies towards the barrier beforehand). Always true.
    bool ADepUpdatePredEdges(CADep& adep);
    // Whether a write-after-write successor edge on general registers holds every register
    // of the range (the value is overwritten later in the block).
    bool ADepIsLocalRename(CRegIterator regs) const;

    const char* GetDisplayBundleType() const { return DisplayBundleType(m_BundleType); }
    // "NONE", "ACC BUNDLE", "WAW BUNDLE", "SEND WITH A0 INDIRECT"; "[Invalid]" otherwise.
    static const char* DisplayBundleType(uint32_t type);

private:
    CBundle m_Bundle;
    uint32_t m_BundleType = BUNDLE_NONE;
    uint32_t m_InstNum;
    uint32_t m_Delay = 0xFFFFFFFFu;
    uint32_t m_Earliest = 0;
    uint32_t m_Latency = 0;
    uint32_t m_Barrier = BARRIER_NONE;
    CDagNode* m_pLastSchedPred = nullptr;
    uint32_t m_SchedTime = 0;
    uint8_t m_OwnsInstInfo = 1;
    uint32_t m_OrderMark = 0;
    uint32_t m_NonScheduledCycle = 0;
    CEdgeList m_Preds;
    CEdgeList m_Succs;
    uint32_t m_PredecessorCount = 0;
    uint32_t m_PredsNotScheduled = 0;
    uint32_t m_SuccessorTypeCount[kEdgeTypeCount] = {};
    uint32_t m_CriticalPathMark = 0;
    uint32_t m_LastRenameIndex = 0;
    uint32_t m_ChainDepth = 0;
    CDependenceDAG& m_Graph;
};
} // namespace ISAScheduler
} // namespace GHAL3D
