// GpuPixels.h: the stand-in GPU's pixel stage: the windower's dispatch of the pixel kernel
// over a rectangle of pixels, 8 or 16 pixels a thread, and the render-target writes of those
// threads stored into their surfaces in the surfaces' formats and tilings.
//
// Dispatch. The rectangle is covered by 2 x 2 subspans from its upper-left corner; a SIMD8
// thread takes two side by side (4 x 2 pixels), a SIMD16 thread four (8 x 2). The thread's r0
// is zero, r1.2-r1.5 hold the upper-left pixel of each subspan (x in bits 15:0, y in 31:16;
// unused subspans repeat the last one) and r1.7 bits 15:0 the mask of its pixels inside the
// rectangle, channel 4s + p for pixel p (upper-left, upper-right, lower-left, lower-right) of
// subspan s; the same mask is the thread's dispatch mask. A primitive's threads also get
// the windower's setup payload (PixelPayload): from the pixel unit's payload start register,
// the setup-data registers its record reads from the primitive's setup output entry. Every
// other register is zero.
//
// Depth. Before a block is dispatched, each covered pixel's depth (the plane of the
// primitive's vertex depths at the pixel centre) goes to the depth and stencil tests and
// writes (GpuDepthStencil.h) when a depth buffer is bound: a pixel that fails them leaves the
// block's mask, and a block without pixels is not dispatched. Without a depth buffer every
// covered pixel passes. The pixels that pass are counted (the depth count of the GPU).
//
// Render-target writes (EUInterpreter.h gives the message) need the header: its r1 copy says
// which pixel each channel is and which channels to write. The binding-table index names the
// surface; each written pixel must lie inside it. The colour is converted to the surface's
// format (unsigned normalised channels rounded to nearest after clamping to [0, 1]; a NaN
// stores 0), and a channel whose write the surface state disables keeps its bits. With the
// colour calculator's blending on (SetColourCalculator), the colour is first blended with the
// pixel already stored (GpuColourCalculator.h).
#pragma once

#include <cstdint>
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

// Stores one pixel's colour (red, green, blue, alpha) into a surface at (x, y) inside it;
// false with the reason for a format the GPU does not store.
bool StorePixel(const Surface& surface, uint32_t x, uint32_t y, const float rgba[4],
                std::string& error);

// The setup payload of a primitive's pixel threads: `registers` 32-byte registers from GRF
// `start` (none: no payload past r1), and the primitive's origin, the point the setup planes'
// constant terms belong to, which r1 dwords 0 and 1 carry as floats. The kernel interpolates
// at the pixel's offset from it, so the windower puts it half a pixel up and left of setup
// vertex 0: an integer pixel coordinate minus the origin is then the offset of the pixel's
// centre from the vertex.
struct PixelPayload
{
    uint32_t start = 0;
    std::vector<uint32_t> registers; // 8 dwords each
    float origin[2] = {0.0f, 0.0f};
};

struct PixelBlock;
class RasterShape;

class PixelStage : public UnitFunctions
{
public:
    // The pixel unit's surfaces by binding-table index; the kernel of the given width (8 or
    // 16) of core family `family`.
    PixelStage(unsigned int family, const std::vector<Surface>& surfaces);

    // Runs one thread per 8 or 16 pixels of the rectangle; false, with the reason, when a
    // thread fails or does not end.
    bool Dispatch(const void* kernel, size_t bytes, unsigned int width, const PixelRect& rect,
                  std::string& error);
    // Runs one thread per block of the shape's pixels inside `clip`, each with the payload,
    // after the depth and stencil tests of `depth` (null: no depth buffer, every pixel
    // passes) have tested the block's pixels, front- or back-facing as `backFacing` says;
    // `passed` gains the pixels that pass. A null kernel (no pixel threads) runs the tests and
    // writes alone.
    bool DispatchShape(const void* kernel, size_t bytes, unsigned int width,
                       const RasterShape& shape, const PixelRect& clip, const PixelPayload& payload,
                       const DepthStencilState* depth, bool backFacing, uint64_t& passed,
                       std::string& error);
    uint64_t Threads() const { return m_Threads; }
    // The colour calculator's blending of the render-target writes (null, the default: none);
    // the stage does not own it.
    void SetColourCalculator(const ColourCalculatorState* state) { m_ColourCalculator = state; }
    // The textures behind the threads' sampler messages (GpuSamplerState.h).
    void SetSampler(gfxtest::CEUSamplerFunction sampler) { m_EU.SetSampler(std::move(sampler)); }

    bool RenderTargetWrite(const gfxtest::SEUMessage& message, std::string& error) override;

private:
    bool RunBlock(const void* kernel, size_t bytes, unsigned int width, const PixelBlock& block,
                  const PixelPayload& payload, std::string& error);

    gfxtest::CEUInterpreter m_EU;
    // The kernel m_EU holds for the dispatch under way: its threads restart it rather than
    // copy and mark the image again (one image for every block of the dispatch).
    const void* m_LoadedKernel = nullptr;
    size_t m_LoadedBytes = 0;
    const std::vector<Surface>& m_Surfaces;
    const ColourCalculatorState* m_ColourCalculator = nullptr;
    uint64_t m_Threads = 0;
};
} // namespace PlatformGPU
