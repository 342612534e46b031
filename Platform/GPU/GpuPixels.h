// GpuPixels.h: the stand-in GPU's pixel stage: the windower's dispatch of the pixel kernel
// over a rectangle of pixels or a rasterised shape, 8, 16 or 32 pixels a thread, and the
// render-target writes of those threads: the alpha test, the depth and stencil tests that run
// after the kernel, and the colour stored into the surfaces in their formats and tilings.
//
// Dispatch. Pixels are covered by 2 x 2 subspans from the upper-left corner; a SIMD8 thread
// takes two side by side (4 x 2 pixels), a SIMD16 thread four (8 x 2), a 32-pixel thread eight
// (16 x 2) in two passes of four. Channel 4s + p is pixel p (upper-left, upper-right,
// lower-left, lower-right) of subspan s. The thread's payload, from r0:
//   - r0: zero, but for a kernel that kills pixels its dword 0 bits 15:0, the kill mask, all
//     set: the kernel clears the bits of the pixels it discards (a 32-pixel thread's second
//     pass keeps its own copy of the word);
//   - for each pass (one, two for 32 pixels), in this order: its r1, whose dwords 0 and 1 are
//     the primitive's origin (PixelPayload), dwords 2-5 the upper-left pixel of the pass's four
//     subspans (x in bits 15:0, y in 31:16; unused subspans repeat the last one) and dword 7
//     the mask of the thread's pixels inside the shape (bits 31:16 those of the second pass of
//     a 32-pixel thread); then, as the windower's layout (PixelLayout) has them, the pixels'
//     source depths (floats, eight a register; two registers at every width, as the driver's
//     kernels lay out their payload: SIMD8 leaves the second zero), the coverage register
//     (antialiased-line coverage, all of it set: a byte of 255 for every pixel) and two
//     registers of destination depth (zero: the stage reads the depth buffer itself);
//   - from the pixel unit's payload start register, the setup data (PixelPayload.registers);
//     it may not overlap what comes before it.
// Every other register is zero. The dispatch mask holds every pixel of each subspan that has a
// pixel of the thread's mask: the others run as helpers, whose values give the covered pixels
// their differences to neighbours (the sampler's level of detail), and are never written, as
// the writes keep to r1.7 (a 32-pixel thread's two passes run on the union of their masks: the
// writes keep each pass to its own pixels).
//
// Coverage and depth. A pixel the shape covers and the stipple keeps (PixelDispatch) is
// dispatched. Its depth is the plane of the primitive's vertex depths at the pixel centre.
// Without late depth, before a block is dispatched each pixel's depth goes to the depth and
// stencil tests and writes (GpuDepthStencil.h) when a depth buffer is bound: a pixel that
// fails them leaves the block's mask, and a block without pixels is not dispatched. With late
// depth (a kernel that kills pixels or computes depth, or an alpha test, which must all come
// before the depth and stencil writes) every covered pixel is dispatched and the tests run at
// the thread's first render-target write of each pixel, after the kill mask and the alpha test,
// with the kernel's own depth when it computes depth (the write's source depth) and the
// pixel's depth otherwise. Without a depth buffer every pixel passes the tests. The pixels that
// pass are counted (the depth count of the GPU).
//
// Render-target writes (EUInterpreter.h gives the message) need the header: its r1 copy says
// which pixel each channel is and which channels to write, with the kill mask of its r0 copy
// for a kernel that kills; a 32-pixel thread's writes of its second pass carry that pass's
// subspans. Between the header and the colour the write carries the coverage register when the
// layout says so, after the colour the source depth and the destination depth: the stage reads
// the source depth of a kernel that computes depth and ignores the rest (the stored stencil
// and depth are its own, and antialiased lines are drawn with full coverage: their coverage
// rule is not modelled). The binding-table index names the surface; each written pixel must
// lie inside it. A pixel's alpha test and depth and stencil tests are decided at its first
// write of the thread, with that write's alpha (the first render target's, as the writes come
// in order), and hold for its later writes. The colour is converted to the surface's format
// (unsigned normalised channels rounded to nearest after clamping to [0, 1]; a NaN stores 0),
// and a channel whose write the surface state disables keeps its bits. With the colour
// calculator (SetColourCalculator) the colour is first blended with the pixel already stored,
// or combined with it by the logic op (GpuColourCalculator.h); a dual-source write's second
// colour is the blend's second source.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/GPU/EUInterpreter.h"
#include "Platform/GPU/GpuColourCalculator.h"
#include "Platform/GPU/GpuDepthStencil.h"
#include "Platform/GPU/GpuMachine.h"
#include "Platform/GPU/GpuUrb.h"

