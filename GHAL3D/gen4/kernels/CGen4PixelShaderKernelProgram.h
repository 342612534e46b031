// CGen4PixelShaderKernelProgram.h: GHAL3D::CGen4PixelShaderKernelProgram, the pixel-shader
// kernel program as the state cache reads it: what the compiled kernel took from its cache key
// (SGen4PixelShaderKernelProgramCacheKey) that the setup kernel's key must agree with.
//
// Only this reading side exists so far: the compiler that derives from it writes the three
// facts while it compiles (the fog enable and fog-source index of the key's fog fields, the
// barycentric interpolation mode of its attribute layout), and the state cache's setup-key
// getter reads them from the current pixel-shader kernel. Create goes through Compiler, the
// compiler of the running family: while none is installed it makes no program and answers 2
// (the shader cannot be compiled). Tests install doubles there.
#pragma once

#include <cstdint>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"

namespace GHAL3D
{
enum BARYCENTRIC_INTERPOLATION_MODE : uint32_t;
class CPixelShader;
struct SGen4PixelShaderKernelProgramCacheKey;

class CGen4PixelShaderKernelProgram : public CGen4KernelProgram
{
public:
    typedef RETVAL (*PFNCOMPILE)(const void* globalData, PLATFORM platform,
                                 const G4HDL::S3DKernelHardwareCapabilities& caps,
                                 const CPixelShader* shader,
                                 const SGen4PixelShaderKernelProgramCacheKey* key,
                                 CGen4PixelShaderKernelProgram*& out);
    static inline PFNCOMPILE Compiler = nullptr;

    // The compiled program with its first reference, by the compiler: its word, out null on
    // failure; 2 with out null while no compiler is installed.
    static RETVAL Create(const void* globalData, PLATFORM platform,
                         const G4HDL::S3DKernelHardwareCapabilities& caps,
                         const CPixelShader* shader,
                         const SGen4PixelShaderKernelProgramCacheKey* key,
                         CGen4PixelShaderKernelProgram*& out)
    {
        out = nullptr;
        return Compiler != nullptr ? Compiler(globalData, platform, caps, shader, key, out)
                                   : RETVAL_UNSUPPORTED;
    }
    // Drops one reference (the program is destroyed at the last) and nulls p.
    static void Delete(CGen4PixelShaderKernelProgram*& p) { DeleteObject(p); }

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
