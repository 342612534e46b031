// CGen4CSALUInstructionFolding.cpp: constant folding of the channel-serial ALU instruction:
// the entry (slot 51), the recording of moves of immediates, the trivial sum of a value and
// its negation, the unary, binary and multiply-add folds, and the two builders of the
// immediate forms they rewrite into.
//
// One value of a channel-serial register is the same in every channel, so a source is known
// when the register-immediate map holds a value for its first register. An operation whose
// register sources are all known is evaluated on the host and replaced by a move of the
// result; with some sources known it becomes a cheaper form. The evaluation is the shared
// folding arithmetic, which has no host undefined behaviour for any input. The folded
// instruction is never changed; a predicated one is never rewritten into a form that cannot
// carry its predicate.
#include "GHAL3D/gen4/lir/passes/CGen4RegImmedMap.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/LIRFoldingArithmetic.h"

#include <algorithm>

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kNoType = ~0u;
constexpr uint32_t kPlusZero = 0x00000000u;
constexpr uint32_t kOne = 0x3F800000u;
constexpr uint32_t kMinusOne = 0xBF800000u;

using LIRFolding::IsNaN;
using LIRFolding::IsZero;

bool IsNegative(uint32_t v)
{
    return (v & 0x80000000u) != 0 && !IsNaN(v);
}

// Zero, negative or minus infinity: outside the domain of the logarithm and the roots.
bool OutsideRootDomain(uint32_t v)
{
    return IsZero(v) || IsNegative(v);
}

bool IsOneOrMinusOne(uint32_t v)
{
    return v == kOne || v == kMinusOne;
}

// The forms that have no flag source and so cannot carry a predicate.
bool LacksFlagSource(unsigned int op)
{
    return (op >= GEN4_CSIL_OPCODE_FADD_I && op <= GEN4_CSIL_OPCODE_UMUL_I) ||
           (op >= GEN4_CSIL_OPCODE_FMAD_II && op <= GEN4_CSIL_OPCODE_UMAD_RI);
}

// The float saturation of a recorded move, as the EU writes it: above 1.0 gives 1.0; below
// 0.0 (minus infinity included), -0.0 and every NaN give +0.0.
uint32_t Saturate(uint32_t v)
{
    const float f = LIRFolding::AsFloat(v);
    if (f > 1.0f)
    {
        return kOne;
    }
    return f > 0.0f ? v : kPlusZero;
}

unsigned int BinaryLookupType(unsigned int op)
{
    switch (op)
    {
    case GEN4_CSIL_OPCODE_FADD_I:
    case GEN4_CSIL_OPCODE_FADD:
    case GEN4_CSIL_OPCODE_FMUL_I:
    case GEN4_CSIL_OPCODE_FMUL:
    case GEN4_CSIL_OPCODE_FPOW:
    case GEN4_CSIL_OPCODE_FSEL:
        return EU_REGISTER_TYPE_F;
    case GEN4_CSIL_OPCODE_ADD_I:
    case GEN4_CSIL_OPCODE_ADD:
    case GEN4_CSIL_OPCODE_MUL_I:
    case GEN4_CSIL_OPCODE_INTMUL:
    case GEN4_CSIL_OPCODE_IDIV:
    case GEN4_CSIL_OPCODE_IREM:
        return EU_REGISTER_TYPE_D;
    case GEN4_CSIL_OPCODE_AND_I:
    case GEN4_CSIL_OPCODE_AND:
    case GEN4_CSIL_OPCODE_OR_I:
    case GEN4_CSIL_OPCODE_OR:
    case GEN4_CSIL_OPCODE_XOR_I:
    case GEN4_CSIL_OPCODE_XOR:
    case GEN4_CSIL_OPCODE_UMUL_I:
    case GEN4_CSIL_OPCODE_ASR:
    case GEN4_CSIL_OPCODE_SHL:
    case GEN4_CSIL_OPCODE_SHR:
    case GEN4_CSIL_OPCODE_UINTMUL:
    case GEN4_CSIL_OPCODE_UDIV:
    case GEN4_CSIL_OPCODE_UREM:
        return EU_REGISTER_TYPE_UD;
    default:
        return kNoType;
    }
}

