// g575_programload.cpp: the loading and binding hooks of the program entries. Nothing is
// translated yet, so no program has a variant to bring up to date or to bind.
#include "Common/GLRenderer/Tovik/Gen575/g575_programload.h"

#include "Common/GLRenderer/Tovik/Gen575/g575_shared.h"

namespace
{
// Stands in for program loading with hooks that change no context state. The two update hooks
// share this helper, which returns null for "no variant" but still fills in the caller's stamp
// pointer: the shared group's zero stamps, or null without a context or group. The remaining hooks
// have empty bodies.
ShaderInfoCacheRec* NoVariant(GLDContextRec* ctx, const uint32_t** stamps)
{
    if (stamps != nullptr)
    {
        *stamps = ctx != nullptr && ctx->shared != nullptr ? ctx->shared->zeroStamps : nullptr;
    }
    return nullptr;
}
} // namespace

// Neither the cache nor the linked program is read or kept, so the bound variant stays as it was.
void glrBindSysVertexProgram(GLDContextRec*, const GLDHostLinkedProgramRec*, GLDPipelineProgramRec*,
                             ShaderInfoCacheRec*, const void*, uint32_t)
{
}

void glrBindSysFragmentProgram(GLDContextRec*, const GLDHostLinkedProgramRec*,
                               GLDPipelineProgramRec*, ShaderInfoCacheRec*, const void*)
{
}

ShaderInfoCacheRec* glrUpdateVertexProgramInline(GLDContextRec* ctx, const GLDHostLinkedProgramRec*,
                                                 GLDPipelineProgramRec*, const uint32_t** stamps)
{
    return NoVariant(ctx, stamps);
}

ShaderInfoCacheRec* glrUpdateFragmentProgramInline(GLDContextRec* ctx,
                                                   const GLDHostLinkedProgramRec*,
                                                   GLDPipelineProgramRec*, const uint32_t** stamps)
{
    return NoVariant(ctx, stamps);
}

void glrUpdateSysTexturesForCtxProgram(GLDContextRec*, GLDPipelineProgramRec*) {}

// Leaves vertexLayoutCurrent untouched, so glrBeginPrimitiveBufferUseDataBuffer calls this again
// for each buffer while that flag is 0.
void SetGHALVertexFormatFromVertexProgram(GLDContextRec*) {}

void glrLoadCurrentPipelinePrograms(GLDContextRec*, GLDHostChangeRec*) {}

void glrUpdateVertexDescriptorFromVertexProgram(GLDContextRec*) {}

void updateVertexShaderConstants(GLDContextRec*) {}

void updatePixelShaderConstants(GLDContextRec*) {}

void g575MarloAddShaderId(GLDContextRec*, uint32_t) {}

void g575SetDepthTextureModeConstants(GLDContextRec*, uint16_t, int) {}
