// CGen4GSALUInstructionConvert.cpp: the conversions of the geometry-stage ALU instruction into
// EU code: the data-port reads and writes of the counters (Align1), the flag copy (Align1),
// the immediate OR and AND and the simple unary and binary forms (Align16).
//
// Every register goes through the geometry context's half-register mapping: register r is GRF
// (or MRF) GetPhysicalRegister(r) at dword GetPhysicalSubRegister(r), which Align16 operands
// carry as their second-half bit and Align1 operands as their subregister. The predicate
// source (the destination's previous value, when a pass appended one on another register)
// is merged into the channels the operation leaves alone: copied first, or, for the unary
// form, copied afterwards under the inverted write mask.
#include <cstddef>

#include "G4HDL/EUMessageTypes.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// The write SEND names its shared function by this number, while a read passes kReadCache to
// SetSharedFunctionID_DataPortRead.
constexpr unsigned int kDataPortWriteSharedFunction = 5;
constexpr unsigned int kFlagRegister = 0x30; // f0
// Byte 20 is the low byte of the header's dword 5. It is read with type UB, whose subregister
// counts bytes, so the value goes into SetSrc without scaling.
constexpr unsigned int kHeaderThreadIdByte = 20;
constexpr DATA_PORT_TARGET_CACHE kReadCache = DATA_PORT_TARGET_CACHE(1);

// Hands the image to the context: whether it was taken (result holds its answer).
bool Emit(CGen4CodeGeneratorContext& context, const CGen4EUInstructionEncoder& e, RETVAL& result)
{
    // Each call overwrites result, so a caller has to stop at the first false or the failing
    // answer is lost. Bit 0 is the success bit: 1 passes and 2 does not, and the context's own
    // value travels back to the caller of Convert.
    result = context.AddInstruction(e.GetInstructionPointer());
    return (result & 1) != 0;
}

EU_CHANNEL Channel(uint8_t swizzle, unsigned int c)
{
    // A swizzle packs four 2-bit selectors with the first channel in the lowest bits. For 0xE4 the
    // shifts yield 0, 1, 2 and 3, so every channel reads itself. The mask with 3 keeps the table
    // index within four entries.
    return static_cast<EU_CHANNEL>(g_cConvertSwizzle[(swizzle >> (2 * c)) & 3]);
}

void SetSwizzle(CGen4EUInstructionEncoder_Align16& e, unsigned int i, uint8_t swizzle)
{
    e.SetSrcSwizzle(i, Channel(swizzle, 0), Channel(swizzle, 1), Channel(swizzle, 2),
                    Channel(swizzle, 3));
}

void SetWriteMask(CGen4EUInstructionEncoder_Align16& e, unsigned int mask)
{
    // Bit 0 of the mask is x and bit 3 is w, so 0x5 writes x and z. Higher bits are ignored here.
    e.SetDstWriteMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
}

// The data-port write forms of the dword count: block (control 0 for one OWord, 2 for two)
// or scattered; false for a count with no form.
struct SWriteForm
{
    // The defaults describe the block form, whose message is two registers long: the header and
    // one register of data. The block cases below therefore set the control alone.
    bool scattered = false;
    EU_DATA_PORT_WRITE_MESSAGE_TYPE type = EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_BLOCK;
    unsigned int control = 0;
    unsigned int length = 2;
};

bool WriteFormOf(unsigned int dwords, SWriteForm& form)
{
    // Four or eight dwords are exactly one or two OWords and fit a block write. The other counts
    // up to seven need the scattered form, and 0 or anything above 8 is refused with the form left
    // at its defaults.
    switch (dwords)
    {
    case 4:
        form.control = 0;
        return true;
    case 8:
        form.control = 2;
        return true;
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
        form.scattered = true;
        form.type = EU_DATA_PORT_WRITE_MESSAGE_TYPE_DWORD_SCATTERED;
        form.control = 2;
        // Three registers: the header at m, the channel offsets at m + 1 and the data at m + 2.
        // The length must agree with where Convert_DATAPORT_WRITE puts them.
        form.length = 3;
        return true;
    default:
        return false;
    }
}
} // namespace

