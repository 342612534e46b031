// CGen4CPALUInstructionConvert.cpp: the Align16 EU code of the channel-parallel ALU
// instruction: the dispatch of Convert by opcode and the converters of moves of immediates,
// simple unary and binary operations, operations with an immediate, type conversions,
// roundings, selects, multiply-adds and integer multiplies.
//
// Every converter builds its EU instructions one at a time in the context's Align16 encoder
// and appends each before building the next; the first append that fails ends it with that
// result, and what was appended stays. Before anything is emitted a converter checks what it
// needs (an Align16 encoder, a stream, an execution size the field can hold, a flag source
// for a predicate) and answers 2 without one.
//
// Operands: a LIR register r is GRF GetPhysicalRegister(r), in the half that
// GetPhysicalSubRegister(r) (plus a source's component, in dwords) selects. A source reads
// through its swizzle with vertical stride 4, or 0 when it is a replicated vector (both halves
// of an eight-channel instruction read the same four channels). Accumulator 0 is the
// architecture register 0x20, the null register 0x00.
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kAccumulator = EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR;
constexpr unsigned int kNull = EU_ARCHITECTURE_REGISTER_TYPE_NULL;

// The sizes accepted are the six powers of two from 1 to 32. Zero and values such as 3 or 12 are
// refused, which makes Ready false and the converter answer 2 before anything is appended.
bool IsEncodableExecutionSize(unsigned int n)
{
    return n == 1 || n == 2 || n == 4 || n == 8 || n == 16 || n == 32;
}

// One converter's building of EU instructions for one LIR instruction.
class CAlign16Emission
{
public:
    // The encoder belongs to the context and is borrowed here, so every instruction of a sequence
    // is built in the same object. Each Begin must therefore be followed by its operands and an
    // Emit before the next Begin. The pointer may be null, and only Ready tests it, so a converter
    // calls Ready before any other building method.
    CAlign16Emission(const CGen4CPALUInstruction& in, CGen4CodeGeneratorContext& context)
        : m_In(in), m_Context(context), m_Encoder(context.Align16Encoder())
    {
    }

    // Whether the converter may emit: an Align16 encoder, a stream, an execution size the
    // field holds, and a flag source when predicated (needsFlag also for the selects).
    bool Ready(bool needsFlag) const
    {
        if (m_Encoder == nullptr || m_Context.GetStream() == nullptr ||
            !IsEncodableExecutionSize(m_In.GetExecutionSize()))
        {
            return false;
        }
        // Predicate reads flag source 0 without checking that it exists, so this test has to pass
        // before Predicate may be called.
        return !needsFlag || m_In.GetNumFlagSources() > 0;
    }
    bool NeedsFlag() const { return m_In.IsPredicateInstruction(); }
    // Bit 0 of a result marks success: 1 counts as success, while 2, the refusal value of the
    // converters, has the bit clear and counts as failure. The callers that test a returned value
    // with & 1 apply the same rule.
    bool Succeeded() const { return (m_Result & 1) != 0; }
    RETVAL Result() const { return m_Result; }

    // Init, opcode, execution size, compression and mask controls.
    CGen4EUInstructionEncoder_Align16& Begin(EU_OPCODE opcode, unsigned int executionSize)
    {
        CGen4EUInstructionEncoder_Align16& e = *m_Encoder;
        // Init comes before the setters because the encoder was last used for the previous
        // instruction. Predicate, saturate and source modifiers are not set here, so a converter
        // that wants them must ask for them again after each Begin.
        e.Init();
        e.SetOpCode(opcode);
        e.SetExecutionSize(executionSize);
        e.SetCompressionControl(m_In.GetSecondHalf() ? EU_COMPRESSION_CONTROL_SECHALF
                                                     : EU_COMPRESSION_CONTROL_NONE);
        // No-mask takes precedence: when both GetNoMask and GetNoCMask are true, the instruction
        // is encoded with NOMASK.
        e.SetMaskControl(m_In.GetNoMask()    ? EU_MASK_CONTROL_NOMASK
                         : m_In.GetNoCMask() ? EU_MASK_CONTROL_NOCMASK
                                             : EU_MASK_CONTROL_NORMAL);
        return e;
    }
    CGen4EUInstructionEncoder_Align16& Begin(EU_OPCODE opcode)
    {
        return Begin(opcode, m_In.GetExecutionSize());
    }

