// Tests of the grouping of scattered constant loads: one and two vectors, the reach of each
// mode, what never shares a group, the loads that may open one, the index multiplies the
// rewrite removes, the meaning of the uniform-value programs in every mode, and the records
// under allocation failure.
#include <gtest/gtest.h>

#include <regex>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/shader/SShaderToken.h"
#include "support/AllocFailure.h"
#include "support/LeakCheck.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/LIRUniformPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
constexpr unsigned int GT = SHADER_COMPARISON_GT;

RETVAL Detect(CPassDriver& d)
{
    return d.List()->DetectScalars(d.Table(), d.Symbols());
}

// Scalar detection, the grouping in the mode, and the removal of what it marked dead.
std::function<RETVAL(CPassDriver&)> Grouping(unsigned int mode)
{
    return [mode](CPassDriver& d)
    {
        RETVAL result = Detect(d);
        if (result == 1)
        {
            result = d.List()->OptimizeIndirectConstantBufferLoads(d.Symbols(), d.Table(), mode);
        }
        return result == 1 ? d.List()->RemoveDeadInstructions() : result;
    };
}

// A driver of the program (payload 0-7, of which 4-7 constant registers) in SSA form.
std::unique_ptr<CPassDriver> InSSA(std::vector<Ins> lir, unsigned int e = 8)
{
    std::unique_ptr<CPassDriver> d(new CPassDriver(std::move(lir), 8, 40, e));
    for (unsigned int i = 0; i < 4; ++i)
    {
        d->Symbols()->SetConstantRegister(i, 4 + i);
    }
    EXPECT_EQ(d->ToSSA(), 1u);
    return d;
}

// The loads and replicates left after grouping the program in the mode, without their
// registers where given: "LOADBLOCKCONSTANT_I #0x3 {NoMask, Channels(0x1), MrfSrc(1)}".
std::vector<std::string> Grouped(std::vector<Ins> lir, unsigned int mode, unsigned int e = 8,
                                 bool registers = true)
{
    std::unique_ptr<CPassDriver> d = InSSA(std::move(lir), e);
    EXPECT_EQ(Grouping(mode)(*d), 1u);
    EXPECT_EQ(d->Graph(0)->GetDCBContexts(), nullptr);
    std::vector<std::string> lines;
    for (std::string line : Lines(*d))
    {
        if (line.compare(0, 4, "LOAD") != 0 && line.compare(0, 9, "REPLICATE") != 0)
        {
            continue;
        }
        if (!registers)
        {
            line = std::regex_replace(
                line, std::regex(" \\([0-9]+\\) r\\S* <- r[0-9]+(, r[0-9]+)?,?"), "");
        }
        lines.push_back(line);
    }
    return lines;
}

// A uniform if (on a constant register) around `then`, with `otherwise` in its else part when
// given, after `entry`; the output reads every register of `read`.
std::vector<Ins> UniformIf(std::vector<Ins> entry, std::vector<Ins> then,
                           std::vector<Ins> otherwise, std::vector<unsigned int> read,
                           unsigned int e = 8)
{
    std::vector<Ins> lir = std::move(entry);
    lir.push_back(
        CSCmp(GEN4_CSIL_OPCODE_FCMP_I, GT, e).FlagDst(F(30)).Src(R(4)).Imm(FloatBits(0.25f)));
    lir.push_back(FlowF(GEN4_COMMONIL_OPCODE_IF_F, 30, "xyzw", e));
    lir.insert(lir.end(), then.begin(), then.end());
    if (!otherwise.empty())
    {
        lir.push_back(Flow(GEN4_COMMONIL_OPCODE_ELSE, e));
        lir.insert(lir.end(), otherwise.begin(), otherwise.end());
    }
    lir.push_back(Flow(GEN4_COMMONIL_OPCODE_ENDIF, e));
    Ins out = OutAt(e);
    for (unsigned int r : read)
    {
        out.Src(R(r, Width(e)));
    }
    lir.push_back(out);
    return lir;
}
} // namespace