RETVAL CGen4GSALUInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    auto* geometry = dynamic_cast<CGen4GeometryShaderCodeGeneratorContext*>(&context);
    // Everything is checked before the first instruction is emitted, so an answer of 2 from here
    // leaves the stream as it was. The cast gives null for a context of another shader stage. Both
    // encoders are demanded although a single form uses just one of them.
    if (m_Opcode < GEN4_GSIL_READ_STREAM_BUFFER_INDEX || m_Opcode > GEN4_GSIL_ADD_IMM_OVERFLOW ||
        geometry == nullptr || context.Align1Encoder() == nullptr ||
        context.Align16Encoder() == nullptr || context.GetStream() == nullptr)
    {
        return 2;
    }
    CGen4GeometryShaderCodeGeneratorContext& g = *geometry;
    // The counters share two routines, one for reads and one for writes, and differ in the binding
    // table index alone. A new counter needs a case pair here and an index from the context, not
    // new encoding code.
    switch (m_Opcode)
    {
    case GEN4_GSIL_READ_STREAM_BUFFER_INDEX:
        return Convert_DATAPORT_READ(
            g.GetStreamBufferIndexBindingTableIndex(m_StreamVertexBufferIndex), g);
    case GEN4_GSIL_WRITE_STREAM_BUFFER_INDEX:
        return Convert_DATAPORT_WRITE(
            g.GetStreamBufferIndexBindingTableIndex(m_StreamVertexBufferIndex), g);
    case GEN4_GSIL_READ_STREAM_OUTPUT_STATISTICS:
        return Convert_DATAPORT_READ(g.GetStreamOutputStatisticsBindingTableIndex(), g);
    case GEN4_GSIL_WRITE_STREAM_OUTPUT_STATISTICS:
        return Convert_DATAPORT_WRITE(g.GetStreamOutputStatisticsBindingTableIndex(), g);
    case GEN4_GSIL_READ_PRIMITIVE_ID:
        return Convert_DATAPORT_READ(g.GetPrimitiveIDBindingTableIndex(), g);
    case GEN4_GSIL_WRITE_PRIMITIVE_ID:
        return Convert_DATAPORT_WRITE(g.GetPrimitiveIDBindingTableIndex(), g);
    case GEN4_GSIL_FLAGTOREG:
        return Convert_FLAGTOREG(g);
    case GEN4_GSIL_MOV_IMM:
        return Convert_SimpleUnaryInstruction(EU_OPCODE_MOV, EU_REGISTER_TYPE_UD, true, g);
    case GEN4_GSIL_OR_IMM:
        return ConvertImmediateLogic(EU_OPCODE_OR, g);
    case GEN4_GSIL_AND_IMM:
        return ConvertImmediateLogic(EU_OPCODE_AND, g);
    case GEN4_GSIL_MOV:
        return Convert_SimpleUnaryInstruction(EU_OPCODE_MOV, EU_REGISTER_TYPE_UD, false, g);
    // The comparison is the one form with float operands; the others work on unsigned dwords. Its
    // modifier makes the instruction produce flags, which go to the flag destination when the
    // instruction has one.
    case GEN4_GSIL_CMPN_GE_IMM:
        return Convert_SimpleBinaryInstructionConditional(
            EU_OPCODE_CMPN, EU_REGISTER_TYPE_F, EU_CONDITIONAL_MODIFIER_GE, true, false, g);
    // The add takes effect in the channels whose flag is set. The others keep what the destination
    // held, which is why a previous value on another register has to be copied in before the add.
    case GEN4_GSIL_PREDICATED_ADD_IMM:
        return Convert_SimpleBinaryInstructionConditional(
            EU_OPCODE_ADD, EU_REGISTER_TYPE_UD, EU_CONDITIONAL_MODIFIER_NONE, true, true, g);
    // The default is reached by any opcode that passes the range check above without a case of its
    // own, so an opcode inserted into that range must get a case or it is converted as an add with
    // the overflow modifier.
    default: // GEN4_GSIL_ADD_IMM_OVERFLOW
        return Convert_SimpleBinaryInstructionConditional(
            EU_OPCODE_ADD, EU_REGISTER_TYPE_UD, EU_CONDITIONAL_MODIFIER_O, true, false, g);
    }
}

// ----- data port -----

