// What the channel-serial folds mean: each folded instruction, its known sources set by moves
// of immediates (which the folds record as the pass would), and its replacement are converted
// into a pixel context and run on the EU interpreter from the same registers, at eight and
// sixteen channels; they must write the same bits in every channel. The inputs nothing knows
// are finite and non-zero. The deliberate rules of the folds (x * 0 = +0) differ from the EU
// on signed zeros only, and are checked by themselves on exactly those inputs.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/passes/CGen4RegImmedMap.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using gfxtest::ConversionFixture;
using gfxtest::ConversionStage;
using lirtest::CS;
using lirtest::CSCmp;
using lirtest::OutAt;
using lirtest::F;
using lirtest::Ins;
using lirtest::R;

namespace
{
// Gives the IEEE bit pattern of a float, which is how immediates and register lanes are passed
// around here; B(2.0f) is 0x40000000. Copying the bytes avoids reading a float through an integer
// pointer, which the aliasing rules forbid.
uint32_t B(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// Known registers A, K, C (set by moves of immediates); registers U, V, W nothing knows; the
// destinations D and E (two registers each at sixteen channels).
constexpr unsigned int kA = 10, kK = 14, kC = 18, kU = 22, kV = 26, kW = 34, kD = 40, kE = 44;
// One bit per channel, mixed within each half so that a predicated case sees both enabled and
// disabled channels at either width: the low byte 0x3A enables channels 1, 3, 4 and 5, and the
// high byte 0x6D enables 8, 10, 11, 13 and 14.
constexpr uint32_t kFlag = 0x6D3A;

// One row per unknown register, in the order kU, kV, kW, and one column per channel. Keep zeros
// out: folding x + 0 to a plain copy matches the EU bit for bit only while x is not -0.0, since
// -0.0 + 0.0 is +0.0. Row 0 also supplies the signs that the test of the product with zero
// expects.
const float kInputs[3][16] = {
    {1.5f, -2.25f, 3.0f, -0.5f, 7.0f, -7.75f, 0.3f, 2.5f, 1e10f, -1e-3f, 12.0f, -0.125f, 5.5f,
     -6.0f, 0.7f, 9.25f},
    {0.5f, 4.0f, -3.0f, 0.25f, 1e10f, 2.0f, -0.7f, -2.5f, 3.0f, -1.5f, 0.1f, 8.0f, -9.0f, 2.25f,
     -0.3f, 1.75f},
    {-1.0f, 0.75f, 2.0f, -4.5f, 0.2f, 6.0f, -0.9f, 3.25f, -2.0f, 1.25f, -8.5f, 0.6f, 4.0f, -0.1f,
     7.5f, -3.5f}};
// The same layout for the cases marked as integers. Zeros are allowed here, because integer
// identities have no signed zero to trip over; the extremes 0x7FFFFFFF, 0x80000000 and 0xFFFFFFFF
// exercise wrapping and sign handling.
const uint32_t kIntegers[3][16] = {
    {0x7FFFFFFFu, 5u, 123456789u, 0x80000000u, 65537u, 3u, 0xFFFFFFFFu, 1000u, 7u, 0xFFFFFFF9u,
     0x12345678u, 2u, 0x80000001u, 31u, 64u, 0xDEADBEEFu},
    {1u, 7u, 987654321u, 0xFFFFFFFFu, 65535u, 31u, 33u, 2u, 0x0F0F0F0Fu, 5u, 9u, 0x40000000u,
     3u, 0xFFFFu, 100u, 0x1234u},
    {6u, 0u, 11u, 0x7FFFFFFFu, 2u, 0xFFFFFFFEu, 17u, 4u, 8u, 12u, 0u, 1u, 99u, 0x80000000u, 3u,
     5u}};

// A register whose value the fold may rely on. The value is uniform: the move made from it writes
// the same bits to each of the n channels.
struct SKnown
{
    unsigned int reg;
    // Raw bits, so one field serves float and integer cases; float values go through B first.
    uint32_t value;
};

// One fold to check. It is an aggregate whose last members have defaults, so a table entry can
// stop after the known values and then gets float inputs and the destination kD.
struct SCase
{
    const char* what;
    // A function rather than a finished instruction, because the execution size and the register
    // counts of the operands both depend on n.
    std::function<Ins(unsigned int n)> make; // the instruction at n channels
    // May be empty: x + -x folds from its operands alone, with no known value.
    std::vector<SKnown> known;
    bool integers = false;
    unsigned int destination = kD; // the register the replacement writes
};

// Registers needed for n channels of 32 bits, eight to a register: 1 at eight channels, 2 at
// sixteen. A width below eight would give 0, so only multiples of eight fit.
unsigned int Regs(unsigned int n)
{
    return n / 8;
}

// Builds the moves that set the known registers. FoldAndRun uses one list for two purposes,
// recording the values in the map and setting the registers on the EU, so what the fold assumes
// and what the EU holds cannot drift apart.
std::vector<Ins> Moves(const std::vector<SKnown>& known, unsigned int n)
{
    std::vector<Ins> moves;
    for (const SKnown& k : known)
    {
        moves.push_back(CS(GEN4_CSIL_OPCODE_MOV_I, n).Dst(R(k.reg, Regs(n))).Imm(k.value));
    }
    return moves;
}

// The moves, then what `last` converts, run from the inputs: the n channels of the
// destination.
std::vector<uint32_t> Run(const std::vector<Ins>& moves, bool integers, unsigned int n,
                          unsigned int destination,
                          const std::function<RETVAL(ConversionFixture&)>& last)
{
    // Each run gets its own fixture and interpreter, so nothing the first run leaves in registers
    // or flags can reach the second.
    ConversionFixture f(7, ConversionStage::Pixel);
    for (const Ins& move : moves)
    {
        EXPECT_EQ(f.Convert(move), 1u);
    }
    // Converted after the moves, so its code follows theirs and reads the registers they have set.
    EXPECT_EQ(last(f), 1u);
    gfxtest::CEUInterpreter eu(7);
    const unsigned int unknown[3] = {kU, kV, kW};
    // Both registers of each unknown are loaded even at eight channels, where the second one goes
    // unused.
    for (unsigned int i = 0; i < 3; ++i)
    {
        for (unsigned int r = 0; r < 2; ++r)
        {
            std::vector<uint32_t> lanes(8);
            for (unsigned int c = 0; c < 8; ++c)
            {
                // Register r holds channels 8r to 8r + 7, so lane 2 of the second register is
                // channel 10 and takes column 10 of the table.
                lanes[c] = integers ? kIntegers[i][8 * r + c] : B(kInputs[i][8 * r + c]);
            }
            eu.SetGRF<uint32_t>(unknown[i] + r, 0, lanes);
        }
    }
    // Destinations start from a known pattern, 0xDEAD0028 for register 40. Channels that a
    // predicate disables keep it, so the comparison also shows a replacement that writes where the
    // original did not, or that fails to write at all.
    for (unsigned int d : {kD, kD + 1, kE, kE + 1})
    {
        eu.SetGRF<uint32_t>(d, 0, std::vector<uint32_t>(8, 0xDEAD0000u + d));
    }
    // The predicated cases and FSEL read f0. It has to be set before the run, and to the same bits
    // both times, or the two results would differ for reasons unrelated to the fold.
    eu.SetFlag(0, kFlag);
    std::vector<uint32_t> out;
    // A failed run prints the code and returns an empty vector, which callers detect by its size.
    if (!f.Run(eu))
    {
        ADD_FAILURE() << ::testing::PrintToString(f.Lines());
        return out;
    }
    for (unsigned int r = 0; r < Regs(n); ++r)
    {
        const std::vector<uint32_t> lanes = eu.GRF<uint32_t>(destination + r, 0, 8);
        out.insert(out.end(), lanes.begin(), lanes.end());
    }
    return out;
}

// The destination's channels after the original instruction and after its replacement. Both stay
// empty when nothing folded, so check the sizes before indexing or comparing.
struct SOutcome
{
    std::vector<uint32_t> folded, replaced;
};

// Folds one case at n channels, then runs original and replacement after identical moves and from
// identical inputs. The moves go through ConstantFolding first because that call is what enters
// their values in the map; without it the instruction's sources would count as unknown.
SOutcome FoldAndRun(const SCase& c, unsigned int n)
{
    SOutcome o;
    CGen4RegImmedMap* map = nullptr;
    CGen4SSAMappingTable* ssa = nullptr;
    EXPECT_EQ(CGen4RegImmedMap::Create(map), 1u);
    EXPECT_EQ(CGen4SSAMappingTable::Create(ssa), 1u);
    const std::vector<Ins> moves = Moves(c.known, n);
    for (const Ins& move : moves)
    {
        lirtest::Ref<CGen4LIRInstruction> m = lirtest::MakeOwned(move);
        CGen4LIRInstruction* none = nullptr;
        // Called for its effect on the map alone: a move of an immediate is recorded but not
        // itself replaced, hence the check that the output stays null.
        EXPECT_EQ(m->ConstantFolding(none, ssa, map), 1u);
        EXPECT_EQ(none, nullptr);
    }
    const Ins d = c.make(n);
    lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(d);
    CGen4LIRInstruction* out = nullptr;
    // A return of 1 does not mean that a fold happened; the output pointer tells that, and it
    // stays null when the instruction is left as it was.
    EXPECT_EQ(in->ConstantFolding(out, ssa, map), 1u);
    lirtest::Ref<CGen4LIRInstruction> replacement(out);
    // The tables go before either run, so the replacement has to stand on its own, with its
    // immediates held in the instruction and not looked up in the map at conversion.
    CGen4RegImmedMap::Delete(map);
    CGen4SSAMappingTable::Delete(ssa);
    if (out == nullptr)
    {
        ADD_FAILURE() << "nothing folded";
        return o;
    }
    // The original is converted from its description, the replacement below through its own
    // Convert into the same kind of fixture, so both pass through the real conversion code.
    o.folded = Run(moves, c.integers, n, c.destination,
                   [&](ConversionFixture& f) { return f.Convert(d); });
    o.replaced = Run(moves, c.integers, n, c.destination,
                     [&](ConversionFixture& f) { return replacement->Convert(f.Target()); });
    return o;
}

// Helpers that build the instruction at n channels.
std::function<Ins(unsigned int)> Two(unsigned int op, unsigned int s0, unsigned int s1)
{
    // Captures by value, because the returned function is called long after the arguments of this
    // helper have gone. The same holds for the other builders.
    return [=](unsigned int n) {
        return CS(op, n).Dst(R(kD, Regs(n))).Src(R(s0, Regs(n))).Src(R(s1, Regs(n)));
    };
}
std::function<Ins(unsigned int)> One(unsigned int op, unsigned int s0)
{
    return [=](unsigned int n) { return CS(op, n).Dst(R(kD, Regs(n))).Src(R(s0, Regs(n))); };
}
std::function<Ins(unsigned int)> Mad(unsigned int s0, unsigned int s1, unsigned int s2)
{
    // The first two sources are multiplied and the third is added, so passing kC last makes the
    // addend known, and passing kK first or second makes a factor known.
    return [=](unsigned int n) {
        return CS(GEN4_CSIL_OPCODE_FMAD, n)
            .Dst(R(kD, Regs(n)))
            .Src(R(s0, Regs(n)))
            .Src(R(s1, Regs(n)))
            .Src(R(s2, Regs(n)));
    };
}
// Wraps a builder so that g edits each instruction it makes, adding modifiers, saturation or a
// predicate. The edit is applied afresh for each width, since the wrapped builder returns a new
// description every time.
template <class G> std::function<Ins(unsigned int)> With(std::function<Ins(unsigned int)> f, G g)
{
    return [=](unsigned int n) {
        Ins d = f(n);
        g(d);
        return d;
    };
}

std::vector<SCase> Cases()
{
    const uint32_t two = B(2.0f), three = B(3.0f), one = B(1.0f), mone = B(-1.0f);
    const auto Neg0 = [](Ins& d) { d.Neg(0); };
    // Predicates on f0, the flag Run fills with kFlag; any other flag would be left unset by Run.
    const auto Pred = [](Ins& d) { d.FlagSrc(F(0)); };
    // Known values appear as source 0 in some cases and source 1 in others, so a fold that handles
    // one side only is noticed. Several values are picked to wrap: 0xFFFFFFF0 + 0x7FFFFFF5 gives
    // 0x7FFFFFE5. The shift count 33 is larger than the operand's width, where a plain C++ shift
    // would be undefined.
    return {
        {"FADD of known values", Two(59, kA, kK), {{kA, two}, {kK, B(0.1f)}}},
        {"FADD x + 2", Two(59, kU, kK), {{kK, two}}},
        {"FADD 0.1 + x", Two(59, kA, kU), {{kA, B(0.1f)}}},
        {"FADD x + 0", Two(59, kU, kK), {{kK, 0u}}},
        {"FADD -x + -0", With(Two(59, kU, kK), Neg0), {{kK, 0x80000000u}}},
        {"FADD x + -x", With(Two(59, kU, kU), [](Ins& d) { d.Neg(1); }), {}},
        {"FADD |x| + 0, saturated", With(Two(59, kU, kK), [](Ins& d) { d.Abs(0).Sat(); }),
         {{kK, 0u}}},
        {"FMUL x * 3", Two(60, kU, kK), {{kK, three}}},
        {"FMUL x * -1", Two(60, kU, kK), {{kK, mone}}},
        {"FMUL 1 * x", Two(60, kA, kU), {{kA, one}}},
        {"FMUL of known values", Two(60, kA, kK), {{kA, B(0.3f)}, {kK, B(-7.0f)}}},
        {"AND x, k", Two(53, kU, kK), {{kK, 0x0FF0FF00u}}, true},
        {"OR k, x", Two(54, kA, kU), {{kA, 0x80000001u}}, true},
        {"XOR x, k", Two(58, kU, kK), {{kK, 0xFFFFu}}, true},
        {"ADD x, k wraps", Two(62, kU, kK), {{kK, 0x7FFFFFFFu}}, true},
        {"ADD of known values", Two(62, kA, kK), {{kA, 0xFFFFFFF0u}, {kK, 0x7FFFFFF5u}}, true},
        {"ASR of known values", Two(55, kA, kK), {{kA, 0x80000010u}, {kK, 33u}}, true},
        {"SHL of known values", Two(56, kA, kK), {{kA, 3u}, {kK, 31u}}, true},
        {"SHR of known values", Two(57, kA, kK), {{kA, 0x80000000u}, {kK, 4u}}, true},
        {"UINTMUL, low half",
         [](unsigned int n) {
             // Two destinations are written, and the case compares the second, kD. Channel 1 of kU
             // holds 5, so its low half is 5 * 0x10003 = 0x5000F, while larger inputs overflow 32
             // bits and check the truncation.
             return CS(64, n)
                 .Dst(R(kE, Regs(n)))
                 .Dst(R(kD, Regs(n)))
                 .Src(R(kU, Regs(n)))
                 .Src(R(kK, Regs(n)));
         },
         {{kK, 0x10003u}},
         true},
        {"INTMUL of known values, low half",
         [](unsigned int n) {
             // Both sources are known and one is negative: -3 * 0x12345 has the low half
             // 0xFFFC9631. As above, kD is the destination compared and kE merely receives the
             // other result.
             return CS(63, n)
                 .Dst(R(kE, Regs(n)))
                 .Dst(R(kD, Regs(n)))
                 .Src(R(kA, Regs(n)))
                 .Src(R(kK, Regs(n)));
         },
         {{kA, 0xFFFFFFFDu}, {kK, 0x12345u}},
         true},
        {"FSEL with source 1 known",
         With(Two(88, kU, kK), [](Ins& d) { d.FlagSrc(F(0)); }),
         {{kK, B(-5.0f)}}},
        {"FTOI of -1.5", One(1, kA), {{kA, B(-1.5f)}}},
        {"ITOF of -3", One(2, kA), {{kA, 0xFFFFFFFDu}}},
        {"MOV", One(5, kA), {{kA, 0xABCDEF01u}}},
        {"FMOV -|k|", With(One(6, kA), [](Ins& d) { d.Neg(0).Abs(0); }), {{kA, two}}},
        {"NOT", One(23, kA), {{kA, 0x0F0F1234u}}},
        {"FRNDD of -1.5", One(13, kA), {{kA, B(-1.5f)}}},
        {"FMAD of known values", Mad(kA, kK, kC), {{kA, two}, {kK, B(0.3f)}, {kC, one}}},
        {"FMAD A, B known", Mad(kA, kK, kU), {{kA, two}, {kK, B(0.3f)}}},
        {"FMAD k, C known", Mad(kU, kK, kC), {{kK, three}, {kC, B(0.7f)}}},
        {"FMAD k = -1, C known", Mad(kK, kU, kC), {{kK, mone}, {kC, B(0.7f)}}},
        {"FMAD k, C = 0", Mad(kU, kK, kC), {{kK, three}, {kC, 0u}}},
        {"FMAD C known", Mad(kU, kV, kC), {{kC, B(0.7f)}}},
        {"FMAD C = 0", Mad(kU, kV, kC), {{kC, 0u}}},
        {"FMAD k known", Mad(kK, kU, kV), {{kK, B(1.3f)}}},
        {"FMAD k = 1", Mad(kU, kK, kV), {{kK, one}}},
        {"FMAD k = 0", Mad(kK, kU, kV), {{kK, 0u}}},
        {"predicated FADD x + 0", With(Two(59, kU, kK), Pred), {{kK, 0u}}},
        {"predicated FMUL x * -1, inverted",
         With(Two(60, kU, kK), [](Ins& d) { d.FlagSrc(F(0)).Inverse(); }),
         {{kK, mone}}},
        {"predicated FADD of known values", With(Two(59, kA, kK), Pred), {{kA, two}, {kK, one}}},
        {"predicated FMAD C = 0", With(Mad(kU, kV, kC), Pred), {{kC, 0u}}},
        {"predicated FMAD k = 1", With(Mad(kU, kK, kV), Pred), {{kK, one}}},
        {"replicated scalar x + 2",
         [](unsigned int n) {
             // Source 0 is a single element spread over all channels. The replacement must keep
             // that region: reading kU channel by channel instead would give different sums.
             return CS(59, n).Dst(R(kD, Regs(n))).Src(R(kU, Regs(n)).Scalar(5)).Src(
                 R(kK, Regs(n)));
         },
         {{kK, two}}},
    };
}
} // namespace

TEST(CGen4CSALUFoldingMeaning, FoldsComputeWhatTheInstructionComputes)
{
    for (const SCase& c : Cases())
    {
        for (unsigned int n : {8u, 16u})
        {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(n) + " channels");
            const SOutcome o = FoldAndRun(c, n);
            // This must come before the comparison: after a failed fold both vectors are empty and
            // would compare equal. Being an assertion, it also ends the test, so later cases are
            // not run.
            ASSERT_EQ(o.folded.size(), n);
            // Compared as integers, so a difference in the sign of a zero or in the last bit of a
            // float counts as a failure.
            EXPECT_EQ(o.replaced, o.folded);
        }
    }
}

