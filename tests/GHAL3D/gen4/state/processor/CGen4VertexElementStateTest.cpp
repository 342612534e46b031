// Tests of the vertex-element derivation of the Gen4 state processors: the fixed layout
// without shaders (header, position, primitive-ID and record rows), the rows of a shader's
// declared inputs (record, ID and default rows), the refusals that leave a field as it was,
// the element count bound, the dirty flag on real changes only, and the element operations
// and vertex-buffer length of family 7 beside those of the other families.
#include <cstring>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"
#include "support/AllocFailure.h"
#include "support/Gen4VertexInputScene.h"

using namespace GHAL3D;
using gfxtest::Gen4VertexInputScene;
using gfxtest::kIid;
using gfxtest::kOne;
using gfxtest::kPid;
using gfxtest::kSrc;
using gfxtest::kVid;
using gfxtest::kZero;
using gfxtest::SElementState;

namespace
{
const unsigned int kFamilies[] = {3, 4, 6, 7};

// Usages and formats the cases use.
constexpr uint32_t kPosition = 1, kPointSize = 7, kColor = 12, kPrimitiveIdUsage = 25, kHeader = 45;
constexpr uint32_t kFloat4 = 5;  // 128 bits, 4 components, hardware 0
constexpr uint32_t kUnorm4 = 88; // 32 bits, 4 components, hardware 192
constexpr uint32_t kFloat1 = 27; // 32 bits, 1 component, hardware 216
constexpr uint32_t kFloat2 = 20; // 64 bits, 2 components, hardware 133

// An element state as the hardware lays it out; the destination is 4 x slot dwords on families 3,
// 4 and 6 and is not written on family 7.
SElementState Row(const Gen4VertexInputScene& s, unsigned int slot, unsigned int format,
                  unsigned int buffer, unsigned int offset, unsigned int c0, unsigned int c1,
                  unsigned int c2, unsigned int c3)
{
    return {offset, format, 1, buffer, s.Family() == 7 ? 0 : 4 * slot, c0, c1, c2, c3};
}

uint32_t Count(const Gen4VertexInputScene& s)
{
    return GetVertexElementCount(s.ctx().Public);
}

// The records of the fixed-layout cases: record 0 the position (four floats from buffer 0 at
// 0), record 1 a colour (hardware format 192 from buffer 0 at 16); a pixel shader that reads
// primitive IDs or not.
void PositionAndColor(Gen4VertexInputScene& s, bool pixelShaderReadsPrimitiveIds)
{
    s.Record(0, kPosition, kFloat4, 0, 0);
    s.Record(1, kColor, kUnorm4, 0, 16);
    s.BindPixelShader(pixelShaderReadsPrimitiveIds);
}

// Every slot from `first` on no longer fetched.
void ExpectInvalidFrom(const Gen4VertexInputScene& s, unsigned int first)
{
    for (unsigned int k = first; k < G4HDL::kVertexElementImageCount; ++k)
    {
        EXPECT_EQ(s.Element(k).valid, 0u) << "slot " << k;
    }
}
} // namespace

// ----- the two vertex sizes -----

// The pipeline query answers the bytes of one API vertex: the enabled records' format sizes
// among the first 18 (a float3 position of 12 bytes and a float4 colour of 16: 28). The size
// stored by the derivation counts 16 bytes per element state instead (header, position, the
// position again and the colour: 64).
TEST(Gen4VertexSize, TheQuerySumsTheRecordsWhileTheStoredSizeCountsElementStates)
{
    for (unsigned int family : kFamilies)
    {
        SCOPED_TRACE(family);
        Gen4VertexInputScene s(family);
        constexpr uint32_t kFloat3 = 13; // 96 bits
        s.Record(0, kPosition, kFloat3, 0, 0);
        s.Record(1, kColor, kFloat4, 0, 12);
        s.Record(2, kColor, kUnorm4, 0, 28, false); // disabled: not counted
        s.Record(18, kColor, kFloat4, 1, 0);        // past the element states: not counted
        ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
        EXPECT_EQ(s.sp().GetVertexSize(), 28u);
        EXPECT_EQ(GetVertexElementVertexSize(s.ctx().Public), 64u);
    }
}

// ----- the fixed layout -----

