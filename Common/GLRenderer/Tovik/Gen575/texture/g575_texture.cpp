// g575_texture.cpp: the texture entries of the host (create, modify, destroy, residency), the
// vertex array records, the size estimate and the level queries.
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_glenums.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_kernelobject.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texturebacking.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureformat.h"
#include "tSTD/Alloc.h"

using namespace g575gl;

namespace
{
// Handles the host's calls on a texture record, from creation to destruction, and answers its size
// and level queries. A record starts without storage and marked dirty, and gldModifyTexture then
// adds dirty bits for the load path to act on. Kernel storage and the orphan list belong to the
// backing code, so destruction goes through gldReclaimTexture before the memory is freed. The
// queries read the borrowed host record and a data type that is derived on demand and kept in the
// record until the storage is marked changed. For proxy textures the level query also weighs the
// size estimate against the context's memory.
constexpr uint16_t kFlagProxy = 0x100;

GLDTextureRec* glrAllocTexture()
{
    // Zero-filled because gldCreateTexture sets just part of the record; the remaining fields,
    // such as renderTarget and the surface sizes, rely on starting at 0.
    void* memory = gfxAllocMem(sizeof(GLDTextureRec), __FILE__, __LINE__);
    if (memory != nullptr)
    {
        std::memset(memory, 0, sizeof(GLDTextureRec));
    }
    return static_cast<GLDTextureRec*>(memory);
}

void glrFreeTexture(GLDSharedRec*, GLDTextureRec* texture)
{
    // The host record built by the driver is reachable only through this one, so it goes first.
    // The borrowed `host` pointer is left alone.
    if (texture->ownedHost != nullptr)
    {
        gfxFreeMem(texture->ownedHost, __FILE__, __LINE__);
    }
    gfxFreeMem(texture, __FILE__, __LINE__);
}

uint32_t RowBorderFactor(const GLDHostTextureRec& host)
{
    // Bits 1-2 hold how many borders the height includes, bits 3-4 the same for the depth. For
    // example, dimensions 0x14 gives 2 for both. A factor of 0 also tells glrTextureSize not to
    // halve that dimension.
    return (host.dimensions >> 1) & 3;
}
uint32_t SliceBorderFactor(const GLDHostTextureRec& host)
{
    return (host.dimensions >> 3) & 3;
}

// A size less its borders; never below 0.
uint64_t Inner(uint32_t size, uint32_t factor, uint32_t border)
{
    const uint32_t borders = factor * border;
    // 66 with factor 2 and border 1 gives 64. A size equal to or below its borders gives 0 instead
    // of wrapping to a huge unsigned value.
    return size > borders ? size - borders : 0;
}
} // namespace

extern "C" int32_t gldCreateTexture(GLDSharedRec*, GLDTextureRec** out,
                                    const GLDHostTextureRec* host)
{
    if (out == nullptr)
    {
        return kGLDErrorNoMemory;
    }
    GLDTextureRec* texture = glrAllocTexture();
    *out = texture;
    if (texture == nullptr)
    {
        return kGLDErrorNoMemory;
    }
    // Borrowed, not copied: later queries and loads read through this pointer, so the host record
    // must stay valid as long as the texture uses it.
    texture->host = host;
    texture->ownedHost = nullptr;
    texture->kernelObject = nullptr;
    texture->mappedHeader = 0;
    texture->description.kind = kGfxObjectStandard;
    texture->description.word40 = 0;
    texture->description.word44 = 0;
    g575InitOrphanList(texture);
    texture->dirty = kG575TextureDirtyStorage | kG575TextureDirtyAllLevels;
    texture->dataType = 0;
    std::memset(texture->dirtyLevels, 0, sizeof(texture->dirtyLevels));
    return 0;
}

