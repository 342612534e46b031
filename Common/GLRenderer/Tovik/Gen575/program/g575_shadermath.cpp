// g575_shadermath.cpp: the cases of the exponential, logarithm, vector reduction and lighting
// host opcodes: EX2 and LG2 (three scalar instructions merged into one vector operation, LG2
// offered to the gamma power rewrite first), EXP, LOG, LIT, ANY, ALL, LEN and NRM.
//
// EXP writes its four results channel by channel; with a staging temporary those channels go
// to the temporary, so the closing move carries every one of them. ANY, ALL, LEN and NRM pick
// their IR by the component count of their source.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadermath.h"

#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"

using namespace GHAL3D;

namespace
{
constexpr uint32_t kZero = 0;
constexpr uint32_t kOne = 0x3F800000u;
constexpr uint32_t kTwo = 0x40000000u;
constexpr uint32_t kMinus128 = 0xC3000000u;
constexpr uint32_t k128 = 0x43000000u;

// S0's selectors composed with yyyy, zzzz and zwzw.
constexpr uint32_t kSelectY = 0x55;
constexpr uint32_t kSelectZ = 0xAA;
constexpr uint32_t kSelectZWZW = 0xEE;

// The component-count field of S0: components minus one.
bool SourceSize(G575Translation& t, uint32_t& size)
{
    G575PPSourceWord word;
    if (!g575HostSourceWord(t, 0, word))
    {
        return false;
    }
    size = word.Components() - 1;
    return true;
}

// Whether the instruction and the two after it become one vector operation: the merge test,
// no staging temporary (the closing move would keep only the first instruction's channel),
// and no branch target on the two it consumes (their labels would be lost).
bool Merges(const G575Translation& t)
{
    const G575PPStreamReader& reader = *t.info->program->reader;
    const uint32_t number = t.instruction.Number();
    return t.staging == kG575NoTemporary &&
           isVectorizableOperation(reader, t.instruction, reader.InstructionCount(), number) &&
           !isLabelTarget(t.labels, number + 2) && !isLabelTarget(t.labels, number + 3);
}

// EX2 and LG2: R = op(S0), or the x, y and z channels of three instructions at once.
bool ScalarOrMerged(G575Translation& t, SHADER_OPCODE opcode)
{
    shdrDestinationRegister result;
    shdrSourceRegister source;
    if (!g575ResultRegister(t, result) || !g575HostSource(t, source, 0))
    {
        return false;
    }
    if (Merges(t))
    {
        result.token.SetWriteMask(SShaderWriteMask(0x7));
        source.token.SetSwizzle(SShaderSwizzle(0xE4));
        t.consumed = 2;
    }
    return g575Emit(t, g575Opcode(opcode), &result, {&source});
}

// Channel c of EXP's result: channel c of the staging temporary, or D.ch(c). False with an
// empty mask when the host mask enables no channel at or after c.
bool ExponentChannel(G575Translation& t, uint32_t c, shdrDestinationRegister& record, bool& any)
{
    if (t.staging != kG575NoTemporary)
    {
        record = g575TemporaryMask(t.staging, 1u << c);
        any = true;
        return true;
    }
    if (!g575HostDestination(t, record, 0, static_cast<int32_t>(c), kG575OperandChannel))
    {
        return false;
    }
    any = (record.token.GetWriteMask().m_value & 0xFu) != 0;
    return true;
}

// Whether EXP's destination may be the register S0 reads: the same file and index, or either
// one relatively addressed into that file.
bool MayAlias(const G575PPInstruction& instruction, const G575PPSourceWord& source)
{
    const G575PPDestinationWord d = instruction.Destination();
    return d.File() == source.File() &&
           (d.Index() == source.Index() || d.Relative() || source.Relative());
}
} // namespace

bool g575CaseExponent2(G575Translation& t)
{
    return ScalarOrMerged(t, SHADER_OPCODE_FEXP2);
}

