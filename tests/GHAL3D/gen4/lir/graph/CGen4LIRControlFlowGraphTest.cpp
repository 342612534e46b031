// Tests of the control-flow graph: the graphs Build makes from instruction lists, compared as
// text (blocks with their depths and traversal ids, their instructions and edges) in one table
// of every form, the forms Build refuses, the traversal walks on a graph with an unreachable
// block, Build under allocation failure; and of the basic block: instruction insertion and
// removal, the loop and label questions, edges and conversion.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PhiInstruction.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRGraphDump.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
const PLATFORM kFamily7 = {10, 7, 7};

typedef BuiltGraph Built;

// A flow-control instruction of kind 3 that answers none of the questions.
class CNoFormFlowControl : public CGen4LIRFlowControlInstruction
{
public:
    CNoFormFlowControl()
        : CGen4LIRFlowControlInstruction(GEN4_LIR_INSTRUCTION_TYPE_COMMON_FLOW_CONTROL, 8)
    {
        // The instruction takes a reference on itself, so a plain new in the test yields one that
        // is already held; the test passes it to a list and releases nothing itself.
        Acquire();
    }
    // The yes here together with the no to every question below leaves Build no form to sort the
    // instruction into.
    bool IsFlowControlInstruction() const override { return true; }
    bool IsIfStartInstruction() const override { return false; }
    bool IsElseInstruction() const override { return false; }
    bool IsIfEndInstruction() const override { return false; }
    bool IsLoopStartInstruction() const override { return false; }
    bool IsLoopEndInstruction() const override { return false; }
    bool IsBreakInstruction() const override { return false; }
    bool IsContinueInstruction() const override { return false; }
    bool IsCaseInstruction() const override { return false; }
};

// A test instruction that answers as flow control without being of a flow-control kind.
class CFlowAnswerOnly : public CTestInstruction
{
public:
    // The kind stays kTestKind, so the answer below and the kind contradict each other.
    CFlowAnswerOnly() : CTestInstruction(kTestKind, 0, 8, STestShape(), "odd") { Acquire(); }
    bool IsFlowControlInstruction() const override { return true; }
};
} // namespace

