// ShaderPassFixture.h: what the tests of the optimiser passes share: a shader built from a
// program and split into functions as the passes meet it, listings of its functions, a table
// of inputs for the evaluator, and a guard that sets the inline policy for one test.
//
//   SSplitShader s({Call(1), Ret(), Label(1), Mov(DOut(0), In(0)), Ret()});
//   const auto before = RunAll(s.shader(), StandardInputs());
//   ASSERT_EQ(s.compiler->EarlyReturnRemoval(s.shader()), 1u);
//   EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), StandardInputs())));
//   EXPECT_EQ(s.Function(1), (Lines{"label @1", ...}));
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "GHAL3D/shader/CGen4ShaderCompiler.h"
#include "support/shader/ShaderEvaluator.h"
#include "support/shader/ShaderIRBuilder.h"

namespace gfxtest
{
using Lines = std::vector<std::string>;

// Builds the shader, then PreCompile, FindFunctions and BuildCallGraph: 1, or the first
// failure (the shader is kept either way, for the caller to delete).
GHAL3D::RETVAL SplitShader(GHAL3D::CShaderCompiler* compiler, GHAL3D::CVertexShader* shader);

// How far SSplitShader takes the shader: built only, read by PreCompile, or split into
// functions with their call graph.
enum class EPrepared
{
    Built,
    PreCompiled,
    Split,
};

struct SSplitShader
{
    ir::SBuiltShader built;
    GHAL3D::CGen4ShaderCompiler* compiler = nullptr;

    // A failing step fails the test.
    explicit SSplitShader(const ir::Program& program, EPrepared upTo = EPrepared::Split);
    ~SSplitShader();
    SSplitShader(const SSplitShader&) = delete;
    SSplitShader& operator=(const SSplitShader&) = delete;

    GHAL3D::CVertexShader* shader() const { return built.shader; }
    GHAL3D::CShaderFunction* function(unsigned int index) const;
    // The listing of function `index` (empty when there is none).
    Lines Function(unsigned int index) const;
};

// Runs `operation` on a shader prepared afresh from `program`, once for every allocation the
// operation makes, with that allocation failing (the allocation-failure walk). Each run must
// return 1 or, when the injected failure fired, 8; either way the shader must still behave as
// it did before the operation on the standard inputs. `check(shader, result)` may add
// expectations. Returns the number of failures walked.
uint64_t
ExpectCleanFailures(const ir::Program& program, EPrepared upTo,
                    const std::function<GHAL3D::RETVAL(SSplitShader&)>& operation,
                    const std::function<void(SSplitShader&, GHAL3D::RETVAL)>& check = nullptr);

// Six invocations: v0 = words (i, i + 1, 0, i & 1) for selectors and counters, v1 = floats
// (i - 2.5, 2i, 0.5, -i), v2 = flags (i & 1, i & 2, i & 4, 1) as words, for i = 0 to 5.
const std::vector<CShaderEvaluator>& StandardInputs();

// Sets the process-wide inline policy for its scope.
class CInlinePolicy
{
public:
    explicit CInlinePolicy(uint32_t policy);
    ~CInlinePolicy();
    CInlinePolicy(const CInlinePolicy&) = delete;
    CInlinePolicy& operator=(const CInlinePolicy&) = delete;

private:
    uint32_t m_saved;
};
} // namespace gfxtest
