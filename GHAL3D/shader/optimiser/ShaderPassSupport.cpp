// ShaderPassSupport.cpp: raw instruction access, list replacement, fresh temporaries and the
// instruction builders shared by the optimiser passes.
#include "GHAL3D/shader/optimiser/ShaderPassSupport.h"

namespace GHAL3D
{
namespace ShaderPass
{
// Only the opcode token of each instruction is read, and the scan stops at the first match. An
// empty list gives false.
bool ListHasOpcode(const CShaderInstructionList* list, SHADER_OPCODE opcode)
{
    const unsigned int count = list->GetInstructionCount();
    for (unsigned int i = 0; i < count; ++i)
    {
        if (PeekOpcode(list, i) == opcode)
        {
            return true;
        }
    }
    return false;
}

// Both ends are included and the test compares enum values, so it is right only for opcodes whose
// values lie together. FuncSwitchTranslation passes SWITCH to ENDSWITCH to find a label without
// its switch too. With first above last nothing matches.
bool ListHasOpcodeIn(const CShaderInstructionList* list, SHADER_OPCODE first, SHADER_OPCODE last)
{
    const unsigned int count = list->GetInstructionCount();
    for (unsigned int i = 0; i < count; ++i)
    {
        const SHADER_OPCODE opcode = PeekOpcode(list, i);
        if (opcode >= first && opcode <= last)
        {
            return true;
        }
    }
    return false;
}

RETVAL CopyInstruction(const CShaderInstructionList* in, unsigned int i,
                       CShaderInstructionList* out)
{
    const void* position = in->GetInstructionPosition(i);
    // An index without a recorded position appends nothing and still counts as success.
    if (position == nullptr)
    {
        return 1;
    }
    // An instruction runs to the start of the next one; the last one to the end of the bytes.
    const unsigned int length = in->GetBytesFrom(i) - in->GetBytesFrom(i + 1);
    // With 40 bytes left from i and 28 from i + 1, the 12 bytes between them are appended.
    return out->AddToken(position, length);
}

RETVAL IndexList(CShaderInstructionList* list)
{
    if (list->GetTokenStream().GetUsedSpace() == 0)
    {
        // An odd result means success, so a function whose rebuilt list came out empty still has
        // that list installed.
        return 1;
    }
    return list->FindInstructionPointers();
}

// The call takes over `list` whether it succeeds or fails, so callers return straight afterwards
// and must not delete it themselves.
RETVAL ReplaceFunctionList(CShaderFunction* function, CShaderInstructionList*& list)
{
    const RETVAL result = IndexList(list);
    if (!Succeeded(result))
    {
        CShaderInstructionList::Delete(list);
        return result;
    }
    // Pointers to the old list, or to positions inside it, must not be used after this call.
    CShaderInstructionList* old = function->GetInstructionList();
    CShaderInstructionList::Delete(old);
    function->SetInstructionList(list);
    list = nullptr;
    return result;
}

// With 0, 1 and 3 declared, a start of 0 yields 2. TranslateHead then starts at 3 and gets 4,
// because declaring the first register keeps it from being chosen again.
RETVAL DeclareNewTemporary(CShader* shader, unsigned int start, unsigned int& reg)
{
    CShaderDecl* temporaries = shader->GetTemporaryRegisterDeclarations();
    if (temporaries == nullptr)
    {
        return 2;
    }
    const unsigned int candidate = temporaries->GetNextUndeclared(start);
    if (candidate >= temporaries->GetLimit())
    {
        return 2;
    }
    shader->DeclareTemporaryRegister(candidate);
    // The declaration is read back before the number is handed out; `reg` keeps its old value on
    // every failure.
    if (!temporaries->IsDeclared(candidate))
    {
        return 2;
    }
    reg = candidate;
    return 1;
}

// Passes reuse one instruction object for many appends, so the reset keeps operands of the
// previous one from leaking in. The whole header is replaced, so a comparison or conditional must
// be set after this call.
void Start(CShaderInstruction& instruction, SHADER_OPCODE opcode)
{
    instruction.Init();
    SShaderOpcodeToken header = g_cInitShaderOpcodeToken;
    header.SetOpcode(opcode);
    instruction.SetHeader(header);
}

void SetComparison(CShaderInstruction& instruction, SHADER_COMPARISON comparison)
{
    instruction.GetHeader().SetComparison(comparison);
}

void SetConditional(CShaderInstruction& instruction, SHADER_CONDITIONAL conditional)
{
    instruction.GetHeader().SetConditional(conditional);
}

void SetTemporaryDestination(CShaderInstruction& instruction, unsigned int d, unsigned int reg,
                             uint32_t mask)
{
    SShaderDestinationRegisterToken token = g_cInitShaderDestinationRegisterToken;
    token.SetFile(SHADER_REGISTER_FILE_TEMP);
    token.SetNumber(reg);
    token.SetWriteMask(SShaderWriteMask(mask));
    instruction.SetDestinationRegister(d, token);
}

// The swizzle holds two bits per channel, x lowest: 0xE4 is 11 10 01 00, so each channel reads
// itself, while 0x00 makes all four read x.
void SetTemporarySource(CShaderInstruction& instruction, unsigned int s, unsigned int reg,
                        uint32_t swizzle)
{
    SShaderSourceRegisterToken token = g_cInitShaderSourceRegisterToken;
    token.SetFile(SHADER_REGISTER_FILE_TEMP);
    token.SetNumber(reg);
    token.SetSwizzle(SShaderSwizzle(swizzle));
    instruction.SetSourceRegister(s, token);
}

void SetImmediateSource(CShaderInstruction& instruction, unsigned int s, uint32_t value)
{
    SShaderSourceRegisterToken token = g_cInitShaderSourceRegisterToken;
    token.SetFile(SHADER_REGISTER_FILE_IMMEDIATE);
    token.SetNumber(1);
    instruction.SetSourceRegister(s, token);
    // Channel X is also where ReadCaseValue looks for a label's value.
    instruction.SetSourceImmediateValue(s, SHADER_CHANNEL_X, &value);
}

RETVAL AppendBare(CShaderInstructionList* out, CShaderInstruction& instruction,
                  SHADER_OPCODE opcode)
{
    Start(instruction, opcode);
    return out->AddInstruction(instruction);
}

RETVAL AppendMoveImmediate(CShaderInstructionList* out, CShaderInstruction& instruction,
                           unsigned int reg, uint32_t mask, uint32_t value)
{
    Start(instruction, SHADER_OPCODE_MOV);
    SetTemporaryDestination(instruction, 0, reg, mask);
    SetImmediateSource(instruction, 0, value);
    return out->AddInstruction(instruction);
}

// Testing x alone suffices for the switch pass, which writes its registers with mask 0xF and equal
// values in every channel.
RETVAL AppendTestTemporary(CShaderInstructionList* out, CShaderInstruction& instruction,
                           SHADER_OPCODE opcode, SHADER_CONDITIONAL conditional, unsigned int reg)
{
    Start(instruction, opcode);
    SetConditional(instruction, conditional);
    SetTemporarySource(instruction, 0, reg, kSwizzleXXXX);
    return out->AddInstruction(instruction);
}

// A ZERO conditional on the value 0 always holds: the switch pass uses it for an if that is always
// entered and a loop end that never repeats.
RETVAL AppendTestImmediate(CShaderInstructionList* out, CShaderInstruction& instruction,
                           SHADER_OPCODE opcode, SHADER_CONDITIONAL conditional, uint32_t value)
{
    Start(instruction, opcode);
    SetConditional(instruction, conditional);
    SetImmediateSource(instruction, 0, value);
    return out->AddInstruction(instruction);
}
} // namespace ShaderPass
} // namespace GHAL3D
