// g575_fence.h: the host's fences and its requests to test, finish or wait for the GPU's use of
// a texture or buffer object.
//
// A fence is a slot of the context's fence page, memory the kernel maps into the process: slot
// i is 8 bytes at 8i, word 0 the timestamp after which the fence has passed, word 1 non-zero
// while the fence's command buffer has not reached the kernel. Setting a fence writes a fence
// token naming the slot; the kernel, when it takes the buffer, writes the buffer's timestamp
// into word 0 and clears word 1. The context's slot bitmap (GLDContextRec::fenceSlots, one bit
// per slot, 1 = taken) has twice the bytes the page's slots need, the spare half zero, so that
// when the page doubles the bits of its new slots are already clear.
//
// A fence counts as passed from its creation until it is set, and from the first test that sees
// it passed until it is set again.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "tSTD/Export.h"

struct GLDFenceRec
{
    uint32_t slot;
    uint8_t done;
};

// The object kinds of the object entries.
enum : uint32_t
{
    kGLDObjectFence = 0,   // a GLDFenceRec
    kGLDObjectTexture = 1, // a GLDTextureRec
    kGLDObjectBuffer = 3,  // a GLDBufferRec
};

extern "C"
{
    // A fence in the first free slot, mapping the fence page again (the kernel doubles it)
    // when every slot is taken: 0, or 10016 with *out null when the page cannot be mapped,
    // does not grow, or its larger bitmap cannot be allocated.
    GFX_EXPORT int32_t gldCreateFence(GLDContextRec* ctx, GLDFenceRec** out);
    // Frees the fence's slot and record; 0.
    GFX_EXPORT int32_t gldDestroyFence(GLDContextRec* ctx, GLDFenceRec* fence);
    // Render dispatch slot 30: puts the fence into the current command buffer.
    GFX_EXPORT void glrSetFence(GLDContextRec* ctx, GLDFenceRec* fence);
    // 1 when the GPU is done with the object, else 0 (0 for unknown kinds). A fence whose
    // buffer is still in the context flushes it.
    GFX_EXPORT uint32_t gldTestObject(GLDContextRec* ctx, uint32_t kind, void* object);
    // 0 once the GPU is done with the object; 10010 for kinds other than fences, textures and
    // buffer objects.
    GFX_EXPORT int32_t gldFinishObject(GLDContextRec* ctx, uint32_t kind, void* object);
    // 0 after waiting for a texture's or buffer object's kernel object in the share group;
    // 10010 for other kinds.
    GFX_EXPORT int32_t gldWaitObject(GLDSharedRec* shared, uint32_t kind, void* object);
}
