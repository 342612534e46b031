// Tests of the LIR evaluator fixture on hand-made LIR with hand-computed results: the lane
// model of both families (swizzles, write masks, replicated and non-consecutive operands,
// modifiers, saturate, predicates and their inversion, a destination's previous value), the
// comparisons and flag moves, splits and joins, the constant and buffer loads, structured flow
// control with breaks and continues, calls, phis, the record of outputs and the stop at an
// instruction it does not know.
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4StageILOpcode.h"
#include "GHAL3D/shader/SShaderToken.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/LIRSplitJoinFamilies.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
typedef std::array<float, CLIREvaluator::kLanes> Floats;
typedef CLIREvaluator::CRegister Lanes;

const Floats kOneToEight = {1, 2, 3, 4, 5, 6, 7, 8};

Floats FloatsOf(const CLIREvaluator& e, unsigned int reg)
{
    Floats f{};
    for (unsigned int l = 0; l < CLIREvaluator::kLanes; ++l)
    {
        f[l] = e.LaneFloat(reg, l);
    }
    return f;
}

Lanes LanesOf(const CLIREvaluator& e, unsigned int reg)
{
    Lanes r{};
    for (unsigned int l = 0; l < CLIREvaluator::kLanes; ++l)
    {
        r[l] = e.Lane(reg, l);
    }
    return r;
}

Ins DM(unsigned int opcode, unsigned int executionSize = 8)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT, opcode, executionSize);
}

// Runs the list as one graph; the run must reach its end.
void RunList(CLIREvaluator& e, const std::vector<Ins>& lir)
{
    BuiltGraph b(lir);
    ASSERT_EQ(b.result, 1u);
    ASSERT_TRUE(e.Run(*b.graph)) << e.Error();
}
} // namespace

TEST(LIREvaluator, ChannelParallelOperands)
{
    CLIREvaluator e(8);
    e.SetRegisterFloat(0, kOneToEight);
    e.SetRegisterFloat(1, {10, -20, 30, 40, -50, 60, 70, 80});
    RunList(e, {
                   // x, y of each vertex: r0 through wzyx, minus |r1|.
                   CP(GEN4_CPIL_OPCODE_FADD)
                       .Dst(R(10).Mask("xy"))
                       .Src(R(0).Swizzle("wzyx"))
                       .Src(R(1))
                       .Neg(1)
                       .Abs(1),
                   CP(GEN4_CPIL_OPCODE_FMUL_I).Dst(R(11)).Src(R(0)).Imm(0.25f).Sat(),
                   CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(12)).Src(R(0).Scalar(5)),
                   CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(13)).Src(R(0).Vector(4).Swizzle("yxwz")),
                   // Liveness may narrow a write: the liveness mask counts as the write mask.
                   CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(14).Live("z")).Src(R(0)),
                   CP(GEN4_CPIL_OPCODE_FDP3).Dst(R(15)).Src(R(0)).Src(R(0)),
               });
    EXPECT_EQ(FloatsOf(e, 10), (Floats{4 - 10, 3 - 20, 0, 0, 8 - 50, 7 - 60, 0, 0}));
    EXPECT_EQ(FloatsOf(e, 11), (Floats{0.25f, 0.5f, 0.75f, 1, 1, 1, 1, 1}));
    EXPECT_EQ(FloatsOf(e, 12), (Floats{6, 6, 6, 6, 6, 6, 6, 6}));
    EXPECT_EQ(FloatsOf(e, 13), (Floats{6, 5, 8, 7, 6, 5, 8, 7}));
    EXPECT_EQ(FloatsOf(e, 14), (Floats{0, 0, 3, 0, 0, 0, 7, 0}));
    // 1 + 4 + 9 and 25 + 36 + 49, in every channel of the vertex.
    EXPECT_EQ(FloatsOf(e, 15), (Floats{14, 14, 14, 14, 110, 110, 110, 110}));
}

