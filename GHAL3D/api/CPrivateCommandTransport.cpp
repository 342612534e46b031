// CPrivateCommandTransport.cpp: the command transport's factory, its space protocol, the flush
// with its buffer exchange, and the query commands.
#include "GHAL3D/api/CPrivateCommandTransport.h"

#include "GHAL3D/CContext.h"
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/api/CCommandProcessor.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"

namespace GHAL3D
{
namespace
{
// Work-around byte 41 bit 0: an extra pipe-control command before an occlusion count.
constexpr unsigned int kWaOcclusionByte = 41;
constexpr unsigned char kWaOcclusionMask = 0x01;

// The requested bytes of a reservation from start that a writer now at end did not write.
unsigned int Leftover(const unsigned char* start, unsigned int requested, const unsigned char* end)
{
    const uintptr_t written = reinterpret_cast<uintptr_t>(end) - reinterpret_cast<uintptr_t>(start);
    return written < requested ? requested - static_cast<unsigned int>(written) : 0;
}
} // namespace

RETVAL CPrivateCommandTransport::Create(CContext* context, CPrivateCommandTransport*& out)
{
    return CreateContextInterface(&SInterfaceFactoryTable::commandTransport, context, out);
}

void CPrivateCommandTransport::Delete(CPrivateCommandTransport*& p)
{
    DeleteObject(p);
}

CPrivateCommandTransport::~CPrivateCommandTransport()
{
    m_pContext = nullptr;
    CCommandProcessor::Delete(m_pCommandProcessor);
}

RETVAL CPrivateCommandTransport::Initialize()
{
    RETVAL result = CPublicCommandTransport::Initialize();
    if (!Succeeded(result))
    {
        return result;
    }
    if (m_pCommandProcessor != nullptr)
    {
        return RETVAL_UNSUPPORTED; // initialised already: the processor would be lost
    }
    result = CCommandProcessor::Create(this, m_pCommandProcessor);
    if (!Succeeded(result))
    {
        return result;
    }
    m_PipelineControlSize = m_pCommandProcessor->GetPipelineControlSize();
    m_pGlobalData = m_pContext != nullptr ? m_pContext->GlobalData() : nullptr;
    NextCommandBuffer();
    return result;
}

CPrivateResourceManager* CPrivateCommandTransport::ResourceManager() const
{
    return m_pContext != nullptr ? m_pContext->ResourceManager() : nullptr;
}

CPrivateStateProcessor* CPrivateCommandTransport::StateProcessor() const
{
    return m_pContext != nullptr ? m_pContext->StateProcessor() : nullptr;
}

// ----- space -----

RETVAL CPrivateCommandTransport::GetSpaceUnsecure(unsigned int size, unsigned char*& position)
{
    return Reserve(size, AvailableSpace(), position);
}

// ----- flush -----

bool CPrivateCommandTransport::NextCommandBuffer()
{
    GhalInterface* ghal = static_cast<GhalInterface*>(m_pGlobalData);
    unsigned char* commands = m_pCommandBuffer;
    unsigned char* jumpHeader = m_pJumpHeader;
    unsigned int tag = m_LastTagValue;
    unsigned int size = 0;
    const bool obtained = ghal != nullptr &&
                          ghal->getCommandBuffer(&commands, &jumpHeader, &tag, &size) == 0 &&
                          commands != nullptr;
    m_WriteOffset = 0;
    if (!obtained)
    {
        // The old buffer is the kernel driver's now (or lost): never write into it again.
        m_pCommandBuffer = nullptr;
        m_pJumpHeader = nullptr;
        m_RemainingSpace = 0;
        return false;
    }
    m_pCommandBuffer = commands;
    m_pJumpHeader = jumpHeader;
    m_LastTagValue = tag;
    m_RemainingSpace = size;
    return true;
}

RETVAL CPrivateCommandTransport::FlushCommandBuffer(FLUSH_TYPE, unsigned char endTokenType)
{
    if (m_ReservedSize != 0)
    {
        return RETVAL_UNSUPPORTED;
    }
    CPrivateResourceManager* manager = ResourceManager();
    CPrivateStateProcessor* stateProcessor = StateProcessor();
    if (manager != nullptr && !manager->UnlockPersistentResources() && stateProcessor != nullptr)
    {
        stateProcessor->ResetIndirectState();
    }

    RETVAL result = RETVAL_SUCCESS;
    if (m_pCommandBuffer == nullptr)
    {
        // No buffer to close (the last request was refused): only ask for one. No tag
        // command was written, so the tags and the deferred resources stay as they are.
        if (!NextCommandBuffer())
        {
            result = RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
    }
    else
    {
        // The tag command takes the room GetAvailableSpace held back for it.
        unsigned char* position = nullptr;
        if (Reserve(m_PipelineControlSize, m_RemainingSpace, position) == RETVAL_SUCCESS)
        {
            unsigned char* const start = position;
            if (manager != nullptr)
            {
                manager->SendPipelineTag(position, false);
            }
            PutSpace(Leftover(start, m_PipelineControlSize, position));
        }
        else
        {
            PutSpace(m_PipelineControlSize);
            result = RETVAL_UNSUPPORTED | RETVAL_FLUSH;
        }
        static_cast<GhalInterface*>(m_pGlobalData)
            ->writeEndToken(m_pCommandBuffer + m_WriteOffset, endTokenType);
        if (!NextCommandBuffer())
        {
            result = (result | RETVAL_OUT_OF_SYSTEM_MEMORY) & ~RETVAL_SUCCESS;
        }
        if (Succeeded(result) && manager != nullptr)
        {
            manager->UpdateTagValues(m_LastTagValue);
            manager->UpdatePipelineTag();
        }
    }

    if (manager != nullptr && !manager->LockPersistentResources())
    {
        manager->UnlockPersistentResources();
        if (stateProcessor != nullptr)
        {
            stateProcessor->ResetIndirectState();
        }
        if (Succeeded(result))
        {
            result = RETVAL_UNSUPPORTED;
        }
    }
    return result;
}

// ----- the state processor's -----

RETVAL CPrivateCommandTransport::Present()
{
    CPrivateStateProcessor* stateProcessor = StateProcessor();
    return stateProcessor != nullptr ? stateProcessor->Present() : RETVAL_UNSUPPORTED;
}

namespace
{
// The buffer state bound for the query type in the state processor's current block, when it
// has a resource; null otherwise.
const CBufferState* BoundQueryBuffer(const CPrivateStateProcessor* stateProcessor, QUERY_TYPE type)
{
    if (stateProcessor == nullptr || stateProcessor->StateProcessorContext() == nullptr)
    {
        return nullptr;
    }
    const CBufferState* state = stateProcessor->GetQueryBuffer(type);
    return state != nullptr && state->GetResource() != nullptr ? state : nullptr;
}
} // namespace

RETVAL CPrivateCommandTransport::SendOcclusionQuery(uint64_t value)
{
    const CBufferState* state = BoundQueryBuffer(StateProcessor(), QUERY_TYPE_OCCLUSION);
    if (state == nullptr || m_pCommandProcessor == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const bool extraPipelineControl = GhalWaBit(m_pGlobalData, kWaOcclusionByte, kWaOcclusionMask);
    const unsigned int size = m_PipelineControlSize * (extraPipelineControl ? 3 : 2);
    unsigned char* position = nullptr;
    const RETVAL result = GetSpace(size, position);
    if (!Succeeded(result))
    {
        return result;
    }
    unsigned char* const start = position;
    const void* address = state->GetResource()->GetGraphicsAddress();
    const unsigned int offset = state->GetOffset();
    if (extraPipelineControl)
    {
        m_pCommandProcessor->SendPipelineControl(position, g_cInitWriteDepthFlush.With(22, false),
                                                 PIPELINE_OPERATION_WRITE_DEPTH_COUNT, 0, address,
                                                 offset);
    }
    m_pCommandProcessor->SendPipelineControl(
        position, g_cInitWriteDepthFlush, PIPELINE_OPERATION_WRITE_DEPTH_COUNT, 0, address, offset);
    m_pCommandProcessor->SendPipelineControl(
        position, g_cInitFlushType, PIPELINE_OPERATION_WRITE_IMMEDIATE, value, address, offset + 8);
    PutSpace(Leftover(start, size, position));
    return result;
}

RETVAL CPrivateCommandTransport::SendCompletionQuery(uint64_t value)
{
    const CBufferState* state = BoundQueryBuffer(StateProcessor(), QUERY_TYPE_COMPLETION);
    if (state == nullptr || m_pCommandProcessor == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const unsigned int size =
        m_pCommandProcessor->GetFlushSize() + m_pCommandProcessor->GetStoreDataImmediateSize();
    unsigned char* position = nullptr;
    const RETVAL result = GetSpace(size, position);
    if (!Succeeded(result))
    {
        return result;
    }
    unsigned char* const start = position;
    m_pCommandProcessor->SendFlush(position, g_cInitCacheFlush);
    m_pCommandProcessor->SendStoreDataImmediate(position, state->GetResource()->GetHandle(),
                                                state->GetOffset(), value);
    PutSpace(Leftover(start, size, position));
    return result;
}
} // namespace GHAL3D
