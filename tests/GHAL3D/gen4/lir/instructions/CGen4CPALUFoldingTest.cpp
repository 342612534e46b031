// Constant folding of the channel-parallel ALU instruction: the recording of moves of
// immediates, the unary, binary and multiply-add folds, the propagation rules and the
// rewrites they build, each checked on the replacement's LIR dump, with the folded
// instruction's dump unchanged by every fold.
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4CPALUFoldingTestSupport.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using cpfold::B;
using cpfold::Hex;
using cpfold::SFold;
using lirtest::CP;
using lirtest::F;
using lirtest::Ins;
using lirtest::R;

namespace
{
// None of these four values has an 8-bit restricted float form, so a result or operand made of
// them cannot become a packed VF immediate. The cases use them to push a fold past its packed
// form, to a register copy, a register form with one immediate, or nothing.
const float kTenths[4] = {0.1f, 0.2f, 0.3f, 0.4f};
// All four values pack: 1.0 is 0x30, 2.0 is 0x40, 3.0 is 0x48 and 4.0 is 0x50. Channel x goes in
// the lowest byte, which gives the 0x50484030 seen in the expected dumps.
const float kOneToFour[4] = {1.0f, 2.0f, 3.0f, 4.0f};

std::array<float, 4> Tenths()
{
    return {kTenths[0], kTenths[1], kTenths[2], kTenths[3]};
}
std::array<float, 4> OneToFour()
{
    return {kOneToFour[0], kOneToFour[1], kOneToFour[2], kOneToFour[3]};
}

// One row of a fold table. An empty `want` means that no replacement may be built, which is a
// different thing from a failed fold: the first still answers 1, the second answers the code in
// `result`.
struct SCase
{
    const char* what;
    // Runs on the fresh map before the fold and decides which registers count as known; a register
    // it leaves out is unknown to the fold.
    std::function<void(SFold&)> known;
    Ins in;
    std::string want;
    RETVAL result = 1;
};

void Check(const std::vector<SCase>& cases)
{
    for (const SCase& c : cases)
    {
        // Names the row in any failure inside the fold helper, which otherwise would report the
        // same source position for every row.
        SCOPED_TRACE(c.what);
        // A new map and table for each row, so that a value known in one row cannot make a later
        // row fold.
        SFold f;
        c.known(f);
        EXPECT_EQ(f.Fold(c.in, c.result), c.want);
    }
}

// r4, r5 known as the lambdas say; r7 and r9 never known.
std::function<void(SFold&)> U(float a)
{
    // The lambda captures by value because it runs later, inside Check, when the argument of this
    // function is gone. r5 stays unknown here, unlike in the integer helper below.
    return [a](SFold& f) { f.UniformF(4, a); };
}
std::function<void(SFold&)> U(float a, float b)
{
    return [a, b](SFold& f)
    {
        f.UniformF(4, a);
        f.UniformF(5, b);
    };
}
std::function<void(SFold&)> V(std::array<float, 4> a)
{
    return [a](SFold& f) { f.KnownF(4, a); };
}
std::function<void(SFold&)> V(std::array<float, 4> a, std::array<float, 4> b)
{
    return [a, b](SFold& f)
    {
        f.KnownF(4, a);
        f.KnownF(5, b);
    };
}
// Sets both registers even when called with one value: r5 is then known to be 0. A row that reads
// r5 must therefore pass the second value itself, and a row that needs r5 unknown cannot use this
// helper.
std::function<void(SFold&)> I(uint32_t a, uint32_t b = 0)
{
    return [a, b](SFold& f)
    {
        f.Uniform(4, a);
        f.Uniform(5, b);
    };
}
std::array<float, 4> All(float v)
{
    return {v, v, v, v};
}
} // namespace

// A move of an immediate is never replaced here; its effect is on the map. Predicated and
// saturated moves must record nothing, and otherwise an entry appears only for channels that are
// both written and live, in each register of the destination.
TEST(CGen4CPALUFolding, MovesOfImmediatesRecordTheirChannels)
{
    struct SRecord
    {
        const char* what;
        Ins in;
        // (register, channel, value) entries expected; every other channel of r10, r11 none.
        std::vector<std::array<uint32_t, 3>> entries;
    };
    // The vector float bytes go to the channels from the lowest up. 0x80B03000 gives x = 0x00, y =
    // 0x30, z = 0xB0 and w = 0x80, that is +0, 1.0, -1.0 and -0, so the sign of a zero must
    // survive the expansion.
    const std::vector<SRecord> records = {
        {"predicated", CP(0).FlagSrc(F(1)).Dst(R(10)).Imm(5u), {}},
        {"saturated", CP(0).Dst(R(10)).Imm(5u).Sat(), {}},
        {"two registers, x and z",
         CP(0).Dst(R(10, 2).Mask("xz")).Imm(7u),
         {{10, 0, 7}, {10, 2, 7}, {11, 0, 7}, {11, 2, 7}}},
        {"written but dead channels",
         CP(0).Dst(R(10).Live("xy")).Imm(9u),
         {{10, 0, 9}, {10, 1, 9}}},
        {"vector float 00 30 B0 80",
         CP(1).Dst(R(10)).Imm(0x80B03000u),
         {{10, 0, 0}, {10, 1, 0x3F800000}, {10, 2, 0xBF800000}, {10, 3, 0x80000000}}},
        {"vector float byte 70 is 16.0",
         CP(1).Dst(R(10).Mask("x")).Imm(0x70u),
         {{10, 0, 0x41800000}}},
        {"vector float zero", CP(1).Dst(R(10).Mask("yw")).Imm(0u), {{10, 1, 0}, {10, 3, 0}}},
    };
    for (const SRecord& r : records)
    {
        SCOPED_TRACE(r.what);
        SFold f;
        EXPECT_EQ(f.Fold(r.in), "");
        // The total catches entries for registers that the loop below does not visit.
        EXPECT_EQ(f.map->GetTable()->GetCount(), r.entries.size());
        for (unsigned int reg = 10; reg <= 11; ++reg)
        {
            for (unsigned int c = 0; c < 4; ++c)
            {
                // Each channel is looked up in the expected list first, so that a channel missing
                // from it must also be missing from the map.
                bool want = false;
                uint32_t value = 0;
                for (const auto& e : r.entries)
                {
                    if (e[0] == reg && e[1] == c)
                    {
                        want = true;
                        value = e[2];
                    }
                }
                bool found = false;
                unsigned int got = 0;
                f.map->GetRegisterChannelImmedMapping(reg, static_cast<G4HDL::EU_CHANNEL>(c), found,
                                                      got);
                EXPECT_EQ(found, want) << "r" << reg << " channel " << c;
                // The value is compared only where an entry is both wanted and present; a mismatch
                // in presence has already been reported.
                if (want && found)
                {
                    EXPECT_EQ(got, value) << "r" << reg << " channel " << c;
                }
            }
        }
    }
}

