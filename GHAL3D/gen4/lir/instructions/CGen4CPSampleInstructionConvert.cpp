// CGen4CPSampleInstructionConvert.cpp: the EU code of the channel-parallel sampler message.
//
// Every message is a short Align16 sequence: the payload moves into the message registers
// after the header register m (operands the message-register allocator placed already get
// none), the header (a copy of the header operand, and dword 2 with the texel offsets when
// they are not all 0), one send to the sampler, and the response guard a workaround asks for.
// The first-generation forms (92-101) serve families 3, 4 and 6, the later ones (103-108)
// family 7; the merged buffer load (102) has its own forms on families 6 and 7. Every register,
// the merged load's included, is named through the context's physical register and
// subregister, so that the geometry contexts' packed registers are honoured.
//
// What can refuse a message is checked before anything is emitted: the opcode, the return
// type, the encoder and descriptor library, and whether the family serves the message form;
// a refusal answers 2 instead of sending a descriptor of 0.
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kNull = EU_ARCHITECTURE_REGISTER_TYPE_NULL;
constexpr unsigned int kSamplerFunction = 2;
constexpr unsigned int kWaResponseGuardByte = 16;
constexpr unsigned char kWaResponseGuardMask = 0x4;
constexpr uint32_t kCompareHeaderBit = 0x10000;
constexpr uint32_t kIdentity = 0xE4; // x y z w
// Not a swizzle (those are eight bits): the operand's own swizzle. Every eight-bit value,
// 0 (x repeated) included, is a swizzle of its own.
constexpr uint32_t kOwnSwizzle = 0x100;

enum class EModifiers
{
    None,
    Address,
    Reference,
};

bool FirstForm(unsigned int family)
{
    return family == 3 || family == 4 || family == 6;
}

class CCPSampleEmission
{
public:
    CCPSampleEmission(const CGen4CPSampleInstruction& in, CGen4CodeGeneratorContext& context)
        : m_In(in), m_Context(context), m_Encoder(context.Align16Encoder())
    {
    }

    bool Ready() const
    {
        return m_Encoder != nullptr && m_Context.MessageDescriptors() != nullptr &&
               m_In.GetNumRegSources() > 0 && m_In.GetNumRegDestinations() > 0;
    }
    unsigned int Family() const { return m_Context.Platform().CoreFamily; }
    const CGen4MessageDescriptorKernelLibrary& Library() const
    {
        return *m_Context.MessageDescriptors();
    }
    unsigned int Bti() const
    {
        return m_Context.GetResourceBindingTableIndex(m_In.GetResourceIndex());
    }
    RETVAL Result() const { return m_Result; }
    unsigned int M() const { return Phys(m_In.GetSendPayloadFirstRegIndex()); }
    // The raw index is the operand's position before the message-register allocation's
    // write-through removed the placed raw sources (the set keeps those positions), so it is
    // not bounded by the raw count left.
    bool Placed(unsigned int raw) const { return raw < 64 && m_In.GetUseMrfAsRawSource(raw); }
    unsigned int Header() const { return m_In.GetNumRegSources() - 1; }

    // A move of register source i into message register m + k, with the write mask, the
    // swizzle (the source's own with kOwnSwizzle) and the modifiers.
    bool Move(unsigned int k, unsigned int i, unsigned int size, uint32_t mask, EModifiers mods,
              uint32_t swizzle = kOwnSwizzle, bool noMask = false)
    {
        Begin(EU_OPCODE_MOV, size, noMask);
        m_Encoder->SetDst(EU_REGISTER_FILE_MRF, M() + k, 0, EU_REGISTER_TYPE_UD);
        Mask(mask);
        Src(i, swizzle, mods);
        return Append();
    }

    bool HeaderMove()
    {
        Begin(EU_OPCODE_MOV, 8, true);
        m_Encoder->SetDst(EU_REGISTER_FILE_MRF, M(), 0, EU_REGISTER_TYPE_UD);
        Src(Header(), kIdentity, EModifiers::None);
        return Append();
    }

