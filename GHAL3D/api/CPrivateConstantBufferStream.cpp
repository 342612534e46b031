// CPrivateConstantBufferStream.cpp: the constant-buffer stream's factory, its registered
// states, its copies of shader constants with their binding and unbinding, and what it gives
// back under memory pressure.
#include "GHAL3D/api/CPrivateConstantBufferStream.h"

#include <cstdint>

#include "GHAL3D/CContext.h"
#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/api/CResourceStreamManager.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"

namespace GHAL3D
{
namespace
{
// Copies shader constants into the stream that belongs to a stage and slot, points that slot's
// registered state at the copy and hands the state's handle to the state processor. Initialize has
// to run first, because binding needs the stream, state and handle it builds. The bound flag ties
// binding to memory pressure: SetConstantBuffer sets or clears it, and FreeConstantBuffers passes
// over the slots where it is set.
constexpr unsigned int kConstantBytes = 16;
constexpr unsigned int kCopyAlignment = 16;
} // namespace

RETVAL CPrivateConstantBufferStream::Create(CContext* context, CPrivateConstantBufferStream*& out)
{
    return CreateContextInterface(&SInterfaceFactoryTable::constantBufferStream, context, out);
}

void CPrivateConstantBufferStream::Delete(CPrivateConstantBufferStream*& p)
{
    DeleteObject(p);
}

CPrivateConstantBufferStream::~CPrivateConstantBufferStream()
{
    CPrivateStateProcessor* stateProcessor = StateProcessor();
    for (unsigned int stage = 0; stage < kStageCount; ++stage)
    {
        for (unsigned int slot = 0; slot < kSlotCount; ++slot)
        {
            CResourceStreamManager::Delete(m_pStreams[stage][slot]);
            CConstantBufferState::Delete(m_pStates[stage][slot]);
            // A handle of 0 means no state was registered, as for the slots after the one where
            // Initialize stopped.
            if (m_StateHandles[stage][slot] != 0 && stateProcessor != nullptr)
            {
                stateProcessor->DeleteSurfaceState(m_StateHandles[stage][slot]);
            }
            m_StateHandles[stage][slot] = 0;
        }
    }
    m_pContext = nullptr;
}

// Answers null without a context, so callers test the result before using it.
CPrivateStateProcessor* CPrivateConstantBufferStream::StateProcessor() const
{
    return m_pContext != nullptr ? m_pContext->StateProcessor() : nullptr;
}

CPrivateResourceManager* CPrivateConstantBufferStream::ResourceManager() const
{
    return m_pContext != nullptr ? m_pContext->ResourceManager() : nullptr;
}

RETVAL CPrivateConstantBufferStream::Initialize()
{
    RETVAL result = CPublicConstantBufferStream::Initialize();
    // The first stream is the first thing the loops below make, so finding it means an earlier run
    // got at least that far. Running again would overwrite pointers this object owns.
    if (m_pStreams[0][0] != nullptr)
    {
        return RETVAL_UNSUPPORTED; // initialised already
    }
    CPrivateStateProcessor* stateProcessor = StateProcessor();
    if (stateProcessor == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // Both loop conditions test the result, so the first failure ends the whole walk, and a failed
    // base Initialize skips it. What was built by then stays in the arrays for the destructor.
    for (unsigned int stage = 0; stage < kStageCount && Succeeded(result); ++stage)
    {
        for (unsigned int slot = 0; slot < kSlotCount && Succeeded(result); ++slot)
        {
            result =
                CResourceStreamManager::Create(PRIVATE_RESOURCE_TYPE_CONSTANT_STREAM, kStreamSize,
                                               ResourceManager(), m_pStreams[stage][slot]);
            if (Succeeded(result))
            {
                result = CConstantBufferState::Create(0, 0, nullptr, m_pStates[stage][slot]);
            }
            if (Succeeded(result))
            {
                m_StateHandles[stage][slot] =
                    stateProcessor->CreateSurfaceState(m_pStates[stage][slot]);
                // CreateSurfaceState answers a handle and no result code, so 0 is turned into a
                // failure here to stop the loops.
                if (m_StateHandles[stage][slot] == 0)
                {
                    result = RETVAL_OUT_OF_SYSTEM_MEMORY;
                }
            }
        }
    }
    return result;
}

RETVAL CPrivateConstantBufferStream::SetConstantBuffer(SHADER_TYPE stage, unsigned int slot,
                                                       const void* data, unsigned int count,
                                                       unsigned char** cpu)
{
    CPrivateResourceManager* manager = ResourceManager();
    CPrivateStateProcessor* stateProcessor = StateProcessor();
    if (!InRange(stage, slot) || manager == nullptr || stateProcessor == nullptr ||
        stateProcessor->StateProcessorContext() == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // In 32 bits a count of 0x10000001 would wrap to 16 bytes and pass the size test as a single
    // constant.
    const uint64_t bytes = uint64_t(count) * kConstantBytes;
    // The limit is inclusive: 32768 constants give 524288 bytes, exactly kStreamSize, and are
    // copied, while 32769 unbind the slot.
    if (bytes == 0 || bytes > kStreamSize)
    {
        manager->SetActiveConstantBuffer(slot, nullptr);
        m_Bound[stage][slot] = false;
        stateProcessor->SetConstantBufferState(0, stage, slot);
        return RETVAL_SUCCESS;
    }
    CResourceStreamManager* stream = m_pStreams[stage][slot];
    CConstantBufferState* state = m_pStates[stage][slot];
    if (stream == nullptr || state == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    CPrivateResource* resource = nullptr;
    unsigned int offset = 0;
    // The copy is made before any binding changes, so a failure can return with the previous
    // binding intact. The cast loses nothing, as bytes is at most 0x80000 here.
    const RETVAL result = stream->AllocateCopy(static_cast<unsigned int>(bytes), kCopyAlignment,
                                               data, cpu, resource, offset);
    if (!Succeeded(result))
    {
        return result;
    }
    // The resource manager's table is indexed by slot only: the stages share its 16 entries.
    manager->SetActiveConstantBuffer(slot, resource);
    m_Bound[stage][slot] = true;
    // One state object and one handle serve every bind of this slot. Only the resource, offset and
    // length change, and they are filled in before the handle is passed on.
    state->SetResource(resource);
    state->SetOffset(offset);
    state->SetLength(count); // in constants, as the state processors read it
    stateProcessor->SetConstantBufferState(m_StateHandles[stage][slot], stage, slot);
    return RETVAL_SUCCESS;
}

bool CPrivateConstantBufferStream::FreeConstantBuffers()
{
    bool freed = false;
    for (unsigned int stage = 0; stage < kStageCount; ++stage)
    {
        for (unsigned int slot = 0; slot < kSlotCount; ++slot)
        {
            // The bound test comes first, so a stream whose copy is still bound is not asked to
            // give anything up. The walk goes on after a success, to reach every unbound slot.
            if (!m_Bound[stage][slot] && m_pStreams[stage][slot] != nullptr &&
                m_pStreams[stage][slot]->FreeStream())
            {
                freed = true;
            }
        }
    }
    return freed;
}
} // namespace GHAL3D
