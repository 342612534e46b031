// CGen4VertexShaderKernelLibrarySends.cpp: the send emitters of the vertex-shader kernel
// library: math box, data-port OWord block and dual-block reads, scratch-space reads and
// writes, sampler messages and URB writes.
//
// Each takes its descriptor from the kernel library's message-descriptor library and hands
// the send to the central emitter with the registers that receive its response as the
// written registers, so they get their pending-response flags.
#include "GHAL3D/gen4/isa/CGen4VertexShaderKernelLibrary.h"

#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kInstructionSize = sizeof(SEUInstruction);

// Shared functions named in the instruction on core family 7.
constexpr unsigned int kSharedFunctionMath = 1;
constexpr unsigned int kSharedFunctionSampler = 2;
// Only the data-port write has a constant here; data-port reads derive their shared function from
// the target cache.
constexpr unsigned int kSharedFunctionDataPortWrite = 5;
constexpr unsigned int kSharedFunctionURB = 6;

// The integer division that returns quotient and remainder in two registers.
constexpr EU_MATHBOX_FUNCTION kMathIntDivQuotientRemainder = static_cast<EU_MATHBOX_FUNCTION>(11);

// Sampler message types of the first-generation descriptor form.
constexpr EU_SAMPLER_MESSAGE_TYPE kSamplerMessageSampleL = static_cast<EU_SAMPLER_MESSAGE_TYPE>(1);

// The scratch space is the binding-table entry 255.
constexpr unsigned int kScratchBindingTableIndex = 255;

// The register n above r: the same file and sub-register, the number increased by n.
SKernelProgramRegister Above(const SKernelProgramRegister& r, unsigned int n)
{
    SKernelProgramRegister above = r;
    above.RegisterNumber += n;
    return above;
}

// The written-register arguments of a response of count registers from first (at most 4).
struct SWrittenRegisters
{
    SKernelProgramRegister W[4];

    // A count of 2 from r10 gives r10, r11 and two absent entries; a count of 0 gives four absent
    // entries. The four entries match the four written-register arguments of the central emitter.
    SWrittenRegisters(const SKernelProgramRegister& first, unsigned int count)
    {
        for (unsigned int n = 0; n < 4; ++n)
        {
            W[n] = n < count ? Above(first, n) : GRF_REG_NOT_PRESENT;
        }
    }
};

// Response registers of an OWord dual-block read; 0 for a control without one.
unsigned int DualBlockResponseLength(EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL control)
{
    // A dual block carries the OWords of two vertices. One OWord each is 32 bytes, a single
    // register; four OWords each are 128 bytes, four registers.
    switch (control)
    {
    case EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL_1OWORD:
        return 1;
    case EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL_4OWORDS:
        return 4;
    default:
        return 0;
    }
}

// Payload registers of an OWord dual-block write (the header and the data); 0 for a control
// without one.
unsigned int DualBlockWriteMessageLength(EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL control)
{
    // Two registers come ahead of the data, so one OWord per vertex gives 2 + 1 = 3 and four
    // OWords give 2 + 4 = 6.
    switch (control)
    {
    case EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL_1OWORD:
        return 3;
    case EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL_4OWORDS:
        return 6;
    default:
        return 0;
    }
}

// Response registers of an OWord block read; 0 for a control without one.
unsigned int BlockResponseLength(EU_DATA_PORT_OWORD_BLOCK_CONTROL control)
{
    // An OWord is 16 bytes and responses arrive in whole 32-byte registers. A single OWord, low or
    // high, therefore still takes one register, 4 OWords take two and 8 take four, the most that
    // SWrittenRegisters can report.
    switch (control)
    {
    case EU_DATA_PORT_OWORD_BLOCK_CONTROL_1OWORD_LOW:
    case EU_DATA_PORT_OWORD_BLOCK_CONTROL_1OWORD_HIGH:
    case EU_DATA_PORT_OWORD_BLOCK_CONTROL_2OWORDS:
        return 1;
    case EU_DATA_PORT_OWORD_BLOCK_CONTROL_4OWORDS:
        return 2;
    case EU_DATA_PORT_OWORD_BLOCK_CONTROL_8OWORDS:
        return 4;
    default:
        return 0;
    }
}
} // namespace

