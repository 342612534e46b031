// Tests of the direct constant-buffer access list: records per vector, their merging, the
// weight computations, the sorts with their budgets, the queries, and clean failures without
// memory. Expected weights are computed by hand from the rules.
#include <gtest/gtest.h>

#include "GHAL3D/shader/CShaderDirectConstantBufferAccessList.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;
using namespace gfxtest;

namespace
{
using CList = CShaderDirectConstantBufferAccessList;

// A list released at the end of the test.
struct SList
{
    // The helper owns this list. CListArray takes the bare pointer, so an SList must outlive the
    // calls that read it through such an array.
    CList* list = nullptr;
    SList() { EXPECT_EQ(CList::Create(list), 1u); }
    ~SList() { CList::Delete(list); }
    CList* operator->() const { return list; }

    // The mask is a plain integer so that tests can pass combinations as numbers, such as 0xB for
    // x, y and w.
    void Add(unsigned int buffer, unsigned int offset, uint32_t mask, unsigned int time,
             float weight, SHADER_OPCODE opcode = SHADER_OPCODE_NONE)
    {
        EXPECT_EQ(
            list->AddAccess(buffer, offset, static_cast<SHADER_MASK>(mask), time, weight, opcode),
            1u);
    }

    // The sorted accesses as "buffer:offset" words.
    std::vector<std::string> Sorted() const
    {
        std::vector<std::string> out;
        for (unsigned int i = 0; i < list->GetNumSortedAccesses(); ++i)
        {
            const auto* r = list->GetSortedRecord(i);
            // Buffer 2 with offset 5 becomes "2:5", so one comparison checks both the selection
            // and its order.
            out.push_back(std::to_string(r->m_buffer) + ":" + std::to_string(r->m_offset));
        }
        return out;
    }
};

using Words = std::vector<std::string>;

TEST(ShaderDirectConstantBufferAccessList, ReadsOfOneVectorEndInOneRecord)
{
    SList l;
    // The three reads of vector 2 fold together: the masks join to xy, the weights add up to 1 + 2
    // + 0.5 = 3.5, and the time is the highest, 5, although the last read came with 4.
    l.Add(0, 2, SHADER_MASK_X, 3, 1.0f, SHADER_OPCODE_FRCP);
    l.Add(0, 2, SHADER_MASK_Y, 5, 2.0f, SHADER_OPCODE_FRCP);
    l.Add(0, 2, SHADER_MASK_X, 4, 0.5f, SHADER_OPCODE_FRCP);
    ASSERT_EQ(l->GetRecordCount(), 1u);
    const auto* r = l->GetRecord(0);
    EXPECT_EQ(r->m_mask, SHADER_MASK_XY);
    EXPECT_FLOAT_EQ(r->m_weight, 3.5f);
    EXPECT_EQ(r->m_time, 5u) << "the later time";
    EXPECT_EQ(r->m_opcode, SHADER_OPCODE_FRCP);
    // A reader of another kind makes the opcode 0.
    l.Add(0, 2, SHADER_MASK_Z, 1, 1.0f, SHADER_OPCODE_NONE);
    EXPECT_EQ(l->GetRecord(0)->m_opcode, SHADER_OPCODE_NONE);
    EXPECT_EQ(l->GetChannelAccessedMask(0, 2), SHADER_MASK_XYZ);
    EXPECT_EQ(l->GetChannelAccessedMask(0, 3), SHADER_MASK_NONE);
    // The same offset in another buffer gets its own record. The channel total is then 3 + 4 = 7.
    l.Add(1, 2, SHADER_MASK_XYZW, 0, 1.0f);
    EXPECT_EQ(l->GetRecordCount(), 2u);
    EXPECT_EQ(l->GetTotalAccessedChannelCount(), 7u);
}

TEST(ShaderDirectConstantBufferAccessList, MergingAnotherListAddsItsWeightedRecords)
{
    SList a;
    SList b;
    a.Add(0, 0, SHADER_MASK_X, 1, 1.0f);
    b.Add(0, 0, SHADER_MASK_Z, 7, 2.0f);
    b.Add(0, 1, SHADER_MASK_X, 2, 0.0f);
    // The shared vector gets mask 1 | 4 = 5, weight 1 + 2 = 3 and the later time 7. Vector 1
    // exists only in b, and with weight 0 it creates no record in a.
    ASSERT_EQ(a->MergeAccessesFrom(b.list), 1u);
    ASSERT_EQ(a->GetRecordCount(), 1u) << "weight 0 is not merged";
    EXPECT_EQ(a->GetRecord(0)->m_mask, 5u);
    EXPECT_FLOAT_EQ(a->GetRecord(0)->m_weight, 3.0f);
    EXPECT_EQ(a->GetRecord(0)->m_time, 7u);
}

TEST(ShaderDirectConstantBufferAccessList, FinalWeightsDivideByTheChannelsRead)
{
    SList l;
    l.Add(0, 0, SHADER_MASK_XYZ, 0, 7.0f);
    l.Add(0, 1, SHADER_MASK_XY, 0, 6.0f);
    l.Add(0, 2, SHADER_MASK_XYZW, 0, 8.0f);
    l.Add(0, 3, SHADER_MASK_W, 0, 5.0f);
    l.Add(0, 4, SHADER_MASK_X, 0, 0.0f);
    ASSERT_EQ(l->RecomputeFinalWeights(), 1u);
    // Only the whole part of the quotient counts: 7 over 3 channels gives 2, not 2.33. The others
    // divide evenly: 6 / 2, 8 / 4 and 5 / 1. A weight of 0 stays 0.
    const float expected[] = {2.0f, 3.0f, 2.0f, 5.0f, 0.0f};
    for (unsigned int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(l->GetRecord(i)->m_weight, expected[i]) << i;
    }
}

TEST(ShaderDirectConstantBufferAccessList, ScatteredReadsCountTheChannelsReadNowhereElse)
{
    SList l;
    SList other;
    l.Add(0, 0, SHADER_MASK_XY, 0, 2.0f);
    l.Add(0, 1, SHADER_MASK_XYZ, 0, 1.0f);
    l.Add(0, 2, SHADER_MASK_Z, 0, 4.0f);
    other.Add(0, 0, SHADER_MASK_X, 0, 1.0f);
    other.Add(0, 2, SHADER_MASK_Z, 0, 1.0f);
    CList::CListArray others;
    // The array holds the lists to compare with, and the number of entries to use is passed
    // separately in the call below.
    ASSERT_TRUE(others.SetElement(0, other.list));
    ASSERT_EQ(l->RecomputeScatteredReadWeights(others, 1), 1u);
    EXPECT_FLOAT_EQ(l->GetRecord(0)->m_weight, 2.0f) << "y only: times 1";
    EXPECT_FLOAT_EQ(l->GetRecord(1)->m_weight, 3.0f) << "three new channels";
    // A record with no new channel gets the fixed negligible weight instead of its weight times 0.
    EXPECT_FLOAT_EQ(l->GetRecord(2)->m_weight, CList::kNegligibleWeight) << "nothing new";
    // One new channel from the first record, three from the second and none from the third make 4.
    EXPECT_EQ(l->GetScatteredChannelCount(), 4u);
    EXPECT_EQ(l->GetReadTotal(), 4u);
    // Count 0 compares with no list.
    SList alone;
    alone.Add(0, 0, SHADER_MASK_XY, 0, 2.0f);
    // The array still holds a list, but count 0 hides it. Both channels are new, so the weight is
    // 2 * 2 = 4.
    ASSERT_EQ(alone->RecomputeScatteredReadWeights(others, 0), 1u);
    EXPECT_FLOAT_EQ(alone->GetRecord(0)->m_weight, 4.0f);
}

TEST(ShaderDirectConstantBufferAccessList, BlockReadsShareTheirWeightOverTheNewOffsets)
{
    SList l;
    SList other;
    // Block 0 of buffer 0: offsets 0, 1, 2, all new: a third each.
    l.Add(0, 0, SHADER_MASK_X, 0, 6.0f);
    // Each of the three offsets has weight 6 and gets 6 / 3 = 2.
    l.Add(0, 1, SHADER_MASK_X, 0, 6.0f);
    l.Add(0, 2, SHADER_MASK_X, 0, 6.0f);
    // Block 1 of buffer 0: offsets 8 and 13; the span reaches bit 5, which counts apart.
    l.Add(0, 8, SHADER_MASK_X, 0, 4.0f);
    l.Add(0, 13, SHADER_MASK_X, 0, 4.0f);
    // Block 0 of buffer 1: offset 3 read by the other list already.
    l.Add(1, 3, SHADER_MASK_X, 0, 5.0f);
    // Buffer 16 is not looked at.
    l.Add(16, 0, SHADER_MASK_X, 0, 9.0f);
    // The other list reads y and this one x, yet the offset counts as already read: block weights
    // go by offset, not by channel.
    other.Add(1, 3, SHADER_MASK_Y, 0, 1.0f);
    CList::CListArray others;
    ASSERT_TRUE(others.SetElement(0, other.list));
    ASSERT_EQ(l->RecomputeBlockReadWeights(others, 1), 1u);
    // In the order added: three shares of 2, the two records of block 1 unchanged at 4, the
    // negligible weight for the offset already read, and the untouched 9 of buffer 16.
    const float expected[] = {2, 2, 2, 4, 4, CList::kNegligibleWeight, 9};
    for (unsigned int i = 0; i < 7; ++i)
    {
        EXPECT_FLOAT_EQ(l->GetRecord(i)->m_weight, expected[i]) << i;
    }
    EXPECT_EQ(l->GetBlockReadCount(), 2u);
    EXPECT_EQ(l->GetReadTotal(), 3u);
    // The arguments are buffer, first offset and number of offsets. Bit 0 stands for the first
    // offset, so 8 and 13 give bits 0 and 5, or 0x21.
    EXPECT_EQ(l->GetBlockAccessedMask(0, 8, 8), 0x21u);
    // Only two offsets are asked for, so offset 2 is left out although it is read.
    EXPECT_EQ(l->GetBlockAccessedMask(0, 0, 2), 0x3u);
}

TEST(ShaderDirectConstantBufferAccessList, OneRegisterHoldsAThreeAndAOneChannelRecord)
{
    // 3 channels (a register) and then 1 channel (the register's spare channel) fit one
    // register; a second 3-channel record does not.
    SList l;
    l.Add(0, 0, SHADER_MASK_XYZ, 0, 5.0f);
    l.Add(0, 1, SHADER_MASK_W, 0, 4.0f);
    l.Add(0, 2, SHADER_MASK_XYZ, 0, 3.0f);
    // The arguments are the minimum weight, the channel budget and the register budget. All three
    // records have 3 + 1 + 3 = 7 channels, within the budget of 8, so it is the single register
    // that keeps the third one out.
    ASSERT_EQ(l->PartialSortAccessesByWeight(0.0f, 8, 1), 1u);
    EXPECT_EQ(l.Sorted(), (Words{"0:0", "0:1"}));

    // The single channel first: the 3-channel record joins its register.
    SList m;
    m.Add(0, 0, SHADER_MASK_X, 0, 5.0f);
    // 0xB is x, y and w, three channels. With the single channel before it the register is full,
    // and the next single channel finds no room.
    m.Add(0, 1, 0xB, 0, 4.0f);
    m.Add(0, 2, SHADER_MASK_X, 0, 3.0f);
    ASSERT_EQ(m->PartialSortAccessesByWeight(0.0f, 8, 1), 1u);
    EXPECT_EQ(m.Sorted(), (Words{"0:0", "0:1"}));

    // Two 2-channel records fill a register; the channel budget stops too.
    SList n;
    n.Add(0, 0, SHADER_MASK_XY, 0, 5.0f);
    // 0xC is z and w, the second pair of two channels.
    n.Add(0, 1, 0xC, 0, 4.0f);
    n.Add(0, 2, SHADER_MASK_X, 0, 3.0f);
    ASSERT_EQ(n->PartialSortAccessesByWeight(0.0f, 8, 1), 1u);
    EXPECT_EQ(n.Sorted(), (Words{"0:0", "0:1"}));
    // A new sort replaces the earlier selection. Four registers are allowed now, but the first
    // record alone uses up the two channels.
    ASSERT_EQ(n->PartialSortAccessesByWeight(0.0f, 2, 4), 1u);
    EXPECT_EQ(n.Sorted(), (Words{"0:0"}));
}

TEST(ShaderDirectConstantBufferAccessList, SortsTheHeaviestPositiveRecordsAboveTheMinimum)
{
    SList l;
    l.Add(0, 0, SHADER_MASK_X, 0, 1.0f);
    l.Add(0, 1, SHADER_MASK_X, 0, 2.0f);
    l.Add(0, 2, SHADER_MASK_X, 0, 1.0f);
    l.Add(0, 3, SHADER_MASK_X, 0, 2.0f);
    l.Add(0, 4, SHADER_MASK_X, 0, 0.0f);
    // The budgets are far above what five single channels need, so weight alone decides here.
    ASSERT_EQ(l->PartialSortAccessesByWeight(0.0f, 64, 16), 1u);
    // Equal weights: the first one after the previous selection.
    EXPECT_EQ(l.Sorted(), (Words{"0:1", "0:3", "0:0", "0:2"})) << "weight 0 is never sorted";
    // A minimum of 1.5 leaves only the two records of weight 2, in the same order as before.
    ASSERT_EQ(l->PartialSortAccessesByWeight(1.5f, 64, 16), 1u);
    EXPECT_EQ(l.Sorted(), (Words{"0:1", "0:3"}));
}

TEST(ShaderDirectConstantBufferAccessList, SortsByTimeAndByNumberAndOffset)
{
    SList l;
    l.Add(2, 5, SHADER_MASK_X, 4, 5.0f);
    l.Add(0, 9, SHADER_MASK_X, 9, 4.0f);
    l.Add(16, 0, SHADER_MASK_X, 1, 3.0f);
    l.Add(0, 3, SHADER_MASK_X, 7, 2.0f);
    l.Add(2, 1, SHADER_MASK_X, 2, 1.0f);
    ASSERT_EQ(l->PartialSortAccessesByWeight(0.0f, 64, 16), 1u);
    // The latest time comes first: 9, 7, 4, 2, 1. This reorders the selection made by weight, so
    // that sort has to run before it.
    ASSERT_EQ(l->SortSortedAccessesByTime(), 1u);
    EXPECT_EQ(l.Sorted(), (Words{"0:9", "0:3", "2:5", "2:1", "16:0"}));
    // Buffer and then offset ascend. The record of buffer 16 drops out, so four of the five
    // remain.
    ASSERT_EQ(l->SortAccessesByNumberOffset(), 1u);
    EXPECT_EQ(l.Sorted(), (Words{"0:3", "0:9", "2:1", "2:5"}));

    // All outputs start at nonzero values, so the zeros checked below must have been written by
    // the call.
    unsigned int buffer = 1;
    unsigned int offset = 1;
    SHADER_MASK mask = SHADER_MASK_X;
    unsigned int time = 1;
    float weight = 1;
    SHADER_OPCODE opcode = SHADER_OPCODE_MOV;
    // Index 4 is one past the four sorted records. The call still returns 1 and reports the
    // missing record through zeroed outputs.
    EXPECT_EQ(l->GetSortedAccess(4, buffer, offset, mask, time, weight, opcode), 1u);
    EXPECT_EQ(buffer + offset + mask + time + opcode, 0u);
    EXPECT_EQ(weight, 0.0f);
}

TEST(ShaderDirectConstantBufferAccessList, FailsCleanlyWithoutMemory)
{
    const uint64_t failures = ForEachAllocationFailure(
        [](AllocFailurePoint& point)
        {
            CList* list = nullptr;
            CList* other = nullptr;
            point.Arm();
            RETVAL result = CList::Create(list);
            // Every step runs only while the result is 1. The first failure thus skips the rest,
            // and no list that was never created gets used.
            result = result == 1 ? CList::Create(other) : result;
            // The offset differs in each pass, so both lists end up with 40 separate records and
            // their storage has to hold them all.
            for (unsigned int i = 0; i < 40 && result == 1; ++i)
            {
                result = list->AddAccess(i % 3, i, static_cast<SHADER_MASK>(1u << (i % 4)), i,
                                         float(i), SHADER_OPCODE_NONE);
                result = result == 1
                             ? other->AddAccess(0, i, SHADER_MASK_X, i, 1.0f, SHADER_OPCODE_NONE)
                             : result;
            }
            CList::CListArray others;
            // SetElement reports failure as false, which is turned into the status 8 that the list
            // methods use.
            if (result == 1 && !others.SetElement(0, other))
            {
                result = 8;
            }
            result = result == 1 ? list->MergeAccessesFrom(other) : result;
            result = result == 1 ? list->RecomputeBlockReadWeights(others, 1) : result;
            result = result == 1 ? list->PartialSortAccessesByWeight(0.0f, 64, 16) : result;
            result = result == 1 ? list->SortAccessesByNumberOffset() : result;
            const bool fired = point.Disarm();
            if (result != 1)
            {
                // A failing result needs a failure that fired. The reverse is not demanded, so a
                // step may get by without the memory it was refused.
                EXPECT_TRUE(fired);
                EXPECT_EQ(result, 8u);
            }
            // Both pointers started as null, so these calls also fit rounds that failed before one
            // or both lists existed.
            CList::Delete(list);
            CList::Delete(other);
        });
    // More than ten failures must have been seen; otherwise the loop would have stopped short of
    // most steps and proved little.
    EXPECT_GT(failures, 10u);
}
} // namespace
