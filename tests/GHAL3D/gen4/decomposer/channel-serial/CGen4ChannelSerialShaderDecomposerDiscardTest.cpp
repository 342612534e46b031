// Tests of the channel-serial discards: what the one- and two-source forms emit per pass,
// unpredicated and predicated, the pixels they remove on the LIR evaluator, the refused
// forms, and every allocation failure.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "support/AllocFailure.h"
#include "support/lir/ChannelSerialScene.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using gfxtest::SEvalVec4;
using lirtest::CChannelSerialBinder;
using lirtest::EPixelShape;
namespace csreg = lirtest::csreg;
namespace ir = gfxtest::ir;

namespace
{
typedef std::vector<std::string> Names;

// A scene whose discard handlers are called directly, without going through the opcode dispatch.
// The shape sets the number of passes the tests below expect: one for SIMD16, two for SIMD32.
struct Discard : lirtest::SChannelSerialScene
{
    explicit Discard(EPixelShape shape) : SChannelSerialScene(7, {shape, 8, 8, 8, {}}) {}

    // Only SHADER_OPCODE_DISCARD takes the one-source handler; any other opcode goes to the
    // two-source one, so callers must pass nothing but discards. Both append to g.list, so a
    // second Run on the same scene continues behind the first one's instructions.
    RETVAL Run(const CShaderInstruction& in)
    {
        const unsigned int op = in.GetHeader().GetOpcode();
        return op == SHADER_OPCODE_DISCARD
                   ? cs->DecomposeUnaryDiscardInstruction(in, g.list.get())
                   : cs->DecomposeBinaryDiscardInstruction(in, g.list.get());
    }
    // The cast is unchecked, so entry i must be a comparison instruction. The indices used below
    // follow from the list of names that each test compares first.
    const CGen4CSComparisonInstruction& Cmp(unsigned int i) const
    {
        return static_cast<const CGen4CSComparisonInstruction&>(*g.list[i]);
    }
};

CShaderInstruction Unary(const ir::SOperand& s, SHADER_CONDITIONAL conditional)
{
    return ir::CIns(SHADER_OPCODE_DISCARD).S(s).Cond(conditional).Get();
}

CShaderInstruction Binary(SHADER_OPCODE opcode, const ir::SOperand& a, const ir::SOperand& b,
                          SHADER_COMPARISON comparison)
{
    return ir::CIns(opcode).S(a).S(b).Cmp(comparison).Get();
}
} // namespace

TEST(CGen4ChannelSerialDiscard, UnpredicatedFormsOncePerPassOnThePassHeader)
{
    // One pass: the load and exactly one discard against 0 on the first header.
    {
        Discard d(EPixelShape::SIMD16);
        ASSERT_EQ(d.Run(Unary(ir::R(1).Y().Abs(), SHADER_CONDITIONAL_ZERO)), 1u);
        EXPECT_EQ(d.NamesFrom(), (Names{"COPYREG", "DISCARD_UCMP_I"}));
        const CGen4CSComparisonInstruction& c = d.Cmp(1);
        // The header register comes after the operands: source 1 here, where the only operand is
        // source 0, and source 2 in the two-source forms below.
        EXPECT_EQ(c.GetRegSource(1, 0), csreg::PayloadR0(0));
        EXPECT_EQ(c.GetRegSource(0, 0), csreg::S(0, 0, 0, 0));
        // The zero is an immediate of the instruction, which is why a single COPYREG is enough,
        // and the ZERO conditional turns into an EQ comparison with it.
        EXPECT_EQ(c.GetImmSourceValue(0), 0u);
        EXPECT_EQ(c.GetComparison(), SHADER_COMPARISON_EQ);
        EXPECT_TRUE(c.GetSourceAbsolute(0));
        EXPECT_EQ(c.GetFlagDestination(0), csreg::F(0, 0));
    }
    // Two passes: each pass's own header; the two-source forms by type with the comparison.
    struct Case
    {
        SHADER_OPCODE opcode;
        const char* name;
    } const cases[] = {
        {SHADER_OPCODE_DISCARD_FCMP, "DISCARD_FCMP"},
        {SHADER_OPCODE_DISCARD_ICMP, "DISCARD_ICMP"},
        {SHADER_OPCODE_DISCARD_UCMP, "DISCARD_UCMP"},
    };
    for (const Case& k : cases)
    {
        Discard d(EPixelShape::SIMD32);
        ASSERT_EQ(d.Run(Binary(k.opcode, ir::R(1), ir::R(2).Neg(), SHADER_COMPARISON_LT)), 1u);
        // Two operands in two passes make four loads at 0 to 3, so the discard of pass p is entry
        // 4 + p.
        EXPECT_EQ(d.NamesFrom(),
                  (Names{"COPYREG", "COPYREG", "COPYREG", "COPYREG", k.name, k.name}));
        for (unsigned int p = 0; p < 2; ++p)
        {
            const CGen4CSComparisonInstruction& c = d.Cmp(4 + p);
            EXPECT_EQ(c.GetRegSource(2, 0), csreg::PayloadR0(p));
            // The operand register must follow the pass as well as the header; a discard of pass 1
            // that read the registers of pass 0 would test the wrong pixels.
            EXPECT_EQ(c.GetRegSource(1, 1), csreg::S(1, 0, p, 1));
            EXPECT_EQ(c.GetFlagDestination(0), csreg::F(0, p));
            EXPECT_EQ(c.GetComparison(), SHADER_COMPARISON_LT);
            EXPECT_TRUE(c.GetSourceNegate(1));
        }
    }
    // A comparison of 7 and a conditional outside 1 and 2: 2 after the loads.
    {
        // The operands are loaded before the comparison is checked, so a refused discard still
        // leaves its loads in the list: two for the two-source form, one for the one-source form.
        Discard d(EPixelShape::SIMD16);
        EXPECT_EQ(d.Run(Binary(SHADER_OPCODE_DISCARD_FCMP, ir::R(1), ir::R(2),
                               static_cast<SHADER_COMPARISON>(7))),
                  2u);
        EXPECT_EQ(d.NamesFrom(), (Names{"COPYREG", "COPYREG"}));
        // The refused call above left two loads in this list, so the names of the second call are
        // read from here on.
        const unsigned int before = d.g.list.size();
        EXPECT_EQ(d.Run(Unary(ir::R(1), SHADER_CONDITIONAL_3)), 2u);
        EXPECT_EQ(d.NamesFrom(before), (Names{"COPYREG"}));
    }
}

