// g575_shader.cpp: the translation driver (PPStreamToGHAL: stage, options, pre-scan, constants,
// declarations, labels, the instruction walk, the end instruction and the failure path), and
// the translator's diagnostic line, label list, vector-merge test and release of a failed
// translation's tables.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shader.h"

#include <cstdio>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderadditions.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderdeclarations.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadertranslation.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "tSTD/Alloc.h"

void g575ShaderDiagnostic(const char* file, int line, const char* message)
{
    // The translator's own file name, without the folders it was built from.
    const char* name = file != nullptr ? std::strrchr(file, '/') : nullptr;
    name = name != nullptr ? name + 1 : (file != nullptr ? file : "");
    std::printf("%s:%d:\n  %s ---> ", name, line, message != nullptr ? message : "");
    std::fflush(stdout);
}

bool addLabel(LabelData*& list, uint32_t target)
{
    for (const LabelData* node = list; node != nullptr; node = node->next)
    {
        if (node->target == target)
        {
            return true;
        }
    }
    LabelData* node = static_cast<LabelData*>(gfxSystemAlloc(sizeof(LabelData)));
    if (node == nullptr)
    {
        return false;
    }
    node->target = target;
    node->next = list;
    list = node;
    return true;
}

void deleteLabelList(LabelData* list)
{
    while (list != nullptr)
    {
        LabelData* next = list->next;
        gfxSystemFree(list);
        list = next;
    }
}

bool isLabelTarget(const LabelData* list, uint32_t target)
{
    for (; list != nullptr; list = list->next)
    {
        if (list->target == target)
        {
            return true;
        }
    }
    return false;
}

namespace
{
// Destination-word bits a merged run may differ in: the condition fields (bits 0-11, which
// the translation does not read) and the write mask (bits 15-18); source-word bits: the
// swizzle (bits 9-16).
constexpr uint64_t kDestinationMaskAndCondition = 0xFFFull | (0xFull << 15);
constexpr uint64_t kSourceSwizzle = 0xFFull << 9;

// The destination and first source of one candidate of a vector merge.
struct ScalarOperation
{
    G575PPDestinationWord destination;
    G575PPSourceWord source;
};

bool ReadScalarOperation(const G575PPInstruction& instruction, uint32_t opcode,
                         ScalarOperation& out)
{
    if (instruction.Opcode().Opcode() != opcode || instruction.Source(0, out.source) != kG575PPOK)
    {
        return false;
    }
    out.destination = instruction.Destination();
    return true;
}
} // namespace

bool isVectorizableOperation(const G575PPStreamReader& reader, const G575PPInstruction& instruction,
                             uint32_t count, uint32_t index)
{
    const uint32_t opcode = instruction.Opcode().Opcode();
    if ((opcode != kG575PPOpLG2 && opcode != kG575PPOpEX2) || index >= count || count - index < 3)
    {
        return false;
    }
    ScalarOperation operations[3];
    bool saturate[3];
    G575PPInstruction walk = instruction;
    for (uint32_t k = 0; k < 3; ++k)
    {
        if ((k > 0 && !reader.Next(walk)) || !ReadScalarOperation(walk, opcode, operations[k]))
        {
            return false;
        }
        saturate[k] = walk.Opcode().Saturate();
    }
    for (uint32_t k = 0; k < 3; ++k)
    {
        const ScalarOperation& operation = operations[k];
        // Masks x, y, z in order; channel k of the source read from channel k.
        if (operation.destination.WriteMask() != (1u << k) ||
            operation.source.SwizzleChannel(k) != k || operation.destination.Swizzle() != 0xE4)
        {
            return false;
        }
        // One register each, named the same way: the merged instruction takes the first
        // one's operands, modifiers and addressing, so only the masks and the source
        // selectors may differ.
        if (((operation.destination.Word() ^ operations[0].destination.Word()) &
             ~kDestinationMaskAndCondition) != 0 ||
            ((operation.source.Word() ^ operations[0].source.Word()) & ~kSourceSwizzle) != 0 ||
            saturate[k] != saturate[0])
        {
            return false;
        }
    }
    return true;
}

