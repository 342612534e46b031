// Tests of the virtual interface of the LIR instruction base: the answer of every one of the
// 62 slots on an instruction that overrides none of them (one table), then the slots whose
// base answer depends on the operands: partial writes, live-range extension, value-numbering
// support, unsupported flag use, pruneable predicates and Prune, null copies.
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/FakeGhalInterface.h"
#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"
#include "support/lir/LIRAnsweringInstruction.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "tSTD/CBitSet.h"
#include "tSTD/CDisjointSet.h"
#include "tSTD/CString.h"

using namespace GHAL3D;
using lirtest::Empty;
using lirtest::F;
using lirtest::Ins;
using lirtest::R;
using lirtest::Ref;

namespace
{
typedef CGen4LIRInstruction::CRegisterSet CRegisterSet;
typedef CGen4LIRInstruction::CRegisterSets CRegisterSets;

// Both overloads bring a slot's answer into one string form, so that answers of different types
// share the table's expected column. An int64_t argument needs a cast at the call: it converts
// equally well to bool and to unsigned int, and the call would be ambiguous.
std::string Text(bool b)
{
    return b ? "true" : "false";
}
std::string Text(unsigned int v)
{
    return std::to_string(v);
}

// The short name gives the rows below access to the answer bits (COPY, OUTPUT, SPLIT and so on)
// that make a test instruction claim to be of that kind without being a real one.
typedef lirtest::CAnsweringInstruction CAnswering;
} // namespace

