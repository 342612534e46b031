// g575_programtrace.cpp: the shader-id trace: the ids of the variants a command buffer used,
// gathered while state is pushed and emitted as kernel trace events when the next buffer is
// taken.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_programload.h"
#include "Platform/Kernel/KernelTrace.h"

namespace
{
constexpr uint32_t kNoId = 0xFFFFFFFFu;

void Emit(const GLDContextRec* ctx, uint32_t bufferId, uint32_t first, uint32_t second)
{
    gfxKernelTraceEvent(kGfxTraceShaderIds, uint64_t{ctx->hw.traceContextId}, uint64_t{bufferId},
                        uint64_t{first}, uint64_t{second});
}
} // namespace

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

void g575MarloSendShaderIds(GLDContextRec* ctx, uint32_t bufferId)
{
    if (ctx == nullptr)
    {
        return;
    }
    GLDContextHardwareState& hw = ctx->hw;
    uint32_t* ids = hw.shaderIds;
    const uint32_t n = hw.shaderIdCount < kG575ShaderIds ? hw.shaderIdCount : kG575ShaderIds;
    // The first event goes out whatever the count; entries past the count hold no id.
    Emit(ctx, bufferId, n > 0 ? ids[0] : kNoId, n > 1 ? ids[1] : kNoId);
    if (n > 2)
    {
        uint32_t i = 2;
        for (; i + 1 < n; i += 2)
        {
            Emit(ctx, bufferId, ids[i], ids[i + 1]);
            ids[i] = kNoId;
            ids[i + 1] = kNoId;
        }
        if (i < n)
        {
            Emit(ctx, bufferId, ids[i], kNoId);
            ids[i] = kNoId;
        }
    }
    hw.shaderIdCount = 0;
    ids[0] = kNoId;
    ids[1] = kNoId;
}
