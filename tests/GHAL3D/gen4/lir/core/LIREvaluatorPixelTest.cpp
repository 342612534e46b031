// Tests of the LIR evaluator's pixel-stage opcodes on hand-made LIR with hand-computed results:
// pixel positions and deltas from the subspan origins, the fog factors and the fog blend, the
// front-facing flag, the antialias alpha of both coverage forms, float to unsigned, the
// channel-serial reciprocal and the alpha tests' pixel mask.
#include <cmath>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"

using namespace GHAL3D;
using lirtest::CLIREvaluator;

namespace
{
const PLATFORM kFamily7 = {10, 7, 7};

// Gives the bit pattern of a float, for registers that mix float and integer lanes. The memcpy
// avoids reading the float through a pointer of another type, which the language does not allow.
uint32_t Bits(float f)
{
    uint32_t b = 0;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

// One pixel ALU instruction of the opcode at execution size 16, two registers per value (the
// deltas' pair: four).
void PS(lirtest::BuiltGraph& g, unsigned int opcode,
        const std::function<void(CGen4PSALUInstruction&)>& fill)
{
    // The operands are filled in before the instruction joins the list, and the graph is built
    // later, in RunGraph. A failed ASSERT leaves only this helper, not the test that called it.
    CGen4PSALUInstruction* in = nullptr;
    ASSERT_EQ(CGen4PSALUInstruction::Create(kFamily7, GEN4_PSIL_OPCODE(opcode), 16,
                                            opcode == 8 ? 4 : 2, in),
              1u);
    fill(*in);
    ASSERT_EQ(g.list.get()->AddInstruction(in), 1u);
}

void RunGraph(lirtest::BuiltGraph& g, CLIREvaluator& e)
{
    // Build has to follow the last instruction added, and its result is checked before the graph
    // is dereferenced. The registers must also be set by then, as Run reads them.
    g.Build();
    ASSERT_EQ(g.result, 1u);
    ASSERT_TRUE(e.Run(*g.graph)) << e.Error();
}

// Channel c of the two-register value at `reg`.
float At(const CLIREvaluator& e, unsigned int reg, unsigned int c)
{
    // A register holds eight lanes: channel 13 of the value at 30 is lane 5 of register 31.
    return e.LaneFloat(reg + c / 8, c % 8);
}
} // namespace

TEST(LIREvaluatorPixel, PositionsAndDeltasFromTheSubspanOrigins)
{
    lirtest::BuiltGraph g;
    // Sixteen positions of 16 bits fit in one register, so only one destination is set: pixel c is
    // word c, and pixel 13 the high half of lane 6. Later instructions read registers 20 and 21,
    // so the two position instructions come first.
    PS(g, 2,
       [](CGen4PSALUInstruction& in)
       {
           in.SetRegDestination(0, 0, 20);
           in.SetRegSource(0, 0, 3);
       });
    PS(g, 3,
       [](CGen4PSALUInstruction& in)
       {
           in.SetRegDestination(0, 0, 21);
           in.SetRegSource(0, 0, 3);
       });
    PS(g, 6,
       [](CGen4PSALUInstruction& in)
       {
           in.SetRegDestination(0, 0, 30);
           in.SetRegDestination(0, 1, 31);
           in.SetRegSource(0, 0, 20);
           in.SetRegSource(1, 0, 3);
       });
    PS(g, 8,
       [](CGen4PSALUInstruction& in)
       {
           for (unsigned int j = 0; j < 4; ++j)
           {
               in.SetRegDestination(0, j, 40 + j);
           }
           in.SetRegSource(0, 0, 20);
           in.SetRegSource(1, 0, 21);
           in.SetRegSource(2, 0, 3);
       });
    CLIREvaluator e(16);
    // Origin (4, 6); subspans at (10, 20), (12, 20), (10, 22), (12, 22).
    e.SetRegister(3, {Bits(4.0f), Bits(6.0f), 10u | (20u << 16), 12u | (20u << 16),
                      10u | (22u << 16), 12u | (22u << 16), 0, 0});
    RunGraph(g, e);
    // Pixel 13: subspan 3, place 1 in it: (13, 22).
    EXPECT_EQ(e.Lane(20, 6) >> 16, 13u);
    EXPECT_EQ(e.Lane(21, 6) >> 16, 22u);
    EXPECT_EQ(e.Lane(20, 5) & 0xFFFFu, 10u); // pixel 10: subspan 2, place 2, x + 0
    // 13 - 4 = 9: the delta is the pixel's x less the origin's x.
    EXPECT_FLOAT_EQ(At(e, 30, 13), 9.0f);
    // The interleaved pair: x then y of pixels 0-7, then of pixels 8-15.
    EXPECT_FLOAT_EQ(e.LaneFloat(42, 5), 13.0f - 4.0f);
    EXPECT_FLOAT_EQ(e.LaneFloat(43, 5), 22.0f - 6.0f);
    // Pixel 3 is place 3 of subspan 0, at (10 + 1, 20 + 1), so its y delta is 21 - 6 = 15.
    // Register 41 holds the y values of pixels 0 to 7.
    EXPECT_FLOAT_EQ(e.LaneFloat(41, 3), 21.0f - 6.0f);
}

TEST(LIREvaluatorPixel, FogFactorsAndTheBlend)
{
    // Fog constants: colour (0.5, 0.25, 0.75), alpha reference, c4 = 1, c5 = 0.5, c6 = 2,
    // c7 = 0.5.
    const std::array<float, 8> constants = {0.5f, 0.25f, 0.75f, 0.0f, 1.0f, 0.5f, 2.0f, 0.5f};
    for (unsigned int opcode : {15u, 16u, 17u})
    {
        SCOPED_TRACE(opcode);
        lirtest::BuiltGraph g;
        PS(g, opcode,
           [](CGen4PSALUInstruction& in)
           {
               in.SetRegDestination(0, 0, 30);
               in.SetRegDestination(0, 1, 31);
               in.SetRegSource(0, 0, 10);
               in.SetRegSource(0, 1, 11);
               in.SetRegSource(1, 0, 5);
           });
        CLIREvaluator e(16);
        e.SetRegisterFloat(5, constants);
        e.SetRegisterFloat(10, {-1.0f, 0.5f, 4.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f});
        e.SetRegisterFloat(11, {3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f});
        RunGraph(g, e);
        // The first depth is -1 in the register but 1 here, because the factors use its magnitude.
        // With the sign kept, the linear factor would be 1.5, clamped to 1, instead of 0.5.
        const float z[] = {1.0f, 0.5f, 4.0f, 0.0f};
        for (unsigned int c = 0; c < 4; ++c)
        {
            // Opcode 15 is linear and clamped: depth 4 gives 1 - 2 = -1 and so 0. Opcode 16 is
            // exponential, and 17 squares the scaled depth before the exponential.
            const float expected = opcode == 15 ? std::min(1.0f, std::max(0.0f, 1.0f - 0.5f * z[c]))
                                   : opcode == 16 ? std::exp2(-2.0f * z[c])
                                                  : std::exp2(-(0.5f * z[c]) * (0.5f * z[c]));
            EXPECT_FLOAT_EQ(At(e, 30, c), expected) << c;
        }
        // Channel 8 comes from the second register, with depth 3: the linear form gives 1 - 1.5,
        // clamped to 0, and the squared one has the exponent -(1.5 * 1.5) = -2.25.
        EXPECT_FLOAT_EQ(At(e, 30, 8), opcode == 15   ? 0.0f
                                      : opcode == 16 ? std::exp2(-6.0f)
                                                     : std::exp2(-2.25f));
    }
    lirtest::BuiltGraph g;
    PS(g, 18,
       [](CGen4PSALUInstruction& in)
       {
           in.SetRegDestination(0, 0, 30);
           in.SetRegDestination(0, 1, 31);
           in.SetRegSource(0, 0, 10);
           in.SetRegSource(0, 1, 11);
           in.SetRegSource(1, 0, 12);
           in.SetRegSource(1, 1, 13);
           in.SetRegSource(2, 0, 5);
           // One instruction blends one colour component, and this number picks the fog colour's:
           // component 2 is the 0.75 in the constants.
           in.SetFogComponent(2);
       });
    CLIREvaluator e(16);
    e.SetRegisterFloat(5, constants);
    e.SetRegisterFloat(10, {1.0f, 0.0f, 0.5f, 0, 0, 0, 0, 0});
    e.SetRegisterFloat(12, {0.25f, 1.0f, 0.0f, 0, 0, 0, 0, 0});
    RunGraph(g, e);
    // colour f + (1 - f) fog colour z (0.75).
    EXPECT_FLOAT_EQ(At(e, 30, 0), 0.25f + 0.75f * 0.75f);
    EXPECT_FLOAT_EQ(At(e, 30, 1), 0.0f);
    EXPECT_FLOAT_EQ(At(e, 30, 2), 0.75f);
}

TEST(LIREvaluatorPixel, FaceCoverageAndConversions)
{
    lirtest::BuiltGraph g;
    // This instruction reads register 3 before the coverage instruction after it clears a bit
    // there, so it sees the value as it was set.
    PS(g, 19,
       [](CGen4PSALUInstruction& in)
       {
           in.SetFlagDestination(0, 60);
           in.SetRegSource(0, 0, 3);
       });
    PS(g, 20,
       [](CGen4PSALUInstruction& in)
       {
           in.SetRegDestination(0, 0, 30);
           in.SetRegDestination(0, 1, 31);
           in.SetRegDestination(1, 0, 32);
           in.SetRegSource(0, 0, 7);
           in.SetRegSource(1, 0, 3);
       });
    PS(g, 21,
       [](CGen4PSALUInstruction& in)
       {
           in.SetRegDestination(0, 0, 33);
           in.SetRegDestination(0, 1, 34);
           in.SetRegDestination(1, 0, 35);
           in.SetRegSource(0, 0, 7);
           in.SetRegSource(1, 0, 4);
       });
    PS(g, 22,
       [](CGen4PSALUInstruction& in)
       {
           in.SetRegDestination(0, 0, 36);
           in.SetRegDestination(0, 1, 37);
           in.SetRegSource(0, 0, 10);
           in.SetRegSource(0, 1, 11);
       });
    CGen4CSALUInstruction* rcp = nullptr;
    // The reciprocal belongs to another instruction class, so it can't go through PS and is
    // created and added by hand.
    ASSERT_EQ(CGen4CSALUInstruction::Create(kFamily7, GEN4_CSIL_OPCODE_FRCP, 16, 2, false, rcp),
              1u);
    rcp->SetRegDestination(0, 0, 38);
    rcp->SetRegDestination(0, 1, 39);
    rcp->SetRegSource(0, 0, 10);
    rcp->SetRegSource(0, 1, 11);
    ASSERT_EQ(g.list.get()->AddInstruction(rcp), 1u);
    CLIREvaluator e(16);
    e.SetRegister(3, {0, 0, 0, 0, 0, 0, 0x04000000u, 0}); // front facing; bit 26 set
    e.SetRegister(4, {0, 0, 0, 0, 0, 0, 0x84000000u, 0});
    // Coverage: byte 24 (dword 6) 0xA3; byte 16 (dword 4) 0x33, byte 17 0xFF.
    e.SetRegister(7, {0, 0, 0, 0, 0x0000FF33u, 0, 0x000000A3u, 0});
    e.SetRegisterFloat(10, {255.5f, -1.0f, 0.4f, 2.0f, 0, 0, 0, 0});
    RunGraph(g, e);
    EXPECT_EQ(e.Flag(60) & 0xFFFFu, 0xFFFFu);
    EXPECT_FLOAT_EQ(At(e, 30, 0), 3.0f / 15.0f);
    EXPECT_FLOAT_EQ(At(e, 30, 1), 10.0f / 15.0f);
    EXPECT_FLOAT_EQ(At(e, 33, 0), 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(At(e, 33, 1), 1.0f);
    EXPECT_EQ(e.Lane(3, 6), 0u);          // bit 26 cleared in place
    EXPECT_EQ(e.Lane(4, 6), 0x80000000u); // the other bits stay
    // 255.5 becomes 255, so the conversion truncates where rounding to nearest would give 256. The
    // negative input in the next lane is clamped to 0 rather than wrapped.
    EXPECT_EQ(e.Lane(36, 0), 255u);
    EXPECT_EQ(e.Lane(36, 1), 0u);
    EXPECT_EQ(e.Lane(36, 2), 0u);
    EXPECT_FLOAT_EQ(e.LaneFloat(38, 3), 0.5f);
}

TEST(LIREvaluatorPixel, AlphaTestsKeepThePixelsThatPass)
{
    for (unsigned int opcode : {51u, 52u})
    {
        SCOPED_TRACE(opcode);
        lirtest::BuiltGraph g;
        CGen4CSComparisonInstruction* test = nullptr;
        ASSERT_EQ(
            CGen4CSComparisonInstruction::Create(kFamily7, GEN4_CSIL_OPCODE(opcode), 8, 1, test),
            1u);
        // The sources are the alpha values, the register with the reference in lane 3, and the
        // pixel mask, which the test updates in place.
        test->SetFlagDestination(0, 60);
        test->SetRegSource(0, 0, 10);
        test->SetRegSource(1, 0, 5);
        test->SetRegSource(2, 0, 1);
        test->SetComparison(SHADER_COMPARISON_GE);
        ASSERT_EQ(g.list.get()->AddInstruction(test), 1u);
        CLIREvaluator e(8);
        e.SetRegister(1, {0xFFu, 0, 0, 0, 0, 0, 0, 0});
        if (opcode == 52)
        {
            e.SetRegisterFloat(5, {0, 0, 0, 0.5f, 0, 0, 0, 0});
            e.SetRegisterFloat(10, {0.25f, 0.5f, 0.75f, 1.0f, 0.0f, 0.5f, 0.49f, 0.51f});
        }
        else
        {
            // These integers follow the same pattern around 128 as the floats around 0.5, so both
            // opcodes must leave the same mask.
            e.SetRegister(5, {0, 0, 0, 128u, 0, 0, 0, 0});
            e.SetRegister(10, {64u, 128u, 192u, 255u, 0u, 128u, 127u, 129u});
        }
        RunGraph(g, e);
        // Pixels 1, 2, 3, 5 and 7 reach the reference: 2 + 4 + 8 + 32 + 128 = 0xAE. Pixels 1 and 5
        // equal it, which tells greater or equal from greater.
        EXPECT_EQ(e.PixelMask(1), 0xAEu);
        EXPECT_EQ(e.Outputs().size(), 1u);
    }
}