RETVAL
CGen4GSALUInstruction::Convert_DATAPORT_READ(unsigned int bindingTableIndex,
                                             CGen4GeometryShaderCodeGeneratorContext& context) const
{
    CGen4EUInstructionEncoder_Align1* encoder = context.Align1Encoder();
    const CGen4MessageDescriptorKernelLibrary* descriptors = context.MessageDescriptors();
    if (encoder == nullptr || descriptors == nullptr || context.GetStream() == nullptr ||
        GetNumRegSources() == 0 || GetNumRegDestinations() == 0)
    {
        return 2;
    }
    CGen4EUInstructionEncoder_Align1& e = *encoder;
    // All parts of the message are addressed from this one message register. The SEND at the end
    // names the same m, so the moves before it must fill it first.
    const unsigned int m = context.GetPhysicalRegister(GetSendPayloadFirstRegIndex());
    const unsigned int header = GetRegSource(0, 0);
    const unsigned int destination = GetRegDestination(0, 0);
    // The slot size in bytes: four dwords give a step of 16, eight give 32.
    const unsigned int offsetStep = 4 * m_DataPortDwordCount;
    RETVAL result = 1;

    // The header, a copy of the thread's header register.
    e.Init();
    e.SetOpCode(EU_OPCODE_MOV);
    e.SetExecutionSize(8);
    // The channel mask is switched off because the header is needed whole, whichever channels
    // happen to be enabled.
    e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    e.SetDst(EU_REGISTER_FILE_MRF, m, 0, EU_REGISTER_TYPE_UD);
    e.SetDstRegion(1);
    e.SetSrc(0, EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(header),
             context.GetPhysicalSubRegister(header), EU_REGISTER_TYPE_UD);
    // Region 8;8,1 reads eight consecutive dwords, a full 32-byte register.
    e.SetSrcRegion(0, 8, 8, 1);
    if (!Emit(context, e, result))
    {
        return result;
    }
    // A per-thread slot: the offset (header word 4) is the thread id times the slot's bytes.
    if (m_DataPortIndexedByThreadId != 0)
    {
        // This has to follow the header copy, which writes all eight dwords of m and would
        // otherwise overwrite the offset. Without a per-thread slot, the word copied from the
        // thread's header stays in place.
        e.Init();
        e.SetOpCode(EU_OPCODE_MUL);
        e.SetExecutionSize(1);
        e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
        e.SetDst(EU_REGISTER_FILE_MRF, m, 4, EU_REGISTER_TYPE_UW);
        e.SetDstRegion(1);
        // The byte is counted from the start of the physical register and the header's subregister
        // is not added, so the header is expected to begin at subregister 0.
        e.SetSrc(0, EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(header), kHeaderThreadIdByte,
                 EU_REGISTER_TYPE_UB);
        e.SetSrcRegion(0, 0, 1, 0);
        // A word immediate is held twice in the 32-bit immediate field, so the step is packed into
        // both halves: four dwords give 16, or 0x00100010.
        const long step = e.AdjustDataPortMessageOffset(long((offsetStep << 16) | offsetStep),
                                                        DATA_PORT_MESSAGE_ALIGN(0));
        e.SetSrcImmediate(1u, static_cast<unsigned int>(step), EU_REGISTER_TYPE_UW);
        if (!Emit(context, e, result))
        {
            return result;
        }
    }
    // The message is the header alone, one register. Destination sizes count half registers, so
    // the shift turns them into the full registers of the response: a size of 2 gives 1.
    const unsigned int descriptor = descriptors->DataPortRead(
        1, GetDestinationRegSize(0) >> 1, true, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK, 2,
        false, kReadCache, bindingTableIndex);
    e.InitSend();
    e.SetOpCode(EU_OPCODE_SEND);
    e.SetExecutionSize(8);
    e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    e.SetMessageDstRegisterNumber(m);
    e.SetSharedFunctionID_DataPortRead(kReadCache);
    e.SetDst(EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(destination),
             context.GetPhysicalSubRegister(destination), EU_REGISTER_TYPE_UD);
    e.SetDstRegion(1);
    e.SetSrcImmediate(1u, descriptor, EU_REGISTER_TYPE_UD);
    // Source 0 is the message register already filled above, so it must be the same m that
    // SetMessageDstRegisterNumber was given.
    e.SetSendSrc0NoMove(m, EU_REGISTER_TYPE_UD);
    Emit(context, e, result);
    return result;
}

