// CPrivateVertexFetchStream.cpp: the vertex-fetch stream's factory, its copies of vertex and
// index data, their binding and unbinding, and what it gives back under memory pressure.
#include "GHAL3D/api/CPrivateVertexFetchStream.h"

#include <cstdint>

#include "GHAL3D/CContext.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/api/CResourceStreamManager.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"

namespace GHAL3D
{
namespace
{
// Size of the resources each stream is created with. Copy compares requests with m_StreamSizes,
// not with this constant, so m_StreamSizes must not start above it, or a request could exceed the
// real resources without growing them.
constexpr unsigned int kInitialStreamSize = 4096;
// Growth step of a stream; the rounding in Copy divides and multiplies, so it must not be 0.
constexpr unsigned int kStreamGranule = 4096;
constexpr unsigned int kCopyAlignment = 64;
} // namespace

RETVAL CPrivateVertexFetchStream::Create(CContext* context, CPrivateVertexFetchStream*& out)
{
    return CreateContextInterface(&SInterfaceFactoryTable::vertexFetchStream, context, out);
}

void CPrivateVertexFetchStream::Delete(CPrivateVertexFetchStream*& p)
{
    DeleteObject(p);
}

CPrivateVertexFetchStream::~CPrivateVertexFetchStream()
{
    // The streams are owned, so they go with this object. Entries that a failed Initialize never
    // reached are still null and are passed to Delete as well.
    for (CResourceStreamManager*& stream : m_pStreams)
    {
        CResourceStreamManager::Delete(stream);
    }
    m_pContext = nullptr;
}

RETVAL CPrivateVertexFetchStream::Initialize()
{
    RETVAL result = CPublicVertexFetchStream::Initialize();
    // Stream 0 is made first, so its pointer shows that an earlier call got this far. Going on
    // would overwrite owned pointers and leak the streams behind them.
    if (m_pStreams[0] != nullptr)
    {
        return RETVAL_UNSUPPORTED; // initialised already
    }
    // The condition also covers a failed base Initialize: no stream is then made and that result
    // is returned. If stream 5 fails, streams 0 to 4 stay until the destructor deletes them.
    for (unsigned int stream = 0; stream < kStreamCount && Succeeded(result); ++stream)
    {
        const PRIVATE_RESOURCE_TYPE type = stream == kIndexStream
                                               ? PRIVATE_RESOURCE_TYPE_INDEX_STREAM
                                               : PRIVATE_RESOURCE_TYPE_VERTEX_STREAM;
        result = CResourceStreamManager::Create(type, kInitialStreamSize, ResourceManager(),
                                                m_pStreams[stream]);
    }
    return result;
}

CPrivateStateProcessor* CPrivateVertexFetchStream::StateProcessor() const
{
    return m_pContext != nullptr ? m_pContext->StateProcessor() : nullptr;
}

CPrivateResourceManager* CPrivateVertexFetchStream::ResourceManager() const
{
    return m_pContext != nullptr ? m_pContext->ResourceManager() : nullptr;
}

// Both setters ask this before anything else, which is why they use the two pointers afterwards
// without testing them.
bool CPrivateVertexFetchStream::Ready() const
{
    const CPrivateStateProcessor* stateProcessor = StateProcessor();
    return ResourceManager() != nullptr && stateProcessor != nullptr &&
           stateProcessor->StateProcessorContext() != nullptr;
}

RETVAL CPrivateVertexFetchStream::Copy(unsigned int stream, unsigned int bytes, const void* data,
                                       unsigned char** cpu, CPrivateResource*& resource,
                                       unsigned int& offset)
{
    CResourceStreamManager* manager = m_pStreams[stream];
    if (manager == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // Growth happens only when a request needs it. For 5000 bytes, (5000 + 4095) / 4096 is 2, so
    // the stream grows to 8192, and later requests up to that size skip this branch.
    if (bytes > m_StreamSizes[stream])
    {
        // bytes is at most the 8 MiB maximum here, so the rounding cannot wrap.
        const unsigned int size = (bytes + kStreamGranule - 1) / kStreamGranule * kStreamGranule;
        const RETVAL resized = manager->ResizeStream(size);
        if (!Succeeded(resized))
        {
            return resized;
        }
        // Recorded only after the resize succeeded; after a failure the old size stands and the
        // next large request tries to grow again.
        m_StreamSizes[stream] = size;
    }
    return manager->AllocateCopy(bytes, kCopyAlignment, data, cpu, resource, offset);
}

RETVAL CPrivateVertexFetchStream::SetVertexBuffer(unsigned int index, const void* data,
                                                  unsigned int pitch, unsigned int count,
                                                  unsigned char** cpu)
{
    if (index >= kVertexStreamCount || !Ready())
    {
        return RETVAL_UNSUPPORTED;
    }
    CPrivateResourceManager* manager = ResourceManager();
    CPrivateStateProcessor* stateProcessor = StateProcessor();
    // One factor is widened before multiplying. A pitch of 65536 with a count of 65537 gives
    // 4295032832, above the maximum; in 32 bits it would wrap to 65536 and pass the test below.
    const uint64_t bytes = uint64_t(pitch) * count;
    if (bytes == 0 || bytes > m_MaxVertexBufferBytes)
    {
        // Unbinding tells the resource manager and the state processor alike. The stream keeps its
        // resources, but the cleared m_Bound lets FreeVertexBuffers retire them. *cpu is not
        // written on this path, although the answer is success.
        manager->SetActiveVertexBuffer(index, nullptr);
        m_Bound[index] = false;
        stateProcessor->SetVertexBuffer(index, nullptr);
        stateProcessor->SetVertexBufferAddressOffset(index, 0);
        stateProcessor->SetVertexBufferPitch(index, 0);
        return RETVAL_SUCCESS;
    }
    CPrivateResource* resource = nullptr;
    unsigned int offset = 0;
    // The copy comes before any binding changes, so a failure leaves the slot as it was. The cast
    // loses nothing, because larger counts have already been turned away.
    const RETVAL result =
        Copy(index, static_cast<unsigned int>(bytes), data, cpu, resource, offset);
    if (!Succeeded(result))
    {
        return result;
    }
    manager->SetActiveVertexBuffer(index, resource);
    // From here on FreeVertexBuffers passes over this stream, whose resource the state processor
    // is about to refer to.
    m_Bound[index] = true;
    stateProcessor->SetVertexBuffer(index, resource);
    stateProcessor->SetVertexBufferAddressOffset(index, offset);
    stateProcessor->SetVertexBufferPitch(index, pitch);
    return RETVAL_SUCCESS;
}

RETVAL CPrivateVertexFetchStream::SetIndexBuffer(const void* data, SURFACE_FORMAT format,
                                                 unsigned int count, unsigned char** cpu)
{
    if (!Ready())
    {
        return RETVAL_UNSUPPORTED;
    }
    CPrivateResourceManager* manager = ResourceManager();
    CPrivateStateProcessor* stateProcessor = StateProcessor();
    // FormatSize counts bits, hence the division: 300 indices of a 16-bit format make 600 bytes. A
    // format smaller than 8 bits gives 0 and so takes the unbinding path.
    const uint64_t bytes = uint64_t(count) * (FormatSize(format) / 8);
    if (bytes == 0 || bytes > m_MaxIndexBufferBytes)
    {
        manager->SetActiveIndexBuffer(nullptr);
        m_Bound[kIndexStream] = false;
        stateProcessor->SetIndexBuffer(nullptr);
        stateProcessor->SetIndexBufferAddressOffset(0);
        return RETVAL_SUCCESS;
    }
    CPrivateResource* resource = nullptr;
    unsigned int offset = 0;
    const RETVAL result =
        Copy(kIndexStream, static_cast<unsigned int>(bytes), data, cpu, resource, offset);
    if (!Succeeded(result))
    {
        return result;
    }
    // Resource, offset and format change together, and only once the copy exists, so a failed call
    // never pairs the old indices with a new format.
    manager->SetActiveIndexBuffer(resource);
    m_Bound[kIndexStream] = true;
    stateProcessor->SetIndexBuffer(resource);
    stateProcessor->SetIndexBufferAddressOffset(offset);
    stateProcessor->SetIndexBufferFormat(format);
    return RETVAL_SUCCESS;
}

bool CPrivateVertexFetchStream::FreeVertexBuffers()
{
    bool freed = false;
    for (unsigned int index = 0; index < kVertexStreamCount; ++index)
    {
        // A bound stream is skipped because the state processor still refers to its resource. The
        // loop goes on after a success, so every unbound stream gets its turn.
        if (!m_Bound[index] && m_pStreams[index] != nullptr && m_pStreams[index]->FreeStream())
        {
            freed = true;
        }
    }
    return freed;
}

bool CPrivateVertexFetchStream::FreeIndexBuffers()
{
    return !m_Bound[kIndexStream] && m_pStreams[kIndexStream] != nullptr &&
           m_pStreams[kIndexStream]->FreeStream();
}

bool CPrivateVertexFetchStream::FreeSystemMemory()
{
    // Both calls are made before the results are combined; a direct || would skip the index stream
    // whenever a vertex stream freed something.
    const bool vertex = FreeVertexBuffers();
    const bool index = FreeIndexBuffers();
    return vertex || index;
}

bool CPrivateVertexFetchStream::FreeVideoMemory()
{
    // The same streams serve both kinds of memory pressure, so there is nothing more to give back
    // here.
    return FreeSystemMemory();
}
} // namespace GHAL3D