TEST(CGen4CPALUFolding, UnaryFolds)
{
    // `src` is the plain form with one source. `arc` has a ten-register destination starting at
    // r20 and a flag destination, and a folded arc function is expected to write r20 alone.
    const auto src = [](unsigned int op) { return CP(op).Dst(R(10)).Src(R(4)); };
    const auto arc = [](unsigned int op) { return CP(op).Dst(R(20, 10)).Src(R(4)).FlagDst(F(30)); };
    // A single written channel outside the function's accepted inputs stops the whole fold, as
    // with log2 of (2, 2, 0, 2). Channels that are not written do not count: square root of 0 is
    // refused, yet (4, 9, 0, 0) folds under mask xy to 2.0 and 3.0, bytes 0x40 and 0x48, so
    // 0x4840. The fraction is measured from the next lower integer: -1.25 - (-2) = 0.75, which is
    // 0x3F400000. A negated unsigned source is the one row that answers 2 instead of 1.
    Check({
        {"log2 of 2", U(2.0f), src(11), "MOV_I (8) r10 <- #0x3F800000"},
        {"log2 of 0 in one channel", V({2.0f, 2.0f, 0.0f, 2.0f}), src(11), ""},
        {"log2 of -1", U(-1.0f), src(11), ""},
        {"log2 of -0", U(-0.0f), src(11), ""},
        {"square roots of 4 and 9 on x and y", V({4.0f, 9.0f, 0.0f, 0.0f}),
         CP(21).Dst(R(10).Mask("xy")).Src(R(4)), "VFMOV_I (8) r10.xy <- #0x4840"},
        {"square root of 0", U(0.0f), src(21), ""},
        {"reciprocal of +0", U(0.0f), src(12), "MOV_I (8) r10 <- #0x7F800000"},
        {"reciprocal of -infinity", U(-INFINITY), src(12), "MOV_I (8) r10 <- #0x80000000"},
        {"exp2 of 0.5", U(0.5f), src(9), "MOV_I (8) r10 <- #" + Hex(B(std::sqrt(2.0f)))},
        {"fraction of -1.25", U(-1.25f), src(10), "MOV_I (8) r10 <- #0x3F400000"},
        {"arc cosine of 1.5 in one channel", V({1.0f, 1.5f, 0.0f, 0.0f}), arc(13), ""},
        {"arc cosine of -1 into the first register of its scratch destination", U(-1.0f),
         CP(13).Dst(R(20, 10)).Src(R(4)).FlagDst(F(30)),
         "MOV_I (8) r20 <- #" + Hex(B(std::acos(-1.0f)))},
        {"arc tangent of 1", U(1.0f), arc(14), "MOV_I (8) r20 <- #" + Hex(B(std::atan(1.0f)))},
        {"not: different integers stay",
         [](SFold& f) {
             // The complements 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC and 0xFFFFFFFB differ, so one
             // MOV_I cannot hold them, and no packed move is expected in its place.
             f.Known(4, {1, 2, 3, 4});
         },
         src(22), ""},
        {"not of a uniform value", I(0x0F0F0F0Fu), src(22), "MOV_I (8) r10 <- #0xF0F0F0F0"},
        // 0x50484030 is 1.0, 2.0, 3.0 and 4.0 as restricted floats.
        {"float move of 1 to 4", V(OneToFour()), src(7), "VFMOV_I (8) r10 <- #0x50484030"},
        {"integer move of |-5|", I(0xFFFFFFFBu), src(6).Abs(0), "MOV_I (8) r10 <- #0x5"},
        {"conversions are not folded", U(1.0f), src(2), ""},
        {"roundings are not folded", U(1.5f), CP(16).Dst(R(10)).Src(R(4)).FlagDst(F(30)), ""},
        {"a negated unsigned source cannot be read", I(1), src(22).Neg(0), "", 2},
        {"an unknown source", U(1.0f), CP(11).Dst(R(10)).Src(R(7)), ""},
        {"a replicated source is not taken as known", U(2.0f),
         CP(11).Dst(R(10)).Src(R(4).Scalar(1)), ""},
    });
}