unsigned int UnaryLookupType(unsigned int op)
{
    switch (op)
    {
    case GEN4_CSIL_OPCODE_ITOF:
    case GEN4_CSIL_OPCODE_MOV:
        return EU_REGISTER_TYPE_D;
    case GEN4_CSIL_OPCODE_UTOF:
    case GEN4_CSIL_OPCODE_NOT:
        return EU_REGISTER_TYPE_UD;
    default:
        return EU_REGISTER_TYPE_F;
    }
}

// The known values of the register sources (at most three are looked at by the folds).
struct SKnown
{
    static constexpr unsigned int kMax = 3;
    bool found[kMax] = {};
    unsigned int value[kMax] = {};
    unsigned int count = 0; // register sources looked up
    unsigned int known = 0;
};

RETVAL LookUp(const CGen4CSALUInstruction& in, unsigned int type, const CGen4RegImmedMap* map,
              SKnown& k)
{
    k = SKnown();
    k.count = std::min(in.GetNumRegSources(), SKnown::kMax);
    for (unsigned int i = 0; i < k.count; ++i)
    {
        const RETVAL result =
            in.FindImmediate(i, static_cast<EU_REGISTER_TYPE>(type), in.GetSourceAbsolute(i),
                             in.GetSourceNegate(i), map, k.found[i], k.value[i]);
        if ((result & 1) == 0)
        {
            return result;
        }
        k.known += k.found[i] ? 1 : 0;
    }
    return 1;
}

// Register source s of `from` into register source t of `to`: its registers, absolute mark,
// negate mark (flipped when `negate`), and replicated scalar with its component and size.
void CopySource(const CGen4CSALUInstruction& from, unsigned int s, CGen4CSALUInstruction& to,
                unsigned int t, bool negate)
{
    const unsigned int registers = std::min(from.GetSourceRegSize(s), to.GetSourceRegSize(t));
    for (unsigned int k = 0; k < registers; ++k)
    {
        to.SetRegSource(t, k, from.GetRegSource(s, k));
    }
    to.SetSourceAbsolute(t, from.GetSourceAbsolute(s));
    to.SetSourceNegate(t, from.GetSourceNegate(s) != negate);
    if (from.GetReplicateSourceScalar(s))
    {
        to.SetReplicateSourceScalar(t, true);
        to.SetSourceComponent(t, from.GetSourceComponent(s));
        to.SetSourceRegSize(t, registers);
    }
}

// What every rewrite carries over from the folded instruction: the registers and saturate
// of destination d, the flag sources the new form has, the inverse, flags, scalar and
// reduction state.
void CarryOver(const CGen4CSALUInstruction& from, unsigned int d, CGen4CSALUInstruction& to)
{
    const unsigned int registers =
        std::min(from.GetDestinationRegSize(d), to.GetDestinationRegSize(0));
    for (unsigned int k = 0; k < registers; ++k)
    {
        to.SetRegDestination(0, k, from.GetRegDestination(d, k));
    }
    to.SetDestinationSaturate(0, d <= 1 && from.GetDestinationSaturate(d));
    for (unsigned int i = 0; i < std::min(from.GetNumFlagSources(), to.GetNumFlagSources()); ++i)
    {
        to.SetFlagSource(i, from.GetFlagSource(i));
    }
    to.SetPredicateInverse(from.GetPredicateInverse());
    to.SetFlags(from.GetFlags());
    to.SetScalar(from.GetScalar());
    to.SetSimdReducible(from.GetSimdReducible());
}
} // namespace