    // The predicate of flag source 0: its inverse, the control its swizzle gives (one
    // channel replicated, else each channel its own flag) and flag register 0 or 1.
    void Predicate()
    {
        // The swizzle packs one source channel in two bits, the first channel lowest. For example
        // 0x55 selects channel 1 four times, so it counts as replicated and the control becomes
        // REPLICATE_X + 1. 0xE4 selects 0, 1, 2, 3 and gives the normal control. The addition
        // relies on the four replicate controls being consecutive in the enumeration.
        const unsigned int swizzle = m_In.GetFlagSourceSwizzle(0).m_value & 0xFF;
        const unsigned int x = swizzle & 3;
        const bool replicated =
            ((swizzle >> 2) & 3) == x && ((swizzle >> 4) & 3) == x && ((swizzle >> 6) & 3) == x;
        m_Encoder->SetPredicateInverse(m_In.GetPredicateInverse());
        m_Encoder->SetPredicateControl(static_cast<EU_PREDICATE_CONTROL_ALIGN16>(
            replicated ? EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_X + x
                       : EU_PREDICATE_CONTROL_ALIGN16_NORMAL));
        // Only flag registers 0 and 1 can be named; a flag source with any higher number is
        // encoded as flag register 0.
        const unsigned int flag = m_In.GetFlagSource(0);
        m_Encoder->SetFlagRegisterNumber(flag <= 1 ? flag : 0);
    }

    // Bit 0 of the mask enables the first channel and bit 3 the last, so 0x5 writes the first and
    // third channels only. Higher bits are ignored.
    void Mask(unsigned int mask)
    {
        m_Encoder->SetDstWriteMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0,
                                   (mask & 8) != 0);
    }
    // LIR register r of the file, with the mask.
    void Dst(EU_REGISTER_FILE file, unsigned int r, EU_REGISTER_TYPE type, unsigned int mask)
    {
        // The register number is mapped through the context for the message file as well as for
        // the general file, so callers pass the LIR number and never a physical one.
        m_Encoder->SetDst(file, m_Context.GetPhysicalRegister(r),
                          m_Context.GetPhysicalSubRegister(r), type);
        Mask(mask);
    }
    // Register destination d in the general file, with its effective mask and saturate.
    void DstGrf(unsigned int d, EU_REGISTER_TYPE type)
    {
        Dst(EU_REGISTER_FILE_GRF, m_In.GetRegDestination(d, 0), type,
            m_In.GetRegDestinationWriteMask(d).m_value);
        // Saturate is set here and not in Dst, so the copy made by PartialWriteCopy, which calls
        // Dst directly, moves the old value without asking for a clamp.
        m_Encoder->SetDstSaturate(m_In.GetDestinationSaturate(d));
    }
    // Destination 0: the message register when the instruction writes one, else the GRF.
    void DstResult(EU_REGISTER_TYPE type)
    {
        // The message register replaces only the register file and number. The write mask and
        // saturate still come from register destination 0.
        if (m_In.GetUseMrfAsDestination())
        {
            Dst(EU_REGISTER_FILE_MRF, m_In.GetRawMrfRegDestination(0), type,
                m_In.GetRegDestinationWriteMask(0).m_value);
            m_Encoder->SetDstSaturate(m_In.GetDestinationSaturate(0));
        }
        else
        {
            DstGrf(0, type);
        }
    }
    // Architecture registers are written in all four channels whatever the instruction's own write
    // mask is. The mask of the real destination is applied later, by the instruction that reads
    // the accumulator back or writes the result.
    void DstArf(unsigned int reg, EU_REGISTER_TYPE type)
    {
        m_Encoder->SetDst(EU_REGISTER_FILE_ARF, reg, 0, type);
        Mask(0xF);
    }

    // Register source i of the instruction in slot `slot`, with its modifiers.
    void Src(unsigned int slot, unsigned int i, EU_REGISTER_TYPE type)
    {
        // The slot is the operand position in the EU instruction and i the position in the LIR
        // instruction, and they can differ: the addend of a register multiply-add is LIR source 2
        // but goes into slot 1 of the add.
        const unsigned int r = m_In.GetRegSource(i, 0);
        m_Encoder->SetSrc(slot, EU_REGISTER_FILE_GRF, m_Context.GetPhysicalRegister(r),
                          m_Context.GetPhysicalSubRegister(r) + m_In.GetSourceComponent(i), type);
        const unsigned int swizzle = m_In.GetRegSourceSwizzle(i).m_value;
        // The LIR swizzle has two bits per channel, lowest first, and each pair is translated
        // through g_cConvertSwizzle into the encoder's channel value. The pairs must not be passed
        // to the encoder untranslated.
        m_Encoder->SetSrcSwizzle(slot, static_cast<EU_CHANNEL>(g_cConvertSwizzle[swizzle & 3]),
                                 static_cast<EU_CHANNEL>(g_cConvertSwizzle[(swizzle >> 2) & 3]),
                                 static_cast<EU_CHANNEL>(g_cConvertSwizzle[(swizzle >> 4) & 3]),
                                 static_cast<EU_CHANNEL>(g_cConvertSwizzle[(swizzle >> 6) & 3]));
        if (m_In.GetReplicateSourceVector(i))
        {
            m_Encoder->SetSrcRegion(slot, 0);
        }
        // The two modifiers are independent. With both set the EU takes the absolute value first
        // and then negates it, so 3 and -3 both read as -3.
        m_Encoder->SetSrcNegate(slot, m_In.GetSourceNegate(i));
        m_Encoder->SetSrcAbsolute(slot, m_In.GetSourceAbsolute(i));
    }
    // No swizzle, negate or absolute is set for the accumulator: the multiply that filled it has
    // already applied the modifiers of the LIR sources, and a second application would change the
    // product.
    void SrcAccumulator(unsigned int slot, EU_REGISTER_TYPE type)
    {
        m_Encoder->SetSrc(slot, EU_REGISTER_FILE_ARF, kAccumulator, 0, type);
    }
    // Immediates are numbered apart from register sources, so k is not a LIR operand position. In
    // a multiply-add with two immediates the multiplier is immediate 0 and the addend immediate 1,
    // although the instruction reads just one register source.
    void SrcImmediate(unsigned int slot, unsigned int k, EU_REGISTER_TYPE type)
    {
        m_Encoder->SetSrcImmediate(slot, static_cast<unsigned int>(m_In.GetImmSourceValue(k)),
                                   type);
    }

    RETVAL Emit()
    {
        // A failure is sticky: once an append has failed, later calls append nothing and keep
        // returning that first failing result. The result starts as 1, so the first Emit of a
        // converter always tries its append.
        if (Succeeded())
        {
            m_Result = m_Context.AddInstruction(m_Encoder->GetInstructionPointer());
        }
        return m_Result;
    }

    // The copy of the previous value of destination d (predicate register source d) into
    // its register, in the channels the operation leaves, when it lies elsewhere: eight
    // channels for a two-register source unless `ownSize`, else the instruction's.
    RETVAL PartialWriteCopy(unsigned int d, bool ownSize)
    {
        // Without a previous value for destination d, or without such a destination, nothing is
        // appended and the result so far is returned. That is 1 if nothing has failed, so callers
        // can treat "no copy needed" and "copy appended" alike.
        if (m_In.GetNumPredicateRegSources() <= d || d >= m_In.GetNumRegDestinations())
        {
            return m_Result;
        }
        const unsigned int source = m_In.GetPredicateSource(d);
        const unsigned int size = m_In.GetSourceRegSize(source);
        const unsigned int from = m_In.GetRegSource(source, 0);
        // The comparison is between LIR register numbers. When the previous value already lies in
        // the destination register, the channels the operation leaves alone are right as they
        // stand and no copy is needed.
        if (size == 0 || from == m_In.GetRegDestination(d, 0))
        {
            return m_Result;
        }
        // With an execution size of 4, a two-register source is copied with 8 channels, but with 4
        // when ownSize is set. The copy is not predicated even if the instruction is, so the old
        // value also reaches the channels that the predicated operation will then skip.
        Begin(EU_OPCODE_MOV, size == 2 && !ownSize ? 8 : m_In.GetExecutionSize());
        // Both sides are typed UD so that the bits move unchanged whatever the value's real type
        // is. The mask is the use mask of the predicate register, not the destination's write
        // mask.
        Dst(EU_REGISTER_FILE_GRF, m_In.GetRegDestination(d, 0), EU_REGISTER_TYPE_UD,
            m_In.GetPredicateRegUseMask(d).m_value);
        // The source's component, swizzle and modifiers are deliberately not applied, since this
        // is the destination's old value and not an operand of the operation.
        m_Encoder->SetSrc(0, EU_REGISTER_FILE_GRF, m_Context.GetPhysicalRegister(from),
                          m_Context.GetPhysicalSubRegister(from), EU_REGISTER_TYPE_UD);
        return Emit();
    }

