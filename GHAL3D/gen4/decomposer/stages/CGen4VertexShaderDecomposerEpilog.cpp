// CGen4VertexShaderDecomposerEpilog.cpp: the end of a vertex kernel: the header, the outputs
// staged in their source rows and the URB writes, as few as the message limit allows, the last
// ending the thread; the family-7 4D position in the entry; and the whole kernel used when no
// vertex shader is bound.
#include "GHAL3D/gen4/decomposer/stages/CGen4VertexShaderEmit.h"
#include "GHAL3D/gen4/state/keys/SGen4VertexShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CVertexShader.h"

namespace GHAL3D
{
using namespace vertexemit;

void CGen4VertexShaderDecomposer::UpdateNumWritesWith4DNDCSpacePosition(unsigned int&) {}

void CGen4VertexShaderDecomposer::Copy4DNDCSpacePosition(CGen4VSWriteURBInstruction*, unsigned int&)
{
}

void CGen5_75VertexShaderDecomposer::UpdateNumWritesWith4DNDCSpacePosition(unsigned int& count)
{
    count += 2;
}

void CGen5_75VertexShaderDecomposer::Copy4DNDCSpacePosition(CGen4VSWriteURBInstruction* message,
                                                            unsigned int& index)
{
    const unsigned int reg = VertexSymbolTable()->VUEHeader4DNDCSpacePosition();
    message->SetRegSource(index, 0, reg);
    message->SetRegSource(index + 1, 0, reg);
    index += 2;
}

RETVAL CGen4VertexShaderDecomposer::AddEpilog(CGen4LIRInstructionList* list)
{
    if (list == nullptr || m_pVertexSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CGen4VertexShaderSymbolTable& t = *m_pVertexSymbolTable;
    const bool header =
        m_pKey != nullptr && m_pKey->NonOrthogonalState.GetWriteVertexHeaderEnable();
    const bool primitiveId =
        m_pKey != nullptr && m_pKey->NonOrthogonalState.GetPassThroughPrimitiveId();
    const CShaderOutputDecl* outputs =
        m_pVertexShader != nullptr ? m_pVertexShader->GetOutputRegisterDeclarations() : nullptr;
    const bool anyOutput = outputs != nullptr && outputs->GetCount() != 0;
    // Output i is staged in S(i, 0); past the staging rows that names register 0, the header of
    // every URB message, so such a shader is refused before anything is emitted.
    if (anyOutput && outputs->GetMaxNumber() >= t.GetNumCPScratchSources())
    {
        return kUnsupported;
    }
    // 1-3. What the entry holds, the header computed and the outputs staged.
    unsigned int count = 0;
    RETVAL result = 1;
    if (header)
    {
        count = 2;
        UpdateNumWritesWith4DNDCSpacePosition(count);
        result = CreateVertexHeader(list);
        if (Failed(result))
        {
            return result;
        }
    }
    if (primitiveId)
    {
        ++count;
    }
    if (anyOutput)
    {
        for (unsigned int i = 0; i <= outputs->GetMaxNumber() && !Failed(result); ++i)
        {
            if (outputs->IsDeclared(i))
            {
                ++count;
                result = LoadRegister(list, SHADER_REGISTER_FILE_OUTPUT, i, i);
            }
        }
    }
    if (Failed(result))
    {
        return result;
    }
    // 4. Nothing to write.
    if (count == 0)
    {
        return kUnsupported;
    }
    // 5, 6. The messages.
    const unsigned int limit = URBWriteLimit();
    unsigned int offset = 0;
    unsigned int next = 0; // the next output register to place
    bool first = true;
    while (count > 0 && !Failed(result))
    {
        unsigned int n = count;
        if (count > limit)
        {
            n = limit & ~1u;
        }
        count -= n;
        const bool last = count == 0;
        result = EmitURBWrite(list, n, offset, last,
                              [&](CGen4VSWriteURBInstruction& message)
                              {
                                  unsigned int index = 0;
                                  if (first)
                                  {
                                      if (header)
                                      {
                                          message.SetRegSource(index++, 0, t.VUEHeaderL());
                                          message.SetRegSource(index++, 0, t.VUEHeaderH());
                                          Copy4DNDCSpacePosition(&message, index);
                                      }
                                      if (primitiveId)
                                      {
                                          message.SetRegSource(index++, 0, t.PrimitiveId());
                                      }
                                  }
                                  while (index < n && anyOutput && next <= outputs->GetMaxNumber())
                                  {
                                      if (outputs->IsDeclared(next))
                                      {
                                          message.SetRegSource(index++, 0, t.S(next, 0));
                                      }
                                      ++next;
                                  }
                              });
        first = false;
        offset += n / 2;
    }
    return result;
}

RETVAL CGen4VertexShaderDecomposer::DecomposeNull(CGen4LIRInstructionList* list)
{
    if (list == nullptr || m_pVertexSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CGen4VertexShaderSymbolTable& t = *m_pVertexSymbolTable;
    RETVAL result = 1;
    if (m_pKey != nullptr && m_pKey->NonOrthogonalState.GetClampPointWidthEnable())
    {
        // The point size is channel x of the delivered element at the key's offset.
        result = PointSizeVertexHeader(list, SHADER_REGISTER_FILE_INPUT,
                                       m_pKey->PreUnitOutput.GetPointSizeVertexElementOffset(),
                                       SHADER_CHANNEL_X);
    }
    if (!Failed(result) && m_pKey != nullptr &&
        m_pKey->NonOrthogonalState.GetDefaultDepthOverrideEnable())
    {
        result = DefaultDepthNull(list);
    }
    if (!Failed(result))
    {
        result = EmitURBWrite(list, 2, 0, true,
                              [&](CGen4VSWriteURBInstruction& message)
                              {
                                  message.SetRegSource(0, 0, t.VUEHeaderL());
                                  message.SetRegSource(1, 0, t.VUEHeaderH());
                              });
    }
    for (unsigned int i = 0; i < list->GetNumInstructions() && !Failed(result); ++i)
    {
        list->GetInstruction(i)->AddUnwrittenDestinationsAsSources();
    }
    return result;
}
} // namespace GHAL3D
