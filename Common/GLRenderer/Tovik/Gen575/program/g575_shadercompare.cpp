// g575_shadercompare.cpp: the cases of the host opcodes that compare, select, rearrange or
// expand a built-in function: SEQ, SGE, SGT, SLE, SLT, SNE, CMP, SEL, DSL, MTC, SWZ, DST, RFL,
// FFW, DISTANCE, SMS and RFR.
//
// Comparisons are float compare-selects (IR 2) that pick the booleans 1.0 and 0.0, or one of
// two operands. The built-in functions are written out in IR arithmetic; their dot products
// run over S0's component count (IR 15, 16 or 17).
#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadertranslation.h"

using namespace GHAL3D;

namespace
{
constexpr uint32_t kOne = 0x3F800000u;
constexpr uint32_t kMinusOne = 0xBF800000u;
constexpr uint32_t kMinusTwo = 0xC0000000u;
constexpr uint32_t kThree = 0x40400000u;
constexpr uint32_t kZero = 0;
constexpr uint32_t kSwizzleXXXX = 0x00;

// MTC conversion types.
constexpr uint32_t kConvertMove = 0;
constexpr uint32_t kConvertRound = 2;
constexpr uint32_t kConvertBoolean = 3;

SShaderOpcodeToken Select(SHADER_COMPARISON comparison)
{
    return g575Opcode(SHADER_OPCODE_FCMPSEL, comparison);
}

// The component-count field of host source n (its component count minus one).
bool SourceSize(G575Translation& t, uint32_t n, uint32_t& size, bool& matrix)
{
    G575PPSourceWord word;
    if (!g575HostSourceWord(t, n, word))
    {
        return false;
    }
    size = word.Components() - 1;
    matrix = word.Columns() > 1;
    return true;
}

SHADER_OPCODE S0Dot(G575Translation& t, bool& ok)
{
    uint32_t size = 0;
    bool matrix = false;
    ok = SourceSize(t, 0, size, matrix);
    return g575DotOpcode(size);
}

// A destination and a source naming every channel of scratch temporary t.
struct Scratch
{
    uint32_t number = 0;
    shdrDestinationRegister write;
    shdrSourceRegister read;

    bool Take(G575Translation& t)
    {
        if (!g575Scratch(t, number))
        {
            return false;
        }
        g575TemporaryDestination(write, number, false);
        initSourceRegisterUsingTemporary(read, number, 0, 0);
        return true;
    }
    // Channel x in every channel, optionally negated.
    shdrSourceRegister X(uint32_t flags = 0) const
    {
        shdrSourceRegister record;
        initSourceRegisterUsingTemporary(record, number, kSwizzleXXXX, kG575OperandSwizzle | flags);
        return record;
    }
    shdrSourceRegister Negated() const
    {
        shdrSourceRegister record;
        initSourceRegisterUsingTemporary(record, number, 0, kG575OperandNegate);
        return record;
    }
};

shdrSourceRegister Immediate(uint32_t bits)
{
    shdrSourceRegister record;
    g575Immediate(record, bits);
    return record;
}

// Host sources 0 to n - 1, with the flags of each.
bool HostSources(G575Translation& t, shdrSourceRegister* s, uint32_t n, uint32_t flags = 0)
{
    for (uint32_t k = 0; k < n; ++k)
    {
        if (!g575HostSource(t, s[k], k, 0, 0, flags))
        {
            return false;
        }
    }
    return true;
}
} // namespace

