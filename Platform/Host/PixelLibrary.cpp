// PixelLibrary.cpp: the stand-in host pixel library.
#include "Platform/Host/PixelLibrary.h"

#include "Platform/Host/HostInterface.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
// GL values the type conversion knows.
enum : uint32_t
{
    kGLStencilIndex = 0x1901,
    kGLDepthComponent = 0x1902,
    kGLRed = 0x1903,
    kGLGreen = 0x1904,
    kGLBlue = 0x1905,
    kGLAlpha = 0x1906,
    kGLRgb = 0x1907,
    kGLRgba = 0x1908,
    kGLLuminance = 0x1909,
    kGLLuminanceAlpha = 0x190A,
    kGLAbgr = 0x8000,
    kGLBgr = 0x80E0,
    kGLBgra = 0x80E1,
    kGLDepthStencil = 0x84F9,
    kGLYcbcr422 = 0x85B9,
    kGLYcbcr422b = 0x8A1F,
    kGLDxt1Rgb = 0x83F0,
    kGLDxt1 = 0x83F1,
    kGLDxt3 = 0x83F2,
    kGLDxt5 = 0x83F3,
};

struct CodePair
{
    uint32_t gl;
    uint32_t code;
};

constexpr CodePair kFormats[] = {
    {kGLRed, kPixelFormatRed},
    {kGLGreen, kPixelFormatGreen},
    {kGLBlue, kPixelFormatBlue},
    {kGLAbgr, kPixelFormatABGR},
    {kGLAlpha, kPixelFormatAlpha},
    {kGLRgba, kPixelFormatRGBA},
    {kGLBgra, kPixelFormatBGRA},
    {kGLRgb, kPixelFormatRGB},
    {kGLBgr, kPixelFormatBGR},
    {kGLLuminance, kPixelFormatLuminance},
    {kGLLuminanceAlpha, kPixelFormatLuminanceAlpha},
    {kGLDepthComponent, kPixelFormatDepth},
    {kGLStencilIndex, kPixelFormatStencil},
    {kGLDepthStencil, kPixelFormatDepthStencil},
    {kGLYcbcr422, kPixelFormatYCbCr},
    {kGLYcbcr422b, kPixelFormatYCbCrB},
    {kGLDxt1Rgb, kPixelFormatDXT1},
    {kGLDxt1, kPixelFormatDXT1},
    {kGLDxt3, kPixelFormatDXT3},
    {kGLDxt5, kPixelFormatDXT5},
};

constexpr CodePair kTypes[] = {
    {0x1401, kPixelTypeU8},      {0x1400, kPixelTypeS8},         {0x1403, kPixelTypeU16},
    {0x1402, kPixelTypeS16},     {0x1405, kPixelTypeU32},        {0x1404, kPixelTypeS32},
    {0x140B, kPixelTypeHalf},    {0x1406, kPixelTypeFloat},      {0x8032, kPixelType332},
    {0x8362, kPixelType233Rev},  {0x8363, kPixelType565},        {0x8364, kPixelType565Rev},
    {0x8033, kPixelType4444},    {0x8365, kPixelType4444Rev},    {0x8034, kPixelType5551},
    {0x8366, kPixelType1555Rev}, {0x8035, kPixelType8888},       {0x8367, kPixelType8888Rev},
    {0x8036, kPixelType1010102}, {0x8368, kPixelType2101010Rev}, {0x85BA, kPixelTypeYCbCr},
    {0x85BB, kPixelTypeYCbCr},   {0x84FA, kPixelType24_8},       {0x1A00, kPixelTypeBitmap},
};

uint32_t Find(const CodePair* pairs, size_t count, uint32_t gl, uint32_t unknown)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (pairs[i].gl == gl)
        {
            return pairs[i].code;
        }
    }
    return unknown;
}

uint32_t Components(uint32_t format)
{
    switch (format)
    {
    case kPixelFormatRGBA:
    case kPixelFormatBGRA:
    case kPixelFormatABGR:
        return 4;
    case kPixelFormatRGB:
    case kPixelFormatBGR:
        return 3;
    case kPixelFormatLuminanceAlpha:
        return 2;
    default:
        return 1;
    }
}