TEST(Gen4VertexElementState, WithoutShadersTheHeaderAndPositionLeadAndThePositionIsFedTwice)
{
    for (unsigned int family : kFamilies)
    {
        SCOPED_TRACE(family);
        Gen4VertexInputScene s(family);
        PositionAndColor(s, false);
        ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
        EXPECT_EQ(s.Element(0), Row(s, 0, 0, 0, 0, kZero, kZero, kZero, kZero));
        EXPECT_EQ(s.Element(1), Row(s, 1, 0, 0, 0, kSrc, kSrc, kSrc, kSrc));
        EXPECT_EQ(s.Element(2), Row(s, 2, 0, 0, 0, kSrc, kSrc, kSrc, kSrc));
        EXPECT_EQ(s.Element(3), Row(s, 3, 192, 0, 16, kSrc, kSrc, kSrc, kSrc));
        ExpectInvalidFrom(s, 4);
        const SStateProcessorContext& api = s.ctx().Public;
        EXPECT_EQ(Count(s), 4u);
        EXPECT_EQ(GetVertexElementVertexSize(api), 64u);
        EXPECT_EQ(s.sp().GetVertexSize(), 20u) << "the API vertex: 16 + 4 bytes";
        EXPECT_EQ(GetLastFedVertexElementIndex(api), 1u);
        EXPECT_FALSE(HasPrimitiveIdVertexElement(api));
        EXPECT_FALSE(HasVertexHeaderVertexElement(api));
        EXPECT_FALSE(VertexElementsSupplyPointSize(api));
    }
}

TEST(Gen4VertexElementState, APixelShaderReadingPrimitiveIdsGetsItsRowUnlessARecordSuppliesThem)
{
    {
        Gen4VertexInputScene s;
        PositionAndColor(s, true);
        ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
        EXPECT_EQ(s.Element(2), Row(s, 2, 0, 0, 0, kPid, kPid, kPid, kPid));
        EXPECT_EQ(s.Element(3), Row(s, 3, 0, 0, 0, kSrc, kSrc, kSrc, kSrc));
        EXPECT_EQ(s.Element(4), Row(s, 4, 192, 0, 16, kSrc, kSrc, kSrc, kSrc));
        EXPECT_EQ(Count(s), 5u);
        EXPECT_FALSE(HasPrimitiveIdVertexElement(s.ctx().Public));
    }
    {
        // The record of usage 25 is fed at its own place instead.
        Gen4VertexInputScene s;
        PositionAndColor(s, true);
        s.Record(2, kPrimitiveIdUsage, kFloat1, 1, 8);
        ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
        EXPECT_EQ(s.Element(2), Row(s, 2, 0, 0, 0, kSrc, kSrc, kSrc, kSrc));
        EXPECT_EQ(s.Element(3), Row(s, 3, 192, 0, 16, kSrc, kSrc, kSrc, kSrc));
        EXPECT_EQ(s.Element(4), Row(s, 4, 216, 1, 8, kSrc, kZero, kZero, kOne));
        EXPECT_EQ(Count(s), 5u);
        EXPECT_EQ(GetLastFedVertexElementIndex(s.ctx().Public), 2u);
        EXPECT_TRUE(HasPrimitiveIdVertexElement(s.ctx().Public));
    }
}

TEST(Gen4VertexElementState, AHeaderRecordIsFetchedIntoSlotZeroAndGetsNoSlotOfItsOwn)
{
    Gen4VertexInputScene s;
    s.Record(0, kHeader, kFloat2, 2, 32);
    s.Record(1, kPosition, kFloat4, 1, 0);
    ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
    // Four 32-bit floats whatever the record's format.
    EXPECT_EQ(s.Element(0), Row(s, 0, 0, 2, 32, kSrc, kSrc, kSrc, kSrc));
    EXPECT_EQ(s.Element(1), Row(s, 1, 0, 1, 0, kSrc, kSrc, kSrc, kSrc));
    EXPECT_EQ(s.Element(2), Row(s, 2, 0, 1, 0, kSrc, kSrc, kSrc, kSrc));
    ExpectInvalidFrom(s, 3);
    EXPECT_EQ(Count(s), 3u);
    EXPECT_EQ(GetLastFedVertexElementIndex(s.ctx().Public), 1u);
    EXPECT_TRUE(HasVertexHeaderVertexElement(s.ctx().Public));
}

TEST(Gen4VertexElementState, WithoutAPositionRecordSlotOneKeepsWhatItHeld)
{
    Gen4VertexInputScene s;
    uint32_t* slot1 = s.ctx().Hardware.VertexElements.Element[1].DW;
    slot1[0] = 0x0C8A0123;
    slot1[1] = 0x12340056;
    s.Record(0, kColor, kUnorm4, 3, 12);
    s.Record(1, kPointSize, kFloat1, 4, 0);
    ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
    EXPECT_EQ(slot1[0], 0x0C8A0123u);
    EXPECT_EQ(slot1[1], 0x12340056u);
    EXPECT_EQ(s.Element(2), Row(s, 2, 192, 3, 12, kSrc, kSrc, kSrc, kSrc));
    EXPECT_EQ(s.Element(3), Row(s, 3, 216, 4, 0, kSrc, kZero, kZero, kOne));
    EXPECT_EQ(Count(s), 4u);
    EXPECT_TRUE(VertexElementsSupplyPointSize(s.ctx().Public));
}

