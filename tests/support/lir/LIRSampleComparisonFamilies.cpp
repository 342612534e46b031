// LIRSampleComparisonFamilies.cpp: making, naming and marking comparison and sample
// instructions for the LIR builder and dump.
#include "support/lir/LIRSampleComparisonFamilies.h"

#include "GHAL3D/gen4/lir/instructions/CGen4CPComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRFamilyHelpers.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
// Indexed by the comparison's numeric value, so the order matters, and the bound in
// DescribeCondition must match the number of entries.
const char* const kConditions[] = {"none", "gt", "eq", "ge", "lt", "ne", "le"};

void DescribeCondition(unsigned int comparison, SModifierText& text)
{
    // A value past the table is still printed instead of being read out of bounds: 2 gives "eq"
    // and 9 gives "cond9".
    text.marks.push_back(comparison < 7 ? kConditions[comparison]
                                        : "cond" + std::to_string(comparison));
}

// Serves both sample classes, which need only share these getter names. Index 0 and unset
// modifiers add no mark, so a plain sample prints without extras.
template <class T> void DescribeSample(const T& in, SModifierText& text)
{
    if (in.GetResourceIndex() != 0)
    {
        text.marks.push_back("Res" + std::to_string(in.GetResourceIndex()));
    }
    if (in.GetSamplerIndex() != 0)
    {
        text.marks.push_back("Sampler" + std::to_string(in.GetSamplerIndex()));
    }
    if (in.GetAddressNegate())
    {
        text.marks.push_back("AddrNeg");
    }
    if (in.GetAddressAbsolute())
    {
        text.marks.push_back("AddrAbs");
    }
}

// Works on an instruction that has just been created. The negate and absolute fields of the
// description are bit masks, and bit 0 is the one that applies to the address: a negate of 2
// leaves the address as it is.
template <class T> void ApplySample(T& in, const Ins& d)
{
    in.SetResourceIndex(d.resource);
    in.SetAddressNegate((d.negate & 1) != 0);
    in.SetAddressAbsolute((d.absolute & 1) != 0);
}

// The cast is unchecked, so the instruction must really be a channel-parallel comparison. The
// family tables at the end pair each such function with its instruction type.
unsigned int CPComparisonOpcode(const CGen4LIRInstruction& in)
{
    return static_cast<const CGen4CPComparisonInstruction&>(in).GetOpcode();
}

// The channel-serial classes have an opcode enumeration of their own, so the number has meaning
// only together with the family.
unsigned int CSComparisonOpcode(const CGen4LIRInstruction& in)
{
    return static_cast<const CGen4CSComparisonInstruction&>(in).GetOpcode();
}

unsigned int CPSampleOpcode(const CGen4LIRInstruction& in)
{
    return static_cast<const CGen4CPSampleInstruction&>(in).GetOpcode();
}

unsigned int CSSampleOpcode(const CGen4LIRInstruction& in)
{
    return static_cast<const CGen4CSSampleInstruction&>(in).GetOpcode();
}

// clang-format off
const char* CPComparisonName(const CGen4LIRInstruction& in)
{
    // A null result means that the opcode has no name here, so a caller must test it before
    // printing. A newly added opcode needs a case to show up by name.
    switch (CPComparisonOpcode(in))
    {
    case GEN4_CPIL_OPCODE_FCMP_I: return "FCMP_I";
    case GEN4_CPIL_OPCODE_VFCMP_I: return "VFCMP_I";
    case GEN4_CPIL_OPCODE_ICMP_I: return "ICMP_I";
    case GEN4_CPIL_OPCODE_UCMP_I: return "UCMP_I";
    case GEN4_CPIL_OPCODE_FCMP: return "FCMP";
    case GEN4_CPIL_OPCODE_FCMPN: return "FCMPN";
    case GEN4_CPIL_OPCODE_ICMP: return "ICMP";
    case GEN4_CPIL_OPCODE_UCMP: return "UCMP";
    default: return nullptr;
    }
}

