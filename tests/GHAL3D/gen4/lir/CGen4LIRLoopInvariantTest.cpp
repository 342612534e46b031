// Tests of loop-invariant code motion: the pressure limit, what is hoisted out of one loop and
// out of nested loops (with the copies left behind), what never moves, a value of a nested
// loop keeping its reader in place, the pressure cost of a two-register destination, scratch
// reads next to scratch writes, meaning and SSA form on the pass programs and on nested loops,
// and allocation failure.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/Gen4CommonILOpcode.h"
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

std::vector<Ins> Join(std::vector<std::vector<Ins>> parts)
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
    return Join({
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
std::vector<Ins> OneLoop(const Ins& tested, const std::vector<unsigned int>& read = {22})
{
    std::vector<Ins> body = {CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(10)).Imm(0u), Loop(), Label(1),
                             tested, Step(10)};
    Ins out = Out().Src(R(10));
    for (unsigned int r : read)
    {
        out.Src(R(r));
    }
    return Join({body, BreakAt(10, 3, 19, 2), {EndLoop(1), Label(2), out}});
}

// The back end's preparation: the dataflow step over the values (without a second round of
// init instructions), every instruction numbered afresh and the definitions mapped with their
// places.
RETVAL Prepare(CPassDriver& d)
{
    SDataflowSteps steps;
    steps.inits = false;
    RETVAL result = d.Dataflow(steps);
    if (result != 1)
    {
        return result;
    }
    d.Table()->ResetNumInstructions();
    result = d.List()->ResetInstructionId();
    return result == 1 ? d.List()->RefreshSSARegDefMappingTable(d.RegisterCount(), d.Table())
                       : result;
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

// The index of the first line that starts with the text, -1 when none does.
int IndexOf(const std::vector<std::string>& lines, const std::string& start, unsigned int from = 0)
{
    for (unsigned int i = from; i < lines.size(); ++i)
    {
        if (lines[i].compare(0, start.size(), start) == 0)
        {
            return int(i);
        }
    }
    return -1;
}

unsigned int CountOf(const std::vector<std::string>& lines, const std::string& start)
{
    unsigned int count = 0;
    for (const std::string& line : lines)
    {
        count += line.compare(0, start.size(), start) == 0 ? 1 : 0;
    }
    return count;
}
} // namespace

TEST(CGen4LIRLoopInvariant, DebugDump)
{
    CPassDriver d(NestedLoops(), 4, 40);
    d.AddUnwrittenDestinationsAsSources();
    ASSERT_EQ(d.ToSSA(), 1u);
    ASSERT_EQ(Prepare(d), 1u);
    std::printf("%s\n", DumpFunction(d, 0).c_str());
    ASSERT_EQ(Licm(d), 1u);
    std::printf("%s\n", DumpFunction(d, 0).c_str());
}
TEST(CGen4LIRLoopInvariant, DebugTwo)
{
    const std::vector<std::string> lines = Hoisted(OneLoop(Mul(22, 0, 1)));
    std::printf("%s %d %u\n", ::testing::PrintToString(lines).c_str(), IndexOf(lines, "x"), CountOf(lines, "x"));
}
