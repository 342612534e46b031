// Tests of the interpreter's predication and flags on hand-made images: every Align1 and
// Align16 predicate form on both flag registers, inverted predicates, conditional modifiers on
// results and compares (".o" included), and which channels' flag bits an instruction writes.
#include <limits>

#include <gtest/gtest.h>

#include "EUTestKernel.h"

using namespace G4HDL;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
// The channels of an 8-channel move that wrote r2 (bit c for channel c).
unsigned int WrittenChannels(const CEUInterpreter& eu)
{
    // This relies on r2 being zero before the run and on the move writing a non-zero value, so
    // that a channel held back still reads 0. A case that moved 0, or an interpreter kept from an
    // earlier case, would make the mask meaningless.
    unsigned int mask = 0;
    for (unsigned int c = 0; c < 8; ++c)
    {
        mask |= eu.GRF<uint32_t>(2, c) != 0 ? 1u << c : 0u;
    }
    return mask;
}

// One row of the table: f0.0 and f0.1 are loaded with F00 and F01, the move is predicated on
// f0.FlagSub, and Written is the mask that WrittenChannels must then return.
struct PredicateCase
{
    // Selects the encoder and with it the enumeration Control belongs to. Both enumerations share
    // one plain integer here, so a control of one mode must not be put in a row of the other.
    bool Align16;
    unsigned int Control;
    bool Inverse;
    unsigned int FlagSub;
    uint16_t F00, F01;
    unsigned int Written;
};

// The masks can be worked out by hand. ANY2H on 0x39 (pairs from bit 0 up: 01, 10, 11, 00) turns
// on a whole pair when one of its bits is set, giving 0x3F, while ALL2H keeps the 11 pair alone,
// 0x30. ANYV and ALLV join both flag registers: 0x69 | 0x0F = 0x6F and 0x69 & 0x0F = 0x09.
// Inversion comes after the grouping: ANY4H on 0x10 gives 0xF0, inverted 0x0F. The 16H forms look
// at sixteen bits although eight channels run, so 0x8000 enables all eight and 0x00FF fails
// ALL16H.
const PredicateCase kPredicateCases[] = {
    {false, EU_PREDICATE_CONTROL_ALIGN1_NONE, false, 0, 0x00, 0x00, 0xFF},
    {false, EU_PREDICATE_CONTROL_ALIGN1_NORMAL, false, 0, 0x69, 0x0F, 0x69},
    {false, EU_PREDICATE_CONTROL_ALIGN1_NORMAL, true, 0, 0x69, 0x0F, 0x96},
    {false, EU_PREDICATE_CONTROL_ALIGN1_NORMAL, false, 1, 0x69, 0x0F, 0x0F},
    {false, EU_PREDICATE_CONTROL_ALIGN1_ANYV, false, 0, 0x69, 0x0F, 0x6F},
    {false, EU_PREDICATE_CONTROL_ALIGN1_ALLV, false, 0, 0x69, 0x0F, 0x09},
    {false, EU_PREDICATE_CONTROL_ALIGN1_ANY2H, false, 0, 0x39, 0x00, 0x3F},
    {false, EU_PREDICATE_CONTROL_ALIGN1_ALL2H, false, 0, 0x39, 0x00, 0x30},
    {false, EU_PREDICATE_CONTROL_ALIGN1_ANY4H, false, 0, 0x10, 0x00, 0xF0},
    {false, EU_PREDICATE_CONTROL_ALIGN1_ANY4H, true, 0, 0x10, 0x00, 0x0F},
    {false, EU_PREDICATE_CONTROL_ALIGN1_ALL4H, false, 0, 0x3F, 0x00, 0x0F},
    {false, EU_PREDICATE_CONTROL_ALIGN1_ANY8H, false, 0, 0x80, 0x00, 0xFF},
    {false, EU_PREDICATE_CONTROL_ALIGN1_ALL8H, false, 0, 0x7F, 0x00, 0x00},
    {false, EU_PREDICATE_CONTROL_ALIGN1_ANY16H, false, 1, 0x00, 0x8000, 0xFF},
    {false, EU_PREDICATE_CONTROL_ALIGN1_ALL16H, false, 0, 0xFF, 0x00, 0x00},
    {true, EU_PREDICATE_CONTROL_ALIGN16_NORMAL, false, 0, 0x69, 0x00, 0x69},
    {true, EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_X, false, 0, 0x21, 0x00, 0x0F},
    {true, EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_Y, false, 0, 0x21, 0x00, 0xF0},
    {true, EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_W, true, 0, 0x80, 0x00, 0x0F},
    {true, EU_PREDICATE_CONTROL_ALIGN16_ANY4H, false, 0, 0x20, 0x00, 0xF0},
    {true, EU_PREDICATE_CONTROL_ALIGN16_ALL4H, false, 0, 0xF1, 0x00, 0xF0},
};
} // namespace

