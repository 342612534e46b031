// ShaderPassFixture.cpp: split shaders, standard inputs and the inline-policy guard.
#include "support/shader/ShaderPassFixture.h"

#include <gtest/gtest.h>

#include "support/AllocFailure.h"
#include "support/shader/ShaderListing.h"

namespace gfxtest
{
using namespace GHAL3D;

// Each step runs only if bit 0 of the previous result is set, so the value returned is that of the
// last step tried.
RETVAL SplitShader(CShaderCompiler* compiler, CVertexShader* shader)
{
    RETVAL result = compiler->PreCompile(shader);
    if ((result & 1) != 0)
    {
        result = compiler->FindFunctions(shader);
    }
    if ((result & 1) != 0)
    {
        result = compiler->BuildCallGraph(shader);
    }
    return result;
}

SSplitShader::SSplitShader(const ir::Program& program, EPrepared upTo) : built(program)
{
    // The fatal assertions of GoogleTest can't be used in a constructor, so a failure is recorded,
    // execution goes on, and the null tests below keep the later steps from running.
    EXPECT_EQ(CGen4ShaderCompiler::Create(compiler), 1u);
    if (built.shader == nullptr || compiler == nullptr || upTo == EPrepared::Built)
    {
        return;
    }
    if (upTo == EPrepared::PreCompiled)
    {
        EXPECT_EQ(built.shader->PreCompile(), 1u);
        return;
    }
    EXPECT_EQ(SplitShader(compiler, built.shader), 1u) << "the test shader does not split";
}

SSplitShader::~SSplitShader()
{
    // The destructor body runs before the members are destroyed, so the compiler goes first and
    // the built shader after it.
    CGen4ShaderCompiler::Delete(compiler);
}

CShaderFunction* SSplitShader::function(unsigned int index) const
{
    return built.shader != nullptr ? built.shader->GetFunctionByIndex(index) : nullptr;
}

Lines SSplitShader::Function(unsigned int index) const
{
    const CShaderFunction* f = function(index);
    return f != nullptr ? Listing(f->GetInstructionList()) : Lines();
}

uint64_t ExpectCleanFailures(const ir::Program& program, EPrepared upTo,
                             const std::function<RETVAL(SSplitShader&)>& operation,
                             const std::function<void(SSplitShader&, RETVAL)>& check)
{
    return ForEachAllocationFailure(
        [&](AllocFailurePoint& point)
        {
            SSplitShader s(program, upTo);
            // Without a shader or compiler there is nothing to operate on. The point is still
            // armed, but the run ends before the operation.
            if (s.shader() == nullptr || s.compiler == nullptr)
            {
                point.Arm();
                return;
            }
            // Preparation and the first evaluation come before Arm, so the injected failure is
            // aimed at the operation's own allocations.
            const std::vector<SEvalResult> before = RunAll(s.shader(), StandardInputs());
            point.Arm();
            const RETVAL result = operation(s);
            // Some allocations are optional (a container's spare index queue): a failure of
            // one of them may leave the operation complete.
            const bool fired = point.Disarm();
            if (result != 1)
            {
                EXPECT_TRUE(fired) << "failed with " << result << " without a failed allocation";
                EXPECT_EQ(result, 8u);
            }
            if (check)
            {
                check(s, result);
            }
            EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), StandardInputs())))
                << "allocation " << point.Step();
        });
}

// The table is built on the first call and shared by later callers through a const reference.
const std::vector<CShaderEvaluator>& StandardInputs()
{
    static const std::vector<CShaderEvaluator> inputs = []
    {
        std::vector<CShaderEvaluator> table;
        for (uint32_t i = 0; i < 6; ++i)
        {
            CShaderEvaluator e;
            e.SetInput(0, SEvalVec4::Words(i, i + 1, 0, i & 1));
            // For i = 1 this is (-1.5, 2, 0.5, -1). For i = 0 the last component is negative zero.
            e.SetInput(1, SEvalVec4::Floats(float(i) - 2.5f, 2.0f * float(i), 0.5f, -float(i)));
            // The shifts bring each flag down to 0 or 1: i = 5 gives (1, 0, 1, 1).
            e.SetInput(2, SEvalVec4::Words(i & 1, (i >> 1) & 1, (i >> 2) & 1, 1));
            table.push_back(e);
        }
        return table;
    }();
    return inputs;
}

// The old value is saved before the new one is set, so nested guards restore correctly in reverse
// order.
CInlinePolicy::CInlinePolicy(uint32_t policy) : m_saved(g_CompilerInlineFunctionPolicy)
{
    g_CompilerInlineFunctionPolicy = policy;
}

CInlinePolicy::~CInlinePolicy()
{
    g_CompilerInlineFunctionPolicy = m_saved;
}
} // namespace gfxtest
