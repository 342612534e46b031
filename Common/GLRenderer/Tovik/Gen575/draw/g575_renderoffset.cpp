// g575_renderoffset.cpp: the offset renderers, which draw a polygon's outline in point or line
// mode honouring the edge flags.
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_render.h"

namespace
{
uint32_t Count(int n)
{
    return n <= 0 ? 0 : static_cast<uint32_t>(n);
}

// A point for each flagged vertex that is not excluded; the flat form (with a provoking vertex)
// draws it from a copy of the vertex with the provoking vertex's colours.
template <class At>
void DrawFlaggedPoints(GLDContextRec* ctx, At at, int n, const GLDVertex* provoking)
{
    for (uint32_t i = 0; i < Count(n); ++i)
    {
        const GLDVertex* vertex = at(i);
        if (vertex->edgeFlag == 0 || vertex->excluded != 0)
        {
            continue;
        }
        if (provoking == nullptr)
        {
            glrTovikRenderPoints(ctx, vertex, 1);
            continue;
        }
        GLDVertex flat;
        std::memcpy(&flat, vertex, sizeof(flat));
        std::memcpy(flat.color, provoking->color, sizeof(flat.color));
        std::memcpy(flat.secondaryColor, provoking->secondaryColor, sizeof(flat.secondaryColor));
        glrTovikRenderPoints(ctx, &flat, 1);
    }
}

// The context's vertex-pointer list with room for `count` entries (grown when too short); null
// when it cannot grow.
const GLDVertex** PointerList(GLDContextRec* ctx, uint32_t count)
{
    GLDContextHardwareState& hw = ctx->hw;
    if (hw.vertexPointerCapacity < count)
    {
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

// The outline of a loop of n vertices: each run of k flagged vertices from s as a line strip
// with the vertex after it, a run that reaches the end closed by vertex 0. The smooth form
// (no provoking vertex) draws a run that does not reach the end straight from the source, and a
// loop of records flagged all round as one line loop; the flat form draws every run with the
// provoking vertex's colours. Runs drawn through the context's vertex-pointer list go as
// pointers.
template <class At>
void DrawOutline(GLDContextRec* ctx, At at, int n, unsigned int x, const GLDVertex* provoking)
{
    constexpr bool records = std::is_same<At, G575Records>::value;
    const uint32_t count = Count(n);
    uint32_t i = 0;
    while (i < count)
    {
        if (at(i)->edgeFlag == 0)
        {
            ++i;
            continue;
        }
        const uint32_t s = i;
        uint32_t k = 1;
        while (s + k < count && at(s + k)->edgeFlag != 0)
        {
            ++k;
        }
        const bool closing = s + k == count;
        if constexpr (records)
        {
            if (provoking == nullptr && k == count)
            {
                glrTovikRenderLineLoop(ctx, at(s), static_cast<int>(k), x);
                return;
            }
            if (provoking == nullptr && !closing)
            {
                glrTovikRenderLineStrip(ctx, at(s), static_cast<int>(k) + 1, x);
                i = s + k;
                continue;
            }
        }
        else
        {
            if (provoking == nullptr && !closing)
            {
                glrTovikRenderLineStripPtr(ctx, const_cast<const GLDVertex**>(at.p + s), k + 1, x);
                i = s + k;
                continue;
            }
        }
        const GLDVertex** list = PointerList(ctx, k + 1);
        if (list == nullptr)
        {
            return;
        }
        for (uint32_t j = 0; j < k; ++j)
        {
            list[j] = at(s + j);
        }
        list[k] = closing ? at(0) : at(s + k);
        if (provoking == nullptr)
        {
            glrTovikRenderLineStripPtr(ctx, list, k + 1, x);
        }
        else
        {
            glrTovikRenderFlatLineStripPtr(ctx, provoking, list, k + 1, x);
        }
        if (closing)
        {
            return;
        }
        i = s + k;
    }
}
} // namespace

extern "C" void glrTovikRenderSmoothPointsOffset(GLDContextRec* ctx, const GLDVertex* v, int n)
{
    DrawFlaggedPoints(ctx, G575Records{v}, n, nullptr);
}

extern "C" void glrTovikRenderSmoothPointsOffsetPtr(GLDContextRec* ctx, const GLDVertex** p, int n)
{
    DrawFlaggedPoints(ctx, G575Pointers{p}, n, nullptr);
}

extern "C" void glrTovikRenderFlatPointsOffset(GLDContextRec* ctx, const GLDVertex* provoking,
                                               const GLDVertex* v, int n)
{
    DrawFlaggedPoints(ctx, G575Records{v}, n, provoking);
}

extern "C" void glrTovikRenderFlatPointsOffsetPtr(GLDContextRec* ctx, const GLDVertex* provoking,
                                                  const GLDVertex** p, int n)
{
    DrawFlaggedPoints(ctx, G575Pointers{p}, n, provoking);
}

extern "C" void glrTovikRenderSmoothLineLoopOffset(GLDContextRec* ctx, const GLDVertex* v, int n,
                                                   unsigned int x)
{
    if (ctx != nullptr && v != nullptr)
    {
        DrawOutline(ctx, G575Records{v}, n, x, nullptr);
    }
}

extern "C" void glrTovikRenderSmoothLineLoopOffsetPtr(GLDContextRec* ctx, const GLDVertex** p,
                                                      int n, unsigned int x)
{
    if (ctx != nullptr && p != nullptr)
    {
        DrawOutline(ctx, G575Pointers{p}, n, x, nullptr);
    }
}

extern "C" void glrTovikRenderFlatLineLoopOffset(GLDContextRec* ctx, const GLDVertex* provoking,
                                                 const GLDVertex* v, int n, unsigned int x)
{
    if (ctx != nullptr && v != nullptr)
    {
        DrawOutline(ctx, G575Records{v}, n, x, provoking);
    }
}

extern "C" void glrTovikRenderFlatLineLoopOffsetPtr(GLDContextRec* ctx, const GLDVertex* provoking,
                                                    const GLDVertex** p, int n, unsigned int x)
{
    if (ctx != nullptr && p != nullptr)
    {
        DrawOutline(ctx, G575Pointers{p}, n, x, provoking);
    }
}
