// CGen4ChannelParallelShaderDecomposerLoops.cpp: the counted for loop and the while loop of the
// channel-parallel decomposer of render-core families 4 and 6 (family 7 inherits them). Both
// test before the first pass and after every pass:
//     head: (for: counter = start; F = counter < end | while: F = value != 0)
//           LOOP; BREAK_F to B unless the loop runs; label L
//     tail: label C; (for: counter += step; F = counter < end | while: F = value != 0)
//           ENDLOOP_F to L while the loop runs; label B
// so an IR continue lands on the tail's test and an IR break behind the back jump. The counter
// lives in the for instruction's destination, in the highest channel of its write mask; the
// start, end and step keep their negate and absolute modifiers.
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelArithmeticFrame.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"

namespace GHAL3D
{
using namespace cparith;

namespace
{
// The tail's loads, add, store and comparison run whatever the channel mask.
const SGen4LIRInstructionFlags kTailFlags(SGen4LIRInstructionFlags::NO_CMASK);

// The selector of the highest channel the write mask enables in all four places (the identity
// for an empty mask).
SShaderSwizzle CounterSwizzle(SShaderWriteMask mask)
{
    unsigned int swizzle = kIdentitySwizzle;
    for (unsigned int c = 0; c < 4; ++c)
    {
        if (((mask.m_value >> c) & 1) != 0)
        {
            swizzle = c * 0x55;
        }
    }
    return SShaderSwizzle(static_cast<unsigned char>(swizzle));
}

// 1 or 2: the loop runs while the value is zero (1) or not zero (2); false for 0 and 3.
bool Conditional(const CShaderInstruction& instruction, unsigned int& conditional)
{
    conditional = instruction.GetHeader().GetConditional();
    return conditional == 1 || conditional == 2;
}

bool IsPredicateSource(const CShaderInstruction& instruction)
{
    return instruction.GetSourceRegister(0).GetFile() == SHADER_REGISTER_FILE_PREDICATE;
}

// One loop handler's emitting steps, on the for or while instruction that opened the loop.
class CLoop
{
public:
    CLoop(CGen4_5ChannelParallelShaderDecomposer& cp, const CShaderInstruction& opening,
          CGen4LIRInstructionList& list)
        : m_cp(cp), m_table(*cp.ChannelParallelSymbolTable()), m_in(opening), m_list(list),
          m_Mask(opening.GetDestinationRegister(0).GetWriteMask()),
          m_Counter(CounterSwizzle(m_Mask))
    {
    }

    RETVAL Append(CGen4LIRInstruction* instruction) const
    {
        return m_list.AddInstruction(instruction);
    }
    RETVAL LoadSource(const SGen4LIRInstructionFlags& flags, unsigned int i,
                      SShaderWriteMask mask) const
    {
        return m_cp.LoadSourceRegister(flags, m_in, i, mask, &m_list);
    }
    RETVAL LoadCounter(const SGen4LIRInstructionFlags& flags) const
    {
        return m_cp.LoadDestinationRegister(flags, m_in, 0, &m_list);
    }
    RETVAL StoreCounter(const SGen4LIRInstructionFlags& flags) const
    {
        return m_cp.StoreDestinationRegister(flags, m_in, 0, &m_list,
                                             SShaderWriteMask(kAllChannels));
    }
    unsigned int Source(unsigned int i) const
    {
        return i < m_table.GetNumCPScratchSources() ? m_table.S(i, 0) : 0;
    }
    SShaderWriteMask Mask() const { return m_Mask; }

