// CGen4CSComparisonInstructionConvert.cpp: the Align1 EU code of the channel-serial comparison:
// the dispatch of Convert by opcode, the emission rules the compares, discards and alpha tests
// share (CGen4CSComparisonEmission), and the compares of a register with an immediate or with
// another register, the latter with the infinity workaround.
//
// The shared rules:
//   - a compare runs at the instruction's execution size: eight channels uncompressed or
//     sixteen as one compressed instruction, never two halves; any other size gives 2 with
//     nothing emitted; mask control NoMask, else NoCMask, else normal;
//   - the flag written is f0.F, F the raw register of flag destination 0;
//   - a compared source is GRF GetPhysicalRegister(r) from its component (elements of the
//     compared type) with the default region, or <0;1,0> as a replicated scalar, with its
//     negate and absolute marks; the compare's destination is the null register;
//   - the word instructions of the discards run as SIMD1 NoMask on 16-bit words (a flag
//     subregister, a word of a register) and so cover all sixteen pixels at once;
//   - each instruction is appended only when the previous append succeeded; the result is the
//     last append's.
// Before anything is emitted a converter checks its context (an Align1 encoder and a stream:
// the real contexts of core families 8 and 9 have no encoder), the execution size and the
// comparison, and answers 2 without them.
//
// The infinity workaround of a register compare (set only on float compares of equal, not
// equal, greater or equal, less or equal): the flag is first set where both sources hold the
// same bits and those bits without the sign are 0x7F800000 (the same infinity), the real
// compare then runs only in the other channels (equal in place of not equal, whose flag word is
// complemented at the end), so two equal infinities compare as equal.
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonEmission.h"

#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/instructions/Gen4ComparisonConditionalModifier.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kNull = EU_ARCHITECTURE_REGISTER_TYPE_NULL;
constexpr unsigned int kAccumulator = EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR;
constexpr unsigned int kFlag = EU_ARCHITECTURE_REGISTER_TYPE_FLAG;

unsigned int ElementBytes(EU_REGISTER_TYPE type)
{
    switch (type)
    {
    case EU_REGISTER_TYPE_UW:
    case EU_REGISTER_TYPE_W:
        return 2;
    case EU_REGISTER_TYPE_UB:
    case EU_REGISTER_TYPE_B:
        return 1;
    default:
        return 4;
    }
}
} // namespace

CGen4CSComparisonEmission::CGen4CSComparisonEmission(const CGen4CSComparisonInstruction& in,
                                                     CGen4CodeGeneratorContext& context)
    : m_In(in), m_Context(context), m_Encoder(context.Align1Encoder())
{
}

bool CGen4CSComparisonEmission::Ready() const
{
    return m_Encoder != nullptr && m_Context.GetStream() != nullptr;
}

bool CGen4CSComparisonEmission::CompareSizeServed() const
{
    return m_In.GetExecutionSize() == 8 || m_In.GetExecutionSize() == 16;
}

unsigned int CGen4CSComparisonEmission::Flag() const
{
    return m_In.GetFlagDestination(0);
}

CGen4EUInstructionEncoder_Align1& CGen4CSComparisonEmission::BeginCompare(EU_OPCODE op,
                                                                          unsigned int channels)
{
    CGen4EUInstructionEncoder_Align1& e = *m_Encoder;
    e.Init();
    e.SetOpCode(op);
    e.SetExecutionSize(channels);
    e.SetCompressionControl(channels == 16 ? EU_COMPRESSION_CONTROL_COMPRESSED
                                           : EU_COMPRESSION_CONTROL_NONE);
    e.SetMaskControl(m_In.GetNoMask()    ? EU_MASK_CONTROL_NOMASK
                     : m_In.GetNoCMask() ? EU_MASK_CONTROL_NOCMASK
                                         : EU_MASK_CONTROL_NORMAL);
    e.SetFlagRegisterNumber(Flag());
    return e;
}

CGen4EUInstructionEncoder_Align1& CGen4CSComparisonEmission::BeginWord(EU_OPCODE op)
{
    CGen4EUInstructionEncoder_Align1& e = *m_Encoder;
    e.Init();
    e.SetOpCode(op);
    e.SetExecutionSize(1);
    e.SetCompressionControl(EU_COMPRESSION_CONTROL_NONE);
    e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    return e;
}

void CGen4CSComparisonEmission::Predicate(bool inverse)
{
    m_Encoder->SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
    m_Encoder->SetPredicateInverse(inverse);
    m_Encoder->SetFlagRegisterNumber(Flag());
}

void CGen4CSComparisonEmission::DstNull(EU_REGISTER_TYPE type)
{
    m_Encoder->SetDst(EU_REGISTER_FILE_ARF, kNull, 0, type);
}