RETVAL CGen4CSALUInstruction::ConstantFolding(CGen4LIRInstruction*& out, CGen4SSAMappingTable* ssa,
                                              CGen4RegImmedMap* map)
{
    out = nullptr;
    const unsigned int arity = GetArityClass();
    // A predicated operation without a flag source has no predicate a replacement could
    // carry: it stays as it is.
    if (arity >= 1 && arity <= 3 && m_Predicated != 0 && GetNumFlagSources() == 0)
    {
        return 1;
    }
    switch (arity)
    {
    case 0:
        return ConstantFoldingMOV_I(map);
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

RETVAL CGen4CSALUInstruction::ConstantFoldingMOV_I(CGen4RegImmedMap* map) const
{
    if (m_Predicated != 0 || GetNumRegDestinations() != GetNumImmSources() ||
        GetNumRegDestinations() == 0 || map == nullptr)
    {
        return 1;
    }
    RETVAL result = 1;
    for (unsigned int d = 0; d < GetNumRegDestinations(); ++d)
    {
        uint32_t v = GetImmSourceValue(d);
        if (d <= 1 && GetDestinationSaturate(d))
        {
            v = Saturate(v);
        }
        for (unsigned int j = 0; j < GetDestinationRegSize(d); ++j)
        {
            result = map->SetRegisterImmedMapping(GetRegDestination(d, j), v);
            if ((result & 1) == 0)
            {
                return result;
            }
        }
    }
    return result;
}

RETVAL CGen4CSALUInstruction::CheckTrivialALUOps(CGen4LIRInstruction*& out) const
{
    out = nullptr;
    if (GetNumRegSources() != 2 || GetNumImmSources() != 0 ||
        m_Opcode != GEN4_CSIL_OPCODE_FADD || m_Predicated != 0 ||
        GetSourceRegSize(0) != GetSourceRegSize(1))
    {
        return 1;
    }
    for (unsigned int k = 0; k < GetSourceRegSize(0); ++k)
    {
        if (GetRegSource(0, k) != GetRegSource(1, k))
        {
            return 1;
        }
    }
    if (GetReplicateSourceScalar(0) != GetReplicateSourceScalar(1) ||
        (GetReplicateSourceScalar(0) && GetSourceComponent(0) != GetSourceComponent(1)) ||
        GetSourceAbsolute(0) != GetSourceAbsolute(1) || GetSourceNegate(0) == GetSourceNegate(1))
    {
        return 1;
    }
    // x + (-x) is taken to be +0.0 for every x, infinities and NaN included.
    return insertMovI(out, kPlusZero, 0, GetDestinationRegSize(0), GetExecutionSize());
}

RETVAL CGen4CSALUInstruction::ConstantFoldingUnarySIMD(CGen4LIRInstruction*& out,
                                                       CGen4RegImmedMap* map) const
{
    out = nullptr;
    if (GetNumPredicateRegSources() != 0 || m_Opcode > GEN4_CSIL_OPCODE_NOT ||
        GetNumRegSources() == 0)
    {
        return 1;
    }
    SKnown k;
    const RETVAL looked = LookUp(*this, UnaryLookupType(m_Opcode), map, k);
    if ((looked & 1) == 0)
    {
        return looked;
    }
    if (k.known != k.count)
    {
        return 1;
    }
    const uint32_t x = k.value[0];
    uint32_t r = 0;
    switch (m_Opcode)
    {
    case GEN4_CSIL_OPCODE_FTOI:
    case GEN4_CSIL_OPCODE_FTOU:
        r = LIRFolding::FloatToInteger(x);
        break;
    case GEN4_CSIL_OPCODE_ITOF:
        r = LIRFolding::Bits(static_cast<float>(static_cast<int32_t>(x)));
        break;
    case GEN4_CSIL_OPCODE_UTOF:
        r = LIRFolding::Bits(static_cast<float>(x));
        break;
    case GEN4_CSIL_OPCODE_MOV:
    case GEN4_CSIL_OPCODE_FMOV:
        r = x;
        break;
    case GEN4_CSIL_OPCODE_FCOS:
        r = LIRFolding::FloatCosine(x);
        break;
    case GEN4_CSIL_OPCODE_FEXP2:
        r = LIRFolding::FloatExp2(x);
        break;
    case GEN4_CSIL_OPCODE_FFRC:
        r = LIRFolding::FloatFraction(x);
        break;
    case GEN4_CSIL_OPCODE_FLOG2:
        if (OutsideRootDomain(x))
        {
            return 1;
        }
        r = LIRFolding::FloatLog2(x);
        break;
    case GEN4_CSIL_OPCODE_FRCP:
        r = LIRFolding::FloatDivide(kOne, x);
        break;
    case GEN4_CSIL_OPCODE_FRNDD:
        r = LIRFolding::FloatFloor(x);
        break;
    case GEN4_CSIL_OPCODE_FRNDU:
        r = LIRFolding::FloatCeiling(x);
        break;
    case GEN4_CSIL_OPCODE_FRNDZ:
        r = (IsNegative(x) || IsNaN(x)) && !IsZero(x) ? LIRFolding::FloatCeiling(x)
                                                       : LIRFolding::FloatFloor(x);
        break;
    case GEN4_CSIL_OPCODE_FRSQ:
        if (OutsideRootDomain(x))
        {
            return 1;
        }
        r = LIRFolding::FloatDivide(kOne, LIRFolding::FloatSquareRoot(x));
        break;
    case GEN4_CSIL_OPCODE_FSIN:
        r = LIRFolding::FloatSine(x);
        break;
    case GEN4_CSIL_OPCODE_FACOS:
        if (!IsNaN(x) && (x & 0x7FFFFFFFu) > kOne)
        {
            return 1;
        }
        r = LIRFolding::FloatArcCosine(x);
        break;
    case GEN4_CSIL_OPCODE_FATAN:
        r = LIRFolding::FloatArcTangent(x);
        break;
    case GEN4_CSIL_OPCODE_FSQRT:
        if (OutsideRootDomain(x))
        {
            return 1;
        }
        r = LIRFolding::FloatSquareRoot(x);
        break;
    case GEN4_CSIL_OPCODE_NOT:
        r = ~x;
        break;
    default: // the rounding to even and the gradients are left to the EU
        return 1;
    }
    if (m_Opcode == GEN4_CSIL_OPCODE_FACOS || m_Opcode == GEN4_CSIL_OPCODE_FATAN)
    {
        // The destination also holds the sequence's scratch registers: the move writes only
        // the registers of the value.
        const unsigned int n = GetSourceRegSize(0);
        return insertMovI(out, r, 0, n, 8 * n);
    }
    return insertMovI(out, r, 0, GetDestinationRegSize(0), GetExecutionSize());
}

namespace
{
uint32_t EvaluateBinary(unsigned int op, uint32_t a, uint32_t b)
{
    switch (op)
    {
    case GEN4_CSIL_OPCODE_FADD_I:
    case GEN4_CSIL_OPCODE_FADD:
        return LIRFolding::FloatAdd(a, b);
    case GEN4_CSIL_OPCODE_FMUL_I:
    case GEN4_CSIL_OPCODE_FMUL:
        return LIRFolding::FloatMultiply(a, b);
    case GEN4_CSIL_OPCODE_FPOW:
        return LIRFolding::FloatPower(a, b);
    case GEN4_CSIL_OPCODE_AND_I:
    case GEN4_CSIL_OPCODE_AND:
        return a & b;
    case GEN4_CSIL_OPCODE_OR_I:
    case GEN4_CSIL_OPCODE_OR:
        return a | b;
    case GEN4_CSIL_OPCODE_XOR_I:
    case GEN4_CSIL_OPCODE_XOR:
        return a ^ b;
    case GEN4_CSIL_OPCODE_ADD_I:
    case GEN4_CSIL_OPCODE_ADD:
        return a + b; // unsigned: wraps modulo 2^32
    case GEN4_CSIL_OPCODE_MUL_I:
    case GEN4_CSIL_OPCODE_UMUL_I:
    case GEN4_CSIL_OPCODE_INTMUL:
    case GEN4_CSIL_OPCODE_UINTMUL:
        return LIRFolding::MultiplyLow(a, b);
    case GEN4_CSIL_OPCODE_ASR:
        return LIRFolding::ShiftRightArithmetic(a, b);
    case GEN4_CSIL_OPCODE_SHL:
        return LIRFolding::ShiftLeft(a, b);
    case GEN4_CSIL_OPCODE_SHR:
        return LIRFolding::ShiftRightLogical(a, b);
    // Source 0 is the divisor, source 1 the dividend.
    case GEN4_CSIL_OPCODE_IDIV:
        return LIRFolding::SignedDivide(b, a);
    case GEN4_CSIL_OPCODE_IREM:
        return LIRFolding::SignedRemainder(b, a);
    case GEN4_CSIL_OPCODE_UDIV:
        return LIRFolding::UnsignedDivide(b, a);
    default: // UREM
        return LIRFolding::UnsignedRemainder(b, a);
    }
}

bool IsFullMultiply(unsigned int op)
{
    return op == GEN4_CSIL_OPCODE_INTMUL || op == GEN4_CSIL_OPCODE_UINTMUL;
}
} // namespace

RETVAL CGen4CSALUInstruction::ConstantFoldingBinarySIMD(CGen4LIRInstruction*& out,
                                                        CGen4SSAMappingTable* ssa,
                                                        CGen4RegImmedMap* map) const
{
    out = nullptr;
    const unsigned int type = BinaryLookupType(m_Opcode);
    if (GetNumPredicateRegSources() != 0 || type == kNoType)
    {
        return 1;
    }
    SKnown k;
    const RETVAL looked = LookUp(*this, type, map, k);
    if ((looked & 1) == 0)
    {
        return looked;
    }
    if (k.count == 0 || k.known == 0)
    {
        return CheckTrivialALUOps(out);
    }
    // The full multiply folds its low half (destination 1) only when nothing reads its high
    // half (destination 0); without a table that cannot be told, and it stays.
    const bool full = IsFullMultiply(m_Opcode);
    if (full && (ssa == nullptr || GetNumRegDestinations() < 2 ||
                 ssa->GetRegUseInstMapping(GetRegDestination(0, 0), 0) != nullptr))
    {
        return 1;
    }
    const unsigned int d = full ? 1 : 0;
    if (k.known == k.count)
    {
        if (m_Opcode == GEN4_CSIL_OPCODE_FSEL)
        {
            return 1;
        }
        const uint32_t a = k.value[0];
        const uint32_t b = k.count >= 2 ? k.value[1] : GetImmSourceValue(0);
        return insertMovI(out, EvaluateBinary(m_Opcode, a, b), d, GetDestinationRegSize(d),
                          GetExecutionSize());
    }
    // Exactly one of the two register sources is known.
    const unsigned int u = k.found[0] ? 1 : 0;
    const uint32_t known = k.value[1 - u];
    switch (m_Opcode)
    {
    case GEN4_CSIL_OPCODE_ASR:
    case GEN4_CSIL_OPCODE_SHL:
    case GEN4_CSIL_OPCODE_SHR:
    case GEN4_CSIL_OPCODE_FPOW:
    case GEN4_CSIL_OPCODE_IDIV:
    case GEN4_CSIL_OPCODE_IREM:
    case GEN4_CSIL_OPCODE_UDIV:
    case GEN4_CSIL_OPCODE_UREM:
        return 1;
    case GEN4_CSIL_OPCODE_FSEL:
        if (u != 0)
        {
            return 1;
        }
        break;
    case GEN4_CSIL_OPCODE_FADD:
        if (IsZero(known))
        {
            return insertRegMov(out, u, false);
        }
        break;
    case GEN4_CSIL_OPCODE_FMUL:
        // x * 0 is taken to be +0.0 whatever the sign of the zero and the value of x.
        if (IsZero(known))
        {
            return insertMovI(out, kPlusZero, 0, GetDestinationRegSize(0), GetExecutionSize());
        }
        if (IsOneOrMinusOne(known))
        {
            return insertRegMov(out, u, known == kMinusOne);
        }
        break;
    default:
        break;
    }
    GEN4_CSIL_OPCODE immediateForm = m_Opcode;
    const RETVAL formed = GetImmOpcode(immediateForm);
    if ((formed & 1) == 0)
    {
        return 1;
    }
    return insertAluImm(out, u, 0, known, true, false, immediateForm, d);
}

RETVAL CGen4CSALUInstruction::ConstantFoldingTernarySIMD(CGen4LIRInstruction*& out,
                                                         CGen4RegImmedMap* map) const
{
    out = nullptr;
    if (GetNumPredicateRegSources() != 0)
    {
        return 1;
    }
    SKnown k;
    const RETVAL looked = LookUp(*this, EU_REGISTER_TYPE_F, map, k);
    if ((looked & 1) == 0)
    {
        return looked;
    }
    // Each operand of A x B + C: a register source (its index) or an immediate (its value).
    struct SOperand
    {
        bool isRegister;
        unsigned int index;
        bool known;
        uint32_t value;
    };
    const auto Reg = [&k](unsigned int i) {
        return SOperand{true, i, i < k.count && k.found[i], i < k.count ? k.value[i] : 0};
    };
    const auto Imm = [this](unsigned int i) {
        return SOperand{false, i, true, GetImmSourceValue(i)};
    };
    SOperand A{}, B{}, C{};
    switch (m_Opcode)
    {
    case GEN4_CSIL_OPCODE_FMAD_II:
        A = Reg(0), B = Imm(0), C = Imm(1);
        break;
    case GEN4_CSIL_OPCODE_FMAD_IR:
        A = Reg(0), B = Imm(0), C = Reg(1);
        break;
    case GEN4_CSIL_OPCODE_FMAD_RI:
        A = Reg(0), B = Reg(1), C = Imm(0);
        break;
    case GEN4_CSIL_OPCODE_FMAD:
        A = Reg(0), B = Reg(1), C = Reg(2);
        break;
    default:
        return 1;
    }
    const uint32_t dSize = GetDestinationRegSize(0);
    if (A.known && B.known && C.known)
    {
        return insertMovI(out, LIRFolding::FloatMultiplyAdd(A.value, B.value, C.value), 0, dSize,
                          GetExecutionSize());
    }
    if (A.known && B.known)
    {
        // x * 0 + c is taken to be c.
        if (IsZero(A.value) || IsZero(B.value))
        {
            return insertRegMov(out, C.index, false);
        }
        return insertAluImm(out, C.index, 0, LIRFolding::FloatMultiply(A.value, B.value), true,
                            false, GEN4_CSIL_OPCODE_FADD_I, 0);
    }
    const bool oneKnown = A.known || B.known;
    const uint32_t kv = A.known ? A.value : B.value;
    const unsigned int x = A.known ? B.index : A.index;
    if (oneKnown && C.known)
    {
        if (IsOneOrMinusOne(kv))
        {
            if (IsZero(C.value))
            {
                return insertRegMov(out, x, kv == kMinusOne);
            }
            return insertAluImm(out, x, 0, C.value, true, kv == kMinusOne,
                                GEN4_CSIL_OPCODE_FADD_I, 0);
        }
        if (IsZero(kv))
        {
            return insertMovI(out, C.value, 0, dSize, GetExecutionSize());
        }
        if (IsZero(C.value))
        {
            return insertAluImm(out, x, 0, kv, true, false, GEN4_CSIL_OPCODE_FMUL_I, 0);
        }
        if (m_Opcode == GEN4_CSIL_OPCODE_FMAD_II)
        {
            return 1;
        }
        return insertTernaryImm(out, x, 0, kv, C.value, true, GEN4_CSIL_OPCODE_FMAD_II);
    }
    if (C.known)
    {
        if (IsZero(C.value))
        {
            return insertAluImm(out, A.index, B.index, 0, false, false, GEN4_CSIL_OPCODE_FMUL, 0);
        }
        if (m_Opcode == GEN4_CSIL_OPCODE_FMAD_RI)
        {
            return 1;
        }
        return insertTernaryImm(out, A.index, B.index, C.value, 0, false,
                                GEN4_CSIL_OPCODE_FMAD_RI);
    }
    if (oneKnown)
    {
        if (IsZero(kv))
        {
            return insertRegMov(out, C.index, false);
        }
        if (IsOneOrMinusOne(kv))
        {
            return insertAluImm(out, x, C.index, 0, false, kv == kMinusOne, GEN4_CSIL_OPCODE_FADD,
                                0);
        }
        if (m_Opcode == GEN4_CSIL_OPCODE_FMAD_IR)
        {
            return 1;
        }
        return insertTernaryImm(out, x, C.index, kv, 0, false, GEN4_CSIL_OPCODE_FMAD_IR);
    }
    return 1;
}

RETVAL CGen4CSALUInstruction::insertAluImm(CGen4LIRInstruction*& out, unsigned int s0,
                                           unsigned int s1, unsigned int immediate,
                                           bool withImmediate, bool negate,
                                           GEN4_CSIL_OPCODE opcode, unsigned int d) const
{
    out = nullptr;
    if (s0 >= GetNumRegSources() || (!withImmediate && s1 >= GetNumRegSources()) ||
        d >= GetNumRegDestinations())
    {
        return 2;
    }
    // A predicated operation never becomes a form that cannot carry its predicate.
    if (m_Predicated != 0 && LacksFlagSource(opcode))
    {
        return 1;
    }
    CGen4CSALUInstruction* made = nullptr;
    const RETVAL created = Create(m_Platform, opcode, GetExecutionSize(),
                                  GetDestinationRegSize(d), m_Predicated != 0, made);
    if ((created & 1) == 0)
    {
        return created;
    }
    const unsigned int wanted = withImmediate ? 1u : 2u;
    if (made->GetNumRegSources() < wanted || (withImmediate && made->GetNumImmSources() < 1) ||
        made->GetNumRegDestinations() < 1)
    {
        Delete(made);
        return 2;
    }
    CopySource(*this, s0, *made, 0, negate);
    if (!withImmediate)
    {
        CopySource(*this, s1, *made, 1, false);
    }
    CarryOver(*this, d, *made);
    if (withImmediate)
    {
        made->SetImmSourceValue(0, immediate);
    }
    out = made;
    return created;
}

RETVAL CGen4CSALUInstruction::insertTernaryImm(CGen4LIRInstruction*& out, unsigned int s0,
                                               unsigned int s1, unsigned int immediate0,
                                               unsigned int immediate1, bool twoImmediates,
                                               GEN4_CSIL_OPCODE opcode) const
{
    out = nullptr;
    if ((opcode != GEN4_CSIL_OPCODE_FMAD_II && opcode != GEN4_CSIL_OPCODE_FMAD_IR &&
         opcode != GEN4_CSIL_OPCODE_FMAD_RI) ||
        s0 >= GetNumRegSources() || (!twoImmediates && s1 >= GetNumRegSources()) ||
        GetNumRegDestinations() == 0)
    {
        return 2;
    }
    // The multiply-adds with immediates have no flag source to carry a predicate.
    if (m_Predicated != 0)
    {
        return 1;
    }
    CGen4CSALUInstruction* made = nullptr;
    const RETVAL created = Create(m_Platform, opcode, GetExecutionSize(),
                                  GetDestinationRegSize(0), false, made);
    if ((created & 1) == 0)
    {
        return created;
    }
    const bool shaped = twoImmediates
                            ? made->GetNumImmSources() == 2 && made->GetNumRegSources() >= 1
                            : made->GetNumRegSources() == 2 && made->GetNumImmSources() >= 1;
    if (!shaped || made->GetNumRegDestinations() < 1)
    {
        Delete(made);
        return 2;
    }
    CopySource(*this, s0, *made, 0, false);
    if (twoImmediates)
    {
        made->SetImmSourceValue(0, immediate0);
        made->SetImmSourceValue(1, immediate1);
    }
    else
    {
        CopySource(*this, s1, *made, 1, false);
        made->SetImmSourceValue(0, immediate0);
    }
    CarryOver(*this, 0, *made);
    out = made;
    return created;
}
} // namespace GHAL3D
