// CPixelShader.cpp: pixel-stage declarations, analysis and render-target computation.
#include "GHAL3D/shader/CPixelShader.h"

namespace GHAL3D
{
// Adds the pixel-stage rules to the shared shader object: it filters input and output
// declarations, makes unordered-access views and outputs compete for the same binding slots, and
// derives the render targets. Declarations come first and leave flags behind; ParseInstruction
// then notes saturation and discards, and PostCompile turns the output set into the render-target
// arrays. Overrides that accept a call hand it on to the CShader version, which does the storing.
// Initialize must precede the declarations because it creates the register sets; it stops at the
// first result whose low bit is clear.
RETVAL CPixelShader::Initialize()
{
    RETVAL result = CShader::Initialize();
    if ((result & 1) == 0)
    {
        return result;
    }
    result = CShaderInputDecl::Create(kInputRegisters, m_inputDecls);
    if ((result & 1) == 0)
    {
        return result;
    }
    return CShaderOutputDecl::Create(kOutputRegisters, m_outputDecls);
}

void CPixelShader::DeclareInput(unsigned int reg, SHADER_USAGE usage, unsigned int usageIndex,
                                SHADER_MASK mask, SHADER_INTERPOLATION_MODE mode)
{
    const bool defaultMode = mode == SHADER_INTERPOLATION_MODE_DEFAULT;
    switch (usage)
    {
    case SHADER_USAGE_POSITION:
        m_declaresInputPosition = true;
        break;
    case SHADER_USAGE_TEXTURE_COORDINATE:
        // The interpolation flags only accumulate: a later input with another mode does not clear
        // what an earlier one set.
        m_usesDefaultTextureCoordinateInterpolation =
            m_usesDefaultTextureCoordinateInterpolation || defaultMode;
        break;
    case SHADER_USAGE_COLOR:
    case SHADER_USAGE_BACK_COLOR:
        m_usesDefaultColorInterpolation = m_usesDefaultColorInterpolation || defaultMode;
        break;
    case SHADER_USAGE_SECONDARY_COLOR:
    case SHADER_USAGE_BACK_SECONDARY_COLOR:
        // The secondary colour carries the fog in w.
        if (defaultMode && (mask & SHADER_MASK_XYZ) != 0)
        {
            m_usesDefaultColorInterpolation = true;
        }
        if (defaultMode && (mask & SHADER_MASK_W) != 0)
        {
            m_usesDefaultFogInterpolation = true;
        }
        break;
    case SHADER_USAGE_FOG:
        m_usesDefaultFogInterpolation = m_usesDefaultFogInterpolation || defaultMode;
        break;
    case SHADER_USAGE_PRIMITIVE_ID:
        m_declaresInputPrimitiveId = true;
        break;
    case SHADER_USAGE_SAMPLE_INDEX:
        m_declaresInputSampleIndex = true;
        break;
    case SHADER_USAGE_24:
    case SHADER_USAGE_26:
        // Returning here skips the base call too, so the register stays undeclared.
        return;
    default:
        if (usage >= SHADER_USAGE_OUTPUT_MASK)
        {
            return;
        }
        break;
    }
    // The qualified call is needed: an unqualified three-argument call would dispatch to the
    // override below, which calls this method again without end.
    CShader::DeclareInput(reg, usage, mask);
    if (m_inputDecls == nullptr)
    {
        return;
    }
    // The base call has already declared the register and given the masked channels their usage;
    // the mode is kept per register, the usage index per channel.
    m_inputDecls->SetInterpolationMode(reg, mode);
    for (unsigned int c = 0; c < 4; ++c)
    {
        if ((mask >> c) & 1u)
        {
            m_inputDecls->SetUsageIndex(reg, static_cast<SHADER_CHANNEL>(c), usageIndex);
        }
    }
}

void CPixelShader::DeclareInput(unsigned int reg, SHADER_USAGE usage, SHADER_MASK mask)
{
    DeclareInput(reg, usage, 0, mask, SHADER_INTERPOLATION_MODE_DEFAULT);
}

void CPixelShader::DeclareOutput(unsigned int reg, SHADER_USAGE usage, unsigned int usageIndex,
                                 SHADER_MASK mask)
{
    switch (usage)
    {
    case SHADER_USAGE_COLOR:
        break;
    case SHADER_USAGE_DEPTH:
        m_computesDepth = true;
        break;
    case SHADER_USAGE_OUTPUT_MASK:
        m_hasOutputMask = true;
        // An output mask counts as depth output as well, so ComputesDepth is true for a shader
        // that declares only the mask.
        m_computesDepth = true;
        break;
    default:
        return;
    }
    // With views at slots 3 and 5, outputs 0 to 2 are accepted and 3 upwards are dropped. The
    // count is tested first so that the minimum of an empty view set cannot block an output.
    if (m_uavDecls != nullptr && m_uavDecls->GetCount() > 0 && reg >= m_uavDecls->GetMinNumber())
    {
        return;
    }
    CShader::DeclareOutput(reg, usage, usageIndex, mask);
}

bool CPixelShader::HasFreeBindingSlot() const
{
    if (m_uavDecls == nullptr)
    {
        return false;
    }
    const unsigned int outputs = m_outputDecls != nullptr ? m_outputDecls->GetCount() : 0;
    // The sum is taken in 64 bits so it cannot wrap. Five views and two outputs leave a slot free;
    // five and three make 8 and do not.
    return uint64_t(m_uavDecls->GetCount()) + outputs < kBindingSlots;
}

void CPixelShader::DeclareUAVTyped(unsigned int slot, SHADER_RESOURCE_TYPE type,
                                   SHADER_RESOURCE_RETURN_TYPE returnType, bool coherent)
{
    if (!HasFreeBindingSlot())
    {
        return;
    }
    // With outputs 0 to 2 declared, slot 3 is the lowest a typed view may take. Without outputs
    // there is no lower bound.
    if (m_outputDecls != nullptr && m_outputDecls->GetCount() > 0 &&
        slot <= m_outputDecls->GetMaxNumber())
    {
        return;
    }
    CShader::DeclareUAVTyped(slot, type, returnType, coherent);
}

void CPixelShader::DeclareUAVRaw(unsigned int slot, bool coherent)
{
    if (HasFreeBindingSlot())
    {
        CShader::DeclareUAVRaw(slot, coherent);
    }
}

void CPixelShader::DeclareUAVStructured(unsigned int slot, unsigned int stride, bool coherent)
{
    if (HasFreeBindingSlot())
    {
        CShader::DeclareUAVStructured(slot, stride, coherent);
    }
}

RETVAL CPixelShader::ValidateShader()
{
    const RETVAL result = CShader::ValidateShader();
    // Only a successful base result is replaced; a failure keeps its own code.
    if ((result & 1) != 0 && static_cast<uint32_t>(GetVersion()) >= 4)
    {
        return 2;
    }
    return result;
}

RETVAL CPixelShader::ParseInstruction(const CShaderInstruction& instruction)
{
    const SHADER_OPCODE op = instruction.GetHeader().GetOpcode();
    if (op == SHADER_OPCODE_MOV)
    {
        const SShaderDestinationRegisterToken& destination = instruction.GetDestinationRegister(0);
        const unsigned int n = destination.GetNumber();
        if (destination.GetFile() == SHADER_REGISTER_FILE_OUTPUT && n < kOutputRegisters)
        {
            // Each MOV to an output overwrites the flag, so the last one in list order decides; a
            // partial write mask stores false even when it saturates.
            m_outputSaturate[n] =
                destination.GetSaturateEnable() && destination.GetWriteMask().m_value == 0xFu;
        }
    }
    else if (op >= SHADER_OPCODE_DISCARD_FCMP && op <= SHADER_OPCODE_DISCARD)
    {
        // The test is a range over enumerator values, so an opcode inserted between the two bounds
        // would count as a discard.
        m_killsPixel = true;
    }
    return CShader::ParseInstruction(instruction);
}

RETVAL CPixelShader::PostCompile()
{
    // Count and arrays are rebuilt from scratch, so a second run does not add to the first.
    m_renderTargetCount = 0;
    if (m_outputDecls != nullptr)
    {
        for (unsigned int n = 0; n < kOutputRegisters; ++n)
        {
            m_renderTargetActive[n] = false;
            m_renderTargetUsageIndex[n] = 0;
            if (m_outputDecls->IsDeclared(n))
            {
                const unsigned int mask = m_outputDecls->GetMask(n);
                bool color = false;
                unsigned int usageIndex = 0;
                for (unsigned int c = 0; c < 4; ++c)
                {
                    const SHADER_CHANNEL channel = static_cast<SHADER_CHANNEL>(c);
                    if (((mask >> c) & 1u) &&
                        m_outputDecls->GetUsage(n, channel) == SHADER_USAGE_COLOR)
                    {
                        color = true;
                        // If colour channels of one register carry different usage indices, the
                        // highest channel wins.
                        usageIndex = m_outputDecls->GetUsageIndex(n, channel);
                    }
                }
                // Colour index 7 is the last one accepted; with 8 the output stays inactive, keeps
                // index 0 and is not counted.
                if (color && usageIndex <= 7)
                {
                    m_renderTargetActive[n] = true;
                    m_renderTargetUsageIndex[n] = usageIndex;
                    ++m_renderTargetCount;
                }
            }
            // The flag reflects the last MOV in list order, which under flow control need not be
            // the one that runs.
            if (HasFlowControl())
            {
                m_outputSaturate[n] = false;
            }
        }
    }
    // Runs last so that the loop above reads the output set before the base compresses it.
    return CShader::PostCompile();
}
} // namespace GHAL3D
