// CStreamOutput.cpp: creation of a stream output, its entries, signatures and the link to its
// geometry shader.
#include "GHAL3D/shader/CStreamOutput.h"

#include <cstring>

#include "GHAL3D/ObjectLifetime.h"

#include "GHAL3D/shader/CGeometryShader.h"

namespace GHAL3D
{
// Records which geometry shader outputs go to which buffer, together with the shader's signatures
// and a counted link to the shader. The constructor sizes the entry table; Initialize fills it
// with zeroed entries and makes the two signature sets, which the setters then write into. The
// destructor gives back the entries, both signature sets and the shader reference.
RETVAL CStreamOutput::Create(unsigned int entries, unsigned int strideInBytes, CStreamOutput*& out)
{
    return CompleteCreate(new CStreamOutput(entries, strideInBytes), out);
}

void CStreamOutput::Delete(CStreamOutput*& streamOutput)
{
    DeleteObject(streamOutput);
}

RETVAL CStreamOutput::Initialize()
{
    // The constructor cannot return a result, so a table that came out shorter than requested is
    // detected here.
    if (m_declarations.GetSize() < m_numEntries)
    {
        return 8;
    }
    for (unsigned int i = 0; i < m_numEntries; ++i)
    {
        void* memory = CAllocator::Allocate(sizeof(SStreamOutputDeclaration));
        if (memory == nullptr)
        {
            return 8;
        }
        std::memset(memory, 0, sizeof(SStreamOutputDeclaration));
        m_declarations.SetElement(i, static_cast<SStreamOutputDeclaration*>(memory));
    }
    // If a signature set cannot be made, whatever was built before it stays in the members for the
    // destructor to release.
    RETVAL result = CShaderInputDecl::Create(kInputSignatureRegisters, m_inputSignature);
    if ((result & 1) == 0)
    {
        return result;
    }
    return CShaderOutputDecl::Create(kOutputSignatureRegisters, m_outputSignature);
}

CStreamOutput::~CStreamOutput()
{
    for (unsigned int i = 0; i < m_declarations.GetSize(); ++i)
    {
        CAllocator::Free(m_declarations.GetElement(i));
        m_declarations.SetElement(i, nullptr);
    }
    CShaderInputDecl::Delete(m_inputSignature);
    CShaderOutputDecl::Delete(m_outputSignature);
    CGeometryShader::Delete(m_geometryShader);
}

void CStreamOutput::DebugPrint() const {}

RETVAL CStreamOutput::SetStreamOutputDeclaration(unsigned int entry, unsigned int slot,
                                                 unsigned int reg, unsigned int mask)
{
    // The flag array has four elements, so this test keeps slot 4 and above from writing past it.
    if (slot < kSlots)
    {
        m_slotDeclared[slot] = true;
    }
    if (reg != kNoRegister)
    {
        ++m_numSurfaceStates;
    }
    SStreamOutputDeclaration* declaration = m_declarations.GetElement(entry);
    if (declaration != nullptr)
    {
        declaration->m_slot = slot;
        declaration->m_register = reg;
        declaration->m_mask = mask;
    }
    // For an existing entry with slot 5 and register 1, the entry is written and the surface state
    // count rises, yet the result is 2.
    return slot < kSlots && declaration != nullptr ? 1 : 2;
}

RETVAL CStreamOutput::SetGeometryShader(CGeometryShader* shader)
{
    // Acquiring first matters when the same shader is set again: releasing first could drop its
    // last reference.
    if (shader != nullptr)
    {
        shader->Acquire();
    }
    CGeometryShader* previous = m_geometryShader;
    m_geometryShader = shader;
    // Last: releasing the old shader can release this object in turn.
    CGeometryShader::Delete(previous);
    return 1;
}

unsigned int CStreamOutput::GetNumDeclaredSlots() const
{
    unsigned int count = 0;
    for (bool declared : m_slotDeclared)
    {
        count += declared ? 1 : 0;
    }
    return count;
}

RETVAL CStreamOutput::DeclareShaderInputSignature(unsigned int reg, SHADER_USAGE usage,
                                                  SHADER_MASK mask)
{
    // A primitive id without a register has no place in the signature set, so it is kept as a
    // flag.
    if (reg == kNoRegister && usage == SHADER_USAGE_PRIMITIVE_ID)
    {
        m_declaresPrimitiveId = true;
        return 1;
    }
    if (m_inputSignature == nullptr)
    {
        return 1;
    }
    m_inputSignature->Declare(reg);
    m_inputSignature->SetMask(reg, mask);
    for (unsigned int c = 0; c < 4; ++c)
    {
        // A mask of 5 (binary 0101) gives the usage to channels 0 and 2 only.
        if ((mask >> c) & 1u)
        {
            m_inputSignature->SetUsage(reg, static_cast<SHADER_CHANNEL>(c), usage);
        }
    }
    return 1;
}

RETVAL CStreamOutput::DeclareShaderOutputSignature(unsigned int reg, SHADER_USAGE usage,
                                                   SHADER_MASK mask)
{
    if (m_outputSignature == nullptr)
    {
        return 1;
    }
    m_outputSignature->Declare(reg);
    m_outputSignature->SetMask(reg, mask);
    for (unsigned int c = 0; c < 4; ++c)
    {
        if ((mask >> c) & 1u)
        {
            // Unlike on the input side, the register number is also passed as usage index:
            // register 3 gets index 3.
            m_outputSignature->SetUsage(reg, static_cast<SHADER_CHANNEL>(c), usage, reg);
        }
    }
    return 1;
}
} // namespace GHAL3D
