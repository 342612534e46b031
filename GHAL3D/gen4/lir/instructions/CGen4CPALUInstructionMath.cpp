// CGen4CPALUInstructionMath.cpp: the math-box messages of the channel-parallel ALU instruction
// (the transcendental functions, the power and the integer divisions) and the emulated arc
// cosine and arc tangent, with the math-box messages of their square roots and reciprocals.
//
// A math-box message is one Align16 send: operand 0 reaches the first message register M
// through the send's own move of source 0 (unless the register allocator placed it there
// already), operand 1 of the binary functions is moved into M + 1 before it. The descriptor
// comes from the context's message-descriptor library; on core family 7 the shared function
// is named in the instruction, elsewhere in the descriptor. Two work-arounds may add moves:
// byte 14 bit 0x80 a move before the send that reads the last response register (or a
// dependency no-clear on the partial-write copy), byte 16 bit 0x04 a move after it that reads
// the last response register again.
//
// The arc functions run a fixed sequence over the ten scratch registers of their destination:
// compares into the flag of their flag destination, a polynomial through the accumulator, a
// square root and reciprocals from the math box, and the fix-up of range and sign. Their own
// predicate and write mask do not take part: every step writes all four channels.
//
// Before anything is emitted each converter checks what it needs (the encoders, a stream, the
// descriptor library, a core family the math-box send serves, an execution size the field
// holds, the flag source of a predicate) and answers 2 without it. The first append that fails
// ends the conversion with its result; what was appended stays.
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kAccumulator = EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR;
constexpr unsigned int kNull = EU_ARCHITECTURE_REGISTER_TYPE_NULL;
constexpr unsigned int kFlagRegister = EU_ARCHITECTURE_REGISTER_TYPE_FLAG;

// The work-around bits the math-box messages test.
constexpr unsigned int kWaDependencyByte = 14;
constexpr unsigned char kWaDependencyMask = 0x80;
constexpr unsigned int kWaResponseByte = 16;
constexpr unsigned char kWaResponseMask = 0x04;

// The descriptors of the arc functions' messages (message and response length 1, full
// precision): the first form carries the math-box target in bits 27:24, family 7 names it in
// the instruction.
constexpr uint32_t kSqrtDescriptor = 0x01110004;
constexpr uint32_t kRcpDescriptor = 0x01110001;
constexpr uint32_t kSqrtDescriptor7 = 0x02100004;
constexpr uint32_t kRcpDescriptor7 = 0x02100001;

// The constants of the arc functions' polynomials (single-precision bit patterns).
constexpr uint32_t kAcosBound = 0x3F7FFFDE; // 0.999997973
constexpr uint32_t kAcosP0 = 0xB6F2E8FA;
constexpr uint32_t kAcosP1 = 0x400004C7;
constexpr uint32_t kAcosP2 = 0x3E27D82F;
constexpr uint32_t kAcosP3 = 0x3D433119;
constexpr uint32_t kAcosP4 = 0xBBB4C349;
constexpr uint32_t kAcosP5 = 0x3C7761A7;
constexpr uint32_t kPi = 0x40490FDA;
constexpr uint32_t kAtanQ1 = 0x3F230D0F;
constexpr uint32_t kAtanQ2 = 0x3F8F8FEF;
constexpr uint32_t kAtanQ3 = 0x3ECAB1F7;
constexpr uint32_t kAtanQ4 = 0x3E3AF35E;
constexpr uint32_t kAtanQ5 = 0xBC745BF2;
constexpr uint32_t kAtanQ6 = 0x3B0495A6;
constexpr uint32_t kAtanQ7 = 0xB8FE9126;
constexpr uint32_t kAtanP0 = 0x283424DC;
constexpr uint32_t kAtanP2 = 0x3F230DD8;
constexpr uint32_t kAtanP3 = 0x3F49BA2C;
constexpr uint32_t kAtanP4 = 0x3E3E2718;
constexpr uint32_t kHalfPi = 0x3FC90FDB;
constexpr uint32_t kZero = 0x00000000;
constexpr uint32_t kOne = 0x3F800000;
constexpr uint32_t kTwo = 0x40000000;

bool ServesMathBox(unsigned int family)
{
    return family == 3 || family == 4 || family == 6 || family == 7;
}

bool IsEncodableExecutionSize(unsigned int n)
{
    return n == 1 || n == 2 || n == 4 || n == 8 || n == 16 || n == 32;
}

// The building of one math-box conversion's Align16 instructions.
class CMathEmission
{
public:
    CMathEmission(const CGen4CPALUInstruction& in, CGen4CodeGeneratorContext& context)
        : m_In(in), m_Context(context), m_Encoder(context.Align16Encoder())
    {
    }

