// Tests of instruction reordering: a load moves up to just after its source's definition, one
// with a flag source stays, the load budget stops later loads but not splits, a producer of a
// render-target write's source sinks to just before it unless something in between reads it,
// meaning and SSA form on the pass programs, and allocation failure.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "support/lir/LIRAnsweringInstruction.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/LIRSplitJoinFamilies.h"
#include "support/lir/LIRUniformPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
constexpr unsigned int kBudget = 128;

// A buffer load into r<d> at r<a>.x, header r1.
Ins Load(unsigned int d, unsigned int a)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE, GEN4_CPIL_OPCODE_LOAD, 8)
        .Dst(R(d))
        .Src(R(a).Swizzle("x"))
        .Src(R(1));
}

Ins Mul(unsigned int d, unsigned int a, unsigned int b)
{
    return CP(GEN4_CPIL_OPCODE_FMUL).Dst(R(d)).Src(R(a)).Src(R(b));
}

RETVAL Reorder(CPassDriver& d, unsigned int grfBudget = kBudget)
{
    return d.List()->ReorderInstructions(d.RegisterCount(), d.ExecutionSize(), grfBudget,
                                         d.Symbols());
}

// The main function's lines after the pass, on the program in SSA form with its live sets.
std::vector<std::string> Reordered(std::vector<Ins> lir, unsigned int grfBudget = kBudget)
{
    CPassDriver d(std::move(lir), 4, 40);
    EXPECT_EQ(d.ToSSA(), 1u);
    EXPECT_EQ(d.Dataflow(), 1u);
    EXPECT_EQ(Reorder(d, grfBudget), 1u);
    EXPECT_EQ(CheckSSAForm(d), "") << DumpFunction(d, 0);
    return Lines(d);
}

// The index of the first line that starts with the text.
int IndexOf(const std::vector<std::string>& lines, const std::string& start)
{
    for (unsigned int i = 0; i < lines.size(); ++i)
    {
        if (lines[i].compare(0, start.size(), start) == 0)
        {
            return int(i);
        }
    }
    return -1;
}
} // namespace

TEST(CGen4LIRReordering, ALoadMovesUpToJustAfterItsSource)
{
    // The load at index 7 reads the value the multiply at index 3 defines: it moves to index 4.
    const std::vector<std::string> lines =
        Reordered({Mul(10, 0, 0), Mul(11, 0, 1), Mul(12, 1, 1), Mul(13, 2, 3), Mul(14, 10, 11),
                   Mul(15, 12, 0), Mul(16, 14, 15), Load(17, 13), Out().Src(R(16)).Src(R(17))});
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(IndexOf(lines, "LOAD"), 4) << ::testing::PrintToString(lines);
}

TEST(CGen4LIRReordering, FlagOperandsAndTheBudgetKeepLoadsInPlace)
{
    // A load with a flag source never moves.
    std::vector<std::string> lines =
        Reordered({Mul(10, 0, 0), Mul(11, 0, 1), Mul(12, 10, 11),
                   Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE, GEN4_CPIL_OPCODE_LOAD, 8)
                       .Generic()
                       .Name("FLAGLOAD")
                       .Dst(R(13))
                       .FlagSrc(F(3))
                       .Src(R(0))
                       .Src(R(1)),
                   Out().Src(R(12)).Src(R(13))});
    EXPECT_EQ(IndexOf(lines, "FLAGLOAD"), int(lines.size()) - 2) << ::testing::PrintToString(lines);

    // Budget 4: the first load's two source registers use up the half of 2; the second stays.
    lines = Reordered({Mul(10, 0, 0), Mul(11, 0, 1), Mul(12, 10, 11), Mul(13, 12, 12), Load(14, 10),
                       Load(15, 10), Out().Src(R(13)).Src(R(14)).Src(R(15))},
                      4);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1].compare(0, 4, "LOAD"), 0) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[5].compare(0, 4, "LOAD"), 0) << ::testing::PrintToString(lines);
    // A split after them still moves up.
    lines = Reordered({Mul(10, 0, 0), Mul(11, 0, 1), Mul(12, 10, 11), Mul(13, 12, 12), Load(14, 10),
                       Load(15, 10), Split(GEN4_COMMONIL_OPCODE_SPLITREG, 8, 0, 2, 1, {16, 17}),
                       Out().Src(R(13)).Src(R(14)).Src(R(15)).Src(R(16)).Src(R(17))},
                      4);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1].compare(0, 5, "SPLIT"), 0) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[6].compare(0, 4, "LOAD"), 0) << ::testing::PrintToString(lines);
    // With the whole budget both move up.
    lines = Reordered({Mul(10, 0, 0), Mul(11, 0, 1), Mul(12, 10, 11), Mul(13, 12, 12), Load(14, 10),
                       Load(15, 10), Out().Src(R(13)).Src(R(14)).Src(R(15))});
    EXPECT_EQ(lines[1].compare(0, 4, "LOAD"), 0) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[2].compare(0, 4, "LOAD"), 0) << ::testing::PrintToString(lines);
}

