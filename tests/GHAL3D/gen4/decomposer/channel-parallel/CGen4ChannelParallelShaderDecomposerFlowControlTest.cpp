// Tests of the channel-parallel flow control: the conditional forms and the family-3 for and
// while loops by what they emit, IR programs of ifs, breaks, continues, loop ends and loops
// (trip counts 0, 1 and several, nested and mixed) run on the LIR evaluator against the IR
// evaluator, the graphs the control-flow graph builds of them, the workaround bits, and
// every allocation failure.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/shader/CShaderInstructionList.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/ChannelParallelBinder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRGraphDump.h"
#include "support/lir/StageOwnerDecomposer.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
namespace ir = gfxtest::ir;
using gfxtest::SEvalVec4;

namespace
{
typedef CGen4ChannelParallelShaderDecomposer CP;

constexpr unsigned int kWaByte = 19;
constexpr unsigned char kIntegerSourceWa = 0x02;
constexpr unsigned char kInfinityWa = 0x10;

// A decomposer of the family over the binder's table, with labels from 10 and the workaround
// bits asked for.
struct Flow
{
    gfxtest::FakeGhalInterface ghal;
    lirtest::CStageOwnerDecomposer owner;
    lirtest::CChannelParallelBinder binder;
    CP* cp = nullptr;

    static lirtest::SChannelParallelLayout Layout(unsigned int executionSize)
    {
        lirtest::SChannelParallelLayout layout;
        layout.executionSize = executionSize;
        layout.temporaries = 12;
        return layout;
    }
    explicit Flow(unsigned int executionSize = 8, unsigned int family = 3, unsigned char wa = 0)
        : owner(executionSize), binder(Layout(executionSize), &owner)
    {
        owner.Labels(10);
        ghal.Set(kWaByte, kIntegerSourceWa, (wa & kIntegerSourceWa) != 0);
        ghal.Set(kWaByte, kInfinityWa, (wa & kInfinityWa) != 0);
        EXPECT_EQ(CP::Create(ghal.GlobalData(), PLATFORM{10, family, family}, executionSize, &owner,
                             binder.Table(), cp),
                  1u);
    }
    ~Flow() { CP::Delete(cp); }
    Flow(const Flow&) = delete;
    Flow& operator=(const Flow&) = delete;

    const CGen4ChannelParallelShaderSymbolTable& t() const { return *binder.Table(); }

    // Every instruction of the IR list through the dispatch.
    RETVAL Decompose(CShaderInstructionList* instructions, CGen4LIRInstructionList* list)
    {
        RETVAL result = 1;
        for (unsigned int i = 0; i < instructions->GetInstructionCount() && (result & 1) != 0; ++i)
        {
            result = cp->Decompose(i, instructions, list);
        }
        return result;
    }
    RETVAL Decompose(const std::vector<CShaderInstruction>& program,
                     CGen4LIRInstructionList* list);
};

// An IR list of the program, released at the end of the scope.
struct SIRList
{
    CShaderInstructionList* list = nullptr;
    explicit SIRList(const std::vector<CShaderInstruction>& program)
    {
        EXPECT_EQ(CShaderInstructionList::Create(list), 1u);
        for (CShaderInstruction in : program)
        {
            EXPECT_EQ(list->AddInstruction(in), 1u);
        }
        EXPECT_EQ(list->FindInstructionPointers(), 1u);
    }
    ~SIRList() { CShaderInstructionList::Delete(list); }
    SIRList(const SIRList&) = delete;
    SIRList& operator=(const SIRList&) = delete;
};

RETVAL Flow::Decompose(const std::vector<CShaderInstruction>& program,
                       CGen4LIRInstructionList* list)
{
    SIRList instructions(program);
    return Decompose(instructions.list, list);
}

// The text with the table's registers put in: {S}, {S1} S(i, 0); {D} D(0, 0); {F} F(0); {P}
// the predicate flag; {Tn} temporary n.
std::string Named(std::string text, const CGen4ChannelParallelShaderSymbolTable& t)
{
    const std::pair<std::string, unsigned int> names[] = {
        {"{S}", t.S(0, 0)},       {"{S1}", t.S(1, 0)},      {"{S2}", t.S(2, 0)},
        {"{D}", t.D(0, 0)},       {"{F}", t.F(0)},          {"{P}", t.Predicate(0)},
        {"{T2}", t.Temporary(2)}, {"{T3}", t.Temporary(3)}, {"{T4}", t.Temporary(4)},
        {"{T5}", t.Temporary(5)}, {"{T8}", t.Temporary(8)}, {"{T9}", t.Temporary(9)},
    };
    for (const auto& name : names)
    {
        for (size_t at = text.find(name.first); at != std::string::npos; at = text.find(name.first))
        {
            text.replace(at, name.first.size(), std::to_string(name.second));
        }
    }
    return text;
}

std::vector<std::string> NamedLines(const std::vector<std::string>& lines,
                                    const CGen4ChannelParallelShaderSymbolTable& t)
{
    std::vector<std::string> out;
    for (const std::string& line : lines)
    {
        out.push_back(Named(line, t));
    }
    return out;
}

CShaderInstruction For(const ir::SDestination& counter, const ir::SOperand& start,
                       const ir::SOperand& limit, const ir::SOperand& step)
{
    return ir::CIns(SHADER_OPCODE_FOR).D(counter).S(start).S(limit).S(step).Get();
}

CShaderInstruction Conditional(SHADER_OPCODE opcode, const ir::SOperand& source,
                               SHADER_CONDITIONAL conditional)
{
    return ir::CIns(opcode).S(source).Cond(conditional).Get();
}

CShaderInstruction Bare(SHADER_OPCODE opcode)
{
    return ir::Bare(opcode).Get();
}

const std::string kLoad = "COPYREG (8) r{S} <- r{T2}";
const std::string kLoad1 = "COPYREG (8) r{S1} <- r{T3}";
} // namespace

