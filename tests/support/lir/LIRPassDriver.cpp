// LIRPassDriver.cpp: the mini driver and the check of SSA form.
#include "support/lir/LIRPassDriver.h"

#include <map>
#include <random>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PhiInstruction.h"
#include "support/lir/LIRAnsweringInstruction.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRGraphDump.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
// Bit 0 of a result marks success: 1 passes, while the 2 and 8 returned in this file count as
// failures.
bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}
} // namespace

Ins Out()
{
    return Ins(2, 8).Name("OUT").Answers(CAnsweringInstruction::OUTPUT);
}

// One number fills both of the first two arguments, which matches Called, where the label and the
// function share a number as well. The trailing 2 and 1 are the ones Called gives to its return.
Ins CallOf(unsigned int function)
{
    return Call(function, function, 2, 1);
}

// Wraps a body so that CallOf with the same number can reach it: label and function head in front,
// return at the end. A body of 3 instructions becomes a list of 6.
std::vector<Ins> Called(unsigned int number, std::vector<Ins> body)
{
    std::vector<Ins> lir{Label(number), Func(number)};
    lir.insert(lir.end(), body.begin(), body.end());
    lir.push_back(Ret(number, 2, 1));
    return lir;
}

// The form for a main function alone. No shader object is made, so Make passes null for it, and
// the script is registered under null to match.
CPassDriver::CPassDriver(std::vector<Ins> main, unsigned int payload, unsigned int virtuals,
                         unsigned int executionSize, PLATFORM platform)
    : m_ExecutionSize(executionSize), m_Decomposer(executionSize, platform)
{
    // The script must be in the decomposer before Make, which hands the decomposer to the creation
    // of the kernel list.
    m_Decomposer.ForNull(std::move(main));
    Make(payload, virtuals, platform);
}

// The form with several functions: each script is registered under its number, and a shader object
// is built that knows the numbers and the call sites.
CPassDriver::CPassDriver(std::vector<SFunctionScript> functions,
                         std::vector<std::pair<unsigned int, unsigned int>> calls,
                         unsigned int payload, unsigned int virtuals, unsigned int executionSize,
                         bool pixel, PLATFORM platform)
    : m_ExecutionSize(executionSize), m_Decomposer(executionSize, platform)
{
    std::vector<unsigned int> numbers;
    for (SFunctionScript& f : functions)
    {
        numbers.push_back(f.number);
        m_Decomposer.For(f.number, std::move(f.lir));
    }
    // Make reads m_pShader, so the shader has to exist before that call; otherwise the list would
    // be created without one.
    m_pShader.reset(new SShaderWithFunctions(numbers, SCallSites(std::move(calls)), pixel));
    Make(payload, virtuals, platform);
}

// Frees in the reverse of the order of creation: first what the passes built (interference graph,
// then sets), then the kernel list, and last the two tables it was worked on with.
CPassDriver::~CPassDriver()
{
    CGen4LIRInterferenceGraph::Delete(m_pInterference);
    tSTD::SafeDeleteArray(m_pSets);
    CGen4KernelFunctionList::Delete(m_pList);
    CGen4SSAMappingTable::Delete(m_pTable);
    CGen4ShaderSymbolTable::Delete(m_pSymbols);
}

// Builds the symbol table, the mapping table and the kernel list in turn. m_Created keeps the
// result of the first step that failed, and the steps after it are skipped.
void CPassDriver::Make(unsigned int payload, unsigned int virtuals, PLATFORM platform)
{
    m_pSymbols = new CGen4ShaderSymbolTable(1, 0, 0, 0, 0);
    m_pSymbols->Acquire();
    m_Created = m_pSymbols->Initialize();
    // Payload registers are allocated ahead of the virtual ones. The checks below depend on this
    // numbering: they take a number under Payload() for a payload register.
    for (unsigned int i = 0; i < payload; ++i)
    {
        m_pSymbols->AllocatePayloadGRFRegister();
    }
    for (unsigned int i = 0; i < virtuals; ++i)
    {
        m_pSymbols->AllocateVirtualRegister();
    }
    if (Succeeded(m_Created))
    {
        m_Created = CGen4SSAMappingTable::Create(m_pTable);
    }
    if (Succeeded(m_Created))
    {
        m_Created = CGen4KernelFunctionList::Create(
            platform, m_pShader != nullptr ? m_pShader->get() : nullptr,
            g_cGen4InitKernelCompilerControls, &m_Decomposer, m_pList);
    }
    // A failure is recorded without ending the test, so a driver can exist with a null list. This
    // is why the pass methods below test m_pList and return 2.
    EXPECT_EQ(m_Created, 1u) << "the pass driver's kernel";
}

