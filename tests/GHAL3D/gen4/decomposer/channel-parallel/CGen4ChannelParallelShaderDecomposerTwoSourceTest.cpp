// Tests of the channel-parallel two-source arithmetic and comparisons, the multiply-adds, the
// compare-selects and the vector products: the sequences as LIR text, the meaning against the
// shader IR evaluator through the binder (with and without the two workaround bits), the
// forwarders, and every allocation failure.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPComparisonInstruction.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/ChannelParallelBinder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/StageOwnerDecomposer.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
namespace ir = gfxtest::ir;
using gfxtest::SEvalVec4;

namespace
{
typedef CGen4ChannelParallelShaderDecomposer CP;
// Every decomposer entry point tested here has this signature, so one harness can run any of them
// through a pointer to member. The call (a.cp->*handler)(...) still dispatches virtually where the
// handler is virtual.
typedef RETVAL (CP::*Handler)(const CShaderInstruction&, CGen4LIRInstructionList*);

// The byte index goes to FakeGhalInterface::Set together with one of the two masks below. The
// masks are different bits of that one byte, so a case's wa value can carry either, both or none.
constexpr unsigned int kWaByte = 19;
constexpr unsigned char kIntegerSourceWa = 0x02;
constexpr unsigned char kInfinityWa = 0x10;

// A family-7 decomposer of vertex (execution size 8, one-part registers) or geometry (4,
// two-part registers) code over the binder's table, with the workaround bits asked for.
struct TwoSource
{
    // The order of the members matters. The binder is constructed with the address of owner, and
    // cp is created over both owner and the binder's table, so those two must be built before the
    // constructor body runs and must outlive cp.
    gfxtest::FakeGhalInterface ghal;
    lirtest::CStageOwnerDecomposer owner;
    lirtest::CChannelParallelBinder binder;
    CP* cp = nullptr;

    // Static because the constructor calls it in its initializer list, before the object is
    // complete, and because the routing test at the end needs the same layout without a TwoSource.
    // Only the execution size is changed; the other layout fields keep their defaults.
    static lirtest::SChannelParallelLayout Layout(unsigned int executionSize)
    {
        lirtest::SChannelParallelLayout layout;
        layout.executionSize = executionSize;
        return layout;
    }
    explicit TwoSource(unsigned int executionSize = 8, unsigned char wa = 0)
        : owner(executionSize), binder(Layout(executionSize), &owner)
    {
        // Both bits are written even when they are clear, so the state never depends on what the
        // fake interface starts with. They are written before Create is handed the global data.
        ghal.Set(kWaByte, kIntegerSourceWa, (wa & kIntegerSourceWa) != 0);
        ghal.Set(kWaByte, kInfinityWa, (wa & kInfinityWa) != 0);
        // An ASSERT macro returns from the enclosing function with a value expression, which a
        // constructor does not allow, so a failed creation is only recorded here. That is why each
        // user of this struct asserts that cp is not null before calling a handler.
        EXPECT_EQ(CP::Create(ghal.GlobalData(), PLATFORM{10, 7, 7}, executionSize, &owner,
                             binder.Table(), cp),
                  1u);
    }
    // The destructor body runs before the members are destroyed, so the decomposer is released
    // while the owner and the table it was created over still exist.
    ~TwoSource() { CP::Delete(cp); }
    // A copy would hold the same cp and release it a second time.
    TwoSource(const TwoSource&) = delete;
    TwoSource& operator=(const TwoSource&) = delete;

    const CGen4ChannelParallelShaderSymbolTable& t() const { return *binder.Table(); }
};

// The text with the table's registers put in: {S}, {S1} .. {S3} S(i, 0); {D}, {D1} D(0, 0),
// D(0, 1); {DR1}, {DR1_1} D(1, 0), D(1, 1); {F} F(0); {P} the predicate flag; {Tn}
// temporary n.
std::string Named(std::string text, const CGen4ChannelParallelShaderSymbolTable& t)
{
    // Each key includes both braces, so {D} cannot match inside {D1} or {DR1}, and the order of
    // the entries does not matter. The dump's own annotations, such as {ge}, {Sat0} or
    // {MrfSrc(4)}, match no key and pass through unchanged. A new placeholder must not collide
    // with such an annotation.
    const std::pair<std::string, unsigned int> names[] = {
        {"{S}", t.S(0, 0)},       {"{S1}", t.S(1, 0)},      {"{S2}", t.S(2, 0)},
        {"{S3}", t.S(3, 0)},      {"{D}", t.D(0, 0)},       {"{D1}", t.D(0, 1)},
        {"{DR1}", t.D(1, 0)},     {"{DR1_1}", t.D(1, 1)},   {"{F}", t.F(0)},
        {"{P}", t.Predicate(0)},  {"{T1}", t.Temporary(1)}, {"{T2}", t.Temporary(2)},
        {"{T3}", t.Temporary(3)}, {"{T4}", t.Temporary(4)}, {"{T5}", t.Temporary(5)},
    };
    for (const auto& name : names)
    {
        // The search restarts from the beginning after each replacement. It ends because the
        // inserted text is only decimal digits and can never form a key again. If S(0, 0) were 17,
        // "r{S}.xy <- f{F}, r{S}" would have both {S} places turned into 17 before the next name
        // is tried.
        for (size_t at = text.find(name.first); at != std::string::npos; at = text.find(name.first))
        {
            text.replace(at, name.first.size(), std::to_string(name.second));
        }
    }
    return text;
}

// One decomposition and its expected text. It is filled by brace initialization in member order,
// so the two members with defaults stand last and a case that needs neither leaves them out. A
// case that names another handler must spell out wa as well, even when it is 0.
struct SDumpCase
{
    const char* name;
    unsigned int executionSize;
    CShaderInstruction instruction;
    // One string per LIR instruction in list order, written with the placeholders that Named
    // resolves.
    std::vector<std::string> lines;
    unsigned char wa = 0;
    Handler handler = &CP::DecomposeBinarySIMDInstruction;
};

// Builds a fresh decomposer for each case, so no register or flag state carries over from one case
// to the next. The comparison is on the whole list: an extra, missing or reordered instruction
// fails as well as a wrong operand. A null cp ends the whole function, so the later cases would
// not run.
void ExpectDumps(const std::vector<SDumpCase>& cases)
{
    for (const SDumpCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TwoSource a(c.executionSize, c.wa);
        ASSERT_NE(a.cp, nullptr);
        lirtest::LIRList list;
        // The handlers report 1 for success, 2 for an opcode they do not take and 8 for a failed
        // allocation; the tests below check all three.
        EXPECT_EQ((a.cp->*c.handler)(c.instruction, list.get()), 1u);
        std::vector<std::string> expected;
        for (const std::string& line : c.lines)
        {
            // The placeholders are resolved against this case's own table, since the register
            // numbers come from the table that the decomposer under test was created with.
            expected.push_back(Named(line, a.t()));
        }
        EXPECT_EQ(list.Lines(), expected);
    }
}

ir::SDestination DPred(uint32_t mask)
{
    return ir::DRegister(SHADER_REGISTER_FILE_PREDICATE, 0, mask);
}

// Returns the builder and not the finished instruction, so that a caller can still add a predicate
// before calling Get. Binary below returns the finished instruction because its callers add
// nothing.
ir::CIns CmpOf(SHADER_OPCODE op, SHADER_COMPARISON comparison, const ir::SDestination& d,
               const ir::SOperand& a, const ir::SOperand& b)
{
    return ir::Cmp(op, comparison, d, {a, b});
}

CShaderInstruction Binary(SHADER_OPCODE op, const ir::SDestination& d, const ir::SOperand& a,
                          const ir::SOperand& b)
{
    return ir::Op(op, {d}, {a, b}).Get();
}

// These lines fit only instructions that read r2 and r3 and write r1 at execution size 8: source i
// goes into S(i, 0), and the result travels through D(0, 0). A case with other registers or
// another size needs its own text.
const std::string kLoad8 = "COPYREG (8) r{S} <- r{T2}";
const std::string kLoad8b = "COPYREG (8) r{S1} <- r{T3}";
// The preload brings the old r1 into the working destination. It is expected wherever some channel
// may stay unwritten, through a partial mask or a predicate, because the store at the end copies
// the whole register back.
const std::string kPreload8 = "COPYREG (8) r{D} <- r{T1}";
const std::string kStore8 = "COPYREG (8) r{T1} <- r{D}";
// The working flag F serves both the instruction's predicate and the result of a compare. A
// sequence that needs both must use up the compare result before this copy overwrites it.
const std::string kFlag8 = "COPYFLAG (8) f{F} <- f{P}";
} // namespace