TEST(CGen4ChannelSerialDiscard, PredicatedFormsCopyCompareThenKill)
{
    // The list is laid out by kind, with one entry per pass: loads at 0 to 3, flag copies at 4 and
    // 5, comparisons at 6 and 7, kills at 8 and 9. The indices 4 + p, 6 + p and 8 + p below rest
    // on this order.
    Discard d(EPixelShape::SIMD32);
    const CShaderInstruction in = ir::CIns(SHADER_OPCODE_DISCARD_FCMP)
                                      .S(ir::R(1))
                                      .S(ir::R(2))
                                      .Cmp(SHADER_COMPARISON_LT)
                                      .Predicate(ir::Pred(0).Z().Neg())
                                      .Get();
    ASSERT_EQ(d.Run(in), 1u);
    EXPECT_EQ(d.NamesFrom(4), (Names{"COPYFLAG", "COPYFLAG", "FCMP", "FCMP",
                                     "DISCARD_KILLPIX_PREDICATED", "DISCARD_KILLPIX_PREDICATED"}));
    for (unsigned int p = 0; p < 2; ++p)
    {
        // Component 2 is the predicate's z. Its copy goes to flag 1 because flag 0 receives the
        // result of the comparison, and the kill needs both at once.
        EXPECT_EQ(d.g.list[4 + p]->GetFlagSource(0), csreg::Predicate(2, p));
        EXPECT_EQ(d.g.list[4 + p]->GetFlagDestination(0), csreg::F(1, p));
        // The flag marks the pixels that stay: the opposite comparison, never inverted.
        const CGen4CSComparisonInstruction& c = d.Cmp(6 + p);
        EXPECT_EQ(c.GetComparison(), SHADER_COMPARISON_GE);
        EXPECT_FALSE(c.GetPredicateInverse());
        EXPECT_EQ(c.GetFlagDestination(0), csreg::F(0, p));
        const CGen4CSComparisonInstruction& k = d.Cmp(8 + p);
        // The kill reads the comparison's flag first and the predicate's copy second. Swapping
        // them would apply the inversion checked below to the wrong test.
        EXPECT_EQ(k.GetFlagSource(0), csreg::F(0, p));
        EXPECT_EQ(k.GetFlagSource(1), csreg::F(1, p));
        EXPECT_EQ(k.GetRegSource(0, 0), csreg::PayloadR0(p));
        EXPECT_EQ(k.GetRegDestination(0, 0), csreg::D(0, 0, p, 0));
        EXPECT_TRUE(k.GetPredicateInverse()); // the predicate's negate
    }
}