private:
    const CGen4CPALUInstruction& m_In;
    CGen4CodeGeneratorContext& m_Context;
    CGen4EUInstructionEncoder_Align16* m_Encoder;
    // It must start with bit 0 set, since Emit appends only while Succeeded holds.
    RETVAL m_Result = 1;
};

// The one-instruction form: copy, then op with the destination and sources the callback
// sets; the predicate unless the destination is a message register (or always).
template <class Operands>
RETVAL EmitOne(const CGen4CPALUInstruction& in, CGen4CodeGeneratorContext& context, EU_OPCODE op,
               bool alwaysPredicate, Operands operands)
{
    CAlign16Emission e(in, context);
    // A predicated instruction that writes a message register is emitted without its predicate and
    // does not need a flag source, unless the caller passes alwaysPredicate. The selects do so,
    // because their predicate chooses the value and not just whether it is written.
    const bool predicate =
        in.IsPredicateInstruction() && (alwaysPredicate || !in.GetUseMrfAsDestination());
    if (!e.Ready(predicate || alwaysPredicate))
    {
        return 2;
    }
    // The copy has to precede Begin(op), both because the two share one encoder and because in the
    // stream it must come first: placed after the operation, it could overwrite the new result
    // with the old value. It also runs before the operation reads its sources, so the copied
    // channels must not hold a source.
    if ((e.PartialWriteCopy(0, false) & 1) == 0)
    {
        return e.Result();
    }
    e.Begin(op);
    if (predicate || alwaysPredicate)
    {
        e.Predicate();
    }
    // The callback sets operands only. Opcode, size, controls and predicate are already in the
    // encoder, and the append follows, so it must not call Begin or Emit itself.
    operands(e);
    return e.Emit();
}

