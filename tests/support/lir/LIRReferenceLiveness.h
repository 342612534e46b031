// LIRReferenceLiveness.h: lirtest::SReferenceLiveness, the brute-force liveness reference of
// the dataflow and register-allocation tests, in two forms:
//
//   // Block level, over virtual registers or SSA values, as the liveness computation defines
//   // its sets (phi sources of another predecessor left out of a live-out set), with the
//   // instructions that are dead.
//   const lirtest::SReferenceLiveness r(*driver.Graph(0));
//   ... r.regIn[b], r.flagOut[b], r.dead ...
//
//   // Point level, over the SSA values of a whole list before live-range construction: the
//   // values live at every point, for the allocation tests.
//   const lirtest::SReferenceLiveness r(driver);
//   ASSERT_EQ(driver.List()->Renumber(driver.Symbols(), sets), 1u);
//   ... BuildCoalesce ...
//   EXPECT_EQ(lirtest::CheckLiveRanges(r, sets, *graph), "");
//
// The block level iterates the equations over the blocks in index order until nothing changes,
// with (register, channel) pairs inside a block and whole registers between blocks: a block's
// live-out is the union of its successors' live-in sets, leaving out the phi sources that
// belong to another predecessor; an instruction none of whose destinations is live in a
// channel it writes (and that is not one of the kinds kept) is dead and does nothing; otherwise
// its destinations die and every source is live in the channels its swizzle reads.
//
// The point level knows no equations: for every use of a value it walks backwards, point by
// point, over every path until the value's definition, marking the value live at each point
// it passes. Whole values count (any source reads its value whole). A phi defines its value at
// the start of its block and reads source k at the end of its predecessor k; a called
// function's entry phi reads its call site's source just before the call. Calls are expanded:
// every call site of every function reached from the main function gives the callee a context
// of its own, so a point of a called function holds what is live there during that call (the
// values live across the call included) and nothing of the other calls. Blocks no forward
// walk reaches take no part.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/regalloc/CGen4LIRInterferenceGraph.h"
#include "support/lir/LIRPassDriver.h"

namespace lirtest
{
struct SReferenceLiveness
{
    typedef std::set<std::pair<unsigned int, unsigned int>> CPairs;

    // ----- block level -----

    std::vector<std::set<unsigned int>> regIn, flagIn, regOut, flagOut;
    std::set<const GHAL3D::CGen4LIRInstruction*> dead;

    explicit SReferenceLiveness(const GHAL3D::CGen4LIRControlFlowGraph& g);

    // The instructions the liveness computation never marks dead.
    static bool Kept(const GHAL3D::CGen4LIRInstruction& in);

    // ----- point level -----

    // One program point: where it stands (function, call context, block, and the instruction
    // it precedes, or the block's end), the values live there, and the values written just
    // before it (by the instruction before it, or by the block's phis at its start).
    struct SPoint
    {
        std::string where;
        std::set<unsigned int> live;
        std::set<unsigned int> written;
    };
    std::vector<SPoint> points;
    // Whether a value is a flag (it appears in flag operands).
    std::set<unsigned int> flags;

    explicit SReferenceLiveness(const CPassDriver& driver);
    // The same over any kernel function list (one the back-end driver compiles, say).
    explicit SReferenceLiveness(const GHAL3D::CGen4KernelFunctionList& list);

    // The root of a value's copy class: values joined by plain register copies (raw source k
    // to raw destination k, whole and unpredicated), splits and joins hold the same data.
    unsigned int CopyClass(unsigned int value) const;
    // The root of a value's phi web: values joined by being the destination and a source of
    // one phi, transitively (what live-range construction joins).
    unsigned int PhiWeb(unsigned int value) const;
    bool IsFlag(unsigned int value) const { return flags.count(value) != 0; }

private:
    // The block level's walk of one block; whether its live-in sets changed.
    bool Walk(GHAL3D::CGen4LIRBasicBlock& block);

    std::map<unsigned int, unsigned int> m_CopyParent;
    std::map<unsigned int, unsigned int> m_WebParent;
};

// The live ranges of a list against the point-level reference computed before live-range
// construction: "" when two values of one kind live (or one written) at one point share a
// live range only when one is a copy of the other, and otherwise the graph has them
// interfering (Interferes on the first ids of their live ranges' groups, the ids colouring
// reads); else one line per fault, at the first point it shows.
std::string CheckLiveRanges(const SReferenceLiveness& reference,
                            GHAL3D::CGen4LIRInstruction::CRegisterSets* sets,
                            const GHAL3D::CGen4LIRInterferenceGraph& graph);
// The phi webs against the point level: "" when no two values of one web are live (or one
// written) at one point unless one is a copy of the other, as SSA construction leaves them;
// else one line per fault. A web that fails here cannot be one live range: joining it would
// give wrong data.
std::string CheckPhiWebs(const SReferenceLiveness& reference);
} // namespace lirtest