// The table fixes where blocks begin and end. A label opens a new block unless the current one is
// still empty, which is why a label at the very start, or right after a break, joins the block
// that is there. IF, ELSE, ENDIF, BREAK and CONTINUE end their block. LOOP and ENDLOOP do not:
// what follows a loop end stays with it until something else splits the block.
TEST(CGen4LIRControlFlowGraph, BuildsEveryForm)
{
    struct Case
    {
        const char* what;
        // The descriptions are turned into instructions anew for the case, so no graph sees
        // instructions that an earlier one has used.
        std::vector<Ins> lir;
        // 1 is success and 2 a refusal. Refused are an ELSE or ENDIF with no open IF, a loop end
        // with no open loop, and a loop end whose label has not been met, since its back edge
        // would have no target. A break whose label never comes is accepted and just lacks the
        // jump edge.
        RETVAL result;
        // "if a/b" is the depth over all open ifs, then the depth counted from the innermost open
        // loop. Both are taken when the block starts: in the case where ifs count afresh, B4
        // starts inside the loop and shows 1/0, although an IF after the loop end also stands in
        // it. B5, after the loop, shows 2/2. Depths of 0 are left out of the line.
        const char* graph;
    };
    // Edge order is part of the expected text, because phi sources follow the order of the
    // predecessors. Equal edges are not merged: a break right before its label gives B0 -> B1, B1.
    // An ELSE gives the then block two successors, the else block and the join, so values can flow
    // from one branch into the other. The exit is the last block made, even an empty one, as B7 is
    // after the final ENDIF of the nested loops.
    const Case cases[] = {
        {"an empty list",
         {},
         1,
         "entry B0, exit B0\n"
         "B0 (fwd 1, bwd 1)\n"},
        {"a label first joins the entry block",
         {Label(1), Op("A")},
         1,
         "entry B0, exit B0\n"
         "B0 (fwd 1, bwd 1)\n"
         "  LABEL (0) <- #0x1\n"
         "  A (8)\n"},
        {"two labels in a row",
         {Label(1), Label(2), Op("A")},
         1,
         "entry B0, exit B1\n"
         "B0 (fwd 1, bwd 2) -> B1\n"
         "  LABEL (0) <- #0x1\n"
         "B1 (fwd 2, bwd 1) <- B0\n"
         "  LABEL (0) <- #0x2\n"
         "  A (8)\n"},
        {"if A endif: the endif ends the then part, what follows starts the join",
         {Op("A0"), If(), Op("A"), EndIf(), Op("X")},
         1,
         "entry B0, exit B2\n"
         "B0 (fwd 1, bwd 3) -> B1, B2\n"
         "  A0 (8)\n"
         "  IF_F (8) <- f0\n"
         "B1 (fwd 2, bwd 2, if 1/1) <- B0 -> B2\n"
         "  A (8)\n"
         "  ENDIF (8)\n"
         "B2 (fwd 3, bwd 1) <- B1, B0\n"
         "  X (8)\n"},
        {"if A else B endif",
         {If(), Op("A"), Else(), Op("B"), EndIf(), Op("X")},
         1,
         "entry B0, exit B3\n"
         "B0 (fwd 1, bwd 4) -> B1, B2\n"
         "  IF_F (8) <- f0\n"
         "B1 (fwd 2, bwd 3, if 1/1) <- B0 -> B2, B3\n"
         "  A (8)\n"
         "  ELSE (8)\n"
         "B2 (fwd 3, bwd 2, if 1/1) <- B0, B1 -> B3\n"
         "  B (8)\n"
         "  ENDIF (8)\n"
         "B3 (fwd 4, bwd 1) <- B2, B1\n"
         "  X (8)\n"},
        {"a loop: the block of its label is the head, the loop end stays in its block",
         {Op("A0"), Label(1), Loop(), Op("A"), EndLoop(1), Op("X")},
         1,
         "entry B0, exit B1, loop\n"
         "B0 (fwd 1, bwd 2) -> B1\n"
         "  A0 (8)\n"
         "B1 (fwd 2, bwd 1) <- B0, B1 -> B1\n"
         "  LABEL (0) <- #0x1\n"
         "  LOOP (8)\n"
         "  A (8)\n"
         "  ENDLOOP (8) <- #0x1\n"
         "  X (8)\n"},
        {"a loop with a conditional break and a continue, as the decomposers lay it out",
         {Loop(), Label(10), Op("A"), If(), Break(12), EndIf(), Continue(11), Op("B"), Label(11),
          EndLoop(10), Label(12), Op("X")},
         1,
         "entry B0, exit B7, loop\n"
         "B0 (fwd 1, bwd 4) -> B1\n"
         "  LOOP (8)\n"
         "B1 (fwd 2, bwd 3, loop 1) <- B0, B6 -> B2, B4\n"
         "  LABEL (0) <- #0xA\n"
         "  A (8)\n"
         "  IF_F (8) <- f0\n"
         "B2 (fwd 3, bwd 2, if 1/1, loop 1) <- B1 -> B3, B7\n"
         "  BREAK (8) <- #0xC\n"
         "B3 (fwd 4, bwd 8, if 1/1, loop 1) <- B2 -> B4\n"
         "  ENDIF (8)\n"
         "B4 (fwd 5, bwd 7, loop 1) <- B3, B1 -> B5, B6\n"
         "  CONTINUE (8) <- #0xB\n"
         "B5 (fwd 6, bwd 6, loop 1) <- B4 -> B6\n"
         "  B (8)\n"
         "B6 (fwd 7, bwd 5, loop 1) <- B5, B4 -> B1, B7\n"
         "  LABEL (0) <- #0xB\n"
         "  ENDLOOP (8) <- #0xA\n"
         "B7 (fwd 8, bwd 1) <- B6, B2\n"
         "  LABEL (0) <- #0xC\n"
         "  X (8)\n"},
        {"a break whose label never follows keeps its fall-through edge only",
         {Op("A"), Break(99), Op("B")},
         1,
         "entry B0, exit B1\n"
         "B0 (fwd 1, bwd 2) -> B1\n"
         "  A (8)\n"
         "  BREAK (8) <- #0x63\n"
         "B1 (fwd 2, bwd 1) <- B0\n"
         "  B (8)\n"},
        {"a break right before its label: a fall-through and a jump edge",
         {Break(5), Label(5), Op("X")},
         1,
         "entry B0, exit B1\n"
         "B0 (fwd 1, bwd 2) -> B1, B1\n"
         "  BREAK (8) <- #0x5\n"
         "B1 (fwd 2, bwd 1) <- B0, B0\n"
         "  LABEL (0) <- #0x5\n"
         "  X (8)\n"},
        {"a label number used twice: the break meets the first that follows it, the loop end "
         "the later",
         {Break(7), Op("A"), Label(7), Op("B"), Label(7), Op("C"), Loop(), EndLoop(7)},
         1,
         "entry B0, exit B3, loop\n"
         "B0 (fwd 1, bwd 4) -> B1, B2\n"
         "  BREAK (8) <- #0x7\n"
         "B1 (fwd 2, bwd 3) <- B0 -> B2\n"
         "  A (8)\n"
         "B2 (fwd 3, bwd 2) <- B1, B0 -> B3\n"
         "  LABEL (0) <- #0x7\n"
         "  B (8)\n"
         "B3 (fwd 4, bwd 1) <- B2, B3 -> B3\n"
         "  LABEL (0) <- #0x7\n"
         "  C (8)\n"
         "  LOOP (8)\n"
         "  ENDLOOP (8) <- #0x7\n"},
        {"a continue whose label stands before it gets its jump edge at once",
         {Label(4), Op("A"), Continue(4), Op("B")},
         1,
         "entry B0, exit B1\n"
         "B0 (fwd 1, bwd 2) <- B0 -> B1, B0\n"
         "  LABEL (0) <- #0x4\n"
         "  A (8)\n"
         "  CONTINUE (8) <- #0x4\n"
         "B1 (fwd 2, bwd 1) <- B0\n"
         "  B (8)\n"},
        {"calls, returns and function starts do not end a block",
         {Label(30), Func(3), Op("A"), Call(4, 40, 20, 1), Op("B"), Ret(3, 20, 1)},
         1,
         "entry B0, exit B0\n"
         "B0 (fwd 1, bwd 1)\n"
         "  LABEL (0) <- #0x1E\n"
         "  FUNC (8) {Label(3)}\n"
         "  A (8)\n"
         "  CALL (8) <- r20, r20, r20, r20, r20, #0x28 {Label(4)}\n"
         "  B (8)\n"
         "  RET (8) <- r20, r20, r20, r20, r20, #0x0 {Label(3)}\n"},
        {"ifs count afresh inside a loop and again from the open ifs once it ends",
         {If(), Loop(), Label(1), If(), Op("A"), EndIf(), EndLoop(1), If(), Op("B"), EndIf(),
          EndIf(), Op("C")},
         1,
         "entry B0, exit B7, loop\n"
         "B0 (fwd 1, bwd 8) -> B1, B7\n"
         "  IF_F (8) <- f0\n"
         "B1 (fwd 2, bwd 7, if 1/1) <- B0 -> B2\n"
         "  LOOP (8)\n"
         "B2 (fwd 3, bwd 6, if 1/0, loop 1) <- B1, B4 -> B3, B4\n"
         "  LABEL (0) <- #0x1\n"
         "  IF_F (8) <- f0\n"
         "B3 (fwd 4, bwd 5, if 2/1, loop 1) <- B2 -> B4\n"
         "  A (8)\n"
         "  ENDIF (8)\n"
         "B4 (fwd 5, bwd 4, if 1/0, loop 1) <- B3, B2 -> B2, B5, B6\n"
         "  ENDLOOP (8) <- #0x1\n"
         "  IF_F (8) <- f0\n"
         "B5 (fwd 6, bwd 3, if 2/2) <- B4 -> B6\n"
         "  B (8)\n"
         "  ENDIF (8)\n"
         "B6 (fwd 7, bwd 2, if 1/1) <- B5, B4 -> B7\n"
         "  ENDIF (8)\n"
         "B7 (fwd 8, bwd 1) <- B6, B0\n"
         "  C (8)\n"},
        {"nested loops: after the inner loop ends the ifs of the outer loop count",
         {If(), Loop(), Label(1), If(), Loop(), Label(2), EndLoop(2), Label(3), EndIf(), EndLoop(1),
          EndIf()},
         1,
         "entry B0, exit B7, loop\n"
         "B0 (fwd 1, bwd 8) -> B1, B7\n"
         "  IF_F (8) <- f0\n"
         "B1 (fwd 2, bwd 7, if 1/1) <- B0 -> B2\n"
         "  LOOP (8)\n"
         "B2 (fwd 3, bwd 6, if 1/0, loop 1) <- B1, B6 -> B3, B6\n"
         "  LABEL (0) <- #0x1\n"
         "  IF_F (8) <- f0\n"
         "B3 (fwd 4, bwd 5, if 2/1, loop 1) <- B2 -> B4\n"
         "  LOOP (8)\n"
         "B4 (fwd 5, bwd 4, if 2/0, loop 2) <- B3, B4 -> B4, B5\n"
         "  LABEL (0) <- #0x2\n"
         "  ENDLOOP (8) <- #0x2\n"
         "B5 (fwd 6, bwd 3, if 2/1, loop 1) <- B4 -> B6\n"
         "  LABEL (0) <- #0x3\n"
         "  ENDIF (8)\n"
         "B6 (fwd 7, bwd 2, if 1/0, loop 1) <- B5, B2 -> B2, B7\n"
         "  ENDLOOP (8) <- #0x1\n"
         "  ENDIF (8)\n"
         "B7 (fwd 8, bwd 1) <- B6, B0\n"},
        // Refused forms: the graph keeps the blocks made so far, unnumbered.
        {"an else without an open if",
         {Op("A"), Else()},
         2,
         "entry B0, exit B0\n"
         "B0 (fwd -, bwd -)\n"
         "  A (8)\n"
         "  ELSE (8)\n"},
        {"an endif without an open if",
         {EndIf()},
         2,
         "entry B0, exit B0\n"
         "B0 (fwd -, bwd -)\n"
         "  ENDIF (8)\n"},
        {"a loop end before its label",
         {Loop(), EndLoop(9), Label(9)},
         2,
         "entry B0, exit B0, loop\n"
         "B0 (fwd -, bwd -)\n"
         "  LOOP (8)\n"
         "  ENDLOOP (8) <- #0x9\n"},
        {"a loop end without an open loop",
         {Label(1), EndLoop(1)},
         2,
         "entry B0, exit B0\n"
         "B0 (fwd -, bwd -)\n"
         "  LABEL (0) <- #0x1\n"
         "  ENDLOOP (8) <- #0x1\n"},
    };
    for (const Case& k : cases)
    {
        // Names the case in the failure message, as the expectations are the same lines for the
        // whole table.
        SCOPED_TRACE(k.what);
        LIRList list;
        for (const Ins& d : k.lir)
        {
            list.Add(d);
        }
        CGen4LIRControlFlowGraph* graph = nullptr;
        // The null is the function the graph belongs to; a graph can be built without one.
        ASSERT_EQ(CGen4LIRControlFlowGraph::Create(kFamily7, nullptr, graph), 1u);
        EXPECT_EQ(graph->Build(list.get(), false), k.result);
        // The text is compared for refused lists too, which pins what Build leaves behind: the
        // blocks and instructions up to and including the refused one, with no traversal ids,
        // because numbering comes only after the whole list has been taken in.
        EXPECT_EQ(DumpGraph(*graph), k.graph);
        CGen4LIRControlFlowGraph::Delete(graph);
    }
}

