// g575_textureformatTest.cpp: the texture format tables, the derivation of a texture's data
// type and the size functions that read the table.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureformat.h"
#include "Platform/Host/HostTexture.h"
#include "support/FrontEndFixture.h"

namespace
{
// The table as the format list gives it, written out with the GL values as numbers: data type,
// format, type, sized and base internal format, pixel-library format, type and flags, surface
// format, hardware format, yuv, bytes, R G B A L I D bits, renderable, float.
struct InfoRow
{
    uint32_t dataType, format, type, sized, base, libFormat, libType, libFlags, surface, hardware;
    uint32_t yuv, bytes, r, g, b, a, l, i, d, rt, flt;
};
// Rows stand in data type order starting at 1, so type n is row n - 1. For the compressed rows the
// byte count is that of a whole 4 x 4 block, 8 or 16, and not of a pixel. Several types share a
// hardware format and differ elsewhere: types 3 and 4 both have 0x0C0 but surface formats 90 and
// 88.
const InfoRow kInfo[] = {
    {1, 0x1908, 0x8035, 0x8051, 0x1907, 4, 18, 0, 85, 0x0C7, 0, 4, 8, 8, 8, 0, 0, 0, 0, 1, 0},
    {2, 0x1908, 0x8035, 0x8058, 0x1908, 4, 18, 0, 80, 0x0C7, 0, 4, 8, 8, 8, 8, 0, 0, 0, 1, 0},
    {3, 0x80E1, 0x8367, 0x8051, 0x1907, 6, 19, 0, 90, 0x0C0, 0, 4, 8, 8, 8, 0, 0, 0, 0, 1, 0},
    {4, 0x80E1, 0x8367, 0x8058, 0x1908, 6, 19, 0, 88, 0x0C0, 0, 4, 8, 8, 8, 8, 0, 0, 0, 1, 0},
    {5, 0x80E1, 0x8368, 0x8059, 0x1908, 6, 21, 0, 74, 0x0D1, 0, 4, 10, 10, 10, 2, 0, 0, 0, 1, 0},
    {6, 0x1907, 0x8363, 0x8050, 0x1907, 8, 12, 0, 108, 0x100, 0, 2, 5, 6, 5, 0, 0, 0, 0, 1, 0},
    {7, 0x80E0, 0x8366, 0x8057, 0x1907, 9, 17, 0, 112, 0x102, 0, 2, 5, 5, 5, 0, 0, 0, 0, 1, 0},
    {8, 0x80E1, 0x8366, 0x8057, 0x1908, 6, 17, 0, 110, 0x102, 0, 2, 5, 5, 5, 1, 0, 0, 0, 1, 0},
    {9, 0x80E1, 0x8365, 0x8056, 0x1908, 6, 15, 0, 115, 0x104, 0, 2, 4, 4, 4, 4, 0, 0, 0, 1, 0},
    {10, 0x1907, 0x8035, 0x8051, 0x1907, 8, 18, 0, 99, 0x107, 0, 2, 8, 8, 0, 0, 0, 0, 0, 0, 0},
    {11, 0x1907, 0x1403, 0x8054, 0x1907, 8, 2, 0, 58, 0x0CD, 0, 4, 16, 16, 0, 0, 0, 0, 0, 0, 0},
    {12, 0x1907, 0x8035, 0x8051, 0x1907, 8, 18, 0, 114, 0x119, 0, 2, 5, 5, 6, 0, 0, 0, 0, 0, 0},
    {13, 0x1908, 0x8035, 0x8058, 0x1908, 4, 18, 0, 82, 0x0C9, 0, 4, 8, 8, 8, 8, 0, 0, 0, 0, 0},
    {14, 0x1908, 0x1403, 0x805B, 0x1908, 4, 2, 0, 44, 0x081, 0, 8, 16, 16, 16, 16, 0, 0, 0, 0, 0},
    {15, 0x1908, 0x8036, 0x8059, 0x1908, 4, 20, 0, 72, 0x0C5, 0, 4, 10, 10, 10, 2, 0, 0, 0, 0, 0},
    {16, 0x1908, 0x1403, 0x805B, 0x1908, 4, 2, 0, 43, 0x080, 0, 8, 16, 16, 16, 16, 0, 0, 0, 0, 0},
    {17, 0x1908, 0x1403, 0x805B, 0x1908, 4, 2, 0, 57, 0x0CC, 0, 4, 16, 16, 0, 0, 0, 0, 0, 0, 0},
    {18, 0x1907, 0x8035, 0x8051, 0x1907, 8, 18, 0, 87, 0x0C7, 0, 4, 8, 8, 8, 0, 0, 0, 0, 0, 0},
    {19, 0x84F9, 0x84FA, 0x88F0, 0x84F9, 15, 23, 0, 37, 0x0D9, 0, 4, 0, 0, 0, 0, 0, 0, 24, 0, 0},
    {20, 0x1902, 0x1403, 0x81A5, 0x1902, 13, 2, 0, 64, 0x10A, 0, 2, 0, 0, 0, 0, 0, 0, 16, 0, 0},
    {21, 0x1902, 0x1405, 0x81A6, 0x1902, 15, 23, 0, 37, 0x0D9, 0, 4, 0, 0, 0, 0, 0, 0, 24, 0, 0},
    {22, 0x1902, 0x8816, 0x81A7, 0x1902, 13, 7, 0, 27, 0x0D8, 0, 4, 0, 0, 0, 0, 0, 0, 32, 0, 1},
    {23, 0x1906, 0x1401, 0x803C, 0x1906, 3, 0, 0, 142, 0x144, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0},
    {24, 0x1906, 0x1403, 0x803E, 0x1906, 3, 2, 0, 136, 0x113, 0, 2, 0, 0, 0, 16, 0, 0, 0, 0, 0},
    {25, 0x1909, 0x1401, 0x804B, 0x8049, 10, 0, 0x2000, 139, 0x145, 0,
     1,  0,      0,      0,      0,      0,  8, 0,      0,   0},
    {26, 0x1909, 0x1403, 0x804D, 0x8049, 10, 2,  0x2000, 132, 0x111, 0,
     2,  0,      0,      0,      0,      0,  16, 0,      0,   0},
    {27, 0x1909, 0x1401, 0x8040, 0x1909, 10, 0, 0, 140, 0x146, 0, 1, 0, 0, 0, 0, 8, 0, 0, 0, 0},
    {28, 0x1909, 0x1403, 0x8042, 0x1909, 10, 2, 0, 134, 0x112, 0, 2, 0, 0, 0, 0, 16, 0, 0, 0, 0},
    {29, 0x190A, 0x1401, 0x8045, 0x190A, 11, 0, 0x2002, 137, 0x114, 0,
     2,  0,      0,      0,      8,      8,  0, 0,      0,   0},
    {30, 0x190A, 0x1403, 0x8048, 0x190A, 11, 2, 0x2002, 130, 0x0DF, 0,
     4,  0,      0,      0,      16,     16, 0, 0,      0,   0},
    {31, 0x83F1, 0x8364, 0x83F1, 0x1907, 18, 29, 0, 147, 0x186, 0, 8, 5, 6, 5, 1, 0, 0, 0, 0, 0},
    {32, 0x83F2, 0x8368, 0x83F2, 0x1908, 19, 29, 0, 148, 0x187, 0, 16, 5, 6, 5, 4, 0, 0, 0, 0, 0},
    {33, 0x83F3, 0x8368, 0x83F3, 0x1908, 20, 29, 0, 149, 0x188, 0, 16, 5, 6, 5, 8, 0, 0, 0, 0, 0},
    {34, 0x85B9, 0x85BB, 0x8051, 0x1907, 16, 26, 0, 160, 0x182, 1, 2, 8, 8, 8, 0, 0, 0, 0, 0, 0},
    {35, 0x85B9, 0x85BA, 0x8051, 0x1907, 16, 25, 0, 163, 0x190, 1, 2, 8, 8, 8, 0, 0, 0, 0, 0, 0},
    {36, 0x8A1F, 0x85BB, 0x8051, 0x1907, 22, 26, 0, 160, 0x182, 0, 2, 8, 8, 8, 0, 0, 0, 0, 0, 0},
    {37, 0x8A1F, 0x85BA, 0x8051, 0x1907, 22, 25, 0, 163, 0x190, 0, 2, 8, 8, 8, 0, 0, 0, 0, 0, 0},
    {38, 0x80E1, 0x8367, 0x8C47, 0x8C46, 6, 19, 0x2000, 91, 0x0C0, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0},
    {39, 0x80E1, 0x8367, 0x8C45, 0x8C44, 6, 19, 0x2000, 89, 0x0C0, 0, 4, 0, 0, 0, 8, 8, 0, 0, 0, 0},
    {40, 0x80E1, 0x8367, 0x8C41, 0x8C40, 6, 19, 0, 91, 0x0C0, 0, 4, 8, 8, 8, 0, 0, 0, 0, 1, 0},
    {41, 0x80E1, 0x8367, 0x8C43, 0x8C42, 6, 19, 0, 89, 0x0C0, 0, 4, 8, 8, 8, 8, 0, 0, 0, 1, 0},
    {42, 0x83F1, 0x8364, 0x8C4D, 0x1907, 18, 29, 0, 152, 0x186, 0, 8, 5, 6, 5, 1, 0, 0, 0, 0, 0},
    {43, 0x83F2, 0x8368, 0x8C4E, 0x1908, 19, 29, 0, 153, 0x187, 0, 16, 5, 6, 5, 4, 0, 0, 0, 0, 0},
    {44, 0x83F3, 0x8368, 0x8C4F, 0x1908, 20, 29, 0, 154, 0x188, 0, 16, 5, 6, 5, 8, 0, 0, 0, 0, 0},
    {45, 0x1908, 0x140B, 0x881B, 0x1907, 4, 6, 0, 48, 0x084, 0, 8, 16, 16, 16, 0, 0, 0, 0, 1, 1},
    {46, 0x1908, 0x140B, 0x881A, 0x1908, 4, 6, 0, 40, 0x084, 0, 8, 16, 16, 16, 16, 0, 0, 0, 1, 1},
    {47, 0x1908, 0x1406, 0x8815, 0x1907, 4, 7, 0, 12, 0x000, 0, 16, 32, 32, 32, 0, 0, 0, 0, 1, 1},
    {48, 0x1908, 0x1406, 0x8814, 0x1908, 4, 7, 0, 5, 0x000, 0, 16, 32, 32, 32, 32, 0, 0, 0, 1, 1},
    {49, 0x1906, 0x140B, 0x881C, 0x1906, 3, 6, 0, 135, 0x117, 0, 2, 0, 0, 0, 16, 0, 0, 0, 0, 1},
    {50, 0x1909, 0x140B, 0x881D, 0x8049, 10, 6,  0x2000, 131, 0x115, 0,
     2,  0,      0,      0,      0,      0,  16, 0,      0,   1},
    {51, 0x1909, 0x140B, 0x881E, 0x1909, 10, 6, 0, 133, 0x116, 0, 2, 0, 0, 0, 0, 16, 0, 0, 0, 1},
    {52, 0x190A, 0x140B, 0x881F, 0x190A, 11, 6, 0x2002, 129, 0x0F0, 0,
     4,  0,      0,      0,      16,     16, 0, 0,      0,   1},
    {53, 0x1906, 0x1406, 0x8816, 0x1906, 3, 7, 0, 128, 0x0E5, 0, 4, 0, 0, 0, 32, 0, 0, 0, 0, 1},
    {54, 0x1909, 0x1406, 0x8817, 0x8049, 10, 7,  0x2000, 126, 0x0E3, 0,
     4,  0,      0,      0,      0,      0,  32, 0,      0,   1},
    {55, 0x1909, 0x1406, 0x8818, 0x1909, 10, 7, 0, 127, 0x0E4, 0, 4, 0, 0, 0, 0, 32, 0, 0, 0, 1},
    {56, 0x190A, 0x1406, 0x8819, 0x190A, 11, 7, 0x2002, 120, 0x08A, 0,
     8,  0,      0,      0,      32,     32, 0, 0,      0,   1},
};

// Row, format, type, base format, sized internal format, data type.
struct SharedRow
{
    uint32_t row, format, type, base, sized, dataType;
};
// Rows can agree in format and type and differ only in the internal formats, as 2 and 4 do, so
// those two alone do not identify a row.
const SharedRow kShared[] = {
    {0, 0x1906, 0x1401, 0x1906, 0x803C, 23},  {1, 0x1906, 0x1403, 0x1906, 0x803E, 24},
    {2, 0x1909, 0x1401, 0x1909, 0x8040, 27},  {3, 0x1909, 0x1403, 0x1909, 0x8042, 28},
    {4, 0x1909, 0x1401, 0x8049, 0x804B, 25},  {5, 0x1909, 0x1403, 0x8049, 0x804D, 26},
    {6, 0x190A, 0x1401, 0x190A, 0x8045, 29},  {7, 0x80E1, 0x8366, 0x1908, 0x8057, 8},
    {8, 0x80E1, 0x8365, 0x1908, 0x8056, 9},   {9, 0x80E1, 0x8367, 0x1907, 0x8051, 3},
    {10, 0x80E1, 0x8367, 0x1908, 0x8058, 4},  {11, 0x80E1, 0x8368, 0x1908, 0x8059, 5},
    {12, 0x8A1F, 0x85BA, 0x1907, 0x8051, 37}, {13, 0x8A1F, 0x85BB, 0x1907, 0x8051, 36},
    {14, 0x85B9, 0x85BA, 0x1907, 0x8051, 35}, {15, 0x85B9, 0x85BB, 0x1907, 0x8051, 34},
    {16, 0x80E1, 0x8367, 0x8C40, 0x8C41, 40}, {17, 0x80E1, 0x8367, 0x8C42, 0x8C43, 41},
};

// Compares against an independent copy of the list, so an edit to the driver's table must be
// repeated in kInfo or this fails.
TEST(TextureFormatTableTest, EveryRowAndFieldIsTheFormatList)
{
    ASSERT_EQ(sizeof(kInfo) / sizeof(kInfo[0]), 56u);
    // Pins the row size at 48 bytes as well as the count: 56 * 48 = 2688.
    ASSERT_EQ(sizeof(sTovikTextureInfo), 56u * 48u);
    for (const InfoRow& e : kInfo)
    {
        SCOPED_TRACE(e.dataType);
        const G575TextureInfo& row = sTovikTextureInfo[e.dataType - 1];
        // The lookup must return the address of the table's own row, not just equal contents.
        EXPECT_EQ(g575TextureInfo(e.dataType), &row);
        EXPECT_EQ(row.format, e.format);
        EXPECT_EQ(row.type, e.type);
        EXPECT_EQ(row.sizedFormat, e.sized);
        EXPECT_EQ(row.baseFormat, e.base);
        EXPECT_EQ(row.libraryFormat, e.libFormat);
        EXPECT_EQ(row.libraryType, e.libType);
        EXPECT_EQ(row.libraryFlags, e.libFlags);
        EXPECT_EQ(row.surfaceFormat, e.surface);
        EXPECT_EQ(row.hardwareFormat, e.hardware);
        EXPECT_EQ(row.yuv, e.yuv);
        EXPECT_EQ(row.bytes, e.bytes);
        EXPECT_EQ(row.redBits, e.r);
        EXPECT_EQ(row.greenBits, e.g);
        EXPECT_EQ(row.blueBits, e.b);
        EXPECT_EQ(row.alphaBits, e.a);
        EXPECT_EQ(row.luminanceBits, e.l);
        EXPECT_EQ(row.intensityBits, e.i);
        EXPECT_EQ(row.depthBits, e.d);
        EXPECT_EQ(row.renderable, e.rt);
        EXPECT_EQ(row.isFloat, e.flt);
        EXPECT_EQ(row.zero, 0);
        EXPECT_EQ(glrTexturePixelBytesFromType(e.dataType), e.bytes);
    }
    // Data types start at 1, so 0 and 57 are the nearest values outside the table. The row lookup
    // answers them with null and the size function with 0 bytes.
    EXPECT_EQ(g575TextureInfo(0), nullptr);
    EXPECT_EQ(g575TextureInfo(57), nullptr);
    EXPECT_EQ(glrTexturePixelBytesFromType(0), 0u);
    EXPECT_EQ(glrTexturePixelBytesFromType(57), 0u);
}

TEST(TextureFormatTableTest, CompressedMaskNamesTheSixBlockTypes)
{
    // Type n is bit n - 1. Types 31 to 33 give bits 30 to 32, 0x1C0000000, and types 42 to 44 give
    // bits 41 to 43, 0xE0000000000; together they make the constant.
    EXPECT_EQ(kG575CompressedDataTypes, 0xE01C0000000ull);
    std::vector<uint32_t> named;
    // Runs from 0 to beyond 64 because a shift by a negative count, or by 64 and more, is
    // undefined in C++. The function has to answer false for such types without shifting.
    for (uint32_t type = 0; type <= 70; ++type)
    {
        if (g575IsCompressedDataType(type))
        {
            named.push_back(type);
        }
    }
    EXPECT_EQ(named, (std::vector<uint32_t>{31, 32, 33, 42, 43, 44}));
    // They are the rows stored as 4 x 4 blocks of 8 or 16 bytes with a compressed format.
    for (uint32_t type : named)
    {
        // Types 42 to 44 use the same three formats as 31 to 33 and differ from them in the sized
        // internal format.
        const uint32_t format = sTovikTextureInfo[type - 1].format;
        EXPECT_TRUE(format >= 0x83F1 && format <= 0x83F3) << type;
    }
}

TEST(TextureFormatTableTest, SharedSurfaceRowsAreTheList)
{
    ASSERT_EQ(sizeof(kShared) / sizeof(kShared[0]), 18u);
    for (const SharedRow& e : kShared)
    {
        SCOPED_TRACE(e.row);
        const G575SharedSurfaceFormat& row = sTovikDravisTextureFormats[e.row];
        EXPECT_EQ(row.format, e.format);
        EXPECT_EQ(row.type, e.type);
        EXPECT_EQ(row.baseFormat, e.base);
        EXPECT_EQ(row.sizedFormat, e.sized);
        // The table stores the zero-based row of sTovikTextureInfo, while kShared gives the
        // one-based data type: row 0 names type 23 and holds 22.
        EXPECT_EQ(row.row, e.dataType - 1);
    }
}

// A share group with one drawable surface per test case, and a texture record over a host
// record built for the case.
class TextureDataTypeTest : public gfxtest::KernelTest
{
protected:
    // Id of the single service these tests run on; surfaces are registered under it too.
    static constexpr uint32_t kService = 0x10;

