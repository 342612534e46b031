// CGen4ChannelParallelShaderDecomposerArithmetic.cpp: the arithmetic handlers of the
// channel-parallel decomposer. Every handler follows one frame: the sources are loaded into
// S(i, 0), the destination's old value into D(0, 0) when the write is partial or predicated,
// the IR predicate into F(0) when the instruction is predicated, the operation works on
// scratch registers only, and D(0, 0) is stored back to the IR destination. A math-box result
// on a table with two-part registers spans both parts: a join makes the old value one value
// before a partial or predicated math write, and a split gives each part its value back.
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelArithmeticFrame.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"

namespace GHAL3D
{
using namespace cparith;

namespace
{
// log2(e) and ln(2) as float words: the natural exponential and logarithm are the base-2 ones
// with the argument or the result scaled.
constexpr unsigned int kLog2E = 0x3FB8AA3B;
constexpr unsigned int kLn2 = 0x3F317218;

// The LIR opcode of a one-source IR opcode and whether it is a math-box operation (whose
// result has R parts); false for an opcode the one-source handler does not take.
bool UnaryOpcode(SHADER_OPCODE op, GEN4_CPIL_OPCODE& out, bool& math)
{
    math = true;
    switch (op)
    {
    case SHADER_OPCODE_FCOS:
        out = GEN4_CPIL_OPCODE_FCOS;
        return true;
    case SHADER_OPCODE_FEXP2:
    case SHADER_OPCODE_FEXP:
        out = GEN4_CPIL_OPCODE_FEXP2;
        return true;
    case SHADER_OPCODE_FFRC:
        out = GEN4_CPIL_OPCODE_FFRC;
        return true;
    case SHADER_OPCODE_FLOG2:
    case SHADER_OPCODE_FLOG:
        out = GEN4_CPIL_OPCODE_FLOG2;
        return true;
    case SHADER_OPCODE_FRCP:
        out = GEN4_CPIL_OPCODE_FRCP;
        return true;
    case SHADER_OPCODE_FRSQ:
        out = GEN4_CPIL_OPCODE_FRSQ;
        return true;
    case SHADER_OPCODE_FSIN:
        out = GEN4_CPIL_OPCODE_FSIN;
        return true;
    case SHADER_OPCODE_FSQRT:
        out = GEN4_CPIL_OPCODE_FSQRT;
        return true;
    default:
        break;
    }
    math = false;
    switch (op)
    {
    case SHADER_OPCODE_MOV:
        out = GEN4_CPIL_OPCODE_FMOV;
        return true;
    case SHADER_OPCODE_IMOV:
        out = GEN4_CPIL_OPCODE_MOV;
        return true;
    case SHADER_OPCODE_FTOI:
        out = GEN4_CPIL_OPCODE_FTOI;
        return true;
    case SHADER_OPCODE_FTOU:
        out = GEN4_CPIL_OPCODE_FTOU;
        return true;
    case SHADER_OPCODE_ITOF:
        out = GEN4_CPIL_OPCODE_ITOF;
        return true;
    case SHADER_OPCODE_UTOF:
        out = GEN4_CPIL_OPCODE_UTOF;
        return true;
    case SHADER_OPCODE_NOT:
        out = GEN4_CPIL_OPCODE_NOT;
        return true;
    default:
        return false;
    }
}
} // namespace

// IR 58 is the integer copy: its source negate is passed on as it stands, like every other
// one-source operation's.
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeUnarySIMDInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    const SHADER_OPCODE op = instruction.GetHeader().GetOpcode();
    GEN4_CPIL_OPCODE opcode = GEN4_CPIL_OPCODE_FMOV;
    bool math = false;
    if (!UnaryOpcode(op, opcode, math) || list == nullptr || m_pCPSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CFrame a(*this, instruction, *list);
    const CGen4ChannelParallelShaderSymbolTable& t = a.Table();
    RETVAL result = a.LoadOperands(1);
    if (!Succeeded(result))
    {
        return result;
    }
    const SShaderSourceRegisterToken& source = instruction.GetSourceRegister(0);
    if (a.Predicated())
    {
        result = a.PredicateToFlag();
        if (!Succeeded(result))
        {
            return result;
        }
    }
    else if (op == SHADER_OPCODE_MOV && !a.Saturate() && !a.Partial() &&
             !source.GetNegateEnable() && !source.GetAbsoluteEnable() &&
             source.GetSwizzle().m_value == kIdentitySwizzle)
    {
        CGen4CommonDataMovementInstruction* copy = nullptr;
        result = CGen4CommonDataMovementInstruction::Create(
            Platform(), GEN4_COMMONIL_OPCODE_COPYREG, GetExecutionSize(), 1, copy);
        if (!Succeeded(result))
        {
            return result;
        }
        copy->SetRegSource(0, 0, a.Source(0));
        copy->SetRegDestination(0, 0, t.D(0, 0));
        result = a.Append(copy);
        return Succeeded(result) ? a.Store() : result;
    }
    const unsigned int parts = a.Parts();
    if (op == SHADER_OPCODE_FEXP)
    {
        CGen4CPALUInstruction* scale = nullptr;
        result = a.ScaleBy(a.Source(0), a.Source(0), kLog2E, scale, parts, false);
        if (Succeeded(result))
        {
            result = a.Append(scale);
        }
        if (!Succeeded(result))
        {
            return result;
        }
    }
    // The join goes in before the main instruction is created, so that a failing join leaves
    // no created instruction behind.
    if (math && parts == 2 && a.Partial())
    {
        result = a.Join();
        if (!Succeeded(result))
        {
            return result;
        }
    }
    const unsigned int size = math ? parts : 1;
    CGen4CPALUInstruction* main = nullptr;
    result = math ? a.Math(opcode, size, a.Predicated(), main)
                  : a.Alu(opcode, size, a.Predicated(), main);
    if (!Succeeded(result))
    {
        return result;
    }
    main->SetRegSource(0, 0, a.Source(0));
    for (unsigned int j = 0; j < size; ++j)
    {
        main->SetRegDestination(0, j, t.D(0, j));
    }
    a.SetSourceModifiers(*main, 0, 0);
    result = a.Finish(main, op != SHADER_OPCODE_FLOG && a.Saturate());
    if (!Succeeded(result))
    {
        return result;
    }
    if (math && parts == 2)
    {
        result = a.Split();
        if (!Succeeded(result))
        {
            return result;
        }
    }
    if (op == SHADER_OPCODE_FLOG)
    {
        CGen4CPALUInstruction* scale = nullptr;
        result = a.ScaleBy(t.D(0, 0), t.D(0, 0), kLn2, scale, 1, a.Predicated());
        if (!Succeeded(result))
        {
            return result;
        }
        result = a.Finish(scale, a.Saturate());
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return a.Store();
}

// One move per written channel: channel i of the result is channel i of source i (through
// its swizzle and modifiers), so only the sources of written channels are loaded.
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeMOVSWZInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || m_pCPSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CFrame a(*this, instruction, *list);
    const unsigned int mask = a.Mask().m_value;
    RETVAL result = 1;
    for (unsigned int i = 0; i < 4 && Succeeded(result); ++i)
    {
        if (((mask >> i) & 1) != 0)
        {
            result = a.LoadSource(i, SShaderWriteMask(kAllChannels));
        }
    }
    if (Succeeded(result))
    {
        result = a.LoadDestination();
    }
    if (Succeeded(result) && a.Predicated())
    {
        result = a.PredicateToFlag();
    }
    for (unsigned int i = 0; i < 4 && Succeeded(result); ++i)
    {
        if (((mask >> i) & 1) == 0)
        {
            continue;
        }
        CGen4CPALUInstruction* move = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_FMOV, a.Parts(), a.Predicated(), move);
        if (Succeeded(result))
        {
            move->SetRegSource(0, 0, a.Source(i));
            move->SetRegDestination(0, 0, a.Table().D(0, 0));
            a.SetSourceModifiers(*move, 0, i);
            result = a.Finish(move, a.Saturate(), SShaderWriteMask(1u << i));
        }
    }
    return Succeeded(result) ? a.Store() : result;
}