TEST(CGen4CPALUFolding, BinaryFoldsAndPropagation)
{
    // With `two`, both operands come from r4 and r5 and a full fold is possible. With `reg`, r7 is
    // unknown and r4 is the second operand, so only the propagation of one known operand can
    // apply.
    const auto two = [](unsigned int op) { return CP(op).Dst(R(10)).Src(R(4)).Src(R(5)); };
    const auto reg = [](unsigned int op) { return CP(op).Dst(R(10)).Src(R(7)).Src(R(4)); };
    // Shift counts use their low five bits: 33 becomes 1. The unsigned product 0x10000 x 0x10001
    // is 0x100010000, and its low half 0x10000 goes to the second destination, r11. The addend -0
    // leaves every r7 unchanged and a factor 0 settles the product without knowing r7. When both
    // operands are known but the results fit no move, one operand still becomes an immediate:
    // (0.1..0.4) x 3 gives FMUL_I with 3.0 = 0x40400000. The immediate takes the second place, so
    // a uniform source 0 leaves r5 as the register.
    Check({
        {"shift left by 33 shifts by 1", I(1, 33), two(50), "MOV_I (8) r10 <- #0x2"},
        {"arithmetic shift of the sign by 31", I(0x80000000u, 31), two(49),
         "MOV_I (8) r10 <- #0xFFFFFFFF"},
        {"logical shift of the sign by 31", I(0x80000000u, 31), two(51), "MOV_I (8) r10 <- #0x1"},
        {"integer add wraps", I(0x7FFFFFFFu, 1), two(56), "MOV_I (8) r10 <- #0x80000000"},
        {"and, or, xor", I(0xF0F0u, 0xFF00u), two(52), "MOV_I (8) r10 <- #0xFF0"},
        {"power", U(2.0f, 10.0f), two(55), "MOV_I (8) r10 <- #0x44800000"},
        {"+0 and -0 on x and y", V({0.0f, -0.0f, 0, 0}, {0.0f, -0.0f, 0, 0}),
         CP(53).Dst(R(10).Mask("xy")).Src(R(4)).Src(R(5)), "VFMOV_I (8) r10.xy <- #0x8000"},
        {"sums 0.5, 2, 4, 0.1 fit no move: the zero operand propagates",
         V({0.5f, 2.0f, 4.0f, 0.1f}, All(0.0f)), two(53), "COPYREG (8) r10 <- r4"},
        {"infinity times zero", U(INFINITY, 0.0f), two(54), "MOV_I (8) r10 <- #0x7FFFFFFF"},
        {"a swizzled source",
         [](SFold& f)
         {
             // The swizzle reads channel y of r4 for all four results, so each is 2 + 1 = 3 and a
             // uniform MOV_I fits although r4 itself is not uniform.
             f.KnownF(4, OneToFour());
             f.UniformF(5, 1.0f);
         },
         CP(53).Dst(R(10)).Src(R(4).Swizzle("y")).Src(R(5)), "MOV_I (8) r10 <- #0x40400000"},
        {"unsigned full multiply, nothing reads the high half", I(0x10000u, 0x10001u),
         CP(61).Dst(R(10)).Dst(R(11)).Src(R(4)).Src(R(5)), "MOV_I (8) r11 <- #0x10000"},
        {"signed multiply by an immediate", I(3), CP(36).Dst(R(10)).Dst(R(11)).Src(R(4)).Imm(-2),
         "MOV_I (8) r11 <- #0xFFFFFFFA"},
        {"add of -0", U(-0.0f), reg(53), "COPYREG (8) r10 <- r7"},
        {"multiply by -1", U(-1.0f), reg(54), "FMOV (8) r10 <- -r7"},
        {"multiply by 1", U(1.0f), reg(54), "COPYREG (8) r10 <- r7"},
        {"multiply by 0", U(0.0f), reg(54), "MOV_I (8) r10 <- #0x0"},
        {"add of 1, 2, 0.5, 4", V({1.0f, 2.0f, 0.5f, 4.0f}), reg(53),
         "VFADD_I (8) r10 <- r7, #0x50204030"},
        {"and of a uniform value", I(0xFFu), reg(47), "AND_I (8) r10 <- r7, #0xFF"},
        {"add of a uniform integer", I(5u), reg(56), "ADD_I (8) r10 <- r7, #0x5"},
        {"full multiply by a uniform integer", I(3u),
         CP(60).Dst(R(10)).Dst(R(11)).Src(R(7)).Src(R(4)), "INTMUL_I (8) r10, r11 <- r7, #0x3"},
        {"arithmetic shift with one known operand", I(3u), reg(49), ""},
        {"unsigned add of an immediate", I(3u), CP(35).Dst(R(10)).Src(R(4)).Imm(1u), ""},
        {"divisions are not folded", I(7u, 2u), two(62), ""},
        {"multiply, products fit no move, source 1 uniform", V(Tenths(), All(3.0f)), two(54),
         "FMUL_I (8) r10 <- r4, #0x40400000"},
        {"multiply, source 1 packs", V(Tenths(), OneToFour()), two(54),
         "VFMUL_I (8) r10 <- r4, #0x50484030"},
        {"multiply, source 0 uniform", V(All(3.0f), Tenths()), two(54),
         "FMUL_I (8) r10 <- r5, #0x40400000"},
        {"multiply, neither fits", V(Tenths(), Tenths()), two(54), ""},
        {"a source missing on z of x, y, z",
         [](SFold& f)
         {
             // Mask 0x3 makes only x and y of r4 known. The destination also writes z, so the sums
             // cannot be computed, and the uniform r5 is propagated instead.
             f.KnownF(4, All(1.0f), 0x3);
             f.UniformF(5, 3.0f);
         },
         CP(53).Dst(R(10).Mask("xyz")).Src(R(4)).Src(R(5)),
         "FADD_I (8) r10.xyz <- r4, #0x40400000"},
        {"every written channel dead", U(1.0f, 1.0f),
         CP(53).Dst(R(10).Live("_")).Src(R(4)).Src(R(5)), ""},
        {"dot products are left alone", U(1.0f, 1.0f), two(57), ""},
        {"a negated unsigned operand", I(1, 2), two(47).Neg(1), "", 2},
        {"predicated and saturated: the replacement carries both", V(Tenths(), All(0.0f)),
         CP(53)
             .Dst(R(10).Mask("xy"))
             .Src(R(7))
             .Src(R(5))
             .Sat()
             .FlagSrc(F(1).Swizzle("y"))
             .PredSrc(R(10)),
         "FMOV (8) r10.xy <- f1.yyyy, r7, pred r10.xyzw {Sat0}"},
    });
}

