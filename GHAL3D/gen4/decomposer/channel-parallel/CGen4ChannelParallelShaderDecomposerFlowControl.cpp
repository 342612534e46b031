// CGen4ChannelParallelShaderDecomposerFlowControl.cpp: the flow control of the channel-parallel
// decomposer that carries a condition (if, continue, break and loop end on a value or the
// predicate, if and break on a comparison) and the counted for and the while loop of render-core
// family 3 with their ends.
//
// Every condition is evaluated into the first flag register F(0), which the one flow-control
// instruction that follows reads. A condition on a value is the comparison "not equal to 0";
// on the predicate register, a copy of the predicate, whose swizzle the flow instruction
// takes. The loops have the base's shape:
//     LOOP; label L; (test; BREAK_F to B) ... label C; ENDLOOP to L; label B
// so a continue lands on the loop end and a break behind it. The for loop keeps its counter in
// its destination and advances it at the top of every pass: it starts at start - step, so that
// the first pass sees start.
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelArithmeticFrame.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"

namespace GHAL3D
{
using namespace cparith;

namespace
{
// The sense of a one-source condition from the conditional field: 1 (zero) tests the inverse of
// "not equal to 0", 2 (not zero) the flag itself; false for 0 and 3.
bool ConditionSense(const CShaderInstruction& instruction, bool& inverse)
{
    const unsigned int conditional = instruction.GetHeader().GetConditional();
    inverse = conditional == 1;
    return conditional == 1 || conditional == 2;
}

bool IsPredicateSource(const CShaderInstruction& instruction, unsigned int i)
{
    return instruction.GetSourceRegister(i).GetFile() == SHADER_REGISTER_FILE_PREDICATE;
}

// The selector of the highest channel the write mask enables in all four places (the identity
// for an empty mask).
SShaderSwizzle ReplicatedCounterSwizzle(SShaderWriteMask mask)
{
    unsigned int swizzle = kIdentitySwizzle;
    const unsigned int replicated[4] = {0x00, 0x55, 0xAA, 0xFF};
    for (unsigned int c = 0; c < 4; ++c)
    {
        if (((mask.m_value >> c) & 1) != 0)
        {
            swizzle = replicated[c];
        }
    }
    return SShaderSwizzle(swizzle);
}
} // namespace

// ----- the steps every form shares -----

namespace cpflow
{
// One handler call's emitting steps.
class CFlow
{
public:
    CFlow(CGen4ChannelParallelShaderDecomposer& cp, const CShaderInstruction& instruction,
          CGen4LIRInstructionList& list)
        : m_cp(cp), m_table(*cp.ChannelParallelSymbolTable()), m_instruction(instruction),
          m_list(list)
    {
    }

    const CGen4ChannelParallelShaderSymbolTable& Table() const { return m_table; }

    RETVAL LoadSource(unsigned int i) const
    {
        return m_cp.LoadSourceRegister(g_cInitGen4LIRInstructionFlags, m_instruction, i,
                                       SShaderWriteMask(kAllChannels), &m_list);
    }
    // S(i, 0), register 0 for a source row the table lacks.
    unsigned int Source(unsigned int i) const
    {
        return i < m_table.GetNumCPScratchSources() ? m_table.S(i, 0) : 0;
    }
    RETVAL Append(CGen4LIRInstruction* instruction) const
    {
        return m_list.AddInstruction(instruction);
    }

    // A comparison into F(0), nothing on it yet.
    RETVAL Compare(GEN4_CPIL_OPCODE opcode, SHADER_COMPARISON comparison,
                   CGen4CPComparisonInstruction*& out) const
    {
        const RETVAL result = CGen4CPComparisonInstruction::Create(m_cp.Platform(), opcode,
                                                                   m_cp.GetExecutionSize(), out);
        if (Succeeded(result))
        {
            out->SetComparison(comparison);
            out->SetFlagDestination(0, m_table.F(0));
        }
        return result;
    }
    // IR source i's swizzle, and its modifiers unless `modifiers` is false or the source load
    // applied them, on comparison source k.
    void SetCompareSource(CGen4CPComparisonInstruction& compare, unsigned int k, unsigned int i,
                          bool modifiers = true) const
    {
        const SShaderSourceRegisterToken& source = m_instruction.GetSourceRegister(i);
        if (modifiers && !m_cp.IsIntegerSourceWorkaroundRequired(m_instruction, i))
        {
            compare.SetSourceNegate(k, source.GetNegateEnable());
            compare.SetSourceAbsolute(k, source.GetAbsoluteEnable());
        }
        compare.SetRegSourceSwizzle(k, source.GetSwizzle());
    }

