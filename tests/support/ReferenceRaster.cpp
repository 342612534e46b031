// ReferenceRaster.cpp: the reference rasteriser's edge functions, fill rule and interpolation.
#include "support/ReferenceRaster.h"

#include <algorithm>
#include <cmath>

namespace gfxtest
{
namespace
{
// Twice the signed area of (a, b, p): positive when p lies on the side of the edge a -> b
// that a triangle of positive orientation has inside.
double Edge(double ax, double ay, double bx, double by, double px, double py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// With the triangle oriented positively, a -> b is a top edge when it runs horizontally to the
// right (the triangle below it) and a left edge when it runs upwards.
bool TopLeft(const RefVertex& a, const RefVertex& b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    return (dy == 0.0 && dx > 0.0) || dy < 0.0;
}

uint8_t Byte(float v)
{
    if (!(v > 0.0f))
    {
        return 0;
    }
    return v >= 1.0f ? 255 : uint8_t(std::lround(v * 255.0f));
}
} // namespace

uint32_t RasteriseTriangle(
    const RefVertex& a, const RefVertex& b0, const RefVertex& c0, uint32_t width, uint32_t height,
    const std::function<void(uint32_t x, uint32_t y, float z, const float rgba[4])>& pixel)
{
    const double area = Edge(a.x, a.y, b0.x, b0.y, c0.x, c0.y);
    if (area == 0.0)
    {
        return 0;
    }
    const RefVertex& b = area > 0.0 ? b0 : c0;
    const RefVertex& c = area > 0.0 ? c0 : b0;
    const double total = std::fabs(area);
    const bool ruleBC = TopLeft(b, c), ruleCA = TopLeft(c, a), ruleAB = TopLeft(a, b);
    uint32_t covered = 0;
    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            const double px = x + 0.5, py = y + 0.5;
            const double ea = Edge(b.x, b.y, c.x, c.y, px, py); // weight of a
            const double eb = Edge(c.x, c.y, a.x, a.y, px, py); // weight of b
            const double ec = Edge(a.x, a.y, b.x, b.y, px, py); // weight of c
            const bool inside = (ea > 0.0 || (ea == 0.0 && ruleBC)) &&
                                (eb > 0.0 || (eb == 0.0 && ruleCA)) &&
                                (ec > 0.0 || (ec == 0.0 && ruleAB));
            if (!inside)
            {
                continue;
            }
            const double l[3] = {ea / total, eb / total, ec / total};
            const RefVertex* v[3] = {&a, &b, &c};
            double denominator = 0.0;
            double numerator[4] = {};
            double z = 0.0;
            for (int i = 0; i < 3; ++i)
            {
                const double q = l[i] / v[i]->w;
                denominator += q;
                z += l[i] * v[i]->z;
                for (int k = 0; k < 4; ++k)
                {
                    numerator[k] += q * v[i]->rgba[k];
                }
            }
            float rgba[4];
            for (int k = 0; k < 4; ++k)
            {
                rgba[k] = float(numerator[k] / denominator);
            }
            pixel(x, y, float(z), rgba);
            ++covered;
        }
    }
    return covered;
}

RefImage::RefImage(uint32_t w, uint32_t h, const float clear[4])
    : width(w), height(h), rgba(size_t(w) * h * 4)
{
    for (size_t p = 0; p < size_t(w) * h; ++p)
    {
        std::copy(clear, clear + 4, &rgba[p * 4]);
    }
}

uint32_t RefImage::Draw(const RefVertex& a, const RefVertex& b, const RefVertex& c)
{
    return RasteriseTriangle(a, b, c, width, height,
                             [this](uint32_t x, uint32_t y, float, const float colour[4])
                             { std::copy(colour, colour + 4, At(x, y)); });
}

std::vector<uint32_t> RefImage::Bgra8() const
{
    std::vector<uint32_t> words(size_t(width) * height);
    for (size_t p = 0; p < words.size(); ++p)
    {
        const float* c = &rgba[p * 4];
        words[p] = uint32_t(Byte(c[3])) << 24 | uint32_t(Byte(c[0])) << 16 |
                   uint32_t(Byte(c[1])) << 8 | Byte(c[2]);
    }
    return words;
}
} // namespace gfxtest
