// g575_readpixels.cpp: glrReadPixels from the drawable, from framebuffer-object attachments and
// into buffer objects.
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_readpixels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_cacheflush.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_commandbuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_objectsync.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_pixels.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_stategroups.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texturereadback.h"
#include "GHAL3D/CPublicCommandTransport.h"
#include "Platform/Host/PixelLibrary.h"
#include "Platform/Kernel/ContextRecords.h"
#include "Platform/Kernel/KernelConnection.h"
#include "Platform/Kernel/PatchTokens.h"
#include "tSTD/Alloc.h"

namespace
{
// These are OpenGL enum values as the host passes them. The pixel library has its own codes, so a
// GL format or type goes through Codes before it is stored in a request.
constexpr uint32_t kBGRA = 0x80E1;
constexpr uint32_t kUnsignedInt8888Rev = 0x8367;
constexpr uint32_t kDepthComponent = 0x1902;
constexpr uint32_t kStencilIndex = 0x1901;
constexpr uint32_t kDepthStencil = 0x84F9;
constexpr uint32_t kDepthStencilAlt = 0x88F0;
constexpr uint32_t kColorAttachment0 = 0x8CE0;
// Both paths on which the kernel writes straight to the final address test the destination against
// this size: ReadIntoBuffer declines an unaligned one, ReadDrawable falls back to a temporary
// copy.
constexpr uint64_t kPageBytes = 4096;
// The record's reservation: the patch header at its widest, the token and eleven words.
constexpr uint32_t kRecordBytes = 120;

// Window mode bits that say which drawable buffers exist.
constexpr uint32_t kModeDepth = 0x40;
constexpr uint32_t kModeStencil = 0x80;
constexpr uint32_t kModeDoubleBuffered = 0x400;
// A two-bit count rather than two flags: BufferSelect compares the masked value with 0x100 for the
// first auxiliary buffer and 0x200 for the second, so 0x200 alone grants both.
constexpr uint32_t kModeAuxMask = 0x300;
constexpr uint32_t kModeAuxDepth = 0x2000;
constexpr uint32_t kModeDepth32 = 0x2000000;

// Zero cannot mean "none" here, because BufferSelect returns 0 as the name of a real buffer.
constexpr uint32_t kNoBuffer = 0xFFFFFFFFu;

// Request flags and word 48 of a read.
constexpr uint32_t kFlagSwapBytes = 0x2;
constexpr uint32_t kFlagLSBFirst = 0x8;
constexpr uint32_t kFlagModeZero = 0x20000;
// Contains the bit of kFlagModeZero as well, so on a colour attachment that bit is set in the
// normal mode too.
constexpr uint32_t kFlagAttachmentColour = 0x60000;
constexpr uint32_t kFlagClampColour = 0x80000;
constexpr uint32_t kReadWord48 = 0x701FEFFF;
constexpr uint32_t kAttachmentWord48 = 0x68002;

// A plain stencil read counts as depth-stencil here, since the drawable delivers stencil packed
// with depth and the library picks out what the host asked for.
bool IsDepthStencil(uint32_t format)
{
    return format == kStencilIndex || format == kDepthStencil || format == kDepthStencilAlt;
}

uint64_t AddressOf(const void* p)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

// The rectangle after the pack settings and the clip to the source.
struct Rectangle
{
    // x and y are in source pixels, with y counted in GL's order; they are not negative once Clip
    // has succeeded. rowBytes is the pitch in client memory, not in the source, and destination is
    // the address of the first pixel left after the clip.
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    uint32_t pixelBytes;
    uint64_t destination;
};

// Applies the pack settings (none in raw mode) and clips to the source; false when nothing is
// left to read.
bool Clip(const GLDHostStateRec* host, uint32_t mode, uint32_t format, uint32_t type,
          uint32_t sourceWidth, uint32_t sourceHeight, uint64_t pixels, Rectangle& r)
{
    int32_t offset = 0;
    // This must run before the clip, because a tightly packed pitch follows from the width the
    // caller asked for, not from what survives. The flags value 3 leaves kG575PixelSettings3D (4)
    // clear, so skipped images are not counted.
    glrPixelSettings(format, type, r.width, r.height, &r.rowBytes, &r.pixelBytes, &offset,
                     mode == kG575ReadPixelsRaw || host == nullptr ? nullptr : &host->pack, 3);
    r.destination = pixels + static_cast<int64_t>(offset);
    // Rows below the source are dropped but keep their place in client memory. With y = -2, height
    // 10 and a pitch of 256, the height becomes 8, the destination moves up by 512 bytes and y
    // becomes 0.
    if (r.y < 0)
    {
        r.height += r.y;
        r.destination -= static_cast<int64_t>(r.y) * r.rowBytes;
        r.y = 0;
    }
    // The same for columns, in pixels instead of rows: x = -3 with 4-byte pixels moves the
    // destination 12 bytes to the right and takes 3 off the width.
    if (r.x < 0)
    {
        r.width += r.x;
        r.destination -= static_cast<int64_t>(r.x) * r.pixelBytes;
        r.x = 0;
    }
    // Worked out in 64 bits, so a rectangle that starts beyond the source gives a negative count
    // instead of wrapping. A source height of 600 with y = 590 and height 20 leaves 10 rows.
    const int64_t height = std::min<int64_t>(r.height, static_cast<int64_t>(sourceHeight) - r.y);
    const int64_t width = std::min<int64_t>(r.width, static_cast<int64_t>(sourceWidth) - r.x);
    if (height <= 0 || width <= 0)
    {
        // The rectangle may already be partly changed at this point; both callers return 1 without
        // using it.
        return false;
    }
    r.height = static_cast<int32_t>(height);
    r.width = static_cast<int32_t>(width);
    return true;
}

// The drawable's layout of a read: source row bytes and the library's codes; false when the
// drawable lacks the buffer.
struct Layout
{
    uint32_t rowBytes;
    uint32_t format;
    uint32_t type;
};
// Row sizes are rounded up so that a row is a multiple of 16 bytes: 8 pixels of 2 bytes, 4 of 4, 2
// of 8 or 1 of 16. A width of 101 gives 208 bytes for 16-bit depth and 416 for a 4-byte layout.
// ReadDrawable passes this pitch to the kernel, and a false result makes it return 1 with nothing
// written.
bool DrawableLayout(uint32_t modeBits, uint32_t format, uint32_t w, Layout& layout)
{
    if (format == kDepthComponent)
    {
        if ((modeBits & kModeDepth) == 0)
        {
            return false;
        }
        // A 32-bit depth buffer is described to the library as packed depth-stencil even for a
        // depth read, so such a read goes through the conversion unless the host's codes match
        // that layout.
        layout = (modeBits & kModeDepth32) != 0
                     ? Layout{((w + 3) & ~3u) * 4, kPixelFormatDepthStencil, kPixelType24_8}
                     : Layout{((w + 7) & ~7u) * 2, kPixelFormatDepth, kPixelTypeU16};
        return true;
    }
    if (IsDepthStencil(format))
    {
        if ((modeBits & kModeStencil) == 0)
        {
            return false;
        }
        layout = Layout{((w + 3) & ~3u) * 4, kPixelFormatDepthStencil, kPixelType24_8};
        return true;
    }
    switch (modeBits & 0xF)
    {
    case 12:
        layout = Layout{((w + 1) & ~1u) * 8, kPixelFormatRGBA, kPixelTypeHalf};
        break;
    case 13:
        layout = Layout{w * 16, kPixelFormatRGBA, kPixelTypeFloat};
        break;
    case 4:
        layout = Layout{((w + 3) & ~3u) * 4, kPixelFormatBGRA, kPixelType8888Rev};
        break;
    default:
        // Every colour mode other than 4, 12 and 13 is taken as 16-bit pixels.
        layout = Layout{((w + 7) & ~7u) * 2, kPixelFormatBGRA, kPixelType1555Rev};
        break;
    }
    return true;
}

// The kernel's name of the drawable buffer a read takes, or kNoBuffer.
uint32_t BufferSelect(uint32_t modeBits, uint32_t readBuffer, uint32_t format)
{
    const uint32_t aux = modeBits & kModeAuxMask;
    if (format == kDepthComponent || IsDepthStencil(format))
    {
        // With this bit the auxiliary buffers have depth buffers of their own, named 10 and 11.
        // Without it, or with another read buffer selected, a depth or stencil read takes the
        // shared buffer 4.
        if ((modeBits & kModeAuxDepth) != 0)
        {
            if (readBuffer == 0x409)
            {
                return aux >= 0x100 ? 10 : kNoBuffer;
            }
            if (readBuffer == 0x40A)
            {
                return aux >= 0x200 ? 11 : kNoBuffer;
            }
        }
        return 4;
    }
    switch (readBuffer)
    {
    case 0x400:
    case 0x404:
        return 1;
    case 0x402:
    case 0x405:
        // Buffer 0 exists only on a double-buffered drawable; otherwise the read counts as having
        // nothing to read.
        return (modeBits & kModeDoubleBuffered) != 0 ? 0 : kNoBuffer;
    case 0x409:
        return aux >= 0x100 ? 7 : kNoBuffer;
    case 0x40A:
        return aux >= 0x200 ? 8 : kNoBuffer;
    default:
        return kNoBuffer;
    }
}

// The library's codes of a GL format and type.
struct Codes
{
    // The member initialisers run before this constructor's body, so f and t already hold 0 when
    // the conversion is called.
    Codes(uint32_t format, uint32_t type) { gfxHostPixelConvertType(format, type, &f, &t); }
    uint32_t f = 0;
    uint32_t t = 0;
};

bool TransferActive(const GLDHostPixelTransferRec* transfer)
{
    // Null stands for a raw read, which has no transfer state and therefore counts as inactive.
    return transfer != nullptr && (transfer->operations16 != 0 || transfer->operations32 != 0);
}

// The request's pack-direction fields common to both host-memory paths.
PixelProcessRequest ReadRequest(const GLDHostStateRec* host, uint32_t mode, uint32_t format,
                                uint32_t type, const Rectangle& r, bool attachmentColour)
{
    // Starts zeroed and leaves the source address, pitch and codes to the caller, which knows
    // whether a temporary copy is needed.
    PixelProcessRequest request = {};
    request.destination = r.destination;
    request.destinationRowBytes = static_cast<uint32_t>(r.rowBytes);
    const Codes codes(format, type);
    request.destinationFormat = codes.f;
    request.destinationType = codes.t;
    request.word40 = 2;
    request.width = static_cast<uint32_t>(r.width);
    request.height = static_cast<uint32_t>(r.height);
    // A raw request keeps its flags, word 48 and tables at zero, so neither the byte swapping nor
    // the colour clamp of the host state reaches it.
    if (mode == kG575ReadPixelsRaw || host == nullptr)
    {
        return request;
    }
    uint32_t flags = mode == kG575ReadPixelsFlagged ? kFlagModeZero : 0;
    flags |= host->pack.swapBytes != 0 ? kFlagSwapBytes : 0;
    flags |= host->pack.lsbFirst != 0 ? kFlagLSBFirst : 0;
    flags |= attachmentColour ? kFlagAttachmentColour : 0;
    flags |= host->readColorClamp != 0 ? kFlagClampColour : 0;
    request.flags = flags;
    request.word48 = kReadWord48 | (attachmentColour ? kAttachmentWord48 : 0);
    const GLDHostPixelTransferRec& transfer = host->pixelTransfer;
    // The tables are handed over only for a colour attachment with one of these operations on. The
    // request holds addresses of the host's own table data, not copies, so that data has to stay
    // in place until gfxHostProcessPixels returns.
    if (attachmentColour &&
        ((transfer.operations16 & 0x1FF) != 0 || ((transfer.operations32 >> 16) & 0xFF) != 0))
    {
        for (uint32_t i = 0; i < 3; ++i)
        {
            request.tables[i].width = transfer.tables[i].width;
            request.tables[i].height = transfer.tables[i].height;
            request.tables[i].kind = transfer.tables[i].kind;
            request.tables[i].data = AddressOf(transfer.tables[i].data);
        }
    }
    return request;
}

const GLDAttachmentTableRec* Attachments(const GLDHostFramebufferObjectRec* fbo)
{
    return fbo != nullptr ? fbo->attachments : nullptr;
}

// The colour attachment the read buffer names, or null.
GLDTextureRec* ColourAttachment(const GLDHostFramebufferObjectRec* fbo, uint32_t& index)
{
    const GLDAttachmentTableRec* table = Attachments(fbo);
    if (table == nullptr || fbo->hostRecord == nullptr)
    {
        return nullptr;
    }
    // The subtraction is unsigned, so one comparison rejects values on both sides of the range:
    // 0x8CE3 gives 3, while a read buffer of 0 wraps to 0xFFFF7320 and yields null.
    index = static_cast<uint32_t>(fbo->hostRecord->readBuffer) - kColorAttachment0;
    return index < 8 ? table->attachments[index] : nullptr;
}

// Queues a copy for the kernel without passing through the library, so the source has to hold
// 32-bit BGRA already when it is the drawable. A result of 0 declines the read; 1 means the record
// was submitted or the clipped rectangle was empty.
int32_t ReadIntoBuffer(GLDContextRec* ctx, const GLDHostStateRec* host, Rectangle r, uint32_t mode,
                       uint64_t pixels, GLDBufferRec* buffer, uint32_t sourceWidth,
                       uint32_t sourceHeight)
{
    const GLDHostFramebufferObjectRec* fbo = g575ReadFramebuffer(ctx);
    if ((fbo == nullptr && (ctx->modeBits & 0xF) != 4) || buffer->hostFlags == nullptr)
    {
        return 0;
    }
    const uint64_t data = buffer->description.clientAddress;
    const uint64_t span = buffer->description.word40;
    // The flush and the reference below cover the buffer's whole data, not just the rectangle.
    // They also come before the clip, so even an empty rectangle can be declined here.
    if ((*buffer->hostFlags & kGLDBufferDirty) != 0)
    {
        glrFlushMemoryForIn(ctx, reinterpret_cast<const void*>(static_cast<uintptr_t>(data)),
                            static_cast<size_t>(span));
    }
    if ((*buffer->hostFlags & kGLDBufferNoFlush) != 0)
    {
        const void* address = reinterpret_cast<const void*>(static_cast<uintptr_t>(data));
        if (glrGetKernelVertexObjectAGPRef(ctx->shared, buffer, address, address,
                                           static_cast<uint32_t>(span)) == 0)
        {
            return 0;
        }
    }
    if (!Clip(host, mode, kBGRA, kUnsignedInt8888Rev, sourceWidth, sourceHeight, pixels, r))
    {
        return 1;
    }
    // The kernel applies no pixel-transfer operation on this path, and it copies whole pages:
    // a destination off a page boundary is declined.
    if (r.destination % kPageBytes != 0 || r.destination < data || buffer->plugin == nullptr ||
        buffer->plugin->object == nullptr)
    {
        return 0;
    }
    // Kind 0 with id 0 names the drawable; kind 1 goes with the kernel id of the attachment's
    // texture.
    uint32_t sourceId = 0;
    uint32_t sourceKind = 0;
    if (fbo != nullptr)
    {
        uint32_t index = 0;
        GLDTextureRec* attachment = ColourAttachment(fbo, index);
        if (attachment == nullptr || attachment->kernelObject == nullptr)
        {
            return 0;
        }
        glrFlushSysObject(ctx, attachment->kernelObject, 1);
        sourceId = attachment->kernelObject->id;
        sourceKind = 1;
    }
    uint64_t end = 0;
    unsigned char* p = g575BeginPatchRecord(ctx, kRecordBytes, kGfxTokenReadIntoBuffer, &end);
    if (p == nullptr)
    {
        return 0;
    }
    p = g575WriteKernelHandle(p, buffer->plugin->object);
    // The order of these words is the record's format. The destination goes in as an offset from
    // the start of the buffer's data: data at 0x10000 and a destination of 0x12000 give 0x2000.
    // Adding a word means raising kRecordBytes too.
    const uint32_t words[10] = {static_cast<uint32_t>(r.x),
                                static_cast<uint32_t>(r.y),
                                static_cast<uint32_t>(r.width),
                                static_cast<uint32_t>(r.height),
                                sourceId,
                                static_cast<uint32_t>(r.rowBytes),
                                static_cast<uint32_t>(r.destination - data),
                                sourceKind,
                                sourceWidth,
                                sourceHeight};
    for (uint32_t word : words)
    {
        p = g575PutWord(p, word);
    }
    g575EndPatchRecord(ctx, p, end);
    g575SubmitUnlessEmpty(ctx);
    return 1;
}

// Reads the attachment into a temporary image already in the host's format and type, then lets the
// library apply the pack settings and pixel transfer on the way to the destination. A missing
// attachment or a rectangle outside the level returns 1 as nothing to read; a failed allocation
// returns 0.
int32_t ReadAttachment(GLDContextRec* ctx, const GLDHostStateRec* host,
                       const GLDHostFramebufferObjectRec* fbo, const Rectangle& r, uint32_t mode,
                       uint32_t format, uint32_t type)
{
    const GLDAttachmentTableRec* table = Attachments(fbo);
    if (table == nullptr || fbo->hostRecord == nullptr)
    {
        return 1;
    }
    uint32_t index = kGLDDepthAttachment;
    GLDTextureRec* texture = nullptr;
    const bool colour = format != kDepthComponent && !IsDepthStencil(format);
    if (!colour)
    {
        // Stencil and packed depth-stencil reads both look in the stencil slot, not the depth
        // slot.
        index = format == kDepthComponent ? kGLDDepthAttachment : kGLDStencilAttachment;
        texture = table->attachments[index];
    }
    else
    {
        texture = ColourAttachment(fbo, index);
    }
    if (texture == nullptr || texture->host == nullptr)
    {
        return 1;
    }
    if (texture->kernelObject != nullptr)
    {
        glrFlushSysObject(ctx, texture->kernelObject, 1);
    }
    const GLDHostFramebufferRec& fb = *fbo->hostRecord;
    const uint32_t face = fb.Face(index);
    const uint32_t level = fb.Level(index);
    const uint32_t slice = fb.Slice(index);
    // Checked before use because the levels lie face after face in one array: face 2, level 1 is
    // entry 2 * kGLDTextureLevels + 1.
    if (face >= kGLDTextureFaces || level >= kGLDTextureLevels)
    {
        return 1;
    }
    const GLDHostTextureLevelRec& image = texture->host->levels[face * kGLDTextureLevels + level];
    const uint64_t rowBytes = static_cast<uint64_t>(r.pixelBytes) * image.width;
    const uint64_t depth = image.depth != 0 ? image.depth : 1;
    // The clip used the framebuffer's recorded size, which need not be the size of this level, so
    // the rectangle is checked again here. The pitch is computed in 64 bits so that one too large
    // for the 32-bit request fields is caught instead of cut short.
    if (slice >= depth || static_cast<uint64_t>(r.x) + r.width > image.width ||
        static_cast<uint64_t>(r.y) + r.height > image.height || rowBytes > UINT32_MAX)
    {
        return 1;
    }
    // Holds the full level with all its slices, not just the rectangle, as the source address
    // below is taken at the rectangle's place in the level. A 256 x 256 level of 4 slices and
    // 4-byte pixels takes 1 MiB.
    uint8_t* temporary = static_cast<uint8_t*>(g575AllocateImage(depth * image.height, rowBytes));
    if (temporary == nullptr)
    {
        return 0;
    }
    glrGetSubTextureLevel(ctx->shared, texture, face, level, format, type, temporary,
                          static_cast<uint32_t>(rowBytes), static_cast<uint32_t>(r.x),
                          static_cast<uint32_t>(r.y), static_cast<uint32_t>(r.width),
                          static_cast<uint32_t>(r.height));
    PixelProcessRequest request = ReadRequest(host, mode, format, type, r, colour);
    // Skips whole slices, then rows, then pixels. With a height of 64, a pitch of 256, slice 2, y
    // = 3, x = 5 and 4-byte pixels, this is (3 + 128) * 256 + 20 = 33556 bytes in.
    request.source =
        AddressOf(temporary + (r.y + static_cast<uint64_t>(image.height) * slice) * rowBytes +
                  static_cast<uint64_t>(r.pixelBytes) * r.x);
    request.sourceRowBytes = static_cast<uint32_t>(rowBytes);
    const Codes codes(format, type);
    request.sourceFormat = codes.f;
    request.sourceType = codes.t;
    gfxHostProcessPixels(&ctx->pixelProcessor,
                         mode == kG575ReadPixelsRaw ? nullptr : &host->pixelTransfer, &request);
    gfxFreeMem(temporary, __FILE__, __LINE__);
    return 1;
}

// Turns `rows` rows of `rowBytes` bytes at `bytes` upside down, in place.
void ReverseRows(uint8_t* bytes, uint32_t rows, uint32_t rowBytes)
{
    uint8_t swap[256];
    // bottom is one past the lower row, so zero rows or one row do nothing. Five rows swap 0 with
    // 4 and 1 with 3, and the middle row stays where it is.
    for (uint32_t top = 0, bottom = rows; top + 1 < bottom; ++top, --bottom)
    {
        uint8_t* a = bytes + static_cast<uint64_t>(top) * rowBytes;
        uint8_t* b = bytes + static_cast<uint64_t>(bottom - 1) * rowBytes;
        for (uint32_t at = 0; at < rowBytes; at += sizeof(swap))
        {
            // Rows go through the small stack buffer in pieces, so no allocation can fail here; a
            // row of 600 bytes takes pieces of 256, 256 and 88.
            const uint32_t n = std::min<uint32_t>(sizeof(swap), rowBytes - at);
            std::memcpy(swap, a + at, n);
            std::memcpy(a + at, b + at, n);
            std::memcpy(b + at, swap, n);
        }
    }
}

// Has the kernel copy the rectangle either straight to the destination or into a temporary image
// that the library then converts. A buffer the drawable lacks returns 1 with nothing written; a
// failed allocation or kernel call returns 0.
int32_t ReadDrawable(GLDContextRec* ctx, const GLDHostStateRec* host, const Rectangle& r,
                     uint32_t mode, uint32_t format, uint32_t type)
{
    Layout layout = {};
    if (!DrawableLayout(ctx->modeBits, format, static_cast<uint32_t>(r.width), layout))
    {
        return 1;
    }
    const uint32_t select = BufferSelect(ctx->modeBits, host->readBuffer, format);
    if (select == kNoBuffer)
    {
        return 1;
    }
    PixelProcessRequest request = ReadRequest(host, mode, format, type, r, false);
    const GLDHostPixelTransferRec* transfer =
        mode == kG575ReadPixelsRaw ? nullptr : &host->pixelTransfer;
    // The kernel writes whole rows of the drawable's layout, so it writes straight into the
    // destination only when the rectangle fills those rows: a narrower one (clipped at the
    // drawable's edge, or with a longer pack row) would get the row's padding written past its
    // pixels, past the caller's last row too, and would differ from the read through the
    // library by where the caller's memory happens to lie.
    const bool direct = layout.format == request.destinationFormat &&
                        layout.type == request.destinationType &&
                        layout.rowBytes == request.destinationRowBytes &&
                        static_cast<uint64_t>(r.width) * r.pixelBytes == layout.rowBytes &&
                        r.destination % kPageBytes == 0 && !TransferActive(transfer);
    void* temporary = nullptr;
    if (!direct)
    {
        temporary = g575AllocateImage(static_cast<uint64_t>(r.height), layout.rowBytes);
        if (temporary == nullptr)
        {
            return 0;
        }
    }
    // The kernel reads the buffer's rows as they lie in memory, the first row first. GL counts
    // the rectangle's rows from the bottom: on a window whose rows are turned top-down (the
    // y-flip bit, as the viewport and the scissor turn theirs) its rows lie at the drawable
    // height less y upwards, so the kernel reads from the rectangle's top row and the rows
    // are put back in GL's order after.
    const bool flip = g575ConfigYFlip(ctx);
    // For a window 600 high, y = 10 and height 20 give first row 570: GL rows 10 to 29 lie in
    // memory as rows 589 down to 570.
    const int32_t firstRow =
        flip ? static_cast<int32_t>(ctx->window.height) - (r.y + r.height) : r.y;
    const GfxReadBackRequest readBack = {static_cast<uint32_t>(r.x),
                                         static_cast<uint32_t>(firstRow),
                                         static_cast<uint32_t>(r.width),
                                         static_cast<uint32_t>(r.height),
                                         select,
                                         layout.rowBytes,
                                         direct ? r.destination : AddressOf(temporary)};
    if (gfxKernelCallMethod(ctx->connection, kGfxContextMethodReadBack, nullptr, 0, &readBack,
                            sizeof(readBack), nullptr, nullptr, nullptr,
                            nullptr) != kGfxKernelSuccess)
    {
        gfxFreeMem(temporary, __FILE__, __LINE__);
        return 0;
    }
    if (flip)
    {
        // Whole rows can be swapped even in the caller's memory, because the direct case requires
        // the pixels to fill the pitch exactly and so leaves no caller bytes between rows.
        ReverseRows(direct ? reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(r.destination))
                           : static_cast<uint8_t*>(temporary),
                    static_cast<uint32_t>(r.height), layout.rowBytes);
    }
    if (temporary != nullptr)
    {
        request.source = AddressOf(temporary);
        request.sourceRowBytes = layout.rowBytes;
        request.sourceFormat = layout.format;
        request.sourceType = layout.type;
        gfxHostProcessPixels(&ctx->pixelProcessor, transfer, &request);
        gfxFreeMem(temporary, __FILE__, __LINE__);
    }
    return 1;
}
} // namespace

