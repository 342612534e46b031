// CGen4CPALUInstructionFolding.cpp: constant folding of the channel-parallel ALU instruction:
// the entry (slot 51), the recording of moves of immediates, the unary and binary folds and
// the propagation of one known operand of a binary operation.
//
// The folds run on SSA form, one walk of the blocks with one register-immediate map: a move of
// an immediate records the value of every channel it writes, and an instruction whose value
// sources are known in every channel it writes is evaluated on the host and replaced by a
// move of the result. With one known operand the instruction becomes its immediate form, or a
// register move when the operand is an identity. Cost per instruction: at most four sources
// of four channels looked up, a fixed loop over four channels, no allocation but the
// replacement.
#include "G4HDL/EUValueHelpers.h"
#include "GHAL3D/gen4/lir/passes/CGen4RegImmedMap.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUFoldingSources.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/LIRFoldingArithmetic.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace CPALUFolding
{
// Looks up every value source of the instruction in the channels of `mask`, reading each as `type`
// with its own absolute and negate modifiers. A source counts as known only when all those
// channels resolve. If a lookup fails, its result is returned at once with `sources` half filled,
// so callers test bit 0 of the result before they use it.
RETVAL Read(const CGen4CPALUInstruction& in, uint32_t mask, unsigned int type,
            const CGen4RegImmedMap* map, SSources& sources)
{
    sources = SSources();
    const unsigned int values = in.GetNumRegSources() - in.GetNumPredicateRegSources();
    sources.count = values < SSources::kMax ? values : SSources::kMax;
    for (unsigned int s = 0; s < sources.count; ++s)
    {
        // A replicated source stays unknown but is still counted in `count`. That keeps knownCount
        // below count, so an instruction with such a source is never evaluated in full.
        if (in.GetReplicateSourceScalar(s) || in.GetReplicateSourceVector(s))
        {
            continue;
        }
        bool known = true;
        const uint32_t swizzle = in.GetRegSourceSwizzle(s).m_value;
        for (unsigned int c = 0; c < 4 && known; ++c)
        {
            // An unwritten channel can't block the fold: its value stays 0 and nothing reads it.
            if (((mask >> c) & 1) == 0)
            {
                continue;
            }
            // The swizzle holds two bits per destination channel. With swizzle 0xE4 and c = 2,
            // (0xE4 >> 4) & 3 is 2, and the table turns that index into an EU_CHANNEL.
            const EU_CHANNEL channel =
                static_cast<EU_CHANNEL>(g_cConvertSwizzle[(swizzle >> (2 * c)) & 3]);
            bool found = false;
            unsigned int value = 0;
            const RETVAL result =
                in.FindImmediate(s, channel, static_cast<EU_REGISTER_TYPE>(type),
                                 in.GetSourceAbsolute(s), in.GetSourceNegate(s), map, found, value);
            if ((result & 1) == 0)
            {
                return result;
            }
            known = found;
            sources.values[s][c] = found ? value : 0;
        }
        // The loop stops at the first miss, so channels found before it are cleared here. With x
        // and y found and z missing, x and y go back to 0 and an unknown source never shows
        // partial values.
        if (!known)
        {
            for (unsigned int c = 0; c < 4; ++c)
            {
                sources.values[s][c] = 0;
            }
        }
        sources.known[s] = known;
        sources.knownCount += known ? 1 : 0;
    }
    return 1;
}

// Picks the move that can hold the results: one 32-bit immediate when the written channels agree,
// else a packed vector when the results are floats that fit it. If neither fits it returns 1 with
// `out` null, so `built` is what tells the caller that no form was found. It is set before the
// insertion and so stays true even if that fails.
RETVAL Replace(const CGen4CPALUInstruction& in, CGen4LIRInstruction*& out, uint32_t mask,
               const uint32_t* r, unsigned int d, bool floatResult, bool& built)
{
    out = nullptr;
    built = false;
    uint32_t uniform = 0;
    if (LIRFolding::Uniform(mask, r, uniform))
    {
        built = true;
        return in.insertMovI(out, uniform, d);
    }
    uint32_t packed = 0;
    // The packed form holds one small float per channel, so integer results must not take it.
    // Integer results 1 and 2 in x and y therefore give no move at all.
    if (floatResult && LIRFolding::PackVectorFloat(mask, r, packed))
    {
        built = true;
        return in.insertVFMovI(out, packed, d);
    }
    return 1;
}
} // namespace CPALUFolding