// Bytes of one pixel of the codes; 0 for block-compressed or unknown codes (a format the
// library does not know has no pixel size, whatever its type).
uint32_t PixelBytes(uint32_t format, uint32_t type)
{
    if (format == kPixelFormatUnknown)
    {
        return 0;
    }
    switch (type)
    {
    case kPixelTypeU8:
    case kPixelTypeS8:
        return Components(format);
    case kPixelTypeU16:
    case kPixelTypeS16:
    case kPixelTypeHalf:
        return 2 * Components(format);
    case kPixelTypeU32:
    case kPixelTypeS32:
    case kPixelTypeFloat:
        return 4 * Components(format);
    case kPixelType332:
    case kPixelType233Rev:
        return 1;
    case kPixelType565:
    case kPixelType565Rev:
    case kPixelType4444:
    case kPixelType4444Rev:
    case kPixelType5551:
    case kPixelType1555Rev:
    case kPixelTypeYCbCr:
        return 2;
    case kPixelType8888:
    case kPixelType8888Rev:
    case kPixelType1010102:
    case kPixelType2101010Rev:
    case kPixelType24_8:
        return 4;
    default:
        return 0;
    }
}

// Channels of an 8-bit layout: the channel each byte holds.
enum Channel : uint8_t
{
    kR,
    kG,
    kB,
    kA,
    kL,
};

struct ByteLayout
{
    uint32_t bytes;
    Channel channels[4];
};

// The byte order of the 8-bit layouts the stand-in converts: one byte per channel (u8, and the
// packed 8-8-8-8 forms, whose reversed form is the byte order on a little-endian machine and
// whose plain form is its reverse). False for any other.
bool EightBitLayout(uint32_t format, uint32_t type, ByteLayout& layout)
{
    static const ByteLayout kRgba = {4, {kR, kG, kB, kA}};
    static const ByteLayout kBgra = {4, {kB, kG, kR, kA}};
    static const ByteLayout kAbgr = {4, {kA, kB, kG, kR}};
    static const ByteLayout kArgb = {4, {kA, kR, kG, kB}};
    if (type == kPixelTypeU8)
    {
        switch (format)
        {
        case kPixelFormatAlpha:
            layout = {1, {kA}};
            return true;
        case kPixelFormatLuminance:
            layout = {1, {kL}};
            return true;
        case kPixelFormatLuminanceAlpha:
            layout = {2, {kL, kA}};
            return true;
        case kPixelFormatRGB:
            layout = {3, {kR, kG, kB}};
            return true;
        case kPixelFormatBGR:
            layout = {3, {kB, kG, kR}};
            return true;
        case kPixelFormatRGBA:
            layout = kRgba;
            return true;
        case kPixelFormatBGRA:
            layout = kBgra;
            return true;
        default:
            return false;
        }
    }
    if (type == kPixelType8888Rev || type == kPixelType8888)
    {
        const bool rev = type == kPixelType8888Rev;
        if (format == kPixelFormatRGBA)
        {
            layout = rev ? kRgba : kAbgr;
            return true;
        }
        if (format == kPixelFormatBGRA)
        {
            layout = rev ? kBgra : kArgb;
            return true;
        }
    }
    return false;
}

// The value of a channel of an 8-bit pixel: a missing colour channel takes the luminance (or
// 0), a missing alpha 255, a missing luminance the red channel.
uint8_t ChannelValue(const ByteLayout& layout, const uint8_t* pixel, Channel wanted)
{
    int found[5] = {-1, -1, -1, -1, -1};
    for (uint32_t i = 0; i < layout.bytes; ++i)
    {
        found[layout.channels[i]] = pixel[i];
    }
    if (found[wanted] >= 0)
    {
        return static_cast<uint8_t>(found[wanted]);
    }
    if (wanted == kA)
    {
        return 255;
    }
    if (wanted == kL)
    {
        return static_cast<uint8_t>(found[kR] >= 0 ? found[kR] : 0);
    }
    return static_cast<uint8_t>(found[kL] >= 0 ? found[kL] : 0);
}

uint8_t* Pointer(uint64_t address)
{
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
}

// Converts 8-bit layouts to 8-bit layouts or to floats of the same channel order; false when
// the codes are not such a pair.
bool Convert(const PixelProcessRequest& r)
{
    ByteLayout from;
    if (!EightBitLayout(r.sourceFormat, r.sourceType, from))
    {
        return false;
    }
    ByteLayout to;
    const bool toFloat = r.destinationType == kPixelTypeFloat;
    if (!EightBitLayout(r.destinationFormat, toFloat ? kPixelTypeU8 : r.destinationType, to))
    {
        return false;
    }
    const uint32_t channelBytes = toFloat ? 4 : 1;
    for (uint32_t y = 0; y < r.height; ++y)
    {
        const uint8_t* s = Pointer(r.source) + static_cast<uint64_t>(y) * r.sourceRowBytes;
        uint8_t* d = Pointer(r.destination) + static_cast<uint64_t>(y) * r.destinationRowBytes;
        for (uint32_t x = 0; x < r.width; ++x, s += from.bytes)
        {
            for (uint32_t c = 0; c < to.bytes; ++c, d += channelBytes)
            {
                const uint8_t v = ChannelValue(from, s, to.channels[c]);
                if (toFloat)
                {
                    const float f = v / 255.0f;
                    std::memcpy(d, &f, sizeof(f));
                }
                else
                {
                    *d = v;
                }
            }
        }
    }
    return true;
}

