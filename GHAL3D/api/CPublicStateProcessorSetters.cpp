// CPublicStateProcessorSetters.cpp: the binding and value setters of the public state
// processor. Each writes the current context block and raises the API dirty flag of what it
// changed, so that the state processors revalidate only that.
//
// Three shapes:
//   - object bindings (shaders, samplers, stream output, blend, depth-stencil and raster
//     states): binding the handle already bound changes nothing and answers true, also for
//     0xFFFFFFFF (so unbinding twice is no failure); 0 unbinds; a handle without object (or a
//     shader above the highest shader version) is refused: the block then holds 0xFFFFFFFF and
//     the setter answers false. Both of the latter raise the flag.
//   - surface bindings (shader resources, colour, depth, constant, vertex, index, query and
//     stream-output buffers): as object bindings, but binding a surface state also activates
//     it and its resource for the binding's bit and updates the resource's usage (read or
//     written) so that a read after a GPU write is reported to the state processor. Binding
//     the same handle again re-activates; the flag is raised always (shader resources,
//     colour, depth and constant buffers) or only when the state or the resource's binding
//     became dirty since (the others).
//   - value setters: store and raise the flag only when the value differs.
// Per-stage flags exist for the vertex, geometry and pixel stages only; the other stages'
// bindings are stored without one.
//
// A binding or slot index outside the capability record's limit or the block's array is
// refused (false) or ignored with nothing changed. The marker a refusal left is "bound
// already" like any handle: naming 0xFFFFFFFF again answers true and raises nothing.
#include "GHAL3D/CPublicStateProcessor.h"

#include <cstring>

#include "GHAL3D/ObjectLifetime.h"

