// CompiledShaderRuns.h: small shaders of the shader IR compiled by the real compile chain (on
// family 7, vertex kernels also on families 4 and 6), their kernels run on the EU interpreter
// of their family as the hardware starts them, and the same shaders run on the shader IR
// evaluator, so that a test (or the stand-in GPU's tests) can compare the two.
//
//   gfxtest::compiled::STransformVertexShader vs;            // the shader and its constants
//   gfxtest::compiled::SVertexKernel k = CompileVertexKernel(vs.shader(), VertexKey());
//   gfxtest::compiled::SVertexRun run = RunVertexKernel(k, inputs);   // two vertices
//   run.outputs[v][reg] ... vs. EvaluateVertex(vs.shader(), inputs, v).Output(reg)
//
// The shaders:
// - the transform vertex shader: o0 = the 4 x 4 transform of v0 by the rows c0-c3 (one dp4 a
//   channel), o1 = (v1 x c4 + c5) x rsq(of that sum's w);
// - the textured pixel shader: o0 = exp2(saturate(v0 x c0 + sample(t0, s0, v1))), v0 a colour
//   and v1 a texture coordinate, both perspective; it compiles for 16-pixel dispatch;
// - the same with the multiply-add and saturate in a subroutine the main function calls,
//   which makes the compile choose 8-pixel dispatch.
//
// Payloads, as the kernels' getters describe them:
// - vertex kernel (two vertices a thread, one in each half of a register): r0 the thread
//   header; then the constant rows the program reads from its constant read offset on, one
//   register a row, row k + 1 holding constants 2k (dwords 0-3) and 2k + 1 (dwords 4-7) (row 0,
//   the point-width row, is never read by these shaders); then one register per declared input
//   in register order, vertex 0 in dwords 0-3 and vertex 1 in dwords 4-7. The URB writes carry
//   the entry's registers: the vertex header (two registers), on family 7 the 4D position (two
//   registers), then the declared outputs in register order, vertex 0 in dwords 0-3 of each.
// - pixel kernel: r0 the thread header; r1 the primitive's origin (x and y as floats in dwords 0
//   and 1), the upper-left pixels of the 2 x 2 subspans (dwords 2-5) and the pixel mask (dword
//   7); from the payload start register the constant rows (row k + 2 holding constants 2k and
//   2k + 1), then the setup data: the position register (the z plane in dwords 0-3, the 1/w
//   plane in dwords 4-7), then two registers per declared input (the x and y planes, then z
//   and w). A plane is (a, b, unused, c): a x dx + b x dy + c at the pixel, dx and dy the
//   distances of the pixel's upper-left corner from the origin.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/keys/SGen4VertexShaderKernelProgramCacheKey.h"
#include "Platform/GPU/EUInterpreter.h"
#include "support/shader/ShaderEvaluator.h"
#include "support/shader/ShaderIRBuilder.h"

