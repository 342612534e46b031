// CPublicStateProcessor.cpp: the handle tables of the public state processor (Create, Delete,
// the Delete...Array operations, Initialize and Finalize), its queries, and the initial values
// of a state-processor context block. The setters are in CPublicStateProcessorSetters.cpp.
#include "GHAL3D/CPublicStateProcessor.h"

#include <cstring>

namespace GHAL3D
{
namespace
{
// Marks every element as naming no object. Taking the array by reference lets the compiler deduce
// its length, so the whole table is covered even if its size changes.
template <size_t N> void Refuse(uint32_t (&fields)[N])
{
    for (uint32_t& field : fields)
    {
        field = kRefusedHandle;
    }
}
// For tables of two dimensions: each row is handed to the overload above.
template <size_t N, size_t M> void Refuse(uint32_t (&fields)[N][M])
{
    for (auto& row : fields)
    {
        Refuse(row);
    }
}

// Every binding of the block that names a surface-state handle the public setters store:
// shader resources, colour and depth buffers, constant buffers, vertex- and index-buffer
// states, and the stream-output buffers with their index buffers.
void RefuseSurfaceBindings(SStateProcessorContext* block)
{
    // There may be no current block, for instance when the tables are emptied by Finalize; the
    // tables are then released without any binding to reset.
    if (block == nullptr)
    {
        return;
    }
    Refuse(block->shaderResources);
    Refuse(block->colorBuffers);
    block->depthBuffer = kRefusedHandle;
    Refuse(block->constantBuffers);
    Refuse(block->vertexBufferStates);
    block->indexBufferState = kRefusedHandle;
    Refuse(block->streamOutputBuffers);
    Refuse(block->streamOutputBufferIndexBuffers);
}

// The pointer to member lets one helper serve every binding that is a single handle field, and
// keeps the null test in one place.
void RefuseBinding(SStateProcessorContext* block, uint32_t SStateProcessorContext::*field)
{
    if (block != nullptr)
    {
        block->*field = kRefusedHandle;
    }
}

// The block holds one shader handle per stage, indexed by the stage itself, so the other stages
// keep their bindings.
void RefuseShaderBinding(SStateProcessorContext* block, SHADER_TYPE stage)
{
    if (block != nullptr)
    {
        block->shaders[stage] = kRefusedHandle;
    }
}

// The common Delete: nothing for a handle without object; otherwise the kind's extra step on
// the object, then the table lets it go and frees the handle.
template <class T, class Step>
void DeleteEntry(CHandleTable<T>& table, unsigned int handle, Step extraStep)
{
    // 0 is what a refused Create answers, so a caller may pass that result straight to Delete. It
    // is never looked up in the table.
    if (handle == 0)
    {
        return;
    }
    // A handle whose slot is empty gives null and is ignored. The extra step must come before
    // Free, since the table may hold the last reference and the object could be gone afterwards.
    if (T* object = table.Get(handle))
    {
        extraStep(object);
        table.Free(handle, object);
    }
}

// For kinds that need no extra step: the same path with a step that does nothing.
template <class T> void DeleteEntry(CHandleTable<T>& table, unsigned int handle)
{
    DeleteEntry(table, handle, [](T*) {});
}

// Initializes the tables in the order given and stops at the first failure, whose result it
// returns.
template <class... Tables> RETVAL InitializeInOrder(Tables&... tables)
{
    RETVAL result = RETVAL_SUCCESS;
    // The fold over && runs left to right and ends at the first failure, so result holds the
    // answer of the last table tried. With three tables of which the second fails, the third is
    // never touched. The cast only discards the fold's bool.
    static_cast<void>((Succeeded(result = tables.Initialize()) && ...));
    return result;
}

// Null never reaches the table. Otherwise Register's answer is passed on as it is, so callers have
// to be ready for 0 even with a valid object.
template <class T> unsigned int CreateEntry(CHandleTable<T>& table, T* object)
{
    return object == nullptr ? 0 : table.Register(object);
}
} // namespace

// The tables are only constructed here and need Initialize before use. The capabilities are
// value-initialised rather than left indeterminate, because the Create methods test them: while a
// shader stage's capability is 0, its Create answers 0.
CPublicStateProcessor::CPublicStateProcessor()
    : m_TextureBlendStates(1), m_VertexShaders(256), m_HullShaders(256), m_DomainShaders(256),
      m_GeometryShaders(256), m_StreamOutputs(256), m_PixelShaders(256), m_ComputeShaders(256),
      m_SamplerStates(256), m_SurfaceStates(256), m_QueryBuffers(1), m_BlendStates(1),
      m_DepthStencilStates(1), m_RasterStates(1), m_Caps(), m_SurfaceCaps()
{
}

// The same answer for every handle: 0, which is neither of the two resolve kinds, 1 for depth and
// 2 for HiZ.
DEPTH_BUFFER_RESOLVE_TYPE CPublicStateProcessor::GetDepthBufferResolveType(unsigned int)
{
    return static_cast<DEPTH_BUFFER_RESOLVE_TYPE>(0);
}

// A capability matters only when the shader uses the feature: one without flow control or
// predication passes even if both are 0. The shader is dereferenced untested, so callers must rule
// out null first.
bool CPublicStateProcessor::ShaderFeaturesSupported(const CShader* shader) const
{
    return (!shader->HasFlowControl() || m_Caps.flowControl != 0) &&
           (!shader->HasPredication() || m_Caps.predication != 0);
}

// ----- Create -----

unsigned int CPublicStateProcessor::CreateTextureBlendState(CTextureBlendState* state)
{
    return CreateEntry(m_TextureBlendStates, state);
}

unsigned int CPublicStateProcessor::CreateVertexShader(CVertexShader* shader)
{
    // The order matters: null is ruled out before ShaderFeaturesSupported reads the shader. A
    // refused shader leaves the table unchanged.
    if (shader == nullptr || m_Caps.vertexShaders == 0 || !ShaderFeaturesSupported(shader))
    {
        return 0;
    }
    return m_VertexShaders.Register(shader);
}

unsigned int CPublicStateProcessor::CreateHullShader(CHullShader* shader)
{
    // Only the stage's capability is tested, not flow control or predication as for vertex,
    // geometry and pixel shaders; CreateEntry handles null.
    return m_Caps.hullShaders == 0 ? 0 : CreateEntry(m_HullShaders, shader);
}

unsigned int CPublicStateProcessor::CreateDomainShader(CDomainShader* shader)
{
    return m_Caps.domainShaders == 0 ? 0 : CreateEntry(m_DomainShaders, shader);
}

unsigned int CPublicStateProcessor::CreateGeometryShader(CGeometryShader* shader)
{
    // Null has to be tested first here too, as the feature test dereferences the shader.
    if (shader == nullptr || m_Caps.geometryShaders == 0 || !ShaderFeaturesSupported(shader))
    {
        return 0;
    }
    return m_GeometryShaders.Register(shader);
}

unsigned int CPublicStateProcessor::CreatePixelShader(CPixelShader* shader)
{
    if (shader == nullptr || m_Caps.pixelShaders == 0 || !ShaderFeaturesSupported(shader))
    {
        return 0;
    }
    return m_PixelShaders.Register(shader);
}

unsigned int CPublicStateProcessor::CreateComputeShader(CComputeShader* shader)
{
    // Gated like the hull and domain shaders, by the stage's capability alone.
    return m_Caps.computeShaders == 0 ? 0 : CreateEntry(m_ComputeShaders, shader);
}

unsigned int CPublicStateProcessor::CreateSamplerState(CSamplerState* state)
{
    return CreateEntry(m_SamplerStates, state);
}

unsigned int CPublicStateProcessor::CreateSurfaceState(CSurfaceState* state)
{
    const unsigned int handle = CreateEntry(m_SurfaceStates, state);
    // A handle other than 0 also proves that state is not null, so it can be read here. The index
    // resource is made only for a registered state; DeleteSurfaceState removes it under the same
    // type test, so the two conditions must stay alike.
    if (handle != 0 && state->GetSurfaceType() == SURFACE_TYPE_STREAM_BUFFER)
    {
        CreateStreamVertexBufferIndexResource(state);
    }
    return handle;
}

unsigned int CPublicStateProcessor::CreateQueryBuffer(CBufferState* state)
{
    return CreateEntry(m_QueryBuffers, state);
}

unsigned int CPublicStateProcessor::CreateStreamOutput(CStreamOutput* streamOutput)
{
    return CreateEntry(m_StreamOutputs, streamOutput);
}

unsigned int CPublicStateProcessor::CreateBlendState(CBlendState* state)
{
    return CreateEntry(m_BlendStates, state);
}

unsigned int CPublicStateProcessor::CreateDepthStencilState(CDepthStencilState* state)
{
    return CreateEntry(m_DepthStencilStates, state);
}

unsigned int CPublicStateProcessor::CreateRasterState(CRasterState* state)
{
    return CreateEntry(m_RasterStates, state);
}

// ----- Delete -----

void CPublicStateProcessor::DeleteTextureBlendState(unsigned int handle)
{
    DeleteEntry(m_TextureBlendStates, handle);
}

void CPublicStateProcessor::DeleteVertexShader(unsigned int handle)
{
    // Only the table entry goes. Unlike DeleteVertexShaderArray, this does not touch the current
    // block, so a handle bound there keeps its value; the other single deletes leave the block's
    // bindings alone in the same way.
    DeleteEntry(m_VertexShaders, handle);
}

void CPublicStateProcessor::DeleteHullShader(unsigned int handle)
{
    DeleteEntry(m_HullShaders, handle);
}

void CPublicStateProcessor::DeleteDomainShader(unsigned int handle)
{
    DeleteEntry(m_DomainShaders, handle);
}

void CPublicStateProcessor::DeleteGeometryShader(unsigned int handle)
{
    // The shader may outlive its handle through the caller's own reference, so its link to a
    // stream output is cut while the object is certainly still there. DeleteStreamOutput cuts the
    // link in the other direction.
    DeleteEntry(m_GeometryShaders, handle,
                [](CGeometryShader* shader) { shader->SetStreamOutput(nullptr); });
}

void CPublicStateProcessor::DeletePixelShader(unsigned int handle)
{
    DeleteEntry(m_PixelShaders, handle);
}

void CPublicStateProcessor::DeleteComputeShader(unsigned int handle)
{
    DeleteEntry(m_ComputeShaders, handle);
}

void CPublicStateProcessor::DeleteSamplerState(unsigned int handle)
{
    DeleteEntry(m_SamplerStates, handle);
}

void CPublicStateProcessor::DeleteSurfaceState(unsigned int handle)
{
    DeleteEntry(m_SurfaceStates, handle,
                [this](CSurfaceState* state)
                {
                    // Runs before the table frees the state, so its type can still be read and its
                    // index resource found. Other surface types have no such resource and need no
                    // step.
                    if (state->GetSurfaceType() == SURFACE_TYPE_STREAM_BUFFER)
                    {
                        DeleteStreamVertexBufferIndexResource(state);
                    }
                });
}

void CPublicStateProcessor::DeleteQueryBuffer(unsigned int handle)
{
    DeleteEntry(m_QueryBuffers, handle);
}

void CPublicStateProcessor::DeleteStreamOutput(unsigned int handle)
{
    // Counterpart of the step in DeleteGeometryShader: a stream output that lives on through
    // another reference no longer points to its geometry shader.
    DeleteEntry(m_StreamOutputs, handle,
                [](CStreamOutput* streamOutput) { streamOutput->SetGeometryShader(nullptr); });
}

void CPublicStateProcessor::DeleteBlendState(unsigned int handle)
{
    DeleteEntry(m_BlendStates, handle);
}

void CPublicStateProcessor::DeleteDepthStencilState(unsigned int handle)
{
    DeleteEntry(m_DepthStencilStates, handle);
}

void CPublicStateProcessor::DeleteRasterState(unsigned int handle)
{
    DeleteEntry(m_RasterStates, handle);
}

// ----- Delete...Array -----

void CPublicStateProcessor::DeleteTextureBlendStateArray()
{
    // Emptying the table invalidates every handle of the kind, so the block's binding is refused
    // next; a stale number could otherwise name a different object registered later. All the
    // Delete...Array methods work this way, and only on the current block.
    m_TextureBlendStates.ReleaseAll();
    RefuseBinding(m_pStateProcessorContext, &SStateProcessorContext::textureBlendState);
}

void CPublicStateProcessor::DeleteVertexShaderArray()
{
    m_VertexShaders.ReleaseAll();
    // Only the vertex stage is refused, since handles of the other stages belong to other tables.
    RefuseShaderBinding(m_pStateProcessorContext, SHADER_TYPE_VERTEX);
}

void CPublicStateProcessor::DeleteHullShaderArray()
{
    m_HullShaders.ReleaseAll();
    RefuseShaderBinding(m_pStateProcessorContext, SHADER_TYPE_HULL);
}

void CPublicStateProcessor::DeleteDomainShaderArray()
{
    m_DomainShaders.ReleaseAll();
    RefuseShaderBinding(m_pStateProcessorContext, SHADER_TYPE_DOMAIN);
}

void CPublicStateProcessor::DeleteGeometryShaderArray()
{
    m_GeometryShaders.ReleaseAll();
    RefuseShaderBinding(m_pStateProcessorContext, SHADER_TYPE_GEOMETRY);
}

void CPublicStateProcessor::DeleteStreamOutputArray()
{
    m_StreamOutputs.ReleaseAll();
    // The stream-output object has a single binding in the block. The buffers it writes to are
    // surface states and are refused by DeleteSurfaceStateArray.
    RefuseBinding(m_pStateProcessorContext, &SStateProcessorContext::streamOutput);
}

void CPublicStateProcessor::DeletePixelShaderArray()
{
    m_PixelShaders.ReleaseAll();
    RefuseShaderBinding(m_pStateProcessorContext, SHADER_TYPE_PIXEL);
}

void CPublicStateProcessor::DeleteComputeShaderArray()
{
    m_ComputeShaders.ReleaseAll();
    RefuseShaderBinding(m_pStateProcessorContext, SHADER_TYPE_COMPUTE);
}

void CPublicStateProcessor::DeleteSamplerStateArray()
{
    m_SamplerStates.ReleaseAll();
    // The sampler bindings are a whole table, so the single-field helper does not fit and the null
    // test has to be made here.
    if (m_pStateProcessorContext != nullptr)
    {
        Refuse(m_pStateProcessorContext->samplerStates);
    }
}

void CPublicStateProcessor::DeleteSurfaceStateArray()
{
    m_SurfaceStates.ReleaseAll();
    // Surface-state handles are bound in many roles, from shader resources to the depth buffer,
    // and all of them refer to the one table just emptied.
    RefuseSurfaceBindings(m_pStateProcessorContext);
}

void CPublicStateProcessor::DeleteQueryBufferArray()
{
    m_QueryBuffers.ReleaseAll();
    // Query buffers have a table and a binding array of their own, so emptying the surface states
    // does not affect them.
    if (m_pStateProcessorContext != nullptr)
    {
        Refuse(m_pStateProcessorContext->queryBuffers);
    }
}

void CPublicStateProcessor::DeleteBlendStateArray()
{
    m_BlendStates.ReleaseAll();
    RefuseBinding(m_pStateProcessorContext, &SStateProcessorContext::blendState);
}

void CPublicStateProcessor::DeleteDepthStencilStateArray()
{
    m_DepthStencilStates.ReleaseAll();
    RefuseBinding(m_pStateProcessorContext, &SStateProcessorContext::depthStencilState);
}

void CPublicStateProcessor::DeleteRasterStateArray()
{
    m_RasterStates.ReleaseAll();
    RefuseBinding(m_pStateProcessorContext, &SStateProcessorContext::rasterState);
}

// ----- life cycle -----

void CPublicStateProcessor::DebugPrint() const {}

// A failure leaves the tables before it initialised and those after it untouched. Nothing is
// rolled back here; that is left to Finalize.
RETVAL CPublicStateProcessor::Initialize()
{
    // In member order, stopping at the first table without storage.
    return InitializeInOrder(m_TextureBlendStates, m_VertexShaders, m_HullShaders, m_DomainShaders,
                             m_GeometryShaders, m_StreamOutputs, m_PixelShaders, m_ComputeShaders,
                             m_SamplerStates, m_SurfaceStates, m_QueryBuffers, m_BlendStates,
                             m_DepthStencilStates, m_RasterStates);
}

// Goes through every table whether or not Initialize reached it, so ReleaseAll has to cope with a
// table that has no storage. If a block is current, its bindings end up refused as well.
void CPublicStateProcessor::Finalize()
{
    DeleteTextureBlendStateArray();
    DeleteVertexShaderArray();
    DeleteHullShaderArray();
    DeleteDomainShaderArray();
    DeleteGeometryShaderArray();
    DeleteStreamOutputArray();
    DeletePixelShaderArray();
    DeleteComputeShaderArray();
    DeleteSamplerStateArray();
    DeleteSurfaceStateArray();
    DeleteQueryBufferArray();
    DeleteBlendStateArray();
    DeleteDepthStencilStateArray();
    DeleteRasterStateArray();
}

// ----- queries -----

SSurfaceFormatCaps CPublicStateProcessor::GetSurfaceCaps(SURFACE_FORMAT format) const
{
    // The test keeps the index inside the table; an unknown format gets an empty capability record
    // instead of a read past the end.
    return format < SURFACE_FORMAT_COUNT ? m_SurfaceCaps[format] : SSurfaceFormatCaps{};
}

bool CPublicStateProcessor::IsReadAfterWriteHazard(unsigned int handle) const
{
    // Handle 0, an empty slot and a state without a resource each end in null and so count as no
    // hazard.
    const CSurfaceState* state = handle == 0 ? nullptr : m_SurfaceStates.Get(handle);
    const CResource* resource = state == nullptr ? nullptr : state->GetResource();
    return resource != nullptr && resource->GetUsage() == RESOURCE_USAGE_WRITTEN;
}

void CPublicStateProcessor::DetermineReadAfterWriteHazard(const CResource* resource)
{
    // Only ever raises the hazard; a resource that was not written leaves an earlier mark
    // standing.
    if (resource != nullptr && resource->GetUsage() == RESOURCE_USAGE_WRITTEN)
    {
        SetReadAfterWriteHazard();
    }
}

// ----- context block -----

void CPublicStateProcessor::InitializeStateContext(SStateProcessorContext* block) const
{
    if (block == nullptr)
    {
        return;
    }
    // Everything is 0 but what is kept and the few fields with other initial values.
    uint32_t streamOutputBufferIndexBuffers[kStreamOutputBufferCount];
    // The block is cleared in place, so whatever has to survive is copied out first. A new field
    // that must keep its value needs both a save here and a restore after the memset.
    std::memcpy(streamOutputBufferIndexBuffers, block->streamOutputBufferIndexBuffers,
                sizeof(streamOutputBufferIndexBuffers));
    // Only bytes 2 and 3 are carried over; bytes 0 and 1 end up 0.
    const uint8_t resultByte2 = block->vertexElementResultBytes[2];
    const uint8_t resultByte3 = block->vertexElementResultBytes[3];
    // Saved so that changes not yet sent stay marked; otherwise clearing the block would also
    // forget that they are pending.
    const uint64_t apiDirtyFlags = block->GetApiDirtyFlags();
    const uint64_t vertexBufferDirtyMask = block->vertexBufferDirtyMask;

    // Clearing raw bytes is valid only while the block stays trivially copyable, so it must not
    // gain virtual functions or members that own something. Handle fields become 0 here, not
    // kRefusedHandle.
    std::memset(static_cast<void*>(block), 0, sizeof(*block));

    std::memcpy(block->streamOutputBufferIndexBuffers, streamOutputBufferIndexBuffers,
                sizeof(streamOutputBufferIndexBuffers));
    // Initial values other than 0 have to be written after the memset, which would wipe them.
    CBlendState::InitBlendStateData(block->blendStateData);
    block->depthStencilStateData = g_cInitDepthStencilStateData;
    block->frontWinding = static_cast<RENDERSTATE_FRONT_WINDING>(1);
    block->cullMode = RENDERSTATE_CULL_MODE_NONE;
    // Taken from the capabilities, so these must be filled in before a block is initialised, or
    // both limits come out as whatever m_Caps holds at that time.
    block->pointWidthMin = m_Caps.pointWidthRange[0];
    block->pointWidthMax = m_Caps.pointWidthRange[1];
    block->vertexElementResultBytes[2] = resultByte2;
    block->vertexElementResultBytes[3] = resultByte3;
    for (unsigned int i = 0; i < kVertexElementBindingCount; ++i)
    {
        // Starts as the identity mapping, element 0 to binding 0, element 5 to binding 5. Left at
        // 0, every element would use binding 0.
        block->vertexElementBindings[i] = i;
    }
    // Puts back the flags from before the call. The initial values written above are therefore not
    // marked as changed by this method; a caller that wants them sent has to raise the flags
    // itself.
    block->SetApiDirtyFlags(apiDirtyFlags);
    block->vertexBufferDirtyMask = vertexBufferDirtyMask;
}
} // namespace GHAL3D
