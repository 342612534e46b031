// CGen4PrivateStateProcessorStreamVertexBufferIndex.cpp: the stream-vertex-buffer-index (SVBI)
// buffers of the stream-output buffers. Each geometry thread that may write stream output
// counts the elements it wrote into its own 32-bit counter of the SVBI buffer of the target
// buffer; the append offsets are brought up to date from those counters
// (CGen4PrivateStateProcessorStreamOutput.cpp).
//
// The table maps a stream-output buffer's resource to the surface-state handle of its SVBI
// buffer; the processor holds one reference on every SVBI buffer state it filed, given back
// when the stream-output buffer's state is deleted or, for whatever is left, at Finalize.
//
// Every sync or send of a draw's state makes the SVBI buffers of that draw the resource
// manager's active ones, which the primitive then stamps with its pipeline tag: a later append
// (or a draw of what stream output wrote) waits for that tag before it reads a counter.
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateResourceManager.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"

namespace GHAL3D
{
namespace
{
// The counters are single 32-bit components.
constexpr SURFACE_FORMAT kCounterFormat = static_cast<SURFACE_FORMAT>(27);
constexpr unsigned int kCounterBytes = 4;
constexpr unsigned int kStreamOutputSlots = 4;
} // namespace

RETVAL CGen4PrivateStateProcessor::CreateStreamVertexBufferIndexResource(CSurfaceState* buffer)
{
    CResource* target = buffer != nullptr ? buffer->GetResource() : nullptr;
    unsigned int handle = 0;
    if (target == nullptr || m_StreamVertexBufferIndexResources.Get(target, handle))
    {
        return RETVAL_SUCCESS;
    }
    const unsigned int threads = GetMaxNumOfThreadsWritingToSO();
    CBufferState* counters = nullptr;
    RETVAL result =
        CreatePrivateBuffer(threads * kCounterBytes, kCounterFormat, threads, counters, handle);
    if (Succeeded(result) && !m_StreamVertexBufferIndexResources.Add(target, handle))
    {
        result = RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    if (!Succeeded(result))
    {
        if (handle != 0)
        {
            DeleteSurfaceState(handle);
        }
        CBufferState::Delete(counters);
        return result;
    }
    ++m_StreamVertexBufferIndexCount;
    // The processor's reference stays with the filed state: found again through its handle.
    return result;
}

unsigned int
CGen4PrivateStateProcessor::GetStreamVertexBufferIndexResourceHandle(CResource* resource)
{
    unsigned int handle = 0;
    if (resource == nullptr || !m_StreamVertexBufferIndexResources.Get(resource, handle))
    {
        return 0;
    }
    return handle;
}

void CGen4PrivateStateProcessor::DeleteStreamVertexBufferIndexResource(CSurfaceState* buffer)
{
    if (buffer == nullptr || buffer->GetSurfaceType() != SURFACE_TYPE_STREAM_BUFFER)
    {
        return;
    }
    CResource* target = buffer->GetResource();
    unsigned int handle = 0;
    if (target == nullptr || !m_StreamVertexBufferIndexResources.Remove(target, handle))
    {
        return;
    }
    --m_StreamVertexBufferIndexCount;
    CSurfaceState* counters = GetSurfaceState(handle);
    if (counters != nullptr)
    {
        counters->Acquire(); // held across the handle's deletion
    }
    DeleteSurfaceState(handle);
    if (counters == nullptr)
    {
        return;
    }
    // Only the processor's own reference (and the one just taken) left: nothing but the GPU
    // may still use the counters, so their memory waits for its last use.
    CPrivateResource* memory = dynamic_cast<CPrivateResource*>(counters->GetResource());
    CPrivateResourceManager* manager = ResourceManager();
    if (counters->GetRefCount() == 2 && memory != nullptr && manager != nullptr)
    {
        memory->Acquire();
        if (!manager->DeferDelete(memory))
        {
            CPrivateResource::Delete(memory);
        }
    }
    counters->Release();
    counters->Release();
}

void CGen4PrivateStateProcessor::ReleaseStreamVertexBufferIndexResources()
{
    // Front entries are taken one at a time, so the walk never sees a changed bucket list.
    const unsigned int buckets = m_StreamVertexBufferIndexResources.GetBucketCount();
    for (unsigned int b = 0; b < buckets; ++b)
    {
        for (;;)
        {
            auto* list = m_StreamVertexBufferIndexResources.GetBucket(b);
            if (list == nullptr || list->IsEmpty())
            {
                break;
            }
            CResource* target = (*list->Begin())->GetHashKey().GetKey();
            unsigned int handle = 0;
            if (!m_StreamVertexBufferIndexResources.Remove(target, handle))
            {
                break;
            }
            CSurfaceState* counters = GetSurfaceState(handle);
            if (counters != nullptr)
            {
                counters->Acquire();
                DeleteSurfaceState(handle);
                counters->Release();
                counters->Release();
            }
        }
    }
    m_StreamVertexBufferIndexCount = 0;
}

void CGen4PrivateStateProcessor::SetStreamVertexBufferIndicesActive()
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    CGen4PrivateResourceManager* manager =
        dynamic_cast<CGen4PrivateResourceManager*>(ResourceManager());
    if (context == nullptr || manager == nullptr)
    {
        return;
    }
    for (unsigned int slot = 0; slot < kStreamOutputSlots; ++slot)
    {
        const CSurfaceState* counters =
            GetSurfaceState(context->Public.streamOutputBufferIndexBuffers[slot]);
        CPrivateResource* memory = counters != nullptr
                                       ? dynamic_cast<CPrivateResource*>(counters->GetResource())
                                       : nullptr;
        manager->SetActiveStreamBufferIndex(slot, memory);
    }
}

RETVAL CGen4PrivateStateProcessor::SyncState(unsigned char*& buffer)
{
    const RETVAL result = CGen4PublicStateProcessor::SyncState(buffer);
    if (result == RETVAL_SUCCESS)
    {
        ActivateDrawStreamVertexBufferIndices();
    }
    return result;
}

RETVAL CGen4PrivateStateProcessor::SendState(unsigned char*& buffer)
{
    const RETVAL result = CGen4PublicStateProcessor::SendState(buffer);
    if (result == RETVAL_SUCCESS)
    {
        ActivateDrawStreamVertexBufferIndices();
    }
    return result;
}

void CGen4PrivateStateProcessor::ActivateDrawStreamVertexBufferIndices()
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context != nullptr && IsStreamOutputBound(*context))
    {
        SetStreamVertexBufferIndicesActive();
        return;
    }
    // A draw without stream output counts into no SVBI buffer: none stays active to take its
    // tag.
    if (CGen4PrivateResourceManager* manager =
            dynamic_cast<CGen4PrivateResourceManager*>(ResourceManager()))
    {
        for (unsigned int slot = 0; slot < kStreamOutputSlots; ++slot)
        {
            manager->SetActiveStreamBufferIndex(slot, nullptr);
        }
    }
}
} // namespace GHAL3D
