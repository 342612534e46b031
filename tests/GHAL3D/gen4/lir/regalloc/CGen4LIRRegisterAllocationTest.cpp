// Tests of the register allocator's steps after the interference graph: spill costs (reload
// and store counts, infinite flags, the highest pressure) on hand-computed programs; colouring
// attempts on hand-built graphs against worked-out tables (alignment, the reserve, compaction,
// the rotating start, pinned end-of-thread payloads, the choice among infinite costs, flags),
// and on the pass programs and seeded random programs from the smallest register count up,
// every colouring passing the allocation checker; renaming with registers (operands through
// the colour array, every dataflow set emptied, an operand without a colour a failure); and
// the checker itself, which accepts sound allocations, follows calls, and catches a swapped
// colour, a register count one too low, a dropped spill and a fill from the wrong slot.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/regalloc/CGen4LIRInterferenceGraph.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRAllocationChecker.h"
#include "support/lir/LIRAnsweringInstruction.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRPassDriver.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/LIRRandomProgram.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
typedef CGen4KernelFunctionList::CColorArray CColorArray;

// Payload r0, r1; A and B read r1, C reads both, the output reads C. In SSA the values of A,
// B and C are 2, 3 and 4, and so are their live ranges (nothing to join or coalesce).
std::vector<Ins> ThreeValues()
{
    return {Op("A").Dst(R(4)).Src(R(1)), Op("B").Dst(R(5)).Src(R(1)),
            Op("C").Dst(R(6)).Src(R(4)).Src(R(5)), Out().Src(R(6)).Src(R(0))};
}

// The first steps of allocation: SSA, dataflow, the checker's record, live ranges.
void ToLiveRanges(CPassDriver& d, std::unique_ptr<CAllocationChecker>& checker)
{
    ASSERT_EQ(d.ToSSA(), 1u);
    ASSERT_EQ(d.Dataflow(), 1u);
    checker.reset(new CAllocationChecker(d));
    ASSERT_EQ(d.Renumber(), 1u);
    ASSERT_EQ(d.BuildCoalesce(), 1u);
    ASSERT_EQ(d.RenameWithLiveRanges(), 1u);
}

void SetColors(CColorArray& colors, const std::vector<unsigned int>& values)
{
    for (unsigned int i = 0; i < values.size(); ++i)
    {
        ASSERT_TRUE(colors.SetElement(i, values[i]));
    }
}

CGen4LIRInstruction* InstructionAt(const CPassDriver& d, unsigned int position)
{
    auto it = d.Graph(0)->GetEntryNode()->GetInstructionList().Begin();
    for (unsigned int i = 0; i < position; ++i)
    {
        ++it;
    }
    return *it;
}
typedef CGen4KernelFunctionList::CCostArray CCostArray;
typedef CGen4KernelFunctionList::CInfiniteCostArray CInfiniteCostArray;

// The live range an instruction of the entry block defines (its raw destination k).
unsigned int DefinedAt(const CPassDriver& d, unsigned int position, unsigned int k = 0)
{
    return InstructionAt(d, position)->GetRawDestination(k);
}

struct SCosts
{
    RETVAL result = 0;
    std::vector<float> cost;
    std::vector<bool> infinite;
    unsigned int pressure = 0;
};

// SpillCosts over zeroed arrays of one entry per live range.
SCosts SpillCostsOf(CPassDriver& d, bool measure = true)
{
    SCosts out;
    CCostArray costs;
    CInfiniteCostArray infinite;
    const unsigned int n = d.Symbols()->GetNumLiveRanges();
    for (unsigned int i = 0; i < n; ++i)
    {
        costs.SetElement(i, 0.0f);
        infinite.SetElement(i, false);
    }
    out.result = d.List()->SpillCosts(costs, infinite, measure ? &out.pressure : nullptr);
    for (unsigned int i = 0; i < n; ++i)
    {
        out.cost.push_back(costs.GetElement(i));
        out.infinite.push_back(infinite.IsValidIndex(i) && infinite.GetElement(i));
    }
    return out;
}

// Payload r0, r1. X is read twice with the last use of r5 between the reads, so only the
// lower read meets a pressure drop before X's definition.
std::vector<Ins> TwoReads()
{
    return {Op("X").Dst(R(4)).Src(R(1)),           // 0
            Op("P").Dst(R(5)).Src(R(4)),           // 1
            Op("Q").Dst(R(6)).Src(R(5)),           // 2: last use of r5, a drop
            Op("S").Dst(R(7)).Src(R(4)).Src(R(6)), // 3: last uses of r4 and r6, a drop
            Out().Src(R(7)).Src(R(1))};            // 4: last uses of r7 and r1
}
} // namespace

// ----- spill costs -----

TEST(CGen4LIRSpillCostsTest, CountsReloadsAndStoresAndMarksWhatCannotHelp)
{
    CPassDriver d(TwoReads(), 2, 16);
    std::unique_ptr<CAllocationChecker> checker;
    ToLiveRanges(d, checker);
    const unsigned int x = DefinedAt(d, 0), p = DefinedAt(d, 1), q = DefinedAt(d, 2),
                       s = DefinedAt(d, 3);
    for (bool measure : {true, false})
    {
        SCOPED_TRACE(measure ? "pressure measured" : "no pressure pointer");
        const SCosts c = SpillCostsOf(d, measure);
        ASSERT_EQ(c.result, 1u);
        // By hand: X R 1 (the drop at 2) W 1; P R 0 W 1; Q R 1 (drop at 2) W 1; S R 1 (drop
        // at 3) W 1; r1 R 2 (drop at 3, the top) W 1 (live into the function); r0 unused.
        EXPECT_EQ(c.cost[x], 4.0f);
        EXPECT_EQ(c.cost[p], 2.0f);
        EXPECT_EQ(c.cost[q], 4.0f);
        EXPECT_EQ(c.cost[s], 4.0f);
        EXPECT_EQ(c.cost[1], 6.0f);
        EXPECT_EQ(c.cost[0], 0.0f);
        // P, Q and S are used only before the next drop; X spans the drop at 2.
        EXPECT_FALSE(c.infinite[x]);
        EXPECT_TRUE(c.infinite[p]);
        EXPECT_TRUE(c.infinite[q]);
        EXPECT_TRUE(c.infinite[s]);
        EXPECT_FALSE(c.infinite[1]);
        // r1, X and Q live before S.
        EXPECT_EQ(c.pressure, measure ? 3u : 0u);
    }
    // The pass adds to what the arrays hold.
    CCostArray costs;
    CInfiniteCostArray infinite;
    for (unsigned int i = 0; i < d.Symbols()->GetNumLiveRanges(); ++i)
    {
        costs.SetElement(i, 1.0f);
    }
    unsigned int pressure = 7;
    ASSERT_EQ(d.List()->SpillCosts(costs, infinite, &pressure), 1u);
    EXPECT_EQ(costs.GetElement(x), 5.0f);
    EXPECT_EQ(pressure, 7u);
}

