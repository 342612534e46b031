// Tests of the shader compiler objects: the controls and their default, creation, the pass
// order for every pass flag (watched by a spy of the virtual operations), stopping at a failing
// pass, a shader compiled once, the shared nesting rule, the sample-removal pass, and whole
// compilations that keep what a shader does, with and without memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShaderConditionalExpressionSimplifier.h"
#include "support/AllocFailure.h"
#include "support/shader/ShaderListing.h"
#include "support/shader/ShaderPassFixture.h"

using namespace gfxtest;
using namespace gfxtest::ir;

namespace
{
TEST(ShaderCompilerControls, DefaultSwitchesEveryPassOnWithLimit64)
{
    const SShaderCompilerControls& c = g_cInitShaderCompilerControls;
    const uint8_t expected[18] = {0xFF, 0x01, 0, 0, 0, 64, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0};
    // Compares the raw bytes, so it fixes the order and size of the fields as well as their
    // values. A field added or moved within these 18 bytes fails here.
    EXPECT_EQ(std::memcmp(&c, expected, sizeof expected), 0);
    // The inline policy is a global next to the controls and not a part of them. Tests below that
    // compile with the defaults rely on this value.
    EXPECT_EQ(g_CompilerInlineFunctionPolicy, 1u);
}

// The lambda is run with allocations failing at different points. A result other than 1 is
// accepted just when a failure was really injected, and then it must be 8 with the pointer still
// null.
TEST(Gen4ShaderCompiler, CreateMakesTheSimplifierAndFailsCleanly)
{
    ForEachAllocationFailure(
        [](AllocFailurePoint& point)
        {
            CGen4ShaderCompiler* compiler = nullptr;
            point.Arm();
            const RETVAL result = CGen4ShaderCompiler::Create(compiler);
            // Disarmed right after the call under test, so that allocations made by the checks
            // below are not hit.
            const bool fired = point.Disarm();
            if (result != 1)
            {
                EXPECT_TRUE(fired);
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(compiler, nullptr);
            }
            else
            {
                EXPECT_NE(compiler->GetSimplifier(), nullptr);
            }
            // Called on both paths, with a null pointer after a failed creation and with a live
            // object otherwise; either way the pointer must end up null.
            CGen4ShaderCompiler::Delete(compiler);
            EXPECT_EQ(compiler, nullptr);
        });
}

// Records every virtual operation the pass order calls, with the arguments that matter, and
// can make one of them fail.
class CSpyCompiler : public CGen4ShaderCompiler
{
public:
    // CGen4ShaderCompiler::Create fills a pointer to the base type, so the spy is allocated here
    // and goes through CompleteCreate instead. The caller owns the result; SSpy deletes it.
    static CSpyCompiler* Make()
    {
        CSpyCompiler* spy = nullptr;
        EXPECT_EQ(CompleteCreate(new CSpyCompiler, spy), 1u);
        return spy;
    }

    // Names in the order of the calls, with arguments where they matter. The list grows over the
    // life of the spy until a test clears it.
    std::vector<std::string> calls;
    // Name, without arguments, of the operation that is to fail. Empty means that all of them run.
    std::string failing;