// Pins the exact instruction order of the two-source handler. The order carries meaning: in the
// predicated maximum the compare writes F, the select reads it, and only then is the predicate
// copied into F for the final move. With the copy earlier, the compare would destroy the
// predicate; with the select later, it would choose by the predicate.
TEST(CGen4ChannelParallelTwoSource, Sequences)
{
    const std::string load4 = "COPYREG (4) r{S} <- r{T2}";
    const std::string load4b = "COPYREG (4) r{S1} <- r{T3}";
    const std::string store4 = "COPYREG (4) r{T1} <- r{D}";
    // A swizzle takes two bits per channel with x lowest. 0x1B is 00 01 10 11 in binary, so x
    // selects 3 (w), y selects 2 (z), z selects 1 (y) and w selects 0 (x), which the dump prints
    // as .wzyx.
    ExpectDumps({
        // A whole unpredicated add: the loads, the add, the store; no preload.
        {"add",
         8,
         Binary(SHADER_OPCODE_FADD, ir::DR(1), ir::R(2), ir::R(3)),
         {kLoad8, kLoad8b, "FADD (8) r{D} <- r{S}, r{S1}", kStore8}},
        // The power on two-part registers: a join before, a split after, whatever the mask.
        {"power",
         4,
         Binary(SHADER_OPCODE_FPOW, ir::DR(1), ir::R(2), ir::R(3)),
         {load4, load4b, "JOINREG (4) r[{D},{D1}] <- r{D}, r{D1}",
          "FPOW (4) r[{D},{D1}] <- r{S}, r{S1} {MrfSrc(4)}",
          "SPLITREG (4) r{D}, r{D1} <- r[{D},{D1}]", store4}},
        // Division: the reciprocal of the bare source 1, split, then the multiply carrying
        // source 1's swizzle and modifiers.
        {"divide",
         4,
         Binary(SHADER_OPCODE_FDIV, ir::DR(1), ir::R(2), ir::R(3).Neg().Abs().Swizzle(0x1B)),
         {load4, load4b, "FRCP (4) r[{DR1},{DR1_1}] <- r{S1} {MrfSrc(2)}",
          "SPLITREG (4) r{DR1}, r{DR1_1} <- r[{DR1},{DR1_1}]",
          "FMUL (4) r{D} <- r{S}, -|r{DR1}.wzyx|", store4}},
        // Predicated: the predicate first, the reciprocal unpredicated, the multiply
        // predicated.
        {"predicated divide",
         8,
         ir::Op(SHADER_OPCODE_FDIV, {ir::DR(1)}, {ir::R(2), ir::R(3)}).Predicate(ir::Pred(0)).Get(),
         {kLoad8, kLoad8b, kPreload8, kFlag8, "FRCP (8) r{DR1} <- r{S1} {MrfSrc(1)}",
          "FMUL (8) r{D} <- f{F}, r{S}, r{DR1}", kStore8}},
        // The maximum selects into S(0, 0), then moves it under the predicate.
        {"predicated maximum",
         8,
         ir::Op(SHADER_OPCODE_FMAX, {ir::DR(1, 0x3).Saturate()}, {ir::R(2), ir::R(3)})
             .Predicate(ir::Pred(0).Y().Neg())
             .Get(),
         {kLoad8, kLoad8b, kPreload8, "FCMPN (8) f{F} <- r{S}, r{S1} {ge}",
          "FSEL (8) r{S}.xy <- f{F}, r{S}, r{S1} {Sat0}", kFlag8,
          "FMOV (8) r{D}.xy <- f{F}.yyyy, r{S} {Inverse}", kStore8}},
        // Under the integer-source workaround the signed maximum's negate is the load's...
        {"signed maximum, integer-source workaround",
         8,
         Binary(SHADER_OPCODE_IMAX, ir::DR(1), ir::R(2).Neg(), ir::R(3)),
         {kLoad8, "MOV (8) r{S} <- -r{S}", kLoad8b, "ICMP (8) f{F} <- r{S}, r{S1} {ge}",
          "SEL (8) r{D} <- f{F}, r{S}, r{S1}", kStore8},
         kIntegerSourceWa},
        // ... and the unsigned one carries it on both.
        {"unsigned maximum, integer-source workaround",
         8,
         Binary(SHADER_OPCODE_UMAX, ir::DR(1), ir::R(2).Neg(), ir::R(3)),
         {kLoad8, kLoad8b, "UCMP (8) f{F} <- -r{S}, r{S1} {ge}",
          "USEL (8) r{D} <- f{F}, -r{S}, r{S1}", kStore8},
         kIntegerSourceWa},
        // The infinity workaround: the modifiers applied in place, the compare marked.
        {"equal under the infinity workaround",
         8,
         CmpOf(SHADER_OPCODE_FCMP, SHADER_COMPARISON_EQ, ir::DR(1), ir::R(2).Neg().X(), ir::R(3))
             .Get(),
         {kLoad8, kLoad8b, "FMOV (8) r{S} <- -r{S}.xxxx",
          "FCMP (8) f{F} <- r{S}, r{S1} {eq, InfWA}", "MOV_I (8) r{D} <- #0x0",
          "MOV_I (8) r{D} <- f{F}, #0xFFFFFFFF", kStore8},
         kInfinityWa},
        {"greater under the infinity workaround",
         8,
         CmpOf(SHADER_OPCODE_FCMP, SHADER_COMPARISON_GT, ir::DR(1), ir::R(2).Neg().X(), ir::R(3))
             .Get(),
         {kLoad8, kLoad8b, "FCMP (8) f{F} <- -r{S}.xxxx, r{S1} {gt}", "MOV_I (8) r{D} <- #0x0",
          "MOV_I (8) r{D} <- f{F}, #0xFFFFFFFF", kStore8},
         kInfinityWa},
        // Into the predicate register: the old predicate in, the flag write mask, the copy out.
        {"signed comparison into the predicate",
         8,
         CmpOf(SHADER_OPCODE_ICMP, SHADER_COMPARISON_LT, DPred(0x1), ir::R(2), ir::R(3)).Get(),
         {kLoad8, kLoad8b, kFlag8, "ICMP (8) f{F}.x <- r{S}, r{S1} {lt}",
          "COPYFLAG (8) f{P} <- f{F}"}},
        // Predicated into the predicate register: merged through registers, so that the
        // channels the predicate leaves alone keep their old value.
        {"predicated signed comparison into the predicate",
         8,
         CmpOf(SHADER_OPCODE_ICMP, SHADER_COMPARISON_LT, DPred(0x3), ir::R(2), ir::R(3))
             .Predicate(ir::Pred(0).Neg())
             .Get(),
         {kLoad8, kLoad8b, kFlag8, "MOV_I (8) r{D}.xy <- #0x0",
          "MOV_I (8) r{D}.xy <- f{F}, #0xFFFFFFFF", "ICMP (8) f{F} <- r{S}, r{S1} {lt}",
          "MOV_I (8) r{DR1}.xy <- #0x0", "MOV_I (8) r{DR1}.xy <- f{F}, #0xFFFFFFFF", kFlag8,
          "MOV (8) r{D}.xy <- f{F}, r{DR1} {Inverse}", "ICMP_I (8) f{F}.xy <- r{D}, #0x0 {ne}",
          "COPYFLAG (8) f{P} <- f{F}"}},
        // Into a temporary: 0, then all ones where the flag is set.
        {"unsigned comparison",
         8,
         CmpOf(SHADER_OPCODE_UCMP, SHADER_COMPARISON_NE, ir::DR(1), ir::R(2), ir::R(3)).Get(),
         {kLoad8, kLoad8b, "UCMP (8) f{F} <- r{S}, r{S1} {ne}", "MOV_I (8) r{D} <- #0x0",
          "MOV_I (8) r{D} <- f{F}, #0xFFFFFFFF", kStore8}},
        {"predicated unsigned comparison",
         8,
         CmpOf(SHADER_OPCODE_UCMP, SHADER_COMPARISON_NE, ir::DR(1, 0x6), ir::R(2), ir::R(3))
             .Predicate(ir::Pred(0).Z())
             .Get(),
         {kLoad8, kLoad8b, kPreload8, "UCMP (8) f{F} <- r{S}, r{S1} {ne}",
          "MOV_I (8) r{DR1}.yz <- #0x0", "MOV_I (8) r{DR1}.yz <- f{F}, #0xFFFFFFFF", kFlag8,
          "MOV (8) r{D}.yz <- f{F}.zzzz, r{DR1}", kStore8}},
    });
}

