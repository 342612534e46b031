// Tests of the initial hardware context: every dword of the block after InitializeContext,
// for generation 7 and generation 3 under driver models 1 and 0 and for a generation without
// defaults of its own, against a table of the images written out by hand; the work-around
// variants; and the images of generations 4 and 6 that differ from their neighbours.
//
// The block is filled with a pattern first, so a dword InitializeContext must leave alone
// shows the pattern ("-" in the table) and one it must clear shows 0.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/S3DStateContext.h"
#include "support/FakeGhalInterface.h"

using namespace G4HDL;

namespace
{
// No expected word in the table below equals this value, so a dword that was written cannot pass
// for one left alone. The expected vertex elements are derived from it and must change with it.
constexpr uint32_t kPattern = 0xA5A5A5A5;
// The block is filled and compared as a flat array of dwords, which also covers fields that no row
// names.
constexpr unsigned int kDwords = sizeof(S3DStateContext) / 4;

// The values index both kConfigs and the words of a Row, so the three must keep the same order.
// ConfigCount has to stay last because it sizes those arrays.
enum Config : unsigned int
{
    Gen7Model1,
    Gen7Model0,
    Gen3Model1,
    Gen3Model0,
    Gen5Model1,
    ConfigCount
};

struct ConfigInfo
{
    unsigned int family;
    unsigned int model;
    const char* name;
};
const ConfigInfo kConfigs[ConfigCount] = {{7, 1, "generation 7, driver model 1"},
                                          {7, 0, "generation 7, driver model 0"},
                                          {3, 1, "generation 3, driver model 1"},
                                          {3, 0, "generation 3, driver model 0"},
                                          {5, 1, "generation 5, driver model 1"}};

// One image: where it lies and its words per configuration, in hexadecimal; "-" is a dword
// left as it was, "=" the same words as generation 7 with driver model 1.
struct Row
{
    std::string image;
    size_t offset;
    std::string words[ConfigCount];
};

// Upper-case digits without prefix or leading zeros, the form the rows use: 1 << 30 gives
// "40000000" and 0 gives "0".
std::string Hex(uint32_t value)
{
    std::ostringstream out;
    out << std::hex << std::uppercase << value;
    return out.str();
}

// Byte offset of an image or of a part of it within the block; BuildExpected divides it by 4 to
// get a dword index.
#define AT(field) offsetof(S3DStateContext, field)

// Against driver model 1, model 0 on generation 7 leaves out the base address, depth buffer, index
// buffer, binding table pointers, constant buffer, surface record and binding table entry. It also
// leaves the second dword of each register load alone, and writes 1 instead of 0 to the third
// dword of each vertex buffer.
std::vector<Row> ExpectedImages()
{
    // The first column must spell out its words, because "=" in a later column is looked up there.
    // For the URB fence, generation 5 has two words and then "-": the first two dwords are written
    // and the third keeps the pattern.
    std::vector<Row> rows = {
        {"flush", AT(Flush), {"02000004", "=", "=", "=", "="}},
        {"pipeline select", AT(PipelineSelect), {"69040000", "=", "61040000", "61040000", "-"}},
        {"command streamer", AT(CommandStreamerUnit), {"60010000 0", "=", "=", "=", "="}},
        {"base address",
         AT(IndirectStateBaseAddress),
         {"61010006 1 1 1 1 1 1 1", "- - - - - - - -", "61010004 1 1 1 1 1 - -", "- - - - - - - -",
          "- - - - - - - -"}},
        {"system instruction pointer",
         AT(SystemInstructionPointer),
         {"61020000 0", "=", "=", "=", "="}},
        {"register load 0",
         AT(LoadRegisterImmediate[0]),
         {"11000001 2718 0", "11000001 - 0", "=", "11000001 - 0", "="}},
        {"register load 1",
         AT(LoadRegisterImmediate[1]),
         {"11000001 2120 00040004", "11000001 - 00040004", "=", "11000001 - 00040004", "="}},
        {"register load 2",
         AT(LoadRegisterImmediate[2]),
         {"11000001 2084 F0000000", "11000001 - F0000000", "=", "11000001 - F0000000", "="}},
        {"antialiased line",
         AT(AALineParameters),
         {"790A0001 0 0", "=", "0 0 0", "0 0 0", "- - -"}},
        {"constant colour",
         AT(ConstantColor),
         {"79010003 3F800000 3F800000 3F800000 3F800000", "=", "=", "=", "="}},
        {"depth buffer",
         AT(DepthBuffer),
         {"79050004 E4000000 0 0 0 0", "- - - - - -", "79050003 E6000000 0 0 0 -", "- - - - - -",
          "- - - - - -"}},
        {"drawing rectangle", AT(DrawingRectangle), {"79000002 0 1FFF1FFF 0", "=", "=", "=", "="}},
        {"global depth offset clamp",
         AT(GlobalDepthOffsetClamp),
         {"79090000 0", "=", "=", "=", "="}},
        {"stencil buffer", AT(StencilBuffer), {"790E0001 0 0", "=", "0 0 0", "0 0 0", "- - -"}},
        {"hierarchical depth",
         AT(HierDepthBuffer),
         {"790F0001 0 0", "=", "0 0 0", "0 0 0", "- - -"}},
        {"clear parameters", AT(ClearParams), {"79100000 0", "=", "0 0", "0 0", "- -"}},
        {"monofilter size", AT(MonofilterSize), {"79110000 9", "=", "- -", "- -", "- -"}},
        {"line stipple", AT(LineStipple), {"79080001 0 0", "=", "=", "=", "="}},
        {"polygon stipple offset", AT(PolyStippleOffset), {"79060000 0", "=", "=", "=", "="}},
        {"polygon stipple header", AT(PolyStipplePattern.Header), {"7907001F", "=", "=", "=", "="}},
        {"palette header", AT(SamplerPaletteLoad.Header), {"7902000F", "=", "=", "=", "="}},
        {"index buffer", AT(IndexBuffer), {"780A0001 0 0", "- - -", "=", "- - -", "="}},
        {"vertex buffers header", AT(VertexBuffers.Header), {"78080043", "=", "=", "=", "="}},
        {"vertex elements header", AT(VertexElements.Header), {"78090023", "=", "=", "=", "="}},
        {"vertex-fetch statistics",
         AT(VertexFetchStatistics),
         {"680B0000", "=", "780B0000", "780B0000", "-"}},
        {"binding table pointers",
         AT(BindingTablePointers),
         {"78010004 0 0 0 0 0", "- - - - - -", "=", "- - - - - -", "="}},
        {"pipelined pointers", AT(PipelinedPointers), {"78000005 0 0 0 0 0 0", "=", "=", "=", "="}},
        {"URB fence",
         AT(URBFence),
         {"60003F01 0C020040 20000200", "=", "60003F01 0C020040 100000FC",
          "60003F01 0C020040 100000FC", "60003F01 0C020040 -"}},
        {"constant buffer", AT(ConstantBuffer), {"60020000 0", "- -", "=", "- -", "="}},
        {"primitive", AT(Primitive), {"7B001004 1 0 1 0 0", "=", "=", "=", "- 1 0 1 0 0"}},
        {"vertex shader unit", AT(VertexShaderUnit), {"0 00010000 0 0 0 0 0", "=", "=", "=", "="}},
        {"geometry shader unit",
         AT(GeometryShaderUnit),
         {"0 80010000 0 0 0 0 0", "=", "0 80010000 0 0 0 0 40000000", "0 80010000 0 0 0 0 40000000",
          "0 80010000 0 0 - 0 -"}},
        {"clipper unit",
         AT(ClipperUnit),
         {"0 80010000 0 0 0 20FFA000 0 0 0 0 0", "=", "0 80010000 0 0 0 20FF0000 0 0 0 0 0",
          "0 80010000 0 0 0 20FF0000 0 0 0 0 0", "0 80010000 0 0 - - 0 0 0 0 0"}},
        {"clipper viewport 0", AT(ClipperViewport[0]), {"0 0 0 0", "=", "=", "=", "="}},
        {"strips-and-fans unit",
         AT(StripsFansUnit),
         {"0 0 0 0 0 1 20111000 4C001808", "=", "0 00010000 0 0 0 1 20111000 4C001808",
          "0 00010000 0 0 0 1 20111000 4C001808", "0 - 0 0 0 1 - -"}},
        {"strips-and-fans viewport 0",
         AT(StripsFansViewport[0]),
         {"0 0 0 0 0 0 0 0", "=", "=", "=", "="}},
        {"windower unit",
         AT(WindowerUnit),
         {"0 00010000 0 0 0 01880000 0 0 0 0 0", "=", "0 00010000 0 0 0 00880000 0 0 0 0 0",
          "0 00010000 0 0 0 00880000 0 0 0 0 0", "- 00010000 0 0 0 - 0 0 - - -"}},
        {"colour calculator unit",
         AT(ColorCalculatorUnit),
         {"0 0 00001000 0 0 000000C4 11080000 0", "=", "=", "=", "="}},
        {"colour calculator viewport 0",
         AT(ColorCalculatorViewport[0]),
         {"0 0", "=", "=", "=", "="}},
        {"sampler record",
         AT(SamplerState),
         {"90024000 0 0 0", "=", "90024000 0 0 24000000", "90024000 0 0 24000000",
          "90024000 0 0 -"}},
        {"surface record",
         AT(SurfaceState),
         {"E31C0000 0 0 0 0 0", "- - - - - -", "E0000000 0 0 0 0 0", "- - - - - -", "- 0 0 0 0 0"}},
        {"binding table entry", AT(BindingTableState), {"0", "-", "=", "-", "="}},
        {"direct-state dirty flags",
         AT(DirectStateDirtyFlags),
         {"7FFFFFFF 0007FFFF 0 0", "=", "3FFFFFFF 000007FF 0 0", "3FFFFFFF 000007FF 0 0",
          "- - - -"}},
        {"indirect-state dirty flags",
         AT(IndirectStateDirtyFlags),
         {"FFFF003F FFFFFFFF", "=", "=", "=", "="}},
    };
    // The repeated images: the element index goes into a field of one dword.
    for (unsigned int i = 0; i < kChromaKeyImageCount; ++i)
    {
        // The index sits in bits 31:30, which holds 0 to 3: image 2 has 80000000 in its second
        // dword.
        const std::string words = "79040002 " + Hex(i << 30) + " 0 0";
        rows.push_back({"chroma key " + std::to_string(i),
                        AT(ChromaKey) + i * sizeof(S3DStateChromaKey),
                        {words, "=", "=", "=", "="}});
    }
    for (unsigned int i = 0; i < kGsSvbIndexImageCount; ++i)
    {
        // Here the index starts at bit 29, so image 3 has 60000000. Generation 3 clears these
        // images without writing a header, and generation 5 does not touch them.
        rows.push_back(
            {"stream-output index " + std::to_string(i),
             AT(GsSvbIndex) + i * sizeof(S3DStateGsSvbIndex),
             {"790B0002 " + Hex(i << 29) + " 0 FFFFFFFF", "=", "0 0 0 0", "0 0 0 0", "- - - -"}});
    }
    for (unsigned int i = 0; i < kVertexBufferImageCount; ++i)
    {
        // The index starts at bit 27, so buffer 16 has 80000000 in its first dword.
        const std::string first = Hex(i << 27) + " 0 ";
        // Only the third dword depends on the configuration: 0 on generation 7 with driver model
        // 1, 1 on the next three, and left alone on generation 5.
        rows.push_back(
            {"vertex buffer " + std::to_string(i),
             AT(VertexBuffers.Buffer) + i * sizeof(S3DStateVertexBufferState::_HW),
             {first + "0 0", first + "1 0", first + "1 0", first + "1 0", first + "- 0"}});
    }
    // Only the valid bit (26) of each element is cleared: the pattern has it set.
    for (unsigned int i = 0; i < kVertexElementImageCount; ++i)
    {
        // Clearing bit 26 turns 0xA5A5A5A5 into 0xA1A5A5A5. This is a read-modify-write, so the
        // other bits of the pattern have to survive, and the second dword is not written.
        rows.push_back({"vertex element " + std::to_string(i),
                        AT(VertexElements.Element) + i * sizeof(S3DStateVertexElementState),
                        {"A1A5A5A5 -", "=", "=", "=", "="}});
    }
    return rows;
}

#undef AT

// The whole block a configuration must give, with the image and dword index of each word.
struct Expected
{
    uint32_t words[kDwords];
    // Names the image and position behind each dword, so a failure can be traced to a row without
    // computing offsets.
    std::string where[kDwords];
};

// Starts with the pattern everywhere and then lays the rows over it. A dword that no row covers is
// thereby expected to be untouched, so a stray write between two images is found as well.
void BuildExpected(Config config, Expected& expected)
{
    for (unsigned int i = 0; i < kDwords; ++i)
    {
        expected.words[i] = kPattern;
        expected.where[i] = "untouched field at byte " + std::to_string(4 * i);
    }
    for (const Row& row : ExpectedImages())
    {
        const std::string& text =
            row.words[config] == "=" ? row.words[Gen7Model1] : row.words[config];
        std::istringstream in(text);
        std::string word;
        unsigned int k = 0;
        // Words are separated by blanks, so each round reads one dword of the image.
        while (in >> word)
        {
            const unsigned int at = static_cast<unsigned int>(row.offset / 4) + k;
            // Guards the arrays against a row that reaches past the block. The ASSERT ends only
            // this helper, which is why it has to return void.
            ASSERT_LT(at, kDwords) << row.image;
            // Set for "-" as well, so a dword that was written by mistake is reported under the
            // name of its image.
            expected.where[at] = row.image + " dword " + std::to_string(k);
            if (word != "-")
            {
                expected.words[at] = static_cast<uint32_t>(std::stoul(word, nullptr, 16));
            }
            // Counts "-" too, since a skipped dword still takes its place. In "11000001 - 0" the 0
            // belongs to dword 2.
            ++k;
        }
    }
}

// A context block that starts out filled with the pattern, so two fresh blocks are equal before
// InitializeContext runs on them.
struct Block
{
    S3DStateContext context;
    Block() { Fill(); }
    void Fill()
    {
        uint32_t* words = Words();
        for (unsigned int i = 0; i < kDwords; ++i)
        {
            words[i] = kPattern;
        }
    }
    // Gives the block as dwords, for the fill and for comparisons that do not depend on its
    // fields.
    uint32_t* Words() { return reinterpret_cast<uint32_t*>(&context); }
};

// Runs InitializeContext for one generation and driver model. Only the family changes between
// runs; the other two platform values stay fixed.
void Initialize(const gfxtest::FakeGhalInterface& ghal, unsigned int family, unsigned int model,
                Block& block)
{
    InitializeContext(ghal.GlobalData(), PLATFORM{10, 7, family},
                      static_cast<GHAL3D::GHAL3D_DRIVER_MODEL_TYPE>(model), &block.context);
}
} // namespace