TEST(EUInterpreterPredicates, EveryFormChoosesTheChannels)
{
    for (const PredicateCase& c : kPredicateCases)
    {
        SCOPED_TRACE(::testing::Message()
                     << (c.Align16 ? "Align16" : "Align1") << " control " << c.Control
                     << (c.Inverse ? " inverted" : "") << " f0." << c.FlagSub);
        CTestKernel k(7);
        if (c.Align16)
        {
            GHAL3D::CGen4EUInstructionEncoder_Align16& e =
                k.Op16(EU_OPCODE_MOV, 8, R(2, UD), ImmUD(1));
            // The replicate forms take one component's bit for a group of four channels. With f0.0
            // = 0x21 the X bits are bit 0 (set) and bit 4 (clear), so channels 0-3 write; the Y
            // bits 1 and 5 choose channels 4-7 instead.
            e.SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN16(c.Control));
            e.SetPredicateInverse(c.Inverse);
            e.SetFlagRegisterNumber(c.FlagSub);
        }
        else
        {
            GHAL3D::CGen4EUInstructionEncoder_Align1& e =
                k.Op(EU_OPCODE_MOV, 8, R(2, UD), ImmUD(1));
            e.SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1(c.Control));
            e.SetPredicateInverse(c.Inverse);
            e.SetFlagRegisterNumber(c.FlagSub);
        }
        // A new interpreter per case gives WrittenChannels its zeroed r2. The flags can be set
        // before k.Run, which loads the image, because loading leaves the registers as they are.
        CEUInterpreter eu(7);
        eu.SetFlag(0, c.F00);
        eu.SetFlag(1, c.F01);
        ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
        EXPECT_EQ(WrittenChannels(eu), c.Written);
    }
}

TEST(EUInterpreterPredicates, ConditionalModifiersOnResults)
{
    // add (8) null:d r5:d 0:d with r5 = {-2, -1, 0, 1, 2, 0, 5, -5}.
    const struct
    {
        EU_CONDITIONAL_MODIFIER Modifier;
        // Bit c is the condition on channel c. The zeros are in channels 2 and 5, so Z is 0x04 |
        // 0x20 = 0x24 and NZ its complement 0xDB; the positive values in 3, 4 and 6 give G = 0x58,
        // and GE adds the zeros, 0x7C.
        uint16_t Flags;
    } cases[] = {
        {EU_CONDITIONAL_MODIFIER_Z, 0x24}, {EU_CONDITIONAL_MODIFIER_NZ, 0xDB},
        {EU_CONDITIONAL_MODIFIER_G, 0x58}, {EU_CONDITIONAL_MODIFIER_GE, 0x7C},
        {EU_CONDITIONAL_MODIFIER_L, 0x83}, {EU_CONDITIONAL_MODIFIER_LE, 0xA7},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "modifier " << c.Modifier);
        CTestKernel k(7);
        // The null destination leaves the flags as the one result. On add the modifier tests the
        // sum against 0, on cmp it relates the two sources, and adding or comparing with 0 makes
        // one table hold for both.
        k.Op(EU_OPCODE_ADD, 8, Null(D), R(5, D), ImmD(0)).SetConditionalModifier(c.Modifier);
        // The same test on floats through f0.1, as a compare against 0.
        k.Op(EU_OPCODE_CMP, 8, Null(F), R(6, F), Imm(0.0f)).SetConditionalModifier(c.Modifier);
        // Last() is the cmp just added. Without a flag register of its own it would overwrite the
        // add's flags in f0.0.
        k.Last().Set(EU_FIELD_FLAG_SUBREGISTER, 1);
        CEUInterpreter eu(7);
        eu.SetGRF<int32_t>(5, 0, {-2, -1, 0, 1, 2, 0, 5, -5});
        // Channel 5 holds -0.0f, which must compare equal to 0 for the float mask to match the
        // integer one.
        eu.SetGRF<float>(6, 0, {-2, -1, 0, 1, 2, -0.0f, 5, -5});
        ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
        EXPECT_EQ(eu.Flag(0), c.Flags);
        EXPECT_EQ(eu.Flag(1), c.Flags);
    }
}

