// Tests of register sizes and copy merging: the sizes a program's source groups give, their
// flow through phis, and the merging of a called function's exit copies, checked by the
// evaluator on programs whose subroutine hands back a four-register value in whole or in
// part.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRPassDriver.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
typedef CGen4LIRBasicBlock::CSizeArray CSizeArray;

// main sets r10, r22 and r23, calls 7 and reads r20-r23 as one group, and moves them one
// register at a time into r40-r43, read as a group too (main's copies are never merged).
// Function 7 writes r20 and r21, and with `whole` r22 and r23 as well.
std::vector<SFunctionScript> FourRegisterResult(bool whole)
{
    std::vector<Ins> body = {
        CP(GEN4_CPIL_OPCODE_FADD).Dst(R(20)).Src(R(10)).Src(R(1)),
        CP(GEN4_CPIL_OPCODE_FMUL).Dst(R(21)).Src(R(10)).Src(R(1)),
    };
    if (whole)
    {
        body.push_back(CP(GEN4_CPIL_OPCODE_FADD).Dst(R(22)).Src(R(20)).Src(R(0)));
        body.push_back(CP(GEN4_CPIL_OPCODE_FMUL).Dst(R(23)).Src(R(21)).Src(R(0)));
    }
    return {
        {0,
         {
             CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(10)).Src(R(0)),
             CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(22)).Src(R(1)),
             CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(23)).Src(R(0)),
             CallOf(7),
             Copy(30, 20, 4),
             Copy(40, 20),
             Copy(41, 21),
             Copy(42, 22),
             Copy(43, 23),
             Out().Src(R(30)).Src(R(31)).Src(R(32)).Src(R(33)),
             Out().Src(R(40, 4)),
         }},
        {7, Called(7, body)},
    };
}

std::vector<SPassProgram> MergePrograms()
{
    return {
        {"four registers handed back", FourRegisterResult(true), {{0, 1}}, 8},
        {"two of four registers handed back", FourRegisterResult(false), {{0, 1}}, 8},
    };
}

// The copies of the block, one line each ("r[4,5] <- r[8,9]").
std::string Copies(CGen4LIRBasicBlock& block)
{
    std::string text;
    CGen4LIRBasicBlock::CInstructionList& list = block.GetInstructionList();
    for (CGen4LIRBasicBlock::CIterator it = list.Begin(); it != list.End(); ++it)
    {
        const CGen4LIRInstruction* in = *it;
        if (!in->IsCopyInstruction())
        {
            continue;
        }
        std::string d, s;
        for (unsigned int k = 0; k < in->GetNumRawDestinations(); ++k)
        {
            d += (k ? "," : "") + std::to_string(in->GetRawDestination(k));
        }
        for (unsigned int k = 0; k < in->GetNumRawSources(); ++k)
        {
            s += (k ? "," : "") + std::to_string(in->GetRawSource(k));
        }
        text += "r[" + d + "] <- r[" + s + "]\n";
    }
    return text;
}

TEST(CGen4LIRRegisterSizes, FindRegisterSizesTakesTheLargestGroupOfEverySource)
{
    // r20-r23 are read as one group and r20 and r22 singly too; r24, r25 and r35 singly;
    // r30-r33 as a group; the flag f40 as a flag source; r1 and r34 not at all.
    CPassDriver d({CP(GEN4_CPIL_OPCODE_FADD).Dst(R(35)).Src(R(20)).Src(R(22)), Copy(30, 20, 4),
                   CP(GEN4_CPIL_OPCODE_FADD).Dst(R(35)).Src(R(24)).Src(R(25)),
                   CP(GEN4_CPIL_OPCODE_FMOV).FlagSrc(F(40)).Dst(R(35)).Src(R(0)),
                   Out().Src(R(30, 4)).Src(R(35))},
                  4, 40);
    ASSERT_EQ(d.Created(), 1u);
    CSizeArray sizes;
    sizes.CreateArray(d.RegisterCount());
    ASSERT_EQ(d.Graph(0)->FindRegisterSizes(sizes), 1u);
    const struct
    {
        unsigned int reg, size;
    } expected[] = {{0, 1},  {1, 0},  {20, 4}, {21, 4}, {22, 4}, {23, 4}, {24, 1},
                    {25, 1}, {30, 4}, {33, 4}, {34, 0}, {35, 1}, {40, 1}, {41, 0}};
    for (const auto& e : expected)
    {
        EXPECT_EQ(sizes.GetElement(e.reg), e.size) << "r" << e.reg;
    }
}

