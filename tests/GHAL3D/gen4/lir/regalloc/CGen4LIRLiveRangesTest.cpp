// Tests of live-range construction and renaming: without phis every value keeps its number; a
// phi joins its destination with its sources and leaves its block; a phi whose sources share
// its live range already joins nothing; a payload source absorbs the phi; two payload
// registers are never joined; renaming rewrites every operand and every set of the blocks and
// functions, a set of two values of one live range getting one member; the end-of-thread
// payload list in walk order; and both operations under allocation failure.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PhiInstruction.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRAnsweringInstruction.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRGraphDump.h"
#include "support/lir/LIRPassDriver.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
typedef CGen4LIRBasicBlock::CSet CSet;
// Values 0 to 3 are the payload registers. The tests below rely on each of them keeping its own
// number as its live range, whatever it is joined with.
constexpr unsigned int kPayload = 4;

// r10 set on both sides of an if, read after it: one phi at the join.
std::vector<Ins> IfElse()
{
    // Every register read before the join is a payload register (r0, r1, r2), so r10 is the only
    // general register the program writes, and its two writes are what the phi at the join brings
    // together.
    return {
        CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE).FlagDst(F(26)).Src(R(2)).Imm(0u),
        FlowF(GEN4_COMMONIL_OPCODE_IF_F, 26, "xyzw", 8),
        CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(0)).Src(R(1)),
        Flow(GEN4_COMMONIL_OPCODE_ELSE, 8),
        CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(1)).Src(R(1)),
        Flow(GEN4_COMMONIL_OPCODE_ENDIF, 8),
        Out().Src(R(10)),
    };
}

// The program in SSA form with its dataflow sets over the values.
std::unique_ptr<CPassDriver> InSSA(const std::vector<Ins>& lir)
{
    std::unique_ptr<CPassDriver> d(new CPassDriver(lir, kPayload, 30));
    // These are EXPECT and not ASSERT because a googletest ASSERT returns from a void function
    // only, and this helper returns a value. A failing step is therefore reported while the helper
    // still runs on.
    EXPECT_EQ(d->ToSSA(), 1u);
    EXPECT_EQ(d->Dataflow(), 1u);
    return d;
}

// The only phi of the main function, and its block.
struct SPhi
{
    CGen4LIRBasicBlock* block = nullptr;
    CGen4LIRInstruction* phi = nullptr;
};

// Walks the phi lists of every block and reports a failure unless exactly one phi turns up. Call
// it before Renumber, which takes the phi out of its block; the tests read the operands they need
// from the result first. With no phi both pointers stay null.
SPhi OnlyPhi(const CPassDriver& d)
{
    SPhi found;
    const CGen4LIRControlFlowGraph& g = *d.Graph(0);
    for (unsigned int b = 0; b < g.GetNumBasicBlocks(); ++b)
    {
        CGen4LIRBasicBlock* block = g.GetBasicBlock(b);
        for (auto it = block->GetPhiList().Begin(); it != block->GetPhiList().End(); ++it)
        {
            EXPECT_EQ(found.phi, nullptr) << "more than one phi";
            found = {block, *it};
        }
    }
    EXPECT_NE(found.phi, nullptr);
    return found;
}

// Compares addresses and never looks inside the instruction, so it can be asked about one that has
// already left the block. The const_cast is only there to get at the list, which is read and not
// changed.
bool Holds(const CGen4LIRBasicBlock& block, const CGen4LIRInstruction* in)
{
    auto& list = const_cast<CGen4LIRBasicBlock&>(block).GetInstructionList();
    for (auto it = list.Begin(); it != list.End(); ++it)
    {
        if (*it == in)
        {
            return true;
        }
    }
    return false;
}

// Turns a bit set into its member numbers, so that sets of different sizes compare by content
// alone. A set of size zero gives no members.
std::set<unsigned int> Members(const CSet& set)
{
    std::set<unsigned int> members;
    for (unsigned int i = 0; i < set.GetSize(); ++i)
    {
        if (set.IsSet(i))
        {
            members.insert(i);
        }
    }
    return members;
}