// Build has to refuse flow control it cannot sort, from either side: the right kind with no form,
// and the flow-control answer without the kind. Passing such an instruction over would give a
// graph with edges missing.
TEST(CGen4LIRControlFlowGraph, InstructionsOfNoKnownFormAreRefused)
{
    for (CGen4LIRInstruction* odd :
         std::vector<CGen4LIRInstruction*>{new CNoFormFlowControl(), new CFlowAnswerOnly()})
    {
        // The ordinary A goes in first, so the block count of 1 below is the entry block made
        // before the refusal.
        LIRList list{Op("A")};
        ASSERT_EQ(list.get()->AddInstruction(odd), 1u);
        CGen4LIRControlFlowGraph* graph = nullptr;
        ASSERT_EQ(CGen4LIRControlFlowGraph::Create(kFamily7, nullptr, graph), 1u);
        EXPECT_EQ(graph->Build(list.get(), false), 2u);
        EXPECT_EQ(graph->GetNumBasicBlocks(), 1u);
        CGen4LIRControlFlowGraph::Delete(graph);
    }
    CGen4LIRControlFlowGraph* graph = nullptr;
    ASSERT_EQ(CGen4LIRControlFlowGraph::Create(kFamily7, nullptr, graph), 1u);
    // A null list is refused with the same result as a bad instruction.
    EXPECT_EQ(graph->Build(nullptr, false), 2u);
    CGen4LIRControlFlowGraph::Delete(graph);
}

