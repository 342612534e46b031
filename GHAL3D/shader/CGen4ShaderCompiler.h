// CGen4ShaderCompiler.h: GHAL3D::CGen4ShaderCompiler, the shader compiler the state processors
// create: it fixes the order of the optimiser's passes and owns the conditional-expression
// simplifier that one of them uses.
//
// One compiler serves one caller at a time (the simplifier is shared by every compilation it
// runs); a shader passes through Compile once, after which it is marked compiled and a second
// Compile returns at once.
#pragma once

#include "GHAL3D/shader/CShaderCompiler.h"

namespace GHAL3D
{
class CGen4ShaderCompiler : public CShaderCompiler
{
public:
    // Makes a compiler holding one reference; on failure out is null and the result says why
    // (8: no memory).
    static RETVAL Create(CGen4ShaderCompiler*& out);
    // Releases one reference (destroying the compiler at zero) and nulls the pointer.
    static void Delete(CGen4ShaderCompiler*& compiler);

    // Runs, stopping at the first failure and returning it:
    //   PreCompile, FindFunctions, BuildCallGraph,
    //   CallCndTranslation (0x02), LoopUnrolling (0x04, with the controls' limit),
    //   IndirectTemporaryRemoval (0x01), ConditionalExpressionSimplification (0x08),
    //   TrivialSwitchRemoval (0x10), ConditionalExpressionSimplification again (0x08),
    //   SwitchTranslation (0x20), EarlyReturnRemoval (0x40), CallDepthLimiter,
    //   InlineSubstitution (0x80, budget 512, call cost 4), BuildCallGraph, PostCompile.
    // A shader already compiled returns 1 with nothing run.
    RETVAL Compile(CShader* shader, const SShaderCompilerControls& controls) override;
    // Creates the simplifier.
    RETVAL Initialize() override;

    CShaderConditionalExpressionSimplifier* GetSimplifier() const { return m_simplifier; }

protected:
    CGen4ShaderCompiler() = default;
    ~CGen4ShaderCompiler() override;

private:
    CShaderConditionalExpressionSimplifier* m_simplifier = nullptr;
};
} // namespace GHAL3D