RETVAL CGen4GSALUInstruction::Convert_DATAPORT_WRITE(
    unsigned int bindingTableIndex, CGen4GeometryShaderCodeGeneratorContext& context) const
{
    CGen4EUInstructionEncoder_Align1* encoder = context.Align1Encoder();
    const CGen4MessageDescriptorKernelLibrary* descriptors = context.MessageDescriptors();
    SWriteForm form;
    // The dword count is tested together with the operands, so an unsupported count ends here
    // before anything is emitted. Two register sources are needed: the header first, the data
    // second.
    if (encoder == nullptr || descriptors == nullptr || context.GetStream() == nullptr ||
        GetNumRegSources() < 2 || !WriteFormOf(m_DataPortDwordCount, form))
    {
        return 2;
    }
    CGen4EUInstructionEncoder_Align1& e = *encoder;
    const unsigned int m = context.GetPhysicalRegister(GetSendPayloadFirstRegIndex());
    const unsigned int header = GetRegSource(0, 0);
    const unsigned int data = GetRegSource(1, 0);
    // Having a register destination is what asks for a commit response. It decides the response
    // length in the descriptor, the SEND's destination and whether the closing move is emitted.
    const bool response = GetNumRegDestinations() != 0;
    const unsigned int destination = response ? GetRegDestination(0, 0) : 0;
    const unsigned int offsetStep = 4 * m_DataPortDwordCount;
    // The step sits in both halves of the word immediate: one dword gives 4, or 0x00040004.
    const unsigned int stepImmediate = (offsetStep << 16) | offsetStep;
    RETVAL result = 1;

    e.Init();
    e.SetOpCode(EU_OPCODE_MOV);
    e.SetExecutionSize(8);
    e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    e.SetDst(EU_REGISTER_FILE_MRF, m, 0, EU_REGISTER_TYPE_UD);
    e.SetDstRegion(1);
    e.SetSrc(0, EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(header),
             context.GetPhysicalSubRegister(header), EU_REGISTER_TYPE_UD);
    e.SetSrcRegion(0, 8, 8, 1);
    if (!Emit(context, e, result))
    {
        return result;
    }
    // A block write takes its single offset from the header, whereas a scattered write takes one
    // per channel from m + 1. The thread's slot is therefore computed in just one of the two
    // places.
    if (!form.scattered && m_DataPortIndexedByThreadId != 0)
    {
        // The block's offset, header word 4.
        e.Init();
        e.SetOpCode(EU_OPCODE_MUL);
        e.SetExecutionSize(1);
        e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
        e.SetDst(EU_REGISTER_FILE_MRF, m, 4, EU_REGISTER_TYPE_UW);
        e.SetDstRegion(1);
        e.SetSrc(0, EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(header), kHeaderThreadIdByte,
                 EU_REGISTER_TYPE_UB);
        e.SetSrcRegion(0, 0, 1, 0);
        e.SetSrcImmediate(1u, stepImmediate, EU_REGISTER_TYPE_UW);
        if (!Emit(context, e, result))
        {
            return result;
        }
    }
    if (form.scattered)
    {
        // The eight channels' offsets, all the same: the thread's slot, or 0.
        e.Init();
        e.SetOpCode(m_DataPortIndexedByThreadId != 0 ? EU_OPCODE_MUL : EU_OPCODE_MOV);
        e.SetExecutionSize(8);
        e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
        e.SetDst(EU_REGISTER_FILE_MRF, m + 1, 0, EU_REGISTER_TYPE_UD);
        e.SetDstRegion(1);
        if (m_DataPortIndexedByThreadId != 0)
        {
            e.SetSrc(0, EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(header),
                     kHeaderThreadIdByte, EU_REGISTER_TYPE_UB);
            e.SetSrcRegion(0, 0, 1, 0);
            e.SetSrcImmediate(1u, stepImmediate, EU_REGISTER_TYPE_UW);
        }
        else
        {
            // The offset register has to be written even without a per-thread slot, since the
            // message carries it and would otherwise send whatever the register last held.
            e.SetSrcImmediate(0u, 0u, EU_REGISTER_TYPE_UD);
        }
        if (!Emit(context, e, result))
        {
            return result;
        }
    }
    // The data; a single dword goes to every channel.
    e.Init();
    e.SetOpCode(EU_OPCODE_MOV);
    e.SetExecutionSize(8);
    e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    // The data follows the offsets in the scattered form and the header directly in the block
    // form, matching form.length of 3 and 2.
    e.SetDst(EU_REGISTER_FILE_MRF, form.scattered ? m + 2 : m + 1, 0, EU_REGISTER_TYPE_UD);
    e.SetDstRegion(1);
    e.SetSrc(0, EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(data),
             context.GetPhysicalSubRegister(data), EU_REGISTER_TYPE_UD);
    // With one dword, all eight channels carry the same value to the same offset, so it does not
    // matter which of them lands last. Region 0;1,0 repeats the dword, and a wider write reads
    // eight consecutive ones.
    if (m_DataPortDwordCount == 1)
    {
        e.SetSrcRegion(0, 0, 1, 0);
    }
    else
    {
        e.SetSrcRegion(0, 8, 8, 1);
    }
    if (!Emit(context, e, result))
    {
        return result;
    }
    // Response length and commit request are both taken from response and must stay in step. The
    // end-of-thread bit travels in this descriptor, so a write can be the thread's last message.
    const unsigned int descriptor =
        descriptors->DataPortWrite(form.length, response ? 1 : 0, true, response,
                                   m_EndOfThread != 0, form.type, form.control, bindingTableIndex);
    e.InitSend();
    e.SetOpCode(EU_OPCODE_SEND);
    e.SetExecutionSize(8);
    e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    e.SetMessageDstRegisterNumber(m);
    e.SetSharedFunctionID(kDataPortWriteSharedFunction);
    if (response)
    {
        e.SetDst(EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(destination),
                 context.GetPhysicalSubRegister(destination) & 7, EU_REGISTER_TYPE_UD);
    }
    else
    {
        // Without a commit nothing comes back, and the null register stands in as the destination.
        e.SetDst(EU_REGISTER_FILE_ARF, 0, 0, EU_REGISTER_TYPE_UD);
    }
    e.SetDstRegion(1);
    e.SetSrcImmediate(1u, descriptor, EU_REGISTER_TYPE_UD);
    e.SetSendSrc0NoMove(m, EU_REGISTER_TYPE_UD);
    // A write without a response is complete after the SEND; a failed append leaves through the
    // same return with its answer in result.
    if (!Emit(context, e, result) || !response)
    {
        return result;
    }
    // Reading the commit holds later instructions until the write has completed.
    e.Init();
    e.SetOpCode(EU_OPCODE_MOV);
    e.SetExecutionSize(8);
    e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    // The value itself is dropped into the null register. What counts is that the source is the
    // register the SEND's response fills, which makes this move wait for it.
    e.SetDst(EU_REGISTER_FILE_ARF, 0, 0, EU_REGISTER_TYPE_UD);
    e.SetDstRegion(1);
    e.SetSrc(0, EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(destination),
             context.GetPhysicalSubRegister(destination), EU_REGISTER_TYPE_UD);
    e.SetSrcRegion(0, 8, 8, 1);
    Emit(context, e, result);
    return result;
}