// First half of a send built from an instruction record. It resets the shared Align16 encoder and
// returns it so that the caller can set the shared function. FinishRecordSend continues on the
// same member, so no other Align16 instruction may be started between the two.
CGen4EUInstructionEncoder_Align16&
CGen4VertexShaderKernelLibrary::StartRecordSend(const SSIMD4InstructionData& data)
{
    CGen4EUInstructionEncoder_Align16& e = *m_pAlign16Encoder;
    e.InitSend();
    // This has to precede the message register: both write the same bits, and the later write
    // wins.
    EncodeRecordControls(e, EU_OPCODE_SEND, 8, data);
    // Bits 27:24 hold the message register of a send: the conditional modifier is replaced.
    e.SetMessageDstRegisterNumber(data.MessageRegister);
    return e;
}

// Completes the send begun by StartRecordSend and emits it. written is the number of consecutive
// registers from data.Dst reported as filled. It has to agree with the response length inside
// descriptor, or the emitter would track too few or too many registers as pending.
RETVAL CGen4VertexShaderKernelLibrary::FinishRecordSend(const SSIMD4InstructionData& data,
                                                        unsigned int descriptor, bool saturate,
                                                        bool modifiers, unsigned int written)
{
    CGen4EUInstructionEncoder_Align16& e = *m_pAlign16Encoder;
    EncodeRecordDestination(e, data, saturate);
    EncodeRecordSource(e, 0, data, modifiers);
    // A send takes its message descriptor as a 32-bit immediate in the second source, which is why
    // only Src0 is reported as read.
    e.SetSrcImmediate(1u, descriptor, EU_REGISTER_TYPE_UD);
    const SWrittenRegisters w(data.Dst, written);
    return AddVSKernelInstruction(EU_OPCODE_SEND, w.W[0], w.W[1], w.W[2], w.W[3], data.Src0,
                                  GRF_REG_NOT_PRESENT, &e, kInstructionSize);
}

// Builds a math message with the precision and saturation of the record. mlen counts payload
// registers and rlen response registers; rlen must match the written count chosen at the end.
RETVAL CGen4VertexShaderKernelLibrary::SendMathUnitFSIMD4x2(EU_MATHBOX_FUNCTION function,
                                                            unsigned int mlen, unsigned int rlen,
                                                            const SSIMD4InstructionData& data)
{
    const unsigned int descriptor = m_pMessageDescriptors->Mathbox(
        mlen, rlen, function, EU_MATHBOX_INTEGER_TYPE_UNSIGNED, data.MathPrecision,
        static_cast<EU_MATHBOX_SATURATE_CONTROL>(data.MathSaturate), EU_MATHBOX_DATA_TYPE_DEFAULT);
    StartRecordSend(data).SetSharedFunctionID(kSharedFunctionMath);
    // SINCOS returns its two results in Dst and the register above it, so both have to be
    // reported.
    return FinishRecordSend(data, descriptor, true, true,
                            function == EU_MATHBOX_FUNCTION_SINCOS ? 2 : 1);
}

