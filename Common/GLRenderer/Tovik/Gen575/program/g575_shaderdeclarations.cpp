// g575_shaderdeclarations.cpp: temporaries, temporary arrays, constants, and the vertex and
// fragment input and output tables of a translation.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderdeclarations.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadertranslation.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "tSTD/Alloc.h"

using namespace GHAL3D;

namespace
{
// Variant-key bits the layout depends on.
constexpr uint64_t kKeyClipPlanes = 0x3F;
// Selects the points layout. The vertex side then also declares position and kPointRegister as
// outputs and the fragment side declares both as inputs, so the two stages must be built with the
// same value of this bit.
constexpr uint64_t kKeyPoints = 1ull << 9;
constexpr uint64_t kKeyProgramPointSize = 1ull << 10;
// The field takes bits 32 to 40. Its low eight bits stand for the draw buffers 0 to 7, and the
// ninth gives the value 0x100, which enables none of those eight and is tested on its own in
// Temporaries.
constexpr uint32_t kKeyDrawBuffersShift = 32; // 9 bits
// The field takes bits 41 to 48, directly above the draw-buffer field, so widening either one
// moves the other. Bit u belongs to texture coordinate u.
constexpr uint32_t kKeySpriteUnitsShift = 41; // 8 bits

// Vertex output mask bits.
constexpr uint16_t kMaskPrimaryColor = 1u << 8;
// Bits 0 to 7 of the mask are taken by the texture coordinates, one bit per index, which is why
// the named bits start at 8.
constexpr uint16_t kMaskSecondaryColor = 1u << 9;
constexpr uint16_t kMaskNormal = 1u << 10;
constexpr uint16_t kMaskPointSize = 1u << 11;
constexpr uint16_t kMaskFog = 1u << 12;

// IR registers with a fixed use.
constexpr uint32_t kFogRegister = 4;
// Texture coordinate u lives in register 5 + u on both sides, so the eight of them fill registers
// 5 to 12.
constexpr uint32_t kTexCoordBase = 5;
// This is also the register of texture coordinate 7 (5 + 7 = 12). Both are declared with the same
// usage and usage index 1.
constexpr uint32_t kPointRegister = 12;
constexpr uint32_t kClipDistanceRegister = 15;
constexpr uint32_t kSpriteInput = 15;
// Directly above the colour registers 0 to 7, one for each of the kDrawBuffers buffers.
constexpr uint32_t kDepthOutput = 8;
constexpr uint32_t kMaxTexCoordIndex = 7;
constexpr uint32_t kDrawBuffers = 8;

bool IsVertex(const G575Translation& t)
{
    return g575IsVertexProgram(t.info->program);
}

// Gives the number of enabled planes, not the highest one: key bits 100001 count as 2. The callers
// size the clip-distance registers by this count, four planes to a register, so enabled planes
// have to be packed without gaps.
uint32_t EnabledClipPlanes(uint64_t key)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < 6; ++i)
    {
        count += static_cast<uint32_t>((key >> i) & 1u);
    }
    return count;
}

// A zeroed table of `count` entries; null for none. False when memory runs out.
template <class T> bool AllocateTable(T*& table, uint32_t count)
{
    // The old pointer is overwritten, not freed, so the caller must not pass a table that still
    // owns memory. Clearing it first also leaves null after a failure.
    table = nullptr;
    if (count == 0)
    {
        return true;
    }
    // The size is computed in 64 bits, so a large count from the stream cannot wrap to a small
    // allocation.
    table = static_cast<T*>(gfxAllocMem(uint64_t(count) * sizeof(T), __FILE__, __LINE__));
    if (table == nullptr)
    {
        return false;
    }
    std::memset(table, 0, uint64_t(count) * sizeof(T));
    return true;
}

// ----- temporaries -----

