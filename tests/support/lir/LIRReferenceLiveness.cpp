// LIRReferenceLiveness.cpp: the two forms of the brute-force liveness reference, and the
// check of live ranges against the point level.
#include "support/lir/LIRReferenceLiveness.h"

#include <functional>
#include <tuple>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "support/lir/LIREvaluator.h"

using namespace GHAL3D;

namespace lirtest
{
// ----- block level -----

SReferenceLiveness::SReferenceLiveness(const CGen4LIRControlFlowGraph& g)
{
    // The sets are indexed by block id in Walk, so ids must run from 0 to one less than the block
    // count. They start empty, which lets loops settle from nothing live towards the fixed point.
    const unsigned int blocks = g.GetNumBasicBlocks();
    regIn.resize(blocks);
    flagIn.resize(blocks);
    regOut.resize(blocks);
    flagOut.resize(blocks);
    // One round is not enough when a loop's back edge leads to a lower-numbered block, so rounds
    // repeat. The last round changes no live-in set, which means the live-out sets and the dead
    // marks it leaves agree with the final result.
    for (bool changed = true; changed;)
    {
        changed = false;
        for (unsigned int b = 0; b < blocks; ++b)
        {
            // Walk stands left of the || so that it runs even after an earlier block has changed.
            // Swapped, the short circuit would skip the remaining blocks of the round.
            changed = Walk(*g.GetBasicBlock(b)) || changed;
        }
    }
}

bool SReferenceLiveness::Kept(const CGen4LIRInstruction& in)
{
    // These kinds stay live even when nothing reads their destinations, since they have an effect
    // beyond the registers and flags tracked here: control flow, output, indexed memory access or
    // a write to a message register. Labels and nops have no destinations to judge by and are kept
    // as well.
    return in.IsFlowControlInstruction() || in.IsOutputInstruction() ||
           in.IsIndexedStoreLoadInstruction() || in.IsLabelInstruction() || in.IsNopInstruction() ||
           in.GetNumRawMrfRegDestinations() != 0;
}

bool SReferenceLiveness::Walk(CGen4LIRBasicBlock& block)
{
    // Computes the live-out sets from the successors' current live-in sets, then walks the
    // instructions backwards to get the live-in sets. It can run again with larger inputs, so it
    // replaces the block's stored sets instead of adding to them.
    const unsigned int id = block.GetId();
    std::set<unsigned int> outRegs, outFlags;
    for (unsigned int s = 0; s < block.GetNumSuccessorBlocks(); ++s)
    {
        CGen4LIRBasicBlock& successor = *block.GetSuccessorBlock(s);
        // Copies are taken because the phi sources erased below are left out for this edge alone;
        // the successor's own live-in set must keep them for its other predecessors.
        std::set<unsigned int> regs = regIn[successor.GetId()];
        std::set<unsigned int> flags = flagIn[successor.GetId()];
        // Finds which predecessor of the successor this block is, as phi source k belongs to
        // predecessor k. If the block is listed twice, the last position wins.
        unsigned int k = 0;
        for (unsigned int p = 0; p < successor.GetNumPredecessorBlocks(); ++p)
        {
            if (successor.GetPredecessorBlock(p) == &block)
            {
                k = p;
            }
        }
        auto& phis = successor.GetPhiList();
        for (auto it = phis.Begin(); it != phis.End(); ++it)
        {
            for (unsigned int j = 0; j < (*it)->GetNumRawSources(); ++j)
            {
                // Values are compared, not positions, so a value that the phi takes from both
                // edges survives. For a phi with sources (5, 7) entered from predecessor 1, k is
                // 1: value 5 is erased and 7 stays. With sources (7, 7) nothing is erased.
                if ((*it)->GetRawSource(j) != (*it)->GetRawSource(k))
                {
                    // The raw operand number does not say here whether it is a register or a flag,
                    // so it is erased from both sets; erasing an absent number does nothing.
                    regs.erase((*it)->GetRawSource(j));
                    flags.erase((*it)->GetRawSource(j));
                }
            }
        }
        outRegs.insert(regs.begin(), regs.end());
        outFlags.insert(flags.begin(), flags.end());
    }
    regOut[id] = outRegs;
    flagOut[id] = outFlags;
    CPairs regs, flags;
    // Channels are not kept between blocks, so a register live out counts as live in all four.
    // Reading just r3.x in a successor thus makes (3, 0) to (3, 3) live at this block's end.
    for (unsigned int r : outRegs)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            regs.insert({r, c});
        }
    }
    for (unsigned int f : outFlags)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            flags.insert({f, c});
        }
    }
    auto& list = block.GetInstructionList();
    for (auto it = list.End(); it != list.Begin();)
    {
        // The iterator starts one past the last instruction, so it steps back before it is read.
        --it;
        const CGen4LIRInstruction& in = **it;
        bool live = false;
        for (unsigned int d = 0; d < in.GetNumRegDestinations(); ++d)
        {
            // A destination can span several registers; one live channel in any of them keeps the
            // whole instruction.
            for (unsigned int k = 0; k < in.GetDestinationRegSize(d); ++k)
            {
                for (unsigned int c = 0; c < 4; ++c)
                {
                    // The write mask decides here: an instruction that writes only r5.x while only
                    // r5.y is live below it does not count as live.
                    live = live || (in.GetRegDestinationWriteMask(d)[int(c)] &&
                                    regs.count({in.GetRegDestination(d, k), c}) != 0);
                }
            }
        }
        for (unsigned int d = 0; d < in.GetNumFlagDestinations(); ++d)
        {
            for (unsigned int c = 0; c < 4; ++c)
            {
                live = live || (in.GetFlagDestinationWriteMask(d)[int(c)] &&
                                flags.count({in.GetFlagDestination(d), c}) != 0);
            }
        }
        // A dead instruction neither ends its destinations nor makes its sources live. The
        // instructions that fed only it are therefore found dead further up in the same walk, so a
        // whole unused chain goes at once.
        if (!live && !Kept(in))
        {
            dead.insert(&in);
            continue;
        }
        // An earlier round may have marked this instruction dead before a use reached the block's
        // end through a loop, so the mark is taken back.
        dead.erase(&in);
        for (unsigned int d = 0; d < in.GetNumRegDestinations(); ++d)
        {
            for (unsigned int k = 0; k < in.GetDestinationRegSize(d); ++k)
            {
                for (unsigned int c = 0; c < 4; ++c)
                {
                    // All four channels end here, whatever the write mask says. An instruction
                    // that preserves old channels has to name the old value among its sources for
                    // it to stay live above.
                    regs.erase({in.GetRegDestination(d, k), c});
                }
            }
        }
        for (unsigned int d = 0; d < in.GetNumFlagDestinations(); ++d)
        {
            for (unsigned int c = 0; c < 4; ++c)
            {
                flags.erase({in.GetFlagDestination(d), c});
            }
        }
        // Sources are added after the destinations are removed, so that an instruction reading the
        // register it also writes leaves it live above itself. In the reverse order that read
        // would be lost.
        for (unsigned int i = 0; i < in.GetNumRegSources(); ++i)
        {
            for (unsigned int k = 0; k < in.GetSourceRegSize(i); ++k)
            {
                for (int c = 0; c < 4; ++c)
                {
                    // The swizzle maps channel c to the channel read, so a source r2 with swizzle
                    // xxxx inserts (2, 0) four times, which the set holds once, and leaves the y,
                    // z and w of r2 alone.
                    regs.insert({in.GetRegSource(i, k), unsigned(in.GetRegSourceSwizzle(i)[c])});
                }
            }
        }
        for (unsigned int i = 0; i < in.GetNumFlagSources(); ++i)
        {
            for (int c = 0; c < 4; ++c)
            {
                flags.insert({in.GetFlagSource(i), unsigned(in.GetFlagSourceSwizzle(i)[c])});
            }
        }
    }
    std::set<unsigned int> inRegs, inFlags;
    for (const auto& p : regs)
    {
        // One live channel is enough to make the whole register live into the block.
        inRegs.insert(p.first);
    }
    for (const auto& p : flags)
    {
        inFlags.insert(p.first);
    }
    // Only the live-in sets are compared, because they are what other blocks read; a changed
    // live-out set matters to others only through them.
    const bool changed = inRegs != regIn[id] || inFlags != flagIn[id];
    regIn[id] = inRegs;
    flagIn[id] = inFlags;
    return changed;
}

