// g575_programtrace.cpp: the shader-id trace: the ids of the variants a command buffer used,
// gathered while state is pushed (the command buffer emits them as kernel trace events when the
// next buffer is taken, g575MarloSendShaderIds).
#include "Common/GLRenderer/Tovik/Gen575/program/g575_programload.h"

void g575MarloAddShaderId(GLDContextRec* ctx, uint32_t id)
{
    if (ctx == nullptr)
    {
        return;
    }
    GLDContextHardwareState& hw = ctx->hw;
    const uint32_t n = hw.shaderIdCount < kG575ShaderIds ? hw.shaderIdCount : kG575ShaderIds;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (hw.shaderIds[i] == id)
        {
            return;
        }
    }
    if (hw.shaderIdCount < kG575ShaderIds)
    {
        hw.shaderIds[hw.shaderIdCount++] = id;
    }
}
