// Tests of the channel-serial ALU instruction as far as it is built: the families and kinds
// Create accepts, the operand layouts of the opcodes the passes name (and the refusal of the
// others), the modifiers and their index bounds, the answers the passes ask, the reduction to
// eight channels, and creation under allocation failure.
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
// The third member is the core family, which the first test reads back as CoreFamily. The first
// two stay the same throughout, so the family is the sole platform value these tests vary.
PLATFORM Family(unsigned int f)
{
    return PLATFORM{10, 7, f};
}
} // namespace

TEST(CGen4CSALUInstruction, FamiliesKindsAndLayouts)
{
    struct Case
    {
        // Passed to Family to make the platform. The same opcode can be accepted on one family and
        // refused on another: opcode 19 builds on 8 and 9 but is refused on 10.
        unsigned int family;
        unsigned int opcode;
        unsigned int n; // registers per operand
        bool predicated;
        // 1 means an instruction was built, 8 that the family does not have the opcode, and 2 that
        // the opcode does not belong to this class. Create also answers 8 when an allocation
        // fails, so 8 alone does not tell the two apart.
        RETVAL result;
        GEN4_LIR_INSTRUCTION_TYPE kind;
        // flag sources, register sources, immediates, register destinations, flag destinations
        unsigned int shape[5];
        // Kept apart from n because the arc functions write a larger block: opcode 19 on family 8
        // has n = 1 but a destination of 8 registers.
        unsigned int destinationSize; // of destination 0; n for every other register operand
        // Counted in registers, not operands: opcode 61 with n = 2 has two register sources and so
        // 4, while opcode 65 with n = 1 has 2. The flag source adds nothing.
        unsigned int mrfSources;
    };
    const auto CS = GEN4_LIR_INSTRUCTION_TYPE_CS_ALU;
    const auto ARC = GEN4_LIR_INSTRUCTION_TYPE_CS_ALU2;
    // Refused rows leave the shape empty and the last two numbers 0, since the loop moves on
    // before reading them. In accepted rows the shape follows both the opcode and the predicate:
    // opcode 15 unpredicated has one register source, while the predicated opcode 12 has a flag
    // source and two.
    const Case cases[] = {
        {3, 0, 2, false, 1, CS, {0, 0, 1, 1, 0}, 2, 0},
        {7, 0, 2, true, 1, CS, {1, 0, 1, 1, 0}, 2, 0},
        {2, 0, 2, false, 8, CS, {}, 0, 0},
        {8, 59, 2, false, 8, CS, {}, 0, 0},
        {7, 1, 2, true, 1, CS, {1, 1, 0, 1, 0}, 2, 0},
        {7, 6, 2, true, 1, CS, {1, 1, 0, 1, 0}, 2, 0},
        {7, 23, 1, false, 1, CS, {0, 1, 0, 1, 0}, 1, 0},
        // The math functions send their source registers (less the flag) to the math box.
        {7, 8, 2, false, 1, CS, {0, 1, 0, 1, 0}, 2, 2},
        {7, 11, 2, true, 1, CS, {1, 1, 0, 1, 0}, 2, 2},
        {7, 61, 2, false, 1, CS, {0, 2, 0, 1, 0}, 2, 4},
        {7, 65, 1, true, 1, CS, {1, 2, 0, 1, 0}, 1, 2},
        {7, 9, 2, false, 1, CS, {0, 1, 0, 1, 0}, 2, 0},
        // A predicated rounding reads its destination's previous value as a second source.
        {7, 12, 2, true, 1, CS, {1, 2, 0, 1, 1}, 2, 0},
        {7, 15, 2, false, 1, CS, {0, 1, 0, 1, 1}, 2, 0},
        {7, 13, 2, true, 1, CS, {1, 1, 0, 1, 0}, 2, 0},
        // The arc functions: their own kind, more families, a scratch destination.
        {8, 19, 1, false, 1, ARC, {0, 1, 0, 1, 1}, 8, 1},
        {9, 19, 2, true, 1, ARC, {1, 1, 0, 1, 1}, 10, 2},
        {7, 18, 1, false, 1, ARC, {0, 1, 0, 1, 1}, 10, 1},
        {10, 19, 1, false, 8, ARC, {}, 0, 0},
        {8, 18, 2, false, 1, ARC, {0, 1, 0, 1, 1}, 10, 2},
        // The immediate forms never carry a flag source.
        {7, 28, 2, true, 1, CS, {0, 1, 1, 1, 0}, 2, 0},
        {7, 37, 2, false, 1, CS, {0, 1, 1, 1, 0}, 2, 0},
        {7, 70, 2, true, 1, CS, {0, 1, 2, 1, 0}, 2, 0},
        {7, 78, 2, true, 1, CS, {0, 2, 1, 1, 0}, 2, 0},
        {7, 53, 2, true, 1, CS, {1, 2, 0, 1, 0}, 2, 0},
        {7, 64, 2, false, 1, CS, {0, 2, 0, 2, 0}, 2, 0},
        {7, 84, 2, true, 1, CS, {1, 3, 0, 1, 0}, 2, 0},
        {7, 86, 1, false, 1, CS, {0, 6, 0, 1, 0}, 1, 0},
        {7, 87, 2, true, 1, CS, {1, 8, 0, 1, 0}, 2, 0},
        // The selects always have their flag source.
        {7, 81, 2, false, 1, CS, {1, 1, 1, 1, 0}, 2, 0},
        {7, 90, 2, false, 1, CS, {1, 2, 0, 1, 0}, 2, 0},
        // Values of other classes, and the gaps.
        {7, 24, 2, false, 2, CS, {}, 0, 0},
        {7, 30, 2, false, 2, CS, {}, 0, 0},
        {7, 40, 2, false, 2, CS, {}, 0, 0},
        {7, 52, 2, false, 2, CS, {}, 0, 0},
        {7, 69, 2, false, 2, CS, {}, 0, 0},
        {7, 91, 2, false, 2, CS, {}, 0, 0},
    };
    for (const Case& k : cases)
    {
        // Names the row in every failure message of this pass, as the checks below are shared by
        // the whole table.
        SCOPED_TRACE("family " + std::to_string(k.family) + " opcode " + std::to_string(k.opcode));
        CGen4CSALUInstruction* in = nullptr;
        // One register holds eight channels of an operand, so the execution size follows from n: n
        // = 2 asks for 16 channels, n = 1 for 8.
        EXPECT_EQ(CGen4CSALUInstruction::Create(Family(k.family), GEN4_CSIL_OPCODE(k.opcode),
                                                8 * k.n, k.n, k.predicated, in),
                  k.result);
        // A refusal must also leave the pointer null. There is nothing to delete and no layout to
        // compare.
        if (k.result != 1)
        {
            EXPECT_EQ(in, nullptr);
            continue;
        }
        ASSERT_NE(in, nullptr);
        // A new instruction starts with a single reference, the caller's, which the Delete at the
        // end of the pass gives up.
        EXPECT_EQ(in->GetRefCount(), 1u);
        EXPECT_EQ(in->GetLIRInstructionType(), k.kind);
        EXPECT_EQ(in->GetOpcode(), k.opcode);
        EXPECT_EQ(in->GetPlatform().CoreFamily, k.family);
        EXPECT_EQ(in->GetExecutionSize(), 8 * k.n);
        EXPECT_EQ(in->GetNumFlagSources(), k.shape[0]);
        EXPECT_EQ(in->GetNumRegSources(), k.shape[1]);
        EXPECT_EQ(in->GetNumImmSources(), k.shape[2]);
        EXPECT_EQ(in->GetNumRegDestinations(), k.shape[3]);
        EXPECT_EQ(in->GetNumFlagDestinations(), k.shape[4]);
        EXPECT_EQ(in->GetNumMrfRegSources(), k.mrfSources);
        // Covers the extra sources too, such as the previous destination value that a predicated
        // rounding reads: each must be n registers wide.
        for (unsigned int i = 0; i < in->GetNumRegSources(); ++i)
        {
            EXPECT_EQ(in->GetSourceRegSize(i), k.n);
        }
        EXPECT_EQ(in->GetDestinationRegSize(0), k.destinationSize);
        // Starts at 1 because destination 0 has its own expected size. Of the accepted rows, the
        // one for opcode 64 enters this loop, with its second destination.
        for (unsigned int d = 1; d < in->GetNumRegDestinations(); ++d)
        {
            EXPECT_EQ(in->GetDestinationRegSize(d), k.n);
        }
        EXPECT_EQ(in->IsMoveImmediateInstruction(), k.opcode == 0);
        // The answer follows the predicate argument, not the flag count. Opcode 28 is predicated
        // with no flag source, and opcode 81 has a flag source without being predicated.
        EXPECT_EQ(in->IsPredicateInstruction(), k.predicated);
        // A flag destination does not count here: opcode 15 writes a flag and still answers true,
        // although the reduction itself later declines such an instruction.
        const bool reducible = !k.predicated && k.kind == CS;
        EXPECT_EQ(in->IsSimdReducible(), reducible);
        EXPECT_EQ(in->IsSimdReducedSourceAcceptable(), reducible);
        // Delete takes the pointer by reference and clears it, which the next check relies on.
        CGen4CSALUInstruction::Delete(in);
        EXPECT_EQ(in, nullptr);
    }
}