// ----- flag copy -----

RETVAL
CGen4GSALUInstruction::Convert_FLAGTOREG(CGen4GeometryShaderCodeGeneratorContext& context) const
{
    CGen4EUInstructionEncoder_Align1* encoder = context.Align1Encoder();
    if (encoder == nullptr || context.GetStream() == nullptr || GetNumFlagSources() == 0 ||
        GetNumRegDestinations() == 0)
    {
        return 2;
    }
    CGen4EUInstructionEncoder_Align1& e = *encoder;
    const unsigned int destination = GetRegDestination(0, 0);
    e.Init();
    e.SetOpCode(EU_OPCODE_MOV);
    e.SetExecutionSize(1);
    e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    // The subregister counts dwords; the word type counts twice as many.
    e.SetDst(EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(destination),
             2 * context.GetPhysicalSubRegister(destination), EU_REGISTER_TYPE_UW);
    e.SetDstRegion(1);
    // The flag source's number selects the 16-bit half of f0 and is used directly as the word
    // subregister.
    e.SetSrc(0, EU_REGISTER_FILE_ARF, kFlagRegister, GetFlagSource(0), EU_REGISTER_TYPE_UW);
    e.SetSrcRegion(0, 0, 1, 0);
    RETVAL result = 1;
    Emit(context, e, result);
    return result;
}

