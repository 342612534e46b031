// g575_texsubimage.cpp: gldModifyTexSubImage, gldCopyTexSubImage and gldGenerateTexMipmaps.
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texsubimage.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_commandbuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_stategroups.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_glenums.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_library.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_pixels.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texstate.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureformat.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureupload.h"
#include "GHAL3D/CPublicCommandTransport.h"
#include "Platform/Host/PixelLibrary.h"
#include "Platform/Host/SharedSurface.h"
#include "Platform/Kernel/PatchTokens.h"

using namespace g575gl;

namespace
{
// Every record fits this reservation: the patch header at its widest, the token and 16 words.
constexpr uint32_t kRecordBytes = 140;
constexpr uint32_t kFlushWord = 0x02000002;
constexpr uint32_t kColorAttachment0 = 0x8CE0;
constexpr uint32_t kNoObject = 0xFFFFFFFFu;
// The blit record of a copy from a turned window: the patch header at its widest, the token and
// nineteen words; its destination is a texture (no window buffer), its filter nearest.
constexpr uint32_t kBlitRecordBytes = 152;
constexpr uint32_t kBlitNoWindowBuffer = 17;
constexpr uint32_t kBlitNearest = 0x2600;

uint32_t ObjectId(const GLDTextureRec* texture)
{
    return texture->kernelObject != nullptr ? texture->kernelObject->id : kNoObject;
}

// Whether the host's state keeps the entries out: pixel-transfer operations that change pixels
// or the host's own pixel path.
bool HostPixelPath(const GLDHostStateRec& host)
{
    return host.pixelTransferWord != 0 || (host.pixelTransferOperations & 0x1FF) != 0;
}

void BindSharedSurface(const GLDContextRec* ctx, const GLDTextureRec* texture)
{
    if (texture->description.kind == kGfxObjectSharedSurface)
    {
        gfxHostBindSharedSurface(texture->host->sharedSurface, texture->host->planes[0],
                                 g575DisplayService(ctx->displayIndex));
    }
}

// Loads the texture when `dirtyMask` of its flags ask for it, keeping its dirty bit 2; false
// when the load failed.
bool Prepare(GLDContextRec* ctx, GLDTextureRec* texture, uint8_t dirtyMask)
{
    const uint8_t before = texture->dirty;
    if ((before & dirtyMask) != 0)
    {
        if (glrLoadSysTexture(ctx, texture) == 0)
        {
            return false;
        }
    }
    else if (texture->dataType == 0)
    {
        glrSetTextureDataType(ctx->shared, texture);
    }
    texture->dirty = static_cast<uint8_t>(texture->dirty | (before & kG575TextureDirtySomeLevels));
    return true;
}

// The end of both entries: the mipmap check, the dirty bit and the result by whether the
// texture's storage changed.
int32_t Finish(GLDContextRec* ctx, GLDTextureRec* texture, uint32_t level, uint32_t previousId)
{
    const GLDHostTextureRec& host = *texture->host;
    if ((host.generateMipmap & 1) != 0 && host.baseLevel == level)
    {
        return gldGenerateTexMipmaps(ctx, texture, 0);
    }
    texture->dirty = static_cast<uint8_t>(texture->dirty & ~kG575TextureDirtySomeLevels);
    if (ObjectId(texture) == previousId)
    {
        return 1;
    }
    if ((host.flags & 0xF) == kGLDTargetRectangle)
    {
        return 2;
    }
    unsigned int units = 0;
    for (uint32_t u = 0; u < kG575TextureUnits; ++u)
    {
        units |= ctx->hw.dispatch.unitTextures[u] == texture ? 1u << u : 0u;
    }
    g575UpdateTextureState(ctx, units);
    return 1;
}

unsigned char* BeginRecord(GLDContextRec* ctx, uint8_t type, uint64_t& end)
{
    return g575BeginPatchRecord(ctx, kRecordBytes, type, &end);
}

unsigned char* Put(unsigned char* p, uint32_t word)
{
    return g575PutWord(p, word);
}

void EndRecord(GLDContextRec* ctx, unsigned char* p, uint64_t end)
{
    g575EndPatchRecord(ctx, p, end);
}

bool IsDepthFormat(uint32_t format)
{
    return format == kDepthComponent || format == kDepthComponent16 ||
           format == kDepthComponent24 || format == kDepthComponent32 || format == kDepthStencil ||
           format == kDepth24Stencil8;
}

// The window buffer a copy reads, by the host's read buffer.
uint32_t WindowSelector(uint32_t readBuffer, uint32_t mode)
{
    const uint32_t aux = mode & 0x300;
    switch (readBuffer)
    {
    case 0x400:
    case 0x404:
    case 0x406:
        return 1;
    case 0x401:
    case 0x407:
        return (mode & 0x10) != 0 ? 3 : 0;
    case 0x403:
        return (mode & 0x410) == 0x410 ? 2 : 0;
    case 0x409:
        return aux >= 0x100 ? 7 : 0;
    case 0x40A:
        return aux >= 0x200 ? 8 : 0;
    default:
        return 0;
    }
}
} // namespace

