// LIRDump.h: the text of a LIR instruction and of a LIR list, one line per instruction, for
// tests to compare with expected text and for the later passes' own dumps.
//
// A line:
//   <opcode> (<execution size>)[ <destinations>][ <- <sources>][ {<marks>}]
// - opcode: the family's name for it, a test instruction's name, or "op<N>";
// - destinations: the flag destinations, then the register destinations, ", " between;
//   sources: the flag sources, then the register sources, each predicate source with "pred "
//   before it, then the immediates as "#0x<hex>";
// - a register operand is "r<n>", or "r[a,b,...]" for a multi-register one, or "-" when
//   empty; a flag operand is "f<n>";
// - a destination shows its write mask when it is not xyzw (".xy", "._" for none) and its
//   liveness mask when that is not xyzw ("(live:x)"); a source shows its swizzle when it is
//   not the identity (".yyyy"), a replicated source is "scalar(r4.y)" or "vector(r4.y)" with
//   its component, and a predicate source shows its use mask in place of the swizzle;
// - the family adds its source modifiers ("-r4") and marks;
// - marks, in this order, those that apply: PartialPrecision, SecondHalf, NoCMask, NoMask,
//   the family's marks, Dead, Gen6Sample, MrfDst(m<a>[,m<b>]), MrfSrc(<count>),
//   MrfRaw(0x<set>), LastSsa(<raw destination indices>), Scalar(<value>), Simd(<state>),
//   Id(<id>), Index(<instruction index>) - the last four only when not 0.
// Example: "op7 (8) r10.xy <- f1, r[4,5].yyyy, pred r10.zw, #0x3F800000 {NoMask}".
#pragma once

#include <string>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"

namespace lirtest
{
// The channels of a mask: "xy", or "_" for none.
std::string ChannelsOf(uint32_t mask);
// The four selectors of a swizzle: "yyyy".
std::string SelectorsOf(uint32_t swizzle);

// The line of one instruction, without a line feed.
std::string DumpInstruction(const GHAL3D::CGen4LIRInstruction& instruction);
// Every instruction of the list in index order, each line ended by a line feed; a null entry
// is listed as "(null)".
std::string DumpList(const GHAL3D::CGen4LIRInstructionList& list);
// The operand layout of an instruction, for the layout tables of the instruction tests:
// "<flag sources>/<register source sizes>/<immediates> -> <flag destinations>/<register
// destination sizes>", the sizes separated by ",": "1/2,2/0 -> 0/2".
std::string OperandShape(const GHAL3D::CGen4LIRInstruction& instruction);
} // namespace lirtest
