// Gen4StateCommandImages.h: the catalogue of the state command images of a Gen4 software state
// context, the command dirty flags that name them, and the image types a state write may
// copy.
//
// Every hardware command the Gen4 state processors keep as state lives as a ready-made image in
// the context's G4HDL::S3DStateContext. The setters edit the images of the current context and
// raise the image's command dirty flag; validation compares an image with the last-sent
// context's copy (for the images marked compared), and syncing and sending write it: each write
// copies the image into the command buffer and the same bytes into the last-sent context
// (SendStateCommand, SendStateSubCommand), so the last-sent context always holds what the GPU
// last received.
//
// A command that is written in parts (the vertex buffers and vertex elements with their
// headers, the vertex-buffer patch record with its entries) is copied piece by piece with the
// sub-command form only; every other image type can be written by either form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "G4HDL/S3DStateContext.h"

namespace GHAL3D
{
// What is written into the command buffer directly in front of an image.
enum GEN4_STATE_IMAGE_COMPANION : unsigned int
{
    GEN4_STATE_IMAGE_COMPANION_NONE,
    // The front end's patch header of the state base address, the depth buffer, the binding
    // table pointers, the stencil buffer and the hierarchical depth buffer.
    GEN4_STATE_IMAGE_COMPANION_BASE_ADDRESS_PATCH_HEADER,
    GEN4_STATE_IMAGE_COMPANION_DEPTH_BUFFER_PATCH_HEADER,
    GEN4_STATE_IMAGE_COMPANION_BINDING_TABLE_PATCH_HEADER,
    GEN4_STATE_IMAGE_COMPANION_STENCIL_BUFFER_PATCH_HEADER,
    GEN4_STATE_IMAGE_COMPANION_HIER_DEPTH_BUFFER_PATCH_HEADER,
    // The index-buffer and vertex-buffers patch records (images 14 and 16).
    GEN4_STATE_IMAGE_COMPANION_INDEX_BUFFER_PATCH_RECORD,
    GEN4_STATE_IMAGE_COMPANION_VERTEX_BUFFERS_PATCH_RECORD,
    GEN4_STATE_IMAGE_COMPANION_DRAWING_RECTANGLE_TOKEN,
    // Written where the fence's placement rule puts it, around the primitive.
    GEN4_STATE_IMAGE_COMPANION_URB_FENCE_PLACEMENT,
};

// The families (the third PLATFORM word) whose state processors send an image, one bit each.
enum GEN4_STATE_IMAGE_FAMILIES : unsigned int
{
    GEN4_STATE_IMAGE_FAMILY_3 = 1u << 3,
    GEN4_STATE_IMAGE_FAMILY_4 = 1u << 4,
    GEN4_STATE_IMAGE_FAMILY_6 = 1u << 6,
    GEN4_STATE_IMAGE_FAMILY_7 = 1u << 7,
    GEN4_STATE_IMAGE_ALL_FAMILIES = GEN4_STATE_IMAGE_FAMILY_3 | GEN4_STATE_IMAGE_FAMILY_4 |
                                    GEN4_STATE_IMAGE_FAMILY_6 | GEN4_STATE_IMAGE_FAMILY_7,
    GEN4_STATE_IMAGE_FAMILIES_4_6_7 =
        GEN4_STATE_IMAGE_FAMILY_4 | GEN4_STATE_IMAGE_FAMILY_6 | GEN4_STATE_IMAGE_FAMILY_7,
};

// No command dirty flag (the flush is always written first).
constexpr unsigned int kGen4NoStateImageFlag = 0xFFFFFFFFu;

// One image of the catalogue: where it lies in G4HDL::S3DStateContext, how many copies of it
// there are and how many bytes each writes, the families that send it, its command dirty flags
// (FlagCount consecutive flags from FirstFlag; with more than one, flag FirstFlag + i names copy
// i, or for the vertex buffers and their patch record buffer i; AlsoFlag is one more flag that
// writes it), whether validation drops its flag when it equals the last-sent copy, and what
// precedes it in the command buffer. The two patch records (images 14 and 16) are preceded by
// nothing: the front end's token is written into their first dword after the copy.
struct SGen4StateCommandImage
{
    unsigned int Number; // 1 to 33
    const char* Name;
    unsigned int Offset; // in G4HDL::S3DStateContext
    unsigned int Count;
    unsigned int Bytes; // of one copy
    unsigned int Families;
    unsigned int FirstFlag;
    unsigned int FlagCount;
    unsigned int AlsoFlag;
    bool Compared;
    GEN4_STATE_IMAGE_COMPANION Companion;
};

constexpr unsigned int kGen4StateCommandImageCount = 33;

// The catalogue, in image order.
extern const SGen4StateCommandImage g_cGen4StateCommandImages[kGen4StateCommandImageCount];

// ----- image types -----

// The pieces of a command written in parts: copied by SendStateSubCommand only.
template <class T> struct IsStateSubCommandPiece : std::false_type
{
};
template <> struct IsStateSubCommandPiece<G4HDL::S3DStateVertexBuffersHeader> : std::true_type
{
};
template <> struct IsStateSubCommandPiece<G4HDL::S3DStateVertexBufferState::_HW> : std::true_type
{
};
template <>
struct IsStateSubCommandPiece<G4HDL::S3DStateVertexBuffersPatchElementHeader> : std::true_type
{
};
template <> struct IsStateSubCommandPiece<G4HDL::S3DStateVertexBuffersPatchElement> : std::true_type
{
};
template <> struct IsStateSubCommandPiece<G4HDL::S3DStateVertexElementsHeader> : std::true_type
{
};
template <> struct IsStateSubCommandPiece<G4HDL::S3DStateVertexElementState> : std::true_type
{
};

// The bytes a state write of T copies; 0 for a type that is not an image a state write may
// copy (which the writes refuse to compile).
template <class T> struct SStateImageBytes : std::integral_constant<unsigned int, 0>
{
};
#define GFX_GEN4_STATE_IMAGE_BYTES(type, bytes)                                                    \
    template <> struct SStateImageBytes<type> : std::integral_constant<unsigned int, bytes>        \
    {                                                                                              \
    };                                                                                             \
    static_assert(sizeof(type) == (bytes), #type " writes " #bytes " bytes");

GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::SMIFlush, 4)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::SGfxPipelineSelect, 4)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateVertexFetchStatistics, 4)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateVertexBuffersHeader, 4)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateVertexElementsHeader, 4)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::SGfxCommandStreamerUnit, 8)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::SGfxSystemInstructionPointer, 8)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateGlobalDepthOffsetClamp, 8)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStatePolyStippleOffset, 8)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::SGfxConstantBuffer, 8)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateVertexElementState, 8)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateVertexBuffersPatchElementHeader, 8)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateClearParams, 8)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateMonofilterSize, 8)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateLineStipple, 12)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateIndexBufferPatchHeader, 12)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateIndexBuffer, 12)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::SGfxURBFence, 12)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateVertexBuffersPatchElement, 12)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateAALineParameters, 12)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateStencilBuffer, 12)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateHierDepthBuffer, 12)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::SMILoadRegisterImmediate, 12)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateChromaKey, 16)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateDrawingRectangle, 16)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateVertexBufferState::_HW, 16)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateGsSvbIndex, 16)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateConstantColor, 20)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateDepthBuffer, 24)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateBindingTablePointers, 24)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DPrimitive, 24)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStatePipelinedPointers, 28)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::SGfxIndirectStateBaseAddress, 32)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateSamplerPaletteLoad, 68)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStatePolyStipplePattern, 132)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateVertexElements, 148)
GFX_GEN4_STATE_IMAGE_BYTES(G4HDL::S3DStateVertexBuffersPatchHeader, 212)
#undef GFX_GEN4_STATE_IMAGE_BYTES

// The whole vertex-buffers command (image 17) is the header and 17 buffer states.
static_assert(sizeof(G4HDL::S3DStateVertexBuffers) == 276, "vertex buffers: 4 + 17 x 16");

// Copies the image into the command buffer, advances the buffer pointer past it and copies the
// same bytes into the last-sent image. No comparison and no result: the caller reserved the
// bytes. The one step both state writes share.
template <class T>
inline void WriteStateImage(unsigned char*& buffer, const T& current, T& lastSent)
{
    static_assert(SStateImageBytes<T>::value != 0, "not a state command image");
    static_assert(std::is_trivially_copyable<T>::value, "images are copied byte for byte");
    std::memcpy(buffer, &current, sizeof(T));
    if (&lastSent != &current)
    {
        std::memcpy(&lastSent, &current, sizeof(T));
    }
    buffer += sizeof(T);
}
} // namespace GHAL3D