    bool OffsetsNonZero() const
    {
        return m_In.GetAddressOffset(0) != 0 || m_In.GetAddressOffset(1) != 0 ||
               m_In.GetAddressOffset(2) != 0;
    }

    bool HeaderDword(uint32_t extra)
    {
        const uint32_t dword = ((static_cast<uint32_t>(m_In.GetAddressOffset(0)) & 15) << 8) |
                               ((static_cast<uint32_t>(m_In.GetAddressOffset(1)) & 15) << 4) |
                               (static_cast<uint32_t>(m_In.GetAddressOffset(2)) & 15) | extra;
        Begin(EU_OPCODE_MOV, 4, true);
        m_Encoder->SetDst(EU_REGISTER_FILE_MRF, M(), 0, EU_REGISTER_TYPE_UD);
        Mask(0x4);
        m_Encoder->SetSrcImmediate(0u, dword, EU_REGISTER_TYPE_UD);
        return Append();
    }

    // The send from message register first; source 0 the header operand (implied move) or
    // nothing.
    bool Send(unsigned int size, unsigned int first, bool impliedMove, uint32_t descriptor)
    {
        m_Encoder->InitSend();
        m_Encoder->SetOpCode(EU_OPCODE_SEND);
        m_Encoder->SetExecutionSize(size);
        m_Encoder->SetMessageDstRegisterNumber(first);
        m_Encoder->SetSharedFunctionID(kSamplerFunction);
        const unsigned int d = m_In.GetRegDestination(0, 0);
        m_Encoder->SetDst(EU_REGISTER_FILE_GRF, Phys(d), m_Context.GetPhysicalSubRegister(d),
                          EU_REGISTER_TYPE_UD);
        if (impliedMove)
        {
            Src(Header(), kIdentity, EModifiers::None);
        }
        else
        {
            m_Encoder->SetSendSrc0NoMove(first, EU_REGISTER_TYPE_UD);
        }
        m_Encoder->SetSrcImmediate(1u, descriptor, EU_REGISTER_TYPE_UD);
        return Append();
    }

    // A read of response register k, when the workaround asks for it.
    void Guard(unsigned int k)
    {
        if (!GhalWaBit(m_Context.GlobalData(), kWaResponseGuardByte, kWaResponseGuardMask) ||
            k >= m_In.GetDestinationRegSize(0))
        {
            return;
        }
        Begin(EU_OPCODE_MOV, 8, false);
        m_Encoder->SetDst(EU_REGISTER_FILE_ARF, kNull, 0, EU_REGISTER_TYPE_UD);
        const unsigned int r = m_In.GetRegDestination(0, k);
        m_Encoder->SetSrc(0, EU_REGISTER_FILE_GRF, Phys(r), m_Context.GetPhysicalSubRegister(r),
                          EU_REGISTER_TYPE_UD);
        Append();
    }

    // The merged load's four element additions into m + 1, component k from immediate k.
    bool ElementAdds()
    {
        for (unsigned int k = 0; k < 4; ++k)
        {
            Begin(EU_OPCODE_ADD, m_In.GetExecutionSize(), true);
            m_Encoder->SetDst(EU_REGISTER_FILE_MRF, M() + 1, 0, EU_REGISTER_TYPE_UD);
            Mask(1u << k);
            Src(0, kOwnSwizzle, EModifiers::Address);
            const unsigned int value = k < m_In.GetNumImmSources() ? m_In.GetImmSourceValue(k) : 0;
            m_Encoder->SetSrcImmediate(1u, value, EU_REGISTER_TYPE_UD);
            if (!Append())
            {
                return false;
            }
        }
        return true;
    }

    bool ZeroMove(unsigned int k)
    {
        Begin(EU_OPCODE_MOV, 8, true);
        m_Encoder->SetDst(EU_REGISTER_FILE_MRF, M() + k, 0, EU_REGISTER_TYPE_UD);
        m_Encoder->SetSrcImmediate(0u, 0u, EU_REGISTER_TYPE_UD);
        return Append();
    }

private:
    unsigned int Phys(unsigned int r) const { return m_Context.GetPhysicalRegister(r); }