CGen4KernelFunction* CPassDriver::Function(unsigned int index) const
{
    return m_pList != nullptr ? m_pList->GetFunctionByIndex(index) : nullptr;
}

CGen4LIRControlFlowGraph* CPassDriver::Graph(unsigned int index) const
{
    CGen4KernelFunction* function = Function(index);
    return function != nullptr ? function->GetControlFlowGraph() : nullptr;
}

// Replaces the live-range sets with count new ones, so whatever was joined in the old sets is
// lost. A count of 0 leaves no array and still counts as success.
RETVAL CPassDriver::MakeSets(unsigned int count)
{
    tSTD::SafeDeleteArray(m_pSets);
    m_SetCount = count;
    m_pSets = count != 0 ? new CLiveRangeSets[count] : nullptr;
    if (count != 0 && m_pSets == nullptr)
    {
        m_SetCount = 0;
        return 8;
    }
    for (unsigned int i = 0; i < count; ++i)
    {
        // Each set starts out standing for its own index, so LiveRange gives back the value itself
        // until sets are joined.
        m_pSets[i].SetValue(i);
    }
    return 1;
}

// Gives each register a live range of its own number, for tests that go on to the interference
// graph without Renumber.
RETVAL CPassDriver::NumberRegistersAsLiveRanges()
{
    const RETVAL result = MakeSets(RegisterCount());
    // Only the missing live ranges are allocated: with 5 registers and 2 live ranges already in
    // the symbol table, the loop runs 3 times. If there are enough, it does not run.
    while ((result & 1) != 0 && m_pSymbols->GetNumLiveRanges() < m_SetCount)
    {
        m_pSymbols->AllocateLiveRange();
    }
    return result;
}

// Starts from one new set per value and lets the kernel list join and number them. The count is
// that of the values and not of the virtual registers, so this belongs after ToSSA.
RETVAL CPassDriver::Renumber()
{
    if (m_pList == nullptr)
    {
        return 2;
    }
    const RETVAL result = MakeSets(m_pSymbols->GetNumValues());
    return (result & 1) != 0 ? m_pList->Renumber(m_pSymbols, m_pSets) : result;
}

// Follows the value to the representative of its set and returns the number stored there. A value
// outside the sets comes back unchanged, as does any value before sets exist: with 5 sets, 7 gives
// 7.
unsigned int CPassDriver::LiveRange(unsigned int value) const
{
    return m_pSets != nullptr && value < m_SetCount ? m_pSets[value].Find()->GetValue() : value;
}

// The new graph is sized by the live ranges the symbol table holds at this moment, so Renumber or
// NumberRegistersAsLiveRanges has to run first. The old graph is dropped, so the call can be
// repeated.
RETVAL CPassDriver::BuildCoalesce()
{
    if (m_pList == nullptr)
    {
        return 2;
    }
    CGen4LIRInterferenceGraph::Delete(m_pInterference);
    const RETVAL result =
        CGen4LIRInterferenceGraph::Create(m_pSymbols->GetNumLiveRanges(), m_pInterference);
    if ((result & 1) == 0)
    {
        return result;
    }
    return m_pList->BuildCoalesce(m_pSymbols, m_pSets, m_pInterference);
}

// Passes the sets from the earlier steps together with m_Payloads, the array that Payloads()
// copies out for tests.
RETVAL CPassDriver::RenameWithLiveRanges()
{
    if (m_pList == nullptr)
    {
        return 2;
    }
    return m_pList->RenameWithLiveRanges(m_pSymbols->GetNumLiveRanges(), m_pSets, m_Payloads);
}