    // The base fixture comes first, then the service, the library and the share group, since each
    // needs the one before it.
    void SetUp() override
    {
        gfxtest::KernelTest::SetUp();
        AddServices({gfxtest::KernelService(kService)});
        gldInitializeLibrary(m_services, m_flags, 0b1, nullptr, nullptr);
        ASSERT_EQ(gldCreateShared(&m_shared, 0b1, nullptr), 0);
        // Creating the share group makes kernel calls of its own; clearing the log lets a test
        // require that deriving a type makes none.
        PlatformKernel::ClearLog();
    }
    // Undoes SetUp in reverse order: the share group has to go while the library is still
    // initialized.
    void TearDown() override
    {
        gldDestroyShared(m_shared);
        gldTerminateLibrary();
        gfxtest::KernelTest::TearDown();
    }

    // The data type derived for the host record, starting from `previous`.
    uint32_t Derive(const GLDHostTextureRec* host, uint8_t previous = 0)
    {
        // Each derivation starts from a blank record, so nothing carries over from the case
        // before.
        std::memset(&m_texture, 0, sizeof(m_texture));
        m_texture.host = host;
        m_texture.dataType = previous;
        // A non-zero start value, so that a 0 read afterwards was written by the derivation.
        m_texture.depthAux = 7;
        glrSetTextureDataType(m_shared, &m_texture);
        return m_texture.dataType;
    }

