// LIRDataMovementFamily.h: the row of the common data-movement instruction in the LIR
// builder's family table.
//
// A description of kind 0 is made with CGen4CommonDataMovementInstruction::Create for its
// opcode and execution size; the layout arguments come from the description's operands:
//   a: the destination size of the loads, reads, copies, replications, the flag-to-register
//      move and the ramp; the source size of the register-to-flag move; the data size of the
//      writes (register source 1, or 2 for 13 and 15; 1 in four-channel code for those two,
//      whose layout does not depend on it);
//   LOOKUPTABLE: b = the number of register sources, a = 1, c = the destination size;
//   LOADINDIRECTINPUT: b = the register sources after the first three, a = the size of
//      register source 2, c = the size of register source 1 divided by a.
// The dump names an instruction by its opcode ("COPYREG") and marks its constant buffer
// ("CB3", when not 0), the pixel-shader form ("Pixel"), the component source 0 reads when it
// is not 0 and no replicate mark shows it ("Component(2)"), for a register spill or fill the
// first payload message register and the recorded spill/fill access count when not 0
// ("Payload(m1)", "SpillFill(3)"), and a channel mask other than 0xFF ("Channels(0x3)").
#pragma once

#include "support/lir/LIRFamilies.h"

namespace lirtest
{
extern const SFamily kDataMovementFamily;

// The name of a data-movement opcode; null outside 0-27.
const char* DataMovementOpcodeName(unsigned int opcode);
} // namespace lirtest
