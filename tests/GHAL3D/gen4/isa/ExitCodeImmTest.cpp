// Tests of the flow-control immediate in its jump/pop and JIP/UIP forms.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/ExitCodeImm.h"

using namespace GHAL3D;

TEST(ExitCodeImmTest, JumpAndPopForm)
{
    struct Case
    {
        long jump;
        unsigned int pop;
        unsigned int imm;
        long jumpBack; // the jump as the 16-bit field gives it back
        unsigned int popBack;
    };
    const Case cases[] = {
        {-1, 3, 0x3FFFF, -1, 3},        {0, 0, 0, 0, 0},
        {2, 1, 0x10002, 2, 1},          {32767, 15, 0xF7FFF, 32767, 15},
        {-32768, 0, 0x8000, -32768, 0}, {65537, 17, 0x10001, 1, 1}, // both masked to their fields
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SetExitCodeImm(c.jump, c.pop), c.imm) << c.jump;
        long jump = 99;
        unsigned int pop = 99;
        GetExitCodeImm(c.imm, jump, pop);
        EXPECT_EQ(jump, c.jumpBack);
        EXPECT_EQ(pop, c.popBack);
    }
    long jump = 0;
    unsigned int pop = 0;
    GetExitCodeImm(0xFFF0FFFEu, jump, pop); // bits above 19 are not part of either field
    EXPECT_EQ(jump, -2);
    EXPECT_EQ(pop, 0u);
}

TEST(ExitCodeImmTest, JipUipForm)
{
    const unsigned int imm = SetExitCodeImm(-2L, -3L);
    EXPECT_EQ(imm, 0xFFFDFFFEu);
    long jip = 0;
    long uip = 0;
    GetExitCodeImm(static_cast<unsigned long>(imm), jip, uip);
    EXPECT_EQ(jip, -2);
    EXPECT_EQ(uip, -3);

    EXPECT_EQ(SetExitCodeImm(4L, 70000L), 0x11700004u); // 70000 & 0xFFFF = 0x1170
    GetExitCodeImm(0x7FFF8000ul, jip, uip);
    EXPECT_EQ(jip, -32768);
    EXPECT_EQ(uip, 32767);
}
