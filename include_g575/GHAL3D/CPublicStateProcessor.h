// CPublicStateProcessor.h: GHAL3D::CPublicStateProcessor, the interface through which the front
// end and the clear processor give render state to the hardware abstraction layer.
//
// The class implements the generation-independent half of the interface:
//   - fourteen handle tables (texture-blend states, the six shader kinds, stream outputs,
//     sampler states, surface states, buffer states used as query buffers, blend,
//     depth-stencil and raster states) with their Create, Delete, Get and Delete...Array
//     operations;
//   - the binding and value setters that store handles, resources and values in the current
//     state-processor context block and raise its API dirty flags (see
//     SStateProcessorContext.h), which tell the state processors what to revalidate;
//   - the capability record and the per-format surface capability records, which the
//     family's state processor fills when it is constructed (zero until then), and the
//     initial values of a context block;
//   - Initialize and Finalize of the tables.
// Every other virtual operation is pure: the family's state processor implements it and its
// implementation fixes the result. The virtual operations are declared in slot order.
//
// Handles: 0 means no object and is never handed out; nor is 0xFFFFFFFF, which a context
// block holds for a binding whose handle was refused. Freed handles are reused oldest first,
// so the first handle of every kind is 1. Deleting a handle leaves the context blocks alone:
// a binding that still names it keeps it (the state processors' own Delete overrides unbind
// it). Each table holds one reference per registered object; the caller keeps its own.
//
// The setters (CPublicStateProcessorSetters.cpp) need a current block, made current by the
// state processors through CPrivateStateProcessor::SetStateProcessorContext; they do not test
// for one. Stage, slot and index arguments are checked against the capability record and the
// block's arrays: one out of range is refused (false) or ignored, with nothing changed.
#pragma once

#include <cstdint>

#include "GHAL3D/CBlendState.h"
#include "GHAL3D/CDepthStencilState.h"
#include "GHAL3D/CHandleTable.h"
#include "GHAL3D/CPublicQueryProcessor.h"
#include "GHAL3D/CRasterState.h"
#include "GHAL3D/CResource.h"
#include "GHAL3D/CSamplerState.h"
#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/CTextureBlendState.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/RenderStateTypes.h"
#include "GHAL3D/SRange.h"
#include "GHAL3D/SRectangle.h"
#include "GHAL3D/SStateProcessorCaps.h"
#include "GHAL3D/SStateProcessorContext.h"
#include "GHAL3D/SVector4.h"
#include "GHAL3D/SViewport.h"
#include "GHAL3D/SurfaceFormat.h"
#include "GHAL3D/allocator"
#include "GHAL3D/shader/CComputeShader.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CHullShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "tSTD/CObject.h"
#include "tSTD/ValueTypes.h"

namespace GHAL3D
{
class CPublicStateProcessor : public tSTD::CObject<CAllocator>
{
public:
    // The fourteen tables with their initial sizes (1 for the texture-blend, query-buffer,
    // blend, depth-stencil and raster tables, 256 for the others), a zero capability record
    // and no current block. A table whose storage cannot be had is left empty and made up
    // for by Initialize.
    CPublicStateProcessor();
    // Frees the tables; releases no object (Finalize does).
    ~CPublicStateProcessor() override = default;

    // ----- software state contexts and state sending (the state processors') -----

    // A new software state context; its handle, 0 on failure.
    virtual unsigned int CreateSWStateContext() = 0;
    // Makes the context of the handle current: 1, or 0 for a handle without context.
    virtual unsigned int SetSWStateContext(unsigned int handle) = 0;
    virtual RETVAL CopySWStateContext(unsigned int handle) = 0;
    virtual void DeleteSWStateContext(unsigned int handle) = 0;
    virtual unsigned int GetSendStateSize() const = 0;
    virtual RETVAL SendState(unsigned char*& commands) = 0;
    virtual unsigned int GetSyncStateSize() const = 0;
    virtual RETVAL SyncState(unsigned char*& commands) = 0;
    virtual RETVAL ValidateState() = 0;
    virtual RETVAL BindPipeline() = 0;
    // Records in the current context that a resource last written by the GPU is now read.
    virtual void SetReadAfterWriteHazard() = 0;