// Every set the renaming rewrites: the blocks' seven and the functions' nine.
std::vector<CSet*> AllSets(const CPassDriver& d)
{
    // The order is fixed: function by function, the sets of each block first and then the
    // function's own. A caller can therefore pair the sets by index before and after a renaming.
    // The pointers lead to the sets themselves, so a later look through them sees rewritten
    // contents.
    std::vector<CSet*> sets;
    for (unsigned int f = 0; f < d.List()->GetFunctionCount(); ++f)
    {
        CGen4KernelFunction* function = d.Function(f);
        if (function == nullptr)
        {
            continue;
        }
        CGen4LIRControlFlowGraph& g = *function->GetControlFlowGraph();
        for (unsigned int b = 0; b < g.GetNumBasicBlocks(); ++b)
        {
            CGen4LIRBasicBlock& block = *g.GetBasicBlock(b);
            for (CSet* set : {&block.GetRegLiveInSet(), &block.GetFlagLiveInSet(),
                              &block.GetRegLiveOutSet(), &block.GetFlagLiveOutSet(),
                              &block.GetKillSet(), &block.GetDefsSet(), &block.GetUsesSet()})
            {
                sets.push_back(set);
            }
        }
        for (CSet* set :
             {&function->GetKillSet(), &function->GetStaticDefsSet(), &function->GetStaticUsesSet(),
              &function->GetDynamicDefsSet(), &function->GetDynamicUsesSet(),
              &function->GetRegLiveInSet(), &function->GetFlagLiveInSet(),
              &function->GetRegLiveOutSet(), &function->GetFlagLiveOutSet()})
        {
            sets.push_back(set);
        }
    }
    return sets;
}
} // namespace

// ----- Renumber -----

TEST(CGen4LIRRenumber, WithoutPhisLiveRangeIIsValueI)
{
    std::unique_ptr<CPassDriver> d = MakeDriver(PassPrograms()[0]); // straight line
    ASSERT_EQ(d->ToSSA(), 1u);
    ASSERT_EQ(d->Dataflow(), 1u);
    ASSERT_EQ(d->Renumber(), 1u);
    const unsigned int values = d->Symbols()->GetNumValues();
    // Guards against a program too small to show anything: more than ten values must exist beyond
    // the four payload registers.
    EXPECT_GT(values, kPayload + 10);
    EXPECT_EQ(d->Symbols()->GetNumLiveRanges(), values);
    for (unsigned int v = 0; v < values; ++v)
    {
        EXPECT_EQ(d->LiveRange(v), v);
    }
}

// The phi's operands and the block's instruction count are read before Renumber, since the phi is
// gone from the block afterwards. It has to leave both the phi list and the instruction list,
// which is why the count drops by exactly one.
TEST(CGen4LIRRenumber, APhiJoinsItsValuesAndLeavesItsBlock)
{
    std::unique_ptr<CPassDriver> d = InSSA(IfElse());
    const SPhi p = OnlyPhi(*d);
    const unsigned int dst = p.phi->GetRawDestination(0);
    const unsigned int a = p.phi->GetRawSource(0);
    const unsigned int b = p.phi->GetRawSource(1);
    const unsigned int count = p.block->GetNumInstructions();
    ASSERT_EQ(d->Renumber(), 1u);
    EXPECT_EQ(p.block->GetPhiList().GetCount(), 0u);
    EXPECT_FALSE(Holds(*p.block, p.phi));
    EXPECT_EQ(p.block->GetNumInstructions(), count - 1);
    // The phi's destination represents the range; a and b (below it) lose their numbers, so
    // every value keeps its number less the count of a and b below it.
    const unsigned int values = d->Symbols()->GetNumValues();
    // Three values (the destination and two sources) end in one live range, so two numbers fall
    // away.
    EXPECT_EQ(d->Symbols()->GetNumLiveRanges(), values - 2);
    for (unsigned int v = 0; v < values; ++v)
    {
        // For example, with a = 12, b = 15 and dst = 20: value 13 has only a below it and becomes
        // 12, value 16 has both below it and becomes 14, and values 12, 15 and 20 all count as 20
        // and become 18.
        const unsigned int marked = v == a || v == b ? dst : v;
        const unsigned int below = (a < marked ? 1 : 0) + (b < marked ? 1 : 0);
        EXPECT_EQ(d->LiveRange(v), marked - below) << "value " << v;
    }
}

