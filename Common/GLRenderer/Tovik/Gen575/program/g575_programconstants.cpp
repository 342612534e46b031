// g575_programconstants.cpp: the upload of a bound variant's constants through its constant
// binding table, and the depth-texture-mode constants of the texture units.
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_programload.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderconstants.h"
#include "GHAL3D/CPublicStateProcessor.h"

namespace
{
// The bytes of a record's source (null, 0 when the source is missing).
struct Source
{
    // Borrowed from the context, the host or the program, and used only for the duration of one
    // upload.
    const uint8_t* base;
    // Limit for the range check in Gather.
    uint64_t bytes;
};

// Turns a record's source number into a base address and a size. An unknown number or absent data
// gives a null base, which Gather rejects, so callers need no check of their own.
Source SourceOf(const GLDContextRec* ctx, const ShaderInfoRec* variant, uint8_t source)
{
    const GLDPipelineProgramRec* program = variant->program;
    const GLDHostProgramRec* host = program != nullptr ? program->hostProgram : nullptr;
    switch (source)
    {
    case kG575SourceHostState:
        return {static_cast<const uint8_t*>(ctx->hostState),
                ctx->hostState != nullptr ? sizeof(GLDHostStateRec) : 0};
    case kG575SourceContext:
        // The whole context counts as a byte array, so a record's offset here is an offset into
        // GLDContextRec.
        return {reinterpret_cast<const uint8_t*>(ctx), sizeof(GLDContextRec)};
    case kG575SourceParameterValues:
        if (host != nullptr && host->parameterValues != nullptr)
        {
            return {reinterpret_cast<const uint8_t*>(host->parameterValues),
                    uint64_t{host->parameterValueCount} * sizeof(GLDHostParameterValue)};
        }
        return {nullptr, 0};
    case kG575SourceStream:
        if (program != nullptr && program->currentStream != nullptr)
        {
            return {reinterpret_cast<const uint8_t*>(program->currentStream),
                    program->currentBytes};
        }
        return {nullptr, 0};
    default:
        return {nullptr, 0};
    }
}

// Gathers the record's four components; false when they do not lie inside the source (the
// translation checked them against the sources it saw, the host may have shrunk one since).
bool Gather(const Source& source, const G575ConstantBinding& record, uint32_t out[4])
{
    // The stride counts 32-bit words. With offset 16 and stride 1 the last component ends at byte
    // 32; with stride 4 the components lie 16 bytes apart and the last ends at 68. The sum is
    // formed in 64 bits so that it cannot wrap past the check.
    const uint64_t stride = uint64_t{record.stride} * 4;
    if (source.base == nullptr || uint64_t{record.offset} + 3 * stride + 4 > source.bytes)
    {
        return false;
    }
    const uint8_t* at = source.base + record.offset;
    for (uint32_t c = 0; c < 4; ++c)
    {
        std::memcpy(&out[c], at + c * stride, sizeof(uint32_t));
    }
    // The source holds signed integers and the shader wants floats: the word 5 becomes the bit
    // pattern of 5.0f.
    if (record.convert != 0)
    {
        for (uint32_t c = 0; c < 4; ++c)
        {
            const float value = static_cast<float>(static_cast<int32_t>(out[c]));
            std::memcpy(&out[c], &value, sizeof(value));
        }
    }
    return true;
}

// Walks the variant's binding table and sends each non-literal record to the constant buffer or to
// a constant register.
void Upload(GLDContextRec* ctx, const ShaderInfoRec* variant, bool fragment)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    if (variant == nullptr || variant->constantRecordCount == 0 || sp == nullptr ||
        variant->constantTable == nullptr)
    {
        return;
    }
    const uint32_t stage = fragment ? kG575FragmentConstantBuffer : kG575VertexConstantBuffer;
    uint8_t* buffer = nullptr;
    unsigned int handle = 0;
    const uint32_t entries = variant->constantBufferEntries;
    if (entries != 0)
    {
        uint64_t address = 0;
        // A nonzero return means success. On failure the buffer stays null: buffer records are
        // skipped and no buffer is bound, while register records are still uploaded.
        if (g575ProgramServices().getConstantBuffer(ctx->hw.dataBufferManager, ctx, stage,
                                                    entries * 16u, &address, &handle) != 0)
        {
            buffer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
        }
    }
    // Resolved once per upload and indexed by record.source, so the order must follow the source
    // numbers.
    const Source sources[4] = {SourceOf(ctx, variant, 0), SourceOf(ctx, variant, 1),
                               SourceOf(ctx, variant, 2), SourceOf(ctx, variant, 3)};
    for (uint32_t r = 0; r < variant->constantRecordCount; ++r)
    {
        const G575ConstantBinding& record = variant->constantTable[r];
        // Literals take no value from a source. The second test also keeps the index into the four
        // sources in range.
        if (record.placement == kG575PlacementLiteral || record.source > kG575SourceStream)
        {
            continue;
        }
        uint32_t words[4];
        if (record.placement == kG575PlacementBuffer)
        {
            // Slots are 16 bytes each: base index 4 and number 2 give slot 6 at byte 96, which
            // needs at least 7 entries. A record that fails the test or the gather leaves its slot
            // unwritten.
            const uint32_t slot = uint32_t{record.baseIndex} + record.number;
            if (buffer != nullptr && slot < entries &&
                Gather(sources[record.source], record, words))
            {
                std::memcpy(buffer + slot * 16u, words, sizeof(words));
            }
        }
        else if (record.placement == kG575PlacementRegister &&
                 Gather(sources[record.source], record, words))
        {
            GHAL3D::SVector4<float> value;
            std::memcpy(&value, words, sizeof(value));
            if (fragment)
            {
                sp->SetPixelShaderConstantRegister(record.number, value);
            }
            else
            {
                sp->SetVertexShaderConstantRegister(record.number, value);
            }
        }
    }
    // Bound only after the slots are filled. The stage number is passed both as shader type and as
    // last argument, so it has to be valid as each.
    if (buffer != nullptr)
    {
        sp->SetConstantBufferState(handle, static_cast<GHAL3D::SHADER_TYPE>(stage), stage);
    }
}