void CGen4CSComparisonEmission::DstAccumulator(EU_REGISTER_TYPE type)
{
    m_Encoder->SetDst(EU_REGISTER_FILE_ARF, kAccumulator, 0, type);
}

void CGen4CSComparisonEmission::SrcAccumulator(unsigned int slot, EU_REGISTER_TYPE type)
{
    m_Encoder->SetSrc(slot, EU_REGISTER_FILE_ARF, kAccumulator, 0, type);
}

void CGen4CSComparisonEmission::Src(unsigned int slot, unsigned int i, EU_REGISTER_TYPE type,
                                    bool modifiers)
{
    if (modifiers)
    {
        m_Encoder->SetSrcNegate(slot, m_In.GetSourceNegate(i));
        m_Encoder->SetSrcAbsolute(slot, m_In.GetSourceAbsolute(i));
    }
    const unsigned int r = m_In.GetRegSource(i, 0);
    m_Encoder->SetSrc(slot, EU_REGISTER_FILE_GRF, m_Context.GetPhysicalRegister(r),
                      m_Context.GetPhysicalSubRegister(r) * 4 / ElementBytes(type) +
                          m_In.GetSourceComponent(i),
                      type);
    if (m_In.GetReplicateSourceScalar(i))
    {
        m_Encoder->SetSrcRegion(slot, 0, 1, 0);
    }
}

void CGen4CSComparisonEmission::SrcElement(unsigned int slot, unsigned int i, unsigned int element,
                                           bool scalar, EU_REGISTER_TYPE type)
{
    const unsigned int r = m_In.GetRegSource(i, 0);
    m_Encoder->SetSrc(slot, EU_REGISTER_FILE_GRF, m_Context.GetPhysicalRegister(r),
                      m_Context.GetPhysicalSubRegister(r) * 4 / ElementBytes(type) + element, type);
    if (scalar)
    {
        m_Encoder->SetSrcRegion(slot, 0, 1, 0);
    }
}

void CGen4CSComparisonEmission::SrcImmediate(unsigned int slot, unsigned int value,
                                             EU_REGISTER_TYPE type)
{
    m_Encoder->SetSrcImmediate(slot, value, type);
}

void CGen4CSComparisonEmission::DstFlagWord(unsigned int flag)
{
    m_Encoder->SetDst(EU_REGISTER_FILE_ARF, kFlag, flag, EU_REGISTER_TYPE_UW);
}

void CGen4CSComparisonEmission::SrcFlagWord(unsigned int slot, unsigned int flag)
{
    m_Encoder->SetSrc(slot, EU_REGISTER_FILE_ARF, kFlag, flag, EU_REGISTER_TYPE_UW);
    m_Encoder->SetSrcRegion(slot, 0, 1, 0);
}

void CGen4CSComparisonEmission::DstWord(unsigned int r, unsigned int word)
{
    m_Encoder->SetDst(EU_REGISTER_FILE_GRF, m_Context.GetPhysicalRegister(r),
                      m_Context.GetPhysicalSubRegister(r) * 2 + word, EU_REGISTER_TYPE_UW);
}

void CGen4CSComparisonEmission::SrcWord(unsigned int slot, unsigned int r, unsigned int word)
{
    m_Encoder->SetSrc(slot, EU_REGISTER_FILE_GRF, m_Context.GetPhysicalRegister(r),
                      m_Context.GetPhysicalSubRegister(r) * 2 + word, EU_REGISTER_TYPE_UW);
    m_Encoder->SetSrcRegion(slot, 0, 1, 0);
}

RETVAL CGen4CSComparisonEmission::Emit()
{
    if (Succeeded())
    {
        m_Result = m_Context.AddInstruction(m_Encoder->GetInstructionPointer());
    }
    return m_Result;
}

RETVAL CGen4CSComparisonInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    constexpr EU_REGISTER_TYPE F = EU_REGISTER_TYPE_F;
    constexpr EU_REGISTER_TYPE D = EU_REGISTER_TYPE_D;
    constexpr EU_REGISTER_TYPE UD = EU_REGISTER_TYPE_UD;
    // clang-format off
    switch (static_cast<unsigned int>(m_Opcode))
    {
    case 24: case 25: return ConvertImmediateComparisonInstruction(F, context);
    case 26: return ConvertImmediateComparisonInstruction(D, context);
    case 27: return ConvertImmediateComparisonInstruction(UD, context);
    case 38: return ConvertComparisonInstruction(EU_OPCODE_CMP, F, context);
    case 39: return ConvertComparisonInstruction(EU_OPCODE_CMPN, F, context);
    case 40: return ConvertComparisonInstruction(EU_OPCODE_CMP, D, context);
    case 41: return ConvertComparisonInstruction(EU_OPCODE_CMP, UD, context);
    case 42: return ConvertDiscardComparisonInstruction(F, context);
    case 43: return ConvertDiscardComparisonInstruction(D, context);
    case 44: return ConvertDiscardComparisonInstruction(UD, context);
    case 45: return ConvertDiscardImmediateComparisonInstruction(F, context);
    case 46: return ConvertDiscardImmediateComparisonInstruction(D, context);
    case 47: return ConvertDiscardImmediateComparisonInstruction(UD, context);
    case 48: return Convert_DISCARD_KILLPIX(context);
    case 49: return Convert_DISCARD_KILLPIX_PREDICATED(context);
    case 50: return Convert_DISCARD_KILLALL(context);
    case 51: return Convert_DISCARD_UDALPHATEST(context);
    case 52: return Convert_DISCARD_FALPHATEST(context);
    // 28 to 37 and every value outside 24 to 52 are never converted.
    default: return 2;
    }
    // clang-format on
}

