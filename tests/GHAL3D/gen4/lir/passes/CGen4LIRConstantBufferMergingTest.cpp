// Tests of constant-buffer load merging: windows of immediate-offset block loads and their
// halves, loads that provide their window themselves, register-indexed windows of negative
// offsets, candidates along the dominator tree, the pixel form left alone, the operand the
// remap moves to an upper half, meaning, and allocation failure.
#include <gtest/gtest.h>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/lir/passes/CGen4ConstantBufferBlock.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/shader/SShaderToken.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/LIRUniformPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
constexpr unsigned int GT = SHADER_COMPARISON_GT;

RETVAL Merge(CPassDriver& d, bool immediate, bool indexed)
{
    const G4HDL::S3DKernelHardwareCapabilities caps = {};
    return d.List()->OptimizeConstantBufferLoads(d.Symbols()->GetNumValues(), d.ExecutionSize(),
                                                 d.Symbols(), caps, immediate, indexed);
}

// The main function's instructions after the merging the flags ask for, on the program in SSA
// form (payload 0-7).
std::vector<std::string> Merged(std::vector<Ins> lir, bool immediate, unsigned int e = 16)
{
    CPassDriver d(std::move(lir), 8, 40, e);
    EXPECT_EQ(d.ToSSA(), 1u);
    EXPECT_EQ(Merge(d, immediate, !immediate), 1u);
    return Lines(d);
}

Ins Replicate(unsigned int destination, unsigned int source, unsigned int component,
              unsigned int e = 16)
{
    return DM(GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, e)
        .Dst(R(destination, Width(e)))
        .Src(R(source).Component(component));
}
} // namespace

TEST(CGen4LIRConstantBufferMerging, CandidatesAndTheirWindows)
{
    CGen4ConstantBufferBlock* block = nullptr;
    ASSERT_EQ(CGen4ConstantBufferBlock::Create(8, block), 1u);
    // The key is packed: its fields are read by value.
    const SGen4ConstantBufferLoadKey key = block->GetConstantBufferLoadKey();
    const uint32_t swizzle = key.m_IndexSwizzle;
    const uint32_t rest = key.m_SlotMask | key.m_Materialised | key.m_RegisterIndexed |
                          key.m_FirstSlot | uint32_t(key.m_Offset) | uint32_t(key.m_BlockNumber);
    uint32_t* const counts = key.m_pSlotCounts;
    EXPECT_EQ(swizzle, 0xE4u);
    EXPECT_EQ(rest, 0u);
    EXPECT_EQ(block->GetWindowSize(), 8u);
    ASSERT_NE(counts, nullptr);
    for (unsigned int s = 0; s < 8; ++s)
    {
        EXPECT_EQ(counts[s], 0u);
    }
    CGen4ConstantBufferBlock::Delete(block);
    EXPECT_EQ(block, nullptr);
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CGen4ConstantBufferBlock* b = nullptr;
            p.Arm();
            const RETVAL result = CGen4ConstantBufferBlock::Create(4, b);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(b, nullptr);
            }
            CGen4ConstantBufferBlock::Delete(b);
        });

    // One window: the same kind, buffer and block; for register-indexed keys also the same
    // index register and swizzle.
    const SGen4ConstantBufferLoadKey immediate = {2, 8, 1, 0x1, 0, 0, nullptr, 0, 0, 0, 0xE4};
    const SGen4ConstantBufferLoadKey indexed = {2, 8, 1, 0x1, 0, 0, nullptr, 0, 1, 30, 0xE4};
    auto with = [](SGen4ConstantBufferLoadKey k, void (*change)(SGen4ConstantBufferLoadKey&))
    {
        change(k);
        return k;
    };
    EXPECT_TRUE(immediate.IsSameBlock(
        with(immediate, [](SGen4ConstantBufferLoadKey& k) { k.m_Offset = 11; })));
    EXPECT_FALSE(immediate.IsSameBlock(
        with(immediate, [](SGen4ConstantBufferLoadKey& k) { k.m_BlockNumber = 0; })));
    EXPECT_FALSE(immediate.IsSameBlock(
        with(immediate, [](SGen4ConstantBufferLoadKey& k) { k.m_ConstantBuffer = 1; })));
    EXPECT_FALSE(immediate.IsSameBlock(indexed));
    EXPECT_FALSE(indexed.IsSameBlock(immediate));
    EXPECT_TRUE(indexed.IsSameBlock(indexed));
    EXPECT_FALSE(indexed.IsSameBlock(
        with(indexed, [](SGen4ConstantBufferLoadKey& k) { k.m_IndexRegister = 31; })));
    EXPECT_FALSE(indexed.IsSameBlock(
        with(indexed, [](SGen4ConstantBufferLoadKey& k) { k.m_IndexSwizzle = 0x55; })));
}

