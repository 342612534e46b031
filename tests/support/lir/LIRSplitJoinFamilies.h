// LIRSplitJoinFamilies.h: the rows of the LIR family table for the split (kind 2) and join
// (kind 1) instructions. A description gives the shape through its operands: a split's total
// is the size of its one source and its part the size of its first destination, a join's part
// the size of its first source and its total the size of its destination:
//
//   Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT, GEN4_COMMONIL_OPCODE_SPLITREG, 16)
//       .Dst(R(20)).Dst(R(21)).Src(R(10, 2))        SPLITREG (16) r20, r21 <- r[10,11]
//   Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_JOIN, GEN4_COMMONIL_OPCODE_JOINREG, 16)
//       .Dst(R(10, 2)).Src(R(20)).Src(R(21))        JOINREG (16) r[10,11] <- r20, r21
// Split(...) and Join(...) below make these descriptions from the registers.
#pragma once

#include <vector>

#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRFamilies.h"

namespace lirtest
{
extern const SFamily kSplitFamily;
extern const SFamily kJoinFamily;

// A split of opcode (29 or 30) at the execution size: the source of total registers from
// `source` on, and one destination of part registers per entry of `parts` (its first
// register).
Ins Split(unsigned int opcode, unsigned int executionSize, unsigned int source, unsigned int total,
          unsigned int part, const std::vector<unsigned int>& parts);
// A join: the destination of total registers from `destination` on, one source of part
// registers per entry of `parts`.
Ins Join(unsigned int executionSize, unsigned int destination, unsigned int total,
         unsigned int part, const std::vector<unsigned int>& parts);
} // namespace lirtest
