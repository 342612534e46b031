// SurfacePng.h: writes a drawable surface's colour plane, as the stand-in GPU left it, as a PNG
// file of 8-bit RGBA pixels (the host program's --render).
//
// Colour format codes written: 4 (BGRA 8-8-8-8), 3 (BGRA 1-5-5-5: blue in bits 4-0, green 9-5,
// red 14-10, alpha 15) and 5 (RGB 5-6-5: blue 4-0, green 10-5, red 15-11; opaque). Channels of
// fewer than eight bits are widened by repeating their top bits, so 0x1F becomes 0xFF.
#pragma once

#include <string>

#include "Platform/Kernel/KernelControl.h"

namespace gfxrender
{
// False, with the reason in `error` and no file left behind, for a plane without memory, a
// colour code not listed above, or a file that cannot be written.
bool WriteSurfacePng(const std::string& path, const PlatformKernel::SurfaceMemory& plane,
                     std::string& error);

// Whether a file can be written at `path` (checked before a run that writes it at its end):
// an existing file must be a writable file, a new one must be creatable (it is made and removed
// again). False, with the reason in `error`, otherwise.
bool CanWriteFile(const std::string& path, std::string& error);
} // namespace gfxrender
