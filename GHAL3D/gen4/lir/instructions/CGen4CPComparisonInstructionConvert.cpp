// CGen4CPComparisonInstructionConvert.cpp: the Align16 EU code of the channel-parallel
// comparison: the dispatch of Convert by opcode, the flag pre-move, the compares of a register
// with a scalar or vector immediate or with another register, the latter with the infinity
// workaround.
//
// The rules both converters share:
//   - every instruction runs at the instruction's execution size with its mask control
//     (NoMask, else NoCMask, else normal); a register compare in the second half when the
//     instruction's second-half flag is set, an immediate compare never;
//   - the flag written is f0.F, F the raw register of flag destination 0, in the components
//     of its effective mask only (the destination is the null register with that write mask);
//   - a source is GRF GetPhysicalRegister(r) in the half GetPhysicalSubRegister(r) plus its
//     component selects, through its swizzle, with vertical stride 4 or, as a replicated
//     vector, 0, with its negate and absolute marks;
//   - the flag pre-move: a compare whose first predicate flag source (the flag's value in the
//     components it leaves) names the other flag subregister first copies that word into f0.F,
//     so the unmasked components keep the predicate's value;
//   - each instruction is appended only when the previous append succeeded; the result is the
//     last append's.
// Before anything is emitted a converter checks its context (an Align16 encoder, an Align1 one
// for the pre-move, and a stream: the real contexts of core families 8 and 9 have no encoder),
// the execution size and the comparison, and answers 2 without them.
//
// The infinity workaround of a register compare (float compares of equal, not equal, greater
// or equal, less or equal, whose sources the creator moved to plain registers): where both
// sources hold the same bits, whether those bits without the sign are 0x7F800000 (the same
// infinity) is tested, and the real compare then runs in the other components, so two equal
// infinities compare as equal. For not equal the flag is kept set everywhere but in those
// components, and the compare runs where it is set.
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/Gen4ComparisonConditionalModifier.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kNull = EU_ARCHITECTURE_REGISTER_TYPE_NULL;
constexpr unsigned int kAccumulator = EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR;
constexpr unsigned int kFlag = EU_ARCHITECTURE_REGISTER_TYPE_FLAG;

bool IsEncodableExecutionSize(unsigned int n)
{
    return n == 1 || n == 2 || n == 4 || n == 8 || n == 16 || n == 32;
}

class CCPComparisonEmission
{
public:
    CCPComparisonEmission(const CGen4CPComparisonInstruction& in,
                          CGen4CodeGeneratorContext& context)
        : m_In(in), m_Context(context), m_Encoder(context.Align16Encoder())
    {
    }

    // The flag of the first predicate flag source, when there is one.
    bool PredicateFlag(unsigned int& flag) const
    {
        if (m_In.GetNumPredicateFlagSources() == 0)
        {
            return false;
        }
        flag = m_In.GetPredicateFlagSource(0);
        return true;
    }
    bool NeedsPreMove() const
    {
        unsigned int p = 0;
        return PredicateFlag(p) && p != Flag();
    }
    bool Ready() const
    {
        return m_Encoder != nullptr && m_Context.GetStream() != nullptr &&
               IsEncodableExecutionSize(m_In.GetExecutionSize()) &&
               (!NeedsPreMove() || m_Context.Align1Encoder() != nullptr);
    }
    bool Succeeded() const { return (m_Result & 1) != 0; }
    RETVAL Result() const { return m_Result; }
    unsigned int Flag() const { return m_In.GetFlagDestination(0); }

    // mov (1) f0.F:uw = f0.P:uw, NoMask, through the Align1 encoder.
    void PreMove()
    {
        unsigned int p = 0;
        if (!PredicateFlag(p) || p == Flag())
        {
            return;
        }
        CGen4EUInstructionEncoder_Align1& e = *m_Context.Align1Encoder();
        e.Init();
        e.SetOpCode(EU_OPCODE_MOV);
        e.SetExecutionSize(1);
        e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
        e.SetDst(EU_REGISTER_FILE_ARF, kFlag, Flag(), EU_REGISTER_TYPE_UW);
        e.SetSrc(0, EU_REGISTER_FILE_ARF, kFlag, p, EU_REGISTER_TYPE_UW);
        e.SetSrcRegion(0, 0, 1, 0);
        Append(e.GetInstructionPointer());
    }

