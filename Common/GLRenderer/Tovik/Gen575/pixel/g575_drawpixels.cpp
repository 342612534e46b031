// g575_drawpixels.cpp: g575DrawPixels and its two entries, glrDrawPixels and glrDrawImage.
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_drawpixels.h"

#include <cmath>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_clear.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_pixels.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_primitive.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_stategroups.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_vertexformat.h"
#include "GHAL3D/CBlendState.h"
#include "GHAL3D/CPublicStateProcessor.h"
#include "Platform/Host/PixelLibrary.h"
#include "tSTD/Alloc.h"

namespace
{
constexpr uint32_t kBGRA = 0x80E1;
constexpr uint32_t kFloat = 0x1406;
constexpr uint32_t kHalfFloat = 0x140B;
constexpr uint32_t kStencilIndex = 0x1901;
constexpr uint32_t kDepthComponent = 0x1902;
constexpr uint32_t kDepthStencil = 0x84F9;
constexpr uint32_t kWord48 = 0x701FFFFF;
constexpr uint32_t kModeDoubleSize = 0x4000000;
constexpr uint16_t kPrimaryColour = 0x100;
constexpr uint32_t kCompareAlways = 0;
constexpr uint32_t kStencilReplace = 2;

// The temporary image's layouts.
enum class Kind
{
    None,
    Colour8,
    ColourFloat,
    Stencil,
    Depth,
    DepthStencil,
};
struct Layout
{
    Kind kind;
    uint32_t format; // the library's codes
    uint32_t type;
    uint32_t bytes;
};

bool ColourFormat(uint32_t format)
{
    return format == 0x1900 || (format >= 0x1903 && format <= 0x190A) || format == 0x8000 ||
           format == 0x80E0 || format == kBGRA || format == 0x85B9;
}

// The colour buffer's format code: the framebuffer object's format word when one is bound for
// drawing, else the window mode bits.
uint32_t ColourCode(const GLDContextRec* ctx)
{
    const GLDHostFramebufferObjectRec* fbo = g575DrawFramebuffer(ctx);
    if (fbo != nullptr && fbo->driverRecord != nullptr)
    {
        return fbo->driverRecord->modeWord & 0xFu;
    }
    return ctx->modeBits & 0xFu;
}

Layout ChooseLayout(const GLDContextRec* ctx, uint32_t format, uint32_t type)
{
    if (ColourFormat(format))
    {
        const uint32_t code = ColourCode(ctx);
        if ((code == 12 || code == 13) && (type == kFloat || type == kHalfFloat))
        {
            return Layout{Kind::ColourFloat, kPixelFormatBGRA, kPixelTypeFloat, 16};
        }
        return Layout{Kind::Colour8, kPixelFormatBGRA, kPixelTypeU8, 4};
    }
    switch (format)
    {
    case kStencilIndex:
        return Layout{Kind::Stencil, kPixelFormatStencil, kPixelTypeU8, 1};
    case kDepthComponent:
        return Layout{Kind::Depth, kPixelFormatDepth, kPixelTypeFloat, 4};
    case kDepthStencil:
        return Layout{Kind::DepthStencil, kPixelFormatDepthStencil, kPixelTypeDepthStencilWord, 4};
    default:
        return Layout{Kind::None, 0, 0, 0};
    }
}

// The width and height of what is drawn into: the bound framebuffer object's, else the
// drawable's.
void TargetSize(const GLDContextRec* ctx, int32_t& w, int32_t& h)
{
    const bool object = ctx->drawFramebuffer != nullptr;
    w = static_cast<int32_t>(object ? ctx->renderTarget.window[0] : ctx->window.width);
    h = static_cast<int32_t>(object ? ctx->renderTarget.window[1] : ctx->window.height);
}

// Where the points go: the first one's centre, the steps between them and the image's size.
struct Placement
{
    float x0;
    float y0;
    float stepX;
    float stepY;
    float subX;
    float subY;
    int32_t width;
    int32_t height;
};

Placement Place(const GLDContextRec* ctx, const GLDHostStateRec* host, const GLDVertex* raster,
                int32_t width, int32_t height, bool image)
{
    const float x = raster->position[0];
    const float y = raster->position[1];
    const bool flip = g575TargetYFlip(ctx);
    // The raster position's y counts rows from the bottom, as GL's window coordinates do; a
    // window whose rows are turned top-down (the y-flip bit) has its first row at the
    // drawable height less y, as the viewport and the scissor have theirs. A framebuffer
    // object's rows are never turned.
    const float top =
        flip && !image ? static_cast<float>(static_cast<int32_t>(ctx->window.height)) - y : y;
    const float zoomX = host->pixelTransfer.zoom[0];
    const float zoomY = host->pixelTransfer.zoom[1];
    Placement p = {};
    if (image || (zoomX == 1.0f && zoomY == 1.0f))
    {
        p.x0 = x + 0.5f;
        p.stepX = 1.0f;
        p.y0 = flip ? top - 0.5f : y + 0.5f;
        p.stepY = flip ? -1.0f : 1.0f;
        p.width = width;
        p.height = height;
        return p;
    }
    p.x0 = zoomX >= 0 ? x + 0.5f : x - 0.5f;
    p.stepX = zoomX >= 0 ? 1.0f : -1.0f;
    const bool down = flip ? zoomY >= 0 : zoomY < 0;
    p.y0 = down ? top - 0.5f : top + 0.5f;
    p.stepY = down ? -1.0f : 1.0f;
    // The library counts the destination pixels from the sub-pixel offset along the zoom's
    // direction: going up it is x - trunc(x); going down (a negative zoom) it is the distance
    // to the whole coordinate above, ceil(x) - x, so that a mirrored image's first pixel is the
    // one whose centre lies just below the raster position.
    p.subX = zoomX >= 0 ? x - std::trunc(x) : std::ceil(x) - x;
    p.subY = zoomY >= 0 ? y - std::trunc(y) : std::ceil(y) - y;
    const float ax = std::fabs(zoomX);
    const float ay = std::fabs(zoomY);
    // The library resamples by the same counts (the request carries the same offsets).
    p.width = gfxHostPixelCentreCount(p.subX, p.subX + static_cast<float>(width) * ax, ax);
    p.height = gfxHostPixelCentreCount(p.subY, p.subY + static_cast<float>(height) * ay, ay);
    return p;
}

// The drawing rectangle: the whole drawable, or the clamped scissor box (the viewport's rule).
GHAL3D::SRectangle<unsigned int> DrawingRectangle(const GLDContextRec* ctx,
                                                  const GLDHostStateRec* host)
{
    int32_t w = 0;
    int32_t h = 0;
    TargetSize(ctx, w, h);
    if (host->scissorEnable == 0)
    {
        return {0, static_cast<unsigned int>(w > 0 ? w - 1 : 0), 0,
                static_cast<unsigned int>(h > 0 ? h - 1 : 0)};
    }
    G575WindowRect r = g575WindowBox(host->scissorBox, g575TargetYFlip(ctx), h);
    r.x0 = g575ClampToSize(r.x0, w);
    r.x1 = g575ClampToSize(r.x1, w);
    r.y0 = g575ClampToSize(r.y0, h);
    r.y1 = g575ClampToSize(r.y1, h);
    if ((ctx->renderTarget.modeBits & kModeDoubleSize) != 0)
    {
        r.x1 *= 2;
        r.y1 *= 2;
    }
    return {static_cast<unsigned int>(r.x0), static_cast<unsigned int>(r.x1),
            static_cast<unsigned int>(r.y0), static_cast<unsigned int>(r.y1)};
}

uint16_t FragmentInputs(const GLDContextRec* ctx)
{
    return ctx->boundFragmentVariant != nullptr ? ctx->boundFragmentVariant->vertexOutputMask : 0;
}

void SetCommonState(GLDContextRec* ctx, const GLDHostStateRec* host, float z)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    sp->SetVertexPositionSpace(static_cast<GHAL3D::VERTEXSTATE_POSITION_SPACE>(1));
    sp->SetClipGuardBandTestEnable(false);
    sp->SetClipViewportXYTestEnable(false);
    sp->SetClipViewportZTestEnable(false);
    sp->SetDefaultPointWidth(1.0f);
    sp->SetPointSpriteEnable(0, false);
    sp->SetVertexShader(0);
    sp->SetDefaultDepth(z);
    sp->SetColorBlendClampRange(
        static_cast<GHAL3D::RENDERSTATE_COLOR_CLAMP_RANGE>(host->colorClamp != 0 ? 0 : 2));
    sp->SetColorBlendPreClampEnable(true);
    sp->SetColorBlendPostClampEnable(false);
    sp->SetDrawingRectangle(DrawingRectangle(ctx, host));
    sp->SetDrawingRectangleOrigin(0, 0);
    sp->SetScissorRectangleEnable(true);
    int32_t w = 0;
    int32_t h = 0;
    TargetSize(ctx, w, h);
    g575SetDrawnScissorRectangles(ctx, G575WindowRect{0, w - 1, 0, h - 1});
}