namespace GHAL3D
{
namespace
{
// Per-stage dirty flags, indexed by SHADER_TYPE; API_DIRTY_NONE for a stage without one.
constexpr unsigned int kSamplerFlags[kShaderStageCount] = {
    API_DIRTY_VERTEX_SAMPLERS,   API_DIRTY_NONE,           API_DIRTY_NONE,
    API_DIRTY_GEOMETRY_SAMPLERS, API_DIRTY_PIXEL_SAMPLERS, API_DIRTY_NONE};
constexpr unsigned int kShaderResourceFlags[kShaderStageCount] = {
    API_DIRTY_VERTEX_SHADER_RESOURCES,
    API_DIRTY_NONE,
    API_DIRTY_NONE,
    API_DIRTY_GEOMETRY_SHADER_RESOURCES,
    API_DIRTY_PIXEL_SHADER_RESOURCES,
    API_DIRTY_NONE};
constexpr unsigned int kConstantBufferFlags[kShaderStageCount] = {
    API_DIRTY_VERTEX_CONSTANT_BUFFERS,
    API_DIRTY_NONE,
    API_DIRTY_NONE,
    API_DIRTY_GEOMETRY_CONSTANT_BUFFERS,
    API_DIRTY_PIXEL_CONSTANT_BUFFERS,
    API_DIRTY_NONE};

constexpr unsigned int Min(unsigned int a, unsigned int b)
{
    return a < b ? a : b;
}

void RaiseFlag(SStateProcessorContext* block, unsigned int flag)
{
    if (flag != API_DIRTY_NONE)
    {
        block->SetApiDirty(flag);
    }
}

// Object binding of `handle` into `field`; `accept` says whether a registered object may be
// bound.
template <class T, class Accept>
bool BindObject(SStateProcessorContext* block, uint32_t& field, unsigned int flag,
                unsigned int handle, const CHandleTable<T>& table, Accept accept)
{
    if (field == handle)
    {
        return true;
    }
    bool bound = true;
    if (handle == 0)
    {
        field = 0;
    }
    else
    {
        T* object = table.Get(handle);
        bound = object != nullptr && accept(object);
        field = bound ? handle : kRefusedHandle;
    }
    RaiseFlag(block, flag);
    return bound;
}

template <class T>
bool BindObject(SStateProcessorContext* block, uint32_t& field, unsigned int flag,
                unsigned int handle, const CHandleTable<T>& table)
{
    return BindObject(block, field, flag, handle, table, [](T*) { return true; });
}

// A shader is bound only when its version is at most the highest the record supports.
template <class T>
bool BindShader(SStateProcessorContext* block, SHADER_TYPE stage, unsigned int flag,
                unsigned int handle, const CHandleTable<T>& table, uint32_t highestVersion)
{
    return BindObject(block, block->shaders[stage], flag, handle, table,
                      [highestVersion](const CShader* shader)
                      { return shader->GetVersion() <= highestVersion; });
}

enum class Usage
{
    Read,
    Written,
    Unchanged,
};

// How a surface binding treats its surface state and resource.
struct SSurfaceBinding
{
    RESOURCE_BINDING bit;
    Usage usage;
    bool alwaysDirty; // a rebinding of the same handle raises the flag even when clean
};

// The usage step: a read of a resource last written reports the hazard first.
void ApplyUsage(CPublicStateProcessor& processor, CResource* resource, Usage usage)
{
    switch (usage)
    {
    case Usage::Read:
        if (resource->GetUsage() == RESOURCE_USAGE_WRITTEN)
        {
            processor.SetReadAfterWriteHazard();
        }
        resource->SetUsage(RESOURCE_USAGE_READ);
        break;
    case Usage::Written:
        resource->SetUsage(RESOURCE_USAGE_WRITTEN);
        break;
    case Usage::Unchanged:
        break;
    }
}

void Activate(CPublicStateProcessor& processor, CSurfaceState* state, CResource* resource,
              const SSurfaceBinding& binding)
{
    state->Activate();
    resource->Activate(binding.bit);
    ApplyUsage(processor, resource, binding.usage);
}

// Surface binding of `handle`, naming `state` (null for none), into `field`; `raise` sets the
// binding's dirty flags.
template <class Raise>
bool BindSurface(CPublicStateProcessor& processor, uint32_t& field, unsigned int handle,
                 CSurfaceState* state, const SSurfaceBinding& binding, Raise raise)
{
    CResource* resource = state == nullptr ? nullptr : state->GetResource();
    if (field == handle)
    {
        if (resource == nullptr)
        {
            return true;
        }
        if (binding.alwaysDirty || state->IsDirty() || resource->IsDirty(binding.bit))
        {
            raise();
        }
        Activate(processor, state, resource, binding);
        return true;
    }
    bool bound = true;
    if (handle == 0)
    {
        field = 0;
    }
    else if (resource != nullptr)
    {
        Activate(processor, state, resource, binding);
        field = handle;
    }
    else
    {
        field = kRefusedHandle;
        bound = false;
    }
    raise();
    return bound;
}

// A value setter: stores the value and raises the flag (and the mask's bits) when it differs
// from the field. Values compare with ==, so a float NaN is always a change.
template <class T>
void StoreValue(SStateProcessorContext* block, T& field, const T& value, unsigned int flag,
                uint64_t vertexBufferMask = 0)
{
    if (field == value)
    {
        return;
    }
    field = value;
    block->SetApiDirty(flag);
    block->vertexBufferDirtyMask |= vertexBufferMask;
}
} // namespace

// ----- object bindings -----

bool CPublicStateProcessor::SetVertexShader(unsigned int handle)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    return BindShader(m_pStateProcessorContext, SHADER_TYPE_VERTEX, API_DIRTY_VERTEX_SHADER, handle,
                      m_VertexShaders, m_Caps.highestShaderVersion);
}

bool CPublicStateProcessor::SetHullShader(unsigned int handle)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    return BindShader(m_pStateProcessorContext, SHADER_TYPE_HULL, API_DIRTY_HULL_SHADER, handle,
                      m_HullShaders, m_Caps.highestShaderVersion);
}

bool CPublicStateProcessor::SetDomainShader(unsigned int handle)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    return BindShader(m_pStateProcessorContext, SHADER_TYPE_DOMAIN, API_DIRTY_DOMAIN_SHADER, handle,
                      m_DomainShaders, m_Caps.highestShaderVersion);
}