// The multiply into accumulator 0 and, for integers, the mach beside it that leaves the
// full product's halves in place (source 1 the register or immediate the form names).
void EmitProduct(CAlign16Emission& e, EU_REGISTER_TYPE type, bool immediateMultiplier,
                 bool withMach)
{
    // The multiply and the mach must read identical operands, since the mach completes the product
    // that the multiply began in the accumulator. One lambda sets them for both, so a change to
    // one cannot miss the other.
    const auto sources = [&]
    {
        e.Src(0, 0, type);
        if (immediateMultiplier)
        {
            e.SrcImmediate(1, 0, type);
        }
        else
        {
            e.Src(1, 1, type);
        }
    };
    // The product is computed without predicate or saturate, because it is only an intermediate
    // value; the instruction that writes the real destination carries both. Nothing is returned,
    // so the caller must ask Succeeded before it goes on.
    e.Begin(EU_OPCODE_MUL);
    e.DstArf(kAccumulator, type);
    sources();
    // The mach is left out for floats, whose product is finished after the multiply, and for the
    // full multiply, which issues its own mach with a real destination.
    if ((e.Emit() & 1) == 0 || !withMach)
    {
        return;
    }
    e.Begin(EU_OPCODE_MACH);
    // The null register discards the high half. The mach is issued for its effect on the
    // accumulator, which afterwards holds the low 32 bits that the add reads.
    e.DstArf(kNull, type);
    sources();
    e.Emit();
}

bool IsInteger(EU_REGISTER_TYPE type)
{
    return type == EU_REGISTER_TYPE_D || type == EU_REGISTER_TYPE_UD;
}
} // namespace

