// CGen4CSALUInstructionConvert.cpp: the Align1 EU code of the channel-serial ALU instruction:
// the dispatch of Convert by opcode, the emission rules every converter shares, and the
// converters of moves of immediates, type conversions, the simple unary and binary
// operations (with a register or an immediate second operand), the selects, the
// multiply-adds and dot products through the accumulator, the full integer multiply, the
// roundings that set the increment flag and the gradients. The math-box messages and the arc
// sequences are in CGen4CSALUInstructionMath.cpp.
//
// The shared rules (CGen4CSALUAlign1Emission):
//   - execution control: eight channels, in the second half when SecondHalf is set; sixteen
//     channels as one compressed instruction; mask control NoMask, else NoCMask, else normal;
//     any other execution size gives 2 with nothing emitted;
//   - the result is predicated (flag register 0 or 1 of flag source 0, the inverse) when the
//     instruction is, and saturated when destination 0 is;
//   - destination 0 in general registers is one instruction; in message registers it is one
//     compressed instruction when the two halves' registers are adjacent, else one
//     eight-channel instruction per half, the second (compression 1) reading the second
//     register of every source that is not a replicated scalar;
//   - a register source reads its first register from its component (an element of the
//     type; the encoder places it in bytes) with the default region, or <0;1,0> as a replicated
//     scalar, with its negate and absolute marks; an immediate is written as stored;
//   - the previous-value move: a predicated instruction whose destination's previous value
//     (its first appended register source) lies in another register first copies it,
//     unpredicated, into the destination;
//   - each instruction is appended only when the previous append succeeded; the result is
//     the last append's.
// Before anything is emitted a converter checks what it needs (an Align1 encoder, a stream,
// eight or sixteen channels, a flag source when predicated) and answers 2 without it.
//
// Registers: a LIR register r is GRF GetPhysicalRegister(r) from dword
// GetPhysicalSubRegister(r), given to the encoder as an element index of the operand's type.
#include <initializer_list>

#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kAccumulator = EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR;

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

// One converter's building of EU instructions for one channel-serial ALU instruction.
class CGen4CSALUAlign1Emission
{
public:
    typedef CGen4EUInstructionEncoder_Align1 CAlign1;

    CGen4CSALUAlign1Emission(const CGen4CSALUInstruction& in, CGen4CodeGeneratorContext& context)
        : m_In(in), m_Context(context), m_Encoder(context.Align1Encoder())
    {
    }

    // The result is predicated whatever the predicated flag says (the selects).
    void AlwaysPredicate() { m_AlwaysPredicate = true; }
    bool Predicated() const { return m_AlwaysPredicate || m_In.IsPredicateInstruction(); }

    // Whether the converter may emit: an Align1 encoder, a stream, eight or sixteen channels,
    // and a flag source when the result is predicated.
    bool Ready() const
    {
        const unsigned int n = m_Channels;
        if (m_Encoder == nullptr || m_Context.GetStream() == nullptr || (n != 8 && n != 16))
        {
            return false;
        }
        return !Predicated() || m_In.GetNumFlagSources() > 0;
    }
    bool Succeeded() const { return (m_Result & 1) != 0; }
    RETVAL Result() const { return m_Result; }
    bool Wide() const { return m_Channels == 16; }
    // The channel count the sequence runs at, when it is not the execution size (the full
    // multiply takes it from its destination's register count).
    void SetChannels(unsigned int n) { m_Channels = n; }
    CAlign1& Encoder() { return *m_Encoder; }

    // Init, opcode, execution size, compression and mask controls: the instruction's own
    // (half < 0), or the eight channels of half 0 or 1 of a split sixteen-channel result.
    CAlign1& Begin(EU_OPCODE opcode, int half = -1)
    {
        CAlign1& e = *m_Encoder;
        e.Init();
        e.SetOpCode(opcode);
        if (half >= 0)
        {
            e.SetExecutionSize(8);
            e.SetCompressionControl(half == 0 ? EU_COMPRESSION_CONTROL_NONE
                                              : EU_COMPRESSION_CONTROL_SECHALF);
        }
        else if (Wide())
        {
            e.SetExecutionSize(16);
            e.SetCompressionControl(EU_COMPRESSION_CONTROL_COMPRESSED);
        }
        else
        {
            e.SetExecutionSize(8);
            e.SetCompressionControl(m_In.GetSecondHalf() ? EU_COMPRESSION_CONTROL_SECHALF
                                                         : EU_COMPRESSION_CONTROL_NONE);
        }
        e.SetMaskControl(m_In.GetNoMask()    ? EU_MASK_CONTROL_NOMASK
                         : m_In.GetNoCMask() ? EU_MASK_CONTROL_NOCMASK
                                             : EU_MASK_CONTROL_NORMAL);
        return e;
    }

