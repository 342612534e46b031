// g575_hubhooks.cpp: the empty calls of the dispatch and hardware-state updates (see the
// header).
#include "Common/GLRenderer/Tovik/Gen575/g575_hubhooks.h"

int32_t glrDrawImage(GLDContextRec*, int32_t, int32_t, int32_t, int32_t, uint32_t, const void*,
                     int32_t)
{
    return 1;
}

extern "C" void glrDrawPixels(void) {}
extern "C" void glrCopyPixels(void) {}
extern "C" void glrRenderBitmap(void) {}
