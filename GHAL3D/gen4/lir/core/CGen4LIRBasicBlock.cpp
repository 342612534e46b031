// CGen4LIRBasicBlock.cpp: the instructions, edges, loop questions and conversion of a basic
// block.
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"

#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRBasicBlock::CInstructionList CInstructionList;

// The lists offer their positions only to a changeable list; reading through them changes
// nothing.
CInstructionList& Mutable(const CInstructionList& list)
{
    return const_cast<CInstructionList&>(list);
}

// The instruction as a flow-control instruction when its kind makes it one (3, or 5 for the
// form with explicit destination labels); null otherwise.
const CGen4LIRFlowControlInstruction* AsFlowControl(const CGen4LIRInstruction* instruction)
{
    if (instruction == nullptr)
    {
        return nullptr;
    }
    // The cast below is valid only for these two kinds, so the kind must be tested first; the null
    // test before it lets callers pass list entries unchecked.
    const GEN4_LIR_INSTRUCTION_TYPE kind = instruction->GetLIRInstructionType();
    if (kind != GEN4_LIR_INSTRUCTION_TYPE_COMMON_FLOW_CONTROL &&
        kind != GEN4_LIR_INSTRUCTION_TYPE_FLOW_CONTROL_WITH_LABELS)
    {
        return nullptr;
    }
    return static_cast<const CGen4LIRFlowControlInstruction*>(instruction);
}
} // namespace

RETVAL CGen4LIRBasicBlock::Create(PLATFORM platform, unsigned int id, unsigned int localIfDepth,
                                  unsigned int ifDepth, unsigned int loopDepth,
                                  CGen4LIRBasicBlock*& out)
{
    return CompleteCreate(new CGen4LIRBasicBlock(platform, id, localIfDepth, ifDepth, loopDepth),
                          out);
}

RETVAL CGen4LIRBasicBlock::Initialize()
{
    return 1;
}

RETVAL CGen4LIRBasicBlock::AddInstruction(CGen4LIRInstruction* instruction)
{
    return m_Instructions.Add(m_Instructions.End(), instruction) ? 1 : 8;
}

RETVAL CGen4LIRBasicBlock::AddInstructionBefore(const CIterator& position,
                                                CGen4LIRInstruction* instruction)
{
    return m_Instructions.Add(position, instruction) ? 1 : 8;
}

RETVAL CGen4LIRBasicBlock::AddInstructionAfter(const CIterator& position,
                                               CGen4LIRInstruction* instruction)
{
    // Works on a copy, so the caller's position stays where it is. After the last instruction the
    // copy reaches the end and the insertion becomes an append.
    CIterator next = position;
    ++next;
    return m_Instructions.Add(next, instruction) ? 1 : 8;
}

RETVAL CGen4LIRBasicBlock::RemoveInstruction(const CIterator& position)
{
    if (position == m_Instructions.End())
    {
        return 1;
    }
    CGen4LIRInstruction* instruction = *position;
    // An instruction not marked dead stays linked and the answer is still 1, so the caller must
    // set the mark first and cannot tell from the result whether anything was removed.
    if (instruction == nullptr || !instruction->IsDead())
    {
        return 1;
    }
    m_Instructions.Remove(position);
    // A phi is linked in two lists, and leaving it in the phi list would let later phi walks meet
    // a removed instruction. The search stops at the match because the iterator's node is gone by
    // then.
    if (instruction->IsPhiInstruction())
    {
        for (CIterator it = m_Phis.Begin(); it != m_Phis.End(); ++it)
        {
            if (*it == instruction)
            {
                m_Phis.Remove(it);
                break;
            }
        }
    }
    return 1;
}

CGen4LIRInstruction* CGen4LIRBasicBlock::GetFirstInstruction() const
{
    return m_Instructions.IsEmpty() ? nullptr : *Mutable(m_Instructions).Begin();
}

