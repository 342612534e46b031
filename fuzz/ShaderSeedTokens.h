// ShaderSeedTokens.h: the shader tokens the seed writers of the decomposer fuzz targets put
// into their seeds: a bare instruction of an opcode, a source register, an instruction that
// writes every channel of its destination, and an instruction appended to a byte stream as the
// shader's token stream holds it.
#pragma once

#include <cstddef>
#include <vector>

#include "GHAL3D/shader/CShaderInstruction.h"

namespace gfxfuzz
{
inline GHAL3D::CShaderInstruction Bare(GHAL3D::SHADER_OPCODE opcode)
{
    GHAL3D::CShaderInstruction instruction;
    instruction.Init();
    GHAL3D::SShaderOpcodeToken header = GHAL3D::g_cInitShaderOpcodeToken;
    header.SetOpcode(opcode);
    instruction.SetHeader(header);
    return instruction;
}

inline GHAL3D::SShaderSourceRegisterToken Source(GHAL3D::SHADER_REGISTER_FILE file,
                                                 unsigned int number)
{
    GHAL3D::SShaderSourceRegisterToken source = GHAL3D::g_cInitShaderSourceRegisterToken;
    source.SetFile(file);
    source.SetNumber(number);
    return source;
}

// op d, a[, b] with every channel written.
inline GHAL3D::CShaderInstruction Op(GHAL3D::SHADER_OPCODE opcode,
                                     GHAL3D::SHADER_REGISTER_FILE file, unsigned int number,
                                     GHAL3D::SShaderSourceRegisterToken a,
                                     const GHAL3D::SShaderSourceRegisterToken* b = nullptr)
{
    GHAL3D::CShaderInstruction instruction = Bare(opcode);
    GHAL3D::SShaderDestinationRegisterToken destination =
        GHAL3D::g_cInitShaderDestinationRegisterToken;
    destination.SetFile(file);
    destination.SetNumber(number);
    destination.SetWriteMask(GHAL3D::SShaderWriteMask(0xF));
    instruction.SetDestinationRegister(0, destination);
    instruction.SetSourceRegister(0, a);
    if (b != nullptr)
    {
        instruction.SetSourceRegister(1, *b);
    }
    return instruction;
}

inline bool Append(std::vector<unsigned char>& bytes, GHAL3D::CShaderInstruction instruction)
{
    if (instruction.Compile() != 1)
    {
        return false;
    }
    const size_t at = bytes.size();
    bytes.resize(at + instruction.GetLength());
    return instruction.WriteToStream(bytes.data() + at) == 1;
}
} // namespace gfxfuzz
