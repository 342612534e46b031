// LIRCSALUFamily.h: the row of the channel-serial ALU instruction (kinds 12 and 14) in the LIR
// builder's family table. A description is made with CGen4CSALUInstruction::Create for its
// opcode and execution size, the size of its register destination 0 as the register count
// and predicated when it has a flag source:
//
//   Ins(GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, GEN4_CSIL_OPCODE_MOV_I, 8).Dst(R(30)).Imm(0u)
//                                                               MOV_I (8) r30 <- #0x0
// The dump names the move-immediate "MOV_I" (other opcodes "op<N>") and marks the modifiers:
// "-" and "|...|" around negated and absolute sources, "Sat0"/"Sat1", "Inverse".
#pragma once

#include "support/lir/LIRFamilies.h"

namespace lirtest
{
extern const SFamily kCSALUFamily;
extern const SFamily kCSALU2Family;
} // namespace lirtest