    // 0 for every depth buffer.
    virtual DEPTH_BUFFER_RESOLVE_TYPE GetDepthBufferResolveType(unsigned int handle);

    // ----- handle tables -----
    //
    // Create registers the object and returns its new handle, 0 on refusal: a null object, a
    // shader kind the capability record does not support, a shader that uses flow control or
    // predication the record does not support, no handle left, or a table that cannot grow
    // (out of memory; the handle taken is then used up). Delete drops the table's reference
    // and frees the handle; 0, a handle beyond the table and a free handle are ignored. Set
    // binds the handle in the current block (CPublicStateProcessorSetters.cpp).

    virtual void DeleteTextureBlendState(unsigned int handle);

    virtual unsigned int CreateVertexShader(CVertexShader* shader);
    virtual bool SetVertexShader(unsigned int handle);
    virtual void DeleteVertexShader(unsigned int handle);

    virtual unsigned int CreateHullShader(CHullShader* shader);
    virtual bool SetHullShader(unsigned int handle);
    virtual void DeleteHullShader(unsigned int handle);

    virtual unsigned int CreateDomainShader(CDomainShader* shader);
    virtual bool SetDomainShader(unsigned int handle);
    virtual void DeleteDomainShader(unsigned int handle);

    virtual unsigned int CreateGeometryShader(CGeometryShader* shader);
    virtual bool SetGeometryShader(unsigned int handle);
    // Unlinks the shader's stream output before the table's reference goes.
    virtual void DeleteGeometryShader(unsigned int handle);

    virtual unsigned int CreatePixelShader(CPixelShader* shader);
    virtual bool SetPixelShader(unsigned int handle);
    virtual void DeletePixelShader(unsigned int handle);

    virtual unsigned int CreateComputeShader(CComputeShader* shader);
    virtual bool SetComputeShader(unsigned int handle);
    virtual void DeleteComputeShader(unsigned int handle);

    virtual unsigned int CreateSamplerState(CSamplerState* state);
    // Slot below the capability record's sampler slots; stage 0 to 5.
    virtual bool SetSamplerState(unsigned int handle, SHADER_TYPE stage, unsigned int slot);
    virtual void DeleteSamplerState(unsigned int handle);

    // A surface state of kind 8 also gets its stream index buffer from the state processor
    // (CreateStreamVertexBufferIndexResource), after it is registered.
    virtual unsigned int CreateSurfaceState(CSurfaceState* state);
    // Shader resource: slot below the capability record's surface slots and below 128.
    virtual bool SetSurfaceState(unsigned int handle, SHADER_TYPE stage, unsigned int slot);
    virtual bool SetColorBufferState(unsigned int handle, unsigned int index);
    virtual bool SetDepthBufferState(unsigned int handle);
    virtual bool SetConstantBufferState(unsigned int handle, SHADER_TYPE stage, unsigned int slot);
    virtual bool SetStreamOutputBufferState(unsigned int handle, unsigned int index);
    virtual bool SetVertexBufferState(unsigned int handle, unsigned int index);
    virtual bool SetIndexBufferState(unsigned int handle);
    // A surface state of kind 8 first gives its stream index buffer back to the state
    // processor (DeleteStreamVertexBufferIndexResource).
    virtual void DeleteSurfaceState(unsigned int handle);

    virtual unsigned int CreateQueryBuffer(CBufferState* state);
    virtual bool SetQueryBuffer(QUERY_TYPE type, unsigned int handle);
    virtual void DeleteQueryBuffer(unsigned int handle);

    virtual unsigned int CreateStreamOutput(CStreamOutput* streamOutput);
    virtual bool SetStreamOutput(unsigned int handle);
    // Unlinks the stream output's geometry shader before the table's reference goes.
    virtual void DeleteStreamOutput(unsigned int handle);

    virtual unsigned int CreateBlendState(CBlendState* state);
    virtual bool SetBlendState(unsigned int handle);
    virtual void DeleteBlendState(unsigned int handle);

    virtual unsigned int CreateDepthStencilState(CDepthStencilState* state);
    virtual bool SetDepthStencilState(unsigned int handle);
    virtual void DeleteDepthStencilState(unsigned int handle);

