// GpuColourCalculator.cpp: the colour calculator's state, the read-back of a pixel in its
// surface's format, and the alpha test, blend and logic op of a render-target write with it.
#include "Platform/GPU/GpuColourCalculator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/GPU/GpuCompare.h"
#include "Platform/GPU/GpuPixels.h"
#include "Platform/GPU/GpuSurfaceLayout.h"

namespace PlatformGPU
{
namespace
{
// Decodes a colour-calculator record into state and applies that state to render-target writes.
// MakeColourCalculatorState comes first and, when blending is on, refuses unknown factors and
// functions, which is why Factor and BlendColour need no error path. StoreBlendedPixel then sends
// a pixel down one of three ways: a logic op on its packed bits, a plain store, or LoadPixel,
// BlendColour and a store. AlphaTestPasses is not called on that way; it only answers, and its
// caller must act on the answer.
enum : uint32_t
{
    kOne = 1,
    kSourceColour = 2,
    kSourceAlpha = 3,
    kDestinationAlpha = 4,
    kDestinationColour = 5,
    kSourceAlphaSaturate = 6,
    kConstantColour = 7,
    kConstantAlpha = 8,
    kSecondColour = 9,
    kSecondAlpha = 10,
    kZero = 17,
    kInverseSourceColour = 18,
    kInverseSourceAlpha = 19,
    kInverseDestinationAlpha = 20,
    kInverseDestinationColour = 21,
    kInverseConstantColour = 23,
    kInverseConstantAlpha = 24,
    kInverseSecondColour = 25,
    kInverseSecondAlpha = 26,
};

// An inverse factor is the plain one plus 16, with 17 (zero) opposite 1 (one). Of the 32 values a
// five-bit field can hold, 0, 11 to 16, 22 and 27 to 31 are refused; 22 would be the inverse of
// the saturate factor 6.
bool KnownFactor(uint32_t factor)
{
    return (factor >= kOne && factor <= kSecondAlpha) ||
           (factor >= kZero && factor <= kInverseDestinationColour) ||
           (factor >= kInverseConstantColour && factor <= kInverseSecondAlpha);
}

// The answer ends up in the state's secondSource, which StoreBlendedPixel checks before it blends
// without a second colour.
bool ReadsSecond(uint32_t factor)
{
    return factor == kSecondColour || factor == kSecondAlpha || factor == kInverseSecondColour ||
           factor == kInverseSecondAlpha;
}

bool ReadsConstant(uint32_t factor)
{
    return factor == kConstantColour || factor == kConstantAlpha ||
           factor == kInverseConstantColour || factor == kInverseConstantAlpha;
}

uint32_t Bits(uint32_t word, uint32_t high, uint32_t low)
{
    // Both ends are inclusive: bits 28 to 24 shift down by 24 and keep 5 bits, mask 31. A field
    // must be narrower than 32 bits, because shifting 1u by 32 is undefined.
    return (word >> low) & ((1u << (high - low + 1)) - 1);
}

// The factor of channel c (3: alpha); s2 the second source (never null when a factor reads it).
float Factor(uint32_t factor, uint32_t c, const float* s, const float* d, const float* k,
             const float* s2)
{
    switch (factor)
    {
    case kOne:
        return 1.0f;
    case kSourceColour:
        return s[c];
    case kSourceAlpha:
        return s[3];
    case kDestinationAlpha:
        return d[3];
    case kDestinationColour:
        return d[c];
    case kSourceAlphaSaturate:
        // With source alpha 0.75 and destination alpha 0.5 the colour channels get min(0.75, 0.5)
        // = 0.5, while the alpha channel gets 1.
        return c == 3 ? 1.0f : std::min(s[3], 1.0f - d[3]);
    case kConstantColour:
        return k[c];
    case kConstantAlpha:
        return k[3];
    case kInverseSourceColour:
        return 1.0f - s[c];
    case kInverseSourceAlpha:
        return 1.0f - s[3];
    case kInverseDestinationAlpha:
        return 1.0f - d[3];
    case kInverseDestinationColour:
        return 1.0f - d[c];
    case kInverseConstantColour:
        return 1.0f - k[c];
    case kInverseConstantAlpha:
        return 1.0f - k[3];
    case kSecondColour:
        return s2[c];
    case kSecondAlpha:
        return s2[3];
    case kInverseSecondColour:
        return 1.0f - s2[c];
    case kInverseSecondAlpha:
        return 1.0f - s2[3];
    default: // kZero; the others are refused when the state is made
        return 0.0f;
    }
}

float Clamp(float v, float lo, float hi)
{
    // NaN differs from itself and becomes 0, also when the lower bound is -1. Without the test it
    // would pass through max and min unchanged and reach the integer rounding of the alpha test.
    return v != v ? 0.0f : std::min(std::max(v, lo), hi);
}

// Bit (2 s + d) of the four-bit truth table, for every bit of the source and stored words.
uint32_t LogicOp(uint32_t table, uint32_t s, uint32_t d)
{
    // Each table bit switches on one of the four source and stored combinations. Table 6 keeps the
    // two where they differ, an exclusive or; table 12 gives the source unchanged and table 10 the
    // stored word.
    uint32_t r = 0;
    r |= (table & 1) != 0 ? ~s & ~d : 0;
    r |= (table & 2) != 0 ? ~s & d : 0;
    r |= (table & 4) != 0 ? s & ~d : 0;
    r |= (table & 8) != 0 ? s & d : 0;
    return r;
}

float Unpack(uint32_t word, uint32_t shift, uint32_t bits)
{
    // The largest field value maps to exactly 1: a 5-bit field of 31 gives 31 / 31, and a 1-bit
    // field gives only 0 or 1.
    const uint32_t max = (1u << bits) - 1;
    return static_cast<float>((word >> shift) & max) / static_cast<float>(max);
}
} // namespace

// Reads dwords 2, 3, 5, 6 and 7 of the record, so `cc` must hold at least eight. After a false
// return `state` is partly filled and must not be used.
bool MakeColourCalculatorState(const uint32_t* cc,
                               const std::map<std::string, std::vector<uint32_t>>& kept,
                               ColourCalculatorState& state, std::string& error)
{
    state = ColourCalculatorState();
    state.alphaTest = Bits(cc[3], 11, 11) != 0;
    state.alphaTestFunction = Bits(cc[3], 10, 8);
    state.alphaTestFloat = Bits(cc[3], 15, 15) != 0;
    state.alphaReference = cc[7];
    // The test compares against an alpha scaled to 0 to 255, so a larger integer reference is
    // refused. A float reference keeps its raw bits here and is not range-checked.
    if (state.alphaTest && !state.alphaTestFloat && state.alphaReference > 255)
    {
        error = "an unsigned 8-bit alpha reference of " + std::to_string(state.alphaReference) +
                " (CC record dword 7) is past 255";
        return false;
    }
    state.logicOp = Bits(cc[2], 0, 0) != 0;
    state.logicOpFunction = Bits(cc[5], 19, 16);
    state.blend = Bits(cc[3], 12, 12) != 0;
    state.independentAlpha = Bits(cc[3], 13, 13) != 0;
    state.colourFunction = Bits(cc[6], 31, 29);
    state.sourceFactor = Bits(cc[6], 28, 24);
    state.destinationFactor = Bits(cc[6], 23, 19);
    state.alphaFunction = Bits(cc[5], 14, 12);
    state.alphaSourceFactor = Bits(cc[5], 11, 7);
    state.alphaDestinationFactor = Bits(cc[5], 6, 2);
    state.preBlendClamp = Bits(cc[6], 1, 1) != 0;
    state.clampRange = Bits(cc[6], 3, 2);
    // With blending off the factor and function fields may hold anything: they are not checked,
    // and secondSource stays as the reset left it.
    if (!state.blend)
    {
        return true;
    }
    // Copied before the checks below, so the alpha fields tested are those BlendColour will use
    // and leftover values in the record's own alpha fields cannot cause a refusal.
    if (!state.independentAlpha)
    {
        state.alphaFunction = state.colourFunction;
        state.alphaSourceFactor = state.sourceFactor;
        state.alphaDestinationFactor = state.destinationFactor;
    }
    struct Field
    {
        const char* what;
        uint32_t value;
        bool function;
    };
    const Field fields[] = {
        {"colour blend function (CC record dword 6 bits 31:29)", state.colourFunction, true},
        {"source blend factor (CC record dword 6 bits 28:24)", state.sourceFactor, false},
        {"destination blend factor (CC record dword 6 bits 23:19)", state.destinationFactor, false},
        {"alpha blend function (CC record dword 5 bits 14:12)", state.alphaFunction, true},
        {"source alpha blend factor (CC record dword 5 bits 11:7)", state.alphaSourceFactor, false},
        {"destination alpha blend factor (CC record dword 5 bits 6:2)",
         state.alphaDestinationFactor, false},
    };
    bool constant = false;
    for (const Field& f : fields)
    {
        // Functions 0 to 4 are the ones BlendColour carries out; 5 to 7 also fit the three-bit
        // field and are refused here, since its default case would treat them as an add.
        const bool known = f.function ? f.value <= 4 : KnownFactor(f.value);
        if (!known)
        {
            error = std::string(f.what) + " " + std::to_string(f.value) + " is not modelled";
            return false;
        }
        // Minimum and maximum do not read their factors.
        constant = constant || (!f.function && ReadsConstant(f.value));
        state.secondSource = state.secondSource || (!f.function && ReadsSecond(f.value));
    }
    if (state.preBlendClamp && state.clampRange > 2)
    {
        error = "colour clamp range " + std::to_string(state.clampRange) + " is not modelled";
        return false;
    }
    // The command is required only when a factor reads the constant, so blending without one works
    // before any such command has run.
    if (constant)
    {
        auto command = kept.find("constant colour");
        if (command == kept.end() || command->second.size() < 5)
        {
            error = "a blend factor reads the constant colour but no constant-colour command "
                    "was executed";
            return false;
        }
        // The command's first dword is skipped and the next four are copied bit for bit as the
        // constant, hence the minimum of five dwords above.
        std::memcpy(state.constant, command->second.data() + 1, sizeof(state.constant));
    }
    return true;
}

// Returns the channels in the order red, green, blue, alpha whatever their order in memory, so
// that BlendColour can pair them with the source. Paired format numbers decode alike.
bool LoadPixel(const Surface& surface, uint32_t x, uint32_t y, float rgba[4], std::string& error)
{
    const uint8_t* pixel = surface.bytes + PixelOffset(surface.tiling, surface.pitch,
                                                       uint64_t(x) * surface.bytesPerPixel, y);
    uint32_t word = 0;
    switch (surface.format)
    {
    case 0: // R32G32B32A32 float
        // Float pixels are taken as stored and may lie outside 0 to 1.
        std::memcpy(rgba, pixel, 16);
        return true;
    case 192: // B8G8R8A8
    case 193:
        std::memcpy(&word, pixel, 4);
        // The word 0xFF804000 gives red 0x80 / 255, about 0.502, green 0x40 / 255, about 0.251,
        // blue 0 and alpha 1.
        rgba[0] = Unpack(word, 16, 8);
        rgba[1] = Unpack(word, 8, 8);
        rgba[2] = Unpack(word, 0, 8);
        rgba[3] = Unpack(word, 24, 8);
        return true;
    case 199: // R8G8B8A8
    case 200:
        std::memcpy(&word, pixel, 4);
        rgba[0] = Unpack(word, 0, 8);
        rgba[1] = Unpack(word, 8, 8);
        rgba[2] = Unpack(word, 16, 8);
        rgba[3] = Unpack(word, 24, 8);
        return true;
    case 233: // B8G8R8X8
    case 234:
        std::memcpy(&word, pixel, 4);
        rgba[0] = Unpack(word, 16, 8);
        rgba[1] = Unpack(word, 8, 8);
        rgba[2] = Unpack(word, 0, 8);
        // The stored top byte is ignored and alpha reads as 1, so the destination-alpha factor is
        // 1 here and its inverse 0.
        rgba[3] = 1.0f;
        return true;
    case 235: // R8G8B8X8
    case 236:
        std::memcpy(&word, pixel, 4);
        rgba[0] = Unpack(word, 0, 8);
        rgba[1] = Unpack(word, 8, 8);
        rgba[2] = Unpack(word, 16, 8);
        rgba[3] = 1.0f;
        return true;
    case 256: // B5G6R5
    case 257:
        // Only two bytes are read, into the low half of the zeroed word; four would take in the
        // neighbouring pixel. A word of 0xF800 is full red: 31 / 31, with green and blue 0.
        std::memcpy(&word, pixel, 2);
        rgba[0] = Unpack(word, 11, 5);
        rgba[1] = Unpack(word, 5, 6);
        rgba[2] = Unpack(word, 0, 5);
        rgba[3] = 1.0f;
        return true;
    case 258: // B5G5R5A1
    case 259:
        std::memcpy(&word, pixel, 2);
        rgba[0] = Unpack(word, 10, 5);
        rgba[1] = Unpack(word, 5, 5);
        rgba[2] = Unpack(word, 0, 5);
        rgba[3] = Unpack(word, 15, 1);
        return true;
    default:
        error =
            "blending with surface format " + std::to_string(surface.format) + " is not modelled";
        return false;
    }
}

bool AlphaTestPasses(const ColourCalculatorState& state, float alpha)
{
    if (!state.alphaTest)
    {
        return true;
    }
    if (state.alphaTestFloat)
    {
        float reference = 0.0f;
        // The reference dword is reinterpreted, not converted: 0x3F000000 means 0.5. The alpha is
        // compared unclamped on this path.
        std::memcpy(&reference, &state.alphaReference, 4);
        return CompareHolds(state.alphaTestFunction, alpha, reference);
    }
    const float clamped = Clamp(alpha, 0.0f, 1.0f);
    // Halves round away from zero: an alpha of 0.5 becomes 127.5 and then 128, so it equals a
    // reference of 128 and not 127.
    const uint32_t bits = static_cast<uint32_t>(std::lround(clamped * 255.0f));
    return CompareHolds(state.alphaTestFunction, bits, state.alphaReference);
}

void BlendColour(const ColourCalculatorState& state, bool unorm, const float source[4],
                 const float destination[4], float result[4], const float* second)
{
    float s[4], d[4], k[4], s2[4] = {};
    // Every format but 0 clamps its inputs to 0 to 1 whatever the state says. Format 0 clamps only
    // when the state asks for it: range 0 to 0 to 1, range 1 to -1 to 1, range 2 not at all. The
    // destination is used as loaded.
    const bool clamp = unorm || (state.preBlendClamp && state.clampRange != 2);
    const float lo = !unorm && state.clampRange == 1 ? -1.0f : 0.0f;
    for (uint32_t c = 0; c < 4; ++c)
    {
        s[c] = clamp ? Clamp(source[c], lo, 1.0f) : source[c];
        d[c] = destination[c];
        k[c] = clamp ? Clamp(state.constant[c], lo, 1.0f) : state.constant[c];
        if (second != nullptr)
        {
            s2[c] = clamp ? Clamp(second[c], lo, 1.0f) : second[c];
        }
    }
    // A second loop is needed because a factor for channel 0 may read alpha, channel 3, which must
    // already be clamped. Working from the copies also lets `result` be the same array as an
    // input.
    for (uint32_t c = 0; c < 4; ++c)
    {
        const bool alpha = c == 3;
        const uint32_t function = alpha ? state.alphaFunction : state.colourFunction;
        const float sf =
            Factor(alpha ? state.alphaSourceFactor : state.sourceFactor, c, s, d, k, s2);
        const float df =
            Factor(alpha ? state.alphaDestinationFactor : state.destinationFactor, c, s, d, k, s2);
        switch (function)
        {
        case 1:
            result[c] = s[c] * sf - d[c] * df;
            break;
        case 2:
            result[c] = d[c] * df - s[c] * sf;
            break;
        case 3:
            // Minimum and maximum compare the unweighted colours; sf and df are computed but play
            // no part.
            result[c] = std::min(s[c], d[c]);
            break;
        case 4:
            result[c] = std::max(s[c], d[c]);
            break;
        default:
            // With source 0.8, source alpha 0.25 as its factor, destination 0.4 and the inverse
            // source alpha, this is 0.2 + 0.3 = 0.5. The sum is not clamped here: 1 + 1 goes on to
            // StorePixel as 2.
            result[c] = s[c] * sf + d[c] * df;
            break;
        }
    }
}

bool StoreBlendedPixel(const ColourCalculatorState* state, const Surface& surface, uint32_t x,
                       uint32_t y, const float rgba[4], std::string& error, const float* second)
{
    const bool unorm = surface.format != 0;
    // An enabled logic op takes precedence over blending, so the blend state is not consulted for
    // such a pixel. Format 0 skips the logic op and goes on to the blend checks.
    if (state != nullptr && state->logicOp && unorm)
    {
        uint32_t source = 0;
        uint32_t written = 0;
        if (!PackPixel(surface, rgba, source, written, error))
        {
            return false;
        }
        uint8_t* pixel = surface.bytes + PixelOffset(surface.tiling, surface.pitch,
                                                     uint64_t(x) * surface.bytesPerPixel, y);
        uint32_t stored = 0;
        // `stored` is a single 32-bit word, so the pixel may be at most four bytes; a smaller one
        // leaves the upper bytes zero.
        std::memcpy(&stored, pixel, surface.bytesPerPixel);
        const uint32_t result = LogicOp(state->logicOpFunction, source, stored);
        // Bits outside the `written` mask keep their stored value: stored 0xFF112233, mask
        // 0x00FFFFFF and result 0x00ABCDEF give 0xFFABCDEF.
        stored = (stored & ~written) | (result & written);
        std::memcpy(pixel, &stored, surface.bytesPerPixel);
        return true;
    }
    // Blending needs both the state's and the surface's enable; without a state the colour is
    // stored as it came.
    if (state == nullptr || !state->blend || !surface.blend)
    {
        return StorePixel(surface, x, y, rgba, error);
    }
    // BlendColour would take a missing second source as zeros and blend a wrong colour without
    // notice, so the write fails here, before the surface is touched.
    if (state->secondSource && second == nullptr)
    {
        error = "a blend factor reads the second source, but the render-target write carries "
                "one colour";
        return false;
    }
    float destination[4];
    if (!LoadPixel(surface, x, y, destination, error))
    {
        return false;
    }
    float blended[4];
    BlendColour(*state, unorm, rgba, destination, blended, second);
    return StorePixel(surface, x, y, blended, error);
}
} // namespace PlatformGPU