TEST(CGen4CSALUInstruction, ArityClassesAndImmediateForms)
{
    // opcode, arity class, unary, binary, ternary
    const unsigned int cases[][5] = {
        {0, 0, 0, 0, 0},  {1, 1, 1, 0, 0},  {23, 1, 1, 0, 0},  {28, 2, 0, 1, 0},
        {37, 2, 0, 1, 0}, {53, 2, 0, 1, 0}, {68, 2, 0, 1, 0},  {70, 3, 0, 0, 1},
        {85, 3, 0, 0, 1}, {86, 4, 0, 0, 0}, {87, 4, 0, 0, 0},  {88, 2, 0, 1, 1},
        {89, 3, 0, 0, 1}, {90, 3, 0, 0, 1}, {18, 1, 1, 0, 0},
    };
    // The class and the three questions are not one-to-one. Opcode 88 has class 2 yet answers yes
    // to both isBinary and isTernary, while 86 and 87 have class 4 and answer no to all three, as
    // does opcode 0 with class 0.
    for (const auto& k : cases)
    {
        SCOPED_TRACE("opcode " + std::to_string(k[0]));
        CGen4CSALUInstruction* in = nullptr;
        ASSERT_EQ(CGen4CSALUInstruction::Create(Family(7), GEN4_CSIL_OPCODE(k[0]), 8, 1, false, in),
                  1u);
        EXPECT_EQ(in->GetArityClass(), k[1]);
        EXPECT_EQ(in->op2opType(), k[1]);
        EXPECT_EQ(in->isUnary(), k[2] != 0);
        EXPECT_EQ(in->isBinary(), k[3] != 0);
        EXPECT_EQ(in->isTernary(), k[4] != 0);
        CGen4CSALUInstruction::Delete(in);
    }
    // Pairs of an opcode and its immediate form, with 0 for none. Opcode 53, for example, turns
    // into 32. Zero is free to mean none here because no opcode in the table has opcode 0 as its
    // immediate form.
    const unsigned int forms[][2] = {{53, 32}, {54, 33}, {58, 34}, {59, 28}, {60, 29},
                                     {62, 35}, {63, 36}, {64, 37}, {88, 79}, {61, 0},
                                     {55, 0},  {89, 0},  {0, 0}};
    for (const auto& f : forms)
    {
        SCOPED_TRACE("opcode " + std::to_string(f[0]));
        CGen4CSALUInstruction* in = nullptr;
        ASSERT_EQ(CGen4CSALUInstruction::Create(Family(7), GEN4_CSIL_OPCODE(f[0]), 8, 1, false, in),
                  1u);
        // A start value that is no expected answer. When there is no immediate form the call must
        // return 2 and leave this 200 as it is, so callers may keep their own value in the
        // variable.
        GEN4_CSIL_OPCODE out = GEN4_CSIL_OPCODE(200);
        EXPECT_EQ(in->GetImmOpcode(out), f[1] != 0 ? 1u : 2u);
        EXPECT_EQ(out, f[1] != 0 ? f[1] : 200u);
        CGen4CSALUInstruction::Delete(in);
    }
}