    virtual unsigned int CreateRasterState(CRasterState* state);
    virtual bool SetRasterState(unsigned int handle);
    virtual void DeleteRasterState(unsigned int handle);

    // ----- render state -----
    //
    // The setters implemented here store the value and raise their dirty flag when the value
    // differs from the block's (CPublicStateProcessorSetters.cpp); the pure ones are the
    // state processors' and report nothing.

    virtual unsigned int GetVertexSize() const = 0;

    virtual void SetAlphaReferenceValue(float value) = 0;
    virtual void SetAlphaTestEnable(bool enable) = 0;
    virtual void SetAlphaTestFunction(RENDERSTATE_COMPARE_FUNCTION function) = 0;
    virtual void SetAlphaToCoverageEnable(bool enable) = 0;
    virtual void SetAlphaToOneEnable(bool enable) = 0;
    virtual void SetBackfaceStencilFailOperation(RENDERSTATE_STENCIL_OPERATION operation) = 0;
    virtual void
    SetBackfaceStencilPassDepthFailOperation(RENDERSTATE_STENCIL_OPERATION operation) = 0;
    virtual void
    SetBackfaceStencilPassDepthPassOperation(RENDERSTATE_STENCIL_OPERATION operation) = 0;
    virtual void SetBackfaceStencilReferenceValue(unsigned int value) = 0;
    virtual void SetBackfaceStencilTestFunction(RENDERSTATE_COMPARE_FUNCTION function) = 0;
    virtual void SetBackfaceStencilTestMask(unsigned int mask) = 0;
    virtual void SetBackfaceStencilWriteMask(unsigned int mask) = 0;

    virtual void SetBackfaceFillMode(RENDERSTATE_FILL_MODE mode); // flag 24

    virtual void SetChromaKeyValue(unsigned int index, SColor low, SColor high) = 0;
    virtual void SetClipGuardBand(SRectangle<float> guardBand) = 0;
    virtual void SetClipGuardBandTestEnable(bool enable) = 0;
    virtual void SetClipViewportXYTestEnable(bool enable) = 0;
    virtual void SetClipViewportZTestEnable(bool enable) = 0;
    virtual void SetColorBlendClampRange(RENDERSTATE_COLOR_CLAMP_RANGE range) = 0;
    virtual void SetColorBlendConstant(SColor color) = 0;
    virtual void SetColorBlendDestinationFactor(RENDERSTATE_BLEND_FACTOR factor) = 0;
    virtual void SetColorBlendFunction(RENDERSTATE_BLEND_FUNCTION function) = 0;
    virtual void SetColorBlendEnable(unsigned int target, bool enable) = 0;
    virtual void SetColorBlendPostClampEnable(bool enable) = 0;
    virtual void SetColorBlendPreClampEnable(bool enable) = 0;
    virtual void SetColorBlendSourceFactor(RENDERSTATE_BLEND_FACTOR factor) = 0;
    virtual void SetColorDitherEnable(bool enable) = 0;
    virtual void SetColorWriteEnable(bool enable) = 0;

    virtual void SetCullMode(RENDERSTATE_CULL_MODE mode) = 0;
    virtual void SetDefaultColorInterpolationMode(SHADER_INTERPOLATION_MODE mode) = 0;
    virtual void SetDefaultDepth(float depth) = 0;
    virtual void SetDefaultDepthOverrideEnable(bool enable) = 0;
    virtual void SetDefaultFogInterpolationMode(SHADER_INTERPOLATION_MODE mode) = 0;
    virtual void SetDefaultPointWidth(float width) = 0;
    virtual void SetDefaultPointWidthOverrideEnable(bool enable) = 0;
    virtual void SetDefaultPrimaryColor(SColor color) = 0;
    virtual void SetDefaultPrimaryColorOverrideEnable(bool enable) = 0;
    virtual void SetDefaultSecondaryColor(SColor color) = 0;
    virtual void SetDefaultSecondaryColorOverrideEnable(bool enable) = 0;
    virtual void SetDefaultTextureCoordinateInterpolationMode(SHADER_INTERPOLATION_MODE mode) = 0;

