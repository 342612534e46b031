// SamplePrograms.h: host program streams made with the stand-in host's builder, for the host
// program's listing option, the listing tests and the listing fuzz target's seeds: the
// ten-line position-invariant vertex program, a fragment program with texturing, a swizzle
// and a branch, and shader programs with arrays, suffixes and nested flow control.
#pragma once

#include <cstdint>

#include "Platform/Host/PPStreamBuilder.h"

namespace gfxprograms
{
// An ARB vertex program: the position-invariant option, two temporaries, the vertex position,
// the first row of the modelview-projection matrix, the position output and DP4 res0.x, prm0,
// att0. Lists as ten lines.
PlatformHost::PPStreamBuilder TenLineExample();

// An ARB fragment program with a saturated MAD, a conditional move, a texture sample, an
// extended swizzle, a branch to a label and an address-register load.
PlatformHost::PPStreamBuilder FragmentExample();

// A vertex shader: a temporary array, a parameter array with a literal, relative addressing,
// an IF inside a LOOP, and `instructions` moves between them (at least 4 instructions in all).
PlatformHost::PPStreamBuilder ShaderExample(uint32_t instructions = 8);

// The host program's frame: a vertex program passing the vertex position and primary colour
// through (MOV result.position, vertex.position; MOV result.color, vertex.color) and a fragment
// program writing the interpolated colour (MOV result.color, fragment.color).
PlatformHost::PPStreamBuilder PassThroughVertexProgram();
PlatformHost::PPStreamBuilder ColourFragmentProgram();

// A textured frame: a vertex program passing the position and texture coordinate 0 through
// (MOV result.position, vertex.position; MOV result.texcoord[0], vertex.texcoord[0]) and a
// fragment program writing what the texture of `unit` holds at the interpolated coordinate
// (TEX result.color, fragment.texcoord[0], texture[unit], target); `target` is the host's target
// index of the texture (3 2D, 1 3D, 0 the cube map).
PlatformHost::PPStreamBuilder TexturedVertexProgram();
PlatformHost::PPStreamBuilder TextureFragmentProgram(uint8_t unit = 0, uint8_t target = 3);

// One sample by number, with its GL target, for the programs that walk them all; false past
// the last.
bool SampleProgram(uint32_t n, PlatformHost::PPStreamBuilder& builder, uint16_t& target,
                   const char*& name);
} // namespace gfxprograms