TEST(CGen4ChannelParallelFlowControl, ConditionalSequences)
{
    Flow f;
    ASSERT_NE(f.cp, nullptr);
    ASSERT_EQ(f.cp->PushLoopLabels(), 1u); // labels 10 (loop), 11 (continue), 12 (break)
    struct Case
    {
        const char* name;
        CShaderInstruction instruction;
        std::vector<std::string> lines;
        bool binary;
    } const cases[] = {
        // A comparison into F(0) after the two loads, then IF_F on it.
        {"if less",
         ir::IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_LT, ir::R(2).Neg(), ir::R(3).X()).Get(),
         {kLoad, kLoad1, "FCMP (8) f{F} <- -r{S}, r{S1}.xxxx {lt}", "IF_F (8) <- f{F}"},
         true},
        {"break on greater or equal",
         ir::IfCmp(SHADER_OPCODE_BREAK_FCMP, SHADER_COMPARISON_GE, ir::R(2), ir::R(3)).Get(),
         {kLoad, kLoad1, "FCMP (8) f{F} <- r{S}, r{S1} {ge}", "BREAK_F (8) <- f{F}, #0xC"},
         true},
        // A predicate source is copied; the if reads it through its swizzle, inverted for
        // the conditional "zero".
        {"if the predicate is zero",
         Conditional(SHADER_OPCODE_IF, ir::Pred(0).Y(), SHADER_CONDITIONAL_ZERO),
         {"COPYFLAG (8) f{F} <- f{P}", "IF_F (8) <- f{F}.yyyy {Inverse}"},
         false},
        {"continue where not zero",
         Conditional(SHADER_OPCODE_CONTINUEC, ir::R(2).Abs().Z(), SHADER_CONDITIONAL_NONZERO),
         {kLoad, "ICMP_I (8) f{F} <- |r{S}.zzzz|, #0x0 {ne}", "CONTINUE_F (8) <- f{F}, #0xB"},
         false},
        {"break where zero",
         Conditional(SHADER_OPCODE_BREAKC, ir::R(2).X(), SHADER_CONDITIONAL_ZERO),
         {kLoad, "ICMP_I (8) f{F} <- r{S}.xxxx, #0x0 {ne}", "BREAK_F (8) <- f{F}, #0xC {Inverse}"},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        lirtest::LIRList list;
        EXPECT_EQ(c.binary ? f.cp->DecomposeBinaryFlowControlInstruction(c.instruction, list.get())
                           : f.cp->DecomposeUnaryFlowControlInstruction(c.instruction, list.get()),
                  1u);
        EXPECT_EQ(list.Lines(), NamedLines(c.lines, f.t()));
    }
    // The do loop's end: the continue label, the loop end going round while the condition
    // does not hold, the break label, and the labels popped.
    lirtest::LIRList end;
    EXPECT_EQ(f.cp->DecomposeUnaryFlowControlInstruction(
                  Conditional(SHADER_OPCODE_ENDDOC, ir::Pred(0).X(), SHADER_CONDITIONAL_NONZERO),
                  end.get()),
              1u);
    EXPECT_EQ(end.Lines(),
              NamedLines({"COPYFLAG (8) f{F} <- f{P}", "LABEL (0) <- #0xB",
                          "ENDLOOP_F (8) <- f{F}.xxxx, #0xA {Inverse}", "LABEL (0) <- #0xC"},
                         f.t()));
    EXPECT_EQ(f.owner.GetLoopLabel(), 0u);
}