    // Source 0 as a condition in F(0): the predicate register copied, or the value compared
    // "not equal to 0" (with or without its modifiers).
    RETVAL Condition(bool modifiers) const
    {
        if (IsPredicateSource(m_instruction, 0))
        {
            return m_cp.LoadPredicateSourceRegister(g_cInitGen4LIRInstructionFlags, m_instruction,
                                                    0, &m_list);
        }
        RETVAL result = LoadSource(0);
        if (!Succeeded(result))
        {
            return result;
        }
        CGen4CPComparisonInstruction* compare = nullptr;
        result = Compare(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE, compare);
        if (!Succeeded(result))
        {
            return result;
        }
        compare->SetRegSource(0, 0, Source(0));
        compare->SetImmSourceValue(0, 0);
        SetCompareSource(*compare, 0, 0, modifiers);
        return Append(compare);
    }

    // A flow instruction reading F(0) (register size `size`), to `label` when `labelled`, with
    // the predicate inverted when `inverse`, through the swizzle; appended.
    RETVAL Jump(GEN4_COMMONIL_OPCODE opcode, unsigned int size, bool labelled, unsigned int label,
                bool inverse, SShaderSwizzle swizzle) const
    {
        CGen4CommonFlowControlInstruction* flow = nullptr;
        const RETVAL result = CGen4CommonFlowControlInstruction::Create(
            m_cp.Platform(), opcode, m_cp.GetExecutionSize(), size, flow);
        if (!Succeeded(result))
        {
            return result;
        }
        flow->SetFlagSource(0, m_table.F(0));
        flow->SetFlagSourceSwizzle(0, swizzle);
        flow->SetPredicateInverse(inverse);
        if (labelled)
        {
            flow->SetImmSourceValue(0, label);
        }
        return Append(flow);
    }
    // The swizzle a flow instruction reads its condition through: a predicate source's own,
    // else the identity (the comparison applied the value's swizzle).
    SShaderSwizzle ConditionSwizzle() const
    {
        return IsPredicateSource(m_instruction, 0) ? m_instruction.GetSourceRegister(0).GetSwizzle()
                                                   : SShaderSwizzle();
    }

    // CPIL 56 (one register, not predicated) into D(0, 0) under the destination's write mask.
    RETVAL Add(unsigned int source0, SShaderSwizzle swizzle0, bool negate0, bool absolute0,
               unsigned int i1, bool invertNegate1, CGen4CPALUInstruction*& out) const
    {
        const RETVAL result = CGen4CPALUInstruction::Create(m_cp.Platform(), GEN4_CPIL_OPCODE_ADD,
                                                            m_cp.GetExecutionSize(), 1, false, out);
        if (!Succeeded(result))
        {
            return result;
        }
        const SShaderSourceRegisterToken& s1 = m_instruction.GetSourceRegister(i1);
        out->SetRegDestination(0, 0, m_table.D(0, 0));
        out->SetRegDestinationWriteMask(0, m_instruction.GetDestinationRegister(0).GetWriteMask());
        out->SetRegSource(0, 0, source0);
        out->SetRegSourceSwizzle(0, swizzle0);
        out->SetSourceNegate(0, negate0);
        out->SetSourceAbsolute(0, absolute0);
        out->SetRegSource(1, 0, Source(i1));
        out->SetRegSourceSwizzle(1, s1.GetSwizzle());
        out->SetSourceNegate(1, s1.GetNegateEnable() != invertNegate1);
        out->SetSourceAbsolute(1, s1.GetAbsoluteEnable());
        return result;
    }
    RETVAL LoadCounter() const
    {
        return m_cp.LoadDestinationRegister(g_cInitGen4LIRInstructionFlags, m_instruction, 0,
                                            &m_list);
    }
    RETVAL StoreCounter() const
    {
        return m_cp.StoreDestinationRegister(g_cInitGen4LIRInstructionFlags, m_instruction, 0,
                                             &m_list, SShaderWriteMask(kAllChannels));
    }

private:
    CGen4ChannelParallelShaderDecomposer& m_cp;
    const CGen4ChannelParallelShaderSymbolTable& m_table;
    const CShaderInstruction& m_instruction;
    CGen4LIRInstructionList& m_list;
};
} // namespace cpflow

using cpflow::CFlow;

// If and break on a comparison of sources 0 and 1 (float, signed or unsigned).
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeBinaryFlowControlInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || m_pCPSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CFlow f(*this, instruction, *list);
    RETVAL result = f.LoadSource(0);
    if (Succeeded(result))
    {
        result = f.LoadSource(1);
    }
    GEN4_CPIL_OPCODE opcode = GEN4_CPIL_OPCODE_FCMP;
    const SHADER_OPCODE op = instruction.GetHeader().GetOpcode();
    switch (op)
    {
    case SHADER_OPCODE_IF_FCMP:
    case SHADER_OPCODE_BREAK_FCMP:
        break;
    case SHADER_OPCODE_IF_ICMP:
        opcode = GEN4_CPIL_OPCODE_ICMP;
        break;
    case SHADER_OPCODE_IF_UCMP:
        opcode = GEN4_CPIL_OPCODE_UCMP;
        break;
    default:
        return kUnsupported;
    }
    if (!Succeeded(result))
    {
        return result;
    }
    CGen4CPComparisonInstruction* compare = nullptr;
    result = f.Compare(opcode, instruction.GetHeader().GetComparison(), compare);
    if (!Succeeded(result))
    {
        return result;
    }
    compare->SetRegSource(0, 0, f.Source(0));
    compare->SetRegSource(1, 0, f.Source(1));
    f.SetCompareSource(*compare, 0, 0);
    f.SetCompareSource(*compare, 1, 1);
    result = f.Append(compare);
    if (!Succeeded(result))
    {
        return result;
    }
    return op == SHADER_OPCODE_BREAK_FCMP
               ? f.Jump(GEN4_COMMONIL_OPCODE_BREAK_F, 1, true, GetBreakLabel(), false,
                        SShaderSwizzle())
               : f.Jump(GEN4_COMMONIL_OPCODE_IF_F, 1, false, 0, false, SShaderSwizzle());
}

