// Tests of the surface-format table: bits per element and component count of all 168 formats,
// and the refusal of values outside the table.
#include <gtest/gtest.h>

#include "GHAL3D/SurfaceFormat.h"

using namespace GHAL3D;

namespace
{
// The formats by runs of equal entries: first value, last value, bits, components.
struct SFormatRun
{
    // Both bounds are inclusive, and the rows below rely on this member order.
    unsigned int first, last, bits, components;
};
// The rows must ascend without gaps or overlaps. {5, 11, 128, 4}, for example, says that the seven
// formats 5 to 11 each have 128 bits and four components.
const SFormatRun kRuns[] = {
    {0, 0, 0, 0},      {1, 1, 256, 4},    {2, 2, 192, 3},    {3, 3, 128, 2},    {4, 4, 64, 1},
    {5, 11, 128, 4},   {12, 12, 128, 3},  {13, 19, 96, 3},   {20, 26, 64, 2},   {27, 33, 32, 1},
    {34, 36, 64, 3},   {37, 39, 32, 2},   {40, 46, 64, 4},   {47, 48, 64, 3},   {49, 53, 48, 3},
    {54, 60, 32, 2},   {61, 67, 16, 1},   {68, 68, 32, 3},   {69, 72, 32, 4},   {73, 73, 32, 3},
    {74, 75, 32, 4},   {76, 76, 32, 3},   {77, 84, 32, 4},   {85, 87, 32, 3},   {88, 89, 32, 4},
    {90, 91, 32, 3},   {92, 95, 24, 3},   {96, 101, 16, 2},  {102, 107, 8, 1},  {108, 109, 16, 3},
    {110, 111, 16, 4}, {112, 114, 16, 3}, {115, 116, 16, 4}, {117, 118, 1, 1},  {119, 119, 64, 1},
    {120, 120, 64, 2}, {121, 122, 64, 1}, {123, 128, 32, 1}, {129, 130, 32, 2}, {131, 136, 16, 1},
    {137, 138, 16, 2}, {139, 142, 8, 1},  {143, 144, 8, 2},  {145, 145, 8, 1},  {146, 146, 2, 1},
    {147, 167, 0, 0},
};
} // namespace

TEST(SurfaceFormat, EveryFormatHasTheBitsAndComponentsOfItsRun)
{
    unsigned int next = 0;
    for (const SFormatRun& run : kRuns)
    {
        // After the run 5 to 11, next is 12, which the following row must start with. A gap stops
        // the test at once, because the total at the end could still come out right.
        ASSERT_EQ(run.first, next) << "the runs cover every format once, in order";
        for (unsigned int f = run.first; f <= run.last; ++f)
        {
            const SURFACE_FORMAT format = static_cast<SURFACE_FORMAT>(f);
            // The table is read directly, then through FormatInfo and FormatSize, so a fault in a
            // lookup can be told from a wrong entry.
            EXPECT_EQ(g_cFormatInfo[f].bitsPerElement, run.bits) << "format " << f;
            EXPECT_EQ(g_cFormatInfo[f].components, run.components) << "format " << f;
            EXPECT_EQ(FormatInfo(format).bitsPerElement, run.bits) << "format " << f;
            EXPECT_EQ(FormatInfo(format).components, run.components) << "format " << f;
            EXPECT_EQ(FormatSize(format), run.bits) << "format " << f;
        }
        next = run.last + 1;
    }
    EXPECT_EQ(next, 168u);
    EXPECT_EQ(SURFACE_FORMAT_COUNT, 168u);
    EXPECT_EQ(sizeof(g_cFormatInfo) / sizeof(g_cFormatInfo[0]), 168u);
}

TEST(SurfaceFormat, TheLayersOwnFormatsAreVertexAndConstantBufferFormats)
{
    EXPECT_EQ(SURFACE_FORMAT_UNKNOWN, 0u);
    // Zero is also the size of a valid format, here and for 147 to 167, so a zero size alone
    // doesn't prove that a value lies outside the table.
    EXPECT_EQ(FormatSize(SURFACE_FORMAT_UNKNOWN), 0u);
    EXPECT_EQ(SURFACE_FORMAT_CONSTANT_BUFFER, 5u);
    EXPECT_EQ(FormatSize(SURFACE_FORMAT_CONSTANT_BUFFER), 128u);
    EXPECT_EQ(FormatInfo(SURFACE_FORMAT_CONSTANT_BUFFER).components, 4u);
}

TEST(SurfaceFormat, AValueOutsideTheTableHasNoSizeAndNoComponents)
{
    // 168 is the first value past the table. 0xFFFFFFFF is -1 as a signed number and would pass a
    // signed test for being below 168.
    for (unsigned int f : {168u, 169u, 0x100u, 0x7FFFFFFFu, 0xFFFFFFFFu})
    {
        const SURFACE_FORMAT format = static_cast<SURFACE_FORMAT>(f);
        EXPECT_EQ(FormatSize(format), 0u) << f;
        // FormatInfo still yields a readable entry of zeros here, so its result can be used
        // without a range check first.
        EXPECT_EQ(FormatInfo(format).bitsPerElement, 0u) << f;
        EXPECT_EQ(FormatInfo(format).components, 0u) << f;
    }
}
