// Tests of the state command images: the catalogue row by row (bytes, copies, families, command
// dirty flags, comparison, what precedes the image) and where each image lies in the hardware
// block; the header dword of every image in a new context of each family; and the write of
// every image in both forms, which copies it whole into the command buffer and into the
// last-sent block and touches nothing else.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/processor/Gen4StateCommandImages.h"
#include "GHAL3D/gen4/state/processor/SGen4StateProcessorContext.h"
#include "support/Gen4StateImageWriters.h"
#include "support/Gen4StateProcessorFixture.h"

using namespace GHAL3D;
using G4HDL::S3DStateContext;

namespace
{
constexpr unsigned int kNone = kGen4NoStateImageFlag;
constexpr unsigned int F3 = 1u << 3, F4 = 1u << 4, F6 = 1u << 6, F7 = 1u << 7;
constexpr unsigned int kAll = F3 | F4 | F6 | F7;

// A row of the image table: number, bytes written (all copies), copies, families, first
// flag, flag count, the further flag, compared, companion, and where the image lies.
struct ImageRow
{
    unsigned int number, bytes, count, families, firstFlag, flagCount, alsoFlag;
    bool compared;
    GEN4_STATE_IMAGE_COMPANION companion;
    size_t offset;
};

#define AT(member) offsetof(S3DStateContext, member)
const std::vector<ImageRow>& ImageTable()
{
    typedef GEN4_STATE_IMAGE_COMPANION C;
    const C none = GEN4_STATE_IMAGE_COMPANION_NONE;
    static const std::vector<ImageRow> rows = {
        {1, 4, 1, kAll, kNone, 0, kNone, false, none, AT(Flush)},
        {2, 4, 1, kAll, 36, 1, kNone, true, none, AT(PipelineSelect)},
        {3, 8, 1, kAll, 38, 1, kNone, true, none, AT(CommandStreamerUnit)},
        {4, 32, 1, kAll, 40, 1, kNone, false, GEN4_STATE_IMAGE_COMPANION_BASE_ADDRESS_PATCH_HEADER,
         AT(IndirectStateBaseAddress)},
        {5, 8, 1, kAll, 41, 1, kNone, true, none, AT(SystemInstructionPointer)},
        {6, 64, 4, kAll, 0, 4, kNone, true, none, AT(ChromaKey)},
        {7, 20, 1, kAll, 4, 1, kNone, true, none, AT(ConstantColor)},
        {8, 24, 1, kAll, 5, 1, kNone, false, GEN4_STATE_IMAGE_COMPANION_DEPTH_BUFFER_PATCH_HEADER,
         AT(DepthBuffer)},
        {9, 8, 1, kAll, 7, 1, kNone, true, none, AT(GlobalDepthOffsetClamp)},
        {10, 12, 1, kAll, 8, 1, kNone, true, none, AT(LineStipple)},
        {11, 8, 1, kAll, 9, 1, kNone, true, none, AT(PolyStippleOffset)},
        {12, 132, 1, kAll, 10, 1, kNone, true, none, AT(PolyStipplePattern)},
        {13, 68, 1, kAll, 11, 1, kNone, true, none, AT(SamplerPaletteLoad)},
        {14, 12, 1, kAll, 12, 1, kNone, true, none, AT(IndexBufferPatchHeader)},
        {15, 12, 1, kAll, 12, 1, kNone, true, GEN4_STATE_IMAGE_COMPANION_INDEX_BUFFER_PATCH_RECORD,
         AT(IndexBuffer)},
        {16, 212, 1, kAll, 13, 17, kNone, false, none, AT(VertexBuffersPatchHeader)},
        {17, 276, 1, kAll, 13, 17, kNone, false,
         GEN4_STATE_IMAGE_COMPANION_VERTEX_BUFFERS_PATCH_RECORD, AT(VertexBuffers)},
        {18, 148, 1, kAll, 32, 1, kNone, false, none, AT(VertexElements)},
        {19, 4, 1, kAll, 33, 1, kNone, true, none, AT(VertexFetchStatistics)},
        {20, 24, 1, kAll, 34, 1, kNone, false,
         GEN4_STATE_IMAGE_COMPANION_BINDING_TABLE_PATCH_HEADER, AT(BindingTablePointers)},
        {21, 16, 1, kAll, 6, 1, kNone, false, GEN4_STATE_IMAGE_COMPANION_DRAWING_RECTANGLE_TOKEN,
         AT(DrawingRectangle)},
        {22, 28, 1, kAll, 35, 1, kNone, true, none, AT(PipelinedPointers)},
        {23, 12, 1, kAll, 37, 1, kNone, false, GEN4_STATE_IMAGE_COMPANION_URB_FENCE_PLACEMENT,
         AT(URBFence)},
        {24, 24, 1, kAll, 37, 1, kNone, false, none, AT(Primitive)},
        {25, 8, 1, kAll, 39, 1, kNone, false, none, AT(ConstantBuffer)},
        {26, 12, 1, F4 | F6 | F7, 30, 1, kNone, true, none, AT(AALineParameters)},
        {27, 64, 4, F4 | F6 | F7, 43, 4, kNone, false, none, AT(GsSvbIndex)},
        {28, 12, 1, F7, 47, 1, kNone, false, GEN4_STATE_IMAGE_COMPANION_STENCIL_BUFFER_PATCH_HEADER,
         AT(StencilBuffer)},
        {29, 12, 1, F7, 48, 1, kNone, false,
         GEN4_STATE_IMAGE_COMPANION_HIER_DEPTH_BUFFER_PATCH_HEADER, AT(HierDepthBuffer)},
        {30, 8, 1, F7, 49, 1, 5, true, none, AT(ClearParams)},
        {31, 8, 1, F7, 50, 1, kNone, true, none, AT(MonofilterSize)},
        {32, 12, 1, F7, 51, 1, kNone, false, none, AT(LoadRegisterImmediate[1])},
        {33, 12, 1, F7, 52, 1, kNone, false, none, AT(LoadRegisterImmediate[2])},
    };
    return rows;
}
#undef AT

// The header dword every copy of an image starts with in a new context of family 3, 4, 6 and
// 7 (driver model 1); 0 where the family does not have the command.
struct HeaderRow
{
    unsigned int number;
    uint32_t headers[4];
};
const std::vector<HeaderRow>& HeaderTable()
{
    static const std::vector<HeaderRow> rows = {
        {1, {0x02000004, 0x02000004, 0x02000004, 0x02000004}},
        {2, {0x61040000, 0x69040000, 0x69040000, 0x69040000}},
        {3, {0x60010000, 0x60010000, 0x60010000, 0x60010000}},
        {4, {0x61010004, 0x61010004, 0x61010004, 0x61010006}},
        {5, {0x61020000, 0x61020000, 0x61020000, 0x61020000}},
        {6, {0x79040002, 0x79040002, 0x79040002, 0x79040002}},
        {7, {0x79010003, 0x79010003, 0x79010003, 0x79010003}},
        {8, {0x79050003, 0x79050004, 0x79050004, 0x79050004}},
        {9, {0x79090000, 0x79090000, 0x79090000, 0x79090000}},
        {10, {0x79080001, 0x79080001, 0x79080001, 0x79080001}},
        {11, {0x79060000, 0x79060000, 0x79060000, 0x79060000}},
        {12, {0x7907001F, 0x7907001F, 0x7907001F, 0x7907001F}},
        {13, {0x7902000F, 0x7902000F, 0x7902000F, 0x7902000F}},
        {15, {0x780A0001, 0x780A0001, 0x780A0001, 0x780A0001}},
        {17, {0x78080043, 0x78080043, 0x78080043, 0x78080043}},
        {18, {0x78090023, 0x78090023, 0x78090023, 0x78090023}},
        {19, {0x780B0000, 0x680B0000, 0x680B0000, 0x680B0000}},
        {20, {0x78010004, 0x78010004, 0x78010004, 0x78010004}},
        {21, {0x79000002, 0x79000002, 0x79000002, 0x79000002}},
        {22, {0x78000005, 0x78000005, 0x78000005, 0x78000005}},
        {23, {0x60003F01, 0x60003F01, 0x60003F01, 0x60003F01}},
        {24, {0x7B001004, 0x7B001004, 0x7B001004, 0x7B001004}},
        {25, {0x60020000, 0x60020000, 0x60020000, 0x60020000}},
        {26, {0, 0x790A0001, 0x790A0001, 0x790A0001}},
        {27, {0, 0x790B0001, 0x790B0001, 0x790B0002}},
        {28, {0, 0, 0, 0x790E0001}},
        {29, {0, 0, 0, 0x790F0001}},
        {30, {0, 0, 0, 0x79100000}},
        {31, {0, 0, 0, 0x79110000}},
        {32, {0x11000001, 0x11000001, 0x11000001, 0x11000001}},
        {33, {0x11000001, 0x11000001, 0x11000001, 0x11000001}},
    };
    return rows;
}

const SGen4StateCommandImage& Image(unsigned int number)
{
    return g_cGen4StateCommandImages[number - 1];
}

uint32_t DwordAt(const void* base, size_t offset)
{
    uint32_t dword = 0;
    std::memcpy(&dword, static_cast<const unsigned char*>(base) + offset, sizeof(dword));
    return dword;
}
} // namespace

