// Tests of the early-depth configuration table: its 128 bytes against the written rows and
// the getters of its bit fields.
#include <cstring>

#include <gtest/gtest.h>

#include "G4HDL/S3DIzTable.h"

using namespace G4HDL;

// Compares the 128 bytes as eight rows of 16, then checks that InitializeIZTable produces the same
// bytes without global data.
TEST(S3DIzTable, BytesMatchTheRows)
{
    const unsigned char row0[16] = {0x00, 0x00, 0x0A, 0x0A, 0x0E, 0x0E, 0x0A, 0x0A,
                                    0x1E, 0x1E, 0x1A, 0x1A, 0x1E, 0x1E, 0x1A, 0x1A};
    const unsigned char row32[16] = {0x22, 0x22, 0x2A, 0x2A, 0x2E, 0x2E, 0x2A, 0x2A,
                                     0x3E, 0x3E, 0x3A, 0x3A, 0x3E, 0x3E, 0x3A, 0x3A};
    const unsigned char row64[16] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x09, 0x09,
                                     0x00, 0x00, 0x1A, 0x1A, 0x00, 0x0D, 0x1A, 0x1A};
    const unsigned char row96[16] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x2D, 0x29, 0x29,
                                     0x00, 0x00, 0x3A, 0x3A, 0x00, 0x2D, 0x3A, 0x3A};
    const unsigned char row112[16] = {0x00, 0x22, 0x00, 0x2A, 0x00, 0x2E, 0x2A, 0x2A,
                                      0x00, 0x3E, 0x3A, 0x3A, 0x00, 0x3E, 0x3A, 0x3A};
    // The first three row patterns each serve two neighbouring rows, while the last two rows
    // differ. A number in a row's name is the index of the first entry it describes.
    const unsigned char* rows[8] = {row0, row0, row32, row32, row64, row64, row96, row112};
    for (unsigned int r = 0; r < 8; ++r)
    {
        EXPECT_EQ(std::memcmp(g_cGen4IZTable.Entry + 16 * r, rows[r], 16), 0) << "row " << r;
    }
    S3DIzTable copy;
    // No entry of the table is 0xFF, so any byte the copy leaves out shows up in the comparison.
    std::memset(&copy, 0xFF, sizeof(copy));
    InitializeIZTable(nullptr, &copy);
    EXPECT_EQ(std::memcmp(&copy, &g_cGen4IZTable, sizeof(copy)), 0);
}

TEST(S3DIzTable, Getters)
{
    struct Case
    {
        unsigned int index;
        unsigned int mode;
        bool sourceDepth, sourceDepthToRenderTarget, destinationDepth, destinationStencil;
    };
    // An entry holds the mode in bits 1:0, then one flag per bit from bit 2 to bit 5 in the order
    // of the struct members. Index 107 is 96 + 11 and holds 0x3A = 111010 in binary: mode 2,
    // source depth absent, the other three flags set.
    const Case cases[] = {
        {5, 2, true, true, false, false},     // 0x0E: neither promoted nor non-promoted
        {1, 0, false, false, false, false},   // 0x00: promoted, nothing present
        {69, 1, true, true, false, false},    // 0x0D: non-promoted
        {107, 2, false, true, true, true},    // 0x3A
        {113, 2, false, false, false, true},  // 0x22
        {8, 2, true, true, true, false},      // 0x1E
        {128, 0, false, false, false, false}, // past the table: an all-zero entry
        {0xFFFFFFFF, 0, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(GetIZTableIzMode(g_cGen4IZTable, c.index), c.mode);
        // Promoted means mode 0, so an index past the table also counts as promoted. Mode 2
        // answers false to both this getter and the next.
        EXPECT_EQ(GetIZTableIzModeIsPromoted(g_cGen4IZTable, c.index), c.mode == 0);
        EXPECT_EQ(GetIZTableIzModeIsNonPromoted(g_cGen4IZTable, c.index), c.mode == 1);
        EXPECT_EQ(GetIZTableSourceDepthPresent(g_cGen4IZTable, c.index), c.sourceDepth);
        EXPECT_EQ(GetIZTableSourceDepthToRenderTarget(g_cGen4IZTable, c.index),
                  c.sourceDepthToRenderTarget);
        EXPECT_EQ(GetIZTableDestinationDepthPresent(g_cGen4IZTable, c.index), c.destinationDepth);
        EXPECT_EQ(GetIZTableDestinationStencilPresent(g_cGen4IZTable, c.index),
                  c.destinationStencil);
    }
}