std::vector<unsigned int> CPassDriver::Payloads() const
{
    std::vector<unsigned int> payloads;
    for (unsigned int i = 0; i < m_Payloads.GetSize(); ++i)
    {
        payloads.push_back(m_Payloads.GetElement(i));
    }
    return payloads;
}

// Registers are virtual registers before ToSSA and values after it. Passes that size their sets by
// this count can therefore run on either form.
unsigned int CPassDriver::RegisterCount() const
{
    return m_InSSA ? m_pSymbols->GetNumValues() : m_pSymbols->GetNumVirtualRegisters();
}

void CPassDriver::AddUnwrittenDestinationsAsSources()
{
    if (m_pList == nullptr)
    {
        return;
    }
    m_pList->ForEachFunction(
        [](CGen4KernelFunction& function) -> RETVAL
        {
            CGen4LIRInstructionList& list = *function.GetInstructionList();
            for (unsigned int i = 0; i < list.GetNumInstructions(); ++i)
            {
                list.GetInstruction(i)->AddUnwrittenDestinationsAsSources();
            }
            return 1;
        });
}

// Runs the three computations on each graph, from the last function to the first. The frontiers
// come last, and a failure skips the remaining steps for that graph and is returned. CheckSSAForm
// needs the immediate dominators found here.
RETVAL CPassDriver::Dominance()
{
    if (m_pList == nullptr)
    {
        return 2;
    }
    return m_pList->ForEachFunctionFromTheLast(
        [](CGen4KernelFunction& function) -> RETVAL
        {
            CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            RETVAL result = graph->ComputeDominance();
            if (Succeeded(result))
            {
                result = graph->ComputeReverseDominance();
            }
            return Succeeded(result) ? graph->ComputeDominanceFrontiers() : result;
        });
}

// Runs the chosen steps in a fixed order and stops at the first failure. The register count is
// read once at the start and used for the kill, liveness and def-use sets alike.
RETVAL CPassDriver::Dataflow(SDataflowSteps steps)
{
    if (m_pList == nullptr)
    {
        return 2;
    }
    const unsigned int n = RegisterCount();
    // A step left out counts as success, so the steps after it still run.
    RETVAL result = steps.kill ? m_pList->ComputeKillSets(n) : 1;
    if (Succeeded(result) && steps.liveness)
    {
        result = m_pList->ComputeLivenessSets(n, steps.channels);
    }
    // Removal comes after liveness and before def-use, so the def-use sets describe the
    // instructions that remain.
    if (Succeeded(result) && steps.dead)
    {
        result = m_pList->RemoveDeadInstructions();
    }
    if (Succeeded(result) && steps.inits)
    {
        // Init instructions go into the main function alone; without a main function the step is
        // passed over and the result stays a success.
        CGen4KernelFunction* main = m_pList->GetMainFunction();
        if (main != nullptr)
        {
            result = main->GetControlFlowGraph()->InsertInitInstructions(main->GetInstructionList(),
                                                                         Payload(), 0);
        }
    }
    if (Succeeded(result) && steps.defUse)
    {
        result = m_pList->ComputeDefUseSets(n);
    }
    return result;
}

// The table's counter is reset before the instructions get new ids, and the mapping is refreshed
// last because it has to match those ids. The kernel list must exist.
RETVAL CPassDriver::NumberInstructions()
{
    m_pTable->ResetNumInstructions();
    const RETVAL result = m_pList->ResetInstructionId();
    return Succeeded(result) ? m_pList->RefreshSSARegDefMappingTable(RegisterCount(), m_pTable)
                             : result;
}