    virtual void SetDepthBufferCoordinateOffsetEnable(bool enable) = 0;
    virtual void SetDepthBufferCoordinateOffset(long x, long y) = 0;
    virtual void SetDepthRange(unsigned int index, SRange<float> range) = 0;
    virtual void SetDepthTestEnable(bool enable) = 0;
    virtual void SetDepthTestFunction(RENDERSTATE_COMPARE_FUNCTION function) = 0;
    virtual void SetDepthWriteEnable(bool enable) = 0;
    virtual void SetDitherOffset(unsigned int x, unsigned int y) = 0;
    virtual void SetDoubleSidedStencilEnable(bool enable) = 0;
    virtual void SetDrawingRectangle(SRectangle<unsigned int> rectangle) = 0;
    virtual void SetDrawingRectangleOrigin(long x, long y) = 0;
    virtual void ForceDirtyState(unsigned int state) = 0;
    virtual void SetEarlyDepthTestEnable(bool enable) = 0;
    virtual void SetFogColor(SColor color) = 0;
    virtual void SetFogEnable(bool enable) = 0;
    virtual void SetFogFunction(RENDERSTATE_FOG_FUNCTION function) = 0;
    virtual void SetFogSource(RENDERSTATE_FOG_SOURCE source) = 0;
    virtual void SetFogLinearConstants(float start, float end) = 0;
    virtual void SetFogDensity(float density) = 0;

    virtual void SetFrontfaceFillMode(RENDERSTATE_FILL_MODE mode); // flag 23

    virtual void SetFrontWindingMode(RENDERSTATE_FRONT_WINDING winding) = 0;
    virtual void SetGeometryShaderConstantRegister(unsigned int index,
                                                   const SVector4<float>& value) = 0;
    virtual void SetGlobalDepthOffsetClamp(float clamp) = 0;
    virtual void SetGlobalDepthOffsetConstant(float constant) = 0;
    virtual void SetGlobalDepthOffsetEnable(bool enable) = 0;
    virtual void SetGlobalDepthOffsetScale(float scale) = 0;
    virtual void SetIndependentAlphaBlendDestinationFactor(RENDERSTATE_BLEND_FACTOR factor) = 0;
    virtual void SetIndependentAlphaBlendEnable(bool enable) = 0;
    virtual void SetIndependentAlphaBlendFunction(RENDERSTATE_BLEND_FUNCTION function) = 0;
    virtual void SetIndependentAlphaBlendSourceFactor(RENDERSTATE_BLEND_FACTOR factor) = 0;

    // The block holds one reference on the index-buffer resource (flag 28).
    virtual void SetIndexBuffer(CBufferResource* resource);
    virtual void SetIndexBufferAddressOffset(unsigned int offset); // flag 30
    virtual void SetIndexBufferCutEnable(bool enable);             // flag 31
    virtual void SetIndexBufferFormat(SURFACE_FORMAT format);      // flag 29

    virtual void SetLastPixelEnable(bool enable) = 0;
    virtual void SetLineAntialiasingEnable(bool enable) = 0;
    virtual void SetLineAntialiasingRegionWidth(RENDERSTATE_ANTIALIASING_REGION_WIDTH width) = 0;
    virtual void
    SetLineEndCapAntialiasingRegionWidth(RENDERSTATE_ANTIALIASING_REGION_WIDTH width) = 0;
    virtual void SetLineStippleEnable(bool enable) = 0;
    virtual void SetLineStipplePattern(unsigned int pattern) = 0;
    virtual void SetLineStippleRepeatCount(unsigned int count) = 0;
    virtual void SetLineWidth(float width) = 0;
    virtual void SetLogicOpEnable(bool enable) = 0;
    virtual void SetLogicOpFunction(RENDERSTATE_LOGICOPFUNCTION function) = 0;
    virtual void SetMonochromeFilterDimensions(unsigned int width, unsigned int height) = 0;
    virtual void SetMultisampleEnable(bool enable) = 0;
    virtual void SetPaletteColors(const void* colors) = 0;
    virtual void SetPixelShaderConstantRegister(unsigned int index,
                                                const SVector4<float>& value) = 0;
    virtual void SetPointSpriteEnable(unsigned int index, bool enable) = 0;
    virtual void SetPointSpriteOriginMode(unsigned int index,
                                          RENDERSTATE_POINTSPRITE_ORIGIN_MODE mode) = 0;

