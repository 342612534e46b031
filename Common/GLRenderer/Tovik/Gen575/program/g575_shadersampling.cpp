// g575_shadersampling.cpp: the cases of the host texture opcodes TEX, TXL, TXP, TXPL, TXB and
// TXPB. Each becomes one IR sampling instruction, preceded by the moves that put a level or
// bias into the coordinate's w when the IR form reads it there, and by the coordinate
// workarounds (rectangle scaling, then the clamp); a shadow target's comparison goes to a
// scratch temporary and is mapped into the result by the unit's depth-mode constants.
//
// Target codes: 0 cube map, 2 rectangle, 5 shadow rectangle, 6 and 7 the other shadow targets.
// A vertex program has no derivatives, so it samples at level 0 (or at an explicit level)
// where a fragment program samples plainly.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadertexture.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadertranslation.h"

using namespace GHAL3D;

namespace
{
constexpr uint32_t kZero = 0;
// Words after the destination of the long texture form, whose second source is the level or
// bias.
constexpr uint32_t kLongFormWords = 4;

// The unit and target of the current texture instruction.
struct Texture
{
    uint32_t unit = 0;
    uint32_t target = 0;
    bool vertex = false;
    bool longForm = false;
};

bool Setup(G575Translation& t, Texture& texture)
{
    uint32_t textureWord = 0;
    if (!setupTextureResource(t.shader, t.instruction, t.info, texture.unit, textureWord,
                              t.declaredTextureUnits))
    {
        return false;
    }
    G575PPTextureWord word;
    t.instruction.Texture(word);
    texture.target = word.Target();
    texture.vertex = g575IsVertexProgram(t.info->program);
    texture.longForm = t.instruction.Opcode().WordsAfterDestination() == kLongFormWords;
    return true;
}

bool IsShadow(uint32_t target)
{
    return target == kG575PPTexShadowRect || target == kG575PPTexShadow2D ||
           target == kG575PPTexShadow1D;
}

// The unit's resource (read through x in the comparing forms) and sampler operands.
void UnitOperands(const Texture& texture, bool shadow, shdrSourceRegister& resource,
                  shdrSourceRegister& sampler)
{
    resource = shdrSourceRegister();
    resource.kind = kG575OperandDirect;
    resource.token = g_cInitShaderSourceRegisterToken;
    resource.indirect = g_cInitShaderSourceRegisterToken;
    resource.token.SetFile(SHADER_REGISTER_FILE_RESOURCE);
    resource.token.SetNumber(texture.unit);
    if (shadow)
    {
        resource.token.SetSwizzle(SShaderSwizzle(0));
    }
    sampler = resource;
    sampler.token.SetFile(SHADER_REGISTER_FILE_SAMPLER);
    sampler.token.SetSwizzle(g_cInitShaderSourceRegisterToken.GetSwizzle());
}

// The coordinate workarounds, in order: rectangle scaling when asked, then the clamp. A form
// that reads its level or bias from the coordinate's w gets that w back as it was: both
// workarounds are about texel addressing, which leaves the level alone.
bool Workarounds(G575Translation& t, const Texture& texture, shdrSourceRegister& coordinate,
                 bool scale, bool projective, bool levelInW = false)
{
    const shdrSourceRegister original = coordinate;
    if ((scale && !scaleRectTexCoord(t.shader, t.info, texture.unit, coordinate)) ||
        !checkTexClampWorkAround(t.shader, t.info, texture.unit, coordinate, projective))
    {
        return false;
    }
    const bool replaced = coordinate.kind != original.kind ||
                          coordinate.token.GetFile() != original.token.GetFile() ||
                          coordinate.token.GetNumber() != original.token.GetNumber();
    if (!levelInW || !replaced)
    {
        return true;
    }
    // The replacing temporary is the last one taken, so nothing has reused it yet; the
    // original is the case's own temporary, still held.
    shdrDestinationRegister w;
    g575TemporaryDestination(w, coordinate.token.GetNumber(), false);
    w.token.SetWriteMask(SShaderWriteMask(8));
    return g575Emit(t, g575Opcode(SHADER_OPCODE_MOV), &w, {&original});
}

// The depth reference: S0.z in every channel.
bool Reference(G575Translation& t, shdrSourceRegister& record)
{
    return g575HostSource(t, record, 0, 0, 2, kG575OperandReplicate);
}

// The comparing forms write scratch temporary s; R = s * scale + offset with the unit's
// depth-mode constants, then s is released.
bool ShadowEpilogue(G575Translation& t, const Texture& texture, uint32_t s)
{
    const GLDPipelineProgramRec& program = *t.info->program;
    shdrSourceRegister compared;
    shdrSourceRegister scale;
    shdrSourceRegister offset;
    shdrDestinationRegister result;
    initSourceRegisterUsingTemporary(compared, s, 0, 0);
    if (!initSourceRegisterFromConstant(scale, t.info, program.depthModeRecord[texture.unit][0]) ||
        !initSourceRegisterFromConstant(offset, t.info, program.depthModeRecord[texture.unit][1]) ||
        !g575ResultRegister(t, result) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMAD), &result, {&compared, &scale, &offset}))
    {
        return false;
    }
    g575Release(t, s);
    return true;
}

