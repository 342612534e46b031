// Tests of the Gen4 query processors: handles, the begin and end commands each kind writes into
// the command buffer, the completion tag and the read-back of the data in every family.
//
// The context is the one of HalContext.h (real resource manager with its tag page, real command
// transport over the stand-in front end, the doubled state processor) with the built-in query
// and command processors of the family.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CGraphicsHeapManager.h"
#include "GHAL3D/api/CPrivateQuery.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/gen4/state/processor/CGen4QueryProcessor.h"
#include "support/AllocFailure.h"
#include "support/HalContext.h"
#include "support/WaitWatch.h"

using namespace GHAL3D;

namespace
{
// Compared as a whole dword in the statistics and stream-output tests, so a flush with any
// additional bit set fails them.
constexpr uint32_t kFlushDword = 0x02000000u; // flags 2-5 and 17: no bit of the template's own
// Opens a command of three dwords: this header, the register, then the memory address. The checks
// mask the two low bits of the last two.
constexpr uint32_t kStoreRegisterHeader = 0x12400001u;
// Four dwords. Write-offset checks count in this unit: an occlusion begin adds one, its end adds
// two more.
constexpr unsigned int kPipeControlBytes = 16;

// Builds a context whose query processor is the built-in one, and lets a test play the GPU: it
// reads back the committed commands, fills query blocks by hand and moves the completed tag
// forward.
class QueryHalContext : public gfxtest::HalContext
{
public:
    // Family 5 has no command processor of its own: it keeps the recording double.
    RETVAL Make(unsigned int family, bool afterADraw = true)
    {
        // The table entries have to be replaced before Create, so that the context is built with
        // them.
        doubles.Table().queryProcessor = DefaultInterfaceFactoryTable().queryProcessor;
        // Because family 5 records into the double, the tests that compare committed dwords leave
        // it out of their family lists.
        if (family != 5)
        {
            doubles.Table().commandProcessor = DefaultInterfaceFactoryTable().commandProcessor;
        }
        const RETVAL result = Create(family);
        if (Succeeded(result) && afterADraw)
        {
            // Without this step the pipeline tag is still 0, a value that the reader treats as
            // already passed. Most tests want the ordinary case, where an ended query carries a
            // real tag.
            ResourceManager()->UpdatePipelineTag(); // as after a first draw: tags from 1
        }
        return result;
    }
    // The same with a driver model other than 1 and 3.
    RETVAL MakeWithDriverModel(unsigned int family, unsigned int model)
    {
        doubles.Table().queryProcessor = DefaultInterfaceFactoryTable().queryProcessor;
        doubles.Table().commandProcessor = DefaultInterfaceFactoryTable().commandProcessor;
        // The context is created directly because the driver model has to be passed in. Here both
        // built-in processors are installed for whatever family is given.
        const RETVAL result = CContext::Create(ghal.GlobalData(), gfxtest::FrontEndPlatform(family),
                                               static_cast<GHAL3D_CLIENT_TYPE>(2),
                                               static_cast<GHAL3D_DRIVER_MODEL_TYPE>(model),
                                               static_cast<MEMORY_ALLOCATION_HINT>(0), context.p);
        if (Succeeded(result))
        {
            ResourceManager()->UpdatePipelineTag();
        }
        return result;
    }
    CGen4QueryProcessor* Queries() const
    {
        // The cast gives null if the context holds another kind of processor, so the tests depend
        // on the processor of each family deriving from this class.
        return dynamic_cast<CGen4QueryProcessor*>(context->QueryProcessor());
    }
    // The pointer is borrowed from the processor's table: the reference count still reads 1 after
    // this call, so there is nothing to release, and it must not be used after DeleteQuery.
    CPrivateQuery* Query(unsigned int handle) const { return Queries()->GetQuery(handle); }
    // The committed dwords of the command buffer from byte `from`.
    std::vector<uint32_t> Committed(unsigned int from = 0) const
    {
        // Both ends are byte offsets, so a start at 0 and an end at 48 give 12 dwords. `from` must
        // not lie beyond the write offset, since the unsigned difference would wrap.
        const unsigned int end = Transport()->GetWriteOffset();
        std::vector<uint32_t> dwords((end - from) / 4);
        // An empty vector may return a null data pointer, which must not be handed to memcpy.
        if (!dwords.empty())
        {
            std::memcpy(dwords.data(), Transport()->GetCmdBufPtr() + from, end - from);
        }
        return dwords;
    }
    // The GPU address the commands name for a query's block.
    static uint32_t BlockAddress(const CPrivateQuery* query, unsigned int offset = 0)
    {
        // Commands carry 32-bit addresses, so the pointer is cut to its low dword. The offset is
        // in bytes: 8 names the second 64-bit value of the block.
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(
                   query->GetGraphicsHeapBlock()->GetGraphicsAddress())) +
               offset;
    }
    uint64_t* BlockMemory(unsigned int handle) const
    {
        // The CPU's view of the memory that BlockAddress names for the GPU. Indexes here count
        // 64-bit values, so index 8 is byte 64 and index 96 is byte 768.
        return static_cast<uint64_t*>(Query(handle)->GetGraphicsHeapBlock()->GetLinearAddress());
    }
    // A thread-counter buffer of `bytes` at GPU address 0x40000, recorded in the current
    // context as the state processors of families 3 to 6 record theirs.
    void RecordThreadCounters(unsigned int bytes)
    {
        // The address is only a number to look for as the copy source in the commands; the tests
        // do not read through it.
        CBufferResource* counters = nullptr;
        ASSERT_EQ(CBufferResource::Create(reinterpret_cast<void*>(0x40000), 9, bytes, 0, counters),
                  1u);
        CBufferState* state = nullptr;
        // The length is given in units of 16 bytes: 768 bytes make 48 and 32 bytes make 2.
        ASSERT_EQ(CBufferState::Create(SURFACE_FORMAT(7), 0, bytes / 16, counters, state), 1u);
        CBufferResource::Delete(counters);
        // The query processor finds the counters through this handle, where 0 means that no buffer
        // is recorded. A second call replaces the handle, which lets one test switch from 768 to
        // 32 bytes.
        Block()->streamOutputStatisticsBuffer = StateProcessor()->CreateSurfaceState(state);
        CBufferState::Delete(state);
        ASSERT_NE(Block()->streamOutputStatisticsBuffer, 0u);
    }
    // The GPU passes every tag handed out so far; the buffer was handed in before.
    void CompleteAll() const
    {
        // Marks the tags as handed to the kernel driver. If this were left out, a query ended in
        // the current batch would still count as being recorded, whatever the tag page says.
        ResourceManager()->UpdateDispatchTagValue();
        STagPage* page =
            static_cast<STagPage*>(ResourceManager()->GetResourceTracker()->GetLinearAddress());
        // The pipeline tag is the next one to be given out, so this value lies one past the last
        // tag in use: a query ended with tag 1 leaves the pipeline at 2, and 2 is written here.
        page->lastCompletedTag = ResourceManager()->GetPipelineTag();
    }
};