TEST(CGen4LIRSpillCostsTest, DeadDefinitionsAndSpillCodeAreInfinite)
{
    struct SCase
    {
        const char* name;
        bool spillCode;
        bool runningChannels; // the forms of blocks that run with channels off
    };
    for (const SCase& c : {SCase{"spill and fill", true, false},
                           SCase{"running-channel spill and fill", true, true},
                           SCase{"plain code", false, false}})
    {
        SCOPED_TRACE(c.name);
        // X is spilled after the drop at 2; F's value spans the drop at 5.
        Ins spill = Out().Src(R(0)).Src(R(4));
        Ins fill = Op("F").Dst(R(5)).Src(R(0));
        if (c.spillCode && !c.runningChannels)
        {
            spill = Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT,
                        GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_SPILL_I, 8)
                        .Src(R(0))
                        .Src(R(4))
                        .Imm(0);
            fill = Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT,
                       GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_FILL_I, 8)
                       .Dst(R(5))
                       .Src(R(0))
                       .Imm(0);
        }
        if (c.runningChannels)
        {
            spill = Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT,
                        GEN4_COMMONIL_OPCODE_WRITESCATTEREDSCRATCHREG, 8)
                        .Src(R(0))
                        .Src(R(4))
                        .Src(R(4))
                        .Imm(0);
            fill = Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT,
                       GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG_FILL_I, 8)
                       .Dst(R(5))
                       .Src(R(0))
                       .Imm(0);
        }
        CPassDriver d({Op("X").Dst(R(4)).Dst(R(9)).Src(R(1)), // 0: r9 never read
                       Op("B").Dst(R(6)).Src(R(1)),           // 1
                       Op("C").Dst(R(7)).Src(R(6)),           // 2: drop
                       spill,                                 // 3
                       fill,                                  // 4
                       Op("D").Dst(R(8)).Src(R(7)),           // 5: drop
                       Out().Src(R(5)).Src(R(8)).Src(R(1))},
                      2, 16);
        std::unique_ptr<CAllocationChecker> checker;
        ToLiveRanges(d, checker);
        const SCosts costs = SpillCostsOf(d);
        ASSERT_EQ(costs.result, 1u);
        EXPECT_TRUE(costs.infinite[DefinedAt(d, 0, 1)]); // dead definition
        EXPECT_EQ(costs.infinite[DefinedAt(d, 0, 0)], c.spillCode);
        EXPECT_EQ(costs.infinite[DefinedAt(d, 4)], c.spillCode);
    }
}

TEST(CGen4LIRSpillCostsTest, LiveOutValuesSpanTheBlockEndExceptAtTheMainExit)
{
    // X is defined and read by the next instruction: infinite, unless it is live out of the
    // block, which only counts outside the main function's exit block.
    for (bool mainFunction : {true, false})
    {
        SCOPED_TRACE(mainFunction ? "main exit" : "another function's exit");
        CPassDriver d({Op("X").Dst(R(4)).Src(R(1)), Out().Src(R(4)).Src(R(1))}, 2, 16);
        std::unique_ptr<CAllocationChecker> checker;
        ToLiveRanges(d, checker);
        CGen4LIRBasicBlock& block = *d.Graph(0)->GetEntryNode();
        const unsigned int x = DefinedAt(d, 0);
        const unsigned int n = d.Symbols()->GetNumLiveRanges();
        ASSERT_TRUE(block.GetRegLiveOutSet().Create(n));
        ASSERT_TRUE(block.GetRegLiveOutSet().Set(x));
        CGen4LIRBasicBlock::CCostArray reloads(n), stores(n);
        CGen4LIRBasicBlock::CInfiniteCostArray infinite;
        CGen4LIRBasicBlock::CLiveSet sets[4] = {
            CGen4LIRBasicBlock::CLiveSet(n), CGen4LIRBasicBlock::CLiveSet(n),
            CGen4LIRBasicBlock::CLiveSet(n), CGen4LIRBasicBlock::CLiveSet(n)};
        CGen4LIRBasicBlock::CSet spanned(n);
        unsigned int pressure = 0;
        ASSERT_EQ(block.SpillCosts(true, true, mainFunction, infinite, reloads, stores, sets[0],
                                   sets[1], sets[2], sets[3], spanned, &pressure),
                  1u);
        EXPECT_EQ(infinite.IsValidIndex(x) && infinite.GetElement(x), mainFunction);
        // Live out, X adds one to the count the walk starts from, so X and r1 count 2 before
        // the output; at the main exit the count starts at 0 while X already stands in the
        // pressure copy, so only r1 counts.
        EXPECT_EQ(pressure, mainFunction ? 1u : 2u);
    }
}

TEST(CGen4LIRSpillCostsTest, AllocationFailuresGiveEightAndLeakNothing)
{
    CPassDriver d(TwoReads(), 2, 16);
    std::unique_ptr<CAllocationChecker> checker;
    ToLiveRanges(d, checker);
    const unsigned int n = d.Symbols()->GetNumLiveRanges();
    const SCosts full = SpillCostsOf(d);
    ASSERT_EQ(full.result, 1u);
    unsigned int eights = 0;
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            CCostArray costs;
            CInfiniteCostArray infinite;
            for (unsigned int i = 0; i < n; ++i)
            {
                costs.SetElement(i, 0.0f);
                infinite.SetElement(i, false);
            }
            unsigned int pressure = 0;
            point.Arm();
            const RETVAL result = d.List()->SpillCosts(costs, infinite, &pressure);
            // A failure the containers absorb (an array's free-index queue) changes nothing;
            // any other gives 8 with the costs untouched.
            const bool fired = point.Disarm();
            ASSERT_TRUE(result == 1u || (fired && result == 8u)) << point.Step();
            eights += result == 8u ? 1 : 0;
            for (unsigned int i = 0; i < n; ++i)
            {
                EXPECT_EQ(costs.GetElement(i), result == 1u ? full.cost[i] : 0.0f) << i;
            }
            EXPECT_EQ(pressure, result == 1u ? full.pressure : pressure);
        });
    EXPECT_GT(failures, 0u);
    EXPECT_GT(eights, 0u);
}

// ----- simplify and select -----

namespace
{
struct SAttempt
{
    RETVAL result = 0;
    bool registerSpilled = false, flagSpilled = false;
    unsigned int colorsUsed = 0;
};

// One colouring attempt over the driver's graph with fresh outputs.
SAttempt Attempt(CPassDriver& d, unsigned int registers, unsigned int flags, CColorArray& colors,
                 bool rotating = false, unsigned int reserve = 0,
                 const std::vector<unsigned int>& pinned = {})
{
    SAttempt out;
    CCostArray costs;
    CInfiniteCostArray infinite;
    const unsigned int n = d.Symbols()->GetNumLiveRanges();
    for (unsigned int i = 0; i < n; ++i)
    {
        costs.SetElement(i, 0.0f);
        infinite.SetElement(i, false);
    }
    EXPECT_EQ(d.List()->SpillCosts(costs, infinite, nullptr), 1u);
    tSTD::CSparseSet<CAllocator> spilled(n);
    CGen4KernelFunctionList::CPayloadList endOfThread;
    for (unsigned int e : pinned)
    {
        endOfThread.SetElement(endOfThread.GetSize(), e);
    }
    out.result = d.List()->SimplifySelect(
        d.Symbols(), registers, flags, costs, infinite, endOfThread, colors, spilled,
        out.registerSpilled, out.flagSpilled, d.Interference(), &out.colorsUsed, rotating, reserve);
    EXPECT_EQ(out.registerSpilled || out.flagSpilled, spilled.GetCount() != 0);
    return out;
}

// Neighbours of one kind whose colour ranges overlap: node r holds colour[r] up to its size (at
// least its own colour), a neighbour the colours its record's size covers.
std::string NeighbourClashes(const CGen4LIRInterferenceGraph& g, const CColorArray& colors,
                             unsigned int none)
{
    auto flagKind = [&g](unsigned int id)
    {
        while (id > 0 && !g.IsLeaderNode(id))
        {
            --id;
        }
        return g.IsFlagNode(id);
    };
    std::string text;
    for (unsigned int r = 0; r < g.GetNumLiveRanges(); ++r)
    {
        const unsigned int cr = colors.GetElement(r);
        const unsigned int sr = std::max(1u, unsigned(g.GetMaxSupportedNodeSize(r)));
        for (unsigned int k = 0; k < g.GetNumAdjacencies(r) && cr != none; ++k)
        {
            const unsigned int n = g.GetNeighborFromAdjacency(r, k);
            const unsigned int cn = colors.GetElement(n);
            const unsigned int sn = g.GetNeighborSizeFromAdjacency(r, k);
            if (cn != none && flagKind(r) == flagKind(n) && cr < cn + sn && cn < cr + sr)
            {
                text += std::to_string(r) + " (" + std::to_string(cr) + ", size " +
                        std::to_string(sr) + ") overlaps " + std::to_string(n) + " (" +
                        std::to_string(cn) + ", size " + std::to_string(sn) + ")\n";
            }
        }
    }
    return text;
}
} // namespace

