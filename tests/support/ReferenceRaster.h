// ReferenceRaster.h: a plain reference rasteriser of triangles, for comparing the frames the
// stand-in GPU draws with what they must show. It is written for clarity, not speed, and shares
// no code with the GPU.
//
// Coordinates are window coordinates in pixels with y growing downwards (row 0 is the first
// row in memory); pixel (x, y) has its centre at (x + 1/2, y + 1/2). A pixel is covered when its
// centre lies inside the triangle, or on an edge that is a top edge (horizontal, the triangle
// below it) or a left edge (the triangle to its right): two triangles sharing an edge cover each
// pixel on it exactly once. Colours are interpolated perspective-correctly: with screen-space
// barycentrics l_i and the vertices' clip w_i, c = sum(l_i c_i / w_i) / sum(l_i / w_i). Depth
// (window z) is interpolated linearly in screen space.
//
// Lines and points (RasteriseLine, RasterisePoint) are drawn by rules of their own, given with
// them below.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gfxtest
{
struct RefVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f; // clip w
    float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// Calls `pixel` for every covered pixel inside [0, width) x [0, height), row by row, with its
// depth and colour; returns the number of pixels covered. A degenerate triangle covers none.
uint32_t RasteriseTriangle(
    const RefVertex& a, const RefVertex& b, const RefVertex& c, uint32_t width, uint32_t height,
    const std::function<void(uint32_t x, uint32_t y, float z, const float rgba[4])>& pixel);

// A line from a to b. Of width 0 it is the thin line of the diamond-exit rule: pixel (x, y) is
// drawn when the segment passes through the open diamond |px - cx| + |py - cy| < 1/2 around its
// centre and b lies outside that diamond, so that the segment leaves it (a strip's shared vertex
// is drawn by one of its two lines). Of width w > 0 it is the rectangle of width w centred on the
// segment, its ends at the endpoints: the centres whose distance t along the segment from a has
// 0 <= t < length and whose distance across it is below w / 2. A covered pixel's colour and
// depth are those of its centre's projection on the segment's line, perspective-correct for the
// colour (not clamped: a thin line's last pixels may lie a little past its ends). `ties`, when
// given, counts the centres that lie exactly on a boundary of the rule, which another tie rule
// could decide the other way.
uint32_t RasteriseLine(
    const RefVertex& a, const RefVertex& b, float width, uint32_t imageWidth, uint32_t imageHeight,
    const std::function<void(uint32_t x, uint32_t y, float z, const float rgba[4])>& pixel,
    uint32_t* ties = nullptr);

// A point of size s: the square of side s centred on it, the centres with
// x - s/2 <= cx < x + s/2 and y - s/2 <= cy < y + s/2, in the vertex's colour and depth. `ties`
// as for lines.
uint32_t RasterisePoint(
    const RefVertex& v, float size, uint32_t imageWidth, uint32_t imageHeight,
    const std::function<void(uint32_t x, uint32_t y, float z, const float rgba[4])>& pixel,
    uint32_t* ties = nullptr);

// An image of float colours, every pixel starting at `clear`.
struct RefImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<float> rgba; // four floats a pixel, row by row

    RefImage(uint32_t w, uint32_t h, const float clear[4]);
    float* At(uint32_t x, uint32_t y) { return &rgba[(size_t(y) * width + x) * 4]; }
    const float* At(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
    // Writes the triangle's colours over the image; returns the pixels covered.
    uint32_t Draw(const RefVertex& a, const RefVertex& b, const RefVertex& c);
    // The image as B8G8R8A8 words (each channel clamped and rounded to nearest).
    std::vector<uint32_t> Bgra8() const;
};
} // namespace gfxtest
