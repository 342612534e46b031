// g575_dispatch.h: the render dispatch table and the dispatch update.
//
// gldInitDispatch fills the host's table for a context once. Before it renders after a state
// change the host calls gldUpdateDispatch, which, under the share-group lock when the group
// locks, collects unused texture states, loads the host's current queries, framebuffer objects
// and textures, folds the host's change bits into the context's bookkeeping (drawing new state
// stamps where programs or the hardware state depend on it), loads the programs, pushes the
// changed state into the state processor (glrUpdateHardwareState) and installs the render
// functions of the renderer set the fallback word allows:
// - no fallback (low 24 bits zero): the host writes GPU vertices itself through the primitive
//   buffers (slots 23, 24); the primitive slots draw nothing;
// - a vertex-stage fallback (bits 0-15): the host transforms, the driver's renderers draw;
// - a whole-draw fallback (bits 16-23): the host renders; the primitive and pixel slots draw
//   nothing.
// Slots 0-2, 23, 24 and 30-32 never change after gldInitDispatch; 27-29 follow the drawable.
//
// The stamps: the first is the fragment variant stamp, the second the vertex variant stamp
// (GLDContextRec::stateStamps), each drawn from the share group's state stamp counter.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "tSTD/Export.h"

// Bits of the update result word.
enum : uint32_t
{
    kG575UpdateHardwareVertices = 0x5, // 5 hardware, 4 host vertex processing, 0 host rendering
    kG575UpdateHostVertices = 0x4,
    kG575UpdateArrayRebuilt = 0x2,
    kG575UpdateDrawObjectNotLoaded = 0x8,
    kG575UpdateReadObjectNotLoaded = 0x10,
    kG575UpdateRoutingChanged = 0x20,
};

extern "C"
{
    // Copies the window's 24-byte description to `out`, fills every slot and stores the
    // context's two vertex tables in the host's dispatch record: 5 with no fallback, 0 with a
    // whole-draw fallback, else 4.
    GFX_EXPORT uint32_t gldInitDispatch(GLDContextRec* ctx, GLDRenderDispatchTable* table,
                                        void* out);
    // The update; its result word (kG575Update* and the program loader's bits).
    GFX_EXPORT uint32_t gldUpdateDispatch(GLDContextRec* ctx, GLDRenderDispatchTable* table,
                                          GLDHostChangeRec* changes);
}

// Chooses slots 27-29 (finish, flush, swap) from the render target and the window surface
// index of draw buffer 0.
void glrUpdateSwapFlushFinishFuncs(GLDContextRec* ctx, int surfaceIndexOfDrawBuffer0,
                                   GLDRenderDispatchTable* table);
// The loaders of the update.
void glrLoadCurrentQueries(GLDContextRec* ctx);
void glrLoadCurrentFramebuffer(GLDContextRec* ctx);
void glrLoadCurrentReadFramebuffer(GLDContextRec* ctx);
void glrLoadCurrentTextures(GLDContextRec* ctx, unsigned int changedUnits, uint64_t targets);