// All rows question one and the same instruction, one after another, so a slot that changed it
// would falsify the rows that follow. For that reason the void slots are checked against a dump
// taken beforehand, and the dump is compared once more after the last row.
TEST(CGen4LIRInstructionSlots, EverySlotOfTheBase)
{
    // A plain instruction: one register destination writing xyzw, one register source.
    const Ins plain = Ins(5, 8).Dst(R(10)).Src(R(4));
    // The Ref holds the reference for the whole test. The lambdas of the table reach the
    // instruction through the plain reference taken from it, so the Ref must outlive the table.
    Ref<CGen4LIRInstruction> owned = lirtest::MakeOwned(plain);
    ASSERT_NE(owned.get(), nullptr);
    CGen4LIRInstruction& in = *owned;
    // This has to come before the dump is taken, or the dumps would not compare the same state.
    // The 9 is what slot 55 is expected to give back as the first payload register. Setting the
    // number does not by itself turn the destination into a message-register one: slot 37 still
    // answers true here, while the row built with MrfDst in the next test answers false.
    in.SetMrfRegDestination(0, 9);
    const std::string before = lirtest::DumpInstruction(in);

    gfxtest::FakeGhalInterface wa;
    CGen4CodeGeneratorContext* context = nullptr;
    ASSERT_EQ(CGen4CodeGeneratorContext::Create(wa.GlobalData(), PLATFORM{10, 7, 7},
                                                G4HDL::g_cGen5_75HwCaps.Kernel, context),
              1u);
    // The Acquire is the test's own reference and pairs with the Release at the end of the test.
    // It keeps the raw pointer usable for the Convert row, which reads the used space, and past
    // the deletion of the context.
    CGen4CodeGeneratorContext::CKernelStream* stream = new CGen4CodeGeneratorContext::CKernelStream;
    stream->Acquire();
    context->SetStream(stream);
    // One set serves the rows of slots 44, 45 and 46; the first two pass it for both of their
    // arguments.
    CRegisterSet set(8);
    const std::string unchanged = "unchanged";
    // Runs a slot that returns nothing and reports whether the instruction stayed as it was.
    auto same = [&](const std::function<void()>& call)
    {
        call();
        // When the dump differs, the new dump itself is returned, so the failed comparison prints
        // what the slot did to the instruction and not just that something changed.
        return lirtest::DumpInstruction(in) == before ? unchanged : lirtest::DumpInstruction(in);
    };

    struct Row
    {
        // The number and the name only label a failure; the function called is the one written in
        // the lambda, so the three must be kept in step by hand.
        unsigned int slot;
        const char* name;
        // The call is deferred until the loop reaches the row. The lambdas capture by reference,
        // so the instruction, the set, the context and the stream must all still exist at that
        // time.
        std::function<std::string()> call;
        std::string expected;
    };
    // The numbers run from 0 to 61, with 1 left out: the Itanium C++ ABI gives a virtual
    // destructor two table entries, and the row for 0 stands for destruction as a whole. The last
    // row names the class in the call to Initialize, which switches off virtual dispatch and
    // reaches the base body whatever the dynamic type is. A slot added to or moved within the
    // interface means renumbering here.
    const Row rows[] = {
        {0, "destructors",
         [&]
         {
             // Releasing the last reference of another instruction frees its blocks.
             const int64_t outstanding = tSTD::AllocTest::Outstanding();
             Ref<CGen4LIRInstruction> other = lirtest::MakeOwned(plain);
             // The pointer is taken out of the Ref and the Ref is emptied before the deletion.
             // Otherwise its destructor would release the same reference a second time at the end
             // of the lambda.
             CGen4LIRInstruction* p = other.out();
             other.out() = nullptr;
             CGen4LIRInstruction::Delete(p);
             // The count was read before the instruction was made, so 0 means that creation and
             // deletion balance; two blocks left behind would read "2".
             return Text(unsigned(tSTD::AllocTest::Outstanding() - outstanding));
         },
         "0"},
        {2, "IsOutputInstruction", [&] { return Text(in.IsOutputInstruction()); }, "false"},
        {3, "IsNopInstruction", [&] { return Text(in.IsNopInstruction()); }, "false"},
        {4, "IsInitInstruction", [&] { return Text(in.IsInitInstruction()); }, "false"},
        {5, "IsLabelInstruction", [&] { return Text(in.IsLabelInstruction()); }, "false"},
        {6, "IsSampleInstruction", [&] { return Text(in.IsSampleInstruction()); }, "false"},
        {7, "IsReadScratchRegInstruction", [&] { return Text(in.IsReadScratchRegInstruction()); },
         "false"},
        {8, "IsSimdReducible", [&] { return Text(in.IsSimdReducible()); }, "false"},
        {9, "IsSimdReducedSourceAcceptable",
         [&] { return Text(in.IsSimdReducedSourceAcceptable()); }, "false"},
        {10, "IsFunctionInstruction", [&] { return Text(in.IsFunctionInstruction()); }, "false"},
        {11, "IsFunctionCallInstruction", [&] { return Text(in.IsFunctionCallInstruction()); },
         "false"},
        {12, "IsFlowControlInstruction", [&] { return Text(in.IsFlowControlInstruction()); },
         "false"},
        {13, "IsPhiInstruction", [&] { return Text(in.IsPhiInstruction()); }, "false"},
        {14, "IsCopyInstruction", [&] { return Text(in.IsCopyInstruction()); }, "false"},
        {15, "IsJoinInstruction", [&] { return Text(in.IsJoinInstruction()); }, "false"},
        {16, "IsSplitInstruction", [&] { return Text(in.IsSplitInstruction()); }, "false"},
        {17, "IsMoveImmediateInstruction", [&] { return Text(in.IsMoveImmediateInstruction()); },
         "false"},
        {18, "IsSyncInstruction", [&] { return Text(in.IsSyncInstruction()); }, "false"},
        {19, "IsNullInstruction", [&] { return Text(in.IsNullInstruction(nullptr)); }, "false"},
        {20, "IsIndexedInputLookupTableInstruction",
         [&] { return Text(in.IsIndexedInputLookupTableInstruction()); }, "false"},
        {21, "IsLoadIndirectInstruction", [&] { return Text(in.IsLoadIndirectInstruction()); },
         "false"},
        {22, "IsIndexedStoreLoadInstruction",
         [&] { return Text(in.IsIndexedStoreLoadInstruction()); }, "false"},
        {23, "IsRegSpillFillInstruction", [&] { return Text(in.IsRegSpillFillInstruction()); },
         "false"},
        {24, "IsFlagSpillFillInstruction", [&] { return Text(in.IsFlagSpillFillInstruction()); },
         "false"},
        {25, "IsPredicateInstruction", [&] { return Text(in.IsPredicateInstruction()); }, "false"},
        {26, "IsWriteMaskPredicateInstruction",
         [&] { return Text(in.IsWriteMaskPredicateInstruction()); }, "false"},
        {27, "IsConstantBufferLoadInstruction",
         [&] { return Text(in.IsConstantBufferLoadInstruction()); }, "false"},
        {28, "IsIndirectConstantBufferLoadInstruction",
         [&] { return Text(in.IsIndirectConstantBufferLoadInstruction()); }, "false"},
        {29, "IsReplicateComponentInstruction",
         [&] { return Text(in.IsReplicateComponentInstruction()); }, "false"},
        {30, "IsReplicateVectorInstruction",
         [&] { return Text(in.IsReplicateVectorInstruction()); }, "false"},
        {31, "IsCPLoadBufferInstruction", [&] { return Text(in.IsCPLoadBufferInstruction()); },
         "false"},
        {32, "IsEndOfThreadInstruction", [&] { return Text(in.IsEndOfThreadInstruction()); },
         "false"},
        {33, "ExtendSourceLiveRanges", [&] { return Text(in.ExtendSourceLiveRanges()); }, "false"},
        {34, "SupportsWriteMasks", [&] { return Text(in.SupportsWriteMasks()); }, "false"},
        {35, "IsSIMD", [&] { return Text(in.IsSIMD()); }, "false"},
        {36, "HasPartialWrites", [&] { return Text(in.HasPartialWrites()); }, "false"},
        {37, "SupportsLocalValueNumbering", [&] { return Text(in.SupportsLocalValueNumbering()); },
         "true"},
        {38, "SupportsGlobalValueNumbering",
         [&] { return Text(in.SupportsGlobalValueNumbering()); }, "true"},
        {39, "UnSupportedFlagInstruction", [&] { return Text(in.UnSupportedFlagInstruction()); },
         "false"},
        {40, "PrintCFG",
         [&]
         {
             // The text starts empty and must still be empty afterwards: the base adds nothing to
             // the graph output.
             CGen4LIRInstruction::CText text;
             in.PrintCFG(text);
             return std::string(text.GetLength() == 0 ? "empty" : "text");
         },
         "empty"},
        {41, "Print", [&] { return same([&] { in.Print(nullptr); }); }, unchanged},
        {42, "IsSourceRegPruneable", [&] { return Text(in.IsSourceRegPruneable(0, 0)); }, "false"},
        {43, "IsSourceFlagPruneable", [&] { return Text(in.IsSourceFlagPruneable(0)); }, "false"},
        {44, "FindPruneableSources",
         [&] { return same([&] { in.FindPruneableSources(set, set); }); }, unchanged},
        {45, "Prune", [&] { return same([&] { in.Prune(set, set); }); }, unchanged},
        {46, "IsPrunable", [&] { return Text(in.IsPrunable(10, set)); }, "false"},
        {47, "IsDestinationRegIntermediate",
         [&] { return Text(in.IsDestinationRegIntermediate(0)); }, "false"},
        {48, "OptimizePayloadHeader",
         [&]
         {
             RETVAL r = 0;
             // The call gets a statement of its own because the operands of + have no fixed order:
             // written inside the return expression, Text(r) could run before the slot has set r
             // and show the initial 0.
             const std::string state = same([&] { r = in.OptimizePayloadHeader(); });
             return Text(r) + " " + state;
         },
         "1 " + unchanged},
        {49, "Convert",
         [&]
         {
             // The result 2 together with a used space of 0 shows that the base refuses the
             // conversion and puts nothing into the stream. The call is finished before the space
             // is read, for the same reason of evaluation order.
             const RETVAL r = in.Convert(*context);
             return Text(r) + " " + Text(stream->GetUsedSpace());
         },
         "2 0"},
        {50, "CreateHashKey",
         [&]
         {
             SGen4LIRValueNumberingHashKey* key = nullptr;
             return Text(in.CreateHashKey(key));
         },
         "2"},
        {51, "ConstantFolding",
         [&]
         {
             // The pointer starts out non-null so that "null" in the answer proves that the slot
             // cleared it, and not that it was never touched.
             CGen4LIRInstruction* replacement = &in;
             const RETVAL r = in.ConstantFolding(replacement, nullptr, nullptr);
             return Text(r) + (replacement == nullptr ? " null" : " set");
         },
         "1 null"},
        {52, "UpdateHashKeyRawSource",
         [&]
         {
             // The key is zeroed first, so the 0 in the expected "1 0" means that the base reports
             // success while leaving the raw source count alone.
             SGen4LIRValueNumberingHashKey key = {};
             const RETVAL r = in.UpdateHashKeyRawSource(&key, 0, 5);
             return Text(r) + " " + Text(key.m_NumRawSources);
         },
         "1 0"},
        {53, "IsCoalescableInstruction", [&] { return Text(in.IsCoalescableInstruction()); },
         "false"},
        {54, "GetRegisterCoalesceMapping",
         [&]
         {
             // 77 and 88 are markers unlike any register or component in this test. Finding them
             // again in the answer shows that a false result leaves both outputs unwritten.
             unsigned int source = 77, component = 88;
             const bool r = in.GetRegisterCoalesceMapping(0, 0, source, component);
             return Text(r) + " " + Text(source) + " " + Text(component);
         },
         "false 77 88"},
        {55, "GetSendPayloadFirstRegIndex", [&] { return Text(in.GetSendPayloadFirstRegIndex()); },
         "9"},
        {56, "IsSendPayloadMovRequired", [&] { return Text(in.IsSendPayloadMovRequired(0, 0)); },
         "true"},
        {57, "GetIntermediateDestinationFlags",
         [&] { return Text(unsigned(in.GetIntermediateDestinationFlags(0).m_value)); }, "8"},
        {58, "IsGen6MathInst", [&] { return Text(in.IsGen6MathInst()); }, "false"},
        {59, "SupportsReplicateSource", [&] { return Text(in.SupportsReplicateSource()); }, "true"},
        {60, "IsHeaderRequired", [&] { return Text(in.IsHeaderRequired()); }, "true"},
        {61, "Initialize", [&] { return Text(in.CGen4LIRInstruction::Initialize()); }, "2"},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.call(), row.expected) << "slot " << row.slot << " " << row.name;
    }
    // This catches changes made by slots whose rows look only at the return value, such as
    // Convert, ConstantFolding or Initialize.
    EXPECT_EQ(lirtest::DumpInstruction(in), before);
    CGen4CodeGeneratorContext::Delete(context);
    stream->Release();
}

