// Tests of CShaderInstructionList: appending, segments, joining and indexing, the bounded
// walk, and every allocating operation under allocation failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GHAL3D/shader/CShaderInstructionList.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;

namespace
{
using CStr = tSTD::CString<CAllocator>;

// FADD TEMP n, TEMP n+1, INPUT n+2: 24 bytes.
CShaderInstruction Fadd(unsigned int n)
{
    // The length is 4 bytes for the opcode token, 4 for the destination and 8 for each of the two
    // sources. The three operand numbers differ, so an instruction decoded from a wrong position
    // shows up in the comparison made by ExpectFaddAt.
    CShaderInstruction in;
    SShaderOpcodeToken op;
    op.SetOpcode(SHADER_OPCODE_FADD);
    in.SetHeader(op);
    SShaderDestinationRegisterToken d;
    d.SetFile(SHADER_REGISTER_FILE_TEMP);
    d.SetNumber(n);
    in.SetDestinationRegister(0, d);
    SShaderSourceRegisterToken s;
    s.SetFile(SHADER_REGISTER_FILE_TEMP);
    s.SetNumber(n + 1);
    in.SetSourceRegister(0, s);
    // The same token is used again for source 1. Source 0 keeps TEMP n + 1 because the setter
    // stored the token's value, not a reference to it.
    s.SetFile(SHADER_REGISTER_FILE_INPUT);
    s.SetNumber(n + 2);
    in.SetSourceRegister(1, s);
    return in;
}

// Builds an END instruction whose length follows its text: 4 bytes for the token, the characters
// and a zero byte, so "note" takes 4 + 5 = 9 bytes. The enable bit and the text have to be set
// together, since Compile refuses the bit without a comment.
CShaderInstruction Commented(const char* text)
{
    CShaderInstruction in;
    SShaderOpcodeToken op;
    op.SetOpcode(SHADER_OPCODE_END);
    op.SetCommentEnable(true);
    in.SetHeader(op);
    CStr comment;
    comment = text;
    in.SetComment(comment);
    return in;
}

// Gives each test its own empty list. If Create fails in SetUp, googletest skips the test body but
// still runs TearDown, which works because Delete accepts a null pointer.
class CShaderInstructionListTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(CShaderInstructionList::Create(m_list), 1u); }
    void TearDown() override
    {
        // Delete takes the pointer by reference and clears it, so the member cannot be used again
        // by accident.
        CShaderInstructionList::Delete(m_list);
        EXPECT_EQ(m_list, nullptr);
    }

    // Decodes entry i and expects the result of Fadd(n). The list must have been indexed with
    // FindInstructionPointers first. A failed ASSERT leaves only this helper, not the calling
    // test, so the index is printed with it.
    void ExpectFaddAt(unsigned int i, unsigned int n)
    {
        CShaderInstruction out;
        ASSERT_EQ(m_list->GetInstruction(i, out), 1u) << i;
        EXPECT_EQ(out.GetHeader().GetOpcode(), SHADER_OPCODE_FADD);
        EXPECT_EQ(out.GetDestinationRegister(0).GetNumber(), n);
        EXPECT_EQ(out.GetSourceRegister(0).GetNumber(), n + 1);
        EXPECT_EQ(out.GetSourceRegister(1).GetFile(), SHADER_REGISTER_FILE_INPUT);
        EXPECT_EQ(out.GetSourceRegister(1).GetNumber(), n + 2);
        EXPECT_EQ(out.GetLength(), 24u);
    }

    CShaderInstructionList* m_list = nullptr;
};

// Indexing an empty list returns 8, the same code the allocation tests expect for a failed
// allocation, so a caller has to look at the used space to tell the two apart. A null pointer is
// accepted by AddToken with size 0 and refused with 2 when a size is given.
TEST_F(CShaderInstructionListTest, EmptyListHasNothingToIndex)
{
    EXPECT_EQ(m_list->FindInstructionPointers(), 8u);
    EXPECT_EQ(m_list->GetInstructionCount(), 0u);
    EXPECT_EQ(m_list->AddToken(nullptr, 0), 1u); // nothing to append
    EXPECT_EQ(m_list->AddToken(nullptr, 4), 2u);
    EXPECT_EQ(m_list->FindInstructionPointers(), 8u);
    EXPECT_EQ(m_list->GetTokenStream().GetUsedSpace(), 0u);
    // Initialize may be called again on a list that Create has already set up.
    EXPECT_EQ(m_list->Initialize(), 1u);

    CShaderInstructionList* none = nullptr;
    CShaderInstructionList::Delete(none);
    EXPECT_EQ(none, nullptr);
}

