// Constant folding of the channel-serial ALU instruction: the recording of moves of
// immediates, the sum of a value and its negation, the unary, binary and multiply-add folds
// with their edge values, the rewrites and their builders, predication, and allocation
// failure. Each replacement is checked through a compact description of its operands, and
// the folded instruction's dump must not change.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/passes/CGen4RegImmedMap.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using lirtest::CS;
using lirtest::F;
using lirtest::Ins;
using lirtest::R;

namespace
{
// Returns the IEEE bit pattern of a float, since the map and every expected value in the tables
// work on raw 32-bit words. B(1.0f) is 0x3F800000. Going through memcpy avoids the undefined
// behaviour of reading a float through an integer pointer.
uint32_t B(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// Uppercase digits without padding, so expected strings written by hand must look like
// "0x40C00000" or "0x0". The longest result is ten characters and a terminator, which fits the
// buffer.
std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", v);
    return text;
}

// "op S0 S1 #I0 #I1 -> D" with sources as [-][|]r<first>[.c] and "P"/"!P" for a predicate;
// "copy r<s> -> r<d>" for a plain register copy.
std::string Describe(const CGen4LIRInstruction& in)
{
    // Everything that is not one of the two ALU types is printed as a register copy. This test
    // also guards the cast below, which is valid for ALU instructions only.
    if (in.GetLIRInstructionType() != GEN4_LIR_INSTRUCTION_TYPE_CS_ALU &&
        in.GetLIRInstructionType() != GEN4_LIR_INSTRUCTION_TYPE_CS_ALU2)
    {
        return "copy r" + std::to_string(in.GetRegSource(0, 0)) + " -> r" +
               std::to_string(in.GetRegDestination(0, 0)) + " n" +
               std::to_string(in.GetDestinationRegSize(0));
    }
    const auto& cs = static_cast<const CGen4CSALUInstruction&>(in);
    std::string text = std::to_string(cs.GetOpcode());
    for (unsigned int i = 0; i < cs.GetNumRegSources(); ++i)
    {
        // The bar for an absolute value is opened and not closed, so -|r10| reads "-|r10". Only
        // the first register of each source is printed; a test that cares about the second
        // register of a SIMD16 operand has to look at the instruction itself.
        text += " ";
        text += cs.GetSourceNegate(i) ? "-" : "";
        text += cs.GetSourceAbsolute(i) ? "|" : "";
        text += "r" + std::to_string(cs.GetRegSource(i, 0));
        // The component appears only for a replicated scalar: "r10.3" is component 3 of r10 used
        // for all channels, while a plain "r10" is a per-channel source.
        if (cs.GetReplicateSourceScalar(i))
        {
            text += "." + std::to_string(cs.GetSourceComponent(i));
        }
    }
    for (unsigned int i = 0; i < cs.GetNumImmSources(); ++i)
    {
        text += " #" + Hex(cs.GetImmSourceValue(i));
    }
    text += " -> r" + std::to_string(cs.GetRegDestination(0, 0));
    text += cs.GetDestinationSaturate(0) ? " sat" : "";
    if (cs.IsPredicateInstruction())
    {
        // The flag number follows only when the instruction has a flag source, giving for example
        // "Pf1", or "!Pf2" for an inverted predicate.
        text += cs.GetPredicateInverse() ? " !P" : " P";
        text += cs.GetNumFlagSources() > 0 ? "f" + std::to_string(cs.GetFlagSource(0)) : "";
    }
    return text;
}

// Fixture for one folding run. It owns the map of registers with known immediates and the SSA
// table that ConstantFolding consults, and deletes both at the end; copying is disabled because
// two owners would delete them twice.
struct SFold
{
    CGen4RegImmedMap* map = nullptr;
    CGen4SSAMappingTable* ssa = nullptr;
    SFold()
    {
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_EQ(CGen4RegImmedMap::Create(map), 1u);
        EXPECT_EQ(CGen4SSAMappingTable::Create(ssa), 1u);
    }
    ~SFold()
    {
        CGen4RegImmedMap::Delete(map);
        CGen4SSAMappingTable::Delete(ssa);
    }
    SFold(const SFold&) = delete;
    SFold& operator=(const SFold&) = delete;