// ----- Align16 forms -----

bool CGen4GSALUInstruction::PredicateSourceCounts() const
{
    // When the predicate source and the destination are the same register, the old value is
    // already in place and no copy is needed. Register numbers of the instruction are compared
    // here, not physical ones.
    return GetNumPredicateRegSources() != 0 && GetNumRegDestinations() != 0 &&
           GetPredicateSourceRegSize(0) != 0 &&
           GetPredicateRegSource(0, 0) != GetRegDestination(0, 0);
}

unsigned int CGen4GSALUInstruction::MergeSize(bool conditional) const
{
    if (!PredicateSourceCounts())
    {
        return 0;
    }
    if (conditional)
    {
        // Sizes count half registers of four dwords. The conditional forms copy eight channels for
        // a two-half source and otherwise follow the operation's execution size.
        return GetPredicateSourceRegSize(0) == 2 ? 8 : GetExecutionSize();
    }
    // One half register gives an execution size of 4, two give 8.
    return 4 * GetPredicateSourceRegSize(0);
}

// The merge move of the predicate source into the first register destination, of the
// execution size and write mask: the append's result.
static RETVAL EmitMergeMove(const CGen4GSALUInstruction& in, CGen4EUInstructionEncoder_Align16& e,
                            unsigned int executionSize, unsigned int writeMask,
                            CGen4GeometryShaderCodeGeneratorContext& context)
{
    const unsigned int destination = in.GetRegDestination(0, 0);
    const unsigned int previous = in.GetPredicateRegSource(0, 0);
    e.Init();
    e.SetOpCode(EU_OPCODE_MOV);
    e.SetExecutionSize(executionSize);
    // Channels that are disabled must receive the previous value too, so the channel mask is off
    // and the write mask alone limits the copy.
    e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    e.SetDst(EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(destination),
             context.GetPhysicalSubRegister(destination), EU_REGISTER_TYPE_UD);
    SetWriteMask(e, writeMask);
    e.SetSrc(0, EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(previous),
             context.GetPhysicalSubRegister(previous), EU_REGISTER_TYPE_UD);
    SetSwizzle(e, 0, SShaderSwizzle().m_value);
    RETVAL result = 1;
    Emit(context, e, result);
    return result;
}

namespace
{
// The operation of the simple forms into the Align16 image (after Init): destination, sources
// and the optional conditional modifier and predicate; the caller emits it.
struct SOperation
{
    // The fields are filled by position in the brace lists below. The last three are all bool, so
    // changing their order here would swap their meanings without an error from the compiler.
    EU_OPCODE opcode;
    EU_REGISTER_TYPE type;
    EU_CONDITIONAL_MODIFIER modifier;
    // The immediate is the last source: source 1 of a binary form, source 0 of a unary one.
    bool immediate;
    bool predicated;
    bool binary;
};
} // namespace

RETVAL
CGen4GSALUInstruction::ConvertImmediateLogic(EU_OPCODE opcode,
                                             CGen4GeometryShaderCodeGeneratorContext& context) const
{
    // OR and AND go through the plain binary form: no conditional modifier, no predicate, and a
    // merge size taken from the predicate source's size and not from the execution size.
    return Convert_SimpleBinaryInstruction(opcode, EU_REGISTER_TYPE_UD, true, context);
}

