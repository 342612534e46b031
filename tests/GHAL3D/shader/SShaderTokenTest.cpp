// Tests of the shader IR tokens, swizzles, write masks and the opcode property table.
#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>

#include "GHAL3D/shader/SShaderToken.h"

using namespace GHAL3D;

namespace
{
// Pins the exact bit layout of the packed shader tokens and the opcode property table by comparing
// whole words. Each field test writes values wider than their field and then checks the getters,
// the full token value and, where set, the reserved bits, so a setter that spills into its
// neighbour shows up. The steps inside a test share one token and build on each other, so their
// order matters. The table test walks kRows, a second, hand-kept copy of the opcode properties,
// and compares it with what SShaderOpcodeToken reports.
TEST(SShaderToken, DefaultsAndConstants)
{
    EXPECT_EQ(g_cInitShaderOpcodeToken.m_value, 0u);
    // A fresh destination writes all four channels: mask 0xF in bits 20 to 23 gives 0x00F00000.
    EXPECT_EQ(g_cInitShaderDestinationRegisterToken.m_value, 0x00F00000u);
    // The identity swizzle 0xE4 sits in bits 20 to 27, and 0xE4 << 20 is 0x0E400000. The source
    // token is 64 bits wide, so both halves are checked.
    EXPECT_EQ(g_cInitShaderSourceRegisterToken.GetLowWord(), 0x0E400000u);
    EXPECT_EQ(g_cInitShaderSourceRegisterToken.GetHighWord(), 0u);
    EXPECT_EQ(g_cInitShaderSwizzle.m_value, 0xE4u);
    EXPECT_EQ(g_cInitShaderWriteMask.m_value, 0x0Fu);
    EXPECT_EQ(g_cInitRetVal, 1u);

    // A const object with no initializer compiles only while the type supplies its own defaults,
    // so these three declarations also guard that.
    const SShaderOpcodeToken op;
    EXPECT_EQ(op.GetOpcode(), SHADER_OPCODE_NONE);
    EXPECT_EQ(op.GetDestinationRegisterCount(), 0u);
    EXPECT_EQ(op.GetSourceRegisterCount(), 0u);

    const SShaderDestinationRegisterToken dst;
    EXPECT_EQ(dst.m_value, 0x00F00000u);
    EXPECT_EQ(dst.GetWriteMask(), SShaderWriteMask(0x0F));
    EXPECT_TRUE(dst.HasNoEnables());

    const SShaderSourceRegisterToken src;
    EXPECT_EQ(src.m_value, 0x0E400000u);
    EXPECT_EQ(src.GetSwizzle().m_value, 0xE4u);
    EXPECT_TRUE(src.HasNoEnables());
}

TEST(SShaderToken, OpcodeTokenFieldsAreMaskedAndIndependent)
{
    SShaderOpcodeToken t(0xFFF00000u);                      // reserved bits must survive
    t.SetOpcode(static_cast<SHADER_OPCODE>(0x1A5));         // keeps 0xA5
    t.SetComparison(static_cast<SHADER_COMPARISON>(0xE));   // keeps 6
    t.SetConditional(static_cast<SHADER_CONDITIONAL>(0x7)); // keeps 3
    t.SetSync(0x35);                                        // keeps 5
    EXPECT_EQ(t.GetOpcode(), 0xA5u);
    EXPECT_EQ(t.GetComparison(), 6u);
    EXPECT_EQ(t.GetConditional(), 3u);
    EXPECT_EQ(t.GetSync(), 5u);
    EXPECT_FALSE(t.GetPartialPrecisionEnable());
    EXPECT_FALSE(t.GetPredicateEnable());
    EXPECT_FALSE(t.GetCommentEnable());
    // From the top: reserved 0xFFF, sync 5 in bits 16 to 19, then 0x1E00, which is conditional 3
    // in bits 11 and 12 (0x1800) plus comparison 6 in bits 8 to 10 (0x600), then opcode 0xA5.
    EXPECT_EQ(t.m_value, 0xFFF51EA5u);

    t.SetPartialPrecisionEnable(true);
    t.SetPredicateEnable(true);
    t.SetCommentEnable(true);
    // The three enables fill bits 13 to 15, turning 0x1E into 0xFE.
    EXPECT_EQ(t.m_value, 0xFFF5FEA5u);
    t.SetPredicateEnable(false);
    // Clearing the predicate enable takes away bit 14 alone: 0xFE becomes 0xBE.
    EXPECT_EQ(t.m_value, 0xFFF5BEA5u);
    t.SetSync(0);
    t.SetComparison(SHADER_COMPARISON_NONE);
    // 0xBE loses comparison 6 and becomes 0xB8: two enables and the conditional stay.
    EXPECT_EQ(t.m_value, 0xFFF0B8A5u);
}

TEST(SShaderToken, DestinationTokenFields)
{
    SShaderDestinationRegisterToken t;
    // The number field is 15 bits wide. Bit 15 of 0x8005 already belongs to the register file, so
    // it must be dropped and not carried over.
    t.SetNumber(0x8005);
    EXPECT_EQ(t.GetNumber(), 5u);
    EXPECT_EQ(t.m_value, 0x00F00005u);

    t.SetFile(static_cast<SHADER_REGISTER_FILE>(25));
    EXPECT_EQ(t.GetFile(), 25u);
    EXPECT_EQ(t.m_value & 0x000F8000u, 25u << 15); // bit 15 holds bit 0, bits 16-19 the rest
    EXPECT_EQ(t.GetNumber(), 5u);
    EXPECT_EQ(t.GetWriteMask().m_value, 0x0Fu);
    t.SetFile(static_cast<SHADER_REGISTER_FILE>(0x21)); // keeps 1
    EXPECT_EQ(t.GetFile(), SHADER_REGISTER_FILE_TEMP);
    // File 1 lands in bit 15 (0x8000), and the bits of the earlier file 25 must be gone, which a
    // setter that only ORs would fail.
    EXPECT_EQ(t.m_value, 0x00F08005u);

    t.SetWriteMask(SShaderWriteMask(0x35)); // keeps 5
    EXPECT_EQ(t.GetWriteMask().m_value, 5u);
    EXPECT_EQ(t.m_value, 0x00508005u);

    EXPECT_TRUE(t.HasNoEnables());
    t.SetSaturateEnable(true);
    EXPECT_FALSE(t.HasNoEnables());
    t.SetSaturateEnable(false);
    t.SetIndirectRegisterEnable(true);
    EXPECT_FALSE(t.HasNoEnables());
    t.SetIndirectRegisterEnable(false);
    t.SetIndirectOffsetEnable(true);
    EXPECT_FALSE(t.HasNoEnables());
    // Only the last enable set is left, as bit 26 (0x04000000); the two switched off before it
    // leave no trace.
    EXPECT_EQ(t.m_value, 0x04508005u);
}

TEST(SShaderToken, SourceTokenFields)
{
    // Bits 35 to 63 start as ones and bits 0 to 34 as zeros, so the swizzle has to be set by hand
    // here instead of coming from the default constructor.
    SShaderSourceRegisterToken t(0xFFFFFFF800000000ull); // reserved high bits survive
    t.SetSwizzle(g_cInitShaderSwizzle);
    t.SetNumber(0x8005);
    t.SetFile(static_cast<SHADER_REGISTER_FILE>(25));
    EXPECT_EQ(t.GetNumber(), 5u);
    EXPECT_EQ(t.GetFile(), 25u);
    EXPECT_EQ(t.GetSwizzle().m_value, 0xE4u);
    t.SetSwizzle(SShaderSwizzle(0x11B)); // keeps 0x1B
    EXPECT_EQ(t.GetSwizzle().m_value, 0x1Bu);
    EXPECT_TRUE(t.HasNoEnables());
    // 0x1B << 20 is 0x01B00000, file 25 << 15 is 0xC8000 and the number is 5; with the reserved
    // bits on top they make this value.
    EXPECT_EQ(t.m_value, 0xFFFFFFF801BC8005ull);

    struct Case
    {
        // Member function pointers let one loop check each setter against its own getter and its
        // bit in the 64-bit value.
        void (SShaderSourceRegisterToken::*set)(bool);
        bool (SShaderSourceRegisterToken::*get)() const;
        unsigned bit;
    };
    const Case cases[] = {
        {&SShaderSourceRegisterToken::SetNegateEnable, &SShaderSourceRegisterToken::GetNegateEnable,
         28},
        {&SShaderSourceRegisterToken::SetAbsoluteEnable,
         &SShaderSourceRegisterToken::GetAbsoluteEnable, 29},
        {&SShaderSourceRegisterToken::SetAddressOffsetEnable,
         &SShaderSourceRegisterToken::GetAddressOffsetEnable, 30},
        {&SShaderSourceRegisterToken::SetIndirectRegisterEnable,
         &SShaderSourceRegisterToken::GetIndirectRegisterEnable, 31},
        {&SShaderSourceRegisterToken::SetIndirectOffsetEnable,
         &SShaderSourceRegisterToken::GetIndirectOffsetEnable, 32},
        {&SShaderSourceRegisterToken::SetVertexAccessRegisterEnable,
         &SShaderSourceRegisterToken::GetVertexAccessRegisterEnable, 33},
        {&SShaderSourceRegisterToken::SetVertexAccessOffsetEnable,
         &SShaderSourceRegisterToken::GetVertexAccessOffsetEnable, 34},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bit);
        // Work on a copy, so that each enable starts from a token with no enables and its bit can
        // be compared with t.
        SShaderSourceRegisterToken u = t;
        (u.*c.set)(true);
        EXPECT_TRUE((u.*c.get)());
        EXPECT_FALSE(u.HasNoEnables());
        // The 1 must be 64 bits wide, because the last three enables are bits 32 to 34, beyond a
        // 32-bit shift.
        EXPECT_EQ(u.m_value, t.m_value | (1ull << c.bit));
        (u.*c.set)(false);
        EXPECT_EQ(u.m_value, t.m_value);
    }
}