// Host temporaries first, then the temporaries the translation adds (each only under its
// condition, in this order), the address registers and the scratch pool.
bool Temporaries(G575Translation& t)
{
    GLDPipelineProgramRec& program = *t.info->program;
    const G575PPStreamReader& reader = *program.reader;
    const uint64_t key = t.info->key;
    const bool vertex = IsVertex(t);
    // Running index of the next free temporary. Example: a vertex program with 10 host
    // temporaries, one clip plane, 2 address registers and no other additions gets
    // redirectTemporary 10, addressBase 11 and scratchBase 13. It is 64 bits wide so that the sums
    // below cannot wrap before the limit check.
    uint64_t next = reader.Count(kG575PPTemporaries);

    if (vertex && (key & kKeyClipPlanes) != 0)
    {
        program.redirectTemporary = static_cast<uint32_t>(next++);
    }
    if (program.positionInputSubstitute)
    {
        program.positionInputTemporary = static_cast<uint32_t>(next++);
    }
    // Here and for pointSizeRedirect, -1 means that no temporary was reserved. Index 0 is a valid
    // temporary, so it cannot serve as the mark.
    program.colorRedirect = !vertex && (key & kKeyPoints) != 0 ? static_cast<int32_t>(next++) : -1;
    program.pointSizeRedirect =
        vertex && (key & kKeyPoints) != 0 && (key & kKeyProgramPointSize) != 0
            ? static_cast<int32_t>(next++)
            : -1;
    // A fragment program needs one more temporary in two cases: with the draw-buffers option when
    // the field is exactly 0x100, and without it when its single output meets a field above 1. A
    // field of 1 is buffer 0 alone, which the output register serves directly.
    const uint32_t buffers = static_cast<uint32_t>(key >> kKeyDrawBuffersShift) & 0x1FFu;
    const bool drawBuffers = (program.optionFlags & kG575OptionDrawBuffers) != 0;
    if (!vertex && ((drawBuffers && buffers == 0x100) ||
                    (!drawBuffers && reader.Count(kG575PPOutputs) == 1 && buffers > 1)))
    {
        program.broadcastTemporary = static_cast<uint32_t>(next++);
    }
    const uint64_t scratchBase = next + reader.AddressRegisterCount();
    const CShaderDecl* declarations = t.shader->GetTemporaryRegisterDeclarations();
    // The whole scratch pool is counted against the limit here, although only the registers below
    // it are declared in this function. An index cut to 32 bits above does no harm, because such a
    // layout fails this check.
    if (declarations == nullptr || scratchBase + kG575ScratchTemporaries > declarations->GetLimit())
    {
        return G575_MALFORMED("more temporaries than the shader can declare");
    }
    program.addressBase = static_cast<uint32_t>(next);
    program.scratchBase = static_cast<uint32_t>(scratchBase);
    program.scratchDeclaredMask = 0;
    program.scratchInUseMask = 0;
    std::memset(program.scratchReleaseMasks, 0, sizeof(program.scratchReleaseMasks));
    // With no register below the pool there is nothing to declare, and the temporary table and its
    // count stay as they were.
    if (program.scratchBase == 0)
    {
        return true;
    }
    t.shader->DeclareTemporaryRegisters(program.scratchBase);
    // The table covers host temporaries, added temporaries and address registers, but not the
    // scratch pool. Its zeroed entries must read as kG575TemporaryPlain, since TemporaryArrays
    // takes any other type for an overlap.
    if (!AllocateTable(program.temporaryTable, program.scratchBase))
    {
        return false;
    }
    // Set only once the table exists, because TemporaryArrays uses this count as the bound for
    // indexing it.
    program.temporaryCount = program.scratchBase;
    return true;
}