    // Compared as floats, so a NaN is always a change (flag 26).
    virtual void SetPointWidthMin(float width);
    virtual void SetPointWidthMax(float width);

    virtual void SetPolygonStippleEnable(bool enable) = 0;
    virtual void SetPolygonStippleOffsets(unsigned int x, unsigned int y) = 0;
    virtual void SetPolygonStipplePattern(const void* pattern) = 0;

    virtual void SetPrimitiveTopology(PRIMITIVE_TOPOLOGY_TYPE topology); // flag 21

    virtual void SetRenderTargetComponentWriteEnables(unsigned int target, bool alpha, bool red,
                                                      bool green, bool blue) = 0;
    virtual void SetSampleMask(unsigned int mask) = 0;
    virtual void SetScissorRectangle(unsigned int index, SRectangle<unsigned int> rectangle) = 0;
    virtual void SetScissorRectangleEnable(bool enable) = 0;
    virtual void SetSpanStippleEnable(bool enable) = 0;
    virtual void SetSpanStippleMask(unsigned int mask) = 0;
    // Whether the GPU counts pipeline statistics, and which; the query processor passes the
    // results on.
    virtual RETVAL SetStatisticsEnable(bool enable) = 0;
    virtual RETVAL SetStatisticsMode(SStatisticsMode mode) = 0;
    virtual void SetStencilFailOperation(RENDERSTATE_STENCIL_OPERATION operation) = 0;
    virtual void SetStencilPassDepthFailOperation(RENDERSTATE_STENCIL_OPERATION operation) = 0;
    virtual void SetStencilPassDepthPassOperation(RENDERSTATE_STENCIL_OPERATION operation) = 0;
    virtual void SetStencilReferenceValue(unsigned int value) = 0;
    virtual void SetStencilTestEnable(bool enable) = 0;
    virtual void SetStencilTestFunction(RENDERSTATE_COMPARE_FUNCTION function) = 0;
    virtual void SetStencilTestMask(unsigned int mask) = 0;
    virtual void SetStencilWriteEnable(bool enable) = 0;
    virtual void SetStencilWriteMask(unsigned int mask) = 0;

    // Stores the offset and raises flag 37 on every call; see the source for the stream
    // buffer it also updates. Index below 4.
    virtual void SetStreamOutputBufferOffset(unsigned int index, unsigned int offset);

    virtual void SetTextureBlendGlobalConstant(SVector4<float> value) = 0;
    virtual void SetTextureBlendStageConstant(unsigned int stage, SVector4<float> value) = 0;
    virtual void SetTextureCoordinateBindingEnable(bool enable) = 0;
    virtual void SetTextureCoordinateBinding(unsigned int index, unsigned int binding) = 0;
    virtual void SetTextureCoordinateWrapShortestEnable(unsigned int index, bool s, bool t,
                                                        bool r) = 0;
    virtual void SetTwoSidedColorEnable(bool enable) = 0;

    // The block holds one reference on each vertex-buffer resource (flag 32 and the buffer's
    // bit of the vertex-buffer dirty mask). Index below 33.
    virtual void SetVertexBuffer(unsigned int index, CBufferResource* resource);

    virtual void SetVertexBufferAccessMode(unsigned int index, VERTEXBUFFER_ACCESS_MODE mode) = 0;
    virtual void SetVertexBufferInstanceDataStepRate(unsigned int index, unsigned int rate) = 0;

    // Index below 33; flags 34 and 33 with the buffer's bit of the vertex-buffer dirty mask.
    virtual void SetVertexBufferAddressOffset(unsigned int index, unsigned int offset);
    virtual void SetVertexBufferPitch(unsigned int index, unsigned int pitch);
    // true sets the block's vertex-cache invalidate byte; false leaves it as it is.
    virtual void SetVertexCacheInvalidateEnable(bool enable);
    // Index below 34; compared field by field (flag 27).
    virtual void SetVertexElement(unsigned int index, SVertexElement element);

