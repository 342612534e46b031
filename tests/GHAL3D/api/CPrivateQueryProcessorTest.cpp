// Tests of the generation-independent query processor and of query objects: the handle table
// (handles from 1, reused oldest first), the heap manager behind the data blocks, completion
// and occlusion queries and their tags, exhausted heaps, the query enable, the locks, storage
// failures and teardown with live queries. The family's query processor is stood in for by a
// small class that files queries the way the Gen layer does.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CGraphicsHeapManager.h"
#include "GHAL3D/api/CPrivateQuery.h"
#include "GHAL3D/api/CPrivateQueryProcessor.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/HalDoubles.h"

using namespace GHAL3D;

namespace
{
// Files queries of the family's data sizes; End stamps the current pipeline tag and advances
// it, as the family's processors do after writing the tag command.
class FamilyQueryProcessor : public CPrivateQueryProcessor
{
public:
    // CreateQuery indexes this table after checking only that the type is not above
    // QUERY_TYPE_STREAM_OUTPUT, so it needs an entry for each type up to that one, in enum order.
    static constexpr unsigned int kDataSize[] = {0, 16, 8, 16, 1664, 1536}; // by QUERY_TYPE

    explicit FamilyQueryProcessor(CContext* context) : CPrivateQueryProcessor(context) {}

    // Works in two steps: Create makes a query that nobody holds a reference to yet, then
    // FileQuery puts it into the handle table, where the processor's reference counts. The return
    // value is the handle, with 0 for a failure in either step.
    unsigned int CreateQuery(QUERY_TYPE type) override
    {
        CPrivateQuery* query = nullptr;
        // The range check has to come before the table lookup, because a larger type would read
        // past the end of kDataSize. Such a type leaves query null and is reported as
        // RETVAL_UNSUPPORTED.
        lastCreate = type <= QUERY_TYPE_STREAM_OUTPUT
                         ? CPrivateQuery::Create(type, kDataSize[type], this, query)
                         : RETVAL_UNSUPPORTED;
        if (!Succeeded(lastCreate))
        {
            return 0;
        }
        const unsigned int handle = FileQuery(query);
        if (handle == 0)
        {
            // FileQuery gives 0 when the table cannot grow. The query is then in no table and has
            // no other owner, so it must be deleted here or it would leak. In this case lastCreate
            // still holds the success of the first step.
            CPrivateQuery::Delete(query);
        }
        return handle;
    }
    void DeleteQuery(unsigned int handle) override { ReleaseQuery(handle); }
    RETVAL BeginQuery(unsigned int) override { return RETVAL_SUCCESS; }
    RETVAL EndQuery(unsigned int handle) override
    {
        // The lookup gives null for handle 0, for a handle past the table and for one already
        // given back, so ending such a query is refused without touching the tag.
        CPrivateQuery* query = GetQuery(handle);
        if (query == nullptr)
        {
            return RETVAL_UNSUPPORTED;
        }
        // The stamp must come before the advance. With the pipeline tag at 1, the query gets 1 and
        // the next command will carry 2; in the other order the query would wait for a tag that
        // belongs to later work.
        query->SetCompletionTag(ResourceManager()->GetPipelineTag());
        ResourceManager()->UpdatePipelineTag();
        return RETVAL_SUCCESS;
    }
    RETVAL GetQueryData(unsigned int, QUERY_GETDATA_TYPE, void*) override { return 0; }
    RETVAL SetStatisticsEnable(bool) override { return RETVAL_UNSUPPORTED; }
    RETVAL SetStatisticsMode(SStatisticsMode) override { return RETVAL_UNSUPPORTED; }

