// CGen4VertexShaderKernelProgram.h: GHAL3D::CGen4VertexShaderKernelProgram, the vertex-shader
// kernel program as the state cache makes and reads it: Create compiles a vertex shader for
// the state of its cache key (SGen4VertexShaderKernelProgramCacheKey), and the vertex-shader
// unit state reads the facts of the kernel (the CGen4KernelProgram getters).
//
// The family compilers that derive from this class are not part of the driver yet. Create
// goes through Compiler, the compiler of the running family: while none is installed it makes
// no program and answers 2 (the shader cannot be compiled). Tests install doubles there.
#pragma once

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"

namespace GHAL3D
{
class CVertexShader;
struct SGen4VertexShaderKernelProgramCacheKey;

class CGen4VertexShaderKernelProgram : public CGen4KernelProgram
{
public:
    typedef RETVAL (*PFNCOMPILE)(const void* globalData, PLATFORM platform,
                                 const G4HDL::S3DKernelHardwareCapabilities& caps,
                                 const CVertexShader* shader,
                                 const SGen4VertexShaderKernelProgramCacheKey* key,
                                 CGen4VertexShaderKernelProgram*& out);
    static inline PFNCOMPILE Compiler = nullptr;

    // The compiled program with its first reference, by the compiler: its word, out null on
    // failure; 2 with out null while no compiler is installed.
    static RETVAL Create(const void* globalData, PLATFORM platform,
                         const G4HDL::S3DKernelHardwareCapabilities& caps,
                         const CVertexShader* shader,
                         const SGen4VertexShaderKernelProgramCacheKey* key,
                         CGen4VertexShaderKernelProgram*& out)
    {
        out = nullptr;
        return Compiler != nullptr ? Compiler(globalData, platform, caps, shader, key, out)
                                   : RETVAL_UNSUPPORTED;
    }
    // Drops one reference (the program is destroyed at the last) and nulls p.
    static void Delete(CGen4VertexShaderKernelProgram*& p) { DeleteObject(p); }

    using CGen4KernelProgram::CGen4KernelProgram;
    ~CGen4VertexShaderKernelProgram() override = default;
};
} // namespace GHAL3D