// The table is checked with the bit set and clear, so an instruction marked without the workaround
// fails just as one that is left unmarked with it.
TEST(CGen4ChannelParallelTwoSource, InfinityWorkaroundMarksOnlyTheComparisonsItNames)
{
    // Bit 0x10 marks the float comparisons equal, greater or equal, not equal and less or
    // equal; greater, less and the integer comparisons stay unmarked.
    const struct
    {
        SHADER_OPCODE op;
        SHADER_COMPARISON comparison;
        bool marked;
    } cases[] = {
        {SHADER_OPCODE_FCMP, SHADER_COMPARISON_EQ, true},
        {SHADER_OPCODE_FCMP, SHADER_COMPARISON_GE, true},
        {SHADER_OPCODE_FCMP, SHADER_COMPARISON_NE, true},
        {SHADER_OPCODE_FCMP, SHADER_COMPARISON_LE, true},
        {SHADER_OPCODE_FCMP, SHADER_COMPARISON_GT, false},
        {SHADER_OPCODE_FCMP, SHADER_COMPARISON_LT, false},
        {SHADER_OPCODE_ICMP, SHADER_COMPARISON_EQ, false},
        {SHADER_OPCODE_UCMP, SHADER_COMPARISON_LE, false},
    };
    for (const auto& c : cases)
    {
        // The cast makes both list elements int. With an int and an unsigned char in the braces,
        // the element type of the loop's initializer list could not be deduced and the loop would
        // not compile.
        for (unsigned char wa : {0, int(kInfinityWa)})
        {
            SCOPED_TRACE(testing::Message() << c.op << " " << c.comparison << " wa " << int(wa));
            TwoSource a(8, wa);
            ASSERT_NE(a.cp, nullptr);
            lirtest::LIRList list;
            // The sources are plain and the destination is whole on purpose, so nothing but the
            // two loads comes before the compare. A negated source would put an FMOV in front of
            // the compare for some comparisons under this workaround and move the compare to index
            // 3.
            ASSERT_EQ(
                a.cp->DecomposeBinarySIMDInstruction(
                    CmpOf(c.op, c.comparison, ir::DR(1), ir::R(2), ir::R(3)).Get(), list.get()),
                1u);
            // Must be fatal: the next statement indexes element 2.
            ASSERT_GE(list.size(), 3u);
            // The cast is unchecked and relies on the compare following the two loads directly. If
            // the handler ever places something between them, this index has to change too.
            const auto& compare = static_cast<const CGen4CPComparisonInstruction&>(*list[2]);
            EXPECT_EQ(compare.GetInfinityWorkaroundEnable(), c.marked && wa != 0);
        }
    }
}

