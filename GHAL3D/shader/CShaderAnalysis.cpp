// CShaderAnalysis.cpp: instruction intake of a shader and the analysis that gathers the
// shader-wide facts (flow control, predication, emit or cut inside flow control, sampler use,
// indexed temporaries) in one walk over the finished instruction list, and the compaction
// after compilation.
#include "GHAL3D/shader/CShader.h"

namespace GHAL3D
{
// Without an instruction list the result is 2, whose low bit is clear, so a caller testing `result
// & 1` sees a failure and nothing is stored.
RETVAL CShader::AddInstruction(CShaderInstruction& instruction)
{
    if (m_instructionList == nullptr)
    {
        return 2;
    }
    return m_instructionList->AddInstruction(instruction);
}

RETVAL CShader::AddToken(const void* data, unsigned int size)
{
    if (m_instructionList == nullptr)
    {
        return 2;
    }
    return m_instructionList->AddToken(data, size);
}

// Unlike the two writers above, a missing list gives 1 here and leaves `out` as the caller passed
// it, so success alone does not prove that an instruction was read.
RETVAL CShader::GetInstruction(unsigned int i, CShaderInstruction& out) const
{
    if (m_instructionList == nullptr)
    {
        return 1;
    }
    return m_instructionList->GetInstruction(i, out);
}

// Accepts every shader. PreCompile returns this result as its own, both for an empty shader and
// after a complete walk.
RETVAL CShader::ValidateShader()
{
    return 1;
}

RETVAL CShader::ValidateInstruction(const CShaderInstruction&)
{
    return 1;
}

unsigned int CShader::ValidateTessellationInput(SHADER_REGISTER_FILE, unsigned int)
{
    return 0;
}

RETVAL CShader::PreCompile()
{
    // A shader into which nothing was written has no instructions to index: it goes straight
    // to the shader check (indexing an empty list is refused as out of memory).
    if (m_instructionList == nullptr || m_instructionList->GetTokenStream().GetUsedSpace() == 0)
    {
        return ValidateShader();
    }
    // The positions must be found first: the count and the fetches by index below come after it
    // and rely on the list being indexed.
    RETVAL result = m_instructionList->FindInstructionPointers();
    if ((result & 1) == 0)
    {
        return result;
    }
    const unsigned int count = m_instructionList->GetInstructionCount();
    if (count == 0)
    {
        return ValidateShader();
    }
    // One object serves every iteration, so nothing may keep a reference to it or its registers
    // beyond its own turn.
    CShaderInstruction instruction;
    // Fetch, parse and validate are chained through the low bit of `result`. If the fetch returns
    // 8, then 8 & 1 is 0, both later steps are skipped and 8 is returned. Facts gathered from
    // earlier instructions stay in the shader.
    for (unsigned int i = 0; i < count; ++i)
    {
        result = m_instructionList->GetInstruction(i, instruction);
        if ((result & 1) != 0)
        {
            result = ParseInstruction(instruction);
        }
        if ((result & 1) != 0)
        {
            result = ValidateInstruction(instruction);
        }
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    return ValidateShader();
}

// The nesting depths, m_insideFunctionBody and m_callSeen carry over from one call to the next, so
// instructions must arrive once each and in list order. The fact flags and sampler sets are only
// ever added to here; a second walk would start from what the first one left.
RETVAL CShader::ParseInstruction(const CShaderInstruction& instruction)
{
    const SShaderOpcodeToken& header = instruction.GetHeader();
    const SHADER_OPCODE op = header.GetOpcode();

    if (header.GetPredicateEnable())
    {
        m_hasPredication = true;
    }

    if (header.IsFlowControl())
    {
        // A plain return ends the function body but does not count as flow control, so a shader
        // whose only such instruction is its closing return keeps m_hasFlowControl unchanged.
        if (op == SHADER_OPCODE_RET)
        {
            m_insideFunctionBody = false;
        }
        else
        {
            m_hasFlowControl = true;
            switch (op)
            {
            case SHADER_OPCODE_IF_FCMP:
            case SHADER_OPCODE_IF_ICMP:
            case SHADER_OPCODE_IF_UCMP:
            case SHADER_OPCODE_IF:
            case SHADER_OPCODE_SWITCH:
                ++m_conditionalDepth;
                break;
            case SHADER_OPCODE_ENDIF:
            case SHADER_OPCODE_ENDSWITCH:
                // An unbalanced end leaves the depth wrapped, and so non-zero.
                --m_conditionalDepth;
                break;
            case SHADER_OPCODE_LOOP:
            case SHADER_OPCODE_WHILE:
            case SHADER_OPCODE_DO:
            case SHADER_OPCODE_FOR:
                ++m_loopDepth;
                break;
            case SHADER_OPCODE_ENDLOOP:
            case SHADER_OPCODE_ENDWHILE:
            case SHADER_OPCODE_ENDDOC:
            case SHADER_OPCODE_ENDFOR:
                --m_loopDepth;
                break;
            case SHADER_OPCODE_CALL:
            case SHADER_OPCODE_CALLC:
                m_callSeen = true;
                break;
            // A label opens a function body, which lasts until the next return of either kind.
            // Emits and cuts in between count as inside flow control even at depth zero.
            case SHADER_OPCODE_LABEL:
                m_insideFunctionBody = true;
                break;
            case SHADER_OPCODE_RETC:
                m_insideFunctionBody = false;
                break;
            default:
                break;
            }
        }
    }

    if (op == SHADER_OPCODE_CUT || op == SHADER_OPCODE_EMIT || op == SHADER_OPCODE_EMITCUT)
    {
        // Once a call was seen every later emit or cut may run inside a called function.
        if (m_loopDepth != 0 || m_conditionalDepth != 0 || m_insideFunctionBody || m_callSeen)
        {
            m_hasEmitOrCutInsideFlowControl = true;
        }
    }

    // In a sample instruction, source 1 names the resource and source 2 the sampler. The texture
    // type comes from the resource's declaration, not from the instruction.
    if (header.IsSample())
    {
        const CShaderResourceDecl* resources = GetResourceDeclarations();
        const unsigned int r = instruction.GetSourceRegister(1).GetNumber();
        // With no resource declarations the type is taken as 0. The facts that depend only on the
        // opcode are still recorded below.
        const unsigned int type =
            resources != nullptr ? unsigned(resources->GetResourceType(r)) : 0u;
        const unsigned int s = instruction.GetSourceRegister(2).GetNumber();
        // Keeps the sampler number within the range of the bit sets. A sample with a larger number
        // records nothing, not even the bias-or-level flag.
        if (s < kSamplers)
        {
            // The range test relies on the 1D to 3D texture types being consecutive in the
            // enumeration. A sampler used with both a 2D and a cube texture ends up in both sets,
            // and other types mark neither.
            if (type >= SHADER_RESOURCE_TYPE_TEXTURE_1D && type <= SHADER_RESOURCE_TYPE_TEXTURE_3D)
            {
                m_texture1D2D3DSamplers.Set(s);
            }
            else if (type == SHADER_RESOURCE_TYPE_TEXTURE_CUBE ||
                     type == SHADER_RESOURCE_TYPE_TEXTURE_CUBE_ARRAY)
            {
                m_cubeSamplers.Set(s);
            }
            switch (op)
            {
            case SHADER_OPCODE_SAMPLE_B:
            case SHADER_OPCODE_SAMPLE_L:
                m_hasSamplelOrSampleb = true;
                break;
            // Comparison use is recorded separately from the texture kind, so a sampler can be in
            // this set and in a texture set as well.
            case SHADER_OPCODE_SAMPLE_C:
            case SHADER_OPCODE_SAMPLE_S8A:
            case SHADER_OPCODE_SAMPLE_S8B:
            case SHADER_OPCODE_SAMPLE_S8C:
            case SHADER_OPCODE_SAMPLE_C2:
            case SHADER_OPCODE_SAMPLE_S8D:
            case SHADER_OPCODE_SAMPLE_S8E:
                m_comparisonSamplers.Set(s);
                break;
            default:
                break;
            }
        }
    }

    const unsigned int sources = header.GetSourceRegisterCount();
    for (unsigned int i = 0; i < sources; ++i)
    {
        const SShaderSourceRegisterToken& source = instruction.GetSourceRegister(i);
        const bool temp = source.GetFile() == SHADER_REGISTER_FILE_TEMP;
        // Two registers matter here: the operand, which is dynamically indexed if it is a
        // temporary, and the register supplying its address, which may itself be a temporary array
        // element at a constant offset. One operand can therefore set both flags.
        if (source.GetVertexAccessRegisterEnable())
        {
            // The old value is kept in the expression so that a later operand outside the
            // temporary file cannot clear the flag.
            m_hasDynamicallyIndexedTemps = m_hasDynamicallyIndexedTemps || temp;
            const SShaderSourceRegisterToken& access = instruction.GetSourceVertexAccessRegister(i);
            if (access.GetIndirectOffsetEnable() && access.GetFile() == SHADER_REGISTER_FILE_TEMP)
            {
                m_hasStaticallyIndexedTemps = true;
            }
        }
        if (source.GetIndirectRegisterEnable())
        {
            m_hasDynamicallyIndexedTemps = m_hasDynamicallyIndexedTemps || temp;
            const SShaderSourceRegisterToken& indirect = instruction.GetSourceIndirectRegister(i);
            if (indirect.GetIndirectOffsetEnable() &&
                indirect.GetFile() == SHADER_REGISTER_FILE_TEMP)
            {
                m_hasStaticallyIndexedTemps = true;
            }
        }
        // An offset on a temporary counts as static indexing whether or not a register is also
        // used. With both present, both flags are set.
        if (source.GetIndirectOffsetEnable() && temp)
        {
            m_hasStaticallyIndexedTemps = true;
        }
    }

    const unsigned int destinations = header.GetDestinationRegisterCount();
    for (unsigned int i = 0; i < destinations; ++i)
    {
        const SShaderDestinationRegisterToken& destination = instruction.GetDestinationRegister(i);
        const bool temp = destination.GetFile() == SHADER_REGISTER_FILE_TEMP;
        // Destinations follow the source rules without the vertex access case. The address
        // register is read, not written, hence the source token type.
        if (destination.GetIndirectRegisterEnable())
        {
            m_hasDynamicallyIndexedTemps = m_hasDynamicallyIndexedTemps || temp;
            const SShaderSourceRegisterToken& indirect =
                instruction.GetDestinationIndirectRegister(i);
            if (indirect.GetIndirectOffsetEnable() &&
                indirect.GetFile() == SHADER_REGISTER_FILE_TEMP)
            {
                m_hasStaticallyIndexedTemps = true;
            }
        }
        if (destination.GetIndirectOffsetEnable() && temp)
        {
            m_hasStaticallyIndexedTemps = true;
        }
    }
    // Parsing never fails, so in PreCompile only the fetch and ValidateInstruction can stop the
    // walk.
    return 1;
}

RETVAL CShader::PostCompile()
{
    CShaderDecl* sets[] = {m_inputDecls,          m_outputDecls,
                           m_temporaryDecls,      m_indexedTemporaryArrayDecls,
                           m_resourceDecls,       m_uavDecls,
                           m_samplerDecls,        m_constantRegisterDecls,
                           m_constantBufferDecls, m_inputSignatureDecls,
                           m_outputSignatureDecls};
    // Any of the declaration sets may be absent, so each pointer is tested before it is compacted.
    for (CShaderDecl* set : sets)
    {
        if (set != nullptr)
        {
            set->Compress();
        }
    }
    // Only empty containers are released. The function table and the function list are tested
    // independently, so one can go while the other stays.
    if (m_functionTable != nullptr && m_functionTable->GetCount() == 0)
    {
        tSTD::SafeDelete(m_functionTable);
    }
    if (m_functions != nullptr && m_functions->GetSize() == 0)
    {
        tSTD::SafeDelete(m_functions);
    }
    m_isCompiled = true;
    return 1;
}
} // namespace GHAL3D
