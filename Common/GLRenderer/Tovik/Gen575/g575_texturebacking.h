// g575_texturebacking.h: the kernel storage behind textures: the five kinds of backing, their
// creation, reuse, replacement (orphaning) and release, the unbinding of a texture from the
// context's units and the unit-release token.
//
// Kinds: 1 drawable surface, 2 shared surface, 6 client memory referenced in place, 9
// out-of-line (client memory staged through a mapped header), 8 standard (staged through the
// mapped header into a tiled surface). While a texture has storage its record holds exactly
// one 0x10000 on the object's use word (g575_kernelobject.h); every token or header that names
// the object adds another, which the kernel drops when it has processed the command buffer.
//
// A standard object whose geometry is unchanged is reused, and the upload then waits for the
// GPU only when a level the host loads is newer on the GPU than in the staging copy; otherwise
// an object the GPU still uses is orphaned: the hold is dropped at once (the pending GPU work
// keeps it alive in the kernel) and a new object is made, so the upload never waits.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/g575_texture.h"
#include "tSTD/Export.h"

struct GLDContextRec;
struct GLDSharedRec;

// Makes the record's orphan list empty: the head points at the sentinel.
void g575InitOrphanList(GLDTextureRec* texture);

extern "C"
{
    // Drops all storage of a texture: waits for the object's last use of its CPU-side memory,
    // drops the record's hold and every orphaned object's, and sets the dirty flags back to 3.
    GFX_EXPORT void gldReclaimTexture(GLDSharedRec* shared, GLDTextureRec* texture);
}
