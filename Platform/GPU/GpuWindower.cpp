// GpuWindower.cpp: the windower's dispatch width, depth configuration, stipples and depth
// offset.
#include "Platform/GPU/GpuWindower.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "G4HDL/S3DIzTable.h"

namespace PlatformGPU
{
namespace
{
// Decodes packed record and command dwords into the per-primitive choices made before pixels are
// shaded. WindowerLayout builds an index from the records, looks up its table byte and adjusts the
// result for statistics, stencil and line coverage. The two Make functions must succeed before the
// matching Keeps is asked about pixels, since they fill the stipple it reads. No state is kept
// between calls, so a strip's running count has to come in through `base`.
uint32_t Bit(uint32_t word, uint32_t bit)
{
    return word >> bit & 1;
}

} // namespace

// The slot is written even when the result is 0. Low bits 011 give width 16 in slot 2, 101 give 32
// in slot 1, and 100 give 32 in slot 0.
unsigned int DispatchWidth(uint32_t wmDw5, unsigned int& slot)
{
    const bool simd8 = Bit(wmDw5, 0) != 0, simd16 = Bit(wmDw5, 1) != 0, simd32 = Bit(wmDw5, 2) != 0;
    slot = 0;
    if (simd16)
    {
        slot = simd8 || simd32 ? 2 : 0;
        return 16;
    }
    if (simd32)
    {
        slot = simd8 ? 1 : 0;
        return 32;
    }
    return simd8 ? 8 : 0;
}

uint32_t KernelSlotDword(unsigned int slot)
{
    // Slots 1 and 2 map to dwords 8 and 9; slot 0 is apart from them in dword 0, hence the special
    // case.
    return slot == 0 ? 0 : 7 + slot;
}

uint8_t DepthConfiguration(uint32_t index)
{
    return G4HDL::GetIZTableEntry(G4HDL::g_cGen4IZTable, index & 127);
}

uint32_t DepthConfigurationIndex(const uint32_t* wm, const uint32_t* cc)
{
    const uint32_t kills = Bit(wm[5], 22) | Bit(cc[3], 11);
    // Shifts bind tighter than the ors, so each bit lands in its own place. Computed depth with
    // depth writes and the depth test on gives 2 + 4 + 8 = 14.
    return kills | Bit(wm[5], 21) << 1 | Bit(cc[2], 11) << 2 | Bit(cc[2], 15) << 3 |
           Bit(cc[0], 18) << 4 | Bit(cc[0], 31) << 5 | Bit(wm[5], 18) << 6;
}

PixelLayout WindowerLayout(const uint32_t* wm, const uint32_t* cc, const uint32_t* sf, bool line,
                           bool secondSource)
{
    const uint32_t index = DepthConfigurationIndex(wm, cc);
    const uint8_t e = DepthConfiguration(index);
    bool sourceDepth = (e & 4) != 0;
    bool writeSourceDepth = (e & 8) != 0;
    const bool destinationDepth = (e & 16) != 0;
    bool stencil = (e & 32) != 0;
    // The low index bit is also set by the alpha test alone, so this case does not need the kernel
    // itself to kill pixels. It only adds registers to what the table gave and removes none.
    if (Bit(wm[4], 0) != 0 && (e & 3) == 0 && (index & 1) != 0)
    {
        writeSourceDepth = true;
        sourceDepth = sourceDepth || Bit(wm[5], 21) == 0;
        stencil = stencil || Bit(cc[0], 31) != 0;
    }
    const bool antialiased = line && Bit(sf[6], 31) != 0;
    PixelLayout layout;
    layout.sourceDepth = sourceDepth || Bit(wm[5], 20) != 0;
    layout.coverage = antialiased || stencil;
    layout.destinationDepth = destinationDepth;
    // Stencil and line coverage share one register. Stencil keeps it in the writes even with a
    // second source; coverage alone gives way.
    layout.writeCoverage = stencil || (antialiased && !secondSource);
    layout.writeSourceDepth = writeSourceDepth;
    layout.writeDestinationDepth = destinationDepth;
    return layout;
}

bool LateDepth(const uint32_t* wm, const uint32_t* cc)
{
    return Bit(wm[5], 22) != 0 || Bit(wm[5], 21) != 0 || Bit(cc[3], 11) != 0;
}

bool PolygonStipple::Keeps(uint32_t x, uint32_t y) const
{
    // Column 0 is the top bit of a row. With x = 30 and xOffset = 3, 33 & 31 = 1 selects bit 30.
    // Unsigned wrap of the sums is harmless because 32 divides 2^32.
    return (rows[(y + yOffset) & 31] >> (31 - ((x + xOffset) & 31)) & 1) != 0;
}

bool LineStipple::Keeps(uint32_t x, uint32_t y) const
{
    const int64_t column = xMajor ? x : y;
    // The absolute distance makes the count grow from the first vertex in either direction. Start
    // 10, column 3 and base 4 give s = 11; with repeat 2 that is pattern bit 5.
    const uint64_t s = base + static_cast<uint64_t>(std::llabs(column - startColumn));
    return (pattern >> ((s / repeat) % 16) & 1) != 0;
}

bool MakePolygonStipple(const std::map<std::string, std::vector<uint32_t>>& kept,
                        PolygonStipple& stipple, std::string& error)
{
    auto pattern = kept.find("polygon stipple pattern");
    auto offset = kept.find("polygon stipple offset");
    // Dword 0 is the command's header, so 32 rows need 33 dwords. Both commands are checked before
    // anything is stored, which leaves `stipple` unchanged on failure.
    if (pattern == kept.end() || pattern->second.size() < 33)
    {
        error = "polygon stipple is on but no polygon-stipple-pattern command was executed";
        return false;
    }
    if (offset == kept.end() || offset->second.size() < 2)
    {
        error = "polygon stipple is on but no polygon-stipple-offset command was executed";
        return false;
    }
    std::copy(pattern->second.begin() + 1, pattern->second.begin() + 33, stipple.rows);
    stipple.xOffset = offset->second[1] >> 8 & 31;
    stipple.yOffset = offset->second[1] & 31;
    return true;
}

bool MakeLineStipple(const std::map<std::string, std::vector<uint32_t>>& kept,
                     const RasterVertex ends[2], uint32_t base, LineStipple& stipple,
                     std::string& error)
{
    auto command = kept.find("line stipple");
    if (command == kept.end() || command->second.size() < 3)
    {
        error = "line stipple is on but no line-stipple command was executed";
        return false;
    }
    stipple.pattern = command->second[1] & 0xFFFF;
    // Keeps divides by the repeat count, so it must not be 0.
    stipple.repeat = std::max(command->second[2] & 0x1FFu, 1u);
    stipple.xMajor = std::fabs(ends[1].x - ends[0].x) >= std::fabs(ends[1].y - ends[0].y);
    // Floor rather than a plain cast, which would round -0.5 to 0 instead of -1.
    stipple.startColumn = static_cast<int64_t>(std::floor(stipple.xMajor ? ends[0].x : ends[0].y));
    stipple.base = base;
    return true;
}

uint32_t LineStippleLength(const RasterVertex ends[2])
{
    // Must choose the axis as MakeLineStipple does, ties going to x, or the strip's count would
    // jump between lines.
    const bool xMajor = std::fabs(ends[1].x - ends[0].x) >= std::fabs(ends[1].y - ends[0].y);
    const double from = std::floor(xMajor ? ends[0].x : ends[0].y);
    const double to = std::floor(xMajor ? ends[1].x : ends[1].y);
    // Each end is floored before subtracting: 10.7 to 3.2 counts 10 - 3 = 7 columns.
    return static_cast<uint32_t>(std::fabs(to - from));
}

float DepthOffset(float constant, float scale, float clamp, float slope, float largestZ,
                  DepthFormat format)
{
    double r = 0.0;
    switch (format)
    {
    case DepthFormat::D16:
        r = std::ldexp(1.0, -16);
        break;
    case DepthFormat::D24S8:
        r = std::ldexp(1.0, -24);
        break;
    case DepthFormat::D32F:
    case DepthFormat::D32FS8:
    {
        int exponent = 0;
        std::frexp(largestZ, &exponent); // largestZ = m 2^exponent, 0.5 <= m < 1
        // frexp's mantissa starts at 0.5, so its exponent is one above the usual float exponent:
        // 1.0 yields exponent 1 and r = 2^-23. Zero has no such exponent and takes the smallest
        // float step, 2^-149.
        r = largestZ == 0.0f ? std::ldexp(1.0, -149) : std::ldexp(1.0, exponent - 1 - 23);
        break;
    }
    default:
        // With r left at 0, only the slope term contributes for other formats.
        break;
    }
    double offset = double(scale) * slope + double(constant) * r;
    if (clamp > 0.0f)
    {
        offset = std::min(offset, double(clamp));
    }
    else if (clamp < 0.0f)
    {
        offset = std::max(offset, double(clamp));
    }
    return static_cast<float>(offset);
}
} // namespace PlatformGPU
