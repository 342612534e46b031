// GpuColourCalculator.h: the stand-in GPU's colour calculator: the blending the
// colour-calculator record sets, applied when a render-target write stores a pixel, with the
// destination read back from the surface in its format. Private to Platform/GPU.
//
// The record's blend fields:
//   DW3 12 colour blend enable, 13 independent alpha blend enable
//   DW5 14:12 alpha function, 11:7 alpha source factor, 6:2 alpha destination factor
//   DW6 31:29 colour function, 28:24 source factor, 23:19 destination factor, 1 pre-blend
//       clamp enable, 3:2 its range (0 [0, 1], 1 [-1, 1], 2 the surface format's own range)
// Without independent alpha blending the alpha channel takes the colour function and factors.
// A surface blends only when its surface state's blend enable (dword 0 bit 13) is set as
// well: the record's enable is the union of the render targets' enables.
//
// Factors: 1 one, 2 source colour, 3 source alpha, 4 destination alpha, 5 destination colour,
// 6 source alpha saturate (min(source alpha, 1 - destination alpha), 1 for alpha), 7 constant
// colour, 8 constant alpha, 17 zero, 18-21 one minus 2-5, 23 and 24 one minus 7 and 8. The
// second-source factors (9, 10, 25, 26) and every other code end the primitive as not
// modelled. The constant colour is the constant-colour command's dwords 1-4 (red, green, blue,
// alpha as floats); a factor that reads it without such a command fails.
// Functions: 0 add (s S + d D), 1 subtract (s S - d D), 2 reverse subtract (d D - s S),
// 3 minimum and 4 maximum (of S and D, the factors unused).
//
// Values. On an unsigned normalised surface the source and constant colour are clamped to
// [0, 1] before blending (the destination already lies there) and the result is clamped when
// stored; on a float surface nothing is clamped unless the pre-blend clamp asks for it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace PlatformGPU
{
struct Surface;

struct ColourCalculatorState
{
    bool blend = false;
    bool independentAlpha = false;
    uint32_t colourFunction = 0;
    uint32_t sourceFactor = 0;
    uint32_t destinationFactor = 0;
    uint32_t alphaFunction = 0;
    uint32_t alphaSourceFactor = 0;
    uint32_t alphaDestinationFactor = 0;
    bool preBlendClamp = false;
    uint32_t clampRange = 0;
    float constant[4] = {};
};

// The state of a colour-calculator record (its 8 dwords) with the kept commands of the buffer
// (the constant colour among them). False, with the reason, for a blend the GPU does not model.
bool MakeColourCalculatorState(const uint32_t* cc,
                               const std::map<std::string, std::vector<uint32_t>>& kept,
                               ColourCalculatorState& state, std::string& error);

// Reads pixel (x, y) of the surface as red, green, blue and alpha (a format without alpha
// reads 1); false with the reason for a format the GPU does not read.
bool LoadPixel(const Surface& surface, uint32_t x, uint32_t y, float rgba[4], std::string& error);

// Blends `source` over `destination` into `result` as the state says (blending on). `unorm`:
// the surface stores unsigned normalised channels.
void BlendColour(const ColourCalculatorState& state, bool unorm, const float source[4],
                 const float destination[4], float result[4]);

// The store of a render-target write: blended with the pixel already there when the state
// and the surface blend, then stored in the surface's format (StorePixel).
bool StoreBlendedPixel(const ColourCalculatorState* state, const Surface& surface, uint32_t x,
                       uint32_t y, const float rgba[4], std::string& error);
} // namespace PlatformGPU