TEST(S3DStateContext, EveryDwordOfTheBlockHasItsDefaultForEachGenerationAndDriverModel)
{
    // No bit is set, so the expected images are those without any work-around.
    gfxtest::FakeGhalInterface ghal;
    for (unsigned int c = 0; c < ConfigCount; ++c)
    {
        SCOPED_TRACE(kConfigs[c].name);
        Expected expected;
        BuildExpected(static_cast<Config>(c), expected);
        Block block;
        Initialize(ghal, kConfigs[c].family, kConfigs[c].model, block);
        unsigned int wrong = 0;
        // Stops after 20 wrong dwords, since one misplaced image can shift a long run of words and
        // bury the first useful message.
        for (unsigned int i = 0; i < kDwords && wrong < 20; ++i)
        {
            if (block.Words()[i] != expected.words[i])
            {
                ++wrong;
                // Reports without leaving the test, so the remaining dwords and configurations are
                // still checked.
                ADD_FAILURE() << expected.where[i] << ": 0x" << Hex(block.Words()[i])
                              << ", expected 0x" << Hex(expected.words[i]);
            }
        }
    }
}

TEST(S3DStateContext, DriverModelThreeWritesTheBoundImagesAsModelOne)
{
    gfxtest::FakeGhalInterface ghal;
    for (unsigned int family : {3u, 7u})
    {
        // Both blocks begin with the same pattern, so comparing them whole also proves that the
        // same dwords were left alone.
        Block one;
        Block three;
        Initialize(ghal, family, 1, one);
        Initialize(ghal, family, 3, three);
        EXPECT_EQ(std::memcmp(&one.context, &three.context, sizeof(S3DStateContext)), 0)
            << "generation " << family;
        // Models 2 and 0 form the other pair, which leaves the bound images out. Together with the
        // pair above, the odd models write them and the even ones do not.
        Block two;
        Block zero;
        Initialize(ghal, family, 2, two);
        Initialize(ghal, family, 0, zero);
        EXPECT_EQ(std::memcmp(&two.context, &zero.context, sizeof(S3DStateContext)), 0)
            << "generation " << family;
    }
}

