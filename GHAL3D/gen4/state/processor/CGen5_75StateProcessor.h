// CGen5_75StateProcessor.h: GHAL3D::CGen5_75StateProcessor, the state processor of render-core
// family 7, the one the GL front end creates: the family's hardware images in every software
// state context, the tables of hierarchical-depth and separate-stencil resources by
// surface-state handle, the heap bounds of the state-base-address image, and the family's
// depth-buffer, stream-output and statistics derivations.
#pragma once

#include "GHAL3D/gen4/state/processor/CGen5StateProcessor.h"
#include "tSTD/CArray.h"

namespace GHAL3D
{
class CGen5_75StateProcessor : public CGen5StateProcessor
{
public:
    using CDepthResourceArray = tSTD::CArray<CPrivate2DResource*, CAllocator>;

    // Entries of each depth-resource table at construction.
    static constexpr unsigned int kDepthResourceTableSize = 256;

    // The HiZ and separate-stencil tables get 256 empty entries each and their free-index
    // queues (a table whose storage cannot be had is left empty).
    explicit CGen5_75StateProcessor(CContext* context);
    // Releases what the depth-resource tables hold.
    ~CGen5_75StateProcessor() override;

    // Both record arrays (DeleteHiZBufferResourceArray, DeleteSeparateStencilBufferResourceArray),
    // then the Gen4 Finalize.
    void Finalize() override;
    // The family's hardware images, the generic construction, then the constant-buffer size
    // lower bound 1.
    RETVAL ConstructSWState(SGen4StateProcessorContext* context) override;
    // MaxGSStreamOutputThreads of the hardware record (32).
    unsigned int GetMaxNumOfThreadsWritingToSO() const override;
    // With driver model 1 or 3 (the driver manages the heap bounds) the address fields (bits
    // 31:12) of the general-state and instruction base addresses (dwords 1 and 4 of the
    // state-base-address image) receive the heap's graphics address, and those of the
    // general-state and instruction upper bounds (dwords 5 and 7) its end, both divided by the
    // base-address granularity (4096); bits 11:0 are kept. Any other driver model writes
    // nothing. The image is marked dirty either way; 1.
    RETVAL SetGeneralStateHeap(CPrivateResource* heap) override;
    // Surface-state DW0 bit 9 set when all six faces of the mask (bits 5:0) are on, cleared
    // otherwise.
    void SetSurfaceStateCubemapCornerMode(unsigned int faceEnables) override;
    // DW1 = top << 16 | left, DW2 = bottom << 16 | right of the drawing-rectangle image;
    // marks the drawing rectangle only, and only when it changed.
    void SetDrawingRectangle(SRectangle<unsigned int> rectangle) override;

    // ----- vertex input (CGen5_75StateProcessorVertexInput.cpp) -----

    // The four component controls of slot k; the family's element states have no destination
    // field, so the offset is not used. False for a slot not below the capacity; true with
    // nothing written when the controls stand there already.
    bool SetVertexElementDestination(unsigned int k, G4HDL::GFX3DSTATE_VFCOMPONENT_CONTROL c0,
                                     G4HDL::GFX3DSTATE_VFCOMPONENT_CONTROL c1,
                                     G4HDL::GFX3DSTATE_VFCOMPONENT_CONTROL c2,
                                     G4HDL::GFX3DSTATE_VFCOMPONENT_CONTROL c3,
                                     unsigned int destinationOffset) override;
    // With driver model 1 or 3 only: the end address of vertex buffer i (below 17) becomes its
    // start address + L - 1, L the buffer's bytes (the state's vertices x stride, else the size
    // of the resource bound directly as buffer i, else 0), and its null-buffer bit is set when
    // L is 0 (the end address is then the start address). An end past the 32-bit address
    // space is held at 0xFFFFFFFF. No dirty flag: pipeline binding compares the whole state
    // with the last-sent image.
    void SetVertexBufferLength(unsigned int i, CVertexBufferState* state) override;

    // ----- URB and unit records (CGen5_75StateProcessorUnitState.cpp) -----

