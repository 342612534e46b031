// shader_tokens: arbitrary bytes as a shader IR token stream, read instruction by instruction
// with CShaderInstruction::ReadFromStream and walked by CShaderInstructionList. Every input
// must decode without a crash, a hang or a read outside it, into valid instructions or a
// refusal (2); a decoded instruction must encode again to the same length and read back.
// A stream that decodes whole is then the instruction list of a vertex shader that the
// front-end optimiser compiles with the controls the state processor passes: it must end,
// without a crash or a leak, and leave no function longer than the inlining limit allows
// (calls that would grow a function past it stay calls).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "GHAL3D/shader/CGen4ShaderCompiler.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "fuzz/FuzzCheck.h"

using namespace GHAL3D;

namespace
{
using gfxfuzz::Check;

// Steps through the bytes; returns the number of valid instructions before the first refusal.
unsigned int StepThrough(const uint8_t* data, size_t size, bool& complete)
{
    CShaderInstruction in;
    size_t position = 0;
    unsigned int count = 0;
    while (position < size)
    {
        const RETVAL result = in.ReadFromStream(data + position, unsigned(size - position));
        if (result != 1)
        {
            Check(result == 2 || result == 8);
            complete = false;
            return count;
        }
        const unsigned int length = in.GetLength();
        Check(length >= 4 && length <= size - position);

        // Encode the decoded instruction again: the same length, and it reads back.
        CShaderInstruction copy = in;
        Check(copy.Compile() == 1 && copy.GetLength() == length);
        std::vector<uint8_t> bytes(length);
        copy.WriteToStream(bytes.data());
        CShaderInstruction again;
        Check(again.ReadFromStream(bytes.data(), length) == 1 && again.GetLength() == length);
        Check(again.GetHeader().m_value == in.GetHeader().m_value);

        position += length;
        ++count;
    }
    complete = true;
    return count;
}

// Compiles the whole stream of `count` instructions as a vertex shader's instructions.
void Compile(const uint8_t* data, size_t size, unsigned int count)
{
    CVertexShader* shader = nullptr;
    CGen4ShaderCompiler* compiler = nullptr;
    if (CVertexShader::Create(SHADER_VERSION_1, shader) != 1 ||
        shader->AddToken(data, unsigned(size)) != 1 || CGen4ShaderCompiler::Create(compiler) != 1)
    {
        CVertexShader::Delete(shader);
        CGen4ShaderCompiler::Delete(compiler);
        return;
    }
    if (compiler->Compile(shader, g_cInitShaderCompilerControls) == 1)
    {
        // Loop unrolling and switch translation grow a function by a bounded factor of the
        // input; inlining adds only while a function stays within its limit.
        const uint64_t bound = CShaderCompiler::kInlineSizeLimit + 64 * uint64_t(count + 16);
        for (unsigned int i = 0; i < shader->GetFunctionCount(); ++i)
        {
            const CShaderFunction* function = shader->GetFunctionByIndex(i);
            Check(function == nullptr || function->GetInstructionList() == nullptr ||
                  function->GetInstructionList()->GetInstructionCount() <= bound);
        }
    }
    CGen4ShaderCompiler::Delete(compiler);
    CVertexShader::Delete(shader);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
    {
        return 0;
    }
    bool complete = false;
    const unsigned int steps = StepThrough(data, size, complete);

    // The same bytes through a list, split over two appends so the walk runs over a joined
    // stream.
    CShaderInstructionList* list = nullptr;
    if (CShaderInstructionList::Create(list) != 1)
    {
        return 0;
    }
    const size_t split = size == 0 ? 0 : data[0] % (size + 1);
    list->AddToken(data, unsigned(split));
    list->AddToken(data + split, unsigned(size - split));
    const RETVAL result = list->FindInstructionPointers();
    if (size == 0)
    {
        Check(result == 8 && list->GetInstructionCount() == 0);
    }
    else
    {
        Check(result == (complete ? 1u : 2u));
        Check(list->GetInstructionCount() == steps);
    }
    CShaderInstruction out;
    for (unsigned int i = 0; i < list->GetInstructionCount(); ++i)
    {
        Check(list->GetInstruction(i, out) == 1);
    }
    Check(list->GetInstruction(list->GetInstructionCount(), out) == 1);
    CShaderInstructionList::Delete(list);

    if (complete && steps > 0)
    {
        Compile(data, size, steps);
    }
    return 0;
}
