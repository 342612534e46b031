// CPublicConstantBufferStream.h: GHAL3D::CPublicConstantBufferStream, the interface that copies
// shader constants into GPU-visible streams, draw by draw, and points the state processor at
// the copy.
#pragma once

#include <cstdint>

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
// The shader stages (GHAL3D/shader/CShader.h): 0 vertex, 3 geometry, 4 pixel, 1, 2 and 5 the
// hull, domain and compute stages.
enum SHADER_TYPE : uint32_t;

class CPublicConstantBufferStream : public tSTD::CObject<CAllocator>
{
public:
    ~CPublicConstantBufferStream() override = default;

    // Copies count 16-byte constants of data (nothing for null data) into the stream of the
    // stage's slot and binds the copy as the slot's constant buffer; *cpu (when not null)
    // receives the copy's CPU address. No constants, or more than 512 KiB of them, unbind the
    // slot.
    virtual RETVAL SetConstantBuffer(SHADER_TYPE stage, unsigned int slot, const void* data,
                                     unsigned int count, unsigned char** cpu) = 0;
    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }
};
} // namespace GHAL3D