// ----- point level -----

namespace
{
// A function's activation: the main function, or a callee entered from a call site of its
// parent's function.
struct SContext
{
    // Index in the function list, with 0 for the main function.
    unsigned int function;
    // Index of the caller's context in the contexts vector, or -1 for the main function, which has
    // no caller to walk back to.
    int parent;
    // The block holding the call, in the parent's function; null for the main function.
    const CGen4LIRBasicBlock* callBlock;
    unsigned int callPosition; // of the call among its block's instructions (phis left out)
    // The call site's number, which selects the source of the callee's entry phis that belongs to
    // this call.
    unsigned int site;
    std::string name;
};

// A point: a context, a block, and the instruction it precedes (the count of the block's
// instructions: its end).
typedef std::tuple<unsigned int, const CGen4LIRBasicBlock*, unsigned int> CState;

// Contexts at this depth still exist but do not expand their own calls, which bounds the expansion
// even for functions that call themselves. A call left unexpanded is walked like an ordinary
// instruction.
constexpr unsigned int kMaxContextDepth = 8;

bool Reachable(const CGen4LIRBasicBlock* block)
{
    // The id is read as stored, so the graph's forward numbering must be current. Null is
    // accepted, which lets callers pass an exit node without testing it first.
    return block != nullptr && block->GetForwardId() != CGen4LIRBasicBlock::kNoTraversalId;
}

bool Writes(const CGen4LIRInstruction& in, unsigned int value)
{
    // Write masks are ignored: one written channel counts as the definition of the whole value, as
    // suits values in SSA form.
    for (unsigned int k = 0; k < in.GetNumRawDestinations(); ++k)
    {
        if (in.GetRawDestination(k) == value)
        {
            return true;
        }
    }
    return false;
}

bool IdentitySwizzles(const CGen4LIRInstruction& in)
{
    for (unsigned int i = 0; i < in.GetNumRegSources(); ++i)
    {
        // 0xE4 is binary 11 10 01 00: from the low end the four two-bit fields hold 0, 1, 2 and 3,
        // so each channel reads itself. Another pattern reorders or repeats channels, and the
        // result is no longer the same data.
        if ((in.GetRegSourceSwizzle(i).m_value & 0xFF) != 0xE4)
        {
            return false;
        }
    }
    for (unsigned int i = 0; i < in.GetNumFlagSources(); ++i)
    {
        if ((in.GetFlagSourceSwizzle(i).m_value & 0xFF) != 0xE4)
        {
            return false;
        }
    }
    return true;
}

// Whether the instruction moves raw source k into raw destination k unchanged.
bool MovesWhole(const CGen4LIRInstruction& in)
{
    // A predicated move can leave part of its destination unwritten, so the destination need not
    // equal the source. Treating it as a copy would hide real conflicts from the checks below.
    if (in.GetNumPredicateRegSources() != 0 || in.GetNumPredicateFlagSources() != 0 ||
        in.IsPredicateInstruction() || in.IsWriteMaskPredicateInstruction())
    {
        return false;
    }
    if (in.IsCopyInstruction())
    {
        return CGen4LIRBasicBlock::IsPlainCopy(in) && IdentitySwizzles(in);
    }
    // Splits and joins pass here without a swizzle test; their raw operands are paired by
    // position.
    return in.IsSplitInstruction() || in.IsJoinInstruction();
}
} // namespace

