// g575_shaderconstantsTest.cpp: the constant binding table: the record layout, the place of
// every host state parameter, register and slot numbering, arrays and literals, the groups
// the translation adds with the indices it records, the bounds of every record's source, and
// failure without memory.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderconstants.h"
#include "support/AllocFailure.h"
#include "support/ShaderTranslationScene.h"

namespace
{
using namespace PlatformHost;
using gfxtest::ShaderTranslationScene;

// Key bits.
constexpr uint64_t kFramebufferObject = 1ull << 6;
// The tests OR these flags with the clip plane enables, which take bits 0 to 5 of the same key:
// 0x12 turns on planes 1 and 4.
constexpr uint64_t kPoints = 1ull << 9;

// Turns an offset within programConstants into one from the start of the context, the form a
// record with the context source holds. Expected values built this way follow the structure
// layout, while host state offsets in these tests are literal numbers.
uint32_t ContextVector(size_t offset)
{
    return static_cast<uint32_t>(offsetof(GLDContextRec, programConstants) + offset);
}

struct OffsetCase
{
    const char* name;
    PPParameter parameter;
    bool vertex;
    uint32_t offset; // kUnchanged: the offset is left as it was
    // In bytes, while a binding record counts words: 4 here becomes stride 1 in a record, and the
    // 16 of a matrix row becomes stride 4.
    uint32_t stride;
};
// Doubles as the starting value of the offset, so a parameter with no place in the host state must
// come back with exactly this value.
constexpr uint32_t kUnchanged = 0xFFFFFFFFu;

TEST(ConstantBindingRecord, IsTwelveBytesInTheFieldOrder)
{
    // The static_asserts of the header hold the layout; one record read back by bytes.
    G575ConstantBinding record{0x0102, 0x0304, 1, 4, 3, 2, 0x05060708};
    unsigned char bytes[sizeof(record)];
    std::memcpy(bytes, &record, sizeof(record));
    // Multi-byte fields appear low byte first, so these bytes hold on a little-endian machine:
    // 0x0102 reads back as 02 01. The four single-byte fields have different values, so exchanging
    // any two of them would change the comparison.
    const unsigned char expected[12] = {0x02, 0x01, 0x04, 0x03, 1, 4, 3, 2, 0x08, 0x07, 0x06, 0x05};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof(expected)), 0);
}

