// TrivialSwitchRemoval.cpp: switches that need no general translation disappear.
//
// A switch is trivial when it has at most one label and no conditional way out at its own loop
// level: no break inside an if and no conditional break outside the loops nested in it. A
// trivial switch whose label is the default becomes its body (the breaks at its own level
// dropped); one whose label is a case becomes an if comparing the selector with the case value;
// one without a label becomes an if comparing the selector with 0. Nested switches are judged
// each on its own. The first walk marks the trivial switches, the second rewrites them, and
// only when at least one is trivial.
#include "GHAL3D/shader/CShaderCompiler.h"
#include "GHAL3D/shader/optimiser/ShaderPassSupport.h"
#include "tSTD/CQueue.h"

namespace GHAL3D
{
using namespace ShaderPass;

namespace
{
// The running values of one switch level.
struct SSwitchLevel
{
    unsigned int number;    // the switch's position among the list's switches
    unsigned int labels;    // labels met so far
    unsigned int loopDepth; // loops open inside the switch
    unsigned int ifDepth;   // conditions open inside the switch
    bool conditionalExit;   // a second label or a conditional way out was met
};

using CLevelStack = tSTD::CStack<SSwitchLevel, CAllocator>;

// The walk's bookkeeping shared by the analysis and the rewrite: the current level and the
// saved enclosing levels.
class CSwitchWalk
{
public:
    explicit CSwitchWalk(CLevelStack& saved) : m_saved(saved) {}

    SSwitchLevel& Current() { return m_current; }
    bool InsideSwitch() const { return m_depth > 0; }

    // Applies the depth effect of a non-switch opcode.
    void Track(SHADER_OPCODE opcode)
    {
        switch (opcode)
        {
        case SHADER_OPCODE_IF_FCMP:
        case SHADER_OPCODE_IF_ICMP:
        case SHADER_OPCODE_IF_UCMP:
        case SHADER_OPCODE_IF:
            ++m_current.ifDepth;
            break;
        case SHADER_OPCODE_ENDIF:
            --m_current.ifDepth;
            break;
        case SHADER_OPCODE_LOOP:
        case SHADER_OPCODE_WHILE:
        case SHADER_OPCODE_DO:
        case SHADER_OPCODE_FOR:
            ++m_current.loopDepth;
            break;
        case SHADER_OPCODE_ENDLOOP:
        case SHADER_OPCODE_ENDWHILE:
        case SHADER_OPCODE_ENDDOC:
        case SHADER_OPCODE_ENDFOR:
            --m_current.loopDepth;
            break;
        default:
            break;
        }
    }

    // A switch opens a level with the next switch number: 1, or 8 without memory.
    RETVAL Open()
    {
        if (!m_saved.Push(m_current))
        {
            return 8;
        }
        m_current = SSwitchLevel{m_nextNumber++, 0, 0, 0, false};
        ++m_depth;
        return 1;
    }

    // An end of switch closes the current level: 2 when none is open.
    RETVAL Close()
    {
        if (m_depth == 0)
        {
            return 2;
        }
        m_current = m_saved.Pop();
        --m_depth;
        return 1;
    }

private:
    CLevelStack& m_saved;
    SSwitchLevel m_current = {0, 0, 0, 0, false};
    unsigned int m_nextNumber = 0;
    unsigned int m_depth = 0;
};

// The if that replaces a trivial switch with a case (or no label): selector equal to value.
RETVAL AppendSwitchIf(CShaderInstructionList* out, const CShaderInstruction& switchInstruction,
                      uint32_t value)
{
    CShaderInstruction built;
    Start(built, SHADER_OPCODE_IF_UCMP);
    SetComparison(built, SHADER_COMPARISON_EQ);
    built.CopySource(switchInstruction, 0, 0);
    SetImmediateSource(built, 1, value);
    return out->AddInstruction(built);
}
} // namespace

RETVAL CShaderCompiler::ListTrivialSwitchRemoval(CShaderInstructionList* in,
                                                 CShaderInstructionList* out, bool& changed)
{
    const unsigned int count = in->GetInstructionCount();
    unsigned int switches = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        switches += PeekOpcode(in, i) == SHADER_OPCODE_SWITCH ? 1 : 0;
    }
    if (switches == 0)
    {
        return 1;
    }

    CFlagSet trivial;
    CFlagSet hasDefault;
    CCountArray caseValue;
    caseValue.CreateArray(switches);
    if (!trivial.Create(switches) || !hasDefault.Create(switches) ||
        caseValue.GetSize() != switches)
    {
        return 8;
    }
    trivial.Clear();
    hasDefault.Clear();

