// Tests of the command transport: the first command buffer, the reserve-then-commit protocol
// with its rounding, limits and the one outstanding reservation, the flush (tag command before
// the end token, the exchange, the tags and the deferred resources, the persistent-resource
// locks), a refused next buffer (no later write into the old one), the occlusion and completion
// query commands, refusals of every front-end call and creation under allocation failure. The
// transport is the real one in a context whose command processor is the recording double.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "support/AllocFailure.h"
#include "support/HalContext.h"
#include "support/StateProcessorFixture.h"

using namespace GHAL3D;
using gfxtest::FakeGhalInterface;
using gfxtest::GhalCall;

namespace
{
// A command buffer whose command area holds this many bytes.
unsigned int BufferFor(unsigned int commandBytes)
{
    // Adding both extras makes the space figures in the tests exact: BufferFor(1000) leaves 1000
    // bytes for commands, whatever the header and the tail take.
    return commandBytes + FakeGhalInterface::kHeaderSize + FakeGhalInterface::kReservedTail;
}

// The resource manager with the persistent-resource locks answering what the test set, and
// the order of the calls around a flush noted.
struct LockAnswers
{
    bool lock = true;
    bool unlock = true;
    // Holds string literals in call order, so a test can compare the whole sequence around a flush
    // and not just how often each call came.
    std::vector<const char*> calls;
};
// Global because the manager is built through the doubles' table, where a test has no instance to
// hand its answers to. It outlives each test, so SetUp has to reset it.
LockAnswers g_Locks;

// The two lock calls are answered from g_Locks without reaching the base class. The tag update is
// noted and then passed on, because the base implementation is what the deferred-resource test
// relies on.
class LockingResourceManager : public CPrivateResourceManager
{
public:
    explicit LockingResourceManager(CContext* context) : CPrivateResourceManager(context) {}
    bool LockPersistentResources() override
    {
        g_Locks.calls.push_back("lock");
        return g_Locks.lock;
    }
    bool UnlockPersistentResources() override
    {
        g_Locks.calls.push_back("unlock");
        return g_Locks.unlock;
    }
    void UpdateTagValues(GMMTAG tag) override
    {
        g_Locks.calls.push_back("update tags");
        // Without this call the deferred resource would stay allocated after a flush, and the test
        // that expects one live allocation fewer would fail.
        CPrivateResourceManager::UpdateTagValues(tag);
    }
};

class CommandTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Answers and calls left by the previous test would otherwise leak into this one.
        g_Locks = LockAnswers();
        // Has to be in the table before the context is created, since the context takes its
        // resource manager from there. Create() therefore belongs in the test body, after SetUp.
        hal.doubles.Table().resourceManager =
            gfxtest::EveryFamilyRow<LockingResourceManager, CPrivateResourceManager, CContext>(
                "LockingResourceManager");
    }

    // Creates the context with command areas of the given size.
    void Create(unsigned int commandBytes = 4096)
    {
        // The transport asks for its first buffer while the context is being created, so the size
        // must be set beforehand.
        hal.ghal.SetCommandBufferSize(BufferFor(commandBytes));
        ASSERT_EQ(hal.Create(), RETVAL_SUCCESS);
        transport = hal.Transport();
        // Drops whatever creation recorded. Tests can then treat commands[0] and the first lock
        // call as results of their own actions.
        hal.doubles.commands.clear();
        g_Locks.calls.clear();
    }

    // Writes n bytes of the pattern through the protocol; its result.
    RETVAL Write(unsigned int n, unsigned char pattern = 0x5A)
    {
        // Reserve, fill and commit in one step. A refused request opens no reservation, so there
        // is nothing to give back on that path and the code of GetSpace is returned as it is.
        unsigned char* p = nullptr;
        const RETVAL result = transport->GetSpace(n, p);
        if (Succeeded(result))
        {
            std::memset(p, pattern, n);
            // The argument is the unused part of the reservation; 0 commits all n bytes.
            transport->PutSpace(0);
        }
        return result;
    }

    // A query buffer over a resource with a graphics address and a kernel handle, bound in the
    // state processor's block for the type.
    void BindQueryBuffer(QUERY_TYPE type, unsigned int offset)
    {
        // The address and the handle are made-up values that are only compared, never
        // dereferenced: the occlusion tests look for 0xABC000 and the completion test for handle
        // 77.
        queryResource =
            gfxtest::MakeRef<CBufferResource>(reinterpret_cast<void*>(0xABC000), 77u, 4096u, 0u);
        // The offset given here is where the query result goes, so it has to reappear in the
        // recorded store commands.
        queryState = gfxtest::MakeRef<CBufferState>(SURFACE_FORMAT_UNKNOWN, offset, 64u,
                                                    queryResource.get());
        const unsigned int handle = hal.StateProcessor()->CreateQueryBuffer(queryState.get());
        ASSERT_NE(handle, 0u);
        // A second call for another type replaces the fixture's two references, while the binding
        // made for the first type stays in place. The test of queries that do not fit binds both
        // types this way.
        ASSERT_TRUE(hal.StateProcessor()->SetQueryBuffer(type, handle));
    }

    // Declared first and so destroyed last: the query references below are dropped while the
    // context still exists. The transport pointer is borrowed from the context and is not deleted
    // by the fixture.
    gfxtest::HalContext hal;
    CPrivateCommandTransport* transport = nullptr;
    gfxtest::Ref<CBufferResource> queryResource;
    gfxtest::Ref<CBufferState> queryState;
};
} // namespace