// Control reaches one converter per opcode, and the operand types chosen here are what separate
// the signed, unsigned and float forms, which mostly share their code. An opcode without a case
// answers 2 and appends nothing.
RETVAL CGen4CPALUInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    typedef EU_REGISTER_TYPE T;
    constexpr T UD = EU_REGISTER_TYPE_UD;
    constexpr T D = EU_REGISTER_TYPE_D;
    constexpr T F = EU_REGISTER_TYPE_F;
    // clang-format off
    switch (m_Opcode)
    {
    case GEN4_CPIL_OPCODE_MOV_I: return Convert_MOV_I(UD, context);
    case GEN4_CPIL_OPCODE_VFMOV_I: return Convert_MOV_I(EU_REGISTER_TYPE_VF, context);
    case GEN4_CPIL_OPCODE_FTOI: return ConvertConversionInstruction(D, F, context);
    case GEN4_CPIL_OPCODE_ITOF: return ConvertConversionInstruction(F, D, context);
    case GEN4_CPIL_OPCODE_FTOU: return ConvertConversionInstruction(UD, F, context);
    case GEN4_CPIL_OPCODE_UTOF: return ConvertConversionInstruction(F, UD, context);
    case GEN4_CPIL_OPCODE_MOV: return ConvertSimpleUnaryInstruction(EU_OPCODE_MOV, D, context);
    case GEN4_CPIL_OPCODE_FMOV: return ConvertSimpleUnaryInstruction(EU_OPCODE_MOV, F, context);
    case GEN4_CPIL_OPCODE_FFRC: return ConvertSimpleUnaryInstruction(EU_OPCODE_FRC, F, context);
    case GEN4_CPIL_OPCODE_NOT: return ConvertSimpleUnaryInstruction(EU_OPCODE_NOT, UD, context);
    case GEN4_CPIL_OPCODE_FCOS: return ConvertMathboxUnaryInstruction(EU_MATHBOX_FUNCTION_COS, context);
    case GEN4_CPIL_OPCODE_FEXP2: return ConvertMathboxUnaryInstruction(EU_MATHBOX_FUNCTION_EXP, context);
    case GEN4_CPIL_OPCODE_FLOG2: return ConvertMathboxUnaryInstruction(EU_MATHBOX_FUNCTION_LOG, context);
    case GEN4_CPIL_OPCODE_FRCP: return ConvertMathboxUnaryInstruction(EU_MATHBOX_FUNCTION_INV, context);
    case GEN4_CPIL_OPCODE_FRSQ: return ConvertMathboxUnaryInstruction(EU_MATHBOX_FUNCTION_RSQ, context);
    case GEN4_CPIL_OPCODE_FSIN: return ConvertMathboxUnaryInstruction(EU_MATHBOX_FUNCTION_SIN, context);
    case GEN4_CPIL_OPCODE_FSQRT: return ConvertMathboxUnaryInstruction(EU_MATHBOX_FUNCTION_SQRT, context);
    case GEN4_CPIL_OPCODE_FSINCOS: return ConvertMathboxUnaryInstruction(EU_MATHBOX_FUNCTION_SINCOS, context);
    case GEN4_CPIL_OPCODE_FACOS: return Convert_FACOS(context);
    case GEN4_CPIL_OPCODE_FATAN: return Convert_FATAN(context);
    case GEN4_CPIL_OPCODE_FRNDD: return Convert_RND(EU_OPCODE_RNDD, context);
    case GEN4_CPIL_OPCODE_FRNDE: return Convert_RND(EU_OPCODE_RNDE, context);
    case GEN4_CPIL_OPCODE_FRNDZ: return Convert_RND(EU_OPCODE_RNDZ, context);
    case GEN4_CPIL_OPCODE_FRNDU: return Convert_RND(EU_OPCODE_RNDU, context);
    case GEN4_CPIL_OPCODE_FADD_I: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_ADD, F, context, false);
    case GEN4_CPIL_OPCODE_VFADD_I: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_ADD, F, context, true);
    case GEN4_CPIL_OPCODE_FMUL_I: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_MUL, F, context, false);
    case GEN4_CPIL_OPCODE_VFMUL_I: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_MUL, F, context, true);
    case GEN4_CPIL_OPCODE_ADD_I: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_ADD, D, context, false);
    case GEN4_CPIL_OPCODE_UADD_I: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_ADD, UD, context, false);
    case GEN4_CPIL_OPCODE_MUL_I: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_MUL, D, context, false);
    case GEN4_CPIL_OPCODE_UMUL_I: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_MUL, UD, context, false);
    case GEN4_CPIL_OPCODE_OR_I: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_OR, UD, context, false);
    case GEN4_CPIL_OPCODE_AND_I: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_AND, UD, context, false);
    case GEN4_CPIL_OPCODE_XOR_I: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_XOR, UD, context, false);
    case GEN4_CPIL_OPCODE_INTMUL_I: return Convert_INTMUL_I(D, context);
    case GEN4_CPIL_OPCODE_UINTMUL_I: return Convert_INTMUL_I(UD, context);
    case GEN4_CPIL_OPCODE_AND: return ConvertSimpleBinaryInstruction(EU_OPCODE_AND, UD, context);
    case GEN4_CPIL_OPCODE_OR: return ConvertSimpleBinaryInstruction(EU_OPCODE_OR, UD, context);
    // The type matters for the right shifts. ASR uses D so that the sign bit is copied in:
    // 0x80000000 shifted by 4 gives 0xF8000000. SHR uses UD and gives 0x08000000.
    case GEN4_CPIL_OPCODE_ASR: return ConvertSimpleBinaryInstruction(EU_OPCODE_ASR, D, context);
    case GEN4_CPIL_OPCODE_SHL: return ConvertSimpleBinaryInstruction(EU_OPCODE_SHL, UD, context);
    case GEN4_CPIL_OPCODE_SHR: return ConvertSimpleBinaryInstruction(EU_OPCODE_SHR, UD, context);
    case GEN4_CPIL_OPCODE_XOR: return ConvertSimpleBinaryInstruction(EU_OPCODE_XOR, UD, context);
    case GEN4_CPIL_OPCODE_FADD: return ConvertSimpleBinaryInstruction(EU_OPCODE_ADD, F, context);
    case GEN4_CPIL_OPCODE_FMUL: return ConvertSimpleBinaryInstruction(EU_OPCODE_MUL, F, context);
    case GEN4_CPIL_OPCODE_ADD: return ConvertSimpleBinaryInstruction(EU_OPCODE_ADD, D, context);
    case GEN4_CPIL_OPCODE_FDP2: return ConvertSimpleBinaryInstruction(EU_OPCODE_DP2, F, context);
    case GEN4_CPIL_OPCODE_FDP3: return ConvertSimpleBinaryInstruction(EU_OPCODE_DP3, F, context);
    case GEN4_CPIL_OPCODE_FDP4: return ConvertSimpleBinaryInstruction(EU_OPCODE_DP4, F, context);
    case GEN4_CPIL_OPCODE_FPOW: return ConvertMathboxBinaryInstruction(EU_MATHBOX_FUNCTION_POW, F, context);
    case GEN4_CPIL_OPCODE_IDIV: return ConvertMathboxBinaryInstruction(EU_MATHBOX_FUNCTION_INT_DIV_QUOTIENT, D, context);
    case GEN4_CPIL_OPCODE_IREM: return ConvertMathboxBinaryInstruction(EU_MATHBOX_FUNCTION_INT_DIV_REMAINDER, D, context);
    case GEN4_CPIL_OPCODE_UDIV: return ConvertMathboxBinaryInstruction(EU_MATHBOX_FUNCTION_INT_DIV_QUOTIENT, UD, context);
    case GEN4_CPIL_OPCODE_UREM: return ConvertMathboxBinaryInstruction(EU_MATHBOX_FUNCTION_INT_DIV_REMAINDER, UD, context);
    case GEN4_CPIL_OPCODE_INTMUL: return Convert_INTMUL(D, context);
    case GEN4_CPIL_OPCODE_UINTMUL: return Convert_INTMUL(UD, context);
    // One EU multiply: the low 32 bits of the unsigned product.
    case GEN4_CPIL_OPCODE_UMUL: return ConvertSimpleBinaryInstruction(EU_OPCODE_MUL, UD, context);
    case GEN4_CPIL_OPCODE_FMAD_II: return Convert_MAD_II(F, context);
    case GEN4_CPIL_OPCODE_MAD_II: return Convert_MAD_II(D, context);
    case GEN4_CPIL_OPCODE_UMAD_II: return Convert_MAD_II(UD, context);
    case GEN4_CPIL_OPCODE_FMAD_IR: return Convert_MAD_IR(F, context);
    case GEN4_CPIL_OPCODE_MAD_IR: return Convert_MAD_IR(D, context);
    case GEN4_CPIL_OPCODE_UMAD_IR: return Convert_MAD_IR(UD, context);
    case GEN4_CPIL_OPCODE_FMAD_RI: return Convert_MAD_RI(F, context);
    case GEN4_CPIL_OPCODE_FSEL_I: return Convert_SEL_I(F, context);
    case GEN4_CPIL_OPCODE_SEL_I: return Convert_SEL_I(D, context);
    case GEN4_CPIL_OPCODE_USEL_I: return Convert_SEL_I(UD, context);
    case GEN4_CPIL_OPCODE_FMAD: return Convert_MAD(F, context);
    case GEN4_CPIL_OPCODE_MAD: return Convert_MAD(D, context);
    case GEN4_CPIL_OPCODE_UMAD: return Convert_MAD(UD, context);
    case GEN4_CPIL_OPCODE_FSEL: return Convert_SEL(F, context);
    case GEN4_CPIL_OPCODE_SEL: return Convert_SEL(D, context);
    case GEN4_CPIL_OPCODE_USEL: return Convert_SEL(UD, context);
    default:
        // The comparison values, 32, 33, the register-multiplier integer forms 74 and 76 and
        // everything above 85.
        return 2;
    }
    // clang-format on
}