// Integer counterpart of SendMathUnitFSIMD4x2. Precision and saturation are fixed in the
// descriptor, so the record's MathPrecision and MathSaturate do not reach it.
RETVAL CGen4VertexShaderKernelLibrary::SendMathUnitIntDivSIMD4x2(EU_MATHBOX_FUNCTION function,
                                                                 unsigned int mlen,
                                                                 unsigned int rlen,
                                                                 const SSIMD4InstructionData& data)
{
    // The signedness of the division follows the destination type alone: UD divides unsigned, and
    // every other type divides signed. The source type is not consulted.
    const EU_MATHBOX_INTEGER_TYPE integerType = data.DstType == EU_REGISTER_TYPE_UD
                                                    ? EU_MATHBOX_INTEGER_TYPE_UNSIGNED
                                                    : EU_MATHBOX_INTEGER_TYPE_SIGNED;
    const unsigned int descriptor = m_pMessageDescriptors->Mathbox(
        mlen, rlen, function, integerType, EU_MATHBOX_PRECISION_FULL,
        EU_MATHBOX_SATURATE_CONTROL_NONE, EU_MATHBOX_DATA_TYPE_DEFAULT);
    StartRecordSend(data).SetSharedFunctionID(kSharedFunctionMath);
    // A written count of 2 pairs with the response length that SendIntDivQuotientRemainder passes;
    // the two single-result divisions pass 1.
    return FinishRecordSend(data, descriptor, true, true,
                            function == kMathIntDivQuotientRemainder ? 2 : 1);
}

// One payload register in and one result register out. The other one-operand functions below use
// the same lengths, except SendSinCos.
RETVAL CGen4VertexShaderKernelLibrary::SendInv(const SSIMD4InstructionData& data)
{
    return SendMathUnitFSIMD4x2(EU_MATHBOX_FUNCTION_INV, 1, 1, data);
}

RETVAL CGen4VertexShaderKernelLibrary::SendLog(const SSIMD4InstructionData& data)
{
    return SendMathUnitFSIMD4x2(EU_MATHBOX_FUNCTION_LOG, 1, 1, data);
}

RETVAL CGen4VertexShaderKernelLibrary::SendExp(const SSIMD4InstructionData& data)
{
    return SendMathUnitFSIMD4x2(EU_MATHBOX_FUNCTION_EXP, 1, 1, data);
}

RETVAL CGen4VertexShaderKernelLibrary::SendSqrt(const SSIMD4InstructionData& data)
{
    return SendMathUnitFSIMD4x2(EU_MATHBOX_FUNCTION_SQRT, 1, 1, data);
}

RETVAL CGen4VertexShaderKernelLibrary::SendRsq(const SSIMD4InstructionData& data)
{
    return SendMathUnitFSIMD4x2(EU_MATHBOX_FUNCTION_RSQ, 1, 1, data);
}

RETVAL CGen4VertexShaderKernelLibrary::SendSin(const SSIMD4InstructionData& data)
{
    return SendMathUnitFSIMD4x2(EU_MATHBOX_FUNCTION_SIN, 1, 1, data);
}

RETVAL CGen4VertexShaderKernelLibrary::SendCos(const SSIMD4InstructionData& data)
{
    return SendMathUnitFSIMD4x2(EU_MATHBOX_FUNCTION_COS, 1, 1, data);
}

// One operand but two results, hence the response length of 2. The register above Dst is
// overwritten too, so it must not hold a live value.
RETVAL CGen4VertexShaderKernelLibrary::SendSinCos(const SSIMD4InstructionData& data)
{
    return SendMathUnitFSIMD4x2(EU_MATHBOX_FUNCTION_SINCOS, 1, 2, data);
}

// Two operands make a payload of two consecutive message registers from data.MessageRegister, and
// both must be loaded before this send.
RETVAL CGen4VertexShaderKernelLibrary::SendPow(const SSIMD4InstructionData& data)
{
    return SendMathUnitFSIMD4x2(EU_MATHBOX_FUNCTION_POW, 2, 1, data);
}

// Two operands go in and two results come back, so the register above Dst is overwritten as well.
// One send replaces a separate quotient and remainder division when both are wanted.
RETVAL
CGen4VertexShaderKernelLibrary::SendIntDivQuotientRemainder(const SSIMD4InstructionData& data)
{
    return SendMathUnitIntDivSIMD4x2(kMathIntDivQuotientRemainder, 2, 2, data);
}

// Same two-register payload as the combined form, but a single response register, so the register
// above Dst keeps its value. SendIntDivRemainder works the same way.
RETVAL CGen4VertexShaderKernelLibrary::SendIntDivQuotient(const SSIMD4InstructionData& data)
{
    return SendMathUnitIntDivSIMD4x2(EU_MATHBOX_FUNCTION_INT_DIV_QUOTIENT, 2, 1, data);
}