    // Analysis.
    RETVAL result = 1;
    bool anyTrivial = false;
    CShaderInstruction instruction;
    {
        CLevelStack saved;
        CSwitchWalk walk(saved);
        for (unsigned int i = 0; i < count && Succeeded(result); ++i)
        {
            const SHADER_OPCODE opcode = PeekOpcode(in, i);
            SSwitchLevel& level = walk.Current();
            switch (opcode)
            {
            case SHADER_OPCODE_BREAK:
                level.conditionalExit |= level.loopDepth == 0 && level.ifDepth != 0;
                break;
            case SHADER_OPCODE_BREAKC:
            case SHADER_OPCODE_BREAK_FCMP:
                level.conditionalExit |= level.loopDepth == 0;
                break;
            case SHADER_OPCODE_SWITCH:
                result = walk.Open();
                break;
            case SHADER_OPCODE_CASE:
            case SHADER_OPCODE_DEFAULT:
                if (++level.labels > 1)
                {
                    level.conditionalExit = true;
                }
                else if (opcode == SHADER_OPCODE_DEFAULT)
                {
                    hasDefault.Set(level.number);
                }
                else
                {
                    result = in->GetInstruction(i, instruction);
                    if (Succeeded(result) && instruction.GetSourceRegister(0).GetFile() !=
                                                 SHADER_REGISTER_FILE_IMMEDIATE)
                    {
                        result = 2;
                    }
                    if (Succeeded(result))
                    {
                        caseValue.SetElement(
                            level.number, instruction.GetSourceImmediateValue(0, SHADER_CHANNEL_X));
                    }
                }
                break;
            case SHADER_OPCODE_ENDSWITCH:
                if (walk.InsideSwitch() && !level.conditionalExit)
                {
                    trivial.Set(level.number);
                    anyTrivial = true;
                }
                result = walk.Close();
                break;
            default:
                walk.Track(opcode);
                break;
            }
        }
    }
    if (!Succeeded(result) || !anyTrivial)
    {
        return result;
    }
    changed = true;

    // Rewrite.
    CLevelStack saved;
    CSwitchWalk walk(saved);
    for (unsigned int i = 0; i < count && Succeeded(result); ++i)
    {
        const SHADER_OPCODE opcode = PeekOpcode(in, i);
        const SSwitchLevel& level = walk.Current();
        const bool currentTrivial = walk.InsideSwitch() && trivial.IsSet(level.number);
        bool copy = true;
        switch (opcode)
        {
        case SHADER_OPCODE_SWITCH:
        {
            result = walk.Open();
            const unsigned int number = walk.Current().number;
            if (Succeeded(result) && trivial.IsSet(number))
            {
                copy = false;
                if (!hasDefault.IsSet(number))
                {
                    result = in->GetInstruction(i, instruction);
                    if (Succeeded(result))
                    {
                        result = AppendSwitchIf(out, instruction, caseValue.GetElement(number));
                    }
                }
            }
            break;
        }
        case SHADER_OPCODE_CASE:
        case SHADER_OPCODE_DEFAULT:
            copy = !currentTrivial;
            break;
        case SHADER_OPCODE_ENDSWITCH:
            if (currentTrivial)
            {
                copy = false;
                if (!hasDefault.IsSet(level.number))
                {
                    result = AppendBare(out, instruction, SHADER_OPCODE_ENDIF);
                }
            }
            if (Succeeded(result))
            {
                result = walk.Close();
            }
            break;
        case SHADER_OPCODE_BREAK:
            copy = !(currentTrivial && level.loopDepth == 0);
            break;
        default:
            walk.Track(opcode);
            break;
        }
        if (copy && Succeeded(result))
        {
            result = CopyInstruction(in, i, out);
        }
    }
    return result;
}

RETVAL CShaderCompiler::FuncTrivialSwitchRemoval(CShaderFunction* function)
{
    return RebuildFunctionList(
        function,
        [](const CShaderInstructionList* list)
        { return ListHasOpcode(list, SHADER_OPCODE_SWITCH); },
        [this](CShaderInstructionList* in, CShaderInstructionList* out, bool& changed)
        { return ListTrivialSwitchRemoval(in, out, changed); });
}

RETVAL CShaderCompiler::TrivialSwitchRemoval(CShader* shader)
{
    return ForEachFunctionFromLast(shader, [this](CShaderFunction* f)
                                   { return FuncTrivialSwitchRemoval(f); });
}
} // namespace GHAL3D