TEST(SShaderToken, SwizzleAndWriteMask)
{
    SShaderSwizzle s(0xFFFFFF00u);
    s.Replicate(SHADER_CHANNEL_Z);
    EXPECT_EQ(s.m_value, 0xAAu);                 // the whole value is cleared first
    s.Replicate(static_cast<SHADER_CHANNEL>(7)); // low 2 bits
    EXPECT_EQ(s.m_value, 0xFFu);
    EXPECT_TRUE(SShaderSwizzle(0xAA).IsReplicate());
    EXPECT_TRUE(SShaderSwizzle(0x00).IsReplicate());
    EXPECT_FALSE(SShaderSwizzle(0xE4).IsReplicate());
    // 0xA8 is z, z, z with x in channel 0, so a check that skipped the lowest channel would
    // wrongly accept it.
    EXPECT_FALSE(SShaderSwizzle(0xA8).IsReplicate());

    const SShaderSwizzle wzyx(0x1B);
    // Channel i is read from bits 2i and 2i + 1. 0x1B is 00 01 10 11 in binary, so channel 0 is 3
    // (w) and channel 3 is 0 (x).
    EXPECT_EQ(wzyx[0], SHADER_CHANNEL_W);
    EXPECT_EQ(wzyx[1], SHADER_CHANNEL_Z);
    EXPECT_EQ(wzyx[2], SHADER_CHANNEL_Y);
    EXPECT_EQ(wzyx[3], SHADER_CHANNEL_X);
    EXPECT_EQ(wzyx[4], SHADER_CHANNEL_X);                       // out of range reads 0
    EXPECT_TRUE(SShaderSwizzle(0x1E4) == SShaderSwizzle(0xE4)); // low 8 bits only
    EXPECT_TRUE(SShaderSwizzle(0xE5) != SShaderSwizzle(0xE4));

    const SShaderWriteMask m(0x5);
    EXPECT_TRUE(m[0]);
    EXPECT_FALSE(m[1]);
    EXPECT_TRUE(m[2]);
    EXPECT_FALSE(m[3]);
    // Bit 4 is set in the argument, yet channel 4 still reads false: a mask has four channels.
    EXPECT_FALSE(SShaderWriteMask(0xFF)[4]);
    EXPECT_TRUE(SShaderWriteMask(0x15) == SShaderWriteMask(0x5)); // low 4 bits only
    EXPECT_TRUE(SShaderWriteMask(0x6) != SShaderWriteMask(0x5));
}