    RETVAL PreCompile(CShader* s) override
    {
        // Each override records its name and then runs the inherited operation, so later passes
        // find the state the earlier ones really leave. The qualified name is required: a plain
        // call would come back to this override without end.
        return Note("PreCompile", [&] { return CGen4ShaderCompiler::PreCompile(s); });
    }
    RETVAL PostCompile(CShader* s) override
    {
        return Note("PostCompile", [&] { return CGen4ShaderCompiler::PostCompile(s); });
    }
    RETVAL FindFunctions(CShader* s) override
    {
        return Note("FindFunctions", [&] { return CGen4ShaderCompiler::FindFunctions(s); });
    }
    RETVAL BuildCallGraph(CShader* s) override
    {
        return Note("BuildCallGraph", [&] { return CGen4ShaderCompiler::BuildCallGraph(s); });
    }
    RETVAL IndirectTemporaryRemoval(CShader* s) override
    {
        return Note("IndirectTemporaryRemoval",
                    [&] { return CGen4ShaderCompiler::IndirectTemporaryRemoval(s); });
    }
    RETVAL TrivialLoopRemoval(CShader* s) override
    {
        return Note("TrivialLoopRemoval",
                    [&] { return CGen4ShaderCompiler::TrivialLoopRemoval(s); });
    }
    RETVAL LoopUnrolling(CShader* s, unsigned int limit) override
    {
        // The limit is a part of the recorded name, so the expected orders check the argument as
        // well as the call.
        return Note("LoopUnrolling(" + std::to_string(limit) + ")",
                    [&] { return CGen4ShaderCompiler::LoopUnrolling(s, limit); });
    }
    RETVAL
    ConditionalExpressionSimplification(CShader* s,
                                        CShaderConditionalExpressionSimplifier* simplifier) override
    {
        // The compiler has to hand over the simplifier it owns. Any other pointer, null included,
        // is recorded under a text that no expected order contains, so the comparison fails.
        const bool own = simplifier != nullptr && simplifier == GetSimplifier();
        return Note(
            own ? "ConditionalExpressionSimplification" : "simplification, wrong simplifier", [&]
            { return CGen4ShaderCompiler::ConditionalExpressionSimplification(s, simplifier); });
    }
    RETVAL TrivialSwitchRemoval(CShader* s) override
    {
        return Note("TrivialSwitchRemoval",
                    [&] { return CGen4ShaderCompiler::TrivialSwitchRemoval(s); });
    }
    RETVAL SwitchTranslation(CShader* s) override
    {
        return Note("SwitchTranslation", [&] { return CGen4ShaderCompiler::SwitchTranslation(s); });
    }
    RETVAL EarlyReturnRemoval(CShader* s) override
    {
        return Note("EarlyReturnRemoval",
                    [&] { return CGen4ShaderCompiler::EarlyReturnRemoval(s); });
    }
    RETVAL CallCndTranslation(CShader* s) override
    {
        return Note("CallCndTranslation",
                    [&] { return CGen4ShaderCompiler::CallCndTranslation(s); });
    }
    RETVAL CallDepthLimiter(CShader* s) override
    {
        return Note("CallDepthLimiter", [&] { return CGen4ShaderCompiler::CallDepthLimiter(s); });
    }
    RETVAL InlineSubstitution(CShader* s, unsigned int budget, unsigned int cost) override
    {
        // Recorded with both arguments, as "InlineSubstitution(512, 4)" under the default
        // controls.
        return Note("InlineSubstitution(" + std::to_string(budget) + ", " + std::to_string(cost) +
                        ")",
                    [&] { return CGen4ShaderCompiler::InlineSubstitution(s, budget, cost); });
    }
    // No expected order names this operation or SampleInstructionRemoval, so a compilation that
    // called either would fail the comparison through the extra entry.
    RETVAL ConstantBufferToConstantRegister(CShader* s, unsigned int n) override
    {
        return Note("ConstantBufferToConstantRegister",
                    [&] { return CGen4ShaderCompiler::ConstantBufferToConstantRegister(s, n); });
    }
    RETVAL SampleInstructionRemoval(CShader* s) override
    {
        return Note("SampleInstructionRemoval",
                    [&] { return CGen4ShaderCompiler::SampleInstructionRemoval(s); });
    }

private:
    // Records the name first, so a call that is made to fail is still the last entry of the list.
    // The failing call returns 2 without running the pass. Names are matched by prefix,
    // "LoopUnrolling" against "LoopUnrolling(64)", and the check for an empty text is needed
    // because an empty prefix matches every name.
    template <class F> RETVAL Note(const std::string& name, F&& run)
    {
        calls.push_back(name);
        // A failing pass is matched by its name without arguments.
        return name.compare(0, failing.size(), failing) == 0 && !failing.empty() ? 2 : run();
    }
};

// Owns one spy for the length of a scope, so it is deleted also when an assertion leaves the test
// early.
struct SSpy
{
    CSpyCompiler* spy = CSpyCompiler::Make();
    ~SSpy()
    {
        // Delete takes a reference to a pointer of the base type, which a CSpyCompiler pointer
        // can't bind to, hence the local copy.
        CGen4ShaderCompiler* p = spy;
        CGen4ShaderCompiler::Delete(p);
    }
};

// The subroutine loads r0 from an input and the main function copies it to the output, which gives
// the function search, the call graph and the inliner a little real work.
const Program kSmall = {Call(1), Mov(DOut(0), R(0)), Ret(), Label(1), Mov(DR(0), In(0)), Ret()};

// Replaces the pass flags alone; the unrolling limit and the other fields keep their defaults,
// which is why the expected orders show 64.
SShaderCompilerControls Controls(uint8_t flags)
{
    SShaderCompilerControls c = g_cInitShaderCompilerControls;
    c.m_passFlags = flags;
    return c;
}

// Pass flags and the exact calls they must lead to. Six calls remain with no flag set: PreCompile,
// FindFunctions, BuildCallGraph, CallDepthLimiter, BuildCallGraph and PostCompile. A flag adds its
// calls between these; 0x08 adds the simplification twice, and 0x80 adds the inliner with a
// rebuild of the call graph.
struct SOrderCase
{
    uint8_t flags;
    // Entries are spelled as the spy records them, arguments included.
    std::vector<std::string> passes;
};

// The pass order written out from the flags table; "BuildCallGraph" right after
// "InlineSubstitution" is the rebuild between its two sweeps.
const std::vector<SOrderCase> kOrders = {
    {0xFF,
     {"PreCompile", "FindFunctions", "BuildCallGraph", "CallCndTranslation", "LoopUnrolling(64)",
      "IndirectTemporaryRemoval", "ConditionalExpressionSimplification", "TrivialSwitchRemoval",
      "ConditionalExpressionSimplification", "SwitchTranslation", "EarlyReturnRemoval",
      "CallDepthLimiter", "InlineSubstitution(512, 4)", "BuildCallGraph", "BuildCallGraph",
      "PostCompile"}},
    {0x00,
     {"PreCompile", "FindFunctions", "BuildCallGraph", "CallDepthLimiter", "BuildCallGraph",
      "PostCompile"}},
    {0x01,
     {"PreCompile", "FindFunctions", "BuildCallGraph", "IndirectTemporaryRemoval",
      "CallDepthLimiter", "BuildCallGraph", "PostCompile"}},
    {0x02,
     {"PreCompile", "FindFunctions", "BuildCallGraph", "CallCndTranslation", "CallDepthLimiter",
      "BuildCallGraph", "PostCompile"}},
    {0x04,
     {"PreCompile", "FindFunctions", "BuildCallGraph", "LoopUnrolling(64)", "CallDepthLimiter",
      "BuildCallGraph", "PostCompile"}},
    {0x08,
     {"PreCompile", "FindFunctions", "BuildCallGraph", "ConditionalExpressionSimplification",
      "ConditionalExpressionSimplification", "CallDepthLimiter", "BuildCallGraph", "PostCompile"}},
    {0x10,
     {"PreCompile", "FindFunctions", "BuildCallGraph", "TrivialSwitchRemoval", "CallDepthLimiter",
      "BuildCallGraph", "PostCompile"}},
    {0x20,
     {"PreCompile", "FindFunctions", "BuildCallGraph", "SwitchTranslation", "CallDepthLimiter",
      "BuildCallGraph", "PostCompile"}},
    {0x40,
     {"PreCompile", "FindFunctions", "BuildCallGraph", "EarlyReturnRemoval", "CallDepthLimiter",
      "BuildCallGraph", "PostCompile"}},
    {0x80,
     {"PreCompile", "FindFunctions", "BuildCallGraph", "CallDepthLimiter",
      "InlineSubstitution(512, 4)", "BuildCallGraph", "BuildCallGraph", "PostCompile"}},
};

TEST(Gen4ShaderCompiler, RunsThePassesOfTheFlagsInOrder)
{
    for (const SOrderCase& c : kOrders)
    {
        // Both are new for each row: the spy's list would otherwise go on growing, and a shader
        // already compiled would not be compiled again.
        SSpy spy;
        SBuiltShader s(kSmall);
        EXPECT_EQ(spy.spy->Compile(s.shader, Controls(c.flags)), 1u);
        // The flags are converted for printing because a uint8_t would be written as a character.
        EXPECT_EQ(spy.spy->calls, c.passes) << "flags " << unsigned(c.flags);
        EXPECT_TRUE(s.shader->IsCompiled());
    }
}

TEST(Gen4ShaderCompiler, HandsTheControlsLimitToLoopUnrolling)
{
    SSpy spy;
    SBuiltShader s(kSmall);
    SShaderCompilerControls c = Controls(0x04);
    c.m_loopUnrollingLimit = 7;
    ASSERT_EQ(spy.spy->Compile(s.shader, c), 1u);
    // With flag 0x04 the three fixed calls PreCompile, FindFunctions and BuildCallGraph come
    // first, so unrolling is at index 3.
    EXPECT_EQ(spy.spy->calls[3], "LoopUnrolling(7)");
}

// Goes through the order with all flags set and makes each operation fail in turn. The compilation
// must return the 2 of the failing pass, call nothing after it and leave the shader uncompiled.
TEST(Gen4ShaderCompiler, StopsAtTheFirstFailingPass)
{
    const std::vector<std::string>& order = kOrders[0].passes;
    for (size_t k = 0; k < order.size(); ++k)
    {
        SSpy spy;
        SBuiltShader s(kSmall);
        // Cuts the arguments off, "LoopUnrolling(64)" to "LoopUnrolling". For a name without a
        // parenthesis find gives npos, and substr then returns the whole text.
        spy.spy->failing = order[k].substr(0, order[k].find('('));
        EXPECT_EQ(spy.spy->Compile(s.shader, g_cInitShaderCompilerControls), 2u) << order[k];
        // The first call of that name is the one that failed.
        const size_t first = std::find(order.begin(), order.end(), order[k]) - order.begin();
        // Operations that occur more than once fail at their first call. BuildCallGraph stands at
        // 2, 13 and 14, so for k = 13 the expected list still ends after three calls.
        EXPECT_EQ(spy.spy->calls,
                  std::vector<std::string>(order.begin(), order.begin() + first + 1));
        // This holds for a failing PostCompile too, the last call of the order.
        EXPECT_FALSE(s.shader->IsCompiled());
    }
}

TEST(Gen4ShaderCompiler, ACompiledShaderIsNotCompiledAgain)
{
    SSpy spy;
    SBuiltShader s(kSmall);
    ASSERT_EQ(spy.spy->Compile(s.shader, g_cInitShaderCompilerControls), 1u);
    // Forgets the calls of the first compilation, so that anything listed afterwards comes from
    // the second.
    spy.spy->calls.clear();
    EXPECT_EQ(spy.spy->Compile(s.shader, g_cInitShaderCompilerControls), 1u);
    EXPECT_TRUE(spy.spy->calls.empty());
}

TEST(ShaderCompiler, TheBaseCompileRunsNothing)
{
    // Adds nothing to the base class, so the Compile called below is the inherited one.
    struct CBase : CShaderCompiler
    {
    };
    CBase* base = nullptr;
    ASSERT_EQ(CompleteCreate(new CBase, base), 1u);
    SBuiltShader s(kSmall);
    // The base reports success although it does no work: the shader is not marked as compiled and
    // its functions have not even been looked for.
    EXPECT_EQ(base->Compile(s.shader, g_cInitShaderCompilerControls), 1u);
    EXPECT_FALSE(s.shader->IsCompiled());
    EXPECT_EQ(s.shader->GetFunctionCount(), 0u);
    DeleteObject(base);
}

TEST(ShaderCompiler, TrackConditionNestingCountsExactlyTheSharedSets)
{
    SSpy spy;
    for (unsigned int op = 0; op <= SHADER_OPCODE_END; ++op)
    {
        // The counters start at 10 so that closing opcodes can lower them without an unsigned
        // value passing below zero.
        unsigned int loop = 10;
        unsigned int condition = 10;
        EXPECT_EQ(spy.spy->TrackConditionNesting(SHADER_OPCODE(op), loop, condition), 1u);
        // The sets are written as numbers, independent of the compiler's own tests, and every
        // opcode up to the last is tried, so one added to or missing from a set is noticed.
        const bool opensLoop = op == 84 || op == 100 || op == 102 || op == 104;
        const bool closesLoop = op == 85 || op == 101 || op == 103 || op == 105;
        const bool opensCondition = (op >= 78 && op <= 81) || op == 96;
        const bool closesCondition = op == 83 || op == 99;
        // The flags count as 0 or 1: an opening opcode gives 11, a closing one 9, and the rest
        // leave 10.
        EXPECT_EQ(loop, 10u + opensLoop - closesLoop) << op;
        EXPECT_EQ(condition, 10u + opensCondition - closesCondition) << op;
    }
}

// The sample becomes a mov of 0.5 to the same destination with the same mask, r1.xy here, and the
// instructions around it keep their places.
TEST(ShaderCompiler, SampleInstructionRemovalMovesOneHalfIntoEverySample)
{
    SSpy spy;
    SBuiltShader s({Op(SHADER_OPCODE_SAMPLE, {DR(1, 0x3)},
                       {In(0), Resource(0), Register(SHADER_REGISTER_FILE_SAMPLER, 0)}),
                    Mov(DOut(0), R(1)), Ret()});
    ASSERT_EQ(s.shader->PreCompile(), 1u);
    ASSERT_EQ(spy.spy->SampleInstructionRemoval(s.shader), 1u);
    EXPECT_EQ(Listing(s.shader->GetInstructionList()),
              (Lines{"mov r1.xy, l(0.5f)", "mov o0, r1", "ret", "end"}));
    // Without samples the list stays.
    const CShaderInstructionList* list = s.shader->GetInstructionList();
    // The first run removed the single sample, so this one finds nothing to do and must keep the
    // list object.
    ASSERT_EQ(spy.spy->SampleInstructionRemoval(s.shader), 1u);
    EXPECT_EQ(s.shader->GetInstructionList(), list);
}

// ----- whole compilations -----

const std::vector<Program> kShaders = {
    kSmall,
    // calls, conditional calls, early returns inside loops, a switch: the pass order at work
    {Call(1),
     CallC(SHADER_CONDITIONAL_NONZERO, In(2).X(), 2),
     Switch(In(0).X()),
     Case(1),
     Add(DOut(0, 0x2), Out(0).Y(), ImmF(1)),
     Break(),
     Case(3),
     Call(2),
     Default(),
     Add(DOut(0, 0x2), Out(0).Y(), ImmF(10)),
     EndSwitch(),
     Ret(),
     Label(1),
     Mov(DR(0), ImmI(0)),
     Loop(),
     IAdd(DR(0, 0x1), R(0).X(), ImmI(1)),
     IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_GE, R(0).X(), In(0).Y()),
     Mov(DOut(0, 0x1), R(0).X()),
     Ret(),
     EndIf(),
     EndLoop(),
     Ret(),
     Label(2),
     RetC(SHADER_CONDITIONAL_ZERO, In(2).Y()),
     Add(DOut(0, 0x4), Out(0).Z(), ImmF(100)),
     Ret()},
};

