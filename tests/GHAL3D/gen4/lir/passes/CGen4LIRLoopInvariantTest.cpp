// Tests of loop-invariant code motion: the pressure limit, what is hoisted out of one loop and
// out of nested loops (with the copies left behind), what never moves, a value of a nested
// loop keeping its reader in place, the pressure cost of a two-register destination, scratch
// reads next to scratch writes, meaning and SSA form on the pass programs and on nested loops,
// and allocation failure.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRDataMovementFamily.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/LIRSplitJoinFamilies.h"
#include "support/lir/LIRUniformPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
constexpr unsigned int kGranule = 16;
constexpr unsigned int kBudget = 128;

Ins Mul(unsigned int d, unsigned int a, unsigned int b)
{
    return CP(GEN4_CPIL_OPCODE_FMUL).Dst(R(d)).Src(R(a)).Src(R(b));
}

Ins Add(unsigned int d, unsigned int a, unsigned int b)
{
    return CP(GEN4_CPIL_OPCODE_FADD).Dst(R(d)).Src(R(a)).Src(R(b));
}

Ins Step(unsigned int counter)
{
    return CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(counter)).Src(R(counter)).Imm(1u);
}

// Leaves the loop of the break label once the counter reaches the limit register.
std::vector<Ins> BreakAt(unsigned int counter, unsigned int limit, unsigned int flag,
                         unsigned int label)
{
    return {CPCmp(GEN4_CPIL_OPCODE_ICMP, SHADER_COMPARISON_GE).FlagDst(F(flag)).Src(R(counter)).Src(R(limit)),
            FlowF(GEN4_COMMONIL_OPCODE_BREAK_F, flag, "xyzw", 8, label)};
}

std::vector<Ins> Concat(std::vector<std::vector<Ins>> parts)
{
    std::vector<Ins> all;
    for (std::vector<Ins>& part : parts)
    {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A loop counted by r10 up to r3 around a loop counted by r12 up to r2 + 1 (at least once).
// The inner body computes a product of payload registers (invariant for both loops), a
// product of that and a value of the outer body (invariant for both), and a sum that grows
// every iteration; after the inner loop the outer body reads that sum, which changes from one
// iteration to the next.
std::vector<Ins> NestedLoops()
{
    return Concat({
        {CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(10)).Imm(0u),
         CP(GEN4_CPIL_OPCODE_MOV).Dst(R(20)).Src(R(0)), Loop(), Label(1), Mul(11, 1, 1),
         CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(12)).Imm(0u), Loop(), Label(3), Add(13, 0, 1),
         Mul(14, 13, 11), Step(12), Add(20, 20, 14), Add(15, 20, 1),
         CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(21)).Src(R(2)).Imm(1u)},
        BreakAt(12, 21, 16, 4),
        {EndLoop(3), Label(4), Mul(17, 15, 0), Add(18, 17, 11), Step(10)},
        BreakAt(10, 3, 19, 2),
        {EndLoop(1), Label(2), Out().Src(R(20)).Src(R(18)).Src(R(11)).Src(R(14))},
    });
}

// One loop whose body holds the instruction under test (reading payload registers only),
// its reader, and a counter; the reader's result leaves the loop.
std::vector<Ins> OneLoop(std::vector<Ins> tested, const std::vector<unsigned int>& read = {22},
                         std::vector<Ins> before = {})
{
    std::vector<Ins> body = Concat({before, {CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(10)).Imm(0u), Loop(),
                                           Label(1)},
                                  tested, {Step(10)}});
    Ins out = Out().Src(R(10));
    for (unsigned int r : read)
    {
        out.Src(R(r));
    }
    return Concat({body, BreakAt(10, 3, 19, 2), {EndLoop(1), Label(2), out}});
}

// The back end's preparation: the dataflow step over the values (without a second round of
// init instructions, and keeping what no output reads), every instruction numbered afresh and the definitions mapped with their
// places.
RETVAL Prepare(CPassDriver& d)
{
    SDataflowSteps steps;
    steps.inits = false;
    steps.dead = false;
    const RETVAL result = d.Dataflow(steps);
    return result == 1 ? d.NumberInstructions() : result;
}