namespace
{
constexpr unsigned int kUD = EU_REGISTER_TYPE_UD;
constexpr unsigned int kD = EU_REGISTER_TYPE_D;
constexpr unsigned int kF = EU_REGISTER_TYPE_F;
// Marks an opcode without a source type; the binary fold stops on it before it looks anything up.
constexpr unsigned int kNoType = ~0u;

// These opcodes have two results, the high half in destination 0 and the low half in destination
// 1. The folds compute only the low half, which is why BinaryDestination treats them apart.
bool IsFullMultiply(unsigned int op)
{
    return op == GEN4_CPIL_OPCODE_INTMUL_I || op == GEN4_CPIL_OPCODE_UINTMUL_I ||
           op == GEN4_CPIL_OPCODE_INTMUL || op == GEN4_CPIL_OPCODE_UINTMUL;
}

// The binary opcodes that propagate one known operand.
bool Propagates(unsigned int op)
{
    // Each of these operations is commutative, so the known operand may become the immediate
    // whichever side it came from. The shifts and FPOW depend on operand order and must stay out
    // of the list.
    switch (op)
    {
    case GEN4_CPIL_OPCODE_AND:
    case GEN4_CPIL_OPCODE_OR:
    case GEN4_CPIL_OPCODE_XOR:
    case GEN4_CPIL_OPCODE_FADD:
    case GEN4_CPIL_OPCODE_FMUL:
    case GEN4_CPIL_OPCODE_ADD:
    case GEN4_CPIL_OPCODE_INTMUL:
    case GEN4_CPIL_OPCODE_UINTMUL:
        return true;
    default:
        return false;
    }
}

// Gives the type under which Read looks up the sources of a binary opcode. The cases are plain
// opcode numbers and must stay in step with the GEN4_CPIL_OPCODE values; a number not listed is
// simply not folded.
unsigned int BinaryType(unsigned int op)
{
    switch (op)
    {
    case 35:
    case 37:
    case 40:
    case 41:
    case 42:
    case 47:
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
    case 61:
        return kUD;
    case 34:
    case 36:
    case 56:
    case 60:
        return kD;
    case 28:
    case 30:
    case 53:
    case 54:
    case 55:
        return kF;
    default:
        return kNoType;
    }
}

// The destination a binary fold writes: 0, or for the full multiplies 1 (the low half) when
// nothing reads the high half in destination 0. false when the fold must stop.
bool BinaryDestination(const CGen4CPALUInstruction& in, const CGen4SSAMappingTable* ssa,
                       unsigned int& d)
{
    d = 0;
    if (!IsFullMultiply(in.GetOpcode()))
    {
        return in.GetNumRegDestinations() != 0;
    }
    // Without the table nothing says that the high half is unread.
    if (ssa == nullptr || in.GetNumRegDestinations() < 2 || in.GetDestinationRegSize(0) == 0 ||
        ssa->GetRegUseInstMapping(in.GetRegDestination(0, 0), 0) != nullptr)
    {
        return false;
    }
    // Destination 0 gets no value from the replacement, which is acceptable only because the test
    // above found no reader for it.
    d = 1;
    return true;
}

// Evaluates a unary opcode on one channel: false when the opcode is not folded or the value
// is outside its domain.
bool Unary(unsigned int op, uint32_t v, uint32_t& r)
{
    const bool nan = LIRFolding::IsNaN(v);
    // True for both zeros and for negative numbers, but not for a NaN, whose sign bit says nothing
    // about its domain. 0xBF800000 (-1.0) is rejected by FLOG2 and FSQRT, while a NaN is still
    // evaluated.
    const bool nonPositive = !nan && (LIRFolding::IsZero(v) || (v & 0x80000000u) != 0);
    switch (op)
    {
    case GEN4_CPIL_OPCODE_MOV:
    case GEN4_CPIL_OPCODE_FMOV:
        r = v;
        return true;
    case GEN4_CPIL_OPCODE_FEXP2:
        r = LIRFolding::FloatExp2(v);
        return true;
    case GEN4_CPIL_OPCODE_FFRC:
        r = LIRFolding::FloatFraction(v);
        return true;
    case GEN4_CPIL_OPCODE_FLOG2:
        if (nonPositive)
        {
            return false;
        }
        r = LIRFolding::FloatLog2(v);
        return true;
    case GEN4_CPIL_OPCODE_FRCP:
        // The reciprocal is 1.0 divided by v, with no domain test: a zero operand is divided as
        // well.
        r = LIRFolding::FloatDivide(0x3F800000u, v);
        return true;
    case GEN4_CPIL_OPCODE_FACOS:
        // Clearing the sign bit leaves the magnitude, and float magnitudes order like their bit
        // patterns. -2.0 (0xC0000000) becomes 0x40000000, above 1.0, and is not folded; 1.0 and
        // -1.0 are.
        if (!nan && (v & 0x7FFFFFFFu) > 0x3F800000u)
        {
            return false;
        }
        r = LIRFolding::FloatArcCosine(v);
        return true;
    case GEN4_CPIL_OPCODE_FATAN:
        r = LIRFolding::FloatArcTangent(v);
        return true;
    case GEN4_CPIL_OPCODE_FSQRT:
        // This also turns away zero, so a square root of 0 stays an instruction.
        if (nonPositive)
        {
            return false;
        }
        r = LIRFolding::FloatSquareRoot(v);
        return true;
    case GEN4_CPIL_OPCODE_NOT:
        r = ~v;
        return true;
    default:
        return false;
    }
}

// The type under which the source is looked up, not that of the result. MOV is read as D and FMOV
// as F, although Unary passes the bits of both through unchanged.
unsigned int UnaryType(unsigned int op)
{
    switch (op)
    {
    case GEN4_CPIL_OPCODE_ITOF:
    case GEN4_CPIL_OPCODE_MOV:
        return kD;
    case GEN4_CPIL_OPCODE_UTOF:
    case GEN4_CPIL_OPCODE_NOT:
        return kUD;
    default:
        return kF;
    }
}

// Tells Replace whether the results may be packed as small floats. The range test relies on the
// enumerators from FEXP2 to FATAN being contiguous and all giving floats, so check it when adding
// an opcode between them. MOV is left out, so it is replaced only when its written channels hold
// one value.
bool UnaryFloatResult(unsigned int op)
{
    return op == GEN4_CPIL_OPCODE_FMOV ||
           (op >= GEN4_CPIL_OPCODE_FEXP2 && op <= GEN4_CPIL_OPCODE_FATAN) ||
           op == GEN4_CPIL_OPCODE_FSQRT;
}

// Evaluates a binary opcode on one channel: false when it is not folded.
bool Binary(unsigned int op, uint32_t a, uint32_t b, uint32_t& r)
{
    switch (op)
    {
    case GEN4_CPIL_OPCODE_FADD_I:
    case GEN4_CPIL_OPCODE_FADD:
        r = LIRFolding::FloatAdd(a, b);
        return true;
    case GEN4_CPIL_OPCODE_FMUL_I:
    case GEN4_CPIL_OPCODE_FMUL:
        r = LIRFolding::FloatMultiply(a, b);
        return true;
    case GEN4_CPIL_OPCODE_ADD_I:
    case GEN4_CPIL_OPCODE_ADD:
        // Unsigned arithmetic wraps modulo 2^32: 0xFFFFFFFF + 2 gives 1.
        r = a + b;
        return true;
    case GEN4_CPIL_OPCODE_INTMUL_I:
    case GEN4_CPIL_OPCODE_INTMUL:
    case GEN4_CPIL_OPCODE_UINTMUL_I:
    case GEN4_CPIL_OPCODE_UINTMUL:
        // The low 32 bits of a product are the same for signed and unsigned operands, so the four
        // opcodes share one case: 0xFFFFFFFF times 2 gives 0xFFFFFFFE either way.
        r = LIRFolding::MultiplyLow(a, b);
        return true;
    case GEN4_CPIL_OPCODE_OR_I:
    case GEN4_CPIL_OPCODE_OR:
        r = a | b;
        return true;
    case GEN4_CPIL_OPCODE_AND_I:
    case GEN4_CPIL_OPCODE_AND:
        r = a & b;
        return true;
    case GEN4_CPIL_OPCODE_XOR_I:
    case GEN4_CPIL_OPCODE_XOR:
        r = a ^ b;
        return true;
    case GEN4_CPIL_OPCODE_ASR:
        r = LIRFolding::ShiftRightArithmetic(a, b);
        return true;
    case GEN4_CPIL_OPCODE_SHL:
        r = LIRFolding::ShiftLeft(a, b);
        return true;
    case GEN4_CPIL_OPCODE_SHR:
        r = LIRFolding::ShiftRightLogical(a, b);
        return true;
    case GEN4_CPIL_OPCODE_FPOW:
        r = LIRFolding::FloatPower(a, b);
        return true;
    default:
        return false; // UADD_I
    }
}

// The binary counterpart of UnaryFloatResult: only these results may go into a packed move.
bool BinaryFloatResult(unsigned int op)
{
    return op == GEN4_CPIL_OPCODE_FADD_I || op == GEN4_CPIL_OPCODE_FMUL_I ||
           op == GEN4_CPIL_OPCODE_FADD || op == GEN4_CPIL_OPCODE_FMUL ||
           op == GEN4_CPIL_OPCODE_FPOW;
}
} // namespace