// Temporary `temporary` = S0, and with the long form its w = S1: the coordinate with the
// level or bias in w.
bool CoordinateWithW(G575Translation& t, const Texture& texture, uint32_t temporary)
{
    shdrDestinationRegister destination;
    shdrSourceRegister source;
    g575TemporaryDestination(destination, temporary, false);
    if (!g575HostSource(t, source, 0) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_MOV), &destination, {&source}))
    {
        return false;
    }
    if (!texture.longForm)
    {
        return true;
    }
    destination.token.SetWriteMask(SShaderWriteMask(8));
    return g575HostSource(t, source, 1) &&
           g575Emit(t, g575Opcode(SHADER_OPCODE_MOV), &destination, {&source});
}
// How one sampling instruction reads its coordinate: whether rectangle scaling applies, the
// clamp's projective flag, whether w holds the level or bias, the explicit level or bias
// operand (null when the form has none) and the case's coordinate temporary to release after
// it (kG575NoTemporary when none).
struct Lookup
{
    bool scale = false;
    bool projective = false;
    bool levelInW = false;
    const shdrSourceRegister* level = nullptr;
    uint32_t held = kG575NoTemporary;
};

// R = sample(coordinate, resource, sampler[, level]) by the plain form `form`.
bool Sample(G575Translation& t, const Texture& texture, shdrSourceRegister coordinate,
            SHADER_OPCODE form, const Lookup& lookup)
{
    shdrSourceRegister resource;
    shdrSourceRegister sampler;
    shdrDestinationRegister result;
    UnitOperands(texture, false, resource, sampler);
    if (!Workarounds(t, texture, coordinate, lookup.scale, lookup.projective, lookup.levelInW) ||
        !g575ResultRegister(t, result))
    {
        return false;
    }
    const bool emitted =
        lookup.level != nullptr
            ? g575Emit(t, g575Opcode(form), &result,
                       {&coordinate, &resource, &sampler, lookup.level})
            : g575Emit(t, g575Opcode(form), &result, {&coordinate, &resource, &sampler});
    if (emitted && lookup.held != kG575NoTemporary)
    {
        g575Release(t, lookup.held);
    }
    return emitted;
}

// s = compare(coordinate, resource.x, sampler[, level], S0.z) by the comparing form `form`,
// then the epilogue into R.
bool Compare(G575Translation& t, const Texture& texture, shdrSourceRegister coordinate,
             SHADER_OPCODE form, const Lookup& lookup)
{
    uint32_t s = 0;
    shdrSourceRegister resource;
    shdrSourceRegister sampler;
    shdrSourceRegister reference;
    shdrDestinationRegister compared;
    UnitOperands(texture, true, resource, sampler);
    if (!g575Scratch(t, s) || !Reference(t, reference) ||
        !Workarounds(t, texture, coordinate, lookup.scale, lookup.projective, lookup.levelInW))
    {
        return false;
    }
    g575TemporaryDestination(compared, s, false);
    const bool emitted =
        lookup.level != nullptr
            ? g575Emit(t, g575Opcode(form), &compared,
                       {&coordinate, &resource, &sampler, lookup.level, &reference})
            : g575Emit(t, g575Opcode(form), &compared,
                       {&coordinate, &resource, &sampler, &reference});
    if (!emitted)
    {
        return false;
    }
    if (lookup.held != kG575NoTemporary)
    {
        g575Release(t, lookup.held);
    }
    return ShadowEpilogue(t, texture, s);
}
} // namespace

