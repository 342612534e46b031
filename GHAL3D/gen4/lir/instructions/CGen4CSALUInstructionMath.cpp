// CGen4CSALUInstructionMath.cpp: the math-box messages of the channel-serial ALU instruction
// (the transcendental functions, the power and the integer divisions) and the emulated arc
// cosine and arc tangent, with the math-box messages of their square roots and reciprocals.
//
// A math-box message is one Align1 send of eight channels; a sixteen-channel instruction sends
// one message per half of its pixels. Operand 0 reaches its message register through the
// send's own move of source 0, operand 1 of the binary functions through a move into the
// message register after it; a payload register the register allocator placed already is not
// written (payload-ready bits: operand 0 of the halves 0 and 1, then operand 1 of the halves,
// in that order). The descriptor comes from the context's message-descriptor library; on core
// family 7 the shared function is named in the instruction, elsewhere in the descriptor. A
// predicated instruction first copies the previous value of its destination into it, so that
// the pixels whose predicate is false keep it.
//
// The arc functions run a fixed sequence per register of their source (one pass at eight
// channels, two at sixteen, with the same work registers): compares into the flag of their
// flag destination, a polynomial through the accumulator, a square root and reciprocals from
// the math box, and the fix-up of range and sign. At sixteen channels the second pass runs on
// the second half of the pixels (compression control 1), so that it serves pixels 8 to 15
// under their own channel mask and flag bits, with accumulator 1. Their own predicate and
// controls do not take part. The sign flag is kept in a work register across the range test by two
// one-channel moves without mask: a move of the eight channels of the default region would
// read and write past the flag's word, and skip the restore when channel 0 is not enabled.
//
// Before anything is emitted each converter checks what it needs (the Align1 encoder, a
// stream, the descriptor library, a core family the math-box send serves, eight or sixteen
// channels, the flag source of a predicate) and answers 2 without it. The first append that
// fails ends the conversion with its result; what was appended stays.
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kAccumulator = EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR;
constexpr unsigned int kNull = EU_ARCHITECTURE_REGISTER_TYPE_NULL;
constexpr unsigned int kFlagRegister = EU_ARCHITECTURE_REGISTER_TYPE_FLAG;

constexpr unsigned int kWaDependencyByte = 14;
constexpr unsigned char kWaDependencyMask = 0x80;

// The descriptors of the arc functions' messages (message and response length 1, full
// precision): the first form carries the math-box target in bits 27:24, family 7 names it in
// the instruction.
constexpr uint32_t kSqrtDescriptor = 0x01110004;
constexpr uint32_t kRcpDescriptor = 0x01110001;
constexpr uint32_t kSqrtDescriptor7 = 0x02100004;
constexpr uint32_t kRcpDescriptor7 = 0x02100001;

// The constants of the arc functions (single-precision bit patterns): Q's coefficients q1-q7,
// P's p0, p2-p4, the arc cosine's e0-e5 and its upper bound.
constexpr uint32_t kQ1 = 0x3F230D0F;
constexpr uint32_t kQ2 = 0x3F8F8FEF;
constexpr uint32_t kQ3 = 0x3ECAB1F7;
constexpr uint32_t kQ4 = 0x3E3AF35E;
constexpr uint32_t kQ5 = 0xBC745BF2;
constexpr uint32_t kQ6 = 0x3B0495A6;
constexpr uint32_t kQ7 = 0xB8FE9126;
constexpr uint32_t kP0 = 0x283424DC;
constexpr uint32_t kP2 = 0x3F230DD8;
constexpr uint32_t kP3 = 0x3F49BA2C;
constexpr uint32_t kP4 = 0x3E3E2718;
constexpr uint32_t kHalfPi = 0x3FC90FDB;
constexpr uint32_t kE0 = 0xB6F2E8FA;
constexpr uint32_t kE1 = 0x400004C7;
constexpr uint32_t kE2 = 0x3E27D82F;
constexpr uint32_t kE3 = 0x3D433119;
constexpr uint32_t kE4 = 0xBBB4C349;
constexpr uint32_t kE5 = 0x3C7761A7;
constexpr uint32_t kAcosLimit = 0x3F7FFFDE;
constexpr uint32_t kPi = 0x40490FDA;
constexpr uint32_t kZero = 0x00000000;
constexpr uint32_t kOne = 0x3F800000;
constexpr uint32_t kTwo = 0x40000000;