TEST(LIREvaluator, ComparisonsPredicatesAndPreviousValues)
{
    CLIREvaluator e(8);
    e.SetRegisterFloat(0, kOneToEight);
    e.SetRegisterFloat(1, {0.5f, 5, 2, 9, 4, 7, 6, 10});
    e.SetRegister(17, {100, 101, 102, 103, 104, 105, 106, 107});
    e.SetFlag(31, 0x20);
    RunList(
        e,
        {
            // 1 > 0.5, 3 > 2, 5 > 4 and 7 > 6: channels 0, 2, 4 and 6.
            CPCmp(GEN4_CPIL_OPCODE_FCMP, SHADER_COMPARISON_GT).FlagDst(F(30)).Src(R(0)).Src(R(1)),
            CP(GEN4_CPIL_OPCODE_FMOV).FlagSrc(F(30)).Dst(R(14)).Src(R(1)),
            // Inverted, on the group's channel y: vertex 0 (bit 1 clear) writes,
            // vertex 1 (bit 5 set) does not.
            CP(GEN4_CPIL_OPCODE_FMOV).FlagSrc(F(31).Swizzle("y")).Dst(R(15)).Src(R(0)).Inverse(),
            // The previous value comes from the predicate source; bit 5 writes lane 5.
            CP(GEN4_CPIL_OPCODE_MOV).FlagSrc(F(31)).Dst(R(16)).Src(R(0)).PredSrc(R(17)),
            // Channel-serial: 2 - x >= 0 in the channels below 2 only, the others kept.
            CSCmp(GEN4_CSIL_OPCODE_FCMP_I, SHADER_COMPARISON_LE).FlagDst(F(32)).Src(R(0)).Imm(2.0f),
            CS(GEN4_CSIL_OPCODE_USEL_I).FlagSrc(F(32)).Dst(R(18)).Src(R(17)).Imm(9u),
            CS(GEN4_CSIL_OPCODE_USEL).FlagSrc(F(32)).Dst(R(19)).Src(R(17)).Src(R(0)).Inverse(),
        });
    EXPECT_EQ(e.Flag(30), 0x55u);
    EXPECT_EQ(FloatsOf(e, 14), (Floats{0.5f, 0, 2, 0, 4, 0, 6, 0}));
    EXPECT_EQ(FloatsOf(e, 15), (Floats{1, 2, 3, 4, 0, 0, 0, 0}));
    Lanes old = {100, 101, 102, 103, 104, 105, 106, 107};
    old[5] = FloatBits(6.0f);
    EXPECT_EQ(LanesOf(e, 16), old);
    EXPECT_EQ(e.Flag(32), 0x03u);
    EXPECT_EQ(LanesOf(e, 18), (Lanes{100, 101, 9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(LanesOf(e, 19),
              (Lanes{FloatBits(1.0f), FloatBits(2.0f), 102, 103, 104, 105, 106, 107}));
}

TEST(LIREvaluator, TheCmpnCompareKeepsTheNumberAgainstNaN)
{
    // Pairs (a, b): NaN against a number either way, both NaN, signed zeros, plain order.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CLIREvaluator e(8);
    e.SetRegisterFloat(0, {nan, 1, nan, -0.0f, 0.0f, 2, 3, -1});
    e.SetRegisterFloat(1, {1, nan, nan, 0.0f, -0.0f, 3, 2, -1});
    RunList(
        e,
        {
            CPCmp(GEN4_CPIL_OPCODE_FCMPN, SHADER_COMPARISON_GE).FlagDst(F(30)).Src(R(0)).Src(R(1)),
            CPCmp(GEN4_CPIL_OPCODE_FCMPN, SHADER_COMPARISON_LT).FlagDst(F(31)).Src(R(0)).Src(R(1)),
            CPCmp(GEN4_CPIL_OPCODE_FCMP, SHADER_COMPARISON_GE).FlagDst(F(32)).Src(R(0)).Src(R(1)),
        });
    // Holds where b is NaN (1, 2), fails where only a is (0); otherwise the plain compare.
    EXPECT_EQ(e.Flag(30), 0b11011110u);
    EXPECT_EQ(e.Flag(31), 0b00100110u);
    // The plain compare fails wherever a NaN takes part.
    EXPECT_EQ(e.Flag(32), 0b11011000u);
}

TEST(LIREvaluator, ChannelSerialValuesOfSixteenChannels)
{
    CLIREvaluator e(16);
    e.SetRegisterFloat(2, kOneToEight);
    e.SetRegisterFloat(3, {9, 10, 11, 12, 13, 14, 15, 16});
    e.SetRegisterFloat(4, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    e.SetRegisterFloat(5, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    e.SetRegisterFloat(40, {-1, -1, -1, -1, -1, -1, -1, -1});
    e.SetExecutionMask(0x0F0F);
    BuiltGraph program{
        CS(GEN4_CSIL_OPCODE_FADD, 16).Dst(R(20, 2)).Src(R(2, 2)).Src(R(4, 2)),
        // NoMask writes every channel; saturate clamps to 1.
        CS(GEN4_CSIL_OPCODE_FMUL, 16).Dst(R(22, 2)).Src(R(2, 2)).Src(R(4, 2)).Sat().NoMask(),
        // Registers need not be consecutive: channels 8-15 of the second source
        // come from r40.
        CS(GEN4_CSIL_OPCODE_FADD, 16).Dst(R(24, 2)).Src(R(2, 2)).Src(R({4, 40})),
        Copy(26, 2, 2, 16).NoMask(),
        Copy(28, 2, 2, 16).NoMask(),
    };
    ASSERT_EQ(program.result, 1u);
    // A replicated register feeds all sixteen channels.
    program.list[4]->ConvertSourceToReplicateScalar(0, 2, 3);
    ASSERT_TRUE(e.Run(*program.graph)) << e.Error();
    EXPECT_EQ(FloatsOf(e, 20), (Floats{1.5f, 2.5f, 3.5f, 4.5f, 0, 0, 0, 0}));
    EXPECT_EQ(FloatsOf(e, 21), (Floats{9.5f, 10.5f, 11.5f, 12.5f, 0, 0, 0, 0}));
    EXPECT_EQ(FloatsOf(e, 22), (Floats{0.5f, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(FloatsOf(e, 23), (Floats{1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(FloatsOf(e, 25), (Floats{8, 9, 10, 11, 0, 0, 0, 0}));
    EXPECT_EQ(FloatsOf(e, 27), (Floats{9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(FloatsOf(e, 28), (Floats{4, 4, 4, 4, 4, 4, 4, 4}));
    EXPECT_EQ(FloatsOf(e, 29), (Floats{4, 4, 4, 4, 4, 4, 4, 4}));
    // A one-register operand has no register for channels 8-15.
    CLIREvaluator f(16);
    BuiltGraph b{CS(GEN4_CSIL_OPCODE_FMOV, 16).Dst(R(20, 2)).Src(R(2, 2)), Copy(22, 2, 1, 16)};
    ASSERT_EQ(b.result, 1u);
    EXPECT_FALSE(f.Run(*b.graph));
    EXPECT_EQ(f.Error(),
              "a source operand without the register of channel 8: COPYREG (16) r22 <- r2");
}

TEST(LIREvaluator, FlagMovesReplicationsSplitsAndJoins)
{
    CLIREvaluator e(16);
    e.SetRegister(2, {0, 5, 0, 7, 0, 0, 1, 1});
    e.SetRegister(3, {10, 11, 12, 13, 14, 15, 16, 17});
    e.SetRegister(4, {20, 21, 22, 23, 24, 25, 26, 27});
    e.SetRegister(5, {30, 31, 32, 33, 34, 35, 36, 37});
    e.SetFlag(9, 0x00F1);
    e.SetExecutionMask(0x00FF);
    RunList(e, {
                   DM(GEN4_COMMONIL_OPCODE_REGTOFLAG).FlagDst(F(10)).Src(R(2)),
                   DM(GEN4_COMMONIL_OPCODE_COPYFLAG).FlagDst(F(11)).FlagSrc(F(9)),
                   DM(GEN4_COMMONIL_OPCODE_FLAGTOREG).Dst(R(12)).FlagSrc(F(9)),
                   DM(GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT).Dst(R(13)).Src(R(3).Scalar(6)),
                   DM(GEN4_COMMONIL_OPCODE_REPLICATEVECTOR).Dst(R(14)).Src(R(3).Vector(4)),
                   // A split of a sixteen-channel value in halves, and a join back: channels
                   // 8-15 are off, so only the lanes of the first half move.
                   Split(GEN4_COMMONIL_OPCODE_SPLITREG, 16, 4, 2, 1, {15, 16}),
                   Join(16, 17, 2, 1, {5, 4}),
               });
    EXPECT_EQ(e.Flag(10), 0xCAu);
    EXPECT_EQ(e.Flag(11), 0xF1u);
    EXPECT_EQ(LanesOf(e, 12), (Lanes{1, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(LanesOf(e, 13), (Lanes{16, 16, 16, 16, 16, 16, 16, 16}));
    EXPECT_EQ(LanesOf(e, 14), (Lanes{14, 15, 16, 17, 14, 15, 16, 17}));
    EXPECT_EQ(LanesOf(e, 15), (Lanes{20, 21, 22, 23, 24, 25, 26, 27}));
    EXPECT_EQ(LanesOf(e, 16), (Lanes{}));
    EXPECT_EQ(LanesOf(e, 17), (Lanes{30, 31, 32, 33, 34, 35, 36, 37}));
    EXPECT_EQ(LanesOf(e, 18), (Lanes{}));
}

TEST(LIREvaluator, BlockWritesWithNoChannelRunningDoNotRun)
{
    // No channel runs: the program's block writes store nothing and are not recorded; the
    // allocator's spill and a write without the mask still move their whole registers.
    CLIREvaluator e(8);
    e.SetRegister(4, {11, 12, 13, 14, 15, 16, 17, 18});
    e.SetRegister(6, {64, 0, 0, 0, 0, 0, 0, 0});
    e.SetExecutionMask(0);
    RunList(
        e, {
               DM(GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I).Src(R(2)).Src(R(4)).Imm(1u),
               DM(GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG).Src(R(2)).Src(R(4)).Src(R(6)),
               DM(GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_SPILL_I).Src(R(2)).Src(R(4)).Imm(5u),
               DM(GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I).NoMask().Src(R(2)).Src(R(4)).Imm(3u),
           });
    EXPECT_EQ(e.ScratchDword(8), 0u);   // register 1
    EXPECT_EQ(e.ScratchDword(16), 0u);  // register 2
    EXPECT_EQ(e.ScratchDword(40), 11u); // register 5: the spill
    EXPECT_EQ(e.ScratchDword(31), 18u); // register 3: the write without the mask
    EXPECT_EQ(e.Scratch().size(), 16u);
    ASSERT_EQ(e.Outputs().size(), 1u);
}

TEST(LIREvaluator, ScratchSpillsAndFillsMoveWholeRegisters)
{
    CLIREvaluator e(8);
    e.SetRegister(3, {1, 2, 3, 4, 5, 6, 7, 8});
    e.SetRegister(4, {11, 12, 13, 14, 15, 16, 17, 18});
    e.SetRegister(6, {64, 0, 0, 0, 0, 0, 0, 0}); // a byte offset: register 2 of scratch
    e.SetExecutionMask(0x0F);
    RunList(
        e, {
               // The spill of a two-register value at register 5 of scratch, and its
               // fill into r20, r21; the channels that are off move too.
               DM(GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_SPILL_I).Src(R(2)).Src(R(3, 2)).Imm(5u),
               DM(GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_FILL_I).Dst(R(20, 2)).Src(R(2)).Imm(5u),
               // A block write at a register offset, read back with an immediate one, and
               // a read of scratch nobody wrote.
               DM(GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG).Src(R(2)).Src(R(4)).Src(R(6)),
               DM(GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_I).Dst(R(22)).Src(R(2)).Imm(2u),
               DM(GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG).Dst(R(23)).Src(R(2)).Src(R(6)),
               DM(GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_I).Dst(R(24)).Src(R(2)).Imm(9u),
           });
    EXPECT_EQ(LanesOf(e, 20), (Lanes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(LanesOf(e, 21), (Lanes{11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(LanesOf(e, 22), (Lanes{11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(LanesOf(e, 23), (Lanes{11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(LanesOf(e, 24), (Lanes{}));
    // Register 5 of scratch is dwords 40-47, register 6 48-55, register 2 16-23.
    EXPECT_EQ(e.ScratchDword(40), 1u);
    EXPECT_EQ(e.ScratchDword(55), 18u);
    EXPECT_EQ(e.ScratchDword(16), 11u);
    EXPECT_EQ(e.Scratch().size(), 24u);
    // The block write is an output of the program; the allocator's spill is not.
    ASSERT_EQ(e.Outputs().size(), 1u);
    EXPECT_EQ(e.Outputs()[0].name, "WRITEBLOCKSCRATCHREG");

    // Four-channel code counts half registers and moves four lanes of each.
    CLIREvaluator g(4);
    g.SetRegister(3, {1, 2, 3, 4, 5, 6, 7, 8});
    g.SetRegister(4, {9, 10, 11, 12, 13, 14, 15, 16});
    RunList(g, {
                   DM(GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_SPILL_I, 4)
                       .Src(R(2, 2))
                       .Src(R(3, 2))
                       .Imm(3u),
                   DM(GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_FILL_I, 4)
                       .Dst(R(20, 2))
                       .Src(R(2, 2))
                       .Imm(3u),
               });
    EXPECT_EQ(LanesOf(g, 20), (Lanes{1, 2, 3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(LanesOf(g, 21), (Lanes{9, 10, 11, 12, 0, 0, 0, 0}));
    EXPECT_EQ(g.ScratchDword(12), 1u); // half register 3: bytes 48 on
    EXPECT_EQ(g.ScratchDword(19), 12u);
    EXPECT_EQ(g.Scratch().size(), 8u);

    // The spill of the running channels and the scattered fill, four channels with channel 1
    // off: the same half-register layout, only the running lanes.
    CLIREvaluator s(4);
    s.SetRegister(3, {1, 2, 3, 4, 5, 6, 7, 8});
    s.SetRegister(20, {70, 71, 72, 73, 74, 75, 76, 77});
    s.SetExecutionMask(0xD);
    RunList(s, {
                   DM(GEN4_COMMONIL_OPCODE_WRITESCATTEREDSCRATCHREG, 4)
                       .Src(R(2, 2))
                       .Src(R(3))
                       .Src(R(3))
                       .Imm(3u),
                   DM(GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG_FILL_I, 4)
                       .Dst(R(20))
                       .Src(R(2, 2))
                       .Imm(3u),
               });
    EXPECT_EQ(s.ScratchDword(12), 1u);
    EXPECT_EQ(s.ScratchDword(13), 0u) << "channel 1 does not run";
    EXPECT_EQ(s.ScratchDword(15), 4u);
    EXPECT_EQ(LanesOf(s, 20), (Lanes{1, 71, 3, 4, 74, 75, 76, 77}));
}

TEST(LIREvaluator, DualScratchMessagesMoveSixteenByteBlocks)
{
    CLIREvaluator e(8);
    e.SetRegister(3, {1, 2, 3, 4, 5, 6, 7, 8});
    // Per-half byte offsets in lanes 0 and 4: 64 and 32.
    e.SetRegister(6, {64, 0, 0, 0, 32, 0, 0, 0});
    e.SetScratchDword(8 * 7 + 4, 75);
    e.SetExecutionMask(0x0F);
    RunList(e,
            {
                // Register 1 of scratch: vertex 0's block only (vertex 1 does not run).
                DM(GEN4_COMMONIL_OPCODE_WRITEDUALSCRATCHREG_I).Src(R(2)).Src(R(3)).Imm(1u),
                // At 2 + 64 bytes for vertex 0.
                DM(GEN4_COMMONIL_OPCODE_WRITEDUALSCRATCHREG).Src(R(2)).Src(R(6)).Src(R(3)).Imm(2u),
            });
    EXPECT_EQ(e.ScratchDword(8), 1u);
    EXPECT_EQ(e.ScratchDword(11), 4u);
    EXPECT_EQ(e.ScratchDword(12), 0u);
    EXPECT_EQ(e.ScratchDword(2 * 8 + 16), 1u);
    e.SetExecutionMask(0xFF);
    RunList(e,
            {
                DM(GEN4_COMMONIL_OPCODE_WRITEDUALSCRATCHREG).Src(R(2)).Src(R(6)).Src(R(3)).Imm(2u),
                DM(GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG_I).Dst(R(20)).Src(R(2)).Imm(2u),
                DM(GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG).Dst(R(21)).Src(R(2)).Src(R(6)).Imm(2u),
                DM(GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG_I).Dst(R(22)).Src(R(2)).Imm(7u),
            });
    // Vertex 1's block at 2 x 32 + 16 + 32 bytes: dwords 28-31; register 2 of scratch holds
    // vertex 1's block in its second half (dwords 20-23 nobody wrote) and nothing in its first.
    EXPECT_EQ(e.ScratchDword(28), 5u);
    EXPECT_EQ(LanesOf(e, 20), (Lanes{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(LanesOf(e, 21), (Lanes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(LanesOf(e, 22), (Lanes{0, 0, 0, 0, 75, 0, 0, 0})) << "scratch set before the run";

    // Four channels: 16-byte units; a register-addressed read gives part k the block 16 k
    // bytes on, an immediate read every part the same block.
    CLIREvaluator g(4);
    g.SetRegister(3, {1, 2, 3, 4, 0, 0, 0, 0});
    g.SetRegister(4, {5, 6, 7, 8, 0, 0, 0, 0});
    g.SetRegister(6, {16, 0, 0, 0, 0, 0, 0, 0});
    RunList(g,
            {
                DM(GEN4_COMMONIL_OPCODE_WRITEDUALSCRATCHREG_I, 4).Src(R(2, 2)).Src(R(3)).Imm(3u),
                DM(GEN4_COMMONIL_OPCODE_WRITEDUALSCRATCHREG, 4)
                    .Src(R(2, 2))
                    .Src(R(6))
                    .Src(R(4))
                    .Imm(3u),
                DM(GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG_I, 4).Dst(R(20, 2)).Src(R(2, 2)).Imm(4u),
                DM(GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG, 4)
                    .Dst(R(22, 2))
                    .Src(R(2, 2))
                    .Src(R(6))
                    .Imm(2u),
            });
    EXPECT_EQ(g.ScratchDword(12), 1u);
    EXPECT_EQ(g.ScratchDword(16), 5u);
    EXPECT_EQ(LanesOf(g, 20), (Lanes{5, 6, 7, 8, 0, 0, 0, 0}));
    EXPECT_EQ(LanesOf(g, 21), (Lanes{5, 6, 7, 8, 0, 0, 0, 0}));
    EXPECT_EQ(LanesOf(g, 22), (Lanes{1, 2, 3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(LanesOf(g, 23), (Lanes{5, 6, 7, 8, 0, 0, 0, 0}));
}

TEST(LIREvaluator, ConstantAndBufferLoads)
{
    CLIREvaluator e(8);
    std::vector<uint32_t> constants;
    for (uint32_t d = 0; d < 64; ++d)
    {
        constants.push_back(1000 + d);
    }
    e.SetConstants(2, constants);
    e.SetBuffer(3, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33});
    e.SetRegister(5, {32, 0, 0, 0, 0, 0, 0, 0}); // a byte offset
    e.SetRegister(6, {2, 9, 9, 9, 1, 9, 9, 9});  // element indexes per vertex
    BuiltGraph b{
        DM(GEN4_COMMONIL_OPCODE_LOADSCATTEREDCONSTANT_I).Dst(R(10)).Src(R(1).Swizzle("x")).Imm(3u),
        DM(GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT_I).Dst(R(11, 2)).Src(R(1)).Imm(2u),
        DM(GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT).Dst(R(13)).Src(R(1)).Src(R(5)).Imm(1u),
        DM(GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT_I).Dst(R(14)).Src(R(1)).Imm(4u).Imm(6u),
        Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE, GEN4_CPIL_OPCODE_LOAD, 8)
            .Dst(R(15))
            .Src(R(6))
            .Src(R(1))
            .Resource(3),
        Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE, GEN4_CPIL_OPCODE_LOAD_MERGED, 8)
            .Dst(R(16, 4))
            .Src(R(6).Swizzle("x"))
            .Src(R(1))
            .Imm(0u)
            .Imm(1u)
            .Imm(2u)
            .Imm(0u)
            .Resource(3),
    };
    ASSERT_EQ(b.result, 1u);
    // The loads read constant buffer 2; the dual load is the pixel-shader form.
    for (unsigned int i = 0; i < 4; ++i)
    {
        static_cast<CGen4CommonDataMovementInstruction*>(b.list[i])->SetConstantBufferIndex(2);
    }
    static_cast<CGen4CommonDataMovementInstruction*>(b.list[3])->SetInPixelShader(true);
    ASSERT_TRUE(e.Run(*b.graph)) << e.Error();
    // Component 0 + 4 x 3.
    EXPECT_EQ(LanesOf(e, 10), (Lanes{1012, 1012, 1012, 1012, 1012, 1012, 1012, 1012}));
    // Two registers from constant 2 (dword 8) on.
    EXPECT_EQ(LanesOf(e, 11), (Lanes{1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015}));
    EXPECT_EQ(LanesOf(e, 12), (Lanes{1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023}));
    // Byte 32 + 16 x 1: dword 12.
    EXPECT_EQ(LanesOf(e, 13), (Lanes{1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019}));
    // Constant 4 for the first half, constant 6 for the second.
    EXPECT_EQ(LanesOf(e, 14), (Lanes{1016, 1017, 1018, 1019, 1024, 1025, 1026, 1027}));
    // Element 2 for vertex 0, element 1 for vertex 1.
    EXPECT_EQ(LanesOf(e, 15), (Lanes{20, 21, 22, 23, 10, 11, 12, 13}));
    // Register c holds channel c of the elements index + 0, + 1, + 2, + 0.
    EXPECT_EQ(LanesOf(e, 16), (Lanes{20, 30, 0, 20, 10, 20, 30, 10}));
    EXPECT_EQ(LanesOf(e, 19), (Lanes{23, 33, 0, 23, 13, 23, 33, 13}));
}

TEST(LIREvaluator, ThirtyTwoChannelLoadsAndReplicates)
{
    // A register-indexed scattered load of component 1 at 32 channels (a value is four
    // registers, register k holding channels 8k to 8k + 7), each channel with its own byte
    // offset, one of them negative; a replicate of one lane into all 32 channels; a block load
    // of one execution lane.
    CLIREvaluator e(32);
    std::vector<uint32_t> constants;
    for (uint32_t d = 0; d < 64; ++d)
    {
        constants.push_back(1000 + d);
    }
    e.SetConstants(0, constants);
    for (unsigned int k = 0; k < 4; ++k)
    {
        Lanes offsets{};
        for (unsigned int l = 0; l < 8; ++l)
        {
            offsets[l] = 16 * ((8 * k + l) % 3); // constants 0, 1, 2 on
        }
        if (k == 3)
        {
            offsets[0] = 0xFFFFFFF0u; // channel 24: byte -16
        }
        e.SetRegister(20 + k, offsets);
    }
    e.SetRegister(3, {0, 1, 2, 3, 4, 77, 6, 7});
    RunList(
        e, {
               DM(GEN4_COMMONIL_OPCODE_LOADSCATTEREDCONSTANT, 32)
                   .Dst(R(10, 4))
                   .Src(R(0).Component(1))
                   .Src(R(20, 4))
                   .Imm(2u),
               DM(GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, 32).Dst(R(14, 4)).Src(R(3).Component(5)),
               DM(GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT_I, 1).Dst(R(18)).Src(R(0)).Imm(3u),
           });
    for (unsigned int k = 0; k < 4; ++k)
    {
        Lanes expected{};
        for (unsigned int l = 0; l < 8; ++l)
        {
            // dword 1 + 4 x (2 + the channel's constant); -1 (nothing there) for byte -16.
            const unsigned int c = 8 * k + l;
            expected[l] = c == 24 ? 0 : 1000 + 1 + 4 * (2 + c % 3);
        }
        EXPECT_EQ(LanesOf(e, 10 + k), expected) << "register " << k;
        EXPECT_EQ(LanesOf(e, 14 + k), (Lanes{77, 77, 77, 77, 77, 77, 77, 77}));
    }
    // Constants 3 and 4: dwords 12 to 19.
    EXPECT_EQ(LanesOf(e, 18), (Lanes{1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019}));
}

TEST(LIREvaluator, StructuredFlowControl)
{
    // Per channel: r10 counts to the channel's limit (r3), r11 sums the even counts, r13
    // takes 7 where r3 > 2, else 9.
    CLIREvaluator e(8);
    e.SetRegister(3, {1, 2, 3, 4, 4, 3, 2, 1});
    const std::vector<Ins> lir = {
        CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(10)).Imm(0u),
        CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(11)).Imm(0u),
        Loop(),
        Label(1),
        CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(10)).Src(R(10)).Imm(1u),
        CP(GEN4_CPIL_OPCODE_AND_I).Dst(R(12)).Src(R(10)).Imm(1u),
        CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE).FlagDst(F(20)).Src(R(12)).Imm(0u),
        FlowF(GEN4_COMMONIL_OPCODE_CONTINUE_F, 20, "xyzw", 8, 3),
        CP(GEN4_CPIL_OPCODE_ADD).Dst(R(11)).Src(R(11)).Src(R(10)),
        Label(3),
        CPCmp(GEN4_CPIL_OPCODE_ICMP, SHADER_COMPARISON_GE).FlagDst(F(21)).Src(R(10)).Src(R(3)),
        FlowF(GEN4_COMMONIL_OPCODE_BREAK_F, 21, "xyzw", 8, 2),
        EndLoop(1),
        Label(2),
        CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_GT).FlagDst(F(22)).Src(R(3)).Imm(2u),
        FlowF(GEN4_COMMONIL_OPCODE_IF_F, 22, "xyzw"),
        CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(13)).Imm(7u),
        Else(),
        CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(13)).Imm(9u),
        EndIf(),
        Out().Src(R(10)).Src(R(11)).Src(R(13)),
    };
    RunList(e, lir);
    EXPECT_EQ(e.OutputText(), "OUT 0xFF: [0x1 0x2 0x3 0x4 0x4 0x3 0x2 0x1], "
                              "[0x0 0x2 0x2 0x6 0x6 0x2 0x2 0x0], "
                              "[0x9 0x9 0x7 0x7 0x7 0x7 0x9 0x9]\n");
    // Channels off from the start stay off through the loop and the if.
    e.SetExecutionMask(0x3C);
    RunList(e, lir);
    EXPECT_EQ(e.OutputText(), "OUT 0x3C: [0x0 0x0 0x3 0x4 0x4 0x3 0x0 0x0], "
                              "[0x0 0x0 0x2 0x6 0x6 0x2 0x0 0x0], "
                              "[0x0 0x0 0x7 0x7 0x7 0x7 0x0 0x0]\n");
    // An inverted break leaves where the flag is clear: at once for channels 0-3.
    e.SetFlag(23, 0x0F);
    e.SetExecutionMask(0xFF);
    RunList(e,
            {CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(10)).Imm(0u), Loop(), Label(1),
             FlowF(GEN4_COMMONIL_OPCODE_BREAK_F, 23, "xyzw", 8, 2).Inverse(),
             CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(10)).Src(R(10)).Imm(1u),
             CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_LT).FlagDst(F(23)).Src(R(10)).Imm(2u),
             EndLoop(1), Label(2), Out().Src(R(10))});
    EXPECT_EQ(e.OutputText(), "OUT 0xFF: [0x2 0x2 0x2 0x2 0x0 0x0 0x0 0x0]\n");
}

TEST(LIREvaluator, CallsAndPhisKeepTheValuesOfEveryPath)
{
    // main: r11 = (r0 + r1) * (r0 + r1) through function 7 twice, the second time from r0 +
    // r1; an if joins two values; the evaluator gives the same before and after SSA
    // construction, whose phis and entry phis then carry the values.
    const std::vector<SFunctionScript> functions = {
        {0,
         {CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(10)).Src(R(0)), CallOf(7), Out().Src(R(11)),
          CPCmp(GEN4_CPIL_OPCODE_FCMP_I, SHADER_COMPARISON_GT).FlagDst(F(20)).Src(R(0)).Imm(3.0f),
          FlowF(GEN4_COMMONIL_OPCODE_IF_F, 20, "xyzw"),
          CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(0)).Src(R(1)), Else(),
          CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(10)).Src(R(1)), EndIf(), CallOf(7), Out().Src(R(11))}},
        {7, Called(7, {CP(GEN4_CPIL_OPCODE_FMUL).Dst(R(11)).Src(R(10)).Src(R(10))})},
    };
    CPassDriver d(functions, {{0, 1}, {0, 1}}, 4, 20);
    ASSERT_EQ(d.Created(), 1u);
    CLIREvaluator e(8);
    e.SetRegisterFloat(0, kOneToEight);
    e.SetRegisterFloat(1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    ASSERT_TRUE(e.Run(d)) << e.Error();
    const std::string expected = "OUT 0xFF: [0x3F800000 0x40800000 0x41100000 0x41800000 "
                                 "0x41C80000 0x42100000 0x42440000 0x42800000]\n"
                                 "OUT 0xFF: [0x3E800000 0x3E800000 0x3E800000 0x41A20000 "
                                 "0x41F20000 0x42290000 0x42610000 0x42908000]\n";
    EXPECT_EQ(e.OutputText(), expected);
    ASSERT_EQ(d.ToSSA(), 1u);
    ASSERT_TRUE(e.Run(d)) << e.Error();
    EXPECT_EQ(e.OutputText(), expected);
}

TEST(LIREvaluator, OutputsSamplesAndUnknownInstructions)
{
    CLIREvaluator e(8);
    e.SetRegister(4, {1, 2, 3, 4, 5, 6, 7, 8});
    e.SetExecutionMask(0x81);
    {
        BuiltGraph b{
            Ins(GEN4_LIR_INSTRUCTION_TYPE_CS_SAMPLE, GEN4_CSIL_OPCODE_SAMPLE1, 8)
                .Dst(R(10, 4))
                .Src(R(4))
                .Src(R(1))
                .Resource(2),
            Ins(GEN4_LIR_INSTRUCTION_TYPE_CS_SAMPLE, GEN4_CSIL_OPCODE_SAMPLE1, 8)
                .Dst(R(14, 4))
                .Src(R(4))
                .Src(R(1))
                .Resource(2),
            Ins(GEN4_LIR_INSTRUCTION_TYPE_PS_WRITE_RT, GEN4_PSIL_WRITERT_COLOR, 8)
                .Src(R(4))
                .Src(R(4))
                .Src(R(4))
                .Src(R(5))
                .Src(R(1))
                .Src(R(2)),
        };
        ASSERT_EQ(b.result, 1u);
        ASSERT_TRUE(e.Run(*b.graph)) << e.Error();
    }
    // The same message on the same inputs answers the same; response registers differ, and
    // the channels that are off keep 0.
    for (unsigned int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(LanesOf(e, 10 + k), LanesOf(e, 14 + k));
        EXPECT_NE(e.Lane(10 + k, 0), 0u);
        EXPECT_EQ(e.Lane(10 + k, 1), 0u);
    }
    EXPECT_NE(e.Lane(10, 0), e.Lane(11, 0));
    EXPECT_NE(e.Lane(10, 0), e.Lane(10, 7));
    // The render-target write is recorded with its operands in its channels.
    EXPECT_EQ(e.OutputText(), "WRITERT_C 0x81: [0x1 0x0 0x0 0x0 0x0 0x0 0x0 0x8], "
                              "[0x1 0x0 0x0 0x0 0x0 0x0 0x0 0x8], "
                              "[0x1 0x0 0x0 0x0 0x0 0x0 0x0 0x8], "
                              "[0x0 0x0 0x0 0x0 0x0 0x0 0x0 0x0], "
                              "[0x0 0x0 0x0 0x0 0x0 0x0 0x0 0x0], "
                              "[0x0 0x0 0x0 0x0 0x0 0x0 0x0 0x0]\n");
    // An instruction the evaluator does not know stops the run and is named.
    BuiltGraph unknown{CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(10)).Src(R(4)), Op("A").Dst(R(11)),
                       CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(12)).Src(R(4))};
    ASSERT_EQ(unknown.result, 1u);
    EXPECT_FALSE(e.Run(*unknown.graph));
    EXPECT_EQ(e.Error(), "an instruction it does not know: A (8) r11");
    // A condition beyond less or equal.
    BuiltGraph opcode{CPCmp(GEN4_CPIL_OPCODE_FCMPN, 7).FlagDst(F(9)).Src(R(4)).Src(R(4))};
    ASSERT_EQ(opcode.result, 1u);
    EXPECT_FALSE(e.Run(*opcode.graph));
    EXPECT_EQ(e.Error(), "a comparison it does not know: FCMPN (8) f9 <- r4, r4 {cond7}");
}

TEST(LIREvaluator, ArcFunctionsSineCosineAndIntegerDivisions)
{
    CLIREvaluator e(8);
    const float inf = std::numeric_limits<float>::infinity();
    e.SetRegisterFloat(0, {1, 0, -1, 0.5f, -inf, inf, 1, -1});
    // Divisors and dividends: the division reads the divisor first.
    e.SetRegister(1, {2, uint32_t(-2), 3, 0, uint32_t(-1), 7, 0, 5});
    e.SetRegister(2, {uint32_t(-7), 7, 9, 5, 0x80000000u, 7, uint32_t(-5), 4});
    e.SetFlag(9, 0xA5);
    RunList(e, {
                   CP(GEN4_CPIL_OPCODE_FACOS).FlagDst(F(9)).Dst(R(10, 10)).Src(R(0)),
                   CP(GEN4_CPIL_OPCODE_FATAN).FlagDst(F(9)).Dst(R(30, 10)).Src(R(0)).Neg(0),
                   CP(GEN4_CPIL_OPCODE_FSINCOS).Dst(R(50, 2)).Src(R(0).Swizzle("yyyy")),
                   CP(GEN4_CPIL_OPCODE_IDIV).Dst(R(60)).Src(R(1)).Src(R(2)),
                   CP(GEN4_CPIL_OPCODE_IREM).Dst(R(61)).Src(R(1)).Src(R(2)),
                   CP(GEN4_CPIL_OPCODE_UDIV).Dst(R(62)).Src(R(1)).Src(R(2)),
                   CP(GEN4_CPIL_OPCODE_UREM).Dst(R(63)).Src(R(1)).Src(R(2)),
               });
    // acos 1, 0, -1, 0.5 = 0, pi/2, pi, pi/3; NaN outside [-1, 1]; every part the same.
    const Floats acos = FloatsOf(e, 10);
    EXPECT_EQ(acos[0], 0.0f);
    EXPECT_EQ(acos[1], 1.57079637f);
    EXPECT_EQ(acos[2], 3.14159274f);
    EXPECT_EQ(acos[3], 1.04719758f);
    EXPECT_TRUE(std::isnan(acos[4]) && std::isnan(acos[5]));
    EXPECT_EQ(FloatsOf(e, 19)[3], 1.04719758f);
    // atan(-x): -pi/4, -0.0, pi/4, at the infinities pi/2 and -pi/2.
    const Floats atan = FloatsOf(e, 30);
    EXPECT_EQ(atan[0], -0.785398185f);
    EXPECT_EQ(FloatBits(atan[1]), 0x80000000u);
    EXPECT_EQ(atan[2], 0.785398185f);
    EXPECT_EQ(atan[4], 1.57079637f);
    EXPECT_EQ(atan[5], -1.57079637f);
    // The flag destination is left alone.
    EXPECT_EQ(e.Flag(9), 0xA5u);
    // The sine of y (0 in vertex 0, inf in vertex 1) in the first part, its cosine in the
    // second.
    EXPECT_EQ(FloatsOf(e, 50)[0], 0.0f);
    EXPECT_EQ(FloatsOf(e, 51)[0], 1.0f);
    EXPECT_TRUE(std::isnan(FloatsOf(e, 50)[4]) && std::isnan(FloatsOf(e, 51)[4]));
    // -7 / 2, 7 / -2, 9 / 3; by zero all ones and the dividend; INT_MIN / -1 itself and 0.
    EXPECT_EQ(LanesOf(e, 60),
              (Lanes{uint32_t(-3), uint32_t(-3), 3, 0xFFFFFFFFu, 0x80000000u, 1, 0xFFFFFFFFu, 0}));
    EXPECT_EQ(LanesOf(e, 61), (Lanes{uint32_t(-1), 1, 0, 5, 0, 0, uint32_t(-5), 4}));
    EXPECT_EQ(LanesOf(e, 62), (Lanes{0x7FFFFFFCu, 0, 3, 0xFFFFFFFFu, 0, 1, 0xFFFFFFFFu, 0}));
    EXPECT_EQ(LanesOf(e, 63), (Lanes{1, 7, 0, 5, 0x80000000u, 0, uint32_t(-5), 4}));
}