// Dispatches on the arity class. Class 0 only records values in the map and leaves `out` null, so
// a move must be visited before the instructions that read it. A result of 1 with a null `out`
// means the instruction stays as it is; an unexpected class answers 2, which fails the bit 0 test.
RETVAL CGen4CPALUInstruction::ConstantFolding(CGen4LIRInstruction*& out, CGen4SSAMappingTable* ssa,
                                              CGen4RegImmedMap* map)
{
    out = nullptr;
    switch (m_ArityClass)
    {
    case 0:
        return m_Opcode == GEN4_CPIL_OPCODE_MOV_I ? ConstantFoldingMOV_I(map)
                                                  : ConstantFoldingVFMOV_I(map);
    case 1:
        return ConstantFoldingUnarySIMD(out, map);
    case 2:
        return ConstantFoldingBinarySIMD(out, ssa, map);
    case 3:
        return ConstantFoldingTernarySIMD(out, map);
    case 4:
        return 1;
    default:
        return 2;
    }
}

namespace
{
// The recording shared by the two moves: value(d, c) is what channel c of destination d holds.
template <class Value>
RETVAL RecordMove(const CGen4CPALUInstruction& in, CGen4RegImmedMap* map, Value value)
{
    // A predicated move may leave channels with their earlier contents, so its immediate is not
    // certain to be their value. The counts must match because `d` indexes both the destinations
    // and the immediates.
    if (map == nullptr || in.IsPredicateInstruction() ||
        in.GetNumRegDestinations() != in.GetNumImmSources())
    {
        return 1;
    }
    for (unsigned int d = 0; d < in.GetNumRegDestinations(); ++d)
    {
        // Saturation can make the stored value differ from the immediate. All destinations are
        // checked before the first one is recorded, so a saturated one leaves the map untouched.
        if (in.GetDestinationSaturate(d))
        {
            return 1;
        }
    }
    for (unsigned int d = 0; d < in.GetNumRegDestinations(); ++d)
    {
        const uint32_t mask = in.GetRegDestinationWriteMask(d).m_value;
        // Every register of a destination receives the same channel values. With two registers and
        // mask 0x5, four entries are recorded: x and z of each.
        for (unsigned int j = 0; j < in.GetDestinationRegSize(d); ++j)
        {
            for (unsigned int c = 0; c < 4; ++c)
            {
                if (((mask >> c) & 1) == 0)
                {
                    continue;
                }
                const RETVAL result = map->SetRegisterChannelImmedMapping(
                    in.GetRegDestination(d, j), static_cast<EU_CHANNEL>(c), value(d, c));
                if ((result & 1) == 0)
                {
                    return result;
                }
            }
        }
    }
    return 1;
}
} // namespace