// Per-component scale and offset for a depth sample d: alpha gives (0, 0, 0, d), luminance (d, d,
// d, 1), intensity (d, d, d, d).
struct DepthMode
{
    float multiplier[4];
    float addend[4];
    // Two-bit value stored per unit in the dispatch mask.
    uint32_t code;
};
constexpr uint16_t kDepthModeAlpha = 6406;
constexpr uint16_t kDepthModeLuminance = 6409;
} // namespace

// Needs the variant to be bound first; with none bound, Upload returns without touching the state
// processor.
void updateVertexShaderConstants(GLDContextRec* ctx)
{
    if (ctx != nullptr)
    {
        Upload(ctx, ctx->boundVertexVariant, false);
    }
}

void updatePixelShaderConstants(GLDContextRec* ctx)
{
    if (ctx != nullptr)
    {
        Upload(ctx, ctx->boundFragmentVariant, true);
    }
}

void g575SetDepthTextureModeConstants(GLDContextRec* ctx, uint16_t depthTextureMode, int unit)
{
    if (ctx == nullptr || unit < 0 || unit >= static_cast<int>(kG575TextureUnits))
    {
        return;
    }
    static const DepthMode kAlpha = {{0, 0, 0, 1}, {0, 0, 0, 0}, 2};
    static const DepthMode kLuminance = {{1, 1, 1, 0}, {0, 0, 0, 1}, 1};
    static const DepthMode kIntensity = {{1, 1, 1, 1}, {0, 0, 0, 0}, 3};
    // Any mode other than alpha and luminance is handled as intensity.
    const DepthMode& mode = depthTextureMode == kDepthModeAlpha       ? kAlpha
                            : depthTextureMode == kDepthModeLuminance ? kLuminance
                                                                      : kIntensity;
    const uint32_t u = static_cast<uint32_t>(unit);
    std::memcpy(ctx->programConstants.depthModeMultiplier[u], mode.multiplier,
                sizeof(mode.multiplier));
    std::memcpy(ctx->programConstants.depthModeAddend[u], mode.addend, sizeof(mode.addend));
    uint32_t& mask = ctx->hw.dispatch.depthTextureModes[0];
    // Replaces only this unit's two bits. Luminance on unit 3 clears bits 6 and 7 and then sets
    // 0x40. One 32-bit word has room for units 0 to 15.
    mask = (mask & ~(3u << (2 * u))) | (mode.code << (2 * u));
}