    // Whether the conversion may emit anything (see the file comment); `align1` also asks for
    // the Align1 encoder of the arc functions' flag moves, `descriptors` for the library.
    bool Ready(bool align1, bool descriptors, bool predicate) const
    {
        if (m_Encoder == nullptr || m_Context.GetStream() == nullptr ||
            !ServesMathBox(m_Context.Platform().CoreFamily) ||
            !IsEncodableExecutionSize(m_In.GetExecutionSize()))
        {
            return false;
        }
        if ((align1 && m_Context.Align1Encoder() == nullptr) ||
            (descriptors && m_Context.MessageDescriptors() == nullptr))
        {
            return false;
        }
        return !predicate || m_In.GetNumFlagSources() > 0;
    }
    bool Succeeded() const { return (m_Result & 1) != 0; }
    RETVAL Result() const { return m_Result; }
    CGen4EUInstructionEncoder_Align16& Encoder() { return *m_Encoder; }

    unsigned int Phys(unsigned int r) const { return m_Context.GetPhysicalRegister(r); }
    unsigned int PhysSub(unsigned int r) const { return m_Context.GetPhysicalSubRegister(r); }

    // Init, opcode and execution size; the instruction's compression and mask controls when
    // `controls`, else 0 and 0.
    CGen4EUInstructionEncoder_Align16& Begin(EU_OPCODE opcode, unsigned int executionSize,
                                             bool controls)
    {
        m_Encoder->Init();
        Header(opcode, executionSize, controls);
        return *m_Encoder;
    }
    CGen4EUInstructionEncoder_Align16& BeginSend(bool controls)
    {
        m_Encoder->InitSend();
        Header(EU_OPCODE_SEND, m_In.GetExecutionSize(), controls);
        return *m_Encoder;
    }

    // The predicate of flag source 0: its inverse, the control its swizzle gives and flag
    // register 0 or 1.
    void Predicate()
    {
        const unsigned int swizzle = m_In.GetFlagSourceSwizzle(0).m_value & 0xFF;
        const unsigned int x = swizzle & 3;
        const bool replicated =
            ((swizzle >> 2) & 3) == x && ((swizzle >> 4) & 3) == x && ((swizzle >> 6) & 3) == x;
        m_Encoder->SetPredicateInverse(m_In.GetPredicateInverse());
        m_Encoder->SetPredicateControl(static_cast<EU_PREDICATE_CONTROL_ALIGN16>(
            replicated ? EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_X + x
                       : EU_PREDICATE_CONTROL_ALIGN16_NORMAL));
        const unsigned int flag = m_In.GetFlagSource(0);
        m_Encoder->SetFlagRegisterNumber(flag <= 1 ? flag : 0);
    }
    // The arc functions' predicate: every channel its own bit of flag f.
    void FlagPredicate(unsigned int f, bool inverse)
    {
        m_Encoder->SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN16_NORMAL);
        m_Encoder->SetPredicateInverse(inverse);
        m_Encoder->SetFlagRegisterNumber(f);
    }

    void Mask(unsigned int mask)
    {
        m_Encoder->SetDstWriteMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0,
                                   (mask & 8) != 0);
    }
    // LIR register r in the general file (its GRF and half), with the mask.
    void DstGrf(unsigned int r, EU_REGISTER_TYPE type, unsigned int mask = 0xF)
    {
        m_Encoder->SetDst(EU_REGISTER_FILE_GRF, Phys(r), PhysSub(r), type);
        Mask(mask);
    }
    void DstArf(unsigned int reg, EU_REGISTER_TYPE type)
    {
        m_Encoder->SetDst(EU_REGISTER_FILE_ARF, reg, 0, type);
        Mask(0xF);
    }
    // LIR register r in the general file, swizzle xyzw.
    void SrcGrf(unsigned int slot, unsigned int r, EU_REGISTER_TYPE type)
    {
        m_Encoder->SetSrc(slot, EU_REGISTER_FILE_GRF, Phys(r), PhysSub(r), type);
        m_Encoder->SetSrcSwizzle(slot, EU_CHANNEL_X, EU_CHANNEL_Y, EU_CHANNEL_Z, EU_CHANNEL_W);
    }
    // Register source i as every channel-parallel converter reads it: its GRF, half plus
    // component, swizzle, vertical stride 4 (0 for a replicated vector); its modifiers when
    // `modifiers`.
    void Src(unsigned int slot, unsigned int i, EU_REGISTER_TYPE type, bool modifiers)
    {
        const unsigned int r = m_In.GetRegSource(i, 0);
        m_Encoder->SetSrc(slot, EU_REGISTER_FILE_GRF, Phys(r),
                          PhysSub(r) + m_In.GetSourceComponent(i), type);
        const unsigned int swizzle = m_In.GetRegSourceSwizzle(i).m_value;
        m_Encoder->SetSrcSwizzle(slot, static_cast<EU_CHANNEL>(g_cConvertSwizzle[swizzle & 3]),
                                 static_cast<EU_CHANNEL>(g_cConvertSwizzle[(swizzle >> 2) & 3]),
                                 static_cast<EU_CHANNEL>(g_cConvertSwizzle[(swizzle >> 4) & 3]),
                                 static_cast<EU_CHANNEL>(g_cConvertSwizzle[(swizzle >> 6) & 3]));
        if (m_In.GetReplicateSourceVector(i))
        {
            m_Encoder->SetSrcRegion(slot, 0);
        }
        if (modifiers)
        {
            m_Encoder->SetSrcNegate(slot, m_In.GetSourceNegate(i));
            m_Encoder->SetSrcAbsolute(slot, m_In.GetSourceAbsolute(i));
        }
    }
    void SrcArf(unsigned int slot, unsigned int reg, EU_REGISTER_TYPE type)
    {
        m_Encoder->SetSrc(slot, EU_REGISTER_FILE_ARF, reg, 0, type);
    }
    void SrcFloat(unsigned int slot, uint32_t bits)
    {
        m_Encoder->SetSrcImmediate(slot, bits, EU_REGISTER_TYPE_F);
    }

    RETVAL Emit() { return Emit(m_Encoder->GetInstructionPointer()); }
    RETVAL Emit(const SEUInstruction* image)
    {
        if (Succeeded())
        {
            m_Result = m_Context.AddInstruction(image);
        }
        return m_Result;
    }
    // Counts a math member's result as an append.
    void Take(RETVAL result) { m_Result = result; }

