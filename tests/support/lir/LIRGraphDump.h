// LIRGraphDump.h: the text of a control-flow graph and of its basic blocks, for tests to
// compare with expected text and for the later passes' own dumps of the graphs they change.
//
// The graph's text is a head line, then each block in index order: its line, then one line per
// instruction (the instruction dump of LIRDump.h) indented by two spaces:
//   entry B0, exit B3[, loop]
//   B0 (fwd 1, bwd 4) -> B1, B2
//     IF_F (8) <- f0
//   B1 (fwd 3, bwd 3, if 1/1) <- B0 -> B3
//     op1 (8) r10 <- r11
// A block line is "B<id> (fwd <forward id>, bwd <backward id>[, if <if depth>/<local if
// depth>][, loop <loop depth>])", a traversal id no walk gave shown as "-", the depths only
// when not 0; then " <- " and the predecessors, " -> " and the successors, each in the order
// the edges were added (left out when there are none); then the phi list as " phis: n" when it
// is not empty.
#pragma once

#include <string>

#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"

namespace lirtest
{
// The block line, without a line feed.
std::string DumpBlockLine(const GHAL3D::CGen4LIRBasicBlock& block);
// The block line and the block's instructions, each line ended by a line feed.
std::string DumpBlock(const GHAL3D::CGen4LIRBasicBlock& block);
// The block's instructions alone, one line each (no indent), each ended by a line feed.
std::string DumpInstructions(const GHAL3D::CGen4LIRBasicBlock& block);
// The members of a bit set ("{3 16 20}", "{}" for none), or "-" for a set of no bits.
std::string DumpSet(const tSTD::CBitSet<GHAL3D::CAllocator>& set);
// The whole graph; "(no entry)" in the head line of a graph never built.
std::string DumpGraph(const GHAL3D::CGen4LIRControlFlowGraph& graph);
} // namespace lirtest