// Takes the kernel from virtual registers to values: dominance, dataflow, room in the mapping
// table, a record of the old operands, then the renaming. Each stage runs only if the one before
// it succeeded.
RETVAL CPassDriver::ToSSA()
{
    RETVAL result = Dominance();
    if (Succeeded(result))
    {
        result = Dataflow();
    }
    if (Succeeded(result))
    {
        // Counted after Dataflow, which can remove dead instructions and insert inits; an earlier
        // count would not fit the lists being converted.
        unsigned int instructions = 0;
        m_pList->ForEachFunction(
            [&instructions](CGen4KernelFunction& function) -> RETVAL
            {
                instructions += function.GetInstructionList()->GetNumInstructions();
                return 1;
            });
        // The table gets one entry per instruction below execution size 16, and two from 16 up: 10
        // instructions need 10 entries at size 8 and 20 at size 16.
        result = m_pTable->CreateRegInstMapping((m_ExecutionSize < 16 ? 1 : 2) * instructions);
    }
    if (Succeeded(result))
    {
        // Records the registers each instruction names just before they are renamed, keyed by its
        // address. CheckSSAPaths replays these against the new operands. Instructions that the
        // conversion adds have no entry, which is how the replay tells them apart.
        m_Before.clear();
        m_pList->ForEachFunction(
            [this](CGen4KernelFunction& function) -> RETVAL
            {
                CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
                for (unsigned int b = 0; b < graph->GetNumBasicBlocks(); ++b)
                {
                    auto& list = graph->GetBasicBlock(b)->GetInstructionList();
                    for (auto it = list.Begin(); it != list.End(); ++it)
                    {
                        SRegisters& r = m_Before[*it];
                        for (unsigned int k = 0; k < (*it)->GetNumRawSources(); ++k)
                        {
                            r.sources.push_back((*it)->GetRawSource(k));
                        }
                        for (unsigned int k = 0; k < (*it)->GetNumRawDestinations(); ++k)
                        {
                            r.destinations.push_back((*it)->GetRawDestination(k));
                        }
                    }
                }
                return 1;
            });
        // RegisterCount() is read here while m_InSSA is still false, so it gives the number of
        // virtual registers. The flag is set after the call and from then on switches the count to
        // values.
        result = m_pList->VirtualRegistersToValues(m_ExecutionSize, RegisterCount(), m_pSymbols,
                                                   m_pTable);
        m_InSSA = true;
    }
    return result;
}

std::string DumpFunction(const CPassDriver& driver, unsigned int index)
{
    const CGen4LIRControlFlowGraph* graph = driver.Graph(index);
    return graph != nullptr ? DumpGraph(*graph) : "(none)";
}

std::string DumpFunctions(const CPassDriver& driver)
{
    std::string text;
    for (unsigned int f = 0; f < driver.List()->GetFunctionCount(); ++f)
    {
        text += DumpFunction(driver, f);
    }
    return text;
}

// ----- the check of SSA form -----

namespace
{
// Where an instruction stands. The position counts from 0 within the block's instruction list,
// phis included, and decides the order of two places in one block.
struct SPlace
{
    unsigned int function;
    const CGen4LIRBasicBlock* block;
    unsigned int position;
    const CGen4LIRInstruction* instruction;
};

// Climbs from b through the immediate dominators until it meets a or runs out, so a block
// dominates itself.
bool Dominates(const CGen4LIRBasicBlock* a, const CGen4LIRBasicBlock* b)
{
    for (const CGen4LIRBasicBlock* x = b; x != nullptr;)
    {
        if (x == a)
        {
            return true;
        }
        const CGen4LIRBasicBlock* up = x->GetImmediateDominator();
        // A root may name itself as its own dominator; turning that into null ends the climb,
        // which would otherwise not stop.
        x = up == x ? nullptr : up;
    }
    return false;
}

// The entry is tested first because it may have no immediate dominator although it is reachable.
// For other blocks a missing one means no path leads there, which holds only once dominance has
// been computed.
bool Reachable(const CGen4LIRControlFlowGraph& graph, const CGen4LIRBasicBlock* block)
{
    return block == graph.GetEntryNode() || block->GetImmediateDominator() != nullptr;
}

// The blocks' instructions with their places, the reachable blocks of every function.
template <class Op> void ForEachPlace(const CGen4KernelFunctionList& list, Op op)
{
    for (unsigned int f = 0; f < list.GetFunctionCount(); ++f)
    {
        const CGen4KernelFunction* function = list.GetFunctionByIndex(f);
        const CGen4LIRControlFlowGraph* graph =
            function != nullptr ? function->GetControlFlowGraph() : nullptr;
        for (unsigned int b = 0; graph != nullptr && b < graph->GetNumBasicBlocks(); ++b)
        {
            CGen4LIRBasicBlock* block = graph->GetBasicBlock(b);
            // Unreachable blocks are left out, since dominance says nothing about them. Their
            // definitions are not recorded either.
            if (!Reachable(*graph, block))
            {
                continue;
            }
            unsigned int position = 0;
            CGen4LIRBasicBlock::CInstructionList& instructions = block->GetInstructionList();
            for (auto it = instructions.Begin(); it != instructions.End(); ++it, ++position)
            {
                op(SPlace{f, block, position, *it});
            }
        }
    }
}

// Checks that each value has one definition and that it reaches every use. It collects the faults
// as text and goes on after each one, so a run reports them all.
class CSSACheck
{
public:
    // The list is dereferenced here, so the driver must have one; CheckSSAForm tests that first.
    CSSACheck(const CPassDriver& driver) : m_Driver(driver), m_List(*driver.List()) {}

