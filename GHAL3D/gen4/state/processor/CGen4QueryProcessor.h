// CGen4QueryProcessor.h: GHAL3D::CGen4QueryProcessor, the query processor of core families 3
// and 4, and the classes derived from it: CGen5QueryProcessor (families 5 and 6) and
// CGen5_75QueryProcessor (family 7).
//
// Each query but a completion query owns a block of GPU-written memory; its begin writes the
// kind's command storing the begin values at block offset 0, its end the same command storing
// the end values at the kind's end offset, followed by the resource manager's tag command:
// that tag becomes the query's completion tag, and the data are read back once it completes.
//
//   kind                 block  begin                       end offset  data
//   0 completion             0  none (2)                    tag only    one byte 1
//   1 occlusion             16  pipe control, depth count   8           u64 end - begin
//   2 timestamp              8  none (2)                    0           u64 (family's reader)
//   3 timestamp disjoint    16  pipe control, timestamp     8           SQueryTimestampDisjoint
//   4 pipeline statistics 1664  flush + 16 register stores  64          eight u64 differences
//   5 stream output       1536  flush + blitter copy (768)  768         SQueryStreamOutputData
//                         (family 7: 32, flush + 4 register stores, end offset 16)
//
// The commands are written only for driver models 1 and 3; for any other the writers answer 1
// with nothing written, and only the tag command of an end is committed. A begin or end asks
// the command transport for the command's bytes (plus one pipe control for an end) and commits
// exactly what was written.
//
// The families differ in the stream-output block and commands, and in the readers of the
// timestamps: the virtual hooks after the interface's operations.
#pragma once

#include <cstdint>

#include "GHAL3D/api/CPrivateQueryProcessor.h"

namespace GHAL3D
{
class CPrivateQuery;
class CCommandProcessor;
class CSurfaceResource;

// GetQueryData modes: 0 polls (0 while the data are not there), 1 polls and asks for a flush
// (4) while they are not there, 2 waits for the GPU (and still asks for a flush while the
// query's end is in the command buffer being recorded).
constexpr QUERY_GETDATA_TYPE kQueryDataPoll = QUERY_GETDATA_TYPE(0);
constexpr QUERY_GETDATA_TYPE kQueryDataFlush = QUERY_GETDATA_TYPE(1);
constexpr QUERY_GETDATA_TYPE kQueryDataWait = QUERY_GETDATA_TYPE(2);

// The data of a timestamp-disjoint query: the rate of the timestamps in ticks per second and
// whether the counter went backwards or stood still (end not greater than begin).
struct SQueryTimestampDisjointData
{
    uint64_t Frequency;
    uint8_t Disjoint;
    uint8_t Reserved[7];
};
static_assert(sizeof(SQueryTimestampDisjointData) == 16, "timestamp-disjoint data");

// The data of a stream-output query.
struct SQueryStreamOutputData
{
    uint64_t PrimitivesWritten;
    uint64_t PrimitivesNeeded;
};
static_assert(sizeof(SQueryStreamOutputData) == 16, "stream-output data");

// The statistics registers, stored in this order to consecutive dwords: eight 64-bit counters
// as low and high halves.
constexpr unsigned int kPipelineStatisticsRegisterCount = 16;
extern const unsigned int GEN4_PIPELINE_STATS_MMIO_OFFSETS[kPipelineStatisticsRegisterCount];
// The family-7 stream-output registers: primitives written, then primitives needed.
constexpr unsigned int kStreamOutputRegisterCount = 4;
extern const unsigned int GEN5_75_SO_STATS_MMIO_OFFSETS[kStreamOutputRegisterCount];

class CGen4QueryProcessor : public CPrivateQueryProcessor
{
public:
    static constexpr unsigned int kQueryTypeCount = 6;
    static constexpr unsigned int kStreamOutputEntries = 24;
    static constexpr unsigned int kStreamOutputEntryBytes = 32;
    static constexpr unsigned int kStreamOutputCopyBytes =
        kStreamOutputEntries * kStreamOutputEntryBytes; // 768
    static constexpr unsigned int kFrequencyScale = 1000000;

    explicit CGen4QueryProcessor(CContext* context) : CPrivateQueryProcessor(context) {}
    ~CGen4QueryProcessor() override = default;

    // The layer's: the query table and the heap manager of the query blocks.
    RETVAL Initialize() override { return CPrivateQueryProcessor::Initialize(); }

    // ----- query operations -----

    // A query of the kind with its block, filed under a new handle; 0 for a kind beyond 5, a
    // query that cannot be made or no handle left.
    unsigned int CreateQuery(QUERY_TYPE type) override;
    // Releases the query (its block waits for the GPU in the heap manager); unknown handles
    // are ignored.
    void DeleteQuery(unsigned int handle) override;
    // 1 done (and 1 with nothing done for handle 0); 2 for an unknown handle, and for the
    // begin of a completion or timestamp query; otherwise the transport's answer (4 flush
    // first) or the command writer's.
    RETVAL BeginQuery(unsigned int handle) override;
    RETVAL EndQuery(unsigned int handle) override;
    // 1 with the data written to data; 4 flush first; 0 not ready; 2 for an unknown handle,
    // a null data pointer or a query without a readable block.
    RETVAL GetQueryData(unsigned int handle, QUERY_GETDATA_TYPE mode, void* data) override;
    // The state processor's setters of the same names; 2 without one.
    RETVAL SetStatisticsEnable(bool enable) override;
    RETVAL SetStatisticsMode(SStatisticsMode mode) override;

