// GpuSamplerState.h: the stand-in GPU's sampling engine behind a unit's sampler messages: the
// texture a message names through the unit's binding table (its surface state) and its sampler
// state (the record the unit's sampler-state pointer names), filtered and addressed as the
// sampler state says. Private to Platform/GPU.
//
// The sampler-state record (16 bytes each, the unit record's pointer to the first):
//   DW0 16:14 minification filter, 19:17 magnification filter (0 nearest, 1 linear),
//       21:20 mip filter
//   DW1 2:0 r, 5:3 v, 8:6 u address mode (0 wrap, 1 mirror, 2 clamp to the edge, 4 clamp to
//       the border colour, 5 mirror once)
//   DW2 31:5 the default-colour record's offset in the general-state heap: the border colour
//       as four floats (red first) at bytes 4-19 of the record
// The interpreter computes no level of detail: a sample without a LOD samples level 0, which
// is magnification, so the magnification filter applies. Linear filtering takes the four
// texels around u x width - 1/2, v x height - 1/2 (plus the header's texel offsets), weighted
// by the fractions; every tap is addressed by its axis's mode. Textures of more than one level
// are sampled at level 0 only: a message that names another level (LOD, bias, load) is refused.
//
// Texture formats (2D, linear): 0 R32G32B32A32 float, 192 B8G8R8A8, 199 R8G8B8A8, 233
// B8G8R8X8 and 235 R8G8B8X8 (alpha reads 1), 256 B5G6R5 (alpha 1), 258 B5G5R5A1; unsigned
// normalised channels read as c / (2^n - 1). The sampler answers floats.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/GPU/EUInterpreter.h"
#include "Platform/GPU/GpuMachine.h"

namespace PlatformGPU
{
// The sampler function of a unit whose binding table names `surfaces` and whose `count`
// sampler-state records lie at `offset` of the general-state heap `heap`. The function copies
// the surfaces; the heap and the surfaces' memory must outlive it.
gfxtest::CEUSamplerFunction MakeSamplerFunction(const std::vector<Surface>& surfaces,
                                                const Range& heap, uint32_t offset, uint32_t count);

// The sampler records of the windower's record (dword 4: bits 31:5 the pointer, 4:2 the count
// in groups of four).
gfxtest::CEUSamplerFunction WindowerSamplerFunction(const Unit& wm, const Range& heap);
} // namespace PlatformGPU
