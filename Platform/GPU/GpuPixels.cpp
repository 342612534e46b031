// GpuPixels.cpp: the pixel stage: dispatch over a rectangle or a rasterised shape, render-target
// writes, and the store of a pixel in a surface's format.
#include "Platform/GPU/GpuPixels.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/GPU/GpuRaster.h"
#include "Platform/GPU/GpuSurfaceLayout.h"

namespace PlatformGPU
{
namespace
{
// Unsigned normalised value of `bits` bits, rounded to nearest; NaN stores 0.
uint32_t Unorm(float value, uint32_t bits)
{
    if (!(value > 0.0f))
    {
        return 0;
    }
    const float max = static_cast<float>((1u << bits) - 1);
    return value >= 1.0f ? static_cast<uint32_t>(max)
                         : static_cast<uint32_t>(std::lround(value * max));
}

// Replaces the bits of `mask` in `old` by those of `value`.
uint32_t Merge(uint32_t old, uint32_t value, uint32_t mask)
{
    return (old & ~mask) | (value & mask);
}

constexpr uint32_t kDisableBlue = 1;
constexpr uint32_t kDisableGreen = 2;
constexpr uint32_t kDisableRed = 4;
constexpr uint32_t kDisableAlpha = 8;
} // namespace

bool StorePixel(const Surface& surface, uint32_t x, uint32_t y, const float rgba[4],
                std::string& error)
{
    uint8_t* pixel = surface.bytes + PixelOffset(surface.tiling, surface.pitch,
                                                 uint64_t(x) * surface.bytesPerPixel, y);
    const uint32_t off = surface.writeDisables;
    // Per channel: its shift and width in the pixel word, and its disable bit.
    struct Layout
    {
        uint32_t shift[4]; // red, green, blue, alpha
        uint32_t bits[4];
    };
    Layout layout;
    switch (surface.format)
    {
    case 192: // B8G8R8A8
    case 193:
    case 233: // B8G8R8X8: the X byte is stored like alpha
    case 234:
        layout = {{16, 8, 0, 24}, {8, 8, 8, 8}};
        break;
    case 199: // R8G8B8A8
    case 200:
    case 235:
    case 236:
        layout = {{0, 8, 16, 24}, {8, 8, 8, 8}};
        break;
    case 256: // B5G6R5
    case 257:
        layout = {{11, 5, 0, 0}, {5, 6, 5, 0}};
        break;
    case 258: // B5G5R5A1
    case 259:
        layout = {{10, 5, 0, 15}, {5, 5, 5, 1}};
        break;
    case 0: // R32G32B32A32 float
    {
        const uint32_t disables[4] = {kDisableRed, kDisableGreen, kDisableBlue, kDisableAlpha};
        for (uint32_t c = 0; c < 4; ++c)
        {
            if ((off & disables[c]) == 0)
            {
                std::memcpy(pixel + 4 * c, &rgba[c], 4);
            }
        }
        return true;
    }
    default:
        error = "render-target writes to surface format " + std::to_string(surface.format) +
                " are not modelled";
        return false;
    }
    const uint32_t disables[4] = {kDisableRed, kDisableGreen, kDisableBlue, kDisableAlpha};
    uint32_t word = 0;
    std::memcpy(&word, pixel, surface.bytesPerPixel);
    for (uint32_t c = 0; c < 4; ++c)
    {
        if (layout.bits[c] == 0 || (off & disables[c]) != 0)
        {
            continue;
        }
        const uint32_t mask = ((1u << layout.bits[c]) - 1) << layout.shift[c];
        word = Merge(word, Unorm(rgba[c], layout.bits[c]) << layout.shift[c], mask);
    }
    std::memcpy(pixel, &word, surface.bytesPerPixel);
    return true;
}

PixelStage::PixelStage(unsigned int family, const std::vector<Surface>& surfaces)
    : m_EU(family), m_Surfaces(surfaces)
{
}

bool PixelStage::Dispatch(const void* kernel, size_t bytes, unsigned int width,
                          const PixelRect& rect, std::string& error)
{
    if (width != 8 && width != 16)
    {
        error = "pixel dispatch of width " + std::to_string(width) + " is not modelled";
        return false;
    }
    m_LoadedKernel = nullptr;
    const uint32_t blockWidth = width / 4; // pixels: two per subspan, width / 4 subspans
    for (uint32_t y = rect.y0; y < rect.y1; y += 2)
    {
        for (uint32_t x = rect.x0; x < rect.x1; x += 2 * blockWidth)
        {
            PixelBlock block;
            block.x = x;
            block.y = y;
            for (uint32_t s = 0; s < width / 4; ++s)
            {
                for (uint32_t p = 0; p < 4; ++p)
                {
                    if (x + 2 * s + (p & 1) < rect.x1 && y + (p >> 1) < rect.y1)
                    {
                        block.mask = static_cast<uint16_t>(block.mask | 1u << (4 * s + p));
                    }
                }
            }
            if (!RunBlock(kernel, bytes, width, block, PixelPayload(), error))
            {
                return false;
            }
        }
    }
    return true;
}

bool PixelStage::DispatchShape(const void* kernel, size_t bytes, unsigned int width,
                               const RasterShape& shape, const PixelRect& clip,
                               const PixelPayload& payload, const DepthStencilState* depth,
                               bool backFacing, uint64_t& passed, std::string& error)
{
    if (width != 8 && width != 16)
    {
        error = "pixel dispatch of width " + std::to_string(width) + " is not modelled";
        return false;
    }
    m_LoadedKernel = nullptr;
    for (PixelBlock block : shape.Blocks(clip, width))
    {
        if (depth != nullptr)
        {
            uint32_t x[16], y[16];
            float z[16];
            for (uint32_t c = 0; c < width; ++c)
            {
                x[c] = block.x + 2 * (c / 4) + (c & 1);
                y[c] = block.y + ((c >> 1) & 1);
                z[c] = (block.mask >> c & 1) != 0 ? shape.Depth(x[c], y[c]) : 0.0f;
            }
            uint32_t pass = 0;
            if (!DepthStencilTest(*depth, x, y, z, block.mask, backFacing, pass, error))
            {
                return false;
            }
            block.mask = static_cast<uint16_t>(pass);
        }
        passed += std::bitset<16>(block.mask).count();
        if (kernel != nullptr && block.mask != 0 &&
            !RunBlock(kernel, bytes, width, block, payload, error))
        {
            return false;
        }
    }
    return true;
}

bool PixelStage::RunBlock(const void* kernel, size_t bytes, unsigned int width,
                          const PixelBlock& block, const PixelPayload& payload, std::string& error)
{
    uint32_t origins[4] = {};
    const uint32_t subspans = width / 4;
    for (uint32_t s = 0; s < 4; ++s)
    {
        // Unused subspans repeat the last one.
        origins[s] = (block.x + 2 * std::min(s, subspans - 1)) | block.y << 16;
    }
    m_EU.ResetRegisters();
    ResetScratch();
    m_EU.SetSharedFunctions(this);
    uint32_t originBits[2];
    std::memcpy(originBits, payload.origin, sizeof(originBits));
    m_EU.SetGRF<uint32_t>(1, 0,
                          {originBits[0], originBits[1], origins[0], origins[1], origins[2],
                           origins[3], 0, block.mask});
    if (!payload.registers.empty())
    {
        m_EU.SetGRF<uint32_t>(payload.start, 0, payload.registers);
    }
    m_EU.SetDispatchMask(block.mask);
    const bool restarted = kernel == m_LoadedKernel && bytes == m_LoadedBytes && m_EU.Restart();
    if (!restarted)
    {
        m_LoadedKernel = nullptr;
        if (!m_EU.Load(kernel, bytes))
        {
            error = "the pixel kernel does not load: " + m_EU.Error();
            return false;
        }
        m_LoadedKernel = kernel;
        m_LoadedBytes = bytes;
    }
    const gfxtest::EURunResult result = m_EU.Run();
    ++m_Threads;
    if (result != gfxtest::EU_RUN_END_OF_THREAD)
    {
        char where[64];
        std::snprintf(where, sizeof(where), "the pixel thread at (%u, %u)", block.x, block.y);
        error = ThreadFailure(where, result, m_EU);
        return false;
    }
    return true;
}

bool PixelStage::RenderTargetWrite(const gfxtest::SEUMessage& message, std::string& error)
{
    if (!message.Header)
    {
        error = "render-target writes without a header are not modelled";
        return false;
    }
    if (message.BindingTableIndex >= m_Surfaces.size())
    {
        error = "binding-table index " + std::to_string(message.BindingTableIndex) +
                " is past the pixel unit's " + std::to_string(m_Surfaces.size()) + "-entry table";
        return false;
    }
    const Surface& surface = m_Surfaces[message.BindingTableIndex];
    if (!surface.fault.empty() || !surface.targetFault.empty())
    {
        error = surface.fault.empty() ? surface.targetFault : surface.fault;
        return false;
    }
    const uint32_t control = message.MessageControl & 7;
    const uint32_t channels = control == 4 ? 8 : 16;
    const uint32_t mask = message.Dword(1, 7) & 0xFFFF;
    for (uint32_t c = 0; c < channels; ++c)
    {
        if ((mask & (1u << c)) == 0)
        {
            continue;
        }
        const uint32_t origin = message.Dword(1, 2 + c / 4);
        const uint32_t x = (origin & 0xFFFF) + (c & 1);
        const uint32_t y = (origin >> 16) + ((c >> 1) & 1);
        float rgba[4];
        for (uint32_t k = 0; k < 4; ++k)
        {
            // Data registers from register 2, after the header. SIMD16 sends red, green, blue
            // and alpha of pixels 0-7 in four registers, then those of pixels 8-15 in four more.
            const uint32_t word = control == 1   ? message.Dword(2, k)
                                  : control == 4 ? message.Dword(2 + k, c)
                                                 : message.Dword(2 + k + 4 * (c / 8), c % 8);
            std::memcpy(&rgba[k], &word, 4);
        }
        if (surface.bytes == nullptr)
        {
            continue; // the null surface drops its writes
        }
        if (x >= surface.width || y >= surface.height)
        {
            char text[128];
            std::snprintf(text, sizeof(text), "pixel (%u, %u) lies outside the %u x %u surface", x,
                          y, surface.width, surface.height);
            error = text;
            return false;
        }
        if (!StoreBlendedPixel(m_ColourCalculator, surface, x, y, rgba, error))
        {
            return false;
        }
    }
    return true;
}
} // namespace PlatformGPU
