// g575_bitmap.cpp: glrRenderBitmap.
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_bitmap.h"

#include <cmath>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_clear.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_primitive.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_vertexformat.h"
#include "GHAL3D/CPublicStateProcessor.h"

namespace
{
// Where the bits of a row lie.
struct Rows
{
    uint64_t rowBytes;
    const uint8_t* first; // the first row's first scanned byte
    uint32_t firstBit;
    uint64_t scanned; // bytes scanned per row
    bool lsbFirst;
};

Rows Layout(const GLDHostStateRec* host, int32_t width, const uint8_t* bitmap, bool packed)
{
    const uint64_t w = static_cast<uint64_t>(width);
    if (packed || host == nullptr)
    {
        const uint64_t bytes = (w + 7) >> 3;
        return Rows{bytes, bitmap, 0, bytes, false};
    }
    const GLDHostPixelStoreRec& unpack = host->unpack;
    const uint64_t length = unpack.rowLength != 0 ? unpack.rowLength : w;
    const uint64_t alignment = unpack.alignment != 0 ? unpack.alignment : 1;
    const uint64_t rowBytes = (((length + 7) >> 3) + (alignment - 1)) / alignment * alignment;
    const uint32_t firstBit = unpack.skipPixels & 7u;
    return Rows{rowBytes, bitmap + rowBytes * unpack.skipRows + (unpack.skipPixels >> 3), firstBit,
                (firstBit + 7 + w) >> 3, unpack.lsbFirst != 0};
}
} // namespace

extern "C" void glrRenderBitmap(GLDContextRec* ctx, const GLDVertex* rasterPos, int32_t width,
                                int32_t height, float xorig, float yorig, const uint8_t* bitmap,
                                uint32_t packed)
{
    const GLDHostStateRec* host = ctx != nullptr ? g575HostState(ctx) : nullptr;
    if (width <= 0 || height <= 0 || host == nullptr || rasterPos == nullptr || bitmap == nullptr ||
        ctx->stateProcessor == nullptr || ctx->hw.dataBufferManager == nullptr ||
        ctx->hw.vertexLoader == nullptr)
    {
        return;
    }
    const Rows rows = Layout(host, width, bitmap, packed != 0);
    // Bit (i, j) is the pixel i columns right of and j rows above the pixel holding the raster
    // position less the origin, drawn as a point at that pixel's centre. The raster position's
    // y counts rows from the bottom; a window whose rows are turned top-down (the y-flip) has
    // that row at the drawable height less it, and the bitmap's rows go up from there.
    const float x0 = std::floor(rasterPos->position[0] - xorig) + 0.5f;
    const bool inverted = ctx->hw.dispatch.windowYFlip != 0;
    const float bottom = std::floor(rasterPos->position[1] - yorig);
    const float y0 =
        inverted ? static_cast<float>(static_cast<int32_t>(ctx->window.height)) - bottom - 0.5f
                 : bottom + 0.5f;
    const float step = inverted ? -1.0f : 1.0f;

    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    GLDContextHardwareState& hw = ctx->hw;
    pushShadowContextState(ctx);
    // Without a bitmap context of its own the draw would change the main state: no draw.
    if (sp->SetSWStateContext(hw.stateContexts[kG575BitmapContext]) == 0)
    {
        popShadowContextState(ctx);
        return;
    }
    sp->CopySWStateContext(1);
    sp->SetVertexPositionSpace(static_cast<GHAL3D::VERTEXSTATE_POSITION_SPACE>(1));
    sp->SetClipGuardBandTestEnable(false);
    sp->SetClipViewportXYTestEnable(false);
    sp->SetClipViewportZTestEnable(false);
    hw.wantedAttributeMask =
        ctx->boundFragmentVariant != nullptr ? ctx->boundFragmentVariant->vertexOutputMask : 0;
    SetGHALVertexFormat(ctx);
    sp->SetDefaultPointWidth(1.0f);
    sp->SetPointSpriteEnable(0, false);
    sp->SetVertexShader(0);

    const G575VertexLoader load = hw.vertexLoader;
    DataBufferManager* m = hw.dataBufferManager;
    bool drawing = true;
    const uint8_t* row = rows.first;
    for (int32_t j = 0; j < height && drawing; ++j, row += rows.rowBytes)
    {
        const float y = y0 + step * static_cast<float>(j);
        float x = x0;
        int32_t remaining = width;
        for (uint64_t b = 0; b < rows.scanned && drawing; ++b)
        {
            unsigned int offset = 0;
            uint8_t* dst = static_cast<uint8_t*>(g575GetVertexBuffer(m, ctx, 8, &offset));
            if (dst == nullptr)
            {
                drawing = false;
                break;
            }
            const uint8_t byte = row[b];
            uint32_t count = 0;
            for (uint32_t bit = b == 0 ? rows.firstBit : 0; bit < 8 && remaining > 0;
                 ++bit, x += 1.0f, --remaining)
            {
                const bool set = ((rows.lsbFirst ? byte >> bit : byte >> (7 - bit)) & 1u) != 0;
                if (set)
                {
                    uint8_t* next = static_cast<uint8_t*>(load(ctx, dst, rasterPos));
                    const float xy[2] = {x, y};
                    std::memcpy(dst, xy, sizeof(xy));
                    dst = next;
                    ++count;
                }
            }
            const uint32_t before = m->current->firstVertex;
            GHALSendPrimitive(ctx, 0, kG575PointList, count);
            // A dropped primitive ends the bitmap: what follows would not start where its
            // points are.
            drawing = count == 0 || m->current->firstVertex != before;
        }
    }
    sp->SetSWStateContext(1);
    popShadowContextState(ctx);
}
