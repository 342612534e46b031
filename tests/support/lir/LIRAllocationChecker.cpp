// LIRAllocationChecker.cpp: the recording of values before allocation and the symbolic run of
// the allocated program (see the header).
#include "support/lir/LIRAllocationChecker.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>

#include "GHAL3D/gen4/lir/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/CGen4LIRControlFlowGraph.h"
#include "support/lir/LIRReferenceLiveness.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
// Which raw operands of an instruction are flags.
std::vector<bool> FlagSources(const CGen4LIRInstruction& in)
{
    std::vector<bool> flags(in.GetNumRawSources(), false);
    for (unsigned int i = 0; i < in.GetNumFlagSources(); ++i)
    {
        if (in.GetSourceFlagOffset(i) < flags.size())
        {
            flags[in.GetSourceFlagOffset(i)] = true;
        }
    }
    return flags;
}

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
        if (it == b.end())
        {
            continue;
        }
        std::set<unsigned int> both;
        std::set_intersection(entry.second.begin(), entry.second.end(), it->second.begin(),
                              it->second.end(), std::inserter(both, both.begin()));
        if (!both.empty())
        {
            out[entry.first] = both;
        }
    }
    return out;
}

const CGen4LIRControlFlowGraph* MainGraph(const CPassDriver& driver)
{
    for (unsigned int f = 0; f < driver.List()->GetFunctionCount(); ++f)
    {
        const CGen4KernelFunction* function = driver.List()->GetFunctionByIndex(f);
        if (function != nullptr && function->IsMainFunction())
        {
            return function->GetControlFlowGraph();
        }
    }
    return nullptr;
}
} // namespace

CAllocationChecker::CAllocationChecker(const CPassDriver& driver)
{
    const SReferenceLiveness reference(driver);
    m_Payload = driver.Payload();
    const CGen4LIRControlFlowGraph* graph = MainGraph(driver);
    if (graph == nullptr)
    {
        return;
    }
    for (unsigned int b = 0; b < graph->GetNumBasicBlocks(); ++b)
    {
        CGen4LIRBasicBlock& block = *graph->GetBasicBlock(b);
        for (auto it = block.GetInstructionList().Begin(); it != block.GetInstructionList().End();
             ++it)
        {
            const CGen4LIRInstruction* in = *it;
            if (in == nullptr)
            {
                continue;
            }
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
                m_Phis[block.GetId()].push_back(entry);
            }
        }
    }
}