extern "C" int32_t gldModifyTexture(GLDSharedRec* shared, GLDTextureRec* texture, uint32_t flags,
                                    uint32_t face, uint32_t level)
{
    if (texture == nullptr)
    {
        return 0;
    }
    // Bits accumulate over calls; nothing is cleared here, so an earlier change that is not loaded
    // yet stays pending.
    texture->dirty = static_cast<uint8_t>(texture->dirty | (flags & 0xFF));
    // A face or level outside the record's masks marks nothing.
    if ((flags & kG575TextureDirtySomeLevels) != 0 && face < kGLDTextureFaces && level < 16)
    {
        // Level 3 sets bit 3, so a mask of 0x1 becomes 0x9.
        texture->dirtyLevels[face] =
            static_cast<uint16_t>(texture->dirtyLevels[face] | 1u << level);
    }
    if ((flags & kG575TextureDirtyStorage) != 0)
    {
        // Makes the next level query derive the type again from the changed host record.
        texture->dataType = 0;
        sIOClientShared* object = texture->kernelObject;
        // Objects of other kinds stay, which lets the load path compare them with the new
        // description and perhaps reuse them.
        if (object != nullptr &&
            (object->kind == kGfxObjectClientMemory || object->kind == kGfxObjectOutOfLine))
        {
            const bool locked = g575LockShared(shared);
            g575DropKernelObjectHold(shared, texture->kernelObject);
            g575UnlockShared(shared, locked);
        }
    }
    return 0;
}

extern "C" int32_t gldDestroyTexture(GLDSharedRec* shared, GLDTextureRec* texture)
{
    if (texture == nullptr)
    {
        return 0;
    }
    // Must come before the free: the head and sentinel of the orphan list lie inside the record,
    // and the record holds the pointer to the kernel object.
    gldReclaimTexture(shared, texture);
    glrFreeTexture(shared, texture);
    return 0;
}

extern "C" int32_t gldIsTextureResident(GLDSharedRec*, const GLDTextureRec* texture)
{
    return texture != nullptr && texture->kernelObject != nullptr ? 1 : 0;
}

extern "C" int32_t gldCreateVertexArray(GLDSharedRec*, GLDVertexArrayRec** out, uint64_t a,
                                        uint64_t b)
{
    if (out == nullptr)
    {
        return kGLDErrorNoMemory;
    }
    GLDVertexArrayRec* array =
        static_cast<GLDVertexArrayRec*>(gfxAllocMem(sizeof(GLDVertexArrayRec), __FILE__, __LINE__));
    *out = array;
    if (array == nullptr)
    {
        return kGLDErrorNoMemory;
    }
    // The allocation is not cleared; these two stores fill the whole record, so a field added
    // later needs its own store here.
    array->a = a;
    array->b = b;
    return 0;
}

extern "C" int32_t gldDestroyVertexArray(GLDSharedRec*, GLDVertexArrayRec* array)
{
    if (array != nullptr)
    {
        gfxFreeMem(array, __FILE__, __LINE__);
    }
    return 0;
}

uint64_t glrTextureSize(GLDContextRec* ctx, GLDTextureRec* texture)
{
    if (ctx == nullptr || texture == nullptr || texture->host == nullptr)
    {
        return 0;
    }
    const GLDHostTextureRec& host = *texture->host;
    const GLDHostTextureLevelRec& base = host.levels[0];
    const uint32_t rows = RowBorderFactor(host);
    const uint32_t slices = SliceBorderFactor(host);
    uint64_t w = Inner(base.width, 2, base.border);
    uint64_t h = Inner(base.height, rows, base.border);
    uint64_t d = Inner(base.depth, slices, base.border);
    uint64_t total = w * h * d;
    // The two filters without mipmaps sample one level, so just level 0 is counted for them.
    const bool mipmapped = host.sizeMinFilter != kNearest && host.sizeMinFilter != kLinear;
    for (uint32_t level = 1; mipmapped && level <= 13; ++level)
    {
        // Stops once each dimension in use has reached 1, so the 1x1 level is counted once. For
        // example, 8x2 with a row factor of 1 sums 16 + 4 + 2 + 1 = 23 texels. A size of 0 never
        // meets this test, but adds nothing until the level cap.
        if (w == 1 && (rows == 0 || h == 1) && (slices == 0 || d == 1))
        {
            break;
        }
        if (w >= 2)
        {
            w >>= 1;
        }
        if (h > 1 && rows != 0)
        {
            h >>= 1;
        }
        if (d > 1 && slices != 0)
        {
            d >>= 1;
        }
        total += w * h * d;
    }
    // Takes all faces to be as large as face 0, whose level 0 was measured above.
    return total * host.faceCount * glrTexturePixelSize(ctx->shared, texture);
}