// Covers the handlers for three and four sources and for vector products. In the compare-selects,
// sources 0 and 1 are compared, and sources 2 and 3 are chosen between, source 2 where the flag is
// set. The predicated form selects into D(1, 0) first, because F is still holding the compare
// result at that point.
TEST(CGen4ChannelParallelTwoSource, VectorProductSequences)
{
    const Handler ternary = &CP::DecomposeTernarySIMDInstruction;
    const Handler quaternary = &CP::DecomposeQuaternarySIMDInstruction;
    const Handler vector = &CP::DecomposeBinaryVectorInstruction;
    const std::string load8c = "COPYREG (8) r{S2} <- r{T4}";
    const std::string load8d = "COPYREG (8) r{S3} <- r{T5}";
    // In the homogeneous product the clamp sits only on the final add. Clamping the three-channel
    // part first would change the sum: 1.5 plus -1.0 is 0.5, but 1.5 clamped to 1.0 gives 0. The
    // cross product needs the same care, since its first product may be negative and is the addend
    // of the multiply-add. Its x channel comes out as a.y*b.z - a.z*b.y, the second term from the
    // negated multiply.
    ExpectDumps({
        {"float multiply-add",
         8,
         ir::Op(SHADER_OPCODE_FMAD, {ir::DR(1)}, {ir::R(2), ir::R(3), ir::R(4)}).Get(),
         {kLoad8, kLoad8b, load8c, "FMAD (8) r{D} <- r{S}, r{S1}, r{S2}", kStore8},
         0,
         ternary},
        {"signed multiply-add, integer-source workaround",
         8,
         ir::Op(SHADER_OPCODE_IMAD, {ir::DR(1)}, {ir::R(2), ir::R(3).Neg(), ir::R(4)}).Get(),
         {kLoad8, kLoad8b, "MOV (8) r{S1} <- -r{S1}", load8c, "MAD (8) r{D} <- r{S}, r{S1}, r{S2}",
          kStore8},
         kIntegerSourceWa,
         ternary},
        {"float compare-select",
         8,
         ir::Op(SHADER_OPCODE_FCMPSEL, {ir::DR(1)}, {ir::R(2), ir::R(3), ir::R(4), ir::R(5)})
             .Cmp(SHADER_COMPARISON_LT)
             .Get(),
         {kLoad8, kLoad8b, load8c, load8d, "FCMP (8) f{F} <- r{S}, r{S1} {lt}",
          "FSEL (8) r{D} <- f{F}, r{S2}, r{S3}", kStore8},
         0,
         quaternary},
        {"predicated signed compare-select",
         8,
         ir::Op(SHADER_OPCODE_ICMPSEL, {ir::DR(1)}, {ir::R(2), ir::R(3), ir::R(4), ir::R(5)})
             .Cmp(SHADER_COMPARISON_GE)
             .Predicate(ir::Pred(0).W().Neg())
             .Get(),
         {kLoad8, kLoad8b, load8c, load8d, kPreload8, "ICMP (8) f{F} <- r{S}, r{S1} {ge}",
          "SEL (8) r{DR1} <- f{F}, r{S2}, r{S3}", kFlag8,
          "FMOV (8) r{D} <- f{F}.wwww, r{DR1} {Inverse}", kStore8},
         0,
         quaternary},
        // Sources are loaded whole; the swizzle rides on the product.
        {"four-channel dot product",
         8,
         Binary(SHADER_OPCODE_FDP4, ir::DR(1), ir::R(2), ir::R(3).Swizzle(0x1B)),
         {kLoad8, kLoad8b, "FDP4 (8) r{D} <- r{S}, r{S1}.wzyx", kStore8},
         0,
         vector},
        // The homogeneous one adds source 1's w selector in all four channels.
        {"homogeneous dot product",
         8,
         Binary(SHADER_OPCODE_FDPH, ir::DR(1).Saturate(), ir::R(2), ir::R(3)),
         {kLoad8, kLoad8b, "FDP3 (8) r{D} <- r{S}, r{S1}",
          "FADD (8) r{D} <- r{D}, r{S1}.wwww {Sat0}", kStore8},
         0,
         vector},
        {"homogeneous dot product of .xyzx",
         8,
         Binary(SHADER_OPCODE_FDPH, ir::DR(1), ir::R(2), ir::R(3).Swizzle(0x24).Neg()),
         {kLoad8, kLoad8b, "FDP3 (8) r{D} <- r{S}, -r{S1}.xyzx",
          "FADD (8) r{D} <- r{D}, -r{S1}.xxxx", kStore8},
         0,
         vector},
        // The cross product: x, y, z without saturate on the product, w = 1.0.
        {"saturated cross product",
         8,
         Binary(SHADER_OPCODE_FCRS, ir::DR(1).Saturate(), ir::R(2), ir::R(3)),
         {kLoad8, kLoad8b, "FMUL (8) r{D}.xyz <- r{S}.zxyw, -r{S1}.yzxw",
          "FMAD (8) r{D}.xyz <- r{S}.yzxw, r{S1}.zxyw, r{D} {Sat0}",
          "MOV_I (8) r{D}.w <- #0x3F800000 {Sat0}", kStore8},
         0,
         vector},
        {"cross product into w",
         8,
         Binary(SHADER_OPCODE_FCRS, ir::DR(1, 0x8), ir::R(2), ir::R(3)),
         {kLoad8, kLoad8b, kPreload8, "FMUL (8) r{D}._ <- r{S}.zxyw, -r{S1}.yzxw",
          "FMAD (8) r{D}._ <- r{S}.yzxw, r{S1}.zxyw, r{D}", "MOV_I (8) r{D}.w <- #0x3F800000",
          kStore8},
         0,
         vector},
        {"predicated three-channel dot product",
         8,
         ir::Op(SHADER_OPCODE_FDP3, {ir::DR(1)}, {ir::R(2), ir::R(3)}).Predicate(ir::Pred(0)).Get(),
         {kLoad8, kLoad8b, kPreload8, kFlag8, "FDP3 (8) r{D} <- f{F}, r{S}, r{S1}", kStore8},
         0,
         vector},
    });
}

// Fixes what a refusal leaves behind as well as its return value, because the handlers differ:
// some refuse before appending anything, others after their loads.
TEST(CGen4ChannelParallelTwoSource, ForwardersAndRefusals)
{
    // One decomposer serves every call of this test. That the forwarded and the direct text can be
    // equal also shows that a call does not shift the registers used by the next one.
    TwoSource a;
    ASSERT_NE(a.cp, nullptr);
    // The math forwarder takes no clamp; the power gives what the two-source handler gives.
    lirtest::LIRList refused;
    EXPECT_EQ(a.cp->DecomposeMathInstruction(
                  ir::Op(SHADER_OPCODE_CLAMP, {ir::DR(1)}, {ir::R(2), ir::R(3), ir::R(4)}).Get(),
                  refused.get()),
              2u);
    EXPECT_EQ(refused.size(), 0u);
    const std::pair<Handler, CShaderInstruction> forwarded[] = {
        {&CP::DecomposeMathInstruction,
         Binary(SHADER_OPCODE_FPOW, ir::DR(1, 0x3), ir::R(2), ir::R(3))},
        {&CP::DecomposeMinMaxInstruction,
         Binary(SHADER_OPCODE_FMIN, ir::DR(1), ir::R(2), ir::R(3))},
    };
    for (const auto& [handler, instruction] : forwarded)
    {
        lirtest::LIRList through;
        lirtest::LIRList direct;
        EXPECT_EQ((a.cp->*handler)(instruction, through.get()), 1u);
        EXPECT_EQ(a.cp->DecomposeBinarySIMDInstruction(instruction, direct.get()), 1u);
        EXPECT_EQ(through.Lines(), direct.Lines());
        // Two empty lists would compare equal, so the forwarded one must also hold something.
        EXPECT_GT(through.size(), 0u);
    }
    // The math forwarder reaches the one-source handler too.
    lirtest::LIRList sine;
    EXPECT_EQ(a.cp->DecomposeMathInstruction(
                  ir::Op(SHADER_OPCODE_FSIN, {ir::DR(1)}, {ir::R(2)}).Get(), sine.get()),
              1u);
    EXPECT_EQ(sine.size(), 3u);
    // The two-source handler refuses another opcode after the loads and the predicate; the
    // vector one before anything.
    lirtest::LIRList other;
    // The predicate is there to show where the refusal happens. With it, the preload and the flag
    // copy appear in the list, which proves that the opcode is looked at only after all four
    // preparing instructions.
    EXPECT_EQ(a.cp->DecomposeBinarySIMDInstruction(
                  ir::Op(SHADER_OPCODE_FSGN, {ir::DR(1)}, {ir::R(2), ir::R(3)})
                      .Predicate(ir::Pred(0))
                      .Get(),
                  other.get()),
              2u);
    EXPECT_EQ(other.Lines(),
              (std::vector<std::string>{Named(kLoad8, a.t()), Named(kLoad8b, a.t()),
                                        Named(kPreload8, a.t()), Named(kFlag8, a.t())}));
    lirtest::LIRList none;
    EXPECT_EQ(a.cp->DecomposeBinaryVectorInstruction(
                  Binary(SHADER_OPCODE_FADD, ir::DR(1), ir::R(2), ir::R(3)), none.get()),
              2u);
    EXPECT_EQ(none.size(), 0u);
    // Reuses the list that was just found empty, so the count checked next belongs to this call
    // alone.
    EXPECT_EQ(a.cp->DecomposeTernarySIMDInstruction(
                  ir::Op(SHADER_OPCODE_CLAMP, {ir::DR(1)}, {ir::R(2), ir::R(3), ir::R(4)}).Get(),
                  none.get()),
              2u);
    EXPECT_EQ(none.size(), 3u); // the multiply-add refuses after its three loads
}

