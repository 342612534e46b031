// g575_shadergamma.cpp: the gamma power rewrite. A host program that raises the x, y and z
// channels of a register to the power 2.2 through logarithms arrives as a fixed run of nine
// scalar instructions:
//
//   I0-I2  LG2 R0.x, S.x / LG2 R0.y, S.y / LG2 R0.z, S.z
//   I3     MUL S, R0.xyz?, c.yyy?          (c a literal whose y is 2.2)
//   I4-I6  EX2 R0.x, S.x / EX2 R0.y, S.y / EX2 R0.z, S.z
//   I7     MAD R0.w, ...
//   I8     MUL R0.xyz, R0, ...
//
// The first seven become a polynomial evaluation of x^2.2, P(x - 1) with the 20-term binomial
// series of (1 + u)^2.2 in Horner form, writing x, y and z of R0 at once; I7 and I8 are then
// translated by their own cases.
//
// The rewrite drops what I3 stored into S and what the seven instructions would have written
// into R0.w, so it is taken only where that changes nothing the program can see: S is a plain
// temporary that no instruction outside I0-I6 reads, R0.w is not read by I7 when one of the
// seven writes it, and the run lies outside every loop in a program without subroutine calls
// (where the logarithms would read the S that I3 wrote). Every operand of I0-I6 is named
// plainly (no destination swizzle or saturation, no source modifiers, no relative addressing),
// registers are compared by file and index, and the nine instructions have the lengths the
// fixed positions of the run assume.
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadermath.h"

using namespace GHAL3D;