namespace
{
// The inverse of B, used to compare and print results as floats.
float Fl(uint32_t u)
{
    float f = 0;
    std::memcpy(&f, &u, 4);
    return f;
}

// A fold of a math-box form and the largest difference the math box may show from the folded
// value: 0 (the same bits) where the result is exact or correctly rounded on both sides (the
// reciprocal, the square root, exact powers and logarithms, the integer divisions), 1e-6 for
// the math box's transcendental functions, and for the emulated arc functions their
// polynomials' error: 2e-6 for the arc tangent, 3.3e-5 for the arc cosine up to |x| = 0.99.
// The divisions by zero are not run: the EU stops on them.
struct SMathCase
{
    SCase fold;
    double tolerance;
};

std::vector<SMathCase> MathCases()
{
    const auto Known = [](float a) { return std::vector<SKnown>{{kA, B(a)}}; };
    // Takes raw bits so that powers and integer divisions can share it. The first argument is
    // source 0 and the second source 1: the base then the exponent for FPOW, but the divisor then
    // the dividend for divisions, so Known2(7u, 100u) means 100 / 7.
    const auto Known2 = [](uint32_t a, uint32_t k) {
        return std::vector<SKnown>{{kA, a}, {kK, k}};
    };
    // The arc sequences: the destination holds the scratch registers too (eight for the arc
    // tangent of one register, else ten); the source's registers give the channels.
    const auto Arc = [](unsigned int op) {
        // The execution size stays 8 whatever n is, so n must show in the source's register count.
        // The ten destination registers run from 40 to 49 and cover kE, which no arc case uses.
        // The flag destination is f1, apart from the f0 that Run sets.
        return [op](unsigned int n) {
            return CS(op, 8)
                .Dst(R(kD, op == GEN4_CSIL_OPCODE_FATAN && n == 8 ? 8 : 10))
                .FlagDst(F(1))
                .Src(R(kA, Regs(n)));
        };
    };
    const auto pow = Two(GEN4_CSIL_OPCODE_FPOW, kA, kK);
    const unsigned int RCP = GEN4_CSIL_OPCODE_FRCP, RSQ = GEN4_CSIL_OPCODE_FRSQ,
                       SQRT = GEN4_CSIL_OPCODE_FSQRT, EXP2 = GEN4_CSIL_OPCODE_FEXP2,
                       LOG2 = GEN4_CSIL_OPCODE_FLOG2, COS = GEN4_CSIL_OPCODE_FCOS,
                       SIN = GEN4_CSIL_OPCODE_FSIN, ACOS = GEN4_CSIL_OPCODE_FACOS,
                       ATAN = GEN4_CSIL_OPCODE_FATAN;
    // Source 0 is the divisor, source 1 the dividend.
    const auto div = [](unsigned int op) { return Two(op, kA, kK); };
    const unsigned int IDIV = GEN4_CSIL_OPCODE_IDIV, IREM = GEN4_CSIL_OPCODE_IREM,
                       UDIV = GEN4_CSIL_OPCODE_UDIV, UREM = GEN4_CSIL_OPCODE_UREM;
    // The integer cases include the awkward ends of the range. -2^31 / -1 does not fit in 32
    // signed bits, so an ordinary C++ division would overflow where the wrapped result 0x80000000
    // is wanted. 0x80000000 / 0xFFFFFFFF is 0 when unsigned, which tells UDIV from IDIV, since the
    // same bits wrap there.
    return {
        {{"FRCP of 4", One(RCP, kA), Known(4.0f)}, 0},
        {{"FRCP of 3", One(RCP, kA), Known(3.0f)}, 0},
        {{"FRCP of -0.1", One(RCP, kA), Known(-0.1f)}, 0},
        {{"FRCP of 1e-30", One(RCP, kA), Known(1e-30f)}, 0},
        {{"FRSQ of 4", One(RSQ, kA), Known(4.0f)}, 0},
        {{"FRSQ of 0.0625", One(RSQ, kA), Known(0.0625f)}, 0},
        {{"FRSQ of 2", One(RSQ, kA), Known(2.0f)}, 1e-6},
        {{"FRSQ of 0.3", One(RSQ, kA), Known(0.3f)}, 1e-6},
        {{"FSQRT of 9", One(SQRT, kA), Known(9.0f)}, 0},
        {{"FSQRT of 2", One(SQRT, kA), Known(2.0f)}, 0},
        {{"FSQRT of 0.3", One(SQRT, kA), Known(0.3f)}, 0},
        {{"FEXP2 of 3", One(EXP2, kA), Known(3.0f)}, 0},
        {{"FEXP2 of -126", One(EXP2, kA), Known(-126.0f)}, 0},
        {{"FEXP2 of 0.5", One(EXP2, kA), Known(0.5f)}, 1e-6},
        {{"FEXP2 of -2.75", One(EXP2, kA), Known(-2.75f)}, 1e-6},
        {{"FEXP2 of 20.1", One(EXP2, kA), Known(20.1f)}, 1e-6},
        {{"FLOG2 of 8", One(LOG2, kA), Known(8.0f)}, 0},
        {{"FLOG2 of 0.25", One(LOG2, kA), Known(0.25f)}, 0},
        {{"FLOG2 of 10", One(LOG2, kA), Known(10.0f)}, 1e-6},
        {{"FLOG2 of 1.0001", One(LOG2, kA), Known(1.0001f)}, 1e-6},
        {{"FLOG2 of 3e38", One(LOG2, kA), Known(3e38f)}, 1e-6},
        {{"FCOS of 0", One(COS, kA), Known(0.0f)}, 0},
        {{"FCOS of 1", One(COS, kA), Known(1.0f)}, 1e-6},
        {{"FCOS of -2.5", One(COS, kA), Known(-2.5f)}, 1e-6},
        {{"FCOS of 100", One(COS, kA), Known(100.0f)}, 1e-6},
        {{"FSIN of 0", One(SIN, kA), Known(0.0f)}, 0},
        {{"FSIN of 0.5", One(SIN, kA), Known(0.5f)}, 1e-6},
        {{"FSIN of -3", One(SIN, kA), Known(-3.0f)}, 1e-6},
        {{"FSIN of 100", One(SIN, kA), Known(100.0f)}, 1e-6},
        {{"FPOW 2^10", pow, Known2(B(2.0f), B(10.0f))}, 0},
        {{"FPOW 16^0.5", pow, Known2(B(16.0f), B(0.5f))}, 0},
        {{"FPOW 10^0.5", pow, Known2(B(10.0f), B(0.5f))}, 1e-6},
        {{"FPOW 0.3^2.5", pow, Known2(B(0.3f), B(2.5f))}, 1e-6},
        {{"FPOW 7^-1.5", pow, Known2(B(7.0f), B(-1.5f))}, 1e-6},
        {{"FPOW 1.5^40", pow, Known2(B(1.5f), B(40.0f))}, 1e-6},
        {{"FACOS of 1", Arc(ACOS), Known(1.0f), false, kD}, 0},
        {{"FACOS of -1", Arc(ACOS), Known(-1.0f), false, kD}, 3.3e-5},
        {{"FACOS of 0", Arc(ACOS), Known(0.0f), false, kD}, 3.3e-5},
        {{"FACOS of 0.5", Arc(ACOS), Known(0.5f), false, kD}, 3.3e-5},
        {{"FACOS of -0.9", Arc(ACOS), Known(-0.9f), false, kD}, 3.3e-5},
        {{"FACOS of 0.99", Arc(ACOS), Known(0.99f), false, kD}, 3.3e-5},
        {{"FATAN of 0", Arc(ATAN), Known(0.0f), false, kD}, 2e-6},
        {{"FATAN of 1", Arc(ATAN), Known(1.0f), false, kD}, 2e-6},
        {{"FATAN of -3", Arc(ATAN), Known(-3.0f), false, kD}, 2e-6},
        {{"FATAN of 0.25", Arc(ATAN), Known(0.25f), false, kD}, 2e-6},
        {{"FATAN of 1e6", Arc(ATAN), Known(1e6f), false, kD}, 2e-6},
        {{"FATAN of -1e30", Arc(ATAN), Known(-1e30f), false, kD}, 2e-6},
        {{"IDIV 100 / 7", div(IDIV), Known2(7u, 100u), true}, 0},
        {{"IDIV -100 / 7", div(IDIV), Known2(7u, uint32_t(-100)), true}, 0},
        {{"IDIV 100 / -7", div(IDIV), Known2(uint32_t(-7), 100u), true}, 0},
        {{"IDIV -2^31 / 3", div(IDIV), Known2(3u, 0x80000000u), true}, 0},
        {{"IREM -100 % 7", div(IREM), Known2(7u, uint32_t(-100)), true}, 0},
        {{"IREM 100 % -7", div(IREM), Known2(uint32_t(-7), 100u), true}, 0},
        {{"IDIV -2^31 / -1 wraps", div(IDIV), Known2(0xFFFFFFFFu, 0x80000000u), true}, 0},
        {{"IREM -2^31 % -1", div(IREM), Known2(0xFFFFFFFFu, 0x80000000u), true}, 0},
        {{"IREM 5 % 9", div(IREM), Known2(9u, 5u), true}, 0},
        {{"UDIV 0xFFFFFFFF / 3", div(UDIV), Known2(3u, 0xFFFFFFFFu), true}, 0},
        {{"UDIV 7 / 0x80000000", div(UDIV), Known2(0x80000000u, 7u), true}, 0},
        {{"UDIV 0x80000000 / 0xFFFFFFFF", div(UDIV), Known2(0xFFFFFFFFu, 0x80000000u), true},
         0},
        {{"UREM 0xFFFFFFFF % 10", div(UREM), Known2(10u, 0xFFFFFFFFu), true}, 0},
        {{"UREM 123456789 % 65536", div(UREM), Known2(65536u, 123456789u), true}, 0},
    };
}

// Whether a result is within `tolerance` of the wanted one as floats: absolute up to
// magnitude 1, relative above; 0 asks for the same bits.
bool Close(uint32_t got, uint32_t want, double tolerance)
{
    // Equal bits settle the matter first. Integer results can pass only here, as their cases have
    // tolerance 0, and so do matching infinities, which the float comparison below rejects.
    if (got == want)
    {
        return true;
    }
    const double g = Fl(got);
    const double w = Fl(want);
    // For 2^20.1, about 1.12e6, a tolerance of 1e-6 allows a difference of about 1.1; for a result
    // of 0.25 it allows 1e-6. The finiteness checks matter: with an infinite wanted value both the
    // difference and the bound would be infinite, and any finite result would pass. Requiring a
    // positive tolerance keeps +0.0 and -0.0 apart in the exact cases.
    return tolerance > 0 && std::isfinite(g) && std::isfinite(w) &&
           std::fabs(g - w) <= tolerance * std::fmax(1.0, std::fabs(w));
}
} // namespace