namespace PlatformGPU
{
// A rectangle of pixels, right and bottom edges excluded.
struct PixelRect
{
    uint32_t x0 = 0;
    uint32_t y0 = 0;
    uint32_t x1 = 0;
    uint32_t y1 = 0;
};

// The colour in an unsigned normalised surface format's pixel word, and the word's bits that
// the surface's write disables leave writable; false with the reason for another format.
bool PackPixel(const Surface& surface, const float rgba[4], uint32_t& word, uint32_t& written,
               std::string& error);
// Stores one pixel's colour (red, green, blue, alpha) into a surface at (x, y) inside it;
// false with the reason for a format the GPU does not store.
bool StorePixel(const Surface& surface, uint32_t x, uint32_t y, const float rgba[4],
                std::string& error);

// The setup payload of a primitive's pixel threads: `registers` 32-byte registers from GRF
// `start` (none: no payload past the windower's own registers), and the primitive's origin,
// the point the setup planes' constant terms belong to, which r1 dwords 0 and 1 carry as
// floats. The kernel interpolates at the pixel's offset from it, so the windower puts it half
// a pixel up and left of setup vertex 0: an integer pixel coordinate minus the origin is then
// the offset of the pixel's centre from the vertex.
struct PixelPayload
{
    uint32_t start = 0;
    std::vector<uint32_t> registers; // 8 dwords each
    float origin[2] = {0.0f, 0.0f};
};

// The windower's registers after each pass's r1 in the payload, and those of the
// render-target writes beyond the header and the colour (see above).
struct PixelLayout
{
    bool sourceDepth = false;
    bool coverage = false;
    bool destinationDepth = false;
    bool writeCoverage = false; // between the header and the colour
    bool writeSourceDepth = false;
    bool writeDestinationDepth = false;
};

// One dispatch of a primitive's pixels, as the pixel unit's records decide it.
struct PixelDispatch
{
    const void* kernel = nullptr; // null: no pixel threads, the tests and writes alone
    size_t bytes = 0;
    unsigned int width = 16; // pixels a thread: 8, 16 or 32
    PixelPayload payload;
    PixelLayout layout;
    const DepthStencilState* depth = nullptr; // null: no depth buffer, every pixel passes
    bool backFacing = false;
    bool lateDepth = false;     // the depth and stencil tests run at the writes
    bool kills = false;         // the writes keep only the pixels of the header's kill mask
    bool computesDepth = false; // a write's source depth is its pixels' depth
    // Whether the stipples keep pixel (x, y); empty: every pixel.
    std::function<bool(uint32_t x, uint32_t y)> stipple;
};

struct PixelBlock;
class RasterShape;

class PixelStage : public UnitFunctions
{
public:
    // The pixel unit's surfaces by binding-table index (the stage reads them at each write); the
    // kernels of core family `family`.
    PixelStage(unsigned int family, const std::vector<Surface>& surfaces);

    // Runs one thread per 8 or 16 pixels of the rectangle; false, with the reason, when a
    // thread fails or does not end.
    bool Dispatch(const void* kernel, size_t bytes, unsigned int width, const PixelRect& rect,
                  std::string& error);
    // Runs one thread per block of the shape's pixels inside `clip` as `dispatch` says; `passed`
    // gains the pixels that pass the depth and stencil tests.
    bool DispatchShape(const PixelDispatch& dispatch, const RasterShape& shape,
                       const PixelRect& clip, uint64_t& passed, std::string& error);
    // The same with early depth and nothing but the payload and the depth buffer given.
    bool DispatchShape(const void* kernel, size_t bytes, unsigned int width,
                       const RasterShape& shape, const PixelRect& clip, const PixelPayload& payload,
                       const DepthStencilState* depth, bool backFacing, uint64_t& passed,
                       std::string& error);
    uint64_t Threads() const { return m_Threads; }
    // The colour calculator's alpha test, blending and logic op of the render-target writes
    // (null, the default: none); the stage does not own it.
    void SetColourCalculator(const ColourCalculatorState* state) { m_ColourCalculator = state; }
    // The textures behind the threads' sampler messages (GpuSamplerState.h).
    void SetSampler(gfxtest::CEUSamplerFunction sampler) { m_EU.SetSampler(std::move(sampler)); }

    bool RenderTargetWrite(const gfxtest::SEUMessage& message, std::string& error) override;

private:
    bool RunBlock(const PixelDispatch& dispatch, const PixelBlock& block, std::string& error);
    // The alpha test and the late depth and stencil tests of the write's untested pixels
    // (channel bits of the thread), with `alpha` and `depth` by the write's channel; the
    // pixels that pass join m_Passed.
    bool TestPixels(uint32_t channels, uint32_t first, const float* alpha, const float* depth,
                    std::string& error);

    // Its threads restart the kernel it holds rather than copy and mark the image again (one
    // image for every block of every dispatch of that kernel).
    gfxtest::CEUInterpreter m_EU;
    const std::vector<Surface>& m_Surfaces;
    const ColourCalculatorState* m_ColourCalculator = nullptr;
    uint64_t m_Threads = 0;

    // The thread being run: its dispatch, its pixels, and which of them the writes have tested
    // and found passing.
    const PixelDispatch* m_Dispatch = nullptr;
    uint32_t m_BlockX = 0;
    uint32_t m_BlockY = 0;
    uint32_t m_Mask = 0;
    float m_Depth[32] = {};
    uint32_t m_Tested = 0;
    uint32_t m_Passed = 0;
    uint64_t m_LatePassed = 0;
};
} // namespace PlatformGPU
