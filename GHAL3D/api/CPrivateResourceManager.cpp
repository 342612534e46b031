// CPrivateResourceManager.cpp: the tag page and tag tests, the tag commands, deferred deletion
// and the bound stream resources.
#include "GHAL3D/api/CPrivateResourceManager.h"

#include "GHAL3D/CContext.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/api/CCommandProcessor.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "tSTD/Log.h"

namespace GHAL3D
{
namespace
{
// The GPU writes the page behind the CPU's back: every read goes to memory.
uint64_t ReadPageWord(const uint64_t& word)
{
    // The atomic load also keeps the compiler from reusing an earlier value in the spin loop of
    // WaitOnTagComplete, and acquire order keeps later reads from moving ahead of it.
    return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}

void WritePageWord(uint64_t& word, uint64_t value)
{
    // Release order makes earlier writes visible before this one. Initialize relies on that:
    // whoever sees the marker also sees the completed tag written before it.
    __atomic_store_n(&word, value, __ATOMIC_RELEASE);
}

// Null when any link from the context to its command processor is missing, so callers need just
// one check.
CCommandProcessor* CommandProcessorOf(const CContext* context)
{
    if (context == nullptr || context->CommandTransport() == nullptr)
    {
        return nullptr;
    }
    return context->CommandTransport()->CommandProcessor();
}
} // namespace

RETVAL CPrivateResourceManager::Create(CContext* context, CPrivateResourceManager*& out)
{
    return CreateContextInterface(&SInterfaceFactoryTable::resourceManager, context, out);
}

void CPrivateResourceManager::Delete(CPrivateResourceManager*& p)
{
    DeleteObject(p);
}

CPrivateResourceManager::CPrivateResourceManager(CContext* context) : m_pContext(context) {}

CPrivateResourceManager::~CPrivateResourceManager()
{
    if (m_pResourceTracker != nullptr)
    {
        // Pairs with the long-term read lock that Initialize leaves on the page.
        m_pResourceTracker->Unlock();
    }
    m_TagPageValid = false;
    CPrivateResource::Delete(m_pResourceTracker);
    for (CPrivateResource*& entry : m_pActiveVertexBuffers)
    {
        CPrivateResource::Delete(entry);
    }
    CPrivateResource::Delete(m_pActiveIndexBuffer);
    for (CPrivateResource*& entry : m_pActiveConstantBuffers)
    {
        CPrivateResource::Delete(entry);
    }
    // Has to come before the list is deleted, because the list holds the references that
    // DeferDelete took over. There is no new command buffer here, hence no stamp.
    ReleaseDeferredResources(false, 0);
    tSTD::SafeDelete(m_pDeferredDeleteList);
    m_pContext = nullptr;
}

RETVAL CPrivateResourceManager::Initialize()
{
    RETVAL result = CPublicResourceManager::Initialize();
    if (!Succeeded(result))
    {
        return result;
    }
    if (m_pResourceTracker != nullptr || m_pDeferredDeleteList != nullptr)
    {
        return RETVAL_UNSUPPORTED; // already initialised: a second page would be lost
    }
    // Type 2 together with the final true selects a pipe-control page, the kind that comes with a
    // graphics address for the GPU to write to.
    result = CPrivateResource::Create(this, PRIVATE_RESOURCE_TYPE_GPU_WRITTEN, sizeof(STagPage),
                                      0x10000, m_pResourceTracker, true);
    if (!Succeeded(result))
    {
        return result;
    }
    STagPage* page = static_cast<STagPage*>(m_pResourceTracker->Lock(kLockWrite));
    if (page == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // Completed tag 0 opens the window at its start: once the pipeline tag has reached 3, tags 1
    // to 3 are outstanding until the GPU stores something. The marker follows last, so an intact
    // marker implies an initialised tag.
    WritePageWord(page->lastCompletedTag, 0);
    WritePageWord(page->marker, kTagPageMarker);
    m_pResourceTracker->Unlock();
    m_TagPageValid = true;
    // The returned address is not needed, since TrustedTagPage takes it from GetLinearAddress.
    m_pResourceTracker->Lock(kLockRead);

    m_pDeferredDeleteList = new CResourceList;
    if (m_pDeferredDeleteList == nullptr)
    {
        return RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    return result;
}

unsigned int CPrivateResourceManager::GetPipelineTagSize() const
{
    const CCommandProcessor* processor = CommandProcessorOf(m_pContext);
    return processor != nullptr ? processor->GetPipelineControlSize() : 0;
}

// Runs again for every look at the page, so a marker damaged after initialisation is noticed at
// the next test and not only at the start.
const STagPage* CPrivateResourceManager::TrustedTagPage() const
{
    if (m_pResourceTracker == nullptr || !m_TagPageValid)
    {
        return nullptr;
    }
    const STagPage* page = static_cast<const STagPage*>(m_pResourceTracker->GetLinearAddress());
    if (page == nullptr || ReadPageWord(page->marker) != kTagPageMarker)
    {
        return nullptr;
    }
    return page;
}

// With pipeline tag 7 and completed tag 4, tags 5, 6 and 7 are incomplete. Tag 4 equals the start
// of the window and is complete; for tag 3 the difference 3 - 4 wraps to 2^64 - 1, which exceeds 7
// - 4 = 3, so it is complete too. Tag 8 is answered before the page is read.
bool CPrivateResourceManager::IsTagComplete(PIPETAG tag) const
{
    if (tag == 0 || tag > m_PipelineTag)
    {
        return true;
    }
    const STagPage* page = TrustedTagPage();
    return page != nullptr &&
           IsOutsideWindow(tag, ReadPageWord(page->lastCompletedTag), m_PipelineTag);
}

// Compares the two CPU-side counters and never touches the page. With dispatch tag 5 and pipeline
// tag 7, tag 5 is dispatched, 6 and 7 are not, and 8 is, because 8 - 5 = 3 exceeds 2.
bool CPrivateResourceManager::IsTagDispatched(PIPETAG tag) const
{
    return IsOutsideWindow(tag, m_DispatchTag, m_PipelineTag);
}

RETVAL CPrivateResourceManager::WaitOnTagComplete(PIPETAG tag) const
{
    // Read once, so the upper end of the window stays fixed for the whole wait. If the tag's
    // command still sits in a command buffer nobody flushes, the completed tag cannot reach it and
    // the loop does not end.
    const PIPETAG pipelineTag = m_PipelineTag;
    if (tag == 0 || tag > pipelineTag)
    {
        return RETVAL_SUCCESS;
    }
    for (;;)
    {
        const STagPage* page = TrustedTagPage();
        if (page == nullptr)
        {
            return RETVAL_UNSUPPORTED;
        }
        if (IsOutsideWindow(tag, ReadPageWord(page->lastCompletedTag), pipelineTag))
        {
            return RETVAL_SUCCESS;
        }
        tSTD::Pause();
    }
}

RETVAL CPrivateResourceManager::SendPipelineTag(unsigned char*& position, bool flag2)
{
    return SendPipelineTag(position, g_cInitFlushType.With(2, flag2));
}

RETVAL CPrivateResourceManager::SendPipelineTag(unsigned char*& position, bool flag2, bool flag5)
{
    return SendPipelineTag(position, g_cInitFlushType.With(2, flag2).With(5, flag5));
}

RETVAL CPrivateResourceManager::SendPipelineTag(unsigned char*& position, bool flag2, bool flag5,
                                                bool flag3)
{
    return SendPipelineTag(position, g_cInitFlushType.With(2, flag2).With(5, flag5).With(3, flag3));
}

// Writes the current pipeline tag but does not advance it. The caller has to call
// UpdatePipelineTag afterwards, or later work would share a tag that may already read as complete.
RETVAL CPrivateResourceManager::SendPipelineTag(unsigned char*& position, FLUSH_TYPE flush)
{
    CCommandProcessor* processor = CommandProcessorOf(m_pContext);
    if (processor == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    if (processor->GetPipelineControlSize() == 0)
    {
        return RETVAL_FAILED;
    }
    if (m_pResourceTracker == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // The page's graphics address serves unchanged as the target because lastCompletedTag lies at
    // offset 0.
    return processor->SendPipelineControl(position, flush, PIPELINE_OPERATION_WRITE_IMMEDIATE,
                                          m_PipelineTag, m_pResourceTracker->GetGraphicsAddress(),
                                          0);
}

void CPrivateResourceManager::UpdateTagValues(GMMTAG tag)
{
    if (m_pResourceTracker != nullptr)
    {
        m_pResourceTracker->SetTag(tag);
    }
    // With pipeline tag 9 the window becomes (9, 9], which is empty, so every tag counts as
    // dispatched until UpdatePipelineTag makes 10.
    m_DispatchTag = m_PipelineTag;
    DeleteDeferredResources(tag);
}

void CPrivateResourceManager::DeleteDeferredResources(GMMTAG tag)
{
    ReleaseDeferredResources(true, tag);
}

void CPrivateResourceManager::ReleaseDeferredResources(bool stamp, GMMTAG tag)
{
    if (m_pDeferredDeleteList == nullptr)
    {
        return;
    }
    while (!m_pDeferredDeleteList->IsEmpty())
    {
        CPrivateResource* resource = *m_pDeferredDeleteList->Begin();
        // The node goes first and the resource after it, so the list never holds a pointer to a
        // released resource. The stamp must precede Delete, which may destroy the object.
        m_pDeferredDeleteList->Remove(m_pDeferredDeleteList->Begin());
        if (stamp)
        {
            resource->SetTag(tag);
        }
        CPrivateResource::Delete(resource);
    }
}

// Each entry is released once, so a resource deferred twice needs two references behind it. Before
// Initialize has made the list the answer is false as well.
bool CPrivateResourceManager::DeferDelete(CPrivateResource* resource)
{
    if (resource == nullptr || m_pDeferredDeleteList == nullptr)
    {
        return false;
    }
    return m_pDeferredDeleteList->Add(resource);
}

void CPrivateResourceManager::SetActiveVertexBuffer(unsigned int index, CPrivateResource* resource)
{
    if (index < kVertexBufferCount)
    {
        MoveReference(m_pActiveVertexBuffers[index], resource);
    }
}

void CPrivateResourceManager::SetActiveIndexBuffer(CPrivateResource* resource)
{
    MoveReference(m_pActiveIndexBuffer, resource);
}

void CPrivateResourceManager::SetActiveConstantBuffer(unsigned int slot, CPrivateResource* resource)
{
    if (slot < kConstantBufferCount)
    {
        MoveReference(m_pActiveConstantBuffers[slot], resource);
    }
}

// Null means either an empty binding or an index out of range; the two cannot be told apart here.
CPrivateResource* CPrivateResourceManager::GetActiveVertexBuffer(unsigned int index) const
{
    return index < kVertexBufferCount ? m_pActiveVertexBuffers[index] : nullptr;
}

CPrivateResource* CPrivateResourceManager::GetActiveConstantBuffer(unsigned int slot) const
{
    return slot < kConstantBufferCount ? m_pActiveConstantBuffers[slot] : nullptr;
}
} // namespace GHAL3D