// Linear interpolation s0 * s1 + (1 - s0) * s2 as (s1 - s2) * s0 + s2: a subtraction and a
// multiply-add, both into D(0, 0) and both under the predicate.
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeFLERPInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || m_pCPSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CFrame a(*this, instruction, *list);
    const unsigned int d0 = a.Table().D(0, 0);
    RETVAL result = a.LoadOperandsAndPredicate(3);
    if (!Succeeded(result))
    {
        return result;
    }
    CGen4CPALUInstruction* difference = nullptr;
    result = a.Alu(GEN4_CPIL_OPCODE_FADD, 1, a.Predicated(), difference);
    if (!Succeeded(result))
    {
        return result;
    }
    difference->SetRegDestination(0, 0, d0);
    difference->SetRegSource(0, 0, a.Source(1));
    difference->SetRegSource(1, 0, a.Source(2));
    a.SetSourceModifiers(*difference, 0, 1);
    a.SetSourceModifiers(*difference, 1, 2, true);
    result = a.Finish(difference, false);
    if (!Succeeded(result))
    {
        return result;
    }
    CGen4CPALUInstruction* mad = nullptr;
    result = CreateFMADInstruction(GetExecutionSize(), 1, a.Predicated(), mad);
    if (!Succeeded(result))
    {
        return result;
    }
    mad->SetRegDestination(0, 0, d0);
    mad->SetRegSource(0, 0, d0);
    mad->SetRegSource(1, 0, a.Source(0));
    mad->SetRegSource(2, 0, a.Source(2));
    a.SetSourceModifiers(*mad, 1, 0);
    a.SetSourceModifiers(*mad, 2, 2);
    result = a.Finish(mad, a.Saturate());
    return Succeeded(result) ? a.Store() : result;
}

