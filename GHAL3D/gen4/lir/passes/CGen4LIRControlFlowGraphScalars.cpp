// CGen4LIRControlFlowGraphScalars.cpp: scalar detection and SIMD reduction.
//
// Scalar detection is a forward dataflow over the SSA form on the lattice of regions: every
// instruction's Scalar is the id of the block within whose running channels its value is the
// same in every channel (0, the entry: the whole thread), or bottom. An instruction's value is
// the deeper of the regions its sources' values are uniform in and its own block's region,
// provided the two nest (one lies on the other's dominator list); a source without a
// definition (a payload register) adds nothing. A block's region comes from its immediate
// dominator: it stays the dominator's when the dominator's flow control is uniform within the
// dominator's region; otherwise the children below the divergence start regions of their own
// while the reconvergence block (the immediate post-dominator) keeps the dominator's. A loop
// whose channels can leave or continue it on a condition narrower than its head's region does
// not give its channels one iteration count, so it becomes a region of its own from its head:
// the values it carries are then never taken as thread-uniform, in the loop or after it. The
// blocks are visited in index order (dominators first in structured code) until no Scalar
// changes, at most twelve times; each round costs O(instructions * sources * depth).
//
// SIMD reduction then gives every copy and channel-serial ALU instruction wider than eight
// channels that computes a thread-uniform value (a candidate, state 1) an eight-channel form
// that runs without the channel mask, and makes its readers read channel 0 of it replicated.
// A backward verification walk first keeps at full width (state 2) every instruction whose
// reader cannot take a reduced source, and, through copies and phis, their sources in turn;
// the rewrite then replaces, in index order, each candidate whose register and flag sources
// all come from no definition or from reduced ones, so that a reduced instruction only ever
// reads values that hold in every channel it runs.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSALUInstruction.h"