namespace
{
// The maps the walk reads; the constant binding table stays with the variant.
void FreeMaps(GLDPipelineProgramRec& program)
{
    gfxFreeMem(program.attributeMap, __FILE__, __LINE__);
    gfxFreeMem(program.outputMap, __FILE__, __LINE__);
    gfxFreeMem(program.temporaryTable, __FILE__, __LINE__);
    program.attributeMap = nullptr;
    program.outputMap = nullptr;
    program.temporaryTable = nullptr;
    program.attributeCount = 0;
    program.outputCount = 0;
    program.temporaryCount = 0;
}
} // namespace

void cleanupShader(ShaderInfoRec* info)
{
    if (info == nullptr)
    {
        return;
    }
    gfxFreeMem(info->constantTable, __FILE__, __LINE__);
    info->constantTable = nullptr;
    info->constantRecordCount = 0;
    info->constantRegisterCount = 0;
    info->constantBufferEntries = 0;
    if (info->program != nullptr)
    {
        FreeMaps(*info->program);
    }
}

// ----- the translation driver -----

namespace
{
using namespace GHAL3D;

constexpr uint32_t kShaderIdMultiplier = 65599;
// Variant-key bit: a framebuffer object is the target (the window position is flipped).
constexpr uint64_t kKeyFramebufferObject = 1ull << 6;

bool IsTextureOpcode(uint32_t opcode)
{
    return opcode >= kG575PPOpTEX && opcode <= kG575PPOpTXPL;
}

void FreeShadowUnits(ShaderInfoRec* info)
{
    gfxFreeMem(info->shadowUnits, __FILE__, __LINE__);
    info->shadowUnits = nullptr;
}

// The translation fields of the program record and the variant's fields as a translation
// starts: nothing redirected, no maps, no scratch temporary in use.
void StartTranslation(ShaderInfoRec* info, const G575PPStreamReader* reader)
{
    GLDPipelineProgramRec& program = *info->program;
    cleanupShader(info);
    FreeShadowUnits(info);
    program.reader = reader;
    program.optionFlags = 0;
    program.hasPositionAttribute = 0;
    program.writesPosition = 0;
    program.clampColor[0] = static_cast<uint8_t>((info->key >> 7) & 1u);
    program.clampColor[1] = static_cast<uint8_t>((info->key >> 8) & 1u);
    program.needsModelViewProjection = 0;
    program.positionInputRegister = 0;
    program.positionOutputRegister = 0;
    program.addressBase = 0;
    program.scratchBase = 0;
    program.scratchDeclaredMask = 0;
    program.scratchInUseMask = 0;
    std::memset(program.scratchReleaseMasks, 0, sizeof(program.scratchReleaseMasks));
    program.redirectIndex = -1;
    program.redirectTemporary = 0;
    program.positionInputSubstitute = 0;
    program.positionInputIndex = -1;
    program.positionInputTemporary = 0;
    program.broadcastTemporary = 0;
    program.colorRedirect = -1;
    program.pointSizeRedirect = -1;
    info->vertexOutputMask = 0;
    info->textureInstructions = 0;
    info->shaderId = 0;
}

void Options(GLDPipelineProgramRec& program)
{
    const G575PPStreamReader& reader = *program.reader;
    for (uint32_t i = 0; i < reader.Count(kG575PPOptions); ++i)
    {
        G575PPOptionWord option;
        reader.Option(i, option);
        if (option.Code() == kG575PPOptionPositionInvariant)
        {
            program.optionFlags |= kG575OptionPositionInvariant;
        }
        else if (option.Code() == kG575PPOptionDrawBuffers)
        {
            program.optionFlags |= kG575OptionDrawBuffers;
        }
    }
    program.needsModelViewProjection =
        (program.optionFlags & kG575OptionPositionInvariant) != 0 ? 1 : 0;
}

// The unit and target of a texture instruction, found as setupTextureResource finds them,
// without counting or declaring anything.
bool TextureOf(const GLDPipelineProgramRec& program, const G575PPInstruction& instruction,
               uint32_t& unit, uint32_t& target)
{
    const GLDHostProgramRec& host = *program.hostProgram;
    G575PPTextureWord texture;
    G575PPResult result = instruction.Texture(texture);
    if (result == kG575PPOK)
    {
        result = program.reader->TextureUnit(instruction, host.parameterValues,
                                             host.parameterValueCount, unit);
    }
    if (result != kG575PPOK)
    {
        return G575_MALFORMED(g575PPResultText(result));
    }
    if (unit >= kG575TextureUnits)
    {
        return G575_MALFORMED("texture unit outside the units");
    }
    target = texture.Target();
    return true;
}

bool IsShadowTarget(uint32_t target)
{
    return target == kG575PPTexShadowRect || target == kG575PPTexShadow2D ||
           target == kG575PPTexShadow1D;
}

// A fragment program drawn into a framebuffer object reads its position attribute through a
// flipped copy when any operand word names that attribute.
void FindPositionInput(ShaderInfoRec* info)
{
    GLDPipelineProgramRec& program = *info->program;
    const G575PPStreamReader& reader = *program.reader;
    if (g575IsVertexProgram(&program) || (info->key & kKeyFramebufferObject) == 0)
    {
        return;
    }
    int32_t position = -1;
    for (uint32_t a = 0; a < reader.Count(kG575PPAttributes) && position < 0; ++a)
    {
        G575PPAttributeWord attribute;
        reader.Attribute(a, attribute);
        position = attribute.Kind() == kG575PPAttribPosition ? static_cast<int32_t>(a) : -1;
    }
    if (position < 0)
    {
        return;
    }
    G575PPInstruction instruction;
    for (bool more = reader.First(instruction); more; more = reader.Next(instruction))
    {
        for (uint32_t k = 0; k < instruction.OperandCount(); ++k)
        {
            uint64_t word = 0;
            instruction.Operand(k, word);
            const G575PPSourceWord source(word);
            if (source.File() == kG575PPFileAttribute &&
                source.Index() == static_cast<uint32_t>(position))
            {
                program.positionInputSubstitute = 1;
                program.positionInputIndex = position;
                return;
            }
        }
    }
}

bool ConstantTable(G575Translation& t, const G575ConstantPrescan& prescan)
{
    const G575ConstantTableResult result = buildConstantTable(t.info, prescan, t.clipPlanes);
    FreeShadowUnits(t.info);
    return result == kG575ConstantsOK;
}

// The label instruction that starts the code of a branch target: its number in the label.
bool AddLabel(G575Translation& t, uint32_t target)
{
    shdrSourceRegister number;
    g575Immediate(number, 0);
    number.kind = kG575OperandSecondImmediate;
    number.secondValues[0] = target;
    if (!initInstruction1(t.ir, g575Opcode(SHADER_OPCODE_LABEL), nullptr, number))
    {
        return false;
    }
    t.ir.SetLabel(target);
    return (t.shader->AddInstruction(t.ir) & 1u) != 0;
}

// A write to a result whose writes are dropped (a fragment colour without an enabled draw
// buffer, a clip vertex without clip planes) is not translated.
bool IsDropped(const G575Translation& t)
{
    const GLDPipelineProgramRec& program = *t.info->program;
    const G575PPDestinationWord destination = t.instruction.Destination();
    return destination.File() == kG575PPFileOutput && program.outputMap != nullptr &&
           destination.Index() < program.outputCount &&
           static_cast<int64_t>(destination.Index()) != program.redirectIndex &&
           program.outputMap[destination.Index()] == kG575OutputDropped;
}

bool Translate(G575Translation& t)
{
    GLDPipelineProgramRec& program = *t.info->program;
    G575ConstantPrescan prescan;
    Options(program);
    if (!g575PrescanInstructions(t, prescan))
    {
        return false;
    }
    FindPositionInput(t.info);
    if (!ConstantTable(t, prescan) || !g575DeclareRegisters(t) ||
        !g575AddCodeBeforeInstructions(t) || !g575TranslateInstructions(t))
    {
        return false;
    }
    deleteLabelList(t.labels);
    t.labels = nullptr;
    if (!g575AddCodeAfterInstructions(t))
    {
        return false;
    }
    t.ir.Init();
    t.ir.SetHeader(g575Opcode(SHADER_OPCODE_END));
    return (t.shader->AddInstruction(t.ir) & 1u) != 0;
}

void DeleteShader(CShader*& shader)
{
    if (shader == nullptr)
    {
        return;
    }
    if (shader->GetType() == SHADER_TYPE_VERTEX)
    {
        CVertexShader* vertex = static_cast<CVertexShader*>(shader);
        CVertexShader::Delete(vertex);
    }
    else
    {
        CPixelShader* pixel = static_cast<CPixelShader*>(shader);
        CPixelShader::Delete(pixel);
    }
    shader = nullptr;
}
} // namespace