    virtual void SetVertexElementBindingEnable(bool enable) = 0;
    virtual void SetVertexElementBinding(unsigned int index, unsigned int binding) = 0;
    virtual void SetVertexPositionSpace(VERTEXSTATE_POSITION_SPACE space) = 0;
    virtual void SetVertexShaderConstantRegister(unsigned int index,
                                                 const SVector4<float>& value) = 0;
    virtual void SetViewport(unsigned int index, const SViewport& viewport) = 0;
    virtual void Set128BppClearEnable(bool enable) = 0;

    // ----- life cycle -----

    // Does nothing.
    virtual void DebugPrint() const;
    // Index 0 of every table empty and the first handle of every kind 1 (an empty table first
    // gets one slot, a table without free-index queue its queue): 1, or 8 as soon as a table
    // cannot get storage or its queue (the tables before it are initialised, those after it
    // not).
    virtual RETVAL Initialize();
    // Drops the tables' reference on every registered object and, with a block current, sets
    // every binding of the block to 0xFFFFFFFF. No kind's extra Delete step runs; handles
    // are not freed.
    virtual void Finalize();

    // ----- stream index buffers of kind-8 surface states (the state processors') -----

    // Makes the index buffer that counts what the surface state's stream buffer received.
    virtual RETVAL CreateStreamVertexBufferIndexResource(CSurfaceState* state) = 0;
    // The surface-state handle of the index buffer made for the resource; 0 for none.
    virtual unsigned int GetStreamVertexBufferIndexResourceHandle(CResource* resource) = 0;
    virtual void DeleteStreamVertexBufferIndexResource(CSurfaceState* state) = 0;

    // ----- ordinary members -----

    // Registers a texture-blend state; 0 for null.
    unsigned int CreateTextureBlendState(CTextureBlendState* state);
    // Binds the handle without a dirty flag, even when it is bound already.
    bool SetTextureBlendState(unsigned int handle);

    // Null for 0xFFFFFFFF, for a handle beyond the table and for a free slot.
    CVertexShader* GetVertexShader(unsigned int handle) const
    {
        return m_VertexShaders.Get(handle);
    }
    CHullShader* GetHullShader(unsigned int handle) const { return m_HullShaders.Get(handle); }
    CDomainShader* GetDomainShader(unsigned int handle) const
    {
        return m_DomainShaders.Get(handle);
    }
    CGeometryShader* GetGeometryShader(unsigned int handle) const
    {
        return m_GeometryShaders.Get(handle);
    }
    CStreamOutput* GetStreamOutput(unsigned int handle) const
    {
        return m_StreamOutputs.Get(handle);
    }
    CPixelShader* GetPixelShader(unsigned int handle) const { return m_PixelShaders.Get(handle); }
    CComputeShader* GetComputeShader(unsigned int handle) const
    {
        return m_ComputeShaders.Get(handle);
    }
    CSamplerState* GetSamplerState(unsigned int handle) const
    {
        return m_SamplerStates.Get(handle);
    }
    CSurfaceState* GetSurfaceState(unsigned int handle) const
    {
        return m_SurfaceStates.Get(handle);
    }
    CBlendState* GetBlendState(unsigned int handle) const { return m_BlendStates.Get(handle); }
    CDepthStencilState* GetDepthStencilState(unsigned int handle) const
    {
        return m_DepthStencilStates.Get(handle);
    }
    CRasterState* GetRasterState(unsigned int handle) const { return m_RasterStates.Get(handle); }
    // The buffer bound in the current block for the query type; null for a type past 5, a
    // refused binding, 0 and a handle without buffer.
    CBufferState* GetQueryBuffer(QUERY_TYPE type) const;

    // Release every registered object of the kind and, with a block current, set the kind's
    // bindings in it to 0xFFFFFFFF; handles are not freed and no extra Delete step runs.
    void DeleteTextureBlendStateArray();
    void DeleteVertexShaderArray();
    void DeleteHullShaderArray();
    void DeleteDomainShaderArray();
    void DeleteGeometryShaderArray();
    void DeleteStreamOutputArray();
    void DeletePixelShaderArray();
    void DeleteComputeShaderArray();
    void DeleteSamplerStateArray();
    void DeleteSurfaceStateArray();
    void DeleteQueryBufferArray();
    void DeleteBlendStateArray();
    void DeleteDepthStencilStateArray();
    void DeleteRasterStateArray();

