// Tests of the channel-serial ALU handlers: by meaning (the shader IR evaluator and the LIR
// evaluator agree on every temporary of every pixel after one instruction, in SIMD16 and
// SIMD32, over a table of instructions that covers every IR opcode the handlers serve with
// saturation, modifiers, predication, both workaround bits and a destination read as a
// source), by the sequences the math dispatch and a few handlers must emit, and under every
// allocation failure.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"
#include "support/AllocFailure.h"
#include "support/lir/ChannelSerialScene.h"
#include "support/lir/LIRDump.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using gfxtest::SEvalVec4;
using lirtest::EPixelShape;
namespace ir = gfxtest::ir;

namespace
{
typedef CGen4ChannelSerialShaderDecomposer CS;

// One instruction in a list, for Decompose.
struct SList
{
    // Owned by this object: the constructor has Create fill it and the destructor hands it to
    // Delete. The LIR scene is a separate object, so what was decomposed from this list outlives
    // it when a helper such as DecomposeOn returns.
    CShaderInstructionList* list = nullptr;
    explicit SList(const CShaderInstruction& instruction)
    {
        // The checks in this constructor are EXPECT, not ASSERT, because gtest's fatal assertions
        // return from the enclosing function and do not compile in a constructor. A failed step is
        // therefore recorded and the constructor carries on.
        EXPECT_EQ(CShaderInstructionList::Create(list), 1u);
        // The parameter is const, so the list is given a local copy and the caller's instruction
        // stays as it was. ExpectMeaning relies on this: it runs the same instruction through the
        // IR evaluator afterwards.
        CShaderInstruction in = instruction;
        EXPECT_EQ(list->AddInstruction(in), 1u);
        // Runs after the add, when the list holds its single instruction, and must answer 1 before
        // the list goes to Decompose.
        EXPECT_EQ(list->FindInstructionPointers(), 1u);
    }
    ~SList() { CShaderInstructionList::Delete(list); }
    // A copy would hold the same pointer and both destructors would delete the list, so copying is
    // ruled out.
    SList(const SList&) = delete;
    SList& operator=(const SList&) = delete;
};

// Pixel x's registers: inputs v0-v2 and temporaries floats of every sign and size, v2 and
// r2 within [-1, 1], v3 and v4 integer words (v4 small and positive: divisors and shift
// counts); the predicate differs from pixel to pixel in every component.
SEvalVec4 Input0(unsigned int x)
{
    // Kept apart from PixelState because the derivative test recomputes its expected values from
    // it. Each component is linear in x, so the step between two pixels a fixed distance apart is
    // constant. Pixel 0 holds (0.3, -0.7, 1.25, -2.5). The w component moves in exact halves
    // (-2.5, -2.0, -1.5, ...), which gives the rounding rows true ties.
    const float f = float(x);
    return SEvalVec4::Floats(0.3f + 0.05f * f, -0.7f + 0.09f * f, 1.25f - 0.11f * f,
                             -2.5f + 0.5f * f);
}

gfxtest::CShaderEvaluator PixelState(unsigned int x)
{
    // The state depends on x alone, so every call for the same pixel builds the same one. The LIR
    // run and the IR run can therefore start from equal registers.
    gfxtest::CShaderEvaluator v;
    const float f = float(x);
    v.SetInput(0, Input0(x));
    // v1.w is 0.0 on pixels 0, 5, 10 and so on, which sends divisions, reciprocals and logarithms
    // through their zero cases. The other components change sign along the pixels: v1.z is
    // negative up to pixel 16 (-0.25 + 0.24 = -0.01) and positive from pixel 17.
    v.SetInput(1, SEvalVec4::Floats(0.5f + 0.03f * f, 2.0f - 0.1f * f, -0.25f + 0.015f * f,
                                    x % 5 == 0 ? 0.0f : 0.75f + f));
    // v2.w is -0.0 on every third pixel and 0.9 on the others. The row that selects on non-zero
    // reads it, since there -0.0 has to count as non-zero. The range [-1, 1] keeps v2 within the
    // domain of the arc sine and arc cosine.
    v.SetInput(2, SEvalVec4::Floats(std::sin(f), std::cos(1.5f * f), -0.5f + f / 32.0f,
                                    x % 3 == 0 ? -0.0f : 0.9f));
    // On even pixels v3.w is -2147483647, one above the smallest int, so that negating it or
    // taking its absolute value still fits in 32 bits. It also exposes a mix-up of signed and
    // unsigned handling, as its top bit is set.
    v.SetInput(3, SEvalVec4::Ints(int(7 * x) - 50, -int(x) - 3, 1000 + int(x) * 77,
                                  x % 2 == 0 ? -2147483647 : int(x) + 1));
    // No component is ever zero, so the integer divisions are defined on every pixel. As shift
    // counts, x to z stay between 2 and 8, while w runs from 1 to 32: pixel 31 asks for a shift by
    // the full word width, and both evaluators must agree there too.
    v.SetInput(4, SEvalVec4::Ints(int(x % 7) + 2, 3, 5 + int(x % 4), int(x) + 1));
    for (unsigned int n = 0; n < 8; ++n)
    {
        // Every register gets different values in x, y and z, so reading the wrong one shows: on
        // pixel 0, r1 is (10.25, -8.5, 2.25, 3.125) and r3 is (30.25, -28.5, 12.25, 3.125). The w
        // component is 3.125 in all but r2, and the fourth-channel test expects to find it in
        // lanes a predicate left alone.
        const float b = 10.0f * float(n) - f;
        v.SetTemporary(n, SEvalVec4::Floats(b + 0.25f, -b + 1.5f, b * 0.5f - 2.75f, 3.125f));
    }
    // Must come after the loop, which has just filled r2 with values outside [-1, 1].
    v.SetTemporary(2, SEvalVec4::Floats(0.5f - f / 40.0f, -0.25f, 0.125f * float(x % 4), -0.9f));
    // x is set on even pixels, y on multiples of three, z on every pixel, and w on the first two
    // of each four. Pixel 1 therefore holds (0, 0, -1, -1). The fourth-channel test repeats the w
    // rule as x % 4 < 2, so the two have to change together.
    v.SetPredicate(
        SEvalVec4::Ints(x % 2 == 0 ? -1 : 0, x % 3 == 0 ? -1 : 0, -1, x % 4 < 2 ? -1 : 0));
    return v;
}

// Within a relative `tolerance` (an absolute one near zero), NaN matching NaN; bit for bit
// with tolerance 0.
bool Near(const SEvalVec4& x, const SEvalVec4& y, float tolerance)
{
    // All four components are compared, including those a write mask left out, because an
    // unwritten component has to keep its old value.
    for (unsigned int c = 0; c < 4; ++c)
    {
        // Comparing bits tells -0.0 from +0.0 and one NaN pattern from another, and it also suits
        // integer results, whose bits may be no meaningful float.
        if (tolerance == 0.0f)
        {
            if (x.bits[c] != y.bits[c])
            {
                return false;
            }
            continue;
        }
        const float p = x.F(c);
        const float q = y.F(c);
        // The test p == q comes before the difference because two equal infinities subtract to
        // NaN, which no tolerance accepts; it also lets zeros of either sign match. The allowance
        // scales with the expected value but never drops below the tolerance itself: with 2e-5, an
        // expected 100 allows 0.002 and an expected 0.5 allows 2e-5.
        const bool same = (std::isnan(p) && std::isnan(q)) || p == q ||
                          std::fabs(p - q) <= tolerance * std::fmax(1.0f, std::fabs(q));
        if (!same)
        {
            return false;
        }
    }
    return true;
}

// One row of the meaning table. The last two members have defaults, so a row that gives only a
// name and an instruction demands bit-exact results with no workaround bit set.
struct SMeaning
{
    const char* name;
    ir::CIns instruction;
    // Passed to Near for every temporary. The predicate is compared for equality whatever this
    // says.
    float tolerance = 0.0f;
    // Bits set in byte 19 of the workaround table.
    unsigned char workaround = 0;
};

// Decomposes the instruction through the dispatch, runs the LIR from every pixel's state
// and compares every temporary (and the predicate) with the IR evaluator's run.
void ExpectMeaning(EPixelShape shape, const SMeaning& c)
{
    // The trace lasts until the function returns, so every failure below names the row and the
    // SIMD width.
    SCOPED_TRACE(std::string(c.name) + (shape == EPixelShape::SIMD32 ? ", SIMD32" : ", SIMD16"));
    // Each row gets a scene of its own, so neither the LIR list nor the workaround byte carries
    // over from the row before.
    lirtest::SChannelSerialScene s(7, {shape, 8, 8, 8, {}});
    ASSERT_NE(s.cs, nullptr);
    if (c.workaround != 0)
    {
        // Has to be set before Decompose, because the bit is there to change what the handlers
        // emit.
        s.ghal.Set(19, c.workaround);
    }
    const CShaderInstruction instruction = c.instruction.Get();
    SList program(instruction);
    // Fatal, because a refused or half-finished decomposition leaves a list whose values mean
    // nothing. The dump shows how far it got.
    ASSERT_EQ(s.cs->Decompose(0, program.list, s.g.list.get()), 1u)
        << c.name << "\n"
        << lirtest::DumpList(*s.g.list.get());
    // The evaluator runs the graph rather than the list, so the graph is built only once the list
    // is complete.
    s.g.Build();
    ASSERT_EQ(s.g.result, 1u);
    std::vector<gfxtest::CShaderEvaluator> pixels;
    for (unsigned int x = 0; x < s.b.Pixels(); ++x)
    {
        // The vector is filled completely before pointers into it are taken below, since growing
        // it could move the evaluators. These same objects later run the IR side, which gives both
        // runs one starting state.
        pixels.push_back(PixelState(x));
    }
    lirtest::CLIREvaluator e(s.b.ExecutionSize());
    s.b.Bind(lirtest::CChannelSerialBinder::Pointers(pixels), e);
    ASSERT_TRUE(e.Run(*s.g.graph)) << e.Error() << "\n" << lirtest::DumpList(*s.g.list.get());
    unsigned int failures = 0;
    // The loop stops after the pixel in which the fourth mismatch turns up, but that pixel still
    // has all its registers compared. A broken handler thus reports at most 3 + 8 = 11 temporaries
    // instead of hundreds.
    for (unsigned int x = 0; x < s.b.Pixels() && failures < 4; ++x)
    {
        // Each pixel runs alone here, so an instruction that needs its neighbours cannot be a row
        // of this table. The derivatives are tested separately with a quad run.
        const gfxtest::SEvalResult expected = pixels[x].Run({instruction});
        ASSERT_TRUE(expected.ok) << expected.error;
        // All eight registers are read back, not just the destination, so a store into the wrong
        // temporary is caught as well.
        for (unsigned int n = 0; n < 8; ++n)
        {
            const SEvalVec4 got = s.b.Temporary(e, n, x);
            if (!Near(got, expected.Temporary(n), c.tolerance))
            {
                ADD_FAILURE() << c.name << ": pixel " << x << " r" << n << ": " << got
                              << " against " << expected.Temporary(n);
                ++failures;
            }
        }
        // Checked for rows that write only temporaries too, which catches a handler that disturbs
        // the predicate. Mismatches here are not counted in failures, so they neither shorten the
        // loop nor cause the dump at the end.
        EXPECT_EQ(s.b.Predicate(e, x), expected.predicate) << c.name << ": pixel " << x;
    }
    if (failures != 0)
    {
        // The LIR is the same for every pixel, so it is printed once after the loop and not with
        // each mismatch.
        ADD_FAILURE() << lirtest::DumpList(*s.g.list.get());
    }
}

ir::CIns Unary(SHADER_OPCODE op, const ir::SDestination& d, const ir::SOperand& s)
{
    return ir::Op(op, {d}, {s});
}
ir::CIns Binary(SHADER_OPCODE op, const ir::SDestination& d, const ir::SOperand& a,
                const ir::SOperand& b)
{
    return ir::Op(op, {d}, {a, b});
}

// A swizzle has two bits per channel, x lowest, so 0x72 in kNotPred makes channels x, y, z, w read
// z, x, w, y. On pixel 1 the predicate is (0, 0, -1, -1): the channels read -1, 0, -1, 0, and
// after the inversion only y and w are written. As PixelState sets z on every pixel, channel x is
// never written under kNotPred.
const ir::SOperand kPred = ir::Pred(0);
// The predicate through .zxwy, inverted.
const ir::SOperand kNotPred = ir::Pred(0).Swizzle(0x72).Neg();
// For rows whose result passes through math functions or chained float steps, where the two
// evaluators may round differently. Moves, compares, and integer and bitwise rows use the default
// 0 and must match in every bit.
constexpr float kMath = 2e-5f;

// FSINCOS rows use masks without w, and FCRS rows the mask .xyz, because the IR leaves the fourth
// channel of both open and there would be nothing to compare with. A separate test pins what the
// LIR puts there.
std::vector<SMeaning> MeaningCases()
{
    using namespace ir;
    // The whole of r1. It is const, so d1.Saturate() in a row yields a changed copy and cannot
    // affect the rows after it.
    const SDestination d1 = DR(1);
    // Write masks use bit 0 for x up to bit 3 for w, so 0x5 is .xz and 0x9 is .xw. The row adding
    // into a source guards the order of loads and stores: r2 = r2.yxzw + r2 on pixel 0 starts from
    // x = 0.5, y = -0.25 and must give 0.25 in both. If x were stored before y is computed, y
    // would come out as 0.25 - 0.25 = 0. The dot3 row with r2 as destination checks the same for
    // channel-combining handlers.
    std::vector<SMeaning> cases = {
        // ----- one source -----
        {"move", Mov(d1, In(0))},
        {"move .xz saturated, negated", Mov(DR(1, 0x5).Saturate(), In(0).Neg())},
        {"move predicated", Mov(d1, In(0)).Predicate(kPred)},
        {"move predicated on the inverse", Mov(DR(1, 0xB), In(1).Abs()).Predicate(kNotPred)},
        {"cosine", Unary(SHADER_OPCODE_FCOS, d1, In(0)), kMath},
        {"exp2 saturated", Unary(SHADER_OPCODE_FEXP2, d1.Saturate(), In(0)), kMath},
        {"exp predicated", Unary(SHADER_OPCODE_FEXP, d1, In(1)).Predicate(kPred), kMath},
        {"fraction", Unary(SHADER_OPCODE_FFRC, d1, In(0).Neg())},
        {"log2", Unary(SHADER_OPCODE_FLOG2, d1, In(1).Abs()), kMath},
        {"log saturated predicated",
         Unary(SHADER_OPCODE_FLOG, d1.Saturate(), In(1).Abs()).Predicate(kNotPred), kMath},
        {"reciprocal", Unary(SHADER_OPCODE_FRCP, DR(1, 0x7), In(1)), kMath},
        {"round down", Unary(SHADER_OPCODE_FRNDD, d1, In(0))},
        {"reciprocal square root", Unary(SHADER_OPCODE_FRSQ, d1, In(1).Abs()), kMath},
        {"sine negated", Unary(SHADER_OPCODE_FSIN, d1, In(0).Neg()), kMath},
        {"square root predicated", Unary(SHADER_OPCODE_FSQRT, d1, In(0).Abs()).Predicate(kPred),
         kMath},
        {"integer copy, negated", Unary(SHADER_OPCODE_IMOV, d1, In(3).Neg())},
        {"integer move", Unary(SHADER_OPCODE_IMOV, d1, In(3))},
        {"float to int", Unary(SHADER_OPCODE_FTOI, d1, Register(SHADER_REGISTER_FILE_TEMP, 3))},
        {"float to unsigned", Unary(SHADER_OPCODE_FTOU, d1, R(3))},
        {"int to float", Unary(SHADER_OPCODE_ITOF, d1, In(3))},
        {"unsigned to float predicated", Unary(SHADER_OPCODE_UTOF, d1, In(3)).Predicate(kPred)},
        {"not", Unary(SHADER_OPCODE_NOT, d1, In(3))},
        // ----- two sources -----
        {"add", Add(d1, In(0), In(1).Abs())},
        {"add into a source, swizzled", Add(DR(2), R(2).Swizzle(0xE1), R(2))},
        {"multiply saturated", Mul(d1.Saturate(), In(0), In(1).Neg())},
        {"divide predicated", Binary(SHADER_OPCODE_FDIV, d1, In(0), In(1).Neg()).Predicate(kPred),
         kMath},
        {"power", Binary(SHADER_OPCODE_FPOW, d1, In(1).Abs(), R(5)), kMath},
        {"integer add", IAdd(d1, In(3), In(4))},
        {"integer add, negated source, workaround", IAdd(d1, In(3).Neg(), In(4)), 0.0f, 0x02},
        {"and", Binary(SHADER_OPCODE_AND, d1, In(3), In(4))},
        {"or predicated", Binary(SHADER_OPCODE_OR, d1, In(3), In(4)).Predicate(kNotPred)},
        {"arithmetic shift right", Binary(SHADER_OPCODE_ISHR, d1, In(3), In(4))},
        {"shift left", Binary(SHADER_OPCODE_SHL, d1, In(3), In(4))},
        {"logical shift right", Binary(SHADER_OPCODE_USHR, d1, In(3), In(4))},
        {"exclusive or", Binary(SHADER_OPCODE_XOR, d1, In(3), In(4))},
        // The minimum and maximum of -0.0 and +0.0 may be either zero: compared as numbers.
        {"maximum", Binary(SHADER_OPCODE_FMAX, d1, In(0), In(1)), 1e-7f},
        {"minimum predicated", Binary(SHADER_OPCODE_FMIN, d1, In(0).Neg(), In(1)).Predicate(kPred),
         1e-7f},
        {"integer maximum", Binary(SHADER_OPCODE_IMAX, d1, In(3), In(4).Neg())},
        {"integer minimum predicated",
         Binary(SHADER_OPCODE_IMIN, d1, In(3), In(4)).Predicate(kNotPred)},
        {"unsigned maximum", Binary(SHADER_OPCODE_UMAX, d1, In(3), In(4))},
        {"unsigned minimum", Binary(SHADER_OPCODE_UMIN, d1, In(3), In(4))},
        {"set on equal", Cmp(SHADER_OPCODE_FCMP, SHADER_COMPARISON_EQ, d1, {In(2), R(2)})},
        {"set on greater or equal, infinity workaround",
         Cmp(SHADER_OPCODE_FCMP, SHADER_COMPARISON_GE, d1, {In(0).Neg(), In(1).Abs()}), 0.0f, 0x10},
        {"set on less predicated",
         Cmp(SHADER_OPCODE_FCMP, SHADER_COMPARISON_LT, d1, {In(0), In(1)}).Predicate(kPred)},
        {"set on integer not equal, workaround",
         Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_NE, d1, {In(3).Abs(), In(4)}), 0.0f, 0x02},
        {"set on unsigned greater",
         Cmp(SHADER_OPCODE_UCMP, SHADER_COMPARISON_GT, d1, {In(3), In(4)})},
        {"set the predicate on less or equal",
         Cmp(SHADER_OPCODE_FCMP, SHADER_COMPARISON_LE,
             DRegister(SHADER_REGISTER_FILE_PREDICATE, 0, 0xD), {In(0), In(1)})},
        // ----- several instructions per channel -----
        {"sine and cosine of .y", Unary(SHADER_OPCODE_FSINCOS, DR(1, 0x7), In(0).Y()), kMath},
        {"sine and cosine predicated, .xz",
         Unary(SHADER_OPCODE_FSINCOS, DR(1, 0x5), In(0)).Predicate(kPred), kMath},
        {"sine into r1.x, cosine into r2.y",
         Op(SHADER_OPCODE_FSINCOS2, {DR(1, 0x1), DR(2, 0x2)}, {In(0)}), kMath},
        {"two-result sine cosine predicated",
         Op(SHADER_OPCODE_FSINCOS2, {DR(1), DR(2).Saturate()}, {In(1).Neg()}).Predicate(kPred),
         kMath},
        {"integer division", Op(SHADER_OPCODE_IDIV, {DR(1), DR(2)}, {In(3), In(4)})},
        {"integer division, negated dividend, workaround",
         Op(SHADER_OPCODE_IDIV, {DR(1), DR(2)}, {In(3).Neg(), In(4)}), 0.0f, 0x02},
        {"unsigned division, quotient only",
         Op(SHADER_OPCODE_UDIV, {DR(1), DR(2, 0)}, {In(3), In(4)}).Predicate(kPred)},
        {"integer full multiply", Op(SHADER_OPCODE_IMUL, {DR(1), DR(2)}, {In(3), In(4)})},
        {"unsigned full multiply predicated",
         Op(SHADER_OPCODE_UMUL, {DR(1, 0x3), DR(2, 0x6)}, {In(3), In(3)}).Predicate(kNotPred)},
        {"sign", Unary(SHADER_OPCODE_FSGN, d1, In(2))},
        {"sign saturated", Unary(SHADER_OPCODE_FSGN, d1.Saturate(), In(0))},
        {"sign of an absolute value, predicated",
         Unary(SHADER_OPCODE_FSGN, d1, In(0).Abs()).Predicate(kPred)},
        {"round to even", Unary(SHADER_OPCODE_FRNDE, d1, In(0))},
        // The saturating add of 0.0 gives -0.0 back as +0.0: compared as numbers.
        {"round up saturated", Unary(SHADER_OPCODE_FRNDU, d1.Saturate(), In(0)), 1e-7f},
        {"round to zero predicated",
         Unary(SHADER_OPCODE_FRNDZ, d1, In(0).Neg()).Predicate(kNotPred)},
        {"arc cosine", Unary(SHADER_OPCODE_FACOS, d1, In(2)), kMath},
        {"arc sine saturated", Unary(SHADER_OPCODE_FASIN, d1.Saturate(), In(2)), kMath},
        {"arc tangent predicated", Unary(SHADER_OPCODE_FATAN, d1, In(0)).Predicate(kPred), kMath},
        {"tangent negated predicated", Unary(SHADER_OPCODE_FTAN, d1, In(0).Neg()).Predicate(kPred),
         kMath},
        {"tangent saturated", Unary(SHADER_OPCODE_FTAN, d1.Saturate(), In(2)), kMath},
        // ----- three and four sources -----
        {"lerp", Op(SHADER_OPCODE_FLERP, {d1}, {In(2), In(0), In(1)}), kMath},
        {"lerp, negated third source, saturated",
         Op(SHADER_OPCODE_FLERP, {d1.Saturate()}, {In(2).Abs(), In(0), In(1).Neg()}), kMath},
        {"lerp predicated", Op(SHADER_OPCODE_FLERP, {d1}, {In(2), In(0), In(1)}).Predicate(kPred),
         kMath},
        {"float compare and select",
         Cmp(SHADER_OPCODE_FCMPSEL, SHADER_COMPARISON_GE, d1, {In(0), In(1), In(2), R(3)})},
        {"integer compare and select, workaround",
         Cmp(SHADER_OPCODE_ICMPSEL, SHADER_COMPARISON_LT, d1, {In(3).Neg(), In(4), In(0), In(1)}),
         0.0f, 0x02},
        {"unsigned compare and select predicated",
         Cmp(SHADER_OPCODE_UCMPSEL, SHADER_COMPARISON_NE, d1, {In(3), In(4), In(0), In(1)})
             .Predicate(kPred)},
        {"swizzle", Op(SHADER_OPCODE_MOVSWZ, {d1}, {In(0), In(1).Y(), In(2).Neg(), R(3)})},
        {"swizzle saturated .xw",
         Op(SHADER_OPCODE_MOVSWZ, {DR(1, 0x9).Saturate()}, {In(0), In(1), In(2), In(0).Z()})},
        {"swizzle predicated",
         Op(SHADER_OPCODE_MOVSWZ, {d1}, {In(0), In(1).Y(), In(2).Neg(), R(3)}).Predicate(kPred)},
        {"swizzle of permuted sources: channel c of source c",
         Op(SHADER_OPCODE_MOVSWZ, {d1},
            {In(0).Swizzle(0x1B), In(1).Swizzle(0x1B).Neg(), R(2).Swizzle(0x4E),
             In(0).Swizzle(0x39).Abs()})},
        {"multiply-add", Op(SHADER_OPCODE_FMAD, {d1}, {In(0), In(1), In(2).Neg()}), kMath},
        {"multiply-add saturated predicated",
         Op(SHADER_OPCODE_FMAD, {d1.Saturate()}, {In(0), In(1), R(2)}).Predicate(kNotPred), kMath},
        {"integer multiply-add, workaround",
         Op(SHADER_OPCODE_IMAD, {d1}, {In(3), In(4).Neg(), In(4)}), 0.0f, 0x02},
        {"unsigned multiply-add", Op(SHADER_OPCODE_UMAD, {d1}, {In(3), In(4), In(3)})},
        {"select on zero",
         Op(SHADER_OPCODE_MOVCND, {d1}, {In(1), In(0), R(3).Neg()}).Cond(SHADER_CONDITIONAL_ZERO)},
        {"select on non-zero, -0.0 is non-zero, predicated",
         Op(SHADER_OPCODE_MOVCND, {d1}, {In(2).W(), In(0), In(1)})
             .Cond(SHADER_CONDITIONAL_NONZERO)
             .Predicate(kPred)},
        // ----- channel-combining -----
        {"cross product .xyz", Op(SHADER_OPCODE_FCRS, {DR(1, 0x7)}, {In(0), In(1).Neg()}), kMath},
        {"cross product predicated",
         Op(SHADER_OPCODE_FCRS, {DR(1, 0x7)}, {In(0).Abs(), In(1)}).Predicate(kNotPred), kMath},
        {"dot2 saturated", Op(SHADER_OPCODE_FDP2, {d1.Saturate()}, {In(0), In(1)}), kMath},
        {"dot3 .xz", Op(SHADER_OPCODE_FDP3, {DR(1, 0x5)}, {In(0), In(1).Neg()}), kMath},
        {"dot4 predicated", Op(SHADER_OPCODE_FDP4, {d1}, {In(0), In(1)}).Predicate(kPred), kMath},
        {"homogeneous dot", Op(SHADER_OPCODE_FDPH, {d1}, {In(0), In(1).Abs()}), kMath},
        {"dot3 into a source", Op(SHADER_OPCODE_FDP3, {DR(2)}, {R(2), R(2).Swizzle(0x1B)}), kMath},
        {"normalise 2", Op(SHADER_OPCODE_FNRM2, {d1}, {In(0)}), kMath},
        {"normalise 3 negated, saturated", Op(SHADER_OPCODE_FNRM3, {d1.Saturate()}, {In(0).Neg()}),
         kMath},
        {"normalise 4 predicated", Op(SHADER_OPCODE_FNRM4, {d1}, {In(1)}).Predicate(kPred), kMath},
    };
    return cases;
}
} // namespace

