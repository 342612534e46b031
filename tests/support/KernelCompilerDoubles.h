// KernelCompilerDoubles.h: the test stand-ins for the shader kernel compilers behind the
// vertex-, geometry- and pixel-shader kernel entries of the Gen4 cache manager (rows 17, 18
// and 21).
//
// The vertex, pixel and geometry programs compile for real in every suite. Worlds whose
// geometry entries are keyed by scripted bytes over empty shaders (the unit-state worlds, the
// cache manager's pipeline tests) and the kernel-entry tests of what an entry hands its compiler
// install the geometry double (ScopedGeometryKernelCompilerDouble).
//
// A compiler double "compiles" a program double (a few marker instruction bytes, no real
// kernel) from the key the entry hands it, answers the initialize result of the current
// StateCacheEntryScript (a failing one makes no program) and logs the row, the key bytes and
// the shaders it was given into the current KernelCompileScript. The program doubles report
// the constant URB read length and the binding-table entry count the script sets for their
// row; a test sets the other facts a unit record reads (register count, scratch size, the
// system-routine need, URB read location, the geometry kernel's stream-index post-increment)
// on the compiled program through its setters.
//
// ScriptedShaderKernelCompilers installs vertex and pixel doubles through the programs'
// test-only Compiler seam. It is for the suites that script kernel facts no small shader
// gives (register counts, scratch sizes, the pixel kernel's dispatch programs, read lengths):
// the unit-record field tests and the cache manager's kernel-program tests; every other run
// leaves the seam null.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/gen4/kernels/CGen4GeometryShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderKernelProgram.h"
#include "GHAL3D/gen4/state/cache/Gen4StateCacheRows.h"
#include "support/StateCacheEntryDoubles.h"

namespace gfxtest
{
// The row, key bytes and objects of one compilation.
struct KernelCompilation
{
    unsigned int row;
    std::vector<uint8_t> key;
    // The shader the program was made from (the geometry shader for row 18), and for row 18
    // the other objects and the flag.
    const void* shader = nullptr;
    const void* vertexShader = nullptr;
    const void* streamOutput = nullptr;
    const void* pixelShader = nullptr;
    bool flag = false;
};

// What the compiler doubles report while the script is current (the newest one living).
class KernelCompileScript
{
public:
    KernelCompileScript() : m_pPrevious(s_pCurrent) { s_pCurrent = this; }
    ~KernelCompileScript() { s_pCurrent = m_pPrevious; }
    KernelCompileScript(const KernelCompileScript&) = delete;
    KernelCompileScript& operator=(const KernelCompileScript&) = delete;

    static KernelCompileScript* Current() { return s_pCurrent; }

    // The constant URB read length of the program doubles of rows 17 to 21 (index row - 17;
    // only rows 17, 18 and 21 can be doubles).
    unsigned int readLength[5] = {};
    // The binding-table entry count of the programs of rows 17 to 21, the same way (0: the
    // kernel has no binding table, so its unit files no surface for relocation).
    unsigned int bindingTableEntries[5] = {};
    std::vector<KernelCompilation> compiled;
    // Program doubles destroyed while the script was current.
    unsigned int destroyedPrograms = 0;