// The sign: 0.0, then 1.0 where the source is above zero and -1.0 where it is below (NaN and
// both zeros give 0.0). The values are immediates, so a saturated sign writes the saturated
// ones (-1.0 becomes 0.0).
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeFSGNInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || m_pCPSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CFrame a(*this, instruction, *list);
    const unsigned int t = a.Result();
    RETVAL result = a.LoadOperandsAndPredicate(1);
    if (Succeeded(result))
    {
        result = a.MoveImmediate(t, kZero, -1);
    }
    const struct
    {
        SHADER_COMPARISON comparison;
        unsigned int value;
    } sides[] = {
        {SHADER_COMPARISON_GT, kOne},
        {SHADER_COMPARISON_LT, a.Saturate() ? kZero : kMinusOne},
    };
    for (const auto& side : sides)
    {
        if (!Succeeded(result))
        {
            return result;
        }
        CGen4CPComparisonInstruction* compare = nullptr;
        result = a.Compare(GEN4_CPIL_OPCODE_FCMP_I, side.comparison, 1, compare);
        if (!Succeeded(result))
        {
            return result;
        }
        compare->SetRegSource(0, 0, a.Source(0));
        a.SetSourceModifiers(*compare, 0, 0);
        compare->SetImmSourceValue(0, kZero);
        result = a.Append(compare);
        if (Succeeded(result))
        {
            result = a.MoveImmediate(t, side.value, 1);
        }
    }
    if (Succeeded(result))
    {
        result = a.FinalMove();
    }
    return Succeeded(result) ? a.Store() : result;
}

// min(max(a, b), c) as two compare-and-selects: a wins a tie with b, c a tie with the maximum.
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeCLAMPInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || m_pCPSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CFrame a(*this, instruction, *list);
    const unsigned int t = a.Result();
    RETVAL result = a.LoadOperandsAndPredicate(3);
    // Step k compares and selects between `first` (IR source `firstSource`, or none) and IR
    // source `second`.
    const struct
    {
        SHADER_COMPARISON comparison;
        unsigned int first;
        int firstSource;
        unsigned int second;
    } steps[] = {
        {SHADER_COMPARISON_GE, a.Source(0), 0, 1},
        {SHADER_COMPARISON_LT, t, -1, 2},
    };
    for (const auto& step : steps)
    {
        if (!Succeeded(result))
        {
            return result;
        }
        CGen4CPComparisonInstruction* compare = nullptr;
        result = a.Compare(GEN4_CPIL_OPCODE_FCMP, step.comparison, 1, compare);
        if (!Succeeded(result))
        {
            return result;
        }
        compare->SetRegSource(0, 0, step.first);
        compare->SetRegSource(1, 0, a.Source(step.second));
        if (step.firstSource >= 0)
        {
            a.SetSourceModifiers(*compare, 0, static_cast<unsigned int>(step.firstSource));
        }
        a.SetSourceModifiers(*compare, 1, step.second);
        result = a.Append(compare);
        if (!Succeeded(result))
        {
            return result;
        }
        CGen4CPALUInstruction* select = nullptr;
        result = a.Select(t, 1, false, select);
        if (!Succeeded(result))
        {
            return result;
        }
        select->SetRegSource(0, 0, step.first);
        select->SetRegSource(1, 0, a.Source(step.second));
        if (step.firstSource >= 0)
        {
            a.SetSourceModifiers(*select, 0, static_cast<unsigned int>(step.firstSource));
        }
        a.SetSourceModifiers(*select, 1, step.second);
        result = a.Append(select);
    }
    if (Succeeded(result))
    {
        result = a.FinalMove();
    }
    return Succeeded(result) ? a.Store() : result;
}

