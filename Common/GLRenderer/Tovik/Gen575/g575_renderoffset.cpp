// g575_renderoffset.cpp: the offset renderers, which draw a polygon's outline in point or line
// mode honouring the edge flags.
#include <cstdlib>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/g575_render.h"

namespace
{
// Draws only those points and edges of a polygon whose vertices carry an edge flag. Records and
// Pointers give vertex arrays and pointer arrays the same indexed access, so one set of templates
// serves both kinds of entry point. The point renderers filter vertex by vertex, while the line
// renderers split the loop into runs of flagged vertices and draw each as a strip. Runs that are
// not laid out ready to draw are gathered in the context's vertex-pointer list, which is reused
// from run to run.
struct Records
{
    const GLDVertex* v;
    const GLDVertex* operator()(int i) const { return v + i; }
};
struct Pointers
{
    const GLDVertex* const* p;
    const GLDVertex* operator()(int i) const { return p[i]; }
};

// Points for the flagged vertices that are not excluded; `draw` draws one.
template <class At, class Draw> void DrawFlaggedPoints(At at, int n, Draw draw)
{
    for (int i = 0; i < n; ++i)
    {
        const GLDVertex* vertex = at(i);
        if (vertex->edgeFlag != 0 && vertex->excluded == 0)
        {
            draw(vertex);
        }
    }
}

// The vertex a flat point is drawn from: the vertex itself with the provoking vertex's colours.
GLDVertex FlatVertex(const GLDVertex* vertex, const GLDVertex* provoking)
{
    // Works on a copy, so the caller's vertex keeps its own colours for any later use.
    GLDVertex flat;
    std::memcpy(&flat, vertex, sizeof(flat));
    std::memcpy(flat.color, provoking->color, sizeof(flat.color));
    std::memcpy(flat.secondaryColor, provoking->secondaryColor, sizeof(flat.secondaryColor));
    return flat;
}

// The context's vertex-pointer list with room for `count` entries (grown when too short);
// null when it cannot grow.
const GLDVertex** PointerList(GLDContextRec* ctx, uint32_t count)
{
    GLDContextHardwareState& hw = ctx->hw;
    if (hw.vertexPointerCapacity < count)
    {
        // When realloc fails, the old block stays allocated, so the stored pointer and capacity
        // are left alone and still match each other.
        void* grown = std::realloc(hw.vertexPointers, sizeof(const GLDVertex*) * count);
        if (grown == nullptr)
        {
            return nullptr;
        }
        hw.vertexPointers = static_cast<const GLDVertex**>(grown);
        hw.vertexPointerCapacity = count;
    }
    return hw.vertexPointers;
}

// The runs of flagged vertices of a loop of n: `run(s, k, closing)` draws the run of k from s,
// with the vertex after it, or closed by vertex 0 (`closing`) when it reaches the end.
// `whole(k)` draws a loop flagged all round, when the form draws it as a loop (non-null).
template <class At, class Run, class Whole>
void ForEachRun(At at, int n, Run run, Whole whole, bool loops)
{
    // A flag on vertex i stands for the edge from i to i + 1, and the last vertex's edge leads
    // back to vertex 0. Five vertices flagged 1, 1, 0, 1, 1 give two runs: s = 0, k = 2 draws 0,
    // 1, 2, and s = 3, k = 2 reaches the end and draws 3, 4, 0.
    int i = 0;
    while (i < n)
    {
        if (at(i)->edgeFlag == 0)
        {
            ++i;
            continue;
        }
        const int s = i;
        int k = 1;
        while (s + k < n && at(s + k)->edgeFlag != 0)
        {
            ++k;
        }
        // A run can be n long only if it starts at vertex 0. Without `loops` it falls through to
        // the closing case, which draws the same outline as a strip of n + 1 vertices.
        if (loops && k == n)
        {
            whole(s, k);
            return;
        }
        if (s + k == n)
        {
            run(s, k, true);
            return;
        }
        run(s, k, false);
        // The vertex at s + k is unflagged, or the run would have gone on; it ends this strip and
        // the next pass steps over it.
        i = s + k;
    }
}

// Draws a run through the pointer list: its k vertices, then the vertex after it or vertex 0.
template <class At, class Draw>
void DrawRunByPointers(GLDContextRec* ctx, At at, int n, int s, int k, bool closing, Draw draw)
{
    // One entry more than the run, for the vertex that ends its last edge. If the list cannot
    // grow, this run is left out and the caller goes on with the next.
    const GLDVertex** list = PointerList(ctx, static_cast<uint32_t>(k) + 1);
    if (list == nullptr)
    {
        return;
    }
    for (int j = 0; j < k; ++j)
    {
        list[j] = at(s + j);
    }
    list[k] = closing ? at(0) : at((s + k) % n);
    // The next run overwrites the same list, so `draw` must be done with the pointers when it
    // returns.
    draw(list, static_cast<unsigned int>(k) + 1);
}
} // namespace

