// g575_stategroups.h: the state groups of the hardware-state update: the host's GL state of one
// group, read by role, turned into setters of the context's public state processor.
//
// Each group runs at its step of glrUpdateHardwareState when the step's change bits are set,
// and makes its calls in a fixed order; nothing reaches the GPU here (the state processor keeps
// the values in its current software state context). Host GL enums become the state
// processor's numbers by the tables of the G575Map* functions; a value outside a table maps to
// the table's default (GL_ALWAYS, GL_ZERO, GL_FUNC_ADD, GL_COPY, GL_KEEP).
//
// Files by group: g575_stateblend.cpp (colour clamp, alpha test, blending, dither, logic op,
// write masks), g575_statedepth.cpp (depth test, depth offset, stencil and the early depth
// test), g575_stateraster.cpp (lines, points, polygons, shade model, fog) and
// g575_stateviewport.cpp (viewport, depth range, guard band, scissor).
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "GHAL3D/RenderStateTypes.h"

// ----- the groups, by the step of the hardware-state update that runs them -----
void g575UpdateColorClamp(GLDContextRec* ctx);                      // step 1
void g575UpdateAlphaTest(GLDContextRec* ctx);                       // step 7
void g575UpdateBlending(GLDContextRec* ctx);                        // step 8
void g575UpdateDepthTest(GLDContextRec* ctx);                       // step 9
void g575UpdateDither(GLDContextRec* ctx);                          // step 10
void g575UpdateFogFunction(GLDContextRec* ctx);                     // step 11
void g575UpdateFogConstants(GLDContextRec* ctx);                    // step 12
void g575UpdateLines(GLDContextRec* ctx, const uint32_t* dirty);    // step 13
void g575UpdateLogicOp(GLDContextRec* ctx);                         // step 14
void g575UpdateWriteMasks(GLDContextRec* ctx);                      // step 15
void g575UpdatePoints(GLDContextRec* ctx);                          // step 16
void g575UpdatePolygons(GLDContextRec* ctx, const uint32_t* dirty); // step 17
void g575UpdateScissor(GLDContextRec* ctx);                         // step 18
void g575UpdateShadeModel(GLDContextRec* ctx);                      // step 19
void g575UpdateStencil(GLDContextRec* ctx);                         // step 20
void g575UpdateViewport(GLDContextRec* ctx);                        // step 22

// The depth offset of the polygon step (after the front winding, before culling).
void g575UpdateDepthOffset(GLDContextRec* ctx);

// ----- enumeration maps -----
GHAL3D::RENDERSTATE_COMPARE_FUNCTION G575MapCompareFunction(uint32_t gl);
GHAL3D::RENDERSTATE_BLEND_FACTOR G575MapBlendFactor(uint32_t gl);
GHAL3D::RENDERSTATE_BLEND_FUNCTION G575MapBlendEquation(uint32_t gl);
GHAL3D::RENDERSTATE_LOGICOPFUNCTION G575MapLogicOp(uint32_t gl);
GHAL3D::RENDERSTATE_STENCIL_OPERATION G575MapStencilOperation(uint32_t gl);

// The depth-buffer kind of the current render target (mode word bits 24-25): 0 none, 1 and 2
// depth only, 3 depth and stencil.
uint32_t g575DepthBufferKind(const GLDContextRec* ctx);
// The back-face stencil entry in force (1 or 2): 1 when bit 2 of the stencil flags is set.
uint32_t g575StencilBackEntry(const GLDHostStateRec* host);
// An inclusive rectangle of window rows and columns.
struct G575WindowRect
{
    int32_t x0;
    int32_t x1;
    int32_t y0;
    int32_t y1;
};
// A host box (x, y, width, height) as an inclusive rectangle, turned top-down with the y-flip
// on a render target `height` rows high.
G575WindowRect g575WindowBox(const int32_t box[4], bool flip, int32_t height);
// A coordinate clamped to a size: negative values become 0, values at or beyond it size - 1.
int32_t g575ClampToSize(int32_t value, int32_t size);
// The first edge of a scissor clipped to a viewport along one axis: the viewport's first edge
// when the scissor starts before it, else the scissor's when it starts at most one past the
// viewport's last edge, else the viewport's last edge.
int32_t g575ClipFirstEdge(int32_t scissor, int32_t viewportFirst, int32_t viewportLast);
// The drawn rectangle of a host viewport box: the window box with negative edges at 0, and with
// the scissor on, the clamped scissor clipped to it (its last edges doubled when `doubled`). A
// scissor wholly outside the viewport ends with its right edge left of its left one (or bottom
// above top), which draws nothing.
G575WindowRect g575ScissorInViewport(const int32_t viewportBox[4], bool flip, int32_t height,
                                     const G575WindowRect& clamped, bool scissor, bool doubled);
// Sets the scissor rectangle for the drawn colour outputs (output 0 only for a framebuffer with
// depth or stencil alone), the rule of the clears and the primitive buffers.
void g575SetDrawnScissorRectangles(GLDContextRec* ctx, const G575WindowRect& r);

// The host configuration record's y-flip bit: window rows are stored top-down.
bool g575ConfigYFlip(const GLDContextRec* ctx);
// Whether the current render target's rows are stored top-down: the window's with the y-flip
// bit; a framebuffer object's never (its row 0 is its attachments' row 0, GL's bottom row).
bool g575TargetYFlip(const GLDContextRec* ctx);