TEST(Gen4StateCommandImages, TheCatalogueHoldsEveryImageWithItsBytesFamiliesAndFlags)
{
    const std::vector<ImageRow>& rows = ImageTable();
    ASSERT_EQ(rows.size(), static_cast<size_t>(kGen4StateCommandImageCount));
    for (const ImageRow& row : rows)
    {
        SCOPED_TRACE(row.number);
        const SGen4StateCommandImage& image = Image(row.number);
        EXPECT_EQ(image.Number, row.number);
        EXPECT_EQ(image.Count * image.Bytes, row.bytes);
        EXPECT_EQ(image.Count, row.count);
        EXPECT_EQ(image.Families, row.families);
        EXPECT_EQ(image.FirstFlag, row.firstFlag);
        EXPECT_EQ(image.FlagCount, row.flagCount);
        EXPECT_EQ(image.AlsoFlag, row.alsoFlag);
        EXPECT_EQ(image.Compared, row.compared);
        EXPECT_EQ(image.Companion, row.companion);
        EXPECT_EQ(image.Offset, row.offset);
    }
    // No two images share a byte, and every one lies inside the block before its dirty flags.
    std::vector<const SGen4StateCommandImage*> byOffset;
    for (const SGen4StateCommandImage& image : g_cGen4StateCommandImages)
    {
        byOffset.push_back(&image);
    }
    std::sort(byOffset.begin(), byOffset.end(),
              [](const SGen4StateCommandImage* a, const SGen4StateCommandImage* b)
              { return a->Offset < b->Offset; });
    for (size_t i = 0; i + 1 < byOffset.size(); ++i)
    {
        EXPECT_LE(byOffset[i]->Offset + byOffset[i]->Count * byOffset[i]->Bytes,
                  byOffset[i + 1]->Offset)
            << byOffset[i]->Number << " runs into " << byOffset[i + 1]->Number;
    }
    const SGen4StateCommandImage* last = byOffset.back();
    EXPECT_LE(last->Offset + last->Count * last->Bytes,
              offsetof(S3DStateContext, VertexShaderUnit));
    // The flags the setters name.
    EXPECT_EQ(DIRECT_STATE_DIRTY_AA_LINE_PARAMETERS, 30u);
    EXPECT_EQ(DIRECT_STATE_DIRTY_STENCIL_BUFFER, 47u);
    EXPECT_EQ(DIRECT_STATE_DIRTY_HIER_DEPTH_BUFFER, 48u);
}