    static unsigned int ReadLengthOf(unsigned int row)
    {
        return s_pCurrent != nullptr && row >= 17 && row <= 21 ? s_pCurrent->readLength[row - 17]
                                                               : 0;
    }
    static unsigned int BindingTableEntriesOf(unsigned int row)
    {
        return s_pCurrent != nullptr && row >= 17 && row <= 21
                   ? s_pCurrent->bindingTableEntries[row - 17]
                   : 0;
    }
    template <class Key>
    static void Log(unsigned int row, const Key* key, KernelCompilation compilation = {})
    {
        if (s_pCurrent != nullptr)
        {
            compilation.row = row;
            if (key != nullptr)
            {
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(key);
                compilation.key.assign(bytes, bytes + sizeof(Key));
            }
            s_pCurrent->compiled.push_back(compilation);
        }
    }

private:
    static inline KernelCompileScript* s_pCurrent = nullptr;
    KernelCompileScript* m_pPrevious;
};

inline const G4HDL::S3DKernelHardwareCapabilities& NoKernelCaps()
{
    static const G4HDL::S3DKernelHardwareCapabilities caps = {};
    return caps;
}

// The instructions a program double holds: four words of the key's first word.
template <class Base> class CompiledProgramDouble : public Base
{
public:
    CompiledProgramDouble(unsigned int row, uint32_t marker)
        : Base(nullptr, PLATFORM{}, NoKernelCaps()), m_Marker(marker)
    {
        this->m_ConstantURBEntryReadLength = KernelCompileScript::ReadLengthOf(row);
        this->m_BindingTableEntryCount = KernelCompileScript::BindingTableEntriesOf(row);
    }
    ~CompiledProgramDouble() override
    {
        if (KernelCompileScript* script = KernelCompileScript::Current())
        {
            ++script->destroyedPrograms;
        }
    }
    GHAL3D::RETVAL Initialize() override
    {
        // The kernel-program base's Initialize: the stream, and no compile of the real class.
        GHAL3D::RETVAL result = this->GHAL3D::CGen4KernelProgram::Initialize();
        const uint32_t words[4] = {m_Marker, m_Marker, m_Marker, m_Marker};
        if (GHAL3D::Succeeded(result))
        {
            result = this->AddInstruction(words, sizeof(words));
        }
        return result;
    }
    static constexpr unsigned int kInstructionBytes = 16;

    // The facts a unit record reads from its kernel, set by a test once the kernel entry has
    // compiled the program and before the record is built.
    void SetGRFRegisterCount(unsigned int count) { this->m_GRFRegisterCount = count; }
    void SetPerThreadScratchSpaceSize(unsigned int bytes)
    {
        this->m_PerThreadScratchSpaceSize = bytes;
    }
    void SetNeedsSystemThread(bool needs) { this->m_NeedsSystemThread = needs; }
    void SetURBEntryReadLocation(unsigned int offset, unsigned int length)
    {
        this->m_URBEntryReadOffset = offset;
        this->m_URBEntryReadLength = length;
    }

private:
    uint32_t m_Marker;
};

typedef CompiledProgramDouble<GHAL3D::CGen4VertexShaderKernelProgram>
    VertexShaderKernelProgramDouble;

// A geometry-shader kernel whose stream-index post-increment a test sets.
class GeometryShaderKernelProgramDouble
    : public CompiledProgramDouble<GHAL3D::CGen4GeometryShaderKernelProgram>
{
public:
    using CompiledProgramDouble::CompiledProgramDouble;
    void SetSVBIPostIncrementValue(uint32_t value) { m_SVBIPostIncrementValue = value; }
};

// A pixel-shader kernel: what it took from its key.
class PixelShaderKernelProgramDouble
    : public CompiledProgramDouble<GHAL3D::CGen4PixelShaderKernelProgram>
{
public:
    PixelShaderKernelProgramDouble(unsigned int row,
                                   const GHAL3D::SGen4PixelShaderKernelProgramCacheKey& key)
        : CompiledProgramDouble(row, key.PixelShaderHandle)
    {
        m_FogEnabled = key.NonOrthogonalState.GetFogEnable();
        m_FogSourceIndex = key.PreUnitOutput.GetFogSourceIndex();
        m_BarycentricInterpolationMode = key.PreUnitOutput.GetBarycentricInterpolationMode();
    }
    // One dispatch width's program (8, 16 or 32 pixels): compiled or not, its offset in the
    // kernel and its register count.
    void SetDispatchProgram(unsigned int pixels, bool compiled, unsigned int offset,
                            unsigned int registers)
    {
        bool& flag = pixels == 8    ? m_CompiledFor8
                     : pixels == 16 ? m_CompiledFor16
                                    : m_CompiledFor32;
        unsigned int& at = pixels == 8    ? m_SIMD8ProgramOffset
                           : pixels == 16 ? m_SIMD16ProgramOffset
                                          : m_SIMD32ProgramOffset;
        unsigned int& count = pixels == 8    ? m_SIMD8GRFRegisterCount
                              : pixels == 16 ? m_SIMD16GRFRegisterCount
                                             : m_SIMD32GRFRegisterCount;
        flag = compiled;
        at = offset;
        count = registers;
    }
};

// The initialize result of the current entry script (1 without one).
inline GHAL3D::RETVAL ScriptedCompileResult()
{
    StateCacheEntryScript* script = StateCacheEntryScript::Current();
    return script != nullptr ? script->initializeResult : GHAL3D::RETVAL_SUCCESS;
}

// The program made and initialized, or the script's failure with none.
template <class Program, class Base> GHAL3D::RETVAL CompleteDouble(Program* program, Base*& out)
{
    const GHAL3D::RETVAL scripted = ScriptedCompileResult();
    if (!GHAL3D::Succeeded(scripted))
    {
        delete program;
        out = nullptr;
        return scripted;
    }
    Program* made = nullptr;
    const GHAL3D::RETVAL result = GHAL3D::CompleteCreate(program, made);
    out = made;
    return result;
}

// While it lives, the vertex and pixel programs compile program doubles whose kernel facts a
// test scripts (only for the suites named at the top of this file).
class ScriptedShaderKernelCompilers
{
public:
    ScriptedShaderKernelCompilers()
        : m_Vertex(GHAL3D::CGen4VertexShaderKernelProgram::Compiler),
          m_Pixel(GHAL3D::CGen4PixelShaderKernelProgram::Compiler)
    {
        GHAL3D::CGen4VertexShaderKernelProgram::Compiler = &CompileVertex;
        GHAL3D::CGen4PixelShaderKernelProgram::Compiler = &CompilePixel;
    }
    ~ScriptedShaderKernelCompilers()
    {
        GHAL3D::CGen4VertexShaderKernelProgram::Compiler = m_Vertex;
        GHAL3D::CGen4PixelShaderKernelProgram::Compiler = m_Pixel;
    }
    ScriptedShaderKernelCompilers(const ScriptedShaderKernelCompilers&) = delete;
    ScriptedShaderKernelCompilers& operator=(const ScriptedShaderKernelCompilers&) = delete;

