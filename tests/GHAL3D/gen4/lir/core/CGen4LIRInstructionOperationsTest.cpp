// Tests of the operations of the LIR instruction base that the passes share: the predicate
// sources that keep partly written destinations alive, raw destination and message-register
// operand removal, the look-up of known immediates with the operand modifiers, taking an
// instruction out of the SSA mapping table and putting it back, and the assignment of
// intermediate registers.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/passes/CGen4RegImmedMap.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"
#include "GHAL3D/gen4/lir/core/CGen4VertexShaderSymbolTable.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRAnsweringInstruction.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"

using namespace G4HDL;
using namespace GHAL3D;
using lirtest::CAnsweringInstruction;
using lirtest::DumpInstruction;
using lirtest::Empty;
using lirtest::F;
using lirtest::Ins;
using lirtest::MakeOwned;
using lirtest::R;
using lirtest::Ref;

namespace
{
struct Table
{
    CGen4SSAMappingTable* table = nullptr;
    explicit Table(unsigned int n)
    {
        EXPECT_EQ(CGen4SSAMappingTable::Create(table), 1u);
        EXPECT_EQ(table->CreateRegInstMapping(n), 1u);
    }
    ~Table() { CGen4SSAMappingTable::Delete(table); }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    CGen4SSAMappingTable* operator->() const { return table; }
};
} // namespace