    // An R-part ALU instruction into the counter D(0) under the write mask, source 0 from
    // `source0` through `swizzle0`.
    RETVAL CounterAlu(GEN4_CPIL_OPCODE opcode, const SGen4LIRInstructionFlags& flags,
                      unsigned int row0, SShaderSwizzle swizzle0,
                      CGen4CPALUInstruction*& out) const
    {
        const unsigned int parts = m_table.GetRegSize();
        const RETVAL result = CGen4CPALUInstruction::Create(m_cp.Platform(), opcode,
                                                            m_cp.GetExecutionSize(), parts, false,
                                                            out);
        if (!Succeeded(result))
        {
            return result;
        }
        for (unsigned int k = 0; k < parts && k < out->GetDestinationRegSize(0); ++k)
        {
            out->SetRegDestination(0, k, m_table.D(0, k));
        }
        for (unsigned int k = 0; k < parts && k < out->GetSourceRegSize(0); ++k)
        {
            out->SetRegSource(0, k, row0 == kDestinationRow ? m_table.D(0, k)
                                    : row0 < m_table.GetNumCPScratchSources()
                                        ? m_table.S(row0, k)
                                        : 0);
        }
        out->SetRegSourceSwizzle(0, swizzle0);
        out->SetRegDestinationWriteMask(0, m_Mask);
        out->SetFlags(flags);
        return result;
    }
    // IR source i's register (all parts), swizzle and modifiers on ALU source k.
    void SetSource(CGen4CPALUInstruction& alu, unsigned int k, unsigned int i) const
    {
        const SShaderSourceRegisterToken& source = m_in.GetSourceRegister(i);
        for (unsigned int p = 0; p < m_table.GetRegSize() && p < alu.GetSourceRegSize(k); ++p)
        {
            alu.SetRegSource(k, p, i < m_table.GetNumCPScratchSources() ? m_table.S(i, p) : 0);
        }
        alu.SetRegSourceSwizzle(k, source.GetSwizzle());
        alu.SetSourceNegate(k, source.GetNegateEnable());
        alu.SetSourceAbsolute(k, source.GetAbsoluteEnable());
    }

    // F(0) <- counter < end (the end with its swizzle and modifiers).
    RETVAL CompareCounter(const SGen4LIRInstructionFlags& flags) const
    {
        CGen4CPComparisonInstruction* compare = nullptr;
        RETVAL result = CGen4CPComparisonInstruction::Create(
            m_cp.Platform(), GEN4_CPIL_OPCODE_ICMP, m_cp.GetExecutionSize(), compare);
        if (!Succeeded(result))
        {
            return result;
        }
        const SShaderSourceRegisterToken& end = m_in.GetSourceRegister(1);
        compare->SetComparison(SHADER_COMPARISON_LT);
        compare->SetFlagDestination(0, m_table.F(0));
        compare->SetRegSource(0, 0, m_table.D(0, 0));
        compare->SetRegSourceSwizzle(0, m_Counter);
        compare->SetRegSource(1, 0, Source(1));
        compare->SetRegSourceSwizzle(1, end.GetSwizzle());
        compare->SetSourceNegate(1, end.GetNegateEnable());
        compare->SetSourceAbsolute(1, end.GetAbsoluteEnable());
        compare->SetFlags(flags);
        return Append(compare);
    }

    // The while condition into F(0): the predicate register copied, or value != 0.
    RETVAL Condition(const SGen4LIRInstructionFlags& flags) const
    {
        if (IsPredicateSource(m_in))
        {
            return m_cp.LoadPredicateSourceRegister(g_cInitGen4LIRInstructionFlags, m_in, 0,
                                                    &m_list);
        }
        RETVAL result = LoadSource(g_cInitGen4LIRInstructionFlags, 0,
                                   SShaderWriteMask(kAllChannels));
        if (!Succeeded(result))
        {
            return result;
        }
        CGen4CPComparisonInstruction* compare = nullptr;
        result = CGen4CPComparisonInstruction::Create(m_cp.Platform(), GEN4_CPIL_OPCODE_ICMP_I,
                                                      m_cp.GetExecutionSize(), compare);
        if (!Succeeded(result))
        {
            return result;
        }
        compare->SetComparison(SHADER_COMPARISON_NE);
        compare->SetFlagDestination(0, m_table.F(0));
        compare->SetRegSource(0, 0, Source(0));
        compare->SetRegSourceSwizzle(0, m_in.GetSourceRegister(0).GetSwizzle());
        compare->SetImmSourceValue(0, 0);
        compare->SetFlags(flags);
        return Append(compare);
    }
    // The swizzle the jumps read F(0) through: a predicate source's own, else the identity.
    SShaderSwizzle ConditionSwizzle() const
    {
        return IsPredicateSource(m_in) ? m_in.GetSourceRegister(0).GetSwizzle() : SShaderSwizzle();
    }

