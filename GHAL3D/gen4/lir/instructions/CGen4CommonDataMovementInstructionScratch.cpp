// CGen4CommonDataMovementInstructionScratch.cpp: the conversions of the thirteen scratch reads
// and writes of the data-movement instruction: per-thread memory reached through the data port
// with the stateless binding-table index 0xFF, in three message shapes: block (whole registers
// at one offset), dual block (one 16-byte block per half of the channels, each with its own
// offset) and DWord scattered (one dword per channel at its own offset).
//
// An immediate offset counts 32-byte registers, or 16-byte half registers for the dual
// messages, the block fill, the spill and the immediate block write of four-channel code; the
// message takes bytes. Every read goes through cache 1. Under work-around byte 15 bit 0x1
// every write commits (response length 1, the commit flag, and the commit lands in the header
// register, the DWord scattered write included), and the block and scattered reads end with a
// move of the last register they wrote, so that the data has arrived before it is used. The
// register allocator's scattered fill and its spill of the running channels (a scattered write
// whose offsets operand is its data) take their per-channel offsets from the accumulator and
// write no GRF register but the fill's destination, in its running channels: in a block that
// runs with channels off, other branches' channels of other values may share those registers.
#include "G4HDL/EUMessageTypes.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/regalloc/Gen4SpillForms.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4DataMovementEmitter.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kRegisterBytes = 32;
constexpr unsigned int kHalfRegisterBytes = 16;
constexpr unsigned int kBti = CGen4DataMovementEmitter::kScratchBindingTableIndex;

// Bytes per register an immediate offset of the instruction counts.
unsigned int RegisterUnit(const CGen4DataMovementEmitter& e)
{
    return e.ExecutionSize() == 4 ? kHalfRegisterBytes : kRegisterBytes;
}

// The byte offsets 0, 4, ..., 28 of the eight lanes of a register in accumulator 0, under
// NoMask: the lane numbers as two immediate vectors of four dwords (a dword channel takes the
// even nibbles), times four. The accumulator holds nothing across instructions, so building
// per-channel offsets there writes no GRF register (values of other branches' channels may
// share the registers of a scattered spill or fill).
constexpr uint32_t kLaneDwordsLow = 0x03020100;
constexpr uint32_t kLaneDwordsHigh = 0x07060504;
constexpr unsigned int kAccumulator = EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR;