TEST(CGen4CSALUInstruction, ExtendedSourceLiveRanges)
{
    // The base case: eight channels, one register per operand and no replicated component need no
    // extension. The next two checks each change one of these conditions and expect the answer to
    // turn.
    EXPECT_FALSE(MakeOwned(CS(GEN4_CSIL_OPCODE_FADD).Dst(R(30)).Src(R(10)).Src(R(20)))
                     ->ExtendSourceLiveRanges());
    // One replicated source is enough, even though the other source is a plain register.
    EXPECT_TRUE(MakeOwned(CS(GEN4_CSIL_OPCODE_FADD).Dst(R(30)).Src(R(10).Scalar(2)).Src(R(20)))
                    ->ExtendSourceLiveRanges());
    // Sixteen channels with two-register operands need it without any replicated source.
    EXPECT_TRUE(MakeOwned(CS(GEN4_CSIL_OPCODE_FADD, 16).Dst(R(30, 2)).Src(R(10, 2)).Src(R(20, 2)))
                    ->ExtendSourceLiveRanges());
    // For the gradients the opcode decides: the operands are as narrow and plain as in the first
    // case, yet the answer is true.
    EXPECT_TRUE(
        MakeOwned(CS(GEN4_CSIL_OPCODE_GRADIENT_X).Dst(R(30)).Src(R(10)))->ExtendSourceLiveRanges());
    EXPECT_TRUE(
        MakeOwned(CS(GEN4_CSIL_OPCODE_GRADIENT_Y).Dst(R(30)).Src(R(10)))->ExtendSourceLiveRanges());
    // An arc function writes ten registers from a one-register source, and its sources must be
    // extended as well.
    EXPECT_TRUE(MakeOwned(CS(GEN4_CSIL_OPCODE_FACOS).Dst(R(30, 10)).FlagDst(F(1)).Src(R(10)))
                    ->ExtendSourceLiveRanges());
    // Going to the math box is not a reason in itself: this one-source function answers like the
    // plain add.
    EXPECT_FALSE(
        MakeOwned(CS(GEN4_CSIL_OPCODE_FRCP).Dst(R(30)).Src(R(10)))->ExtendSourceLiveRanges());
}

