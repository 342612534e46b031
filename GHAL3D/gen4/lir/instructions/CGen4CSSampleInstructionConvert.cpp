// CGen4CSSampleInstructionConvert.cpp: the EU code of the channel-serial sampler message.
//
// Each converter describes its message (the operand of every payload slot, the header source,
// the message and response lengths, the message type and return format or SIMD mode) and one
// emission writes it in five steps: the payload moves into the message registers (operands the
// message-register allocator placed already get none), the header when an offset or a
// disabled channel needs it, the send, and the response guard a workaround asks for. The
// first-generation forms (100-139) always begin their message with the header register, which
// the send itself copies when no header is written; the later forms (140-157) carry a header
// bit and start one register later without it.
//
// Everything that can refuse the message is checked before the first instruction is emitted:
// the opcode and size, the context's encoder and descriptor library, and whether the message
// form serves the core family (the first-generation descriptors exist on families 3, 4 and 6,
// the later ones on family 7); without them the result is 2 and nothing is emitted.
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/Gen4SamplerMessageHeader.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kNull = EU_ARCHITECTURE_REGISTER_TYPE_NULL;
constexpr unsigned int kSamplerFunction = 2;
constexpr unsigned int kWaResponseGuardByte = 16;
constexpr unsigned char kWaResponseGuardMask = 0x4;
constexpr unsigned int kMaxSlots = 16;
// The payload header's dword that carries the offsets and disabled channels.
constexpr unsigned int kHeaderDword = 2;

// What fills one payload slot.
struct SSlot
{
    enum Kind
    {
        Operand,   // register source `index`
        Zero,      // 0.0
        Immediate, // immediate source `index`
    } kind;
    unsigned int index;
    // Offset in message registers from the start of the message. Offset 0 belongs to the header,
    // so the converters place their payload from 1 on.
    unsigned int slot;
    // The raw-source position of the operand for the already-placed test.
    unsigned int raw;
    // Selects the reference negate and absolute modifiers for the move instead of the address
    // ones.
    bool reference;
};

// The converters fill this description without touching the encoder; Emit then checks it and
// writes the instructions. The defaults describe a first-generation message of type 0 and format
// 0, so a converter sets just what differs.
struct SMessage
{
    bool later = false;     // the header-bit form of family 7
    bool simd8Only = false; // always eight channels, the second-half flag as compression
    bool fixedResponse = false;
    unsigned int headerSource = 0;
    unsigned int length = 0;   // without the header in the later form
    unsigned int response = 0; // without header reductions
    // A plain number because its meaning depends on the form: Emit casts it to one of two
    // message-type enumerations according to `later`. The same number names different messages in
    // the two forms.
    unsigned int type = 0;
    unsigned int format = 0; // first form: return format; later form: SIMD mode
    unsigned int count = 0;
    SSlot slots[kMaxSlots] = {};

    // A slot beyond the sixteenth is dropped without a result. The largest message built here is
    // that of opcode 148 with ten operands, so the converters stay below the limit.
    void Add(SSlot::Kind kind, unsigned int index, unsigned int slot, unsigned int raw,
             bool reference = false)
    {
        if (count < kMaxSlots)
        {
            slots[count++] = SSlot{kind, index, slot, raw, reference};
        }
    }
};

// Writes one message for one instruction. The result of the latest append is kept in m_Result,
// which Emit returns both on an early stop and at the end.
class CSampleEmission
{
public:
    CSampleEmission(const CGen4CSSampleInstruction& in, CGen4CodeGeneratorContext& context)
        : m_In(in), m_Context(context), m_Encoder(context.Align1Encoder())
    {
    }

