// CGen4CSComparisonInstructionDiscard.cpp: the EU code of the channel-serial comparison's output
// opcodes, which remove pixels from the pixel mask, a 16-bit word of their pixel-mask register
// (bit n for channel n) that they change in place: the discards on a compare with a register
// or an immediate (42-47), the kill from a keep mask (48), the kill from a predicate (49), the
// kill of all pixels (50) and the alpha tests (51, 52).
//
// Each sequence computes a word whose set bits are the pixels that stay and ANDs it into the
// mask word, so no pixel is ever added. A discard removes the pixels whose comparison holds;
// its flag word is preset so that the channels the compare does not write keep their pixel.
// An integer compare, and a float compare of equal or not equal, compares with the negated
// comparison on a flag preset to all ones, so the flag marks the pixels that stay. A float
// compare of an ordering comparison (greater, greater or equal, less, less or equal) cannot:
// where an operand is NaN both the comparison and its negation are false, and the pixel must
// stay. It compares with the comparison itself on a flag preset to zero and inverts the flag
// word, which then marks the pixels that stay. An alpha test compares with the comparison
// itself, so the flag marks the pixels that pass. The mask word is word 14 of the register on
// core families 8 and 9 for 42-50, word 0 otherwise and always for the alpha tests.
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonEmission.h"
#include "GHAL3D/gen4/lir/instructions/Gen4ComparisonConditionalModifier.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kAllPixels = 0xFFFF;

// The modifier whose flag marks the channels where the comparison fails: none -> none,
// greater -> le, equal -> nz, greater or equal -> l, less -> ge, not equal -> z, less or
// equal -> g; false above 6.
bool NegatedConditionalModifier(SHADER_COMPARISON comparison, EU_CONDITIONAL_MODIFIER& modifier)
{
    static constexpr EU_CONDITIONAL_MODIFIER kMap[7] = {
        EU_CONDITIONAL_MODIFIER_NONE, EU_CONDITIONAL_MODIFIER_LE, EU_CONDITIONAL_MODIFIER_NZ,
        EU_CONDITIONAL_MODIFIER_L,    EU_CONDITIONAL_MODIFIER_GE, EU_CONDITIONAL_MODIFIER_Z,
        EU_CONDITIONAL_MODIFIER_G};
    if (static_cast<unsigned int>(comparison) > 6)
    {
        return false;
    }
    modifier = kMap[comparison];
    return true;
}

// How a discard compares: its conditional modifier, the preset of its flag word (that of every
// channel the compare leaves alone) and whether the flag word is inverted after the compare.
struct SDiscardCompare
{
    EU_CONDITIONAL_MODIFIER modifier = EU_CONDITIONAL_MODIFIER_NONE;
    uint32_t preset = kAllPixels;
    bool invert = false;
};

// False above comparison 6.
bool DiscardCompare(EU_REGISTER_TYPE type, SHADER_COMPARISON comparison, SDiscardCompare& form)
{
    const bool ordering = comparison == SHADER_COMPARISON_GT ||
                          comparison == SHADER_COMPARISON_GE ||
                          comparison == SHADER_COMPARISON_LT || comparison == SHADER_COMPARISON_LE;
    if (type == EU_REGISTER_TYPE_F && ordering)
    {
        form.preset = 0;
        form.invert = true;
        return ComparisonConditionalModifier(comparison, form.modifier);
    }
    return NegatedConditionalModifier(comparison, form.modifier);
}

// mov f0.F = the preset of every channel the compare leaves alone.
void PresetFlag(CGen4CSComparisonEmission& e, uint32_t preset = kAllPixels)
{
    e.BeginWord(EU_OPCODE_MOV);
    e.DstFlagWord(e.Flag());
    e.SrcImmediate(0, preset, EU_REGISTER_TYPE_UW);
    e.Emit();
}

