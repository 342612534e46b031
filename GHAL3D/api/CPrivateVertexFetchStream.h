// CPrivateVertexFetchStream.h: GHAL3D::CPrivateVertexFetchStream, the vertex-fetch stream: one
// resource stream per vertex-buffer index (0 to 32) and one for the index buffer, through which
// client vertex and index arrays are copied into GPU-visible memory draw by draw, the copy then
// bound on the state processor and counted as active by the resource manager.
//
// Byte counts are computed in 64 bits, so no count wraps to a small copy while the state
// processor is told the full pitch: a count of no bytes, or of more than the maximum (8 MiB for
// either kind), unbinds the slot instead and answers 1. A request larger than its stream's
// resources first grows the stream (in multiples of 4096; stream sizes only grow). Under
// memory pressure the streams of unbound slots retire their resources.
#pragma once

#include "GHAL3D/CPublicVertexFetchStream.h"

namespace GHAL3D
{
class CContext;
class CPrivateResource;
class CPrivateResourceManager;
class CPrivateStateProcessor;
class CResourceStreamManager;

class CPrivateVertexFetchStream : public CPublicVertexFetchStream
{
public:
    // The context's vertex-fetch stream by the object convention (no core-family test); 2
    // with out null for a null context.
    static RETVAL Create(CContext* context, CPrivateVertexFetchStream*& out);
    static void Delete(CPrivateVertexFetchStream*& p);

    explicit CPrivateVertexFetchStream(CContext* context) : m_pContext(context) {}
    // Deletes the 34 streams.
    ~CPrivateVertexFetchStream() override;

    // 1 after the copy was bound, or after the slot was unbound (no bytes, or above the
    // maximum). 2 with nothing changed for an index past 32 or without the context's resource
    // manager, state processor or current block; a failing allocation answers its result
    // (0x14 when the front end refused the memory, 8, 2) and the slot keeps its binding.
    RETVAL SetVertexBuffer(unsigned int index, const void* data, unsigned int pitch,
                           unsigned int count, unsigned char** cpu) override;
    // The same with count indices of the format's size (bytes per element from the format
    // table), the index-buffer maximum and stream 33; unbinding leaves the format bound.
    RETVAL SetIndexBuffer(const void* data, SURFACE_FORMAT format, unsigned int count,
                          unsigned char** cpu) override;
    // For each vertex-buffer index 0 to 32, then the index buffer, a stream of 4096-byte
    // resources: the last result (8 when storage runs out).
    RETVAL Initialize() override;

    // The streams of unbound vertex-buffer indices retire their resources: true when any did.
    bool FreeVertexBuffers();
    // The index stream retires its resource when unbound: true when it did.
    bool FreeIndexBuffers();
    // Both of the above; true when either freed something.
    virtual bool FreeSystemMemory();
    virtual bool FreeVideoMemory();
    // Does nothing.
    virtual void DebugPrint() const {}

    CContext* Context() const { return m_pContext; }
    CPrivateStateProcessor* StateProcessor() const;
    CPrivateResourceManager* ResourceManager() const;
    // The stream of a vertex-buffer index (0 to 32) or of the index buffer (33); null past it.
    CResourceStreamManager* GetStream(unsigned int stream) const
    {
        return stream < kStreamCount ? m_pStreams[stream] : nullptr;
    }
    bool IsBound(unsigned int stream) const { return stream < kStreamCount && m_Bound[stream]; }

private:
    // Grows the stream when bytes exceed its size, takes a piece of bytes at the alignment and
    // copies data into it: 1 with the resource, the offset and (in *cpu when not null) the CPU
    // address of the piece.
    RETVAL Copy(unsigned int stream, unsigned int bytes, const void* data, unsigned char** cpu,
                CPrivateResource*& resource, unsigned int& offset);
    // Whether the resource manager, the state processor and its current block are there.
    bool Ready() const;

    CContext* m_pContext;
    CResourceStreamManager* m_pStreams[kStreamCount] = {}; // owned
    bool m_Bound[kStreamCount] = {};
};
} // namespace GHAL3D
