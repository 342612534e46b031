// ShaderProgramText.h: gfxtest::AppendProgram, which gives a fixture's shader object its
// instructions the way a translator hands them to the driver: the program's instructions in
// order, then the end instruction (unless the program ends with one), unparsed. The fixture
// declares the registers itself; the state processor's shader compiler runs when the shader is
// created, and the kernel programs compile what it made. WriteReEmittingGeometryShader gives a
// geometry shader the smallest program the geometry kernel program compiles.
#pragma once

#include "GHAL3D/shader/CGeometryShader.h"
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

// Declares a geometry shader of triangles in (primitive type 2) and a strip out (topology 12)
// of at most three vertices, one input register and the position as its one output, and gives
// it the program that moves the input into the position and emits the vertex: 1, or the first
// failure of AppendProgram.
inline GHAL3D::RETVAL WriteReEmittingGeometryShader(GHAL3D::CGeometryShader& shader)
{
    shader.DeclareInputPrimitive(static_cast<GHAL3D::GSHADER_INPUT_PRIMITIVE_TYPE>(2));
    shader.DeclareOutputTopology(static_cast<GHAL3D::PRIMITIVE_TOPOLOGY_TYPE>(12));
    shader.DeclareMaxOutputVertexCount(3);
    shader.DeclareInput(0, static_cast<GHAL3D::SHADER_USAGE>(0), GHAL3D::SHADER_MASK_XYZW);
    shader.DeclareOutput(0, GHAL3D::SHADER_USAGE_POSITION, 0, GHAL3D::SHADER_MASK_XYZW);
    return AppendProgram(shader,
                         {ir::Mov(ir::DOut(0), ir::In(0)), ir::Bare(GHAL3D::SHADER_OPCODE_EMIT)});
}
} // namespace gfxtest
