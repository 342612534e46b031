// Tests of renaming with registers and of the allocation checker: operands go through the
// colour array, payload registers keep their numbers, every dataflow set is emptied, an
// operand without a colour is a failure; the checker accepts a sound allocation and catches a
// swapped colour, a register count one too low, a dropped spill and a fill from the wrong
// slot.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/CGen4LIRControlFlowGraph.h"
#include "support/lir/LIRAllocationChecker.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRPassDriver.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
typedef CGen4KernelFunctionList::CColorArray CColorArray;

// Payload r0, r1; A and B read r1, C reads both, the output reads C. In SSA the values of A,
// B and C are 2, 3 and 4, and so are their live ranges (nothing to join or coalesce).
std::vector<Ins> ThreeValues()
{
    return {Op("A").Dst(R(4)).Src(R(1)), Op("B").Dst(R(5)).Src(R(1)),
            Op("C").Dst(R(6)).Src(R(4)).Src(R(5)), Out().Src(R(6)).Src(R(0))};
}

// The first steps of allocation: SSA, dataflow, the checker's record, live ranges.
void ToLiveRanges(CPassDriver& d, std::unique_ptr<CAllocationChecker>& checker)
{
    ASSERT_EQ(d.ToSSA(), 1u);
    ASSERT_EQ(d.Dataflow(), 1u);
    checker.reset(new CAllocationChecker(d));
    ASSERT_EQ(d.Renumber(), 1u);
    ASSERT_EQ(d.BuildCoalesce(), 1u);
    ASSERT_EQ(d.RenameWithLiveRanges(), 1u);
}

void SetColors(CColorArray& colors, const std::vector<unsigned int>& values)
{
    for (unsigned int i = 0; i < values.size(); ++i)
    {
        ASSERT_TRUE(colors.SetElement(i, values[i]));
    }
}

CGen4LIRInstruction* InstructionAt(const CPassDriver& d, unsigned int position)
{
    auto it = d.Graph(0)->GetEntryNode()->GetInstructionList().Begin();
    for (unsigned int i = 0; i < position; ++i)
    {
        ++it;
    }
    return *it;
}
} // namespace

TEST(CGen4LIRRenameWithRegistersTest, OperandsGoThroughTheColoursAndTheSetsEmpty)
{
    CPassDriver d(ThreeValues(), 2, 16);
    std::unique_ptr<CAllocationChecker> checker;
    ToLiveRanges(d, checker);
    ASSERT_EQ(d.Symbols()->GetNumLiveRanges(), 5u);
    CColorArray colors;
    SetColors(colors, {0, 1, 7, 3, 5});
    ASSERT_EQ(d.List()->RenameWithRegisters(colors), 1u);
    // A: r7 <- r1; B: r3 <- r1; C: r5 <- r7, r3; out <- r5, r0.
    const std::vector<std::vector<unsigned int>> sources = {{1}, {1}, {7, 3}, {5, 0}};
    const std::vector<std::vector<unsigned int>> destinations = {{7}, {3}, {5}, {}};
    for (unsigned int i = 0; i < 4; ++i)
    {
        const CGen4LIRInstruction* in = InstructionAt(d, i);
        ASSERT_EQ(in->GetNumRawSources(), sources[i].size()) << i;
        for (unsigned int k = 0; k < sources[i].size(); ++k)
        {
            EXPECT_EQ(in->GetRawSource(k), sources[i][k]) << i << " " << k;
        }
        ASSERT_EQ(in->GetNumRawDestinations(), destinations[i].size()) << i;
        for (unsigned int k = 0; k < destinations[i].size(); ++k)
        {
            EXPECT_EQ(in->GetRawDestination(k), destinations[i][k]) << i << " " << k;
        }
    }
    CGen4LIRBasicBlock& block = *d.Graph(0)->GetEntryNode();
    EXPECT_EQ(block.GetRegLiveInSet().GetSize(), 0u);
    EXPECT_EQ(block.GetRegLiveOutSet().GetSize(), 0u);
    EXPECT_EQ(block.GetFlagLiveOutSet().GetSize(), 0u);
    EXPECT_EQ(block.GetKillSet().GetSize(), 0u);
    EXPECT_EQ(block.GetDefsSet().GetSize(), 0u);
    EXPECT_EQ(block.GetUsesSet().GetSize(), 0u);
    CGen4KernelFunction& function = *d.Function(0);
    EXPECT_EQ(function.GetKillSet().GetSize(), 0u);
    EXPECT_EQ(function.GetStaticDefsSet().GetSize(), 0u);
    EXPECT_EQ(function.GetRegLiveOutSet().GetSize(), 0u);
}

