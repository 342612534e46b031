// CGen4PublicStateProcessorApiSetters.cpp: the setters of default values, bindings,
// statistics, chroma keys, the palette, vertex-buffer access and the cache
// controls of the memory-interface flush and the pipeline tag, and the depth-buffer query.
//
// Each setter but the "always" ones compares with the stored value and changes nothing when
// they are equal; otherwise it stores the value and raises its dirty bits. Without a current
// context, and for an index past its table, nothing happens.
#include <cstddef>
#include <cstring>

#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/gen4/state/processor/CGen4PublicStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/gen4/state/processor/Gen4StateFields.h"

namespace GHAL3D
{
namespace
{
// Bits of the memory-interface flush image.
constexpr unsigned int kFlushInvalidateStateCacheBit = 1;
// The sense of this bit is reversed: a set bit holds the render cache flush back, so the setter
// that uses it writes 0 for enable and 1 for disable.
constexpr unsigned int kFlushRenderCacheInhibitBit = 2;
// Field bits of the vertex-buffer state and the strips-and-fans record.
constexpr unsigned int kVertexBufferAccessModeBit = 26;
// A one-bit field is described by passing the same number as its high and low bit, as the users of
// this constant and the one above do.
constexpr unsigned int kLastPixelEnableBit = 31;

// Updates four consecutive floats starting at stored and tells whether at least one of them
// differed. The pointer is stepped in bytes, so the caller must supply the start of 16 bytes of
// float storage, in the same order as values.
bool UpdateFourFloats(void* stored, const float (&values)[4])
{
    bool changed = false;
    for (unsigned int i = 0; i < 4; ++i)
    {
        // The compound assignment does not short-circuit, so the remaining floats are still stored
        // once one has changed. A logical OR with changed on the left would stop at the first
        // difference and leave a half-updated vector.
        changed |=
            UpdateStoredValue<float>(static_cast<char*>(stored) + i * sizeof(float), values[i]);
    }
    return changed;
}

// A stored flag of the API block with its Gen4 dirty bit.
void UpdateGen4Flag(SGen4StateProcessorContext* context, uint8_t SGen4ApiState::*flag, bool value,
                    unsigned int gen4Flag)
{
    // The member pointer lets one body serve several flags of the block. The null test has to come
    // first, because the flag is reached through the context.
    if (context != nullptr && UpdateStoredFlag(context->Gen4.*flag, value))
    {
        context->SetGen4Dirty(gen4Flag);
    }
}

// A colour channel as a byte: the channel times 255 truncated, its low eight bits.
uint32_t ChannelByte(float channel)
{
    // There is no rounding and no clamping: 1.0 gives 255, 0.5 gives 127.5 and so 127, while 2.0
    // gives 510, of which the low eight bits are 254.
    return LowBitsOfTruncation(channel * 255.0f, 8);
}

// Alpha in bits 31:24, red in 23:16, green in 15:8, blue in 7:0.
uint32_t PackChromaColor(const SColor& color)
{
    // Each byte is a uint32_t before it is shifted, so an alpha of 255 reaches bit 31 without
    // signed overflow. Alpha 1.0, red 0.5, green 0.0 and blue 1.0 pack to 0xFF7F00FF.
    return ChannelByte(color.alpha) << 24 | ChannelByte(color.red) << 16 |
           ChannelByte(color.green) << 8 | ChannelByte(color.blue);
}
} // namespace

// ----- default values -----

void CGen4PublicStateProcessor::SetDefaultDepth(float depth)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && GEN4_UPDATE_STORED(context->Gen4.DefaultDepth, depth))
    {
        context->SetGen4Dirty(GEN4_DIRTY_DEFAULT_DEPTH);
    }
}

void CGen4PublicStateProcessor::SetDefaultDepthOverrideEnable(bool enable)
{
    // The flag has its own dirty bit, apart from that of the depth value. Switching the override
    // does not touch the stored depth, and setting the depth does not switch the override on.
    UpdateGen4Flag(m_pGen4Context, &SGen4ApiState::DefaultDepthOverrideEnable, enable,
                   GEN4_DIRTY_DEFAULT_DEPTH_OVERRIDE);
}

void CGen4PublicStateProcessor::SetDefaultPointWidthOverrideEnable(bool enable)
{
    UpdateGen4Flag(m_pGen4Context, &SGen4ApiState::DefaultPointWidthOverrideEnable, enable,
                   GEN4_DIRTY_DEFAULT_POINT_WIDTH_OVERRIDE);
}

