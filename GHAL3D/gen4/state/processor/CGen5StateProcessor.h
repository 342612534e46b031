// CGen5StateProcessor.h: GHAL3D::CGen5StateProcessor, the base of the state processors of
// render-core families 6 and 7, and GHAL3D::CGen5_5StateProcessor, the state processor of
// family 6: the family's hardware images in every software state context, a stream-output
// thread buffer and the vertex-cache invalidate bit of the vertex buffers.
#pragma once

#include "GHAL3D/gen4/state/processor/CGen4_5StateProcessor.h"

namespace GHAL3D
{
class CGen5StateProcessor : public CGen4_5StateProcessor
{
public:
    explicit CGen5StateProcessor(CContext* context) : CGen4_5StateProcessor(context) {}
    ~CGen5StateProcessor() override = default;
};

class CGen5_5StateProcessor : public CGen4ThreadBufferFamily<CGen5StateProcessor>
{
public:
    explicit CGen5_5StateProcessor(CContext* context)
        : CGen4ThreadBufferFamily<CGen5StateProcessor>(context)
    {
    }
    ~CGen5_5StateProcessor() override = default;

    // A true request also marks every vertex buffer changed, so that the next binding writes
    // the invalidate bit into each of them; false does nothing (the request is cleared when it
    // was sent).
    void SetVertexCacheInvalidateEnable(bool enable) override;
    // Dword 0 bit 12 of vertex buffer i; nothing for a buffer past the image.
    void SetVertexBufferCacheInvalidate(unsigned int i, bool enable) override;
};
} // namespace GHAL3D