TEST(CGen4LIRSimplifySelectTest, ColouringsFromTheSmallestCountUpPassTheChecker)
{
    for (const SPassProgram& program : PassPrograms())
    {
        SCOPED_TRACE(program.name);
        unsigned int found = 0;
        for (unsigned int registers = program.payload; registers < 64 && found < 3; ++registers)
        {
            SCOPED_TRACE(registers);
            std::unique_ptr<CPassDriver> d = MakeDriver(program);
            std::unique_ptr<CAllocationChecker> checker;
            ToLiveRanges(*d, checker);
            CColorArray colors;
            const SAttempt a = Attempt(*d, registers, 8, colors, found == 1, found == 2 ? 2 : 0);
            ASSERT_EQ(a.result, 1u);
            if (a.registerSpilled || a.flagSpilled)
            {
                EXPECT_EQ(found, 0u) << "a larger count spilled after a smaller one coloured";
                continue;
            }
            ++found;
            EXPECT_EQ(NeighbourClashes(*d->Interference(), colors, registers > 8 ? registers : 8),
                      "");
            EXPECT_LE(a.colorsUsed, registers);
            ASSERT_EQ(d->List()->RenameWithRegisters(colors), 1u);
            EXPECT_EQ(checker->Check(*d, std::max(a.colorsUsed, program.payload), 8), "")
                << DumpFunctions(*d);
        }
        EXPECT_EQ(found, 3u);
    }
}

// Seeded random SSA programs (straight lines, ifs, loops with breaks and continues, register
// pairs, flags): the smallest register count that colours everything is found, and then that
// count and larger ones, with the rotating start and with a reserve, colour the program without
// overlapping neighbours and pass the checker at the colours used.
TEST(CGen4LIRSimplifySelectTest, RandomProgramsColouredFromTheSmallestCountUpPassTheChecker)
{
    struct SRun
    {
        unsigned int extra; // registers above the smallest count
        bool rotating;
        unsigned int reserve;
    };
    // The last two leave the first try fewer colours than the smallest count, so that a
    // colouring needs compaction to reach the reserved ones (and may spill).
    const SRun runs[] = {{0, false, 0}, {1, true, 0},  {3, false, 2},
                         {6, true, 3},  {1, false, 2}, {2, true, 4}};
    unsigned int checked = 0, pairs = 0, flags = 0, spilledBelow = 0, tight = 0;
    auto build = [](unsigned int seed, std::unique_ptr<CPassDriver>& d,
                    std::unique_ptr<CAllocationChecker>& checker)
    {
        d.reset(new CPassDriver(RandomStatementProgram(seed), kRandomStatementPayload,
                                kRandomStatementVirtuals));
        ASSERT_EQ(d->Created(), 1u);
        d->AddUnwrittenDestinationsAsSources();
        ToLiveRanges(*d, checker);
    };
    for (unsigned int seed = 1; seed <= 200 && !HasFailure(); ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::unique_ptr<CPassDriver> d;
        std::unique_ptr<CAllocationChecker> checker;
        {
            CPassDriver probe(RandomStatementProgram(seed), kRandomStatementPayload,
                              kRandomStatementVirtuals);
            ASSERT_EQ(probe.Created(), 1u);
            // A main function whose entry is a loop head is left out, as in the SSA tests.
            if (probe.Graph(0)->GetEntryNode()->GetNumPredecessorBlocks() != 0)
            {
                continue;
            }
        }
        build(seed, d, checker);
        ASSERT_FALSE(HasFatalFailure());
        const CGen4LIRInterferenceGraph& g = *d->Interference();
        for (unsigned int i = 0; i < g.GetNumLiveRanges(); ++i)
        {
            pairs += g.IsLeaderNode(i) && g.GetMaxSupportedNodeSize(i) == 2 ? 1 : 0;
            flags += g.IsFlagNode(i) ? 1 : 0;
        }
        // The smallest count, the attempts sharing one graph as the driver's do. The driver never
        // tries fewer registers than the payload, but the colouring does not rely on that (the
        // payload registers keep their numbers at any count), and smaller counts make it work.
        unsigned int smallest = 0;
        for (unsigned int registers = 1; registers <= 40 && smallest == 0; ++registers)
        {
            CColorArray colors;
            const SAttempt a = Attempt(*d, registers, 2, colors);
            ASSERT_EQ(a.result, 1u);
            EXPECT_FALSE(a.flagSpilled) << "two flags are never live with a third";
            if (!a.registerSpilled)
            {
                smallest = registers;
            }
            spilledBelow += a.registerSpilled ? 1 : 0;
        }
        ASSERT_NE(smallest, 0u);
        for (const SRun& run : runs)
        {
            const unsigned int registers = smallest + run.extra;
            SCOPED_TRACE(std::to_string(registers) + " registers");
            if (run.extra != 0)
            {
                build(seed, d, checker);
                ASSERT_FALSE(HasFatalFailure());
            }
            CColorArray colors;
            const SAttempt a = Attempt(*d, registers, 2, colors, run.rotating, run.reserve);
            ASSERT_EQ(a.result, 1u);
            const bool tightRun = registers < smallest + run.reserve;
            if (tightRun && a.registerSpilled)
            {
                continue;
            }
            ASSERT_FALSE(a.registerSpilled || a.flagSpilled);
            tight += tightRun ? 1 : 0;
            EXPECT_EQ(NeighbourClashes(*d->Interference(), colors, registers), "");
            EXPECT_LE(a.colorsUsed, std::max(registers, 2u)); // flag colours count too
            const std::string before = DumpFunction(*d, 0);
            ASSERT_EQ(d->List()->RenameWithRegisters(colors), 1u);
            // The registers used (colours used, never below the payload) bound every register
            // the program names.
            const unsigned int used = std::max(a.colorsUsed, kRandomStatementPayload);
            EXPECT_EQ(checker->Check(*d, used, 2), "") << before << DumpFunction(*d, 0);
            ++checked;
        }
    }
    EXPECT_GT(checked, 400u);
    EXPECT_GT(pairs, 20u);
    EXPECT_GT(flags, 100u);
    EXPECT_GT(spilledBelow, 30u);
    EXPECT_GT(tight, 30u);
}

