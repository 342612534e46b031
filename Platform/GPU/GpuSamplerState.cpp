// GpuSamplerState.cpp: textures for the sampler messages from surface states and sampler-state
// records: the level of detail, the level filters and the mip filter, the address modes, cube
// faces, 3D slices and the tiled layouts.
#include "Platform/GPU/GpuSamplerState.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "Platform/GPU/GpuCompare.h"
#include "Platform/GPU/GpuSurfaceLayout.h"

namespace PlatformGPU
{
namespace
{
using Texel = std::array<uint32_t, 5>;
using Colour = std::array<float, 4>;

enum : uint32_t
{
    kMapNearest = 0,
    kMapLinear = 1,
    kMapAnisotropic = 2,
};

enum : uint32_t
{
    kMipNone = 0,
    kMipNearest = 1,
    kMipLinear = 3,
};

enum : uint32_t
{
    kWrap = 0,
    kMirror = 1,
    kClamp = 2,
    kCube = 3,
    kBorder = 4,
    kMirrorOnce = 5,
};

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

// A texel at `p` in the surface's format as four floats.
Colour Decode(uint32_t format, const uint8_t* p)
{
    Colour c = {0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t w = 0;
    switch (format)
    {
    case 0:
        std::memcpy(c.data(), p, 16);
        break;
    case 192:
    case 233:
        std::memcpy(&w, p, 4);
        c = {Unpack(w, 16, 8), Unpack(w, 8, 8), Unpack(w, 0, 8),
             format == 192 ? Unpack(w, 24, 8) : 1.0f};
        break;
    case 199:
    case 235:
        std::memcpy(&w, p, 4);
        c = {Unpack(w, 0, 8), Unpack(w, 8, 8), Unpack(w, 16, 8),
             format == 199 ? Unpack(w, 24, 8) : 1.0f};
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
    case kWrap:
        at = uint32_t(((i % e) + e) % e);
        return true;
    case kMirror:
    {
        const int64_t m = ((i % (2 * e)) + 2 * e) % (2 * e);
        at = uint32_t(m < e ? m : 2 * e - 1 - m);
        return true;
    }
    case kBorder:
        if (i < 0 || i >= e)
        {
            return false;
        }
        at = uint32_t(i);
        return true;
    case kMirrorOnce:
    {
        const int64_t j = i < 0 ? -1 - i : i;
        at = uint32_t(j >= e ? e - 1 : j);
        return true;
    }
    default: // clamp to the edge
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

// Cube faces: 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z. On face f the direction's major axis is
// `major`; the face coordinates are s = (negS ? -1 : 1) d[sAxis] / |d[major]| and t likewise,
// each in [-1, 1], and u = (s + 1) / 2, v = (t + 1) / 2.
struct FaceAxes
{
    uint32_t major;
    uint32_t sAxis;
    uint32_t tAxis;
    bool negS;
    bool negT;
};
const FaceAxes kFaces[6] = {
    {0, 2, 1, true, true},  {0, 2, 1, false, true}, {1, 0, 2, false, false},
    {1, 0, 2, false, true}, {2, 0, 1, false, true}, {2, 0, 1, true, true},
};

// The face a direction points at: the axis of the largest magnitude (x before y before z on a
// tie), its negative face when that component is below 0.
uint32_t FaceOf(const double d[3])
{
    const double x = std::fabs(d[0]), y = std::fabs(d[1]), z = std::fabs(d[2]);
    const uint32_t axis = x >= y && x >= z ? 0 : y >= z ? 1 : 2;
    return 2 * axis + (d[axis] < 0.0 ? 1 : 0);
}

// The coordinates in [0, 1] of a direction projected onto a face; false when it does not
// point into the face's half of space.
bool OnFace(const double d[3], uint32_t face, double& u, double& v)
{
    const FaceAxes& a = kFaces[face];
    const double m = (face & 1) != 0 ? -d[a.major] : d[a.major];
    if (!(m > 0.0))
    {
        return false;
    }
    u = ((a.negS ? -d[a.sAxis] : d[a.sAxis]) / m + 1.0) / 2.0;
    v = ((a.negT ? -d[a.tAxis] : d[a.tAxis]) / m + 1.0) / 2.0;
    return true;
}

Colour Lerp(const Colour& a, const Colour& b, float f)
{
    Colour c;
    for (uint32_t k = 0; k < 4; ++k)
    {
        c[k] = a[k] + f * (b[k] - a[k]);
    }
    return c;
}

// The sampler-state record's fields (GpuSamplerState.h gives them).
struct SamplerRecord
{
    uint32_t shadow = 0;
    float bias = 0.0f;
    uint32_t minFilter = 0;
    uint32_t magFilter = 0;
    uint32_t mipFilter = 0;
    float base = 0.0f;
    uint32_t modes[3] = {}; // u, v, r
    float minLod = 0.0f;
    float maxLod = 0.0f;
    uint32_t anisotropy = 0;
    bool chromaKey = false;
    Colour border = {};
};

SamplerRecord Decode(const uint32_t dw[4])
{
    SamplerRecord r;
    r.shadow = Bits(dw[0], 2, 0);
    const uint32_t bias = Bits(dw[0], 13, 3);
    r.bias = float(int32_t(bias << 21) >> 21) / 64.0f;
    r.minFilter = Bits(dw[0], 16, 14);
    r.magFilter = Bits(dw[0], 19, 17);
    r.mipFilter = Bits(dw[0], 21, 20);
    r.base = float(Bits(dw[0], 26, 22)) / 2.0f;
    r.modes[0] = Bits(dw[1], 8, 6);
    r.modes[1] = Bits(dw[1], 5, 3);
    r.modes[2] = Bits(dw[1], 2, 0);
    r.maxLod = float(Bits(dw[1], 21, 12)) / 64.0f;
    r.minLod = float(Bits(dw[1], 31, 22)) / 64.0f;
    r.anisotropy = Bits(dw[3], 21, 19);
    r.chromaKey = Bits(dw[3], 25, 25) != 0;
    return r;
}

// One surface sampled through one sampler state.
class Texture
{
public:
    Texture(const Surface& surface, const SamplerRecord& record)
        : m_Surface(surface), m_Record(record), m_Axes(surface.type == kSurface1D   ? 1
                                                       : surface.type == kSurface3D ? 3
                                                                                    : 2),
          m_Depth(surface.type == kSurface3D ? surface.depth : 1)
    {
        const uint32_t height = surface.type == kSurface1D ? 1 : surface.height;
        for (uint32_t n = 0; n < surface.levels && n < kMaxLevels; ++n)
        {
            m_Places[n] = PlaceOfLevel(surface.type, surface.width, height, m_Depth, n);
        }
    }

    Texel Answer(const Colour& c) const
    {
        return {FloatBits(c[0]), FloatBits(c[1]), FloatBits(c[2]), FloatBits(c[3]), 0};
    }

    Texel Load(uint32_t x, uint32_t y, uint32_t z, uint32_t level) const
    {
        return Answer(Read(level, 0, x, y, z));
    }

    Texel Sample(const gfxtest::SEUSampleRequest& request) const;

private:
    static constexpr uint32_t kMaxLevels = 16;

    bool Cube() const { return m_Surface.type == kSurfaceCube; }

    // Texel (x, y, z) of a level (of cube face `face`) inside its extents.
    Colour Read(uint32_t level, uint32_t face, uint32_t x, uint32_t y, uint32_t z) const
    {
        const LevelPlace& p = m_Places[level];
        uint64_t px = uint64_t(p.x) + x, py = uint64_t(p.y) + y;
        if (m_Surface.type == kSurface3D)
        {
            uint32_t sx = 0, sy = 0;
            SliceOffset(p, level, z, sx, sy);
            px += sx;
            py += sy;
        }
        else if (Cube())
        {
            py += uint64_t(face) * CubeFaceRows(m_Surface.height);
        }
        const uint32_t bpp = m_Surface.bytesPerPixel;
        const uint64_t at = PixelOffset(m_Surface.tiling, m_Surface.pitch, px * bpp, uint32_t(py));
        if (at > m_Surface.size || bpp > m_Surface.size - at)
        {
            return Colour{}; // the layout was checked to lie inside: never taken
        }
        return Decode(m_Surface.format, m_Surface.bytes + at);
    }

    // A tap at integer texel coordinates of a level, addressed by each axis's mode; compared
    // with the reference first when there is one.
    Colour Tap(uint32_t level, uint32_t face, int64_t x, int64_t y, int64_t z,
               const float* reference) const
    {
        const LevelPlace& p = m_Places[level];
        uint32_t at[3] = {0, 0, 0};
        bool inside = true;
        if (Cube() && m_Record.modes[0] == kCube &&
            (x < 0 || y < 0 || x >= p.width || y >= p.height))
        {
            // Past the face's edge: the texel of the neighbouring face that the direction
            // through the tap's centre points at.
            const FaceAxes& a = kFaces[face];
            double d[3];
            d[a.major] = (face & 1) != 0 ? -1.0 : 1.0;
            const double s = 2.0 * (double(x) + 0.5) / p.width - 1.0;
            const double t = 2.0 * (double(y) + 0.5) / p.height - 1.0;
            d[a.sAxis] = a.negS ? -s : s;
            d[a.tAxis] = a.negT ? -t : t;
            face = FaceOf(d);
            double u = 0.5, v = 0.5;
            OnFace(d, face, u, v);
            Address(kClamp, FloorOf(u * p.width), p.width, at[0]);
            Address(kClamp, FloorOf(v * p.height), p.height, at[1]);
        }
        else
        {
            const int64_t i[3] = {x, y, z};
            const uint32_t extents[3] = {p.width, p.height, p.depth};
            for (uint32_t k = 0; k < m_Axes; ++k)
            {
                inside = inside && Address(m_Record.modes[k], i[k], extents[k], at[k]);
            }
        }
        Colour c = inside ? Read(level, face, at[0], at[1], at[2]) : m_Record.border;
        if (reference != nullptr)
        {
            c.fill(CompareHolds(m_Record.shadow, c[0], *reference) ? 0.0f : 1.0f);
        }
        return c;
    }

    // One level filtered nearest or linear at (u, v, r) in [0, 1] of its extents.
    Colour Filter(uint32_t level, uint32_t face, const double* uvr, const int* offsets, bool linear,
                  const float* reference) const
    {
        const LevelPlace& p = m_Places[level];
        const uint32_t extents[3] = {p.width, p.height, p.depth};
        int64_t i0[3] = {0, 0, 0};
        float f[3] = {0.0f, 0.0f, 0.0f};
        for (uint32_t k = 0; k < m_Axes; ++k)
        {
            const double a = uvr[k] * extents[k] + offsets[k] - (linear ? 0.5 : 0.0);
            i0[k] = FloorOf(a);
            f[k] = float(a - double(i0[k]));
        }
        if (!linear)
        {
            return Tap(level, face, i0[0], i0[1], i0[2], reference);
        }
        // 2, 4 or 8 taps weighted by the fractions, the u axis innermost.
        Colour taps[8];
        const uint32_t count = 1u << m_Axes;
        for (uint32_t t = 0; t < count; ++t)
        {
            taps[t] = Tap(level, face, i0[0] + (t & 1), i0[1] + (t >> 1 & 1), i0[2] + (t >> 2 & 1),
                          reference);
        }
        for (uint32_t k = 0, n = count; k < m_Axes; ++k, n /= 2)
        {
            for (uint32_t t = 0; t < n / 2; ++t)
            {
                taps[t] = Lerp(taps[2 * t], taps[2 * t + 1], f[k]);
            }
        }
        return taps[0];
    }

    // A point's texel coordinates at level 0 along each axis; a cube's on `face`. False for
    // a direction that does not point into the face.
    bool TexelPoint(const float* c, uint32_t face, double out[3]) const
    {
        const double size[3] = {double(m_Surface.width), double(m_Surface.height), double(m_Depth)};
        if (Cube())
        {
            const double d[3] = {c[0], c[1], c[2]};
            double u = 0, v = 0;
            if (!OnFace(d, face, u, v))
            {
                return false;
            }
            out[0] = u * size[0];
            out[1] = v * size[1];
            out[2] = 0.0;
            return true;
        }
        for (uint32_t k = 0; k < 3; ++k)
        {
            out[k] = k < m_Axes ? c[k] * size[k] : 0.0;
        }
        return true;
    }

    // log2 of the scale factor: the longer of the texel-space derivatives along screen x and
    // y at level 0; minus infinity without any.
    double ScaleLog2(const gfxtest::SEUSampleRequest& r, uint32_t face) const
    {
        double dx[3] = {}, dy[3] = {};
        const double size[3] = {double(m_Surface.width), double(m_Surface.height), double(m_Depth)};
        if (r.Operation == gfxtest::EU_SAMPLE_GRADIENTS)
        {
            // A cube's gradients are those of the face coordinates in [-1, 1].
            for (uint32_t k = 0; k < m_Axes; ++k)
            {
                const double scale = Cube() ? size[k] / 2.0 : size[k];
                dx[k] = r.Gradients[2 * k] * scale;
                dy[k] = r.Gradients[2 * k + 1] * scale;
            }
        }
        else
        {
            double from[3], to[3];
            if (r.HasX && TexelPoint(r.XFrom, face, from) && TexelPoint(r.XTo, face, to))
            {
                for (uint32_t k = 0; k < 3; ++k)
                {
                    dx[k] = to[k] - from[k];
                }
            }
            if (r.HasY && TexelPoint(r.YFrom, face, from) && TexelPoint(r.YTo, face, to))
            {
                for (uint32_t k = 0; k < 3; ++k)
                {
                    dy[k] = to[k] - from[k];
                }
            }
        }
        double lx = 0.0, ly = 0.0;
        for (uint32_t k = 0; k < m_Axes; ++k)
        {
            lx += dx[k] * dx[k];
            ly += dy[k] * dy[k];
        }
        const double rho = std::sqrt(lx > ly ? lx : ly);
        return rho > 0.0 ? std::log2(rho) : -std::numeric_limits<double>::infinity();
    }

    Surface m_Surface;
    SamplerRecord m_Record;
    uint32_t m_Axes;  // 1 (1D), 2 (2D, cube faces) or 3 (3D)
    uint32_t m_Depth; // slices of level 0
    LevelPlace m_Places[kMaxLevels];
};

Texel Texture::Sample(const gfxtest::SEUSampleRequest& r) const
{
    using gfxtest::EUSamplerOperation;
    const EUSamplerOperation op = r.Operation;
    const bool compare = op == gfxtest::EU_SAMPLE_COMPARE || op == gfxtest::EU_SAMPLE_COMPARE_LOD ||
                         op == gfxtest::EU_SAMPLE_COMPARE_BIAS;
    const bool explicitLod = op == gfxtest::EU_SAMPLE_LOD || op == gfxtest::EU_SAMPLE_COMPARE_LOD;
    const bool bias = op == gfxtest::EU_SAMPLE_BIAS || op == gfxtest::EU_SAMPLE_COMPARE_BIAS;

    // Where on the surface: a cube's face and face coordinates from the direction, or for the
    // gradient forms from the face coordinates in [-1, 1] and the face number the kernel sends.
    double uvr[3] = {r.Coordinates[0], r.Coordinates[1], r.Coordinates[2]};
    uint32_t face = 0;
    if (Cube())
    {
        if (op == gfxtest::EU_SAMPLE_GRADIENTS)
        {
            const int64_t f = FloorOf(double(r.Coordinates[2]) + 0.5);
            face = uint32_t(f < 0 ? 0 : f > 5 ? 5 : f);
            uvr[0] = (double(r.Coordinates[0]) + 1.0) / 2.0;
            uvr[1] = (double(r.Coordinates[1]) + 1.0) / 2.0;
        }
        else
        {
            const double d[3] = {r.Coordinates[0], r.Coordinates[1], r.Coordinates[2]};
            face = FaceOf(d);
            uvr[0] = uvr[1] = 0.5; // a zero direction: the face's centre
            OnFace(d, face, uvr[0], uvr[1]);
        }
        uvr[2] = 0.0;
    }

    // The level of detail in levels of the surface: the scale factor's log2 (an explicit LOD
    // counts from the base level), plus the message's and the sampler's bias.
    const double base = m_Record.base;
    double lod = explicitLod ? double(r.Lod) + base : ScaleLog2(r, face) + (bias ? r.Lod : 0.0f);
    lod += m_Record.bias;
    // Magnification at or below the base level, decided before the LOD is clamped.
    const bool magnify = !(lod > base);
    const double clamped = !(lod == lod)           ? m_Record.minLod
                           : lod < m_Record.minLod ? m_Record.minLod
                           : lod > m_Record.maxLod ? m_Record.maxLod
                                                   : lod;
    const uint32_t last = m_Surface.levels - 1;
    const uint32_t filter = magnify ? m_Record.magFilter : m_Record.minFilter;
    const bool linear = filter != kMapNearest; // anisotropic at its lowest ratio: linear
    const float* reference = compare ? &r.Reference : nullptr;
    const int* offsets = r.Offsets;
    const auto level = [&](double l) {
        return l <= 0.0 ? 0u : l >= double(last) ? last : uint32_t(l);
    };

    Colour c;
    if (magnify || m_Record.mipFilter == kMipNone)
    {
        c = Filter(level(std::floor(base)), face, uvr, offsets, linear, reference);
    }
    else if (m_Record.mipFilter == kMipNearest)
    {
        // The nearest level, halves rounding down.
        c = Filter(level(std::ceil(clamped - 0.5)), face, uvr, offsets, linear, reference);
    }
    else
    {
        const double d = clamped < 0.0 ? 0.0 : clamped > double(last) ? double(last) : clamped;
        const uint32_t l0 = level(std::floor(d));
        const Colour a = Filter(l0, face, uvr, offsets, linear, reference);
        c = l0 >= last ? a
                       : Lerp(a, Filter(l0 + 1, face, uvr, offsets, linear, reference),
                              float(d - double(l0)));
    }
    return Answer(c);
}

// Why a surface cannot be sampled as its record describes it (empty when it can).
std::string SurfaceFault(const Surface& s)
{
    if (!SampledFormat(s.format))
    {
        return "sampling surface format " + std::to_string(s.format) + " is not modelled";
    }
    if (s.type > kSurfaceCube)
    {
        return "sampling surface type " + std::to_string(s.type) + " is not modelled";
    }
    if (s.type != kSurface3D && (s.depth > 1 || s.minArray != 0))
    {
        return "sampling an array surface (" + std::to_string(s.depth) + " elements from element " +
               std::to_string(s.minArray) + ") is not modelled";
    }
    if (s.type == kSurface3D && s.minArray != 0)
    {
        return "sampling a 3D surface from slice " + std::to_string(s.minArray) +
               " is not modelled";
    }
    if (s.minLod != 0)
    {
        return "sampling a surface from its minimum LOD " + std::to_string(s.minLod) +
               " is not modelled";
    }
    if (s.type == kSurfaceCube && (s.cubeFaces != 0x3F || s.width != s.height))
    {
        char faces[8];
        std::snprintf(faces, sizeof(faces), "0x%02X", s.cubeFaces);
        return "sampling a cube surface of " + std::to_string(s.width) + " x " +
               std::to_string(s.height) + " with face enables " + faces +
               " is not modelled (all six square faces are)";
    }
    uint32_t columns = 0, rows = 0;
    const uint32_t height = s.type == kSurface1D ? 1 : s.height;
    LayoutExtent(s.type, s.width, height, s.type == kSurface3D ? s.depth : 1, s.levels, columns,
                 rows);
    const uint64_t rowBytes = uint64_t(columns) * s.bytesPerPixel;
    if ((s.tiling != kTilingLinear && rowBytes > s.pitch) ||
        RowsExtent(s.tiling, s.pitch, rows, rowBytes) > s.size)
    {
        return "the " + std::to_string(s.levels) + " levels of the " + std::to_string(s.width) +
               " x " + std::to_string(height) + " surface (" + std::to_string(columns) + " x " +
               std::to_string(rows) + " pixels, pitch " + std::to_string(s.pitch) + ", " +
               TilingName(s.tiling) + ") lie past the end of its " + std::to_string(s.size) +
               "-byte buffer";
    }
    return std::string();
}

// Why a sampler record cannot be modelled on the surface (empty when it can).
std::string SamplerFault(const SamplerRecord& r, const Surface& s)
{
    for (const uint32_t filter : {r.minFilter, r.magFilter})
    {
        if (filter > kMapAnisotropic)
        {
            return "sampler filter " + std::to_string(filter) + " is not modelled";
        }
        if (filter == kMapAnisotropic && r.anisotropy != 0)
        {
            return "anisotropic filtering up to " + std::to_string(2 * (r.anisotropy + 1)) +
                   ":1 is not modelled";
        }
    }
    if (r.mipFilter == 2)
    {
        return "mip filter 2 is not modelled";
    }
    if (r.chromaKey)
    {
        return "chroma keying (sampler state dword 3 bit 25) is not modelled";
    }
    const uint32_t axes = s.type == kSurface1D ? 1 : s.type == kSurface3D ? 3 : 2;
    for (uint32_t k = 0; k < axes; ++k)
    {
        const uint32_t mode = r.modes[k];
        if (mode > kMirrorOnce)
        {
            return "texture address mode " + std::to_string(mode) + " is not modelled";
        }
        if (mode == kCube && (s.type != kSurfaceCube || r.modes[0] != r.modes[1]))
        {
            return "the cube address mode on " +
                   std::string(s.type != kSurfaceCube
                                   ? "a surface of type " + std::to_string(s.type)
                                   : "one axis of a cube") +
                   " is not modelled";
        }
    }
    return std::string();
}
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
        error = SurfaceFault(surface);
        if (!error.empty())
        {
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
        SamplerRecord record = Decode(dw);
        error = SamplerFault(record, surface);
        if (!error.empty())
        {
            return false;
        }
        const uint32_t axes = surface.type == kSurface1D ? 1 : surface.type == kSurface3D ? 3 : 2;
        bool border = false;
        for (uint32_t k = 0; k < axes; ++k)
        {
            border = border || record.modes[k] == kBorder;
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
            std::memcpy(record.border.data(), heap.bytes + colour + 4, 16);
        }
        auto sampler = std::make_shared<const Texture>(surface, record);
        texture = gfxtest::SEUTexture();
        texture.Width = surface.width;
        texture.Height = surface.type == kSurface1D ? 0 : surface.height;
        texture.Depth = surface.type == kSurface3D ? surface.depth : 0;
        texture.Levels = surface.levels;
        texture.Texel = [sampler](uint32_t x, uint32_t y, uint32_t z, uint32_t level) -> Texel
        { return sampler->Load(x, y, z, level); };
        texture.Sample = [sampler](const gfxtest::SEUSampleRequest& request)
        { return sampler->Sample(request); };
        return true;
    };
}

gfxtest::CEUSamplerFunction WindowerSamplerFunction(const Unit& wm, const Range& heap)
{
    return MakeSamplerFunction(wm.surfaces, heap, wm.record[4] & ~0x1Fu,
                               4 * Bits(wm.record[4], 4, 2));
}
} // namespace PlatformGPU
