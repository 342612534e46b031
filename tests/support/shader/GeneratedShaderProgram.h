// GeneratedShaderProgram.h: the generated shader IR programs of the compile-time benchmark and
// of the kernel-bytes test, so that both compile the same programs.
//
//   Program p = GenerateShaderProgram(1000, true, 50);   // a 1,000-instruction pixel program
//
// The body is arithmetic over six temporaries, the two inputs and four constants; every
// `ifEvery` instructions an if/else of two instructions, and every 50 (off those) a sample
// (pixel programs) or a buffer load (vertex programs). A pixel program ends with one output
// write, a vertex program with two.
#pragma once

#include "support/shader/ShaderIRBuilder.h"

namespace gfxtest
{
namespace ir
{
Program GenerateShaderProgram(unsigned int count, bool pixel, unsigned int ifEvery);

// The declarations the generated programs take: inputs 0 and 1, output 0 (and output 1 for a
// vertex program), resource 0 (a 2D texture with sampler 0, or a buffer).
SPixelDecls GeneratedPixelDecls();
SVertexDecls GeneratedVertexDecls();
} // namespace ir
} // namespace gfxtest