TEST(CGen4ChannelSerialDiscard, DiscardsRemoveThePixelsWhereTheTestHolds)
{
    // Sixteen pixels, r1.x = x, r2.x = 5.5, predicate z set on the odd pixels: discard where
    // r1.x < r2.x (0-5), under the predicate (1, 3, 5), and where r3.y is zero.
    struct Case
    {
        const char* name;
        CShaderInstruction instruction;
        // Bit x is set when pixel x survives. For the first case pixels 0 to 5 go, which clears
        // the low six bits of 0xFFFF and leaves 0xFFC0; under the predicate only 1, 3 and 5 go, so
        // 0x2A is cleared and 0xFFD5 stays.
        uint32_t kept;
    } const cases[] = {
        {"unpredicated",
         Binary(SHADER_OPCODE_DISCARD_FCMP, ir::R(1).X(), ir::R(2).X(), SHADER_COMPARISON_LT),
         0xFFC0},
        {"predicated",
         ir::CIns(SHADER_OPCODE_DISCARD_FCMP)
             .S(ir::R(1).X())
             .S(ir::R(2).X())
             .Cmp(SHADER_COMPARISON_LT)
             .Predicate(ir::Pred(0).Z())
             .Get(),
         0xFFD5},
        {"predicate inverted",
         ir::CIns(SHADER_OPCODE_DISCARD_FCMP)
             .S(ir::R(1).X())
             .S(ir::R(2).X())
             .Cmp(SHADER_COMPARISON_LT)
             .Predicate(ir::Pred(0).Z().Neg())
             .Get(),
         0xFFEA},
        {"zero", Unary(ir::R(3).Y(), SHADER_CONDITIONAL_ZERO), 0x4924},
        {"non-zero, predicated",
         ir::CIns(SHADER_OPCODE_DISCARD)
             .S(ir::R(3).Y())
             .Cond(SHADER_CONDITIONAL_NONZERO)
             .Predicate(ir::Pred(0).Z())
             .Get(),
         0xF7DF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Discard d(EPixelShape::SIMD16);
        ASSERT_EQ(d.Run(c.instruction), 1u);
        // The evaluator runs the graph, not the list, so the list has to be built into one first.
        d.g.Build();
        ASSERT_EQ(d.g.result, 1u);
        std::vector<gfxtest::CShaderEvaluator> pixels(16);
        for (unsigned int x = 0; x < 16; ++x)
        {
            pixels[x].SetTemporary(1, SEvalVec4::Floats(float(x)));
            // A value between two whole numbers keeps any pixel from being equal to it: 5 is below
            // 5.5 and 6 is above.
            pixels[x].SetTemporary(2, SEvalVec4::Floats(5.5f));
            // r3.y is zero where x mod 3 is not 2.
            pixels[x].SetTemporary(3, SEvalVec4::Words(0, x % 3 == 2 ? 1 : 0));
            pixels[x].SetPredicate(SEvalVec4::Words(0, 0, x % 2));
        }
        lirtest::CLIREvaluator e(16);
        d.b.Bind(CChannelSerialBinder::Pointers(pixels), e);
        // All sixteen pixels start alive in the header's mask. The discards clear bits in this
        // same register, which is why it is read back as the result.
        e.SetRegister(csreg::PayloadR0(0), {0xFFFF, 0, 0, 0, 0, 0, 0, 0});
        ASSERT_TRUE(e.Run(*d.g.graph)) << e.Error();
        EXPECT_EQ(e.PixelMask(csreg::PayloadR0(0)), c.kept);
    }
}

TEST(CGen4ChannelSerialDiscard, EveryAllocationFailureKeepsWhatWasAppended)
{
    const CShaderInstruction cases[] = {
        Unary(ir::R(1), SHADER_CONDITIONAL_NONZERO),
        Binary(SHADER_OPCODE_DISCARD_ICMP, ir::R(1), ir::R(2), SHADER_COMPARISON_EQ),
        ir::CIns(SHADER_OPCODE_DISCARD_UCMP)
            .S(ir::R(1))
            .S(ir::R(2))
            .Cmp(SHADER_COMPARISON_GT)
            .Predicate(ir::Pred(0).X())
            .Get(),
    };
    for (const CShaderInstruction& in : cases)
    {
        // The names from an undisturbed run are the reference that every failing run is measured
        // against.
        Names full;
        {
            Discard d(EPixelShape::SIMD32);
            ASSERT_EQ(d.Run(in), 1u);
            full = d.NamesFrom();
        }
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                Discard d(EPixelShape::SIMD32);
                ASSERT_NE(d.cs, nullptr);
                // Armed only after the scene exists, so the failures hit the allocations of the
                // discard and not those of the setup.
                p.Arm();
                const RETVAL result = d.Run(in);
                const bool failed = p.Disarm();
                EXPECT_EQ(result, failed ? 8u : 1u);
                const Names got = d.NamesFrom();
                // The length is checked first because the three-iterator std::equal would read
                // past the end of full if got were longer.
                ASSERT_LE(got.size(), full.size());
                EXPECT_TRUE(std::equal(got.begin(), got.end(), full.begin()));
                if (failed)
                {
                    // A failed run must lack at least one instruction; a complete list together
                    // with 8 would mean that the failure came after all the work was done.
                    EXPECT_LT(got.size(), full.size());
                }
            });
    }
}