RETVAL Licm(CPassDriver& d, unsigned int granule = kGranule, unsigned int budget = kBudget)
{
    return d.List()->LoopInvariantCodeMotion(d.Symbols(), d.Table(), granule, budget);
}

// The main function's lines after the pass, the program in SSA form and prepared.
std::vector<std::string> Hoisted(std::vector<Ins> lir, unsigned int granule = kGranule,
                                 unsigned int budget = kBudget)
{
    CPassDriver d(std::move(lir), 4, 40);
    d.AddUnwrittenDestinationsAsSources();
    EXPECT_EQ(d.ToSSA(), 1u);
    EXPECT_EQ(Prepare(d), 1u);
    EXPECT_EQ(Licm(d, granule, budget), 1u);
    d.List()->RefreshSSAMappingTable(d.Table());
    EXPECT_EQ(CheckSSAForm(d), "") << DumpFunction(d, 0);
    return Lines(d);
}

// The index of the first line from `from` on that holds the text, -1 when none does.
int IndexOf(const std::vector<std::string>& lines, const std::string& text, unsigned int from = 0)
{
    for (unsigned int i = from; i < lines.size(); ++i)
    {
        if (lines[i].find(text) != std::string::npos)
        {
            return int(i);
        }
    }
    return -1;
}

// How many lines in [from, to) hold the text.
unsigned int CountOf(const std::vector<std::string>& lines, const std::string& text,
                     unsigned int from = 0, unsigned int to = ~0u)
{
    unsigned int count = 0;
    for (unsigned int i = from; i < lines.size() && i < to; ++i)
    {
        count += lines[i].find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

// The programs of the meaning checks: the pass programs and the nested loops.
std::vector<SPassProgram> LoopPrograms()
{
    std::vector<SPassProgram> programs = PassPrograms();
    programs.push_back({"nested loops", {{0, NestedLoops()}}, {}, 8});
    programs.push_back(
        {"a join and its readers in a loop",
         {{0, OneLoop({Join(8, 22, 2, 1, {0, 1}), Mul(24, 22, 1), Mul(25, 23, 0), Add(26, 25, 10)},
                      {24, 25, 26})}},
         {},
         8});
    return programs;
}
} // namespace


TEST(CGen4LIRLoopInvariant, TheLimitIsTheHighestPressureRoundedUpToTheGranuleAtMostTheBudget)
{
    struct SCase
    {
        unsigned int highest, granule, budget, limit;
    };
    const SCase cases[] = {
        {40, 16, 128, 48},  // pressures 20 and 40
        {32, 16, 128, 32},  // pressures 20 and 32: the second is not below the limit
        {130, 16, 128, 128}, // above the budget
        {1, 16, 128, 16},
        {9, 9, 128, 9},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(CGen4LIRControlFlowGraph::LoopPressureLimit(c.highest, c.granule, c.budget),
                  c.limit)
            << c.highest << " / " << c.granule;
    }
}

// Out of the inner loop: the sum of payload registers, the product of it and the outer
// body's product, and the inner limit; out of the outer loop: the outer body's product and,
// again, what came out of the inner loop (without a second copy). The reader of the inner
// loop's running sum stays after the inner loop.
TEST(CGen4LIRLoopInvariant, HoistsOutOfNestedLoopsLeavingOneCopyEach)
{
    const std::vector<std::string> lines = Hoisted(NestedLoops());
    const int outerLoop = IndexOf(lines, "LOOP (8)");
    ASSERT_GT(outerLoop, 0) << ::testing::PrintToString(lines);
    const std::vector<std::string> before(lines.begin(), lines.begin() + outerLoop);
    EXPECT_EQ(IndexOf(before, "<- r1, r1"), 2) << ::testing::PrintToString(lines);
    EXPECT_EQ(IndexOf(before, "FADD (8)"), 3);
    EXPECT_EQ(IndexOf(before, "FMUL (8)", 3), 4);
    EXPECT_EQ(IndexOf(before, "ADD_I (8)"), 5);
    EXPECT_EQ(outerLoop, 6);
    EXPECT_EQ(CountOf(lines, "COPYREG"), 4u);
    // The product of the two hoisted values reads both of them directly.
    const std::string product = lines[4];
    EXPECT_NE(product.find(lines[2].substr(9, 3)), std::string::npos) << product;
    EXPECT_NE(product.find(lines[3].substr(9, 3)), std::string::npos) << product;
    // After the inner loop: its running sum's reader and everything else stay.
    const int after = IndexOf(lines, "LABEL (0) <- #0x4");
    ASSERT_GT(after, outerLoop);
    EXPECT_EQ(IndexOf(lines, "FMUL (8)", unsigned(after)), after + 1);
    EXPECT_EQ(IndexOf(lines, "FADD (8)", unsigned(after)), after + 2);
}

TEST(CGen4LIRLoopInvariant, SomeInstructionsNeverMove)
{
    struct SCase
    {
        const char* what;
        std::vector<Ins> tested;
    };
    const std::vector<Ins> flag = {CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE)
                                       .FlagDst(F(27))
                                       .Src(R(2))
                                       .Imm(0u)};
    const SCase cases[] = {
        {"an immediate move", {CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(22)).Imm(3u)}},
        {"a copy", {Copy(22, 1)}},
        {"a predicated move", {CP(GEN4_CPIL_OPCODE_FMOV).FlagSrc(F(27)).Dst(R(22)).Src(R(0))}},
        {"a flag destination",
         {CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE).FlagDst(F(22)).Src(R(2)).Imm(0u)}},
        {"partial precision", {Mul(22, 0, 1).PartialPrecision()}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> lines = Hoisted(OneLoop(c.tested, {22}, flag));
        EXPECT_EQ(CountOf(lines, "COPYREG") - (std::string(c.what) == "a copy" ? 1 : 0), 0u)
            << ::testing::PrintToString(lines);
        // Before the loop start only the counter's start (and the flag) stand.
        const int loop = IndexOf(lines, "LOOP (8)");
        ASSERT_GT(loop, 0) << ::testing::PrintToString(lines);
        EXPECT_NE(lines[loop - 1].find("#0x0 {"), std::string::npos)
            << ::testing::PrintToString(lines);
    }
    // The phi of the counter never moves either: after the loop start stand the phi and the
    // label.
    const std::vector<std::string> lines = Hoisted(OneLoop({Mul(22, 0, 1)}));
    const int loop = IndexOf(lines, "LOOP (8)");
    ASSERT_GT(loop, 0);
    EXPECT_EQ(lines[loop + 1].compare(0, 3, "PHI"), 0) << ::testing::PrintToString(lines);
}