TEST(CGen4LIRRegisterSizes, SizesFlowFromPhiDestinationsToTheirSourcesUntilAFixpoint)
{
    // r10 is redefined in both arms of an if inside a loop: the loop head's phi reads the
    // join's phi, whose sources are the two arms' values.
    CPassDriver d({Op("A").Dst(R(10)).Src(R(0)), Loop(), Label(1), If(),
                   Op("B").Dst(R(10)).Src(R(10)), Else(), Op("C").Dst(R(10)).Src(R(1)), EndIf(),
                   Break(2), EndLoop(1), Label(2), Out().Src(R(10))},
                  4, 40);
    ASSERT_EQ(d.ToSSA(), 1u);
    CGen4LIRControlFlowGraph* graph = d.Graph(0);
    // Every phi, and the head's phi: the one whose sources include the entry's value.
    std::vector<CGen4LIRInstruction*> phis;
    for (unsigned int b = 0; b < graph->GetNumBasicBlocks(); ++b)
    {
        CGen4LIRBasicBlock::CInstructionList& list = graph->GetBasicBlock(b)->GetPhiList();
        for (CGen4LIRBasicBlock::CIterator it = list.Begin(); it != list.End(); ++it)
        {
            phis.push_back(*it);
        }
    }
    ASSERT_GE(phis.size(), 2u) << DumpFunction(d, 0);
    CSizeArray sizes;
    sizes.CreateArray(d.RegisterCount());
    for (CGen4LIRInstruction* phi : phis)
    {
        ASSERT_TRUE(sizes.SetElement(phi->GetRawDestination(0), 0));
    }
    ASSERT_TRUE(sizes.SetElement(phis.front()->GetRawDestination(0), 3));
    unsigned int sweeps = 0;
    bool changed = true;
    while (changed && sweeps < 10)
    {
        changed = false;
        ASSERT_EQ(graph->PropagateRegisterSizes(sizes, changed), 1u);
        ++sweeps;
    }
    EXPECT_FALSE(changed);
    // A phi's sources carry at least its destination's size, and the size reached every phi
    // of the web (each phi's destination is a source of another one).
    for (CGen4LIRInstruction* phi : phis)
    {
        EXPECT_EQ(sizes.GetElement(phi->GetRawDestination(0)), 3u) << DumpFunction(d, 0);
        for (unsigned int k = 0; k < phi->GetNumRawSources(); ++k)
        {
            EXPECT_EQ(sizes.GetElement(phi->GetRawSource(k)), 3u) << "source " << k;
        }
    }
    // Sizes flow one way: the values before the loop and in the arms got it from the phis,
    // nothing reached a register that no phi reads.
    EXPECT_EQ(sizes.GetElement(0), 0u);
    EXPECT_GE(sweeps, 2u);
}

TEST(CGen4LIRRegisterSizes, ExitCopiesOfAWholeGroupBecomeOneCopy)
{
    const std::vector<SPassProgram> programs = MergePrograms();
    for (const SPassProgram& program : programs)
    {
        SCOPED_TRACE(program.name);
        std::unique_ptr<CPassDriver> d = MakeDriver(program);
        ASSERT_EQ(d->ToSSA(), 1u);
        const std::string main = DumpFunction(*d, 0);
        CGen4LIRControlFlowGraph* callee = d->Graph(1);
        const std::string exitBefore = Copies(*callee->GetExitNode());
        ASSERT_EQ(d->List()->MergeRegisterCopies(d->RegisterCount(), 8), 1u);

        EXPECT_EQ(DumpFunction(*d, 0), main); // main's four copies stay
        // The exit names are r4-r7 (in main's group); the values the callee hands back
        // follow one another too.
        const std::string exitAfter = Copies(*callee->GetExitNode());
        if (program.functions[1].lir.size() == 7) // label, start, four writes, return
        {
            EXPECT_EQ(exitBefore.substr(0, 8), "r[4] <- ");
            EXPECT_EQ(exitAfter.substr(0, 16), "r[4,5,6,7] <- r[") << exitBefore;
            EXPECT_EQ(std::count(exitAfter.begin(), exitAfter.end(), '\n'), 1);
        }
        else
        {
            // Handed back in part: the run r4, r5 stops at the return.
            EXPECT_EQ(exitAfter, exitBefore);
            EXPECT_EQ(std::count(exitBefore.begin(), exitBefore.end(), '\n'), 2);
        }
    }
}