TEST(EUInterpreterPredicates, OverflowModifierAndSaturatedConditions)
{
    CTestKernel k(7);
    // shl.o: the flag says whether a bit was shifted out of the dword.
    k.Op(EU_OPCODE_SHL, 2, R(2, UD), R(5, UD), ImmUD(1))
        .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_O);
    // add.o of floats: an infinite sum overflows; through f0.1.
    k.Op(EU_OPCODE_ADD, 2, R(3, F), R(6, F), R(6, F))
        .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_O);
    // Keeps this result apart from the add.sat.z that follows, which writes f0.0 again.
    k.Last().Set(EU_FIELD_FLAG_SUBREGISTER, 1);
    // add.sat.z: the condition sees the saturated value (-1 becomes 0).
    GHAL3D::CGen4EUInstructionEncoder_Align1& e =
        k.Op(EU_OPCODE_ADD, 2, R(4, EU_REGISTER_TYPE_UW), R(7, D), ImmD(-1));
    e.SetDstSaturate(true);
    e.SetConditionalModifier(EU_CONDITIONAL_MODIFIER_Z);
    CEUInterpreter eu(7);
    // 0x40000000 shifted left by one still fits (0x80000000), while 0x80000001 loses bit 31 and
    // leaves 2, so the shl sets bit 1 and not bit 0.
    eu.SetGRF<uint32_t>(5, 0, {0x40000000, 0x80000001});
    // 3e38 + 3e38 is above the largest float (about 3.4e38) and becomes infinite; 1 + 1 does not,
    // so f0.1 ends as 0x1.
    eu.SetGRF<float>(6, 0, {3e38f, 1.0f});
    // 0 - 1 is clamped to 0 by the unsigned word destination, 2 - 1 = 1 stays. If the condition
    // saw the sum before clamping, neither channel would count as zero and f0.0 would end as 0.
    eu.SetGRF<int32_t>(7, 0, {0, 2});
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_EQ(eu.GRF<uint32_t>(2, 0), 0x80000000u);
    EXPECT_EQ(eu.GRF<uint32_t>(2, 1), 2u);
    EXPECT_EQ(eu.Flag(1), 0x1u);
    EXPECT_EQ(eu.GRF<uint16_t>(4, 0), 0u);
    EXPECT_EQ(eu.GRF<uint16_t>(4, 1), 1u);
    EXPECT_EQ(eu.Flag(0), 0x1u) << "the add.sat.z rewrote the shl's flags (0x2)";
}

TEST(EUInterpreterPredicates, OnlyRunningChannelsWriteFlags)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CTestKernel k(7);
    // Channels 4-7 are off in the dispatch mask: their flag bits keep 0xA0.
    k.Op(EU_OPCODE_CMP, 8, Null(F), R(5, F), R(5, F))
        .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_Z);
    // Predicated on f0.1 = 0x3 and writing f0.1: channels 2 and 3 keep their bits; NaN is
    // unequal to itself.
    GHAL3D::CGen4EUInstructionEncoder_Align1& e = k.Op(EU_OPCODE_CMP, 4, Null(F), R(6, F), R(6, F));
    e.SetConditionalModifier(EU_CONDITIONAL_MODIFIER_NZ);
    e.SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
    e.SetFlagRegisterNumber(1);
    // NoMask takes the dispatch mask out of play for this compare, so the predicate alone holds
    // channels 2 and 3 back.
    k.Last().Set(EU_FIELD_MASK_CONTROL_NOMASK, 1);
    CEUInterpreter eu(7);
    eu.SetDispatchMask(0x000F);
    eu.SetFlag(0, 0xA0);
    eu.SetFlag(1, 0x3);
    eu.SetGRF<float>(5, 0, {1, nan, 2, 3, 4, 5, 6, 7});
    // Channel 2 is NaN, so without the predicate it would set bit 2 and f0.1 would read 0x5.
    // Channel 1 compares 1 with 1, which clears the bit it had at the start.
    eu.SetGRF<float>(6, 0, {nan, 1, nan, 1});
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_EQ(eu.Flag(0), 0xADu) << "channel 1 (NaN) is not equal to itself";
    EXPECT_EQ(eu.Flag(1), 0x1u) << "the second compare writes f0.1 on channels 0 and 1";
}