namespace
{
// A hand-built interference graph of live ranges (leader, kind, size), the records of each
// edge between two leaders made as graph building makes them at a point where both are live
// whole; the members of a range name its leader.
struct SRange
{
    enum EKind
    {
        Register,
        Flag,
        Neither
    } kind;
    unsigned int leader, size;
};

class CHandGraph
{
public:
    CHandGraph(const std::vector<SRange>& ranges,
               const std::vector<std::pair<unsigned int, unsigned int>>& edges)
    {
        unsigned int n = 0;
        for (const SRange& r : ranges)
        {
            n = std::max(n, r.leader + r.size);
        }
        EXPECT_EQ(CGen4LIRInterferenceGraph::Create(n, m_Graph), 1u);
        CGen4LIRInterferenceGraph::CSizeArray sizes;
        for (unsigned int i = 0; i < n; ++i)
        {
            EXPECT_TRUE(sizes.SetElement(i, 0));
        }
        for (const SRange& r : ranges)
        {
            if (r.kind == SRange::Register)
            {
                m_Graph->AddRegNode(r.leader, static_cast<unsigned char>(r.size));
            }
            else if (r.kind == SRange::Flag)
            {
                m_Graph->AddFlagNode(r.leader);
            }
            else
            {
                m_Graph->AddUnknownNode(r.leader);
            }
            for (unsigned int t = 0; t < r.size; ++t)
            {
                m_Graph->SetNodeLeaderId(r.leader + t, r.leader);
            }
            sizes.SetElement(r.leader, static_cast<unsigned char>(r.size));
        }
        for (auto [a, b] : edges)
        {
            EXPECT_EQ(m_Graph->AddInterferenceAdjacency(sizes, a, b, false), 1u);
        }
    }
    ~CHandGraph() { CGen4LIRInterferenceGraph::Delete(m_Graph); }
    CHandGraph(const CHandGraph&) = delete;
    CHandGraph& operator=(const CHandGraph&) = delete;
    CGen4LIRInterferenceGraph* operator->() const { return m_Graph; }
    CGen4LIRInterferenceGraph* Get() const { return m_Graph; }

private:
    CGen4LIRInterferenceGraph* m_Graph = nullptr;
};

constexpr unsigned int kNone = 0xFFFFFFFFu; // an expected node without a colour
} // namespace