RETVAL CGen4CPALUInstruction::Convert_MOV_I(EU_REGISTER_TYPE type,
                                            CGen4CodeGeneratorContext& context) const
{
    // A saturated integer move is a float move: saturate clamps floats only.
    const bool vector = type == EU_REGISTER_TYPE_VF;
    // The type argument only separates VF from the rest. A plain move is UD to UD, a saturated one
    // F to F, and a vector one VF to F. With saturate, the immediate bits 0x40000000 are read as
    // 2.0 and 1.0 is written.
    const EU_REGISTER_TYPE destination =
        vector || GetDestinationSaturate(0) ? EU_REGISTER_TYPE_F : EU_REGISTER_TYPE_UD;
    const EU_REGISTER_TYPE source = vector ? EU_REGISTER_TYPE_VF : destination;
    return EmitOne(*this, context, EU_OPCODE_MOV, false,
                   [&](CAlign16Emission& e)
                   {
                       e.DstResult(destination);
                       e.SrcImmediate(0, 0, source);
                   });
}

RETVAL
CGen4CPALUInstruction::ConvertSimpleUnaryInstruction(EU_OPCODE op, EU_REGISTER_TYPE type,
                                                     CGen4CodeGeneratorContext& context) const
{
    // An operation that keeps its type is treated as a conversion from a type to itself, so the
    // unary operations and the conversions share one emission path.
    return ConvertConversionInstruction(type, type, context, op);
}

RETVAL CGen4CPALUInstruction::ConvertConversionInstruction(EU_REGISTER_TYPE destinationType,
                                                           EU_REGISTER_TYPE sourceType,
                                                           CGen4CodeGeneratorContext& context) const
{
    // The conversion is done by the mov itself, because its destination and source types differ.
    // Float to integer drops the fraction: FTOI turns 2.7 into 2 and -2.7 into -2.
    return ConvertConversionInstruction(destinationType, sourceType, context, EU_OPCODE_MOV);
}

RETVAL CGen4CPALUInstruction::ConvertConversionInstruction(EU_REGISTER_TYPE destinationType,
                                                           EU_REGISTER_TYPE sourceType,
                                                           CGen4CodeGeneratorContext& context,
                                                           EU_OPCODE op) const
{
    return EmitOne(*this, context, op, false,
                   [&](CAlign16Emission& e)
                   {
                       e.DstResult(destinationType);
                       e.Src(0, 0, sourceType);
                   });
}

RETVAL
CGen4CPALUInstruction::ConvertSimpleBinaryInstruction(EU_OPCODE op, EU_REGISTER_TYPE type,
                                                      CGen4CodeGeneratorContext& context) const
{
    return EmitOne(*this, context, op, false,
                   [&](CAlign16Emission& e)
                   {
                       e.DstResult(type);
                       e.Src(0, 0, type);
                       e.Src(1, 1, type);
                   });
}

RETVAL CGen4CPALUInstruction::Convert_UMUL_32BITRESULT(EU_OPCODE op, EU_REGISTER_TYPE type,
                                                       CGen4CodeGeneratorContext& context) const
{
    // It only forwards: with EU_OPCODE_MUL and UD it emits exactly what Convert emits for UMUL.
    return ConvertSimpleBinaryInstruction(op, type, context);
}