    const SStateProcessorCaps& GetCaps() const { return m_Caps; }
    // A copy of the format's record; all zero for a format past the table.
    SSurfaceFormatCaps GetSurfaceCaps(SURFACE_FORMAT format) const;
    // False for 0 and 0xFFFFFFFF, true for every other value; no table is consulted.
    bool IsHandleEnabled(unsigned int handle) const
    {
        return handle != 0 && handle != kRefusedHandle;
    }
    // Whether the resource of the surface state registered under the handle was last written
    // (usage 2); false for 0, a handle without surface state and a state without resource.
    bool IsReadAfterWriteHazard(unsigned int handle) const;
    // Calls SetReadAfterWriteHazard for a resource last written (usage 2); nothing for null.
    void DetermineReadAfterWriteHazard(const CResource* resource);

    void SetOperationMode(OPERATION_MODE mode); // flag 45
    OPERATION_MODE GetOperationMode() const { return m_pStateProcessorContext->operationMode; }
    // Whether any of the state processors' own 128 dirty flags of the block is set; false
    // while the block has none.
    bool IsStateDirty() const;

    // Gives a block its initial values: every handle 0, the blend record its defaults, the
    // depth-stencil record the all-zero template, front winding and cull mode 1, the point
    // width range of this processor's capability record, vertex-element binding i = i, every
    // other field 0 (resource pointers null). The stream-output buffers' index-buffer handles,
    // the API dirty flags, the vertex-buffer dirty mask and the last two vertex-element result
    // bytes keep what the block holds. The block must hold no resource references (the state
    // processors hand it one zero-filled, or drop its references first). Nothing for null.
    void InitializeStateContext(SStateProcessorContext* block) const;

    // The shader kernel the last pipeline binding could not make: the stage (a SHADER_TYPE)
    // and the word its creation answered; word 0 when no shader kernel failed (always, for a
    // processor whose family makes no shader kernels). The family's cache sets it when a
    // vertex, geometry or pixel kernel cannot be made; each binding clears it first, so a draw
    // refused for another reason names no stage.
    struct SKernelFailure
    {
        unsigned int stage;
        RETVAL word;
    };
    SKernelFailure GetKernelFailure() const { return m_KernelFailure; }
    void SetKernelFailure(unsigned int stage, RETVAL word) { m_KernelFailure = {stage, word}; }

protected:
    // Read by the state processors as the tables of their kinds.
    CHandleTable<CTextureBlendState> m_TextureBlendStates;
    CHandleTable<CVertexShader> m_VertexShaders;
    CHandleTable<CHullShader> m_HullShaders;
    CHandleTable<CDomainShader> m_DomainShaders;
    CHandleTable<CGeometryShader> m_GeometryShaders;
    CHandleTable<CStreamOutput> m_StreamOutputs;
    CHandleTable<CPixelShader> m_PixelShaders;
    CHandleTable<CComputeShader> m_ComputeShaders;
    CHandleTable<CSamplerState> m_SamplerStates;
    CHandleTable<CSurfaceState> m_SurfaceStates;
    CHandleTable<CBufferState> m_QueryBuffers;
    CHandleTable<CBlendState> m_BlendStates;
    CHandleTable<CDepthStencilState> m_DepthStencilStates;
    CHandleTable<CRasterState> m_RasterStates;

    SStateProcessorCaps m_Caps;                                 // filled by the state processor
    SSurfaceFormatCaps m_SurfaceCaps[SURFACE_FORMAT_COUNT];     // filled by the state processor
    SStateProcessorContext* m_pStateProcessorContext = nullptr; // the current block

private:
    // Whether a shader of a kind the record supports may be registered: the record's
    // flow-control and predication flags must allow what the shader uses.
    bool ShaderFeaturesSupported(const CShader* shader) const;

    SKernelFailure m_KernelFailure = {0, 0};
};
} // namespace GHAL3D