// Bytes of a 4 x 4 block of a block-compressed format code.
uint32_t BlockBytes(uint32_t format)
{
    return format == kPixelFormatDXT1 ? 8 : 16;
}

void CopyRows(const PixelProcessRequest& r, uint64_t rowBytes)
{
    for (uint32_t y = 0; y < r.height; ++y)
    {
        std::memmove(Pointer(r.destination) + static_cast<uint64_t>(y) * r.destinationRowBytes,
                     Pointer(r.source) + static_cast<uint64_t>(y) * r.sourceRowBytes, rowBytes);
    }
}

// Fills the destination rectangle of width x height pixels (the request's, or its zoomed size):
// rows of pixels, or for a block-compressed destination the rows of blocks its texel rectangle
// covers (its row bytes are those of one texel row).
uint32_t GeneralBytes(uint32_t format, uint32_t type);
void Fill(const PixelProcessRequest& r, uint32_t width, uint32_t height)
{
    if (r.destinationType == kPixelTypeBlock)
    {
        const uint64_t rows = (static_cast<uint64_t>(height) + 3) / 4;
        const uint64_t bytes =
            (static_cast<uint64_t>(width) + 3) / 4 * BlockBytes(r.destinationFormat);
        for (uint64_t y = 0; y < rows; ++y)
        {
            std::memset(Pointer(r.destination) + y * 4 * r.destinationRowBytes, kPixelLibraryFill,
                        bytes);
        }
        return;
    }
    const uint32_t general = GeneralBytes(r.destinationFormat, r.destinationType);
    const uint32_t pixel =
        general != 0 ? general : PixelBytes(r.destinationFormat, r.destinationType);
    if (pixel == 0)
    {
        return; // nothing is known of the destination's layout: nothing is written
    }
    for (uint32_t y = 0; y < height; ++y)
    {
        std::memset(Pointer(r.destination) + static_cast<uint64_t>(y) * r.destinationRowBytes,
                    kPixelLibraryFill, static_cast<uint64_t>(width) * pixel);
    }
}

// ----- the general path: any layout the draws and reads use, through one value per pixel -----

// One pixel as the general path carries it: colour (R, G, B, A), depth and stencil.
struct Value
{
    float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float depth = 0.0f;
    uint32_t stencil = 0;
};

// The channels of a colour format in memory order (kL: luminance; -1 past the last).
bool ColourChannels(uint32_t format, int8_t channels[4])
{
    static const int8_t kOrders[][4] = {
        {kA, -1, -1, -1}, {kR, kG, kB, kA}, {kB, kG, kR, kA}, {kR, kG, kB, -1},
        {kB, kG, kR, -1}, {kL, -1, -1, -1}, {kL, kA, -1, -1}, {kR, -1, -1, -1},
        {kG, -1, -1, -1}, {kB, -1, -1, -1}, {kA, kB, kG, kR},
    };
    int index = -1;
    switch (format)
    {
    case kPixelFormatRed:
        index = 7;
        break;
    case kPixelFormatGreen:
        index = 8;
        break;
    case kPixelFormatBlue:
        index = 9;
        break;
    case kPixelFormatABGR:
        index = 10;
        break;
    case kPixelFormatAlpha:
        index = 0;
        break;
    case kPixelFormatRGBA:
        index = 1;
        break;
    case kPixelFormatBGRA:
        index = 2;
        break;
    case kPixelFormatRGB:
        index = 3;
        break;
    case kPixelFormatBGR:
        index = 4;
        break;
    case kPixelFormatLuminance:
        index = 5;
        break;
    case kPixelFormatLuminanceAlpha:
        index = 6;
        break;
    default:
        return false;
    }
    std::memcpy(channels, kOrders[index], 4);
    return true;
}

