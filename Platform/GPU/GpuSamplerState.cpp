// GpuSamplerState.cpp: textures for the sampler messages from surface states and sampler-state
// records, with nearest and linear filtering and the address modes.
#include "Platform/GPU/GpuSamplerState.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace PlatformGPU
{
namespace
{
using Texel = std::array<uint32_t, 5>;

uint32_t Bits(uint32_t word, uint32_t high, uint32_t low)
{
    return (word >> low) & ((1u << (high - low + 1)) - 1);
}

uint32_t FloatBits(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

float Unpack(uint32_t word, uint32_t shift, uint32_t bits)
{
    const uint32_t max = (1u << bits) - 1;
    return static_cast<float>((word >> shift) & max) / static_cast<float>(max);
}

bool SampledFormat(uint32_t format)
{
    switch (format)
    {
    case 0:
    case 192:
    case 199:
    case 233:
    case 235:
    case 256:
    case 258:
        return true;
    default:
        return false;
    }
}

// Texel (x, y) of level 0 of the surface as four floats.
std::array<float, 4> Read(const Surface& s, uint32_t x, uint32_t y)
{
    const uint8_t* p = s.bytes + uint64_t(y) * s.pitch + uint64_t(x) * s.bytesPerPixel;
    std::array<float, 4> c = {0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t w = 0;
    switch (s.format)
    {
    case 0:
        std::memcpy(c.data(), p, 16);
        break;
    case 192:
    case 233:
        std::memcpy(&w, p, 4);
        c = {Unpack(w, 16, 8), Unpack(w, 8, 8), Unpack(w, 0, 8),
             s.format == 192 ? Unpack(w, 24, 8) : 1.0f};
        break;
    case 199:
    case 235:
        std::memcpy(&w, p, 4);
        c = {Unpack(w, 0, 8), Unpack(w, 8, 8), Unpack(w, 16, 8),
             s.format == 199 ? Unpack(w, 24, 8) : 1.0f};
        break;
    case 256:
        std::memcpy(&w, p, 2);
        c = {Unpack(w, 11, 5), Unpack(w, 5, 6), Unpack(w, 0, 5), 1.0f};
        break;
    case 258:
        std::memcpy(&w, p, 2);
        c = {Unpack(w, 10, 5), Unpack(w, 5, 5), Unpack(w, 0, 5), Unpack(w, 15, 1)};
        break;
    default:
        break;
    }
    return c;
}

// The texel index of integer coordinate i on an axis of `extent` texels; false: the border.
bool Address(uint32_t mode, int64_t i, uint32_t extent, uint32_t& at)
{
    const int64_t e = extent;
    switch (mode)
    {
    case 0: // wrap
        at = uint32_t(((i % e) + e) % e);
        return true;
    case 1: // mirror
    {
        const int64_t m = ((i % (2 * e)) + 2 * e) % (2 * e);
        at = uint32_t(m < e ? m : 2 * e - 1 - m);
        return true;
    }
    case 4: // clamp to the border colour
        if (i < 0 || i >= e)
        {
            return false;
        }
        at = uint32_t(i);
        return true;
    case 5: // mirror once
    {
        const int64_t j = i < 0 ? -1 - i : i;
        at = uint32_t(j >= e ? e - 1 : j);
        return true;
    }
    default: // 2: clamp to the edge
        at = uint32_t(i < 0 ? 0 : i >= e ? e - 1 : i);
        return true;
    }
}

// floor(v) kept far inside int64 (NaN 0).
int64_t FloorOf(double v)
{
    if (!(v == v))
    {
        return 0;
    }
    const double f = std::floor(v);
    return f < -1e12 ? -1000000000000LL : f > 1e12 ? 1000000000000LL : int64_t(f);
}

struct Sampler
{
    Surface surface;
    uint32_t filter = 0;    // the magnification filter
    uint32_t modes[2] = {}; // u, v
    std::array<float, 4> border = {};

    std::array<float, 4> Tap(int64_t x, int64_t y) const
    {
        uint32_t ax = 0, ay = 0;
        if (!Address(modes[0], x, surface.width, ax) || !Address(modes[1], y, surface.height, ay))
        {
            return border;
        }
        return Read(surface, ax, ay);
    }

    Texel Answer(const std::array<float, 4>& c) const
    {
        return {FloatBits(c[0]), FloatBits(c[1]), FloatBits(c[2]), FloatBits(c[3]), 0};
    }

    Texel Sample(const float* coordinates, const int* offsets) const
    {
        const double u = double(coordinates[0]) * surface.width;
        const double v = double(coordinates[1]) * surface.height;
        if (filter == 0)
        {
            return Answer(Tap(FloorOf(u) + offsets[0], FloorOf(v) + offsets[1]));
        }
        const double a = u - 0.5 + offsets[0], b = v - 0.5 + offsets[1];
        const int64_t x0 = FloorOf(a), y0 = FloorOf(b);
        const float fx = float(a - double(x0)), fy = float(b - double(y0));
        const std::array<float, 4> t00 = Tap(x0, y0), t10 = Tap(x0 + 1, y0), t01 = Tap(x0, y0 + 1),
                                   t11 = Tap(x0 + 1, y0 + 1);
        std::array<float, 4> c;
        for (uint32_t k = 0; k < 4; ++k)
        {
            const float top = t00[k] + fx * (t10[k] - t00[k]);
            const float bottom = t01[k] + fx * (t11[k] - t01[k]);
            c[k] = top + fy * (bottom - top);
        }
        return Answer(c);
    }
};
} // namespace

gfxtest::CEUSamplerFunction MakeSamplerFunction(const std::vector<Surface>& surfaces,
                                                const Range& heap, uint32_t offset, uint32_t count)
{
    return [surfaces, heap, offset, count](const gfxtest::SEUMessage& message,
                                           gfxtest::SEUTexture& texture, std::string& error)
    {
        const uint32_t entry = message.BindingTableIndex;
        if (entry >= surfaces.size())
        {
            error = "binding-table index " + std::to_string(entry) + " is past the unit's " +
                    std::to_string(surfaces.size()) + "-entry table";
            return false;
        }
        const Surface& surface = surfaces[entry];
        if (!surface.fault.empty())
        {
            error = surface.fault;
            return false;
        }
        if (surface.bytes == nullptr)
        {
            error = "binding-table entry " + std::to_string(entry) + " is the null surface";
            return false;
        }
        if (!SampledFormat(surface.format))
        {
            error =
                "sampling surface format " + std::to_string(surface.format) + " is not modelled";
            return false;
        }
        const uint32_t index = message.SamplerIndex;
        if (index >= count)
        {
            error = "sampler index " + std::to_string(index) + " is past the unit's " +
                    std::to_string(count) + " sampler states";
            return false;
        }
        const uint64_t at = uint64_t(offset) + 16ull * index;
        if (!heap.Holds(at, 16))
        {
            error = "sampler state " + std::to_string(index) + " at 0x" + std::to_string(at) +
                    " lies outside its general-state heap";
            return false;
        }
        uint32_t dw[4];
        std::memcpy(dw, heap.bytes + at, sizeof(dw));
        auto sampler = std::make_shared<Sampler>();
        sampler->surface = surface;
        sampler->filter = Bits(dw[0], 19, 17);
        sampler->modes[0] = Bits(dw[1], 8, 6);
        sampler->modes[1] = Bits(dw[1], 5, 3);
        if (sampler->filter > 1)
        {
            error = "sampler filter " + std::to_string(sampler->filter) + " is not modelled";
            return false;
        }
        bool border = false;
        for (const uint32_t mode : sampler->modes)
        {
            if (mode == 3 || mode > 5)
            {
                error = "texture address mode " + std::to_string(mode) + " is not modelled";
                return false;
            }
            border = border || mode == 4;
        }
        if (border)
        {
            const uint64_t colour = dw[2] & ~0x1Fu;
            if (!heap.Holds(colour, 20))
            {
                error = "the border colour at 0x" + std::to_string(colour) +
                        " lies outside its general-state heap";
                return false;
            }
            std::memcpy(sampler->border.data(), heap.bytes + colour + 4, 16);
        }
        const gfxtest::EUSamplerOperation op = message.SamplerOperation;
        if (surface.levels > 1 && op != gfxtest::EU_SAMPLE && op != gfxtest::EU_SAMPLE_COMPARE &&
            op != gfxtest::EU_SAMPLE_KILL_PIXEL && op != gfxtest::EU_RESOURCE_INFO)
        {
            error = "sampling a level other than 0 of a mip-mapped texture is not modelled";
            return false;
        }
        texture = gfxtest::SEUTexture();
        texture.Width = surface.width;
        texture.Height = surface.height;
        texture.Levels = surface.levels;
        texture.Texel = [sampler](uint32_t x, uint32_t y, uint32_t, uint32_t) -> Texel
        { return sampler->Answer(Read(sampler->surface, x, y)); };
        texture.Sample = [sampler](const float* coordinates, const int* offsets, uint32_t)
        { return sampler->Sample(coordinates, offsets); };
        return true;
    };
}

gfxtest::CEUSamplerFunction WindowerSamplerFunction(const Unit& wm, const Range& heap)
{
    return MakeSamplerFunction(wm.surfaces, heap, wm.record[4] & ~0x1Fu,
                               4 * Bits(wm.record[4], 4, 2));
}
} // namespace PlatformGPU
