// Tests of value numbering and its scoped key table: duplicates in one block and in a
// dominated block become copies of the first value, siblings do not share, local-only values
// stay in their block, a repeated flag-only comparison goes without a copy, values flowing into
// a phi are not reused below it, the mask-move pair is left alone, the table's kinds, scopes
// and removals, and the meaning of the pass programs and allocation failure.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/passes/CGen4LIRValueNumberingHashTable.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/shader/SShaderToken.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRGraphDump.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
constexpr unsigned int NE = SHADER_COMPARISON_NE;

RETVAL Number(BuiltGraph& b, bool& changed)
{
    EXPECT_EQ(b.result, 1u);
    EXPECT_EQ(b.graph->ComputeDominance(), 1u);
    changed = false;
    return b.graph->ValueNumbering(8, b.list.get(), changed);
}

Ins FAdd16(unsigned int destination, unsigned int a, unsigned int b)
{
    return CS(GEN4_CSIL_OPCODE_FADD, 16).Dst(R(destination, 2)).Src(R(a, 2)).Src(R(b, 2));
}
} // namespace

TEST(CGen4LIRValueNumbering, DuplicatesBecomeCopiesOfTheFirstValue)
{
    // In one block, and in the then part the first dominates; not in the sibling else part.
    BuiltGraph b{
        FAdd16(10, 2, 4),
        FAdd16(12, 2, 4),
        If(),
        FAdd16(14, 2, 4),
        CS(GEN4_CSIL_OPCODE_FMUL, 16).Dst(R(16, 2)).Src(R(2, 2)).Src(R(6, 2)),
        Else(),
        CS(GEN4_CSIL_OPCODE_FMUL, 16).Dst(R(18, 2)).Src(R(2, 2)).Src(R(6, 2)),
        EndIf(),
        OutAt(16).Src(R(12, 2)).Src(R(14, 2)).Src(R(16, 2)).Src(R(18, 2)),
    };
    bool changed = false;
    ASSERT_EQ(Number(b, changed), 1u);
    EXPECT_TRUE(changed);
    EXPECT_EQ(DumpGraph(*b.graph), "entry B0, exit B3\n"
                                   "B0 (fwd 1, bwd 4) -> B1, B2\n"
                                   "  FADD (16) r[10,11] <- r[2,3], r[4,5]\n"
                                   "  COPYREG (16) r[12,13] <- r[10,11]\n"
                                   "  IF_F (8) <- f0\n"
                                   "B1 (fwd 2, bwd 3, if 1/1) <- B0 -> B2, B3\n"
                                   "  COPYREG (16) r[14,15] <- r[10,11]\n"
                                   "  FMUL (16) r[16,17] <- r[2,3], r[6,7]\n"
                                   "  ELSE (8)\n"
                                   "B2 (fwd 3, bwd 2, if 1/1) <- B0, B1 -> B3\n"
                                   "  FMUL (16) r[18,19] <- r[2,3], r[6,7]\n"
                                   "  ENDIF (8)\n"
                                   "B3 (fwd 4, bwd 1) <- B2, B1\n"
                                   "  OUT (16) <- r[12,13], r[14,15], r[16,17], r[18,19]\n");
    // The duplicates stay owned by the list, marked dead; the copies are the list's too.
    EXPECT_TRUE(b.list[1]->IsDead());
    EXPECT_TRUE(b.list[3]->IsDead());
    EXPECT_EQ(b.list.size(), 11u);
}