bool CPublicStateProcessor::SetGeometryShader(unsigned int handle)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    return BindShader(m_pStateProcessorContext, SHADER_TYPE_GEOMETRY, API_DIRTY_GEOMETRY_SHADER,
                      handle, m_GeometryShaders, m_Caps.highestShaderVersion);
}

bool CPublicStateProcessor::SetPixelShader(unsigned int handle)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    return BindShader(m_pStateProcessorContext, SHADER_TYPE_PIXEL, API_DIRTY_PIXEL_SHADER, handle,
                      m_PixelShaders, m_Caps.highestShaderVersion);
}

bool CPublicStateProcessor::SetComputeShader(unsigned int handle)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    return BindShader(m_pStateProcessorContext, SHADER_TYPE_COMPUTE, API_DIRTY_COMPUTE_SHADER,
                      handle, m_ComputeShaders, m_Caps.highestShaderVersion);
}

bool CPublicStateProcessor::SetSamplerState(unsigned int handle, SHADER_TYPE stage,
                                            unsigned int slot)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    if (stage >= kShaderStageCount ||
        slot >= Min(m_Caps.unitLimits[kCapsSamplerSlots], kSamplerSlotCount))
    {
        return false;
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    return BindObject(block, block->samplerStates[stage][slot], kSamplerFlags[stage], handle,
                      m_SamplerStates);
}

bool CPublicStateProcessor::SetStreamOutput(unsigned int handle)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    return BindObject(m_pStateProcessorContext, m_pStateProcessorContext->streamOutput,
                      API_DIRTY_STREAM_OUTPUT, handle, m_StreamOutputs);
}

bool CPublicStateProcessor::SetBlendState(unsigned int handle)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    return BindObject(m_pStateProcessorContext, m_pStateProcessorContext->blendState,
                      API_DIRTY_BLEND_STATE, handle, m_BlendStates);
}

bool CPublicStateProcessor::SetDepthStencilState(unsigned int handle)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    return BindObject(m_pStateProcessorContext, m_pStateProcessorContext->depthStencilState,
                      API_DIRTY_DEPTH_STENCIL_STATE, handle, m_DepthStencilStates);
}

bool CPublicStateProcessor::SetRasterState(unsigned int handle)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    return BindObject(m_pStateProcessorContext, m_pStateProcessorContext->rasterState,
                      API_DIRTY_RASTER_STATE, handle, m_RasterStates);
}

bool CPublicStateProcessor::SetTextureBlendState(unsigned int handle)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    uint32_t& field = m_pStateProcessorContext->textureBlendState;
    if (handle == 0)
    {
        field = 0;
        return true;
    }
    const bool bound = m_TextureBlendStates.Get(handle) != nullptr;
    field = bound ? handle : kRefusedHandle;
    return bound;
}

// ----- surface bindings -----

bool CPublicStateProcessor::SetSurfaceState(unsigned int handle, SHADER_TYPE stage,
                                            unsigned int slot)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    if (stage >= kShaderStageCount ||
        slot >= Min(m_Caps.unitLimits[kCapsSurfaceSlots], kShaderResourceSlotCount))
    {
        return false;
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    const SSurfaceBinding binding{RESOURCE_BINDING_SHADER_RESOURCE_TYPES[stage], Usage::Read, true};
    return BindSurface(*this, block->shaderResources[stage][slot], handle,
                       m_SurfaceStates.Get(handle), binding,
                       [block, stage] { RaiseFlag(block, kShaderResourceFlags[stage]); });
}

bool CPublicStateProcessor::SetConstantBufferState(unsigned int handle, SHADER_TYPE stage,
                                                   unsigned int slot)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    if (stage >= kShaderStageCount ||
        slot >= Min(m_Caps.constantBufferSlots, kConstantBufferSlotCount))
    {
        return false;
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    const SSurfaceBinding binding{RESOURCE_BINDING_CONSTANT_BUFFER_TYPES[stage], Usage::Read, true};
    return BindSurface(*this, block->constantBuffers[stage][slot], handle,
                       m_SurfaceStates.Get(handle), binding,
                       [block, stage] { RaiseFlag(block, kConstantBufferFlags[stage]); });
}