TEST(Gen4VertexElementState, WithoutShadersOnlyTheFirstEighteenRecordsAreRead)
{
    Gen4VertexInputScene s;
    s.Record(17, kColor, kUnorm4, 2, 40);
    // Past the scanned records: neither the position nor a fed record.
    s.Record(18, kPosition, kFloat4, 1, 0);
    s.Record(33, kColor, kFloat1, 3, 8);
    ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
    EXPECT_EQ(s.Element(2), Row(s, 2, 192, 2, 40, kSrc, kSrc, kSrc, kSrc));
    ExpectInvalidFrom(s, 3);
    EXPECT_EQ(Count(s), 3u);
    EXPECT_EQ(GetLastFedVertexElementIndex(s.ctx().Public), 17u);
    EXPECT_EQ(s.Element(1).valid, 0u) << "slot 1 keeps its cleared content";
}

TEST(Gen4VertexElementState, ComponentControlsFollowTheFormatsComponentCount)
{
    // Formats of 0 to 4 components: 164 (0 components, hardware 320), 27, 20, 13 (hardware
    // 64), 5; format 1 has 4 components but hardware 407.
    struct
    {
        uint32_t format;
        unsigned int hardware, c0, c1, c2, c3;
    } const kCases[] = {
        {164, 320, kZero, kZero, kZero, kZero}, {27, 216, kSrc, kZero, kZero, kOne},
        {20, 133, kSrc, kSrc, kZero, kOne},     {13, 64, kSrc, kSrc, kSrc, kOne},
        {5, 0, kSrc, kSrc, kSrc, kSrc},         {1, 407, kSrc, kSrc, kSrc, kSrc},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.format);
        Gen4VertexInputScene s;
        s.Record(0, kColor, c.format, 0, 4);
        ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
        EXPECT_EQ(s.Element(2), Row(s, 2, c.hardware, 0, 4, c.c0, c.c1, c.c2, c.c3));
    }
}

// ----- the rows of a shader's inputs -----

TEST(Gen4VertexElementState, AVertexShaderTakesARowPerDeclaredInputInRegisterOrder)
{
    Gen4VertexInputScene s;
    s.Record(0, kPosition, kFloat4, 0, 0);
    s.Record(1, kColor, kUnorm4, 1, 16);
    s.Record(2, kPointSize, kFloat1, 2, 20);
    s.BindVertexShader({{0, kPosition, SHADER_MASK_XYZW}, {2, kPointSize, SHADER_MASK_X}});
    ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
    EXPECT_EQ(s.Element(0), Row(s, 0, 0, 0, 0, kSrc, kSrc, kSrc, kSrc));
    EXPECT_EQ(s.Element(1), Row(s, 1, 216, 2, 20, kSrc, kZero, kZero, kOne));
    ExpectInvalidFrom(s, 2);
    EXPECT_EQ(Count(s), 2u);
    EXPECT_EQ(GetVertexElementVertexSize(s.ctx().Public), 32u);
    EXPECT_EQ(GetLastFedVertexElementIndex(s.ctx().Public), 2u);
    EXPECT_TRUE(VertexElementsSupplyPointSize(s.ctx().Public));
}

TEST(Gen4VertexElementState, IdInputsAndDisabledRecordsGetConstantRowsThatNeverFail)
{
    Gen4VertexInputScene s;
    // Records 1 to 3 could not be fetched (format 12, buffer 20, offset 4000); the rows that
    // stand for them read none of their fields.
    s.Record(0, kPosition, kFloat4, 0, 0);
    s.Record(1, kColor, 12, 20, 4000);
    s.Record(2, kColor, 12, 20, 4000);
    s.Record(3, kColor, 12, 20, 4000, false);
    s.BindVertexShader({{0, kPosition, SHADER_MASK_XYZW},
                        {1, 26, SHADER_MASK_X},
                        {2, 24, SHADER_MASK_X},
                        {2, 26, SHADER_MASK_Z},
                        {2, 24, SHADER_MASK_Y},
                        {3, kColor, SHADER_MASK_XYZW}});
    ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
    EXPECT_EQ(s.Element(1), Row(s, 1, 215, 0, 0, kIid, kZero, kZero, kZero));
    // Channels y and z ask for different IDs: the later channel (z) decides.
    EXPECT_EQ(s.Element(2), Row(s, 2, 215, 0, 0, kIid, kZero, kZero, kZero));
    EXPECT_EQ(s.Element(3), Row(s, 3, 0, 0, 0, kZero, kZero, kZero, kOne));
    EXPECT_EQ(Count(s), 4u);
    EXPECT_EQ(GetLastFedVertexElementIndex(s.ctx().Public), 0u) << "only record 0 was fed";

    Gen4VertexInputScene v;
    v.BindVertexShader({{0, 24, SHADER_MASK_W}});
    ASSERT_EQ(v.sp().SetVertexElementState(), 1u);
    EXPECT_EQ(v.Element(0), Row(v, 0, 215, 0, 0, kVid, kZero, kZero, kZero));
}

