// CGen4KernelFunctionListBackEnd.cpp: the back-end driver of one compile,
// CGen4KernelFunctionList::VirtualRegistersToRegisters. It runs, in a fixed order, dominance,
// the dataflow sets, SSA construction, the optimisation passes the controls switch on,
// message-register allocation and live-range construction, then colouring cycles: each cycle
// numbers the live ranges, builds and coalesces the interference graph, computes spill costs
// and colours with one register granule more per attempt up to the budget; when a register
// live range is left over at the budget (or a flag one at any count) spill code goes in and
// the next cycle starts afresh. Every step is called through the list's CGen4BackEndSteps.
//
// The cycles end when a colouring succeeds or spilling is refused. Spill code shortens the
// live ranges it spills, so a cycle that would spill only live ranges earlier spill code made
// (reloads and flag copies, already as short as they get) cannot make progress and ends the
// compile with 2; so does reaching kMaxColoringCycles, whatever the reason.
#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4BackEndSteps.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/regalloc/CGen4LIRInterferenceGraph.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/shader/CShader.h"

namespace GHAL3D
{
unsigned int g_MaxGRFRegisterCount = 0xFFFFFFFF;

namespace
{
// Bit 0 alone decides: 1 is success, while the failures used here, 2 and 8, are even.
bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// n raised to the next multiple of the granule (n itself when it is one).
unsigned int RoundUp(unsigned int n, unsigned int granule)
{
    // For n = 37 and a granule of 16 the remainder is 5, so 11 is added and 48 comes back. The
    // granule must not be 0, which the constructor of CBackEndRun sees to.
    return n % granule == 0 ? n : n + (granule - n % granule);
}

unsigned int Largest(unsigned int a, unsigned int b)
{
    return a > b ? a : b;
}

unsigned int Smallest(unsigned int a, unsigned int b)
{
    return a < b ? a : b;
}

typedef CGen4KernelFunctionList::CLiveRangeSets CLiveRangeSets;

// A forest of count elements, element i carrying i; null (count 0 or no memory).
CLiveRangeSets* MakeSets(unsigned int count)
{
    // Null has two meanings here, so callers take it for a lack of memory only when the count they
    // asked for was not 0.
    CLiveRangeSets* sets = count != 0 ? new CLiveRangeSets[count] : nullptr;
    for (unsigned int i = 0; sets != nullptr && i < count; ++i)
    {
        sets[i].SetValue(i);
    }
    return sets;
}

// The driver's state of one call.
class CBackEndRun
{
public:
    // A granule of 0 is taken as 1: RoundUp divides by it, and the colouring loop adds it to reach
    // the budget, which a step of 0 would never do.
    CBackEndRun(CGen4KernelFunctionList& list, CGen4EURegisterAllocator* allocator,
                bool spillAllowed, CGen4ShaderDecomposer* decomposer,
                CGen4ShaderSymbolTable* symbols, const G4HDL::S3DKernelHardwareCapabilities& caps,
                unsigned int grfBudget, unsigned int granule, unsigned int flagColors)
        : m_List(list), m_Steps(list.GetBackEndSteps()), m_pAllocator(allocator),
          m_SpillAllowed(spillAllowed), m_pDecomposer(decomposer), m_pSymbols(symbols),
          m_Caps(caps), m_Budget(grfBudget), m_Granule(granule == 0 ? 1 : granule),
          m_FlagColors(flagColors)
    {
    }
    // Releases what the run still holds on whichever path it ended. A forest is left over, for
    // instance, when Renumber fails, since no cycle then runs to free it.
    ~CBackEndRun()
    {
        tSTD::SafeDeleteArray(m_pSets);
        CGen4SSAMappingTable::Delete(m_pTable);
    }
    // The object owns the forest and the mapping table through plain pointers, so a copy would
    // delete both a second time.
    CBackEndRun(const CBackEndRun&) = delete;
    CBackEndRun& operator=(const CBackEndRun&) = delete;