// The dwords of a pipe control storing with the operation to the address (low bits of
// dword 1 kept as the command starts them).
void ExpectPipeControl(const std::vector<uint32_t>& dwords, size_t at, uint32_t operation,
                       uint32_t address)
{
    // Keeps the reads below inside the vector. A failed assertion leaves only this helper, and the
    // calling test goes on.
    ASSERT_LE(at + 4, dwords.size());
    EXPECT_EQ(dwords[at] >> 16, 0x7A00u) << "pipe control at dword " << at;
    // Bits 14 and 15 select what is stored: 1 an immediate value, 2 the depth count, 3 a
    // timestamp. Bit 13 must accompany the depth count alone, so operation 2 shows as 0xA000 in
    // these three bits.
    EXPECT_EQ((dwords[at] >> 14) & 3u, operation);
    EXPECT_EQ((dwords[at] >> 13) & 1u, operation == 2 ? 1u : 0u) << "depth-count bit";
    EXPECT_EQ(dwords[at + 1] & ~7u, address);
}
} // namespace

TEST(Gen4QueryProcessor, EachKindGetsItsBlockInEachFamily)
{
    // Indexed by the numeric query kind. Kind 0 needs no memory. The 1536 bytes of the last kind
    // are two copies of 768, for begin and end; family 7 stores 16 bytes each time instead, hence
    // 32.
    const unsigned int sizes[] = {0, 16, 8, 16, 1664, 1536};
    // Family 5 can take part here because creating a query is checked without looking at any
    // command.
    for (unsigned int family : {3u, 4u, 5u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        QueryHalContext hal;
        ASSERT_EQ(hal.Make(family), 1u);
        for (unsigned int kind = 0; kind < 6; ++kind)
        {
            const unsigned int handle = hal.Queries()->CreateQuery(QUERY_TYPE(kind));
            ASSERT_NE(handle, 0u) << kind;
            const CPrivateQuery* query = hal.Query(handle);
            EXPECT_EQ(query->GetQueryType(), QUERY_TYPE(kind));
            const unsigned int expected = kind == 5 && family == 7 ? 32 : sizes[kind];
            EXPECT_EQ(query->GetDataSize(), expected) << kind;
            EXPECT_EQ(query->GetGraphicsHeapBlock() != nullptr, kind != 0);
            EXPECT_EQ(query->GetRefCount(), 1u) << "the table's one reference";
        }
        EXPECT_EQ(hal.Queries()->GetQueryCount(), 6u);
        // 6 is the first value past the valid kinds. Refusal is reported as handle 0, and the
        // table must not keep an entry for it.
        EXPECT_EQ(hal.Queries()->CreateQuery(QUERY_TYPE(6)), 0u) << "no such kind";
        EXPECT_EQ(hal.Queries()->GetQueryCount(), 6u);
    }
}

TEST(Gen4QueryProcessor, HandleZeroDoesNothingAndUnknownHandlesAndBeginlessKindsAreRefused)
{
    QueryHalContext hal;
    ASSERT_EQ(hal.Make(7), 1u);
    CGen4QueryProcessor* queries = hal.Queries();
    // Offset and tag are noted once and compared at the very end, so they cover all the calls
    // between: none may write a command or use up a tag.
    const unsigned int before = hal.Transport()->GetWriteOffset();
    const PIPETAG tag = hal.ResourceManager()->GetPipelineTag();
    // CreateQuery answers 0 when it fails, so a caller that goes on with that handle gets success
    // and no effect. Other handles that name no query get 2.
    EXPECT_EQ(queries->BeginQuery(0), 1u);
    EXPECT_EQ(queries->EndQuery(0), 1u);

    const unsigned int occlusion = queries->CreateQuery(QUERY_TYPE_OCCLUSION);
    ASSERT_NE(occlusion, 0u);
    queries->DeleteQuery(occlusion);
    EXPECT_EQ(queries->GetQueryCount(), 0u);
    EXPECT_EQ(queries->BeginQuery(occlusion), 2u) << "a deleted handle";
    EXPECT_EQ(queries->EndQuery(occlusion), 2u);
    EXPECT_EQ(queries->BeginQuery(77), 2u) << "a handle never given out";
    uint64_t data = 0;
    EXPECT_EQ(queries->GetQueryData(occlusion, kQueryDataWait, &data), 2u);
    // This has to stay ahead of the next CreateQuery. That call reuses the same handle number, so
    // a later delete would remove the new completion query.
    queries->DeleteQuery(occlusion); // a second delete is ignored

    const unsigned int completion = queries->CreateQuery(QUERY_TYPE_COMPLETION);
    const unsigned int timestamp = queries->CreateQuery(QUERY_TYPE_TIMESTAMP);
    EXPECT_EQ(completion, occlusion) << "the freed handle is reused";
    // These two kinds have only an end, so a begin is refused even though the handle is valid.
    EXPECT_EQ(queries->BeginQuery(completion), 2u);
    EXPECT_EQ(queries->BeginQuery(timestamp), 2u);
    EXPECT_EQ(queries->GetQueryData(timestamp, kQueryDataPoll, nullptr), 2u) << "no data pointer";
    EXPECT_EQ(hal.Transport()->GetWriteOffset(), before) << "nothing written";
    EXPECT_EQ(hal.ResourceManager()->GetPipelineTag(), tag);
}

TEST(Gen4QueryProcessor, AnOcclusionQueryStoresTheDepthCountAtZeroAndEightThenItsTag)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        QueryHalContext hal;
        ASSERT_EQ(hal.Make(family), 1u);
        CGen4QueryProcessor* queries = hal.Queries();
        const unsigned int handle = queries->CreateQuery(QUERY_TYPE_OCCLUSION);
        const CPrivateQuery* query = hal.Query(handle);
        const unsigned int start = hal.Transport()->GetWriteOffset();

        ASSERT_EQ(queries->BeginQuery(handle), 1u);
        // A begin is a single store of 16 bytes. The end adds its own store and the tag command,
        // which makes 48 bytes or 12 dwords in all.
        EXPECT_EQ(hal.Transport()->GetWriteOffset(), start + kPipeControlBytes);
        EXPECT_EQ(query->GetCompletionTag(), 0u) << "a begin sets no tag";
        // Must be read before EndQuery, which gives the current tag to the query and then advances
        // the pipeline by one.
        const PIPETAG tag = hal.ResourceManager()->GetPipelineTag();
        ASSERT_EQ(queries->EndQuery(handle), 1u);
        EXPECT_EQ(hal.Transport()->GetWriteOffset(), start + 3 * kPipeControlBytes);
        EXPECT_EQ(query->GetCompletionTag(), tag);
        // The memory block is stamped with the same tag as the query, so both are tied to the same
        // point in the command stream.
        EXPECT_EQ(query->GetGraphicsHeapBlock()->GetTag(), tag);
        EXPECT_EQ(hal.ResourceManager()->GetPipelineTag(), tag + 1);

        const std::vector<uint32_t> dwords = hal.Committed(start);
        ASSERT_EQ(dwords.size(), 12u);
        ExpectPipeControl(dwords, 0, 2, QueryHalContext::BlockAddress(query, 0));
        // Dwords 2 and 3 hold the immediate value. A depth-count store has none, so they stay
        // zero, while the tag command below carries the tag in dword 2.
        EXPECT_EQ(dwords[2], 0u);
        EXPECT_EQ(dwords[3], 0u);
        ExpectPipeControl(dwords, 4, 2, QueryHalContext::BlockAddress(query, 8));
        // The tag command: an immediate write of the tag into the tag page.
        const uint32_t page = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(
            hal.ResourceManager()->GetResourceTracker()->GetGraphicsAddress()));
        ExpectPipeControl(dwords, 8, 1, page);
        EXPECT_EQ(dwords[10], static_cast<uint32_t>(tag));
    }
}