    // Declares that register `reg` holds the bits `v`, as if an earlier move of an immediate had
    // been recorded. It must run before Fold, which reads the map at the time of the call.
    void Known(unsigned int reg, uint32_t v)
    {
        EXPECT_EQ(map->SetRegisterImmedMapping(reg, v), 1u);
    }
    // The description of the replacement ("" for none); the result must be `result` and the
    // folded instruction's dump stays as it was.
    std::string Fold(const Ins& d, RETVAL result = 1)
    {
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(d);
        // The returned text matches no expected description, so a failure to build the input fails
        // the case and cannot pass as "no replacement".
        if (in.get() == nullptr)
        {
            return "(not made)";
        }
        const std::string before = lirtest::DumpInstruction(*in);
        // A non-null start value shows whether ConstantFolding writes its output on every path. If
        // it left the pointer alone, the caller could mistake the leftover for a replacement.
        CGen4LIRInstruction* out = reinterpret_cast<CGen4LIRInstruction*>(1);
        EXPECT_EQ(in->ConstantFolding(out, ssa, map), result);
        EXPECT_EQ(lirtest::DumpInstruction(*in), before);
        // Holds the replacement while it is described and lets go of it on return, so cases need
        // no cleanup of their own.
        lirtest::Ref<CGen4LIRInstruction> made(out);
        // The low bit of a result means success: 1 is odd, while the failures expected in these
        // tests, 2 and 8, are even. A failed fold must hand out null. A successful one may also
        // give null, when there is nothing to replace.
        if ((result & 1) == 0)
        {
            EXPECT_EQ(out, nullptr);
        }
        return out != nullptr ? Describe(*out) : std::string();
    }
};

// One table row: the registers with known values, the instruction to fold, the expected
// description and the expected result. An empty `want` with result 1 means the instruction is left
// as it is; a row expecting a refusal sets the result to 2.
struct SCase
{
    const char* what;
    std::vector<std::pair<unsigned int, uint32_t>> known;
    Ins in;
    std::string want;
    RETVAL result = 1;
};

void Check(const std::vector<SCase>& cases)
{
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new fixture for each row keeps known values from leaking into the next one, where they
        // could turn an expected "no fold" into a fold.
        SFold f;
        for (const auto& k : c.known)
        {
            f.Known(k.first, k.second);
        }
        EXPECT_EQ(f.Fold(c.in, c.result), c.want);
    }
}

// The three shapes below fix the register numbers that the tables rely on: the destination is r30,
// source 0 is r10 and source 1 is r20. A row makes a source known by naming its register, so
// changing a number here silently turns known sources into unknown ones.
Ins Un(unsigned int op)
{
    return CS(op).Dst(R(30)).Src(R(10));
}
Ins Bin(unsigned int op)
{
    return CS(op).Dst(R(30)).Src(R(10)).Src(R(20));
}
// Opcode 59 is the float add. Both sources are r10, and the rows then set negate or absolute on
// one or both of them.
Ins Same()
{
    return CS(59).Dst(R(30)).Src(R(10)).Src(R(10));
}
// Expected text for a result folded to a constant: opcode 0 with one immediate and no register
// source. MovI(5) is "0 #0x5 -> r30"; `d` is changed for the multiplies that write their second
// destination.
std::string MovI(uint32_t v, unsigned int d = 30)
{
    return "0 #" + Hex(v) + " -> r" + std::to_string(d);
}
// Results are compared as bits, so a fold to NaN has to produce exactly this pattern. Even the
// different NaN 0xFFC00001, taken through the reciprocal, must come out as this one.
constexpr uint32_t kNaN = 0x7FFFFFFFu;
constexpr uint32_t kInf = 0x7F800000u;
constexpr uint32_t kMinusInf = 0xFF800000u;
constexpr uint32_t kMinusZero = 0x80000000u;
} // namespace

