// CDependenceDAGBuild.cpp: building a block's dependence graph.
//
// After bundling, one walk from the last node to the first keeps, for every register, the
// later nodes that read it (reader lists, one per source slot for general registers) and the
// nearest later node that writes it (the writer), and links each node to the later nodes that
// depend on it:
//   RAW  to the later readers of what it writes (a destination write of a general register
//        empties its reader lists, so a reader depends on the nearest earlier writer only);
//   WAW  to the nearest later writer of what it writes (a send's message registers count as
//        written by the send, so a write that prepares a message precedes the send);
//   WAR  from what it reads (sources, the predicate flag, a send's message registers) to the
//        nearest later writer;
//   BARRIER  every node to the nearest later barrier, a barrier to every node live after it,
//        data-port writes against later data-port reads and the next write, data-port reads
//        against the next write, and every URB message before the next one.
// Implicit accumulator operands make no edges (bundling keeps accumulator chains together),
// nor do message-register reads through sources or two data-port reads. Each instruction's
// operands are looked at a fixed number of times and every edge goes to a node still live,
// so the walk is linear in the block's operands times the reader-list lengths; edges between
// the same two nodes of the same kind collapse into one.
#include "GHAL3D/gen4/isa/scheduler/CDependenceDAG.h"

#include <cstring>

#include "GHAL3D/gen4/isa/scheduler/CBasicBlock.h"
#include "GHAL3D/gen4/isa/scheduler/CDagNode.h"
#include "GHAL3D/gen4/isa/scheduler/CISPlatform.h"
#include "GHAL3D/gen4/isa/scheduler/CInstInfo.h"
#include "GHAL3D/gen4/isa/scheduler/SendMsgDescriptor.h"