// If, continue, break and the loop end of a do loop on source 0 passing the conditional field.
// A predicate source other than predicate register 0 is refused (2) by the predicate copy.
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeUnaryFlowControlInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    bool inverse = false;
    if (!ConditionSense(instruction, inverse) || list == nullptr || m_pCPSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CFlow f(*this, instruction, *list);
    RETVAL result = f.Condition(true);
    if (!Succeeded(result))
    {
        return result;
    }
    const SShaderSwizzle swizzle = f.ConditionSwizzle();
    switch (instruction.GetHeader().GetOpcode())
    {
    case SHADER_OPCODE_IF:
        return f.Jump(GEN4_COMMONIL_OPCODE_IF_F, 1, false, 0, inverse, swizzle);
    case SHADER_OPCODE_CONTINUEC:
        return f.Jump(GEN4_COMMONIL_OPCODE_CONTINUE_F, 1, true, GetContinueLabel(), inverse,
                      swizzle);
    case SHADER_OPCODE_BREAKC:
        return f.Jump(GEN4_COMMONIL_OPCODE_BREAK_F, 1, true, GetBreakLabel(), inverse, swizzle);
    case SHADER_OPCODE_ENDDOC:
        // The loop goes round again while the condition does not hold.
        result = AppendLabel(GetContinueLabel(), list);
        if (Succeeded(result))
        {
            result =
                f.Jump(GEN4_COMMONIL_OPCODE_ENDLOOP_F, 1, true, GetLoopLabel(), !inverse, swizzle);
        }
        if (Succeeded(result))
        {
            result = AppendLabel(GetBreakLabel(), list);
        }
        return Succeeded(result) ? PopLoopLabels() : result;
    default:
        return kUnsupported;
    }
}

