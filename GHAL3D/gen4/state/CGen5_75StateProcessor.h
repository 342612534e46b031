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
