// Tests of the LIR instruction list: an empty list, appending in order, growth from 32 to 64
// entries with the earlier instructions kept at their indices, the release of an instruction
// that cannot be appended, ownership on deletion, and creation under allocation failure.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"

using namespace GHAL3D;
using lirtest::Ins;
using lirtest::R;

namespace
{
// A list owned by the test.
struct ListFixture
{
    CGen4LIRInstructionList* list = nullptr;
    ListFixture() { EXPECT_EQ(CGen4LIRInstructionList::Create(list), 1u); }
    ~ListFixture() { CGen4LIRInstructionList::Delete(list); }

    // Appends a one-register instruction writing register r; the instruction.
    CGen4LIRInstruction* Append(unsigned int r)
    {
        CGen4LIRInstruction* in = nullptr;
        EXPECT_EQ(lirtest::Make(Ins(1, 8).Dst(R(r)), in), 1u);
        EXPECT_EQ(list->AddInstruction(in), 1u);
        return in;
    }
};
} // namespace

TEST(CGen4LIRInstructionList, EmptyList)
{
    ListFixture f;
    ASSERT_NE(f.list, nullptr);
    EXPECT_EQ(f.list->GetRefCount(), 1u);
    EXPECT_EQ(f.list->GetNumInstructions(), 0u);
    EXPECT_EQ(f.list->GetInstruction(0), nullptr);
    EXPECT_EQ(f.list->Initialize(), 1u);
    EXPECT_EQ(f.list->AddInstruction(nullptr), 2u) << "nothing to append";
    EXPECT_EQ(f.list->GetNumInstructions(), 0u);
}

TEST(CGen4LIRInstructionList, GrowsFrom32To64AndKeepsTheIndices)
{
    ListFixture f;
    std::vector<CGen4LIRInstruction*> appended;
    // Only the first append (storage for 32) and the 33rd (storage for 64) allocate.
    for (unsigned int i = 0; i < 33; ++i)
    {
        const uint64_t calls = tSTD::AllocTest::Calls();
        CGen4LIRInstruction* in = nullptr;
        ASSERT_EQ(lirtest::Make(Ins(1, 8).Dst(R(i)), in), 1u);
        const uint64_t made = tSTD::AllocTest::Calls();
        ASSERT_EQ(f.list->AddInstruction(in), 1u);
        EXPECT_EQ(tSTD::AllocTest::Calls() - made, i == 0 || i == 32 ? 1u : 0u) << i;
        EXPECT_GT(made, calls);
        appended.push_back(in);
    }
    EXPECT_EQ(f.list->GetNumInstructions(), 33u);
    for (unsigned int i = 0; i < 33; ++i)
    {
        EXPECT_EQ(f.list->GetInstruction(i), appended[i]) << i;
        EXPECT_EQ(f.list->GetInstruction(i)->GetRegDestination(0, 0), i);
    }
    EXPECT_EQ(f.list->GetInstruction(33), nullptr);
    // From 33 to 64 nothing more is allocated.
    for (unsigned int i = 33; i < 64; ++i)
    {
        CGen4LIRInstruction* in = nullptr;
        ASSERT_EQ(lirtest::Make(Ins(1, 8).Dst(R(i)), in), 1u);
        const uint64_t made = tSTD::AllocTest::Calls();
        ASSERT_EQ(f.list->AddInstruction(in), 1u);
        EXPECT_EQ(tSTD::AllocTest::Calls(), made) << i;
    }
}

TEST(CGen4LIRInstructionList, AnInstructionThatCannotBeAppendedIsReleased)
{
    // The 33rd append needs new storage; when it cannot be had the instruction is released
    // and the 32 before it stay where they were.
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            ListFixture f;
            std::vector<CGen4LIRInstruction*> before;
            for (unsigned int i = 0; i < 32; ++i)
            {
                before.push_back(f.Append(i));
            }
            CGen4LIRInstruction* in = nullptr;
            ASSERT_EQ(lirtest::Make(Ins(1, 8).Dst(R(99)), in), 1u);
            in->Acquire(); // the test's own reference shows the release
            p.Arm();
            const RETVAL result = f.list->AddInstruction(in);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(in->GetRefCount(), 1u) << "the list's reference was dropped";
                EXPECT_EQ(f.list->GetNumInstructions(), 32u);
                EXPECT_EQ(f.list->GetInstruction(32), nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(in->GetRefCount(), 2u);
                EXPECT_EQ(f.list->GetInstruction(32), in);
            }
            for (unsigned int i = 0; i < 32; ++i)
            {
                EXPECT_EQ(f.list->GetInstruction(i), before[i]);
            }
            CGen4LIRInstruction::Delete(in);
        });
    EXPECT_EQ(failures, 1u);

    // An instruction whose only reference the caller handed over is destroyed.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            ListFixture f;
            CGen4LIRInstruction* in = nullptr;
            ASSERT_EQ(lirtest::Make(Ins(1, 8).Dst(R(3)).Src(R(4, 2)), in), 1u);
            p.Arm();
            const RETVAL result = f.list->AddInstruction(in);
            EXPECT_EQ(result, p.Disarm() ? 8u : 1u);
        }); // the fixture checks that nothing is left over
}

