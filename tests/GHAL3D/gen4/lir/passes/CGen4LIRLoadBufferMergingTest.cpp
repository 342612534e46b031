// Tests of load-buffer merging: the merged load, split and moves of a pair of loads, chunks of
// four (5 = 4 + 1 left alone, 6 = 4 + 2), the keys (resource type, channel, modifiers, traces
// ended by a predicated or negated add, chained adds), the register-size guard, meaning on the
// evaluator with SSA form kept, the group record, and allocation failure.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/passes/CGen4LoadBufferBlock.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/LIRUniformPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
// These are resource indices, not types. Merge gives index 1 the type 1 and index 2 the type 3,
// and only loads of the first are expected to merge.
constexpr unsigned int kBuffer = 1;  // a resource of type 1
constexpr unsigned int kTexture = 2; // a resource of another type

// A buffer load of the resource into r<d> at r<a>.<channel>, header r1.
Ins Load(unsigned int d, unsigned int a, const char* channel = "x", unsigned int resource = kBuffer)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE, GEN4_CPIL_OPCODE_LOAD, 8)
        .Dst(R(d))
        .Src(R(a).Swizzle(channel))
        .Src(R(1))
        .Resource(resource);
}

// r<d> = r<a>.x + immediate.
Ins Add(unsigned int d, unsigned int a, unsigned int immediate)
{
    return CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(d)).Src(R(a).Swizzle("x")).Imm(immediate);
}

// Sets the resource types on the driver's decomposer before running the pass, so every caller gets
// the same setup from a fresh driver. The pass's own result is returned, which lets FailsCleanly
// hand this function over directly as the pass under test.
RETVAL Merge(CPassDriver& d)
{
    d.Decomposer().ResourceType(kBuffer, 1).ResourceType(kTexture, 3);
    return d.List()->MergeLoadBufferInstruction(&d.Decomposer(), d.Symbols());
}

// What the program outputs on the pass inputs, with both resources filled.
std::string BufferMeaning(const CPassDriver& d)
{
    return lirtest::BufferMeaning(d, {kBuffer, kTexture});
}

// What ShapeOf finds after the pass. Loads that were merged no longer count in `loads`; they show
// up as immediates in `merged` instead.
struct SShape
{
    std::vector<std::vector<unsigned int>> merged; // the immediates of each merged load
    unsigned int loads = 0;                        // buffer loads left
    unsigned int moves = 0;
};

// Walks only the first basic block of function 0, so the programs given to it must be
// straight-line code. The const_cast is there to reach Begin and End; the walk itself changes
// nothing.
SShape ShapeOf(const CPassDriver& d)
{
    SShape shape;
    const CGen4LIRBasicBlock::CInstructionList& list =
        d.Graph(0)->GetBasicBlock(0)->GetInstructionList();
    for (auto it = const_cast<CGen4LIRBasicBlock::CInstructionList&>(list).Begin();
         it != const_cast<CGen4LIRBasicBlock::CInstructionList&>(list).End(); ++it)
    {
        const CGen4LIRInstruction& in = **it;
        if (in.GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE)
        {
            const auto& s = static_cast<const CGen4CPSampleInstruction&>(in);
            // Sample instructions with any other opcode count as loads left, whatever their
            // resource; the case with the texture resource relies on this to find its two loads.
            if (s.GetOpcode() == GEN4_CPIL_OPCODE_LOAD_MERGED)
            {
                std::vector<unsigned int> imms;
                for (unsigned int i = 0; i < in.GetNumImmSources(); ++i)
                {
                    // Slots without a load hold 0, so a pair at offsets 16 and 0 reads back as
                    // {16, 0, 0, 0}. The list alone therefore cannot tell a pair from a chunk of
                    // four, and the move count has to settle it.
                    imms.push_back(in.GetImmSourceValue(i));
                }
                shape.merged.push_back(imms);
            }
            else
            {
                ++shape.loads;
            }
        }
        // The case programs contain no FMOV of their own, so each one counted here was put in by
        // the pass.
        shape.moves += in.GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_CP_ALU &&
                               static_cast<const CGen4CPALUInstruction&>(in).GetOpcode() ==
                                   GEN4_CPIL_OPCODE_FMOV
                           ? 1
                           : 0;
    }
    return shape;
}

// `mergedLoads` counts the original loads that were absorbed, not the merged instructions. Six
// loads give two merged instructions but mergedLoads is 6, hence 4 * 6 = 24 moves.
struct SCase
{
    const char* name;
    std::vector<Ins> lir;
    std::vector<std::vector<unsigned int>> merged;
    unsigned int loadsLeft;
    unsigned int mergedLoads;
};

