// Tests of the Gen4 conversion tables, each held row by row against the values written out
// here from the hardware codes of the API enumerations: every small table, the write-mask
// component counts, the blend factors of a colour buffer without alpha through both tables,
// and the surface-format codes of all 168 formats in rows of sixteen.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/RenderStateTypes.h"
#include "GHAL3D/SurfaceFormat.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"

using namespace GHAL3D;

namespace
{
// One table under test beside the values it should hold. The table is only pointed to, so it must
// outlive the row; the conversion tables are globals, which do.
struct TableRows
{
    const char* name;
    const uint32_t* table;
    // Taken from the array's own type by Rows(), so it is the real length of the table and not the
    // length of the expected list.
    unsigned int rows;
    std::vector<uint32_t> expected;
};

// Taking the array by reference lets N be deduced from its declaration. A plain pointer would not
// compile here, so a table's length cannot be misstated by hand.
template <unsigned int N>
TableRows Rows(const char* name, const uint32_t (&table)[N], std::vector<uint32_t> expected)
{
    return TableRows{name, table, N, std::move(expected)};
}
} // namespace

TEST(Gen4ConversionTables, EverySmallTableHoldsItsCodesInIndexOrder)
{
    // The position in each list is the API value and the number there its hardware code. Blend
    // factor 0 gives 17, for example, while rows 19 to 23 lie past the named factors and hold 0.
    const std::vector<TableRows> tables = {
        Rows("blend factor", g_cConvertBlendFactor,
             {17, 1, 2, 18, 3, 19, 4, 20, 5, 21, 6, 7, 23, 8, 24, 9, 25, 10, 26, 0, 0, 0, 0, 0}),
        Rows("blend factor without destination alpha", g_cConvertBlendFactorNoAlphaColorBuffer,
             {0, 1, 2, 3, 4, 5, 1, 0, 8, 9, 0, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0, 0, 0}),
        Rows("blend function", g_cConvertBlendFunction, {0, 1, 2, 3, 4}),
        Rows("compare function", g_cConvertCompareFunction, {0, 1, 2, 3, 4, 5, 6, 7}),
        Rows("stencil operation", g_cConvertStencilOp, {0, 1, 2, 3, 4, 5, 6, 7}),
        Rows("alpha-test format", g_cConvertAlphaTestFormat, {0, 1}),
        Rows("prefilter operation", g_cConvertPrefilterOperation, {1, 0, 4, 6, 2, 7, 3, 5}),
        Rows("map filter", g_cConvertSamplerMapFilter, {0, 1, 2, 0, 0, 6}),
        Rows("mip filter", g_cConvertSamplerMipFilter, {0, 1, 3, 0, 0, 0}),
        Rows("texture address mode", g_cConvertSamplerTextureAddressMode, {0, 1, 2, 4, 5}),
        Rows("anisotropy", g_cConvertSamplerAnisotropy, {0, 0, 1, 2, 3, 4, 5, 6, 7}),
        Rows("chroma-key mode", g_cConvertSamplerChromaKeyMode, {0, 0, 1}),
        Rows("surface type", g_cConvertSurfaceType, {7, 0, 1, 2, 3, 4, 4, 4, 4, 4}),
        Rows("vertex-buffer access mode", g_cConvertVertexBufferAccessMode, {0, 1}),
        Rows("mask components", g_cNumMaskComponents,
             {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4}),
    };
    for (const TableRows& t : tables)
    {
        SCOPED_TRACE(t.name);
        // Must come before the loop, which indexes expected by the table's length. A table that
        // grew or shrank ends the test here, leaving the tables after it unchecked.
        ASSERT_EQ(t.rows, t.expected.size());
        for (unsigned int i = 0; i < t.rows; ++i)
        {
            EXPECT_EQ(t.table[i], t.expected[i]) << "row " << i;
        }
    }
}

// Counts the bits independently of the list above, so a slip made in both the table and that list
// still shows up.
TEST(Gen4ConversionTables, EachWriteMaskCountsItsSetChannels)
{
    for (unsigned int mask = 0; mask < 16; ++mask)
    {
        // The last term needs no "& 1" because mask stays below 16. Mask 11 (binary 1011) gives 1
        // + 1 + 0 + 1 = 3.
        const unsigned int channels = (mask & 1) + (mask >> 1 & 1) + (mask >> 2 & 1) + (mask >> 3);
        EXPECT_EQ(g_cNumMaskComponents[mask], channels) << mask;
    }
}

