// GpuSamplerState.h: the stand-in GPU's sampling engine behind a unit's sampler messages: the
// texture a message names through the unit's binding table (its surface state) and its sampler
// state (the record the unit's sampler-state pointer names), filtered and addressed as the
// sampler state says. Private to Platform/GPU.
//
// The sampler-state record (16 bytes each, the unit record's pointer to the first):
//   DW0 2:0 shadow function, 13:3 LOD bias (signed, 6 fraction bits), 16:14 minification
//       filter, 19:17 magnification filter (0 nearest, 1 linear, 2 anisotropic), 21:20 mip
//       filter (0 none, 1 nearest, 3 linear), 26:22 base level (1 fraction bit)
//   DW1 2:0 r, 5:3 v, 8:6 u address mode (0 wrap, 1 mirror, 2 clamp to the edge, 3 cube,
//       4 clamp to the border colour, 5 mirror once), 21:12 maximum and 31:22 minimum LOD
//       (6 fraction bits)
//   DW2 31:5 the default-colour record's offset in the general-state heap: the border colour
//       as four floats (red first) at bytes 4-19 of the record
//   DW3 21:19 maximum anisotropy (0 the lowest ratio), 25 chroma key enable
// The surfaces: 1D, 2D, 3D and cube (surface types 0-3) of the record's levels, laid out and
// tiled as GpuSurfaceLayout.h says; every level the record gives must lie inside the memory.
//
// Level of detail, in levels of the surface (0 its level 0). The forms without a LOD of
// their own take the scale factor from the pixels around the channel, as the interpreter
// hands them (EUInterpreter.h: SEUSampleRequest): the longer of the two texel-space vectors
// between neighbouring pixels along screen x and along y at level 0, on a cube the neighbours'
// directions projected onto the channel's face; the gradient forms take it from the message's
// gradients. The LOD is log2 of it (minus infinity for none), plus the bias operand of the
// bias forms; the LOD forms' operand counts from the base level instead. The sampler's bias
// is added to every form. At or below the base level the sample magnifies (the decision is
// taken before the clamp), with the magnification filter, at the base level; above it the
// minification filter applies and the LOD is clamped to the record's minimum and maximum:
// mip filter none samples the base level, nearest the nearest level (halves rounding down),
// linear the two levels around it weighted by the fraction; levels are clamped to the
// surface's. The anisotropic filter is modelled only at its lowest ratio, where it is the
// linear filter; a higher ratio, the monochrome filter and chroma keying end the message.
//
// Filters: nearest takes texel floor(u x width) (plus the header's texel offset) of the level;
// linear the 2 (1D), 4 or 8 (3D) texels around u x width - 1/2 (v, r alike), weighted by the
// fractions; every tap is addressed by its axis's mode. A cube's face is the direction's
// major axis (x before y before z on a tie; faces +x, -x, +y, -y, +z, -z), its face
// coordinates as the face table of GpuSamplerState.cpp gives them; the gradient forms send
// the face coordinates in [-1, 1] and the face number themselves. With the cube address mode a
// tap past a face's edge is taken from the neighbouring face; with the other modes each face is
// addressed on its own. The comparison forms compare every tap's red (the border colour's too)
// with the reference by the shadow function (0 always, 1 never, 2 less, 3 equal, 4 less or
// equal, 5 greater, 6 not equal, 7 greater or equal, of the texel against the reference): 0.0
// where it holds, else 1.0, then filter.
//
// Texture formats: 0 R32G32B32A32 float, 192 B8G8R8A8, 199 R8G8B8A8, 233 B8G8R8X8 and 235
// R8G8B8X8 (alpha reads 1), 256 B5G6R5 (alpha 1), 258 B5G5R5A1; unsigned normalised
// channels read as c / (2^n - 1). The sampler answers floats.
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