TEST(Gen4StateCommandImages, EveryImageOfANewContextStartsWithItsFamilysHeader)
{
    const unsigned int families[4] = {3, 4, 6, 7};
    for (unsigned int f = 0; f < 4; ++f)
    {
        SCOPED_TRACE(families[f]);
        gfxtest::Gen4StateProcessorHarness h(families[f], 1);
        ASSERT_EQ(h.Create(), 1u);
        const S3DStateContext& block = h.StateProcessor()->DefaultSWStateContext()->Hardware;
        for (const HeaderRow& row : HeaderTable())
        {
            SCOPED_TRACE(row.number);
            const SGen4StateCommandImage& image = Image(row.number);
            // A family that sends the image has its command; the register loads are in every
            // family's context, but only family 7 sends them.
            if ((image.Families >> families[f] & 1) != 0)
            {
                EXPECT_NE(row.headers[f], 0u);
            }
            for (unsigned int copy = 0; copy < image.Count; ++copy)
            {
                const uint32_t header = DwordAt(&block, image.Offset + copy * image.Bytes);
                EXPECT_EQ(header, row.headers[f]) << "copy " << copy << std::hex << " " << header;
                EXPECT_EQ(header >> 16, row.headers[f] >> 16) << "opcode";
            }
        }
    }
}

