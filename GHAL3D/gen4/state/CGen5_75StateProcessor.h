// CGen5_75StateProcessor.h: GHAL3D::CGen5_75StateProcessor, the state processor of render-core
// family 7, the one the GL front end creates: the family's hardware images in every software
// state context, the tables of hierarchical-depth and separate-stencil resources by
// surface-state handle, and the heap bounds of the state-base-address image.
#pragma once

#include "GHAL3D/gen4/state/CGen5StateProcessor.h"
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

    // Releases what the depth-resource tables hold, then the Gen4 Finalize.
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

    // ----- sampler default colours (CGen5_75StateProcessorDefaultColor.cpp) -----

    // 48: the colour in six encodings, each red, green, blue, alpha (SGen5_75DefaultColorRecord).
    unsigned int GetDefaultColorSize() const override;
    RETVAL CalculateDefaultColorConversion(const SColor& colour, void* record,
                                           unsigned int size) const override;

    const CDepthResourceArray& HiZBufferResources() const { return m_HiZBufferResources; }
    const CDepthResourceArray& SeparateStencilBufferResources() const
    {
        return m_SeparateStencilBufferResources;
    }

private:
    void ReleaseDepthResources();

    CDepthResourceArray m_HiZBufferResources;
    CDepthResourceArray m_SeparateStencilBufferResources;
};
} // namespace GHAL3D