namespace
{
// The key bytes of the instruction, empty when it has none.
std::string KeyBytes(const Ins& description)
{
    Ref<CGen4LIRInstruction> in = MakeOwned(description);
    SGen4LIRValueNumberingHashKey* key = nullptr;
    // The order of the tests matters: the instruction is checked before it is called, and the key
    // is looked at only after a successful call. Delete is then reached with a null key as well,
    // which it has to accept.
    if (in.get() == nullptr || in->CreateHashKey(key) != 1u || key == nullptr)
    {
        SGen4LIRValueNumberingHashKey::Delete(key);
        return "";
    }
    // The length is given explicitly because the key contains zero bytes, at which a string built
    // from the pointer alone would stop. Copying the bytes lets the key be deleted before the
    // comparison.
    const std::string bytes(reinterpret_cast<const char*>(key),
                            sizeof(SGen4CSALUValueNumberingHashKey));
    SGen4LIRValueNumberingHashKey::Delete(key);
    return bytes;
}

Ins Add(unsigned int d)
{
    // The flag source makes this a predicated add, so its key has three raw sources: flag 2, then
    // registers 10 and 20.
    return CS(GEN4_CSIL_OPCODE_FADD).FlagSrc(F(2)).Dst(R(d)).Src(R(10)).Src(R(20));
}
} // namespace

TEST(CGen4CSALUInstruction, TheKey)
{
    // An empty string stands for no key, so the size check also catches an instruction that gave
    // none.
    const std::string key = KeyBytes(Add(30));
    ASSERT_EQ(key.size(), 210u);
    EXPECT_EQ(KeyBytes(Add(40)), key); // destinations are not part of it
    // Every field where the key places it: the kind, the header's counts, the opcode, the
    // marks, the raw sources (the flag register first), sizes, components and replicates.
    SGen4CSALUValueNumberingHashKey expected;
    // The comparison is over all bytes, so every field not set below must be zero in the real key
    // too, unused array entries included.
    std::memset(&expected, 0, sizeof(expected));
    expected.m_Type = 12;
    expected.m_NumSources = 3;
    expected.m_NumRawSources = 3;
    expected.m_NumRawDestinations = 1;
    expected.m_Opcode = 59;
    expected.m_Predicated = 1;
    // The modifier and register arrays count register sources only, while the raw sources count
    // the flag first. Register 20 is therefore entry 1 here and entry 2 in m_RawSources.
    expected.m_SourceNegate[1] = 1;
    expected.m_RawSources[0] = 2;
    expected.m_RawSources[1] = 10;
    expected.m_RawSources[2] = 20;
    expected.m_RegSourceSizes[0] = 1;
    expected.m_RegSourceSizes[1] = 1;
    expected.m_RegSourceComponents[1] = 3;
    expected.m_RegSourceReplicateScalar[1] = 1;
    // Both changes go to register source 1, so an index shifted by the flag source would show up
    // in the byte comparison.
    Ins probe = Add(30).Neg(1);
    probe.regSources[1].Scalar(3);
    EXPECT_EQ(KeyBytes(probe),
              std::string(reinterpret_cast<const char*>(&expected), sizeof(expected)));
    // What makes two instructions compute different values.
    const std::function<void(Ins&)> changes[] = {
        [](Ins& d) { d.Neg(1); },
        [](Ins& d) { d.Abs(0); },
        [](Ins& d) { d.Inverse(); },
        [](Ins& d) { d.Sat(); },
        [](Ins& d) { d.regSources[1].Scalar(1); },
        [](Ins& d) { d.regSources[0] = R(11); },
        [](Ins& d) { d.flagSources[0] = F(3); },
        [](Ins& d) { d.SecondHalf(); },
        [](Ins& d) { d.opcode = GEN4_CSIL_OPCODE_FMUL; },
    };
    for (unsigned int c = 0; c < sizeof(changes) / sizeof(changes[0]); ++c)
    {
        // Each change is applied to a fresh add, so that a difference in the key comes from that
        // change alone.
        Ins changed = Add(30);
        changes[c](changed);
        const std::string other = KeyBytes(changed);
        // Without the size check a change that lost the key altogether would pass, as an empty
        // string also differs from the first key.
        EXPECT_EQ(other.size(), 210u) << "change " << c;
        EXPECT_NE(other, key) << "change " << c;
    }
    // Both replicate a component of the same register and differ only in which one, so the
    // replicate mark alone would not tell them apart.
    Ins scalar1 = Add(30);
    scalar1.regSources[1].Scalar(1);
    Ins scalar2 = Add(30);
    scalar2.regSources[1].Scalar(2);
    EXPECT_NE(KeyBytes(scalar1), KeyBytes(scalar2));
    // A move of an immediate holds the immediate and no raw source.
    const std::string five = KeyBytes(CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(30)).Imm(5u));
    ASSERT_EQ(five.size(), 210u);
    EXPECT_NE(five, KeyBytes(CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(30)).Imm(6u)));
    SGen4CSALUValueNumberingHashKey immediate;
    std::memcpy(&immediate, five.data(), sizeof(immediate));
    // The unary plus hands the check a copy of the value instead of a reference to the field, and
    // a small integer is promoted and prints as a number.
    EXPECT_EQ(+immediate.m_NumImmSources, 1u);
    EXPECT_EQ(+immediate.m_NumRawSources, 0u);
    EXPECT_EQ(+immediate.m_ImmSourceValues[0], 5u);
    // Both kinds key as 12; Compare orders bytewise and == agrees with it.
    SGen4CSALUValueNumberingHashKey low = expected;
    // The two keys differ in one raw source, 20 against 21, so the sign of Compare is decided by
    // that entry.
    SGen4CSALUValueNumberingHashKey high = expected;
    high.m_RawSources[2] = 21;
    EXPECT_LT(low.Compare(high), 0);
    EXPECT_GT(high.Compare(low), 0);
    EXPECT_EQ(low.Compare(expected), 0);
    EXPECT_TRUE(low == expected);
    EXPECT_FALSE(low == high);
    // An arc function reports a kind of its own, yet its key must begin with the same type value
    // as the other opcodes of the class.
    Ins arc = CS(GEN4_CSIL_OPCODE_FATAN).Dst(R(30, 8)).FlagDst(F(1)).Src(R(10));
    const std::string arcKey = KeyBytes(arc);
    ASSERT_EQ(arcKey.size(), 210u);
    EXPECT_EQ(static_cast<unsigned char>(arcKey[0]), 12u);
}