    uint32_t m_services[1] = {kService};
    uint8_t m_flags[1] = {0};
    GLDSharedRec* m_shared = nullptr;
    // Not initialized by the fixture: a test must go through Derive() or clear the record itself
    // before using it.
    GLDTextureRec m_texture;
};

TEST_F(TextureDataTypeTest, InternalFormatsGiveTheirTypes)
{
    struct Case
    {
        uint16_t internal, format, type;
        uint32_t expected;
    };
    // Most internal formats decide alone, which is why format and type are 0 in those rows. 0x8050
    // needs both: it gives 8 only with 0x80E1 and 0x8366 together, and changing either one gives
    // 6. With format 0x85B9 only type 0x85BB gives 34; another type, such as 0x1401, falls to 35.
    const Case cases[] = {
        {1, 0x1909, 0x1401, 27},
        {0x1909, 0x1909, 0x1401, 27},
        {0x84EA, 0, 0, 27},
        {0x8042, 0, 0, 28},
        {2, 0, 0, 29},
        {0x8837, 0, 0, 29},
        {0x8047, 0, 0, 30},
        {3, 0, 0, 3},
        {0x8054, 0, 0, 3},
        {0x8050, 0x80E1, 0x8366, 8},
        {0x8050, 0x1907, 0x8366, 6},
        {0x8050, 0x80E1, 0x8363, 6},
        {0x2A10, 0x80E1, 0x8366, 8},
        {0x804F, 0x1908, 0x1401, 6},
        {0x8057, 0x1908, 0x1401, 8},
        {0x1901, 0, 0, 19},
        {0x84F9, 0, 0, 19},
        {0x8D47, 0, 0, 19},
        {0x8D49, 0, 0, 19},
        {0x1902, 0, 0, 21},
        {0x81A6, 0, 0, 21},
        {0x81A5, 0, 0, 20},
        {0x81A7, 0, 0, 22},
        {0x1906, 0, 0, 23},
        {0x84E9, 0, 0, 23},
        {0x803D, 0, 0, 24},
        {0x8049, 0, 0, 25},
        {0x804C, 0, 0, 26},
        {0x83F0, 0, 0, 31},
        {0x84ED, 0, 0, 31},
        {0x84EE, 0, 0, 32},
        {0x83F3, 0, 0, 33},
        {0x8C40, 0, 0, 40},
        {0x8C43, 0, 0, 41},
        {0x8C4A, 0, 0, 38},
        {0x8C4B, 0, 0, 39},
        {0x8C4C, 0, 0, 42},
        {0x8C49, 0, 0, 43},
        {0x8C4F, 0, 0, 44},
        {0x881B, 0, 0, 45},
        {0x881A, 0, 0, 46},
        {0x8815, 0, 0, 47},
        {0x8814, 0, 0, 48},
        {0x881C, 0, 0, 49},
        {0x881D, 0, 0, 50},
        {0x881E, 0, 0, 51},
        {0x881F, 0, 0, 52},
        {0x8816, 0, 0, 53},
        {0x8817, 0, 0, 54},
        {0x8818, 0, 0, 55},
        {0x8819, 0, 0, 56},
        // Every other non-zero value, and the formats unsized RGBA stands for.
        {0x8056, 0x1908, 0x1401, 4},
        {4, 0, 0, 4},
        {0x1908, 0, 0, 4},
        {0x805B, 0, 0, 4},
        {0x1234, 0, 0, 4},
        // The 4:2:2 formats go by format and type whatever the internal format.
        {0x8051, 0x85B9, 0x85BB, 34},
        {0x8051, 0x85B9, 0x85BA, 35},
        {0x1908, 0x85B9, 0x1401, 35},
        {0x8051, 0x8A1F, 0x85BB, 36},
        {0x8051, 0x8A1F, 0x85BA, 37},
    };
    PlatformHost::HostTexture host;
    for (const Case& c : cases)
    {
        host.Format(c.internal, c.format, c.type);
        EXPECT_EQ(Derive(host.Record()), c.expected)
            << std::hex << c.internal << " " << c.format << " " << c.type;
        EXPECT_EQ(m_texture.depthAux, 0u) << "the depth-aux flag is cleared first";
    }
    // Internal format 0 leaves the data type as it was; so does the keep flag.
    host.Format(0, 0x1908, 0x1401);
    // Checked from two start values, since 0 alone could not tell a type left as it was from one
    // that was reset.
    EXPECT_EQ(Derive(host.Record()), 0u);
    EXPECT_EQ(Derive(host.Record(), 9), 9u);
    host.Format(0x1909, 0x1909, 0x1401);
    // Without the flag this format gives 27, as in the table above, so getting 5 back shows that
    // the derivation was skipped.
    host.Record()->flags |= 0x200;
    EXPECT_EQ(Derive(host.Record(), 5), 5u);
    // Ordinary textures get their type from the host record alone, without asking the kernel.
    EXPECT_EQ(PlatformKernel::LogSize(), 0u);
}

TEST_F(TextureDataTypeTest, SharedSurfacesMatchFormatTypeAndEitherInternalFormat)
{
    struct Case
    {
        uint16_t internal, format, type;
        uint32_t expected;
    };
    // 0x8049 has to get past row 2, which has the same format and type, to reach row 4 and its
    // type 25. In the last case 0x80E1 with 0x8366 is row 7, but 0x8058 belongs to row 10, so no
    // row matches as a whole and the type is 0.
    const Case cases[] = {
        {0x1906, 0x1906, 0x1401, 23}, // base format
        {0x803C, 0x1906, 0x1401, 23}, // sized format
        {0x8049, 0x1909, 0x1401, 25}, // the intensity row, after two luminance rows
        {0x8058, 0x80E1, 0x8367, 4},  {0x1907, 0x80E1, 0x8367, 3},
        {0x8C42, 0x80E1, 0x8367, 41}, {0x8051, 0x8A1F, 0x85BA, 37},
        {0x1907, 0x85B9, 0x85BB, 34}, {0x1908, 0x1908, 0x1401, 0}, // no row: RGBA as unsigned bytes
        {0x8058, 0x80E1, 0x8366, 0}, // format and type of one row, internal format of another
    };
    PlatformHost::HostTexture host;
    // Selects the shared surface lookup. It is set once, which relies on Format() leaving the
    // flags alone.
    host.Record()->flags |= 0x800;
    for (const Case& c : cases)
    {
        host.Format(c.internal, c.format, c.type);
        // Starts from 12, a type no shared row names, so a result of 0 means that a failed search
        // resets the type and does not leave it.
        EXPECT_EQ(Derive(host.Record(), 12), c.expected) << std::hex << c.internal;
    }
    host.Format(0, 0x1906, 0x1401);
    EXPECT_EQ(Derive(host.Record(), 12), 12u) << "internal format 0 leaves it";
}

TEST_F(TextureDataTypeTest, DrawableSurfacesFollowTheSurfaceFormatWord)
{
    struct Case
    {
        uint64_t word;
        uint16_t source, base;
        uint32_t expected, depthAux;
    };
    // The low byte of the word picks the colour type: 4 gives type 4 and 6 gives 34. Bits 8 and 9
    // say whether aux buffers 0 and 1 exist, so 0x104 serves source 0x409 but not 0x40A. For base
    // format 0x1902 the byte at bit 24 picks the type instead, and bit 13 sets the depth-aux flag:
    // 0x3002004 gives type 19 with the flag at 1, while 0x0002004 gives type 0 but still sets it.
    const Case cases[] = {
        {3, 0x404, 0x1908, 8, 0},          {4, 0x404, 0x1908, 4, 0},
        {6, 0x400, 0x1907, 34, 0},         {9, 0x400, 0x1907, 35, 0},
        {12, 0x400, 0x1908, 46, 0},        {13, 0x400, 0x1908, 48, 0},
        {5, 0x400, 0x1908, 0, 0},          {0, 0x400, 0x1908, 0, 0},
        {0x104, 0x409, 0x1908, 4, 0},      {0x204, 0x409, 0x1908, 0, 0}, // aux 0 missing
        {0x204, 0x40A, 0x1908, 4, 0},      {0x104, 0x40A, 0x1908, 0, 0}, // aux 1 missing
        {0x304, 0x40B, 0x1908, 0, 0},      {0x304, 0x40C, 0x1908, 0, 0}, // never aux 2 or 3
        {0x1000004, 0x400, 0x1902, 20, 0}, {0x2000004, 0x400, 0x1902, 22, 0},
        {0x3002004, 0x400, 0x1902, 19, 1}, {0x0002004, 0x400, 0x1902, 0, 1},
        {0x3002004, 0x400, 0x1908, 4, 0}, // the depth code is read only for depth textures
    };
    PlatformHost::HostTexture host;
    // Selects the path that asks the kernel for the surface's format word.
    host.Record()->flags |= 0x400;
    // Alone this format would give type 4, so the other results show that the surface word
    // overrides it.
    host.Format(0x8058, 0x80E1, 0x8367);
    uint32_t surface = 40;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.word);
        PlatformKernel::SurfaceWords words;
        words.words[0] = c.word;
        // Each case registers a surface of its own, counting up from 41, so no word of an earlier
        // case can be read again.
        ASSERT_TRUE(PlatformKernel::AddSurface(kService, ++surface, words));
        host.Record()->surfaceId = surface;
        host.Record()->sourceBuffer = c.source;
        host.Record()->baseFormat = c.base;
        // Starts from 17, which no case expects, so an expected 0 has to be written by the
        // derivation.
        EXPECT_EQ(Derive(host.Record(), 17), c.expected);
        EXPECT_EQ(m_texture.depthAux, c.depthAux);
    }
    // A surface the kernel does not know, or a refused call: type 0, nothing else.
    host.Record()->surfaceId = 999;
    EXPECT_EQ(Derive(host.Record(), 17), 0u);
    // Goes back to the last registered surface, so the injected refusal is the only reason left
    // for the type to be 0.
    host.Record()->surfaceId = surface;
    PlatformKernel::FailMethod(kGfxConnectionShareGroup, kGfxShareMethodSurfaceFormat, 1,
                               gfxtest::kInjectedKernelError);
    EXPECT_EQ(Derive(host.Record(), 17), 0u);
    EXPECT_EQ(m_texture.depthAux, 0u);
}

TEST_F(TextureDataTypeTest, PixelSizeDerivesTheTypeOnce)
{
    PlatformHost::HostTexture host;
    host.Format(0x83F3, 0x83F3, 0);
    std::memset(&m_texture, 0, sizeof(m_texture));
    m_texture.host = host.Record();
    // Data type 0 makes the size function derive the type first: internal format 0x83F3 gives 33,
    // whose row holds 16 bytes for a block.
    EXPECT_EQ(glrTexturePixelSize(m_shared, &m_texture), 16u);
    EXPECT_EQ(m_texture.dataType, 33u);
    // A type already derived is used as it stands.
    m_texture.dataType = 20;
    // The host record still says 0x83F3, so 2 bytes, the size of type 20, shows that no new
    // derivation took place.
    EXPECT_EQ(glrTexturePixelSize(m_shared, &m_texture), 2u);
    host.Format(0, 0, 0);
    m_texture.dataType = 0;
    // Internal format 0 leaves the type at 0, which has no row, so the size is 0. Callers have to
    // expect that value.
    EXPECT_EQ(glrTexturePixelSize(m_shared, &m_texture), 0u);
}
} // namespace
