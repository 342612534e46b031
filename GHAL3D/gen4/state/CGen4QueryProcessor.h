// CGen4QueryProcessor.h: GHAL3D::CGen4QueryProcessor, the query processor of core families 3
// and 4, and the classes derived from it: CGen5QueryProcessor (families 5 and 6) and
// CGen5_75QueryProcessor (family 7).
//
// They add no state of their own to the family-independent layer (the query table, its heap
// manager, the query enable and the locks): the families differ only in how they write and
// read their queries. Initialize is the layer's. The query operations are not built yet: no
// query is created (handle 0), the others answer 2 and DeleteQuery does nothing.
#pragma once

#include "GHAL3D/api/CPrivateQueryProcessor.h"

namespace GHAL3D
{
class CGen4QueryProcessor : public CPrivateQueryProcessor
{
public:
    explicit CGen4QueryProcessor(CContext* context) : CPrivateQueryProcessor(context) {}
    ~CGen4QueryProcessor() override = default;

    // The layer's: the query table and the heap manager of the query blocks.
    RETVAL Initialize() override { return CPrivateQueryProcessor::Initialize(); }

    // ----- query operations (not built yet) -----

    unsigned int CreateQuery(QUERY_TYPE) override { return 0; }
    void DeleteQuery(unsigned int) override {}
    RETVAL BeginQuery(unsigned int) override { return RETVAL_UNSUPPORTED; }
    RETVAL EndQuery(unsigned int) override { return RETVAL_UNSUPPORTED; }
    RETVAL GetQueryData(unsigned int, QUERY_GETDATA_TYPE, void*) override
    {
        return RETVAL_UNSUPPORTED;
    }
    RETVAL SetStatisticsEnable(bool) override { return RETVAL_UNSUPPORTED; }
    RETVAL SetStatisticsMode(SStatisticsMode) override { return RETVAL_UNSUPPORTED; }
};

class CGen5QueryProcessor : public CGen4QueryProcessor
{
public:
    explicit CGen5QueryProcessor(CContext* context) : CGen4QueryProcessor(context) {}
    ~CGen5QueryProcessor() override = default;

    RETVAL Initialize() override { return CGen4QueryProcessor::Initialize(); }
};

class CGen5_75QueryProcessor : public CGen5QueryProcessor
{
public:
    explicit CGen5_75QueryProcessor(CContext* context) : CGen5QueryProcessor(context) {}
    ~CGen5_75QueryProcessor() override = default;

    RETVAL Initialize() override { return CGen5QueryProcessor::Initialize(); }
};
} // namespace GHAL3D
