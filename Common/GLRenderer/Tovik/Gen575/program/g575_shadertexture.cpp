// g575_shadertexture.cpp: texture-unit declarations, the coordinate clamp and rectangle-texture
// scaling.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadertexture.h"

#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shader.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderconstants.h"

using namespace GHAL3D;

namespace
{
// Variant-key bit of unit 0 in the texture-clamp mask.
constexpr uint32_t kKeyTextureClampShift = 11;

SShaderOpcodeToken Opcode(SHADER_OPCODE opcode)
{
    SShaderOpcodeToken token = g_cInitShaderOpcodeToken;
    token.SetOpcode(opcode);
    return token;
}

// Adds one instruction of up to two sources; false when it cannot be built or added.
bool AddInstruction(CShader* shader, SHADER_OPCODE opcode, const shdrDestinationRegister& dst,
                    const shdrSourceRegister& s0, const shdrSourceRegister& s1)
{
    CShaderInstruction instruction;
    // MOV takes the single-source path, so s1 is ignored for it and callers simply pass the
    // coordinate twice. The other opcodes read both sources.
    const bool built = opcode == SHADER_OPCODE_MOV
                           ? initInstruction1(instruction, Opcode(opcode), &dst, s0)
                           : initInstruction2(instruction, Opcode(opcode), &dst, s0, s1);
    return built && (shader->AddInstruction(instruction) & 1u) != 0;
}

// The coordinate's w, as the coordinate reads it, in every channel.
shdrSourceRegister ReplicateW(const shdrSourceRegister& coordinate)
{
    shdrSourceRegister w = coordinate;
    if (coordinate.kind == kG575OperandImmediate || coordinate.kind == kG575OperandSecondImmediate)
    {
        // An immediate holds its values in the record, so w is copied across the array: values[3]
        // for a four-component immediate, values[0] for a one-component one.
        uint32_t* values = coordinate.kind == kG575OperandImmediate ? w.values : w.secondValues;
        const uint32_t last = w.token.GetNumber() == 4 ? values[3] : values[0];
        values[0] = values[1] = values[2] = values[3] = last;
        return w;
    }
    // A swizzle keeps two bits per channel with w's selector in bits 6-7, and multiplying by 0x55
    // copies that selector into all four fields. For the identity 0xE4 the selector is 3 and the
    // result 0xFF, which reads w everywhere.
    const uint32_t selector = (coordinate.token.GetSwizzle().m_value >> 6) & 3u;
    w.token.SetSwizzle(SShaderSwizzle(selector * 0x55u));
    return w;
}
} // namespace

bool setupTextureResource(CShader* shader, const G575PPInstruction& instruction,
                          ShaderInfoRec* info, uint32_t& unit, uint32_t& textureWord,
                          uint32_t& declaredUnits)
{
    const GLDPipelineProgramRec& program = *info->program;
    // Counted before the checks below, so an instruction that fails here is counted too.
    ++info->textureInstructions;
    textureWord = instruction.OperandCount() + 1;
    G575PPTextureWord texture;
    G575PPResult result = instruction.Texture(texture);
    uint32_t found = 0;
    if (result == kG575PPOK)
    {
        const GLDHostProgramRec* host = program.hostProgram;
        result = program.reader->TextureUnit(instruction, host->parameterValues,
                                             host->parameterValueCount, found);
    }
    if (result != kG575PPOK)
    {
        G575_SHADER_DIAGNOSTIC(g575PPResultText(result));
        return false;
    }
    // A unit from the parameter-value table is any 32-bit value.
    if (found >= kG575TextureUnits)
    {
        G575_SHADER_DIAGNOSTIC("texture unit outside the units");
        return false;
    }
    unit = found;
    // A unit is declared once, so the first target seen on it fixes its resource type.
    if ((declaredUnits >> unit) & 1u)
    {
        return true;
    }
    SHADER_RESOURCE_TYPE type;
    switch (texture.Target())
    {
    case kG575PPTexCube:
        type = SHADER_RESOURCE_TYPE_TEXTURE_CUBE;
        break;
    case kG575PPTex3D:
        type = SHADER_RESOURCE_TYPE_TEXTURE_3D;
        break;
    // Rectangle targets are declared as ordinary 2D resources; scaleRectTexCoord adapts their
    // coordinates instead.
    case kG575PPTexRect:
    case kG575PPTex2D:
    case kG575PPTexShadowRect:
    case kG575PPTexShadow2D:
        type = SHADER_RESOURCE_TYPE_TEXTURE_2D;
        break;
    case kG575PPTex1D:
    case kG575PPTexShadow1D:
        type = SHADER_RESOURCE_TYPE_TEXTURE_1D;
        break;
    default:
        return false;
    }
    shader->DeclareResource(unit, type, SHADER_RESOURCE_RETURN_TYPE_0);
    shader->DeclareSampler(unit);
    declaredUnits |= 1u << unit;
    return true;
}

