// Tests of the channel-parallel ALU instruction as far as it is built: the families Create
// accepts, the operand layouts by opcode group (the flag sources of predicated forms and
// selects, the register size of the move, math and power destinations, the flag destinations of
// the emulated and rounding forms), the refused opcodes, the modifiers and the answers the
// passes ask.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;

// Drives CGen4CPALUInstruction from the outside: instructions come from Create or from lirtest
// descriptions, and the checks read back operand counts, modifiers, arity classes, immediate
// opcodes, live-range answers and the bytes of the value-numbering key. Result codes carry the
// outcome: 1 is success, 2 a refusal by opcode, 8 a refused family or a failed allocation. An
// instruction received through a raw pointer has to go back through Delete, while lirtest::Ref
// holds the others. The two allocation tests repeat a single call with failures injected and
// expect a null output whenever the result is 8.
TEST(CGen4CPALUInstruction, FamiliesAndLayouts)
{
    struct Case
    {
        unsigned int family;
        unsigned int opcode;
        unsigned int size;
        bool predicated;
        RETVAL result;
        // flag sources, register sources, immediates, flag destinations, register destinations,
        // size of register destination 0
        unsigned int shape[6];
    };
    // The size argument normally becomes the size of register destination 0, as in the row for
    // opcode 0, where 3 gives 3. Opcode 13 is the exception here: it is created with size 1 and
    // still reports 10. Refused rows leave the shape empty because the loop stops before reading
    // it.
    const Case cases[] = {
        {2, 53, 1, false, 8, {}},
        {8, 53, 1, false, 8, {}},
        {5, 53, 1, false, 1, {0, 2, 0, 0, 1, 1}},
        {7, 53, 1, true, 1, {1, 2, 0, 0, 1, 1}},
        {7, 7, 1, false, 1, {0, 1, 0, 0, 1, 1}},
        {7, 0, 3, true, 1, {1, 0, 1, 0, 1, 3}},
        {7, 9, 2, false, 1, {0, 1, 0, 0, 1, 2}},
        {7, 10, 2, false, 1, {0, 1, 0, 0, 1, 2}},
        {7, 13, 1, false, 1, {0, 1, 0, 1, 1, 10}},
        // Rounding: a flag destination, and no flag source even when created predicated.
        {7, 16, 1, true, 1, {0, 1, 0, 1, 1, 1}},
        {7, 30, 1, true, 1, {1, 1, 1, 0, 1, 1}},
        {7, 36, 1, false, 1, {0, 1, 1, 0, 2, 1}},
        {7, 55, 2, false, 1, {0, 2, 0, 0, 1, 2}},
        {7, 60, 1, false, 1, {0, 2, 0, 0, 2, 1}},
        {7, 68, 1, false, 1, {0, 1, 2, 0, 1, 1}},
        {7, 74, 1, false, 1, {0, 2, 1, 0, 1, 1}},
        {7, 78, 1, false, 1, {1, 1, 1, 0, 1, 1}},
        {7, 81, 1, true, 1, {1, 3, 0, 0, 1, 1}},
        {7, 84, 1, false, 1, {1, 2, 0, 0, 1, 1}},
        // The comparisons and two unused values belong to no layout.
        {7, 23, 1, false, 2, {}},
        {7, 33, 1, false, 2, {}},
        {7, 45, 1, false, 2, {}},
        {7, 86, 1, false, 2, {}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE("family " + std::to_string(k.family) + " opcode " + std::to_string(k.opcode));
        CGen4CPALUInstruction* in = nullptr;
        // Only the third PLATFORM field varies, so a different result for the same opcode, such as
        // 53 on families 5 and 8, comes from the family alone.
        EXPECT_EQ(CGen4CPALUInstruction::Create(PLATFORM{10, 7, k.family},
                                                GEN4_CPIL_OPCODE(k.opcode), 8, k.size, k.predicated,
                                                in),
                  k.result);
        if (k.result != 1)
        {
            // A refused Create must leave the output null, which also means there is nothing to
            // delete before moving on.
            EXPECT_EQ(in, nullptr);
            continue;
        }
        // The remaining checks dereference the pointer, so a null one has to end the test here.
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_CP_ALU);
        EXPECT_EQ(in->GetOpcode(), k.opcode);
        EXPECT_EQ(in->GetNumFlagSources(), k.shape[0]);
        EXPECT_EQ(in->GetNumRegSources(), k.shape[1]);
        EXPECT_EQ(in->GetNumImmSources(), k.shape[2]);
        EXPECT_EQ(in->GetNumFlagDestinations(), k.shape[3]);
        EXPECT_EQ(in->GetNumRegDestinations(), k.shape[4]);
        EXPECT_EQ(in->GetDestinationRegSize(0), k.shape[5]);
        // This answer follows the argument given to Create, not the flag source count: opcode 16
        // has no flag source and still answers true, while 78 and 84 have one and answer false.
        EXPECT_EQ(in->IsPredicateInstruction(), k.predicated);
        EXPECT_EQ(in->IsMoveImmediateInstruction(), k.opcode <= 1);
        EXPECT_TRUE(in->SupportsWriteMasks());
        CGen4CPALUInstruction::Delete(in);
    }
}