// The fixed state of a draw image: none of the application's fragment operations, the
// pass-through shader of the colour outputs.
void SetImageState(GLDContextRec* ctx)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    for (unsigned int i = 0; i < GHAL3D::kRenderTargetCount; ++i)
    {
        sp->SetColorBlendEnable(i, false);
    }
    sp->SetAlphaTestEnable(false);
    sp->SetDepthTestEnable(false);
    sp->SetFogEnable(false);
    sp->SetLogicOpEnable(false);
    sp->SetDepthWriteEnable(false);
    sp->SetStencilTestEnable(false);
    sp->SetStencilWriteEnable(false);
    sp->SetPixelShader(g575PassThroughPixelShader(ctx, ctx->hw.dispatch.colorOutputs));
}

// The fixed state of the stencil and depth-stencil draws: the stencil replaced by the reference
// value at every point, depth written as given (or not at all).
void SetStencilState(GLDContextRec* ctx, bool depthWrite)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    const auto always = static_cast<GHAL3D::RENDERSTATE_COMPARE_FUNCTION>(kCompareAlways);
    const auto replace = static_cast<GHAL3D::RENDERSTATE_STENCIL_OPERATION>(kStencilReplace);
    sp->SetDepthRange(0, GHAL3D::SRange<float>{0.0f, 1.0f});
    sp->SetDepthTestEnable(false);
    sp->SetDepthTestFunction(always);
    sp->SetGlobalDepthOffsetEnable(false);
    sp->SetEarlyDepthTestEnable(true);
    sp->SetColorWriteEnable(false);
    sp->SetColorBlendEnable(0, false);
    sp->SetAlphaTestEnable(false);
    sp->SetFogEnable(false);
    sp->SetLogicOpEnable(false);
    sp->SetDepthWriteEnable(depthWrite);
    sp->SetStencilWriteEnable(true);
    sp->SetStencilTestEnable(true);
    sp->SetStencilTestFunction(always);
    sp->SetStencilPassDepthPassOperation(replace);
    sp->SetStencilPassDepthFailOperation(replace);
    sp->SetStencilFailOperation(replace);
}

