// Tests that live ranges and the interference graph keep meaning: on the pass programs and on
// seeded random SSA programs, with and without the optimisation passes run first, the live
// ranges that Renumber and BuildCoalesce make and the graph's edges are checked against the
// point-level liveness reference (two values live at one point share a live range only when
// one is a copy of the other, and otherwise interfere), and the pass programs compute the same
// outputs once renamed with their live ranges.
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRGraphDump.h"
#include "support/lir/LIRPassDriver.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/LIRRandomProgram.h"
#include "support/lir/LIRReferenceLiveness.h"
#include "support/lir/LIRSplitJoinFamilies.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
constexpr unsigned int kPayload = kRandomStatementPayload;
constexpr unsigned int kVirtuals = kRandomStatementVirtuals;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// The live sets a pass that reads them starts from: the dataflow step over the values,
// without a second round of init instructions.
SDataflowSteps PassSets()
{
    SDataflowSteps steps;
    steps.inits = false;
    return steps;
}

// The optimisation passes that run on the SSA form before live-range construction, one row
// each, in the back end's order; the mapping table is refreshed after each, as the back end
// does between passes. The passes still to come join the table as rows.
struct SPass
{
    const char* name;
    std::function<RETVAL(CPassDriver&)> run;
};

std::vector<SPass> OptimisationPasses()
{
    return {
        {"copy propagation", [](CPassDriver& d) { return d.List()->SSACopyPropagation(); }},
        {"value numbering",
         [](CPassDriver& d)
         {
             bool changed = false;
             return d.List()->ValueNumbering(d.ExecutionSize(), changed);
         }},
        {"constant folding", [](CPassDriver& d) { return d.List()->ConstantFolding(d.Table()); }},
        {"pattern replacement",
         [](CPassDriver& d) { return d.List()->PatternMatchReplace(d.Table()); }},
        {"load-buffer merging",
         [](CPassDriver& d)
         { return d.List()->MergeLoadBufferInstruction(&d.Decomposer(), d.Symbols()); }},
        {"reordering",
         [](CPassDriver& d)
         {
             const RETVAL result = d.Dataflow(PassSets());
             return Succeeded(result)
                        ? d.List()->ReorderInstructions(d.RegisterCount(), d.ExecutionSize(),
                                                        128, d.Symbols())
                        : result;
         }},
        // The random programs jump into and out of loops at will: the pass refuses a loop
        // whose head its LOOP block does not dominate (2) before it changes anything, and the
        // run goes on with the code as it was.
        {"loop-invariant code motion",
         [](CPassDriver& d)
         {
             RETVAL result = d.Dataflow(PassSets());
             result = Succeeded(result) ? d.NumberInstructions() : result;
             if (!Succeeded(result))
             {
                 return result;
             }
             const std::string before = DumpFunctions(d);
             result = d.List()->LoopInvariantCodeMotion(d.Symbols(), d.Table(), 16, 128);
             return result == 2 && DumpFunctions(d) == before ? RETVAL(1) : result;
         }},
    };
}

// No pass, each pass alone, and all of them in order.
std::vector<std::vector<SPass>> PassRuns()
{
    std::vector<std::vector<SPass>> runs = {{}};
    for (const SPass& pass : OptimisationPasses())
    {
        runs.push_back({pass});
    }
    runs.push_back(OptimisationPasses());
    return runs;
}

std::string Names(const std::vector<SPass>& run)
{
    std::string text;
    for (const SPass& pass : run)
    {
        text += (text.empty() ? "" : ", ") + std::string(pass.name);
    }
    return text.empty() ? "no pass" : text;
}

// The passes of a run, each followed by the mapping table rebuilt from the instructions.
RETVAL RunPasses(CPassDriver& d, const std::vector<SPass>& run)
{
    for (const SPass& pass : run)
    {
        const RETVAL result = pass.run(d);
        if (!Succeeded(result))
        {
            return result;
        }
        d.List()->RefreshSSAMappingTable(d.Table());
    }
    return 1;
}

// From SSA form on: the dataflow step over the values, the reference, live ranges and the
// graph with every coalescing switch on. webs: the phi webs' faults, live: the live ranges'
// ("" when none).
struct SFirstCycle
{
    std::string webs;
    std::string live;
};

SFirstCycle CheckFirstCycle(CPassDriver& d, bool joins = false)
{
    SKernelCompilerControls& controls = d.List()->GetControls();
    if (joins)
    {
        controls.Byte1 |= SKernelCompilerControls::COALESCING_THIRD;
    }
    if (d.Dataflow() != 1)
    {
        return {"", "the dataflow step failed"};
    }
    const SReferenceLiveness reference(d);
    const std::string webs = CheckPhiWebs(reference);
    if (d.Renumber() != 1)
    {
        return {webs, "Renumber failed"};
    }
    if (d.BuildCoalesce() != 1)
    {
        return {webs, "BuildCoalesce failed"};
    }
    return {webs, CheckLiveRanges(reference, d.Sets(), *d.Interference())};
}