namespace GHAL3D
{
namespace
{
constexpr unsigned int kNotUniform = CGen4LIRBasicBlock::kNotUniform;
constexpr unsigned int kAlsoNotUniform = 0xFFFFFFFEu;
constexpr unsigned int kMaxUniformDepth = 11;
constexpr unsigned int kLastIteration = 11;

// The reduction states.
constexpr unsigned int kNotCandidate = 0;
constexpr unsigned int kCandidate = 1;
constexpr unsigned int kFullWidth = 2;
constexpr unsigned int kNeededAtFullWidth = 3;
constexpr unsigned int kReduced = 4;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

bool OnList(unsigned int id, const CGen4LIRBasicBlock::CDominatorList& list)
{
    for (unsigned int i = 0; i < list.GetSize(); ++i)
    {
        if (list.GetElement(i) == id)
        {
            return true;
        }
    }
    return false;
}

// Whether the instruction's class never computes a value that is the same in every channel:
// the channel-parallel vector-float immediate move, the scattered scratch fill and the integer
// ramp, and the pixel position and interpolation reads.
bool NeverUniform(const CGen4LIRInstruction& in)
{
    switch (in.GetLIRInstructionType())
    {
    case GEN4_LIR_INSTRUCTION_TYPE_CP_ALU:
        return static_cast<const CGen4CPALUInstruction&>(in).GetOpcode() ==
               GEN4_CPIL_OPCODE_VFMOV_I;
    case GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT:
    {
        const GEN4_COMMONIL_OPCODE op =
            static_cast<const CGen4CommonDataMovementInstruction&>(in).GetOpcode();
        return op == GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG_FILL_I ||
               op == GEN4_COMMONIL_OPCODE_IRAMP_I;
    }
    case GEN4_LIR_INSTRUCTION_TYPE_PS_ALU:
    {
        const unsigned int op = static_cast<const CGen4PSALUInstruction&>(in).GetOpcode();
        return op >= 2 && op <= 5;
    }
    default:
        return false;
    }
}

bool IsPixelThreadHeaderRead(const CGen4LIRInstruction& in)
{
    return in.GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_PS_ALU &&
           static_cast<const CGen4PSALUInstruction&>(in).GetOpcode() == GEN4_PSIL_SIMD32PAYLOADR0;
}

// Whether the flow-control instruction lets channels leave its loop, or go round it again,
// apart from the others: the breaks, the continues and the predicated loop end.
bool IsLoopExit(const CGen4LIRInstruction& in)
{
    if (in.GetLIRInstructionType() != GEN4_LIR_INSTRUCTION_TYPE_COMMON_FLOW_CONTROL)
    {
        return false;
    }
    switch (static_cast<const CGen4CommonFlowControlInstruction&>(in).GetOpcode())
    {
    case GEN4_COMMONIL_OPCODE_BREAK:
    case GEN4_COMMONIL_OPCODE_BREAK_F:
    case GEN4_COMMONIL_OPCODE_CONTINUE:
    case GEN4_COMMONIL_OPCODE_CONTINUE_F:
    case GEN4_COMMONIL_OPCODE_ENDLOOP_F:
        return true;
    default:
        return false;
    }
}

// The head of the loop that the block holding a loop end closes: its back-edge successor, the
// successor of the lowest index not above its own. Null without one.
CGen4LIRBasicBlock* LoopHead(const CGen4LIRBasicBlock& end)
{
    CGen4LIRBasicBlock* head = nullptr;
    for (unsigned int s = 0; s < end.GetNumSuccessorBlocks(); ++s)
    {
        CGen4LIRBasicBlock* successor = end.GetSuccessorBlock(s);
        if (successor != nullptr && successor->GetId() <= end.GetId() &&
            (head == nullptr || successor->GetId() < head->GetId()))
        {
            head = successor;
        }
    }
    return head;
}

// The definition of a register in the table, or null.
CGen4LIRInstruction* DefinitionOf(const CGen4SSAMappingTable* ssa, unsigned int reg)
{
    return ssa != nullptr ? ssa->GetRegDefInstMapping(reg) : nullptr;
}

// Whether every source of the instruction comes from no definition or from a reduction
// candidate.
bool SourcesMayBeReduced(const CGen4LIRInstruction& in, const CGen4SSAMappingTable* ssa)
{
    return in.ForEachSourceRegister(
               [ssa](unsigned int reg) -> RETVAL
               {
                   const CGen4LIRInstruction* definition = DefinitionOf(ssa, reg);
                   return definition == nullptr || definition->GetSimdReducible() == kCandidate
                              ? RETVAL(1)
                              : RETVAL(0);
               }) == 1;
}

// A failed mapping update means memory ran out.
RETVAL MappingResult(RETVAL result)
{
    return Succeeded(result) ? RETVAL(1) : RETVAL(8);
}
} // namespace

// ----- the list and the function -----

RETVAL CGen4KernelFunctionList::DetectScalars(CGen4SSAMappingTable* ssa,
                                              CGen4ShaderSymbolTable* symbols)
{
    return ForEachFunction([ssa, symbols](CGen4KernelFunction& function)
                           { return function.DetectScalars(ssa, symbols); });
}

RETVAL CGen4KernelFunction::DetectScalars(CGen4SSAMappingTable* ssa,
                                          CGen4ShaderSymbolTable* symbols)
{
    return m_pGraph != nullptr ? m_pGraph->DetectScalars(ssa, symbols) : RETVAL(1);
}

RETVAL CGen4KernelFunctionList::DoSimdReduction(CGen4SSAMappingTable* ssa)
{
    return ForEachFunction([ssa](CGen4KernelFunction& function)
                           { return function.DoSimdReduction(ssa); });
}

RETVAL CGen4KernelFunction::DoSimdReduction(CGen4SSAMappingTable* ssa)
{
    return m_pGraph != nullptr ? m_pGraph->DoSimdReduction(ssa, m_pInstructions) : RETVAL(1);
}

// ----- scalar detection -----

RETVAL CGen4LIRControlFlowGraph::DetectScalars(CGen4SSAMappingTable* ssa,
                                               CGen4ShaderSymbolTable* symbols)
{
    if (ssa == nullptr || symbols == nullptr)
    {
        return 2;
    }
    // Payload registers have no definition; the users of those that do not hold constants
    // differ from channel to channel from the start. Register 0, the thread header, is left.
    for (unsigned int n = 1; n < symbols->GetNumPayloadGRFRegisters(); ++n)
    {
        if (ssa->GetRegDefInstMapping(n) != nullptr &&
            !Succeeded(ssa->SetRegDefInstMapping(n, nullptr)))
        {
            return 8;
        }
        if (symbols->IsConstantRegister(n))
        {
            continue;
        }
        for (unsigned int k = 0; k < ssa->GetRegUseInstMappingSize(n); ++k)
        {
            CGen4LIRInstruction* user = ssa->GetRegUseInstMapping(n, k);
            if (user != nullptr)
            {
                user->SetScalar(kNotUniform);
                user->SetSimdReducible(kNotCandidate);
            }
        }
    }
    for (unsigned int iteration = 0;; ++iteration)
    {
        unsigned int changes = 0;
        const RETVAL result = DetectScalarsIteration(ssa, changes);
        if (!Succeeded(result))
        {
            return result;
        }
        if (iteration == kLastIteration)
        {
            return 0;
        }
        if (changes == 0)
        {
            return 1;
        }
    }
}

unsigned int CGen4LIRControlFlowGraph::DetectDominanceTreeScalars(CGen4SSAMappingTable* ssa,
                                                                  RETVAL* result)
{
    unsigned int changes = 0;
    const RETVAL done = DetectScalarsIteration(ssa, changes);
    if (result != nullptr)
    {
        *result = done;
    }
    return changes;
}

RETVAL CGen4LIRControlFlowGraph::DetectScalarsIteration(CGen4SSAMappingTable* ssa,
                                                        unsigned int& changes)
{
    for (unsigned int b = 0; b < GetNumBasicBlocks(); ++b)
    {
        CGen4LIRBasicBlock* block = GetBasicBlock(b);
        if (block == nullptr)
        {
            continue;
        }
        RETVAL result = 1;
        const unsigned int r = block->DetectBlockScalars(ssa, &changes, &result);
        if (!Succeeded(result))
        {
            return result;
        }
        for (unsigned int c = 0; c < block->GetNumDominatorTreeBlocks(); ++c)
        {
            CGen4LIRBasicBlock* child = block->GetDominatorTreeBlock(c);
            if (r == block->GetScalar())
            {
                if (child->GetScalar() < r)
                {
                    child->SetScalar(r);
                }
                continue;
            }
            bool reconvergence = false;
            for (unsigned int p = 0; p < child->GetNumReverseDominatorTreeBlocks(); ++p)
            {
                reconvergence = reconvergence || child->GetReverseDominatorTreeBlock(p) == block;
            }
            if (!reconvergence)
            {
                child->SetScalar(child->GetId());
            }
        }
        MarkDivergentLoops(*block, changes);
    }
    return 1;
}

void CGen4LIRControlFlowGraph::MarkDivergentLoops(const CGen4LIRBasicBlock& block,
                                                  unsigned int& changes)
{
    // A break or continue ends its block; a predicated loop end may be followed by more.
    const CGen4LIRBasicBlock::CInstructionList& instructions = block.GetInstructionList();
    CGen4LIRBasicBlock::CInstructionList& walk =
        const_cast<CGen4LIRBasicBlock::CInstructionList&>(instructions);
    for (auto it = walk.Begin(); it != walk.End(); ++it)
    {
        const CGen4LIRInstruction& exit = **it;
        if (!IsLoopExit(exit))
        {
            continue;
        }
        // Every loop holding the block: the blocks from its head to the block of its loop end.
        for (unsigned int e = block.GetId(); e < GetNumBasicBlocks(); ++e)
        {
            CGen4LIRBasicBlock* end = GetBasicBlock(e);
            CGen4LIRBasicBlock* head =
                end != nullptr && end->HasEndLoopInstruction() ? LoopHead(*end) : nullptr;
            if (head == nullptr || head->GetId() > block.GetId() ||
                exit.GetScalar() == head->GetScalar() || head->GetScalar() == head->GetId())
            {
                continue;
            }
            head->SetScalar(head->GetId());
            ++changes;
        }
    }
}

RETVAL CGen4LIRBasicBlock::BuildDominatorList(CDominatorList& list) const
{
    const CGen4LIRBasicBlock* block = this;
    // A chain longer than any graph can have would loop.
    for (unsigned int steps = 0; block != nullptr && steps <= 0xFFFFu; ++steps)
    {
        if (!list.SetElement(list.GetSize(), block->GetId()))
        {
            return 8;
        }
        const CGen4LIRBasicBlock* up = block->GetImmediateDominator();
        block = up == block ? nullptr : up;
    }
    return 1;
}

unsigned int CGen4LIRBasicBlock::meet(unsigned int a, unsigned int b, const CDominatorList& list)
{
    if (a == b)
    {
        return a;
    }
    bool seen = false;
    unsigned int first = kNotUniform;
    for (unsigned int i = 0; i < list.GetSize(); ++i)
    {
        const unsigned int id = list.GetElement(i);
        if (id != a && id != b)
        {
            continue;
        }
        if (seen)
        {
            return first;
        }
        seen = true;
        first = id;
    }
    return kNotUniform;
}

unsigned int CGen4LIRBasicBlock::meets(const CGen4LIRInstruction& in,
                                       const CGen4SSAMappingTable* ssa, const CDominatorList& list)
{
    unsigned int v = 0;
    in.ForEachSourceRegister(
        [&v, ssa, &list](unsigned int reg) -> RETVAL
        {
            const CGen4LIRInstruction* definition = DefinitionOf(ssa, reg);
            if (definition == nullptr)
            {
                return 1;
            }
            const unsigned int s = definition->GetScalar();
            if (s == kNotUniform || s == kAlsoNotUniform)
            {
                v = s;
                return 0; // ends the walk
            }
            if (v == 0)
            {
                v = s;
            }
            else if (s != 0 && s != v)
            {
                v = meet(v, s, list);
            }
            return 1;
        });
    return v;
}

unsigned int CGen4LIRBasicBlock::DetectBlockScalars(CGen4SSAMappingTable* ssa,
                                                    unsigned int* counter, RETVAL* result)
{
    CDominatorList list;
    const RETVAL built = BuildDominatorList(list);
    if (result != nullptr)
    {
        *result = built;
    }
    if (!Succeeded(built))
    {
        return kNotUniform;
    }
    unsigned int carried = 0;
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        CGen4LIRInstruction& in = **it;
        if (NeverUniform(in))
        {
            in.SetScalar(kNotUniform);
            in.SetSimdReducible(kNotCandidate);
        }
        else if (IsPixelThreadHeaderRead(in))
        {
            in.SetScalar(0);
        }
        else if (in.GetScalar() != kNotUniform)
        {
            const unsigned int v = meets(in, ssa, list);
            unsigned int value = kNotUniform;
            if (v == m_Scalar)
            {
                value = v;
            }
            else if (OnList(v, list) && OnList(m_Scalar, list))
            {
                value = meet(v, m_Scalar, list);
            }
            if (value != in.GetScalar() && counter != nullptr)
            {
                ++*counter;
            }
            in.SetScalar(value);
            in.SetSimdReducible(value == 0 && in.IsSimdReducible() ? kCandidate : kNotCandidate);
        }
        if (in.IsFlowControlInstruction())
        {
            carried = in.GetScalar();
        }
    }
    return m_IfDepth > kMaxUniformDepth || m_LoopDepth > kMaxUniformDepth ? kNotUniform : carried;
}

