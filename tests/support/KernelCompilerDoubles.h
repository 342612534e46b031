// KernelCompilerDoubles.h: the test stand-ins for the kernel compilers behind the five
// kernel-program caches of the Gen4 cache manager (rows 17 to 21), while their entry classes
// are not built.
//
// A compiling entry is a scripted entry (StateCacheEntryDoubles.h: its results follow the
// current StateCacheEntryScript and its life is logged with its row as tag) that "compiles" a
// program double from its key when it is made, holds it as its data, and logs the key bytes it
// compiled into the current KernelCompileScript. The program doubles report the constant URB
// read length the script sets for their row; the pixel-shader double reports the fog enable,
// fog-source index and barycentric mode of its key, as the compiled kernel does.
//
// ScopedKernelCompilers makes the five rows' stand-in entries compiling entries while it
// lives. Tests that want the landed setup and clipper programs instead install
// CompiledFixedFunctionEntry for rows 19 and 20, whose Initialize runs the program's Create on
// the entry's key.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "GHAL3D/gen4/kernels/CGen4ClipperKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4SetupKernelProgram.h"
#include "GHAL3D/gen4/state/Gen4StateCacheRows.h"
#include "support/StateCacheEntryDoubles.h"

namespace gfxtest
{
// The row and key bytes of one compilation.
struct KernelCompilation
{
    unsigned int row;
    std::vector<uint8_t> key;
};

// What the compiling entries report while the script is current (the newest one living).
class KernelCompileScript
{
public:
    KernelCompileScript() : m_pPrevious(s_pCurrent) { s_pCurrent = this; }
    ~KernelCompileScript() { s_pCurrent = m_pPrevious; }
    KernelCompileScript(const KernelCompileScript&) = delete;
    KernelCompileScript& operator=(const KernelCompileScript&) = delete;

    static KernelCompileScript* Current() { return s_pCurrent; }

    // The constant URB read length of the programs of rows 17 to 21 (index row - 17).
    unsigned int readLength[5] = {};
    std::vector<KernelCompilation> compiled;

