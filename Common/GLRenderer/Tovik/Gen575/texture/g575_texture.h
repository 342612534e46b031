// g575_texture.h: the driver's record of one GL texture, GLDTextureRec, which the host hands
// back on every texture entry and the GL state's texture objects point to.
//
// The record is one zero-filled allocation; its fields are set by the texture entries and the
// load path. The dispatch update reads the fields that its per-unit bookkeeping copies (the
// clamp-linear and rectangle flags, the rectangle's inverse size) and, through the host
// texture record, the internal format and depth texture mode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Host/HostInterface.h"
#include "Platform/Kernel/KernelObjects.h"
#include "tSTD/Export.h"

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
    uint64_t orphanHead;                    // the first node; the sentinel's address when empty
    uint64_t orphanSentinel[2];             // next = 0, link = address of orphanHead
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
    // Every coordinate is sampled clamped to the border colour (set by the load path).
    uint8_t borderAddressing;
};

// A node of a texture's orphan list: an object the texture let go of while the GPU still used
// it. `link` is the address of the pointer that points at the node.
struct G575OrphanNode
{
    uint64_t next; // null only in the list's sentinel
    uint64_t link;
    sIOClientShared* object;
};

// The driver's record of a vertex array object: the two host values it was made with.
struct GLDVertexArrayRec
{
    uint64_t a;
    uint64_t b;
};

// The level information of one texture level (48 bytes): the component bits of the data type
// (red, green, blue, alpha, luminance, intensity, depth), the stencil bits (8 for depth with
// stencil), two words kept 0, the compressed image size, the sized internal format and
// whether the type is block-compressed.
struct G575TextureLevelInfo
{
    uint32_t words[11];
    uint16_t sizedFormat;
    uint8_t compressed;
    uint8_t byte47;
};
static_assert(sizeof(G575TextureLevelInfo) == 48, "level information is 48 bytes");
static_assert(offsetof(G575TextureLevelInfo, sizedFormat) == 44, "");
static_assert(offsetof(G575TextureLevelInfo, compressed) == 46, "");

struct GLDContextRec;
struct GLDSharedRec;

extern "C"
{
    // Makes the driver's record of a host texture: no storage, dirty flags 3, data type not
    // derived. 0, or 10016 with a null record when it cannot be allocated.
    GFX_EXPORT int32_t gldCreateTexture(GLDSharedRec* shared, GLDTextureRec** texture,
                                        const GLDHostTextureRec* host);
    // Records what the host changed: the low byte of `flags` is ORed into the dirty flags; bit 2
    // marks `level` of `face` changed; bit 0 also forgets the data type and lets go of client
    // memory the texture references (kinds 6 and 9). Returns 0.
    GFX_EXPORT int32_t gldModifyTexture(GLDSharedRec* shared, GLDTextureRec* texture,
                                        uint32_t flags, uint32_t face, uint32_t level);
    // Drops the texture's storage and frees the record (and a host record the driver built for
    // it). Returns 0.
    GFX_EXPORT int32_t gldDestroyTexture(GLDSharedRec* shared, GLDTextureRec* texture);
    // 1 while the texture has storage, else 0.
    GFX_EXPORT int32_t gldIsTextureResident(GLDSharedRec* shared, const GLDTextureRec* texture);
    // The level query of the host: 0 with the value for `pname` (untouched for a pname not
    // answered); for a proxy texture that with the textures of the context's units would not
    // fit the context's texture memory, the value 0 and 10016.
    GFX_EXPORT int32_t gldGetTextureLevelInfo(GLDContextRec* ctx, GLDTextureRec* texture,
                                              uint32_t face, uint32_t level, uint32_t pname,
                                              int32_t* value);
    // A vertex array object: a record of the two host values; 0, or 10016 with a null record.
    GFX_EXPORT int32_t gldCreateVertexArray(GLDSharedRec* shared, GLDVertexArrayRec** array,
                                            uint64_t a, uint64_t b);
    // Frees a vertex array object's record. Returns 0.
    GFX_EXPORT int32_t gldDestroyVertexArray(GLDSharedRec* shared, GLDVertexArrayRec* array);
}

// Estimated bytes of every level of every face of the texture (level 0's size, halved per
// level while the minification filter mipmaps); 0 when no data type can be derived.
uint64_t glrTextureSize(GLDContextRec* ctx, GLDTextureRec* texture);
// Fills the level information of a level; zeros when no data type can be derived. The face is
// not used: every face of a texture has the same type.
void glrGetTextureLevelInfo(GLDContextRec* ctx, GLDTextureRec* texture, uint32_t face,
                            uint32_t level, G575TextureLevelInfo* info);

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