// The folded multiply writes only the low half, so it may replace the instruction only when the
// first destination, which takes the high half, has no recorded reader. The table of register uses
// is what tells the fold so.
TEST(CGen4CPALUFolding, FullMultiplyKeepsAReadHighHalf)
{
    SFold f;
    f.Uniform(4, 3);
    f.Uniform(5, 4);
    // Any instruction that reads r10 will do. It is entered in the table by hand, since no pass
    // has built the uses here.
    lirtest::Ref<CGen4LIRInstruction> reader = lirtest::MakeOwned(CP(6).Dst(R(30)).Src(R(10)));
    ASSERT_EQ(f.ssa->AddRegUseInstMapping(10, reader.get()), 1u);
    // Both factors are known and 3 x 4 would fold, but r10 has a reader now.
    EXPECT_EQ(f.Fold(CP(61).Dst(R(10)).Dst(R(11)).Src(R(4)).Src(R(5))), "");
    EXPECT_EQ(f.Fold(CP(61).Dst(R(10)).Dst(R(11)).Src(R(7)).Src(R(5))), "");
    // The high half of another register is not read.
    EXPECT_EQ(f.Fold(CP(61).Dst(R(12)).Dst(R(11)).Src(R(4)).Src(R(5))), "MOV_I (8) r11 <- #0xC");
}

