// CVertexShader.cpp: the vertex stage's register sets and register limit.
#include "GHAL3D/shader/CVertexShader.h"

namespace GHAL3D
{
// Sizes the input and output register sets by shader version, and refuses registers at or above a
// version-dependent limit before the base class walks the shader. If the base initialisation
// fails, no sets are made.
RETVAL CVertexShader::Initialize()
{
    RETVAL result = CShader::Initialize();
    if ((result & 1) == 0)
    {
        return result;
    }
    const unsigned int capacity = GetSignedVersion() > 2 ? 18 : 34;
    result = CShaderInputDecl::Create(capacity, m_inputDecls);
    if ((result & 1) == 0)
    {
        return result;
    }
    return CShaderOutputDecl::Create(capacity, m_outputDecls);
}

RETVAL CVertexShader::PreCompile()
{
    // Version 1 gets sets of 34 registers, yet declaring register 18 already fails here with 2.
    const unsigned int limit = GetSignedVersion() < 2 ? 18 : 34;
    if ((m_inputDecls != nullptr && m_inputDecls->GetMaxNumber() >= limit) ||
        (m_outputDecls != nullptr && m_outputDecls->GetMaxNumber() >= limit))
    {
        return 2;
    }
    return CShader::PreCompile();
}
} // namespace GHAL3D