// Each row builds its own instruction, asks one slot and compares one bool, so rows can be added
// or reordered freely. The answer bits matter where the base consults other virtual slots: the
// same operands support local value numbering when plain, but not when the instruction says it is
// a copy or an output.
TEST(CGen4LIRInstructionSlots, AnswersThatDependOnTheOperands)
{
    // A call through a pointer to a virtual member still dispatches on the object's dynamic type,
    // so overrides in the test instruction take effect.
    typedef bool (CGen4LIRInstruction::*Slot)() const;
    struct Row
    {
        const char* what;
        Ins description;
        unsigned int answers; // CAnswering bits
        Slot slot;
        bool expected;
    };
    const Slot writeMask = &CGen4LIRInstruction::IsWriteMaskPredicateInstruction;
    const Slot extend = &CGen4LIRInstruction::ExtendSourceLiveRanges;
    const Slot partial = &CGen4LIRInstruction::HasPartialWrites;
    const Slot local = &CGen4LIRInstruction::SupportsLocalValueNumbering;
    const Slot global = &CGen4LIRInstruction::SupportsGlobalValueNumbering;
    const Slot flags = &CGen4LIRInstruction::UnSupportedFlagInstruction;
    // The mask rows come in pairs on either side of a limit. With xy written, a predicate reading
    // zw shares no channel with the write (0x3 & 0xC is 0), so live ranges are not extended; one
    // reading yzw shares y (0x3 & 0xE is 0x2), so they are. For partial writes, z and w are the
    // unwritten channels: the plain swizzle xyzw selects them and the answer is true, while xyxy
    // selects only x and y and the answer is false.
    const Row rows[] = {
        // 26: an effective mask that lacks a channel.
        {"xy written", Ins(1, 8).Dst(R(10).Mask("xy")).Src(R(4)), 0, writeMask, true},
        {"xyzw written, zw not live", Ins(1, 8).Dst(R(10).Live("xy")).Src(R(4)), 0, writeMask,
         true},
        {"no register destination", Ins(1, 8).FlagDst(F(3).Mask("x")), 0, writeMask, false},
        // 33: replicated or wide sources, predicates that meet a written channel.
        {"one-register sources", Ins(1, 8).Dst(R(10)).Src(R(4)).Src(R(5)), 0, extend, false},
        {"a two-register source", Ins(1, 16).Dst(R(10, 2)).Src(R(4, 2)), 0, extend, true},
        {"a replicated scalar", Ins(1, 8).Dst(R(10)).Src(R(4).Scalar(1)), 0, extend, true},
        {"a replicated vector", Ins(1, 8).Dst(R(10)).Src(R(4).Vector(1)), 0, extend, false},
        {"predicate on unwritten channels",
         Ins(1, 8).Dst(R(10).Mask("xy")).Src(R(4)).PredSrc(R(10).Mask("zw")), 0, extend, false},
        {"predicate on a written channel",
         Ins(1, 8).Dst(R(10).Mask("xy")).Src(R(4)).PredSrc(R(10).Mask("yzw")), 0, extend, true},
        {"flag predicate on a written channel",
         Ins(1, 8).FlagDst(F(3)).Dst(R(10).Mask("x")).Src(R(4)).PredFlagSrc(F(3).Mask("x")), 0,
         extend, true},
        {"empty predicate", Ins(1, 8).Dst(R(10).Mask("xy")).Src(R(4)).PredSrc(Empty().Mask("x")), 0,
         extend, false},
        // 36: an unwritten channel that a source's swizzle selects.
        {"xy written, source xyzw", Ins(1, 8).Dst(R(10).Mask("xy")).Src(R(4)), 0, partial, true},
        {"xy written, source xyxy", Ins(1, 8).Dst(R(10).Mask("xy")).Src(R(4).Swizzle("xyxy")), 0,
         partial, false},
        {"empty destination", Ins(1, 8).Dst(Empty().Mask("x")).Src(R(4)), 0, partial, false},
        // 37 and 38.
        {"plain, local", Ins(1, 8).Dst(R(10)).Src(R(4)), 0, local, true},
        {"message-register destination", Ins(1, 8).Dst(R(10)).Src(R(4)).MrfDst(2), 0, local, false},
        {"partly written", Ins(1, 8).Dst(R(10).Mask("x")).Src(R(4)), 0, local, false},
        {"a copy", Ins(1, 8).Dst(R(10)).Src(R(4)), CAnswering::COPY, local, false},
        {"an output", Ins(1, 8).Dst(R(10)).Src(R(4)), CAnswering::OUTPUT, local, false},
        {"flag and register destinations", Ins(1, 8).FlagDst(F(2)).Dst(R(10)).Src(R(4)), 0, local,
         false},
        {"plain, global", Ins(1, 8).Dst(R(10)).Src(R(4)), 0, global, true},
        {"a move of an immediate", Ins(1, 8).Dst(R(10)).Imm(3), CAnswering::MOVE_IMMEDIATE, global,
         false},
        {"one flag destination: local", Ins(1, 8).FlagDst(F(2)).Src(R(4)), 0, local, true},
        {"one flag destination: not global", Ins(1, 8).FlagDst(F(2)).Src(R(4)), 0, global, false},
        // 39.
        {"no flag destination", Ins(1, 8).Dst(R(10)), 0, flags, false},
        {"one flag destination alone", Ins(1, 8).FlagDst(F(2)), 0, flags, false},
        {"two flag destinations", Ins(1, 8).FlagDst(F(2)).FlagDst(F(3)), 0, flags, true},
    };
    for (const Row& row : rows)
    {
        Ref<CGen4LIRInstruction> in = CAnswering::Make(row.description, row.answers);
        ASSERT_NE(in.get(), nullptr) << row.what;
        // The outer parentheses are required, since a call binds tighter than the member-pointer
        // operator; row.slot needs none, because the plain dot binds tighter still.
        EXPECT_EQ(((*in).*row.slot)(), row.expected) << row.what;
    }

    // A raw source read from a message register, among the first NumMrfRegSources.
    Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(Ins(1, 8).Dst(R(10)).Src(R(4, 2)));
    in->SetUseMrfAsRawSource(1, true);
    EXPECT_TRUE(in->SupportsLocalValueNumbering()) << "bit 1 beyond the count 0";
    // With a count of 2 the raw sources 0 and 1 are looked at, so the mark already set on 1 now
    // counts and numbering is refused. Mark and count must be set together to have an effect.
    in->SetNumMrfRegSources(2);
    EXPECT_FALSE(in->SupportsLocalValueNumbering());
}

