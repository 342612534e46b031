// g575_texturereadback.h: reading texture levels back into host memory (glGetTexImage, the
// host's own copy of a level, read pixels from a texture attachment).
//
// The driver answers from the texture's CPU-side copy: the staging data of a standard object,
// the host's own pixel memory for client-memory and out-of-line storage. When the GPU copy of
// a level is newer (it was rendered into), the kernel first brings it back (share-group method
// 7, the page-off request).
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "tSTD/Export.h"

struct GLDSharedRec;

// Reads a level of a face into `pixels` (rows `rowBytes` apart) in the host's format and type:
// 0, or 10010 for storage that cannot be read (drawable and shared surfaces).
int32_t glrGetTextureLevel(GLDSharedRec* shared, GLDTextureRec* texture, uint32_t face,
                           uint32_t level, uint32_t format, uint32_t type, void* pixels,
                           uint32_t rowBytes);
// The same for the rectangle at (x, y) of the level, written at its place in `pixels`; a
// block-compressed level is read whole.
int32_t glrGetSubTextureLevel(GLDSharedRec* shared, GLDTextureRec* texture, uint32_t face,
                              uint32_t level, uint32_t format, uint32_t type, void* pixels,
                              uint32_t rowBytes, uint32_t x, uint32_t y, uint32_t width,
                              uint32_t height);
// Flushes the processor caches over the host's level-0 pixels (only on chips that need it).
void glrFlushTextureData(GLDSharedRec* shared, GLDTextureRec* texture);

extern "C"
{
    // The host's read of a level into its own pixel memory of that level (tight rows).
    GFX_EXPORT int32_t gldGetTextureLevelImage(GLDSharedRec* shared, GLDTextureRec* texture,
                                               uint32_t face, uint32_t level);
}