// The expected offsets follow from a base and a step. Environment n is at 16 + 16n for a vertex
// program and 4112 + 16n for a fragment program, so n = 5 gives 96 and 4192. Lights are 160 bytes
// apart, but property 6 lies at +128, after 7 and 8, so property order is not memory order.
// Back-side values lie 528 bytes after the front ones: light product 3 back 2 is 10832 + 3 x 48 +
// 2 x 16 + 528 = 11536. Texture generation planes step 36 bytes per coordinate and 148 per unit.
TEST(PPParameterOffset, EveryKindPropertyMatrixAndModifier)
{
    // Hand-written from the host's state layout.
    const OffsetCase cases[] = {
        {"environment 0, vertex", PPParameter::Environment(0), true, 16, 4},
        {"environment 5, vertex", PPParameter::Environment(5), true, 96, 4},
        {"environment 5, fragment", PPParameter::Environment(5), false, 4192, 4},
        {"light 0 ambient", PPParameter::Light(0, 0), true, 9472, 4},
        {"light 1 property 0", PPParameter::Light(1, 0), true, 9632, 4},
        {"light 1 property 1", PPParameter::Light(1, 1), true, 9648, 4},
        {"light 1 property 2", PPParameter::Light(1, 2), true, 9664, 4},
        {"light 1 property 3", PPParameter::Light(1, 3), true, 9680, 4},
        {"light 1 property 4", PPParameter::Light(1, 4), true, 9696, 4},
        {"light 1 property 5", PPParameter::Light(1, 5), true, 9712, 4},
        {"light 1 property 6", PPParameter::Light(1, 6), true, 9760, 4},
        {"light 1 property 7", PPParameter::Light(1, 7), true, 9728, 4},
        {"light 1 property 8", PPParameter::Light(1, 8), true, 9744, 4},
        {"light 1 property 9", PPParameter::Light(1, 9), true, 9776, 4},
        {"light property 10", PPParameter::Light(1, 10), true, kUnchanged, 4},
        {"light product 0 front 0", PPParameter::LightProduct(0, false, 0), true, 10832, 4},
        {"light product 1 front 1", PPParameter::LightProduct(1, false, 1), true, 10896, 4},
        {"light product 3 back 2", PPParameter::LightProduct(3, true, 2), true, 11536, 4},
        {"light product property 3", PPParameter::LightProduct(0, false, 3), true, kUnchanged, 4},
        {"material front 0", PPParameter::Material(false, 0), true, 10752, 4},
        {"material front 1", PPParameter::Material(false, 1), true, 10768, 4},
        {"material front 2", PPParameter::Material(false, 2), true, 10784, 4},
        {"material front 3", PPParameter::Material(false, 3), true, 10800, 4},
        {"material front 4", PPParameter::Material(false, 4), true, 10816, 4},
        {"material front 5", PPParameter::Material(false, 5), true, 11216, 4},
        {"material back 5", PPParameter::Material(true, 5), true, 11744, 4},
        {"material property 6", PPParameter::Material(false, 6), true, kUnchanged, 4},
        {"light-model ambient", PPParameter::OfKind(7), true, 9456, 4},
        {"eye plane 0 s", PPParameter::TexGen(true, 0, 0), true, 13628, 4},
        {"eye plane 0 t", PPParameter::TexGen(true, 0, 1), true, 13664, 4},
        {"eye plane 0 r", PPParameter::TexGen(true, 0, 2), true, 13700, 4},
        {"eye plane 0 q", PPParameter::TexGen(true, 0, 3), true, 13736, 4},
        {"eye plane 2 t", PPParameter::TexGen(true, 2, 1), true, 13960, 4},
        {"eye plane coordinate 4", PPParameter::TexGen(true, 0, 4), true, kUnchanged, 4},
        {"object plane 0 s", PPParameter::TexGen(false, 0, 0), true, 13644, 4},
        {"object plane 0 t", PPParameter::TexGen(false, 0, 1), true, 13680, 4},
        {"object plane 0 r", PPParameter::TexGen(false, 0, 2), true, 13716, 4},
        {"object plane 1 q", PPParameter::TexGen(false, 1, 3), true, 13900, 4},
        {"texture-environment colour 0", PPParameter::TexEnvColor(0), true, 13080, 4},
        {"texture-environment colour 7", PPParameter::TexEnvColor(7), true, 13500, 4},
        {"clip plane 5", PPParameter::ClipPlane(5), true, 14892, 4},
        {"fog colour", PPParameter::OfKind(12), true, 12012, 4},
        {"fog parameters", PPParameter::OfKind(13), true, 12028, 4},
        {"point size", PPParameter::OfKind(14), true, 12800, 4},
        {"point attenuation", PPParameter::OfKind(15), true, 12816, 4},
        {"depth range", PPParameter::OfKind(16), true, 6256, 4},
        {"normal scale", PPParameter::OfKind(19), true, 9424, 4},
        {"generic uniform", PPParameter::Generic(100, 3), true, 400, 12},
        {"none", PPParameter::OfKind(0), true, kUnchanged, 4},
        {"program local", PPParameter::Local(3), true, kUnchanged, 4},
        {"bindable", PPParameter::OfKind(2), true, kUnchanged, 4},
        {"literal", PPParameter::OfKind(18), true, kUnchanged, 4},
        {"vertices in", PPParameter::OfKind(20), true, kUnchanged, 4},
        // Matrix rows: (index, modifier, row, matrix).
        {"MVP row 0", PPParameter::MatrixRow(0, 0, 0, 0), true, 6336, 16},
        {"MVP inverse transpose row 2", PPParameter::MatrixRow(0, 3, 2, 0), true, 7880, 16},
        {"projection transpose row 3", PPParameter::MatrixRow(0, 1, 3, 1), true, 6512, 4},
        {"colour inverse row 1", PPParameter::MatrixRow(0, 2, 1, 2), true, 7952, 4},
        {"modelview row 1", PPParameter::MatrixRow(0, 0, 1, 3), true, 6532, 16},
        {"modelview 2 inverse transpose row 3", PPParameter::MatrixRow(2, 3, 3, 3), true, 8204, 16},
        {"texture 3 transpose row 2", PPParameter::MatrixRow(3, 1, 2, 4), true, 7520, 4},
        {"program 1 inverse row 0", PPParameter::MatrixRow(1, 2, 0, 5), true, 8384, 4},
        {"palette 5 row 3", PPParameter::MatrixRow(5, 0, 3, 6), true, 6604, 16},
        {"code 7, index 2, transpose row 0", PPParameter::MatrixRow(2, 1, 0, 7), true, 6400, 4},
    };
    // Matrix cases pair the offset with the stride. Row r of a plain matrix starts at base + 4r
    // with components 16 bytes apart: modelview row 1 is 6528 + 4. A transposed row is contiguous,
    // at base + 16r with stride 4: projection row 3 is 6464 + 48. With the inverses it is the
    // other way round, the inverse transpose taking stride 16 and the inverse stride 4. Matrix
    // code 7 with index 2 is expected at 6400, 64 bytes after the modelview-projection matrix.
    for (const OffsetCase& c : cases)
    {
        // Both outputs start at values that show whether they were written. The cases that expect
        // kUnchanged still expect stride 4, so the stride must be set even when the offset is not.
        uint32_t offset = kUnchanged;
        uint32_t stride = 99;
        // The parameter goes through its encoded word first, so each case checks the encoding and
        // the offset lookup together.
        glrPPParameterOffset(G575PPParameterWord(EncodeParameter(c.parameter)), offset, stride,
                             c.vertex);
        EXPECT_EQ(offset, c.offset) << c.name;
        EXPECT_EQ(stride, c.stride) << c.name;
    }
}