bool g575CaseSetOnCompare(G575Translation& t)
{
    const uint32_t host = t.instruction.Opcode().Opcode();
    shdrDestinationRegister result;
    shdrSourceRegister s[3];
    const shdrSourceRegister one = Immediate(kOne);
    const shdrSourceRegister zero = Immediate(kZero);
    if (!g575ResultRegister(t, result))
    {
        return false;
    }
    if (host == kG575PPOpCMP)
    {
        // R = S0 < 0 ? S1 : S2.
        return HostSources(t, s, 3) &&
               g575Emit(t, Select(SHADER_COMPARISON_LT), &result, {&s[0], &zero, &s[1], &s[2]});
    }
    SHADER_COMPARISON comparison = SHADER_COMPARISON_GE;
    switch (host)
    {
    case kG575PPOpSGT:
        comparison = SHADER_COMPARISON_GT;
        break;
    case kG575PPOpSLE:
        comparison = SHADER_COMPARISON_LE;
        break;
    case kG575PPOpSLT:
        comparison = SHADER_COMPARISON_LT;
        break;
    default:
        break;
    }
    return HostSources(t, s, 2) &&
           g575Emit(t, Select(comparison), &result, {&s[0], &s[1], &one, &zero});
}

bool g575CaseEquality(G575Translation& t)
{
    const bool equal = t.instruction.Opcode().Opcode() == kG575PPOpSEQ;
    const shdrSourceRegister one = Immediate(kOne);
    const shdrSourceRegister zero = Immediate(kZero);
    shdrDestinationRegister result;
    shdrSourceRegister s[2];
    uint32_t size0 = 0;
    uint32_t size1 = 0;
    bool matrix0 = false;
    bool matrix1 = false;
    if (!SourceSize(t, 0, size0, matrix0) || !SourceSize(t, 1, size1, matrix1))
    {
        return false;
    }
    if (t.instruction.Destination().Components() > 1)
    {
        // Component-wise.
        return g575ResultRegister(t, result) && HostSources(t, s, 2) &&
               g575Emit(t, Select(equal ? SHADER_COMPARISON_EQ : SHADER_COMPARISON_NE), &result,
                        {&s[0], &s[1], &one, &zero});
    }
    const uint32_t size = matrix0 ? size0 : size1;
    if (size == 0)
    {
        // One scalar compare; SNE selects the other way round.
        return g575ResultRegister(t, result) && HostSources(t, s, 2) &&
               g575Emit(t, Select(SHADER_COMPARISON_EQ), &result,
                        {&s[0], &s[1], equal ? &one : &zero, equal ? &zero : &one});
    }
    // Whole vectors or matrices into one boolean: t0 counts the differing channels of each
    // column pair, the saturated dot of t0 with itself is 1 exactly when one differs.
    Scratch t0;
    Scratch t1;
    if (!t0.Take(t) || !t1.Take(t))
    {
        return false;
    }
    for (uint32_t i = 0; i <= size; ++i)
    {
        if (!g575HostSource(t, s[0], 0, matrix0 ? i : 0) ||
            !g575HostSource(t, s[1], 1, matrix1 ? i : 0) ||
            !g575Emit(t, Select(SHADER_COMPARISON_EQ), i == 0 ? &t0.write : &t1.write,
                      {&s[0], &s[1], &zero, &one}))
        {
            return false;
        }
        if (i > 0 && !g575Emit(t, g575Opcode(SHADER_OPCODE_FADD), &t0.write, {&t0.read, &t1.read}))
        {
            return false;
        }
    }
    const SShaderOpcodeToken dot = g575Opcode(g575DotOpcode(size));
    if (equal)
    {
        shdrDestinationRegister saturated;
        g575TemporaryDestination(saturated, t0.number, true);
        const shdrSourceRegister negated = t0.Negated();
        if (!g575Emit(t, dot, &saturated, {&t0.read, &t0.read}) || !g575ResultRegister(t, result) ||
            !g575Emit(t, g575Opcode(SHADER_OPCODE_FADD), &result, {&negated, &one}))
        {
            return false;
        }
    }
    else if (!g575ResultRegister(t, result, true) ||
             !g575Emit(t, dot, &result, {&t0.read, &t0.read}))
    {
        return false;
    }
    g575Release(t, t1.number);
    g575Release(t, t0.number);
    return true;
}

