// g575_shadersampling.cpp: the cases of the host texture opcodes TEX, TXL, TXP, TXPL, TXB and
// TXPB. Each becomes one IR sampling instruction, preceded by the moves that put a level or
// bias into the coordinate's w when the IR form reads it there, and by the coordinate
// workarounds (rectangle scaling, then the clamp); a shadow target's comparison goes to a
// scratch temporary and is mapped into the result by the unit's depth-mode constants.
//
// Target codes: 0 cube map, 2 rectangle, 5 shadow rectangle, 6 and 7 the other shadow targets.
// A vertex program has no derivatives, so it samples at level 0 (or at an explicit level)
// where a fragment program samples plainly.
#include "Common/GLRenderer/Tovik/Gen575/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/g575_shadertexture.h"
#include "Common/GLRenderer/Tovik/Gen575/g575_shadertranslation.h"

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
} // namespace

bool g575CaseSample(G575Translation& t)
{
    Texture texture;
    uint32_t temporary = 0;
    if (!Setup(t, texture) || !g575Scratch(t, temporary))
    {
        return false;
    }
    const bool level = t.instruction.Opcode().Opcode() == kG575PPOpTXL;
    // The fragment stage's TEX samples S0 itself; the others sample the temporary at a level:
    // TXL's own (S0.w or S1), or 0 for TEX in the vertex stage.
    const bool plain = !level && !texture.vertex;
    shdrSourceRegister coordinate;
    if (level)
    {
        if (!CoordinateWithW(t, texture, temporary))
        {
            return false;
        }
    }
    else if (texture.vertex)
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
    if (plain)
    {
        if (!g575HostSource(t, coordinate, 0))
        {
            return false;
        }
    }
    else
    {
        initSourceRegisterUsingTemporary(coordinate, temporary, 0, 0);
    }
    const bool shadow = IsShadow(texture.target);
    shdrSourceRegister resource;
    shdrSourceRegister sampler;
    UnitOperands(texture, shadow, resource, sampler);
    if (!shadow)
    {
        shdrDestinationRegister result;
        if (!Workarounds(t, texture, coordinate, texture.target == kG575PPTexRect, false, !plain) ||
            !g575ResultRegister(t, result) ||
            !g575Emit(t, g575Opcode(plain ? SHADER_OPCODE_SAMPLE : SHADER_OPCODE_SAMPLE_L), &result,
                      {&coordinate, &resource, &sampler}))
        {
            return false;
        }
        g575Release(t, temporary);
        return true;
    }
    uint32_t s = 0;
    shdrDestinationRegister compared;
    shdrSourceRegister reference;
    if (!g575Scratch(t, s) || !Reference(t, reference) ||
        !Workarounds(t, texture, coordinate, texture.target == kG575PPTexShadowRect, false, !plain))
    {
        return false;
    }
    g575TemporaryDestination(compared, s, false);
    if (!g575Emit(t, g575Opcode(plain ? SHADER_OPCODE_SAMPLE_C : SHADER_OPCODE_SAMPLE_S8C),
                  &compared, {&coordinate, &resource, &sampler, &reference}))
    {
        return false;
    }
    g575Release(t, temporary);
    return ShadowEpilogue(t, texture, s);
}

