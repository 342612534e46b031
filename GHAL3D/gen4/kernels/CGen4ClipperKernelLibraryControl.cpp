// CGen4ClipperKernelLibraryControl.cpp: the clipper library's flow-control idioms (jmpi, if,
// iff, else, endif) and its message idioms (the math-box reciprocal, FF_SYNC, URB handle
// allocation and URB writes).
#include "GHAL3D/gen4/kernels/CGen4ClipperKernelLibrary.h"

#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// Jump targets travel as label ids in the low 16 bits of the immediate: 3591 passes unchanged,
// while 65537 would become 1, so ids must stay below 65536 to remain distinct.
constexpr unsigned int kLabelIdMask = 0xFFFF;
// The first message register of every URB message, and of the math-box message.
constexpr unsigned int kURBMessageRegister = 2;
constexpr unsigned int kMathboxMessageRegister = 1;
constexpr unsigned int kSharedFunctionMathbox = 1;
constexpr unsigned int kSharedFunctionURB = 6;
constexpr unsigned int kURBExecutionSize = 8;
// The highest destination horizontal-stride code (a stride of 4).
constexpr unsigned int kHighestStride = 4;

// Destination for messages that ask for no reply, so that no general register is named as their
// target.
constexpr SKernelProgramRegister kNullRegister = {EU_REGISTER_FILE_ARF,
                                                  KERNEL_PROGRAM_NULL_REGISTER, 0};
const EU_URB_SWIZZLE_CONTROL kNoSwizzle = static_cast<EU_URB_SWIZZLE_CONTROL>(0);
} // namespace

// Flow control.

CGen4EUInstructionEncoder_Align1& CGen4ClipperKernelLibrary::BeginFlowControl(EU_OPCODE opcode,
                                                                              int immediate)
{
    // The encoder is shared state: callers go on setting fields through the returned reference, or
    // ignore it as InsJump does, and then call Finish or FinishWithOptions. That call has to come
    // before another instruction is begun, or the half-built one is lost.
    CGen4EUInstructionEncoder_Align1& encoder = *Align1Encoder();
    encoder.Init(); // mask control stays 0
    encoder.SetOpCode(opcode);
    encoder.SetExecutionSize(1);
    // The instruction pointer is both destination and source 0, because a jump is an addition to
    // it. One channel and a scalar source region are therefore enough.
    encoder.SetDst(EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_IP, 0, EU_REGISTER_TYPE_D);
    encoder.SetSrc(0, EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_IP, 0,
                   EU_REGISTER_TYPE_D);
    encoder.SetSrcRegion(0, 0, 1, 0);
    CKLSetSrcImmediate<int>(encoder, 1, immediate);
    return encoder;
}

RETVAL CGen4ClipperKernelLibrary::InsJump(unsigned int labelId, unsigned int options)
{
    // The immediate is an id and not a distance, so the stream cannot run until the library's
    // ResolveLabels has been called, after the target label is recorded.
    BeginFlowControl(EU_OPCODE_JMPI, static_cast<int>(labelId & kLabelIdMask));
    return FinishWithOptions(options);
}

// Shared body of IF and IFF. Of the options only CKL_PREDICATE_INVERSE has an effect here; other
// bits are dropped, unlike in InsJump, which hands all of them to FinishWithOptions.
RETVAL CGen4ClipperKernelLibrary::PredicatedBlock(EU_OPCODE opcode, unsigned int options)
{
    CGen4EUInstructionEncoder_Align1& encoder = BeginFlowControl(opcode, 0);
    // The block is always predicated, so the flag must hold the wanted condition before this
    // instruction, normally from a compare emitted just ahead of it.
    encoder.SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
    encoder.SetPredicateInverse((options & CKL_PREDICATE_INVERSE) != 0);
    return Finish();
}

RETVAL CGen4ClipperKernelLibrary::InsIf(unsigned int options)
{
    return PredicatedBlock(EU_OPCODE_IF, options);
}

RETVAL CGen4ClipperKernelLibrary::InsIff(unsigned int options)
{
    return PredicatedBlock(EU_OPCODE_IFF, options);
}

// The options argument is ignored, and no predicate control is set, in contrast to IF and IFF.
RETVAL CGen4ClipperKernelLibrary::InsElse(unsigned int)
{
    CGen4EUInstructionEncoder_Align1& encoder = BeginFlowControl(EU_OPCODE_ELSE, 0);
    encoder.SetFlagRegisterNumber(1);
    return Finish();
}

RETVAL CGen4ClipperKernelLibrary::InsEndIf()
{
    // ENDIF bypasses BeginFlowControl because it is given no instruction-pointer operands and no
    // immediate.
    CGen4EUInstructionEncoder_Align1& encoder = *Align1Encoder();
    encoder.Init();
    encoder.SetOpCode(EU_OPCODE_ENDIF);
    encoder.SetDstRegion(kHighestStride);
    return Finish();
}

