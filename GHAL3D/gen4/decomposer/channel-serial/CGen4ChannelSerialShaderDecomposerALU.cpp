// CGen4ChannelSerialShaderDecomposerALU.cpp: the math dispatch of the channel-serial decomposer
// and its per-channel ("SIMD") arithmetic of one and two sources: conversions, moves, the
// math-box functions, derivatives, bitwise and shift operations, division, minimum and
// maximum, and set-on-compare.
//
// Every handler works in the frame of CGen4ChannelSerialArithmeticFrame.h: the loads of every
// enabled channel first, then per channel and pass the LIR, then the stores.
#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialArithmeticFrame.h"
#include "GHAL3D/GhalInterface.h"

namespace GHAL3D
{
using namespace csarith;

namespace
{
// A destination in this register file takes the comparison flag itself, so set-on-compare builds
// no D value for it and the final channel store is skipped.
constexpr unsigned int kPredicateFile = 8;
// The infinity workaround of the float set-on-compare: byte 19, bit 0x10.
constexpr unsigned int kInfinityWaByte = 19;
constexpr unsigned char kInfinityWaMask = 0x10;
// Both scales are IEEE single-precision bit patterns, about 1.4427 and 0.6931, because the
// immediate source is passed as an unsigned int.
constexpr unsigned int kExpScale = 0x3FB8AA3Bu; // log2(e)
constexpr unsigned int kLnScale = 0x3F317218u;  // ln(2)
// Marks "no table entry". Test for it before building an instruction, as the value is all ones and
// not an opcode to emit.
constexpr GEN4_CSIL_OPCODE kNone = static_cast<GEN4_CSIL_OPCODE>(0xFFFFFFFFu);

// The LIR opcode of a one-source IR opcode, kNone for one outside the table.
GEN4_CSIL_OPCODE UnaryOpcode(unsigned int op)
{
    // 19 and 20 share FEXP2, and 23 and 24 share FLOG2. The table alone does not tell base 2 from
    // base e: the unary handler adds the scaling for 20 and 24.
    switch (op)
    {
    case 1:
        return GEN4_CSIL_OPCODE_FMOV;
    case 12:
        return GEN4_CSIL_OPCODE_FCOS;
    case 19:
    case 20:
        return GEN4_CSIL_OPCODE_FEXP2;
    case 21:
        return GEN4_CSIL_OPCODE_FFRC;
    case 23:
    case 24:
        return GEN4_CSIL_OPCODE_FLOG2;
    case 38:
        return GEN4_CSIL_OPCODE_FRCP;
    case 40:
        return GEN4_CSIL_OPCODE_FRNDD;
    case 43:
        return GEN4_CSIL_OPCODE_FRSQ;
    case 45:
        return GEN4_CSIL_OPCODE_FSIN;
    case 48:
        return GEN4_CSIL_OPCODE_FSQRT;
    case 50:
        return GEN4_CSIL_OPCODE_GRADIENT_X;
    case 51:
        return GEN4_CSIL_OPCODE_GRADIENT_Y;
    case 58:
        return GEN4_CSIL_OPCODE_MOV;
    case 64:
        return GEN4_CSIL_OPCODE_FTOI;
    case 65:
        return GEN4_CSIL_OPCODE_FTOU;
    case 66:
        return GEN4_CSIL_OPCODE_ITOF;
    case 67:
        return GEN4_CSIL_OPCODE_UTOF;
    case 69:
        return GEN4_CSIL_OPCODE_NOT;
    default:
        return kNone;
    }
}

// The two-source opcodes that are one ALU instruction.
GEN4_CSIL_OPCODE BinaryOpcode(unsigned int op)
{
    // Division (14), minimum and maximum and set-on-compare are left out on purpose of this table,
    // since they take several instructions. The binary handler tries this table before its
    // division and min/max branches, so an entry added here for one of those opcodes would bypass
    // its branch.
    switch (op)
    {
    case 7:
        return GEN4_CSIL_OPCODE_FADD;
    case 33:
        return GEN4_CSIL_OPCODE_FMUL;
    case 37:
        return GEN4_CSIL_OPCODE_FPOW;
    case 52:
        return GEN4_CSIL_OPCODE_ADD;
    case 68:
        return GEN4_CSIL_OPCODE_AND;
    case 70:
        return GEN4_CSIL_OPCODE_OR;
    case 71:
        return GEN4_CSIL_OPCODE_ASR;
    case 72:
        return GEN4_CSIL_OPCODE_SHL;
    case 73:
        return GEN4_CSIL_OPCODE_SHR;
    case 74:
        return GEN4_CSIL_OPCODE_XOR;
    default:
        return kNone;
    }
}

// Minimum and maximum: the comparison, its condition and the select.
struct SMinMax
{
    // The compare writes a flag that the select then reads, so both must treat the operands as the
    // same type: float, signed or unsigned.
    GEN4_CSIL_OPCODE compare;
    unsigned int comparison;
    GEN4_CSIL_OPCODE select;
};
// Returns false and leaves out untouched for any other opcode, so the caller must look at the
// result before using the fields. The conditions use the same numbering as the comparison in the
// instruction header.
bool MinMaxOf(unsigned int op, SMinMax& out)
{
    constexpr unsigned int kGE = 3;
    constexpr unsigned int kLT = 4;
    switch (op)
    {
    case 31:
        out = {GEN4_CSIL_OPCODE_FCMPN, kGE, GEN4_CSIL_OPCODE_FSEL};
        return true;
    case 32:
        out = {GEN4_CSIL_OPCODE_FCMPN, kLT, GEN4_CSIL_OPCODE_FSEL};
        return true;
    case 55:
        out = {GEN4_CSIL_OPCODE_ICMP, kGE, GEN4_CSIL_OPCODE_SEL};
        return true;
    case 56:
        out = {GEN4_CSIL_OPCODE_ICMP, kLT, GEN4_CSIL_OPCODE_SEL};
        return true;
    case 61:
        out = {GEN4_CSIL_OPCODE_UCMP, kGE, GEN4_CSIL_OPCODE_USEL};
        return true;
    case 62:
        out = {GEN4_CSIL_OPCODE_UCMP, kLT, GEN4_CSIL_OPCODE_USEL};
        return true;
    default:
        return false;
    }
}

// Serves as both lookup and test: the binary handler treats any result other than kNone as a
// set-on-compare.
GEN4_CSIL_OPCODE SetOnCompareOpcode(unsigned int op)
{
    return op == 75   ? GEN4_CSIL_OPCODE_FCMP
           : op == 76 ? GEN4_CSIL_OPCODE_ICMP
           : op == 77 ? GEN4_CSIL_OPCODE_UCMP
                      : kNone;
}

// The in-place scale of S(0) (exp) or D(0) (natural logarithm) by an immediate.
void Scale(CFrame& f, const SValue& v, unsigned int p, unsigned int factor, bool predicated,
           bool saturate)
{
    CGen4CSALUInstruction* in = f.Alu(GEN4_CSIL_OPCODE_FMUL_I, predicated);
    // A predicated scale reuses the predicate the caller has already loaded for this channel. If
    // it cannot be attached, nothing is appended.
    if (in == nullptr || (predicated && !f.Predicate(in, p)))
    {
        return;
    }
    f.Dst(*in, 0, v, p);
    f.Src(*in, 0, v, p);
    in->SetImmSourceValue(0, factor);
    in->SetDestinationSaturate(0, saturate);
    f.Append(in);
}

// One pass of a set-on-compare into D(t, c) (or, for a predicate destination, straight
// through the store).
void SetOnCompare(CFrame& f, unsigned int c, unsigned int p, bool workaround)
{
    CGen4CSComparisonInstruction* compare =
        f.Compare(SetOnCompareOpcode(f.Opcode()), f.Instruction().GetHeader().GetComparison());
    if (compare == nullptr)
    {
        return;
    }
    compare->SetFlagDestination(0, f.F(0, p));
    f.Src(*compare, 0, SV(0, c), p);
    f.Src(*compare, 1, SV(1, c), p);
    compare->SetInfinityWorkaroundEnable(workaround);
    // With the workaround on, the caller's moves have already applied the marks to S(0) and S(1).
    // Setting them again would undo a negate: 3 becomes -3 in the move and would be compared as 3.
    for (unsigned int k = 0; k < 2 && !workaround; ++k)
    {
        f.Modifiers(*compare, k, k);
    }
    f.Append(compare);
    if (f.Instruction().GetDestinationRegister(0).GetFile() == kPredicateFile)
    {
        f.Store(0, c, c);
        return;
    }
    // Under a predicate the result is built in D(1), so D(0) keeps its earlier content until the
    // merge decides which lanes change.
    const unsigned int t = f.Predicated() ? 1 : 0;
    // Order matters: zero goes to every lane first, then all ones only where the flag is set. For
    // a less-than, 1 against 2 ends as 0xFFFFFFFF and 3 against 2 stays 0.
    f.MoveImmediate(DV(t, c), p, kZero, false);
    f.MoveImmediate(DV(t, c), p, kAllOnes, true);
    if (f.Predicated())
    {
        // The predicate may be loaded only now, because the move of all ones above still needed
        // the comparison result in the flag.
        f.LoadPredicate(c);
        f.Merge(c, p, DV(1, c), true);
    }
}
} // namespace

// Routes by IR opcode alone and emits nothing itself. Opcodes such as 14 or 31 come back as
// kUnsupported although the binary handler can lower them, so they have to be sent to that handler
// directly.
RETVAL
CGen4ChannelSerialShaderDecomposer::DecomposeMathInstruction(const CShaderInstruction& instruction,
                                                             CGen4LIRInstructionList* list)
{
    switch (instruction.GetHeader().GetOpcode())
    {
    case 8:
    case 9:
    case 10:
        return DecomposeInvTrigSIMDInstruction(instruction, list);
    case 12:
    case 19:
    case 20:
    case 23:
    case 24:
    case 38:
    case 43:
    case 45:
    case 48:
        return DecomposeUnarySIMDInstruction(instruction, list);
    case 37:
        return DecomposeBinarySIMDInstruction(instruction, list);
    case 46:
        return DecomposeScalarUnaryInstruction(instruction, list);
    case 47:
        return DecomposeUnaryTwoLValueInstruction(instruction, list);
    case 49:
        return DecomposeUnaryFTANInstruction(instruction, list);
    case 53:
    case 59:
        return DecomposeBinaryTwoLValueInstruction(instruction, list);
    default: // below 8, above 59, and the opcodes of the range without a math handler
        return kUnsupported;
    }
}

RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeUnarySIMDInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    CFrame f(*this, instruction, list);
    const unsigned int op = f.Opcode();
    const GEN4_CSIL_OPCODE lir = UnaryOpcode(op);
    // Every source is staged before any result is stored, which keeps overlapping registers
    // correct. In a swap of x and y within one register, storing x early would feed the new x into
    // y.
    f.LoadChannels(f.Mask(), 1);
    // A raw copy carries no predicate, saturation or source mark, so a float move with any of
    // these goes through the FMOV path instead.
    const bool copy = !f.Predicated() && op == 1 && !f.Saturate() && !f.Modified(0);
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        // A disabled channel runs no pass, and once the frame has recorded a failure the remaining
        // channels are skipped too.
        for (unsigned int p = 0; f.Enabled(c) && p < f.Passes() && f.Ok(); ++p)
        {
            if (f.Predicated())
            {
                f.LoadPredicate(c);
            }
            if (copy)
            {
                f.Copy(DV(0, c), SV(0, c), p);
                continue;
            }
            if (lir == kNone)
            {
                f.Unsupported();
                break;
            }
            // e^x is computed as 2^(x * log2(e)); for x = 1 that is 2^1.4427, about 2.718. The
            // scale overwrites the staged S(0) without its marks. The exponential applies them
            // afterwards with the same result, because the factor is positive: -(x * k) equals
            // (-x) * k, and likewise for the absolute value.
            if (op == 20)
            {
                Scale(f, SV(0, c), p, kExpScale, false, false);
            }
            CGen4CSALUInstruction* in = f.Alu(lir, f.Predicated());
            if (in == nullptr || (f.Predicated() && !f.Predicate(in, p)))
            {
                break;
            }
            f.Dst(*in, 0, DV(0, c), p);
            f.Src(*in, 0, SV(0, c), p);
            // Clamping before the scale would give a wrong logarithm. For x = 8, log2 is 3;
            // clamped to 1 and scaled it would yield 0.693, while ln(8) = 2.079 must saturate to
            // 1.
            if (op != 24)
            {
                in->SetDestinationSaturate(0, f.Saturate());
            }
            // IR 58 is the integer copy: its negate mark is passed on as it stands, as every
            // other one-source operation's (flipping it would negate every plain copy).
            f.Modifiers(*in, 0, 0);
            in->SetPartialPrecisionEnable(f.PartialPrecision());
            f.Append(in);
            // ln(x) is log2(x) * ln(2), scaled in place in D(0). The scale has to carry the same
            // predicate as the logarithm, or lanes the logarithm skipped would have their old
            // content multiplied.
            if (op == 24)
            {
                // The saturation of the natural logarithm applies to the scaled result.
                Scale(f, DV(0, c), p, kLnScale, f.Predicated(), f.Saturate());
            }
        }
    }
    f.StoreChannels();
    return f.Result();
}

RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeBinarySIMDInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    // Each pass takes one of four routes: set-on-compare, a single ALU instruction, division, or
    // compare and select. The flag F(0) is shared between comparison results and the predicate,
    // which dictates when the predicate may be loaded on each route.
    CFrame f(*this, instruction, list);
    const unsigned int op = f.Opcode();
    const unsigned int comparison = instruction.GetHeader().GetComparison();
    // The infinity workaround: the float set-on-compare on equal, greater or equal, not equal
    // or less or equal compares sources whose marks a move applied first.
    const bool workaround =
        op == 75 && GhalWaBit(GlobalData(), kInfinityWaByte, kInfinityWaMask) &&
        (comparison == 2 || comparison == 3 || comparison == 5 || comparison == 6);
    SMinMax minmax = {};
    const bool isMinMax = MinMaxOf(op, minmax);
    const bool setOnCompare = SetOnCompareOpcode(op) != kNone;
    const GEN4_CSIL_OPCODE simple = BinaryOpcode(op);
    f.LoadChannels(f.Mask(), 2);
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        for (unsigned int p = 0; f.Enabled(c) && p < f.Passes() && f.Ok(); ++p)
        {
            // The marks are folded into the staged sources in place, one move per marked source.
            // Sources without marks need no move.
            for (unsigned int k = 0; workaround && k < 2; ++k)
            {
                if (!f.Modified(k))
                {
                    continue;
                }
                CGen4CSALUInstruction* move = f.Alu(GEN4_CSIL_OPCODE_FMOV, false);
                if (move != nullptr)
                {
                    f.Dst(*move, 0, SV(k, c), p);
                    f.Src(*move, 0, SV(k, c), p);
                    move->SetSourceAbsolute(0, f.Absolute(k));
                    move->SetSourceNegate(0, f.Negate(k));
                    f.Append(move);
                }
            }
            if (setOnCompare)
            {
                // Set-on-compare does its own predicate load and merge, so the rest of the pass
                // must not run for it.
                SetOnCompare(f, c, p, workaround);
                continue;
            }
            // Minimum and maximum wait with the predicate: loaded here, it would be overwritten by
            // their comparison before it was used.
            if (f.Predicated() && !isMinMax)
            {
                f.LoadPredicate(c);
            }
            CGen4CSALUInstruction* in = nullptr;
            if (simple != kNone)
            {
                in = f.Alu(simple, f.Predicated());
            }
            else if (op == 14)
            {
                // The reciprocal replaces the staged divisor; the multiply applies its marks.
                CGen4CSALUInstruction* reciprocal = f.Math(GEN4_CSIL_OPCODE_FRCP);
                // The marks can wait for the multiply because 1/(-b) equals -(1/b) and 1/|b|
                // equals |1/b|. For 6 / -(2), the reciprocal gives 0.5 and the multiply computes 6
                // * -0.5 = -3. No predicate is needed, as only the staged divisor changes.
                if (reciprocal != nullptr)
                {
                    f.Dst(*reciprocal, 0, SV(1, c), p);
                    f.Src(*reciprocal, 0, SV(1, c), p);
                    f.Append(reciprocal);
                }
                in = f.Alu(GEN4_CSIL_OPCODE_FMUL, f.Predicated());
            }
            else if (isMinMax)
            {
                CGen4CSComparisonInstruction* compare =
                    f.Compare(minmax.compare, minmax.comparison);
                if (compare != nullptr)
                {
                    compare->SetFlagDestination(0, f.F(0, p));
                    f.Src(*compare, 0, SV(0, c), p);
                    f.Src(*compare, 1, SV(1, c), p);
                    f.Modifiers(*compare, 0, 0);
                    f.Modifiers(*compare, 1, 1);
                    f.Append(compare);
                }
                in = f.Alu(minmax.select, false);
                if (in != nullptr)
                {
                    // The flag is an operand of the select here, not a predicate, so the select
                    // writes every lane.
                    in->SetFlagSource(0, f.F(0, p));
                }
            }
            else
            {
                f.Unsupported();
                break;
            }
            if (in == nullptr || (f.Predicated() && !isMinMax && !f.Predicate(in, p)))
            {
                break;
            }
            // A predicated select goes aside into S(0): its flag holds the comparison.
            f.Dst(*in, 0, isMinMax && f.Predicated() ? SV(0, c) : DV(0, c), p);
            f.Src(*in, 0, SV(0, c), p);
            f.Src(*in, 1, SV(1, c), p);
            in->SetDestinationSaturate(0, f.Saturate());
            // For minimum and maximum these marks repeat those of the compare, since S(0) and S(1)
            // still hold the unmarked values. For the minimum of -(2) and 1 the compare sees -2,
            // and the select must also deliver -2, not 2.
            f.Modifiers(*in, 0, 0);
            f.Modifiers(*in, 1, 1);
            in->SetPartialPrecisionEnable(f.PartialPrecision());
            f.Append(in);
            if (isMinMax && f.Predicated())
            {
                // The select has consumed the comparison by now, so the flag is free for the
                // predicate, and the merge carries S(0) into D(0) under it.
                f.LoadPredicate(c);
                f.Merge(c, p, SV(0, c));
            }
        }
    }
    // For a predicate destination SetOnCompare has already stored each channel from the flag, and
    // D(0) was never filled.
    if (instruction.GetDestinationRegister(0).GetFile() != kPredicateFile)
    {
        f.StoreChannels();
    }
    return f.Result();
}

// Adds no check of its own: the binary handler recognises the minimum and maximum opcodes through
// MinMaxOf, and any other opcode passed here is lowered as that handler sees fit.
RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeMinMaxInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    return DecomposeBinarySIMDInstruction(instruction, list);
}
} // namespace GHAL3D
