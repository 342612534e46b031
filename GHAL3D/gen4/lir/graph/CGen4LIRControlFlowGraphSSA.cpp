// CGen4LIRControlFlowGraphSSA.cpp: SSA construction across the functions of a kernel, and the
// phi placement and the instructions it inserts into the blocks (phis, exit copies,
// definitions); the renaming itself is in CGen4LIRControlFlowGraphRenaming.cpp.
//
// The construction is interprocedural. A register that one function defines and another reads
// or writes (or a recursive function itself) crosses calls: each called function gets an entry
// phi for it with one source per call site when it uses or defines it, and when it defines it
// a canonical exit name (a value of its own) and an exit copy of the register to itself, whose
// destination the renaming names with the canonical value. Each call passes the caller's
// current names into the callee's entry phis and continues with the callee's canonical names.
// Then every function places its phis (pruned: only where the register is live) and renames.
//
// Every phi, copy and definition is appended to the function's instruction list, which owns
// it, before it is linked into its block; one that cannot be linked stays owned by the list,
// outside every block.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/graph/LIRDataflowSets.h"
#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PhiInstruction.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRBasicBlock::CSet CSet;

constexpr unsigned int kNoName = 0xFFFFFFFFu;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// A phi of register (or flag) r with the number of sources and destination r, appended to the
// list, which owns it from here on: 1 with the phi, or the failure with phi null.
RETVAL MakePhi(PLATFORM platform, GEN4_SSAIL_OPCODE opcode, unsigned int sources, unsigned int r,
               CGen4LIRInstructionList& list, CGen4PhiInstruction*& phi)
{
    RETVAL result = CGen4PhiInstruction::Create(platform, opcode, sources, r, phi);
    if (!Succeeded(result))
    {
        return result;
    }
    result = AppendDefinition(list, phi, opcode == GEN4_SSAIL_OPCODE_FLAG_PHI, r);
    if (!Succeeded(result))
    {
        phi = nullptr;
    }
    return result;
}

// Hands an instruction just made to the list, which owns it from here on (and releases it
// when it cannot take it), then links it into the block's instructions before the position:
// 1, or the failure (8 when no list node can be had; the instruction stays owned by the list,
// outside the block).
RETVAL OwnAndLink(CGen4LIRInstructionList& list, CGen4LIRBasicBlock::CInstructionList& block,
                  const CGen4LIRBasicBlock::CIterator& position, CGen4LIRInstruction* instruction)
{
    const RETVAL result = list.AddInstruction(instruction);
    if (!Succeeded(result))
    {
        return result;
    }
    return block.Add(position, instruction) ? 1 : 8;
}
} // namespace

// ----- the list and the functions -----