TEST(CGen4LIRInstructionOperations, UnwrittenDestinationsBecomePredicateSources)
{
    struct Row
    {
        const char* what;
        Ins description;
        unsigned int answers;
        const char* before;
        const char* after;
    };
    const Row rows[] = {
        // xy written: one predicate source of the destination's size and registers, reading
        // the channels left unwritten.
        {"xy written", Ins(1, 8).Dst(R(10, 2).Mask("xy")).Src(R(4)), 0, "op1 (8) r[10,11].xy <- r4",
         "op1 (8) r[10,11].xy <- r4, pred r[10,11].zw"},
        {"xyzw written, x live", Ins(1, 8).Dst(R(10).Live("x")).Src(R(4)), 0,
         "op1 (8) r10(live:x) <- r4", "op1 (8) r10(live:x) <- r4, pred r10.yzw"},
        // Predicated: every channel of every destination, the flag one after the flag
        // sources already there.
        {"predicated", Ins(1, 8).FlagDst(F(3)).Dst(R(10)).FlagSrc(F(1)).Src(R(4)),
         CAnsweringInstruction::PREDICATE, "op1 (8) f3, r10 <- f1, r4",
         "op1 (8) f3, r10 <- f1, pred f3.xyzw, r4, pred r10.xyzw"},
        // One partial destination makes every destination a predicate source; those written
        // in full read no channel.
        {"one of three partial", Ins(1, 8).FlagDst(F(3)).Dst(R(10).Mask("x")).Dst(R(12)).Src(R(4)),
         0, "op1 (8) f3, r10.x, r12 <- r4",
         "op1 (8) f3, r10.x, r12 <- pred f3._, r4, pred r10.yzw, pred r12._"},
        {"written in full", Ins(1, 8).FlagDst(F(3)).Dst(R(10, 2)).Src(R(4)), 0,
         "op1 (8) f3, r[10,11] <- r4", "op1 (8) f3, r[10,11] <- r4"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Ref<CGen4LIRInstruction> in = CAnsweringInstruction::Make(row.description, row.answers);
        ASSERT_NE(in.get(), nullptr);
        EXPECT_EQ(DumpInstruction(*in), row.before);
        in->AddUnwrittenDestinationsAsSources();
        EXPECT_EQ(DumpInstruction(*in), row.after);
        const unsigned int raw = in->GetNumRawSources();
        in->AddUnwrittenDestinationsAsSources();
        EXPECT_EQ(DumpInstruction(*in), row.after) << "a second call adds nothing";
        EXPECT_EQ(in->GetNumRawSources(), raw);
    }

    // The use masks as numbers, and the sources' places.
    Ref<CGen4LIRInstruction> in = MakeOwned(Ins(1, 8).Dst(R(10, 2).Mask("xy")).Src(R(4)));
    in->AddUnwrittenDestinationsAsSources();
    ASSERT_EQ(in->GetNumPredicateRegSources(), 1u);
    EXPECT_EQ(in->GetPredicateRegUseMask(0).m_value, 0x0Cu);
    EXPECT_EQ(in->GetPredicateSourceRegSize(0), 2u);
    EXPECT_EQ(in->GetPredicateRegSource(0, 1), 11u);
    EXPECT_EQ(in->GetNumRawSources(), 3u);
    Ref<CGen4LIRInstruction> predicated = CAnsweringInstruction::Make(
        Ins(1, 8).FlagDst(F(3)).Dst(R(10)).Src(R(4)), CAnsweringInstruction::PREDICATE);
    predicated->AddUnwrittenDestinationsAsSources();
    EXPECT_EQ(predicated->GetPredicateFlagUseMask(0).m_value, 0x0Fu);
    EXPECT_EQ(predicated->GetPredicateRegUseMask(0).m_value, 0x0Fu);
    EXPECT_EQ(predicated->GetPredicateFlagSource(0), 3u);

    // The predicate sources that read nothing are pruned away; the one that does stays.
    Ref<CGen4LIRInstruction> three =
        MakeOwned(Ins(1, 8).FlagDst(F(3)).Dst(R(10).Mask("x")).Dst(R(12)).Src(R(4)));
    three->AddUnwrittenDestinationsAsSources();
    CGen4LIRInstruction::CRegisterSet none(0);
    three->Prune(none, none);
    EXPECT_EQ(DumpInstruction(*three),
              "op1 (8) f3, r10.x, r12 <- pred -._, r4, pred r10.yzw, pred -._");
}

TEST(CGen4LIRInstructionOperations, RemovingRawDestinationsAndMessageRegisterOperands)
{
    // Two destinations of size 2 (offsets 0 and 2): removing raw destination 1 shrinks the
    // first and moves the second down; the last-SSA-assign marks move with their registers.
    Ref<CGen4LIRInstruction> in = MakeOwned(Ins(1, 16).Dst(R(10, 2)).Dst(R(20, 2)).Src(R(4)));
    in->SetLastSsaAssign(3, true);
    in->RemoveRawDestination(1);
    EXPECT_EQ(DumpInstruction(*in), "op1 (16) r10, r[20,21] <- r4 {LastSsa(2)}");
    EXPECT_EQ(in->GetDestinationRegOffset(1), 1u);
    EXPECT_EQ(in->GetNumRawDestinations(), 3u);
    in->RemoveRawDestination(3);
    EXPECT_EQ(in->GetNumRawDestinations(), 3u) << "outside the raw count: nothing";
    in->RemoveRawDestination(0);
    EXPECT_EQ(DumpInstruction(*in), "op1 (16) -, r[20,21] <- r4 {LastSsa(1)}");
    EXPECT_EQ(in->GetNumRegDestinations(), 2u) << "the emptied entry keeps its place";

    // The raw sources read from message registers go; the set itself stays.
    Ref<CGen4LIRInstruction> mrf = MakeOwned(Ins(1, 8).Dst(R(9)).Src(R(4, 2)).Src(R(8)));
    mrf->SetUseMrfAsRawSource(0, true);
    mrf->SetUseMrfAsRawSource(2, true);
    mrf->RemoveUnusedRegSources();
    EXPECT_EQ(DumpInstruction(*mrf), "op1 (8) r9 <- r5, - {MrfRaw(0x5)}");

    // A destination in message registers loses every raw destination; one in general
    // registers keeps them.
    Ref<CGen4LIRInstruction> toMrf =
        MakeOwned(Ins(1, 8).FlagDst(F(2)).Dst(R(10, 2)).Src(R(4)).MrfDst(3));
    toMrf->RemoveUnusedRegDestinations();
    EXPECT_EQ(toMrf->GetNumRawDestinations(), 0u);
    EXPECT_EQ(toMrf->GetDestinationRegSize(0), 0u);
    EXPECT_EQ(toMrf->GetDestinationFlagSize(0), 0u);
    Ref<CGen4LIRInstruction> inGrf = MakeOwned(Ins(1, 8).Dst(R(10, 2)).Src(R(4)));
    inGrf->RemoveUnusedRegDestinations();
    EXPECT_EQ(inGrf->GetNumRawDestinations(), 2u);
}

TEST(CGen4LIRInstructionOperations, FindImmediate)
{
    CGen4RegImmedMap* map = nullptr;
    ASSERT_EQ(CGen4RegImmedMap::Create(map), 1u);
    ASSERT_EQ(map->SetRegisterImmedMapping(20, 0x3F800000u), 1u); // 1.0
    ASSERT_EQ(map->SetRegisterImmedMapping(21, 0xC0000000u), 1u); // -2.0
    ASSERT_EQ(map->SetRegisterImmedMapping(22, 0xFFFFFFFBu), 1u); // -5
    ASSERT_EQ(map->SetRegisterImmedMapping(23, 0x80000000u), 1u); // the most negative
    ASSERT_EQ(map->SetRegisterImmedMapping(24, 7), 1u);
    ASSERT_EQ(map->SetRegisterChannelImmedMapping(25, EU_CHANNEL_Y, 0x40400000u), 1u); // 3.0
    struct Row
    {
        unsigned int reg;
        EU_REGISTER_TYPE type;
        bool absolute, negate;
        RETVAL result;
        bool found;
        unsigned int value;
    };
    const Row rows[] = {
        {20, EU_REGISTER_TYPE_F, true, true, 1, true, 0xBF800000u},
        {20, EU_REGISTER_TYPE_F, false, false, 1, true, 0x3F800000u},
        {21, EU_REGISTER_TYPE_F, true, false, 1, true, 0x40000000u},
        {21, EU_REGISTER_TYPE_F, false, true, 1, true, 0x40000000u},
        {21, EU_REGISTER_TYPE_F, true, true, 1, true, 0xC0000000u},
        {22, EU_REGISTER_TYPE_D, false, false, 1, true, 0xFFFFFFFBu},
        {22, EU_REGISTER_TYPE_D, true, false, 1, true, 5},
        {22, EU_REGISTER_TYPE_D, false, true, 1, true, 5},
        {22, EU_REGISTER_TYPE_D, true, true, 1, true, 0xFFFFFFFBu},
        {24, EU_REGISTER_TYPE_D, false, true, 1, true, 0xFFFFFFF9u},
        {23, EU_REGISTER_TYPE_D, true, false, 1, true, 0x80000000u},
        {24, EU_REGISTER_TYPE_UD, true, false, 1, true, 7},
        {24, EU_REGISTER_TYPE_UD, false, true, 2, false, 0},
        {24, EU_REGISTER_TYPE_W, false, false, 2, false, 0},
        {30, EU_REGISTER_TYPE_UD, false, true, 1, false, 0},
        {25, EU_REGISTER_TYPE_F, false, false, 1, false, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE("r" + std::to_string(row.reg) + " type " + std::to_string(row.type) +
                     (row.absolute ? " abs" : "") + (row.negate ? " neg" : ""));
        Ref<CGen4LIRInstruction> in = MakeOwned(Ins(1, 8).Dst(R(9)).Src(R(4)).Src(R(row.reg)));
        bool found = !row.found;
        unsigned int value = 0x1234;
        EXPECT_EQ(in->FindImmediate(1, row.type, row.absolute, row.negate, map, found, value),
                  row.result);
        EXPECT_EQ(found, row.found);
        EXPECT_EQ(value, row.value);
    }

    // The channel form; the first register of a multi-register operand decides; an empty
    // operand and a missing map find nothing.
    Ref<CGen4LIRInstruction> in =
        MakeOwned(Ins(1, 8).Dst(R(9)).Src(R(25)).Src(R({20, 31})).Src(R({31, 20})).Src(Empty()));
    bool found = false;
    unsigned int value = 0;
    EXPECT_EQ(
        in->FindImmediate(0, EU_CHANNEL_Y, EU_REGISTER_TYPE_F, false, true, map, found, value), 1u);
    EXPECT_TRUE(found);
    EXPECT_EQ(value, 0xC0400000u);
    EXPECT_EQ(
        in->FindImmediate(0, EU_CHANNEL_X, EU_REGISTER_TYPE_F, false, true, map, found, value), 1u);
    EXPECT_FALSE(found);
    EXPECT_EQ(in->FindImmediate(1, EU_REGISTER_TYPE_F, false, false, map, found, value), 1u);
    EXPECT_TRUE(found);
    EXPECT_EQ(in->FindImmediate(2, EU_REGISTER_TYPE_F, false, false, map, found, value), 1u);
    EXPECT_FALSE(found);
    EXPECT_EQ(in->FindImmediate(3, EU_REGISTER_TYPE_F, false, false, map, found, value), 1u);
    EXPECT_FALSE(found);
    EXPECT_EQ(in->FindImmediate(1, EU_REGISTER_TYPE_F, false, false, nullptr, found, value), 1u);
    EXPECT_FALSE(found);

    // The modifiers alone; an unsupported case gives the input back.
    unsigned int out = 0;
    EXPECT_EQ(in->ModifyConstantNegateAbsolute(EU_REGISTER_TYPE_F, true, true, 0x3F800000u, out),
              1u);
    EXPECT_EQ(out, 0xBF800000u);
    EXPECT_EQ(in->ModifyConstantNegateAbsolute(EU_REGISTER_TYPE_UD, false, true, 9, out), 2u);
    EXPECT_EQ(out, 9u);
    EXPECT_EQ(in->ModifyConstantNegateAbsolute(EU_REGISTER_TYPE_UB, false, false, 9, out), 2u);
    EXPECT_EQ(out, 9u);
    CGen4RegImmedMap::Delete(map);
}

TEST(CGen4LIRInstructionOperations, SSAMappings)
{
    Table t(64);
    Ref<CGen4LIRInstruction> in =
        MakeOwned(Ins(1, 16).FlagDst(F(3)).Dst(R(10, 2)).FlagSrc(F(5)).Src(R(4)).Src(R(6)));
    Ref<CGen4LIRInstruction> other = MakeOwned(Ins(1, 8).Dst(R(12)).Src(R(4)));
    ASSERT_EQ(t->AddRegUseInstMapping(4, other.get()), 1u);

    // In: the definitions of 10, 11 and 3, the uses of 4, 6 and 5.
    in->RestoreSSAMappings(t.table);
    for (unsigned int reg : {10u, 11u, 3u})
    {
        EXPECT_EQ(t->GetRegDefInstMapping(reg), in.get()) << reg;
    }
    for (unsigned int reg : {4u, 5u, 6u})
    {
        EXPECT_TRUE(t->FindRegUseInstMapping(reg, in.get())) << reg;
    }
    EXPECT_EQ(t->GetRegUseInstMapping(4, 0), other.get()) << "the older user stays first";
    EXPECT_TRUE(t->Validate(false));

    // Out: no definitions left (the records stay), and only the other user of 4.
    EXPECT_EQ(in->RemoveSSAMappings(t.table), 1u);
    for (unsigned int reg : {10u, 11u, 3u})
    {
        EXPECT_EQ(t->GetRegDefInstMapping(reg), nullptr) << reg;
    }
    EXPECT_EQ(t->GetRegUseInstMappingSize(4), 1u);
    EXPECT_EQ(t->GetRegUseInstMapping(4, 0), other.get());
    EXPECT_EQ(t->GetRegUseInstMappingSize(5), 0u);
    // Taking it out again finds no uses to remove and the records to clear.
    EXPECT_EQ(in->RemoveSSAMappings(t.table), 1u);

    // A destination without a record ends the walk with the table's 10.
    Ref<CGen4LIRInstruction> fresh = MakeOwned(Ins(1, 8).Dst(R(40)).Dst(R(41)).Src(R(4)));
    EXPECT_EQ(fresh->RemoveSSAMappings(t.table), 10u);
    EXPECT_EQ(fresh->RemoveSSAMappings(nullptr), 2u);
    fresh->RestoreSSAMappings(nullptr);
}

TEST(CGen4LIRInstructionOperations, RestoringUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Table t(0);
            Ref<CGen4LIRInstruction> in = MakeOwned(Ins(1, 16).Dst(R(10, 2)).Src(R(4)).Src(R(40)));
            p.Arm();
            in->RestoreSSAMappings(t.table);
            if (!p.Disarm())
            {
                EXPECT_EQ(t->GetRegDefInstMapping(11), in.get());
                EXPECT_TRUE(t->FindRegUseInstMapping(40, in.get()));
            }
            // Whatever was recorded is the instruction's.
            EXPECT_TRUE(t->Validate(false));
        });
}