// The opcode table as the vocabulary lists it: ranges of opcodes sharing their counts and
// type class. 'P' stands for the per-source type class.
struct SRow
{
    // first and last are both inclusive; d and s are the destination and source counts.
    unsigned first, last, d, s;
    // A type class from 0 to 3 shared by every source index, or the character 'P'. That is why it
    // is an int and not a narrower enum.
    int type;
};
// Rows must stay sorted, without gaps or overlaps. Adding an opcode means splitting or extending a
// row here and also updating the ranges and lists in the test below.
const SRow kRows[] = {
    {0, 0, 0, 0, 0},       {1, 1, 1, 1, 1},       {2, 2, 1, 4, 1},     {3, 3, 1, 4, 2},
    {4, 4, 1, 4, 3},       {5, 5, 1, 3, 1},       {6, 6, 1, 4, 1},     {7, 7, 1, 2, 1},
    {8, 10, 1, 1, 1},      {11, 11, 1, 3, 1},     {12, 12, 1, 1, 1},   {13, 18, 1, 2, 1},
    {19, 21, 1, 1, 1},     {22, 22, 1, 3, 1},     {23, 24, 1, 1, 1},   {25, 25, 1, 3, 1},
    {26, 26, 1, 4, 1},     {27, 27, 1, 5, 1},     {28, 28, 1, 4, 1},   {29, 29, 1, 5, 1},
    {30, 30, 1, 3, 1},     {31, 33, 1, 2, 1},     {34, 36, 1, 1, 1},   {37, 37, 1, 2, 1},
    {38, 46, 1, 1, 1},     {47, 47, 2, 1, 1},     {48, 51, 1, 1, 1},   {52, 52, 1, 2, 2},
    {53, 53, 2, 2, 2},     {54, 54, 1, 3, 2},     {55, 56, 1, 2, 2},   {57, 57, 2, 2, 2},
    {58, 58, 1, 1, 2},     {59, 59, 2, 2, 3},     {60, 60, 1, 3, 3},   {61, 62, 1, 2, 3},
    {63, 63, 2, 2, 3},     {64, 65, 1, 1, 1},     {66, 66, 1, 1, 2},   {67, 67, 1, 1, 3},
    {68, 68, 1, 2, 3},     {69, 69, 1, 1, 3},     {70, 74, 1, 2, 3},   {75, 75, 1, 2, 1},
    {76, 76, 1, 2, 2},     {77, 77, 1, 2, 3},     {78, 78, 0, 2, 1},   {79, 79, 0, 2, 2},
    {80, 80, 0, 2, 3},     {81, 81, 0, 1, 3},     {82, 86, 0, 0, 0},   {87, 87, 0, 1, 3},
    {88, 88, 0, 0, 0},     {89, 89, 0, 1, 3},     {90, 90, 0, 2, 1},   {91, 91, 0, 0, 0},
    {92, 92, 0, 1, 3},     {93, 94, 0, 0, 0},     {95, 97, 0, 1, 3},   {98, 99, 0, 0, 0},
    {100, 100, 0, 1, 3},   {101, 102, 0, 0, 0},   {103, 103, 0, 1, 3}, {104, 104, 1, 3, 2},
    {105, 105, 0, 0, 0},   {106, 106, 1, 2, 2},   {107, 108, 1, 3, 1}, {109, 109, 1, 5, 1},
    {110, 111, 1, 3, 1},   {112, 118, 1, 4, 1},   {119, 120, 1, 5, 1}, {121, 123, 1, 2, 3},
    {124, 124, 1, 1, 1},   {125, 125, 1, 1, 3},   {126, 126, 1, 2, 1}, {127, 129, 1, 3, 1},
    {130, 130, 0, 2, 1},   {131, 131, 0, 2, 2},   {132, 132, 0, 2, 3}, {133, 133, 0, 1, 3},
    {134, 136, 0, 0, 0},   {137, 139, 1, 2, 3},   {140, 140, 1, 3, 3}, {141, 141, 1, 2, 3},
    {142, 142, 1, 3, 3},   {143, 145, 1, 2, 3},   {146, 146, 1, 3, 3}, {147, 147, 1, 2, 3},
    {148, 149, 1, 2, 'P'}, {150, 151, 1, 2, 3},   {152, 153, 2, 0, 0}, {154, 158, 2, 2, 3},
    {159, 159, 2, 3, 3},   {160, 161, 2, 2, 'P'}, {162, 163, 2, 2, 3}, {164, 165, 0, 0, 0},
};