TEST(CGen4ChannelParallelFlowControl, RefusalsEmitNothingOrOnlyTheLoads)
{
    Flow f;
    ASSERT_NE(f.cp, nullptr);
    // A conditional field of 0 or 3 gives 2 before anything.
    for (unsigned int conditional : {0u, 3u})
    {
        lirtest::LIRList list;
        EXPECT_EQ(f.cp->DecomposeUnaryFlowControlInstruction(
                      Conditional(SHADER_OPCODE_IF, ir::R(2), SHADER_CONDITIONAL(conditional)),
                      list.get()),
                  2u);
        EXPECT_EQ(f.cp->DecomposeWhileFlowControlInstruction(
                      Conditional(SHADER_OPCODE_WHILE, ir::R(2), SHADER_CONDITIONAL(conditional)),
                      list.get()),
                  2u);
        EXPECT_EQ(list.size(), 0u);
    }
    // Another opcode: after the loads.
    lirtest::LIRList loads;
    EXPECT_EQ(f.cp->DecomposeBinaryFlowControlInstruction(
                  ir::Op(SHADER_OPCODE_FADD, {ir::DR(1)}, {ir::R(2), ir::R(3)}).Get(), loads.get()),
              2u);
    EXPECT_EQ(loads.Lines(), NamedLines({kLoad, kLoad1}, f.t()));
    // A predicate register other than 0 is refused by its copy.
    lirtest::LIRList none;
    EXPECT_EQ(
        f.cp->DecomposeUnaryFlowControlInstruction(
            Conditional(SHADER_OPCODE_IF, ir::Pred(1), SHADER_CONDITIONAL_NONZERO), none.get()),
        2u);
    EXPECT_EQ(none.size(), 0u);
}

TEST(CGen4ChannelParallelFlowControl, FamilyThreeLoopSequences)
{
    Flow f;
    ASSERT_NE(f.cp, nullptr);
    // Counter .y: its channel replicated (0x55) in the step, the compare and the break; the
    // counter starts at start - step.
    const CShaderInstruction loop =
        For(ir::DR(8, 0x2), ir::R(9).X(), ir::R(9).Y().Neg(), ir::R(9).Z());
    lirtest::LIRList list;
    ASSERT_EQ(f.cp->DecomposeForFlowControlInstruction(loop, list.get()), 1u);
    ASSERT_EQ(
        f.cp->DecomposeEndForFlowControlInstruction(Bare(SHADER_OPCODE_ENDFOR), loop, list.get()),
        1u);
    EXPECT_EQ(
        list.Lines(),
        NamedLines({"COPYREG (8) r{S} <- r{T9}", "COPYREG (8) r{S2} <- r{T9}",
                    "COPYREG (8) r{D} <- r{T8}", "ADD (8) r{D}.y <- r{S}.xxxx, -r{S2}.zzzz",
                    "COPYREG (8) r{T8} <- r{D}", "LOOP (8)", "LABEL (0) <- #0xA",
                    "COPYREG (8) r{D} <- r{T8}", "COPYREG (8) r{S1} <- r{T9}",
                    "COPYREG (8) r{S2} <- r{T9}", "ADD (8) r{D}.y <- r{D}.yyyy, r{S2}.zzzz",
                    "COPYREG (8) r{T8} <- r{D}", "ICMP (8) f{F} <- r{D}.yyyy, -r{S1}.yyyy {lt}",
                    "BREAK_F (8) <- f{F}.yyyy, #0xC {Inverse}", "LABEL (0) <- #0xB",
                    "ENDLOOP (8) <- #0xA", "LABEL (0) <- #0xC"},
                   f.t()));
    // The while loop: the test at the top, no modifiers, the break for the other sense.
    lirtest::LIRList whileList;
    const CShaderInstruction test =
        Conditional(SHADER_OPCODE_WHILE, ir::R(2).Neg().Y(), SHADER_CONDITIONAL_NONZERO);
    ASSERT_EQ(f.cp->DecomposeWhileFlowControlInstruction(test, whileList.get()), 1u);
    ASSERT_EQ(f.cp->DecomposeEndWhileFlowControlInstruction(Bare(SHADER_OPCODE_ENDWHILE), test,
                                                            whileList.get()),
              1u);
    EXPECT_EQ(whileList.Lines(),
              NamedLines({"LOOP (8)", "LABEL (0) <- #0xD", kLoad,
                          "ICMP_I (8) f{F} <- r{S}.yyyy, #0x0 {ne}",
                          "BREAK_F (8) <- f{F}, #0xF {Inverse}", "LABEL (0) <- #0xE",
                          "ENDLOOP (8) <- #0xD", "LABEL (0) <- #0xF"},
                         f.t()));
    EXPECT_EQ(f.owner.GetLoopLabel(), 0u);
}