TEST(Gen4VertexElementState, AVertexShaderWithoutInputsGetsOneDefaultRow)
{
    Gen4VertexInputScene s;
    s.Record(0, kPosition, kFloat4, 3, 64);
    s.BindVertexShader({});
    ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
    EXPECT_EQ(s.Element(0), Row(s, 0, 0, 0, 0, kZero, kZero, kZero, kOne));
    ExpectInvalidFrom(s, 1);
    EXPECT_EQ(Count(s), 1u);
    EXPECT_EQ(GetVertexElementVertexSize(s.ctx().Public), 16u);
    EXPECT_EQ(GetLastFedVertexElementIndex(s.ctx().Public), 0u);
}

TEST(Gen4VertexElementState, AGeometryShaderFeedsWithoutAVertexShaderAndReadsNoRecordPast33)
{
    Gen4VertexInputScene s;
    s.Record(0, kColor, kUnorm4, 0, 8);
    s.Record(33, kColor, kFloat4, 5, 48);
    // Register 40 lies past the records: the loop stops at record 33, which is not declared.
    s.BindGeometryShader(10, {{0, kColor, SHADER_MASK_XYZW}, {40, kColor, SHADER_MASK_XYZW}}, true);
    ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
    // The geometry shader reads primitive IDs: its row comes first.
    EXPECT_EQ(s.Element(0), Row(s, 0, 0, 0, 0, kPid, kPid, kPid, kPid));
    EXPECT_EQ(s.Element(1), Row(s, 1, 192, 0, 8, kSrc, kSrc, kSrc, kSrc));
    ExpectInvalidFrom(s, 2);
    EXPECT_EQ(Count(s), 2u);

    // A declared register 33 reads the last record.
    Gen4VertexInputScene t;
    t.Record(33, kColor, kFloat4, 5, 48);
    t.BindGeometryShader(10, {{33, kColor, SHADER_MASK_XYZW}});
    ASSERT_EQ(t.sp().SetVertexElementState(), 1u);
    EXPECT_EQ(t.Element(0), Row(t, 0, 0, 5, 48, kSrc, kSrc, kSrc, kSrc));
    EXPECT_EQ(Count(t), 1u);
    EXPECT_EQ(GetLastFedVertexElementIndex(t.ctx().Public), 33u);
}

TEST(Gen4VertexElementState, WithBothShadersTheVertexShaderFeedsAndTheGeometryShaderTakesIds)
{
    Gen4VertexInputScene s;
    s.Record(0, kColor, kUnorm4, 0, 8);
    s.Record(1, kColor, kFloat4, 5, 48);
    s.BindGeometryShader(10, {{0, kColor, SHADER_MASK_XYZW}}, true);
    s.BindVertexShader({{1, kColor, SHADER_MASK_XYZW}});
    s.BindPixelShader(false);
    ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
    EXPECT_EQ(s.Element(0), Row(s, 0, 0, 0, 0, kPid, kPid, kPid, kPid));
    EXPECT_EQ(s.Element(1), Row(s, 1, 0, 5, 48, kSrc, kSrc, kSrc, kSrc));
    EXPECT_EQ(Count(s), 2u);
    EXPECT_EQ(GetLastFedVertexElementIndex(s.ctx().Public), 1u);
}

// ----- refusals -----

