// GpuRaster.cpp: coverage of triangles and rectangles with the top-left rule, and the dispatch
// blocks of the covered pixels.
#include "Platform/GPU/GpuRaster.h"

#include <algorithm>
#include <cmath>

namespace PlatformGPU
{
namespace
{
constexpr int64_t kSubpixels = 256; // fixed-point steps per pixel
// Coordinates past this many pixels are clamped: no drawing rectangle reaches them, and the
// edge products stay inside 64 bits.
constexpr float kLimit = 1 << 20;

int64_t Snap(float value)
{
    if (!(value == value))
    {
        return 0; // NaN
    }
    const float clamped = std::min(std::max(value, -kLimit), kLimit);
    return static_cast<int64_t>(std::llround(static_cast<double>(clamped) * kSubpixels));
}

int64_t Centre(uint32_t pixel)
{
    return static_cast<int64_t>(pixel) * kSubpixels + kSubpixels / 2;
}
} // namespace

RasterShape RasterShape::Triangle(const RasterVertex v[3])
{
    RasterShape shape;
    for (int i = 0; i < 3; ++i)
    {
        shape.m_V[i] = v[i];
        shape.m_X[i] = Snap(v[i].x);
        shape.m_Y[i] = Snap(v[i].y);
    }
    const int64_t area = (shape.m_X[1] - shape.m_X[0]) * (shape.m_Y[2] - shape.m_Y[0]) -
                         (shape.m_Y[1] - shape.m_Y[0]) * (shape.m_X[2] - shape.m_X[0]);
    shape.m_Empty = area == 0;
    shape.m_Sign = area > 0 ? 1 : -1;
    return shape;
}

RasterShape RasterShape::Rectangle(const RasterVertex v[3])
{
    RasterShape shape = Triangle(v);
    shape.m_Rectangle = true;
    const PixelRect r = RectangleOf(v);
    shape.m_Empty = r.x0 >= r.x1 || r.y0 >= r.y1;
    return shape;
}

RasterShape RasterShape::ThinLine(const RasterVertex v[2])
{
    // The end repeated as the third vertex: the bounds are the segment's box.
    const RasterVertex three[3] = {v[0], v[1], v[1]};
    RasterShape shape = Triangle(three);
    shape.m_ThinLine = true;
    shape.m_Empty = shape.m_X[0] == shape.m_X[1] && shape.m_Y[0] == shape.m_Y[1];
    return shape;
}

bool RasterShape::CoversThinLine(int64_t px, int64_t py) const
{
    constexpr int64_t kHalf = kSubpixels / 2; // the diamond's radius
    const int64_t ax = m_X[0] - px, ay = m_Y[0] - py;
    const int64_t bx = m_X[1] - px, by = m_Y[1] - py;
    if (std::llabs(bx) + std::llabs(by) < kHalf)
    {
        return false; // the segment ends inside the diamond
    }
    if (std::llabs(ax) + std::llabs(ay) < kHalf)
    {
        return true; // it starts inside and ends outside
    }
    // |X| + |Y| along the segment is convex and piecewise linear: past its ends it is least where
    // X = 0 or Y = 0. Where X = 0 (t = -ax / dx) it is |ay dx - ax dy| / |dx|, compared with the
    // radius multiplied by |dx| to stay exact.
    const int64_t dx = m_X[1] - m_X[0], dy = m_Y[1] - m_Y[0];
    auto within = [](int64_t along, int64_t across, int64_t dAlong, int64_t dAcross)
    {
        if (dAlong == 0 || (along > 0) == (dAlong > 0) || std::llabs(along) > std::llabs(dAlong))
        {
            return false; // the segment does not reach along = 0
        }
        return std::llabs(across * dAlong - along * dAcross) < kHalf * std::llabs(dAlong);
    };
    return within(ax, ay, dx, dy) || within(ay, ax, dy, dx);
}

PixelRect RectangleOf(const RasterVertex v[3])
{
    int64_t x0 = Snap(v[0].x), x1 = x0, y0 = Snap(v[0].y), y1 = y0;
    for (int i = 1; i < 3; ++i)
    {
        x0 = std::min(x0, Snap(v[i].x));
        x1 = std::max(x1, Snap(v[i].x));
        y0 = std::min(y0, Snap(v[i].y));
        y1 = std::max(y1, Snap(v[i].y));
    }
    // The first pixel whose centre is at or past an edge: ceil((edge - half) / step).
    auto first = [](int64_t edge) -> uint32_t
    {
        const int64_t shifted = edge - kSubpixels / 2;
        if (shifted <= 0)
        {
            return 0;
        }
        return static_cast<uint32_t>((shifted + kSubpixels - 1) / kSubpixels);
    };
    PixelRect r;
    r.x0 = first(x0);
    r.x1 = first(x1);
    r.y0 = first(y0);
    r.y1 = first(y1);
    return r;
}

RasterShape PointShape(const RasterVertex& v, float width)
{
    const float h = width / 2;
    const RasterVertex corners[3] = {
        {v.x + h, v.y + h, v.z}, {v.x - h, v.y + h, v.z}, {v.x - h, v.y - h, v.z}};
    return RasterShape::Rectangle(corners);
}

std::vector<RasterShape> LineShapes(const RasterVertex v[2], float width)
{
    const double dx = double(v[1].x) - v[0].x, dy = double(v[1].y) - v[0].y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0))
    {
        return {};
    }
    if (width == 0.0f)
    {
        return {RasterShape::ThinLine(v)};
    }
    // Half the width along the unit normal (-dy, dx) / length.
    const float nx = static_cast<float>(-dy / length * width / 2);
    const float ny = static_cast<float>(dx / length * width / 2);
    const RasterVertex a = {v[0].x + nx, v[0].y + ny, v[0].z};
    const RasterVertex b = {v[0].x - nx, v[0].y - ny, v[0].z};
    const RasterVertex c = {v[1].x - nx, v[1].y - ny, v[1].z};
    const RasterVertex d = {v[1].x + nx, v[1].y + ny, v[1].z};
    const RasterVertex first[3] = {a, b, c};
    const RasterVertex second[3] = {a, c, d};
    return {RasterShape::Triangle(first), RasterShape::Triangle(second)};
}

