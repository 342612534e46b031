// Tests of the comparisons' constant folding, live-range answer and keys: the channel-serial
// register compares that become immediate forms (the comparison mirrored when the immediate
// was source 0), those that do not fold, the failing look-up of a negated unsigned source;
// the channel-parallel scalar and restricted-vector folds under the destination mask; a folded
// compare sets the same flags on the EU interpreter as the compare it replaces; and under
// allocation failure every Create, fold and key answers 8 and leaks nothing.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/passes/CGen4RegImmedMap.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using gfxtest::ConversionFixture;
using gfxtest::ConversionStage;
using lirtest::CPCmp;
using lirtest::CSCmp;
using lirtest::F;
using lirtest::Ins;
using lirtest::R;

namespace
{
// Compares are described briefly, built, and folded against a map that says which registers hold
// known constants; floats enter that map as their bit patterns. A fold that does not apply still
// answers 1 but leaves the replacement null, so the tests look at both the result and the dump of
// the replacement. Where a fold applies, the replacement is a separate instruction that the caller
// must free. Later tests run original and replacement on the interpreter, fail allocations one
// after another, and read the value-numbering keys at fixed byte offsets.
uint32_t B(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// A register-immediate map that goes with the scope.
struct SMap
{
    CGen4RegImmedMap* map = nullptr;
    // A constructor cannot contain ASSERT, so a failed creation is reported through EXPECT.
    SMap() { EXPECT_EQ(CGen4RegImmedMap::Create(map), 1u); }
    ~SMap() { CGen4RegImmedMap::Delete(map); }
    // Gives a register one value as a whole. The channel-serial compares below rely on this form,
    // the channel-parallel ones on SetChannels.
    void Set(unsigned int reg, uint32_t value)
    {
        EXPECT_EQ(map->SetRegisterImmedMapping(reg, value), 1u);
    }
    // The position in the list is the channel, so the four values go to x, y, z and w in that
    // order.
    void SetChannels(unsigned int reg, std::vector<uint32_t> values)
    {
        for (unsigned int c = 0; c < values.size(); ++c)
        {
            EXPECT_EQ(map->SetRegisterChannelImmedMapping(reg, static_cast<G4HDL::EU_CHANNEL>(c),
                                                          values[c]),
                      1u);
        }
    }
};

// The fold of the description: its result, and the replacement's dump ("" for none).
std::string Fold(const Ins& d, SMap& m, RETVAL expected = 1)
{
    lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(d);
    // No expected dump equals this text, so a description that cannot be built fails the
    // comparison instead of leading to a null dereference.
    if (in.get() == nullptr)
    {
        return "no instruction";
    }
    // Starts as null, so an empty string returned from here means that the fold set no
    // replacement.
    CGen4LIRInstruction* replacement = nullptr;
    EXPECT_EQ(in->ConstantFolding(replacement, nullptr, m.map), expected);
    if (replacement == nullptr)
    {
        return "";
    }
    // The replacement does not belong to the original instruction; this reference frees it once
    // the dump has been taken.
    lirtest::Ref<CGen4LIRInstruction> owned(replacement);
    return lirtest::DumpInstruction(*replacement);
}
} // namespace

TEST(CGen4ComparisonFolding, ChannelSerial)
{
    SMap m;
    m.Set(10, B(2.0f));
    m.Set(30, 7u);
    m.Set(31, B(3.0f));
    // Source 0 known: the immediate form of source 1, greater becoming less.
    EXPECT_EQ(Fold(CSCmp(38, 1).FlagDst(F(1)).Src(R(10)).Src(R(20)).NoMask(), m),
              "FCMP_I (8) f1 <- r20, #0x40000000 {NoMask, lt}");
    EXPECT_EQ(Fold(CSCmp(39, 3).FlagDst(F(0)).Src(R(10)).Src(R(20)), m), "")
        << "cmpn folds only an immediate source 1";
    EXPECT_EQ(Fold(CSCmp(39, 3).FlagDst(F(0)).Src(R(20)).Src(R(10)), m),
              "FCMPN_I (8) f0 <- r20, #0x40000000 {ge}");
    EXPECT_EQ(Fold(CSCmp(41, 6).FlagDst(F(0)).Src(R(20)).Src(R(30)), m),
              "UCMP_I (8) f0 <- r20, #0x7 {le}");
    // Negating 7 gives 0xFFFFFFF9, so the modifier disappears into the immediate. Mirroring then
    // makes -7 >= r20 into r20 <= -7.
    EXPECT_EQ(Fold(CSCmp(40, 3).FlagDst(F(0)).Src(R(30)).Src(R(20)).Neg(0), m),
              "ICMP_I (8) f0 <- r20, #0xFFFFFFF9 {le}")
        << "a negated signed immediate";
    EXPECT_EQ(Fold(CSCmp(42, 4, 16).FlagDst(F(0)).Src(R(20, 2)).Src(R(31, 2)).Src(R(2)), m),
              "DISCARD_FCMP_I (16) f0 <- r[20,21], r2, #0x40400000 {lt}");
    EXPECT_EQ(Fold(CSCmp(38, 1).FlagDst(F(0)).Src(R(10)).Src(R(31)), m), "") << "both known";
    EXPECT_EQ(Fold(CSCmp(38, 1).FlagDst(F(0)).Src(R(20)).Src(R(21)), m), "") << "neither";
    EXPECT_EQ(Fold(CSCmp(42, 1).FlagDst(F(0)).Src(R(20)).Src(R(10)).Src(R(31)), m), "")
        << "a known pixel mask";
    EXPECT_EQ(Fold(CSCmp(38, 1).FlagDst(F(0)).Src(R(10)).Src(R(20)).PredSrc(R(5)), m), "")
        << "a predicate register source";
    // The compare already holds an immediate, and knowing its register source as well brings no
    // fold.
    EXPECT_EQ(Fold(CSCmp(24, 1).FlagDst(F(0)).Src(R(10)).Imm(1.0f), m), "");
    EXPECT_EQ(Fold(CSCmp(51, 1).FlagDst(F(0)).Src(R(10)).Src(R(31)).Src(R(2)), m), "");
    // A negated unsigned source known to the map: the look-up fails, and so does the fold.
    EXPECT_EQ(Fold(CSCmp(41, 1).FlagDst(F(0)).Src(R(30)).Src(R(20)).Neg(0), m, 2), "");
    // Without a map nothing is known.
    lirtest::Ref<CGen4LIRInstruction> in =
        lirtest::MakeOwned(CSCmp(38, 1).FlagDst(F(1)).Src(R(10)).Src(R(20)));
    CGen4LIRInstruction* none = nullptr;
    EXPECT_EQ(in->ConstantFolding(none, nullptr, nullptr), 1u);
    EXPECT_EQ(none, nullptr);
}

TEST(CGen4ComparisonFolding, ChannelParallel)
{
    SMap m;
    // r10 is uniform, r11 varies but each value fits the restricted format, r12 has one value that
    // does not, and r13 is uniform only within x-y and within z-w.
    m.SetChannels(10, {B(2.0f), B(2.0f), B(2.0f), B(2.0f)});
    m.SetChannels(11, {B(1.0f), B(2.0f), B(0.5f), B(0.0f)});
    m.SetChannels(12, {B(1.0f), B(0.125f), B(0.5f), B(0.0f)});
    m.SetChannels(13, {3u, 3u, 9u, 9u});
    // Four equal values need no vector, so the scalar form is chosen. The swizzle belongs to r20
    // and stays with it when the operands change places.
    EXPECT_EQ(Fold(CPCmp(43, 1).FlagDst(F(1)).Src(R(10)).Src(R(20).Swizzle("yxwz")), m),
              "FCMP_I (8) f1 <- r20.yxwz, #0x40000000 {lt}");
    // Each channel takes one byte, x lowest: 1.0 is 0x30, 2.0 is 0x40, 0.5 is 0x20 and 0.0 is
    // 0x00, together 0x00204030.
    EXPECT_EQ(Fold(CPCmp(43, 1).FlagDst(F(0)).Src(R(20)).Src(R(11)), m),
              "VFCMP_I (8) f0 <- r20, #0x204030 {gt}");
    // The smallest exponent of the restricted format stands for 2 to the power -3, but with a zero
    // mantissa that pattern means 0.0, so 0.125 has no encoding.
    EXPECT_EQ(Fold(CPCmp(43, 1).FlagDst(F(0)).Src(R(20)).Src(R(12)), m), "")
        << "0.125 is no restricted float";
    // With y masked off its 0.125 is not looked at and its byte stays zero, giving 0x200030.
    EXPECT_EQ(Fold(CPCmp(43, 1).FlagDst(F(0).Mask("xz")).Src(R(20)).Src(R(12)), m),
              "VFCMP_I (8) f0.xz <- r20, #0x200030 {gt}")
        << "only x and z count";
    // Under the mask only x and y count, and both are 3, so r13 passes as uniform.
    EXPECT_EQ(Fold(CPCmp(45, 2).FlagDst(F(0).Mask("xy")).Src(R(20)).Src(R(13)), m),
              "ICMP_I (8) f0.xy <- r20, #0x3 {eq}");
    EXPECT_EQ(Fold(CPCmp(45, 2).FlagDst(F(0)).Src(R(20)).Src(R(13)), m), "")
        << "not uniform, and no vector of integers";
    EXPECT_EQ(Fold(CPCmp(44, 3).FlagDst(F(0)).Src(R(20)).Src(R(10)), m), "") << "cmpn never";
    EXPECT_EQ(Fold(CPCmp(43, 1).FlagDst(F(0).Mask("_")).Src(R(20)).Src(R(10)), m), "");
    EXPECT_EQ(Fold(CPCmp(43, 1).FlagDst(F(0)).Src(R(11)).Src(R(10)), m), "") << "both known";
    // Not equal is its own mirror, so changing the operands round leaves the comparison as it is.
    EXPECT_EQ(Fold(CPCmp(43, 5)
                       .FlagDst(F(0))
                       .Src(R(10).Swizzle("x"))
                       .Src(R(20))
                       .PredFlagSrc(F(1).Mask("yw")),
                   m),
              "FCMP_I (8) f0 <- pred f1.yw, r20, #0x40000000 {ne}")
        << "the predicate flag source goes along";
}

TEST(CGen4ComparisonFolding, AFoldedCompareSetsTheSameFlags)
{
    // Channel-serial: the register compare with r10 holding 2.0 in every lane, and its fold,
    // on the interpreter from the same registers.
    const float a[8] = {1.0f, 2.0f, 3.0f, -2.0f, 2.0f, 0.0f, 5.0f, -0.0f};
    SMap m;
    // The map must say what the interpreter's registers will hold: 2.0 in r10 and r11, as loaded
    // further down. Otherwise the fold would not stand for the same compare.
    m.Set(10, B(2.0f));
    m.SetChannels(11, {B(2.0f), B(2.0f), B(2.0f), B(2.0f)});
    // By the dumps above, 1 to 6 are gt, eq, ge, lt, ne and le.
    for (unsigned int comparison = 1; comparison <= 6; ++comparison)
    {
        SCOPED_TRACE(comparison);
        struct SRun
        {
            Ins d;
            ConversionStage stage;
        };
        // The known register is source 0 in both rows, so the fold has to mirror the comparison
        // each time.
        const SRun runs[] = {
            {CSCmp(38, comparison).FlagDst(F(1)).Src(R(10)).Src(R(20)), ConversionStage::Pixel},
            {CPCmp(43, comparison).FlagDst(F(1)).Src(R(11)).Src(R(20)), ConversionStage::Vertex},
        };
        for (const SRun& run : runs)
        {
            lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(run.d);
            CGen4LIRInstruction* replacement = nullptr;
            ASSERT_EQ(in->ConstantFolding(replacement, nullptr, m.map), 1u);
            ASSERT_NE(replacement, nullptr);
            lirtest::Ref<CGen4LIRInstruction> folded(replacement);
            uint16_t flags[2] = {};
            for (unsigned int k = 0; k < 2; ++k)
            {
                // A fixture and an interpreter of their own for k = 0, the original, and k = 1,
                // the fold, keep the flags of one run out of the other.
                ConversionFixture f(7, run.stage);
                ASSERT_EQ((k == 0 ? *in : *folded).Convert(f.Target()), 1u);
                gfxtest::CEUInterpreter eu(7);
                eu.SetGRF<float>(20, 0, std::vector<float>(a, a + 8));
                eu.SetGRF<float>(10, 0, std::vector<float>(8, 2.0f));
                eu.SetGRF<float>(11, 0, std::vector<float>(8, 2.0f));
                ASSERT_TRUE(f.Run(eu));
                flags[k] = eu.Flag(1);
            }
            EXPECT_EQ(flags[1], flags[0]) << lirtest::DumpInstruction(*folded);
        }
    }
}

TEST(CGen4ComparisonFolding, LiveRangesOfTheKillFromAPredicate)
{
    EXPECT_TRUE(lirtest::MakeOwned(CSCmp(49, 0).FlagSrc(F(0)).FlagSrc(F(1)).Dst(R(5)).Src(R(2)))
                    ->ExtendSourceLiveRanges());
    EXPECT_FALSE(lirtest::MakeOwned(CSCmp(38, 1).FlagDst(F(0)).Src(R(10)).Src(R(20)))
                     ->ExtendSourceLiveRanges());
    // The same opcode as in the check before; only the wider sources change the answer from false
    // to true.
    EXPECT_TRUE(lirtest::MakeOwned(CSCmp(38, 1, 16).FlagDst(F(0)).Src(R(10, 2)).Src(R(20, 2)))
                    ->ExtendSourceLiveRanges())
        << "a source of two registers";
}

TEST(CGen4ComparisonFolding, AllocationFailures)
{
    SMap m;
    m.Set(10, B(2.0f));
    m.SetChannels(11, {B(2.0f), B(2.0f), B(2.0f), B(2.0f)});
    // Each form folds when no allocation fails, which is why the fold's success branch can demand
    // a replacement.
    const Ins kForms[] = {
        CSCmp(38, 1).FlagDst(F(1)).Src(R(10)).Src(R(20)),
        CSCmp(42, 1).FlagDst(F(1)).Src(R(20)).Src(R(10)).Src(R(2)),
        CPCmp(43, 1).FlagDst(F(1)).Src(R(11)).Src(R(20)).PredFlagSrc(F(0).Mask("x")),
    };
    for (const Ins& d : kForms)
    {
        SCOPED_TRACE(d.opcode);
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                p.Arm();
                CGen4LIRInstruction* made = nullptr;
                const RETVAL created = lirtest::Make(d, made);
                if (p.Disarm())
                {
                    EXPECT_EQ(created, 8u);
                    EXPECT_EQ(made, nullptr);
                }
                CGen4LIRInstruction::Delete(made);
            });
        // One instruction serves all the rounds of the two loops that follow, so a fold or key
        // that fails must leave it fit for the next attempt.
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(d);
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                p.Arm();
                CGen4LIRInstruction* replacement = nullptr;
                const RETVAL folded = in->ConstantFolding(replacement, nullptr, m.map);
                if (p.Disarm())
                {
                    // A replacement that was only partly built must not reach the caller, so the
                    // pointer has to be null along with the 8.
                    EXPECT_EQ(folded, 8u);
                    EXPECT_EQ(replacement, nullptr);
                }
                else
                {
                    EXPECT_EQ(folded, 1u);
                    EXPECT_NE(replacement, nullptr);
                }
                CGen4LIRInstruction::Delete(replacement);
            });
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                p.Arm();
                SGen4LIRValueNumberingHashKey* key = nullptr;
                const RETVAL keyed = in->CreateHashKey(key);
                if (p.Disarm())
                {
                    EXPECT_EQ(keyed, 8u);
                    EXPECT_EQ(key, nullptr);
                }
                SGen4LIRValueNumberingHashKey::Delete(key);
            });
    }
}