TEST(Gen4VertexElementState, ARefusedFieldKeepsItsValueWhileEveryOtherFieldIsWritten)
{
    // Record 0 first fetches format 13 (hardware 64) from buffer 3 at 100, then is changed.
    struct
    {
        const char* name;
        uint32_t format, buffer, offset;
        unsigned int result;
        unsigned int offsetAfter, formatAfter, bufferAfter; // slot 2 afterwards
    } const kCases[] = {
        {"format 12", 12, 4, 200, 2, 200, 64, 4},
        {"format 34", 34, 4, 200, 2, 200, 64, 4},
        {"format 37", 37, 4, 200, 2, 200, 64, 4},
        {"format 39", 39, 4, 200, 2, 200, 64, 4},
        {"format 168", 168, 4, 200, 2, 200, 64, 4},
        {"format 0xFFFFFFFF", 0xFFFFFFFF, 4, 200, 2, 200, 64, 4},
        {"offset 2047", 13, 4, 2047, 1, 2047, 64, 4},
        {"offset 2048", 13, 4, 2048, 2, 100, 64, 3},
        {"offset 0xFFFFFFFF", 13, 4, 0xFFFFFFFF, 2, 100, 64, 3},
        {"buffer 16", 13, 16, 200, 1, 200, 64, 16},
        {"buffer 17", 13, 17, 200, 2, 100, 64, 3},
        {"buffer 32", 13, 32, 200, 2, 100, 64, 3},
        {"format 5", 5, 4, 200, 1, 200, 0, 4},
    };
    for (unsigned int family : kFamilies)
    {
        for (const auto& c : kCases)
        {
            SCOPED_TRACE(testing::Message() << "family " << family << ", " << c.name);
            Gen4VertexInputScene s(family);
            s.Record(0, kColor, 13, 3, 100);
            s.Record(1, kColor, kUnorm4, 0, 16);
            ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
            s.Record(0, kColor, c.format, c.buffer, c.offset);
            EXPECT_EQ(s.sp().SetVertexElementState(), c.result);
            // The controls follow the new record's component count (0 past the table).
            const unsigned int n = FormatInfo(static_cast<SURFACE_FORMAT>(c.format)).components;
            const SElementState expected =
                Row(s, 2, c.formatAfter, c.bufferAfter, c.offsetAfter, n >= 1 ? kSrc : kZero,
                    n >= 2 ? kSrc : kZero, n >= 3 ? kSrc : kZero,
                    n >= 4   ? kSrc
                    : n >= 1 ? kOne
                             : kZero);
            EXPECT_EQ(s.Element(2), expected);
            // The rest of the derivation still ran.
            EXPECT_EQ(s.Element(3), Row(s, 3, 192, 0, 16, kSrc, kSrc, kSrc, kSrc));
            EXPECT_EQ(Count(s), 4u);
            EXPECT_EQ(GetLastFedVertexElementIndex(s.ctx().Public), 1u);
        }
    }
}

TEST(Gen4VertexElementState, ARefusedPositionOrHeaderFailsTheDerivation)
{
    {
        Gen4VertexInputScene s;
        s.Record(0, kPosition, 12, 0, 0);
        EXPECT_EQ(s.sp().SetVertexElementState(), 2u);
        EXPECT_EQ(Count(s), 3u);
    }
    {
        Gen4VertexInputScene s;
        s.Record(0, kHeader, kFloat4, 17, 0);
        EXPECT_EQ(s.sp().SetVertexElementState(), 2u);
        EXPECT_EQ(s.Element(0).buffer, 0u);
        EXPECT_EQ(s.Element(0).c0, kSrc) << "the controls are still written";
        EXPECT_EQ(Count(s), 2u) << "the position row is counted without a position record";
    }
}

TEST(Gen4VertexElementState, ANineteenthFedRowFailsAndTheCountStopsAtEighteen)
{
    for (unsigned int family : kFamilies)
    {
        SCOPED_TRACE(family);
        Gen4VertexInputScene s(family);
        for (unsigned int i = 0; i < 19; ++i)
        {
            s.Record(i, kColor, kFloat1, 1, 4 * i);
        }
        s.BindGeometryShader(10, {{0, kColor, SHADER_MASK_XYZW},
                                  {1, kColor, SHADER_MASK_XYZW},
                                  {2, kColor, SHADER_MASK_XYZW},
                                  {3, kColor, SHADER_MASK_XYZW},
                                  {4, kColor, SHADER_MASK_XYZW},
                                  {5, kColor, SHADER_MASK_XYZW},
                                  {6, kColor, SHADER_MASK_XYZW},
                                  {7, kColor, SHADER_MASK_XYZW},
                                  {8, kColor, SHADER_MASK_XYZW},
                                  {9, kColor, SHADER_MASK_XYZW},
                                  {10, kColor, SHADER_MASK_XYZW},
                                  {11, kColor, SHADER_MASK_XYZW},
                                  {12, kColor, SHADER_MASK_XYZW},
                                  {13, kColor, SHADER_MASK_XYZW},
                                  {14, kColor, SHADER_MASK_XYZW},
                                  {15, kColor, SHADER_MASK_XYZW},
                                  {16, kColor, SHADER_MASK_XYZW},
                                  {17, kColor, SHADER_MASK_XYZW},
                                  {18, kColor, SHADER_MASK_XYZW}});
        const SGen4StateProcessorContext before = s.ctx();
        EXPECT_EQ(s.sp().SetVertexElementState(), 2u);
        EXPECT_EQ(Count(s), 18u);
        EXPECT_EQ(GetVertexElementVertexSize(s.ctx().Public), 288u);
        for (unsigned int k = 0; k < 18; ++k)
        {
            EXPECT_EQ(s.Element(k), Row(s, k, 216, 1, 4 * k, kSrc, kZero, kZero, kOne)) << k;
        }
        // Nothing past the image was written: the bytes after it are as they were.
        const size_t end = offsetof(SGen4StateProcessorContext, Hardware) +
                           offsetof(G4HDL::S3DStateContext, VertexElements) +
                           sizeof(G4HDL::S3DStateVertexElements);
        const size_t flags = offsetof(SGen4StateProcessorContext, Hardware) +
                             offsetof(G4HDL::S3DStateContext, DirectStateDirtyFlags);
        EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&before) + end,
                              reinterpret_cast<const char*>(&s.ctx()) + end, flags - end),
                  0);
    }
}