    void Begin(EU_OPCODE opcode, unsigned int size, bool noMask)
    {
        m_Encoder->Init();
        m_Encoder->SetOpCode(opcode);
        m_Encoder->SetExecutionSize(size);
        m_Encoder->SetCompressionControl(EU_COMPRESSION_CONTROL_NONE);
        m_Encoder->SetMaskControl(noMask ? EU_MASK_CONTROL_NOMASK : EU_MASK_CONTROL_NORMAL);
    }

    void Mask(uint32_t mask)
    {
        m_Encoder->SetDstWriteMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0,
                                   (mask & 8) != 0);
    }

    void Src(unsigned int i, uint32_t swizzle, EModifiers mods)
    {
        const unsigned int r = m_In.GetRegSource(i, 0);
        m_Encoder->SetSrc(0, EU_REGISTER_FILE_GRF, Phys(r),
                          m_Context.GetPhysicalSubRegister(r) + m_In.GetSourceComponent(i),
                          EU_REGISTER_TYPE_UD);
        const uint32_t s = swizzle != kOwnSwizzle ? swizzle : m_In.GetRegSourceSwizzle(i).m_value;
        m_Encoder->SetSrcSwizzle(0, static_cast<EU_CHANNEL>(g_cConvertSwizzle[s & 3]),
                                 static_cast<EU_CHANNEL>(g_cConvertSwizzle[(s >> 2) & 3]),
                                 static_cast<EU_CHANNEL>(g_cConvertSwizzle[(s >> 4) & 3]),
                                 static_cast<EU_CHANNEL>(g_cConvertSwizzle[(s >> 6) & 3]));
        if (m_In.GetReplicateSourceVector(i))
        {
            m_Encoder->SetSrcRegion(0, 0);
        }
        const bool reference = mods == EModifiers::Reference;
        const bool any = mods != EModifiers::None;
        m_Encoder->SetSrcNegate(
            0, any && (reference ? m_In.GetReferenceNegate() : m_In.GetAddressNegate()));
        m_Encoder->SetSrcAbsolute(
            0, any && (reference ? m_In.GetReferenceAbsolute() : m_In.GetAddressAbsolute()));
    }

    bool Append()
    {
        m_Result = m_Context.AddInstruction(m_Encoder->GetInstructionPointer());
        return (m_Result & 1) != 0;
    }

    const CGen4CPSampleInstruction& m_In;
    CGen4CodeGeneratorContext& m_Context;
    CGen4EUInstructionEncoder_Align16* m_Encoder;
    RETVAL m_Result = 1;
};

// The return format of the resource's return type: 1 with format, or 2.
RETVAL ReturnFormat(const CGen4CPSampleInstruction& in, CGen4CodeGeneratorContext& context,
                    unsigned int& format)
{
    switch (context.GetResourceReturnType(in.GetResourceIndex()))
    {
    case 0:
    case 1:
    case 2:
        format = 0;
        return 1;
    case 3:
        format = 2;
        return 1;
    case 4:
        format = 3;
        return 1;
    default:
        return 2;
    }
}

// The swizzle repeating selected component c of a swizzle.
uint32_t Repeat(uint32_t swizzle, unsigned int c)
{
    const uint32_t s = (swizzle >> (2 * c)) & 3;
    return s | (s << 2) | (s << 4) | (s << 6);
}
} // namespace

RETVAL CGen4CPSampleInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    switch (static_cast<unsigned int>(m_Opcode))
    {
    case 92:
    case 93:
    case 95:
    case 96:
        return Convert_SAMPLE_x(context);
    case 98:
        return Convert_SAMPLE_x_SIMD8(context);
    case 99:
    case 100:
    case 101:
        return Convert_RESINFO(context);
    case 102:
        return Convert_Load_SIMD8(context);
    case 103:
    case 104:
    case 105:
    case 106:
    case 107:
    case 108:
        return Convert_Gen6SAMPLEn(context);
    default:
        return 2;
    }
}

