// CShaderConditionalExpressionSimplifierEvaluate.cpp: the simplifier's per-instruction step,
// Evaluate, and the facts that conditions and case labels state.
//
// Evaluate follows the structure of the input list exactly: every if, loop and switch opens a
// scope, super-scope or counter level and every closing instruction closes it, whether or not
// the instruction is dropped, so the levels recorded for known ifs and tracked switches always
// meet their own else, end-if, labels and end of switch. Decisions need `drop` false: nothing
// inside a removed region is decided, and its closing instructions, which then match no
// recorded level, go with it.
#include "GHAL3D/shader/CShaderConditionalExpressionSimplifier.h"

namespace GHAL3D
{
namespace
{
// A temporary channel read as it is: file 1, one channel in every selector, no modifier and no
// indexing.
bool IsPlainTemporarySource(const SShaderSourceRegisterToken& token)
{
    return token.GetFile() == SHADER_REGISTER_FILE_TEMP && token.GetSwizzle().IsReplicate() &&
           token.HasNoEnables();
}

bool IsImmediate(const SShaderSourceRegisterToken& token)
{
    return token.GetFile() == SHADER_REGISTER_FILE_IMMEDIATE;
}

// A float whose equality is not bit equality: ±0 and the denormals (equal to each other where
// denormals are flushed) and NaN (equal to nothing).
bool IsLooseFloat(uint32_t bits)
{
    const uint32_t exponent = bits & 0x7F800000u;
    return exponent == 0 || (exponent == 0x7F800000u && (bits & 0x007FFFFFu) != 0);
}

bool IsIfCompare(SHADER_OPCODE opcode)
{
    return opcode == SHADER_OPCODE_IF_FCMP || opcode == SHADER_OPCODE_IF_ICMP ||
           opcode == SHADER_OPCODE_IF_UCMP;
}

bool IsFactComparison(SHADER_COMPARISON comparison)
{
    return comparison == SHADER_COMPARISON_EQ || comparison == SHADER_COMPARISON_NE;
}

bool IsFactConditional(SHADER_CONDITIONAL conditional)
{
    return conditional == SHADER_CONDITIONAL_ZERO || conditional == SHADER_CONDITIONAL_NONZERO;
}

// Whether the if states a fact: a comparison for equality of a plain temporary channel with an
// immediate, or a test of a plain temporary channel against zero.
bool IfStatesFact(const CShaderInstruction& instruction)
{
    const SShaderOpcodeToken& header = instruction.GetHeader();
    const SHADER_OPCODE opcode = header.GetOpcode();
    if (!IsPlainTemporarySource(instruction.GetSourceRegister(0)))
    {
        return false;
    }
    if (IsIfCompare(opcode))
    {
        return IsFactComparison(header.GetComparison()) &&
               IsImmediate(instruction.GetSourceRegister(1));
    }
    return opcode == SHADER_OPCODE_IF && IsFactConditional(header.GetConditional());
}

// The levels are compared only above the bottom entry, which no nesting may ever match.
bool TopIs(const tSTD::CStack<unsigned int, CAllocator>& levels, unsigned int level)
{
    return levels.GetCount() > 1 && levels.Top() == level;
}
} // namespace

RETVAL
CShaderConditionalExpressionSimplifier::CreateExpressionRecord(
    const CShaderInstruction& instruction, SSCESExpressionRecord*& out) const
{
    out = nullptr;
    const SShaderOpcodeToken& header = instruction.GetHeader();
    const SHADER_OPCODE opcode = header.GetOpcode();
    const SShaderSourceRegisterToken& source = instruction.GetSourceRegister(0);
    SSCESExpressionRecord fact = {source.GetNumber(), source.GetSwizzle()[0], 0, 0, 0};
    if (IsIfCompare(opcode) || opcode == SHADER_OPCODE_IF)
    {
        if (!IfStatesFact(instruction))
        {
            return 2;
        }
        if (opcode == SHADER_OPCODE_IF)
        {
            fact.m_comparison = header.GetConditional() == SHADER_CONDITIONAL_ZERO
                                    ? SHADER_COMPARISON_EQ
                                    : SHADER_COMPARISON_NE;
        }
        else
        {
            // An immediate is stored with the identity swizzle: channel x reads its first word.
            fact.m_comparison = header.GetComparison();
            fact.m_value = instruction.GetSourceImmediateValue(1, SHADER_CHANNEL_X);
            fact.m_looseFloat =
                opcode == SHADER_OPCODE_IF_FCMP && IsLooseFloat(fact.m_value) ? 1 : 0;
        }
    }
    else if (opcode == SHADER_OPCODE_SWITCH)
    {
        if (!IsPlainTemporarySource(source))
        {
            return 2;
        }
    }
    else if (opcode == SHADER_OPCODE_CASE)
    {
        const SSCESExpressionRecord* selector = m_selectorRecords.Top();
        if (selector == nullptr || !IsImmediate(source))
        {
            return 2;
        }
        fact.m_register = selector->m_register;
        fact.m_channel = selector->m_channel;
        fact.m_comparison = SHADER_COMPARISON_EQ;
        fact.m_value = instruction.GetSourceImmediateValue(0, SHADER_CHANNEL_X);
    }
    else
    {
        return 2;
    }
    out = AllocateRecord();
    if (out == nullptr)
    {
        return 8;
    }
    *out = fact;
    return 1;
}

bool CShaderConditionalExpressionSimplifier::InnermostSwitchTracked() const
{
    return TopIs(m_trackedSwitchLevels, m_switchDepth - 1);
}

RETVAL CShaderConditionalExpressionSimplifier::ResetScope()
{
    PopScope();
    return PushScope();
}

RETVAL CShaderConditionalExpressionSimplifier::Bookkeeping(SHADER_OPCODE opcode)
{
    // A closing instruction without its opening one marks the function unbalanced; the
    // counters never go below 0.
    auto close = [this](unsigned int& depth)
    {
        m_unbalanced = m_unbalanced || depth == 0;
        depth -= depth != 0 ? 1 : 0;
    };
    RETVAL result = 1;
    switch (opcode)
    {
    case SHADER_OPCODE_IF_FCMP:
    case SHADER_OPCODE_IF_ICMP:
    case SHADER_OPCODE_IF_UCMP:
    case SHADER_OPCODE_IF:
        result = PushScope();
        m_ifDepth += (result & 1) != 0 ? 1 : 0;
        break;
    case SHADER_OPCODE_ELSE:
        m_unbalanced = m_unbalanced || m_ifDepth == 0;
        result = ResetScope();
        break;
    case SHADER_OPCODE_ENDIF:
        PopScope();
        close(m_ifDepth);
        break;
    case SHADER_OPCODE_LOOP:
    case SHADER_OPCODE_WHILE:
    case SHADER_OPCODE_DO:
    case SHADER_OPCODE_FOR:
        result = PushSuperScope();
        m_loopDepth += (result & 1) != 0 ? 1 : 0;
        break;
    case SHADER_OPCODE_ENDLOOP:
    case SHADER_OPCODE_ENDWHILE:
    case SHADER_OPCODE_ENDDOC:
    case SHADER_OPCODE_ENDFOR:
        PopSuperScope();
        close(m_loopDepth);
        break;
    case SHADER_OPCODE_SWITCH:
        result = PushScope();
        m_switchDepth += (result & 1) != 0 ? 1 : 0;
        break;
    case SHADER_OPCODE_ENDSWITCH:
        PopScope();
        close(m_switchDepth);
        break;
    default:
        break;
    }
    return result;
}

RETVAL CShaderConditionalExpressionSimplifier::DecideIf(const CShaderInstruction& instruction,
                                                        bool& drop)
{
    if (drop || !IfStatesFact(instruction))
    {
        return 1;
    }
    SSCESExpressionRecord* record = nullptr;
    const RETVAL result = CreateExpressionRecord(instruction, record);
    if ((result & 1) == 0)
    {
        return result;
    }
    bool holds = false;
    if (!IsExpressionKnown(record, holds))
    {
        // The fact holds in the then-branch, the scope the if has just opened.
        return AddExpressionRecord(record);
    }
    FreeRecord(record);
    drop = true;
    m_droppingForIf = !holds;
    return m_knownIfLevels.Push(m_ifDepth - 1) ? RETVAL(1) : RETVAL(8);
}

RETVAL CShaderConditionalExpressionSimplifier::TrackSwitch(const CShaderInstruction& instruction)
{
    SSCESExpressionRecord* record = nullptr;
    const RETVAL result = CreateExpressionRecord(instruction, record);
    if ((result & 1) == 0)
    {
        return result;
    }
    if (!m_selectorRecords.Push(record))
    {
        FreeRecord(record);
        return 8;
    }
    if (!m_trackedSwitchLevels.Push(m_switchDepth - 1) || !m_ifDepthAtSwitch.Push(m_ifDepth) ||
        !m_loopDepthAtSwitch.Push(m_loopDepth) || !m_caseOpen.Push(false))
    {
        return 8;
    }
    // Nothing between a switch and its first label runs.
    m_droppingForSwitch = true;
    return 1;
}

RETVAL CShaderConditionalExpressionSimplifier::EndCaseSection()
{
    // Only a break at the section's own level, not one of a loop or an if inside it.
    if (!InnermostSwitchTracked() || m_caseOpen.IsEmpty() || !m_caseOpen.Top() ||
        m_ifDepthAtSwitch.Top() != m_ifDepth || m_loopDepthAtSwitch.Top() != m_loopDepth)
    {
        return 1;
    }
    m_droppingForSwitch = true;
    *m_caseOpen.Begin() = false;
    return ResetScope();
}

RETVAL CShaderConditionalExpressionSimplifier::EnterSection()
{
    if (!m_caseOpen.IsEmpty() && m_caseOpen.Top())
    {
        // The previous section may fall through into this label: what it knew, and what the
        // label says, do not hold on that path.
        return ResetScope();
    }
    if (m_caseOpen.IsEmpty())
    {
        return m_caseOpen.Push(true) ? RETVAL(1) : RETVAL(8);
    }
    *m_caseOpen.Begin() = true;
    return 1;
}

RETVAL CShaderConditionalExpressionSimplifier::DecideCase(const CShaderInstruction& instruction,
                                                          bool& drop)
{
    if (!InnermostSwitchTracked() || m_selectorRecords.Top() == nullptr ||
        !IsImmediate(instruction.GetSourceRegister(0)))
    {
        return 1;
    }
    SSCESExpressionRecord* record = nullptr;
    RETVAL result = CreateExpressionRecord(instruction, record);
    if ((result & 1) == 0)
    {
        return result;
    }
    bool matches = false;
    if (IsExpressionKnown(record, matches))
    {
        FreeRecord(record);
        if (matches)
        {
            drop = false;
            m_droppingForSwitch = false;
        }
        // A label that cannot match, reached while dropping, goes with its section.
    }
    else
    {
        drop = false;
        m_droppingForSwitch = false;
        result = AddExpressionRecord(record);
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    return drop ? RETVAL(1) : EnterSection();
}

void CShaderConditionalExpressionSimplifier::EndSwitch()
{
    SSCESExpressionRecord* record = m_selectorRecords.Pop();
    FreeRecord(record);
    m_trackedSwitchLevels.Pop();
    m_ifDepthAtSwitch.Pop();
    m_loopDepthAtSwitch.Pop();
    m_caseOpen.Pop();
}

RETVAL CShaderConditionalExpressionSimplifier::Evaluate(const CShaderInstruction& instruction,
                                                        bool& drop)
{
    // Step 1: a removed instruction writes nothing; any other one removes the facts about what
    // it writes from every super-scope.
    if (m_droppingForIf || m_droppingForSwitch)
    {
        drop = true;
    }
    else
    {
        if (m_superScopes.IsEmpty())
        {
            return 2;
        }
        RETVAL result = 1;
        for (auto it = m_superScopes.Begin(); it != m_superScopes.End() && (result & 1) != 0; ++it)
        {
            result = (*it)->RemoveExpressions(instruction);
        }
        if ((result & 1) == 0)
        {
            return result;
        }
    }

    // Step 2: scopes and counters.
    const SHADER_OPCODE opcode = instruction.GetHeader().GetOpcode();
    const RETVAL result = Bookkeeping(opcode);
    if ((result & 1) == 0)
    {
        return result;
    }

    // Step 3: decisions.
    switch (opcode)
    {
    case SHADER_OPCODE_IF_FCMP:
    case SHADER_OPCODE_IF_ICMP:
    case SHADER_OPCODE_IF_UCMP:
    case SHADER_OPCODE_IF:
        return DecideIf(instruction, drop);
    case SHADER_OPCODE_ELSE:
        if (TopIs(m_knownIfLevels, m_ifDepth - 1))
        {
            // A construct known true loses its else-branch; in one known false it remains.
            drop = true;
            m_droppingForIf = !m_droppingForIf;
        }
        return 1;
    case SHADER_OPCODE_ENDIF:
        if (TopIs(m_knownIfLevels, m_ifDepth))
        {
            drop = true;
            m_droppingForIf = false;
            m_knownIfLevels.Pop();
        }
        return 1;
    case SHADER_OPCODE_SWITCH:
        if (drop || !IsPlainTemporarySource(instruction.GetSourceRegister(0)))
        {
            return 1;
        }
        return TrackSwitch(instruction);
    case SHADER_OPCODE_BREAK:
        return drop ? RETVAL(1) : EndCaseSection();
    case SHADER_OPCODE_CASE:
        return DecideCase(instruction, drop);
    case SHADER_OPCODE_DEFAULT:
        if (!InnermostSwitchTracked())
        {
            return 1;
        }
        drop = false;
        m_droppingForSwitch = false;
        return EnterSection();
    case SHADER_OPCODE_ENDSWITCH:
        if (TopIs(m_trackedSwitchLevels, m_switchDepth))
        {
            drop = false;
            m_droppingForSwitch = false;
            EndSwitch();
        }
        return 1;
    default:
        return 1;
    }
}
} // namespace GHAL3D
