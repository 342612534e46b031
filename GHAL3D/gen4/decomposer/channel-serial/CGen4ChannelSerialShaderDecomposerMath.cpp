// CGen4ChannelSerialShaderDecomposerMath.cpp: the channel-serial handlers built from several
// instructions per channel: sine and cosine of a scalar and the two-result sine-cosine, the
// integer divisions and full multiplies with two results, sign, rounding, the inverse
// trigonometric functions and the tangent.
#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialArithmeticFrame.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonSplitJoinInstruction.h"

namespace GHAL3D
{
using namespace csarith;

namespace
{
// The bit pattern of the float 1.5707964, since immediates are handed over as raw bits and not as
// numbers.
constexpr unsigned int kHalfPi = 0x3FC90FDBu;
// The condition codes given to Compare: this one tests for above, the next for below.
constexpr unsigned int kGT = 1;
constexpr unsigned int kLT = 4;

// The result register of a handler that merges under the predicate: D(1) aside, else D(0).
SValue Result(const CFrame& f, unsigned int c)
{
    // Under a predicate D(0) must keep its old value for the lanes not selected, so the new value
    // is built in D(1) and merged at the end.
    return DV(f.Predicated() ? 1 : 0, c);
}

// The predicated merges of channel c, pass by pass, each after its own predicate load.
void MergeEachPass(CFrame& f, unsigned int c, const SValue& from)
{
    // Without a predicate the loop does not run, as the result was built in D(0) already. The load
    // precedes each merge because the caller may have used F(0, p) for its own comparisons.
    for (unsigned int p = 0; f.Predicated() && p < f.Passes(); ++p)
    {
        f.LoadPredicate(c);
        f.Merge(c, p, from);
    }
}

// A channel is active when either destination enables it.
unsigned int BothMasks(const CFrame& f)
{
    // A channel enabled in only one destination still needs its source, so loads and loops go by
    // this union while writes and stores look at each mask.
    return f.Mask(0) | f.Mask(1);
}

// Each destination is stored under its own mask. A handler may therefore compute both results of a
// channel although only one is enabled, and the other is dropped here.
void StoreBoth(CFrame& f)
{
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        if (f.Enabled(c, 0))
        {
            f.Store(0, c, c);
        }
        if (f.Enabled(c, 1))
        {
            f.Store(1, c, c);
        }
    }
}

// One unary ALU instruction of pass p, predicated when the instruction is, from S(0, from)
// into `to`, with source 0's marks and destination d's saturate.
void UnaryInto(CFrame& f, GEN4_CSIL_OPCODE opcode, const SValue& to, unsigned int from,
               unsigned int p, unsigned int d, bool partialPrecision)
{
    CGen4CSALUInstruction* in = f.Alu(opcode, f.Predicated());
    if (in == nullptr || (f.Predicated() && !f.Predicate(in, p)))
    {
        return;
    }
    f.Dst(*in, 0, to, p);
    f.Src(*in, 0, SV(0, from), p);
    // Two-result instructions carry one saturate per destination, so the caller names the
    // destination whose setting applies.
    in->SetDestinationSaturate(0, f.Saturate(d));
    in->SetSourceNegate(0, f.Negate(0));
    in->SetSourceAbsolute(0, f.Absolute(0));
    if (partialPrecision)
    {
        in->SetPartialPrecisionEnable(f.PartialPrecision());
    }
    f.Append(in);
}

// Any opcode other than 39 and 41 yields FRNDZ, so the caller must have ruled out everything but
// 39, 41 and 42 beforehand.
GEN4_CSIL_OPCODE RoundOpcode(unsigned int op)
{
    return op == 39   ? GEN4_CSIL_OPCODE_FRNDE
           : op == 41 ? GEN4_CSIL_OPCODE_FRNDU
                      : GEN4_CSIL_OPCODE_FRNDZ;
}

// value := value + S(1, c) on F(1, p) (inverted with `inverse`), saturated as asked.
void AddOnIncrement(CFrame& f, const SValue& value, unsigned int c, unsigned int p, bool inverse,
                    bool saturate)
{
    CGen4CSALUInstruction* add = f.Alu(GEN4_CSIL_OPCODE_FADD, true);
    if (add == nullptr || !f.Predicate(add, p, inverse))
    {
        return;
    }
    // Set after Predicate so that the flag tested is the increment flag F(1, p) written by the
    // round, not the instruction's own predicate in F(0, p).
    add->SetFlagSource(0, f.F(1, p));
    f.Dst(*add, 0, value, p);
    f.Src(*add, 0, value, p);
    f.Src(*add, 1, SV(1, c), p);
    // The clamp applies to the sum. With `inverse` and S(1) holding 0.0 the addition changes no
    // value and serves only to clamp.
    add->SetDestinationSaturate(0, saturate);
    add->SetPartialPrecisionEnable(f.PartialPrecision());
    f.Append(add);
}
} // namespace

RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeScalarUnaryInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    CFrame f(*this, instruction, list);
    // One scalar angle feeds the whole result, so only channel 0 of the source is loaded.
    f.LoadSource(0, 0);
    if (f.Opcode() != 46)
    {
        f.Unsupported();
    }
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        if (!f.Enabled(c))
        {
            continue;
        }
        // The writes below go straight into D(0) under the predicate, so its old value has to be
        // there for the lanes they skip.
        if (f.Predicated())
        {
            f.LoadDestination(0, c);
            f.LoadPredicate(c);
        }
        for (unsigned int p = 0; p < f.Passes() && f.Ok(); ++p)
        {
            // Channel 0 gets the cosine and channel 1 the sine, both from S(0, 0); channels 2 and
            // 3 get the constants 0.0 and 1.0. An angle of 0.0 gives (1, 0, 0, 1).
            if (c < 2)
            {
                UnaryInto(f, c == 0 ? GEN4_CSIL_OPCODE_FCOS : GEN4_CSIL_OPCODE_FSIN, DV(0, c), 0, p,
                          0, true);
            }
            else
            {
                // The constants follow the same predicate, with its inversion, as the computed
                // channels, so a lane is either written in all enabled channels or in none.
                f.MoveImmediate(DV(0, c), p, c == 2 ? kZero : kOne, f.Predicated(), f.Inverse());
            }
        }
    }
    f.StoreChannels();
    return f.Result();
}

RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeUnaryTwoLValueInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    CFrame f(*this, instruction, list);
    // Loaded for the union of both masks, so a channel that only the second destination enables
    // also has its source.
    f.LoadChannels(BothMasks(f), 1, 2);
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        for (unsigned int p = 0; ((BothMasks(f) >> c) & 1) != 0 && p < f.Passes() && f.Ok(); ++p)
        {
            if (f.Predicated())
            {
                f.LoadPredicate(c);
            }
            if (f.Opcode() != 47)
            {
                f.Unsupported();
            }
            // Sine goes to destination 0 and cosine to destination 1, each only where its own mask
            // asks for it. Both read S(0, c) and neither writes it, so the first cannot disturb
            // the second.
            if (f.Enabled(c, 0))
            {
                UnaryInto(f, GEN4_CSIL_OPCODE_FSIN, DV(0, c), c, p, 0, false);
            }
            if (f.Enabled(c, 1))
            {
                UnaryInto(f, GEN4_CSIL_OPCODE_FCOS, DV(1, c), c, p, 1, false);
            }
        }
    }
    StoreBoth(f);
    return f.Result();
}

RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeBinaryTwoLValueInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    CFrame f(*this, instruction, list);
    const unsigned int op = f.Opcode();
    // The divisions divide their LIR source 1 by their source 0: the IR sources swap.
    const bool division = op == 53 || op == 59;
    // Indexed by LIR source, giving the IR source. For 7 / 2 LIR source 0 gets IR source 1, the 2,
    // and LIR source 1 gets IR source 0, the 7; the results are 3 and 1.
    const unsigned int irOf[2] = {division ? 1u : 0u, division ? 0u : 1u};
    f.LoadChannels(BothMasks(f), 2, 2);
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        for (unsigned int p = 0; ((BothMasks(f) >> c) & 1) != 0 && p < f.Passes() && f.Ok(); ++p)
        {
            if (f.Predicated())
            {
                f.LoadPredicate(c);
            }
            // The defaults are the signed division's pair. `second` is used only for divisions; a
            // multiply replaces `first` alone.
            GEN4_CSIL_OPCODE first = GEN4_CSIL_OPCODE_IDIV;
            GEN4_CSIL_OPCODE second = GEN4_CSIL_OPCODE_IREM;
            switch (op)
            {
            case 53:
                break;
            case 59:
                first = GEN4_CSIL_OPCODE_UDIV;
                second = GEN4_CSIL_OPCODE_UREM;
                break;
            case 57:
                first = GEN4_CSIL_OPCODE_INTMUL;
                break;
            case 63:
                first = GEN4_CSIL_OPCODE_UINTMUL;
                break;
            default:
                f.Unsupported();
                break;
            }
            // Quotient and remainder are both created before either is filled in or appended, so a
            // failure of the second never leaves half a division in the list.
            CGen4CSALUInstruction* quotient = f.Alu(first, f.Predicated());
            CGen4CSALUInstruction* remainder =
                division && quotient != nullptr ? f.Alu(second, f.Predicated()) : nullptr;
            if (quotient == nullptr || (division && remainder == nullptr))
            {
                // The quotient of a division whose remainder failed is not the list's.
                CGen4CSALUInstruction::Delete(quotient);
                break;
            }
            // A division fills both entries; a multiply leaves the second null, and the loop below
            // then runs once.
            CGen4CSALUInstruction* made[2] = {quotient, remainder};
            for (unsigned int i = 0; i < 2 && made[i] != nullptr; ++i)
            {
                CGen4CSALUInstruction* in = made[i];
                // Instruction i writes destination i: the quotient D(0), the remainder D(1).
                f.Dst(*in, 0, DV(i, c), p);
                // A multiply is one instruction with two destinations, so its second result and
                // second saturate are set here, whichever destinations are enabled; StoreBoth
                // sorts out what is kept.
                if (!division)
                {
                    f.Dst(*in, 1, DV(1, c), p);
                    in->SetDestinationSaturate(1, f.Saturate(1));
                }
                f.Src(*in, 0, SV(irOf[0], c), p);
                f.Src(*in, 1, SV(irOf[1], c), p);
                // Both instructions of a division read the same flag with the same inversion, so a
                // lane gets both results or neither.
                if (f.Predicated())
                {
                    in->SetPredicateInverse(f.Inverse());
                    in->SetFlagSource(0, f.F(0, p));
                }
                in->SetDestinationSaturate(0, f.Saturate(i));
                // The marks follow the IR source through the swap: a negated dividend is negated
                // as LIR source 1.
                f.Modifiers(*in, 0, irOf[0]);
                f.Modifiers(*in, 1, irOf[1]);
            }
            f.Append(quotient);
            f.Append(remainder);
        }
    }
    StoreBoth(f);
    return f.Result();
}