// for (counter = start; counter < limit; counter += step), on signed integers, the counter
// being the highest channel of the destination's write mask.
RETVAL CGen4_0ChannelParallelShaderDecomposer::DecomposeForFlowControlInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || ChannelParallelSymbolTable() == nullptr)
    {
        return kUnsupported;
    }
    const CFlow f(*this, instruction, *list);
    const CGen4ChannelParallelShaderSymbolTable& t = f.Table();
    const SShaderSwizzle counter =
        ReplicatedCounterSwizzle(instruction.GetDestinationRegister(0).GetWriteMask());
    const SShaderSourceRegisterToken& start = instruction.GetSourceRegister(0);
    // counter := start - step.
    RETVAL result = f.LoadSource(0);
    if (Succeeded(result))
    {
        result = f.LoadSource(2);
    }
    if (Succeeded(result))
    {
        result = f.LoadCounter();
    }
    CGen4CPALUInstruction* add = nullptr;
    if (Succeeded(result))
    {
        result = f.Add(f.Source(0), start.GetSwizzle(), start.GetNegateEnable(),
                       start.GetAbsoluteEnable(), 2, true, add);
    }
    if (Succeeded(result))
    {
        result = f.Append(add);
    }
    if (Succeeded(result))
    {
        result = f.StoreCounter();
    }
    if (Succeeded(result))
    {
        result = OpenLoop(list);
    }
    // counter += step at the top of every pass.
    if (Succeeded(result))
    {
        result = f.LoadCounter();
    }
    if (Succeeded(result))
    {
        result = f.LoadSource(1);
    }
    if (Succeeded(result))
    {
        result = f.LoadSource(2);
    }
    if (Succeeded(result))
    {
        result = f.Add(t.D(0, 0), counter, false, false, 2, false, add);
    }
    if (Succeeded(result))
    {
        result = f.Append(add);
    }
    if (Succeeded(result))
    {
        result = f.StoreCounter();
    }
    // Out unless counter < limit.
    CGen4CPComparisonInstruction* compare = nullptr;
    if (Succeeded(result))
    {
        result = f.Compare(GEN4_CPIL_OPCODE_ICMP, SHADER_COMPARISON_LT, compare);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    compare->SetRegSource(0, 0, t.D(0, 0));
    compare->SetRegSourceSwizzle(0, counter);
    compare->SetRegSource(1, 0, f.Source(1));
    f.SetCompareSource(*compare, 1, 1);
    result = f.Append(compare);
    if (!Succeeded(result))
    {
        return result;
    }
    return f.Jump(GEN4_COMMONIL_OPCODE_BREAK_F, t.GetRegSize(), true, GetBreakLabel(), true,
                  counter);
}

// label C; ENDLOOP to L; label B; the labels popped (the opening instruction is not read).
RETVAL CGen4_0ChannelParallelShaderDecomposer::DecomposeEndForFlowControlInstruction(
    const CShaderInstruction&, const CShaderInstruction&, CGen4LIRInstructionList* list)
{
    if (list == nullptr)
    {
        return kUnsupported;
    }
    RETVAL result = AppendLabel(GetContinueLabel(), list);
    if (Succeeded(result))
    {
        result = AppendFlowControl(GEN4_COMMONIL_OPCODE_ENDLOOP, true, GetLoopLabel(), list);
    }
    if (Succeeded(result))
    {
        result = AppendLabel(GetBreakLabel(), list);
    }
    return Succeeded(result) ? PopLoopLabels() : result;
}

// The labels pushed, LOOP (of the table's register size), the loop label.
RETVAL CGen4_0ChannelParallelShaderDecomposer::OpenLoop(CGen4LIRInstructionList* list)
{
    RETVAL result = PushLoopLabels();
    if (Succeeded(result))
    {
        result = AppendFlowControl(GEN4_COMMONIL_OPCODE_LOOP, false, 0, list);
    }
    return Succeeded(result) ? AppendLabel(GetLoopLabel(), list) : result;
}

// while (source 0 passes the conditional field): the test at the top of every pass.
RETVAL CGen4_0ChannelParallelShaderDecomposer::DecomposeWhileFlowControlInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    bool zero = false;
    if (!ConditionSense(instruction, zero) || list == nullptr ||
        ChannelParallelSymbolTable() == nullptr)
    {
        return kUnsupported;
    }
    const CFlow f(*this, instruction, *list);
    RETVAL result = OpenLoop(list);
    if (Succeeded(result))
    {
        result = f.Condition(false);
    }
    // Out where the value is not zero when the loop runs while it is zero, and the other way.
    return Succeeded(result) ? f.Jump(GEN4_COMMONIL_OPCODE_BREAK_F, f.Table().GetRegSize(), true,
                                      GetBreakLabel(), !zero, f.ConditionSwizzle())
                             : result;
}

RETVAL CGen4_0ChannelParallelShaderDecomposer::DecomposeEndWhileFlowControlInstruction(
    const CShaderInstruction& closing, const CShaderInstruction& opening,
    CGen4LIRInstructionList* list)
{
    return CGen4_0ChannelParallelShaderDecomposer::DecomposeEndForFlowControlInstruction(
        closing, opening, list);
}
} // namespace GHAL3D
