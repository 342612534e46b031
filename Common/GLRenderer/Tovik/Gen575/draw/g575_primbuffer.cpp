// g575_primbuffer.cpp: the primitive buffers: the reservation, the two clip configurations and
// the clamped scissor of Begin, and End's draw.
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_primbuffer.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_primitive.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_programload.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_stategroups.h"
#include "GHAL3D/CPublicStateProcessor.h"

// Lends the caller a stretch of the context's vertex buffer and later turns what was written there
// into a draw. Begin reserves the space, notes the granted count and the full room in the dispatch
// state, and leaves the fetch flag raised; End needs that flag, takes both numbers back and caps
// the draw with them. The write offset must not move between the two, because End finds the
// vertices again through it. Clip and scissor state is sent from Begin, and only when the mode
// needs the other configuration.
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

// The clip tests and the scissor of a configuration.
void Configure(GLDContextRec* ctx, const GLDHostStateRec& host, uint8_t guardBand)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    // Any of the low 24 fallback bits selects position space 1 and turns every clip test below
    // off; with none set, the guard band and the viewport XY test are alternatives, never both on.
    const bool hardware = (ctx->hw.fallback & kFallbackAll) == 0;
    sp->SetVertexPositionSpace(static_cast<GHAL3D::VERTEXSTATE_POSITION_SPACE>(hardware ? 0 : 1));
    sp->SetClipGuardBandTestEnable(hardware && guardBand != 0);
    sp->SetClipViewportXYTestEnable(hardware && guardBand == 0);
    sp->SetClipViewportZTestEnable(hardware);

    const int32_t width = static_cast<int32_t>(ctx->renderTarget.window[0]);
    const int32_t height = static_cast<int32_t>(ctx->renderTarget.window[1]);
    const bool flip = (host.dispatchRecord.flags & kGLDDispatchYFlip) != 0;
    const bool doubled = (ctx->renderTarget.modeBits & kModeDoubleSize) != 0;
    const bool scissor = host.scissorEnable != 0;
    G575WindowRect clamped = g575WindowBox(host.scissorBox, flip, height);
    if (scissor)
    {
        // The cache is refreshed only while the host's scissor is enabled; otherwise it keeps its
        // previous contents.
        clamped.x0 = g575ClampToSize(clamped.x0, width);
        clamped.x1 = g575ClampToSize(clamped.x1, width);
        clamped.y0 = g575ClampToSize(clamped.y0, height);
        clamped.y1 = g575ClampToSize(clamped.y1, height);
        int32_t* cache = ctx->hw.scissorCache;
        cache[0] = clamped.x0;
        cache[1] = doubled ? clamped.x1 * 2 : clamped.x1;
        cache[2] = clamped.y0;
        cache[3] = doubled ? clamped.y1 * 2 : clamped.y1;
    }
    if (guardBand == 0)
    {
        // With the viewport test doing the clipping, the scissor is needed only when the host
        // asked for one.
        sp->SetScissorRectangleEnable(scissor);
        if (scissor)
        {
            const int32_t* cache = ctx->hw.scissorCache;
            g575SetDrawnScissorRectangles(ctx,
                                          G575WindowRect{cache[0], cache[1], cache[2], cache[3]});
        }
        return;
    }
    const G575WindowRect r =
        g575ScissorInViewport(host.viewport, flip, height, clamped, scissor, doubled);
    // The guard band lets primitives reach past the viewport without being clipped there, so the
    // scissor has to stay on even when the host's own scissor test is off.
    sp->SetScissorRectangleEnable(true);
    g575SetDrawnScissorRectangles(ctx, r);
}