// A fatal check inside ExpectMeaning returns from that call only, so one broken row does not keep
// the remaining rows from running. SIMD32 matters beyond its pixel count: the handlers then work
// in two passes, and each pass has to use its own registers and flags.
TEST(CGen4ChannelSerialALU, EveryHandlerMeansWhatTheInstructionMeans)
{
    for (EPixelShape shape : {EPixelShape::SIMD16, EPixelShape::SIMD32})
    {
        for (const SMeaning& c : MeaningCases())
        {
            ExpectMeaning(shape, c);
        }
    }
}

namespace
{
// The family-7 decomposer with the handlers the math dispatch reaches replaced by markers
// that log their name and answer 1, so that the dispatch itself can be seen.
class CMathRoutes : public CGen5_75ChannelSerialShaderDecomposer
{
public:
    // Takes family 7 through the platform triple, which the hook checks at the end of the dispatch
    // test read back from a created instruction.
    CMathRoutes(const void* globalData, const CGen4ChannelSerialShaderSymbolTable* table)
        : CGen5_75ChannelSerialShaderDecomposer(globalData, PLATFORM{10, 7, 7}, 16, nullptr, table)
    {
    }
    // Filled by the marker overrides in the order they are called. The test clears it before each
    // opcode.
    std::vector<std::string> log;

// The override keyword makes the build fail if a handler is renamed or its parameters change,
// instead of leaving a marker that the dispatch no longer reaches. The name is logged as text
// through #Name, so the strings in the routes table must match the macro arguments exactly.
#define LIRTEST_ROUTE(Name)                                                                        \
    RETVAL Decompose##Name##Instruction(const CShaderInstruction&, CGen4LIRInstructionList*)       \
        override                                                                                   \
    {                                                                                              \
        log.push_back(#Name);                                                                      \
        return 1;                                                                                  \
    }
    LIRTEST_ROUTE(InvTrigSIMD)
    LIRTEST_ROUTE(UnarySIMD)
    LIRTEST_ROUTE(BinarySIMD)
    LIRTEST_ROUTE(ScalarUnary)
    LIRTEST_ROUTE(UnaryTwoLValue)
    LIRTEST_ROUTE(UnaryFTAN)
    LIRTEST_ROUTE(BinaryTwoLValue)
#undef LIRTEST_ROUTE

protected:
    // Not public, so an instance cannot live on the stack or be deleted directly. The test creates
    // it with new and releases it through the decomposer's static Delete.
    ~CMathRoutes() override = default;
};

// The instruction decomposed on a fresh scene: its result and the names of what it appended.
struct SDecomposed
{
    // Starts at 0, which is neither the success answer 1 nor the codes 2 and 8 that these tests
    // expect.
    RETVAL result = 0;
    std::vector<std::string> names;
};
// The names are collected whatever the result, because some tests also check what a refused
// instruction left in the list. The LIR stays in the scene for the caller to inspect or run, while
// the IR program is freed on return.
SDecomposed DecomposeOn(lirtest::SChannelSerialScene& s, const CShaderInstruction& instruction)
{
    SList program(instruction);
    SDecomposed d;
    d.result = s.cs->Decompose(0, program.list, s.g.list.get());
    d.names = s.NamesFrom();
    return d;
}
} // namespace

TEST(CGen4ChannelSerialALU, MathDispatchRoutesItsTableAndAnswersTwoElsewhere)
{
    // The keys are plain opcode numbers, so a renumbered opcode shows up here as well as a changed
    // route. Every number below 256 that is missing from the table is expected to be turned away.
    const std::map<unsigned int, std::string> routes = {
        {8, "InvTrigSIMD"},      {9, "InvTrigSIMD"},     {10, "InvTrigSIMD"},    {12, "UnarySIMD"},
        {19, "UnarySIMD"},       {20, "UnarySIMD"},      {23, "UnarySIMD"},      {24, "UnarySIMD"},
        {38, "UnarySIMD"},       {43, "UnarySIMD"},      {45, "UnarySIMD"},      {48, "UnarySIMD"},
        {37, "BinarySIMD"},      {46, "ScalarUnary"},    {47, "UnaryTwoLValue"}, {49, "UnaryFTAN"},
        {53, "BinaryTwoLValue"}, {59, "BinaryTwoLValue"}};
    lirtest::SPixelSymbolTable t(EPixelShape::SIMD16);
    CGen4ChannelSerialShaderDecomposer* made = nullptr;
    ASSERT_EQ(CompleteCreate(new CMathRoutes(nullptr, t.table), made), 1u);
    CMathRoutes* d = static_cast<CMathRoutes*>(made);
    // Covers the whole range, so an opcode that wrongly gained a route is found just like one that
    // lost its own.
    for (unsigned int op = 0; op < 256; ++op)
    {
        // Without this, the log would still hold the routes of earlier opcodes and the comparison
        // with a single name would fail.
        d->log.clear();
        lirtest::LIRList lir;
        const RETVAL result = d->DecomposeMathInstruction(ir::AnyOpcode(op).Get(), lir.get());
        const auto route = routes.find(op);
        if (route == routes.end())
        {
            // An opcode outside the table must get the answer 2 and reach none of the markers. The
            // empty log tells a refusal by the dispatch from one by a handler.
            EXPECT_EQ(result, 2u) << op;
            EXPECT_TRUE(d->log.empty()) << op;
        }
        else
        {
            EXPECT_EQ(result, 1u) << op;
            // Comparing with a vector of one name also checks that the handler is called exactly
            // once.
            EXPECT_EQ(d->log, std::vector<std::string>{route->second}) << op;
        }
        // The markers append nothing, so an instruction in the list could only come from the
        // dispatch itself.
        EXPECT_EQ(lir.size(), 0u) << op;
    }
    // The hooks: the math instruction of the decomposer's platform; no move.
    CGen4CSALUInstruction* math = nullptr;
    // Fatal, because the pointer is dereferenced right after. The argument true asks for a
    // predicated instruction, which IsPredicateInstruction confirms below.
    ASSERT_EQ(d->CreateMathInstruction(GEN4_CSIL_OPCODE_FRSQ, 16, 2, true, math), 1u);
    EXPECT_EQ(math->GetPlatform().CoreFamily, 7u);
    EXPECT_EQ(math->GetOpcode(), GEN4_CSIL_OPCODE_FRSQ);
    EXPECT_TRUE(math->IsPredicateInstruction());
    // The instruction was never added to a list, so the test still owns it and has to delete it.
    CGen4CSALUInstruction::Delete(math);
    CGen4CSALUInstruction* move = nullptr;
    // This hook answers 1 and leaves the pointer null, so a caller must test the pointer as well
    // as the result before using the move.
    EXPECT_EQ(d->CreateMoveInstruction(GEN4_CSIL_OPCODE_FMOV, 16, 2, move), 1u);
    EXPECT_EQ(move, nullptr);
    CGen4ChannelSerialShaderDecomposer::Delete(made);
}

TEST(CGen4ChannelSerialALU, SetOnCompareIntoThePredicateStoresEachPassAndNothingAfter)
{
    // Two passes: each pass's store copies the flags of both passes, pass 1's flag of the
    // first store still stale; the second store leaves both right (the meaning table checks
    // the values).
    lirtest::SChannelSerialScene s(7, {EPixelShape::SIMD32, 8, 8, 8, {}});
    // Mask 0x1 leaves one channel, so everything that repeats in the list comes from the two
    // passes. The first four COPYREG are the two sources loaded for both passes. Each FCMP is then
    // followed by its own pair of COPYFLAG, and no closing COPYREG appears as it would for a
    // temporary destination.
    const SDecomposed d = DecomposeOn(
        s, ir::Cmp(SHADER_OPCODE_FCMP, SHADER_COMPARISON_LT,
                   ir::DRegister(SHADER_REGISTER_FILE_PREDICATE, 0, 0x1), {ir::In(0), ir::In(1)})
               .Get());
    ASSERT_EQ(d.result, 1u);
    EXPECT_EQ(d.names,
              (std::vector<std::string>{"COPYREG", "COPYREG", "COPYREG", "COPYREG", "FCMP",
                                        "COPYFLAG", "COPYFLAG", "FCMP", "COPYFLAG", "COPYFLAG"}));
}

TEST(CGen4ChannelSerialALU, ArcBlocksAndTheirSplits)
{
    // The block is the number of registers that the arc instruction writes as its first
    // destination, which is more than the result needs. Only the arc tangent in SIMD8 manages with
    // 8; the other cases take 10.
    struct Case
    {
        EPixelShape shape;
        SHADER_OPCODE opcode;
        unsigned int block;
    } const cases[] = {
        {EPixelShape::SIMD8, SHADER_OPCODE_FATAN, 8},
        {EPixelShape::SIMD8, SHADER_OPCODE_FACOS, 10},
        {EPixelShape::SIMD16, SHADER_OPCODE_FATAN, 10},
        {EPixelShape::SIMD16, SHADER_OPCODE_FASIN, 10},
    };
    for (const Case& c : cases)
    {
        lirtest::SChannelSerialScene s(7, {c.shape, 8, 8, 8, {}});
        const CGen4ChannelSerialShaderSymbolTable& t = *s.b.Table();
        SCOPED_TRACE(c.block);
        // Only channel y is written, which is where the 1 in the second argument of D and S below
        // comes from. Reading v2 keeps the arc cosine and arc sine within their domain.
        const SDecomposed d = DecomposeOn(s, Unary(c.opcode, ir::DR(1, 0x2), ir::In(2)).Get());
        ASSERT_EQ(d.result, 1u);
        // The source copy, the arc instruction, its split (and for the arcsine the
        // subtraction), the store.
        ASSERT_GE(s.g.list.size(), 4u);
        // Position 0 holds the source copy, so the arc instruction is at 1 and its split at 2. The
        // size check above has to be fatal for these two accesses to be valid.
        const CGen4LIRInstruction& arc = *s.g.list[1];
        const CGen4LIRInstruction& split = *s.g.list[2];
        const unsigned int r = s.R();
        // The arc instruction keeps execution size 8 even in the SIMD16 cases, whereas the split
        // takes the size of the shape.
        EXPECT_EQ(arc.GetExecutionSize(), 8u);
        EXPECT_EQ(split.GetExecutionSize(), s.b.ExecutionSize());
        // Fatal, because the loop below indexes the destination registers up to this size.
        ASSERT_EQ(arc.GetDestinationRegSize(0), c.block);
        // The split cuts the block into destinations of r registers each: a block of 10 with r = 2
        // gives 5 destinations.
        ASSERT_EQ(split.GetNumRegDestinations(), c.block / r);
        EXPECT_EQ(arc.GetFlagDestination(0), t.F(0, 0));
        for (unsigned int k = 0; k < c.block; ++k)
        {
            // The first two registers of the block are the channel's result, and the rest are
            // borrowed from the source registers S in pairs. For k = 2 this gives S(2, 1, 0, 0),
            // and for k = 9 it gives S(5, 1, 0, 1).
            const unsigned int expected = k < 2 ? t.D(0, 1, 0, k) : t.S(k / 2 + 1, 1, 0, k % 2);
            EXPECT_EQ(arc.GetRegDestination(0, k), expected) << k;
            EXPECT_EQ(split.GetRegSource(0, k), expected) << k;
            // The split writes each register onto itself, so it moves no data and only regroups
            // the block into separate operands. For k = 5 with r = 2 that is destination 2,
            // register 1.
            EXPECT_EQ(split.GetRegDestination(k / r, k % r), expected) << k;
        }
    }
}

TEST(CGen4ChannelSerialALU, TheFourthChannelOfSineCosineAndCrossProductIsOne)
{
    // What the pixel path gives where the IR leaves the channel open: (cos, sin, 0, 1) and a
    // cross product with w = 1.0, also under a predicate in the lanes it selects.
    const CShaderInstruction cases[] = {
        Unary(SHADER_OPCODE_FSINCOS, ir::DR(1), ir::In(0)).Get(),
        ir::Op(SHADER_OPCODE_FCRS, {ir::DR(1, 0x8)}, {ir::In(0), ir::In(1)}).Get(),
        ir::Op(SHADER_OPCODE_FCRS, {ir::DR(1, 0x8)}, {ir::In(0), ir::In(1)}).Predicate(kPred).Get(),
    };
    // Both cross-product rows write only w, so no other channel hides what happens there. The
    // sine-cosine row writes all four channels and only its w is looked at.
    for (const CShaderInstruction& instruction : cases)
    {
        lirtest::SChannelSerialScene s(7, {EPixelShape::SIMD32, 8, 8, 8, {}});
        ASSERT_EQ(DecomposeOn(s, instruction).result, 1u);
        s.g.Build();
        std::vector<gfxtest::CShaderEvaluator> pixels;
        for (unsigned int x = 0; x < s.b.Pixels(); ++x)
        {
            pixels.push_back(PixelState(x));
        }
        lirtest::CLIREvaluator e(s.b.ExecutionSize());
        s.b.Bind(lirtest::CChannelSerialBinder::Pointers(pixels), e);
        ASSERT_TRUE(e.Run(*s.g.graph)) << e.Error();
        for (unsigned int x = 0; x < s.b.Pixels(); ++x)
        {
            // The condition x % 4 < 2 repeats the w component of the predicate from PixelState.
            // Pixel 4 is selected and must read 1.0, while pixel 2 is not and must keep r1's old
            // 3.125.
            const bool selected = !instruction.GetHeader().GetPredicateEnable() || x % 4 < 2;
            EXPECT_EQ(s.b.Temporary(e, 1, x).F(3), selected ? 1.0f : 3.125f) << x;
        }
    }
}

TEST(CGen4ChannelSerialALU, EveryHandlerFailsWithEightAndKeepsWhatItAppended)
{
    using namespace ir;
    // All rows but the two-result sine-cosine and the unsigned multiply are predicated, so the
    // failures also strike the steps that load the predicate and merge with the old destination.
    const CShaderInstruction cases[] = {
        Mov(DR(1, 0x3), In(0).Neg()).Predicate(kPred).Get(),
        Unary(SHADER_OPCODE_FLOG, DR(1, 0x1).Saturate(), In(1)).Predicate(kPred).Get(),
        Binary(SHADER_OPCODE_FDIV, DR(1, 0x3), In(0), In(1)).Predicate(kPred).Get(),
        Binary(SHADER_OPCODE_FMAX, DR(1, 0x1), In(0), In(1)).Predicate(kPred).Get(),
        Cmp(SHADER_OPCODE_FCMP, SHADER_COMPARISON_EQ, DR(1, 0x1), {In(0).Neg(), In(1)})
            .Predicate(kPred)
            .Get(),
        Unary(SHADER_OPCODE_FSINCOS, DR(1), In(0)).Predicate(kPred).Get(),
        Op(SHADER_OPCODE_FSINCOS2, {DR(1, 0x1), DR(2, 0x2)}, {In(0)}).Get(),
        Op(SHADER_OPCODE_IDIV, {DR(1, 0x3), DR(2, 0x1)}, {In(3), In(4)}).Predicate(kPred).Get(),
        Op(SHADER_OPCODE_UMUL, {DR(1, 0x1), DR(2, 0x1)}, {In(3), In(4)}).Get(),
        Unary(SHADER_OPCODE_FSGN, DR(1, 0x1).Saturate(), In(0)).Predicate(kPred).Get(),
        Unary(SHADER_OPCODE_FRNDE, DR(1, 0x1).Saturate(), In(0)).Predicate(kPred).Get(),
        Unary(SHADER_OPCODE_FASIN, DR(1, 0x1), In(2)).Predicate(kPred).Get(),
        Unary(SHADER_OPCODE_FTAN, DR(1, 0x1), In(0)).Predicate(kPred).Get(),
        Op(SHADER_OPCODE_FLERP, {DR(1, 0x1)}, {In(2), In(0), In(1)}).Predicate(kPred).Get(),
        Cmp(SHADER_OPCODE_FCMPSEL, SHADER_COMPARISON_GE, DR(1, 0x1), {In(0), In(1), In(2), R(3)})
            .Predicate(kPred)
            .Get(),
        Op(SHADER_OPCODE_MOVSWZ, {DR(1, 0x3)}, {In(0), In(1).Neg(), In(2), R(3)})
            .Predicate(kPred)
            .Get(),
        Op(SHADER_OPCODE_FMAD, {DR(1, 0x1)}, {In(0), In(1), In(2)}).Predicate(kPred).Get(),
        Op(SHADER_OPCODE_MOVCND, {DR(1, 0x1)}, {In(1), In(0), In(2)})
            .Cond(SHADER_CONDITIONAL_ZERO)
            .Predicate(kPred)
            .Get(),
        Op(SHADER_OPCODE_FCRS, {DR(1, 0x9)}, {In(0), In(1)}).Predicate(kPred).Get(),
        Op(SHADER_OPCODE_FDPH, {DR(1, 0x3)}, {In(0), In(1)}).Predicate(kPred).Get(),
        Op(SHADER_OPCODE_FNRM3, {DR(1, 0x3)}, {In(0)}).Predicate(kPred).Get(),
    };
    for (const CShaderInstruction& instruction : cases)
    {
        SCOPED_TRACE(instruction.GetHeader().GetOpcode());
        // The instruction dumps of a run without failures, which serve as the reference. They are
        // kept as text so that the scene that made them can go away.
        std::vector<std::string> complete;
        {
            lirtest::SChannelSerialScene s(7, {EPixelShape::SIMD32, 8, 8, 8, {}});
            ASSERT_EQ(DecomposeOn(s, instruction).result, 1u);
            for (unsigned int i = 0; i < s.g.list.size(); ++i)
            {
                complete.push_back(lirtest::DumpInstruction(*s.g.list[i]));
            }
        }
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                // Scene and program are built before Arm, so that only allocations made inside
                // Decompose can fail. Disarm comes before the dumps below, whose strings allocate
                // memory too.
                lirtest::SChannelSerialScene s(7, {EPixelShape::SIMD32, 8, 8, 8, {}});
                SList program(instruction);
                p.Arm();
                const RETVAL result = s.cs->Decompose(0, program.list, s.g.list.get());
                const bool failed = p.Disarm();
                // Disarm reports whether an allocation really failed. If none did, the run went
                // through and must answer 1 like the reference run.
                EXPECT_EQ(result, failed ? 8u : 1u);
                std::vector<std::string> lines;
                unsigned int quotients = 0;
                unsigned int remainders = 0;
                for (unsigned int i = 0; i < s.g.list.size(); ++i)
                {
                    lines.push_back(lirtest::DumpInstruction(*s.g.list[i]));
                    // The instruction name is the part of the dump before the first space.
                    const std::string name = lines.back().substr(0, lines.back().find(' '));
                    quotients += name == "IDIV" ? 1 : 0;
                    remainders += name == "IREM" ? 1 : 0;
                }
                // What was appended before the failure stays, in order; a division is
                // appended whole or not at all.
                ASSERT_LE(lines.size(), complete.size());
                // The form of std::equal used here takes no end for the second range, so the fatal
                // size check above is what keeps it from reading past the end of complete.
                EXPECT_TRUE(std::equal(lines.begin(), lines.end(), complete.begin()));
                // Both counts are zero for rows that do not divide, so this holds for every row.
                // For the IDIV row a list may end between two channels or passes, but never
                // between a quotient and its remainder.
                EXPECT_EQ(quotients, remainders);
                if (failed)
                {
                    // Strictly shorter: a list that is already complete would mean that the
                    // handler reported a failure after finishing its work.
                    EXPECT_LT(lines.size(), complete.size());
                }
            });
    }
}