bool ServesMathBox(unsigned int family)
{
    return family == 3 || family == 4 || family == 6 || family == 7;
}

// The building of one conversion's Align1 instructions.
class CSerialMathEmission
{
public:
    CSerialMathEmission(const CGen4CSALUInstruction& in, CGen4CodeGeneratorContext& context)
        : m_In(in), m_Context(context), m_Encoder(context.Align1Encoder())
    {
    }

    bool Ready(bool descriptors, bool predicate) const
    {
        const unsigned int n = m_In.GetExecutionSize();
        if (m_Encoder == nullptr || m_Context.GetStream() == nullptr || (n != 8 && n != 16) ||
            !ServesMathBox(m_Context.Platform().CoreFamily))
        {
            return false;
        }
        if (descriptors && m_Context.MessageDescriptors() == nullptr)
        {
            return false;
        }
        return !predicate || m_In.GetNumFlagSources() > 0;
    }
    bool Succeeded() const { return (m_Result & 1) != 0; }
    RETVAL Result() const { return m_Result; }
    CGen4EUInstructionEncoder_Align1& Encoder() { return *m_Encoder; }
    unsigned int Phys(unsigned int r) const { return m_Context.GetPhysicalRegister(r); }

    // Init (or InitSend), opcode, execution size, compression control, and the instruction's
    // mask control when `mask`, else 0.
    CGen4EUInstructionEncoder_Align1& Begin(EU_OPCODE opcode, unsigned int executionSize,
                                            EU_COMPRESSION_CONTROL compression, bool mask,
                                            bool send = false)
    {
        CGen4EUInstructionEncoder_Align1& e = *m_Encoder;
        if (send)
        {
            e.InitSend();
        }
        else
        {
            e.Init();
        }
        e.SetOpCode(opcode);
        e.SetExecutionSize(executionSize);
        e.SetCompressionControl(compression);
        e.SetMaskControl(!mask               ? EU_MASK_CONTROL_NORMAL
                         : m_In.GetNoMask()  ? EU_MASK_CONTROL_NOMASK
                         : m_In.GetNoCMask() ? EU_MASK_CONTROL_NOCMASK
                                             : EU_MASK_CONTROL_NORMAL);
        return e;
    }

    // The instruction's predicate (flag source 0, its inverse) when it is predicated.
    void Predicate()
    {
        if (!m_In.IsPredicateInstruction())
        {
            return;
        }
        m_Encoder->SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
        m_Encoder->SetPredicateInverse(m_In.GetPredicateInverse());
        const unsigned int flag = m_In.GetFlagSource(0);
        m_Encoder->SetFlagRegisterNumber(flag <= 1 ? flag : 0);
    }
    void FlagPredicate(unsigned int f, bool inverse)
    {
        m_Encoder->SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
        m_Encoder->SetPredicateInverse(inverse);
        m_Encoder->SetFlagRegisterNumber(f);
    }

    void DstGrf(unsigned int r, EU_REGISTER_TYPE type)
    {
        m_Encoder->SetDst(EU_REGISTER_FILE_GRF, Phys(r), 0, type);
    }
    // LIR register r from element `element` on, the default region or the scalar one.
    void SrcGrf(unsigned int slot, unsigned int r, unsigned int element, bool scalar,
                EU_REGISTER_TYPE type)
    {
        m_Encoder->SetSrc(slot, EU_REGISTER_FILE_GRF, Phys(r), element, type);
        if (scalar)
        {
            m_Encoder->SetSrcRegion(slot, 0, 1, 0);
        }
    }
    // Register source i, register `k` of it (the same register when it is a replicated
    // scalar), its channel, with its modifiers.
    void Src(unsigned int slot, unsigned int i, unsigned int k, EU_REGISTER_TYPE type)
    {
        const bool scalar = m_In.GetReplicateSourceScalar(i);
        SrcGrf(slot, Register(i, scalar ? 0 : k), m_In.GetSourceComponent(i), scalar, type);
        m_Encoder->SetSrcNegate(slot, m_In.GetSourceNegate(i));
        m_Encoder->SetSrcAbsolute(slot, m_In.GetSourceAbsolute(i));
    }
    // Register k of source i, or the register k after its first when it has fewer.
    unsigned int Register(unsigned int i, unsigned int k) const
    {
        return k < m_In.GetSourceRegSize(i) ? m_In.GetRegSource(i, k) : m_In.GetRegSource(i, 0) + k;
    }
    unsigned int Destination(unsigned int k) const
    {
        return k < m_In.GetDestinationRegSize(0) ? m_In.GetRegDestination(0, k)
                                                 : m_In.GetRegDestination(0, 0) + k;
    }