// AddInstruction validates before it reserves space. The allocation counter is read before and
// after the call to show that a refused instruction costs no segment, not merely that no bytes
// were used.
TEST_F(CShaderInstructionListTest, InvalidInstructionLeavesTheListUnchanged)
{
    CShaderInstruction fcmp = Fadd(1);
    // GetHeader gives access to the stored token, so the opcode changes in place while the FADD
    // operands stay.
    fcmp.GetHeader().SetOpcode(SHADER_OPCODE_FCMP); // comparison 0
    const uint64_t calls = tSTD::AllocTest::Calls();
    EXPECT_EQ(m_list->AddInstruction(fcmp), 2u);
    EXPECT_EQ(tSTD::AllocTest::Calls(), calls); // no segment was made
    EXPECT_EQ(m_list->GetTokenStream().GetUsedSpace(), 0u);
    EXPECT_EQ(m_list->FindInstructionPointers(), 8u);
}

// An instruction is kept whole inside one segment. With 24 bytes each, 170 instructions take 4080
// bytes and the remaining 16 are too few for another, so the other 130 go to a second segment: 130
// * 24 = 3120, and 4080 + 3120 = 7200.
TEST_F(CShaderInstructionListTest, ThreeHundredFaddsTakeTwoSegments)
{
    for (unsigned int k = 0; k < 300; ++k)
    {
        CShaderInstruction in = Fadd(k);
        ASSERT_EQ(m_list->AddInstruction(in), 1u);
    }
    const tSTD::CStream<CAllocator>& stream = m_list->GetTokenStream();
    EXPECT_EQ(stream.GetUsedSpace(), 7200u);
    ASSERT_EQ(stream.GetSegmentCount(), 2u);
    EXPECT_EQ(stream.GetSegment(0)->GetUsedSpace(), 4080u);
    EXPECT_EQ(stream.GetSegment(1)->GetUsedSpace(), 3120u);
    // 4096 bytes hold 170 instructions; the 171st starts the second segment.
    EXPECT_NE(stream.GetSegmentAddress(0, 4080), nullptr);
    // Stream offsets count used bytes, so offset 4080 is the first byte of the second segment.
    // Offset 4056 is the 170th instruction, and 48 bytes from there would cross the boundary, for
    // which no single address exists.
    EXPECT_EQ(stream.GetSegmentAddress(4056, 48), nullptr);
    EXPECT_NE(stream.GetSegmentAddress(4080, 3120), nullptr);

    ASSERT_EQ(m_list->FindInstructionPointers(), 1u);
    EXPECT_EQ(m_list->GetInstructionCount(), 300u);
    ExpectFaddAt(0, 0);
    ExpectFaddAt(170, 170);
    ExpectFaddAt(299, 299);

    const void* p0 = nullptr;
    const void* p1 = nullptr;
    unsigned int available = 0;
    m_list->GetInstructionPointer(0, p0);
    // The available count runs to the end of the whole stream: 7176 bytes is more than one
    // 4096-byte segment holds, so after indexing the instructions lie in one joined buffer.
    EXPECT_EQ(m_list->GetInstructionPointer(1, p1, available), 1u);
    EXPECT_EQ(static_cast<const uint8_t*>(p1) - static_cast<const uint8_t*>(p0), 24);
    EXPECT_EQ(available, 7200u - 24);
}