TEST(ConstantTable, FortyPlainParametersFillTheRegistersThenTheBuffer)
{
    PPStreamBuilder b;
    // Records keep the order of the parameters, so record p below is environment p.
    for (uint16_t p = 0; p < 40; ++p)
    {
        b.AddParameter(PPParameter::Environment(p));
    }
    ShaderTranslationScene scene(b, kGLDStageVertex);
    ASSERT_EQ(scene.BuildConstants(), kG575ConstantsOK);
    EXPECT_EQ(scene.info.constantRecordCount, 40u);
    EXPECT_EQ(scene.info.constantRegisterCount, 32u);
    // The 40 records split as 32 + 8. Registers are handed out in parameter order, and only what
    // is left over goes to the buffer.
    EXPECT_EQ(scene.info.constantBufferEntries, 8u);
    for (uint32_t r = 0; r < 32; ++r)
    {
        EXPECT_EQ(scene.Record(r).placement, kG575PlacementRegister) << r;
        EXPECT_EQ(scene.Record(r).number, r) << r;
    }
    for (uint32_t r = 32; r < 40; ++r)
    {
        EXPECT_EQ(scene.Record(r).placement, kG575PlacementBuffer) << r;
        // A plain parameter in the buffer has a base of its own and number 0. Array elements share
        // one base and differ in number, so in both cases the slot is baseIndex + number: record
        // 39 is in slot 7.
        EXPECT_EQ(scene.Record(r).baseIndex, r - 32) << r;
        EXPECT_EQ(scene.Record(r).number, 0u) << r;
    }
    // Environment n of a vertex program: (n + 1) x 16 bytes of the host state, stride 1 word.
    EXPECT_EQ(scene.Record(39).source, kG575SourceHostState);
    EXPECT_EQ(scene.Record(39).offset, 640u);
    EXPECT_EQ(scene.Record(39).stride, 1u);
}

TEST(ConstantTable, AnArrayTakesConsecutiveSlotsAndPlainParametersRegisters)
{
    PPStreamBuilder b;
    for (uint16_t p = 0; p < 9; ++p)
    {
        b.AddParameter(PPParameter::Local(p));
    }
    // Both ends are included: parameters 2, 3, 4 and 5 form the array. They go to the buffer
    // although registers are still free, which keeps them in consecutive slots.
    b.AddParameterArray(2, 5);
    // The nine parameter values cover locals 0 to 8. With fewer, the last locals would lie beyond
    // the table and the build would report malformed constants.
    ShaderTranslationScene scene(b, kGLDStageFragment, 0, std::vector<GLDHostParameterValue>(9));
    ASSERT_EQ(scene.BuildConstants(), kG575ConstantsOK);
    EXPECT_EQ(scene.info.constantRegisterCount, 5u);
    EXPECT_EQ(scene.info.constantBufferEntries, 4u);
    // Array elements use up no register numbers, so the parameters after the array close the gap:
    // record 6 gets register 2 and record 8 gets register 4.
    const uint32_t registers[] = {0, 1, 6, 7, 8};
    for (uint32_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ(scene.Record(registers[k]).placement, kG575PlacementRegister);
        EXPECT_EQ(scene.Record(registers[k]).number, k);
    }
    for (uint32_t p = 2; p <= 5; ++p)
    {
        EXPECT_EQ(scene.Record(p).placement, kG575PlacementBuffer);
        // The base is the first slot of the whole array and the number is the position within it,
        // so parameter 5 is base 0, number 3.
        EXPECT_EQ(scene.Record(p).baseIndex, 0u);
        EXPECT_EQ(scene.Record(p).number, p - 2);
    }
    // Program locals come from the parameter-value table, 16 bytes each.
    EXPECT_EQ(scene.Record(7).source, kG575SourceParameterValues);
    EXPECT_EQ(scene.Record(7).offset, 7u * 16);
    EXPECT_EQ(scene.Record(7).stride, 1u);
}

