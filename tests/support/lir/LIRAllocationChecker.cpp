// LIRAllocationChecker.cpp: the recording of values before allocation and the symbolic run of
// the allocated program (see the header).
#include "support/lir/LIRAllocationChecker.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>

#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/regalloc/Gen4SpillForms.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRReferenceLiveness.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
// Which raw operands of an instruction are flags.
std::vector<bool> FlagSources(const CGen4LIRInstruction& in)
{
    // Flag operands are known by their offset among the raw operands, so the result has one entry
    // per raw operand: three raw sources with one flag at offset 2 give {false, false, true}.
    std::vector<bool> flags(in.GetNumRawSources(), false);
    for (unsigned int i = 0; i < in.GetNumFlagSources(); ++i)
    {
        // An offset outside the raw operands marks nothing; writing it would run past the vector.
        if (in.GetSourceFlagOffset(i) < flags.size())
        {
            flags[in.GetSourceFlagOffset(i)] = true;
        }
    }
    return flags;
}

// The same mapping for the destinations. Check needs it to tell register 3 from flag 3, since a
// raw operand is a bare number.
std::vector<bool> FlagDestinations(const CGen4LIRInstruction& in)
{
    std::vector<bool> flags(in.GetNumRawDestinations(), false);
    for (unsigned int i = 0; i < in.GetNumFlagDestinations(); ++i)
    {
        if (in.GetDestinationFlagOffset(i) < flags.size())
        {
            flags[in.GetDestinationFlagOffset(i)] = true;
        }
    }
    return flags;
}

// A hardware location: (flag file, number); the scratch slots are a third file.
typedef std::pair<int, unsigned int> CLocation;
// The first half of a location. It keeps r3, f3 and scratch slot 3 apart as three different keys
// in one map.
const int kRegister = 0;
const int kFlag = 1;
const int kScratch = 2;

// What every location is known to hold; a location not in the map holds nothing known.
typedef std::map<CLocation, std::set<unsigned int>> CState;

// The meet of two paths: per location, what both know.
CState Meet(const CState& a, const CState& b)
{
    CState out;
    for (const auto& entry : a)
    {
        auto it = b.find(entry.first);
        // A location one path knows nothing about is unknown after the join, so it is left out
        // whatever the other path holds there.
        if (it == b.end())
        {
            continue;
        }
        std::set<unsigned int> both;
        // The intersection relies on both ranges being sorted, which std::set guarantees. If r4
        // holds {3, 7} on one path and {7, 9} on the other, {7} remains.
        std::set_intersection(entry.second.begin(), entry.second.end(), it->second.begin(),
                              it->second.end(), std::inserter(both, both.begin()));
        if (!both.empty())
        {
            out[entry.first] = both;
        }
    }
    return out;
}

// The graphs of the list's functions, main function first.
std::vector<const CGen4LIRControlFlowGraph*> Graphs(const CGen4KernelFunctionList& list)
{
    std::vector<const CGen4LIRControlFlowGraph*> graphs;
    for (unsigned int f = 0; f < list.GetFunctionCount(); ++f)
    {
        const CGen4KernelFunction* function = list.GetFunctionByIndex(f);
        if (function != nullptr && function->GetControlFlowGraph() != nullptr)
        {
            // Inserting the main graph at the front leaves the others in list order: A, main, B
            // becomes main, A, B. Functions without a graph are skipped, so a position here, which
            // is also the function number in the fault lines, can differ from the function's index
            // in the list.
            graphs.insert(function->IsMainFunction() ? graphs.begin() : graphs.end(),
                          function->GetControlFlowGraph());
        }
    }
    return graphs;
}
} // namespace

CAllocationChecker::CAllocationChecker(const CPassDriver& driver)
    : CAllocationChecker(*driver.List(), driver.Payload())
{
}

