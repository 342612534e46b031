// g575_contexthooks.cpp: the empty calls of context creation and destruction (see the header).
#include "Common/GLRenderer/Tovik/Gen575/g575_contexthooks.h"

#include "Common/GLRenderer/Tovik/Gen575/g575_context.h"

void g575MarloSendShaderIds(GLDContextRec* ctx, uint32_t)
{
    if (ctx == nullptr)
    {
        return;
    }
    for (uint32_t& id : ctx->hw.shaderIds)
    {
        id = 0xFFFFFFFFu;
    }
    ctx->hw.shaderIdCount = 0;
}
