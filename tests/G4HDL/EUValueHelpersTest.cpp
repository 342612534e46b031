// Tests of the restricted-float and vector immediates, sub-register and architecture-register
// numbers, the shared-channel-value test and the field access of SEUInstruction.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "G4HDL/DebugHooks.h"
#include "G4HDL/EUValueHelpers.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/shader/SShaderToken.h"

using namespace G4HDL;

namespace
{
// Copies the bytes of the float, so that a test can tell -0.0 (0x80000000) from 0.0 (0), which
// compare equal with ==.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}
} // namespace

TEST(RestrictedFloatTest, EncodesRepresentableValues)
{
    // Example: 15.5 is 1.9375 * 2^3, so its biased exponent is 130, 130 - 124 = 6 and the mantissa
    // bits are 1111, which gives 0x6F. Both zeros are special, since their exponent lies below
    // 124: they take the codes 0x00 and 0x80.
    struct Case
    {
        float value;
        unsigned char code;
    };
    // Codes worked out from sign | (exponent - 124) << 4 | top four mantissa bits.
    const Case cases[] = {
        {1.0f, 0x30},   {-2.5f, 0xC4}, {15.5f, 0x6F},   {-0.0f, 0x80},
        {0.0f, 0x00},   {0.5f, 0x20},  {2.0f, 0x40},    {0.1328125f, 0x01},
        {-15.5f, 0xEF}, {0.25f, 0x10}, {1.9375f, 0x3F}, {8.0f, 0x60},
    };
    for (const Case& c : cases)
    {
        // The start value is none of the expected codes, so a call that returns true without
        // writing the output fails the comparison.
        unsigned char out = 0x5A;
        EXPECT_TRUE(MakeRestrictedf(c.value, out)) << c.value;
        EXPECT_EQ(out, c.code) << c.value;
    }
}

TEST(RestrictedFloatTest, RefusesUnrepresentableValuesAndKeepsOutput)
{
    // The values fail for different reasons. 16.0 needs exponent code 131 - 124 = 7, 0.0625 lies
    // below the smallest exponent, 1.03125 needs a fifth mantissa bit, and 0.125 would encode to
    // 0x00, which already stands for 0.0.
    const float refused[] = {16.0f,
                             0.125f,
                             0.1f,
                             1.03125f,
                             -16.0f,
                             0.0625f,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::denorm_min(),
                             1e30f};
    for (float value : refused)
    {
        unsigned char out = 0x5A;
        EXPECT_FALSE(MakeRestrictedf(value, out)) << value;
        EXPECT_EQ(out, 0x5A) << value;
    }
}

TEST(RestrictedFloatTest, DecodesEveryByteAndRoundTripsEveryAcceptedCode)
{
    float value = 0;
    // Exponent code 7 means 2^(7 + 124 - 127) = 16, and 16 * 1.9375 = 31.
    EXPECT_TRUE(UnpackRestrictedf(value, 0x7F));
    EXPECT_EQ(value, 31.0f); // exponent code 7, which the encoder never produces
    EXPECT_TRUE(UnpackRestrictedf(value, 0x80));
    EXPECT_EQ(Bits(value), 0x80000000u); // -0.0
    EXPECT_TRUE(UnpackRestrictedf(value, 0x00));
    EXPECT_EQ(Bits(value), 0u);
    EXPECT_TRUE(UnpackRestrictedf(value, 0xC4));
    EXPECT_EQ(value, -2.5f);

    // Decoding accepts a wider set than encoding: the 32 codes 0x70 to 0x7F and 0xF0 to 0xFF have
    // a value but no way back. The other 224 must return to the very same byte, so no two of them
    // may share a value that the encoder maps to one code.
    for (unsigned int code = 0; code < 256; ++code)
    {
        UnpackRestrictedf(value, static_cast<unsigned char>(code));
        unsigned char back = 0;
        const bool exponent7 = ((code >> 4) & 7) == 7;
        EXPECT_EQ(MakeRestrictedf(value, back), !exponent7) << code;
        if (!exponent7)
        {
            EXPECT_EQ(back, code) << code;
        }
    }
}

