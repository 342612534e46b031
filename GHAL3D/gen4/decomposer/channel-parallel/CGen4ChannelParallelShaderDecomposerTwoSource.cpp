// CGen4ChannelParallelShaderDecomposerTwoSource.cpp: the two-source whole-vector handler of the
// channel-parallel decomposer (arithmetic and bit operations, minimum and maximum, division,
// power, comparisons into a register or the predicate register) and the two forwarders in
// front of it and of the other arithmetic handlers.
//
// Every form works in the arithmetic frame: sources into S(i, 0), the old destination into
// D(0, 0) (or, for a predicate destination, the old predicate into F(0)) when the write is
// partial or predicated, the operation on scratch registers, and the store. Forms whose last
// step must read the comparison flag F(0) (minimum and maximum, the register comparisons)
// build their result unpredicated in a second register and move it under the predicate last,
// after the predicate has been brought into F(0) again.
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelArithmeticFrame.h"

namespace GHAL3D
{
using namespace cparith;

namespace
{
// Workaround-table byte 19 bit 0x10: comparisons of infinities need their source modifiers
// applied by moves before the compare.
constexpr unsigned int kInfinityWaByte = 19;
constexpr unsigned char kInfinityWaMask = 0x10;
constexpr unsigned int kAllOnes = 0xFFFFFFFFu;

enum ETwoSourceForm
{
    FORM_PLAIN,
    FORM_MINMAX,
    FORM_DIVIDE,
    FORM_COMPARE,
};

struct STwoSourceForm
{
    ETwoSourceForm form;
    // The operation (plain), the comparison (minimum/maximum and comparison forms).
    GEN4_CPIL_OPCODE opcode;
    // The select of a minimum/maximum and its comparison.
    GEN4_CPIL_OPCODE select;
    SHADER_COMPARISON comparison;
};

// The form of a two-source IR opcode; false for an opcode the handler does not take.
bool TwoSourceForm(SHADER_OPCODE op, STwoSourceForm& out)
{
    const SHADER_COMPARISON none = SHADER_COMPARISON_NONE;
    switch (op)
    {
    case SHADER_OPCODE_FADD:
        out = {FORM_PLAIN, GEN4_CPIL_OPCODE_FADD, GEN4_CPIL_OPCODE_FADD, none};
        return true;
    case SHADER_OPCODE_FMUL:
        out = {FORM_PLAIN, GEN4_CPIL_OPCODE_FMUL, GEN4_CPIL_OPCODE_FMUL, none};
        return true;
    case SHADER_OPCODE_FPOW:
        out = {FORM_PLAIN, GEN4_CPIL_OPCODE_FPOW, GEN4_CPIL_OPCODE_FPOW, none};
        return true;
    case SHADER_OPCODE_IADD:
        out = {FORM_PLAIN, GEN4_CPIL_OPCODE_ADD, GEN4_CPIL_OPCODE_ADD, none};
        return true;
    case SHADER_OPCODE_AND:
        out = {FORM_PLAIN, GEN4_CPIL_OPCODE_AND, GEN4_CPIL_OPCODE_AND, none};
        return true;
    case SHADER_OPCODE_OR:
        out = {FORM_PLAIN, GEN4_CPIL_OPCODE_OR, GEN4_CPIL_OPCODE_OR, none};
        return true;
    case SHADER_OPCODE_ISHR:
        out = {FORM_PLAIN, GEN4_CPIL_OPCODE_ASR, GEN4_CPIL_OPCODE_ASR, none};
        return true;
    case SHADER_OPCODE_SHL:
        out = {FORM_PLAIN, GEN4_CPIL_OPCODE_SHL, GEN4_CPIL_OPCODE_SHL, none};
        return true;
    case SHADER_OPCODE_USHR:
        out = {FORM_PLAIN, GEN4_CPIL_OPCODE_SHR, GEN4_CPIL_OPCODE_SHR, none};
        return true;
    case SHADER_OPCODE_XOR:
        out = {FORM_PLAIN, GEN4_CPIL_OPCODE_XOR, GEN4_CPIL_OPCODE_XOR, none};
        return true;
    case SHADER_OPCODE_FMAX:
        out = {FORM_MINMAX, GEN4_CPIL_OPCODE_FCMPN, GEN4_CPIL_OPCODE_FSEL, SHADER_COMPARISON_GE};
        return true;
    case SHADER_OPCODE_FMIN:
        out = {FORM_MINMAX, GEN4_CPIL_OPCODE_FCMPN, GEN4_CPIL_OPCODE_FSEL, SHADER_COMPARISON_LT};
        return true;
    case SHADER_OPCODE_IMAX:
        out = {FORM_MINMAX, GEN4_CPIL_OPCODE_ICMP, GEN4_CPIL_OPCODE_SEL, SHADER_COMPARISON_GE};
        return true;
    case SHADER_OPCODE_IMIN:
        out = {FORM_MINMAX, GEN4_CPIL_OPCODE_ICMP, GEN4_CPIL_OPCODE_SEL, SHADER_COMPARISON_LT};
        return true;
    case SHADER_OPCODE_UMAX:
        out = {FORM_MINMAX, GEN4_CPIL_OPCODE_UCMP, GEN4_CPIL_OPCODE_USEL, SHADER_COMPARISON_GE};
        return true;
    case SHADER_OPCODE_UMIN:
        out = {FORM_MINMAX, GEN4_CPIL_OPCODE_UCMP, GEN4_CPIL_OPCODE_USEL, SHADER_COMPARISON_LT};
        return true;
    case SHADER_OPCODE_FDIV:
        out = {FORM_DIVIDE, GEN4_CPIL_OPCODE_FMUL, GEN4_CPIL_OPCODE_FMUL, none};
        return true;
    case SHADER_OPCODE_FCMP:
        out = {FORM_COMPARE, GEN4_CPIL_OPCODE_FCMP, GEN4_CPIL_OPCODE_FCMP, none};
        return true;
    case SHADER_OPCODE_ICMP:
        out = {FORM_COMPARE, GEN4_CPIL_OPCODE_ICMP, GEN4_CPIL_OPCODE_ICMP, none};
        return true;
    case SHADER_OPCODE_UCMP:
        out = {FORM_COMPARE, GEN4_CPIL_OPCODE_UCMP, GEN4_CPIL_OPCODE_UCMP, none};
        return true;
    default:
        return false;
    }
}

// IR source i's swizzle, and its modifiers unless the source load applied them, on comparison
// source k.
void SetCompareSource(const CFrame& a, const CGen4ChannelParallelShaderDecomposer& cp,
                      CGen4CPComparisonInstruction& compare, unsigned int k, unsigned int i)
{
    const SShaderSourceRegisterToken& source = a.Instruction().GetSourceRegister(i);
    if (!cp.IsIntegerSourceWorkaroundRequired(a.Instruction(), i))
    {
        compare.SetSourceNegate(k, source.GetNegateEnable());
        compare.SetSourceAbsolute(k, source.GetAbsoluteEnable());
    }
    compare.SetRegSourceSwizzle(k, source.GetSwizzle());
}

// The last move of a result built unpredicated in `from`: into D(0, 0) under the IR predicate
// and the write mask, after the predicate is back in F(0); no saturate, no partial precision.
RETVAL PredicatedMove(const CFrame& a, GEN4_CPIL_OPCODE opcode, unsigned int from)
{
    RETVAL result = a.PredicateToFlag();
    if (!Succeeded(result))
    {
        return result;
    }
    CGen4CPALUInstruction* move = nullptr;
    result = a.Alu(opcode, 1, true, move);
    if (!Succeeded(result))
    {
        return result;
    }
    move->SetRegDestination(0, 0, a.Table().D(0, 0));
    move->SetRegSource(0, 0, from);
    a.SetPredicate(*move);
    move->SetRegDestinationWriteMask(0, a.Mask());
    return a.Append(move);
}

// The infinity workaround: a float comparison of kind equal, greater or equal, not equal or
// less or equal under workaround bit 0x10 compares sources whose swizzle and modifiers were
// applied in place first. True when the workaround is on.
bool InfinityWorkaround(const CGen4ChannelParallelShaderDecomposer& cp, const CFrame& a,
                        SHADER_OPCODE op)
{
    if (op != SHADER_OPCODE_FCMP || !GhalWaBit(cp.GlobalData(), kInfinityWaByte, kInfinityWaMask))
    {
        return false;
    }
    const SHADER_COMPARISON comparison = a.Instruction().GetHeader().GetComparison();
    return comparison == SHADER_COMPARISON_EQ || comparison == SHADER_COMPARISON_GE ||
           comparison == SHADER_COMPARISON_NE || comparison == SHADER_COMPARISON_LE;
}

RETVAL ApplySourceModifiersInPlace(const CFrame& a)
{
    for (unsigned int i = 0; i < 2; ++i)
    {
        const SShaderSourceRegisterToken& source = a.Instruction().GetSourceRegister(i);
        if (!source.GetNegateEnable() && !source.GetAbsoluteEnable() &&
            source.GetSwizzle().m_value == kIdentitySwizzle)
        {
            continue;
        }
        CGen4CPALUInstruction* move = nullptr;
        RETVAL result = a.Alu(GEN4_CPIL_OPCODE_FMOV, 1, false, move);
        if (!Succeeded(result))
        {
            return result;
        }
        move->SetRegDestination(0, 0, a.Source(i));
        move->SetRegSource(0, 0, a.Source(i));
        move->SetRegSourceSwizzle(0, source.GetSwizzle());
        move->SetSourceAbsolute(0, source.GetAbsoluteEnable());
        move->SetSourceNegate(0, source.GetNegateEnable());
        result = a.Append(move);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return 1;
}
} // namespace

RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeMathInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    switch (instruction.GetHeader().GetOpcode())
    {
    case SHADER_OPCODE_FACOS:
    case SHADER_OPCODE_FASIN:
    case SHADER_OPCODE_FATAN:
        return DecomposeInvTrigSIMDInstruction(instruction, list);
    case SHADER_OPCODE_FCOS:
    case SHADER_OPCODE_FEXP2:
    case SHADER_OPCODE_FEXP:
    case SHADER_OPCODE_FLOG2:
    case SHADER_OPCODE_FLOG:
    case SHADER_OPCODE_FRCP:
    case SHADER_OPCODE_FRSQ:
    case SHADER_OPCODE_FSIN:
    case SHADER_OPCODE_FSQRT:
        return DecomposeUnarySIMDInstruction(instruction, list);
    case SHADER_OPCODE_FPOW:
        return DecomposeBinarySIMDInstruction(instruction, list);
    case SHADER_OPCODE_FSINCOS:
        return DecomposeFSINCOSInstruction(instruction, list);
    case SHADER_OPCODE_FSINCOS2:
        return DecomposeUnaryTwoLValueInstruction(instruction, list);
    case SHADER_OPCODE_FTAN:
        return DecomposeUnaryFTANInstruction(instruction, list);
    case SHADER_OPCODE_IDIV:
    case SHADER_OPCODE_UDIV:
        return DecomposeBinaryTwoLValueInstruction(instruction, list);
    default:
        return kUnsupported;
    }
}

RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeMinMaxInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    return DecomposeBinarySIMDInstruction(instruction, list);
}