unsigned int CountInstructions(const CPassDriver& d)
{
    unsigned int count = 0;
    for (unsigned int f = 0; f < d.List()->GetFunctionCount(); ++f)
    {
        const CGen4LIRControlFlowGraph* graph = d.Graph(f);
        for (unsigned int b = 0; graph != nullptr && b < graph->GetNumBasicBlocks(); ++b)
        {
            count += graph->GetBasicBlock(b)->GetNumInstructions();
        }
    }
    return count;
}

} // namespace

// A pass that leaves a phi web whose values are live at once breaks what live-range
// construction relies on: the web is one live range, so the check must show the fault there;
// every other program's live ranges must pass it. SSA construction alone never does it.
TEST(CGen4LIRLiveRanges, RandomProgramsAgainstTheReference)
{
    unsigned int checked = 0, ranges = 0, values = 0;
    std::map<std::string, unsigned int> brokenWebs;
    for (unsigned int seed = 1; seed <= 250 && !HasFailure(); ++seed)
    {
        for (const std::vector<SPass>& run : PassRuns())
        {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + Names(run));
            CPassDriver d(RandomStatementProgram(seed), kPayload, kVirtuals);
            ASSERT_EQ(d.Created(), 1u);
            d.AddUnwrittenDestinationsAsSources();
            // A main function whose entry is a loop head is left out, as in the SSA tests.
            if (d.Graph(0)->GetEntryNode()->GetNumPredecessorBlocks() != 0)
            {
                continue;
            }
            ASSERT_EQ(d.ToSSA(), 1u);
            ASSERT_EQ(RunPasses(d, run), 1u);
            const std::string before = DumpFunctions(d);
            const SFirstCycle result = CheckFirstCycle(d);
            if (result.webs.empty())
            {
                EXPECT_EQ(result.live, "") << before;
            }
            else
            {
                EXPECT_FALSE(run.empty()) << result.webs << before;
                EXPECT_NE(result.live, "") << result.webs << before;
                ++brokenWebs[Names(run)];
            }
            ++checked;
            ranges += d.Symbols()->GetNumLiveRanges();
            values += d.Symbols()->GetNumValues();
        }
    }
    EXPECT_GT(checked, 750u);
    EXPECT_LT(ranges, values); // phis and copies joined values
    for (const auto& broken : brokenWebs)
    {
        std::printf("[ info ] %s left %u random programs with a phi web live at once\n",
                    broken.first.c_str(), broken.second);
    }
}

// The lost copy: a copy of the loop's counter, taken before the counter steps, is read after
// the loop. Were the reader to read the counter's phi value in its place, that value would be
// live while the stepped counter (the same web, so the same live range) is too, and the reader
// would get the stepped counter. The copy stays: after every run of passes the webs and the
// live ranges pass the check, and renamed with its live ranges the program still outputs the
// counter before its step.
TEST(CGen4LIRLiveRanges, ACopyOfTheLoopCounterReadAfterTheLoopKeepsItsValue)
{
    for (const std::vector<SPass>& run : PassRuns())
    {
        SCOPED_TRACE(Names(run));
        CPassDriver d(
            {CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(10)).Imm(0u), Loop(), Label(1), Copy(11, 10),
             CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(10)).Src(R(1)),
             CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE).FlagDst(F(26)).Src(R(10)).Imm(0u),
             FlowF(GEN4_COMMONIL_OPCODE_BREAK_F, 26, "xyzw", 8, 2), EndLoop(1), Label(2),
             CP(GEN4_CPIL_OPCODE_FADD).Dst(R(12)).Src(R(11)).Src(R(1)), Out().Src(R(12))},
            kPayload, kVirtuals);
        d.AddUnwrittenDestinationsAsSources();
        const std::string meaning = Meaning(d);
        ASSERT_EQ(d.ToSSA(), 1u);
        ASSERT_EQ(RunPasses(d, run), 1u);
        const SFirstCycle result = CheckFirstCycle(d);
        EXPECT_EQ(result.webs, "");
        EXPECT_EQ(result.live, "") << DumpFunctions(d);
        ASSERT_EQ(d.RenameWithLiveRanges(), 1u);
        EXPECT_EQ(Meaning(d), meaning) << DumpFunctions(d);
    }
}

