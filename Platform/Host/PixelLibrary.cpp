// PixelLibrary.cpp: the stand-in host pixel library.
#include "Platform/Host/PixelLibrary.h"

#include <atomic>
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
    kGLAlpha = 0x1906,
    kGLRgb = 0x1907,
    kGLRgba = 0x1908,
    kGLLuminance = 0x1909,
    kGLLuminanceAlpha = 0x190A,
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
    {0x85BB, kPixelTypeYCbCr},   {0x84FA, kPixelType24_8},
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

// Bytes of one pixel of the codes; 0 for block-compressed or unknown codes.
uint32_t PixelBytes(uint32_t format, uint32_t type)
{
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

// Fills the destination rectangle: rows of pixels, or for a block-compressed destination the
// rows of blocks its texel rectangle covers (its row bytes are those of one texel row).
void Fill(const PixelProcessRequest& r)
{
    if (r.destinationType == kPixelTypeBlock)
    {
        const uint64_t rows = (static_cast<uint64_t>(r.height) + 3) / 4;
        const uint64_t bytes =
            (static_cast<uint64_t>(r.width) + 3) / 4 * BlockBytes(r.destinationFormat);
        for (uint64_t y = 0; y < rows; ++y)
        {
            std::memset(Pointer(r.destination) + y * 4 * r.destinationRowBytes, kPixelLibraryFill,
                        bytes);
        }
        return;
    }
    uint32_t pixel = PixelBytes(r.destinationFormat, r.destinationType);
    if (pixel == 0)
    {
        return; // nothing is known of the destination's layout: nothing is written
    }
    for (uint32_t y = 0; y < r.height; ++y)
    {
        std::memset(Pointer(r.destination) + static_cast<uint64_t>(y) * r.destinationRowBytes,
                    kPixelLibraryFill, static_cast<uint64_t>(r.width) * pixel);
    }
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
    if (formatCode != nullptr)
    {
        *formatCode = f;
    }
    if (typeCode != nullptr)
    {
        *typeCode = t;
    }
}

extern "C" void gfxHostProcessPixels(GLDHostPixelProcessor* processor, const void*,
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
    if (r.sourceFormat == r.destinationFormat && r.sourceType == r.destinationType && pixel != 0 &&
        r.sourceFormat != kPixelFormatUnknown)
    {
        CopyRows(r, static_cast<uint64_t>(r.width) * pixel);
    }
    else if (!Convert(r))
    {
        converted = false;
        Fill(r);
    }
    CallLog& log = Calls();
    std::lock_guard<std::mutex> guard(log.lock);
    log.calls.push_back(PlatformHost::PixelProcessCall{r, converted});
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