private:
    void Header(EU_OPCODE opcode, unsigned int executionSize, bool controls)
    {
        m_Encoder->SetOpCode(opcode);
        m_Encoder->SetExecutionSize(executionSize);
        m_Encoder->SetCompressionControl(controls && m_In.GetSecondHalf()
                                             ? EU_COMPRESSION_CONTROL_SECHALF
                                             : EU_COMPRESSION_CONTROL_NONE);
        m_Encoder->SetMaskControl(!controls           ? EU_MASK_CONTROL_NORMAL
                                  : m_In.GetNoMask()  ? EU_MASK_CONTROL_NOMASK
                                  : m_In.GetNoCMask() ? EU_MASK_CONTROL_NOCMASK
                                                      : EU_MASK_CONTROL_NORMAL);
    }

    const CGen4CPALUInstruction& m_In;
    CGen4CodeGeneratorContext& m_Context;
    CGen4EUInstructionEncoder_Align16* m_Encoder;
    RETVAL m_Result = 1;
};

// The moves before the send: the partial-write copy (typed F; with dependency no-clear when
// `noClear`), else, under work-around 14/0x80 with a partial write mask and `readLast`, the
// move to the null register of `lastRegister` (a physical GRF). Whether nothing failed.
bool EmitPreparation(const CGen4CPALUInstruction& in, CMathEmission& e, bool wa14, bool noClear,
                     bool readLast, unsigned int lastRegister)
{
    const unsigned int first = in.GetRegDestination(0, 0);
    if (in.GetNumPredicateRegSources() != 0)
    {
        const unsigned int source = in.GetPredicateSource(0);
        const unsigned int from = in.GetRegSource(source, 0);
        if (in.GetSourceRegSize(source) != 0 && from != first)
        {
            CGen4EUInstructionEncoder_Align16& encoder = e.Begin(
                EU_OPCODE_MOV, in.GetSourceRegSize(source) == 2 ? 8 : in.GetExecutionSize(), true);
            e.DstGrf(first, EU_REGISTER_TYPE_F, in.GetPredicateRegUseMask(0).m_value);
            e.SrcGrf(0, from, EU_REGISTER_TYPE_F);
            if (wa14 && noClear)
            {
                encoder.SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCLR);
            }
            return (e.Emit() & 1) != 0;
        }
    }
    if (wa14 && in.GetRegDestinationWriteMask(0).m_value != 0xF && readLast)
    {
        e.Begin(EU_OPCODE_MOV, in.GetExecutionSize(), false);
        e.DstArf(kNull, EU_REGISTER_TYPE_UD);
        e.Encoder().SetSrc(0, EU_REGISTER_FILE_GRF, lastRegister, 0, EU_REGISTER_TYPE_UD);
        return (e.Emit() & 1) != 0;
    }
    return true;
}

