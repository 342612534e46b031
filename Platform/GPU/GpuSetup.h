// GpuSetup.h: the stand-in GPU's clip and setup stages: what the clip unit does with a
// primitive, the setup (strips-and-fans) unit's fixed function and its thread. Private to
// Platform/GPU.
//
// Clipping. The clip unit's record decides a primitive's way (dword 5 bits 15:13, the clip
// mode):
//   - a clip unit the pipelined pointers leave off, and accept all (4): the vertices pass
//     through unchanged; reject all (3): the primitive is dropped;
//   - normal clipping (0, or family 7's form of it, 5): with none of the viewport XY, viewport
//     Z and guard-band tests enabled (dword 5 bits 28, 27, 26) every primitive is trivially
//     accepted; otherwise the clip test runs on the vertices' clip-space positions (dwords
//     8-11 of their entries: the vertex header's 4D position, repeated in dwords 12-15, ahead
//     of the elements the clipper kernel reads its own copy of the position from): x and y against
//     the guard band of the clipper viewport (dword 6 bits 31:5; minimum x, maximum x, minimum y,
//     maximum y) with the guard-band test, else against -1 to 1 with the viewport XY test; z from 0
//     to 1 with the viewport Z test. A primitive inside every tested plane passes, one whose
//     vertices all lie beyond one plane is dropped, and any other goes to the clipper thread
//     (GpuClip.h), as every primitive does in clip all (1); the points, lines and triangles it
//     emits are drawn from their clip entries.
// Any other mode ends the buffer with the reason. Rectangle-list rectangles never reach the
// clipper thread (the driver builds no clipper kernel for rectangle lists): one that the clip
// test trivially rejects is dropped, every other one, in clip all too, passes unclipped, and
// the drawing rectangle and the scissor bound its pixels. Every unit (vertex, clip, setup,
// pixel) reads its constant URB data from the command streamer's constant entry (ReadConstants,
// GpuUrb.h); a read without a constant buffer ends the buffer.
//
// The setup fixed function. A vertex's position is dwords 4-7 of its URB entry (the vertex
// header: x/w, y/w, z/w, 1/w); with the viewport transform on (setup record dword 5 bit 1) x,
// y and z go through the setup viewport record the record's dword 5 bits 31:5 point to (m00,
// m11, m22, m30, m31, m32: x' = m00 x + m30, y' = m11 y + m31, z' = m22 z + m32), else they are
// screen space already. Primitives: point lists (1), line lists (2) and strips (3), triangle
// lists (4), strips (5) and fans (6), rectangle lists (15). A triangle of zero area or a line
// of zero length is dropped before its thread.
//
// Points and lines. A point is the square of the point width (dword 7 bits 10:0, in eighths of
// a pixel, with bit 11 saying the width comes from there; a width from the vertex header is
// not modelled) centred on it; its setup thread sets it up as the triangle of the square's
// upper-left, lower-right and lower-left corners, every vertex the point's entry (so its
// attributes have no slopes and a point-sprite coordinate of (0, 0), (1, 1), (0, 1) at them
// runs over the square). A line is the rectangle of the line width (dword 6 bits 27:24, in
// halves of a pixel; code 0 is not modelled) along it; its thread gets its two vertices.
// Points and lines are front-facing unless the clipper thread emits them as back-facing, and
// only triangles and rectangles are culled.
//
// Facing. The determinant dx0 dy2 - dx2 dy0 of the screen positions (x right, y down) is
// positive for a primitive whose vertices run clockwise on the screen. The setup record's
// front winding (dword 5 bit 0) names the front faces: 0 the clockwise ones, 1 the
// counter-clockwise ones; a primitive of the other winding is back-facing. A rectangle-list
// rectangle faces as its three corners run (the clears send right-bottom, left-bottom,
// left-top: clockwise, front-facing under winding 0). Cull mode (dword 6 bits 30:29): 0 both
// draws none, 1 none draws every primitive, 2 front draws the back-facing ones, 3 back the
// front-facing ones. The facing goes to the setup thread (r1.0 bit 17 set for a back-facing
// primitive) and to the stencil test, which takes the back face's state for back-facing
// pixels when the record enables double-sided stencil.
//
// The setup thread, one per primitive that is drawn, gets:
//   - r0: dword 0 the URB handle of a fresh setup entry (the kernel writes its coefficients
//     there with r0 as the write's header), the rest zero;
//   - r1: dword 1 the provoking vertex (0), dword 2 the determinant dx0 dy2 - dx2 dy0, dwords
//     3-6 delta X0 = x1 - x0, delta X2 = x2 - x0, delta Y0 = y1 - y0, delta Y2 = y2 - y0 (the
//     deltas the plane equations need: c_x = (da1 dy2 - da2 dy0) / det and c_y = (da2 dx0 -
//     da1 dx2) / det make a0 + c_x (x - x0) + c_y (y - y0) the attribute's plane); for a line
//     delta X2 and delta Y2 are 0 and the determinant is dx0^2 + dy0^2, which makes the line
//     kernel's (a1 - a0) dX0 / det and (a1 - a0) dY0 / det the attribute's gradient along
//     it; dword 0 bit 17 set for a back-facing primitive, every other bit zero;
//   - r2: Z0, 1/W0, Z1, 1/W1, Z2, 1/W2 of the vertices (screen-space z; zero past a line's
//     two);
//   - from the record's payload start register (dword 3 bits 3:0): the constant URB read
//     (dword 3 bits 30:25 its length), then each vertex in turn: its vertex URB read (dword 3
//     bits 16:11 length, 9:4 offset; two vertices for a line), counted in 32-byte registers of the
//     vertex's entry (the register stride the setup kernel addresses vertices by);
//   - every other register zero, all eight channels enabled.
// A read over r0-r2 or past the last register is not modelled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/GPU/EUInterpreter.h"
#include "Platform/GPU/GpuRaster.h"
#include "Platform/GPU/GpuUrb.h"