TEST(CGen4LIRControlFlowGraph, TraversalLists)
{
    // This is the break and continue loop from the table, where the forward order equals the block
    // order but the backward order does not.
    Built b{Loop(),       Label(10), Op("A"),   If(),        Break(12), EndIf(),
            Continue(11), Op("B"),   Label(11), EndLoop(10), Label(12), Op("X")};
    ASSERT_EQ(b.result, 1u);
    const CGen4LIRControlFlowGraph& g = *b.graph;
    EXPECT_EQ(g.GetEntryNode(), g.GetBasicBlock(0));
    EXPECT_EQ(g.GetExitNode(), g.GetBasicBlock(7));
    EXPECT_TRUE(g.HasLoop());
    // Null because the graph was built without a function.
    EXPECT_EQ(g.GetFunction(), nullptr);
    // Blocks are numbered 0 to 7, so 8 is the first index past the end and gives null.
    EXPECT_EQ(g.GetBasicBlock(8), nullptr);
    // Reverse post-order: the i-th entry is the block with id i + 1.
    ASSERT_EQ(g.GetNumForwardTraversalIds(), 8u);
    ASSERT_EQ(g.GetNumBackwardTraversalIds(), 8u);
    const unsigned int forward[] = {0, 1, 2, 3, 4, 5, 6, 7};
    // The ids fit a walk from the exit that takes the last predecessor first and numbers a block,
    // from 8 down, once its predecessors are done. From B7 it goes to B2, B1, B6, B4 and B3. B3
    // finishes first and gets 8, then B4 gets 7, B5 6, B6 5, B0 4, B1 3, B2 2 and B7 1. Read by
    // rising id, that is this array.
    const unsigned int backward[] = {7, 2, 1, 0, 6, 5, 4, 3};
    for (unsigned int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(g.GetForwardTraversalId(i), forward[i]) << i;
        EXPECT_EQ(g.GetBackwardTraversalId(i), backward[i]) << i;
    }
    // An index past the end gives 0, which is also the number of a real block. A caller therefore
    // has to stay below the count and cannot detect the end from the value.
    EXPECT_EQ(g.GetForwardTraversalId(8), 0u);
    EXPECT_EQ(g.GetBackwardTraversalId(100), 0u);
    // Build alone leaves this unset.
    EXPECT_FALSE(g.DCBApplied());
}