TEST(CGen4CSALUFoldingMeaning, MathBoxFoldsAgreeWithTheMathBox)
{
    for (const SMathCase& c : MathCases())
    {
        for (unsigned int n : {8u, 16u})
        {
            SCOPED_TRACE(std::string(c.fold.what) + " at " + std::to_string(n) + " channels");
            const SOutcome o = FoldAndRun(c.fold, n);
            ASSERT_EQ(o.folded.size(), n);
            // Both lengths are checked because the loop below indexes both vectors by channel.
            ASSERT_EQ(o.replaced.size(), n);
            for (unsigned int ch = 0; ch < n; ++ch)
            {
                EXPECT_TRUE(Close(o.replaced[ch], o.folded[ch], c.tolerance))
                    << "channel " << ch << ": the fold " << std::hex << o.replaced[ch] << " ("
                    << Fl(o.replaced[ch]) << "), EU " << o.folded[ch] << " ("
                    << Fl(o.folded[ch]) << ")";
            }
        }
    }
}

// x * 0 is +0.0 after the fold whatever the signs; the EU gives the zero of the product's
// sign: x * -0.0 is -0.0 for a positive x and +0.0 for a negative one.
TEST(CGen4CSALUFoldingMeaning, TheProductWithZeroIsPlusZero)
{
    for (unsigned int n : {8u, 16u})
    {
        const SOutcome o = FoldAndRun({"FMUL x * -0", Two(60, kU, kK), {{kK, 0x80000000u}}}, n);
        ASSERT_EQ(o.folded.size(), n);
        for (unsigned int c = 0; c < n; ++c)
        {
            EXPECT_EQ(o.replaced[c], 0u);
            // kU is loaded from row 0, so its signs decide: channel 0 holds 1.5 and gives
            // 0x80000000, channel 1 holds -2.25 and gives 0.
            EXPECT_EQ(o.folded[c], kInputs[0][c] < 0 ? 0u : 0x80000000u) << c;
        }
    }
}