TEST(ConstantTable, LiteralsAreFoldedOutsideArraysAndUploadedFromTheStreamInside)
{
    PPStreamBuilder b;
    const uint32_t outside = b.AddLiteralParameter(1, 2, 3, 4);
    const uint32_t inside = b.AddLiteralParameter(5, 6, 7, 8);
    // Built by hand because this literal needs the int type in its declaration, which the
    // conversion check below relies on.
    PPParameter integer = PPParameter::OfKind(kG575PPParamLiteral);
    integer.literal = static_cast<uint16_t>(b.AddLiteral(7, 0xFFFFFFFE, 0, 0));
    integer.declaration.type = kG575PPTypeInt;
    const uint32_t typed = b.AddParameter(integer);
    // The array covers parameters 1 and 2 and leaves out parameter 0, so the same kind of
    // parameter is seen on both sides of the array's edge.
    b.AddParameterArray(static_cast<uint16_t>(inside), static_cast<uint16_t>(typed));
    ShaderTranslationScene scene(b, kGLDStageVertex);
    ASSERT_EQ(scene.BuildConstants(), kG575ConstantsOK);
    // The pool start counts 8-byte units. A literal is four 32-bit words, so two units: literal 1
    // starts at pool + 2 and literal 2 at pool + 4, and the factor 8 gives bytes.
    const uint32_t pool = scene.reader.LiteralPoolStart();

    // A folded literal keeps its record but takes neither a register nor a buffer slot, which is
    // why the counts at the end are 0 registers and 2 entries, both from the array.
    EXPECT_EQ(scene.Record(outside).placement, kG575PlacementLiteral);
    EXPECT_EQ(scene.Record(inside).placement, kG575PlacementBuffer);
    EXPECT_EQ(scene.Record(inside).source, kG575SourceStream);
    EXPECT_EQ(scene.Record(inside).offset, (pool + 2) * 8); // literal 1
    EXPECT_EQ(scene.Record(inside).stride, 1u);
    EXPECT_EQ(scene.Record(typed).offset, (pool + 4) * 8);
    // The record carries the declared type of each literal, so two neighbours in one array can ask
    // for different conversions.
    EXPECT_EQ(scene.Record(typed).convert, kG575PPTypeInt);
    EXPECT_EQ(scene.Record(inside).convert, kG575PPTypeFloat);
    EXPECT_EQ(scene.info.constantRegisterCount, 0u);
    EXPECT_EQ(scene.info.constantBufferEntries, 2u);
}

// A vertex program with the four modelview-projection rows at parameters 5 to 8, in the given
// order, and position invariance.
void BuildWithRows(PPStreamBuilder& b, const uint8_t rows[4], uint8_t matrix, uint8_t index = 0)
{
    // Five other parameters come first so that the rows start at record 5. An index that was left
    // at 0 or at -1 would then not pass for the right one.
    for (uint16_t p = 0; p < 5; ++p)
    {
        b.AddParameter(PPParameter::Environment(p));
    }
    for (uint32_t k = 0; k < 4; ++k)
    {
        b.AddParameter(PPParameter::MatrixRow(index, 0, rows[k], matrix));
    }
    b.AddOption(kG575PPOptionPositionInvariant);
}

// The program keeps only the record of the first row, so row k has to be at firstRowRecord + k.
// Rows 0, 1, 2, 3 at records 5 to 8 satisfy this and are reused. In the order 1, 0, 2, 3 they
// cannot be reached that way, so a full set of four is appended behind the nine parameters and
// firstRowRecord becomes 9.
TEST(ConstantTable, MatrixRowsInOrderAmongTheParametersAddNoRecords)
{
    const uint8_t inOrder[4] = {0, 1, 2, 3};
    const uint8_t swapped[4] = {1, 0, 2, 3};
    // The modelview-projection matrix has one slot whatever its index, so rows named with
    // index 2 are the same rows.
    for (uint8_t index : {0, 2})
    {
        PPStreamBuilder b;
        BuildWithRows(b, inOrder, 0, index);
        ShaderTranslationScene scene(b, kGLDStageVertex);
        scene.program.optionFlags = kG575OptionPositionInvariant;
        ASSERT_EQ(scene.BuildConstants(), kG575ConstantsOK);
        EXPECT_EQ(scene.info.constantRecordCount, 9u) << int(index);
        EXPECT_TRUE(scene.program.needsModelViewProjection);
        EXPECT_TRUE(scene.program.rowsComplete[0]) << int(index);
        EXPECT_EQ(scene.program.firstRowRecord[0], 5);
        EXPECT_EQ(scene.Record(5).offset, 6336u);
    }
    {
        PPStreamBuilder b;
        BuildWithRows(b, swapped, 0);
        ShaderTranslationScene scene(b, kGLDStageVertex);
        scene.program.optionFlags = kG575OptionPositionInvariant;
        ASSERT_EQ(scene.BuildConstants(), kG575ConstantsOK);
        ASSERT_EQ(scene.info.constantRecordCount, 13u);
        EXPECT_FALSE(scene.program.rowsComplete[0]);
        EXPECT_EQ(scene.program.firstRowRecord[0], 9);
        for (uint32_t row = 0; row < 4; ++row)
        {
            const G575ConstantBinding& r = scene.Record(9 + row);
            EXPECT_EQ(r.source, kG575SourceHostState);
            // Rows start one word apart and their components are four words apart, so row 2 starts
            // at 6344 and steps 16 bytes.
            EXPECT_EQ(r.offset, 6336 + 4 * row);
            EXPECT_EQ(r.stride, 4u);
            EXPECT_EQ(r.placement, kG575PlacementRegister);
            // The nine parameters before them hold registers 0 to 8, so the appended rows continue
            // at 9.
            EXPECT_EQ(r.number, 9 + row);
        }
    }
    {
        // FTR alone needs the rows too; without position invariance or FTR nothing is added.
        PPStreamBuilder b;
        b.AddParameter(PPParameter::Environment(0));
        ShaderTranslationScene scene(b, kGLDStageVertex);
        ASSERT_EQ(scene.BuildConstants(), kG575ConstantsOK);
        EXPECT_EQ(scene.info.constantRecordCount, 1u);
        // -1 marks rows that have no record; 0 could not serve, since it is a valid record index.
        EXPECT_EQ(scene.program.firstRowRecord[0], -1);
        // The same scene is built a second time, so counts and indices must describe the new table
        // only. The prescan holds, in order, the mask of rectangle units, the list of shadow
        // units, its length and the FTR flag.
        ASSERT_EQ(scene.BuildConstants({0, nullptr, 0, true}), kG575ConstantsOK);
        EXPECT_EQ(scene.info.constantRecordCount, 5u);
        EXPECT_EQ(scene.program.firstRowRecord[0], 1);
    }
}