TEST(CGen4CSALUInstruction, UpdatingARawSourceOfTheKey)
{
    Ref<CGen4LIRInstruction> in = MakeOwned(Add(30));
    SGen4LIRValueNumberingHashKey* key = nullptr;
    ASSERT_EQ(in->CreateHashKey(key), 1u);
    ASSERT_NE(key, nullptr);
    // Entry 0 is the flag register: after the update the key is that of an instruction
    // reading flag 7.
    EXPECT_EQ(in->UpdateHashKeyRawSource(key, 0, 7), 1u);
    Ins renamed = Add(30);
    renamed.flagSources[0] = F(7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key), 210), KeyBytes(renamed));
    // Beyond the raw-source count, beyond the key's array, or a key of another family: 2 and
    // nothing changed.
    const std::string before(reinterpret_cast<const char*>(key), 210);
    // The three raw sources take entries 0 to 2, so 3 is the first index past the count, although
    // the array itself has room for it.
    EXPECT_EQ(in->UpdateHashKeyRawSource(key, 3, 9), 2u);
    EXPECT_EQ(in->UpdateHashKeyRawSource(key, 17, 9), 2u);
    EXPECT_EQ(in->UpdateHashKeyRawSource(key, 1000, 9), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key), 210), before);
    EXPECT_EQ(in->UpdateHashKeyRawSource(nullptr, 0, 9), 2u);
    // The index used next is valid, so the refusal can come only from the changed type.
    key->m_Type = GEN4_LIR_INSTRUCTION_TYPE_CP_ALU;
    EXPECT_EQ(in->UpdateHashKeyRawSource(key, 0, 9), 2u);
    SGen4LIRValueNumberingHashKey::Delete(key);
    // A key that holds all 17 raw sources takes an update of the last one.
    Ins dot = CS(GEN4_CSIL_OPCODE_FDP4, 16).FlagSrc(F(1)).Dst(R(30, 2));
    // Eight two-register sources, r60 to r74 in steps of two. With the flag in entry 0 they fill
    // entries 1 to 16.
    for (unsigned int i = 0; i < 8; ++i)
    {
        dot.Src(R(60 + 2 * i, 2));
    }
    Ref<CGen4LIRInstruction> full = MakeOwned(dot);
    ASSERT_TRUE(full->SupportsLocalValueNumbering());
    ASSERT_EQ(full->CreateHashKey(key), 1u);
    EXPECT_EQ(+key->m_NumRawSources, 17u);
    EXPECT_EQ(full->UpdateHashKeyRawSource(key, 16, 99), 1u);
    // The array belongs to the derived key, so the base pointer has to be cast before the last
    // entry can be read.
    EXPECT_EQ(+static_cast<SGen4CSALUValueNumberingHashKey*>(key)->m_RawSources[16], 99u);
    SGen4LIRValueNumberingHashKey::Delete(key);
}