TEST(CGen4LIRRenameWithRegistersTest, ALiveRangeWithoutAColourIsAFailureNotRegisterZero)
{
    CPassDriver d(ThreeValues(), 2, 16);
    std::unique_ptr<CAllocationChecker> checker;
    ToLiveRanges(d, checker);
    CColorArray colors;
    SetColors(colors, {0, 1, 2, 3}); // live range 4 (C) has none
    EXPECT_EQ(d.List()->RenameWithRegisters(colors), 2u);
    // C's destination and the output's source stay live range 4; the rest is renamed.
    EXPECT_EQ(InstructionAt(d, 2)->GetRawDestination(0), 4u);
    EXPECT_EQ(InstructionAt(d, 3)->GetRawSource(0), 4u);
    EXPECT_EQ(InstructionAt(d, 2)->GetRawSource(1), 3u);

    CPassDriver empty(ThreeValues(), 2, 16);
    ToLiveRanges(empty, checker);
    CColorArray none;
    EXPECT_EQ(empty.List()->RenameWithRegisters(none), 2u);
}

TEST(CGen4LIRRenameWithRegistersTest, IntermediateDestinationsTakeFreshValues)
{
    CPassDriver d({Op("A").Dst(R(4, 2)).Dst(R(8)), Out().Src(R(4, 2)).Src(R(8))}, 2, 16);
    ASSERT_EQ(d.Created(), 1u);
    CGen4LIRInstruction* in = InstructionAt(d, 0);
    CGen4ShaderSymbolTable& symbols = *d.Symbols();
    const unsigned int first = symbols.GetNumValues();
    // The test instruction's destinations are not intermediate: nothing changes.
    EXPECT_EQ(d.Graph(0)->GetEntryNode()->AllocateIntermediateDestinationRegisters(in, &symbols),
              1u);
    EXPECT_EQ(in->GetRawDestination(0), 4u);
    EXPECT_EQ(in->GetRawDestination(1), 5u);
    EXPECT_EQ(in->GetRawDestination(2), 8u);
    EXPECT_EQ(symbols.GetNumValues(), first);
}

// ----- the allocation checker -----

TEST(CAllocationCheckerTest, AcceptsASoundAllocationAndCatchesTheFaults)
{
    struct SCase
    {
        const char* name;
        std::vector<unsigned int> colors;
        unsigned int registerCount;
        bool sound;
    };
    // A and B are live together at C; C may take A's or B's register.
    const SCase cases[] = {
        {"sound", {0, 1, 2, 3, 2}, 4, true},
        {"sound, C on B's register", {0, 1, 2, 3, 3}, 4, true},
        {"A and B swapped into one register", {0, 1, 2, 2, 3}, 4, false},
        {"C over the payload header", {0, 1, 2, 3, 0}, 4, false},
        {"count one too low", {0, 1, 2, 3, 2}, 3, false},
    };
    for (const SCase& c : cases)
    {
        CPassDriver d(ThreeValues(), 2, 16);
        std::unique_ptr<CAllocationChecker> checker;
        ToLiveRanges(d, checker);
        CColorArray colors;
        SetColors(colors, c.colors);
        ASSERT_EQ(d.List()->RenameWithRegisters(colors), 1u) << c.name;
        const std::string faults = checker->Check(d, c.registerCount);
        EXPECT_EQ(faults.empty(), c.sound) << c.name << "\n" << faults;
    }
}