TEST(CGen4LIRInstructionOperations, IntermediateDestinationRegisters)
{
    CGen4VertexShaderSymbolTable* vertex = nullptr;
    CGen4PixelShaderSymbolTable* pixel = nullptr;
    ASSERT_EQ(CGen4VertexShaderSymbolTable::Create(1, 0, 0, 0, 0, vertex), 1u);
    ASSERT_EQ(CGen4PixelShaderSymbolTable::Create(1, 1, 0, 0, 0, 0, pixel), 1u);
    for (unsigned int i = 0; i < 32; ++i)
    {
        vertex->SetI(i, 100 + i);
        pixel->SetI(i, 200 + i);
    }
    // Destinations 0 and 2 are intermediate: their registers, in order, become I0, I1, I2, I3.
    const Ins d = Ins(1, 16).Dst(R(10, 2)).Dst(R(12)).Dst(R(13, 2)).Src(R(4));
    Ref<CGen4LIRInstruction> in = CAnsweringInstruction::Make(d, 0, 0x5);
    EXPECT_EQ(in->AssignIntermediateDestinationRegisters(vertex), 1u);
    EXPECT_EQ(DumpInstruction(*in), "op1 (16) r[100,101], r12, r[102,103] <- r4");
    Ref<CGen4LIRInstruction> serial = CAnsweringInstruction::Make(d, 0, 0x2);
    EXPECT_EQ(serial->AssignIntermediateDestinationRegisters(pixel), 1u);
    EXPECT_EQ(DumpInstruction(*serial), "op1 (16) r[10,11], r200, r[13,14] <- r4");

    // From the 33rd register on there is no intermediate register: 0.
    Ref<CGen4LIRInstruction> wide =
        CAnsweringInstruction::Make(Ins(1, 16).Dst(R(40, 16)).Dst(R(60, 17)).Src(R(4)), 0, 0x3);
    EXPECT_EQ(wide->AssignIntermediateDestinationRegisters(vertex), 1u);
    EXPECT_EQ(wide->GetRegDestination(1, 15), 131u);
    EXPECT_EQ(wide->GetRegDestination(1, 16), 0u);
    EXPECT_EQ(in->AssignIntermediateDestinationRegisters(
                  static_cast<const CGen4ChannelParallelShaderSymbolTable*>(nullptr)),
              2u);
    CGen4VertexShaderSymbolTable::Delete(vertex);
    CGen4PixelShaderSymbolTable::Delete(pixel);
}
