// CKLHandleFlags.cpp: the option bits and the immediate source of the clipper's idioms.
#include "GHAL3D/gen4/kernels/CKLHandleFlags.h"

#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"

using namespace G4HDL;

namespace GHAL3D
{
void CKLHandleFlags(CGen4EUInstructionEncoder_Align1& encoder, unsigned int flags)
{
    // Each option is tested by itself, so modifiers combine: absolute and negate on one source set
    // both bits.
    if ((flags & CKL_SRC0_ABSOLUTE) != 0)
    {
        encoder.SetSrcAbsolute(0, true);
    }
    if ((flags & CKL_SRC1_ABSOLUTE) != 0)
    {
        encoder.SetSrcAbsolute(1, true);
    }
    if ((flags & CKL_SRC0_NEGATE) != 0)
    {
        encoder.SetSrcNegate(0, true);
    }
    if ((flags & CKL_SRC1_NEGATE) != 0)
    {
        encoder.SetSrcNegate(1, true);
    }
    if ((flags & CKL_FLAG_SUBREGISTER_1) != 0)
    {
        encoder.SetFlagRegisterNumber(1);
    }
    // Setting a predicate control replaces the four control bits and keeps the inverse bit.
    if ((flags & CKL_PREDICATE) != 0)
    {
        encoder.SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
    }
    else if ((flags & CKL_PREDICATE_ANY4H) != 0)
    {
        encoder.SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_ANY4H);
    }
    // Not part of the else chain above, so it has the last word: with ANY4H and INVERSE together,
    // any4h is written first and then replaced by normal, inverted.
    if ((flags & CKL_PREDICATE_INVERSE) != 0)
    {
        encoder.SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
        encoder.SetPredicateInverse(true);
    }
}

namespace
{
// The immediate setter's argument for each element type: a word is zero-extended.
unsigned int ImmediateArgument(unsigned int value)
{
    // Overload resolution on T picks the conversion: the unsigned short 0x8000 becomes 0x00008000,
    // while an int keeps its sign and a float stays a float for the setter.
    return value;
}
int ImmediateArgument(int value)
{
    return value;
}
unsigned int ImmediateArgument(unsigned short value)
{
    return value;
}
float ImmediateArgument(float value)
{
    return value;
}
} // namespace

template <class T>
void CKLSetSrcImmediate(CGen4EUInstructionEncoder_Align1& encoder, unsigned int i, T value)
{
    // Policy has no general definition, so an element type without a specialisation fails to
    // compile here.
    encoder.SetSrcImmediate(i, ImmediateArgument(value), Policy<T>::RegisterType());
}

// The template body is visible only in this source, and the header declares these four as extern.
// A further element type needs a Policy, a fitting ImmediateArgument, the extern declaration and
// an instantiation here.
template void CKLSetSrcImmediate<unsigned int>(CGen4EUInstructionEncoder_Align1&, unsigned int,
                                               unsigned int);
template void CKLSetSrcImmediate<unsigned short>(CGen4EUInstructionEncoder_Align1&, unsigned int,
                                                 unsigned short);
template void CKLSetSrcImmediate<int>(CGen4EUInstructionEncoder_Align1&, unsigned int, int);
template void CKLSetSrcImmediate<float>(CGen4EUInstructionEncoder_Align1&, unsigned int, float);
} // namespace GHAL3D