    // Init, opcode, execution size, compression (`half`: the second-half flag counts), mask
    // control and flag register F.
    CGen4EUInstructionEncoder_Align16& Begin(EU_OPCODE op, bool half)
    {
        CGen4EUInstructionEncoder_Align16& e = *m_Encoder;
        e.Init();
        e.SetOpCode(op);
        e.SetExecutionSize(m_In.GetExecutionSize());
        e.SetCompressionControl(half && m_In.GetSecondHalf() ? EU_COMPRESSION_CONTROL_SECHALF
                                                             : EU_COMPRESSION_CONTROL_NONE);
        e.SetMaskControl(m_In.GetNoMask()    ? EU_MASK_CONTROL_NOMASK
                         : m_In.GetNoCMask() ? EU_MASK_CONTROL_NOCMASK
                                             : EU_MASK_CONTROL_NORMAL);
        e.SetFlagRegisterNumber(Flag());
        return e;
    }
    void Predicate(bool inverse)
    {
        m_Encoder->SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN16_NORMAL);
        m_Encoder->SetPredicateInverse(inverse);
    }
    void Mask()
    {
        const unsigned int mask = m_In.GetFlagDestinationWriteMask(0).m_value;
        m_Encoder->SetDstWriteMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0,
                                   (mask & 8) != 0);
    }
    void DstNull(EU_REGISTER_TYPE type)
    {
        m_Encoder->SetDst(EU_REGISTER_FILE_ARF, kNull, 0, type);
        Mask();
    }
    void DstAccumulator()
    {
        m_Encoder->SetDst(EU_REGISTER_FILE_ARF, kAccumulator, 0, EU_REGISTER_TYPE_UD);
        Mask();
    }
    // Register source i; `plain`: identity swizzle and no modifiers (the workaround's form).
    void Src(unsigned int slot, unsigned int i, EU_REGISTER_TYPE type, bool plain = false)
    {
        const unsigned int r = m_In.GetRegSource(i, 0);
        m_Encoder->SetSrc(slot, EU_REGISTER_FILE_GRF, m_Context.GetPhysicalRegister(r),
                          m_Context.GetPhysicalSubRegister(r) + m_In.GetSourceComponent(i), type);
        const unsigned int swizzle = plain ? 0xE4 : m_In.GetRegSourceSwizzle(i).m_value;
        m_Encoder->SetSrcSwizzle(slot, static_cast<EU_CHANNEL>(g_cConvertSwizzle[swizzle & 3]),
                                 static_cast<EU_CHANNEL>(g_cConvertSwizzle[(swizzle >> 2) & 3]),
                                 static_cast<EU_CHANNEL>(g_cConvertSwizzle[(swizzle >> 4) & 3]),
                                 static_cast<EU_CHANNEL>(g_cConvertSwizzle[(swizzle >> 6) & 3]));
        if (m_In.GetReplicateSourceVector(i))
        {
            m_Encoder->SetSrcRegion(slot, 0);
        }
        m_Encoder->SetSrcNegate(slot, !plain && m_In.GetSourceNegate(i));
        m_Encoder->SetSrcAbsolute(slot, !plain && m_In.GetSourceAbsolute(i));
    }
    void SrcAccumulator(unsigned int slot)
    {
        m_Encoder->SetSrc(slot, EU_REGISTER_FILE_ARF, kAccumulator, 0, EU_REGISTER_TYPE_UD);
        m_Encoder->SetSrcRegion(slot, 4);
    }
    void SrcImmediate(unsigned int slot, unsigned int value, EU_REGISTER_TYPE type)
    {
        m_Encoder->SetSrcImmediate(slot, value, type);
    }
    RETVAL Emit() { return Append(m_Encoder->GetInstructionPointer()); }

private:
    RETVAL Append(const SEUInstruction* image)
    {
        if (Succeeded())
        {
            m_Result = m_Context.AddInstruction(image);
        }
        return m_Result;
    }

    const CGen4CPComparisonInstruction& m_In;
    CGen4CodeGeneratorContext& m_Context;
    CGen4EUInstructionEncoder_Align16* m_Encoder;
    RETVAL m_Result = 1;
};
} // namespace