namespace gfxtest
{
namespace compiled
{
// ----- the shaders -----

// The transform vertex shader with its inputs v0, v1, outputs o0 (position), o1 and
// constants c0-c5 declared.
struct STransformVertexShader
{
    STransformVertexShader();
    const GHAL3D::CVertexShader* shader() const { return built.shader; }
    ir::SBuiltVertexShader built;
};

// The textured pixel shader; `subroutine` moves the multiply-add into a called function.
struct STexturedPixelShader
{
    explicit STexturedPixelShader(bool subroutine);
    const GHAL3D::CPixelShader* shader() const { return built.shader; }
    ir::SBuiltPixelShader built;
};

// ----- compiled kernels -----

// A kernel as the cache entry would place it, with the facts its unit state reads.
struct SCompiledKernel
{
    unsigned int family = 7; // the render-core family it was compiled for
    bool ok = false;
    uint32_t result = 0;       // of Create
    std::vector<uint8_t> code; // the linked kernel, from its first instruction
    unsigned int instructions = 0;
    unsigned int compacted = 0; // instructions in their compacted (8-byte) form
    unsigned int constantReadOffset = 0;
    unsigned int constantReadLength = 0;
    unsigned int payloadStart = 0; // URB payload start register
    unsigned int urbReadLength = 0;
    unsigned int grfCount = 0;
    unsigned int width = 8; // pixel kernels: the dispatch width of `code`
    std::vector<unsigned int> resourceBindingTableIndexes; // resource i at entry i
};

// The vertex key of a draw without a geometry shader: the kernel writes the vertex header.
GHAL3D::SGen4VertexShaderKernelProgramCacheKey VertexKey();
// The pixel key with colour writes on.
GHAL3D::SGen4PixelShaderKernelProgramCacheKey PixelKey();

// CGen4VertexShaderKernelProgram::Create on family 4, 6 or 7, the program deleted after its
// kernel and facts are copied.
SCompiledKernel CompileVertexKernel(const GHAL3D::CVertexShader* shader,
                                    const GHAL3D::SGen4VertexShaderKernelProgramCacheKey& key,
                                    unsigned int family = 7);
// CGen4PixelShaderKernelProgram::Create on family 7: the kernel of the widest width compiled
// (`width` says which).
SCompiledKernel CompilePixelKernel(const GHAL3D::CPixelShader* shader,
                                   const GHAL3D::SGen4PixelShaderKernelProgramCacheKey& key);

// ----- runs -----

// What a vertex thread is given: each vertex's input registers and the constants.
struct SVertexInputs
{
    std::map<uint32_t, SEvalVec4> inputs[2];
    std::map<uint32_t, SEvalVec4> constants;
};

struct SVertexRun
{
    bool ok = false;
    std::string error;
    std::vector<SEUMessage> urbWrites;
    // The URB entry of each vertex, register by register (the writes' data at their offsets).
    std::vector<SEvalVec4> entry[2];
    // The declared outputs by register, found in the entry after the header.
    std::map<uint32_t, SEvalVec4> outputs[2];
};

// Runs the vertex kernel on the two vertices, on the interpreter of the kernel's family.
// `shader` names the declared inputs and outputs.
SVertexRun RunVertexKernel(const SCompiledKernel& kernel, const GHAL3D::CVertexShader* shader,
                           const SVertexInputs& inputs, bool trace = false);
// The evaluator's outputs for vertex v of the same inputs.
SEvalResult EvaluateVertex(const GHAL3D::CVertexShader* shader, const SVertexInputs& inputs,
                           unsigned int vertex);

// One plane of the setup data: a x dx + b x dy + c.
struct SPlane
{
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    // The value at distances (dx, dy) from the origin, in the order the kernel's line and mac
    // take: (a x dx + c) + b x dy.
    float At(float dx, float dy) const;
};

// A texture behind the pixel kernel's sampler: texels by integer coordinates.
struct STestTexture
{
    uint32_t width = 4;
    uint32_t height = 4;
    std::function<SEvalVec4(uint32_t x, uint32_t y)> texel;
    // The texel a point sample at (u, v) reads: floor(u x width), floor(v x height), clamped.
    SEvalVec4 At(float u, float v) const;
};

// What a pixel thread is given: the origin, the upper-left pixel of each subspan (2 for an
// 8-pixel thread, 4 for a 16-pixel one), the planes of each declared input (x, y, z, w), the
// 1/w plane, the constants and the texture behind resource 0.
struct SPixelInputs
{
    float originX = 0.0f;
    float originY = 0.0f;
    std::vector<std::array<uint32_t, 2>> subspans;
    std::map<uint32_t, std::array<SPlane, 4>> planes;
    SPlane inverseW = {0.0f, 0.0f, 1.0f};
    std::map<uint32_t, SEvalVec4> constants;
    STestTexture texture;

    // Pixel p of the thread: channel 4s + q is pixel q (upper-left, upper-right, lower-left,
    // lower-right) of subspan s.
    std::array<uint32_t, 2> Pixel(unsigned int p) const;
};

struct SPixelRun
{
    bool ok = false;
    std::string error;
    std::vector<SEUMessage> messages;
    std::vector<unsigned int> samplerBindingTableIndexes;
    // The colour of the render-target write that ends the thread, per pixel.
    std::vector<SEvalVec4> colour;
    bool lastRenderTarget = false; // message control bit 11
};

// Runs the pixel kernel on one dispatch of kernel.width pixels.
SPixelRun RunPixelKernel(const SCompiledKernel& kernel, const GHAL3D::CPixelShader* shader,
                         const SPixelInputs& inputs, bool trace = false);
// The evaluator's output for pixel p: each input is its planes at the pixel, the 1/w plane
// taken as 1 (so that the perspective correction leaves it), samples from the texture.
SEvalResult EvaluatePixel(const GHAL3D::CPixelShader* shader, const SPixelInputs& inputs,
                          unsigned int pixel);
} // namespace compiled
} // namespace gfxtest
