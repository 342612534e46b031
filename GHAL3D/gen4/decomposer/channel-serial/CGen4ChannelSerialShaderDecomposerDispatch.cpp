// CGen4ChannelSerialShaderDecomposerDispatch.cpp: the channel-serial dispatch, which reads one
// IR instruction, keeps the if and loop depths and the open For and While positions, and
// hands the instruction to the handler of its opcode.
#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"

#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"

namespace GHAL3D
{
namespace
{
// Decompose takes one instruction by its position, updates the nesting counters, and either passes
// it to Dispatch, which picks the handler by opcode number, or sends it through OpenLoop or
// CloseLoop. While and For loops take that second path because their closing handlers also need
// the instruction that opened the loop. Its position is therefore pushed on a stack at the opening
// and popped at the end. The counters and the two stacks persist between calls, so instructions
// must be fed in program order. A result with its low bit clear, such as 2 or 8, is a failure.
constexpr RETVAL kUnsupported = 2;

// One level less, never below 0: an unbalanced end must not wrap the depth, or the maxima the
// kernel program reads would be under-reported.
void Lower(unsigned int& depth)
{
    if (depth > 0)
    {
        // Without the test above, a decrement at 0 would give the largest unsigned value, and the
        // next opening would bring the counter back to 0 instead of 1. The level just opened would
        // then be reported as 0.
        --depth;
    }
}

// The instruction at `position`, or the default one when the position lies outside the list:
// 1, or the failure of the read.
RETVAL ReadInstruction(CShaderInstructionList* instructions, unsigned int position,
                       CShaderInstruction& out)
{
    // A null list counts as a successful read and leaves `out` as the caller constructed it.
    return instructions != nullptr ? instructions->GetInstruction(position, out) : 1;
}
} // namespace

// Depths are updated before the handler runs, so they stay changed even if the handler then fails.
// The maximum is reported straight after each increment and so includes the level just opened: an
// if inside an if reports 1, then 2. Most opcodes leave the switch by break and go on to Dispatch,
// while the While and For openings and ends return from inside it.
RETVAL CGen4ChannelSerialShaderDecomposer::Decompose(unsigned int position,
                                                     CShaderInstructionList* instructions,
                                                     CGen4LIRInstructionList* list)
{
    CShaderInstruction instruction;
    const RETVAL read = ReadInstruction(instructions, position, instruction);
    if ((read & 1) == 0)
    {
        return read;
    }
    const unsigned int opcode = instruction.GetHeader().GetOpcode();
    switch (opcode)
    {
    case 78: // if on a comparison
    case 79:
    case 80:
    case 81: // if on a conditional
        ++m_IfDepth;
        TrackMaxIfDepth(m_IfDepth);
        break;
    case 83: // end if
        // Only the current depth drops here; the maximum already reported is not touched.
        Lower(m_IfDepth);
        break;
    case 84:  // loop
    case 102: // do
        ++m_LoopDepth;
        TrackMaxLoopDepth(m_LoopDepth);
        break;
    case 85:  // end loop
    case 103: // end do on a conditional
        Lower(m_LoopDepth);
        break;
    case 100: // while
        ++m_LoopDepth;
        TrackMaxLoopDepth(m_LoopDepth);
        return OpenLoop(m_WhileLoops, position, instruction, list);
    case 104: // for
        ++m_LoopDepth;
        TrackMaxLoopDepth(m_LoopDepth);
        return OpenLoop(m_ForLoops, position, instruction, list);
    case 101: // end while
    case 105: // end for
        // The level is given back before CloseLoop runs, so the depth falls whether or not an
        // opening position is found.
        Lower(m_LoopDepth);
        return CloseLoop(opcode == 101 ? m_WhileLoops : m_ForLoops, instructions, instruction,
                         list);
    case 109: // gradient sample: its handler opens an IF block of its own
        // The extra level is reported without changing m_IfDepth, since no later end-if
        // instruction would lower it again. A gradient sample inside two ifs reports 3, and the
        // depth stays 2.
        TrackMaxIfDepth(m_IfDepth + 1);
        break;
    default:
        break;
    }
    return Dispatch(opcode, instruction, list);
}

// The stack argument also tells which kind of loop is being opened: its address is compared with
// m_WhileLoops, and anything else is taken as a For loop. Callers must therefore pass the member
// itself, not a copy. The position is pushed before the handler runs and stays there if the
// handler fails.
RETVAL CGen4ChannelSerialShaderDecomposer::OpenLoop(CLoopStack& stack, unsigned int position,
                                                    const CShaderInstruction& instruction,
                                                    CGen4LIRInstructionList* list)
{
    if (!stack.Push(position))
    {
        // The low bit of 8 is clear, so callers see a failure, and the value differs from
        // kUnsupported. No loop code has been emitted at this point.
        return 8;
    }
    if (&stack == &m_WhileLoops)
    {
        return DecomposeWhileFlowControlInstruction(instruction, list);
    }
    return DecomposeForFlowControlInstruction(instruction, list);
}

// The last position pushed belongs to the innermost open loop of this kind, so nested loops close
// in reverse order of opening. The opening instruction is read again from the list rather than
// kept, so the list must still hold it at the same position when the end is reached.
RETVAL CGen4ChannelSerialShaderDecomposer::CloseLoop(CLoopStack& stack,
                                                     CShaderInstructionList* instructions,
                                                     const CShaderInstruction& closing,
                                                     CGen4LIRInstructionList* list)
{
    if (stack.IsEmpty())
    {
        // An end without a matching opening is refused here, before Pop is called on an empty
        // stack.
        return kUnsupported;
    }
    const unsigned int openingPosition = stack.Pop();
    CShaderInstruction opening;
    const RETVAL read = ReadInstruction(instructions, openingPosition, opening);
    if ((read & 1) == 0)
    {
        return read;
    }
    if (&stack == &m_WhileLoops)
    {
        return DecomposeEndWhileFlowControlInstruction(closing, opening, list);
    }
    return DecomposeEndForFlowControlInstruction(closing, opening, list);
}

// Maps the opcode to a handler and returns that handler's result unchanged. Handlers shared by
// several opcodes receive the whole instruction and can read the opcode from its header again.
// Opcodes 100, 101, 104 and 105 have no case because Decompose has already returned for them
// through OpenLoop or CloseLoop.
RETVAL CGen4ChannelSerialShaderDecomposer::Dispatch(unsigned int opcode,
                                                    const CShaderInstruction& instruction,
                                                    CGen4LIRInstructionList* list)
{
    switch (opcode)
    {
    case 1:
    case 21:
    case 40:
    case 50:
    case 51:
    case 58:
    case 64:
    case 65:
    case 66:
    case 67:
    case 69:
        return DecomposeUnarySIMDInstruction(instruction, list);
    case 2:
    case 3:
    case 4:
        return DecomposeQuaternarySIMDInstruction(instruction, list);
    case 5:
    case 30:
    case 54:
    case 60:
        return DecomposeTernarySIMDInstruction(instruction, list);
    case 6:
        return DecomposeSWZInstruction(instruction, list);
    case 7:
    case 14:
    case 33:
    case 52:
    case 68:
    case 70:
    case 71:
    case 72:
    case 73:
    case 74:
    case 75:
    case 76:
    case 77:
        return DecomposeBinarySIMDInstruction(instruction, list);
    case 8:
    case 9:
    case 10:
    case 12:
    case 19:
    case 20:
    case 23:
    case 24:
    case 37:
    case 38:
    case 43:
    case 45:
    case 46:
    case 47:
    case 48:
    case 49:
    case 53:
    case 59:
        return DecomposeMathInstruction(instruction, list);
    case 13:
    case 15:
    case 16:
    case 17:
    case 18:
        return DecomposeBinaryVectorInstruction(instruction, list);
    case 22:
        return DecomposeFLERPInstruction(instruction, list);
    case 31:
    case 32:
    case 55:
    case 56:
    case 61:
    case 62:
        return DecomposeMinMaxInstruction(instruction, list);
    case 34:
    case 35:
    case 36:
        return DecomposeUnaryVectorInstruction(instruction, list);
    case 39:
    case 41:
    case 42:
        return DecomposeFRNDInstruction(instruction, list);
    case 44:
        return DecomposeFSGNInstruction(instruction, list);
    case 57:
    case 63:
        return DecomposeBinaryTwoLValueInstruction(instruction, list);
    case 78:
    case 79:
    case 80:
    case 90:
        return DecomposeBinaryFlowControlInstruction(instruction, list);
    case 81:
    case 87:
    case 89:
    case 95:
    case 103:
        return DecomposeUnaryFlowControlInstruction(instruction, list);
    case 82:
    case 83:
    case 84:
    case 85:
    case 86:
    case 88:
    case 91:
    case 93:
    case 94:
    case 102:
        return DecomposeSimpleFlowControlInstruction(instruction, list);
    case 96:
        return DecomposeSwitchFlowControlInstruction(instruction, list);
    case 97:
        return DecomposeCaseFlowControlInstruction(instruction, list);
    case 98:
        return DecomposeDefaultFlowControlInstruction(instruction, list);
    case 99:
        return DecomposeEndSwitchFlowControlInstruction(instruction, list);
    case 106:
    case 127:
        return DecomposeLoadInstruction(instruction, list);
    case 107:
    case 108:
    case 110:
    case 111:
    case 112:
    case 116:
    case 117:
    case 118:
    case 128:
    case 129:
        return DecomposeSampleInstruction(instruction, list);
    case 109:
        return DecomposeSampleInstructionGradient(instruction, list);
    case 113:
    case 114:
    case 115:
    case 119:
    case 120:
        return DecomposeSampleInstructionSIMD8(instruction, list);
    case 121:
    case 122:
    case 123:
        return DecomposeResinfoInstruction(instruction, list);
    case 124:
    case 125:
        return DecomposeSampleinfoInstruction(instruction, list);
    case 126:
        return DecomposeSampleposInstruction(instruction, list);
    case 130:
    case 131:
    case 132:
        return DecomposeBinaryDiscardInstruction(instruction, list);
    case 133:
        return DecomposeUnaryDiscardInstruction(instruction, list);
    case 137:
        return DecomposeLdUAVTypedInstruction(instruction, list);
    case 138:
        return DecomposeStoreUAVTypedInstruction(instruction, list);
    case 139:
    case 140:
        return DecomposeLdRawOrStructuredInstruction(instruction, list);
    case 141:
    case 142:
        return DecomposeStoreRawOrStructuredInstruction(instruction, list);
    case 143:
    case 144:
    case 145:
    case 146:
    case 147:
    case 148:
    case 149:
    case 150:
    case 151:
        return DecomposeAtomicInstruction(instruction, list);
    case 152:
    case 153:
        return DecomposeImmAtomicAllocOrConsumeInstruction(instruction, list);
    case 154:
    case 155:
    case 156:
    case 157:
    case 158:
    case 159:
    case 161:
    case 162:
    case 163:
        return DecomposeImmAtomicInstruction(instruction, list);
    case kLastDispatchedOpcode: // nothing to emit
        // This reports success although nothing was added to the list.
        return 1;
    default: // 0, 11, 25-29, 92, 134-136, 160, 164 and everything above the table
        return kUnsupported;
    }
}
} // namespace GHAL3D