SReferenceLiveness::SReferenceLiveness(const CPassDriver& driver)
    : SReferenceLiveness(*driver.List())
{
}

SReferenceLiveness::SReferenceLiveness(const CGen4KernelFunctionList& list)
{
    // graphs and graphFunction run in parallel: entry i of the second is the list index of the
    // function that owns graph i. Functions without a graph leave gaps, so the two indices can
    // differ.
    std::vector<const CGen4LIRControlFlowGraph*> graphs;
    std::vector<unsigned int> graphFunction;
    std::map<const CGen4KernelFunction*, unsigned int> indexOf;
    for (unsigned int f = 0; f < list.GetFunctionCount(); ++f)
    {
        const CGen4KernelFunction* function = list.GetFunctionByIndex(f);
        if (function != nullptr && function->GetControlFlowGraph() != nullptr)
        {
            indexOf[function] = f;
            graphs.push_back(function->GetControlFlowGraph());
            graphFunction.push_back(f);
        }
    }
    // The numbering covers all the graphs together; each number later picks the entry phi source
    // that belongs to its call.
    const std::map<const CGen4LIRInstruction*, unsigned int> sites =
        CLIREvaluator::CallSiteNumbers(graphs);

    // Every reachable block's phis and other instructions, and the kinds and copy classes of
    // the values they name.
    struct SCode
    {
        std::vector<const CGen4LIRInstruction*> phis;
        std::vector<const CGen4LIRInstruction*> code;
    };
    std::map<const CGen4LIRBasicBlock*, SCode> code;
    // Finds the root of a value's copy class. A value with no entry is its own root, and the path
    // is shortened on the way back: with 9 under 7 and 7 under 4, root(9) returns 4 and puts 9
    // directly under 4. It is a std::function so that it can call itself.
    std::function<unsigned int(unsigned int)> root = [&](unsigned int v)
    {
        auto it = m_CopyParent.find(v);
        return it == m_CopyParent.end() || it->second == v ? v : (it->second = root(it->second));
    };
    std::function<unsigned int(unsigned int)> webRoot = [&](unsigned int v)
    {
        auto it = m_WebParent.find(v);
        return it == m_WebParent.end() || it->second == v ? v : (it->second = webRoot(it->second));
    };
    for (const CGen4LIRControlFlowGraph* graph : graphs)
    {
        for (unsigned int b = 0; b < graph->GetNumBasicBlocks(); ++b)
        {
            CGen4LIRBasicBlock* block = graph->GetBasicBlock(b);
            // Unreachable blocks get no entry in the code map, so later steps test Reachable
            // before they look a block up.
            if (!Reachable(block))
            {
                continue;
            }
            SCode& c = code[block];
            auto& instructions = block->GetInstructionList();
            for (auto it = instructions.Begin(); it != instructions.End(); ++it)
            {
                const CGen4LIRInstruction& in = **it;
                (in.IsPhiInstruction() ? c.phis : c.code).push_back(&in);
                for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
                {
                    // Sources and destinations are both looked at, so that a value named in just
                    // one of the two roles still gets its kind.
                    if (in.GetRawSourceIsFlagReg(k))
                    {
                        flags.insert(in.GetRawSource(k));
                    }
                }
                for (unsigned int k = 0; k < in.GetNumRawDestinations(); ++k)
                {
                    if (in.GetRawDestinationIsFlagReg(k))
                    {
                        flags.insert(in.GetRawDestination(k));
                    }
                }
                if (in.IsPhiInstruction() && in.GetNumRawDestinations() == 1)
                {
                    for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
                    {
                        const unsigned int a = webRoot(in.GetRawSource(k));
                        // The destination's root is looked up again for each source, since the
                        // previous join may have moved it. For a phi 9 = (5, 7) the first step
                        // puts 9 under 5, and the second finds root 5 for value 9 and puts 5 under
                        // 7, leaving one web with root 7.
                        const unsigned int d = webRoot(in.GetRawDestination(0));
                        if (a != d)
                        {
                            m_WebParent[d] = a;
                        }
                    }
                }
                if (MovesWhole(in))
                {
                    for (unsigned int k = 0;
                         k < in.GetNumRawDestinations() && k < in.GetNumRawSources(); ++k)
                    {
                        // Operands pair up by position, up to the shorter of the two lists, and
                        // the destination's class goes under the source's.
                        const unsigned int a = root(in.GetRawSource(k));
                        const unsigned int d = root(in.GetRawDestination(k));
                        if (a != d)
                        {
                            m_CopyParent[d] = a;
                        }
                    }
                }
            }
        }
    }

    // The contexts, from the main function through every call site (to a bounded depth).
    std::vector<SContext> contexts;
    // Keyed by caller context and call instruction, because one call instruction has a separate
    // callee context for each context its function runs in.
    std::map<std::pair<unsigned int, const CGen4LIRInstruction*>, unsigned int> child;
    // Expansion starts from function 0. If that function has no graph, there are no contexts and
    // the reference holds no points.
    if (!graphs.empty() && graphFunction[0] == 0)
    {
        contexts.push_back({0, -1, nullptr, 0, 0, "main"});
    }
    std::vector<unsigned int> depth(contexts.size(), 0);
    // The vector grows while it is traversed, so that new contexts get expanded in turn. It is
    // indexed afresh each time because push_back can move the elements.
    for (unsigned int c = 0; c < contexts.size(); ++c)
    {
        const CGen4LIRControlFlowGraph* graph =
            list.GetFunctionByIndex(contexts[c].function)->GetControlFlowGraph();
        for (unsigned int b = 0; b < graph->GetNumBasicBlocks() && depth[c] < kMaxContextDepth; ++b)
        {
            const CGen4LIRBasicBlock* block = graph->GetBasicBlock(b);
            if (!Reachable(block))
            {
                continue;
            }
            const SCode& c0 = code[block];
            for (unsigned int i = 0; i < c0.code.size(); ++i)
            {
                const CGen4LIRInstruction& in = *c0.code[i];
                const CGen4KernelFunction* callee =
                    in.IsFunctionCallInstruction() ? graph->FindCallee(in) : nullptr;
                // A callee outside the list or without an exit block gets no context: the backward
                // walk enters a callee at its exit and would have no place to start.
                if (callee == nullptr || indexOf.count(callee) == 0 ||
                    callee->GetControlFlowGraph()->GetExitNode() == nullptr)
                {
                    continue;
                }
                const auto site = sites.find(&in);
                // The size is read before the push, so it is the index the new context is about to
                // get.
                child[{c, &in}] = static_cast<unsigned int>(contexts.size());
                // The name records the call path: a call at position 2 of block 3 in the main
                // function gives main>B3@2.
                contexts.push_back({indexOf[callee], int(c), block, i,
                                    site != sites.end() ? site->second : 0,
                                    contexts[c].name + ">B" + std::to_string(block->GetId()) + "@" +
                                        std::to_string(i)});
                depth.push_back(depth[c] + 1);
            }
        }
    }

    std::map<CState, unsigned int> pointOf;
    // Returns the record of a point, creating it on first use. The reference points into a vector
    // that can grow, so it must not be used after another point may have been created.
    auto point = [&](const CState& s) -> SPoint&
    {
        auto it = pointOf.find(s);
        if (it == pointOf.end())
        {
            const SContext& c = contexts[std::get<0>(s)];
            const CGen4LIRBasicBlock* block = std::get<1>(s);
            const unsigned int position = std::get<2>(s);
            SPoint p;
            // Gives text such as "function 0 (main) B3 @2" for the point before instruction 2 of
            // block 3, and "end" when the position equals the instruction count.
            p.where = "function " + std::to_string(c.function) + " (" + c.name + ") B" +
                      std::to_string(block->GetId()) + " " +
                      (position < code[block].code.size() ? "@" + std::to_string(position)
                                                          : std::string("end"));
            it = pointOf.emplace(s, static_cast<unsigned int>(points.size())).first;
            points.push_back(p);
        }
        return points[it->second];
    };
    auto graphOf = [&](unsigned int c)
    { return list.GetFunctionByIndex(contexts[c].function)->GetControlFlowGraph(); };

    // The backward walk of one value from the points where it is read.
    auto walk = [&](unsigned int value, std::vector<CState> work)
    {
        // Remembers the points already passed for this value, which ends the walk in loops and
        // where paths meet.
        std::set<CState> seen;
        while (!work.empty())
        {
            const CState s = work.back();
            work.pop_back();
            if (!seen.insert(s).second)
            {
                continue;
            }
            // The point is marked before the instruction above it is examined, so the point just
            // after the definition counts as live too.
            point(s).live.insert(value);
            const unsigned int c = std::get<0>(s);
            const CGen4LIRBasicBlock* block = std::get<1>(s);
            const unsigned int position = std::get<2>(s);
            const SCode& blockCode = code[block];
            if (position > 0)
            {
                const CGen4LIRInstruction* in = blockCode.code[position - 1];
                // The definition ends this path. The test comes before the call test, so a value
                // that the call itself writes is not carried into the callee.
                if (Writes(*in, value))
                {
                    continue;
                }
                const auto call = child.find({c, in});
                if (call != child.end())
                {
                    // Below a call, the walk goes through the callee from its exit instead of
                    // stepping over the call. With the call at position 2, it goes from point 3 to
                    // the callee's end, up to the callee's entry, and from there to the caller's
                    // point 2.
                    const CGen4LIRBasicBlock* exit = graphOf(call->second)->GetExitNode();
                    if (Reachable(exit))
                    {
                        work.push_back(
                            CState(call->second, exit, unsigned(code[exit].code.size())));
                        continue;
                    }
                }
                // Also reached when the callee's exit is unreachable; the call is then stepped
                // over, so the value's path in the caller is not cut short.
                work.push_back(CState(c, block, position - 1));
                continue;
            }
            bool defined = false;
            for (const CGen4LIRInstruction* phi : blockCode.phis)
            {
                // Phis take effect together at the block's start, so a value that one of them
                // defines is not live in the predecessors through this path.
                defined = defined || Writes(*phi, value);
            }
            if (defined)
            {
                continue;
            }
            for (unsigned int p = 0; p < block->GetNumPredecessorBlocks(); ++p)
            {
                const CGen4LIRBasicBlock* predecessor = block->GetPredecessorBlock(p);
                if (Reachable(predecessor))
                {
                    work.push_back(CState(c, predecessor, unsigned(code[predecessor].code.size())));
                }
            }
            const SContext& context = contexts[c];
            // At a callee's entry the walk returns to the point before the call that made this
            // context, and to no other call. An entry that also heads a loop continues to its
            // predecessors as well.
            if (block == graphOf(c)->GetEntryNode() && context.parent >= 0)
            {
                work.push_back(
                    CState(unsigned(context.parent), context.callBlock, context.callPosition));
            }
        }
    };

    for (unsigned int c = 0; c < contexts.size(); ++c)
    {
        const CGen4LIRControlFlowGraph* graph = graphOf(c);
        for (unsigned int b = 0; b < graph->GetNumBasicBlocks(); ++b)
        {
            const CGen4LIRBasicBlock* block = graph->GetBasicBlock(b);
            if (!Reachable(block))
            {
                continue;
            }
            const SCode& blockCode = code[block];
            // What each point has just been written.
            for (const CGen4LIRInstruction* phi : blockCode.phis)
            {
                for (unsigned int k = 0; k < phi->GetNumRawDestinations(); ++k)
                {
                    // A block's phi results are recorded at position 0, ahead of its first other
                    // instruction.
                    point(CState(c, block, 0)).written.insert(phi->GetRawDestination(k));
                }
            }
            for (unsigned int i = 0; i < blockCode.code.size(); ++i)
            {
                const CGen4LIRInstruction& in = *blockCode.code[i];
                // This reference is finished with before the walks below start, since they can add
                // points and move the vector's storage.
                SPoint& after = point(CState(c, block, i + 1));
                for (unsigned int k = 0; k < in.GetNumRawDestinations(); ++k)
                {
                    after.written.insert(in.GetRawDestination(k));
                }
                for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
                {
                    // An operand is read before its instruction executes, so the walk starts at
                    // point i while the results belong to point i + 1. A source last read here and
                    // a result therefore do not meet unless the source lives on.
                    walk(in.GetRawSource(k), {CState(c, block, i)});
                }
            }
            // Phi sources: a join phi's at the end of their predecessors, an entry phi's
            // (a called function's entry without predecessors) just before the call.
            const bool entry = block == graph->GetEntryNode() && contexts[c].parent >= 0 &&
                               block->GetNumPredecessorBlocks() == 0;
            for (const CGen4LIRInstruction* phi : blockCode.phis)
            {
                if (entry)
                {
                    const SContext& context = contexts[c];
                    // A site number beyond the phi's sources has nothing to read, and the phi is
                    // passed over for this context.
                    if (context.site < phi->GetNumRawSources())
                    {
                        walk(phi->GetRawSource(context.site),
                             {CState(unsigned(context.parent), context.callBlock,
                                     context.callPosition)});
                    }
                    continue;
                }
                for (unsigned int k = 0; k < phi->GetNumRawSources(); ++k)
                {
                    // Source k belongs to predecessor k. Nothing arrives from a predecessor that
                    // is itself unreachable, so its source starts no walk.
                    const CGen4LIRBasicBlock* predecessor = block->GetPredecessorBlock(k);
                    if (Reachable(predecessor))
                    {
                        walk(phi->GetRawSource(k),
                             {CState(c, predecessor, unsigned(code[predecessor].code.size()))});
                    }
                }
            }
        }
    }
}

