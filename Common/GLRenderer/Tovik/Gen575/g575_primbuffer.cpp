// g575_primbuffer.cpp: the primitive buffers: the reservation, the two clip configurations and
// the clamped scissor of Begin, and End's draw.
#include "Common/GLRenderer/Tovik/Gen575/g575_primbuffer.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/g575_dispatch.h"
#include "Common/GLRenderer/Tovik/Gen575/g575_primitive.h"
#include "Common/GLRenderer/Tovik/Gen575/g575_programload.h"
#include "GHAL3D/CPublicStateProcessor.h"

// Lends callers room in the vertex data buffer to write vertices into, then draws what they wrote.
// Begin opens a fetch, grants a vertex count in whole units of kG575MinimumVertices and reprograms
// clipping and scissor when the mode needs a different configuration from the last. End closes the
// fetch, cuts the caller's count to the grant and picks the topology, by default from this table,
// which is indexed by mode. The two share fetchInProgress on the current buffer and the grant and
// room in the dispatch state, so a second Begin before End gets null and an End without a Begin
// does nothing.
const uint32_t PrimArray[kG575PrimitiveModes] = {
    kG575PointList,     kG575LineList,    kG575LineStrip, kG575LineStrip, kG575TriangleList,
    kG575TriangleStrip, kG575TriangleFan, kG575QuadList,  kG575QuadStrip, kG575Polygon,
};

namespace
{
constexpr uint16_t kPolygonFill = 0x1B02;
constexpr uint32_t kFallbackAll = 0xFFFFFF;
// Render-target mode-word bit: the drawable is rendered at twice its width and height.
constexpr uint32_t kModeDoubleSize = 0x4000000;
// Vertices of a line loop's closing copy kept back, rounded to the reservation unit.
constexpr uint32_t kLoopReserve = kG575MinimumVertices;

struct Rect
{
    int32_t x0;
    int32_t x1;
    int32_t y0;
    int32_t y1;
};

// Brings a coordinate into 0 to limit - 1 and expects a limit of at least 1. With a limit of 640,
// -5 becomes 0 and 700 becomes 639.
int32_t Clamp(int32_t value, int32_t limit)
{
    if (value < 0)
    {
        return 0;
    }
    return value >= limit ? limit - 1 : value;
}

// A host box (x, y, width, height) as inclusive rows and columns, turned top-down with the
// y-flip.
Rect Box(const int32_t box[4], bool flip, int32_t height)
{
    Rect r;
    r.x0 = box[0];
    r.x1 = box[0] + box[2] - 1;
    // With a height of 480, a box at y 10 that is 100 high covers rows 370 to 469 when flipped and
    // rows 10 to 109 when not.
    r.y0 = flip ? height - box[1] - box[3] : box[1];
    r.y1 = flip ? height - box[1] - 1 : box[1] + box[3] - 1;
    return r;
}

// The first edge of the intersection of the scissor with the viewport box along one axis.
int32_t Low(int32_t scissor, int32_t viewportLow, int32_t viewportHigh)
{
    if (scissor < viewportLow)
    {
        return viewportLow;
    }
    return scissor <= viewportHigh + 1 ? scissor : viewportHigh;
}

// Sets the same rectangle on each draw buffer in use, or on index 0 alone for depth-only
// rendering. The edges become unsigned here, where a negative one would wrap to a huge value, so
// Configure brings them up to 0 first.
void SetRectangle(GLDContextRec* ctx, const Rect& r)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    const GHAL3D::SRectangle<unsigned int> rect = {
        static_cast<unsigned int>(r.x0), static_cast<unsigned int>(r.x1),
        static_cast<unsigned int>(r.y0), static_cast<unsigned int>(r.y1)};
    if (ctx->hw.dispatch.depthOnly != 0)
    {
        sp->SetScissorRectangle(0, rect);
        return;
    }
    const uint16_t* list = getCurrentDrawBuffers(ctx);
    for (uint32_t i = 0; i < 8; ++i)
    {
        if (list != nullptr && list[i] != 0)
        {
            sp->SetScissorRectangle(i, rect);
        }
    }
}

