// CPublicStateProcessor.cpp: the initial values of a state-processor context block.
#include "GHAL3D/CPublicStateProcessor.h"

#include <cstring>

#include "GHAL3D/SStateProcessorContext.h"

namespace GHAL3D
{
void CPublicStateProcessor::InitializeStateContext(SStateProcessorContext* block) const
{
    if (block == nullptr)
    {
        return;
    }
    // Everything is 0 but what is kept and the few fields with other initial values.
    uint32_t streamOutputBufferIndexBuffers[kStreamOutputBufferCount];
    std::memcpy(streamOutputBufferIndexBuffers, block->streamOutputBufferIndexBuffers,
                sizeof(streamOutputBufferIndexBuffers));
    const uint8_t resultByte2 = block->vertexElementResultBytes[2];
    const uint8_t resultByte3 = block->vertexElementResultBytes[3];
    const uint64_t apiDirtyFlags = block->GetApiDirtyFlags();
    const uint64_t vertexBufferDirtyMask = block->vertexBufferDirtyMask;

    std::memset(static_cast<void*>(block), 0, sizeof(*block));

    std::memcpy(block->streamOutputBufferIndexBuffers, streamOutputBufferIndexBuffers,
                sizeof(streamOutputBufferIndexBuffers));
    CBlendState::InitBlendStateData(block->blendStateData);
    block->depthStencilStateData = g_cInitDepthStencilStateData;
    block->frontWinding = static_cast<RENDERSTATE_FRONT_WINDING>(1);
    block->cullMode = RENDERSTATE_CULL_MODE_NONE;
    block->pointWidthMin = m_Caps.pointWidthRange[0];
    block->pointWidthMax = m_Caps.pointWidthRange[1];
    block->vertexElementResultBytes[2] = resultByte2;
    block->vertexElementResultBytes[3] = resultByte3;
    for (unsigned int i = 0; i < kVertexElementBindingCount; ++i)
    {
        block->vertexElementBindings[i] = i;
    }
    block->SetApiDirtyFlags(apiDirtyFlags);
    block->vertexBufferDirtyMask = vertexBufferDirtyMask;
}
} // namespace GHAL3D