// Two drivers run the same program, one with an extra phi. If that phi joined anything more, or
// took a number of its own, the count or some value's live range would differ from the reference.
TEST(CGen4LIRRenumber, APhiWhoseSourcesShareItsLiveRangeJoinsNothing)
{
    std::unique_ptr<CPassDriver> reference = InSSA(IfElse());
    ASSERT_EQ(reference->Renumber(), 1u);
    std::unique_ptr<CPassDriver> d = InSSA(IfElse());
    const SPhi p = OnlyPhi(*d);
    // A second phi of the same values after the first: by then they share one live range.
    CGen4PhiInstruction* twin = nullptr;
    ASSERT_EQ(
        CGen4PhiInstruction::Create(DefaultPlatform(), GEN4_SSAIL_OPCODE_REGISTER_PHI, 2, 10, twin),
        1u);
    ASSERT_EQ(d->Function(0)->GetInstructionList()->AddInstruction(twin), 1u);
    // The destination is the same and the two sources are swapped, so the second phi names the
    // same three values in another order.
    twin->SetRawDestination(0, p.phi->GetRawDestination(0));
    twin->SetRawSource(0, p.phi->GetRawSource(1));
    twin->SetRawSource(1, p.phi->GetRawSource(0));
    ASSERT_EQ(p.block->AddPhiInstruction(twin, true), 1u);
    ASSERT_EQ(d->Renumber(), 1u);
    EXPECT_EQ(p.block->GetPhiList().GetCount(), 0u);
    EXPECT_FALSE(Holds(*p.block, twin));
    EXPECT_EQ(d->Symbols()->GetNumLiveRanges(), reference->Symbols()->GetNumLiveRanges());
    for (unsigned int v = 0; v < d->Symbols()->GetNumValues(); ++v)
    {
        EXPECT_EQ(d->LiveRange(v), reference->LiveRange(v)) << "value " << v;
    }
}

TEST(CGen4LIRRenumber, APayloadSourceAbsorbsThePhiAndItsOtherSources)
{
    std::unique_ptr<CPassDriver> d = InSSA(IfElse());
    const SPhi p = OnlyPhi(*d);
    const unsigned int dst = p.phi->GetRawDestination(0);
    const unsigned int a = p.phi->GetRawSource(0);
    // The value that was the second source is no longer read by the phi, so it stays out of the
    // join and keeps a live range of its own.
    p.phi->SetRawSource(1, 1); // the second source is payload register 1
    ASSERT_EQ(d->Renumber(), 1u);
    EXPECT_EQ(d->LiveRange(dst), 1u);
    EXPECT_EQ(d->LiveRange(a), 1u);
    for (unsigned int r = 0; r < kPayload; ++r)
    {
        EXPECT_EQ(d->LiveRange(r), r) << "payload registers keep their numbers";
    }
    // Only the destination and the first source give up their numbers, both to payload register 1,
    // so the count is again two less than the values.
    EXPECT_EQ(d->Symbols()->GetNumLiveRanges(), d->Symbols()->GetNumValues() - 2);
}

TEST(CGen4LIRRenumber, TwoPayloadRegistersAreNeverJoined)
{
    std::unique_ptr<CPassDriver> d = InSSA(IfElse());
    const SPhi p = OnlyPhi(*d);
    p.phi->SetRawSource(0, 1);
    p.phi->SetRawSource(1, 2);
    // The status codes in these tests are 1 for success, 2 for a refusal and 8 for a failed
    // allocation. Here the phi asks for payload registers 1 and 2 in one live range, which cannot
    // be, as each must keep its own number.
    EXPECT_EQ(d->Renumber(), 2u);
    // The sets are still readable after the refusal: registers 1 and 2 must have different
    // representatives, whatever the phi's destination was joined with.
    EXPECT_NE(d->Sets()[1].Find(), d->Sets()[2].Find());
    EXPECT_EQ(d->Symbols()->GetNumLiveRanges(), 0u) << "no live range is numbered";
}

TEST(CGen4LIRRenumber, RefusesWhatItCannotWorkWith)
{
    std::unique_ptr<CPassDriver> d = InSSA(IfElse());
    // These calls go to the function list directly, so that null symbols and null sets can be
    // passed in. In each case the answer must be the refusal code 2.
    EXPECT_EQ(d->List()->Renumber(nullptr, nullptr), 2u);
    CGen4KernelFunctionList::CPayloadList payloads;
    EXPECT_EQ(d->List()->RenameWithLiveRanges(0, nullptr, payloads), 2u);
    EXPECT_EQ(d->List()->BuildCoalesce(d->Symbols(), nullptr, nullptr), 2u);
}

// ----- RenameWithLiveRanges -----

