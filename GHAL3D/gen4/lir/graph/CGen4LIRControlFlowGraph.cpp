// CGen4LIRControlFlowGraph.cpp: construction of the control-flow graph from a kernel
// function's instruction list, the two traversal walks, and the walks over the blocks.
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFunctionInstruction.h"
#include "tSTD/CHashTable.h"
#include "tSTD/CQueue.h"

namespace GHAL3D
{
namespace
{
constexpr unsigned int kLabelMapBuckets = 53;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// The label an instruction carries in immediate source 0; 0 without one.
unsigned int LabelOf(const CGen4LIRInstruction& instruction)
{
    return instruction.GetNumImmSources() != 0 ? instruction.GetImmSourceValue(0) : 0;
}

// An edge from a to b: the predecessor side first.
RETVAL AddEdge(CGen4LIRBasicBlock* a, CGen4LIRBasicBlock* b)
{
    const RETVAL result = b->AddPredecessorBlock(a);
    return Succeeded(result) ? a->AddSuccessorBlock(b) : result;
}
} // namespace

// The working state of one Build: the current block and its depths, the open ifs, the if
// depths saved at each open loop, the blocks waiting for the label of their break or
// continue (newest first), and the block of every label met so far (a label number met again
// shadows the earlier block).
class CGen4LIRControlFlowGraph::CBuilder
{
public:
    explicit CBuilder(CGen4LIRControlFlowGraph& graph) : m_Graph(graph), m_Labels(kLabelMapBuckets)
    {
    }

    RETVAL Run(const CGen4LIRInstructionList& list)
    {
        RETVAL result = MakeBlock();
        if (!Succeeded(result))
        {
            return result;
        }
        m_Graph.m_pEntry = m_pCurrent;
        const unsigned int count = list.GetNumInstructions();
        for (unsigned int i = 0; i < count && Succeeded(result); ++i)
        {
            CGen4LIRInstruction* instruction = list.GetInstruction(i);
            if (instruction == nullptr)
            {
                continue;
            }
            result = instruction->IsLabelInstruction() ? AddLabel(instruction)
                                                       : AddInstruction(instruction);
        }
        m_Graph.m_pExit = m_pCurrent;
        return result;
    }

private:
    // A new block with the current depths, entered into the graph; it becomes current.
    RETVAL MakeBlock()
    {
        CGen4LIRBasicBlock* block = nullptr;
        RETVAL result = CGen4LIRBasicBlock::Create(m_Graph.m_Platform, m_Graph.GetNumBasicBlocks(),
                                                   m_LocalIfDepth, m_IfDepth, m_LoopDepth, block);
        if (!Succeeded(result))
        {
            return result;
        }
        result = m_Graph.AddBasicBlock(block);
        if (Succeeded(result))
        {
            m_pCurrent = block;
        }
        return result;
    }

    // A new block that the current one falls through to.
    RETVAL MakeFallThroughBlock()
    {
        CGen4LIRBasicBlock* previous = m_pCurrent;
        const RETVAL result = MakeBlock();
        return Succeeded(result) ? AddEdge(previous, m_pCurrent) : result;
    }

    // A label starts a block (an empty current block takes it), is entered into the label
    // map, and receives the jump edges of the breaks and continues waiting for it.
    RETVAL AddLabel(CGen4LIRInstruction* label)
    {
        RETVAL result = 1;
        if (m_pCurrent->GetNumInstructions() != 0)
        {
            result = MakeFallThroughBlock();
            if (!Succeeded(result))
            {
                return result;
            }
        }
        const unsigned int number = LabelOf(*label);
        if (!m_Labels.Add(number, m_pCurrent))
        {
            return 8;
        }
        result = m_pCurrent->AddInstruction(label);
        if (!Succeeded(result))
        {
            return result;
        }
        CPendingList::CIterator it = m_Pending.Begin();
        while (it != m_Pending.End())
        {
            CPendingList::CIterator next = it;
            ++next;
            CGen4LIRBasicBlock* waiting = *it;
            if (waiting->GetDestinationLabel() == number)
            {
                m_Pending.Remove(it);
                result = AddEdge(waiting, m_pCurrent);
                if (!Succeeded(result))
                {
                    return result;
                }
            }
            it = next;
        }
        return 1;
    }

