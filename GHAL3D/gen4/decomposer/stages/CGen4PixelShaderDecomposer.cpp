// CGen4PixelShaderDecomposer.cpp: creation of the pixel stage decomposer per render-core
// family and of its channel-serial decomposer, its teardown, the layout of one function's LIR,
// the routing of IR instructions to the channel-serial decomposer, the stores into input and
// output registers.
#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderDecomposer.h"

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShaderFunction.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"

namespace GHAL3D
{
namespace
{
constexpr RETVAL kUnsupported = 2;
} // namespace

CGen4PixelShaderDecomposer::CGen4PixelShaderDecomposer(
    const void* globalData, PLATFORM platform, unsigned int executionSize,
    const CPixelShader* shader, const SGen4PixelShaderKernelProgramCacheKey* key,
    const CGen4PixelShaderSymbolTable* symbolTable)
    : CGen4ShaderDecomposer(globalData, platform, executionSize, symbolTable),
      m_pPixelShader(shader), m_pKey(key), m_pPixelSymbolTable(symbolTable)
{
}

CGen4PixelShaderDecomposer::~CGen4PixelShaderDecomposer()
{
    CGen4ChannelSerialShaderDecomposer::Delete(m_pChannelSerialDecomposer);
}

RETVAL CGen4PixelShaderDecomposer::Create(const void* globalData, PLATFORM platform,
                                          unsigned int executionSize, const CPixelShader* shader,
                                          const SGen4PixelShaderKernelProgramCacheKey* key,
                                          const CGen4PixelShaderSymbolTable* symbolTable,
                                          CGen4PixelShaderDecomposer*& out)
{
    out = nullptr;
    switch (platform.CoreFamily)
    {
    case 3:
        return CompleteCreate(new CGen4_0PixelShaderDecomposer(globalData, platform, executionSize,
                                                               shader, key, symbolTable),
                              out);
    case 4:
    case 6:
    case 7:
        return CompleteCreate(new CGen4_5PixelShaderDecomposer(globalData, platform, executionSize,
                                                               shader, key, symbolTable),
                              out);
    default:
        return kUnsupported;
    }
}

RETVAL CGen4PixelShaderDecomposer::Create(const void*, PLATFORM, unsigned int, const CPixelShader*,
                                          const SGen6PixelShaderKernelProgramCacheKey*,
                                          const CGen4PixelShaderSymbolTable*,
                                          CGen4PixelShaderDecomposer*& out)
{
    out = nullptr;
    return kUnsupported;
}

void CGen4PixelShaderDecomposer::Delete(CGen4PixelShaderDecomposer*& decomposer)
{
    if (decomposer != nullptr)
    {
        CGen4ChannelSerialShaderDecomposer::Delete(decomposer->m_pChannelSerialDecomposer);
    }
    DeleteObject(decomposer);
}

RETVAL CGen4PixelShaderDecomposer::Initialize()
{
    const RETVAL base = CGen4ShaderDecomposer::Initialize();
    if ((base & 1) == 0)
    {
        return base;
    }
    if (!m_Labels.Made())
    {
        return 8;
    }
    return CGen4ChannelSerialShaderDecomposer::Create(GlobalData(), Platform(), GetExecutionSize(),
                                                      this, m_pPixelSymbolTable,
                                                      m_pChannelSerialDecomposer);
}

RETVAL CGen4_0PixelShaderDecomposer::Initialize()
{
    return CGen4PixelShaderDecomposer::Initialize();
}

RETVAL CGen4_5PixelShaderDecomposer::Initialize()
{
    return CGen4PixelShaderDecomposer::Initialize();
}

// ----- the function layout and the routing of instructions -----

RETVAL CGen4PixelShaderDecomposer::DecomposeFunction(CShaderFunction* function,
                                                     CGen4LIRInstructionList* list)
{
    m_pCurrentFunction = function;
    const bool main = DecomposingMainFunction();
    RETVAL result = 1;
    if (main)
    {
        result = AddProlog(list);
    }
    CShaderInstructionList* instructions =
        function != nullptr ? function->GetInstructionList() : nullptr;
    const unsigned int count = instructions != nullptr ? instructions->GetInstructionCount() : 0;
    for (unsigned int i = 0; i < count && (result & 1) != 0; ++i)
    {
        result = Decompose(i, instructions, list);
    }
    if ((result & 1) != 0 && main)
    {
        result = AddEpilog(list);
    }
    if ((result & 1) != 0 && list != nullptr)
    {
        for (unsigned int i = 0; i < list->GetNumInstructions(); ++i)
        {
            list->GetInstruction(i)->AddUnwrittenDestinationsAsSources();
        }
    }
    return result;
}

RETVAL CGen4PixelShaderDecomposer::Decompose(unsigned int index,
                                             CShaderInstructionList* instructions,
                                             CGen4LIRInstructionList* list)
{
    if (m_pChannelSerialDecomposer == nullptr)
    {
        return kUnsupported;
    }
    CShaderInstruction instruction;
    if (instructions != nullptr)
    {
        const RETVAL read = instructions->GetInstruction(index, instruction);
        if ((read & 1) == 0)
        {
            return read;
        }
    }
    const SShaderDestinationRegisterToken& destination = instruction.GetDestinationRegister(0);
    if (m_pPixelShader != nullptr && !m_pPixelShader->HasFlowControl() &&
        instruction.GetHeader().GetOpcode() == SHADER_OPCODE_MOV &&
        destination.GetFile() == SHADER_REGISTER_FILE_OUTPUT)
    {
        // The epilog clamps an output the shader reports saturated; any other saturating move
        // keeps its own clamp.
        if (m_pPixelShader->GetOutputSaturate(destination.GetNumber()))
        {
            SShaderDestinationRegisterToken unsaturated = destination;
            unsaturated.SetSaturateEnable(false);
            instruction.SetDestinationRegister(0, unsaturated);
        }
        return m_pChannelSerialDecomposer->DecomposeUnarySIMDInstruction(instruction, list);
    }
    return m_pChannelSerialDecomposer->Decompose(index, instructions, list);
}

// ----- stores into input and output registers -----

RETVAL CGen4PixelShaderDecomposer::StoreRegister(CGen4LIRInstructionList* list, unsigned int value,
                                                 SHADER_CHANNEL valueChannel,
                                                 SHADER_REGISTER_FILE file, unsigned int reg,
                                                 SHADER_CHANNEL channel)
{
    const CGen4PixelShaderSymbolTable* table = m_pPixelSymbolTable;
    if (table == nullptr || list == nullptr ||
        (file != SHADER_REGISTER_FILE_INPUT && file != SHADER_REGISTER_FILE_OUTPUT))
    {
        return kUnsupported;
    }
    const bool output = file == SHADER_REGISTER_FILE_OUTPUT;
    // Outside the table every accessor names register 0, the thread header: never store there.
    if (reg >= (output ? table->GetNumOutputs() : table->GetNumInputs()) ||
        channel >= CGen4ChannelSerialShaderSymbolTable::kChannels)
    {
        return kUnsupported;
    }
    const bool indexed = output ? IsOutputRegisterIndexed(reg)
                                : IsInputRegisterIndexed(reg) && UsesScratchSpaceIndirectInputs();
    const unsigned int passes = table->GetNumPasses();
    const unsigned int size = table->GetRegSize();

    for (unsigned int p = 0; p < passes; ++p)
    {
        CGen4CommonDataMovementInstruction* copy = nullptr;
        RETVAL result = CGen4CommonDataMovementInstruction::Create(
            Platform(), GEN4_COMMONIL_OPCODE_COPYREG, GetExecutionSize(), size, copy);
        if ((result & 1) == 0)
        {
            return result;
        }
        for (unsigned int k = 0; k < size; ++k)
        {
            copy->SetRegDestination(0, k,
                                    output ? table->Output(reg, channel, p, k)
                                           : table->Input(reg, channel, p, k));
            copy->SetRegSource(0, k, table->D(value, valueChannel, p, k));
        }
        result = list->AddInstruction(copy);
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    if (!indexed)
    {
        return 1;
    }
    for (unsigned int p = 0; p < passes; ++p)
    {
        const unsigned int offset = CGen4ChannelSerialShaderDecomposer::ScratchRow(
            *table, output ? table->GetOutputScratchBase() : table->GetInputScratchBase(), reg,
            channel, p);
        if (output)
        {
            AddOutputScratchSpaceWrite();
        }
        CGen4CommonDataMovementInstruction* write = nullptr;
        RETVAL result = CGen4CommonDataMovementInstruction::Create(
            Platform(), GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I, GetExecutionSize(), size,
            write);
        if ((result & 1) == 0)
        {
            return result;
        }
        write->SetRegSource(0, 0, table->PayloadR0(p));
        for (unsigned int k = 0; k < size; ++k)
        {
            write->SetRegSource(1, k, table->D(value, valueChannel, p, k));
        }
        write->SetImmSourceValue(0, offset);
        result = list->AddInstruction(write);
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    return 1;
}

} // namespace GHAL3D