RETVAL CGen4KernelFunctionList::VirtualRegistersToValues(unsigned int executionSize, unsigned int n,
                                                         CGen4ShaderSymbolTable* symbols,
                                                         CGen4SSAMappingTable* table)
{
    if (symbols == nullptr || table == nullptr)
    {
        return 2;
    }
    CSet crossing(n);
    CSet scratch(n);
    RETVAL result = crossing.GetSize() == n && scratch.GetSize() == n ? 1 : 8;

    // The registers one function defines and another (or a recursive one itself) uses or
    // defines.
    if (Succeeded(result))
    {
        result = ForEachFunction(
            [&](CGen4KernelFunction& f)
            {
                return ForEachFunction(
                    [&](CGen4KernelFunction& g) -> RETVAL
                    {
                        if (&g == &f && !f.IsRecursive())
                        {
                            return 1;
                        }
                        scratch.Clear();
                        if (!scratch.Union(g.GetStaticUsesSet()) ||
                            !scratch.Union(g.GetStaticDefsSet()))
                        {
                            return 8;
                        }
                        lirsets::Intersect(scratch, f.GetStaticDefsSet());
                        return crossing.Union(scratch) ? 1 : 8;
                    });
            });
    }
    if (Succeeded(result))
    {
        result = ForEachFunction(
            [n](CGen4KernelFunction& function) -> RETVAL
            {
                const RETVAL created = function.CreateCanonicalExitNameMap(n);
                for (unsigned int r = 0; Succeeded(created) && r < n; ++r)
                {
                    function.GetCanonicalExitNameMap()->SetElement(r, kNoName);
                }
                return created;
            });
    }
    // Entry phis and exit copies of the called functions, in ascending register order.
    if (Succeeded(result))
    {
        result = ForEachFunction(
            [&](CGen4KernelFunction& function) -> RETVAL
            {
                const unsigned int callSites = function.GetNumCallSites();
                CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
                if (callSites == 0 || graph == nullptr)
                {
                    return 1;
                }
                const CSet& uses = function.GetDynamicUsesSet();
                const CSet& defs = function.GetDynamicDefsSet();
                RETVAL step = 1;
                for (unsigned int r = 0; r < n && Succeeded(step); ++r)
                {
                    if (!crossing.IsSet(r))
                    {
                        continue;
                    }
                    if (uses.IsSet(r) || defs.IsSet(r))
                    {
                        step = graph->AddEntryPhiInstruction(r, callSites);
                    }
                    if (Succeeded(step) && defs.IsSet(r))
                    {
                        function.GetCanonicalExitNameMap()->SetElement(r, symbols->AllocateValue());
                        step = graph->AddExitCopyInstruction(executionSize, 1, r, r);
                    }
                }
                return step;
            });
    }
    if (Succeeded(result))
    {
        unsigned int functions = 0;
        ForEachFunction(
            [&functions](CGen4KernelFunction& function) -> RETVAL
            {
                function.ResetCalleeCounter();
                ++functions;
                return 1;
            });
        result = ForEachFunction(
            [&](CGen4KernelFunction& function) {
                return function.VirtualRegistersToValues(executionSize, n, symbols, table,
                                                         functions == 1);
            });
    }
    ForEachFunction(
        [](CGen4KernelFunction& function) -> RETVAL
        {
            function.DeleteCanonicalExitNameMap();
            return 1;
        });
    return result;
}

RETVAL CGen4KernelFunction::VirtualRegistersToValues(unsigned int executionSize, unsigned int n,
                                                     CGen4ShaderSymbolTable* symbols,
                                                     CGen4SSAMappingTable* table,
                                                     bool singleFunction)
{
    if (m_pGraph == nullptr)
    {
        return 2;
    }
    const bool copyFolding = singleFunction && m_pGraph->GetNumBasicBlocks() == 1;
    const RETVAL result = m_pGraph->VirtualRegistersToValues(executionSize, n, symbols,
                                                             m_pInstructions, table, copyFolding);
    CSet* sets[] = {&m_Kill,      &m_StaticDefs, &m_StaticUses, &m_DynamicDefs, &m_DynamicUses,
                    &m_RegLiveIn, &m_FlagLiveIn, &m_RegLiveOut, &m_FlagLiveOut};
    for (CSet* set : sets)
    {
        set->Create(0);
    }
    return result;
}

RETVAL CGen4KernelFunction::CreateCanonicalExitNameMap(unsigned int n)
{
    DeleteCanonicalExitNameMap();
    CNameMap* map = new CNameMap(n);
    if (map == nullptr || map->GetSize() != n)
    {
        tSTD::SafeDelete(map);
        return 8;
    }
    m_pCanonicalExitNameMap = map;
    return 1;
}

void CGen4KernelFunction::DeleteCanonicalExitNameMap()
{
    tSTD::SafeDelete(m_pCanonicalExitNameMap);
}

// ----- the graph -----

RETVAL CGen4LIRControlFlowGraph::VirtualRegistersToValues(
    unsigned int executionSize, unsigned int n, CGen4ShaderSymbolTable* symbols,
    CGen4LIRInstructionList* list, CGen4SSAMappingTable* table, bool copyFolding)
{
    const RETVAL result = InsertPhiInstructions(n, list);
    return Succeeded(result) ? RenameWithValues(executionSize, n, symbols, list, table, copyFolding)
                             : result;
}

