// GpuWindower.h: the stand-in GPU's windower: what the pixel unit's record, with the setup and
// colour-calculator records and the commands they name, decides for a primitive's pixels before
// the pixel stage (GpuPixels.h) dispatches them. Private to Platform/GPU.
//
// Dispatch width. Windower record dword 5 bits 0, 1 and 2 enable the 8-, 16- and 32-pixel
// kernels; the windower dispatches 16 pixels a thread when that width is enabled, else 32, else
// 8. A kernel's start is in one of three slots (bits 31:6 of dword 0, 8 or 9): the 8-pixel
// kernel always in slot 0; the 16-pixel one in slot 0 alone, in slot 2 beside another width;
// the 32-pixel one in slot 0 alone, in slot 1 beside another width.
//
// Depth configuration. The windower decides which depth registers a pixel thread's payload and
// its render-target writes carry from the depth configuration of the primitive, a 7-bit index:
// bit 0 the kernel kills pixels (windower dword 5 bit 22) or the alpha test is on (colour
// calculator dword 3 bit 11), 1 the kernel computes depth (windower dword 5 bit 21), 2 depth
// writes (colour calculator dword 2 bit 11), 3 the depth test (dword 2 bit 15), 4 stencil
// writes (dword 0 bit 18), 5 the stencil test (dword 0 bit 31), 6 the early depth test
// (windower dword 5 bit 18). Its byte in the windower's table gives: bit 2 the payload carries
// the source depth, 3 the writes carry it, 4 the payload and the writes carry the destination
// depth, 5 they carry the destination stencil (in the register that antialiased lines use for
// their coverage). With statistics on (windower dword 4 bit 0), a configuration of a killing
// kernel whose byte has bits 1:0 clear also writes the source depth, passes it in the payload
// unless the kernel computes depth, and passes the destination stencil with the stencil test
// on. The payload carries the source depth as well when the kernel uses it (dword 5 bit 20);
// an antialiased line (setup record dword 6 bit 31 on a line) has the coverage register in the
// payload, and in its writes unless they blend with a second source.
//
// The depth and stencil tests run after the kernel (late depth) when the kernel kills pixels or
// computes depth, or the alpha test is on: every one of them decides whether a pixel's depth and
// stencil are written.
//
// Stipples. The polygon stipple (windower dword 5 bit 13) keeps, of a triangle's or a
// rectangle's pixels, those whose bit 31 - ((x + x offset) mod 32) is set in word
// (y + y offset) mod 32 of the polygon-stipple-pattern command (dwords 1-32; the
// polygon-stipple-offset command's dword 1 bits 12:8 the x offset, 4:0 the y offset). The line
// stipple (dword 5 bit 11) keeps, of a line's pixels, those whose bit (s / r) mod 16 is set in
// the line-stipple command's pattern (dword 1 bits 15:0), r its repeat count (dword 2 bits
// 8:0, 0 read as 1) and s the pixel's count along the line: along its major axis, the pixel's
// column (or row) less that of the line's first vertex, plus, on the lines after the first of
// a line strip, the columns (or rows) the strip's earlier lines went through. Points are not
// stippled. A stipple enabled without its command ends the primitive.
//
// Depth offset (windower dword 5 bit 12) moves every pixel of a triangle by o = scale m +
// constant r (dwords 7 and 6, floats), m the largest of |dz/dx| and |dz/dy| of its depth plane
// and r the depth buffer's least resolvable difference: 2^-n for an n-bit unsigned normalised
// buffer, 2^(e - 23) for a float buffer, e the exponent of the largest |z| of the triangle's
// vertices. A clamp c from the global-depth-offset-clamp command (dword 1, a float; none or 0:
// no clamp) keeps o at most c when c > 0 and at least c when c < 0. Points, lines and
// rectangles are not offset.
//
// Antialiased lines are drawn without their coverage (its rule is not in the records): every
// pixel of a line has full coverage.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Platform/GPU/GpuDepthStencil.h"
#include "Platform/GPU/GpuPixels.h"
#include "Platform/GPU/GpuRaster.h"

namespace PlatformGPU
{
// The width the windower dispatches (0: none enabled) and the slot of its kernel.
unsigned int DispatchWidth(uint32_t wmDw5, unsigned int& slot);
// The windower record's dword of a kernel slot.
uint32_t KernelSlotDword(unsigned int slot);

// The windower's depth-configuration table, by index.
uint8_t DepthConfiguration(uint32_t index);
// The depth-configuration index of the windower (11 dwords) and colour-calculator (8) records.
uint32_t DepthConfigurationIndex(const uint32_t* wm, const uint32_t* cc);
// The payload and write layout of a primitive: `line` when it is a line, `secondSource` when
// its writes blend with a second source.
PixelLayout WindowerLayout(const uint32_t* wm, const uint32_t* cc, const uint32_t* sf, bool line,
                           bool secondSource);
bool LateDepth(const uint32_t* wm, const uint32_t* cc);

struct PolygonStipple
{
    uint32_t rows[32] = {};
    uint32_t xOffset = 0;
    uint32_t yOffset = 0;
    bool Keeps(uint32_t x, uint32_t y) const;
};

struct LineStipple
{
    uint32_t pattern = 0xFFFF;
    uint32_t repeat = 1;
    bool xMajor = true;
    int64_t startColumn = 0; // of the line's first vertex, along the major axis
    uint32_t base = 0;       // the count the line starts at
    bool Keeps(uint32_t x, uint32_t y) const;
};

// The stipples' commands among the kept ones; false, with the reason, when a record enables a
// stipple whose command was not executed.
bool MakePolygonStipple(const std::map<std::string, std::vector<uint32_t>>& kept,
                        PolygonStipple& stipple, std::string& error);
bool MakeLineStipple(const std::map<std::string, std::vector<uint32_t>>& kept,
                     const RasterVertex ends[2], uint32_t base, LineStipple& stipple,
                     std::string& error);
// The columns (or rows) a line goes through along its major axis: the count the next line of
// its strip continues from.
uint32_t LineStippleLength(const RasterVertex ends[2]);

// The depth offset of a triangle (see above): `slope` its depth slope, `largestZ` the largest
// |z| of its vertices; `clamp` the clamp command's value (0 when there is none).
float DepthOffset(float constant, float scale, float clamp, float slope, float largestZ,
                  DepthFormat format);
} // namespace PlatformGPU
