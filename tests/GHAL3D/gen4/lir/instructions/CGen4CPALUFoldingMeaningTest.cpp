// What the channel-parallel folds mean: each folded instruction, its known sources set by
// moves of immediates (which the folds record as the pass would), and its replacement are
// converted into a vertex context and run on the EU interpreter from the same registers; they
// must write the same bits in every channel the replacement writes (the folds of math-box
// forms: within the math box's error). The deliberate rules of the folds (x * 0 = +0,
// x * 0 + c = c, x + 0 = x) differ from the EU only on signed zeros and non-finite operands,
// and are checked one by one on exactly those inputs.
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4CPALUFoldingTestSupport.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "support/lir/LIRControlFamilies.h"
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
const uint32_t kIntegers[2][8] = {
    {0x7FFFFFFFu, 5u, 123456789u, 0x80000000u, 65537u, 3u, 0xFFFFFFFFu, 1000u},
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
            moves.push_back(
                CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(k.reg).Mask(1u << c)).Imm(k.values[c]));
        }
    }
    return moves;
}

// Converts the moves and then the instruction that `last` converts, runs them from the
// inputs, and gives the eight channels of each destination register.
std::vector<std::vector<uint32_t>> Run(const std::vector<Ins>& moves, bool integers,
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
        {"add of known vectors packs",
         CP(53).Dst(R(10)).Src(R(4)).Src(R(5)),
         {KF(4, oneToFour), KF(5, {0.5f, 1.0f, -1.0f, 2.0f})}},
        {"add of -0", CP(53).Dst(R(10)).Src(R(7)).Src(R(4)), {KF(4, -0.0f)}},
        {"add of packed values",
         CP(53).Dst(R(10)).Src(R(7)).Src(R(4)),
         {KF(4, {1.0f, 2.0f, 0.5f, 4.0f})}},
        {"add of a uniform value, negated source",
         CP(53).Dst(R(10)).Src(R(4)).Src(R(7)).Neg(1),
         {KF(4, 0.3f)}},
        {"multiply by -1", CP(54).Dst(R(10)).Src(R(7)).Src(R(4)), {KF(4, -1.0f)}},
        {"multiply by 1, swizzled",
         CP(54).Dst(R(10)).Src(R(7).Swizzle("wzyx")).Src(R(4)),
         {KF(4, 1.0f)}},
        {"multiply by 3", CP(54).Dst(R(10)).Src(R(7)).Src(R(4)), {KF(4, 3.0f)}},
        {"multiply by packed values", CP(54).Dst(R(10)).Src(R(7)).Src(R(4)), {KF(4, oneToFour)}},
        {"known products fit no move",
         CP(54).Dst(R(10)).Src(R(4)).Src(R(5)),
         {KF(4, tenths), KF(5, 3.0f)}},
        {"and of a known mask", CP(47).Dst(R(10)).Src(R(7)).Src(R(4)), {KI(4, 0xFF00FFu)}, true},
        {"or, xor and add of known integers",
         CP(56).Dst(R(10)).Src(R(4)).Src(R(5)),
         {KI(4, 0x7FFFFFFFu), KI(5, 1)},
         true},
        {"add of a known integer",
         CP(56).Dst(R(10)).Src(R(7)).Src(R(4)),
         {KI(4, 0xFFFFFFF0u)},
         true},
        {"shift left by 33", CP(50).Dst(R(10)).Src(R(4)).Src(R(5)), {KI(4, 3), KI(5, 33)}, true},
        {"arithmetic shift",
         CP(49).Dst(R(10)).Src(R(4)).Src(R(5)),
         {KI(4, 0x80000000u), KI(5, 31)},
         true},
        {"logical shift",
         CP(51).Dst(R(10)).Src(R(4)).Src(R(5)),
         {KI(4, 0x80000000u), KI(5, 31)},
         true},
        {"not", CP(22).Dst(R(10)).Src(R(4)), {KI(4, 0x0F0F0F0Fu)}, true},
        {"integer move of |x|", CP(6).Dst(R(10)).Src(R(4)).Abs(0), {KI(4, 0xFFFFFFFBu)}, true},
        {"full multiply by a known integer",
         CP(60).Dst(R(10)).Dst(R(11)).Src(R(7)).Src(R(4)),
         {KI(4, 3)},
         true},
        {"low half of a known unsigned product",
         CP(61).Dst(R(10)).Dst(R(11)).Src(R(4)).Src(R(5)),
         {KI(4, 0x10000u), KI(5, 0x10001u)},
         true},
        {"float move of packed values", CP(7).Dst(R(10)).Src(R(4)), {KF(4, oneToFour)}},
        {"fraction", CP(10).Dst(R(10)).Src(R(4)), {KF(4, -1.25f)}},
        {"multiply-add 2 x 3 + 1",
         CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(6)),
         {KF(4, 2), KF(5, 3), KF(6, 1)}},
        {"multiply-add (1..4) x 1 + 0",
         CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(6)),
         {KF(4, oneToFour), KF(5, 1), KF(6, 0)}},
        {"multiply-add (0.1..0.4) x 1 + 0",
         CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(6)),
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
        {"rule 11 with the factors exchanged",
         CP(80).Dst(R(10)).Src(R(4)).Src(R(7)).Src(R(5)),
         {KF(4, tenths), KF(5, 3)}},
        {"known factors 2 x 3",
         CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(7)),
         {KF(4, 2), KF(5, 3)}},
        {"known factors (1..4) x 2",
         CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(7)),
         {KF(4, oneToFour), KF(5, 2)}},
        {"a known product overflows",
         CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(7)),
         {KF(4, {4, 1, 1, 1}), KF(5, 1.7014118e38f)}},
        {"a known addend -0", CP(80).Dst(R(10)).Src(R(7)).Src(R(9)).Src(R(4)), {KF(4, -0.0f)}},
        {"a known addend", CP(80).Dst(R(10)).Src(R(7)).Src(R(9)).Src(R(4)), {KF(4, 2.5f)}},
        {"a known factor -1", CP(80).Dst(R(10)).Src(R(7)).Src(R(4)).Src(R(9)), {KF(4, -1)}},
        {"a known factor", CP(80).Dst(R(10)).Src(R(7)).Src(R(4)).Src(R(9)), {KF(4, 0.75f)}},
        {"FMAD_RI with a known factor",
         CP(72).Dst(R(10)).Src(R(7)).Src(R(4)).Imm(3.0f),
         {KF(4, 2)}},
        {"FMAD_IR with a known factor",
         CP(71).Dst(R(10)).Src(R(4)).Src(R(7)).Imm(-1.0f),
         {KF(4, 2.5f)}},
        {"partly written",
         CP(53).Dst(R(10).Mask("xz")).Src(R(4)).Src(R(5)).PredSrc(R(12).Mask("yw")),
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

// Whether a float result is within `tolerance` of the wanted one: absolute up to magnitude
// 1, relative above; 0 asks for the same bits.
bool Close(uint32_t got, uint32_t want, double tolerance)
{
    if (got == want)
    {
        return true;
    }
    const double g = cpfold::Fl(got);
    const double w = cpfold::Fl(want);
    return tolerance > 0 && std::isfinite(g) && std::isfinite(w) &&
           std::fabs(g - w) <= tolerance * std::fmax(1.0, std::fabs(w));
}

bool Same(const SOutcome& o, double tolerance = 0)
{
    bool same = !o.folded.empty() && o.folded.size() == o.replaced.size();
    for (unsigned int d = 0; same && d < 2; ++d)
    {
        for (unsigned int lane = 0; lane < 8; ++lane)
        {
            if (((o.written[d] >> lane) & 1) != 0 &&
                !Close(o.folded[d][lane], o.replaced[d][lane], tolerance))
            {
                ADD_FAILURE() << "r" << 10 + d << " lane " << lane << ": folded "
                              << cpfold::Hex(o.folded[d][lane]) << " ("
                              << cpfold::Fl(o.folded[d][lane]) << "), replaced "
                              << cpfold::Hex(o.replaced[d][lane]) << " ("
                              << cpfold::Fl(o.replaced[d][lane]) << ")";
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

namespace
{
// A fold of a math-box form and the largest difference the math box may show from the folded
// value: 0 (the same bits) where the result is exact or correctly rounded on both sides (the
// reciprocal, the square root, exact powers and logarithms), 1e-6 for the math box's
// transcendental functions, and for the emulated arc functions their polynomials' error:
// 2e-6 for the arc tangent, 3.3e-5 for the arc cosine up to |x| = 0.99.
struct SMathCase
{
    SCase fold;
    double tolerance;
};

std::vector<SMathCase> MathCases()
{
    const auto unary = [](unsigned int op) { return CP(op).Dst(R(10)).Src(R(4)); };
    const auto arc = [](unsigned int op) { return CP(op).Dst(R(10, 10)).FlagDst(F(1)).Src(R(4)); };
    const Ins pow = CP(GEN4_CPIL_OPCODE_FPOW).Dst(R(10)).Src(R(4)).Src(R(5));
    const unsigned int EXP2 = GEN4_CPIL_OPCODE_FEXP2;
    const unsigned int LOG2 = GEN4_CPIL_OPCODE_FLOG2;
    const unsigned int RCP = GEN4_CPIL_OPCODE_FRCP;
    const unsigned int SQRT = GEN4_CPIL_OPCODE_FSQRT;
    const unsigned int ACOS = GEN4_CPIL_OPCODE_FACOS;
    const unsigned int ATAN = GEN4_CPIL_OPCODE_FATAN;
    return {
        {{"reciprocal of 4", unary(RCP), {KF(4, 4.0f)}}, 0},
        {{"reciprocal of 3", unary(RCP), {KF(4, 3.0f)}}, 0},
        {{"reciprocal of -0.1", unary(RCP), {KF(4, -0.1f)}}, 0},
        {{"reciprocal of 1e-30", unary(RCP), {KF(4, 1e-30f)}}, 0},
        {{"reciprocals of 1, 2, -4, 0.5 pack", unary(RCP), {KF(4, {1, 2, -4, 0.5f})}}, 0},
        {{"square root of 9", unary(SQRT), {KF(4, 9.0f)}}, 0},
        {{"square root of 2", unary(SQRT), {KF(4, 2.0f)}}, 0},
        {{"square root of 0.3", unary(SQRT), {KF(4, 0.3f)}}, 0},
        {{"square roots of 1, 4, 9, 16 pack", unary(SQRT), {KF(4, {1, 4, 9, 16})}}, 0},
        {{"square root on x and y",
          CP(SQRT).Dst(R(10).Mask("xy")).Src(R(4)),
          {KF(4, {4, 9, 0, 0})}},
         0},
        {{"exp2 of 3", unary(EXP2), {KF(4, 3.0f)}}, 0},
        {{"exp2 of -126", unary(EXP2), {KF(4, -126.0f)}}, 0},
        {{"exp2 of 0, 1, 2, -1 pack", unary(EXP2), {KF(4, {0, 1, 2, -1})}}, 0},
        {{"exp2 of 0.5", unary(EXP2), {KF(4, 0.5f)}}, 1e-6},
        {{"exp2 of 0.3", unary(EXP2), {KF(4, 0.3f)}}, 1e-6},
        {{"exp2 of -2.75", unary(EXP2), {KF(4, -2.75f)}}, 1e-6},
        {{"exp2 of 20.1", unary(EXP2), {KF(4, 20.1f)}}, 1e-6},
        {{"log2 of 8", unary(LOG2), {KF(4, 8.0f)}}, 0},
        {{"log2 of 0.25", unary(LOG2), {KF(4, 0.25f)}}, 0},
        {{"log2 of 2^-149", unary(LOG2), {KF(4, 0x1p-149f)}}, 0},
        {{"log2 of 1, 2, 4, 0.5 pack", unary(LOG2), {KF(4, {1, 2, 4, 0.5f})}}, 0},
        {{"log2 of 10", unary(LOG2), {KF(4, 10.0f)}}, 1e-6},
        {{"log2 of 0.3", unary(LOG2), {KF(4, 0.3f)}}, 1e-6},
        {{"log2 of 1.0001", unary(LOG2), {KF(4, 1.0001f)}}, 1e-6},
        {{"log2 of 3e38", unary(LOG2), {KF(4, 3e38f)}}, 1e-6},
        {{"power 2^10", pow, {KF(4, 2.0f), KF(5, 10.0f)}}, 0},
        {{"power 16^0.5", pow, {KF(4, 16.0f), KF(5, 0.5f)}}, 0},
        {{"power 10^0.5", pow, {KF(4, 10.0f), KF(5, 0.5f)}}, 1e-6},
        {{"power 0.3^2.5", pow, {KF(4, 0.3f), KF(5, 2.5f)}}, 1e-6},
        {{"power 7^-1.5", pow, {KF(4, 7.0f), KF(5, -1.5f)}}, 1e-6},
        {{"power 1.5^40", pow, {KF(4, 1.5f), KF(5, 40.0f)}}, 1e-6},
        {{"arc cosine of 1", arc(ACOS), {KF(4, 1.0f)}}, 0},
        {{"arc cosine of -1", arc(ACOS), {KF(4, -1.0f)}}, 3.3e-5},
        {{"arc cosine of 0", arc(ACOS), {KF(4, 0.0f)}}, 3.3e-5},
        {{"arc cosine of 0.5", arc(ACOS), {KF(4, 0.5f)}}, 3.3e-5},
        {{"arc cosine of -0.9", arc(ACOS), {KF(4, -0.9f)}}, 3.3e-5},
        {{"arc cosine of 0.99", arc(ACOS), {KF(4, 0.99f)}}, 3.3e-5},
        {{"arc tangent of 0", arc(ATAN), {KF(4, 0.0f)}}, 2e-6},
        {{"arc tangent of 1", arc(ATAN), {KF(4, 1.0f)}}, 2e-6},
        {{"arc tangent of -3", arc(ATAN), {KF(4, -3.0f)}}, 2e-6},
        {{"arc tangent of 0.25", arc(ATAN), {KF(4, 0.25f)}}, 2e-6},
        {{"arc tangent of 1e6", arc(ATAN), {KF(4, 1e6f)}}, 2e-6},
        {{"arc tangent of -1e30", arc(ATAN), {KF(4, -1e30f)}}, 2e-6},
    };
}
} // namespace

TEST(CGen4CPALUFoldingMeaning, MathBoxFoldsAgreeWithTheMathBox)
{
    for (const SMathCase& c : MathCases())
    {
        SCOPED_TRACE(c.fold.what);
        const SOutcome o = FoldAndRun(c.fold);
        SCOPED_TRACE(o.replacement);
        EXPECT_NE(o.written[0], 0u);
        EXPECT_TRUE(Same(o, c.tolerance));
    }
}

TEST(CGen4CPALUFoldingMeaning, NearOneTheArcCosineOfTheEUDepartsFromTheFold)
{
    // The fold takes the host's arc cosine; the EU's emulation loses precision as |x| nears
    // 1 and gives 0 above its bound 0.999997973: the folded value is the closer one.
    const auto arc = CP(GEN4_CPIL_OPCODE_FACOS).Dst(R(10, 10)).FlagDst(F(1)).Src(R(4));
    SOutcome o = FoldAndRun({"arc cosine of 0.999", arc, {KF(4, 0.999f)}});
    EXPECT_TRUE(Same(o, 1.6e-4));
    o = FoldAndRun({"arc cosine of 0.9999985", arc, {KF(4, 0.9999985f)}});
    ASSERT_EQ(o.folded.size(), 2u);
    EXPECT_EQ(o.replaced[0][0], B(std::acos(0.9999985f)));
    EXPECT_EQ(o.folded[0][0], 0u);
}

TEST(CGen4CPALUFoldingMeaning, TheDeliberateRulesDifferOnlyOnZerosAndNonFiniteValues)
{
    // x * 0 is +0 even for a negative x, where the EU gives -0.
    SOutcome o = FoldAndRun({"x * 0", CP(54).Dst(R(10)).Src(R(7)).Src(R(4)), {KF(4, 0)}});
    EXPECT_EQ(o.replacement, "MOV_I (8) r10 <- #0x0");
    ASSERT_EQ(o.folded.size(), 2u);
    EXPECT_EQ(o.folded[0][1], 0x80000000u); // -2.25 x 0
    EXPECT_EQ(o.replaced[0][1], 0u);
    EXPECT_EQ(o.folded[0][0], 0u); // 1.5 x 0: the same
    EXPECT_EQ(o.replaced[0][0], 0u);
    // x * 0 + c is c: with c = -0 and a positive x the EU gives +0.
    o = FoldAndRun(
        {"x * 0 + -0", CP(80).Dst(R(10)).Src(R(7)).Src(R(4)).Src(R(5)), {KF(4, 0), KF(5, -0.0f)}});
    EXPECT_EQ(o.replacement, "MOV_I (8) r10 <- #0x80000000");
    ASSERT_EQ(o.folded.size(), 2u);
    EXPECT_EQ(o.folded[0][0], 0u); // 1.5 x 0 + -0
    EXPECT_EQ(o.replaced[0][0], 0x80000000u);
    EXPECT_EQ(o.folded[0][1], 0x80000000u); // -2.25 x 0 + -0: the same
    // x + 0 is x: for x = -0 (r7's x channels, set where the fold does not see it) the EU
    // gives +0.
    o = FoldAndRun({"x + 0",
                    CP(53).Dst(R(10)).Src(R(7)).Src(R(4)),
                    {KF(4, 0)},
                    false,
                    {CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(7).Mask("x")).Imm(0x80000000u)}});
    EXPECT_EQ(o.replacement, "COPYREG (8) r10 <- r7");
    ASSERT_EQ(o.folded.size(), 2u);
    EXPECT_EQ(o.folded[0][0], 0u);
    EXPECT_EQ(o.replaced[0][0], 0x80000000u);
    EXPECT_EQ(o.folded[0][1], o.replaced[0][1]); // -2.25 + 0
    // x * 1 + 0 is x by the same rule.
    o = FoldAndRun({"x * 1 + 0",
                    CP(80).Dst(R(10)).Src(R(7)).Src(R(4)).Src(R(5)),
                    {KF(4, 1), KF(5, 0)},
                    false,
                    {CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(7).Mask("x")).Imm(0x80000000u)}});
    ASSERT_EQ(o.folded.size(), 2u);
    EXPECT_EQ(o.folded[0][0], 0u);
    EXPECT_EQ(o.replaced[0][0], 0x80000000u);
    // x * 0 + c is c for an infinite x, where the EU gives NaN.
    o = FoldAndRun({"inf * 0 + 1",
                    CP(80).Dst(R(10)).Src(R(7)).Src(R(4)).Src(R(5)),
                    {KF(4, 0), KF(5, 1)},
                    false,
                    {CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(7).Mask("x")).Imm(0x7F800000u)}});
    EXPECT_EQ(o.replacement, "MOV_I (8) r10 <- #0x3F800000");
    ASSERT_EQ(o.folded.size(), 2u);
    EXPECT_NE(o.folded[0][0] & 0x7FFFFFFFu, 0x3F800000u);
    EXPECT_EQ(o.replaced[0][0], 0x3F800000u);
    EXPECT_EQ(o.folded[0][1], 0x3F800000u); // -2.25 x 0 + 1: the same
}

namespace
{
using lirtest::CPCmp;
using lirtest::FloatBits;
using lirtest::Out;
using lirtest::SPassProgram;

// Small vertex programs with known values for every kind of fold: float and integer folds,
// the math functions (on values whose results are exact, so that the evaluator's functions
// agree with the host's), propagation into immediate forms and register moves, a predicated
// fold and a fold in one arm of an if.
std::vector<SPassProgram> FoldingPrograms()
{
    const unsigned int GT = SHADER_COMPARISON_GT;
    std::vector<SPassProgram> programs;
    programs.push_back(
        {"float folds and propagation",
         {{0,
           {
               CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(10)).Imm(FloatBits(2.0f)),
               CP(GEN4_CPIL_OPCODE_VFMOV_I).Dst(R(11)).Imm(0x50484030u),
               CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(12)).Imm(0u),
               CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(13)).Imm(FloatBits(-1.0f)),
               CP(GEN4_CPIL_OPCODE_FADD).Dst(R(14)).Src(R(10)).Src(R(11)),
               CP(GEN4_CPIL_OPCODE_FMUL).Dst(R(15)).Src(R(0)).Src(R(10)),
               CP(GEN4_CPIL_OPCODE_FMAD).Dst(R(16)).Src(R(1)).Src(R(10)).Src(R(11)),
               CP(GEN4_CPIL_OPCODE_FADD).Dst(R(17)).Src(R(0)).Src(R(12)),
               CP(GEN4_CPIL_OPCODE_FMUL).Dst(R(18)).Src(R(1)).Src(R(13)),
               CP(GEN4_CPIL_OPCODE_FADD).Dst(R(19)).Src(R(1)).Src(R(11).Swizzle("wzyx")),
               CP(GEN4_CPIL_OPCODE_FMAD).Dst(R(20)).Src(R(10)).Src(R(11)).Src(R(0)),
               CP(GEN4_CPIL_OPCODE_FMAD_RI).Dst(R(21)).Src(R(0)).Src(R(10)).Imm(0.5f),
               CP(GEN4_CPIL_OPCODE_FMUL).Dst(R(22)).Src(R(11)).Src(R(10)).Neg(0),
               Out().Src(R(14)).Src(R(15)).Src(R(16)).Src(R(17)),
               Out().Src(R(18)).Src(R(19)).Src(R(20)).Src(R(21)).Src(R(22)),
           }}},
         {},
         8});
    programs.push_back(
        {"math functions",
         {{0,
           {
               CP(GEN4_CPIL_OPCODE_VFMOV_I).Dst(R(10)).Imm(0xB0504840u), // 2, 3, 4, -1
               CP(GEN4_CPIL_OPCODE_FEXP2).Dst(R(11)).Src(R(10).Swizzle("y")),
               CP(GEN4_CPIL_OPCODE_FLOG2).Dst(R(12)).Src(R(10).Swizzle("x")),
               CP(GEN4_CPIL_OPCODE_FSQRT).Dst(R(13)).Src(R(10).Swizzle("z")),
               CP(GEN4_CPIL_OPCODE_FRCP).Dst(R(14)).Src(R(10)),
               CP(GEN4_CPIL_OPCODE_FPOW).Dst(R(15)).Src(R(10).Swizzle("x")).Src(R(10).Swizzle("z")),
               CP(GEN4_CPIL_OPCODE_FFRC).Dst(R(16)).Src(R(10)).Neg(0),
               CP(GEN4_CPIL_OPCODE_FLOG2).Dst(R(17)).Src(R(10)), // -1 in w: not folded
               Out().Src(R(11)).Src(R(12)).Src(R(13)).Src(R(14)).Src(R(15)).Src(R(16)),
               Out().Src(R(17)),
           }}},
         {},
         8});
    programs.push_back(
        {"integer folds",
         {{0,
           {
               CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(10)).Imm(0xF0u),
               CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(11)).Imm(36u),
               CP(GEN4_CPIL_OPCODE_SHL).Dst(R(12)).Src(R(10)).Src(R(11)),
               CP(GEN4_CPIL_OPCODE_AND).Dst(R(13)).Src(R(2)).Src(R(10)),
               CP(GEN4_CPIL_OPCODE_ADD).Dst(R(14)).Src(R(11)).Src(R(3)),
               CP(GEN4_CPIL_OPCODE_XOR).Dst(R(15)).Src(R(10)).Src(R(11)),
               CP(GEN4_CPIL_OPCODE_NOT).Dst(R(16)).Src(R(10)),
               CP(GEN4_CPIL_OPCODE_ASR).Dst(R(17)).Src(R(16)).Src(R(11)),
               CP(GEN4_CPIL_OPCODE_OR_I).Dst(R(18)).Src(R(16)).Imm(0x1u),
               Out().Src(R(12)).Src(R(13)).Src(R(14)).Src(R(15)).Src(R(17)).Src(R(18)),
           }}},
         {},
         8});
    programs.push_back(
        {"a predicated fold and a fold in one arm of an if",
         {{0,
           {
               CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(10)).Imm(0u),
               CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(11)).Imm(FloatBits(1.0f)),
               CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(12)).Src(R(1)),
               CPCmp(GEN4_CPIL_OPCODE_FCMP_I, GT).FlagDst(F(13)).Src(R(0)).Imm(FloatBits(3.0f)),
               CP(GEN4_CPIL_OPCODE_FADD).FlagSrc(F(13)).Dst(R(12)).Src(R(0)).Src(R(10)),
               CP(GEN4_CPIL_OPCODE_FMUL).FlagSrc(F(13)).Dst(R(12).Mask("xy")).Src(R(12)).Src(R(11)),
               lirtest::FlowF(GEN4_COMMONIL_OPCODE_IF_F, 13, "xyzw", 8),
               CP(GEN4_CPIL_OPCODE_FADD).Dst(R(14)).Src(R(0)).Src(R(11)),
               lirtest::Flow(GEN4_COMMONIL_OPCODE_ELSE, 8),
               CP(GEN4_CPIL_OPCODE_FMUL).Dst(R(14)).Src(R(11)).Src(R(11)),
               lirtest::Flow(GEN4_COMMONIL_OPCODE_ENDIF, 8),
               Out().Src(R(12)).Src(R(14)),
           }}},
         {},
         8});
    return programs;
}
} // namespace