// The send of a math-box message: destination 0 (its write mask), source 0 or the null
// register when the operand is in place, the descriptor; predicated when the instruction is.
RETVAL EmitSend(const CGen4CPALUInstruction& in, CMathEmission& e, EU_REGISTER_TYPE type,
                uint32_t descriptor, unsigned int m)
{
    CGen4EUInstructionEncoder_Align16& encoder = e.BeginSend(true);
    encoder.SetMessageDstRegisterNumber(m);
    encoder.SetSharedFunctionID(1);
    if (in.IsPredicateInstruction())
    {
        e.Predicate();
    }
    e.DstGrf(in.GetRegDestination(0, 0), type, in.GetRegDestinationWriteMask(0).m_value);
    if (in.GetUseMrfAsRawSource(0))
    {
        e.SrcArf(0, kNull, type);
    }
    else
    {
        e.Src(0, 0, type, true);
    }
    encoder.SetSrcImmediate(1, descriptor, EU_REGISTER_TYPE_UD);
    return e.Emit();
}

// The move to the null register of the last response register, after the send, under
// work-around 16/0x04.
RETVAL EmitTrailing(const CGen4CPALUInstruction& in, CGen4CodeGeneratorContext& context,
                    CMathEmission& e, unsigned int responseLength)
{
    if (!e.Succeeded() || in.GetNumRegDestinations() == 0 ||
        !GhalWaBit(context.GlobalData(), kWaResponseByte, kWaResponseMask))
    {
        return e.Result();
    }
    const unsigned int size = in.GetDestinationRegSize(0);
    const unsigned int k =
        responseLength - 1 < size ? responseLength - 1 : (size > 0 ? size - 1 : 0);
    e.Begin(EU_OPCODE_MOV, 8, false);
    e.DstArf(kNull, EU_REGISTER_TYPE_UD);
    e.SrcGrf(0, in.GetRegDestination(0, k), EU_REGISTER_TYPE_UD);
    return e.Emit();
}

EU_MATHBOX_PRECISION Precision(const CGen4CPALUInstruction& in)
{
    return in.GetPartialPrecisionEnable() ? EU_MATHBOX_PRECISION_PARTIAL
                                          : EU_MATHBOX_PRECISION_FULL;
}

EU_MATHBOX_SATURATE_CONTROL Saturate(const CGen4CPALUInstruction& in)
{
    return in.GetDestinationSaturate(0) ? EU_MATHBOX_SATURATE_CONTROL_SATURATE
                                        : EU_MATHBOX_SATURATE_CONTROL_NONE;
}
} // namespace

RETVAL
CGen4CPALUInstruction::ConvertMathboxUnaryInstruction(EU_MATHBOX_FUNCTION function,
                                                      CGen4CodeGeneratorContext& context) const
{
    CMathEmission e(*this, context);
    if (!e.Ready(false, true, IsPredicateInstruction()) || GetNumRegDestinations() == 0 ||
        GetNumRegSources() == 0)
    {
        return 2;
    }
    const bool wa14 = GhalWaBit(context.GlobalData(), kWaDependencyByte, kWaDependencyMask);
    const unsigned int first = GetRegDestination(0, 0);
    const unsigned int size = GetDestinationRegSize(0);
    const unsigned int last = GetRegDestination(0, size > 0 ? size - 1 : 0);
    const bool noClear = GetUseMrfAsRawSource(0) || e.Phys(first) != e.Phys(GetRegSource(0, 0));
    if (!EmitPreparation(*this, e, wa14, noClear, e.Phys(first) != e.Phys(last), e.Phys(last)))
    {
        return e.Result();
    }
    const unsigned int responseLength = function == EU_MATHBOX_FUNCTION_SINCOS ? 2 : 1;
    const uint32_t descriptor = context.MessageDescriptors()->Mathbox(
        1, responseLength, function, EU_MATHBOX_INTEGER_TYPE_UNSIGNED, Precision(*this),
        Saturate(*this), EU_MATHBOX_DATA_TYPE_DEFAULT);
    if ((EmitSend(*this, e, EU_REGISTER_TYPE_F, descriptor, e.Phys(GetSendPayloadFirstRegIndex())) &
         1) == 0)
    {
        return e.Result();
    }
    return EmitTrailing(*this, context, e, responseLength);
}