std::vector<SCase> Cases()
{
    // The base + 16 pair must stay first, because other tests take it as Cases()[0]. In the
    // chained case r11 = r10 + 4 and r12 = r10 + 12 share the base r10 and merge as {4, 12, 0, 0},
    // while the load at r10 itself traces through its own add to r3 + 8, a different base, and is
    // left alone. In the last case the three addresses end at r10, r11 and r3, so no two loads
    // share a key.
    return {
        {"base + 16 then base",
         {Add(10, 3, 16), Load(11, 10), Load(12, 3), Out().Src(R(11)).Src(R(12))},
         {{16, 0, 0, 0}},
         0,
         2},
        {"five loads: 4 + 1",
         {Add(10, 3, 1), Add(11, 3, 2), Add(12, 3, 3), Add(13, 3, 4), Load(20, 3), Load(21, 10),
          Load(22, 11), Load(23, 12), Load(24, 13),
          Out().Src(R(20)).Src(R(21)).Src(R(22)).Src(R(23)).Src(R(24))},
         {{0, 1, 2, 3}},
         1,
         4},
        {"six loads: 4 + 2",
         {Add(10, 3, 1), Add(11, 3, 2), Add(12, 3, 3), Add(13, 3, 4), Add(14, 3, 5), Load(20, 3),
          Load(21, 10), Load(22, 11), Load(23, 12), Load(24, 13), Load(25, 14),
          Out().Src(R(20)).Src(R(21)).Src(R(22)).Src(R(23)).Src(R(24)).Src(R(25))},
         {{0, 1, 2, 3}, {4, 5, 0, 0}},
         0,
         6},
        {"chained adds: the nearest immediate on the earlier add's register",
         {Add(10, 3, 8), Add(11, 10, 4), Add(12, 10, 12), Load(20, 11), Load(21, 12), Load(22, 10),
          Out().Src(R(20)).Src(R(21)).Src(R(22))},
         {{4, 12, 0, 0}},
         1,
         2},
        {"a resource that is not a buffer",
         {Add(10, 3, 3), Load(11, 10, "x", kTexture), Load(12, 3, "x", kTexture),
          Out().Src(R(11)).Src(R(12))},
         {},
         2,
         0},
        {"different channels of one register",
         {Load(11, 2, "x"), Load(12, 2, "y"), Out().Src(R(11)).Src(R(12))},
         {},
         2,
         0},
        {"a negated and a plain address",
         {Load(11, 2).Neg(0), Load(12, 2), Out().Src(R(11)).Src(R(12))},
         {},
         2,
         0},
        {"a predicated add and a negated add end the trace",
         {CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(10)).Src(R(3).Swizzle("x")).Imm(2u).FlagSrc(F(3)),
          CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(11)).Src(R(3).Swizzle("x")).Imm(2u).Neg(0), Load(12, 10),
          Load(13, 11), Load(14, 3), Out().Src(R(12)).Src(R(13)).Src(R(14))},
         {},
         3,
         0},
    };
}
} // namespace

TEST(CGen4LIRLoadBufferMerging, MergesChunksOfOneKeyAndKeepsMeaning)
{
    for (const SCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        // The same program is built twice: this driver only goes to SSA form and supplies the
        // reference meaning, the second one is merged and compared with it.
        CPassDriver before(c.lir, 4, 40);
        ASSERT_EQ(before.ToSSA(), 1u);
        const std::string meaning = BufferMeaning(before);
        // Two evaluations that both stopped early could compare equal without showing anything, so
        // the reference must have run to its end.
        ASSERT_EQ(meaning.find("stopped"), std::string::npos) << meaning;
        CPassDriver d(c.lir, 4, 40);
        ASSERT_EQ(d.ToSSA(), 1u);
        ASSERT_EQ(Merge(d), 1u);
        const SShape shape = ShapeOf(d);
        EXPECT_EQ(shape.merged, c.merged) << DumpFunction(d, 0);
        EXPECT_EQ(shape.loads, c.loadsLeft);
        EXPECT_EQ(shape.moves, 4 * c.mergedLoads) << "four one-channel moves per merged load";
        // The merged load, split and moves bring new definitions, so the mapping table is rebuilt
        // before the checks on the changed program.
        d.List()->RefreshSSAMappingTable(d.Table());
        EXPECT_EQ(BufferMeaning(d), meaning) << DumpFunction(d, 0);
        EXPECT_EQ(CheckSSAForm(d), "") << DumpFunction(d, 0);
    }
}

TEST(CGen4LIRLoadBufferMerging, WideRegistersLeaveTheLoadsAlone)
{
    // With two registers per load the merged load's registers 4 to 7 would have no values.
    CPassDriver d(Cases()[0].lir, 4, 40);
    ASSERT_EQ(d.ToSSA(), 1u);
    const std::string before = DumpFunction(d, 0);
    // This table replaces the driver's own for the pass call only, and the test owns it: it is
    // acquired and initialized here and deleted at the end.
    CGen4ShaderSymbolTable* wide = new CGen4ShaderSymbolTable(2, 0, 0, 0, 0);
    ASSERT_NE(wide, nullptr);
    wide->Acquire();
    ASSERT_EQ(wide->Initialize(), 1u);
    // The buffer type is still registered, so the register size is the only thing that keeps this
    // otherwise mergeable pair apart.
    d.Decomposer().ResourceType(kBuffer, 1);
    // Declining to merge counts as success: the pass returns 1 and the dump must be unchanged.
    EXPECT_EQ(d.List()->MergeLoadBufferInstruction(&d.Decomposer(), wide), 1u);
    EXPECT_EQ(DumpFunction(d, 0), before);
    CGen4ShaderSymbolTable::Delete(wide);
}