TEST(CGen4LIRControlFlowGraph, UnreachableBlocksStayUnnumbered)
{
    // B0 -> B1, and B2 on its own: the walks from B0 (forward) and from B1 (backward) never
    // reach B2. Ids count down from the number of blocks.
    CGen4LIRControlFlowGraph* graph = nullptr;
    ASSERT_EQ(CGen4LIRControlFlowGraph::Create(kFamily7, nullptr, graph), 1u);
    CGen4LIRBasicBlock* blocks[3] = {};
    for (unsigned int i = 0; i < 3; ++i)
    {
        // The three zeros are the depths, so the dump below shows neither "if" nor "loop".
        ASSERT_EQ(CGen4LIRBasicBlock::Create(kFamily7, i, 0, 0, 0, blocks[i]), 1u);
        ASSERT_EQ(graph->AddBasicBlock(blocks[i]), 1u);
    }
    // An edge has two ends and each call records one of them, so both calls are needed. With only
    // one, the forward and the backward walk would see different graphs.
    ASSERT_EQ(blocks[1]->AddPredecessorBlock(blocks[0]), 1u);
    ASSERT_EQ(blocks[0]->AddSuccessorBlock(blocks[1]), 1u);
    // The set is sized for the three blocks, the unreachable one included.
    CGen4LIRControlFlowGraph::CVisitedSet visited(3);
    ASSERT_EQ(graph->ComputeForwardTraversalIds(blocks[0], visited), 1u);
    // The forward walk has marked B0 and B1. Without the clearing, the backward walk would find
    // its start block already visited.
    visited.Clear();
    ASSERT_EQ(graph->ComputeBackwardTraversalIds(blocks[1], visited), 1u);
    // "(no entry)" appears because the blocks were added by hand and Build never set one. With
    // three blocks, B1 finishes first in the forward walk and gets 3, then B0 gets 2; id 1 is
    // never handed out.
    EXPECT_EQ(DumpGraph(*graph), "(no entry)\n"
                                 "B0 (fwd 2, bwd 3) -> B1\n"
                                 "B1 (fwd 3, bwd 2) <- B0\n"
                                 "B2 (fwd -, bwd -)\n");
    // The lists hold the reached blocks only and have no gaps: index 0 gives B0 although its id is
    // 2. The rule that entry i has id i + 1 holds only when the walk reaches all blocks, so code
    // should go through the list and not work out an index from an id.
    EXPECT_EQ(graph->GetNumForwardTraversalIds(), 2u);
    EXPECT_EQ(graph->GetForwardTraversalId(0), 0u);
    EXPECT_EQ(graph->GetForwardTraversalId(1), 1u);
    EXPECT_EQ(graph->GetBackwardTraversalId(0), 1u);
    EXPECT_EQ(graph->GetBackwardTraversalId(1), 0u);
    // Only the graph is deleted here; the blocks handed to AddBasicBlock are not deleted one by
    // one, unlike those of the block tests below, which belong to no graph.
    CGen4LIRControlFlowGraph::Delete(graph);
}

TEST(CGen4LIRControlFlowGraph, ResetInstructionIdAndConvert)
{
    Built b{Op("A"), If(), Op("B"), EndIf(), Op("C")};
    ASSERT_EQ(b.result, 1u);
    for (unsigned int i = 0; i < b.list.size(); ++i)
    {
        // Starting at 1 keeps every id different from the 0 that the reset has to leave.
        b.list[i]->SetId(i + 1);
    }
    EXPECT_EQ(b.graph->ResetInstructionId(), 1u);
    for (unsigned int i = 0; i < b.list.size(); ++i)
    {
        EXPECT_EQ(b.list[i]->GetId(), 0u) << i;
    }
    // Plain test instructions cannot be converted: the first block fails at its first.
    gfxtest::ContextFixture f;
    // The failure of the first block ends the conversion of the graph: nothing is emitted and no
    // block boundary is recorded.
    EXPECT_EQ(b.graph->Convert(*f.library), 2u);
    EXPECT_EQ(f.Count(), 0u);
    EXPECT_EQ(f.Boundaries(), std::vector<unsigned int>());
}

