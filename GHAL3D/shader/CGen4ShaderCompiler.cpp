// CGen4ShaderCompiler.cpp: creation of the Gen4 shader compiler and its pass order.
#include "GHAL3D/shader/CGen4ShaderCompiler.h"

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/shader/CShader.h"
#include "GHAL3D/shader/CShaderConditionalExpressionSimplifier.h"

namespace GHAL3D
{
RETVAL CGen4ShaderCompiler::Create(CGen4ShaderCompiler*& out)
{
    return CompleteCreate(new CGen4ShaderCompiler, out);
}

void CGen4ShaderCompiler::Delete(CGen4ShaderCompiler*& compiler)
{
    DeleteObject(compiler);
}

CGen4ShaderCompiler::~CGen4ShaderCompiler()
{
    CShaderConditionalExpressionSimplifier::Delete(m_simplifier);
}

RETVAL CGen4ShaderCompiler::Initialize()
{
    // The base has nothing that can fail; the simplifier decides.
    CShaderCompiler::Initialize();
    return CShaderConditionalExpressionSimplifier::Create(m_simplifier);
}

RETVAL CGen4ShaderCompiler::Compile(CShader* shader, const SShaderCompilerControls& controls)
{
    if (shader == nullptr)
    {
        return 2;
    }
    if (shader->IsCompiled())
    {
        return 1;
    }
    const uint8_t flags = controls.m_passFlags;
    const uint32_t limit = controls.m_loopUnrollingLimit;
    auto on = [flags](uint8_t bit) { return (flags & bit) != 0; };

    RETVAL result = PreCompile(shader);
    if ((result & 1) != 0)
    {
        result = FindFunctions(shader);
    }
    if ((result & 1) != 0)
    {
        result = BuildCallGraph(shader);
    }
    if ((result & 1) != 0 && on(SHADER_COMPILER_PASS_CALL_CND_TRANSLATION))
    {
        result = CallCndTranslation(shader);
    }
    if ((result & 1) != 0 && on(SHADER_COMPILER_PASS_LOOP_UNROLLING))
    {
        result = LoopUnrolling(shader, limit);
    }
    if ((result & 1) != 0 && on(SHADER_COMPILER_PASS_INDIRECT_TEMPORARY_REMOVAL))
    {
        result = IndirectTemporaryRemoval(shader);
    }
    if ((result & 1) != 0 && on(SHADER_COMPILER_PASS_CONDITIONAL_EXPRESSION_SIMPLIFICATION))
    {
        result = ConditionalExpressionSimplification(shader, m_simplifier);
    }
    if ((result & 1) != 0 && on(SHADER_COMPILER_PASS_TRIVIAL_SWITCH_REMOVAL))
    {
        result = TrivialSwitchRemoval(shader);
    }
    if ((result & 1) != 0 && on(SHADER_COMPILER_PASS_CONDITIONAL_EXPRESSION_SIMPLIFICATION))
    {
        result = ConditionalExpressionSimplification(shader, m_simplifier);
    }
    if ((result & 1) != 0 && on(SHADER_COMPILER_PASS_SWITCH_TRANSLATION))
    {
        result = SwitchTranslation(shader);
    }
    if ((result & 1) != 0 && on(SHADER_COMPILER_PASS_EARLY_RETURN_REMOVAL))
    {
        result = EarlyReturnRemoval(shader);
    }
    if ((result & 1) != 0)
    {
        result = CallDepthLimiter(shader);
    }
    if ((result & 1) != 0 && on(SHADER_COMPILER_PASS_INLINE_SUBSTITUTION))
    {
        result = InlineSubstitution(shader, kInlineBudget, kInlineCallCost);
    }
    if ((result & 1) != 0)
    {
        result = BuildCallGraph(shader);
    }
    if ((result & 1) != 0)
    {
        result = PostCompile(shader);
    }
    return result;
}
} // namespace GHAL3D