// The pre-scan, one walk over the instructions (a second one fills the shadow-unit list):
// FTR needs the modelview-projection rows; rectangle targets need their unit's scale; shadow
// targets list their unit, once per instruction (the variant's shadow-unit list); every BRA
// and CAL target becomes a label.
bool g575PrescanInstructions(G575Translation& t, G575ConstantPrescan& prescan)
{
    ShaderInfoRec* info = t.info;
    const GLDPipelineProgramRec& program = *info->program;
    const G575PPStreamReader& reader = *program.reader;
    prescan = G575ConstantPrescan();
    G575PPInstruction instruction;
    for (uint32_t pass = 0; pass < 2; ++pass)
    {
        uint32_t shadows = 0;
        for (bool more = reader.First(instruction); more; more = reader.Next(instruction))
        {
            const uint32_t opcode = instruction.Opcode().Opcode();
            prescan.usesFTR = prescan.usesFTR || opcode == kG575PPOpFTR;
            if (pass == 0 && (opcode == kG575PPOpBRA || opcode == kG575PPOpCAL) &&
                !addLabel(t.labels, instruction.Opcode().BranchTarget()))
            {
                return false;
            }
            uint32_t unit = 0;
            uint32_t target = 0;
            if (!IsTextureOpcode(opcode))
            {
                continue;
            }
            if (!TextureOf(program, instruction, unit, target))
            {
                return false;
            }
            if (target == kG575PPTexRect || target == kG575PPTexShadowRect)
            {
                prescan.rectangleUnits |= 1u << unit;
            }
            if (IsShadowTarget(target))
            {
                if (info->shadowUnits != nullptr)
                {
                    info->shadowUnits[shadows] = static_cast<uint8_t>(unit);
                }
                ++shadows;
            }
        }
        if (pass == 1 || shadows == 0)
        {
            break;
        }
        info->shadowUnits = static_cast<uint8_t*>(gfxAllocMem(shadows, __FILE__, __LINE__));
        if (info->shadowUnits == nullptr)
        {
            return false;
        }
        prescan.shadowUnits = info->shadowUnits;
        prescan.shadowUnitCount = shadows;
    }
    return true;
}