    RETVAL Emit(const SMessage& m)
    {
        // The eight-channel forms ignore the instruction's execution size; the others must be
        // exactly 8 or 16 channels wide.
        const unsigned int size = m.simd8Only ? 8 : m_In.GetExecutionSize();
        if (size != 8 && size != 16)
        {
            return 2;
        }
        const unsigned int family = m_Context.Platform().CoreFamily;
        const bool serves = m.later ? family == 7 : (family == 3 || family == 4 || family == 6);
        const CGen4MessageDescriptorKernelLibrary* library = m_Context.MessageDescriptors();
        // Last of the checks made before anything is appended, so a refusal leaves the program
        // unchanged. They also protect what follows: the encoder and library are dereferenced, and
        // the header source and the first destination register are read without further tests.
        if (m_Encoder == nullptr || library == nullptr || !serves ||
            m.headerSource >= m_In.GetNumRegSources() || m_In.GetNumRegDestinations() == 0 ||
            m_In.GetDestinationRegSize(0) == 0)
        {
            return 2;
        }
        // An eight-channel form run for the second half of the channels must use that half's
        // channel enables, hence the second-half control. A sixteen-channel payload move writes
        // two registers and is compressed.
        const EU_COMPRESSION_CONTROL compression =
            m.simd8Only  ? (m_In.GetSecondHalf() ? EU_COMPRESSION_CONTROL_SECHALF
                                                 : EU_COMPRESSION_CONTROL_NONE)
            : size == 16 ? EU_COMPRESSION_CONTROL_COMPRESSED
                         : EU_COMPRESSION_CONTROL_NONE;
        // The type keeps the send's operand region at one 32-byte register in both widths: 16
        // channels of 2-byte words or 8 channels of 4-byte dwords. It does not describe the format
        // of the returned data.
        const EU_REGISTER_TYPE dstType =
            size == 16 && !m.simd8Only ? EU_REGISTER_TYPE_UW : EU_REGISTER_TYPE_UD;
        const unsigned int M = Phys(m_In.GetSendPayloadFirstRegIndex());

        // Payload.
        for (unsigned int s = 0; s < m.count; ++s)
        {
            const SSlot& slot = m.slots[s];
            // An operand the allocator already put into the message registers needs no move. The
            // test uses the raw position recorded by the converter, not the slot, since the two
            // count differently: slots start after the header and may be spaced wider than the
            // operand.
            if (slot.kind == SSlot::Operand &&
                (slot.index >= m_In.GetNumRegSources() || Placed(slot.raw)))
            {
                continue;
            }
            Begin(EU_OPCODE_MOV, size, compression, EU_MASK_CONTROL_NORMAL);
            m_Encoder->SetDst(EU_REGISTER_FILE_MRF, M + slot.slot, 0, EU_REGISTER_TYPE_F);
            if (slot.kind == SSlot::Operand)
            {
                const unsigned int i = slot.index;
                m_Encoder->SetSrc(0, EU_REGISTER_FILE_GRF, Phys(m_In.GetRegSource(i, 0)),
                                  m_In.GetSourceComponent(i), EU_REGISTER_TYPE_F);
                if (m_In.GetReplicateSourceScalar(i))
                {
                    // Vertical stride 0, width 1 and horizontal stride 0 read the same element for
                    // every channel, which spreads the scalar over the whole slot.
                    m_Encoder->SetSrcRegion(0, 0, 1, 0);
                }
                // The move applies the modifiers on the way into the payload; a slot marked as
                // reference takes the reference pair, any other operand the address pair.
                m_Encoder->SetSrcNegate(0, slot.reference ? m_In.GetReferenceNegate()
                                                          : m_In.GetAddressNegate());
                m_Encoder->SetSrcAbsolute(0, slot.reference ? m_In.GetReferenceAbsolute()
                                                            : m_In.GetAddressAbsolute());
            }
            else
            {
                // The immediate is passed as raw bits and typed as float, so the move copies its
                // bit pattern and converts nothing.
                const unsigned int bits =
                    slot.kind == SSlot::Zero ? 0u : m_In.GetImmSourceValue(slot.index);
                m_Encoder->SetSrcImmediate(0u, bits, EU_REGISTER_TYPE_F);
            }
            // A failed append ends the emission at once with its result. Instructions appended
            // before it are not taken back.
            if (!Append())
            {
                return m_Result;
            }
        }

        // Header.
        const uint32_t mask = m_In.GetWriteMask();
        // Decided from the three texel offsets and the write mask together. The answer later
        // changes the message length, the start register and the first source of the send, so all
        // of them must use this one value.
        const bool header = Gen4SamplerHeaderNeeded(
            m_In.GetAddressOffset(0), m_In.GetAddressOffset(1), m_In.GetAddressOffset(2), mask);
        unsigned int response = m.response;
        const unsigned int headerRegister = m_In.GetRegSource(m.headerSource, 0);
        if (header)
        {
            // Eight dwords cover the whole 32-byte header register. Channel enables are ignored,
            // because the header is not per-channel data and would otherwise be copied with gaps
            // where pixels are disabled.
            Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
            m_Encoder->SetDst(EU_REGISTER_FILE_MRF, M, 0, EU_REGISTER_TYPE_UD);
            m_Encoder->SetSrc(0, EU_REGISTER_FILE_GRF, Phys(headerRegister), 0,
                              EU_REGISTER_TYPE_UD);
            if (!Append())
            {
                return m_Result;
            }
            // Overwrites a single dword of the copied header. It has to follow the full copy,
            // which would otherwise replace it with the source register's value.
            Begin(EU_OPCODE_MOV, 1, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
            m_Encoder->SetDst(EU_REGISTER_FILE_MRF, M, kHeaderDword, EU_REGISTER_TYPE_D);
            const uint32_t dword = Gen4SamplerHeaderDword(
                m_In.GetAddressOffset(0), m_In.GetAddressOffset(1), m_In.GetAddressOffset(2), mask);
            m_Encoder->SetSrcImmediate(0u, dword, EU_REGISTER_TYPE_D);
            if (!Append())
            {
                return m_Result;
            }
            // Disabled channels may shorten the response, and this is done just when a header was
            // written, because the header is what tells the sampler about them. Forms with a fixed
            // response keep the length their converter gave.
            if (!m.fixedResponse)
            {
                response =
                    Gen4SamplerHeaderResponseLength(response, m_In.GetRegistersPerChannel(), mask);
            }
        }

        // Send.
        const unsigned int bti = m_Context.GetResourceBindingTableIndex(m_In.GetResourceIndex());
        // A later-form length leaves the header out, so it is added here when written: opcode 145
        // with one register per channel sends 4 registers without a header and 5 with one. A
        // first-generation length already counts it.
        const unsigned int length = m.later ? m.length + (header ? 1 : 0) : m.length;
        // The two forms encode different descriptors. The later one takes the header bit and reads
        // `format` as the SIMD mode, the earlier one reads it as the return format.
        const uint32_t descriptor =
            m.later
                ? library->Sampler(length, response, header,
                                   static_cast<G6HDL::EU_SAMPLER_SIMD_MODE>(m.format),
                                   static_cast<G6HDL::EU_SAMPLER_MESSAGE_TYPE>(m.type),
                                   m_In.GetSamplerIndex(), bti)
                : library->Sampler(length, response, static_cast<EU_SAMPLER_MESSAGE_TYPE>(m.type),
                                   static_cast<EU_SAMPLER_RETURN_FORMAT>(m.format),
                                   m_In.GetSamplerIndex(), bti);
        m_Encoder->InitSend();
        m_Encoder->SetOpCode(EU_OPCODE_SEND);
        m_Encoder->SetExecutionSize(size);
        // The send itself is not compressed at sixteen channels, unlike its payload moves. An
        // eight-channel form keeps its control, so that the second half stays selected.
        m_Encoder->SetCompressionControl(m.simd8Only ? compression : EU_COMPRESSION_CONTROL_NONE);
        // The payload moves wrote from slot 1 whether or not a header follows. Without a header
        // the later form therefore starts at M + 1, which skips the unused register instead of
        // sending it.
        m_Encoder->SetMessageDstRegisterNumber(m.later && !header ? M + 1 : M);
        m_Encoder->SetSharedFunctionID(kSamplerFunction);
        m_Encoder->SetDst(EU_REGISTER_FILE_GRF, Phys(m_In.GetRegDestination(0, 0)), 0, dstType);
        if (m.later)
        {
            // The later form takes everything from the message registers, so its first source is
            // the null register.
            m_Encoder->SetSrc(0, EU_REGISTER_FILE_ARF, kNull, 0, dstType);
        }
        else if (header)
        {
            // The header is already in M with its modified dword; an implicit copy of source 0 by
            // the send would overwrite it.
            m_Encoder->SetSendSrc0NoMove(0, dstType);
        }
        else
        {
            // With no header written, the send copies this register into the first message
            // register by itself, which saves the separate move.
            m_Encoder->SetSrc(0, EU_REGISTER_FILE_GRF, Phys(headerRegister), 0, dstType);
            if (m_In.GetReplicateSourceScalar(m.headerSource))
            {
                m_Encoder->SetSrcRegion(0, 0, 1, 0);
            }
        }
        m_Encoder->SetSrcImmediate(1u, descriptor, EU_REGISTER_TYPE_UD);
        if (!Append())
        {
            return m_Result;
        }

        // Response guard: a read of the response's last register holds the thread until the
        // whole response has arrived.
        if (GhalWaBit(m_Context.GlobalData(), kWaResponseGuardByte, kWaResponseGuardMask) &&
            m_In.GetRegistersPerChannel() == 1 && (mask & 0x0F) != 0 && response > 0 &&
            response - 1 < m_In.GetDestinationRegSize(0))
        {
            // The destination is the null register, so the value read is dropped and the
            // dependency on the register is what counts. With a response of 4 this reads
            // destination register 3; the bound on the destination size keeps a shortened
            // destination from being overrun.
            Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NORMAL);
            m_Encoder->SetDst(EU_REGISTER_FILE_ARF, kNull, 0, EU_REGISTER_TYPE_F);
            m_Encoder->SetSrc(0, EU_REGISTER_FILE_GRF,
                              Phys(m_In.GetRegDestination(0, response - 1)), 0, EU_REGISTER_TYPE_F);
            Append();
        }
        return m_Result;
    }

private:
    unsigned int Phys(unsigned int r) const { return m_Context.GetPhysicalRegister(r); }

