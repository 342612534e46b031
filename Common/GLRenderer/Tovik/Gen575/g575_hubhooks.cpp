// g575_hubhooks.cpp: the empty calls of the dispatch and hardware-state updates (see the
// header).
#include "Common/GLRenderer/Tovik/Gen575/g575_hubhooks.h"

extern "C" void glrRenderBitmap(void) {}