// Every temporary array is declared as one indexed array; its elements are marked in the
// temporary table with the array's first register and their position.
bool TemporaryArrays(G575Translation& t)
{
    GLDPipelineProgramRec& program = *t.info->program;
    const G575PPStreamReader& reader = *program.reader;
    const CShaderDecl* arrays = t.shader->GetIndexedTemporaryArrayDeclarations();
    for (uint32_t a = 0; a < reader.Count(kG575PPTemporaryArrays); ++a)
    {
        G575PPArrayWord array;
        const G575PPResult result = reader.Array(kG575PPTemporaryArrays, a, array);
        if (result != kG575PPOK)
        {
            return G575_MALFORMED(g575PPResultText(result));
        }
        // The first register must be one the shader can declare an array at, and the last must lie
        // inside the temporary table, which the loops below index without further checks.
        if (arrays == nullptr || array.First() >= arrays->GetLimit() ||
            program.temporaryTable == nullptr || array.Last() >= program.temporaryCount)
        {
            return G575_MALFORMED("temporary array outside the shader's arrays");
        }
        // The whole range is tested before the array is declared or an entry is marked, so an
        // overlapping array leaves no partial marks behind.
        for (uint32_t r = array.First(); r <= array.Last(); ++r)
        {
            if (program.temporaryTable[r].type != kG575TemporaryPlain)
            {
                return G575_MALFORMED("temporary arrays overlap");
            }
        }
        t.shader->DeclareIndexedTemporaryArray(array.First(), array.Last() + 1 - array.First());
        for (uint32_t r = array.First(); r <= array.Last(); ++r)
        {
            // Example: an array over registers 4 to 7 is declared at 4 with four elements, and the
            // entry of register 6 holds first register 4 and position 2.
            program.temporaryTable[r] = {kG575TemporaryArrayElement,
                                         static_cast<uint16_t>(array.First()),
                                         static_cast<uint16_t>(r - array.First())};
        }
    }
    return true;
}

// Has no failure path, because the building of the constant table already limits both counts.
// Register numbers run from 0 without gaps, so the count alone tells which ones to declare.
void Constants(G575Translation& t)
{
    for (uint32_t n = 0; n < t.info->constantRegisterCount; ++n)
    {
        t.shader->DeclareConstantRegister(n);
    }
    if (t.info->constantBufferEntries != 0)
    {
        t.shader->DeclareConstantBuffer(IsVertex(t) ? kG575VertexConstantBuffer
                                                    : kG575FragmentConstantBuffer);
    }
}

// ----- vertex programs -----