TEST(ConstantTable, OnlyModelviewZeroCompletesTheModelviewRows)
{
    // Clip planes with position invariance need the modelview rows: rows of modelview 1 are
    // another matrix, so the rows of modelview 0 are added.
    const uint8_t inOrder[4] = {0, 1, 2, 3};
    for (uint8_t index : {0, 1})
    {
        PPStreamBuilder b;
        BuildWithRows(b, inOrder, 3, index);
        // Key bit 0 enables clip plane 0, which brings in the need for modelview rows and also
        // adds one record for the plane itself.
        ShaderTranslationScene scene(b, kGLDStageVertex, 0x1);
        scene.program.optionFlags = kG575OptionPositionInvariant;
        ASSERT_EQ(scene.BuildConstants(), kG575ConstantsOK);
        // Both cases add the modelview-projection rows; the second also the modelview rows.
        const uint32_t expected = 9 + 4 + (index == 0 ? 0 : 4) + 1;
        ASSERT_EQ(scene.info.constantRecordCount, expected) << int(index);
        EXPECT_EQ(scene.program.rowsComplete[1] != 0, index == 0);
        // Entry 1 of the row arrays belongs to the modelview matrix, entry 0 to
        // modelview-projection. Index 0 finds the program's own rows at 5; index 1 finds the added
        // ones after 9 parameters and 4 modelview-projection rows, at 13.
        EXPECT_EQ(scene.program.firstRowRecord[1], index == 0 ? 5 : 13);
        if (index == 1)
        {
            // The added rows run from 6528, modelview 0, to row 3 at 6528 + 3 x 4 = 6540.
            EXPECT_EQ(scene.Record(13).offset, 6528u);
            EXPECT_EQ(scene.Record(16).offset, 6540u);
        }
    }
}