// ----- dirty flags -----

TEST(Gen4VertexElementState, OnlyARealChangeMarksTheVertexElements)
{
    Gen4VertexInputScene s;
    PositionAndColor(s, true);
    ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
    EXPECT_TRUE(s.VertexElementsDirty());

    s.ClearDirectStateFlags();
    const G4HDL::S3DStateVertexElements image = s.ctx().Hardware.VertexElements;
    ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
    EXPECT_FALSE(s.VertexElementsDirty()) << "an unchanged layout sends nothing";
    EXPECT_EQ(s.ctx().GetDirectStateDirtyFlags(0), 0u);
    EXPECT_EQ(std::memcmp(&image, &s.ctx().Hardware.VertexElements, sizeof(image)), 0);

    s.Record(1, kColor, kUnorm4, 0, 20);
    ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
    EXPECT_TRUE(s.VertexElementsDirty());
    EXPECT_EQ(s.ctx().GetDirectStateDirtyFlags(0), uint64_t(1) << 32) << "nothing else";
}

TEST(Gen4VertexElementState, TheDerivationsAllocateNothing)
{
    Gen4VertexInputScene s;
    s.Record(0, kPosition, kFloat4, 0, 0);
    s.BindVertexShader({{0, kPosition, SHADER_MASK_XYZW}, {1, 26, SHADER_MASK_X}});
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            EXPECT_EQ(s.sp().SetVertexElementState(), 1u);
            s.sp().ValidateNonorthogonalState();
            s.sp().SetVertexBufferLength(0, nullptr);
            p.Disarm();
        });
    EXPECT_EQ(failed, 0u);
}

// ----- element operations -----

TEST(Gen4VertexElementOperations, DestinationOnFamily7WritesTheControlsAlone)
{
    Gen4VertexInputScene s(7);
    CGen4PrivateStateProcessor& sp = s.sp();
    using namespace G4HDL;
    s.ClearDirectStateFlags();
    EXPECT_TRUE(sp.SetVertexElementDestination(
        5, GFX3DSTATE_VFCOMPONENT_SOURCE, GFX3DSTATE_VFCOMPONENT_ZERO, GFX3DSTATE_VFCOMPONENT_ONE,
        GFX3DSTATE_VFCOMPONENT_PRIMITIVE_ID, 2000));
    EXPECT_EQ(s.ctx().Hardware.VertexElements.Element[5].DW[1], 0x12370000u);
    EXPECT_TRUE(s.VertexElementsDirty());

    s.ClearDirectStateFlags();
    EXPECT_TRUE(sp.SetVertexElementDestination(
        5, GFX3DSTATE_VFCOMPONENT_SOURCE, GFX3DSTATE_VFCOMPONENT_ZERO, GFX3DSTATE_VFCOMPONENT_ONE,
        GFX3DSTATE_VFCOMPONENT_PRIMITIVE_ID, 80));
    EXPECT_FALSE(s.VertexElementsDirty()) << "the controls stand there already";

    const G4HDL::S3DStateVertexElements image = s.ctx().Hardware.VertexElements;
    EXPECT_FALSE(sp.SetVertexElementDestination(
        18, GFX3DSTATE_VFCOMPONENT_ZERO, GFX3DSTATE_VFCOMPONENT_ZERO, GFX3DSTATE_VFCOMPONENT_ZERO,
        GFX3DSTATE_VFCOMPONENT_ZERO, 0));
    EXPECT_EQ(std::memcmp(&image, &s.ctx().Hardware.VertexElements, sizeof(image)), 0);
    EXPECT_FALSE(s.VertexElementsDirty());
}

