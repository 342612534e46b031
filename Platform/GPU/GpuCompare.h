// GpuCompare.h: the comparison functions of the stand-in GPU's records, shared by the depth and
// stencil tests, the alpha test and the samplers' shadow compare. Private to Platform/GPU.
//
// Functions: 0 always, 1 never, 2 less, 3 equal, 4 less or equal, 5 greater, 6 not equal,
// 7 greater or equal, each comparing `source` (the reference, the pixel's depth or alpha, the
// texel) with `against`: less passes when source < against.
#pragma once

#include <cstdint>

namespace PlatformGPU
{
template <typename T> bool CompareHolds(uint32_t function, T source, T against)
{
    switch (function)
    {
    case 0:
        return true;
    case 1:
        return false;
    case 2:
        return source < against;
    case 3:
        return source == against;
    case 4:
        return source <= against;
    case 5:
        return source > against;
    case 6:
        return source != against;
    default:
        return source >= against;
    }
}
} // namespace PlatformGPU
