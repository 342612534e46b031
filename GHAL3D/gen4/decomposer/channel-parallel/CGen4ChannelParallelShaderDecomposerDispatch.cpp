// CGen4ChannelParallelShaderDecomposerDispatch.cpp: the channel-parallel dispatch, which reads
// one IR instruction, keeps the if and loop depths and the open for and while positions, and
// hands the instruction to the handler of its opcode through the virtual table.
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"

#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"

namespace GHAL3D
{
namespace
{
// Result codes report success in their lowest bit: 1 is success, while 2 here and the 8 returned
// for a refused push are failures.
constexpr RETVAL kUnsupported = 2;
// The highest opcode with a case in the switch.
constexpr unsigned int kLastOpcode = 165;

// One level less, never below 0: an unbalanced end must not wrap the depth, or every later
// maximum reported to the owner would be wrong.
void Lower(unsigned int& depth)
{
    // For example, a stray end at depth 0 leaves 0 instead of wrapping to the largest unsigned
    // value.
    if (depth > 0)
    {
        --depth;
    }
}

// The instruction at `index`, or the empty one when the list has none there: 1, or the
// failure of the read.
RETVAL ReadInstruction(CShaderInstructionList* instructions, unsigned int index,
                       CShaderInstruction& out)
{
    // With a null list the output is left as the caller passed it, so a default-constructed
    // instruction goes on to be dispatched.
    return instructions != nullptr ? instructions->GetInstruction(index, out) : 1;
}
} // namespace

// The depths and loop stacks are members that persist between calls, so instructions must be
// passed in program order and each one once. A depth is changed before the handler runs and is not
// restored if the handler fails.
RETVAL CGen4ChannelParallelShaderDecomposer::Decompose(unsigned int index,
                                                       CShaderInstructionList* instructions,
                                                       CGen4LIRInstructionList* list)
{
    CShaderInstruction instruction;
    const RETVAL read = ReadInstruction(instructions, index, instruction);
    if ((read & 1) == 0)
    {
        return read;
    }
    // Only the low byte counts as the opcode. It can reach 255, so the range test below is still
    // needed.
    const unsigned int opcode = instruction.GetHeader().GetOpcode() & 0xFF;
    if (opcode > kLastOpcode)
    {
        return kUnsupported;
    }
    switch (opcode)
    {
    case 1:
    case 21:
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
        return DecomposeMOVCNDInstruction(instruction, list);
    case 6:
        return DecomposeMOVSWZInstruction(instruction, list);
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
    case 11:
        return DecomposeCLAMPInstruction(instruction, list);
    case 13:
    case 15:
    case 16:
    case 17:
    case 18:
        return DecomposeBinaryVectorInstruction(instruction, list);
    case 22:
        return DecomposeFLERPInstruction(instruction, list);
    case 30:
    case 54:
    case 60:
        return DecomposeTernarySIMDInstruction(instruction, list);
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
    case 40:
    case 41:
    case 42:
        return DecomposeFRNDInstruction(instruction, list);
    case 44:
        return DecomposeFSGNInstruction(instruction, list);
    case 57:
    case 63:
        return DecomposeBinaryTwoLValueInstruction(instruction, list);
    case 78: // if on a comparison
    case 79:
    case 80:
        // The depth is raised before it is reported, so the maximum includes the block being
        // opened: an if inside another if reports 2.
        ++m_IfDepth;
        TrackMaxIfDepth(m_IfDepth);
        return DecomposeBinaryFlowControlInstruction(instruction, list);
    case 81: // if on a conditional
        ++m_IfDepth;
        TrackMaxIfDepth(m_IfDepth);
        return DecomposeUnaryFlowControlInstruction(instruction, list);
    case 83: // end if
        // The maximum is left alone when a block closes; it records the deepest point reached.
        Lower(m_IfDepth);
        return DecomposeSimpleFlowControlInstruction(instruction, list);
    case 84:  // loop
    case 102: // do
        ++m_LoopDepth;
        TrackMaxLoopDepth(m_LoopDepth);
        return DecomposeSimpleFlowControlInstruction(instruction, list);
    case 85: // end loop
        Lower(m_LoopDepth);
        return DecomposeSimpleFlowControlInstruction(instruction, list);
    // These opcodes leave both depths as they are, as do the flow control cases from 87 to 99
    // below.
    case 82:
    case 86:
    case 88:
    case 91:
    case 93:
    case 94:
        return DecomposeSimpleFlowControlInstruction(instruction, list);
    case 87:
    case 89:
        return DecomposeUnaryFlowControlInstruction(instruction, list);
    case 90:
        return DecomposeBinaryFlowControlInstruction(instruction, list);
    case 96:
        return DecomposeSwitchFlowControlInstruction(instruction, list);
    case 97:
        return DecomposeCaseFlowControlInstruction(instruction, list);
    case 98:
        return DecomposeDefaultFlowControlInstruction(instruction, list);
    case 99:
        return DecomposeEndSwitchFlowControlInstruction(instruction, list);
    case 100: // while
    case 104: // for
    {
        ++m_LoopDepth;
        TrackMaxLoopDepth(m_LoopDepth);
        // While and for loops have separate stacks, so each end finds the latest opening of its
        // own kind. With a while at index 10 and a for at 12 inside it, the end of the for pops 12
        // and the end of the while pops 10.
        CLoopStack& stack = opcode == 100 ? m_WhileLoops : m_ForLoops;
        // The position is stored, not the instruction; the matching end reads the opening again
        // from the list. If the push is refused, the loop depth has already been raised.
        if (!stack.Push(index))
        {
            return 8;
        }
        return opcode == 100 ? DecomposeWhileFlowControlInstruction(instruction, list)
                             : DecomposeForFlowControlInstruction(instruction, list);
    }
    case 101: // end while
    case 105: // end for
    {
        Lower(m_LoopDepth);
        CLoopStack& stack = opcode == 101 ? m_WhileLoops : m_ForLoops;
        // An end with no open loop of its kind is refused here, before anything is popped.
        if (stack.IsEmpty())
        {
            return kUnsupported;
        }
        CShaderInstruction opening;
        // The popped index is looked up in the list given to this call, so the opening and the end
        // must come from the same list. The end handlers receive both instructions.
        const RETVAL openingRead = ReadInstruction(instructions, stack.Pop(), opening);
        if ((openingRead & 1) == 0)
        {
            return openingRead;
        }
        return opcode == 101 ? DecomposeEndWhileFlowControlInstruction(instruction, opening, list)
                             : DecomposeEndForFlowControlInstruction(instruction, opening, list);
    }
    // A do loop uses no stack: its end carries its own condition and does not need the opening
    // instruction, so lowering the depth is enough.
    case 103: // end do on a conditional
        Lower(m_LoopDepth);
        return DecomposeUnaryFlowControlInstruction(instruction, list);
    case 106:
    case 110:
    case 113:
    case 118:
    case 128:
        return DecomposeSampleInstruction(instruction, list);
    case 109: // gradient sample: its cube path opens an if block of its own
        // The extra level is reported without changing m_IfDepth, as no separate end if will
        // arrive to lower it. At depth 2 this reports 3 and the depth stays 2.
        TrackMaxIfDepth(m_IfDepth + 1);
        return DecomposeSampleInstructionGradient(instruction, list);
    case 115:
    case 120:
    case 127:
        return DecomposeSampleInstructionSimd8(instruction, list);
    case 121:
    case 122:
    case 123:
        return DecomposeResinfoInstruction(instruction, list);
    case 124:
    case 125:
        return DecomposeSampleinfoInstruction(instruction, list);
    case 126:
        return DecomposeSampleposInstruction(instruction, list);
    case 139:
    case 140:
        return DecomposeLdRawOrStructuredInstruction(instruction, list);
    case 165: // nothing to emit
        return 1;
    // Numbers within range but without a case, such as 0, 95 or 107, end here.
    default:
        return kUnsupported;
    }
}
} // namespace GHAL3D
