// CHullShader.h: the shader kinds of the tessellation stages, GHAL3D::CHullShader with its
// control-point and patch-constant parts (GHAL3D::CControlPointShader,
// GHAL3D::CPatchConstantShader) and GHAL3D::CDomainShader.
//
// Nothing in this system creates them, and the state processor's hull- and domain-shader
// operations receive none: they exist as accessors. A control-point or patch-constant part
// reads the resources, samplers, constants, signatures and constant-buffer map of the shader
// it belongs to.
#pragma once

#include "GHAL3D/shader/CShader.h"

namespace GHAL3D
{
// A part of a hull shader that shares the declarations of the shader it belongs to.
class CHullShaderPart : public CShader
{
public:
    CShaderResourceDecl* GetResourceDeclarations() const override;
    CShaderDecl* GetSamplerDeclarations() const override;
    CShaderDecl* GetConstantRegisterDeclarations() const override;
    CShaderDecl* GetConstantBufferDeclarations() const override;
    CShaderOutputDecl* GetInputSignatureDeclarations() const override;
    CShaderOutputDecl* GetOutputSignatureDeclarations() const override;
    CShaderConstantBufferMap* GetConstantBufferMap() const override;

    // The shader the part belongs to (not referenced: it owns the part).
    CShader* GetOwner() const { return m_owner; }

protected:
    CHullShaderPart(SHADER_VERSION_TYPE version, CShader* owner)
        : CShader(version, SHADER_TYPE_HULL), m_owner(owner)
    {
    }

private:
    CShader* m_owner;
};

class CControlPointShader : public CHullShaderPart
{
protected:
    CControlPointShader(SHADER_VERSION_TYPE version, CShader* owner)
        : CHullShaderPart(version, owner)
    {
    }
};

class CPatchConstantShader : public CHullShaderPart
{
public:
    CShaderInputDecl* GetOutputControlPointInputRegisterDeclarations() const
    {
        return m_outputControlPointInputDecls;
    }
    CShaderInputDecl* GetPatchConstantInputRegisterDeclarations() const
    {
        return m_patchConstantInputDecls;
    }

protected:
    CPatchConstantShader(SHADER_VERSION_TYPE version, CShader* owner)
        : CHullShaderPart(version, owner)
    {
    }

    CShaderInputDecl* m_outputControlPointInputDecls = nullptr;
    CShaderInputDecl* m_patchConstantInputDecls = nullptr;
};

class CHullShader : public CShader
{
public:
    CControlPointShader* GetControlPointShader() const { return m_controlPointShader; }
    CShaderInstructionList* GetFunctionBodyInstructionList() const { return m_functionBody; }
    unsigned int GetNumForkShaders() const { return m_forkShaders.GetSize(); }
    // Null beyond the count.
    CPatchConstantShader* GetForkShader(unsigned int i) const
    {
        return m_forkShaders.GetElement(i);
    }
    unsigned int GetNumJoinShaders() const { return m_joinShaders.GetSize(); }
    CPatchConstantShader* GetJoinShader(unsigned int i) const
    {
        return m_joinShaders.GetElement(i);
    }

protected:
    explicit CHullShader(SHADER_VERSION_TYPE version) : CShader(version, SHADER_TYPE_HULL) {}

    CControlPointShader* m_controlPointShader = nullptr;
    CShaderInstructionList* m_functionBody = nullptr;
    tSTD::CArray<CPatchConstantShader*, CAllocator> m_forkShaders;
    tSTD::CArray<CPatchConstantShader*, CAllocator> m_joinShaders;
};

class CDomainShader : public CShader
{
public:
    CShaderInputDecl* GetPatchConstantInputRegisterDeclarations() const
    {
        return m_patchConstantInputDecls;
    }

protected:
    explicit CDomainShader(SHADER_VERSION_TYPE version) : CShader(version, SHADER_TYPE_DOMAIN) {}

    CShaderInputDecl* m_patchConstantInputDecls = nullptr;
};
} // namespace GHAL3D