TEST(CGen4LIRIndirectConstantBuffer, OneVectorAndTwoVectors)
{
    // One load uniform over the thread: a block load of its component and one replicate.
    EXPECT_EQ(Grouped({ScatteredLoad(8, 0, 3, 2, 8), Out().Src(R(8))}, 2),
              (std::vector<std::string>{
                  "LOADBLOCKCONSTANT_I (1) r9 <- r0, #0x3 {NoMask, Channels(0x4), MrfSrc(1)}",
                  "REPLICATECOMPONENT (8) r8 <- r9 {NoMask, Component(2)}",
              }));
    // x, y, z and w of one constant of buffer 1: one block load of all four.
    std::vector<Ins> xyzw;
    for (unsigned int c = 0; c < 4; ++c)
    {
        xyzw.push_back(ScatteredLoad(8 + c, 1, 5, c, 8));
    }
    xyzw.push_back(Out().Src(R(8)).Src(R(9)).Src(R(10)).Src(R(11)));
    EXPECT_EQ(Grouped(xyzw, 2),
              (std::vector<std::string>{
                  "LOADBLOCKCONSTANT_I (1) r12 <- r0, #0x5 {NoMask, CB1, Channels(0xF), MrfSrc(1)}",
                  "REPLICATECOMPONENT (8) r8 <- r12 {NoMask}",
                  "REPLICATECOMPONENT (8) r9 <- r12 {NoMask, Component(1)}",
                  "REPLICATECOMPONENT (8) r10 <- r12 {NoMask, Component(2)}",
                  "REPLICATECOMPONENT (8) r11 <- r12 {NoMask, Component(3)}",
              }));
    // Constants 3 and 7 in one block: one dual load of the pixel form in mode 2, the loads of
    // 7 reading components 4 to 7; two block loads in mode 1 (the newest group is rewritten
    // first, so it has the lower value).
    const std::vector<Ins> two = {ScatteredLoad(8, 0, 3, 0, 16), ScatteredLoad(10, 0, 7, 1, 16),
                                  ScatteredLoad(12, 0, 7, 2, 16), ScatteredLoad(14, 0, 3, 3, 16),
                                  OutAt(16).Src(R(8, 2)).Src(R(10, 2)).Src(R(12, 2)).Src(R(14, 2))};
    EXPECT_EQ(Grouped(two, 2, 16),
              (std::vector<std::string>{
                  "LOADDUALCONSTANT_I (8) r16 <- r0, #0x3, #0x7 {NoMask, Pixel, Channels(0x69), "
                  "MrfSrc(2)}",
                  "REPLICATECOMPONENT (16) r[8,9] <- r16 {NoMask}",
                  "REPLICATECOMPONENT (16) r[10,11] <- r16 {NoMask, Component(5)}",
                  "REPLICATECOMPONENT (16) r[12,13] <- r16 {NoMask, Component(6)}",
                  "REPLICATECOMPONENT (16) r[14,15] <- r16 {NoMask, Component(3)}",
              }));
    EXPECT_EQ(Grouped(two, 1, 16),
              (std::vector<std::string>{
                  "LOADBLOCKCONSTANT_I (1) r17 <- r0, #0x3 {NoMask, Channels(0x9), MrfSrc(1)}",
                  "REPLICATECOMPONENT (16) r[8,9] <- r17 {NoMask}",
                  "LOADBLOCKCONSTANT_I (1) r16 <- r0, #0x7 {NoMask, Channels(0x6), MrfSrc(1)}",
                  "REPLICATECOMPONENT (16) r[10,11] <- r16 {NoMask, Component(1)}",
                  "REPLICATECOMPONENT (16) r[12,13] <- r16 {NoMask, Component(2)}",
                  "REPLICATECOMPONENT (16) r[14,15] <- r17 {NoMask, Component(3)}",
              }));
}

