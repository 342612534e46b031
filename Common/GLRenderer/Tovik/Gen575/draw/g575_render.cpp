// g575_render.cpp: the immediate-mode render functions, the line-strip helpers and the polygon
// settings. The offset renderers are in g575_renderoffset.cpp.
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_render.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_primitive.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_programload.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_vertexformat.h"
#include "GHAL3D/CPublicStateProcessor.h"

namespace
{
// Fill modes of the state processor.
constexpr unsigned int kFillPoint = 2;
constexpr unsigned int kFillWireframe = 1;
constexpr unsigned int kFillSolid = 0;
// The mode word's fill-mode value that leaves the fill modes alone.
constexpr unsigned int kFillAsTheyAre = 3;

void SetFillModes(GLDContextRec* ctx, unsigned int fill)
{
    const auto mode = static_cast<GHAL3D::RENDERSTATE_FILL_MODE>(fill);
    ctx->stateProcessor->SetFrontfaceFillMode(mode);
    ctx->stateProcessor->SetBackfaceFillMode(mode);
}

// The fill modes of a polygon-type call, from the low two bits of its mode word.
void SetCallFillModes(GLDContextRec* ctx, unsigned int modeWord)
{
    static const unsigned int kFills[] = {kFillPoint, kFillWireframe, kFillSolid};
    const unsigned int selector = modeWord & 3u;
    if (selector != kFillAsTheyAre)
    {
        SetFillModes(ctx, kFills[selector]);
    }
}

bool FlatShaded(const GLDContextRec* ctx)
{
    const GLDHostStateRec* state = static_cast<const GLDHostStateRec*>(ctx->hostState);
    return state != nullptr && state->shadeModel != kGLDShadeSmooth;
}

using Records = G575Records;
using Pointers = G575Pointers;

bool Ready(const GLDContextRec* ctx)
{
    return ctx != nullptr && ctx->stateProcessor != nullptr &&
           ctx->hw.dataBufferManager != nullptr && ctx->hw.vertexLoader != nullptr;
}

// The layout of the vertex program's inputs, when another is programmed.
void PrepareLayout(GLDContextRec* ctx)
{
    if (ctx->hw.vertexLayoutCurrent == 0)
    {
        SetGHALVertexFormatFromVertexProgram(ctx);
    }
}

// Room for exactly `count` vertices; null when they do not fit a vertex buffer.
uint8_t* Reserve(GLDContextRec* ctx, uint32_t count)
{
    unsigned int offset = 0;
    return static_cast<uint8_t*>(
        g575GetVertexBuffer(ctx->hw.dataBufferManager, ctx, count, &offset));
}

// Writes records first .. first + count - 1 through the vertex-emit routine (the immediate-mode
// loader's in one run, without a call per vertex).
template <class At>
uint8_t* Emit(GLDContextRec* ctx, uint8_t* dst, At at, uint32_t first, uint32_t count)
{
    const G575VertexLoader load = ctx->hw.vertexLoader;
    if (load == glrTovikLoadVertexElements)
    {
        return g575LoadVertexRun(ctx, dst, at, first, count);
    }
    for (uint32_t i = first; i < first + count; ++i)
    {
        dst = static_cast<uint8_t*>(load(ctx, dst, at(i)));
    }
    return dst;
}

// Draws the vertices just written; false when the primitive was dropped.
bool Send(GLDContextRec* ctx, unsigned int topology, uint32_t count)
{
    const DataBufferManager* m = ctx->hw.dataBufferManager;
    const uint32_t before = m->current->firstVertex;
    GHALSendPrimitive(ctx, 0, topology, count);
    return m->current->firstVertex != before;
}

// A connected primitive of `count` vertices; nothing when they do not fit one vertex buffer.
template <class At>
void DrawConnected(GLDContextRec* ctx, At at, uint32_t count, unsigned int topology)
{
    uint8_t* dst = Reserve(ctx, count);
    if (dst == nullptr)
    {
        return;
    }
    Emit(ctx, dst, at, 0, count);
    Send(ctx, topology, count);
}

// A list of `count` vertices (a multiple of `per`) in pieces that fit a vertex buffer, cut at
// primitive boundaries: each piece one primitive, or with `each` one primitive of `per`
// vertices per group. `prepare(first, count)` runs before a piece is emitted. A piece whose
// primitive is dropped ends the list: what follows would not start where its vertices are.
template <class At, class Prepare>
void DrawList(GLDContextRec* ctx, At at, uint32_t count, uint32_t per, unsigned int topology,
              bool each, Prepare prepare)
{
    DataBufferManager* m = ctx->hw.dataBufferManager;
    uint32_t done = 0;
    while (done < count)
    {
        uint32_t piece = count - done;
        uint8_t* dst = Reserve(ctx, piece);
        if (dst == nullptr)
        {
            const uint32_t fits = g575GetVertexBufferCapacity(m, ctx) / per * per;
            if (fits == 0 || fits >= piece)
            {
                return;
            }
            piece = fits;
            dst = Reserve(ctx, piece);
            if (dst == nullptr)
            {
                return;
            }
        }
        prepare(done, piece);
        Emit(ctx, dst, at, done, piece);
        if (each)
        {
            for (uint32_t k = 0; k < piece; k += per)
            {
                if (!Send(ctx, topology, per))
                {
                    return;
                }
            }
        }
        else if (!Send(ctx, topology, piece))
        {
            return;
        }
        done += piece;
    }
}

template <class At>
void DrawList(GLDContextRec* ctx, At at, uint32_t count, uint32_t per, unsigned int topology)
{
    DrawList(ctx, at, count, per, topology, false, [](uint32_t, uint32_t) {});
}

// A line loop: the n records, then the first again, as a line strip.
template <class At> void DrawLineLoop(GLDContextRec* ctx, At at, uint32_t n)
{
    uint8_t* dst = Reserve(ctx, n + 1);
    if (dst == nullptr)
    {
        return;
    }
    dst = Emit(ctx, dst, at, 0, n);
    Emit(ctx, dst, at, 0, 1);
    Send(ctx, kG575LineStrip, n + 1);
}

void CopyColor(GLDVertex& to, const GLDVertex& from)
{
    std::memcpy(to.color, from.color, sizeof(to.color));
}

// The host's count, none for a negative one, rounded down to a multiple of `unit`.
uint32_t Whole(int n, uint32_t unit)
{
    return n <= 0 ? 0 : static_cast<uint32_t>(n) / unit * unit;
}

// The frame of the points, lines and line strips: nothing below the minimum count, the vertex
// program's layout when another is programmed, the draw.
template <class Draw> void LineKind(GLDContextRec* ctx, uint32_t count, uint32_t minimum, Draw draw)
{
    if (!Ready(ctx) || count < minimum)
    {
        return;
    }
    PrepareLayout(ctx);
    draw(count);
}

// The frame of the polygon kinds: the call's fill modes first (kept when the count is below the
// minimum and nothing is drawn), the layout, the draw, both faces solid again.
template <class Draw>
void PolygonKind(GLDContextRec* ctx, unsigned int mode, uint32_t count, uint32_t minimum, Draw draw)
{
    if (!Ready(ctx))
    {
        return;
    }
    SetCallFillModes(ctx, mode);
    if (count < minimum)
    {
        return;
    }
    PrepareLayout(ctx);
    draw(count);
    SetFillModes(ctx, kFillSolid);
}
} // namespace