TEST(Gen4ShaderCompiler, CompilationKeepsWhatTheShaderDoes)
{
    for (const Program& p : kShaders)
    {
        CGen4ShaderCompiler* compiler = nullptr;
        ASSERT_EQ(CGen4ShaderCompiler::Create(compiler), 1u);
        SBuiltShader s(p);
        // Prepares the shader so that it can be run for the reference results. Compile starts with
        // PreCompile again, so the operation has to cope with a second call on the same shader.
        ASSERT_EQ(s.shader->PreCompile(), 1u);
        const std::vector<SEvalResult> before = RunAll(s.shader, StandardInputs());
        ASSERT_EQ(compiler->Compile(s.shader, g_cInitShaderCompilerControls), 1u);
        EXPECT_TRUE(s.shader->IsCompiled());
        // Policy 1: everything is in the main function now, without switches.
        const Lines main = Listing(s.shader->GetMainFunction()->GetInstructionList());
        for (const std::string& line : main)
        {
            // Searching backwards from position 0 can match just at the start of the line, so this
            // asks whether the line begins with the text.
            EXPECT_NE(line.rfind("call ", 0), 0u) << line;
            EXPECT_NE(line.rfind("switch", 0), 0u) << line;
        }
        EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader, StandardInputs())));
        CGen4ShaderCompiler::Delete(compiler);
    }
}

