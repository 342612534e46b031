// CGen4PublicStateProcessorValueSetters.cpp: the setters of API values that only later
// derivations read (interpolation modes, the default secondary colour, fog, point sprites and
// the shader constant registers): each stores its value and sets its Gen4 API dirty flag when
// the value changed; no hardware image is written here.
#include <cstddef>

#include "GHAL3D/gen4/state/processor/CGen4PublicStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4StateFields.h"

namespace GHAL3D
{
namespace
{
// Four floats of the API block (at a possibly unaligned address): all compared and all
// stored; true when any changed.
bool UpdateFourFloats(void* stored, float a, float b, float c, float d)
{
    // Gathering the arguments in an array lets one loop pair value i with the float at byte offset
    // i * 4, so the last one lands at bytes 12 to 15.
    const float values[4] = {a, b, c, d};
    bool changed = false;
    for (unsigned int i = 0; i < 4; ++i)
    {
        // The |= runs the update on each pass, whatever the earlier passes found. A short-circuit
        // form such as changed || Update(...) would stop storing after the first difference: going
        // from (0, 0, 0, 1) to (1, 1, 1, 1), it would leave the second and third floats at 0.
        changed |=
            UpdateStoredValue<float>(static_cast<char*>(stored) + i * sizeof(float), values[i]);
    }
    return changed;
}

// One register of a constant table; a register at or above `count` is ignored.
void UpdateConstantRegister(SGen4StateProcessorContext* context, size_t table, unsigned int count,
                            unsigned int index, const SVector4<float>& value, unsigned int gen4Flag)
{
    // The index must be below both limits: the count the caller passes, taken from the device
    // caps, and the compile-time register count. The test comes before any address is formed, so
    // an index out of range neither writes to the block nor sets a flag.
    if (context == nullptr || index >= count || index >= kGen4ShaderConstantRegisterCount)
    {
        return;
    }
    // A register takes four floats, 16 bytes, so index 3 lies 48 bytes past the start of its
    // table. The table is given as a byte offset into the API block, which lets the vertex and
    // pixel setters share this helper.
    void* registers = ApiBlockMember(*context, table + index * 4 * sizeof(float));
    if (UpdateFourFloats(registers, value.x, value.y, value.z, value.w))
    {
        // The flag stands for the whole table and does not record which register changed, so
        // whoever reads it must treat each register of that table as possibly new.
        context->SetGen4Dirty(gen4Flag);
    }
}
} // namespace

void CGen4PublicStateProcessor::SetDefaultColorInterpolationMode(SHADER_INTERPOLATION_MODE mode)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    // The null test must stay on the left of the &&, since the update on the right dereferences
    // the context. The other setters here that join the two tests rely on the same order.
    if (context != nullptr && GEN4_UPDATE_STORED(context->Gen4.DefaultColorInterpolationMode, mode))
    {
        context->SetGen4Dirty(GEN4_DIRTY_COLOR_INTERPOLATION);
    }
}

void CGen4PublicStateProcessor::SetDefaultFogInterpolationMode(SHADER_INTERPOLATION_MODE mode)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && GEN4_UPDATE_STORED(context->Gen4.DefaultFogInterpolationMode, mode))
    {
        context->SetGen4Dirty(GEN4_DIRTY_FOG_INTERPOLATION);
    }
}

void CGen4PublicStateProcessor::SetDefaultTextureCoordinateInterpolationMode(
    SHADER_INTERPOLATION_MODE mode)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr &&
        GEN4_UPDATE_STORED(context->Gen4.DefaultTextureCoordinateInterpolationMode, mode))
    {
        context->SetGen4Dirty(GEN4_DIRTY_TEXTURE_COORDINATE_INTERPOLATION);
    }
}

