// CGen4PublicStateProcessor.h: GHAL3D::CGen4PublicStateProcessor, the layer of the Gen4 state
// processors between the software state contexts and the private Gen4 layer: the capability
// records of the GPU family, the current context as a Gen4 context, installing a context and
// marking all of its state dirty, and the API-facing setters that write the current context.
//
// Construction copies the family's hardware, surface and IZ tables (the third PLATFORM word
// of the context: 3 Gen4_0, 4 Gen4_5, 6 Gen5_5, 7 Gen5_75; any other family leaves them zero)
// and applies the work-around corrections of the context's work-around table; the records
// never change afterwards. The kernel part of the hardware record (HwCaps().Kernel) is what
// every kernel program and kernel library receives.
//
// The render-state setters, validation, syncing and sending are not built yet: each setter
// leaves the context unchanged, the two statistics setters and the state operations answer 2,
// and the size queries 0.
#pragma once

#include <cstdint>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "G4HDL/S3DIzTable.h"
#include "G4HDL/S3DSurfaceCapabilities.h"
#include "GHAL3D/gen4/state/CStateProcessorTemplate.h"
#include "GHAL3D/gen4/state/SGen4StateProcessorContext.h"

namespace GHAL3D
{
class CGen4PublicStateProcessor : public CStateProcessorTemplate<SGen4StateProcessorContext>
{
public:
    explicit CGen4PublicStateProcessor(CContext* context);
    ~CGen4PublicStateProcessor() override = default;

    // ----- contexts and their dirty flags -----

    // The private layer's installation (the block becomes current and its generic dirty flags
    // 0x00000000FFFFFFFF), then the block is also the Gen4 current context and, when it is not
    // null, its Gen4 API dirty flags are all set and its bind-pipeline dirty flags reset. 1.
    RETVAL SetStateProcessorContext(const void* block) override;
    // Marks all state of the current context for sending again: bind-pipeline flags reset,
    // generic, Gen4 API, direct-state (first word) and indirect-state flags all set, the second
    // direct-state word 0, the vertex-buffer dirty mask one bit per hardware vertex buffer; then
    // the heap base addresses are reprogrammed through the indirect-state memory manager, whose
    // result is returned (1 without a cache or manager).
    RETVAL ResetDirtyFlags() override;

    // ----- queries -----

    // The number of threads that may write stream output at once: MaxGSStreamOutputThreads
    // of the hardware record.
    unsigned int GetMaxNumOfThreadsWritingToSO() const override;
    // The vertex position space stored in the current context.
    virtual VERTEXSTATE_POSITION_SPACE GetVertexPositionSpace() const;

    const G4HDL::S3DHardwareCapabilities& HwCaps() const { return m_HwCaps; }
    const G4HDL::S3DSurfaceCapabilities& HwSurfaceCaps() const { return m_HwSurfaceCaps; }
    const G4HDL::S3DIzTable& IzTable() const { return m_IzTable; }
    // The current context, or null.
    SGen4StateProcessorContext* Gen4StateProcessorContext() const { return m_pGen4Context; }
    bool IsIndirectStateForcedDirty() const { return m_IndirectStateForcedDirty != 0; }

    // ----- validation, syncing and sending (not built yet) -----

    unsigned int GetSendStateSize() const override { return 0; }
    RETVAL SendState(unsigned char*&) override { return RETVAL_UNSUPPORTED; }
    unsigned int GetSyncStateSize() const override { return 0; }
    RETVAL SyncState(unsigned char*&) override { return RETVAL_UNSUPPORTED; }
    RETVAL ValidateState() override { return RETVAL_UNSUPPORTED; }
    void SetReadAfterWriteHazard() override {}

    // ----- render-state setters (not built yet) -----