RETVAL
CGen4ChannelSerialShaderDecomposer::DecomposeFSGNInstruction(const CShaderInstruction& instruction,
                                                             CGen4LIRInstructionList* list)
{
    CFrame f(*this, instruction, list);
    f.LoadChannels(f.Mask(), 1);
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        if (!f.Enabled(c))
        {
            continue;
        }
        const SValue result = Result(f, c);
        // This zero is written without a predicate, because the two moves below touch only lanes
        // whose test holds and the rest must already have a value.
        for (unsigned int p = 0; p < f.Passes(); ++p)
        {
            f.MoveImmediate(result, p, kZero, false);
        }
        // -1.0 where the source is below 0.0, then +1.0 where it is above; 0.0, -0.0 and NaN
        // keep the 0.0.
        const unsigned int tests[2][2] = {{kLT, kMinusOne}, {kGT, kOne}};
        for (const auto& test : tests)
        {
            // Each comparison is followed at once by the move that uses it, since the next test
            // writes the same F(0, p). For -3.5 the first test puts -1.0 over the 0.0 and the
            // second leaves it.
            for (unsigned int p = 0; p < f.Passes(); ++p)
            {
                CGen4CSComparisonInstruction* compare = f.Compare(GEN4_CSIL_OPCODE_FCMP_I, test[0]);
                if (compare != nullptr)
                {
                    compare->SetFlagDestination(0, f.F(0, p));
                    f.Src(*compare, 0, SV(0, c), p);
                    compare->SetImmSourceValue(0, kZero);
                    // The marks belong to the register source, so the sign is that of the modified
                    // value: with absolute and no negate the first test never holds and the result
                    // is 0.0 or 1.0.
                    compare->SetSourceNegate(0, f.Negate(0));
                    compare->SetSourceAbsolute(0, f.Absolute(0));
                    f.Append(compare);
                }
                f.MoveImmediate(result, p, test[1], true);
            }
        }
        // A saturated sign is clamped like every other saturated result: -1.0 becomes 0.0.
        for (unsigned int p = 0; f.Saturate() && p < f.Passes(); ++p)
        {
            CGen4CSALUInstruction* clamp = f.Alu(GEN4_CSIL_OPCODE_FMOV, false);
            if (clamp != nullptr)
            {
                f.Dst(*clamp, 0, result, p);
                f.Src(*clamp, 0, result, p);
                clamp->SetDestinationSaturate(0, true);
                f.Append(clamp);
            }
        }
        // The comparisons have overwritten F(0, p), so the instruction's predicate must be loaded
        // again before merging.
        MergeEachPass(f, c, result);
    }
    f.StoreChannels();
    return f.Result();
}

RETVAL
CGen4ChannelSerialShaderDecomposer::DecomposeFRNDInstruction(const CShaderInstruction& instruction,
                                                             CGen4LIRInstructionList* list)
{
    CFrame f(*this, instruction, list);
    const unsigned int op = f.Opcode();
    f.LoadChannels(f.Mask(), 1);
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        const SValue result = Result(f, c);
        for (unsigned int p = 0; f.Enabled(c) && p < f.Passes() && f.Ok(); ++p)
        {
            if (f.Predicated())
            {
                f.LoadPredicate(c);
            }
            // Tested before RoundOpcode is called, which would turn any other opcode into FRNDZ.
            if (op != 39 && op != 41 && op != 42)
            {
                f.Unsupported();
                break;
            }
            // The round gives a value and, per lane, the flag where 1.0 is still to be added.
            CGen4CSALUInstruction* round = f.Alu(RoundOpcode(op), false);
            if (round != nullptr)
            {
                // F(1, p) is used so that the increment flag stays apart from the predicate in
                // F(0, p).
                round->SetFlagDestination(0, f.F(1, p));
                f.Dst(*round, 0, result, p);
                f.Src(*round, 0, SV(0, c), p);
                round->SetSourceNegate(0, f.Negate(0));
                round->SetSourceAbsolute(0, f.Absolute(0));
                // Clamping must wait for the increment. A rounded -1.0 with 1.0 still to add gives
                // 0.0; clamped first it would be 0.0 and end as 1.0.
                round->SetDestinationSaturate(0, false);
                round->SetPartialPrecisionEnable(false);
                f.Append(round);
            }
            // S(1), which a one-source instruction leaves free, holds the constant.
            f.MoveImmediate(SV(1, c), p, kOne, false);
            // Only the lanes flagged by the round are changed, so a lane without the flag keeps
            // the rounded value, still unclamped.
            AddOnIncrement(f, result, c, p, false, f.Saturate());
            if (f.Saturate())
            {
                // The clamp of the lanes the addition did not touch.
                f.MoveImmediate(SV(1, c), p, kZero, false);
                // Runs on exactly the lanes the first addition skipped: a rounded 4.0 plus 0.0 is
                // clamped to 1.0. Together the two additions clamp each lane once.
                AddOnIncrement(f, result, c, p, true, true);
            }
            if (f.Predicated())
            {
                f.LoadPredicate(c);
                f.Merge(c, p, result);
            }
        }
    }
    f.StoreChannels();
    return f.Result();
}

RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeInvTrigSIMDInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    CFrame f(*this, instruction, list);
    const unsigned int op = f.Opcode();
    const CGen4ChannelSerialShaderSymbolTable& t = f.Table();
    f.LoadChannels(f.Mask(), 1);
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        if (!f.Enabled(c))
        {
            continue;
        }
        // The result in D(0), or aside in S(1) under a predicate.
        const SValue result = f.Predicated() ? SV(1, c) : DV(0, c);
        for (unsigned int p = 0; p < f.Passes() && f.Ok(); ++p)
        {
            // 10 is the arctangent. 8 and 9 both start as an arccosine, and 9 is turned into the
            // arcsine by the subtraction below.
            if (op < 8 || op > 10)
            {
                f.Unsupported();
                break;
            }
            // The sequence's instruction is always made for eight channels; its split for the
            // decomposer's execution size.
            CGen4CSALUInstruction* arc =
                f.Alu(op == 10 ? GEN4_CSIL_OPCODE_FATAN : GEN4_CSIL_OPCODE_FACOS, false, 8);
            if (arc == nullptr)
            {
                break;
            }
            // The size of the destination block comes from the instruction itself; the split is
            // created for the same number of registers.
            const unsigned int block = arc->GetDestinationRegSize(0);
            CGen4CommonSplitInstruction* split = nullptr;
            const RETVAL made =
                CGen4CommonSplitInstruction::Create(Platform(), GEN4_COMMONIL_OPCODE_SPLITREG,
                                                    GetExecutionSize(), block, f.Regs(), split);
            if (!Succeeded(made))
            {
                // Neither instruction is in the list yet, so the arc is deleted here before the
                // failure is recorded.
                CGen4CSALUInstruction::Delete(arc);
                f.Take(made);
                break;
            }
            // Register k of the block: the result's two registers, then S(2..5) of the
            // channel and pass, two each.
            for (unsigned int k = 0; k < block; ++k)
            {
                // Registers 0 and 1 are the result. From there k / 2 + 1 picks the symbol and k %
                // 2 its register: k = 2 is S(2) register 0, k = 5 is S(3) register 1, k = 9 is
                // S(5) register 1.
                const unsigned int reg = k < 2 ? f.Reg(result, p, k) : t.S(k / 2 + 1, c, p, k % 2);
                arc->SetRegDestination(0, k, reg);
                split->SetRegSource(0, k, reg);
                // Destinations are as wide as one value at this execution size. With two registers
                // k = 5 is destination 2, register 1; with one register it is destination 5,
                // register 0.
                split->SetRegDestination(k / f.Regs(), k % f.Regs(), reg);
            }
            // The instruction writes F(0, p), which is why the predicate is loaded only after all
            // arcs have been appended.
            arc->SetFlagDestination(0, f.F(0, p));
            f.Src(*arc, 0, SV(0, c), p);
            arc->SetSourceNegate(0, f.Negate(0));
            arc->SetSourceAbsolute(0, f.Absolute(0));
            // The arcsine must not clamp its intermediate: for 0.0 the arccosine 1.5708 would
            // become 1.0 and the difference 0.5708 instead of 0.0. Its saturate is set on the
            // subtraction.
            arc->SetDestinationSaturate(0, op != 9 && f.Saturate());
            arc->SetPartialPrecisionEnable(f.PartialPrecision());
            f.Append(arc);
            f.Append(split);
        }
        // The arcsine: pi/2 - arccosine.
        for (unsigned int p = 0; op == 9 && p < f.Passes(); ++p)
        {
            CGen4CSALUInstruction* sub = f.Alu(GEN4_CSIL_OPCODE_FADD_I, false);
            if (sub != nullptr)
            {
                f.Dst(*sub, 0, result, p);
                f.Src(*sub, 0, result, p);
                // The subtraction is an addition of the immediate to the negated arccosine. For a
                // source of 1.0 the arccosine is 0.0 and the result pi/2.
                sub->SetSourceNegate(0, true);
                sub->SetImmSourceValue(0, kHalfPi);
                sub->SetDestinationSaturate(0, f.Saturate());
                f.Append(sub);
            }
        }
        // The result sits aside in S(1) here and moves into the destination only through these
        // merges; without a predicate it is in D(0) already.
        if (f.Predicated())
        {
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

RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeUnaryFTANInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    CFrame f(*this, instruction, list);
    f.LoadChannels(f.Mask(), 1);
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        if (!f.Enabled(c))
        {
            continue;
        }
        // One load per channel is enough, as no step in the loop below writes a flag.
        if (f.Predicated())
        {
            f.LoadPredicate(c);
        }
        for (unsigned int p = 0; p < f.Passes() && f.Ok(); ++p)
        {
            if (f.Opcode() != 49)
            {
                f.Unsupported();
                break;
            }
            // sin into S(1), cos into S(2), its reciprocal in place, the product into D(0).
            const GEN4_CSIL_OPCODE steps[3] = {GEN4_CSIL_OPCODE_FSIN, GEN4_CSIL_OPCODE_FCOS,
                                               GEN4_CSIL_OPCODE_FRCP};
            const SValue into[3] = {SV(1, c), SV(2, c), SV(2, c)};
            const SValue from[3] = {SV(0, c), SV(0, c), SV(2, c)};
            for (unsigned int s = 0; s < 3; ++s)
            {
                // The three steps write only S(1) and S(2), so they run without the predicate and
                // leave the destination alone.
                CGen4CSALUInstruction* in = f.Alu(steps[s], false);
                if (in == nullptr)
                {
                    break;
                }
                f.Dst(*in, 0, into[s], p);
                f.Src(*in, 0, from[s], p);
                // The marks apply where the IR source is read. The reciprocal reads the finished
                // cosine, and negating that again would flip the sign of the tangent.
                if (s < 2)
                {
                    in->SetSourceNegate(0, f.Negate(0));
                    in->SetSourceAbsolute(0, f.Absolute(0));
                }
                f.Append(in);
            }
            // Only the product writes D(0), so it alone carries the predicate.
            CGen4CSALUInstruction* product = f.Alu(GEN4_CSIL_OPCODE_FMUL, f.Predicated());
            if (product == nullptr || (f.Predicated() && !f.Predicate(product, p)))
            {
                break;
            }
            f.Dst(*product, 0, DV(0, c), p);
            f.Src(*product, 0, SV(1, c), p);
            f.Src(*product, 1, SV(2, c), p);
            // Saturate belongs on the product only, since clamping the sine or the reciprocal
            // would change the quotient. At pi/4 the product is about 0.7071 * 1.4142 = 1.0.
            product->SetDestinationSaturate(0, f.Saturate());
            product->SetPartialPrecisionEnable(f.PartialPrecision());
            f.Append(product);
        }
    }
    f.StoreChannels();
    return f.Result();
}
} // namespace GHAL3D