TEST(CGen4CSALUInstruction, ModifiersAndTheDump)
{
    CGen4CSALUInstruction* in = nullptr;
    ASSERT_EQ(CGen4CSALUInstruction::Create(Family(7), GEN4_CSIL_OPCODE_MOV_I, 8, 1, false, in),
              1u);
    // Asks past the eight source slots on purpose: indices 8 and 9 must answer false rather than
    // read beyond the marks.
    for (unsigned int i = 0; i < 10; ++i)
    {
        EXPECT_FALSE(in->GetSourceNegate(i));
        EXPECT_FALSE(in->GetSourceAbsolute(i));
    }
    // Slot 7 takes the mark although this instruction has no register sources: the bound is the
    // number of slots, not the instruction's own source count.
    in->SetSourceNegate(7, true);
    in->SetSourceNegate(8, true); // ignored
    in->SetSourceAbsolute(0, true);
    in->SetDestinationSaturate(1, true);
    in->SetDestinationSaturate(2, true); // ignored
    in->SetPredicateInverse(true);
    EXPECT_TRUE(in->GetSourceNegate(7));
    EXPECT_FALSE(in->GetSourceNegate(8));
    EXPECT_TRUE(in->GetSourceAbsolute(0));
    EXPECT_FALSE(in->GetDestinationSaturate(0));
    EXPECT_TRUE(in->GetDestinationSaturate(1));
    EXPECT_FALSE(in->GetDestinationSaturate(2));
    EXPECT_TRUE(in->GetPredicateInverse());
    in->SetRawDestination(0, 30);
    in->SetImmSourceValue(0, 5u);
    // The negate and absolute marks set above do not appear, since there is no register source to
    // print them on. The saturate mark of slot 1 does, though there is only one destination.
    EXPECT_EQ(DumpInstruction(*in), "MOV_I (8) r30 <- #0x5 {Sat1, Inverse}");
    CGen4CSALUInstruction::Delete(in);
    // The builder makes them from descriptions, modifiers included.
    Ref<CGen4LIRInstruction> made =
        MakeOwned(CS(GEN4_CSIL_OPCODE_MOV_I).FlagSrc(F(3)).Dst(R(12)).Imm(0u));
    ASSERT_NE(made.get(), nullptr);
    EXPECT_EQ(DumpInstruction(*made), "MOV_I (8) r12 <- f3, #0x0");
    // The builder was given a flag source for an opcode that can do without one, which makes the
    // move predicated.
    EXPECT_TRUE(made->IsPredicateInstruction());
    Ref<CGen4LIRInstruction> select = MakeOwned(CS(GEN4_CSIL_OPCODE_USEL, 16)
                                                    .FlagSrc(F(3))
                                                    .Dst(R(12, 2))
                                                    .Src(R(4, 2))
                                                    .Src(R(6, 2))
                                                    .Neg(1)
                                                    .Abs(0)
                                                    .Inverse());
    ASSERT_NE(select.get(), nullptr);
    EXPECT_EQ(DumpInstruction(*select), "USEL (16) r[12,13] <- f3, |r[4,5]|, -r[6,7] {Inverse}");
    // A select reads its flag to choose between its two sources, so having one does not make it
    // predicated. Compare the move above.
    EXPECT_FALSE(select->IsPredicateInstruction());
}