namespace
{
// Copies the bit pattern, which is the defined way to reinterpret it; a cast would convert the
// value instead. It is used for 0x7FC00000, a quiet NaN in IEEE single precision.
float Bits(uint32_t bits)
{
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Vertex h's state: temporaries 2 and 4 hold float edge values (signed zeros, infinities, NaN,
// equal values), 3 and 5 integer words (the extremes, equal ones, shift counts), 6 and 7 plain
// finite floats; the predicate differs per vertex.
gfxtest::CShaderEvaluator EdgeState(unsigned int h)
{
    gfxtest::CShaderEvaluator v;
    const float inf = std::numeric_limits<float>::infinity();
    for (unsigned int n = 0; n < 8; ++n)
    {
        // A different value for each register, channel and vertex, so that a misplaced read or
        // write shows up. Register 1 of vertex 0 holds 10.25, 11.5, 12.75 and 13.125, and of
        // vertex 1 it holds 110.25 and so on. The fractions are exact in binary. Only registers 0
        // and 1 keep these values; 1 is the usual destination and 0 has to stay untouched.
        const float b = float(10 * n + 100 * h);
        v.SetTemporary(n, SEvalVec4::Floats(b + 0.25f, b + 1.5f, b + 2.75f, b + 3.125f));
    }
    // Registers 2 and 4 are paired channel by channel. For vertex 0 that gives -0 against +0,
    // infinity against 3, NaN against 1 and the tie 2.5 against 2.5. The other state adds equal
    // negative infinities and puts the NaN on the other side, since minimum, maximum and
    // comparisons may depend on which operand is NaN.
    v.SetTemporary(2, h == 0 ? SEvalVec4::Floats(-0.0f, inf, Bits(0x7FC00000), 2.5f)
                             : SEvalVec4::Floats(0.0f, -inf, -1.75f, 0.375f));
    v.SetTemporary(4, h == 0 ? SEvalVec4::Floats(0.0f, 3.0f, 1.0f, 2.5f)
                             : SEvalVec4::Floats(-0.0f, -inf, Bits(0x7FC00000), -4.0f));
    // The words separate signed from unsigned behaviour: -7 against 3 is less as a signed number
    // but greater as an unsigned one (0xFFFFFFF9). INT32_MIN has no positive counterpart in 32
    // bits, so negating it probes the wrap, and 5 against 5 gives the tie.
    v.SetTemporary(3, h == 0 ? SEvalVec4::Ints(-7, INT32_MIN, 5, -1)
                             : SEvalVec4::Ints(0, INT32_MAX, 123456789, 33));
    v.SetTemporary(5, h == 0 ? SEvalVec4::Ints(3, 1, 5, 31) : SEvalVec4::Ints(0, -1, 2, 4));
    // Small values with few significant bits, whose products and sums are exact in single
    // precision. The vector products can therefore be compared bit for bit, whatever the order of
    // their intermediate steps.
    v.SetTemporary(6, h == 0 ? SEvalVec4::Floats(0.5f, -2.0f, 4.0f, 0.25f)
                             : SEvalVec4::Floats(-3.0f, 8.0f, 0.125f, 1.5f));
    v.SetTemporary(7, h == 0 ? SEvalVec4::Floats(2.0f, 0.5f, -1.0f, 3.0f)
                             : SEvalVec4::Floats(1.0f, -0.25f, 6.0f, -2.0f));
    // All ones means set. Channels x, y and w differ between the two states, which exposes a
    // predicate taken from the wrong vertex. Channel z is set in both, so the form predicated on
    // inverted z expects its destination to keep the old value.
    v.SetPredicate(h == 0 ? SEvalVec4::Ints(-1, 0, -1, 0) : SEvalVec4::Ints(0, -1, -1, -1));
    return v;
}

// Within a relative `tolerance` (an absolute one near zero), NaN matching NaN.
bool Near(const SEvalVec4& x, const SEvalVec4& y, float tolerance)
{
    for (unsigned int c = 0; c < 4; ++c)
    {
        const float p = x.F(c);
        const float q = y.F(c);
        // The equality test is needed besides the tolerance because the difference of two equal
        // infinities is NaN, which fails every <=. The slack is scaled by y with a floor of 1: at
        // tolerance 1e-6, an expected 200 allows about 2e-4 and an expected 0.01 allows 1e-6.
        const bool same = (std::isnan(p) && std::isnan(q)) || p == q ||
                          std::fabs(p - q) <= tolerance * std::fmax(1.0f, std::fabs(q));
        if (!same)
        {
            return false;
        }
    }
    return true;
}

// The handler's LIR run from every vertex's state against the IR evaluator's run: every
// temporary and the predicate of every vertex, bit for bit (or Near when `near`).
void ExpectMeaning(unsigned int executionSize, unsigned char wa,
                   const CShaderInstruction& instruction, Handler handler, bool near = false)
{
    // Decomposes one instruction, builds a graph from the list, and runs it once for all vertices
    // together. The shader IR then runs one vertex at a time from the same starting states, and
    // the two results are compared per vertex.
    TwoSource a(executionSize, wa);
    ASSERT_NE(a.cp, nullptr);
    lirtest::BuiltGraph b;
    ASSERT_EQ((a.cp->*handler)(instruction, b.list.get()), 1u);
    b.Build();
    ASSERT_EQ(b.result, 1u);
    std::vector<gfxtest::CShaderEvaluator> states;
    const unsigned int vertices = a.binder.Vertices();
    for (unsigned int h = 0; h < vertices; ++h)
    {
        // All states are appended before any address is taken. A later push_back could reallocate
        // the vector and leave the pointers given to Bind dangling.
        states.push_back(EdgeState(h));
    }
    lirtest::CLIREvaluator e(executionSize);
    // Hands over the first and the last state. With a single vertex both pointers name the same
    // state.
    a.binder.Bind({&states[0], &states[vertices - 1]}, e);
    // On failure the message includes the evaluator's error and the LIR text, since the
    // instruction alone does not show which generated step could not be run.
    ASSERT_TRUE(e.Run(*b.graph)) << e.Error() << "\n" << lirtest::DumpList(*b.list.get());
    for (unsigned int h = 0; h < vertices; ++h)
    {
        SCOPED_TRACE(h);
        const gfxtest::SEvalResult ir = states[h].Run({instruction});
        ASSERT_TRUE(ir.ok) << ir.error;
        for (unsigned int n = 0; n < 8; ++n)
        {
            // Reads back all eight temporaries and not only the destination, so a sequence that
            // overwrites a source or an unrelated register fails too. The predicate is checked
            // below for the same reason, also when the instruction does not write it.
            const SEvalVec4 lir = a.binder.Temporary(e, n, h);
            EXPECT_TRUE(near ? Near(lir, ir.Temporary(n), 1e-6f) : lir == ir.Temporary(n))
                << "r" << n << ": " << lir << " against " << ir.Temporary(n) << "\n"
                << lirtest::DumpList(*b.list.get());
        }
        EXPECT_EQ(a.binder.Predicate(e, h), ir.predicate) << lirtest::DumpList(*b.list.get());
    }
}

// The destination forms: whole; partial and saturated; predicated and saturated; inversely
// predicated through a replicated channel and partial.
struct SForm
{
    // One way of writing a result, combined by the tests with many opcodes and operands. The
    // inverse member counts only when predicated is set.
    const char* name;
    ir::SDestination destination;
    bool predicated;
    bool inverse;

    // Adds the form's predicate to a builder and leaves it alone for unpredicated forms. It
    // changes its argument, so callers build a new instruction for each form. The inverse case
    // uses the z channel for all four channels, which exercises the replicated predicate together
    // with the inversion.
    void Predicate(ir::CIns& instruction) const
    {
        if (predicated)
        {
            instruction.Predicate(inverse ? ir::Pred(0).Z().Neg() : ir::Pred(0));
        }
    }
};

// Built on the first call and kept for the whole run, so the returned reference stays valid. Mask
// 0xD is x, z and w, leaving a gap at y; 0x6 is y and z, leaving out both ends.
const std::vector<SForm>& Forms()
{
    static const std::vector<SForm> forms = {
        {"whole", ir::DR(1), false, false},
        {"partial saturated", ir::DR(1, 0xD).Saturate(), false, false},
        {"predicated saturated", ir::DR(1).Saturate(), true, false},
        {"inversely predicated partial", ir::DR(1, 0x6), true, true},
    };
    return forms;
}

// The forms of a comparison, whose result is a channel mask: no saturate.
const std::vector<SForm>& CompareForms()
{
    static const std::vector<SForm> forms = {
        {"whole", ir::DR(1), false, false},
        {"partial", ir::DR(1, 0xD), false, false},
        {"predicated", ir::DR(1), true, false},
        {"inversely predicated partial", ir::DR(1, 0x6), true, true},
    };
    return forms;
}

// Both execution sizes, each workaround bit alone and none.
template <class F> void ForEachSetting(F check)
{
    // Gives six settings in all: two execution sizes times three workaround values. The two bits
    // are never set together here.
    for (unsigned int executionSize : {8u, 4u})
    {
        for (unsigned char wa : {0, int(kIntegerSourceWa), int(kInfinityWa)})
        {
            SCOPED_TRACE(testing::Message()
                         << "execution size " << executionSize << ", wa " << int(wa));
            check(executionSize, wa);
        }
    }
}
} // namespace

// Runs the generated sequences and compares results, where the sequence tests above compare only
// text. A change that alters the instructions but keeps their meaning fails there and passes here.
TEST(CGen4ChannelParallelTwoSource, TwoSourceKeepsTheIRMeaning)
{
    // Floats between the edge values of r2 and r4 (ties, signed zeros, NaN, infinities); words
    // between r3 and r5 (shift counts up to 33).
    const SHADER_OPCODE floats[] = {SHADER_OPCODE_FADD, SHADER_OPCODE_FMUL, SHADER_OPCODE_FMAX,
                                    SHADER_OPCODE_FMIN};
    const SHADER_OPCODE words[] = {SHADER_OPCODE_IADD, SHADER_OPCODE_AND,  SHADER_OPCODE_OR,
                                   SHADER_OPCODE_ISHR, SHADER_OPCODE_SHL,  SHADER_OPCODE_USHR,
                                   SHADER_OPCODE_XOR,  SHADER_OPCODE_IMAX, SHADER_OPCODE_IMIN,
                                   SHADER_OPCODE_UMAX, SHADER_OPCODE_UMIN};
    ForEachSetting(
        [&](unsigned int executionSize, unsigned char wa)
        {
            for (const SForm& f : Forms())
            {
                SCOPED_TRACE(f.name);
                auto check =
                    [&](SHADER_OPCODE op, const ir::SOperand& x, const ir::SOperand& y, bool near)
                {
                    SCOPED_TRACE(testing::Message() << "opcode " << op);
                    ir::CIns instruction = ir::Op(op, {f.destination}, {x, y});
                    // The builder is made anew for each check because the form may add a predicate
                    // to it; Get is called only after that.
                    f.Predicate(instruction);
                    ExpectMeaning(executionSize, wa, instruction.Get(),
                                  &CP::DecomposeBinarySIMDInstruction, near);
                };
                for (SHADER_OPCODE op : floats)
                {
                    check(op, ir::R(2), ir::R(4), false);
                    // Swaps the operands and adds modifiers, so other channels meet. For vertex 0,
                    // r4 reversed and negated is (-2.5, -1, -3, -0) and the absolute r2 is (0,
                    // infinity, NaN, 2.5).
                    check(op, ir::R(4).Neg().Swizzle(0x1B), ir::R(2).Abs(), false);
                }
                for (SHADER_OPCODE op : words)
                {
                    check(op, ir::R(3), ir::R(5), false);
                    // 0x4E selects .zwxy, so the second operand, which is the count in the shifts,
                    // becomes (5, -1, -7, INT32_MIN) for vertex 0. Counts outside 0 to 31 must
                    // therefore behave as they do in the IR evaluator.
                    check(op, ir::R(5).Neg(), ir::R(3).Swizzle(0x4E), false);
                }
                // Division and power round differently from the IR's one-step forms.
                check(SHADER_OPCODE_FDIV, ir::R(6).Neg(), ir::R(7).Swizzle(0x93).Abs(), true);
                // The division is a reciprocal followed by a multiply, so it rounds twice. The
                // special values still have to agree: -0 / 0 is NaN in one step, and -0 times the
                // reciprocal of 0, an infinity, is NaN as well.
                check(SHADER_OPCODE_FDIV, ir::R(2), ir::R(4), true);
                // The absolute value keeps the base positive, as r6 has negative entries and no
                // zero. A negative base with a fractional exponent, such as -2 to the 0.5, has no
                // real result.
                check(SHADER_OPCODE_FPOW, ir::R(6).Abs(), ir::R(7), true);
            }
        });
}

// For each of the six settings, all six comparisons run with four operand pairs and twelve
// destinations: four forms into a temporary and eight into the predicate register. That makes 1728
// runs of ExpectMeaning, so another case in any of the inner lists multiplies the cost.
TEST(CGen4ChannelParallelTwoSource, ComparisonsKeepTheIRMeaning)
{
    const SHADER_COMPARISON comparisons[] = {SHADER_COMPARISON_GT, SHADER_COMPARISON_EQ,
                                             SHADER_COMPARISON_GE, SHADER_COMPARISON_LT,
                                             SHADER_COMPARISON_NE, SHADER_COMPARISON_LE};
    ForEachSetting(
        [&](unsigned int executionSize, unsigned char wa)
        {
            for (SHADER_COMPARISON comparison : comparisons)
            {
                SCOPED_TRACE(testing::Message() << "comparison " << comparison);
                // The pairs aim at different traps. In the second one, r2.x of vertex 0 is -0,
                // which the negate turns into +0 to meet the zero in r4. In the last one,
                // 0xFFFFFFF9 is compared with 31 and must count as the larger, as the words are
                // unsigned.
                struct Case
                {
                    SHADER_OPCODE op;
                    ir::SOperand x;
                    ir::SOperand y;
                } const cases[] = {
                    {SHADER_OPCODE_FCMP, ir::R(2), ir::R(4)},
                    {SHADER_OPCODE_FCMP, ir::R(2).Neg().X(), ir::R(4).Abs()},
                    {SHADER_OPCODE_ICMP, ir::R(3).Neg(), ir::R(5)},
                    {SHADER_OPCODE_UCMP, ir::R(3), ir::R(5).Swizzle(0x1B)},
                };
                for (const Case& c : cases)
                {
                    SCOPED_TRACE(testing::Message() << "opcode " << c.op);
                    for (const SForm& f : CompareForms())
                    {
                        SCOPED_TRACE(f.name);
                        ir::CIns into = CmpOf(c.op, comparison, f.destination, c.x, c.y);
                        f.Predicate(into);
                        ExpectMeaning(executionSize, wa, into.Get(),
                                      &CP::DecomposeBinarySIMDInstruction);
                    }
                    // Into the predicate register, whole and partial, plain and predicated
                    // (by itself, through a replicated channel and inverted).
                    for (uint32_t mask : {0xFu, 0x5u})
                    {
                        // Only the name and the predicate of the form are used here; the
                        // destination comes from the mask. In the predicated forms the predicate
                        // register is guard, old value and destination at once, so a sequence that
                        // writes it too early would lose the channels that have to be kept.
                        for (const SForm& f : CompareForms())
                        {
                            SCOPED_TRACE(testing::Message() << "predicate " << mask << f.name);
                            ir::CIns into = CmpOf(c.op, comparison, DPred(mask), c.x, c.y);
                            f.Predicate(into);
                            ExpectMeaning(executionSize, wa, into.Get(),
                                          &CP::DecomposeBinarySIMDInstruction);
                        }
                    }
                }
            }
        });
}

TEST(CGen4ChannelParallelTwoSource, MultiplyAddCompareSelectAndProductsKeepTheIRMeaning)
{
    ForEachSetting(
        [&](unsigned int executionSize, unsigned char wa)
        {
            for (const SForm& f : Forms())
            {
                SCOPED_TRACE(f.name);
                // Takes the builder by value, so adding the form's predicate changes only this
                // copy. Every call here leaves near at false, which asks for bit-exact results.
                auto check = [&](ir::CIns instruction, Handler handler, bool near = false)
                {
                    SCOPED_TRACE(testing::Message()
                                 << "opcode " << instruction.Get().GetHeader().GetOpcode());
                    f.Predicate(instruction);
                    ExpectMeaning(executionSize, wa, instruction.Get(), handler, near);
                };
                const Handler ternary = &CP::DecomposeTernarySIMDInstruction;
                check(ir::Op(SHADER_OPCODE_FMAD, {f.destination},
                             {ir::R(6).Neg(), ir::R(7).Swizzle(0x1B), ir::R(2).Abs()}),
                      ternary);
                check(ir::Op(SHADER_OPCODE_IMAD, {f.destination},
                             {ir::R(3), ir::R(5).Neg(), ir::R(3).Abs()}),
                      ternary);
                // r5 is both the second and the third source, which checks that one register can
                // be loaded into two source slots.
                check(ir::Op(SHADER_OPCODE_UMAD, {f.destination},
                             {ir::R(3).Swizzle(0x4E), ir::R(5), ir::R(5)}),
                      ternary);
                const Handler quaternary = &CP::DecomposeQuaternarySIMDInstruction;
                check(ir::Op(SHADER_OPCODE_FCMPSEL, {f.destination},
                             {ir::R(2), ir::R(4).Neg(), ir::R(6), ir::R(7).Abs()})
                          .Cmp(SHADER_COMPARISON_LT),
                      quaternary);
                // The compared registers are also the selected ones, with different modifiers. For
                // vertex 0 in x, -r3 is 7, which is not less than 3 in r5, so the result is the
                // plain r3, -7. Modifiers leaking between the compare and the select would give
                // another value.
                check(ir::Op(SHADER_OPCODE_ICMPSEL, {f.destination},
                             {ir::R(3).Neg(), ir::R(5), ir::R(3), ir::R(5).Neg()})
                          .Cmp(SHADER_COMPARISON_GE),
                      quaternary);
                check(ir::Op(SHADER_OPCODE_UCMPSEL, {f.destination},
                             {ir::R(3), ir::R(5).Swizzle(0x1B), ir::R(6), ir::R(7)})
                          .Cmp(SHADER_COMPARISON_NE),
                      quaternary);
                const Handler vector = &CP::DecomposeBinaryVectorInstruction;
                for (SHADER_OPCODE op : {SHADER_OPCODE_FDP2, SHADER_OPCODE_FDP3, SHADER_OPCODE_FDP4,
                                         SHADER_OPCODE_FDPH})
                {
                    // Traced for the homogeneous product and vertex 0: -r6 is (-0.5, 2, -4) in x,
                    // y and z, and r7 reversed is (3, -1, 0.5, 2). The three products add up to
                    // -1.5 - 2 - 2 = -5.5, and the w selector, here r7.x, adds 2 for a result of
                    // -3.5.
                    check(ir::Op(op, {f.destination}, {ir::R(6).Neg(), ir::R(7).Swizzle(0x1B)}),
                          vector);
                    check(ir::Op(op, {f.destination}, {ir::R(7).Abs(), ir::R(6).Swizzle(0x24)}),
                          vector);
                }
                // For vertex 0 the product of (0.5, -2, 4) and (2, 0.5, -1) is (0, 8.5, 4.25),
                // with 1.0 in w. The saturated forms clamp y and z to 1.
                check(ir::Op(SHADER_OPCODE_FCRS, {f.destination}, {ir::R(6), ir::R(7)}), vector);
                check(ir::Op(SHADER_OPCODE_FCRS, {f.destination},
                             {ir::R(7).Neg().Swizzle(0x4E), ir::R(6).Abs()}),
                      vector);
            }
        });
}

// Repeats each decomposition with its allocations failing one after another. The cases are chosen
// so that the longer paths of each handler are reached: joins and splits, predicate merges, the
// workaround's in-place moves and the two forwarders.
TEST(CGen4ChannelParallelTwoSource, EveryAllocationFailureGivesEightAndKeepsWhatWasAppended)
{
    const Handler binary = &CP::DecomposeBinarySIMDInstruction;
    struct Case
    {
        unsigned int executionSize;
        unsigned char wa;
        CShaderInstruction instruction;
        Handler handler;
    } const cases[] = {
        {4, 0, Binary(SHADER_OPCODE_FPOW, ir::DR(1, 0x3), ir::R(2), ir::R(3)), binary},
        {4, 0,
         ir::Op(SHADER_OPCODE_FDIV, {ir::DR(1)}, {ir::R(2), ir::R(3)}).Predicate(ir::Pred(0)).Get(),
         binary},
        {8, 0,
         ir::Op(SHADER_OPCODE_FMAX, {ir::DR(1)}, {ir::R(2), ir::R(3)}).Predicate(ir::Pred(0)).Get(),
         binary},
        {8, kInfinityWa,
         CmpOf(SHADER_OPCODE_FCMP, SHADER_COMPARISON_EQ, ir::DR(1, 0x3), ir::R(2).Neg(),
               ir::R(3).Abs())
             .Predicate(ir::Pred(0))
             .Get(),
         binary},
        {8, 0,
         CmpOf(SHADER_OPCODE_ICMP, SHADER_COMPARISON_LT, DPred(0x1), ir::R(2), ir::R(3)).Get(),
         binary},
        {8, 0,
         CmpOf(SHADER_OPCODE_ICMP, SHADER_COMPARISON_LT, DPred(0x3), ir::R(2), ir::R(3))
             .Predicate(ir::Pred(0))
             .Get(),
         binary},
        {8, 0, Binary(SHADER_OPCODE_FMIN, ir::DR(1), ir::R(2), ir::R(3)),
         &CP::DecomposeMinMaxInstruction},
        {8, 0, Binary(SHADER_OPCODE_FPOW, ir::DR(1), ir::R(2), ir::R(3)),
         &CP::DecomposeMathInstruction},
        {8, 0,
         ir::Op(SHADER_OPCODE_FMAD, {ir::DR(1, 0x3)}, {ir::R(2), ir::R(3), ir::R(4)})
             .Predicate(ir::Pred(0))
             .Get(),
         &CP::DecomposeTernarySIMDInstruction},
        {8, 0,
         ir::Op(SHADER_OPCODE_UCMPSEL, {ir::DR(1)}, {ir::R(2), ir::R(3), ir::R(4), ir::R(5)})
             .Cmp(SHADER_COMPARISON_LT)
             .Predicate(ir::Pred(0))
             .Get(),
         &CP::DecomposeQuaternarySIMDInstruction},
        {8, 0,
         ir::Op(SHADER_OPCODE_FDPH, {ir::DR(1, 0x3)}, {ir::R(2), ir::R(3)})
             .Predicate(ir::Pred(0))
             .Get(),
         &CP::DecomposeBinaryVectorInstruction},
        {8, 0,
         ir::Op(SHADER_OPCODE_FCRS, {ir::DR(1, 0x9).Saturate()}, {ir::R(2), ir::R(3)})
             .Predicate(ir::Pred(0))
             .Get(),
         &CP::DecomposeBinaryVectorInstruction},
    };
    for (const Case& c : cases)
    {
        // The full text from an undisturbed run. It is compared unresolved with the text of other
        // decomposers, which relies on equal settings giving equal register numbers in each new
        // table.
        std::vector<std::string> complete;
        {
            TwoSource a(c.executionSize, c.wa);
            ASSERT_NE(a.cp, nullptr);
            lirtest::LIRList list;
            ASSERT_EQ((a.cp->*c.handler)(c.instruction, list.get()), 1u);
            complete = list.Lines();
        }
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                // The fixture and the list are made before Arm, so only allocations of the handler
                // itself can be made to fail, not those of the setup.
                TwoSource a(c.executionSize, c.wa);
                ASSERT_NE(a.cp, nullptr);
                lirtest::LIRList list;
                p.Arm();
                const RETVAL result = (a.cp->*c.handler)(c.instruction, list.get());
                // Disarmed directly after the call, because Lines and the checks below allocate
                // memory themselves. The returned flag tells whether the failure really struck; if
                // the handler finished without reaching it, the result must be 1.
                const bool failed = p.Disarm();
                EXPECT_EQ(result, failed ? 8u : 1u);
                const std::vector<std::string> lines = list.Lines();
                // Must be fatal, since the three-iterator std::equal below assumes that complete
                // is at least as long as lines.
                ASSERT_LE(lines.size(), complete.size());
                // The list must be a prefix of the full sequence: instructions appended before the
                // failure stay in place, and nothing follows the point where it struck.
                EXPECT_TRUE(std::equal(lines.begin(), lines.end(), complete.begin()));
                if (failed)
                {
                    // Strictly shorter, so a failure can never be reported together with a
                    // finished sequence.
                    EXPECT_LT(lines.size(), complete.size());
                }
            });
    }
}