    // The general fence image with an 11-bit CS fence (DW2 30:20).
    RETVAL SetURBFenceRegions(unsigned int cs, unsigned int vs, unsigned int gs, unsigned int clip,
                              unsigned int sf) override;
    // The entries snapped down to the largest VS entry-count choice not above them (the first
    // below it), stored divided by 4 in DW4 17:11; size - 1 in DW4 23:19.
    void SetVertexShaderURBEntryInfo(unsigned int entries, unsigned int size) override;
    // Kernel slots 0 to 3 of the windower (DW0, DW8, DW9, DW10); another index writes nothing.
    // A write marks the windower record dirty.
    void SetWindowerKernelPointer(unsigned int kernel, const void* offset) override;
    void SetWindowerGRFRegisterCount(unsigned int kernel, unsigned int count) override;
    // DW5 bits 8 and 9; the windower record is marked dirty.
    void SetWindowerDepthBufferResolveEnable(bool enable) override;
    void SetWindowerHierDepthBufferResolveEnable(bool enable) override;
    // Dword `index` of the windower image: DW0 to DW3, DW6 and DW7 whole, DW4 only bit 1, DW5
    // masked with 0x187FEF8; 0 for any other index.
    unsigned int GetWindowerStateDescriptorData(unsigned int index) const override;
    // Key dwords of the geometry-shader and clipper images (CGen5_75StateProcessorKeyData.cpp):
    // DW4 also without the five-bit thread count (29:25); the geometry shader's also without
    // its rendering enable (bit 8).
    unsigned int GetGeometryShaderStateDescriptorData(unsigned int index) const override;
    unsigned int GetClipperStateDescriptorData(unsigned int index) const override;

    // ----- depth buffer, stream output, statistics (CGen5_75StateProcessorDepthBuffer.cpp)

    using CGen4PrivateStateProcessor::SetDepthBufferState;
    using CGen4PrivateStateProcessor::SetStreamOutputBufferState;

    // The general depth-buffer image, then the hierarchical-depth (HiZ) and separate-stencil
    // buffers of the depth surface and the depth-clear register value (the value dword of the
    // second register load: 0x40000 leaves register bit 2 clear, 0x40004 sets it; direct-state
    // flag 51 when it changes). HiZ is wanted for a bound depth surface with the early depth
    // test on whose HiZ record (if any) allows it; separate stencil along with HiZ for the
    // depth-stencil formats 35, 36, 38 and 39 when the record (if any) allows it and the
    // surface's resource is bound nowhere else (binding bits 5:0 clear). The records are made
    // (CreateHiZBufferResource, then CreateSeparateStencilBufferResource) and set
    // (SetHiZBufferResource, SetSeparateStencilBufferResource) in that order; HiZ not in use
    // sets handle 0 and clears the record's HiZ-allowed and HiZ-resolve flags. The register
    // value is 0x40000 when HiZ is in use with a record that needs a depth resolve, else
    // 0x40000 when the windower's depth-clear bit (DW5 bit 7) is set, else 0x40004. The
    // first failing result, else 1 (2 from the general image).
    RETVAL SetDepthBufferState() override;
    // The records of a depth-surface handle; null past the tables.
    CPrivate2DResource* GetHiZBufferResource(unsigned int handle) const override;
    CPrivate2DResource* GetSeparateStencilBufferResource(unsigned int handle) const override;
    // This system makes no HiZ or separate-stencil buffers (the front end refuses their
    // memory): each does nothing and answers 1. An implementation that makes them keeps the
    // calling order of SetDepthBufferState.
    virtual RETVAL CreateHiZBufferResource(CSurfaceState* surface, unsigned int handle);
    virtual RETVAL SetHiZBufferResource(unsigned int handle);
    virtual RETVAL CreateSeparateStencilBufferResource(CSurfaceState* surface, unsigned int handle);
    virtual RETVAL SetSeparateStencilBufferResource(unsigned int handle);
    // Depth writes: off without the API depth-write enable; on with any depth-test function
    // but never (1); with never, the depth-buffer resolve enable decides.
    bool GetDepthBufferWriteEnable() const override;
    // Stencil writes: off without the API stencil-write enable; on when a front-face stencil
    // operation of the colour-calculator record (DW0 27:25, 24:22, 21:19) is not keep (0), or
    // with double-sided stencil (DW0 bit 15) a back-face one (11:9, 8:6, 5:3).
    bool GetStencilBufferWriteEnable() const override;
    // The statistics enables, without the clipper's DW4 bit 9 (the family's clipper statistics
    // setter owns it). 1.
    RETVAL SetStatisticsState() override;
    // The maximum stream vertex-buffer index of each of the four slots: 0xFFFFFFFF for a slot
    // the stream output does not declare, 0 for a declared slot without buffer; for a stream
    // buffer (resource kind 8) and the slot's stride (the stream output's for a buffer of
    // several elements, else 4 x the components of the slot's declaration, declarations taken
    // one per declared slot with a buffer), with an explicit offset o (only when the buffer's
    // offset changed) (size - o) / stride, 0 once o reaches the size; with the append offset
    // 0xFFFFFFFF, unless the stride equals the buffer's last write pitch, from the count c the
    // GPU wrote into the first word of the slot's count buffer: (size - last write offset - c x
    // last write pitch) / stride, computed in 64 bits and 0 once offset + c x pitch reaches the
    // size. Any other slot is left. Without a bound stream output the geometry unit's
    // post-increment enable (DW6 bit 27) is cleared. 4 when a count buffer is still in use by
    // the GPU (flush first and retry), 0 when it cannot be read; else the general result.
    RETVAL SetStreamOutputBufferState() override;
    // DW3 of the slot's stream vertex-buffer index image and its direct-state flag (43 + slot)
    // when it changes; a slot past 3 is ignored.
    void SetMaxStreamVertexBufferIndex(unsigned int slot, unsigned int value);

