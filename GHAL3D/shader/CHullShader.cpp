// CHullShader.cpp: the declarations a hull-shader part reads from the shader it belongs to.
#include "GHAL3D/shader/CHullShader.h"

namespace GHAL3D
{
// A part without an owner reads its own (empty) sets.
CShaderResourceDecl* CHullShaderPart::GetResourceDeclarations() const
{
    return m_owner != nullptr ? m_owner->GetResourceDeclarations()
                              : CShader::GetResourceDeclarations();
}

CShaderDecl* CHullShaderPart::GetSamplerDeclarations() const
{
    return m_owner != nullptr ? m_owner->GetSamplerDeclarations()
                              : CShader::GetSamplerDeclarations();
}

CShaderDecl* CHullShaderPart::GetConstantRegisterDeclarations() const
{
    return m_owner != nullptr ? m_owner->GetConstantRegisterDeclarations()
                              : CShader::GetConstantRegisterDeclarations();
}

CShaderDecl* CHullShaderPart::GetConstantBufferDeclarations() const
{
    return m_owner != nullptr ? m_owner->GetConstantBufferDeclarations()
                              : CShader::GetConstantBufferDeclarations();
}

CShaderOutputDecl* CHullShaderPart::GetInputSignatureDeclarations() const
{
    return m_owner != nullptr ? m_owner->GetInputSignatureDeclarations()
                              : CShader::GetInputSignatureDeclarations();
}

CShaderOutputDecl* CHullShaderPart::GetOutputSignatureDeclarations() const
{
    return m_owner != nullptr ? m_owner->GetOutputSignatureDeclarations()
                              : CShader::GetOutputSignatureDeclarations();
}

CShaderConstantBufferMap* CHullShaderPart::GetConstantBufferMap() const
{
    return m_owner != nullptr ? m_owner->GetConstantBufferMap() : CShader::GetConstantBufferMap();
}
} // namespace GHAL3D
