// CComputeShader.h: GHAL3D::CComputeShader, the compute stage of the shader IR. The state
// processors of this driver do not support compute shaders, so nothing makes one; the class
// gives the public state processor's compute-shader handle table its element type.
#pragma once

#include "GHAL3D/shader/CShader.h"

namespace GHAL3D
{
class CComputeShader : public CShader
{
protected:
    explicit CComputeShader(SHADER_VERSION_TYPE version) : CShader(version, SHADER_TYPE_COMPUTE) {}
    ~CComputeShader() override = default;
};
} // namespace GHAL3D
