// ScriptedDecomposer.cpp: the scripted stand-in decomposer.
#include "support/lir/ScriptedDecomposer.h"

#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/shader/CShaderFunction.h"

namespace lirtest
{
// Plays back instruction lists that a test stored beforehand instead of translating shader code.
// The setters fill maps keyed by function number, operation name or resource and return the
// object, so they can be chained before the run. DecomposeFunction and DecomposeNull log the call,
// look up a script and leave the appending to Run. The label operations share one counter and a
// stack of open loops; until Labels is called they hand over to the base class and log nothing.
CScriptedDecomposer::CScriptedDecomposer(unsigned int executionSize, PLATFORM platform,
                                         const GHAL3D::CGen4ShaderSymbolTable* symbols,
                                         const void* globalData)
    : GHAL3D::CGen4ShaderDecomposer(globalData, platform, executionSize, symbols)
{
}

// Only the switch and the counter are set. Loops still open and labels already given to functions
// keep their numbers, so a later call should start above them.
CScriptedDecomposer& CScriptedDecomposer::Labels(unsigned int first)
{
    m_Labels = true;
    m_NextLabel = first;
    return *this;
}

CScriptedDecomposer& CScriptedDecomposer::InFunction(unsigned int number)
{
    m_InFunction = true;
    m_Function = number;
    return *this;
}

CScriptedDecomposer& CScriptedDecomposer::Fail(const std::string& operation, GHAL3D::RETVAL result)
{
    m_Failures[operation] = result;
    return *this;
}

CScriptedDecomposer& CScriptedDecomposer::For(unsigned int functionNumber, std::vector<Ins> lir,
                                              GHAL3D::RETVAL result)
{
    // The entry is created on first use; a second For with the same number replaces both the
    // instructions and the result.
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
        // No script counts as success, and the list stays as it was.
        return 1;
    }
    for (const Ins& d : script->lir)
    {
        GHAL3D::CGen4LIRInstruction* instruction = nullptr;
        GHAL3D::RETVAL result = Make(d, instruction, Platform());
        // Bit 0 of a RETVAL marks success: 1 passes, while even values such as 2 and 8 are
        // failures.
        if ((result & 1) != 0)
        {
            result = list->AddInstruction(instruction); // takes the reference either way
        }
        // One check covers both steps: a failed Make skips the append and arrives here with its
        // own result. Instructions appended earlier stay in the list.
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    // The scripted result comes last, so a script of one instruction with result 2 still leaves
    // that instruction in the list.
    return script->result;
}

GHAL3D::RETVAL CScriptedDecomposer::DecomposeFunction(GHAL3D::CShaderFunction* function,
                                                      GHAL3D::CGen4LIRInstructionList* list)
{
    // A null function is logged as "F0" and gets the script of function 0.
    const unsigned int number = function != nullptr ? function->GetFunctionNumber() : 0;
    m_Calls.push_back("F" + std::to_string(number));
    const auto it = m_Functions.find(number);
    return Run(it != m_Functions.end() ? &it->second : nullptr, list);
}

bool CScriptedDecomposer::Failing(const std::string& call, const std::string& operation,
                                  GHAL3D::RETVAL& result)
{
    // The call is logged before the lookup, so failed operations show up too. The log text may
    // carry an argument while the key is the bare name: a failure set for "GetFunctionLabel" hits
    // the call logged as "GetFunctionLabel(3)".
    m_Calls.push_back(call);
    const auto it = m_Failures.find(operation);
    if (it == m_Failures.end())
    {
        return false;
    }
    result = it->second;
    return true;
}

bool CScriptedDecomposer::DecomposingMainFunction() const
{
    return m_InFunction ? false : GHAL3D::CGen4ShaderDecomposer::DecomposingMainFunction();
}

unsigned int CScriptedDecomposer::CurrentShaderFunctionNumber() const
{
    return m_InFunction ? m_Function : GHAL3D::CGen4ShaderDecomposer::CurrentShaderFunctionNumber();
}

GHAL3D::RETVAL CScriptedDecomposer::PushLoopLabels()
{
    GHAL3D::RETVAL result = 1;
    if (!m_Labels)
    {
        return GHAL3D::CGen4ShaderDecomposer::PushLoopLabels();
    }
    // The scripted failure is answered before any state changes, so a failed push opens no loop
    // and uses up no numbers.
    if (Failing("PushLoopLabels", "PushLoopLabels", result))
    {
        return result;
    }
    // Only the first of the three numbers is stored; the getters add 1 and 2 to it. After
    // Labels(10), the first push stores 10 and moves the counter to 13, and a nested push stores
    // 13.
    m_Loops.push_back(m_NextLabel);
    m_NextLabel += 3;
    return 1;
}

GHAL3D::RETVAL CScriptedDecomposer::PopLoopLabels()
{
    GHAL3D::RETVAL result = 1;
    if (!m_Labels)
    {
        return GHAL3D::CGen4ShaderDecomposer::PopLoopLabels();
    }
    if (Failing("PopLoopLabels", "PopLoopLabels", result))
    {
        return result;
    }
    if (m_Loops.empty())
    {
        return 2;
    }
    // The numbers are not given back: the counter keeps its value, so a later loop gets fresh
    // labels.
    m_Loops.pop_back();
    return 1;
}

GHAL3D::RETVAL CScriptedDecomposer::GetFunctionLabel(unsigned int function, unsigned int& label)
{
    GHAL3D::RETVAL result = 1;
    if (!m_Labels)
    {
        return GHAL3D::CGen4ShaderDecomposer::GetFunctionLabel(function, label);
    }
    if (Failing("GetFunctionLabel(" + std::to_string(function) + ")", "GetFunctionLabel", result))
    {
        return result;
    }
    const auto it = m_FunctionLabels.find(function);
    if (it != m_FunctionLabels.end())
    {
        label = it->second;
        return 1;
    }
    // Functions draw from the same counter as loops. After Labels(10) and one push, the first
    // function asked for gets 13, and asking again finds 13 in the map.
    label = m_NextLabel++;
    m_FunctionLabels[function] = label;
    return 1;
}

unsigned int CScriptedDecomposer::GetLoopLabel() const
{
    // The choice depends on open loops, not on m_Labels. Without labels m_Loops is not filled by a
    // push, so the base answers.
    return m_Loops.empty() ? GHAL3D::CGen4ShaderDecomposer::GetLoopLabel() : m_Loops.back();
}

unsigned int CScriptedDecomposer::GetContinueLabel() const
{
    return m_Loops.empty() ? GHAL3D::CGen4ShaderDecomposer::GetContinueLabel() : m_Loops.back() + 1;
}

unsigned int CScriptedDecomposer::GetBreakLabel() const
{
    return m_Loops.empty() ? GHAL3D::CGen4ShaderDecomposer::GetBreakLabel() : m_Loops.back() + 2;
}

GHAL3D::RETVAL CScriptedDecomposer::DecomposeNull(GHAL3D::CGen4LIRInstructionList* list)
{
    m_Calls.push_back("null");
    return Run(m_HasNull ? &m_Null : nullptr, list);
}

CScriptedDecomposer& CScriptedDecomposer::ResourceType(unsigned int resource, unsigned int type)
{
    m_ResourceTypes[resource] = type;
    return *this;
}

unsigned int CScriptedDecomposer::GetShaderResourceType(unsigned int resource) const
{
    const auto found = m_ResourceTypes.find(resource);
    return found != m_ResourceTypes.end()
               ? found->second
               : GHAL3D::CGen4ShaderDecomposer::GetShaderResourceType(resource);
}
} // namespace lirtest
