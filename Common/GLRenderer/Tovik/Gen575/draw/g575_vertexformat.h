// g575_vertexformat.h: vertex formats and vertex loading: the routines that describe the
// layouts of the front end's vertex buffers to the state processor, and the loaders that write
// one host vertex in the immediate-mode layout.
//
// The immediate-mode layout is chosen by a 16-bit attribute mask: the position (element 0, four
// floats) first, then for mask bits 8 to 13 the primary and secondary colours and four further
// attributes, then for bits 0 to 7 the texture coordinate sets, each at the running offset
// (g575VertexLayout holds the table). The array layout gives every attribute of the vertex
// descriptor that program management built from the vertex program a slot of four words. The
// loaders write every attribute the applied mask declares, at its element's offset, so the
// vertex written is the vertex declared: bit 10's four components from the record, bits 11 and
// 12 widened to (v, 0, 0, 1), bit 13 (the edge flag) as one float.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"

// The attribute mask of the loaders' fast case: the primary colour alone.
constexpr uint16_t kG575ColorOnlyMask = 0x100;

// Elements of a vertex layout at most: the position and one per attribute-mask bit 0-13.
constexpr uint32_t kG575MaxLayoutElements = 15;

// One vertex element of the state processor's vertex layout.
struct G575VertexElement
{
    uint32_t index;  // the state processor's element slot
    uint32_t usage;  // 1 position, 12 and 13 colours, 6, 7, 14, 16, 8 texture coordinates
    uint32_t format; // 5: four floats; 27: one packed word
    uint32_t offset; // bytes from the start of the vertex
    uint32_t step;   // bytes the element occupies
};

// The vertex layout of an attribute mask: the position (element 0) at offset 0, then for mask
// bits 8 to 13 and then 0 to 7 one element each at the running offset. Fills `elements` (room
// for kG575MaxLayoutElements) and `count`; returns the vertex size in bytes.
uint32_t g575VertexLayout(uint16_t attributeMask, G575VertexElement* elements, uint32_t* count);

// Programs the initial vertex layout (SetGHALVertexFormat with the program-layout flag set, so
// every element the enabled-element mask names goes off first) and then window-space
// positions and the guard-band, viewport-XY and viewport-Z clip tests off. Nothing without a
// state processor.
void g575ProgramInitialVertexState(GLDContextRec* ctx);

// The layout bookkeeping shared by the three routines that program vertex elements (the
// immediate-mode layout, the array layout and the vertex program's layout):
// The state processor's vertex-element count (its capability record's; at most 32).
uint32_t g575VertexElementCount(const GLDContextRec* ctx);
// Disables the previous layout: every element below the state processor's element count whose
// bit is set in the enabled-element mask gets an all-zero element; then the mask and both
// vertex sizes are 0.
void g575DisableVertexLayout(GLDContextRec* ctx);
// Programs one enabled element of vertex buffer 0 (second word 0) and sets its bit in the
// enabled-element mask; an index at or above the element count is ignored.
void g575ProgramVertexElement(GLDContextRec* ctx, uint32_t index, uint32_t usage, uint32_t format,
                              uint32_t offset);

// Programs the immediate-mode layout of the wanted attribute mask, unless it is the one
// programmed already (neither the array layout nor the vertex program's layout in use, and the
// wanted mask the applied one).
void SetGHALVertexFormat(GLDContextRec* ctx);
// Rebuilds the array descriptor from the vertex descriptor: the new vertex size in 32-bit words,
// 0 when the host binds no vertex array (the layout is not in use).
uint32_t updateArrayDescriptorFromVertexDescriptor(GLDContextRec* ctx);
// Programs the array layout of the array descriptor.
void SetGHALVertexFormatFromArrayDescriptor(GLDContextRec* ctx);

// The vertex-emit routines: one vertex of the applied attribute mask at dst; the address just
// behind it. The second takes both colours from `colourSource` (the provoking vertex of a
// flat-shaded primitive).
void* glrTovikLoadVertexElements(GLDContextRec* ctx, void* dst, const GLDVertex* v);
void* glrTovikLoadVertexElementsWithColor(GLDContextRec* ctx, void* dst, const GLDVertex* v,
                                          const GLDVertex* colourSource);

// How the loaders write a vertex of a mask: one step per element of the declared layout, in its
// order, each taking its value from the vertex record (or the colour source) as its usage says.
struct G575LoadStep
{
    uint16_t source; // byte offset in the record
    uint8_t kind;    // kG575Load*
    uint8_t fromColourSource;
};
enum : uint8_t
{
    kG575LoadFour = 0,    // four 32-bit words
    kG575LoadWidened = 1, // one float as (v, 0, 0, 1)
    kG575LoadEdgeFlag = 2 // the byte as one float
};
struct G575LoadPlan
{
    uint32_t count;
    bool allFour; // every step is kG575LoadFour
    G575LoadStep steps[kG575MaxLayoutElements];
};
// The plan of the mask's layout (g575VertexLayout).
G575LoadPlan g575LoadPlan(uint16_t mask);
// The plan of the context's applied mask, made again only when the mask changed.
const G575LoadPlan& g575AppliedLoadPlan(const GLDContextRec* ctx);