namespace PlatformGPU
{
// A vertex of a primitive on its way to the setup thread.
struct SetupVertex
{
    uint32_t handle = 0; // its URB entry
    RasterVertex screen;
    float inverseW = 1.0f;
};

// Whether the primitive of the three screen vertices is back-facing under the setup record's
// dword 5 (bit 0 the front winding); a primitive of zero area is neither.
bool BackFacing(const RasterVertex v[3], uint32_t sfDw5);

// The setup thread's r1 and r2 for a primitive's vertices (eight dwords each): three for a
// triangle or a point's corners, two for a line.
void SetupPayload(const SetupVertex* v, uint32_t count, bool backFacing, uint32_t r1[8],
                  uint32_t r2[8]);

// Runs the setup unit's kernel (`bytes` bytes) for the primitive of `count` vertices (3 or 2)
// whose entries are in the URB unit `vertexUnit`, with the constant registers the record reads (8
// dwords each), writing into the setup entry `output`; false, with the reason, for a payload the
// GPU does not model or a thread that fails or does not end.
bool RunSetupThread(gfxtest::CEUInterpreter& eu, Urb& urb, uint32_t vertexUnit, uint32_t recordDw3,
                    const void* kernel, size_t bytes, const SetupVertex* v, uint32_t count,
                    bool backFacing, const std::vector<uint32_t>& constants, uint32_t output,
                    std::string& error);

// The setup entry's coefficient rows as the pixel thread receives them. The setup thread
// writes a pair of attributes (records 2k and 2k + 1, the position first) into three 32-byte
// rows from row 3k: the X coefficients, the Y coefficients and the constant terms, the first
// attribute's four channels in dwords 0-3 and the second's in 4-7. The windower hands each
// attribute to the pixel thread as two registers, channels 0 and 1, then 2 and 3, each channel
// as its plane {Cx, Cy, 0, C0} for a plane instruction. A kernel set up for barycentric
// interpolation writes the pairs after the first as v1 - v0, v2 - v0 and v0 in the same three
// rows; they travel in the same places, and the pixel kernel's plane instruction over its
// barycentric coordinates (in place of pixel offsets) gives v0 + b1 (v1 - v0) + b2 (v2 - v0).
// Fills `registers` registers (eight
// dwords each) of that sequence from register `offset` (the record's setup read: offset 1
// skips the position's x and y and starts at its Z and 1/W planes); false, with the reason,
// for a read past the setup entry.
constexpr uint32_t kSetupPairRows = 3; // the URB write stride of the family's setup kernel
bool SetupPayloadRegisters(Urb& urb, uint32_t setupEntry, uint32_t offset, uint32_t registers,
                           uint32_t* out, std::string& error);
} // namespace PlatformGPU
