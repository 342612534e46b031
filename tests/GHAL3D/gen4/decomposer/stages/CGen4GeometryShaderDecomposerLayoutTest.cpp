// Tests of the geometry kernel's layout and the emit look-ahead, through the probe whose
// prolog, epilog, emit, cut and URB slots are markers: the flags each emit receives (cut
// follows, emit follows, pending check, deferred completion) over a table of IR sequences,
// the static primitive count of the getup mode, the body left out when no primitive fits,
// the pass-through kernel's copy-shader sequence, the family-7 routing, the end of the list,
// and the layout under failing allocations.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "support/AllocFailure.h"
#include "support/lir/GeometryStageProbe.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/StageSymbolTables.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
namespace ir = gfxtest::ir;
using lirtest::CProbeLog;

namespace
{
// Small IR programs go through DecomposeFunction on a probe whose replaced steps each add an entry
// to a log and a marker to the LIR list. The order of the log is therefore the order of the
// layout, and where only replaced steps run, the list size counts them. TProbed creates and owns
// such a decomposer; a test checks its result, decomposes one function or more, then compares the
// log, the list size or the decomposer's counters. The tests at the end make a step or an
// allocation fail and check what is returned.
typedef CGen4GeometryShaderDecomposer GS;

ir::CIns Emit()
{
    return ir::Bare(SHADER_OPCODE_EMIT);
}
ir::CIns Cut()
{
    return ir::Bare(SHADER_OPCODE_CUT);
}
ir::CIns EmitCut()
{
    return ir::Bare(SHADER_OPCODE_EMITCUT);
}
// The condition compares a register with 1, so which branch runs cannot be known while
// decomposing.
ir::CIns IfGt()
{
    return ir::IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_GT, ir::R(0).X(), ir::ImmF(1));
}
// An ordinary instruction that is neither an emit nor a cut; it shows whether a body was laid down
// at all.
ir::CIns Move()
{
    return ir::Mov(ir::DOut(0), ir::In(0));
}

// A probe of the family over the shader.
template <class Family> struct TProbed
{
    lirtest::SGeometrySymbolTable table;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    lirtest::SProbeScript probe;
    GS* d = nullptr;
    // Result of Create, kept because a constructor cannot return it.
    RETVAL created = 0;
    // The family number must fit the template argument: the default 6 goes with
    // CGen4_5GeometryShaderDecomposer, and the family-7 test passes 7 with the other class.
    explicit TProbed(const CGeometryShader* shader, bool passThrough = false, bool getup = false,
                     unsigned int family = 6)
    {
        key.GeometryShaderHandle = 5;
        created = lirtest::TGeometryProbe<Family>::Create(nullptr, PLATFORM{10, family, family}, 4,
                                                          shader, nullptr, &key, table.table,
                                                          passThrough, getup, probe, d);
    }
    // Frees the decomposer while the table, key and script passed to Create still exist.
    ~TProbed() { GS::Delete(d); }
    // The struct owns d through a plain pointer, so a copy would delete the same decomposer twice.
    TProbed(const TProbed&) = delete;
    TProbed& operator=(const TProbed&) = delete;
    // Lets a test write p-> for the decomposer, while p.probe and p.created reach the struct's own
    // members.
    GS* operator->() const { return d; }
};
typedef TProbed<CGen4_5GeometryShaderDecomposer> SProbed;

// The log entries of the emits and cuts alone.
CProbeLog EmitsAndCuts(const CProbeLog& log)
{
    // Keeps the order of the log. An emit is matched by its prefix, since its entry goes on with
    // its flags; a cut must match exactly.
    CProbeLog out;
    for (const std::string& entry : log)
    {
        if (entry.rfind("Emit", 0) == 0 || entry == "Cut")
        {
            out.push_back(entry);
        }
    }
    return out;
}
} // namespace