// Each work-around changes one dword of one image, on the generations it serves only.
TEST(S3DStateContext, WorkaroundsChangeOnlyTheirWordOnTheirGenerations)
{
    struct Case
    {
        unsigned int byte;
        unsigned char mask;
        unsigned int family;
        size_t offset; // of the changed dword
        // Value of the dword with the bit set. Where the generation does not react to the bit, it
        // is simply the default, which makes the case a check that nothing changes.
        uint32_t expected;
    };
    // These are byte offsets of single dwords inside an image; the loop below divides them by 4.
    const size_t loadValue = offsetof(S3DStateContext, LoadRegisterImmediate[0].DW[2]);
    const size_t vsDW1 = offsetof(S3DStateContext, VertexShaderUnit.DW[1]);
    const size_t vsDW6 = offsetof(S3DStateContext, VertexShaderUnit.DW[6]);
    const size_t clipDW5 = offsetof(S3DStateContext, ClipperUnit.DW[5]);
    // Byte 27 mask 0x08 sets the load value to 16 on generations 3, 5 and 7. The others act on
    // generation 3 only: any one of the masks 0x08 to 0x40 in byte 17 turns the clipper word
    // 20FF0000 into 21FF0000, while the neighbouring masks 0x04 and 0x80 do nothing.
    const Case cases[] = {
        {27, 0x08, 3, loadValue, 16},
        {27, 0x08, 7, loadValue, 16},
        {27, 0x08, 5, loadValue, 16},
        {16, 0x40, 3, vsDW6, 0x00000002},
        {16, 0x40, 7, vsDW6, 0},
        {16, 0x80, 3, vsDW1, 0x80010000},
        {16, 0x80, 7, vsDW1, 0x00010000},
        {17, 0x08, 3, clipDW5, 0x21FF0000},
        {17, 0x10, 3, clipDW5, 0x21FF0000},
        {17, 0x20, 3, clipDW5, 0x21FF0000},
        {17, 0x40, 3, clipDW5, 0x21FF0000},
        {17, 0x10, 7, clipDW5, 0x20FFA000},
        {17, 0x10, 4, clipDW5, 0x20FF0000},
        {17, 0x04, 3, clipDW5, 0x20FF0000},
        {17, 0x80, 3, clipDW5, 0x20FF0000},
        {27, 0x04, 3, loadValue, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("byte " + std::to_string(c.byte) + " mask 0x" + Hex(c.mask) + ", generation " +
                     std::to_string(c.family));
        // The reference run uses a table without bits, so any difference between the two blocks
        // comes from the one bit under test.
        gfxtest::FakeGhalInterface plain;
        gfxtest::FakeGhalInterface ghal;
        ghal.Set(c.byte, c.mask);
        Block reference;
        Block block;
        Initialize(plain, c.family, 1, reference);
        const unsigned int readsBefore = ghal.TableReads();
        Initialize(ghal, c.family, 1, block);
        // Shows that the table was consulted at all, which matters for the cases whose expected
        // value is the default.
        EXPECT_GT(ghal.TableReads(), readsBefore);
        for (unsigned int i = 0; i < kDwords; ++i)
        {
            if (i == c.offset / 4)
            {
                EXPECT_EQ(block.Words()[i], c.expected);
            }
            else
            {
                // A stray change ends the test at the first dword, so one wrongly placed write
                // does not produce a message for each word behind it.
                ASSERT_EQ(block.Words()[i], reference.Words()[i]) << "dword " << i;
            }
        }
    }
}

TEST(S3DStateContext, SeveralGen4_0WorkaroundsTogether)
{
    gfxtest::FakeGhalInterface ghal;
    // Sets the bits of the generation 3 cases above at once: 0xC0 is 0x80 and 0x40, and 0x78 is
    // the four masks 0x08 to 0x40.
    ghal.Set(16, 0xC0).Set(17, 0x78).Set(27, 0x08);
    Block block;
    Initialize(ghal, 3, 0, block);
    EXPECT_EQ(block.context.VertexShaderUnit.DW[1], 0x80010000u);
    EXPECT_EQ(block.context.VertexShaderUnit.DW[6], 0x00000002u);
    // The four bits of byte 17 lead to the same single change, so setting them together gives the
    // same word as setting one.
    EXPECT_EQ(block.context.ClipperUnit.DW[5], 0x21FF0000u);
    // Driver model 0 leaves the second dword of this image alone, but the value in the third is
    // still written and corrected.
    EXPECT_EQ(block.context.LoadRegisterImmediate[0].DW[2], 16u);
}

// Generations 4 and 6, where they differ from generations 3 and 7.
TEST(S3DStateContext, TheMiddleGenerationsHaveTheirOwnImages)
{
    gfxtest::FakeGhalInterface ghal;
    for (unsigned int family : {4u, 6u})
    {
        SCOPED_TRACE("generation " + std::to_string(family));
        Block block;
        Initialize(ghal, family, 1, block);
        const S3DStateContext& c = block.context;
        EXPECT_EQ(c.PipelineSelect.DW[0], 0x69040000u);
        EXPECT_EQ(c.IndirectStateBaseAddress.DW[0], 0x61010004u);
        EXPECT_EQ(c.IndirectStateBaseAddress.DW[5], 1u);
        // These generations write six dwords of this image, like generation 3. Generation 7 writes
        // all eight.
        EXPECT_EQ(c.IndirectStateBaseAddress.DW[6], kPattern);
        if (family == 4)
        {
            EXPECT_EQ(c.AALineParameters.DW[0], 0x790A0001u);
            // Only generation 4 has values other than zero here; generation 6 has the same header
            // followed by zeros, like generation 7.
            EXPECT_EQ(c.AALineParameters.DW[1], 0x0057008Du);
            EXPECT_EQ(c.AALineParameters.DW[2], 0x0000008Du);
        }
        else
        {
            EXPECT_EQ(c.AALineParameters.DW[0], 0x790A0001u);
            EXPECT_EQ(c.AALineParameters.DW[1], 0u);
            EXPECT_EQ(c.AALineParameters.DW[2], 0u);
        }
        // This is the six-dword image of generation 7, not the shorter one of generation 3.
        const uint32_t depth[] = {0x79050004, 0xE4000000, 0, 0, 0, 0};
        for (unsigned int i = 0; i < 6; ++i)
        {
            EXPECT_EQ(c.DepthBuffer.DW[i], depth[i]) << "depth dword " << i;
        }
        for (unsigned int i = 0; i < kGsSvbIndexImageCount; ++i)
        {
            // The header differs from generation 7 in its low bits, and the fourth dword is
            // cleared where generation 7 has FFFFFFFF.
            EXPECT_EQ(c.GsSvbIndex[i].DW[0], 0x790B0001u);
            EXPECT_EQ(c.GsSvbIndex[i].DW[1], i << 29);
            EXPECT_EQ(c.GsSvbIndex[i].DW[2], 0u);
            EXPECT_EQ(c.GsSvbIndex[i].DW[3], 0u);
        }
        // The stencil image is cleared without a header, as on generation 3.
        EXPECT_EQ(c.StencilBuffer.DW[0], 0u);
        EXPECT_EQ(c.MonofilterSize.DW[0], 0u) << "zero here, untouched on generation 3";
        EXPECT_EQ(c.MonofilterSize.DW[1], 0u);
        EXPECT_EQ(c.VertexBuffers.Buffer[16].DW[2], 1u);
        EXPECT_EQ(c.VertexFetchStatistics.DW[0], 0x680B0000u);
        // The third fence word and the geometry, clipper and strips-and-fans words below follow
        // generation 3, while the windower word follows generation 7.
        EXPECT_EQ(c.URBFence.DW[2], 0x100000FCu);
        EXPECT_EQ(c.GeometryShaderUnit.DW[6], 0x40000000u);
        EXPECT_EQ(c.ClipperUnit.DW[5], 0x20FF0000u);
        EXPECT_EQ(c.StripsFansUnit.DW[1], 0x00010000u);
        EXPECT_EQ(c.WindowerUnit.DW[5], 0x01880000u);
        EXPECT_EQ(c.SamplerState.DW[3], 0x24000000u);
        EXPECT_EQ(c.SurfaceState.DW[0], 0xE0000000u);
        EXPECT_EQ(c.DirectStateDirtyFlags[0], 0x7FFFFFFFu);
        // The second flag word is particular to these two generations: it lies between 000007FF on
        // generation 3 and 0007FFFF on generation 7.
        EXPECT_EQ(c.DirectStateDirtyFlags[1], 0x0000FFFFu);
    }
}

TEST(S3DStateContext, TheGenerationRoutinesReturnZeroAndANullBlockIsIgnored)
{
    gfxtest::FakeGhalInterface ghal;
    const PLATFORM platform{10, 7, 7};
    const auto model = static_cast<GHAL3D::GHAL3D_DRIVER_MODEL_TYPE>(1);
    // There is no block to inspect, so the check is that the call returns.
    InitializeContext(ghal.GlobalData(), platform, model, nullptr);
    Block block;
    // The routines run one after another on the same block, because only their return values are
    // compared here.
    EXPECT_EQ(InitializeContextGen4_0(ghal.GlobalData(), platform, model, &block.context), 0u);
    EXPECT_EQ(InitializeContextGen4_5(ghal.GlobalData(), platform, model, &block.context), 0u);
    EXPECT_EQ(InitializeContextGen5_5(ghal.GlobalData(), platform, model, &block.context), 0u);
    EXPECT_EQ(InitializeContextGen5_75(ghal.GlobalData(), platform, model, nullptr), 0u);
    // Without global data no work-around applies.
    Block plain;
    // Generation 3 is used because its clipper word reacts to the work-around table, so the
    // default value shows that no correction was made.
    InitializeContext(nullptr, PLATFORM{10, 7, 3}, model, &plain.context);
    EXPECT_EQ(plain.context.ClipperUnit.DW[5], 0x20FF0000u);
}
