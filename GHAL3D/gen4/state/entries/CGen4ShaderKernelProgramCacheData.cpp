// CGen4ShaderKernelProgramCacheData.cpp: the shaders each shader kernel entry compiles and
// whether they still exist.
#include "GHAL3D/gen4/state/entries/CGen4ShaderKernelProgramCacheData.h"

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"

namespace GHAL3D
{
namespace
{
// Whether a handle the key names has lost its object: 0 names no object by design (a kernel of
// the fixed vertex layout, a geometry pass without shader), while every other handle must name
// one in the state processor's table of its kind. 0xFFFFFFFF (a refused binding) names none, so
// a kernel compiled for it is never kept for reuse.
template <class Lookup>
bool NamesNothing(const CGen4PrivateStateProcessor* stateProcessor, unsigned int handle,
                  Lookup lookup)
{
    return stateProcessor != nullptr && handle != 0 && lookup(*stateProcessor, handle) == nullptr;
}

const CPixelShader* PixelShaderOf(const CGen4PrivateStateProcessor& sp, unsigned int handle)
{
    return sp.GetPixelShader(handle);
}
const CVertexShader* VertexShaderOf(const CGen4PrivateStateProcessor& sp, unsigned int handle)
{
    return sp.GetVertexShader(handle);
}
const CGeometryShader* GeometryShaderOf(const CGen4PrivateStateProcessor& sp, unsigned int handle)
{
    return sp.GetGeometryShader(handle);
}
const CStreamOutput* StreamOutputOf(const CGen4PrivateStateProcessor& sp, unsigned int handle)
{
    return sp.GetStreamOutput(handle);
}
} // namespace

bool CGen4PixelShaderKernelProgramCacheData::IsSourceDeleted() const
{
    return NamesNothing(Gen4StateProcessor(), m_Key.PixelShaderHandle, PixelShaderOf);
}

RETVAL CGen4PixelShaderKernelProgramCacheData::CreateProgram(
    const CGen4PrivateStateProcessor& stateProcessor, const SGen4KernelProgramInputs& inputs,
    CGen4PixelShaderKernelProgram*& out)
{
    return CGen4PixelShaderKernelProgram::Create(
        inputs.GlobalData, inputs.Platform, *inputs.Caps,
        stateProcessor.GetPixelShader(m_Key.PixelShaderHandle), &m_Key, out);
}

bool CGen4VertexShaderKernelProgramCacheData::IsSourceDeleted() const
{
    return NamesNothing(Gen4StateProcessor(), m_Key.VertexShaderHandle, VertexShaderOf);
}

RETVAL CGen4VertexShaderKernelProgramCacheData::CreateProgram(
    const CGen4PrivateStateProcessor& stateProcessor, const SGen4KernelProgramInputs& inputs,
    CGen4VertexShaderKernelProgram*& out)
{
    return CGen4VertexShaderKernelProgram::Create(
        inputs.GlobalData, inputs.Platform, *inputs.Caps,
        stateProcessor.GetVertexShader(m_Key.VertexShaderHandle), &m_Key, out);
}

bool CGen4GeometryShaderKernelProgramCacheData::IsSourceDeleted() const
{
    const CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    return NamesNothing(stateProcessor, m_Key.GeometryShaderHandle, GeometryShaderOf) ||
           NamesNothing(stateProcessor, m_Key.StreamOutputHandle, StreamOutputOf);
}

RETVAL CGen4GeometryShaderKernelProgramCacheData::CreateProgram(
    const CGen4PrivateStateProcessor& stateProcessor, const SGen4KernelProgramInputs& inputs,
    CGen4GeometryShaderKernelProgram*& out)
{
    return CGen4GeometryShaderKernelProgram::Create(
        inputs.GlobalData, inputs.Platform, false, *inputs.Caps,
        stateProcessor.GetVertexShader(m_Key.VertexShaderHandle),
        stateProcessor.GetGeometryShader(m_Key.GeometryShaderHandle),
        stateProcessor.GetStreamOutput(m_Key.StreamOutputHandle),
        stateProcessor.GetPixelShader(m_Key.PixelShaderHandle), &m_Key, out);
}
} // namespace GHAL3D
