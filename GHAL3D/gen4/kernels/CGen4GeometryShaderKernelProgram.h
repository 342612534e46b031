// CGen4GeometryShaderKernelProgram.h: GHAL3D::CGen4GeometryShaderKernelProgram, the
// geometry-shader kernel program as the state cache makes and reads it: Create compiles the
// geometry stage (a geometry shader, or the stream output of the vertex shader's outputs) for
// the state of its cache key (SGen4GeometryShaderKernelProgramCacheKey), and the
// geometry-shader unit state reads the facts of the kernel.
//
// The family compilers that derive from this class are not part of the driver yet. Create
// goes through Compiler, the compiler of the running family: while none is installed it makes
// no program and answers 2 (the stage cannot be compiled). Tests install doubles there.
#pragma once

#include <cstdint>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"

namespace GHAL3D
{
class CGeometryShader;
class CPixelShader;
class CStreamOutput;
class CVertexShader;
struct SGen4GeometryShaderKernelProgramCacheKey;

class CGen4GeometryShaderKernelProgram : public CGen4KernelProgram
{
public:
    // The post-increment value of a kernel that does not advance the streamed-vertex-buffer
    // index.
    static constexpr uint32_t NO_SVBI_POST_INCREMENT = 0xFFFFFFFF;

    typedef RETVAL (*PFNCOMPILE)(const void* globalData, PLATFORM platform, bool flag,
                                 const G4HDL::S3DKernelHardwareCapabilities& caps,
                                 const CVertexShader* vertexShader,
                                 const CGeometryShader* geometryShader,
                                 const CStreamOutput* streamOutput,
                                 const CPixelShader* pixelShader,
                                 const SGen4GeometryShaderKernelProgramCacheKey* key,
                                 CGen4GeometryShaderKernelProgram*& out);
    static inline PFNCOMPILE Compiler = nullptr;

    // The compiled program with its first reference, by the compiler: its word, out null on
    // failure; 2 with out null while no compiler is installed. The flag is kept for the
    // program's decomposer.
    static RETVAL Create(const void* globalData, PLATFORM platform, bool flag,
                         const G4HDL::S3DKernelHardwareCapabilities& caps,
                         const CVertexShader* vertexShader, const CGeometryShader* geometryShader,
                         const CStreamOutput* streamOutput, const CPixelShader* pixelShader,
                         const SGen4GeometryShaderKernelProgramCacheKey* key,
                         CGen4GeometryShaderKernelProgram*& out)
    {
        out = nullptr;
        return Compiler != nullptr ? Compiler(globalData, platform, flag, caps, vertexShader,
                                              geometryShader, streamOutput, pixelShader, key, out)
                                   : RETVAL_UNSUPPORTED;
    }
    // Drops one reference (the program is destroyed at the last) and nulls p.
    static void Delete(CGen4GeometryShaderKernelProgram*& p) { DeleteObject(p); }

    using CGen4KernelProgram::CGen4KernelProgram;
    ~CGen4GeometryShaderKernelProgram() override = default;

    bool GetDiscardAdjacency() const { return m_DiscardAdjacency; }
    bool GetReorderEnable() const { return m_ReorderEnable; }
    bool GetSVBIPayloadEnable() const { return m_SVBIPayloadEnable; }
    uint32_t GetSVBIPostIncrementValue() const { return m_SVBIPostIncrementValue; }

protected:
    bool m_DiscardAdjacency = false;
    bool m_ReorderEnable = false;
    bool m_SVBIPayloadEnable = false;
    uint32_t m_SVBIPostIncrementValue = NO_SVBI_POST_INCREMENT;
};
} // namespace GHAL3D