TEST(RestrictedFloatTest, Vec4PacksXLowestAndIsAllOrNothing)
{
    unsigned int out = 0x12345678;
    EXPECT_TRUE(MakeRestrictedVec4f(0.0f, 1.0f, 0.5f, 2.0f, out));
    // Each component takes one byte: 0.0 is 0x00, 1.0 is 0x30, 0.5 is 0x20 and 2.0 is 0x40, from
    // the lowest byte up.
    EXPECT_EQ(out, 0x40203000u);

    out = 0x12345678;
    // The refused component comes last here and first in the next call. With w at fault the three
    // others have already proved encodable, so the output may only be written once all four have
    // passed.
    EXPECT_FALSE(MakeRestrictedVec4f(0.0f, 1.0f, 0.5f, 3.3f, out));
    EXPECT_EQ(out, 0x12345678u);
    EXPECT_FALSE(MakeRestrictedVec4f(16.0f, 1.0f, 0.5f, 2.0f, out));
    EXPECT_EQ(out, 0x12345678u);

    EXPECT_TRUE(MakeRestrictedVec4f(-0.0f, -1.0f, 15.5f, 0.25f, out));
    EXPECT_EQ(out, 0x106FB080u);

    float x, y, z, w;
    // The lower three bytes are those packed above. The top byte 0x7F can only be decoded, never
    // packed, because it holds exponent code 7.
    EXPECT_TRUE(UnpackRestrictedVec4f(x, y, z, w, 0x7F6FB080u));
    EXPECT_EQ(Bits(x), 0x80000000u);
    EXPECT_EQ(y, -1.0f);
    EXPECT_EQ(z, 15.5f);
    EXPECT_EQ(w, 31.0f);
}