    RETVAL Emit()
    {
        if (Succeeded())
        {
            m_Result = m_Context.AddInstruction(m_Encoder->GetInstructionPointer());
        }
        return m_Result;
    }
    void Take(RETVAL result) { m_Result = result; }

    // The previous-value move of a predicated instruction, of the type: the first appended
    // register source into D, unpredicated, at the instruction's width (one compressed move at
    // sixteen channels); dependency no-clear under work-around 14/0x80 when operand 0 is in
    // place or lies in another register than D.
    RETVAL PreviousValueMove(EU_REGISTER_TYPE type)
    {
        if (!m_In.IsPredicateInstruction() || m_In.GetNumPredicateRegSources() == 0)
        {
            return m_Result;
        }
        const unsigned int source = m_In.GetPredicateSource(0);
        if (m_In.GetSourceRegSize(source) == 0)
        {
            return m_Result;
        }
        const bool wide = m_In.GetExecutionSize() == 16;
        CGen4EUInstructionEncoder_Align1& e =
            Begin(EU_OPCODE_MOV, m_In.GetExecutionSize(),
                  wide                   ? EU_COMPRESSION_CONTROL_COMPRESSED
                  : m_In.GetSecondHalf() ? EU_COMPRESSION_CONTROL_SECHALF
                                         : EU_COMPRESSION_CONTROL_NONE,
                  true);
        const unsigned int d = m_In.GetRegDestination(0, 0);
        DstGrf(d, type);
        SrcGrf(0, m_In.GetRegSource(source, 0), m_In.GetSourceComponent(source),
               m_In.GetReplicateSourceScalar(source), type);
        if (GhalWaBit(m_Context.GlobalData(), kWaDependencyByte, kWaDependencyMask) &&
            (m_In.GetUseMrfAsRawSource(0) || Phys(d) != Phys(m_In.GetRegSource(0, 0))))
        {
            e.SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCLR);
        }
        return Emit();
    }

    // The move of operand 1 (half `half` of register source 1) into message register m.
    RETVAL PayloadMove(EU_REGISTER_TYPE type, unsigned int half, unsigned int m)
    {
        Begin(EU_OPCODE_MOV, 8, HalfCompression(half), true);
        Predicate();
        m_Encoder->SetDst(EU_REGISTER_FILE_MRF, m, 0, type);
        Src(0, 1, half, type);
        return Emit();
    }

    // The message of half `half`: send from m, operand 0 (or nothing when it is in place)
    // into register `half` of the destination.
    RETVAL Message(EU_REGISTER_TYPE type, unsigned int half, unsigned int m, bool ready,
                   uint32_t descriptor)
    {
        CGen4EUInstructionEncoder_Align1& e =
            Begin(EU_OPCODE_SEND, 8, HalfCompression(half), true, true);
        e.SetMessageDstRegisterNumber(m);
        e.SetSharedFunctionID(1);
        Predicate();
        DstGrf(Destination(half), type);
        if (ready)
        {
            e.SetSrc(0, EU_REGISTER_FILE_ARF, kNull, 0, type);
        }
        else
        {
            Src(0, 0, half, type);
        }
        e.SetSrcImmediate(1, descriptor, EU_REGISTER_TYPE_UD);
        return Emit();
    }

private:
    // Half 0 of a sixteen-channel instruction, or an eight-channel one in its own half; half 1.
    EU_COMPRESSION_CONTROL HalfCompression(unsigned int half) const
    {
        if (half == 1)
        {
            return EU_COMPRESSION_CONTROL_SECHALF;
        }
        return m_In.GetExecutionSize() == 8 && m_In.GetSecondHalf() ? EU_COMPRESSION_CONTROL_SECHALF
                                                                    : EU_COMPRESSION_CONTROL_NONE;
    }

    const CGen4CSALUInstruction& m_In;
    CGen4CodeGeneratorContext& m_Context;
    CGen4EUInstructionEncoder_Align1* m_Encoder;
    RETVAL m_Result = 1;
};