TEST(CGen4LIRRegisterSizes, OnlyTheExitBlockIsMerged)
{
    // The same run of copies in an if's arm and in the exit block, each read as a group.
    CPassDriver d({If(), Copy(20, 10), Copy(21, 11), Copy(22, 12), Copy(23, 13), EndIf(),
                   Copy(30, 10), Copy(31, 11), Copy(32, 12), Copy(33, 13),
                   Out().Src(R(20, 4)).Src(R(30, 4))},
                  4, 40);
    ASSERT_EQ(d.Created(), 1u);
    CGen4LIRControlFlowGraph* graph = d.Graph(0);
    ASSERT_NE(graph->GetExitNode(), graph->GetEntryNode());
    CSizeArray sizes;
    sizes.CreateArray(d.RegisterCount());
    ASSERT_EQ(graph->FindRegisterSizes(sizes), 1u);
    EXPECT_EQ(sizes.GetElement(10), 1u); // read one register at a time
    bool changed = false;
    ASSERT_EQ(graph->MergeRegisterCopies(16, sizes, changed), 1u);
    EXPECT_EQ(Copies(*graph->GetExitNode()), "r[30,31,32,33] <- r[10,11,12,13]\n");
    EXPECT_EQ(graph->GetExitNode()->GetNumInstructions(), 2u); // the merged copy and OUT
    std::string arms;
    for (unsigned int b = 0; b < graph->GetNumBasicBlocks(); ++b)
    {
        if (graph->GetBasicBlock(b) != graph->GetExitNode())
        {
            arms += Copies(*graph->GetBasicBlock(b));
        }
    }
    EXPECT_EQ(arms, "r[20] <- r[10]\nr[21] <- r[11]\nr[22] <- r[12]\nr[23] <- r[13]\n");
    // The merged copy's sources now carry the group's size.
    EXPECT_TRUE(changed);
    for (unsigned int r = 10; r < 14; ++r)
    {
        EXPECT_EQ(sizes.GetElement(r), 4u) << "r" << r;
    }
    // The merged copy has the execution size given and belongs to the function's list.
    CGen4LIRInstruction* merged = graph->GetExitNode()->GetFirstInstruction();
    EXPECT_EQ(merged->GetExecutionSize(), 16u);
    const CGen4LIRInstructionList* list = d.Function(0)->GetInstructionList();
    EXPECT_EQ(list->GetInstruction(list->GetNumInstructions() - 1), merged);
}

// Runs cut short: the copies of a group of four that the block's end, a copy of another
// register or a copy from a register out of order interrupts stay as they are.
TEST(CGen4LIRRegisterSizes, IncompleteRunsAreLeftAsTheyAre)
{
    const std::vector<std::vector<Ins>> runs = {
        {Copy(30, 10), Copy(31, 11)},
        {Copy(30, 10), Copy(31, 11), Copy(40, 12), Copy(33, 13)},
        {Copy(30, 10), Copy(31, 12), Copy(32, 11), Copy(33, 13)},
    };
    for (const std::vector<Ins>& run : runs)
    {
        std::vector<Ins> lir = {Out().Src(R(30, 4))};
        lir.insert(lir.end(), run.begin(), run.end());
        CPassDriver d(lir, 4, 40);
        ASSERT_EQ(d.Created(), 1u);
        CSizeArray sizes;
        sizes.CreateArray(d.RegisterCount());
        ASSERT_EQ(d.Graph(0)->FindRegisterSizes(sizes), 1u);
        const std::string before = DumpFunction(d, 0);
        bool changed = false;
        ASSERT_EQ(d.Graph(0)->MergeRegisterCopies(8, sizes, changed), 1u);
        EXPECT_EQ(DumpFunction(d, 0), before);
        EXPECT_FALSE(changed);
    }
}

TEST(CGen4LIRRegisterSizes, MergingKeepsMeaning)
{
    // Only the program handing back the whole group changes.
    EXPECT_EQ(ExpectPassKeepsMeaning(
                  "copy merging",
                  [](CPassDriver& d)
                  { return d.List()->MergeRegisterCopies(d.RegisterCount(), 8); },
                  MAPPINGS_REFRESHED, MergePrograms()),
              1u);
    // Values read one register at a time merge nothing.
    EXPECT_EQ(ExpectPassKeepsMeaning(
                  "copy merging",
                  [](CPassDriver& d)
                  { return d.List()->MergeRegisterCopies(d.RegisterCount(), 8); },
                  MAPPINGS_REFRESHED),
              0u);
}

TEST(CGen4LIRRegisterSizes, MergingFailsCleanly)
{
    ExpectPassFailsCleanly([](CPassDriver& d)
                           { return d.List()->MergeRegisterCopies(d.RegisterCount(), 8); },
                           MergePrograms());
}
} // namespace