bool CPublicStateProcessor::SetColorBufferState(unsigned int handle, unsigned int index)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    if (index >= Min(m_Caps.unitLimits[kCapsColorBuffers], kColorBufferCount))
    {
        return false;
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    const SSurfaceBinding binding{RESOURCE_BINDING_COLOR_BUFFER, Usage::Written, true};
    return BindSurface(*this, block->colorBuffers[index], handle, m_SurfaceStates.Get(handle),
                       binding, [block] { block->SetApiDirty(API_DIRTY_COLOR_BUFFERS); });
}

bool CPublicStateProcessor::SetDepthBufferState(unsigned int handle)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    const SSurfaceBinding binding{RESOURCE_BINDING_DEPTH_BUFFER, Usage::Written, true};
    return BindSurface(*this, block->depthBuffer, handle, m_SurfaceStates.Get(handle), binding,
                       [block] { block->SetApiDirty(API_DIRTY_DEPTH_BUFFER); });
}

bool CPublicStateProcessor::SetVertexBufferState(unsigned int handle, unsigned int index)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    if (index >= Min(m_Caps.maxVertexBuffers, kVertexBufferCount))
    {
        return false;
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    const SSurfaceBinding binding{RESOURCE_BINDING_VERTEX_BUFFER, Usage::Read, false};
    return BindSurface(*this, block->vertexBufferStates[index], handle, m_SurfaceStates.Get(handle),
                       binding,
                       [block, index]
                       {
                           block->SetApiDirty(API_DIRTY_VERTEX_BUFFER_STATES);
                           block->vertexBufferDirtyMask |= uint64_t(1) << index;
                       });
}

bool CPublicStateProcessor::SetIndexBufferState(unsigned int handle)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    const SSurfaceBinding binding{RESOURCE_BINDING_INDEX_BUFFER, Usage::Read, false};
    return BindSurface(*this, block->indexBufferState, handle, m_SurfaceStates.Get(handle), binding,
                       [block] { block->SetApiDirty(API_DIRTY_INDEX_BUFFER_STATE); });
}

bool CPublicStateProcessor::SetQueryBuffer(QUERY_TYPE type, unsigned int handle)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    if (type >= kQueryBufferCount)
    {
        return false;
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    const SSurfaceBinding binding{RESOURCE_BINDING_QUERY_BUFFER, Usage::Unchanged, false};
    return BindSurface(*this, block->queryBuffers[type], handle, m_QueryBuffers.Get(handle),
                       binding, [block] { block->SetApiDirty(API_DIRTY_QUERY_BUFFERS); });
}

// A buffer is bound together with the index buffer that counts what it received, which the
// state processor made for its resource; a buffer without one is refused. Binding the same
// buffer again re-activates only the buffer.
bool CPublicStateProcessor::SetStreamOutputBufferState(unsigned int handle, unsigned int index)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing to set
    }
    if (index >= Min(m_Caps.streamOutputBuffers, kStreamOutputBufferCount))
    {
        return false;
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    uint32_t& field = block->streamOutputBuffers[index];
    uint32_t& indexField = block->streamOutputBufferIndexBuffers[index];
    const SSurfaceBinding binding{RESOURCE_BINDING_STREAM_OUTPUT_BUFFER, Usage::Written, false};
    CSurfaceState* state = m_SurfaceStates.Get(handle);
    const auto raise = [block] { block->SetApiDirty(API_DIRTY_STREAM_OUTPUT_BUFFERS); };
    if (field == handle)
    {
        return BindSurface(*this, field, handle, state, binding, raise);
    }
    if (handle == 0)
    {
        field = 0;
        indexField = 0;
        raise();
        return true;
    }
    CResource* resource = state == nullptr ? nullptr : state->GetResource();
    bool bound = false;
    if (resource != nullptr)
    {
        const unsigned int indexHandle = GetStreamVertexBufferIndexResourceHandle(resource);
        CSurfaceState* indexState =
            IsHandleEnabled(indexHandle) ? m_SurfaceStates.Get(indexHandle) : nullptr;
        CResource* indexResource = indexState == nullptr ? nullptr : indexState->GetResource();
        if (indexResource != nullptr)
        {
            Activate(*this, state, resource, binding);
            indexState->Activate();
            indexResource->Activate(binding.bit);
            indexField = indexHandle;
            field = handle;
            bound = true;
        }
    }
    if (!bound)
    {
        field = kRefusedHandle;
        indexField = kRefusedHandle;
    }
    raise();
    return bound;
}