TEST(Gen4QueryProcessor, DataOfAQueryEndedInTheBatchBeingRecordedAreNotThere)
{
    QueryHalContext hal;
    ASSERT_EQ(hal.Make(7), 1u);
    CGen4QueryProcessor* queries = hal.Queries();
    const unsigned int handle = queries->CreateQuery(QUERY_TYPE_OCCLUSION);
    ASSERT_EQ(queries->BeginQuery(handle), 1u);
    ASSERT_EQ(queries->EndQuery(handle), 1u);
    uint64_t* block = hal.BlockMemory(handle);
    // Written by the CPU in place of the GPU: the begin count and the end count. They are in
    // memory from the start, so only the tag can hold the result back.
    block[0] = 100;
    block[1] = 164;

    // A value that no correct read gives, so a reader that touches the output before the data are
    // ready is caught.
    uint64_t data = 7;
    // A poll answers 0 for anything not finished. Flush and wait answer 4 while the tag belongs to
    // the batch still being recorded, because the GPU cannot reach a tag that has not been handed
    // over.
    EXPECT_EQ(queries->GetQueryData(handle, kQueryDataPoll, &data), 0u);
    EXPECT_EQ(queries->GetQueryData(handle, kQueryDataFlush, &data), 4u);
    EXPECT_EQ(queries->GetQueryData(handle, kQueryDataWait, &data), 4u) << "no wait on itself";
    EXPECT_EQ(data, 7u);

    // Handed to the kernel driver, not yet passed by the GPU.
    hal.ResourceManager()->UpdateDispatchTagValue();
    // The answers stay the same after the hand-over, as the completed tag has not moved. A wait is
    // left out at this point, since nothing here would advance the page for it.
    EXPECT_EQ(queries->GetQueryData(handle, kQueryDataPoll, &data), 0u);
    EXPECT_EQ(queries->GetQueryData(handle, kQueryDataFlush, &data), 4u);
    EXPECT_EQ(data, 7u);

    hal.CompleteAll();
    EXPECT_EQ(queries->GetQueryData(handle, kQueryDataPoll, &data), 1u);
    EXPECT_EQ(data, 64u) << "164 - 100";
    data = 0;
    EXPECT_EQ(queries->GetQueryData(handle, kQueryDataWait, &data), 1u);
    EXPECT_EQ(data, 64u);
}