namespace
{
// Small channel-serial programs with known values for the folds the LIR evaluator runs:
// evaluated float and integer operations, moves and copies of the identities, the immediate
// forms of the integer operations, a saturated move, the sum of a value and its negation, a
// math function, and a predicated operation (which keeps its previous value as a source, and
// so is never folded).
std::vector<lirtest::SPassProgram> FoldingPrograms()
{
    using lirtest::FloatBits;
    using lirtest::Out;
    const unsigned int GT = SHADER_COMPARISON_GT;
    std::vector<lirtest::SPassProgram> programs;
    // Registers 0 to 3 are read but never written, so they are the program's inputs. Worked
    // values: the saturated 2.0 counts as 1.0, which turns the product with R(1) into a copy; 0xF0
    // shifted by 36 uses the count 4 and gives 0xF00; 0xF0 ^ 36 is 0xD4. The two outputs read
    // every folded result, so a wrong one shows. R(27) is written twice, the second time under a
    // predicate, so disabled channels keep the first value.
    programs.push_back(
        {"channel-serial folds",
         {{0,
           {
               CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(10)).Imm(FloatBits(2.0f)),
               CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(11)).Imm(0x80000000u),
               CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(12)).Imm(FloatBits(-1.0f)),
               CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(13)).Imm(0xF0u),
               CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(14)).Imm(36u),
               CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(15)).Imm(FloatBits(2.0f)).Sat(),
               CS(GEN4_CSIL_OPCODE_FADD).Dst(R(16)).Src(R(10)).Src(R(12)),
               CS(GEN4_CSIL_OPCODE_FMUL).Dst(R(17)).Src(R(0)).Src(R(12)),
               CS(GEN4_CSIL_OPCODE_FADD).Dst(R(18)).Src(R(0)).Src(R(11)),
               CS(GEN4_CSIL_OPCODE_FMUL).Dst(R(19)).Src(R(15)).Src(R(1)),
               CS(GEN4_CSIL_OPCODE_SHL).Dst(R(20)).Src(R(13)).Src(R(14)),
               CS(GEN4_CSIL_OPCODE_AND).Dst(R(21)).Src(R(2)).Src(R(13)),
               CS(GEN4_CSIL_OPCODE_ADD).Dst(R(22)).Src(R(14)).Src(R(3)),
               CS(GEN4_CSIL_OPCODE_FEXP2).Dst(R(23)).Src(R(10)),
               CS(GEN4_CSIL_OPCODE_FADD).Dst(R(24)).Src(R(0)).Src(R(0)).Neg(1),
               CS(GEN4_CSIL_OPCODE_FMOV).Dst(R(25)).Src(R(12)).Neg(0).Abs(0),
               CS(GEN4_CSIL_OPCODE_XOR).Dst(R(26)).Src(R(13)).Src(R(14)),
               CSCmp(GEN4_CSIL_OPCODE_FCMP_I, GT).FlagDst(F(30)).Src(R(0)).Imm(FloatBits(3.0f)),
               CS(GEN4_CSIL_OPCODE_FMOV).Dst(R(27)).Src(R(1)),
               CS(GEN4_CSIL_OPCODE_FADD).FlagSrc(F(30)).Dst(R(27)).Src(R(0)).Src(R(11)),
               Out().Src(R(16)).Src(R(17)).Src(R(18)).Src(R(19)).Src(R(20)).Src(R(21)),
               Out().Src(R(22)).Src(R(23)).Src(R(24)).Src(R(25)).Src(R(26)).Src(R(27)),
           }}},
         {},
         8});
    // Operands are register pairs here, so a replacement has to keep the width of two registers as
    // well as the sixteen channels. The folds are 1.0 * x to a copy, 1.0 + 1.0 to 2.0, x + 7 to
    // the immediate form and 7 | 7 to 7.
    programs.push_back(
        {"channel-serial folds at sixteen channels",
         {{0,
           {
               CS(GEN4_CSIL_OPCODE_MOV_I, 16).Dst(R(10, 2)).Imm(FloatBits(1.0f)),
               CS(GEN4_CSIL_OPCODE_MOV_I, 16).Dst(R(12, 2)).Imm(7u),
               CS(GEN4_CSIL_OPCODE_FMUL, 16).Dst(R(14, 2)).Src(R(0, 2)).Src(R(10, 2)),
               CS(GEN4_CSIL_OPCODE_FADD, 16).Dst(R(16, 2)).Src(R(10, 2)).Src(R(10, 2)),
               CS(GEN4_CSIL_OPCODE_ADD, 16).Dst(R(18, 2)).Src(R(2, 2)).Src(R(12, 2)),
               CS(GEN4_CSIL_OPCODE_OR, 16).Dst(R(20, 2)).Src(R(12, 2)).Src(R(12, 2)),
               OutAt(16).Src(R(14, 2)).Src(R(16, 2)).Src(R(18, 2)).Src(R(20, 2)),
           }}},
         {},
         16});
    return programs;
}
} // namespace