TEST(CGen4LIRValueNumbering, LocalValuesFlagsAndTheMaskMovePair)
{
    BuiltGraph b{
        // A move of an immediate is numbered in its block only.
        CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(10)).Imm(5u),
        CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(11)).Imm(5u),
        // A comparison writing only a flag, repeated: the second goes, its readers take f20.
        CSCmp(GEN4_CSIL_OPCODE_ICMP_I, NE).FlagDst(F(20)).Src(R(2)).Imm(0u),
        CSCmp(GEN4_CSIL_OPCODE_ICMP_I, NE).FlagDst(F(21)).Src(R(2)).Imm(0u),
        CS(GEN4_CSIL_OPCODE_FMOV).FlagSrc(F(21)).Dst(R(22)).Src(R(0)).PredSrc(R(23)),
        // The start of a mask (0, then all ones under a flag) is left alone: the later move
        // of 0 is the first numbered.
        CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(24)).Imm(0u),
        CS(GEN4_CSIL_OPCODE_MOV_I).FlagSrc(F(20)).Dst(R(25)).Imm(0xFFFFFFFFu).PredSrc(R(24)),
        CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(26)).Imm(0u),
        If(),
        CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(12)).Imm(5u),
        CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(27)).Imm(0u),
        EndIf(),
        Out().Src(R(10)).Src(R(11)).Src(R(12)).Src(R(22)).Src(R(26)).Src(R(27)),
    };
    bool changed = false;
    ASSERT_EQ(Number(b, changed), 1u);
    EXPECT_EQ(DumpGraph(*b.graph), "entry B0, exit B2\n"
                                   "B0 (fwd 1, bwd 3) -> B1, B2\n"
                                   "  MOV_I (8) r10 <- #0x5\n"
                                   "  COPYREG (8) r11 <- r10\n"
                                   "  ICMP_I (8) f20 <- r2, #0x0 {ne}\n"
                                   "  FMOV (8) r22 <- f20, r0, pred r23.xyzw\n"
                                   "  MOV_I (8) r24 <- #0x0\n"
                                   "  MOV_I (8) r25 <- f20, pred r24.xyzw, #0xFFFFFFFF\n"
                                   "  MOV_I (8) r26 <- #0x0\n"
                                   "  IF_F (8) <- f0\n"
                                   "B1 (fwd 2, bwd 2, if 1/1) <- B0 -> B2\n"
                                   "  MOV_I (8) r12 <- #0x5\n"
                                   "  MOV_I (8) r27 <- #0x0\n"
                                   "  ENDIF (8)\n"
                                   "B2 (fwd 3, bwd 1) <- B1, B0\n"
                                   "  OUT (8) <- r10, r11, r12, r22, r26, r27\n");
}

TEST(CGen4LIRValueNumbering, ValuesFlowingIntoAPhiAreNotReusedBelowIt)
{
    // r10 = r1 + r2 before the if flows into the join's phi: the same sum after the join is
    // kept, while the one in the then part (above the join) is replaced.
    CPassDriver d({CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(1)).Src(R(2)), If(),
                   CP(GEN4_CPIL_OPCODE_FADD).Dst(R(12)).Src(R(1)).Src(R(2)),
                   CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(10)).Src(R(12)), EndIf(),
                   CP(GEN4_CPIL_OPCODE_FADD).Dst(R(11)).Src(R(1)).Src(R(2)),
                   Out().Src(R(10)).Src(R(11))},
                  4, 16);
    ASSERT_EQ(d.ToSSA(), 1u);
    bool changed = false;
    ASSERT_EQ(d.List()->ValueNumbering(8, changed), 1u);
    EXPECT_TRUE(changed);
    EXPECT_EQ(DumpFunction(d, 0), "entry B0, exit B2\n"
                                  "B0 (fwd 1, bwd 3) -> B1, B2\n"
                                  "  INITFLAG (0) f4\n  FADD (8) r5 <- r1, r2\n  IF_F (8) <- f4\n"
                                  "B1 (fwd 2, bwd 2, if 1/1) <- B0 -> B2\n"
                                  "  COPYREG (8) r6 <- r5\n  FMOV (8) r7 <- r5\n  ENDIF (8)\n"
                                  "B2 (fwd 3, bwd 1) <- B1, B0 phis: 1\n"
                                  "  PHI (0) r8 <- r7, r5 {PhiOf(10)}\n  FADD (8) r9 <- r1, r2\n"
                                  "  OUT (8) <- r8, r9\n");
}