TEST(Gen4VertexElementOperations, DestinationOnTheOtherFamiliesStoresDwordsUpTo1020Bytes)
{
    using namespace G4HDL;
    for (unsigned int family : {3u, 4u, 6u})
    {
        SCOPED_TRACE(family);
        Gen4VertexInputScene s(family);
        CGen4PrivateStateProcessor& sp = s.sp();
        const uint32_t* dw = s.ctx().Hardware.VertexElements.Element[17].DW;
        EXPECT_TRUE(sp.SetVertexElementDestination(
            17, GFX3DSTATE_VFCOMPONENT_VERTEX_ID, GFX3DSTATE_VFCOMPONENT_INSTANCE_ID,
            GFX3DSTATE_VFCOMPONENT_SOURCE, GFX3DSTATE_VFCOMPONENT_ZERO, 1020));
        EXPECT_EQ(dw[1], 0x561200FFu);
        const uint32_t before = dw[1];
        s.ClearDirectStateFlags();
        EXPECT_FALSE(sp.SetVertexElementDestination(
            17, GFX3DSTATE_VFCOMPONENT_ZERO, GFX3DSTATE_VFCOMPONENT_ZERO,
            GFX3DSTATE_VFCOMPONENT_ZERO, GFX3DSTATE_VFCOMPONENT_ZERO, 1021));
        EXPECT_FALSE(sp.SetVertexElementDestination(
            18, GFX3DSTATE_VFCOMPONENT_ZERO, GFX3DSTATE_VFCOMPONENT_ZERO,
            GFX3DSTATE_VFCOMPONENT_ZERO, GFX3DSTATE_VFCOMPONENT_ZERO, 0));
        EXPECT_EQ(dw[1], before);
        EXPECT_FALSE(s.VertexElementsDirty());
    }
}

TEST(Gen4VertexElementOperations, EveryOperationRefusesASlotPastTheImage)
{
    Gen4VertexInputScene s;
    CGen4PrivateStateProcessor& sp = s.sp();
    EXPECT_EQ(sp.GetVertexElementCapacity(), 18u);
    s.ClearDirectStateFlags();
    const SGen4StateProcessorContext before = s.ctx();
    for (unsigned int k : {18u, 19u, 0xFFFFFFFFu})
    {
        EXPECT_FALSE(sp.SetVertexElementEnable(k, true));
        EXPECT_FALSE(sp.SetVertexElementHardwareFormat(k, 0));
        EXPECT_FALSE(sp.SetVertexElementFormat(k, static_cast<SURFACE_FORMAT>(5)));
        EXPECT_FALSE(sp.SetVertexElementSource(k, 0, 0));
        EXPECT_FALSE(sp.ClearVertexElementSource(k));
    }
    EXPECT_EQ(std::memcmp(&before, &s.ctx(), sizeof(before)), 0);
    // Hardware codes past the capability records are no vertex-fetch formats.
    EXPECT_FALSE(sp.SetVertexElementHardwareFormat(0, 416));
    EXPECT_FALSE(sp.SetVertexElementHardwareFormat(0, 0xFFFFFFFF));
    EXPECT_EQ(std::memcmp(&before, &s.ctx(), sizeof(before)), 0);
}

// ----- vertex-buffer length -----

TEST(Gen4VertexBufferLength, Family7WritesTheEndAddressAndTheNullBit)
{
    for (unsigned int model : {1u, 3u})
    {
        SCOPED_TRACE(model);
        Gen4VertexInputScene s(7, model);
        CGen4PrivateStateProcessor& sp = s.sp();
        uint32_t* dw = s.ctx().Hardware.VertexBuffers.Buffer[4].DW;
        dw[1] = 0x00100000;

        CBufferResource* resource = nullptr;
        ASSERT_EQ(CBufferResource::Create(nullptr, 1, 4096, 0, resource), RETVAL_SUCCESS);
        CVertexBufferState* state = nullptr;
        ASSERT_EQ(CVertexBufferState::Create(12, 0, 100, resource, state), RETVAL_SUCCESS);

        // 100 vertices of 12 bytes.
        dw[0] |= 1u << 13;
        sp.SetVertexBufferLength(4, state);
        EXPECT_EQ(dw[2], 0x00100000u + 1199);
        EXPECT_EQ(dw[0] & (1u << 13), 0u);

        // No state and no resource: an empty buffer.
        sp.SetVertexBufferLength(4, nullptr);
        EXPECT_EQ(dw[2], 0x00100000u);
        EXPECT_NE(dw[0] & (1u << 13), 0u);

        // The resource bound directly as buffer 4.
        sp.SetVertexBuffer(4, resource);
        sp.SetVertexBufferLength(4, nullptr);
        EXPECT_EQ(dw[2], 0x00100000u + 4095);
        EXPECT_EQ(dw[0] & (1u << 13), 0u);
        sp.SetVertexBuffer(4, nullptr);

        // An end past the address space is held at its top.
        dw[1] = 0xFFFFFC00;
        sp.SetVertexBufferLength(4, state);
        EXPECT_EQ(dw[2], 0xFFFFFFFFu);

        // No dirty flag, and no buffer past the image.
        s.ClearDirectStateFlags();
        const SGen4StateProcessorContext before = s.ctx();
        sp.SetVertexBufferLength(4, state);
        sp.SetVertexBufferLength(17, state);
        sp.SetVertexBufferLength(0xFFFFFFFF, nullptr);
        EXPECT_EQ(std::memcmp(&before, &s.ctx(), sizeof(before)), 0);

        CVertexBufferState::Delete(state);
        CBufferResource::Delete(resource);
    }
}