bool VertexInputs(G575Translation& t)
{
    GLDPipelineProgramRec& program = *t.info->program;
    const G575PPStreamReader& reader = *program.reader;
    const CShaderDecl* inputs = t.shader->GetInputRegisterDeclarations();
    // Without a declaration record the limit is 0, so the first attribute other than position
    // fails as too many.
    const uint32_t limit = inputs != nullptr ? inputs->GetLimit() : 0;
    program.attributeCount = reader.Count(kG575PPAttributes);
    if (!AllocateTable(program.attributeMap, program.attributeCount))
    {
        program.attributeCount = 0;
        return false;
    }
    // Register 0 is kept for position wherever that stands in the stream, and the others take 1,
    // 2, 3 in stream order. Example: texture coordinate 0, position, normal map to 1, 0, 2 and
    // give the mask 0x401.
    uint32_t reg = 0;
    for (uint32_t a = 0; a < program.attributeCount; ++a)
    {
        G575PPAttributeWord attribute;
        reader.Attribute(a, attribute);
        if (attribute.Kind() == kG575PPAttribPosition)
        {
            program.attributeMap[a] = 0;
            program.hasPositionAttribute = 1;
            program.positionInputRegister = 0;
            t.shader->DeclareInput(0, SHADER_USAGE_POSITION, SHADER_MASK_XYZW);
            continue;
        }
        SHADER_USAGE usage = SHADER_USAGE_NONE;
        uint16_t maskBit = 0;
        switch (attribute.Kind())
        {
        case kG575PPAttribPrimaryColor:
            // Both forms of a colour set the same mask bit; only the usage tells them apart.
            usage = attribute.AlternativeColor() ? SHADER_USAGE_BACK_COLOR : SHADER_USAGE_COLOR;
            maskBit = kMaskPrimaryColor;
            break;
        case kG575PPAttribSecondaryColor:
            usage = attribute.AlternativeColor() ? SHADER_USAGE_BACK_SECONDARY_COLOR
                                                 : SHADER_USAGE_SECONDARY_COLOR;
            maskBit = kMaskSecondaryColor;
            break;
        case kG575PPAttribNormal:
            usage = SHADER_USAGE_6;
            maskBit = kMaskNormal;
            break;
        case kG575PPAttribFogCoord:
            usage = SHADER_USAGE_FOG_COORDINATE;
            maskBit = kMaskFog;
            break;
        case kG575PPAttribWeight:
            usage = SHADER_USAGE_4;
            break;
        case kG575PPAttribTexCoord:
            // The bound also protects the mask: index 8 would set bit 8, which is the primary
            // colour's bit.
            if (attribute.Index() > kMaxTexCoordIndex)
            {
                return G575_MALFORMED("texture coordinate index above 7");
            }
            usage = SHADER_USAGE_TEXTURE_COORDINATE;
            maskBit = static_cast<uint16_t>(1u << attribute.Index());
            break;
        case kG575PPAttribMatrixIndex:
            usage = SHADER_USAGE_5;
            break;
        case kG575PPAttribGenericIndexed:
        case kG575PPAttribMaterial:
            // These attributes have no usage of their own and set no mask bit, but they still take
            // a register and a map entry.
            usage = SHADER_USAGE_NONE;
            break;
        case kG575PPAttribPointSize:
            usage = SHADER_USAGE_POINT_SIZE;
            maskBit = kMaskPointSize;
            break;
        default:
            return G575_MALFORMED("unknown vertex attribute");
        }
        // Incremented before the test, so the first register handed out is 1. With a limit of 16,
        // for example, 15 attributes fit besides position.
        if (++reg >= limit)
        {
            return G575_MALFORMED("more attributes than the shader can declare");
        }
        program.attributeMap[a] = reg;
        // In a vertex program the mask follows the attributes the program reads, not the results
        // it writes.
        t.info->vertexOutputMask |= maskBit;
        t.shader->DeclareInput(reg, usage, SHADER_MASK_XYZW);
    }
    // A position-invariant program needs the position even if it never names it. Register 0 is
    // still free then, because the loop gives the others numbers from 1 up.
    if ((program.optionFlags & kG575OptionPositionInvariant) != 0 && !program.hasPositionAttribute)
    {
        t.shader->DeclareInput(0, SHADER_USAGE_POSITION, SHADER_MASK_XYZW);
        program.positionInputRegister = 0;
    }
    return true;
}