// The clip tests and the scissor of a configuration.
void Configure(GLDContextRec* ctx, const GLDHostStateRec& host, uint8_t guardBand)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    const bool hardware = (ctx->hw.fallback & kFallbackAll) == 0;
    sp->SetVertexPositionSpace(static_cast<GHAL3D::VERTEXSTATE_POSITION_SPACE>(hardware ? 0 : 1));
    // The guard band test and the viewport XY test exclude each other, and both are off, like the
    // Z test, as soon as any fallback bit is set.
    sp->SetClipGuardBandTestEnable(hardware && guardBand != 0);
    sp->SetClipViewportXYTestEnable(hardware && guardBand == 0);
    sp->SetClipViewportZTestEnable(hardware);

    const int32_t width = static_cast<int32_t>(ctx->renderTarget.window[0]);
    const int32_t height = static_cast<int32_t>(ctx->renderTarget.window[1]);
    const bool flip = (host.dispatchRecord.flags & kGLDDispatchYFlip) != 0;
    const bool doubled = (ctx->renderTarget.modeBits & kModeDoubleSize) != 0;
    const bool scissor = host.scissorEnable != 0;
    Rect clamped = Box(host.scissorBox, flip, height);
    if (scissor)
    {
        clamped.x0 = Clamp(clamped.x0, width);
        clamped.x1 = Clamp(clamped.x1, width);
        clamped.y0 = Clamp(clamped.y0, height);
        clamped.y1 = Clamp(clamped.y1, height);
        // The cache is written only while the host's scissor is enabled, and the viewport-clip
        // path below reads its rectangle back from here.
        int32_t* cache = ctx->hw.scissorCache;
        cache[0] = clamped.x0;
        cache[1] = doubled ? clamped.x1 * 2 : clamped.x1;
        cache[2] = clamped.y0;
        cache[3] = doubled ? clamped.y1 * 2 : clamped.y1;
    }
    // In this configuration the XY test does the trimming to the viewport, so the rectangle
    // carries just the host's scissor and is switched off when the host has none.
    if (guardBand == 0)
    {
        sp->SetScissorRectangleEnable(scissor);
        if (scissor)
        {
            const int32_t* cache = ctx->hw.scissorCache;
            SetRectangle(ctx, Rect{cache[0], cache[1], cache[2], cache[3]});
        }
        return;
    }
    // With the guard band, primitives may reach past the viewport without being clipped, so the
    // scissor rectangle has to hold drawing inside it. It starts as the viewport box, with
    // negative edges raised to 0, and is narrowed by the host's scissor: a viewport of columns 0
    // to 639 and a scissor of 100 to 199 give 100 to 199.
    Rect viewport = Box(host.viewport, flip, height);
    viewport.x0 = viewport.x0 < 0 ? 0 : viewport.x0;
    viewport.x1 = viewport.x1 < 0 ? 0 : viewport.x1;
    viewport.y0 = viewport.y0 < 0 ? 0 : viewport.y0;
    viewport.y1 = viewport.y1 < 0 ? 0 : viewport.y1;
    Rect r = viewport;
    if (scissor)
    {
        r.x0 = Low(clamped.x0, viewport.x0, viewport.x1);
        r.y0 = Low(clamped.y0, viewport.y0, viewport.y1);
        r.x1 = clamped.x1 < viewport.x1 ? clamped.x1 : viewport.x1;
        r.y1 = clamped.y1 < viewport.y1 ? clamped.y1 : viewport.y1;
        if (doubled)
        {
            r.x1 *= 2;
            r.y1 *= 2;
        }
    }
    // Enabled even when the host's scissor is off, because here the rectangle stands in for the
    // disabled viewport XY test.
    sp->SetScissorRectangleEnable(true);
    SetRectangle(ctx, r);
}

// Which configuration a mode draws with: 0 (viewport clip) for wide or smooth lines and points.
uint8_t ChooseConfiguration(unsigned int mode, const GLDHostStateRec& host)
{
    switch (mode)
    {
    case kG575ModeLines:
    case kG575ModeLineStrip:
    case kG575ModeLineLoop:
        // A width of exactly 1.0 without smoothing still takes the guard band; 1.5, or smoothing
        // at any width, takes the viewport clip.
        return host.lineWidth > 1.0f || host.lineSmooth != 0 ? 0 : 1;
    case kG575ModePoints:
        return host.pointSize > 1.0f || host.pointSmooth != 0 ? 0 : 1;
    default:
        return 1;
    }
}

// Tells whether quads may be drawn as triangles: in line or point mode the split would change the
// visible outline. A null host state counts as not filled.
bool BothFilled(const GLDHostStateRec* host)
{
    return host != nullptr && host->polygonModes[0] == kPolygonFill &&
           host->polygonModes[1] == kPolygonFill;
}
} // namespace

// Opens a fetch and reports how many whole vertices fit in the space that is left. The fetch is
// marked open only on success, so a failed call needs no completion; on failure the count is not
// written, which is why Begin presets it.
void* g575PrefetchPrimitiveBuffer(DataBufferManager* m, GLDContextRec* ctx,
                                  unsigned int minVertices, unsigned int* count,
                                  unsigned int* offset)
{
    if (m == nullptr || m->current->fetchInProgress != 0)
    {
        return nullptr;
    }
    void* address = g575GetVertexBuffer(m, ctx, minVertices, offset);
    const uint32_t vs = m->current->vertexSize;
    // A vertex size of 0 is refused here because the size is the divisor for the count.
    if (address == nullptr || vs == 0)
    {
        return nullptr;
    }
    *count = GetVertexBufferAvailableSpace(m) / vs;
    m->current->fetchInProgress = 1;
    return address;
}

void g575CompleteFetchPrimitiveBuffer(DataBufferManager* m, GLDContextRec*, unsigned int)
{
    if (m != nullptr)
    {
        m->current->fetchInProgress = 0;
    }
}