TEST(CGen4CPALUInstruction, ModifiersAndChannels)
{
    // Neg and Abs take source indices and Sat acts on destination 0, so the three modifiers land
    // on different operands and a mix-up of indices would show in the dump.
    lirtest::Ref<CGen4LIRInstruction> made =
        lirtest::MakeOwned(lirtest::Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_ALU, GEN4_CPIL_OPCODE_FMAD, 8)
                               .Dst(lirtest::R(12).Mask("xy"))
                               .Src(lirtest::R(4).Swizzle("x"))
                               .Src(lirtest::R(5))
                               .Src(lirtest::R(6))
                               .Neg(2)
                               .Abs(0)
                               .Sat());
    ASSERT_NE(made.get(), nullptr);
    EXPECT_EQ(lirtest::DumpInstruction(*made), "FMAD (8) r12.xy <- |r4.xxxx|, r5, -r6 {Sat0}");
    CGen4CPALUInstruction& in = static_cast<CGen4CPALUInstruction&>(*made);
    EXPECT_TRUE(in.GetSourceAbsolute(0));
    EXPECT_TRUE(in.GetSourceNegate(2));
    // FMAD has three sources, so index 4 is out of range. Reading it answers false, and writing it
    // changes nothing that can be read back.
    EXPECT_FALSE(in.GetSourceNegate(4));
    in.SetSourceNegate(4, true); // ignored
    EXPECT_FALSE(in.GetSourceNegate(4));
    EXPECT_FALSE(in.GetDestinationSaturate(2));
    EXPECT_TRUE(in.IsSIMD());
    // These four opcodes are the ones expected to answer false, in contrast to the FMAD above.
    for (unsigned int op : {57u, 58u, 59u, 67u})
    {
        CGen4CPALUInstruction* other = nullptr;
        ASSERT_EQ(CGen4CPALUInstruction::Create(PLATFORM{10, 7, 7}, GEN4_CPIL_OPCODE(op), 8, 1,
                                                false, other),
                  1u);
        EXPECT_FALSE(other->IsSIMD()) << op;
        CGen4CPALUInstruction::Delete(other);
    }
}

TEST(CGen4CPALUInstruction, UnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CGen4CPALUInstruction* in = nullptr;
            // Arming directly before Create keeps other allocations of the test out of the
            // injection.
            p.Arm();
            const RETVAL result = CGen4CPALUInstruction::Create(
                PLATFORM{10, 7, 7}, GEN4_CPIL_OPCODE_FADD, 8, 1, true, in);
            // Disarm tells whether a failure was really injected in this pass, and so which
            // outcome is due. Create must then answer 8 with a null output, or succeed and hand
            // over an instruction that this pass deletes.
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(in, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                CGen4CPALUInstruction::Delete(in);
            }
        });
}

namespace
{
// Builds an instruction on the accepted platform and returns it owned. The check is an EXPECT
// because gtest's fatal assertions need a function returning void, so a failed creation is
// reported and the empty reference still reaches the caller.
lirtest::Ref<CGen4CPALUInstruction> Made(unsigned int opcode, unsigned int size = 1,
                                         bool predicated = false)
{
    lirtest::Ref<CGen4CPALUInstruction> in;
    EXPECT_EQ(CGen4CPALUInstruction::Create(PLATFORM{10, 7, 7}, GEN4_CPIL_OPCODE(opcode), 8, size,
                                            predicated, in.out()),
              1u)
        << opcode;
    return in;
}
} // namespace