TEST(CGen4ChannelSerialALU, HandlerSequences)
{
    using namespace ir;
    // Several sequences follow from identities. FEXP is a multiplication by a constant and then
    // FEXP2, FLOG is FLOG2 and then such a multiplication, and a division or a tangent is FRCP
    // followed by FMUL. The arc sine is a subtraction after FACOS, as asin(x) is pi/2 - acos(x).
    typedef std::vector<std::string> Names;
    struct Case
    {
        const char* name;
        EPixelShape shape;
        CIns instruction;
        // Loads come first and stores last. With two passes the work is emitted stage by stage
        // rather than pass by pass: dot2 in SIMD32 gives FMUL, FMUL, FMAD, FMAD between its eight
        // loads and two stores.
        Names names;
        // Differs from 1 only in the row on conditional 3. That handler answers 2 after it has
        // loaded its sources, and the three copies stay in the list.
        RETVAL result = 1;
        // Written to byte 19 of the workaround table, as in the meaning table. Only the
        // set-on-compare row uses it.
        unsigned char workaround = 0;
    } const cases[] = {
        {"sine-cosine .z predicated: the predicate once for the channel",
         EPixelShape::SIMD16,
         Unary(SHADER_OPCODE_FSINCOS, DR(1, 0x4), In(0).Y()).Predicate(kPred),
         {"COPYREG", "COPYREG", "COPYFLAG", "MOV_I", "COPYREG"}},
        {"two-result sine-cosine, x and y",
         EPixelShape::SIMD16,
         Op(SHADER_OPCODE_FSINCOS2, {DR(1, 0x1), DR(2, 0x2)}, {In(0)}),
         {"COPYREG", "COPYREG", "FSIN", "FCOS", "COPYREG", "COPYREG"}},
        {"unsigned division without destination 1 still divides",
         EPixelShape::SIMD16,
         Op(SHADER_OPCODE_UDIV, {DR(1, 0x1), DR(2, 0)}, {In(3), In(4)}),
         {"COPYREG", "COPYREG", "UDIV", "UREM", "COPYREG"}},
        {"sign in two passes",
         EPixelShape::SIMD32,
         Unary(SHADER_OPCODE_FSGN, DR(1, 0x1), In(0)),
         {"COPYREG", "COPYREG", "MOV_I", "MOV_I", "FCMP_I", "MOV_I", "FCMP_I", "MOV_I", "FCMP_I",
          "MOV_I", "FCMP_I", "MOV_I", "COPYREG", "COPYREG"}},
        {"sign saturated: a clamping move",
         EPixelShape::SIMD16,
         Unary(SHADER_OPCODE_FSGN, DR(1, 0x1).Saturate(), In(0)),
         {"COPYREG", "MOV_I", "FCMP_I", "MOV_I", "FCMP_I", "MOV_I", "FMOV", "COPYREG"}},
        {"round up saturated predicated",
         EPixelShape::SIMD16,
         Unary(SHADER_OPCODE_FRNDU, DR(1, 0x1).Saturate(), In(0)).Predicate(kPred),
         {"COPYREG", "COPYREG", "COPYFLAG", "FRNDU", "MOV_I", "FADD", "MOV_I", "FADD", "COPYFLAG",
          "FMOV", "COPYREG"}},
        {"tangent",
         EPixelShape::SIMD16,
         Unary(SHADER_OPCODE_FTAN, DR(1, 0x1), In(0)),
         {"COPYREG", "FSIN", "FCOS", "FRCP", "FMUL", "COPYREG"}},
        {"arc sine",
         EPixelShape::SIMD16,
         Unary(SHADER_OPCODE_FASIN, DR(1, 0x1), In(2)),
         {"COPYREG", "FACOS", "SPLITREG", "FADD_I", "COPYREG"}},
        {"lerp",
         EPixelShape::SIMD16,
         Op(SHADER_OPCODE_FLERP, {DR(1, 0x1)}, {In(2), In(0), In(1)}),
         {"COPYREG", "COPYREG", "COPYREG", "FADD", "FMAD", "COPYREG"}},
        {"compare and select predicated, two passes",
         EPixelShape::SIMD32,
         Cmp(SHADER_OPCODE_FCMPSEL, SHADER_COMPARISON_GE, DR(1, 0x1), {In(0), In(1), In(2), R(3)})
             .Predicate(kPred),
         {"COPYREG",  "COPYREG",  "COPYREG", "COPYREG", "COPYREG", "COPYREG", "COPYREG",
          "COPYREG",  "COPYREG",  "COPYREG", "FCMP",    "FCMP",    "FSEL",    "FSEL",
          "COPYFLAG", "COPYFLAG", "FMOV",    "FMOV",    "COPYREG", "COPYREG"}},
        {"swizzle: copies where nothing applies",
         EPixelShape::SIMD16,
         Op(SHADER_OPCODE_MOVSWZ, {DR(1, 0x5)}, {In(0), In(1), In(2).Neg(), In(3)}),
         {"COPYREG", "COPYREG", "COPYREG", "FMOV", "COPYREG", "COPYREG"}},
        {"swizzle predicated: destination, predicate, predicated move",
         EPixelShape::SIMD16,
         Op(SHADER_OPCODE_MOVSWZ, {DR(1, 0x1)}, {In(0), In(1), In(2), In(3)}).Predicate(kPred),
         {"COPYREG", "COPYREG", "COPYFLAG", "FMOV", "COPYREG"}},
        {"conditional select on conditional 3",
         EPixelShape::SIMD16,
         Op(SHADER_OPCODE_MOVCND, {DR(1, 0x1)}, {In(0), In(1), In(2)}).Cond(SHADER_CONDITIONAL_3),
         {"COPYREG", "COPYREG", "COPYREG"},
         2},
        {"multiply-add predicated: no merge",
         EPixelShape::SIMD16,
         Op(SHADER_OPCODE_FMAD, {DR(1, 0x1)}, {In(0), In(1), In(2)}).Predicate(kPred),
         {"COPYREG", "COPYREG", "COPYREG", "COPYREG", "COPYFLAG", "FMAD", "COPYREG"}},
        {"conditional select predicated: one merge a pass",
         EPixelShape::SIMD16,
         Op(SHADER_OPCODE_MOVCND, {DR(1, 0x1)}, {In(0), In(1), In(2)})
             .Cond(SHADER_CONDITIONAL_ZERO)
             .Predicate(kPred),
         {"COPYREG", "COPYREG", "COPYREG", "COPYREG", "COPYFLAG", "UCMP_I", "FSEL", "FMOV",
          "COPYREG"}},
        {"dot2 in two passes",
         EPixelShape::SIMD32,
         Op(SHADER_OPCODE_FDP2, {DR(1, 0x1)}, {In(0), In(1)}),
         {"COPYREG", "COPYREG", "COPYREG", "COPYREG", "COPYREG", "COPYREG", "COPYREG", "COPYREG",
          "FMUL", "FMUL", "FMAD", "FMAD", "COPYREG", "COPYREG"}},
        {"dot3 .xz: one product stored twice",
         EPixelShape::SIMD16,
         Op(SHADER_OPCODE_FDP3, {DR(1, 0x5)}, {In(0), In(1)}),
         {"COPYREG", "COPYREG", "COPYREG", "COPYREG", "COPYREG", "COPYREG", "FDP3", "COPYREG",
          "COPYREG"}},
        {"homogeneous dot: seven loads",
         EPixelShape::SIMD16,
         Op(SHADER_OPCODE_FDPH, {DR(1, 0x1)}, {In(0), In(1)}),
         {"COPYREG", "COPYREG", "COPYREG", "COPYREG", "COPYREG", "COPYREG", "COPYREG", "FMUL",
          "FMAD", "FMAD", "FADD", "COPYREG"}},
        {"cross product .w",
         EPixelShape::SIMD16,
         Op(SHADER_OPCODE_FCRS, {DR(1, 0x8)}, {In(0), In(1)}),
         {"COPYREG", "COPYREG", "COPYREG", "COPYREG", "COPYREG", "COPYREG", "MOV_I", "COPYREG"}},
        {"normalise with an empty mask",
         EPixelShape::SIMD16,
         Op(SHADER_OPCODE_FNRM3, {DR(1, 0)}, {In(0)}),
         {"COPYREG", "COPYREG", "COPYREG", "COPYREG", "FMUL", "FMAD", "FMAD", "FRSQ"}},
        {"divide",
         EPixelShape::SIMD16,
         Binary(SHADER_OPCODE_FDIV, DR(1, 0x1), In(0), In(1)),
         {"COPYREG", "COPYREG", "FRCP", "FMUL", "COPYREG"}},
        {"minimum predicated: the select aside, then the merge",
         EPixelShape::SIMD16,
         Binary(SHADER_OPCODE_FMIN, DR(1, 0x1), In(0), In(1)).Predicate(kPred),
         {"COPYREG", "COPYREG", "COPYREG", "FCMPN", "FSEL", "COPYFLAG", "FMOV", "COPYREG"}},
        {"set on compare predicated, infinity workaround",
         EPixelShape::SIMD16,
         Cmp(SHADER_OPCODE_FCMP, SHADER_COMPARISON_GE, DR(1, 0x1), {In(0).Neg(), In(1)})
             .Predicate(kPred),
         {"COPYREG", "COPYREG", "COPYREG", "FMOV", "FCMP", "MOV_I", "MOV_I", "COPYFLAG", "MOV",
          "COPYREG"},
         1,
         0x10},
        {"natural logarithm predicated",
         EPixelShape::SIMD16,
         Unary(SHADER_OPCODE_FLOG, DR(1, 0x1), In(1)).Predicate(kPred),
         {"COPYREG", "COPYREG", "COPYFLAG", "FLOG2", "FMUL_I", "COPYREG"}},
        {"exp",
         EPixelShape::SIMD16,
         Unary(SHADER_OPCODE_FEXP, DR(1, 0x1), In(1)),
         {"COPYREG", "FMUL_I", "FEXP2", "COPYREG"}},
        {"an empty write mask", EPixelShape::SIMD16, Add(DR(1, 0), In(0), In(1)), {}},
    };
    // An empty write mask has no single meaning across the handlers: the add emits nothing at all,
    // whereas the normalise still loads and computes and only drops the stores. The homogeneous
    // dot needs seven loads because the first source's w counts as 1, so the second source's w is
    // simply added by the final FADD.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        lirtest::SChannelSerialScene s(7, {c.shape, 8, 8, 8, {}});
        if (c.workaround != 0)
        {
            s.ghal.Set(19, c.workaround);
        }
        const SDecomposed d = DecomposeOn(s, c.instruction.Get());
        EXPECT_EQ(d.result, c.result);
        // Compares the complete list, so an extra instruction fails the row just as a missing or
        // misplaced one does.
        EXPECT_EQ(d.names, c.names) << lirtest::DumpList(*s.g.list.get());
    }
}