TEST(Gen4ShaderCompiler, APixelShaderKeepsItsResourceAndSamplerDeclarations)
{
    // A pixel shader as the program translation writes one: two texture coordinates, a colour
    // output, a 2D texture on unit 0 and a cube on unit 3 with their samplers, read in a
    // counted loop, under an if and in a subroutine, so that unrolling, simplification and
    // inlining all rewrite it.
    CPixelShader* shader = nullptr;
    ASSERT_EQ(CPixelShader::Create(SHADER_VERSION_1, shader), 1u);
    // Deletes the shader through its own Delete when the test ends, also when one of the many
    // assertions below returns early.
    const std::unique_ptr<CPixelShader, void (*)(CPixelShader*)> held(shader, [](CPixelShader* p)
                                                                      { CPixelShader::Delete(p); });
    shader->DeclareInput(1, SHADER_USAGE_TEXTURE_COORDINATE, 0, SHADER_MASK_XYZW,
                         SHADER_INTERPOLATION_MODE_SMOOTH);
    shader->DeclareInput(2, SHADER_USAGE_TEXTURE_COORDINATE, 1, SHADER_MASK_XYZW,
                         SHADER_INTERPOLATION_MODE_SMOOTH);
    shader->DeclareOutput(0, SHADER_USAGE_COLOR, 0, SHADER_MASK_XYZW);
    shader->DeclareTemporaryRegisters(4);
    shader->DeclareResource(0, SHADER_RESOURCE_TYPE_TEXTURE_2D, SHADER_RESOURCE_RETURN_TYPE_1);
    // Units 0 and 3 leave a gap, so the number of declarations (2) differs from the highest unit
    // (3), and confusing the two would show in the checks at the end.
    shader->DeclareResource(3, SHADER_RESOURCE_TYPE_TEXTURE_CUBE, SHADER_RESOURCE_RETURN_TYPE_2);
    shader->DeclareSampler(0);
    shader->DeclareSampler(3);
    const SOperand s0 = Register(SHADER_REGISTER_FILE_SAMPLER, 0);
    const SOperand s3 = Register(SHADER_REGISTER_FILE_SAMPLER, 3);
    const Program program = {
        Mov(DOut(0), ImmF(0)),
        Mov(DR(0, 0x1), ImmI(0)),
        Loop(),
        Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_GE, DR(1, 0x1), {R(0).X(), ImmI(3)}),
        BreakC(SHADER_CONDITIONAL_NONZERO, R(1).X()),
        Op(SHADER_OPCODE_SAMPLE, {DR(2)}, {In(1), Resource(0), s0}),
        Add(DOut(0), Out(0), R(2)),
        IAdd(DR(0, 0x1), R(0).X(), ImmI(1)),
        EndLoop(),
        If(SHADER_CONDITIONAL_NONZERO, In(2).W()),
        Call(1),
        EndIf(),
        Ret(),
        Label(1),
        Op(SHADER_OPCODE_SAMPLE, {DR(3)}, {In(2), Resource(3), s3}),
        Add(DOut(0), Out(0), R(3)),
        Ret(),
        End(),
    };
    for (CShaderInstruction& instruction : Instructions(program))
    {
        ASSERT_EQ(shader->AddInstruction(instruction), 1u);
    }
    // This shader has not gone through PreCompile yet, so the links between instructions that the
    // evaluator follows have to be found explicitly.
    ASSERT_EQ(shader->GetInstructionList()->FindInstructionPointers(), 1u) << "for the evaluator";
    // Each sample answers its resource and sampler in z and w.
    CShaderEvaluator e;
    e.SetSample(
        [](const gfxtest::SEvalSample& s)
        {
            return SEvalVec4::Floats(s.coordinates.F(0), s.coordinates.F(1), float(s.resource),
                                     float(s.sampler));
        });
    // Three passes add (1, 2, 0, 0) each, with 0 for resource and sampler. Channel w of input 2 is
    // 1, so the call is taken and adds (10, 20, 3, 3), together (13, 26, 3, 3). A sample read from
    // the wrong unit would change z or w.
    e.SetInput(1, SEvalVec4::Floats(1, 2, 0, 0)).SetInput(2, SEvalVec4::Floats(10, 20, 0, 1));
    const std::vector<SEvalResult> before = RunAll(shader, {e});
    // Checked before the output is read, since a failed evaluation would make the later comparison
    // meaningless.
    ASSERT_TRUE(before[0].ok) << before[0];
    // Three samples of unit 0 and one of unit 3.
    ASSERT_EQ(before[0].Output(0), SEvalVec4::Floats(13, 26, 3, 3));

    CGen4ShaderCompiler* compiler = nullptr;
    ASSERT_EQ(CGen4ShaderCompiler::Create(compiler), 1u);
    ASSERT_EQ(compiler->Compile(shader, g_cInitShaderCompilerControls), 1u);
    // The compiler is gone before the results are examined, so everything checked from here on has
    // to be held by the shader itself.
    CGen4ShaderCompiler::Delete(compiler);
    const Lines main = Listing(shader->GetMainFunction()->GetInstructionList());
    EXPECT_EQ(std::count(main.begin(), main.end(), "loop"), 0) << "the loop is unrolled";
    // Counts each line that begins with "call", so a conditional call left behind would be found
    // as well.
    EXPECT_EQ(std::count_if(main.begin(), main.end(),
                            [](const std::string& l) { return l.rfind("call", 0) == 0; }),
              0)
        << "the subroutine is inlined";

    const CShaderResourceDecl* resources = shader->GetResourceDeclarations();
    ASSERT_NE(resources, nullptr);
    // Two entries although the highest unit is 3: rewriting the samples must neither drop a
    // declaration nor add one for the units between.
    EXPECT_EQ(resources->GetCount(), 2u);
    EXPECT_EQ(resources->GetMaxNumber(), 3u);
    EXPECT_TRUE(resources->IsDeclared(0));
    EXPECT_TRUE(resources->IsDeclared(3));
    EXPECT_EQ(resources->GetResourceType(0), SHADER_RESOURCE_TYPE_TEXTURE_2D);
    EXPECT_EQ(resources->GetReturnType(0), SHADER_RESOURCE_RETURN_TYPE_1);
    EXPECT_EQ(resources->GetResourceType(3), SHADER_RESOURCE_TYPE_TEXTURE_CUBE);
    EXPECT_EQ(resources->GetReturnType(3), SHADER_RESOURCE_RETURN_TYPE_2);
    const CShaderDecl* samplers = shader->GetSamplerDeclarations();
    ASSERT_NE(samplers, nullptr);
    EXPECT_EQ(samplers->GetCount(), 2u);
    EXPECT_TRUE(samplers->IsDeclared(0));
    EXPECT_TRUE(samplers->IsDeclared(3));
    EXPECT_FALSE(samplers->IsDeclared(1));
    EXPECT_TRUE(shader->GetSamplerSamples1D2D3DTexture(0));
    EXPECT_TRUE(shader->GetSamplerSamplesCubeTexture(3));
    // The opposite question for unit 0, so an answer of true for every sampler would not pass.
    EXPECT_FALSE(shader->GetSamplerSamplesCubeTexture(0));
    // The same evaluator, with its sample function and inputs, runs the rewritten shader, so the
    // sum from before must come out again.
    EXPECT_TRUE(SameBehaviour(before, RunAll(shader, {e})));
}

