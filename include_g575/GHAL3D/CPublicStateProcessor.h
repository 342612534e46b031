// CPublicStateProcessor.h: GHAL3D::CPublicStateProcessor, the interface through which the front end
// gives render state to the hardware abstraction layer.
#pragma once

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CPublicStateProcessor : public tSTD::CObject<CAllocator>
{
public:
    ~CPublicStateProcessor() override = default;

    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }

    // Shader handles: each drops the handle table's reference on the shader the handle names
    // and frees the handle; no result. The handle tables join this class with the shader
    // creation operations; until then no handle is ever made, and there is none to free.
    virtual void DeleteVertexShader(unsigned int handle) { static_cast<void>(handle); }
    virtual void DeletePixelShader(unsigned int handle) { static_cast<void>(handle); }
};
} // namespace GHAL3D