// A split into a phi web whose other value is a copy: r14 is a copy of r10 before the if and
// the first part of the pair r[12,13] inside it, so the web meets r10 at the copy and the
// pair at the split. The copy joins the web with r10, which dies there; r10 and the pair are
// live at once, so the split must not join the web with the pair's first register as well,
// which would leave r10 and r12 one live range. The check holds after every run of passes,
// and renamed with its live ranges the program still outputs what it did.
TEST(CGen4LIRLiveRanges, ASplitNeverJoinsAWebWithAPartItInterferesWith)
{
    for (const std::vector<SPass>& run : PassRuns())
    {
        SCOPED_TRACE(Names(run));
        CPassDriver d(
            {CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE).FlagDst(F(26)).Src(R(2)).Imm(0u),
             Copy(14, 10), FlowF(GEN4_COMMONIL_OPCODE_IF_F, 26, "xyzw", 8),
             Split(GEN4_COMMONIL_OPCODE_SPLITREG, 8, 12, 2, 1, {14, 15}),
             Flow(GEN4_COMMONIL_OPCODE_ENDIF, 8), Out().Src(R(14))},
            kPayload, kVirtuals);
        d.AddUnwrittenDestinationsAsSources();
        const std::string meaning = Meaning(d);
        ASSERT_EQ(d.ToSSA(), 1u);
        ASSERT_EQ(RunPasses(d, run), 1u);
        const SFirstCycle result = CheckFirstCycle(d);
        EXPECT_EQ(result.webs, "");
        EXPECT_EQ(result.live, "") << DumpFunctions(d);
        ASSERT_EQ(d.RenameWithLiveRanges(), 1u);
        EXPECT_EQ(Meaning(d), meaning) << DumpFunctions(d);
    }
}

// The pass programs (a loop, an if/else at sixteen channels, a call) after each run of passes:
// the check holds, and once the operands are renamed with their live ranges (payload
// registers keeping their numbers) every program computes what it computed before.
TEST(CGen4LIRLiveRanges, PassProgramsKeepTheirOutputsInLiveRanges)
{
    unsigned int removedCopies = 0;
    for (const SPassProgram& program : PassPrograms())
    {
        for (const std::vector<SPass>& run : PassRuns())
        {
            SCOPED_TRACE(std::string(program.name) + ", " + Names(run));
            std::unique_ptr<CPassDriver> d = MakeDriver(program);
            const std::string meaning = Meaning(*d);
            ASSERT_EQ(d->ToSSA(), 1u);
            ASSERT_EQ(RunPasses(*d, run), 1u);
            const unsigned int before = CountInstructions(*d);
            const SFirstCycle result = CheckFirstCycle(*d);
            EXPECT_EQ(result.webs, "");
            EXPECT_EQ(result.live, "") << DumpFunctions(*d);
            removedCopies += before - CountInstructions(*d);
            ASSERT_EQ(d->RenameWithLiveRanges(), 1u);
            EXPECT_EQ(Meaning(*d), meaning) << DumpFunctions(*d);
        }
    }
    EXPECT_GT(removedCopies, 0u);
}

// Copies of two payload registers on the two sides of an if: the passes leave the copies, so
// that the join's phi never reads the two payload registers themselves (live-range
// construction would refuse it, since the registers cannot be one live range). Coalescing
// then joins the phi's web with one payload register and keeps the other copy, the
// registers keeping their own live ranges; the check against the reference holds.
TEST(CGen4LIRLiveRanges, TwoPayloadRegistersNeverMeetAtAPhi)
{
    for (const std::vector<SPass>& run : PassRuns())
    {
        SCOPED_TRACE(Names(run));
        CPassDriver d(
            {CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE).FlagDst(F(26)).Src(R(2)).Imm(0u),
             FlowF(GEN4_COMMONIL_OPCODE_IF_F, 26, "xyzw", 8), Copy(10, 1),
             Flow(GEN4_COMMONIL_OPCODE_ELSE, 8), Copy(10, 3), Flow(GEN4_COMMONIL_OPCODE_ENDIF, 8),
             Out().Src(R(10))},
            kPayload, kVirtuals);
        ASSERT_EQ(d.ToSSA(), 1u);
        ASSERT_EQ(RunPasses(d, run), 1u);
        ASSERT_EQ(d.Dataflow(), 1u);
        bool payloadPhi = false;
        for (unsigned int b = 0; b < d.Graph(0)->GetNumBasicBlocks(); ++b)
        {
            CGen4LIRBasicBlock::CInstructionList& phis = d.Graph(0)->GetBasicBlock(b)->GetPhiList();
            for (auto it = phis.Begin(); it != phis.End(); ++it)
            {
                const CGen4LIRInstruction& phi = **it;
                payloadPhi =
                    payloadPhi || (phi.GetNumRawSources() == 2 && phi.GetRawSource(0) < kPayload &&
                                   phi.GetRawSource(1) < kPayload);
            }
        }
        EXPECT_FALSE(payloadPhi) << DumpFunctions(d);
        const SFirstCycle result = CheckFirstCycle(d);
        EXPECT_EQ(result.webs, "");
        EXPECT_EQ(result.live, "") << DumpFunctions(d);
        EXPECT_EQ(d.LiveRange(1), 1u);
        EXPECT_EQ(d.LiveRange(3), 3u);
        const std::string text = DumpFunctions(d);
        EXPECT_EQ(text.find("COPYREG"), text.rfind("COPYREG")) << "one copy left\n" << text;
        EXPECT_NE(text.find("COPYREG"), std::string::npos) << text;
    }
}