// The first rule that fits wins, so their order is part of what is tested. With K = 1 and C = 0
// several rules would fit, and the copy of rule 1 must come before an add or a multiply-add with
// immediates. A rule that would only rebuild the instruction's own form yields nothing, as rule 8
// does on an FMAD_RI with addend 0.
TEST(CGen4CPALUFolding, MultiplyAddFoldsAndPropagationRules)
{
    // FMAD r10 <- r7 x r4 + r5 with r4 (K) and r5 (C) known: the twelve rules in order.
    const Ins rii = CP(80).Dst(R(10)).Src(R(7)).Src(R(4)).Src(R(5));
    // All three operands are meant to be known for this one, so the multiply-add is computed
    // outright before any rule is tried.
    const Ins all = CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(6));
    const auto three = [](std::array<float, 4> a, std::array<float, 4> b, std::array<float, 4> c)
    {
        // Fills r4, r5 and r6, the factors and the addend in the order in which `all` reads them.
        return [a, b, c](SFold& f)
        {
            f.KnownF(4, a);
            f.KnownF(5, b);
            f.KnownF(6, c);
        };
    };
    // 2 x 3 + 1 = 7 is 0x40E00000. With two known factors and an unknown addend the products
    // become the immediate: (1..4) x 2 = (2, 4, 6, 8), bytes 0x40, 0x50, 0x58 and 0x60, so
    // 0x60585040. 4 x 2^127 overflows, so that product is not used and the uniform factor
    // 0x7F000000 goes into an FMAD_IR. Rule 10 with a zero factor is reached because 0.1 does not
    // pack, which rules out rules 4 and 5.
    Check({
        {"2 x 3 + 1", three(All(2), All(3), All(1)), all, "MOV_I (8) r10 <- #0x40E00000"},
        {"(1..4) x 1 + 0", three(OneToFour(), All(1), All(0)), all,
         "VFMOV_I (8) r10 <- #0x50484030"},
        {"(0.1..0.4) x 1 + 0: a copy of the first factor", three(Tenths(), All(1), All(0)), all,
         "COPYREG (8) r10 <- r4"},
        {"infinity x 0 + 1", three(All(INFINITY), All(0), All(1)), all,
         "MOV_I (8) r10 <- #0x7FFFFFFF"},
        {"rule 1", U(1, 0), rii, "COPYREG (8) r10 <- r7"},
        {"rule 1 with -1", U(-1, 0), rii, "FMOV (8) r10 <- -r7"},
        {"rule 1 with -1 on a negated factor", U(-1, 0), Ins(rii).Neg(0), "COPYREG (8) r10 <- r7"},
        {"rule 1 on the written channels only", V({1, 1, 5, 5}, {0, 0, 7, 7}),
         CP(80).Dst(R(10).Mask("xy")).Src(R(7)).Src(R(4)).Src(R(5)), "FMOV (8) r10.xy <- r7"},
        {"rule 2", U(1, 2), rii, "FADD_I (8) r10 <- r7, #0x40000000"},
        {"rule 2 with -1", U(-1, 2), rii, "FADD_I (8) r10 <- -r7, #0x40000000"},
        {"rule 3", V(All(1), OneToFour()), rii, "VFADD_I (8) r10 <- r7, #0x50484030"},
        {"rule 3 with +0 and -0", V(All(1), {0.0f, -0.0f, 0.0f, 0.0f}), rii,
         "VFADD_I (8) r10 <- r7, #0x8000"},
        {"rule 4", U(0, 2), rii, "MOV_I (8) r10 <- #0x40000000"},
        {"rule 5", V(All(-0.0f), OneToFour()), rii, "VFMOV_I (8) r10 <- #0x50484030"},
        {"rule 6", U(2, -0.0f), rii, "FMUL_I (8) r10 <- r7, #0x40000000"},
        {"rule 7", V(OneToFour(), All(0)), rii, "VFMUL_I (8) r10 <- r7, #0x50484030"},
        {"rule 8", V(Tenths(), All(0)), rii, "FMAD_RI (8) r10 <- r7, r4, #0x0"},
        {"rule 9", U(2, 3), rii, "FMAD_II (8) r10 <- r7, #0x40000000, #0x40400000"},
        {"rule 10", V(All(2), Tenths()), rii, "FMAD_IR (8) r10 <- r7, r5, #0x40000000"},
        {"rule 10 with a zero factor", V(All(0), {1, 2, 3, 0.1f}), rii,
         "FMAD_IR (8) r10 <- r7, r5, #0x0"},
        {"rule 10: 0.125 does not pack", V(All(1), {1, 2, 3, 0.125f}), rii,
         "FMAD_IR (8) r10 <- r7, r5, #0x3F800000"},
        {"rule 11", V(Tenths(), All(3)), rii, "FMAD_RI (8) r10 <- r7, r4, #0x40400000"},
        {"rule 12", V(Tenths(), Tenths()), rii, ""},
        {"factors exchanged: rule 1", U(1, 0), CP(80).Dst(R(10)).Src(R(4)).Src(R(7)).Src(R(5)),
         "COPYREG (8) r10 <- r7"},
        {"factors exchanged: rule 8 keeps the first factor's register second", V(Tenths(), All(0)),
         CP(80).Dst(R(10)).Src(R(4)).Src(R(7)).Src(R(5)), "FMAD_RI (8) r10 <- r7, r4, #0x0"},
        {"FMAD_RI, rule 8 builds nothing", V(Tenths()),
         CP(72).Dst(R(10)).Src(R(7)).Src(R(4)).Imm(0.0f), ""},
        {"FMAD_RI with the factor 2 known and the addend 3", U(2),
         CP(72).Dst(R(10)).Src(R(7)).Src(R(4)).Imm(3.0f),
         "FMAD_II (8) r10 <- r7, #0x40000000, #0x40400000"},
        {"FMAD_II, rule 9 builds nothing", U(1), CP(68).Dst(R(10)).Src(R(7)).Imm(2.0f).Imm(3.0f),
         ""},
        {"FMAD_II of (0.1..0.4) x 2 + 1 stays", V(Tenths()),
         CP(68).Dst(R(10)).Src(R(4)).Imm(2.0f).Imm(1.0f), ""},
        {"FMAD_IR with unknown registers takes its immediate factor", U(1),
         CP(71).Dst(R(10)).Src(R(7)).Src(R(9)).Imm(1.0f), "FADD (8) r10 <- r7, r9"},
        {"FMAD_IR already in its form", U(1), CP(71).Dst(R(10)).Src(R(7)).Src(R(9)).Imm(2.0f), ""},
        {"products 2 x 3", U(2, 3), CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(7)),
         "FADD_I (8) r10 <- r7, #0x40C00000"},
        {"products (1..4) x 2", V(OneToFour(), All(2)),
         CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(7)), "VFADD_I (8) r10 <- r7, #0x60585040"},
        {"a product overflows", V({4, 1, 1, 1}, All(std::ldexp(1.0f, 127))),
         CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(7)), "FMAD_IR (8) r10 <- r4, r7, #0x7F000000"},
        {"a product overflows, FMAD_IR", V({4, 1, 1, 1}),
         CP(71).Dst(R(10)).Src(R(4)).Src(R(7)).Imm(std::ldexp(1.0f, 127)), ""},
        {"a zero factor", U(0, 3), CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(7)),
         "COPYREG (8) r10 <- r7"},
        {"addend -0", [](SFold& f) { f.UniformF(4, -0.0f); },
         CP(80).Dst(R(10)).Src(R(7)).Src(R(9)).Src(R(4)), "FMUL (8) r10 <- r7, r9"},
        {"addend 2", U(2), CP(80).Dst(R(10)).Src(R(7)).Src(R(9)).Src(R(4)),
         "FMAD_RI (8) r10 <- r7, r9, #0x40000000"},
        {"addend not uniform", V(OneToFour()), CP(80).Dst(R(10)).Src(R(7)).Src(R(9)).Src(R(4)), ""},
        {"factor -1", U(-1), CP(80).Dst(R(10)).Src(R(7)).Src(R(4)).Src(R(9)),
         "FADD (8) r10 <- -r7, r9"},
        {"factor 0", U(0), CP(80).Dst(R(10)).Src(R(7)).Src(R(4)).Src(R(9)),
         "COPYREG (8) r10 <- r9"},
        {"factor 2", U(2), CP(80).Dst(R(10)).Src(R(7)).Src(R(4)).Src(R(9)),
         "FMAD_IR (8) r10 <- r7, r9, #0x40000000"},
        {"first factor 1", U(1), CP(80).Dst(R(10)).Src(R(4)).Src(R(7)).Src(R(9)),
         "FADD (8) r10 <- r7, r9"},
        {"every written channel dead", three(All(2), All(3), All(1)),
         CP(80).Dst(R(10).Live("_")).Src(R(4)).Src(R(5)).Src(R(6)), ""},
        {"integer multiply-adds are left alone", I(2, 3),
         CP(81).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(6)), ""},
    });
}