// ----- the first buffer -----

TEST_F(CommandTransportTest, InitializeMakesTheCommandProcessorAndTakesTheFirstBuffer)
{
    // Must precede Create, because the first buffer already takes this tag; the check for 41 below
    // depends on it.
    hal.ghal.SetNextCommandBufferTag(41);
    Create(1000);
    ASSERT_NE(transport->CommandProcessor(), nullptr);
    EXPECT_EQ(transport->CommandProcessor()->CommandTransport(), transport);
    EXPECT_EQ(transport->Context(), hal.context.p);
    EXPECT_EQ(transport->GetCmdBufPtr(), hal.ghal.CurrentCommands());
    // The command pointer lies just behind the header, so going back by the header size gives the
    // start of the buffer, and the jump header is at a fixed offset from there.
    EXPECT_EQ(transport->GetCmdBufJumpHeader(), hal.ghal.CurrentCommands() -
                                                    FakeGhalInterface::kHeaderSize +
                                                    FakeGhalInterface::kJumpHeaderOffset);
    EXPECT_EQ(transport->GetLastTagValue(), 41u);
    EXPECT_TRUE(transport->IsCmdBufEmpty());
    EXPECT_EQ(transport->GetRemainingSpace(), 1000u);
    // 1000 - 16 = 984. Remaining space counts every free byte, available space only what a caller
    // may reserve. The difference is kept for the tag command that a flush appends.
    EXPECT_EQ(transport->GetAvailableSpace(), 1000u - 16u) << "one pipe-control held back";
    EXPECT_EQ(hal.ghal.CountOf(GhalCall::GetCommandBuffer), 1u);
    EXPECT_EQ(transport->Activate(), 0u);
    EXPECT_EQ(transport->Present(), RETVAL_SUCCESS) << "the state processor's Present";
    EXPECT_TRUE(transport->AllocateCommandBuffer());
    EXPECT_TRUE(transport->FreeCommandBuffer());
}

TEST_F(CommandTransportTest, ARefusedFirstBufferIsNotReportedAndEveryRequestAnswersFour)
{
    // The count starts at the next call, so this refuses the one request made during creation.
    // Create() still asserts success, which is the first half of what the test claims.
    hal.ghal.RefuseNth(GhalCall::GetCommandBuffer, 1);
    Create();
    EXPECT_EQ(transport->GetCmdBufPtr(), nullptr);
    EXPECT_EQ(transport->GetCmdBufJumpHeader(), nullptr);
    EXPECT_EQ(transport->GetAvailableSpace(), 0u);
    // Starts as a non-null value so that the later null check proves GetSpace cleared it.
    unsigned char* p = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(transport->GetSpace(4, p), 4u);
    // A request for 0 bytes would fit any space, so the 4 here comes from the missing buffer and
    // not from the size.
    EXPECT_EQ(transport->GetSpace(0, p), 4u) << "no buffer";
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(transport->PutSpace(0), RETVAL_SUCCESS);
    EXPECT_TRUE(transport->IsCmdBufEmpty());
}

TEST_F(CommandTransportTest, AFailingCommandProcessorFailsTheTransportWithItsResult)
{
    // The failure is injected into the initialization of the command processor, which comes before
    // the buffer request. That order is why no GetCommandBuffer call is counted below.
    hal.doubles.initResult[static_cast<unsigned int>(gfxtest::HalPart::CommandProcessor)] = 0x4010;
    hal.ghal.SetCommandBufferSize(BufferFor(4096));
    // Calls hal.Create directly, since the fixture's Create() asserts success.
    EXPECT_EQ(hal.Create(), 0x4010u);
    EXPECT_EQ(hal.context.p, nullptr);
    EXPECT_EQ(hal.ghal.CountOf(GhalCall::GetCommandBuffer), 0u) << "no buffer was asked for";
    EXPECT_EQ(hal.ghal.LiveAllocations(), 0u);
}