EU_MATHBOX_PRECISION Precision(const CGen4CSALUInstruction& in)
{
    return in.GetPartialPrecisionEnable() ? EU_MATHBOX_PRECISION_PARTIAL
                                          : EU_MATHBOX_PRECISION_FULL;
}

EU_MATHBOX_SATURATE_CONTROL Saturate(const CGen4CSALUInstruction& in)
{
    return in.GetDestinationSaturate(0) ? EU_MATHBOX_SATURATE_CONTROL_SATURATE
                                        : EU_MATHBOX_SATURATE_CONTROL_NONE;
}
} // namespace

RETVAL
CGen4CSALUInstruction::ConvertMathboxUnaryInstruction(EU_MATHBOX_FUNCTION function,
                                                      CGen4CodeGeneratorContext& context) const
{
    CSerialMathEmission e(*this, context);
    if (!e.Ready(true, IsPredicateInstruction()) || GetNumRegSources() == 0 ||
        GetNumRegDestinations() == 0)
    {
        return 2;
    }
    const uint32_t descriptor = context.MessageDescriptors()->Mathbox(
        1, 1, function, EU_MATHBOX_INTEGER_TYPE_UNSIGNED, Precision(*this), Saturate(*this),
        EU_MATHBOX_DATA_TYPE_DEFAULT);
    const unsigned int m = GetSendPayloadFirstRegIndex();
    if ((e.PreviousValueMove(EU_REGISTER_TYPE_F) & 1) == 0 ||
        (e.Message(EU_REGISTER_TYPE_F, 0, m, GetUseMrfAsRawSource(0), descriptor) & 1) == 0 ||
        GetExecutionSize() != 16)
    {
        return e.Result();
    }
    return e.Message(EU_REGISTER_TYPE_F, 1, m + 1, GetUseMrfAsRawSource(1), descriptor);
}