namespace
{
constexpr uint32_t kRun = 9;
constexpr uint32_t kRewritten = 7; // I0 to I6
constexpr uint32_t kOpcodes[kRun] = {kG575PPOpLG2, kG575PPOpLG2, kG575PPOpLG2,
                                     kG575PPOpMUL, kG575PPOpEX2, kG575PPOpEX2,
                                     kG575PPOpEX2, kG575PPOpMAD, kG575PPOpMUL};
// Words of each instruction: the polynomial reads I8's first source as word 29 of the run.
constexpr uint32_t kWords[kRun] = {3, 3, 3, 4, 3, 3, 3, 5, 4};

constexpr uint32_t kIdentity = 0xE4;
constexpr uint32_t kX = 1;
constexpr uint32_t kY = 2;
constexpr uint32_t kZ = 4;
constexpr uint32_t kW = 8;
constexpr uint32_t kMinusOne = 0xBF800000u;
// The exponent the run must raise to: 2.2 itself, in double precision (2.2f is 2.2000000477,
// which would move the window by almost a twentieth of its width).
constexpr double kGamma = 2.2;
constexpr float kGammaTolerance = 1e-5f;

// c0 to c19: the binomial coefficients of (1 + u)^2.2, rounded.
constexpr uint32_t kSeries[20] = {
    0x3F800000u, 0x400CCCCDu, 0x3FA8F5C3u, 0x3DB43958u, 0xBC902DE0u, 0x3BCF9E38u, 0xBB41CA3Au,
    0x3AD25EDDu, 0xBA7C71D6u, 0x3A22CA9Bu, 0xB9DD3FE2u, 0x399CC31Au, 0xB965A35Du, 0x392D03DAu,
    0xB90637BDu, 0x38D1B717u, 0xB8A7C5ACu, 0x3888509Cu, 0xB8627E0Fu, 0x383CBE62u,
};

struct Operands
{
    G575PPDestinationWord d;
    G575PPSourceWord s[2];
};

bool Same(const G575PPDestinationWord& d, uint32_t file, uint32_t index)
{
    return d.File() == file && d.Index() == index;
}

bool Same(const G575PPSourceWord& s, uint32_t file, uint32_t index)
{
    return s.File() == file && s.Index() == index;
}

// Of x, y and z only `channel` is written, and the source reads that channel in place.
bool ScalarStep(const Operands& o, uint32_t channel)
{
    const uint32_t c = channel == kX ? 0 : (channel == kY ? 1 : 2);
    return (o.d.WriteMask() & (kX | kY | kZ)) == channel && o.s[0].SwizzleChannel(c) == c;
}

// No destination swizzle, saturation or relative addressing, no source modifiers.
bool Plain(const G575PPInstruction& in, const Operands& o, uint32_t sources)
{
    if (o.d.Swizzle() != kIdentity || in.Opcode().Saturate() || o.d.Relative())
    {
        return false;
    }
    for (uint32_t n = 0; n < sources; ++n)
    {
        if (o.s[n].Negate() || o.s[n].Absolute() || o.s[n].Relative())
        {
            return false;
        }
    }
    return true;
}

// The exponent: a literal parameter whose y is 2.2 within 1e-5, the difference taken in
// double precision and rounded to single.
bool IsGammaExponent(const ShaderInfoRec* info, const G575PPSourceWord& exponent)
{
    const G575PPStreamReader& reader = *info->program->reader;
    const G575ConstantBinding* binding =
        exponent.File() == kG575PPFileParameter
            ? g575ConstantRecord(info, static_cast<int64_t>(exponent.Index()))
            : nullptr;
    G575PPParameterWord word;
    uint32_t values[4];
    if (binding == nullptr || binding->placement != kG575PlacementLiteral ||
        reader.Parameter(exponent.Index(), word) != kG575PPOK ||
        reader.Literal(word.LiteralNumber(), values) != kG575PPOK)
    {
        return false;
    }
    float y;
    std::memcpy(&y, &values[1], sizeof(y));
    const float difference = static_cast<float>(static_cast<double>(y) - kGamma);
    return difference >= -kGammaTolerance && difference <= kGammaTolerance;
}

// Operand words of an instruction that may name a register it reads: all but a texture
// instruction's texture word and SWZ's selector word.
bool ReadsOperand(uint32_t opcode, uint32_t k, uint32_t operands)
{
    const bool texture = (opcode >= kG575PPOpTEX && opcode <= kG575PPOpTXPL) ||
                         opcode == kG575PPOpTXD || opcode == kG575PPOpTXPD;
    return !(texture && k + 1 == operands) && !(opcode == kG575PPOpSWZ && k == 1);
}

// Whether the instruction may read temporary `index`: names it, or reads a temporary
// relatively.
bool MayRead(const G575PPInstruction& in, uint32_t index)
{
    const uint32_t opcode = in.Opcode().Opcode();
    for (uint32_t k = 0; k < in.OperandCount(); ++k)
    {
        uint64_t word = 0;
        if (!ReadsOperand(opcode, k, in.OperandCount()) || in.Operand(k, word) != kG575PPOK)
        {
            continue;
        }
        const G575PPSourceWord source(word);
        if (source.File() == kG575PPFileTemporary && (source.Index() == index || source.Relative()))
        {
            return true;
        }
    }
    return false;
}

// The program around the run: no subroutine call anywhere, the run outside every loop, and no
// instruction outside I0-I6 reading S.
bool RunStandsAlone(const G575PPStreamReader& reader, uint32_t first, uint32_t s)
{
    int32_t depth = 0;
    G575PPInstruction in;
    for (bool more = reader.First(in); more; more = reader.Next(in))
    {
        const uint32_t opcode = in.Opcode().Opcode();
        const uint32_t n = in.Number();
        if (opcode == kG575PPOpCAL)
        {
            return false;
        }
        if (n < first)
        {
            depth += (opcode == kG575PPOpREP || opcode == kG575PPOpWHILE) ? 1 : 0;
            depth -= (opcode == kG575PPOpENDREP || opcode == kG575PPOpENDWHILE) ? 1 : 0;
        }
        if (n == first && depth != 0)
        {
            return false;
        }
        if ((n < first || n >= first + kRewritten) && MayRead(in, s))
        {
            return false;
        }
    }
    return true;
}

// The pattern test, in the order the run is read; false at the first failure.
bool Matches(const G575Translation& t, G575PPInstruction run[kRun])
{
    const G575PPStreamReader& reader = *t.info->program->reader;
    const uint32_t index = t.instruction.Number();
    if (reader.InstructionCount() <= index || reader.InstructionCount() - index <= 8)
    {
        return false;
    }
    Operands o[kRun];
    run[0] = t.instruction;
    for (uint32_t k = 0; k < kRun; ++k)
    {
        if (k > 0)
        {
            run[k] = run[k - 1];
            if (!reader.Next(run[k]))
            {
                return false;
            }
        }
        if (run[k].Opcode().Opcode() != kOpcodes[k] || run[k].WordCount() != kWords[k])
        {
            return false;
        }
        o[k].d = run[k].Destination();
        // The sources the test reads: one of the scalar steps, two of the products.
        for (uint32_t n = 0; n < kWords[k] - 2 && n < 2; ++n)
        {
            if (run[k].Source(n, o[k].s[n]) != kG575PPOK)
            {
                return false;
            }
        }
    }
    const uint32_t file = o[0].d.File();
    const uint32_t r0 = o[0].d.Index();
    const uint32_t sFile = o[0].s[0].File();
    const uint32_t s = o[0].s[0].Index();
    const bool steps = ScalarStep(o[0], kX) && ScalarStep(o[1], kY) && Same(o[1].d, file, r0) &&
                       Same(o[1].s[0], sFile, s) && ScalarStep(o[2], kZ) &&
                       Same(o[2].d, file, r0) && Same(o[2].s[0], sFile, s);
    const uint32_t exponentY = 1;
    const bool product = o[3].d.WriteMask() == (kX | kY | kZ | kW) && Same(o[3].d, sFile, s) &&
                         o[3].s[0].SwizzleChannel(0) == 0 && o[3].s[0].SwizzleChannel(1) == 1 &&
                         o[3].s[0].SwizzleChannel(2) == 2 && Same(o[3].s[0], file, r0) &&
                         o[3].s[1].SwizzleChannel(0) == exponentY &&
                         o[3].s[1].SwizzleChannel(1) == exponentY &&
                         o[3].s[1].SwizzleChannel(2) == exponentY;
    bool powers = true;
    for (uint32_t k = 4; k < 7; ++k)
    {
        powers = powers && ScalarStep(o[k], 1u << (k - 4)) && Same(o[k].d, file, r0) &&
                 Same(o[k].s[0], sFile, s);
    }
    const bool closing = o[7].d.WriteMask() == kW && Same(o[7].d, file, r0) &&
                         o[8].d.WriteMask() == (kX | kY | kZ) && Same(o[8].d, file, r0) &&
                         Same(o[8].s[0], file, r0);
    if (!steps || !product || !powers || !closing || !IsGammaExponent(t.info, o[3].s[1]))
    {
        return false;
    }
    // What the rewrite drops must be invisible.
    bool plain = true;
    bool writesW = false;
    for (uint32_t k = 0; k < kRewritten; ++k)
    {
        plain = plain && Plain(run[k], o[k], k == 3 ? 2 : 1);
        writesW = writesW || (k != 3 && (o[k].d.WriteMask() & kW) != 0);
    }
    const GLDPipelineProgramRec& program = *t.info->program;
    const bool plainS = sFile == kG575PPFileTemporary && program.temporaryTable != nullptr &&
                        s < program.temporaryCount &&
                        program.temporaryTable[s].type == kG575TemporaryPlain;
    if (!plain || !plainS || file != kG575PPFileTemporary || (writesW && MayRead(run[7], r0)))
    {
        return false;
    }
    for (uint32_t k = 1; k < kRewritten; ++k)
    {
        // A branch target inside the run would lose its label.
        if (isLabelTarget(t.labels, run[k].Number() + 1))
        {
            return false;
        }
    }
    return RunStandsAlone(reader, index, s);
}
} // namespace