extern "C" int32_t gldGenerateTexMipmaps(GLDContextRec*, GLDTextureRec*, uint32_t)
{
    return 0;
}

extern "C" int32_t gldModifyTexSubImage(GLDContextRec* ctx, GLDTextureRec* texture, uint32_t face,
                                        uint32_t level, int32_t x, int32_t y, int32_t z,
                                        int32_t width, int32_t height, int32_t depth,
                                        uint32_t format, uint32_t type, const void* pixels,
                                        uint32_t packed, const void* buffer)
{
    const GLDHostStateRec* hostState = ctx != nullptr ? g575HostState(ctx) : nullptr;
    DataBufferManager* m = ctx != nullptr ? ctx->hw.dataBufferManager : nullptr;
    if (hostState == nullptr || m == nullptr || texture == nullptr || texture->host == nullptr ||
        pixels == nullptr || width <= 0 || height <= 0 || depth <= 0 || x < 0 || y < 0 || z < 0)
    {
        return 0;
    }
    const GLDHostTextureRec& host = *texture->host;
    const uint32_t sliceFactor = (host.dimensions >> 3) & 3;
    const uint32_t rowFactor = (host.dimensions >> 1) & 3;
    const uint32_t dimensions =
        sliceFactor == 2 || ((host.dimensions & 0x20) != 0 && rowFactor != 0) ? 4 : 3;
    const uint32_t previousId = ObjectId(texture);
    if (HostPixelPath(*hostState) || hostState->subImageBlocked != 0 || format == kColorIndex ||
        buffer != nullptr)
    {
        return 0;
    }
    if (!Prepare(ctx, texture,
                 kG575TextureDirtyStorage | kG575TextureDirtyAllLevels |
                     kG575TextureDirtySomeLevels))
    {
        return 0;
    }
    const G575TextureInfo* info = g575TextureInfo(texture->dataType);
    if (info == nullptr || texture->kernelObject == nullptr)
    {
        return 0;
    }
    const bool compressed = g575IsCompressedDataType(texture->dataType);
    const bool fast = glrTexturePixelFast(format, type, texture->dataType) != 0;
    const bool convert = compressed && !fast;
    int32_t rowBytes = 0;
    uint32_t sourcePixelBytes = 0;
    int32_t offset = 0;
    glrPixelSettings(format, type, width, height, &rowBytes, &sourcePixelBytes, &offset,
                     type != 0 && packed == 0 ? &hostState->unpack : nullptr, dimensions);
    const uint8_t* source = static_cast<const uint8_t*>(pixels) + offset;
    const uint64_t address = reinterpret_cast<uintptr_t>(source);
    const GfxKernelObjectDescription& d = texture->description;
    const uint64_t span = d.kind == kGfxObjectOutOfLine ? d.word48 : d.word40;
    if ((d.kind == kGfxObjectOutOfLine || d.kind == kGfxObjectClientMemory) &&
        address >= d.clientAddress && address < d.clientAddress + span)
    {
        return 0; // the texture's own pixels: the host's copy is the source
    }
    BindSharedSurface(ctx, texture);

    const uint32_t pixelWidth = static_cast<uint32_t>(width);
    uint32_t w = pixelWidth;
    uint32_t h = static_cast<uint32_t>(height);
    uint32_t bx = static_cast<uint32_t>(x);
    uint32_t by = static_cast<uint32_t>(y);
    uint64_t sourceRow = static_cast<uint32_t>(rowBytes);
    if (compressed)
    {
        w = w >> 2 > 0 ? w >> 2 : 1;
        h = h >> 2 > 0 ? h >> 2 : 1;
        bx >>= 2;
        by >>= 2;
        if (!convert)
        {
            sourceRow *= 4; // one row of blocks
        }
    }
    const uint32_t pixelBytes = info->bytes;
    const uint32_t pitch = (w * pixelBytes + 3) & ~3u;
    PixelProcessRequest request;
    std::memset(&request, 0, sizeof(request));
    if (!fast)
    {
        uint32_t sourceFormat = 0;
        uint32_t sourceType = 0;
        gfxHostPixelConvertType(format, type, &sourceFormat, &sourceType);
        request.sourceFormat = sourceFormat;
        request.sourceType = sourceType;
        request.destinationFormat = info->libraryFormat;
        request.destinationType = info->libraryType;
        request.flags = info->libraryFlags;
        request.word40 = 1;
        request.word48 = 0x701FFFFF;
        request.destinationRowBytes = convert ? (((pixelWidth + 3) >> 2) * pixelBytes) >> 2 : pitch;
        request.sourceRowBytes = static_cast<uint32_t>(sourceRow);
        request.width = convert ? pixelWidth : w;
    }
    const uint32_t itemSize = GetScratchItemSize(m, ctx);
    // Rows of the texture (rows of blocks) per scratch slice; a slice that holds none cannot be
    // used, and nothing has been queued yet.
    const uint32_t rowsPerItem = pitch == 0 ? 0 : itemSize / pitch;
    if (rowsPerItem == 0)
    {
        return 0;
    }
    const uint64_t rowSourceBytes = convert ? sourceRow * 4 : sourceRow;
    for (uint32_t slice = static_cast<uint32_t>(z); slice < static_cast<uint32_t>(z + depth);
         ++slice)
    {
        for (uint32_t row = 0; row < h; row += rowsPerItem)
        {
            const uint32_t rows = h - row < rowsPerItem ? h - row : rowsPerItem;
            unsigned int scratchOffset = 0;
            uint8_t* scratch = static_cast<uint8_t*>(
                GetOffsetIntoScratchBuffer(m, ctx, rows * pitch, &scratchOffset));
            const uint32_t scratchId = GetKernelHandleForScratchBuffer(m);
            uint64_t end = 0;
            unsigned char* p =
                scratch == nullptr ? nullptr : BeginRecord(ctx, kGfxTokenTextureUpload, end);
            if (p == nullptr)
            {
                return 0;
            }
            p = g575WriteKernelHandle(p, texture->kernelObject);
            const uint32_t words[15] = {scratchId, scratchOffset, bx,    by + row, slice,      w,
                                        rows,      face,          level, pitch,    pixelBytes, w,
                                        h,         kFlushWord,    0};
            for (uint32_t word : words)
            {
                p = Put(p, word);
            }
            EndRecord(ctx, p, end);
            if (fast)
            {
                for (uint32_t r = 0; r < rows; ++r)
                {
                    std::memcpy(scratch + uint64_t{r} * pitch, source + r * sourceRow,
                                uint64_t{w} * pixelBytes);
                }
            }
            else
            {
                request.source = reinterpret_cast<uintptr_t>(source);
                request.destination = reinterpret_cast<uintptr_t>(scratch);
                request.height = convert ? rows * 4 : rows;
                gfxHostProcessPixels(&ctx->pixelProcessor, nullptr, &request);
            }
            source += rows * rowSourceBytes;
        }
    }
    ctx->hw.forcedDirty |= kG575CommandSpaceTag;
    ctx->hw.commandSpaceCounts[1] += 1;
    return Finish(ctx, texture, level, previousId);
}