namespace GHAL3D
{
namespace ISAScheduler
{
namespace
{
// Shared functions whose messages are ordered against each other.
constexpr uint32_t kDataPortRead = 4;
constexpr uint32_t kDataPortWrite = 5;
constexpr uint32_t kURB = 6;
// The instruction pointer's entry of the architecture-register tables.
constexpr uint32_t kInstructionPointerEntry = G4HDL::EU_ARCHITECTURE_REGISTER_TYPE_IP >> 4;

// The memory class of a send: the one pseudo-register 0.
const CRegIterator kMemoryClass(IMM, 0, 0, 1);

bool Tracked(const COpndInfo& o)
{
    return o.IsInUse() && o.GetRegFile() != G4HDL::EU_REGISTER_FILE_IMM &&
           o.GetRegisterType() != IMM;
}

bool IsArchitectureKind(RegisterType kind)
{
    return kind == ARF_ACC || kind == ARF_OTHER;
}

// The shared function of a send with a valid descriptor; false for any other instruction.
bool SendFunction(const CInstInfo& info, uint32_t& function)
{
    const SendMsgDescriptor* descriptor = info.GetMsgDesc();
    if (!info.IsSend() || descriptor == nullptr || !descriptor->IsValid())
    {
        return false;
    }
    function = descriptor->GetFunction();
    return true;
}

// Whether a source of the instruction reads the instruction pointer: the value it reads is
// the instruction's own address, which changes when the instruction moves. (A node that is a
// barrier keeps its place anyway.)
bool ReadsInstructionPointer(const CInstInfo& info)
{
    for (OpndRegType slot : {OPND_SRC0, OPND_SRC1, OPND_SRC2})
    {
        const COpndInfo& o = info.GetOperandInfo(slot);
        if (o.IsInUse() && o.GetRegFile() == G4HDL::EU_REGISTER_FILE_ARF &&
            o.GetArchRegType() == G4HDL::EU_ARCHITECTURE_REGISTER_TYPE_IP)
        {
            return true;
        }
    }
    return false;
}

bool NeedsProgramOrder(const CDagNode& node)
{
    for (CDagNode::CBundle::CConstIterator it = node.GetBundle().Begin();
         it != node.GetBundle().End(); ++it)
    {
        if ((*it)->IsIndirect() || (*it)->IsUnmodelled() ||
            (node.IsBarrier() == BARRIER_NONE && ReadsInstructionPointer(**it)))
        {
            return true;
        }
    }
    return false;
}
} // namespace

RETVAL CDependenceDAG::Build()
{
    if (m_pBlock == nullptr)
    {
        return 2;
    }
    RETVAL status = Initialize();
    if ((status & 1) == 0)
    {
        return status;
    }
    const uint32_t n = InstructionCount();
    m_pBundleMarks = static_cast<uint8_t*>(GetPoolAllocator().LocalAllocate(n != 0 ? n : 1));
    if (m_pBundleMarks == nullptr)
    {
        return 8;
    }
    std::memset(m_pBundleMarks, 0, n != 0 ? n : 1);

    // The nodes, newest first.
    CNodeList reversed(GetPoolAllocator());
    for (uint32_t index = 0; index < n;)
    {
        CDagNode* node = nullptr;
        const RETVAL result = Bundle(index, node);
        if (node != nullptr)
        {
            if (!reversed.Add(node))
            {
                CDagNode::Delete(node);
                status = 8;
                break;
            }
            // An indirect operand's a0 read is not modelled, nor is an instruction the
            // information cannot decode, nor the address an instruction pointer read gives:
            // the block keeps its order, graph and all.
            if (NeedsProgramOrder(*node))
            {
                m_pBlock->SetScheduleable(false);
            }
            for (CDagNode::CBundle::CConstIterator m = node->GetBundle().Begin();
                 m != node->GetBundle().End(); ++m)
            {
                if ((*m)->IsIndirect())
                {
                    m_HasIndirectOperands = 1;
                }
            }
        }
        if ((result & 1) == 0)
        {
            status = result;
            break;
        }
    }
    GetPoolAllocator().LocalDeallocate(m_pBundleMarks);
    m_pBundleMarks = nullptr;

    if ((status & 1) != 0)
    {
        InitDagBuildData();
        CDagNode* lastBarrier = nullptr;
        while (!reversed.IsEmpty())
        {
            CDagNode* node = *reversed.Begin();
            reversed.Remove(reversed.Begin());
            if (!m_Nodes.Add(node))
            {
                CDagNode::Delete(node);
                status = 8;
                break;
            }
            if (node->IsBarrier() != 0)
            {
                status = AddBarrierEdgeToLiveNodes(node);
                lastBarrier = node;
            }
            if ((status & 1) != 0)
            {
                status = AddNodeEdges(node, lastBarrier);
            }
            if ((status & 1) != 0)
            {
                status = AddNodeDeps(node);
            }
            if ((status & 1) == 0)
            {
                break;
            }
        }
    }
    // Nodes a failure left behind were never the graph's.
    LinkedListRemoveAll<CNodeList, CDagNode>(reversed, true);

    if ((status & 1) != 0)
    {
        for (CNodeList::CIterator it = m_Nodes.Begin(); it != m_Nodes.End(); ++it)
        {
            if ((*it)->GetPredecessorsCount() == 0 && !m_Roots.Add(m_Roots.End(), *it))
            {
                status = 8;
                break;
            }
        }
    }
    DeleteDagBuildData();
    return status;
}

void CDependenceDAG::InitDagBuildData()
{
    const CISPlatform& T = *m_pPlatform;
    for (uint32_t r = 0; r < T[CISPlatform::GRF_COUNT] && r < kGRFCapacity; ++r)
    {
        m_GRFWriters[r] = nullptr;
    }
    for (uint32_t r = 0; r < T[CISPlatform::MRF_COUNT] && r < kMRFCapacity; ++r)
    {
        m_MRFWriters[r] = nullptr;
    }
    for (uint32_t r = 0; r < T[CISPlatform::ARF_COUNT] && r < kARFCapacity; ++r)
    {
        m_ARFWriters[r] = nullptr;
    }
    for (uint32_t r = 0; r < T[CISPlatform::FLAG_COUNT] && r < kFlagCapacity; ++r)
    {
        m_FlagWriters[r] = nullptr;
    }
    m_DataPortWriter[0] = nullptr;
    m_URBWriter[0] = nullptr;
}

void CDependenceDAG::DeleteDagBuildData()
{
    auto release = [](CNodeList*& list)
    {
        if (list != nullptr)
        {
            list->Release();
            list = nullptr;
        }
    };
    for (auto& slot : m_GRFReaders)
    {
        for (CNodeList*& list : slot)
        {
            release(list);
        }
    }
    for (CNodeList*& list : m_ARFReaders)
    {
        release(list);
    }
    for (CNodeList*& list : m_FlagReaders)
    {
        release(list);
    }
    release(m_DataPortReads[0]);
    release(m_URBMessages[0]);
}

RETVAL CDependenceDAG::LiveListInitialize(CNodeList*& list)
{
    if (list != nullptr)
    {
        return 1;
    }
    CNodeList* created = new (GetPoolAllocator()) CNodeList(GetPoolAllocator());
    if (created == nullptr)
    {
        return 8;
    }
    created->Acquire();
    list = created;
    return 1;
}

RETVAL CDependenceDAG::AddEdges(CDagNode* node, const CInstInfo& instruction, CRegIterator regs,
                                CNodeList** readers, EdgeType readerType, CDagNode** writers,
                                EdgeType writerType)
{
    const RegisterType kind = regs.GetRegisterType();
    const unsigned int capacity = kind == IMM ? 1 : RegisterCapacity(kind);
    uint32_t r = 0;
    while (regs.GetNextRegister(r))
    {
        if (r >= capacity)
        {
            continue;
        }
        if (readers != nullptr && readers[r] != nullptr)
        {
            const uint32_t latency = instruction.GetEdgeLatency(readerType, kind);
            for (CNodeList::CIterator it = readers[r]->Begin(); it != readers[r]->End(); ++it)
            {
                const RETVAL result = AddEdge(node, *it, readerType, latency, kind, r);
                if ((result & 1) == 0)
                {
                    return result;
                }
            }
        }
        if (writers != nullptr && writers[r] != nullptr)
        {
            const RETVAL result = AddEdge(node, writers[r], writerType,
                                          instruction.GetEdgeLatency(writerType, kind), kind, r);
            if ((result & 1) == 0)
            {
                return result;
            }
        }
    }
    return 1;
}

RETVAL CDependenceDAG::LiveRegsAdd(CDagNode* node, CRegIterator regs, CNodeList** readers)
{
    const RegisterType kind = regs.GetRegisterType();
    const unsigned int capacity = kind == IMM ? 1 : RegisterCapacity(kind);
    uint32_t r = 0;
    while (regs.GetNextRegister(r))
    {
        if (r >= capacity)
        {
            continue;
        }
        if ((LiveListInitialize(readers[r]) & 1) == 0)
        {
            return 8;
        }
        if (readers[r]->Find(node) == readers[r]->End() &&
            !readers[r]->Add(readers[r]->End(), node))
        {
            return 8;
        }
    }
    return 1;
}

RETVAL CDependenceDAG::LiveRegsRemove(CDagNode* node, CRegIterator regs, CNodeList** readers,
                                      CDagNode** writers)
{
    const RegisterType kind = regs.GetRegisterType();
    const unsigned int capacity = kind == IMM ? 1 : RegisterCapacity(kind);
    uint32_t r = 0;
    while (regs.GetNextRegister(r))
    {
        if (r >= capacity)
        {
            continue;
        }
        if (readers != nullptr && readers[r] != nullptr)
        {
            // The node reads the register itself: earlier writers must still reach it.
            const bool reads = readers[r]->Find(node) != readers[r]->End();
            readers[r]->Clear();
            if (reads && !readers[r]->Add(node))
            {
                return 8;
            }
        }
        writers[r] = node;
    }
    return 1;
}

RETVAL CDependenceDAG::AddNodeEdges(CDagNode* node, CDagNode* lastBarrier)
{
    for (CBundle::CIterator it = node->GetBundle().Begin(); it != node->GetBundle().End(); ++it)
    {
        const CInstInfo& I = **it;
        RETVAL result = 1;
        for (unsigned int s = 0; s < kOperandSlotCount && (result & 1) != 0; ++s)
        {
            const OpndRegType slot = OpndRegType(s);
            const COpndInfo& o = I.GetOperandInfo(slot);
            if (!Tracked(o) || slot == OPND_ACC_WRITE || slot == OPND_ACC_READ)
            {
                continue;
            }
            const CRegIterator regs = o.GetRegIterator();
            const RegisterType kind = o.GetRegisterType();
            if (slot == OPND_DST)
            {
                if (kind == GRF)
                {
                    result =
                        AddEdges(node, I, regs, m_GRFReaders[0], EDGE_RAW, m_GRFWriters, EDGE_WAW);
                    for (unsigned int k = 1; k < 3 && (result & 1) != 0; ++k)
                    {
                        result =
                            AddEdges(node, I, regs, m_GRFReaders[k], EDGE_RAW, nullptr, EDGE_WAW);
                    }
                    UpdateGrfUsage(regs);
                }
                else if (kind == MRF)
                {
                    result = AddEdges(node, I, regs, nullptr, EDGE_RAW, m_MRFWriters, EDGE_WAW);
                }
                else if (IsArchitectureKind(kind))
                {
                    result =
                        AddEdges(node, I, regs, m_ARFReaders, EDGE_RAW, m_ARFWriters, EDGE_WAW);
                }
                else if (kind == ARF_FLAG)
                {
                    result =
                        AddEdges(node, I, regs, m_FlagReaders, EDGE_RAW, m_FlagWriters, EDGE_WAW);
                }
            }
            else if (slot == OPND_MSG)
            {
                result = AddEdges(node, I, regs, nullptr, EDGE_WAR, m_MRFWriters, EDGE_WAR);
            }
            else if (kind == GRF)
            {
                result = AddEdges(node, I, regs, nullptr, EDGE_WAR, m_GRFWriters, EDGE_WAR);
                UpdateGrfUsage(regs);
            }
            else if (IsArchitectureKind(kind))
            {
                result = AddEdges(node, I, regs, nullptr, EDGE_WAR, m_ARFWriters, EDGE_WAR);
            }
            else if (kind == ARF_FLAG)
            {
                result = AddEdges(node, I, regs, nullptr, EDGE_WAR, m_FlagWriters, EDGE_WAR);
            }
        }
        if ((result & 1) != 0)
        {
            result = AddEdges(node, I, I.GetCondRegIterator(), m_FlagReaders, EDGE_RAW,
                              m_FlagWriters, EDGE_WAW);
        }
        if ((result & 1) != 0)
        {
            result = AddEdges(node, I, I.GetPredRegIterator(), nullptr, EDGE_WAR, m_FlagWriters,
                              EDGE_WAR);
        }
        uint32_t function = 0;
        if ((result & 1) != 0 && SendFunction(I, function))
        {
            if (function == kDataPortWrite)
            {
                result = AddEdges(node, I, kMemoryClass, m_DataPortReads, EDGE_BARRIER,
                                  m_DataPortWriter, EDGE_BARRIER);
            }
            else if (function == kURB)
            {
                result = AddEdges(node, I, kMemoryClass, m_URBMessages, EDGE_BARRIER, m_URBWriter,
                                  EDGE_BARRIER);
            }
            else if (function == kDataPortRead)
            {
                result = AddEdges(node, I, kMemoryClass, nullptr, EDGE_BARRIER, m_DataPortWriter,
                                  EDGE_BARRIER);
            }
        }
        if ((result & 1) != 0 && lastBarrier != nullptr && lastBarrier != node &&
            lastBarrier->IsBarrier() != 0)
        {
            result = AddEdge(node, lastBarrier, EDGE_BARRIER, 0, IMM, 0);
        }
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    return 1;
}

RETVAL CDependenceDAG::AddNodeDeps(CDagNode* node)
{
    for (CBundle::CIterator it = node->GetBundle().Begin(); it != node->GetBundle().End(); ++it)
    {
        const CInstInfo& I = **it;
        RETVAL result = 1;
        for (unsigned int s = 0; s < kOperandSlotCount && (result & 1) != 0; ++s)
        {
            const OpndRegType slot = OpndRegType(s);
            const COpndInfo& o = I.GetOperandInfo(slot);
            if (!Tracked(o) || slot == OPND_ACC_WRITE || slot == OPND_ACC_READ)
            {
                continue;
            }
            const CRegIterator regs = o.GetRegIterator();
            const RegisterType kind = o.GetRegisterType();
            if (slot == OPND_DST)
            {
                if (kind == GRF)
                {
                    for (unsigned int k = 0; k < 3 && (result & 1) != 0; ++k)
                    {
                        result = LiveRegsRemove(node, regs, m_GRFReaders[k], m_GRFWriters);
                    }
                }
                else if (kind == MRF)
                {
                    result = LiveRegsRemove(node, regs, nullptr, m_MRFWriters);
                }
                else if (IsArchitectureKind(kind))
                {
                    result = LiveRegsRemove(node, regs, nullptr, m_ARFWriters);
                }
                else if (kind == ARF_FLAG)
                {
                    result = LiveRegsRemove(node, regs, nullptr, m_FlagWriters);
                }
            }
            else if (slot == OPND_MSG)
            {
                // The send becomes the nearest later writer of its message registers.
                result = LiveRegsRemove(node, regs, nullptr, m_MRFWriters);
            }
            else if (kind == GRF)
            {
                result = LiveRegsAdd(node, regs, m_GRFReaders[s]);
            }
            else if (IsArchitectureKind(kind))
            {
                result = LiveRegsAdd(node, regs, m_ARFReaders);
            }
            else if (kind == ARF_FLAG)
            {
                result = LiveRegsAdd(node, regs, m_FlagReaders);
            }
        }
        if ((result & 1) != 0)
        {
            result = LiveRegsRemove(node, I.GetCondRegIterator(), m_FlagReaders, m_FlagWriters);
        }
        if ((result & 1) != 0)
        {
            result = LiveRegsAdd(node, I.GetPredRegIterator(), m_FlagReaders);
        }
        uint32_t function = 0;
        if ((result & 1) != 0 && SendFunction(I, function))
        {
            if (function == kDataPortWrite)
            {
                result = LiveRegsRemove(node, kMemoryClass, m_DataPortReads, m_DataPortWriter);
            }
            else if (function == kURB)
            {
                result = LiveRegsRemove(node, kMemoryClass, m_URBMessages, m_URBWriter);
                if ((result & 1) != 0)
                {
                    result = LiveRegsAdd(node, kMemoryClass, m_URBMessages);
                }
            }
            else if (function == kDataPortRead)
            {
                result = LiveRegsAdd(node, kMemoryClass, m_DataPortReads);
            }
        }
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    if (node->IsBarrier() == BARRIER_FLOW_CONTROL)
    {
        m_ARFWriters[kInstructionPointerEntry] = node;
    }
    return 1;
}

RETVAL CDependenceDAG::AddBarrierEdgeToLiveNodes(CDagNode* barrier)
{
    const CISPlatform& T = *m_pPlatform;
    auto drain = [&](CNodeList* list) -> RETVAL
    {
        while (list != nullptr && !list->IsEmpty())
        {
            CDagNode* live = *list->Begin();
            list->Remove(list->Begin());
            const RETVAL result = AddEdge(barrier, live, EDGE_BARRIER, 0, IMM, 0);
            if ((result & 1) == 0)
            {
                return result;
            }
        }
        return 1;
    };
    auto take = [&](CDagNode*& writer) -> RETVAL
    {
        if (writer == nullptr)
        {
            return 1;
        }
        const RETVAL result = AddEdge(barrier, writer, EDGE_BARRIER, 0, IMM, 0);
        writer = nullptr;
        return result;
    };
    RETVAL result = 1;
    for (uint32_t r = 0; r < T[CISPlatform::GRF_COUNT] && r < kGRFCapacity && (result & 1); ++r)
    {
        for (unsigned int k = 0; k < 3 && (result & 1) != 0; ++k)
        {
            result = drain(m_GRFReaders[k][r]);
        }
        if ((result & 1) != 0)
        {
            result = take(m_GRFWriters[r]);
        }
    }
    for (uint32_t r = 0; r < T[CISPlatform::MRF_COUNT] && r < kMRFCapacity && (result & 1); ++r)
    {
        result = take(m_MRFWriters[r]);
    }
    for (uint32_t r = 0; r < T[CISPlatform::ARF_COUNT] && r < kARFCapacity && (result & 1); ++r)
    {
        result = drain(m_ARFReaders[r]);
        if ((result & 1) != 0)
        {
            result = take(m_ARFWriters[r]);
        }
    }
    for (uint32_t r = 0; r < T[CISPlatform::FLAG_COUNT] && r < kFlagCapacity && (result & 1); ++r)
    {
        result = drain(m_FlagReaders[r]);
        if ((result & 1) != 0)
        {
            result = take(m_FlagWriters[r]);
        }
    }
    if ((result & 1) == 0)
    {
        return result;
    }
    // The memory classes are ordered through the barrier itself.
    if (m_DataPortReads[0] != nullptr)
    {
        m_DataPortReads[0]->Clear();
    }
    if (m_URBMessages[0] != nullptr)
    {
        m_URBMessages[0]->Clear();
    }
    m_DataPortWriter[0] = nullptr;
    m_URBWriter[0] = nullptr;
    return 1;
}
} // namespace ISAScheduler
} // namespace GHAL3D