// The loop's pressure, by hand: the block of its body has 6 registers live out (payload
// registers 0, 1 and 3, the counter and the two products read after the loop), its break
// reads a flag not live (7), and walking back nothing raises it further; the loop-end block
// has 6. So the pressure is 7.
TEST(CGen4LIRLoopInvariant, PressureDecidesWhatMoves)
{
    // The join (two registers) reads payload registers, the first product reads the join, the
    // second payload registers.
    const std::vector<Ins> body = {Join(8, 22, 2, 1, {0, 1}), Mul(24, 22, 1), Mul(25, 0, 0)};
    const auto run = [&body](unsigned int granule, unsigned int budget)
    { return Hoisted(OneLoop(body, {24, 25}), granule, budget); };
    // Limit 8: the join would cost 2 and stays, its reader is rejected with it, the second
    // product costs 1 and moves.
    std::vector<std::string> lines = run(8, kBudget);
    int loop = IndexOf(lines, "LOOP (8)");
    EXPECT_EQ(loop, 2) << ::testing::PrintToString(lines);
    EXPECT_EQ(IndexOf(lines, "<- r0, r0"), 1);
    EXPECT_EQ(CountOf(lines, "COPYREG"), 1u);
    // Limit 9: the join moves, leaving one copy of two registers; then the pressure is at the
    // limit and the rest of the block stays.
    lines = run(9, kBudget);
    loop = IndexOf(lines, "LOOP (8)");
    EXPECT_EQ(loop, 2) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[1].compare(0, 4, "JOIN"), 0);
    EXPECT_EQ(CountOf(lines, "COPYREG"), 1u);
    EXPECT_EQ(CountOf(lines, "COPYREG (8) r["), 1u);
    // Limit 16: everything moves, the join's reader reading the join's new value.
    lines = run(kGranule, kBudget);
    loop = IndexOf(lines, "LOOP (8)");
    EXPECT_EQ(loop, 4) << ::testing::PrintToString(lines);
    EXPECT_EQ(CountOf(lines, "COPYREG"), 3u);
    const std::string join = lines[1];
    const std::string firstNew = join.substr(join.find("r[") + 2, join.find(',') - join.find("r[") - 2);
    EXPECT_NE(lines[2].find("<- r" + firstNew + ","), std::string::npos) << join << "\n" << lines[2];
    // At the limit, or at the budget, nothing moves.
    for (const std::pair<unsigned int, unsigned int>& limits :
         {std::make_pair(7u, kBudget), std::make_pair(kGranule, 7u), std::make_pair(kGranule, 6u)})
    {
        lines = run(limits.first, limits.second);
        EXPECT_EQ(IndexOf(lines, "LOOP (8)"), 1) << ::testing::PrintToString(lines);
        EXPECT_EQ(CountOf(lines, "COPYREG"), 0u);
    }
}