// The instruction walk: labels, the shader id, and each instruction with the instructions
// its case consumed.
bool g575TranslateInstructions(G575Translation& t)
{
    const G575PPStreamReader& reader = *t.info->program->reader;
    G575PPInstruction& instruction = t.instruction;
    t.broadcasting = g575BroadcastsColor(t.info);
    for (bool more = reader.First(instruction); more;)
    {
        const uint32_t number = instruction.Number() + 1;
        if (isLabelTarget(t.labels, number) && !AddLabel(t, number))
        {
            return false;
        }
        t.consumed = 0;
        if (!IsDropped(t))
        {
            t.info->shaderId =
                t.info->shaderId * kShaderIdMultiplier + instruction.Opcode().Opcode();
            if (!g575TranslateInstruction(t))
            {
                return false;
            }
        }
        for (uint32_t k = 0; k <= t.consumed && more; ++k)
        {
            more = reader.Next(instruction);
        }
    }
    return true;
}

CShader* PPStreamToGHAL(ShaderInfoRec* info)
{
    if (info == nullptr || info->program == nullptr || info->program->hostProgram == nullptr)
    {
        return nullptr;
    }
    GLDPipelineProgramRec& program = *info->program;
    CShader* shader = nullptr;
    switch (program.hostProgram->stage)
    {
    case kGLDStageVertex:
    {
        CVertexShader* vertex = nullptr;
        CVertexShader::Create(SHADER_VERSION_1, vertex);
        shader = vertex;
        break;
    }
    case kGLDStageFragment:
    {
        CPixelShader* pixel = nullptr;
        CPixelShader::Create(SHADER_VERSION_1, pixel);
        shader = pixel;
        break;
    }
    default:
        return nullptr;
    }
    if (shader == nullptr)
    {
        return nullptr;
    }

    G575PPStreamReader reader;
    G575Translation t;
    t.shader = shader;
    t.info = info;
    StartTranslation(info, &reader);
    const G575PPResult opened = reader.Open(program.currentStream, program.currentBytes);
    const bool translated =
        opened == kG575PPOK ? Translate(t) : G575_MALFORMED(g575PPResultText(opened));
    if (translated)
    {
        FreeMaps(program);
    }
    else
    {
        cleanupShader(info);
        FreeShadowUnits(info);
        deleteLabelList(t.labels);
        t.labels = nullptr;
        DeleteShader(shader);
    }
    program.reader = nullptr;
    return shader;
}
