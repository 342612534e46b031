// CGen4CommonDataMovementInstructionConstants.cpp: the conversions of the six constant-buffer
// loads of the data-movement instruction: block reads (one to four registers at one offset),
// dual-block reads (one 16-byte constant per half of the channels) and DWord scattered reads
// (one dword per channel), each with an immediate offset or an offset register.
//
// Offsets in the instructions count 16-byte constants; the message takes bytes. Every load
// goes through the cache GetDataPortReadTargetCache chooses and the binding-table entry of the
// instruction's constant buffer.
#include "G4HDL/EUMessageTypes.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4DataMovementEmitter.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// One constant is a vec4 of four dwords, so an immediate offset of 3 names byte 48 of the buffer.
constexpr unsigned int kConstantBytes = 16;

} // namespace

// Copies the header, puts the byte offset in its dword 2 and sends. One, two or four registers
// take one message; three take two messages that share the header. A count BlockControl refuses
// ends in Unsupported, which comes after the header and offset moves have been issued.
RETVAL CGen4CommonDataMovementInstruction::Convert_LOADBLOCKCONSTANT_I(
    CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    // The destination size of four-channel code counts half registers: a size of 6 there means 3
    // whole registers, while other widths use the size as it stands.
    const unsigned int blocks =
        GetExecutionSize() == 4 ? GetDestinationRegSize(0) / 2 : GetDestinationRegSize(0);
    const DATA_PORT_TARGET_CACHE cache = GetDataPortReadTargetCache(context);
    const unsigned int bti = context.GetConstantBufferBindingTableIndex(m_ConstantBufferIndex);
    // Widened to 64 bits before the multiplication, so a large constant index cannot wrap before
    // BlockOffset receives the byte offset.
    const int64_t offset = int64_t(kConstantBytes) * GetImmSourceValue(0);

    // All eight dwords of the header are copied first. Done after the next move, this copy would
    // overwrite the offset in dword 2. NoMask makes the header complete whichever channels are
    // running.
    e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    e.Dst(EU_REGISTER_FILE_MRF, e.M(), 0, EU_REGISTER_TYPE_UD);
    e.SrcGrf(0, e.S(0), EU_REGISTER_TYPE_UD);
    e.Emit();
    e.Begin(EU_OPCODE_MOV, 1, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    e.Dst(EU_REGISTER_FILE_MRF, e.M(), 2, EU_REGISTER_TYPE_D);
    e.SrcImmediate(0, e.BlockOffset(offset), EU_REGISTER_TYPE_D);
    e.Emit();

    // Three registers are read as two, then one more 64 bytes on.
    const unsigned int responseLength = blocks == 3 ? 2 : blocks;
    unsigned int control = 0;
    // Asked about the length of the first message, not about blocks: for three registers it is the
    // control of a two-register read that is looked up.
    if (!CGen4DataMovementEmitter::BlockControl(responseLength, control))
    {
        return e.Unsupported();
    }
    // Every call takes its header, offset included, from the same message register, so dword 2
    // must hold the wanted offset before the call.
    auto send = [&](unsigned int reg, unsigned int rlen, unsigned int ctrl)
    {
        CGen4EUInstructionEncoder_Align1& a1 =
            e.BeginSend(16, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
        a1.SetSharedFunctionID_DataPortRead(cache);
        // Sixteen word channels span 32 bytes, one whole register; the response length in the
        // descriptor, not this type, says how many registers come back.
        e.Dst(EU_REGISTER_FILE_GRF, reg, e.Sub(e.D()), EU_REGISTER_TYPE_UW);
        a1.SetSendSrc0NoMove(e.M(), EU_REGISTER_TYPE_UW);
        // The message length is 1 because the offset travels inside the header; there is no
        // separate register of offsets as in the dual and scattered reads.
        e.Descriptor(e.ReadDescriptor(1, rlen, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK, ctrl,
                                      cache, bti));
        e.Emit();
    };
    send(e.P(e.D()), responseLength, control);
    // For constant 5 the first message reads two registers from byte 80 and the second reads one
    // from byte 144 (80 + 64). The second is left out once an earlier step has failed.
    if (blocks == 3 && e.Succeeded())
    {
        // Rewrites dword 2 alone; the second message relies on the other seven header dwords still
        // being in the message register.
        e.Begin(EU_OPCODE_MOV, 1, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
        e.Dst(EU_REGISTER_FILE_MRF, e.M(), 2, EU_REGISTER_TYPE_D);
        e.SrcImmediate(0, e.BlockOffset(offset + 64), EU_REGISTER_TYPE_D);
        e.Emit();
        // The first message filled the destination register and the one after it, so the third
        // block goes two registers on, with response length 1 and control 2, one whole register.
        send(e.P(e.D()) + 2, 1, 2);
    }
    return e.Result();
}

// Reads a single 16-byte constant at a run-time offset: header copy, offset sum into dword 2, one
// send. The response length is fixed at 1, and the destination size is not consulted.
RETVAL CGen4CommonDataMovementInstruction::Convert_LOADBLOCKCONSTANT(
    CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    const DATA_PORT_TARGET_CACHE cache = GetDataPortReadTargetCache(context);
    const unsigned int bti = context.GetConstantBufferBindingTableIndex(m_ConstantBufferIndex);

    e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    e.Dst(EU_REGISTER_FILE_MRF, e.M(), 0, EU_REGISTER_TYPE_UD);
    e.SrcGrf(0, e.S(0), EU_REGISTER_TYPE_UD);
    e.Emit();
    // The offset register holds bytes already; the immediate constant offset is added as is.
    e.Begin(EU_OPCODE_ADD, 1, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    // The sum must follow the header copy, which would otherwise replace it. With 32 in the offset
    // register and an immediate of 2, dword 2 becomes 32 + 32 = 64.
    e.Dst(EU_REGISTER_FILE_MRF, e.M(), 2, EU_REGISTER_TYPE_D);
    e.SrcGrf(0, e.S(1), EU_REGISTER_TYPE_D);
    e.SrcImmediate(1, kConstantBytes * GetImmSourceValue(0), EU_REGISTER_TYPE_D);
    e.Emit();
    CGen4EUInstructionEncoder_Align1& a1 =
        e.BeginSend(8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    a1.SetSharedFunctionID_DataPortRead(cache);
    e.DstGrf(e.D(), EU_REGISTER_TYPE_UW);
    // Source 0 is the null register because the two moves above have already built the header in
    // the message register.
    e.Src(0, EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_NULL, 0, EU_REGISTER_TYPE_UW);
    e.Descriptor(e.ReadDescriptor(1, 1, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK, 0, cache, bti));
    e.Emit();
    return e.Result();
}

// Places the offsets in the second message register and the header in the first, then sends both.
// Outside pixel shaders the two halves of the channels read the same constant; in a pixel shader
// each half has its own.
RETVAL CGen4CommonDataMovementInstruction::Convert_LOADDUALCONSTANT_I(
    CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    // Refused before anything is issued, so a return of 2 here leaves no partial sequence behind.
    if (GetExecutionSize() != 8)
    {
        return 2;
    }
    const DATA_PORT_TARGET_CACHE cache = GetDataPortReadTargetCache(context);
    const unsigned int bti = context.GetConstantBufferBindingTableIndex(m_ConstantBufferIndex);
    const bool pixel = GetInPixelShader();
    const int64_t offset = int64_t(kConstantBytes) * GetImmSourceValue(0);

    if (!pixel)
    {
        // All eight dwords receive the same offset, so whichever dword a half takes its offset
        // from, both halves address one constant.
        e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
        e.Dst(EU_REGISTER_FILE_MRF, e.M() + 1, 0, EU_REGISTER_TYPE_D);
        e.SrcImmediate(0, e.BlockOffset(offset), EU_REGISTER_TYPE_D);
        e.Emit();
    }
    else
    {
        // One offset per half of the channels.
        const int64_t second = int64_t(kConstantBytes) * GetImmSourceValue(1);
        // The second half's constant comes from immediate source 1. Immediates 2 and 5 give byte
        // offsets 32 and 80.
        e.DualOffsets(offset, second);
    }
    e.HeaderMove(8, EU_REGISTER_TYPE_UD);
    // The pixel shader form reads under NoMask, so its result does not depend on the running
    // channels; the other form writes the enabled channels alone.
    CGen4EUInstructionEncoder_Align1& a1 = e.BeginSend(
        8, EU_COMPRESSION_CONTROL_NONE, pixel ? EU_MASK_CONTROL_NOMASK : EU_MASK_CONTROL_NORMAL);
    a1.SetSharedFunctionID_DataPortRead(cache);
    e.DstGrf(e.D(), EU_REGISTER_TYPE_UD);
    e.HeaderSource(EU_REGISTER_TYPE_UD);
    // Two message registers, header and offsets, bring back one register made of two 16-byte
    // blocks.
    e.Descriptor(
        e.ReadDescriptor(2, 1, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_DUAL_BLOCK, 0, cache, bti));
    e.Emit();
    // The move reads the loaded register and discards the value, so it depends on the response
    // without changing any register. A load without a register destination has nothing to read and
    // skips it.
    if (GetNumRegDestinations() != 0 && e.DualReadNullMove())
    {
        e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NORMAL);
        e.DstNull(EU_REGISTER_TYPE_UD);
        e.SrcGrf(0, e.D(), EU_REGISTER_TYPE_UD);
        e.Emit();
    }
    return e.Result();
}

// Adds the index register to the constant's byte offset and issues dual-block reads in Align16,
// the mode that has source swizzles. One to three registers take one message each; four are
// fetched by a single message.
RETVAL CGen4CommonDataMovementInstruction::Convert_LOADDUALCONSTANT(
    CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    const unsigned int executionSize = GetExecutionSize();
    const bool pixel = GetInPixelShader();
    // Widths other than 4 and 8 are turned away here unless the code is a pixel shader.
    if (executionSize != 4 && executionSize != 8 && !pixel)
    {
        return 2;
    }
    const unsigned int blocks =
        executionSize == 4 ? GetDestinationRegSize(0) / 2 : GetDestinationRegSize(0);
    unsigned int responseLength = 0;
    unsigned int control = 0;
    if (blocks >= 1 && blocks <= 3)
    {
        // For two or three registers this describes the first read alone; the loop near the end
        // issues the others with the same length and control.
        responseLength = 1;
        control = 0;
    }
    else if (blocks == 4)
    {
        // Four registers come back from one message, so the loop further down, limited to three,
        // adds nothing.
        responseLength = 4;
        control = 2;
    }
    else
    {
        // Reached with no whole register or more than four, before any code has been issued.
        return 2;
    }
    const DATA_PORT_TARGET_CACHE cache = GetDataPortReadTargetCache(context);
    const unsigned int bti = context.GetConstantBufferBindingTableIndex(m_ConstantBufferIndex);
    const int64_t offset = int64_t(kConstantBytes) * GetImmSourceValue(0);
    const unsigned int index = e.S(1);

    // The offsets into m+1: in four-channel code one vec4 add with the index's swizzle (its
    // 16-byte half chosen by its sub-register); in a pixel shader one offset per half.
    auto offsets16 = [&](int64_t off)
    {
        // This writes the offsets register as a whole step that can be repeated: the loop below
        // calls it again with a larger offset, always starting from the unchanged index register.
        e.Begin16(EU_OPCODE_ADD, executionSize, EU_COMPRESSION_CONTROL_NONE,
                  EU_MASK_CONTROL_NORMAL);
        CGen4EUInstructionEncoder_Align16& a16 = *context.Align16Encoder();
        a16.SetDst(EU_REGISTER_FILE_MRF, e.M() + 1, 0, EU_REGISTER_TYPE_D);
        a16.SetSrc(0, EU_REGISTER_FILE_GRF, e.P(index), e.Sub(index), EU_REGISTER_TYPE_D);
        e.SrcSwizzle16(0, GetRegSourceSwizzle(1).m_value);
        a16.SetSrcImmediate(1u, e.BlockOffset(off), EU_REGISTER_TYPE_D);
        e.Emit16();
    };
    if (!pixel)
    {
        offsets16(offset);
    }
    else
    {
        const int64_t second = int64_t(kConstantBytes) * GetImmSourceValue(1);
        // The scalar region spreads one index dword over dwords 0 to 3, and the next add does the
        // same for dwords 4 to 7 with the second immediate. An index of 64 with immediates 1 and 2
        // gives offsets 80 and 96.
        e.Begin(EU_OPCODE_ADD, 4, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
        e.Dst(EU_REGISTER_FILE_MRF, e.M() + 1, 0, EU_REGISTER_TYPE_D);
        e.SrcGrf(0, index, EU_REGISTER_TYPE_D);
        e.SrcRegion(0, 0, 1, 0);
        e.SrcImmediate(1, e.BlockOffset(offset), EU_REGISTER_TYPE_D);
        e.Emit();
        e.Begin(EU_OPCODE_ADD, 4, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
        e.Dst(EU_REGISTER_FILE_MRF, e.M() + 1, 4, EU_REGISTER_TYPE_D);
        e.SrcGrf(0, index, EU_REGISTER_TYPE_D);
        e.SrcRegion(0, 0, 1, 0);
        e.SrcImmediate(1, e.BlockOffset(second), EU_REGISTER_TYPE_D);
        e.Emit();
    }
    // The header, in Align16.
    e.Begin16(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    // Header in the first message register, offsets in the next: the two registers the
    // descriptor's message length of 2 counts.
    context.Align16Encoder()->SetDst(EU_REGISTER_FILE_MRF, e.M(), 0, EU_REGISTER_TYPE_D);
    context.Align16Encoder()->SetSrc(0, EU_REGISTER_FILE_GRF, e.P(e.S(0)), 0, EU_REGISTER_TYPE_D);
    e.Emit16();
    // Register, length, control and mask are parameters because the first read may differ from the
    // repeats in each of them; header, cache and buffer are shared.
    auto send = [&](unsigned int reg, unsigned int sub, unsigned int rlen, unsigned int ctrl,
                    EU_MASK_CONTROL mask)
    {
        CGen4EUInstructionEncoder_Align16& a16 = e.BeginSend16(8, mask);
        a16.SetSharedFunctionID_DataPortRead(cache);
        a16.SetDst(EU_REGISTER_FILE_GRF, reg, sub, EU_REGISTER_TYPE_UD);
        a16.SetSendSrc0NoMove(e.M(), EU_REGISTER_TYPE_UD);
        a16.SetSrcImmediate(1u,
                            e.ReadDescriptor(2, rlen,
                                             EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_DUAL_BLOCK, ctrl,
                                             cache, bti),
                            EU_REGISTER_TYPE_UD);
        e.Emit16();
    };
    send(e.P(e.D()), e.Sub(e.D()), responseLength, control,
         pixel ? EU_MASK_CONTROL_NOMASK : EU_MASK_CONTROL_NORMAL);
    // Two and three registers: one more read per register, 16 bytes on each.
    for (unsigned int r = 1; r < blocks && blocks <= 3 && e.Succeeded(); ++r)
    {
        // The offsets must be renewed before each send. With immediate 4 and three registers, the
        // bytes added to the index are 64, then 80, then 96; the header is used again unchanged.
        offsets16(offset + int64_t(kConstantBytes) * r);
        send(e.P(e.D()) + r, 0, 1, 0, EU_MASK_CONTROL_NORMAL);
    }
    if (e.Succeeded() && GetNumRegDestinations() != 0 && e.DualReadNullMove())
    {
        const unsigned int last = GetRawDestination(GetDestinationRegOffset(0) + blocks - 1);
        e.Begin16(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NORMAL);
        CGen4EUInstructionEncoder_Align16& a16 = *context.Align16Encoder();
        a16.SetDst(EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_NULL, 0,
                   EU_REGISTER_TYPE_UD);
        a16.SetSrc(0, EU_REGISTER_FILE_GRF, e.P(last), e.Sub(last), EU_REGISTER_TYPE_UD);
        e.Emit16();
    }
    return e.Result();
}

// Spreads one dword over all channels through a scattered read: each channel is given the same
// offset, so the response is already replicated and needs no further move.
RETVAL CGen4CommonDataMovementInstruction::Convert_LOADSCATTEREDCONSTANT_I(
    CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    if (GetExecutionSize() != 8 && GetExecutionSize() != 16)
    {
        return 2;
    }
    // The form bundles width, compression, register count, message control and type, so these
    // agree between the offsets move, the header and the send.
    const CGen4DataMovementEmitter::SScattered form =
        CGen4DataMovementEmitter::Scattered(GetExecutionSize() == 16);
    const DATA_PORT_TARGET_CACHE cache = GetDataPortReadTargetCache(context);
    const unsigned int bti = context.GetConstantBufferBindingTableIndex(m_ConstantBufferIndex);
    // Every channel reads the dword of the constant's component.
    const int64_t dword = 4 * (int64_t(GetSourceComponent(0)) + 4 * int64_t(GetImmSourceValue(0)));

    // The send below uses this same mask, so the channels that read are those whose offsets were
    // written.
    e.Begin(EU_OPCODE_MOV, form.executionSize, form.compression, e.FlagMask());
    // With sixteen channels the compressed move also fills the following message register, giving
    // each group of eight its own register of offsets.
    e.Dst(EU_REGISTER_FILE_MRF, e.M() + 1, 0, EU_REGISTER_TYPE_UD);
    e.SrcImmediate(0, e.DwordOffset(dword), EU_REGISTER_TYPE_D);
    e.Emit();
    e.HeaderMove(form.executionSize, form.type);
    CGen4EUInstructionEncoder_Align1& a1 =
        e.BeginSend(form.executionSize, EU_COMPRESSION_CONTROL_NONE, e.FlagMask());
    a1.SetSharedFunctionID_DataPortRead(cache);
    e.DstGrf(e.D(), form.type);
    e.HeaderSource(form.type);
    // One header plus one offsets register per eight channels: message length 2 at eight channels,
    // 3 at sixteen.
    e.Descriptor(e.ReadDescriptor(form.registers + 1, GetDestinationRegSize(0),
                                  EU_DATA_PORT_READ_MESSAGE_TYPE_DWORD_SCATTERED, form.control,
                                  cache, bti));
    e.Emit();
    return e.Result();
}

// Works like the immediate form, but adds the constant's offset to a register, so channels may
// read different dwords.
RETVAL CGen4CommonDataMovementInstruction::Convert_LOADSCATTEREDCONSTANT(
    CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    const unsigned int executionSize = GetExecutionSize();
    if (executionSize != 8 && executionSize != 16 && executionSize != 32)
    {
        return 2;
    }
    // 32-channel kernels read sixteen channels at a time.
    const CGen4DataMovementEmitter::SScattered form =
        CGen4DataMovementEmitter::Scattered(executionSize != 8);
    const DATA_PORT_TARGET_CACHE cache = GetDataPortReadTargetCache(context);
    const unsigned int bti = context.GetConstantBufferBindingTableIndex(m_ConstantBufferIndex);
    // Constant 3, component 2 gives 4 * (2 + 12) = 56 bytes, which is 3 * 16 + 8: the third dword
    // of the fourth constant.
    const int64_t dword = 4 * (int64_t(GetSourceComponent(0)) + 4 * int64_t(GetImmSourceValue(0)));

    e.Begin(EU_OPCODE_ADD, form.executionSize, form.compression, EU_MASK_CONTROL_NORMAL);
    e.Dst(EU_REGISTER_FILE_MRF, e.M() + 1, 0, EU_REGISTER_TYPE_D);
    e.SrcGrf(0, e.S(1), EU_REGISTER_TYPE_D);
    if (GetReplicateSourceScalar(1))
    {
        // A replicated offset lives in one dword. Without this scalar region the later channels
        // would take the neighbouring dwords as their offsets.
        e.SrcRegion(0, 0, 1, 0);
    }
    e.SrcImmediate(1, e.DwordOffset(dword), EU_REGISTER_TYPE_D);
    e.Emit();
    e.HeaderMove(form.executionSize, form.type);
    CGen4EUInstructionEncoder_Align1& a1 =
        e.BeginSend(form.executionSize, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NORMAL);
    a1.SetSharedFunctionID_DataPortRead(cache);
    e.DstGrf(e.D(), form.type);
    e.HeaderSource(form.type);
    // The response length follows the form and not the destination size: one register for eight
    // channels, two for sixteen.
    e.Descriptor(e.ReadDescriptor(form.registers + 1, form.registers,
                                  EU_DATA_PORT_READ_MESSAGE_TYPE_DWORD_SCATTERED, form.control,
                                  cache, bti));
    e.Emit();
    return e.Result();
}
} // namespace GHAL3D