    static unsigned int ReadLengthOf(unsigned int row)
    {
        return s_pCurrent != nullptr && row >= 17 && row <= 21 ? s_pCurrent->readLength[row - 17]
                                                               : 0;
    }
    template <class Key> static void Log(unsigned int row, const Key& key)
    {
        if (s_pCurrent != nullptr)
        {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&key);
            s_pCurrent->compiled.push_back(
                KernelCompilation{row, std::vector<uint8_t>(bytes, bytes + sizeof(Key))});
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

// A vertex- or geometry-shader kernel.
class ShaderKernelProgramDouble : public GHAL3D::CGen4KernelProgram
{
public:
    template <class Key>
    ShaderKernelProgramDouble(unsigned int row, const Key&)
        : CGen4KernelProgram(nullptr, PLATFORM{}, NoKernelCaps())
    {
        m_ConstantURBEntryReadLength = KernelCompileScript::ReadLengthOf(row);
    }
};

// A pixel-shader kernel: what it took from its key.
class PixelShaderKernelProgramDouble : public GHAL3D::CGen4PixelShaderKernelProgram
{
public:
    PixelShaderKernelProgramDouble(unsigned int row,
                                   const GHAL3D::SGen4PixelShaderKernelProgramCacheKey& key)
        : CGen4PixelShaderKernelProgram(nullptr, PLATFORM{}, NoKernelCaps())
    {
        m_ConstantURBEntryReadLength = KernelCompileScript::ReadLengthOf(row);
        m_FogEnabled = key.NonOrthogonalState.GetFogEnable();
        m_FogSourceIndex = key.PreUnitOutput.GetFogSourceIndex();
        m_BarycentricInterpolationMode = key.PreUnitOutput.GetBarycentricInterpolationMode();
    }
};

// The setup and clipper kernels, uncompiled, over the entry's key.
class SetupKernelProgramDouble : public GHAL3D::CGen4SetupKernelProgram
{
public:
    SetupKernelProgramDouble(unsigned int row, const GHAL3D::SGen4SetupKernelProgramCacheKey& key)
        : CGen4SetupKernelProgram(nullptr, PLATFORM{}, NoKernelCaps(), &key)
    {
        m_ConstantURBReadLength = KernelCompileScript::ReadLengthOf(row);
    }
};
class ClipperKernelProgramDouble : public GHAL3D::CGen4ClipperKernelProgram
{
public:
    ClipperKernelProgramDouble(unsigned int row,
                               const GHAL3D::SGen4ClipperKernelProgramCacheKey& key)
        : CGen4ClipperKernelProgram(nullptr, PLATFORM{}, NoKernelCaps(), &key)
    {
        m_ConstantURBEntryReadLength = KernelCompileScript::ReadLengthOf(row);
    }
};

// An entry of a kernel row that compiles Program from its key copy when it is made.
template <unsigned int Row, class Program>
class CompilingKernelEntry
    : public ScriptedStateCacheEntry<typename GHAL3D::SGen4StateCacheRow<Row>::Key,
                                     typename GHAL3D::SGen4StateCacheRow<Row>::Data::DataType>
{
public:
    typedef typename GHAL3D::SGen4StateCacheRow<Row>::Key Key;
    typedef ScriptedStateCacheEntry<Key, typename GHAL3D::SGen4StateCacheRow<Row>::Data::DataType>
        Base;

    CompilingKernelEntry(GHAL3D::CStateProcessorCache* cache, const Key& key, unsigned int tag)
        : Base(cache, key, tag), m_Program(Row, this->GetKey())
    {
        this->SetData(&m_Program);
        KernelCompileScript::Log(Row, this->GetKey());
    }

    const Program& GetProgram() const { return m_Program; }

private:
    Program m_Program;
};

template <unsigned int Row, class Program>
using ScopedCompilingRow =
    ScopedScriptedEntries<typename GHAL3D::SGen4StateCacheRow<Row>::Key,
                          typename GHAL3D::SGen4StateCacheRow<Row>::Data::DataType, Row,
                          CompilingKernelEntry<Row, Program>>;

// While it lives, the entries of the five kernel rows are compiling entries.
struct ScopedKernelCompilers
{
    ScopedCompilingRow<17, ShaderKernelProgramDouble> vertexShader;
    ScopedCompilingRow<18, ShaderKernelProgramDouble> geometryShader;
    ScopedCompilingRow<19, ClipperKernelProgramDouble> clipper;
    ScopedCompilingRow<20, SetupKernelProgramDouble> setup;
    ScopedCompilingRow<21, PixelShaderKernelProgramDouble> pixelShader;
};

// An entry of row 19 or 20 whose Initialize compiles the landed program from its key copy
// (with the global data, family and kernel capabilities given to Use) and holds it.
template <unsigned int Row>
class CompiledFixedFunctionEntry
    : public ScriptedStateCacheEntry<typename GHAL3D::SGen4StateCacheRow<Row>::Key,
                                     typename GHAL3D::SGen4StateCacheRow<Row>::Data::DataType>
{
public:
    typedef typename GHAL3D::SGen4StateCacheRow<Row>::Key Key;
    typedef typename GHAL3D::SGen4StateCacheRow<Row>::Data::DataType ProgramPointer;
    typedef ScriptedStateCacheEntry<Key, ProgramPointer> Base;

    static void Use(const void* globalData, PLATFORM platform,
                    const G4HDL::S3DKernelHardwareCapabilities* caps)
    {
        s_GlobalData = globalData;
        s_Platform = platform;
        s_Caps = caps;
    }

    CompiledFixedFunctionEntry(GHAL3D::CStateProcessorCache* cache, const Key& key,
                               unsigned int tag)
        : Base(cache, key, tag)
    {
    }
    ~CompiledFixedFunctionEntry() override
    {
        ProgramPointer program = this->GetData();
        Delete(program);
    }

    GHAL3D::RETVAL Initialize() override
    {
        ProgramPointer program = nullptr;
        const GHAL3D::RETVAL result = Compile(this->GetKey(), program);
        this->SetData(program);
        KernelCompileScript::Log(Row, this->GetKey());
        return result;
    }

private:
    static GHAL3D::RETVAL Compile(const GHAL3D::SGen4SetupKernelProgramCacheKey& key,
                                  GHAL3D::CGen4SetupKernelProgram*& out)
    {
        return GHAL3D::CGen4SetupKernelProgram::Create(s_GlobalData, s_Platform, *s_Caps, nullptr,
                                                       nullptr, nullptr, &key, nullptr, out);
    }
    static GHAL3D::RETVAL Compile(const GHAL3D::SGen4ClipperKernelProgramCacheKey& key,
                                  GHAL3D::CGen4ClipperKernelProgram*& out)
    {
        return GHAL3D::CGen4ClipperKernelProgram::Create(s_GlobalData, s_Platform, *s_Caps, &key,
                                                         out);
    }
    static void Delete(GHAL3D::CGen4SetupKernelProgram*& p)
    {
        GHAL3D::CGen4SetupKernelProgram::Delete(p);
    }
    static void Delete(GHAL3D::CGen4ClipperKernelProgram*& p)
    {
        GHAL3D::CGen4ClipperKernelProgram::Delete(p);
    }

    static inline const void* s_GlobalData = nullptr;
    static inline PLATFORM s_Platform = {};
    static inline const G4HDL::S3DKernelHardwareCapabilities* s_Caps = nullptr;
};
} // namespace gfxtest