bool RasterShape::Covers(uint32_t x, uint32_t y) const
{
    if (m_Empty)
    {
        return false;
    }
    const int64_t px = Centre(x);
    const int64_t py = Centre(y);
    if (m_ThinLine)
    {
        return CoversThinLine(px, py);
    }
    if (m_Rectangle)
    {
        const int64_t x0 = std::min({m_X[0], m_X[1], m_X[2]});
        const int64_t x1 = std::max({m_X[0], m_X[1], m_X[2]});
        const int64_t y0 = std::min({m_Y[0], m_Y[1], m_Y[2]});
        const int64_t y1 = std::max({m_Y[0], m_Y[1], m_Y[2]});
        return px >= x0 && px < x1 && py >= y0 && py < y1;
    }
    for (int i = 0; i < 3; ++i)
    {
        const int j = (i + 1) % 3;
        const int64_t dx = m_X[j] - m_X[i];
        const int64_t dy = m_Y[j] - m_Y[i];
        // Positive inside; its gradient (-dy, dx) x sign points into the triangle.
        const int64_t e = m_Sign * (dx * (py - m_Y[i]) - dy * (px - m_X[i]));
        if (e > 0)
        {
            continue;
        }
        if (e < 0)
        {
            return false;
        }
        const int64_t gx = -m_Sign * dy;
        const int64_t gy = m_Sign * dx;
        const bool left = gx > 0;
        const bool top = gx == 0 && gy > 0;
        if (!left && !top)
        {
            return false;
        }
    }
    return true;
}