TEST(CGen4LIRRenameWithLiveRanges, OperandsAndEverySetInLiveRanges)
{
    std::unique_ptr<CPassDriver> d = MakeDriver(PassPrograms()[4]); // two functions, a call
    ASSERT_EQ(d->ToSSA(), 1u);
    ASSERT_EQ(d->Dataflow(), 1u);
    ASSERT_EQ(d->Renumber(), 1u);
    // Before: every raw operand and every set member in values.
    std::map<const CGen4LIRInstruction*, std::vector<unsigned int>> operands;
    // Counts the members that disappear because two values of a set map to the same live range.
    unsigned int joined = 0;
    for (unsigned int f = 0; f < d->List()->GetFunctionCount(); ++f)
    {
        const CGen4LIRControlFlowGraph& g = *d->Graph(f);
        for (unsigned int b = 0; b < g.GetNumBasicBlocks(); ++b)
        {
            auto& list = g.GetBasicBlock(b)->GetInstructionList();
            for (auto it = list.Begin(); it != list.End(); ++it)
            {
                // Sources are stored first and destinations after them, in one vector per
                // instruction. The check after the renaming walks the vector with a single running
                // index and has to keep this order.
                std::vector<unsigned int>& raw = operands[*it];
                for (unsigned int k = 0; k < (*it)->GetNumRawSources(); ++k)
                {
                    raw.push_back((*it)->GetRawSource(k));
                }
                for (unsigned int k = 0; k < (*it)->GetNumRawDestinations(); ++k)
                {
                    raw.push_back((*it)->GetRawDestination(k));
                }
            }
        }
    }
    std::vector<std::set<unsigned int>> expected;
    // Renumber leaves the sets in values, so the expected contents are worked out here by mapping
    // each member through its live range, before the renaming overwrites the sets.
    for (CSet* set : AllSets(*d))
    {
        std::set<unsigned int> ranges;
        for (unsigned int v : Members(*set))
        {
            ranges.insert(d->LiveRange(v));
        }
        // A set {5, 7, 9} in which 5 and 7 share a live range gives two ranges and adds 1. The
        // difference cannot go below zero, since mapping members never makes a set larger.
        joined += Members(*set).size() - ranges.size();
        expected.push_back(ranges);
    }
    // Without such a set the test would cover one-to-one renumbering only, and the merging of two
    // members into one would go unchecked.
    EXPECT_GT(joined, 0u) << "some set holds two values of one live range";

    ASSERT_EQ(d->RenameWithLiveRanges(), 1u);
    // The instructions are rewritten in place, so the pointers kept as keys still lead to them,
    // and the stored numbers are the old values to map through the live ranges.
    for (const auto& entry : operands)
    {
        const CGen4LIRInstruction& in = *entry.first;
        unsigned int i = 0;
        for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
        {
            EXPECT_EQ(in.GetRawSource(k), d->LiveRange(entry.second[i++]));
        }
        for (unsigned int k = 0; k < in.GetNumRawDestinations(); ++k)
        {
            EXPECT_EQ(in.GetRawDestination(k), d->LiveRange(entry.second[i++]));
        }
    }
    const std::vector<CSet*> sets = AllSets(*d);
    ASSERT_EQ(sets.size(), expected.size());
    for (size_t i = 0; i < sets.size(); ++i)
    {
        EXPECT_EQ(Members(*sets[i]), expected[i]) << "set " << i;
        // The size is checked only where members are expected: a set of no bits is left at size
        // zero by the renaming, and an empty expectation does not tell such a set from a sized one
        // without members.
        if (!expected[i].empty())
        {
            EXPECT_EQ(sets[i]->GetSize(), d->Symbols()->GetNumLiveRanges()) << "set " << i;
        }
    }
}

TEST(CGen4LIRRenameWithLiveRanges, TwoValuesOfOneLiveRangeBecomeOneMember)
{
    std::unique_ptr<CPassDriver> d = InSSA(IfElse());
    const SPhi p = OnlyPhi(*d);
    const unsigned int a = p.phi->GetRawSource(0);
    const unsigned int b = p.phi->GetRawSource(1);
    ASSERT_EQ(d->Renumber(), 1u);
    // The set starts with one bit per value, while the scratch set has one bit per live range.
    // After the call the set itself must have the live-range size.
    CSet set(d->Symbols()->GetNumValues());
    set.Set(a);
    set.Set(b);
    set.Set(3);
    CSet scratch(d->Symbols()->GetNumLiveRanges());
    EXPECT_EQ(CGen4KernelFunction::RenameSetWithLiveRanges(d->Sets(), set, scratch), 1u);
    // Three members go in and two come out: a and b meet in one live range, and 3 is a payload
    // register that keeps its number.
    EXPECT_EQ(Members(set), (std::set<unsigned int>{3, d->LiveRange(a)}));
    EXPECT_EQ(set.GetSize(), d->Symbols()->GetNumLiveRanges());
    // A set of no bits is left alone.
    CSet empty;
    // The call still succeeds, and the set must stay at size zero and not grow to the number of
    // live ranges.
    EXPECT_EQ(CGen4KernelFunction::RenameSetWithLiveRanges(d->Sets(), empty, scratch), 1u);
    EXPECT_EQ(empty.GetSize(), 0u);
}