void glrGetTextureLevelInfo(GLDContextRec* ctx, GLDTextureRec* texture, uint32_t, uint32_t level,
                            G575TextureLevelInfo* info)
{
    // Lets the early returns below report zeros, and keeps words 8 and 9 at 0, as nothing later
    // sets them.
    std::memset(info, 0, sizeof(*info));
    if (texture == nullptr || texture->host == nullptr)
    {
        return;
    }
    if (texture->dataType == 0)
    {
        glrSetTextureDataType(ctx != nullptr ? ctx->shared : nullptr, texture);
    }
    const uint32_t type = texture->dataType;
    const G575TextureInfo* row = g575TextureInfo(type);
    if (row == nullptr)
    {
        return;
    }
    info->words[0] = row->redBits;
    info->words[1] = row->greenBits;
    info->words[2] = row->blueBits;
    info->words[3] = row->alphaBits;
    info->words[4] = row->luminanceBits;
    info->words[5] = row->intensityBits;
    info->words[6] = row->depthBits;
    info->words[7] = type == 19 ? 8 : 0;
    if (g575IsCompressedDataType(type))
    {
        // Sizes come from level 0 of face 0 with its border included, whichever face was asked
        // for.
        const GLDHostTextureLevelRec& base = texture->host->levels[0];
        // The bound keeps the shift count in range; a level from 16 up counts as size 0 and so as
        // one block.
        const uint32_t width = level < 16 ? base.width >> level : 0;
        const uint32_t height = level < 16 ? base.height >> level : 0;
        // Rounds up to blocks of 4 texels, with at least one: width 10 gives 13 >> 2 = 3, and
        // width 0 gives 1.
        const uint32_t blocksWide = (width + 3) >> 2 > 0 ? (width + 3) >> 2 : 1;
        const uint32_t blocksHigh = (height + 3) >> 2 > 0 ? (height + 3) >> 2 : 1;
        // Types 31 and 42 take 8 bytes a block, other compressed types 16. A 16x16 level of type
        // 31 is 4 * 4 * 8 = 128 bytes.
        info->words[10] = blocksWide * blocksHigh * (type == 31 || type == 42 ? 8 : 16);
        info->compressed = 1;
    }
    info->sizedFormat = static_cast<uint16_t>(row->sizedFormat);
}

extern "C" int32_t gldGetTextureLevelInfo(GLDContextRec* ctx, GLDTextureRec* texture, uint32_t face,
                                          uint32_t level, uint32_t pname, int32_t* value)
{
    G575TextureLevelInfo info;
    glrGetTextureLevelInfo(ctx, texture, face, level, &info);
    if (value == nullptr)
    {
        return 0;
    }
    if (ctx != nullptr && texture != nullptr && texture->host != nullptr &&
        (texture->host->flags & kFlagProxy) != 0)
    {
        // Summed in 64 bits, so that large proxy sizes do not wrap and seem to fit. A sum equal to
        // the context's memory still passes.
        uint64_t sum = glrTextureSize(ctx, texture);
        for (GLDTextureRec* current : ctx->hw.dispatch.unitTextures)
        {
            sum += current != nullptr ? glrTextureSize(ctx, current) : 0;
        }
        if (ctx->memoryWord < sum)
        {
            *value = 0;
            return kGLDErrorNoMemory;
        }
    }
    switch (pname)
    {
    // These six names must have consecutive values in the order of words 0 to 5, because the
    // difference is the index: kTextureBlueSize reads word 2.
    case kTextureRedSize:
    case kTextureGreenSize:
    case kTextureBlueSize:
    case kTextureAlphaSize:
    case kTextureLuminanceSize:
    case kTextureIntensitySize:
        *value = static_cast<int32_t>(info.words[pname - kTextureRedSize]);
        break;
    case kTextureDepthSize:
        *value = static_cast<int32_t>(info.words[6]);
        break;
    case kTextureStencilSize:
        *value = static_cast<int32_t>(info.words[7]);
        break;
    case kTextureSharedSize:
        *value = static_cast<int32_t>(info.words[8]);
        break;
    case kTextureLevelWord9:
        *value = static_cast<int32_t>(info.words[9]);
        break;
    case kTextureCompressedImageSize:
        *value = static_cast<int32_t>(info.words[10]);
        break;
    case kTextureCompressed:
        *value = info.compressed;
        break;
    case kTextureInternalFormat:
        *value = info.sizedFormat;
        break;
    default:
        break;
    }
    return 0;
}