TEST(CGen4LIRIndirectConstantBuffer, HowFarEachModeReaches)
{
    // The loads of the entry block, then those of the uniform if's block it dominates.
    const std::vector<Ins> oneOffset =
        UniformIf({ScatteredLoad(8, 0, 3, 0, 8)},
                  {ScatteredLoad(9, 0, 3, 1, 8), ScatteredLoad(10, 0, 6, 2, 8)}, {}, {8, 9, 10});
    const std::vector<Ins> twoOffsets =
        UniformIf({ScatteredLoad(8, 0, 3, 0, 8), ScatteredLoad(9, 0, 6, 3, 8)},
                  {ScatteredLoad(10, 0, 6, 2, 8)}, {}, {8, 9, 10});
    const std::string block3 = "LOADBLOCKCONSTANT_I #0x3 {NoMask, Channels(";
    const std::string block6 = "LOADBLOCKCONSTANT_I #0x6 {NoMask, Channels(";
    const std::string dual = "LOADDUALCONSTANT_I #0x3, #0x6 {NoMask, Pixel, Channels(";
    const std::string rest = "), MrfSrc(1)}";
    const std::string dualRest = "), MrfSrc(2)}";
    struct SCase
    {
        unsigned int mode;
        std::vector<std::string> oneOffset, twoOffsets;
    } cases[] = {
        // Only the block's own groups, never a second offset.
        {1,
         {block3 + "0x1" + rest, block3 + "0x2" + rest, block6 + "0x4" + rest},
         {block3 + "0x1" + rest, block6 + "0x8" + rest, block6 + "0x4" + rest}},
        // Only the block's own groups, a second offset there.
        {2,
         {block3 + "0x1" + rest, dual + "0x42" + dualRest},
         {dual + "0x81" + dualRest, block6 + "0x4" + rest}},
        // The dominating block's groups of the same offset.
        {3,
         {block3 + "0x3" + rest, block6 + "0x4" + rest},
         {dual + "0x81" + dualRest, block6 + "0x4" + rest}},
        // Also its two-offset groups.
        {4, {block3 + "0x3" + rest, block6 + "0x4" + rest}, {dual + "0xC1" + dualRest}},
        // Also a second offset for its one-offset groups.
        {5, {dual + "0x43" + dualRest}, {dual + "0xC1" + dualRest}},
        // Mode 0 reaches as mode 3 does.
        {0,
         {block3 + "0x3" + rest, block6 + "0x4" + rest},
         {dual + "0x81" + dualRest, block6 + "0x4" + rest}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.mode);
        std::vector<std::string> loads;
        for (const std::string& line : Grouped(oneOffset, c.mode, 8, false))
        {
            if (line.compare(0, 4, "LOAD") == 0)
            {
                loads.push_back(line);
            }
        }
        EXPECT_EQ(loads, c.oneOffset);
        loads.clear();
        for (const std::string& line : Grouped(twoOffsets, c.mode, 8, false))
        {
            if (line.compare(0, 4, "LOAD") == 0)
            {
                loads.push_back(line);
            }
        }
        EXPECT_EQ(loads, c.twoOffsets);
    }
}

TEST(CGen4LIRIndirectConstantBuffer, SiblingBlocksNeverShareAGroup)
{
    // Even in mode 5 the load of the else part opens its own group rather than join the then
    // part's.
    std::vector<std::string> loads;
    for (const std::string& line :
         Grouped(UniformIf({}, {ScatteredLoad(8, 0, 3, 0, 8)}, {ScatteredLoad(8, 0, 3, 1, 8)}, {8}),
                 5, 8, false))
    {
        loads.push_back(line);
    }
    EXPECT_EQ(loads, (std::vector<std::string>{
                         "LOADBLOCKCONSTANT_I #0x3 {NoMask, Channels(0x1), MrfSrc(1)}",
                         "REPLICATECOMPONENT {NoMask}",
                         "LOADBLOCKCONSTANT_I #0x3 {NoMask, Channels(0x2), MrfSrc(1)}",
                         "REPLICATECOMPONENT {NoMask, Component(1)}",
                     }));
}