// Writes one vertex by the plan at dst; the address just behind it.
inline uint8_t* g575LoadByPlan(const G575LoadPlan& plan, uint8_t* dst, const GLDVertex* v,
                               const GLDVertex* colourSource)
{
    for (uint32_t s = 0; s < plan.count; ++s)
    {
        const G575LoadStep& step = plan.steps[s];
        const uint8_t* from =
            reinterpret_cast<const uint8_t*>(step.fromColourSource != 0 ? colourSource : v) +
            step.source;
        if (step.kind == kG575LoadFour)
        {
            std::memcpy(dst, from, 16);
            dst += 16;
        }
        else if (step.kind == kG575LoadWidened)
        {
            float four[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            std::memcpy(&four[0], from, sizeof(float));
            std::memcpy(dst, four, 16);
            dst += 16;
        }
        else
        {
            const float edge = static_cast<float>(*from);
            std::memcpy(dst, &edge, sizeof(edge));
            dst += sizeof(edge);
        }
    }
    return dst;
}

namespace g575detail
{
// `count` vertices of four-word elements, element k of vertex i copied from byte sources[k] of
// record at(i). N is the number of elements when known where the loader is compiled (the copies
// of a vertex then unrolled, their offsets held in registers for the run), 0 when `n` gives it.
template <uint32_t N, class At>
uint8_t* CopyFours(uint8_t* dst, At at, uint32_t first, uint32_t count, const uint16_t* sources,
                   uint32_t n = N)
{
    const uint32_t elements = N != 0 ? N : n;
    uint32_t offsets[N != 0 ? N : kG575MaxLayoutElements];
    for (uint32_t k = 0; k < elements; ++k)
    {
        offsets[k] = sources[k];
    }
    for (uint32_t i = first; i < first + count; ++i)
    {
        const uint8_t* v = reinterpret_cast<const uint8_t*>(at(i));
        for (uint32_t k = 0; k < elements; ++k)
        {
            std::memcpy(dst + 16 * k, v + offsets[k], 16);
        }
        dst += 16 * elements;
    }
    return dst;
}

// The same with the number of elements known at run time: one to six elements each take their
// own unrolled copy, more the loop over the count.
template <class At>
uint8_t* CopyFoursOfCount(uint8_t* dst, At at, uint32_t first, uint32_t count,
                          const uint16_t* sources, uint32_t n)
{
    switch (n)
    {
    case 1:
        return CopyFours<1>(dst, at, first, count, sources);
    case 2:
        return CopyFours<2>(dst, at, first, count, sources);
    case 3:
        return CopyFours<3>(dst, at, first, count, sources);
    case 4:
        return CopyFours<4>(dst, at, first, count, sources);
    case 5:
        return CopyFours<5>(dst, at, first, count, sources);
    case 6:
        return CopyFours<6>(dst, at, first, count, sources);
    default:
        return CopyFours<0>(dst, at, first, count, sources, n);
    }
}
} // namespace g575detail

// Writes `count` vertices of the applied mask at dst, vertex i from at(first + i): the bytes
// glrTovikLoadVertexElements writes for each, without a call per vertex. The address behind the
// last.
template <class At>
uint8_t* g575LoadVertexRun(const GLDContextRec* ctx, uint8_t* dst, At at, uint32_t first,
                           uint32_t count)
{
    if (ctx->hw.appliedAttributeMask == kG575ColorOnlyMask)
    {
        static const uint16_t kPositionAndColour[2] = {
            static_cast<uint16_t>(offsetof(GLDVertex, position)),
            static_cast<uint16_t>(offsetof(GLDVertex, color))};
        return g575detail::CopyFours<2>(dst, at, first, count, kPositionAndColour);
    }
    const G575LoadPlan& plan = g575AppliedLoadPlan(ctx);
    if (plan.allFour)
    {
        // Every element four words of the record: copies from fixed offsets.
        uint16_t sources[kG575MaxLayoutElements];
        for (uint32_t s = 0; s < plan.count; ++s)
        {
            sources[s] = plan.steps[s].source;
        }
        return g575detail::CopyFoursOfCount(dst, at, first, count, sources, plan.count);
    }
    for (uint32_t i = first; i < first + count; ++i)
    {
        const GLDVertex* v = at(i);
        dst = g575LoadByPlan(plan, dst, v, v);
    }
    return dst;
}
