// ShaderProgramText.h: gfxtest::AppendProgram, which gives a fixture's shader object its
// instructions the way a translator hands them to the driver: the program's instructions in
// order, then the end instruction (unless the program ends with one), unparsed. The fixture
// declares the registers itself; the state processor's shader compiler runs when the shader is
// created, and the kernel programs compile what it made.
#pragma once

#include "GHAL3D/shader/CShader.h"
#include "support/shader/ShaderIRBuilder.h"

namespace gfxtest
{
// 1, or the first failure of the shader's AddInstruction.
inline GHAL3D::RETVAL AppendProgram(GHAL3D::CShader& shader, const ir::Program& program)
{
    std::vector<GHAL3D::CShaderInstruction> code = ir::Instructions(program);
    if (code.empty() || code.back().GetHeader().GetOpcode() != GHAL3D::SHADER_OPCODE_END)
    {
        code.push_back(ir::End().Get());
    }
    for (GHAL3D::CShaderInstruction& instruction : code)
    {
        const GHAL3D::RETVAL result = shader.AddInstruction(instruction);
        if ((result & 1u) == 0)
        {
            return result;
        }
    }
    return 1u;
}
} // namespace gfxtest