// A scratch read (of payload registers only) leaves a loop that writes no scratch; next to a
// scratch write in its loop, or in a loop around one that writes scratch, it stays, and the
// enclosing loop moves nothing at all.
TEST(CGen4LIRLoopInvariant, ScratchReadsStayWhereScratchIsWritten)
{
    const Ins read = Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT,
                         GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_I, 8)
                         .Dst(R(22))
                         .Src(R(1))
                         .Imm(0u);
    const Ins write = Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT,
                          GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I, 8)
                          .Src(R(1))
                          .Src(R(0))
                          .Imm(1u);
    std::vector<std::string> lines = Hoisted(OneLoop({read}));
    EXPECT_EQ(IndexOf(lines, "READBLOCKSCRATCHREG_I"), 1) << ::testing::PrintToString(lines);
    lines = Hoisted(OneLoop({read, write}));
    EXPECT_EQ(IndexOf(lines, "LOOP (8)"), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(CountOf(lines, "COPYREG"), 0u);
    // The write in an inner loop: the outer loop's read and product stay as well.
    lines = Hoisted(Concat({
        {CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(10)).Imm(0u), Loop(), Label(1), read, Mul(24, 0, 1),
         CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(12)).Imm(0u), Loop(), Label(3), write, Step(12)},
        BreakAt(12, 2, 16, 4),
        {EndLoop(3), Label(4), Step(10)},
        BreakAt(10, 3, 19, 2),
        {EndLoop(1), Label(2), Out().Src(R(22)).Src(R(24))},
    }));
    EXPECT_EQ(IndexOf(lines, "LOOP (8)"), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(CountOf(lines, "COPYREG"), 0u);
}

TEST(CGen4LIRLoopInvariant, WithoutLoopsNothingChanges)
{
    CPassDriver d({Mul(10, 0, 1), Add(11, 10, 0), Out().Src(R(11))}, 4, 40);
    ASSERT_EQ(d.ToSSA(), 1u);
    ASSERT_EQ(Prepare(d), 1u);
    const std::string before = DumpFunction(d, 0);
    EXPECT_EQ(Licm(d), 1u);
    EXPECT_EQ(DumpFunction(d, 0), before);
    // A granule of 0 is refused.
    EXPECT_EQ(Licm(d, 0), 2u);
}

TEST(CGen4LIRLoopInvariant, KeepsMeaningAndFailsCleanly)
{
    const auto pass = [](CPassDriver& d)
    {
        const RETVAL result = Prepare(d);
        return result == 1 ? Licm(d) : result;
    };
    EXPECT_GE(ExpectPassKeepsMeaning("loop-invariant code motion", pass, MAPPINGS_REFRESHED,
                                     LoopPrograms()),
              3u);
    ExpectPassFailsCleanly([](CPassDriver& d) { return Licm(d); }, LoopPrograms(), Prepare, 10);
}