// ----- resource bindings -----

void CPublicStateProcessor::SetVertexBuffer(unsigned int index, CBufferResource* resource)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return; // no current context: nothing to set
    }
    if (index >= kVertexBufferCount)
    {
        return;
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    CBufferResource*& slot = block->vertexBuffers[index];
    if (slot == resource &&
        (resource == nullptr || !resource->IsDirty(RESOURCE_BINDING_VERTEX_BUFFER)))
    {
        return;
    }
    MoveReference(slot, resource);
    block->vertexBufferIndexBuffer = GetStreamVertexBufferIndexResourceHandle(resource);
    block->SetApiDirty(API_DIRTY_VERTEX_BUFFERS);
    block->vertexBufferDirtyMask |= uint64_t(1) << index;
    if (resource != nullptr)
    {
        resource->Activate(RESOURCE_BINDING_VERTEX_BUFFER);
        ApplyUsage(*this, resource, Usage::Read);
    }
}

void CPublicStateProcessor::SetIndexBuffer(CBufferResource* resource)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return; // no current context: nothing to set
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    CBufferResource*& slot = block->indexBuffer;
    if (slot == resource &&
        (resource == nullptr || !resource->IsDirty(RESOURCE_BINDING_INDEX_BUFFER)))
    {
        return;
    }
    MoveReference(slot, resource);
    block->SetApiDirty(API_DIRTY_INDEX_BUFFER);
    if (resource != nullptr)
    {
        resource->Activate(RESOURCE_BINDING_INDEX_BUFFER);
        ApplyUsage(*this, resource, Usage::Read);
    }
}

// ----- value setters -----

void CPublicStateProcessor::SetPrimitiveTopology(PRIMITIVE_TOPOLOGY_TYPE topology)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return; // no current context: nothing to set
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    StoreValue(block, block->primitiveTopology, topology, API_DIRTY_PRIMITIVE_TOPOLOGY);
}

void CPublicStateProcessor::SetFrontfaceFillMode(RENDERSTATE_FILL_MODE mode)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return; // no current context: nothing to set
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    StoreValue(block, block->frontfaceFillMode, mode, API_DIRTY_FRONTFACE_FILL_MODE);
}

void CPublicStateProcessor::SetBackfaceFillMode(RENDERSTATE_FILL_MODE mode)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return; // no current context: nothing to set
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    StoreValue(block, block->backfaceFillMode, mode, API_DIRTY_BACKFACE_FILL_MODE);
}

void CPublicStateProcessor::SetPointWidthMin(float width)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return; // no current context: nothing to set
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    StoreValue(block, block->pointWidthMin, width, API_DIRTY_POINT_WIDTH);
}

void CPublicStateProcessor::SetPointWidthMax(float width)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return; // no current context: nothing to set
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    StoreValue(block, block->pointWidthMax, width, API_DIRTY_POINT_WIDTH);
}

void CPublicStateProcessor::SetIndexBufferFormat(SURFACE_FORMAT format)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return; // no current context: nothing to set
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    StoreValue(block, block->indexFormat, format, API_DIRTY_INDEX_FORMAT);
}

void CPublicStateProcessor::SetIndexBufferAddressOffset(unsigned int offset)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return; // no current context: nothing to set
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    StoreValue(block, block->indexBufferAddressOffset, offset,
               API_DIRTY_INDEX_BUFFER_ADDRESS_OFFSET);
}