// An instruction longer than the usual 4096 bytes is not split but gets a segment made to measure.
// That segment is full at once, so the next FADD needs a third one, although the first still has
// room; going back to it would break the order.
TEST_F(CShaderInstructionListTest, LongCommentGetsItsOwnSegment)
{
    const std::string text(5000, 'c');
    CShaderInstruction first = Fadd(1);
    CShaderInstruction comment = Commented(text.c_str());
    CShaderInstruction last = Fadd(2);
    ASSERT_EQ(m_list->AddInstruction(first), 1u);
    ASSERT_EQ(m_list->AddInstruction(comment), 1u);
    // The length is known here because AddInstruction has compiled the instruction; before Compile
    // it is 0.
    EXPECT_EQ(comment.GetLength(), 4u + 5001);
    ASSERT_EQ(m_list->AddInstruction(last), 1u);

    const tSTD::CStream<CAllocator>& stream = m_list->GetTokenStream();
    ASSERT_EQ(stream.GetSegmentCount(), 3u);
    EXPECT_EQ(stream.GetSegment(1)->GetSize(), 5005u);          // exactly the instruction's length
    EXPECT_NE(stream.GetSegmentAddress(24, 5005), nullptr);     // the comment, unbroken
    // Bytes 23 and 24 lie on both sides of the first boundary. The comment instruction covers
    // offsets 24 to 5028, so the next check straddles 5028 and 5029 in the same way.
    EXPECT_EQ(stream.GetSegmentAddress(23, 2), nullptr);        // a boundary before it
    EXPECT_EQ(stream.GetSegmentAddress(24 + 5004, 2), nullptr); // and one after it
    EXPECT_NE(stream.GetSegmentAddress(24 + 5005, 24), nullptr);

    ASSERT_EQ(m_list->FindInstructionPointers(), 1u);
    ASSERT_EQ(m_list->GetInstructionCount(), 3u);
    CShaderInstruction out;
    ASSERT_EQ(m_list->GetInstruction(1, out), 1u);
    EXPECT_EQ(std::string(static_cast<const char*>(out.GetComment())), text);
    ExpectFaddAt(2, 2); // starts at an odd offset, right after the comment's zero byte
}

// The index is a snapshot: appending leaves the count at 5 until FindInstructionPointers runs
// again. The second run must extend the table to 9 without recording the first five twice.
TEST_F(CShaderInstructionListTest, AppendingAfterIndexingKeepsEarlierIndices)
{
    for (unsigned int k = 0; k < 5; ++k)
    {
        CShaderInstruction in = Fadd(k);
        ASSERT_EQ(m_list->AddInstruction(in), 1u);
    }
    ASSERT_EQ(m_list->FindInstructionPointers(), 1u);
    ASSERT_EQ(m_list->GetInstructionCount(), 5u);
    for (unsigned int k = 5; k < 9; ++k)
    {
        CShaderInstruction in = Fadd(k);
        ASSERT_EQ(m_list->AddInstruction(in), 1u);
    }
    EXPECT_EQ(m_list->GetInstructionCount(), 5u); // not counted until indexed again
    ASSERT_EQ(m_list->FindInstructionPointers(), 1u);
    ASSERT_EQ(m_list->GetInstructionCount(), 9u);
    for (unsigned int k = 0; k < 9; ++k)
    {
        ExpectFaddAt(k, k);
    }
    // Indexing an unchanged list again changes nothing.
    ASSERT_EQ(m_list->FindInstructionPointers(), 1u);
    EXPECT_EQ(m_list->GetInstructionCount(), 9u);
}

// The index one past the end is reported as success by both getters, so the result alone does not
// prove that an instruction was delivered. GetInstruction leaves its output as it was, while
// GetInstructionPointer clears both outputs.
TEST_F(CShaderInstructionListTest, IndexEqualToTheCountTouchesNothing)
{
    CShaderInstruction in = Fadd(3);
    ASSERT_EQ(m_list->AddInstruction(in), 1u);
    ASSERT_EQ(m_list->FindInstructionPointers(), 1u);
    // The output starts with a number that is not in the list, so any write to it would be
    // noticed. The pointer and the available count below start non-zero for the same reason.
    CShaderInstruction out = Fadd(40);
    out.Compile();
    EXPECT_EQ(m_list->GetInstruction(1, out), 1u);
    EXPECT_EQ(out.GetDestinationRegister(0).GetNumber(), 40u);
    EXPECT_EQ(out.GetLength(), 24u);
    const void* p = &out;
    unsigned int available = 7;
    EXPECT_EQ(m_list->GetInstructionPointer(1, p, available), 1u);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(available, 0u);
}