    // ----- family hooks -----

    // Bytes of the kind's block; 0 for a completion query and a kind beyond the table.
    virtual unsigned int GetQueryDataSize(QUERY_TYPE type) const;
    // The block offset where the kind's end values go.
    virtual unsigned int GetQueryEndOffset(QUERY_TYPE type) const;
    // Bytes of the kind's begin / end command (without the tag command).
    unsigned int GetQueryCommandSize(QUERY_TYPE type) const;
    virtual unsigned int GetOcclusionQueryCommandSize() const;
    virtual unsigned int GetTimestampQueryCommandSize() const;
    virtual unsigned int GetStatisticsQueryCommandSize() const;
    virtual unsigned int GetStreamOutputQueryCommandSize() const;
    // The kind's command for the block at the offset: 1 written (or nothing for a driver
    // model other than 1 and 3); 2 with nothing written when it cannot be.
    RETVAL SendQueryCommand(QUERY_TYPE type, unsigned char*& position, const CPrivateQuery& query,
                            unsigned int offset);
    virtual RETVAL SendOcclusionQueryCommand(unsigned char*& position, const CPrivateQuery& query,
                                             unsigned int offset);
    virtual RETVAL SendTimestampQueryCommand(unsigned char*& position, const CPrivateQuery& query,
                                             unsigned int offset);
    virtual RETVAL SendStatisticsQueryCommand(unsigned char*& position, const CPrivateQuery& query,
                                              unsigned int offset);
    virtual RETVAL SendStreamOutputQueryCommand(unsigned char*& position,
                                                const CPrivateQuery& query, unsigned int offset);
    // The kind's reader: the block's u64 values (as many as the block holds) into data.
    void ReadQueryData(QUERY_TYPE type, const uint64_t* block, void* data) const;
    virtual void ReadOcclusionQueryData(const uint64_t* block, void* data) const;
    virtual void ReadTimestampQueryData(const uint64_t* block, void* data) const;
    virtual void ReadTimestampDisjointQueryData(const uint64_t* block, void* data) const;
    virtual void ReadStatisticsQueryData(const uint64_t* block, void* data) const;
    virtual void ReadStreamOutputQueryData(const uint64_t* block, void* data) const;

protected:
    // Whether the context's driver model has the query commands (1 and 3).
    bool WritesQueryCommands() const;
    // The GPU address of the query's block plus the offset; null without a block.
    static const void* BlockAddress(const CPrivateQuery& query, unsigned int offset);
    // The cache flush before the register stores and copies (flush flags 0x2003C).
    RETVAL SendStatisticsFlush(unsigned char*& position) const;
    // One register store per register, to consecutive dwords from the address.
    RETVAL SendRegisterStores(unsigned char*& position, const unsigned int* registers,
                              unsigned int count, const void* address) const;
    // The rate word of the device frequency, as the families 3 and 4 report it.
    uint64_t TimestampFrequency() const;
    // The thread-counter buffer the state processor made and recorded in its contexts, and
    // the bytes of it the stream-output copy takes: its whole 32-byte entries, at most 24 of
    // them (a family with fewer threads writing stream output has a shorter buffer). Null and
    // 0 without one.
    const CSurfaceResource* StreamOutputCounters(unsigned int& bytes) const;

private:
    // Steps of a begin or an end: the reservation, the kind's command, for an end the tag
    // command with the completion tag, the commit of what was written.
    RETVAL RunQueryCommand(CPrivateQuery& query, bool end);
};

class CGen5QueryProcessor : public CGen4QueryProcessor
{
public:
    explicit CGen5QueryProcessor(CContext* context) : CGen4QueryProcessor(context) {}
    ~CGen5QueryProcessor() override = default;

    RETVAL Initialize() override { return CGen4QueryProcessor::Initialize(); }

    // (value >> 20) * 250.
    void ReadTimestampQueryData(const uint64_t* block, void* data) const override;
    // The disjoint flag only; the frequency is left as it was.
    void ReadTimestampDisjointQueryData(const uint64_t* block, void* data) const override;
};

class CGen5_75QueryProcessor : public CGen5QueryProcessor
{
public:
    static constexpr unsigned int kStreamOutputBlockSize = 32;
    static constexpr unsigned int kStreamOutputEndOffset = 16;

    explicit CGen5_75QueryProcessor(CContext* context) : CGen5QueryProcessor(context) {}
    ~CGen5_75QueryProcessor() override = default;

    RETVAL Initialize() override { return CGen5QueryProcessor::Initialize(); }

    unsigned int GetQueryDataSize(QUERY_TYPE type) const override;
    unsigned int GetQueryEndOffset(QUERY_TYPE type) const override;
    // The flush and the four stream-output register stores.
    unsigned int GetStreamOutputQueryCommandSize() const override;
    RETVAL SendStreamOutputQueryCommand(unsigned char*& position, const CPrivateQuery& query,
                                        unsigned int offset) override;
    // The high 32 bits.
    void ReadTimestampQueryData(const uint64_t* block, void* data) const override;
    // Frequency 1,000,000.
    void ReadTimestampDisjointQueryData(const uint64_t* block, void* data) const override;
    // (u64 2 - u64 0, u64 3 - u64 1).
    void ReadStreamOutputQueryData(const uint64_t* block, void* data) const override;
};
} // namespace GHAL3D