RETVAL CGen4VertexShaderKernelLibrary::SendIntDivRemainder(const SSIMD4InstructionData& data)
{
    return SendMathUnitIntDivSIMD4x2(EU_MATHBOX_FUNCTION_INT_DIV_REMAINDER, 2, 1, data);
}

// Shared body of the data-port, constant-buffer and scratch reads. The response length is derived
// once from control and serves both the descriptor and the written count, so the two cannot
// disagree. A control without a length returns before the encoder is touched.
RETVAL CGen4VertexShaderKernelLibrary::SendOWordDualBlockRead(
    unsigned int bindingTableIndex, DATA_PORT_TARGET_CACHE target,
    EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL control, const SSIMD4InstructionData& data)
{
    const unsigned int rlen = DualBlockResponseLength(control);
    if (rlen == 0)
    {
        // A read without a response would fill nothing: refused rather than left out.
        return 2;
    }
    const unsigned int descriptor = m_pMessageDescriptors->DataPortRead(
        2, rlen, true, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_DUAL_BLOCK, control, false, target,
        bindingTableIndex);
    // target goes to the descriptor and to the shared function alike; naming different caches in
    // the two would send the message to a unit its descriptor was not built for.
    StartRecordSend(data).SetSharedFunctionID_DataPortRead(target);
    // Source modifiers are off because the source is message payload, not a number to negate or
    // take the absolute value of.
    return FinishRecordSend(data, descriptor, true, false, rlen);
}

RETVAL CGen4VertexShaderKernelLibrary::SendDataPortReadOWordDualBlock(
    unsigned int bindingTableIndex, DATA_PORT_TARGET_CACHE target,
    EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL control, const SSIMD4InstructionData& data)
{
    return SendOWordDualBlockRead(bindingTableIndex, target, control, data);
}

// Follows the same path as the data-port read above. Any difference between the two lies in the
// binding-table index and the target cache that the caller passes.
RETVAL CGen4VertexShaderKernelLibrary::SendConstantBufferReadOWordDualBlock(
    unsigned int bindingTableIndex, DATA_PORT_TARGET_CACHE target,
    EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL control, const SSIMD4InstructionData& data)
{
    return SendOWordDualBlockRead(bindingTableIndex, target, control, data);
}

// The caller chooses no surface here: the binding-table index is fixed, and the rest is an
// ordinary dual-block read.
RETVAL CGen4VertexShaderKernelLibrary::SendScratchSpaceReadOWordDualBlock(
    DATA_PORT_TARGET_CACHE target, EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL control,
    const SSIMD4InstructionData& data)
{
    return SendOWordDualBlockRead(kScratchBindingTableIndex, target, control, data);
}

// Spills the OWords of both vertices to scratch space. control sets the payload length, which must
// cover what the caller has loaded from data.MessageRegister on, and b15 is handed to the
// descriptor unchanged.
RETVAL CGen4VertexShaderKernelLibrary::SendScratchSpaceWriteOWordDualBlock(
    EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL control, const SSIMD4InstructionData& data, bool b15)
{
    const unsigned int mlen = DualBlockWriteMessageLength(control);
    if (mlen == 0)
    {
        // A write without its payload would store nothing: refused rather than emitted.
        return 2;
    }
    // Only a GRF destination receives the write's acknowledgement.
    const unsigned int rlen = data.Dst.RegisterFile == EU_REGISTER_FILE_GRF ? 1 : 0;
    // With rlen 1 the acknowledgement overwrites the GRF register in Dst, which gives later code
    // something to wait on; with rlen 0 the write sends no reply.
    const unsigned int descriptor = m_pMessageDescriptors->DataPortWrite(
        mlen, rlen, true, b15, false, EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_DUAL_BLOCK, control,
        kScratchBindingTableIndex);
    StartRecordSend(data).SetSharedFunctionID(kSharedFunctionDataPortWrite);
    return FinishRecordSend(data, descriptor, false, false, 1);
}

