// g575_hubhooks.cpp: the empty calls of the dispatch and hardware-state updates (see the
// header).
#include "Common/GLRenderer/Tovik/Gen575/g575_hubhooks.h"

void g575UpdateColorClamp(GLDContextRec*) {}
void g575UpdateAlphaTest(GLDContextRec*) {}
void g575UpdateBlending(GLDContextRec*) {}
void g575UpdateDepthTest(GLDContextRec*) {}
void g575UpdateDither(GLDContextRec*) {}
void g575UpdateFogFunction(GLDContextRec*) {}
void g575UpdateFogConstants(GLDContextRec*) {}
void g575UpdateLines(GLDContextRec*, const uint32_t*) {}
void g575UpdateLogicOp(GLDContextRec*) {}
void g575UpdateWriteMasks(GLDContextRec*) {}
void g575UpdatePoints(GLDContextRec*) {}
void g575UpdatePolygons(GLDContextRec*, const uint32_t*) {}
void g575UpdateScissor(GLDContextRec*) {}
void g575UpdateShadeModel(GLDContextRec*) {}
void g575UpdateStencil(GLDContextRec*) {}
void g575UpdateTextureState(GLDContextRec*, unsigned int) {}
void g575UpdateViewport(GLDContextRec*) {}
void g575BindDrawFramebufferObject(GLDContextRec*) {}
void g575BindReadFramebufferObject(GLDContextRec*) {}
void g575BindLogicalFramebuffer(GLDContextRec*) {}

void g575GhalTexStateGarbageCollect(GLDContextRec*) {}
void glrBeginQuery(GLDContextRec*, GLDHostQueryRec*, uint32_t) {}
void glrEndQuery(GLDContextRec*, GLDHostQueryRec*, uint32_t) {}

int glrLoadVendorFramebuffer(GLDContextRec*, GLDFramebufferRec*)
{
    return 0;
}

int glrLoadVendorReadFramebuffer(GLDContextRec*, GLDFramebufferRec*)
{
    return 0;
}

void glrReleaseCurrentFramebuffer(GLDContextRec*) {}
void glrReleaseCurrentReadFramebuffer(GLDContextRec*) {}

GLDTextureRec* glrCreateZeroTexture(GLDContextRec*, uint32_t, bool)
{
    return nullptr;
}

int glrLoadSysTexture(GLDContextRec*, GLDTextureRec*)
{
    return 0;
}

extern "C" void glrAccum(void) {}
extern "C" void glrClear(void) {}
extern "C" void glrReadPixels(void) {}
extern "C" void glrDrawPixels(void) {}
extern "C" void glrCopyPixels(void) {}
extern "C" void glrRenderBitmap(void) {}
extern "C" void glrSetFence(void) {}
extern "C" void glrBlitFramebuffer(void) {}