// The bit fields of a packed colour type, first component in memory order first: {shift, bits}
// for each of its `count` components (three for the RGB and BGR formats, four for RGBA and
// BGRA).
struct Packed
{
    uint32_t bytes;
    uint32_t count;
    uint8_t fields[4][2];
};
bool PackedFields(uint32_t type, Packed& p)
{
    switch (type)
    {
    case kPixelType332:
        p = {1, 3, {{5, 3}, {2, 3}, {0, 2}, {0, 0}}};
        return true;
    case kPixelType233Rev:
        p = {1, 3, {{0, 3}, {3, 3}, {6, 2}, {0, 0}}};
        return true;
    case kPixelType565:
        p = {2, 3, {{11, 5}, {5, 6}, {0, 5}, {0, 0}}};
        return true;
    case kPixelType565Rev:
        p = {2, 3, {{0, 5}, {5, 6}, {11, 5}, {0, 0}}};
        return true;
    case kPixelType4444:
        p = {2, 4, {{12, 4}, {8, 4}, {4, 4}, {0, 4}}};
        return true;
    case kPixelType4444Rev:
        p = {2, 4, {{0, 4}, {4, 4}, {8, 4}, {12, 4}}};
        return true;
    case kPixelType8888Rev:
        p = {4, 4, {{0, 8}, {8, 8}, {16, 8}, {24, 8}}};
        return true;
    case kPixelType8888:
        p = {4, 4, {{24, 8}, {16, 8}, {8, 8}, {0, 8}}};
        return true;
    case kPixelType1555Rev:
        p = {2, 4, {{0, 5}, {5, 5}, {10, 5}, {15, 1}}};
        return true;
    case kPixelType5551:
        p = {2, 4, {{11, 5}, {6, 5}, {1, 5}, {0, 1}}};
        return true;
    case kPixelType1010102:
        p = {4, 4, {{22, 10}, {12, 10}, {2, 10}, {0, 2}}};
        return true;
    case kPixelType2101010Rev:
        p = {4, 4, {{0, 10}, {10, 10}, {20, 10}, {30, 2}}};
        return true;
    default:
        return false;
    }
}

float HalfToFloat(uint16_t h)
{
    const uint32_t sign = (h >> 15) & 1u;
    const int32_t exponent = (h >> 10) & 0x1F;
    const uint32_t mantissa = h & 0x3FFu;
    float v = 0.0f;
    if (exponent == 0)
    {
        v = std::ldexp(static_cast<float>(mantissa), -24);
    }
    else if (exponent == 31)
    {
        v = mantissa == 0 ? INFINITY : NAN;
    }
    else
    {
        v = std::ldexp(static_cast<float>(mantissa | 0x400u), exponent - 25);
    }
    return sign != 0 ? -v : v;
}

uint16_t FloatToHalf(float f)
{
    if (std::isnan(f))
    {
        return 0x7E00;
    }
    const uint16_t sign = std::signbit(f) ? 0x8000 : 0;
    const float a = std::fabs(f);
    if (a >= 65520.0f)
    {
        return static_cast<uint16_t>(sign | 0x7C00);
    }
    if (a < std::ldexp(1.0f, -14))
    {
        return static_cast<uint16_t>(sign | static_cast<uint16_t>(std::lrint(a * 16777216.0f)));
    }
    int exponent = 0;
    const float m = std::frexp(a, &exponent); // a = m * 2^exponent, m in [0.5, 1)
    uint32_t bits = static_cast<uint32_t>(std::lrint(m * 2048.0f)); // 11 bits with the leading 1
    int32_t e = exponent + 14;
    if (bits == 2048)
    {
        bits = 1024;
        ++e;
    }
    if (e >= 31)
    {
        return static_cast<uint16_t>(sign | 0x7C00);
    }
    return static_cast<uint16_t>(sign | (e << 10) | (bits & 0x3FFu));
}