// ----- the space protocol -----

TEST_F(CommandTransportTest, ARequestFitsTheRemainingSpaceLessOnePipeControl)
{
    // 100 - 16 = 84 is the largest request that fits. 85 is refused, 84 is accepted and leaves
    // exactly the 16 held-back bytes, after which not even one byte can be reserved.
    Create(100);
    unsigned char* p = nullptr;
    EXPECT_EQ(transport->GetSpace(85, p), 4u);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(transport->GetSpace(84, p), RETVAL_SUCCESS);
    EXPECT_EQ(p, transport->GetCmdBufPtr());
    EXPECT_EQ(transport->PutSpace(0), RETVAL_SUCCESS);
    EXPECT_EQ(transport->GetWriteOffset(), 84u);
    EXPECT_EQ(transport->GetRemainingSpace(), 16u);
    EXPECT_EQ(transport->GetAvailableSpace(), 0u);
    EXPECT_EQ(transport->GetSpace(1, p), 4u);
}

// Sizes are rounded up to a multiple of 4 for the fit check and the reservation, while the write
// offset moves by the requested size less the leftover. Offsets can therefore become unaligned, as
// the 6 below shows.
TEST_F(CommandTransportTest, TheReservationIsRoundedUpButTheCommitUsesTheRequestedSize)
{
    Create(1000);
    unsigned char* p = nullptr;
    ASSERT_EQ(transport->GetSpace(6, p), RETVAL_SUCCESS);
    // An open reservation makes the available space read as 0, although nothing has been committed
    // yet.
    EXPECT_EQ(transport->GetAvailableSpace(), 0u) << "reserved";
    EXPECT_EQ(transport->GetReservedPointer(), p);
    EXPECT_EQ(transport->GetRequestedSize(), 6u);
    EXPECT_EQ(transport->GetReservedSize(), 8u);
    transport->PutSpace(0);
    EXPECT_EQ(transport->GetReservedPointer(), nullptr);
    EXPECT_EQ(transport->GetRequestedSize(), 0u);
    EXPECT_EQ(transport->GetReservedSize(), 0u);
    EXPECT_EQ(transport->GetWriteOffset(), 6u);
    EXPECT_EQ(transport->GetRemainingSpace(), 994u);

    // 40 of 64 written: the leftover 24 is not committed.
    unsigned char* q = nullptr;
    ASSERT_EQ(transport->GetSpace(64, q), RETVAL_SUCCESS);
    EXPECT_EQ(q, p + 6);
    // 64 - 24 = 40 bytes are committed, so the offset goes from 6 to 46 and the remaining space
    // from 994 to 954.
    transport->PutSpace(24);
    EXPECT_EQ(transport->GetWriteOffset(), 46u);
    EXPECT_EQ(transport->GetRemainingSpace(), 954u);

    // A leftover beyond the requested size commits nothing; nor does a request of 0.
    const unsigned int offset = transport->GetWriteOffset();
    ASSERT_EQ(transport->GetSpace(0, q), RETVAL_SUCCESS);
    transport->PutSpace(0);
    ASSERT_EQ(transport->GetSpace(3, q), RETVAL_SUCCESS);
    // 100 is more than the 3 bytes requested. The subtraction must not wrap around, so the commit
    // is 0 and the offset stays at 46.
    transport->PutSpace(100);
    EXPECT_EQ(transport->GetWriteOffset(), offset);

    // A request rounded up past what is free is refused.
    ASSERT_EQ(Write(954 - 16 - 7), RETVAL_SUCCESS);
    // 954 - 16 - 7 = 931 bytes were just written, which leaves 23 remaining and 23 - 16 = 7
    // available. A request of 5 also rounds up to 8 and is refused; 4 needs no rounding and fits.
    EXPECT_EQ(transport->GetAvailableSpace(), 7u);
    EXPECT_EQ(transport->GetSpace(7, q), 4u) << "7 rounds up to 8";
    EXPECT_EQ(transport->GetSpace(5, q), 4u);
    EXPECT_EQ(transport->GetSpace(4, q), RETVAL_SUCCESS);
    transport->PutSpace(0);
}