// Source 1 where source 0's bits test as the conditional asks (1: zero, 2: not zero), source 2
// elsewhere; compared as a signed integer, so -0.0 counts as not zero.
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeMOVCNDInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || m_pCPSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CFrame a(*this, instruction, *list);
    const CGen4ChannelParallelShaderSymbolTable& table = a.Table();
    RETVAL result = a.LoadOperands(3);
    if (!Succeeded(result))
    {
        return result;
    }
    const unsigned int conditional = instruction.GetHeader().GetConditional();
    if (conditional != 1 && conditional != 2)
    {
        return kUnsupported;
    }
    CGen4CPComparisonInstruction* compare = nullptr;
    result = a.Compare(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE, 0, compare);
    if (!Succeeded(result))
    {
        return result;
    }
    compare->SetRegSource(0, 0, a.Source(0));
    a.SetSourceModifiers(*compare, 0, 0);
    compare->SetImmSourceValue(0, 0);
    result = a.Append(compare);
    if (!Succeeded(result))
    {
        return result;
    }
    CGen4CPALUInstruction* select = nullptr;
    result = a.Select(a.Predicated() ? table.D(1, 0) : table.D(0, 0), 0, conditional == 1, select);
    if (!Succeeded(result))
    {
        return result;
    }
    select->SetRegSource(0, 0, a.Source(1));
    select->SetRegSource(1, 0, a.Source(2));
    a.SetSourceModifiers(*select, 0, 1);
    a.SetSourceModifiers(*select, 1, 2);
    result = a.Append(select);
    if (Succeeded(result) && a.Predicated())
    {
        result = a.PredicateToFlag();
        if (Succeeded(result))
        {
            result = a.PredicatedMove(table.D(1, 0));
        }
    }
    return Succeeded(result) ? a.Store() : result;
}

namespace
{
// The rounding of an IR rounding opcode; false for any other opcode.
bool RoundingOpcode(SHADER_OPCODE op, GEN4_CPIL_OPCODE& out)
{
    switch (op)
    {
    case SHADER_OPCODE_FRNDE:
        out = GEN4_CPIL_OPCODE_FRNDE;
        return true;
    case SHADER_OPCODE_FRNDD:
        out = GEN4_CPIL_OPCODE_FRNDD;
        return true;
    case SHADER_OPCODE_FRNDU:
        out = GEN4_CPIL_OPCODE_FRNDU;
        return true;
    case SHADER_OPCODE_FRNDZ:
        out = GEN4_CPIL_OPCODE_FRNDZ;
        return true;
    default:
        return false;
    }
}
} // namespace

// The rounding writes the value rounded and, in F(1), where 1.0 is still to be added; the add
// under F(1) completes it. Rounding down needs no add and saturates on the rounding itself;
// the others saturate on the add, and a saturated one adds 0.0 where F(1) is clear as well,
// so that every channel is clamped.
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeFRNDInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    GEN4_CPIL_OPCODE opcode = GEN4_CPIL_OPCODE_FRNDD;
    if (!RoundingOpcode(instruction.GetHeader().GetOpcode(), opcode) || list == nullptr ||
        m_pCPSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CFrame a(*this, instruction, *list);
    const unsigned int t = a.Result();
    const bool down = opcode == GEN4_CPIL_OPCODE_FRNDD;
    RETVAL result = a.LoadOperandsAndPredicate(1);
    if (!Succeeded(result))
    {
        return result;
    }
    CGen4CPALUInstruction* rounding = nullptr;
    result = a.Alu(opcode, 1, false, rounding);
    if (!Succeeded(result))
    {
        return result;
    }
    rounding->SetRegDestination(0, 0, t);
    rounding->SetRegDestinationWriteMask(0, a.Mask());
    rounding->SetFlagDestination(0, a.Table().F(1));
    rounding->SetRegSource(0, 0, a.Source(0));
    a.SetSourceModifiers(*rounding, 0, 0);
    rounding->SetDestinationSaturate(0, down && a.Saturate());
    rounding->SetPartialPrecisionEnable(a.PartialPrecision());
    result = a.Append(rounding);
    // The increment where F(1) is set, then (saturated) the clamp where it is clear.
    for (unsigned int k = 0; k < 2 && Succeeded(result) && !down; ++k)
    {
        if (k == 1 && !a.Saturate())
        {
            break;
        }
        CGen4CPALUInstruction* add = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_FADD_I, 1, true, add);
        if (Succeeded(result))
        {
            add->SetRegDestination(0, 0, t);
            add->SetRegSource(0, 0, t);
            add->SetImmSourceValue(0, k == 0 ? kOne : kZero);
            add->SetFlagSource(0, a.Table().F(1));
            add->SetPredicateInverse(k == 1);
            add->SetRegDestinationWriteMask(0, a.Mask());
            add->SetDestinationSaturate(0, a.Saturate());
            result = a.Append(add);
        }
    }
    if (Succeeded(result))
    {
        result = a.FinalMove();
    }
    return Succeeded(result) ? a.Store() : result;
}