    // The predicate of flag source 0 when the result is predicated.
    void Predicate()
    {
        if (!Predicated())
        {
            return;
        }
        m_Encoder->SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
        m_Encoder->SetPredicateInverse(m_In.GetPredicateInverse());
        const unsigned int flag = m_In.GetFlagSource(0);
        m_Encoder->SetFlagRegisterNumber(flag <= 1 ? flag : 0);
    }

    // LIR register r (plus `component` elements) in the general file.
    void DstGrf(unsigned int r, EU_REGISTER_TYPE type)
    {
        m_Encoder->SetDst(EU_REGISTER_FILE_GRF, m_Context.GetPhysicalRegister(r),
                          m_Context.GetPhysicalSubRegister(r) * 4 / ElementBytes(type), type);
    }
    void SrcGrf(unsigned int slot, unsigned int r, unsigned int component, bool scalar,
                EU_REGISTER_TYPE type)
    {
        m_Encoder->SetSrc(slot, EU_REGISTER_FILE_GRF, m_Context.GetPhysicalRegister(r),
                          m_Context.GetPhysicalSubRegister(r) * 4 / ElementBytes(type) +
                              component,
                          type);
        if (scalar)
        {
            m_Encoder->SetSrcRegion(slot, 0, 1, 0);
        }
    }
    // Register source i in slot `slot`, its second register in the second half of a split
    // result unless it is a replicated scalar, with its modifiers (`modifiers` false: none).
    void Src(unsigned int slot, unsigned int i, EU_REGISTER_TYPE type, bool modifiers = true)
    {
        const bool scalar = m_In.GetReplicateSourceScalar(i);
        const unsigned int advance = m_Half == 1 && !scalar && m_In.GetSourceRegSize(i) > 1 ? 1 : 0;
        SrcGrf(slot, m_In.GetRegSource(i, advance), m_In.GetSourceComponent(i), scalar, type);
        if (modifiers)
        {
            m_Encoder->SetSrcNegate(slot, m_In.GetSourceNegate(i));
            m_Encoder->SetSrcAbsolute(slot, m_In.GetSourceAbsolute(i));
        }
    }
    // Register source i read from `offset` elements past its component with the region
    // given (a replicated scalar: its own element with the scalar region), its second
    // register in the second half of a split result unless it is a replicated scalar.
    void SrcView(unsigned int slot, unsigned int i, EU_REGISTER_TYPE type, unsigned int offset,
                 unsigned int verticalStride, unsigned int width, unsigned int horizontalStride)
    {
        const bool scalar = m_In.GetReplicateSourceScalar(i);
        const unsigned int advance = m_Half == 1 && !scalar && m_In.GetSourceRegSize(i) > 1 ? 1 : 0;
        SrcGrf(slot, m_In.GetRegSource(i, advance),
               m_In.GetSourceComponent(i) + (scalar ? 0 : offset), scalar, type);
        if (!scalar)
        {
            m_Encoder->SetSrcRegion(slot, verticalStride, width, horizontalStride);
        }
    }
    void SrcImmediate(unsigned int slot, unsigned int k, EU_REGISTER_TYPE type)
    {
        m_Encoder->SetSrcImmediate(slot, static_cast<unsigned int>(m_In.GetImmSourceValue(k)),
                                   type);
    }