bool g575CaseLogarithm2(G575Translation& t)
{
    bool rewritten = false;
    if (!g575GammaPowerRewrite(t, rewritten))
    {
        return false;
    }
    return rewritten || ScalarOrMerged(t, SHADER_OPCODE_FLOG2);
}

bool g575CaseExponent(G575Translation& t)
{
    G575PPSourceWord word;
    shdrSourceRegister s0;
    if (!g575HostSourceWord(t, 0, word) || !g575HostSource(t, s0, 0))
    {
        return false;
    }
    // The steps read S0 after the first one has written the destination: an aliased S0 is
    // read from a copy.
    const bool copied = t.staging == kG575NoTemporary && MayAlias(t.instruction, word);
    uint32_t temporaries[2];
    if (!g575ScratchEach(t, temporaries, copied ? 2 : 1))
    {
        return false;
    }
    const uint32_t t1 = temporaries[0];
    if (copied)
    {
        const shdrDestinationRegister copy = g575TemporaryMask(temporaries[1]);
        if (!g575Emit(t, g575Opcode(SHADER_OPCODE_MOV), &copy, {&s0}))
        {
            return false;
        }
        s0 = g575TemporarySource(temporaries[1]);
    }
    const shdrDestinationRegister floor = g575TemporaryMask(t1);
    if (!g575Emit(t, g575Opcode(SHADER_OPCODE_FRNDD), &floor, {&s0}))
    {
        return false;
    }
    const shdrSourceRegister whole = g575TemporarySource(t1);
    const shdrSourceRegister negatedWhole = g575TemporarySource(t1, kG575OperandNegate);
    const shdrSourceRegister one = g575Constant(kOne);
    for (uint32_t c = 0; c < 4; ++c)
    {
        shdrDestinationRegister channel;
        bool any = false;
        if (!ExponentChannel(t, c, channel, any))
        {
            return false;
        }
        if (!any)
        {
            continue;
        }
        bool emitted = false;
        switch (c)
        {
        case 0: // 2 to the power of the floor
            emitted = g575Emit(t, g575Opcode(SHADER_OPCODE_FEXP2), &channel, {&whole});
            break;
        case 1: // the fractional part
            emitted = g575Emit(t, g575Opcode(SHADER_OPCODE_FADD), &channel, {&s0, &negatedWhole});
            break;
        case 2:
            emitted = g575Emit(t, g575Opcode(SHADER_OPCODE_FEXP2), &channel, {&s0});
            break;
        default:
            emitted = g575Emit(t, g575Opcode(SHADER_OPCODE_MOV), &channel, {&one});
            break;
        }
        if (!emitted)
        {
            return false;
        }
    }
    g575ReleaseEach(t, temporaries, copied ? 2 : 1);
    return true;
}

bool g575CaseLogarithm(G575Translation& t)
{
    uint32_t tt[3];
    shdrSourceRegister magnitude;
    if (!g575ScratchEach(t, tt, 3) || !g575HostSource(t, magnitude, 0, 0, 0, kG575OperandAbsolute))
    {
        return false;
    }
    const shdrDestinationRegister t1 = g575TemporaryMask(tt[0]);
    const shdrDestinationRegister t2 = g575TemporaryMask(tt[1]);
    const shdrDestinationRegister t3 = g575TemporaryMask(tt[2]);
    const shdrSourceRegister s1 = g575TemporarySource(tt[0]);
    const shdrSourceRegister s2 = g575TemporarySource(tt[1]);
    const shdrSourceRegister s3 = g575TemporarySource(tt[2]);
    const shdrSourceRegister two = g575Constant(kTwo);
    const shdrSourceRegister exponent = g575TemporaryChannel(tt[1], 0);
    const shdrSourceRegister mantissa = g575TemporaryChannel(tt[2], 0);
    const shdrSourceRegister logarithm = g575TemporaryChannel(tt[0], 0);
    const shdrSourceRegister one = g575Constant(kOne);
    shdrDestinationRegister result;
    if (!g575Emit(t, g575Opcode(SHADER_OPCODE_FLOG2), &t1, {&magnitude}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FRNDD), &t2, {&s1}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FPOW), &t3, {&two, &s2}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FRCP), &t3, {&s3}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &t3, {&magnitude, &s3}) ||
        !g575ResultRegister(t, result) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_MOVSWZ), &result,
                  {&exponent, &mantissa, &logarithm, &one}))
    {
        return false;
    }
    g575ReleaseEach(t, tt, 3);
    return true;
}