namespace
{
// A family-3 decomposer whose forwarding targets only record that they were called.
class CRecordingDecomposer final : public CGen4_0ChannelParallelShaderDecomposer
{
public:
    using CGen4_0ChannelParallelShaderDecomposer::CGen4_0ChannelParallelShaderDecomposer;
    // Name of the last handler reached, or empty when none was. The test clears it before each
    // call.
    std::string called;

// Stringizing the parameter keeps the recorded text identical to the name of the overridden
// method. The override keyword makes the build fail if the base signature changes, where otherwise
// a mere overload would be defined and nothing recorded.
#define GEN4_RECORDING_HANDLER(Name)                                                               \
    RETVAL Name(const CShaderInstruction&, CGen4LIRInstructionList*) override                      \
    {                                                                                              \
        called = #Name;                                                                            \
        return 1;                                                                                  \
    }
    // These seven are the handlers named in the routing table of the test below. A target without
    // an entry here would run its real decomposition and leave the record empty.
    GEN4_RECORDING_HANDLER(DecomposeInvTrigSIMDInstruction)
    GEN4_RECORDING_HANDLER(DecomposeUnarySIMDInstruction)
    GEN4_RECORDING_HANDLER(DecomposeBinarySIMDInstruction)
    GEN4_RECORDING_HANDLER(DecomposeFSINCOSInstruction)
    GEN4_RECORDING_HANDLER(DecomposeUnaryTwoLValueInstruction)
    GEN4_RECORDING_HANDLER(DecomposeUnaryFTANInstruction)
    GEN4_RECORDING_HANDLER(DecomposeBinaryTwoLValueInstruction)
#undef GEN4_RECORDING_HANDLER

protected:
    // With a protected destructor the object can be neither a local variable nor deleted directly
    // by the test, so its lifetime has to go through the reference count.
    ~CRecordingDecomposer() override = default;
};
} // namespace

