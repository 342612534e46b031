// LIRALUFamilies.h: the rows of the channel-parallel ALU instruction (kind 8) and the
// channel-serial ALU instruction (kinds 12 and 14) in the LIR builder's family table.
//
// A description is made with the class's Create for its opcode and execution size, the size
// of its register destination 0 as the register size (or Size()), and predicated when it has
// a flag source and is not a select (the selects always have one); Neg, Abs, Sat and Inverse
// set the modifiers:
//
//   Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_ALU, GEN4_CPIL_OPCODE_FMUL, 8).Dst(R(12)).Src(R(10))
//       .Src(R(11).Swizzle("x")).Neg(1)             FMUL (8) r12 <- r10, -r11.xxxx
//   Ins(GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, GEN4_CSIL_OPCODE_MOV_I, 8).Dst(R(30)).Imm(0u)
//                                                   MOV_I (8) r30 <- #0x0
// The dump names an opcode by its mnemonic ("op<N>" for one without a layout) and marks the
// modifiers: "-" and "|...|" around negated and absolute sources, "Sat0"/"Sat1", "Inverse".
#pragma once

#include "support/lir/LIRFamilies.h"

namespace lirtest
{
extern const SFamily kCPALUFamily;
extern const SFamily kCSALUFamily;
extern const SFamily kCSALU2Family;
} // namespace lirtest
