// What the channel-parallel folds mean: each folded instruction, its known sources set by
// moves of immediates (which the folds record as the pass would), and its replacement are
// converted into a vertex context and run on the EU interpreter from the same registers; they
// must write the same bits in every channel the replacement writes. The deliberate rules of
// the folds (x * 0 = +0, x * 0 + c = c, x + 0 = x) differ from the EU only on signed zeros
// and non-finite operands, and are checked one by one on exactly those inputs.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4CPALUFoldingTestSupport.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using cpfold::B;
using cpfold::SFold;
using gfxtest::ConversionFixture;
using gfxtest::ConversionStage;
using lirtest::CP;
using lirtest::F;
using lirtest::Ins;
using lirtest::R;

namespace
{
// Registers: r4, r5, r6 set by moves of immediates; r7, r9 inputs nothing knows; r12 the
// previous value of a predicated or partly written destination; r10, r11 destinations.
const unsigned int kUnknown[] = {7, 9, 12};
const unsigned int kDestinations[] = {10, 11};

struct SKnown
{
    unsigned int reg;
    std::array<uint32_t, 4> values;
};

struct SCase
{
    const char* what;
    Ins in;
    std::vector<SKnown> known;
    bool integers = false; // integer inputs in r7 and r9
    // Moves run before the instruction that the fold does not see (inputs of other values).
    std::vector<Ins> unseen = {};
};

SKnown KF(unsigned int reg, std::array<float, 4> v)
{
    return {reg, {B(v[0]), B(v[1]), B(v[2]), B(v[3])}};
}
SKnown KF(unsigned int reg, float v)
{
    return KF(reg, {v, v, v, v});
}
SKnown KI(unsigned int reg, uint32_t v)
{
    return {reg, {v, v, v, v}};
}

const float kInputs[2][8] = {{1.5f, -2.25f, 3.0f, -0.5f, 7.0f, -7.75f, 0.3f, 2.5f},
                             {0.5f, 4.0f, -3.0f, 0.25f, 1e10f, 2.0f, -0.7f, -2.5f}};
const uint32_t kIntegers[2][8] = {{0x7FFFFFFFu, 5u, 123456789u, 0x80000000u, 65537u, 3u,
                                   0xFFFFFFFFu, 1000u},
                                  {1u, 7u, 987654321u, 0xFFFFFFFFu, 65535u, 31u, 33u, 2u}};
constexpr uint32_t kFlag = 0x6D;

// The moves of immediates that set the known registers, one channel each.
std::vector<Ins> Moves(const std::vector<SKnown>& known)
{
    std::vector<Ins> moves;
    for (const SKnown& k : known)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            moves.push_back(CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(k.reg).Mask(1u << c)).Imm(k.values[c]));
        }
    }
    return moves;
}

// Converts the moves and then the instruction that `last` converts, runs them from the
// inputs, and gives the eight channels of each destination register.
std::vector<std::vector<uint32_t>>
Run(const std::vector<Ins>& moves, bool integers,
    const std::function<RETVAL(ConversionFixture&)>& last)
{
    ConversionFixture f(7, ConversionStage::Vertex);
    for (const Ins& move : moves)
    {
        EXPECT_EQ(f.Convert(move), 1u);
    }
    EXPECT_EQ(last(f), 1u);
    gfxtest::CEUInterpreter eu(7);
    for (unsigned int i = 0; i < 3; ++i)
    {
        std::vector<uint32_t> lanes(8);
        for (unsigned int c = 0; c < 8; ++c)
        {
            lanes[c] = integers ? kIntegers[i % 2][c] : B(kInputs[i % 2][c]) + i / 2;
        }
        eu.SetGRF<uint32_t>(kUnknown[i], 0, lanes);
    }
    for (unsigned int d : kDestinations)
    {
        eu.SetGRF<uint32_t>(d, 0, std::vector<uint32_t>(8, 0xDEAD0000u + d));
    }
    eu.SetFlag(0, kFlag);
    std::vector<std::vector<uint32_t>> out;
    if (!f.Run(eu))
    {
        ADD_FAILURE() << ::testing::PrintToString(f.Lines());
        return out;
    }
    for (unsigned int d : kDestinations)
    {
        out.push_back(eu.GRF<uint32_t>(d, 0, 8));
    }
    return out;
}

// The folded instruction and its replacement on the interpreter: channels the replacement
// writes, per destination register (bit 4v + c for channel c of vertex v).
struct SOutcome
{
    std::string replacement;
    std::vector<std::vector<uint32_t>> folded, replaced;
    uint32_t written[2] = {0, 0};
};

