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
    // The dispatch widths the compiler produced programs for, each program's offset from the
    // kernel's start and its register count; a program of its own register count (the
    // general count not 0) is one program for every width the windower dispatches.
    bool CompiledFor8PixelDispatch() const { return m_CompiledFor8; }
    bool CompiledFor16PixelDispatch() const { return m_CompiledFor16; }
    bool CompiledFor32PixelDispatch() const { return m_CompiledFor32; }
    unsigned int GetSIMD8ProgramOffset() const { return m_SIMD8ProgramOffset; }
    unsigned int GetSIMD16ProgramOffset() const { return m_SIMD16ProgramOffset; }
    unsigned int GetSIMD32ProgramOffset() const { return m_SIMD32ProgramOffset; }
    unsigned int GetSIMD8GRFRegisterCount() const { return m_SIMD8GRFRegisterCount; }
    unsigned int GetSIMD16GRFRegisterCount() const { return m_SIMD16GRFRegisterCount; }
    unsigned int GetSIMD32GRFRegisterCount() const { return m_SIMD32GRFRegisterCount; }
    // Depth facts of the windower record: the kernel writes depth, reads the source depth,
    // and the URB row its depth coefficients are read from.
    bool ComputesDepth() const { return m_ComputesDepth; }
    bool UsesSourceDepth() const { return m_UsesSourceDepth; }
    unsigned int GetDepthCoefficientURBReadOffset() const
    {
        return m_DepthCoefficientURBReadOffset;
    }

protected:
    bool m_FogEnabled = false;
    unsigned int m_FogSourceIndex = 0;
    BARYCENTRIC_INTERPOLATION_MODE m_BarycentricInterpolationMode =
        static_cast<BARYCENTRIC_INTERPOLATION_MODE>(0);
    bool m_CompiledFor8 = false;
    bool m_CompiledFor16 = false;
    bool m_CompiledFor32 = false;
    unsigned int m_SIMD8ProgramOffset = 0;
    unsigned int m_SIMD16ProgramOffset = 0;
    unsigned int m_SIMD32ProgramOffset = 0;
    unsigned int m_SIMD8GRFRegisterCount = 0;
    unsigned int m_SIMD16GRFRegisterCount = 0;
    unsigned int m_SIMD32GRFRegisterCount = 0;
    bool m_ComputesDepth = false;
    bool m_UsesSourceDepth = false;
    unsigned int m_DepthCoefficientURBReadOffset = 0;
};
} // namespace GHAL3D
