// CGen4ChannelSerialShaderDecomposerSelect.cpp: the channel-serial handlers of three and four
// sources: linear interpolation, compare and select, multiply-add and the conditional select.
#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialArithmeticFrame.h"

namespace GHAL3D
{
using namespace csarith;

namespace
{
constexpr unsigned int kEQ = 2;
constexpr unsigned int kNE = 5;

// Compare and select: the comparison and the select of each IR opcode.
bool QuaternaryOf(unsigned int op, GEN4_CSIL_OPCODE& compare, GEN4_CSIL_OPCODE& select)
{
    switch (op)
    {
    case 2:
        compare = GEN4_CSIL_OPCODE_FCMP;
        select = GEN4_CSIL_OPCODE_FSEL;
        return true;
    case 3:
        compare = GEN4_CSIL_OPCODE_ICMP;
        select = GEN4_CSIL_OPCODE_SEL;
        return true;
    case 4:
        compare = GEN4_CSIL_OPCODE_UCMP;
        select = GEN4_CSIL_OPCODE_USEL;
        return true;
    default:
        return false;
    }
}

// The select of pass p into `to`, on `flag`, of S(a, c) or S(b, c), carrying the marks of
// IR sources a and b (unless `workaround`-checked ones were applied while loading).
void Select(CFrame& f, GEN4_CSIL_OPCODE opcode, unsigned int flag, const SValue& to, unsigned int c,
            unsigned int p, unsigned int a, unsigned int b, bool checkWorkaround)
{
    CGen4CSALUInstruction* in = f.Alu(opcode, false);
    if (in == nullptr)
    {
        return;
    }
    in->SetFlagSource(0, flag);
    f.Dst(*in, 0, to, p);
    f.Src(*in, 0, SV(a, c), p);
    f.Src(*in, 1, SV(b, c), p);
    in->SetDestinationSaturate(0, f.Saturate());
    if (checkWorkaround)
    {
        f.Modifiers(*in, 0, a);
        f.Modifiers(*in, 1, b);
    }
    else
    {
        in->SetSourceNegate(0, f.Negate(a));
        in->SetSourceAbsolute(0, f.Absolute(a));
        in->SetSourceNegate(1, f.Negate(b));
        in->SetSourceAbsolute(1, f.Absolute(b));
    }
    in->SetPartialPrecisionEnable(f.PartialPrecision());
    f.Append(in);
}
} // namespace

RETVAL
CGen4ChannelSerialShaderDecomposer::DecomposeFLERPInstruction(const CShaderInstruction& instruction,
                                                              CGen4LIRInstructionList* list)
{
    CFrame f(*this, instruction, list);
    f.LoadChannels(f.Mask(), 3);
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        if (!f.Enabled(c))
        {
            continue;
        }
        if (f.Predicated())
        {
            f.LoadPredicate(c);
        }
        // (source 1 - source 2) * source 0 + source 2, written in place under the predicate.
        for (unsigned int p = 0; p < f.Passes(); ++p)
        {
            CGen4CSALUInstruction* difference = f.Alu(GEN4_CSIL_OPCODE_FADD, f.Predicated());
            if (difference == nullptr || (f.Predicated() && !f.Predicate(difference, p)))
            {
                break;
            }
            f.Dst(*difference, 0, DV(0, c), p);
            f.Src(*difference, 0, SV(1, c), p);
            f.Src(*difference, 1, SV(2, c), p);
            difference->SetSourceNegate(0, f.Negate(1));
            difference->SetSourceAbsolute(0, f.Absolute(1));
            difference->SetSourceNegate(1, !f.Negate(2));
            difference->SetSourceAbsolute(1, f.Absolute(2));
            difference->SetPartialPrecisionEnable(f.PartialPrecision());
            f.Append(difference);
        }
        for (unsigned int p = 0; p < f.Passes(); ++p)
        {
            CGen4CSALUInstruction* mad = f.Alu(GEN4_CSIL_OPCODE_FMAD, f.Predicated());
            if (mad == nullptr || (f.Predicated() && !f.Predicate(mad, p)))
            {
                break;
            }
            f.Dst(*mad, 0, DV(0, c), p);
            f.Src(*mad, 0, DV(0, c), p);
            f.Src(*mad, 1, SV(0, c), p);
            f.Src(*mad, 2, SV(2, c), p);
            mad->SetSourceNegate(1, f.Negate(0));
            mad->SetSourceAbsolute(1, f.Absolute(0));
            mad->SetSourceNegate(2, f.Negate(2));
            mad->SetSourceAbsolute(2, f.Absolute(2));
            mad->SetDestinationSaturate(0, f.Saturate());
            mad->SetPartialPrecisionEnable(f.PartialPrecision());
            f.Append(mad);
        }
    }
    f.StoreChannels();
    return f.Result();
}

RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeQuaternarySIMDInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    CFrame f(*this, instruction, list);
    GEN4_CSIL_OPCODE compareOpcode = GEN4_CSIL_OPCODE_FCMP;
    GEN4_CSIL_OPCODE selectOpcode = GEN4_CSIL_OPCODE_FSEL;
    const bool known = QuaternaryOf(f.Opcode(), compareOpcode, selectOpcode);
    f.LoadChannels(f.Mask(), 4);
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        if (!f.Enabled(c))
        {
            continue;
        }
        if (!known)
        {
            f.Unsupported();
            break;
        }
        const SValue result = DV(f.Predicated() ? 1 : 0, c);
        for (unsigned int p = 0; p < f.Passes(); ++p)
        {
            CGen4CSComparisonInstruction* compare =
                f.Compare(compareOpcode, instruction.GetHeader().GetComparison());
            if (compare == nullptr)
            {
                break;
            }
            compare->SetFlagDestination(0, f.F(0, p));
            f.Src(*compare, 0, SV(0, c), p);
            f.Src(*compare, 1, SV(1, c), p);
            f.Modifiers(*compare, 0, 0);
            f.Modifiers(*compare, 1, 1);
            f.Append(compare);
        }
        for (unsigned int p = 0; p < f.Passes(); ++p)
        {
            Select(f, selectOpcode, f.F(0, p), result, c, p, 2, 3, true);
        }
        if (f.Predicated())
        {
            // The select has used the comparison's flags; the predicate takes them over.
            f.LoadPredicate(c);
            for (unsigned int p = 0; p < f.Passes(); ++p)
            {
                f.Merge(c, p, result);
            }
        }
    }
    f.StoreChannels();
    return f.Result();
}

RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeTernarySIMDInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    CFrame f(*this, instruction, list);
    const unsigned int op = f.Opcode();
    const GEN4_CSIL_OPCODE mad = op == 30   ? GEN4_CSIL_OPCODE_FMAD
                                 : op == 54 ? GEN4_CSIL_OPCODE_MAD
                                            : GEN4_CSIL_OPCODE_UMAD;
    f.LoadChannels(f.Mask(), 3);
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        if (!f.Enabled(c))
        {
            continue;
        }
        if (f.Predicated())
        {
            f.LoadPredicate(c);
        }
        if (op == 30 || op == 54 || op == 60)
        {
            for (unsigned int p = 0; p < f.Passes(); ++p)
            {
                CGen4CSALUInstruction* in = f.Alu(mad, f.Predicated());
                if (in == nullptr || (f.Predicated() && !f.Predicate(in, p)))
                {
                    break;
                }
                f.Dst(*in, 0, DV(0, c), p);
                for (unsigned int k = 0; k < 3; ++k)
                {
                    f.Src(*in, k, SV(k, c), p);
                    f.Modifiers(*in, k, k);
                }
                in->SetDestinationSaturate(0, f.Saturate());
                in->SetPartialPrecisionEnable(f.PartialPrecision());
                f.Append(in);
            }
            continue;
        }
        if (op != 5)
        {
            f.Unsupported();
            break;
        }
        // The conditional select: F(1) := source 0's bits are zero (or not), then the select
        // of source 1 or source 2 on it, into D(1) aside under a predicate.
        const unsigned int conditional = instruction.GetHeader().GetConditional();
        if (conditional != 1 && conditional != 2)
        {
            f.Unsupported();
            break;
        }
        for (unsigned int p = 0; p < f.Passes(); ++p)
        {
            CGen4CSComparisonInstruction* test =
                f.Compare(GEN4_CSIL_OPCODE_UCMP_I, conditional == 1 ? kEQ : kNE);
            if (test == nullptr)
            {
                break;
            }
            test->SetFlagDestination(0, f.F(1, p));
            f.Src(*test, 0, SV(0, c), p);
            test->SetImmSourceValue(0, kZero);
            test->SetSourceNegate(0, f.Negate(0));
            test->SetSourceAbsolute(0, f.Absolute(0));
            f.Append(test);
        }
        const SValue result = DV(f.Predicated() ? 1 : 0, c);
        for (unsigned int p = 0; p < f.Passes(); ++p)
        {
            Select(f, GEN4_CSIL_OPCODE_FSEL, f.F(1, p), result, c, p, 1, 2, false);
        }
        for (unsigned int p = 0; f.Predicated() && p < f.Passes(); ++p)
        {
            f.Merge(c, p, result);
        }
    }
    f.StoreChannels();
    return f.Result();
}
} // namespace GHAL3D