TEST(CGen4CPALUFoldingMeaning, ThePassKeepsTheEvaluatorsOutputs)
{
    const auto run = [](lirtest::CPassDriver& d) { return d.List()->ConstantFolding(d.Table()); };
    const std::vector<SPassProgram> programs = FoldingPrograms();
    EXPECT_EQ(
        lirtest::ExpectPassKeepsMeaning("constant folding", run, lirtest::MAPPINGS_KEPT, programs),
        programs.size());
    lirtest::ExpectPassFailsCleanly(run, programs);
}

TEST(CGen4CPALUFoldingMeaning, WhatThePassMakesOfThePrograms)
{
    // One walk: a replacement that is a move of an immediate is recorded only when the pass
    // walks the block again, so folds that read it stay.
    const std::string kWant[] = {
        "entry B0, exit B0\n"
        "B0 (fwd 1, bwd 1)\n"
        "  MOV_I (8) r4 <- #0x40000000\n"
        "  VFMOV_I (8) r5 <- #0x50484030\n"
        "  MOV_I (8) r6 <- #0x0\n"
        "  MOV_I (8) r7 <- #0xBF800000\n"
        "  VFMOV_I (8) r8 <- #0x58545048\n" // 2 + (1, 2, 3, 4)
        "  FMUL_I (8) r9 <- r0, #0x40000000\n"
        "  FMAD_IR (8) r10 <- r1, r5, #0x40000000\n" // rule 10
        "  COPYREG (8) r11 <- r0\n"
        "  FMOV (8) r12 <- -r1\n"
        "  VFADD_I (8) r13 <- r1, #0x30404850\n" // (4, 3, 2, 1)
        "  VFADD_I (8) r14 <- r0, #0x60585040\n" // 2 x (1, 2, 3, 4)
        "  FMAD_II (8) r15 <- r0, #0x40000000, #0x3F000000\n"
        "  VFMOV_I (8) r16 <- #0xE0D8D0C0\n" // -(1, 2, 3, 4) x 2
        "  OUT (8) <- r8, r9, r10, r11\n"
        "  OUT (8) <- r12, r13, r14, r15, r16\n",
        "entry B0, exit B0\n"
        "B0 (fwd 1, bwd 1)\n"
        "  VFMOV_I (8) r4 <- #0xB0504840\n"
        "  MOV_I (8) r5 <- #0x41000000\n" // 2^3
        "  MOV_I (8) r6 <- #0x3F800000\n" // log2 2
        "  MOV_I (8) r7 <- #0x40000000\n" // sqrt 4
        "  FRCP (8) r8 <- r4 {MrfSrc(1)}\n"
        "  MOV_I (8) r9 <- #0x41800000\n" // 2^4
        "  MOV_I (8) r10 <- #0x0\n"       // fractions of -2, -3, -4, 1
        "  FLOG2 (8) r11 <- r4 {MrfSrc(1)}\n"
        "  OUT (8) <- r5, r6, r7, r8, r9, r10\n"
        "  OUT (8) <- r11\n",
    };
    for (unsigned int i = 0; i < 2; ++i)
    {
        std::unique_ptr<lirtest::CPassDriver> d = lirtest::MakeDriver(FoldingPrograms()[i]);
        ASSERT_EQ(d->ToSSA(), 1u);
        ASSERT_EQ(d->List()->ConstantFolding(d->Table()), 1u);
        EXPECT_EQ(lirtest::DumpFunction(*d, 0), kWant[i]);
    }
}
