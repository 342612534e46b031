// GpuDepthStencilTest.cpp: the stand-in GPU's depth and stencil stage on hand-made buffers and
// records: the source depth in each format, every depth function against a stored depth, every
// stencil operation with its write mask and saturation, which operation each outcome takes,
// the back face, the hierarchical-depth clear as a fill and the resolve draws as no-ops, and a
// pixel outside the buffer.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/GPU/GpuDepthStencil.h"

namespace
{
using PlatformGPU::DepthBits;
using PlatformGPU::DepthBufferSurface;
using PlatformGPU::DepthFormat;
using PlatformGPU::DepthStencilPixel;
using PlatformGPU::DepthStencilState;
using PlatformGPU::MakeDepthStencilState;

// A depth buffer of `width` x `height` pixels of `format` in its own memory, rows padded to
// 64 bytes.
struct Buffer
{
    std::vector<uint8_t> bytes;
    DepthBufferSurface surface;

    Buffer(DepthFormat format, uint32_t width, uint32_t height)
    {
        surface.format = format;
        surface.width = width;
        surface.height = height;
        surface.pitch = 64;
        bytes.assign(64ull * height, 0);
        surface.bytes = bytes.data();
        surface.size = bytes.size();
    }
    uint32_t Word(uint32_t x, uint32_t y, uint32_t k = 0) const
    {
        uint32_t word = 0;
        std::memcpy(&word, bytes.data() + 64 * y + 4 * (2 * x + k), 4);
        return word;
    }
    uint32_t Word32(uint32_t x, uint32_t y) const
    {
        uint32_t word = 0;
        std::memcpy(&word, bytes.data() + 64 * y + 4 * x, 4);
        return word;
    }
    void SetWord32(uint32_t x, uint32_t y, uint32_t word)
    {
        std::memcpy(bytes.data() + 64 * y + 4 * x, &word, 4);
    }
};

// Colour-calculator dwords 0-2 of the fields the stage reads.
struct Record
{
    uint32_t cc[8] = {};
    void Depth(uint32_t function, bool write)
    {
        cc[2] |= 1u << 15 | function << 12 | (write ? 1u << 11 : 0);
    }
    void Stencil(uint32_t function, uint32_t fail, uint32_t depthFail, uint32_t pass,
                 uint32_t reference, uint32_t testMask, uint32_t writeMask)
    {
        cc[0] |= 1u << 31 | function << 28 | fail << 25 | depthFail << 22 | pass << 19 | 1u << 18;
        cc[1] |= reference << 24 | testMask << 16 | writeMask << 8;
    }
};

DepthStencilState Make(const Record& record, const DepthBufferSurface& surface, uint32_t wmDw5 = 0,
                       const uint32_t* clearParams = nullptr)
{
    const uint32_t none[2] = {};
    DepthStencilState state;
    std::string error;
    EXPECT_TRUE(MakeDepthStencilState(record.cc, wmDw5, clearParams != nullptr ? clearParams : none,
                                      surface, state, error))
        << error;
    return state;
}

bool Pixel(const DepthStencilState& state, uint32_t x, uint32_t y, float depth, bool back = false)
{
    bool pass = false;
    std::string error;
    EXPECT_TRUE(DepthStencilPixel(state, x, y, depth, back, pass, error)) << error;
    return pass;
}

TEST(GpuDepthStencil, TheSourceDepthIsConvertedToTheBuffersFormat)
{
    struct Case
    {
        DepthFormat format;
        float depth;
        uint32_t bits;
    };
    // Unsigned normalised: clamp, times 2^n - 1, plus 0.5, truncated.
    const Case cases[] = {
        {DepthFormat::D16, 0.5f, 32768},          // 32767.5 + 0.5
        {DepthFormat::D16, 0.25f, 16384},         // 16383.75 + 0.5
        {DepthFormat::D16, 1.0f, 0xFFFF},         //
        {DepthFormat::D16, 2.0f, 0xFFFF},         // clamped
        {DepthFormat::D16, -0.25f, 0},            //
        {DepthFormat::D24S8, 0.5f, 0x800000},     // 8388607.5 + 0.5
        {DepthFormat::D24S8, 0.75f, 0xBFFFFF},    // 12582911.25 + 0.5
        {DepthFormat::D24S8, 1.0f, 0xFFFFFF},     //
        {DepthFormat::D32F, 0.5f, 0x3F000000},    // the float's bits
        {DepthFormat::D32FS8, -2.0f, 0xC0000000}, //
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(DepthBits(c.format, c.depth), c.bits) << int(c.format) << " " << c.depth;
    }
    EXPECT_EQ(DepthBits(DepthFormat::D24S8, std::numeric_limits<float>::quiet_NaN()), 0u);
}

TEST(GpuDepthStencil, EachDepthFunctionComparesTheSourceWithTheStoredDepth)
{
    // Stored 0.5 (0x800000) under stencil 0x5A; sources 0.25, 0.5, 0.75.
    const float sources[3] = {0.25f, 0.5f, 0.75f};
    const uint32_t written[3] = {0x400000, 0x800000, 0xBFFFFF};
    const char* const passes[8] = {"111", "000", "100", "010", "110", "001", "101", "011"};
    for (uint32_t function = 0; function < 8; ++function)
    {
        for (uint32_t s = 0; s < 3; ++s)
        {
            Buffer buffer(DepthFormat::D24S8, 1, 1);
            buffer.SetWord32(0, 0, 0x5A800000);
            Record record;
            record.Depth(function, true);
            const bool pass = Pixel(Make(record, buffer.surface), 0, 0, sources[s]);
            EXPECT_EQ(pass, passes[function][s] == '1') << "function " << function << " " << s;
            EXPECT_EQ(buffer.Word32(0, 0), 0x5A000000u | (pass ? written[s] : 0x800000))
                << "function " << function << " " << s;
        }
    }

    // Without depth writes a passing pixel leaves the depth; a float buffer compares floats.
    Buffer buffer(DepthFormat::D32F, 2, 1);
    const float half = 0.5f;
    uint32_t halfBits = 0;
    std::memcpy(&halfBits, &half, 4);
    buffer.SetWord32(0, 0, halfBits);
    buffer.SetWord32(1, 0, halfBits);
    Record read;
    read.Depth(2, false);
    EXPECT_TRUE(Pixel(Make(read, buffer.surface), 0, 0, 0.25f));
    EXPECT_EQ(buffer.Word32(0, 0), halfBits);
    Record write;
    write.Depth(2, true);
    EXPECT_FALSE(Pixel(Make(write, buffer.surface), 1, 0, 0.75f));
    EXPECT_TRUE(Pixel(Make(write, buffer.surface), 1, 0, -1.0f));
    EXPECT_EQ(buffer.Word32(1, 0), 0xBF800000u); // -1.0f, unclamped
}

TEST(GpuDepthStencil, StencilOperationsStoreThroughTheWriteMask)
{
    struct Case
    {
        uint32_t op;
        uint32_t stored;
        uint32_t writeMask;
        uint32_t result;
    };
    // Reference 0x33, function always, depth test off: the pass op runs.
    const Case cases[] = {
        {0, 0xF0, 0xFF, 0xF0}, // keep
        {1, 0xF0, 0xFF, 0x00}, // zero
        {2, 0xF0, 0xFF, 0x33}, // replace
        {3, 0xF0, 0xFF, 0xF1}, // increment, saturating
        {3, 0xFF, 0xFF, 0xFF}, //
        {4, 0xF0, 0xFF, 0xEF}, // decrement, saturating
        {4, 0x00, 0xFF, 0x00}, //
        {5, 0xFF, 0xFF, 0x00}, // increment, wrapping
        {6, 0x00, 0xFF, 0xFF}, // decrement, wrapping
        {7, 0xF0, 0xFF, 0x0F}, // invert
        {2, 0xF0, 0x0F, 0xF3}, // replace in the low four bits only
        {7, 0xA5, 0xF0, 0x55}, // invert the high four bits
    };
    for (const Case& c : cases)
    {
        Buffer buffer(DepthFormat::D24S8, 1, 1);
        buffer.SetWord32(0, 0, c.stored << 24 | 0x123456);
        Record record;
        record.Stencil(0, 0, 0, c.op, 0x33, 0xFF, c.writeMask);
        EXPECT_TRUE(Pixel(Make(record, buffer.surface), 0, 0, 0.5f));
        EXPECT_EQ(buffer.Word32(0, 0), c.result << 24 | 0x123456)
            << "op " << c.op << " on " << c.stored;
    }

    // Stencil writes off: the test still decides, nothing is stored.
    Buffer buffer(DepthFormat::D24S8, 1, 1);
    Record record;
    record.Stencil(0, 0, 0, 2, 0x33, 0xFF, 0xFF);
    record.cc[0] &= ~(1u << 18);
    EXPECT_TRUE(Pixel(Make(record, buffer.surface), 0, 0, 0.5f));
    EXPECT_EQ(buffer.Word32(0, 0), 0u);
}

TEST(GpuDepthStencil, EachOutcomeTakesItsOperation)
{
    // Fail op zero, depth-fail op replace, pass op increment; reference 0x12 under test mask
    // 0x0F against stored 0x32: 2 against 2. Stored depth 0.5, depth test less.
    struct Case
    {
        const char* what;
        uint32_t function;
        float depth;
        bool pass;
        uint32_t stencil;
        uint32_t depthBits;
    };
    const Case cases[] = {
        {"stencil fails", 2, 0.25f, false, 0x00, 0x800000},
        {"stencil passes, depth fails", 3, 0.75f, false, 0x12, 0x800000},
        {"both pass", 3, 0.25f, true, 0x33, 0x400000},
    };
    for (const Case& c : cases)
    {
        Buffer buffer(DepthFormat::D24S8, 1, 1);
        buffer.SetWord32(0, 0, 0x32800000);
        Record record;
        record.Stencil(c.function, 1, 2, 3, 0x12, 0x0F, 0xFF);
        record.Depth(2, true);
        EXPECT_EQ(Pixel(Make(record, buffer.surface), 0, 0, c.depth), c.pass) << c.what;
        EXPECT_EQ(buffer.Word32(0, 0), c.stencil << 24 | c.depthBits) << c.what;
    }
}

TEST(GpuDepthStencil, TheBackFaceHasItsOwnStateOnlyWhenDoubleSided)
{
    // 64-bit texels: the stencil is the low byte of the second word. Front: always, replace
    // with 0x11. Back: never, fail op replace with 0x22 through back write mask 0x0F.
    Buffer buffer(DepthFormat::D32FS8, 1, 1);
    Record record;
    record.Stencil(0, 0, 0, 2, 0x11, 0xFF, 0xFF);
    record.cc[0] |= 1u << 15 | 1u << 12 | 2u << 9;
    record.cc[1] |= 0x22;
    record.cc[2] |= 0xFFu << 24 | 0x0Fu << 16;
    EXPECT_FALSE(Pixel(Make(record, buffer.surface), 0, 0, 0.5f, true));
    EXPECT_EQ(buffer.Word(0, 0, 1), 0x02u);
    EXPECT_TRUE(Pixel(Make(record, buffer.surface), 0, 0, 0.5f, false));
    EXPECT_EQ(buffer.Word(0, 0, 1), 0x11u);
    record.cc[0] &= ~(1u << 15);
    EXPECT_TRUE(Pixel(Make(record, buffer.surface), 0, 0, 0.5f, true)) << "one-sided";
}

TEST(GpuDepthStencil, AHierarchicalDepthClearFillsItsPixelsAndResolvesStoreNothing)
{
    // Depth-buffer clear (windower dword 5 bit 7) with clear value 0x123456: the depth test
    // (never) does not apply, the stencil test and ops do.
    const uint32_t clearParams[2] = {1u << 15, 0x123456};
    Buffer buffer(DepthFormat::D24S8, 2, 1);
    buffer.SetWord32(0, 0, 0x5A800000);
    buffer.SetWord32(1, 0, 0x5A800000);
    Record record;
    record.Depth(1, false);
    record.Stencil(0, 0, 0, 2, 0x77, 0xFF, 0xFF);
    const DepthStencilState clear = Make(record, buffer.surface, 1u << 7, clearParams);
    EXPECT_TRUE(Pixel(clear, 0, 0, 0.9f));
    EXPECT_EQ(buffer.Word32(0, 0), 0x77123456u);
    EXPECT_EQ(buffer.Word32(1, 0), 0x5A800000u) << "a pixel not covered keeps its value";

    // The resolves: nothing passes, nothing is stored.
    for (uint32_t bit : {8u, 9u})
    {
        Record resolve;
        resolve.Depth(0, true);
        const DepthStencilState state = Make(resolve, buffer.surface, 1u << bit);
        EXPECT_FALSE(Pixel(state, 1, 0, 0.0f)) << bit;
        EXPECT_EQ(buffer.Word32(1, 0), 0x5A800000u) << bit;
    }

    // A clear without a valid clear value is refused.
    const uint32_t invalid[2] = {0, 0x123456};
    DepthStencilState state;
    std::string error;
    EXPECT_FALSE(MakeDepthStencilState(record.cc, 1u << 7, invalid, buffer.surface, state, error));
    EXPECT_EQ(error, "a depth-buffer clear without a valid clear value (clear parameters dword 0 "
                     "bit 15)");
}

TEST(GpuDepthStencil, FormatsWithoutStencilAndNoBufferPassTheStencilTest)
{
    Record record;
    record.Stencil(1, 1, 1, 1, 0, 0xFF, 0xFF); // never
    record.Depth(0, true);
    Buffer d16(DepthFormat::D16, 3, 2);
    EXPECT_TRUE(Pixel(Make(record, d16.surface), 2, 1, 0.75f));
    uint16_t stored = 0;
    std::memcpy(&stored, d16.bytes.data() + 64 + 4, 2);
    EXPECT_EQ(stored, 0xBFFF); // 49151.25 + 0.5
    EXPECT_EQ(std::count(d16.bytes.begin(), d16.bytes.end(), 0), long(d16.bytes.size() - 2));

    EXPECT_TRUE(Pixel(Make(record, DepthBufferSurface()), 5, 5, 0.25f)) << "no depth buffer";
}

TEST(GpuDepthStencil, ADispatchGetsThePassMaskOfItsChannels)
{
    // Channels 0, 2 and 3 of a mask 0b1101 at (0, 0), (1, 0), (0, 1), depth less than 0.5:
    // channel 2 is too far.
    Buffer buffer(DepthFormat::D16, 2, 2);
    for (uint32_t y = 0; y < 2; ++y)
    {
        for (uint32_t x = 0; x < 2; ++x)
        {
            const uint16_t half = 32768;
            std::memcpy(buffer.bytes.data() + 64 * y + 2 * x, &half, 2);
        }
    }
    Record record;
    record.Depth(2, true);
    const DepthStencilState state = Make(record, buffer.surface);
    const uint32_t x[4] = {0, 9, 1, 0};
    const uint32_t y[4] = {0, 9, 0, 1};
    const float depth[4] = {0.25f, 0.0f, 0.75f, 0.0f};
    uint32_t passMask = 0;
    std::string error;
    ASSERT_TRUE(PlatformGPU::DepthStencilTest(state, x, y, depth, 0b1101, false, passMask, error))
        << error;
    EXPECT_EQ(passMask, 0b1001u);

    // A channel outside the buffer ends the dispatch with the reason.
    const uint32_t outside[4] = {0, 0, 2, 0};
    EXPECT_FALSE(
        PlatformGPU::DepthStencilTest(state, outside, y, depth, 0b0100, false, passMask, error));
    EXPECT_EQ(error, "pixel (2, 0) lies outside the 2 x 2 depth buffer");
}
} // namespace