bool g575CaseSelect(G575Translation& t)
{
    // t = (S1 == (0, 1, 2, 3)) ? 1 : 0; R = dot4(S0, t).
    Scratch mask;
    shdrSourceRegister s[2];
    shdrSourceRegister indices;
    const shdrSourceRegister one = Immediate(kOne);
    const shdrSourceRegister zero = Immediate(kZero);
    g575Immediate(indices, kZero, kOne, g575FloatBits(2), kThree);
    shdrDestinationRegister result;
    if (!mask.Take(t) || !HostSources(t, s, 2) ||
        !g575Emit(t, Select(SHADER_COMPARISON_EQ), &mask.write, {&s[1], &indices, &one, &zero}) ||
        !g575ResultRegister(t, result) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FDP4), &result, {&s[0], &mask.read}))
    {
        return false;
    }
    g575Release(t, mask.number);
    return true;
}

bool g575CaseDepositSelect(G575Translation& t)
{
    // R = (S1 == (0, 1, 2, 3)) ? S0 : the destination's own value. Only a temporary has one
    // to read: any other destination leaves the kept operand without a register file, which
    // the instruction check refuses.
    shdrDestinationRegister own;
    shdrSourceRegister kept;
    kept = shdrSourceRegister();
    kept.token = g_cInitShaderSourceRegisterToken;
    kept.indirect = g_cInitShaderSourceRegisterToken;
    if (t.instruction.Destination().File() == kG575PPFileTemporary)
    {
        if (!g575HostDestination(t, own, 0))
        {
            return false;
        }
        kept.kind = own.kind;
        kept.offset = static_cast<int16_t>(own.offset);
        kept.indirect = own.indirect;
        kept.token.SetFile(SHADER_REGISTER_FILE_TEMP);
        kept.token.SetNumber(own.token.GetNumber());
        kept.token.SetIndirectOffsetEnable(own.token.GetIndirectOffsetEnable());
        kept.token.SetIndirectRegisterEnable(own.token.GetIndirectRegisterEnable());
    }
    shdrSourceRegister s[2];
    shdrSourceRegister indices;
    g575Immediate(indices, kZero, kOne, g575FloatBits(2), kThree);
    shdrDestinationRegister result;
    return HostSources(t, s, 2) && g575ResultRegister(t, result) &&
           g575Emit(t, Select(SHADER_COMPARISON_EQ), &result, {&s[1], &indices, &s[0], &kept});
}

bool g575CaseConvert(G575Translation& t)
{
    const uint32_t type = t.instruction.Opcode().Type();
    if (type != kConvertMove && type != kConvertRound && type != kConvertBoolean)
    {
        // Conversions the shader does not need to carry out.
        return true;
    }
    shdrDestinationRegister result;
    shdrSourceRegister source;
    if (!g575ResultRegister(t, result) || !g575HostSource(t, source, 0))
    {
        return false;
    }
    if (type == kConvertMove)
    {
        return g575Emit(t, g575Opcode(SHADER_OPCODE_MOV), &result, {&source});
    }
    if (type == kConvertRound)
    {
        return g575Emit(t, g575Opcode(SHADER_OPCODE_FRNDZ), &result, {&source});
    }
    const shdrSourceRegister one = Immediate(kOne);
    const shdrSourceRegister zero = Immediate(kZero);
    return g575Emit(t, Select(SHADER_COMPARISON_EQ), &result, {&source, &zero, &zero, &one});
}