// Unlike the inputs, each result has a fixed register: 0 position, 1 point size, 2 and 3 front
// colours, 4 fog, 5 to 12 texture coordinates, 13 and 14 back colours. FragmentInputs uses the
// same numbers for what it reads, so a change here needs the same change there.
bool VertexOutputs(G575Translation& t)
{
    GLDPipelineProgramRec& program = *t.info->program;
    const G575PPStreamReader& reader = *program.reader;
    const uint64_t key = t.info->key;
    program.outputCount = reader.Count(kG575PPOutputs);
    if (!AllocateTable(program.outputMap, program.outputCount))
    {
        program.outputCount = 0;
        return false;
    }
    for (uint32_t o = 0; o < program.outputCount; ++o)
    {
        G575PPOutputWord output;
        reader.Output(o, output);
        uint32_t reg = 0;
        SHADER_USAGE usage = SHADER_USAGE_NONE;
        uint32_t usageIndex = 0;
        switch (output.Kind())
        {
        case kG575PPOutputPosition:
            reg = 0;
            usage = SHADER_USAGE_POSITION;
            program.writesPosition = 1;
            program.positionOutputRegister = 0;
            break;
        case kG575PPOutputFogCoord:
            reg = kFogRegister;
            usage = SHADER_USAGE_FOG_COORDINATE;
            break;
        case kG575PPOutputPointSize:
            reg = 1;
            usage = SHADER_USAGE_POINT_SIZE;
            break;
        case kG575PPOutputPrimaryColor:
            reg = output.BackFace() ? 13 : 2;
            usage = output.BackFace() ? SHADER_USAGE_BACK_COLOR : SHADER_USAGE_COLOR;
            break;
        case kG575PPOutputSecondaryColor:
            reg = output.BackFace() ? 14 : 3;
            usage = output.BackFace() ? SHADER_USAGE_BACK_SECONDARY_COLOR
                                      : SHADER_USAGE_SECONDARY_COLOR;
            break;
        case kG575PPOutputTexCoord:
            // Index 8 would land on register 13, which holds the back primary colour.
            if (output.Index() > kMaxTexCoordIndex)
            {
                return G575_MALFORMED("texture coordinate index above 7");
            }
            reg = kTexCoordBase + output.Index();
            usage = SHADER_USAGE_TEXTURE_COORDINATE;
            // Texture coordinates carry usage index 1 in both stages, while the sprite input of
            // the fragment side carries 0, which keeps the two apart.
            usageIndex = 1;
            break;
        case kG575PPOutputClipVertex:
            // Writes go to the clip-position temporary; without a clip plane there is none and
            // they are dropped.
            program.outputMap[o] = kG575OutputDropped;
            // The same key bits make Temporaries reserve redirectTemporary, so the recorded output
            // index and its temporary exist together.
            if ((key & kKeyClipPlanes) != 0)
            {
                program.redirectIndex = static_cast<int32_t>(o);
            }
            continue;
        default:
            return G575_MALFORMED("unknown vertex result");
        }
        program.outputMap[o] = reg;
        t.shader->DeclareOutput(reg, usage, usageIndex, SHADER_MASK_XYZW);
    }
    // Invariant and points variants need a position output even when the program writes none.
    // writesPosition is not set here, so it still tells whether the program itself has that
    // result.
    if (((program.optionFlags & kG575OptionPositionInvariant) != 0 || (key & kKeyPoints) != 0) &&
        !program.writesPosition)
    {
        t.shader->DeclareOutput(0, SHADER_USAGE_POSITION, 0, SHADER_MASK_XYZW);
        program.positionOutputRegister = 0;
    }
    if ((key & kKeyPoints) != 0)
    {
        t.shader->DeclareOutput(kPointRegister, SHADER_USAGE_TEXTURE_COORDINATE, 1,
                                SHADER_MASK_XYZW);
    }
    const uint32_t planes = EnabledClipPlanes(key);
    for (uint32_t r = 0; r < 2; ++r)
    {
        // One register carries four planes: 1 to 4 enabled planes declare register 15 alone, 5 or
        // 6 declare 15 and 16. FragmentInputs applies the same rule.
        if (planes > 4 * r)
        {
            t.shader->DeclareOutput(kClipDistanceRegister + r, SHADER_USAGE_CLIP_DISTANCE, 0,
                                    SHADER_MASK_XYZW);
        }
    }
    return true;
}

// ----- fragment programs -----