// A wait that cannot trust the tag page (its marker damaged) is not taken for completion: the
// data are not read and the query stays pending; once the page reads back intact and the GPU
// has passed the tag the same wait answers with the data.
TEST(Gen4QueryProcessor, AWaitOnAnUntrustedTagPageLeavesTheQueryPending)
{
    QueryHalContext hal;
    ASSERT_EQ(hal.Make(7), 1u);
    CGen4QueryProcessor* queries = hal.Queries();
    const unsigned int handle = queries->CreateQuery(QUERY_TYPE_OCCLUSION);
    ASSERT_EQ(queries->BeginQuery(handle), 1u);
    ASSERT_EQ(queries->EndQuery(handle), 1u);
    uint64_t* block = hal.BlockMemory(handle);
    block[0] = 100;
    block[1] = 164;
    // The tag has to be handed over first. Otherwise the wait would answer 4 for a query in the
    // current batch and would not get as far as the tag page.
    hal.ResourceManager()->UpdateDispatchTagValue();
    STagPage* page =
        static_cast<STagPage*>(hal.ResourceManager()->GetResourceTracker()->GetLinearAddress());
    ASSERT_NE(page, nullptr);
    // Flipping one bit is enough to make the marker differ from kTagPageMarker.
    page->marker ^= 1;
    uint64_t data = 7;
    // Starts as success, so the 0 expected below can only have come from the call.
    RETVAL result = RETVAL_SUCCESS;
    {
        // The watch covers this one wait. Its callback does nothing, so the page stays damaged for
        // as long as the wait lasts.
        gfxtest::WaitWatch watch([] {});
        result = queries->GetQueryData(handle, kQueryDataWait, &data);
    }
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(data, 7u);
    // Both steps are needed before the second wait: the marker makes the page readable again, and
    // CompleteAll moves the completed tag past the query's.
    page->marker = kTagPageMarker;
    hal.CompleteAll();
    EXPECT_EQ(queries->GetQueryData(handle, kQueryDataWait, &data), 1u);
    EXPECT_EQ(data, 64u);
}

TEST(Gen4QueryProcessor, ACompletionQueryEndsWithItsTagAloneAndReadsTrue)
{
    QueryHalContext hal;
    ASSERT_EQ(hal.Make(3), 1u);
    CGen4QueryProcessor* queries = hal.Queries();
    const unsigned int handle = queries->CreateQuery(QUERY_TYPE_COMPLETION);
    const unsigned int start = hal.Transport()->GetWriteOffset();
    const PIPETAG tag = hal.ResourceManager()->GetPipelineTag();
    // There is no begin, and the query has no memory block. The end writes one pipe control, and
    // the answer later comes from comparing tags.
    ASSERT_EQ(queries->EndQuery(handle), 1u);
    const std::vector<uint32_t> dwords = hal.Committed(start);
    ASSERT_EQ(dwords.size(), 4u);
    ExpectPipeControl(dwords, 0, 1,
                      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(
                          hal.ResourceManager()->GetResourceTracker()->GetGraphicsAddress())));
    EXPECT_EQ(hal.Query(handle)->GetCompletionTag(), tag);

    // The result of this kind is a single byte, unlike the 64-bit values of the others.
    uint8_t done = 0;
    EXPECT_EQ(queries->GetQueryData(handle, kQueryDataPoll, &done), 0u);
    hal.CompleteAll();
    EXPECT_EQ(queries->GetQueryData(handle, kQueryDataPoll, &done), 1u);
    EXPECT_EQ(done, 1u);
}

