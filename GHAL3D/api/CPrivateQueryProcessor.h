// CPrivateQueryProcessor.h: GHAL3D::CPrivateQueryProcessor, the family-independent layer of the
// query processor: the back pointer to the context, the handle table of the queries, the
// graphics heap manager their data blocks come from (4096-byte pages of GPU-written private
// memory), the query enable and the locks, and the per-family factory (core families 3 and 4
// the Gen4 query processor, 5 and 6 the Gen5 one, 7 the family-7 one).
//
// Handle table: a query's handle is its index in the query array; index 0 holds null and is
// never handed out, so the first handle is 1. A handle comes from the array's free-index
// queue when it holds one (handles given back are reused oldest first), else from the
// high-water mark. The family's CreateQuery and DeleteQuery file and release queries through
// FileQuery and ReleaseQuery, which keep the count of live queries.
#pragma once

#include "GHAL3D/CPublicQueryProcessor.h"
#include "tSTD/CArray.h"

namespace GHAL3D
{
class CContext;
class CPrivateQuery;
class CGraphicsHeapManager;
class CPrivateCommandTransport;
class CPrivateResourceManager;
class CCommandProcessor;

class CPrivateQueryProcessor : public CPublicQueryProcessor
{
public:
    typedef tSTD::CArray<CPrivateQuery*, CAllocator> CQueryArray;

    // The family's query processor for the context, by the object convention; 2 with out
    // null for a family without one (and for a null context).
    static RETVAL Create(CContext* context, CPrivateQueryProcessor*& out);
    static void Delete(CPrivateQueryProcessor*& p);

    // The query array with its free-index queue; no element until Initialize.
    explicit CPrivateQueryProcessor(CContext* context);
    // Queries still filed lose their blocks without a tag test (the resource manager goes
    // before the query processor) and are released; then the heap manager and the array go.
    ~CPrivateQueryProcessor() override;

    // Gives the array room for 32 and its one element, index 0, null, with the high-water
    // mark at least 1; then the graphics heap manager over pages of private-resource type 2:
    // its result; 8 when the array gets no storage; 2 when already initialized.
    RETVAL Initialize() override;
    // Stores the flag, then the state processor's SetStatisticsEnable; 2 without one.
    RETVAL SetQueryEnable(bool enable) override;
    bool GetQueryEnable() const override { return m_QueryEnable; }
    // True without a live query (or without heap manager); else the heap manager's.
    bool Lock() override;
    bool Unlock() override;

    CContext* Context() const { return m_pContext; }
    CPrivateCommandTransport* CommandTransport() const;
    CPrivateResourceManager* ResourceManager() const;
    CCommandProcessor* CommandProcessor() const;
    CGraphicsHeapManager* GraphicsHeapManager() const { return m_pGraphicsHeapManager; }

    // Files the query under a new handle, taking the one reference and counting it: the
    // handle; 0 with nothing changed for null, a table that cannot grow, or no handle left.
    unsigned int FileQuery(CPrivateQuery* query);
    // The query of a handle; null for 0, a free or an unknown handle.
    CPrivateQuery* GetQuery(unsigned int handle) const;
    // Releases the query of a handle and frees the handle; false for 0, a free or an unknown
    // handle.
    bool ReleaseQuery(unsigned int handle);
    unsigned int GetQueryCount() const { return m_QueryCount; }
    const CQueryArray& QueryArray() const { return m_QueryArray; }

private:
    CContext* m_pContext;
    CQueryArray m_QueryArray;
    unsigned int m_QueryCount = 0;
    CGraphicsHeapManager* m_pGraphicsHeapManager = nullptr; // owned
    bool m_QueryEnable = false;
};
} // namespace GHAL3D
