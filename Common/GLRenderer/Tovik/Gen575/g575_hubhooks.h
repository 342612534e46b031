// g575_hubhooks.h: the calls the dispatch update and the hardware-state update make into areas
// of the front end that are not built yet, and the render functions of the dispatch slots
// those areas fill.
//
// Each is an empty function, named as the code that fills it names it; that code replaces it
// here (and removes it from this file) when it is built. None pretends to do the work: while
// they are empty, what they stand for does not happen. The accumulation clear clears nothing;
// the pixel and blit slots draw nothing.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/g575_context.h"
#include "tSTD/Export.h"

// ----- the render functions of the slots filled by code built later -----
extern "C"
{
    GFX_EXPORT void glrRenderBitmap(void);    // slot 5
}