TEST(CGen4CSALUFoldingMeaning, ThePassKeepsTheEvaluatorsOutputs)
{
    const auto run = [](lirtest::CPassDriver& d) { return d.List()->ConstantFolding(d.Table()); };
    const std::vector<lirtest::SPassProgram> programs = FoldingPrograms();
    // The result must equal the number of programs, so the check cannot succeed with a program
    // left out.
    EXPECT_EQ(
        lirtest::ExpectPassKeepsMeaning("constant folding", run, lirtest::MAPPINGS_KEPT, programs),
        programs.size());
    lirtest::ExpectPassFailsCleanly(run, programs);
}

TEST(CGen4CSALUFoldingMeaning, WhatThePassMakesOfThePrograms)
{
    // One walk: a move of an immediate that replaces an instruction is not recorded in it.
    const std::string kWant[] = {
        "entry B0, exit B0\n"
        "B0 (fwd 1, bwd 1)\n"
        "  MOV_I (8) r4 <- #0x40000000\n"
        "  MOV_I (8) r5 <- #0x80000000\n"
        "  MOV_I (8) r6 <- #0xBF800000\n"
        "  MOV_I (8) r7 <- #0xF0\n"
        "  MOV_I (8) r8 <- #0x24\n"
        "  MOV_I (8) r9 <- #0x40000000 {Sat0}\n"
        "  MOV_I (8) r10 <- #0x3F800000\n" // 2 + -1
        "  FMOV (8) r11 <- -r0\n"
        "  COPYREG (8) r12 <- r0\n"
        "  COPYREG (8) r13 <- r1\n" // the saturated 2.0 is 1.0
        "  MOV_I (8) r14 <- #0xF00\n"
        "  AND_I (8) r15 <- r2, #0xF0\n"
        "  ADD_I (8) r16 <- r3, #0x24\n"
        "  MOV_I (8) r17 <- #0x40800000\n"
        "  MOV_I (8) r18 <- #0x0\n"
        "  MOV_I (8) r19 <- #0xBF800000\n"
        "  MOV_I (8) r20 <- #0xD4\n"
        "  FCMP_I (8) f21 <- r0, #0x40400000 {gt}\n"
        "  FMOV (8) r22 <- r1\n"
        "  FADD (8) r23 <- f21, r0, r5, pred r22.xyzw\n"
        "  OUT (8) <- r10, r11, r12, r13, r14, r15\n"
        "  OUT (8) <- r16, r17, r18, r19, r20, r23\n",
        "entry B0, exit B0\n"
        "B0 (fwd 1, bwd 1)\n"
        "  MOV_I (16) r[4,5] <- #0x3F800000\n"
        "  MOV_I (16) r[6,7] <- #0x7\n"
        "  COPYREG (16) r[8,9] <- r[0,1]\n"
        "  MOV_I (16) r[10,11] <- #0x40000000\n"
        "  ADD_I (16) r[12,13] <- r[2,3], #0x7\n"
        "  MOV_I (16) r[14,15] <- #0x7\n"
        "  OUT (16) <- r[8,9], r[10,11], r[12,13], r[14,15]\n",
    };
    const std::vector<lirtest::SPassProgram> programs = FoldingPrograms();
    // Program i is matched with text i of kWant. Adding a program means adding its text in the
    // same position and raising this bound.
    for (unsigned int i = 0; i < 2; ++i)
    {
        std::unique_ptr<lirtest::CPassDriver> d = lirtest::MakeDriver(programs[i]);
        // The conversion to SSA has to precede the pass and renumbers the registers: after inputs
        // r0 to r3, the first register written, R(10), becomes r4. The two writes of R(27) become
        // r22 and r23, and the predicated FADD names r22 as its previous value.
        ASSERT_EQ(d->ToSSA(), 1u);
        ASSERT_EQ(d->List()->ConstantFolding(d->Table()), 1u);
        // The whole text is compared, so a change in numbering, order or dump format fails here
        // even when the folds are still right.
        EXPECT_EQ(lirtest::DumpFunction(*d, 0), kWant[i]);
    }
}

