// CGen4VertexShaderKernelLibraryFlowControl.cpp: the flow-control emitters of the
// vertex-shader kernel library.
//
// The structured forms are Align16 instructions of execution size 8 between instruction
// pointers, with the flow-control immediate (jump count in bits 15:0, pop count in bits 19:16)
// as source 1. The library runs its sink without labels, so the sink completes the jumps as
// the blocks close: an if's, iff's or else's when its else or endif arrives, a while's back to
// its do, and a break's or cont's at its while; a jump given here is an addend to those.
#include "GHAL3D/gen4/isa/CGen4VertexShaderKernelLibrary.h"

#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kSIMD4x2Channels = 8;
constexpr unsigned int kInstructionPointer = EU_ARCHITECTURE_REGISTER_TYPE_IP;
// Pop count 1, jump 0: the immediate of else and endif.
constexpr uint32_t kPopOne = 0x10000;
} // namespace

RETVAL CGen4VertexShaderKernelLibrary::FlowControl(EU_OPCODE opcode, uint32_t d3,
                                                   EU_PREDICATE_CONTROL_ALIGN16 pred, bool inverse,
                                                   unsigned int flag)
{
    CGen4EUInstructionEncoder_Align16& e = *m_pAlign16Encoder;
    e.Init();
    e.SetExecutionSize(kSIMD4x2Channels);
    e.SetOpCode(opcode);
    e.SetPredicateControl(pred);
    e.SetPredicateInverse(inverse);
    // An else takes no flag: its bit stays as Init left it.
    if (opcode != EU_OPCODE_ELSE)
    {
        e.SetFlagRegisterNumber(flag);
    }
    e.SetDst(EU_REGISTER_FILE_ARF, kInstructionPointer, 0, EU_REGISTER_TYPE_UD);
    e.SetSrc(0, EU_REGISTER_FILE_ARF, kInstructionPointer, 0, EU_REGISTER_TYPE_UD);
    e.SetSrcImmediate(1u, d3, EU_REGISTER_TYPE_D);
    return AddWithoutRegisters(opcode, &e);
}

RETVAL CGen4VertexShaderKernelLibrary::If(EU_PREDICATE_CONTROL_ALIGN16 pred, bool inverse,
                                          unsigned int flag)
{
    return FlowControl(EU_OPCODE_IF, 0, pred, inverse, flag);
}

RETVAL CGen4VertexShaderKernelLibrary::Iff(EU_PREDICATE_CONTROL_ALIGN16 pred, bool inverse,
                                           unsigned int flag)
{
    return FlowControl(EU_OPCODE_IFF, 0, pred, inverse, flag);
}

RETVAL CGen4VertexShaderKernelLibrary::Break(EU_PREDICATE_CONTROL_ALIGN16 pred, bool inverse,
                                             unsigned int flag)
{
    return FlowControl(EU_OPCODE_BREAK, 0, pred, inverse, flag);
}

RETVAL CGen4VertexShaderKernelLibrary::While(EU_PREDICATE_CONTROL_ALIGN16 pred, bool inverse,
                                             unsigned int flag, int jump)
{
    return FlowControl(EU_OPCODE_WHILE, static_cast<uint32_t>(jump), pred, inverse, flag);
}

RETVAL CGen4VertexShaderKernelLibrary::Continue(EU_PREDICATE_CONTROL_ALIGN16 pred, bool inverse,
                                                unsigned int flag, int jump)
{
    return FlowControl(EU_OPCODE_CONT, static_cast<uint32_t>(jump), pred, inverse, flag);
}

RETVAL CGen4VertexShaderKernelLibrary::FlowControlSIMD4x2(EU_OPCODE opcode, int jump,
                                                          EU_PREDICATE_CONTROL_ALIGN16 pred,
                                                          bool inverse, unsigned int flag)
{
    return FlowControl(opcode, static_cast<uint32_t>(jump), pred, inverse, flag);
}

RETVAL CGen4VertexShaderKernelLibrary::Else()
{
    return FlowControl(EU_OPCODE_ELSE, kPopOne, EU_PREDICATE_CONTROL_ALIGN16_NONE, false, 0);
}

RETVAL CGen4VertexShaderKernelLibrary::Endif()
{
    // Between the null registers Init leaves, source 0 with vertical stride 4.
    CGen4EUInstructionEncoder_Align16& e = *m_pAlign16Encoder;
    e.Init();
    e.SetExecutionSize(kSIMD4x2Channels);
    e.SetOpCode(EU_OPCODE_ENDIF);
    e.SetSrcRegion(0, 4);
    e.SetSrcImmediate(1u, kPopOne, EU_REGISTER_TYPE_D);
    return AddWithoutRegisters(EU_OPCODE_ENDIF, &e);
}

RETVAL CGen4VertexShaderKernelLibrary::AddBareAlign16(EU_OPCODE opcode)
{
    CGen4EUInstructionEncoder_Align16& e = *m_pAlign16Encoder;
    e.Init();
    e.SetExecutionSize(kSIMD4x2Channels);
    e.SetOpCode(opcode);
    return AddWithoutRegisters(opcode, &e);
}

RETVAL CGen4VertexShaderKernelLibrary::Do()
{
    return AddBareAlign16(EU_OPCODE_DO);
}

RETVAL CGen4VertexShaderKernelLibrary::Nop()
{
    return AddBareAlign16(EU_OPCODE_NOP);
}

RETVAL CGen4VertexShaderKernelLibrary::Jmpi(short jump, EU_PREDICATE_CONTROL_ALIGN1 pred,
                                            bool inverse, unsigned int flag)
{
    CGen4EUInstructionEncoder_Align1& e = *m_pAlign1Encoder;
    e.Init();
    e.SetOpCode(EU_OPCODE_JMPI);
    e.SetExecutionSize(1);
    e.SetPredicateControl(pred);
    e.SetPredicateInverse(inverse);
    e.SetFlagRegisterNumber(flag);
    e.SetDst(EU_REGISTER_FILE_ARF, kInstructionPointer, 0, EU_REGISTER_TYPE_UD);
    e.SetSrc(0, EU_REGISTER_FILE_ARF, kInstructionPointer, 0, EU_REGISTER_TYPE_UD);
    // The jump as a 16-bit pattern, the high half 0.
    e.SetSrcImmediate(1u, static_cast<unsigned int>(static_cast<unsigned short>(jump)),
                      EU_REGISTER_TYPE_D);
    return AddWithoutRegisters(EU_OPCODE_JMPI, &e);
}
} // namespace GHAL3D
