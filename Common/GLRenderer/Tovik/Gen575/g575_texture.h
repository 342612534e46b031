// g575_texture.h: the driver's record of one GL texture, GLDTextureRec, which the host hands
// back on every texture entry and the GL state's texture objects point to.
//
// The record is one zero-filled allocation; its fields are set by the texture entries and the
// load path. The dispatch update reads the fields that its per-unit bookkeeping copies (the
// clamp-linear and rectangle flags, the rectangle's inverse size) and, through the host
// texture record, the internal format and depth texture mode.
#pragma once

#include <cstdint>

#include "Platform/Host/HostInterface.h"
#include "Platform/Kernel/KernelObjects.h"

// Dirty flags of GLDTextureRec::dirty.
enum : uint8_t
{
    kG575TextureDirtyStorage = 0x01, // storage must be created anew or checked again
    kG575TextureDirtyAllLevels = 0x02,
    kG575TextureDirtySomeLevels = 0x04, // see dirtyLevels
    kG575TextureDirtySampling = 0x80,
    kG575TextureNeedsLoad = 0x87,
};

struct GLDTextureRec
{
    uint64_t mappedHeader; // process address of the kernel object's mapped header; 0 = none
    GfxKernelObjectDescription description;
    // The orphan list: its head and the sentinel node (next, link) it ends at.
    uint64_t orphanHead;
    uint64_t orphanSentinel[2];
    uint16_t dirtyLevels[kGLDTextureFaces]; // per face: bit n = level n changed
    const GLDHostTextureRec* host;          // not owned
    GLDHostTextureRec* ownedHost;           // a record the driver built itself; freed with it
    sIOClientShared* kernelObject;          // null while the texture has no storage
    uint8_t dataType;                       // 1-56; 0 = not derived yet
    uint8_t dirty;                          // kG575TextureDirty*; 3 at creation
    uint32_t depthAux;
    uint32_t clientPitch;
    uint8_t rectangle;   // sampled with texel coordinates, one level
    uint8_t clampLinear; // both filters linear, every used wrap mode clamps, one face
    float inverseWidth;  // 1 / width of a rectangle texture, else 0
    float inverseHeight;
    uint32_t surfaceWidth;
    uint32_t surfaceHeight;
    uint64_t uniqueId;
    uint8_t renderTarget; // bound as a render target of a framebuffer object
};

// The driver's record of a framebuffer object: the host's records of it, and the buffers it
// can clear and the mode word of its render targets (colour format code in bits 0-3, depth
// format code in bits 24-25), which the dispatch update copies into the context's current
// render-target description.
struct GLDFramebufferRec
{
    const GLDHostFramebufferRec* host;
    GLDAttachmentTableRec* attachments;
    uint32_t clearMask; // 0x4000 colour, 0x100 depth, 0x400 stencil
    uint32_t modeWord;
};
