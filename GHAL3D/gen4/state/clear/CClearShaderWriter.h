// CClearShaderWriter.h: GHAL3D::ClearShaders, what the clear processors write their built-in
// shaders with: operands and destinations of the shader IR, CClearShaderWriter, which appends
// instructions until the first refusal, and BuildShader, which creates, declares, writes,
// compiles and hands one shader to the state processor.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "GHAL3D/CPublicStateProcessor.h"
#include "GHAL3D/api/CPrivateClearProcessor.h"
#include "GHAL3D/shader/CShader.h"
#include "GHAL3D/shader/CShaderInstruction.h"

namespace GHAL3D
{
namespace ClearShaders
{
// Swizzles: two bits per channel, x in bits 1:0.
constexpr uint32_t Swizzle(uint32_t x, uint32_t y, uint32_t z, uint32_t w)
{
    return x | y << 2 | z << 4 | w << 6;
}
constexpr uint32_t kIdentitySwizzle = Swizzle(0, 1, 2, 3); // xyzw
constexpr uint32_t kReplicateX = Swizzle(0, 0, 0, 0);      // xxxx

// A source operand: the token, the input vertex of a geometry-shader input (-1: none) and the
// immediate values.
struct SOperand
{
    SShaderSourceRegisterToken token;
    int64_t vertex;
    uint32_t immediate[4];
};

inline SOperand Register(SHADER_REGISTER_FILE file, uint32_t number,
                         uint32_t swizzle = kIdentitySwizzle)
{
    SOperand operand{SShaderSourceRegisterToken(0), -1, {0, 0, 0, 0}};
    operand.token.SetNumber(number);
    operand.token.SetFile(file);
    operand.token.SetSwizzle(SShaderSwizzle(swizzle));
    return operand;
}

inline SOperand Temp(uint32_t number, uint32_t swizzle = kIdentitySwizzle)
{
    return Register(SHADER_REGISTER_FILE_TEMP, number, swizzle);
}

inline SOperand Input(uint32_t number, uint32_t swizzle = kIdentitySwizzle)
{
    return Register(SHADER_REGISTER_FILE_INPUT, number, swizzle);
}

inline SOperand Resource(uint32_t number)
{
    return Register(SHADER_REGISTER_FILE_RESOURCE, number);
}

// Input `number` of input vertex `vertex`.
inline SOperand VertexInput(uint32_t number, unsigned int vertex)
{
    SOperand operand = Input(number);
    operand.token.SetVertexAccessOffsetEnable(true);
    operand.vertex = vertex;
    return operand;
}

// A one-value immediate (read by every channel) or a four-value one, of raw words.
inline SOperand Immediate(std::initializer_list<uint32_t> words)
{
    SOperand operand =
        Register(SHADER_REGISTER_FILE_IMMEDIATE, static_cast<uint32_t>(words.size() == 1 ? 1 : 4));
    unsigned int c = 0;
    for (uint32_t word : words)
    {
        operand.immediate[c++ & 3] = word;
    }
    return operand;
}

// The operand with its negate bit set: an integer add subtracts it.
inline SOperand Negated(SOperand operand)
{
    operand.token.SetNegateEnable(true);
    return operand;
}

inline SShaderDestinationRegisterToken Destination(SHADER_REGISTER_FILE file, uint32_t number,
                                                   uint32_t mask = SHADER_MASK_XYZW)
{
    SShaderDestinationRegisterToken token(0);
    token.SetNumber(number);
    token.SetFile(file);
    token.SetWriteMask(SShaderWriteMask(mask));
    return token;
}

inline SShaderDestinationRegisterToken TempOut(uint32_t number, uint32_t mask = SHADER_MASK_XYZW)
{
    return Destination(SHADER_REGISTER_FILE_TEMP, number, mask);
}

inline SShaderDestinationRegisterToken Output(uint32_t number, uint32_t mask = SHADER_MASK_XYZW)
{
    return Destination(SHADER_REGISTER_FILE_OUTPUT, number, mask);
}

// Appends instructions to a shader until the first one it refuses; that result is kept.
class CClearShaderWriter
{
public:
    explicit CClearShaderWriter(CShader* shader) : m_pShader(shader) {}

    void Add(SHADER_OPCODE opcode, std::initializer_list<SShaderDestinationRegisterToken> d = {},
             std::initializer_list<SOperand> s = {},
             SHADER_COMPARISON comparison = SHADER_COMPARISON_NONE)
    {
        if (!Succeeded(m_Result))
        {
            return;
        }
        CShaderInstruction instruction;
        instruction.Init();
        SShaderOpcodeToken header(0);
        header.SetOpcode(opcode);
        header.SetComparison(comparison);
        instruction.SetHeader(header);
        unsigned int i = 0;
        for (const SShaderDestinationRegisterToken& token : d)
        {
            instruction.SetDestinationRegister(i++, token);
        }
        i = 0;
        for (const SOperand& operand : s)
        {
            instruction.SetSourceRegister(i, operand.token);
            if (operand.vertex >= 0)
            {
                instruction.SetSourceVertexAccessOffset(i, operand.vertex);
            }
            if (operand.token.GetFile() == SHADER_REGISTER_FILE_IMMEDIATE)
            {
                for (unsigned int c = 0; c < operand.token.GetNumber(); ++c)
                {
                    instruction.SetSourceImmediateValue(i, static_cast<SHADER_CHANNEL>(c),
                                                        &operand.immediate[c]);
                }
            }
            ++i;
        }
        m_Result = m_pShader->AddInstruction(instruction);
    }
    void Move(const SShaderDestinationRegisterToken& d, const SOperand& s)
    {
        Add(SHADER_OPCODE_MOV, {d}, {s});
    }

    RETVAL Result() const { return m_Result; }

private:
    CShader* m_pShader;
    RETVAL m_Result = RETVAL_SUCCESS;
};

// Builds one shader: creates it with the capability record's shader version, lets `build`
// declare and write it, compiles it, hands it to the state processor, releases the IR object and
// writes the handle the state processor answered. A failing creation, build or compile is
// returned with nothing handed on and the handle untouched; a refused handle (0 or 0xFFFFFFFF)
// is written too and turns the result into 8.
template <class TShader, class Build>
RETVAL BuildShader(CPublicStateProcessor* sp,
                   unsigned int (CPublicStateProcessor::*create)(TShader*), unsigned int& handle,
                   Build build)
{
    TShader* shader = nullptr;
    RETVAL result = TShader::Create(
        static_cast<SHADER_VERSION_TYPE>(sp->GetCaps().highestShaderVersion), shader);
    if (!Succeeded(result))
    {
        return result;
    }
    result = build(shader);
    if (Succeeded(result))
    {
        result = shader->Compile();
    }
    if (Succeeded(result))
    {
        handle = (sp->*create)(shader);
        if (!CPrivateClearProcessor::IsValidHandle(handle))
        {
            result = CPrivateClearProcessor::OutOfMemory(result);
        }
    }
    TShader::Delete(shader);
    return result;
}
} // namespace ClearShaders
} // namespace GHAL3D
