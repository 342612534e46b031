// Gen4ISACodeSchedulerMode.h: GHAL3D::Gen4ISACodeSchedulerMode, the kind of kernel a
// code-generator context is emitting. It is given with the stream, selects the basic-block
// boundary list of the kernel, and tells the scheduler which kernel it works on.
#pragma once

#include <cstdint>

namespace GHAL3D
{
enum Gen4ISACodeSchedulerMode : uint32_t
{
    GEN4_ISA_SCHEDULER_MODE_NONE = 0,
    GEN4_ISA_SCHEDULER_MODE_VERTEX = 1,
    GEN4_ISA_SCHEDULER_MODE_GEOMETRY = 2,
    GEN4_ISA_SCHEDULER_MODE_CLIPPER = 3,
    GEN4_ISA_SCHEDULER_MODE_SETUP = 4,
    GEN4_ISA_SCHEDULER_MODE_PIXEL8 = 5,  // 8-pixel dispatch
    GEN4_ISA_SCHEDULER_MODE_PIXEL16 = 6, // 16-pixel dispatch
    GEN4_ISA_SCHEDULER_MODE_PIXEL32 = 7, // 32-pixel dispatch
};
} // namespace GHAL3D