void CPublicStateProcessor::SetIndexBufferCutEnable(bool enable)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return; // no current context: nothing to set
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    StoreValue(block, block->indexCutEnable, enable, API_DIRTY_INDEX_CUT_ENABLE);
}

void CPublicStateProcessor::SetVertexBufferPitch(unsigned int index, unsigned int pitch)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return; // no current context: nothing to set
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    if (index < kVertexBufferCount)
    {
        StoreValue(block, block->vertexBufferPitches[index], pitch, API_DIRTY_VERTEX_BUFFER_PITCHES,
                   uint64_t(1) << index);
    }
}

void CPublicStateProcessor::SetVertexBufferAddressOffset(unsigned int index, unsigned int offset)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return; // no current context: nothing to set
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    if (index < kVertexBufferCount)
    {
        StoreValue(block, block->vertexBufferAddressOffsets[index], offset,
                   API_DIRTY_VERTEX_BUFFER_ADDRESS_OFFSETS, uint64_t(1) << index);
    }
}

void CPublicStateProcessor::SetVertexElement(unsigned int index, SVertexElement element)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return; // no current context: nothing to set
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    if (index < kVertexElementCount)
    {
        StoreValue(block, block->vertexElements[index], element, API_DIRTY_VERTEX_ELEMENTS);
    }
}

void CPublicStateProcessor::SetOperationMode(OPERATION_MODE mode)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return; // no current context: nothing to set
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    StoreValue(block, block->operationMode, mode, API_DIRTY_OPERATION_MODE);
}

void CPublicStateProcessor::SetVertexCacheInvalidateEnable(bool enable)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return; // no current context: nothing to set
    }
    if (enable)
    {
        m_pStateProcessorContext->vertexCacheInvalidate = true;
    }
}

// A real offset given for a bound stream buffer also becomes where its next write starts,
// with no stride in use yet; 0xFFFFFFFF (append after what was written) leaves the buffer
// alone.
void CPublicStateProcessor::SetStreamOutputBufferOffset(unsigned int index, unsigned int offset)
{
    if (m_pStateProcessorContext == nullptr)
    {
        return; // no current context: nothing to set
    }
    if (index >= kStreamOutputBufferCount)
    {
        return;
    }
    SStateProcessorContext* block = m_pStateProcessorContext;
    block->streamOutputBufferOffsets[index] = offset;
    block->SetApiDirty(API_DIRTY_STREAM_OUTPUT_BUFFER_OFFSETS);
    if (offset == kRefusedHandle)
    {
        return;
    }
    const CSurfaceState* state = m_SurfaceStates.Get(block->streamOutputBuffers[index]);
    CResource* resource = state == nullptr ? nullptr : state->GetResource();
    if (resource != nullptr && resource->GetResourceType() == RESOURCE_TYPE_STREAM_BUFFER)
    {
        CStreamBufferResource* buffer = static_cast<CStreamBufferResource*>(resource);
        buffer->SetLastWriteOffset(offset);
        buffer->SetLastWritePitch(0);
    }
}

// ----- queries of the block -----

CBufferState* CPublicStateProcessor::GetQueryBuffer(QUERY_TYPE type) const
{
    if (m_pStateProcessorContext == nullptr)
    {
        return nullptr; // no current context: nothing bound
    }
    if (type >= kQueryBufferCount)
    {
        return nullptr;
    }
    const unsigned int handle = m_pStateProcessorContext->queryBuffers[type];
    return handle == kRefusedHandle ? nullptr : m_QueryBuffers.Get(handle);
}

bool CPublicStateProcessor::IsStateDirty() const
{
    if (m_pStateProcessorContext == nullptr)
    {
        return false; // no current context: nothing dirty
    }
    const uint8_t* flags = m_pStateProcessorContext->hardwareDirtyFlags;
    if (flags == nullptr)
    {
        return false;
    }
    uint64_t words[2];
    std::memcpy(words, flags, sizeof(words));
    return (words[0] | words[1]) != 0;
}
} // namespace GHAL3D