// Uses the same message type as SendSample_l with one payload register more. The payload length of
// 3 instead of 2 is the only difference between the two descriptors.
RETVAL CGen4VertexShaderKernelLibrary::SendSampleSIMD4x2_l_c(unsigned int bindingTableIndex,
                                                             unsigned int sampler,
                                                             EU_SAMPLER_RETURN_FORMAT format,
                                                             const SSIMD4InstructionData& data)
{
    const unsigned int descriptor = m_pMessageDescriptors->Sampler(
        3, 1, kSamplerMessageSampleL, format, sampler, bindingTableIndex);
    StartRecordSend(data).SetSharedFunctionID(kSharedFunctionSampler);
    return FinishRecordSend(data, descriptor, true, true, 1);
}

// One response register is enough for both vertices: two times four channels of 32 bits are 32
// bytes.
RETVAL CGen4VertexShaderKernelLibrary::SendSample_l(unsigned int bindingTableIndex,
                                                    unsigned int sampler,
                                                    EU_SAMPLER_RETURN_FORMAT format,
                                                    const SSIMD4InstructionData& data)
{
    const unsigned int descriptor = m_pMessageDescriptors->Sampler(
        2, 1, kSamplerMessageSampleL, format, sampler, bindingTableIndex);
    StartRecordSend(data).SetSharedFunctionID(kSharedFunctionSampler);
    return FinishRecordSend(data, descriptor, true, true, 1);
}

// Reads one contiguous run of OWords instead of a block per vertex. It takes plain registers and
// not an instruction record, so it fills the Align1 encoder directly without StartRecordSend and
// FinishRecordSend. An unsupported control returns 2 before anything is emitted.
RETVAL CGen4VertexShaderKernelLibrary::SendDataPortReadOWordBlock(
    unsigned int bindingTableIndex, DATA_PORT_TARGET_CACHE target,
    EU_DATA_PORT_OWORD_BLOCK_CONTROL control, const SKernelProgramRegister& dst,
    const SKernelProgramRegister& header, unsigned int messageRegister)
{
    const unsigned int rlen = BlockResponseLength(control);
    if (rlen == 0)
    {
        return 2;
    }
    const unsigned int descriptor = m_pMessageDescriptors->DataPortRead(
        1, rlen, true, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK, control, false, target,
        bindingTableIndex);
    CGen4EUInstructionEncoder_Align1& e = *m_pAlign1Encoder;
    e.InitSend();
    e.SetExecutionSize(16);
    e.SetOpCode(EU_OPCODE_SEND);
    // The block belongs to no single vertex, so it has to arrive complete even when some channels
    // are disabled.
    e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    e.SetMessageDstRegisterNumber(messageRegister);
    e.SetSharedFunctionID_DataPortRead(target);
    e.SetDst(FileOf(dst), dst.RegisterNumber, dst.SubRegisterNumber, EU_REGISTER_TYPE_UW);
    e.SetSrc(0, FileOf(header), header.RegisterNumber, header.SubRegisterNumber,
             EU_REGISTER_TYPE_UW);
    // Sixteen consecutive words are 32 bytes, so the header register is read in full.
    e.SetSrcRegion(0, 16, 16, 1);
    e.SetSrcImmediate(1u, descriptor, EU_REGISTER_TYPE_UD);
    // For 8 OWords into r20 this reports r20 to r23, and for 2 OWords only r20.
    const SWrittenRegisters w(dst, rlen);
    return AddVSKernelInstruction(EU_OPCODE_SEND, w.W[0], w.W[1], w.W[2], w.W[3], header,
                                  GRF_REG_NOT_PRESENT, &e, kInstructionSize);
}