SOutcome FoldAndRun(const SCase& c)
{
    SOutcome o;
    SFold fold;
    const std::vector<Ins> moves = Moves(c.known);
    for (const Ins& move : moves)
    {
        lirtest::Ref<CGen4LIRInstruction> m = lirtest::MakeOwned(move);
        CGen4LIRInstruction* none = nullptr;
        EXPECT_EQ(m->ConstantFolding(none, fold.ssa, fold.map), 1u);
        EXPECT_EQ(none, nullptr);
    }
    lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(c.in);
    CGen4LIRInstruction* out = nullptr;
    EXPECT_EQ(in->ConstantFolding(out, fold.ssa, fold.map), 1u);
    lirtest::Ref<CGen4LIRInstruction> replacement(out);
    if (out == nullptr)
    {
        ADD_FAILURE() << "nothing folded";
        return o;
    }
    o.replacement = lirtest::DumpInstruction(*out);
    for (unsigned int d = 0; d < out->GetNumRegDestinations(); ++d)
    {
        const uint32_t mask = out->GetRegDestinationWriteMask(d).m_value & 0xF;
        const unsigned int reg = out->GetRegDestination(d, 0);
        if (reg == 10 || reg == 11)
        {
            o.written[reg - 10] = mask | (mask << 4);
        }
    }
    std::vector<Ins> all = moves;
    all.insert(all.end(), c.unseen.begin(), c.unseen.end());
    o.folded = Run(all, c.integers, [&](ConversionFixture& f) { return f.Convert(c.in); });
    o.replaced = Run(all, c.integers,
                     [&](ConversionFixture& f) { return replacement->Convert(f.Target()); });
    return o;
}