bool FragmentInputs(G575Translation& t)
{
    GLDPipelineProgramRec& program = *t.info->program;
    const G575PPStreamReader& reader = *program.reader;
    CPixelShader* pixel = static_cast<CPixelShader*>(t.shader);
    const uint64_t key = t.info->key;
    const uint32_t spriteUnits = static_cast<uint32_t>(key >> kKeySpriteUnitsShift) & 0xFFu;
    program.attributeCount = reader.Count(kG575PPAttributes);
    if (!AllocateTable(program.attributeMap, program.attributeCount))
    {
        program.attributeCount = 0;
        return false;
    }
    // Declared once before the loop, because several attributes can share this register: each
    // texture coordinate of a sprite unit, and the point coordinate.
    if (spriteUnits != 0 || reader.SpriteFlag())
    {
        pixel->DeclareInput(kSpriteInput, SHADER_USAGE_TEXTURE_COORDINATE, 0, SHADER_MASK_XYZW,
                            SHADER_INTERPOLATION_MODE_SMOOTH);
    }
    for (uint32_t a = 0; a < program.attributeCount; ++a)
    {
        G575PPAttributeWord attribute;
        reader.Attribute(a, attribute);
        uint32_t& reg = program.attributeMap[a];
        switch (attribute.Kind())
        {
        case kG575PPAttribPosition:
            reg = 0;
            program.positionInputRegister = 0;
            pixel->DeclareInput(0, SHADER_USAGE_POSITION, 0, SHADER_MASK_XYZW,
                                SHADER_INTERPOLATION_MODE_SMOOTH);
            break;
        case kG575PPAttribPrimaryColor:
            reg = 2;
            t.shader->DeclareInput(2, SHADER_USAGE_COLOR, SHADER_MASK_XYZW);
            t.info->vertexOutputMask |= kMaskPrimaryColor;
            break;
        case kG575PPAttribSecondaryColor:
            reg = 3;
            t.shader->DeclareInput(3, SHADER_USAGE_SECONDARY_COLOR, SHADER_MASK_XYZW);
            t.info->vertexOutputMask |= kMaskSecondaryColor;
            break;
        case kG575PPAttribFogCoord:
            reg = kFogRegister;
            pixel->DeclareInput(kFogRegister, SHADER_USAGE_FOG_COORDINATE, 0, SHADER_MASK_XYZW,
                                SHADER_INTERPOLATION_MODE_SMOOTH);
            t.info->vertexOutputMask |= kMaskFog;
            break;
        case kG575PPAttribTexCoord:
        {
            const uint32_t u = attribute.Index();
            // Tested before the index is used as a shift count below, where a large value would be
            // undefined.
            if (u > kMaxTexCoordIndex)
            {
                return G575_MALFORMED("texture coordinate index above 7");
            }
            // Example: with sprite units 0x05, texture coordinates 0 and 2 both read register 15,
            // while coordinate 1 reads register 6. A sprite unit sets no bit in vertexOutputMask,
            // so the mask names only coordinates read from their own registers.
            if (((spriteUnits >> u) & 1u) != 0)
            {
                reg = kSpriteInput;
                break;
            }
            reg = kTexCoordBase + u;
            pixel->DeclareInput(reg, SHADER_USAGE_TEXTURE_COORDINATE, 1, SHADER_MASK_XYZW,
                                SHADER_INTERPOLATION_MODE_SMOOTH);
            t.info->vertexOutputMask |= static_cast<uint16_t>(1u << u);
            break;
        }
        case kG575PPAttribPointCoord:
            reg = kSpriteInput;
            break;
        case kG575PPAttribFacing:
            // Not supported: the translation fails without a diagnostic.
            return false;
        default:
            return G575_MALFORMED("unknown fragment attribute");
        }
    }
    // The fog option sets the mask bit even when the program has no fog attribute; no input is
    // declared for it here.
    if (t.info->fogOption != 0)
    {
        t.info->vertexOutputMask |= kMaskFog;
    }
    const uint32_t planes = EnabledClipPlanes(key);
    for (uint32_t r = 0; r < 2; ++r)
    {
        if (planes > 4 * r)
        {
            pixel->DeclareInput(kClipDistanceRegister + r, SHADER_USAGE_CLIP_DISTANCE, 0,
                                SHADER_MASK_XYZW, SHADER_INTERPOLATION_MODE_SMOOTH);
        }
    }
    // These inputs depend on the key alone, whatever attributes the program lists.
    if ((key & kKeyPoints) != 0)
    {
        t.shader->DeclareInput(0, SHADER_USAGE_POSITION, SHADER_MASK_XYZW);
        pixel->DeclareInput(kPointRegister, SHADER_USAGE_TEXTURE_COORDINATE, 1, SHADER_MASK_XYZW,
                            SHADER_INTERPOLATION_MODE_SMOOTH);
    }
    return true;
}