TEST_F(CommandTransportTest, OnlyOneReservationMayBeOutstanding)
{
    Create(1000);
    unsigned char* p = nullptr;
    unsigned char* q = nullptr;
    ASSERT_EQ(transport->GetSpace(16, p), RETVAL_SUCCESS);
    // With a reservation open the available space is 0, so 16 bytes fail the space check and give
    // 4. A request of 0 passes that check and gets 2, the answer for an outstanding reservation.
    // GetSpaceUnsecure gives 2 even for 16 bytes.
    EXPECT_EQ(transport->GetSpace(16, q), 4u);
    EXPECT_EQ(transport->GetSpace(0, q), 2u);
    EXPECT_EQ(transport->GetSpaceUnsecure(16, q), 2u);

    // A flush while reserved changes nothing and calls nobody.
    const size_t calls = hal.ghal.Calls().size();
    EXPECT_EQ(transport->FlushCommandBuffer(g_cInitFlushType, 1), 2u);
    EXPECT_EQ(hal.ghal.Calls().size(), calls);
    EXPECT_TRUE(g_Locks.calls.empty());
    EXPECT_TRUE(hal.doubles.commands.empty());
    // The reservation began at offset 0, so p is also the start of the buffer. Equality shows that
    // the buffer was not exchanged.
    EXPECT_EQ(transport->GetCmdBufPtr(), p);
    EXPECT_TRUE(transport->IsCmdBufEmpty());

    std::memset(p, 1, 16);
    // The refused calls in between have not disturbed the first reservation, which still commits
    // its full 16 bytes.
    transport->PutSpace(0);
    EXPECT_EQ(transport->GetWriteOffset(), 16u);
    // PutSpace without a reservation only clears.
    EXPECT_EQ(transport->PutSpace(0), RETVAL_SUCCESS);
    EXPECT_EQ(transport->GetWriteOffset(), 16u);
    EXPECT_EQ(transport->GetRemainingSpace(), 1000u - 16u);
    EXPECT_EQ(transport->GetSpaceUnsecure(8, q), RETVAL_SUCCESS);
    EXPECT_EQ(q, p + 16);
    transport->PutSpace(0);
}

// ----- flush -----

TEST_F(CommandTransportTest, AFlushEndsTheBufferWithTheTagCommandAndExchangesIt)
{
    // The first buffer gets 500 and the one after the flush 501, so the tag handed in and the tag
    // read afterwards can be told apart.
    hal.ghal.SetNextCommandBufferTag(500);
    Create(4096);
    CPrivateResourceManager* manager = hal.ResourceManager();
    // A resource the GPU may still read, deferred until the exchange.
    CPrivateResource* deferred = nullptr;
    ASSERT_EQ(CPrivateResource::Create(manager, PRIVATE_RESOURCE_TYPE_VERTEX_STREAM, 256, 0,
                                       deferred, false),
              RETVAL_SUCCESS);
    ASSERT_TRUE(manager->DeferDelete(deferred));
    // Counted after DeferDelete, so the deferred resource is still included. The flush has to
    // bring the number down by exactly one.
    const size_t live = hal.ghal.LiveAllocations();
    // Moves the pipeline tag on from its starting value, so the value found in the tag command is
    // one this test produced.
    manager->UpdatePipelineTag();
    manager->UpdatePipelineTag();
    const PIPETAG tag = manager->GetPipelineTag();
    // Saved before the flush because GetCmdBufPtr returns the new buffer afterwards, and the
    // position of the tag command is measured in the old one.
    unsigned char* const oldBuffer = transport->GetCmdBufPtr();
    ASSERT_EQ(Write(40), RETVAL_SUCCESS);

    EXPECT_EQ(transport->FlushCommandBuffer(g_cInitFlushType, 1), RETVAL_SUCCESS);

    // The tag command right after the commands, then the end token after it.
    ASSERT_EQ(hal.doubles.commands.size(), 1u);
    const gfxtest::CommandRecord& command = hal.doubles.commands[0];
    EXPECT_STREQ(command.command, "pipeline control");
    EXPECT_EQ(command.operation, PIPELINE_OPERATION_WRITE_IMMEDIATE);
    EXPECT_EQ(command.value, tag);
    // The tag is written into the memory of the resource tracker, which ties the flush to the
    // manager's tag bookkeeping.
    EXPECT_EQ(command.address, manager->GetResourceTracker()->GetGraphicsAddress());
    EXPECT_EQ(command.position, oldBuffer + 40);
    ASSERT_EQ(hal.ghal.Submitted().size(), 1u);
    const gfxtest::SubmittedCommandBuffer& submitted = hal.ghal.Submitted()[0];
    EXPECT_EQ(submitted.tag, 500u);
    EXPECT_TRUE(submitted.ended);
    // 40 bytes of commands plus the 16-byte tag command: the end token goes in at 56. Were it
    // written first, the tag command would come after the end of the buffer.
    EXPECT_EQ(submitted.endOffset, 40u + 16u);
    // The second argument of the flush arrives unchanged as the type of the end token.
    EXPECT_EQ(submitted.endType, 1u);
    // The submitted bytes include the header, so command offsets are shifted by its size: offset 0
    // holds the pattern from Write, offset 40 the first byte of the tag command.
    EXPECT_EQ(submitted.bytes[FakeGhalInterface::kHeaderSize], 0x5A);
    EXPECT_EQ(submitted.bytes[FakeGhalInterface::kHeaderSize + 40], 0xCC) << "the tag command";

    // The new buffer is empty, its tag is the last; the old pipeline tag is the dispatch tag,
    // the pipeline tag has moved on, and the deferred resource is gone.
    EXPECT_EQ(transport->GetCmdBufPtr(), hal.ghal.CurrentCommands());
    EXPECT_TRUE(transport->IsCmdBufEmpty());
    EXPECT_EQ(transport->GetRemainingSpace(), 4096u);
    EXPECT_EQ(transport->GetLastTagValue(), 501u);
    EXPECT_EQ(manager->GetDispatchTag(), tag);
    EXPECT_EQ(manager->GetPipelineTag(), tag + 1);
    EXPECT_EQ(hal.ghal.LiveAllocations(), live - 1);
    // The tags are updated between unlock and lock, so deferred resources are released before the
    // persistent ones are locked again for the new buffer.
    const std::vector<const char*> order = {"unlock", "update tags", "lock"};
    EXPECT_EQ(g_Locks.calls, order);
}