extern "C" int32_t gldCopyTexSubImage(GLDContextRec* ctx, GLDTextureRec* texture, uint32_t face,
                                      uint32_t level, int32_t xoffset, int32_t yoffset,
                                      int32_t zoffset, int32_t x, int32_t y, int32_t width,
                                      int32_t height)
{
    const GLDHostStateRec* hostState = ctx != nullptr ? g575HostState(ctx) : nullptr;
    if (hostState == nullptr || texture == nullptr || texture->host == nullptr ||
        HostPixelPath(*hostState))
    {
        return 0;
    }
    const uint32_t previousId = ObjectId(texture);
    if (!Prepare(ctx, texture, 0xFF))
    {
        return 0;
    }
    BindSharedSurface(ctx, texture);
    const G575TextureInfo* info = g575TextureInfo(texture->dataType);
    if (info == nullptr || texture->kernelObject == nullptr)
    {
        return 0;
    }
    // The copy reads the read framebuffer: a framebuffer object's attachment its read buffer
    // names, or the window's buffer by the window's own mode word (while an object is bound for
    // drawing the render target holds the object's).
    const GLDHostFramebufferObjectRec* fbo = g575ReadFramebuffer(ctx);
    const GLDFramebufferRec* record = fbo != nullptr ? fbo->driverRecord : nullptr;
    uint32_t selector = 0;
    const GLDTextureRec* source = nullptr;
    uint32_t sourceAttachment = 0;
    if (fbo == nullptr)
    {
        const uint32_t mode =
            ctx->drawFramebuffer != nullptr ? ctx->modeBits : ctx->renderTarget.modeBits;
        if (IsDepthFormat(texture->host->internalFormat))
        {
            static const uint32_t kDepthHardware[4] = {0, 0x10A, 0x0D8, 0x0D9};
            const uint32_t code = (mode >> 24) & 3;
            if (code == 0 || kDepthHardware[code] != info->hardwareFormat)
            {
                return 0;
            }
            selector = (mode & 0x300) == 0 ? 4 : (ctx->modeBits & 0x2000) != 0 ? 10 : 0;
        }
        else
        {
            if (info->renderable == 0)
            {
                return 0;
            }
            selector = WindowSelector(hostState->readBuffer, mode);
        }
    }
    else
    {
        if (info->renderable == 0 || record == nullptr || record->host == nullptr ||
            record->attachments == nullptr)
        {
            return 0;
        }
        const GLDAttachmentTableRec& table = *record->attachments;
        const uint16_t readBuffer = record->host->readBuffer;
        uint32_t a = 0xFFFFFFFFu;
        if (readBuffer != 0 && static_cast<uint32_t>(readBuffer) - kColorAttachment0 <= 7)
        {
            a = readBuffer - kColorAttachment0;
        }
        else if (readBuffer == 0)
        {
            for (uint32_t i = 0; i < 8 && a == 0xFFFFFFFFu; ++i)
            {
                a = table.attachments[i] != nullptr ? i : a;
            }
        }
        if (a == 0xFFFFFFFFu || table.attachments[a] == nullptr)
        {
            a = table.attachments[kGLDDepthAttachment] != nullptr ? kGLDDepthAttachment
                                                                  : kGLDStencilAttachment;
        }
        source = table.attachments[a];
        if (source == nullptr || source->host == nullptr)
        {
            return 0;
        }
        sourceAttachment = a;
    }

    // The kernel counts a surface's rows as they lie in memory, the first row first; GL counts
    // the window's from the bottom and the texture's from its first row. On a window whose rows
    // are turned top-down (the y-flip bit) GL row y is memory row H - 1 - y of a drawable H rows
    // high, so the copy runs up the window while it runs down the texture. The copy record
    // cannot say so: the copy goes as a blit record whose source rectangle names its row edges
    // from the top, in reverse, H - y to H - y - height (a blit takes no hold on its objects).
    if (source == nullptr && g575ConfigYFlip(ctx))
    {
        uint64_t end = 0;
        unsigned char* p = g575BeginPatchRecord(ctx, kBlitRecordBytes, kGfxTokenBlit, &end);
        if (p == nullptr)
        {
            return 0;
        }
        const int64_t h = ctx->window.height;
        const uint32_t words[19] = {0,
                                    selector,
                                    0,
                                    0,
                                    0,
                                    texture->kernelObject->id,
                                    kBlitNoWindowBuffer,
                                    face,
                                    level - texture->host->firstLevel,
                                    static_cast<uint32_t>(zoffset),
                                    kBlitNearest,
                                    static_cast<uint32_t>(x),
                                    static_cast<uint32_t>(h - y),
                                    static_cast<uint32_t>(int64_t{x} + width),
                                    static_cast<uint32_t>(h - y - height),
                                    static_cast<uint32_t>(xoffset),
                                    static_cast<uint32_t>(yoffset),
                                    static_cast<uint32_t>(int64_t{xoffset} + width),
                                    static_cast<uint32_t>(int64_t{yoffset} + height)};
        for (uint32_t word : words)
        {
            p = Put(p, word);
        }
        EndRecord(ctx, p, end);
        ctx->hw.forcedDirty |= kG575CommandSpaceTag;
        ctx->hw.commandSpaceCounts[0] += 1;
        return Finish(ctx, texture, level, previousId);
    }

    uint64_t end = 0;
    unsigned char* p = BeginRecord(
        ctx, source != nullptr ? kGfxTokenCopyFromTexture : kGfxTokenCopyFromWindow, end);
    if (p == nullptr)
    {
        return 0;
    }
    p = g575WriteKernelHandle(p, texture->kernelObject);
    const uint32_t words[9] = {static_cast<uint32_t>(x),
                               static_cast<uint32_t>(y),
                               static_cast<uint32_t>(xoffset),
                               static_cast<uint32_t>(yoffset),
                               static_cast<uint32_t>(zoffset),
                               static_cast<uint32_t>(width),
                               static_cast<uint32_t>(height),
                               face,
                               level};
    for (uint32_t word : words)
    {
        p = Put(p, word);
    }
    if (source != nullptr)
    {
        // The source is named for placement only: it takes no use.
        const GLDHostFramebufferRec& fb = *record->host;
        p = Put(p, source->kernelObject != nullptr ? source->kernelObject->id : 0);
        p = Put(p, fb.Face(sourceAttachment));
        p = Put(p, fb.Level(sourceAttachment) - source->host->firstLevel);
        p = Put(p, fb.Slice(sourceAttachment));
    }
    else
    {
        p = Put(p, selector);
    }
    p = Put(p, kFlushWord);
    p = Put(p, 0);
    EndRecord(ctx, p, end);
    ctx->hw.forcedDirty |= kG575CommandSpaceTag;
    ctx->hw.commandSpaceCounts[0] += 1;
    return Finish(ctx, texture, level, previousId);
}