    std::string Run()
    {
        // All definitions are gathered before any use is looked at. A loop phi can read a value
        // defined further down, and a caller can read one defined in a function later in the list.
        ForEachPlace(m_List, [this](const SPlace& p) { Define(p); });
        ForEachPlace(m_List, [this](const SPlace& p) { Use(p); });
        for (unsigned int f = 0; f < m_List.GetFunctionCount(); ++f)
        {
            const CGen4KernelFunction* function = m_List.GetFunctionByIndex(f);
            if (function != nullptr &&
                !function->ValidateRegisterDependency(m_Driver.Table(), false))
            {
                Fault("F" + std::to_string(f) + ": the mapping table disagrees");
            }
        }
        return m_Faults;
    }

private:
    void Fault(const std::string& text) { m_Faults += text + "\n"; }

    static std::string Where(const SPlace& p)
    {
        return "F" + std::to_string(p.function) + " B" + std::to_string(p.block->GetId()) + "." +
               std::to_string(p.position) + " (" + DumpInstruction(*p.instruction) + ")";
    }

    // Records where each value is defined. Payload registers hold their contents on entry, so a
    // write to one is a fault and is not recorded as a definition.
    void Define(const SPlace& p)
    {
        for (unsigned int j = 0; j < p.instruction->GetNumRawDestinations(); ++j)
        {
            const unsigned int v = p.instruction->GetRawDestination(j);
            if (v < m_Driver.Payload())
            {
                // emplace leaves an existing entry alone, so m_Definitions keeps the first place,
                // and a second definition is reported together with it.
                Fault(Where(p) + ": writes payload register " + std::to_string(v));
            }
            else if (!m_Definitions.emplace(v, p).second)
            {
                Fault(Where(p) + ": defines value " + std::to_string(v) + " again (first at " +
                      Where(m_Definitions.at(v)) + ")");
            }
        }
    }

    const CGen4KernelFunction& FunctionOf(const SPlace& p) const
    {
        return *m_List.GetFunctionByIndex(p.function);
    }

    // A phi at the start of a called function merges one value per call site, not one per
    // predecessor. All four conditions must hold; otherwise the phi is checked like an ordinary
    // one.
    bool IsEntryPhi(const SPlace& p) const
    {
        const CGen4KernelFunction& function = FunctionOf(p);
        return p.instruction->IsPhiInstruction() && function.GetNumCallSites() != 0 &&
               p.block == function.GetControlFlowGraph()->GetEntryNode() &&
               p.instruction->GetNumRawSources() == function.GetNumCallSites();
    }

    // Whether a call of function `callee` stands before position `position` of block `block`
    // (all of it for kEnd), or in a block dominating it, in function `caller`.
    bool CallDominates(unsigned int caller, unsigned int callee, const CGen4LIRBasicBlock* block,
                       unsigned int position) const
    {
        bool found = false;
        const CGen4LIRControlFlowGraph* graph =
            m_List.GetFunctionByIndex(caller)->GetControlFlowGraph();
        ForEachPlace(
            m_List,
            [&](const SPlace& c)
            {
                // Once a call is found the remaining places are passed over, so a later call that
                // does not fit cannot reset the answer.
                if (found || c.function != caller || !c.instruction->IsFunctionCallInstruction() ||
                    graph->FindCallee(*c.instruction) != m_List.GetFunctionByIndex(callee))
                {
                    return;
                }
                // In the same block the call must stand strictly before the position: a call at 4
                // serves a use at 5, but not one at 4.
                found = c.block == block ? c.position < position : Dominates(c.block, block);
            });
        return found;
    }