// Which configuration a mode draws with: 0 (viewport clip) for wide or smooth lines and points.
uint8_t ChooseConfiguration(unsigned int mode, const GLDHostStateRec& host)
{
    switch (mode)
    {
    case kG575ModeLines:
    case kG575ModeLineStrip:
    case kG575ModeLineLoop:
        // The condition covers both tests: width 1.0 without smoothing gives 1, while width 2.0,
        // or any smooth line, gives 0.
        return host.lineWidth > 1.0f || host.lineSmooth != 0 ? 0 : 1;
    case kG575ModePoints:
        return host.pointSize > 1.0f || host.pointSmooth != 0 ? 0 : 1;
    default:
        return 1;
    }
}

// A null host state counts as not filled, which makes End keep the native quad topologies.
bool BothFilled(const GLDHostStateRec* host)
{
    return host != nullptr && host->polygonModes[0] == kPolygonFill &&
           host->polygonModes[1] == kPolygonFill;
}
} // namespace

void* g575PrefetchPrimitiveBuffer(DataBufferManager* m, GLDContextRec* ctx,
                                  unsigned int minVertices, unsigned int* count,
                                  unsigned int* offset)
{
    // One fetch at a time: a second reservation would return the same space, since the write
    // offset moves only once a primitive is sent.
    if (m == nullptr || m->current->fetchInProgress != 0)
    {
        return nullptr;
    }
    void* address = g575GetVertexBuffer(m, ctx, minVertices, offset);
    const uint32_t vs = m->current->vertexSize;
    // A zero vertex size is refused here because the room is divided by it next.
    if (address == nullptr || vs == 0)
    {
        return nullptr;
    }
    *count = GetVertexBufferAvailableSpace(m) / vs;
    // Raised only after everything has succeeded, so a failed reservation does not block the next
    // Begin.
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
    // The layout must be settled before space is reserved, because the room is counted in vertices
    // of the current size.
    if (ctx->hw.vertexLayoutCurrent == 0)
    {
        SetGHALVertexFormatFromVertexProgram(ctx);
    }
    const bool loop = mode == kG575ModeLineLoop;
    unsigned int room = 0;
    unsigned int offset = 0;
    void* address =
        g575PrefetchPrimitiveBuffer(ctx->hw.dataBufferManager, ctx,
                                    loop ? 2 * kLoopReserve : kG575MinimumVertices, &room, &offset);
    if (address == nullptr)
    {
        return nullptr;
    }
    // Rounds down to whole units of 12. A room of 100 vertices grants 96, or 84 for a line loop,
    // which leaves space for the closing vertex.
    uint32_t granted = room / kG575MinimumVertices * kG575MinimumVertices;
    if (loop)
    {
        granted = granted >= kLoopReserve ? granted - kLoopReserve : 0;
    }
    G575DispatchState& d = ctx->hw.dispatch;
    // End relies on these two values rather than on the host's count; the room is stored
    // unrounded.
    d.primitiveGranted = granted;
    d.primitiveRoom = room;
    *vertexCount = granted;

    const uint8_t configuration = ChooseConfiguration(mode, *host);
    // Reached only after a successful reservation, so a refused Begin leaves the clip state alone.
    // A repeated mode of the same configuration skips the state calls.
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
    // The fetch is closed and the grant cleared before the mode and count are checked, so an End
    // that draws nothing still lets the next Begin succeed.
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
    uint32_t count = n < granted ? n : granted;
    if (count == 0)
    {
        return;
    }
    const GLDHostStateRec* host = g575HostState(ctx);
    // Filled quads can go out as separate four-vertex polygons. Unfilled ones keep the quad
    // topology chosen from the table.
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
        // The write offset still points at the first vertex here. With 5 vertices of 32 bytes,
        // bytes 0 to 31 are copied to offset 160 and 6 vertices are drawn as a strip.
        std::memcpy(first + count * vs, first, vs);
        ++count;
    }
    else if (mode == kG575ModeQuadStrip && BothFilled(host))
    {
        // Both strips take their vertices in the same order, so filled quads cover the same area
        // as triangles. In line mode the triangles would show the diagonals, hence the fill test.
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