TEST(CGen4LIRControlFlowGraph, BuildUnderAllocationFailure)
{
    // The loop with a break and a continue is used because it has forward jumps, a back edge and
    // ifs, so Build has many places at which an allocation can fail.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            LIRList list{Loop(),       Label(10), Op("A"),   If(),        Break(12), EndIf(),
                         Continue(11), Op("B"),   Label(11), EndLoop(10), Label(12), Op("X")};
            CGen4LIRControlFlowGraph* graph = nullptr;
            // Armed only after the list is complete, so the failure falls in Create or Build and
            // not in the test's own setup.
            p.Arm();
            RETVAL result = CGen4LIRControlFlowGraph::Create(kFamily7, nullptr, graph);
            if (result == 1)
            {
                result = graph->Build(list.get(), false);
            }
            // Disarmed before the expectations, whose own allocations must not be hit. The return
            // value tells whether the failure took place.
            const bool fired = p.Disarm();
            if (result != 1)
            {
                // An error without a failed allocation would be a fault of its own, so the two are
                // tied together; 8 is the result for running out of memory, apart from the 2 of a
                // refused list.
                EXPECT_TRUE(fired);
                EXPECT_EQ(result, 8u);
            }
            else
            {
                // Only an array's bookkeeping queue can be missing without harm.
                EXPECT_EQ(graph->GetNumBasicBlocks(), 8u);
                EXPECT_EQ(graph->GetNumForwardTraversalIds(), 8u);
                EXPECT_EQ(graph->GetNumBackwardTraversalIds(), 8u);
            }
            // Runs on every path, also after a Create that failed or a Build that stopped halfway,
            // so partly built graphs are torn down as well.
            CGen4LIRControlFlowGraph::Delete(graph);
        });
}

// ----- basic blocks -----

TEST(CGen4LIRBasicBlock, InstructionsAndRemoval)
{
    LIRList list{Op("A"), Op("B"), Op("C"),
                 Ins(GEN4_LIR_INSTRUCTION_TYPE_PHI, GEN4_SSAIL_OPCODE_REGISTER_PHI, 0)
                     .PhiOf(3)
                     .Dst(R(10))
                     .Src(R(11))};
    CGen4LIRBasicBlock* block = nullptr;
    // The numbers after the family are the id, the local if depth, the if depth and the loop
    // depth. The dump prints the two if depths the other way round, as "if 2/1".
    ASSERT_EQ(CGen4LIRBasicBlock::Create(kFamily7, 4, 1, 2, 3, block), 1u);
    EXPECT_EQ(block->GetId(), 4u);
    // A new block has no traversal ids until a walk sets them; the dump shows this value as "-".
    EXPECT_EQ(block->GetForwardId(), CGen4LIRBasicBlock::kNoTraversalId);
    EXPECT_EQ(block->GetBackwardId(), CGen4LIRBasicBlock::kNoTraversalId);
    EXPECT_EQ(block->GetLocalIfDepth(), 1u);
    EXPECT_EQ(block->GetIfDepth(), 2u);
    EXPECT_EQ(block->GetLoopDepth(), 3u);
    EXPECT_EQ(block->GetScalar(), 0u);
    EXPECT_EQ(block->GetFirstInstruction(), nullptr);
    EXPECT_EQ(block->GetLastInstruction(), nullptr);
    // 0 stands for no label, here because the block has no last instruction to ask.
    EXPECT_EQ(block->GetDestinationLabel(), 0u);
    EXPECT_EQ(block->GetNumDestinationLabels(), 0u);
    EXPECT_FALSE(block->HasLoopInstruction());
    EXPECT_FALSE(block->HasEndLoopInstruction());

    // The four insertions arrive out of order on purpose. B alone, then A before it, then the phi
    // after the first instruction, then C at the end give A, PHI, B, C.
    ASSERT_EQ(block->AddInstruction(list[1]), 1u);
    ASSERT_EQ(block->AddInstructionBefore(block->GetInstructionList().Begin(), list[0]), 1u);
    ASSERT_EQ(block->AddInstructionAfter(block->GetInstructionList().Begin(), list[3]), 1u);
    ASSERT_EQ(block->AddInstruction(list[2]), 1u);
    // Inserting a phi does not enter it in the phi list. The block keeps that list apart, and
    // whoever inserts a phi has to add it here too.
    ASSERT_TRUE(block->GetPhiList().Add(list[3]));
    EXPECT_EQ(DumpBlock(*block), "B4 (fwd -, bwd -, if 2/1, loop 3) phis: 1\n"
                                 "  A (8)\n"
                                 "  PHI (0) r10 <- r11 {PhiOf(3)}\n"
                                 "  B (8)\n"
                                 "  C (8)\n");
    EXPECT_EQ(block->GetNumInstructions(), 4u);
    EXPECT_EQ(block->GetFirstInstruction(), list[0]);
    EXPECT_EQ(block->GetLastInstruction(), list[2]);
    EXPECT_EQ(block->GetDestinationLabel(), 0u) << "a last instruction without an immediate";

    // Only dead instructions leave; a dead phi leaves the phi list as well.
    CGen4LIRBasicBlock::CIterator second = block->GetInstructionList().Begin();
    ++second;
    // A live instruction is left in place, yet the result is still 1. Success does not mean that
    // something was removed, which is why the count is checked after it.
    EXPECT_EQ(block->RemoveInstruction(second), 1u);
    EXPECT_EQ(block->GetNumInstructions(), 4u);
    list[3]->MarkDead();
    // The iterator still points at the phi, since the first call removed nothing. After this call
    // its instruction is gone from the block and the test does not use the iterator again.
    EXPECT_EQ(block->RemoveInstruction(second), 1u);
    // The end position is accepted and changes nothing.
    EXPECT_EQ(block->RemoveInstruction(block->GetInstructionList().End()), 1u);
    EXPECT_EQ(DumpBlock(*block), "B4 (fwd -, bwd -, if 2/1, loop 3)\n"
                                 "  A (8)\n"
                                 "  B (8)\n"
                                 "  C (8)\n");
    // Removal drops only the block's hold on the instruction; it does not destroy it.
    EXPECT_EQ(list[3]->GetRefCount(), 1u) << "the list still owns the removed phi";

    block->SetLoopDepth(5);
    block->SetForwardId(2);
    block->SetBackwardId(3);
    block->SetScalar(7);
    // The loop depth of 5 replaces the 3 from Create, and the if depths stay. The scalar value is
    // not part of this line and is checked separately.
    EXPECT_EQ(DumpBlockLine(*block), "B4 (fwd 2, bwd 3, if 2/1, loop 5)");
    EXPECT_EQ(block->GetScalar(), 7u);
    CGen4LIRBasicBlock::Delete(block);
    // Delete takes the pointer by reference and sets it to null.
    EXPECT_EQ(block, nullptr);
}

