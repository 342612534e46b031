// CPublicQueryProcessor.h: GHAL3D::CPublicQueryProcessor, the interface of the query processor,
// which keeps the GPU query objects, and GHAL3D::CPublicQuery, the interface of one query.
//
// A query is created by kind and named by an unsigned handle (0 is never handed out); it is
// begun and ended around GPU work and its data read back once the GPU has written it. Each
// query but a completion query owns a block of GPU-visible memory that the GPU writes, and
// the pipeline tag of the command that completes it tells when the data are there. The
// family's query processor implements the query operations; the generation-independent layer
// keeps the handle table, the graphics heap of the blocks, the query enable and the locks.
#pragma once

#include <cstdint>

#include "GHAL3D/PipelineTag.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
// The kinds of query; the same numbering indexes the state processor's query buffers.
enum QUERY_TYPE : uint32_t
{
    QUERY_TYPE_COMPLETION = 0,
    QUERY_TYPE_OCCLUSION = 1,
    QUERY_TYPE_TIMESTAMP = 2,
    QUERY_TYPE_TIMESTAMP_DISJOINT = 3,
    QUERY_TYPE_PIPELINE_STATISTICS = 4,
    QUERY_TYPE_STREAM_OUTPUT = 5,
};
// How GetQueryData treats data that are not there yet; the family's query processor gives
// the values their meaning.
enum QUERY_GETDATA_TYPE : unsigned int;

// The 32-bit word that selects the pipeline statistics the GPU counts.
struct SStatisticsMode
{
    uint32_t Mode;
};
static_assert(sizeof(SStatisticsMode) == 4, "statistics mode word");

class CGraphicsHeapBlock;

class CPublicQuery : public tSTD::CObject<CAllocator>
{
public:
    ~CPublicQuery() override = default;

    virtual QUERY_TYPE GetQueryType() const = 0;
    // Stamps the query (and its block) with the pipeline tag of the command that completes it.
    virtual void SetCompletionTag(PIPETAG tag) = 0;
    virtual PIPETAG GetCompletionTag() const = 0;
    // The query's data in GPU memory; null for a completion query.
    virtual CGraphicsHeapBlock* GetGraphicsHeapBlock() const = 0;
};

class CPublicQueryProcessor : public tSTD::CObject<CAllocator>
{
public:
    ~CPublicQueryProcessor() override = default;

    // A new query of the kind: its handle, 0 on failure.
    virtual unsigned int CreateQuery(QUERY_TYPE type) = 0;
    virtual void DeleteQuery(unsigned int handle) = 0;
    virtual RETVAL BeginQuery(unsigned int handle) = 0;
    virtual RETVAL EndQuery(unsigned int handle) = 0;
    virtual RETVAL GetQueryData(unsigned int handle, QUERY_GETDATA_TYPE mode, void* data) = 0;
    virtual RETVAL SetQueryEnable(bool enable) = 0;
    virtual bool GetQueryEnable() const = 0;
    virtual RETVAL SetStatisticsEnable(bool enable) = 0;
    virtual RETVAL SetStatisticsMode(SStatisticsMode mode) = 0;
    // Lock or unlock the GPU memory the queries write; true on success.
    virtual bool Lock() = 0;
    virtual bool Unlock() = 0;
    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }

    // The device frequency as two words (0 until set); the family's query processor reads
    // the second when it reports the timestamp frequency.
    void SetDeviceFrequency(unsigned int first, unsigned int second)
    {
        m_DeviceFrequency[0] = first;
        m_DeviceFrequency[1] = second;
    }
    // Word 0 or 1; 0 for any other index.
    unsigned int GetDeviceFrequency(unsigned int word) const
    {
        return word < 2 ? m_DeviceFrequency[word] : 0;
    }

private:
    unsigned int m_DeviceFrequency[2] = {0, 0};
};
} // namespace GHAL3D