TEST(CGen4ChannelParallelFlowControl, IntegerSourceWorkaroundLeavesTheCompareBare)
{
    // IR 79 with a negated source: the load negates under bit 0x02, the compare does not.
    const CShaderInstruction test =
        ir::IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_EQ, ir::R(2).Neg(), ir::R(3)).Get();
    for (unsigned char wa : {0, int(kIntegerSourceWa)})
    {
        Flow f(8, 3, wa);
        ASSERT_NE(f.cp, nullptr);
        lirtest::LIRList list;
        ASSERT_EQ(f.cp->DecomposeBinaryFlowControlInstruction(test, list.get()), 1u);
        EXPECT_EQ(list.Lines(),
                  NamedLines(wa != 0
                                 ? std::vector<std::string>{kLoad, "MOV (8) r{S} <- -r{S}", kLoad1,
                                                            "ICMP (8) f{F} <- r{S}, r{S1} {eq}",
                                                            "IF_F (8) <- f{F}"}
                                 : std::vector<std::string>{kLoad, kLoad1,
                                                            "ICMP (8) f{F} <- -r{S}, r{S1} {eq}",
                                                            "IF_F (8) <- f{F}"},
                             f.t()));
    }
}

namespace
{
// Vertex h's state: r2 the if and loop tests, r3 integer words, r4 the trip counts of the
// while loops (x) and the do loop (y), r7 the increment (1 in every channel), r9 the for
// loop's start, limit and step; r6 the body's count; the predicate differs per vertex.
gfxtest::CShaderEvaluator LoopState(unsigned int h)
{
    gfxtest::CShaderEvaluator v;
    for (unsigned int n = 0; n < 12; ++n)
    {
        v.SetTemporary(n, SEvalVec4::Ints(int(n), int(n + 100 * h), 0, 0));
    }
    v.SetTemporary(2, h == 0 ? SEvalVec4::Floats(1.5f, -2.0f, 0.0f, 3.0f)
                             : SEvalVec4::Floats(-0.5f, 4.0f, 0.0f, -1.0f));
    v.SetTemporary(3, h == 0 ? SEvalVec4::Ints(0, 5, -3, 2) : SEvalVec4::Ints(7, 0, 3, 2));
    v.SetTemporary(4, h == 0 ? SEvalVec4::Ints(3, 2, 0, 0) : SEvalVec4::Ints(0, 4, 0, 0));
    v.SetTemporary(5, SEvalVec4::Ints(0, 0, 0, 0));
    v.SetTemporary(6, SEvalVec4::Ints(0, 0, 0, 0));
    v.SetTemporary(7, SEvalVec4::Ints(1, 1, 1, 1));
    // start, limit, step: three trips for vertex 0, none for vertex 1.
    v.SetTemporary(9, h == 0 ? SEvalVec4::Ints(-1, 2, 1, 0) : SEvalVec4::Ints(4, 4, 1, 0));
    // start, limit, step of the inner loops: one trip, and two.
    v.SetTemporary(10, h == 0 ? SEvalVec4::Ints(0, 1, 1, 0) : SEvalVec4::Ints(2, 6, 2, 0));
    v.SetPredicate(h == 0 ? SEvalVec4::Ints(-1, 0, -1, 0) : SEvalVec4::Ints(0, -1, -1, 0));
    return v;
}

struct SProgram
{
    const char* name;
    std::vector<CShaderInstruction> code;
    // The counts r5.x and r6.x each vertex ends with, by hand.
    int counts[2][2];
    // The head and block lines of the graph of the vertex decomposition (empty: not checked).
    std::string graph;
};

CShaderInstruction Count(uint32_t reg = 6)
{
    return ir::IAdd(ir::DR(reg), ir::R(reg), ir::R(7)).Get();
}

CShaderInstruction CountDown(uint32_t reg, uint32_t mask)
{
    return ir::IAdd(ir::DR(reg, mask), ir::R(reg), ir::R(7).Neg()).Get();
}

std::vector<SProgram> Programs()
{
    const CShaderInstruction endif = Bare(SHADER_OPCODE_ENDIF);
    const CShaderInstruction forLoop =
        For(ir::DR(8, 0x1), ir::R(9).X(), ir::R(9).Y(), ir::R(9).Z());
    const CShaderInstruction inner =
        For(ir::DR(11, 0x3), ir::R(10).X(), ir::R(10).Y(), ir::R(10).Z());
    const CShaderInstruction whileLoop =
        Conditional(SHADER_OPCODE_WHILE, ir::R(4).X(), SHADER_CONDITIONAL_NONZERO);
    return {
        {"if else on a comparison",
         {ir::IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_LT, ir::R(2).X(), ir::R(2).Y()).Get(),
          Count(), Bare(SHADER_OPCODE_ELSE), Count(), Count(5), endif},
         {{1, 1}, {0, 1}},
         "entry B0, exit B3\n"
         "B0 (fwd 1, bwd 4) -> B1, B2\n"
         "B1 (fwd 2, bwd 3, if 1/1) <- B0 -> B2, B3\n"
         "B2 (fwd 3, bwd 2, if 1/1) <- B0, B1 -> B3\n"
         "B3 (fwd 4, bwd 1) <- B2, B1\n"},
        {"nested ifs on the predicate and a value",
         {Conditional(SHADER_OPCODE_IF, ir::Pred(0).Y(), SHADER_CONDITIONAL_ZERO), Count(),
          Conditional(SHADER_OPCODE_IF, ir::R(3).X(), SHADER_CONDITIONAL_NONZERO), Count(5), endif,
          endif,
          ir::IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_GE, ir::R(3).Y(), ir::R(3).W()).Get(),
          Count(), endif},
         {{0, 2}, {0, 0}},
         ""},
        {"loop with a conditional break and continue",
         {Bare(SHADER_OPCODE_LOOP), CountDown(4, 0x3), Count(5),
          Conditional(SHADER_OPCODE_BREAKC, ir::R(4).Y(), SHADER_CONDITIONAL_ZERO),
          Conditional(SHADER_OPCODE_CONTINUEC, ir::R(3).X(), SHADER_CONDITIONAL_NONZERO), Count(),
          Bare(SHADER_OPCODE_ENDLOOP)},
         {{2, 1}, {4, 0}},
         ""},
        {"do loop to zero with a break on a comparison",
         {Bare(SHADER_OPCODE_DO), Count(), CountDown(4, 0x2),
          ir::IfCmp(SHADER_OPCODE_BREAK_FCMP, SHADER_COMPARISON_GT, ir::R(2).X(), ir::R(2).W())
              .Get(),
          Conditional(SHADER_OPCODE_ENDDOC, ir::R(4).Y(), SHADER_CONDITIONAL_ZERO)},
         {{0, 2}, {0, 1}},
         ""},
        {"for loop", {forLoop, Count(), Bare(SHADER_OPCODE_ENDFOR)}, {{0, 3}, {0, 0}}, ""},
        // Start -2 or -4 up to 1: the start's negate is applied.
        {"for loop, negated start",
         {For(ir::DR(8, 0x1), ir::R(9).Y().Neg(), ir::R(9).Z(), ir::R(9).Z()), Count(),
          Bare(SHADER_OPCODE_ENDFOR)},
         {{0, 3}, {0, 5}},
         ""},
        // Step -(-1) for vertex 0 (vertex 1 starts at its end): the step's negate is applied.
        {"for loop, negated step and absolute end",
         {For(ir::DR(8, 0x1), ir::R(9).X(), ir::R(9).Y().Abs(), ir::R(9).X().Neg()), Count(),
          Bare(SHADER_OPCODE_ENDFOR)},
         {{0, 3}, {0, 0}},
         ""},
        {"while loop",
         {whileLoop, Count(), CountDown(4, 0x1), Bare(SHADER_OPCODE_ENDWHILE)},
         {{0, 3}, {0, 0}},
         "entry B0, exit B4, loop\n"
         "B0 (fwd 1, bwd 3) -> B1\n"
         "B1 (fwd 2, bwd 2, loop 1) <- B0, B3 -> B2, B4\n"
         "B2 (fwd 3, bwd 5, loop 1) <- B1 -> B3\n"
         "B3 (fwd 4, bwd 4, loop 1) <- B2 -> B1, B4\n"
         "B4 (fwd 5, bwd 1) <- B3, B1\n"},
        {"nested for loops",
         {forLoop, Count(5), inner, Count(), Bare(SHADER_OPCODE_ENDFOR),
          Bare(SHADER_OPCODE_ENDFOR)},
         {{3, 3}, {0, 0}},
         "entry B0, exit B8, loop\n"
         "B0 (fwd 1, bwd 3) -> B1\n"
         "B1 (fwd 2, bwd 2, loop 1) <- B0, B7 -> B2, B8\n"
         "B2 (fwd 3, bwd 7, loop 1) <- B1 -> B3\n"
         "B3 (fwd 4, bwd 6, loop 2) <- B2, B5 -> B4, B6\n"
         "B4 (fwd 5, bwd 9, loop 2) <- B3 -> B5\n"
         "B5 (fwd 6, bwd 8, loop 2) <- B4 -> B3, B6\n"
         "B6 (fwd 7, bwd 5, loop 1) <- B5, B3 -> B7\n"
         "B7 (fwd 8, bwd 4, loop 1) <- B6 -> B1, B8\n"
         "B8 (fwd 9, bwd 1) <- B7, B1\n"},
        {"while in a for loop, with a break",
         {inner, Count(5),
          Conditional(SHADER_OPCODE_WHILE, ir::R(4).X(), SHADER_CONDITIONAL_NONZERO), Count(),
          CountDown(4, 0x1),
          Conditional(SHADER_OPCODE_BREAKC, ir::R(3).Y(), SHADER_CONDITIONAL_ZERO),
          Bare(SHADER_OPCODE_ENDWHILE), ir::Mov(ir::DR(4, 0x1), ir::R(10).Y()).Get(),
          Bare(SHADER_OPCODE_ENDFOR)},
         {{1, 3}, {2, 1}}, // The while's break and its loop end meet at its break label's block.
         "entry B0, exit B8, loop\n"
         "B0 (fwd 1, bwd 3) -> B1\n"
         "B1 (fwd 2, bwd 2, loop 1) <- B0, B7 -> B2, B8\n"
         "B2 (fwd 3, bwd 7, loop 1) <- B1 -> B3\n"
         "B3 (fwd 4, bwd 6, loop 2) <- B2, B5 -> B4, B6\n"
         "B4 (fwd 5, bwd 9, loop 2) <- B3 -> B5, B6\n"
         "B5 (fwd 6, bwd 8, loop 2) <- B4 -> B3, B6\n"
         "B6 (fwd 7, bwd 5, loop 1) <- B5, B4, B3 -> B7\n"
         "B7 (fwd 8, bwd 4, loop 1) <- B6 -> B1, B8\n"
         "B8 (fwd 9, bwd 1) <- B7, B1\n"},
        // The predicate as the loop's test, written by a comparison in the body.
        {"while on the predicate",
         {ir::Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_LT,
                  ir::DRegister(SHADER_REGISTER_FILE_PREDICATE, 0, 0xF), {ir::R(6), ir::R(4).X()})
              .Get(),
          Conditional(SHADER_OPCODE_WHILE, ir::Pred(0).X(), SHADER_CONDITIONAL_NONZERO), Count(),
          ir::Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_LT,
                  ir::DRegister(SHADER_REGISTER_FILE_PREDICATE, 0, 0x1), {ir::R(6), ir::R(4).X()})
              .Get(),
          Bare(SHADER_OPCODE_ENDWHILE)},
         {{0, 3}, {0, 0}},
         ""},
    };
}