RETVAL CGen4CPALUInstruction::ConstantFoldingMOV_I(CGen4RegImmedMap* map) const
{
    return RecordMove(*this, map,
                      [this](unsigned int d, unsigned int) { return GetImmSourceValue(d); });
}

RETVAL CGen4CPALUInstruction::ConstantFoldingVFMOV_I(CGen4RegImmedMap* map) const
{
    return RecordMove(*this, map,
                      [this](unsigned int d, unsigned int c)
                      {
                          // Channel c takes byte c, with x in the lowest: for 0x44332211, channel
                          // y unpacks 0x22. The map gets the single-precision bits of the result,
                          // so later folds read it just as they read the value of a plain move.
                          const uint32_t packed = GetImmSourceValue(d);
                          float value = 0.0f;
                          UnpackRestrictedf(value,
                                            static_cast<unsigned char>((packed >> (8 * c)) & 0xFF));
                          return LIRFolding::Bits(value);
                      });
}

RETVAL CGen4CPALUInstruction::ConstantFoldingUnarySIMD(CGen4LIRInstruction*& out,
                                                       CGen4RegImmedMap* map) const
{
    out = nullptr;
    if (GetNumRegDestinations() == 0)
    {
        return 1;
    }
    const uint32_t mask = GetRegDestinationWriteMask(0).m_value & 0xF;
    if (mask == 0)
    {
        return 1;
    }
    CPALUFolding::SSources sources;
    const RETVAL read = CPALUFolding::Read(*this, mask, UnaryType(m_Opcode), map, sources);
    // Returns either the failed lookup or a success with `out` still null, which leaves the
    // instruction alone.
    if ((read & 1) == 0 || sources.count == 0 || !sources.known[0])
    {
        return read;
    }
    uint32_t r[4] = {0, 0, 0, 0};
    for (unsigned int c = 0; c < 4; ++c)
    {
        // One channel outside the domain cancels the whole fold. For FLOG2 of 4.0 in x and -1.0 in
        // y, x is evaluated, y is refused and nothing has been inserted yet.
        if (((mask >> c) & 1) != 0 && !Unary(m_Opcode, sources.values[0][c], r[c]))
        {
            return 1;
        }
    }
    bool built = false;
    return CPALUFolding::Replace(*this, out, mask, r, 0, UnaryFloatResult(m_Opcode), built);
}

