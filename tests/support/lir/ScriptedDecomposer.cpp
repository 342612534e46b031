// ScriptedDecomposer.cpp: the scripted stand-in decomposer.
#include "support/lir/ScriptedDecomposer.h"

#include "GHAL3D/gen4/lir/CGen4LIRInstructionList.h"
#include "GHAL3D/shader/CShaderFunction.h"

namespace lirtest
{
CScriptedDecomposer::CScriptedDecomposer(unsigned int executionSize, PLATFORM platform)
    : GHAL3D::CGen4ShaderDecomposer(nullptr, platform, executionSize, nullptr)
{
}

CScriptedDecomposer& CScriptedDecomposer::For(unsigned int functionNumber, std::vector<Ins> lir,
                                              GHAL3D::RETVAL result)
{
    SScript& script = m_Functions[functionNumber];
    script.lir = std::move(lir);
    script.result = result;
    return *this;
}

CScriptedDecomposer& CScriptedDecomposer::ForNull(std::vector<Ins> lir, GHAL3D::RETVAL result)
{
    m_Null.lir = std::move(lir);
    m_Null.result = result;
    m_HasNull = true;
    return *this;
}

GHAL3D::RETVAL CScriptedDecomposer::Run(const SScript* script,
                                        GHAL3D::CGen4LIRInstructionList* list)
{
    if (script == nullptr)
    {
        return 1;
    }
    for (const Ins& d : script->lir)
    {
        GHAL3D::CGen4LIRInstruction* instruction = nullptr;
        GHAL3D::RETVAL result = Make(d, instruction, Platform());
        if ((result & 1) != 0)
        {
            result = list->AddInstruction(instruction); // takes the reference either way
        }
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    return script->result;
}

GHAL3D::RETVAL CScriptedDecomposer::DecomposeFunction(GHAL3D::CShaderFunction* function,
                                                      GHAL3D::CGen4LIRInstructionList* list)
{
    const unsigned int number = function != nullptr ? function->GetFunctionNumber() : 0;
    m_Calls.push_back("F" + std::to_string(number));
    const auto it = m_Functions.find(number);
    return Run(it != m_Functions.end() ? &it->second : nullptr, list);
}

GHAL3D::RETVAL CScriptedDecomposer::DecomposeNull(GHAL3D::CGen4LIRInstructionList* list)
{
    m_Calls.push_back("null");
    return Run(m_HasNull ? &m_Null : nullptr, list);
}
} // namespace lirtest