RETVAL CGen4CSALUInstruction::ConvertMathboxBinaryInstruction(
    EU_MATHBOX_FUNCTION function, EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const
{
    CSerialMathEmission e(*this, context);
    if (!e.Ready(true, IsPredicateInstruction()) || GetNumRegSources() < 2 ||
        GetNumRegDestinations() == 0)
    {
        return 2;
    }
    const uint32_t descriptor = context.MessageDescriptors()->Mathbox(
        2, 1, function,
        type == EU_REGISTER_TYPE_D ? EU_MATHBOX_INTEGER_TYPE_SIGNED
                                   : EU_MATHBOX_INTEGER_TYPE_UNSIGNED,
        Precision(*this), Saturate(*this), EU_MATHBOX_DATA_TYPE_DEFAULT);
    const unsigned int m = GetSendPayloadFirstRegIndex();
    const bool wide = GetExecutionSize() == 16;
    if ((e.PreviousValueMove(type) & 1) == 0)
    {
        return e.Result();
    }
    // Payload-ready bits: operand 0 of halves 0 and 1, then operand 1 of halves 0 and 1.
    if (!GetUseMrfAsRawSource(wide ? 2 : 1) && (e.PayloadMove(type, 0, m + 1) & 1) == 0)
    {
        return e.Result();
    }
    if ((e.Message(type, 0, m, GetUseMrfAsRawSource(0), descriptor) & 1) == 0 || !wide)
    {
        return e.Result();
    }
    if (!GetUseMrfAsRawSource(3) && (e.PayloadMove(type, 1, m + 3) & 1) == 0)
    {
        return e.Result();
    }
    return e.Message(type, 1, m + 2, GetUseMrfAsRawSource(1), descriptor);
}

namespace
{
// The compression control of arc pass h: the first pass serves pixels 0 to 7, the second
// pixels 8 to 15.
EU_COMPRESSION_CONTROL ArcPassCompression(unsigned int h)
{
    return h == 1 ? EU_COMPRESSION_CONTROL_SECHALF : EU_COMPRESSION_CONTROL_NONE;
}

// One pass of an arc sequence: S(h), D(h), the work registers W0-W7 (registers R to R + 7 of
// the destination) and the flag F.
class CArcPass
{
public:
    CArcPass(const CGen4CSALUInstruction& in, CSerialMathEmission& e, unsigned int h)
        : m_In(in), m_E(e), m_Compression(ArcPassCompression(h)),
          m_Accumulator(kAccumulator + (h == 1 ? 1 : 0))
    {
        const unsigned int size = in.GetSourceRegSize(0);
        m_S = in.GetRegSource(0, h);
        m_D = in.GetRegDestination(0, h);
        for (unsigned int k = 0; k < 8; ++k)
        {
            const unsigned int at = size + k;
            m_W[k] = at < in.GetDestinationRegSize(0) ? in.GetRegDestination(0, at) : m_D;
        }
        const unsigned int flag = in.GetNumFlagDestinations() > 0 ? in.GetFlagDestination(0) : 0;
        m_F = flag <= 1 ? flag : 0;
    }

    unsigned int W(unsigned int k) const { return m_W[k]; }
    unsigned int D() const { return m_D; }
    unsigned int S() const { return m_S; }
    unsigned int Flag() const { return m_F; }

    // pred: 1 (+F), -1 (-F), 0 none.
    CGen4EUInstructionEncoder_Align1& Begin(EU_OPCODE op, int pred)
    {
        CGen4EUInstructionEncoder_Align1& e =
            m_E.Begin(op, m_In.GetExecutionSize(), m_Compression, false);
        if (pred != 0)
        {
            m_E.FlagPredicate(m_F, pred < 0);
        }
        return e;
    }
    RETVAL Op(EU_OPCODE op, int pred, unsigned int dst, unsigned int a, unsigned int b)
    {
        Begin(op, pred);
        m_E.DstGrf(dst, EU_REGISTER_TYPE_F);
        Src(0, a);
        Src(1, b);
        return m_E.Emit();
    }
    RETVAL OpImm(EU_OPCODE op, int pred, unsigned int dst, unsigned int a, uint32_t k)
    {
        Begin(op, pred);
        m_E.DstGrf(dst, EU_REGISTER_TYPE_F);
        Src(0, a);
        m_E.Encoder().SetSrcImmediate(1, k, EU_REGISTER_TYPE_F);
        return m_E.Emit();
    }
    RETVAL LoadAccumulator(int pred, uint32_t k)
    {
        Begin(EU_OPCODE_MOV, pred);
        m_E.Encoder().SetDst(EU_REGISTER_FILE_ARF, m_Accumulator, 0, EU_REGISTER_TYPE_F);
        m_E.Encoder().SetSrcImmediate(0, k, EU_REGISTER_TYPE_F);
        return m_E.Emit();
    }
    // dst (or acc0) = a * b + acc0, b a register or an immediate.
    RETVAL Mac(int pred, bool toAccumulator, unsigned int dst, unsigned int a, unsigned int b)
    {
        BeginMac(pred, toAccumulator, dst, a);
        Src(1, b);
        return m_E.Emit();
    }
    RETVAL MacImm(int pred, bool toAccumulator, unsigned int dst, unsigned int a, uint32_t k)
    {
        BeginMac(pred, toAccumulator, dst, a);
        m_E.Encoder().SetSrcImmediate(1, k, EU_REGISTER_TYPE_F);
        return m_E.Emit();
    }
    // cmp into F of S(h) (with the instruction's modifiers, or its absolute value) and k.
    RETVAL Compare(EU_CONDITIONAL_MODIFIER modifier, bool absoluteOnly, uint32_t k)
    {
        CGen4EUInstructionEncoder_Align1& e = Begin(EU_OPCODE_CMP, 0);
        e.SetConditionalModifier(modifier);
        e.SetFlagRegisterNumber(m_F);
        e.SetDst(EU_REGISTER_FILE_ARF, kNull, 0, EU_REGISTER_TYPE_F);
        Src(0, m_S);
        e.SetSrcNegate(0, !absoluteOnly && m_In.GetSourceNegate(0));
        e.SetSrcAbsolute(0, absoluteOnly || m_In.GetSourceAbsolute(0));
        e.SetSrcImmediate(1, k, EU_REGISTER_TYPE_F);
        return m_E.Emit();
    }
    // The one-channel move without mask of flag F into the low word of W4, or back.
    RETVAL MoveFlag(bool save)
    {
        if (!m_E.Succeeded())
        {
            return m_E.Result();
        }
        CGen4EUInstructionEncoder_Align1& e =
            m_E.Begin(EU_OPCODE_MOV, 1, EU_COMPRESSION_CONTROL_NONE, false);
        e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
        if (save)
        {
            m_E.DstGrf(m_W[4], EU_REGISTER_TYPE_UW);
            e.SetSrc(0, EU_REGISTER_FILE_ARF, kFlagRegister, m_F, EU_REGISTER_TYPE_UW);
        }
        else
        {
            e.SetDst(EU_REGISTER_FILE_ARF, kFlagRegister, m_F, EU_REGISTER_TYPE_UW);
            m_E.SrcGrf(0, m_W[4], 0, true, EU_REGISTER_TYPE_UW);
        }
        e.SetSrcRegion(0, 0, 1, 0);
        return m_E.Emit();
    }
    RETVAL Saturate()
    {
        if (!m_In.GetDestinationSaturate(0))
        {
            return m_E.Result();
        }
        Begin(EU_OPCODE_MOV, 0).SetDstSaturate(true);
        m_E.DstGrf(m_D, EU_REGISTER_TYPE_F);
        Src(0, m_D);
        return m_E.Emit();
    }
    void Src(unsigned int slot, unsigned int r)
    {
        m_E.SrcGrf(slot, r, 0, false, EU_REGISTER_TYPE_F);
    }

private:
    void BeginMac(int pred, bool toAccumulator, unsigned int dst, unsigned int a)
    {
        Begin(EU_OPCODE_MAC, pred);
        if (toAccumulator)
        {
            m_E.Encoder().SetDst(EU_REGISTER_FILE_ARF, m_Accumulator, 0, EU_REGISTER_TYPE_F);
        }
        else
        {
            m_E.DstGrf(dst, EU_REGISTER_TYPE_F);
        }
        Src(0, a);
    }

    const CGen4CSALUInstruction& m_In;
    CSerialMathEmission& m_E;
    unsigned int m_S = 0;
    unsigned int m_D = 0;
    unsigned int m_W[8] = {};
    unsigned int m_F = 0;
    EU_COMPRESSION_CONTROL m_Compression;
    // Accumulator 0, or accumulator 1 (the accumulator of pixels 8 to 15, which the second
    // pass's multiply-adds read) in the second pass.
    unsigned int m_Accumulator;
};

// One math-box message of arc pass h: the reciprocal or square root of work register w into
// itself, on (+F) when predicated. The passes share their work registers.
RETVAL ArcMessage(const CGen4CSALUInstruction& in, CGen4CodeGeneratorContext& context,
                  unsigned int h, unsigned int w, bool reciprocal, bool predicated)
{
    CSerialMathEmission e(in, context);
    if (!e.Ready(false, false))
    {
        return 2;
    }
    CArcPass pass(in, e, h);
    const bool family7 = context.Platform().CoreFamily == 7;
    CGen4EUInstructionEncoder_Align1& encoder =
        e.Begin(EU_OPCODE_SEND, in.GetExecutionSize(), ArcPassCompression(h), false, true);
    encoder.SetMessageDstRegisterNumber(in.GetRawMrfRegDestination(0));
    if (family7)
    {
        encoder.SetSharedFunctionID(1);
    }
    if (predicated)
    {
        e.FlagPredicate(pass.Flag(), false);
    }
    e.DstGrf(pass.W(w), EU_REGISTER_TYPE_F);
    pass.Src(0, pass.W(w));
    const uint32_t descriptor = family7 ? (reciprocal ? kRcpDescriptor7 : kSqrtDescriptor7)
                                        : (reciprocal ? kRcpDescriptor : kSqrtDescriptor);
    encoder.SetSrcImmediate(1, static_cast<int>(descriptor), EU_REGISTER_TYPE_D);
    return e.Emit();
}

// Whether the arc sequence can be emitted: its converter's needs, and a destination holding
// the result and `work` work registers.
bool ArcReady(const CGen4CSALUInstruction& in, CSerialMathEmission& e, unsigned int work)
{
    return e.Ready(false, false) && in.GetNumRegSources() > 0 && in.GetNumRegDestinations() > 0 &&
           in.GetDestinationRegSize(0) >= in.GetSourceRegSize(0) + work;
}
} // namespace

RETVAL CGen4CSALUInstruction::Convert_FACOS_math(CGen4CodeGeneratorContext& context,
                                                 unsigned int pass) const
{
    const RETVAL root = ArcMessage(*this, context, pass, 5, false, true);
    if ((root & 1) == 0)
    {
        return root;
    }
    return ArcMessage(*this, context, pass, 5, true, true);
}

RETVAL CGen4CSALUInstruction::Convert_FATAN_math(CGen4CodeGeneratorContext& context,
                                                 unsigned int pass) const
{
    return ArcMessage(*this, context, pass, 6, true, true);
}

RETVAL CGen4CSALUInstruction::Convert_FATAN_math2(CGen4CodeGeneratorContext& context,
                                                  unsigned int pass) const
{
    return ArcMessage(*this, context, pass, 5, true, false);
}

RETVAL CGen4CSALUInstruction::Convert_FATAN(CGen4CodeGeneratorContext& context) const
{
    CSerialMathEmission e(*this, context);
    if (!ArcReady(*this, e, 7))
    {
        return 2;
    }
    constexpr EU_OPCODE MUL = EU_OPCODE_MUL;
    for (unsigned int h = 0; h < GetSourceRegSize(0) && e.Succeeded(); ++h)
    {
        CArcPass p(*this, e, h);
        // t = |x|, or 1 / |x| where |x| > 1 (F).
        p.Begin(EU_OPCODE_MOV, 0);
        e.DstGrf(p.W(6), EU_REGISTER_TYPE_F);
        p.Src(0, p.S());
        e.Encoder().SetSrcAbsolute(0, true);
        e.Emit();
        if (e.Succeeded())
        {
            CGen4EUInstructionEncoder_Align1& encoder = p.Begin(EU_OPCODE_CMP, 0);
            encoder.SetConditionalModifier(EU_CONDITIONAL_MODIFIER_G);
            encoder.SetFlagRegisterNumber(p.Flag());
            encoder.SetDst(EU_REGISTER_FILE_ARF, kNull, 0, EU_REGISTER_TYPE_F);
            p.Src(0, p.W(6));
            encoder.SetSrcImmediate(1, kOne, EU_REGISTER_TYPE_F);
            e.Emit();
        }
        if (e.Succeeded())
        {
            e.Take(Convert_FATAN_math(context, h));
        }
        // Q(t), then its reciprocal.
        p.Op(MUL, 0, p.W(0), p.W(6), p.W(6));
        p.LoadAccumulator(0, kQ6);
        p.MacImm(0, false, p.W(1), p.W(6), kQ7);
        p.LoadAccumulator(0, kQ2);
        p.MacImm(0, false, p.W(3), p.W(6), kQ3);
        p.Op(MUL, 0, p.W(2), p.W(0), p.W(0));
        p.LoadAccumulator(0, kQ4);
        p.MacImm(0, true, 0, p.W(6), kQ5);
        p.Mac(0, false, p.W(4), p.W(1), p.W(0));
        p.LoadAccumulator(0, kOne);
        p.MacImm(0, true, 0, p.W(6), kQ1);
        p.Mac(0, true, 0, p.W(3), p.W(0));
        p.Mac(0, false, p.W(5), p.W(4), p.W(2));
        if (e.Succeeded())
        {
            e.Take(Convert_FATAN_math2(context, h));
        }
        // P(t) / Q(t).
        p.LoadAccumulator(0, kP2);
        p.MacImm(0, false, p.W(1), p.W(6), kP3);
        p.LoadAccumulator(0, kP0);
        p.MacImm(0, true, 0, p.W(6), kOne);
        p.Mac(0, true, 0, p.W(1), p.W(0));
        p.MacImm(0, false, p.W(4), p.W(2), kP4);
        p.Op(MUL, 0, p.D(), p.W(4), p.W(5));
        // pi/2 - r where |x| > 1, then the sign of x.
        if (e.Succeeded())
        {
            p.Begin(EU_OPCODE_ADD, 0);
            e.DstGrf(p.W(6), EU_REGISTER_TYPE_F);
            p.Src(0, p.D());
            e.Encoder().SetSrcNegate(0, true);
            e.Encoder().SetSrcImmediate(1, kHalfPi, EU_REGISTER_TYPE_F);
            e.Emit();
        }
        if (e.Succeeded())
        {
            p.Begin(EU_OPCODE_MOV, 1);
            e.DstGrf(p.D(), EU_REGISTER_TYPE_F);
            p.Src(0, p.W(6));
            e.Emit();
        }
        p.Compare(EU_CONDITIONAL_MODIFIER_LE, false, kZero);
        if (e.Succeeded())
        {
            p.Begin(EU_OPCODE_MOV, 1);
            e.DstGrf(p.D(), EU_REGISTER_TYPE_F);
            p.Src(0, p.D());
            e.Encoder().SetSrcNegate(0, true);
            e.Emit();
        }
        p.Saturate();
    }
    return e.Result();
}

RETVAL CGen4CSALUInstruction::Convert_FACOS(CGen4CodeGeneratorContext& context) const
{
    CSerialMathEmission e(*this, context);
    if (!ArcReady(*this, e, 8))
    {
        return 2;
    }
    constexpr EU_OPCODE MUL = EU_OPCODE_MUL;
    for (unsigned int h = 0; h < GetSourceRegSize(0) && e.Succeeded(); ++h)
    {
        CArcPass p(*this, e, h);
        // F = (x <= 0), kept in W4 while F serves the range test.
        p.Compare(EU_CONDITIONAL_MODIFIER_LE, false, kZero);
        p.MoveFlag(true);
        p.Compare(EU_CONDITIONAL_MODIFIER_L, true, kAcosLimit);
        // u = 1 - |x|; P(u) through the accumulator.
        if (e.Succeeded())
        {
            p.Begin(EU_OPCODE_ADD, 1);
            e.DstGrf(p.W(7), EU_REGISTER_TYPE_F);
            p.Src(0, p.S());
            e.Encoder().SetSrcNegate(0, true);
            e.Encoder().SetSrcAbsolute(0, true);
            e.Encoder().SetSrcImmediate(1, kOne, EU_REGISTER_TYPE_F);
            e.Emit();
        }
        p.Op(MUL, 1, p.W(0), p.W(7), p.W(7));
        p.LoadAccumulator(1, kE2);
        p.MacImm(1, false, p.W(1), p.W(7), kE3);
        p.Op(MUL, 1, p.W(2), p.W(0), p.W(0));
        p.LoadAccumulator(1, kE4);
        p.MacImm(1, false, p.W(3), p.W(7), kE5);
        p.LoadAccumulator(1, kE0);
        p.MacImm(1, true, 0, p.W(7), kE1);
        p.Mac(1, true, 0, p.W(1), p.W(0));
        p.Mac(1, false, p.W(6), p.W(3), p.W(2));
        // 1 / sqrt(2u).
        p.OpImm(MUL, 1, p.W(5), p.W(7), kTwo);
        if (e.Succeeded())
        {
            e.Take(Convert_FACOS_math(context, h));
        }
        p.Op(MUL, 1, p.D(), p.W(6), p.W(5));
        if (e.Succeeded())
        {
            p.Begin(EU_OPCODE_MOV, -1);
            e.DstGrf(p.D(), EU_REGISTER_TYPE_F);
            e.Encoder().SetSrcImmediate(0, kZero, EU_REGISTER_TYPE_F);
            e.Emit();
        }
        // Back to F = (x <= 0): pi - r there.
        p.MoveFlag(false);
        if (e.Succeeded())
        {
            p.Begin(EU_OPCODE_ADD, 1);
            e.DstGrf(p.D(), EU_REGISTER_TYPE_F);
            p.Src(0, p.D());
            e.Encoder().SetSrcNegate(0, true);
            e.Encoder().SetSrcImmediate(1, kPi, EU_REGISTER_TYPE_F);
            e.Emit();
        }
        p.Saturate();
    }
    return e.Result();
}
} // namespace GHAL3D