void CGen4PublicStateProcessor::SetDefaultPrimaryColorOverrideEnable(bool enable)
{
    // Only the flag changes here; the colour that goes with it is stored by SetDefaultPrimaryColor
    // under another dirty bit, so the two can be set in either order.
    UpdateGen4Flag(m_pGen4Context, &SGen4ApiState::DefaultPrimaryColorOverrideEnable, enable,
                   GEN4_DIRTY_DEFAULT_PRIMARY_COLOR_OVERRIDE);
}

void CGen4PublicStateProcessor::SetDefaultSecondaryColorOverrideEnable(bool enable)
{
    UpdateGen4Flag(m_pGen4Context, &SGen4ApiState::DefaultSecondaryColorOverrideEnable, enable,
                   GEN4_DIRTY_DEFAULT_SECONDARY_COLOR_OVERRIDE);
}

void CGen4PublicStateProcessor::SetDefaultPrimaryColor(SColor color)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    // The floats are laid out red, green, blue, alpha, with alpha last, unlike the packed chroma
    // key colour, where alpha takes the top byte.
    const float values[4] = {color.red, color.green, color.blue, color.alpha};
    // The context is dereferenced to find the member, so the null test must stay on the left of
    // the AND.
    if (context != nullptr &&
        UpdateFourFloats(ApiBlockMember(*context, offsetof(SGen4ApiState, DefaultPrimaryColor)),
                         values))
    {
        context->SetGen4Dirty(GEN4_DIRTY_DEFAULT_PRIMARY_COLOR);
    }
}

void CGen4PublicStateProcessor::SetGeometryShaderConstantRegister(unsigned int index,
                                                                  const SVector4<float>& value)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    // Two limits apply: the count reported by the caps, and the size of the stored table. The
    // second keeps the write inside the array even if the caps report a larger count.
    if (context == nullptr || index >= GetCaps().shaderConstantRegisters ||
        index >= kGen4ShaderConstantRegisterCount)
    {
        return;
    }
    const float values[4] = {value.x, value.y, value.z, value.w};
    // The offset is in bytes: a register takes four floats, or 16 bytes, so register 3 begins 48
    // bytes past the start of the table.
    const size_t offset =
        offsetof(SGen4ApiState, GeometryShaderConstantRegisters) + index * 4 * sizeof(float);
    // One dirty bit covers the whole table, so a change to a single register marks the constants
    // as a group and does not record which one changed.
    if (UpdateFourFloats(ApiBlockMember(*context, offset), values))
    {
        context->SetGen4Dirty(GEN4_DIRTY_GEOMETRY_SHADER_CONSTANTS);
    }
}

void CGen4PublicStateProcessor::SetGlobalDepthOffsetClamp(float clamp)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && GEN4_UPDATE_STORED(context->Gen4.GlobalDepthOffsetClamp, clamp))
    {
        // The clamp is held twice, as a float in the API block and as raw bits in the second dword
        // of the command image. Both must be written together, since the comparison above looks
        // only at the API copy and would not notice a stale image.
        context->Hardware.GlobalDepthOffsetClamp.DW[1] = tSTD::FloatBits(clamp);
        context->SetGen4Dirty(GEN4_DIRTY_GLOBAL_DEPTH_OFFSET_VALUES);
        // Two marks are needed because two copies changed: the Gen4 bit stands for the API value
        // and the direct state bit for the command image.
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_GLOBAL_DEPTH_OFFSET_CLAMP);
    }
}

void CGen4PublicStateProcessor::SetIndependentAlphaBlendFunction(
    RENDERSTATE_BLEND_FUNCTION function)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    // The enumerator is stored as its plain number, with no conversion table in between, so what
    // the block holds is the API value and not a hardware code.
    if (context != nullptr &&
        GEN4_UPDATE_STORED(context->Gen4.IndependentAlphaBlendFunction, uint32_t(function)))
    {
        context->SetGen4Dirty(GEN4_DIRTY_INDEPENDENT_ALPHA_FUNCTION);
    }
}

void CGen4PublicStateProcessor::SetIndependentAlphaBlendSourceFactor(
    RENDERSTATE_BLEND_FACTOR factor)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr &&
        GEN4_UPDATE_STORED(context->Gen4.IndependentAlphaBlendSourceFactor, uint32_t(factor)))
    {
        context->SetGen4Dirty(GEN4_DIRTY_INDEPENDENT_ALPHA_SOURCE_FACTOR);
    }
}

void CGen4PublicStateProcessor::SetIndependentAlphaBlendDestinationFactor(
    RENDERSTATE_BLEND_FACTOR factor)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr &&
        GEN4_UPDATE_STORED(context->Gen4.IndependentAlphaBlendDestinationFactor, uint32_t(factor)))
    {
        context->SetGen4Dirty(GEN4_DIRTY_INDEPENDENT_ALPHA_DESTINATION_FACTOR);
    }
}