// The operation itself, shared by the four simple forms.
static RETVAL EmitSimpleOperation(const CGen4GSALUInstruction& in, const SOperation& op,
                                  CGen4EUInstructionEncoder_Align16& e,
                                  CGen4GeometryShaderCodeGeneratorContext& context)
{
    // The merge move uses the same encoder, so the image is started afresh before any field of the
    // operation is set.
    e.Init();
    e.SetOpCode(op.opcode);
    e.SetExecutionSize(in.GetExecutionSize());
    e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    e.SetConditionalModifier(op.modifier);
    if (in.GetNumFlagDestinations() != 0)
    {
        e.SetFlagRegisterNumber(in.GetFlagDestination(0));
    }
    if (op.predicated)
    {
        // This comes after the flag destination's number has been set through the same setter, so
        // for a predicated instruction with both, the source's number is the one set last.
        e.SetFlagRegisterNumber(in.GetFlagSource(0));
        const uint8_t swizzle = in.GetFlagSourceSwizzle(0).m_value;
        const unsigned int c = swizzle & 3;
        // Multiplying by 0x55 repeats a 2-bit selector in all four places. Swizzle 0xAA has c = 2
        // and 2 * 0x55 = 0xAA, so control 4 replicates that channel's flag. Swizzle 0xE4 has c =
        // 0, which does not match, and each channel uses its own flag.
        const bool replicated = swizzle == uint8_t(c * 0x55);
        e.SetPredicateControl(replicated ? EU_PREDICATE_CONTROL_ALIGN16(2 + c)
                                         : EU_PREDICATE_CONTROL_ALIGN16_NORMAL);
    }
    // A raw message register takes precedence over a register destination. An instruction with
    // neither, such as a comparison wanted for its flags alone, writes to the null register.
    if (in.GetNumRawMrfRegDestinations() != 0)
    {
        const unsigned int mrf = in.GetRawMrfRegDestination(0);
        e.SetDst(EU_REGISTER_FILE_MRF, context.GetPhysicalRegister(mrf),
                 context.GetPhysicalSubRegister(mrf), op.type);
        SetWriteMask(e, in.GetRegDestinationWriteMask(0).m_value);
    }
    else if (in.GetNumRegDestinations() == 0)
    {
        e.SetDst(EU_REGISTER_FILE_ARF, 0, 0, op.type);
    }
    else
    {
        const unsigned int destination = in.GetRegDestination(0, 0);
        e.SetDst(EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(destination),
                 context.GetPhysicalSubRegister(destination), op.type);
        SetWriteMask(e, in.GetRegDestinationWriteMask(0).m_value);
    }
    // Source 0: the first register source, or (for a unary form) the immediate.
    if (!op.binary && op.immediate)
    {
        e.SetSrcImmediate(0u, in.GetImmSourceValue(0), op.type);
    }
    else
    {
        const unsigned int source = in.GetRegSource(0, 0);
        e.SetSrc(0, EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(source),
                 context.GetPhysicalSubRegister(source), op.type);
        SetSwizzle(e, 0, in.GetRegSourceSwizzle(0).m_value);
    }
    // A binary form's immediate can stand in source 1 alone, so source 0 has been read from a
    // register above in either case.
    if (op.binary)
    {
        if (op.immediate)
        {
            e.SetSrcImmediate(1u, in.GetImmSourceValue(0), op.type);
        }
        else
        {
            const unsigned int source = in.GetRegSource(1, 0);
            e.SetSrc(1, EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(source),
                     context.GetPhysicalSubRegister(source), op.type);
            SetSwizzle(e, 1, in.GetRegSourceSwizzle(1).m_value);
        }
    }
    RETVAL result = 1;
    Emit(context, e, result);
    return result;
}

namespace
{
// Whether the instruction's shape has what a simple form reads: a register source where one
// is read, an immediate where one is read, a flag source when predicated.
bool HasSimpleOperands(const CGen4GSALUInstruction& in, bool binary, bool immediate,
                       bool predicated)
{
    // Predicate sources are counted among the register sources but are read by the merge move, not
    // by the operation, so they are taken off first. A binary form with an immediate then needs
    // one register, one without needs two, and a unary immediate needs none.
    const unsigned int real = in.GetNumRegSources() - in.GetNumPredicateRegSources();
    const unsigned int registers = (binary ? 1u : 0u) + (immediate ? 0u : 1u);
    return real >= registers && (!immediate || in.GetNumImmSources() != 0) &&
           (!predicated || in.GetNumFlagSources() != 0);
}
} // namespace

// The form shared by the conditional forms and the plain binary form: the merge move of the
// previous value (of the merge size, none for 0), then the operation; 2 with nothing emitted
// when the context or the instruction's operands cannot serve it.
static RETVAL ConvertMergedSimple(const CGen4GSALUInstruction& in, const SOperation& op,
                                  unsigned int mergeSize,
                                  CGen4GeometryShaderCodeGeneratorContext& context)
{
    CGen4EUInstructionEncoder_Align16* encoder = context.Align16Encoder();
    if (encoder == nullptr || context.GetStream() == nullptr ||
        !HasSimpleOperands(in, op.binary, op.immediate, op.predicated))
    {
        return 2;
    }
    // The copy goes first, over all four channels, and the operation then overwrites the channels
    // it really writes. In the other order the copy would destroy the result. If the copy fails,
    // the operation is not emitted.
    if (mergeSize != 0)
    {
        const RETVAL merged = EmitMergeMove(in, *encoder, mergeSize, 0xF, context);
        if ((merged & 1) == 0)
        {
            return merged;
        }
    }
    return EmitSimpleOperation(in, op, *encoder, context);
}

