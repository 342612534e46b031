// g575_hubhooks.cpp: the empty calls of the dispatch and hardware-state updates (see the
// header).
#include "Common/GLRenderer/Tovik/Gen575/g575_hubhooks.h"

void glrAccumClear(GLDContextRec*, const GLDHostStateRec*) {}

extern "C" void glrAccum(void) {}
extern "C" void glrReadPixels(void) {}
extern "C" void glrDrawPixels(void) {}
extern "C" void glrCopyPixels(void) {}
extern "C" void glrRenderBitmap(void) {}
extern "C" void glrBlitFramebuffer(void) {}