// The program's LIR on the evaluator against the IR evaluator, vertex by vertex: every
// temporary and the predicate.
void ExpectProgramMeaning(const SProgram& p, unsigned int executionSize, unsigned char wa,
                          unsigned int family)
{
    Flow f(executionSize, family, wa);
    ASSERT_NE(f.cp, nullptr);
    lirtest::BuiltGraph b;
    ASSERT_EQ(f.Decompose(p.code, b.list.get()), 1u);
    b.Build();
    ASSERT_EQ(b.result, 1u);
    std::vector<gfxtest::CShaderEvaluator> states;
    const unsigned int vertices = f.binder.Vertices();
    for (unsigned int h = 0; h < vertices; ++h)
    {
        states.push_back(LoopState(h));
    }
    lirtest::CLIREvaluator e(executionSize);
    e.SetStepLimit(100000);
    f.binder.Bind({&states[0], &states[vertices - 1]}, e);
    ASSERT_TRUE(e.Run(*b.graph)) << e.Error() << "\n" << lirtest::DumpList(*b.list.get());
    for (unsigned int h = 0; h < vertices; ++h)
    {
        SCOPED_TRACE(h);
        const gfxtest::SEvalResult ir = states[h].Run(p.code);
        ASSERT_TRUE(ir.ok) << ir.error;
        for (unsigned int n = 0; n < 12; ++n)
        {
            EXPECT_EQ(f.binder.Temporary(e, n, h), ir.Temporary(n))
                << "r" << n << "\n"
                << lirtest::DumpList(*b.list.get());
        }
        EXPECT_EQ(f.binder.Predicate(e, h), ir.predicate);
        const unsigned int vertex = executionSize == 8 ? h : 0;
        EXPECT_EQ(f.binder.Temporary(e, 5, h).I(0), p.counts[vertex][0]);
        EXPECT_EQ(f.binder.Temporary(e, 6, h).I(0), p.counts[vertex][1]);
    }
    EXPECT_EQ(f.owner.GetLoopLabel(), 0u); // every loop's labels popped again
}
} // namespace