    // ----- sampler default colours (CGen5_75StateProcessorDefaultColor.cpp) -----

    // 48: the colour in six encodings, each red, green, blue, alpha (SGen5_75DefaultColorRecord).
    unsigned int GetDefaultColorSize() const override;
    RETVAL CalculateDefaultColorConversion(const SColor& colour, void* record,
                                           unsigned int size) const override;

    // ----- validation, syncing and sending (CGen5_75StateProcessorSync.cpp) -----
    //
    // The forms of families 4 to 6, then: clear parameters (flag 49, also sent with the depth
    // buffer, flag 5) and monochrome filter size (flag 50), both compared; the stencil buffer
    // (47) and hierarchical depth buffer (48) with their patch headers; the depth-clear (51)
    // and exception-control (52) register loads.
    RETVAL ValidateState() override;
    unsigned int GetSyncStateSize() const override;
    RETVAL SyncState(unsigned char*& buffer) override;
    unsigned int GetSendStateSize() const override;
    RETVAL SendState(unsigned char*& buffer) override;

    // ----- depth clears and resolves (CGen5_75StateProcessorDepthClear.cpp) -----

    // The depth-clear register value: 0x40000 when cleared, else 0x40004; flag 51 on a change.
    void SetDepthFastCleared(bool cleared);
    // WM DW5 bit 7 = enable (on a change: the windower record marked and, when enabling, the
    // depth-cache request of the next tag raised), then SetDepthFastCleared(enable).
    void SetDepthBufferClearEnable(bool enable) override;
    // The depth value in the depth surface's format (formats 27, 34, 35, 36 the float's bits;
    // 64 a 16-bit, 37 to 39 a 24-bit unorm, rounded, NaN 0; others 0) into DW1 of the clear
    // parameters with DW0 bit 15 set; flag 49. Nothing without a surface state.
    void SetDepthBufferClearValue(float depth, unsigned int handle) override;
    // The resolve enable (windower, colour calculator and Gen4 55 on a change) and type
    // (windower on a change).
    void SetDepthBufferResolveEnable(bool enable) override;
    void SetDepthBufferResolveType(DEPTH_BUFFER_RESOLVE_TYPE type) override;
    // 0 none, 1 depth resolve, 2 HiZ resolve, 3 separate-stencil resolve. 0 unless depth or
    // stencil is written or tested and the handle has a HiZ record; HiZ counts as on with
    // the early depth test (the context's HiZ enable), a surface state and the record's own
    // enable.
    DEPTH_BUFFER_RESOLVE_TYPE GetDepthBufferResolveType(unsigned int handle) override;
    // Whether the handle's depth surface uses HiZ: a valid handle with a surface state and
    // the early depth test on, and the record's enable (true without a record).
    bool IsHizEnabled(unsigned int handle) const;
    // Whether the handle's depth surface keeps its stencil apart: formats 35, 36, 38, 39, the
    // record (if any) allowing it, the resource bound to no shader (binding bits 5:0 clear).
    bool IsSeparateStencilEnabled(unsigned int handle) const;
    // This system makes no stencil or HiZ patch descriptions: null.
    void* GetStencilBufferPrivateData() const { return nullptr; }
    void* GetHeirDepthBufferPrivateData() const { return nullptr; }