// Room for up to `want` vertices: the count that fit (a row wider than one vertex buffer goes
// in pieces); 0 when none could be had.
uint32_t Reserve(GLDContextRec* ctx, uint32_t want, uint8_t*& dst)
{
    DataBufferManager* m = ctx->hw.dataBufferManager;
    unsigned int offset = 0;
    dst = static_cast<uint8_t*>(g575GetVertexBuffer(m, ctx, want, &offset));
    if (dst != nullptr)
    {
        return want;
    }
    const uint32_t fits = g575GetVertexBufferCapacity(m, ctx);
    if (fits == 0 || fits >= want)
    {
        return 0;
    }
    dst = static_cast<uint8_t*>(g575GetVertexBuffer(m, ctx, fits, &offset));
    return dst != nullptr ? fits : 0;
}

// Draws the `count` points just written; false when the primitive was dropped (what follows
// would not start where its vertices are).
bool SendPoints(GLDContextRec* ctx, uint32_t count)
{
    const DataBufferManager* m = ctx->hw.dataBufferManager;
    const uint32_t before = m->current->firstVertex;
    GHALSendPrimitive(ctx, 0, kG575PointList, count);
    return m->current->firstVertex != before;
}

void PutFloats(uint8_t* dst, const float* values, uint32_t count)
{
    std::memcpy(dst, values, count * sizeof(float));
}