namespace
{
// The dump of what a rewrite of the instruction built ("" for nothing), its result checked,
// the instruction's own dump unchanged.
std::string
Rewrite(const Ins& d, RETVAL want,
        const std::function<RETVAL(const CGen4CPALUInstruction&, CGen4LIRInstruction*&)>& rewrite)
{
    lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(d);
    // The text matches no expected string, so a description that cannot be built shows up as a
    // failed comparison in the caller and not as a null access.
    if (in.get() == nullptr)
    {
        return "(not made)";
    }
    const std::string before = lirtest::DumpInstruction(*in);
    CGen4LIRInstruction* out = nullptr;
    EXPECT_EQ(rewrite(cpfold::CP(in), out), want);
    EXPECT_EQ(lirtest::DumpInstruction(*in), before);
    // From here the replacement belongs to the Ref, which keeps it alive while it is dumped below.
    lirtest::Ref<CGen4LIRInstruction> made(out);
    // Bit 0 of the result marks success. 1 has it set; 2 and 8 do not, and then no instruction may
    // be handed out.
    if ((want & 1) == 0)
    {
        EXPECT_EQ(out, nullptr);
    }
    // A result of 1 with no instruction is legal and gives "", the same text as a refusal. The
    // check of the result above is what tells them apart.
    return out != nullptr ? lirtest::DumpInstruction(*out) : std::string();
}

auto RegMov(unsigned int s, bool negate)
{
    // The source index and sign are captured by value, since the lambda outlives this call.
    return [s, negate](const CGen4CPALUInstruction& in, CGen4LIRInstruction*& out)
    { return in.insertRegMov(out, s, negate); };
}
} // namespace

// COPYREG is expected only for a move of the full register with no swizzle, modifier, saturation
// or predicate; anything more needs an FMOV, which can carry it. A partial mask is enough: writing
// only xyz already gives FMOV.
TEST(CGen4CPALUFolding, RegisterMovesAndTheirPredicates)
{
    const Ins add = CP(53).Dst(R(10)).Src(R(7)).Src(R(9));
    struct SMove
    {
        const char* what;
        Ins in;
        unsigned int s;
        // Applied on top of the source's own sign, so a source that is already negated comes out
        // positive.
        bool negate;
        std::string want;
    };
    // With two operands, source 2 is the previous value of the predicate and not an operand.
    // Asking for a move of it builds nothing but still answers 1.
    const std::vector<SMove> moves = {
        {"plain", add, 0, false, "COPYREG (8) r10 <- r7"},
        {"negated", add, 1, true, "FMOV (8) r10 <- -r9"},
        {"negated twice", Ins(add).Neg(0), 0, true, "COPYREG (8) r10 <- r7"},
        {"absolute", Ins(add).Abs(0), 0, false, "FMOV (8) r10 <- |r7|"},
        {"three channels", CP(53).Dst(R(10).Mask("xyz")).Src(R(7)).Src(R(9)), 0, false,
         "FMOV (8) r10.xyz <- r7"},
        {"swizzled", CP(53).Dst(R(10)).Src(R(7).Swizzle("yxzw")).Src(R(9)), 0, false,
         "FMOV (8) r10 <- r7.yxzw"},
        {"saturated", Ins(add).Sat(), 0, false, "FMOV (8) r10 <- r7 {Sat0}"},
        {"a replicated scalar keeps its mark", CP(53).Dst(R(10)).Src(R(7).Scalar(2)).Src(R(9)), 0,
         false, "FMOV (8) r10 <- scalar(r7.z)"},
        {"predicated: the move keeps the flag, its swizzle and the previous value",
         CP(53).Dst(R(10)).Src(R(7)).Src(R(9)).FlagSrc(F(1).Swizzle("y")).PredSrc(R(12)), 0, false,
         "FMOV (8) r10 <- f1.yyyy, r7, pred r12.xyzw"},
        {"predicated and inverted",
         CP(53).Dst(R(10)).Src(R(7)).Src(R(9)).FlagSrc(F(1)).Inverse().PredSrc(R(12)), 0, false,
         "FMOV (8) r10 <- f1, r7, pred r12.xyzw {Inverse}"},
        {"unpredicated with a previous value",
         CP(53).Dst(R(10)).Src(R(7)).Src(R(9)).PredSrc(R(12).Mask("w")), 0, false,
         "FMOV (8) r10 <- r7, pred r12.w"},
        {"the flag byte goes along", Ins(add).NoMask(), 0, false, "COPYREG (8) r10 <- r7 {NoMask}"},
        {"not a value source", CP(53).Dst(R(10)).Src(R(7)).Src(R(9)).PredSrc(R(12).Mask("w")), 2,
         false, ""},
    };
    for (const SMove& m : moves)
    {
        SCOPED_TRACE(m.what);
        EXPECT_EQ(Rewrite(m.in, 1, RegMov(m.s, m.negate)), m.want);
    }
}