    // Accumulator 0, or accumulator 1 (the accumulator's second half) in the second half of
    // a split result.
    unsigned int Accumulator() const { return kAccumulator + (m_Half == 1 ? 1 : 0); }
    void DstAccumulator(EU_REGISTER_TYPE type)
    {
        m_Encoder->SetDst(EU_REGISTER_FILE_ARF, kAccumulator, 0, type);
    }
    void SrcAccumulator(unsigned int slot, EU_REGISTER_TYPE type)
    {
        m_Encoder->SetSrc(slot, EU_REGISTER_FILE_ARF, Accumulator(), 0, type);
    }
    // The result's destination in general registers, or message register 0 or 1 (half 0 or
    // 1 of a split result), then its predicate and saturate.
    void DstResult(EU_REGISTER_TYPE type, int half = -1)
    {
        if (!m_In.GetUseMrfAsDestination())
        {
            DstGrf(m_In.GetRegDestination(0, 0), type);
        }
        else
        {
            m_Encoder->SetDst(EU_REGISTER_FILE_MRF, m_In.GetRawMrfRegDestination(half == 1 ? 1 : 0),
                              0, type);
        }
        Predicate();
        m_Encoder->SetDstSaturate(m_In.GetDestinationSaturate(0));
    }
    // Whether the result goes out as one instruction: general registers, or adjacent
    // message registers at sixteen channels.
    bool WholeResult() const
    {
        return !m_In.GetUseMrfAsDestination() ||
               (Wide() && m_In.GetRawMrfRegDestination(1) == m_In.GetRawMrfRegDestination(0) + 1);
    }
    void SetHalf(int half) { m_Half = half < 0 ? 0 : half; }

    RETVAL Emit()
    {
        if (Succeeded())
        {
            m_Result = m_Context.AddInstruction(m_Encoder->GetInstructionPointer());
        }
        return m_Result;
    }

    // The copy of destination 0's previous value (the first appended register source) into
    // its register when it lies elsewhere, before a predicated result; nothing for an
    // unpredicated instruction or one without an appended register source.
    // Register destination `destination` pairs with appended source `destination` (the full
    // multiply has one per destination); a missing one gives no move.
    RETVAL PreviousValueMove(EU_REGISTER_TYPE type, unsigned int destination = 0)
    {
        if (!m_In.IsPredicateInstruction() || m_In.GetNumPredicateRegSources() <= destination ||
            m_In.GetNumRegDestinations() <= destination || !Succeeded())
        {
            return m_Result;
        }
        const unsigned int source =
            m_In.GetNumRegSources() - m_In.GetNumPredicateRegSources() + destination;
        if (m_In.GetSourceRegSize(source) == 0 || m_In.GetDestinationRegSize(destination) == 0 ||
            m_In.GetRegSource(source, 0) == m_In.GetRegDestination(destination, 0))
        {
            return m_Result;
        }
        Begin(EU_OPCODE_MOV);
        DstGrf(m_In.GetRegDestination(destination, 0), type);
        SrcGrf(0, m_In.GetRegSource(source, 0), m_In.GetSourceComponent(source),
               m_In.GetReplicateSourceScalar(source), type);
        return Emit();
    }

    // The result: op into destination 0 (general or message registers, split in halves
    // where the message registers are not adjacent), predicated and saturated, its sources
    // set by the callback for the current half.
    template <class Sources> RETVAL Result(EU_OPCODE op, EU_REGISTER_TYPE type, Sources sources)
    {
        if (!m_In.GetUseMrfAsDestination())
        {
            Begin(op);
            DstGrf(m_In.GetRegDestination(0, 0), type);
            return Finish(type, sources);
        }
        const unsigned int m0 = m_In.GetRawMrfRegDestination(0);
        const unsigned int m1 = m_In.GetRawMrfRegDestination(1);
        if (!Wide() || m1 == m0 + 1)
        {
            Begin(op);
            m_Encoder->SetDst(EU_REGISTER_FILE_MRF, m0, 0, type);
            return Finish(type, sources);
        }
        for (int half = 0; half < 2 && Succeeded(); ++half)
        {
            m_Half = half;
            Begin(op, half);
            m_Encoder->SetDst(EU_REGISTER_FILE_MRF, half == 0 ? m0 : m1, 0, type);
            Finish(type, sources);
        }
        m_Half = 0;
        return m_Result;
    }

private:
    template <class Sources> RETVAL Finish(EU_REGISTER_TYPE, Sources& sources)
    {
        Predicate();
        m_Encoder->SetDstSaturate(m_In.GetDestinationSaturate(0));
        sources(*this);
        return Emit();
    }

    const CGen4CSALUInstruction& m_In;
    CGen4CodeGeneratorContext& m_Context;
    CAlign1* m_Encoder;
    RETVAL m_Result = 1;
    unsigned int m_Channels = m_In.GetExecutionSize();
    int m_Half = 0;
    bool m_AlwaysPredicate = false;
};

