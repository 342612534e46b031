// Tests of the split into functions and of the call graph: what each function keeps, the
// numbering, callers, callees, call sites, liveness and recursion, the same behaviour before and
// after the split, and clean failure when memory runs out.
#include <gtest/gtest.h>

#include "support/AllocFailure.h"
#include "support/shader/ShaderListing.h"
#include "support/shader/ShaderPassFixture.h"

using namespace gfxtest;
using namespace gfxtest::ir;

namespace
{
// Builds small shader programs, lets the fixture split them, and compares each function's listing,
// indices and call data with values worked out by hand. The main function has index 0 and the code
// under each label follows as a function of its own. The call graph is built on top of that split,
// so its tests need the functions to exist first. Return codes carry the outcome: 1 is success, 2
// a refusal and 8 a graph run that could not get its memory. Lowercase function(i) gives the
// function object, uppercase Function(i) its listing as lines.
TEST(FindFunctions, AShaderWithoutSubroutinesIsOneMainFunction)
{
    SSplitShader s({Mov(DR(0), In(0)), Add(DOut(0), R(0), ImmF(1)), Ret()});
    ASSERT_EQ(s.shader()->GetFunctionCount(), 1u);
    const CShaderFunction* main = s.function(0);
    EXPECT_TRUE(main->IsMainFunction());
    EXPECT_EQ(main->GetFunctionIndex(), 0u);
    EXPECT_EQ(main->GetFunctionNumber(), 0u);
    EXPECT_EQ(s.Function(0), (Lines{"mov r0, v0", "fadd o0, r0, l(1f)", "ret"}));
}

TEST(FindFunctions, LabelsStartFunctionsNumberedByTheirLabelInLabelOrder)
{
    // Label 9 stands before label 4, so index and number disagree: index 1 holds number 9 and
    // index 2 number 4. Sorting by number would swap them.
    SSplitShader s(
        {Call(9), Ret(), Label(9), Call(4), Ret(), Label(4), Mov(DOut(0), In(0)), Ret()});
    ASSERT_EQ(s.shader()->GetFunctionCount(), 3u);
    EXPECT_EQ(s.function(1)->GetFunctionNumber(), 9u);
    EXPECT_EQ(s.function(2)->GetFunctionNumber(), 4u);
    EXPECT_EQ(s.shader()->GetFunctionByNumber(4), s.function(2));
    EXPECT_FALSE(s.function(1)->IsMainFunction());
    EXPECT_EQ(s.Function(0), (Lines{"call @9", "ret"}));
    EXPECT_EQ(s.Function(1), (Lines{"label @9", "call @4", "ret"}));
    EXPECT_EQ(s.Function(2), (Lines{"label @4", "mov o0, v0", "ret"}));
}

TEST(FindFunctions, ATopLevelReturnEndsWhatIsKeptOfAFunction)
{
    // Two instructions must vanish: the write to o1, between the main function's return and the
    // label, and the write to o3, after the top-level return of function 1.
    SSplitShader s({Mov(DOut(0), In(0)), Ret(), Mov(DOut(1), In(1)), Label(1),
                    If(SHADER_CONDITIONAL_ZERO, In(0).X()), Ret(), EndIf(), Loop(), Ret(),
                    EndLoop(), Mov(DOut(2), In(2)), Ret(), Mov(DOut(3), In(3))});
    EXPECT_EQ(s.Function(0), (Lines{"mov o0, v0", "ret"}));
    // Returns inside an if or a loop do not end the list; the top-level one does.
    EXPECT_EQ(s.Function(1), (Lines{"label @1", "if_z v0.xxxx", "ret", "endif", "loop", "ret",
                                    "endloop", "mov o2, v2", "ret"}));
}

TEST(FindFunctions, NothingAfterTheEndInstructionAndAnEmptyMainFunction)
{
    // A shader that starts with a label has an empty main function.
    SSplitShader s({Label(2), Mov(DOut(0), In(0)), Ret(), End()});
    ASSERT_EQ(s.shader()->GetFunctionCount(), 2u);
    // Index 0 stays reserved for the main function even with nothing in it, so label 2 still lands
    // at index 1.
    EXPECT_EQ(s.function(0)->GetInstructionList()->GetInstructionCount(), 0u);
    EXPECT_EQ(s.Function(1), (Lines{"label @2", "mov o0, v0", "ret"}));
}

TEST(FindFunctions, AShaderAlreadySplitIsRefused)
{
    SSplitShader s({Call(1), Ret(), Label(1), Ret()});
    CShaderFunction* main = s.function(0);
    // The fixture has already split this shader, so the second split returns 2 and must leave both
    // the count and the function objects as they were.
    EXPECT_EQ(s.compiler->FindFunctions(s.shader()), 2u);
    EXPECT_EQ(s.shader()->GetFunctionCount(), 2u);
    EXPECT_EQ(s.function(0), main);
}

TEST(FindFunctions, AShaderWithoutInstructionsGetsNoFunction)
{
    CVertexShader* shader = nullptr;
    ASSERT_EQ(CVertexShader::Create(SHADER_VERSION_1, shader), 1u);
    CGen4ShaderCompiler* compiler = nullptr;
    ASSERT_EQ(CGen4ShaderCompiler::Create(compiler), 1u);
    // An empty shader counts as success, so a result of 1 does not promise that a function with
    // index 0 exists.
    EXPECT_EQ(SplitShader(compiler, shader), 1u);
    EXPECT_EQ(shader->GetFunctionCount(), 0u);
    CGen4ShaderCompiler::Delete(compiler);
    CVertexShader::Delete(shader);
}

TEST(FindFunctions, ALastFunctionWithoutTheEndInstructionIsStillKept)
{
    CVertexShader* shader = nullptr;
    ASSERT_EQ(CVertexShader::Create(SHADER_VERSION_1, shader), 1u);
    // The instructions are added one by one with no end instruction, so the last function is
    // closed by the list running out, with neither a return nor an end marker.
    for (const CIns& in : Program{Call(1), Ret(), Label(1), Mov(DOut(0), In(0))})
    {
        CShaderInstruction copy = in.Get();
        ASSERT_EQ(shader->AddInstruction(copy), 1u);
    }
    CGen4ShaderCompiler* compiler = nullptr;
    ASSERT_EQ(CGen4ShaderCompiler::Create(compiler), 1u);
    ASSERT_EQ(SplitShader(compiler, shader), 1u);
    ASSERT_EQ(shader->GetFunctionCount(), 2u);
    EXPECT_EQ(Listing(shader->GetFunctionByIndex(1)->GetInstructionList()),
              (Lines{"label @1", "mov o0, v0"}));
    CGen4ShaderCompiler::Delete(compiler);
    CVertexShader::Delete(shader);
}

TEST(FindFunctions, TheFunctionsBehaveAsTheUndividedList)
{
    // In the first program o0.y receives v1.y, v1.y + 1 or v1.y + 11, depending on v2.x and v2.y,
    // and the unreachable write of 99 would show if a return were lost. In the second, function 3
    // is called from inside a loop and reads the counter r0.x that the main function writes, so
    // temporaries must stay shared across the split.
    const std::vector<Program> programs = {
        {Call(1), CallC(SHADER_CONDITIONAL_NONZERO, In(2).X(), 2), Mov(DOut(0, 0x2), R(1)), Ret(),
         Mov(DOut(0), ImmF(99)), Label(1), Mov(DR(1), In(1)), Mov(DOut(0, 0x1), In(1).W()), Ret(),
         Label(2), Add(DR(1), R(1), ImmF(1)), RetC(SHADER_CONDITIONAL_ZERO, In(2).Y()),
         Add(DR(1), R(1), ImmF(10)), Ret()},
        {Loop(), IAdd(DR(0, 0x1), R(0).X(), ImmI(1)), Call(3),
         Op(SHADER_OPCODE_BREAK_FCMP, {}, {R(0).X(), In(0).Y()}).Cmp(SHADER_COMPARISON_GE),
         EndLoop(), Ret(), Label(3), IAdd(DOut(0, 0x1), Out(0).X(), R(0).X()), Ret()},
    };
    for (const Program& p : programs)
    {
        SBuiltShader built(p);
        ASSERT_EQ(built.shader->PreCompile(), 1u);
        // The results have to be taken here, because the split below changes this same shader.
        const std::vector<SEvalResult> before = RunAll(built.shader, StandardInputs());
        CGen4ShaderCompiler* compiler = nullptr;
        ASSERT_EQ(CGen4ShaderCompiler::Create(compiler), 1u);
        ASSERT_EQ(compiler->FindFunctions(built.shader), 1u);
        // Without a real split the comparison below would hold trivially.
        EXPECT_GT(built.shader->GetFunctionCount(), 1u);
        EXPECT_TRUE(SameBehaviour(before, RunAll(built.shader, StandardInputs())));
        CGen4ShaderCompiler::Delete(compiler);
    }
}

TEST(FindFunctions, FailsCleanlyWithoutMemory)
{
    const Program p = {Call(1),
                       Call(2),
                       Ret(),
                       Label(1),
                       Mov(DOut(0), In(0)),
                       Ret(),
                       Label(2),
                       Mov(DOut(1), In(1)),
                       Ret()};
    // The shader is handed over precompiled but not yet split; on one already split, FindFunctions
    // would return 2 before doing any work.
    const uint64_t failures = ExpectCleanFailures(
        p, EPrepared::PreCompiled,
        [](SSplitShader& s) { return s.compiler->FindFunctions(s.shader()); },
        [](SSplitShader& s, RETVAL result)
        {
            // The functions are entered all or none.
            EXPECT_EQ(s.shader()->GetFunctionCount(), result == 1 ? 3u : 0u);
        });
    // A count of zero would mean that no allocation failure was ever exercised.
    EXPECT_GT(failures, 0u);
}

// ----- call graph -----

TEST(BuildCallGraph, RecordsCallersCalleesAndCallSites)
{
    // main calls 1 twice and 2 once; 1 calls 2 conditionally; 3 is never called but calls 2.
    SSplitShader s({Call(1), Call(2), Call(1), Ret(), Label(1),
                    CallC(SHADER_CONDITIONAL_NONZERO, In(0).X(), 2), Ret(), Label(2), Ret(),
                    Label(3), Call(2), Ret()});
    const CShaderFunction* main = s.function(0);
    const CShaderFunction* f1 = s.function(1);
    const CShaderFunction* f2 = s.function(2);
    const CShaderFunction* f3 = s.function(3);
    // Three call instructions give two callees: the repeated call to 1 adds a call site but no
    // second entry.
    ASSERT_EQ(main->GetCalleeCount(), 2u);
    EXPECT_EQ(main->GetCallee(0), f1);
    EXPECT_EQ(main->GetCallee(1), f2);
    // Callers include the dead function 3, unlike the call sites below: main, 1 and 3 make three.
    EXPECT_EQ(f2->GetCallerCount(), 3u);
    EXPECT_EQ(f1->GetNumCallSites(), 2u);
    // Two from live callers (main and 1); the call from 3 is not counted.
    EXPECT_EQ(f2->GetNumCallSites(), 2u);
    EXPECT_TRUE(main->IsLive() && f1->IsLive() && f2->IsLive());
    EXPECT_FALSE(f3->IsLive());
    EXPECT_EQ(f3->GetNumCallSites(), 0u);
    // The longest chain is main to 1 to 2, which makes two calls; the conditional call counts like
    // a plain one.
    EXPECT_EQ(main->MaxStaticCallDepth(), 2u);
    EXPECT_FALSE(main->HasRecursion());
}

TEST(BuildCallGraph, MarksRecursionAndIgnoresUnknownCallees)
{
    // No label 77 exists, so that call adds no callee and the count for main stays at 1.
    SSplitShader s(
        {Call(1), Call(77), Ret(), Label(1), CallC(SHADER_CONDITIONAL_ZERO, In(0).X(), 1), Ret()});
    EXPECT_TRUE(s.function(1)->IsRecursive());
    // HasRecursion covers whatever the function can reach, while IsRecursive is about the function
    // itself: main reaches the self-calling 1 but is not part of the cycle.
    EXPECT_TRUE(s.function(0)->HasRecursion());
    EXPECT_FALSE(s.function(0)->IsRecursive());
    EXPECT_EQ(s.function(0)->GetCalleeCount(), 1u);
}

TEST(BuildCallGraph, StartsAfreshOnEveryRun)
{
    SSplitShader s({Call(1), Ret(), Label(1), Ret()});
    // The fixture has built the graph once already, so counts carried over from that run would
    // show up here as 2 instead of 1.
    ASSERT_EQ(s.compiler->BuildCallGraph(s.shader()), 1u);
    EXPECT_EQ(s.function(1)->GetNumCallSites(), 1u);
    EXPECT_EQ(s.function(0)->GetCalleeCount(), 1u);
    EXPECT_EQ(s.function(1)->GetCallerCount(), 1u);
}

TEST(BuildCallGraph, ReportsACallerThatCannotBeEntered)
{
    const uint64_t failures = ForEachAllocationFailure(
        [&](AllocFailurePoint& point)
        {
            SSplitShader s({Call(1), Call(2), Ret(), Label(1), Call(2), Ret(), Label(2), Ret()});
            // Arming comes after the fixture is built, so that the failure hits BuildCallGraph and
            // not the setup.
            point.Arm();
            const RETVAL result = s.compiler->BuildCallGraph(s.shader());
            // Disarming must come before the checks and the second run, which need working
            // allocations.
            const bool fired = point.Disarm();
            if (result != 1)
            {
                EXPECT_TRUE(fired);
                EXPECT_EQ(result, 8u);
                // The next run starts afresh and gives the whole graph.
                EXPECT_EQ(s.compiler->BuildCallGraph(s.shader()), 1u);
            }
            // Reached after a first-time success as well as after a repeated run, so a result of 1
            // has to mean a complete graph: one call from main and one from 1.
            EXPECT_EQ(s.function(2)->GetNumCallSites(), 2u);
            EXPECT_EQ(s.function(2)->GetCallerCount(), 2u);
        });
    EXPECT_GT(failures, 0u);
}
} // namespace