namespace
{
// Follows parents up to a value that has none or is its own. Unlike the constructor's lookup it
// leaves the map unchanged, so it can serve the const queries.
unsigned int Root(const std::map<unsigned int, unsigned int>& parents, unsigned int value)
{
    for (auto it = parents.find(value); it != parents.end() && it->second != value;
         it = parents.find(value))
    {
        value = it->second;
    }
    return value;
}

// The pairs of values of one kind, not copies of each other, live (or one written) at one
// point, each once: fault(a, b, where) gives the fault's line or "".
std::string
ForEachPair(const SReferenceLiveness& reference,
            const std::function<std::string(unsigned int, unsigned int, const std::string&)>& fault)
{
    std::set<std::pair<unsigned int, unsigned int>> checked;
    std::string faults;
    for (const SReferenceLiveness::SPoint& p : reference.points)
    {
        // Written values join the live ones because a result that is never read still overwrites
        // its register; sharing that register with a live value would destroy the latter.
        std::set<unsigned int> values = p.live;
        values.insert(p.written.begin(), p.written.end());
        for (auto a = values.begin(); a != values.end(); ++a)
        {
            for (auto b = std::next(a); b != values.end(); ++b)
            {
                // The insert stands last, so a pair is recorded only after it passes the kind and
                // copy tests. Sets iterate in ascending order, which makes {a, b} the single form
                // of a pair. The callers' verdicts depend on the two values alone, so one visit is
                // enough.
                if (reference.IsFlag(*a) != reference.IsFlag(*b) ||
                    reference.CopyClass(*a) == reference.CopyClass(*b) ||
                    !checked.insert({*a, *b}).second)
                {
                    continue;
                }
                faults += fault(*a, *b,
                                "values " + std::to_string(*a) + " and " + std::to_string(*b) +
                                    " at " + p.where + ": ");
            }
        }
    }
    return faults;
}
} // namespace