// Colouring attempts on hand-built graphs, every expectation worked out by hand from the
// simplify order (the colourable set taken from its first member, a removal moving the last
// member forward), the select order (the stacks popped) and the colour searches.
TEST(CGen4LIRSimplifySelectTest, HandBuiltGraphsColourAsWorkedOut)
{
    const SRange::EKind R = SRange::Register, F = SRange::Flag, U = SRange::Neither;
    struct SCase
    {
        const char* name;
        unsigned int payload;
        std::vector<SRange> ranges;
        std::vector<std::pair<unsigned int, unsigned int>> edges;
        std::vector<unsigned int> infinite; // nodes of infinite spill cost
        unsigned int registers, flags;
        bool rotating;
        unsigned int reserve;
        std::vector<unsigned int> pinned; // end-of-thread payloads
        RETVAL result;
        std::vector<unsigned int> colors; // per node; kNone: no colour
        std::vector<unsigned int> spilled;
        bool registerSpilled, flagSpilled;
        unsigned int colorsUsed;
    };
    const SCase cases[] = {
        // 0 is popped first and takes 0; the pair then skips the odd colour 1.
        {"an even size at an even base colour",
         0,
         {{R, 0, 1}, {R, 1, 2}},
         {{0, 1}},
         {},
         4,
         2,
         false,
         0,
         {},
         1,
         {0, 2, 3},
         {},
         false,
         false,
         4},
        // Popped a (1), b (0), x (2). With a reserve of 1 the first try of x below colour 2
        // finds a and b in 0 and 1; compaction moves a to the reserved colour 2 and x takes 0,
        // and colours used counts a's new colour.
        {"the reserve is reached only through compaction",
         0,
         {{R, 0, 1}, {R, 1, 1}, {R, 2, 1}},
         {{0, 1}, {0, 2}, {1, 2}},
         {},
         3,
         2,
         false,
         1,
         {},
         1,
         {1, 2, 0},
         {},
         false,
         false,
         3},
        {"without a reserve the first try has every colour",
         0,
         {{R, 0, 1}, {R, 1, 1}, {R, 2, 1}},
         {{0, 1}, {0, 2}, {1, 2}},
         {},
         3,
         2,
         false,
         0,
         {},
         1,
         {1, 0, 2},
         {},
         false,
         false,
         3},
        // Popped a (4), b (3), y (2), x (5). y sits between the payload registers 0 and 1,
        // which never move: its compaction fails, and x, which compaction would have helped
        // as in the case above, is not offered it again.
        {"compaction is tried at most once per call",
         2,
         {{R, 0, 1}, {R, 1, 1}, {R, 2, 1}, {R, 3, 1}, {R, 4, 1}, {R, 5, 1}},
         {{2, 0}, {2, 1}, {3, 4}, {3, 5}, {4, 5}},
         {},
         3,
         2,
         false,
         1,
         {},
         1,
         {0, 1, kNone, 1, 0, kNone},
         {2, 5},
         true,
         false,
         2},
        // Popped 2, 1, 0, 3: each search starts after the previous colour, wrapping at the
        // first-try limit 3, so 3 takes 0 again and never the reserved 3.
        {"the rotating start wraps at the first-try limit",
         0,
         {{R, 0, 1}, {R, 1, 1}, {R, 2, 1}, {R, 3, 1}},
         {},
         {},
         4,
         2,
         true,
         1,
         {},
         1,
         {2, 1, 0, 0},
         {},
         false,
         false,
         3},
        {"without the rotating start every search starts at 0",
         0,
         {{R, 0, 1}, {R, 1, 1}, {R, 2, 1}, {R, 3, 1}},
         {},
         {},
         4,
         2,
         false,
         1,
         {},
         1,
         {0, 0, 0, 0},
         {},
         false,
         false,
         1},
        // The pinned pair interferes with both singles and still takes the top two colours.
        {"an end-of-thread pair takes colours 14 and 15",
         0,
         {{R, 0, 2}, {R, 2, 1}, {R, 3, 1}},
         {{0, 2}, {0, 3}, {2, 3}},
         {},
         16,
         2,
         false,
         0,
         {0},
         1,
         {14, 15, 0, 1},
         {},
         false,
         false,
         16},
        // Pressures a 4, b 4, the pair c 6, all above 3 and all of infinite cost: a, the
        // lowest pressure after the first member c, is pushed first and so coloured last,
        // when c (0-1) and b (2) leave it nothing; compaction finds no window.
        {"among infinite costs the lowest pressure is pushed",
         0,
         {{R, 0, 1}, {R, 1, 1}, {R, 2, 2}},
         {{0, 1}, {0, 2}, {1, 2}},
         {0, 1, 2, 3},
         3,
         2,
         false,
         0,
         {},
         1,
         {kNone, 2, 0, 1},
         {0},
         true,
         false,
         3},
        // c of finite cost is pushed first whatever its pressure, and is left without an even
        // pair of colours.
        {"a finite cost is pushed before infinite ones",
         0,
         {{R, 0, 1}, {R, 1, 1}, {R, 2, 2}},
         {{0, 1}, {0, 2}, {1, 2}},
         {0, 1},
         3,
         2,
         false,
         0,
         {},
         1,
         {0, 1, kNone, kNone},
         {2, 3},
         true,
         false,
         2},
        // Payload 0-2; popped u (4) to 1, v (3) to 3, then the pair x (5) finds neither 0-1 nor
        // 2-3 below the first-try limit 5. The window of u, colours 1-2, is two wide but starts
        // at an odd colour, so it needs three: no move is tried, v's window fails, and x is
        // spilled with u left in place.
        {"a pair's window at an odd colour needs one colour more",
         3,
         {{R, 0, 1}, {R, 1, 1}, {R, 2, 1}, {R, 3, 1}, {R, 4, 1}, {R, 5, 2}},
         {{0, 3}, {0, 4}, {0, 5}, {2, 3}, {3, 4}, {4, 5}, {3, 5}},
         {},
         8,
         2,
         false,
         3,
         {},
         1,
         {0, 1, 2, 3, 1, kNone, kNone},
         {5, 6},
         true,
         false,
         4},
        // A reserve at or above the register count leaves the first try one colour: with the
        // rotating start every search then starts at 0 again.
        {"a reserve above the register count is clamped",
         0,
         {{R, 0, 1}, {R, 1, 1}, {R, 2, 1}},
         {},
         {},
         3,
         2,
         true,
         10,
         {},
         1,
         {0, 0, 0},
         {},
         false,
         false,
         1},
        {"a reserve equal to the register count is clamped",
         0,
         {{R, 0, 1}, {R, 1, 1}, {R, 2, 1}},
         {},
         {},
         3,
         2,
         true,
         3,
         {},
         1,
         {0, 0, 0},
         {},
         false,
         false,
         1},
        // Two interfering flags with one flag colour: 1 takes it, 2 alone is spilled.
        {"a flag without a colour",
         0,
         {{R, 0, 1}, {F, 1, 1}, {F, 2, 1}},
         {{1, 2}},
         {},
         2,
         1,
         false,
         0,
         {},
         1,
         {0, 0, kNone},
         {2},
         false,
         true,
         1},
        {"a leader of neither kind",
         0,
         {{R, 0, 1}, {U, 1, 1}},
         {{0, 1}},
         {},
         2,
         2,
         false,
         0,
         {},
         2,
         {},
         {},
         false,
         false,
         0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPassDriver d({Out()}, c.payload, 0);
        ASSERT_EQ(d.Created(), 1u);
        CHandGraph g(c.ranges, c.edges);
        ASSERT_FALSE(HasFatalFailure());
        const unsigned int n = g->GetNumLiveRanges();
        CCostArray costs;
        CInfiniteCostArray infinite;
        for (unsigned int i = 0; i < n; ++i)
        {
            costs.SetElement(i, 0.0f);
            infinite.SetElement(i, std::find(c.infinite.begin(), c.infinite.end(), i) !=
                                       c.infinite.end());
        }
        CGen4KernelFunctionList::CPayloadList endOfThread;
        for (unsigned int e : c.pinned)
        {
            endOfThread.SetElement(endOfThread.GetSize(), e);
        }
        CColorArray colors;
        tSTD::CSparseSet<CAllocator> spilled(n);
        bool registerSpilled = false, flagSpilled = false;
        unsigned int used = 0;
        EXPECT_EQ(d.List()->SimplifySelect(d.Symbols(), c.registers, c.flags, costs, infinite,
                                           endOfThread, colors, spilled, registerSpilled,
                                           flagSpilled, g.Get(), &used, c.rotating, c.reserve),
                  c.result);
        const unsigned int none = std::max(c.registers, c.flags);
        std::vector<unsigned int> got;
        for (unsigned int i = 0; i < colors.GetSize(); ++i)
        {
            got.push_back(colors.GetElement(i) == none ? kNone : colors.GetElement(i));
        }
        EXPECT_EQ(got, c.colors);
        std::vector<unsigned int> spilledNodes;
        for (unsigned int i = 0; i < n; ++i)
        {
            if (spilled.IsSet(i))
            {
                spilledNodes.push_back(i);
            }
        }
        EXPECT_EQ(spilledNodes, c.spilled);
        EXPECT_EQ(registerSpilled, c.registerSpilled);
        EXPECT_EQ(flagSpilled, c.flagSpilled);
        EXPECT_EQ(used, c.colorsUsed);
    }
}

// ColorNode on one pair x (nodes 0 and 1, node 1 also a single of its own) among coloured
// neighbours: the marked base colours and the colour found from each start, worked out by
// hand. A neighbour at colour c of size ns forbids, through node x+o of size sr, the bases
// c-o-sr+1 .. c-o+ns-1 (clipped to 0 and the limit); an uncoloured neighbour (colour = limit)
// forbids nothing.
TEST(CGen4LIRSimplifySelectTest, ColorNodeMarksAndSearchesAsWorkedOut)
{
    // x = 0 (pair), y = 2 (single), z = 3 (pair), w = 5 (single); x interferes with y and z,
    // its second register with w.
    const SRange::EKind R = SRange::Register;
    CHandGraph g({{R, 0, 2}, {R, 2, 1}, {R, 3, 2}, {R, 5, 1}}, {{0, 2}, {0, 3}});
    g->AddRegNode(1, 1);
    {
        CGen4LIRInterferenceGraph::CSizeArray sizes;
        for (unsigned int i = 0; i < 6; ++i)
        {
            sizes.SetElement(i, i == 1 || i == 2 || i == 5 ? 1 : (i == 0 || i == 3 ? 2 : 0));
        }
        ASSERT_EQ(g->AddInterferenceAdjacency(sizes, 1, 5, false), 1u);
    }
    struct SCase
    {
        const char* name;
        unsigned int y, z, w; // colours (the limit: uncoloured)
        unsigned int alignment;
        std::vector<unsigned int> marked;
        std::vector<std::pair<unsigned int, unsigned int>> found; // start, base found
    };
    const unsigned int limit = 10;
    const SCase cases[] = {
        // y at 5 forbids 4-5 (its colour meets either register of x); z at 1-2 forbids 0-2;
        // w at 8, next to x's second register, forbids 7 only (o = 1, sr = 1).
        {"every neighbour coloured, even bases",
         5,
         1,
         8,
         2,
         {0, 1, 2, 4, 5, 7},
         {{0, 6}, {3, 6}, {7, 8}, {8, 8}, {9, 6}}},
        {"every neighbour coloured, any base",
         5,
         1,
         8,
         1,
         {0, 1, 2, 4, 5, 7},
         {{0, 3}, {4, 6}, {7, 8}, {8, 8}, {9, 3}}},
        // z at 0 forbids 0-1 (lo clipped at 0); w at 0 forbids nothing (c - o = -1).
        {"neighbours at the bottom", 3, 0, 0, 1, {0, 1, 2, 3}, {{0, 4}, {6, 6}}},
        // Only w coloured, at 9: base 8 would put x's second register on it; the search wraps
        // from start 8 to 0.
        {"uncoloured neighbours forbid nothing", limit, limit, 9, 2, {8}, {{0, 0}, {8, 0}}},
        // y at 7 forbids 6-7, z at 9 (its second register beyond the limit) forbids 8-10,
        // clipped at the limit to 8-9: the even bases left are 0, 2 and 4.
        {"marks clipped at the limit", 7, 9, limit, 2, {6, 7, 8, 9}, {{5, 0}, {4, 4}}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (auto [start, base] : c.found)
        {
            SCOPED_TRACE("start " + std::to_string(start));
            CColorArray colors;
            SetColors(colors, {limit, limit, c.y, c.z, c.z == limit ? limit : c.z + 1, c.w});
            CGen4LIRInterferenceGraph::CColorSet scratch(limit);
            ASSERT_EQ(g->ColorNode(0, limit, 2, c.alignment, scratch, colors, start, true), base);
            std::vector<unsigned int> marked;
            for (unsigned int i = 0; i < scratch.GetSize(); ++i)
            {
                if (scratch.IsSet(i))
                {
                    marked.push_back(i);
                }
            }
            EXPECT_EQ(marked, c.marked);
            EXPECT_EQ(colors.GetElement(0), limit) << "a probe writes nothing";
            // Without probing the pair takes the base and the next colour.
            ASSERT_EQ(g->ColorNode(0, limit, 2, c.alignment, scratch, colors, start, false), base);
            EXPECT_EQ(colors.GetElement(0), base);
            EXPECT_EQ(colors.GetElement(1), base + 1);
        }
    }
}

TEST(CGen4LIRSimplifySelectTest, AnEndOfThreadPayloadTakesTheTopColoursAndCountsInColoursUsed)
{
    // C (live range 4) pinned: with 16 register and 2 flag colours it takes colour 15, and the
    // colours used reach 16 though select itself gives nothing above 3.
    CPassDriver d(ThreeValues(), 2, 16);
    std::unique_ptr<CAllocationChecker> checker;
    ToLiveRanges(d, checker);
    CColorArray colors;
    const SAttempt a = Attempt(d, 16, 2, colors, false, 0, {4});
    ASSERT_EQ(a.result, 1u);
    EXPECT_FALSE(a.registerSpilled);
    EXPECT_EQ(colors.GetElement(4), 15u);
    EXPECT_EQ(a.colorsUsed, 16u);
    ASSERT_EQ(d.List()->RenameWithRegisters(colors), 1u);
    EXPECT_EQ(checker->Check(d, a.colorsUsed), "");
}

TEST(CGen4LIRSimplifySelectTest, AReserveAtOrAboveTheRegisterCountIsClamped)
{
    // A reserve of 10 with 4 register colours leaves one colour to the first try instead of
    // wrapping the limit around; compaction then finds the rest.
    CPassDriver d(ThreeValues(), 2, 16);
    std::unique_ptr<CAllocationChecker> checker;
    ToLiveRanges(d, checker);
    CColorArray colors;
    const SAttempt a = Attempt(d, 4, 2, colors, false, 10);
    ASSERT_EQ(a.result, 1u);
    EXPECT_LE(a.colorsUsed, 4u);
    if (!a.registerSpilled)
    {
        ASSERT_EQ(d.List()->RenameWithRegisters(colors), 1u);
        EXPECT_EQ(checker->Check(d, 4), "");
    }
}

TEST(CGen4LIRSimplifySelectTest, AnEmptyGraphSucceedsAndChangesNothing)
{
    CPassDriver d({Out()}, 0, 0);
    ASSERT_EQ(d.Created(), 1u);
    CGen4LIRInterferenceGraph* graph = nullptr;
    ASSERT_EQ(CGen4LIRInterferenceGraph::Create(0, graph), 1u);
    CCostArray costs;
    CInfiniteCostArray infinite;
    CGen4KernelFunctionList::CPayloadList endOfThread;
    CColorArray colors;
    tSTD::CSparseSet<CAllocator> spilled;
    bool registerSpilled = false, flagSpilled = false;
    unsigned int used = 5;
    EXPECT_EQ(d.List()->SimplifySelect(d.Symbols(), 16, 2, costs, infinite, endOfThread, colors,
                                       spilled, registerSpilled, flagSpilled, graph, &used, false,
                                       0),
              1u);
    EXPECT_EQ(colors.GetSize(), 0u);
    EXPECT_EQ(spilled.GetCount(), 0u);
    EXPECT_FALSE(registerSpilled || flagSpilled);
    EXPECT_EQ(used, 5u);
    CGen4LIRInterferenceGraph::Delete(graph);
}

TEST(CGen4LIRSimplifySelectTest, ColorNodeFindsNoColourForASizeAboveTheLimit)
{
    CPassDriver d(ThreeValues(), 2, 16);
    std::unique_ptr<CAllocationChecker> checker;
    ToLiveRanges(d, checker);
    CColorArray colors;
    CGen4LIRInterferenceGraph::CColorSet scratch(4);
    EXPECT_EQ(d.Interference()->ColorNode(2, 1, 2, 2, scratch, colors, 0, false), 1u);
    EXPECT_EQ(colors.GetSize(), 0u);
}

TEST(CGen4LIRSimplifySelectTest, AllocationFailuresGiveEightAndLeakNothing)
{
    CPassDriver d(ThreeValues(), 2, 16);
    std::unique_ptr<CAllocationChecker> checker;
    ToLiveRanges(d, checker);
    const unsigned int n = d.Symbols()->GetNumLiveRanges();
    CCostArray costs;
    CInfiniteCostArray infinite;
    for (unsigned int i = 0; i < n; ++i)
    {
        costs.SetElement(i, 0.0f);
        infinite.SetElement(i, false);
    }
    unsigned int eights = 0;
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            CColorArray colors;
            tSTD::CSparseSet<CAllocator> spilled(n);
            CGen4KernelFunctionList::CPayloadList endOfThread;
            bool registerSpilled = false, flagSpilled = false;
            unsigned int used = 0;
            point.Arm();
            const RETVAL result = d.List()->SimplifySelect(
                d.Symbols(), 8, 2, costs, infinite, endOfThread, colors, spilled, registerSpilled,
                flagSpilled, d.Interference(), &used, false, 0);
            const bool fired = point.Disarm();
            ASSERT_TRUE(result == 1u || (fired && result == 8u)) << point.Step();
            eights += result == 8u ? 1 : 0;
        });
    EXPECT_GT(eights, 0u);
}