    // Value v read at the end of block `at` (a phi source) or before position `position`.
    void Check(const SPlace& use, unsigned int v, const CGen4LIRBasicBlock* at,
               unsigned int position)
    {
        // A payload register needs no definition in the code, so reading one is accepted anywhere.
        if (v < m_Driver.Payload())
        {
            return;
        }
        const auto found = m_Definitions.find(v);
        if (found == m_Definitions.end())
        {
            Fault(Where(use) + ": reads value " + std::to_string(v) + ", which nothing defines");
            return;
        }
        const SPlace& def = found->second;
        // In one block the definition must come strictly first: defined at 3 and read at 4 passes,
        // while an instruction that reads its own result does not. Across blocks, dominance
        // decides. Both places must be in the same function.
        if (def.function == use.function &&
            (def.block == at ? def.position < position : Dominates(def.block, at)))
        {
            return;
        }
        // A canonical exit name: defined in the exit block of its function, and reaching the
        // use through a call of that function.
        const CGen4LIRControlFlowGraph* defGraph = FunctionOf(def).GetControlFlowGraph();
        if (def.block == defGraph->GetExitNode() &&
            CallDominates(use.function, def.function, at, position))
        {
            return;
        }
        Fault(Where(use) + ": reads value " + std::to_string(v) +
              ", whose definition does not dominate it (" + Where(def) + ")");
    }

    // Handles three kinds of reader. An ordinary instruction reads its sources where it stands, an
    // entry phi reads values from its callers, and any other phi reads source k at the end of
    // predecessor k.
    void Use(const SPlace& p)
    {
        const CGen4LIRInstruction& in = *p.instruction;
        if (!in.IsPhiInstruction())
        {
            for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
            {
                Check(p, in.GetRawSource(k), p.block, p.position);
            }
            return;
        }
        if (IsEntryPhi(p))
        {
            // The sources come from the callers, so dominance within this function does not apply.
            // It is only checked that each one is a payload register or a value defined somewhere.
            for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
            {
                const unsigned int v = in.GetRawSource(k);
                if (v >= m_Driver.Payload() && m_Definitions.count(v) == 0)
                {
                    Fault(Where(p) + ": entry-phi source " + std::to_string(k) + " names no value");
                }
            }
            return;
        }
        // Sources and predecessors are paired by index. If the counts differ, the pairs mean
        // nothing, so the check of this phi ends here.
        if (in.GetNumRawSources() != p.block->GetNumPredecessorBlocks())
        {
            Fault(Where(p) + ": a phi with " + std::to_string(in.GetNumRawSources()) +
                  " sources in a block of " + std::to_string(p.block->GetNumPredecessorBlocks()) +
                  " predecessors");
            return;
        }
        for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
        {
            const CGen4LIRBasicBlock* predecessor = p.block->GetPredecessorBlock(k);
            if (predecessor->GetImmediateDominator() == nullptr &&
                predecessor != FunctionOf(p).GetControlFlowGraph()->GetEntryNode())
            {
                continue; // an unreachable predecessor gives nothing
            }
            // The position is larger than any real one, so a value defined anywhere in the
            // predecessor counts as available at its end. This also covers a block that is its own
            // predecessor.
            Check(p, in.GetRawSource(k), predecessor, 0xFFFFFFFFu);
        }
    }

    const CPassDriver& m_Driver;
    const CGen4KernelFunctionList& m_List;
    // From a value to the place of its first definition, filled by Define and read by Check.
    std::map<unsigned int, SPlace> m_Definitions;
    std::string m_Faults;
};
} // namespace

std::string CheckSSAForm(const CPassDriver& driver)
{
    if (driver.List() == nullptr)
    {
        return "no list\n";
    }
    return CSSACheck(driver).Run();
}

// ----- the walks of CheckSSAPaths -----