TEST(CGen4ChannelParallelTwoSource, MathForwarderRoutesEveryOpcodeOfItsTable)
{
    // Opcodes are given as numbers so that they line up with the plain counting loop below. No
    // number appears in two rows, and the rows hold 18 opcodes in total; the remaining 148 of the
    // 166 tried must be refused.
    const std::pair<std::vector<unsigned int>, std::string> table[] = {
        {{8, 9, 10}, "DecomposeInvTrigSIMDInstruction"},
        {{12, 19, 20, 23, 24, 38, 43, 45, 48}, "DecomposeUnarySIMDInstruction"},
        {{37}, "DecomposeBinarySIMDInstruction"},
        {{46}, "DecomposeFSINCOSInstruction"},
        {{47}, "DecomposeUnaryTwoLValueInstruction"},
        {{49}, "DecomposeUnaryFTANInstruction"},
        {{53, 59}, "DecomposeBinaryTwoLValueInstruction"},
    };
    lirtest::CStageOwnerDecomposer owner(8);
    lirtest::CChannelParallelBinder binder(TwoSource::Layout(8), &owner);
    // Constructed directly because CP::Create cannot produce this test class. The owner and the
    // binder are declared first, so they are still alive when Delete releases the object at the
    // end.
    CRecordingDecomposer* recording =
        new CRecordingDecomposer(nullptr, PLATFORM{10, 3, 3}, 8, &owner, binder.Table());
    ASSERT_NE(recording, nullptr);
    recording->Acquire(); // the creator's reference, which Delete releases
    // The calls go through the base type, so a recording override is reached only by virtual
    // dispatch from the forwarder.
    CP* cp = recording;
    // Shared by all 166 calls. The recorders append nothing, so the final check for an empty list
    // shows that the forwarder adds nothing of its own, whether it routes or refuses.
    lirtest::LIRList list;
    for (unsigned int op = 0; op < 166; ++op)
    {
        SCOPED_TRACE(op);
        // Stays empty for an opcode that no row lists, and that stands for a refusal: the result
        // must then be 2 and no handler may have been recorded.
        std::string expected;
        for (const auto& [opcodes, handler] : table)
        {
            if (std::find(opcodes.begin(), opcodes.end(), op) != opcodes.end())
            {
                expected = handler;
            }
        }
        // Without this, a refused opcode would still show the handler of the opcode before it.
        recording->called.clear();
        // Every opcode gets the same operands, one destination and one source, even where the real
        // instruction takes more. That is enough because routing is all that is tested and the
        // recorders ignore the instruction.
        const RETVAL result = cp->DecomposeMathInstruction(
            ir::CIns(static_cast<SHADER_OPCODE>(op)).D(ir::DR(1)).S(ir::R(2)).Get(), list.get());
        EXPECT_EQ(result, expected.empty() ? 2u : 1u);
        EXPECT_EQ(recording->called, expected);
    }
    EXPECT_EQ(list.size(), 0u);
    CP::Delete(cp);
}