// Walks the image row by row, each row in pieces that fit one vertex buffer: `piece(row, y,
// first, count, dst)` writes the points first .. first + count - 1 of the row at dst and draws
// them; false (and the walk ends) when no room could be had or a piece's primitive was dropped.
template <class Piece>
bool ForEachRowPiece(GLDContextRec* ctx, const Layout& layout, const Placement& p,
                     const uint8_t* image, Piece&& piece)
{
    const uint64_t rowBytes = static_cast<uint64_t>(p.width) * layout.bytes;
    for (int32_t j = 0; j < p.height; ++j)
    {
        const float y = p.y0 + p.stepY * static_cast<float>(j);
        const uint8_t* row = image + rowBytes * static_cast<uint64_t>(j);
        uint32_t done = 0;
        while (done < static_cast<uint32_t>(p.width))
        {
            uint8_t* dst = nullptr;
            const uint32_t count = Reserve(ctx, static_cast<uint32_t>(p.width) - done, dst);
            if (count == 0 || !piece(row, y, done, count, dst))
            {
                return false;
            }
            done += count;
        }
    }
    return true;
}

// The colour and depth draws: one point-list primitive per row (or piece of a row), each point
// the raster vertex at its own x and y with the pixel's colour or depth.
bool DrawRows(GLDContextRec* ctx, const GLDVertex* raster, const Layout& layout, const Placement& p,
              const uint8_t* image)
{
    const G575VertexLoader load = ctx->hw.vertexLoader;
    const bool colour = (ctx->hw.appliedAttributeMask & kPrimaryColour) != 0;
    return ForEachRowPiece(
        ctx, layout, p, image,
        [&](const uint8_t* row, float y, uint32_t first, uint32_t count, uint8_t* dst)
        {
            for (uint32_t i = first; i < first + count; ++i)
            {
                uint8_t* next = static_cast<uint8_t*>(load(ctx, dst, raster));
                const float xy[2] = {p.x0 + p.stepX * static_cast<float>(i), y};
                PutFloats(dst, xy, 2);
                const uint8_t* pixel = row + static_cast<uint64_t>(i) * layout.bytes;
                if (layout.kind == Kind::Depth)
                {
                    std::memcpy(dst + 8, pixel, sizeof(float));
                }
                else if (colour && layout.kind == Kind::ColourFloat)
                {
                    float bgra[4];
                    std::memcpy(bgra, pixel, sizeof(bgra));
                    const float rgba[4] = {bgra[2], bgra[1], bgra[0], bgra[3]};
                    PutFloats(dst + 16, rgba, 4);
                }
                else if (colour)
                {
                    const float rgba[4] = {pixel[2] / 255.0f, pixel[1] / 255.0f, pixel[0] / 255.0f,
                                           pixel[3] / 255.0f};
                    PutFloats(dst + 16, rgba, 4);
                }
                dst = next;
            }
            return SendPoints(ctx, count);
        });
}