RETVAL CGen4LIRControlFlowGraph::MarkScalarInstructionsNomask()
{
    return ForEachBlock([](CGen4LIRBasicBlock& block)
                        { return block.MarkScalarInstructionsNomask(); });
}

RETVAL CGen4LIRBasicBlock::MarkScalarInstructionsNomask()
{
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        if ((*it)->GetScalar() == 0)
        {
            (*it)->SetNoMask(true);
        }
    }
    return 1;
}

// ----- SIMD reduction -----

RETVAL CGen4LIRControlFlowGraph::DoSimdReduction(CGen4SSAMappingTable* ssa,
                                                 CGen4LIRInstructionList* list)
{
    if (ssa == nullptr || list == nullptr)
    {
        return 2;
    }
    const unsigned int count = GetNumBasicBlocks();
    CGen4LIRInstruction* resume = nullptr;
    for (unsigned int i = count; i-- > 0;)
    {
        CGen4LIRBasicBlock* block = GetBasicBlock(i);
        resume = block != nullptr ? block->VerifySimdReductionCandidates(ssa, resume) : resume;
        if (resume == nullptr)
        {
            continue;
        }
        // The instruction to revisit lies in a later block.
        if (i + 1 == count)
        {
            return 0;
        }
        i += 2;
    }
    for (unsigned int i = 0; i < count; ++i)
    {
        CGen4LIRBasicBlock* block = GetBasicBlock(i);
        const RETVAL result = block != nullptr ? block->DoSimdReduction(ssa, list) : RETVAL(1);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return 1;
}

CGen4LIRInstruction* CGen4LIRBasicBlock::VerifySimdReductionCandidates(CGen4SSAMappingTable* ssa,
                                                                       CGen4LIRInstruction* resume)
{
    // position: the instruction the walk takes next is the one before it.
    CIterator position = m_Instructions.End();
    if (resume != nullptr)
    {
        CIterator it = m_Instructions.Begin();
        while (it != m_Instructions.End() && *it != resume)
        {
            ++it;
        }
        if (it == m_Instructions.End())
        {
            return resume;
        }
        // The candidate itself is verified first.
        position = ++it;
    }
    while (position != m_Instructions.Begin())
    {
        --position;
        CGen4LIRInstruction* in = *position;
        const unsigned int s = in->GetSimdReducible();
        bool process = false;
        if (in->IsPhiInstruction())
        {
            // A phi that is to move reduced values must receive nothing else: one with a
            // source that cannot become reduced stays at full width, and so do its sources.
            process = s == kCandidate
                          ? !in->IsSimdReducedSourceAcceptable() || !SourcesMayBeReduced(*in, ssa)
                          : s != kFullWidth;
        }
        else if (in->IsSimdReducedSourceAcceptable())
        {
            process = s == kNeededAtFullWidth;
        }
        else
        {
            process = s != kFullWidth;
        }
        if (!process)
        {
            continue;
        }
        in->Print(nullptr);
        in->SetSimdReducible(kFullWidth);
        if (in->IsSimdReducedSourceAcceptable() && !in->IsCopyInstruction() &&
            !in->IsPhiInstruction())
        {
            continue;
        }
        CGen4LIRInstruction* revisit = TurnOffSimdReducibleForAllSources(in, ssa);
        if (revisit == in)
        {
            continue;
        }
        CIterator found = position;
        while (found != m_Instructions.End() && *found != revisit)
        {
            ++found;
        }
        if (found == m_Instructions.End())
        {
            revisit->Print(nullptr);
            return revisit;
        }
        position = ++found;
    }
    return nullptr;
}

CGen4LIRInstruction*
CGen4LIRBasicBlock::TurnOffSimdReducibleForAllSources(CGen4LIRInstruction* in,
                                                      CGen4SSAMappingTable* ssa)
{
    unsigned int destination = kNotUniform;
    if (in->GetNumRegDestinations() != 0 && in->GetDestinationRegSize(0) != 0)
    {
        destination = in->GetRegDestination(0, 0);
    }
    else if (in->GetNumFlagDestinations() != 0 && in->GetDestinationFlagSize(0) != 0)
    {
        destination = in->GetFlagDestination(0);
    }
    CGen4LIRInstruction* revisit = in;
    unsigned int top = 0;
    in->ForEachSourceRegister(
        [&](unsigned int reg) -> RETVAL
        {
            CGen4LIRInstruction* definition = DefinitionOf(ssa, reg);
            if (definition == nullptr || definition->GetSimdReducible() == kFullWidth)
            {
                return 1;
            }
            definition->SetSimdReducible(kNeededAtFullWidth);
            if (reg > top)
            {
                top = reg;
                if (reg > destination)
                {
                    revisit = definition;
                }
            }
            return 1;
        });
    return revisit;
}

RETVAL CGen4LIRBasicBlock::DoSimdReduction(CGen4SSAMappingTable* ssa, CGen4LIRInstructionList* list)
{
    auto reduced = [ssa](unsigned int reg)
    {
        const CGen4LIRInstruction* definition = DefinitionOf(ssa, reg);
        return definition == nullptr || definition->GetSimdReducible() == kReduced;
    };
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        CGen4LIRInstruction* in = *it;
        bool sourcesReduced = in->GetSimdReducible() == kCandidate;
        for (unsigned int i = 0; sourcesReduced && i < in->GetNumRegSources(); ++i)
        {
            sourcesReduced = in->GetSourceRegSize(i) == 0 || reduced(in->GetRegSource(i, 0));
        }
        // A flag read by eight channels that run without the mask must hold in all of them.
        for (unsigned int j = 0; sourcesReduced && j < in->GetNumFlagSources(); ++j)
        {
            sourcesReduced = in->GetSourceFlagSize(j) == 0 || reduced(in->GetFlagSource(j));
        }
        CGen4LIRInstruction* replacement = nullptr;
        RETVAL made = 1;
        if (sourcesReduced)
        {
            if (in->GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_CS_ALU)
            {
                replacement =
                    static_cast<CGen4CSALUInstruction*>(in)->ReduceInstructionToSimd8(list, &made);
            }
            else if (in->IsCopyInstruction() &&
                     in->GetLIRInstructionType() ==
                         GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT &&
                     static_cast<CGen4CommonDataMovementInstruction*>(in)->GetOpcode() ==
                         GEN4_COMMONIL_OPCODE_COPYREG)
            {
                replacement =
                    static_cast<CGen4CommonDataMovementInstruction*>(in)->ReduceInstructionToSimd8(
                        m_Platform, list, &made);
            }
        }
        if (!Succeeded(made))
        {
            return made;
        }
        if (replacement != nullptr)
        {
            in->Print(nullptr);
            RETVAL result = MappingResult(in->RemoveSSAMappings(ssa));
            if (Succeeded(result))
            {
                result = MappingResult(replacement->RestoreSSAMappings(ssa));
            }
            in->MarkDead();
            *it = replacement;
            if (!Succeeded(result))
            {
                return result;
            }
            continue;
        }
        for (unsigned int i = 0; i < in->GetNumRegSources(); ++i)
        {
            if (in->GetSourceRegSize(i) == 0)
            {
                continue;
            }
            const unsigned int reg = in->GetRegSource(i, 0);
            const CGen4LIRInstruction* definition = DefinitionOf(ssa, reg);
            if (definition == nullptr)
            {
                const unsigned int s = in->GetSimdReducible();
                if (in->IsPhiInstruction() && (s == kCandidate || s == kReduced))
                {
                    // The wide value's further registers are no longer written.
                    const RETVAL result = MappingResult(in->RemoveSSAMappings(ssa));
                    in->MarkDead();
                    if (!Succeeded(result))
                    {
                        return result;
                    }
                    break;
                }
                continue;
            }
            if (definition->GetSimdReducible() != kReduced)
            {
                continue;
            }
            if (in->IsPhiInstruction())
            {
                in->SetSimdReducible(kReduced);
            }
            RETVAL result = MappingResult(in->RemoveSSAMappings(ssa));
            in->ConvertSourceToReplicateScalar(i, reg, 0);
            if (Succeeded(result))
            {
                result = MappingResult(in->RestoreSSAMappings(ssa));
            }
            if (!Succeeded(result))
            {
                return result;
            }
        }
    }
    return 1;
}
} // namespace GHAL3D
