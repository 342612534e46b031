// Gen4ComparisonConditionalModifier.h: the one map from a shader comparison to the EU
// conditional modifier that makes a compare's flag hold where the comparison holds, shared
// by the channel-parallel and channel-serial comparisons (and the alpha tests), and the
// mirror of a comparison whose operands change places, which their constant folding uses.
// The discards keep a negated map of their own beside their converters.
#pragma once

#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/shader/SShaderToken.h"

namespace GHAL3D
{
// none -> none, greater -> g, equal -> z, greater or equal -> ge, less -> l, not equal -> nz,
// less or equal -> le: true with the modifier; false for a value above 6 (the converters then
// answer 2 before emitting anything).
inline bool ComparisonConditionalModifier(SHADER_COMPARISON comparison,
                                          G4HDL::EU_CONDITIONAL_MODIFIER& modifier)
{
    static constexpr G4HDL::EU_CONDITIONAL_MODIFIER kMap[7] = {
        G4HDL::EU_CONDITIONAL_MODIFIER_NONE, G4HDL::EU_CONDITIONAL_MODIFIER_G,
        G4HDL::EU_CONDITIONAL_MODIFIER_Z,    G4HDL::EU_CONDITIONAL_MODIFIER_GE,
        G4HDL::EU_CONDITIONAL_MODIFIER_L,    G4HDL::EU_CONDITIONAL_MODIFIER_NZ,
        G4HDL::EU_CONDITIONAL_MODIFIER_LE};
    if (static_cast<unsigned int>(comparison) > 6)
    {
        return false;
    }
    modifier = kMap[comparison];
    return true;
}

// a OP b as b OP' a: greater and less, greater or equal and less or equal change places;
// equal, not equal and none stay.
inline SHADER_COMPARISON MirroredComparison(SHADER_COMPARISON comparison)
{
    switch (comparison)
    {
    case SHADER_COMPARISON_GT:
        return SHADER_COMPARISON_LT;
    case SHADER_COMPARISON_LT:
        return SHADER_COMPARISON_GT;
    case SHADER_COMPARISON_GE:
        return SHADER_COMPARISON_LE;
    case SHADER_COMPARISON_LE:
        return SHADER_COMPARISON_GE;
    default:
        return comparison;
    }
}
} // namespace GHAL3D