// The stencil and depth-stencil draws: one primitive per point, the stencil value in the
// reference value.
bool DrawStencilPoints(GLDContextRec* ctx, const Layout& layout, const Placement& p,
                       const uint8_t* image)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    return ForEachRowPiece(
        ctx, layout, p, image,
        [&](const uint8_t* row, float y, uint32_t first, uint32_t count, uint8_t* dst)
        {
            for (uint32_t i = first; i < first + count; ++i, dst += 16)
            {
                uint32_t reference = row[i];
                float z = 0.0f;
                if (layout.kind == Kind::DepthStencil)
                {
                    uint32_t w = 0;
                    std::memcpy(&w, row + static_cast<uint64_t>(i) * 4, sizeof(w));
                    reference = w & 0xFFu;
                    z = std::fmin(1.0f, static_cast<float>((w >> 8) / 16777215.0));
                }
                const float vertex[4] = {p.x0 + p.stepX * static_cast<float>(i), y, z, 1.0f};
                PutFloats(dst, vertex, 4);
                sp->SetStencilReferenceValue(reference);
                if (!SendPoints(ctx, 1))
                {
                    return false;
                }
            }
            return true;
        });
}

// The request of the conversion into the temporary image; false when the host rectangle's
// layout is not known.
bool Request(const GLDHostStateRec* host, const Layout& layout, const Placement& p, int32_t width,
             int32_t height, uint32_t format, uint32_t type, const void* pixels, uint8_t packed,
             bool image, int32_t rowLength, void* destination, PixelProcessRequest& r)
{
    const GLDHostPixelStoreRec* unpack = packed != 0 || image ? nullptr : &host->unpack;
    int32_t rowBytes = 0;
    uint32_t pixelBytes = 0;
    int32_t offset = 0;
    glrPixelSettings(format, type, width, height, &rowBytes, &pixelBytes, &offset, unpack, 3);
    r = PixelProcessRequest();
    uint32_t sourceFormat = 0;
    uint32_t sourceType = 0;
    gfxHostPixelConvertType(format, type, &sourceFormat, &sourceType);
    r.sourceFormat = sourceFormat;
    r.sourceType = sourceType;
    if (image)
    {
        const uint64_t bytes = static_cast<uint64_t>(rowLength) * pixelBytes;
        if (rowLength < width || bytes > UINT32_MAX)
        {
            return false;
        }
        rowBytes = static_cast<int32_t>(bytes);
    }
    if (rowBytes <= 0)
    {
        return false;
    }
    r.source = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pixels)) +
               static_cast<uint64_t>(static_cast<int64_t>(offset));
    r.destination = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(destination));
    r.sourceRowBytes = static_cast<uint32_t>(rowBytes);
    r.destinationRowBytes = static_cast<uint32_t>(p.width) * layout.bytes;
    r.destinationFormat = layout.format;
    r.destinationType = layout.type;
    r.word40 = 2;
    if (unpack != nullptr)
    {
        r.flags = (unpack->swapBytes != 0 ? kPixelDrawSwapBytes : 0) |
                  (unpack->lsbFirst != 0 ? kPixelDrawLSBFirst : 0);
    }
    r.word48 = kWord48;
    r.width = static_cast<uint32_t>(width);
    r.height = static_cast<uint32_t>(height);
    r.subPixelX = p.subX;
    r.subPixelY = p.subY;
    return true;
}
} // namespace