// Picks the source size, then one of three paths: a buffer object goes to ReadIntoBuffer, which
// clips and submits for itself; otherwise the rectangle is clipped here and read from the
// framebuffer object's attachment or, when none is bound for reading, from the drawable.
extern "C" int32_t glrReadPixels(GLDContextRec* ctx, int32_t x, int32_t y, int32_t width,
                                 int32_t height, uint32_t format, uint32_t type, uint64_t pixels,
                                 uint32_t mode, GLDBufferRec* buffer)
{
    const GLDHostStateRec* host = ctx != nullptr ? g575HostState(ctx) : nullptr;
    if (host == nullptr || pixels == 0)
    {
        return 0;
    }
    const GLDHostFramebufferObjectRec* fbo = g575ReadFramebuffer(ctx);
    // A framebuffer object without a host record takes the window's size here, but ReadAttachment
    // then finds no record and reads nothing.
    const uint32_t sourceWidth =
        fbo != nullptr && fbo->hostRecord != nullptr ? fbo->hostRecord->width : ctx->window.width;
    const uint32_t sourceHeight =
        fbo != nullptr && fbo->hostRecord != nullptr ? fbo->hostRecord->height : ctx->window.height;
    Rectangle r = {x, y, width, height, 0, 0, 0};
    if (buffer != nullptr)
    {
        if (format != kBGRA || type != kUnsignedInt8888Rev)
        {
            return 0;
        }
        return ReadIntoBuffer(ctx, host, r, mode, pixels, buffer, sourceWidth, sourceHeight);
    }
    if (!Clip(host, mode, format, type, sourceWidth, sourceHeight, pixels, r))
    {
        return 1;
    }
    // Commands still queued must reach the kernel before the pixels are read, or the result would
    // miss them. It comes after the clip, so an empty read causes no submission.
    g575SubmitUnlessEmpty(ctx);
    if (fbo != nullptr)
    {
        return ReadAttachment(ctx, host, fbo, r, mode, format, type);
    }
    return ReadDrawable(ctx, host, r, mode, format, type);
}
