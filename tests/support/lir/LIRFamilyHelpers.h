// LIRFamilyHelpers.h: what the rows of the LIR family table share: the size of a described
// operand, the family settings of a description (source modifiers, saturate, inverse) written
// into an instruction, and their text in the dump.
#pragma once

#include <string>
#include <vector>

#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRFamilies.h"

namespace lirtest
{
// The register count of described operand i; 0 when there is none.
inline unsigned int OperandSize(const std::vector<Reg>& operands, unsigned int i)
{
    return i < operands.size() ? static_cast<unsigned int>(operands[i].registers.size()) : 0;
}

// The description's negate and absolute marks on register sources 0 .. count - 1.
template <class T> void ApplySourceModifiers(T& in, const Ins& d, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
    {
        in.SetSourceNegate(i, ((d.negate >> i) & 1) != 0);
        in.SetSourceAbsolute(i, ((d.absolute >> i) & 1) != 0);
    }
}

// ... and the saturate marks of destinations 0 .. count - 1 and the predicate inverse.
template <class T> void ApplyResultModifiers(T& in, const Ins& d, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
    {
        in.SetDestinationSaturate(i, ((d.saturate >> i) & 1) != 0);
    }
    in.SetPredicateInverse(d.inverse);
}

// "-" and "|...|" around the negated and absolute register sources.
template <class T> void DescribeSourceModifiers(const T& in, SModifierText& text)
{
    for (unsigned int i = 0; i < in.GetNumRegSources(); ++i)
    {
        std::string prefix = in.GetSourceNegate(i) ? "-" : "";
        std::string suffix;
        if (in.GetSourceAbsolute(i))
        {
            prefix += "|";
            suffix = "|";
        }
        text.sourcePrefix.push_back(prefix);
        text.sourceSuffix.push_back(suffix);
    }
}

// "Sat<d>" for the saturated destinations 0 .. count - 1, then "Inverse".
template <class T>
void DescribeResultModifiers(const T& in, unsigned int count, SModifierText& text)
{
    for (unsigned int d = 0; d < count; ++d)
    {
        if (in.GetDestinationSaturate(d))
        {
            text.marks.push_back("Sat" + std::to_string(d));
        }
    }
    if (in.GetPredicateInverse())
    {
        text.marks.push_back("Inverse");
    }
}
} // namespace lirtest
