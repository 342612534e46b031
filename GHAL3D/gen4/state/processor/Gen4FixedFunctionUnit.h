// Gen4FixedFunctionUnit.h: GHAL3D::GEN4_FIXED_FUNCTION_UNIT, the fixed-function units of the
// Gen4 pipeline whose kernels run on the EUs: the stream's binding tables are kept per unit,
// and the scratch blocks of the state cache are keyed by unit. Unit 6 stands for the
// system-routine surface, which goes to stream 0.
#pragma once

namespace GHAL3D
{
enum GEN4_FIXED_FUNCTION_UNIT : unsigned int
{
    GEN4_FIXED_FUNCTION_UNIT_VS = 0,
    GEN4_FIXED_FUNCTION_UNIT_GS = 1,
    GEN4_FIXED_FUNCTION_UNIT_CLIP = 2,
    GEN4_FIXED_FUNCTION_UNIT_SF = 3,
    GEN4_FIXED_FUNCTION_UNIT_WM = 4,
    GEN4_FIXED_FUNCTION_UNIT_SYSTEM = 6,
};
} // namespace GHAL3D