TEST(CGen4ChannelSerialALU, OperandsTheTablesFix)
{
    using namespace ir;
    lirtest::SChannelSerialScene s(7, {EPixelShape::SIMD16, 8, 8, 8, {}});
    const CGen4ChannelSerialShaderSymbolTable& t = *s.b.Table();
    // The division divides LIR source 1 by LIR source 0: LIR source 0 holds IR source 1; a
    // negated dividend that the integer-source workaround applied while loading is not
    // applied again.
    s.ghal.Set(19, 0x02);
    // Only .x is written in both destinations, so the list holds a single IDIV and the register
    // expectations can name channel 0.
    ASSERT_EQ(
        DecomposeOn(s, Op(SHADER_OPCODE_IDIV, {DR(1, 0x1), DR(2, 0x1)}, {In(3).Neg(), In(4)}).Get())
            .result,
        1u);
    const CGen4CSALUInstruction* quotient = nullptr;
    for (unsigned int i = 0; i < s.g.list.size(); ++i)
    {
        // NamesFrom(i) starts at instruction i, so its first entry is that instruction's own name.
        // The loop bound guarantees there is one.
        if (s.NamesFrom(i).front() == "IDIV")
        {
            quotient = static_cast<const CGen4CSALUInstruction*>(s.g.list[i]);
            break;
        }
    }
    ASSERT_NE(quotient, nullptr);
    EXPECT_EQ(quotient->GetRegSource(0, 0), t.S(1, 0, 0, 0));
    EXPECT_EQ(quotient->GetRegSource(1, 0), t.S(0, 0, 0, 0));
    // The load has already negated the dividend, so a second negation would undo the first. With
    // v3.x = -50 and a divisor of 2, the quotient would be -25 instead of 25.
    EXPECT_FALSE(quotient->GetSourceNegate(1));
    // Opcode 14 never reaches the vector handler's table.
    lirtest::LIRList lir;
    // Calls the handler directly, since Decompose sends a division elsewhere. The refusal has to
    // come before anything is appended.
    EXPECT_EQ(s.cs->DecomposeBinaryVectorInstruction(
                  Binary(SHADER_OPCODE_FDIV, DR(1), In(0), In(1)).Get(), lir.get()),
              2u);
    EXPECT_EQ(lir.size(), 0u);
    // The cross-product component of a fourth channel is refused.
    EXPECT_EQ(
        s.cs->CrossProduct(Op(SHADER_OPCODE_FCRS, {DR(1)}, {In(0), In(1)}).Get(), 3, lir.get()),
        2u);
    // The list is shared with the check before it, so a size of 0 shows that neither refusal left
    // an instruction behind.
    EXPECT_EQ(lir.size(), 0u);
}