extern "C" void glrTovikRenderPoints(GLDContextRec* ctx, const GLDVertex* v, int n)
{
    LineKind(ctx, Whole(n, 1), 1,
             [&](uint32_t m) { DrawList(ctx, Records{v}, m, 1, kG575PointList); });
}

extern "C" void glrTovikRenderPointsPtr(GLDContextRec* ctx, const GLDVertex** p, int n)
{
    LineKind(ctx, Whole(n, 1), 1,
             [&](uint32_t m) { DrawList(ctx, Pointers{p}, m, 1, kG575PointList); });
}

extern "C" void glrTovikRenderLines(GLDContextRec* ctx, const GLDVertex* v, int n)
{
    LineKind(ctx, Whole(n, 2), 2,
             [&](uint32_t m) { DrawList(ctx, Records{v}, m, 2, kG575LineList); });
}

extern "C" void glrTovikRenderLinesPtr(GLDContextRec* ctx, const GLDVertex** p, int n)
{
    LineKind(ctx, Whole(n, 2), 2,
             [&](uint32_t m) { DrawList(ctx, Pointers{p}, m, 2, kG575LineList); });
}

extern "C" void glrTovikRenderLineStrip(GLDContextRec* ctx, const GLDVertex* v, int n, unsigned int)
{
    LineKind(ctx, Whole(n, 1), 2,
             [&](uint32_t m) { DrawConnected(ctx, Records{v}, m, kG575LineStrip); });
}

extern "C" void glrTovikRenderLineLoop(GLDContextRec* ctx, const GLDVertex* v, int n, unsigned int)
{
    LineKind(ctx, Whole(n, 1), 2, [&](uint32_t m) { DrawLineLoop(ctx, Records{v}, m); });
}

extern "C" void glrTovikRenderTriangles(GLDContextRec* ctx, const GLDVertex* v, int n,
                                        unsigned int mode)
{
    PolygonKind(ctx, mode, Whole(n, 3), 3,
                [&](uint32_t m) { DrawList(ctx, Records{v}, m, 3, kG575TriangleList); });
}

