// CGen4QueryProcessor.cpp: the queries of the Gen4 families: creation and deletion, the begin
// and end commands, the read-back of their data, and the family variants.
#include "GHAL3D/gen4/state/processor/CGen4QueryProcessor.h"

#include <cstring>

#include "GHAL3D/CContext.h"
#include "GHAL3D/CResource.h"
#include "GHAL3D/SStateProcessorContext.h"
#include "GHAL3D/api/CCommandProcessor.h"
#include "GHAL3D/api/CGraphicsHeapManager.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivateQuery.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"

namespace GHAL3D
{
// Entry i is stored to dword i of the block, so each pair must stay low half first for the reader
// to see a 64-bit counter. Counter 3, for example, comes from 0x2328 and 0x232C and is read as u64
// 3 at byte 24.
const unsigned int GEN4_PIPELINE_STATS_MMIO_OFFSETS[kPipelineStatisticsRegisterCount] = {
    0x2310, 0x2314, 0x2318, 0x231C, 0x2320, 0x2324, 0x2328, 0x232C,
    0x2330, 0x2334, 0x2338, 0x233C, 0x2340, 0x2344, 0x2348, 0x234C,
};
// The order is not ascending: the first pair lands in u64 0 and is read as primitives written, the
// second in u64 1 as primitives needed. Sorting the list would swap the two results.
const unsigned int GEN5_75_SO_STATS_MMIO_OFFSETS[kStreamOutputRegisterCount] = {0x2288, 0x228C,
                                                                                0x2280, 0x2284};

namespace
{
// Sixteen 32-bit registers make eight 64-bit counters; this must stay half of
// kPipelineStatisticsRegisterCount.
constexpr unsigned int kStatisticsCounters = 8;

// The flush before register stores and copies: flags 2 to 5 and 17 (0x2003C).
constexpr FLUSH_TYPE kStatisticsFlush = g_cInitPipelineFlush;
// The flags come from a shared constant, so a change to it stops the build here instead of
// silently altering the flush. Bits 2 to 5 give 0x3C and bit 17 gives 0x20000.
static_assert(kStatisticsFlush.Flags == 0x2003Cu, "statistics flush flags");

// Copies the value byte by byte, so the caller's buffer needs no particular alignment. The type of
// the argument fixes how much is written: a uint8_t writes one byte, the array of eight counters
// 64. That is why callers cast to an explicit width.
template <class T> void Store(void* data, const T& value)
{
    std::memcpy(data, &value, sizeof(value));
}
} // namespace

// ----- handles -----

unsigned int CGen4QueryProcessor::CreateQuery(QUERY_TYPE type)
{
    // The unsigned cast lets one comparison reject negative values as well as values past the last
    // kind.
    if (static_cast<unsigned int>(type) >= kQueryTypeCount)
    {
        return 0;
    }
    CPrivateQuery* query = nullptr;
    // The size comes from a virtual call, so family 7 gets its 32-byte stream-output block here
    // without overriding the creation.
    if (!Succeeded(CPrivateQuery::Create(type, GetQueryDataSize(type), this, query)))
    {
        return 0;
    }
    const unsigned int handle = FileQuery(query);
    if (handle == 0)
    {
        CPrivateQuery::Delete(query); // never filed: destroyed at once
    }
    return handle;
}

void CGen4QueryProcessor::DeleteQuery(unsigned int handle)
{
    ReleaseQuery(handle);
}

// ----- begin and end -----

RETVAL CGen4QueryProcessor::BeginQuery(unsigned int handle)
{
    // Handle 0 is what CreateQuery answers on failure, so beginning such a query does nothing and
    // still succeeds. EndQuery treats it the same way.
    if (handle == 0)
    {
        return RETVAL_SUCCESS;
    }
    CPrivateQuery* query = GetQuery(handle);
    if (query == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    switch (query->GetQueryType())
    {
    case QUERY_TYPE_OCCLUSION:
    case QUERY_TYPE_TIMESTAMP_DISJOINT:
    case QUERY_TYPE_PIPELINE_STATISTICS:
    case QUERY_TYPE_STREAM_OUTPUT:
        return RunQueryCommand(*query, false);
    default: // completion, timestamp: nothing to begin
        return RETVAL_UNSUPPORTED;
    }
}

RETVAL CGen4QueryProcessor::EndQuery(unsigned int handle)
{
    if (handle == 0)
    {
        return RETVAL_SUCCESS;
    }
    CPrivateQuery* query = GetQuery(handle);
    // Unlike a begin, an end accepts each of the six kinds: a timestamp writes its single value
    // here, and a completion query consists of nothing but the tag.
    if (query == nullptr || static_cast<unsigned int>(query->GetQueryType()) >= kQueryTypeCount)
    {
        return RETVAL_UNSUPPORTED;
    }
    return RunQueryCommand(*query, true);
}

// Reserves the largest size the step can need, lets the writers advance a cursor through it, then
// gives back the rest. The kind's command and the tag share one reservation, so a refusal by the
// transport leaves neither of them written.
RETVAL CGen4QueryProcessor::RunQueryCommand(CPrivateQuery& query, bool end)
{
    CPrivateCommandTransport* transport = CommandTransport();
    CCommandProcessor* commands = CommandProcessor();
    CPrivateResourceManager* tags = ResourceManager();
    // The kinds' command writers use the command processor without testing it again, so this check
    // is their precondition. The resource manager is required for a begin too, although only an
    // end uses it.
    if (transport == nullptr || commands == nullptr || tags == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const QUERY_TYPE type = query.GetQueryType();
    const bool completion = type == QUERY_TYPE_COMPLETION;
    // The size ignores the driver model, so it is an upper bound: under a model without query
    // commands the kind's part of it stays unused.
    unsigned int size = completion ? 0 : GetQueryCommandSize(type);
    if (end)
    {
        size += commands->GetPipelineControlSize();
    }
    unsigned char* start = nullptr;
    const RETVAL space = transport->GetSpace(size, start);
    if (!Succeeded(space))
    {
        return space; // nothing reserved
    }
    // The writers take this cursor by reference and move it past what they emit; start stays put
    // so that the written length can be computed at the end.
    unsigned char* position = start;
    RETVAL result = RETVAL_SUCCESS;
    if (!completion)
    {
        // A failure is kept in result and does not return at once. An end still has to send its
        // tag and the reservation still has to be settled; a stream-output end without a counter
        // buffer, for instance, answers RETVAL_UNSUPPORTED but is stamped all the same.
        result = SendQueryCommand(type, position, query, end ? GetQueryEndOffset(type) : 0);
    }
    if (end)
    {
        // Tag 0 means "never handed out" and reads as complete: a query ended before any other
        // work was stamped takes the next tag instead.
        if (tags->GetPipelineTag() == 0)
        {
            tags->UpdatePipelineTag();
        }
        // The tag follows the kind's end command in the stream, since its completion is what tells
        // GetQueryData that the values can be read. The query must take the current tag before the
        // update below moves on to the next, or it would wait for later work.
        tags->SendPipelineTag(position, false);
        query.SetCompletionTag(tags->GetPipelineTag());
        tags->UpdatePipelineTag();
    }
    // Only what was written is committed: a writer that wrote nothing leaves no stale bytes.
    const unsigned int written = static_cast<unsigned int>(position - start);
    // PutSpace receives the unused bytes, not the written ones. If an occlusion end reserves two
    // pipe controls and the driver model skips the depth count, one pipe control's worth goes
    // back. The comparison keeps the unsigned subtraction from wrapping.
    transport->PutSpace(size > written ? size - written : 0);
    return result;
}

// ----- sizes and commands -----

unsigned int CGen4QueryProcessor::GetQueryDataSize(QUERY_TYPE type) const
{
    // The table is indexed by the query kind, so its order must follow the enumeration. Each block
    // must hold the begin values and the end values at GetQueryEndOffset: for stream output 2 *
    // 768 = 1536, for occlusion two u64 values.
    static const unsigned int kSizes[kQueryTypeCount] = {0, 16, 8, 16, 1664, 1536};
    const unsigned int index = static_cast<unsigned int>(type);
    return index < kQueryTypeCount ? kSizes[index] : 0;
}

// The end values follow directly after the begin values, so the offset equals the bytes a begin
// stores. The readers depend on it: offset 8 is u64 1, 64 is u64 8 and 768 is u64 96. A timestamp
// has no begin value, so its end goes to 0.
unsigned int CGen4QueryProcessor::GetQueryEndOffset(QUERY_TYPE type) const
{
    switch (type)
    {
    case QUERY_TYPE_OCCLUSION:
    case QUERY_TYPE_TIMESTAMP_DISJOINT:
        return 8;
    case QUERY_TYPE_PIPELINE_STATISTICS:
        return kPipelineStatisticsRegisterCount * sizeof(uint32_t); // 64
    case QUERY_TYPE_STREAM_OUTPUT:
        return kStreamOutputCopyBytes; // 768
    default:
        return 0;
    }
}

// These sizes must cover whatever the matching Send method emits, because RunQueryCommand reserves
// by them before anything is written. A command added to a writer needs its bytes added to the
// size hook too.
unsigned int CGen4QueryProcessor::GetQueryCommandSize(QUERY_TYPE type) const
{
    switch (type)
    {
    case QUERY_TYPE_OCCLUSION:
        return GetOcclusionQueryCommandSize();
    case QUERY_TYPE_TIMESTAMP:
    case QUERY_TYPE_TIMESTAMP_DISJOINT:
        return GetTimestampQueryCommandSize();
    case QUERY_TYPE_PIPELINE_STATISTICS:
        return GetStatisticsQueryCommandSize();
    case QUERY_TYPE_STREAM_OUTPUT:
        return GetStreamOutputQueryCommandSize();
    default:
        return 0;
    }
}

unsigned int CGen4QueryProcessor::GetOcclusionQueryCommandSize() const
{
    const CCommandProcessor* commands = CommandProcessor();
    return commands != nullptr ? commands->GetPipelineControlSize() : 0;
}

unsigned int CGen4QueryProcessor::GetTimestampQueryCommandSize() const
{
    // A timestamp is also written by a single pipe control, so the occlusion size serves for both.
    return GetOcclusionQueryCommandSize();
}

unsigned int CGen4QueryProcessor::GetStatisticsQueryCommandSize() const
{
    const CCommandProcessor* commands = CommandProcessor();
    // One flush and sixteen register stores, the same sequence SendStatisticsQueryCommand emits.
    return commands != nullptr
               ? commands->GetFlushSize() +
                     kPipelineStatisticsRegisterCount * commands->GetStoreRegisterToMemorySize()
               : 0;
}

unsigned int CGen4QueryProcessor::GetStreamOutputQueryCommandSize() const
{
    const CCommandProcessor* commands = CommandProcessor();
    return commands != nullptr ? commands->GetFlushSize() + commands->GetSrcCopyBltSize() : 0;
}

RETVAL CGen4QueryProcessor::SendQueryCommand(QUERY_TYPE type, unsigned char*& position,
                                             const CPrivateQuery& query, unsigned int offset)
{
    switch (type)
    {
    case QUERY_TYPE_OCCLUSION:
        return SendOcclusionQueryCommand(position, query, offset);
    case QUERY_TYPE_TIMESTAMP:
    case QUERY_TYPE_TIMESTAMP_DISJOINT:
        return SendTimestampQueryCommand(position, query, offset);
    case QUERY_TYPE_PIPELINE_STATISTICS:
        return SendStatisticsQueryCommand(position, query, offset);
    case QUERY_TYPE_STREAM_OUTPUT:
        return SendStreamOutputQueryCommand(position, query, offset);
    default:
        return RETVAL_UNSUPPORTED;
    }
}

bool CGen4QueryProcessor::WritesQueryCommands() const
{
    // Without a context the model counts as 0, which fails the test below, so no query commands
    // are written.
    const unsigned int model =
        Context() != nullptr ? static_cast<unsigned int>(Context()->DriverModel()) : 0;
    return model == 1 || model == 3;
}

const void* CGen4QueryProcessor::BlockAddress(const CPrivateQuery& query, unsigned int offset)
{
    const CGraphicsHeapBlock* block = query.GetGraphicsHeapBlock();
    // Tested before the offset is added; otherwise a missing block with offset 8 would give
    // address 8 instead of null.
    if (block == nullptr)
    {
        return nullptr;
    }
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(block->GetGraphicsAddress()) +
                                         offset);
}

RETVAL CGen4QueryProcessor::SendOcclusionQueryCommand(unsigned char*& position,
                                                      const CPrivateQuery& query,
                                                      unsigned int offset)
{
    // Success with the cursor unmoved is a normal outcome: RunQueryCommand then returns the
    // reserved bytes of this command, and an end still sends its tag.
    if (!WritesQueryCommands())
    {
        return RETVAL_SUCCESS;
    }
    return CommandProcessor()->SendPipelineControl(position, g_cInitFlushType,
                                                   PIPELINE_OPERATION_WRITE_DEPTH_COUNT,
                                                   BlockAddress(query, offset), 0);
}

RETVAL CGen4QueryProcessor::SendTimestampQueryCommand(unsigned char*& position,
                                                      const CPrivateQuery& query,
                                                      unsigned int offset)
{
    if (!WritesQueryCommands())
    {
        return RETVAL_SUCCESS;
    }
    return CommandProcessor()->SendPipelineControl(position, g_cInitFlushType,
                                                   PIPELINE_OPERATION_WRITE_TIMESTAMP, 0,
                                                   BlockAddress(query, 0), offset);
}

RETVAL CGen4QueryProcessor::SendStatisticsFlush(unsigned char*& position) const
{
    return CommandProcessor()->SendFlush(position, kStatisticsFlush);
}

RETVAL CGen4QueryProcessor::SendRegisterStores(unsigned char*& position,
                                               const unsigned int* registers, unsigned int count,
                                               const void* address) const
{
    RETVAL result = RETVAL_SUCCESS;
    for (unsigned int i = 0; i < count; ++i)
    {
        // Each register fills one dword, so register 5 goes to the address plus 20 bytes.
        const void* to = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(address) +
                                                       i * sizeof(uint32_t));
        result = CommandProcessor()->SendStoreRegisterToMemory(position, to, registers[i]);
    }
    return result;
}

RETVAL CGen4QueryProcessor::SendStatisticsQueryCommand(unsigned char*& position,
                                                       const CPrivateQuery& query,
                                                       unsigned int offset)
{
    if (!WritesQueryCommands())
    {
        return RETVAL_SUCCESS;
    }
    SendStatisticsFlush(position);
    // A begin fills bytes 0 to 63 of the block and an end bytes 64 to 127, one dword per register.
    return SendRegisterStores(position, GEN4_PIPELINE_STATS_MMIO_OFFSETS,
                              kPipelineStatisticsRegisterCount, BlockAddress(query, offset));
}

RETVAL CGen4QueryProcessor::SendStreamOutputQueryCommand(unsigned char*& position,
                                                         const CPrivateQuery& query,
                                                         unsigned int offset)
{
    if (!WritesQueryCommands())
    {
        return RETVAL_SUCCESS;
    }
    unsigned int bytes = 0;
    const CSurfaceResource* counters = StreamOutputCounters(bytes);
    // The counters are looked up before the flush is sent, so that this answer leaves the cursor
    // where it was.
    if (counters == nullptr)
    {
        return RETVAL_UNSUPPORTED; // nothing written
    }
    SendStatisticsFlush(position);
    // Never past the counters: the copy takes the entries the buffer has.
    return CommandProcessor()->SendSrcCopyBlt(position, bytes, counters->GetGraphicsAddress(),
                                              bytes, BlockAddress(query, offset), bytes);
}

// Finds the counter buffer through the context's state processor and works out how much of it to
// copy. The writer uses both results, the reader only the byte count, so the two agree as long as
// the buffer keeps its size between the commands and the read-back.
const CSurfaceResource* CGen4QueryProcessor::StreamOutputCounters(unsigned int& bytes) const
{
    bytes = 0;
    const CPrivateStateProcessor* sp = Context() != nullptr ? Context()->StateProcessor() : nullptr;
    const SStateProcessorContext* block = sp != nullptr ? sp->StateProcessorContext() : nullptr;
    const CSurfaceResource* counters =
        block != nullptr ? sp->GetSurfaceStateResource(block->streamOutputStatisticsBuffer)
                         : nullptr;
    const CBufferResource* buffer = AsBufferResource(counters);
    const unsigned int size = buffer != nullptr ? buffer->GetSize() : 0;
    // The size is first capped at 768 and then rounded down to whole 32-byte entries: a buffer of
    // 100 bytes gives 96, one of 1000 gives 768, and one of 20 gives 0, which counts as having no
    // counters.
    bytes = (size < kStreamOutputCopyBytes ? size : kStreamOutputCopyBytes) /
            kStreamOutputEntryBytes * kStreamOutputEntryBytes;
    return bytes != 0 ? counters : nullptr;
}

// ----- data -----

RETVAL CGen4QueryProcessor::GetQueryData(unsigned int handle, QUERY_GETDATA_TYPE mode, void* data)
{
    const CPrivateQuery* query = GetQuery(handle);
    CPrivateResourceManager* tags = ResourceManager();
    if (query == nullptr || data == nullptr || tags == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const bool flush = mode == kQueryDataFlush || mode == kQueryDataWait;
    const PIPETAG tag = query->GetCompletionTag();
    // This test must come before the wait: a tag in a batch not yet submitted cannot complete, so
    // waiting for it here would be pointless. Both the flush and the wait mode ask the caller to
    // flush first, while a poll just reports that the data are not ready.
    if (!tags->IsTagDispatched(tag))
    {
        return flush ? RETVAL_FLUSH : RETVAL_FAILED; // still in the batch being recorded
    }
    // A wait that could not trust the tag page (2) says nothing of the GPU: the query stays
    // pending and reports no data, as an incomplete tag does.
    if (mode == kQueryDataWait && !Succeeded(tags->WaitOnTagComplete(tag)))
    {
        return RETVAL_FAILED;
    }
    // Also reached after a successful wait, so data are read only once the tag itself reports
    // completion, whichever mode was asked for.
    if (!tags->IsTagComplete(tag))
    {
        return mode == kQueryDataFlush ? RETVAL_FLUSH : RETVAL_FAILED;
    }
    const QUERY_TYPE type = query->GetQueryType();
    // Handled before the block is looked up, because a completion query has a data size of 0 and
    // its answer is simply that the tag completed.
    if (type == QUERY_TYPE_COMPLETION)
    {
        Store(data, uint8_t(1));
        return RETVAL_SUCCESS;
    }
    const CGraphicsHeapBlock* block = query->GetGraphicsHeapBlock();
    // This is the CPU's view of the block whose graphics address the commands were given.
    const void* memory = block != nullptr ? block->GetLinearAddress() : nullptr;
    if (memory == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // The block is 64-byte aligned in its page: its u64 values are read in place.
    ReadQueryData(type, static_cast<const uint64_t*>(memory), data);
    return RETVAL_SUCCESS;
}

void CGen4QueryProcessor::ReadQueryData(QUERY_TYPE type, const uint64_t* block, void* data) const
{
    switch (type)
    {
    case QUERY_TYPE_OCCLUSION:
        ReadOcclusionQueryData(block, data);
        break;
    case QUERY_TYPE_TIMESTAMP:
        ReadTimestampQueryData(block, data);
        break;
    case QUERY_TYPE_TIMESTAMP_DISJOINT:
        ReadTimestampDisjointQueryData(block, data);
        break;
    case QUERY_TYPE_PIPELINE_STATISTICS:
        ReadStatisticsQueryData(block, data);
        break;
    case QUERY_TYPE_STREAM_OUTPUT:
        ReadStreamOutputQueryData(block, data);
        break;
    default:
        break;
    }
}

void CGen4QueryProcessor::ReadOcclusionQueryData(const uint64_t* block, void* data) const
{
    // The unsigned subtraction stays right if the counter wraps between begin and end: from 2^64 -
    // 2 to 3 it gives 5.
    Store(data, uint64_t(block[1] - block[0]));
}

void CGen4QueryProcessor::ReadTimestampQueryData(const uint64_t* block, void* data) const
{
    Store(data, block[0]);
}

uint64_t CGen4QueryProcessor::TimestampFrequency() const
{
    // The word is widened to 64 bits before the multiplication, which would pass 32 bits for any
    // word above 4294. Dividing last keeps the fraction: a word of 50 gives 12,500,000 and a word
    // of 3 gives 750,000, where dividing first would give 0.
    return uint64_t(GetDeviceFrequency(1)) * kFrequencyScale / 4;
}

void CGen4QueryProcessor::ReadTimestampDisjointQueryData(const uint64_t* block, void* data) const
{
    // Zeroing the structure also clears its reserved bytes, since all 16 bytes are copied to the
    // caller.
    SQueryTimestampDisjointData result = {};
    result.Frequency = TimestampFrequency();
    result.Disjoint = block[1] <= block[0] ? 1 : 0;
    Store(data, result);
}

void CGen4QueryProcessor::ReadStatisticsQueryData(const uint64_t* block, void* data) const
{
    uint64_t counters[kStatisticsCounters];
    for (unsigned int i = 0; i < kStatisticsCounters; ++i)
    {
        // The end counters start at u64 8, which is byte 64, the end offset of this kind. The
        // index step and that offset must change together.
        counters[i] = block[kStatisticsCounters + i] - block[i];
    }
    Store(data, counters);
}

void CGen4QueryProcessor::ReadStreamOutputQueryData(const uint64_t* block, void* data) const
{
    constexpr unsigned int kEntryWords = kStreamOutputEntryBytes / sizeof(uint64_t);
    constexpr unsigned int kEndWord = kStreamOutputCopyBytes / sizeof(uint64_t);
    // Only the entries the copies filled: the rest of the block was never written.
    unsigned int bytes = 0;
    // Called for the byte count alone; the returned buffer is not needed, as the values are read
    // from the query's own block.
    StreamOutputCounters(bytes);
    const unsigned int entries = bytes / kStreamOutputEntryBytes;
    SQueryStreamOutputData result = {};
    for (unsigned int entry = 0; entry < entries; ++entry)
    {
        // An entry spans four u64 values and the end copy starts at u64 96, so entry 2 begins at
        // u64 8 and ends at u64 104.
        const uint64_t* begin = block + entry * kEntryWords;
        const uint64_t* end = begin + kEndWord;
        // The first two u64 values of an entry are its written and needed counts. The differences
        // are summed over the entries, so two entries that wrote 10 and 5 primitives report 15.
        result.PrimitivesWritten += end[0] - begin[0];
        result.PrimitivesNeeded += end[1] - begin[1];
    }
    Store(data, result);
}

// ----- state processor -----

RETVAL CGen4QueryProcessor::SetStatisticsEnable(bool enable)
{
    CPrivateStateProcessor* sp = Context() != nullptr ? Context()->StateProcessor() : nullptr;
    return sp != nullptr ? sp->SetStatisticsEnable(enable) : RETVAL_UNSUPPORTED;
}

RETVAL CGen4QueryProcessor::SetStatisticsMode(SStatisticsMode mode)
{
    CPrivateStateProcessor* sp = Context() != nullptr ? Context()->StateProcessor() : nullptr;
    return sp != nullptr ? sp->SetStatisticsMode(mode) : RETVAL_UNSUPPORTED;
}

// ----- families 5 and 6 -----

void CGen5QueryProcessor::ReadTimestampQueryData(const uint64_t* block, void* data) const
{
    // The shift drops the low 20 bits, so values advance in steps of 250: a raw 5,242,880 is 5 *
    // 2^20 and gives 1250. After the shift at most 44 bits remain, so the product fits in 64 bits.
    Store(data, uint64_t((block[0] >> 20) * 250));
}

void CGen5QueryProcessor::ReadTimestampDisjointQueryData(const uint64_t* block, void* data) const
{
    const uint8_t disjoint = block[1] <= block[0] ? 1 : 0;
    // Copies a single byte to offset 8 instead of storing the whole structure, so a caller that
    // needs a frequency must fill that field itself.
    std::memcpy(static_cast<unsigned char*>(data) + offsetof(SQueryTimestampDisjointData, Disjoint),
                &disjoint, sizeof(disjoint));
}

// ----- family 7 -----

unsigned int CGen5_75QueryProcessor::GetQueryDataSize(QUERY_TYPE type) const
{
    // Four 32-bit registers take 16 bytes per snapshot, so begin and end together need 32. The
    // other kinds keep the inherited sizes.
    return type == QUERY_TYPE_STREAM_OUTPUT ? kStreamOutputBlockSize
                                            : CGen5QueryProcessor::GetQueryDataSize(type);
}

unsigned int CGen5_75QueryProcessor::GetQueryEndOffset(QUERY_TYPE type) const
{
    return type == QUERY_TYPE_STREAM_OUTPUT ? kStreamOutputEndOffset
                                            : CGen5QueryProcessor::GetQueryEndOffset(type);
}

unsigned int CGen5_75QueryProcessor::GetStreamOutputQueryCommandSize() const
{
    // This override belongs with the writer below: it counts a flush and four register stores in
    // place of the inherited blitter copy.
    const CCommandProcessor* commands = CommandProcessor();
    return commands != nullptr
               ? commands->GetFlushSize() +
                     kStreamOutputRegisterCount * commands->GetStoreRegisterToMemorySize()
               : 0;
}

RETVAL CGen5_75QueryProcessor::SendStreamOutputQueryCommand(unsigned char*& position,
                                                            const CPrivateQuery& query,
                                                            unsigned int offset)
{
    if (!WritesQueryCommands())
    {
        return RETVAL_SUCCESS;
    }
    // The counts come straight from registers, so no counter buffer is looked up, and its absence
    // does not make this command unsupported as it does in the base class.
    SendStatisticsFlush(position);
    return SendRegisterStores(position, GEN5_75_SO_STATS_MMIO_OFFSETS, kStreamOutputRegisterCount,
                              BlockAddress(query, offset));
}

void CGen5_75QueryProcessor::ReadTimestampQueryData(const uint64_t* block, void* data) const
{
    // A raw value of 0x0000000500000007 is reported as 5.
    Store(data, uint64_t(block[0] >> 32));
}

void CGen5_75QueryProcessor::ReadTimestampDisjointQueryData(const uint64_t* block, void* data) const
{
    SQueryTimestampDisjointData result = {};
    // The rate is a constant here and does not depend on the device frequency the base class
    // reads.
    result.Frequency = kFrequencyScale;
    result.Disjoint = block[1] <= block[0] ? 1 : 0;
    Store(data, result);
}

void CGen5_75QueryProcessor::ReadStreamOutputQueryData(const uint64_t* block, void* data) const
{
    SQueryStreamOutputData result = {};
    // The block holds two snapshots of two counters, begin in u64 0 and 1, end in u64 2 and 3.
    // With the values 100, 120, 130 and 160 the result is 30 written and 40 needed; there are no
    // entries to sum.
    result.PrimitivesWritten = block[2] - block[0];
    result.PrimitivesNeeded = block[3] - block[1];
    Store(data, result);
}
} // namespace GHAL3D