    RETVAL Run(bool& spilled, unsigned int& registersUsed, unsigned int& flagRegistersUsed);

private:
    unsigned int Payload() const { return m_pSymbols->GetNumPayloadGRFRegisters(); }
    // P + V before SSA construction, P + S after it.
    unsigned int Registers() const
    {
        // Passes that create values raise this count, so it is asked for again after them instead
        // of being kept across phases.
        return m_InSSA ? m_pSymbols->GetNumValues() : m_pSymbols->GetNumVirtualRegisters();
    }

    // The dataflow groups, each call only while the result is success.
    void Refresh(unsigned int n, bool kill, bool liveness, bool dead, bool inits, bool defUse);
    void FullRefresh() { Refresh(Registers(), true, true, true, true, true); }

    void Dominance();
    void ToSSA();
    void Scalars();
    void RegisterSizes();
    void Peepholes();
    void LoopInvariantCodeMotion();
    void LiveRanges();
    // One colouring cycle: true when another one is to follow.
    bool Cycle(unsigned int r, bool& spilled, unsigned int& registersUsed,
               unsigned int& flagRegistersUsed);

    CGen4KernelFunctionList& m_List;
    CGen4BackEndSteps& m_Steps;
    CGen4EURegisterAllocator* m_pAllocator;
    bool m_SpillAllowed;
    CGen4ShaderDecomposer* m_pDecomposer;
    CGen4ShaderSymbolTable* m_pSymbols;
    const G4HDL::S3DKernelHardwareCapabilities& m_Caps;
    unsigned int m_Budget;
    unsigned int m_Granule;
    unsigned int m_FlagColors;

    // The result of the compile so far. Steps that can fail run only while it is a success, so the
    // first failure passes through the remaining phases unchanged and is what Run returns.
    RETVAL m_Result = 1;
    bool m_InSSA = false;
    // Handed to ComputeLivenessSets by Refresh. It is off until the middle of Peepholes and stays
    // on from there; the colouring cycles pass true themselves.
    bool m_Channels = false;
    unsigned int m_ExecutionSize = 0;
    // The instructions of all functions together, counted by Dominance and used by ToSSA to size
    // the mapping table.
    unsigned int m_Instructions = 0;
    CGen4SSAMappingTable* m_pTable = nullptr;
    // The forest of the cycle to come and its element count.
    CLiveRangeSets* m_pSets = nullptr;
    // Set by LiveRanges for the first forest and at the end of each spilling cycle for the next
    // one. It has to match the length of m_pSets whenever that is not null.
    unsigned int m_LiveRanges = 0;
    // The live ranges spill code made so far (reloads, flag copies): numbers from the first
    // spill code's count on keep their meaning, since later cycles coalesce nothing.
    tSTD::CBitSet<CAllocator> m_MadeBySpillCode;
    // The interference matrix every cycle's graph borrows, clear between cycles: a later
    // cycle reuses the pages the first one touched instead of drawing and zeroing new ones.
    tSTD::CBitSet<CAllocator> m_Matrix;

