// LIRSampleComparisonFamilies.h: the rows of the comparison instructions (channel-parallel kind
// 9, channel-serial kind 13) and the sample instructions (channel-parallel kind 10,
// channel-serial kind 15) in the LIR builder's family table.
//
// Each is made with its class's Create for the opcode and execution size and the size read
// off the operands (or Size()): a channel-serial comparison's compared value (register source
// 0), a channel-parallel sample's header (its last register source; a quarter of the
// destination for 98 and 102), a channel-serial sample's first operand. Neg and Abs set the
// modifiers of the comparisons' sources 0-2 (for a sample: Neg(0) and Abs(0) the address
// modifiers), Compare the condition, Inverse a channel-serial comparison's predicate inverse,
// Resource a sample's resource index:
//
//   Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_COMPARISON, GEN4_CPIL_OPCODE_ICMP_I, 8).FlagDst(F(20))
//       .Src(R(10)).Imm(0u)                         ICMP_I (8) f20 <- r10, #0x0 {ne}
//   Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE, GEN4_CPIL_OPCODE_LOAD, 8).Dst(R(12))
//       .Src(R(10).Swizzle("x")).Src(R(1)).Resource(3)   LOAD (8) r12 <- r10.xxxx, r1 {Res3}
// The dump names the opcodes by their mnemonics ("op<N>" for the others) and marks the
// condition ("gt", "eq", "ge", "lt", "ne", "le"), the infinity workaround ("InfWA"), a resource and
// sampler index other than 0 and the address modifiers.
#pragma once

#include "support/lir/LIRFamilies.h"

namespace lirtest
{
extern const SFamily kCPComparisonFamily;
extern const SFamily kCSComparisonFamily;
extern const SFamily kCPSampleFamily;
extern const SFamily kCSSampleFamily;
} // namespace lirtest
