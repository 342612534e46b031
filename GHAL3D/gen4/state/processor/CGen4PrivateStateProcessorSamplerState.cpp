// CGen4PrivateStateProcessorSamplerState.cpp: the sampler-state record the sampler-state cache
// entries copy out of the current context, and the system-instruction-pointer command.
#include <cstring>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/CSamplerState.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/gen4/state/processor/Gen4UnitStateEncoding.h"

namespace GHAL3D
{
namespace
{
// The map-filter type of the monochrome filter.
constexpr uint32_t kMonochromeMapFilter = 5;
// Fixed point of the LOD fields: 6 fraction bits.
constexpr float kLODScale = 64.0f;

// The code of an enumeration value; 0 for a value past the table.
template <unsigned int Rows> uint32_t Convert(const uint32_t (&table)[Rows], uint32_t value)
{
    // The row count is taken from the table's type, so the bound follows the table when rows are
    // added. A value equal to Rows already gives 0.
    return value < Rows ? table[value] : 0u;
}

// A LOD or LOD bias in the records' fixed point, truncated toward zero, in two's complement.
uint32_t FixedLOD(float value)
{
    // The signed step is needed because converting a negative float straight to an unsigned type
    // is undefined. A value of -1.5 becomes -96 and then 0xFFFFFFA0. Callers check the range
    // first, which also keeps the float within what int32_t can hold.
    return static_cast<uint32_t>(static_cast<int32_t>(value * kLODScale));
}
} // namespace

// Builds the record in the current context, where GetSamplerStateCommand later picks it up. A
// value outside the hardware's limits is not clamped: its field keeps what the record held before.
void CGen4PrivateStateProcessor::SetSamplerStateCommand(const CSamplerState* sampler, bool,
                                                        unsigned int width, unsigned int height)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return;
    }
    uint32_t* dw = context->Hardware.SamplerState.DW;
    // Starting from the default record keeps one sampler's fields from leaking into the next. The
    // copy replaces dword 2 too, so SetSamplerStateDefaultColorPointer has to be called after this
    // method, not before. A null sampler leaves the plain defaults.
    if (const SGen4StateProcessorContext* initial = DefaultSWStateContext())
    {
        std::memcpy(dw, initial->Hardware.SamplerState.DW, sizeof(context->Hardware.SamplerState));
    }
    if (sampler == nullptr)
    {
        return;
    }
    const G4HDL::S3DHardwareCapabilities& caps = m_HwCaps;
    const uint32_t minFilter = sampler->GetMinFilterType();
    const uint32_t magFilter = sampler->GetMagFilterType();

    dw[0] = WithBitField(dw[0], 2, 0,
                         Convert(g_cConvertPrefilterOperation, sampler->GetComparisonFunction()));
    const float bias = sampler->GetMipMapLODBias();
    // A NaN bias fails both comparisons, so it never reaches the conversion to an integer.
    if (bias >= caps.GetFloat(G4HDL::HWCAPS_MIN_LOD_BIAS) &&
        bias <= caps.GetFloat(G4HDL::HWCAPS_MAX_LOD_BIAS))
    {
        dw[0] = WithBitField(dw[0], 13, 3, FixedLOD(bias));
    }
    dw[0] = WithBitField(dw[0], 16, 14, Convert(g_cConvertSamplerMapFilter, minFilter));
    dw[0] = WithBitField(dw[0], 19, 17, Convert(g_cConvertSamplerMapFilter, magFilter));
    dw[0] = WithBitField(dw[0], 21, 20,
                         Convert(g_cConvertSamplerMipFilter, sampler->GetMipFilterType()));
    if (sampler->GetBaseMipLevel() <= caps.GetWord(G4HDL::HWCAPS_MAX_BASE_MIP_LEVEL))
    {
        dw[0] = WithBitField(dw[0], 26, 22, sampler->GetBaseMipLevel());
    }
    dw[0] = WithBitField(dw[0], 31, 31, 0);

    const SSamplerTextureAddressMode* address = sampler->GetTextureAddressMode();
    // The coordinates go in reverse order, w in the lowest three bits and u in the highest.
    dw[1] = WithBitField(dw[1], 2, 0, Convert(g_cConvertSamplerTextureAddressMode, address->w));
    dw[1] = WithBitField(dw[1], 5, 3, Convert(g_cConvertSamplerTextureAddressMode, address->v));
    dw[1] = WithBitField(dw[1], 8, 6, Convert(g_cConvertSamplerTextureAddressMode, address->u));
    dw[1] = WithBitField(dw[1], 9, 9, 1);
    const float minLOD = caps.GetFloat(G4HDL::HWCAPS_MIN_LOD);
    const float maxLOD = caps.GetFloat(G4HDL::HWCAPS_MAX_LOD);
    // Each LOD limit is checked by itself, so one can be written while the other keeps its
    // default. A maximum of 4.0 is stored as 256.
    if (sampler->GetMaxLOD() >= minLOD && sampler->GetMaxLOD() <= maxLOD)
    {
        dw[1] = WithBitField(dw[1], 21, 12, FixedLOD(sampler->GetMaxLOD()));
    }
    if (sampler->GetMinLOD() >= minLOD && sampler->GetMinLOD() <= maxLOD)
    {
        dw[1] = WithBitField(dw[1], 31, 22, FixedLOD(sampler->GetMinLOD()));
    }

    const uint32_t minEnables = minFilter != 0 ? 1u : 0u;
    const uint32_t magEnables = magFilter != 0 ? 1u : 0u;
    // The enables alternate: bits 13, 15 and 17 follow the minification filter, bits 14, 16 and 18
    // the magnification filter. Any nonzero filter type sets its three bits.
    for (unsigned int bit = 13; bit <= 17; bit += 2)
    {
        dw[3] = WithBitField(dw[3], bit, bit, minEnables);
        dw[3] = WithBitField(dw[3], bit + 1, bit + 1, magEnables);
    }
    const unsigned int anisotropy = sampler->GetMaxAnisotropy();
    if (anisotropy >= 1 && anisotropy <= caps.GetWord(G4HDL::HWCAPS_MAX_ANISOTROPY))
    {
        // The table is indexed by half the ratio, rounded up: 1 and 2 give row 1, 3 gives row 2
        // and 16 gives row 8.
        dw[3] =
            WithBitField(dw[3], 21, 19, Convert(g_cConvertSamplerAnisotropy, (anisotropy + 1) / 2));
    }
    dw[3] = WithBitField(dw[3], 22, 22,
                         Convert(g_cConvertSamplerChromaKeyMode, sampler->GetChromaKeyMode()));
    dw[3] = WithBitField(dw[3], 24, 23, sampler->GetChromaKeyIndex());
    dw[3] = WithBitField(dw[3], 25, 25, sampler->GetChromaKeyEnable() ? 1u : 0u);
    // Both filters must be monochrome before the size matters. Width and height are stored as
    // plain numbers in three bits each, and each is checked separately.
    if (minFilter == kMonochromeMapFilter && magFilter == kMonochromeMapFilter)
    {
        if (width >= caps.GetWord(G4HDL::HWCAPS_MIN_MONOCHROME_WIDTH) &&
            width <= caps.GetWord(G4HDL::HWCAPS_MAX_MONOCHROME_WIDTH))
        {
            dw[3] = WithBitField(dw[3], 28, 26, width);
        }
        if (height >= caps.GetWord(G4HDL::HWCAPS_MIN_MONOCHROME_HEIGHT) &&
            height <= caps.GetWord(G4HDL::HWCAPS_MAX_MONOCHROME_HEIGHT))
        {
            dw[3] = WithBitField(dw[3], 31, 29, height);
        }
    }
}