    // The raw index is the operand's position before the message-register allocation's
    // write-through removed the placed raw sources (the set keeps those positions), so it is
    // not bounded by the raw count left.
    bool Placed(unsigned int raw) const { return raw < 64 && m_In.GetUseMrfAsRawSource(raw); }

    // Common start of the moves. The encoder belongs to the context and is reused, so operands
    // must be set after this call and the instruction appended before the next one begins. The
    // send does not come through here but starts with InitSend.
    void Begin(EU_OPCODE opcode, unsigned int size, EU_COMPRESSION_CONTROL compression,
               EU_MASK_CONTROL mask)
    {
        m_Encoder->Init();
        m_Encoder->SetOpCode(opcode);
        m_Encoder->SetExecutionSize(size);
        m_Encoder->SetCompressionControl(compression);
        m_Encoder->SetMaskControl(mask);
    }

    // Bit 0 of a result marks success. The full value is stored as well, so the caller can return
    // the exact failure.
    bool Append()
    {
        m_Result = m_Context.AddInstruction(m_Encoder->GetInstructionPointer());
        return (m_Result & 1) != 0;
    }

    const CGen4CSSampleInstruction& m_In;
    CGen4CodeGeneratorContext& m_Context;
    // May be null when the context has no encoder; Emit tests it before its first use.
    CGen4EUInstructionEncoder_Align1* m_Encoder;
    RETVAL m_Result = 1;
};