RETVAL CGen4CPALUInstruction::ConvertSimpleBinaryInstructionImm(EU_OPCODE op, EU_REGISTER_TYPE type,
                                                                CGen4CodeGeneratorContext& context,
                                                                bool vectorFloat) const
{
    // The packed vector form exists for floats only, so vectorFloat has no effect with an integer
    // type. A VF immediate holds four 8-bit floats in its 32 bits, one for each channel, while an
    // F immediate gives every channel the same value.
    const EU_REGISTER_TYPE immediate =
        vectorFloat && type == EU_REGISTER_TYPE_F ? EU_REGISTER_TYPE_VF : type;
    return EmitOne(*this, context, op, false,
                   [&](CAlign16Emission& e)
                   {
                       e.DstResult(type);
                       e.Src(0, 0, type);
                       // The immediate goes into slot 1 because the EU accepts one only as the
                       // last source of a two-source instruction.
                       e.SrcImmediate(1, 0, immediate);
                   });
}

RETVAL CGen4CPALUInstruction::Convert_RND(EU_OPCODE op, CGen4CodeGeneratorContext& context) const
{
    // The sequence is that of EmitOne, written out because the flag register and the conditional
    // modifier have to be set on the encoder between Begin and the operands.
    CAlign16Emission e(*this, context);
    const unsigned int size = GetExecutionSize();
    const bool mrf = GetUseMrfAsDestination();
    const bool predicate = IsPredicateInstruction() && !mrf;
    // A rounding has no flag source even when created predicated: such an instruction
    // cannot say which flag its predicate reads.
    if ((size != 4 && size != 8) || !e.Ready(predicate))
    {
        return 2;
    }
    if ((e.PartialWriteCopy(0, false) & 1) == 0)
    {
        return e.Result();
    }
    CGen4EUInstructionEncoder_Align16& encoder = e.Begin(op);
    // A rounding into a message register is emitted bare, with no predicate, flag register or
    // conditional modifier.
    if (!mrf)
    {
        if (predicate)
        {
            e.Predicate();
        }
        // The instruction has one flag register number, used both for the predicate and for the
        // condition it writes. This call comes after Predicate, so a flag destination of 0 or 1
        // decides the number; otherwise the number already in the encoder stays.
        if (GetNumFlagDestinations() > 0 && GetFlagDestination(0) <= 1)
        {
            encoder.SetFlagRegisterNumber(GetFlagDestination(0));
        }
        // The R condition marks in the flag those channels whose rounded value still has to be
        // incremented by one, which on Gen4 can occur with rndz and rnde. Only the rounding is
        // emitted here, so the increment is left to whatever reads the flag.
        encoder.SetConditionalModifier(EU_CONDITIONAL_MODIFIER_R);
    }
    e.DstResult(EU_REGISTER_TYPE_F);
    e.Src(0, 0, EU_REGISTER_TYPE_F);
    return e.Emit();
}

RETVAL CGen4CPALUInstruction::Convert_SEL(EU_REGISTER_TYPE type,
                                          CGen4CodeGeneratorContext& context) const
{
    // The EU sel takes source 0 where the predicate holds and source 1 elsewhere. The true
    // argument keeps the predicate even for a message register destination and makes a select
    // without a flag source answer 2.
    return EmitOne(*this, context, EU_OPCODE_SEL, true,
                   [&](CAlign16Emission& e)
                   {
                       e.DstResult(type);
                       e.Src(0, 0, type);
                       e.Src(1, 1, type);
                   });
}

RETVAL CGen4CPALUInstruction::Convert_SEL_I(EU_REGISTER_TYPE type,
                                            CGen4CodeGeneratorContext& context) const
{
    // The immediate can only be the value taken where the predicate fails. Choosing it where the
    // flag is set needs the inverse predicate, which Predicate passes on.
    return EmitOne(*this, context, EU_OPCODE_SEL, true,
                   [&](CAlign16Emission& e)
                   {
                       e.DstResult(type);
                       e.Src(0, 0, type);
                       e.SrcImmediate(1, 0, type);
                   });
}