TEST(Gen4QueryProcessor, AStatisticsQueryFlushesAndStoresTheSixteenRegistersToConsecutiveDwords)
{
    // Eight 64-bit counters, each read as two 32-bit halves with the low half first: 0x2310 and
    // 0x2314 form the first.
    const uint32_t registers[16] = {0x2310, 0x2314, 0x2318, 0x231C, 0x2320, 0x2324, 0x2328, 0x232C,
                                    0x2330, 0x2334, 0x2338, 0x233C, 0x2340, 0x2344, 0x2348, 0x234C};
    QueryHalContext hal;
    ASSERT_EQ(hal.Make(3), 1u);
    CGen4QueryProcessor* queries = hal.Queries();
    const unsigned int handle = queries->CreateQuery(QUERY_TYPE_PIPELINE_STATISTICS);
    const CPrivateQuery* query = hal.Query(handle);
    // Pass 0 is the begin and pass 1 the end, which differ only in the target offset and the
    // closing tag command.
    for (unsigned int end = 0; end < 2; ++end)
    {
        SCOPED_TRACE(end);
        const unsigned int start = hal.Transport()->GetWriteOffset();
        ASSERT_EQ(end ? queries->EndQuery(handle) : queries->BeginQuery(handle), 1u);
        const std::vector<uint32_t> dwords = hal.Committed(start);
        // One flush and 16 stores of three dwords make 49; the end has 53 with its tag command.
        ASSERT_EQ(dwords.size(), 1u + 16 * 3 + (end ? 4 : 0));
        EXPECT_EQ(dwords[0], kFlushDword);
        for (unsigned int i = 0; i < 16; ++i)
        {
            EXPECT_EQ(dwords[1 + 3 * i], kStoreRegisterHeader);
            EXPECT_EQ(dwords[2 + 3 * i] & ~3u, registers[i]);
            // The end copy starts at byte 64. Its last register lands at 64 + 60 = 124, the last
            // dword of the 128 bytes used.
            EXPECT_EQ(dwords[3 + 3 * i] & ~3u,
                      QueryHalContext::BlockAddress(query, end * 64 + 4 * i));
        }
    }
    // Eight counters: begin at u64 0-7, end at 8-15.
    uint64_t* block = hal.BlockMemory(handle);
    // Each counter gets a growth of its own, so mixed-up indexes show: counter 3 goes from 3000 to
    // 3010 and must read 10, while counter 4 must read 17.
    for (unsigned int i = 0; i < 8; ++i)
    {
        block[i] = 1000 * i;
        block[8 + i] = 1000 * i + i * i + 1;
    }
    hal.CompleteAll();
    uint64_t counters[8] = {};
    ASSERT_EQ(queries->GetQueryData(handle, kQueryDataPoll, counters), 1u);
    for (unsigned int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(counters[i], i * i + 1u) << i;
    }
}