TEST(Gen4VertexBufferLength, OtherDriverModelsAndTheCacheInvalidateWriteNothing)
{
    for (unsigned int model : {0u, 2u})
    {
        SCOPED_TRACE(model);
        Gen4VertexInputScene s(7, model);
        CBufferResource* resource = nullptr;
        ASSERT_EQ(CBufferResource::Create(nullptr, 1, 4096, 0, resource), RETVAL_SUCCESS);
        CVertexBufferState* state = nullptr;
        ASSERT_EQ(CVertexBufferState::Create(12, 0, 100, resource, state), RETVAL_SUCCESS);
        const SGen4StateProcessorContext before = s.ctx();
        s.sp().SetVertexBufferLength(0, state);
        s.sp().SetVertexBufferLength(0, nullptr);
        s.sp().SetVertexBufferCacheInvalidate(0, true);
        EXPECT_EQ(std::memcmp(&before, &s.ctx(), sizeof(before)), 0);
        CVertexBufferState::Delete(state);
        CBufferResource::Delete(resource);
    }
}

// Family 6 carries the vertex-cache invalidate request in dword 0 bit 12 of every buffer it
// binds; the other families have no such bit and leave it clear.
TEST(Gen4VertexBufferCacheInvalidate, Family6WritesBit12IntoEveryBoundBufferOnRequest)
{
    constexpr uint32_t kInvalidate = 1u << 12;
    for (unsigned int family : kFamilies)
    {
        SCOPED_TRACE(family);
        const bool carries = family == 6;
        Gen4VertexInputScene s(family, 1);
        CGen4PrivateStateProcessor& sp = s.sp();
        uint32_t* dw = s.ctx().Hardware.VertexBuffers.Buffer[3].DW;

        // The operation itself: the bit alone, and no buffer past the image.
        dw[0] = 0x00000FFFu;
        sp.SetVertexBufferCacheInvalidate(3, true);
        EXPECT_EQ(dw[0], carries ? 0x00000FFFu | kInvalidate : 0x00000FFFu);
        sp.SetVertexBufferCacheInvalidate(3, false);
        EXPECT_EQ(dw[0], 0x00000FFFu);
        const SGen4StateProcessorContext before = s.ctx();
        sp.SetVertexBufferCacheInvalidate(G4HDL::kVertexBufferImageCount, true);
        EXPECT_EQ(std::memcmp(&before, &s.ctx(), sizeof(before)), 0);

        // Through binding: a bound buffer, settled, then the request.
        CBufferResource* resource = nullptr;
        ASSERT_EQ(CBufferResource::Create(nullptr, 1, 4096, 0, resource), RETVAL_SUCCESS);
        sp.SetVertexBuffer(0, resource);
        sp.SetVertexBufferPitch(0, 16);
        ASSERT_EQ(sp.BindPipeline(), RETVAL_SUCCESS);
        const uint32_t* bound = s.ctx().Hardware.VertexBuffers.Buffer[0].DW;
        EXPECT_EQ(bound[0] & kInvalidate, 0u) << "no request yet";
        s.ClearDirectStateFlags();
        sp.SetVertexCacheInvalidateEnable(true);
        ASSERT_EQ(sp.BindPipeline(), RETVAL_SUCCESS);
        EXPECT_EQ(bound[0] & kInvalidate, carries ? kInvalidate : 0u);
        EXPECT_EQ(bound[0] & 0xFFFu, 16u) << "the pitch stays";
        EXPECT_EQ(s.ctx().IsDirectStateDirty(DIRECT_STATE_DIRTY_VERTEX_BUFFER), carries);
        EXPECT_EQ(s.ctx().Hardware.VertexBuffers.Buffer[1].DW[0] & kInvalidate, 0u)
            << "a buffer without resource keeps the default state";
        sp.SetVertexBuffer(0, nullptr);
        CBufferResource::Delete(resource);
    }
}
