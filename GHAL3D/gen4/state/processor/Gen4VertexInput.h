// Gen4VertexInput.h: the bit fields of the vertex-element and vertex-buffer states of the
// Gen4 command images, the component controls of an element fed from a vertex element record,
// and where CGen4PrivateStateProcessor::SetVertexElementState keeps its results in the public
// part of a software state context.
#pragma once

#include <cstdint>

#include "G4HDL/S3DStateContext.h"
#include "G4HDL/S3DStateContextTemplates.h"
#include "GHAL3D/SStateProcessorContext.h"

namespace GHAL3D
{
// A bit field of a command-image dword: `width` bits from bit `shift`.
struct SGen4DwordField
{
    unsigned int Dword;
    unsigned int Shift;
    unsigned int Width;

    constexpr uint32_t Mask() const
    {
        return (Width >= 32 ? 0xFFFFFFFFu : (1u << Width) - 1) << Shift;
    }
    constexpr uint32_t Get(const uint32_t* dw) const { return (dw[Dword] & Mask()) >> Shift; }
    // Writes the low `Width` bits of value; true when a bit changed.
    bool Put(uint32_t* dw, uint32_t value) const
    {
        const uint32_t updated = (dw[Dword] & ~Mask()) | ((value << Shift) & Mask());
        const bool changed = updated != dw[Dword];
        dw[Dword] = updated;
        return changed;
    }
};

// Fields of a vertex element state (two dwords).
constexpr SGen4DwordField kVertexElementSourceOffset{0, 0, 11}; // bytes
constexpr SGen4DwordField kVertexElementSourceFormat{0, 16, 9}; // hardware surface format
constexpr SGen4DwordField kVertexElementValidField{0, 26, 1};   //
constexpr SGen4DwordField kVertexElementBufferIndex{0, 27, 5};  //
constexpr SGen4DwordField kVertexElementDestination{1, 0, 8};   // dwords; families 3, 4, 6
constexpr SGen4DwordField kVertexElementComponent3{1, 16, 3};   // component controls
constexpr SGen4DwordField kVertexElementComponent2{1, 20, 3};   //
constexpr SGen4DwordField kVertexElementComponent1{1, 24, 3};   //
constexpr SGen4DwordField kVertexElementComponent0{1, 28, 3};   //
static_assert(kVertexElementValidField.Mask() == G4HDL::kVertexElementValid, "the valid bit");

// Fields of a vertex-buffer state (four dwords) written by the vertex-input derivations.
constexpr SGen4DwordField kVertexBufferCacheInvalidate{0, 12, 1}; // family 6
constexpr SGen4DwordField kVertexBufferNull{0, 13, 1};            // family 7
constexpr SGen4DwordField kVertexBufferStartAddress{1, 0, 32};    //
// Family 7 the end address, families 3, 4 and 6 the last valid vertex index.
constexpr SGen4DwordField kVertexBufferLimit{2, 0, 32};

// Writes the four component controls of an element state; true when a bit changed.
inline bool PutVertexElementComponentControls(uint32_t* dw,
                                              G4HDL::GFX3DSTATE_VFCOMPONENT_CONTROL c0,
                                              G4HDL::GFX3DSTATE_VFCOMPONENT_CONTROL c1,
                                              G4HDL::GFX3DSTATE_VFCOMPONENT_CONTROL c2,
                                              G4HDL::GFX3DSTATE_VFCOMPONENT_CONTROL c3)
{
    bool changed = kVertexElementComponent0.Put(dw, c0);
    changed = kVertexElementComponent1.Put(dw, c1) || changed;
    changed = kVertexElementComponent2.Put(dw, c2) || changed;
    return kVertexElementComponent3.Put(dw, c3) || changed;
}

// The bytes of one row of a delivered vertex: an element state's destination is 16 x slot.
constexpr unsigned int kVertexElementRowBytes = 16;
// Vertex element records a context holds are indexed 0 to 33.
constexpr unsigned int kLastVertexElementRecord = kVertexElementCount - 1;

// The four component controls of an element state.
struct SVertexElementComponentControls
{
    G4HDL::GFX3DSTATE_VFCOMPONENT_CONTROL Component[4];
};

// The controls of an element fed from a record whose format has n components: n source
// components, then zeros, with 1.0 in the fourth component; all zero for no components and for
// more than four.
inline SVertexElementComponentControls VertexElementComponentControls(unsigned int n)
{
    using namespace G4HDL;
    constexpr GFX3DSTATE_VFCOMPONENT_CONTROL S = GFX3DSTATE_VFCOMPONENT_SOURCE;
    constexpr GFX3DSTATE_VFCOMPONENT_CONTROL Z = GFX3DSTATE_VFCOMPONENT_ZERO;
    constexpr GFX3DSTATE_VFCOMPONENT_CONTROL O = GFX3DSTATE_VFCOMPONENT_ONE;
    constexpr SVertexElementComponentControls kByCount[5] = {
        {{Z, Z, Z, Z}}, {{S, Z, Z, O}}, {{S, S, Z, O}}, {{S, S, S, O}}, {{S, S, S, S}},
    };
    return n < 5 ? kByCount[n] : kByCount[0];
}

// Where the vertex-element results live in the public part of a context (its vertex-element
// result words and bytes): the element count, the last record an element fetches from and the
// vertex size are words 0 to 2; the point-size flag is byte 0, the primitive-ID and
// vertex-header record flags bytes 2 and 3 (the bytes a new context keeps).
enum GEN4_VERTEX_ELEMENT_RESULT_WORD : unsigned int
{
    GEN4_VERTEX_ELEMENT_COUNT = 0,
    GEN4_VERTEX_ELEMENT_LAST_FED_RECORD = 1,
    GEN4_VERTEX_ELEMENT_VERTEX_SIZE = 2,
};
enum GEN4_VERTEX_ELEMENT_RESULT_BYTE : unsigned int
{
    GEN4_VERTEX_ELEMENT_SUPPLIES_POINT_SIZE = 0,
    GEN4_VERTEX_ELEMENT_PRIMITIVE_ID_RECORD = 2,
    GEN4_VERTEX_ELEMENT_VERTEX_HEADER_RECORD = 3,
};

// Element states in use, 1 to 18 once the elements were derived.
inline uint32_t GetVertexElementCount(const SStateProcessorContext& c)
{
    return c.vertexElementResultWords[GEN4_VERTEX_ELEMENT_COUNT];
}
// The index of the last record an element state fetches from; 0 when none does.
inline uint32_t GetLastFedVertexElementIndex(const SStateProcessorContext& c)
{
    return c.vertexElementResultWords[GEN4_VERTEX_ELEMENT_LAST_FED_RECORD];
}
// Bytes of one vertex the fetcher delivers, as SetVertexElementState stored them: 16 per
// element state (the vertex-fetch output the URB partition sizes; GetVertexSize answers the
// API vertex's bytes instead).
inline uint32_t GetVertexElementVertexSize(const SStateProcessorContext& c)
{
    return c.vertexElementResultWords[GEN4_VERTEX_ELEMENT_VERTEX_SIZE];
}
// A record of usage 7 (point size) feeds an element state.
inline bool VertexElementsSupplyPointSize(const SStateProcessorContext& c)
{
    return c.vertexElementResultBytes[GEN4_VERTEX_ELEMENT_SUPPLIES_POINT_SIZE] != 0;
}
// Without a vertex or geometry shader: an enabled record of usage 25 (primitive ID) exists.
inline bool HasPrimitiveIdVertexElement(const SStateProcessorContext& c)
{
    return c.vertexElementResultBytes[GEN4_VERTEX_ELEMENT_PRIMITIVE_ID_RECORD] != 0;
}
// Without a vertex or geometry shader: an enabled record of usage 45 (vertex header) exists.
inline bool HasVertexHeaderVertexElement(const SStateProcessorContext& c)
{
    return c.vertexElementResultBytes[GEN4_VERTEX_ELEMENT_VERTEX_HEADER_RECORD] != 0;
}
} // namespace GHAL3D
