// CGen4ChannelSerialShaderDecomposerDiscard.cpp: the discards of the channel-serial decomposer.
// A discard removes, pass by pass, the pixels where source 0 compares true with source 1 (or
// is zero or non-zero) from the pass's pixel mask in its payload header register, with the
// discard forms of the channel-serial comparison. A predicated discard first copies the
// predicate's component into F(1, p), then compares into F(0, p) and kills with the
// predicate form: all the flag copies, then all the comparisons, then all the kills.
//
// The kill keeps the pixels whose F(0, p) bit is set or whose predicate does not hold, so
// F(0, p) must mark the pixels that stay: the predicated form compares with the opposite of
// the discard's comparison, as the unpredicated discard forms do inside their own
// conversion. (Comparing with the discard's own comparison would remove, under the
// predicate, exactly the pixels that are to stay.)
#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/shader/CShaderInstruction.h"

namespace GHAL3D
{
namespace
{
constexpr RETVAL kUnsupported = 2;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

SHADER_COMPARISON Opposite(SHADER_COMPARISON comparison)
{
    switch (comparison)
    {
    case SHADER_COMPARISON_GT:
        return SHADER_COMPARISON_LE;
    case SHADER_COMPARISON_EQ:
        return SHADER_COMPARISON_NE;
    case SHADER_COMPARISON_GE:
        return SHADER_COMPARISON_LT;
    case SHADER_COMPARISON_LT:
        return SHADER_COMPARISON_GE;
    case SHADER_COMPARISON_NE:
        return SHADER_COMPARISON_EQ;
    case SHADER_COMPARISON_LE:
        return SHADER_COMPARISON_GT;
    default:
        return comparison;
    }
}

} // namespace

// What one discard compares: the opcodes of its two forms, its comparison, the marks of its
// sources, whether it compares with the immediate 0.
struct CGen4ChannelSerialShaderDecomposer::SDiscard
{
    GEN4_CSIL_OPCODE direct;    // the unpredicated discard form
    GEN4_CSIL_OPCODE predicate; // the plain comparison of the predicated form
    SHADER_COMPARISON comparison;
    bool immediate;
    bool negate[2];
    bool absolute[2];
};

RETVAL CGen4ChannelSerialShaderDecomposer::AppendDiscard(const CShaderInstruction& instruction,
                                                         const SDiscard& d,
                                                         CGen4LIRInstructionList* list)
{
    const CGen4ChannelSerialShaderSymbolTable& t = *m_pCSSymbolTable;
    const bool predicated = instruction.GetHeader().GetPredicateEnable();
    const SShaderSourceRegisterToken predicate = instruction.GetPredicateRegister();
    const unsigned int sources = d.immediate ? 1 : 2;
    // One comparison (discard or plain) of pass p.
    auto compare = [&](unsigned int p)
    {
        CGen4CSComparisonInstruction* in = nullptr;
        RETVAL result = CGen4CSComparisonInstruction::Create(
            Platform(), predicated ? d.predicate : d.direct, GetExecutionSize(), FlowRegs(), in);
        if (!Succeeded(result))
        {
            return result;
        }
        in->SetFlagDestination(0, t.F(0, p));
        for (unsigned int i = 0; i < sources; ++i)
        {
            for (unsigned int k = 0; k < FlowRegs(); ++k)
            {
                in->SetRegSource(i, k, t.S(i, 0, p, k));
            }
            in->SetSourceNegate(i, d.negate[i]);
            in->SetSourceAbsolute(i, d.absolute[i]);
        }
        if (d.immediate)
        {
            in->SetImmSourceValue(0, 0);
        }
        if (!predicated)
        {
            in->SetRegSource(sources, 0, t.PayloadR0(p));
        }
        in->SetComparison(predicated ? Opposite(d.comparison) : d.comparison);
        return list->AddInstruction(in);
    };
    RETVAL result = 1;
    if (!predicated)
    {
        for (unsigned int p = 0; p < FlowPasses() && Succeeded(result); ++p)
        {
            result = compare(p);
        }
        return result;
    }
    const unsigned int k = static_cast<unsigned int>(predicate.GetSwizzle()[0]);
    for (unsigned int p = 0; p < FlowPasses() && Succeeded(result); ++p)
    {
        CGen4CommonDataMovementInstruction* copy = nullptr;
        result = CGen4CommonDataMovementInstruction::Create(
            Platform(), GEN4_COMMONIL_OPCODE_COPYFLAG, GetExecutionSize(), FlowRegs(), copy);
        if (Succeeded(result))
        {
            copy->SetFlagSource(0, t.Predicate(predicate.GetNumber(), k, p));
            copy->SetFlagDestination(0, t.F(1, p));
            result = list->AddInstruction(copy);
        }
    }
    for (unsigned int p = 0; p < FlowPasses() && Succeeded(result); ++p)
    {
        result = compare(p);
    }
    for (unsigned int p = 0; p < FlowPasses() && Succeeded(result); ++p)
    {
        CGen4CSComparisonInstruction* kill = nullptr;
        result = CGen4CSComparisonInstruction::Create(Platform(),
                                                      GEN4_CSIL_OPCODE_DISCARD_KILLPIX_PREDICATED,
                                                      GetExecutionSize(), FlowRegs(), kill);
        if (Succeeded(result))
        {
            kill->SetFlagSource(0, t.F(0, p));
            kill->SetFlagSource(1, t.F(1, p));
            kill->SetRegSource(0, 0, t.PayloadR0(p));
            kill->SetRegDestination(0, 0, t.D(0, 0, p, 0));
            kill->SetPredicateInverse(predicate.GetNegateEnable());
            result = list->AddInstruction(kill);
        }
    }
    return result;
}

RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeUnaryDiscardInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (m_pCSSymbolTable == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    const RETVAL result =
        LoadSourceRegister(g_cInitGen4LIRInstructionFlags, instruction, 0, 0, list);
    if (!Succeeded(result))
    {
        return result;
    }
    const SHADER_CONDITIONAL conditional = instruction.GetHeader().GetConditional();
    if (conditional != SHADER_CONDITIONAL_ZERO && conditional != SHADER_CONDITIONAL_NONZERO)
    {
        return kUnsupported;
    }
    const SShaderSourceRegisterToken source = instruction.GetSourceRegister(0);
    const SDiscard d{GEN4_CSIL_OPCODE_DISCARD_UCMP_I,
                     GEN4_CSIL_OPCODE_UCMP_I,
                     conditional == SHADER_CONDITIONAL_ZERO ? SHADER_COMPARISON_EQ
                                                            : SHADER_COMPARISON_NE,
                     true,
                     {source.GetNegateEnable(), false},
                     {source.GetAbsoluteEnable(), false}};
    return AppendDiscard(instruction, d, list);
}

RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeBinaryDiscardInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (m_pCSSymbolTable == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    bool negate[2] = {false, false};
    bool absolute[2] = {false, false};
    const RETVAL result = LoadComparedSources(instruction, false, negate, absolute, list);
    if (!Succeeded(result))
    {
        return result;
    }
    const SHADER_COMPARISON comparison = instruction.GetHeader().GetComparison();
    const unsigned int opcode = instruction.GetHeader().GetOpcode();
    if (comparison > SHADER_COMPARISON_LE ||
        (opcode != SHADER_OPCODE_DISCARD_FCMP && opcode != SHADER_OPCODE_DISCARD_ICMP &&
         opcode != SHADER_OPCODE_DISCARD_UCMP))
    {
        return kUnsupported;
    }
    const unsigned int kind = opcode - SHADER_OPCODE_DISCARD_FCMP;
    const SDiscard d{
        static_cast<GEN4_CSIL_OPCODE>(GEN4_CSIL_OPCODE_DISCARD_FCMP + kind),
        static_cast<GEN4_CSIL_OPCODE>(GEN4_CSIL_OPCODE_FCMP + (kind == 0 ? 0 : kind + 1)),
        comparison,
        false,
        {negate[0], negate[1]},
        {absolute[0], absolute[1]}};
    return AppendDiscard(instruction, d, list);
}
} // namespace GHAL3D