extern "C" void glrTovikRenderTriangleStrip(GLDContextRec* ctx, const GLDVertex* v, int n,
                                            unsigned int mode)
{
    PolygonKind(ctx, mode, Whole(n, 1), 3,
                [&](uint32_t m) { DrawConnected(ctx, Records{v}, m, kG575TriangleStrip); });
}

extern "C" void glrTovikRenderTriangleFan(GLDContextRec* ctx, const GLDVertex* first,
                                          const GLDVertex* v, int n, unsigned int mode)
{
    PolygonKind(ctx, mode, Whole(n, 1), 2,
                [&](uint32_t m)
                {
                    uint8_t* dst = Reserve(ctx, m + 1);
                    if (dst != nullptr)
                    {
                        dst = static_cast<uint8_t*>(ctx->hw.vertexLoader(ctx, dst, first));
                        Emit(ctx, dst, Records{v}, 0, m);
                        Send(ctx, kG575TriangleFan, m + 1);
                    }
                });
}

extern "C" void glrTovikRenderPolygon(GLDContextRec* ctx, const GLDVertex* v, int n,
                                      unsigned int mode)
{
    PolygonKind(ctx, mode, Whole(n, 1), 3,
                [&](uint32_t m) { DrawConnected(ctx, Records{v}, m, kG575Polygon); });
}

extern "C" void glrTovikRenderPolygonPtr(GLDContextRec* ctx, const GLDVertex** p, int n,
                                         unsigned int mode)
{
    PolygonKind(ctx, mode, Whole(n, 1), 3,
                [&](uint32_t m) { DrawConnected(ctx, Pointers{p}, m, kG575Polygon); });
}

extern "C" void glrTovikRenderQuads(GLDContextRec* ctx, GLDVertex* v, int n, unsigned int mode)
{
    PolygonKind(ctx, mode, Whole(n, 4), 4,
                [&](uint32_t m)
                {
                    const bool flat = FlatShaded(ctx);
                    // Each quad is a fan of its own; flat-shaded quads take the colour of their
                    // fourth vertex.
                    DrawList(ctx, Records{v}, m, 4, kG575TriangleFan, true,
                             [&](uint32_t first, uint32_t count)
                             {
                                 for (uint32_t q = first; flat && q < first + count; q += 4)
                                 {
                                     CopyColor(v[q + 2], v[q + 3]);
                                 }
                             });
                });
}

extern "C" void glrTovikRenderQuadStrip(GLDContextRec* ctx, GLDVertex* v, int n, unsigned int mode)
{
    PolygonKind(ctx, mode, Whole(n, 2), 4,
                [&](uint32_t m)
                {
                    uint8_t* dst = Reserve(ctx, m);
                    if (dst == nullptr)
                    {
                        return;
                    }
                    const bool flat = FlatShaded(ctx);
                    for (uint32_t pair = 0; pair < m; pair += 2)
                    {
                        if (flat)
                        {
                            CopyColor(v[pair], v[pair + 1]);
                        }
                        dst = Emit(ctx, dst, Records{v}, pair, 2);
                    }
                    Send(ctx, kG575TriangleStrip, m);
                });
}

extern "C" int32_t glrNoopRenderVertexArray(GLDContextRec*, unsigned int, unsigned int, int, int,
                                            unsigned int, const void*, GLTCoord4*, GLDCurrent16A*,
                                            int)
{
    return 0;
}

extern "C" void glrTovikRenderNoop(void) {}

extern "C" void glrTovikRenderLineStripPtr(GLDContextRec* ctx, const GLDVertex** p, unsigned int n,
                                           unsigned int)
{
    LineKind(ctx, n, 1, [&](uint32_t m) { DrawConnected(ctx, Pointers{p}, m, kG575LineStrip); });
}

extern "C" void glrTovikRenderFlatLineStripPtr(GLDContextRec* ctx, const GLDVertex* provoking,
                                               const GLDVertex** p, unsigned int n, unsigned int)
{
    LineKind(ctx, n, 1,
             [&](uint32_t m)
             {
                 uint8_t* dst = Reserve(ctx, m);
                 if (dst == nullptr)
                 {
                     return;
                 }
                 for (uint32_t i = 0; i < m; ++i)
                 {
                     dst = static_cast<uint8_t*>(
                         glrTovikLoadVertexElementsWithColor(ctx, dst, p[i], provoking));
                 }
                 Send(ctx, kG575LineStrip, m);
             });
}

extern "C" void glrUpdatePolygonSettings(GLDContextRec* ctx)
{
    if (ctx == nullptr)
    {
        return;
    }
    constexpr uint32_t kImmediateSettings = 2;
    if (ctx->polygonSettingsKind != kImmediateSettings)
    {
        const G575StateCallback callback = ctx->pendingStateCallback;
        ctx->pendingStateCallback = nullptr;
        if (callback != nullptr)
        {
            callback(ctx);
        }
    }
    ctx->polygonSettingsKind = kImmediateSettings;
}