// The raw step of one operand in the forms that take both sizes.
unsigned int Step(const CGen4CSSampleInstruction& in)
{
    // An operand takes two registers at sixteen channels and one at eight, so operand 2 starts at
    // raw position 4 or 2.
    return in.GetExecutionSize() == 16 ? 2 : 1;
}

bool In(unsigned int op, unsigned int first, unsigned int last)
{
    return op >= first && op <= last;
}
} // namespace

// Chooses the converter from the opcode and derives its operand counts by subtraction. The
// converters are public and test the opcode and count again, so a change to a range here must be
// matched there.
RETVAL CGen4CSSampleInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    const unsigned int op = m_Opcode;
    if (op == 100 || op == 115 || op == 101 || op == 116 || op == 102 || op == 117)
    {
        // Both ranges map to 1, 2 and 3: 102 gives 102 - 99 = 3 and 116 gives 116 - 114 = 2.
        return Convert_SAMPLEn_L(op <= 102 ? op - 99 : op - 114, context);
    }
    if (In(op, 107, 109))
    {
        return Convert_SAMPLEn(op - 106, context);
    }
    if (In(op, 110, 112))
    {
        return Convert_SAMPLEn_B(op - 109, context);
    }
    if (op == 113 || op == 114)
    {
        return Convert_SAMPLEn_G(op - 111, context);
    }
    if (In(op, 118, 120))
    {
        return Convert_SAMPLEn_C(op - 117, context);
    }
    if (In(op, 121, 122))
    {
        // These two ranges share a converter and differ in the message type, 0 here and 1 for 123
        // to 125; 121 and 123 both have n = 1.
        return Convert_SAMPLEn_xC(op - 120, 0, context);
    }
    if (In(op, 123, 125))
    {
        return Convert_SAMPLEn_xC(op - 122, 1, context);
    }
    if (In(op, 126, 128))
    {
        return Convert_SAMPLEn_KILLPIX(op - 125, context);
    }
    if (op == 129 || op == 132 || op == 133 || op == 136)
    {
        return Convert_LOADn(1, context);
    }
    if (op == 130 || op == 134)
    {
        return Convert_LOADn(2, context);
    }
    if (op == 131 || op == 135)
    {
        return Convert_LOADn(3, context);
    }
    if (In(op, 137, 139))
    {
        return Convert_RESINFO(context);
    }
    if (op == 140 || op == 145)
    {
        return Convert_Gen6SAMPLEn(4, 0, 0, context);
    }
    if (op == 141 || op == 142 || op == 157)
    {
        return Convert_Gen6SAMPLEn(1, 0, 0, context);
    }
    if (op == 143 || op == 144)
    {
        return Convert_Gen6SAMPLEn(op - 141, 0, 0, context);
    }
    if (In(op, 146, 148))
    {
        // The third count is 2, 4 and 6 for 146, 147 and 148. With the four leading operands this
        // makes 6, 8 and 10, the operand counts of their layouts.
        return Convert_Gen6SAMPLEn(4, 0, 2 * (op - 145), context);
    }
    if (In(op, 149, 151))
    {
        return Convert_Gen6SAMPLEn_KILLPIX(op - 148, context);
    }
    if (op == 152 || op == 154)
    {
        return Convert_Gen6SAMPLEn(4, 0, 1, context);
    }
    if (op == 153)
    {
        // One reference operand follows the four leading ones, so operand 4 gets the reference
        // modifiers. The total of 5 puts the header at source 5.
        return Convert_Gen6SAMPLEn(4, 1, 0, context);
    }
    if (op == 155 || op == 156)
    {
        return Convert_Gen6SAMPLEn(4, 1, 1, context);
    }
    // Reached by 103 to 106 and by values outside 100 to 157, which have no message.
    return 2;
}