TEST(CGen4LIRInstructionList, DeletionAndSharedReferences)
{
    const int64_t outstanding = tSTD::AllocTest::Outstanding();
    CGen4LIRInstruction* kept = nullptr;
    {
        ListFixture f;
        f.Append(1);
        kept = f.Append(2);
        kept->Acquire();
        f.Append(3);

        // Another owner of the list: Delete drops only the caller's reference.
        CGen4LIRInstructionList* other = f.list;
        other->Acquire();
        CGen4LIRInstructionList::Delete(other);
        EXPECT_EQ(other, nullptr);
        EXPECT_EQ(f.list->GetRefCount(), 1u);
        EXPECT_EQ(f.list->GetNumInstructions(), 3u);
        EXPECT_EQ(kept->GetRefCount(), 2u);
    }
    // The list and the instructions only it held are gone; the one held elsewhere lives.
    EXPECT_EQ(kept->GetRefCount(), 1u);
    EXPECT_EQ(kept->GetRegDestination(0, 0), 2u);
    CGen4LIRInstruction::Delete(kept);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), outstanding);

    CGen4LIRInstructionList* none = nullptr;
    CGen4LIRInstructionList::Delete(none);
    EXPECT_EQ(none, nullptr);
}

TEST(CGen4LIRInstructionList, CreationUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CGen4LIRInstructionList* list = reinterpret_cast<CGen4LIRInstructionList*>(1);
            p.Arm();
            const RETVAL result = CGen4LIRInstructionList::Create(list);
            const bool failed = p.Disarm();
            if (result != 1)
            {
                EXPECT_TRUE(failed);
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(list, nullptr);
                return;
            }
            // Only the array's free-index queue may be missing: the list still works.
            CGen4LIRInstruction* in = nullptr;
            ASSERT_EQ(lirtest::Make(Ins(1, 8).Dst(R(3)), in), 1u);
            EXPECT_EQ(list->AddInstruction(in), 1u);
            EXPECT_EQ(list->GetInstruction(0), in);
            CGen4LIRInstructionList::Delete(list);
        });
}

TEST(CGen4LIRInstructionList, ReorderInstructionsRotatesAStretchToTheEnd)
{
    // Each step builds eight instructions writing registers 0..7 and rotates 2..4 to the end;
    // a failure that the temporary copy cannot survive leaves the order as it was.
    unsigned int outOfMemory = 0;
    gfxtest::ForEachAllocationFailure(
        [&outOfMemory](gfxtest::AllocFailurePoint& p)
        {
            ListFixture f;
            for (unsigned int i = 0; i < 8; ++i)
            {
                f.Append(i);
            }
            p.Arm();
            const RETVAL result = f.list->ReorderInstructions(2, 4);
            p.Disarm();
            const bool failed = result == 8;
            outOfMemory += failed ? 1 : 0;
            EXPECT_TRUE(failed || result == 1) << result;
            const unsigned int rotated[8] = {0, 1, 5, 6, 7, 2, 3, 4};
            ASSERT_EQ(f.list->GetNumInstructions(), 8u);
            for (unsigned int i = 0; i < 8; ++i)
            {
                EXPECT_EQ(f.list->GetInstruction(i)->GetRegDestination(0, 0),
                          failed ? i : rotated[i])
                    << i;
            }
        });
    EXPECT_GE(outOfMemory, 1u);

    ListFixture f;
    for (unsigned int i = 0; i < 4; ++i)
    {
        f.Append(i);
    }
    // A stretch that already ends the list, an empty or reversed range and one beyond the end.
    EXPECT_EQ(f.list->ReorderInstructions(1, 3), 1u);
    EXPECT_EQ(f.list->ReorderInstructions(2, 1), 2u);
    EXPECT_EQ(f.list->ReorderInstructions(2, 4), 2u);
    EXPECT_EQ(f.list->ReorderInstructions(0, 0), 1u);
    const unsigned int expected[4] = {1, 2, 3, 0};
    for (unsigned int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(f.list->GetInstruction(i)->GetRegDestination(0, 0), expected[i]) << i;
    }
}