TEST(CGen4ChannelParallelFlowControl, ProgramsKeepTheIRMeaning)
{
    for (const SProgram& p : Programs())
    {
        SCOPED_TRACE(p.name);
        for (unsigned int executionSize : {8u, 4u})
        {
            for (unsigned char wa : {0, int(kIntegerSourceWa), int(kInfinityWa)})
            {
                // Family 3 has loops of its own; families 4 and 6 share theirs with family 7.
                for (unsigned int family : {3u, 4u, 7u})
                {
                    SCOPED_TRACE(testing::Message() << "execution size " << executionSize
                                                    << ", wa " << int(wa) << ", family "
                                                    << family);
                    ExpectProgramMeaning(p, executionSize, wa, family);
                }
            }
        }
    }
}

TEST(CGen4ChannelParallelFlowControl, EveryAllocationFailureGivesEightAndKeepsWhatWasAppended)
{
    const std::vector<SProgram> programs = Programs();
    for (const SProgram& p : programs)
    {
      for (unsigned int family : {3u, 4u})
      {
        SCOPED_TRACE(std::string(p.name) + ", family " + std::to_string(family));
        std::vector<std::string> complete;
        {
            Flow f(8, family);
            ASSERT_NE(f.cp, nullptr);
            lirtest::LIRList list;
            ASSERT_EQ(f.Decompose(p.code, list.get()), 1u);
            complete = list.Lines();
        }
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& point)
            {
                Flow f(8, family);
                ASSERT_NE(f.cp, nullptr);
                const SIRList instructions(p.code);
                lirtest::LIRList list;
                point.Arm();
                const RETVAL result = f.Decompose(instructions.list, list.get());
                const bool failed = point.Disarm();
                EXPECT_EQ(result, failed ? 8u : 1u);
                const std::vector<std::string> lines = list.Lines();
                ASSERT_LE(lines.size(), complete.size());
                EXPECT_TRUE(std::equal(lines.begin(), lines.end(), complete.begin()));
                if (failed)
                {
                    EXPECT_LT(lines.size(), complete.size());
                }
            });
      }
    }
}

