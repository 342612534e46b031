// CPublicVertexFetchStream.h: GHAL3D::CPublicVertexFetchStream, the interface that copies client
// vertex and index data into GPU-visible streams, draw by draw, and points the state processor
// at the copy.
#pragma once

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/SurfaceFormat.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CPublicVertexFetchStream : public tSTD::CObject<CAllocator>
{
public:
    // Streams 0 to 32 serve the vertex-buffer indices, stream 33 the index buffer.
    static constexpr unsigned int kVertexStreamCount = 33;
    static constexpr unsigned int kIndexStream = 33;
    static constexpr unsigned int kStreamCount = 34;

    // Both maxima 8 MiB, every stream size 4096.
    CPublicVertexFetchStream() : m_MaxVertexBufferBytes(0x800000), m_MaxIndexBufferBytes(0x800000)
    {
        for (unsigned int& size : m_StreamSizes)
        {
            size = 4096;
        }
    }
    ~CPublicVertexFetchStream() override = default;

    // Copies pitch * count bytes of data (nothing for null data) into the stream of the
    // vertex-buffer index and binds the copy with its offset and pitch; *cpu (when not null)
    // receives the copy's CPU address. No bytes, or more than the maximum, unbind the index.
    virtual RETVAL SetVertexBuffer(unsigned int index, const void* data, unsigned int pitch,
                                   unsigned int count, unsigned char** cpu) = 0;
    // The same for count indices of the format into the index-buffer stream.
    virtual RETVAL SetIndexBuffer(const void* data, SURFACE_FORMAT format, unsigned int count,
                                  unsigned char** cpu) = 0;
    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }

    unsigned int GetMaxVertexBufferBytes() const { return m_MaxVertexBufferBytes; }
    unsigned int GetMaxIndexBufferBytes() const { return m_MaxIndexBufferBytes; }
    // The bytes of each resource of the stream; 0 for an index past the streams.
    unsigned int GetStreamSize(unsigned int stream) const
    {
        return stream < kStreamCount ? m_StreamSizes[stream] : 0;
    }

protected:
    unsigned int m_MaxVertexBufferBytes;
    unsigned int m_MaxIndexBufferBytes;
    unsigned int m_StreamSizes[kStreamCount]; // only grow
};
} // namespace GHAL3D