    // The switches, read once on entry.
    SKernelCompilerControls m_Controls{};
    bool m_Licm = false;
    bool m_SimdReduction = false;
    unsigned int m_IndirectMode = 0;
};

// Runs the chosen steps in one fixed order. Liveness marks the dead instructions that the removal
// then unlinks, the inits are made from the live-in sets, and def/use comes last so that it sees
// the inits and no removed instruction. A caller that needs another order makes two calls.
void CBackEndRun::Refresh(unsigned int n, bool kill, bool liveness, bool dead, bool inits,
                          bool defUse)
{
    if (kill && Succeeded(m_Result))
    {
        m_Result = m_Steps.ComputeKillSets(m_List, n);
    }
    if (liveness && Succeeded(m_Result))
    {
        m_Result = m_Steps.ComputeLivenessSets(m_List, n, m_Channels);
    }
    if (dead && Succeeded(m_Result))
    {
        m_Result = m_Steps.RemoveDeadInstructions(m_List);
    }
    if (inits && Succeeded(m_Result))
    {
        // Registers below the payload count already hold values on entry and get no init; flags
        // have no such part and start at 0. With a payload of 3, a live-in register 2 is left
        // alone and a live-in register 5 is initialised.
        m_Result = m_Steps.InsertInitInstructions(m_List, Payload(), 0);
    }
    if (defUse && Succeeded(m_Result))
    {
        m_Result = m_Steps.ComputeDefUseSets(m_List, n);
    }
}

void CBackEndRun::Dominance()
{
    m_Instructions = 0;
    m_Result = m_List.ForEachFunctionFromTheLast(
        [this](CGen4KernelFunction& function) -> RETVAL
        {
            CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            m_Instructions += function.GetInstructionList()->GetNumInstructions();
            RETVAL result = m_Steps.ComputeDominance(*graph);
            if (Succeeded(result))
            {
                result = m_Steps.ComputeReverseDominance(*graph);
            }
            // The frontiers come last because their walk climbs from each predecessor to the
            // immediate dominator, which must be final by then.
            return Succeeded(result) ? m_Steps.ComputeDominanceFrontiers(*graph) : result;
        });
    const CGen4KernelFunction* main = m_List.GetMainFunction();
    // Only loops of the main function count. Without one the hoisting phase is switched off here,
    // whatever the controls ask for.
    if (main == nullptr || !main->GetControlFlowGraph()->HasLoop())
    {
        m_Licm = false;
    }
}

void CBackEndRun::ToSSA()
{
    FullRefresh();
    if (Succeeded(m_Result))
    {
        // Sixteen channels or more double the size asked for: 300 instructions give 300 at
        // execution size 8 and 600 at 16.
        m_Result = m_Steps.CreateRegInstMapping(*m_pTable,
                                                (m_ExecutionSize < 16 ? 1 : 2) * m_Instructions);
    }
    if (Succeeded(m_Result))
    {
        m_Result = m_Steps.VirtualRegistersToValues(m_List, m_ExecutionSize, Registers(),
                                                    m_pSymbols, m_pTable);
    }
    // This must follow the construction, which still needs the count of virtual registers; from
    // here on Registers() counts SSA values.
    m_InSSA = true;
}

void CBackEndRun::Scalars()
{
    // Detection serves both the SIMD reduction and the indirect constant-buffer loads. Its failure
    // is not the compile's: it only switches off these two users.
    if ((m_IndirectMode != 0 || m_SimdReduction) && Succeeded(m_Result))
    {
        if (!Succeeded(m_Steps.DetectScalars(m_List, m_pTable, m_pSymbols)))
        {
            m_IndirectMode = 0;
            m_SimdReduction = false;
        }
    }
    // The reduction is left out as soon as the list holds a second function.
    if (m_SimdReduction && m_List.GetFunctionCount() == 1 && Succeeded(m_Result))
    {
        m_Steps.DoSimdReduction(m_List, m_pTable);
    }
    if (m_IndirectMode != 0 && Succeeded(m_Result))
    {
        // A mode above the last supported one ends the compile with 2 instead of being ignored.
        m_Result = m_IndirectMode <= INDIRECTCBOPTIMIZATION_MODE_LAST_SUPPORTED
                       ? m_Steps.OptimizeIndirectConstantBufferLoads(m_List, m_pSymbols, m_pTable,
                                                                     m_IndirectMode)
                       : 2;
        // Read after the optimisation, which is given the symbol table and may have added values.
        const unsigned int n = Registers();
        Refresh(n, true, true, false, false, true);
        // A call of its own, because one Refresh would remove dead instructions before the def/use
        // sets. Here those sets are computed first, with the marked instructions still linked.
        Refresh(n, false, false, true, false, false);
    }
}

void CBackEndRun::RegisterSizes()
{
    // The copies to merge stand in the exit blocks of called functions, so a list with a single
    // function has none.
    if (m_List.GetFunctionCount() < 2 || !Succeeded(m_Result))
    {
        return;
    }
    Refresh(Registers(), true, true, true, true, false);
    if (Succeeded(m_Result))
    {
        m_Result = m_Steps.MergeRegisterCopies(m_List, Registers(), m_ExecutionSize);
    }
}

void CBackEndRun::Peepholes()
{
    const uint8_t b0 = m_Controls.Byte0;
    if (Succeeded(m_Result))
    {
        // Copy propagation has no switch of its own and runs in every compile that gets this far.
        m_Result = m_Steps.SSACopyPropagation(m_List);
    }
    // The pattern-replacement switch is read when the step is reached.
    if ((m_List.GetControls().Byte2 & SKernelCompilerControls::PATTERN_REPLACEMENT) != 0 &&
        Succeeded(m_Result))
    {
        m_Result = m_Steps.PatternMatchReplace(m_List, m_pTable);
    }
    if ((b0 & SKernelCompilerControls::CONSTANT_BUFFER_MERGING_FIRST) != 0 && Succeeded(m_Result))
    {
        // The last two flags choose the kind of load to merge. The second merging below passes
        // them the other way round, so each run takes the kind the other leaves.
        m_Result = m_Steps.OptimizeConstantBufferLoads(m_List, Registers(), m_ExecutionSize,
                                                       m_pSymbols, m_Caps, true, false);
        // Replicate folding belongs to the merging before it: with both merging switches off, its
        // own bit has no effect.
        if ((b0 & SKernelCompilerControls::REPLICATE_FOLDING) != 0 && Succeeded(m_Result))
        {
            m_Result = m_Steps.OptimizeReplicateInstructions(m_List, Registers());
        }
    }
    if ((m_Controls.Byte1 & SKernelCompilerControls::CONSTANT_FOLDING) != 0 && Succeeded(m_Result))
    {
        // Folding looks definitions up in the table, but copy propagation and the load merging
        // above change instructions without being handed it, so it is brought up to date first.
        m_Steps.RefreshSSAMappingTable(m_List, m_pTable);
        m_Result = m_Steps.ConstantFolding(m_List, m_pTable);
    }
    if ((b0 & SKernelCompilerControls::VALUE_NUMBERING) != 0 && Succeeded(m_Result))
    {
        // Required by the interface but not read here: value numbering runs once and is not
        // repeated until nothing changes.
        bool changed = false;
        m_Result = m_Steps.ValueNumbering(m_List, m_ExecutionSize, changed);
    }

    // From this point every liveness computation gets the channel flag, so the later Refresh calls
    // do not compute the same sets as the earlier ones.
    m_Channels = true;
    if ((b0 & SKernelCompilerControls::FMOV_FOLDING) != 0 && Succeeded(m_Result))
    {
        m_Result = m_Steps.OptimizeFmov(m_List, Registers());
    }
    if ((b0 & SKernelCompilerControls::CONSTANT_BUFFER_MERGING_SECOND) != 0 && Succeeded(m_Result))
    {
        m_Result = m_Steps.OptimizeConstantBufferLoads(m_List, Registers(), m_ExecutionSize,
                                                       m_pSymbols, m_Caps, false, true);
        if ((b0 & SKernelCompilerControls::REPLICATE_FOLDING) != 0 && Succeeded(m_Result))
        {
            m_Result = m_Steps.OptimizeReplicateInstructions(m_List, Registers());
        }
    }
    if ((m_Controls.Byte2 & SKernelCompilerControls::LOAD_BUFFER_MERGING) != 0 &&
        Succeeded(m_Result))
    {
        // Merging starts from fresh liveness with the dead loads gone, so that they do not take
        // part in a group. Inits and def/use sets can wait for the full refresh below.
        Refresh(Registers(), true, true, true, false, false);
        if (Succeeded(m_Result))
        {
            m_Result = m_Steps.MergeLoadBufferInstruction(m_List, m_pDecomposer, m_pSymbols);
        }
    }
    // Runs whether or not loads were merged, and takes the register count anew because merging
    // creates values.
    FullRefresh();
    if ((b0 & SKernelCompilerControls::REORDERING) != 0 && Succeeded(m_Result))
    {
        // The budget limits the upward moves of loads: a load moved far from its reader keeps its
        // register occupied for longer.
        m_Result =
            m_Steps.ReorderInstructions(m_List, Registers(), m_ExecutionSize, m_Budget, m_pSymbols);
    }
}

void CBackEndRun::LoopInvariantCodeMotion()
{
    if (!m_Licm || !Succeeded(m_Result))
    {
        return;
    }
    // A failing numbering restart does not end the compile.
    m_Steps.ResetInstructionId(m_List, m_pTable);
    // Hoisting follows each source to its definition and fails with 2 when there is none, so the
    // definitions are mapped anew after the passes above.
    m_Result = m_Steps.RefreshSSARegDefMappingTable(m_List, Registers(), m_pTable);
    if (Succeeded(m_Result))
    {
        m_Result =
            m_Steps.LoopInvariantCodeMotion(m_List, m_pSymbols, m_pTable, m_Granule, m_Budget);
    }
    // Counted after the hoisting, which can add values for the copies it leaves behind.
    const unsigned int n = Registers();
    Refresh(n, false, false, false, false, true);
    Refresh(n, true, true, true, true, false);
}

void CBackEndRun::LiveRanges()
{
    if (Succeeded(m_Result))
    {
        // Message registers are placed while operands still carry SSA numbers. The fixed false
        // says that no spill code exists at this point.
        m_Result = m_Steps.AllocateMrfRegisters(
            m_List, (m_Controls.Byte0 & SKernelCompilerControls::MRF_ALLOCATION_FLAG) != 0,
            m_SpillAllowed, false, m_pAllocator, Registers(), m_ExecutionSize, m_Caps);
    }
    // The allocation may let producers write message registers directly, which changes operands
    // and can leave instructions dead, so all sets are computed again.
    FullRefresh();
    if (!Succeeded(m_Result))
    {
        return;
    }
    // Each SSA value starts as a live range of its own.
    m_LiveRanges = Registers();
    m_pSets = MakeSets(m_LiveRanges);
    if (m_pSets == nullptr && m_LiveRanges != 0)
    {
        m_Result = 8;
        return;
    }
    // Joining replaces the phis: one that writes 9 from 4 and 7 puts all three numbers into one
    // set and then leaves its block, so later steps meet no phi.
    m_Result = m_Steps.Renumber(m_List, m_pSymbols, m_pSets);
}

// r counts the cycles from 0. A cycle hands on the rewritten instructions, m_LiveRanges and
// m_MadeBySpillCode; the graph, costs and colours are its own. It returns true only after spill
// code went in successfully, and every other outcome ends the loop in Run.
bool CBackEndRun::Cycle(unsigned int r, bool& spilled, unsigned int& registersUsed,
                        unsigned int& flagRegistersUsed)
{
    typedef CGen4KernelFunctionList::CColorArray CColorArray;
    typedef CGen4KernelFunctionList::CCostArray CCostArray;
    typedef CGen4KernelFunctionList::CInfiniteCostArray CInfiniteCostArray;

    // 1. Live-range numbering and the graph.
    CGen4LIRInterferenceGraph* graph = nullptr;
    unsigned int L = m_pSymbols->GetNumLiveRanges();
    if (r > 0)
    {
        // The operands have carried live-range numbers since the first cycle's renaming, so a
        // later forest starts with every number on its own and no Renumber is needed.
        tSTD::SafeDeleteArray(m_pSets);
        m_pSets = MakeSets(m_LiveRanges);
        if (m_pSets == nullptr && m_LiveRanges != 0)
        {
            m_Result = 8;
        }
        // The previous cycle reset the symbol table. Its count is brought back to the numbers in
        // use, so that the fresh ranges of new spill code start above them and do not collide.
        while (m_pSymbols->GetNumLiveRanges() < m_LiveRanges)
        {
            m_pSymbols->AllocateLiveRange();
        }
        if (Succeeded(m_Result))
        {
            m_Result = m_Steps.ComputeLivenessSets(m_List, m_LiveRanges, true);
        }
        SKernelCompilerControls& controls = m_List.GetControls();
        // Merging would move numbers under the record in m_MadeBySpillCode. The bits are cleared
        // in the list's own controls, because the steps receive the list and not the copy in
        // m_Controls; they stay cleared after the compile.
        controls.Byte0 = uint8_t(controls.Byte0 & ~SKernelCompilerControls::COALESCING_FIRST);
        controls.Byte1 = uint8_t(controls.Byte1 & ~(SKernelCompilerControls::COALESCING_SECOND |
                                                    SKernelCompilerControls::COALESCING_THIRD));
        L = m_LiveRanges;
    }
    if (Succeeded(m_Result))
    {
        m_Result = CGen4LIRInterferenceGraph::Create(L, m_Matrix, graph);
    }
    if (Succeeded(m_Result))
    {
        m_Result = m_Steps.BuildCoalesce(m_List, m_pSymbols, m_pSets, graph);
    }

    // 2. Renaming with live ranges.
    CGen4KernelFunctionList::CPayloadList endOfThread;
    if (Succeeded(m_Result))
    {
        m_Result = m_Steps.RenameWithLiveRanges(m_List, L, m_pSets, endOfThread);
    }
    // The end-of-thread payloads gathered by the renaming constrain the colouring on core family 9
    // only; elsewhere SimplifySelect gets an empty list.
    if (m_List.GetPlatform().CoreFamily != 9)
    {
        endOfThread.Delete();
    }
    // Once the operands are renamed nothing reads the forest. It is freed on failure as well, and
    // a later cycle makes its own.
    tSTD::SafeDeleteArray(m_pSets);

    // 3. Liveness, and dead code outside pixel shaders.
    if (Succeeded(m_Result))
    {
        m_Result = m_Steps.ComputeLivenessSets(m_List, L, true);
    }
    const CShader* shader = m_List.GetShader();
    // Nothing is removed for a pixel shader, nor when the list has no shader.
    if (shader != nullptr && shader->GetType() != SHADER_TYPE_PIXEL && Succeeded(m_Result))
    {
        m_Result = m_Steps.RemoveDeadInstructions(m_List);
    }

    // 4. Spill costs.
    CCostArray costs(L);
    CInfiniteCostArray infinite(L);
    CColorArray colors(L);
    CGen4BackEndSteps::CSpilledSet spilledSet;
    bool registerSpilled = false, flagSpilled = false;
    unsigned int colorsUsed = 0, pressure = 0;
    if (Succeeded(m_Result))
    {
        // An array that came out shorter than L had no memory. An L of 0 needs no spilled set, so
        // none is made and that is no failure.
        if (costs.GetSize() != L || infinite.GetSize() != L || colors.GetSize() != L ||
            (L != 0 && !spilledSet.Create(L)))
        {
            m_Result = 8;
        }
    }
    if (Succeeded(m_Result))
    {
        // SpillCosts adds to the entries and sets flags among them, so all of them must start from
        // zero and false.
        for (unsigned int i = L; i-- > 0;)
        {
            costs.SetElement(i, 0.0f);
            infinite.SetElement(i, false);
        }
        m_Result = m_Steps.SpillCosts(m_List, costs, infinite, &pressure);
    }

    // 5. Colouring, one granule more per attempt up to the budget.
    if (Succeeded(m_Result))
    {
        // Reports the number of flag registers allowed, not the number the colouring ends up
        // using.
        flagRegistersUsed = m_FlagColors;
        // Starts at the pressure, since fewer registers could not hold the values live at once.
        // Payload 5, pressure 37 and granule 16 give 48, and the attempts go on with 64, 80 and
        // 96.
        unsigned int R = RoundUp(Largest(Largest(Payload(), pressure), m_Granule), m_Granule);
        // The pressure may lie above the budget; the first attempt is then made at the budget and
        // is also the last.
        R = Smallest(R, m_Budget);
        registersUsed = R;
        const bool rotating =
            (m_Controls.Byte2 & SKernelCompilerControls::SIMPLIFY_SELECT_FLAG) != 0;
        const unsigned int reserve = m_Controls.GetSimplifySelectNumber();
        for (;;)
        {
            // Each attempt colours from scratch, so live ranges left over with fewer registers
            // must not stay in the set.
            spilledSet.Clear();
            registerSpilled = false;
            flagSpilled = false;
            m_Result = m_Steps.SimplifySelect(m_List, m_pSymbols, R, m_FlagColors, costs, infinite,
                                              endOfThread, colors, spilledSet, registerSpilled,
                                              flagSpilled, graph, &colorsUsed, rotating, reserve);
            // Flags left over do not keep the loop going: another granule adds general registers
            // only, and the flag count is fixed.
            if (!registerSpilled)
            {
                break;
            }
            // Set only when registers are left over at the full budget, and not taken back by
            // later cycles. At the end it therefore tells whether any cycle ran out of registers.
            if (R == m_Budget)
            {
                spilled = true;
                break;
            }
            // The last step may be shorter than a granule: with a budget of 100 and a granule of
            // 16, 96 is followed by 100. Without the limit R would pass the budget and the test
            // above would never hold.
            R = Smallest(R + m_Granule, m_Budget);
            registersUsed = R;
            if (!Succeeded(m_Result))
            {
                break;
            }
        }
    }

    // 6. Spill code, or the registers.
    const bool spilling = registerSpilled || flagSpilled;
    // Flags alone may be spilled even when spilling is not allowed, since spilled is then still
    // false. A refused register spill takes neither branch: the result stays a success and the
    // caller learns of it through spilled.
    if (spilling && Succeeded(m_Result) && (!spilled || m_SpillAllowed))
    {
        // Spilling again what spill code made shortens nothing.
        bool progress = spilledSet.GetCount() == 0;
        // One live range that spill code did not make is enough. If 200 to 219 are recorded,
        // leaving over 205 and 31 is progress because of 31, while 205 and 210 alone end the
        // compile. Numbers beyond the record's size, as in the first cycle, count as not made by
        // spill code.
        for (unsigned int k = 0; k < spilledSet.GetCount() && !progress; ++k)
        {
            const unsigned int x = spilledSet.GetElement(k);
            progress = !(x < m_MadeBySpillCode.GetSize() && m_MadeBySpillCode.IsSet(x));
        }
        if (!progress || r + 1 >= CGen4KernelFunctionList::kMaxColoringCycles)
        {
            m_Result = 2;
        }
        // Reloads and flag copies take new numbers from the symbol table, so those from before up
        // to, not including, after are exactly the ones this spill code made.
        const unsigned int before = m_pSymbols->GetNumLiveRanges();
        if (Succeeded(m_Result))
        {
            m_Result = m_Steps.SpillCode(m_List, m_pDecomposer, m_pSymbols, graph, spilledSet);
        }
        const unsigned int after = m_pSymbols->GetNumLiveRanges();
        if (Succeeded(m_Result) && after > before)
        {
            if (!m_MadeBySpillCode.Create(after))
            {
                m_Result = 8;
            }
            for (unsigned int x = before; x < after && Succeeded(m_Result); ++x)
            {
                m_MadeBySpillCode.Set(x);
            }
        }
    }
    else if (!spilling && Succeeded(m_Result))
    {
        m_Result = m_Steps.RenameWithRegisters(m_List, colors);
        // The loop's R gives way to what was really used: 41 colours with a payload of 5 and a
        // granule of 16 report 48, even if the attempt had 64.
        registersUsed = RoundUp(Largest(Largest(colorsUsed, Payload()), m_Granule), m_Granule);
        // Runs after the renaming because it tracks hardware registers and flags. In cycle 0 there
        // is no spill code to clean up.
        if (Succeeded(m_Result) && r > 0)
        {
            m_Result = m_Steps.SpillCodeCleanup(m_List, m_pDecomposer, m_FlagColors, m_Budget);
        }
    }

    // 7. and 8.
    CGen4LIRInterferenceGraph::Delete(graph);
    if (!spilling || (spilled && !m_SpillAllowed) || !Succeeded(m_Result))
    {
        return false;
    }
    // The count must be read before the reset; the next cycle uses it to size its forest and to
    // fill the symbol table again.
    m_LiveRanges = m_pSymbols->GetNumLiveRanges();
    m_pSymbols->Reset();
    return true;
}

RETVAL CBackEndRun::Run(bool& spilled, unsigned int& registersUsed, unsigned int& flagRegistersUsed)
{
    // 1. Set-up.
    if (m_pSymbols == nullptr || m_List.GetMainFunction() == nullptr)
    {
        // Nothing has been computed yet, and the three output arguments are left untouched.
        return 2;
    }
    const RETVAL created = CGen4SSAMappingTable::Create(m_pTable);
    if (!Succeeded(created))
    {
        return created;
    }
    m_ExecutionSize = m_pDecomposer != nullptr ? m_pDecomposer->GetExecutionSize() : 8;
    spilled = false;
    // A copy, so the phases see the switches as they were on entry, even after Cycle has cleared
    // coalescing bits in the list.
    m_Controls = m_List.GetControls();
    m_Licm = (m_Controls.Byte2 & SKernelCompilerControls::LOOP_INVARIANT_CODE_MOTION) != 0;
    m_SimdReduction = (m_Controls.Byte2 & SKernelCompilerControls::SCALAR_DETECTION) != 0;
    m_IndirectMode = m_Controls.GetIndirectCBOptimizationMode();

    // The phases are called without a test between them, because each checks m_Result itself. The
    // order matters: SSA construction needs dominance, and live ranges are formed from the
    // finished SSA code.
    Dominance();               // 2.
    ToSSA();                   // 3.
    Scalars();                 // 4.
    RegisterSizes();           // 5.
    Peepholes();               // 6. to 9.
    LoopInvariantCodeMotion(); // 10.
    LiveRanges();              // 11. and 12.
    for (unsigned int r = 0; Succeeded(m_Result); ++r)
    {
        if (!Cycle(r, spilled, registersUsed, flagRegistersUsed))
        {
            break;
        }
    }
    return m_Result;
}
} // namespace

// Steps set on the list take precedence over the real ones, so the driver can be run with replaced
// steps.
CGen4BackEndSteps& CGen4KernelFunctionList::GetBackEndSteps() const
{
    return m_pSteps != nullptr ? *m_pSteps : CGen4BackEndSteps::Real();
}

// All working state lives in the local run object and goes with it. The two register counts are
// written only once colouring is reached, so a caller should look at the result before reading
// them.
RETVAL CGen4KernelFunctionList::VirtualRegistersToRegisters(
    CGen4EURegisterAllocator* allocator, bool spillAllowed, CGen4ShaderDecomposer* decomposer,
    CGen4ShaderSymbolTable* symbols, const G4HDL::S3DKernelHardwareCapabilities& caps,
    unsigned int grfBudget, unsigned int granule, unsigned int flagColors, bool& spilled,
    unsigned int& registersUsed, unsigned int& flagRegistersUsed)
{
    CBackEndRun run(*this, allocator, spillAllowed, decomposer, symbols, caps, grfBudget, granule,
                    flagColors);
    return run.Run(spilled, registersUsed, flagRegistersUsed);
}
} // namespace GHAL3D