TEST(CGen4LIRValueNumbering, TheTableKindsScopesAndRemovals)
{
    CGen4LIRValueNumberingHashTable* table = nullptr;
    ASSERT_EQ(CGen4LIRValueNumberingHashTable::Create(table), 1u);
    Ref<CGen4LIRInstruction> add =
        MakeOwned(CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(2)).Src(R(3)));
    auto key = [&add]()
    {
        SGen4LIRValueNumberingHashKey* k = nullptr;
        EXPECT_EQ(add->CreateHashKey(k), 1u);
        return k;
    };
    SGen4LIRValueNumberingHashKey* probe = key();
    unsigned int v = 0;
    EXPECT_FALSE(table->Get(probe, v));
    EXPECT_EQ(table->Remove(probe), 2u);
    // Without a scope nothing can be recorded.
    EXPECT_EQ(table->Add(key(), 10), 8u);
    ASSERT_EQ(table->NewScope(), 1u);
    ASSERT_EQ(table->Add(key(), 10), 1u);
    ASSERT_EQ(table->NewScope(), 1u);
    ASSERT_EQ(table->Add(key(), 20), 1u);
    ASSERT_TRUE(table->Get(probe, v));
    EXPECT_EQ(v, 20u); // the newest
    table->DeleteScope();
    ASSERT_TRUE(table->Get(probe, v));
    EXPECT_EQ(v, 10u);
    table->RemoveByValueNumber(10);
    EXPECT_FALSE(table->Get(probe, v));
    EXPECT_EQ(table->GetNumEntries(), 0u);
    // Kinds without a table: 2 for the unused values, 8 for the classes without keys; the
    // key goes either way (the leak check sees it otherwise).
    SGen4LIRValueNumberingHashKey* seven = nullptr;
    ASSERT_EQ(
        SGen4LIRValueNumberingHashKey::Create(static_cast<GEN4_LIR_INSTRUCTION_TYPE>(7), seven),
        1u);
    EXPECT_EQ(table->Add(seven, 1), 2u);
    SGen4LIRValueNumberingHashKey* svb = nullptr;
    ASSERT_EQ(SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_GS_SVB_WRITE, svb),
              1u);
    EXPECT_FALSE(table->Get(svb, v));
    EXPECT_EQ(table->Add(svb, 1), 8u);
    // Delete closes the scopes left open.
    ASSERT_EQ(table->Add(key(), 30), 1u);
    SGen4LIRValueNumberingHashKey::Delete(probe);
    CGen4LIRValueNumberingHashTable::Delete(table);
    EXPECT_EQ(table, nullptr);
}

TEST(CGen4LIRValueNumbering, TheTableUnderAllocationFailure)
{
    Ref<CGen4LIRInstruction> add =
        MakeOwned(CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(2)).Src(R(3)));
    gfxtest::ForEachAllocationFailure(
        [&add](gfxtest::AllocFailurePoint& p)
        {
            CGen4LIRValueNumberingHashTable* table = nullptr;
            SGen4LIRValueNumberingHashKey* key = nullptr;
            p.Arm();
            RETVAL result = CGen4LIRValueNumberingHashTable::Create(table);
            if (result == 1)
            {
                result = table->NewScope();
            }
            if (result == 1)
            {
                result = add->CreateHashKey(key);
            }
            if (result == 1)
            {
                result = table->Add(key, 10);
            }
            const bool fired = p.Disarm();
            if (result == 1)
            {
                // Whatever failed, a container did without it: the key is there.
                unsigned int v = 0;
                SGen4LIRValueNumberingHashKey* probe = nullptr;
                ASSERT_EQ(add->CreateHashKey(probe), 1u);
                EXPECT_TRUE(table->Get(probe, v));
                EXPECT_EQ(v, 10u);
                SGen4LIRValueNumberingHashKey::Delete(probe);
            }
            else
            {
                EXPECT_TRUE(fired);
                EXPECT_EQ(result, 8u); // Add freed the key it could not keep
            }
            CGen4LIRValueNumberingHashTable::Delete(table);
        });
}

TEST(CGen4LIRValueNumbering, KeepsMeaningAndFailsCleanly)
{
    const auto run = [](CPassDriver& d)
    {
        bool changed = false;
        return d.List()->ValueNumbering(d.ExecutionSize(), changed);
    };
    // Every program computes something twice.
    EXPECT_EQ(ExpectPassKeepsMeaning("value numbering", run, MAPPINGS_REFRESHED), 5u);
    ExpectPassFailsCleanly(run);
}