std::vector<SCase> Cases()
{
    const std::array<float, 4> tenths = {0.1f, 0.2f, 0.3f, 0.4f};
    const std::array<float, 4> oneToFour = {1.0f, 2.0f, 3.0f, 4.0f};
    const Ins rii = CP(80).Dst(R(10)).Src(R(7)).Src(R(4)).Src(R(5));
    return {
        {"add of two known values", CP(53).Dst(R(10)).Src(R(4)).Src(R(5)), {KF(4, 2), KF(5, 3)}},
        {"add of known vectors packs", CP(53).Dst(R(10)).Src(R(4)).Src(R(5)),
         {KF(4, oneToFour), KF(5, {0.5f, 1.0f, -1.0f, 2.0f})}},
        {"add of -0", CP(53).Dst(R(10)).Src(R(7)).Src(R(4)), {KF(4, -0.0f)}},
        {"add of packed values", CP(53).Dst(R(10)).Src(R(7)).Src(R(4)),
         {KF(4, {1.0f, 2.0f, 0.5f, 4.0f})}},
        {"add of a uniform value, negated source", CP(53).Dst(R(10)).Src(R(4)).Src(R(7)).Neg(1),
         {KF(4, 0.3f)}},
        {"multiply by -1", CP(54).Dst(R(10)).Src(R(7)).Src(R(4)), {KF(4, -1.0f)}},
        {"multiply by 1, swizzled", CP(54).Dst(R(10)).Src(R(7).Swizzle("wzyx")).Src(R(4)),
         {KF(4, 1.0f)}},
        {"multiply by 3", CP(54).Dst(R(10)).Src(R(7)).Src(R(4)), {KF(4, 3.0f)}},
        {"multiply by packed values", CP(54).Dst(R(10)).Src(R(7)).Src(R(4)), {KF(4, oneToFour)}},
        {"known products fit no move", CP(54).Dst(R(10)).Src(R(4)).Src(R(5)),
         {KF(4, tenths), KF(5, 3.0f)}},
        {"and of a known mask", CP(47).Dst(R(10)).Src(R(7)).Src(R(4)), {KI(4, 0xFF00FFu)}, true},
        {"or, xor and add of known integers", CP(56).Dst(R(10)).Src(R(4)).Src(R(5)),
         {KI(4, 0x7FFFFFFFu), KI(5, 1)}, true},
        {"add of a known integer", CP(56).Dst(R(10)).Src(R(7)).Src(R(4)), {KI(4, 0xFFFFFFF0u)},
         true},
        {"shift left by 33", CP(50).Dst(R(10)).Src(R(4)).Src(R(5)), {KI(4, 3), KI(5, 33)}, true},
        {"arithmetic shift", CP(49).Dst(R(10)).Src(R(4)).Src(R(5)),
         {KI(4, 0x80000000u), KI(5, 31)}, true},
        {"logical shift", CP(51).Dst(R(10)).Src(R(4)).Src(R(5)), {KI(4, 0x80000000u), KI(5, 31)},
         true},
        {"not", CP(22).Dst(R(10)).Src(R(4)), {KI(4, 0x0F0F0F0Fu)}, true},
        {"integer move of |x|", CP(6).Dst(R(10)).Src(R(4)).Abs(0), {KI(4, 0xFFFFFFFBu)}, true},
        {"full multiply by a known integer",
         CP(60).Dst(R(10)).Dst(R(11)).Src(R(7)).Src(R(4)), {KI(4, 3)}, true},
        {"low half of a known unsigned product",
         CP(61).Dst(R(10)).Dst(R(11)).Src(R(4)).Src(R(5)), {KI(4, 0x10000u), KI(5, 0x10001u)},
         true},
        {"float move of packed values", CP(7).Dst(R(10)).Src(R(4)), {KF(4, oneToFour)}},
        {"fraction", CP(10).Dst(R(10)).Src(R(4)), {KF(4, -1.25f)}},
        {"multiply-add 2 x 3 + 1", CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(6)),
         {KF(4, 2), KF(5, 3), KF(6, 1)}},
        {"multiply-add (1..4) x 1 + 0", CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(6)),
         {KF(4, oneToFour), KF(5, 1), KF(6, 0)}},
        {"multiply-add (0.1..0.4) x 1 + 0", CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(6)),
         {KF(4, tenths), KF(5, 1), KF(6, 0)}},
        {"rule 1", rii, {KF(4, 1), KF(5, 0)}},
        {"rule 2 with -1", rii, {KF(4, -1), KF(5, 2)}},
        {"rule 3", rii, {KF(4, 1), KF(5, oneToFour)}},
        {"rule 6", rii, {KF(4, 2), KF(5, 0)}},
        {"rule 7", rii, {KF(4, oneToFour), KF(5, 0)}},
        {"rule 8", rii, {KF(4, tenths), KF(5, 0)}},
        {"rule 9", rii, {KF(4, 2), KF(5, 3)}},
        {"rule 10", rii, {KF(4, 2), KF(5, tenths)}},
        {"rule 11", rii, {KF(4, tenths), KF(5, 3)}},
        {"rule 11 with the factors exchanged", CP(80).Dst(R(10)).Src(R(4)).Src(R(7)).Src(R(5)),
         {KF(4, tenths), KF(5, 3)}},
        {"known factors 2 x 3", CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(7)),
         {KF(4, 2), KF(5, 3)}},
        {"known factors (1..4) x 2", CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(7)),
         {KF(4, oneToFour), KF(5, 2)}},
        {"a known product overflows", CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(7)),
         {KF(4, {4, 1, 1, 1}), KF(5, 1.7014118e38f)}},
        {"a known addend -0", CP(80).Dst(R(10)).Src(R(7)).Src(R(9)).Src(R(4)), {KF(4, -0.0f)}},
        {"a known addend", CP(80).Dst(R(10)).Src(R(7)).Src(R(9)).Src(R(4)), {KF(4, 2.5f)}},
        {"a known factor -1", CP(80).Dst(R(10)).Src(R(7)).Src(R(4)).Src(R(9)), {KF(4, -1)}},
        {"a known factor", CP(80).Dst(R(10)).Src(R(7)).Src(R(4)).Src(R(9)), {KF(4, 0.75f)}},
        {"FMAD_RI with a known factor", CP(72).Dst(R(10)).Src(R(7)).Src(R(4)).Imm(3.0f),
         {KF(4, 2)}},
        {"FMAD_IR with a known factor", CP(71).Dst(R(10)).Src(R(4)).Src(R(7)).Imm(-1.0f),
         {KF(4, 2.5f)}},
        {"partly written", CP(53).Dst(R(10).Mask("xz")).Src(R(4)).Src(R(5)).PredSrc(R(12).Mask("yw")),
         {KF(4, 2), KF(5, 3)}},
        {"predicated, all known",
         CP(53).Dst(R(10)).Src(R(4)).Src(R(5)).FlagSrc(F(0)).PredSrc(R(12)),
         {KF(4, 2), KF(5, oneToFour)}},
        {"predicated on the y flag, inverted, a move",
         CP(53).Dst(R(10)).Src(R(7)).Src(R(4)).FlagSrc(F(0).Swizzle("y")).Inverse().PredSrc(R(12)),
         {KF(4, -0.0f)}},
        {"predicated multiply-add becomes an add",
         CP(80).Dst(R(10)).Src(R(7)).Src(R(4)).Src(R(5)).FlagSrc(F(0)).PredSrc(R(12)),
         {KF(4, 1), KF(5, 2)}},
        {"saturated", CP(53).Dst(R(10)).Src(R(4)).Src(R(5)).Sat(), {KF(4, 0.25f), KF(5, 1)}},
        {"saturated move", CP(53).Dst(R(10)).Src(R(7)).Src(R(4)).Sat(), {KF(4, 0)}},
    };
}