    // A flow-control instruction of R parts; a jump reads F(0) through `swizzle`, inverted when
    // `inverse`, to `label`.
    RETVAL Flow(GEN4_COMMONIL_OPCODE opcode, bool jump, unsigned int label, bool inverse,
                SShaderSwizzle swizzle) const
    {
        CGen4CommonFlowControlInstruction* flow = nullptr;
        const RETVAL result = CGen4CommonFlowControlInstruction::Create(
            m_cp.Platform(), opcode, m_cp.GetExecutionSize(), m_table.GetRegSize(), flow);
        if (!Succeeded(result))
        {
            return result;
        }
        if (jump)
        {
            flow->SetFlagSource(0, m_table.F(0));
            flow->SetFlagSourceSwizzle(0, swizzle);
            flow->SetPredicateInverse(inverse);
            flow->SetImmSourceValue(0, label);
        }
        return Append(flow);
    }
    SShaderSwizzle Counter() const { return m_Counter; }

private:
    CGen4_5ChannelParallelShaderDecomposer& m_cp;
    const CGen4ChannelParallelShaderSymbolTable& m_table;
    const CShaderInstruction& m_in;
    CGen4LIRInstructionList& m_list;
    SShaderWriteMask m_Mask;
    SShaderSwizzle m_Counter;
};
} // namespace

RETVAL CGen4_5ChannelParallelShaderDecomposer::DecomposeForFlowControlInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || ChannelParallelSymbolTable() == nullptr)
    {
        return kUnsupported;
    }
    const CLoop l(*this, instruction, *list);
    const SShaderSourceRegisterToken& start = instruction.GetSourceRegister(0);
    RETVAL result = l.LoadCounter(g_cInitGen4LIRInstructionFlags);
    if (Succeeded(result))
    {
        result = l.LoadSource(g_cInitGen4LIRInstructionFlags, 0, l.Mask());
    }
    if (Succeeded(result))
    {
        result = l.LoadSource(g_cInitGen4LIRInstructionFlags, 1, l.Mask());
    }
    // counter = start: a modified start through an integer move that applies its modifiers,
    // a plain one through the float move, which copies the bits.
    if (Succeeded(result))
    {
        const bool modified = start.GetNegateEnable() || start.GetAbsoluteEnable();
        CGen4CPALUInstruction* move = nullptr;
        result = l.CounterAlu(modified ? GEN4_CPIL_OPCODE_MOV : GEN4_CPIL_OPCODE_FMOV,
                              g_cInitGen4LIRInstructionFlags, 0, start.GetSwizzle(), move);
        if (Succeeded(result))
        {
            move->SetSourceNegate(0, start.GetNegateEnable());
            move->SetSourceAbsolute(0, start.GetAbsoluteEnable());
            result = l.Append(move);
        }
    }
    if (Succeeded(result))
    {
        result = l.StoreCounter(g_cInitGen4LIRInstructionFlags);
    }
    if (Succeeded(result))
    {
        result = l.CompareCounter(g_cInitGen4LIRInstructionFlags);
    }
    if (Succeeded(result))
    {
        result = PushLoopLabels();
    }
    if (Succeeded(result))
    {
        result = l.Flow(GEN4_COMMONIL_OPCODE_LOOP, false, 0, false, SShaderSwizzle());
    }
    // Skip the loop when the counter does not start below the end.
    if (Succeeded(result))
    {
        result = l.Flow(GEN4_COMMONIL_OPCODE_BREAK_F, true, GetBreakLabel(), true,
                        SShaderSwizzle());
    }
    return Succeeded(result) ? AppendLabel(GetLoopLabel(), list) : result;
}