// Function 1 calls itself under a condition and is reached from the main function. Replacing each
// call by a copy of its body would not come to an end, so the compilation answers 2 and the shader
// stays uncompiled.
TEST(Gen4ShaderCompiler, RefusesReachableRecursionUnderTheDefaultPolicy)
{
    CGen4ShaderCompiler* compiler = nullptr;
    ASSERT_EQ(CGen4ShaderCompiler::Create(compiler), 1u);
    SBuiltShader s({Call(1), Ret(), Label(1), CallC(SHADER_CONDITIONAL_ZERO, In(0).X(), 1), Ret()});
    EXPECT_EQ(compiler->Compile(s.shader, g_cInitShaderCompilerControls), 2u);
    EXPECT_FALSE(s.shader->IsCompiled());
    CGen4ShaderCompiler::Delete(compiler);
}

TEST(Gen4ShaderCompiler, CompilationFailsCleanlyWithoutMemory)
{
    // Uses the larger program with calls, early returns, a loop and a switch, so that memory runs
    // out inside many different passes.
    const uint64_t failures = ExpectCleanFailures(
        kShaders[1], EPrepared::PreCompiled,
        [](SSplitShader& s)
        { return s.compiler->Compile(s.shader(), g_cInitShaderCompilerControls); },
        // Whatever ran before a failure left a shader that does the same, not compiled.
        [](SSplitShader& s, RETVAL result) { EXPECT_EQ(s.shader()->IsCompiled(), result == 1); });
    // A lower bound on the failures tried: a compilation that stopped early or skipped its passes
    // would allocate far less and be noticed here.
    EXPECT_GT(failures, 20u);
}
} // namespace
