// CKLHandleFlags.h: the option word of the clipper's instruction idioms, the element-type
// policy of the templated idioms, and the two finishing steps every idiom shares: applying
// the option bits to the instruction image (GHAL3D::CKLHandleFlags) and writing an immediate
// source (GHAL3D::CKLSetSrcImmediate).
//
// Option bits (every other bit is ignored by CKLHandleFlags):
//   CKL_SRC0_ABSOLUTE, CKL_SRC1_ABSOLUTE, CKL_SRC0_NEGATE, CKL_SRC1_NEGATE: source modifiers;
//   CKL_FLAG_SUBREGISTER_1: the predicate and conditional modifier use f0.1 instead of f0.0;
//   CKL_PREDICATE: predicate control "normal" (each channel by its own flag bit);
//   CKL_PREDICATE_INVERSE: predicate control "normal", inverted;
//   CKL_PREDICATE_ANY4H: predicate control "any4h" (a channel runs when any flag bit of its
//     group of four is set);
//   CKL_CONDITIONAL_MODIFIER: read by the idioms that take a conditional modifier, which write
//     it only when this bit is set (the compare idioms write theirs always).
// Predicates are applied in this order: CKL_PREDICATE; only without it, CKL_PREDICATE_ANY4H;
// then CKL_PREDICATE_INVERSE, which makes it "normal" inverted whatever the two others did.
// Modifier and flag bits only ever set image bits, never clear them.
#pragma once

#include "G4HDL/SEUInstruction.h"

namespace GHAL3D
{
class CGen4EUInstructionEncoder_Align1;

enum CKL_OPTION : unsigned int
{
    CKL_SRC0_ABSOLUTE = 0x0001,
    CKL_SRC1_ABSOLUTE = 0x0002,
    CKL_SRC0_NEGATE = 0x0004,
    CKL_SRC1_NEGATE = 0x0008,
    CKL_FLAG_SUBREGISTER_1 = 0x0100,
    CKL_PREDICATE = 0x1000,
    CKL_PREDICATE_INVERSE = 0x2000,
    CKL_PREDICATE_ANY4H = 0x4000,
    CKL_CONDITIONAL_MODIFIER = 0x100000,
};

// The EU data type with which a templated idiom types its operands: unsigned int ud,
// int d, unsigned short uw, float f. Other element types have no policy.
template <class T> struct Policy;

template <> struct Policy<unsigned int>
{
    static constexpr G4HDL::EU_REGISTER_TYPE RegisterType() { return G4HDL::EU_REGISTER_TYPE_UD; }
};
template <> struct Policy<int>
{
    static constexpr G4HDL::EU_REGISTER_TYPE RegisterType() { return G4HDL::EU_REGISTER_TYPE_D; }
};
template <> struct Policy<unsigned short>
{
    static constexpr G4HDL::EU_REGISTER_TYPE RegisterType() { return G4HDL::EU_REGISTER_TYPE_UW; }
};
template <> struct Policy<float>
{
    static constexpr G4HDL::EU_REGISTER_TYPE RegisterType() { return G4HDL::EU_REGISTER_TYPE_F; }
};

// Applies the option bits to the encoder's image (see above).
void CKLHandleFlags(CGen4EUInstructionEncoder_Align1& encoder, unsigned int flags);

// Writes value into the image's 32-bit immediate field (a float as its bit pattern, an
// unsigned short zero-extended, not replicated); for source index 0 or 1 that source then
// becomes an immediate of the policy type. Any other index writes only the immediate field.
template <class T>
void CKLSetSrcImmediate(CGen4EUInstructionEncoder_Align1& encoder, unsigned int i, T value);

extern template void CKLSetSrcImmediate<unsigned int>(CGen4EUInstructionEncoder_Align1&,
                                                      unsigned int, unsigned int);
extern template void CKLSetSrcImmediate<int>(CGen4EUInstructionEncoder_Align1&, unsigned int, int);
extern template void CKLSetSrcImmediate<unsigned short>(CGen4EUInstructionEncoder_Align1&,
                                                        unsigned int, unsigned short);
extern template void CKLSetSrcImmediate<float>(CGen4EUInstructionEncoder_Align1&, unsigned int,
                                               float);
} // namespace GHAL3D
