// shader_tokens_seeds.cpp: writes the seed inputs of the shader_tokens fuzz target that are
// made rather than found: a diamond-shaped call chain, in which the main function and each
// function after it call the next function twice, 40 levels deep. Inlined in full it would
// hold 2^40 copies of the last function's body; the compiler must end quickly on it.
//
// Usage: shader_tokens_seeds <folder>  (writes <folder>/diamond_call_chain; the corpus keeps
// it under the SHA-1 of its bytes, as it keeps the inputs fuzzing found)
#include <cstdio>
#include <string>
#include <vector>

#include "GHAL3D/shader/CShaderInstruction.h"

using namespace GHAL3D;

namespace
{
constexpr unsigned int kLevels = 40;

CShaderInstruction Bare(SHADER_OPCODE opcode)
{
    CShaderInstruction instruction;
    instruction.Init();
    SShaderOpcodeToken header = g_cInitShaderOpcodeToken;
    header.SetOpcode(opcode);
    instruction.SetHeader(header);
    return instruction;
}

CShaderInstruction Labelled(SHADER_OPCODE opcode, unsigned int label)
{
    CShaderInstruction instruction = Bare(opcode);
    instruction.SetLabel(label);
    return instruction;
}

// mov o0, v0
CShaderInstruction MoveInputToOutput()
{
    CShaderInstruction instruction = Bare(SHADER_OPCODE_MOV);
    SShaderDestinationRegisterToken destination = g_cInitShaderDestinationRegisterToken;
    destination.SetFile(SHADER_REGISTER_FILE_OUTPUT);
    destination.SetWriteMask(SShaderWriteMask(0xF));
    instruction.SetDestinationRegister(0, destination);
    SShaderSourceRegisterToken source = g_cInitShaderSourceRegisterToken;
    source.SetFile(SHADER_REGISTER_FILE_INPUT);
    instruction.SetSourceRegister(0, source);
    return instruction;
}

bool Append(std::vector<unsigned char>& bytes, CShaderInstruction instruction)
{
    if (instruction.Compile() != 1)
    {
        return false;
    }
    const size_t at = bytes.size();
    bytes.resize(at + instruction.GetLength());
    return instruction.WriteToStream(bytes.data() + at) == 1;
}

bool DiamondCallChain(std::vector<unsigned char>& bytes)
{
    bool ok = Append(bytes, Labelled(SHADER_OPCODE_CALL, 1)) &&
              Append(bytes, Labelled(SHADER_OPCODE_CALL, 1)) &&
              Append(bytes, Bare(SHADER_OPCODE_RET));
    for (unsigned int f = 1; f < kLevels && ok; ++f)
    {
        ok = Append(bytes, Labelled(SHADER_OPCODE_LABEL, f)) &&
             Append(bytes, Labelled(SHADER_OPCODE_CALL, f + 1)) &&
             Append(bytes, Labelled(SHADER_OPCODE_CALL, f + 1)) &&
             Append(bytes, Bare(SHADER_OPCODE_RET));
    }
    return ok && Append(bytes, Labelled(SHADER_OPCODE_LABEL, kLevels)) &&
           Append(bytes, MoveInputToOutput()) && Append(bytes, Bare(SHADER_OPCODE_RET)) &&
           Append(bytes, Bare(SHADER_OPCODE_END));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::vector<unsigned char> bytes;
    if (!DiamondCallChain(bytes))
    {
        std::fprintf(stderr, "an instruction of the chain does not encode\n");
        return 1;
    }
    const std::string path = std::string(argv[1]) + "/diamond_call_chain";
    FILE* file = std::fopen(path.c_str(), "wb");
    const bool written =
        file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file != nullptr)
    {
        std::fclose(file);
    }
    if (!written)
    {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