TEST(CGen4LIRIndirectConstantBuffer, WhatNeverSharesAGroup)
{
    // Constant 1 at an immediate offset; at a register index of base r8 directly and through
    // a copy (one group), of base r10, and of r8 scaled by 8 (not an index this pass knows).
    const std::vector<std::string> lines =
        Grouped({MoveImmediate(8, 2, 8), MoveImmediate(10, 3, 8), ScatteredLoad(11, 0, 1, 0, 8),
                 IndexMultiply(12, 8, 16, 8), IndexedLoad(13, 0, 1, 1, 12, 8), Copy(9, 8),
                 IndexMultiply(14, 9, 16, 8), IndexedLoad(15, 0, 1, 2, 14, 8),
                 IndexMultiply(16, 10, 16, 8), IndexedLoad(17, 0, 1, 3, 16, 8),
                 IndexMultiply(18, 8, 8, 8), IndexedLoad(19, 0, 1, 0, 18, 8),
                 Out().Src(R(11)).Src(R(13)).Src(R(15)).Src(R(17)).Src(R(19)).Src(R(9))},
                3, 8, false);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "LOADBLOCKCONSTANT_I #0x1 {NoMask, Channels(0x1), MrfSrc(1)}",
                         "REPLICATECOMPONENT {NoMask}",
                         "LOADBLOCKCONSTANT #0x1 {NoMask, Channels(0x6), MrfSrc(2)}",
                         "REPLICATECOMPONENT {NoMask, Component(1)}",
                         "REPLICATECOMPONENT {NoMask, Component(2)}",
                         "LOADBLOCKCONSTANT #0x1 {NoMask, Channels(0x8), MrfSrc(2)}",
                         "REPLICATECOMPONENT {NoMask, Component(3)}",
                         "LOADSCATTEREDCONSTANT #0x1 {NoMask, MrfSrc(2)}",
                     }));
}

TEST(CGen4LIRIndirectConstantBuffer, OnlyTheIndexMultiplyOfALoadGoesWithIt)
{
    // Five loads of one base in one group: before the second stands a sum the output reads,
    // before the third the multiply of the fourth; only the fifth's multiply, right before it
    // and defining its index, goes with it. The first load's multiply gives the merged load
    // its index.
    std::unique_ptr<CPassDriver> d = InSSA({
        MoveImmediate(8, 2, 8),
        IndexMultiply(9, 8, 16, 8),
        IndexedLoad(10, 0, 1, 0, 9, 8),
        IndexMultiply(11, 8, 16, 8),
        CSOp(GEN4_CSIL_OPCODE_FADD, 12, 4, 5, 8),
        IndexedLoad(13, 0, 1, 1, 11, 8),
        IndexMultiply(14, 8, 16, 8),
        IndexMultiply(15, 8, 16, 8),
        IndexedLoad(16, 0, 1, 2, 14, 8),
        IndexedLoad(17, 0, 1, 3, 15, 8),
        IndexMultiply(18, 8, 16, 8),
        IndexedLoad(19, 0, 2, 0, 18, 8),
        Out().Src(R(10)).Src(R(12)).Src(R(13)).Src(R(16)).Src(R(17)).Src(R(19)),
    });
    ASSERT_EQ(Detect(*d), 1u);
    ASSERT_EQ(d->List()->OptimizeIndirectConstantBufferLoads(d->Symbols(), d->Table(), 2), 1u);
    std::vector<std::string> dead;
    for (const std::string& line : Lines(*d))
    {
        if (line.find("Dead") != std::string::npos && line.compare(0, 4, "LOAD") != 0)
        {
            dead.push_back(line);
        }
    }
    EXPECT_EQ(dead, std::vector<std::string>{"MUL_I (8) r18 <- r8, #0x10 {NoMask, Dead, Simd(1)}"});
    EXPECT_EQ(d->List()->RemoveDeadInstructions(), 1u);
    EXPECT_EQ(Lines(*d, "FADD").size(), 1u);
    EXPECT_EQ(Lines(*d, "MUL_I"), (std::vector<std::string>{
                                      "MUL_I (8) r9 <- r8, #0x10 {NoMask, Simd(1)}",
                                      "MUL_I (8) r11 <- r8, #0x10 {NoMask, Simd(1)}",
                                      "MUL_I (8) r14 <- r8, #0x10 {NoMask, Simd(1)}",
                                      "MUL_I (8) r15 <- r8, #0x10 {NoMask, Simd(1)}",
                                  }));
}