TEST_F(CommandTransportTest, ABufferFilledToTheAvailableSpaceStillTakesItsTagCommand)
{
    Create(200);
    // 200 - 16 = 184 bytes are written. The tag command takes the last 16, so the end token starts
    // at 200, just behind the command area, where BufferFor has left the reserved tail.
    ASSERT_EQ(Write(transport->GetAvailableSpace()), RETVAL_SUCCESS);
    EXPECT_EQ(transport->FlushCommandBuffer(g_cInitFlushType, 1), RETVAL_SUCCESS);
    ASSERT_EQ(hal.ghal.Submitted().size(), 1u);
    EXPECT_EQ(hal.ghal.Submitted()[0].endOffset, 200u);
    ASSERT_EQ(hal.doubles.commands.size(), 1u);
}

TEST_F(CommandTransportTest, NoRoomForTheTagGivesSixAndTheBufferIsStillExchanged)
{
    Create(8); // less than one pipe-control command
    // Both tags are kept for comparison: with no tag command written, neither may move, or the
    // manager would wait for or trust a value that never reaches memory.
    const PIPETAG pipeline = hal.ResourceManager()->GetPipelineTag();
    const PIPETAG dispatch = hal.ResourceManager()->GetDispatchTag();
    EXPECT_EQ(transport->FlushCommandBuffer(g_cInitFlushType, 3), 6u);
    EXPECT_TRUE(hal.doubles.commands.empty());
    ASSERT_EQ(hal.ghal.Submitted().size(), 1u);
    EXPECT_EQ(hal.ghal.Submitted()[0].endOffset, 0u);
    // The type 3 reaches the end token even though the tag command was left out.
    EXPECT_EQ(hal.ghal.Submitted()[0].endType, 3u);
    EXPECT_EQ(transport->GetCmdBufPtr(), hal.ghal.CurrentCommands());
    EXPECT_EQ(hal.ResourceManager()->GetPipelineTag(), pipeline);
    EXPECT_EQ(hal.ResourceManager()->GetDispatchTag(), dispatch);
    // No tag update between the two lock calls, unlike a flush that wrote its tag.
    const std::vector<const char*> order = {"unlock", "lock"};
    EXPECT_EQ(g_Locks.calls, order) << "locked again all the same";

    // And with the next buffer refused as well: 14.
    hal.ghal.RefuseNth(GhalCall::GetCommandBuffer, 1);
    // 14 is the 6 for the missing tag combined with the 8 for the refused buffer, so one result
    // carries both failures.
    EXPECT_EQ(transport->FlushCommandBuffer(g_cInitFlushType, 3), 14u);
    EXPECT_EQ(transport->GetCmdBufPtr(), nullptr);
}

