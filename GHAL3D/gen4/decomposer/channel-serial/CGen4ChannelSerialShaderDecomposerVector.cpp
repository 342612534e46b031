// CGen4ChannelSerialShaderDecomposerVector.cpp: the channel-serial handlers that combine the
// channels of their sources: the swizzle that assembles a vector from four sources, the dot
// products, the cross product and normalisation.
#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialArithmeticFrame.h"

namespace GHAL3D
{
using namespace csarith;

namespace
{
// The products and sums of a dot product, each numbered instruction over all passes before
// the next, unpredicated, into `result`. LIR sources holding IR source 0 or 1 carry its marks.
void Product(CFrame& f, const SValue& result, unsigned int k, unsigned int p, bool last)
{
    CGen4CSALUInstruction* in = f.Alu(GEN4_CSIL_OPCODE_FMUL, false);
    if (in == nullptr)
    {
        return;
    }
    f.Dst(*in, 0, result, p);
    f.Src(*in, 0, SV(0, k), p);
    f.Src(*in, 1, SV(1, k), p);
    f.Modifiers(*in, 0, 0);
    f.Modifiers(*in, 1, 1);
    in->SetDestinationSaturate(0, last && f.Saturate());
    in->SetPartialPrecisionEnable(f.PartialPrecision());
    f.Append(in);
}
void ProductAdd(CFrame& f, const SValue& result, unsigned int k, unsigned int p, bool last)
{
    CGen4CSALUInstruction* in = f.Alu(GEN4_CSIL_OPCODE_FMAD, false);
    if (in == nullptr)
    {
        return;
    }
    f.Dst(*in, 0, result, p);
    f.Src(*in, 0, SV(0, k), p);
    f.Src(*in, 1, SV(1, k), p);
    f.Src(*in, 2, result, p);
    f.Modifiers(*in, 0, 0);
    f.Modifiers(*in, 1, 1);
    in->SetDestinationSaturate(0, last && f.Saturate());
    in->SetPartialPrecisionEnable(f.PartialPrecision());
    f.Append(in);
}
} // namespace

RETVAL
CGen4ChannelSerialShaderDecomposer::DecomposeSWZInstruction(const CShaderInstruction& instruction,
                                                            CGen4LIRInstructionList* list)
{
    CFrame f(*this, instruction, list);
    // Destination channel c takes channel c of source c after that source's swizzle, as the
    // vertex path and every other instruction read their sources channel by channel; with a
    // replicated swizzle that is also the source's first selected channel. A compose such as
    // (1, t.y, a.z, b.w) is written with whole registers as its sources and relies on it.
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        if (f.Enabled(c))
        {
            f.LoadSource(c, c);
            if (f.Predicated())
            {
                f.LoadDestination(0, c);
            }
        }
    }
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        for (unsigned int p = 0; f.Enabled(c) && p < f.Passes() && f.Ok(); ++p)
        {
            if (!f.Predicated() && !f.Saturate() && !f.Modified(c))
            {
                f.Copy(DV(0, c), SV(c, c), p);
                continue;
            }
            // A predicated swizzle writes only the lanes its predicate selects: the others
            // keep the destination's previous value.
            if (f.Predicated())
            {
                f.LoadPredicate(c);
            }
            CGen4CSALUInstruction* move = f.Alu(GEN4_CSIL_OPCODE_FMOV, f.Predicated());
            if (move == nullptr || (f.Predicated() && !f.Predicate(move, p)))
            {
                break;
            }
            f.Dst(*move, 0, DV(0, c), p);
            f.Src(*move, 0, SV(c, c), p);
            move->SetDestinationSaturate(0, f.Saturate());
            move->SetSourceNegate(0, f.Negate(c));
            move->SetSourceAbsolute(0, f.Absolute(c));
            f.Append(move);
        }
    }
    f.StoreChannels();
    return f.Result();
}