std::string CAllocationChecker::Check(const CPassDriver& driver, unsigned int registerCount,
                                      unsigned int flagCount) const
{
    const CGen4LIRControlFlowGraph* graph = MainGraph(driver);
    if (graph == nullptr)
    {
        return "no main graph\n";
    }
    const unsigned int blocks = graph->GetNumBasicBlocks();
    std::vector<CState> out(blocks);
    std::vector<bool> reached(blocks, false);
    std::set<std::string> faults;
    const CGen4LIRBasicBlock* entry = graph->GetEntryNode();

    // The state at the start of a block: the entry's payload, else the meet of the reached
    // predecessors, each through its phi edge.
    auto stateIn = [&](CGen4LIRBasicBlock& block, bool& any)
    {
        CState in;
        any = false;
        if (&block == entry)
        {
            for (unsigned int p = 0; p < m_Payload; ++p)
            {
                in[{kRegister, p}] = {p};
            }
            any = true;
            return in;
        }
        for (unsigned int p = 0; p < block.GetNumPredecessorBlocks(); ++p)
        {
            const unsigned int from = block.GetPredecessorBlock(p)->GetId();
            if (from >= blocks || !reached[from])
            {
                continue;
            }
            CState edge = out[from];
            auto phis = m_Phis.find(block.GetId());
            if (phis != m_Phis.end())
            {
                for (const SPhi& phi : phis->second)
                {
                    if (p >= phi.sources.size())
                    {
                        continue;
                    }
                    for (auto& location : edge)
                    {
                        if (location.second.count(phi.sources[p]) != 0)
                        {
                            location.second.insert(phi.value);
                        }
                    }
                }
            }
            in = any ? Meet(in, edge) : edge;
            any = true;
        }
        return in;
    };

    // One block's run; faults recorded only when report is set.
    auto run = [&](CGen4LIRBasicBlock& block, CState state, bool report)
    {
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
            where << "block " << block.GetId() << " instruction " << position << ": ";
            const std::vector<bool> flagSource = FlagSources(*in);
            const std::vector<bool> flagDestination = FlagDestinations(*in);
            auto location = [&](bool flag, unsigned int r) -> CLocation
            {
                if (report && r >= (flag ? flagCount : registerCount))
                {
                    std::ostringstream line;
                    line << where.str() << (flag ? "flag " : "register ") << r
                         << " at or above the count " << (flag ? flagCount : registerCount);
                    faults.insert(line.str());
                }
                return {flag ? kFlag : kRegister, r};
            };
            const SSpillFill scratch = spillFill ? spillFill(*in) : SSpillFill();
            auto recorded = m_Operands.find(in);
            if (recorded != m_Operands.end())
            {
                const SOperands& operands = recorded->second;
                for (unsigned int k = 0; k < in->GetNumRawSources() && k < operands.sources.size();
                     ++k)
                {
                    const CLocation at = location(flagSource[k], in->GetRawSource(k));
                    auto held = state.find(at);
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
                for (unsigned int k = 0;
                     k < in->GetNumRawDestinations() && k < operands.destinations.size(); ++k)
                {
                    state[location(flagDestination[k], in->GetRawDestination(k))] = {
                        operands.destinations[k]};
                }
                continue;
            }
            // Instructions the allocator added: spills, fills and the cleanup's copies.
            std::vector<std::set<unsigned int>> sources;
            for (unsigned int k = 0; k < in->GetNumRawSources(); ++k)
            {
                auto held = state.find(location(flagSource[k], in->GetRawSource(k)));
                sources.push_back(held == state.end() ? std::set<unsigned int>() : held->second);
            }
            if (scratch.kind == SSpillFill::Spill)
            {
                for (unsigned int k = 0; k < sources.size(); ++k)
                {
                    state[{kScratch, scratch.slot + k}] = sources[k];
                }
                continue;
            }
            for (unsigned int k = 0; k < in->GetNumRawDestinations(); ++k)
            {
                std::set<unsigned int> value;
                if (scratch.kind == SSpillFill::Fill)
                {
                    auto held = state.find({kScratch, scratch.slot + k});
                    if (held != state.end())
                    {
                        value = held->second;
                    }
                }
                else if (in->IsCopyInstruction() && k < sources.size())
                {
                    value = sources[k];
                }
                state[location(flagDestination[k], in->GetRawDestination(k))] = value;
            }
        }
        return state;
    };

    // Until nothing changes (the states only shrink once a block is reached), then once
    // more reporting.
    for (bool changed = true; changed;)
    {
        changed = false;
        for (unsigned int b = 0; b < blocks; ++b)
        {
            CGen4LIRBasicBlock& block = *graph->GetBasicBlock(b);
            bool any = false;
            CState in = stateIn(block, any);
            if (!any)
            {
                continue;
            }
            CState after = run(block, in, false);
            if (!reached[b] || after != out[b])
            {
                reached[b] = true;
                out[b] = after;
                changed = true;
            }
        }
    }
    for (unsigned int b = 0; b < blocks; ++b)
    {
        CGen4LIRBasicBlock& block = *graph->GetBasicBlock(b);
        bool any = false;
        CState in = stateIn(block, any);
        if (any)
        {
            run(block, in, true);
        }
    }
    std::string text;
    for (const std::string& line : faults)
    {
        text += line + "\n";
    }
    return text;
}
} // namespace lirtest