// Ordinary sources come before predicate sources in the index order. Register source 0 is
// therefore r4, 1 is the predicate r[10,11] and 2 is the predicate r12; flag source 0 is f31 and 1
// is the predicate f30.
TEST(CGen4LIRInstructionSlots, PruneablePredicatesAndPrune)
{
    // Predicate sources whose use mask names no channel are pruneable and Prune empties them;
    // the others stay.
    Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(Ins(1, 8)
                                                         .FlagDst(F(30))
                                                         .Dst(R(10, 2))
                                                         .Dst(R(12))
                                                         .FlagSrc(F(31))
                                                         .Src(R(4))
                                                         .PredFlagSrc(F(30).Mask("_"))
                                                         .PredSrc(R(10, 2).Mask("_"))
                                                         .PredSrc(R(12).Mask("w")));
    ASSERT_NE(in.get(), nullptr);
    EXPECT_FALSE(in->IsSourceRegPruneable(0, 0)) << "not a predicate";
    EXPECT_TRUE(in->IsSourceRegPruneable(1, 0));
    EXPECT_FALSE(in->IsSourceRegPruneable(2, 0));
    EXPECT_FALSE(in->IsSourceRegPruneable(3, 0)) << "beyond the sources";
    EXPECT_FALSE(in->IsSourceFlagPruneable(0));
    EXPECT_TRUE(in->IsSourceFlagPruneable(1));
    EXPECT_EQ(lirtest::DumpInstruction(*in),
              "op1 (8) f30, r[10,11], r12 <- f31, pred f30._, r4, pred r[10,11]._, pred r12.w");
    CRegisterSet none(0);
    in->Prune(none, none);
    EXPECT_EQ(lirtest::DumpInstruction(*in),
              "op1 (8) f30, r[10,11], r12 <- f31, pred -._, r4, pred -._, pred r12.w");
    // Emptying r[10,11] shrinks it from two raw registers to a single empty one, so the raw count
    // falls from 1 + 2 + 1 = 4 to 3 and r12 moves from raw offset 3 to 2. Code that remembers raw
    // offsets across Prune would read the wrong register, whereas operand indices stay valid.
    EXPECT_EQ(in->GetNumRawSources(), 3u);
    EXPECT_EQ(in->GetNumRegSources(), 3u) << "entries keep their places";
    EXPECT_EQ(in->GetSourceRegOffset(2), 2u);
    EXPECT_EQ(in->GetRegSource(2, 0), 12u);
}

