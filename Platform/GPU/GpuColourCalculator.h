// GpuColourCalculator.h: the stand-in GPU's colour calculator: the alpha test, the blending and
// the logic op the colour-calculator record sets, applied when a render-target write stores a
// pixel, with the destination read back from the surface in its format. Private to
// Platform/GPU.
//
// The record's fields:
//   DW2 0 logic op enable
//   DW3 8:10 alpha test function, 11 alpha test enable, 12 colour blend enable, 13 independent
//       alpha blend enable, 15 alpha test format (0 unsigned 8-bit, 1 float)
//   DW5 19:16 logic op function, 14:12 alpha function, 11:7 alpha source factor, 6:2 alpha
//       destination factor, 31 dither enable
//   DW6 31:29 colour function, 28:24 source factor, 23:19 destination factor, 1 pre-blend
//       clamp enable, 3:2 its range (0 [0, 1], 1 [-1, 1], 2 the surface format's own range)
//   DW7 the alpha reference: an integer 0-255 in the unsigned 8-bit format, a float in the
//       float format
//
// The alpha test compares the written alpha (the first colour's) with the reference: in the
// unsigned 8-bit format the alpha clamped to [0, 1] and rounded to 8 bits against the
// reference's integer, in the float format the two floats; functions as the depth test's (0
// always, 1 never, 2 less, 3 equal, 4 less or equal, 5 greater, 6 not equal, 7 greater or
// equal), a pixel passing when alpha <op> reference holds. A pixel that fails leaves the
// colour, depth and stencil it would have written.
//
// Blending. Without independent alpha blending the alpha channel takes the colour function and
// factors. A surface blends only when its surface state's blend enable (dword 0 bit 13) is set
// as well: the record's enable is the union of the render targets' enables.
// Factors: 1 one, 2 source colour, 3 source alpha, 4 destination alpha, 5 destination colour,
// 6 source alpha saturate (min(source alpha, 1 - destination alpha), 1 for alpha), 7 constant
// colour, 8 constant alpha, 9 second source colour, 10 second source alpha, 17 zero, 18-21 one
// minus 2-5, 23-26 one minus 7-10. Every other code ends the primitive as not modelled. The
// constant colour is the constant-colour command's dwords 1-4 (red, green, blue, alpha as
// floats); a factor that reads it without such a command fails. The second source is the second
// colour of a dual-source write; a write that carries only one colour fails when a factor reads
// the second.
// Functions: 0 add (s S + d D), 1 subtract (s S - d D), 2 reverse subtract (d D - s S),
// 3 minimum and 4 maximum (of S and D, the factors unused).
//
// Values. On an unsigned normalised surface the source and constant colour are clamped to
// [0, 1] before blending (the destination already lies there) and the result is clamped when
// stored; on a float surface nothing is clamped unless the pre-blend clamp asks for it.
//
// The logic op replaces blending when the record enables it: each bit of the stored pixel
// becomes bit (2 s + d) of the function, s the bit of the source colour in the surface's format
// and d the stored bit, through the surface's write disables. A float surface ignores it and
// blends (or stores) as if it were off.
//
// Dithering (DW5 bit 31) is not modelled: colours are stored rounded to nearest with it on too.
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
    bool alphaTest = false;
    uint32_t alphaTestFunction = 0;
    bool alphaTestFloat = false;
    uint32_t alphaReference = 0; // an integer 0-255, or a float's bits
    bool logicOp = false;
    uint32_t logicOpFunction = 12; // the truth table: 12 copies the source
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
    bool secondSource = false; // a factor reads the second colour
};

// The state of a colour-calculator record (its 8 dwords) with the kept commands of the buffer
// (the constant colour among them). False, with the reason, for a blend the GPU does not model.
bool MakeColourCalculatorState(const uint32_t* cc,
                               const std::map<std::string, std::vector<uint32_t>>& kept,
                               ColourCalculatorState& state, std::string& error);

// Reads pixel (x, y) of the surface as red, green, blue and alpha (a format without alpha
// reads 1); false with the reason for a format the GPU does not read.
bool LoadPixel(const Surface& surface, uint32_t x, uint32_t y, float rgba[4], std::string& error);

// Whether a pixel whose first colour has alpha `alpha` passes the state's alpha test (true with
// the test off).
bool AlphaTestPasses(const ColourCalculatorState& state, float alpha);

// Blends `source` over `destination` into `result` as the state says (blending on); `second`
// is the second source's colour (null: the write has none, and the state reads none).
// `unorm`: the surface stores unsigned normalised channels.
void BlendColour(const ColourCalculatorState& state, bool unorm, const float source[4],
                 const float destination[4], float result[4], const float* second = nullptr);

// The store of a render-target write: the logic op of the colour with the pixel already there,
// or the colour blended with it when the state and the surface blend, then stored in the
// surface's format (StorePixel); `second` as for BlendColour.
bool StoreBlendedPixel(const ColourCalculatorState* state, const Surface& surface, uint32_t x,
                       uint32_t y, const float rgba[4], std::string& error,
                       const float* second = nullptr);
} // namespace PlatformGPU
