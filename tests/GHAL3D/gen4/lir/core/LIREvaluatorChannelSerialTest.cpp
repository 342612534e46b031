// Tests of the LIR evaluator's channel-serial data movement and integer opcodes on hand-made
// LIR with hand-computed results: the lane ramp, the DWord scattered scratch read, write and
// fill at eight and sixteen channels under the execution mask, the input lookup table with
// the indirect input load, the integer move, add and multiply-add, and the pixel mask the
// discards and kills clear.
#include <array>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/shader/SShaderToken.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
typedef CLIREvaluator::CRegister Lanes;

Ins DM(unsigned int opcode, unsigned int executionSize = 8)
{
    return DataMovement(opcode, executionSize);
}

void RunList(CLIREvaluator& e, const std::vector<Ins>& lir)
{
    BuiltGraph b(lir);
    ASSERT_EQ(b.result, 1u);
    ASSERT_TRUE(e.Run(*b.graph)) << e.Error();
}

// A register of lanes first, first + 1, ...
Lanes From(uint32_t first)
{
    Lanes r{};
    for (unsigned int l = 0; l < CLIREvaluator::kLanes; ++l)
    {
        r[l] = first + l;
    }
    return r;
}
} // namespace

TEST(LIREvaluatorChannelSerial, RampsAndScatteredScratchAtSixteenChannels)
{
    // Channel c writes 100 + c at byte 4c of row 3 (dword 24 + c) and reads it back; the
    // scattered fill of the same row finds the same registers (the block layout).
    const std::vector<Ins> program = {
        DM(GEN4_COMMONIL_OPCODE_IRAMP_I, 16).Dst(R(10, 2)),
        CS(GEN4_CSIL_OPCODE_MUL_I, 16).Dst(R(10, 2)).Src(R(10, 2)).Imm(4u),
        DM(GEN4_COMMONIL_OPCODE_WRITESCATTEREDSCRATCHREG, 16)
            .Src(R(2))
            .Src(R(10, 2))
            .Src(R(20, 2))
            .Imm(3u),
        DM(GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG, 16)
            .Dst(R(30, 2))
            .Src(R(2))
            .Src(R(10, 2))
            .Imm(3u),
        DM(GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG_FILL_I, 16).Dst(R(40, 2)).Src(R(2)).Imm(3u),
    };
    CLIREvaluator e(16);
    e.SetRegister(20, From(100));
    e.SetRegister(21, From(108));
    RunList(e, program);
    EXPECT_EQ(e.Lanes(10), (Lanes{0, 4, 8, 12, 16, 20, 24, 28}));
    EXPECT_EQ(e.Lanes(11), (Lanes{32, 36, 40, 44, 48, 52, 56, 60}));
    for (unsigned int c = 0; c < 16; ++c)
    {
        EXPECT_EQ(e.ScratchDword(24 + c), 100 + c) << c;
    }
    EXPECT_EQ(e.Scratch().size(), 16u);
    EXPECT_EQ(e.Lanes(30), From(100));
    EXPECT_EQ(e.Lanes(31), From(108));
    EXPECT_EQ(e.Lanes(40), From(100));
    EXPECT_EQ(e.Lanes(41), From(108));
    // The write is an output of the program.
    ASSERT_EQ(e.Outputs().size(), 1u);
    EXPECT_EQ(e.Outputs()[0].name, "WRITESCATTEREDSCRATCHREG");

    // Under a mask only the running channels move: the ramp, the write and both reads.
    CLIREvaluator m(16);
    m.SetRegister(20, From(100));
    m.SetRegister(21, From(108));
    m.SetRegister(30, From(500));
    m.SetRegister(31, From(508));
    m.SetScratchDword(24 + 9, 77); // channel 9 is off: the write leaves it, the reads skip it
    m.SetExecutionMask(0x0103);
    RunList(m, program);
    EXPECT_EQ(m.Lanes(10), (Lanes{0, 4, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(m.Scratch().size(), 4u);
    EXPECT_EQ(m.ScratchDword(24 + 8), 108u);
    EXPECT_EQ(m.ScratchDword(24 + 9), 77u);
    EXPECT_EQ(m.Lanes(30), (Lanes{100, 101, 502, 503, 504, 505, 506, 507}));
    EXPECT_EQ(m.Lanes(31), (Lanes{108, 509, 510, 511, 512, 513, 514, 515}));
    EXPECT_EQ(m.Lanes(41), (Lanes{108, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(LIREvaluatorChannelSerial, ScatteredScratchAtEightChannelsAndItsLimits)
{
    CLIREvaluator e(8);
    e.SetRegister(20, From(1));
    e.SetRegister(11, {28, 24, 20, 16, 12, 8, 4, 0}); // the channels reversed
    RunList(e, {
                   DM(GEN4_COMMONIL_OPCODE_IRAMP_I).Dst(R(10)),
                   CS(GEN4_CSIL_OPCODE_MUL_I).Dst(R(10)).Src(R(10)).Imm(4u),
                   DM(GEN4_COMMONIL_OPCODE_WRITESCATTEREDSCRATCHREG)
                       .Src(R(2))
                       .Src(R(10))
                       .Src(R(20))
                       .Imm(5u),
                   DM(GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG)
                       .Dst(R(30))
                       .Src(R(2))
                       .Src(R(11))
                       .Imm(5u),
               });
    EXPECT_EQ(e.ScratchDword(40), 1u); // row 5: dwords 40-47
    EXPECT_EQ(e.ScratchDword(47), 8u);
    EXPECT_EQ(e.Lanes(30), (Lanes{8, 7, 6, 5, 4, 3, 2, 1}));

    // Sixteen channels with one register, and an offset off its dwords, stop the run.
    CLIREvaluator f(16);
    BuiltGraph narrow{DM(GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG, 16)
                          .Dst(R(30))
                          .Src(R(2))
                          .Src(R(10))
                          .Imm(0u)};
    ASSERT_EQ(narrow.result, 1u);
    EXPECT_FALSE(f.Run(*narrow.graph));
    EXPECT_NE(f.Error().find("a scattered scratch message of a form"), std::string::npos)
        << f.Error();
    CLIREvaluator g(8);
    g.SetRegister(10, {2, 0, 0, 0, 0, 0, 0, 0});
    BuiltGraph odd{
        DM(GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG).Dst(R(30)).Src(R(2)).Src(R(10)).Imm(0u)};
    ASSERT_EQ(odd.result, 1u);
    EXPECT_FALSE(g.Run(*odd.graph));
    EXPECT_NE(g.Error().find("off its dwords"), std::string::npos) << g.Error();
}

TEST(LIREvaluatorChannelSerial, LookupTableSelectsTheIndexedInputOfEachChannel)
{
    // Inputs 1 and 3 are indexed, in r41 and r43. Entry 1 names source 0, entry 3 source 1,
    // every other entry source 0: lane 0 of the table holds entries 0 and 1, lane 1 entries
    // 2 and 3 (0 and 1 << 16).
    CLIREvaluator e(8);
    e.SetIndexedInputs({1, 3});
    e.SetRegister(41, From(10));
    e.SetRegister(43, From(30));
    // Even channels index input 1 (byte 2 of the table), odd ones input 3 (byte 6); the
    // offsets are the lane ramp times 4.
    e.SetRegister(60, {2, 6, 2, 6, 2, 6, 2, 6});
    e.SetRegister(61, {0, 4, 8, 12, 16, 20, 24, 28});
    RunList(e, {
                   DM(GEN4_COMMONIL_OPCODE_LOOKUPTABLE).Dst(R(50)).Src(R(41)).Src(R(43)),
                   DM(GEN4_COMMONIL_OPCODE_LOADINDIRECTINPUT)
                       .Dst(R(70))
                       .Src(R(60))
                       .Src(R(50))
                       .Src(R(61))
                       .Src(R(41))
                       .Src(R(43)),
               });
    EXPECT_EQ(e.Lanes(50), (Lanes{0, 1u << 16, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(e.Lanes(70), (Lanes{10, 31, 12, 33, 14, 35, 16, 37}));

    // An index past the table stops the run.
    CLIREvaluator f(8);
    f.SetRegister(60, From(64));
    BuiltGraph past{DM(GEN4_COMMONIL_OPCODE_LOADINDIRECTINPUT)
                        .Dst(R(70))
                        .Src(R(60))
                        .Src(R(50))
                        .Src(R(61))
                        .Src(R(41))};
    ASSERT_EQ(past.result, 1u);
    EXPECT_FALSE(f.Run(*past.graph));
    EXPECT_NE(f.Error().find("outside its lookup table"), std::string::npos) << f.Error();
}

TEST(LIREvaluatorChannelSerial, IntegerMoveAddAndMultiplyAdd)
{
    CLIREvaluator e(8);
    e.SetRegister(2, {3, 0xFFFFFFFBu, 0, 7, 1, 2, 3, 4});
    e.SetRegister(3, From(10));
    RunList(e, {
                   CS(GEN4_CSIL_OPCODE_MOV).Dst(R(20)).Src(R(2)).Neg(0),
                   CS(GEN4_CSIL_OPCODE_MOV).Dst(R(21)).Src(R(2)).Abs(0),
                   CS(GEN4_CSIL_OPCODE_ADD_I).Dst(R(22)).Src(R(2)).Imm(5u),
                   // a * immediate + c
                   CS(GEN4_CSIL_OPCODE_MAD_IR).Dst(R(23)).Src(R(2)).Src(R(3)).Imm(4u),
               });
    EXPECT_EQ(e.Lanes(20), (Lanes{0xFFFFFFFDu, 5, 0, 0xFFFFFFF9u, 0xFFFFFFFFu, 0xFFFFFFFEu,
                                  0xFFFFFFFDu, 0xFFFFFFFCu}));
    EXPECT_EQ(e.Lanes(21), (Lanes{3, 5, 0, 7, 1, 2, 3, 4}));
    EXPECT_EQ(e.Lanes(22), (Lanes{8, 0, 5, 12, 6, 7, 8, 9}));
    EXPECT_EQ(e.Lanes(23), (Lanes{22, 0xFFFFFFF7u, 12, 41, 18, 23, 28, 33}));
}

TEST(LIREvaluatorChannelSerial, DiscardsAndKillsClearThePixelMask)
{
    // Sixteen channels: a = 0 .. 15, b = 7.5, the pixel mask in lane 0 of r1.
    auto scene = [](CLIREvaluator& e)
    {
        e.SetRegister(1, {0xABCDFFFFu, 9, 9, 9, 9, 9, 9, 9});
        Lanes a{};
        Lanes c{};
        for (unsigned int l = 0; l < 8; ++l)
        {
            float v = float(l);
            std::memcpy(&a[l], &v, 4);
            v = float(l + 8);
            std::memcpy(&c[l], &v, 4);
        }
        e.SetRegister(2, a);
        e.SetRegister(3, c);
        const float half = 7.5f;
        uint32_t bits = 0;
        std::memcpy(&bits, &half, 4);
        e.SetRegister(4, {bits, bits, bits, bits, bits, bits, bits, bits});
        e.SetRegister(5, {bits, bits, bits, bits, bits, bits, bits, bits});
        e.SetRegister(6, {0, 1, 0, 1, 0, 1, 0, 1});
        e.SetRegister(7, {0, 1, 0, 1, 0, 1, 0, 1});
    };
    // Below 7.5 goes: pixels 0-7.
    const Ins less = CSCmp(GEN4_CSIL_OPCODE_DISCARD_FCMP, SHADER_COMPARISON_LT, 16)
                         .FlagDst(F(20))
                         .Src(R(2, 2))
                         .Src(R(4, 2))
                         .Src(R(1));
    CLIREvaluator e(16);
    scene(e);
    RunList(e, {less});
    EXPECT_EQ(e.PixelMask(1), 0xFF00u);
    EXPECT_EQ(e.Lane(1, 0), 0xABCDFF00u); // the other word stays
    EXPECT_EQ(e.Flag(20), 0xFF00u);       // the pixels that stay
    ASSERT_EQ(e.Outputs().size(), 1u);
    // Only running channels compare; the others keep their pixels.
    CLIREvaluator m(16);
    scene(m);
    m.SetExecutionMask(0x0F0F);
    RunList(m, {less});
    EXPECT_EQ(m.PixelMask(1), 0xFFF0u);
    // A NaN pixel goes only where its comparison holds, for not equal: with pixels 1 and 9
    // NaN, greater and greater or equal take 8-15 but 9, less and less or equal 0-7 but 1.
    const struct
    {
        unsigned int comparison;
        uint32_t keep;
    } kNaNCases[] = {{SHADER_COMPARISON_GT, 0x02FFu}, {SHADER_COMPARISON_GE, 0x02FFu},
                     {SHADER_COMPARISON_LT, 0xFF02u}, {SHADER_COMPARISON_LE, 0xFF02u},
                     {SHADER_COMPARISON_EQ, 0xFFFFu}, {SHADER_COMPARISON_NE, 0x0000u}};
    for (const auto& c : kNaNCases)
    {
        SCOPED_TRACE(c.comparison);
        CLIREvaluator n(16);
        scene(n);
        Lanes a{};
        Lanes b{};
        for (unsigned int l = 0; l < 8; ++l)
        {
            const float low = float(l);
            const float high = float(l + 8);
            std::memcpy(&a[l], &low, 4);
            std::memcpy(&b[l], &high, 4);
        }
        a[1] = b[1] = 0x7FC00000u;
        n.SetRegister(2, a);
        n.SetRegister(3, b);
        RunList(n, {CSCmp(GEN4_CSIL_OPCODE_DISCARD_FCMP, c.comparison, 16)
                        .FlagDst(F(20))
                        .Src(R(2, 2))
                        .Src(R(4, 2))
                        .Src(R(1))});
        EXPECT_EQ(n.PixelMask(1), c.keep);
        EXPECT_EQ(n.Flag(20), c.keep);
    }
    // Against the immediate 0, unsigned: the zero (even) pixels go; then a kill of all.
    CLIREvaluator z(16);
    scene(z);
    RunList(z, {CSCmp(GEN4_CSIL_OPCODE_DISCARD_UCMP_I, SHADER_COMPARISON_EQ, 16)
                    .FlagDst(F(20))
                    .Src(R(6, 2))
                    .Src(R(1))
                    .Imm(0u)});
    EXPECT_EQ(z.PixelMask(1), 0xAAAAu);
    CLIREvaluator all(16);
    scene(all);
    RunList(all, {CSCmp(GEN4_CSIL_OPCODE_DISCARD_KILLALL, SHADER_COMPARISON_NE, 16).Src(R(1))});
    EXPECT_EQ(all.PixelMask(1), 0u);
    // The kill under a predicate keeps the pixels whose F1 bit is clear (set, inverted) or
    // whose F0 bit is set: F0 0x00FF, F1 0x0F0F.
    for (bool inverse : {false, true})
    {
        CLIREvaluator k(16);
        scene(k);
        k.SetFlag(10, 0x00FF);
        k.SetFlag(11, 0x0F0F);
        Ins kill = CSCmp(GEN4_CSIL_OPCODE_DISCARD_KILLPIX_PREDICATED, SHADER_COMPARISON_NE, 16)
                       .FlagSrc(F(10))
                       .FlagSrc(F(11))
                       .Src(R(1))
                       .Dst(R(30));
        if (inverse)
        {
            kill.Inverse();
        }
        RunList(k, {kill});
        const uint32_t keep = inverse ? 0x0FFFu : 0xF0FFu;
        EXPECT_EQ(k.PixelMask(1), keep);
        EXPECT_EQ(k.Lane(30, 0) & 0xFFFFu, keep);
    }
}