TEST(CGen4LIRRenameWithLiveRanges, EndOfThreadPayloadsInWalkOrder)
{
    // Blocks 0 (the if), 1 (its body) and 2 (after it); the walk takes block 2, 1, 0, each
    // from its last instruction.
    auto eot = [](unsigned int unit)
    {
        // Each instruction carries its own unit number, so the payload list shows which
        // instruction an entry came from and in what order it was met.
        return Ins(kTestKind, 1, 8)
            .Src(R(0))
            .MrfDst(unit)
            .Answers(CAnsweringInstruction::OUTPUT | CAnsweringInstruction::END_OF_THREAD);
    };
    std::unique_ptr<CPassDriver> d =
        InSSA({eot(3), eot(5), If(), eot(7), eot(9), EndIf(), eot(11)});
    // The expected order rests on this split into blocks, so the test stops here if the graph has
    // another shape.
    ASSERT_EQ(d->Graph(0)->GetNumBasicBlocks(), 3u) << DumpFunctions(*d);
    ASSERT_EQ(d->Renumber(), 1u);
    ASSERT_EQ(d->RenameWithLiveRanges(), 1u);
    // Block 2 gives 11, block 1 gives 9 then 7, and block 0 gives 5 then 3.
    EXPECT_EQ(d->Payloads(), (std::vector<unsigned int>{11, 9, 7, 5, 3}));
}

// ----- under allocation failure -----

TEST(CGen4LIRLiveRangeConstruction, UnderAllocationFailure)
{
    // Every step builds a new driver, so that nothing a failed call left half done carries over
    // into the next step.
    auto make = [] { return MakeDriver(PassPrograms()[4]); };
    std::unique_ptr<CPassDriver> reference = make();
    ASSERT_EQ(reference->ToSSA(), 1u);
    ASSERT_EQ(reference->Dataflow(), 1u);
    ASSERT_EQ(reference->Renumber(), 1u);
    ASSERT_EQ(reference->RenameWithLiveRanges(), 1u);
    // The names after an undisturbed run, against which a renaming that met no failed allocation
    // is compared in the second loop.
    const std::string renamed = DumpFunctions(*reference);
    uint64_t failures = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            std::unique_ptr<CPassDriver> d = make();
            ASSERT_EQ(d->ToSSA(), 1u);
            ASSERT_EQ(d->Dataflow(), 1u);
            // The sets are made before the failure is armed, and Renumber is called on the list
            // with them, so the allocations under test are those of the construction and not those
            // of its preparation.
            ASSERT_EQ(d->MakeSets(d->Symbols()->GetNumValues()), 1u);
            p.Arm();
            const RETVAL result = d->List()->Renumber(d->Symbols(), d->Sets());
            // Disarm tells whether an allocation failed since Arm. If one did, the call must
            // report it with 8; if none did, the call must have succeeded, and neither outcome may
            // pass for the other.
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u) << "step " << p.Step();
            }
            else
            {
                EXPECT_EQ(result, 1u);
            }
        });
    // At least one allocation must have been made to fail, or the loop would have proved nothing
    // about the failure path.
    EXPECT_GT(failures, 0u);
    failures = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            std::unique_ptr<CPassDriver> d = make();
            ASSERT_EQ(d->ToSSA(), 1u);
            ASSERT_EQ(d->Dataflow(), 1u);
            ASSERT_EQ(d->Renumber(), 1u);
            // Renumber has already succeeded at this point, so only the renaming runs with the
            // failure armed.
            p.Arm();
            const RETVAL result = d->RenameWithLiveRanges();
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u) << "step " << p.Step();
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(DumpFunctions(*d), renamed);
            }
        });
    EXPECT_GT(failures, 0u);
}