// Without destination alpha the factor is first replaced, then converted.
TEST(Gen4ConversionTables, AFactorReadingDestinationAlphaBecomesTheFactorItEqualsWithoutAlpha)
{
    const struct
    {
        unsigned int factor, replaced, code;
    } cases[] = {
        {RENDERSTATE_BLEND_FACTOR_DESTINATION_ALPHA, RENDERSTATE_BLEND_FACTOR_ONE, 1},
        {RENDERSTATE_BLEND_FACTOR_INVERSE_DESTINATION_ALPHA, RENDERSTATE_BLEND_FACTOR_ZERO, 17},
        {RENDERSTATE_BLEND_FACTOR_SOURCE_ALPHA_SATURATE, RENDERSTATE_BLEND_FACTOR_ZERO, 17},
        {RENDERSTATE_BLEND_FACTOR_SOURCE_COLOR, RENDERSTATE_BLEND_FACTOR_SOURCE_COLOR, 2},
        // A row past the named factors becomes zero (17), where it converts to 0 unreplaced.
        {21, RENDERSTATE_BLEND_FACTOR_ZERO, 17},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.factor);
        // The first table yields another API factor, not a hardware code, so its result has to
        // index the second. Row 6 becomes 1 and then code 1; converted directly it would give 4.
        const uint32_t replaced = g_cConvertBlendFactorNoAlphaColorBuffer[c.factor];
        EXPECT_EQ(replaced, c.replaced);
        EXPECT_EQ(g_cConvertBlendFactor[replaced], c.code);
    }
}

// Codes may repeat, so the mapping cannot be inverted: formats 34 and 35 both give 136, and
// formats 0 and 87 both give 255.
TEST(Gen4ConversionTables, EverySurfaceFormatHasTheHardwareCodeOfItsRow)
{
    // Sixteen formats a row, from format 0.
    const std::vector<std::vector<uint32_t>> rows = {
        {255, 407, 408, 5, 141, 0, 1, 2, 3, 4, 8, 7, 6, 64, 65, 66},
        {67, 68, 70, 69, 133, 134, 135, 139, 140, 150, 149, 216, 214, 215, 241, 242},
        {249, 248, 136, 136, 137, 217, 217, 218, 132, 130, 131, 128, 129, 148, 147, 142},
        {143, 411, 412, 413, 415, 414, 208, 206, 207, 204, 205, 247, 246, 270, 268, 269},
        {266, 267, 287, 286, 211, 194, 195, 196, 197, 243, 209, 210, 238, 237, 202, 203},
        {199, 200, 201, 245, 244, 235, 236, 255, 192, 193, 233, 234, 403, 404, 406, 405},
        {264, 265, 262, 263, 285, 284, 322, 323, 320, 321, 330, 329, 256, 257, 258, 259},
        {282, 283, 281, 260, 261, 385, 385, 146, 138, 145, 144, 224, 225, 226, 227, 228},
        {229, 240, 223, 277, 273, 278, 274, 279, 275, 276, 280, 325, 326, 332, 324, 327},
        {328, 331, 388, 390, 391, 392, 393, 394, 395, 396, 397, 409, 410, 401, 384, 402},
        {386, 387, 399, 400, 320, 320, 320, 262},
    };
    // Runs on across the rows and is never reset: the value at row r, column c belongs to format
    // 16 * r + c, so 411 in the fourth row is format 49.
    unsigned int format = 0;
    for (const std::vector<uint32_t>& row : rows)
    {
        for (uint32_t code : row)
        {
            EXPECT_EQ(g_cConvertSurfaceFormat[format], code) << "format " << format;
            // The function must agree with the table for each listed format; values past the last
            // format are not tried.
            EXPECT_EQ(ConvertSurfaceFormat(format), code) << "format " << format;
            ++format;
        }
    }
    // Ten rows of sixteen and one of eight make 168. A new format needs a value in the rows and a
    // new number below, or these two checks fail.
    EXPECT_EQ(format, static_cast<unsigned int>(SURFACE_FORMAT_COUNT));
    EXPECT_EQ(sizeof(g_cConvertSurfaceFormat) / sizeof(g_cConvertSurfaceFormat[0]), 168u);
}