TEST(CGen4LIRIndirectConstantBuffer, ALoadNotUniformOverTheThreadJoinsButNeverOpens)
{
    // In an if on a condition that is not uniform the loads are uniform only within its
    // block: the one of constant 3 joins the entry's group, the one of constant 5 stays.
    std::vector<Ins> lir = {
        ScatteredLoad(8, 0, 3, 0, 8),
        CSCmp(GEN4_CSIL_OPCODE_FCMP_I, GT).FlagDst(F(30)).Src(R(1)).Imm(FloatBits(0.25f)),
        FlowF(GEN4_COMMONIL_OPCODE_IF_F, 30, "xyzw"),
        ScatteredLoad(9, 0, 3, 1, 8),
        ScatteredLoad(10, 0, 5, 2, 8),
        Flow(GEN4_COMMONIL_OPCODE_ENDIF),
        Out().Src(R(8)).Src(R(9)).Src(R(10)),
    };
    EXPECT_EQ(Grouped(lir, 3, 8, false),
              (std::vector<std::string>{
                  "LOADBLOCKCONSTANT_I #0x3 {NoMask, Channels(0x3), "
                  "MrfSrc(1)}",
                  "REPLICATECOMPONENT {NoMask}",
                  "REPLICATECOMPONENT {Component(1)}",
                  "LOADSCATTEREDCONSTANT_I #0x5 {Component(2), MrfSrc(2), Scalar(0x1)}",
              }));
}

TEST(CGen4LIRIndirectConstantBuffer, WithoutLoadsOrInModesSixAndSeven)
{
    // No scattered load: no NoMask marks, and the empty list goes.
    const std::vector<Ins> none = {MoveImmediate(8, 1, 8), CSOp(GEN4_CSIL_OPCODE_ADD, 9, 8, 4, 8),
                                   Out().Src(R(9)).Src(R(1))};
    std::unique_ptr<CPassDriver> d = InSSA(none);
    ASSERT_EQ(Detect(*d), 1u);
    const std::string before = DumpFunction(*d, 0);
    EXPECT_EQ(d->List()->OptimizeIndirectConstantBufferLoads(d->Symbols(), d->Table(), 2), 1u);
    EXPECT_EQ(DumpFunction(*d, 0), before);
    EXPECT_EQ(d->Graph(0)->GetDCBContexts(), nullptr);
    // Modes 6 and 7 are not supported: 2, nothing changed.
    for (unsigned int mode : {6u, 7u})
    {
        std::unique_ptr<CPassDriver> loads = InSSA({ScatteredLoad(8, 0, 3, 0, 8), Out().Src(R(8))});
        ASSERT_EQ(Detect(*loads), 1u);
        const std::string form = DumpFunction(*loads, 0);
        EXPECT_EQ(loads->List()->OptimizeIndirectConstantBufferLoads(loads->Symbols(),
                                                                     loads->Table(), mode),
                  2u);
        EXPECT_EQ(DumpFunction(*loads, 0), form);
        EXPECT_EQ(loads->Graph(0)->GetDCBContexts(), nullptr);
    }
}

TEST(CGen4LIRIndirectConstantBuffer, KeepsMeaningInEveryMode)
{
    for (unsigned int mode = 1; mode <= 5; ++mode)
    {
        SCOPED_TRACE(mode);
        EXPECT_GE(ExpectPassKeepsMeaning("grouping", Grouping(mode), MAPPINGS_KEPT,
                                         UniformPassPrograms()),
                  4u);
    }
}