RETVAL CGen4CSSampleInstruction::Convert_SAMPLEn(unsigned int n,
                                                 CGen4CodeGeneratorContext& context) const
{
    if (!In(m_Opcode, 107, 109) || n != m_Opcode - 106)
    {
        return 2;
    }
    const unsigned int rpc = m_RegistersPerChannel;
    SMessage m;
    for (unsigned int k = 0; k < n; ++k)
    {
        // Operands are packed behind the header: with two registers per channel they go to slots
        // 1, 3 and 5, with one to slots 1, 2 and 3.
        m.Add(SSlot::Operand, k, 1 + k * rpc, k * rpc);
    }
    m.headerSource = n;
    // At sixteen channels the length follows the operand count: two operands of two registers give
    // 5. At eight it spans three coordinates whatever n is, so one register each gives 4.
    m.length = GetExecutionSize() == 16 ? 1 + n * rpc : 1 + 3 * rpc;
    m.response = GetExecutionSize() == 16 ? 8 : 4;
    return CSampleEmission(*this, context).Emit(m);
}

RETVAL CGen4CSSampleInstruction::Convert_SAMPLEn_L(unsigned int n,
                                                   CGen4CodeGeneratorContext& context) const
{
    const bool immediate = In(m_Opcode, 100, 102);
    if ((!immediate && !In(m_Opcode, 115, 117)) || n != m_Opcode - (immediate ? 99 : 114))
    {
        return 2;
    }
    const unsigned int step = Step(*this);
    SMessage m;
    for (unsigned int k = 0; k < 3; ++k)
    {
        // Each parameter has a two-register slot, at 1, 3 and 5. Coordinates the opcode lacks are
        // written as 0.0, so with n = 1 slots 3 and 5 are zero.
        m.Add(k < n ? SSlot::Operand : SSlot::Zero, k, 1 + 2 * k, k * step);
    }
    // The level of detail always goes to slot 7. As an immediate it takes no register source,
    // which moves the header from source n + 1 to source n.
    const bool oneImmediate = GetNumImmSources() == 1;
    if (oneImmediate)
    {
        m.Add(SSlot::Immediate, 0, 7, 0);
    }
    else
    {
        m.Add(SSlot::Operand, n, 7, n * step);
    }
    m.headerSource = oneImmediate ? n : n + 1;
    // The header and four two-register slots: 1 + 4 * 2 = 9.
    m.length = 9;
    m.response = 8;
    m.type = 1;
    return CSampleEmission(*this, context).Emit(m);
}