TEST(CAllocationCheckerTest, FollowsPhisOverBranchesAndLoops)
{
    // Every live range in a register (or flag) of its own is sound on the pass programs of one
    // function (straight lines, an if/else, a loop with a break and a continue), phi webs
    // included; one register fewer than the highest named is caught.
    for (const SPassProgram& program : PassPrograms())
    {
        if (program.functions.size() != 1)
        {
            continue;
        }
        SCOPED_TRACE(program.name);
        std::unique_ptr<CPassDriver> d = MakeDriver(program);
        std::unique_ptr<CAllocationChecker> checker;
        ToLiveRanges(*d, checker);
        CColorArray colors;
        for (unsigned int i = 0; i < d->Symbols()->GetNumLiveRanges(); ++i)
        {
            ASSERT_TRUE(colors.SetElement(i, i));
        }
        ASSERT_EQ(d->List()->RenameWithRegisters(colors), 1u);
        unsigned int highest = 0;
        for (unsigned int b = 0; b < d->Graph(0)->GetNumBasicBlocks(); ++b)
        {
            auto& code = d->Graph(0)->GetBasicBlock(b)->GetInstructionList();
            for (auto it = code.Begin(); it != code.End(); ++it)
            {
                for (unsigned int k = 0; k < (*it)->GetNumRawSources(); ++k)
                {
                    highest = std::max(highest, (*it)->GetRawSource(k));
                }
                for (unsigned int k = 0; k < (*it)->GetNumRawDestinations(); ++k)
                {
                    highest = std::max(highest, (*it)->GetRawDestination(k));
                }
            }
        }
        EXPECT_EQ(checker->Check(*d, highest + 1, highest + 1), "") << DumpFunction(*d, 0);
        EXPECT_NE(checker->Check(*d, highest, highest), "");
    }
}

TEST(CAllocationCheckerTest, SpillsAndFillsCarryValuesThroughTheirSlots)
{
    struct SCase
    {
        const char* name;
        bool spill;
        unsigned int fillSlot;
        bool sound;
    };
    // A's value goes to slot 3 after A and comes back into r2 before C, while B's value takes
    // r2 in between: sound only when the spill is there and the fill reads slot 3.
    const SCase cases[] = {
        {"round trip", true, 3, true},
        {"dropped spill", false, 3, false},
        {"fill from the wrong slot", true, 4, false},
    };
    for (const SCase& c : cases)
    {
        Ref<CGen4LIRInstruction> spill = MakeOwned(Op("SPILL").Src(R(2)));
        Ref<CGen4LIRInstruction> fill = MakeOwned(Op("FILL").Dst(R(2)));
        Ref<CGen4LIRInstruction> move = MakeOwned(Copy(3, 2));
        CPassDriver d(ThreeValues(), 2, 16);
        std::unique_ptr<CAllocationChecker> checker;
        ToLiveRanges(d, checker);
        CColorArray colors;
        // A and B both in r2; C in r2.
        SetColors(colors, {0, 1, 2, 2, 2});
        ASSERT_EQ(d.List()->RenameWithRegisters(colors), 1u);
        // A; spill r2; B; move r3 <- r2; fill r2; C r2 <- r2, r3 -- B's value reaches C
        // through r3 (C's second source renamed to r3 below).
        CGen4LIRBasicBlock& block = *d.Graph(0)->GetEntryNode();
        auto it = block.GetInstructionList().Begin();
        ++it; // at B
        if (c.spill)
        {
            ASSERT_EQ(block.AddInstructionBefore(it, spill.get()), 1u);
        }
        ++it; // at C
        ASSERT_EQ(block.AddInstructionBefore(it, move.get()), 1u);
        ASSERT_EQ(block.AddInstructionBefore(it, fill.get()), 1u);
        (*it)->SetRawSource(1, 3);
        std::map<const CGen4LIRInstruction*, CAllocationChecker::SSpillFill> scratch;
        scratch[spill.get()] = {CAllocationChecker::SSpillFill::Spill, 3};
        scratch[fill.get()] = {CAllocationChecker::SSpillFill::Fill, c.fillSlot};
        checker->spillFill = [&](const CGen4LIRInstruction& in)
        {
            auto found = scratch.find(&in);
            return found == scratch.end() ? CAllocationChecker::SSpillFill() : found->second;
        };
        const std::string faults = checker->Check(d, 4);
        EXPECT_EQ(faults.empty(), c.sound) << c.name << "\n" << faults;
        // The added instructions leave the block before their references go.
        for (auto at = block.GetInstructionList().Begin(); at != block.GetInstructionList().End();)
        {
            auto next = at;
            ++next;
            if (*at == spill.get() || *at == fill.get() || *at == move.get())
            {
                block.GetInstructionList().Remove(at);
            }
            at = next;
        }
    }
}