TEST(CGen4LIRBasicBlock, LoopAndLabelQuestions)
{
    LIRList list{Loop(), Op("A"), EndLoop(6), Break(9), Op("B")};
    CGen4LIRBasicBlock* block = nullptr;
    ASSERT_EQ(CGen4LIRBasicBlock::Create(kFamily7, 0, 0, 0, 0, block), 1u);
    ASSERT_EQ(block->AddInstruction(list[1]), 1u);
    EXPECT_FALSE(block->HasLoopInstruction());
    ASSERT_EQ(block->AddInstruction(list[2]), 1u);
    EXPECT_TRUE(block->HasEndLoopInstruction());
    EXPECT_FALSE(block->HasLoopInstruction());
    // The label comes from the last instruction of the block, so the answers follow the
    // insertions: 6 from the loop end, 9 once the break stands last, and 0 after B, which carries
    // no label.
    EXPECT_EQ(block->GetDestinationLabel(), 6u);
    // Put in at the front, so the LOOP stands before A and the loop end stays last.
    ASSERT_EQ(block->AddInstructionBefore(block->GetInstructionList().Begin(), list[0]), 1u);
    EXPECT_TRUE(block->HasLoopInstruction());
    ASSERT_EQ(block->AddInstruction(list[3]), 1u);
    EXPECT_EQ(block->GetDestinationLabel(), 9u);
    EXPECT_EQ(block->GetNumDestinationLabels(), 0u) << "kind 3 names no destination labels";
    ASSERT_EQ(block->AddInstruction(list[4]), 1u);
    EXPECT_EQ(block->GetDestinationLabel(), 0u);
    CGen4LIRBasicBlock::Delete(block);
}

TEST(CGen4LIRBasicBlock, Edges)
{
    CGen4LIRBasicBlock* b[4] = {};
    for (unsigned int i = 0; i < 4; ++i)
    {
        ASSERT_EQ(CGen4LIRBasicBlock::Create(kFamily7, i, 0, 0, 0, b[i]), 1u);
    }
    // A block with no predecessors is no join; it takes at least two.
    EXPECT_FALSE(b[1]->IsJoinNode());
    ASSERT_EQ(b[1]->AddPredecessorBlock(b[0]), 1u);
    ASSERT_EQ(b[1]->AddPredecessorBlock(b[2]), 1u);
    EXPECT_TRUE(b[1]->IsJoinNode());
    EXPECT_FALSE(b[1]->IsBranchNode());
    // Two predecessors are not enough: the answer turns true only below, when the block has two
    // successors as well.
    EXPECT_FALSE(b[1]->IsCriticalEdge());
    ASSERT_EQ(b[1]->AddSuccessorBlock(b[3]), 1u);
    // B0 is now both a predecessor and a successor of B1, as in a loop; the two lists are
    // independent of each other.
    ASSERT_EQ(b[1]->AddSuccessorBlock(b[0]), 1u);
    EXPECT_TRUE(b[1]->IsBranchNode());
    EXPECT_TRUE(b[1]->IsCriticalEdge());
    EXPECT_TRUE(b[1]->IsAPredecessorBlock(b[2]));
    EXPECT_FALSE(b[1]->IsAPredecessorBlock(b[3]));
    EXPECT_EQ(b[1]->GetPredecessorBlock(1), b[2]);
    // Two predecessors fill indices 0 and 1, so 2 is the first past the end and gives null.
    EXPECT_EQ(b[1]->GetPredecessorBlock(2), nullptr);
    EXPECT_EQ(b[1]->GetSuccessorBlock(0), b[3]);
    EXPECT_EQ(b[1]->GetSuccessorBlock(5), nullptr);
    EXPECT_EQ(DumpBlockLine(*b[1]), "B1 (fwd -, bwd -) <- B0, B2 -> B3, B0");
    // Adding edges computes no dominators. Until that has been done there is no immediate
    // dominator and the list of dominator tree blocks is empty.
    EXPECT_EQ(b[1]->GetImmediateDominator(), nullptr);
    EXPECT_EQ(b[1]->GetNumDominatorTreeBlocks(), 0u);
    EXPECT_EQ(b[1]->GetDominatorTreeBlock(0), nullptr);
    // The loop variable is a reference to the pointer, so Delete clears the array entry and not a
    // copy.
    for (CGen4LIRBasicBlock*& block : b)
    {
        CGen4LIRBasicBlock::Delete(block);
    }
}