RETVAL CGen4CPSampleInstruction::Convert_SAMPLE_x(CGen4CodeGeneratorContext& context) const
{
    const unsigned int op = m_Opcode;
    unsigned int type = 0;
    unsigned int length = 2;
    unsigned int format = 0;
    switch (op)
    {
    case 92:
        type = 3;
        break;
    case 93:
        type = 1;
        break;
    case 95:
        type = 0;
        break;
    case 96:
        type = 2;
        length = 4;
        break;
    default:
        return 2;
    }
    CCPSampleEmission e(*this, context);
    if (!e.Ready() || !FirstForm(e.Family()) || (op == 96 && GetNumRegSources() < 4) ||
        (op == 95 && GetNumRegSources() < 3))
    {
        return 2;
    }
    if (op == 92 && (ReturnFormat(*this, context, format) & 1) == 0)
    {
        return 2;
    }
    const unsigned int size = GetExecutionSize();
    if (!e.Placed(0))
    {
        // The fourth component (level of detail or bias) is never negated.
        const bool split = (op == 92 || op == 93) && GetAddressNegate();
        if (!e.Move(1, 0, size, split ? 0x7 : 0xF, EModifiers::Address))
        {
            return e.Result();
        }
        if (split && !e.Move(1, 0, size, 0x8, EModifiers::None))
        {
            return e.Result();
        }
    }
    if (op == 95 && !e.Placed(1) && !e.Move(1, 1, size, 0x8, EModifiers::Reference))
    {
        return e.Result();
    }
    if (op == 96)
    {
        for (unsigned int i = 1; i <= 2; ++i)
        {
            if (!e.Placed(i) && !e.Move(1 + i, i, size, 0xF, EModifiers::None))
            {
                return e.Result();
            }
        }
    }
    if (!e.HeaderMove())
    {
        return e.Result();
    }
    if ((e.OffsetsNonZero() || op == 95) && !e.HeaderDword(op == 95 ? kCompareHeaderBit : 0))
    {
        return e.Result();
    }
    const uint32_t descriptor = e.Library().Sampler(
        length, 1, static_cast<EU_SAMPLER_MESSAGE_TYPE>(type),
        static_cast<EU_SAMPLER_RETURN_FORMAT>(format), GetSamplerIndex(), e.Bti());
    if (!e.Send(8, e.M(), false, descriptor))
    {
        return e.Result();
    }
    e.Guard(0);
    return e.Result();
}

RETVAL CGen4CPSampleInstruction::Convert_SAMPLE_x_SIMD8(CGen4CodeGeneratorContext& context) const
{
    CCPSampleEmission e(*this, context);
    if (m_Opcode != 98 || !e.Ready() || !FirstForm(e.Family()) || GetNumRegSources() < 3)
    {
        return 2;
    }
    if (!e.Placed(0))
    {
        const uint32_t swizzle = GetRegSourceSwizzle(0).m_value;
        for (unsigned int c = 0; c < 4; ++c)
        {
            if (!e.Move(1 + c, 0, 8, 0xF, c < 3 ? EModifiers::Address : EModifiers::None,
                        Repeat(swizzle, c), true))
            {
                return e.Result();
            }
        }
    }
    if (!e.Placed(1) && !e.Move(5, 1, 8, 0xF, EModifiers::Reference, kOwnSwizzle, true))
    {
        return e.Result();
    }
    if (!e.HeaderMove() || (e.OffsetsNonZero() && !e.HeaderDword(0)))
    {
        return e.Result();
    }
    const uint32_t descriptor =
        e.Library().Sampler(6, 4, static_cast<EU_SAMPLER_MESSAGE_TYPE>(1),
                            static_cast<EU_SAMPLER_RETURN_FORMAT>(0), GetSamplerIndex(), e.Bti());
    if (!e.Send(8, e.M(), false, descriptor))
    {
        return e.Result();
    }
    e.Guard(3);
    return e.Result();
}