    static GHAL3D::RETVAL CompileVertex(const void*, PLATFORM,
                                        const G4HDL::S3DKernelHardwareCapabilities&,
                                        const GHAL3D::CVertexShader* shader,
                                        const GHAL3D::SGen4VertexShaderKernelProgramCacheKey* key,
                                        GHAL3D::CGen4VertexShaderKernelProgram*& out)
    {
        KernelCompilation c;
        c.shader = shader;
        KernelCompileScript::Log(17, key, c);
        return CompleteDouble(
            new VertexShaderKernelProgramDouble(17, key != nullptr ? key->VertexShaderHandle : 0),
            out);
    }
    static GHAL3D::RETVAL CompilePixel(const void*, PLATFORM,
                                       const G4HDL::S3DKernelHardwareCapabilities&,
                                       const GHAL3D::CPixelShader* shader,
                                       const GHAL3D::SGen4PixelShaderKernelProgramCacheKey* key,
                                       GHAL3D::CGen4PixelShaderKernelProgram*& out)
    {
        KernelCompilation c;
        c.shader = shader;
        KernelCompileScript::Log(21, key, c);
        static const GHAL3D::SGen4PixelShaderKernelProgramCacheKey none = {};
        return CompleteDouble(new PixelShaderKernelProgramDouble(21, key != nullptr ? *key : none),
                              out);
    }

private:
    GHAL3D::CGen4VertexShaderKernelProgram::PFNCOMPILE m_Vertex;
    GHAL3D::CGen4PixelShaderKernelProgram::PFNCOMPILE m_Pixel;
};

// While it lives, the geometry program compiles geometry program doubles (row 18) through its
// test-only Compiler seam, logged into the current KernelCompileScript: for worlds whose
// geometry entries are keyed by scripted bytes over empty shaders, and the suites that script
// geometry kernel facts no small shader gives.
class ScopedGeometryKernelCompilerDouble
{
public:
    ScopedGeometryKernelCompilerDouble()
        : m_Geometry(GHAL3D::CGen4GeometryShaderKernelProgram::Compiler)
    {
        GHAL3D::CGen4GeometryShaderKernelProgram::Compiler = &CompileGeometry;
    }
    ~ScopedGeometryKernelCompilerDouble()
    {
        GHAL3D::CGen4GeometryShaderKernelProgram::Compiler = m_Geometry;
    }
    ScopedGeometryKernelCompilerDouble(const ScopedGeometryKernelCompilerDouble&) = delete;
    ScopedGeometryKernelCompilerDouble&
    operator=(const ScopedGeometryKernelCompilerDouble&) = delete;

private:
    static GHAL3D::RETVAL CompileGeometry(
        const void*, PLATFORM, bool flag, const G4HDL::S3DKernelHardwareCapabilities&,
        const GHAL3D::CVertexShader* vertexShader, const GHAL3D::CGeometryShader* geometryShader,
        const GHAL3D::CStreamOutput* streamOutput, const GHAL3D::CPixelShader* pixelShader,
        const GHAL3D::SGen4GeometryShaderKernelProgramCacheKey* key,
        GHAL3D::CGen4GeometryShaderKernelProgram*& out)
    {
        KernelCompilation c;
        c.shader = geometryShader;
        c.vertexShader = vertexShader;
        c.streamOutput = streamOutput;
        c.pixelShader = pixelShader;
        c.flag = flag;
        KernelCompileScript::Log(18, key, c);
        return CompleteDouble(new GeometryShaderKernelProgramDouble(
                                  18, key != nullptr ? key->GeometryShaderHandle : 0),
                              out);
    }

    GHAL3D::CGen4GeometryShaderKernelProgram::PFNCOMPILE m_Geometry;
};

} // namespace gfxtest