// Every failure returns null with a count of 0 and leaves no fetch open by this call. A non-null
// return has to be paired with End, even when the granted count is 0, since the fetch stays open
// until then.
void* glrBeginPrimitiveBufferUseDataBuffer(GLDContextRec* ctx, unsigned int mode,
                                           unsigned int* vertexCount)
{
    if (vertexCount != nullptr)
    {
        *vertexCount = 0;
    }
    GLDHostStateRec* host = ctx == nullptr ? nullptr : g575HostState(ctx);
    if (host == nullptr || vertexCount == nullptr || mode >= kG575PrimitiveModes ||
        ctx->stateProcessor == nullptr)
    {
        return nullptr;
    }
    if (ctx->hw.vertexLayoutCurrent == 0)
    {
        SetGHALVertexFormatFromVertexProgram(ctx);
    }
    const bool loop = mode == kG575ModeLineLoop;
    unsigned int room = 0;
    unsigned int offset = 0;
    // A line loop asks for one unit more than other modes, so that holding one back for the
    // closing vertex still leaves something to grant.
    void* address =
        g575PrefetchPrimitiveBuffer(ctx->hw.dataBufferManager, ctx,
                                    loop ? 2 * kLoopReserve : kG575MinimumVertices, &room, &offset);
    if (address == nullptr)
    {
        return nullptr;
    }
    // Rounds the room down to whole units. If the unit were 12, room for 100 vertices would grant
    // 96, and a line loop would get 84 after its reserve.
    uint32_t granted = room / kG575MinimumVertices * kG575MinimumVertices;
    if (loop)
    {
        // The comparison keeps the unsigned subtraction from wrapping when the room is smaller
        // than the reserve.
        granted = granted >= kLoopReserve ? granted - kLoopReserve : 0;
    }
    G575DispatchState& d = ctx->hw.dispatch;
    d.primitiveGranted = granted;
    d.primitiveRoom = room;
    *vertexCount = granted;

    const uint8_t configuration = ChooseConfiguration(mode, *host);
    // State is reprogrammed only when the configuration differs from the recorded one, so
    // consecutive buffers of the same kind skip Configure.
    if (configuration != d.clipConfiguration)
    {
        d.clipConfiguration = configuration;
        Configure(ctx, *host, configuration);
    }
    return address;
}

void glrEndPrimitiveBufferUseDataBuffer(GLDContextRec* ctx, uint64_t, unsigned int mode,
                                        unsigned int n)
{
    DataBufferManager* m = ctx == nullptr ? nullptr : ctx->hw.dataBufferManager;
    if (m == nullptr || m->current->fetchInProgress == 0)
    {
        return; // no Begin is open: nothing was granted
    }
    // Closed before the mode and count are checked, so that the early returns below still leave
    // the manager ready for the next Begin.
    g575CompleteFetchPrimitiveBuffer(m, ctx, 0);
    G575DispatchState& d = ctx->hw.dispatch;
    const uint32_t granted = d.primitiveGranted;
    const uint32_t room = d.primitiveRoom;
    d.primitiveGranted = 0;
    d.primitiveRoom = 0;
    if (mode >= kG575PrimitiveModes)
    {
        return;
    }
    // The caller's count is not relied on: vertices beyond the grant were never reserved and are
    // dropped.
    uint32_t count = n < granted ? n : granted;
    if (count == 0)
    {
        return;
    }
    const GLDHostStateRec* host = g575HostState(ctx);
    // Filled quads go through the converting draw; with another polygon mode they stay a quad
    // list, which keeps their own edges.
    if (mode == kG575ModeQuads && BothFilled(host))
    {
        GHALSendPrimitiveConverted(ctx, count);
        return;
    }
    unsigned int topology = PrimArray[mode];
    if (mode == kG575ModeLineLoop)
    {
        // The closing copy of the first vertex goes into the room Begin kept back.
        if (count + 1 > room)
        {
            count = room - 1;
        }
        const uint32_t vs = m->current->vertexSize;
        uint8_t* first = GetVertexLocationPointer(m);
        // A loop is drawn as a strip that ends on its first vertex. Five vertices of 32 bytes get
        // their copy at byte 160 and are drawn as a strip of six.
        std::memcpy(first + count * vs, first, vs);
        ++count;
    }
    else if (mode == kG575ModeQuadStrip && BothFilled(host))
    {
        // A quad strip lists its vertices in the order a triangle strip takes them, so filled
        // strips need no rewriting.
        topology = kG575TriangleStrip;
    }
    GHALSendPrimitive(ctx, 0, topology, count);
}

extern "C" void* glrTovikBeginPrimitiveBuffer(GLDContextRec* ctx, unsigned int mode,
                                              unsigned int* vertexCount)
{
    return glrBeginPrimitiveBufferUseDataBuffer(ctx, mode, vertexCount);
}

extern "C" void glrTovikEndPrimitiveBuffer(GLDContextRec* ctx, uint64_t unused, unsigned int mode,
                                           unsigned int vertexCount)
{
    glrEndPrimitiveBufferUseDataBuffer(ctx, unused, mode, vertexCount);
}