TEST(CGen4ChannelParallelFlowControl, GraphsHaveTheShapeOfTheirPrograms)
{
    for (const SProgram& p : Programs())
    {
        if (p.graph.empty())
        {
            continue;
        }
        SCOPED_TRACE(p.name);
        Flow f;
        ASSERT_NE(f.cp, nullptr);
        lirtest::BuiltGraph b;
        ASSERT_EQ(f.Decompose(p.code, b.list.get()), 1u);
        b.Build();
        ASSERT_EQ(b.result, 1u);
        // The head line and the block lines, without the instructions.
        std::string shape;
        const std::string text = lirtest::DumpGraph(*b.graph);
        for (size_t at = 0; at < text.size();)
        {
            const size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            if (!line.empty() && line[0] != ' ')
            {
                shape += line + "\n";
            }
            at = end == std::string::npos ? text.size() : end + 1;
        }
        EXPECT_EQ(shape, p.graph) << text;
    }
}

// The loops of families 4, 6 and 7: the counter set from the start (an integer move for a
// modified start, the float move otherwise), the test at the head and after every pass in the
// counter's channel, the tail's steps free of the channel mask; the while on a value and on the
// predicate (its swizzle on the jumps, no comparison). A while whose conditional field is
// neither 1 nor 2 answers 2 with nothing emitted, and so does its end, leaving the labels pushed.
TEST(CGen4ChannelParallelFlowControl, FamilyFourLoopSequences)
{
    Flow f(8, 4);
    ASSERT_NE(f.cp, nullptr);
    const CShaderInstruction loop =
        For(ir::DR(8, 0x2), ir::R(9).X().Neg(), ir::R(9).Y().Abs(), ir::R(9).Z().Neg());
    lirtest::LIRList list;
    ASSERT_EQ(f.cp->DecomposeForFlowControlInstruction(loop, list.get()), 1u);
    ASSERT_EQ(
        f.cp->DecomposeEndForFlowControlInstruction(Bare(SHADER_OPCODE_ENDFOR), loop, list.get()),
        1u);
    EXPECT_EQ(list.Lines(),
              NamedLines({"COPYREG (8) r{D} <- r{T8}", "COPYREG (8) r{S} <- r{T9}",
                          "COPYREG (8) r{S1} <- r{T9}", "MOV (8) r{D}.y <- -r{S}.xxxx",
                          "COPYREG (8) r{T8} <- r{D}", "ICMP (8) f{F} <- r{D}.yyyy, |r{S1}.yyyy| {lt}",
                          "LOOP (8)", "BREAK_F (8) <- f{F}, #0xC {Inverse}", "LABEL (0) <- #0xA",
                          "LABEL (0) <- #0xB", "COPYREG (8) r{D} <- r{T8} {NoCMask}",
                          "COPYREG (8) r{S1} <- r{T9} {NoCMask}",
                          "COPYREG (8) r{S2} <- r{T9} {NoCMask}",
                          "ADD (8) r{D}.y <- r{D}.yyyy, -r{S2}.zzzz {NoCMask}",
                          "COPYREG (8) r{T8} <- r{D} {NoCMask}",
                          "ICMP (8) f{F} <- r{D}.yyyy, |r{S1}.yyyy| {NoCMask, lt}",
                          "ENDLOOP_F (8) <- f{F}, #0xA", "LABEL (0) <- #0xC"},
                         f.t()));
    // A plain start keeps the float move, which copies the counter's bits.
    const CShaderInstruction plain = For(ir::DR(8, 0x1), ir::R(9).X(), ir::R(9).Y(), ir::R(9).Z());
    lirtest::LIRList head;
    ASSERT_EQ(f.cp->DecomposeForFlowControlInstruction(plain, head.get()), 1u);
    ASSERT_EQ(head.Lines().size(), 9u);
    EXPECT_EQ(head.Lines()[3], Named("FMOV (8) r{D}.x <- r{S}.xxxx", f.t()));
    const CShaderInstruction predicate =
        Conditional(SHADER_OPCODE_WHILE, ir::Pred(0).Y(), SHADER_CONDITIONAL_ZERO);
    lirtest::LIRList w;
    ASSERT_EQ(f.cp->DecomposeWhileFlowControlInstruction(predicate, w.get()), 1u);
    ASSERT_EQ(f.cp->DecomposeEndWhileFlowControlInstruction(Bare(SHADER_OPCODE_ENDWHILE),
                                                            predicate, w.get()),
              1u);
    EXPECT_EQ(w.Lines(),
              NamedLines({"COPYFLAG (8) f{F} <- f{P}", "LOOP (8)",
                          "BREAK_F (8) <- f{F}.yyyy, #0x12", "LABEL (0) <- #0x10",
                          "LABEL (0) <- #0x11", "COPYFLAG (8) f{F} <- f{P}",
                          "ENDLOOP_F (8) <- f{F}.yyyy, #0x10 {Inverse}", "LABEL (0) <- #0x12"},
                         f.t()));
    const CShaderInstruction value =
        Conditional(SHADER_OPCODE_WHILE, ir::R(2).Z(), SHADER_CONDITIONAL_NONZERO);
    lirtest::LIRList v;
    ASSERT_EQ(f.cp->DecomposeWhileFlowControlInstruction(value, v.get()), 1u);
    ASSERT_EQ(f.cp->DecomposeEndWhileFlowControlInstruction(Bare(SHADER_OPCODE_ENDWHILE), value,
                                                            v.get()),
              1u);
    EXPECT_EQ(v.Lines(),
              NamedLines({kLoad, "ICMP_I (8) f{F} <- r{S}.zzzz, #0x0 {ne}", "LOOP (8)",
                          "BREAK_F (8) <- f{F}, #0x15 {Inverse}", "LABEL (0) <- #0x13",
                          "LABEL (0) <- #0x14", kLoad,
                          "ICMP_I (8) f{F} <- r{S}.zzzz, #0x0 {NoCMask, ne}",
                          "ENDLOOP_F (8) <- f{F}, #0x13", "LABEL (0) <- #0x15"},
                         f.t()));
    // Conditional field 0: nothing emitted, and the end leaves the open loop's labels pushed.
    const CShaderInstruction bad = ir::CIns(SHADER_OPCODE_WHILE).S(ir::R(2).X()).Get();
    lirtest::LIRList none;
    EXPECT_EQ(f.cp->DecomposeWhileFlowControlInstruction(bad, none.get()), 2u);
    ASSERT_EQ(f.cp->PushLoopLabels(), 1u);
    const unsigned int open = f.owner.GetLoopLabel();
    EXPECT_EQ(f.cp->DecomposeEndWhileFlowControlInstruction(Bare(SHADER_OPCODE_ENDWHILE), bad,
                                                            none.get()),
              2u);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(f.owner.GetLoopLabel(), open);
}
