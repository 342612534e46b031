// CPrivateQuery.cpp: creation of a query with its data block, its tag, and its release.
#include "GHAL3D/api/CPrivateQuery.h"

#include "GHAL3D/api/CGraphicsHeapManager.h"
#include "GHAL3D/api/CPrivateQueryProcessor.h"

namespace GHAL3D
{
// Manages the life of one query and of the heap block that receives its data. Create constructs
// the query and runs Initialize, which allocates a block unless the query only marks completion.
// SetCompletionTag copies the tag to the block, so it has to come before destruction for the block
// to carry it back to its manager.
RETVAL CPrivateQuery::Create(QUERY_TYPE type, unsigned int size, CPrivateQueryProcessor* owner,
                             CPrivateQuery*& out)
{
    out = nullptr;
    CPrivateQuery* query = new CPrivateQuery(owner, type, size);
    if (query == nullptr)
    {
        return RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    out = query;
    const RETVAL result = query->Initialize();
    if (!Succeeded(result))
    {
        delete query;
        out = nullptr;
    }
    return result;
}

void CPrivateQuery::Delete(CPrivateQuery*& query)
{
    if (query != nullptr)
    {
        // A count of 0 means no table ever acquired the query, so there is no reference for
        // Release to drop.
        if (query->GetRefCount() == 0)
        {
            delete query;
        }
        else
        {
            query->Release();
        }
    }
    query = nullptr;
}

CPrivateQuery::~CPrivateQuery()
{
    if (m_pGraphicsHeapBlock != nullptr)
    {
        CGraphicsHeapBlock* block = m_pGraphicsHeapBlock;
        m_pGraphicsHeapBlock = nullptr;
        // The manager is reached through the block itself, so giving it back does not depend on
        // the query processor pointer.
        block->Manager()->Free(block);
    }
    m_pQueryProcessor = nullptr;
}

RETVAL CPrivateQuery::Initialize()
{
    if (m_Type == QUERY_TYPE_COMPLETION)
    {
        return RETVAL_SUCCESS;
    }
    CGraphicsHeapManager* manager =
        m_pQueryProcessor != nullptr ? m_pQueryProcessor->GraphicsHeapManager() : nullptr;
    if (manager == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const RETVAL result = manager->Allocate(m_DataSize, kDataAlignment, m_pGraphicsHeapBlock);
    if (Succeeded(result))
    {
        return result;
    }
    return result | RETVAL_OUT_OF_VIDEO_MEMORY;
}

void CPrivateQuery::SetCompletionTag(PIPETAG tag)
{
    m_CompletionTag = tag;
    if (m_pGraphicsHeapBlock != nullptr)
    {
        m_pGraphicsHeapBlock->SetTag(tag);
    }
}

void CPrivateQuery::AbandonGraphicsHeapBlock()
{
    CGraphicsHeapBlock::Delete(m_pGraphicsHeapBlock);
}
} // namespace GHAL3D
