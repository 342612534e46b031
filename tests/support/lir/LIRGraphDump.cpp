// LIRGraphDump.cpp: the text of control-flow graphs and basic blocks.
#include "support/lir/LIRGraphDump.h"

#include "support/lir/LIRDump.h"

using GHAL3D::CGen4LIRBasicBlock;

namespace lirtest
{
namespace
{
// The sentinel is tested before conversion, since as a plain number it would read like a real
// traversal id.
std::string Id(unsigned int id)
{
    return id == CGen4LIRBasicBlock::kNoTraversalId ? "-" : std::to_string(id);
}

std::string BlockName(const CGen4LIRBasicBlock* block)
{
    return block != nullptr ? "B" + std::to_string(block->GetId()) : "(null)";
}

// Names count blocks through get, which maps an index to a block, so one function serves both
// predecessors and successors. Blocks 1 and 2 give "B1, B2"; a null entry prints as "(null)" and
// keeps its place.
template <class Get> std::string Blocks(unsigned int count, Get get)
{
    std::string text;
    for (unsigned int i = 0; i < count; ++i)
    {
        text += (i == 0 ? "" : ", ") + BlockName(get(i));
    }
    return text;
}
} // namespace

std::string DumpBlockLine(const CGen4LIRBasicBlock& b)
{
    std::string line =
        BlockName(&b) + " (fwd " + Id(b.GetForwardId()) + ", bwd " + Id(b.GetBackwardId());
    // One depth that is not 0 is enough to print both, so a block with depths 2 and 0 reads ", if
    // 2/0".
    if (b.GetIfDepth() != 0 || b.GetLocalIfDepth() != 0)
    {
        line +=
            ", if " + std::to_string(b.GetIfDepth()) + "/" + std::to_string(b.GetLocalIfDepth());
    }
    if (b.GetLoopDepth() != 0)
    {
        line += ", loop " + std::to_string(b.GetLoopDepth());
    }
    line += ")";
    if (b.GetNumPredecessorBlocks() != 0)
    {
        line += " <- " + Blocks(b.GetNumPredecessorBlocks(),
                                [&b](unsigned int i) { return b.GetPredecessorBlock(i); });
    }
    if (b.GetNumSuccessorBlocks() != 0)
    {
        line += " -> " + Blocks(b.GetNumSuccessorBlocks(),
                                [&b](unsigned int i) { return b.GetSuccessorBlock(i); });
    }
    if (!b.GetPhiList().IsEmpty())
    {
        line += " phis: " + std::to_string(b.GetPhiList().GetCount());
    }
    return line;
}

namespace
{
std::string Instructions(const CGen4LIRBasicBlock& block, const char* indent)
{
    std::string text;
    // The walk needs the non-const instruction list, so the const is cast away; the loop reads the
    // list and changes nothing.
    CGen4LIRBasicBlock::CInstructionList& list =
        const_cast<CGen4LIRBasicBlock&>(block).GetInstructionList();
    for (CGen4LIRBasicBlock::CIterator it = list.Begin(); it != list.End(); ++it)
    {
        // A null entry still takes a line, so the line count matches the list.
        text += indent + (*it != nullptr ? DumpInstruction(**it) : std::string("(null)")) + "\n";
    }
    return text;
}
} // namespace

std::string DumpBlock(const CGen4LIRBasicBlock& block)
{
    return DumpBlockLine(block) + "\n" + Instructions(block, "  ");
}

std::string DumpInstructions(const CGen4LIRBasicBlock& block)
{
    return Instructions(block, "");
}

// A set with a size but no members gives "{}", which keeps it apart from a set that has no bits at
// all.
std::string DumpSet(const tSTD::CBitSet<GHAL3D::CAllocator>& set)
{
    if (set.GetSize() == 0)
    {
        return "-";
    }
    std::string text = "{";
    for (unsigned int i = 0; i < set.GetSize(); ++i)
    {
        if (set.IsSet(i))
        {
            // The text holds just the opening brace before the first member, so its size is 1 and
            // no space is added. Bits 3 and 16 give "{3", then "{3 16".
            text += (text.size() > 1 ? " " : "") + std::to_string(i);
        }
    }
    return text + "}";
}

std::string DumpGraph(const GHAL3D::CGen4LIRControlFlowGraph& graph)
{
    // The entry node decides whether the graph counts as built. The exit is named through
    // BlockName, so a missing exit prints as "(null)" and does not crash the dump.
    std::string text = graph.GetEntryNode() != nullptr
                           ? "entry " + BlockName(graph.GetEntryNode()) + ", exit " +
                                 BlockName(graph.GetExitNode())
                           : std::string("(no entry)");
    if (graph.HasLoop())
    {
        text += ", loop";
    }
    text += "\n";
    for (unsigned int i = 0; i < graph.GetNumBasicBlocks(); ++i)
    {
        // The walk goes by index and not along edges, so blocks that no edge reaches are printed
        // as well.
        const CGen4LIRBasicBlock* block = graph.GetBasicBlock(i);
        text += block != nullptr ? DumpBlock(*block) : std::string("(null)\n");
    }
    return text;
}
} // namespace lirtest