// The value a saturated move of an immediate records is the one its EU code writes: 1.0 above
// one, +0.0 below zero, and +0.0 for -0.0 and for every NaN.
TEST(CGen4CSALUFoldingMeaning, SaturatedMovesRecordWhatTheyWrite)
{
    // Pairs of bit patterns, the immediate and what the saturated move writes for it. Minus
    // infinity gives 0 and plus infinity 1.0. The last entry is the smallest denormal, which has
    // to come through as 1 and not be flushed to zero.
    const struct
    {
        uint32_t value;
        uint32_t written;
    } kCases[] = {{B(2.0f), B(1.0f)}, {B(-1.0f), 0u},         {B(0.5f), B(0.5f)}, {0x80000000u, 0u},
                  {0xFF800000u, 0u},  {0x7F800000u, B(1.0f)}, {0x7FFFFFFFu, 0u},  {0x7FC00000u, 0u},
                  {0xFFC00001u, 0u},  {B(1.0f), B(1.0f)},     {0x00000001u, 1u}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.value);
        // A new map for each case, so a value found under kD can only come from this move.
        CGen4RegImmedMap* map = nullptr;
        ASSERT_EQ(CGen4RegImmedMap::Create(map), 1u);
        const Ins move = CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(kD)).Imm(c.value).Sat();
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(move);
        CGen4LIRInstruction* none = nullptr;
        // No mapping table is passed: recording the immediate of a move works without one.
        EXPECT_EQ(in->ConstantFolding(none, nullptr, map), 1u);
        bool found = false;
        unsigned int recorded = 0;
        // The recorded value is copied out before the map is deleted.
        map->GetRegisterImmedMapping(kD, found, recorded);
        CGen4RegImmedMap::Delete(map);
        EXPECT_TRUE(found);
        // The global qualifier is needed: inside a test body plain Run would find the member
        // function of testing::Test first. The list of moves is empty because the saturated move
        // is itself the instruction under test.
        const std::vector<uint32_t> written =
            ::Run({}, false, 8, kD, [&](ConversionFixture& f) { return f.Convert(move); });
        EXPECT_EQ(written, std::vector<uint32_t>(8, c.written));
        // Map and EU are both held to the same expected bits. If the map recorded the unsaturated
        // immediate, later folds would compute with 2.0 where the register holds 1.0.
        EXPECT_EQ(recorded, c.written);
    }
}