// Compaction's work arrays failing: the live range that needed it is spilled, nothing moved,
// and the call still succeeds; any other failure gives 8.
TEST(CGen4LIRSimplifySelectTest, AllocationFailuresInCompactionSpillTheLiveRange)
{
    const SRange::EKind R = SRange::Register;
    CPassDriver d({Out()}, 0, 0);
    ASSERT_EQ(d.Created(), 1u);
    // The triangle of the reserve case: b (0) and a (1) popped first, x (2) needs compaction.
    CHandGraph g({{R, 0, 1}, {R, 1, 1}, {R, 2, 1}}, {{0, 1}, {0, 2}, {1, 2}});
    CCostArray costs;
    CInfiniteCostArray infinite;
    for (unsigned int i = 0; i < 3; ++i)
    {
        costs.SetElement(i, 0.0f);
        infinite.SetElement(i, false);
    }
    unsigned int compacted = 0, spilled = 0, eights = 0;
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            CColorArray colors;
            tSTD::CSparseSet<CAllocator> spilledSet(3);
            CGen4KernelFunctionList::CPayloadList endOfThread;
            bool registerSpilled = false, flagSpilled = false;
            unsigned int used = 0;
            point.Arm();
            const RETVAL result = d.List()->SimplifySelect(
                d.Symbols(), 3, 2, costs, infinite, endOfThread, colors, spilledSet,
                registerSpilled, flagSpilled, g.Get(), &used, false, 1);
            const bool fired = point.Disarm();
            if (result == 8u)
            {
                EXPECT_TRUE(fired);
                ++eights;
                return;
            }
            ASSERT_EQ(result, 1u);
            ASSERT_EQ(colors.GetSize(), 3u);
            const std::vector<unsigned int> got = {colors.GetElement(0), colors.GetElement(1),
                                                   colors.GetElement(2)};
            if (!registerSpilled)
            {
                EXPECT_EQ(got, (std::vector<unsigned int>{1, 2, 0}));
                EXPECT_EQ(used, 3u);
                ++compacted;
                return;
            }
            EXPECT_TRUE(fired);
            EXPECT_EQ(got, (std::vector<unsigned int>{1, 0, 3})) << "nothing moved";
            EXPECT_TRUE(spilledSet.IsSet(2));
            EXPECT_EQ(spilledSet.GetCount(), 1u);
            EXPECT_EQ(used, 2u);
            ++spilled;
        });
    EXPECT_GT(compacted, 0u);
    EXPECT_GT(spilled, 0u);
    EXPECT_GT(eights, 0u);
}

