// g575_accum.cpp: glrAccum and glrAccumClear.
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_accum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_drawpixels.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_readpixels.h"
#include "tSTD/Alloc.h"

namespace
{
// Runs accumulation operations on the processor, over one rectangle that is worked out before any
// pixel is touched. glrAccum picks the operation: accumulate and load pull the drawable through
// Unpack into the buffer, multiply and add rewrite the buffer in place, and return turns buffer
// elements back into drawable pixels and draws them. Element access goes through Get and Set,
// which hide the two element sizes, and Set wraps what it stores. The operations share the
// context's accumNegative flag: a negative value or a clear sets it, and return reads it to decide
// whether negative elements become 0.
constexpr uint32_t kBGRA = 0x80E1;
constexpr uint32_t kType8888Rev = 0x8367;
constexpr uint32_t kType1555Rev = 0x8366;

// Rounds the width up to a multiple of 8, so 13 gives 16 and 16 stays 16. The buffer and the
// temporary images are all indexed with this row length, which lets one index i address the same
// pixel in each of them.
uint32_t Pitch(const GLDContextRec* ctx)
{
    return (ctx->window.width + 7) & ~7u;
}

bool Wide(const GLDContextRec* ctx)
{
    return (ctx->modeBits & 3) == 0; // 8-8-8-8 drawable, else 1-5-5-5
}

// The low 16 (or 8) bits of trunc(x), for values of any size: the fixed point keeps only those.
int32_t Wrap(double x, uint32_t bits)
{
    // Infinities and NaN have no low bits to keep, and converting them to an integer would be
    // undefined, so they count as 0.
    if (!std::isfinite(x))
    {
        return 0;
    }
    const double modulus = std::ldexp(1.0, static_cast<int>(bits));
    double t = std::fmod(std::trunc(x), modulus);
    // fmod keeps the sign of its operand; adding the modulus moves a negative remainder into [0,
    // modulus), where the unsigned conversion is defined.
    if (t < 0)
    {
        t += modulus;
    }
    const uint32_t u = static_cast<uint32_t>(t);
    const uint32_t sign = 1u << (bits - 1);
    // Sign-extends by hand: at 8 bits, 200 becomes 72 - 128 = -56, and -1, held as 255, becomes
    // 127 - 128 = -1.
    return static_cast<int32_t>(u & (sign - 1)) - static_cast<int32_t>(u & sign);
}

// Channel c (0 R, 1 G, 2 B, 3 A) of accumulation pixel i.
int32_t Get(const GLDContextRec* ctx, size_t i, uint32_t c)
{
    if (ctx->accumKind == kG575AccumRGBA8)
    {
        return static_cast<const int8_t*>(ctx->accumBuffer)[4 * i + c];
    }
    int16_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(ctx->accumBuffer) + 8 * i + 2 * c, 2);
    return v;
}
// Stores with wrap-around, not saturation: with 8-bit elements 127 + 1 is stored as -128. Callers
// can therefore pass a plain 32-bit sum or shift result.
void Set(GLDContextRec* ctx, size_t i, uint32_t c, int32_t value)
{
    if (ctx->accumKind == kG575AccumRGBA8)
    {
        static_cast<int8_t*>(ctx->accumBuffer)[4 * i + c] = static_cast<int8_t>(Wrap(value, 8));
        return;
    }
    const int16_t v = static_cast<int16_t>(Wrap(value, 16));
    std::memcpy(static_cast<uint8_t*>(ctx->accumBuffer) + 8 * i + 2 * c, &v, 2);
}

// A drawable pixel's four channels (R, G, B, A) and their 15-bit expansions.
struct Pixel
{
    uint32_t c[4];
    int32_t c15[4];
    int32_t c7[4];
};
// Splits one pixel into channels in R, G, B, A order and widens them by repeating their high bits,
// so that full scale maps to full scale: 8-bit 255 gives 32640 | 127 = 32767 and 5-bit 31 gives
// 31744 + 992 + 31 = 32767. A one-bit alpha becomes either 0 or the maximum.
Pixel Unpack(bool wide, const uint8_t* image, size_t i)
{
    Pixel p = {};
    if (wide)
    {
        uint32_t w;
        std::memcpy(&w, image + 4 * i, 4);
        const uint32_t shifts[4] = {16, 8, 0, 24};
        for (uint32_t k = 0; k < 4; ++k)
        {
            const uint32_t c = (w >> shifts[k]) & 0xFF;
            p.c[k] = c;
            p.c15[k] = static_cast<int32_t>((c << 7) | (c >> 1));
            p.c7[k] = static_cast<int32_t>(c >> 1);
        }
        return p;
    }
    uint16_t w;
    std::memcpy(&w, image + 2 * i, 2);
    const uint32_t shifts[3] = {10, 5, 0};
    for (uint32_t k = 0; k < 3; ++k)
    {
        const uint32_t c = (w >> shifts[k]) & 0x1F;
        p.c[k] = c;
        p.c15[k] = static_cast<int32_t>((c << 10) | (c << 5) | c);
        p.c7[k] = static_cast<int32_t>((c << 2) | (c >> 3));
    }
    const bool a = (w & 0x8000) != 0;
    p.c[3] = a ? 1 : 0;
    p.c15[3] = a ? 0x7FFF : 0;
    p.c7[3] = a ? 127 : 0;
    return p;
}