// Reads or writes one little-endian scalar of `bytes` bytes (at most 4), swapped when asked.
uint32_t Load(const uint8_t* p, uint32_t bytes, bool swap)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes && i < 4; ++i)
    {
        v |= uint32_t{p[swap ? bytes - 1 - i : i]} << (8 * i);
    }
    return v;
}
void Store(uint8_t* p, uint32_t bytes, uint32_t v, bool swap)
{
    for (uint32_t i = 0; i < bytes && i < 4; ++i)
    {
        p[swap ? bytes - 1 - i : i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

float Unit(float f)
{
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}
uint32_t ToUnsigned(float f, double max)
{
    return static_cast<uint32_t>(std::lrint(static_cast<double>(Unit(f)) * max));
}

// Bytes of one component of a component type; 0 for any other type.
uint32_t ComponentBytes(uint32_t type)
{
    switch (type)
    {
    case kPixelTypeU8:
        return 1;
    case kPixelTypeU16:
    case kPixelTypeHalf:
        return 2;
    case kPixelTypeU32:
    case kPixelTypeFloat:
        return 4;
    default:
        return 0;
    }
}

float LoadComponent(const uint8_t* p, uint32_t type, bool swap)
{
    const uint32_t v = Load(p, ComponentBytes(type), swap);
    switch (type)
    {
    case kPixelTypeU8:
        return static_cast<float>(v) / 255.0f;
    case kPixelTypeU16:
        return static_cast<float>(v) / 65535.0f;
    case kPixelTypeHalf:
        return HalfToFloat(static_cast<uint16_t>(v));
    case kPixelTypeU32:
        return static_cast<float>(v / 4294967295.0);
    default:
    {
        float f = 0;
        std::memcpy(&f, &v, 4);
        return f;
    }
    }
}

void StoreComponent(uint8_t* p, uint32_t type, float f, bool swap)
{
    uint32_t v = 0;
    switch (type)
    {
    case kPixelTypeU8:
        v = ToUnsigned(f, 255.0);
        break;
    case kPixelTypeU16:
        v = ToUnsigned(f, 65535.0);
        break;
    case kPixelTypeHalf:
        v = FloatToHalf(f);
        break;
    case kPixelTypeU32:
        v = ToUnsigned(f, 4294967295.0);
        break;
    default:
        std::memcpy(&v, &f, 4);
        break;
    }
    Store(p, ComponentBytes(type), v, swap);
}

// The bytes of one pixel of the general path's layouts; 0 for one it does not know.
uint32_t GeneralBytes(uint32_t format, uint32_t type)
{
    int8_t channels[4];
    Packed packed;
    if (ColourChannels(format, channels))
    {
        if (PackedFields(type, packed))
        {
            const bool four = format == kPixelFormatRGBA || format == kPixelFormatBGRA ||
                              format == kPixelFormatABGR;
            const bool three = format == kPixelFormatRGB || format == kPixelFormatBGR;
            return (packed.count == 4 && four) || (packed.count == 3 && three) ? packed.bytes : 0;
        }
        uint32_t n = 0;
        while (n < 4 && channels[n] >= 0)
        {
            ++n;
        }
        return n * ComponentBytes(type);
    }
    if (format == kPixelFormatDepth)
    {
        return ComponentBytes(type);
    }
    if (format == kPixelFormatStencil)
    {
        return type == kPixelTypeU8 || type == kPixelTypeU16 || type == kPixelTypeU32
                   ? ComponentBytes(type)
                   : 0;
    }
    if (format == kPixelFormatDepthStencil)
    {
        return type == kPixelType24_8 || type == kPixelTypeDepthStencilWord ? 4 : 0;
    }
    return 0;
}

void Decode(uint32_t format, uint32_t type, const uint8_t* p, bool swap, Value& v)
{
    int8_t channels[4];
    Packed packed;
    if (ColourChannels(format, channels))
    {
        float in[4] = {0, 0, 0, 0};
        if (PackedFields(type, packed))
        {
            const uint32_t word = Load(p, packed.bytes, swap);
            for (uint32_t i = 0; i < packed.count; ++i)
            {
                const uint32_t max = (1u << packed.fields[i][1]) - 1;
                in[i] = static_cast<float>((word >> packed.fields[i][0]) & max) / max;
            }
        }
        else
        {
            for (uint32_t i = 0; i < 4 && channels[i] >= 0; ++i)
            {
                in[i] = LoadComponent(p + i * ComponentBytes(type), type, swap);
            }
        }
        for (uint32_t i = 0; i < 4 && channels[i] >= 0; ++i)
        {
            if (channels[i] == kL)
            {
                v.c[0] = v.c[1] = v.c[2] = in[i];
            }
            else
            {
                v.c[channels[i]] = in[i];
            }
        }
        return;
    }
    if (format == kPixelFormatDepth)
    {
        v.depth = LoadComponent(p, type, swap);
    }
    else if (format == kPixelFormatStencil)
    {
        v.stencil = Load(p, ComponentBytes(type), swap);
    }
    else
    {
        const uint32_t word = Load(p, 4, swap);
        v.depth = static_cast<float>((word >> 8) / 16777215.0);
        v.stencil = word & 0xFFu;
    }
}

void Encode(uint32_t format, uint32_t type, uint8_t* p, const Value& v, bool swap)
{
    int8_t channels[4];
    Packed packed;
    if (ColourChannels(format, channels))
    {
        float out[4] = {0, 0, 0, 0};
        for (uint32_t i = 0; i < 4 && channels[i] >= 0; ++i)
        {
            out[i] = channels[i] == kL ? v.c[0] : v.c[channels[i]];
        }
        if (PackedFields(type, packed))
        {
            uint32_t word = 0;
            for (uint32_t i = 0; i < packed.count; ++i)
            {
                const uint32_t max = (1u << packed.fields[i][1]) - 1;
                word |= ToUnsigned(out[i], max) << packed.fields[i][0];
            }
            Store(p, packed.bytes, word, swap);
            return;
        }
        for (uint32_t i = 0; i < 4 && channels[i] >= 0; ++i)
        {
            StoreComponent(p + i * ComponentBytes(type), type, out[i], swap);
        }
        return;
    }
    if (format == kPixelFormatDepth)
    {
        StoreComponent(p, type, v.depth, swap);
    }
    else if (format == kPixelFormatStencil)
    {
        Store(p, ComponentBytes(type), v.stencil, swap);
    }
    else
    {
        Store(p, 4, ToUnsigned(v.depth, 16777215.0) << 8 | (v.stencil & 0xFFu), swap);
    }
}

// Depth and stencil convert to one another's layouts only; colour to colour.
bool Compatible(uint32_t from, uint32_t to)
{
    const auto kind = [](uint32_t f)
    {
        if (f == kPixelFormatDepth)
        {
            return 1;
        }
        if (f == kPixelFormatStencil)
        {
            return 2;
        }
        return f == kPixelFormatDepthStencil ? 3 : 0;
    };
    const int a = kind(from);
    const int b = kind(to);
    return a == b || (a == 3 && b != 0) || (b == 3 && a != 0);
}

// The zoom of a request: the magnitudes of the transfer state's factors, when the request asks
// for it and one differs from 1.
bool Zoom(const PixelProcessRequest& r, const void* transfer, float& zx, float& zy)
{
    if (transfer == nullptr || r.word40 != 2 || (r.word48 & kPixelWord48Zoom) == 0)
    {
        return false;
    }
    const GLDHostPixelTransferRec* t = static_cast<const GLDHostPixelTransferRec*>(transfer);
    zx = std::fabs(t->zoom[0]);
    zy = std::fabs(t->zoom[1]);
    return !(zx == 1.0f && zy == 1.0f) && zx > 0.0f && zy > 0.0f;
}

// The source index of destination pixel i of a zoomed axis of `size` source pixels.
uint32_t ZoomedIndex(uint32_t i, float sub, float zoom, uint32_t size)
{
    const double first = std::ceil(static_cast<double>(sub) - 0.5);
    const double s = std::floor((first + i + 0.5 - sub) / zoom);
    if (s < 0)
    {
        return 0;
    }
    return s >= size ? size - 1 : static_cast<uint32_t>(s);
}

// The destination size of a request: its width and height, or their pixel-centre counts when
// it is zoomed.
void DestinationSize(const PixelProcessRequest& r, const void* transfer, uint32_t& width,
                     uint32_t& height)
{
    float zx = 1.0f;
    float zy = 1.0f;
    width = r.width;
    height = r.height;
    if (Zoom(r, transfer, zx, zy))
    {
        width = static_cast<uint32_t>(
            gfxHostPixelCentreCount(r.subPixelX, r.subPixelX + r.width * zx, zx));
        height = static_cast<uint32_t>(
            gfxHostPixelCentreCount(r.subPixelY, r.subPixelY + r.height * zy, zy));
    }
}

// The pixel-transfer tables a request is converted through: the request's own entries on a
// framebuffer attachment's colour read (both bits of kPixelReadAttachmentColour), else the
// transfer state's when one of its operation words enables table operations, else none.
struct Tables
{
    uint32_t width[3] = {};
    uint32_t height[3] = {};
    uint32_t kind[3] = {};
    const float* data[3] = {};
    bool any = false;
};

Tables RequestTables(const PixelProcessRequest& r, const void* transfer)
{
    Tables t;
    if ((r.flags & kPixelReadAttachmentColour) == kPixelReadAttachmentColour)
    {
        for (uint32_t i = 0; i < 3; ++i)
        {
            t.width[i] = r.tables[i].width;
            t.height[i] = r.tables[i].height;
            t.kind[i] = r.tables[i].kind;
            t.data[i] = reinterpret_cast<const float*>(static_cast<uintptr_t>(r.tables[i].data));
        }
    }
    else if (transfer != nullptr)
    {
        const GLDHostPixelTransferRec* s = static_cast<const GLDHostPixelTransferRec*>(transfer);
        if ((s->operations16 & 0x1FF) == 0 && ((s->operations32 >> 16) & 0xFF) == 0)
        {
            return t;
        }
        for (uint32_t i = 0; i < 3; ++i)
        {
            t.width[i] = s->tables[i].width;
            t.height[i] = s->tables[i].height;
            t.kind[i] = s->tables[i].kind;
            t.data[i] = static_cast<const float*>(s->tables[i].data);
        }
    }
    for (uint32_t i = 0; i < 3; ++i)
    {
        const bool usable = t.data[i] != nullptr &&
                            (t.kind[i] == kPixelTableScaleBias ||
                             (t.kind[i] == kPixelTableMap && t.width[i] != 0 &&
                              (t.height[i] == 1 || t.height[i] == 4)));
        if (!usable)
        {
            t.kind[i] = 0; // not applied
        }
        t.any = t.any || usable;
    }
    return t;
}

// Puts a pixel's colour through the tables in order: a scale-and-bias table multiplies each
// channel by its scale and adds its bias; a map replaces each channel by the entry its value
// (limited to [0, 1]) indexes, rounded to the nearest of the width entries.
void ApplyTables(const Tables& t, Value& v)
{
    for (uint32_t i = 0; i < 3; ++i)
    {
        for (uint32_t k = 0; k < 4; ++k)
        {
            if (t.kind[i] == kPixelTableScaleBias)
            {
                v.c[k] = v.c[k] * t.data[i][k] + t.data[i][4 + k];
            }
            else if (t.kind[i] == kPixelTableMap)
            {
                const uint32_t row = t.height[i] == 4 ? k : 0;
                const double unit = std::isnan(v.c[k]) ? 0.0 : static_cast<double>(Unit(v.c[k]));
                const auto index = static_cast<uint32_t>(std::lrint(unit * (t.width[i] - 1)));
                v.c[k] = t.data[i][static_cast<uint64_t>(row) * t.width[i] + index];
            }
        }
    }
}

// The general conversion, with the zoom and the transfer tables; false when a layout is not
// one it knows.
bool StencilBits(uint32_t format, uint32_t type)
{
    return format == kPixelFormatStencil && type == kPixelTypeBitmap;
}

// Bit `x` of a bitmap row: bit x & 7 of its byte when LSB-first, else bit 7 - (x & 7).
uint32_t BitOf(uint32_t x, bool lsbFirst)
{
    return lsbFirst ? (x & 7u) : 7u - (x & 7u);
}

bool ConvertGeneral(const PixelProcessRequest& r, const void* transfer)
{
    const bool fromBits = StencilBits(r.sourceFormat, r.sourceType);
    const bool toBits = StencilBits(r.destinationFormat, r.destinationType);
    const uint32_t from = fromBits ? 0 : GeneralBytes(r.sourceFormat, r.sourceType);
    const uint32_t to = toBits ? 0 : GeneralBytes(r.destinationFormat, r.destinationType);
    if ((from == 0 && !fromBits) || (to == 0 && !toBits) ||
        !Compatible(r.sourceFormat, r.destinationFormat))
    {
        return false;
    }
    float zx = 1.0f;
    float zy = 1.0f;
    const bool zoomed = Zoom(r, transfer, zx, zy);
    uint32_t width = 0;
    uint32_t height = 0;
    DestinationSize(r, transfer, width, height);
    const bool draw = r.word40 == 2 && (r.word48 & kPixelWord48Zoom) != 0;
    const bool swapIn = draw && (r.flags & kPixelDrawSwapBytes) != 0;
    const bool swapOut = !draw && (r.flags & kPixelReadSwapBytes) != 0;
    const bool lsbIn = draw && (r.flags & kPixelDrawLSBFirst) != 0;
    const bool lsbOut = !draw && (r.flags & kPixelReadLSBFirst) != 0;
    const bool clamp = (r.flags & kPixelReadClampColour) != 0;
    int8_t channels[4];
    const bool colour = ColourChannels(r.destinationFormat, channels);
    const Tables tables = RequestTables(r, transfer);
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint32_t sy = zoomed ? ZoomedIndex(y, r.subPixelY, zy, r.height) : y;
        const uint8_t* s = Pointer(r.source) + static_cast<uint64_t>(sy) * r.sourceRowBytes;
        uint8_t* d = Pointer(r.destination) + static_cast<uint64_t>(y) * r.destinationRowBytes;
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint32_t sx = zoomed ? ZoomedIndex(x, r.subPixelX, zx, r.width) : x;
            Value v;
            if (fromBits)
            {
                v.stencil = (s[sx >> 3] >> BitOf(sx, lsbIn)) & 1u;
            }
            else
            {
                Decode(r.sourceFormat, r.sourceType, s + static_cast<uint64_t>(sx) * from, swapIn,
                       v);
            }
            if (colour && tables.any)
            {
                ApplyTables(tables, v);
            }
            if (clamp)
            {
                for (float& c : v.c)
                {
                    c = Unit(c);
                }
            }
            if (toBits)
            {
                const auto bit = static_cast<uint8_t>(1u << BitOf(x, lsbOut));
                d[x >> 3] = static_cast<uint8_t>((v.stencil & 1u) != 0 ? d[x >> 3] | bit
                                                                       : d[x >> 3] & ~bit);
            }
            else
            {
                Encode(r.destinationFormat, r.destinationType, d + static_cast<uint64_t>(x) * to, v,
                       swapOut);
            }
        }
    }
    return true;
}

struct CallLog
{
    std::mutex lock;
    std::vector<PlatformHost::PixelProcessCall> calls;
};

CallLog& Calls()
{
    static CallLog log;
    return log;
}

std::atomic<size_t> gLiveProcessors{0};

// The library's default processor data: a small table the processor slots point at.
const uint32_t kDefaultProcessor[4] = {0x504C4942u, 1, 0, 0};
} // namespace