TEST(CGen4LIRBasicBlock, ConvertRecordsOneBoundary)
{
    gfxtest::ContextFixture f;
    // One instruction stands in the library before the block is converted, so the label's offset
    // differs from 0 and shows that it is taken from the library's current end.
    f.Add(gfxtest::Mov());
    LIRList list{Label(3), Flow(GEN4_COMMONIL_OPCODE_LOOP),
                 Flow(GEN4_COMMONIL_OPCODE_ENDLOOP, 8, 3), Op("cannot convert"),
                 Flow(GEN4_COMMONIL_OPCODE_LOOP)};
    CGen4LIRBasicBlock* first = nullptr;
    CGen4LIRBasicBlock* second = nullptr;
    ASSERT_EQ(CGen4LIRBasicBlock::Create(kFamily7, 0, 0, 0, 0, first), 1u);
    ASSERT_EQ(CGen4LIRBasicBlock::Create(kFamily7, 1, 0, 0, 0, second), 1u);
    for (unsigned int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(first->AddInstruction(list[i]), 1u);
    }
    // The LOOP at list[1] is in both blocks; a block refers to instructions and does not need to
    // be their only holder.
    ASSERT_EQ(second->AddInstruction(list[1]), 1u);
    ASSERT_EQ(second->AddInstruction(list[3]), 1u);
    ASSERT_EQ(second->AddInstruction(list[4]), 1u);

    EXPECT_EQ(first->Convert(*f.library), 1u);
    // The MOV added first, the LOOP and the ENDLOOP make 3.
    EXPECT_EQ(f.Count(), 3u) << "the label emits nothing";
    // The label sits behind the one MOV, which takes 16 bytes.
    EXPECT_EQ(f.library->LabelOffset(3), 16u);
    // The block emitted two instructions but recorded a single boundary, at its end.
    EXPECT_EQ(f.Boundaries(), std::vector<unsigned int>{2});
    // A failing instruction ends the block: nothing after it, no boundary.
    EXPECT_EQ(second->Convert(*f.library), 2u);
    // The LOOP before the failing instruction stays in the library, giving 3 + 1 = 4; a failed
    // conversion does not take back what it has emitted. The second LOOP is never reached.
    EXPECT_EQ(f.Count(), 4u);
    EXPECT_EQ(f.Boundaries(), std::vector<unsigned int>{2});
    CGen4LIRBasicBlock::Delete(first);
    CGen4LIRBasicBlock::Delete(second);
}

TEST(CGen4LIRBasicBlock, InsertionUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            LIRList list{Op("A"), Op("B")};
            CGen4LIRBasicBlock* block = nullptr;
            ASSERT_EQ(CGen4LIRBasicBlock::Create(kFamily7, 0, 0, 0, 0, block), 1u);
            // The first instruction goes in before arming, so the block surely holds A when the
            // failure strikes.
            ASSERT_EQ(block->AddInstruction(list[0]), 1u);
            CGen4LIRBasicBlock* other = nullptr;
            ASSERT_EQ(CGen4LIRBasicBlock::Create(kFamily7, 1, 0, 0, 0, other), 1u);
            p.Arm();
            RETVAL result =
                block->AddInstructionAfter(block->GetInstructionList().Begin(), list[1]);
            if (result == 1)
            {
                // The edge is tried only after the insertion has succeeded, so result holds the
                // first error.
                result = block->AddSuccessorBlock(other);
            }
            // Disarm stands first in the condition because && skips its right side. In the other
            // order a successful run would leave the failure armed for the expectations.
            if (p.Disarm() && result != 1)
            {
                EXPECT_EQ(result, 8u);
                // The count depends on the step that failed: still 1 if the insertion did, 2 if
                // the edge did.
                EXPECT_LE(block->GetNumInstructions(), 2u);
            }
            else
            {
                // This branch is also reached when a failure fired without harm, and then the
                // block must be complete. An error with no failure fired lands here too and is
                // caught by this line.
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(block->GetNumInstructions(), 2u);
                EXPECT_EQ(block->GetSuccessorBlock(0), other);
            }
            CGen4LIRBasicBlock::Delete(block);
            CGen4LIRBasicBlock::Delete(other);
        });
}
