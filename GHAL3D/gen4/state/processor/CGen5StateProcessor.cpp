// CGen5StateProcessor.cpp: the vertex-cache invalidate request of family 6, carried in the
// state of every vertex buffer.
#include "GHAL3D/gen4/state/processor/CGen5StateProcessor.h"

#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"

namespace GHAL3D
{
void CGen5_5StateProcessor::SetVertexCacheInvalidateEnable(bool enable)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    // A false request leaves here, so it cannot withdraw an earlier true one.
    if (context == nullptr || !enable)
    {
        return;
    }
    // The qualified name matters: a plain call would land in this override again and recurse
    // without end.
    CGen5StateProcessor::SetVertexCacheInvalidateEnable(true);
    context->Public.SetApiDirty(API_DIRTY_VERTEX_BUFFERS);
    // ORed in, so buffers already marked stay marked.
    context->Public.vertexBufferDirtyMask |= AllVertexBuffersMask();
}

void CGen5_5StateProcessor::SetVertexBufferCacheInvalidate(unsigned int i, bool enable)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr || i >= G4HDL::kVertexBufferImageCount)
    {
        return;
    }
    // False writes 0, which takes out a bit set earlier.
    kVertexBufferCacheInvalidate.Put(context->Hardware.VertexBuffers.Buffer[i].DW, enable ? 1 : 0);
}
} // namespace GHAL3D