extern "C" void gfxHostPixelConvertType(uint32_t format, uint32_t type, uint32_t* formatCode,
                                        uint32_t* typeCode)
{
    uint32_t f =
        Find(kFormats, sizeof(kFormats) / sizeof(kFormats[0]), format, kPixelFormatUnknown);
    uint32_t t =
        type == 0 && (f == kPixelFormatDXT1 || f == kPixelFormatDXT3 || f == kPixelFormatDXT5)
            ? kPixelTypeBlock
            : Find(kTypes, sizeof(kTypes) / sizeof(kTypes[0]), type, kPixelTypeUnknown);
    // Unsigned-int depth is the 24-bit layout with 8 spare bits.
    if (t == kPixelTypeU32 && (f == kPixelFormatDepth || f == kPixelFormatDepthStencil))
    {
        f = kPixelFormatDepthStencil;
        t = kPixelType24_8;
    }
    // With the depth-stencil format, type code 22 is the library's own one-word draw layout: a
    // host's YCbCr type there names no layout the library knows.
    if (f == kPixelFormatDepthStencil && t == kPixelTypeYCbCr)
    {
        t = kPixelTypeUnknown;
    }
    if (formatCode != nullptr)
    {
        *formatCode = f;
    }
    if (typeCode != nullptr)
    {
        *typeCode = t;
    }
}