    void SetAlphaReferenceValue(float) override {}
    void SetAlphaTestEnable(bool) override {}
    void SetAlphaTestFunction(RENDERSTATE_COMPARE_FUNCTION) override {}
    void SetAlphaToCoverageEnable(bool) override {}
    void SetAlphaToOneEnable(bool) override {}
    void SetBackfaceStencilFailOperation(RENDERSTATE_STENCIL_OPERATION) override {}
    void SetBackfaceStencilPassDepthFailOperation(RENDERSTATE_STENCIL_OPERATION) override {}
    void SetBackfaceStencilPassDepthPassOperation(RENDERSTATE_STENCIL_OPERATION) override {}
    void SetBackfaceStencilReferenceValue(unsigned int) override {}
    void SetBackfaceStencilTestFunction(RENDERSTATE_COMPARE_FUNCTION) override {}
    void SetBackfaceStencilTestMask(unsigned int) override {}
    void SetBackfaceStencilWriteMask(unsigned int) override {}
    void SetChromaKeyValue(unsigned int, SColor, SColor) override {}
    void SetClipGuardBand(SRectangle<float>) override {}
    void SetClipGuardBandTestEnable(bool) override {}
    void SetClipViewportXYTestEnable(bool) override {}
    void SetClipViewportZTestEnable(bool) override {}
    void SetColorBlendClampRange(RENDERSTATE_COLOR_CLAMP_RANGE) override {}
    void SetColorBlendConstant(SColor) override {}
    void SetColorBlendDestinationFactor(RENDERSTATE_BLEND_FACTOR) override {}
    void SetColorBlendFunction(RENDERSTATE_BLEND_FUNCTION) override {}
    void SetColorBlendEnable(unsigned int, bool) override {}
    void SetColorBlendPostClampEnable(bool) override {}
    void SetColorBlendPreClampEnable(bool) override {}
    void SetColorBlendSourceFactor(RENDERSTATE_BLEND_FACTOR) override {}
    void SetColorDitherEnable(bool) override {}
    void SetColorWriteEnable(bool) override {}
    void SetCullMode(RENDERSTATE_CULL_MODE) override {}
    void SetDefaultColorInterpolationMode(SHADER_INTERPOLATION_MODE) override {}
    void SetDefaultDepth(float) override {}
    void SetDefaultDepthOverrideEnable(bool) override {}
    void SetDefaultFogInterpolationMode(SHADER_INTERPOLATION_MODE) override {}
    void SetDefaultPointWidth(float) override {}
    void SetDefaultPointWidthOverrideEnable(bool) override {}
    void SetDefaultPrimaryColor(SColor) override {}
    void SetDefaultPrimaryColorOverrideEnable(bool) override {}
    void SetDefaultSecondaryColor(SColor) override {}
    void SetDefaultSecondaryColorOverrideEnable(bool) override {}
    void SetDefaultTextureCoordinateInterpolationMode(SHADER_INTERPOLATION_MODE) override {}
    void SetDepthBufferCoordinateOffsetEnable(bool) override {}
    void SetDepthBufferCoordinateOffset(long, long) override {}
    void SetDepthRange(unsigned int, SRange<float>) override {}
    void SetDepthTestEnable(bool) override {}
    void SetDepthTestFunction(RENDERSTATE_COMPARE_FUNCTION) override {}
    void SetDepthWriteEnable(bool) override {}
    void SetDitherOffset(unsigned int, unsigned int) override {}
    void SetDoubleSidedStencilEnable(bool) override {}
    void SetDrawingRectangle(SRectangle<unsigned int>) override {}
    void SetDrawingRectangleOrigin(long, long) override {}
    void ForceDirtyState(unsigned int) override {}
    void SetEarlyDepthTestEnable(bool) override {}
    void SetFogColor(SColor) override {}
    void SetFogEnable(bool) override {}
    void SetFogFunction(RENDERSTATE_FOG_FUNCTION) override {}
    void SetFogSource(RENDERSTATE_FOG_SOURCE) override {}
    void SetFogLinearConstants(float, float) override {}
    void SetFogDensity(float) override {}
    void SetFrontWindingMode(RENDERSTATE_FRONT_WINDING) override {}
    void SetGeometryShaderConstantRegister(unsigned int, const SVector4<float>&) override {}
    void SetGlobalDepthOffsetClamp(float) override {}
    void SetGlobalDepthOffsetConstant(float) override {}
    void SetGlobalDepthOffsetEnable(bool) override {}
    void SetGlobalDepthOffsetScale(float) override {}
    void SetIndependentAlphaBlendDestinationFactor(RENDERSTATE_BLEND_FACTOR) override {}
    void SetIndependentAlphaBlendEnable(bool) override {}
    void SetIndependentAlphaBlendFunction(RENDERSTATE_BLEND_FUNCTION) override {}
    void SetIndependentAlphaBlendSourceFactor(RENDERSTATE_BLEND_FACTOR) override {}
    void SetLastPixelEnable(bool) override {}
    void SetLineAntialiasingEnable(bool) override {}
    void SetLineAntialiasingRegionWidth(RENDERSTATE_ANTIALIASING_REGION_WIDTH) override {}
    void SetLineEndCapAntialiasingRegionWidth(RENDERSTATE_ANTIALIASING_REGION_WIDTH) override {}
    void SetLineStippleEnable(bool) override {}
    void SetLineStipplePattern(unsigned int) override {}
    void SetLineStippleRepeatCount(unsigned int) override {}
    void SetLineWidth(float) override {}
    void SetLogicOpEnable(bool) override {}
    void SetLogicOpFunction(RENDERSTATE_LOGICOPFUNCTION) override {}
    void SetMonochromeFilterDimensions(unsigned int, unsigned int) override {}
    void SetMultisampleEnable(bool) override {}
    void SetPaletteColors(const void*) override {}
    void SetPixelShaderConstantRegister(unsigned int, const SVector4<float>&) override {}
    void SetPointSpriteEnable(unsigned int, bool) override {}
    void SetPointSpriteOriginMode(unsigned int, RENDERSTATE_POINTSPRITE_ORIGIN_MODE) override {}
    void SetPolygonStippleEnable(bool) override {}
    void SetPolygonStippleOffsets(unsigned int, unsigned int) override {}
    void SetPolygonStipplePattern(const void*) override {}
    void SetRenderTargetComponentWriteEnables(unsigned int, bool, bool, bool, bool) override {}
    void SetSampleMask(unsigned int) override {}
    void SetScissorRectangle(unsigned int, SRectangle<unsigned int>) override {}
    void SetScissorRectangleEnable(bool) override {}
    void SetSpanStippleEnable(bool) override {}
    void SetSpanStippleMask(unsigned int) override {}
    RETVAL SetStatisticsEnable(bool) override { return RETVAL_UNSUPPORTED; }
    RETVAL SetStatisticsMode(SStatisticsMode) override { return RETVAL_UNSUPPORTED; }
    void SetStencilFailOperation(RENDERSTATE_STENCIL_OPERATION) override {}
    void SetStencilPassDepthFailOperation(RENDERSTATE_STENCIL_OPERATION) override {}
    void SetStencilPassDepthPassOperation(RENDERSTATE_STENCIL_OPERATION) override {}
    void SetStencilReferenceValue(unsigned int) override {}
    void SetStencilTestEnable(bool) override {}
    void SetStencilTestFunction(RENDERSTATE_COMPARE_FUNCTION) override {}
    void SetStencilTestMask(unsigned int) override {}
    void SetStencilWriteEnable(bool) override {}
    void SetStencilWriteMask(unsigned int) override {}
    void SetTextureBlendGlobalConstant(SVector4<float>) override {}
    void SetTextureBlendStageConstant(unsigned int, SVector4<float>) override {}
    void SetTextureCoordinateBindingEnable(bool) override {}
    void SetTextureCoordinateBinding(unsigned int, unsigned int) override {}
    void SetTextureCoordinateWrapShortestEnable(unsigned int, bool, bool, bool) override {}
    void SetTwoSidedColorEnable(bool) override {}
    void SetVertexBufferAccessMode(unsigned int, VERTEXBUFFER_ACCESS_MODE) override {}
    void SetVertexBufferInstanceDataStepRate(unsigned int, unsigned int) override {}
    void SetVertexElementBindingEnable(bool) override {}
    void SetVertexElementBinding(unsigned int, unsigned int) override {}
    void SetVertexPositionSpace(VERTEXSTATE_POSITION_SPACE) override {}
    void SetVertexShaderConstantRegister(unsigned int, const SVector4<float>&) override {}
    void SetViewport(unsigned int, const SViewport&) override {}
    void Set128BppClearEnable(bool) override {}

protected:
    G4HDL::S3DHardwareCapabilities m_HwCaps;
    G4HDL::S3DSurfaceCapabilities m_HwSurfaceCaps;
    G4HDL::S3DIzTable m_IzTable;
    SGen4StateProcessorContext* m_pGen4Context = nullptr;
    // Where SendState and SyncState are writing.
    unsigned char* m_pCommandPosition = nullptr;
    // Set by ForceIndirectStateDirty and by ForceDirtyState; read by ValidateState.
    uint8_t m_IndirectStateForcedDirty = 0;
};
} // namespace GHAL3D
