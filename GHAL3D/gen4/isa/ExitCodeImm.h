// ExitCodeImm.h: packing of the flow-control immediate, the D3 of if, else, while, break,
// cont and halt.
//
// First-generation form: bits 15:0 a signed 16-bit jump count, bits 19:16 the number of
// mask-stack entries the instruction pops. Later-generation form: two signed 16-bit counts,
// JIP in bits 15:0 and UIP in bits 31:16. Counts are in jump units (8 bytes on core family 7,
// 16 bytes elsewhere). The two forms are told apart by the types of the arguments, so pass
// them typed (SetExitCodeImm(-1L, 3u), SetExitCodeImm(-2L, -3L)).
#pragma once

namespace GHAL3D
{
// jump = bits 15:0 sign-extended; pop = bits 19:16.
void GetExitCodeImm(unsigned int imm, long& jump, unsigned int& pop);
// jip = bits 15:0 sign-extended; uip = bits 31:16 sign-extended.
void GetExitCodeImm(unsigned long imm, long& jip, long& uip);
// (jump & 0xFFFF) | (pop & 15) << 16.
unsigned int SetExitCodeImm(long jump, unsigned int pop);
// (jip & 0xFFFF) | (uip & 0xFFFF) << 16.
unsigned int SetExitCodeImm(long jip, long uip);
} // namespace GHAL3D