// clang-format on
// clang-format off
const char* CSComparisonName(const CGen4LIRInstruction& in)
{
    // The discard forms belong to the same instruction class as the comparisons, so they are named
    // here as well.
    switch (CSComparisonOpcode(in))
    {
    case GEN4_CSIL_OPCODE_FCMP_I: return "FCMP_I";
    case GEN4_CSIL_OPCODE_FCMPN_I: return "FCMPN_I";
    case GEN4_CSIL_OPCODE_ICMP_I: return "ICMP_I";
    case GEN4_CSIL_OPCODE_UCMP_I: return "UCMP_I";
    case GEN4_CSIL_OPCODE_FCMP: return "FCMP";
    case GEN4_CSIL_OPCODE_FCMPN: return "FCMPN";
    case GEN4_CSIL_OPCODE_ICMP: return "ICMP";
    case GEN4_CSIL_OPCODE_UCMP: return "UCMP";
    case GEN4_CSIL_OPCODE_DISCARD_FCMP: return "DISCARD_FCMP";
    case GEN4_CSIL_OPCODE_DISCARD_ICMP: return "DISCARD_ICMP";
    case GEN4_CSIL_OPCODE_DISCARD_UCMP: return "DISCARD_UCMP";
    case GEN4_CSIL_OPCODE_DISCARD_FCMP_I: return "DISCARD_FCMP_I";
    case GEN4_CSIL_OPCODE_DISCARD_ICMP_I: return "DISCARD_ICMP_I";
    case GEN4_CSIL_OPCODE_DISCARD_UCMP_I: return "DISCARD_UCMP_I";
    case GEN4_CSIL_OPCODE_DISCARD_KILLPIX: return "DISCARD_KILLPIX";
    case GEN4_CSIL_OPCODE_DISCARD_KILLPIX_PREDICATED: return "DISCARD_KILLPIX_PREDICATED";
    case GEN4_CSIL_OPCODE_DISCARD_KILLALL: return "DISCARD_KILLALL";
    case GEN4_CSIL_OPCODE_DISCARD_UDALPHATEST: return "DISCARD_UDALPHATEST";
    case GEN4_CSIL_OPCODE_DISCARD_FALPHATEST: return "DISCARD_FALPHATEST";
    default: return nullptr;
    }
}

// clang-format on
// clang-format off
const char* CPSampleName(const CGen4LIRInstruction& in)
{
    // Names come without the family, and LOAD alone does not tell which instruction class was
    // printed.
    switch (CPSampleOpcode(in))
    {
    case GEN4_CPIL_OPCODE_LOAD: return "LOAD";
    case GEN4_CPIL_OPCODE_SAMPLE_L: return "SAMPLE_L";
    case GEN4_CPIL_OPCODE_SAMPLE_C: return "SAMPLE_C";
    case GEN4_CPIL_OPCODE_SAMPLE_G: return "SAMPLE_G";
    case GEN4_CPIL_OPCODE_SAMPLE_C_SIMD8: return "SAMPLE_C_SIMD8";
    case GEN4_CPIL_OPCODE_LOAD_MERGED: return "LOAD_MERGED";
    case GEN4_CPIL_OPCODE_GEN6_LOAD: return "GEN6_LOAD";
    default: return nullptr;
    }
}

