// CShaderLoopInformationAnalysis.cpp: the analysis that lives on the loop records: recognising
// induction-variable steps and copies, the constant iteration count of the primary variable,
// the starts of the other variables and the bounds of the dependent ones.
//
// The iteration count is the number of times the body runs in a loop whose head breaks once
// the variable reaches the end value. An integer variable must reach the end without wrapping
// past the limit of its type (otherwise the head would see a wrapped value below the end and
// go on). A float count is the quotient of the distance by the step, rounded up: the distance
// in single precision, the quotient in double precision; it costs the same whatever the count.
#include <cmath>
#include <limits>

#include "GHAL3D/shader/CShaderInstructionList.h"
#include "GHAL3D/shader/optimiser/CShaderLoopInformation.h"

namespace GHAL3D
{
namespace
{
// A quotient at or above this is not taken as a count.
constexpr double kFloatCountLimit = 4294901760.0;

// Component `channel` of an immediate source (component 0 of a one-value immediate).
bool ImmediateComponent(const CShaderInstruction& instruction, unsigned int s,
                        SHADER_CHANNEL channel, uint32_t& value)
{
    const SShaderSourceRegisterToken& token = instruction.GetSourceRegister(s);
    if (token.GetFile() != SHADER_REGISTER_FILE_IMMEDIATE)
    {
        return false;
    }
    if (token.GetNumber() == 1)
    {
        value = instruction.GetSourceImmediateValue(s, SHADER_CHANNEL_X);
        return true;
    }
    if (token.GetNumber() == 4)
    {
        value = instruction.GetSourceImmediateValue(s, channel);
        return true;
    }
    return false;
}

// An add steps a variable of its own kind only: a float add a float variable, an integer add
// an int or dword one (the same bit operation for both).
bool AddStepsType(SHADER_OPCODE add, SHADER_OPCODE_TYPE type)
{
    return add == SHADER_OPCODE_FADD
               ? type == SHADER_OPCODE_TYPE_FLOAT
               : type == SHADER_OPCODE_TYPE_INT || type == SHADER_OPCODE_TYPE_UINT;
}

// Passes of an integer loop of type T that starts at start, adds step (at least 1) and breaks
// once the value is at or above end: false when the last step wraps past the type's limit, so
// that the head sees a value below the end and goes on.
template <class T> bool IntegerPasses(T start, T end, uint32_t step, uint32_t& count)
{
    if (start >= end)
    {
        count = 0;
        return true;
    }
    const uint32_t d = static_cast<uint32_t>(end) - static_cast<uint32_t>(start);
    count = d / step + (d % step != 0 ? 1 : 0);
    return int64_t(start) + int64_t(count) * int64_t(step) <=
           int64_t(std::numeric_limits<T>::max());
}
} // namespace

// ----- steps and copies -----

RETVAL CShaderLoopInformation::CheckForIV(CShaderInstruction* instruction, uint32_t i,
                                          uint32_t& reg, SShaderWriteMask& mask)
{
    reg = g_cShaderLoopNoIndex;
    mask = SShaderWriteMask(mask.m_value & ~0xFu);
    const SShaderOpcodeToken& header = instruction->GetHeader();
    if (header.GetPredicateEnable())
    {
        return g_cInitRetVal;
    }
    const SHADER_OPCODE opcode = header.GetOpcode();
    const SShaderDestinationRegisterToken& destination = instruction->GetDestinationRegister(0);
    const SShaderSourceRegisterToken& source = instruction->GetSourceRegister(0);
    if (!IsPlainTemporaryDestination(destination) || !IsPlainTemporarySource(source))
    {
        return g_cInitRetVal;
    }
    const uint32_t number = destination.GetNumber();
    const SHADER_CHANNEL ch = source.GetSwizzle()[0];
    const SShaderWriteMask written = destination.GetWriteMask();

    if (opcode == SHADER_OPCODE_FADD || opcode == SHADER_OPCODE_IADD)
    {
        uint32_t step = 0;
        if (source.GetNumber() != number || !written[ch] || !IsLoopInvariant(number, ch) ||
            !ImmediateComponent(*instruction, 1, ch, step))
        {
            return g_cInitRetVal;
        }
        CShaderLoopInductionVar* found = FindInductionVariable(number, ch);
        if (found != nullptr)
        {
            // Only the primary's first step is taken; anything else ends the variable (the
            // caller invalidates the channels left out of the mask).
            if (found == GetPrimaryIV() && found->IsValid() &&
                found->GetStepInstructionCount() == 0 && AddStepsType(opcode, found->GetType()))
            {
                found->AddStepInstructionIndex(i);
                found->SetStepAsImmed(step);
                reg = number;
                mask.m_value |= 1u << ch;
            }
            return g_cInitRetVal;
        }
        CShaderLoopInductionVar* created = nullptr;
        const RETVAL result = CreateInductionVariable(number, ch, created);
        if ((result & 1) == 0)
        {
            return result;
        }
        created->AddStepInstructionIndex(i);
        created->SetType(opcode == SHADER_OPCODE_IADD ? SHADER_OPCODE_TYPE_INT
                                                      : SHADER_OPCODE_TYPE_FLOAT);
        created->SetStepAsImmed(step);
        reg = number;
        mask.m_value |= 1u << ch;
        return result;
    }

    if (opcode == SHADER_OPCODE_MOV)
    {
        CShaderLoopInductionVar* copied = FindInductionVariable(source.GetNumber(), ch);
        if (copied == nullptr || !copied->IsValid())
        {
            return g_cInitRetVal;
        }
        const SHADER_OPCODE_TYPE type = copied->IsIntType()     ? SHADER_OPCODE_TYPE_INT
                                        : copied->IsDwordType() ? SHADER_OPCODE_TYPE_UINT
                                                                : SHADER_OPCODE_TYPE_FLOAT;
        for (unsigned int c = 0; c < 4; ++c)
        {
            const SHADER_CHANNEL channel = static_cast<SHADER_CHANNEL>(c);
            if (!written[static_cast<int>(c)] || !IsLoopInvariant(number, channel))
            {
                continue;
            }
            CShaderLoopInductionVar* created = nullptr;
            const RETVAL result = CreateInductionVariable(number, channel, created);
            if ((result & 1) == 0)
            {
                return result;
            }
            created->AddStepInstructionIndex(i);
            created->SetType(type);
            created->SetParentIV(copied);
            reg = number;
            mask.m_value |= 1u << c;
        }
    }
    return g_cInitRetVal;
}

// ----- the iteration count -----

void CShaderLoopInformation::DeriveIterationCount()
{
    const CShaderLoopInductionVar* iv = GetPrimaryIV();
    if (iv == nullptr || !iv->IsValid() || !iv->IsStartImmedConst() || !iv->IsEndImmedConst() ||
        !m_isBreakCanonical || iv->GetStepInstructionCount() == 0)
    {
        return;
    }
    uint32_t n = 0;
    if (iv->IsIntType())
    {
        if (iv->GetStepAsInt() >= 1 &&
            IntegerPasses(iv->GetStartAsInt(), iv->GetEndAsInt(), iv->GetStepAsDword(), n))
        {
            SetConstantIterationCount(n);
        }
    }
    else if (iv->IsDwordType())
    {
        if (iv->GetStepAsDword() != 0 &&
            IntegerPasses(iv->GetStartAsDword(), iv->GetEndAsDword(), iv->GetStepAsDword(), n))
        {
            SetConstantIterationCount(n);
        }
    }
    else if (iv->IsFloatType())
    {
        const float start = iv->GetStartAsFloat();
        const float end = iv->GetEndAsFloat();
        const float step = iv->GetStepAsFloat();
        if (!(step > 0.0f))
        {
            return;
        }
        if (start >= end)
        {
            SetConstantIterationCount(0);
            return;
        }
        const float d = end - start;
        const double q = std::ceil(double(d) / double(step));
        if (std::isnan(q) || q >= kFloatCountLimit)
        {
            return;
        }
        SetConstantIterationCount(static_cast<uint32_t>(q));
    }
}

// ----- starts and bounds -----

void CShaderLoopInformation::FindStartValueForIV(CShaderLoopInductionVar* variable,
                                                 const CShaderInstructionList* list) const
{
    if (m_startInstructionIndex == g_cShaderLoopNoIndex)
    {
        return;
    }
    CShaderInstruction move;
    for (uint32_t j = m_startInstructionIndex; j-- > 0;)
    {
        const void* position = nullptr;
        unsigned int available = 0;
        if ((list->GetInstructionPointer(j, position, available) & 1) == 0 || position == nullptr ||
            (move.ReadFromStream(position, available) & 1) == 0 ||
            move.GetHeader().GetOpcode() != SHADER_OPCODE_MOV)
        {
            return;
        }
        const SShaderDestinationRegisterToken& destination = move.GetDestinationRegister(0);
        if (destination.GetFile() != SHADER_REGISTER_FILE_TEMP ||
            destination.GetNumber() != variable->GetIndex() ||
            !destination.GetWriteMask()[variable->GetChannel()])
        {
            continue; // another register's move
        }
        if (!destination.HasNoEnables() || move.GetHeader().GetPredicateEnable())
        {
            return;
        }
        const SShaderSourceRegisterToken& source = move.GetSourceRegister(0);
        const bool replicate = source.GetSwizzle().IsReplicate();
        uint32_t value = 0;
        switch (source.GetFile())
        {
        case SHADER_REGISTER_FILE_IMMEDIATE:
            if (ImmediateComponent(move, 0, variable->GetChannel(), value))
            {
                variable->SetStartAsImmed(value);
            }
            break;
        case SHADER_REGISTER_FILE_CONSTANT_BUFFER:
            if (replicate && source.GetIndirectOffsetEnable() &&
                !source.GetIndirectRegisterEnable())
            {
                variable->SetStartAsConstantBuffer(source, move.GetSourceIndirectOffset(0));
            }
            break;
        case SHADER_REGISTER_FILE_CONSTANT:
            if (replicate)
            {
                variable->SetStartAsConstantRegister(source);
            }
            break;
        default:
            break;
        }
        return;
    }
}

void CShaderLoopInductionVar::DeriveBound(const CShaderLoopInductionVar* root)
{
    m_type = root->m_type;
    m_step = root->m_step;
    if (m_stepInstructionIndex >= root->m_stepInstructionIndex)
    {
        // The copy reads the value after the root's step.
        m_end = root->m_end;
        m_endValue = root->m_endValue;
        m_endBufferOffset = root->m_endBufferOffset;
    }
    else if (root->IsEndImmedConst() && (root->IsIntType() || root->IsDwordType()))
    {
        SetEndAsImmed(root->m_endValue - root->m_step);
    }
}

void CShaderLoopInformation::ProcessIVAtLoopEnd(const CShaderInstructionList* list)
{
    if (m_inductionVars.GetCount() <= 1)
    {
        return;
    }
    const auto first = ++m_inductionVars.Begin(); // the primary is left as it is
    for (auto it = first; it != m_inductionVars.End(); ++it)
    {
        CShaderLoopInductionVar* v = *it;
        if (!v->IsValid() || v->IsDependentIV())
        {
            continue;
        }
        FindStartValueForIV(v, list);
        if (v->IsStartImmedConst() && m_hasConstantIterationCount &&
            (v->IsIntType() || v->IsDwordType()))
        {
            v->SetEndAsImmed(m_constantIterationCount * v->GetStepAsDword() + v->GetStartAsDword());
        }
    }
    for (auto it = first; it != m_inductionVars.End(); ++it)
    {
        CShaderLoopInductionVar* v = *it;
        CShaderLoopInductionVar* ancestor = v->GetParentIV();
        if (ancestor == nullptr)
        {
            continue;
        }
        while (ancestor->IsValid() && ancestor->GetParentIV() != nullptr)
        {
            ancestor = ancestor->GetParentIV();
        }
        if (!ancestor->IsValid())
        {
            v->SetValid(false);
        }
        else
        {
            v->DeriveBound(ancestor);
        }
    }
    // Parents come before their copies and a copy of an ended variable has ended too, so no
    // variable left behind points to a released one.
    for (auto it = first; it != m_inductionVars.End();)
    {
        auto here = it;
        ++it;
        CShaderLoopInductionVar* v = *here;
        if (!v->IsValid())
        {
            m_inductionVars.Remove(here);
            CShaderLoopInductionVar::Delete(v);
        }
    }
}
} // namespace GHAL3D
