// Tests of the surface-format table of the Gen4 state processors against one table written
// row by row from the format list: the hardware format, bits and components of all 168
// formats, the vertex-fetch column held against the vertex-element bit of every family's
// surface-capability records, and the vertex-element derivation fetching exactly the formats
// the column names.
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/S3DSurfaceCapabilities.h"
#include "GHAL3D/SurfaceFormat.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "support/Gen4VertexInputScene.h"

using namespace GHAL3D;

namespace
{
// Consecutive formats with equal bits, components and vertex-fetch property, with their
// hardware formats in the order of the values.
struct SFormatRow
{
    // Both ends are inclusive, so a row stands for last - first + 1 formats: 5 to 11 is seven of
    // them.
    unsigned int first, last, bits, components;
    // One code per format, at index format - first. Codes may repeat, within a row (formats 34 and
    // 35 both give 136) or between rows (format 104 and formats 164 to 166 all give 320).
    std::vector<unsigned int> hardware;
    bool vertexSource;
};

// The list is built on the first call and the same object is returned afterwards, so references to
// its rows stay valid. The rows must stay in ascending order without gaps, because Formats()
// flattens them as they stand.
const std::vector<SFormatRow>& Rows()
{
    // A new row starts wherever a shared property changes: format 12 has the 128 bits of formats 5
    // to 11 but three components and no vertex fetch. Formats that share a code must also share
    // the vertex-fetch value, since the capability bit is looked up by code and could not match
    // both otherwise.
    static const std::vector<SFormatRow> rows = {
        {0, 0, 0, 0, {255}, false},
        {1, 1, 256, 4, {407}, true},
        {2, 2, 192, 3, {408}, true},
        {3, 3, 128, 2, {5}, true},
        {4, 4, 64, 1, {141}, true},
        {5, 11, 128, 4, {0, 1, 2, 3, 4, 8, 7}, true},
        {12, 12, 128, 3, {6}, false},
        {13, 19, 96, 3, {64, 65, 66, 67, 68, 70, 69}, true},
        {20, 26, 64, 2, {133, 134, 135, 139, 140, 150, 149}, true},
        {27, 33, 32, 1, {216, 214, 215, 241, 242, 249, 248}, true},
        {34, 36, 64, 3, {136, 136, 137}, false},
        {37, 39, 32, 2, {217, 217, 218}, false},
        {40, 46, 64, 4, {132, 130, 131, 128, 129, 148, 147}, true},
        {47, 48, 64, 3, {142, 143}, false},
        {49, 49, 48, 3, {411}, false},
        {50, 53, 48, 3, {412, 413, 415, 414}, true},
        {54, 60, 32, 2, {208, 206, 207, 204, 205, 247, 246}, true},
        {61, 67, 16, 1, {270, 268, 269, 266, 267, 287, 286}, true},
        {68, 68, 32, 3, {211}, true},
        {69, 69, 32, 4, {194}, true},
        {70, 70, 32, 4, {195}, false},
        {71, 71, 32, 4, {196}, true},
        {72, 72, 32, 4, {197}, false},
        {73, 73, 32, 3, {243}, true},
        {74, 75, 32, 4, {209, 210}, false},
        {76, 76, 32, 3, {238}, false},
        {77, 77, 32, 4, {237}, false},
        {78, 80, 32, 4, {202, 203, 199}, true},
        {81, 81, 32, 4, {200}, false},
        {82, 84, 32, 4, {201, 245, 244}, true},
        {85, 87, 32, 3, {235, 236, 255}, false},
        {88, 88, 32, 4, {192}, true},
        {89, 89, 32, 4, {193}, false},
        {90, 91, 32, 3, {233, 234}, false},
        {92, 95, 24, 3, {403, 404, 406, 405}, true},
        {96, 101, 16, 2, {264, 265, 262, 263, 285, 284}, true},
        {102, 107, 8, 1, {322, 323, 320, 321, 330, 329}, true},
        {108, 109, 16, 3, {256, 257}, false},
        {110, 111, 16, 4, {258, 259}, false},
        {112, 114, 16, 3, {282, 283, 281}, false},
        {115, 116, 16, 4, {260, 261}, false},
        {117, 118, 1, 1, {385, 385}, false},
        {119, 119, 64, 1, {146}, false},
        {120, 120, 64, 2, {138}, false},
        {121, 122, 64, 1, {145, 144}, false},
        {123, 128, 32, 1, {224, 225, 226, 227, 228, 229}, false},
        {129, 130, 32, 2, {240, 223}, false},
        {131, 136, 16, 1, {277, 273, 278, 274, 279, 275}, false},
        {137, 138, 16, 2, {276, 280}, false},
        {139, 142, 8, 1, {325, 326, 332, 324}, false},
        {143, 144, 8, 2, {327, 328}, false},
        {145, 145, 8, 1, {331}, false},
        {146, 146, 2, 1, {388}, false},
        {147,
         163,
         0,
         0,
         {390, 391, 392, 393, 394, 395, 396, 397, 409, 410, 401, 384, 402, 386, 387, 399, 400},
         false},
        {164, 167, 0, 0, {320, 320, 320, 262}, true},
    };
    return rows;
}

// The row of every format, 0 to 167.
struct SFormat
{
    unsigned int format, hardware, bits, components;
    bool vertexSource;
};
// Flattens the rows so that the tests can walk single formats. The length of a row's code list is
// not checked here; the first test does that before it calls this.
std::vector<SFormat> Formats()
{
    std::vector<SFormat> formats;
    for (const SFormatRow& row : Rows())
    {
        for (unsigned int f = row.first; f <= row.last; ++f)
        {
            // For example, format 30 lies in the row 27 to 33, so it takes index 3 and hardware
            // format 241.
            formats.push_back(
                {f, row.hardware[f - row.first], row.bits, row.components, row.vertexSource});
        }
    }
    return formats;
}

const unsigned int kFamilies[] = {3, 4, 6, 7};
} // namespace