// The maximum keeps source 0 where source 0 >= source 1 and the minimum where source 0 <
// source 1 (the float forms with the NaN-aware compare, so that a NaN loses to a number).
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeBinarySIMDInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || m_pCPSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const SHADER_OPCODE op = instruction.GetHeader().GetOpcode();
    const CFrame a(*this, instruction, *list);
    const CGen4ChannelParallelShaderSymbolTable& t = a.Table();
    const bool predicateDestination =
        instruction.GetDestinationRegister(0).GetFile() == SHADER_REGISTER_FILE_PREDICATE;
    RETVAL result = a.LoadSource(0, a.Mask());
    if (Succeeded(result))
    {
        result = a.LoadSource(1, a.Mask());
    }
    if (Succeeded(result) && a.Partial())
    {
        result = predicateDestination ? a.PredicateToFlag() : a.LoadDestination(0);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    STwoSourceForm form = {FORM_PLAIN, GEN4_CPIL_OPCODE_FADD, GEN4_CPIL_OPCODE_FADD,
                           SHADER_COMPARISON_NONE};
    if (!TwoSourceForm(op, form))
    {
        // An opcode of no form still brings the predicate in, as the forms that take it do.
        result = a.Predicated() ? a.PredicateToFlag() : 1;
        return Succeeded(result) ? kUnsupported : result;
    }
    const unsigned int parts = a.Parts();
    const bool power = op == SHADER_OPCODE_FPOW;
    if (power && parts == 2)
    {
        result = a.Join();
        if (!Succeeded(result))
        {
            return result;
        }
    }
    const bool workaround = InfinityWorkaround(*this, a, op);
    if (workaround)
    {
        result = ApplySourceModifiersInPlace(a);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    const bool store = !predicateDestination;

    if (form.form == FORM_COMPARE)
    {
        // A predicated comparison into the predicate register merges through registers: the
        // old predicate (in F(0) now) as a mask in D(0, 0), the comparison's mask moved over it
        // under the IR predicate, and the flag made of the merged mask again. A comparison
        // alone would write every channel of the mask, whatever the predicate.
        const bool merge = predicateDestination && a.Predicated();
        if (merge)
        {
            result = a.MoveImmediate(t.D(0, 0), kZero, -1);
            if (Succeeded(result))
            {
                result = a.MoveImmediate(t.D(0, 0), kAllOnes, 0);
            }
            if (!Succeeded(result))
            {
                return result;
            }
        }
        CGen4CPComparisonInstruction* compare = nullptr;
        result = a.Compare(form.opcode, instruction.GetHeader().GetComparison(), 0, compare);
        if (!Succeeded(result))
        {
            return result;
        }
        compare->SetPartialPrecisionEnable(false);
        if (predicateDestination && !merge)
        {
            compare->SetFlagDestinationWriteMask(0, a.Mask());
        }
        compare->SetRegSource(0, 0, a.Source(0));
        compare->SetRegSource(1, 0, a.Source(1));
        compare->SetInfinityWorkaroundEnable(workaround);
        if (!workaround)
        {
            SetCompareSource(a, *this, *compare, 0, 0);
            SetCompareSource(a, *this, *compare, 1, 1);
        }
        result = a.Append(compare);
        if (!Succeeded(result))
        {
            return result;
        }
        if (predicateDestination && !merge)
        {
            return a.Store();
        }
        const unsigned int target = a.Predicated() ? t.D(1, 0) : t.D(0, 0);
        result = a.MoveImmediate(target, kZero, -1);
        if (Succeeded(result))
        {
            result = a.MoveImmediate(target, kAllOnes, 0);
        }
        if (Succeeded(result) && a.Predicated())
        {
            result = PredicatedMove(a, GEN4_CPIL_OPCODE_MOV, t.D(1, 0));
        }
        if (Succeeded(result) && merge)
        {
            // F(0) := D(0, 0) != 0 in the channels of the mask (the others keep the old
            // predicate the predicate move brought in).
            CGen4CPComparisonInstruction* test = nullptr;
            result = a.Compare(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE, 0, test);
            if (Succeeded(result))
            {
                test->SetPartialPrecisionEnable(false);
                test->SetFlagDestinationWriteMask(0, a.Mask());
                test->SetRegSource(0, 0, t.D(0, 0));
                test->SetImmSourceValue(0, 0);
                result = a.Append(test);
            }
        }
        return Succeeded(result) ? a.Store() : result;
    }

    if (form.form == FORM_DIVIDE)
    {
        if (a.Predicated())
        {
            result = a.PredicateToFlag();
            if (!Succeeded(result))
            {
                return result;
            }
        }
        CGen4CPALUInstruction* reciprocal = nullptr;
        result = a.Math(GEN4_CPIL_OPCODE_FRCP, parts, false, reciprocal);
        if (!Succeeded(result))
        {
            return result;
        }
        for (unsigned int j = 0; j < parts; ++j)
        {
            reciprocal->SetRegDestination(0, j, t.D(1, j));
        }
        reciprocal->SetRegSource(0, 0, a.Source(1));
        reciprocal->SetPartialPrecisionEnable(a.PartialPrecision());
        result = a.Append(reciprocal);
        if (Succeeded(result) && parts == 2)
        {
            result = a.Split(a.Row(kDestinationRow + 1, 0), parts);
        }
        CGen4CPALUInstruction* multiply = nullptr;
        if (Succeeded(result))
        {
            result = a.Alu(GEN4_CPIL_OPCODE_FMUL, 1, a.Predicated(), multiply);
        }
        if (!Succeeded(result))
        {
            return result;
        }
        multiply->SetRegDestination(0, 0, t.D(0, 0));
        multiply->SetRegSource(0, 0, a.Source(0));
        multiply->SetRegSource(1, 0, t.D(1, 0));
        // Source 1's swizzle and modifiers go on the reciprocal it reads; neither source is
        // an integer one, so both always carry their modifiers.
        for (unsigned int i = 0; i < 2; ++i)
        {
            const SShaderSourceRegisterToken& source = instruction.GetSourceRegister(i);
            multiply->SetSourceNegate(i, source.GetNegateEnable());
            multiply->SetSourceAbsolute(i, source.GetAbsoluteEnable());
            multiply->SetRegSourceSwizzle(i, source.GetSwizzle());
        }
        result = a.Finish(multiply, a.Saturate());
        return Succeeded(result) && store ? a.Store() : result;
    }

    const bool minmax = form.form == FORM_MINMAX;
    if (a.Predicated() && !minmax)
    {
        result = a.PredicateToFlag();
        if (!Succeeded(result))
        {
            return result;
        }
    }
    CGen4CPALUInstruction* alu = nullptr;
    if (minmax)
    {
        CGen4CPComparisonInstruction* compare = nullptr;
        result = a.Compare(form.opcode, form.comparison, 0, compare);
        if (!Succeeded(result))
        {
            return result;
        }
        compare->SetRegSource(0, 0, a.Source(0));
        compare->SetRegSource(1, 0, a.Source(1));
        SetCompareSource(a, *this, *compare, 0, 0);
        SetCompareSource(a, *this, *compare, 1, 1);
        result = a.Append(compare);
        if (Succeeded(result))
        {
            result = a.Alu(form.select, 1, false, alu);
        }
        if (!Succeeded(result))
        {
            return result;
        }
        alu->SetFlagSource(0, t.F(0));
    }
    else
    {
        result = power ? a.Math(form.opcode, parts, a.Predicated(), alu)
                       : a.Alu(form.opcode, 1, a.Predicated(), alu);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    const unsigned int size = power ? parts : 1;
    for (unsigned int j = 0; j < size; ++j)
    {
        alu->SetRegDestination(0, j, minmax && a.Predicated() ? a.Source(0) : t.D(0, j));
    }
    alu->SetRegSource(0, 0, a.Source(0));
    alu->SetRegSource(1, 0, a.Source(1));
    a.SetSourceModifiers(*alu, 0, 0);
    a.SetSourceModifiers(*alu, 1, 1);
    if (minmax)
    {
        // The select reads F(0) as the comparison left it: no predicate on it.
        alu->SetDestinationSaturate(0, a.Saturate());
        alu->SetRegDestinationWriteMask(0, a.Mask());
        alu->SetPartialPrecisionEnable(a.PartialPrecision());
        result = a.Append(alu);
    }
    else
    {
        result = a.Finish(alu, a.Saturate());
    }
    if (Succeeded(result) && minmax && a.Predicated())
    {
        result = PredicatedMove(a, GEN4_CPIL_OPCODE_FMOV, a.Source(0));
    }
    if (Succeeded(result) && power && parts == 2)
    {
        result = a.Split();
    }
    return Succeeded(result) && store ? a.Store() : result;
}
} // namespace GHAL3D