// Each row asks the same instruction twice, first without and then with the coalescing sets.
// Without them a copy is null only if source and destination are the same registers; with them it
// is enough that the registers share a set.
TEST(CGen4LIRInstructionSlots, NullCopies)
{
    // The array is indexed by register number, so a row may only use registers below 16; the
    // highest one used is 11.
    CRegisterSets* sets = new CRegisterSets[16];
    for (unsigned int r = 0; r < 16; ++r)
    {
        sets[r].SetValue(r);
    }
    CRegisterSets::Union(&sets[4], &sets[10]); // 4 and 10 share one root
    // The second pair is needed for the two-register copy r[10,11] <- r[4,5], which is null only
    // if every pair of registers matches: 10 with 4 and 11 with 5. The two sets stay apart, which
    // is why the copy r10 <- r5 is not null even when the sets are given.
    CRegisterSets::Union(&sets[5], &sets[11]); // 5 and 11 too
    struct Row
    {
        const char* what;
        Ins description;
        unsigned int answers;
        bool withoutSets;
        bool withSets;
    };
    // Where the two expected answers differ, the sets alone decide; this happens only in the row
    // with the coalesced registers. The split in place is null because its destinations r4 and r5,
    // taken in order, are the two registers of its source.
    const Row rows[] = {
        {"not a copy", Ins(1, 8).Dst(R(4)).Src(R(4)), 0, false, false},
        {"a copy onto itself", Ins(1, 8).Dst(R(4)).Src(R(4)), CAnswering::COPY, true, true},
        {"a copy between coalesced registers", Ins(1, 8).Dst(R(10, 2)).Src(R(4, 2)),
         CAnswering::COPY, false, true},
        {"a copy between registers of two sets", Ins(1, 8).Dst(R(10)).Src(R(5)), CAnswering::COPY,
         false, false},
        {"a split in place", Ins(1, 16).Dst(R(4)).Dst(R(5)).Src(R(4, 2)), CAnswering::SPLIT, true,
         true},
        // A replicated source spreads one channel: it moves something.
        {"a replicated copy onto itself", Ins(1, 8).Dst(R(4)).Src(R(4).Scalar(0)), CAnswering::COPY,
         false, false},
        // One register to two: the second is never written from the source.
        {"unequal counts", Ins(1, 16).Dst(R(4, 2)).Src(R(4)), CAnswering::COPY, false, false},
        // The old value a predicate source holds alive does not count as a source.
        {"a partial copy onto itself with its predicate",
         Ins(1, 8).Dst(R(4).Mask("xy")).Src(R(4)).PredSrc(R(4).Mask("zw")), CAnswering::COPY, true,
         true},
    };
    for (const Row& row : rows)
    {
        Ref<CGen4LIRInstruction> in = CAnswering::Make(row.description, row.answers);
        ASSERT_NE(in.get(), nullptr) << row.what;
        EXPECT_EQ(in->IsNullInstruction(nullptr), row.withoutSets) << row.what;
        EXPECT_EQ(in->IsNullInstruction(sets), row.withSets) << row.what << ", with the sets";
    }
    // The sets are released only after the loop, since every row passes them to the instruction.
    // They were made with new[], so the array form of the deletion is needed.
    tSTD::SafeDeleteArray(sets);
}
