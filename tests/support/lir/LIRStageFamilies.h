// LIRStageFamilies.h: the rows of the stage instructions in the LIR builder's family table: the
// vertex ALU (kind 18), the vertex URB write (kind 19, its n the register sources but the
// header), the pixel ALU (kind 20), the render-target write (kind 21), the
// geometry ALU (kind 26) and the geometry data container (kind 27).
//
// Each is made with its class's Create for the opcode and execution size and the size read off
// the operands (or Size()): the pixel ALU's S from its destination (half of it for 9 and 12, 1
// for 0-3 and 19), the geometry ALU's from its first register destination (else from source 0
// for 14, else 0), the data container's from its bit index or container, the render-target
// write's is Size() (1 when not given):
//
//   Ins(GEN4_LIR_INSTRUCTION_TYPE_PS_WRITE_RT, GEN4_PSIL_WRITERT_COLOR, 8).Src(R(10))...
//                                               WRITERT_C (8) <- r10, r11, r12, r13, r1, r2
// The dump names the pixel ALU opcodes as the driver does without its prefix ("FX",
// "PIXELFOGEXP") and a render-target write by its parts ("WRITERT_C", "WRITERT_COMPRESSED_C_I",
// "WRITERT_SD_C_SA_DS"); the other stage instructions by number ("op<N>").
#pragma once

#include "support/lir/LIRFamilies.h"

namespace lirtest
{
extern const SFamily kVSALUFamily;
extern const SFamily kVSWriteURBFamily;
extern const SFamily kPSALUFamily;
extern const SFamily kPSWriteRTFamily;
extern const SFamily kGSALUFamily;
extern const SFamily kGSDataContainerFamily;
extern const SFamily kGSURBFamily;
extern const SFamily kGSSvbWriteFamily;
} // namespace lirtest