int32_t g575DrawPixels(GLDContextRec* ctx, const GLDVertex* rasterPos, int32_t width,
                       int32_t height, uint32_t format, uint32_t type, const void* pixels,
                       uint8_t packed, GLDBufferRec*, uint32_t image, int32_t rowLength)
{
    const GLDHostStateRec* host = ctx != nullptr ? g575HostState(ctx) : nullptr;
    if (host == nullptr || rasterPos == nullptr || pixels == nullptr || width <= 0 || height <= 0 ||
        ctx->stateProcessor == nullptr || ctx->hw.dataBufferManager == nullptr ||
        ctx->hw.vertexLoader == nullptr)
    {
        return 1;
    }
    const Layout layout = ChooseLayout(ctx, format, type);
    if (layout.kind == Kind::None)
    {
        return 1;
    }
    const bool isImage = image != 0;
    const Placement p = Place(ctx, host, rasterPos, width, height, isImage);
    if (p.width <= 0 || p.height <= 0)
    {
        return 1;
    }
    uint8_t* temporary = static_cast<uint8_t*>(g575AllocateImage(
        static_cast<uint64_t>(p.height), static_cast<uint64_t>(p.width) * layout.bytes));
    if (temporary == nullptr)
    {
        return 1;
    }
    PixelProcessRequest request;
    if (!Request(host, layout, p, width, height, format, type, pixels, packed, isImage, rowLength,
                 temporary, request))
    {
        gfxFreeMem(temporary, __FILE__, __LINE__);
        return 1;
    }
    // A draw image is the driver's own finished image: no zoom or transfer operation applies.
    gfxHostProcessPixels(&ctx->pixelProcessor, isImage ? nullptr : &host->pixelTransfer, &request);

    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    GLDContextHardwareState& hw = ctx->hw;
    pushShadowContextState(ctx);
    // Without a draw-pixels context of its own the draw would change the main state: no draw.
    if (sp->SetSWStateContext(hw.stateContexts[kG575DrawPixelsContext]) == 0)
    {
        popShadowContextState(ctx);
        gfxFreeMem(temporary, __FILE__, __LINE__);
        return 1;
    }
    sp->CopySWStateContext(1);
    SetCommonState(ctx, host, rasterPos->position[2]);
    switch (layout.kind)
    {
    case Kind::Colour8:
    case Kind::ColourFloat:
        if (isImage)
        {
            hw.wantedAttributeMask = kPrimaryColour;
            SetImageState(ctx);
        }
        else
        {
            hw.wantedAttributeMask = FragmentInputs(ctx);
        }
        SetGHALVertexFormat(ctx);
        DrawRows(ctx, rasterPos, layout, p, temporary);
        break;
    case Kind::Depth:
        hw.wantedAttributeMask = FragmentInputs(ctx);
        SetGHALVertexFormat(ctx);
        DrawRows(ctx, rasterPos, layout, p, temporary);
        break;
    default:
        hw.wantedAttributeMask = 0;
        SetGHALVertexFormat(ctx);
        SetStencilState(ctx, layout.kind == Kind::DepthStencil && host->depthWriteMask != 0);
        DrawStencilPoints(ctx, layout, p, temporary);
        break;
    }
    sp->SetSWStateContext(1);
    popShadowContextState(ctx);
    gfxFreeMem(temporary, __FILE__, __LINE__);
    return 1;
}

extern "C" uint8_t glrDrawPixels(GLDContextRec* ctx, const GLDVertex* rasterPos, int32_t width,
                                 int32_t height, uint32_t format, uint32_t type, const void* pixels,
                                 uint8_t packed, GLDBufferRec* buffer)
{
    return static_cast<uint8_t>(g575DrawPixels(ctx, rasterPos, width, height, format, type, pixels,
                                               packed, buffer, 0, width) &
                                0xFF);
}

int32_t glrDrawImage(GLDContextRec* ctx, int32_t x, int32_t y, int32_t width, int32_t height,
                     uint32_t type, const void* pixels, int32_t rowLength)
{
    GLDVertex raster;
    std::memset(&raster, 0, sizeof(raster));
    raster.position[0] = static_cast<float>(x);
    raster.position[1] = static_cast<float>(static_cast<int64_t>(y) + height);
    raster.position[2] = 0.0f;
    raster.position[3] = 1.0f;
    return g575DrawPixels(ctx, &raster, width, height, kBGRA, type, pixels, 0, nullptr, 1,
                          rowLength);
}
