// translation.cpp: any bytes as a host program and a variant to translate: a variant key, a
// host stage byte, a parameter-value table and a stream (TranslationInput.h), run through
// PPStreamToGHAL.
//
// The stream is the input's whole words, in a block of exactly those words, and the table a
// block of its own. Properties: the translation ends; a shader comes back only for stage 0
// (vertex) or 2 (pixel), its every instruction decodes and its last one is the end
// instruction; without a shader the variant has no constant binding table; either way the
// program record holds no reader, maps or temporary table afterwards, the variant no
// shadow-unit list and its status as it was, and (in builds that count allocations) every
// block allocated is freed once the shader and the table are released.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shader.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/translation/TranslationInput.h"
#include "tSTD/Alloc.h"

namespace
{
using gfxfuzz::Check;
using namespace GHAL3D;

void CheckShader(CShader* shader, uint8_t stage)
{
    Check(stage == kGLDStageVertex || stage == kGLDStageFragment);
    Check(shader->GetType() == (stage == kGLDStageVertex ? SHADER_TYPE_VERTEX : SHADER_TYPE_PIXEL));
    CShaderInstructionList* list = shader->GetInstructionList();
    Check(list != nullptr && (list->FindInstructionPointers() & 1u) != 0);
    const unsigned int count = list->GetInstructionCount();
    Check(count >= 1);
    CShaderInstruction instruction;
    for (unsigned int i = 0; i < count; ++i)
    {
        Check((list->GetInstruction(i, instruction) & 1u) != 0);
    }
    Check(instruction.GetHeader().GetOpcode() == SHADER_OPCODE_END);
}

void Release(CShader* shader)
{
    if (shader->GetType() == SHADER_TYPE_VERTEX)
    {
        CVertexShader* vertex = static_cast<CVertexShader*>(shader);
        CVertexShader::Delete(vertex);
    }
    else
    {
        CPixelShader* pixel = static_cast<CPixelShader*>(shader);
        CPixelShader::Delete(pixel);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gfxfuzz::TranslationInput input;
    if (!gfxfuzz::DecodeTranslationInput(data, size, input))
    {
        return 0;
    }
#if GFX_ALLOC_TEST_HOOKS
    const int64_t before = tSTD::AllocTest::Outstanding();
#endif
    GLDHostProgramRec host = {};
    host.target =
        input.stage == kGLDStageVertex ? kGLDTargetVertexProgram : kGLDTargetFragmentProgram;
    host.stage = input.stage;
    host.parameterValueCount = static_cast<uint32_t>(input.values.size());
    host.parameterValues = input.values.empty() ? nullptr : input.values.data();
    host.stream = input.stream.empty() ? nullptr : input.stream.data();
    host.streamBytes = input.stream.size() * sizeof(_PPStreamToken);

    GLDPipelineProgramRec program = {};
    program.hostProgram = &host;
    program.currentStream = host.stream;
    program.currentBytes = host.streamBytes;
    ShaderInfoRec info = {};
    info.program = &program;
    info.key = input.key;
    info.status = kG575VariantFailed;

    CShader* shader = PPStreamToGHAL(&info);
    Check(program.reader == nullptr && program.attributeMap == nullptr &&
          program.outputMap == nullptr && program.temporaryTable == nullptr);
    Check(info.shadowUnits == nullptr && info.status == kG575VariantFailed);
    if (shader != nullptr)
    {
        CheckShader(shader, input.stage);
        Release(shader);
    }
    else
    {
        Check(info.constantTable == nullptr && info.constantRecordCount == 0);
    }
    gfxFreeMem(info.constantTable, __FILE__, __LINE__);
#if GFX_ALLOC_TEST_HOOKS
    Check(tSTD::AllocTest::Outstanding() == before);
#endif
    return 0;
}
