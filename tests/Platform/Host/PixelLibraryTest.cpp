// PixelLibraryTest.cpp: the stand-in host pixel library: its codes, the conversions it really
// makes, the fill of every other request, and its processor slots.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Host/HostInterface.h"
#include "Platform/Host/PixelLibrary.h"

namespace
{
PixelProcessRequest Request(const void* source, uint32_t sourceRow, uint32_t sf, uint32_t st,
                            void* destination, uint32_t destinationRow, uint32_t df, uint32_t dt,
                            uint32_t width, uint32_t height)
{
    PixelProcessRequest r;
    std::memset(&r, 0, sizeof(r));
    r.source = reinterpret_cast<uintptr_t>(source);
    r.destination = reinterpret_cast<uintptr_t>(destination);
    r.sourceRowBytes = sourceRow;
    r.sourceFormat = sf;
    r.sourceType = st;
    r.destinationRowBytes = destinationRow;
    r.destinationFormat = df;
    r.destinationType = dt;
    r.width = width;
    r.height = height;
    return r;
}

TEST(PixelLibrary, TypeConversion)
{
    struct Case
    {
        uint32_t format, type, formatCode, typeCode;
    } cases[] = {
        {0x1908, 0x1401, 4, 0},   {0x80E1, 0x8367, 6, 19},
        {0x1908, 0x8035, 4, 18},  {0x1906, 0x1401, 3, 0},
        {0x1908, 0x1406, 4, 7},   {0x190A, 0x1403, 11, 2},
        {0x83F1, 0, 18, 29},      {0x83F3, 0, 20, 29},
        {0x1902, 0x1405, 15, 23}, {0x1234, 0x1401, kPixelFormatUnknown, 0},
        {0x84F9, 0x85BA, 15, kPixelTypeUnknown}, // not the one-word depth-stencil draw layout
        {0x1901, 0x1A00, 14, kPixelTypeBitmap},
        {0x1903, 0x1401, kPixelFormatRed, 0},
        {0x1904, 0x1401, kPixelFormatGreen, 0},
        {0x1905, 0x1401, kPixelFormatBlue, 0},
        {0x8000, 0x1401, kPixelFormatABGR, 0},
    };
    for (const Case& c : cases)
    {
        uint32_t f = 0;
        uint32_t t = 0;
        gfxHostPixelConvertType(c.format, c.type, &f, &t);
        EXPECT_EQ(f, c.formatCode) << std::hex << c.format;
        EXPECT_EQ(t, c.typeCode) << std::hex << c.format;
    }
}

// Copies with row bytes, RGBA bytes to BGRA (and to its packed 8-8-8-8 form), 8-bit to float;
// anything else fills the destination rectangle and is recorded as not converted.
TEST(PixelLibrary, ConversionsAndFill)
{
    PlatformHost::ResetPixelProcessCalls();
    const uint8_t source[2][12] = {{1, 2, 3, 4, 5, 6, 7, 8, 99, 99, 99, 99},
                                   {9, 10, 11, 12, 13, 14, 15, 16, 99, 99, 99, 99}};
    uint8_t out[2][16];
    std::memset(out, 0, sizeof(out));
    PixelProcessRequest r = Request(source, 12, 4, 0, out, 16, 4, 0, 2, 2);
    gfxHostProcessPixels(nullptr, nullptr, &r);
    EXPECT_EQ(std::memcmp(out[1], source[1], 8), 0);
    EXPECT_EQ(out[1][8], 0) << "nothing past the rectangle";
    r = Request(source, 12, 4, 0, out, 16, 6, 19, 2, 2);
    gfxHostProcessPixels(nullptr, nullptr, &r);
    const uint8_t bgra[8] = {11, 10, 9, 12, 15, 14, 13, 16};
    EXPECT_EQ(std::memcmp(out[1], bgra, 8), 0);
    r = Request(source, 12, 4, 0, out, 16, 4, 18, 1, 1); // R << 24 | G << 16 | B << 8 | A
    gfxHostProcessPixels(nullptr, nullptr, &r);
    const uint8_t abgr[4] = {4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(out[0], abgr, 4), 0);
    float floats[4] = {};
    r = Request(source, 12, 4, 0, floats, 16, 4, 7, 1, 1);
    gfxHostProcessPixels(nullptr, nullptr, &r);
    EXPECT_FLOAT_EQ(floats[0], 1 / 255.0f);
    EXPECT_FLOAT_EQ(floats[3], 4 / 255.0f);
    std::memset(out, 0, sizeof(out));
    r = Request(source, 12, 4, 12, out, 16, 4, 0, 2, 1); // 5-6-5 in: not converted
    gfxHostProcessPixels(nullptr, nullptr, &r);
    EXPECT_EQ(out[0][7], kPixelLibraryFill);
    EXPECT_EQ(out[0][8], 0);
    // A destination format the library does not know has no pixel size: nothing is written,
    // whatever the type (a float type once gave it four bytes a pixel).
    std::memset(out, 0, sizeof(out));
    r = Request(source, 12, 4, 0, out, 16, kPixelFormatUnknown, 7, 2, 2);
    gfxHostProcessPixels(nullptr, nullptr, &r);
    EXPECT_EQ(out[0][0], 0);
    EXPECT_EQ(out[1][7], 0);
    const std::vector<PlatformHost::PixelProcessCall> calls = PlatformHost::PixelProcessCalls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_TRUE(calls[3].converted);
    EXPECT_FALSE(calls[4].converted);
    EXPECT_FALSE(calls[5].converted);
}

// The centres x + 0.5 in [start, end): worked by hand.
TEST(PixelLibrary, PixelCentreCount)
{
    struct Case
    {
        float start, end, zoom;
        int32_t count;
    } cases[] = {
        {0.0f, 4.0f, 1.0f, 4},   {0.0f, 6.0f, 2.0f, 6}, {0.25f, 3.25f, 1.5f, 3},
        {0.75f, 1.25f, 0.5f, 0}, {0.5f, 1.5f, 0.5f, 1}, {0.6f, 1.5f, 0.5f, 0},
        {0.0f, 0.0f, 1.0f, 0},   {0.0f, 4.0f, 0.0f, 0}, {0.0f, 4.0f, -1.0f, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(gfxHostPixelCentreCount(c.start, c.end, c.zoom), c.count)
            << c.start << " " << c.end << " " << c.zoom;
    }
}

// The draw layouts: 8-bit and float BGRA, stencil byte, float depth, depth-stencil word.
TEST(PixelLibrary, DrawLayouts)
{
    const uint8_t rgba[4] = {10, 20, 30, 40};
    float bgra[4] = {};
    PixelProcessRequest r = Request(rgba, 4, 4, 0, bgra, 16, 6, 7, 1, 1);
    r.word40 = 2;
    r.word48 = 0x701FFFFF;
    gfxHostProcessPixels(nullptr, nullptr, &r);
    EXPECT_FLOAT_EQ(bgra[0], 30 / 255.0f);
    EXPECT_FLOAT_EQ(bgra[2], 10 / 255.0f);
    const float source[4] = {0.5f, -2.0f, 4.0f, 1.0f}; // float RGBA stays unclamped
    r = Request(source, 16, 4, 7, bgra, 16, 6, 7, 1, 1);
    gfxHostProcessPixels(nullptr, nullptr, &r);
    EXPECT_EQ(bgra[0], 4.0f);
    EXPECT_EQ(bgra[1], -2.0f);
    EXPECT_EQ(bgra[2], 0.5f);
    // 1-5-5-5-REV BGRA (bits 0-4 blue, 5-9 green, 10-14 red, 15 alpha) to 8-bit BGRA.
    const uint16_t packed = 31u | 0u << 5 | 16u << 10 | 1u << 15;
    uint8_t out[4] = {};
    r = Request(&packed, 2, 6, 17, out, 4, 6, 0, 1, 1);
    gfxHostProcessPixels(nullptr, nullptr, &r);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 132); // 16 / 31 * 255 = 131.6
    EXPECT_EQ(out[3], 255);
    // 16-bit depth to float; GL unsigned-int depth (the 24-8 codes) to float.
    const uint16_t depth16[2] = {0, 0xFFFF};
    float depth[2] = {-1, -1};
    r = Request(depth16, 4, 13, 2, depth, 8, 13, 7, 2, 1);
    gfxHostProcessPixels(nullptr, nullptr, &r);
    EXPECT_EQ(depth[0], 0.0f);
    EXPECT_EQ(depth[1], 1.0f);
    const uint32_t word = 0xFFFFFF05u;
    uint32_t drawn = 0;
    r = Request(&word, 4, 15, 23, &drawn, 4, 15, kPixelTypeDepthStencilWord, 1, 1);
    gfxHostProcessPixels(nullptr, nullptr, &r);
    EXPECT_EQ(drawn, word);
    const uint8_t stencil[3] = {7, 8, 9};
    uint8_t stencilOut[3] = {};
    r = Request(stencil, 3, 14, 0, stencilOut, 3, 14, 0, 3, 1);
    gfxHostProcessPixels(nullptr, nullptr, &r);
    EXPECT_EQ(std::memcmp(stencil, stencilOut, 3), 0);
    // Colour never becomes depth.
    r = Request(rgba, 4, 4, 0, depth, 4, 13, 7, 1, 1);
    gfxHostProcessPixels(nullptr, nullptr, &r);
    EXPECT_FALSE(PlatformHost::PixelProcessCalls().back().converted);
}

// The packed forms of three components (with RGB or BGR) and the other packed forms of four
// (with RGBA or BGRA), each to 8-bit BGRA by the fields of their types; a three-field type with
// a four-component format is a layout the library does not know.
TEST(PixelLibrary, PackedTypesOfThreeAndFourComponents)
{
    struct Case
    {
        uint32_t format, type, word;
        uint8_t bgra[4];
    } cases[] = {
        // 5-6-5: red bits 15-11, green 10-5, blue 4-0 (31, 0, 16 of 31, 63, 31).
        {kPixelFormatRGB, kPixelType565, 31u << 11 | 0u << 5 | 16u, {132, 0, 255, 255}},
        {kPixelFormatRGB, kPixelType565Rev, 31u | 21u << 5 | 0u << 11, {0, 85, 255, 255}},
        // 3-3-2 with BGR: the first component (blue) in bits 7-5.
        {kPixelFormatBGR, kPixelType332, 7u << 5 | 2u << 2 | 1u, {255, 73, 85, 255}},
        {kPixelFormatRGB, kPixelType233Rev, 1u | 4u << 3 | 3u << 6, {255, 146, 36, 255}},
        {kPixelFormatBGRA,
         kPixelType4444Rev,
         0xF | 0x8u << 4 | 0x0u << 8 | 0x3u << 12,
         {255, 136, 0, 51}},
        {kPixelFormatRGBA,
         kPixelType4444,
         0x1u << 12 | 0x2u << 8 | 0x3u << 4 | 0xF,
         {51, 34, 17, 255}},
        // 2-10-10-10-REV with BGRA: blue bits 9-0, green 19-10, red 29-20, alpha 31-30.
        {kPixelFormatBGRA,
         kPixelType2101010Rev,
         1023u | 0u << 10 | 512u << 20 | 1u << 30,
         {255, 0, 128, 85}},
        {kPixelFormatRGBA,
         kPixelType1010102,
         1023u << 22 | 0u << 12 | 341u << 2 | 2u,
         {85, 0, 255, 170}},
    };
    for (const Case& c : cases)
    {
        uint8_t out[4] = {};
        PixelProcessRequest r = Request(&c.word, 4, c.format, c.type, out, 4, 6, 0, 1, 1);
        r.word40 = 2;
        r.word48 = 0x701FFFFF;
        gfxHostProcessPixels(nullptr, nullptr, &r);
        ASSERT_TRUE(PlatformHost::PixelProcessCalls().back().converted) << c.type;
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(c.bgra, c.bgra + 4))
            << "format " << c.format << ", type " << c.type;
    }
    const uint16_t word = 0xFFFF;
    uint8_t out[4] = {};
    PixelProcessRequest r = Request(&word, 2, kPixelFormatRGBA, kPixelType565, out, 4, 6, 0, 1, 1);
    gfxHostProcessPixels(nullptr, nullptr, &r);
    EXPECT_FALSE(PlatformHost::PixelProcessCalls().back().converted);
}

