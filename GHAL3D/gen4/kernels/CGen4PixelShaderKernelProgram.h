// CGen4PixelShaderKernelProgram.h: GHAL3D::CGen4PixelShaderKernelProgram, the pixel-shader
// kernel program as the state cache reads it: what the compiled kernel took from its cache key
// (SGen4PixelShaderKernelProgramCacheKey) that the setup kernel's key must agree with.
//
// Only this reading side exists so far: the compiler that derives from it writes the three
// facts while it compiles (the fog enable and fog-source index of the key's fog fields, the
// barycentric interpolation mode of its attribute layout), and the state cache's setup-key
// getter reads them from the current pixel-shader kernel.
#pragma once

#include <cstdint>

#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"

namespace GHAL3D
{
enum BARYCENTRIC_INTERPOLATION_MODE : uint32_t;

class CGen4PixelShaderKernelProgram : public CGen4KernelProgram
{
public:
    using CGen4KernelProgram::CGen4KernelProgram;
    ~CGen4PixelShaderKernelProgram() override = default;

    bool GetFogEnabled() const { return m_FogEnabled; }
    unsigned int GetFogSourceIndex() const { return m_FogSourceIndex; }
    BARYCENTRIC_INTERPOLATION_MODE GetBarycentricInterpolationMode() const
    {
        return m_BarycentricInterpolationMode;
    }

protected:
    bool m_FogEnabled = false;
    unsigned int m_FogSourceIndex = 0;
    BARYCENTRIC_INTERPOLATION_MODE m_BarycentricInterpolationMode =
        static_cast<BARYCENTRIC_INTERPOLATION_MODE>(0);
};
} // namespace GHAL3D