namespace
{
typedef CGen4CSALUAlign1Emission CEmission;

// The previous-value move of the given type when `previous`, then the result.
template <class Sources>
RETVAL EmitResult(const CGen4CSALUInstruction& in, CGen4CodeGeneratorContext& context,
                  EU_OPCODE op, EU_REGISTER_TYPE type, bool previous, EU_REGISTER_TYPE previousType,
                  Sources sources)
{
    CEmission e(in, context);
    if (!e.Ready())
    {
        return 2;
    }
    if (previous && (e.PreviousValueMove(previousType) & 1) == 0)
    {
        return e.Result();
    }
    return e.Result(op, type, sources);
}
} // namespace

RETVAL CGen4CSALUInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    typedef EU_REGISTER_TYPE T;
    constexpr T UD = EU_REGISTER_TYPE_UD;
    constexpr T D = EU_REGISTER_TYPE_D;
    constexpr T F = EU_REGISTER_TYPE_F;
    // clang-format off
    switch (static_cast<unsigned int>(m_Opcode))
    {
    case 0: return Convert_MOV_I(context);
    case 1: return ConvertConversionInstruction(D, F, context);
    case 2: return ConvertConversionInstruction(F, D, context);
    case 3: return ConvertConversionInstruction(UD, F, context);
    case 4: return ConvertConversionInstruction(F, UD, context);
    case 5: return ConvertSimpleUnaryInstruction(EU_OPCODE_MOV, D, context);
    case 6: return ConvertSimpleUnaryInstruction(EU_OPCODE_MOV, F, context);
    case 7: return ConvertMathboxUnaryInstruction(EU_MATHBOX_FUNCTION_COS, context);
    case 8: return ConvertMathboxUnaryInstruction(EU_MATHBOX_FUNCTION_EXP, context);
    case 9: return ConvertSimpleUnaryInstruction(EU_OPCODE_FRC, F, context);
    case 10: return ConvertMathboxUnaryInstruction(EU_MATHBOX_FUNCTION_LOG, context);
    case 11: return ConvertMathboxUnaryInstruction(EU_MATHBOX_FUNCTION_INV, context);
    case 12: case 14: case 15: return ConvertFRNDInstruction(context);
    case 13: return ConvertSimpleUnaryInstruction(EU_OPCODE_RNDD, F, context);
    case 16: return ConvertMathboxUnaryInstruction(EU_MATHBOX_FUNCTION_RSQ, context);
    case 17: return ConvertMathboxUnaryInstruction(EU_MATHBOX_FUNCTION_SIN, context);
    case 18: return Convert_FACOS(context);
    case 19: return Convert_FATAN(context);
    case 20: return ConvertMathboxUnaryInstruction(EU_MATHBOX_FUNCTION_SQRT, context);
    case 21: return Convert_GRADIENT_X(context);
    case 22: return Convert_GRADIENT_Y(context);
    case 23: return ConvertSimpleUnaryInstruction(EU_OPCODE_NOT, UD, context);
    case 28: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_ADD, F, context);
    case 29: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_MUL, F, context);
    case 32: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_AND, UD, context);
    case 33: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_OR, UD, context);
    case 34: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_XOR, UD, context);
    case 35: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_ADD, D, context);
    case 36: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_MUL, D, context);
    case 37: return ConvertSimpleBinaryInstructionImm(EU_OPCODE_MUL, UD, context);
    case 53: return ConvertSimpleBinaryInstruction(EU_OPCODE_AND, UD, context);
    case 54: return ConvertSimpleBinaryInstruction(EU_OPCODE_OR, UD, context);
    case 55: return ConvertSimpleBinaryInstruction(EU_OPCODE_ASR, D, context);
    case 56: return ConvertSimpleBinaryInstruction(EU_OPCODE_SHL, UD, context);
    case 57: return ConvertSimpleBinaryInstruction(EU_OPCODE_SHR, UD, context);
    case 58: return ConvertSimpleBinaryInstruction(EU_OPCODE_XOR, UD, context);
    case 59: return ConvertSimpleBinaryInstruction(EU_OPCODE_ADD, F, context);
    case 60: return ConvertSimpleBinaryInstruction(EU_OPCODE_MUL, F, context);
    case 61: return ConvertMathboxBinaryInstruction(EU_MATHBOX_FUNCTION_POW, F, context);
    case 62: return ConvertSimpleBinaryInstruction(EU_OPCODE_ADD, D, context);
    case 63: return Convert_INTMUL(D, context);
    case 64: return Convert_INTMUL(UD, context);
    case 65: return ConvertMathboxBinaryInstruction(EU_MATHBOX_FUNCTION_INT_DIV_QUOTIENT, D, context);
    case 66: return ConvertMathboxBinaryInstruction(EU_MATHBOX_FUNCTION_INT_DIV_REMAINDER, D, context);
    case 67: return ConvertMathboxBinaryInstruction(EU_MATHBOX_FUNCTION_INT_DIV_QUOTIENT, UD, context);
    case 68: return ConvertMathboxBinaryInstruction(EU_MATHBOX_FUNCTION_INT_DIV_REMAINDER, UD, context);
    case 70: return Convert_MAD_II(F, context);
    case 71: return Convert_MAD_II(D, context);
    case 72: return Convert_MAD_II(UD, context);
    case 73: return Convert_MAD_IR(F, context);
    case 74: return Convert_MAD_RI(F, context);
    case 75: return Convert_MAD_IR(D, context);
    case 77: return Convert_MAD_IR(UD, context);
    case 79: return Convert_SEL_I(F, context);
    case 80: return Convert_SEL_I(D, context);
    case 81: return Convert_SEL_I(UD, context);
    // 91 is the three-source multiply-add's code, passed on and never emitted.
    case 82: return ConvertSimpleTernaryFloatInstruction(static_cast<EU_OPCODE>(91), context);
    case 83: return Convert_MAD(D, context);
    case 84: return Convert_MAD_32(D, context);
    case 85: return Convert_MAD(UD, context);
    case 86: return Convert_FDPx(3, context);
    case 87: return Convert_FDPx(4, context);
    case 88: return Convert_SEL(F, context);
    case 89: return Convert_SEL(D, context);
    case 90: return Convert_SEL(UD, context);
    // 76, 78, the values of other classes and those above 90 are never converted.
    default: return 2;
    }
    // clang-format on
}

