// CGen4PrivateStateProcessorDefaultColor.cpp: the default-colour record of families 3, 4 and
// 6: the border colour's four floats as they are.
#include <cstring>

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"

namespace GHAL3D
{
unsigned int CGen4PrivateStateProcessor::GetDefaultColorSize() const
{
    return sizeof(SColor);
}

RETVAL CGen4PrivateStateProcessor::CalculateDefaultColorConversion(const SColor& colour,
                                                                   void* record,
                                                                   unsigned int size) const
{
    if (record == nullptr || size != GetDefaultColorSize())
    {
        return RETVAL_UNSUPPORTED;
    }
    std::memcpy(record, &colour, sizeof(colour));
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
