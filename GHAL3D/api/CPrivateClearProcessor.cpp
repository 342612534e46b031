// CPrivateClearProcessor.cpp: the factory of the clear processor, its software state contexts
// and primitive processor, the rectangle vertices and their layout, and the writing of one
// operation's commands into the command buffer: pipeline binding with bounded retries, the
// state and the primitive.
#include "GHAL3D/api/CPrivateClearProcessor.h"

#include "GHAL3D/CContext.h"
#include "GHAL3D/api/CCommandProcessor.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivatePrimitiveProcessor.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/api/CPrivateVertexFetchStream.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/shader/SURBElementDecl.h"

namespace GHAL3D
{
namespace
{
SVertexElement Element(SHADER_USAGE usage, unsigned int format, unsigned int offset)
{
    return SVertexElement{usage, 0, static_cast<SURFACE_FORMAT>(format), 0, offset, true};
}

// Vertex-element formats of the rectangle layouts.
constexpr unsigned int kFourFloats = 5;
constexpr unsigned int kOneUnsignedInteger = 29;
} // namespace

RETVAL CPrivateClearProcessor::Create(CContext* context, CPrivateClearProcessor*& out)
{
    return CreateContextInterface(&SInterfaceFactoryTable::clearProcessor, context, out);
}

void CPrivateClearProcessor::Delete(CPrivateClearProcessor*& p)
{
    DeleteObject(p);
}

CPrivateClearProcessor::~CPrivateClearProcessor()
{
    DeleteSWStates();
    CPrivatePrimitiveProcessor::Delete(m_pPrimitiveProcessor);
    m_pContext = nullptr;
}

CPrivateStateProcessor* CPrivateClearProcessor::StateProcessor() const
{
    return m_pContext != nullptr ? m_pContext->StateProcessor() : nullptr;
}

// ----- life cycle -----

RETVAL CPrivateClearProcessor::Initialize()
{
    if (!Succeeded(CreateSWStates()))
    {
        return RETVAL_FAILED;
    }
    return CPrivatePrimitiveProcessor::Create(m_pContext, m_pPrimitiveProcessor);
}

RETVAL CPrivateClearProcessor::CreateSWStates()
{
    CPrivateStateProcessor* stateProcessor = StateProcessor();
    for (unsigned int& handle : m_StateHandles)
    {
        handle = stateProcessor != nullptr ? stateProcessor->CreateSWStateContext() : 0;
        if (!IsValidHandle(handle))
        {
            return RETVAL_FAILED;
        }
    }
    return RETVAL_SUCCESS;
}

void CPrivateClearProcessor::DeleteSWStates()
{
    CPrivateStateProcessor* stateProcessor = StateProcessor();
    for (unsigned int& handle : m_StateHandles)
    {
        if (IsValidHandle(handle) && stateProcessor != nullptr)
        {
            stateProcessor->DeleteSWStateContext(handle);
        }
        handle = 0;
    }
}

// ----- vertices and their layout -----

void CPrivateClearProcessor::SetClearVertexElements(CPublicStateProcessor* stateProcessor)
{
    stateProcessor->SetVertexElement(0, Element(SHADER_USAGE_POSITION, kFourFloats, 0));
    stateProcessor->SetVertexElement(1, Element(SHADER_USAGE_COLOR, kFourFloats, 16));
    stateProcessor->SetVertexElement(2, Element(SHADER_USAGE_NONE, kOneUnsignedInteger, 32));
    stateProcessor->SetVertexElement(3, Element(SHADER_USAGE_NONE, kOneUnsignedInteger, 36));
}

namespace
{
// The corners of the rectangle at depth z, right-bottom, left-bottom, left-top, with layer words
// 0.
void SetupCorners(const SRectangle<float>& rect, float z, SClearVertex* vertices)
{
    const float x[CPrivateClearProcessor::kRectangleVertexCount] = {rect.right, rect.left,
                                                                    rect.left};
    const float y[CPrivateClearProcessor::kRectangleVertexCount] = {rect.bottom, rect.bottom,
                                                                    rect.top};
    for (unsigned int v = 0; v < CPrivateClearProcessor::kRectangleVertexCount; ++v)
    {
        SClearVertex& vertex = vertices[v];
        vertex.position[0] = x[v];
        vertex.position[1] = y[v];
        vertex.position[2] = z;
        vertex.position[3] = 1.0f;
        vertex.firstLayer = 0;
        vertex.lastLayer = 0;
    }
}
} // namespace

void CPrivateClearProcessor::SetupClearVertices(const SRectangle<float>& rect, const SColor& colour,
                                                float depth, SClearVertex* vertices)
{
    SetupCorners(rect, depth, vertices);
    for (unsigned int v = 0; v < kRectangleVertexCount; ++v)
    {
        vertices[v].color[0] = colour.red;
        vertices[v].color[1] = colour.green;
        vertices[v].color[2] = colour.blue;
        vertices[v].color[3] = colour.alpha;
    }
}

void CPrivateClearProcessor::SetupCopyVertices(const SRectangle<float>& rect,
                                               SClearVertex* vertices, bool oneD)
{
    SetupCorners(rect, 1.0f, vertices);
    for (unsigned int v = 0; v < kRectangleVertexCount; ++v)
    {
        vertices[v].color[0] = vertices[v].position[0];
        vertices[v].color[1] = oneD ? 0.0f : vertices[v].position[1];
        vertices[v].color[2] = 0.0f;
        vertices[v].color[3] = 0.0f;
    }
}

// ----- the commands of an operation -----

template <class Write> RETVAL CPrivateClearProcessor::WriteCommands(unsigned int size, Write write)
{
    CPrivateCommandTransport* transport = m_pContext->CommandTransport();
    unsigned char* start = nullptr;
    const RETVAL space = transport->GetSpace(size, start);
    if (!Succeeded(space))
    {
        return space;
    }
    unsigned char* position = start;
    const RETVAL written = write(position);
    const uintptr_t used =
        reinterpret_cast<uintptr_t>(position) - reinterpret_cast<uintptr_t>(start);
    transport->PutSpace(used < size ? size - static_cast<unsigned int>(used) : 0);
    return written;
}

RETVAL CPrivateClearProcessor::BindPipeline()
{
    CPrivateStateProcessor* stateProcessor = StateProcessor();
    CPrivateCommandTransport* transport = m_pContext->CommandTransport();
    unsigned int videoMemoryAttempts = 0;
    RETVAL result = RETVAL_FAILED;
    for (unsigned int attempt = 1;; ++attempt)
    {
        transport->Activate();
        result = stateProcessor->BindPipeline();
        bool retry = false;
        if ((result & RETVAL_FLUSH) != 0)
        {
            transport->FlushCommandBuffer(g_cInitPipelineFlush, 1);
            retry = true;
        }
        if ((result & RETVAL_OUT_OF_SYSTEM_MEMORY) != 0 && m_pContext->FreeSystemMemory())
        {
            retry = true;
        }
        const bool videoMemory = (result & RETVAL_OUT_OF_VIDEO_MEMORY) != 0;
        if (videoMemory)
        {
            retry = m_pContext->FreeVideoMemory() || retry;
            ++videoMemoryAttempts;
        }
        // A video-memory request is attempted again whatever the freeing reported, up to the
        // third attempt; any other failure only when a corrective step was taken; and never
        // more than kBindAttempts in all, so the loop ends for every answer.
        const bool settled = (result & (RETVAL_SUCCESS | RETVAL_UNSUPPORTED)) != 0 && !retry;
        const bool helpless = !retry && !videoMemory;
        if (settled || helpless || videoMemoryAttempts >= kBindAttempts || attempt >= kBindAttempts)
        {
            return result;
        }
    }
}

void CPrivateClearProcessor::WriteState(RETVAL& result)
{
    CPrivateStateProcessor* stateProcessor = StateProcessor();
    stateProcessor->ValidateState();
    // A flush the binding asked for leaves a command buffer without any state of this
    // operation: it takes the whole state again.
    const bool whole = !m_WholeStateWritten || m_pContext->CommandTransport()->IsCmdBufEmpty();
    if (!whole && !stateProcessor->IsStateDirty())
    {
        return;
    }
    const unsigned int size =
        whole ? stateProcessor->GetSendStateSize() : stateProcessor->GetSyncStateSize();
    const RETVAL written = WriteCommands(size,
                                         [&](unsigned char*& position) {
                                             return whole ? stateProcessor->SendState(position)
                                                          : stateProcessor->SyncState(position);
                                         });
    if (!Succeeded(written))
    {
        result = written;
        return;
    }
    m_WholeStateWritten = true;
}

RETVAL CPrivateClearProcessor::SyncState()
{
    RETVAL result = BindPipeline();
    if (Succeeded(result))
    {
        WriteState(result);
    }
    return result;
}

RETVAL CPrivateClearProcessor::SendRectangle(const void* vertices, unsigned int stride,
                                             unsigned int count)
{
    CPrivatePrimitiveProcessor* primitive = m_pPrimitiveProcessor;
    primitive->SetAccessType(PRIMITIVE_ACCESS_SEQUENTIAL);
    primitive->SetVertexCount(count);
    primitive->SetBaseVertexOffset(0);
    primitive->SetInstanceCount(1);
    primitive->SetStartInstance(0);
    primitive->SetStartVertex(0);

    RETVAL result =
        m_pContext->VertexFetchStream()->SetVertexBuffer(0, vertices, stride, count, nullptr);
    if (!Succeeded(result))
    {
        return result;
    }
    result = SyncState();
    if (!Succeeded(result))
    {
        return result;
    }
    const RETVAL sent = WriteCommands(primitive->GetPrimitiveSize(), [&](unsigned char*& position)
                                      { return primitive->SendPrimitive(position); });
    return Succeeded(sent) ? result : sent;
}

RETVAL CPrivateClearProcessor::SendPipelineControl(FLUSH_TYPE flush)
{
    ResetCommandStream();
    RETVAL result = SyncState();
    if (!Succeeded(result))
    {
        return result;
    }
    CCommandProcessor* commands = m_pContext->CommandTransport()->CommandProcessor();
    if (commands == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // The address form writes the whole command even without a post-sync write; the
    // address-and-offset form would write nothing for a null address.
    const RETVAL sent = WriteCommands(commands->GetPipelineControlSize(),
                                      [&](unsigned char*& position) {
                                          return commands->SendPipelineControl(
                                              position, flush, PIPELINE_OPERATION_NONE, nullptr, 0);
                                      });
    return Succeeded(sent) ? result : sent;
}
} // namespace GHAL3D
