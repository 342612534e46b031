// Tests of the mini pass driver that the LIR pass tests share: the steps it runs, and the two
// checks of SSA form finding the faults they are there to find.
#include <string>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "support/lir/LIRAnsweringInstruction.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRGraphDump.h"
#include "support/lir/LIRPassDriver.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{

// r10 set in both branches of an if on f12 and read after it, r11 read in the then part.
std::vector<Ins> Diamond()
{
    // The list lays out as four blocks: A and the IF in B0, T and the ELSE in B1, E and the ENDIF
    // in B2, OUT in B3. r10 gets one value per branch, so its read in B3 needs a phi; r11 has a
    // single definition and needs none.
    return {Op("A").Dst(R(11)).Src(R(0)),
            FlowF(GEN4_COMMONIL_OPCODE_IF_F, 12, "x"),
            Op("T").Dst(R(10)).Src(R(11)),
            Else(),
            Op("E").Dst(R(10)).Src(R(1)),
            EndIf(),
            Out().Src(R(10))};
}

// The position counts from 0 over the whole instruction list of the block, including the INITFLAG
// and the phi that ToSSA puts in. After ToSSA, A is therefore at (0, 1) and the phi at (3, 0). The
// caller keeps the position below the block's instruction count.
CGen4LIRInstruction& At(CPassDriver& d, unsigned int block, unsigned int position)
{
    auto& list = d.Graph(0)->GetBasicBlock(block)->GetInstructionList();
    auto it = list.Begin();
    for (unsigned int i = 0; i < position; ++i)
    {
        ++it;
    }
    return **it;
}
} // namespace

TEST(LIRPassDriver, StepsAndRegisterCounts)
{
    // 4 payload registers and 10 more give the 14 checked below, so r0 and r1 are payload and r10,
    // r11 and f12 lie in the range 4 to 13.
    CPassDriver d(Diamond(), 4, 10);
    ASSERT_EQ(d.Created(), 1u);
    EXPECT_EQ(d.Payload(), 4u);
    EXPECT_EQ(d.RegisterCount(), 14u);
    EXPECT_FALSE(d.InSSA());
    ASSERT_EQ(d.ToSSA(), 1u);
    EXPECT_TRUE(d.InSSA());
    // INITFLAG, A, T, E and the phi made five values.
    EXPECT_EQ(d.RegisterCount(), 9u);
    // Values are numbered on from the payload: f4, r5, r6, r7 and r8. The phi's sources stand in
    // the order of B3's predecessors, B2 then B1, hence r7 before r6, and PhiOf keeps the register
    // number from before SSA.
    EXPECT_EQ(DumpFunction(d, 0),
              "entry B0, exit B3\n"
              "B0 (fwd 1, bwd 4) -> B1, B2\n  INITFLAG (0) f4\n  A (8) r5 <- r0\n"
              "  IF_F (8) <- f4.xxxx\n"
              "B1 (fwd 2, bwd 3, if 1/1) <- B0 -> B2, B3\n  T (8) r6 <- r5\n  ELSE (8)\n"
              "B2 (fwd 3, bwd 2, if 1/1) <- B0, B1 -> B3\n  E (8) r7 <- r1\n  ENDIF (8)\n"
              "B3 (fwd 4, bwd 1) <- B2, B1 phis: 1\n  PHI (0) r8 <- r7, r6 {PhiOf(10)}\n"
              "  OUT (8) <- r8\n");
    EXPECT_EQ(CheckSSAForm(d), "");
    EXPECT_EQ(CheckSSAPaths(d), "");
    // The dataflow step again, now over the values.
    ASSERT_EQ(d.Dataflow(), 1u);
    // Both sources of the phi count as live into the phi's own block, not just as live out of the
    // predecessors.
    EXPECT_EQ(DumpSet(d.Graph(0)->GetBasicBlock(3)->GetRegLiveInSet()), "{6 7}");
    // B1 flows into B2 as well, which reads r1.
    EXPECT_EQ(DumpSet(d.Graph(0)->GetBasicBlock(1)->GetRegLiveOutSet()), "{1 6}");
}

TEST(LIRPassDriver, TheChecksFindBrokenForms)
{
    struct Case
    {
        const char* what;
        void (*breakIt)(CPassDriver& d);
        // Null here or in paths means that the text is not compared; the check must still report
        // something.
        const char* form;
        const char* paths;
    };
    // The edits rely on the numbering shown in the previous test: 5 is A's value, 6 T's, 7 E's and
    // 8 the phi's. Giving E the destination 6 makes two definitions of 6 and also leaves the phi's
    // source 7 without one. 30 lies above the 9 values in use.
    const Case cases[] = {
        {"a use before its definition in the block",
         [](CPassDriver& d) { At(d, 0, 1).SetRawSource(0, 5); },
         "F0 B0.1 (A (8) r5 <- r5): reads value 5, whose definition does not dominate it (F0 "
         "B0.1 (A (8) r5 <- r5))\nF0: the mapping table disagrees\n",
         "F0 B0.1 (A (8) r5 <- r5): reads r0 as 5, should be 0\n"},
        {"a definition that does not dominate",
         [](CPassDriver& d) { At(d, 3, 1).SetRawSource(0, 6); },
         "F0 B3.1 (OUT (8) <- r6): reads value 6, whose definition does not dominate it (F0 "
         "B1.0 (T (8) r6 <- r5))\nF0: the mapping table disagrees\n",
         nullptr},
        {"a value defined twice", [](CPassDriver& d) { At(d, 2, 0).SetRawDestination(0, 6); },
         nullptr, nullptr},
        {"a value nothing defines", [](CPassDriver& d) { At(d, 1, 0).SetRawSource(0, 30); },
         "F0 B1.0 (T (8) r6 <- r30): reads value 30, which nothing defines\n"
         "F0: the mapping table disagrees\n",
         nullptr},
        {"phi sources swapped",
         [](CPassDriver& d)
         {
             // Source i belongs to predecessor i. Swapped, the source for B2 reads T's value from
             // B1, which does not dominate B2 because B0 also branches there directly.
             CGen4LIRInstruction& phi = At(d, 3, 0);
             phi.SetRawSource(0, 6);
             phi.SetRawSource(1, 7);
         },
         "F0 B3.0 (PHI (0) r8 <- r6, r7 {PhiOf(10)}): reads value 6, whose definition does not "
         "dominate it (F0 B1.0 (T (8) r6 <- r5))\n"
         "F0 B3.0 (PHI (0) r8 <- r6, r7 {PhiOf(10)}): reads value 7, whose definition does not "
         "dominate it (F0 B2.0 (E (8) r7 <- r1))\n",
         nullptr},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        // The edit damages the graph for good, so the next case needs a driver of its own.
        CPassDriver d(Diamond(), 4, 10);
        ASSERT_EQ(d.ToSSA(), 1u);
        // The form has to pass before the edit, or a report after it would prove nothing.
        ASSERT_EQ(CheckSSAForm(d), "");
        k.breakIt(d);
        const std::string form = CheckSSAForm(d);
        EXPECT_NE(form, "");
        if (k.form != nullptr)
        {
            EXPECT_EQ(form, k.form);
        }
        const std::string paths = CheckSSAPaths(d);
        EXPECT_NE(paths, "");
        if (k.paths != nullptr)
        {
            EXPECT_EQ(paths, k.paths);
        }
    }
}
