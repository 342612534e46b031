// CGen4PixelShaderEmit.h: the one pattern every pixel-stage operation of the pixel stage
// decomposer follows for each instruction it lays down: create it, set its operands, append it,
// and stop at the first failure with its word. Shared by the prolog, input, fog and epilog files
// of GHAL3D::CGen4PixelShaderDecomposer; nothing outside them includes it.
#pragma once

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4StageILOpcode.h"

namespace GHAL3D
{
namespace pixelemit
{
constexpr RETVAL kUnsupported = 2;

inline bool Failed(RETVAL result)
{
    return (result & 1) == 0;
}

// Appends what `create` made after `fill` set its operands: the creation's failure, else the
// append's word. 2 without a list, nothing created.
template <class T, class Create, class Fill>
RETVAL Emit(CGen4LIRInstructionList* list, Create&& create, Fill&& fill)
{
    if (list == nullptr)
    {
        return kUnsupported;
    }
    T* instruction = nullptr;
    const RETVAL result = create(instruction);
    if (Failed(result))
    {
        return result;
    }
    fill(*instruction);
    return list->AddInstruction(instruction);
}

template <class Fill>
RETVAL PSALU(CGen4LIRInstructionList* list, PLATFORM platform, unsigned int executionSize,
             unsigned int opcode, unsigned int size, Fill&& fill)
{
    return Emit<CGen4PSALUInstruction>(
        list,
        [&](CGen4PSALUInstruction*& out)
        {
            return CGen4PSALUInstruction::Create(platform, static_cast<GEN4_PSIL_OPCODE>(opcode),
                                                 executionSize, size, out);
        },
        fill);
}

template <class Fill>
RETVAL CSALU(CGen4LIRInstructionList* list, PLATFORM platform, unsigned int executionSize,
             unsigned int opcode, unsigned int size, Fill&& fill)
{
    return Emit<CGen4CSALUInstruction>(
        list,
        [&](CGen4CSALUInstruction*& out)
        {
            return CGen4CSALUInstruction::Create(platform, static_cast<GEN4_CSIL_OPCODE>(opcode),
                                                 executionSize, size, false, out);
        },
        fill);
}

template <class Fill>
RETVAL Comparison(CGen4LIRInstructionList* list, PLATFORM platform, unsigned int executionSize,
                  unsigned int opcode, unsigned int size, Fill&& fill)
{
    return Emit<CGen4CSComparisonInstruction>(
        list,
        [&](CGen4CSComparisonInstruction*& out)
        {
            return CGen4CSComparisonInstruction::Create(
                platform, static_cast<GEN4_CSIL_OPCODE>(opcode), executionSize, size, out);
        },
        fill);
}

template <class Fill>
RETVAL Move(CGen4LIRInstructionList* list, PLATFORM platform, unsigned int executionSize,
            unsigned int opcode, unsigned int size, Fill&& fill)
{
    return Emit<CGen4CommonDataMovementInstruction>(
        list,
        [&](CGen4CommonDataMovementInstruction*& out)
        {
            return CGen4CommonDataMovementInstruction::Create(
                platform, static_cast<GEN4_COMMONIL_OPCODE>(opcode), executionSize, size, out);
        },
        fill);
}

// Runs `step(p)` for every pass, stopping at the first failure.
template <class Step> RETVAL ForEachPass(unsigned int passes, Step&& step)
{
    RETVAL result = 1;
    for (unsigned int p = 0; p < passes && !Failed(result); ++p)
    {
        result = step(p);
    }
    return result;
}
} // namespace pixelemit
} // namespace GHAL3D
