// GpuRaster.h: the stand-in GPU's rasteriser: which pixels a triangle or a rectangle-list
// rectangle covers, inside a clip rectangle (the drawing rectangle, narrowed by the scissor
// when the setup record enables it), gathered into the 2 x 2 subspans the windower dispatches.
//
// Positions are screen-space pixels (x right, y down), snapped to 1/256 of a pixel as the
// hardware's fixed-point setup does; a pixel is sampled at its centre (x + 0.5, y + 0.5).
//   - Triangle: a pixel is covered when its centre lies inside all three edges, or on an edge
//     that is a top edge (horizontal, the triangle below it) or a left edge (the triangle to
//     its right): the top-left fill rule. Two triangles that share an edge therefore never
//     both cover a pixel on it. A triangle of zero area covers nothing; both windings draw.
//   - Rectangle (a rectangle list's three corners, the fourth implied): the centres with
//     left <= x < right and top <= y < bottom, left and top being the smaller coordinates.
//   - Point of width w (PointShape): the square of side w centred on it, as a rectangle: the
//     centres with x - w/2 <= cx < x + w/2, and the same in y.
//   - Line of width w (LineShapes): the rectangle of width w centred on the segment, its ends
//     at the endpoints, as two triangles sharing a diagonal (so the fill rule covers each
//     pixel of it once); a line of zero length covers nothing.
//   - Line of width 0, the thin line (RasterShape::ThinLine): the diamond-exit rule. A pixel is
//     covered when the segment passes through the open diamond |x - cx| + |y - cy| < 1/2
//     around its centre and its end point lies outside that diamond: the segment leaves the
//     diamond. The pixel whose diamond holds the end point is therefore not drawn, and of two
//     lines sharing a vertex exactly one draws the pixel around it. A segment that only
//     touches a diamond's boundary, or ends on it, does not cover that pixel.
// The depth of a covered pixel is the plane through the three vertices' z at its centre (for
// the thin line, the z of the centre's projection on the segment's line).
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/GPU/GpuPixels.h"

namespace PlatformGPU
{
// A vertex as the rasteriser takes it: screen x, y and depth z.
struct RasterVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// One dispatch block: the upper-left pixel of its first subspan (even x and y) and the mask
// of its covered pixels, channel 4s + p for pixel p (upper-left, upper-right, lower-left,
// lower-right) of subspan s; subspans lie side by side.
struct PixelBlock
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t mask = 0;
};

class RasterShape
{
public:
    static RasterShape Triangle(const RasterVertex v[3]);
    static RasterShape Rectangle(const RasterVertex v[3]);
    static RasterShape ThinLine(const RasterVertex v[2]);

    bool Covers(uint32_t x, uint32_t y) const;
    // The plane of the vertices' depth at the centre of pixel (x, y), plus the depth offset.
    float Depth(uint32_t x, uint32_t y) const;
    // The largest of |dz/dx| and |dz/dy| of the depth plane (0 for a shape without one).
    float DepthSlope() const;
    // An offset every pixel's depth takes (the global depth offset of a triangle).
    void SetDepthOffset(float offset) { m_DepthOffset = offset; }
    // The smallest rectangle of pixels holding every covered pixel, inside `clip`.
    PixelRect Bounds(const PixelRect& clip) const;

    // Blocks of `width` / 4 subspans (8, 16 or 32 pixels) with at least one covered pixel
    // inside `clip`, in rows from the top, left to right.
    std::vector<PixelBlock> Blocks(const PixelRect& clip, unsigned int width) const;

private:
    bool CoversThinLine(int64_t px, int64_t py) const;

    bool m_Rectangle = false;
    bool m_ThinLine = false;
    bool m_Empty = false;
    int64_t m_X[3] = {};
    int64_t m_Y[3] = {};
    // Edge i runs from vertex i to vertex i + 1; its sign makes the inside positive.
    int64_t m_Sign = 1;
    RasterVertex m_V[3];
    float m_DepthOffset = 0.0f;
};

// The rectangle a rectangle list's three corners give, as whole pixels (the centres inside).
PixelRect RectangleOf(const RasterVertex v[3]);

RasterShape PointShape(const RasterVertex& v, float width);
// Width 0 gives the thin line.
std::vector<RasterShape> LineShapes(const RasterVertex v[2], float width);
} // namespace PlatformGPU