bool g575CaseExtendedSwizzle(G575Translation& t)
{
    G575PPExtendedSwizzleWord selectors;
    const G575PPResult read = t.instruction.ExtendedSwizzle(selectors);
    if (read != kG575PPOK)
    {
        return G575_MALFORMED(g575PPResultText(read));
    }
    shdrSourceRegister s[4];
    for (uint32_t c = 0; c < 4; ++c)
    {
        const uint32_t selector = selectors.Selector(c);
        if (selector < 8)
        {
            // The component S0's swizzle selects for that letter, negated from 4 on.
            const uint32_t flags =
                kG575OperandReplicate | (selector >= 4 ? uint32_t(kG575OperandNegate) : 0u);
            if (!g575HostSource(t, s[c], 0, 0, selector & 3u, flags))
            {
                return false;
            }
            continue;
        }
        switch (selector)
        {
        case kG575PPSelectOne:
            g575Immediate(s[c], kOne);
            break;
        case kG575PPSelectZero:
            g575Immediate(s[c], kZero);
            break;
        case kG575PPSelectMinusOne:
            g575Immediate(s[c], kMinusOne);
            break;
        default:
            // Selectors 11 to 15 name nothing.
            return G575_MALFORMED("extended swizzle selector outside the selectors");
        }
    }
    shdrDestinationRegister result;
    return g575ResultRegister(t, result) &&
           g575Emit(t, g575Opcode(SHADER_OPCODE_MOVSWZ), &result, {&s[0], &s[1], &s[2], &s[3]});
}

bool g575CaseDistanceVector(G575Translation& t)
{
    // t = S0 * S1; R = (1, t.y, S0.z, S1.w).
    Scratch product;
    shdrSourceRegister s[2];
    const shdrSourceRegister one = Immediate(kOne);
    shdrDestinationRegister result;
    if (!product.Take(t) || !HostSources(t, s, 2) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &product.write, {&s[0], &s[1]}) ||
        !g575ResultRegister(t, result) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_MOVSWZ), &result,
                  {&one, &product.read, &s[0], &s[1]}))
    {
        return false;
    }
    g575Release(t, product.number);
    return true;
}

bool g575CaseReflect(G575Translation& t)
{
    // t = dot(S1, S0); t = t.x * S1; t = t + t; R = S0 - t.
    Scratch r;
    shdrSourceRegister s[2];
    bool ok = false;
    const SHADER_OPCODE dot = S0Dot(t, ok);
    shdrDestinationRegister result;
    if (!ok || !r.Take(t) || !HostSources(t, s, 2) ||
        !g575Emit(t, g575Opcode(dot), &r.write, {&s[1], &s[0]}))
    {
        return false;
    }
    const shdrSourceRegister tx = r.X();
    const shdrSourceRegister tn = r.Negated();
    if (!g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &r.write, {&tx, &s[1]}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FADD), &r.write, {&r.read, &r.read}) ||
        !g575ResultRegister(t, result) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FADD), &result, {&s[0], &tn}))
    {
        return false;
    }
    g575Release(t, r.number);
    return true;
}

bool g575CaseFaceForward(G575Translation& t)
{
    // t = dot(S2, S1); R = t.x < 0 ? S0 : -S0.
    Scratch r;
    shdrSourceRegister s[3];
    shdrSourceRegister negated;
    const shdrSourceRegister zero = Immediate(kZero);
    bool ok = false;
    const SHADER_OPCODE dot = S0Dot(t, ok);
    shdrDestinationRegister result;
    if (!ok || !r.Take(t) || !HostSources(t, s, 3) ||
        !g575HostSource(t, negated, 0, 0, 0, kG575OperandNegate) ||
        !g575Emit(t, g575Opcode(dot), &r.write, {&s[2], &s[1]}))
    {
        return false;
    }
    const shdrSourceRegister x = r.X();
    if (!g575ResultRegister(t, result) ||
        !g575Emit(t, Select(SHADER_COMPARISON_LT), &result, {&x, &zero, &s[0], &negated}))
    {
        return false;
    }
    g575Release(t, r.number);
    return true;
}