void CGen4PublicStateProcessor::SetMonochromeFilterDimensions(unsigned int width,
                                                              unsigned int height)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr)
    {
        return;
    }
    // Both are stored, whichever changed.
    bool changed = GEN4_UPDATE_STORED(context->Gen4.MonochromeFilterWidth, uint32_t(width));
    // The update stands on the left of the OR so that it runs even when the width has already
    // changed. With the operands swapped, going from 3 by 3 to 5 by 5 would store the width and
    // skip the height.
    changed = GEN4_UPDATE_STORED(context->Gen4.MonochromeFilterHeight, uint32_t(height)) || changed;
    if (changed)
    {
        context->SetGen4Dirty(GEN4_DIRTY_MONOCHROME_FILTER);
    }
}

void CGen4PublicStateProcessor::SetPointSpriteOriginMode(unsigned int index,
                                                         RENDERSTATE_POINTSPRITE_ORIGIN_MODE mode)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr || index >= kGen4TextureCoordinateCount)
    {
        return;
    }
    // The mode is narrowed to a byte before the comparison, so that both sides have the form in
    // which the table keeps it.
    const uint8_t stored = static_cast<uint8_t>(mode);
    if (context->Tail.PointSpriteOriginModes[index] != stored)
    {
        context->Tail.PointSpriteOriginModes[index] = stored;
        context->SetGen4Dirty(GEN4_DIRTY_POINT_SPRITE_ORIGIN);
    }
}

// ----- statistics -----

RETVAL CGen4PublicStateProcessor::SetStatisticsEnable(bool enable)
{
    UpdateGen4Flag(m_pGen4Context, &SGen4ApiState::StatisticsEnable, enable,
                   GEN4_DIRTY_STATISTICS_ENABLE);
    // Success is returned whether the flag changed, was already equal or there was no context, so
    // the result does not tell a caller that anything was stored.
    return RETVAL_SUCCESS;
}

RETVAL CGen4PublicStateProcessor::SetStatisticsMode(SStatisticsMode mode)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && GEN4_UPDATE_STORED(context->Gen4.StatisticsMode, mode.Mode))
    {
        context->SetGen4Dirty(GEN4_DIRTY_STATISTICS_MODE);
    }
    return RETVAL_SUCCESS;
}

// ----- texture blending and bindings -----

void CGen4PublicStateProcessor::SetTextureBlendGlobalConstant(SVector4<float> value)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    const float values[4] = {value.x, value.y, value.z, value.w};
    if (context != nullptr &&
        UpdateFourFloats(
            ApiBlockMember(*context, offsetof(SGen4ApiState, TextureBlendGlobalConstant)), values))
    {
        context->SetGen4Dirty(GEN4_DIRTY_TEXTURE_BLEND_GLOBAL_CONSTANT);
    }
}

void CGen4PublicStateProcessor::SetTextureBlendStageConstant(unsigned int stage,
                                                             SVector4<float> value)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr || stage >= kGen4TextureBlendStageCount)
    {
        return;
    }
    const float values[4] = {value.x, value.y, value.z, value.w};
    // As with the geometry shader constants, the offset counts bytes: stage 2 begins 32 bytes into
    // the table. The range test above must come before this, since the offset itself is not
    // checked again here.
    const size_t offset =
        offsetof(SGen4ApiState, TextureBlendStageConstants) + stage * 4 * sizeof(float);
    if (UpdateFourFloats(ApiBlockMember(*context, offset), values))
    {
        context->SetGen4Dirty(GEN4_DIRTY_TEXTURE_BLEND_STAGE_CONSTANTS);
    }
}

void CGen4PublicStateProcessor::SetTextureCoordinateBinding(unsigned int index,
                                                            unsigned int binding)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    // The index is tested before the array element is touched. The binding value is not
    // range-checked here and is stored as given.
    if (context != nullptr && index < kGen4TextureCoordinateCount &&
        GEN4_UPDATE_STORED(context->Gen4.TextureCoordinateBinding[index], uint32_t(binding)))
    {
        context->SetGen4Dirty(GEN4_DIRTY_TEXTURE_COORDINATE_BINDING);
    }
}

void CGen4PublicStateProcessor::SetTextureCoordinateBindingEnable(bool enable)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && context->Public.textureCoordinateBindingEnable != enable)
    {
        context->Public.textureCoordinateBindingEnable = enable;
        // The enable lives in the public block, yet it raises the same Gen4 bit as a changed
        // binding, so either change marks the bindings as a whole.
        context->SetGen4Dirty(GEN4_DIRTY_TEXTURE_COORDINATE_BINDING);
    }
}