TEST(CGen4ChannelSerialALU, DerivativesAreTheCoarseDifferencesOfEachQuad)
{
    // Pixels 4q .. 4q + 3 are one 2x2 quad. Along x the difference agrees with the IR's quad
    // run; along y the LIR takes top less bottom (channel 0 less channel 2), the IR bottom
    // less top, so the y case is checked against that difference directly.
    for (EPixelShape shape : {EPixelShape::SIMD16, EPixelShape::SIMD32})
    {
        for (SHADER_OPCODE op : {SHADER_OPCODE_FDDX, SHADER_OPCODE_FDDY})
        {
            lirtest::SChannelSerialScene s(7, {shape, 8, 8, 8, {}});
            // Mask .xz, saturation and a negated source test the modifiers together with the
            // difference itself, and every expected value below has to allow for all three.
            const CShaderInstruction instruction =
                Unary(op, ir::DR(1, 0x5).Saturate(), ir::In(0).Neg()).Get();
            ASSERT_EQ(DecomposeOn(s, instruction).result, 1u);
            s.g.Build();
            std::vector<gfxtest::CShaderEvaluator> pixels;
            for (unsigned int x = 0; x < s.b.Pixels(); ++x)
            {
                pixels.push_back(PixelState(x));
            }
            lirtest::CLIREvaluator e(s.b.ExecutionSize());
            s.b.Bind(lirtest::CChannelSerialBinder::Pointers(pixels), e);
            ASSERT_TRUE(e.Run(*s.g.graph)) << e.Error();
            for (unsigned int q = 0; q < s.b.Pixels(); q += 4)
            {
                // The quad is a copy of four consecutive pixel states. The pixel count is a
                // multiple of four, so the last quad is complete.
                const std::vector<gfxtest::CShaderEvaluator> quad(pixels.begin() + q,
                                                                  pixels.begin() + q + 4);
                // A derivative needs its neighbours, so the IR side runs all four pixels together
                // and returns one result for each.
                const std::vector<gfxtest::SEvalResult> expected =
                    gfxtest::RunQuad(std::vector<CShaderInstruction>{instruction}, quad);
                ASSERT_EQ(expected.size(), 4u);
                for (unsigned int l = 0; l < 4; ++l)
                {
                    const SEvalVec4 got = s.b.Temporary(e, 1, q + l);
                    // Only x and z are in the write mask.
                    for (unsigned int c : {0u, 2u})
                    {
                        // The minus signs stand for the negated source operand. In x, v0 - v2 is
                        // -0.3 + 0.4 = 0.1 on the first quad. In z it is -1.25 + 1.03 = -0.22,
                        // which the saturation turns into 0, so one channel tests the slope and
                        // the other the clamp.
                        const float v0 = -Input0(q).F(c);
                        const float v2 = -Input0(q + 2).F(c);
                        // The y value depends on q alone and not on l, which is what makes the
                        // derivative coarse: all four pixels of a quad must receive the same
                        // difference. The fmax and fmin pair repeats the saturation by hand.
                        const float want = op == SHADER_OPCODE_FDDX
                                               ? expected[l].Temporary(1).F(c)
                                               : std::fmin(std::fmax(v0 - v2, 0.0f), 1.0f);
                        // A small allowance is needed because the same difference may be rounded
                        // differently on the two sides.
                        EXPECT_NEAR(got.F(c), want, 1e-6f) << "pixel " << q + l << " channel " << c;
                    }
                }
            }
        }
    }
}