TEST(CGen4CPALUInstruction, ArityClassesImmediateFormsAndPayloads)
{
    // The arity class of each opcode, from the class masks worked out by hand.
    const std::pair<unsigned int, unsigned int> kClasses[] = {
        {1, 0},  {0, 0},  {67, 1}, {2, 1},  {22, 1}, {55, 2}, {65, 2}, {28, 2}, {47, 2}, {29, 4},
        {31, 4}, {38, 4}, {57, 4}, {66, 4}, {84, 4}, {80, 3}, {68, 3}, {72, 3}, {69, 4}, {81, 4}};
    // The class is not simply the source count: opcodes 55 and 57 are neighbours with classes 2
    // and 4. Both accessors must give the same answer.
    for (const auto& c : kClasses)
    {
        lirtest::Ref<CGen4CPALUInstruction> in = Made(c.first);
        ASSERT_NE(in.get(), nullptr);
        EXPECT_EQ(in->op2opType(), c.second) << c.first;
        EXPECT_EQ(in->GetArityClass(), c.second) << c.first;
    }
    EXPECT_TRUE(Made(66)->IsSIMD());
    EXPECT_FALSE(Made(58)->IsSIMD());

    // Pairs of a register opcode and its immediate form. The distance between them is not constant
    // (47 to 41 is 6, 53 to 28 is 25), so the mapping cannot be replaced by an offset.
    const std::pair<unsigned int, unsigned int> kImm[] = {{47, 41}, {48, 40}, {52, 42}, {53, 28},
                                                          {54, 30}, {56, 34}, {60, 36}, {61, 37}};
    for (const auto& c : kImm)
    {
        // Zero is none of the expected opcodes, so a call that answers 1 without writing its
        // output would be caught.
        GEN4_CPIL_OPCODE op = GEN4_CPIL_OPCODE(0);
        EXPECT_EQ(Made(c.first)->GetImmOpcode(op), 1u);
        EXPECT_EQ(op, c.second);
    }
    // The output starts with a recognisable value because a refusal must leave it untouched:
    // opcode 49 answers 2 and ASR is still there.
    GEN4_CPIL_OPCODE op = GEN4_CPIL_OPCODE_ASR;
    EXPECT_EQ(Made(49)->GetImmOpcode(op), 2u);
    EXPECT_EQ(op, GEN4_CPIL_OPCODE_ASR);
    EXPECT_EQ(Made(53)->GetImmVec4fOpcode(op), 1u);
    EXPECT_EQ(op, GEN4_CPIL_OPCODE_VFADD_I);
    EXPECT_EQ(Made(54)->GetImmVec4fOpcode(op), 1u);
    EXPECT_EQ(op, GEN4_CPIL_OPCODE_VFMUL_I);
    // Opcode 56 has an ordinary immediate form, 34, but no vector one. The output keeps VFMUL_I
    // from the call before.
    EXPECT_EQ(Made(56)->GetImmVec4fOpcode(op), 2u);
    EXPECT_EQ(op, GEN4_CPIL_OPCODE_VFMUL_I);

    // Message-register payload units: n per source slot for the math and arc functions.
    EXPECT_EQ(Made(13, 1)->GetNumMrfRegSources(), 1u);
    EXPECT_EQ(Made(9, 2)->GetNumMrfRegSources(), 2u);
    // Two source slots of size 2 give 4 units, whereas opcode 10 at the same size answers 0.
    EXPECT_EQ(Made(55, 2)->GetNumMrfRegSources(), 4u);
    EXPECT_EQ(Made(10, 2)->GetNumMrfRegSources(), 0u);
}

TEST(CGen4CPALUInstruction, ExtendSourceLiveRanges)
{
    using lirtest::R;
    // The owned instruction is a temporary that lives until the full expression ends, long enough
    // for the call made on it.
    const auto extends = [](const lirtest::Ins& d)
    { return lirtest::MakeOwned(d)->ExtendSourceLiveRanges(); };
    const auto cp = [](unsigned int op) { return lirtest::CP(op); };
    EXPECT_FALSE(extends(cp(53).Dst(R(10)).Src(R(2)).Src(R(3))));
    // One plain source is enough for a true answer here, unlike the addition above, as this opcode
    // writes ten registers and a flag.
    EXPECT_TRUE(extends(cp(14).Dst(R(10, 10)).Src(R(2)).FlagDst(lirtest::F(0))));
    EXPECT_TRUE(extends(cp(53).Dst(R(10)).Src(R(2).Scalar(1)).Src(R(3))));
    // A previous value that keeps channels the destination writes too, and one that does not.
    EXPECT_TRUE(
        extends(cp(53).Dst(R(10).Mask("xy")).Src(R(2)).Src(R(3)).PredSrc(R(11).Mask("yzw"))));
    EXPECT_FALSE(
        extends(cp(53).Dst(R(10).Mask("xy")).Src(R(2)).Src(R(3)).PredSrc(R(11).Mask("zw"))));
}