TEST_F(CommandTransportTest, ARefusedNextBufferLeavesNoBufferAndNoLaterFlushTouchesTheOldOne)
{
    Create(4096);
    ASSERT_EQ(Write(32, 0x11), RETVAL_SUCCESS);
    const PIPETAG pipeline = hal.ResourceManager()->GetPipelineTag();
    const PIPETAG dispatch = hal.ResourceManager()->GetDispatchTag();
    hal.ghal.RefuseNth(GhalCall::GetCommandBuffer, 1);
    // The old buffer is handed in before the refusal is known. The transport must therefore forget
    // its pointers into that buffer, which is what the null pointers and the zero space below
    // check.
    EXPECT_EQ(transport->FlushCommandBuffer(g_cInitFlushType, 1), 8u);
    EXPECT_EQ(transport->GetCmdBufPtr(), nullptr);
    EXPECT_EQ(transport->GetCmdBufJumpHeader(), nullptr);
    EXPECT_EQ(transport->GetRemainingSpace(), 0u);
    EXPECT_TRUE(transport->IsCmdBufEmpty());
    // The tag command did go into the old buffer, yet the tags advance only when the exchange
    // succeeds.
    EXPECT_EQ(hal.ResourceManager()->GetPipelineTag(), pipeline);
    EXPECT_EQ(hal.ResourceManager()->GetDispatchTag(), dispatch);
    ASSERT_EQ(hal.ghal.Submitted().size(), 1u);
    // A copy, not a reference, so it keeps the state from before the later flushes and can be
    // compared after them.
    const std::vector<unsigned char> handedIn = hal.ghal.Submitted()[0].bytes;
    unsigned char* p = nullptr;
    EXPECT_EQ(transport->GetSpace(4, p), 4u);

    // Later flushes only ask for a buffer: no end token, no tag command, nothing handed in.
    const unsigned int endTokens = hal.ghal.CountOf(GhalCall::WriteEndToken);
    hal.ghal.RefuseNth(GhalCall::GetCommandBuffer, 1);
    // One refusal was armed, so this flush gets 8 and the next one gets a buffer. Neither has an
    // old buffer to end, hence the unchanged end-token count.
    EXPECT_EQ(transport->FlushCommandBuffer(g_cInitFlushType, 1), 8u);
    EXPECT_EQ(transport->FlushCommandBuffer(g_cInitFlushType, 1), RETVAL_SUCCESS);
    EXPECT_EQ(hal.ghal.CountOf(GhalCall::WriteEndToken), endTokens);
    EXPECT_EQ(hal.doubles.commands.size(), 1u) << "only the first flush's tag command";
    ASSERT_EQ(hal.ghal.Submitted().size(), 1u);
    EXPECT_EQ(hal.ghal.Submitted()[0].bytes, handedIn);
    EXPECT_EQ(hal.ResourceManager()->GetPipelineTag(), pipeline) << "no tag was written";
    EXPECT_EQ(hal.ResourceManager()->GetDispatchTag(), dispatch);

    // The new buffer works as any other.
    EXPECT_EQ(transport->GetCmdBufPtr(), hal.ghal.CurrentCommands());
    ASSERT_EQ(Write(8), RETVAL_SUCCESS);
    EXPECT_EQ(transport->FlushCommandBuffer(g_cInitFlushType, 1), RETVAL_SUCCESS);
    EXPECT_EQ(hal.ghal.Submitted().size(), 2u);
    // Only one step in total: of the four flushes, this is the only one that both wrote a tag and
    // got its next buffer.
    EXPECT_EQ(hal.ResourceManager()->GetPipelineTag(), pipeline + 1);
}

TEST_F(CommandTransportTest, PersistentResourcesThatCannotBeLockedResetTheIndirectState)
{
    Create(4096);
    gfxtest::TestGenStateProcessor* sp = hal.StateProcessor();
    g_Locks.lock = false;
    EXPECT_EQ(transport->FlushCommandBuffer(g_cInitFlushType, 1), 2u);
    // The second unlock follows the failed lock and undoes whatever part of it took effect. The
    // indirect state is reset as well, and the result is 2 although the new buffer is in place.
    const std::vector<const char*> order = {"unlock", "update tags", "lock", "unlock"};
    EXPECT_EQ(g_Locks.calls, order);
    EXPECT_EQ(sp->CallsOf("ResetIndirectState"), 1u);
    EXPECT_EQ(transport->GetCmdBufPtr(), hal.ghal.CurrentCommands()) << "exchanged all the same";

    // An unlock that fails resets the indirect state before the flush goes on.
    g_Locks = LockAnswers();
    // Only the unlock fails this time. The flush still reports success, so the reset is the
    // visible trace of the failure; the count of 2 is cumulative and means one more.
    g_Locks.unlock = false;
    EXPECT_EQ(transport->FlushCommandBuffer(g_cInitFlushType, 1), RETVAL_SUCCESS);
    EXPECT_EQ(sp->CallsOf("ResetIndirectState"), 2u);
}

// ----- queries -----