// Has to run before allocation, while the operands still name values: it stores the copy class of
// every raw operand, under the address of its instruction. Check later looks up the same addresses
// in the allocated program, so the instructions and blocks must stay the same objects in between.
CAllocationChecker::CAllocationChecker(const CGen4KernelFunctionList& list, unsigned int payload)
{
    const SReferenceLiveness reference(list);
    m_Payload = payload;
    const std::vector<const CGen4LIRControlFlowGraph*> graphs = Graphs(list);
    // The site numbers are taken now, for the calls as they stand before allocation; Check uses
    // them to pick the source of a callee's entry phis that belongs to a call.
    m_Sites = CLIREvaluator::CallSiteNumbers(graphs);
    for (const CGen4LIRControlFlowGraph* graph : graphs)
    {
        for (unsigned int b = 0; b < graph->GetNumBasicBlocks(); ++b)
        {
            CGen4LIRBasicBlock& block = *graph->GetBasicBlock(b);
            for (auto it = block.GetInstructionList().Begin();
                 it != block.GetInstructionList().End(); ++it)
            {
                const CGen4LIRInstruction* in = *it;
                if (in == nullptr)
                {
                    continue;
                }
                // The lookup creates the entry even for an instruction without operands. That
                // matters, since Check takes an instruction with no entry for one the allocator
                // added.
                SOperands& operands = m_Operands[in];
                for (unsigned int k = 0; k < in->GetNumRawSources(); ++k)
                {
                    operands.sources.push_back(reference.CopyClass(in->GetRawSource(k)));
                }
                for (unsigned int k = 0; k < in->GetNumRawDestinations(); ++k)
                {
                    operands.destinations.push_back(reference.CopyClass(in->GetRawDestination(k)));
                }
                operands.flagSource = FlagSources(*in);
                operands.flagDestination = FlagDestinations(*in);
            }
            // The phis are recorded as values only, one entry per destination. The position of a
            // source is kept, because Check uses it as the number of the incoming edge, or of the
            // call site for a callee's entry.
            for (auto it = block.GetPhiList().Begin(); it != block.GetPhiList().End(); ++it)
            {
                const CGen4LIRInstruction* phi = *it;
                for (unsigned int d = 0; d < phi->GetNumRawDestinations(); ++d)
                {
                    SPhi entry;
                    entry.value = reference.CopyClass(phi->GetRawDestination(d));
                    for (unsigned int k = 0; k < phi->GetNumRawSources(); ++k)
                    {
                        entry.sources.push_back(reference.CopyClass(phi->GetRawSource(k)));
                    }
                    m_Phis[&block].push_back(entry);
                }
            }
        }
    }
}

std::string CAllocationChecker::Check(const CPassDriver& driver, unsigned int registerCount,
                                      unsigned int flagCount) const
{
    return Check(*driver.List(), registerCount, flagCount);
}