// Accumulate and load: the drawable read back whole (raw, tight rows of P pixels) into a
// zero-filled temporary; a read back that fails skips the operation.
void FromDrawable(GLDContextRec* ctx, uint32_t op, float value, const G575AccumRect& r)
{
    const uint32_t pitch = Pitch(ctx);
    const uint32_t height = ctx->window.height;
    const bool wide = Wide(ctx);
    const uint64_t bytes = uint64_t{pitch} * height * (wide ? 4 : 2);
    uint8_t* image = static_cast<uint8_t*>(gfxAllocMem(bytes, __FILE__, __LINE__));
    if (image == nullptr)
    {
        return;
    }
    // Pixels that the read back does not write count as 0 instead of stray memory.
    std::memset(image, 0, static_cast<size_t>(bytes));
    if (glrReadPixels(ctx, 0, 0, static_cast<int32_t>(pitch), static_cast<int32_t>(height), kBGRA,
                      wide ? kType8888Rev : kType1555Rev,
                      static_cast<uint64_t>(reinterpret_cast<uintptr_t>(image)), kG575ReadPixelsRaw,
                      nullptr) == 0)
    {
        gfxFreeMem(image, __FILE__, __LINE__);
        return;
    }
    // The factor becomes 15-bit fixed point, truncated: 1.0 gives 32767 and 0.5 gives 16383.
    const int32_t v = Wrap(static_cast<double>(value) * 32767.0, 16);
    if (value < 0)
    {
        ctx->accumNegative = 1;
    }
    // The product of two 15-bit fractions has 30 fraction bits. Dropping 15 leaves a 16-bit
    // element's scale and dropping 23 leaves an 8-bit element's: 32767 * 32767 >> 23 is 127.
    const uint32_t shift = ctx->accumKind == kG575AccumRGBA8 ? 23 : 15;
    // A load by 1.0 skips the multiplication, which would lose a step: 32767 * 32767 >> 15 is
    // 32766, not 32767.
    const bool exact = op == kG575AccumLoad && value == 1.0f;
    // The test comes before the decrement, so the unsigned counter stops correctly at a bottom of
    // 0: a top of 3 visits rows 2, 1, 0.
    for (uint32_t y = r.top; y-- > r.bottom;)
    {
        for (uint32_t x = r.left; x < r.right; ++x)
        {
            const size_t i = size_t{y} * pitch + x;
            const Pixel p = Unpack(wide, image, i);
            for (uint32_t c = 0; c < 4; ++c)
            {
                const int32_t scaled = (p.c15[c] * v) >> shift;
                if (op == kG575Accum)
                {
                    Set(ctx, i, c, Get(ctx, i, c) + scaled);
                }
                else if (exact)
                {
                    Set(ctx, i, c, ctx->accumKind == kG575AccumRGBA8 ? p.c7[c] : p.c15[c]);
                }
                else
                {
                    Set(ctx, i, c, scaled);
                }
            }
        }
    }
    gfxFreeMem(image, __FILE__, __LINE__);
}

// Scales the elements in place. Factors of 2 to 32 that are powers of two, and their reciprocals,
// become shifts; other factors go through floating point. The two paths round negatives
// differently: -3 >> 1 gives -2, while a product of -1.5 is truncated to -1.
void Mult(GLDContextRec* ctx, float value, const G575AccumRect& r)
{
    if (value < 0)
    {
        ctx->accumNegative = 1;
    }
    int32_t right = 0;
    int32_t left = 0;
    for (int32_t s = 5; s >= 1; --s)
    {
        const float power = static_cast<float>(1 << s);
        // A factor of 0.25 has the reciprocal 4 and sets right to 2; a factor of 8 sets left to 3.
        // Zero is kept away from the division and takes the general path.
        if (value != 0.0f && 1.0f / value == power)
        {
            right = s;
        }
        else if (value == power)
        {
            left = s;
        }
    }
    const uint32_t pitch = Pitch(ctx);
    for (uint32_t y = r.bottom; y < r.top; ++y)
    {
        for (uint32_t x = r.left; x < r.right; ++x)
        {
            const size_t i = size_t{y} * pitch + x;
            for (uint32_t c = 0; c < 4; ++c)
            {
                const int32_t a = Get(ctx, i, c);
                if (right != 0)
                {
                    Set(ctx, i, c, a >> right);
                }
                else if (left != 0)
                {
                    // The shift is done unsigned so that negative elements and lost high bits are
                    // well defined; Set then keeps the low bits.
                    Set(ctx, i, c, static_cast<int32_t>(static_cast<uint32_t>(a) << left));
                }
                else
                {
                    // Wrapping to 16 bits is harmless for 8-bit elements too, because Set reduces
                    // the result again and the low 8 bits are the same.
                    Set(ctx, i, c, Wrap(static_cast<double>(a) * value, 16));
                }
            }
        }
    }
}

