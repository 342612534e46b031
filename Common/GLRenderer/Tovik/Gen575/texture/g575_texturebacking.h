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

#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "tSTD/Export.h"

struct GLDContextRec;
struct GLDSharedRec;

// Makes the record's orphan list empty: the head points at the sentinel.
void g575InitOrphanList(GLDTextureRec* texture);

// The texture creators. Each returns 1 with the record's kernel object set to the new or reused
// shared header (and its mapped header address set for kinds 8 and 9, else 0), or 0 when the
// kernel refuses the object or the host record has no image of its first level on any face
// in use. Fields of the record's description a creator does not write keep what they held.

// Standard storage (kind 8) of `stagingBytes` after the mapped header and `surfaceBytes` of
// tiled surface; the old object is let go of first, nothing is reused.
int glrGetKernelTextureStandard(GLDSharedRec* shared, GLDTextureRec* texture, uint32_t stagingBytes,
                                uint32_t surfaceBytes, uint32_t pitch, uint32_t pixelBytes,
                                uint32_t secondPitch);
// The same, reusing an object of the same geometry, or orphaning it while the GPU still uses
// it (see the file comment).
int glrGetKernelTextureOrphanStandard(GLDSharedRec* shared, GLDTextureRec* texture,
                                      uint32_t stagingBytes, uint32_t surfaceBytes, uint32_t pitch,
                                      uint32_t pixelBytes, uint32_t secondPitch);
// Out-of-line storage (kind 9): client pixels staged through a mapped header of `mappedBytes`.
int glrGetKernelTextureOutOfLine(GLDSharedRec* shared, GLDTextureRec* texture, uint32_t mappedBytes,
                                 uint32_t surfaceBytes, uint32_t pitch, uint32_t pixelBytes,
                                 uint64_t clientAddress, uint32_t clientSpan);
// Client memory referenced in place (kind 6); the caller passes the same address twice.
int glrGetKernelTextureAGPRef(GLDSharedRec* shared, GLDTextureRec* texture, uint64_t clientAddress,
                              uint64_t clientAddress2, uint32_t clientSpan);
// A buffer of a drawable surface (kind 1), reused while it is the same surface and buffer.
int glrGetKernelTextureSurface(GLDSharedRec* shared, GLDTextureRec* texture,
                               uint32_t bufferSelector);
// A shared surface (kind 2), reused while surface, planes and geometry are the same.
int glrGetKernelTextureDravis(GLDSharedRec* shared, GLDTextureRec* texture, uint32_t constant,
                              uint32_t pixelBytes);

// Emits the unit-release token (0x34 with 0xFFFFFFFF and the unit): the kernel no longer
// treats the unit's previous texture as in use by the context. Nothing when the command buffer
// has no room.
void glrReleaseCurrentTexture(GLDContextRec* ctx, uint32_t unit);

extern "C"
{
    // Unbinds a texture with storage from every unit of the context that has it current
    // (releasing each unit) and flushes the context when anything but the record holds the
    // object. Returns 0.
    GFX_EXPORT int32_t gldUnbindTexture(GLDContextRec* ctx, GLDTextureRec* texture);
    // Drops all storage of a texture: waits for the object's last use of its CPU-side memory,
    // drops the record's hold and every orphaned object's, and sets the dirty flags back to 3.
    GFX_EXPORT void gldReclaimTexture(GLDSharedRec* shared, GLDTextureRec* texture);
}