TEST(Gen4QueryProcessor, StreamOutputQueriesCopyTheThreadCountersOrStoreTheFamilySevenRegisters)
{
    {
        SCOPED_TRACE("family 7: four register stores, end at 16");
        QueryHalContext hal;
        ASSERT_EQ(hal.Make(7), 1u);
        CGen4QueryProcessor* queries = hal.Queries();
        const unsigned int handle = queries->CreateQuery(QUERY_TYPE_STREAM_OUTPUT);
        const CPrivateQuery* query = hal.Query(handle);
        const unsigned int start = hal.Transport()->GetWriteOffset();
        ASSERT_EQ(queries->BeginQuery(handle), 1u);
        ASSERT_EQ(queries->EndQuery(handle), 1u);
        const std::vector<uint32_t> dwords = hal.Committed(start);
        // Begin and end each take one flush and four stores, 13 dwords; with the tag command that
        // makes 30.
        ASSERT_EQ(dwords.size(), 2 * (1 + 4 * 3) + 4u);
        // The pair at 0x2288 goes first. The reader takes the first 64-bit value as primitives
        // written and the second as primitives needed, so this order must match it.
        const uint32_t registers[4] = {0x2288, 0x228C, 0x2280, 0x2284};
        for (unsigned int end = 0; end < 2; ++end)
        {
            const size_t at = end * 13;
            EXPECT_EQ(dwords[at], kFlushDword);
            for (unsigned int i = 0; i < 4; ++i)
            {
                EXPECT_EQ(dwords[at + 2 + 3 * i] & ~3u, registers[i]);
                EXPECT_EQ(dwords[at + 3 + 3 * i] & ~3u,
                          QueryHalContext::BlockAddress(query, end * 16 + 4 * i));
            }
        }
    }
    // Families 3 to 6: a copy of the thread-counter buffer, end at 768; 24 threads fill the
    // 768 bytes, the one thread of family 3 has one entry of 32 bytes and nothing is read past
    // it.
    for (const unsigned int bytes : {768u, 32u})
    {
        SCOPED_TRACE(bytes);
        QueryHalContext hal;
        ASSERT_EQ(hal.Make(3), 1u);
        CGen4QueryProcessor* queries = hal.Queries();
        const unsigned int handle = queries->CreateQuery(QUERY_TYPE_STREAM_OUTPUT);
        const unsigned int start = hal.Transport()->GetWriteOffset();
        // The missing buffer must be noticed before anything is committed, the leading flush
        // included. Otherwise a refused begin would leave a stray command behind.
        EXPECT_EQ(queries->BeginQuery(handle), 2u) << "no thread-counter buffer recorded";
        EXPECT_EQ(hal.Transport()->GetWriteOffset(), start) << "nothing committed";

        hal.RecordThreadCounters(bytes);
        ASSERT_EQ(queries->BeginQuery(handle), 1u);
        ASSERT_EQ(queries->EndQuery(handle), 1u);
        const std::vector<uint32_t> dwords = hal.Committed(start);
        // One flush and a copy of six dwords on each side, then four for the tag: 18.
        ASSERT_EQ(dwords.size(), 2 * (1 + 6) + 4u);
        for (unsigned int end = 0; end < 2; ++end)
        {
            const size_t at = end * 7;
            EXPECT_EQ(dwords[at], kFlushDword);
            EXPECT_EQ(dwords[at + 1] >> 22, 0x50F00004u >> 22) << "source copy";
            EXPECT_EQ(dwords[at + 2] & 0xFFFFu, bytes) << "destination pitch";
            // The upper half is the height and the lower half the width in bytes, so 768 bytes
            // give 0x00010300 and 32 bytes give 0x00010020.
            EXPECT_EQ(dwords[at + 3], (1u << 16) | bytes) << "one row of the buffer's bytes";
            // The end copy goes to byte 768 even when only 32 bytes are copied, so the reader
            // finds it at the same place for either buffer size.
            EXPECT_EQ(dwords[at + 4], QueryHalContext::BlockAddress(hal.Query(handle), end * 768));
            EXPECT_EQ(dwords[at + 6], 0x40000u) << "from the thread counters";
            EXPECT_EQ(dwords[at + 5] & 0xFFFFu, bytes) << "source pitch";
        }
    }
}