bool checkTexClampWorkAround(CShader* shader, ShaderInfoRec* info, uint32_t unit,
                             shdrSourceRegister& coordinate, bool projective)
{
    // Unit 3, for example, is governed by key bit 14. The range test comes first because a larger
    // unit would read key bits beyond the clamp mask.
    if (unit >= kG575TextureUnits || ((info->key >> (kKeyTextureClampShift + unit)) & 1u) == 0)
    {
        return true;
    }
    const uint16_t t1 = allocTemporaryRegister(shader, info, 0);
    if (t1 == kG575NoTemporary)
    {
        return false;
    }
    shdrDestinationRegister clamped;
    bool ok = true;
    if (!projective)
    {
        // The saturate flag on the destination does the clamping to [0, 1], so one MOV is enough.
        g575TemporaryDestination(clamped, t1, true);
        ok = AddInstruction(shader, SHADER_OPCODE_MOV, clamped, coordinate, coordinate);
    }
    else
    {
        // The coordinate may be the temporary scaleRectTexCoord has just released, and t1 may be
        // that same register. This works because t1 is written only by the last instruction, after
        // the coordinate's final read.
        const uint16_t t2 = allocTemporaryRegister(shader, info, 0);
        if (t2 == kG575NoTemporary)
        {
            releaseTemporaryRegister(info, t1);
            return false;
        }
        // max(coordinate, 0) into t2, then min(t2, coordinate.w) into t1.
        shdrDestinationRegister floor;
        g575TemporaryDestination(floor, t2, false);
        shdrSourceRegister zero{};
        zero.kind = kG575OperandImmediate;
        zero.token = g_cInitShaderSourceRegisterToken;
        zero.token.SetFile(SHADER_REGISTER_FILE_IMMEDIATE);
        zero.token.SetNumber(4);
        zero.indirect = g_cInitShaderSourceRegisterToken;
        shdrSourceRegister low;
        initSourceRegisterUsingTemporary(low, t2, 0, 0);
        g575TemporaryDestination(clamped, t1, false);
        // The later division by w turns [0, w] into [0, 1]. A coordinate (3, -1, 0.5, 2) becomes
        // (3, 0, 0.5, 2) and then (2, 0, 0.5, 2), which projects to (1, 0, 0.25).
        ok = AddInstruction(shader, SHADER_OPCODE_FMAX, floor, coordinate, zero) &&
             AddInstruction(shader, SHADER_OPCODE_FMIN, clamped, low, ReplicateW(coordinate));
        releaseTemporaryRegister(info, t2);
    }
    // Released although the coordinate is about to name it, so the caller has nothing to free but
    // must emit its read before allocating again. Compare therefore takes its own scratch
    // temporary before the workarounds run.
    releaseTemporaryRegister(info, t1);
    if (ok)
    {
        initSourceRegisterUsingTemporary(coordinate, t1, 0, 0);
    }
    return ok;
}

bool scaleRectTexCoord(CShader* shader, ShaderInfoRec* info, uint32_t unit,
                       shdrSourceRegister& coordinate)
{
    const GLDPipelineProgramRec& program = *info->program;
    shdrSourceRegister scale;
    // A unit beyond the table is passed on as record -1 instead of indexing past the array.
    if (!initSourceRegisterFromConstant(
            scale, info, unit < kG575TextureUnits ? program.rectangleScaleRecord[unit] : -1,
            "no rectangle scale for the unit"))
    {
        return false;
    }
    const uint16_t t = allocTemporaryRegister(shader, info, 0);
    if (t == kG575NoTemporary)
    {
        return false;
    }
    shdrDestinationRegister scaled;
    g575TemporaryDestination(scaled, t, false);
    // All four channels are multiplied, w included, so Workarounds writes w back afterwards when
    // it carries a level or bias.
    const bool ok = AddInstruction(shader, SHADER_OPCODE_FMUL, scaled, coordinate, scale);
    releaseTemporaryRegister(info, t);
    if (ok)
    {
        initSourceRegisterUsingTemporary(coordinate, t, 0, 0);
    }
    return ok;
}