    // Result of the latest CPrivateQuery::Create, kept because CreateQuery's return value of 0
    // does not say why it failed. Tests read it to tell a full heap from other errors.
    RETVAL lastCreate = 0;
};

// Records what the query processor passes on.
class StatisticsStateProcessor : public gfxtest::DoubleStateProcessor
{
public:
    explicit StatisticsStateProcessor(CContext* context) : gfxtest::DoubleStateProcessor(context) {}
    RETVAL SetStatisticsEnable(bool enable) override
    {
        calls.push_back(enable);
        return answer;
    }
    std::vector<bool> calls;
    // What SetStatisticsEnable returns next. A test changes it to an unusual value to see that the
    // query processor hands the answer on unaltered.
    RETVAL answer = RETVAL_SUCCESS;
};

struct QueryTest : ::testing::Test
{
    void SetUp() override
    {
        // Both rows must be in the table before the context is created below, since the context
        // makes its processors from these rows. The static_casts to FamilyQueryProcessor and
        // StatisticsStateProcessor in the tests rely on this.
        doubles.Table().queryProcessor =
            gfxtest::EveryFamilyRow<FamilyQueryProcessor, CPrivateQueryProcessor, CContext>(
                "FamilyQueryProcessor");
        doubles.Table().stateProcessor =
            gfxtest::EveryFamilyRow<StatisticsStateProcessor, CPrivateStateProcessor, CContext>(
                "StatisticsStateProcessor");
        ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context.p), 1u);
        processor = static_cast<FamilyQueryProcessor*>(context->QueryProcessor());
        heap = processor->GraphicsHeapManager();
        ASSERT_NE(heap, nullptr);
        resources = context->ResourceManager();
    }
    void TearDown() override { EXPECT_EQ(ghal.BadReleases(), 0u); }

    CPrivateQuery* Query(unsigned int handle) const { return processor->GetQuery(handle); }

    // Takes every free byte of the heap's space straight from its allocator.
    void ExhaustHeap()
    {
        CGraphicsHeapAllocator* allocator = heap->Allocator();
        // Each pass asks for the whole size of the block that GetEndHeapList returns and then
        // looks again. The loop ends once that block is taken or there is none. A failed ASSERT
        // inside leaves this helper but not the test that called it.
        for (CGraphicsHeapAllocator::CBlockDesc* block = allocator->GetEndHeapList();
             block != nullptr && block->IsFree(); block = allocator->GetEndHeapList())
        {
            CGraphicsHeapAllocator::CBlockDesc* filler = nullptr;
            // The filler is not kept, so the space stays taken for the rest of the test.
            ASSERT_EQ(allocator->Allocate(block->GetSize(), 1, 0, filler), 1u);
        }
    }

    // Members are destroyed in reverse order, so the context goes while the doubles and the fake
    // interface it was built on still exist. Keep it declared after them.
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    gfxtest::OwnedContext context;
    FamilyQueryProcessor* processor = nullptr;
    CGraphicsHeapManager* heap = nullptr;
    CPrivateResourceManager* resources = nullptr;
};
} // namespace

TEST_F(QueryTest, HandlesStartAtOneAndAreReusedOldestFirst)
{
    const CPrivateQueryProcessor::CQueryArray& queries = processor->QueryArray();
    ASSERT_GE(queries.GetSize(), 1u);
    EXPECT_GE(queries.GetMaxSize(), 32u);
    // Element 0 is filled with null from the start, which is what lets handle 0 mean "no query"
    // and makes the first real handle 1.
    EXPECT_EQ(queries.GetElement(0), nullptr);
    EXPECT_GE(queries.GetHighWaterMark(), 1u);
    EXPECT_NE(queries.GetFreeIndexQueue(), nullptr);
    EXPECT_EQ(processor->GetQueryCount(), 0u);
    EXPECT_EQ(heap->GetResourceType(), PRIVATE_RESOURCE_TYPE_GPU_WRITTEN);
    EXPECT_EQ(heap->ResourceManager(), resources);
    EXPECT_EQ(heap->GetPageCount(), 1u);

    const unsigned int first = processor->CreateQuery(QUERY_TYPE_OCCLUSION);
    const unsigned int second = processor->CreateQuery(QUERY_TYPE_COMPLETION);
    const unsigned int third = processor->CreateQuery(QUERY_TYPE_TIMESTAMP);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(third, 3u);
    EXPECT_EQ(processor->GetQueryCount(), 3u);
    EXPECT_EQ(Query(first)->GetRefCount(), 1u) << "the processor's reference";
    EXPECT_EQ(Query(first)->QueryProcessor(), processor);

    // Deleting 2 and then 1 queues the free handles in that order. The next two creations
    // therefore return 2 and 1, and the third finds the queue empty and extends the table to 4.
    processor->DeleteQuery(second);
    processor->DeleteQuery(first);
    EXPECT_EQ(processor->GetQueryCount(), 1u);
    EXPECT_EQ(Query(first), nullptr);
    EXPECT_EQ(processor->CreateQuery(QUERY_TYPE_OCCLUSION), second) << "given back first";
    EXPECT_EQ(processor->CreateQuery(QUERY_TYPE_OCCLUSION), first);
    EXPECT_EQ(processor->CreateQuery(QUERY_TYPE_OCCLUSION), 4u);

    EXPECT_EQ(processor->GetQuery(0), nullptr);
    EXPECT_EQ(processor->GetQuery(99), nullptr);
    EXPECT_FALSE(processor->ReleaseQuery(0));
    EXPECT_FALSE(processor->ReleaseQuery(99));
    // Filing null is refused with the same 0 that reports a table that cannot grow, and no handle
    // is used up.
    EXPECT_EQ(processor->FileQuery(nullptr), 0u);
    EXPECT_EQ(processor->Initialize(), 2u) << "a second Initialize would lose the heap";
    EXPECT_EQ(processor->GraphicsHeapManager(), heap);
}