// With all sources known it evaluates each written channel and asks Replace for a move; with only
// some known it hands the constant to ConstantPropagationBinarySIMD. The same helper is the
// fallback when all the results are known but fit no move. `ssa` matters only for the full
// multiplies.
RETVAL CGen4CPALUInstruction::ConstantFoldingBinarySIMD(CGen4LIRInstruction*& out,
                                                        CGen4SSAMappingTable* ssa,
                                                        CGen4RegImmedMap* map) const
{
    out = nullptr;
    unsigned int d = 0;
    const unsigned int type = BinaryType(m_Opcode);
    if (m_Opcode > GEN4_CPIL_OPCODE_UINTMUL || type == kNoType || !BinaryDestination(*this, ssa, d))
    {
        return 1;
    }
    const uint32_t mask = GetRegDestinationWriteMask(d).m_value & 0xF;
    if (mask == 0)
    {
        return 1;
    }
    CPALUFolding::SSources sources;
    const RETVAL read = CPALUFolding::Read(*this, mask, type, map, sources);
    if ((read & 1) == 0 || sources.knownCount == 0 || sources.count == 0)
    {
        return read;
    }
    if (sources.knownCount < sources.count)
    {
        if (!Propagates(m_Opcode) || sources.count < 2)
        {
            return 1;
        }
        // Exactly one of two sources is known here, so the other index is 1 - known: if source 0
        // is the constant, source 1 stays a register.
        const unsigned int known = sources.known[0] ? 0 : 1;
        return ConstantPropagationBinarySIMD(out, 1 - known, known, sources.values[known], ssa);
    }
    uint32_t r[4] = {0, 0, 0, 0};
    for (unsigned int c = 0; c < 4; ++c)
    {
        if (((mask >> c) & 1) == 0)
        {
            continue;
        }
        // An instruction with one register source takes its second operand from its immediate,
        // which is the same for all channels.
        const uint32_t b = sources.count >= 2
                               ? sources.values[1][c]
                               : (GetNumImmSources() != 0 ? GetImmSourceValue(0) : 0);
        if (!Binary(m_Opcode, sources.values[0][c], b, r[c]))
        {
            return 1;
        }
    }
    bool built = false;
    const RETVAL replaced =
        CPALUFolding::Replace(*this, out, mask, r, d, BinaryFloatResult(m_Opcode), built);
    // AND of {1, 2} with {3, 3} gives {1, 2}, which fits neither move. The constant 3 is uniform,
    // though, so the code below can still build an AND of source 0 with the immediate 3.
    if (built || !Propagates(m_Opcode) || sources.count < 2)
    {
        return replaced;
    }
    // Neither move fits: one operand as an immediate, source 1 first. The second try runs
    // whenever the first built nothing, and its result is the fold's.
    const RETVAL first = ConstantPropagationBinarySIMD(out, 0, 1, sources.values[1], ssa);
    if (out != nullptr)
    {
        return first;
    }
    return ConstantPropagationBinarySIMD(out, 1, 0, sources.values[0], ssa);
}