RETVAL CGen4LIRControlFlowGraph::InsertPhiInstructions(unsigned int n,
                                                       CGen4LIRInstructionList* list)
{
    if (list == nullptr)
    {
        return 2;
    }
    const unsigned int blocks = GetNumBasicBlocks();
    CSet work(blocks);
    CSet placed(blocks);
    if (work.GetSize() != blocks || placed.GetSize() != blocks)
    {
        return 8;
    }
    RETVAL result = 1;
    for (unsigned int r = n; r-- > 0 && Succeeded(result);)
    {
        work.Clear();
        placed.Clear();
        for (unsigned int b = 0; b < blocks; ++b)
        {
            CGen4LIRBasicBlock* block = GetBasicBlock(b);
            if (block != nullptr && block->GetDefsSet().IsSet(r))
            {
                work.Set(b);
            }
        }
        // The iterated dominance frontier of the defining blocks.
        while (!lirsets::IsEmpty(work))
        {
            lirsets::ForEachBitDown(work,
                                    [&](unsigned int x) -> RETVAL
                                    {
                                        lirsets::ForEachBitDown(
                                            GetBasicBlock(x)->GetDominanceFrontierSet(),
                                            [&](unsigned int y) -> RETVAL
                                            {
                                                if (y < blocks && !placed.IsSet(y))
                                                {
                                                    placed.Set(y);
                                                    work.Set(y);
                                                }
                                                return 1;
                                            });
                                        work.UnSet(x);
                                        return 1;
                                    });
        }
        // A phi only where the register is live in, at the front of the block.
        result = lirsets::ForEachBitDown(
            placed,
            [&](unsigned int y) -> RETVAL
            {
                CGen4LIRBasicBlock* block = GetBasicBlock(y);
                const bool reg = block->GetRegLiveInSet().IsSet(r);
                if (!reg && !block->GetFlagLiveInSet().IsSet(r))
                {
                    return 1;
                }
                const GEN4_SSAIL_OPCODE opcode =
                    reg ? GEN4_SSAIL_OPCODE_REGISTER_PHI : GEN4_SSAIL_OPCODE_FLAG_PHI;
                CGen4PhiInstruction* phi = nullptr;
                const RETVAL made = MakePhi(block->GetPlatform(), opcode,
                                            block->GetNumPredecessorBlocks(), r, *list, phi);
                return Succeeded(made) ? block->AddPhiInstruction(phi, false) : made;
            });
    }
    return result;
}

RETVAL CGen4LIRControlFlowGraph::AddEntryPhiInstruction(unsigned int r, unsigned int callSites)
{
    CGen4LIRInstructionList* list =
        m_pFunction != nullptr ? m_pFunction->GetInstructionList() : nullptr;
    if (list == nullptr || m_pEntry == nullptr)
    {
        return 2;
    }
    CGen4PhiInstruction* phi = nullptr;
    const RETVAL result =
        MakePhi(m_Platform, GEN4_SSAIL_OPCODE_REGISTER_PHI, callSites, r, *list, phi);
    return Succeeded(result) ? m_pEntry->AddPhiInstruction(phi, true) : result;
}

RETVAL CGen4LIRControlFlowGraph::AddExitCopyInstruction(unsigned int executionSize,
                                                        unsigned int size, unsigned int destination,
                                                        unsigned int source)
{
    CGen4LIRInstructionList* list =
        m_pFunction != nullptr ? m_pFunction->GetInstructionList() : nullptr;
    if (list == nullptr || m_pExit == nullptr)
    {
        return 2;
    }
    return m_pExit->AddExitCopyInstruction(list, executionSize, size, destination, source);
}

// ----- the blocks -----

unsigned int
CGen4LIRBasicBlock::GetPhiSourceOperandNumber(const CGen4LIRBasicBlock* predecessor) const
{
    for (unsigned int k = GetNumPredecessorBlocks(); k-- > 0;)
    {
        if (GetPredecessorBlock(k) == predecessor)
        {
            return k;
        }
    }
    return 0;
}

