// CDagNode.cpp: dependence-graph nodes: their bundles, barrier kinds and edge lists.
#include "GHAL3D/gen4/isa/scheduler/CDagNode.h"

#include "GHAL3D/ObjectLifetime.h"

#include "GHAL3D/gen4/isa/scheduler/CDependenceDAG.h"
#include "GHAL3D/gen4/isa/scheduler/CEdge.h"
#include "GHAL3D/gen4/isa/scheduler/CISPlatform.h"
#include "GHAL3D/gen4/isa/scheduler/CInstInfo.h"
#include "GHAL3D/gen4/isa/scheduler/SendMsgDescriptor.h"

namespace GHAL3D
{
namespace ISAScheduler
{
using namespace G4HDL;

// Builds the scheduler's graph nodes and keeps their bundle, barrier kind, latency and edge lists
// consistent with one another. Create allocates a node and runs Initialize, which wraps the
// instruction in a CInstInfo and hands it to AddToBundle, the step through which latency grows and
// CheckBarrier picks a new barrier kind. The four edge methods change a list and its counters
// together, so callers use them instead of editing the lists directly. Results carry success in
// bit 0 and failure in bit 3, which is why callers test bits and not whole values.
RETVAL CDagNode::Create(CISPoolAllocator& allocator, uint32_t instNum, SEUInstruction* instruction,
                        CDependenceDAG& graph, CDagNode*& out)
{
    out = nullptr;
    CDagNode* node = new (allocator) CDagNode(allocator, instNum, graph);
    if (node == nullptr)
    {
        return 8;
    }
    node->Acquire();
    const RETVAL result = node->Initialize(instruction);
    if ((result & 1) == 0)
    {
        // Dropping the reference just taken gets rid of the half-built node, while out is still
        // null from the top of the method.
        node->Release();
        // Sets bit 3 whatever the failure was: a 2 would come back as 10, with bit 0 still clear.
        return result | 8;
    }
    out = node;
    return result;
}

void CDagNode::Delete(CDagNode*& node)
{
    DeleteObject(node);
}

CDagNode::CDagNode(CISPoolAllocator& allocator, uint32_t instNum, CDependenceDAG& graph)
    : CISPooledObject(allocator), m_Bundle(allocator), m_InstNum(instNum), m_Preds(allocator),
      m_Succs(allocator), m_Graph(graph)
{
}

CDagNode::~CDagNode()
{
    while (!m_Bundle.IsEmpty())
    {
        // The pointer is read before its entry goes, since the entry is the only place the node
        // keeps it.
        CInstInfo* info = *m_Bundle.Begin();
        m_Bundle.Remove(m_Bundle.Begin());
        // The flag covers the whole bundle: after DontDeleteInstInfo no member is destroyed here,
        // and the node that took them over must do it.
        if (m_OwnsInstInfo != 0)
        {
            CInstInfo::Delete(info);
        }
    }
    m_Preds.Clear();
    m_Succs.Clear();
}

RETVAL CDagNode::Initialize(SEUInstruction* instruction)
{
    CInstInfo* info = nullptr;
    RETVAL result = CInstInfo::Create(GetPoolAllocator(), instruction, m_Graph, info);
    if ((result & 1) == 0)
    {
        return result;
    }
    // An instruction that cannot be decoded (2) stays a member: its information is marked as
    // one the scheduler cannot model, and its block keeps its order.
    result = info->Initialize();
    // Only bit 3 aborts. A result of 2 passes this test, and the method then answers with the
    // result of AddToBundle.
    if ((result & 8) != 0)
    {
        CInstInfo::Delete(info);
        return result;
    }
    result = AddToBundle(info, BUNDLE_NONE);
    if ((result & 1) == 0)
    {
        // The node's destructor can't reach information that never entered the bundle, so it is
        // destroyed here.
        CInstInfo::Delete(info);
    }
    return result;
}

RETVAL CDagNode::AddToBundle(CInstInfo* info, BundleType type)
{
    // The list entry comes first, as the one step that can fail; kind, latency and barrier are
    // touched only after it succeeds.
    if (!m_Bundle.Add(m_Bundle.End(), info))
    {
        return 8;
    }
    m_BundleType = type;
    // Latency accumulates per member: with 2 issue cycles, a bundle of three reaches 6. The bundle
    // kind, in contrast, is overwritten by each call.
    m_Latency += m_Graph.GetPlatformData()->Get(CISPlatform::ISSUE_CYCLES);
    CheckBarrier();
    return 1;
}

// Tests run in a fixed order and the first match decides. Sends and flow control return before the
// operand tests, so a send is classified by its message descriptor alone, even if it has an
// architecture register as destination.
uint32_t CDagNode::BarrierKindOf(const CInstInfo& info)
{
    if (info.IsSend())
    {
        const SendMsgDescriptor* descriptor = info.GetMsgDesc();
        // Without a valid descriptor nothing is known about the message, so the send counts as a
        // barrier.
        if (descriptor == nullptr || !descriptor->IsValid())
        {
            return BARRIER_SEND_INVALID;
        }
        if (descriptor->IsEOT())
        {
            return BARRIER_END_OF_THREAD;
        }
        return descriptor->IsFFSync() ? BARRIER_FF_SYNC : BARRIER_NONE;
    }
    if (info.IsFlowControl())
    {
        return BARRIER_FLOW_CONTROL;
    }
    const COpndInfo& dst = info.GetOperandInfo(OPND_DST);
    const COpndInfo& src0 = info.GetOperandInfo(OPND_SRC0);
    const COpndInfo& src1 = info.GetOperandInfo(OPND_SRC1);
    const bool arfDst = dst.IsInUse() && dst.GetRegFile() == EU_REGISTER_FILE_ARF;
    if (arfDst && dst.GetArchRegType() == EU_ARCHITECTURE_REGISTER_TYPE_IP)
    {
        return BARRIER_IP_WRITE;
    }
    // Matches ip in src0 with an immediate in src1, not the reverse. The value of ip depends on
    // the instruction's position, so moving such an instruction would change its result.
    if (src0.IsInUse() && src1.IsInUse() && src0.GetRegFile() == EU_REGISTER_FILE_ARF &&
        src0.GetArchRegType() == EU_ARCHITECTURE_REGISTER_TYPE_IP &&
        src1.GetRegFile() == EU_REGISTER_FILE_IMM)
    {
        return BARRIER_IP_IMMEDIATE;
    }
    if (arfDst && dst.GetArchRegType() == EU_ARCHITECTURE_REGISTER_TYPE_CONTROL)
    {
        return BARRIER_CONTROL_WRITE;
    }
    return BARRIER_NONE;
}

void CDagNode::CheckBarrier()
{
    const CInstInfo* last = GetLastInstruction();
    m_Barrier = last != nullptr ? BarrierKindOf(*last) : BARRIER_NONE;
}

CInstInfo* CDagNode::GetFirstInstruction() const
{
    return m_Bundle.IsEmpty() ? nullptr : *m_Bundle.Begin();
}

CInstInfo* CDagNode::GetLastInstruction() const
{
    if (m_Bundle.IsEmpty())
    {
        return nullptr;
    }
    // End lies one past the last entry, so stepping back is valid only because the empty bundle
    // has already returned.
    CBundle::CConstIterator last = m_Bundle.End();
    --last;
    return *last;
}

bool CDagNode::IsIndirect() const
{
    const CInstInfo* first = GetFirstInstruction();
    return first != nullptr && first->IsIndirect();
}

bool CDagNode::HasUnmodelledInstruction() const
{
    for (CBundle::CConstIterator it = m_Bundle.Begin(); it != m_Bundle.End(); ++it)
    {
        if ((*it)->IsUnmodelled())
        {
            return true;
        }
    }
    return false;
}

RETVAL CDagNode::AddSuccessor(CEdge* edge)
{
    // The type is checked before the list is touched, because it indexes the counter array below.
    if (edge->GetType() >= kEdgeTypeCount || !m_Succs.Add(m_Succs.End(), edge))
    {
        return 8;
    }
    ++m_SuccessorTypeCount[edge->GetType()];
    return 1;
}

RETVAL CDagNode::AddPredecessor(CEdge* edge)
{
    if (!m_Preds.Add(edge))
    {
        return 8;
    }
    ++m_PredecessorCount;
    // Starts level with the total, then falls through DecPredsNotScheduled while the total stays:
    // three predecessors with one counted off give 3 and 2.
    ++m_PredsNotScheduled;
    return 1;
}

void CDagNode::RemoveSuccessor(CEdge* edge)
{
    CEdgeList::CIterator it = m_Succs.Find(edge);
    if (it == m_Succs.End())
    {
        return;
    }
    if (edge->GetType() < kEdgeTypeCount)
    {
        // Uses the type the edge has now, so an edge must keep its type while linked or the wrong
        // counter drops.
        --m_SuccessorTypeCount[edge->GetType()];
    }
    m_Succs.Remove(it);
}

void CDagNode::RemovePredecessor(CEdge* edge)
{
    CEdgeList::CIterator it = m_Preds.Find(edge);
    if (it == m_Preds.End())
    {
        return;
    }
    --m_PredecessorCount;
    // Treats the edge's predecessor as still unscheduled; the count is right only for edges not
    // yet counted off by DecPredsNotScheduled.
    --m_PredsNotScheduled;
    m_Preds.Remove(it);
}

uint32_t CDagNode::GetDAGLatency(const CDagNode* other) const
{
    // Node latency is the floor: with 4 here and edges to other of 10 and 6 the answer is 10, and
    // with no edge to other it is 4. The result therefore doesn't tell whether an edge exists.
    uint32_t latency = m_Latency;
    for (CEdgeList::CConstIterator it = m_Succs.Begin(); it != m_Succs.End(); ++it)
    {
        if ((*it)->GetSucc() == other && (*it)->GetLatency() > latency)
        {
            latency = (*it)->GetLatency();
        }
    }
    return latency;
}

uint32_t CDagNode::GetSuccessorsTypeCount(EdgeType type) const
{
    // The unsigned cast turns a negative value into a large one, so a single comparison guards
    // both ends of the array.
    return unsigned(type) < kEdgeTypeCount ? m_SuccessorTypeCount[type] : 0;
}

const char* CDagNode::DisplayBundleType(uint32_t type)
{
    static const char* const kNames[] = {"NONE", "ACC BUNDLE", "WAW BUNDLE",
                                         "SEND WITH A0 INDIRECT"};
    // Names are indexed by bundle kind, so their order must follow the enum's values; 4 and above
    // give "[Invalid]".
    return type < sizeof(kNames) / sizeof(kNames[0]) ? kNames[type] : "[Invalid]";
}
} // namespace ISAScheduler
} // namespace GHAL3D
