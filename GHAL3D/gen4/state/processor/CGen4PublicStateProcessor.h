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
// The render-state setters of blending, stencil, depth, alpha, logic op, dither, fog,
// interpolation, lines, points, polygon stipple, clip tests, viewports, depth ranges,
// scissors, the drawing rectangle and shader constants write the current context (their
// bodies by role in CGen4PublicStateProcessor*Setters.cpp), and so do the setters of default
// values, bindings, statistics, chroma keys and the cache controls. Validation, syncing and
// sending turn the changed images into commands (CGen4PublicStateProcessorValidate.cpp,
// CGen4PublicStateProcessorSync.cpp).
#pragma once

#include <cstdint>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "G4HDL/S3DIzTable.h"
#include "G4HDL/S3DSurfaceCapabilities.h"
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/PatchRecords.h"
#include "GHAL3D/gen4/state/processor/CStateProcessorTemplate.h"
#include "GHAL3D/gen4/state/processor/SGen4StateProcessorContext.h"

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

    // Writes a whole state command image as SendStateSubCommand does; the pieces of a command
    // written in parts have only the sub-command form.
    template <class T>
    static void SendStateCommand(unsigned char*& buffer, const T& current, T& lastSent)
    {
        static_assert(!IsStateSubCommandPiece<T>::value, "a piece: use SendStateSubCommand");
        SendStateSubCommand(buffer, current, lastSent);
    }

    // ----- validation, syncing and sending (CGen4PublicStateProcessorValidate.cpp,
    // CGen4PublicStateProcessorSync.cpp) -----
    //
    // The last-sent context holds every image as last written into a command buffer; each
    // write copies the image there too. Writes never check for space: the caller reserves the
    // size its query reported. The family classes extend all five, calling the next class up
    // first and appending their own commands after it.

    // Drops the command dirty flags whose compared images equal the last-sent copies, raises
    // the flags other changes imply and requests every URB reallocation. 1.
    RETVAL ValidateState() override;
    // The bytes SyncState writes for the flags as they stand; 0 for a clean context.
    unsigned int GetSyncStateSize() const override;
    // The flush, then every flagged image in the fixed order, then the pipeline tag by the
    // tag rule; clears the tag requests and every command dirty flag. 1; 0, writing nothing,
    // for a null buffer pointer, a clean context or none current.
    RETVAL SyncState(unsigned char*& buffer) override;
    // The bytes SendState writes.
    unsigned int GetSendStateSize() const override;
    // Every image in the fixed order and the pipeline tag, whatever the flags say. 1; 0,
    // writing nothing, for a null buffer pointer or no current context.
    RETVAL SendState(unsigned char*& buffer) override;
    // Clears the render-cache-flush inhibit of the current flush image and raises command 42:
    // the next sync flushes the render cache once.
    void SetReadAfterWriteHazard() override;
    // Bit 0: command 39; bit 1: command 6; bit 2: commands 34 and 39; bit 3: commands 35, 39
    // and 37 and the force-indirect flag. Other bits are ignored.
    void ForceDirtyState(unsigned int mask) override;
    // Commands 35, 39 and 37 and the force-indirect flag.
    void ForceIndirectStateDirty();
    // Whether the 16 bytes of the two command dirty words of the current context are zero
    // (true without a current context).
    bool IsStateClean() const;

    // ----- render-state setters -----
    //
    // Each compares the new value with what the current context holds (the stored API value
    // or the hardware field itself) and does nothing when they are equal; otherwise it stores
    // the API value where a later derivation reads it, writes the converted code into its
    // bits of a command image or unit record (read-modify-write: every other bit stays) and
    // sets the dirty flags of what changed. Nothing reaches the GPU here and nothing fails: a
    // value past its conversion table, an index past its array and a missing current context
    // change nothing. Unit records are abbreviated CC (colour calculator), WM (windower), SF
    // (strips and fans) and CLIP (clipper); "indirect X" is the record's indirect-state flag.

    // Colour calculator: stencil. Compared with the field unless noted; indirect CC.
    void SetStencilTestEnable(bool enable) override; // API; DW0 31; Gen4 52
    void SetStencilTestFunction(RENDERSTATE_COMPARE_FUNCTION function) override;    // DW0 30:28
    void SetStencilFailOperation(RENDERSTATE_STENCIL_OPERATION operation) override; // DW0 27:25
    void SetStencilPassDepthFailOperation(RENDERSTATE_STENCIL_OPERATION operation) override;
    void SetStencilPassDepthPassOperation(RENDERSTATE_STENCIL_OPERATION operation) override;
    void SetStencilWriteEnable(bool enable) override;             // API; DW0 18; Gen4 53
    void SetDoubleSidedStencilEnable(bool enable) override;       // DW0 15
    void SetStencilReferenceValue(unsigned int value) override;   // DW1 31:24, low 8 bits
    void SetStencilTestMask(unsigned int mask) override;          // DW1 23:16, low 8 bits
    void SetStencilWriteMask(unsigned int mask) override;         // DW1 15:8, low 8 bits
    void SetBackfaceStencilTestMask(unsigned int mask) override;  // DW2 31:24, low 8 bits
    void SetBackfaceStencilWriteMask(unsigned int mask) override; // DW2 23:16, low 8 bits
    // Colour calculator: depth, alpha, logic op, dither and blending.
    void SetDepthWriteEnable(bool enable) override;                         // API; DW2 11; Gen4 55
    void SetLogicOpEnable(bool enable) override;                            // DW2 0
    void SetAlphaTestEnable(bool enable) override;                          // API; DW3 11; Gen4 56
    void SetColorDitherEnable(bool enable) override;                        // DW5 31
    void SetLogicOpFunction(RENDERSTATE_LOGICOPFUNCTION function) override; // DW5 19:16
    void SetColorBlendFunction(RENDERSTATE_BLEND_FUNCTION function) override; // API; DW6 31:29
    void SetColorBlendSourceFactor(RENDERSTATE_BLEND_FACTOR factor) override; // API; DW6 28:24
    // API; DW6 23:19; Gen4 21.
    void SetColorBlendDestinationFactor(RENDERSTATE_BLEND_FACTOR factor) override;
    void SetColorBlendClampRange(RENDERSTATE_COLOR_CLAMP_RANGE range) override; // DW6 3:2
    void SetColorBlendPreClampEnable(bool enable) override;                     // DW6 1
    void SetColorBlendPostClampEnable(bool enable) override;                    // DW6 0
    // Stored for the derivation at validation: the record is only marked (Gen4 28, indirect
    // CC).
    void SetDepthTestFunction(RENDERSTATE_COMPARE_FUNCTION function) override;
    // API values only, each with its Gen4 flag.
    void SetDepthTestEnable(bool enable) override;
    void SetAlphaTestFunction(RENDERSTATE_COMPARE_FUNCTION function) override;
    void SetAlphaReferenceValue(float value) override;
    void SetIndependentAlphaBlendEnable(bool enable) override;
    void SetColorBlendEnable(unsigned int target, bool enable) override; // target below 8
    void SetColorWriteEnable(bool enable) override;
    // Received as alpha, red, green, blue; stored as red, green, blue, alpha.
    void SetRenderTargetComponentWriteEnables(unsigned int target, bool alpha, bool red, bool green,
                                              bool blue) override;
    void SetTwoSidedColorEnable(bool enable) override;

    // Windower.
    void SetEarlyDepthTestEnable(bool enable) override; // API; DW5 18; Gen4 57
    void SetLineAntialiasingRegionWidth(RENDERSTATE_ANTIALIASING_REGION_WIDTH width) override;
    // Both WM DW5 17:16 and SF DW6 23:22: both written (and both records marked) when either
    // differs.
    void SetLineEndCapAntialiasingRegionWidth(RENDERSTATE_ANTIALIASING_REGION_WIDTH width) override;
    void SetPolygonStippleEnable(bool enable) override;      // DW5 13
    void SetGlobalDepthOffsetEnable(bool enable) override;   // API; DW5 12; Gen4 61
    void SetLineStippleEnable(bool enable) override;         // API; DW5 11; Gen4 59
    void SetGlobalDepthOffsetConstant(float value) override; // API; DW6; Gen4 62
    void SetGlobalDepthOffsetScale(float value) override;    // API; DW7; Gen4 62

    // Strips and fans.
    void SetFrontWindingMode(RENDERSTATE_FRONT_WINDING winding) override; // DW5 0; generic 22
    void SetCullMode(RENDERSTATE_CULL_MODE mode) override;                // DW6 30:29; generic 25
    void SetLineAntialiasingEnable(bool enable) override;                 // API; DW6 31; Gen4 58
    // DW6 27:24 = low 4 bits of trunc(width x 2), so 8.0 and above wrap.
    void SetLineWidth(float width) override;
    // DW7 10:0 = low 11 bits of trunc(width x 8).
    void SetDefaultPointWidth(float width) override;

    // Clipper.
    // CLIP DW5 29 = the space; SF DW5 1 (viewport transform) set for 0, cleared for 1.
    void SetVertexPositionSpace(VERTEXSTATE_POSITION_SPACE space) override;
    void SetClipGuardBandTestEnable(bool enable) override;  // API; DW5 26; Gen4 50
    void SetClipViewportZTestEnable(bool enable) override;  // API; DW5 27; Gen4 50
    void SetClipViewportXYTestEnable(bool enable) override; // API only, derived at validation
    // One guard band for every viewport: stored into each viewport's entry.
    void SetClipGuardBand(SRectangle<float> guardBand) override;

    // Viewports, depth ranges and scissors: 16 of each.
    // SF viewport [index] DW0-DW5 = m00, m11, m22, m30, m31, m32 of the viewport transform
    // and the whole record copied into the API viewport; nothing at all when the six equal
    // the stored ones.
    void SetViewport(unsigned int index, const SViewport& viewport) override;
    // CC viewport [index] DW0, DW1 = minimum, maximum.
    void SetDepthRange(unsigned int index, SRange<float> range) override;
    void SetScissorRectangleEnable(bool enable) override;
    void SetScissorRectangle(unsigned int index, SRectangle<unsigned int> rectangle) override;

    // Command images (direct state).
    void SetColorBlendConstant(SColor color) override;         // constant colour DW1-DW4
    void SetLineStipplePattern(unsigned int pattern) override; // DW1 15:0
    // DW2 8:0 = count, DW2 31:16 = trunc(8192 / count) in single precision; a count of 0
    // gives the inverse 0.
    void SetLineStippleRepeatCount(unsigned int count) override;
    void SetPolygonStippleOffsets(unsigned int x, unsigned int y) override; // DW1 12:8, 4:0
    // Copies the 32 pattern rows without comparing and always marks the command; a null
    // pattern is ignored.
    void SetPolygonStipplePattern(const void* pattern) override;
    void SetDrawingRectangleOrigin(long x, long y) override; // DW3 15:0 x, 31:16 y
    // DW1 = top << 16 | left, DW2 = bottom << 16 | right; marks the drawing rectangle and the
    // binding-table pointers on every call, changed or not (family 7 overrides this).
    void SetDrawingRectangle(SRectangle<unsigned int> rectangle) override;

    // API values only, each with its Gen4 flag.
    void SetDefaultColorInterpolationMode(SHADER_INTERPOLATION_MODE mode) override;
    void SetDefaultFogInterpolationMode(SHADER_INTERPOLATION_MODE mode) override;
    void SetDefaultTextureCoordinateInterpolationMode(SHADER_INTERPOLATION_MODE mode) override;
    void SetDefaultSecondaryColor(SColor color) override;
    void SetFogEnable(bool enable) override;
    void SetFogColor(SColor color) override;
    void SetFogFunction(RENDERSTATE_FOG_FUNCTION function) override;
    void SetFogSource(RENDERSTATE_FOG_SOURCE source) override;
    void SetFogLinearConstants(float start, float end) override;
    void SetFogDensity(float density) override;
    void SetPointSpriteEnable(unsigned int index, bool enable) override; // index below 16
    // A register at or above the constant-register count (32) is ignored.
    void SetVertexShaderConstantRegister(unsigned int index, const SVector4<float>& value) override;
    void SetPixelShaderConstantRegister(unsigned int index, const SVector4<float>& value) override;

    // ----- setters of values, bindings, statistics, chroma keys, the palette and vertex-buffer
    // access (CGen4PublicStateProcessorApiSetters.cpp) -----
    //
    // Compared with the stored value and written with their dirty bits only on a change,
    // except where said "always". An index past its table is ignored.

    void SetDefaultDepth(float depth) override;                      // Gen4 3
    void SetDefaultDepthOverrideEnable(bool enable) override;        // Gen4 7
    void SetDefaultPointWidthOverrideEnable(bool enable) override;   // Gen4 8
    void SetDefaultPrimaryColorOverrideEnable(bool enable) override; // Gen4 9
    void SetDefaultSecondaryColorOverrideEnable(bool enable) override; // Gen4 10
    void SetDefaultPrimaryColor(SColor color) override;                // Gen4 5
    // A register not below the constant-register count (32) is ignored. Gen4 34.
    void SetGeometryShaderConstantRegister(unsigned int index,
                                           const SVector4<float>& value) override;
    // The stored clamp and DW1 of the global-depth-offset-clamp image; Gen4 62, command 7.
    void SetGlobalDepthOffsetClamp(float clamp) override;
    void SetIndependentAlphaBlendFunction(RENDERSTATE_BLEND_FUNCTION function) override; // 22
    void SetIndependentAlphaBlendSourceFactor(RENDERSTATE_BLEND_FACTOR factor) override; // 23
    void SetIndependentAlphaBlendDestinationFactor(RENDERSTATE_BLEND_FACTOR factor) override;
    // Width and height; Gen4 45 (family 7 writes its command image as well).
    void SetMonochromeFilterDimensions(unsigned int width, unsigned int height) override;
    void SetPointSpriteOriginMode(unsigned int index,
                                  RENDERSTATE_POINTSPRITE_ORIGIN_MODE mode) override; // Gen4 41
    // The API values only (Gen4 29, 30); 1.
    RETVAL SetStatisticsEnable(bool enable) override;
    RETVAL SetStatisticsMode(SStatisticsMode mode) override;
    void SetTextureBlendGlobalConstant(SVector4<float> value) override;                  // 36
    void SetTextureBlendStageConstant(unsigned int stage, SVector4<float> value) override; // 37
    void SetTextureCoordinateBinding(unsigned int index, unsigned int binding) override; // 38
    void SetTextureCoordinateBindingEnable(bool enable) override;                        // 38
    // The word s | t << 1 | r << 2; Gen4 39.
    void SetTextureCoordinateWrapShortestEnable(unsigned int index, bool s, bool t,
                                                bool r) override;
    void SetVertexElementBinding(unsigned int index, unsigned int binding) override; // API 38
    void SetVertexElementBindingEnable(bool enable) override;                        // API 38
    // CC DW6 18:17 = x, 16:15 = y; indirect CC.
    void SetDitherOffset(unsigned int x, unsigned int y) override;
    // SF DW7 31; indirect SF.
    void SetLastPixelEnable(bool enable) override;
    // CC DW0 5:3, 8:6, 11:9 through the stencil-operation table, 14:12 through the comparison
    // table, DW1 7:0 the low eight bits of the reference; indirect CC.
    void SetBackfaceStencilPassDepthPassOperation(RENDERSTATE_STENCIL_OPERATION operation) override;
    void SetBackfaceStencilPassDepthFailOperation(RENDERSTATE_STENCIL_OPERATION operation) override;
    void SetBackfaceStencilFailOperation(RENDERSTATE_STENCIL_OPERATION operation) override;
    void SetBackfaceStencilTestFunction(RENDERSTATE_COMPARE_FUNCTION function) override;
    void SetBackfaceStencilReferenceValue(unsigned int value) override;
    // DW0 26 (through the access-mode table), DW3 of vertex-buffer state i below 17: the
    // buffer's command flag (13 + i) and bit i of the changed-vertex-buffer mask.
    void SetVertexBufferAccessMode(unsigned int index, VERTEXBUFFER_ACCESS_MODE mode) override;
    void SetVertexBufferInstanceDataStepRate(unsigned int index, unsigned int rate) override;
    // Each colour as alpha << 24 | red << 16 | green << 8 | blue, each channel x 255
    // truncated; low into DW2, high into DW3 of chroma key i below 4; command i.
    void SetChromaKeyValue(unsigned int index, SColor low, SColor high) override;
    // Always: the 16 palette entries copied in, command 11; a null pointer is ignored.
    void SetPaletteColors(const void* colors) override;
    // Always: the 128-bit-per-pixel clear flag; no dirty bit.
    void Set128BppClearEnable(bool enable) override;

    // This hardware has none of these: they change nothing.
    void SetAlphaToCoverageEnable(bool) override {}
    void SetAlphaToOneEnable(bool) override {}
    void SetDepthBufferCoordinateOffsetEnable(bool) override {}
    void SetDepthBufferCoordinateOffset(long, long) override {}
    void SetMultisampleEnable(bool) override {}
    void SetSampleMask(unsigned int) override {}
    void SetSpanStippleEnable(bool) override {}
    void SetSpanStippleMask(unsigned int) override {}

    // ----- cache controls (always, no comparison) -----

    // Bit 1 (state and instruction cache invalidate) of the current flush image = enable;
    // command 42. The flush image returns to its default after the next write of it.
    void SetIndirectStateCacheFlushEnable(bool enable);
    // Bit 2 (render-cache-flush inhibit) of the current flush image = !enable; command 42.
    void SetNonPipelinedRenderCacheFlushEnable(bool enable);
    // The render-cache and depth-cache requests of the next pipeline tag.
    void SetPipelinedRenderCacheFlushEnable(bool enable);
    void SetPipelinedDepthCacheFlushEnable(bool enable);

    // The resource of the current context's depth-stencil surface: a valid handle (neither 0
    // nor all ones) naming a surface state of kind 1 to 4; null otherwise.
    CSurfaceResource* GetDepthBufferPrivateData() const;