// Every image, in both forms: the buffer receives exactly its bytes and moves past them, the
// last-sent block becomes equal to the current one over the image and nowhere else, and the
// current block is left alone. Nothing is compared: an image equal to its last-sent copy is
// written all the same.
TEST(Gen4StateCommandImages, AWriteCopiesTheImageWholeIntoTheBufferAndTheLastSentBlock)
{
    for (gfxtest::StateWriteForm form :
         {gfxtest::StateWriteForm::Command, gfxtest::StateWriteForm::SubCommand})
    {
        for (unsigned int number = 1; number <= kGen4StateCommandImageCount; ++number)
        {
            SCOPED_TRACE(testing::Message()
                         << "image " << number << " form " << static_cast<int>(form));
            const SGen4StateCommandImage& image = Image(number);
            const unsigned int size = image.Count * image.Bytes;
            static S3DStateContext current, lastSent, before, untouched;
            unsigned char* c = reinterpret_cast<unsigned char*>(&current);
            for (size_t i = 0; i < sizeof(current); ++i)
            {
                c[i] = static_cast<unsigned char>(i * 7 + number);
            }
            std::memset(&lastSent, 0xEE, sizeof(lastSent));
            before = lastSent;
            untouched = current;
            std::vector<unsigned char> buffer(size + 8, 0xCC);
            unsigned char* position = buffer.data();
            ASSERT_TRUE(gfxtest::WriteGen4StateImage(number, form, position, current, lastSent));
            ASSERT_EQ(position - buffer.data(), static_cast<ptrdiff_t>(size));
            EXPECT_EQ(std::memcmp(buffer.data(), c + image.Offset, size), 0);
            EXPECT_EQ(buffer[size], 0xCC);
            const unsigned char* l = reinterpret_cast<const unsigned char*>(&lastSent);
            const unsigned char* b = reinterpret_cast<const unsigned char*>(&before);
            EXPECT_EQ(std::memcmp(l + image.Offset, c + image.Offset, size), 0);
            EXPECT_EQ(std::memcmp(l, b, image.Offset), 0);
            EXPECT_EQ(std::memcmp(l + image.Offset + size, b + image.Offset + size,
                                  sizeof(lastSent) - image.Offset - size),
                      0);
            EXPECT_EQ(std::memcmp(&current, &untouched, sizeof(current)), 0);

            // Again, now that the last-sent copy is equal: written all the same.
            std::fill(buffer.begin(), buffer.end(), 0xCC);
            position = buffer.data();
            ASSERT_TRUE(gfxtest::WriteGen4StateImage(number, form, position, current, lastSent));
            EXPECT_EQ(position - buffer.data(), static_cast<ptrdiff_t>(size));
            EXPECT_EQ(std::memcmp(buffer.data(), c + image.Offset, size), 0);
        }
    }
}

// The current block as its own last-sent block: the write still fills the buffer.
TEST(Gen4StateCommandImages, AnImageWrittenOverItselfStillReachesTheBuffer)
{
    static S3DStateContext block;
    std::memset(&block, 0x5A, sizeof(block));
    unsigned char buffer[132] = {};
    unsigned char* position = buffer;
    CGen4PublicStateProcessor::SendStateCommand(position, block.PolyStipplePattern,
                                                block.PolyStipplePattern);
    EXPECT_EQ(position, buffer + 132);
    EXPECT_EQ(std::memcmp(buffer, &block.PolyStipplePattern, 132), 0);
}