TEST_F(CShaderInstructionListTest, RawTokensAreWalkedLikeInstructions)
{
    CShaderInstruction in = Fadd(7);
    in.Compile();
    std::vector<uint8_t> bytes(24);
    in.WriteToStream(bytes.data());
    // The cut after 10 bytes falls inside source 0, which occupies bytes 8 to 15. Indexing has to
    // decode across append boundaries.
    ASSERT_EQ(m_list->AddToken(bytes.data(), 10), 1u); // an instruction split over two appends
    ASSERT_EQ(m_list->AddToken(bytes.data() + 10, 14), 1u);
    ASSERT_EQ(m_list->FindInstructionPointers(), 1u);
    ASSERT_EQ(m_list->GetInstructionCount(), 1u);
    ExpectFaddAt(0, 7);
}

TEST_F(CShaderInstructionListTest, WalkStopsAtAnInstructionRunningPastTheEnd)
{
    CShaderInstruction in = Fadd(1);
    ASSERT_EQ(m_list->AddInstruction(in), 1u);
    // An FADD opcode token without its operands: the walk must not read beyond the bytes.
    const uint32_t truncated = SHADER_OPCODE_FADD;
    ASSERT_EQ(m_list->AddToken(&truncated, 4), 1u);
    // A malformed tail gives 2, but the instructions found before it stay indexed and readable.
    EXPECT_EQ(m_list->FindInstructionPointers(), 2u);
    EXPECT_EQ(m_list->GetInstructionCount(), 1u);
    ExpectFaddAt(0, 1);
}

TEST_F(CShaderInstructionListTest, WalkStopsAtACommentWithoutItsZeroByte)
{
    // The first four bytes are an END token with its comment enable bit set; the three letters
    // after it have no terminator. Nothing precedes this instruction, so the count stays 0.
    const uint8_t bytes[] = {165, 0x80, 0, 0, 'a', 'b', 'c'};
    ASSERT_EQ(m_list->AddToken(bytes, sizeof(bytes)), 1u);
    EXPECT_EQ(m_list->FindInstructionPointers(), 2u);
    EXPECT_EQ(m_list->GetInstructionCount(), 0u);
}

TEST(CShaderInstructionListAlloc, CreateUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            // The pointer starts with a non-null value that is never dereferenced, so the null
            // check below proves that a failing Create clears it.
            CShaderInstructionList* list = reinterpret_cast<CShaderInstructionList*>(&p);
            p.Arm();
            const RETVAL result = CShaderInstructionList::Create(list);
            // The failure point covers just the call under test. It is disarmed before the
            // assertions, which may allocate memory themselves.
            p.Disarm();
            if (result == 1)
            {
                ASSERT_NE(list, nullptr);
                EXPECT_EQ(list->GetRefCount(), 1u);
                CShaderInstructionList::Delete(list);
            }
            else
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(list, nullptr);
            }
        });
}

// The first segment is filled before arming, because the 171st instruction is the one that needs a
// new segment. A failure must leave the 4080 used bytes alone; success adds 24 and gives 4104.
TEST(CShaderInstructionListAlloc, AddInstructionUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CShaderInstructionList* list = nullptr;
            ASSERT_EQ(CShaderInstructionList::Create(list), 1u);
            for (unsigned int k = 0; k < 170; ++k) // fill the first segment
            {
                CShaderInstruction in = Fadd(k);
                ASSERT_EQ(list->AddInstruction(in), 1u);
            }
            CShaderInstruction next = Fadd(170);
            p.Arm();
            const RETVAL result = list->AddInstruction(next);
            const bool failed = p.Disarm();
            EXPECT_EQ(result, failed ? 8u : 1u);
            EXPECT_EQ(list->GetTokenStream().GetUsedSpace(), failed ? 4080u : 4104u);
            // What was written before is intact, and the list goes on after the failure.
            CShaderInstruction again = Fadd(170);
            ASSERT_EQ(list->AddInstruction(again), 1u);
            ASSERT_EQ(list->FindInstructionPointers(), 1u);
            // The same instruction is added once more in both cases, so the total is 170 + 1 after
            // a failure and 170 + 2 otherwise.
            EXPECT_EQ(list->GetInstructionCount(), failed ? 171u : 172u);
            CShaderInstructionList::Delete(list);
        });
}

