// g575_render.h: immediate-mode primitive rendering: the render functions of dispatch slots
// 6-15, 20-22 and 31, the line-strip helpers and the offset renderers the host calls by name.
//
// When the host processes vertices itself it hands the driver finished vertices, one call per
// batch: an array of records, or an array of pointers to records. Each render function
// reserves space for exactly the vertices it writes in the data-buffer manager's vertex buffer,
// writes each record through the context's vertex-emit routine and draws them with
// GHALSendPrimitive. The polygon kinds first set the fill mode of both faces from the low two
// bits of their mode word (0 point, 1 wireframe, 2 solid, 3 as they are) and set both back to
// solid after the draw. List kinds (points, lines, triangles, quads) that do not fit one vertex
// buffer are drawn in pieces that fit, cut at primitive boundaries; connected kinds (strips,
// fans, loops, polygons) that do not fit are not drawn. Quads are drawn one primitive each,
// quad strips as triangle strips, line loops as line strips closed by the first vertex. With
// a shade model other than smooth, quads take their colour from their fourth vertex and quad
// strips from the second of each pair, copied into the host's array.
//
// The offset renderers draw a polygon's outline in point or line mode honouring the edge
// flags: a point for every flagged vertex that is not excluded, a line for every edge that
// starts at a flagged vertex.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "tSTD/Export.h"

// The two kinds of vertex source, records and pointers to records, as one: the source's vertex
// i.
struct G575Records
{
    const GLDVertex* v;
    const GLDVertex* operator()(uint32_t i) const { return v + i; }
};
struct G575Pointers
{
    const GLDVertex* const* p;
    const GLDVertex* operator()(uint32_t i) const { return p[i]; }
};

extern "C"
{
    // Slots 6, 20: points; 7, 21: lines (complete pairs); 8: line strip; 9: line loop.
    GFX_EXPORT void glrTovikRenderPoints(GLDContextRec* ctx, const GLDVertex* v, int n);
    GFX_EXPORT void glrTovikRenderPointsPtr(GLDContextRec* ctx, const GLDVertex** p, int n);
    GFX_EXPORT void glrTovikRenderLines(GLDContextRec* ctx, const GLDVertex* v, int n);
    GFX_EXPORT void glrTovikRenderLinesPtr(GLDContextRec* ctx, const GLDVertex** p, int n);
    GFX_EXPORT void glrTovikRenderLineStrip(GLDContextRec* ctx, const GLDVertex* v, int n,
                                            unsigned int unused);
    GFX_EXPORT void glrTovikRenderLineLoop(GLDContextRec* ctx, const GLDVertex* v, int n,
                                           unsigned int unused);
    // Slots 11: triangles (whole triangles); 13: triangle strip; 12: triangle fan (the centre,
    // then n records); 10, 22: polygon; 14: quads (whole quads); 15: quad strip (whole pairs).
    GFX_EXPORT void glrTovikRenderTriangles(GLDContextRec* ctx, const GLDVertex* v, int n,
                                            unsigned int mode);
    GFX_EXPORT void glrTovikRenderTriangleStrip(GLDContextRec* ctx, const GLDVertex* v, int n,
                                                unsigned int mode);
    GFX_EXPORT void glrTovikRenderTriangleFan(GLDContextRec* ctx, const GLDVertex* first,
                                              const GLDVertex* v, int n, unsigned int mode);
    GFX_EXPORT void glrTovikRenderPolygon(GLDContextRec* ctx, const GLDVertex* v, int n,
                                          unsigned int mode);
    GFX_EXPORT void glrTovikRenderPolygonPtr(GLDContextRec* ctx, const GLDVertex** p, int n,
                                             unsigned int mode);
    GFX_EXPORT void glrTovikRenderQuads(GLDContextRec* ctx, GLDVertex* v, int n, unsigned int mode);
    GFX_EXPORT void glrTovikRenderQuadStrip(GLDContextRec* ctx, GLDVertex* v, int n,
                                            unsigned int mode);
    // Slot 31: draws nothing and returns 0 without reading its arguments.
    GFX_EXPORT int32_t glrNoopRenderVertexArray(GLDContextRec* ctx, unsigned int, unsigned int, int,
                                                int, unsigned int, const void*, GLTCoord4*,
                                                GLDCurrent16A*, int);
    // The render function of the slots that draw nothing; reads no argument.
    GFX_EXPORT void glrTovikRenderNoop(void);

    // A line strip of n vertices given by pointers (no minimum); the flat form emits every
    // vertex with the provoking vertex's colours.
    GFX_EXPORT void glrTovikRenderLineStripPtr(GLDContextRec* ctx, const GLDVertex** p,
                                               unsigned int n, unsigned int unused);
    GFX_EXPORT void glrTovikRenderFlatLineStripPtr(GLDContextRec* ctx, const GLDVertex* provoking,
                                                   const GLDVertex** p, unsigned int n,
                                                   unsigned int unused);

    // One point per vertex with its edge flag set and its exclusion flag clear; the flat forms
    // draw each with the provoking vertex's colours.
    GFX_EXPORT void glrTovikRenderSmoothPointsOffset(GLDContextRec* ctx, const GLDVertex* v, int n);
    GFX_EXPORT void glrTovikRenderSmoothPointsOffsetPtr(GLDContextRec* ctx, const GLDVertex** p,
                                                        int n);
    GFX_EXPORT void glrTovikRenderFlatPointsOffset(GLDContextRec* ctx, const GLDVertex* provoking,
                                                   const GLDVertex* v, int n);
    GFX_EXPORT void glrTovikRenderFlatPointsOffsetPtr(GLDContextRec* ctx,
                                                      const GLDVertex* provoking,
                                                      const GLDVertex** p, int n);
    // The edges of a polygon that start at a vertex with the edge flag set, as line strips:
    // each run of flagged vertices with the vertex after it, a run at the end closed by the
    // first vertex.
    GFX_EXPORT void glrTovikRenderSmoothLineLoopOffset(GLDContextRec* ctx, const GLDVertex* v,
                                                       int n, unsigned int unused);
    GFX_EXPORT void glrTovikRenderSmoothLineLoopOffsetPtr(GLDContextRec* ctx, const GLDVertex** p,
                                                          int n, unsigned int unused);
    GFX_EXPORT void glrTovikRenderFlatLineLoopOffset(GLDContextRec* ctx, const GLDVertex* provoking,
                                                     const GLDVertex* v, int n,
                                                     unsigned int unused);
    GFX_EXPORT void glrTovikRenderFlatLineLoopOffsetPtr(GLDContextRec* ctx,
                                                        const GLDVertex* provoking,
                                                        const GLDVertex** p, int n,
                                                        unsigned int unused);

    // Runs and clears the pending state callback unless the polygon settings are those of the
    // immediate-mode path already (kind 2); then they are.
    GFX_EXPORT void glrUpdatePolygonSettings(GLDContextRec* ctx);
}