TEST(CGen4CPALUInstruction, KeyFieldsAndCapacity)
{
    using lirtest::R;
    // Copies the key into a vector before deleting it, so that keys can be compared after their
    // storage is gone. The 158 bytes just cover the last dword read below, at offset 154.
    const auto key = [](const lirtest::Ins& d)
    {
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(d);
        SGen4LIRValueNumberingHashKey* k = nullptr;
        EXPECT_EQ(in->CreateHashKey(k), 1u);
        std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(k),
                                   reinterpret_cast<uint8_t*>(k) + 158);
        SGen4LIRValueNumberingHashKey::Delete(k);
        return bytes;
    };
    const lirtest::Ins base = lirtest::CP(GEN4_CPIL_OPCODE_FSEL)
                                  .Dst(R(10).Mask("xz"))
                                  .Src(R(2).Swizzle("wzyx"))
                                  .Src(R(3))
                                  .FlagSrc(lirtest::F(1).Swizzle("y"));
    const std::vector<uint8_t> k = key(base);
    // Assembles a little-endian dword byte by byte, since offsets such as 29 and 35 are not
    // aligned for a direct 32-bit read.
    const auto u32 = [&](size_t at)
    {
        return uint32_t(k[at]) | uint32_t(k[at + 1]) << 8 | uint32_t(k[at + 2]) << 16 |
               uint32_t(k[at + 3]) << 24;
    };
    EXPECT_EQ(u32(0), 8u);               // kind
    EXPECT_EQ(u32(29), 83u);             // opcode
    // The selector of y is 1, and four copies two bits apart make 0x55. The next byte holds the
    // channel count 8, so the dword reads 0x855.
    EXPECT_EQ(u32(35), 0x55u | 8u << 8); // flag swizzle yyyy, eight channels
    EXPECT_EQ(u32(49), 0x5u);            // destination mask xz
    EXPECT_EQ(u32(73), 1u);              // raw sources: the flag first
    EXPECT_EQ(u32(77), 2u);
    EXPECT_EQ(u32(81), 3u);
    EXPECT_EQ(u32(93), 1u);     // source sizes
    // Selectors are packed from the low bits up: w, z, y, x gives 3 + (2 << 2) + (1 << 4) + 0 =
    // 0x1B. The unswizzled second source gives 0xE4 in the same way.
    EXPECT_EQ(u32(138), 0x1Bu); // swizzle wzyx
    EXPECT_EQ(u32(142), 0xE4u);
    // Entries beyond the operands stay zero.
    EXPECT_EQ(u32(85), 0u);
    EXPECT_EQ(u32(146), 0u);
    EXPECT_EQ(u32(154), 0u);
    lirtest::Ins negated = base;
    negated.Neg(1);
    const std::vector<uint8_t> n = key(negated);
    // Instructions that differ only in a modifier compute different values, so their keys must
    // differ too.
    EXPECT_NE(n, k);
    EXPECT_EQ(n[40], 1u); // source negate 1
}

TEST(CGen4CPALUInstruction, KeyUnderAllocationFailure)
{
    // The instruction is built once, outside the injection, so CreateHashKey is the only call that
    // can meet a failure.
    lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(lirtest::CP(GEN4_CPIL_OPCODE_FADD)
                                                                  .Dst(lirtest::R(10))
                                                                  .Src(lirtest::R(2))
                                                                  .Src(lirtest::R(3)));
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            SGen4LIRValueNumberingHashKey* key = nullptr;
            p.Arm();
            const RETVAL result = in->CreateHashKey(key);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(key, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
            }
            // Runs after both outcomes; after a failure the key passed here is null.
            SGen4LIRValueNumberingHashKey::Delete(key);
        });
}
