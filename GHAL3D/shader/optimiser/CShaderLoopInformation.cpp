// CShaderLoopInformation.cpp: creation, release and the accessors of the loop records and
// their induction variables.
#include "GHAL3D/shader/optimiser/CShaderLoopInformation.h"

#include "GHAL3D/ObjectLifetime.h"

namespace GHAL3D
{
// ----- CShaderLoopInductionVar -----

RETVAL CShaderLoopInductionVar::Create(uint32_t index, SHADER_CHANNEL channel,
                                       CShaderLoopInductionVar*& out)
{
    return CompleteCreate(new CShaderLoopInductionVar(index, channel), out);
}

void CShaderLoopInductionVar::Delete(CShaderLoopInductionVar*& variable)
{
    DeleteObject(variable);
}

RETVAL CShaderLoopInductionVar::Initialize()
{
    return g_cInitRetVal;
}

// ----- CShaderLoopInformation -----

CShaderLoopInformation::CShaderLoopInformation(uint32_t registerCount)
    : m_loopDefSet(registerCount * 4)
{
}

CShaderLoopInformation::~CShaderLoopInformation()
{
    for (auto it = m_inductionVars.Begin(); it != m_inductionVars.End(); ++it)
    {
        CShaderLoopInductionVar::Delete(*it);
    }
    m_inductionVars.Clear();
}

RETVAL CShaderLoopInformation::Create(uint32_t registerCount, CShaderLoopInformation*& out)
{
    CShaderLoopInformation* record = new CShaderLoopInformation(registerCount);
    if (record != nullptr && record->m_loopDefSet.GetSize() != registerCount * 4)
    {
        // Without its definition set the record could not tell which channels the body
        // writes, so the loop is not described at all.
        delete record;
        record = nullptr;
    }
    return CompleteCreate(record, out);
}

void CShaderLoopInformation::Delete(CShaderLoopInformation*& record)
{
    DeleteObject(record);
}

RETVAL CShaderLoopInformation::Initialize()
{
    CShaderLoopInductionVar* primary = nullptr;
    const RETVAL result =
        CShaderLoopInductionVar::Create(g_cShaderLoopNoIndex, SHADER_CHANNEL_X, primary);
    if ((result & 1) == 0)
    {
        return result;
    }
    primary->SetValid(false);
    if (!m_inductionVars.Add(primary))
    {
        CShaderLoopInductionVar::Delete(primary);
        return 8;
    }
    return result;
}

RETVAL CShaderLoopInformation::CreateInductionVariable(uint32_t index, SHADER_CHANNEL channel,
                                                       CShaderLoopInductionVar*& out)
{
    const RETVAL result = CShaderLoopInductionVar::Create(index, channel, out);
    if ((result & 1) == 0)
    {
        return result;
    }
    if (!m_inductionVars.Add(m_inductionVars.End(), out))
    {
        CShaderLoopInductionVar::Delete(out);
        return 8;
    }
    return result;
}

CShaderLoopInductionVar* CShaderLoopInformation::GetPrimaryIV() const
{
    return m_inductionVars.IsEmpty() ? nullptr : *m_inductionVars.Begin();
}

void CShaderLoopInformation::SetPrimaryIV(uint32_t index, SHADER_CHANNEL channel)
{
    CShaderLoopInductionVar* primary = GetPrimaryIV();
    primary->SetValid(true);
    primary->SetIndex(index);
    primary->SetChannel(channel);
}

bool CShaderLoopInformation::IsPrimaryIVPresent() const
{
    const CShaderLoopInductionVar* primary = GetPrimaryIV();
    return primary != nullptr && primary->IsValid();
}

CShaderLoopInductionVar* CShaderLoopInformation::FindInductionVariable(uint32_t index,
                                                                       SHADER_CHANNEL channel) const
{
    for (auto it = m_inductionVars.Begin(); it != m_inductionVars.End(); ++it)
    {
        if ((*it)->GetIndex() == index && (*it)->GetChannel() == channel)
        {
            return *it;
        }
    }
    return nullptr;
}

void CShaderLoopInformation::InvalidateIV(uint32_t index, SShaderWriteMask mask)
{
    for (unsigned int c = 0; c < 4; ++c)
    {
        if (!mask[static_cast<int>(c)])
        {
            continue;
        }
        CShaderLoopInductionVar* variable =
            FindInductionVariable(index, static_cast<SHADER_CHANNEL>(c));
        if (variable != nullptr && variable->IsValid())
        {
            variable->SetValid(false);
        }
    }
}

void CShaderLoopInformation::InvalidateAllIVs()
{
    for (auto it = m_inductionVars.Begin(); it != m_inductionVars.End(); ++it)
    {
        (*it)->SetValid(false);
    }
}

bool CShaderLoopInformation::UpdateLoopDefSet(const CShaderInstruction& instruction)
{
    const SShaderOpcodeToken& header = instruction.GetHeader();
    const SHADER_OPCODE opcode = header.GetOpcode();
    if (opcode == SHADER_OPCODE_CALL || opcode == SHADER_OPCODE_CALLC)
    {
        // A call may write any temporary.
        for (unsigned int bit = 0; bit < m_loopDefSet.GetSize(); ++bit)
        {
            m_loopDefSet.Set(bit);
        }
        return true;
    }
    bool stored = true;
    const unsigned int destinations = header.GetDestinationRegisterCount();
    for (unsigned int d = 0; d < destinations; ++d)
    {
        const SShaderDestinationRegisterToken& token = instruction.GetDestinationRegister(d);
        if (token.GetFile() != SHADER_REGISTER_FILE_TEMP)
        {
            continue;
        }
        const SShaderWriteMask mask = token.GetWriteMask();
        for (unsigned int c = 0; c < 4; ++c)
        {
            if (mask[static_cast<int>(c)])
            {
                stored = m_loopDefSet.Set(token.GetNumber() * 4 + c) && stored;
            }
        }
    }
    return stored;
}
} // namespace GHAL3D