RETVAL CGen4LIRBasicBlock::AddPhiInstruction(CGen4LIRInstruction* phi, bool append)
{
    if (!append)
    {
        if (!m_Phis.Add(m_Phis.Begin(), phi))
        {
            return 8;
        }
        if (!m_Instructions.Add(m_Instructions.Begin(), phi))
        {
            m_Phis.Remove(m_Phis.Begin());
            return 8;
        }
        return 1;
    }
    // After the first two instructions (the function's label and start) and the phis that
    // follow them.
    CIterator position = m_Instructions.Begin();
    for (unsigned int i = 0; i < 2 && position != m_Instructions.End(); ++i)
    {
        ++position;
    }
    while (position != m_Instructions.End() && (*position)->IsPhiInstruction())
    {
        ++position;
    }
    if (!m_Phis.Add(m_Phis.End(), phi))
    {
        return 8;
    }
    if (!m_Instructions.Add(position, phi))
    {
        CIterator last = m_Phis.End();
        --last;
        m_Phis.Remove(last);
        return 8;
    }
    return 1;
}

RETVAL CGen4LIRBasicBlock::AddExitCopyInstruction(CGen4LIRInstructionList* list,
                                                  unsigned int executionSize, unsigned int size,
                                                  unsigned int destination, unsigned int source)
{
    CIterator position = m_Instructions.End();
    if (!m_Instructions.IsEmpty())
    {
        --position; // before the return
    }
    CGen4CommonDataMovementInstruction* copy = nullptr;
    return CreateCopyInstruction(list, executionSize, size, destination, source, position, copy);
}

RETVAL CGen4LIRBasicBlock::CreateCopyInstruction(CGen4LIRInstructionList* list,
                                                 unsigned int executionSize, unsigned int size,
                                                 unsigned int destination, unsigned int source,
                                                 const CIterator& position,
                                                 CGen4CommonDataMovementInstruction*& out)
{
    out = nullptr;
    if (list == nullptr)
    {
        return 2;
    }
    CGen4CommonDataMovementInstruction* copy = nullptr;
    RETVAL result = CGen4CommonDataMovementInstruction::Create(
        m_Platform, GEN4_COMMONIL_OPCODE_COPYREG, executionSize, size, copy);
    if (!Succeeded(result))
    {
        return result;
    }
    for (unsigned int k = 0; k < size; ++k)
    {
        copy->SetRegDestination(0, k, destination + k);
        copy->SetRegSource(0, k, source + k);
    }
    result = OwnAndLink(*list, m_Instructions, position, copy);
    if (Succeeded(result))
    {
        out = copy;
    }
    return result;
}

RETVAL CGen4LIRBasicBlock::AddDefInstruction(CGen4LIRInstructionList* list, unsigned int value,
                                             const CIterator& position, unsigned int executionSize,
                                             CGen4LIRInstruction*& out)
{
    out = nullptr;
    if (list == nullptr)
    {
        return 2;
    }
    CGen4CSALUInstruction* definition = nullptr;
    RETVAL result = CGen4CSALUInstruction::Create(m_Platform, GEN4_CSIL_OPCODE_MOV_I, executionSize,
                                                  1, false, definition);
    if (!Succeeded(result))
    {
        return result;
    }
    definition->SetRawDestination(0, value);
    definition->SetImmSourceValue(0, 0u);
    result = OwnAndLink(*list, m_Instructions, position, definition);
    if (Succeeded(result))
    {
        out = definition;
    }
    return result;
}

RETVAL CGen4LIRBasicBlock::FindLastSsaAssignments(CGen4LIRControlFlowGraph*, unsigned int n,
                                                  CSet& done)
{
    for (CIterator it = m_Instructions.End(); it != m_Instructions.Begin();)
    {
        --it;
        CGen4LIRInstruction& instruction = **it;
        for (unsigned int j = 0; j < instruction.GetNumRawDestinations(); ++j)
        {
            const unsigned int d = instruction.GetRawDestination(j);
            if (d < n && !done.IsSet(d))
            {
                instruction.SetLastSsaAssign(j, true);
                done.Set(d);
            }
        }
    }
    return 1;
}
} // namespace GHAL3D