namespace
{
// The two destinations of a two-result instruction: their masks and saturate bits, whether
// they are one register (the second result then goes into D(0, ·) too and one store writes
// both), and whether the write keeps old channels of either.
struct STwoResults
{
    SShaderWriteMask mask[2];
    bool saturate[2];
    bool same;
    bool partial;

    STwoResults(const CShaderInstruction& instruction, bool predicated)
    {
        const SShaderDestinationRegisterToken& d0 = instruction.GetDestinationRegister(0);
        const SShaderDestinationRegisterToken& d1 = instruction.GetDestinationRegister(1);
        mask[0] = d0.GetWriteMask();
        mask[1] = d1.GetWriteMask();
        saturate[0] = d0.GetSaturateEnable();
        saturate[1] = d1.GetSaturateEnable();
        same = d0.GetFile() == d1.GetFile() && d0.GetNumber() == d1.GetNumber();
        partial = predicated || mask[0].m_value != kAllChannels || mask[1].m_value != kAllChannels;
    }
    SShaderWriteMask Union() const { return SShaderWriteMask(mask[0].m_value | mask[1].m_value); }
    // The scratch destination the second result is built in.
    unsigned int Second() const { return same ? 0 : 1; }
};

// Sources, destination preloads (both destinations when the write keeps old channels of
// either, once for one register) and the predicate of a two-result instruction.
RETVAL LoadTwoResultOperands(const CFrame& a, const STwoResults& r, unsigned int sources)
{
    RETVAL result = 1;
    for (unsigned int i = 0; i < sources && Succeeded(result); ++i)
    {
        result = a.LoadSource(i, r.Union());
    }
    for (unsigned int d = 0; d < 2 && Succeeded(result) && r.partial; ++d)
    {
        if (d == 0 || !r.same)
        {
            result = a.LoadDestination(d);
        }
    }
    return Succeeded(result) && a.Predicated() ? a.PredicateToFlag() : result;
}

// The stores of a two-result instruction: one of the union of the masks for one register,
// else destination 0 and destination 1 each under its own mask (whole, when nothing is kept).
RETVAL StoreTwoResults(const CFrame& a, const STwoResults& r, bool ownMasks)
{
    if (r.same)
    {
        return a.Store(0, r.Union());
    }
    const RETVAL result = a.Store(0, ownMasks ? r.mask[0] : SShaderWriteMask(kAllChannels));
    return Succeeded(result) ? a.Store(1, ownMasks ? r.mask[1] : SShaderWriteMask(kAllChannels))
                             : result;
}
} // namespace

// Sine and cosine of one value into two destinations: one sine-cosine into the 2R parts of
// row S(1, ·) (the sine in the first R, the cosine in the next R), split, then a move of each
// half into its destination. Two destinations in one register take both moves into D(0, 0)
// and one store of the union of the masks, so that the second store cannot put back the old
// value of channels the first result wrote.
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeUnaryTwoLValueInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (instruction.GetHeader().GetOpcode() != SHADER_OPCODE_FSINCOS2 || list == nullptr ||
        m_pCPSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CFrame a(*this, instruction, *list);
    const STwoResults r(instruction, a.Predicated());
    const unsigned int n = a.Parts();
    const SRegisters pair = a.Row(1, 0);
    RETVAL result = LoadTwoResultOperands(a, r, 1);
    if (Succeeded(result) && r.partial)
    {
        result = a.Join(pair, 2 * n);
    }
    CGen4CPALUInstruction* math = nullptr;
    if (Succeeded(result))
    {
        result = a.Math(GEN4_CPIL_OPCODE_FSINCOS, 2 * n, a.Predicated(), math);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    math->SetRegSource(0, 0, a.Source(0));
    for (unsigned int j = 0; j < 2 * n; ++j)
    {
        math->SetRegDestination(0, j, pair.reg[j]);
    }
    a.SetSourceModifiers(*math, 0, 0);
    result = a.Finish(math, false, SShaderWriteMask(kAllChannels));
    if (Succeeded(result))
    {
        result = a.Split(pair, 2 * n);
    }
    for (unsigned int d = 0; d < 2 && Succeeded(result); ++d)
    {
        CGen4CPALUInstruction* move = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_FMOV, n, a.Predicated(), move);
        if (Succeeded(result))
        {
            move->SetRegDestination(0, 0, a.Table().D(d == 0 ? 0 : r.Second(), 0));
            move->SetRegSource(0, 0, pair.reg[d * n]);
            result = a.Finish(move, r.saturate[d], r.mask[d]);
        }
    }
    return Succeeded(result) ? StoreTwoResults(a, r, false) : result;
}