void LaneByteOffsets(CGen4DataMovementEmitter& e)
{
    e.Begin(EU_OPCODE_MOV, 4, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    e.Dst(EU_REGISTER_FILE_ARF, kAccumulator, 0, EU_REGISTER_TYPE_UD);
    e.SrcImmediate(0, kLaneDwordsLow, EU_REGISTER_TYPE_V);
    e.Emit();
    e.Begin(EU_OPCODE_MOV, 4, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    e.Dst(EU_REGISTER_FILE_ARF, kAccumulator, 4, EU_REGISTER_TYPE_UD);
    e.SrcImmediate(0, kLaneDwordsHigh, EU_REGISTER_TYPE_V);
    e.Emit();
    e.Begin(EU_OPCODE_MUL, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    e.Dst(EU_REGISTER_FILE_ARF, kAccumulator, 0, EU_REGISTER_TYPE_UD);
    e.Src(0, EU_REGISTER_FILE_ARF, kAccumulator, 0, EU_REGISTER_TYPE_UD);
    e.SrcImmediate(1, e.DwordOffset(4), EU_REGISTER_TYPE_UD);
    e.Emit();
}

// Message register m takes the offsets of register `unit` (32-byte units) of scratch. The
// lane offsets are built again for each register: an add may update the accumulator.
void LaneOffsetsFrom(CGen4DataMovementEmitter& e, unsigned int m, int64_t bytes)
{
    LaneByteOffsets(e);
    e.Begin(EU_OPCODE_ADD, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    e.Dst(EU_REGISTER_FILE_MRF, m, 0, EU_REGISTER_TYPE_D);
    e.Src(0, EU_REGISTER_FILE_ARF, kAccumulator, 0, EU_REGISTER_TYPE_D);
    e.SrcImmediate(1, e.DwordOffset(bytes), EU_REGISTER_TYPE_D);
    e.Emit();
}

void RegisterLaneOffsets(CGen4DataMovementEmitter& e, unsigned int m, int64_t unit)
{
    LaneOffsetsFrom(e, m, int64_t(kRegisterBytes) * unit);
}

// Four-channel code: the scattered fill of half register `unit` (16-byte units of scratch)
// into `raw`, one four-channel DWord scattered read of the running channels. The response
// lands in the first dwords of its register, so a half register in the upper half of a GRF
// is read into the lower half and moved up under the channel mask; the lower half, which
// may hold another value, is kept in the accumulator meanwhile (the read does not touch it).
void FourChannelScatteredFill(CGen4DataMovementEmitter& e, unsigned int raw, int64_t unit,
                              DATA_PORT_TARGET_CACHE cache)
{
    const unsigned int grf = e.P(raw);
    const bool upper = e.Sub(raw) != 0;
    LaneOffsetsFrom(e, e.M() + 1, int64_t(kHalfRegisterBytes) * unit);
    e.HeaderMove(8, EU_REGISTER_TYPE_UD);
    if (upper)
    {
        e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
        e.Dst(EU_REGISTER_FILE_ARF, kAccumulator, 0, EU_REGISTER_TYPE_UD);
        e.Src(0, EU_REGISTER_FILE_GRF, grf, 0, EU_REGISTER_TYPE_UD);
        e.Emit();
    }
    CGen4EUInstructionEncoder_Align1& a1 =
        e.BeginSend(4, EU_COMPRESSION_CONTROL_NONE, e.FlagMask());
    a1.SetSharedFunctionID_DataPortRead(cache);
    e.Dst(EU_REGISTER_FILE_GRF, grf, 0, EU_REGISTER_TYPE_UD);
    e.HeaderSource(EU_REGISTER_TYPE_UD);
    e.Descriptor(
        e.ReadDescriptor(2, 1, EU_DATA_PORT_READ_MESSAGE_TYPE_DWORD_SCATTERED, 2, cache, kBti));
    e.Emit();
    if (upper)
    {
        e.Begin(EU_OPCODE_MOV, 4, EU_COMPRESSION_CONTROL_NONE, e.FlagMask());
        e.Dst(EU_REGISTER_FILE_GRF, grf, 4, EU_REGISTER_TYPE_UD);
        e.Src(0, EU_REGISTER_FILE_GRF, grf, 0, EU_REGISTER_TYPE_UD);
        e.SrcRegion(0, 4, 4, 1);
        e.Emit();
        e.Begin(EU_OPCODE_MOV, 4, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
        e.Dst(EU_REGISTER_FILE_GRF, grf, 0, EU_REGISTER_TYPE_UD);
        e.Src(0, EU_REGISTER_FILE_ARF, kAccumulator, 0, EU_REGISTER_TYPE_UD);
        e.SrcRegion(0, 4, 4, 1);
        e.Emit();
    }
}

// The move that makes the last register a read wrote wait for the read's data.
void ReadCompletionMove(CGen4DataMovementEmitter& e, unsigned int raw)
{
    e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NORMAL);
    e.DstGrf(raw, EU_REGISTER_TYPE_UD);
    e.SrcGrf(0, raw, EU_REGISTER_TYPE_UD);
    e.Emit();
}

// The dual-block read's move of its result to null under work-around byte 16 bit 0x4.
void DualReadNullMove(CGen4DataMovementEmitter& e)
{
    if (e.Instruction().GetNumRegDestinations() != 0 && e.DualReadNullMove())
    {
        e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NORMAL);
        e.DstNull(EU_REGISTER_TYPE_UD);
        e.SrcGrf(0, e.D(), EU_REGISTER_TYPE_UD);
        e.Emit();
    }
}

// The message control of one block fill or spill step: one whole register (2), or in
// four-channel code a single half register (the OWord of its half: 1 upper, 0 lower).
unsigned int HalfRegisterControl(const CGen4DataMovementEmitter& e, bool single, unsigned int raw)
{
    if (e.ExecutionSize() == 4 && single)
    {
        return e.Sub(raw) != 0 ? 1 : 0;
    }
    return 2;
}

// How many registers one block fill or spill step moves: two half registers at a time in
// four-channel code, else one.
unsigned int BlockStep(const CGen4DataMovementEmitter& e, unsigned int remaining)
{
    return e.ExecutionSize() == 4 && remaining >= 2 ? 2 : 1;
}

// The dual-block write's send, after its offsets and data.
void DualWriteSend(CGen4DataMovementEmitter& e, EU_MASK_CONTROL mask)
{
    const bool commit = e.ScratchWriteCommit();
    e.HeaderMove(8, EU_REGISTER_TYPE_UD);
    CGen4EUInstructionEncoder_Align1& a1 = e.BeginSend(8, EU_COMPRESSION_CONTROL_NONE, mask);
    a1.SetSharedFunctionID(e.Instruction().GetDataPortWriteSharedFunctionID());
    e.DstWriteCommit(EU_REGISTER_TYPE_UD);
    e.HeaderSource(EU_REGISTER_TYPE_UD);
    e.Descriptor(
        e.ScratchWriteDescriptor(3, commit, EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_DUAL_BLOCK, 0));
    e.Emit();
}
} // namespace

// ----- block reads -----

RETVAL
CGen4CommonDataMovementInstruction::ConvertBlockScratchRead(CGen4CodeGeneratorContext& context,
                                                            bool registerOffset) const
{
    CGen4DataMovementEmitter e(*this, context);
    e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    e.Dst(EU_REGISTER_FILE_MRF, e.M(), 0, EU_REGISTER_TYPE_UD);
    e.SrcOperand(0, 0, EU_REGISTER_TYPE_UD);
    e.Emit();
    e.Begin(EU_OPCODE_MOV, 1, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    e.Dst(EU_REGISTER_FILE_MRF, e.M(), 2, EU_REGISTER_TYPE_D);
    if (registerOffset)
    {
        e.SrcOperand(0, 1, EU_REGISTER_TYPE_D);
    }
    else
    {
        e.SrcImmediate(0, e.BlockOffset(int64_t(kRegisterBytes) * GetImmSourceValue(0)),
                       EU_REGISTER_TYPE_D);
    }
    e.Emit();

    // One or two registers.
    const unsigned int rlen = GetDestinationRegSize(0);
    unsigned int control = 0;
    if (rlen > 2 || !CGen4DataMovementEmitter::BlockControl(rlen, control))
    {
        return e.Unsupported();
    }
    const DATA_PORT_TARGET_CACHE cache = GetDataPortReadTargetCache(context);
    CGen4EUInstructionEncoder_Align1& a1 =
        e.BeginSend(16, EU_COMPRESSION_CONTROL_NONE, e.FlagMask());
    a1.SetSharedFunctionID_DataPortRead(cache);
    e.DstGrf(e.D(), EU_REGISTER_TYPE_UW);
    a1.SetSendSrc0NoMove(e.M(), EU_REGISTER_TYPE_UW);
    e.Descriptor(e.ReadDescriptor(1, rlen, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK, control,
                                  cache, kBti));
    e.Emit();
    if (e.Succeeded() && e.ScratchWriteCommit())
    {
        ReadCompletionMove(e, e.RawDestination(rlen - 1));
    }
    return e.Result();
}

RETVAL CGen4CommonDataMovementInstruction::Convert_READBLOCKSCRATCHREG_I(
    CGen4CodeGeneratorContext& context) const
{
    return ConvertBlockScratchRead(context, false);
}

RETVAL CGen4CommonDataMovementInstruction::Convert_READBLOCKSCRATCHREG(
    CGen4CodeGeneratorContext& context) const
{
    return ConvertBlockScratchRead(context, true);
}

RETVAL CGen4CommonDataMovementInstruction::Convert_READBLOCKSCRATCHREG_FILL_I(
    CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    const DATA_PORT_TARGET_CACHE cache = GetDataPortReadTargetCache(context);
    const bool four = GetExecutionSize() == 4;
    e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    e.Dst(EU_REGISTER_FILE_MRF, e.M(), 0, EU_REGISTER_TYPE_UD);
    e.SrcGrf(0, e.S(0), EU_REGISTER_TYPE_UD);
    e.Emit();
    unsigned int remaining = GetDestinationRegSize(0);
    for (unsigned int k = 0; remaining > 0;)
    {
        const unsigned int step = BlockStep(e, remaining);
        const unsigned int raw = e.RawDestination(k);
        e.Begin(EU_OPCODE_MOV, 1, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
        e.Dst(EU_REGISTER_FILE_MRF, e.M(), 2, EU_REGISTER_TYPE_D);
        e.SrcImmediate(0, e.BlockOffset(int64_t(GetImmSourceValue(0) + k) * RegisterUnit(e)),
                       EU_REGISTER_TYPE_D);
        e.Emit();
        const unsigned int control = HalfRegisterControl(e, remaining == 1, raw);
        CGen4EUInstructionEncoder_Align1& a1 = e.BeginSend(
            8, EU_COMPRESSION_CONTROL_NONE, four ? EU_MASK_CONTROL_NOMASK : EU_MASK_CONTROL_NORMAL);
        a1.SetSharedFunctionID_DataPortRead(cache);
        e.Dst(EU_REGISTER_FILE_GRF, e.P(raw), 0, EU_REGISTER_TYPE_UD);
        a1.SetSendSrc0NoMove(e.M(), EU_REGISTER_TYPE_UD);
        e.Descriptor(e.ReadDescriptor(1, 1, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK, control,
                                      cache, kBti));
        e.Emit();
        k += step;
        remaining -= step;
    }
    return e.Result();
}

// ----- dual-block reads -----

RETVAL CGen4CommonDataMovementInstruction::Convert_READDUALSCRATCHREG_I(
    CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    const DATA_PORT_TARGET_CACHE cache = GetDataPortReadTargetCache(context);
    const bool four = GetExecutionSize() == 4;
    const int64_t offset = int64_t(RegisterUnit(e)) * GetImmSourceValue(0);
    if (four)
    {
        e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
        e.Dst(EU_REGISTER_FILE_MRF, e.M() + 1, 0, EU_REGISTER_TYPE_D);
        e.SrcImmediate(0, e.BlockOffset(offset), EU_REGISTER_TYPE_D);
        e.Emit();
    }
    else
    {
        e.DualOffsets(offset, offset + kHalfRegisterBytes);
    }
    e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    e.Dst(EU_REGISTER_FILE_MRF, e.M(), 0, EU_REGISTER_TYPE_D);
    e.SrcGrf(0, e.S(0), EU_REGISTER_TYPE_D);
    e.Emit();
    CGen4EUInstructionEncoder_Align1& a1 = e.BeginSend(
        8, EU_COMPRESSION_CONTROL_NONE, four ? EU_MASK_CONTROL_NOMASK : EU_MASK_CONTROL_NORMAL);
    a1.SetSharedFunctionID_DataPortRead(cache);
    e.DstGrf(e.D(), EU_REGISTER_TYPE_UD);
    a1.SetSendSrc0NoMove(e.M(), EU_REGISTER_TYPE_UD);
    e.Descriptor(
        e.ReadDescriptor(2, 1, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_DUAL_BLOCK, 0, cache, kBti));
    e.Emit();
    DualReadNullMove(e);
    return e.Result();
}

RETVAL CGen4CommonDataMovementInstruction::Convert_READDUALSCRATCHREG(
    CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    const DATA_PORT_TARGET_CACHE cache = GetDataPortReadTargetCache(context);
    const int64_t offset = int64_t(RegisterUnit(e)) * GetImmSourceValue(0);
    const unsigned int index = e.S(1);
    // The offsets of the two halves: in eight-channel code the second half's from dword 4 of
    // the offset register.
    const unsigned int secondSub = e.Sub(index) + (GetExecutionSize() == 8 ? 4 : 0);
    e.Begin(EU_OPCODE_ADD, 4, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    e.Dst(EU_REGISTER_FILE_MRF, e.M() + 1, 0, EU_REGISTER_TYPE_D);
    e.SrcGrf(0, index, EU_REGISTER_TYPE_D);
    e.SrcImmediate(1, e.BlockOffset(offset), EU_REGISTER_TYPE_D);
    e.Emit();
    e.Begin(EU_OPCODE_ADD, 4, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    e.Dst(EU_REGISTER_FILE_MRF, e.M() + 1, 4, EU_REGISTER_TYPE_D);
    e.Src(0, EU_REGISTER_FILE_GRF, e.P(index), secondSub, EU_REGISTER_TYPE_D);
    e.SrcImmediate(1, e.BlockOffset(offset + kHalfRegisterBytes), EU_REGISTER_TYPE_D);
    e.Emit();
    e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    e.Dst(EU_REGISTER_FILE_MRF, e.M(), 0, EU_REGISTER_TYPE_D);
    e.SrcGrf(0, e.S(0), EU_REGISTER_TYPE_D);
    e.Emit();
    CGen4EUInstructionEncoder_Align1& a1 =
        e.BeginSend(8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NORMAL);
    a1.SetSharedFunctionID_DataPortRead(cache);
    e.Dst(EU_REGISTER_FILE_GRF, e.P(e.D()), e.Sub(e.D()) % 8, EU_REGISTER_TYPE_UD);
    a1.SetSendSrc0NoMove(e.M(), EU_REGISTER_TYPE_UD);
    e.Descriptor(
        e.ReadDescriptor(2, 1, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_DUAL_BLOCK, 0, cache, kBti));
    e.Emit();
    DualReadNullMove(e);
    return e.Result();
}

// ----- DWord scattered reads -----

RETVAL CGen4CommonDataMovementInstruction::Convert_READSCATTEREDSCRATCHREG(
    CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    const unsigned int registers = GetDestinationRegSize(0);
    if (registers != 1 && registers != 2)
    {
        return 2;
    }
    const CGen4DataMovementEmitter::SScattered form =
        CGen4DataMovementEmitter::Scattered(registers == 2);
    // Eight channels work on the half of the channels the flags name.
    const EU_COMPRESSION_CONTROL addCompression =
        registers == 1 ? e.SecondHalf() : form.compression;
    const EU_COMPRESSION_CONTROL sendCompression =
        registers == 1 ? e.SecondHalf() : EU_COMPRESSION_CONTROL_NONE;
    const DATA_PORT_TARGET_CACHE cache = GetDataPortReadTargetCache(context);
    e.Begin(EU_OPCODE_ADD, form.executionSize, addCompression, e.FlagMask());
    e.Dst(EU_REGISTER_FILE_MRF, e.M() + 1, 0, EU_REGISTER_TYPE_D);
    e.SrcOperand(0, 1, EU_REGISTER_TYPE_D);
    e.SrcImmediate(1, e.DwordOffset(int64_t(kRegisterBytes) * GetImmSourceValue(0)),
                   EU_REGISTER_TYPE_D);
    e.Emit();
    // The header as register source 0 is read: its component and replicate regions.
    e.HeaderMove(form.executionSize, form.type, true);
    CGen4EUInstructionEncoder_Align1& a1 =
        e.BeginSend(form.executionSize, sendCompression, e.FlagMask());
    a1.SetSharedFunctionID_DataPortRead(cache);
    e.DstGrf(e.D(), form.type);
    e.HeaderSource(form.type, true);
    e.Descriptor(e.ReadDescriptor(GetSourceRegSize(1) + 1, registers,
                                  EU_DATA_PORT_READ_MESSAGE_TYPE_DWORD_SCATTERED, form.control,
                                  cache, kBti),
                 form.type);
    e.Emit();
    if (e.Succeeded() && e.ScratchWriteCommit())
    {
        ReadCompletionMove(e, e.RawDestination(registers - 1));
    }
    return e.Result();
}

RETVAL CGen4CommonDataMovementInstruction::Convert_READSCATTEREDSCRATCHREG_FILL_I(
    CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    const DATA_PORT_TARGET_CACHE cache = GetDataPortReadTargetCache(context);
    const EU_MASK_CONTROL mask = e.FlagMask();
    const unsigned int size = GetDestinationRegSize(0);
    if (GetExecutionSize() == 4)
    {
        // One half register at a time.
        for (unsigned int k = 0; k < size; ++k)
        {
            FourChannelScatteredFill(e, e.RawDestination(k), int64_t(GetImmSourceValue(0)) + k,
                                     cache);
        }
        if (size != 0 && e.Succeeded() && e.ScratchWriteCommit())
        {
            const unsigned int grf = e.P(e.RawDestination(size - 1));
            e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
            e.Dst(EU_REGISTER_FILE_GRF, grf, 0, EU_REGISTER_TYPE_UD);
            e.Src(0, EU_REGISTER_FILE_GRF, grf, 0, EU_REGISTER_TYPE_UD);
            e.Emit();
        }
        return e.Result();
    }

    // The per-channel byte offsets come from the accumulator: the destination takes only the
    // running channels' dwords, and no other GRF register is written.

    // The registers from the last back to the first: one register when an odd count
    // remains, else two.
    unsigned int lastResponse = 0;
    for (unsigned int remaining = size; remaining > 0;)
    {
        const bool single = (remaining % 2) != 0;
        const CGen4DataMovementEmitter::SScattered form =
            CGen4DataMovementEmitter::Scattered(!single);
        const unsigned int chunk = form.registers;
        const EU_COMPRESSION_CONTROL sendCompression =
            single ? e.SecondHalf() : EU_COMPRESSION_CONTROL_NONE;
        remaining -= chunk;
        const unsigned int k = remaining;
        for (unsigned int j = 0; j < chunk; ++j)
        {
            RegisterLaneOffsets(e, e.M() + 1 + j, int64_t(k) + j + GetImmSourceValue(0));
        }
        e.HeaderMove(form.executionSize, form.type);
        CGen4EUInstructionEncoder_Align1& a1 =
            e.BeginSend(form.executionSize, sendCompression, mask);
        a1.SetSharedFunctionID_DataPortRead(cache);
        e.DstGrf(e.RawDestination(k), form.type);
        e.HeaderSource(form.type);
        e.Descriptor(e.ReadDescriptor(chunk + 1, chunk,
                                      EU_DATA_PORT_READ_MESSAGE_TYPE_DWORD_SCATTERED, form.control,
                                      cache, kBti));
        e.Emit();
        lastResponse = chunk;
    }
    if (lastResponse != 0 && e.Succeeded() && e.ScratchWriteCommit())
    {
        ReadCompletionMove(e, e.RawDestination(lastResponse - 1));
    }
    return e.Result();
}

// ----- block writes -----

RETVAL
CGen4CommonDataMovementInstruction::ConvertBlockScratchWrite(CGen4CodeGeneratorContext& context,
                                                             bool registerOffset) const
{
    CGen4DataMovementEmitter e(*this, context);
    if (GetSourceRegSize(1) < m_ScratchRegisterCount)
    {
        return 2; // the data operand lost registers it should write
    }
    const bool commit = e.ScratchWriteCommit();
    const unsigned int unit = RegisterUnit(e);
    for (unsigned int k = 0, remaining = m_ScratchRegisterCount; remaining > 0;)
    {
        const unsigned int chunk = remaining >= 4 ? 4 : (remaining >= 2 ? 2 : 1);
        unsigned int control = 0;
        CGen4DataMovementEmitter::BlockControl(chunk, control);
        const unsigned int mlen = chunk + 1;
        e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
        e.Dst(EU_REGISTER_FILE_MRF, e.M(), 0, EU_REGISTER_TYPE_UD);
        e.SrcOperand(0, 0, EU_REGISTER_TYPE_UD);
        e.Emit();
        if (registerOffset)
        {
            e.Begin(EU_OPCODE_ADD, 1, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
            e.Dst(EU_REGISTER_FILE_MRF, e.M(), 2, EU_REGISTER_TYPE_D);
            e.SrcOperand(0, 2, EU_REGISTER_TYPE_UD);
            e.SrcImmediate(1, k * unit, EU_REGISTER_TYPE_D);
        }
        else
        {
            e.Begin(EU_OPCODE_MOV, 1, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
            e.Dst(EU_REGISTER_FILE_MRF, e.M(), 2, EU_REGISTER_TYPE_D);
            e.SrcImmediate(0, e.BlockOffset((int64_t(GetImmSourceValue(0)) + k) * unit),
                           EU_REGISTER_TYPE_D);
        }
        e.Emit();
        if (chunk == 1)
        {
            e.Begin(EU_OPCODE_MOV, GetExecutionSize(), EU_COMPRESSION_CONTROL_NONE, e.FlagMask());
            e.Dst(EU_REGISTER_FILE_MRF, e.M() + 1, 0, EU_REGISTER_TYPE_UD);
            e.SrcOperand(0, 1, EU_REGISTER_TYPE_UD, true, true, k);
            e.Emit();
        }
        else
        {
            for (unsigned int pair = 0; pair < chunk; pair += 2)
            {
                e.Begin(EU_OPCODE_MOV, 16, EU_COMPRESSION_CONTROL_COMPRESSED, e.FlagMask());
                e.Dst(EU_REGISTER_FILE_MRF, e.M() + 1 + pair, 0, EU_REGISTER_TYPE_UD);
                e.SrcOperand(0, 1, EU_REGISTER_TYPE_UD, true, true, k + pair);
                e.Emit();
            }
        }
        CGen4EUInstructionEncoder_Align1& a1 =
            e.BeginSend(16, EU_COMPRESSION_CONTROL_NONE, e.FlagMask());
        a1.SetSharedFunctionID(GetDataPortWriteSharedFunctionID());
        e.DstWriteCommit(EU_REGISTER_TYPE_UW);
        a1.SetSendSrc0NoMove(e.M(), EU_REGISTER_TYPE_UW);
        e.Descriptor(e.ScratchWriteDescriptor(
            mlen, commit, EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_BLOCK, control));
        e.Emit();
        remaining -= chunk;
        k += chunk;
    }
    return e.Result();
}

RETVAL CGen4CommonDataMovementInstruction::Convert_WRITEBLOCKSCRATCHREG_I(
    CGen4CodeGeneratorContext& context) const
{
    return ConvertBlockScratchWrite(context, false);
}

RETVAL CGen4CommonDataMovementInstruction::Convert_WRITEBLOCKSCRATCHREG(
    CGen4CodeGeneratorContext& context) const
{
    return ConvertBlockScratchWrite(context, true);
}

RETVAL CGen4CommonDataMovementInstruction::Convert_WRITEBLOCKSCRATCHREG_SPILL_I(
    CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    const bool commit = e.ScratchWriteCommit();
    const unsigned int executionSize = GetExecutionSize();
    const EU_MASK_CONTROL mask = executionSize == 4 ? EU_MASK_CONTROL_NOMASK : e.FlagMask();
    e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    e.Dst(EU_REGISTER_FILE_MRF, e.M(), 0, EU_REGISTER_TYPE_UD);
    e.SrcGrf(0, e.S(0), EU_REGISTER_TYPE_UD);
    e.Emit();
    unsigned int remaining = GetSourceRegSize(1);
    for (unsigned int k = 0; remaining > 0;)
    {
        const unsigned int step = BlockStep(e, remaining);
        const unsigned int raw = GetRegSource(1, k);
        // A sixteen-channel value's registers hold the first and the second half of the
        // channels.
        const EU_COMPRESSION_CONTROL compression = executionSize == 16 && (k % 2) != 0
                                                       ? EU_COMPRESSION_CONTROL_SECHALF
                                                       : EU_COMPRESSION_CONTROL_NONE;
        e.Begin(EU_OPCODE_MOV, 1, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
        e.Dst(EU_REGISTER_FILE_MRF, e.M(), 2, EU_REGISTER_TYPE_D);
        e.SrcImmediate(0, e.BlockOffset(int64_t(GetImmSourceValue(0) + k) * RegisterUnit(e)),
                       EU_REGISTER_TYPE_D);
        e.Emit();
        e.Begin(EU_OPCODE_MOV, 8, compression, mask);
        e.Dst(EU_REGISTER_FILE_MRF, e.M() + 1, 0, EU_REGISTER_TYPE_UD);
        e.Src(0, EU_REGISTER_FILE_GRF, e.P(raw), 0, EU_REGISTER_TYPE_UD);
        e.Emit();
        const unsigned int control = HalfRegisterControl(e, remaining == 1, raw);
        CGen4EUInstructionEncoder_Align1& a1 = e.BeginSend(8, compression, mask);
        a1.SetSharedFunctionID(GetDataPortWriteSharedFunctionID());
        e.DstWriteCommit(EU_REGISTER_TYPE_UD);
        a1.SetSendSrc0NoMove(e.M(), EU_REGISTER_TYPE_UD);
        e.Descriptor(e.ScratchWriteDescriptor(
            2, commit, EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_BLOCK, control));
        e.Emit();
        k += step;
        remaining -= step;
    }
    return e.Result();
}

// ----- dual-block writes -----

RETVAL CGen4CommonDataMovementInstruction::Convert_WRITEDUALSCRATCHREG_I(
    CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    const int64_t offset = int64_t(RegisterUnit(e)) * GetImmSourceValue(0);
    if (m_ScratchRegisterCount == 1 && GetExecutionSize() == 4)
    {
        // One half register: both halves of the message take its offset and its data.
        e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
        e.Dst(EU_REGISTER_FILE_MRF, e.M() + 1, 0, EU_REGISTER_TYPE_D);
        e.SrcImmediate(0, e.BlockOffset(offset), EU_REGISTER_TYPE_D);
        e.Emit();
        e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
        e.Dst(EU_REGISTER_FILE_MRF, e.M() + 2, 0, EU_REGISTER_TYPE_UD);
        e.SrcGrf(0, e.S(1), EU_REGISTER_TYPE_UD);
        e.SrcRegion(0, 0, 4, 1);
        e.Emit();
        DualWriteSend(e, EU_MASK_CONTROL_NOMASK);
        return e.Result();
    }
    e.DualOffsets(offset, offset + kHalfRegisterBytes);
    e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, e.FlagMask());
    e.Dst(EU_REGISTER_FILE_MRF, e.M() + 2, 0, EU_REGISTER_TYPE_UD);
    e.SrcGrf(0, e.S(1), EU_REGISTER_TYPE_UD);
    e.Emit();
    DualWriteSend(e, e.FlagMask());
    return e.Result();
}

RETVAL CGen4CommonDataMovementInstruction::Convert_WRITEDUALSCRATCHREG(
    CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    const int64_t offset = int64_t(RegisterUnit(e)) * GetImmSourceValue(0);
    const unsigned int index = e.S(1);
    e.Begin(EU_OPCODE_ADD, 4, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    e.Dst(EU_REGISTER_FILE_MRF, e.M() + 1, 0, EU_REGISTER_TYPE_D);
    e.SrcGrf(0, index, EU_REGISTER_TYPE_D);
    e.SrcImmediate(1, e.BlockOffset(offset), EU_REGISTER_TYPE_D);
    e.Emit();
    if (GetExecutionSize() != 4)
    {
        e.Begin(EU_OPCODE_ADD, 4, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
        e.Dst(EU_REGISTER_FILE_MRF, e.M() + 1, 4, EU_REGISTER_TYPE_D);
        e.Src(0, EU_REGISTER_FILE_GRF, e.P(index), e.Sub(index) + 4, EU_REGISTER_TYPE_D);
        e.SrcImmediate(1, e.BlockOffset(offset + kHalfRegisterBytes), EU_REGISTER_TYPE_D);
        e.Emit();
    }
    e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, e.FlagMask());
    e.Dst(EU_REGISTER_FILE_MRF, e.M() + 2, 0, EU_REGISTER_TYPE_UD);
    e.SrcGrf(0, e.S(2), EU_REGISTER_TYPE_UD);
    e.Emit();
    DualWriteSend(e, e.FlagMask());
    return e.Result();
}

// ----- DWord scattered write -----

namespace
{
// The register allocator's spill of the running channels: per group of the registers one
// channel group fills (two at sixteen channels, one at eight), a DWord scattered write of
// the running channels to where the block spill would put them, its offsets from the
// accumulator (no GRF register is written). Everything but the send (the message registers
// belong to the spill) runs under NoMask; the send takes the instruction's channel mask.
RETVAL ConvertRunningChannelSpill(const CGen4CommonDataMovementInstruction& in,
                                  CGen4DataMovementEmitter& e)
{
    const unsigned int executionSize = in.GetExecutionSize();
    const unsigned int size = in.GetSourceRegSize(2);
    if ((executionSize != 4 && executionSize != 8 && executionSize != 16) || in.GetSecondHalf())
    {
        return 2;
    }
    const bool commit = e.ScratchWriteCommit();
    if (executionSize == 4)
    {
        // One four-channel write per half register (16-byte units of scratch): its four
        // offsets and dwords in the first lanes of the message registers.
        for (unsigned int k = 0; k < size && e.Succeeded(); ++k)
        {
            const unsigned int raw = in.GetRegSource(2, k);
            LaneOffsetsFrom(e, e.M() + 1,
                            int64_t(kHalfRegisterBytes) * (int64_t(in.GetImmSourceValue(0)) + k));
            e.Begin(EU_OPCODE_MOV, 4, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
            e.Dst(EU_REGISTER_FILE_MRF, e.M() + 2, 0, EU_REGISTER_TYPE_UD);
            e.Src(0, EU_REGISTER_FILE_GRF, e.P(raw), e.Sub(raw), EU_REGISTER_TYPE_UD);
            e.SrcRegion(0, 4, 4, 1);
            e.Emit();
            e.HeaderMove(8, EU_REGISTER_TYPE_UD);
            CGen4EUInstructionEncoder_Align1& a1 =
                e.BeginSend(4, EU_COMPRESSION_CONTROL_NONE, e.FlagMask());
            a1.SetSharedFunctionID(in.GetDataPortWriteSharedFunctionID());
            e.DstWriteCommit(EU_REGISTER_TYPE_UD);
            e.HeaderSource(EU_REGISTER_TYPE_UD);
            e.Descriptor(e.ScratchWriteDescriptor(
                3, commit, EU_DATA_PORT_WRITE_MESSAGE_TYPE_DWORD_SCATTERED, 2));
            e.Emit();
        }
        return e.Result();
    }
    const CGen4DataMovementEmitter::SScattered form =
        CGen4DataMovementEmitter::Scattered(executionSize == 16);
    const unsigned int chunk = form.registers;
    if (size % chunk != 0)
    {
        return 2;
    }
    for (unsigned int k = 0; k < size && e.Succeeded(); k += chunk)
    {
        for (unsigned int j = 0; j < chunk; ++j)
        {
            const unsigned int raw = in.GetRegSource(2, k + j);
            RegisterLaneOffsets(e, e.M() + 1 + j, int64_t(in.GetImmSourceValue(0)) + k + j);
            e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
            e.Dst(EU_REGISTER_FILE_MRF, e.M() + 1 + chunk + j, 0, EU_REGISTER_TYPE_UD);
            e.Src(0, EU_REGISTER_FILE_GRF, e.P(raw), e.Sub(raw), EU_REGISTER_TYPE_UD);
            e.Emit();
        }
        e.HeaderMove(form.executionSize, form.type);
        CGen4EUInstructionEncoder_Align1& a1 =
            e.BeginSend(form.executionSize, EU_COMPRESSION_CONTROL_NONE, e.FlagMask());
        a1.SetSharedFunctionID(in.GetDataPortWriteSharedFunctionID());
        e.DstWriteCommit(form.type);
        e.HeaderSource(form.type);
        e.Descriptor(e.ScratchWriteDescriptor(
            1 + 2 * chunk, commit, EU_DATA_PORT_WRITE_MESSAGE_TYPE_DWORD_SCATTERED, form.control));
        e.Emit();
    }
    return e.Result();
}
} // namespace

RETVAL CGen4CommonDataMovementInstruction::Convert_WRITESCATTEREDSCRATCHREG(
    CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    if (IsRunningChannelSpill(*this))
    {
        return ConvertRunningChannelSpill(*this, e);
    }
    // The form follows the width the kernel is compiled for: sixteen channels at a time for
    // 16 and 32.
    const unsigned int compiled = context.GetCompiledExecutionSize();
    if (compiled != 8 && compiled != 16 && compiled != 32)
    {
        return 2;
    }
    const CGen4DataMovementEmitter::SScattered form =
        CGen4DataMovementEmitter::Scattered(compiled != 8);
    // The header, the offsets, then the data.
    const unsigned int data = 1 + form.registers;
    const unsigned int mlen = 1 + 2 * form.registers;
    const bool commit = e.ScratchWriteCommit();
    e.Begin(EU_OPCODE_ADD, form.executionSize, form.compression, EU_MASK_CONTROL_NORMAL);
    e.Dst(EU_REGISTER_FILE_MRF, e.M() + 1, 0, EU_REGISTER_TYPE_D);
    e.SrcOperand(0, 1, EU_REGISTER_TYPE_D);
    e.SrcImmediate(1, e.DwordOffset(int64_t(kRegisterBytes) * GetImmSourceValue(0)),
                   EU_REGISTER_TYPE_D);
    e.Emit();
    e.Begin(EU_OPCODE_MOV, form.executionSize, form.compression, EU_MASK_CONTROL_NORMAL);
    e.Dst(EU_REGISTER_FILE_MRF, e.M() + data, 0, EU_REGISTER_TYPE_D);
    e.SrcOperand(0, 2, EU_REGISTER_TYPE_D);
    e.Emit();
    e.HeaderMove(form.executionSize, form.type);
    CGen4EUInstructionEncoder_Align1& a1 =
        e.BeginSend(form.executionSize, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NORMAL);
    a1.SetSharedFunctionID(GetDataPortWriteSharedFunctionID());
    e.DstWriteCommit(form.type);
    e.HeaderSource(form.type);
    e.Descriptor(e.ScratchWriteDescriptor(
        mlen, commit, EU_DATA_PORT_WRITE_MESSAGE_TYPE_DWORD_SCATTERED, form.control));
    e.Emit();
    return e.Result();
}
} // namespace GHAL3D