float RasterShape::Depth(uint32_t x, uint32_t y) const
{
    // The plane through the three vertices, in the setup's deltas.
    const double dx0 = double(m_V[1].x) - m_V[0].x, dx2 = double(m_V[2].x) - m_V[0].x;
    const double dy0 = double(m_V[1].y) - m_V[0].y, dy2 = double(m_V[2].y) - m_V[0].y;
    if (m_ThinLine)
    {
        const double squared = dx0 * dx0 + dy0 * dy0;
        const double t = ((x + 0.5 - m_V[0].x) * dx0 + (y + 0.5 - m_V[0].y) * dy0) / squared;
        return static_cast<float>(m_V[0].z + t * (double(m_V[1].z) - m_V[0].z) + m_DepthOffset);
    }
    const double det = dx0 * dy2 - dx2 * dy0;
    if (det == 0.0)
    {
        return m_V[0].z + m_DepthOffset;
    }
    const double d1 = double(m_V[1].z) - m_V[0].z, d2 = double(m_V[2].z) - m_V[0].z;
    const double cx = (d1 * dy2 - d2 * dy0) / det;
    const double cy = (d2 * dx0 - d1 * dx2) / det;
    return static_cast<float>(m_V[0].z + cx * (x + 0.5 - m_V[0].x) + cy * (y + 0.5 - m_V[0].y) +
                              m_DepthOffset);
}

float RasterShape::DepthSlope() const
{
    const double dx0 = double(m_V[1].x) - m_V[0].x, dx2 = double(m_V[2].x) - m_V[0].x;
    const double dy0 = double(m_V[1].y) - m_V[0].y, dy2 = double(m_V[2].y) - m_V[0].y;
    const double det = dx0 * dy2 - dx2 * dy0;
    if (m_ThinLine || det == 0.0)
    {
        return 0.0f;
    }
    const double d1 = double(m_V[1].z) - m_V[0].z, d2 = double(m_V[2].z) - m_V[0].z;
    const double cx = (d1 * dy2 - d2 * dy0) / det;
    const double cy = (d2 * dx0 - d1 * dx2) / det;
    return static_cast<float>(std::max(std::fabs(cx), std::fabs(cy)));
}

PixelRect RasterShape::Bounds(const PixelRect& clip) const
{
    PixelRect r;
    if (m_Empty)
    {
        return r;
    }
    RasterVertex corners[3];
    for (int i = 0; i < 3; ++i)
    {
        corners[i] = m_V[i];
    }
    // The pixels whose centres the vertices' box holds, one more each way for the edges.
    PixelRect box = RectangleOf(corners);
    box.x0 = box.x0 > 0 ? box.x0 - 1 : 0;
    box.y0 = box.y0 > 0 ? box.y0 - 1 : 0;
    box.x1 += 1;
    box.y1 += 1;
    r.x0 = std::max(box.x0, clip.x0);
    r.y0 = std::max(box.y0, clip.y0);
    r.x1 = std::min(box.x1, clip.x1);
    r.y1 = std::min(box.y1, clip.y1);
    if (r.x0 >= r.x1 || r.y0 >= r.y1)
    {
        r = PixelRect();
    }
    return r;
}

std::vector<PixelBlock> RasterShape::Blocks(const PixelRect& clip, unsigned int width) const
{
    std::vector<PixelBlock> blocks;
    const PixelRect r = Bounds(clip);
    if (r.x0 >= r.x1)
    {
        return blocks;
    }
    const uint32_t subspans = width / 4;
    for (uint32_t y = r.y0 & ~1u; y < r.y1; y += 2)
    {
        for (uint32_t x = r.x0 & ~1u; x < r.x1; x += 2 * subspans)
        {
            PixelBlock block;
            block.x = x;
            block.y = y;
            for (uint32_t s = 0; s < subspans; ++s)
            {
                for (uint32_t p = 0; p < 4; ++p)
                {
                    const uint32_t px = x + 2 * s + (p & 1);
                    const uint32_t py = y + (p >> 1);
                    if (px >= r.x0 && px < r.x1 && py >= r.y0 && py < r.y1 && Covers(px, py))
                    {
                        block.mask |= 1u << (4 * s + p);
                    }
                }
            }
            if (block.mask != 0)
            {
                blocks.push_back(block);
            }
        }
    }
    return blocks;
}
} // namespace PlatformGPU