// The readers of each family, fed block values worked out by hand.
TEST(Gen4QueryProcessor, EachFamilyReadsTimestampsAndStreamOutputItsWay)
{
    // Three fields that show which bits a family uses. Shifted right by 20 the value is
    // 0x12345300, which families 5 and 6 multiply by 250; shifted by 32 it is 0x12345, the answer
    // of family 7. Families 3 and 4 return it unchanged.
    const uint64_t stamp = (uint64_t(0x12345) << 32) | (uint64_t(0x300) << 20) | 0x7FFFF;
    struct Case
    {
        unsigned int family;
        uint64_t timestamp;
        uint64_t frequency; // 0xFFFF...: left as it was
    };
    // Device frequency word 1 = 400: families 3 and 4 report 400 * 1,000,000 / 4.
    const Case cases[] = {
        {3, stamp, 100000000u},
        {4, stamp, 100000000u},
        {5, ((stamp >> 20) * 250), ~uint64_t(0)},
        {6, ((stamp >> 20) * 250), ~uint64_t(0)},
        {7, 0x12345u, 1000000u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.family);
        QueryHalContext hal;
        ASSERT_EQ(hal.Make(c.family), 1u);
        CGen4QueryProcessor* queries = hal.Queries();
        // The 7 in word 0 must not influence any result. Only word 1 enters the frequency that
        // families 3 and 4 report, and family 7 answers 1,000,000 regardless.
        queries->SetDeviceFrequency(7, 400);

        const unsigned int timestamp = queries->CreateQuery(QUERY_TYPE_TIMESTAMP);
        hal.BlockMemory(timestamp)[0] = stamp;
        uint64_t value = 0;
        // The query has not been ended, so its completion tag is 0 and counts as passed. That lets
        // a poll read hand-written block values without any commands or tags.
        ASSERT_EQ(queries->GetQueryData(timestamp, kQueryDataPoll, &value), 1u);
        EXPECT_EQ(value, c.timestamp);

        const unsigned int disjoint = queries->CreateQuery(QUERY_TYPE_TIMESTAMP_DISJOINT);
        uint64_t* block = hal.BlockMemory(disjoint);
        for (const bool backwards : {false, true})
        {
            block[0] = 500;
            // Time must have moved forward: 500 to 501 is a good interval, while equal stamps
            // already count as disjoint.
            block[1] = backwards ? 500 : 501;
            SQueryTimestampDisjointData data;
            // Filled with ones because families 5 and 6 leave Frequency alone, which then still
            // reads as all ones. Disjoint is written in each family.
            std::memset(&data, 0xFF, sizeof(data));
            ASSERT_EQ(queries->GetQueryData(disjoint, kQueryDataPoll, &data), 1u);
            EXPECT_EQ(data.Frequency, c.frequency);
            EXPECT_EQ(data.Disjoint, backwards ? 1u : 0u);
        }

        const unsigned int streamed = queries->CreateQuery(QUERY_TYPE_STREAM_OUTPUT);
        block = hal.BlockMemory(streamed);
        SQueryStreamOutputData so = {};
        if (c.family == 7)
        {
            // Begin written, begin needed, end written, end needed: 17 - 10 = 7 and 31 - 20 = 11.
            const uint64_t words[4] = {10, 20, 17, 31};
            std::memcpy(block, words, sizeof(words));
            ASSERT_EQ(queries->GetQueryData(streamed, kQueryDataPoll, &so), 1u);
            EXPECT_EQ(so.PrimitivesWritten, 7u);
            EXPECT_EQ(so.PrimitivesNeeded, 11u);
        }
        else
        {
            // Entry j (32 bytes, 4 u64) begins at u64 4j, ends at u64 96 + 4j: written grows by
            // j, needed by 2j + 1, over 24 entries: 276 and 576. With a buffer of one entry
            // only entry 0 was copied: 0 and 1.
            for (unsigned int j = 0; j < 24; ++j)
            {
                block[4 * j] = 1000 + j;
                block[4 * j + 1] = 5000;
                block[96 + 4 * j] = 1000 + 2 * j;
                block[96 + 4 * j + 1] = 5000 + 2 * j + 1;
            }
            // The reader takes the number of entries from the recorded buffer, 768 / 32 = 24, so a
            // buffer must be recorded even though no copy is made here.
            hal.RecordThreadCounters(768);
            ASSERT_EQ(queries->GetQueryData(streamed, kQueryDataPoll, &so), 1u);
            EXPECT_EQ(so.PrimitivesWritten, 276u);
            EXPECT_EQ(so.PrimitivesNeeded, 576u);
            // The block still holds all 24 entries, so a reader that ignored the smaller buffer
            // would answer 276 and 576 again.
            hal.RecordThreadCounters(32);
            ASSERT_EQ(queries->GetQueryData(streamed, kQueryDataPoll, &so), 1u);
            EXPECT_EQ(so.PrimitivesWritten, 0u);
            EXPECT_EQ(so.PrimitivesNeeded, 1u);
        }
    }
}

TEST(Gen4QueryProcessor, TimestampsAreStoredInEveryFamily)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        QueryHalContext hal;
        ASSERT_EQ(hal.Make(family), 1u);
        CGen4QueryProcessor* queries = hal.Queries();
        // Pushes the tested block away from the start of its page. A command naming the page's
        // address instead of the block's would otherwise go unnoticed.
        queries->CreateQuery(QUERY_TYPE_OCCLUSION); // the block at the page's start
        const unsigned int handle = queries->CreateQuery(QUERY_TYPE_TIMESTAMP_DISJOINT);
        const unsigned int start = hal.Transport()->GetWriteOffset();
        const RETVAL begin = queries->BeginQuery(handle);
        std::vector<uint32_t> dwords = hal.Committed(start);
        ASSERT_EQ(begin, 1u);
        ASSERT_EQ(dwords.size(), 4u);
        ExpectPipeControl(dwords, 0, 3, QueryHalContext::BlockAddress(hal.Query(handle), 0));
        ASSERT_EQ(queries->EndQuery(handle), 1u);
        dwords = hal.Committed(start);
        // The begin store, the end store at byte 8 and the tag command, four dwords each.
        ASSERT_EQ(dwords.size(), 12u);
        ExpectPipeControl(dwords, 4, 3, QueryHalContext::BlockAddress(hal.Query(handle), 8));
    }
}

TEST(Gen4QueryProcessor, AQueryEndedBeforeAnyOtherWorkTakesTagOneNotTheNeverGivenTagZero)
{
    QueryHalContext hal;
    ASSERT_EQ(hal.Make(7, false), 1u); // no draw yet: the pipeline tag is 0
    ASSERT_EQ(hal.ResourceManager()->GetPipelineTag(), 0u);
    CGen4QueryProcessor* queries = hal.Queries();
    const unsigned int handle = queries->CreateQuery(QUERY_TYPE_COMPLETION);
    // The end has to move the pipeline from 0 to 1 before taking a tag, then on to 2. With tag 0
    // the query would read as finished at once.
    ASSERT_EQ(queries->EndQuery(handle), 1u);
    EXPECT_EQ(hal.Query(handle)->GetCompletionTag(), 1u);
    EXPECT_EQ(hal.ResourceManager()->GetPipelineTag(), 2u);
    uint8_t done = 0;
    EXPECT_EQ(queries->GetQueryData(handle, kQueryDataFlush, &done), 4u) << "not reported done";
    EXPECT_EQ(done, 0u);
}