namespace
{
// Replays the old program along random paths. It tracks which value stands for each virtual
// register at the moment and compares that with the operands the conversion wrote. This finds a
// wrong name even where the dominance rules hold.
class CPathCheck
{
public:
    CPathCheck(const CPassDriver& driver, unsigned int seed)
        : m_Driver(driver), m_Random(seed), m_Payload(driver.Payload())
    {
    }

    // Follows one path from the entry of function f, choosing successors at random, for at most
    // `steps` blocks. The limit is what ends a walk around a loop. The generator runs on between
    // walks, so repeated calls can take different paths.
    void Walk(unsigned int f, unsigned int steps)
    {
        const CGen4KernelFunction& function = *m_Driver.Function(f);
        const CGen4LIRControlFlowGraph& graph = *function.GetControlFlowGraph();
        // From a virtual register to the value that holds it now. It is empty at the start of each
        // walk, and a register missing from it is not known, which is not a fault.
        std::map<unsigned int, unsigned int> names;
        CGen4LIRBasicBlock* block = graph.GetEntryNode();
        const CGen4LIRBasicBlock* from = nullptr;
        for (unsigned int step = 0; step < steps && block != nullptr; ++step)
        {
            // from is null in the first block alone, so entry phis take effect once, at the start
            // of a function that has call sites. A jump back to the entry block treats its phis as
            // ordinary ones.
            EnterPhis(f, *block, from, function.GetNumCallSites() != 0 && from == nullptr, names);
            auto& list = block->GetInstructionList();
            unsigned int position = 0;
            for (auto it = list.Begin(); it != list.End(); ++it, ++position)
            {
                // Phis also stand in the instruction list, but EnterPhis has dealt with them
                // already.
                if (!(*it)->IsPhiInstruction())
                {
                    Execute(f, *block, position, **it, names);
                }
            }
            const unsigned int successors = block->GetNumSuccessorBlocks();
            if (successors == 0)
            {
                break;
            }
            from = block;
            // The distribution includes both ends: with 3 successors it draws 0, 1 or 2.
            block = block->GetSuccessorBlock(
                std::uniform_int_distribution<unsigned int>(0, successors - 1)(m_Random));
        }
    }

    const std::string& Faults() const { return m_Faults; }

private:
    void Fault(unsigned int f, const CGen4LIRBasicBlock& block, unsigned int position,
               const CGen4LIRInstruction& in, const std::string& text)
    {
        const std::string line = "F" + std::to_string(f) + " B" + std::to_string(block.GetId()) +
                                 "." + std::to_string(position) + " (" + DumpInstruction(in) +
                                 "): " + text + "\n";
        // Loops and repeated walks meet the same fault many times, so a line already in the text
        // is not added again.
        if (m_Faults.find(line) == std::string::npos)
        {
            m_Faults += line;
        }
    }

    // The phis at the start of a block entered from `from` (all at once), or a called
    // function's entry phis at its start.
    void EnterPhis(unsigned int f, const CGen4LIRBasicBlock& block, const CGen4LIRBasicBlock* from,
                   bool entry, std::map<unsigned int, unsigned int>& names)
    {
        // The new names are collected apart and written after the loop, so each phi is compared
        // with the names the predecessor left, not with those an earlier phi of this block has
        // just made.
        std::map<unsigned int, unsigned int> merged;
        // The phi source that belongs to the edge just taken; without a predecessor the number is
        // not used.
        const unsigned int k = from != nullptr ? block.GetPhiSourceOperandNumber(from) : 0;
        auto& phis = const_cast<CGen4LIRBasicBlock&>(block).GetPhiList();
        unsigned int position = 0;
        for (auto it = phis.Begin(); it != phis.End(); ++it, ++position)
        {
            const CGen4LIRInstruction& phi = **it;
            const unsigned int v =
                static_cast<const CGen4PhiInstruction&>(phi).GetPhiVirtualRegister();
            if (from != nullptr)
            {
                // A register without a known name cannot be compared, for example after a call has
                // cleared the map. Its phi still gives it a name below.
                const auto known = names.find(v);
                if (k < phi.GetNumRawSources() && known != names.end() &&
                    phi.GetRawSource(k) != known->second)
                {
                    Fault(f, block, position, phi,
                          "source " + std::to_string(k) + " should be " +
                              std::to_string(known->second));
                }
            }
            else if (!entry)
            {
                // In a first block without call sites there is neither an edge to pick a source
                // nor a caller, so the phi is left out and its register stays unknown.
                continue;
            }
            // From here on the phi's result stands for the register: if r5 was known as 12 and the
            // phi merges 12 and 17 into 20, r5 is now 20.
            merged[v] = phi.GetRawDestination(0);
        }
        for (const auto& m : merged)
        {
            names[m.first] = m.second;
        }
    }