TEST_F(QueryTest, ServicesComeThroughTheContext)
{
    EXPECT_EQ(processor->Context(), context.p);
    EXPECT_EQ(processor->ResourceManager(), context->ResourceManager());
    EXPECT_EQ(processor->CommandTransport(), context->CommandTransport());
    EXPECT_EQ(processor->CommandProcessor(), context->CommandTransport()->CommandProcessor());
    EXPECT_NE(processor->CommandProcessor(), nullptr);
    EXPECT_EQ(processor->GetDeviceFrequency(0), 0u);
    EXPECT_EQ(processor->GetDeviceFrequency(1), 0u);
    // The two arguments come back under index 0 and index 1. Both read 0 until they are set, and
    // index 2 lies outside the pair and still reads 0.
    processor->SetDeviceFrequency(7, 12500000);
    EXPECT_EQ(processor->GetDeviceFrequency(0), 7u);
    EXPECT_EQ(processor->GetDeviceFrequency(1), 12500000u);
    EXPECT_EQ(processor->GetDeviceFrequency(2), 0u);
}

TEST_F(QueryTest, QueryEnableIsPassedToTheStateProcessor)
{
    auto* state = static_cast<StatisticsStateProcessor*>(context->StateProcessor());
    EXPECT_FALSE(processor->GetQueryEnable());
    EXPECT_EQ(processor->SetQueryEnable(true), 1u);
    EXPECT_TRUE(processor->GetQueryEnable());
    state->answer = 0x40000;
    // The new setting is stored whatever the state processor answers: after 0x40000 the enable
    // reads false, although the call did not return success.
    EXPECT_EQ(processor->SetQueryEnable(false), 0x40000u) << "its answer comes back";
    EXPECT_FALSE(processor->GetQueryEnable());
    EXPECT_EQ(state->calls, (std::vector<bool>{true, false}));
}

TEST_F(QueryTest, LocksFollowTheHeapOnlyWhileQueriesLive)
{
    // With no query filed both calls simply succeed. The second pair below runs with a live query,
    // and then the heap's page is found locked even after Unlock has returned.
    EXPECT_TRUE(processor->Lock());
    EXPECT_TRUE(processor->Unlock());
    const unsigned int handle = processor->CreateQuery(QUERY_TYPE_OCCLUSION);
    EXPECT_TRUE(processor->Lock());
    EXPECT_TRUE(processor->Unlock());
    EXPECT_TRUE(heap->GetPage(0)->IsLocked());
    processor->DeleteQuery(handle);
}

TEST_F(QueryTest, ACompletionQueryHasNoBlock)
{
    const unsigned int handle = processor->CreateQuery(QUERY_TYPE_COMPLETION);
    CPrivateQuery* query = Query(handle);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->GetQueryType(), QUERY_TYPE_COMPLETION);
    EXPECT_EQ(query->GetGraphicsHeapBlock(), nullptr);
    EXPECT_EQ(query->GetCompletionTag(), 0u);
    EXPECT_EQ(query->GetDataSize(), 0u);
    query->SetCompletionTag(7);
    EXPECT_EQ(query->GetCompletionTag(), 7u);
    // Having no block, the query takes no space from the heap, and its deletion puts nothing on
    // the busy list, even though a tag was stamped on it.
    EXPECT_EQ(heap->Allocator()->GetSizeUsed(), 0u);
    processor->DeleteQuery(handle);
    EXPECT_TRUE(heap->GetBusyList()->IsEmpty());
}

