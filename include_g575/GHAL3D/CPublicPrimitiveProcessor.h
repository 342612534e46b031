// CPublicPrimitiveProcessor.h: GHAL3D::CPublicPrimitiveProcessor, the interface that writes
// draw commands into command-buffer space.
//
// The front end sets the parameters of the next primitive (access type, start vertex, vertex
// count, ...) and then sends it; every Send writes one command at the pointer it is given and
// advances the pointer past it, and every size getter answers the bytes its Send counterpart
// writes. The per-family implementation holds the draw-command image and advances the
// resource manager's pipeline tag after each primitive it writes.
#pragma once

#include <cstdint>

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CBufferResource;

// How the vertices of a primitive are fetched.
enum PRIMITIVE_ACCESS_TYPE : unsigned int
{
    PRIMITIVE_ACCESS_SEQUENTIAL = 0, // consecutive vertices from the start vertex
    PRIMITIVE_ACCESS_RANDOM = 1,     // indexed through the index buffer
};

class CPublicPrimitiveProcessor : public tSTD::CObject<CAllocator>
{
public:
    ~CPublicPrimitiveProcessor() override = default;

    virtual RETVAL SendPrimitive(unsigned char*& position) = 0;
    virtual RETVAL SendPrimitiveAuto(unsigned char*& position) = 0;
    virtual RETVAL SendPrimitives(unsigned char*& position, unsigned int count) = 0;
    virtual unsigned int GetPrimitiveSize() const = 0;
    virtual unsigned int GetPrimitiveAutoSize() const = 0;
    virtual unsigned int GetPrimitivesSize(unsigned int count) const = 0;
    virtual RETVAL SendPrimitiveIndirect(unsigned char*& position, CBufferResource* arguments,
                                         bool instanced, unsigned int value0, unsigned int value1,
                                         unsigned int value2, unsigned int value3,
                                         unsigned int value4) = 0;
    virtual unsigned int GetPrimitiveIndirectSize() const = 0;
    virtual void SetAccessType(PRIMITIVE_ACCESS_TYPE type) = 0;
    virtual void SetBaseVertexOffset(int64_t offset) = 0;
    virtual void SetStartVertex(unsigned int vertex) = 0;
    virtual void SetVertexCount(unsigned int count) = 0;
    virtual void SetStartInstance(unsigned int instance) = 0;
    virtual void SetInstanceCount(unsigned int count) = 0;

    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }
};
} // namespace GHAL3D