RETVAL CGen4_5ChannelParallelShaderDecomposer::DecomposeEndForFlowControlInstruction(
    const CShaderInstruction&, const CShaderInstruction& opening, CGen4LIRInstructionList* list)
{
    if (list == nullptr || ChannelParallelSymbolTable() == nullptr)
    {
        return kUnsupported;
    }
    const CLoop l(*this, opening, *list);
    RETVAL result = AppendLabel(GetContinueLabel(), list);
    if (Succeeded(result))
    {
        result = l.LoadCounter(kTailFlags);
    }
    if (Succeeded(result))
    {
        result = l.LoadSource(kTailFlags, 1, l.Mask());
    }
    if (Succeeded(result))
    {
        result = l.LoadSource(kTailFlags, 2, l.Mask());
    }
    // counter += step.
    if (Succeeded(result))
    {
        CGen4CPALUInstruction* add = nullptr;
        result = l.CounterAlu(GEN4_CPIL_OPCODE_ADD, kTailFlags, kDestinationRow, l.Counter(), add);
        if (Succeeded(result))
        {
            l.SetSource(*add, 1, 2);
            result = l.Append(add);
        }
    }
    if (Succeeded(result))
    {
        result = l.StoreCounter(kTailFlags);
    }
    if (Succeeded(result))
    {
        result = l.CompareCounter(kTailFlags);
    }
    // Back to the loop label while the counter is below the end.
    if (Succeeded(result))
    {
        result = l.Flow(GEN4_COMMONIL_OPCODE_ENDLOOP_F, true, GetLoopLabel(), false,
                        SShaderSwizzle());
    }
    if (Succeeded(result))
    {
        result = AppendLabel(GetBreakLabel(), list);
    }
    return Succeeded(result) ? PopLoopLabels() : result;
}

RETVAL CGen4_5ChannelParallelShaderDecomposer::DecomposeWhileFlowControlInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    unsigned int conditional = 0;
    if (!Conditional(instruction, conditional) || list == nullptr ||
        ChannelParallelSymbolTable() == nullptr)
    {
        return kUnsupported;
    }
    const CLoop l(*this, instruction, *list);
    RETVAL result = PushLoopLabels();
    if (Succeeded(result))
    {
        result = l.Condition(g_cInitGen4LIRInstructionFlags);
    }
    if (Succeeded(result))
    {
        result = l.Flow(GEN4_COMMONIL_OPCODE_LOOP, false, 0, false, SShaderSwizzle());
    }
    // Out where the value is not zero when the loop runs while it is zero, and the other way.
    if (Succeeded(result))
    {
        result = l.Flow(GEN4_COMMONIL_OPCODE_BREAK_F, true, GetBreakLabel(), conditional != 1,
                        l.ConditionSwizzle());
    }
    return Succeeded(result) ? AppendLabel(GetLoopLabel(), list) : result;
}

RETVAL CGen4_5ChannelParallelShaderDecomposer::DecomposeEndWhileFlowControlInstruction(
    const CShaderInstruction&, const CShaderInstruction& opening, CGen4LIRInstructionList* list)
{
    unsigned int conditional = 0;
    if (!Conditional(opening, conditional) || list == nullptr ||
        ChannelParallelSymbolTable() == nullptr)
    {
        return kUnsupported; // the labels stay pushed
    }
    const CLoop l(*this, opening, *list);
    RETVAL result = AppendLabel(GetContinueLabel(), list);
    if (Succeeded(result))
    {
        result = l.Condition(kTailFlags);
    }
    if (Succeeded(result))
    {
        result = l.Flow(GEN4_COMMONIL_OPCODE_ENDLOOP_F, true, GetLoopLabel(), conditional == 1,
                        l.ConditionSwizzle());
    }
    if (Succeeded(result))
    {
        result = AppendLabel(GetBreakLabel(), list);
    }
    return Succeeded(result) ? PopLoopLabels() : result;
}
} // namespace GHAL3D