// not f0.F = ~f0.F, when the form asks for it.
void InvertFlag(CGen4CSComparisonEmission& e, const SDiscardCompare& form)
{
    if (!form.invert)
    {
        return;
    }
    e.BeginWord(EU_OPCODE_NOT);
    e.DstFlagWord(e.Flag());
    e.SrcFlagWord(0, e.Flag());
    e.Emit();
}

// and M = f0.F & M, M word `word` of register r.
RETVAL MaskWithFlag(CGen4CSComparisonEmission& e, unsigned int r, unsigned int word)
{
    e.BeginWord(EU_OPCODE_AND);
    e.DstWord(r, word);
    e.SrcFlagWord(0, e.Flag());
    e.SrcWord(1, r, word);
    return e.Emit();
}
} // namespace

unsigned int
CGen4CSComparisonInstruction::GetPixelMaskSubreg(const CGen4CodeGeneratorContext& context)
{
    const unsigned int family = context.Platform().CoreFamily;
    return family == 8 || family == 9 ? 14 : 0;
}

RETVAL CGen4CSComparisonInstruction::ConvertDiscardComparisonInstruction(
    EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const
{
    CGen4CSComparisonEmission e(*this, context);
    SDiscardCompare form;
    if (!e.Ready() || !e.CompareSizeServed() || !DiscardCompare(type, GetComparison(), form))
    {
        return 2;
    }
    PresetFlag(e, form.preset);
    e.BeginCompare(EU_OPCODE_CMP, GetExecutionSize()).SetConditionalModifier(form.modifier);
    e.DstNull(type);
    e.Src(0, 0, type);
    e.Src(1, 1, type);
    e.Emit();
    InvertFlag(e, form);
    return MaskWithFlag(e, GetRegSource(2, 0), GetPixelMaskSubreg(context));
}

RETVAL CGen4CSComparisonInstruction::ConvertDiscardImmediateComparisonInstruction(
    EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const
{
    CGen4CSComparisonEmission e(*this, context);
    SDiscardCompare form;
    if (!e.Ready() || !e.CompareSizeServed() || !DiscardCompare(type, GetComparison(), form))
    {
        return 2;
    }
    PresetFlag(e, form.preset);
    e.BeginCompare(EU_OPCODE_CMP, GetExecutionSize()).SetConditionalModifier(form.modifier);
    e.DstNull(type);
    e.Src(0, 0, type);
    e.SrcImmediate(1, GetImmSourceValue(0), type);
    e.Emit();
    InvertFlag(e, form);
    return MaskWithFlag(e, GetRegSource(1, 0), GetPixelMaskSubreg(context));
}

RETVAL
CGen4CSComparisonInstruction::Convert_DISCARD_KILLPIX(CGen4CodeGeneratorContext& context) const
{
    CGen4CSComparisonEmission e(*this, context);
    if (!e.Ready())
    {
        return 2;
    }
    constexpr EU_REGISTER_TYPE UW = EU_REGISTER_TYPE_UW;
    const unsigned int mask = GetRegSource(0, 0);
    const unsigned int keep = GetRegSource(1, 0);
    // The keep bits of one half; the other half's bits are forced on.
    if (GetSecondHalf())
    {
        e.BeginWord(EU_OPCODE_SHL);
        e.DstWord(keep, 0);
        e.SrcWord(0, keep, 0);
        e.SrcImmediate(1, 8, UW);
        e.Emit();
        e.BeginWord(EU_OPCODE_OR);
        e.DstWord(keep, 0);
        e.SrcWord(0, keep, 0);
        e.SrcImmediate(1, 0x00FF, UW);
        e.Emit();
    }
    else
    {
        e.BeginWord(EU_OPCODE_OR);
        e.DstWord(keep, 0);
        e.SrcWord(0, keep, 0);
        e.SrcImmediate(1, 0xFF00, UW);
        e.Emit();
    }
    const unsigned int word = GetPixelMaskSubreg(context);
    e.BeginWord(EU_OPCODE_AND);
    e.DstWord(mask, word);
    e.SrcWord(0, mask, word);
    e.SrcWord(1, keep, 0);
    return e.Emit();
}

RETVAL CGen4CSComparisonInstruction::Convert_DISCARD_KILLPIX_PREDICATED(
    CGen4CodeGeneratorContext& context) const
{
    CGen4CSComparisonEmission e(*this, context);
    if (!e.Ready())
    {
        return 2;
    }
    const unsigned int mask = GetRegSource(0, 0);
    const unsigned int scratch = GetRegDestination(0, 0);
    // The pixels whose bit in flag source 1 is clear (set, with the inverse) ...
    e.BeginWord(GetPredicateInverse() ? EU_OPCODE_MOV : EU_OPCODE_NOT);
    e.DstWord(scratch, 0);
    e.SrcFlagWord(0, GetFlagSource(1));
    e.Emit();
    // ... and those whose bit in flag source 0 is set stay.
    e.BeginWord(EU_OPCODE_OR);
    e.DstWord(scratch, 0);
    e.SrcFlagWord(0, GetFlagSource(0));
    e.SrcWord(1, scratch, 0);
    e.Emit();
    const unsigned int word = GetPixelMaskSubreg(context);
    e.BeginWord(EU_OPCODE_AND);
    e.DstWord(mask, word);
    e.SrcWord(0, scratch, 0);
    e.SrcWord(1, mask, word);
    return e.Emit();
}

RETVAL
CGen4CSComparisonInstruction::Convert_DISCARD_KILLALL(CGen4CodeGeneratorContext& context) const
{
    CGen4CSComparisonEmission e(*this, context);
    if (!e.Ready())
    {
        return 2;
    }
    e.BeginWord(EU_OPCODE_MOV);
    e.DstWord(GetRegSource(0, 0), GetPixelMaskSubreg(context));
    e.SrcImmediate(0, 0, EU_REGISTER_TYPE_UW);
    return e.Emit();
}

namespace
{
// The alpha test at `channels` channels: the pixels whose alpha (source 0) fails the
// comparison with the reference (element 3 of source 1) leave the mask (word 0 of source 2).
RETVAL AlphaTest(const CGen4CSComparisonInstruction& in, CGen4CSComparisonEmission& e,
                 EU_REGISTER_TYPE type, unsigned int channels)
{
    EU_CONDITIONAL_MODIFIER modifier = EU_CONDITIONAL_MODIFIER_NONE;
    if (!ComparisonConditionalModifier(in.GetComparison(), modifier) ||
        modifier == EU_CONDITIONAL_MODIFIER_NONE)
    {
        return 2;
    }
    PresetFlag(e);
    e.BeginCompare(EU_OPCODE_CMP, channels).SetConditionalModifier(modifier);
    e.DstNull(type);
    e.SrcElement(0, 0, 0, false, type);
    e.SrcElement(1, 1, 3, true, type);
    e.Emit();
    return MaskWithFlag(e, in.GetRegSource(2, 0), 0);
}
} // namespace

RETVAL
CGen4CSComparisonInstruction::Convert_DISCARD_UDALPHATEST(CGen4CodeGeneratorContext& context) const
{
    CGen4CSComparisonEmission e(*this, context);
    if (!e.Ready() || !e.CompareSizeServed())
    {
        return 2;
    }
    return AlphaTest(*this, e, EU_REGISTER_TYPE_UD, GetExecutionSize());
}

RETVAL
CGen4CSComparisonInstruction::Convert_DISCARD_FALPHATEST(CGen4CodeGeneratorContext& context) const
{
    CGen4CSComparisonEmission e(*this, context);
    if (!e.Ready())
    {
        return 2;
    }
    // Always sixteen channels, whatever the instruction's execution size.
    return AlphaTest(*this, e, EU_REGISTER_TYPE_F, 16);
}
} // namespace GHAL3D
