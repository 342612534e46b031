// Gen4SpillForms.h: GHAL3D::IsRunningChannelSpill, which tells the register allocator's
// spill of the running channels from the other scattered scratch writes.
//
// Where a block may run with channels disabled, the decomposer stores a spilled value with a
// DWord scattered write (common data-movement opcode 13) of the running channels whose
// offsets operand (source 1) names the same registers as its data (source 2): the offsets
// are no value of the program (the conversion builds them from the lane numbers), and the
// value dies at its spill, so its registers count as holding nothing known after it. Every
// other opcode-13 write takes its offsets from registers of their own.
#pragma once

#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"

namespace GHAL3D
{
inline bool IsRunningChannelSpill(const CGen4LIRInstruction& in)
{
    if (in.GetLIRInstructionType() != GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT ||
        static_cast<const CGen4CommonDataMovementInstruction&>(in).GetOpcode() !=
            GEN4_COMMONIL_OPCODE_WRITESCATTEREDSCRATCHREG ||
        in.GetNumRegSources() < 3)
    {
        return false;
    }
    const unsigned int n = in.GetSourceRegSize(2);
    if (n == 0 || in.GetSourceRegSize(1) != n)
    {
        return false;
    }
    for (unsigned int k = 0; k < n; ++k)
    {
        if (in.GetRegSource(1, k) != in.GetRegSource(2, k))
        {
            return false;
        }
    }
    return true;
}
} // namespace GHAL3D