RETVAL CGen4CPALUInstruction::ConvertMathboxBinaryInstruction(
    EU_MATHBOX_FUNCTION function, EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const
{
    CMathEmission e(*this, context);
    if (!e.Ready(false, true, IsPredicateInstruction()) || GetNumRegDestinations() == 0 ||
        GetNumRegSources() < 2)
    {
        return 2;
    }
    const bool wa14 = GhalWaBit(context.GlobalData(), kWaDependencyByte, kWaDependencyMask);
    const unsigned int first = GetRegDestination(0, 0);
    const unsigned int size = GetDestinationRegSize(0);
    const bool noClear = GetUseMrfAsRawSource(0) || e.Phys(first) != e.Phys(GetRegSource(0, 0));
    // The register read is the first one's GRF plus the mapped size less one, as the
    // hardware's rule gives it; in whole registers it is the last register of the destination.
    const unsigned int lastRegister = e.Phys(first) + e.Phys(size > 0 ? size - 1 : 0);
    if (!EmitPreparation(*this, e, wa14, noClear, true, lastRegister))
    {
        return e.Result();
    }
    const unsigned int m = e.Phys(GetSendPayloadFirstRegIndex());
    if (!GetUseMrfAsRawSource(1))
    {
        e.Begin(EU_OPCODE_MOV, GetExecutionSize(), true);
        if (IsPredicateInstruction())
        {
            e.Predicate();
        }
        e.Encoder().SetDst(EU_REGISTER_FILE_MRF, m + 1, 0, type);
        e.Mask(0xF);
        e.Src(0, 1, type, true);
        if ((e.Emit() & 1) == 0)
        {
            return e.Result();
        }
    }
    const uint32_t descriptor = context.MessageDescriptors()->Mathbox(
        2, 1, function,
        type == EU_REGISTER_TYPE_D ? EU_MATHBOX_INTEGER_TYPE_SIGNED
                                   : EU_MATHBOX_INTEGER_TYPE_UNSIGNED,
        Precision(*this), Saturate(*this), EU_MATHBOX_DATA_TYPE_DEFAULT);
    if ((EmitSend(*this, e, type, descriptor, m) & 1) == 0)
    {
        return e.Result();
    }
    return EmitTrailing(*this, context, e, 1);
}

namespace
{
// The arc functions' operands: x (register source 0), the result D, the temporaries T0-T7
// (registers 1-8 of destination 0) and the flag F.
struct SArcOperands
{
    unsigned int d;
    unsigned int t[8];
    unsigned int flag;
};

SArcOperands ArcOperands(const CGen4CPALUInstruction& in)
{
    SArcOperands o = {};
    o.d = in.GetRegDestination(0, 0);
    const unsigned int size = in.GetDestinationRegSize(0);
    for (unsigned int k = 0; k < 8; ++k)
    {
        o.t[k] = in.GetRegDestination(0, k + 1 < size ? k + 1 : 0);
    }
    const unsigned int flag = in.GetNumFlagDestinations() > 0 ? in.GetFlagDestination(0) : 0;
    o.flag = flag <= 1 ? flag : 0;
    return o;
}

// One Align16 step of an arc sequence: execution size of the instruction, controls 0, all
// four channels, type F; predicated on F when `predicate` is 1 (+F) or -1 (-F).
class CArcStep
{
public:
    CArcStep(const CGen4CPALUInstruction& in, CMathEmission& e, const SArcOperands& o)
        : m_In(in), m_E(e), m_O(o)
    {
    }

    CGen4EUInstructionEncoder_Align16& Begin(EU_OPCODE op, int predicate)
    {
        CGen4EUInstructionEncoder_Align16& encoder = m_E.Begin(op, m_In.GetExecutionSize(), false);
        if (predicate != 0)
        {
            m_E.FlagPredicate(m_O.flag, predicate < 0);
        }
        return encoder;
    }
    // dst = a (op) b with register operands (LIR registers) or immediates.
    RETVAL Op(EU_OPCODE op, int predicate, unsigned int dst, unsigned int a, unsigned int b)
    {
        Begin(op, predicate);
        m_E.DstGrf(dst, EU_REGISTER_TYPE_F);
        m_E.SrcGrf(0, a, EU_REGISTER_TYPE_F);
        m_E.SrcGrf(1, b, EU_REGISTER_TYPE_F);
        return m_E.Emit();
    }
    RETVAL OpImm(EU_OPCODE op, int predicate, unsigned int dst, unsigned int a, uint32_t b)
    {
        Begin(op, predicate);
        m_E.DstGrf(dst, EU_REGISTER_TYPE_F);
        m_E.SrcGrf(0, a, EU_REGISTER_TYPE_F);
        m_E.SrcFloat(1, b);
        return m_E.Emit();
    }
    // acc0 = k.
    RETVAL LoadAccumulator(int predicate, uint32_t k)
    {
        Begin(EU_OPCODE_MOV, predicate);
        m_E.DstArf(kAccumulator, EU_REGISTER_TYPE_F);
        m_E.SrcFloat(0, k);
        return m_E.Emit();
    }
    // dst (acc0 when dst is the accumulator marker) = acc0 + a * b.
    RETVAL Mac(int predicate, bool toAccumulator, unsigned int dst, unsigned int a, unsigned int b)
    {
        BeginMac(predicate, toAccumulator, dst, a);
        m_E.SrcGrf(1, b, EU_REGISTER_TYPE_F);
        return m_E.Emit();
    }
    RETVAL MacImm(int predicate, bool toAccumulator, unsigned int dst, unsigned int a, uint32_t b)
    {
        BeginMac(predicate, toAccumulator, dst, a);
        m_E.SrcFloat(1, b);
        return m_E.Emit();
    }
    // The compare of x (with the instruction's modifiers, or its absolute value alone) with
    // an immediate into F.
    RETVAL CompareX(EU_CONDITIONAL_MODIFIER modifier, bool absoluteOnly, uint32_t k)
    {
        CGen4EUInstructionEncoder_Align16& encoder = Begin(EU_OPCODE_CMP, 0);
        encoder.SetConditionalModifier(modifier);
        encoder.SetFlagRegisterNumber(m_O.flag);
        m_E.DstArf(kNull, EU_REGISTER_TYPE_F);
        m_E.Src(0, 0, EU_REGISTER_TYPE_F, !absoluteOnly);
        if (absoluteOnly)
        {
            encoder.SetSrcAbsolute(0, true);
        }
        m_E.SrcFloat(1, k);
        return m_E.Emit();
    }
    // The final move with saturate, when destination 0 is saturated.
    RETVAL Saturate()
    {
        if (!m_In.GetDestinationSaturate(0))
        {
            return m_E.Result();
        }
        CGen4EUInstructionEncoder_Align16& encoder = Begin(EU_OPCODE_MOV, 0);
        encoder.SetDstSaturate(true);
        m_E.DstGrf(m_O.d, EU_REGISTER_TYPE_F);
        m_E.SrcGrf(0, m_O.d, EU_REGISTER_TYPE_F);
        return m_E.Emit();
    }

private:
    void BeginMac(int predicate, bool toAccumulator, unsigned int dst, unsigned int a)
    {
        Begin(EU_OPCODE_MAC, predicate);
        if (toAccumulator)
        {
            m_E.DstArf(kAccumulator, EU_REGISTER_TYPE_F);
        }
        else
        {
            m_E.DstGrf(dst, EU_REGISTER_TYPE_F);
        }
        m_E.SrcGrf(0, a, EU_REGISTER_TYPE_F);
    }

    const CGen4CPALUInstruction& m_In;
    CMathEmission& m_E;
    const SArcOperands& m_O;
};

// The Align1 one-channel NoMask move of flag F into the low word of T4 (save) or back.
RETVAL MoveFlag(CGen4CodeGeneratorContext& context, CMathEmission& e, const SArcOperands& o,
                bool save)
{
    if (!e.Succeeded())
    {
        return e.Result();
    }
    CGen4EUInstructionEncoder_Align1& a1 = *context.Align1Encoder();
    a1.Init();
    a1.SetOpCode(EU_OPCODE_MOV);
    a1.SetExecutionSize(1);
    a1.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    const unsigned int t4 = o.t[4];
    // T4's half in words: 4 bytes per dword of the sub-register, 2 bytes per word.
    const unsigned int word = 2 * context.GetPhysicalSubRegister(t4);
    if (save)
    {
        a1.SetDst(EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(t4), word, EU_REGISTER_TYPE_UW);
        a1.SetSrc(0, EU_REGISTER_FILE_ARF, kFlagRegister, o.flag, EU_REGISTER_TYPE_UW);
    }
    else
    {
        a1.SetDst(EU_REGISTER_FILE_ARF, kFlagRegister, o.flag, EU_REGISTER_TYPE_UW);
        a1.SetSrc(0, EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(t4), word,
                  EU_REGISTER_TYPE_UW);
    }
    a1.SetSrcRegion(0, 0, 1, 0);
    return e.Emit(a1.GetInstructionPointer());
}

// One math-box message of an arc function: `descriptor` of register t into t, on (+F) when
// predicated.
RETVAL ArcMessage(const CGen4CPALUInstruction& in, CGen4CodeGeneratorContext& context,
                  unsigned int t, bool reciprocal, bool predicated)
{
    CMathEmission e(in, context);
    if (!e.Ready(false, false, false))
    {
        return 2;
    }
    const SArcOperands o = ArcOperands(in);
    const bool family7 = context.Platform().CoreFamily == 7;
    CGen4EUInstructionEncoder_Align16& encoder = e.BeginSend(false);
    // The payload's first message register, mapped as every other message register is.
    encoder.SetMessageDstRegisterNumber(e.Phys(in.GetSendPayloadFirstRegIndex()));
    if (family7)
    {
        encoder.SetSharedFunctionID(1);
    }
    if (predicated)
    {
        e.FlagPredicate(o.flag, false);
    }
    e.DstGrf(t, EU_REGISTER_TYPE_F);
    e.SrcGrf(0, t, EU_REGISTER_TYPE_F);
    const uint32_t descriptor = family7 ? (reciprocal ? kRcpDescriptor7 : kSqrtDescriptor7)
                                        : (reciprocal ? kRcpDescriptor : kSqrtDescriptor);
    encoder.SetSrcImmediate(1, static_cast<int>(descriptor), EU_REGISTER_TYPE_D);
    return e.Emit();
}
} // namespace

RETVAL CGen4CPALUInstruction::Convert_FACOS_math(CGen4CodeGeneratorContext& context) const
{
    const SArcOperands o = ArcOperands(*this);
    const RETVAL root = ArcMessage(*this, context, o.t[5], false, true);
    if ((root & 1) == 0)
    {
        return root;
    }
    return ArcMessage(*this, context, o.t[5], true, true);
}

RETVAL CGen4CPALUInstruction::Convert_FATAN_math(CGen4CodeGeneratorContext& context) const
{
    return ArcMessage(*this, context, ArcOperands(*this).t[6], true, true);
}

RETVAL CGen4CPALUInstruction::Convert_FATAN_math2(CGen4CodeGeneratorContext& context) const
{
    return ArcMessage(*this, context, ArcOperands(*this).t[5], true, false);
}

RETVAL CGen4CPALUInstruction::Convert_FACOS(CGen4CodeGeneratorContext& context) const
{
    CMathEmission e(*this, context);
    if (!e.Ready(true, false, false) || GetNumRegSources() == 0 || GetNumRegDestinations() == 0)
    {
        return 2;
    }
    const SArcOperands o = ArcOperands(*this);
    const unsigned int* t = o.t;
    CArcStep s(*this, e, o);
    constexpr EU_OPCODE MUL = EU_OPCODE_MUL;
    constexpr EU_OPCODE ADD = EU_OPCODE_ADD;
    // F = (x <= 0), kept in T4 while F serves the range test.
    s.CompareX(EU_CONDITIONAL_MODIFIER_LE, false, kZero);
    MoveFlag(context, e, o, true);
    s.CompareX(EU_CONDITIONAL_MODIFIER_L, true, kAcosBound);
    // t = 1 - |x|; p(t) through the accumulator.
    if (e.Succeeded())
    {
        s.Begin(ADD, 1);
        e.DstGrf(t[7], EU_REGISTER_TYPE_F);
        e.Src(0, 0, EU_REGISTER_TYPE_F, false);
        e.Encoder().SetSrcAbsolute(0, true);
        e.Encoder().SetSrcNegate(0, true);
        e.SrcFloat(1, kOne);
        e.Emit();
    }
    s.Op(MUL, 1, t[0], t[7], t[7]);
    s.LoadAccumulator(1, kAcosP2);
    s.MacImm(1, false, t[1], t[7], kAcosP3);
    s.Op(MUL, 1, t[2], t[0], t[0]);
    s.LoadAccumulator(1, kAcosP4);
    s.MacImm(1, false, t[3], t[7], kAcosP5);
    s.LoadAccumulator(1, kAcosP0);
    s.MacImm(1, true, 0, t[7], kAcosP1);
    s.Mac(1, true, 0, t[1], t[0]);
    s.Mac(1, false, t[1], t[3], t[2]);
    // 1 / sqrt(2t).
    s.OpImm(MUL, 1, t[5], t[7], kTwo);
    if (e.Succeeded())
    {
        e.Take(Convert_FACOS_math(context));
    }
    s.Op(MUL, 1, o.d, t[1], t[5]);
    if (e.Succeeded())
    {
        s.Begin(EU_OPCODE_MOV, -1);
        e.DstGrf(o.d, EU_REGISTER_TYPE_F);
        e.SrcFloat(0, kZero);
        e.Emit();
    }
    // Back to F = (x <= 0): pi - acos(|x|) there.
    MoveFlag(context, e, o, false);
    if (e.Succeeded())
    {
        s.Begin(ADD, 1);
        e.DstGrf(o.d, EU_REGISTER_TYPE_F);
        e.SrcGrf(0, o.d, EU_REGISTER_TYPE_F);
        e.Encoder().SetSrcNegate(0, true);
        e.SrcFloat(1, kPi);
        e.Emit();
    }
    return s.Saturate();
}

RETVAL CGen4CPALUInstruction::Convert_FATAN(CGen4CodeGeneratorContext& context) const
{
    CMathEmission e(*this, context);
    if (!e.Ready(false, false, false) || GetNumRegSources() == 0 || GetNumRegDestinations() == 0)
    {
        return 2;
    }
    const SArcOperands o = ArcOperands(*this);
    const unsigned int* t = o.t;
    CArcStep s(*this, e, o);
    constexpr EU_OPCODE MUL = EU_OPCODE_MUL;
    // y = |x|, or 1 / |x| where |x| > 1 (F).
    s.Begin(EU_OPCODE_MOV, 0);
    e.DstGrf(t[6], EU_REGISTER_TYPE_F);
    e.Src(0, 0, EU_REGISTER_TYPE_F, false);
    e.Encoder().SetSrcAbsolute(0, true);
    e.Emit();
    if (e.Succeeded())
    {
        CGen4EUInstructionEncoder_Align16& encoder = s.Begin(EU_OPCODE_CMP, 0);
        encoder.SetConditionalModifier(EU_CONDITIONAL_MODIFIER_G);
        encoder.SetFlagRegisterNumber(o.flag);
        e.DstArf(kNull, EU_REGISTER_TYPE_F);
        e.SrcGrf(0, t[6], EU_REGISTER_TYPE_F);
        e.SrcFloat(1, kOne);
        e.Emit();
    }
    if (e.Succeeded())
    {
        e.Take(Convert_FATAN_math(context));
    }
    // Q(y), then its reciprocal.
    s.Op(MUL, 0, t[0], t[6], t[6]);
    s.LoadAccumulator(0, kAtanQ6);
    s.MacImm(0, false, t[1], t[6], kAtanQ7);
    s.LoadAccumulator(0, kAtanQ2);
    s.MacImm(0, false, t[3], t[6], kAtanQ3);
    s.Op(MUL, 0, t[2], t[0], t[0]);
    s.LoadAccumulator(0, kAtanQ4);
    s.MacImm(0, true, 0, t[6], kAtanQ5);
    s.Mac(0, false, t[1], t[1], t[0]);
    s.LoadAccumulator(0, kOne);
    s.MacImm(0, true, 0, t[6], kAtanQ1);
    s.Mac(0, true, 0, t[3], t[0]);
    s.Mac(0, false, t[5], t[1], t[2]);
    if (e.Succeeded())
    {
        e.Take(Convert_FATAN_math2(context));
    }
    // P(y) / Q(y).
    s.LoadAccumulator(0, kAtanP2);
    s.MacImm(0, false, t[1], t[6], kAtanP3);
    s.LoadAccumulator(0, kAtanP0);
    s.MacImm(0, true, 0, t[6], kOne);
    s.Mac(0, true, 0, t[1], t[0]);
    s.MacImm(0, false, t[3], t[2], kAtanP4);
    s.Op(MUL, 0, o.d, t[3], t[5]);
    // pi/2 - atan(y) where |x| > 1, then the sign of x.
    if (e.Succeeded())
    {
        s.Begin(EU_OPCODE_ADD, 0);
        e.DstGrf(t[6], EU_REGISTER_TYPE_F);
        e.SrcGrf(0, o.d, EU_REGISTER_TYPE_F);
        e.Encoder().SetSrcNegate(0, true);
        e.SrcFloat(1, kHalfPi);
        e.Emit();
    }
    if (e.Succeeded())
    {
        s.Begin(EU_OPCODE_MOV, 1);
        e.DstGrf(o.d, EU_REGISTER_TYPE_F);
        e.SrcGrf(0, t[6], EU_REGISTER_TYPE_F);
        e.Emit();
    }
    s.CompareX(EU_CONDITIONAL_MODIFIER_LE, false, kZero);
    if (e.Succeeded())
    {
        s.Begin(EU_OPCODE_MOV, 1);
        e.DstGrf(o.d, EU_REGISTER_TYPE_F);
        e.SrcGrf(0, o.d, EU_REGISTER_TYPE_F);
        e.Encoder().SetSrcNegate(0, true);
        e.Emit();
    }
    return s.Saturate();
}
} // namespace GHAL3D