extern "C" void gfxHostProcessPixels(GLDHostPixelProcessor* processor, const void* transfer,
                                     const PixelProcessRequest* request)
{
    if (request == nullptr)
    {
        return;
    }
    if (processor != nullptr && processor->words[0] == 0)
    {
        // The library's per-slot state, kept until the slot is released.
        void* state = std::calloc(1, 64);
        if (state != nullptr)
        {
            processor->words[0] = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(state));
            ++gLiveProcessors;
        }
    }
    const PixelProcessRequest& r = *request;
    bool converted = true;
    const uint32_t pixel = PixelBytes(r.sourceFormat, r.sourceType);
    float zx = 1.0f;
    float zy = 1.0f;
    // Zoomed or byte-swapped requests go the general way; the others copy or convert bytes.
    const bool plain = !Zoom(r, transfer, zx, zy) &&
                       (r.flags & (kPixelDrawSwapBytes | kPixelReadSwapBytes)) == 0 &&
                       !RequestTables(r, transfer).any;
    if (plain && r.sourceFormat == r.destinationFormat && r.sourceType == r.destinationType &&
        pixel != 0 && r.sourceFormat != kPixelFormatUnknown)
    {
        CopyRows(r, static_cast<uint64_t>(r.width) * pixel);
    }
    else if (!(plain && Convert(r)) && !ConvertGeneral(r, transfer))
    {
        converted = false;
        uint32_t width = 0;
        uint32_t height = 0;
        DestinationSize(r, transfer, width, height);
        Fill(r, width, height);
    }
    CallLog& log = Calls();
    std::lock_guard<std::mutex> guard(log.lock);
    log.calls.push_back(PlatformHost::PixelProcessCall{r, converted});
}