TEST(CGen4CSALUInstruction, ReductionToEightChannels)
{
    LIRList list;
    Ref<CGen4LIRInstruction> add = MakeOwned(
        CS(GEN4_CSIL_OPCODE_FADD, 16).Dst(R(30, 2)).Src(R(10, 2)).Src(R(20, 2)).Neg(1).Sat());
    CGen4CSALUInstruction& wide = static_cast<CGen4CSALUInstruction&>(*add);
    // The new instruction is both returned and appended to the list, and the test does not delete
    // it itself.
    CGen4CSALUInstruction* reduced = wide.ReduceInstructionToSimd8(list.get());
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], reduced);
    // Each operand shrinks to its first register: r[30,31] becomes r30, and r[10,11] becomes
    // component x of r10 replicated. The negate stays on the second source and the saturate on the
    // destination, while NoMask is added.
    EXPECT_EQ(DumpInstruction(*reduced),
              "FADD (8) r30 <- scalar(r10.x), -scalar(r20.x) {NoMask, Sat0, Simd(4)}");
    // A source that replicates a component already keeps it; NoCMask gives way to NoMask, and
    // a flag byte with both keeps both.
    Ref<CGen4LIRInstruction> scaled =
        MakeOwned(CS(GEN4_CSIL_OPCODE_MUL_I, 16).Dst(R(32, 2)).Src(R(10, 2)).Imm(3).NoCMask());
    // Source 0 now replicates component 5 of r11. The reduction must keep r11.5 and not fall back
    // to component x of the first register, as it does for a plain source.
    scaled->ConvertSourceToReplicateScalar(0, 11, 5);
    CGen4CSALUInstruction* three =
        static_cast<CGen4CSALUInstruction&>(*scaled).ReduceInstructionToSimd8(list.get());
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(DumpInstruction(*three), "MUL_I (8) r32 <- scalar(r11.5), #0x3 {NoMask, Simd(4)}");
    Ref<CGen4LIRInstruction> both =
        MakeOwned(CS(GEN4_CSIL_OPCODE_FMOV, 16).Dst(R(34, 2)).Src(R(10, 2)).NoCMask().NoMask());
    CGen4CSALUInstruction* kept =
        static_cast<CGen4CSALUInstruction&>(*both).ReduceInstructionToSimd8(list.get());
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->GetNoCMask());
    EXPECT_TRUE(kept->GetNoMask());
    // A select keeps its flag and the inverse that turns it around.
    Ref<CGen4LIRInstruction> select = MakeOwned(CS(GEN4_CSIL_OPCODE_USEL, 16)
                                                    .FlagSrc(F(3))
                                                    .Dst(R(44, 2))
                                                    .Src(R(4, 2))
                                                    .Src(R(6, 2))
                                                    .Inverse());
    CGen4CSALUInstruction* chosen =
        static_cast<CGen4CSALUInstruction&>(*select).ReduceInstructionToSimd8(list.get());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(DumpInstruction(*chosen),
              "USEL (8) r44 <- f3, scalar(r4.x), scalar(r6.x) {NoMask, Inverse, Simd(4)}");
    // Nothing for eight channels already, or two destinations.
    Ref<CGen4LIRInstruction> narrow = MakeOwned(CS(GEN4_CSIL_OPCODE_FMOV, 8).Dst(R(36)).Src(R(10)));
    EXPECT_EQ(static_cast<CGen4CSALUInstruction&>(*narrow).ReduceInstructionToSimd8(list.get()),
              nullptr);
    Ref<CGen4LIRInstruction> full = MakeOwned(
        CS(GEN4_CSIL_OPCODE_UINTMUL, 16).Dst(R(40, 2)).Dst(R(42, 2)).Src(R(10, 2)).Src(R(20, 2)));
    EXPECT_EQ(static_cast<CGen4CSALUInstruction&>(*full).ReduceInstructionToSimd8(list.get()),
              nullptr);
    // Nor with a flag destination, which the eight-channel form would write for half the
    // channels only.
    Ref<CGen4LIRInstruction> rounded =
        MakeOwned(CS(GEN4_CSIL_OPCODE_FRNDZ, 16).Dst(R(46, 2)).FlagDst(F(1)).Src(R(10, 2)));
    ASSERT_NE(rounded.get(), nullptr);
    // The query says yes, yet the call below returns null. A caller therefore has to test the
    // returned pointer and cannot rely on the query alone.
    EXPECT_TRUE(rounded->IsSimdReducible());
    EXPECT_EQ(static_cast<CGen4CSALUInstruction&>(*rounded).ReduceInstructionToSimd8(list.get()),
              nullptr);
    // The add, the multiply, the move and the select. The three declined instructions must not
    // have added anything.
    EXPECT_EQ(list.size(), 4u);
    // The wide instruction is left as it was.
    EXPECT_EQ(DumpInstruction(wide), "FADD (16) r[30,31] <- r[10,11], -r[20,21] {Sat0}");
}

namespace
{
// The dump of the replacement, or the result when there is none.
std::string Built(RETVAL result, CGen4LIRInstruction* out)
{
    if (out == nullptr)
    {
        return "result " + std::to_string(result);
    }
    // The text has to be taken before the instruction is deleted. This helper owns the replacement
    // it is given.
    const std::string text = DumpInstruction(*out);
    CGen4LIRInstruction::Delete(out);
    return text;
}

std::string MovI(const Ins& d, unsigned int value, unsigned int destination, unsigned int size,
                 unsigned int n)
{
    Ref<CGen4LIRInstruction> in = MakeOwned(d);
    // Starts as a non-null value that is no instruction. A builder that declines must set it to
    // null itself, otherwise Built would try to dump it.
    CGen4LIRInstruction* out = reinterpret_cast<CGen4LIRInstruction*>(&out);
    const RETVAL result =
        static_cast<CGen4CSALUInstruction&>(*in).insertMovI(out, value, destination, size, n);
    return Built(result, out);
}

std::string RegMov(const Ins& d, unsigned int source, bool negate)
{
    Ref<CGen4LIRInstruction> in = MakeOwned(d);
    CGen4LIRInstruction* out = reinterpret_cast<CGen4LIRInstruction*>(&out);
    const RETVAL result = static_cast<CGen4CSALUInstruction&>(*in).insertRegMov(out, source, negate);
    return Built(result, out);
}
} // namespace

