// CGeometryShader.cpp: geometry-stage register sets, limits, analysis and the stream-output
// link.
#include "GHAL3D/shader/CGeometryShader.h"

#include "GHAL3D/shader/CStreamOutput.h"

namespace GHAL3D
{
CGeometryShader::~CGeometryShader()
{
    CStreamOutput::Delete(m_streamOutput);
}

void CGeometryShader::PrintDecls(tSTD::CString<CAllocator>&) const {}

RETVAL CGeometryShader::Initialize()
{
    RETVAL result = CShader::Initialize();
    if ((result & 1) == 0)
    {
        return result;
    }
    result = CShaderInputDecl::Create(GetSignedVersion() > 2 ? 108 : 204, m_inputDecls);
    if ((result & 1) == 0)
    {
        return result;
    }
    return CShaderOutputDecl::Create(kOutputRegisters, m_outputDecls);
}

RETVAL CGeometryShader::ParseInstruction(const CShaderInstruction& instruction)
{
    const unsigned int sources = instruction.GetHeader().GetSourceRegisterCount();
    for (unsigned int i = 0; !m_usesIndirectVertexIndexing && i < sources; ++i)
    {
        m_usesIndirectVertexIndexing =
            instruction.GetSourceRegister(i).GetVertexAccessRegisterEnable();
    }
    return CShader::ParseInstruction(instruction);
}

RETVAL CGeometryShader::PreCompile()
{
    const unsigned int limit = GetSignedVersion() < 2 ? 108 : 204;
    if (m_inputDecls != nullptr && m_inputDecls->GetMaxNumber() >= limit)
    {
        return 2;
    }
    return CShader::PreCompile();
}

RETVAL CGeometryShader::PostCompile()
{
    m_viewportArrayIndexVariesWithinTriStrip = false;
    const uint32_t topology = static_cast<uint32_t>(m_outputTopology);
    if (m_outputDecls != nullptr && (topology == kTopologyStripA || topology == kTopologyStripB))
    {
        const unsigned int max = m_outputDecls->GetMaxNumber();
        for (unsigned int n = 0; n <= max && !m_viewportArrayIndexVariesWithinTriStrip; ++n)
        {
            if (!m_outputDecls->IsDeclared(n))
            {
                continue;
            }
            for (unsigned int c = 0; c < 4; ++c)
            {
                if (m_outputDecls->GetUsage(n, static_cast<SHADER_CHANNEL>(c)) ==
                    SHADER_USAGE_VIEWPORT_ARRAY_INDEX)
                {
                    m_viewportArrayIndexVariesWithinTriStrip = true;
                }
            }
        }
    }
    return CShader::PostCompile();
}

void CGeometryShader::SetStreamOutput(CStreamOutput* streamOutput)
{
    if (streamOutput != nullptr)
    {
        streamOutput->Acquire();
    }
    CStreamOutput* previous = m_streamOutput;
    m_streamOutput = streamOutput;
    // Last: releasing the old stream output can release this shader in turn.
    CStreamOutput::Delete(previous);
}
} // namespace GHAL3D