TEST_F(QueryTest, AnOcclusionQueryBlockIsStampedAndWaitsForItsTagWhenDeleted)
{
    const unsigned int first = processor->CreateQuery(QUERY_TYPE_OCCLUSION);
    const unsigned int second = processor->CreateQuery(QUERY_TYPE_OCCLUSION);
    CPrivateQuery* query = Query(first);
    CGraphicsHeapBlock* block = query->GetGraphicsHeapBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(query->GetDataSize(), 16u);
    EXPECT_EQ(block->GetOffset(), 0u);
    // The data is 16 bytes, but the second block starts at the next multiple of 64. Two queries
    // therefore use 128 bytes, the figure checked further down.
    EXPECT_EQ(Query(second)->GetGraphicsHeapBlock()->GetOffset(), 64u) << "64-byte aligned";
    EXPECT_EQ(block->GetLinearAddress(), heap->GetPage(0)->GetLinearAddress());

    // The family's end stamps the tag of the command that completes the query.
    resources->UpdatePipelineTag();
    const PIPETAG tag = resources->GetPipelineTag();
    ASSERT_EQ(processor->EndQuery(first), 1u);
    EXPECT_EQ(query->GetCompletionTag(), tag);
    EXPECT_EQ(block->GetTag(), tag);

    // Deleted before the GPU has passed the tag: the block waits under it.
    processor->DeleteQuery(first);
    EXPECT_EQ(processor->GetQueryCount(), 1u);
    CGraphicsHeapManager::CBlockList* waiting = nullptr;
    // The busy list is keyed by tag, and its entries are lists of blocks. The block keeps its
    // space while it waits, so the used size stays at 128 although one query is gone.
    ASSERT_TRUE(heap->GetBusyList()->Find(tag, waiting));
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->GetCount(), 1u);
    EXPECT_EQ(*waiting->Begin(), block);
    EXPECT_EQ(heap->Allocator()->GetSizeUsed(), 128u);

    // A query deleted after the GPU has passed its tag gives its block back at once.
    Query(second)->SetCompletionTag(0);
    processor->DeleteQuery(second);
    EXPECT_EQ(heap->Allocator()->GetSizeUsed(), 64u);
}

TEST_F(QueryTest, AQueryWithoutRoomForItsBlockIsNotMade)
{
    ExhaustHeap();
    const int64_t outstanding = tSTD::AllocTest::Outstanding();
    // A pointer that is not null, so that the check below proves Create clears its output on
    // failure and does not just leave it alone.
    CPrivateQuery* query = reinterpret_cast<CPrivateQuery*>(0x1);
    EXPECT_EQ(CPrivateQuery::Create(QUERY_TYPE_OCCLUSION, 16, processor, query), 0x10010u);
    EXPECT_EQ(query, nullptr);
    // The query object itself was allocated from ordinary memory, so an equal count shows it was
    // freed again when its block could not be had.
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), outstanding);
    EXPECT_EQ(processor->CreateQuery(QUERY_TYPE_OCCLUSION), 0u);
    EXPECT_EQ(processor->lastCreate, 0x10010u);
    EXPECT_EQ(processor->GetQueryCount(), 0u);

    // A completion query needs no block.
    EXPECT_NE(processor->CreateQuery(QUERY_TYPE_COMPLETION), 0u);
}

TEST_F(QueryTest, AnUnsentBusyTagAsksForAFlushFirst)
{
    const unsigned int handle = processor->CreateQuery(QUERY_TYPE_OCCLUSION);
    // Moves the pipeline tag to 1, which EndQuery then stamps. The dispatch tag is still 0, so tag
    // 1 counts as not sent.
    resources->UpdatePipelineTag();
    ASSERT_EQ(processor->EndQuery(handle), 1u);
    processor->DeleteQuery(handle); // its block busy under a tag not sent yet
    ExhaustHeap();
    CPrivateQuery* query = nullptr;
    // The answer differs from the 0x10010 of a heap that is merely full: here a block is waiting
    // under a tag that was never dispatched, so room can come back once the commands are sent.
    EXPECT_EQ(CPrivateQuery::Create(QUERY_TYPE_OCCLUSION, 16, processor, query), 0x14u);
    EXPECT_EQ(query, nullptr);
}