RETVAL CGen4CSSampleInstruction::Convert_SAMPLEn_B(unsigned int n,
                                                   CGen4CodeGeneratorContext& context) const
{
    if (!In(m_Opcode, 110, 112) || n != m_Opcode - 109)
    {
        return 2;
    }
    const unsigned int step = Step(*this);
    SMessage m;
    for (unsigned int k = 0; k < n; ++k)
    {
        m.Add(SSlot::Operand, k, 1 + 2 * k, k * step);
    }
    // The operand after the coordinates has its place at slot 7 for every n; with n = 1 at sixteen
    // channels it is raw position 2.
    m.Add(SSlot::Operand, n, 7, n * step);
    m.headerSource = n + 1;
    m.length = 9;
    m.response = 8;
    return CSampleEmission(*this, context).Emit(m);
}

RETVAL CGen4CSSampleInstruction::Convert_SAMPLEn_C(unsigned int n,
                                                   CGen4CodeGeneratorContext& context) const
{
    if (!In(m_Opcode, 118, 120) || n != m_Opcode - 117)
    {
        return 2;
    }
    const unsigned int step = Step(*this);
    SMessage m;
    for (unsigned int k = 0; k < n; ++k)
    {
        m.Add(SSlot::Operand, k, 1 + 2 * k, k * step);
    }
    // The comparison reference sits at slot 7 and is the one operand here that takes the reference
    // modifiers.
    m.Add(SSlot::Operand, n, 7, n * step, true);
    m.headerSource = n + 1;
    m.length = 9;
    m.response = 8;
    m.type = 2;
    return CSampleEmission(*this, context).Emit(m);
}