// Integer quotient and remainder (two math-box divisions, which take the divisor as their
// first source) or the full multiply (one instruction, the high word into its first
// destination, the low word into its second).
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeBinaryTwoLValueInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    const SHADER_OPCODE op = instruction.GetHeader().GetOpcode();
    GEN4_CPIL_OPCODE first = GEN4_CPIL_OPCODE_IDIV;
    GEN4_CPIL_OPCODE second = GEN4_CPIL_OPCODE_IREM;
    bool divide = true;
    switch (op)
    {
    case SHADER_OPCODE_IDIV:
        break;
    case SHADER_OPCODE_UDIV:
        first = GEN4_CPIL_OPCODE_UDIV;
        second = GEN4_CPIL_OPCODE_UREM;
        break;
    case SHADER_OPCODE_IMUL:
        first = GEN4_CPIL_OPCODE_INTMUL;
        divide = false;
        break;
    case SHADER_OPCODE_UMUL:
        first = GEN4_CPIL_OPCODE_UINTMUL;
        divide = false;
        break;
    default:
        return kUnsupported;
    }
    if (list == nullptr || m_pCPSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CFrame a(*this, instruction, *list);
    const CGen4ChannelParallelShaderSymbolTable& t = a.Table();
    const STwoResults r(instruction, a.Predicated());
    const unsigned int n = divide ? a.Parts() : 1;
    // The divisions read (b, a), the multiplies (a, b).
    const unsigned int sourceOf[2] = {divide ? 1u : 0u, divide ? 0u : 1u};
    RETVAL result = LoadTwoResultOperands(a, r, 2);
    if (!Succeeded(result))
    {
        return result;
    }
    // Each division's R-part result made one value before a write that keeps old channels.
    for (unsigned int d = 0; d < 2 && n == 2; ++d)
    {
        if ((d == 0 || !r.same) && (a.Predicated() || r.mask[d].m_value != kAllChannels))
        {
            result = a.Join(a.Row(kDestinationRow + d, 0), n);
            if (!Succeeded(result))
            {
                return result;
            }
        }
    }
    for (unsigned int k = 0; k < (divide ? 2u : 1u); ++k)
    {
        CGen4CPALUInstruction* alu = nullptr;
        result = divide ? a.Math(k == 0 ? first : second, n, a.Predicated(), alu)
                        : a.Alu(first, 1, a.Predicated(), alu);
        if (!Succeeded(result))
        {
            return result;
        }
        for (unsigned int i = 0; i < 2; ++i)
        {
            alu->SetRegSource(i, 0, a.Source(sourceOf[i]));
            a.SetSourceModifiers(*alu, i, sourceOf[i]);
        }
        // The division k writes result k; the multiply both.
        const unsigned int own = divide ? k : 0;
        const unsigned int row = own == 0 ? 0 : r.Second();
        for (unsigned int j = 0; j < n; ++j)
        {
            alu->SetRegDestination(0, j, t.D(row, j));
        }
        if (!divide)
        {
            alu->SetRegDestination(1, 0, t.D(r.Second(), 0));
            alu->SetRegDestinationWriteMask(1, r.mask[1]);
            alu->SetDestinationSaturate(1, r.saturate[1]);
        }
        result = a.Finish(alu, r.saturate[own], r.mask[own]);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    for (unsigned int d = 0; d < 2 && n == 2; ++d)
    {
        if (d == 0 || !r.same)
        {
            result = a.Split(a.Row(kDestinationRow + d, 0), n);
            if (!Succeeded(result))
            {
                return result;
            }
        }
    }
    return StoreTwoResults(a, r, true);
}
} // namespace GHAL3D
