// Tests of instruction reordering: a load moves up to just after its source's definition, one
// with a flag source stays, the load budget stops later loads but not splits, a producer of a
// render-target write's source sinks to just before it unless something in between reads it,
// meaning and SSA form on the pass programs, and allocation failure.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "support/lir/LIRAnsweringInstruction.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRPassPrograms.h"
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
    // With the whole budget both move up.
    lines = Reordered({Mul(10, 0, 0), Mul(11, 0, 1), Mul(12, 10, 11), Mul(13, 12, 12), Load(14, 10),
                       Load(15, 10), Out().Src(R(13)).Src(R(14)).Src(R(15))});
    EXPECT_EQ(lines[1].compare(0, 4, "LOAD"), 0) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[2].compare(0, 4, "LOAD"), 0) << ::testing::PrintToString(lines);
}

TEST(CGen4LIRReordering, RenderTargetProducersSinkUnlessReadInBetween)
{
    const auto run = [](bool readInBetween)
    {
        CPassDriver d({Mul(10, 0, 0), Mul(11, 0, 1), Mul(12, 1, 1),
                       Mul(13, readInBetween ? 12 : 2, 3), Mul(14, 13, 10),
                       Ins(GEN4_LIR_INSTRUCTION_TYPE_PS_WRITE_RT, 0, 8)
                           .Generic()
                           .Answers(CAnsweringInstruction::OUTPUT)
                           .Name("RTWRITE")
                           .Src(R(12))
                           .Src(R(14)),
                       Out().Src(R(11))},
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
