// CGen5_75StateProcessorDefaultColor.cpp: the default-colour record of family 7, the border
// colour in each encoding its formats sample in (SGen4DefaultColorRecord.h). The normalised
// forms clamp (a NaN gives 0); the half floats truncate and saturate large finite values to
// the largest finite half rather than to infinity.
#include <cstring>

#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"
#include "GHAL3D/gen4/state/entries/SGen4DefaultColorRecord.h"
#include "tSTD/Numeric.h"

namespace GHAL3D
{
unsigned int CGen5_75StateProcessor::GetDefaultColorSize() const
{
    return sizeof(SGen5_75DefaultColorRecord);
}

RETVAL CGen5_75StateProcessor::CalculateDefaultColorConversion(const SColor& colour, void* record,
                                                               unsigned int size) const
{
    if (record == nullptr || size != GetDefaultColorSize())
    {
        return RETVAL_UNSUPPORTED;
    }
    const float components[4] = {colour.red, colour.green, colour.blue, colour.alpha};
    SGen5_75DefaultColorRecord out;
    // The words as they are, NaN payloads included.
    std::memcpy(out.Float32, &colour, sizeof(out.Float32));
    for (unsigned int i = 0; i < 4; ++i)
    {
        const float c = components[i];
        out.Unorm8[i] = static_cast<uint8_t>(tSTD::Float32ToUnorm<8>(c));
        out.Float16[i] = tSTD::Float32ToFloat16(c);
        out.Unorm16[i] = static_cast<uint16_t>(tSTD::Float32ToUnorm<16>(c));
        out.Snorm16[i] = static_cast<uint16_t>(tSTD::Float32ToSnormSM<16>(c));
        out.Snorm8[i] = static_cast<uint8_t>(tSTD::Float32ToSnormSM<8>(c));
    }
    std::memcpy(record, &out, sizeof(out));
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