RETVAL CGen4CPComparisonInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    constexpr EU_REGISTER_TYPE F = EU_REGISTER_TYPE_F;
    constexpr EU_REGISTER_TYPE D = EU_REGISTER_TYPE_D;
    constexpr EU_REGISTER_TYPE UD = EU_REGISTER_TYPE_UD;
    // clang-format off
    switch (m_Opcode)
    {
    case GEN4_CPIL_OPCODE_FCMP_I: return ConvertImmediateComparisonInstruction(F, false, context);
    case GEN4_CPIL_OPCODE_VFCMP_I: return ConvertImmediateComparisonInstruction(F, true, context);
    case GEN4_CPIL_OPCODE_ICMP_I: return ConvertImmediateComparisonInstruction(D, false, context);
    case GEN4_CPIL_OPCODE_UCMP_I: return ConvertImmediateComparisonInstruction(UD, false, context);
    case GEN4_CPIL_OPCODE_FCMP: return ConvertComparisonInstruction(EU_OPCODE_CMP, F, context);
    case GEN4_CPIL_OPCODE_FCMPN: return ConvertComparisonInstruction(EU_OPCODE_CMPN, F, context);
    case GEN4_CPIL_OPCODE_ICMP: return ConvertComparisonInstruction(EU_OPCODE_CMP, D, context);
    case GEN4_CPIL_OPCODE_UCMP: return ConvertComparisonInstruction(EU_OPCODE_CMP, UD, context);
    default: return 2;
    }
    // clang-format on
}

RETVAL CGen4CPComparisonInstruction::ConvertImmediateComparisonInstruction(
    EU_REGISTER_TYPE type, bool vector, CGen4CodeGeneratorContext& context) const
{
    CCPComparisonEmission e(*this, context);
    EU_CONDITIONAL_MODIFIER modifier = EU_CONDITIONAL_MODIFIER_NONE;
    if (!e.Ready() || !ComparisonConditionalModifier(GetComparison(), modifier))
    {
        return 2;
    }
    e.PreMove();
    e.Begin(EU_OPCODE_CMP, false).SetConditionalModifier(modifier);
    e.DstNull(type);
    e.Src(0, 0, type);
    e.SrcImmediate(1, GetImmSourceValue(0),
                   vector && type == EU_REGISTER_TYPE_F ? EU_REGISTER_TYPE_VF : type);
    return e.Emit();
}

RETVAL
CGen4CPComparisonInstruction::ConvertComparisonInstruction(EU_OPCODE op, EU_REGISTER_TYPE type,
                                                           CGen4CodeGeneratorContext& context) const
{
    CCPComparisonEmission e(*this, context);
    EU_CONDITIONAL_MODIFIER modifier = EU_CONDITIONAL_MODIFIER_NONE;
    if (!e.Ready() || !ComparisonConditionalModifier(GetComparison(), modifier))
    {
        return 2;
    }
    e.PreMove();
    if (!GetInfinityWorkaroundEnable())
    {
        e.Begin(op, true).SetConditionalModifier(modifier);
        e.DstNull(type);
        e.Src(0, 0, type);
        e.Src(1, 1, type);
        return e.Emit();
    }
    constexpr EU_REGISTER_TYPE UD = EU_REGISTER_TYPE_UD;
    const bool ne = modifier == EU_CONDITIONAL_MODIFIER_NZ;
    const EU_CONDITIONAL_MODIFIER same =
        ne ? EU_CONDITIONAL_MODIFIER_NZ : EU_CONDITIONAL_MODIFIER_Z;
    // 1: where both sources hold the same bits (for not equal: where they differ).
    e.Begin(op, true).SetConditionalModifier(same);
    e.DstNull(UD);
    e.Src(0, 0, UD, true);
    e.Src(1, 1, UD, true);
    e.Emit();
    // 2, 3: in the components of the same bits, whether they are an infinity's.
    e.Begin(EU_OPCODE_AND, true);
    e.Predicate(ne);
    e.DstAccumulator();
    e.Src(0, 0, UD, true);
    e.SrcImmediate(1, 0x7FFFFFFFu, UD);
    e.Emit();
    e.Begin(op, true).SetConditionalModifier(same);
    e.Predicate(ne);
    e.DstNull(UD);
    e.SrcAccumulator(0);
    e.SrcImmediate(1, 0x7F800000u, UD);
    e.Emit();
    // 4: the compare in every component that does not hold the same infinity.
    e.Begin(op, true).SetConditionalModifier(modifier);
    e.Predicate(!ne);
    e.DstNull(type);
    e.Src(0, 0, type, true);
    e.Src(1, 1, type, true);
    return e.Emit();
}
} // namespace GHAL3D