bool g575CaseLighting(G575Translation& t)
{
    // (1, x', x' > 0 ? y'^w' : 0, 1) with x' = max(x, 0), y' = max(y, 0), w' = w in
    // [-128, 128].
    uint32_t t1 = 0;
    shdrSourceRegister s0;
    if (!g575Scratch(t, t1) || !g575HostSource(t, s0, 0))
    {
        return false;
    }
    shdrSourceRegister low;
    g575Immediate(low, kZero, kZero, kZero, kMinus128);
    const shdrSourceRegister high = g575Constant(k128);
    const shdrSourceRegister zero = g575Constant(kZero);
    const shdrSourceRegister one = g575Constant(kOne);
    const shdrSourceRegister all = g575TemporarySource(t1);
    const shdrSourceRegister x = g575TemporaryChannel(t1, 0);
    const shdrSourceRegister y = g575TemporaryChannel(t1, 1);
    const shdrSourceRegister z = g575TemporaryChannel(t1, 2);
    const shdrSourceRegister w = g575TemporaryChannel(t1, 3);
    const shdrDestinationRegister whole = g575TemporaryMask(t1);
    const shdrDestinationRegister onlyW = g575TemporaryMask(t1, 0x8);
    const shdrDestinationRegister onlyZ = g575TemporaryMask(t1, 0x4);
    shdrDestinationRegister result;
    if (!g575Emit(t, g575Opcode(SHADER_OPCODE_FMAX), &whole, {&s0, &low}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMIN), &onlyW, {&all, &high}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FPOW), &onlyZ, {&y, &w}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FCMPSEL, SHADER_COMPARISON_GT), &onlyZ,
                  {&x, &zero, &z, &zero}) ||
        !g575ResultRegister(t, result) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_MOVSWZ), &result, {&one, &x, &z, &one}))
    {
        return false;
    }
    g575Release(t, t1);
    return true;
}

bool g575CaseAny(G575Translation& t)
{
    // The saturated sum of the components; a scalar source emits nothing.
    uint32_t size = 0;
    if (!SourceSize(t, size))
    {
        return false;
    }
    shdrSourceRegister ones;
    SHADER_OPCODE opcode = SHADER_OPCODE_NONE;
    switch (size)
    {
    case 1:
        opcode = SHADER_OPCODE_FDP2;
        g575Immediate(ones, kOne, kOne, kZero, kZero);
        break;
    case 2:
        opcode = SHADER_OPCODE_FDP3;
        g575Immediate(ones, kOne, kOne, kOne, kZero);
        break;
    case 3:
        opcode = SHADER_OPCODE_FDP4;
        g575Immediate(ones, kOne, kOne, kOne, kOne);
        break;
    default:
        return true;
    }
    shdrDestinationRegister result;
    shdrSourceRegister s0;
    return g575ResultRegister(t, result, true) && g575HostSource(t, s0, 0) &&
           g575Emit(t, g575Opcode(opcode), &result, {&s0, &ones});
}