// Each point is its own call with a count of 1, because the vertices that pass the filter need not
// be neighbours in the array.
extern "C" void glrTovikRenderSmoothPointsOffset(GLDContextRec* ctx, const GLDVertex* v, int n)
{
    DrawFlaggedPoints(Records{v}, n,
                      [&](const GLDVertex* vertex) { glrTovikRenderPoints(ctx, vertex, 1); });
}

extern "C" void glrTovikRenderSmoothPointsOffsetPtr(GLDContextRec* ctx, const GLDVertex** p, int n)
{
    DrawFlaggedPoints(Pointers{p}, n,
                      [&](const GLDVertex* vertex) { glrTovikRenderPoints(ctx, vertex, 1); });
}

extern "C" void glrTovikRenderFlatPointsOffset(GLDContextRec* ctx, const GLDVertex* provoking,
                                               const GLDVertex* v, int n)
{
    DrawFlaggedPoints(Records{v}, n,
                      [&](const GLDVertex* vertex)
                      {
                          // The recoloured copy lives on the stack for this one draw, so the
                          // pointer must not be kept beyond the call.
                          const GLDVertex flat = FlatVertex(vertex, provoking);
                          glrTovikRenderPoints(ctx, &flat, 1);
                      });
}

extern "C" void glrTovikRenderFlatPointsOffsetPtr(GLDContextRec* ctx, const GLDVertex* provoking,
                                                  const GLDVertex** p, int n)
{
    DrawFlaggedPoints(Pointers{p}, n,
                      [&](const GLDVertex* vertex)
                      {
                          const GLDVertex flat = FlatVertex(vertex, provoking);
                          glrTovikRenderPoints(ctx, &flat, 1);
                      });
}

extern "C" void glrTovikRenderSmoothLineLoopOffset(GLDContextRec* ctx, const GLDVertex* v, int n,
                                                   unsigned int x)
{
    if (ctx == nullptr || v == nullptr)
    {
        return;
    }
    const Records at{v};
    ForEachRun(
        at, n,
        [&](int s, int k, bool closing)
        {
            // Vertex 0 does not follow the last vertex in memory, so a closing run has to go
            // through the pointer list. Any other run is contiguous, with its end vertex right
            // behind it, and is drawn straight from the array.
            if (closing)
            {
                DrawRunByPointers(ctx, at, n, s, k, true,
                                  [&](const GLDVertex** list, unsigned int count)
                                  { glrTovikRenderLineStripPtr(ctx, list, count, x); });
            }
            else
            {
                glrTovikRenderLineStrip(ctx, v + s, k + 1, x);
            }
        },
        [&](int s, int k) { glrTovikRenderLineLoop(ctx, v + s, k, x); }, true);
}

// Passes false for `loops`, so a loop flagged all round is drawn as a closed strip and the empty
// `whole` callback is not reached. Runs in the middle use the caller's pointer array directly,
// since p[s + k] is already the vertex that ends them.
extern "C" void glrTovikRenderSmoothLineLoopOffsetPtr(GLDContextRec* ctx, const GLDVertex** p,
                                                      int n, unsigned int x)
{
    if (ctx == nullptr || p == nullptr)
    {
        return;
    }
    const Pointers at{p};
    ForEachRun(
        at, n,
        [&](int s, int k, bool closing)
        {
            if (closing)
            {
                DrawRunByPointers(ctx, at, n, s, k, true,
                                  [&](const GLDVertex** list, unsigned int count)
                                  { glrTovikRenderLineStripPtr(ctx, list, count, x); });
            }
            else
            {
                glrTovikRenderLineStripPtr(ctx, p + s, static_cast<unsigned int>(k) + 1, x);
            }
        },
        [](int, int) {}, false);
}

// Every run is gathered into the pointer list, even a contiguous one, because the flat strip is
// drawn from pointers, with the provoking vertex passed beside them.
extern "C" void glrTovikRenderFlatLineLoopOffset(GLDContextRec* ctx, const GLDVertex* provoking,
                                                 const GLDVertex* v, int n, unsigned int x)
{
    if (ctx == nullptr || v == nullptr)
    {
        return;
    }
    const Records at{v};
    ForEachRun(
        at, n,
        [&](int s, int k, bool closing)
        {
            DrawRunByPointers(ctx, at, n, s, k, closing,
                              [&](const GLDVertex** list, unsigned int count)
                              { glrTovikRenderFlatLineStripPtr(ctx, provoking, list, count, x); });
        },
        [](int, int) {}, false);
}

extern "C" void glrTovikRenderFlatLineLoopOffsetPtr(GLDContextRec* ctx, const GLDVertex* provoking,
                                                    const GLDVertex** p, int n, unsigned int x)
{
    if (ctx == nullptr || p == nullptr)
    {
        return;
    }
    const Pointers at{p};
    ForEachRun(
        at, n,
        [&](int s, int k, bool closing)
        {
            // Runs in the middle are copied to the list too, unlike in the smooth pointer form, so
            // both cases share one call.
            DrawRunByPointers(ctx, at, n, s, k, closing,
                              [&](const GLDVertex** list, unsigned int count)
                              { glrTovikRenderFlatLineStripPtr(ctx, provoking, list, count, x); });
        },
        [](int, int) {}, false);
}