TEST(ConstantTable, AddedGroupsFollowInTheirOrderWithTheirSources)
{
    // Vertex: FTR, clip planes 1 and 4 with position invariance, rectangle units 0 and 3, a
    // SHADOW1D instruction on unit 2, points.
    PPStreamBuilder b;
    b.AddParameter(PPParameter::Environment(0));
    const uint8_t shadow[] = {2};
    ShaderTranslationScene scene(b, kGLDStageVertex, kPoints | 0x12);
    scene.program.optionFlags = kG575OptionPositionInvariant;
    // Mask 0x9 has bits 0 and 3 set, for rectangle units 0 and 3. The shadow list names unit 2
    // once, which brings one multiplier and addend pair.
    ASSERT_EQ(scene.BuildConstants({0x9, shadow, 1, true}), kG575ConstantsOK);
    // The terms follow the order of the groups: the parameter, modelview-projection rows,
    // modelview rows, rectangle scales, clip planes, shadow pair and point pair, 17 in all.
    ASSERT_EQ(scene.info.constantRecordCount, 1u + 4 + 4 + 2 + 2 + 2 + 2);
    struct Expected
    {
        uint8_t source;
        uint32_t offset;
        uint8_t stride;
    };
    // Per-unit vectors are 16 bytes each, so rectangle unit 3 reads at + 48 and shadow unit 2 at +
    // 32. Clip planes start at 14812 with the same step and are addressed by their plane number:
    // plane 4 is at + 64.
    const Expected expected[] = {
        {kG575SourceHostState, 6336, 4},
        {kG575SourceHostState, 6340, 4},
        {kG575SourceHostState, 6344, 4},
        {kG575SourceHostState, 6348, 4},
        {kG575SourceHostState, 6528, 4},
        {kG575SourceHostState, 6532, 4},
        {kG575SourceHostState, 6536, 4},
        {kG575SourceHostState, 6540, 4},
        {kG575SourceContext, ContextVector(offsetof(GLDProgramConstantVectors, rectangleScale)), 1},
        {kG575SourceContext,
         ContextVector(offsetof(GLDProgramConstantVectors, rectangleScale) + 3 * 16), 1},
        {kG575SourceHostState, 14812 + 16, 1},
        {kG575SourceHostState, 14812 + 64, 1},
        {kG575SourceContext,
         ContextVector(offsetof(GLDProgramConstantVectors, depthModeMultiplier) + 2 * 16), 1},
        {kG575SourceContext,
         ContextVector(offsetof(GLDProgramConstantVectors, depthModeAddend) + 2 * 16), 1},
        {kG575SourceContext, ContextVector(offsetof(GLDProgramConstantVectors, viewportScale)), 1},
        {kG575SourceContext, ContextVector(offsetof(GLDProgramConstantVectors, viewportOffset)), 1},
    };
    // Checks the 16 added records, starting after the one parameter. With 17 records in total the
    // 32 registers suffice, so each record's register number equals its index.
    for (uint32_t k = 0; k < 16; ++k)
    {
        const G575ConstantBinding& r = scene.Record(1 + k);
        EXPECT_EQ(r.source, expected[k].source) << k;
        EXPECT_EQ(r.offset, expected[k].offset) << k;
        EXPECT_EQ(r.stride, expected[k].stride) << k;
        EXPECT_EQ(r.convert, 0u) << k;
        EXPECT_EQ(r.placement, kG575PlacementRegister) << k;
        EXPECT_EQ(r.number, 1 + k) << k;
    }
    EXPECT_EQ(scene.program.firstRowRecord[0], 1);
    EXPECT_EQ(scene.program.firstRowRecord[1], 5);
    // These entries are indexed by unit and not by order of addition: unit 3 holds record 10
    // although it was added second, and unit 1, absent from the mask, stays at -1.
    EXPECT_EQ(scene.program.rectangleScaleRecord[0], 9);
    EXPECT_EQ(scene.program.rectangleScaleRecord[3], 10);
    EXPECT_EQ(scene.program.rectangleScaleRecord[1], -1);
    EXPECT_EQ(scene.clipPlanes[1].record, 11);
    EXPECT_EQ(scene.clipPlanes[4].record, 12);
    EXPECT_EQ(scene.program.depthModeRecord[2][0], 13);
    EXPECT_EQ(scene.program.depthModeRecord[2][1], 14);
    EXPECT_EQ(scene.program.flipRecord, -1);
    // Only the first record of the pair is kept; the viewport offset is the one after it, at 16.
    EXPECT_EQ(scene.program.pointRecord, 15);
}

TEST(ConstantTable, FragmentProgramsAddTheFlipAndTheirPointVectorsButNoClipPlanes)
{
    PPStreamBuilder b;
    ShaderTranslationScene scene(b, kGLDStageFragment, kPoints | kFramebufferObject | 0x3);
    // The flip needs this substitute together with the framebuffer object bit in the key, so both
    // are set here.
    scene.program.positionInputSubstitute = 1;
    ASSERT_EQ(scene.BuildConstants(), kG575ConstantsOK);
    // One flip and two point vectors. Planes 0 and 1 are enabled by the 0x3 in the key but add
    // nothing to the count.
    ASSERT_EQ(scene.info.constantRecordCount, 3u);
    EXPECT_EQ(scene.program.flipRecord, 0);
    EXPECT_EQ(scene.Record(0).offset,
              ContextVector(offsetof(GLDProgramConstantVectors, windowPositionFlip)));
    EXPECT_EQ(scene.program.pointRecord, 1);
    EXPECT_EQ(scene.Record(1).offset,
              ContextVector(offsetof(GLDProgramConstantVectors, pointCoverage)));
    EXPECT_EQ(scene.Record(2).offset,
              ContextVector(offsetof(GLDProgramConstantVectors, pointThreshold)));
    // The planes are still numbered for the fragment clipping, with no constant record.
    EXPECT_TRUE(scene.clipPlanes[0].enabled);
    EXPECT_EQ(scene.clipPlanes[1].channelMask, 2u);
    EXPECT_EQ(scene.clipPlanes[1].record, -1);

    // Without the framebuffer object, or without the substitute, no flip.
    scene.info.key = kPoints;
    ASSERT_EQ(scene.BuildConstants(), kG575ConstantsOK);
    EXPECT_EQ(scene.info.constantRecordCount, 2u);
    EXPECT_EQ(scene.program.flipRecord, -1);
}

TEST(ConstantTable, TwoShadowInstructionsOnOneUnitAddFourRecordsAndKeepTheLastPair)
{
    PPStreamBuilder b;
    const uint8_t shadow[] = {1, 1};
    ShaderTranslationScene scene(b, kGLDStageFragment);
    // Records are added per listed instruction, with no merging of equal units: the list {1, 1}
    // gives two pairs.
    ASSERT_EQ(scene.BuildConstants({0, shadow, 2, false}), kG575ConstantsOK);
    ASSERT_EQ(scene.info.constantRecordCount, 4u);
    for (uint32_t r = 0; r < 4; ++r)
    {
        // Even records are multipliers and odd ones addends. The + 16 below selects unit 1.
        const size_t vector = r % 2 == 0 ? offsetof(GLDProgramConstantVectors, depthModeMultiplier)
                                         : offsetof(GLDProgramConstantVectors, depthModeAddend);
        EXPECT_EQ(scene.Record(r).offset, ContextVector(vector + 16)) << r;
    }
    // The second pair, records 2 and 3, replaces the first pair in the entry for unit 1.
    EXPECT_EQ(scene.program.depthModeRecord[1][0], 2);
    EXPECT_EQ(scene.program.depthModeRecord[1][1], 3);
}

