// g575_framebuffer.h: the window-system framebuffer binding and the render-target surfaces.
//
// When no framebuffer object is bound, GL draws into the buffers of the window-system drawable.
// g575BindLogicalFramebuffer maps each of the 8 GL draw buffers and the depth buffer onto one
// of the context's 18 buffer slots (0 back left, 1 front left, 2 back right, 3 front right,
// 4 depth, 7-9 auxiliary buffers 0-2, 10 and 11 the depth buffers of auxiliary buffers 0 and 1;
// 17 is the slot a draw buffer has before any selection and no buffer uses), makes or reuses a
// render-target surface for the slot and binds it to the state processor. A slot's surface is
// reused while the drawable keeps its size and the slot its format.
//
// A slot holds its surface-state handle (hw.surfaceStates), its 2D resource
// (hw.surfaceResources), the size it was made for (hw.surfacePairs) and its format
// (hw.surfaceWords); the resource carries its patch record (CResource::SetKernelAllocation),
// which the binding-table patch writer reads.
//
// The first rendering into the front buffer of a double-buffered window drawable tells the
// kernel driver that the drawable now has front-buffer contents, once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_commandbuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "GHAL3D/PatchRecords.h"
#include "GHAL3D/SRectangle.h"
#include "GHAL3D/SurfaceFormat.h"

// The record of one texture or render-target surface state (zero-filled, C allocator).
struct GHALSurfaceStateInfo
{
    uint32_t storageHandle; // the kernel's id of the storage (a slot or a kernel-object id)
    uint32_t layoutWords[2];
    uint32_t width; // of level 0
    uint32_t height;
    uint32_t depth;
    uint32_t faceCount;  // 6 for cube maps
    uint32_t firstLevel; // of the resident mipmap chain
    uint32_t lastLevel;
    uint32_t levelCount; // last - first + 1
    uint32_t surfaceFormat;
    uint32_t surfaceStateHandle; // 0 when making the surface state failed
    // A 1D, 2D, 3D or cube resource (a render target's is 2D); null when making it failed.
    GHAL3D::CSurface1DResource* resource;
    uint8_t inUse;     // a texture unit refers to the record
    uint32_t useCount; // times bound (1 after creation)
    int64_t serial;    // the key in the surface-record map
};
static_assert(offsetof(GHALSurfaceStateInfo, surfaceStateHandle) == 44, "");
static_assert(offsetof(GHALSurfaceStateInfo, resource) == 48, "");

// Slot numbers of the window buffers.
enum : uint32_t
{
    kG575SlotBackLeft = 0,
    kG575SlotFrontLeft = 1,
    kG575SlotBackRight = 2,
    kG575SlotFrontRight = 3,
    kG575SlotDepth = 4,
    kG575SlotAux0 = 7,
    kG575SlotAux1 = 8,
    kG575SlotAux2 = 9,
    kG575SlotAux0Depth = 10,
    kG575SlotAux1Depth = 11,
};

// Step 6 of the hardware-state update: binds the window-system buffers of the draw buffers and
// the depth buffer.
void g575BindLogicalFramebuffer(GLDContextRec* ctx);
// Selects the slot of draw buffer `drawBuffer` (0-7) from the host's draw buffer; a buffer the
// pixel format lacks keeps the slot it had.
void SelectGLColorBuffer(GLDContextRec* ctx, unsigned int drawBuffer);
// Selects the depth slot from the host's draw buffer 0.
void SelectGLDepthBuffer(GLDContextRec* ctx);
// The depth slot last selected.
uint32_t g575DepthSlot(const GLDContextRec* ctx);

// Fills `info` for a render target over storage `id` and makes its y-inverted 2D resource and
// surface state; the resource carries `patch`. Failure shows as a null resource (nothing made;
// `patch` stays the caller's) or a zero surface-state handle (the resource is made and holds
// `patch`).
void CreateGHALRenderTargetSurface(GLDContextRec* ctx, uint16_t id, unsigned int width,
                                   unsigned int height, GHAL3D::SURFACE_FORMAT format,
                                   GHALSurfaceStateInfo* info, RenderTargetPatchHeaderData* patch);
// Releases a render-target resource made above: its patch record and the resource.
void g575ReleaseRenderTargetResource(GHAL3D::CSurface2DResource*& resource);
// Releases every slot's surface state, resource and patch record.
void g575ReleaseWindowSlots(GLDContextRec* ctx);

// The drawing rectangle of a whole surface of width x height pixels: {0, width - 1, 0,
// height - 1}. Its maxima are the last pixel drawn, so a rectangle of {0, width, 0, height}
// would let primitives reach one column and one row past the surface.
inline GHAL3D::SRectangle<unsigned int> WholeSurfaceDrawingRectangle(unsigned int width,
                                                                     unsigned int height)
{
    return {0, width != 0 ? width - 1 : 0, 0, height != 0 ? height - 1 : 0};
}

// The rectangle {x, x + width, y, y + height} clamped to 0 and the maxima (left, right, top,
// bottom); whether it covers a non-zero area.
bool ClipRectangle(GHAL3D::SRectangle<int>& out, int x, int y, int width, int height, int maxWidth,
                   int maxHeight);