RETVAL CGen4CSSampleInstruction::Convert_SAMPLEn_xC(unsigned int n, unsigned int type,
                                                    CGen4CodeGeneratorContext& context) const
{
    const bool served = (type == 0 && In(m_Opcode, 121, 122) && n == m_Opcode - 120) ||
                        (type == 1 && In(m_Opcode, 123, 125) && n == m_Opcode - 122);
    if (!served)
    {
        return 2;
    }
    SMessage m;
    m.simd8Only = true;
    m.fixedResponse = true;
    for (unsigned int k = 0; k < 3; ++k)
    {
        // One register per slot, since the message is always eight channels wide. With n = 2,
        // slots 1 and 2 hold operands, slot 3 is zero, slots 4 and 5 hold operands 2 and 3, and
        // the header is source 4.
        m.Add(k < n ? SSlot::Operand : SSlot::Zero, k, 1 + k, k);
    }
    m.Add(SSlot::Operand, n, 4, n);
    m.Add(SSlot::Operand, n + 1, 5, n + 1, true);
    m.headerSource = n + 2;
    m.length = 6;
    m.response = 4;
    m.type = type;
    return CSampleEmission(*this, context).Emit(m);
}

RETVAL CGen4CSSampleInstruction::Convert_SAMPLEn_G(unsigned int n,
                                                   CGen4CodeGeneratorContext& context) const
{
    if ((m_Opcode != 113 && m_Opcode != 114) || n != m_Opcode - 111)
    {
        return 2;
    }
    SMessage m;
    m.simd8Only = true;
    m.fixedResponse = true;
    // All 3 * n operands are single registers in source order. For 114, n is 3, which gives nine
    // slots and a length of 10 with the header.
    for (unsigned int k = 0; k < 3 * n; ++k)
    {
        m.Add(SSlot::Operand, k, 1 + k, k);
    }
    m.headerSource = 3 * n;
    m.length = 3 * n + 1;
    m.response = 4;
    m.type = 2;
    return CSampleEmission(*this, context).Emit(m);
}

RETVAL CGen4CSSampleInstruction::Convert_SAMPLEn_KILLPIX(unsigned int n,
                                                         CGen4CodeGeneratorContext& context) const
{
    if (!In(m_Opcode, 126, 128) || n != m_Opcode - 125)
    {
        return 2;
    }
    SMessage m;
    m.simd8Only = true;
    m.fixedResponse = true;
    for (unsigned int k = 0; k < n; ++k)
    {
        m.Add(SSlot::Operand, k, 1 + k, k);
    }
    m.headerSource = n;
    m.length = 4;
    // Four result channels and the fifth kill-pixel part, one register each; the layout reserves
    // the same five parts.
    m.response = 5;
    m.type = 1;
    return CSampleEmission(*this, context).Emit(m);
}

RETVAL CGen4CSSampleInstruction::Convert_LOADn(unsigned int n,
                                               CGen4CodeGeneratorContext& context) const
{
    const unsigned int op = m_Opcode;
    const unsigned int expected = op == 129 || op == 132 || op == 133 || op == 136 ? 1
                                  : op == 130 || op == 134                         ? 2
                                  : op == 131 || op == 135                         ? 3
                                                                                   : 0;
    if (expected == 0 || n != expected)
    {
        return 2;
    }
    unsigned int format = 0;
    // The return format must suit the resource's data type: types 0 to 2 share format 0, while 3
    // and 4 have their own. Any other type is refused before a message is described.
    switch (context.GetResourceReturnType(GetResourceIndex()))
    {
    case 0:
    case 1:
    case 2:
        format = 0;
        break;
    case 3:
        format = 2;
        break;
    case 4:
        format = 3;
        break;
    default:
        return 2;
    }
    const unsigned int step = Step(*this);
    const unsigned int immediates = GetNumImmSources();
    SMessage m;
    for (unsigned int k = 0; k < 3; ++k)
    {
        // Two immediates occur for opcode 136 alone, where n is 1: its coordinate, immediate 1,
        // goes to slot 1 and slots 3 and 5 become zero.
        if (immediates == 2 && k == n - 1)
        {
            m.Add(SSlot::Immediate, 1, 1 + 2 * k, 0);
        }
        else
        {
            m.Add(k < n ? SSlot::Operand : SSlot::Zero, k, 1 + 2 * k, k * step);
        }
    }
    // Opcode 132 has no level of detail, so slot 7 is left out and the message ends after the
    // coordinates.
    if (op != 132)
    {
        if (immediates > 0)
        {
            m.Add(SSlot::Immediate, 0, 7, 0);
        }
        else
        {
            m.Add(SSlot::Operand, n, 7, n * step);
        }
    }
    // The header follows the register operands that remain once immediates are taken out: source 0
    // for 136, 1 for 132 and 133, 2 for 129 and 4 for 131.
    m.headerSource = immediates == 2 ? n - 1 : (immediates == 1 || op == 132) ? n : n + 1;
    // The header and three two-register coordinates make 7; the level of detail adds two more.
    m.length = op == 132 ? 7 : 9;
    m.response = 8;
    m.type = 3;
    m.format = format;
    return CSampleEmission(*this, context).Emit(m);
}

