// CPublicQueryProcessor.h: GHAL3D::CPublicQueryProcessor, the interface of the query processor,
// which keeps the GPU query objects.
#pragma once

#include <cstdint>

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

// The 32-bit word that selects the pipeline statistics the GPU counts.
struct SStatisticsMode
{
    uint32_t Mode;
};
static_assert(sizeof(SStatisticsMode) == 4, "statistics mode word");

class CPublicQueryProcessor : public tSTD::CObject<CAllocator>
{
public:
    ~CPublicQueryProcessor() override = default;

    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }
};
} // namespace GHAL3D