RETVAL CGen4CSALUInstruction::Convert_MOV_I(CGen4CodeGeneratorContext& context) const
{
    const EU_REGISTER_TYPE type =
        GetDestinationSaturate(0) ? EU_REGISTER_TYPE_F : EU_REGISTER_TYPE_UD;
    return EmitResult(*this, context, EU_OPCODE_MOV, type, true, EU_REGISTER_TYPE_F,
                      [&](CEmission& e) { e.SrcImmediate(0, 0, type); });
}

RETVAL CGen4CSALUInstruction::ConvertConversionInstruction(EU_REGISTER_TYPE destinationType,
                                                           EU_REGISTER_TYPE sourceType,
                                                           CGen4CodeGeneratorContext& context) const
{
    return EmitResult(*this, context, EU_OPCODE_MOV, destinationType, true, destinationType,
                      [&](CEmission& e) { e.Src(0, 0, sourceType); });
}

RETVAL CGen4CSALUInstruction::ConvertSimpleUnaryInstruction(EU_OPCODE op, EU_REGISTER_TYPE type,
                                                            CGen4CodeGeneratorContext& context) const
{
    return EmitResult(*this, context, op, type, true, type,
                      [&](CEmission& e) { e.Src(0, 0, type); });
}

RETVAL CGen4CSALUInstruction::ConvertSimpleBinaryInstruction(EU_OPCODE op, EU_REGISTER_TYPE type,
                                                             CGen4CodeGeneratorContext& context) const
{
    return EmitResult(*this, context, op, type, true, EU_REGISTER_TYPE_F,
                      [&](CEmission& e)
                      {
                          e.Src(0, 0, type);
                          e.Src(1, 1, type);
                      });
}