extern "C" int32_t gfxHostPixelCentreCount(float start, float end, float zoom)
{
    if (!(zoom > 0.0f) || !(end > start) || !std::isfinite(start) || !std::isfinite(end))
    {
        return 0;
    }
    // Centres k + 0.5 with start <= k + 0.5 < end.
    const double first = std::ceil(static_cast<double>(start) - 0.5);
    const double last = std::ceil(static_cast<double>(end) - 0.5); // one past
    const double count = last - first;
    return count <= 0 ? 0 : (count >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(count));
}

extern "C" const void* gfxHostPixelDefaultProcessor(void)
{
    return kDefaultProcessor;
}

extern "C" void gfxHostPixelReleaseProcessor(GLDHostPixelProcessor* processor)
{
    if (processor == nullptr)
    {
        return;
    }
    if (processor->words[0] != 0)
    {
        std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(processor->words[0])));
        --gLiveProcessors;
    }
    *processor = GLDHostPixelProcessor();
}

namespace PlatformHost
{
std::vector<PixelProcessCall> PixelProcessCalls()
{
    CallLog& log = Calls();
    std::lock_guard<std::mutex> guard(log.lock);
    return log.calls;
}

void ResetPixelProcessCalls()
{
    CallLog& log = Calls();
    std::lock_guard<std::mutex> guard(log.lock);
    log.calls.clear();
}

size_t LivePixelProcessors()
{
    return gLiveProcessors.load();
}
} // namespace PlatformHost