bool g575CaseDistance(G575Translation& t)
{
    // t = S0 - S1; t = dot(t, t) (a product for scalars); R = sqrt(t).
    Scratch r;
    shdrSourceRegister s[2];
    shdrSourceRegister second;
    uint32_t size = 0;
    bool matrix = false;
    shdrDestinationRegister result;
    if (!SourceSize(t, 0, size, matrix) || !r.Take(t) || !g575HostSource(t, s[0], 0) ||
        !g575HostSource(t, second, 1, 0, 0, kG575OperandNegate) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FADD), &r.write, {&s[0], &second}))
    {
        return false;
    }
    const SHADER_OPCODE dot = size == 0 ? SHADER_OPCODE_FMUL : g575DotOpcode(size);
    if (!g575Emit(t, g575Opcode(dot), &r.write, {&r.read, &r.read}) ||
        !g575ResultRegister(t, result) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FSQRT), &result, {&r.read}))
    {
        return false;
    }
    g575Release(t, r.number);
    return true;
}

bool g575CaseSmoothStep(G575Translation& t)
{
    // x = clamp((S2 - S0) / (S1 - S0), 0, 1); R = x * x * (3 - 2x).
    Scratch t0;
    Scratch t1;
    shdrSourceRegister s[3];
    shdrSourceRegister edge;
    const shdrSourceRegister zero = Immediate(kZero);
    const shdrSourceRegister one = Immediate(kOne);
    const shdrSourceRegister minusTwo = Immediate(kMinusTwo);
    const shdrSourceRegister three = Immediate(kThree);
    shdrDestinationRegister result;
    if (!t0.Take(t) || !t1.Take(t) || !HostSources(t, s, 3) ||
        !g575HostSource(t, edge, 0, 0, 0, kG575OperandNegate) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FADD), &t0.write, {&s[2], &edge}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FADD), &t1.write, {&s[1], &edge}))
    {
        return false;
    }
    const shdrSourceRegister t1x = t1.X();
    if (!g575Emit(t, g575Opcode(SHADER_OPCODE_FRCP), &t1.write, {&t1x}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &t0.write, {&t0.read, &t1x}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMAX), &t0.write, {&t0.read, &zero}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMIN), &t0.write, {&t0.read, &one}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMAD), &t1.write, {&t0.read, &minusTwo, &three}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &t0.write, {&t0.read, &t0.read}) ||
        !g575ResultRegister(t, result) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &result, {&t0.read, &t1.read}))
    {
        return false;
    }
    g575Release(t, t1.number);
    g575Release(t, t0.number);
    return true;
}

bool g575CaseRefract(G575Translation& t)
{
    // a = dot(N, I); b = 1 - r * r * (1 - a * a); R = b < 0 ? 0 : r * I - (r * a + sqrt(b)) * N,
    // with I = S0, N = S1 and the ratio r = S2.
    Scratch a;
    Scratch b;
    Scratch c;
    shdrSourceRegister s[3];
    shdrSourceRegister ratioNegated;
    const shdrSourceRegister zero = Immediate(kZero);
    const shdrSourceRegister one = Immediate(kOne);
    bool ok = false;
    const SHADER_OPCODE dot = S0Dot(t, ok);
    shdrDestinationRegister result;
    if (!ok || !a.Take(t) || !b.Take(t) || !c.Take(t) || !HostSources(t, s, 3) ||
        !g575HostSource(t, ratioNegated, 2, 0, 0, kG575OperandNegate))
    {
        return false;
    }
    const shdrSourceRegister aNegated = a.Negated();
    if (!g575Emit(t, g575Opcode(dot), &a.write, {&s[1], &s[0]}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMAD), &b.write, {&a.read, &aNegated, &one}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &b.write, {&b.read, &s[2]}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMAD), &b.write, {&ratioNegated, &b.read, &one}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FSQRT), &c.write, {&b.read}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMAD), &a.write, {&s[2], &a.read, &c.read}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &a.write, {&a.read, &s[1]}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMAD), &a.write, {&s[2], &s[0], &aNegated}) ||
        !g575ResultRegister(t, result) ||
        !g575Emit(t, Select(SHADER_COMPARISON_LT), &result, {&b.read, &zero, &zero, &a.read}))
    {
        return false;
    }
    g575Release(t, c.number);
    g575Release(t, b.number);
    g575Release(t, a.number);
    return true;
}