bool g575CaseSampleProjective(G575Translation& t)
{
    Texture texture;
    if (!Setup(t, texture))
    {
        return false;
    }
    const bool levelled = t.instruction.Opcode().Opcode() == kG575PPOpTXPL;
    shdrSourceRegister coordinate;
    shdrSourceRegister resource;
    shdrSourceRegister sampler;
    shdrSourceRegister level;
    shdrDestinationRegister result;
    const bool shadow = IsShadow(texture.target);
    UnitOperands(texture, shadow, resource, sampler);
    if (!g575HostSource(t, coordinate, 0))
    {
        return false;
    }
    // The level of the forms that take one: S1 for TXPL, 0 for TXP in the vertex stage.
    const bool explicitLevel = levelled || texture.vertex;
    if (levelled)
    {
        if (!g575HostSource(t, level, 1))
        {
            return false;
        }
    }
    else
    {
        g575Immediate(level, kZero);
    }
    if (texture.target == kG575PPTexCube)
    {
        // A cube map is not projected: its coordinate is a direction.
        return Workarounds(t, texture, coordinate, false, true) && g575ResultRegister(t, result) &&
               g575Emit(t,
                        g575Opcode(texture.vertex ? SHADER_OPCODE_SAMPLE_L : SHADER_OPCODE_SAMPLE),
                        &result, {&coordinate, &resource, &sampler});
    }
    if (!shadow)
    {
        if (!Workarounds(t, texture, coordinate, texture.target == kG575PPTexRect, true) ||
            !g575ResultRegister(t, result))
        {
            return false;
        }
        return explicitLevel ? g575Emit(t, g575Opcode(SHADER_OPCODE_SAMPLE_L2), &result,
                                        {&coordinate, &resource, &sampler, &level})
                             : g575Emit(t, g575Opcode(SHADER_OPCODE_SAMPLE_P), &result,
                                        {&coordinate, &resource, &sampler});
    }
    uint32_t s = 0;
    shdrDestinationRegister compared;
    shdrSourceRegister reference;
    if (!g575Scratch(t, s) || !Reference(t, reference) ||
        !Workarounds(t, texture, coordinate, texture.target == kG575PPTexShadowRect, true))
    {
        return false;
    }
    g575TemporaryDestination(compared, s, false);
    const bool emitted = explicitLevel
                             ? g575Emit(t, g575Opcode(SHADER_OPCODE_SAMPLE_S8E), &compared,
                                        {&coordinate, &resource, &sampler, &level, &reference})
                             : g575Emit(t, g575Opcode(SHADER_OPCODE_SAMPLE_C2), &compared,
                                        {&coordinate, &resource, &sampler, &reference});
    return emitted && ShadowEpilogue(t, texture, s);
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
    shdrSourceRegister resource;
    shdrSourceRegister sampler;
    initSourceRegisterUsingTemporary(coordinate, temporary, 0, 0);
    const bool shadow = IsShadow(texture.target);
    UnitOperands(texture, shadow, resource, sampler);
    if (!shadow)
    {
        shdrDestinationRegister result;
        if (!Workarounds(t, texture, coordinate, texture.target == kG575PPTexRect, false, true) ||
            !g575ResultRegister(t, result) ||
            !g575Emit(t, g575Opcode(SHADER_OPCODE_SAMPLE_B), &result,
                      {&coordinate, &resource, &sampler}))
        {
            return false;
        }
        g575Release(t, temporary);
        return true;
    }
    uint32_t s = 0;
    shdrDestinationRegister compared;
    shdrSourceRegister reference;
    if (!g575Scratch(t, s) || !Reference(t, reference) ||
        !Workarounds(t, texture, coordinate, texture.target == kG575PPTexShadowRect, false, true))
    {
        return false;
    }
    g575TemporaryDestination(compared, s, false);
    if (!g575Emit(t, g575Opcode(SHADER_OPCODE_SAMPLE_S8B), &compared,
                  {&coordinate, &resource, &sampler, &reference}))
    {
        return false;
    }
    g575Release(t, temporary);
    return ShadowEpilogue(t, texture, s);
}

bool g575CaseSampleProjectiveBias(G575Translation& t)
{
    Texture texture;
    if (!Setup(t, texture))
    {
        return false;
    }
    shdrSourceRegister coordinate;
    shdrSourceRegister resource;
    shdrSourceRegister sampler;
    shdrSourceRegister bias;
    // The shadow rectangle is sampled as a plain projective biased lookup, unscaled.
    const bool shadow =
        texture.target == kG575PPTexShadow2D || texture.target == kG575PPTexShadow1D;
    UnitOperands(texture, shadow, resource, sampler);
    if (!g575HostSource(t, coordinate, 0) || !g575HostSource(t, bias, 1))
    {
        return false;
    }
    if (!shadow)
    {
        shdrDestinationRegister result;
        return Workarounds(t, texture, coordinate, false, true) && g575ResultRegister(t, result) &&
               g575Emit(t, g575Opcode(SHADER_OPCODE_SAMPLE_B2), &result,
                        {&coordinate, &resource, &sampler, &bias});
    }
    uint32_t s = 0;
    shdrDestinationRegister compared;
    shdrSourceRegister reference;
    if (!g575Scratch(t, s) || !Reference(t, reference) ||
        !Workarounds(t, texture, coordinate, false, true))
    {
        return false;
    }
    g575TemporaryDestination(compared, s, false);
    return g575Emit(t, g575Opcode(SHADER_OPCODE_SAMPLE_S8D), &compared,
                    {&coordinate, &resource, &sampler, &bias, &reference}) &&
           ShadowEpilogue(t, texture, s);
}