namespace
{
// The dataflow sets renaming empties: the function's nine and its blocks' seven.
std::vector<CGen4LIRBasicBlock::CSet*> DataflowSets(CGen4KernelFunction& function)
{
    std::vector<CGen4LIRBasicBlock::CSet*> sets = {
        &function.GetKillSet(),        &function.GetStaticDefsSet(),
        &function.GetStaticUsesSet(),  &function.GetDynamicDefsSet(),
        &function.GetDynamicUsesSet(), &function.GetRegLiveInSet(),
        &function.GetFlagLiveInSet(),  &function.GetRegLiveOutSet(),
        &function.GetFlagLiveOutSet()};
    CGen4LIRControlFlowGraph& graph = *function.GetControlFlowGraph();
    for (unsigned int b = 0; b < graph.GetNumBasicBlocks(); ++b)
    {
        CGen4LIRBasicBlock& block = *graph.GetBasicBlock(b);
        for (CGen4LIRBasicBlock::CSet* set :
             {&block.GetRegLiveInSet(), &block.GetFlagLiveInSet(), &block.GetRegLiveOutSet(),
              &block.GetFlagLiveOutSet(), &block.GetKillSet(), &block.GetDefsSet(),
              &block.GetUsesSet()})
        {
            sets.push_back(set);
        }
    }
    return sets;
}
} // namespace

TEST(CGen4LIRRenameWithRegistersTest, OperandsGoThroughTheColoursAndTheSetsEmpty)
{
    CPassDriver d(ThreeValues(), 2, 16);
    std::unique_ptr<CAllocationChecker> checker;
    ToLiveRanges(d, checker);
    ASSERT_EQ(d.Symbols()->GetNumLiveRanges(), 5u);
    // Every set given bits first, so that emptying shows.
    for (CGen4LIRBasicBlock::CSet* set : DataflowSets(*d.Function(0)))
    {
        ASSERT_TRUE(set->Create(5));
    }
    std::vector<unsigned int> frontiers;
    for (unsigned int b = 0; b < d.Graph(0)->GetNumBasicBlocks(); ++b)
    {
        CGen4LIRBasicBlock::CSet& frontier =
            d.Graph(0)->GetBasicBlock(b)->GetDominanceFrontierSet();
        ASSERT_TRUE(frontier.Create(5));
        frontiers.push_back(frontier.GetSize());
    }
    CColorArray colors;
    SetColors(colors, {0, 1, 7, 3, 5});
    ASSERT_EQ(d.List()->RenameWithRegisters(colors), 1u);
    // A: r7 <- r1; B: r3 <- r1; C: r5 <- r7, r3; out <- r5, r0.
    const std::vector<std::vector<unsigned int>> sources = {{1}, {1}, {7, 3}, {5, 0}};
    const std::vector<std::vector<unsigned int>> destinations = {{7}, {3}, {5}, {}};
    for (unsigned int i = 0; i < 4; ++i)
    {
        const CGen4LIRInstruction* in = InstructionAt(d, i);
        ASSERT_EQ(in->GetNumRawSources(), sources[i].size()) << i;
        for (unsigned int k = 0; k < sources[i].size(); ++k)
        {
            EXPECT_EQ(in->GetRawSource(k), sources[i][k]) << i << " " << k;
        }
        ASSERT_EQ(in->GetNumRawDestinations(), destinations[i].size()) << i;
        for (unsigned int k = 0; k < destinations[i].size(); ++k)
        {
            EXPECT_EQ(in->GetRawDestination(k), destinations[i][k]) << i << " " << k;
        }
    }
    // Every dataflow set of the blocks and the function is empty; the dominance frontiers stay.
    CGen4KernelFunction& function = *d.Function(0);
    for (CGen4LIRBasicBlock::CSet* set : DataflowSets(function))
    {
        EXPECT_EQ(set->GetSize(), 0u);
    }
    for (unsigned int b = 0; b < d.Graph(0)->GetNumBasicBlocks(); ++b)
    {
        EXPECT_EQ(d.Graph(0)->GetBasicBlock(b)->GetDominanceFrontierSet().GetSize(), frontiers[b]);
    }
}

TEST(CGen4LIRRenameWithRegistersTest, ALiveRangeWithoutAColourIsAFailureNotRegisterZero)
{
    CPassDriver d(ThreeValues(), 2, 16);
    std::unique_ptr<CAllocationChecker> checker;
    ToLiveRanges(d, checker);
    CColorArray colors;
    SetColors(colors, {0, 1, 2, 3}); // live range 4 (C) has none
    EXPECT_EQ(d.List()->RenameWithRegisters(colors), 2u);
    // C's destination and the output's source stay live range 4; the rest is renamed.
    EXPECT_EQ(InstructionAt(d, 2)->GetRawDestination(0), 4u);
    EXPECT_EQ(InstructionAt(d, 3)->GetRawSource(0), 4u);
    EXPECT_EQ(InstructionAt(d, 2)->GetRawSource(1), 3u);

    CPassDriver empty(ThreeValues(), 2, 16);
    ToLiveRanges(empty, checker);
    CColorArray none;
    EXPECT_EQ(empty.List()->RenameWithRegisters(none), 2u);
}