void Add(GLDContextRec* ctx, float value, const G575AccumRect& r)
{
    if (value < 0)
    {
        ctx->accumNegative = 1;
    }
    // The addend is converted once, at the scale of the elements: 0.5 becomes 63 for 8-bit and
    // 16383 for 16-bit ones.
    const int32_t add = ctx->accumKind == kG575AccumRGBA8
                            ? Wrap(static_cast<double>(value) * 127.0, 8)
                            : Wrap(static_cast<double>(value) * 32767.0, 16);
    const uint32_t pitch = Pitch(ctx);
    for (uint32_t y = r.bottom; y < r.top; ++y)
    {
        for (uint32_t x = r.left; x < r.right; ++x)
        {
            const size_t i = size_t{y} * pitch + x;
            for (uint32_t c = 0; c < 4; ++c)
            {
                Set(ctx, i, c, Get(ctx, i, c) + add);
            }
        }
    }
}

void Return(GLDContextRec* ctx, const GLDHostStateRec* host, float value, const G575AccumRect& r)
{
    // With all four channel writes masked off the draw could change no colour, so the conversion
    // is skipped.
    if (((host->colorWriteMask[0] | host->colorWriteMask[1] | host->colorWriteMask[2] |
          host->colorWriteMask[3]) &
         1) == 0)
    {
        return;
    }
    const uint32_t pitch = Pitch(ctx);
    const uint32_t pixelBytes = Wide(ctx) ? 4 : 2;
    const uint64_t bytes = uint64_t{pitch} * ctx->window.height * pixelBytes;
    uint8_t* image = static_cast<uint8_t*>(gfxAllocMem(bytes, __FILE__, __LINE__));
    if (image == nullptr)
    {
        return;
    }
    std::memset(image, 0, static_cast<size_t>(bytes));
    g575AccumReturnImage(ctx, value, r, image);
    // The rectangle's rows count from the bottom, while the y passed here is the distance from the
    // top: at height 100, rows [10, 30) give y = 70. The pointer starts at the rectangle's first
    // pixel, and the pitch steps over whole image rows.
    glrDrawImage(
        ctx, static_cast<int32_t>(r.left), static_cast<int32_t>(ctx->window.height - r.top),
        static_cast<int32_t>(r.right - r.left), static_cast<int32_t>(r.top - r.bottom),
        Wide(ctx) ? kType8888Rev : kType1555Rev,
        image + (r.left + size_t{r.bottom} * pitch) * pixelBytes, static_cast<int32_t>(pitch));
    gfxFreeMem(image, __FILE__, __LINE__);
}
} // namespace

bool g575AccumRect(const GLDContextRec* ctx, const GLDHostStateRec* host, G575AccumRect* rect)
{
    // The sums are made in 64 bits because a scissor origin plus its size can exceed 32 bits.
    // After clipping, the edges lie within the buffer and fit the unsigned fields; x = -5 with
    // width 20 gives [0, 15).
    const int64_t pitch = Pitch(ctx);
    const int64_t height = ctx->window.height;
    int64_t left = 0, bottom = 0, right = pitch, top = height;
    if (host->scissorEnable != 0)
    {
        const int64_t x = host->scissorBox[0];
        const int64_t y = host->scissorBox[1];
        left = std::max<int64_t>(x, 0);
        bottom = std::max<int64_t>(y, 0);
        right = std::min<int64_t>(x + host->scissorBox[2], pitch);
        top = std::min<int64_t>(y + host->scissorBox[3], height);
    }
    if (left >= right || bottom >= top)
    {
        return false;
    }
    *rect = G575AccumRect{static_cast<uint32_t>(left), static_cast<uint32_t>(bottom),
                          static_cast<uint32_t>(right), static_cast<uint32_t>(top)};
    return true;
}

