// GpuDepthStencil.h: the stand-in GPU's depth and stencil stage: the depth buffer a primitive
// draws into (resolved through its header), the tests and writes the colour-calculator record
// sets, and the per-pixel function the pixel dispatch calls with a covered pixel's depth.
// Private to Platform/GPU.
//
// The depth buffer. After the window depth header it is the attached drawable's depth plane,
// laid out as the drawable's format word says (depth code 1: 16-bit unsigned normalised; 2:
// 32-bit float; 3: 24-bit unsigned normalised in bits 23:0 with the stencil in bits 31:24).
// After the framebuffer depth header it is the header's kernel object from the command's
// offset (dword 2), with the command's pitch less one (dword 1 bits 16:0), format (dword 1
// bits 20:18: 0 a 32-bit float depth word and a word whose low byte is the stencil, 1 32-bit
// float, 2 24-bit with stencil as above, 5 16-bit), tiling (dword 1 bit 27 tiled, bit 26 the
// tile walk, 1 for Y: GpuSurfaceLayout.h) and size less one (dword 3 bits 31:19 height, 18:6
// width). A null depth buffer (type 7) passes every test and stores nothing.
//
// The tests, as the colour-calculator record's dwords 0-2 set them:
//   DW0 31 stencil test, 30:28 function, 27:25 fail op, 24:22 depth-fail op, 21:19 pass op,
//       18 stencil write, 15 double-sided, 14:12 back function, 11:9, 8:6, 5:3 back ops
//   DW1 31:24 reference, 23:16 test mask, 15:8 write mask, 7:0 back reference
//   DW2 31:24 back test mask, 23:16 back write mask, 15 depth test, 14:12 function, 11 write
// Functions: 0 always, 1 never, 2 less, 3 equal, 4 less or equal, 5 greater, 6 not equal,
// 7 greater or equal, each comparing the source (the reference, the pixel's depth) with the
// stored value: less passes when source < stored. The stencil compares (reference & test
// mask) with (stored & test mask). Operations: 0 keep, 1 zero, 2 replace (the reference),
// 3 increment and 4 decrement saturating at 255 and 0, 5 increment and 6 decrement wrapping,
// 7 invert; the result goes into the bits of the write mask, and only with stencil writes on.
// A pixel failing the stencil test takes the fail op, one passing it and failing the depth test
// the depth-fail op, one passing both the pass op and, with depth writes on, its depth. A
// buffer without stencil passes every stencil test and stores no stencil. The source depth is
// converted to the buffer's format before the compare (unsigned normalised: clamped to [0, 1],
// times 2^n - 1, rounded to nearest; NaN gives 0).
//
// Hierarchical-depth operations (windower record dword 5 bits 7, 8, 9). Family 7 can clear
// depth fast: the draw of a rectangle with the depth-buffer clear bit set leaves the clear
// value of the clear-parameters command (dword 0 bit 15 valid, dword 1 the value in the
// buffer's format) as the depth of every pixel the rectangle covers; the hardware records it
// in its hierarchical buffer and writes the depth buffer later, at a resolve. The GPU models
// that operation as the fill of the rectangle: each covered pixel's depth becomes the clear
// value at once (stencil tests and writes as usual), so the depth buffer is always resolved and
// the resolve draws (bit 8 depth-buffer resolve, bit 9 hierarchical-depth resolve) store
// nothing and pass no pixel.
#pragma once

#include <cstdint>
#include <string>

namespace PlatformGPU
{
enum class DepthFormat : uint8_t
{
    None, // no depth buffer
    D16,
    D24S8,
    D32F,
    D32FS8, // 64 bits: float depth, then the stencil in the low byte of the next word
};

struct DepthBufferSurface
{
    DepthFormat format = DepthFormat::None;
    uint8_t* bytes = nullptr; // pixel (0, 0)
    uint64_t size = 0;        // from bytes to the end of the memory
    uint32_t pitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t tiling = 0; // GpuSurfaceLayout.h
};
// Bytes a pixel of the format takes (0 for None).
uint32_t DepthFormatBytes(DepthFormat format);

struct StencilFace
{
    uint32_t function = 0;
    uint32_t failOp = 0;
    uint32_t depthFailOp = 0;
    uint32_t passOp = 0;
    uint32_t reference = 0;
    uint32_t testMask = 0;
    uint32_t writeMask = 0;
};

struct DepthStencilState
{
    bool depthTest = false;
    uint32_t depthFunction = 0;
    bool depthWrite = false;
    bool stencilTest = false;
    bool stencilWrite = false;
    bool doubleSided = false;
    StencilFace front;
    StencilFace back;
    bool depthClear = false;   // the hierarchical-depth clear: depth becomes clearValue
    bool depthResolve = false; // a resolve draw: nothing stored, nothing passes
    uint32_t clearValue = 0;   // in the buffer's format
    DepthBufferSurface buffer;
};

// The state of the colour-calculator record's dwords 0-2, the windower record's dword 5 and
// the clear-parameters command's two dwords over `buffer`. False, with the reason, for a
// depth-buffer clear without a valid clear value.
bool MakeDepthStencilState(const uint32_t* cc, uint32_t wmDw5, const uint32_t* clearParams,
                           const DepthBufferSurface& buffer, DepthStencilState& state,
                           std::string& error);

// The depth of (x, y) converted to the buffer's format: the bits a test compares.
uint32_t DepthBits(DepthFormat format, float depth);

// The per-pixel seam of the pixel dispatch. Tests pixel (x, y) with source depth `depth`
// (front- or back-facing) and stores the depth and stencil the tests leave; `pass` says
// whether the pixel goes on to the colour writes. False, with the reason, for a pixel outside
// the depth buffer (with one bound).
bool DepthStencilPixel(const DepthStencilState& state, uint32_t x, uint32_t y, float depth,
                       bool backFacing, bool& pass, std::string& error);

// The same for the channels of one dispatch: channel c (bit c of `mask`) is pixel (x[c],
// y[c]) with depth depth[c]; `passMask` gets the channels that pass.
bool DepthStencilTest(const DepthStencilState& state, const uint32_t* x, const uint32_t* y,
                      const float* depth, uint32_t mask, bool backFacing, uint32_t& passMask,
                      std::string& error);
} // namespace PlatformGPU