    // Takes over a record for a live surface-state handle (not 0, inside the table, no record
    // there yet); anything else is ignored and the caller keeps the record. What
    // SetHiZBufferResource and SetSeparateStencilBufferResource file their records with.
    void AdoptHiZBufferResource(unsigned int handle, CPrivate2DResource* resource);
    void AdoptSeparateStencilBufferResource(unsigned int handle, CPrivate2DResource* resource);
    // Releases the handle's HiZ record: the surface's ownership-table entries of its minimum
    // level from its minimum to its maximum array level are marked ownerless, and a table
    // then without owners is freed. Handle 0 or no record: nothing.
    void DeleteHiZBufferResource(unsigned int handle);
    void DeleteSeparateStencilBufferResource(unsigned int handle);
    // Both records of the handle, then the general deletion.
    void DeleteSurfaceState(unsigned int handle) override;
    // Every record from handle 0 up; the HiZ form frees each surface's whole ownership table.
    void DeleteHiZBufferResourceArray();
    void DeleteSeparateStencilBufferResourceArray();

    // ----- unit fields (CGen5_75StateProcessorUnitSetters.cpp) -----

    // CLIP DW5 15:13 (mode 0 becomes 5 under work-around byte 18 bit 0); CLIP.
    void SetClipperClipMode(unsigned int mode) override;
    // CLIP DW4 29:25 = (count - 1) & 31, no flag; a change under work-around byte 39 bit 3
    // raises the pipeline-flush request of the context.
    void SetClipperMaximumThreads(unsigned int count) override;
    // CLIP DW4 bit 10, no flag; the two-flag form takes its first.
    virtual void SetClipperStatisticsEnable(bool enable);
    void SetClipperStatisticsEnable(bool enable, bool) override;
    // GS DW4 29:25 = (count - 1) & 31, no flag.
    void SetGeometryShaderMaximumThreads(unsigned int count) override;
    // GS DW4 bit 8; DW6 25:16 post-increment value, 27 its enable, 29 discard adjacency, 30
    // reorder, 4 and 5 user clip planes 0-3 and 4-7; GS.
    void SetGeometryShaderRenderingEnabled(bool enable) override;
    void SetGeometrySVBIPostIncrementValue(unsigned int value);
    void SetGeometrySVBIPostIncrementEnable(bool enable);
    // 0xFFFFFFFF clears only the enable; any other value sets it and stores the value.
    void SetGeometryShaderPostIncrementSVBIState(unsigned int value) override;
    void SetGeometryDiscardAdjacencyEnable(bool enable);
    void SetGeometryReorderEnable(bool enable);
    void SetGeometryUserClipPlanes03Enable(bool enable);
    void SetGeometryUserClipPlanes47Enable(bool enable);
    // SF DW1 bit 0; SF.
    void SetStripsFansBarycentricInterpolationEnable(bool enable);
    // WM DW5 bit 6; WM.
    void SetWindowerFastSuperspanCoverageEnable(bool enable) override;
    // CC DW5 bit 30; CC.
    void SetColorCalcRoundDisableFunctionDisable(bool disable);
    // Nothing when both equal the stored values; else the general form (Gen4 45, which
    // rebuilds the samplers), the command's DW1 2:0 height and 5:3 width, and flag 50.
    void SetMonochromeFilterDimensions(unsigned int width, unsigned int height) override;
    // Copy the 8-byte command image in or out; no flag.
    void SetMonofilterSizeCommand(const void* command);
    void GetMonofilterSizeCommand(void* command) const;
    // Stores the enable (Gen4 29 on a change) and derives the statistics bits at once. The
    // result of the derivation.
    RETVAL SetStatisticsEnable(bool enable) override;

    const CDepthResourceArray& HiZBufferResources() const { return m_HiZBufferResources; }
    const CDepthResourceArray& SeparateStencilBufferResources() const
    {
        return m_SeparateStencilBufferResources;
    }

private:
    void ReleaseDepthResources();
    void WriteStencilBuffer(unsigned char*& buffer);
    void WriteHierDepthBuffer(unsigned char*& buffer);
    void WriteRegisterLoad(unsigned char*& buffer, unsigned int index);

    CDepthResourceArray m_HiZBufferResources;
    CDepthResourceArray m_SeparateStencilBufferResources;
};
} // namespace GHAL3D