TEST(CGen4LIRConstantBufferMerging, AWindowOfImmediateLoadsAndItsHalves)
{
    // Constants 8, 9 and 11 (window 1, slots 0, 1 and 3): one load of 8 to 11 in two
    // registers after the first, split into one value each; 8 is the lower half of the first,
    // 9 its upper half, 11 the upper half of the second. The remap moves the component of the
    // operand that holds the register: source 1 of the sum, whose source 0 stays as it was.
    EXPECT_EQ(Merged({BlockLoad(8, 0, 8), Replicate(9, 8, 1, 8), BlockLoad(11, 0, 9),
                      CS(GEN4_CSIL_OPCODE_FADD).Dst(R(12)).Src(R(1)).Src(R(11).Scalar(2)),
                      BlockLoad(14, 0, 11), Replicate(15, 14, 0, 8),
                      Out().Src(R(9)).Src(R(12)).Src(R(15))},
                     true, 8),
              (std::vector<std::string>{
                  "LOADBLOCKCONSTANT_I (1) r8 <- r0, #0x8 {MrfSrc(1)}",
                  "LOADBLOCKCONSTANT_I (8) r[14,15] <- r0, #0x8 {MrfSrc(1)}",
                  "SPLITREG (8) r16, r17 <- r[14,15] {NoMask}",
                  "REPLICATECOMPONENT (8) r9 <- r16 {Component(1)}",
                  "LOADBLOCKCONSTANT_I (1) r10 <- r0, #0x9 {MrfSrc(1)}",
                  "FADD (8) r11 <- r1, scalar(r16.6)",
                  "LOADBLOCKCONSTANT_I (1) r12 <- r0, #0xB {MrfSrc(1)}",
                  "REPLICATECOMPONENT (8) r13 <- r17 {Component(4)}",
                  "OUT (8) <- r9, r11, r13",
              }));
}

TEST(CGen4LIRConstantBufferMerging, LoadsThatProvideTheirWindowThemselves)
{
    // Constants 7 and 8 lie in different windows: each load provides its own, nothing changes.
    const std::vector<Ins> apart = {BlockLoad(8, 0, 7), Replicate(9, 8, 1), BlockLoad(11, 0, 8),
                                    Replicate(12, 11, 1), OutAt(16).Src(R(9, 2)).Src(R(12, 2))};
    CPassDriver d(apart, 8, 40, 16);
    ASSERT_EQ(d.ToSSA(), 1u);
    const std::vector<std::string> before = Lines(d);
    ASSERT_EQ(Merge(d, true, false), 1u);
    EXPECT_EQ(Lines(d), before);
    // A load of two registers from 8 holds 10 as well: the load of 10 reads its second
    // register, lower half; no new load, no split.
    EXPECT_EQ(
        Merged({DM(GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT_I, 1).Dst(R(8, 2)).Src(R(0)).Imm(8u),
                Replicate(10, 9, 3, 8), BlockLoad(11, 0, 10), Replicate(12, 11, 2, 8),
                Out().Src(R(10)).Src(R(12))},
               true, 8),
        (std::vector<std::string>{
            "LOADBLOCKCONSTANT_I (1) r[8,9] <- r0, #0x8 {MrfSrc(1)}",
            "REPLICATECOMPONENT (8) r10 <- r9 {Component(3)}",
            "LOADBLOCKCONSTANT_I (1) r11 <- r0, #0xA {MrfSrc(1)}",
            "REPLICATECOMPONENT (8) r12 <- r9 {Component(2)}",
            "OUT (8) <- r10, r12",
        }));
}