// Colour outputs follow the draw-buffer rules with the buffer position b running across them
// in declaration order; the output map holds the output's register n, or kG575OutputDropped
// when no enabled buffer is left for it.
bool FragmentOutputs(G575Translation& t)
{
    GLDPipelineProgramRec& program = *t.info->program;
    const G575PPStreamReader& reader = *program.reader;
    const CShaderDecl* outputs = t.shader->GetOutputRegisterDeclarations();
    const uint32_t limit = outputs != nullptr ? outputs->GetLimit() : 0;
    const uint32_t buffers = static_cast<uint32_t>(t.info->key >> kKeyDrawBuffersShift) & 0x1FFu;
    const bool drawBuffers = (program.optionFlags & kG575OptionDrawBuffers) != 0;
    program.outputCount = reader.Count(kG575PPOutputs);
    if (!AllocateTable(program.outputMap, program.outputCount))
    {
        program.outputCount = 0;
        return false;
    }
    uint32_t b = 0;
    for (uint32_t o = 0; o < program.outputCount; ++o)
    {
        G575PPOutputWord output;
        reader.Output(o, output);
        // Depth takes no draw buffer: b does not move, so a depth result between two colours
        // leaves their buffers unchanged.
        if (output.Kind() == kG575PPOutputDepth)
        {
            program.outputMap[o] = kDepthOutput;
            t.shader->DeclareOutput(kDepthOutput, SHADER_USAGE_DEPTH, 0, SHADER_MASK_X);
            continue;
        }
        if (output.Kind() != kG575PPOutputPrimaryColor)
        {
            return G575_MALFORMED("unknown fragment result");
        }
        const uint32_t n = output.DrawBuffer();
        // The output counts as dropped until an enabled buffer is found. With a field of 0x100 the
        // loop below finds none, since it looks only at bits 0 to 7.
        program.outputMap[o] = kG575OutputDropped;
        // With an empty field, no buffer is skipped. Under the draw-buffers option successive
        // outputs get usage indices 0, 1, 2; without it b stays 0 for each.
        if (buffers == 0)
        {
            program.outputMap[o] = n;
            t.shader->DeclareOutput(n, SHADER_USAGE_COLOR, b, SHADER_MASK_XYZW);
            b += drawBuffers ? 1 : 0;
            continue;
        }
        uint32_t reg = n;
        // With the draw-buffers option each output takes the next enabled buffer: field 0x06 gives
        // output 0 buffer 1 and output 1 buffer 2, and a third output is dropped. Without it one
        // output takes all enabled buffers: field 0x05 and n = 0 declare register 0 for buffer 0
        // and register 1 for buffer 2.
        for (uint32_t buffer = b; buffer < kDrawBuffers; ++buffer)
        {
            if (((buffers >> buffer) & 1u) == 0)
            {
                continue;
            }
            if (reg >= limit)
            {
                return G575_MALFORMED("more colour outputs than the shader can declare");
            }
            // The map keeps n, the first register, even when the loop goes on to declare n + 1 and
            // later ones for the same output.
            program.outputMap[o] = n;
            t.shader->DeclareOutput(reg++, SHADER_USAGE_COLOR, buffer, SHADER_MASK_XYZW);
            b = buffer + 1;
            if (drawBuffers)
            {
                break;
            }
        }
        // Without the draw-buffers option the first colour output uses up every buffer, so the
        // loop does not run for a later one and it stays dropped.
        b = drawBuffers ? b : kDrawBuffers;
    }
    return true;
}
} // namespace

// The order matters: TemporaryArrays marks entries in the table that Temporaries allocates. A
// failing step ends the work at once and frees nothing here, so tables from earlier steps stay in
// the program record.
bool g575DeclareRegisters(G575Translation& t)
{
    if (!Temporaries(t) || !TemporaryArrays(t))
    {
        return false;
    }
    Constants(t);
    if (IsVertex(t))
    {
        return VertexInputs(t) && VertexOutputs(t);
    }
    return FragmentInputs(t) && FragmentOutputs(t);
}
