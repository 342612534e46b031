// pixel_paths.cpp: host pixel rectangles of any size, raster position, zoom, pack and unpack
// settings, format and type through draw pixels, draw image, read pixels, copy pixels and
// bitmaps on one context, and through sub-image updates of one texture, under any colour code and
// depth field of the window mode bits, the y-flip and the scissor.
//
// Host memory is sized exactly for what the host's own settings say a call reads or writes
// (row bytes, skips, the last row's pixels), so a read or write outside it is caught. A read
// must leave every byte outside its rectangle as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_bitmap.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_copypixels.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_drawpixels.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_library.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_pixelformat.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_pixels.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_readpixels.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texsubimage.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "Platform/Host/HostFramework.h"
#include "Platform/Host/HostTexture.h"
#include "Platform/Kernel/KernelControl.h"
#include "fuzz/FuzzCheck.h"

namespace
{
constexpr uint32_t kService = 0x10;

// The fixed head of an input; the bytes after it are the host pixels.
struct Head
{
    uint8_t operation; // % 6: draw, draw image, read, copy, bitmap, sub-image update
    uint8_t width;     // % 33
    uint8_t height;    // % 33
    uint8_t format;    // index into kFormats
    uint8_t type;      // index into kTypes
    uint8_t zoomX;     // index into kZooms
    uint8_t zoomY;
    uint8_t colourCode; // index into kCodes
    uint8_t modeFlags;  // bits 0-1 depth field, 2 double-buffered, 3 y-flip, 4 scissor, 5 32-bit
                        // depth, 6 packed, 7 stencil bit
    uint8_t rowLength;  // % 40
    uint8_t alignment;  // index into {1, 2, 4, 8}
    uint8_t skipRows;   // % 4
    uint8_t skipPixels; // % 12
    uint8_t flags;      // bit 0 swap bytes, 1 LSB first; bits 2-3 read mode; bits 4-7 read buffer
    int8_t rasterX;     // / 4
    int8_t rasterY;
    int8_t scissor[4];
    int8_t readX;
    int8_t readY;
};
static_assert(sizeof(Head) == 22, "");

const uint32_t kFormats[] = {0x1900, 0x1901, 0x1902, 0x1903, 0x1906, 0x1907,
                             0x1908, 0x1909, 0x190A, 0x80E0, 0x80E1, 0x84F9,
                             0x8000, 0x85B9, 0x88F0, 0x1234, 0x1905, 0x1800};
const uint32_t kTypes[] = {0x1400, 0x1401, 0x1402, 0x1403, 0x1404, 0x1405, 0x1406, 0x140B,
                           0x8032, 0x8033, 0x8034, 0x8035, 0x8036, 0x8363, 0x8364, 0x8365,
                           0x8366, 0x8367, 0x8368, 0x84FA, 0x85BA, 0x1A00, 0x1801, 0x1802};
const float kZooms[] = {1.0f, 2.0f, -1.0f, 0.5f, 3.0f, -2.5f, 0.25f, 1.5f, 0.0f, -0.75f};
const uint32_t kCodes[] = {4, 12, 13, 1, 2, 0};
const uint32_t kAlignments[] = {1, 2, 4, 8};
const uint16_t kReadBuffers[] = {0x405, 0x404, 0x400, 0x402, 0x409, 0x40A, 0x401, 0};
const uint32_t kCopyTypes[] = {0x1800, 0x1801, 0x1802, 0x84F9, 0x1803};

struct World
{
    GLDSharedRec* shared = nullptr;
    GLDContextRec* ctx = nullptr;
    GLDHostConfigRec config = {};
    GLDHostStateRec* host = nullptr;
    PlatformHost::HostTexture* hostTexture = nullptr;
    GLDTextureRec* texture = nullptr;
};

World& Setup()
{
    static World world;
    if (world.ctx != nullptr || world.shared != nullptr)
    {
        return world;
    }
    unsetenv("GL_REJECT_HW");
    PlatformKernel::Reset();
    PlatformKernel::ServiceConfig service;
    service.handle = kService;
    service.configuration[0] = 0x100002;
    service.configuration[2] = 256ull << 20;
    service.configuration[3] = 512ull << 20;
    PlatformKernel::AddService(service);
    static uint32_t services[1] = {kService};
    static uint8_t flags[1] = {0};
    gldInitializeLibrary(services, flags, 0b1, nullptr, nullptr);
    gldCreateShared(&world.shared, 0b1, nullptr);
    const int32_t request[] = {5, 8, 24, 11, 8, 12, 24, 13, 8, 0};
    GLDPixelFormatRec* list = nullptr;
    gldChoosePixelFormat(&list, request);
    world.host = new GLDHostStateRec(PlatformHost::DefaultHostState());
    if (list != nullptr && world.shared != nullptr)
    {
        GLDPixelFormatRec format = *list;
        format.next = nullptr;
        gldCreateContext(&world.ctx, &format, world.shared, &world.config, nullptr, world.host);
    }
    gldDestroyPixelFormat(list);
    if (world.shared != nullptr)
    {
        world.hostTexture = new PlatformHost::HostTexture(1);
        world.hostTexture->Format(0x8058, 0x80E1, 0x8367).Chain(16, 16);
        GLDHostTextureRec* r = world.hostTexture->Record();
        r->baseFormat = 0x1908;
        std::memset(r->loadLevels, 0, sizeof(r->loadLevels));
        gldCreateTexture(world.shared, &world.texture, r);
    }
    return world;
}

template <class T, size_t N> const T& Pick(const T (&table)[N], uint8_t index)
{
    return table[index % N];
}

// Bytes of host memory a transfer of width x height touches under the settings (null: tight).
uint64_t HostBytes(uint32_t format, uint32_t type, int32_t width, int32_t height,
                   const GLDHostPixelStoreRec* settings)
{
    int32_t rowBytes = 0;
    uint32_t pixelBytes = 0;
    int32_t offset = 0;
    glrPixelSettings(format, type, width, height, &rowBytes, &pixelBytes, &offset, settings, 3);
    if (width <= 0 || height <= 0 || rowBytes < 0 || offset < 0)
    {
        return 16;
    }
    return static_cast<uint64_t>(offset) + static_cast<uint64_t>(rowBytes) * (height - 1) +
           static_cast<uint64_t>(pixelBytes) * width + 16;
}

// Bytes a bitmap of width x height reads under the settings.
uint64_t BitmapBytes(int32_t width, int32_t height, const GLDHostPixelStoreRec& s, bool packed)
{
    if (width <= 0 || height <= 0)
    {
        return 16;
    }
    if (packed)
    {
        return ((static_cast<uint64_t>(width) + 7) >> 3) * height;
    }
    const uint64_t length = s.rowLength != 0 ? s.rowLength : static_cast<uint64_t>(width);
    const uint64_t a = s.alignment != 0 ? s.alignment : 1;
    const uint64_t rowBytes = (((length + 7) >> 3) + a - 1) / a * a;
    const uint64_t first = rowBytes * s.skipRows + (s.skipPixels >> 3);
    return first + rowBytes * (height - 1) + (((s.skipPixels & 7u) + 7 + width) >> 3);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& world = Setup();
    if (world.ctx == nullptr || size < sizeof(Head))
    {
        return 0;
    }
    Head head;
    std::memcpy(&head, data, sizeof(head));
    const uint8_t* payload = data + sizeof(head);
    const size_t payloadSize = size - sizeof(head);
    GLDContextRec* ctx = world.ctx;
    GLDHostStateRec& host = *world.host;

    // The drawable and the host state of this input.
    const uint32_t savedMode = ctx->modeBits;
    const uint32_t savedRenderMode = ctx->renderTarget.modeBits;
    const GLDWindowDescription savedWindow = ctx->window;
    const uint32_t depthField = head.modeFlags & 3u;
    uint32_t mode = Pick(kCodes, head.colourCode) | depthField << 24;
    mode |= (head.modeFlags & 4u) != 0 ? 0x400u : 0u;
    mode |= depthField != 0 ? 0x40u : 0u;
    mode |= (head.modeFlags & 0x80u) != 0 ? 0x80u : 0u;
    mode |= (head.modeFlags & 0x20u) != 0 ? 0x2000000u : 0u;
    mode |= (head.flags & 0x40u) != 0 ? 0x100u : 0u;
    ctx->modeBits = mode;
    ctx->renderTarget.modeBits = mode;
    ctx->window.width = 24;
    ctx->window.height = 16;
    world.config.bytes[0] = (head.modeFlags & 8u) != 0 ? kGLDConfigYFlip : 0;
    host.scissorEnable = (head.modeFlags & 0x10u) != 0 ? 1 : 0;
    for (uint32_t i = 0; i < 4; ++i)
    {
        host.scissorBox[i] = head.scissor[i];
    }
    host.pixelTransfer.zoom[0] = Pick(kZooms, head.zoomX);
    host.pixelTransfer.zoom[1] = Pick(kZooms, head.zoomY);
    GLDHostPixelStoreRec store = {};
    store.rowLength = head.rowLength % 40u;
    store.alignment = Pick(kAlignments, head.alignment);
    store.skipRows = head.skipRows % 4u;
    store.skipPixels = head.skipPixels % 12u;
    store.swapBytes = head.flags & 1u;
    store.lsbFirst = (head.flags >> 1) & 1u;
    host.unpack = store;
    host.pack = store;
    host.readBuffer = Pick(kReadBuffers, static_cast<uint8_t>(head.flags >> 4));
    host.drawBuffers[0] = 0x405;

    const int32_t width = static_cast<int32_t>(head.width % 33u) - 1;
    const int32_t height = static_cast<int32_t>(head.height % 33u) - 1;
    const uint32_t format = Pick(kFormats, head.format);
    const uint32_t type = Pick(kTypes, head.type);
    const bool packed = (head.modeFlags & 0x40u) != 0;
    GLDVertex raster;
    std::memset(&raster, 0, sizeof(raster));
    raster.position[0] = head.rasterX / 4.0f;
    raster.position[1] = head.rasterY / 4.0f;
    raster.position[3] = 1.0f;

    // Host memory of exactly the size the call may touch, filled from the input.
    uint64_t bytes = 16;
    const uint8_t operation = head.operation % 6u;
    switch (operation)
    {
    case 0:
    case 5:
        bytes = HostBytes(format, type, width, height, packed ? nullptr : &store);
        break;
    case 2:
        // A raw read applies no pack settings: its rows are tight.
        bytes = HostBytes(format, type, width, height,
                          ((head.flags >> 2) & 3u) == kG575ReadPixelsRaw ? nullptr : &store);
        break;
    case 1:
    {
        const uint64_t row =
            static_cast<uint64_t>(store.rowLength != 0 ? store.rowLength : (width > 0 ? width : 0));
        bytes = (type == 0x8366 ? 2 : 4) * (row * (height > 0 ? height : 0) + 16);
        break;
    }
    case 4:
        bytes = BitmapBytes(width, height, store, packed);
        break;
    default:
        break;
    }
    std::vector<uint8_t> memory(bytes);
    for (size_t i = 0; i < memory.size(); ++i)
    {
        memory[i] = payloadSize != 0 ? payload[i % payloadSize] : static_cast<uint8_t>(i);
    }
    const std::vector<uint8_t> before = memory;

    switch (operation)
    {
    case 0:
        glrDrawPixels(ctx, &raster, width, height, format, type, memory.data(), packed ? 1 : 0,
                      nullptr);
        break;
    case 1:
    {
        const int32_t rowLength =
            store.rowLength != 0 ? static_cast<int32_t>(store.rowLength) : width;
        glrDrawImage(ctx, head.readX, head.readY, width, height, type == 0x8366 ? 0x8366 : 0x8367,
                     memory.data(), rowLength);
        break;
    }
    case 2:
    {
        const uint32_t readMode = (head.flags >> 2) & 3u;
        const int32_t result = glrReadPixels(
            ctx, head.readX, head.readY, width, height, format, type,
            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(memory.data())), readMode, nullptr);
        if (result == 0)
        {
            gfxfuzz::Check(memory == before); // a declined or failed read writes nothing
        }
        break;
    }
    case 3:
        glrCopyPixels(ctx, &raster, head.readX, head.readY, width, height,
                      Pick(kCopyTypes, head.format));
        break;
    case 4:
        glrRenderBitmap(ctx, &raster, width, height, head.scissor[0] / 4.0f, head.scissor[1] / 4.0f,
                        memory.data(), packed ? 1 : 0);
        break;
    default:
        if (world.texture != nullptr)
        {
            gldModifyTexSubImage(ctx, world.texture, 0, head.skipRows % 2u, head.readX, head.readY,
                                 0, width, height, 1, format, type, memory.data(), packed ? 1 : 0,
                                 nullptr);
        }
        break;
    }
    if (operation != 2)
    {
        gfxfuzz::Check(memory == before); // only a read writes host memory
    }
    gldFinish(ctx);
    // The stand-in kernel keeps every buffer, call and execution for tests to read; a long run
    // must not keep them all.
    PlatformKernel::ClearSubmittedBuffers();
    PlatformKernel::ClearExecutions();
    PlatformKernel::ClearLog();
    ctx->modeBits = savedMode;
    ctx->renderTarget.modeBits = savedRenderMode;
    ctx->window = savedWindow;
    return 0;
}