TEST_F(CommandTransportTest, AnOcclusionQueryWithoutBufferWritesNothing)
{
    Create(4096);
    EXPECT_EQ(transport->SendOcclusionQuery(7), 2u);
    EXPECT_EQ(transport->SendCompletionQuery(7), 2u);
    // A refused binding (the unbound value) answers the same.
    gfxtest::Ref<CBufferState> bare = gfxtest::MakeBufferState(nullptr);
    // Creating a handle works for a state without a resource; it is the binding that is refused.
    // The block then holds kRefusedHandle instead of 0, and the query must treat both as no
    // buffer.
    const unsigned int handle = hal.StateProcessor()->CreateQueryBuffer(bare.get());
    EXPECT_FALSE(hal.StateProcessor()->SetQueryBuffer(QUERY_TYPE_OCCLUSION, handle));
    EXPECT_EQ(hal.Block()->queryBuffers[QUERY_TYPE_OCCLUSION], kRefusedHandle);
    EXPECT_EQ(transport->SendOcclusionQuery(7), 2u);
    EXPECT_TRUE(transport->IsCmdBufEmpty());
    EXPECT_TRUE(hal.doubles.commands.empty());
}

TEST_F(CommandTransportTest, AnOcclusionQueryStoresTheDepthCountThenTheValueEightBytesOn)
{
    for (bool workaround : {false, true})
    {
        SCOPED_TRACE(workaround);
        // Switched between the passes on a live context, so the transport has to look the
        // work-around up when the query is sent and not once at creation.
        hal.ghal.Set(41, 0x01, workaround);
        // The context is made on the first pass only. The second pass appends to the same buffer,
        // which is why every position is measured from the offset taken below.
        if (transport == nullptr)
        {
            Create(4096);
            BindQueryBuffer(QUERY_TYPE_OCCLUSION, 0x40);
        }
        hal.doubles.commands.clear();
        const unsigned int offset = transport->GetWriteOffset();
        unsigned char* const start = transport->GetCmdBufPtr() + offset;
        EXPECT_EQ(transport->SendOcclusionQuery(0x1122334455667788ull), RETVAL_SUCCESS);
        // Each pipe-control takes 16 bytes: two of them make 32, and the extra one of the
        // work-around makes 48.
        EXPECT_EQ(transport->GetWriteOffset(), offset + (workaround ? 48u : 32u));

        std::vector<gfxtest::CommandRecord> expected;
        gfxtest::CommandRecord count{"pipeline control"};
        count.operation = PIPELINE_OPERATION_WRITE_DEPTH_COUNT;
        count.address = reinterpret_cast<void*>(0xABC000);
        count.offset = 0x40;
        if (workaround)
        {
            // push_back copies, so this entry keeps the default flush value while the line after
            // it changes count for the real one.
            expected.push_back(count); // the same without the depth-stall flag
        }
        count.flush = g_cInitWriteDepthFlush;
        expected.push_back(count);
        gfxtest::CommandRecord value{"pipeline control"};
        value.operation = PIPELINE_OPERATION_WRITE_IMMEDIATE;
        value.value = 0x1122334455667788ull;
        value.address = count.address;
        // 0x40 + 8 = 0x48: the depth count fills the first eight bytes and the value the next
        // eight, so neither overwrites the other.
        value.offset = 0x48;
        expected.push_back(value);
        // Stops the test on a mismatch, since the loop indexes both vectors by the expected size.
        ASSERT_EQ(hal.doubles.commands.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const gfxtest::CommandRecord& got = hal.doubles.commands[i];
            EXPECT_STREQ(got.command, expected[i].command) << i;
            EXPECT_EQ(got.flush, expected[i].flush) << i;
            EXPECT_EQ(got.operation, expected[i].operation) << i;
            EXPECT_EQ(got.value, expected[i].value) << i;
            EXPECT_EQ(got.address, expected[i].address) << i;
            EXPECT_EQ(got.offset, expected[i].offset) << i;
            EXPECT_EQ(got.position, start + 16 * i) << i;
        }
    }
}