RETVAL CGen4CPALUInstruction::ConvertMultiplyAdd(EU_REGISTER_TYPE type,
                                                 CGen4CodeGeneratorContext& context,
                                                 bool immediateMultiplier,
                                                 bool immediateAddend) const
{
    CAlign16Emission e(*this, context);
    // Unlike EmitOne, this form keeps the predicate for a message register destination too, so a
    // predicated multiply-add needs a flag source in either case.
    if (!e.Ready(IsPredicateInstruction()))
    {
        return 2;
    }
    if ((e.PartialWriteCopy(0, false) & 1) == 0)
    {
        return e.Result();
    }
    // For integers the mach is needed before the accumulator can be read as a 32-bit product. For
    // example 3 * 5 + 7 leaves 15 in the accumulator, and the add below writes 22.
    EmitProduct(e, type, immediateMultiplier, IsInteger(type));
    if (!e.Succeeded())
    {
        return e.Result();
    }
    e.Begin(EU_OPCODE_ADD);
    if (IsPredicateInstruction())
    {
        e.Predicate();
    }
    e.DstResult(type);
    // The accumulator takes slot 0 so that slot 1 is free for the addend, which may be an
    // immediate.
    e.SrcAccumulator(0, type);
    if (immediateAddend)
    {
        // The addend is the next operand of its kind that the multiply left over. Two immediates
        // give source 0 * immediate 0 + immediate 1, while a register multiplier leaves immediate
        // 0 for the addend.
        e.SrcImmediate(1, immediateMultiplier ? 1 : 0, type);
    }
    else
    {
        // With an immediate multiplier only register source 0 went into the product, so the addend
        // is register source 1; with a register multiplier it is register source 2.
        e.Src(1, immediateMultiplier ? 1 : 2, type);
    }
    return e.Emit();
}

RETVAL CGen4CPALUInstruction::Convert_MAD(EU_REGISTER_TYPE type,
                                          CGen4CodeGeneratorContext& context) const
{
    // The all-register form takes any size that Ready accepts, while the three forms with an
    // immediate take 4 or 8 only. A size of 16 is therefore emitted here and answered with 2 by
    // the others.
    return ConvertMultiplyAdd(type, context, false, false);
}

RETVAL CGen4CPALUInstruction::Convert_MAD_RI(EU_REGISTER_TYPE type,
                                             CGen4CodeGeneratorContext& context) const
{
    const unsigned int size = GetExecutionSize();
    return size == 4 || size == 8 ? ConvertMultiplyAdd(type, context, false, true) : 2;
}

RETVAL CGen4CPALUInstruction::Convert_MAD_IR(EU_REGISTER_TYPE type,
                                             CGen4CodeGeneratorContext& context) const
{
    const unsigned int size = GetExecutionSize();
    return size == 4 || size == 8 ? ConvertMultiplyAdd(type, context, true, false) : 2;
}

RETVAL CGen4CPALUInstruction::Convert_MAD_II(EU_REGISTER_TYPE type,
                                             CGen4CodeGeneratorContext& context) const
{
    const unsigned int size = GetExecutionSize();
    return size == 4 || size == 8 ? ConvertMultiplyAdd(type, context, true, true) : 2;
}

RETVAL CGen4CPALUInstruction::ConvertFullMultiply(EU_REGISTER_TYPE type,
                                                  CGen4CodeGeneratorContext& context,
                                                  bool immediateMultiplier) const
{
    // The 64-bit product is split over two destinations, the high half in destination 0 and the
    // low half in destination 1. For UD, 0xFFFFFFFF * 2 is 0x1FFFFFFFE, so destination 0 receives
    // 1 and destination 1 receives 0xFFFFFFFE.
    CAlign16Emission e(*this, context);
    if (!e.Ready(IsPredicateInstruction()))
    {
        return 2;
    }
    // The second copy always takes the instruction's execution size.
    if ((e.PartialWriteCopy(0, false) & 1) == 0 || (e.PartialWriteCopy(1, true) & 1) == 0)
    {
        return e.Result();
    }
    // The mach is declined here because the null destination would throw away the high half, which
    // this form has to keep.
    EmitProduct(e, type, immediateMultiplier, false);
    if (!e.Succeeded())
    {
        return e.Result();
    }
    // The high half into destination 0; the accumulator keeps the low half.
    e.Begin(EU_OPCODE_MACH);
    // The mach and the mov carry the same predicate, so a channel either receives both halves or
    // keeps both old values.
    if (IsPredicateInstruction())
    {
        e.Predicate();
    }
    // DstGrf is used in place of DstResult, so both halves go to general registers and the message
    // register setting is not consulted.
    e.DstGrf(0, type);
    e.Src(0, 0, type);
    if (immediateMultiplier)
    {
        e.SrcImmediate(1, 0, type);
    }
    else
    {
        e.Src(1, 1, type);
    }
    if ((e.Emit() & 1) == 0)
    {
        return e.Result();
    }
    // The mov has to follow the mach before anything else writes the accumulator, or the low half
    // is lost. The sources have been read for the last time by now, so writing destination 1
    // cannot disturb them.
    e.Begin(EU_OPCODE_MOV);
    if (IsPredicateInstruction())
    {
        e.Predicate();
    }
    e.DstGrf(1, type);
    e.SrcAccumulator(0, type);
    return e.Emit();
}

RETVAL CGen4CPALUInstruction::Convert_INTMUL(EU_REGISTER_TYPE type,
                                             CGen4CodeGeneratorContext& context) const
{
    return ConvertFullMultiply(type, context, false);
}

RETVAL CGen4CPALUInstruction::Convert_INTMUL_I(EU_REGISTER_TYPE type,
                                               CGen4CodeGeneratorContext& context) const
{
    return ConvertFullMultiply(type, context, true);
}
} // namespace GHAL3D