TEST(CGen4ComparisonKeys, FieldsSitAtTheirBytes)
{
    // The one-byte marks put later fields at odd offsets such as 33 and 45, so words are copied
    // out byte by byte.
    auto word = [](const uint8_t* key, size_t at)
    {
        uint32_t v = 0;
        std::memcpy(&v, key + at, 4);
        return v;
    };
    // Channel-serial: opcode 29, inverse 33, comparison 34, negate 38, absolute 41, workaround
    // 44, immediate 45, raw sources 49, sizes 81, components 101, replicate marks 121.
    lirtest::Ref<CGen4LIRInstruction> cs = lirtest::MakeOwned(
        CSCmp(38, 3, 16).FlagDst(F(1)).Src(R(10, 2)).Src(R(20, 2).Scalar(5)).Neg(1).Inverse());
    // The mark is set through the concrete class and before the key is made; byte 44 shows that it
    // takes part in the key.
    static_cast<CGen4CSComparisonInstruction&>(*cs).SetInfinityWorkaroundEnable(true);
    SGen4LIRValueNumberingHashKey* key = nullptr;
    ASSERT_EQ(cs->CreateHashKey(key), 1u);
    const uint8_t* k = reinterpret_cast<const uint8_t*>(key);
    EXPECT_EQ(word(k, 29), 38u);
    EXPECT_EQ(k[33], 1u);
    EXPECT_EQ(word(k, 34), 3u);
    // The negate marks take a byte per source from 38, so byte 39 is source 1.
    EXPECT_EQ(k[39], 1u);
    EXPECT_EQ(k[44], 1u);
    EXPECT_EQ(word(k, 49), 10u);
    EXPECT_EQ(word(k, 53), 11u);
    // Both sources have two registers, so the raw list reads 10, 11, 20, 21 and the third place,
    // 49 + 8, is where source 1 begins.
    EXPECT_EQ(word(k, 57), 20u);
    EXPECT_EQ(word(k, 81), 2u);
    EXPECT_EQ(word(k, 85), 2u);
    // Component 5 belongs to source 1, at 101 + 4, and its replicate mark is at 121 + 1.
    EXPECT_EQ(word(k, 105), 5u);
    EXPECT_EQ(k[122], 1u);
    SGen4LIRValueNumberingHashKey::Delete(key);
    // Channel-parallel: opcode 29, comparison 33, destination mask 37, predicate use mask 41,
    // flag swizzles 45, negate 53, immediate 60, raw sources 64, sizes 84, components 104,
    // replicate marks 124, swizzles 129.
    lirtest::Ref<CGen4LIRInstruction> cp = lirtest::MakeOwned(CPCmp(43, 6)
                                                                  .FlagDst(F(1).Mask("xy"))
                                                                  .Src(R(10))
                                                                  .Src(R(20).Swizzle("wzyx"))
                                                                  .Neg(0)
                                                                  .PredFlagSrc(F(0).Mask("zw")));
    ASSERT_EQ(cp->CreateHashKey(key), 1u);
    // The first key was deleted, so k must be moved to the new one before it is read.
    k = reinterpret_cast<const uint8_t*>(key);
    EXPECT_EQ(word(k, 29), 43u);
    EXPECT_EQ(word(k, 33), 6u);
    // Masks have one bit per channel, x lowest: xy gives 0x3 and zw gives 0xC.
    EXPECT_EQ(word(k, 37), 0x3u);
    EXPECT_EQ(word(k, 41), 0xCu);
    // A swizzle uses two bits per channel, x lowest, so the unchanged order 0, 1, 2, 3 packs to
    // 0xE4. Reversed to wzyx it packs to 0x1B, the value expected for source 1 at 129 + 4.
    EXPECT_EQ(word(k, 45), 0xE4u);
    EXPECT_EQ(k[53], 1u);
    EXPECT_EQ(word(k, 64), 0u);
    EXPECT_EQ(word(k, 68), 10u);
    EXPECT_EQ(word(k, 72), 20u);
    EXPECT_EQ(word(k, 84), 1u);
    EXPECT_EQ(word(k, 133), 0x1Bu);
    SGen4LIRValueNumberingHashKey::Delete(key);
}