bool g575CaseSample(G575Translation& t)
{
    Texture texture;
    uint32_t temporary = 0;
    if (!Setup(t, texture) || !g575Scratch(t, temporary))
    {
        return false;
    }
    const bool levelled = t.instruction.Opcode().Opcode() == kG575PPOpTXL;
    // The fragment stage's TEX samples S0 itself; the others sample the temporary at a level:
    // TXL's own (S0.w or S1), or 0 for TEX in the vertex stage.
    const bool plain = !levelled && !texture.vertex;
    shdrSourceRegister coordinate;
    if (levelled && !CoordinateWithW(t, texture, temporary))
    {
        return false;
    }
    if (!levelled && texture.vertex)
    {
        shdrDestinationRegister destination;
        shdrSourceRegister zero;
        g575TemporaryDestination(destination, temporary, false);
        g575Immediate(zero, kZero);
        if (!g575HostSource(t, coordinate, 0) ||
            !g575Emit(t, g575Opcode(SHADER_OPCODE_MOVSWZ), &destination,
                      {&coordinate, &coordinate, &coordinate, &zero}))
        {
            return false;
        }
    }
    if (plain && !g575HostSource(t, coordinate, 0))
    {
        return false;
    }
    if (!plain)
    {
        initSourceRegisterUsingTemporary(coordinate, temporary, 0, 0);
    }
    Lookup lookup;
    lookup.levelInW = !plain;
    lookup.held = temporary;
    if (!IsShadow(texture.target))
    {
        lookup.scale = texture.target == kG575PPTexRect;
        return Sample(t, texture, coordinate, plain ? SHADER_OPCODE_SAMPLE : SHADER_OPCODE_SAMPLE_L,
                      lookup);
    }
    lookup.scale = texture.target == kG575PPTexShadowRect;
    return Compare(t, texture, coordinate,
                   plain ? SHADER_OPCODE_SAMPLE_C : SHADER_OPCODE_SAMPLE_S8C, lookup);
}

bool g575CaseSampleProjective(G575Translation& t)
{
    Texture texture;
    shdrSourceRegister coordinate;
    shdrSourceRegister level;
    if (!Setup(t, texture) || !g575HostSource(t, coordinate, 0))
    {
        return false;
    }
    const bool levelled = t.instruction.Opcode().Opcode() == kG575PPOpTXPL;
    Lookup lookup;
    lookup.projective = true;
    if (texture.target == kG575PPTexCube)
    {
        // A cube map is not projected: its coordinate is a direction.
        return Sample(t, texture, coordinate,
                      texture.vertex ? SHADER_OPCODE_SAMPLE_L : SHADER_OPCODE_SAMPLE, lookup);
    }
    // The level of the forms that take one: S1 for TXPL, 0 for TXP in the vertex stage.
    if (levelled || texture.vertex)
    {
        if (levelled && !g575HostSource(t, level, 1))
        {
            return false;
        }
        if (!levelled)
        {
            g575Immediate(level, kZero);
        }
        lookup.level = &level;
    }
    if (!IsShadow(texture.target))
    {
        lookup.scale = texture.target == kG575PPTexRect;
        return Sample(t, texture, coordinate,
                      lookup.level != nullptr ? SHADER_OPCODE_SAMPLE_L2 : SHADER_OPCODE_SAMPLE_P,
                      lookup);
    }
    lookup.scale = texture.target == kG575PPTexShadowRect;
    return Compare(t, texture, coordinate,
                   lookup.level != nullptr ? SHADER_OPCODE_SAMPLE_S8E : SHADER_OPCODE_SAMPLE_C2,
                   lookup);
}

bool g575CaseSampleBias(G575Translation& t)
{
    Texture texture;
    uint32_t temporary = 0;
    if (!Setup(t, texture) || !g575Scratch(t, temporary) || !CoordinateWithW(t, texture, temporary))
    {
        return false;
    }
    shdrSourceRegister coordinate;
    initSourceRegisterUsingTemporary(coordinate, temporary, 0, 0);
    Lookup lookup;
    lookup.levelInW = true;
    lookup.held = temporary;
    if (!IsShadow(texture.target))
    {
        lookup.scale = texture.target == kG575PPTexRect;
        return Sample(t, texture, coordinate, SHADER_OPCODE_SAMPLE_B, lookup);
    }
    lookup.scale = texture.target == kG575PPTexShadowRect;
    return Compare(t, texture, coordinate, SHADER_OPCODE_SAMPLE_S8B, lookup);
}

bool g575CaseSampleProjectiveBias(G575Translation& t)
{
    Texture texture;
    shdrSourceRegister coordinate;
    shdrSourceRegister bias;
    if (!Setup(t, texture) || !g575HostSource(t, coordinate, 0) || !g575HostSource(t, bias, 1))
    {
        return false;
    }
    // No rectangle scaling, and the shadow rectangle is sampled as a plain projective biased
    // lookup.
    Lookup lookup;
    lookup.projective = true;
    lookup.level = &bias;
    if (texture.target == kG575PPTexShadow2D || texture.target == kG575PPTexShadow1D)
    {
        return Compare(t, texture, coordinate, SHADER_OPCODE_SAMPLE_S8D, lookup);
    }
    return Sample(t, texture, coordinate, SHADER_OPCODE_SAMPLE_B2, lookup);
}