// The channel-serial sample messages: the first form's plain, LOD-immediate (LI), bias (B),
// gradient (G), LOD (L), comparison (C), SIMD8 comparison with bias or LOD (BC, LC), kill-pixel
// and load forms by coordinate count, the resource-information queries, and the later form's
// (GEN6_) messages; 103 to 106 have no form.
const char* CSSampleName(const CGen4LIRInstruction& in)
{
    // Entry i names opcode 100 + i, so an entry cannot be added or dropped without shifting the
    // names after it. The four nulls keep the places of 103 to 106, which puts SAMPLE1 at 107,
    // GEN6_LOAD4 at 140 and GEN6_RESINFO, the last of the 58, at 157.
    static const char* const kNames[58] = {
        "SAMPLE_LI1", "SAMPLE_LI2", "SAMPLE_LI3", nullptr, nullptr, nullptr, nullptr,
        "SAMPLE1", "SAMPLE2", "SAMPLE3", "SAMPLE_B1", "SAMPLE_B2", "SAMPLE_B3",
        "SAMPLE_G2", "SAMPLE_G3", "SAMPLE_L1", "SAMPLE_L2", "SAMPLE_L3",
        "SAMPLE_C1", "SAMPLE_C2", "SAMPLE_C3", "SAMPLE_BC1", "SAMPLE_BC2",
        "SAMPLE_LC1", "SAMPLE_LC2", "SAMPLE_LC3", "SAMPLE_KILLPIX1", "SAMPLE_KILLPIX2",
        "SAMPLE_KILLPIX3", "LOAD1", "LOAD2", "LOAD3", "LOAD1_NOLOD", "LOAD_LI1", "LOAD_LI2",
        "LOAD_LI3", "LOAD_CI", "RESINFO", "RESINFO2", "RESINFO_UINT",
        "GEN6_LOAD4", "GEN6_LOAD1", "GEN6_SAMPLE1", "GEN6_SAMPLE2", "GEN6_SAMPLE3",
        "GEN6_SAMPLE4", "GEN6_SAMPLE_D2", "GEN6_SAMPLE_D4", "GEN6_SAMPLE_D6",
        "GEN6_SAMPLE_KILLPIX1", "GEN6_SAMPLE_KILLPIX2", "GEN6_SAMPLE_KILLPIX3",
        "GEN6_SAMPLE_B", "GEN6_SAMPLE_C", "GEN6_SAMPLE_L", "GEN6_SAMPLE_BC", "GEN6_SAMPLE_LC",
        "GEN6_RESINFO"};
    const unsigned int opcode = CSSampleOpcode(in);
    // Both bounds are tested before the subtraction is used: the opcode is unsigned, so 99 - 100
    // would wrap to a huge index. The result is also null for the gaps inside the range.
    return opcode >= 100 && opcode <= 157 ? kNames[opcode - 100] : nullptr;
}

// clang-format on
void CPComparisonModifiers(const CGen4LIRInstruction& in, SModifierText& text)
{
    const CGen4CPComparisonInstruction& c = static_cast<const CGen4CPComparisonInstruction&>(in);
    // Marks appear in the order they are pushed: source modifiers first, then the condition, then
    // the flags. Changing the order changes the dump text.
    DescribeSourceModifiers(c, text);
    // The condition is added unconditionally, so a comparison without one still shows "none".
    DescribeCondition(c.GetComparison(), text);
    if (c.GetInfinityWorkaroundEnable())
    {
        text.marks.push_back("InfWA");
    }
}

void CSComparisonModifiers(const CGen4LIRInstruction& in, SModifierText& text)
{
    const CGen4CSComparisonInstruction& c = static_cast<const CGen4CSComparisonInstruction&>(in);
    DescribeSourceModifiers(c, text);
    DescribeCondition(c.GetComparison(), text);
    // The inverse mark exists for the channel-serial form alone; the channel-parallel function
    // above has no counterpart.
    if (c.GetPredicateInverse())
    {
        text.marks.push_back("Inverse");
    }
    if (c.GetInfinityWorkaroundEnable())
    {
        text.marks.push_back("InfWA");
    }
}

void CPSampleModifiers(const CGen4LIRInstruction& in, SModifierText& text)
{
    // The cast selects the class whose getters the shared template calls.
    DescribeSample(static_cast<const CGen4CPSampleInstruction&>(in), text);
}

void CSSampleModifiers(const CGen4LIRInstruction& in, SModifierText& text)
{
    DescribeSample(static_cast<const CGen4CSSampleInstruction&>(in), text);
}

RETVAL MakeCPComparison(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    // Create takes a reference to a pointer of the exact class, so a local receives the
    // instruction and is converted to the base pointer afterwards.
    CGen4CPComparisonInstruction* in = nullptr;
    const RETVAL result = CGen4CPComparisonInstruction::Create(
        platform, static_cast<GEN4_CPIL_OPCODE>(d.opcode), d.executionSize, in);
    // If creation yields no instruction, the modifiers are skipped, out becomes null and the
    // caller learns the reason from the returned result.
    if (in != nullptr)
    {
        ApplySourceModifiers(*in, d, CGen4CPComparisonInstruction::kNumSourceModifiers);
        in->SetComparison(static_cast<SHADER_COMPARISON>(d.comparison));
    }
    out = in;
    return result;
}