TEST(EUValueHelpersTest, SubRegisterNumberAndElementSize)
{
    struct Case
    {
        unsigned int type;
        unsigned int index;
        unsigned int byte;
    };
    // The result is the index times the element size in bytes, so type 2 with index 5 gives 5 * 2
    // = 10. The types 8 and 0xFFFFFFFF have no size and give 0 whatever the index.
    const Case cases[] = {{0, 3, 12}, {1, 1, 4}, {2, 5, 10}, {3, 5, 10}, {4, 7, 7},
                          {5, 9, 9},  {6, 2, 4}, {7, 4, 16}, {8, 1, 0},  {0xFFFFFFFF, 3, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(SubRegisterNumber(static_cast<EU_REGISTER_TYPE>(c.type), c.index), c.byte)
            << c.type;
    }
    EXPECT_EQ(ElementSize(EU_REGISTER_TYPE_HF), 2u);
    EXPECT_EQ(ElementSize(static_cast<EU_REGISTER_TYPE>(9)), 0u);
}

TEST(EUValueHelpersTest, ArchitectureRegisterNumber)
{
    // The kinds are multiples of 0x10, which leaves the low four bits free for the register
    // number.
    for (unsigned int kind = 0; kind <= 0xA0; kind += 0x10)
    {
        EXPECT_EQ(ArchitectureRegisterNumber(static_cast<EU_ARCHITECTURE_REGISTER_TYPE>(kind), 1),
                  kind | 1);
    }
    EXPECT_EQ(ArchitectureRegisterNumber(EU_ARCHITECTURE_REGISTER_TYPE_FLAG, 1), 0x31u);
    // A kind with low bits set, or one past 0xA0, gives 0 and not a mix of kind and number.
    EXPECT_EQ(ArchitectureRegisterNumber(static_cast<EU_ARCHITECTURE_REGISTER_TYPE>(0x35), 1), 0u);
    EXPECT_EQ(ArchitectureRegisterNumber(static_cast<EU_ARCHITECTURE_REGISTER_TYPE>(0xB0), 1), 0u);
}

TEST(EUValueHelpersTest, AllChanShareValue)
{
    struct Case
    {
        uint32_t mask;
        unsigned int values[4];
        bool result;
        unsigned int value; // 99: left untouched
    };
    const Case cases[] = {
        {0xA, {9, 4, 7, 4}, true, 4},   // y and w enabled, both 4
        {0x0, {9, 4, 7, 4}, false, 99}, // nothing enabled
        {0xF, {5, 5, 5, 5}, true, 5},
        {0xB, {5, 5, 6, 7}, false, 5}, // w differs; value set from x first
        {0x4, {1, 2, 3, 4}, true, 3},
        {0xF0, {1, 2, 3, 4}, false, 99}, // only bits above the four channels
    };
    for (const Case& c : cases)
    {
        GHAL3D::SShaderWriteMask mask(c.mask);
        unsigned int values[4] = {c.values[0], c.values[1], c.values[2], c.values[3]};
        unsigned int value = 99;
        EXPECT_EQ(AllChanShareValue(mask, values, value), c.result) << c.mask;
        EXPECT_EQ(value, c.value) << c.mask;
    }
    // A null array gives false and keeps the output, even with all four channels enabled.
    unsigned int value = 99;
    EXPECT_FALSE(AllChanShareValue(GHAL3D::SShaderWriteMask(0xF), nullptr, value));
    EXPECT_EQ(value, 99u);
}

TEST(SEUInstructionTest, FieldsAreMaskedReadModifyWrites)
{
    SEUInstruction inst = {{0xFFFFFFFF, 0, 0x12345678, 0}};
    inst.Set(EU_FIELD_OPCODE, 0x1FF); // 9 bits into a 7-bit field
    EXPECT_EQ(inst.DW[0], 0xFFFFFFFFu);
    inst.Set(EU_FIELD_OPCODE, 0);
    EXPECT_EQ(inst.DW[0], 0xFFFFFF80u); // bit 7 kept
    inst.Set(EU_FIELD_IMMEDIATE, 0xDEADBEEF);
    EXPECT_EQ(inst.DW[3], 0xDEADBEEFu);
    EXPECT_EQ(inst.Get(EU_FIELD_IMMEDIATE), 0xDEADBEEFu);
    // Source 1 has the layout of source 0 one dword higher. Writing 3 clears bits 12:5 of
    // 0xDEADBEEF, which leaves 0xDEADA00F, and then sets 3 << 5 = 0x60.
    inst.Set(EUSourceField(EU_FIELD_SRC_REGISTER_NUMBER, 1), 0x3);
    EXPECT_EQ(inst.DW[3], 0xDEADA06Fu); // bits 108:101 are D3 bits 12:5
    // The plain field is source 0 in DW[2], which the write above must not reach: (0x12345678 >>
    // 5) & 0xFF is 0xB3.
    EXPECT_EQ(inst.Get(EU_FIELD_SRC_REGISTER_NUMBER), 0xB3u);
    // Bit 127 is 3 * 32 + 31, the top bit of DW[3].
    EXPECT_TRUE(inst.GetBit(127));
    inst.SetBit(127, false);
    EXPECT_EQ(inst.DW[3], 0x5EADA06Fu);
    EXPECT_EQ(inst.DW[2], 0x12345678u);
}

TEST(DebugHooksTest, ReturnZeroAndTouchNothing)
{
    const unsigned char record[16] = {};
    const PLATFORM platform = {10, 7, 7};
    const auto model = static_cast<GHAL3D::GHAL3D_DRIVER_MODEL_TYPE>(1);
    EXPECT_EQ(DebugCommand(record, platform, model), 0u);
    EXPECT_EQ(DebugPipeControlStateGen5_75(record, model), 0u);
    EXPECT_EQ(DebugPrimitiveState(record, platform), 0u);
    EXPECT_EQ(DebugMICommand(record), 0u);
    // The last two hooks have no result to compare, so the check is that the calls return.
    DebugSurfaceStateCommand(record, platform, model);
    DebugKernelProgram(record, 16);
}
