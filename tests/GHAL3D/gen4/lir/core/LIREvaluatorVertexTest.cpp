// Tests of the LIR evaluator's vertex-stage opcodes on hand-made LIR with hand-computed
// results: the point-size conversion into the header's fixed-point form (three fraction bits
// from bit 8, rounded to nearest by the added half, negative sizes 0) for both vertices of a
// thread, and the URB write recorded with its offset, last-write flag and operand values.
#include <cstring>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4VSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4VSWriteURBInstruction.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"

using namespace GHAL3D;
using lirtest::CLIREvaluator;

namespace
{
const PLATFORM kFamily7 = {10, 7, 7};

uint32_t Bits(float f)
{
    uint32_t b = 0;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}
} // namespace

TEST(LIREvaluatorVertex, PointSizeToFixedPointReadsTheSwizzledChannelOfEachVertex)
{
    lirtest::BuiltGraph g;
    CGen4VSALUInstruction* fix = nullptr;
    ASSERT_EQ(
        CGen4VSALUInstruction::Create(kFamily7, GEN4_VSIL_OPCODE_POINTSIZEFLOATTOFIXED, 8, fix),
        1u);
    fix->SetRegDestination(0, 0, 20);
    fix->SetRegSource(0, 0, 10);
    fix->SetRegSourceSwizzle(0, SShaderSwizzle(0x55)); // channel y
    ASSERT_EQ(g.list.get()->AddInstruction(fix), 1u);
    g.Build();
    ASSERT_EQ(g.result, 1u);
    CLIREvaluator e(8);
    // Vertex 0's y 1.0, vertex 1's y 2.3; x, z, w other values.
    e.SetRegisterFloat(10, {9.0f, 1.0f, 7.0f, 5.0f, 3.0f, 2.3f, -1.0f, 0.0f});
    ASSERT_TRUE(e.Run(*g.graph)) << e.Error();
    for (unsigned int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(e.Lane(20, c), 8u << 8);      // 1.0 * 8 + 0.5 -> 8
        EXPECT_EQ(e.Lane(20, 4 + c), 18u << 8); // 2.3 * 8 + 0.5 = 18.9 -> 18
    }
    // Negative and NaN sizes give 0; half a fraction step rounds up.
    e.SetRegisterFloat(10, {0, -3.0f, 0, 0, 0, 0.0625f, 0, 0});
    ASSERT_TRUE(e.Run(*g.graph)) << e.Error();
    EXPECT_EQ(e.Lane(20, 0), 0u);
    EXPECT_EQ(e.Lane(20, 4), 1u << 8);
    CLIREvaluator::CRegister nan{};
    nan[1] = 0x7FC00000u;
    e.SetRegister(10, nan);
    ASSERT_TRUE(e.Run(*g.graph)) << e.Error();
    EXPECT_EQ(e.Lane(20, 0), 0u);
}

TEST(LIREvaluatorVertex, URBWritesAreRecordedWithTheirFields)
{
    lirtest::BuiltGraph g;
    for (unsigned int m = 0; m < 2; ++m)
    {
        CGen4VSWriteURBInstruction* w = nullptr;
        ASSERT_EQ(
            CGen4VSWriteURBInstruction::Create(kFamily7, GEN4_VSIL_OPCODE_WRITEURB, 8, 2 - m, w),
            1u);
        w->SetRegSource(0, 0, 11);
        if (m == 0)
        {
            w->SetRegSource(1, 0, 12);
        }
        w->SetRegSource(2 - m, 0, 1);
        w->SetURBOffset(m == 0 ? 0 : 1);
        w->SetLastWrite(m == 1);
        ASSERT_EQ(g.list.get()->AddInstruction(w), 1u);
    }
    g.Build();
    ASSERT_EQ(g.result, 1u);
    CLIREvaluator e(8);
    e.SetRegisterFloat(11, {1, 2, 3, 4, 5, 6, 7, 8});
    e.SetRegister(12, {10, 11, 12, 13, 14, 15, 16, 17});
    ASSERT_TRUE(e.Run(*g.graph)) << e.Error();
    ASSERT_EQ(e.URBWrites().size(), 2u);
    ASSERT_EQ(e.Outputs().size(), 2u);
    const CLIREvaluator::SURBWrite& first = e.URBWrites()[0];
    EXPECT_EQ(first.urbOffset, 0u);
    EXPECT_FALSE(first.lastWrite);
    ASSERT_EQ(first.message.sources.size(), 3u);
    EXPECT_EQ(first.message.sources[0][5], Bits(6.0f));
    EXPECT_EQ(first.message.sources[1][7], 17u);
    const CLIREvaluator::SURBWrite& second = e.URBWrites()[1];
    EXPECT_EQ(second.urbOffset, 1u);
    EXPECT_TRUE(second.lastWrite);
    EXPECT_EQ(second.message.sources.size(), 2u);
}