TEST(CGen4CPALUFolding, MovesAluAndMultiplyAddForms)
{
    // Each destination and source has its own mask, swizzle, sign or previous value, so a rewrite
    // that takes one from the wrong place changes the dump.
    const Ins mul = CP(60)
                        .Dst(R(10).Mask("xy"))
                        .Dst(R(11).Mask("zw"))
                        .Src(R(7))
                        .Src(R(9).Swizzle("x"))
                        .Neg(1)
                        .Sat(0)
                        .Sat(1)
                        .FlagSrc(F(2).Swizzle("w"))
                        .PredSrc(R(20))
                        .PredSrc(R(21));
    // Both destinations are kept, each with its own mask, saturation and previous value. Only
    // source 1 is negated in `mul`, so the sign on r7 comes from the request itself.
    EXPECT_EQ(Rewrite(mul, 1,
                      [](const CGen4CPALUInstruction& in, CGen4LIRInstruction*& out) {
                          return in.insertAluImm(out, 0, 0, 5, true, true,
                                                 GEN4_CPIL_OPCODE_INTMUL_I, 1);
                      }),
              "INTMUL_I (8) r10.xy, r11.zw <- f2.wwww, -r7, pred r20.xyzw, pred r21.xyzw, #0x5 "
              "{Sat0, Sat1}");
    // The sources are asked for in reverse order, and the swizzle and sign of r9 must move with it
    // to the first place. The second destination, its saturation and r21 are dropped.
    EXPECT_EQ(
        Rewrite(mul, 1,
                [](const CGen4CPALUInstruction& in, CGen4LIRInstruction*& out)
                { return in.insertAluImm(out, 1, 0, 0, false, false, GEN4_CPIL_OPCODE_FADD, 0); }),
        "FADD (8) r10.xy <- f2.wwww, -r9.xxxx, r7, pred r20.xyzw {Sat0}");
    // The move into destination 1 takes that destination's mask and previous value, r21. Its
    // saturation is now listed as Sat0, since r11 is the move's only destination.
    EXPECT_EQ(Rewrite(mul, 1,
                      [](const CGen4CPALUInstruction& in, CGen4LIRInstruction*& out)
                      { return in.insertMovI(out, 0x1234, 1); }),
              "MOV_I (8) r11.zw <- f2.wwww, pred r21.xyzw, #0x1234 {Sat0}");
    EXPECT_EQ(Rewrite(mul, 1,
                      [](const CGen4CPALUInstruction& in, CGen4LIRInstruction*& out)
                      { return in.insertVFMovI(out, 0x30, 0); }),
              "VFMOV_I (8) r10.xy <- f2.wwww, pred r20.xyzw, #0x30 {Sat0}");
    EXPECT_EQ(
        Rewrite(mul, 1,
                [](const CGen4CPALUInstruction& in, CGen4LIRInstruction*& out)
                { return in.insertTernaryImm(out, 1, 0, 7, 0, false, GEN4_CPIL_OPCODE_FMAD_IR); }),
        "FMAD_IR (8) r10.xy <- f2.wwww, -r9.xxxx, r7, pred r20.xyzw, #0x7 {Sat0}");
    // Both other operands are immediates, so the index 9 of the second source is not used and does
    // not make the request fail.
    EXPECT_EQ(
        Rewrite(mul, 1,
                [](const CGen4CPALUInstruction& in, CGen4LIRInstruction*& out)
                { return in.insertTernaryImm(out, 0, 9, 7, 8, true, GEN4_CPIL_OPCODE_FMAD_II); }),
        "FMAD_II (8) r10.xy <- f2.wwww, r7, pred r20.xyzw, #0x7, #0x8 {Sat0}");

    // The requests that cannot be built create nothing.
    struct SRefused
    {
        const char* what;
        RETVAL want;
        std::function<RETVAL(const CGen4CPALUInstruction&, CGen4LIRInstruction*&)> rewrite;
    };
    // Index 2 is past the two destinations and the two factors of `mul`. The count of immediates
    // must also match the opcode: FMAD_II takes two, FMAD_IR one, and FMAD has no place for any.
    // The register move is the exception that answers 1 while building nothing.
    const std::vector<SRefused> refused = {
        {"a move into destination 2", 2,
         [](const CGen4CPALUInstruction& in, CGen4LIRInstruction*& out)
         { return in.insertMovI(out, 0, 2); }},
        {"a packed move into destination 2", 2,
         [](const CGen4CPALUInstruction& in, CGen4LIRInstruction*& out)
         { return in.insertVFMovI(out, 0, 2); }},
        {"an operation of source 2", 2,
         [](const CGen4CPALUInstruction& in, CGen4LIRInstruction*& out)
         { return in.insertAluImm(out, 2, 0, 0, true, false, GEN4_CPIL_OPCODE_FADD_I, 0); }},
        {"a register operation with source 2", 2,
         [](const CGen4CPALUInstruction& in, CGen4LIRInstruction*& out)
         { return in.insertAluImm(out, 0, 2, 0, false, false, GEN4_CPIL_OPCODE_FADD, 0); }},
        {"FMAD_II with one immediate", 2,
         [](const CGen4CPALUInstruction& in, CGen4LIRInstruction*& out)
         { return in.insertTernaryImm(out, 0, 1, 0, 0, false, GEN4_CPIL_OPCODE_FMAD_II); }},
        {"FMAD_IR with two immediates", 2,
         [](const CGen4CPALUInstruction& in, CGen4LIRInstruction*& out)
         { return in.insertTernaryImm(out, 0, 1, 0, 0, true, GEN4_CPIL_OPCODE_FMAD_IR); }},
        {"FMAD is no immediate form", 2,
         [](const CGen4CPALUInstruction& in, CGen4LIRInstruction*& out)
         { return in.insertTernaryImm(out, 0, 1, 0, 0, false, GEN4_CPIL_OPCODE_FMAD); }},
        {"a multiply-add of source 2", 2,
         [](const CGen4CPALUInstruction& in, CGen4LIRInstruction*& out)
         { return in.insertTernaryImm(out, 0, 2, 0, 0, false, GEN4_CPIL_OPCODE_FMAD_RI); }},
        {"a move of source 2", 1, RegMov(2, false)},
    };
    for (const SRefused& r : refused)
    {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Rewrite(mul, r.want, r.rewrite), "");
    }
}