// The single-channel colour formats give their channel and leave the others 0 (alpha 1); ABGR
// holds alpha, blue, green, red in that order.
TEST(PixelLibrary, RedGreenBlueAndABGRFormats)
{
    const uint8_t bytes[4] = {10, 20, 30, 40};
    struct Case
    {
        uint32_t format;
        uint8_t bgra[4];
    } cases[] = {
        {kPixelFormatRed, {0, 0, 10, 255}},
        {kPixelFormatGreen, {0, 10, 0, 255}},
        {kPixelFormatBlue, {10, 0, 0, 255}},
        {kPixelFormatABGR, {20, 30, 40, 10}},
    };
    for (const Case& c : cases)
    {
        uint8_t out[4] = {};
        PixelProcessRequest r = Request(bytes, 4, c.format, kPixelTypeU8, out, 4, 6, 0, 1, 1);
        r.word40 = 2;
        r.word48 = 0x701FFFFF;
        gfxHostProcessPixels(nullptr, nullptr, &r);
        ASSERT_TRUE(PlatformHost::PixelProcessCalls().back().converted) << c.format;
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(c.bgra, c.bgra + 4))
            << "format " << c.format;
    }
}

// A zoomed draw: 2 x 1 source pixels at zoom (2, 3) with sub-pixel offsets 0 are 4 x 3; a
// read request (zoom bit clear) is never zoomed; swap bytes of each direction.
TEST(PixelLibrary, ZoomAndSwapBytes)
{
    GLDHostPixelTransferRec transfer = {};
    transfer.zoom[0] = -2.0f;
    transfer.zoom[1] = 3.0f;
    const uint8_t rgba[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    uint8_t out[3][4][4];
    std::memset(out, 0, sizeof(out));
    PixelProcessRequest r = Request(rgba, 8, 4, 0, out, 16, 6, 0, 2, 1);
    r.word40 = 2;
    r.word48 = 0x701FFFFF;
    gfxHostProcessPixels(nullptr, &transfer, &r);
    for (uint32_t y = 0; y < 3; ++y)
    {
        for (uint32_t x = 0; x < 4; ++x)
        {
            EXPECT_EQ(out[y][x][2], rgba[x / 2][0]) << x << "," << y;
        }
    }
    std::memset(out, 0, sizeof(out));
    r.word48 = 0x701FEFFF;
    gfxHostProcessPixels(nullptr, &transfer, &r);
    EXPECT_EQ(out[0][1][2], 5);
    EXPECT_EQ(out[0][2][2], 0) << "not zoomed";
    const uint16_t big[1] = {0x0102};
    uint16_t little = 0;
    r = Request(big, 2, 14, 2, &little, 2, 14, 2, 1, 1);
    r.flags = kPixelReadSwapBytes;
    gfxHostProcessPixels(nullptr, nullptr, &r);
    EXPECT_EQ(little, 0x0201);
    r.word40 = 2;
    r.word48 = 0x701FFFFF;
    r.flags = kPixelDrawSwapBytes;
    gfxHostProcessPixels(nullptr, nullptr, &r);
    EXPECT_EQ(little, 0x0201);
    // A zoomed request the stand-in does not convert fills the zoomed rectangle only: 4 x 2
    // YCbCr pixels at zoom 0.5 are 2 x 1 of the 8-bit image.
    transfer.zoom[0] = 0.5f;
    transfer.zoom[1] = -0.5f;
    const uint16_t ycbcr[2][4] = {};
    uint8_t small[2][8];
    std::memset(small, 0, sizeof(small));
    r = Request(ycbcr, 8, kPixelFormatYCbCr, kPixelTypeYCbCr, small, 8, 6, 0, 4, 2);
    r.word40 = 2;
    r.word48 = 0x701FFFFF;
    gfxHostProcessPixels(nullptr, &transfer, &r);
    EXPECT_FALSE(PlatformHost::PixelProcessCalls().back().converted);
    EXPECT_EQ(small[0][7], kPixelLibraryFill);
    EXPECT_EQ(small[1][0], 0) << "one row";
}

// The transfer tables on the general path, worked by hand from the pixel (51, 102, 153, 255) =
// (0.2, 0.4, 0.6, 1.0) read into float RGBA. The transfer state's tables apply when one of its
// operation words enables them; a framebuffer attachment's colour read (flags 0x60000) takes
// the request's own entries instead.
TEST(PixelLibrary, TransferTables)
{
    static const float kDouble[8] = {2, 2, 2, 1, 0.1f, 0, -0.5f, 0}; // scale, then bias
    static const float kHalve[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0};
    static const float kTwoSteps[2] = {0.25f, 0.75f};
    static const float kThreeSteps[3] = {0, 0.5f, 1};
    static const float kTriple[8] = {3, 3, 3, 3, 0, 0, 0, 0};
    static const float kPerChannel[12] = {0.0f, 0.5f, 1.0f,  // R
                                          0.1f, 0.2f, 0.3f,  // G
                                          0.4f, 0.5f, 0.6f,  // B
                                          0.7f, 0.8f, 0.9f}; // A
    struct Table
    {
        uint32_t width, height, kind;
        const float* data;
    };
    const Table none = {0, 0, 0, nullptr};
    const Table scaleBias = {4, 2, kPixelTableScaleBias, kDouble};
    struct Case
    {
        const char* what;
        uint16_t operations16;
        uint32_t operations32;
        Table state[2];       // the transfer state's tables 0 and 1
        uint32_t flags;       // request flags
        Table request;        // the request's table 0
        float expected[4];
    } cases[] = {
        {"operations off", 0, 0, {scaleBias, none}, 0, none, {0.2f, 0.4f, 0.6f, 1.0f}},
        {"scale and bias", 1, 0, {scaleBias, none}, 0, none, {0.5f, 0.8f, 0.7f, 1.0f}},
        {"operation bit 8", 0x100, 0, {scaleBias, none}, 0, none, {0.5f, 0.8f, 0.7f, 1.0f}},
        {"32-bit word bit 16", 0, 0x10000, {scaleBias, none}, 0, none, {0.5f, 0.8f, 0.7f, 1.0f}},
        {"32-bit word bit 23", 0, 0x800000, {scaleBias, none}, 0, none, {0.5f, 0.8f, 0.7f, 1.0f}},
        {"outside the nine bits", 0x200, 0, {scaleBias, none}, 0, none, {0.2f, 0.4f, 0.6f, 1.0f}},
        {"outside bits 16-23", 0, 0x1000000, {scaleBias, none}, 0, none, {0.2f, 0.4f, 0.6f, 1}},
        // lrint(c * 1): 0.2 and 0.4 take entry 0, 0.6 and 1.0 entry 1.
        {"one map for all", 1, 0, {{2, 1, kPixelTableMap, kTwoSteps}, none}, 0, none,
         {0.25f, 0.25f, 0.75f, 0.75f}},
        // lrint(c * 2): R 0.4 -> 0, G 0.8 -> 1, B 1.2 -> 1, A 2 -> 2.
        {"a map per channel", 1, 0, {{3, 4, kPixelTableMap, kPerChannel}, none}, 0, none,
         {0.0f, 0.2f, 0.5f, 0.9f}},
        // Table 0 first: (0.5, 0.8, 0.7, 1.0), then lrint(c * 2) indexes the map: 1, 2, 1, 2.
        // The other order would give (0.1, 1, 0.5, 1).
        {"tables in order", 1, 0, {scaleBias, {3, 1, kPixelTableMap, kThreeSteps}}, 0, none,
         {0.5f, 1.0f, 0.5f, 1.0f}},
        {"unknown kind", 1, 0, {{4, 2, 7, kDouble}, none}, 0, none, {0.2f, 0.4f, 0.6f, 1.0f}},
        {"map of height 2", 1, 0, {{2, 2, kPixelTableMap, kPerChannel}, none}, 0, none,
         {0.2f, 0.4f, 0.6f, 1.0f}},
        {"map of width 0", 1, 0, {{0, 1, kPixelTableMap, kTwoSteps}, none}, 0, none,
         {0.2f, 0.4f, 0.6f, 1.0f}},
        {"no data", 1, 0, {{4, 2, kPixelTableScaleBias, nullptr}, none}, 0, none,
         {0.2f, 0.4f, 0.6f, 1.0f}},
        {"attachment colour: the request's", 1, 0, {scaleBias, none}, kPixelReadAttachmentColour,
         {4, 2, kPixelTableScaleBias, kHalve}, {0.1f, 0.2f, 0.3f, 0.5f}},
        {"attachment colour, no entries", 1, 0, {scaleBias, none}, kPixelReadAttachmentColour,
         none, {0.2f, 0.4f, 0.6f, 1.0f}},
        {"mode zero reads no entries", 0, 0, {none, none}, kPixelReadModeZero,
         {4, 2, kPixelTableScaleBias, kHalve}, {0.2f, 0.4f, 0.6f, 1.0f}},
        {"mode zero, the state's tables", 1, 0, {scaleBias, none}, kPixelReadModeZero,
         {4, 2, kPixelTableScaleBias, kHalve}, {0.5f, 0.8f, 0.7f, 1.0f}},
        {"past 1 without the clamp", 1, 0, {{4, 2, kPixelTableScaleBias, kTriple}, none}, 0,
         none, {0.6f, 1.2f, 1.8f, 3.0f}},
        {"tables, then the clamp", 1, 0, {{4, 2, kPixelTableScaleBias, kTriple}, none},
         kPixelReadClampColour, none, {0.6f, 1.0f, 1.0f, 1.0f}},
    };
    const uint8_t rgba[4] = {51, 102, 153, 255};
    for (const Case& c : cases)
    {
        GLDHostPixelTransferRec transfer = {};
        transfer.zoom[0] = transfer.zoom[1] = 1.0f;
        transfer.operations16 = c.operations16;
        transfer.operations32 = c.operations32;
        for (uint32_t i = 0; i < 2; ++i)
        {
            transfer.tables[i] = {c.state[i].width, c.state[i].height, c.state[i].kind,
                                  c.state[i].data};
        }
        float out[4] = {-1, -1, -1, -1};
        PixelProcessRequest r = Request(rgba, 4, 4, 0, out, 16, 4, 7, 1, 1);
        r.word40 = 2;
        r.word48 = 0x701FEFFF;
        r.flags = c.flags;
        r.tables[0] = {c.request.width, c.request.height, c.request.kind, 0,
                       reinterpret_cast<uintptr_t>(c.request.data)};
        gfxHostProcessPixels(nullptr, &transfer, &r);
        for (uint32_t k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(out[k], c.expected[k], 1e-6) << c.what << ", channel " << k;
        }
    }
    // Equal codes are no plain copy while a table applies; depth goes through no table.
    GLDHostPixelTransferRec transfer = {};
    transfer.operations16 = 1;
    static const float kLift[8] = {1, 1, 1, 1, 0.2f, 0.2f, 0.2f, 0};
    transfer.tables[0] = {4, 2, kPixelTableScaleBias, kLift};
    uint8_t bytes[4] = {};
    PixelProcessRequest r = Request(rgba, 4, 4, 0, bytes, 4, 4, 0, 1, 1);
    gfxHostProcessPixels(nullptr, &transfer, &r);
    const uint8_t scaled[4] = {102, 153, 204, 255}; // 0.4, 0.6, 0.8, 1.0
    EXPECT_EQ(std::memcmp(bytes, scaled, 4), 0);
    const float depthIn = 0.25f;
    float depthOut = 0;
    r = Request(&depthIn, 4, 13, 7, &depthOut, 4, 13, 7, 1, 1);
    gfxHostProcessPixels(nullptr, &transfer, &r);
    EXPECT_EQ(depthOut, 0.25f);
}

// Bitmap stencil rows of ten pixels, each direction taking only its own LSB-first flag. Drawn
// from the bytes 0x01 0x02: most significant first lights pixel 7 only (pixels 8 and 9 are
// bits 7 and 6 of 0x02); LSB-first lights pixels 0 and 9. Read from the stencil values
// 1 0 0 0 0 0 0 1 2 3 (the low bit counts) into bytes FF FF AA: the bits past the row stay.
TEST(PixelLibrary, BitmapRowsAndLSBFirst)
{
    struct Case
    {
        const char* what;
        bool draw;
        uint32_t flags;
        uint8_t expected[10]; // drawn stencil bytes, or the first three read bytes
    } cases[] = {
        {"draw", true, 0, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {"draw, LSB-first", true, kPixelDrawLSBFirst, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"draw, the read flag", true, kPixelReadLSBFirst, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {"read", false, 0, {0x81, 0x7F, 0xAA}},
        {"read, LSB-first", false, kPixelReadLSBFirst, {0x81, 0xFE, 0xAA}},
        {"read, the draw flag", false, kPixelDrawLSBFirst, {0x81, 0x7F, 0xAA}},
    };
    for (const Case& c : cases)
    {
        const uint8_t bits[2] = {0x01, 0x02};
        const uint8_t stencil[10] = {1, 0, 0, 0, 0, 0, 0, 1, 2, 3};
        uint8_t out[10] = {0xFF, 0xFF, 0xAA, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        PixelProcessRequest r =
            c.draw ? Request(bits, 2, 14, kPixelTypeBitmap, out, 10, 14, 0, 10, 1)
                   : Request(stencil, 10, 14, 0, out, 2, 14, kPixelTypeBitmap, 10, 1);
        r.word40 = 2;
        r.word48 = c.draw ? 0x701FFFFF : 0x701FEFFF;
        r.flags = c.flags;
        gfxHostProcessPixels(nullptr, nullptr, &r);
        EXPECT_TRUE(PlatformHost::PixelProcessCalls().back().converted) << c.what;
        const size_t n = c.draw ? 10 : 3;
        for (size_t i = 0; i < n; ++i)
        {
            EXPECT_EQ(out[i], c.expected[i]) << c.what << ", byte " << i;
        }
    }
}

TEST(PixelLibrary, ProcessorSlotsHoldStateUntilReleased)
{
    const size_t before = PlatformHost::LivePixelProcessors();
    GLDHostPixelProcessor slot = {};
    slot.defaultData = gfxHostPixelDefaultProcessor();
    EXPECT_NE(slot.defaultData, nullptr);
    uint8_t a[4] = {1, 2, 3, 4};
    uint8_t b[4] = {};
    PixelProcessRequest r = Request(a, 4, 4, 0, b, 4, 4, 0, 1, 1);
    gfxHostProcessPixels(&slot, nullptr, &r);
    EXPECT_NE(slot.words[0], 0u);
    EXPECT_EQ(PlatformHost::LivePixelProcessors(), before + 1);
    gfxHostPixelReleaseProcessor(&slot);
    EXPECT_EQ(slot.words[0], 0u);
    EXPECT_EQ(slot.defaultData, nullptr);
    EXPECT_EQ(PlatformHost::LivePixelProcessors(), before);
    gfxHostPixelReleaseProcessor(nullptr);
}
} // namespace
