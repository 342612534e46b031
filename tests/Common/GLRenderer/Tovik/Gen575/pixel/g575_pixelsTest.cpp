// g575_pixelsTest.cpp: pixel sizes, row sizes, pixel-store settings, the plain-copy test, the
// bits of a colour mode and the pixel-library request's layout.
#include <cstring>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_pixels.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureformat.h"

namespace
{
// Pins pixel-layout arithmetic to literal expected values, passing GL format and type enums
// straight to the helpers with no context or driver state. The sizes build on each other: bytes
// per pixel give bytes per row, and these with the pixel-store settings give the row pitch and the
// offset of the first pixel. The settings test also compares its byte count with glrPixelBytes, so
// a wrong size there can surface in more than one test. The last two tests stand apart and cover
// the plain-copy decision and colour-mode bits.
TEST(PixelBytesTest, FormatsAndTypes)
{
    struct Case
    {
        // expected is bytes per pixel, or per 4x4 block for the S3TC formats, which pass type 0. A
        // packed type fixes the size by itself: 0x84F9 takes 8 bytes as two 0x1405 components but
        // 4 as 0x84FA.
        uint32_t format, type, expected;
    };
    const Case cases[] = {
        {0x1907, 0x1401, 3}, // RGB, unsigned byte
        {0x80E1, 0x8367, 4}, // BGRA, 8_8_8_8_REV
        {0x190A, 0x140B, 4}, // luminance-alpha, half float
        {0x1908, 0x140A, 4}, // RGBA, double: 4, not 32
        {0x1908, 0x1400, 4},  {0x1900, 0x1401, 1}, {0x1906, 0x1402, 2}, {0x8049, 0x1403, 2},
        {0x8D94, 0x1404, 4},  {0x8D97, 0x1405, 4}, {0x8D9C, 0x1406, 4}, {0x8227, 0x1401, 2},
        {0x8228, 0x1403, 4},  {0x84F9, 0x1405, 8}, {0x85B9, 0x1401, 2}, {0x8D9D, 0x1401, 2},
        {0x80E0, 0x1406, 12}, {0x8D98, 0x1401, 3}, {0x8D9A, 0x1403, 6}, {0x8D99, 0x1403, 8},
        {0x18FF, 0x1401, 4},  {0x1908, 0x8032, 1}, {0x1908, 0x8362, 1}, {0x1908, 0x8033, 2},
        {0x1908, 0x8034, 2},  {0x1907, 0x8363, 2}, {0x1907, 0x8364, 2}, {0x80E1, 0x8365, 2},
        {0x80E1, 0x8366, 2},  {0x85B9, 0x85BA, 2}, {0x85B9, 0x85BB, 2}, {0x84F9, 0x8DAD, 8},
        {0x1908, 0x8035, 4},  {0x1908, 0x1407, 4}, {0x1908, 0x1409, 4}, {0x84F9, 0x84FA, 4},
        {0x1908, 0x1A00, 1}, // bitmap
        {0x83F0, 0, 8},       {0x83F1, 0, 8},      {0x8DBB, 0, 8},      {0x8DBC, 0, 8},
        {0x83F2, 0, 16},      {0x83F3, 0, 16},     {0x1908, 0, 16},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(glrPixelBytes(c.format, c.type), c.expected)
            << std::hex << c.format << " " << c.type;
    }
}

// Compressed rows are a quarter of a block row, so multiplying by the height in pixels still gives
// the image size. Width 10 rounds up to 3 blocks: 48 bytes per block row, 12 per pixel row.
TEST(PixelBytesTest, RowBytes)
{
    EXPECT_EQ(glrRowBytes(0x83F3, 0, 10), 12); // 16 x 3 >> 2
    EXPECT_EQ(glrRowBytes(0x83F1, 0, 10), 6);  // 8 x 3 >> 2
    EXPECT_EQ(glrRowBytes(0x83F1, 0, 4), 2);
    // Bitmap rows round up to whole bytes: 9 bits need 2, while 8 fit in 1.
    EXPECT_EQ(glrRowBytes(0x1908, 0x1A00, 9), 2);
    EXPECT_EQ(glrRowBytes(0x1908, 0x1A00, 8), 1);
    EXPECT_EQ(glrRowBytes(0x1907, 0x1401, 10), 30);
    EXPECT_EQ(glrRowBytes(0x1908, 0x1406, 0), 0);
}

TEST(PixelSettingsTest, WithoutSettingsRowsArePackedAndStartAtZero)
{
    // Starting at -1 shows that the call really writes a start of 0.
    int32_t row = -1, start = -1;
    uint32_t bytes = 0;
    // A null settings pointer also means no alignment: 30 stays 30, where an alignment of 4 would
    // give 32.
    glrPixelSettings(0x1907, 0x1401, 10, 4, &row, &bytes, &start, nullptr, 3);
    EXPECT_EQ(row, 30);
    EXPECT_EQ(bytes, 3u);
    EXPECT_EQ(start, 0);
}

// The start is skipRows x row + skipPixels x pixel size, plus skipImages x image size when flags
// is 4. In the first case 10 x 3 = 30 rounds up to 32, and 32 + 2 x 3 = 38. Bitmap skips divide by
// 8, so 17 pixels move 2 bytes past the 3-byte row. An image is height x row unless imageHeight
// replaces the height, and imageBytes overrides both: 2 x 50 = 100, not 2 x 5 x 8.
TEST(PixelSettingsTest, SettingsGiveRowPitchAndStartOffset)
{
    struct Case
    {
        const char* what;
        uint32_t format, type;
        int32_t width, height;
        uint32_t settings[8];
        // With 3 skipImages adds nothing; with 4 it counts.
        uint32_t flags;
        int32_t row, start;
    };
    // rowLength, rowBytes, imageHeight, imageBytes, skipRows, skipPixels, skipImages, alignment
    const Case cases[] = {
        {"row length 10, alignment 8", 0x1907, 0x1401, 4, 4, {10, 0, 0, 0, 1, 2, 0, 8}, 3, 32, 38},
        {"explicit row bytes are not rounded",
         0x1907,
         0x1401,
         4,
         4,
         {10, 100, 0, 0, 1, 0, 0, 8},
         3,
         100,
         100},
        {"no row length: the width", 0x1908, 0x1401, 3, 2, {0, 0, 0, 0, 2, 1, 0, 4}, 3, 12, 28},
        {"negative row length: the width",
         0x1908,
         0x1401,
         3,
         2,
         {0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 8},
         3,
         16,
         0},
        {"alignment 0 counts as 1", 0x1907, 0x1401, 5, 2, {7, 0, 0, 0, 1, 1, 0, 0}, 3, 21, 24},
        {"bitmap rows and skip pixels in bytes",
         0x1900,
         0x1A00,
         9,
         2,
         {20, 0, 0, 0, 1, 17, 0, 1},
         3,
         3,
         5},
        {"skip images ignored in 2D", 0x1908, 0x1401, 2, 3, {0, 0, 0, 0, 0, 0, 2, 1}, 3, 8, 0},
        {"skip images of the height", 0x1908, 0x1401, 2, 3, {0, 0, 0, 0, 0, 0, 2, 1}, 4, 8, 48},
        {"skip images of the image height",
         0x1908,
         0x1401,
         2,
         3,
         {0, 0, 5, 0, 1, 0, 2, 1},
         4,
         8,
         88},
        {"skip images of the image bytes",
         0x1908,
         0x1401,
         2,
         3,
         {0, 0, 5, 50, 0, 0, 2, 1},
         4,
         8,
         100},
    };
    for (const Case& c : cases)
    {
        GLDHostPixelStoreRec settings = {};
        // Copies the eight words over the start of the record, so the table's column order must
        // match the record's field order; reordering those fields would feed values to the wrong
        // settings without a compile error.
        std::memcpy(&settings, c.settings, sizeof(c.settings));
        int32_t row = -1, start = -1;
        uint32_t bytes = 0;
        glrPixelSettings(c.format, c.type, c.width, c.height, &row, &bytes, &start, &settings,
                         c.flags);
        EXPECT_EQ(row, c.row) << c.what;
        EXPECT_EQ(start, c.start) << c.what;
        EXPECT_EQ(bytes, glrPixelBytes(c.format, c.type)) << c.what;
    }
}

TEST(PixelFastTest, PlainCopyNeedsTheStoredFormatAndType)
{
    EXPECT_EQ(glrTexturePixelFast(0x80E1, 0x8367, 4), 1);
    // Equal pixel size is not enough: this pair is also 4 bytes, but its component order differs
    // from the pair accepted above.
    EXPECT_EQ(glrTexturePixelFast(0x1908, 0x1401, 4), 0);
    EXPECT_EQ(glrTexturePixelFast(0x83F0, 0, 31), 1); // RGB DXT1 counts as RGBA DXT1
    EXPECT_EQ(glrTexturePixelFast(0x83F1, 0, 31), 1);
    EXPECT_EQ(glrTexturePixelFast(0x83F1, 0, 32), 0);
    EXPECT_EQ(glrTexturePixelFast(0x83F3, 0, 44), 1);
    EXPECT_EQ(glrTexturePixelFast(0x1909, 0x1401, 27), 1);
    // Depth data is never copied as it stands, even in its stored layout.
    EXPECT_EQ(glrTexturePixelFast(0x1902, 0x1403, 20), 0);
    EXPECT_EQ(glrTexturePixelFast(0x84F9, 0x84FA, 19), 0);
    // The same pair passes with 4, so the third argument alone causes these two refusals.
    EXPECT_EQ(glrTexturePixelFast(0x80E1, 0x8367, 0), 0);
    EXPECT_EQ(glrTexturePixelFast(0x80E1, 0x8367, 57), 0);
}

TEST(PixelSizeTest, FirstColourModeGroupWins)
{
    EXPECT_EQ(glrPixelSize(0x40), 16u);
    EXPECT_EQ(glrPixelSize(0), 0u);
    EXPECT_EQ(glrPixelSize(0x3), 0u);
    EXPECT_EQ(glrPixelSize(0x4), 8u);
    // 0x4000 alone gives 32, but the lower group is matched first and the result is its 8, not a
    // sum.
    EXPECT_EQ(glrPixelSize(0x20 | 0x4000), 8u);
    EXPECT_EQ(glrPixelSize(0x4000), 32u);
    EXPECT_EQ(glrPixelSize(0x100000), 64u);
    EXPECT_EQ(glrPixelSize(0x8000000), 128u);
    EXPECT_EQ(glrPixelSize(0x10000000), 256u);
    EXPECT_EQ(glrPixelSize(0xC0000000), 0u);
}
} // namespace