// Messages.

RETVAL CGen4ClipperKernelLibrary::InvertValue(const SKernelProgramRegister& dst,
                                              const SKernelProgramRegister& src,
                                              unsigned int executionSize)
{
    CGen4EUInstructionEncoder_Align1& encoder = Begin(EU_OPCODE_SEND);
    SetDestination(dst, EU_REGISTER_TYPE_F);
    // The operand goes in as the SEND's own source 0, so no separate move into the message
    // register is emitted. SendURB works the other way and expects its payload to be in place
    // already.
    SetSource(0, src, EU_REGISTER_TYPE_F, executionSize);
    SetExecution(executionSize);
    encoder.SetMessageDstRegisterNumber(kMathboxMessageRegister);
    encoder.SetSharedFunctionID(kSharedFunctionMathbox);
    const unsigned int descriptor = MessageDescriptors()->Mathbox(
        1, 1, EU_MATHBOX_FUNCTION_INV, EU_MATHBOX_INTEGER_TYPE_UNSIGNED, EU_MATHBOX_PRECISION_FULL,
        EU_MATHBOX_SATURATE_CONTROL_NONE, EU_MATHBOX_DATA_TYPE_DEFAULT);
    encoder.SetSrcImmediate(1u, descriptor, EU_REGISTER_TYPE_UD);
    return Finish();
}

// All URB traffic of this file ends here. The caller must have filled m2 with the header, and m3
// onwards with any data rows, before the call; the destination receives the reply if the
// descriptor asks for one.
RETVAL CGen4ClipperKernelLibrary::SendURB(const SKernelProgramRegister& destination,
                                          unsigned int descriptor)
{
    CGen4EUInstructionEncoder_Align1& encoder = *Align1Encoder();
    encoder.InitSend();
    encoder.SetExecutionSize(kURBExecutionSize);
    SetDestination(destination, EU_REGISTER_TYPE_UD);
    encoder.SetSendSrc0NoMove(0, EU_REGISTER_TYPE_UD);
    encoder.SetMessageDstRegisterNumber(kURBMessageRegister);
    encoder.SetSharedFunctionID(kSharedFunctionURB);
    encoder.SetSrcImmediate(1u, descriptor, EU_REGISTER_TYPE_UD);
    return Finish();
}

RETVAL CGen4ClipperKernelLibrary::SendFFSync(const SKernelProgramRegister& header, bool endOfThread)
{
    // One flag switches three fields together: a normal FF_SYNC asks for one reply row and a
    // handle, while the final one ends the thread with no reply and no allocation.
    const unsigned int descriptor =
        MessageDescriptors()->UrbWrite(1, endOfThread ? 0 : 1, 0, endOfThread, false, false,
                                       !endOfThread, kNoSwizzle, EU_URB_OPCODE_FF_SYNC);
    return SendURB(endOfThread ? kNullRegister : header, descriptor);
}

RETVAL CGen4ClipperKernelLibrary::GetURBHandle(const SKernelProgramRegister& header)
{
    // Only the header is sent, with allocation requested but no entry completed. The reply
    // overwrites the header register, so later writes must use that new content.
    const unsigned int descriptor = MessageDescriptors()->UrbWrite(
        1, 1, 0, false, false, false, true, kNoSwizzle, EU_URB_OPCODE_WRITE);
    return SendURB(header, descriptor);
}

RETVAL CGen4ClipperKernelLibrary::WriteURBData(const SKernelProgramRegister& header,
                                               unsigned int rows, unsigned int offset,
                                               bool writeOnly, bool endOfThread)
{
    const CGen4MessageDescriptorKernelLibrary& descriptors = *MessageDescriptors();
    const unsigned int length = rows + 1; // the header, then the rows
    unsigned int descriptor = 0;
    // writeOnly is tested first, so it wins over endOfThread: with both set the message is a plain
    // write and the thread keeps running.
    if (writeOnly)
    {
        descriptor = descriptors.UrbWrite(length, 0, offset, false, false, false, false, kNoSwizzle,
                                          EU_URB_OPCODE_WRITE);
    }
    else if (endOfThread)
    {
        descriptor = descriptors.UrbWrite(length, 0, offset, true, true, false, false, kNoSwizzle,
                                          EU_URB_OPCODE_WRITE);
    }
    else
    {
        // Complete, used and allocate: the next handle comes back in the header.
        descriptor = descriptors.UrbWrite(length, 1, offset, false, true, true, true, kNoSwizzle,
                                          EU_URB_OPCODE_WRITE);
    }
    // A plain write names the header as destination but has a reply length of 0, so the handle in
    // it stays usable for the next write. Only the allocating form replaces it.
    return SendURB(endOfThread ? kNullRegister : header, descriptor);
}
} // namespace GHAL3D