    RETVAL AddInstruction(CGen4LIRInstruction* instruction)
    {
        RETVAL result = m_pCurrent->AddInstruction(instruction);
        if (!Succeeded(result) || !instruction->IsFlowControlInstruction())
        {
            return result;
        }
        const GEN4_LIR_INSTRUCTION_TYPE kind = instruction->GetLIRInstructionType();
        if (kind != GEN4_LIR_INSTRUCTION_TYPE_COMMON_FLOW_CONTROL &&
            kind != GEN4_LIR_INSTRUCTION_TYPE_FLOW_CONTROL_WITH_LABELS)
        {
            return 2; // answers as flow control but has none of its questions
        }
        const CGen4LIRFlowControlInstruction& flow =
            *static_cast<const CGen4LIRFlowControlInstruction*>(instruction);
        if (flow.IsIfStartInstruction())
        {
            return OpenIf();
        }
        if (flow.IsElseInstruction())
        {
            return AddElse();
        }
        if (flow.IsIfEndInstruction())
        {
            return CloseIf();
        }
        if (flow.IsLoopStartInstruction())
        {
            return OpenLoop();
        }
        if (flow.IsLoopEndInstruction())
        {
            return CloseLoop(LabelOf(flow));
        }
        if (flow.IsBreakInstruction() || flow.IsContinueInstruction() || flow.IsCaseInstruction())
        {
            return JumpOut(LabelOf(flow));
        }
        return 2;
    }

    // The block ending in the if goes on the if stack; the then part starts.
    RETVAL OpenIf()
    {
        ++m_IfDepth;
        ++m_LocalIfDepth;
        if (!m_Ifs.Push(m_pCurrent))
        {
            return 8;
        }
        return MakeFallThroughBlock();
    }

    // The end of the then part replaces the if block on the stack; the else part starts with
    // edges from the if block and from the end of the then part, in that order.
    RETVAL AddElse()
    {
        if (m_Ifs.IsEmpty())
        {
            return 2;
        }
        CGen4LIRBasicBlock* ifBlock = m_Ifs.Pop();
        CGen4LIRBasicBlock* thenEnd = m_pCurrent;
        if (!m_Ifs.Push(thenEnd))
        {
            return 8;
        }
        RETVAL result = MakeBlock();
        if (Succeeded(result))
        {
            result = AddEdge(ifBlock, m_pCurrent);
        }
        return Succeeded(result) ? AddEdge(thenEnd, m_pCurrent) : result;
    }

    // The join block, with edges from the current block and from the block on the if stack
    // (the end of the then part after an else, the if block without one).
    RETVAL CloseIf()
    {
        if (m_Ifs.IsEmpty())
        {
            return 2;
        }
        --m_IfDepth;
        if (m_LocalIfDepth != 0)
        {
            --m_LocalIfDepth;
        }
        RETVAL result = MakeFallThroughBlock();
        if (!Succeeded(result))
        {
            return result;
        }
        return AddEdge(m_Ifs.Pop(), m_pCurrent);
    }

    // No block ends here; ifs are counted afresh inside the loop.
    RETVAL OpenLoop()
    {
        if (!m_Loops.Push(m_IfDepth))
        {
            return 8;
        }
        ++m_LoopDepth;
        m_Graph.m_HasLoop = true;
        m_LocalIfDepth = 0;
        return 1;
    }

    // The back edge to the block of the loop's label (successor side first). No block ends
    // here. The ifs counted inside the enclosing loop, or all open ifs outside every loop,
    // become the local if depth again.
    RETVAL CloseLoop(unsigned int label)
    {
        CGen4LIRBasicBlock* head = nullptr;
        if (!m_Labels.Get(label, head) || m_Loops.IsEmpty())
        {
            return 2;
        }
        RETVAL result = m_pCurrent->AddSuccessorBlock(head);
        if (Succeeded(result))
        {
            result = head->AddPredecessorBlock(m_pCurrent);
        }
        if (!Succeeded(result))
        {
            return result;
        }
        m_Loops.Pop();
        const unsigned int outer = m_Loops.IsEmpty() ? 0 : m_Loops.Top();
        m_LocalIfDepth = m_IfDepth > outer ? m_IfDepth - outer : 0;
        --m_LoopDepth;
        return 1;
    }

