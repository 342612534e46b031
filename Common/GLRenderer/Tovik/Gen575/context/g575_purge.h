// g575_purge.h: purgeable texture and buffer-object storage, and the flush of an object's
// command buffers.
//
// The host lets an application mark storage purgeable (the kernel may then discard it) and take
// it back. Both act through the command stream: a purge token (0x04: object id, mode) or an
// unpurge token (0x05: object id), each adding one use (0x10000) that the kernel drops once it
// has processed the buffer; releasing storage for good writes a release token (0x34: object
// id, 0), which hands the driver's own hold on the object to the kernel. The kernel reports
// what became of the contents in the object's purge status byte: bit 1 undefined, bit 5
// discarded. Purgeable states are the GL values below.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "tSTD/Export.h"

enum : uint32_t
{
    kG575PurgeReleased = 0x8A19,
    kG575PurgeVolatile = 0x8A1A,
    kG575PurgeRetained = 0x8A1B,
    kG575PurgeUndefined = 0x8A1C,
};

extern "C"
{
    // The purge hooks of buffer objects whose storage is process memory: nothing changes, and
    // the contents stay in place (retained).
    GFX_EXPORT uint32_t glrPurgeSysBufferObject(void);
    GFX_EXPORT uint32_t glrUnpurgeSysBufferObject(void);
    // Marks an object's storage purgeable under `option` (released or volatile); returns the
    // state it is in: textures (kind 1) and buffer objects (kind 3), retained for other kinds.
    GFX_EXPORT uint32_t gldObjectPurgeable(GLDContextRec* ctx, uint32_t kind, void* object,
                                           uint32_t option, uint32_t flag);
    GFX_EXPORT uint32_t glrPurgeSysTexture(GLDContextRec* ctx, GLDTextureRec* texture,
                                           uint32_t option, uint32_t flag);
    // Takes an object's storage back; *needsReload says whether the host must load it again.
    GFX_EXPORT uint32_t gldObjectUnpurgeable(GLDContextRec* ctx, uint32_t kind, void* object,
                                             uint32_t option, uint32_t* needsReload);
    GFX_EXPORT uint32_t glrUnpurgeSysTexture(GLDContextRec* ctx, GLDTextureRec* texture,
                                             uint32_t option);
    // Submits the context's command buffer when others hold the object's kernel object (as
    // glrFlushSysObject chooses by mode); 0, or 10010 for kinds other than 1 and 3.
    GFX_EXPORT int32_t gldFlushObject(GLDContextRec* ctx, uint32_t kind, uint32_t mode,
                                      void* object);
    // Nothing to do; 0.
    GFX_EXPORT int32_t gldSyncTexture(void);
}