RETVAL CGen4CSALUInstruction::ConvertSimpleBinaryInstructionImm(
    EU_OPCODE op, EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const
{
    return EmitResult(*this, context, op, type, false, type,
                      [&](CEmission& e)
                      {
                          e.Src(0, 0, type);
                          e.SrcImmediate(1, 0, type);
                      });
}
// The selects: one sel, predicated on flag source 0 even when the instruction is not, in the
// result's destination form, with no previous-value move.
RETVAL CGen4CSALUInstruction::Convert_SEL(EU_REGISTER_TYPE type,
                                          CGen4CodeGeneratorContext& context) const
{
    CEmission e(*this, context);
    e.AlwaysPredicate();
    if (!e.Ready())
    {
        return 2;
    }
    return e.Result(EU_OPCODE_SEL, type,
                    [&](CEmission& x)
                    {
                        x.Src(0, 0, type);
                        x.Src(1, 1, type);
                    });
}

RETVAL CGen4CSALUInstruction::Convert_SEL_I(EU_REGISTER_TYPE type,
                                            CGen4CodeGeneratorContext& context) const
{
    // A saturated select clamps a float, whatever the type passed.
    const EU_REGISTER_TYPE t = GetDestinationSaturate(0) ? EU_REGISTER_TYPE_F : type;
    CEmission e(*this, context);
    e.AlwaysPredicate();
    if (!e.Ready())
    {
        return 2;
    }
    return e.Result(EU_OPCODE_SEL, t,
                    [&](CEmission& x)
                    {
                        x.Src(0, 0, t);
                        x.SrcImmediate(1, 0, t);
                    });
}
namespace
{
// The multiply-adds through the accumulator: the previous-value move of the type when
// `previous`; the product in the accumulator (one instruction of the instruction's own
// execution control, unpredicated, unsaturated, its factors set by the first callback; for
// integers, when `high`, the mach beside it, which leaves the product's low half in acc0);
// then the add of the addend the second callback sets into the result's destination form,
// from acc0 (acc1 in a split result's second half).
template <class Factors, class Addend>
RETVAL EmitMultiplyAdd(const CGen4CSALUInstruction& in, CGen4CodeGeneratorContext& context,
                       EU_REGISTER_TYPE type, bool previous, bool high, Factors factors,
                       Addend addend)
{
    CEmission e(in, context);
    if (!e.Ready())
    {
        return 2;
    }
    if (previous && (e.PreviousValueMove(type) & 1) == 0)
    {
        return e.Result();
    }
    const bool integer = type == EU_REGISTER_TYPE_D || type == EU_REGISTER_TYPE_UD;
    for (const EU_OPCODE op : {EU_OPCODE_MUL, EU_OPCODE_MACH})
    {
        if (op == EU_OPCODE_MACH && !(integer && high))
        {
            break;
        }
        e.Begin(op);
        e.DstAccumulator(type);
        factors(e);
        if ((e.Emit() & 1) == 0)
        {
            return e.Result();
        }
    }
    return e.Result(EU_OPCODE_ADD, type,
                    [&](CEmission& x)
                    {
                        x.SrcAccumulator(0, type);
                        addend(x);
                    });
}
} // namespace

RETVAL CGen4CSALUInstruction::Convert_MAD_II(EU_REGISTER_TYPE type,
                                             CGen4CodeGeneratorContext& context) const
{
    return EmitMultiplyAdd(
        *this, context, type, false, true,
        [&](CEmission& x)
        {
            x.Src(0, 0, type);
            x.SrcImmediate(1, 0, type);
        },
        [&](CEmission& x) { x.SrcImmediate(1, 1, type); });
}

RETVAL CGen4CSALUInstruction::Convert_MAD_IR(EU_REGISTER_TYPE type,
                                             CGen4CodeGeneratorContext& context) const
{
    return EmitMultiplyAdd(
        *this, context, type, false, true,
        [&](CEmission& x)
        {
            x.Src(0, 0, type);
            x.SrcImmediate(1, 0, type);
        },
        [&](CEmission& x) { x.Src(1, 1, type); });
}

RETVAL CGen4CSALUInstruction::ConvertSimpleTernaryFloatInstruction(
    EU_OPCODE, CGen4CodeGeneratorContext& context) const
{
    // The same two-instruction sequence on every family: no three-source instruction.
    constexpr EU_REGISTER_TYPE F = EU_REGISTER_TYPE_F;
    return EmitMultiplyAdd(
        *this, context, F, true, false,
        [&](CEmission& x)
        {
            x.Src(0, 0, F);
            x.Src(1, 1, F);
        },
        [&](CEmission& x) { x.Src(1, 2, F); });
}

RETVAL CGen4CSALUInstruction::Convert_MAD(EU_REGISTER_TYPE type,
                                          CGen4CodeGeneratorContext& context) const
{
    return EmitMultiplyAdd(
        *this, context, type, true, true,
        [&](CEmission& x)
        {
            x.Src(0, 0, type);
            x.Src(1, 1, type);
        },
        [&](CEmission& x) { x.Src(1, 2, type); });
}

RETVAL CGen4CSALUInstruction::Convert_MAD_RI(EU_REGISTER_TYPE type,
                                             CGen4CodeGeneratorContext& context) const
{
    return EmitMultiplyAdd(
        *this, context, type, true, true,
        [&](CEmission& x)
        {
            x.Src(0, 0, type);
            x.Src(1, 1, type);
        },
        [&](CEmission& x) { x.SrcImmediate(1, 0, type); });
}

RETVAL CGen4CSALUInstruction::Convert_MAD_32(EU_REGISTER_TYPE type,
                                             CGen4CodeGeneratorContext& context) const
{
    // Source 0 is read as the low word of each of its dwords (of the dword of its component
    // when it is a replicated scalar), so the product is a word times a dword and no mach is
    // needed. Predicate and saturate are honoured as in the other multiply-adds: written
    // without them, the result would overwrite the channels the predicate leaves alone.
    const EU_REGISTER_TYPE words =
        type == EU_REGISTER_TYPE_UD ? EU_REGISTER_TYPE_UW : EU_REGISTER_TYPE_W;
    return EmitMultiplyAdd(
        *this, context, type, true, false,
        [&](CEmission& x)
        {
            const bool scalar = GetReplicateSourceScalar(0);
            x.SrcGrf(0, GetRegSource(0, 0), 2 * GetSourceComponent(0), scalar, words);
            if (!scalar)
            {
                x.Encoder().SetSrcRegion(0, 8, 8, 2);
            }
            x.Encoder().SetSrcNegate(0, GetSourceNegate(0));
            x.Encoder().SetSrcAbsolute(0, GetSourceAbsolute(0));
            x.Src(1, 1, type);
        },
        [&](CEmission& x) { x.Src(1, 2, type); });
}

RETVAL CGen4CSALUInstruction::Convert_FDPx(unsigned int components,
                                           CGen4CodeGeneratorContext& context) const
{
    constexpr EU_REGISTER_TYPE F = EU_REGISTER_TYPE_F;
    CEmission e(*this, context);
    if (!e.Ready() || (components != 3 && components != 4) ||
        GetNumRegSources() - GetNumPredicateRegSources() < 2 * components)
    {
        return 2;
    }
    if ((e.PreviousValueMove(F) & 1) == 0)
    {
        return e.Result();
    }
    // The products accumulate in acc0; the last one is written to the destination when it
    // is one instruction, else to acc0 too and moved out in halves.
    const bool whole = e.WholeResult();
    for (unsigned int i = 0; i < components; ++i)
    {
        e.Begin(i == 0 ? EU_OPCODE_MUL : EU_OPCODE_MAC);
        if (i + 1 == components && whole)
        {
            e.DstResult(F);
        }
        else
        {
            e.DstAccumulator(F);
        }
        e.Src(0, 2 * i, F);
        e.Src(1, 2 * i + 1, F);
        if ((e.Emit() & 1) == 0)
        {
            return e.Result();
        }
    }
    if (whole)
    {
        return e.Result();
    }
    for (int half = 0; half < (e.Wide() ? 2 : 1) && e.Succeeded(); ++half)
    {
        e.Begin(EU_OPCODE_MOV, e.Wide() ? half : -1);
        e.SetHalf(half);
        e.DstResult(F, half);
        e.SrcAccumulator(0, F);
        e.Emit();
    }
    e.SetHalf(0);
    return e.Result();
}

RETVAL CGen4CSALUInstruction::ConvertFRNDInstruction(CGen4CodeGeneratorContext& context) const
{
    EU_OPCODE op = EU_OPCODE_NOP;
    switch (static_cast<unsigned int>(m_Opcode))
    {
    case GEN4_CSIL_OPCODE_FRNDE:
        op = EU_OPCODE_RNDE;
        break;
    case GEN4_CSIL_OPCODE_FRNDU:
        op = EU_OPCODE_RNDU;
        break;
    case GEN4_CSIL_OPCODE_FRNDZ:
        op = EU_OPCODE_RNDZ;
        break;
    default:
        return 2;
    }
    // The increment flag is written through the instruction's one flag-register field, which
    // a predicate would need too: a predicated rounding cannot be written and is refused.
    if (IsPredicateInstruction() || GetNumFlagDestinations() == 0)
    {
        return 2;
    }
    constexpr EU_REGISTER_TYPE F = EU_REGISTER_TYPE_F;
    const unsigned int flag = GetFlagDestination(0);
    return EmitResult(*this, context, op, F, false, F,
                      [&](CEmission& x)
                      {
                          x.Encoder().SetConditionalModifier(EU_CONDITIONAL_MODIFIER_R);
                          x.Encoder().SetFlagRegisterNumber(flag <= 1 ? flag : 0);
                          x.Src(0, 0, F);
                      });
}

namespace
{
// The coarse difference of each 2x2 block: one add of two <4;4,0> views of source 0 (one
// channel of each group of four repeated over the group), `first` the element of the view
// added and 0 the one subtracted; a replicated scalar is read with the scalar region in
// both, so a uniform value has no difference.
RETVAL EmitGradient(const CGen4CSALUInstruction& in, CGen4CodeGeneratorContext& context,
                    unsigned int element, bool negateFirst)
{
    constexpr EU_REGISTER_TYPE F = EU_REGISTER_TYPE_F;
    const bool negate = in.GetSourceNegate(0);
    const bool absolute = in.GetSourceAbsolute(0);
    return EmitResult(in, context, EU_OPCODE_ADD, F, true, F,
                      [&](CEmission& x)
                      {
                          x.SrcView(0, 0, F, element, 4, 4, 0);
                          x.SrcView(1, 0, F, 0, 4, 4, 0);
                          x.Encoder().SetSrcNegate(0, negateFirst ? !negate : negate);
                          x.Encoder().SetSrcNegate(1, negateFirst ? negate : !negate);
                          x.Encoder().SetSrcAbsolute(0, absolute);
                          x.Encoder().SetSrcAbsolute(1, absolute);
                      });
}
} // namespace

// Channel 1 less channel 0 of each block.
RETVAL CGen4CSALUInstruction::Convert_GRADIENT_X(CGen4CodeGeneratorContext& context) const
{
    return EmitGradient(*this, context, 1, false);
}

// Channel 0 less channel 2 of each block.
RETVAL CGen4CSALUInstruction::Convert_GRADIENT_Y(CGen4CodeGeneratorContext& context) const
{
    return EmitGradient(*this, context, 2, true);
}

RETVAL CGen4CSALUInstruction::Convert_INTMUL(EU_REGISTER_TYPE type,
                                             CGen4CodeGeneratorContext& context) const
{
    // The channel count comes from the destinations' register count, and both results go to
    // general registers: the high half by the mach, the low half from the accumulator.
    const unsigned int size = GetNumRegDestinations() == 2 ? GetDestinationRegSize(0) : 0;
    if (size != 1 && size != 2)
    {
        return 2;
    }
    CEmission e(*this, context);
    e.SetChannels(8 * size);
    if (!e.Ready())
    {
        return 2;
    }
    if ((e.PreviousValueMove(type, 0) & 1) == 0 || (e.PreviousValueMove(type, 1) & 1) == 0)
    {
        return e.Result();
    }
    e.Begin(EU_OPCODE_MUL);
    e.Predicate();
    e.DstAccumulator(type);
    e.Src(0, 0, type);
    e.Src(1, 1, type);
    if ((e.Emit() & 1) == 0)
    {
        return e.Result();
    }
    e.Begin(EU_OPCODE_MACH);
    const unsigned int family = context.Platform().CoreFamily;
    if (family == 8 || family == 9)
    {
        e.Encoder().SetAccWrControl(static_cast<G6HDL::EU_ACCWR_CONTROL>(1));
    }
    e.Predicate();
    e.Encoder().SetDstSaturate(GetDestinationSaturate(0));
    e.DstGrf(GetRegDestination(0, 0), type);
    e.Src(0, 0, type);
    e.Src(1, 1, type);
    if ((e.Emit() & 1) == 0)
    {
        return e.Result();
    }
    e.Begin(EU_OPCODE_MOV);
    e.Predicate();
    e.Encoder().SetDstSaturate(GetDestinationSaturate(1));
    e.DstGrf(GetRegDestination(1, 0), type);
    e.SrcAccumulator(0, type);
    return e.Emit();
}
} // namespace GHAL3D