TEST(CGen4CSALUInstruction, TheReplacementBuilders)
{
    const Ins add = CS(GEN4_CSIL_OPCODE_FADD, 16).Dst(R(30, 2)).Src(R(10, 2)).Src(R(20, 2));
    // A move of an immediate into the destination, with its predicate, inverse and saturate.
    EXPECT_EQ(MovI(Ins(add).FlagSrc(F(1)).Inverse().Sat().NoMask(), 5, 0, 2, 16),
              "MOV_I (16) r[30,31] <- f1, #0x5 {NoMask, Sat0, Inverse}");
    // Destination 1 is chosen with one register and eight channels, so the move writes r32 only,
    // the first register of the second pair, in place of the original sixteen channels.
    EXPECT_EQ(MovI(CS(GEN4_CSIL_OPCODE_UINTMUL, 16)
                       .Dst(R(30, 2))
                       .Dst(R(32, 2))
                       .Src(R(10, 2))
                       .Src(R(20, 2)),
                   9, 1, 1, 8),
              "MOV_I (8) r32 <- #0x9");
    // The add has only destination 0, so index 1 is refused with 2 and no replacement.
    EXPECT_EQ(MovI(add, 5, 1, 2, 16), "result 2");
    // The plain copy, and the float move whenever a modifier, a predicate or a replicated
    // scalar must be kept.
    EXPECT_EQ(RegMov(add, 1, false), "COPYREG (16) r[30,31] <- r[20,21]");
    // The source's own negate and the requested one cancel out, which leaves nothing to keep and
    // allows the plain copy.
    EXPECT_EQ(RegMov(Ins(add).Neg(1), 1, true), "COPYREG (16) r[30,31] <- r[20,21]");
    EXPECT_EQ(RegMov(add, 1, true), "FMOV (16) r[30,31] <- -r[20,21]");
    EXPECT_EQ(RegMov(Ins(add).Abs(0).Sat(), 0, false), "FMOV (16) r[30,31] <- |r[10,11]| {Sat0}");
    EXPECT_EQ(RegMov(Ins(add).FlagSrc(F(1)).PredSrc(R(50, 2)), 0, false),
              "FMOV (16) r[30,31] <- f1, r[10,11]");
    Ins scalar = add;
    scalar.regSources[1].Scalar(3);
    EXPECT_EQ(RegMov(scalar, 1, false), "FMOV (16) r[30,31] <- scalar(r[20,21].w)");
    // The add has sources 0 and 1. For a source that does not exist the answer is 1 with a null
    // replacement, unlike the 2 of insertMovI, so the result alone does not say that something was
    // built.
    EXPECT_EQ(RegMov(add, 2, false), "result 1");
}

TEST(CGen4CSALUInstruction, UnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            // The key of a built instruction: 8 and no key, or a key.
            Ref<CGen4LIRInstruction> add = MakeOwned(Add(30));
            SGen4LIRValueNumberingHashKey* key = nullptr;
            // Armed only after the instruction exists, so that the failure falls on the call under
            // test and not on the setup.
            p.Arm();
            const RETVAL keyed = add->CreateHashKey(key);
            // Disarm tells whether an allocation was made to fail, which selects the expected
            // outcome. It comes before the checks so that their own allocations are not affected.
            if (p.Disarm())
            {
                EXPECT_EQ(keyed, 8u);
                EXPECT_EQ(key, nullptr);
            }
            else
            {
                EXPECT_EQ(keyed, 1u);
            }
            SGen4LIRValueNumberingHashKey::Delete(key);
        });
    // The builders: 8 and no replacement, or a replacement.
    const Ins add = CS(GEN4_CSIL_OPCODE_FADD, 16).Dst(R(30, 2)).Src(R(10, 2)).Src(R(20, 2));
    // Form 0 is the immediate move, form 1 the plain register copy, and form 2 has a negated
    // source, which forces the float move. Each is a separate path through the builders.
    for (unsigned int form = 0; form < 3; ++form)
    {
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                // The negate goes on a copy, as the description is shared by all forms and all
                // rounds.
                Ref<CGen4LIRInstruction> in = MakeOwned(form == 2 ? Ins(add).Neg(0) : add);
                const CGen4CSALUInstruction& alu = static_cast<CGen4CSALUInstruction&>(*in);
                CGen4LIRInstruction* out = nullptr;
                p.Arm();
                const RETVAL result =
                    form == 0 ? alu.insertMovI(out, 1, 0, 2, 16) : alu.insertRegMov(out, 0, false);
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
                // Runs on both outcomes, and so with a null pointer after a failed round.
                CGen4LIRInstruction::Delete(out);
            });
    }
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CGen4CSALUInstruction* in = nullptr;
            p.Arm();
            // Family 7 accepts this opcode in the table above, so an 8 here can come only from the
            // failed allocation. The predicate is on, which the creation has to cope with as well.
            const RETVAL result =
                CGen4CSALUInstruction::Create(Family(7), GEN4_CSIL_OPCODE_MOV_I, 8, 1, true, in);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(in, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                // Needed only here: after a failure Create has left nothing for the caller to
                // release.
                CGen4CSALUInstruction::Delete(in);
            }
        });
}
