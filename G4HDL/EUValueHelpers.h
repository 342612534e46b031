// EUValueHelpers.h: free functions of the hardware definitions that turn values into EU
// encodings and back.
//
// The restricted float is the 8-bit vector-float immediate: bit 7 sign, bits 6:4 exponent
// e, bits 3:0 mantissa m, standing for (-1)^sign * (1 + m/16) * 2^(e - 3); the bytes 00 and
// 80 are +0.0 and -0.0. Four of them make a vector immediate (x in bits 7:0 .. w in 31:24).
// Constant folding asks MakeRestrictedVec4f whether four constants fit one immediate; the
// encoders, the decoder and the disassembler use the same encoding.
#pragma once

#include "G4HDL/SEUInstruction.h"

namespace GHAL3D
{
// The shader IR's channel write mask: a 32-bit value whose bits 0..3 enable x, y, z, w.
struct SShaderWriteMask;
} // namespace GHAL3D

namespace G4HDL
{
// Encodes the value; false (out untouched) when it has no restricted-float form: magnitudes
// outside 0.1328125..15.5, more than four mantissa bits, 0.125 (whose code would read as
// zero), NaN and infinity.
bool MakeRestrictedf(float value, unsigned char& out);
// Decodes any byte (exponent code 7 included); always true.
bool UnpackRestrictedf(float& out, unsigned char value);

// Encodes four values; false (out untouched) when any one of them is refused.
bool MakeRestrictedVec4f(float x, float y, float z, float w, unsigned int& out);
// Decodes the four bytes, x from bits 7:0; always true.
bool UnpackRestrictedVec4f(float& x, float& y, float& z, float& w, unsigned int value);

// Byte offset of element `index` of the type; 0 for a type above 7.
unsigned int SubRegisterNumber(EU_REGISTER_TYPE type, unsigned int index);
// Element size in bytes of the type: 4, 2 or 1 (0 for a type above 7).
unsigned int ElementSize(EU_REGISTER_TYPE type);

// kind | number for the kinds 0x00 to 0xA0; 0 for any other kind value.
unsigned int ArchitectureRegisterNumber(EU_ARCHITECTURE_REGISTER_TYPE kind, unsigned int number);

// Whether every enabled channel of the mask holds one value: value := values of the lowest
// enabled channel; false (value untouched) when no channel is enabled or values is null.
bool AllChanShareValue(const GHAL3D::SShaderWriteMask& mask, unsigned int* values,
                       unsigned int& value);
} // namespace G4HDL
