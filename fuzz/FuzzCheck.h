// FuzzCheck.h: the property check of the fuzz targets. A property that does not hold aborts,
// which libFuzzer reports as a crash with its input, and the corpus replay as a failed test.
#pragma once

#include <cstdlib>

namespace gfxfuzz
{
inline void Check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}
} // namespace gfxfuzz