void CGen4PublicStateProcessor::SetDefaultSecondaryColor(SColor color)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    // The channels are stored in the order red, green, blue, alpha, and a change in alpha alone is
    // enough to set the flag.
    if (context != nullptr &&
        UpdateFourFloats(static_cast<void*>(context->Gen4.DefaultSecondaryColor), color.red,
                         color.green, color.blue, color.alpha))
    {
        context->SetGen4Dirty(GEN4_DIRTY_DEFAULT_SECONDARY_COLOR);
    }
}

void CGen4PublicStateProcessor::SetFogEnable(bool enable)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && UpdateStoredFlag(context->Gen4.FogEnable, enable))
    {
        context->SetGen4Dirty(GEN4_DIRTY_FOG_ENABLE);
    }
}

void CGen4PublicStateProcessor::SetFogColor(SColor color)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && UpdateFourFloats(static_cast<void*>(context->Gen4.FogColor),
                                               color.red, color.green, color.blue, color.alpha))
    {
        context->SetGen4Dirty(GEN4_DIRTY_FOG_COLOR);
    }
}

void CGen4PublicStateProcessor::SetFogFunction(RENDERSTATE_FOG_FUNCTION function)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && GEN4_UPDATE_STORED(context->Gen4.FogFunction, function))
    {
        context->SetGen4Dirty(GEN4_DIRTY_FOG_FUNCTION);
    }
}

void CGen4PublicStateProcessor::SetFogSource(RENDERSTATE_FOG_SOURCE source)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && GEN4_UPDATE_STORED(context->Gen4.FogSource, source))
    {
        context->SetGen4Dirty(GEN4_DIRTY_FOG_SOURCE);
    }
}

void CGen4PublicStateProcessor::SetFogLinearConstants(float start, float end)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr)
    {
        return;
    }
    // Both compared and both stored.
    const bool startChanged = GEN4_UPDATE_STORED(context->Gen4.FogLinearStart, start);
    // The second update has its own statement because the || below would skip it once the start
    // had changed: going from (0, 1) to (2, 5), the end would stay at 1.
    const bool endChanged = GEN4_UPDATE_STORED(context->Gen4.FogLinearEnd, end);
    if (startChanged || endChanged)
    {
        context->SetGen4Dirty(GEN4_DIRTY_FOG_LINEAR_CONSTANTS);
    }
}

void CGen4PublicStateProcessor::SetFogDensity(float density)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && GEN4_UPDATE_STORED(context->Gen4.FogDensity, density))
    {
        context->SetGen4Dirty(GEN4_DIRTY_FOG_DENSITY);
    }
}

void CGen4PublicStateProcessor::SetPointSpriteEnable(unsigned int index, bool enable)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    // The index test precedes the update so that the array is not touched out of range. The flag
    // below is shared by the enables of all the texture coordinates.
    if (context != nullptr && index < kGen4TextureCoordinateCount &&
        UpdateStoredFlag(context->Gen4.PointSpriteEnables[index], enable))
    {
        context->SetGen4Dirty(GEN4_DIRTY_POINT_SPRITE_ENABLE);
    }
}

void CGen4PublicStateProcessor::SetVertexShaderConstantRegister(unsigned int index,
                                                                const SVector4<float>& value)
{
    // The register limit comes from the caps, which are read before the helper tests the context
    // for null.
    UpdateConstantRegister(m_pGen4Context, offsetof(SGen4ApiState, VertexShaderConstantRegisters),
                           GetCaps().shaderConstantRegisters, index, value,
                           GEN4_DIRTY_VERTEX_SHADER_CONSTANTS);
}

void CGen4PublicStateProcessor::SetPixelShaderConstantRegister(unsigned int index,
                                                               const SVector4<float>& value)
{
    UpdateConstantRegister(m_pGen4Context, offsetof(SGen4ApiState, PixelShaderConstantRegisters),
                           GetCaps().shaderConstantRegisters, index, value,
                           GEN4_DIRTY_PIXEL_SHADER_CONSTANTS);
}
} // namespace GHAL3D