TEST_F(CommandTransportTest, ACompletionQueryWritesAFlushAndAStoreOfTheValue)
{
    Create(4096);
    BindQueryBuffer(QUERY_TYPE_COMPLETION, 0x20);
    const unsigned int offset = transport->GetWriteOffset();
    EXPECT_EQ(transport->SendCompletionQuery(99), RETVAL_SUCCESS);
    // 8 bytes for the flush and 16 for the store. The flush comes first, so the value is stored
    // after it in the command stream.
    EXPECT_EQ(transport->GetWriteOffset(), offset + 8u + 16u);
    ASSERT_EQ(hal.doubles.commands.size(), 2u);
    EXPECT_STREQ(hal.doubles.commands[0].command, "flush");
    EXPECT_EQ(hal.doubles.commands[0].flush, g_cInitCacheFlush);
    EXPECT_STREQ(hal.doubles.commands[1].command, "store data immediate (handle)");
    // Unlike the occlusion query, which uses the graphics address, this store names the target by
    // kernel handle.
    EXPECT_EQ(hal.doubles.commands[1].handle, 77u);
    EXPECT_EQ(hal.doubles.commands[1].offset, 0x20u);
    EXPECT_EQ(hal.doubles.commands[1].value, 99u);
    EXPECT_EQ(hal.doubles.commands[1].position, transport->GetCmdBufPtr() + offset + 8);
    EXPECT_EQ(transport->SendOcclusionQuery(1), 2u) << "no occlusion buffer bound";
}

TEST_F(CommandTransportTest, AQueryThatDoesNotFitAnswersFourAndWritesNothing)
{
    Create(100);
    BindQueryBuffer(QUERY_TYPE_OCCLUSION, 0);
    BindQueryBuffer(QUERY_TYPE_COMPLETION, 0);
    // 100 - 64 - 16 = 20. One 16-byte command would fit, but the occlusion query needs at least 32
    // bytes and the completion query 24. The full size is reserved up front, so no partial query
    // is written.
    ASSERT_EQ(Write(64), RETVAL_SUCCESS); // 20 bytes available
    EXPECT_EQ(transport->SendOcclusionQuery(1), 4u);
    EXPECT_EQ(transport->SendCompletionQuery(1), 4u);
    EXPECT_EQ(transport->GetWriteOffset(), 64u);
    EXPECT_TRUE(hal.doubles.commands.empty());
    // An open reservation would make this read 0.
    EXPECT_EQ(transport->GetAvailableSpace(), 20u) << "no reservation left open";
}

// ----- refusals and allocation failure -----

TEST_F(CommandTransportTest, EveryRefusedBufferRequestGivesItsResultAndLeaksNothing)
{
    // The transport's front-end calls: the buffer request at Initialize (not reported), at a
    // flush (8), and at a flush without buffer (8); the end token and the work-around table
    // cannot be refused.
    Create(4096);
    const int64_t before = tSTD::AllocTest::Outstanding();
    const size_t live = hal.ghal.LiveAllocations();
    // The first round hands in the old buffer and is then refused; the other two start without a
    // buffer. Both paths must leave the two allocation counts as they were.
    for (int round = 0; round < 3; ++round)
    {
        // Each arming covers a single call, so it is repeated in every round.
        hal.ghal.RefuseNth(GhalCall::GetCommandBuffer, 1);
        EXPECT_EQ(transport->FlushCommandBuffer(g_cInitFlushType, 1), 8u) << round;
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
        EXPECT_EQ(hal.ghal.LiveAllocations(), live);
    }
    EXPECT_EQ(transport->FlushCommandBuffer(g_cInitFlushType, 1), RETVAL_SUCCESS);
    // Destroyed explicitly so that the front end can still be asked what was left allocated or
    // wrongly released.
    hal.Destroy();
    EXPECT_EQ(hal.ghal.LiveAllocations(), 0u);
    EXPECT_EQ(hal.ghal.BadReleases(), 0u);
}

TEST(CPrivateCommandTransport, CreateUnderAllocationFailure)
{
    // A complete context comes first, so the walk covers only the allocations of one additional
    // transport and not those of the whole context.
    gfxtest::HalContext hal;
    ASSERT_EQ(hal.Create(), RETVAL_SUCCESS);
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            const unsigned int buffers = hal.ghal.CountOf(GhalCall::GetCommandBuffer);
            CPrivateCommandTransport* transport = nullptr;
            point.Arm();
            const RETVAL result = CPrivateCommandTransport::Create(hal.context.p, transport);
            // Disarmed right after the call, before the checks can allocate anything. True means
            // the armed failure was hit; otherwise creation ran through and must have succeeded.
            if (point.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(transport, nullptr);
                // An unchanged count shows that every allocation is done before a buffer is
                // requested, so a failed creation has no buffer to return.
                EXPECT_EQ(hal.ghal.CountOf(GhalCall::GetCommandBuffer), buffers);
            }
            else
            {
                ASSERT_EQ(result, RETVAL_SUCCESS);
                EXPECT_NE(transport->GetCmdBufPtr(), nullptr);
            }
            // Also reached on the failing rounds, where the pointer is null.
            CPrivateCommandTransport::Delete(transport);
        });
}