// Rewrites the operation around one constant operand, given per channel in `immValues`, while
// `regSource` stays a register. The special cases come first, then the immediate form for a
// uniform constant, then the packed form. If none applies it returns 1 with `out` null.
RETVAL CGen4CPALUInstruction::ConstantPropagationBinarySIMD(CGen4LIRInstruction*& out,
                                                            unsigned int regSource,
                                                            unsigned int immSource,
                                                            const unsigned int* immValues,
                                                            CGen4SSAMappingTable* ssa) const
{
    (void)immSource; // the values stand for it
    out = nullptr;
    unsigned int d = 0;
    if (!Propagates(m_Opcode) || immValues == nullptr || !BinaryDestination(*this, ssa, d))
    {
        return 1;
    }
    const uint32_t mask = GetRegDestinationWriteMask(d).m_value & 0xF;
    uint32_t u = 0;
    const bool uniform = LIRFolding::Uniform(mask, immValues, u);
    if (uniform && m_Opcode == GEN4_CPIL_OPCODE_FADD && LIRFolding::IsZero(u))
    {
        return insertRegMov(out, regSource, false);
    }
    if (uniform && m_Opcode == GEN4_CPIL_OPCODE_FMUL)
    {
        // x * 0 = +0 for every x, infinities and NaNs included: a deliberate rule.
        if (LIRFolding::IsZero(u))
        {
            return insertMovI(out, 0, 0);
        }
        // Multiplying by 1.0 becomes a plain register move and by -1.0 a move with the negate
        // argument set.
        if (u == 0x3F800000u || u == 0xBF800000u)
        {
            return insertRegMov(out, regSource, u == 0xBF800000u);
        }
    }
    if (uniform)
    {
        // GetImmOpcode changes `form` in place from the register opcode to its immediate one.
        // Passing `d` keeps a full multiply writing its low half to destination 1.
        GEN4_CPIL_OPCODE form = m_Opcode;
        GetImmOpcode(form);
        return insertAluImm(out, regSource, 0, u, true, false, form, d);
    }
    uint32_t packed = 0;
    // Reached when the written channels need different constants, such as 2.0 in x and 0.5 in y.
    // Only the float add and multiply have a packed form here, and neither is a full multiply, so
    // their destination is 0.
    if ((m_Opcode == GEN4_CPIL_OPCODE_FADD || m_Opcode == GEN4_CPIL_OPCODE_FMUL) &&
        LIRFolding::PackVectorFloat(mask, immValues, packed))
    {
        return insertAluImm(out, regSource, 0, packed, true, false,
                            m_Opcode == GEN4_CPIL_OPCODE_FADD ? GEN4_CPIL_OPCODE_VFADD_I
                                                              : GEN4_CPIL_OPCODE_VFMUL_I,
                            0);
    }
    return 1;
}
} // namespace GHAL3D