// A render-target write that the evaluator records as an output.
Ins RenderTargetWrite(std::vector<Reg> sources)
{
    Ins write = Ins(GEN4_LIR_INSTRUCTION_TYPE_PS_WRITE_RT, 0, 8)
                    .Generic()
                    .Answers(CAnsweringInstruction::OUTPUT)
                    .Name("RTWRITE");
    for (const Reg& r : sources)
    {
        write.Src(r);
    }
    return write;
}

TEST(CGen4LIRReordering, RenderTargetProducersSinkUnlessReadInBetween)
{
    const auto run = [](bool readInBetween)
    {
        CPassDriver d({Mul(10, 0, 0), Mul(11, 0, 1), Mul(12, 1, 1),
                       Mul(13, readInBetween ? 12 : 2, 3), Mul(14, 13, 10),
                       RenderTargetWrite({R(12), R(14)}), Out().Src(R(11))},
                      4, 40);
        EXPECT_EQ(d.ToSSA(), 1u);
        SDataflowSteps steps;
        steps.dead = false;
        EXPECT_EQ(d.Dataflow(steps), 1u);
        EXPECT_EQ(Reorder(d), 1u);
        return Lines(d);
    };
    std::vector<std::string> lines = run(false);
    EXPECT_EQ(IndexOf(lines, "FMUL (8) r6 <- r1, r1"), 4) << ::testing::PrintToString(lines);
    EXPECT_EQ(IndexOf(lines, "RTWRITE"), 5);
    lines = run(true);
    EXPECT_EQ(IndexOf(lines, "FMUL (8) r6 <- r1, r1"), 2) << ::testing::PrintToString(lines);
}

TEST(CGen4LIRReordering, KeepsMeaningAndFailsCleanly)
{
    // The live sets the pass starts from, without a second round of init instructions.
    SDataflowSteps steps;
    steps.inits = false;
    const auto pass = [steps](CPassDriver& d)
    {
        RETVAL result = d.Dataflow(steps);
        return result == 1 ? Reorder(d) : result;
    };
    ExpectPassKeepsMeaning("reordering", pass, MAPPINGS_REFRESHED);
    ExpectPassKeepsMeaning("reordering", pass, MAPPINGS_REFRESHED, UniformPassPrograms());
    // A small budget: most loads stay.
    ExpectPassKeepsMeaning(
        "reordering at the budget",
        [steps](CPassDriver& d)
        {
            RETVAL result = d.Dataflow(steps);
            return result == 1 ? Reorder(d, 6) : result;
        },
        MAPPINGS_REFRESHED, UniformPassPrograms());
    ExpectPassFailsCleanly([](CPassDriver& d) { return Reorder(d); }, PassPrograms(),
                           [steps](CPassDriver& d) { return d.Dataflow(steps); });
}

TEST(CGen4LIRReordering, ALoadNeverMovesAboveALabel)
{
    // The load's sources are available from the start: it stops right after the label.
    const std::vector<std::string> lines =
        Reordered({Mul(10, 0, 0), Mul(11, 0, 1), Label(5), Mul(12, 10, 11), Mul(13, 12, 12),
                   Load(14, 0), Out().Src(R(13)).Src(R(14))});
    const int label = IndexOf(lines, "LABEL");
    ASSERT_GE(label, 0) << ::testing::PrintToString(lines);
    EXPECT_EQ(IndexOf(lines, "LOAD"), label + 1) << ::testing::PrintToString(lines);
}

// The write at index 9 reads the multiply at index 2 and the one at index 8: the first sinks
// to index 8 when nothing in between reads it, and stays when something does; a join or a
// split (each standing right after its sources) never sinks.
TEST(CGen4LIRReordering, RenderTargetProducerAtIndexTwoSinksToIndexEight)
{
    const auto run = [](std::vector<Ins> first, bool readInBetween, Reg source)
    {
        std::vector<Ins> lir = {Mul(13, readInBetween ? 12 : 2, 3), Mul(14, 13, 10),
                                Mul(15, 14, 0), Mul(16, 15, 1), Mul(17, 16, 16), Mul(18, 17, 0),
                                RenderTargetWrite({source, R(18)}), Out().Src(R(11))};
        lir.insert(lir.begin(), first.begin(), first.end());
        CPassDriver d(std::move(lir), 4, 40);
        EXPECT_EQ(d.ToSSA(), 1u);
        SDataflowSteps steps;
        steps.dead = false;
        EXPECT_EQ(d.Dataflow(steps), 1u);
        EXPECT_EQ(Reorder(d), 1u);
        EXPECT_EQ(CheckSSAForm(d), "") << DumpFunction(d, 0);
        return Lines(d);
    };
    std::vector<std::string> lines = run({Mul(10, 0, 0), Mul(11, 0, 1), Mul(12, 1, 1)}, false, R(12));
    ASSERT_EQ(IndexOf(lines, "RTWRITE"), 9) << ::testing::PrintToString(lines);
    EXPECT_EQ(IndexOf(lines, "FMUL (8) r6 <- r1, r1"), 8) << ::testing::PrintToString(lines);
    lines = run({Mul(10, 0, 0), Mul(11, 0, 1), Mul(12, 1, 1)}, true, R(12));
    EXPECT_EQ(IndexOf(lines, "FMUL (8) r6 <- r1, r1"), 2) << ::testing::PrintToString(lines);
    lines = run({Mul(10, 0, 0), Mul(11, 0, 1), Join(8, 12, 2, 1, {10, 11})}, false, R(12, 2));
    EXPECT_EQ(IndexOf(lines, "JOIN"), 2) << ::testing::PrintToString(lines);
    lines = run({Mul(10, 0, 0), Join(8, 20, 2, 1, {10, 0}),
                 Split(GEN4_COMMONIL_OPCODE_SPLITREG, 8, 20, 2, 1, {12, 11})},
                false, R(12));
    EXPECT_EQ(IndexOf(lines, "SPLIT"), 2) << ::testing::PrintToString(lines);
}