// Replays the allocated program with sets of values in place of data. It first lists the runs,
// then repeats all blocks until the state at each block's end is stable, and finally goes over
// them once more to collect faults. The result is one line per distinct fault, or an empty string
// when none was found.
std::string CAllocationChecker::Check(const CGen4KernelFunctionList& list,
                                      unsigned int registerCount, unsigned int flagCount) const
{
    const std::vector<const CGen4LIRControlFlowGraph*> graphs = Graphs(list);
    // Graphs puts the main function first only if there is one, so the first graph still has to be
    // checked before it is used as the root of the runs.
    if (graphs.empty() || graphs[0]->GetFunction() == nullptr ||
        !graphs[0]->GetFunction()->IsMainFunction())
    {
        return "no main graph\n";
    }

    // The runs: the main function's, and one for every call site a run reaches (to a bounded
    // depth), in the order they are found.
    struct SContext
    {
        const CGen4LIRControlFlowGraph* graph;
        const CGen4LIRInstruction* call; // null for the main function
        unsigned int site;
        unsigned int depth;
    };
    // The bound ends recursion: main is at depth 0, and a run at depth 8 is not searched for
    // further calls. A call there gets no child run and is treated like an ordinary instruction,
    // its destinations taking their recorded values.
    const unsigned int kMaxDepth = 8;
    std::vector<SContext> contexts = {{graphs[0], nullptr, 0, 0}};
    // The key holds the calling run as well as the call, so a function reached along two call
    // chains gets a run, and a state, of its own for each.
    std::map<std::pair<unsigned int, const CGen4LIRInstruction*>, unsigned int> child;
    // The vector grows while it is walked, which is how calls inside callees are found. It is
    // indexed, not iterated, because push_back can move the elements.
    for (unsigned int c = 0; c < contexts.size(); ++c)
    {
        const CGen4LIRControlFlowGraph* graph = contexts[c].graph;
        for (unsigned int b = 0; b < graph->GetNumBasicBlocks() && contexts[c].depth < kMaxDepth;
             ++b)
        {
            CGen4LIRBasicBlock& block = *graph->GetBasicBlock(b);
            for (auto it = block.GetInstructionList().Begin();
                 it != block.GetInstructionList().End(); ++it)
            {
                const CGen4LIRInstruction* in = *it;
                if (in == nullptr || !in->IsFunctionCallInstruction())
                {
                    continue;
                }
                const CGen4KernelFunction* callee = graph->FindCallee(*in);
                const CGen4LIRControlFlowGraph* calleeGraph =
                    callee != nullptr ? callee->GetControlFlowGraph() : nullptr;
                // Without an entry there is nowhere to put the state at the call, and without an
                // exit no state to bring back, so such a callee gets no run.
                if (calleeGraph == nullptr || calleeGraph->GetEntryNode() == nullptr ||
                    calleeGraph->GetExitNode() == nullptr)
                {
                    continue;
                }
                const auto site = m_Sites.find(in);
                // The size is read before the push, so it is the index the new run is about to
                // get: the first call found in main gets 1.
                child[{c, in}] = static_cast<unsigned int>(contexts.size());
                contexts.push_back({calleeGraph, in, site != m_Sites.end() ? site->second : 0,
                                    contexts[c].depth + 1});
            }
        }
    }

    // Per run and block: the state at the block's end once a run has got there; per callee
    // run: the state just before its call.
    typedef std::pair<unsigned int, const CGen4LIRBasicBlock*> CKey;
    // A block missing here has not been reached yet, which is not the same as a block present with
    // an empty state, where nothing is known.
    std::map<CKey, CState> out;
    std::map<unsigned int, CState> atCall;
    // A set, so that a fault met twice is listed once and the lines come out sorted.
    std::set<std::string> faults;
    bool changed = true;

    // The state a phi edge carries: the locations holding the source's value also hold the
    // phi's value.
    auto throughPhis = [&](const CGen4LIRBasicBlock& block, unsigned int k, CState state)
    {
        auto phis = m_Phis.find(&block);
        if (phis == m_Phis.end())
        {
            return state;
        }
        for (const SPhi& phi : phis->second)
        {
            // A phi that has no source for this edge adds nothing, and the state passes through
            // unchanged.
            if (k >= phi.sources.size())
            {
                continue;
            }
            for (auto& location : state)
            {
                // The phi's value is added beside the source's, as the location really holds both.
                // With value 12 as a phi of value 5 on this edge, r4 holding {5} goes on as {5,
                // 12}, and a later read of either is accepted.
                if (location.second.count(phi.sources[k]) != 0)
                {
                    location.second.insert(phi.value);
                }
            }
        }
        return state;
    };

    // The state at the start of a block: for the main entry the payload, for a callee's entry
    // without predecessors what its call site left (through the entry phis' sources of that
    // site); else the meet of the predecessors reached, each through its phi edge.
    auto stateIn = [&](unsigned int c, CGen4LIRBasicBlock& block, bool& any)
    {
        // The flag any separates a block nobody has reached from one reached with nothing known;
        // both give an empty map, but only the second may be run.
        CState in;
        any = false;
        const SContext& context = contexts[c];
        if (&block == context.graph->GetEntryNode())
        {
            if (context.call == nullptr)
            {
                // Payload register p starts out holding value p, so a payload of 2 gives r0 = {0}
                // and r1 = {1}. Every other location starts unknown.
                for (unsigned int p = 0; p < m_Payload; ++p)
                {
                    in[{kRegister, p}] = {p};
                }
                any = true;
            }
            else if (atCall.count(c) != 0)
            {
                in = block.GetNumPredecessorBlocks() == 0
                         ? throughPhis(block, context.site, atCall[c])
                         : atCall[c];
                any = true;
            }
        }
        // Also done for an entry block, so one that is the head of a loop meets its starting state
        // with what comes round the back edge.
        for (unsigned int p = 0; p < block.GetNumPredecessorBlocks(); ++p)
        {
            auto from = out.find({c, block.GetPredecessorBlock(p)});
            // A predecessor not reached yet is left out instead of counting as unknown. Otherwise
            // the first visit to a loop head would lose everything to its back edge; once that
            // edge has a state, a later round meets it in.
            if (from == out.end())
            {
                continue;
            }
            CState edge = throughPhis(block, p, from->second);
            in = any ? Meet(in, edge) : edge;
            any = true;
        }
        return in;
    };

    // One block's run; false when it meets a call whose callee has not got to its exit yet
    // (the rest waits). Faults are recorded only when report is set.
    auto run = [&](unsigned int c, CGen4LIRBasicBlock& block, CState& state, bool report)
    {
        // Null entries advance the position too, so the number in a fault line is the place in the
        // block's instruction list.
        unsigned int position = 0;
        for (auto it = block.GetInstructionList().Begin(); it != block.GetInstructionList().End();
             ++it, ++position)
        {
            const CGen4LIRInstruction* in = *it;
            if (in == nullptr)
            {
                continue;
            }
            std::ostringstream where;
            where << "function "
                  << std::find(graphs.begin(), graphs.end(), contexts[c].graph) - graphs.begin()
                  << " (run " << c << ") block " << block.GetId() << " instruction " << position
                  << ": ";
            const std::vector<bool> flagSource = FlagSources(*in);
            const std::vector<bool> flagDestination = FlagDestinations(*in);
            auto location = [&](bool flag, unsigned int r) -> CLocation
            {
                // The first number that does not exist equals the count: with 16 registers r15
                // passes and r16 is a fault. The location is returned all the same, so the run
                // goes on and the value stays tracked.
                if (report && r >= (flag ? flagCount : registerCount))
                {
                    std::ostringstream line;
                    line << where.str() << (flag ? "flag " : "register ") << r
                         << " at or above the count " << (flag ? flagCount : registerCount);
                    faults.insert(line.str());
                }
                return {flag ? kFlag : kRegister, r};
            };
            // With no spillFill function set, a default SSpillFill is used, and what the allocator
            // added is then judged only by whether it is a copy.
            const SSpillFill scratch = spillFill ? spillFill(*in) : SSpillFill();
            auto recorded = m_Operands.find(in);
            if (recorded != m_Operands.end())
            {
                const SOperands& operands = recorded->second;
                // The loop stops at the shorter of the recorded and the present operands, so an
                // instruction whose operand count has changed is compared as far as both go.
                for (unsigned int k = 0; k < in->GetNumRawSources() && k < operands.sources.size();
                     ++k)
                {
                    const CLocation at = location(flagSource[k], in->GetRawSource(k));
                    auto held = state.find(at);
                    // The heart of the check: the assigned location must hold the value this
                    // operand named before allocation. If the operand was value 7 and r5 now holds
                    // {9}, or nothing known, something overwrote it or never brought it there.
                    if (report &&
                        (held == state.end() || held->second.count(operands.sources[k]) == 0))
                    {
                        std::ostringstream line;
                        line << where.str() << "source " << k << " reads "
                             << (at.first == kFlag ? "f" : "r") << at.second
                             << " which does not hold value " << operands.sources[k];
                        faults.insert(line.str());
                    }
                }
                // Done after all the sources are checked, so an instruction may read and write the
                // same register. The write replaces the whole set: r5 holding {7, 12} becomes {9}
                // after value 9 is written, and a later read of 7 from r5 is a fault.
                for (unsigned int k = 0;
                     k < in->GetNumRawDestinations() && k < operands.destinations.size(); ++k)
                {
                    state[location(flagDestination[k], in->GetRawDestination(k))] = {
                        operands.destinations[k]};
                }
                auto call = child.find({c, in});
                if (call != child.end())
                {
                    const unsigned int callee = call->second;
                    auto before = atCall.find(callee);
                    // A new or different state at the call has to reach the callee's entry, so it
                    // asks for another round; an equal one does not, or the rounds would never
                    // end.
                    if (before == atCall.end() || before->second != state)
                    {
                        atCall[callee] = state;
                        changed = true;
                    }
                    auto exit = out.find({callee, contexts[callee].graph->GetExitNode()});
                    if (exit == out.end())
                    {
                        // The rest of the block depends on what the callee leaves behind. Stopping
                        // here keeps the block out of the finished ones, so its successors wait
                        // too, until a later round finds the callee's exit state.
                        return false;
                    }
                    // The caller goes on with the callee's exit state, not its own: a value it
                    // kept in a register across the call survives only if the callee left it
                    // there. The scratch slots pass through the callee in the same way.
                    state = exit->second;
                }
                continue;
            }
            // Instructions the allocator added: spills, fills and the cleanup's copies.
            std::vector<std::set<unsigned int>> sources;
            // All sources are read before any destination is written, so a copy whose registers
            // overlap, such as r1, r2 <- r0, r1, moves the old contents.
            for (unsigned int k = 0; k < in->GetNumRawSources(); ++k)
            {
                auto held = state.find(location(flagSource[k], in->GetRawSource(k)));
                sources.push_back(held == state.end() ? std::set<unsigned int>() : held->second);
            }
            // The first comparison keeps the unsigned subtraction from wrapping for operands below
            // the range. With first 2 and count 3 it accepts raw operands 2, 3 and 4.
            auto covered = [&scratch](unsigned int k)
            { return k >= scratch.first && k - scratch.first < scratch.count; };
            if (scratch.kind == SSpillFill::Spill)
            {
                for (unsigned int k = 0; k < sources.size(); ++k)
                {
                    if (covered(k))
                    {
                        // Slots follow the operands one for one: with slot 10 and first 2, raw
                        // source 3 goes to slot 11. The whole set is stored, so a later fill
                        // brings back every value the register was known to hold.
                        state[{kScratch, scratch.slot + (k - scratch.first)}] = sources[k];
                    }
                }
                // For a spill that destroys its data registers, what they held is forgotten, so a
                // later read without a fill is a fault. Flags are passed over because the erased
                // key is in the register file.
                for (unsigned int k = 0; scratch.clobbers && k < sources.size(); ++k)
                {
                    if (covered(k) && !flagSource[k])
                    {
                        state.erase({kRegister, in->GetRawSource(k)});
                    }
                }
                continue;
            }
            for (unsigned int k = 0; k < in->GetNumRawDestinations(); ++k)
            {
                std::set<unsigned int> value;
                // Fill reads the slot with the same offset Spill wrote it. A slot never written
                // leaves the set empty, and the fault shows up where the filled register is read.
                if (scratch.kind == SSpillFill::Fill && covered(k))
                {
                    auto held = state.find({kScratch, scratch.slot + (k - scratch.first)});
                    if (held != state.end())
                    {
                        value = held->second;
                    }
                }
                else if (scratch.kind == SSpillFill::Move && scratch.first < sources.size())
                {
                    value = sources[scratch.first];
                }
                else if (in->IsCopyInstruction() && k < sources.size())
                {
                    value = sources[k];
                }
                // Stored even when the set is empty: an added instruction of no known form still
                // overwrites its destination, and keeping the old contents would hide a lost
                // value.
                state[location(flagDestination[k], in->GetRawDestination(k))] = value;
            }
        }
        return true;
    };

    // Until nothing changes (a state only shrinks once it is known), then once more reporting;
    // a run that keeps changing is a fault of its own, never a hang.
    const unsigned int kMaxRounds = 10000;
    unsigned int rounds = 0;
    while (changed)
    {
        // Counted before the round's work, so at most 10000 rounds run. The reporting pass below
        // still follows, on the states reached by then.
        if (++rounds > kMaxRounds)
        {
            faults.insert("the symbolic run did not settle");
            break;
        }
        changed = false;
        for (unsigned int c = 0; c < contexts.size(); ++c)
        {
            for (unsigned int b = 0; b < contexts[c].graph->GetNumBasicBlocks(); ++b)
            {
                CGen4LIRBasicBlock& block = *contexts[c].graph->GetBasicBlock(b);
                bool any = false;
                CState state = stateIn(c, block, any);
                // Skips blocks that have no state yet and blocks waiting for a callee; neither may
                // store an end state, since successors would take it as known.
                if (!any || !run(c, block, state, false))
                {
                    continue;
                }
                auto known = out.find({c, &block});
                // The first state counts as a change as well, which carries the run on from block
                // to block until all that can be reached has been.
                if (known == out.end() || known->second != state)
                {
                    out[{c, &block}] = state;
                    changed = true;
                }
            }
        }
    }
    for (unsigned int c = 0; c < contexts.size(); ++c)
    {
        for (unsigned int b = 0; b < contexts[c].graph->GetNumBasicBlocks(); ++b)
        {
            CGen4LIRBasicBlock& block = *contexts[c].graph->GetBasicBlock(b);
            bool any = false;
            CState state = stateIn(c, block, any);
            // Blocks that no run reached are not judged, as no state is known for them. The return
            // value of run is not needed here, because the end states are no longer updated.
            if (any)
            {
                run(c, block, state, true);
            }
        }
    }
    std::string text;
    for (const std::string& line : faults)
    {
        text += line + "\n";
    }
    return text;
}

