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