protected:
    // Drawing rectangle DW1 = top << 16 | left, DW2 = bottom << 16 | right (low 16 bits
    // each): true when they changed and were written; false without a current context.
    bool UpdateDrawingRectangle(SRectangle<unsigned int> rectangle);

    G4HDL::S3DHardwareCapabilities m_HwCaps;
    G4HDL::S3DSurfaceCapabilities m_HwSurfaceCaps;
    G4HDL::S3DIzTable m_IzTable;
    SGen4StateProcessorContext* m_pGen4Context = nullptr;
    // The front end's GhalInterface, reloaded from the context at every sync and send.
    GhalInterface* Ghal() const { return m_pGhalInterface; }

    // Steps of syncing and sending (CGen4PublicStateProcessorSync.cpp). Each writes at the
    // buffer pointer, advances it and copies what it wrote of an image into the last-sent
    // context; they need a current and a last-sent context.
    // One image of the current context.
    template <class T> void WriteImage(unsigned char*& buffer, T G4HDL::S3DStateContext::*member)
    {
        WriteStateImage(buffer, m_pGen4Context->Hardware.*member,
                        LastSentSWStateContext()->Hardware.*member);
    }
    // The flush, then the current flush image back to the default context's.
    void WriteFlush(unsigned char*& buffer);
    // The base-address patch header of the two indirect-state heaps and the image.
    void WriteBaseAddress(unsigned char*& buffer);
    // The depth-buffer patch header and the image.
    void WriteDepthBuffer(unsigned char*& buffer);
    // What the front end's depth-buffer patch writers are given: the patch record the front end
    // keeps on the bound depth-stencil resource, which is laid out as the depth-buffer
    // description (SDepthBufferPatchDescription), or null when no resource is bound or the
    // resource has no patch record. The writers read a description, never the resource.
    void* DepthBufferPatchDescription() const;
    // The index-buffer patch record with the front end's token in its first dword, the image.
    void WriteIndexBuffer(unsigned char*& buffer);
    // The binding-table patch header of the state stream's slot groups and the image.
    void WriteBindingTablePointers(unsigned char*& buffer);
    // The drawing-rectangle token and the image.
    void WriteDrawingRectangle(unsigned char*& buffer);
    // Fence, primitive, fence (each fence inside one 64-byte line, in 76 bytes, under driver
    // models 1 and 3), then the reallocation requests of the current fence image cleared.
    void WriteUrbFenceGroup(unsigned char*& buffer);
    // The resource manager's tag command with the three requests.
    void WritePipelineTag(unsigned char*& buffer);
    // The three tag requests and every command dirty flag cleared.
    void ClearSentState();
    // Whether a sync of these command dirty flags ends with a tag: a tag request is set, or a
    // pointer into the heaps is written (flags 34, 35, 39) and the low four bits of the
    // current pipeline tag are zero.
    bool IsPipelineTagDue(uint64_t flags) const;
    // The vertex-element count of the current context, at most the 18 element states.
    unsigned int SyncedVertexElementCount() const;

    // Where SendState and SyncState are writing.
    unsigned char* m_pCommandPosition = nullptr;
    GhalInterface* m_pGhalInterface = nullptr;
    // Set by ForceIndirectStateDirty and by ForceDirtyState; read by ValidateState.
    uint8_t m_IndirectStateForcedDirty = 0;
};
} // namespace GHAL3D