TEST(Gen4SurfaceFormatTable, EveryFormatHasItsRowsHardwareFormatBitsAndComponents)
{
    unsigned int next = 0;
    for (const SFormatRow& row : Rows())
    {
        // A gap or an overlap makes the row's first format differ from the one expected next;
        // after the row 13 to 19 that is 20.
        ASSERT_EQ(row.first, next) << "the rows cover every format once, in order";
        // Fatal on purpose: Formats() indexes this list by offset, and a list that is too short
        // would be read past its end.
        ASSERT_EQ(row.hardware.size(), row.last - row.first + 1) << "row " << row.first;
        next = row.last + 1;
    }
    ASSERT_EQ(next, SURFACE_FORMAT_COUNT);
    // The array length is settled before the loop below indexes it up to 167.
    ASSERT_EQ(sizeof(g_cConvertSurfaceFormat) / sizeof(g_cConvertSurfaceFormat[0]), 168u);
    for (const SFormat& f : Formats())
    {
        SCOPED_TRACE(f.format);
        EXPECT_EQ(g_cConvertSurfaceFormat[f.format], f.hardware);
        EXPECT_EQ(ConvertSurfaceFormat(f.format), f.hardware);
        EXPECT_EQ(g_cFormatInfo[f.format].bitsPerElement, f.bits);
        EXPECT_EQ(g_cFormatInfo[f.format].components, f.components);
    }
    // The first value past the table, one well beyond it and the largest unsigned value, which a
    // signed upper-bound comparison would take for -1 and let through.
    for (unsigned int outside : {168u, 1000u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(ConvertSurfaceFormat(outside), 255u) << outside;
    }
}

TEST(Gen4SurfaceFormatTable, TheVertexFetchColumnAgreesWithEveryFamilysVertexElementBit)
{
    // The codes a vertex-fetch format converts to are exactly the codes with the bit.
    std::set<unsigned int> fetched;
    for (const SFormat& f : Formats())
    {
        if (f.vertexSource)
        {
            // The set folds shared codes together, so 320 is held once although four fetched
            // formats convert to it.
            fetched.insert(f.hardware);
        }
    }
    const struct
    {
        const char* name;
        const G4HDL::S3DSurfaceCapabilities* caps;
    } kTables[] = {{"first generation", &G4HDL::g_cGen4_0SurfaceCaps},
                   {"second generation", &G4HDL::g_cGen4_5SurfaceCaps},
                   {"family 7", &G4HDL::g_cGen5_75SurfaceCaps}};
    for (const auto& table : kTables)
    {
        SCOPED_TRACE(table.name);
        for (const SFormat& f : Formats())
        {
            EXPECT_EQ(table.caps->Has(f.hardware, G4HDL::SURFACECAPS_VERTEX_ELEMENT),
                      f.vertexSource)
                << "format " << f.format << ", hardware format " << f.hardware;
        }
        std::set<unsigned int> withBit;
        // The loop over formats cannot notice a bit on a code that no format converts to. Scanning
        // the whole code range and comparing the sets does.
        for (unsigned int code = 0; code < G4HDL::SURFACE_FORMAT_CODE_COUNT; ++code)
        {
            if (table.caps->Has(code, G4HDL::SURFACECAPS_VERTEX_ELEMENT))
            {
                withBit.insert(code);
            }
        }
        EXPECT_EQ(withBit, fetched);
        // Two codes pinned as literals, independent of the rows: 0 belongs to format 5 and 215 to
        // format 29.
        EXPECT_TRUE(table.caps->Has(0, G4HDL::SURFACECAPS_VERTEX_ELEMENT));
        EXPECT_TRUE(table.caps->Has(215, G4HDL::SURFACECAPS_VERTEX_ELEMENT));
    }
    // The records each state processor holds, after its work-around corrections.
    for (unsigned int family : kFamilies)
    {
        SCOPED_TRACE(family);
        gfxtest::Gen4StateProcessorHarness h(family);
        // Fatal because the state processor is dereferenced in the loop that follows.
        ASSERT_EQ(h.Create(), RETVAL_SUCCESS);
        for (const SFormat& f : Formats())
        {
            // The same column applies here, so the corrections must leave the vertex-element bit
            // unchanged for every listed format.
            EXPECT_EQ(h.StateProcessor()->HwSurfaceCaps().Has(f.hardware,
                                                              G4HDL::SURFACECAPS_VERTEX_ELEMENT),
                      f.vertexSource)
                << "format " << f.format;
        }
    }
}

TEST(Gen4SurfaceFormatTable, ARecordIsFetchedExactlyInTheFormatsOfTheColumn)
{
    for (unsigned int family : kFamilies)
    {
        SCOPED_TRACE(family);
        // One scene serves all formats of a family, so what one format leaves behind is still
        // there for the next.
        gfxtest::Gen4VertexInputScene s(family);
        std::vector<SFormat> formats = Formats();
        // Past the table: never fetched.
        formats.push_back({168, 0, 0, 0, false});
        // The zero hardware format in these two entries is never compared, because an unfetched
        // format is expected to leave 192 in place.
        formats.push_back({0xFFFFFFFF, 0, 0, 0, false});
        for (const SFormat& f : formats)
        {
            SCOPED_TRACE(f.format);
            // Slot 2 first holds hardware format 192 (format 88).
            s.Record(0, 12, 88, 0, 0);
            // This known starting value is what shows that a refused format leaves the element
            // alone, rather than matching a leftover by chance.
            ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
            s.Record(0, 12, f.format, 0, 0);
            EXPECT_EQ(s.sp().SetVertexElementState(), f.vertexSource ? 1u : 2u);
            // Format 5 is fetched, so the answer is 1 and the element holds 0; format 12 is not,
            // so the answer is 2 and 192 remains. For format 88 both outcomes would read 192, and
            // only the returned value tells them apart.
            EXPECT_EQ(s.Element(2).format, f.vertexSource ? f.hardware : 192u);
        }
    }
}