TEST_F(QueryTest, QueriesWithoutStorageLeaveNothing)
{
    // Descriptors the heap keeps for reuse are there from the first query on.
    processor->DeleteQuery(processor->CreateQuery(QUERY_TYPE_OCCLUSION));
    for (QUERY_TYPE type : {QUERY_TYPE_COMPLETION, QUERY_TYPE_OCCLUSION})
    {
        SCOPED_TRACE(type);
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& point)
            {
                CPrivateQuery* query = nullptr;
                point.Arm();
                const RETVAL result = CPrivateQuery::Create(type, 16, processor, query);
                // Disarm tells whether the planned failure was reached in this run. If it was not,
                // the creation had all the memory it asked for and must succeed.
                if (point.Disarm())
                {
                    // The query object, or the block with the graphics-memory bit added.
                    EXPECT_TRUE(result == 8u || result == 0x18u) << result;
                    EXPECT_EQ(query, nullptr);
                }
                else
                {
                    ASSERT_EQ(result, 1u);
                    EXPECT_EQ(query->GetRefCount(), 0u) << "left for the filing processor";
                }
                // A query never filed goes at once.
                CPrivateQuery::Delete(query);
                EXPECT_EQ(query, nullptr);
                EXPECT_EQ(heap->Allocator()->GetSizeUsed(), 0u);
            });
    }
    // Filing: handle 32 needs the table to grow past its first 32 elements.
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            CPrivateQueryProcessor* fresh = nullptr;
            ASSERT_EQ(CPrivateQueryProcessor::Create(context.p, fresh), 1u);
            // Handles 1 to 31 together with the empty element 0 fill the first 32 elements. The
            // failure is armed only afterwards, so it can hit nothing but the creation and filing
            // of handle 32.
            for (unsigned int i = 1; i < 32; ++i)
            {
                ASSERT_EQ(fresh->CreateQuery(QUERY_TYPE_COMPLETION), i);
            }
            point.Arm();
            const unsigned int handle = fresh->CreateQuery(QUERY_TYPE_COMPLETION);
            if (point.Disarm())
            {
                EXPECT_EQ(handle, 0u);
                // The failed filing must leave the table as it was: 31 queries in 32 elements,
                // with the unfiled query already deleted by CreateQuery.
                EXPECT_EQ(fresh->GetQueryCount(), 31u);
                EXPECT_EQ(fresh->QueryArray().GetSize(), 32u);
            }
            else
            {
                EXPECT_EQ(handle, 32u);
            }
            CPrivateQueryProcessor::Delete(fresh); // releases the queries still filed
        });
}

TEST_F(QueryTest, TheProcessorWithoutStorageIsNotMade)
{
    const size_t live = ghal.LiveAllocations();
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            CPrivateQueryProcessor* made = nullptr;
            point.Arm();
            const RETVAL result = CPrivateQueryProcessor::Create(context.p, made);
            const bool fired = point.Disarm();
            // A failure that fired does not have to end in an error, so the result is looked at as
            // well. Testing fired alone would send a run that recovered into the wrong branch.
            if (fired && result != 1)
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(made, nullptr);
            }
            else
            {
                // Success, also when the free-index queue was made again by Initialize.
                ASSERT_EQ(result, 1u);
                EXPECT_EQ(made->QueryArray().GetElement(0), nullptr);
                EXPECT_NE(made->QueryArray().GetFreeIndexQueue(), nullptr);
                EXPECT_NE(made->GraphicsHeapManager(), nullptr);
            }
            CPrivateQueryProcessor::Delete(made);
            // The count was taken with the fixture's context alive and includes that context's own
            // memory. Coming back to it after each run shows that the heap page of the processor
            // made here was released.
            EXPECT_EQ(ghal.LiveAllocations(), live);
        });
}

// Stands outside the fixture because its checks come after the context and the doubles are gone.
// The fake interface is declared outside the inner scope so that it can still be asked then.
TEST(QueryProcessorTeardown, LiveQueriesGoWithTheContext)
{
    gfxtest::FakeGhalInterface ghal;
    const int64_t outstanding = tSTD::AllocTest::Outstanding();
    {
        gfxtest::HalDoubles doubles;
        doubles.Table().queryProcessor =
            gfxtest::EveryFamilyRow<FamilyQueryProcessor, CPrivateQueryProcessor, CContext>(
                "FamilyQueryProcessor");
        CContext* context = nullptr;
        ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context), 1u);
        CPrivateQueryProcessor* processor = context->QueryProcessor();
        processor->CreateQuery(QUERY_TYPE_COMPLETION);
        const unsigned int busy = processor->CreateQuery(QUERY_TYPE_OCCLUSION);
        processor->CreateQuery(QUERY_TYPE_PIPELINE_STATISTICS);
        // Moves the pipeline tag off 0 so that the query ended next carries an outstanding tag,
        // and its block is still waiting when the context is deleted.
        context->ResourceManager()->UpdatePipelineTag();
        processor->EndQuery(busy);
        processor->DeleteQuery(busy); // busy in the heap manager
        // Takes a block that is never stamped, so teardown meets a filed query with a block as
        // well as a block that waits without its query.
        processor->CreateQuery(QUERY_TYPE_OCCLUSION);
        // The resource manager goes before the query processor: the queries still filed must
        // not ask it about their tags.
        CContext::Delete(context);
    }
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), outstanding);
    EXPECT_EQ(ghal.LiveAllocations(), 0u);
    EXPECT_EQ(ghal.BadReleases(), 0u);
}