    // The block ends with a fall-through edge. Its jump edge goes to the block of its label:
    // at once when the label was met already, else when it is met later.
    RETVAL JumpOut(unsigned int label)
    {
        CGen4LIRBasicBlock* jumping = m_pCurrent;
        CGen4LIRBasicBlock* target = nullptr;
        const bool known = m_Labels.Get(label, target);
        if (!known && !m_Pending.Add(m_Pending.Begin(), jumping))
        {
            return 8;
        }
        const RETVAL result = MakeFallThroughBlock();
        return Succeeded(result) && known ? AddEdge(jumping, target) : result;
    }

    typedef tSTD::CLinkedList<CGen4LIRBasicBlock*, CAllocator> CPendingList;

    CGen4LIRControlFlowGraph& m_Graph;
    CGen4LIRBasicBlock* m_pCurrent = nullptr;
    unsigned int m_IfDepth = 0;
    unsigned int m_LocalIfDepth = 0;
    unsigned int m_LoopDepth = 0;
    tSTD::CStack<CGen4LIRBasicBlock*, CAllocator> m_Ifs;
    tSTD::CStack<unsigned int, CAllocator> m_Loops;
    CPendingList m_Pending;
    tSTD::CHashTable<unsigned int, CGen4LIRBasicBlock*, CAllocator> m_Labels;
};

RETVAL CGen4LIRControlFlowGraph::Create(PLATFORM platform, CGen4KernelFunction* function,
                                        CGen4LIRControlFlowGraph*& out)
{
    return CompleteCreate(new CGen4LIRControlFlowGraph(platform, function), out);
}

RETVAL CGen4LIRControlFlowGraph::Initialize()
{
    return 1;
}

CGen4LIRControlFlowGraph::~CGen4LIRControlFlowGraph()
{
    DeleteDCBContexts(m_pDCBContexts);
    const unsigned int count = m_Blocks.GetSize();
    for (unsigned int i = 0; i < count; ++i)
    {
        CGen4LIRBasicBlock* block = m_Blocks.GetElement(i);
        CGen4LIRBasicBlock::Delete(block);
        m_Blocks.SetElement(i, nullptr);
    }
}

RETVAL CGen4LIRControlFlowGraph::Build(const CGen4LIRInstructionList* list, bool)
{
    if (list == nullptr)
    {
        return 2;
    }
    RETVAL result = 1;
    {
        CBuilder builder(*this);
        result = builder.Run(*list);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    const unsigned int blocks = GetNumBasicBlocks();
    CVisitedSet visited(blocks);
    if (visited.GetSize() != blocks)
    {
        return 8;
    }
    visited.Clear();
    result = ComputeForwardTraversalIds(m_pEntry, visited);
    if (!Succeeded(result))
    {
        return result;
    }
    visited.Clear();
    return ComputeBackwardTraversalIds(m_pExit, visited);
}

RETVAL CGen4LIRControlFlowGraph::ComputeForwardTraversalIds(CGen4LIRBasicBlock* start,
                                                            CVisitedSet& visited)
{
    return ComputeTraversalIds(start, visited, true);
}

RETVAL CGen4LIRControlFlowGraph::ComputeBackwardTraversalIds(CGen4LIRBasicBlock* start,
                                                             CVisitedSet& visited)
{
    return ComputeTraversalIds(start, visited, false);
}

RETVAL CGen4LIRControlFlowGraph::ComputeTraversalIds(CGen4LIRBasicBlock* start,
                                                     CVisitedSet& visited, bool forward)
{
    if (start == nullptr)
    {
        return 2;
    }
    CTraversalList& finished = forward ? m_ForwardTraversal : m_BackwardTraversal;
    const unsigned int blocks = GetNumBasicBlocks();
    auto edges = [forward](const CGen4LIRBasicBlock* b)
    { return forward ? b->GetNumSuccessorBlocks() : b->GetNumPredecessorBlocks(); };
    auto edge = [forward](const CGen4LIRBasicBlock* b, unsigned int i)
    { return forward ? b->GetSuccessorBlock(i) : b->GetPredecessorBlock(i); };

    // The path from the start to the current block, with the edge each block took last.
    tSTD::CStack<CGen4LIRBasicBlock*, CAllocator> path;
    tSTD::CStack<unsigned int, CAllocator> positions;
    CGen4LIRBasicBlock* current = start;
    unsigned int position = edges(current); // edges are taken from the last to the first
    for (;;)
    {
        if (!visited.Set(current->GetId()))
        {
            return 8;
        }
        if (position == 0)
        {
            // Finished: numbered by how many finished before it.
            const unsigned int id = blocks - finished.GetSize();
            if (forward)
            {
                current->SetForwardId(id);
            }
            else
            {
                current->SetBackwardId(id);
            }
            if (!finished.SetElement(finished.GetSize(), current->GetId()))
            {
                return 8;
            }
            if (path.IsEmpty())
            {
                return 1;
            }
            current = path.Pop();
            position = positions.IsEmpty() ? 0 : positions.Pop();
            continue;
        }
        --position;
        CGen4LIRBasicBlock* next = edge(current, position);
        if (next == nullptr || visited.IsSet(next->GetId()))
        {
            continue;
        }
        if (!positions.Push(position))
        {
            return 8;
        }
        if (!path.Push(current))
        {
            positions.Pop();
            return 8;
        }
        current = next;
        position = edges(current);
    }
}

unsigned int CGen4LIRControlFlowGraph::GetForwardTraversalId(unsigned int i) const
{
    const unsigned int count = m_ForwardTraversal.GetSize();
    return i < count ? m_ForwardTraversal.GetElement(count - 1 - i) : 0;
}

unsigned int CGen4LIRControlFlowGraph::GetBackwardTraversalId(unsigned int i) const
{
    const unsigned int count = m_BackwardTraversal.GetSize();
    return i < count ? m_BackwardTraversal.GetElement(count - 1 - i) : 0;
}

RETVAL CGen4LIRControlFlowGraph::AddBasicBlock(CGen4LIRBasicBlock* block)
{
    if (!m_Blocks.SetElement(m_Blocks.GetSize(), block))
    {
        CGen4LIRBasicBlock::Delete(block);
        return 8;
    }
    return 1;
}

RETVAL CGen4LIRControlFlowGraph::ResetInstructionId()
{
    for (unsigned int i = m_Blocks.GetSize(); i-- > 0;)
    {
        CGen4LIRBasicBlock* block = m_Blocks.GetElement(i);
        const RETVAL result = block != nullptr ? block->ResetInstructionId() : 1;
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return 1;
}

void CGen4LIRControlFlowGraph::SetInstructionIndexes(unsigned int* indexes)
{
    for (unsigned int i = 0; i < m_Blocks.GetSize(); ++i)
    {
        if (CGen4LIRBasicBlock* block = m_Blocks.GetElement(i))
        {
            block->SetInstructionIndexes(indexes);
        }
    }
}

RETVAL CGen4LIRControlFlowGraph::Convert(CGen4CodeGeneratorContext& context) const
{
    for (unsigned int i = 0; i < m_Blocks.GetSize(); ++i)
    {
        const CGen4LIRBasicBlock* block = m_Blocks.GetElement(i);
        const RETVAL result = block != nullptr ? block->Convert(context) : 1;
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return 1;
}

CGen4KernelFunction* CGen4LIRControlFlowGraph::FindCallee(const CGen4LIRInstruction& call) const
{
    if (!call.IsFunctionCallInstruction() ||
        call.GetLIRInstructionType() != GEN4_LIR_INSTRUCTION_TYPE_COMMON_FUNCTION ||
        m_pFunction == nullptr || m_pFunction->GetFunctionList() == nullptr)
    {
        return nullptr;
    }
    const unsigned int number = static_cast<const CGen4LIRFunctionInstruction&>(call).GetLabel();
    return m_pFunction->GetFunctionList()->GetFunctionByNumber(number);
}
} // namespace GHAL3D
