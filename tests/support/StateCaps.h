// StateCaps.h: the capability record a family-7 state processor gives, for tests of the front
// end that read it before the state processors exist.
#pragma once

#include "GHAL3D/SStateProcessorCaps.h"

namespace gfxtest
{
GHAL3D::SStateProcessorCaps FamilySevenStateCaps();
} // namespace gfxtest