CGen4LIRInstruction* CGen4LIRBasicBlock::GetLastInstruction() const
{
    if (m_Instructions.IsEmpty())
    {
        return nullptr;
    }
    // The end position holds no instruction and is stepped back once, which needs the list to be
    // non-empty, as tested above.
    CIterator last = Mutable(m_Instructions).End();
    --last;
    return *last;
}

unsigned int CGen4LIRBasicBlock::GetDestinationLabel() const
{
    const CGen4LIRInstruction* last = GetLastInstruction();
    // Any last instruction with an immediate answers, whether it is a jump or not, so the value is
    // a label only for a block known to end in one.
    return last != nullptr && last->GetNumImmSources() != 0 ? last->GetImmSourceValue(0) : 0;
}

unsigned int CGen4LIRBasicBlock::GetNumDestinationLabels() const
{
    const CGen4LIRInstruction* last = GetLastInstruction();
    if (last == nullptr || !last->IsFlowControlInstruction() ||
        last->GetLIRInstructionType() != GEN4_LIR_INSTRUCTION_TYPE_FLOW_CONTROL_WITH_LABELS)
    {
        return 0;
    }
    // The kind tested above is one AsFlowControl accepts, so it cannot return null here.
    return AsFlowControl(last)->GetNumDestinationLabels();
}

// Walks from the back. The step comes before the read because the end holds no instruction, and
// the loop ends once the first one has been looked at; an empty list has to be turned away
// beforehand.
bool CGen4LIRBasicBlock::HasLoopInstruction(bool end) const
{
    CInstructionList& list = Mutable(m_Instructions);
    if (list.IsEmpty())
    {
        return false;
    }
    CIterator it = list.End();
    do
    {
        --it;
        const CGen4LIRFlowControlInstruction* flow = AsFlowControl(*it);
        if (flow != nullptr &&
            (end ? flow->IsLoopEndInstruction() : flow->IsLoopStartInstruction()))
        {
            return true;
        }
    } while (it != list.Begin());
    return false;
}

bool CGen4LIRBasicBlock::HasLoopInstruction() const
{
    return HasLoopInstruction(false);
}

bool CGen4LIRBasicBlock::HasEndLoopInstruction() const
{
    return HasLoopInstruction(true);
}

RETVAL CGen4LIRBasicBlock::ResetInstructionId()
{
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        if (*it != nullptr)
        {
            (*it)->SetId(0);
        }
    }
    return 1;
}

RETVAL CGen4LIRBasicBlock::Convert(CGen4CodeGeneratorContext& context) const
{
    CInstructionList& list = Mutable(m_Instructions);
    for (CIterator it = list.Begin(); it != list.End(); ++it)
    {
        // A null entry counts as failure 2 and stops the conversion, whereas ResetInstructionId
        // passes over it.
        const RETVAL result = *it != nullptr ? (*it)->Convert(context) : 2;
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    // Reached only when every instruction was converted, so a failed block leaves no boundary; an
    // empty block still adds one.
    return context.AddBBBoundary();
}

RETVAL CGen4LIRBasicBlock::AddPredecessorBlock(CGen4LIRBasicBlock* block)
{
    // Writing at the current size appends. Duplicates are not looked for, so an edge added twice
    // counts twice and makes the target a join node. The successor side has to be added
    // separately.
    return m_Predecessors.SetElement(m_Predecessors.GetSize(), block) ? 1 : 8;
}

RETVAL CGen4LIRBasicBlock::AddSuccessorBlock(CGen4LIRBasicBlock* block)
{
    return m_Successors.SetElement(m_Successors.GetSize(), block) ? 1 : 8;
}

bool CGen4LIRBasicBlock::IsAPredecessorBlock(const CGen4LIRBasicBlock* block) const
{
    // The test comes before the decrement, so a size of 0 skips the loop and index 0 is still
    // visited without the unsigned counter wrapping inside it.
    for (unsigned int i = m_Predecessors.GetSize(); i-- > 0;)
    {
        if (m_Predecessors.GetElement(i) == block)
        {
            return true;
        }
    }
    return false;
}
} // namespace GHAL3D