RETVAL CGen4CSSampleInstruction::Convert_RESINFO(CGen4CodeGeneratorContext& context) const
{
    if (!In(m_Opcode, 137, 139))
    {
        return 2;
    }
    SMessage m;
    m.Add(SSlot::Operand, 0, 1, 0);
    m.headerSource = 1;
    // The header and one two-register slot.
    m.length = 3;
    m.response = 8;
    m.type = 2;
    m.format = m_Opcode == 139 ? 2 : 0;
    return CSampleEmission(*this, context).Emit(m);
}

RETVAL CGen4CSSampleInstruction::Convert_Gen6SAMPLEn(unsigned int n, unsigned int r, unsigned int e,
                                                     CGen4CodeGeneratorContext& context) const
{
    unsigned int type = 0;
    switch (static_cast<unsigned int>(m_Opcode))
    {
    case 140:
    case 141:
        type = 7;
        break;
    case 142:
    case 143:
    case 144:
    case 145:
        type = 0;
        break;
    case 146:
    case 147:
    case 148:
        type = 4;
        break;
    case 152:
        type = 1;
        break;
    case 153:
        type = 3;
        break;
    case 154:
        type = 2;
        break;
    case 155:
        type = 5;
        break;
    case 156:
        type = 6;
        break;
    case 157:
        type = 10;
        break;
    default:
        return 2;
    }
    const unsigned int rpc = m_RegistersPerChannel;
    SMessage m;
    m.later = true;
    // Operands come in the order n, then r, then e, packed without gaps, and those in the middle
    // group take the reference modifiers. Opcode 155 with two registers per channel uses slots 1,
    // 3, 5, 7, 9 and 11, with operand 4 at slot 9 as the reference.
    for (unsigned int k = 0; k < n + r + e && k < kMaxSlots; ++k)
    {
        m.Add(SSlot::Operand, k, 1 + k * rpc, k * rpc, k >= n && k < n + r);
    }
    m.headerSource = n + r + e;
    // Payload alone; Emit adds the header register if it writes one. The example of six operands
    // at two registers gives 12.
    m.length = (n + r + e) * rpc;
    m.response = GetExecutionSize() == 16 ? 8 : 4;
    m.type = type;
    m.format = GetExecutionSize() == 16 ? 2 : 1;
    return CSampleEmission(*this, context).Emit(m);
}

RETVAL
CGen4CSSampleInstruction::Convert_Gen6SAMPLEn_KILLPIX(unsigned int n,
                                                      CGen4CodeGeneratorContext& context) const
{
    // This form is refused at sixteen channels, so its SIMD mode and response length below can be
    // constants.
    if (!In(m_Opcode, 149, 151) || n != m_Opcode - 148 || GetExecutionSize() != 8)
    {
        return 2;
    }
    const unsigned int rpc = m_RegistersPerChannel;
    SMessage m;
    m.later = true;
    for (unsigned int k = 0; k < n; ++k)
    {
        m.Add(SSlot::Operand, k, 1 + k * rpc, k * rpc);
    }
    m.headerSource = n;
    m.length = n * rpc;
    // Matches the five-part destination at one register per part. Unlike the earlier kill-pixel
    // form the response is not fixed, so a written header may shorten it for disabled channels.
    m.response = 5;
    m.type = 12;
    m.format = 1;
    return CSampleEmission(*this, context).Emit(m);
}
} // namespace GHAL3D
