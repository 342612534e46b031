// ShaderListing.h: a one-line text form of shader IR instructions, for tests that check the
// form a pass leaves (expected listings) and for failure messages.
//
// Form: mnemonic[_comparison][_conditional] operands[, ...] [@label]. Mnemonics are the
// opcode names in lower case (mov, fadd, if_ucmp, ...); comparisons gt eq ge lt ne le;
// conditionals z (holds when zero) and nz. Operands: r temporary, v input, o output, c
// constant, cb constant buffer, x indexed temporary array, t resource, s sampler; a write mask
// or swizzle follows a dot unless it is the full one (.xyzw); '-' and '|..|' are negate and
// absolute value, "_sat" saturate; v[k]n is input n of input vertex k of a geometry shader.
// Immediates are l(...) with one or four values: a word below 0x10000 or above 0xFFFF0000
// prints as a signed integer, any other as a float ("0.5f").
// Example: "ucmpsel_eq r7, r0.xxxx, l(2), l(-1), r7".
#pragma once

#include <string>
#include <vector>

#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"

namespace gfxtest
{
std::string Listing(const GHAL3D::CShaderInstruction& instruction);
// One line per instruction; an instruction that does not decode gives "<undecodable>".
std::vector<std::string> Listing(const GHAL3D::CShaderInstructionList* list);
// The lines joined, each followed by a line feed.
std::string ListingText(const GHAL3D::CShaderInstructionList* list);
} // namespace gfxtest