TEST(CGen4LIRRenameWithRegistersTest, IntermediateDestinationsTakeFreshValues)
{
    struct SCase
    {
        const char* name;
        unsigned int intermediates;    // bit i: register destination i
        std::vector<unsigned int> raw; // the raw destinations after; v: the first new value
        unsigned int newValues;
    };
    const unsigned int v = 1000; // stands for the first new value
    const SCase cases[] = {
        {"no intermediate destination", 0, {4, 5, 8, 9}, 0},
        // The pair takes two consecutive values, the third destination the next one.
        {"the pair and the last single", 0x5, {v, v + 1, 8, v + 2}, 3},
        {"the single between", 0x2, {4, 5, v, 9}, 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPassDriver d({Out()}, 2, 16);
        ASSERT_EQ(d.Created(), 1u);
        Ref<CGen4LIRInstruction> in = CAnsweringInstruction::Make(
            Ins(1, 8).Dst(R(4, 2)).Dst(R(8)).Dst(R(9)).Src(R(1)), 0, c.intermediates);
        ASSERT_NE(in.get(), nullptr);
        CGen4ShaderSymbolTable& symbols = *d.Symbols();
        const unsigned int first = symbols.GetNumValues();
        EXPECT_EQ(d.Graph(0)->GetEntryNode()->AllocateIntermediateDestinationRegisters(in.get(),
                                                                                       &symbols),
                  1u);
        ASSERT_EQ(in->GetNumRawDestinations(), c.raw.size());
        for (unsigned int k = 0; k < c.raw.size(); ++k)
        {
            EXPECT_EQ(in->GetRawDestination(k), c.raw[k] >= v ? first + c.raw[k] - v : c.raw[k])
                << k;
        }
        EXPECT_EQ(in->GetRawSource(0), 1u);
        EXPECT_EQ(symbols.GetNumValues(), first + c.newValues);
    }
}

// ----- the allocation checker -----

TEST(CAllocationCheckerTest, AcceptsASoundAllocationAndCatchesTheFaults)
{
    struct SCase
    {
        const char* name;
        std::vector<unsigned int> colors;
        unsigned int registerCount;
        bool sound;
    };
    // A and B are live together at C; C may take A's or B's register.
    const SCase cases[] = {
        {"sound", {0, 1, 2, 3, 2}, 4, true},
        {"sound, C on B's register", {0, 1, 2, 3, 3}, 4, true},
        {"B and C swapped, so A and B share a register", {0, 1, 2, 2, 3}, 4, false},
        {"C over the payload header", {0, 1, 2, 3, 0}, 4, false},
        {"count one too low", {0, 1, 2, 3, 2}, 3, false},
    };
    for (const SCase& c : cases)
    {
        CPassDriver d(ThreeValues(), 2, 16);
        std::unique_ptr<CAllocationChecker> checker;
        ToLiveRanges(d, checker);
        CColorArray colors;
        SetColors(colors, c.colors);
        ASSERT_EQ(d.List()->RenameWithRegisters(colors), 1u) << c.name;
        const std::string faults = checker->Check(d, c.registerCount);
        EXPECT_EQ(faults.empty(), c.sound) << c.name << "\n" << faults;
    }
}

TEST(CAllocationCheckerTest, FollowsPhisOverBranchesLoopsAndCalls)
{
    // Every live range in a register (or flag) of its own is sound on the pass programs of one
    // function (straight lines, an if/else, a loop with a break and a continue), phi webs
    // included; one register fewer than the highest named is caught.
    for (const SPassProgram& program : PassPrograms())
    {
        SCOPED_TRACE(program.name);
        std::unique_ptr<CPassDriver> d = MakeDriver(program);
        std::unique_ptr<CAllocationChecker> checker;
        ToLiveRanges(*d, checker);
        CColorArray colors;
        for (unsigned int i = 0; i < d->Symbols()->GetNumLiveRanges(); ++i)
        {
            ASSERT_TRUE(colors.SetElement(i, i));
        }
        ASSERT_EQ(d->List()->RenameWithRegisters(colors), 1u);
        unsigned int highest = 0;
        for (unsigned int f = 0; f < d->List()->GetFunctionCount(); ++f)
            for (unsigned int b = 0; b < d->Graph(f)->GetNumBasicBlocks(); ++b)
            {
                auto& code = d->Graph(f)->GetBasicBlock(b)->GetInstructionList();
                for (auto it = code.Begin(); it != code.End(); ++it)
                {
                    for (unsigned int k = 0; k < (*it)->GetNumRawSources(); ++k)
                    {
                        highest = std::max(highest, (*it)->GetRawSource(k));
                    }
                    for (unsigned int k = 0; k < (*it)->GetNumRawDestinations(); ++k)
                    {
                        highest = std::max(highest, (*it)->GetRawDestination(k));
                    }
                }
            }
        EXPECT_EQ(checker->Check(*d, highest + 1, highest + 1), "") << DumpFunctions(*d);
        EXPECT_NE(checker->Check(*d, highest, highest), "");
    }
}

// The call program: main reads r1 after its first call, and the called function reads r1 into
// its value t (r13) and then no more. Every live range in a register of its own is sound; t
// given r1 is caught after the call in main, though the called function itself never reads
// r1 again, and t given the register of the function's other sum (live until t is read) is
// caught inside the function, in each of its two calls.
TEST(CAllocationCheckerTest, FollowsValuesIntoAndOutOfCalls)
{
    const std::vector<SPassProgram> programs = PassPrograms();
    const auto program =
        std::find_if(programs.begin(), programs.end(),
                     [](const SPassProgram& p) { return p.functions.size() == 2; });
    ASSERT_NE(program, programs.end());
    struct SCase
    {
        const char* name;
        int tColour;       // -1: its own number; -2: the other sum's colour
        const char* fault; // in the first fault line; "" for none
    };
    const SCase cases[] = {
        {"every live range its own register", -1, ""},
        {"t over r1, read by main after the call", 1, "function 0"},
        {"t over the other sum", -2, "function 1"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CPassDriver> d = MakeDriver(*program);
        std::unique_ptr<CAllocationChecker> checker;
        ToLiveRanges(*d, checker);
        // The called function's two sums and the product, in order.
        std::vector<const CGen4LIRInstruction*> arithmetic;
        for (unsigned int b = 0; b < d->Graph(1)->GetNumBasicBlocks(); ++b)
        {
            auto& code = d->Graph(1)->GetBasicBlock(b)->GetInstructionList();
            for (auto it = code.Begin(); it != code.End(); ++it)
            {
                if ((*it)->GetNumRawSources() == 2 && (*it)->GetNumRawDestinations() == 1)
                {
                    arithmetic.push_back(*it);
                }
            }
        }
        ASSERT_EQ(arithmetic.size(), 3u) << DumpFunctions(*d);
        const unsigned int sum = arithmetic[0]->GetRawDestination(0);
        const unsigned int t = arithmetic[1]->GetRawDestination(0);
        ASSERT_EQ(arithmetic[2]->GetRawSource(1), t);
        CColorArray colors;
        unsigned int count = d->Symbols()->GetNumLiveRanges();
        for (unsigned int i = 0; i < count; ++i)
        {
            ASSERT_TRUE(colors.SetElement(i, i));
        }
        if (c.tColour != -1)
        {
            colors.SetElement(t, c.tColour == -2 ? sum : unsigned(c.tColour));
        }
        ASSERT_EQ(d->List()->RenameWithRegisters(colors), 1u);
        const std::string faults = checker->Check(*d, count, count);
        if (*c.fault == 0)
        {
            EXPECT_EQ(faults, "") << DumpFunctions(*d);
        }
        else
        {
            EXPECT_EQ(faults.compare(0, strlen(c.fault), c.fault), 0) << faults;
        }
    }
}

TEST(CAllocationCheckerTest, SpillsAndFillsCarryValuesThroughTheirSlots)
{
    struct SCase
    {
        const char* name;
        bool spill;
        unsigned int fillSlot;
        bool sound;
    };
    // A's value goes to slot 3 after A and comes back into r2 before C, while B's value takes
    // r2 in between: sound only when the spill is there and the fill reads slot 3.
    const SCase cases[] = {
        {"round trip", true, 3, true},
        {"dropped spill", false, 3, false},
        {"fill from the wrong slot", true, 4, false},
    };
    for (const SCase& c : cases)
    {
        Ref<CGen4LIRInstruction> spill = MakeOwned(Op("SPILL").Src(R(2)));
        Ref<CGen4LIRInstruction> fill = MakeOwned(Op("FILL").Dst(R(2)));
        Ref<CGen4LIRInstruction> move = MakeOwned(Copy(3, 2));
        CPassDriver d(ThreeValues(), 2, 16);
        std::unique_ptr<CAllocationChecker> checker;
        ToLiveRanges(d, checker);
        CColorArray colors;
        // A and B both in r2; C in r2.
        SetColors(colors, {0, 1, 2, 2, 2});
        ASSERT_EQ(d.List()->RenameWithRegisters(colors), 1u);
        // A; spill r2; B; move r3 <- r2; fill r2; C r2 <- r2, r3 -- B's value reaches C
        // through r3 (C's second source renamed to r3 below).
        CGen4LIRBasicBlock& block = *d.Graph(0)->GetEntryNode();
        auto it = block.GetInstructionList().Begin();
        ++it; // at B
        if (c.spill)
        {
            ASSERT_EQ(block.AddInstructionBefore(it, spill.get()), 1u);
        }
        ++it; // at C
        ASSERT_EQ(block.AddInstructionBefore(it, move.get()), 1u);
        ASSERT_EQ(block.AddInstructionBefore(it, fill.get()), 1u);
        (*it)->SetRawSource(1, 3);
        std::map<const CGen4LIRInstruction*, CAllocationChecker::SSpillFill> scratch;
        scratch[spill.get()] = {CAllocationChecker::SSpillFill::Spill, 3};
        scratch[fill.get()] = {CAllocationChecker::SSpillFill::Fill, c.fillSlot};
        checker->spillFill = [&](const CGen4LIRInstruction& in)
        {
            auto found = scratch.find(&in);
            return found == scratch.end() ? CAllocationChecker::SSpillFill() : found->second;
        };
        const std::string faults = checker->Check(d, 4);
        EXPECT_EQ(faults.empty(), c.sound) << c.name << "\n" << faults;
        // The added instructions leave the block before their references go.
        for (auto at = block.GetInstructionList().Begin(); at != block.GetInstructionList().End();)
        {
            auto next = at;
            ++next;
            if (*at == spill.get() || *at == fill.get() || *at == move.get())
            {
                block.GetInstructionList().Remove(at);
            }
            at = next;
        }
    }
}
