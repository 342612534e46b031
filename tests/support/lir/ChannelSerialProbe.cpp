// ChannelSerialProbe.cpp: the probes' markers and the pixel probe.
#include "support/lir/ChannelSerialProbe.h"

#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "support/lir/LIRTestInstruction.h"

using namespace GHAL3D;

namespace lirtest
{
// Builds the marker instructions that stand in for real code, and the pixel probe that uses them.
// AppendMarker records each call in the log and in the instruction list, with ProbeEntry composing
// the text for handlers. CPixelProbe::Initialize swaps in a channel-serial probe sharing the same
// script, so prolog, handlers and epilog appear in one log in call order. A status succeeds when
// its bit 0 is set: 1 passes, 2 fails.
RETVAL AppendMarker(CProbeLog& log, const char* name, unsigned int opcode,
                    unsigned int executionSize, CGen4LIRInstructionList* list,
                    const std::string& entry)
{
    // Logged before anything can fail, so the log shows the call even when no marker reaches the
    // list.
    log.push_back(entry);
    STestShape shape;
    shape.regDestinations = 1;
    shape.regDestinationSizes[0] = 1;
    CTestInstruction* marker = nullptr;
    const RETVAL created =
        CTestInstruction::Create(kTestKind, opcode, executionSize, shape, marker, name);
    if ((created & 1) == 0)
    {
        return created;
    }
    marker->SetRegDestination(0, 0, kMarkerRegister);
    marker->SetRegDestinationWriteMask(0, SShaderWriteMask(0x1));
    // No list will take the marker, so it is deleted here before the failure is returned.
    if (list == nullptr)
    {
        CTestInstruction::Delete(marker);
        return 2;
    }
    return list->AddInstruction(marker);
}

std::string ProbeEntry(const char* name, const CShaderInstruction& instruction,
                       const CShaderInstruction* opening)
{
    std::string entry =
        std::string(name) + "(" + std::to_string(instruction.GetHeader().GetOpcode());
    // A loop end names both opcodes, closing first: closing 7 with opening 5 gives "Name(7,5)".
    if (opening != nullptr)
    {
        entry += "," + std::to_string(opening->GetHeader().GetOpcode());
    }
    entry += ")";
    // The count is checked first because an instruction without destinations has no register 0 to
    // ask.
    if (instruction.GetHeader().GetDestinationRegisterCount() > 0 &&
        instruction.GetDestinationRegister(0).GetSaturateEnable())
    {
        entry += " sat";
    }
    return entry;
}

RETVAL CPixelProbe::Create(const void* globalData, PLATFORM platform, unsigned int executionSize,
                           const CPixelShader* shader,
                           const SGen4PixelShaderKernelProgramCacheKey* key,
                           const CGen4PixelShaderSymbolTable* table, SProbeScript& script,
                           CGen4PixelShaderDecomposer*& out)
{
    return CompleteCreate(
        new CPixelProbe(globalData, platform, executionSize, shader, key, table, script), out);
}

RETVAL CPixelProbe::Initialize()
{
    // The base class must run first, since it sets up the decomposer that is replaced below; if it
    // fails, nothing is swapped.
    const RETVAL result = CGen4_5PixelShaderDecomposer::Initialize();
    if ((result & 1) == 0)
    {
        return result;
    }
    // Released before Create stores the probe in the same pointer, which would otherwise lose the
    // old object.
    CGen4ChannelSerialShaderDecomposer::Delete(m_pChannelSerialDecomposer);
    switch (Platform().CoreFamily)
    {
    case 3:
        return TChannelSerialProbe<CGen4_0ChannelSerialShaderDecomposer>::Create(
            GlobalData(), Platform(), GetExecutionSize(), this, PixelSymbolTable(), m_Script,
            m_pChannelSerialDecomposer);
    case 4:
    case 6:
        return TChannelSerialProbe<CGen4_5ChannelSerialShaderDecomposer>::Create(
            GlobalData(), Platform(), GetExecutionSize(), this, PixelSymbolTable(), m_Script,
            m_pChannelSerialDecomposer);
    // Every core family other than 3, 4 and 6 lands here, 7 included.
    default:
        return TChannelSerialProbe<CGen5_75ChannelSerialShaderDecomposer>::Create(
            GlobalData(), Platform(), GetExecutionSize(), this, PixelSymbolTable(), m_Script,
            m_pChannelSerialDecomposer);
    }
}

RETVAL CPixelProbe::AddProlog(CGen4LIRInstructionList* list)
{
    // The scripted answers are not consulted here, so only a failing marker makes the prolog fail.
    return AppendMarker(m_Script.log, "Prolog", kPrologMarker, GetExecutionSize(), list, "Prolog");
}

RETVAL CPixelProbe::AddEpilog(CGen4LIRInstructionList* list)
{
    return AppendMarker(m_Script.log, "Epilog", kEpilogMarker, GetExecutionSize(), list, "Epilog");
}
} // namespace lirtest
