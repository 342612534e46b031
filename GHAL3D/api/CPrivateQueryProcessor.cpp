// CPrivateQueryProcessor.cpp: the factory of the query processor, its handle table, its heap
// manager, the query enable and the locks.
#include "GHAL3D/api/CPrivateQueryProcessor.h"

#include "GHAL3D/CContext.h"
#include "GHAL3D/api/CGraphicsHeapManager.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivateQuery.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"

namespace GHAL3D
{
namespace
{
// Hands out numeric handles for queries and owns the heap manager that their data blocks come
// from. Initialize must succeed before queries are created, since it prepares the array and that
// manager. FileQuery and ReleaseQuery are counterparts that keep the array, the free-index queue
// and the live count in step. Lock and Unlock read that count to decide whether the heap manager
// is involved at all.
constexpr unsigned int kInitialElements = 1; // index 0, never a query
} // namespace

RETVAL CPrivateQueryProcessor::Create(CContext* context, CPrivateQueryProcessor*& out)
{
    return CreateContextInterface(&SInterfaceFactoryTable::queryProcessor, context, out);
}

void CPrivateQueryProcessor::Delete(CPrivateQueryProcessor*& p)
{
    DeleteObject(p);
}

// The array starts with its free-index queue only; Initialize gives it its storage (room for
// 32) and element 0, so a failed allocation shows as Initialize's result.
CPrivateQueryProcessor::CPrivateQueryProcessor(CContext* context)
    : m_pContext(context), m_QueryArray(0)
{
}

CPrivateQueryProcessor::~CPrivateQueryProcessor()
{
    for (unsigned int handle = 1; handle < m_QueryArray.GetSize(); ++handle)
    {
        CPrivateQuery* query = m_QueryArray.GetElement(handle);
        if (query != nullptr)
        {
            m_QueryArray.SetElement(handle, nullptr);
            // This has to come before Delete, because the query's destructor would otherwise hand
            // a block it still holds to the heap manager's Free. The manager itself is deleted
            // only after this loop.
            query->AbandonGraphicsHeapBlock();
            CPrivateQuery::Delete(query);
        }
    }
    m_QueryCount = 0;
    CGraphicsHeapManager::Delete(m_pGraphicsHeapManager);
    m_pContext = nullptr;
    m_QueryArray.Delete();
}

RETVAL CPrivateQueryProcessor::Initialize()
{
    const RETVAL result = CPublicQueryProcessor::Initialize();
    if (!Succeeded(result))
    {
        return result;
    }
    if (m_pGraphicsHeapManager != nullptr)
    {
        return RETVAL_UNSUPPORTED; // a second manager would lose the first and its blocks
    }
    // An earlier attempt may have created the array and then failed further down, so it is created
    // only while it is empty.
    if (m_QueryArray.GetSize() == 0)
    {
        m_QueryArray.CreateArray(kInitialElements);
    }
    if (m_QueryArray.GetMaxSize() == 0 || m_QueryArray.GetSize() == 0)
    {
        return RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    m_QueryArray.SetElement(0, nullptr);
    // FileQuery takes new handles from this mark, so raising it to 1 keeps index 0 out of use. A
    // mark that is already higher is left alone.
    if (m_QueryArray.GetHighWaterMark() < 1)
    {
        m_QueryArray.SetHighWaterMark(1);
    }
    CPrivateResourceManager* resourceManager = ResourceManager();
    if (resourceManager == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    return CGraphicsHeapManager::Create(resourceManager, PRIVATE_RESOURCE_TYPE_GPU_WRITTEN,
                                        m_pGraphicsHeapManager);
}

RETVAL CPrivateQueryProcessor::SetQueryEnable(bool enable)
{
    // The flag is kept even when there is no state processor to pass it to, so GetQueryEnable
    // reports the last value asked for, whatever this call answers.
    m_QueryEnable = enable;
    if (m_pContext == nullptr || m_pContext->StateProcessor() == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    return m_pContext->StateProcessor()->SetStatisticsEnable(enable);
}

bool CPrivateQueryProcessor::Lock()
{
    if (m_QueryCount == 0 || m_pGraphicsHeapManager == nullptr)
    {
        return true;
    }
    return m_pGraphicsHeapManager->Lock();
}

bool CPrivateQueryProcessor::Unlock()
{
    if (m_QueryCount == 0 || m_pGraphicsHeapManager == nullptr)
    {
        return true;
    }
    return m_pGraphicsHeapManager->Unlock();
}

CPrivateCommandTransport* CPrivateQueryProcessor::CommandTransport() const
{
    return m_pContext != nullptr ? m_pContext->CommandTransport() : nullptr;
}

CPrivateResourceManager* CPrivateQueryProcessor::ResourceManager() const
{
    return m_pContext != nullptr ? m_pContext->ResourceManager() : nullptr;
}

CCommandProcessor* CPrivateQueryProcessor::CommandProcessor() const
{
    CPrivateCommandTransport* transport = CommandTransport();
    return transport != nullptr ? transport->CommandProcessor() : nullptr;
}

unsigned int CPrivateQueryProcessor::FileQuery(CPrivateQuery* query)
{
    if (query == nullptr)
    {
        return 0;
    }
    CQueryArray::CFreeIndexQueue* queue = m_QueryArray.GetFreeIndexQueue();
    // Remembered now because Pop may empty the queue, and the failure path below must still know
    // where the handle came from.
    const bool reused = queue != nullptr && !queue->IsEmpty();
    unsigned int handle;
    if (reused)
    {
        // If handles 1, 2 and 3 are filed and then 2 and 1 are released in that order, the next
        // two queries get 2 and then 1.
        handle = queue->Pop();
    }
    else
    {
        handle = m_QueryArray.GetHighWaterMark();
        if (handle == 0)
        {
            handle = 1;
        }
        // An array holding this index would need 2^32 elements, a size that wraps to 0 in an
        // unsigned int.
        if (handle == 0xFFFFFFFFu)
        {
            return 0;
        }
    }
    if (!m_QueryArray.SetElement(handle, query))
    {
        if (reused)
        {
            // Back at the oldest end, where it came from; its node is the one just pooled.
            queue->Add(queue->End(), handle);
        }
        return 0;
    }
    // Reference and count are taken only once the table holds the query, so a failed filing leaves
    // both as they were. The count goes from 0 to 1 for a new query, which makes a later
    // CPrivateQuery::Delete release it instead of deleting it directly.
    query->Acquire();
    ++m_QueryCount;
    return handle;
}

CPrivateQuery* CPrivateQueryProcessor::GetQuery(unsigned int handle) const
{
    return handle == 0 ? nullptr : m_QueryArray.GetElement(handle);
}

bool CPrivateQueryProcessor::ReleaseQuery(unsigned int handle)
{
    CPrivateQuery* query = GetQuery(handle);
    // A second release of the same handle stops here, since its entry is already null. Otherwise
    // the handle would be queued twice and could be given to two queries.
    if (query == nullptr)
    {
        return false;
    }
    m_QueryArray.SetElement(handle, nullptr);
    CQueryArray::CFreeIndexQueue* queue = m_QueryArray.GetFreeIndexQueue();
    if (queue != nullptr)
    {
        // Without a node the handle is not reused; new handles then come from the mark.
        queue->Push(handle);
    }
    --m_QueryCount;
    // Only this local pointer is nulled. The table entry was cleared above, before the query could
    // be destroyed, so no lookup finds it afterwards.
    CPrivateQuery::Delete(query);
    return true;
}
} // namespace GHAL3D