TEST(ConstantTable, ClipPlanesAreNumberedFourToARegister)
{
    // Planes 0, 1, 2, 4 and 5: out(15).x, .y, .z, .w and out(16).x; plane 3 is off.
    PPStreamBuilder b;
    ShaderTranslationScene scene(b, kGLDStageVertex, 0x37);
    ASSERT_EQ(scene.BuildConstants(), kG575ConstantsOK);
    // Only enabled planes are counted. The plane at count k gets channel bit 1 << (k % 4) in
    // register 15 + k / 4: plane 4 has k = 3, so mask 8 in register 15, and plane 5 has k = 4, so
    // mask 1 in register 16. With no parameters in the program the record index equals k as well.
    const struct
    {
        bool enabled;
        uint8_t mask;
        uint16_t reg;
        int32_t record;
    } expected[6] = {{true, 1, 15, 0},  {true, 2, 15, 1}, {true, 4, 15, 2},
                     {false, 0, 0, -1}, {true, 8, 15, 3}, {true, 1, 16, 4}};
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(scene.clipPlanes[i].enabled != 0, expected[i].enabled) << i;
        EXPECT_EQ(scene.clipPlanes[i].channelMask, expected[i].mask) << i;
        EXPECT_EQ(scene.clipPlanes[i].reg, expected[i].reg) << i;
        EXPECT_EQ(scene.clipPlanes[i].record, expected[i].record) << i;
    }
    // The source is addressed by the plane number and not by the count: record 3 belongs to plane
    // 4.
    EXPECT_EQ(scene.Record(3).offset, 14812u + 16 * 4);
}

TEST(ConstantTable, MoreThan512BufferSlotsFailAndLeaveNoTable)
{
    // 32 registers, then 512 slots fit and 513 do not.
    for (uint32_t slots : {512u, 513u})
    {
        PPStreamBuilder b;
        for (uint32_t p = 0; p < 32 + slots; ++p)
        {
            // The modulus repeats 64 environment parameters. Equal parameters are not merged, so
            // each one still takes a register or slot of its own, which lets the test reach the
            // limit.
            b.AddParameter(PPParameter::Environment(static_cast<uint16_t>(p % 64)));
        }
        ShaderTranslationScene scene(b, kGLDStageVertex);
        if (slots == 512)
        {
            ASSERT_EQ(scene.BuildConstants(), kG575ConstantsOK);
            EXPECT_EQ(scene.info.constantBufferEntries, 512u);
            // Record 543 is the last one: 32 registers and then slots 0 to 511.
            EXPECT_EQ(scene.Record(543).baseIndex, 511u);
            continue;
        }
        // Measured after the scene is built, so the comparison below covers the failing build
        // alone and shows that it keeps no memory.
        const int64_t before = tSTD::AllocTest::Outstanding();
        EXPECT_EQ(scene.BuildConstants(), kG575ConstantsTooManyBufferEntries);
        EXPECT_EQ(scene.info.constantTable, nullptr);
        EXPECT_EQ(scene.info.constantRecordCount, 0u);
        EXPECT_EQ(scene.info.constantBufferEntries, 0u);
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
    }
}

TEST(ConstantTable, AProgramWithoutConstantsHasNoTable)
{
    PPStreamBuilder b;
    ShaderTranslationScene scene(b, kGLDStageVertex);
    const int64_t before = tSTD::AllocTest::Outstanding();
    ASSERT_EQ(scene.BuildConstants(), kG575ConstantsOK);
    // A null table goes with a count of 0 here even though the build succeeded, so a null table by
    // itself does not mean failure.
    EXPECT_EQ(scene.info.constantTable, nullptr);
    EXPECT_EQ(scene.info.constantRecordCount, 0u);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
}

// A program whose only parameter is malformed, and what makes it so.
struct MalformedCase
{
    const char* name;
    uint8_t stage;
    std::vector<PPParameter> parameters;
    // First and last parameter of each array, both included, as AddParameterArray takes them.
    std::vector<std::pair<uint16_t, uint16_t>> arrays;
    size_t values; // entries of the parameter-value table
    std::vector<uint8_t> shadowUnits;
};

