// LIRControlFamilies.h: the rows of the LIR family table for the instruction classes that
// carry control flow and SSA form: flow control (kind 3), function (kind 4), init (kind 22),
// label (kind 23) and phi (kind 25). Descriptions of them read:
//
//   Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_FLOW_CONTROL, GEN4_COMMONIL_OPCODE_BREAK_F, 8)
//       .FlagSrc(F(1).Swizzle("y")).Imm(5)                      BREAK_F (8) <- f1.yyyy, #0x5
//   Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_FUNCTION, GEN4_COMMONIL_OPCODE_CALL, 8).Label(3)
//       .Src(R(20))...(five sources).Imm(12)                    CALL (8) <- r20, ..., #0xC
//       {Label(3)}
//   Ins(GEN4_LIR_INSTRUCTION_TYPE_INIT, GEN4_INITIL_OPCODE_REGISTER, 0).Dst(R(10, 2))
//   Ins(GEN4_LIR_INSTRUCTION_TYPE_LABEL, 0, 0).Imm(7)           LABEL (0) <- #0x7
//   Ins(GEN4_LIR_INSTRUCTION_TYPE_PHI, GEN4_SSAIL_OPCODE_REGISTER_PHI, 0).PhiOf(12)
//       .Dst(R(30)).Src(R(31)).Src(R(32))                       PHI (0) r30 <- r31, r32 {PhiOf(12)}
// The init's register count is its destination's size, a phi's source count the number of
// sources described. The flow-control argument and the function argument are 1, as the
// decomposers pass them. Helpers below make the common ones in one call.
#pragma once

#include <initializer_list>

#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRFamilies.h"

namespace lirtest
{
extern const SFamily kFlowControlFamily;
extern const SFamily kFunctionFamily;
extern const SFamily kInitFamily;
extern const SFamily kLabelFamily;
extern const SFamily kPhiFamily;

// Shorthands: a label, a flow-control instruction of the opcode (with its label when the
// opcode takes one), the _F form predicated on flag f tested in the swizzle's channel(s).
Ins Label(unsigned int number);
Ins Flow(unsigned int opcode, unsigned int executionSize = 8);
Ins Flow(unsigned int opcode, unsigned int executionSize, unsigned int label);
Ins FlowF(unsigned int opcode, unsigned int flag, const char* swizzle,
          unsigned int executionSize = 8, unsigned int label = 0);
// CALL or RET with their IP-stack sources as the decomposers fill them (source k is the
// stack location + k while k is below the stack size, the last stack register beyond; 5
// sources, 10 at execution size 4) and CALL's immediate, the callee's label; FUNC and
// SETIPSTACK.
Ins Call(unsigned int function, unsigned int label, unsigned int stackLocation,
         unsigned int stackSize, unsigned int executionSize = 8);
Ins Ret(unsigned int function, unsigned int stackLocation, unsigned int stackSize,
        unsigned int executionSize = 8);
Ins Func(unsigned int function, unsigned int executionSize = 8);
Ins SetIPStack(unsigned int stackLocation, unsigned int executionSize = 8);
} // namespace lirtest