void CGen4PublicStateProcessor::SetTextureCoordinateWrapShortestEnable(unsigned int index, bool s,
                                                                       bool t, bool r)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    // The three flags share one word, s in bit 0, t in bit 1 and r in bit 2, so a single
    // comparison covers them all: s and r without t give 5.
    const uint32_t word = uint32_t(s) | uint32_t(t) << 1 | uint32_t(r) << 2;
    if (context != nullptr && index < kGen4TextureCoordinateCount &&
        GEN4_UPDATE_STORED(context->Gen4.TextureCoordinateWrapShortestEnables[index], word))
    {
        context->SetGen4Dirty(GEN4_DIRTY_TEXTURE_COORDINATE_WRAP_SHORTEST);
    }
}

void CGen4PublicStateProcessor::SetVertexElementBinding(unsigned int index, unsigned int binding)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && index < kVertexElementBindingCount &&
        context->Public.vertexElementBindings[index] != binding)
    {
        context->Public.vertexElementBindings[index] = binding;
        // These bindings belong to the public block and raise an API dirty bit, not a Gen4 one.
        // The enable setter below raises the same bit.
        context->Public.SetApiDirty(API_DIRTY_VERTEX_ELEMENT_BINDINGS);
    }
}

void CGen4PublicStateProcessor::SetVertexElementBindingEnable(bool enable)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && context->Public.vertexElementBindingEnable != enable)
    {
        context->Public.vertexElementBindingEnable = enable;
        context->Public.SetApiDirty(API_DIRTY_VERTEX_ELEMENT_BINDINGS);
    }
}

// ----- unit records -----

void CGen4PublicStateProcessor::SetDitherOffset(unsigned int x, unsigned int y)
{
    // CC DW6: x in 18:17, y in 16:15.
    UpdateRecordField(m_pGen4Context, ColorCalculatorRecord, 6, 18, 17, x,
                      INDIRECT_STATE_DIRTY_COLOR_CALCULATOR);
    // Both offsets are two-bit fields of the same dword, with room for 0 to 3, and are updated
    // separately under one dirty bit. For x 2 and y 1 the fields together hold 0x48000.
    UpdateRecordField(m_pGen4Context, ColorCalculatorRecord, 6, 16, 15, y,
                      INDIRECT_STATE_DIRTY_COLOR_CALCULATOR);
}

void CGen4PublicStateProcessor::SetLastPixelEnable(bool enable)
{
    UpdateRecordField(m_pGen4Context, StripsFansRecord, 7, kLastPixelEnableBit, kLastPixelEnableBit,
                      enable ? 1 : 0, INDIRECT_STATE_DIRTY_STRIPS_FANS);
}

// ----- command images -----

void CGen4PublicStateProcessor::SetVertexBufferAccessMode(unsigned int index,
                                                          VERTEXBUFFER_ACCESS_MODE mode)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    uint32_t code = 0;
    // The mode is converted only after the context and index have passed. A mode the table cannot
    // convert leaves the image and the dirty marks as they were.
    if (context == nullptr || index >= G4HDL::kVertexBufferImageCount ||
        !ConvertRenderState(g_cConvertVertexBufferAccessMode, mode, code))
    {
        return;
    }
    // Only bit 26 of the first dword is replaced, since the dword is shared with other fields of
    // the buffer's state.
    if (UpdateBitField(context->Hardware.VertexBuffers.Buffer[index].DW[0],
                       kVertexBufferAccessModeBit, kVertexBufferAccessModeBit, code))
    {
        // Each buffer has its own direct state bit, found by adding the index to the first one, so
        // those bit numbers must stay consecutive.
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_VERTEX_BUFFER + index);
        // The mask repeats the mark per buffer, so both must be raised together; index 5 sets
        // 0x20. The one is widened to 64 bits before the shift, because a 32-bit one could not be
        // shifted by 32 or more.
        context->Public.vertexBufferDirtyMask |= uint64_t(1) << index;
    }
}

void CGen4PublicStateProcessor::SetVertexBufferInstanceDataStepRate(unsigned int index,
                                                                    unsigned int rate)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr || index >= G4HDL::kVertexBufferImageCount)
    {
        return;
    }
    // The step rate fills the whole fourth dword, so it is compared and written directly, without
    // a bit-field update.
    uint32_t& dword = context->Hardware.VertexBuffers.Buffer[index].DW[3];
    if (dword != rate)
    {
        dword = rate;
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_VERTEX_BUFFER + index);
        context->Public.vertexBufferDirtyMask |= uint64_t(1) << index;
    }
}