RETVAL CGen4GSALUInstruction::Convert_SimpleBinaryInstructionConditional(
    EU_OPCODE opcode, EU_REGISTER_TYPE type, EU_CONDITIONAL_MODIFIER modifier, bool immediateSource,
    bool predicated, CGen4GeometryShaderCodeGeneratorContext& context) const
{
    // The previous value must be complete before a conditional or predicated operation, hence the
    // conditional merge size.
    return ConvertMergedSimple(*this, {opcode, type, modifier, immediateSource, predicated, true},
                               MergeSize(true), context);
}

RETVAL CGen4GSALUInstruction::Convert_SimpleUnaryInstructionConditional(
    EU_OPCODE opcode, EU_REGISTER_TYPE type, EU_CONDITIONAL_MODIFIER modifier, bool immediateSource,
    bool predicated, CGen4GeometryShaderCodeGeneratorContext& context) const
{
    return ConvertMergedSimple(*this, {opcode, type, modifier, immediateSource, predicated, false},
                               MergeSize(true), context);
}

RETVAL CGen4GSALUInstruction::Convert_SimpleBinaryInstruction(
    EU_OPCODE opcode, EU_REGISTER_TYPE type, bool immediateSource,
    CGen4GeometryShaderCodeGeneratorContext& context) const
{
    return ConvertMergedSimple(
        *this, {opcode, type, EU_CONDITIONAL_MODIFIER_NONE, immediateSource, false, true},
        MergeSize(false), context);
}

RETVAL CGen4GSALUInstruction::Convert_SimpleUnaryInstruction(
    EU_OPCODE opcode, EU_REGISTER_TYPE type, bool immediateSource,
    CGen4GeometryShaderCodeGeneratorContext& context) const
{
    // This form does not use ConvertMergedSimple because it merges after the operation and may
    // leave the operation out altogether.
    CGen4EUInstructionEncoder_Align16* encoder = context.Align16Encoder();
    if (encoder == nullptr || context.GetStream() == nullptr || GetNumRegDestinations() == 0 ||
        !HasSimpleOperands(*this, false, immediateSource, false))
    {
        return 2;
    }
    CGen4EUInstructionEncoder_Align16& e = *encoder;
    const unsigned int mask = GetRegDestinationWriteMask(0).m_value & 0xF;
    // A move of a register onto itself, every written channel reading its own channel, is
    // left out.
    bool ontoItself = false;
    if (!immediateSource && GetNumRawMrfRegDestinations() == 0 &&
        GetRegDestination(0, 0) == GetRegSource(0, 0))
    {
        const uint8_t swizzle = GetRegSourceSwizzle(0).m_value;
        ontoItself = true;
        // Just the written channels matter. With mask 0x3 and swizzle 0x04, x reads x and y reads
        // y, so the move is dropped even though z and w select x.
        for (unsigned int c = 0; c < 4; ++c)
        {
            if (((mask >> c) & 1) != 0 && ((swizzle >> (2 * c)) & 3) != c)
            {
                ontoItself = false;
            }
        }
    }
    if (!ontoItself)
    {
        const RETVAL done = EmitSimpleOperation(
            *this, {opcode, type, EU_CONDITIONAL_MODIFIER_NONE, immediateSource, false, false}, e,
            context);
        if ((done & 1) == 0)
        {
            return done;
        }
    }
    // The previous value into the channels the operation did not write (nothing without a
    // predicate source that counts).
    const unsigned int mergeSize = MergeSize(false);
    // The inverted mask keeps the copy off the channels just written: mask 0x3 gives 0xC, so z and
    // w are filled. With the move left out and nothing to merge, no instruction is emitted and the
    // answer is still success.
    return mergeSize == 0 ? 1 : EmitMergeMove(*this, e, mergeSize, ~mask & 0xF, context);
}
} // namespace GHAL3D
