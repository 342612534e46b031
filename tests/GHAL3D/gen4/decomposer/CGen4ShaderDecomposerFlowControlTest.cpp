// Tests of the simple structured flow control of the decomposer base: the LIR each opcode
// emits (as list text), the IP-stack sources of calls and returns, the opcodes that emit
// nothing, the failures of the label operations and of allocation, and what the emitted LIR
// means: whole IR programs with loops, breaks, continues, if/else, calls and functions cut into
// control-flow graphs by the graph builder and compared as graph text.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRGraphDump.h"
#include "support/lir/ScriptedDecomposer.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using lirtest::CScriptedDecomposer;
namespace ir = gfxtest::ir;

namespace
{
// A symbol table with an IP stack of `size` registers at `location`.
struct Symbols
{
    CGen4ShaderSymbolTable* table = nullptr;
    Symbols(unsigned int regSize, unsigned int size, unsigned int location)
    {
        EXPECT_EQ(CompleteCreate(new CGen4ShaderSymbolTable(regSize, 0, 0, 0, 0), table), 1u);
        if (table != nullptr)
        {
            table->SetIPStackSize(size);
            table->SetIPStackLocation(location);
        }
    }
    ~Symbols() { CGen4ShaderSymbolTable::Delete(table); }
    Symbols(const Symbols&) = delete;
    Symbols& operator=(const Symbols&) = delete;
};

// The scripted decomposer over its own symbol table (register size 2 at execution size 4, as
// in geometry shaders, else 1), by default an IP stack of two registers at r40.
class CDecomposer : private Symbols, public CScriptedDecomposer
{
public:
    explicit CDecomposer(unsigned int executionSize = 8, unsigned int stackSize = 2,
                         unsigned int location = 40)
        : Symbols(executionSize == 4 ? 2 : 1, stackSize, location),
          CScriptedDecomposer(executionSize, lirtest::DefaultPlatform(), table)
    {
    }
};

// Decomposes each instruction in turn into the list; the first failure ends the program.
RETVAL Emit(CScriptedDecomposer& d, const ir::Program& program, CGen4LIRInstructionList* list)
{
    for (const ir::CIns& in : program)
    {
        const RETVAL result = d.DecomposeSimpleFlowControlInstruction(in.Get(), list);
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    return 1;
}

typedef std::vector<std::string> Calls;

const char* const kNames[] = {"A", "B", "C", "D", "E", "F", "G", "H"};

// Decomposes a program as an instruction decomposer does around the base: the simple flow
// control through the base, a conditional if (which a handler of its own makes) as the IF_F
// on flag 0 that stands in for it, and every other instruction as one plain instruction named
// by its destination register (r0 "A", r1 "B", ...).
RETVAL Lower(CScriptedDecomposer& d, const ir::Program& program, lirtest::BuiltGraph& built)
{
    for (const ir::CIns& in : program)
    {
        const unsigned int opcode = in.Get().GetHeader().GetOpcode();
        RETVAL result = 1;
        if (opcode == SHADER_OPCODE_IF)
        {
            built.list.Add(lirtest::If());
        }
        else if (opcode >= SHADER_OPCODE_ELSE && opcode <= SHADER_OPCODE_DO)
        {
            result = d.DecomposeSimpleFlowControlInstruction(in.Get(), built.list.get());
        }
        else
        {
            built.list.Add(lirtest::Op(kNames[in.Get().GetDestinationRegister(0).GetNumber() & 7]));
        }
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    built.Build();
    return 1;
}

ir::CIns Def(unsigned int r)
{
    return ir::Mov(ir::DR(r), ir::In(0));
}

ir::CIns IfTrue()
{
    return ir::If(SHADER_CONDITIONAL_NONZERO, ir::R(0).X());
}
} // namespace

TEST(CGen4ShaderDecomposerFlowControl, EmitsTheSequenceOfEachOpcode)
{
    struct Case
    {
        const char* what;
        ir::Program program;
        const char* lir;
        Calls calls;
    };
    const Case cases[] = {
        {"else", {ir::Else()}, "ELSE (8)\n", {}},
        {"end if", {ir::EndIf()}, "ENDIF (8)\n", {}},
        {"a loop opens its labels, then the body's top label",
         {ir::Loop()},
         "LOOP (8)\n"
         "LABEL (0) <- #0xA\n",
         {"PushLoopLabels"}},
        {"do is a loop start too", {ir::Do()}, "LOOP (8)\nLABEL (0) <- #0xA\n", {"PushLoopLabels"}},
        {"end loop: continue label, the jump back to the top, break label, then the pop",
         {ir::Loop(), ir::EndLoop()},
         "LOOP (8)\n"
         "LABEL (0) <- #0xA\n"
         "LABEL (0) <- #0xB\n"
         "ENDLOOP (8) <- #0xA\n"
         "LABEL (0) <- #0xC\n",
         {"PushLoopLabels", "PopLoopLabels"}},
        {"continue jumps to the continue label, break to the break label",
         {ir::Loop(), ir::Continue(), ir::Break()},
         "LOOP (8)\n"
         "LABEL (0) <- #0xA\n"
         "CONTINUE (8) <- #0xB\n"
         "BREAK (8) <- #0xC\n",
         {"PushLoopLabels"}},
        {"nested loops use the inner labels until the inner loop ends",
         {ir::Loop(), ir::Loop(), ir::Break(), ir::EndLoop(), ir::Continue(), ir::EndLoop()},
         "LOOP (8)\n"
         "LABEL (0) <- #0xA\n"
         "LOOP (8)\n"
         "LABEL (0) <- #0xD\n"
         "BREAK (8) <- #0xF\n"
         "LABEL (0) <- #0xE\n"
         "ENDLOOP (8) <- #0xD\n"
         "LABEL (0) <- #0xF\n"
         "CONTINUE (8) <- #0xB\n"
         "LABEL (0) <- #0xB\n"
         "ENDLOOP (8) <- #0xA\n"
         "LABEL (0) <- #0xC\n",
         {"PushLoopLabels", "PushLoopLabels", "PopLoopLabels", "PopLoopLabels"}},
        {"a call names its function and jumps to the function's label, with the IP stack",
         {ir::Call(3)},
         "CALL (8) <- r40, r41, r41, r41, r41, #0xA {Label(3)}\n",
         {"GetFunctionLabel(3)"}},
        {"two calls of one function share its label, another function gets the next",
         {ir::Call(3), ir::Call(5), ir::Call(3)},
         "CALL (8) <- r40, r41, r41, r41, r41, #0xA {Label(3)}\n"
         "CALL (8) <- r40, r41, r41, r41, r41, #0xB {Label(5)}\n"
         "CALL (8) <- r40, r41, r41, r41, r41, #0xA {Label(3)}\n",
         {"GetFunctionLabel(3)", "GetFunctionLabel(5)", "GetFunctionLabel(3)"}},
        {"a function start and a return in the main function emit nothing",
         {ir::Label(3), ir::Ret()},
         "",
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CDecomposer d;
        d.Labels(10);
        lirtest::LIRList list;
        EXPECT_EQ(Emit(d, c.program, list.get()), 1u);
        EXPECT_EQ(list.Dump(), c.lir);
        EXPECT_EQ(d.Calls(), c.calls);
    }
}

TEST(CGen4ShaderDecomposerFlowControl, FunctionStartAndReturnOutsideTheMainFunction)
{
    CDecomposer d;
    d.Labels(10).InFunction(3);
    lirtest::LIRList list;
    // The function's label is the one its callers jump to.
    ASSERT_EQ(Emit(d, {ir::Call(3), ir::Label(3), ir::Ret()}, list.get()), 1u);
    EXPECT_EQ(list.Dump(), "CALL (8) <- r40, r41, r41, r41, r41, #0xA {Label(3)}\n"
                           "LABEL (0) <- #0xA\n"
                           "FUNC (8) {Label(3)}\n"
                           "RET (8) <- r40, r41, r41, r41, r41, #0x0\n");
    EXPECT_EQ(d.Calls(), (Calls{"GetFunctionLabel(3)", "GetFunctionLabel(3)"}));
}

TEST(CGen4ShaderDecomposerFlowControl, IPStackSourcesOfCallsAndReturns)
{
    struct Case
    {
        const char* what;
        unsigned int executionSize, stackSize, location;
        const char* lir;
    };
    const Case cases[] = {
        {"a geometry shader's call and return take ten sources", 4, 2, 40,
         "CALL (4) <- r40, r41, r41, r41, r41, r41, r41, r41, r41, r41, #0x1 {Label(6)}\n"
         "RET (4) <- r40, r41, r41, r41, r41, r41, r41, r41, r41, r41, #0x0\n"},
        {"a stack as large as the sources fills them one register each", 8, 5, 60,
         "CALL (8) <- r60, r61, r62, r63, r64, #0x1 {Label(6)}\n"
         "RET (8) <- r60, r61, r62, r63, r64, #0x0\n"},
        {"a larger stack than sources uses its first registers", 8, 7, 60,
         "CALL (8) <- r60, r61, r62, r63, r64, #0x1 {Label(6)}\n"
         "RET (8) <- r60, r61, r62, r63, r64, #0x0\n"},
        {"a stack of one register repeats it", 16, 1, 33,
         "CALL (16) <- r33, r33, r33, r33, r33, #0x1 {Label(6)}\n"
         "RET (16) <- r33, r33, r33, r33, r33, #0x0\n"},
        {"an empty stack names its location, never the register below it", 8, 0, 33,
         "CALL (8) <- r33, r33, r33, r33, r33, #0x1 {Label(6)}\n"
         "RET (8) <- r33, r33, r33, r33, r33, #0x0\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CDecomposer d(c.executionSize, c.stackSize, c.location);
        d.Labels(1).InFunction(2);
        lirtest::LIRList list;
        EXPECT_EQ(Emit(d, {ir::Call(6), ir::Ret()}, list.get()), 1u);
        EXPECT_EQ(list.Dump(), c.lir);
    }
}

TEST(CGen4ShaderDecomposerFlowControl, OtherOpcodesEmitNothing)
{
    const unsigned int opcodes[] = {0,  1,  58, 78, 79,  80,  81,  87,  89,  90,  92,  95,
                                    96, 97, 98, 99, 100, 101, 103, 104, 120, 131, 165, 255};
    for (unsigned int opcode : opcodes)
    {
        CDecomposer d;
        d.Labels(10).InFunction(1);
        lirtest::LIRList list;
        ir::CIns in(static_cast<SHADER_OPCODE>(opcode));
        in.Label(4);
        EXPECT_EQ(d.DecomposeSimpleFlowControlInstruction(in.Get(), list.get()), 1u) << opcode;
        EXPECT_EQ(list.size(), 0u) << opcode;
        EXPECT_TRUE(d.Calls().empty()) << opcode;
    }
}

TEST(CGen4ShaderDecomposerFlowControl, LabelOperationFailuresEndTheInstruction)
{
    struct Case
    {
        const char* what;
        const char* failing; // the label operation that fails, or none
        RETVAL failure;
        bool inFunction;
        ir::Program program;
        RETVAL result;
        const char* lir;
    };
    const Case cases[] = {
        {"a loop whose labels cannot be pushed emits nothing",
         "PushLoopLabels",
         8,
         false,
         {ir::Loop()},
         8,
         ""},
        {"a loop end returns the pop's failure after its three instructions",
         "PopLoopLabels",
         2,
         false,
         {ir::Loop(), ir::EndLoop()},
         2,
         "LOOP (8)\nLABEL (0) <- #0x1\nLABEL (0) <- #0x2\nENDLOOP (8) <- #0x1\nLABEL (0) <- "
         "#0x3\n"},
        {"a call without its function's label is not emitted",
         "GetFunctionLabel",
         2,
         false,
         {ir::Call(3)},
         2,
         ""},
        {"nor a function start", "GetFunctionLabel", 8, true, {ir::Label(3)}, 8, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CDecomposer d;
        d.Labels(1).Fail(c.failing, c.failure);
        if (c.inFunction)
        {
            d.InFunction(3);
        }
        lirtest::LIRList list;
        EXPECT_EQ(Emit(d, c.program, list.get()), c.result);
        EXPECT_EQ(list.Dump(), c.lir);
    }

    // The base's own label operations are unsupported, so its loops and calls fail with 2;
    // a loop end still emits its instructions (with label 0) and returns the pop's 2.
    CDecomposer base;
    lirtest::LIRList list;
    EXPECT_EQ(Emit(base, {ir::Loop()}, list.get()), 2u);
    EXPECT_EQ(Emit(base, {ir::Call(1)}, list.get()), 2u);
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(Emit(base, {ir::EndLoop()}, list.get()), 2u);
    EXPECT_EQ(list.Dump(), "LABEL (0) <- #0x0\nENDLOOP (8) <- #0x0\nLABEL (0) <- #0x0\n");
}

TEST(CGen4ShaderDecomposerFlowControl, AllocationFailuresAreReturnedAndLoopLabelsStayOpen)
{
    // Every instruction kind, one after another; the whole run in a function.
    const ir::Program program = {ir::Loop(),    ir::Continue(), ir::Break(),
                                 ir::EndLoop(), ir::Call(3),    ir::Label(3),
                                 ir::Else(),    ir::EndIf(),    ir::Ret()};
    std::string complete;
    {
        CDecomposer d;
        d.Labels(1).InFunction(3);
        lirtest::LIRList list;
        ASSERT_EQ(Emit(d, program, list.get()), 1u);
        complete = list.Dump();
    }
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            CDecomposer d;
            d.Labels(1).InFunction(3);
            lirtest::LIRList list;
            p.Arm();
            RETVAL result = 1;
            size_t done = 0;
            for (; done < program.size() && (result & 1) != 0; ++done)
            {
                result = d.DecomposeSimpleFlowControlInstruction(program[done].Get(), list.get());
            }
            if (!p.Disarm())
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(list.Dump(), complete);
                return;
            }
            EXPECT_EQ(result, 8u);
            // What was appended is the start of the complete list, the failing instruction
            // missing.
            const std::string dump = list.Dump();
            EXPECT_LT(dump.size(), complete.size());
            EXPECT_EQ(complete.compare(0, dump.size(), dump), 0) << dump;
            // The loop's labels are popped only once its end was emitted in full.
            const bool popped =
                std::find(d.Calls().begin(), d.Calls().end(), "PopLoopLabels") != d.Calls().end();
            EXPECT_EQ(popped, done > 4) << "failed in instruction " << done - 1;
        });
    EXPECT_GT(failures, 10u);
}

TEST(CGen4ShaderDecomposerFlowControl, LoopsWithBreakAndContinueMakeTheirGraph)
{
    // loop { A; if { break } continue; B } X, as the landed graph test lays it out.
    CDecomposer d;
    d.Labels(10);
    lirtest::BuiltGraph built;
    ASSERT_EQ(Lower(d,
                    {ir::Loop(), Def(0), IfTrue(), ir::Break(), ir::EndIf(), ir::Continue(), Def(1),
                     ir::EndLoop(), Def(7)},
                    built),
              1u);
    EXPECT_EQ(built.list.Dump(), "LOOP (8)\n"
                                 "LABEL (0) <- #0xA\n"
                                 "A (8)\n"
                                 "IF_F (8) <- f0\n"
                                 "BREAK (8) <- #0xC\n"
                                 "ENDIF (8)\n"
                                 "CONTINUE (8) <- #0xB\n"
                                 "B (8)\n"
                                 "LABEL (0) <- #0xB\n"
                                 "ENDLOOP (8) <- #0xA\n"
                                 "LABEL (0) <- #0xC\n"
                                 "H (8)\n");
    ASSERT_EQ(built.result, 1u);
    // B1 (label 10, the top of the body) is the loop head; its back edge comes from B6, the
    // block of the continue label that holds the loop end. The break jumps from B2 to B7 (the
    // break label), the continue from B4 to B6.
    EXPECT_EQ(lirtest::DumpGraph(*built.graph),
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
              "  H (8)\n");
}

TEST(CGen4ShaderDecomposerFlowControl, NestedLoopsWithIfElseMakeTheirGraph)
{
    // loop { A; loop { if { break } B; continue } if { continue } else { break } } C
    CDecomposer d;
    d.Labels(10);
    lirtest::BuiltGraph built;
    ASSERT_EQ(Lower(d,
                    {ir::Loop(), Def(0), ir::Loop(), IfTrue(), ir::Break(), ir::EndIf(), Def(1),
                     ir::Continue(), ir::EndLoop(), IfTrue(), ir::Continue(), ir::Else(),
                     ir::Break(), ir::EndIf(), ir::EndLoop(), Def(2)},
                    built),
              1u);
    ASSERT_EQ(built.result, 1u);
    // The inner loop's head is B2 (label 13), its back edge B6 -> B2; the outer loop's head is
    // B1 (label 10), its back edge B12 -> B1. The inner break leaves to B7 (label 15), the
    // outer continue jumps to B12 (label 11) and the outer break to B13 (label 12).
    EXPECT_EQ(lirtest::DumpGraph(*built.graph),
              "entry B0, exit B13, loop\n"
              "B0 (fwd 1, bwd 9) -> B1\n"
              "  LOOP (8)\n"
              "B1 (fwd 2, bwd 8, loop 1) <- B0, B12 -> B2\n"
              "  LABEL (0) <- #0xA\n"
              "  A (8)\n"
              "  LOOP (8)\n"
              "B2 (fwd 3, bwd 7, loop 2) <- B1, B6 -> B3, B5\n"
              "  LABEL (0) <- #0xD\n"
              "  IF_F (8) <- f0\n"
              "B3 (fwd 4, bwd 6, if 1/1, loop 2) <- B2 -> B4, B7\n"
              "  BREAK (8) <- #0xF\n"
              "B4 (fwd 5, bwd 14, if 1/1, loop 2) <- B3 -> B5\n"
              "  ENDIF (8)\n"
              "B5 (fwd 6, bwd 13, loop 2) <- B4, B2 -> B6, B6\n"
              "  B (8)\n"
              "  CONTINUE (8) <- #0xE\n"
              "B6 (fwd 7, bwd 12, loop 2) <- B5, B5 -> B2, B7\n"
              "  LABEL (0) <- #0xE\n"
              "  ENDLOOP (8) <- #0xD\n"
              "B7 (fwd 8, bwd 5, loop 1) <- B6, B3 -> B8, B10\n"
              "  LABEL (0) <- #0xF\n"
              "  IF_F (8) <- f0\n"
              "B8 (fwd 9, bwd 4, if 1/1, loop 1) <- B7 -> B9, B12\n"
              "  CONTINUE (8) <- #0xB\n"
              "B9 (fwd 10, bwd 3, if 1/1, loop 1) <- B8 -> B10, B12\n"
              "  ELSE (8)\n"
              "B10 (fwd 11, bwd 2, if 1/1, loop 1) <- B7, B9 -> B11, B13\n"
              "  BREAK (8) <- #0xC\n"
              "B11 (fwd 12, bwd 11, if 1/1, loop 1) <- B10 -> B12\n"
              "  ENDIF (8)\n"
              "B12 (fwd 13, bwd 10, loop 1) <- B11, B9, B8 -> B1, B13\n"
              "  LABEL (0) <- #0xB\n"
              "  ENDLOOP (8) <- #0xA\n"
              "B13 (fwd 14, bwd 1) <- B12, B10\n"
              "  LABEL (0) <- #0xC\n"
              "  C (8)\n");
}

TEST(CGen4ShaderDecomposerFlowControl, CallsAndFunctionsMakeTheirGraphs)
{
    // The main function calls function 3 from both sides of an if (its return emits nothing);
    // function 3 starts at the label both calls jump to and leaves its loop by a break. Calls
    // and returns do not end a block.
    CDecomposer d;
    d.Labels(20);
    lirtest::BuiltGraph main;
    ASSERT_EQ(Lower(d,
                    {Def(0), IfTrue(), ir::Call(3), ir::Else(), Def(1), ir::Call(3), ir::EndIf(),
                     Def(2), ir::Ret()},
                    main),
              1u);
    ASSERT_EQ(main.result, 1u);
    EXPECT_EQ(lirtest::DumpGraph(*main.graph),
              "entry B0, exit B3\n"
              "B0 (fwd 1, bwd 4) -> B1, B2\n"
              "  A (8)\n"
              "  IF_F (8) <- f0\n"
              "B1 (fwd 2, bwd 3, if 1/1) <- B0 -> B2, B3\n"
              "  CALL (8) <- r40, r41, r41, r41, r41, #0x14 {Label(3)}\n"
              "  ELSE (8)\n"
              "B2 (fwd 3, bwd 2, if 1/1) <- B0, B1 -> B3\n"
              "  B (8)\n"
              "  CALL (8) <- r40, r41, r41, r41, r41, #0x14 {Label(3)}\n"
              "  ENDIF (8)\n"
              "B3 (fwd 4, bwd 1) <- B2, B1\n"
              "  C (8)\n");

    d.InFunction(3);
    lirtest::BuiltGraph function;
    ASSERT_EQ(
        Lower(d, {ir::Label(3), ir::Loop(), Def(3), ir::Break(), ir::EndLoop(), Def(4), ir::Ret()},
              function),
        1u);
    ASSERT_EQ(function.result, 1u);
    EXPECT_EQ(lirtest::DumpGraph(*function.graph), "entry B0, exit B3, loop\n"
                                                   "B0 (fwd 1, bwd 3) -> B1\n"
                                                   "  LABEL (0) <- #0x14\n"
                                                   "  FUNC (8) {Label(3)}\n"
                                                   "  LOOP (8)\n"
                                                   "B1 (fwd 2, bwd 2, loop 1) <- B0, B2 -> B2, B3\n"
                                                   "  LABEL (0) <- #0x15\n"
                                                   "  D (8)\n"
                                                   "  BREAK (8) <- #0x17\n"
                                                   "B2 (fwd 3, bwd 4, loop 1) <- B1 -> B1, B3\n"
                                                   "  LABEL (0) <- #0x16\n"
                                                   "  ENDLOOP (8) <- #0x15\n"
                                                   "B3 (fwd 4, bwd 1) <- B2, B1\n"
                                                   "  LABEL (0) <- #0x17\n"
                                                   "  E (8)\n"
                                                   "  RET (8) <- r40, r41, r41, r41, r41, #0x0\n");
}