void CGen4PublicStateProcessor::SetChromaKeyValue(unsigned int index, SColor low, SColor high)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr || index >= G4HDL::kChromaKeyImageCount)
    {
        return;
    }
    uint32_t* dw = context->Hardware.ChromaKey[index].DW;
    // The colours are packed before comparing, so the test works on the stored form: two floats
    // that truncate to the same byte count as equal and raise nothing.
    const uint32_t packedLow = PackChromaColor(low);
    const uint32_t packedHigh = PackChromaColor(high);
    // The low and high ends of the range are written as a pair under one dirty bit for the key,
    // even if just one of them differs.
    if (dw[2] != packedLow || dw[3] != packedHigh)
    {
        dw[2] = packedLow;
        dw[3] = packedHigh;
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_CHROMA_KEY + index);
    }
}

void CGen4PublicStateProcessor::SetPaletteColors(const void* colors)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr || colors == nullptr)
    {
        return;
    }
    // Every generation's palette holds 16 entries.
    std::memcpy(context->Hardware.SamplerPaletteLoad.Palette, colors,
                sizeof(context->Hardware.SamplerPaletteLoad.Palette));
    // The palette is copied without a comparison, so it is marked dirty on every call that gets
    // this far. The copy size comes from the destination, so colors must point to at least that
    // many readable bytes.
    context->SetDirectStateDirty(DIRECT_STATE_DIRTY_SAMPLER_PALETTE_LOAD);
}

void CGen4PublicStateProcessor::Set128BppClearEnable(bool enable)
{
    if (m_pGen4Context != nullptr)
    {
        // Only the flag is stored and no dirty bit is raised, so this call by itself does not mark
        // any state for sending.
        m_pGen4Context->Tail.Clear128BitPerPixelEnable = enable ? 1 : 0;
    }
}

// ----- cache controls -----

void CGen4PublicStateProcessor::SetIndirectStateCacheFlushEnable(bool enable)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr)
    {
        uint32_t& flush = context->Hardware.Flush.DW[0];
        flush = WithBitField(flush, kFlushInvalidateStateCacheBit, kFlushInvalidateStateCacheBit,
                             enable ? 1 : 0);
        // This mark is raised even if the bit already had the requested value, so a repeated call
        // marks the flush command again. The other bits of the dword keep their values.
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_PIPE_CONTROL_FLUSH);
    }
}

void CGen4PublicStateProcessor::SetNonPipelinedRenderCacheFlushEnable(bool enable)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr)
    {
        uint32_t& flush = context->Hardware.Flush.DW[0];
        // Enable clears the inhibit bit and disable sets it. With the state cache bit already set,
        // the dword goes from 2 to 6 on disable and back to 2 on enable.
        flush = WithBitField(flush, kFlushRenderCacheInhibitBit, kFlushRenderCacheInhibitBit,
                             enable ? 0 : 1);
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_PIPE_CONTROL_FLUSH);
    }
}

void CGen4PublicStateProcessor::SetPipelinedRenderCacheFlushEnable(bool enable)
{
    if (m_pGen4Context != nullptr)
    {
        // Unlike the two setters above, this leaves the flush image alone and raises no dirty bit;
        // the choice is just kept in the API block.
        m_pGen4Context->Gen4.PipelinedRenderCacheFlushEnable = enable ? 1 : 0;
    }
}

void CGen4PublicStateProcessor::SetPipelinedDepthCacheFlushEnable(bool enable)
{
    if (m_pGen4Context != nullptr)
    {
        m_pGen4Context->Gen4.PipelinedDepthCacheFlushEnable = enable ? 1 : 0;
    }
}

// ----- queries -----

CSurfaceResource* CGen4PublicStateProcessor::GetDepthBufferPrivateData() const
{
    const SGen4StateProcessorContext* context = m_pGen4Context;
    // The handle is checked before it is turned into a surface, so an unset or disabled depth
    // buffer gives null without a lookup.
    if (context == nullptr || !IsHandleEnabled(context->Public.depthBuffer))
    {
        return nullptr;
    }
    const CSurfaceState* surface = GetSurfaceState(context->Public.depthBuffer);
    if (surface == nullptr)
    {
        return nullptr;
    }
    const unsigned int kind = static_cast<unsigned int>(surface->GetSurfaceType());
    // Only surface types 1 to 4 hand out their resource; 0, 5 and above give null. The cast to
    // unsigned also puts a negative type above the range. Callers must therefore expect null even
    // when a depth buffer is bound.
    return kind >= 1 && kind <= 4 ? surface->GetResource() : nullptr;
}
} // namespace GHAL3D