TEST(CGen4LIRConstantBufferMerging, CandidatesAlongTheDominatorTree)
{
    // The entry's load of 8 provides itself. The then part, the first child the walk visits,
    // reads 9 from the entry's window, which the entry's load does not hold: a new load of 8
    // in the then part, 9 its upper half. By the else part the candidate is gone: its load of
    // 9 provides itself.
    EXPECT_EQ(Merged({BlockLoad(8, 0, 8), Replicate(9, 8, 1),
                      CSCmp(GEN4_CSIL_OPCODE_FCMP_I, GT, 16)
                          .FlagDst(F(20))
                          .Src(R(0, 2))
                          .Imm(FloatBits(4.0f)),
                      FlowF(GEN4_COMMONIL_OPCODE_IF_F, 20, "xyzw", 16), BlockLoad(11, 0, 9),
                      Replicate(12, 11, 1), Flow(GEN4_COMMONIL_OPCODE_ELSE, 16),
                      BlockLoad(11, 0, 9), Replicate(12, 11, 2),
                      Flow(GEN4_COMMONIL_OPCODE_ENDIF, 16), OutAt(16).Src(R(9, 2)).Src(R(12, 2))},
                     true),
              (std::vector<std::string>{
                  "LOADBLOCKCONSTANT_I (1) r8 <- r0, #0x8 {MrfSrc(1)}",
                  "REPLICATECOMPONENT (16) r[9,10] <- r8 {Component(1)}",
                  "FCMP_I (16) f11 <- r[0,1], #0x40800000 {gt}",
                  "IF_F (16) <- f11",
                  "LOADBLOCKCONSTANT_I (1) r12 <- r0, #0x9 {MrfSrc(1)}",
                  "LOADBLOCKCONSTANT_I (16) r20 <- r0, #0x8 {MrfSrc(1)}",
                  "REPLICATECOMPONENT (16) r[13,14] <- r20 {Component(5)}",
                  "ELSE (16)",
                  "LOADBLOCKCONSTANT_I (1) r15 <- r0, #0x9 {MrfSrc(1)}",
                  "REPLICATECOMPONENT (16) r[16,17] <- r15 {Component(2)}",
                  "ENDIF (16)",
                  "PHI (0) r18 <- r16, r13 {PhiOf(12)}",
                  "PHI (0) r19 <- r17, r14 {PhiOf(13)}",
                  "OUT (16) <- r[9,10], r[18,19]",
              }));
}

TEST(CGen4LIRConstantBufferMerging, RegisterIndexedWindowsOfNegativeOffsets)
{
    // Constants -1 and -2 at one index (window 4: block -1, slots 2 and 1): one load from -2
    // of two registers, -2 the first and -1 the second. Dual loads of the pixel form, which
    // read a second offset in their second half, are left alone.
    EXPECT_EQ(Merged({CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(8)).Imm(32u), DualLoad(9, 1, 1, -1, 8),
                      DualLoad(10, 1, 1, -2, 8), DualLoad(11, 1, 1, -1, 8).Pixel(),
                      DualLoad(12, 1, 1, -2, 8).Pixel(),
                      CP(GEN4_CPIL_OPCODE_FADD).Dst(R(16)).Src(R(9)).Src(R(10)),
                      CP(GEN4_CPIL_OPCODE_FADD).Dst(R(17)).Src(R(11)).Src(R(12)),
                      Out().Src(R(16)).Src(R(17))},
                     false, 8),
              (std::vector<std::string>{
                  "MOV_I (8) r8 <- #0x20",
                  "LOADDUALCONSTANT (8) r9 <- r0, r8, #0xFFFFFFFF, #0x0 {CB1, MrfSrc(2)}",
                  "LOADDUALCONSTANT (8) r[15,16] <- r0, r8, #0xFFFFFFFE, #0x0 {CB1, MrfSrc(2)}",
                  "SPLITREG (8) r17, r18 <- r[15,16] {NoMask}",
                  "LOADDUALCONSTANT (8) r10 <- r0, r8, #0xFFFFFFFE, #0x0 {CB1, MrfSrc(2)}",
                  "LOADDUALCONSTANT (8) r11 <- r0, r8, #0xFFFFFFFF, #0x0 {CB1, Pixel, MrfSrc(2)}",
                  "LOADDUALCONSTANT (8) r12 <- r0, r8, #0xFFFFFFFE, #0x0 {CB1, Pixel, MrfSrc(2)}",
                  "FADD (8) r13 <- r18, r17",
                  "FADD (8) r14 <- r11, r12",
                  "OUT (8) <- r13, r14",
              }));
}

TEST(CGen4LIRConstantBufferMerging, KeepsMeaning)
{
    // The first merging (immediate-offset block loads), then the second (register-indexed
    // dual loads); each redirects readers without updating the mapping table, which the next
    // dataflow step refreshes.
    for (bool immediate : {true, false})
    {
        SCOPED_TRACE(immediate ? "first" : "second");
        EXPECT_GE(ExpectPassKeepsMeaning(
                      "merging",
                      [immediate](CPassDriver& d) { return Merge(d, immediate, !immediate); },
                      MAPPINGS_REFRESHED, UniformPassPrograms()),
                  1u);
    }
}

TEST(CGen4LIRConstantBufferMerging, AllocationFailure)
{
    for (bool immediate : {true, false})
    {
        SCOPED_TRACE(immediate ? "first" : "second");
        ExpectPassFailsCleanly([immediate](CPassDriver& d)
                               { return Merge(d, immediate, !immediate); },
                               UniformPassPrograms());
    }
}