// A register neither live into the block nor defined in it before (its position is not
// available) keeps the load reading it in place; the same load of a live-in register moves.
TEST(CGen4LIRReordering, AnUnavailableRegisterPinsItsReaders)
{
    CPassDriver d({Mul(10, 0, 0), Mul(11, 0, 1), Mul(12, 10, 11), Load(13, 2), Load(14, 3),
                   Out().Src(R(12)).Src(R(13)).Src(R(14))},
                  4, 40);
    ASSERT_EQ(d.ToSSA(), 1u);
    ASSERT_EQ(d.Dataflow(), 1u);
    CGen4LIRBasicBlock* block = d.Graph(0)->GetEntryNode();
    ASSERT_TRUE(block->GetRegLiveInSet().IsSet(3));
    ASSERT_TRUE(block->GetRegLiveInSet().UnSet(3));
    ASSERT_EQ(Reorder(d), 1u);
    const std::vector<std::string> lines = Lines(d);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(IndexOf(lines, "LOAD (8) r7 <- r2"), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(IndexOf(lines, "LOAD (8) r8 <- r3"), 4) << ::testing::PrintToString(lines);
}

// Samples and loads moving up to a label and past computations, splits and joins moving up,
// and render-target producers sinking, at the whole budget and at small ones: the program
// outputs what it did (the loaded values included) and stays in SSA form.
TEST(CGen4LIRReordering, MovesNextToLabelsAndAtTheBudgetKeepMeaning)
{
    const std::vector<Ins> program = {
        CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(10)).Src(R(2)).Imm(1u),
        Mul(11, 0, 1),
        CP(GEN4_CPIL_OPCODE_FADD).Dst(R(12)).Src(R(11)).Src(R(0)),
        Load(13, 10),
        Join(8, 20, 2, 1, {11, 12}),
        Mul(14, 12, 12),
        Split(GEN4_COMMONIL_OPCODE_SPLITREG, 8, 20, 2, 1, {15, 16}),
        Label(5),
        CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(17)).Src(R(2)).Imm(2u),
        Mul(18, 13, 14),
        CP(GEN4_CPIL_OPCODE_FADD).Dst(R(19)).Src(R(15)).Src(R(16)),
        Load(21, 17),
        Load(24, 10),
        Mul(22, 0, 0),
        CP(GEN4_CPIL_OPCODE_FADD).Dst(R(23)).Src(R(19)).Src(R(1)),
        RenderTargetWrite({R(18), R(22), R(21)}),
        Out().Src(R(23)).Src(R(24)),
    };
    unsigned int moved = 0;
    for (unsigned int grfBudget : {kBudget, 4u, 2u})
    {
        SCOPED_TRACE("budget " + std::to_string(grfBudget));
        CPassDriver before(program, 4, 40);
        const std::string meaning = BufferMeaning(before, {0});
        ASSERT_EQ(meaning.find("stopped"), std::string::npos) << meaning;
        CPassDriver d(program, 4, 40);
        ASSERT_EQ(d.ToSSA(), 1u);
        SDataflowSteps steps;
        steps.inits = false;
        ASSERT_EQ(d.Dataflow(steps), 1u);
        const std::vector<std::string> lines = Lines(d);
        ASSERT_EQ(Reorder(d, grfBudget), 1u);
        moved += Lines(d) != lines ? 1 : 0;
        // A label still opens its block: nothing moved above it.
        EXPECT_EQ(IndexOf(Lines(d), "LABEL"), IndexOf(lines, "LABEL"));
        d.List()->RefreshSSAMappingTable(d.Table());
        EXPECT_EQ(BufferMeaning(d, {0}), meaning) << DumpFunction(d, 0);
        EXPECT_EQ(CheckSSAForm(d), "") << DumpFunction(d, 0);
    }
    EXPECT_EQ(moved, 3u);
}
