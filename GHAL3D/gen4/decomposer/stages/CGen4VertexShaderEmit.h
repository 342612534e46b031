// CGen4VertexShaderEmit.h: the one pattern every vertex-stage operation of the vertex stage
// decomposer follows for each instruction it lays down: create it at the decomposer's platform
// and execution size with one register per operand, set its operands, append it, and stop at
// the first failure with its word. Shared by the prolog, header and epilog files of
// GHAL3D::CGen4VertexShaderDecomposer; nothing outside them includes it.
#pragma once

#include "GHAL3D/gen4/decomposer/stages/CGen4VertexShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4VertexShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4VSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4VSWriteURBInstruction.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4StageILOpcode.h"

namespace GHAL3D
{
namespace vertexemit
{
constexpr RETVAL kUnsupported = 2;
// Swizzles repeating one channel, and the write masks of one channel.
constexpr unsigned int kSwizzleX = 0x00;
constexpr unsigned int kSwizzleY = 0x55;
constexpr unsigned int kSwizzleZ = 0xAA;
constexpr unsigned int kSwizzleW = 0xFF;
constexpr unsigned int kMaskX = 0x1;
constexpr unsigned int kMaskZ = 0x4;
constexpr unsigned int kMaskW = 0x8;
constexpr unsigned int kMaskXYZ = 0x7;

inline bool Failed(RETVAL result)
{
    return (result & 1) == 0;
}

// The swizzle repeating channel c (0 x .. 3 w).
inline SShaderSwizzle Replicate(unsigned int c)
{
    return SShaderSwizzle(static_cast<uint32_t>((c & 3) * 0x55));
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
} // namespace vertexemit

template <class Fill>
RETVAL CGen4VertexShaderDecomposer::EmitALU(CGen4LIRInstructionList* list, unsigned int opcode,
                                            bool predicated, Fill&& fill)
{
    return vertexemit::Emit<CGen4CPALUInstruction>(
        list,
        [&](CGen4CPALUInstruction*& out)
        {
            return CGen4CPALUInstruction::Create(Platform(), static_cast<GEN4_CPIL_OPCODE>(opcode),
                                                 GetExecutionSize(), 1, predicated, out);
        },
        fill);
}

template <class Fill>
RETVAL CGen4VertexShaderDecomposer::EmitCompare(CGen4LIRInstructionList* list, unsigned int opcode,
                                                Fill&& fill)
{
    return vertexemit::Emit<CGen4CPComparisonInstruction>(
        list,
        [&](CGen4CPComparisonInstruction*& out)
        {
            return CGen4CPComparisonInstruction::Create(
                Platform(), static_cast<GEN4_CPIL_OPCODE>(opcode), GetExecutionSize(), out);
        },
        fill);
}

template <class Fill>
RETVAL CGen4VertexShaderDecomposer::EmitData(CGen4LIRInstructionList* list, unsigned int opcode,
                                             Fill&& fill)
{
    return vertexemit::Emit<CGen4CommonDataMovementInstruction>(
        list,
        [&](CGen4CommonDataMovementInstruction*& out)
        {
            return CGen4CommonDataMovementInstruction::Create(
                Platform(), static_cast<GEN4_COMMONIL_OPCODE>(opcode), GetExecutionSize(), 1, out);
        },
        fill);
}

template <class Fill>
RETVAL CGen4VertexShaderDecomposer::EmitURBWrite(CGen4LIRInstructionList* list, unsigned int n,
                                                 unsigned int offset, bool last, Fill&& fill)
{
    return vertexemit::Emit<CGen4VSWriteURBInstruction>(
        list,
        [&](CGen4VSWriteURBInstruction*& out)
        {
            return CGen4VSWriteURBInstruction::Create(Platform(), GEN4_VSIL_OPCODE_WRITEURB,
                                                      GetExecutionSize(), n, out);
        },
        [&](CGen4VSWriteURBInstruction& message)
        {
            fill(message);
            // The message header goes last.
            message.SetRegSource(n, 0, m_pVertexSymbolTable->PayloadR0());
            message.SetURBOffset(offset);
            message.SetLastWrite(last);
        });
}
} // namespace GHAL3D