// Folding a move of an immediate returns no replacement; its effect is the entry in the map that
// later folds read. The recorded value is the one after saturation: 2.0 becomes 1.0, and -1.0,
// NaN, -inf and -0 all become +0.
TEST(CGen4CSALUFolding, MovesOfImmediatesAreRecorded)
{
    struct Case
    {
        uint32_t value;
        bool saturate;
        uint32_t recorded;
    } cases[] = {
        {B(2.0f), true, B(1.0f)}, {B(2.0f), false, B(2.0f)}, {B(-1.0f), true, 0u},
        {kNaN, true, 0u},         {kMinusZero, true, 0u},    {kMinusInf, true, 0u},
        {kInf, true, B(1.0f)},    {B(0.5f), true, B(0.5f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Hex(c.value));
        SFold f;
        // At execution size 16 the destination covers r40 and r41. Both must be recorded, or a
        // later SIMD16 instruction reading the pair would find only half of it known.
        Ins move = CS(GEN4_CSIL_OPCODE_MOV_I, 16).Dst(R(40, 2)).Imm(c.value);
        if (c.saturate)
        {
            move.Sat();
        }
        EXPECT_EQ(f.Fold(move), "");
        for (unsigned int reg : {40u, 41u})
        {
            bool found = false;
            unsigned int v = 0;
            f.map->GetRegisterImmedMapping(reg, found, v);
            EXPECT_TRUE(found);
            EXPECT_EQ(v, c.recorded);
        }
    }
    SFold f;
    EXPECT_EQ(f.Fold(CS(GEN4_CSIL_OPCODE_MOV_I).FlagSrc(F(1)).Dst(R(40)).Imm(5u)), "");
    // Starts as true so that the lookup has to clear it; an initial false would let the test pass
    // even if the lookup wrote nothing.
    bool found = true;
    unsigned int v = 0;
    f.map->GetRegisterImmedMapping(40, found, v);
    EXPECT_FALSE(found) << "a predicated move writes only some channels";
}

TEST(CGen4CSALUFolding, TheSumOfAValueAndItsNegation)
{
    // The sum is zero without knowing the value only if both sources name the same registers,
    // component and absolute setting, and exactly one is negated. SIMD16 compares both registers
    // of the pair: r10, r11 against r10, r12 is no match. A known value takes precedence, because
    // -inf + inf is NaN and not 0. A predicated sum is left alone.
    Check({
        {"r + -r", {}, Same().Neg(1), MovI(0)},
        {"-r + r", {}, Same().Neg(0), MovI(0)},
        {"|r| + -|r|", {}, Same().Abs(0).Abs(1).Neg(1), MovI(0)},
        {"a known r is evaluated: -inf + inf", {{10, kInf}}, Same().Neg(0), MovI(kNaN)},
        {"other registers", {}, Bin(59).Neg(1), ""},
        {"SIMD16 r + -r", {}, CS(59, 16).Dst(R(30, 2)).Src(R(10, 2)).Src(R(10, 2)).Neg(1),
         "0 #0x0 -> r30"},
        {"SIMD16, second registers differ",
         {},
         CS(59, 16).Dst(R(30, 2)).Src(R({10, 11})).Src(R({10, 12})).Neg(1),
         ""},
        {"r + r", {}, CS(59).Dst(R(30)).Src(R(10)).Src(R(10)), ""},
        {"-r + -r", {}, CS(59).Dst(R(30)).Src(R(10)).Src(R(10)).Neg(0).Neg(1), ""},
        {"|r| + -r", {}, CS(59).Dst(R(30)).Src(R(10)).Src(R(10)).Abs(0).Neg(1), ""},
        {"predicated", {}, CS(59).FlagSrc(F(1)).Dst(R(30)).Src(R(10)).Src(R(10)).Neg(1), ""},
        {"other components",
         {},
         CS(59).Dst(R(30)).Src(R(10).Scalar(1)).Src(R(10).Scalar(2)).Neg(1),
         ""},
        {"same component",
         {},
         CS(59).Dst(R(30)).Src(R(10).Scalar(2)).Src(R(10).Scalar(2)).Neg(1),
         MovI(0)},
        {"FMUL is not a sum", {}, CS(60).Dst(R(30)).Src(R(10)).Src(R(10)).Neg(1), ""},
        {"dot products fold nothing",
         {{10, B(1.0f)}, {11, B(1.0f)}},
         CS(86).Dst(R(30)).Src(R(10)).Src(R(11)).Src(R(10)).Src(R(11)).Src(R(10)).Src(R(11)),
         ""},
    });
}

// Source modifiers apply before the operation, absolute first and then negate: -|-2.0| gives -2.0,
// or 0xC0000000.
TEST(CGen4CSALUFolding, UnaryFolds)
{
    // Makes a row with r10 known to be `x`. The result stays at 1, so rows with modifiers, flag
    // destinations or an expected refusal are written out in full.
    const auto U = [](const char* what, unsigned int op, uint32_t x, std::string want) {
        return SCase{what, {{10, x}}, Un(op), want};
    };
    // FTOI truncates and keeps the low 32 bits: -1.5 gives 0xFFFFFFFF and 3e9 gives 0xB2D05E00,
    // while NaN and infinity give 0. FFRC subtracts the floor, so -1.25 gives -1.25 + 2 = 0.75.
    // FLOG2 and FRSQ are not folded for zero or negative inputs, though FLOG2 of NaN is. FACOS and
    // FATAN have wide destinations, of which the replacement writes only r30. FACOS 1.5 lies
    // outside [-1, 1] and stays.
    Check({
        U("FTOI -1.5", 1, B(-1.5f), MovI(0xFFFFFFFFu)),
        U("FTOI 3e9", 1, B(3.0e9f), MovI(0xB2D05E00u)),
        U("FTOI NaN", 1, kNaN, MovI(0)),
        U("FTOI inf", 1, kInf, MovI(0)),
        U("FTOU -1", 3, B(-1.0f), MovI(0xFFFFFFFFu)),
        U("ITOF -3", 2, 0xFFFFFFFDu, MovI(B(-3.0f))),
        U("UTOF 2^32-1", 4, 0xFFFFFFFFu, MovI(B(4294967296.0f))),
        U("MOV", 5, 77u, MovI(77u)),
        {"FMOV -|2|", {{10, B(2.0f)}}, Un(6).Neg(0).Abs(0), MovI(0xC0000000u)},
        {"FMOV -|-2|", {{10, B(-2.0f)}}, Un(6).Neg(0).Abs(0), MovI(0xC0000000u)},
        U("FCOS 0", 7, 0u, MovI(B(1.0f))),
        U("FEXP2 3", 8, B(3.0f), MovI(B(8.0f))),
        U("FFRC -1.25", 9, B(-1.25f), MovI(B(0.75f))),
        U("FLOG2 8", 10, B(8.0f), MovI(B(3.0f))),
        U("FLOG2 0", 10, 0u, ""),
        U("FLOG2 -0", 10, kMinusZero, ""),
        U("FLOG2 -2", 10, B(-2.0f), ""),
        U("FLOG2 -inf", 10, kMinusInf, ""),
        U("FLOG2 NaN", 10, kNaN, MovI(kNaN)),
        U("FRCP +0", 11, 0u, MovI(kInf)),
        U("FRCP -inf", 11, kMinusInf, MovI(kMinusZero)),
        U("FRCP 4", 11, B(4.0f), MovI(B(0.25f))),
        U("FRCP NaN", 11, 0xFFC00001u, MovI(kNaN)),
        {"FRNDE", {{10, B(2.5f)}}, Un(12).FlagDst(F(2)), ""},
        U("FRNDD -1.5", 13, B(-1.5f), MovI(B(-2.0f))),
        {"FRNDU -1.5", {{10, B(-1.5f)}}, Un(14).FlagDst(F(2)), MovI(B(-1.0f))},
        {"FRNDZ -1.5", {{10, B(-1.5f)}}, Un(15).FlagDst(F(2)), MovI(B(-1.0f))},
        {"FRNDZ 1.5", {{10, B(1.5f)}}, Un(15).FlagDst(F(2)), MovI(B(1.0f))},
        {"FRNDZ -0", {{10, kMinusZero}}, Un(15).FlagDst(F(2)), MovI(kMinusZero)},
        U("FRSQ 4", 16, B(4.0f), MovI(B(0.5f))),
        U("FRSQ inf", 16, kInf, MovI(0)),
        U("FRSQ 0", 16, 0u, ""),
        U("FRSQ -0", 16, kMinusZero, ""),
        U("FRSQ -1", 16, B(-1.0f), ""),
        U("FSIN 0", 17, 0u, MovI(0)),
        U("FSQRT 9", 20, B(9.0f), MovI(B(3.0f))),
        U("FSQRT 0", 20, 0u, ""),
        U("FSQRT NaN", 20, kNaN, MovI(kNaN)),
        U("GRADIENT_X", 21, B(1.0f), ""),
        U("GRADIENT_Y", 22, B(1.0f), ""),
        U("NOT", 23, 0x0F0F0000u, MovI(0xF0F0FFFFu)),
        U("unknown source", 1, B(1.0f), MovI(1u)),
        {"nothing known", {}, Un(1), ""},
        {"NOT of a negated unsigned value", {{10, 1u}}, Un(23).Neg(0), "", 2},
        {"FACOS 1.5",
         {{10, B(1.5f)}},
         CS(18).Dst(R(30, 10)).FlagDst(F(1)).Src(R(10)),
         ""},
        {"FACOS 1 writes only the value's register",
         {{10, B(1.0f)}},
         CS(18).Dst(R(30, 10)).FlagDst(F(1)).Src(R(10)),
         MovI(0)},
        {"FATAN 0", {{10, 0u}}, CS(19).Dst(R(30, 8)).FlagDst(F(1)).Src(R(10)), MovI(0)},
        {"appended predicate sources",
         {{10, B(1.0f)}, {50, 0u}},
         Un(6).FlagSrc(F(1)).PredSrc(R(50)),
         ""},
    });
}

TEST(CGen4CSALUFolding, BinaryFoldsOfKnownSources)
{
    // `a` goes to source 0 and `b` to source 1. For the divisions and remainders source 0 is the
    // divisor, so the row for 7 / 2 passes 2 first and 7 second. For the shifts source 0 is the
    // value and source 1 the count.
    const auto Bk = [](const char* what, unsigned int op, uint32_t a, uint32_t b,
                       std::string want) {
        return SCase{what, {{10, a}, {20, b}}, Bin(op), want};
    };
    // Shift counts use their low five bits: 33 acts as 1, so 0x80000000 shifted arithmetically
    // becomes 0xC0000000, and 32 acts as 0. Signed division and remainder by zero give 0xFFFFFFFF
    // for a dividend of zero or more and 0 for a negative one. INT_MIN / -1 wraps to INT_MIN with
    // remainder 0; the host's own division must not see these inputs, as they are undefined in
    // C++. Multiplies keep the low word: 0x10000 * 0x10001 leaves 0x10000.
    Check({
        Bk("FADD", 59, B(1.5f), B(2.0f), MovI(B(3.5f))),
        Bk("FADD inf - inf", 59, kInf, kMinusInf, MovI(kNaN)),
        Bk("FMUL", 60, B(1.5f), B(-2.0f), MovI(B(-3.0f))),
        Bk("FMUL 0 x inf", 60, 0u, kInf, MovI(kNaN)),
        Bk("FPOW 2^10", 61, B(2.0f), B(10.0f), MovI(B(1024.0f))),
        {"FSEL",
         {{10, 0u}, {20, 0u}},
         CS(88).FlagSrc(F(1)).Dst(R(30)).Src(R(10)).Src(R(20)),
         ""},
        Bk("AND", 53, 0xFF00FF00u, 0x0FF00FF0u, MovI(0x0F000F00u)),
        Bk("OR", 54, 0xFF000000u, 0x0Fu, MovI(0xFF00000Fu)),
        Bk("XOR", 58, 0xFFu, 0x0Fu, MovI(0xF0u)),
        Bk("ADD wraps", 62, 0x7FFFFFFFu, 1u, MovI(0x80000000u)),
        Bk("ASR by 33", 55, 0x80000000u, 33u, MovI(0xC0000000u)),
        Bk("SHL 1 by 32", 56, 1u, 32u, MovI(1u)),
        Bk("SHR by 31", 57, 0x80000000u, 31u, MovI(1u)),
        Bk("IDIV 7 / 0", 65, 0u, 7u, MovI(0xFFFFFFFFu)),
        Bk("IDIV 0 / 0", 65, 0u, 0u, MovI(0xFFFFFFFFu)),
        Bk("IDIV -7 / 0", 65, 0u, 0xFFFFFFF9u, MovI(0u)),
        Bk("IREM 7 / 0", 66, 0u, 7u, MovI(0xFFFFFFFFu)),
        Bk("IREM -7 / 0", 66, 0u, 0xFFFFFFF9u, MovI(0u)),
        Bk("IDIV INT_MIN / -1", 65, 0xFFFFFFFFu, 0x80000000u, MovI(0x80000000u)),
        Bk("IREM INT_MIN / -1", 66, 0xFFFFFFFFu, 0x80000000u, MovI(0u)),
        Bk("IDIV -7 / 2", 65, 2u, 0xFFFFFFF9u, MovI(0xFFFFFFFDu)),
        Bk("IREM -7 / 2", 66, 2u, 0xFFFFFFF9u, MovI(0xFFFFFFFFu)),
        Bk("UDIV 7 / 2", 67, 2u, 7u, MovI(3u)),
        Bk("UREM 7 / 2", 68, 2u, 7u, MovI(1u)),
        Bk("UDIV by 0", 67, 0u, 7u, MovI(0xFFFFFFFFu)),
        Bk("UREM by 0", 68, 0u, 7u, MovI(0xFFFFFFFFu)),
        {"ADD of negated D sources", {{10, 5u}, {20, 3u}}, Bin(62).Neg(0), MovI(0xFFFFFFFEu)},
        {"AND with a negated known source", {{10, 5u}}, Bin(53).Neg(0), "", 2},
        {"FADD_I", {{10, B(1.0f)}}, CS(28).Dst(R(30)).Src(R(10)).Imm(2.0f), MovI(B(3.0f))},
        {"UMUL_I", {{10, 0x10000u}}, CS(37).Dst(R(30)).Src(R(10)).Imm(0x10001u),
         MovI(0x10000u)},
        {"UINTMUL writes destination 1",
         {{10, 0x10000u}, {20, 0x10003u}},
         CS(64).Dst(R(30)).Dst(R(31)).Src(R(10)).Src(R(20)),
         MovI(0x30000u, 31)},
    });
}

// Opcode 63 writes the high half of the product to r30 and the low half to r31. Each replacement
// writes r31 alone, so it is allowed only while the SSA table lists no use of r30.
TEST(CGen4CSALUFolding, FullMultiplyFoldsOnlyWithoutAReaderOfTheHighHalf)
{
    SFold f;
    f.Known(10, 3u);
    lirtest::Ref<CGen4LIRInstruction> reader =
        lirtest::MakeOwned(CS(GEN4_CSIL_OPCODE_FMOV).Dst(R(40)).Src(R(30)));
    // The use has to be in the table before the fold. With both factors known, it is the only
    // thing that prevents the fold to 15.
    ASSERT_EQ(f.ssa->AddRegUseInstMapping(30, reader.get()), 1u);
    f.Known(20, 5u);
    EXPECT_EQ(f.Fold(CS(63).Dst(R(30)).Dst(R(31)).Src(R(10)).Src(R(20))), "");
    SFold g;
    g.Known(10, 3u);
    // One known factor is enough to turn the multiply into the low-word form with an immediate.
    // Once r20 is known too, the whole product 3 * 5 = 15 is moved to r31.
    EXPECT_EQ(g.Fold(CS(63).Dst(R(30)).Dst(R(31)).Src(R(10)).Src(R(20))), "36 r20 #0x3 -> r31");
    g.Known(20, 5u);
    EXPECT_EQ(g.Fold(CS(63).Dst(R(30)).Dst(R(31)).Src(R(10)).Src(R(20))), MovI(15u, 31));
}

TEST(CGen4CSALUFolding, BinaryRewritesOfOneKnownSource)
{
    // K0 makes source 0 known and K1 source 1. Running an operation through both shows whether the
    // operand order matters to the rewrite.
    const auto K0 = [](const char* what, unsigned int op, uint32_t k, std::string want) {
        return SCase{what, {{10, k}}, Bin(op), want};
    };
    const auto K1 = [](const char* what, unsigned int op, uint32_t k, std::string want) {
        return SCase{what, {{20, k}}, Bin(op), want};
    };
    // Neutral values are tried before immediate forms: adding 0 or multiplying by 1 gives a plain
    // copy, or an FMOV when a negate, saturate or predicate must be carried. Otherwise the
    // commutative operations take an immediate form with the unknown source first, so 2 + x
    // becomes x + 2. Shifts, powers and divisions stay. A predicated instruction folds only into a
    // form that can keep its predicate; dropping it would write channels that should remain
    // untouched.
    Check({
        K1("FADD x + -0 is a copy", 59, kMinusZero, "copy r10 -> r30 n1"),
        K0("+0 + x is a copy", 59, 0u, "copy r20 -> r30 n1"),
        {"FADD -x + 0 is a negated FMOV", {{20, 0u}}, Bin(59).Neg(0), "6 -r10 -> r30"},
        {"FADD x + 0, saturated, is an FMOV", {{20, 0u}}, Bin(59).Sat(), "6 r10 -> r30 sat"},
        K1("FADD x + 2", 59, B(2.0f), "28 r10 #0x40000000 -> r30"),
        K0("2 + x: the unknown source comes first", 59, B(2.0f), "28 r20 #0x40000000 -> r30"),
        K1("FMUL x * -0", 60, kMinusZero, MovI(0)),
        K1("FMUL x * 1", 60, B(1.0f), "copy r10 -> r30 n1"),
        K1("FMUL x * -1", 60, B(-1.0f), "6 -r10 -> r30"),
        K1("FMUL x * 3", 60, B(3.0f), "29 r10 #0x40400000 -> r30"),
        K1("AND x, 0", 53, 0u, "32 r10 #0x0 -> r30"),
        K0("OR", 54, 0xF0u, "33 r20 #0xF0 -> r30"),
        K1("XOR", 58, 1u, "34 r10 #0x1 -> r30"),
        K1("ADD", 62, 7u, "35 r10 #0x7 -> r30"),
        K1("ASR stays", 55, 1u, ""),
        K1("SHL stays", 56, 1u, ""),
        K1("SHR stays", 57, 1u, ""),
        K1("FPOW stays", 61, B(2.0f), ""),
        K1("IDIV stays", 65, 2u, ""),
        K1("IREM stays", 66, 2u, ""),
        K1("UDIV stays", 67, 2u, ""),
        K1("UREM stays", 68, 2u, ""),
        {"FSEL with source 1 known",
         {{20, B(2.0f)}},
         CS(88).FlagSrc(F(1)).Dst(R(30)).Src(R(10)).Src(R(20)),
         "79 r10 #0x40000000 -> r30"},
        {"FSEL with source 0 known",
         {{10, B(2.0f)}},
         CS(88).FlagSrc(F(1)).Dst(R(30)).Src(R(10)).Src(R(20)),
         ""},
        {"a replicated scalar stays one",
         {{20, 4u}},
         CS(62, 16).Dst(R(30, 2)).Src(R(10, 2).Scalar(3)).Src(R(20, 2)),
         "35 r10.3 #0x4 -> r30"},
        {"predicated FADD x + 2 stays: FADD_I has no flag source",
         {{20, B(2.0f)}},
         Bin(59).FlagSrc(F(1)),
         ""},
        {"predicated AND x, 3 stays", {{20, 3u}}, Bin(53).FlagSrc(F(1)), ""},
        {"predicated FADD x + 0 keeps its predicate",
         {{20, 0u}},
         Bin(59).FlagSrc(F(1)),
         "6 r10 -> r30 Pf1"},
        {"predicated FMUL x * 0 keeps its predicate",
         {{20, 0u}},
         Bin(60).FlagSrc(F(2)).Inverse(),
         "0 #0x0 -> r30 !Pf2"},
        {"predicated FADD of known values keeps its predicate",
         {{10, B(1.0f)}, {20, B(2.0f)}},
         Bin(59).FlagSrc(F(1)),
         "0 #0x40400000 -> r30 Pf1"},
        {"appended predicate sources",
         {{20, 0u}},
         Bin(59).FlagSrc(F(1)).PredSrc(R(50)),
         ""},
    });
}

// The instruction computes r10 * r20 + r25. In the row names A and B are the factors, C is the
// addend and k is the single known factor, whichever side it is on.
TEST(CGen4CSALUFolding, MultiplyAddRows)
{
    const auto Fmad = []() { return CS(82).Dst(R(30)).Src(R(10)).Src(R(20)).Src(R(25)); };
    // These three build forms that already hold immediates: II is r10 * i0 + i1, IR is r10 * i0 +
    // r25 and RI is r10 * r20 + i0. An immediate counts as known without an entry in the map.
    const auto II = [](float i0, float i1) {
        return CS(70).Dst(R(30)).Src(R(10)).Imm(i0).Imm(i1);
    };
    const auto IR = [](float i0) { return CS(73).Dst(R(30)).Src(R(10)).Src(R(25)).Imm(i0); };
    const auto RI = [](float i0) { return CS(74).Dst(R(30)).Src(R(10)).Src(R(20)).Imm(i0); };
    const uint32_t two = B(2.0f), three = B(3.0f), one = B(1.0f), mone = B(-1.0f);
    // With everything known the value is computed, so 0 * inf + 1 is NaN; with only a zero factor
    // known the product is dropped and C is copied. Two known factors merge: 2 * 3 leaves r25 +
    // 6.0, or 0x40C00000. Factors of 0, 1 and -1 and an addend of 0 are simplified before an
    // immediate form is chosen. An instruction already in the form that would be chosen stays,
    // otherwise folding would replace it with an equal one again and again.
    Check({
        {"all known", {{10, two}, {20, three}, {25, one}}, Fmad(), MovI(B(7.0f))},
        {"0 * inf + 1", {{10, 0u}, {20, kInf}, {25, one}}, Fmad(), MovI(kNaN)},
        {"FMAD_II all known", {{10, two}}, II(3.0f, 1.0f), MovI(B(7.0f))},
        {"A, B: A zero", {{10, kMinusZero}, {20, three}}, Fmad(), "copy r25 -> r30 n1"},
        {"A, B", {{10, two}, {20, three}}, Fmad(), "28 r25 #0x40C00000 -> r30"},
        {"k = 1, C = 0", {{10, one}, {25, 0u}}, Fmad(), "copy r20 -> r30 n1"},
        {"k = -1, C = 0", {{20, mone}, {25, 0u}}, Fmad(), "6 -r10 -> r30"},
        {"k = -1, C", {{20, mone}, {25, two}}, Fmad(), "28 -r10 #0x40000000 -> r30"},
        {"k = 0, C", {{10, 0u}, {25, two}}, Fmad(), MovI(two)},
        {"k, C = 0", {{20, three}, {25, 0u}}, Fmad(), "29 r10 #0x40400000 -> r30"},
        {"FMAD_II k, C stays", {}, II(3.0f, 2.0f), ""},
        {"k, C", {{20, three}, {25, two}}, Fmad(), "70 r10 #0x40400000 #0x40000000 -> r30"},
        {"FMAD_IR k, C", {{25, two}}, IR(3.0f), "70 r10 #0x40400000 #0x40000000 -> r30"},
        {"C = 0", {{25, 0u}}, Fmad(), "60 r10 r20 -> r30"},
        {"FMAD_RI, C = 0", {}, RI(0.0f), "60 r10 r20 -> r30"},
        {"FMAD_RI, C stays", {}, RI(2.0f), ""},
        {"C", {{25, two}}, Fmad(), "74 r10 r20 #0x40000000 -> r30"},
        {"k = 0", {{10, 0u}}, Fmad(), "copy r25 -> r30 n1"},
        {"k = 1", {{20, one}}, Fmad(), "59 r10 r25 -> r30"},
        {"k = -1", {{10, mone}}, Fmad(), "59 -r20 r25 -> r30"},
        {"FMAD_IR k stays", {}, IR(3.0f), ""},
        {"FMAD_IR with k = 1", {}, IR(1.0f), "59 r10 r25 -> r30"},
        {"k", {{10, three}}, Fmad(), "73 r20 r25 #0x40400000 -> r30"},
        {"none", {}, Fmad(), ""},
        {"integer multiply-adds stay",
         {{10, 2u}, {20, 3u}, {25, 1u}},
         CS(83).Dst(R(30)).Src(R(10)).Src(R(20)).Src(R(25)),
         ""},
        {"predicated, into FADD_I: stays",
         {{10, two}, {20, three}},
         Fmad().FlagSrc(F(1)),
         ""},
        {"predicated, into FMAD_RI: stays", {{25, two}}, Fmad().FlagSrc(F(1)), ""},
        {"predicated, into FMUL: keeps its predicate",
         {{25, 0u}},
         Fmad().FlagSrc(F(1)),
         "60 r10 r20 -> r30 Pf1"},
    });
}

TEST(CGen4CSALUFolding, BuildersRefuseBadShapesAndIndexes)
{
    // Three sources make 0 to 2 the valid indexes, so the 3 passed below is the first one out of
    // range, tried for each source position in turn.
    lirtest::Ref<CGen4LIRInstruction> in =
        lirtest::MakeOwned(CS(82).Dst(R(30)).Src(R(10)).Src(R(20)).Src(R(25)));
    const auto& cs = static_cast<const CGen4CSALUInstruction&>(*in);
    CGen4LIRInstruction* out = reinterpret_cast<CGen4LIRInstruction*>(1);
    EXPECT_EQ(cs.insertAluImm(out, 3, 0, 0, true, false, GEN4_CSIL_OPCODE_FADD_I, 0), 2u);
    // A refusal also clears the output, which started as a non-null value.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(cs.insertAluImm(out, 0, 3, 0, false, false, GEN4_CSIL_OPCODE_FADD, 0), 2u);
    EXPECT_EQ(cs.insertAluImm(out, 0, 1, 0, false, false, GEN4_CSIL_OPCODE_FMOV, 0), 2u)
        << "a one-source form given two sources";
    EXPECT_EQ(cs.insertTernaryImm(out, 0, 1, 0, 0, false, GEN4_CSIL_OPCODE_FMAD), 2u);
    EXPECT_EQ(cs.insertTernaryImm(out, 3, 1, 0, 0, true, GEN4_CSIL_OPCODE_FMAD_II), 2u);
    EXPECT_EQ(cs.insertTernaryImm(out, 0, 3, 0, 0, false, GEN4_CSIL_OPCODE_FMAD_IR), 2u);
    EXPECT_EQ(cs.insertTernaryImm(out, 0, 1, 0, 0, true, GEN4_CSIL_OPCODE_FMAD_IR), 2u)
        << "FMAD_IR has one immediate";
    EXPECT_EQ(cs.insertTernaryImm(out, 0, 1, 0, 0, false, GEN4_CSIL_OPCODE_FMAD_II), 2u)
        << "FMAD_II has one register source";
    EXPECT_EQ(out, nullptr);
}

// Checks what the description leaves out: the flag word, the execution size and the second
// register of each SIMD16 operand.
TEST(CGen4CSALUFolding, RewritesCarryFlagsScalarAndSaturate)
{
    SFold f;
    f.Known(20, B(2.0f));
    Ins in = CS(GEN4_CSIL_OPCODE_FADD, 16).Dst(R(30, 2)).Src(R(10, 2)).Src(R(20, 2)).Sat();
    in.Flags(0x5A);
    EXPECT_EQ(f.Fold(in), "28 r10 #0x40000000 -> r30 sat");
    // Fold builds and releases its own instruction, so the same input is made and folded again to
    // keep both the original and the replacement for comparison.
    lirtest::Ref<CGen4LIRInstruction> folded = lirtest::MakeOwned(in);
    CGen4LIRInstruction* out = nullptr;
    ASSERT_EQ(folded->ConstantFolding(out, f.ssa, f.map), 1u);
    // Taken before the null check, because a failing ASSERT leaves the test at once and the
    // replacement must still be released.
    lirtest::Ref<CGen4LIRInstruction> made(out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetFlags().m_value, folded->GetFlags().m_value);
    EXPECT_EQ(out->GetExecutionSize(), 16u);
    // The rewrite has to carry the whole register pair: r30, r31 as the destination and r10, r11
    // as the source. Copying only the first register would leave the upper channels wrong.
    EXPECT_EQ(out->GetRegDestination(0, 1), 31u);
    EXPECT_EQ(out->GetRegSource(0, 1), 11u);
}

TEST(CGen4CSALUFolding, AllocationFailureHandsNothingOut)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<unsigned int, uint32_t>> known;
        Ins in;
    };
    // One row for each way a replacement is made, so every builder meets a failed allocation. With
    // 1 + 2 both sources are known and a move results; with only the 2 known the immediate form is
    // built.
    const Case cases[] = {
        {"a move of the result", {{10, 1u}, {20, 2u}}, Bin(62)},
        {"an immediate form", {{20, 2u}}, Bin(62)},
        {"a register copy", {{20, 0u}}, Bin(59)},
        {"an FMOV", {{20, 0u}}, Bin(59).Neg(0)},
        {"a multiply-add with immediates", {{20, B(3.0f)}, {25, B(2.0f)}},
         CS(82).Dst(R(30)).Src(R(10)).Src(R(20)).Src(R(25))},
        {"the trivial sum", {}, Same().Neg(1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        gfxtest::ForEachAllocationFailure([&](gfxtest::AllocFailurePoint& p) {
            // The fixture, the input and the first dump are made before Arm, which confines the
            // injected failure to allocations inside ConstantFolding.
            SFold f;
            for (const auto& k : c.known)
            {
                f.Known(k.first, k.second);
            }
            lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(c.in);
            const std::string before = lirtest::DumpInstruction(*in);
            CGen4LIRInstruction* out = reinterpret_cast<CGen4LIRInstruction*>(1);
            p.Arm();
            const RETVAL result = in->ConstantFolding(out, f.ssa, f.map);
            // Disarm comes before the checks and the second dump, since these may allocate as
            // well. It tells whether a failure was really hit; a run that gets through without one
            // must succeed.
            if (p.Disarm())
            {
                // A failed allocation is reported as 8 with a null output, and the unchanged dump
                // below shows that the input was not left half rewritten.
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(out, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_NE(out, nullptr);
            }
            lirtest::Ref<CGen4LIRInstruction> made(out);
            EXPECT_EQ(lirtest::DumpInstruction(*in), before);
        });
    }
    // The map entry of a move of an immediate.
    gfxtest::ForEachAllocationFailure([&](gfxtest::AllocFailurePoint& p) {
        // A move of an immediate gives no replacement whether it succeeds or fails, so success
        // shows only in the result and in the map.
        SFold f;
        lirtest::Ref<CGen4LIRInstruction> in =
            lirtest::MakeOwned(CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(40)).Imm(5u));
        CGen4LIRInstruction* out = nullptr;
        p.Arm();
        const RETVAL result = in->ConstantFolding(out, f.ssa, f.map);
        const bool failed = p.Disarm();
        EXPECT_EQ(result, failed ? 8u : 1u);
        EXPECT_EQ(out, nullptr);
        bool found = false;
        unsigned int v = 0;
        f.map->GetRegisterImmedMapping(40, found, v);
        // The register must be known exactly when the call succeeded. An entry left behind by a
        // failed call would let later folds use a value the caller was told was not recorded.
        EXPECT_EQ(found, !failed);
    });
}