TEST(CGen4LIRIndirectConstantBuffer, TheSecondMergingLeavesThePixelFormAlone)
{
    // c[i], c[i+1] and c[i+2], c[i+3] grouped into two dual loads of the pixel form (one index
    // after value numbering), then the second constant-buffer merging and replicate folding:
    // all four vectors keep their values at eight and sixteen channels, and both dual loads
    // stay as they are.
    std::vector<SPassProgram> programs;
    for (const SPassProgram& program : UniformPassPrograms())
    {
        if (std::string(program.name).find("four neighbouring vectors") == 0)
        {
            programs.push_back(program);
        }
    }
    ASSERT_EQ(programs.size(), 2u);
    const G4HDL::S3DKernelHardwareCapabilities caps = {};
    std::vector<std::string> duals;
    auto run = [&](CPassDriver& d)
    {
        RETVAL result = Grouping(2)(d);
        if (result == 1)
        {
            duals.push_back(Lines(d, "LOADDUALCONSTANT").size() == 2 ? "two" : "not two");
            result = d.List()->OptimizeConstantBufferLoads(
                d.Symbols()->GetNumValues(), d.ExecutionSize(), d.Symbols(), caps, false, true);
        }
        if (result == 1)
        {
            result = d.List()->OptimizeReplicateInstructions(d.Symbols()->GetNumValues());
        }
        for (const std::string& line : Lines(d, "LOADDUALCONSTANT"))
        {
            duals.push_back(line.find("Pixel") != std::string::npos ? "pixel" : line);
        }
        return result;
    };
    EXPECT_EQ(ExpectPassKeepsMeaning("grouping and merging", run, MAPPINGS_REFRESHED, programs),
              2u);
    EXPECT_EQ(duals, (std::vector<std::string>{"two", "pixel", "pixel", "two", "pixel", "pixel"}));
}

TEST(CGen4LIRIndirectConstantBuffer, AllocationFailureFreesEveryGroup)
{
    // A failure anywhere in detection or the rewrite: 8, the groups, their records (plain
    // new, outside the fixture's count, hence the leak check) and the list gone, the graph's
    // pointer null.
    for (const SPassProgram& program : UniformPassPrograms())
    {
        SCOPED_TRACE(program.name);
        for (unsigned int mode : {2u, 5u})
        {
            const uint64_t failures = gfxtest::ForEachAllocationFailure(
                [&](gfxtest::AllocFailurePoint& p)
                {
                    std::unique_ptr<CPassDriver> d = MakeDriver(program);
                    ASSERT_EQ(d->ToSSA(), 1u);
                    ASSERT_EQ(Detect(*d), 1u);
                    p.Arm();
                    const RETVAL result = d->List()->OptimizeIndirectConstantBufferLoads(
                        d->Symbols(), d->Table(), mode);
                    const bool fired = p.Disarm();
                    EXPECT_EQ(result, fired ? 8u : 1u) << "at allocation " << p.Step();
                    EXPECT_EQ(d->Graph(0)->GetDCBContexts(), nullptr);
                });
            EXPECT_GT(failures, 0u);
        }
        EXPECT_TRUE(gfxtest::NoLeakedMemory());
    }
}

TEST(CGen4LIRIndirectConstantBuffer, AGraphDeletedWithItsGroupsFreesThem)
{
    std::unique_ptr<CPassDriver> d = InSSA(
        {ScatteredLoad(8, 0, 3, 0, 8), ScatteredLoad(9, 0, 7, 1, 8), Out().Src(R(8)).Src(R(9))});
    ASSERT_EQ(Detect(*d), 1u);
    ASSERT_EQ(d->Graph(0)->DetectIndirectConstantBufferLoads(d->Table(), 2), 1u);
    ASSERT_TRUE(d->Graph(0)->DCBApplied());
    d.reset();
    EXPECT_TRUE(gfxtest::NoLeakedMemory());
}