// Describes a spill, a fill or a flag move in the form run works with: the kind, the first scratch
// slot, and the raw operands that carry the data. For any other instruction the result stays as
// constructed.
CAllocationChecker::SSpillFill
CAllocationChecker::SpillCodeOperands(const GHAL3D::CGen4LIRInstruction& instruction)
{
    SSpillFill scratch;
    if (GHAL3D::IsRunningChannelSpill(instruction))
    {
        // The data (source 2) goes to the slots; the offsets operand names the same registers.
        scratch.kind = SSpillFill::Spill;
        scratch.slot = instruction.GetImmSourceValue(0);
        scratch.first = instruction.GetSourceRegOffset(2);
        scratch.count = instruction.GetSourceRegSize(2);
        // Makes run forget the data registers once they are stored.
        scratch.clobbers = true;
        return scratch;
    }
    // The kind is compared first, since the cast to read the opcode is valid only for a
    // data-movement instruction.
    if (instruction.GetLIRInstructionType() ==
            GHAL3D::GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT &&
        static_cast<const GHAL3D::CGen4CommonDataMovementInstruction&>(instruction).GetOpcode() ==
            GHAL3D::GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG_FILL_I)
    {
        // The fill of the running channels.
        scratch.kind = SSpillFill::Fill;
        scratch.slot = instruction.GetImmSourceValue(0);
        scratch.first = instruction.GetDestinationRegOffset(0);
        scratch.count = instruction.GetDestinationRegSize(0);
        return scratch;
    }
    // Everything but spill and fill code leaves here, and the cast below relies on that.
    if (!instruction.IsRegSpillFillInstruction() && !instruction.IsFlagSpillFillInstruction())
    {
        return scratch;
    }
    const auto opcode =
        static_cast<const GHAL3D::CGen4CommonDataMovementInstruction&>(instruction).GetOpcode();
    switch (opcode)
    {
    // Here the data is register source 1, not 2 as in the running-channel form, and clobbers is
    // not set: the registers still hold their values after the store.
    case GHAL3D::GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_SPILL_I:
        scratch.kind = SSpillFill::Spill;
        scratch.slot = instruction.GetImmSourceValue(0);
        scratch.first = instruction.GetSourceRegOffset(1);
        scratch.count = instruction.GetSourceRegSize(1);
        break;
    case GHAL3D::GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_FILL_I:
        scratch.kind = SSpillFill::Fill;
        scratch.slot = instruction.GetImmSourceValue(0);
        scratch.first = instruction.GetDestinationRegOffset(0);
        scratch.count = instruction.GetDestinationRegSize(0);
        break;
    // A flag goes to a general register, from where it can be spilled like one. Only first is
    // filled in, the raw position of the flag source, as run reads neither slot nor count for a
    // move.
    case GHAL3D::GEN4_COMMONIL_OPCODE_FLAGTOREG:
        scratch.kind = SSpillFill::Move;
        scratch.first = instruction.GetSourceFlagOffset(0);
        break;
    // The way back: the value set of the register source becomes that of the flag destination.
    case GHAL3D::GEN4_COMMONIL_OPCODE_REGTOFLAG:
        scratch.kind = SSpillFill::Move;
        scratch.first = instruction.GetSourceRegOffset(0);
        break;
    // An opcode without a case here is left to run's general rule: a copy passes its sources on,
    // anything else makes its destinations unknown.
    default:
        break;
    }
    return scratch;
}
} // namespace lirtest
