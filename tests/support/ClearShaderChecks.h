// ClearShaderChecks.h: how the tests of the clear processors' built-in shaders read a shader
// captured by the clear doubles: its listing as written, and one run on the shader IR
// evaluator of the IR as written and of the shader as the compiler left it, which must agree.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ClearProcessorDoubles.h"
#include "support/shader/ShaderEvaluator.h"
#include "support/shader/ShaderListing.h"

namespace gfxtest
{
inline std::vector<std::string> CapturedListing(const CapturedShader& shader)
{
    std::vector<std::string> lines;
    for (const GHAL3D::CShaderInstruction& instruction : shader.program)
    {
        lines.push_back(Listing(instruction));
    }
    return lines;
}

// The run of the IR as written (which must succeed); the compiled shader must behave the same.
inline SEvalResult RunWrittenAndCompiled(const CapturedShader& shader, const CShaderEvaluator& e)
{
    const SEvalResult written = e.Run(shader.program);
    const SEvalResult compiled = e.Run(shader.shader);
    EXPECT_TRUE(written.ok) << written;
    EXPECT_TRUE(written.SameBehaviour(compiled)) << written << "\ncompiled: " << compiled;
    return written;
}
} // namespace gfxtest