bool Same(const SOutcome& o)
{
    bool same = !o.folded.empty() && o.folded.size() == o.replaced.size();
    for (unsigned int d = 0; same && d < 2; ++d)
    {
        for (unsigned int lane = 0; lane < 8; ++lane)
        {
            if (((o.written[d] >> lane) & 1) != 0 && o.folded[d][lane] != o.replaced[d][lane])
            {
                ADD_FAILURE() << "r" << 10 + d << " lane " << lane << ": folded "
                              << cpfold::Hex(o.folded[d][lane]) << ", replaced "
                              << cpfold::Hex(o.replaced[d][lane]);
                same = false;
            }
        }
    }
    return same;
}
} // namespace

TEST(CGen4CPALUFoldingMeaning, ReplacementsWriteWhatTheFoldedInstructionWrites)
{
    for (const SCase& c : Cases())
    {
        SCOPED_TRACE(c.what);
        const SOutcome o = FoldAndRun(c);
        SCOPED_TRACE(o.replacement);
        EXPECT_NE(o.written[0] | o.written[1], 0u);
        EXPECT_TRUE(Same(o));
    }
}

TEST(CGen4CPALUFoldingMeaning, TheDeliberateRulesDifferOnlyOnZerosAndNonFiniteValues)
{
    // x * 0 is +0 even for a negative x, where the EU gives -0.
    SOutcome o = FoldAndRun({"x * 0", CP(54).Dst(R(10)).Src(R(7)).Src(R(4)), {KF(4, 0)}});
    EXPECT_EQ(o.replacement, "MOV_I (8) r10 <- #0x0");
    ASSERT_EQ(o.folded.size(), 2u);
    EXPECT_EQ(o.folded[0][1], 0x80000000u);  // -2.25 x 0
    EXPECT_EQ(o.replaced[0][1], 0u);
    EXPECT_EQ(o.folded[0][0], 0u);           // 1.5 x 0: the same
    EXPECT_EQ(o.replaced[0][0], 0u);
    // x * 0 + c is c: with c = -0 and a positive x the EU gives +0.
    o = FoldAndRun({"x * 0 + -0", CP(80).Dst(R(10)).Src(R(7)).Src(R(4)).Src(R(5)),
                    {KF(4, 0), KF(5, -0.0f)}});
    EXPECT_EQ(o.replacement, "MOV_I (8) r10 <- #0x80000000");
    ASSERT_EQ(o.folded.size(), 2u);
    EXPECT_EQ(o.folded[0][0], 0u);           // 1.5 x 0 + -0
    EXPECT_EQ(o.replaced[0][0], 0x80000000u);
    EXPECT_EQ(o.folded[0][1], 0x80000000u);  // -2.25 x 0 + -0: the same
    // x + 0 is x: for x = -0 (r7's x channels, set where the fold does not see it) the EU
    // gives +0.
    o = FoldAndRun({"x + 0", CP(53).Dst(R(10)).Src(R(7)).Src(R(4)), {KF(4, 0)}, false,
                    {CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(7).Mask("x")).Imm(0x80000000u)}});
    EXPECT_EQ(o.replacement, "COPYREG (8) r10 <- r7");
    ASSERT_EQ(o.folded.size(), 2u);
    EXPECT_EQ(o.folded[0][0], 0u);
    EXPECT_EQ(o.replaced[0][0], 0x80000000u);
    EXPECT_EQ(o.folded[0][1], o.replaced[0][1]); // -2.25 + 0
    // x * 1 + 0 is x by the same rule.
    o = FoldAndRun({"x * 1 + 0", CP(80).Dst(R(10)).Src(R(7)).Src(R(4)).Src(R(5)),
                    {KF(4, 1), KF(5, 0)}, false,
                    {CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(7).Mask("x")).Imm(0x80000000u)}});
    ASSERT_EQ(o.folded.size(), 2u);
    EXPECT_EQ(o.folded[0][0], 0u);
    EXPECT_EQ(o.replaced[0][0], 0x80000000u);
    // x * 0 + c is c for an infinite x, where the EU gives NaN.
    o = FoldAndRun({"inf * 0 + 1", CP(80).Dst(R(10)).Src(R(7)).Src(R(4)).Src(R(5)),
                    {KF(4, 0), KF(5, 1)}, false,
                    {CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(7).Mask("x")).Imm(0x7F800000u)}});
    EXPECT_EQ(o.replacement, "MOV_I (8) r10 <- #0x3F800000");
    ASSERT_EQ(o.folded.size(), 2u);
    EXPECT_NE(o.folded[0][0] & 0x7FFFFFFFu, 0x3F800000u);
    EXPECT_EQ(o.replaced[0][0], 0x3F800000u);
    EXPECT_EQ(o.folded[0][1], 0x3F800000u); // -2.25 x 0 + 1: the same
}