// An entry reads Emit(cut follows, emit follows), then p for the pending check and d for the
// deferred completion. In the first case the third emit meets a cut before the next emit and gets
// (1,0); the last emit has nothing after it and gets (0,0).
TEST(CGen4GeometryShaderDecomposerLayout, TheLookAheadGivesEachEmitItsFlags)
{
    struct SCase
    {
        const char* name;
        ir::Program program;
        ir::SGeometryDecls decls;
        CProbeLog expected;
    };
    // In the if/else case the first two emits follow each other directly, so the first defers
    // nothing. The second is separated from the next emit by the else and gets d1; the third has a
    // branch boundary on both sides and gets p1 d1; the last has one only before it and gets p1
    // d0.
    const std::vector<SCase> cases = {
        {"strip with a cut",
         {Emit(), Emit(), Emit(), Cut(), Emit(), Emit(), Emit()},
         ir::SGeometryDecls().Topology(12).MaxVertices(6),
         {"Emit(0,1) p0 d0", "Emit(0,1) p0 d0", "Emit(1,0) p0 d0", "Cut", "Emit(0,1) p0 d0",
          "Emit(0,1) p0 d0", "Emit(0,0) p0 d0"}},
        {"strip without a cut",
         {Emit(), Emit(), Emit(), Emit()},
         ir::SGeometryDecls().Topology(12).MaxVertices(8),
         {"Emit(0,1) p0 d0", "Emit(0,1) p0 d0", "Emit(0,1) p0 d0", "Emit(0,0) p0 d0"}},
        {"list, a cut with nothing after it ends nothing",
         {Emit(), Emit(), Cut()},
         ir::SGeometryDecls().Topology(2).MaxVertices(8),
         {"Emit(0,1) p0 d0", "Emit(0,0) p0 d0", "Cut"}},
        {"points: the last emit gets no cut",
         {Emit(), Emit()},
         ir::SGeometryDecls().Topology(0).MaxVertices(8),
         {"Emit(0,1) p0 d0", "Emit(0,0) p0 d0"}},
        {"the last emit-then-cut is a plain emit",
         {Emit(), Emit(), EmitCut()},
         ir::SGeometryDecls().Topology(12).MaxVertices(8),
         {"Emit(0,1) p0 d0", "Emit(0,1) p0 d0", "Emit(0,0) p0 d0"}},
        {"an emit-then-cut followed by more",
         {Emit(), EmitCut(), Emit(), Emit()},
         ir::SGeometryDecls().Topology(4).MaxVertices(8),
         {"Emit(0,1) p0 d0", "Emit(1,0) p0 d0", "Cut", "Emit(0,1) p0 d0", "Emit(0,0) p0 d0"}},
        {"the maximum vertex count ends the strip and drops the emit past it",
         {Emit(), Emit(), Emit(), Emit()},
         ir::SGeometryDecls().Topology(12).MaxVertices(3),
         {"Emit(0,1) p0 d0", "Emit(0,1) p0 d0", "Emit(0,0) p0 d0"}},
        {"emits under if and else",
         {IfGt(), Emit(), Emit(), ir::Else(), Emit(), ir::EndIf(), Emit()},
         ir::SGeometryDecls().Topology(12).MaxVertices(8),
         {"Emit(0,1) p0 d0", "Emit(0,1) p0 d1", "Emit(0,1) p1 d1", "Emit(1,0) p1 d0"}},
        {"an emit in a loop",
         {ir::Loop(), Emit(), ir::BreakC(SHADER_CONDITIONAL_ZERO, ir::R(0).X()), ir::EndLoop(),
          Emit()},
         ir::SGeometryDecls().Topology(12).MaxVertices(8),
         // The last emit is past the loop the previous one was in.
         {"Emit(0,1) p1 d1", "Emit(1,0) p1 d1"}},
        {"no primitive fits: no body",
         {Emit(), Emit(), Emit()},
         ir::SGeometryDecls().Topology(12).MaxVertices(0),
         {}},
        {"several functions",
         {Emit(), ir::Call(1), Emit()},
         ir::SGeometryDecls().Topology(12).MaxVertices(8).Function({ir::Label(1), ir::Ret()}),
         // A call lies between each emit and the end.
         {"Emit(0,1) p0 d1", "Emit(1,0) p1 d1"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ir::SBuiltGeometryShader s(c.program, c.decls);
        SProbed p(s.shader);
        ASSERT_EQ(p.created, 1u);
        lirtest::LIRList lir;
        EXPECT_EQ(p->DecomposeFunction(s.main, lir.get()), 1u);
        EXPECT_EQ(EmitsAndCuts(p.probe.log), c.expected);
        // Prolog and epilog are laid down in every case, also in the one whose body is left out,
        // where they are the only entries.
        EXPECT_EQ(p.probe.log.front(), "Prolog");
        EXPECT_EQ(p.probe.log.back(), "Epilog");
    }
}

// In getup mode the primitives are counted from the IR beforehand. A strip of n vertices gives n -
// 2, so 3 + 3 emits around a cut give 2; a list of seven gives 7 / 3 = 2 and drops the rest. In
// the list cut early, the two vertices before the cut form nothing and the four after it form 1.
TEST(CGen4GeometryShaderDecomposerLayout, TheStaticPrimitiveCount)
{
    struct SCase
    {
        const char* name;
        ir::Program program;
        ir::SGeometryDecls decls;
        // 2 for the emit inside an if, whose number of executions is not known in advance. That
        // differs from a count of 0 with result 1, where the maximum of 2 vertices is too small
        // for a triangle.
        RETVAL result;
        unsigned int primitives;
    };
    const std::vector<SCase> cases = {
        {"strip with a cut",
         {Emit(), Emit(), Emit(), Cut(), Emit(), Emit(), Emit()},
         ir::SGeometryDecls().Topology(12).MaxVertices(6),
         1,
         2},
        {"list of seven",
         {Emit(), Emit(), Emit(), Emit(), Emit(), Emit(), Emit()},
         ir::SGeometryDecls().Topology(10).MaxVertices(8),
         1,
         2},
        {"list cut early",
         {Emit(), Emit(), Cut(), Emit(), Emit(), Emit(), EmitCut()},
         ir::SGeometryDecls().Topology(10).MaxVertices(8),
         1,
         1},
        {"lines with emit-then-cut",
         {Emit(), EmitCut(), Emit(), EmitCut()},
         ir::SGeometryDecls().Topology(4).MaxVertices(8),
         1,
         2},
        {"an emit inside an if",
         {IfGt(), Emit(), ir::EndIf()},
         ir::SGeometryDecls().Topology(12).MaxVertices(8),
         2,
         0},
        {"no primitive fits",
         {Emit(), Emit(), Emit()},
         ir::SGeometryDecls().Topology(12).MaxVertices(2),
         1,
         0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ir::SBuiltGeometryShader s(c.program, c.decls);
        // The third argument switches the getup mode on; the other tests leave it off.
        SProbed p(s.shader, false, true);
        ASSERT_EQ(p.created, 1u);
        lirtest::LIRList lir;
        EXPECT_EQ(p->DecomposeFunction(s.main, lir.get()), c.result);
        EXPECT_EQ(p->GetNumPrimitives(), c.primitives);
        // A count that fails leaves out the prolog and everything after it.
        EXPECT_EQ(p.probe.log.empty(), c.result != 1u);
        // Called directly on the same instructions, the count must give the same result as through
        // DecomposeFunction.
        EXPECT_EQ(p->CalculateNumPrimitives(s.main->GetInstructionList()), c.result);
    }
    ir::SBuiltGeometryShader inIf({IfGt(), Emit(), ir::EndIf()}, ir::SGeometryDecls());
    SProbed p(inIf.shader);
    // What matters is an emit inside flow control, not flow control as such: the second program
    // has an if as well, but its emit comes after the end of it and the answer is false.
    EXPECT_TRUE(p->DetermineHasFlowControl(inIf.main->GetInstructionList()));
    ir::SBuiltGeometryShader straight({IfGt(), Move(), ir::EndIf(), Emit()}, ir::SGeometryDecls());
    SProbed q(straight.shader);
    EXPECT_FALSE(q->DetermineHasFlowControl(straight.main->GetInstructionList()));
}

TEST(CGen4GeometryShaderDecomposerLayout, NoBodyWhenNoPrimitiveFits)
{
    // A strip needs three vertices for its first primitive, so a maximum of 2 leaves the body out
    // just as 0 does.
    for (unsigned int max : {0u, 2u})
    {
        SCOPED_TRACE(max);
        ir::SBuiltGeometryShader s({Move(), Emit(), Emit(), Emit()},
                                   ir::SGeometryDecls().Topology(12).MaxVertices(max));
        SProbed p(s.shader);
        lirtest::LIRList lir;
        EXPECT_EQ(p->DecomposeFunction(s.main, lir.get()), 1u);
        EXPECT_EQ(p.probe.log, (CProbeLog{"Prolog", "Epilog"}));
        // The size of 2 is the prolog's and the epilog's marker: the leading move has been left
        // out along with the emits.
        EXPECT_EQ(lir.size(), 2u);
    }
}

TEST(CGen4GeometryShaderDecomposerLayout, ThePassThroughKernelCopiesThePayload)
{
    ir::SBuiltGeometryShader s({Move(), Emit()},
                               ir::SGeometryDecls().Topology(12).MaxVertices(3).Function(
                                   {ir::Label(1), Move(), ir::Ret()}));
    // The second argument makes this the pass-through kernel. The shader's own move and emit must
    // then leave no trace, and the log shows the copy sequence after the prolog instead.
    SProbed p(s.shader, true);
    lirtest::LIRList lir;
    EXPECT_EQ(p->DecomposeFunction(s.main, lir.get()), 1u);
    // PrimStart | PrimEnd | points = 7; complete | used | end of thread = 11.
    EXPECT_EQ(p.probe.log,
              (CProbeLog{"Prolog", "SOWrite(0,0,001)", "PrimInfo(7)", "UrbWrite(1) 11"}));
    lirtest::LIRList other;
    // For a function other than main the pass-through kernel succeeds without adding instructions
    // or log entries.
    EXPECT_EQ(p->DecomposeFunction(s.Function(1), other.get()), 1u);
    EXPECT_EQ(other.size(), 0u);
    EXPECT_EQ(p.probe.log.size(), 4u);
}

// Only the main function is framed by prolog and epilog; a called function gets its own translated
// instructions and nothing around them.
TEST(CGen4GeometryShaderDecomposerLayout, OtherFunctionsGetTheirInstructionsAlone)
{
    ir::SBuiltGeometryShader s({ir::Call(1), Emit()},
                               ir::SGeometryDecls().Function({ir::Label(1), Move(), ir::Ret()}));
    SProbed p(s.shader);
    lirtest::LIRList main, other;
    EXPECT_EQ(p->DecomposeFunction(s.main, main.get()), 1u);
    EXPECT_TRUE(p->DecomposingMainFunction());
    // Size of the log after main; an unchanged size after the second call proves that no replaced
    // step ran for the other function.
    const size_t logged = p.probe.log.size();
    EXPECT_EQ(p->DecomposeFunction(s.Function(1), other.get()), 1u);
    // The decomposer keeps track of the current function, so both getters answer for the latest
    // DecomposeFunction call.
    EXPECT_FALSE(p->DecomposingMainFunction());
    EXPECT_EQ(p->CurrentShaderFunctionNumber(), 1u);
    EXPECT_EQ(p.probe.log.size(), logged);
    EXPECT_GT(other.size(), 0u);
}

// For family 7 each emit is routed on its own. The emit-follows flag stays 0 even where another
// emit comes next, and only the emit-then-cut gets (1,0), followed by its separate cut entry.
TEST(CGen4GeometryShaderDecomposerLayout, Family7RoutesWithoutLookingAhead)
{
    ir::SBuiltGeometryShader s({Emit(), Emit(), EmitCut(), Emit(), Cut()},
                               ir::SGeometryDecls().Topology(12).MaxVertices(8));
    TProbed<CGen5_75GeometryShaderDecomposer> p(s.shader, false, false, 7);
    ASSERT_EQ(p.created, 1u);
    lirtest::LIRList lir;
    EXPECT_EQ(p->DecomposeFunction(s.main, lir.get()), 1u);
    EXPECT_EQ(EmitsAndCuts(p.probe.log),
              (CProbeLog{"Emit(0,0) p0 d0", "Emit(0,0) p0 d0", "Emit(1,0) p0 d0", "Cut",
                         "Emit(0,0) p0 d0", "Cut"}));
    // The strip count stays 0 here, while the emitted count still advances for each emit, the
    // emit-then-cut included: 4 in all.
    EXPECT_EQ(p->GetStripVertexCount(), 0u);
    EXPECT_EQ(p->GetEmittedVertexCount(), 4u);
}

TEST(CGen4GeometryShaderDecomposerLayout, AnIndexPastTheListAndFailuresStopTheLayout)
{
    ir::SBuiltGeometryShader s({Emit(), Emit(), Emit()},
                               ir::SGeometryDecls().Topology(12).MaxVertices(8));
    {
        SProbed p(s.shader);
        lirtest::LIRList lir;
        CShaderInstructionList* list = s.main->GetInstructionList();
        // Valid indices end at the count minus 1, so the count itself is already refused, with
        // nothing appended or logged.
        EXPECT_EQ(p->Decompose(list->GetInstructionCount(), list, lir.get()), 2u);
        EXPECT_EQ(p->Decompose(1000, list, lir.get()), 2u);
        EXPECT_EQ(lir.size(), 0u);
        EXPECT_TRUE(p.probe.log.empty());
    }
    {
        // A failing emit ends the body: no epilog, no finishing pass.
        SProbed p(s.shader);
        // The script maps a slot to the value its marker step returns, so the first emit now
        // reports 2, and that must come back unchanged from DecomposeFunction.
        p.probe.answers[lirtest::kGeometryMarker + lirtest::kEmitSlot] = 2;
        lirtest::LIRList lir;
        EXPECT_EQ(p->DecomposeFunction(s.main, lir.get()), 2u);
        EXPECT_EQ(p.probe.log, (CProbeLog{"Prolog", "Emit(0,1) p0 d0"}));
        // The prolog's marker and that of the failed emit: what was appended before the failure
        // stays in the list.
        EXPECT_EQ(lir.size(), 2u);
    }
    {
        // The real prolog, emits and epilog lay the whole function down.
        lirtest::SGeometrySymbolTable t;
        SGen4GeometryShaderKernelProgramCacheKey key{};
        GS* d = nullptr;
        ASSERT_EQ(GS::Create(nullptr, PLATFORM{10, 6, 6}, 4, s.shader, nullptr, &key, t.table,
                             false, false, d),
                  1u);
        lirtest::LIRList lir;
        EXPECT_EQ(d->DecomposeFunction(s.main, lir.get()), 1u);
        EXPECT_NE(lir.size(), 0u);
        GS::Delete(d);
    }
}

TEST(CGen4GeometryShaderDecomposerLayout, DecomposeFunctionUnderFailingAllocationsLeaksNothing)
{
    ir::SBuiltGeometryShader s({Move(), Emit(), Emit(), Cut(), Emit()},
                               ir::SGeometryDecls().Topology(4).MaxVertices(8));
    unsigned int refused = 0;
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            SProbed probed(s.shader);
            ASSERT_EQ(probed.created, 1u);
            lirtest::LIRList lir;
            // Armed only after the shader, the decomposer and the list exist, so that the refusal
            // falls on DecomposeFunction and not on the setup.
            p.Arm();
            const RETVAL result = probed->DecomposeFunction(s.main, lir.get());
            // Disarm stands first so that it runs whatever the result is. A run counts as refused
            // only if Disarm returns true and the result is 8; otherwise the result must be 1, so
            // a run that ends with some other value fails the test.
            if (p.Disarm() && result == 8u)
            {
                ++refused;
            }
            else
            {
                EXPECT_EQ(result, 1u);
            }
        });
    // Without this check the test would also pass if no allocation had ever been refused.
    EXPECT_GT(refused, 0u);
}