TEST(ConstantTable, ConstantsOutsideTheirSourceAreMalformed)
{
    PPParameter farLiteral = PPParameter::OfKind(kG575PPParamLiteral);
    // The program holds no literals, so index 400 points far beyond the end of its short stream.
    farLiteral.literal = 400;
    // The host state ends at byte 262208. Fragment environment 16383 would start at 4112 + 16383 x
    // 16 = 266240; from the vertex base of 16 it would still fit, so the stage matters. The
    // generic uniform starts at 65535 x 4 = 262140, inside the state, but its components are 28
    // bytes apart and the fourth ends at 262140 + 84 + 4 = 262228, so the bound has to include the
    // stride. The two overlapping arrays share parameter 1.
    const MalformedCase cases[] = {
        {"local beyond the parameter values", kGLDStageVertex, {PPParameter::Local(2)}, {}, 2, {}},
        {"local without parameter values", kGLDStageVertex, {PPParameter::Local(0)}, {}, 0, {}},
        {"environment beyond the host state",
         kGLDStageFragment,
         {PPParameter::Environment(16383)},
         {},
         0,
         {}},
        {"generic uniform beyond the host state",
         kGLDStageVertex,
         {PPParameter::Generic(0xFFFF, 7)},
         {},
         0,
         {}},
        {"literal beyond the stream", kGLDStageVertex, {farLiteral}, {}, 0, {}},
        {"overlapping arrays",
         kGLDStageVertex,
         {PPParameter::Environment(0), PPParameter::Environment(1), PPParameter::Environment(2)},
         {{0, 1}, {1, 2}},
         0,
         {}},
        {"array beyond the parameters",
         kGLDStageVertex,
         {PPParameter::Environment(0)},
         {{0, 1}},
         0,
         {}},
        {"shadow unit 16", kGLDStageFragment, {}, {}, 0, {16}},
    };
    for (const MalformedCase& c : cases)
    {
        PPStreamBuilder b;
        for (const PPParameter& p : c.parameters)
        {
            b.AddParameter(p);
        }
        for (const auto& a : c.arrays)
        {
            b.AddParameterArray(a.first, a.second);
        }
        ShaderTranslationScene scene(b, c.stage, 0, std::vector<GLDHostParameterValue>(c.values));
        // Opening the stream must succeed for each case, which shows that the error comes from
        // building the constants and not from reading the program.
        ASSERT_EQ(scene.openResult, kG575PPOK) << c.name;
        const G575ConstantPrescan prescan{0, c.shadowUnits.data(),
                                          static_cast<uint32_t>(c.shadowUnits.size()), false};
        ::testing::internal::CaptureStdout();
        const int64_t before = tSTD::AllocTest::Outstanding();
        EXPECT_EQ(scene.BuildConstants(prescan), kG575ConstantsMalformed) << c.name;
        const std::string printed = ::testing::internal::GetCapturedStdout();
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the source file name. It must then contain a line break with a
        // two-space indent and end in the six characters of the arrow.
        EXPECT_EQ(printed.rfind("g575_shaderconstants.cpp:", 0), 0u) << c.name << ": " << printed;
        EXPECT_NE(printed.find(":\n  "), std::string::npos) << c.name;
        EXPECT_EQ(printed.substr(printed.size() - 6), " ---> ") << c.name;
        EXPECT_EQ(scene.info.constantTable, nullptr) << c.name;
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), before) << c.name;
    }

    // The bounds themselves are well-formed: the last local of the table, the last
    // environment of a fragment program that fits.
    PPStreamBuilder b;
    b.AddParameter(PPParameter::Local(1));
    // The index works out as 16130. Its offset is 4112 + 16130 x 16 = 262192, and its 16 bytes end
    // exactly at 262208; one more would be outside.
    b.AddParameter(PPParameter::Environment((262208 - 16 - 4112) / 16));
    ShaderTranslationScene scene(b, kGLDStageFragment, 0, std::vector<GLDHostParameterValue>(2));
    EXPECT_EQ(scene.BuildConstants(), kG575ConstantsOK);
}

TEST(ConstantTable, OutOfMemoryLeavesNothing)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            PPStreamBuilder b;
            b.AddParameter(PPParameter::Environment(0));
            b.AddLiteralParameter(1, 2, 3, 4);
            ShaderTranslationScene scene(b, kGLDStageVertex, kPoints);
            // Armed only after the stream and the scene exist, so the failures fall on allocations
            // of the build itself.
            p.Arm();
            const G575ConstantTableResult result = scene.BuildConstants();
            // Disarming comes before the checks, so they run with failures switched off. Its
            // result tells the two outcomes apart: true expects the memory error and an empty
            // table, false a complete build.
            if (p.Disarm())
            {
                EXPECT_EQ(result, kG575ConstantsNoMemory);
                EXPECT_EQ(scene.info.constantTable, nullptr);
                EXPECT_EQ(scene.info.constantRecordCount, 0u);
            }
            else
            {
                EXPECT_EQ(result, kG575ConstantsOK);
                // The environment, the literal and the two point vectors of a vertex program. The
                // literal counts as a record although it is folded.
                EXPECT_EQ(scene.info.constantRecordCount, 4u);
            }
        });
}
} // namespace