TEST(Gen4QueryProcessor, OtherDriverModelsGetNoQueryCommandsOnlyTheTag)
{
    QueryHalContext hal;
    ASSERT_EQ(hal.MakeWithDriverModel(7, 2), 1u);
    CGen4QueryProcessor* queries = hal.Queries();
    const unsigned int handle = queries->CreateQuery(QUERY_TYPE_PIPELINE_STATISTICS);
    const unsigned int start = hal.Transport()->GetWriteOffset();
    // The begin still reports success, so a caller need not treat these driver models differently.
    // The end keeps its tag, so completion can still be followed.
    EXPECT_EQ(queries->BeginQuery(handle), 1u);
    EXPECT_EQ(hal.Transport()->GetWriteOffset(), start);
    const PIPETAG tag = hal.ResourceManager()->GetPipelineTag();
    EXPECT_EQ(queries->EndQuery(handle), 1u);
    EXPECT_EQ(hal.Transport()->GetWriteOffset(), start + kPipeControlBytes) << "the tag alone";
    EXPECT_EQ(hal.Query(handle)->GetCompletionTag(), tag);
}

TEST(Gen4QueryProcessor, ARefusedReservationIsAnsweredWithNothingChanged)
{
    QueryHalContext hal;
    ASSERT_EQ(hal.Make(7), 1u);
    CGen4QueryProcessor* queries = hal.Queries();
    const unsigned int handle = queries->CreateQuery(QUERY_TYPE_OCCLUSION);
    unsigned char* held = nullptr;
    // The transport holds one reservation at a time, so while this one is open the processor's own
    // requests for space fail.
    ASSERT_EQ(hal.Transport()->GetSpace(8, held), 1u); // someone else's reservation
    const PIPETAG tag = hal.ResourceManager()->GetPipelineTag();
    EXPECT_EQ(queries->BeginQuery(handle), 4u);
    EXPECT_EQ(queries->EndQuery(handle), 4u);
    EXPECT_EQ(hal.Transport()->GetReservedPointer(), held) << "the other reservation stands";
    EXPECT_EQ(hal.Transport()->GetReservedSize(), 8u);
    // The end must obtain its space before it takes a tag. Otherwise a refused end would use up a
    // tag that no command ever writes.
    EXPECT_EQ(hal.ResourceManager()->GetPipelineTag(), tag);
    EXPECT_EQ(hal.Query(handle)->GetCompletionTag(), 0u);
    // Closes the reservation so that the context is not torn down with it open.
    hal.Transport()->PutSpace(8);
}

TEST(Gen4QueryProcessor, StatisticsSettersGoToTheStateProcessor)
{
    QueryHalContext hal;
    ASSERT_EQ(hal.Make(7), 1u);
    // Drops the calls recorded while the context was being created, so the list below holds just
    // the two made here.
    hal.StateProcessor()->calls.clear();
    // The 2 shows that the state processor's answer is passed back unchanged rather than replaced
    // by success.
    EXPECT_EQ(hal.Queries()->SetStatisticsEnable(true), 2u) << "the double's answer";
    EXPECT_EQ(hal.Queries()->SetStatisticsMode(SStatisticsMode{3}), 2u);
    EXPECT_EQ(hal.StateProcessor()->calls,
              (std::vector<std::string>{"SetStatisticsEnable", "SetStatisticsMode"}));
}

TEST(Gen4QueryProcessor, CreatingAQueryUnderAllocationFailureFilesNothing)
{
    QueryHalContext hal;
    ASSERT_EQ(hal.Make(7), 1u);
    // One kind without a memory block and one with, so failures are also tried while a block is
    // being obtained.
    for (QUERY_TYPE type : {QUERY_TYPE_COMPLETION, QUERY_TYPE_PIPELINE_STATISTICS})
    {
        SCOPED_TRACE(type);
        // The count must be above zero: if no allocation had been made to fail, the checks inside
        // would have proved nothing about failure.
        EXPECT_GT(gfxtest::ForEachAllocationFailure(
                      [&](gfxtest::AllocFailurePoint& p)
                      {
                          CPrivateQueryProcessor* fresh = nullptr;
                          ASSERT_EQ(CPrivateQueryProcessor::Create(hal.context.p, fresh), 1u);
                          // Armed only after the processor exists, so the failure falls inside
                          // CreateQuery and not in the setup.
                          p.Arm();
                          const unsigned int handle = fresh->CreateQuery(type);
                          // True when the failure was actually triggered. In the run where it was
                          // not, creation succeeds and a new processor gives out 1 as its first
                          // handle.
                          if (p.Disarm())
                          {
                              EXPECT_EQ(handle, 0u);
                              EXPECT_EQ(fresh->GetQueryCount(), 0u);
                          }
                          else
                          {
                              EXPECT_EQ(handle, 1u);
                              EXPECT_EQ(fresh->GetQueryCount(), 1u);
                          }
                          // Runs after the failed attempts too, so the processor must also be
                          // destroyable when a creation has broken off halfway.
                          CPrivateQueryProcessor::Delete(fresh);
                      }),
                  0u);
    }
}