// Writes only the pixels inside the rectangle, at their whole-buffer positions, so the caller must
// supply a full-size image and fill the rest itself.
void g575AccumReturnImage(const GLDContextRec* ctx, float value, const G575AccumRect& r,
                          void* image)
{
    const uint32_t pitch = Pitch(ctx);
    const bool wide = Wide(ctx);
    const bool type1 = ctx->accumKind == kG575AccumRGBA8;
    const float s = value / (type1 ? 127.0f : 32767.0f);
    uint8_t* out = static_cast<uint8_t*>(image);
    for (uint32_t y = r.top; y-- > r.bottom;)
    {
        for (uint32_t x = r.left; x < r.right; ++x)
        {
            const size_t i = size_t{y} * pitch + x;
            uint32_t d[4];
            for (uint32_t c = 0; c < 4; ++c)
            {
                int32_t a = Get(ctx, i, c);
                const bool bit = !wide && c == 3; // the 1-bit alpha of a 1-5-5-5 drawable
                // At 1.0 the channel is taken straight from the element's high bits, without
                // rounding through floats: a 16-bit 32767 gives 255, 31 or an alpha bit of 1.
                // Negative elements are zeroed first only when accumNegative is set; otherwise
                // their bits are used as they stand.
                if (value == 1.0f)
                {
                    a = ctx->accumNegative != 0 && a < 0 ? 0 : a;
                    if (type1)
                    {
                        d[c] = bit ? (a >> 6) & 1 : wide ? (a & 0x7F) << 1 : (a >> 2) & 0x1F;
                    }
                    else
                    {
                        d[c] = bit ? (a >> 14) & 1 : wide ? (a >> 7) & 0xFF : (a >> 10) & 0x1F;
                    }
                    continue;
                }
                const float v = static_cast<float>(a) * s;
                const float m = std::min(v, 1.0f);
                // The negated comparison sends NaN as well as negatives to 0, before a conversion
                // that would be undefined for them. The factor 1.999 keeps the alpha result at 0
                // or 1, since a 2 would be shifted out of the 16-bit pixel.
                d[c] = !(v >= 0.0f) ? 0
                       : bit        ? static_cast<uint32_t>(m * 1.999f)
                       : wide       ? static_cast<uint32_t>(m * 255.0f)
                                    : static_cast<uint32_t>(m * 31.0f);
            }
            if (wide)
            {
                const uint32_t w = d[3] << 24 | d[0] << 16 | d[1] << 8 | d[2];
                std::memcpy(out + 4 * i, &w, 4);
            }
            else
            {
                const uint16_t w =
                    static_cast<uint16_t>(d[3] << 15 | d[0] << 10 | d[1] << 5 | d[2]);
                std::memcpy(out + 2 * i, &w, 2);
            }
        }
    }
}

void glrAccumClear(GLDContextRec* ctx, const GLDHostStateRec* host)
{
    if (ctx == nullptr || host == nullptr || ctx->accumBuffer == nullptr)
    {
        return;
    }
    const float* colour = host->accumClearColor;
    // A scissored clear leaves elements outside the box, which may be negative, so the flag must
    // be set whatever the colour. A full clear replaces the contents, and the colour's signs alone
    // decide.
    if (host->scissorEnable != 0)
    {
        ctx->accumNegative = 1;
    }
    else
    {
        ctx->accumNegative =
            colour[0] < 0.0f || colour[1] < 0.0f || colour[2] < 0.0f || colour[3] < 0.0f ? 1 : 0;
    }
    G575AccumRect r = {};
    if (!g575AccumRect(ctx, host, &r))
    {
        return;
    }
    int32_t element[4];
    for (uint32_t c = 0; c < 4; ++c)
    {
        // The factors sit just below 128 and 32768, so 1.0 truncates to 127 or 32767 instead of
        // wrapping to the most negative element.
        element[c] = ctx->accumKind == kG575AccumRGBA8
                         ? Wrap(static_cast<double>(colour[c]) * 127.99999, 8)
                         : Wrap(static_cast<double>(colour[c]) * 32767.998, 16);
    }
    const uint32_t pitch = Pitch(ctx);
    for (uint32_t y = r.bottom; y < r.top; ++y)
    {
        for (uint32_t x = r.left; x < r.right; ++x)
        {
            for (uint32_t c = 0; c < 4; ++c)
            {
                Set(ctx, size_t{y} * pitch + x, c, element[c]);
            }
        }
    }
}

extern "C" void glrAccum(GLDContextRec* ctx, uint32_t op, float value)
{
    // A null context leaves host null, and the test below checks host first, so the context is not
    // dereferenced.
    const GLDHostStateRec* host = ctx != nullptr ? g575HostState(ctx) : nullptr;
    G575AccumRect r = {};
    if (host == nullptr || ctx->accumBuffer == nullptr || !g575AccumRect(ctx, host, &r))
    {
        return;
    }
    switch (op)
    {
    case kG575Accum:
    case kG575AccumLoad:
        FromDrawable(ctx, op, value, r);
        break;
    case kG575AccumReturn:
        Return(ctx, host, value, r);
        break;
    case kG575AccumMult:
        Mult(ctx, value, r);
        break;
    case kG575AccumAdd:
        Add(ctx, value, r);
        break;
    default:
        break;
    }
}