// Whichever allocation fails, the answer must be 8, no half-built instruction may be handed out,
// and the source instruction must stay unchanged. The parts cover single rewrites, the recording
// of a move and complete folds.
TEST(CGen4CPALUFolding, RewritesAndMapEntriesUnderAllocationFailure)
{
    // The partial mask, the flag and the previous value give each rewrite these extra operands to
    // carry over, so failures while they are copied are reached as well.
    lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(
        CP(80).Dst(R(10).Mask("xyz")).Src(R(7)).Src(R(9)).Src(R(6)).FlagSrc(F(1)).PredSrc(R(20)));
    const CGen4CPALUInstruction& cp = cpfold::CP(in);
    const std::string before = lirtest::DumpInstruction(*in);
    const std::vector<std::function<RETVAL(CGen4LIRInstruction*&)>> rewrites = {
        [&](CGen4LIRInstruction*& out) { return cp.insertMovI(out, 1, 0); },
        [&](CGen4LIRInstruction*& out) { return cp.insertVFMovI(out, 0x30, 0); },
        [&](CGen4LIRInstruction*& out) { return cp.insertRegMov(out, 0, false); },
        [&](CGen4LIRInstruction*& out) { return cp.insertRegMov(out, 0, true); },
        [&](CGen4LIRInstruction*& out)
        { return cp.insertAluImm(out, 0, 1, 0, false, false, GEN4_CPIL_OPCODE_FMUL, 0); },
        [&](CGen4LIRInstruction*& out)
        { return cp.insertTernaryImm(out, 0, 1, 3, 0, false, GEN4_CPIL_OPCODE_FMAD_RI); },
        [&](CGen4LIRInstruction*& out)
        { return cp.insertTernaryImm(out, 0, 1, 3, 4, true, GEN4_CPIL_OPCODE_FMAD_II); },
    };
    // Without predicate or mask this one takes the COPYREG path, which the predicated instruction
    // above cannot reach.
    lirtest::Ref<CGen4LIRInstruction> plain =
        lirtest::MakeOwned(CP(53).Dst(R(10)).Src(R(7)).Src(R(9)));
    // Runs one step past the list; that last step, index 7, is the plain register move.
    for (unsigned int i = 0; i <= rewrites.size(); ++i)
    {
        SCOPED_TRACE(i);
        const uint64_t failed = gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                CGen4LIRInstruction* out = nullptr;
                // Armed only around the call under test, so that allocations of the setup cannot
                // be the ones that fail.
                p.Arm();
                const RETVAL result = i < rewrites.size()
                                          ? rewrites[i](out)
                                          : cpfold::CP(plain).insertRegMov(out, 0, false);
                // Disarm tells whether a failure took place in this pass. The pass without one
                // must succeed, which shows that the request itself is valid.
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                    EXPECT_EQ(out, nullptr);
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                    EXPECT_NE(out, nullptr);
                }
                CGen4LIRInstruction::Delete(out);
            });
        // At least one pass must have met a failure; otherwise the checks for 8 would never have
        // run.
        EXPECT_GT(failed, 0u);
    }
    // Compared once after all passes, as they share the same source instruction.
    EXPECT_EQ(lirtest::DumpInstruction(*in), before);

    // Recording a move: a failing entry ends it with 8; the entries before it stay.
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            // The map is built anew in each pass, since entries left by an earlier failing pass
            // would spoil the count.
            SFold f;
            lirtest::Ref<CGen4LIRInstruction> move =
                lirtest::MakeOwned(CP(0).Dst(R(10, 2)).Imm(3u));
            CGen4LIRInstruction* out = nullptr;
            p.Arm();
            const RETVAL result = move->ConstantFolding(out, f.ssa, f.map);
            // Two registers with four channels each make 8 entries in full. A failing pass may
            // leave any smaller number, because recorded entries are not taken back.
            const unsigned int count = f.map->GetTable()->GetCount();
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_LT(count, 8u);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(count, 8u);
            }
            // Holds for both outcomes: recording a move never gives a replacement.
            EXPECT_EQ(out, nullptr);
        });
    EXPECT_GT(failed, 0u);

    // A fold whose one rewrite fails answers 8 and hands nothing out.
    const uint64_t folds = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            SFold f;
            f.UniformF(4, 2.0f);
            f.UniformF(5, 3.0f);
            // 2 + 3 folds to a single MOV_I, and the multiply-add below, with factor 2 and addend
            // 3, takes rule 9 and builds one FMAD_II. Each fold thus has exactly one rewrite that
            // can fail.
            lirtest::Ref<CGen4LIRInstruction> fadd =
                lirtest::MakeOwned(CP(53).Dst(R(10)).Src(R(4)).Src(R(5)));
            lirtest::Ref<CGen4LIRInstruction> fmad =
                lirtest::MakeOwned(CP(80).Dst(R(10)).Src(R(7)).Src(R(4)).Src(R(5)));
            CGen4LIRInstruction* out = nullptr;
            p.Arm();
            RETVAL result = fadd->ConstantFolding(out, f.ssa, f.map);
            // Both folds run in the same armed stretch, so the failures reach the second one after
            // the first has passed. The first replacement must be released here, because the
            // second fold overwrites the pointer.
            if ((result & 1) != 0)
            {
                CGen4LIRInstruction::Delete(out);
                result = fmad->ConstantFolding(out, f.ssa, f.map);
            }
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                // After a failure in the second fold this also shows that the fold itself clears
                // the pointer, which still held the deleted first replacement. The release below
                // depends on that.
                EXPECT_EQ(out, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_NE(out, nullptr);
            }
            CGen4LIRInstruction::Delete(out);
        });
    EXPECT_GT(folds, 0u);
}