// The very first append has to create a segment, so even 4 bytes can run into the failure. Nothing
// may be counted as used then.
TEST(CShaderInstructionListAlloc, AddTokenUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CShaderInstructionList* list = nullptr;
            ASSERT_EQ(CShaderInstructionList::Create(list), 1u);
            const uint32_t end = SHADER_OPCODE_END;
            p.Arm();
            const RETVAL result = list->AddToken(&end, 4);
            const bool failed = p.Disarm();
            EXPECT_EQ(result, failed ? 8u : 1u);
            EXPECT_EQ(list->GetTokenStream().GetUsedSpace(), failed ? 0u : 4u);
            CShaderInstructionList::Delete(list);
        });
}

// 40 instructions, every fourth with a comment: indexing allocates the joined buffer, the
// table of positions and the scratch instruction's comments.
void FillMixed(CShaderInstructionList* list, unsigned int from, unsigned int to)
{
    // The kind depends on the absolute index, not on the position in this call. Filling 0 to 20
    // and then 20 to 40 therefore gives the same pattern as one call, which the reindexing test
    // relies on.
    for (unsigned int k = from; k < to; ++k)
    {
        CShaderInstruction in = k % 4 == 3 ? Commented("note") : Fadd(k);
        ASSERT_EQ(list->AddInstruction(in), 1u);
    }
}

TEST(CShaderInstructionListAlloc, FindInstructionPointersUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CShaderInstructionList* list = nullptr;
            ASSERT_EQ(CShaderInstructionList::Create(list), 1u);
            FillMixed(list, 0, 40);
            p.Arm();
            const RETVAL result = list->FindInstructionPointers();
            const bool failed = p.Disarm();
            if (failed)
            {
                // Never success over a truncated table.
                EXPECT_EQ(result, 8u);
                // How many entries were recorded depends on which allocation failed, so only the
                // upper bound is checked.
                EXPECT_LT(list->GetInstructionCount(), 40u);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(list->GetInstructionCount(), 40u);
            }
            // Whatever happened, indexing again succeeds and sees everything.
            ASSERT_EQ(list->FindInstructionPointers(), 1u);
            EXPECT_EQ(list->GetInstructionCount(), 40u);
            CShaderInstructionList::Delete(list);
        });
}

// The first 20 entries are indexed before arming. Joining the later appends can replace the buffer
// those entries point into, so they must be carried over even when the walk fails part of the way.
TEST(CShaderInstructionListAlloc, ReindexingUnderAllocationFailureKeepsPositionsValid)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CShaderInstructionList* list = nullptr;
            ASSERT_EQ(CShaderInstructionList::Create(list), 1u);
            FillMixed(list, 0, 20);
            ASSERT_EQ(list->FindInstructionPointers(), 1u);
            FillMixed(list, 20, 40);
            p.Arm();
            const RETVAL result = list->FindInstructionPointers();
            const bool failed = p.Disarm();
            EXPECT_EQ(result, failed ? 8u : 1u);
            // Every recorded position, even one the failed walk did not reach again, points
            // into the current buffer and decodes.
            ASSERT_GE(list->GetInstructionCount(), 20u);
            // The loop uses the actual count, which after a failure can lie anywhere from 20 up to
            // 40.
            for (unsigned int i = 0; i < list->GetInstructionCount(); ++i)
            {
                CShaderInstruction out;
                ASSERT_EQ(list->GetInstruction(i, out), 1u) << i;
                EXPECT_EQ(out.GetHeader().GetOpcode(),
                          i % 4 == 3 ? SHADER_OPCODE_END : SHADER_OPCODE_FADD);
            }
            CShaderInstructionList::Delete(list);
        });
}
} // namespace