bool g575GammaPowerRewrite(G575Translation& t, bool& rewritten)
{
    rewritten = false;
    G575PPInstruction run[kRun];
    if (!Matches(t, run))
    {
        return true;
    }
    // D: I0's destination in x, y and z; X: I0's source and Y: I8's first source (R0), both
    // read in place.
    shdrDestinationRegister d;
    shdrSourceRegister x;
    shdrSourceRegister y;
    uint32_t t1 = 0;
    if (!g575HostDestination(t, d, 0) || !g575HostSource(t, x, 0) ||
        !initSourceRegister(y, run[8], t.info, 2, 0, 0, 0) || !g575Scratch(t, t1))
    {
        return false;
    }
    d.token.SetWriteMask(SShaderWriteMask(kX | kY | kZ));
    x.token.SetSwizzle(SShaderSwizzle(kIdentity));
    y.token.SetSwizzle(SShaderSwizzle(kIdentity));
    shdrSourceRegister minusOne;
    g575Immediate(minusOne, kMinusOne, kMinusOne, kMinusOne, kMinusOne);
    const shdrDestinationRegister u = g575TemporaryMask(t1, kX | kY | kZ);
    const shdrSourceRegister us = g575TemporarySource(t1);
    const shdrSourceRegister c19 = g575Constant(kSeries[19]);
    const shdrSourceRegister c18 = g575Constant(kSeries[18]);
    if (!g575Emit(t, g575Opcode(SHADER_OPCODE_FADD), &u, {&x, &minusOne}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMAD), &d, {&us, &c19, &c18}))
    {
        return false;
    }
    for (int k = 17; k >= 0; --k)
    {
        const shdrSourceRegister c = g575Constant(kSeries[k]);
        if (!g575Emit(t, g575Opcode(SHADER_OPCODE_FMAD), &d, {&y, &us, &c}))
        {
            return false;
        }
    }
    g575Release(t, t1);
    // The driver steps over I1 to I6 as well and goes on with I7.
    t.consumed = kRewritten - 1;
    rewritten = true;
    return true;
}