RETVAL CGen4VertexShaderKernelLibrary::SendConstantBufferReadOWordBlock(
    unsigned int bindingTableIndex, DATA_PORT_TARGET_CACHE target,
    EU_DATA_PORT_OWORD_BLOCK_CONTROL control, const SKernelProgramRegister& dst,
    const SKernelProgramRegister& header, unsigned int messageRegister)
{
    return SendDataPortReadOWordBlock(bindingTableIndex, target, control, dst, header,
                                      messageRegister);
}

// Samples eight lanes at once. The response holds one colour channel per register, eight lanes
// wide, so dst and the three registers above it are overwritten.
RETVAL CGen4VertexShaderKernelLibrary::SendSampleSIMD8_l_c(
    unsigned int bindingTableIndex, unsigned int sampler, EU_SAMPLER_RETURN_FORMAT format,
    const SKernelProgramRegister& dst, const SKernelProgramRegister& src,
    unsigned int messageRegister, bool saturate)
{
    // Six payload and four response registers. The 4 appears again as the written count further
    // down, and the two have to change together.
    const unsigned int descriptor = m_pMessageDescriptors->Sampler(
        6, 4, kSamplerMessageSampleL, format, sampler, bindingTableIndex);
    CGen4EUInstructionEncoder_Align1& e = *m_pAlign1Encoder;
    e.InitSend();
    e.SetExecutionSize(8);
    e.SetOpCode(EU_OPCODE_SEND);
    e.SetMessageDstRegisterNumber(messageRegister);
    e.SetSharedFunctionID(kSharedFunctionSampler);
    e.SetDst(FileOf(dst), dst.RegisterNumber, dst.SubRegisterNumber, EU_REGISTER_TYPE_UD);
    e.SetDstSaturate(saturate);
    e.SetSrc(0, FileOf(src), src.RegisterNumber, src.SubRegisterNumber, EU_REGISTER_TYPE_UD);
    e.SetSrcRegion(0, 8, 8, 1);
    e.SetSrcImmediate(1u, descriptor, EU_REGISTER_TYPE_UD);
    const SWrittenRegisters w(dst, 4);
    return AddVSKernelInstruction(EU_OPCODE_SEND, w.W[0], w.W[1], w.W[2], w.W[3], src,
                                  GRF_REG_NOT_PRESENT, &e, kInstructionSize);
}

// Writes a payload of mlen consecutive message registers, starting at messageRegister, to the URB
// at offset. With eot set the message also ends the thread, so nothing placed after it in the
// kernel's flow would run.
RETVAL CGen4VertexShaderKernelLibrary::SendDataToURB(const SKernelProgramRegister& dst,
                                                     const SKernelProgramRegister& src,
                                                     unsigned int mlen, unsigned int rlen,
                                                     unsigned int offset, bool eot, bool b15,
                                                     bool b13, unsigned int messageRegister)
{
    // b14 always set, swizzle control 1, the write opcode.
    const unsigned int descriptor = m_pMessageDescriptors->UrbWrite(
        mlen, rlen, offset, eot, b15, true, b13, static_cast<EU_URB_SWIZZLE_CONTROL>(1),
        EU_URB_OPCODE_WRITE);
    CGen4EUInstructionEncoder_Align1& e = *m_pAlign1Encoder;
    e.InitSend();
    e.SetOpCode(EU_OPCODE_SEND);
    e.SetExecutionSize(8);
    e.SetMessageDstRegisterNumber(messageRegister);
    e.SetSharedFunctionID(kSharedFunctionURB);
    e.SetDst(FileOf(dst), dst.RegisterNumber, dst.SubRegisterNumber, EU_REGISTER_TYPE_UD);
    e.SetSrc(0, FileOf(src), src.RegisterNumber, src.SubRegisterNumber, EU_REGISTER_TYPE_UD);
    // Eight consecutive dwords, so src is read as one whole register.
    e.SetSrcRegion(0, 8, 8, 1);
    e.SetSrcImmediate(1u, descriptor, EU_REGISTER_TYPE_UD);
    return AddVSKernelInstruction(EU_OPCODE_SEND, dst, GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT,
                                  GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT, &e,
                                  kInstructionSize);
}
} // namespace GHAL3D