RETVAL MakeCSComparison(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    // Opcodes 48 to 50 default to a size of 1, and their source list is not consulted for it.
    const bool masksOnly = d.opcode >= 48 && d.opcode <= 50;
    // An explicit size wins. Otherwise the size is 1 for the opcodes above, and the operand size
    // of the first register source for the rest.
    const unsigned int size = d.size != 0 ? d.size : masksOnly ? 1 : OperandSize(d.regSources, 0);
    CGen4CSComparisonInstruction* in = nullptr;
    const RETVAL result = CGen4CSComparisonInstruction::Create(
        platform, static_cast<GEN4_CSIL_OPCODE>(d.opcode), d.executionSize, size, in);
    if (in != nullptr)
    {
        ApplySourceModifiers(*in, d, CGen4CSComparisonInstruction::kNumSourceModifiers);
        in->SetComparison(static_cast<SHADER_COMPARISON>(d.comparison));
        // Set for every opcode of the family, whether or not the description asked for an inverse,
        // so the instruction follows the description in both cases.
        in->SetPredicateInverse(d.inverse);
    }
    out = in;
    return result;
}

RETVAL MakeCPSample(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    unsigned int size = d.size;
    if (size == 0)
    {
        // For these two opcodes the size is derived from the result instead of a source: a
        // destination of size 8 gives 2, and one of size 4 gives 1. The division is a whole-number
        // one, so a destination smaller than 4 would give 0.
        const bool quarter =
            d.opcode == GEN4_CPIL_OPCODE_LOAD_MERGED || d.opcode == GEN4_CPIL_OPCODE_SAMPLE_C_SIMD8;
        // The other opcodes take the operand size of the last register source, whereas the
        // channel-serial maker below looks at the first.
        size = quarter
                   ? OperandSize(d.regDestinations, 0) / 4
                   : OperandSize(d.regSources, static_cast<unsigned int>(d.regSources.size()) - 1);
    }
    CGen4CPSampleInstruction* in = nullptr;
    const RETVAL result = CGen4CPSampleInstruction::Create(
        platform, static_cast<GEN4_CPIL_OPCODE>(d.opcode), d.executionSize, size, in);
    if (in != nullptr)
    {
        ApplySample(*in, d);
    }
    out = in;
    return result;
}

RETVAL MakeCSSample(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    // With no explicit size, the first source sets it only when there are at least two register
    // sources. A sample with one source or none gets size 1, so an empty list is not indexed.
    const unsigned int size = d.size != 0                ? d.size
                              : d.regSources.size() >= 2 ? OperandSize(d.regSources, 0)
                                                         : 1;
    CGen4CSSampleInstruction* in = nullptr;
    const RETVAL result = CGen4CSSampleInstruction::Create(
        platform, static_cast<GEN4_CSIL_OPCODE>(d.opcode), d.executionSize, size, in);
    if (in != nullptr)
    {
        // Runs after Create because the resource index and address modifiers are not among its
        // arguments.
        ApplySample(*in, d);
    }
    out = in;
    return result;
}
} // namespace

// The initialisers are positional: type, label, maker, name, opcode and modifier functions. Those
// functions cast without checking, so they must all belong to the class that the type denotes.
const SFamily kCPComparisonFamily = {GEN4_LIR_INSTRUCTION_TYPE_CP_COMPARISON,
                                     "channel-parallel comparison",
                                     MakeCPComparison,
                                     CPComparisonName,
                                     CPComparisonOpcode,
                                     CPComparisonModifiers};
// Differs from the entry above in every function, since the two comparison classes are unrelated
// in their opcodes and their sizes.
const SFamily kCSComparisonFamily = {GEN4_LIR_INSTRUCTION_TYPE_CS_COMPARISON,
                                     "channel-serial comparison",
                                     MakeCSComparison,
                                     CSComparisonName,
                                     CSComparisonOpcode,
                                     CSComparisonModifiers};
// MakeCPSample and CPSampleName switch on the same opcode enumeration, so an opcode added to one
// may need handling in the other.
const SFamily kCPSampleFamily = {GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE,
                                 "channel-parallel sample",
                                 MakeCPSample,
                                 CPSampleName,
                                 CPSampleOpcode,
                                 CPSampleModifiers};
// The name function of this family uses a table by opcode number instead of a switch, so a
// renumbering of the opcodes would not be caught by the compiler.
const SFamily kCSSampleFamily = {GEN4_LIR_INSTRUCTION_TYPE_CS_SAMPLE,
                                 "channel-serial sample",
                                 MakeCSSample,
                                 CSSampleName,
                                 CSSampleOpcode,
                                 CSSampleModifiers};
} // namespace lirtest