bool InList(unsigned op, std::initializer_list<unsigned> list)
{
    for (unsigned v : list)
    {
        if (v == op)
        {
            return true;
        }
    }
    return false;
}

TEST(SShaderToken, OpcodeTableOverEveryOpcode)
{
    // Counts opcodes across rows and so always holds the next opcode expected. Row {8, 10}, for
    // example, must begin when it is 8 and leaves it at 11.
    unsigned covered = 0;
    for (const SRow& row : kRows)
    {
        for (unsigned op = row.first; op <= row.last; ++op, ++covered)
        {
            SCOPED_TRACE(op);
            ASSERT_EQ(op, covered) << "rows must cover 0 to 165 in order";
            SShaderOpcodeToken t;
            t.SetOpcode(static_cast<SHADER_OPCODE>(op));
            EXPECT_EQ(t.GetDestinationRegisterCount(), row.d);
            EXPECT_EQ(t.GetSourceRegisterCount(), row.s);
            // Runs past the largest source count, 5, because the type class is also defined for
            // sources an opcode does not have.
            for (unsigned s = 0; s < 8; ++s)
            {
                // For 'P' rows source 0 has class 3, source 1 class 2 and later ones 0.
                const unsigned expected = row.type == 'P' ? (s == 0   ? 3u
                                                             : s == 1 ? 2u
                                                                      : 0u)
                                                          : unsigned(row.type);
                EXPECT_EQ(t.GetOpcodeType(s), expected) << "source " << s;
            }
            // Flow control is one closed range. It includes 104, even though that opcode has a
            // destination and three sources.
            const bool flow = op >= 78 && op <= 105;
            const bool sample = (op >= 107 && op <= 120) || op == 128 || op == 129;
            const bool label = InList(op, {91, 92, 93});
            const bool comparison = (op >= 2 && op <= 4) || (op >= 75 && op <= 80) || op == 90 ||
                                    (op >= 130 && op <= 132);
            const bool conditional = InList(op, {5, 81, 87, 89, 92, 95, 103, 133});
            EXPECT_EQ(t.IsFlowControl(), flow);
            EXPECT_EQ(t.IsSample(), sample);
            EXPECT_EQ(t.HasLabel(), label);
            EXPECT_EQ(t.HasComparison(), comparison);
            EXPECT_EQ(t.HasConditional(), conditional);
        }
    }
    EXPECT_EQ(covered, 166u);

    // Every opcode byte above 163 reports nothing.
    for (unsigned op = 164; op < 256; ++op)
    {
        // Bits 8 to 15 are all set, so a property query that looked at the comparison, conditional
        // or enable bits instead of the opcode byte would answer true. Opcodes 164 and 165 are
        // covered here a second time.
        const SShaderOpcodeToken t(op | 0x0000FF00u);
        EXPECT_EQ(t.GetDestinationRegisterCount() + t.GetSourceRegisterCount(), 0u) << op;
        EXPECT_EQ(t.GetOpcodeType(0), 0u);
        EXPECT_FALSE(t.HasComparison() || t.HasConditional() || t.HasLabel() || t.IsFlowControl() ||
                     t.IsSample());
    }
}
} // namespace