void CGen4PrivateStateProcessor::SetSamplerStateDefaultColorPointer(const void* address)
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        StorePointer(context->Hardware.SamplerState.DW[2], 5, address,
                     m_HwCaps.GetWord(G4HDL::HWCAPS_DEFAULT_COLOR_ALIGNMENT));
    }
}

// The destination is written on both paths and must have room for a whole record. Without a
// context it is zeroed, so a cache entry never keeps stale bytes.
void CGen4PrivateStateProcessor::GetSamplerStateCommand(void* destination) const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context != nullptr)
    {
        std::memcpy(destination, context->Hardware.SamplerState.DW,
                    sizeof(context->Hardware.SamplerState));
    }
    else
    {
        std::memset(destination, 0, sizeof(G4HDL::S3DStateSamplerState));
    }
}

void CGen4PrivateStateProcessor::SetSystemInstructionPointer(const void* address)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    // The command is marked for sending only when StorePointer returns true; otherwise, or without
    // a context, no dirty flag is raised.
    if (context != nullptr &&
        StorePointer(context->Hardware.SystemInstructionPointer.DW[1], 4, address,
                     m_HwCaps.GetWord(G4HDL::HWCAPS_SYSTEM_INSTRUCTION_POINTER_ALIGNMENT)))
    {
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_SYSTEM_INSTRUCTION_POINTER);
    }
}

} // namespace GHAL3D