unsigned int SReferenceLiveness::CopyClass(unsigned int value) const
{
    return Root(m_CopyParent, value);
}

unsigned int SReferenceLiveness::PhiWeb(unsigned int value) const
{
    return Root(m_WebParent, value);
}

std::string CheckPhiWebs(const SReferenceLiveness& reference)
{
    return ForEachPair(reference,
                       [&](unsigned int a, unsigned int b, const std::string& pair) {
                           // Kinds and copies are already filtered out by ForEachPair, so sharing
                           // a root is by itself the fault here.
                           return reference.PhiWeb(a) == reference.PhiWeb(b)
                                      ? pair + "one phi web\n"
                                      : std::string();
                       });
}

std::string CheckLiveRanges(const SReferenceLiveness& reference,
                            CGen4LIRInstruction::CRegisterSets* sets,
                            const CGen4LIRInterferenceGraph& graph)
{
    // The live range number is the value held at the root of the SSA value's union-find set, so
    // sets must be indexed by the same value numbers the reference was built from.
    auto range = [sets](unsigned int v) { return sets[v].Find()->GetValue(); };
    // Coalescing can put several live ranges under one leader, and interference is asked of
    // leaders. A range without a node, or whose leader is outside the live range count, stands for
    // itself.
    auto first = [&graph](unsigned int id)
    {
        const CGen4LIRInterferenceGraphNode* node = graph.GetNode(id);
        return node != nullptr && node->GetLeaderId() < graph.GetNumLiveRanges()
                   ? node->GetLeaderId()
                   : id;
    };
    return ForEachPair(reference,
                       [&](unsigned int a, unsigned int b, const std::string& pair)
                       {
                           const unsigned int ra = range(a);
                           const unsigned int rb = range(b);
                           // Two different values needed at once cannot share storage. If values 5
                           // and 9 both map to range 2, the line reads "one live range 2"; no
                           // interference query could reveal this, as there is just one range to
                           // ask about.
                           if (ra == rb)
                           {
                               return pair + "one live range " + std::to_string(ra) + "\n";
                           }
                           // Without an edge between the two groups, colouring would be free to
                           // give both the same register.
                           if (!graph.Interferes(first(ra), first(rb)))
                           {
                               return pair + "live ranges " + std::to_string(ra) + " and " +
                                      std::to_string(rb) + " do not interfere\n";
                           }
                           return std::string();
                       });
}
} // namespace lirtest