bool g575CaseAll(G575Translation& t)
{
    // The product of the components in x; a scalar source emits nothing.
    uint32_t size = 0;
    if (!SourceSize(t, size))
    {
        return false;
    }
    if (size == 0)
    {
        return true;
    }
    shdrDestinationRegister result;
    shdrSourceRegister s0;
    if (!g575ResultRegister(t, result) || !g575HostSource(t, s0, 0))
    {
        return false;
    }
    shdrSourceRegister second;
    if (size == 1)
    {
        return g575HostSource(t, second, 0, 0, kSelectY, kG575OperandSwizzle) &&
               g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &result, {&s0, &second});
    }
    // Two steps through t1: t1 = S0 x S0.y, R = t1 x S0.z for three components; t1 = S0 x
    // S0.zwzw, R = t1 x t1.y for four.
    uint32_t t1 = 0;
    shdrSourceRegister third;
    if (!g575Scratch(t, t1) ||
        !g575HostSource(t, second, 0, 0, size == 2 ? kSelectY : kSelectZWZW, kG575OperandSwizzle))
    {
        return false;
    }
    if (size == 2 && !g575HostSource(t, third, 0, 0, kSelectZ, kG575OperandSwizzle))
    {
        return false;
    }
    if (size == 3)
    {
        third = g575TemporaryChannel(t1, 1);
    }
    const shdrDestinationRegister partial = g575TemporaryMask(t1);
    const shdrSourceRegister product = g575TemporarySource(t1);
    if (!g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &partial, {&s0, &second}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &result, {&product, &third}))
    {
        return false;
    }
    g575Release(t, t1);
    return true;
}

bool g575CaseLength(G575Translation& t)
{
    // sqrt(dot(S0, S0)); a scalar source leaves the dot product as IR 0.
    uint32_t size = 0;
    uint32_t t1 = 0;
    shdrSourceRegister s0;
    if (!SourceSize(t, size) || !g575Scratch(t, t1) || !g575HostSource(t, s0, 0))
    {
        return false;
    }
    SHADER_OPCODE dot = SHADER_OPCODE_NONE;
    switch (size)
    {
    case 1:
        dot = SHADER_OPCODE_FDP2;
        break;
    case 2:
        dot = SHADER_OPCODE_FDP3;
        break;
    case 3:
        dot = SHADER_OPCODE_FDP4;
        break;
    default:
        break;
    }
    const shdrDestinationRegister square = g575TemporaryMask(t1);
    const shdrSourceRegister sum = g575TemporarySource(t1);
    shdrDestinationRegister result;
    if (!g575Emit(t, g575Opcode(dot), &square, {&s0, &s0}) || !g575ResultRegister(t, result) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FSQRT), &result, {&sum}))
    {
        return false;
    }
    g575Release(t, t1);
    return true;
}

bool g575CaseNormalize(G575Translation& t)
{
    uint32_t size = 0;
    shdrDestinationRegister result;
    shdrSourceRegister s0;
    if (!SourceSize(t, size) || !g575ResultRegister(t, result) || !g575HostSource(t, s0, 0))
    {
        return false;
    }
    switch (size)
    {
    case 1:
        return g575Emit(t, g575Opcode(SHADER_OPCODE_FNRM2), &result, {&s0});
    case 3:
        return g575Emit(t, g575Opcode(SHADER_OPCODE_FNRM4), &result, {&s0});
    case 0:
        return g575Emit(t, g575Opcode(SHADER_OPCODE_NONE), &result, {&s0});
    default:
        break;
    }
    // Three components: S0 x rsq(dot3(S0, S0)).
    uint32_t t1 = 0;
    if (!g575Scratch(t, t1))
    {
        return false;
    }
    const shdrDestinationRegister square = g575TemporaryMask(t1);
    const shdrDestinationRegister inverse = g575TemporaryMask(t1, 0x1);
    const shdrSourceRegister x = g575TemporaryChannel(t1, 0);
    if (!g575Emit(t, g575Opcode(SHADER_OPCODE_FDP3), &square, {&s0, &s0}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FRSQ), &inverse, {&x}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &result, {&s0, &x}))
    {
        return false;
    }
    g575Release(t, t1);
    return true;
}