    // Compares one instruction's operands with the names and then updates the names with its
    // results.
    void Execute(unsigned int f, const CGen4LIRBasicBlock& block, unsigned int position,
                 const CGen4LIRInstruction& in, std::map<unsigned int, unsigned int>& names)
    {
        const auto before = m_Driver.Before().find(&in);
        if (before != m_Driver.Before().end())
        {
            const CPassDriver::SRegisters& r = before->second;
            // Sources are compared before the destinations are renamed, because an instruction
            // that reads and writes the same register reads the old value. The loop stops at the
            // shorter of the two operand lists, in case the counts have changed.
            for (unsigned int k = 0; k < r.sources.size() && k < in.GetNumRawSources(); ++k)
            {
                const unsigned int reg = r.sources[k];
                const auto known = names.find(reg);
                // A known name wins; otherwise a payload register is expected under its own
                // number, and anything else is left unchecked. With 4 payload registers and an
                // empty map, r2 must be read as 2, while r9 may be read as any value.
                const unsigned int expected =
                    known != names.end() ? known->second : (reg < m_Payload ? reg : 0xFFFFFFFFu);
                if (expected != 0xFFFFFFFFu && in.GetRawSource(k) != expected)
                {
                    Fault(f, block, position, in,
                          "reads r" + std::to_string(reg) + " as " +
                              std::to_string(in.GetRawSource(k)) + ", should be " +
                              std::to_string(expected));
                }
            }
            // An init emits no code: it names a register the walk has not defined yet, and
            // leaves a defined one holding what it holds.
            for (unsigned int k = 0; k < r.destinations.size() && k < in.GetNumRawDestinations();
                 ++k)
            {
                if (!in.IsInitInstruction() || names.count(r.destinations[k]) == 0)
                {
                    names[r.destinations[k]] = in.GetRawDestination(k);
                }
            }
        }
        else if (in.IsCopyInstruction() && in.GetNumRawSources() == 1 &&
                 in.GetNumRawDestinations() == 1)
        {
            // An exit copy: the register whose value it copies now has the copy's value.
            for (auto& name : names)
            {
                // If r6 is known as 31 and the copy writes 40 from 31, r6 is known as 40
                // afterwards. Every register that holds 31 moves along.
                if (name.second == in.GetRawSource(0))
                {
                    name.second = in.GetRawDestination(0);
                }
            }
        }
        if (in.IsFunctionCallInstruction())
        {
            // Reads after the call are unchecked until a write or a phi names the register again,
            // except those of payload registers, which are expected under their own numbers.
            names.clear(); // whatever the callee writes
        }
    }

    const CPassDriver& m_Driver;
    std::mt19937 m_Random;
    unsigned int m_Payload;
    std::string m_Faults;
};
} // namespace

// Takes `paths` random walks through each function and returns the faults, or an empty string.
// Called functions are walked from their own entry, not through their callers. The comparison
// rests on the operands that ToSSA recorded, so it has to run first.
std::string CheckSSAPaths(const CPassDriver& driver, unsigned int seed, unsigned int paths,
                          unsigned int steps)
{
    if (driver.List() == nullptr)
    {
        return "no list\n";
    }
    // One object serves all functions and walks, so they share the random sequence and a repeated
    // fault is reported once. The seed fixes the sequence, which lets a failing run be repeated.
    CPathCheck check(driver, seed);
    for (unsigned int f = 0; f < driver.List()->GetFunctionCount(); ++f)
    {
        if (driver.Function(f) == nullptr)
        {
            continue;
        }
        for (unsigned int p = 0; p < paths; ++p)
        {
            check.Walk(f, steps);
        }
    }
    return check.Faults();
}
} // namespace lirtest