TEST(CGen4LIRLoadBufferMerging, GroupRecord)
{
    SGen4LoadBufferKey key;
    key.InitializeKey(3, 40, SHADER_CHANNEL_Z, true, false);
    EXPECT_EQ(key.m_ResourceIndex, 3u);
    EXPECT_EQ(key.m_BaseRegister, 40u);
    EXPECT_EQ(key.m_Channel, uint32_t(SHADER_CHANNEL_Z));
    EXPECT_EQ(key.m_AddressNegate, 1u);
    EXPECT_EQ(key.m_AddressAbsolute, 0u);
    // The group is tested without running the pass; the driver only supplies an instruction list
    // whose first two positions can be stored.
    CPassDriver d(Cases()[0].lir, 4, 40);
    ASSERT_EQ(d.Created(), 1u);
    CGen4LIRBasicBlock::CInstructionList& list = d.Graph(0)->GetBasicBlock(0)->GetInstructionList();
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            // Only the creation and the two adds run while armed. Disarming before the
            // expectations keeps the injected failure from hitting the checks themselves.
            p.Arm();
            CGen4LoadBufferBlock* group = nullptr;
            RETVAL result = CGen4LoadBufferBlock::Create(&key, group);
            // Counts the adds that reported success, to be compared with the group's own count
            // even when a later add failed.
            unsigned int added = 0;
            if (result == 1)
            {
                result = group->AddLoadInstruction(16, list.Begin());
                added += result == 1 ? 1 : 0;
                if (result == 1)
                {
                    // A negative offset must come back with its sign, which GetOffset(1) confirms
                    // below.
                    result = group->AddLoadInstruction(-4, ++list.Begin());
                    added += result == 1 ? 1 : 0;
                }
            }
            p.Disarm();
            // A failure the arrays' free-index queues absorb leaves the record whole.
            const bool failed = result != 1;
            EXPECT_TRUE(result == 1 || result == 8) << result;
            if (group == nullptr)
            {
                // No group may only mean a reported failure. The return ends this one failure
                // point, not the whole test.
                EXPECT_TRUE(failed);
                return;
            }
            EXPECT_TRUE(group->IsSameBlock(&key));
            SGen4LoadBufferKey other = key;
            for (unsigned int field = 0; field < 5; ++field)
            {
                // Starting again from the key makes each round differ in exactly one field. The
                // flags are flipped, so negate goes from 1 to 0 and absolute from 0 to 1, and
                // either direction must break the match.
                other = key;
                other.m_ResourceIndex += field == 0 ? 1 : 0;
                other.m_BaseRegister += field == 1 ? 1 : 0;
                other.m_Channel += field == 2 ? 1 : 0;
                other.m_AddressNegate ^= field == 3 ? 1 : 0;
                other.m_AddressAbsolute ^= field == 4 ? 1 : 0;
                EXPECT_FALSE(group->IsSameBlock(&other)) << field;
            }
            EXPECT_EQ(group->GetNumLoads(), added) << "a failed add counts nothing";
            if (!failed)
            {
                ASSERT_EQ(group->GetNumLoads(), 2u);
                EXPECT_EQ(group->GetOffset(0), 16);
                EXPECT_EQ(group->GetOffset(1), -4);
                EXPECT_EQ(group->GetOffset(2), 0) << "beyond the loads";
                EXPECT_TRUE(*group->GetPosition(1) == ++list.Begin());
            }
            // Delete takes the pointer by reference and clears it, also for a group whose second
            // add failed.
            CGen4LoadBufferBlock::Delete(group);
            EXPECT_EQ(group, nullptr);
        });
}

TEST(CGen4LIRLoadBufferMerging, FailsCleanly)
{
    std::vector<SPassProgram> programs;
    for (const SCase& c : Cases())
    {
        // Each case becomes a program with a single function, numbered 0.
        programs.push_back({c.name, {{0, c.lir}}, {}, 8});
    }
    ExpectPassFailsCleanly(Merge, programs);
}
// The load at base + 16 comes first: its moves read component 0 of the four merged
// registers, the load at the base's component 1.
TEST(CGen4LIRLoadBufferMerging, ThePairsMovesReadComponentsZeroAndOne)
{
    CPassDriver d(Cases()[0].lir, 4, 40);
    ASSERT_EQ(d.ToSSA(), 1u);
    ASSERT_EQ(Merge(d), 1u);
    const std::vector<std::string> moves = Lines(d, "FMOV");
    // Two loads with four moves each. The assertion also guards the indexing in the loop below.
    ASSERT_EQ(moves.size(), 8u) << DumpFunction(d, 0);
    for (unsigned int i = 0; i < 8; ++i)
    {
        EXPECT_NE(moves[i].find(i < 4 ? ".xxxx" : ".yyyy"), std::string::npos) << moves[i];
    }
}