RETVAL CGen4CPSampleInstruction::Convert_RESINFO(CGen4CodeGeneratorContext& context) const
{
    CCPSampleEmission e(*this, context);
    if ((m_Opcode != 99 && m_Opcode != 100 && m_Opcode != 101) || !e.Ready() ||
        !FirstForm(e.Family()) || GetNumRegSources() < 2)
    {
        return 2;
    }
    if (!e.Placed(0) && !e.Move(1, 0, GetExecutionSize(), 0xF, EModifiers::Address, kIdentity))
    {
        return e.Result();
    }
    const uint32_t descriptor = e.Library().Sampler(
        2, 1, static_cast<EU_SAMPLER_MESSAGE_TYPE>(2),
        static_cast<EU_SAMPLER_RETURN_FORMAT>(m_Opcode == 100 ? 2 : 0), GetSamplerIndex(), e.Bti());
    if (!e.Send(8, e.M(), true, descriptor))
    {
        return e.Result();
    }
    e.Guard(0);
    return e.Result();
}

RETVAL CGen4CPSampleInstruction::Convert_Gen6SAMPLEn(CGen4CodeGeneratorContext& context) const
{
    static const unsigned int kTypes[] = {7, 2, 4, 4, 6, 10};
    CCPSampleEmission e(*this, context);
    if (m_Opcode < 103 || m_Opcode > 108 || !e.Ready() || e.Family() != 7)
    {
        return 2;
    }
    const unsigned int operands = GetNumRegSources() - 1;
    for (unsigned int i = 0; i < operands; ++i)
    {
        if (!e.Placed(i) && !e.Move(1 + i, i, GetExecutionSize(), 0xF, EModifiers::Address))
        {
            return e.Result();
        }
    }
    if (!e.HeaderMove())
    {
        return e.Result();
    }
    const bool header = e.OffsetsNonZero();
    if (header && !e.HeaderDword(0))
    {
        return e.Result();
    }
    const unsigned int length = header ? operands + 1 : operands;
    const uint32_t descriptor =
        e.Library().Sampler(length, 1, header, static_cast<G6HDL::EU_SAMPLER_SIMD_MODE>(0),
                            static_cast<G6HDL::EU_SAMPLER_MESSAGE_TYPE>(kTypes[m_Opcode - 103]),
                            GetSamplerIndex(), e.Bti());
    if (!e.Send(8, header ? e.M() : e.M() + 1, false, descriptor))
    {
        return e.Result();
    }
    e.Guard(0);
    return e.Result();
}

RETVAL CGen4CPSampleInstruction::Convert_Load_SIMD8(CGen4CodeGeneratorContext& context) const
{
    CCPSampleEmission e(*this, context);
    // The merged load's later form has a descriptor only on family 7: family 8's hook answers
    // 0 in every library, so it is refused like the families without the load.
    if (m_Opcode != 102 || !e.Ready() || GetNumRegSources() < 2 ||
        (e.Family() != 6 && e.Family() != 7))
    {
        return 2;
    }
    if (e.Family() == 6)
    {
        unsigned int format = 0;
        if ((ReturnFormat(*this, context, format) & 1) == 0)
        {
            return 2;
        }
        if (!e.ElementAdds() || !e.ZeroMove(2) || !e.ZeroMove(3))
        {
            return e.Result();
        }
        const uint32_t descriptor = e.Library().Sampler(
            4, 4, static_cast<EU_SAMPLER_MESSAGE_TYPE>(3),
            static_cast<EU_SAMPLER_RETURN_FORMAT>(format), GetSamplerIndex(), e.Bti());
        if (!e.Send(GetExecutionSize(), e.M(), true, descriptor))
        {
            return e.Result();
        }
        e.Guard(3);
        return e.Result();
    }
    if (!e.ElementAdds() || !e.HeaderMove())
    {
        return e.Result();
    }
    const uint32_t descriptor = e.Library().Sampler(
        2, 4, true, static_cast<G6HDL::EU_SAMPLER_SIMD_MODE>(1),
        static_cast<G6HDL::EU_SAMPLER_MESSAGE_TYPE>(7), GetSamplerIndex(), e.Bti());
    e.Send(8, e.M(), false, descriptor);
    return e.Result();
}
} // namespace GHAL3D