RETVAL CGen4CSComparisonInstruction::ConvertImmediateComparisonInstruction(
    EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const
{
    CGen4CSComparisonEmission e(*this, context);
    EU_CONDITIONAL_MODIFIER modifier = EU_CONDITIONAL_MODIFIER_NONE;
    if (!e.Ready() || !e.CompareSizeServed() ||
        !ComparisonConditionalModifier(GetComparison(), modifier))
    {
        return 2;
    }
    const EU_OPCODE op = m_Opcode == GEN4_CSIL_OPCODE_FCMPN_I ? EU_OPCODE_CMPN : EU_OPCODE_CMP;
    e.BeginCompare(op, GetExecutionSize()).SetConditionalModifier(modifier);
    e.DstNull(type);
    e.Src(0, 0, type);
    e.SrcImmediate(1, GetImmSourceValue(0), type);
    return e.Emit();
}

RETVAL
CGen4CSComparisonInstruction::ConvertComparisonInstruction(EU_OPCODE op, EU_REGISTER_TYPE type,
                                                           CGen4CodeGeneratorContext& context) const
{
    CGen4CSComparisonEmission e(*this, context);
    EU_CONDITIONAL_MODIFIER modifier = EU_CONDITIONAL_MODIFIER_NONE;
    if (!e.Ready() || !e.CompareSizeServed() ||
        !ComparisonConditionalModifier(GetComparison(), modifier))
    {
        return 2;
    }
    const unsigned int n = GetExecutionSize();
    if (!GetInfinityWorkaroundEnable())
    {
        e.BeginCompare(op, n).SetConditionalModifier(modifier);
        e.DstNull(type);
        e.Src(0, 0, type);
        e.Src(1, 1, type);
        return e.Emit();
    }
    constexpr EU_REGISTER_TYPE UD = EU_REGISTER_TYPE_UD;
    // 1: the flag where both sources hold the same bits.
    e.BeginCompare(op, n).SetConditionalModifier(EU_CONDITIONAL_MODIFIER_Z);
    e.DstNull(UD);
    e.Src(0, 0, UD, false);
    e.Src(1, 1, UD, false);
    e.Emit();
    // 2, 3: there, whether those bits without the sign are an infinity's. The accumulator is
    // read with the default region even for a replicated source 0: step 2 wrote it only in
    // the channels of the flag, so its channel 0 need not hold the value.
    e.BeginCompare(EU_OPCODE_AND, n);
    e.Predicate(false);
    e.DstAccumulator(UD);
    e.Src(0, 0, UD, false);
    e.SrcImmediate(1, 0x7FFFFFFFu, UD);
    e.Emit();
    e.BeginCompare(op, n).SetConditionalModifier(EU_CONDITIONAL_MODIFIER_Z);
    e.Predicate(false);
    e.DstNull(UD);
    e.SrcAccumulator(0, UD);
    e.SrcImmediate(1, 0x7F800000u, UD);
    e.Emit();
    // 4: the compare in the other channels (equal in place of not equal).
    const bool notEqual = modifier == EU_CONDITIONAL_MODIFIER_NZ;
    e.BeginCompare(op, n).SetConditionalModifier(notEqual ? EU_CONDITIONAL_MODIFIER_Z : modifier);
    e.Predicate(true);
    e.DstNull(type);
    e.Src(0, 0, type, false);
    e.Src(1, 1, type, false);
    e.Emit();
    if (!notEqual)
    {
        return e.Result();
    }
    // 5: not equal is the complement of equal. The whole flag word, whatever channels run,
    // so without the execution mask.
    e.BeginWord(EU_OPCODE_NOT);
    e.DstFlagWord(e.Flag());
    e.SrcFlagWord(0, e.Flag());
    return e.Emit();
}
} // namespace GHAL3D