RETVAL CGen4ChannelSerialShaderDecomposer::CrossProduct(const CShaderInstruction& instruction,
                                                        unsigned int channel,
                                                        CGen4LIRInstructionList* list)
{
    CFrame f(*this, instruction, list);
    // The source channels of the component: x = s0.y s1.z - s0.z s1.y and so on.
    static const unsigned int kPairs[3][2] = {{2, 1}, {0, 2}, {1, 0}};
    if (channel > 2)
    {
        return kUnsupported;
    }
    const unsigned int a = kPairs[channel][0];
    const unsigned int b = kPairs[channel][1];
    for (unsigned int p = 0; p < f.Passes(); ++p)
    {
        CGen4CSALUInstruction* in = f.Alu(GEN4_CSIL_OPCODE_FMUL, f.Predicated());
        if (in == nullptr || (f.Predicated() && !f.Predicate(in, p)))
        {
            break;
        }
        // The product enters negated: source 1 takes the inverse of its negate mark.
        f.Dst(*in, 0, DV(0, channel), p);
        f.Src(*in, 0, SV(0, a), p);
        f.Src(*in, 1, SV(1, b), p);
        in->SetSourceNegate(0, f.Negate(0));
        in->SetSourceAbsolute(0, f.Absolute(0));
        in->SetSourceNegate(1, !f.Negate(1));
        in->SetSourceAbsolute(1, f.Absolute(1));
        in->SetPartialPrecisionEnable(f.PartialPrecision());
        f.Append(in);
    }
    for (unsigned int p = 0; p < f.Passes(); ++p)
    {
        CGen4CSALUInstruction* in = f.Alu(GEN4_CSIL_OPCODE_FMAD, f.Predicated());
        if (in == nullptr || (f.Predicated() && !f.Predicate(in, p)))
        {
            break;
        }
        f.Dst(*in, 0, DV(0, channel), p);
        f.Src(*in, 0, SV(0, b), p);
        f.Src(*in, 1, SV(1, a), p);
        f.Src(*in, 2, DV(0, channel), p);
        in->SetSourceNegate(0, f.Negate(0));
        in->SetSourceAbsolute(0, f.Absolute(0));
        in->SetSourceNegate(1, f.Negate(1));
        in->SetSourceAbsolute(1, f.Absolute(1));
        in->SetDestinationSaturate(0, f.Saturate());
        in->SetPartialPrecisionEnable(f.PartialPrecision());
        f.Append(in);
    }
    return f.Result();
}

RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeBinaryVectorInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    CFrame f(*this, instruction, list);
    const unsigned int op = f.Opcode();
    if (op != 13 && (op < 15 || op > 18))
    {
        return kUnsupported;
    }
    // The channels read are the opcode's, whatever the write mask.
    const unsigned int channels = op == 15 ? 2 : op == 17 ? 4 : 3;
    for (unsigned int k = 0; k < channels; ++k)
    {
        f.LoadSource(0, k);
        f.LoadSource(1, k);
    }
    if (op == 18)
    {
        f.LoadSource(1, 3);
    }
    for (unsigned int c = 0; f.Predicated() && c < kChannels; ++c)
    {
        f.LoadDestination(0, c);
    }
    if (op == 13)
    {
        for (unsigned int c = 0; c < 3; ++c)
        {
            if (!f.Enabled(c) || !f.Ok())
            {
                continue;
            }
            if (f.Predicated())
            {
                f.LoadPredicate(c);
            }
            if (f.Ok())
            {
                f.Take(CrossProduct(instruction, c, list));
            }
        }
        for (unsigned int p = 0; f.Enabled(3) && p < f.Passes(); ++p)
        {
            if (f.Predicated())
            {
                f.LoadPredicate(3);
            }
            f.MoveImmediate(DV(0, 3), p, kOne, f.Predicated(), f.Inverse());
        }
        f.StoreChannels();
        return f.Result();
    }
    // A predicated dot product accumulates aside in S(0, 0) and merges into every channel.
    const SValue result = f.Predicated() ? SV(0, 0) : DV(0, 0);
    for (unsigned int p = 0; p < f.Passes(); ++p)
    {
        if (op == 16 || op == 17)
        {
            CGen4CSALUInstruction* in =
                f.Alu(op == 16 ? GEN4_CSIL_OPCODE_FDP3 : GEN4_CSIL_OPCODE_FDP4, false);
            if (in == nullptr)
            {
                break;
            }
            f.Dst(*in, 0, result, p);
            for (unsigned int k = 0; k < channels; ++k)
            {
                f.Src(*in, 2 * k, SV(0, k), p);
                f.Src(*in, 2 * k + 1, SV(1, k), p);
                f.Modifiers(*in, 2 * k, 0);
                f.Modifiers(*in, 2 * k + 1, 1);
            }
            in->SetDestinationSaturate(0, f.Saturate());
            in->SetPartialPrecisionEnable(f.PartialPrecision());
            f.Append(in);
        }
        else
        {
            Product(f, result, 0, p, false);
        }
    }
    const unsigned int sums = op == 15 ? 1 : op == 18 ? 2 : 0;
    for (unsigned int k = 1; k <= sums; ++k)
    {
        for (unsigned int p = 0; p < f.Passes(); ++p)
        {
            ProductAdd(f, result, k, p, op == 15);
        }
    }
    for (unsigned int p = 0; op == 18 && p < f.Passes(); ++p)
    {
        // The homogeneous term: + s1.w.
        CGen4CSALUInstruction* in = f.Alu(GEN4_CSIL_OPCODE_FADD, false);
        if (in == nullptr)
        {
            break;
        }
        f.Dst(*in, 0, result, p);
        f.Src(*in, 0, SV(1, 3), p);
        f.Src(*in, 1, result, p);
        f.Modifiers(*in, 0, 1);
        in->SetDestinationSaturate(0, f.Saturate());
        in->SetPartialPrecisionEnable(f.PartialPrecision());
        f.Append(in);
    }
    for (unsigned int c = 0; f.Predicated() && c < kChannels; ++c)
    {
        for (unsigned int p = 0; p < f.Passes(); ++p)
        {
            f.LoadPredicate(c);
            f.Merge(c, p, result);
        }
    }
    // The scalar goes to every enabled channel: from D(0, 0), or per channel after a merge.
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        if (f.Enabled(c))
        {
            f.Store(0, f.Predicated() ? c : 0, c);
        }
    }
    return f.Result();
}

RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeUnaryVectorInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    CFrame f(*this, instruction, list);
    const unsigned int op = f.Opcode();
    // All four source channels, and under a predicate all four destination channels.
    f.LoadChannels(0xF, 1);
    if (op < 34 || op > 36)
    {
        f.Unsupported();
        return f.Result();
    }
    const unsigned int n = op - 32;
    // D(1, 0): the sum of squares, then in place its reciprocal square root, shared by every
    // channel. The squares take no marks: the length is the same with them.
    const SValue sum = DV(1, 0);
    for (unsigned int p = 0; p < f.Passes(); ++p)
    {
        CGen4CSALUInstruction* in = f.Alu(GEN4_CSIL_OPCODE_FMUL, false);
        if (in == nullptr)
        {
            break;
        }
        f.Dst(*in, 0, sum, p);
        f.Src(*in, 0, SV(0, 0), p);
        f.Src(*in, 1, SV(0, 0), p);
        in->SetPartialPrecisionEnable(f.PartialPrecision());
        f.Append(in);
    }
    for (unsigned int k = 1; k < n; ++k)
    {
        for (unsigned int p = 0; p < f.Passes(); ++p)
        {
            CGen4CSALUInstruction* in = f.Alu(GEN4_CSIL_OPCODE_FMAD, false);
            if (in == nullptr)
            {
                break;
            }
            f.Dst(*in, 0, sum, p);
            f.Src(*in, 0, SV(0, k), p);
            f.Src(*in, 1, SV(0, k), p);
            f.Src(*in, 2, sum, p);
            in->SetPartialPrecisionEnable(f.PartialPrecision());
            f.Append(in);
        }
    }
    for (unsigned int p = 0; p < f.Passes(); ++p)
    {
        CGen4CSALUInstruction* in = f.Math(GEN4_CSIL_OPCODE_FRSQ);
        if (in == nullptr)
        {
            break;
        }
        f.Dst(*in, 0, sum, p);
        f.Src(*in, 0, sum, p);
        in->SetPartialPrecisionEnable(f.PartialPrecision());
        f.Append(in);
    }
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        for (unsigned int p = 0; f.Enabled(c) && p < f.Passes(); ++p)
        {
            if (f.Predicated())
            {
                f.LoadPredicate(c);
            }
            CGen4CSALUInstruction* in = f.Alu(GEN4_CSIL_OPCODE_FMUL, f.Predicated());
            if (in == nullptr || (f.Predicated() && !f.Predicate(in, p)))
            {
                break;
            }
            f.Dst(*in, 0, DV(0, c), p);
            f.Src(*in, 0, SV(0, c), p);
            f.Src(*in, 1, sum, p);
            in->SetSourceNegate(0, f.Negate(0));
            in->SetSourceAbsolute(0, f.Absolute(0));
            in->SetDestinationSaturate(0, f.Saturate());
            in->SetPartialPrecisionEnable(f.PartialPrecision());
            f.Append(in);
        }
    }
    f.StoreChannels();
    return f.Result();
}
} // namespace GHAL3D
