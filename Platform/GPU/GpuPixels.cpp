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
    // Written as a negated comparison so that NaN, which compares false with everything, takes
    // this branch together with zero and negative values.
    if (!(value > 0.0f))
    {
        return 0;
    }
    // The largest code of the width, 255 for 8 bits. A value of 0.5 gives 127.5, which lround
    // takes away from zero to 128; testing for 1.0 and above first keeps the product from
    // exceeding the field.
    const float max = static_cast<float>((1u << bits) - 1);
    return value >= 1.0f ? static_cast<uint32_t>(max)
                         : static_cast<uint32_t>(std::lround(value * max));
}

// Replaces the bits of `mask` in `old` by those of `value`.
uint32_t Merge(uint32_t old, uint32_t value, uint32_t mask)
{
    return (old & ~mask) | (value & mask);
}

// Bits of Surface::writeDisables. Blue is the lowest bit while colour arrays start with red, so
// the users below go through a table in red, green, blue, alpha order instead of shifting by the
// channel index.
constexpr uint32_t kDisableBlue = 1;
constexpr uint32_t kDisableGreen = 2;
constexpr uint32_t kDisableRed = 4;
constexpr uint32_t kDisableAlpha = 8;
} // namespace

// Converts a colour to the surface's pixel word without touching memory. The word holds every
// channel the format has, disabled ones included; written marks the bits a store may change, so a
// caller must merge with it and not write the word directly. A format not in the switch fails and
// leaves both outputs as they were.
bool PackPixel(const Surface& surface, const float rgba[4], uint32_t& word, uint32_t& written,
               std::string& error)
{
    // Per channel: its shift and width in the pixel word.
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
        // Blue sits in the lowest byte: opaque red {1, 0, 0, 1} packs to 0xFFFF0000, where the
        // R8G8B8A8 layout below gives 0xFF0000FF.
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
        // A width of zero means the format has no alpha; the loop below skips that channel, so its
        // shift is never used.
        layout = {{11, 5, 0, 0}, {5, 6, 5, 0}};
        break;
    case 258: // B5G5R5A1
    case 259:
        // With a one-bit alpha the rounding in Unorm acts as a threshold: 0.5 and above store 1,
        // less stores 0.
        layout = {{10, 5, 0, 15}, {5, 5, 5, 1}};
        break;
    default:
        error = "render-target writes to surface format " + std::to_string(surface.format) +
                " are not modelled";
        return false;
    }
    const uint32_t disables[4] = {kDisableRed, kDisableGreen, kDisableBlue, kDisableAlpha};
    word = 0;
    written = 0;
    for (uint32_t c = 0; c < 4; ++c)
    {
        if (layout.bits[c] == 0)
        {
            continue;
        }
        // For the green of B5G6R5 this is 63 << 5, or 0x7E0.
        const uint32_t mask = ((1u << layout.bits[c]) - 1) << layout.shift[c];
        word |= (Unorm(rgba[c], layout.bits[c]) << layout.shift[c]) & mask;
        written |= (surface.writeDisables & disables[c]) != 0 ? 0 : mask;
    }
    return true;
}

// Writes one pixel, leaving its write-disabled channels as they are in memory. The coordinates
// must lie inside the surface and its bytes must exist, because the address is formed from them
// directly.
bool StorePixel(const Surface& surface, uint32_t x, uint32_t y, const float rgba[4],
                std::string& error)
{
    // The byte column is computed in 64 bits, so a large x times the pixel size does not wrap
    // before the tiling is applied.
    uint8_t* pixel = surface.bytes + PixelOffset(surface.tiling, surface.pitch,
                                                 uint64_t(x) * surface.bytesPerPixel, y);
    // This format is four whole floats, too wide for the 32-bit word of PackPixel, so it is stored
    // here channel by channel with no clamping or rounding.
    if (surface.format == 0) // R32G32B32A32 float
    {
        const uint32_t disables[4] = {kDisableRed, kDisableGreen, kDisableBlue, kDisableAlpha};
        for (uint32_t c = 0; c < 4; ++c)
        {
            if ((surface.writeDisables & disables[c]) == 0)
            {
                std::memcpy(pixel + 4 * c, &rgba[c], 4);
            }
        }
        return true;
    }
    uint32_t value = 0;
    uint32_t written = 0;
    if (!PackPixel(surface, rgba, value, written, error))
    {
        return false;
    }
    uint32_t word = 0;
    // Only the pixel's own bytes are read and written back: a 16-bit format fills the low half of
    // the zeroed word, and its neighbour in memory is not disturbed.
    std::memcpy(&word, pixel, surface.bytesPerPixel);
    word = Merge(word, value, written);
    std::memcpy(pixel, &word, surface.bytesPerPixel);
    return true;
}

PixelStage::PixelStage(unsigned int family, const std::vector<Surface>& surfaces)
    : m_EU(family), m_Surfaces(surfaces)
{
}

// Runs the kernel over a rectangle with no depth test, stipple or extra payload. The upper edges
// x1 and y1 are exclusive, so an empty rectangle runs nothing and succeeds. The first failing
// block ends the walk, and what earlier blocks wrote stays.
bool PixelStage::Dispatch(const void* kernel, size_t bytes, unsigned int width,
                          const PixelRect& rect, std::string& error)
{
    if (width != 8 && width != 16)
    {
        error = "pixel dispatch of width " + std::to_string(width) + " is not modelled";
        return false;
    }
    PixelDispatch dispatch;
    dispatch.kernel = kernel;
    dispatch.bytes = bytes;
    dispatch.width = width;
    const uint32_t blockWidth = width / 4; // pixels: two per subspan, width / 4 subspans
    for (uint32_t y = rect.y0; y < rect.y1; y += 2)
    {
        // A block is two rows high and two pixels wide per subspan, so the step is 4 pixels at
        // width 8 and 8 pixels at width 16.
        for (uint32_t x = rect.x0; x < rect.x1; x += 2 * blockWidth)
        {
            PixelBlock block;
            block.x = x;
            block.y = y;
            for (uint32_t s = 0; s < width / 4; ++s)
            {
                for (uint32_t p = 0; p < 4; ++p)
                {
                    // Bits go subspan by subspan, each in the order top left, top right, bottom
                    // left, bottom right. A 3 by 1 rectangle at width 8 covers bits 0, 1 and 4,
                    // mask 0x13; the rest of the block hangs over the edge.
                    if (x + 2 * s + (p & 1) < rect.x1 && y + (p >> 1) < rect.y1)
                    {
                        block.mask |= 1u << (4 * s + p);
                    }
                }
            }
            if (!RunBlock(dispatch, block, error))
            {
                return false;
            }
        }
    }
    return true;
}

// Gathers the arguments into a PixelDispatch and hands over to the overload below; the fields not
// set here, such as the layout and late depth, keep their defaults.
bool PixelStage::DispatchShape(const void* kernel, size_t bytes, unsigned int width,
                               const RasterShape& shape, const PixelRect& clip,
                               const PixelPayload& payload, const DepthStencilState* depth,
                               bool backFacing, uint64_t& passed, std::string& error)
{
    PixelDispatch dispatch;
    dispatch.kernel = kernel;
    dispatch.bytes = bytes;
    dispatch.width = width;
    dispatch.payload = payload;
    dispatch.depth = depth;
    dispatch.backFacing = backFacing;
    return DispatchShape(dispatch, shape, clip, passed, error);
}

namespace
{
// The pixel of channel c of a block (the second pass's channels 16-31 continue its subspans).
uint32_t ChannelX(uint32_t blockX, uint32_t c)
{
    // Channel 22 is in subspan 5 and has its low bit clear, so it lies at blockX + 10; ChannelY
    // puts it on the lower row.
    return blockX + 2 * (c / 4) + (c & 1);
}
uint32_t ChannelY(uint32_t blockY, uint32_t c)
{
    return blockY + ((c >> 1) & 1);
}

uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Registers a depth value takes in each pass's payload: two at every width, as the driver's
// kernels lay their payload out (a SIMD8 pass fills the first, eight pixels, and leaves the
// second zero).
constexpr uint32_t kPayloadRegistersPerValue = 2;
} // namespace

// Takes each block of the shape through stipple, the early depth and stencil test, the sample
// count and then the kernel. With late depth the test and the count move into TestPixels, which
// runs when the kernel writes its colour. The count is added to passed, not assigned, so a caller
// can total several shapes.
bool PixelStage::DispatchShape(const PixelDispatch& dispatch, const RasterShape& shape,
                               const PixelRect& clip, uint64_t& passed, std::string& error)
{
    const unsigned int width = dispatch.width;
    if (width != 8 && width != 16 && width != 32)
    {
        error = "pixel dispatch of width " + std::to_string(width) + " is not modelled";
        return false;
    }
    // TestPixels adds to this across all blocks of the shape; it joins passed once, after the
    // loop.
    m_LatePassed = 0;
    // The pixels' depths go to the depth test and the payload only.
    const bool needsDepth = dispatch.depth != nullptr || dispatch.layout.sourceDepth;
    for (PixelBlock block : shape.Blocks(clip, width))
    {
        // Channels that are not covered keep depth 0, and that is also what the payload shows for
        // them.
        float z[32] = {};
        for (uint32_t c = 0; (needsDepth || dispatch.stipple) && c < width; ++c)
        {
            const uint32_t bit = 1u << c;
            if ((block.mask & bit) == 0)
            {
                continue;
            }
            const uint32_t x = ChannelX(block.x, c), y = ChannelY(block.y, c);
            // Stipple comes before the depth test, so a pixel it removes is neither tested nor
            // counted.
            if (dispatch.stipple && !dispatch.stipple(x, y))
            {
                block.mask &= ~bit;
                continue;
            }
            if (needsDepth)
            {
                z[c] = shape.Depth(x, y);
            }
        }
        // From here on the mask holds only the survivors. The test is skipped for a block that
        // stipple has emptied.
        if (dispatch.depth != nullptr && !dispatch.lateDepth && block.mask != 0)
        {
            uint32_t x[32], y[32];
            for (uint32_t c = 0; c < width; ++c)
            {
                x[c] = ChannelX(block.x, c);
                y[c] = ChannelY(block.y, c);
            }
            uint32_t pass = 0;
            if (!DepthStencilTest(*dispatch.depth, x, y, z, block.mask, dispatch.backFacing, pass,
                                  error))
            {
                return false;
            }
            block.mask = pass;
        }
        // With late depth and a kernel the count is left to TestPixels, since counting here as
        // well would count pixels twice. Without a kernel no colour write will come to do it, so
        // the mask is counted here.
        if (!dispatch.lateDepth || dispatch.kernel == nullptr)
        {
            passed += std::bitset<32>(block.mask).count();
        }
        // A pass without a kernel ends here after its test and count, and a block with no pixel
        // left starts no thread.
        if (dispatch.kernel == nullptr || block.mask == 0)
        {
            continue;
        }
        // RunBlock builds the source depth payload from this copy, and TestPixels falls back on it
        // when the kernel supplies no depth, so it must be in place before the thread starts.
        std::memcpy(m_Depth, z, sizeof(m_Depth));
        if (!RunBlock(dispatch, block, error))
        {
            return false;
        }
    }
    passed += m_LatePassed;
    return true;
}

// Runs one thread for one block: it sets the per-thread state, lays out the registers, loads the
// kernel and runs it to its end. The kernel's colour writes come back during the run through
// RenderTargetWrite, which relies on the state set here.
bool PixelStage::RunBlock(const PixelDispatch& dispatch, const PixelBlock& block,
                          std::string& error)
{
    const unsigned int width = dispatch.width;
    const PixelLayout& layout = dispatch.layout;
    const uint32_t passes = width == 32 ? 2 : 1;
    const uint32_t perValue = kPayloadRegistersPerValue;
    // Size of one pass's register group, its header included. At width 32 with source depth and
    // coverage it is 1 + 2 + 1 = 4, so two passes take r1 to r8 and the other payload may start at
    // r9 at the earliest.
    const uint32_t perPass = 1 + (layout.sourceDepth ? perValue : 0) + (layout.coverage ? 1 : 0) +
                             (layout.destinationDepth ? perValue : 0);
    const PixelPayload& payload = dispatch.payload;
    if (!payload.registers.empty() && payload.start < 1 + passes * perPass)
    {
        char text[128];
        std::snprintf(text, sizeof(text),
                      "the pixel unit's payload start r%u lies inside the windower's %u "
                      "registers",
                      payload.start, 1 + passes * perPass);
        error = text;
        return false;
    }
    // The block's state for RenderTargetWrite and TestPixels. The tested and passed sets start
    // empty for each thread because their bits are channels of this block.
    m_Dispatch = &dispatch;
    m_BlockX = block.x;
    m_BlockY = block.y;
    m_Mask = block.mask;
    m_Tested = 0;
    m_Passed = 0;
    m_EU.ResetRegisters();
    ResetScratch();
    m_EU.SetSharedFunctions(this);
    if (dispatch.kills)
    {
        // Sixteen live bits in r0.0. RenderTargetWrite masks its pixels with this dword of the
        // message, so a pixel whose bit is still set there is kept.
        m_EU.SetGRF<uint32_t>(0, 0, {0xFFFF});
    }
    uint32_t originBits[2];
    std::memcpy(originBits, payload.origin, sizeof(originBits));
    const uint32_t subspans = width / 4;
    for (uint32_t p = 0; p < passes; ++p)
    {
        const uint32_t r1 = 1 + p * perPass;
        uint32_t origins[4] = {};
        for (uint32_t s = 0; s < 4; ++s)
        {
            // Unused subspans repeat the last one.
            const uint32_t subspan = std::min(4 * p + s, subspans - 1);
            // Column in the low half, row in the high half: for a block at (8, 6) subspan 1 gives
            // 0x0006000A.
            origins[s] = (block.x + 2 * subspan) | block.y << 16;
        }
        // The last dword is the mask of the whole block in both passes, not just the pass's own
        // half; RenderTargetWrite shifts it to the channels a write carries.
        m_EU.SetGRF<uint32_t>(r1, 0,
                              {originBits[0], originBits[1], origins[0], origins[1], origins[2],
                               origins[3], 0, block.mask});
        uint32_t r = r1 + 1;
        if (layout.sourceDepth)
        {
            for (uint32_t k = 0; k < perValue; ++k, ++r)
            {
                std::vector<uint32_t> depths(8);
                for (uint32_t c = 0; c < 8; ++c)
                {
                    // At width 32 the second pass's second register takes the depths of channels
                    // 24 to 31.
                    depths[c] = FloatBits(m_Depth[16 * p + 8 * k + c]);
                }
                m_EU.SetGRF<uint32_t>(r, 0, depths);
            }
        }
        if (layout.coverage)
        {
            m_EU.SetGRF<uint32_t>(r++, 0, std::vector<uint32_t>(8, 0xFFFFFFFFu));
        }
    }
    if (!payload.registers.empty())
    {
        m_EU.SetGRF<uint32_t>(payload.start, 0, payload.registers);
    }
    // Every subspan with a covered pixel runs whole: its uncovered pixels run as helpers, so
    // that differences between neighbouring pixels (the sampler's level of detail) are there
    // for every pixel; r1.7 keeps the covered pixels for the writes.
    uint32_t subspansRun = 0;
    for (uint32_t s = 0; s < 8; ++s)
    {
        // One covered pixel switches on its whole group of four: mask 0x20 becomes 0xF0.
        subspansRun |= (block.mask >> (4 * s) & 0xF) != 0 ? 0xFu << (4 * s) : 0;
    }
    // The dispatch mask has 16 bits, so at width 32 channels c and c + 16 share one, and a subspan
    // runs in both passes if either needs it. The extra pixels write nothing, because r1.7 still
    // has their bits clear.
    m_EU.SetDispatchMask(static_cast<uint16_t>(subspansRun | subspansRun >> 16));
    if (!m_EU.Reload(dispatch.kernel, dispatch.bytes))
    {
        error = "the pixel kernel does not load: " + m_EU.Error();
        return false;
    }
    const gfxtest::EURunResult result = m_EU.Run();
    ++m_Threads;
    // The dispatch belongs to the caller and must not be used after the run; null also tells
    // RenderTargetWrite that a later message is not from a thread started here.
    m_Dispatch = nullptr;
    if (result != gfxtest::EU_RUN_END_OF_THREAD)
    {
        char where[64];
        std::snprintf(where, sizeof(where), "the pixel thread at (%u, %u)", block.x, block.y);
        error = ThreadFailure(where, result, m_EU);
        return false;
    }
    return true;
}

// Applies the alpha test and the late depth test to the given channels and records the survivors
// in m_Passed. The channels are numbered within the thread, while alpha and depth start at the
// channel named by first: with first 8, channel 11 reads alpha[3].
bool PixelStage::TestPixels(uint32_t channels, uint32_t first, const float* alpha,
                            const float* depth, std::string& error)
{
    const PixelDispatch& d = *m_Dispatch;
    for (uint32_t c = 0; c < 32; ++c)
    {
        const uint32_t bit = 1u << c;
        // A thread may write several targets, but a pixel is tested once, on the first write that
        // carries it. Later writes reuse the verdict, so its depth test and its count are not
        // repeated.
        if ((channels & bit) == 0 || (m_Tested & bit) != 0)
        {
            continue;
        }
        // Marked before the tests, so that a pixel that fails is not tried again by the next
        // write.
        m_Tested |= bit;
        // The alpha test goes first: a pixel it rejects never reaches the depth and stencil test.
        if (m_ColourCalculator != nullptr &&
            !AlphaTestPasses(*m_ColourCalculator, alpha[c - first]))
        {
            continue;
        }
        if (d.lateDepth && d.depth != nullptr)
        {
            // The kernel's own depth counts only if the dispatch declares it and the write carries
            // it; otherwise the shape's depth for the channel is used.
            const float z = d.computesDepth && depth != nullptr ? depth[c - first] : m_Depth[c];
            bool pass = false;
            if (!DepthStencilPixel(*d.depth, ChannelX(m_BlockX, c), ChannelY(m_BlockY, c), z,
                                   d.backFacing, pass, error))
            {
                return false;
            }
            if (!pass)
            {
                continue;
            }
        }
        // Early-tested pixels were already counted in DispatchShape, so only late ones are counted
        // here.
        if (d.lateDepth)
        {
            ++m_LatePassed;
        }
        m_Passed |= bit;
    }
    return true;
}

// Handles one colour write of a running thread. It checks the message against the layout, works
// out which of the thread's channels it carries, drops uncovered, killed and failed pixels, and
// blends the rest into the surface. Returning false fails the message with its reason in error.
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
    // A fault recorded on a surface is reported only when something writes to it, so a table may
    // hold bad entries that the kernel leaves alone.
    if (!surface.fault.empty() || !surface.targetFault.empty())
    {
        error = surface.fault.empty() ? surface.targetFault : surface.fault;
        return false;
    }
    // A write from a thread the stage did not dispatch (an interpreter its caller runs with the
    // stage as its shared functions) is one of a plain dispatch: the header's pixels, no
    // registers beyond the colour, no tests.
    static const PixelDispatch plain;
    if (m_Dispatch == nullptr)
    {
        // RunBlock has not prepared this state for such a thread, so all channels are opened and
        // the results of earlier writes are forgotten.
        m_Mask = ~0u;
        m_Passed = 0;
        m_Tested = 0;
    }
    const PixelDispatch& d = m_Dispatch != nullptr ? *m_Dispatch : plain;
    const PixelLayout& layout = d.layout;
    // As the colour reads below show, 0 is sixteen pixels, 1 sixteen pixels sharing a single
    // colour, 2 and 3 the low and high eight of a dual-source write, and 4 eight pixels.
    const uint32_t control = message.MessageControl & 7;
    const bool dual = control == 2 || control == 3;
    const uint32_t channels = control == 4 || dual ? 8 : 16;
    // The registers beyond the header and the colour, as the windower's layout has them.
    const uint32_t perValue = control == 0 || control == 1 ? 2 : 1;
    // A sixteen-pixel write with coverage and source depth carries 1 + 2 = 3.
    const uint32_t extra = (layout.writeCoverage ? 1 : 0) +
                           (layout.writeSourceDepth ? perValue : 0) +
                           (layout.writeDestinationDepth ? perValue : 0);
    // The offsets of colour and depth below follow from the layout, so a message of another length
    // would have its registers read as the wrong values.
    if (message.ExtraRegisters != extra)
    {
        error = "the write carries " + std::to_string(message.ExtraRegisters) +
                " registers beyond its header and colour where the pixel unit's records give " +
                std::to_string(extra);
        return false;
    }
    // Registers 0 and 1 are the header; coverage, when written, comes between it and the colour,
    // and the source depth follows the colour.
    const uint32_t colour = 2 + (layout.writeCoverage ? 1 : 0);
    const uint32_t sourceDepth = colour + gfxtest::RenderTargetDataRegisters(control);
    // The write's channels among the thread's: a 32-pixel thread's second pass carries the
    // subspans from its fifth on; a dual-source write of the high half the channels from 8.
    const uint32_t origin = message.Dword(1, 2);
    // The passes are told apart by the first subspan's origin: for a block at (16, 4) the second
    // pass starts at (24, 4), which is 0x00040018.
    const bool secondPass = d.width == 32 && origin == ((m_BlockX + 8) | m_BlockY << 16);
    const uint32_t half = control == 3 ? 8 : 0;
    // The write's first channel within the thread: 0, 8, 16 or 24. It indexes r1.7 and the tested
    // and passed sets, which span the whole thread.
    const uint32_t first = (secondPass ? 16 : 0) + half;
    const uint32_t all = (1u << channels) - 1;
    uint32_t mask = (message.Dword(1, 7) >> first) & all;
    if (d.kills)
    {
        // Unlike r1.7, this dword holds only the pass's own sixteen bits, so the shift is by the
        // half alone.
        mask &= (message.Dword(0, 0) >> half) & all;
    }
    float colours[16][4];
    float seconds[16][4]; // a dual-source write has 8 channels; sized as the colours are
    float alpha[16];
    float depth[16];
    for (uint32_t c = 0; c < channels; ++c)
    {
        for (uint32_t k = 0; k < 4; ++k)
        {
            // SIMD16 sends red, green, blue and alpha of pixels 0-7 in four registers, then
            // those of pixels 8-15 in four more; a dual-source write its first colour's four
            // registers, then its second's.
            const uint32_t word = control == 1   ? message.Dword(colour, k)
                                  : control == 0 ? message.Dword(colour + k + 4 * (c / 8), c % 8)
                                                 : message.Dword(colour + k, c);
            std::memcpy(&colours[c][k], &word, 4);
            if (dual)
            {
                const uint32_t second = message.Dword(colour + 4 + k, c);
                std::memcpy(&seconds[c][k], &second, 4);
            }
        }
        alpha[c] = colours[c][3];
        const uint32_t z = perValue == 2 ? message.Dword(sourceDepth + c / 8, c % 8)
                                         : message.Dword(sourceDepth, c);
        std::memcpy(&depth[c], &z, 4);
    }
    const bool alphaTest = m_ColourCalculator != nullptr && m_ColourCalculator->alphaTest;
    if (!alphaTest && !d.lateDepth)
    {
        // Accumulated, because the two halves of a dual-source write arrive as separate messages.
        m_Passed |= (mask << first) & m_Mask; // every pixel passes
    }
    else if (!TestPixels((mask << first) & m_Mask, first, alpha,
                         layout.writeSourceDepth ? depth : nullptr, error))
    {
        return false;
    }
    // Brings the verdicts back from thread numbering to the write's own, leaving only pixels that
    // may be stored.
    mask &= m_Passed >> first;
    for (uint32_t c = 0; c < channels; ++c)
    {
        if ((mask & (1u << c)) == 0)
        {
            continue;
        }
        // The pixel of the channel, from the pass's subspans in the header.
        const uint32_t pc = half + c;
        // The header's origins are those of its own pass, so the index is half + c and not first +
        // c. Channel 5 of a high-half write is pixel 13: the fourth origin, dword 5, one column to
        // the right on the upper row.
        const uint32_t at = message.Dword(1, 2 + pc / 4);
        const uint32_t x = (at & 0xFFFF) + (pc & 1);
        const uint32_t y = (at >> 16) + ((pc >> 1) & 1);
        // Checked before the bounds, so the null surface accepts any coordinates.
        if (surface.bytes == nullptr)
        {
            continue; // the null surface drops its writes
        }
        // One pixel outside fails the whole write; pixels stored before it remain.
        if (x >= surface.width || y >= surface.height)
        {
            char text[128];
            std::snprintf(text, sizeof(text), "pixel (%u, %u) lies outside the %u x %u surface", x,
                          y, surface.width, surface.height);
            error = text;
            return false;
        }
        if (!StoreBlendedPixel(m_ColourCalculator, surface, x, y, colours[c], error,
                               dual ? seconds[c] : nullptr))
        {
            return false;
        }
    }
    return true;
}
} // namespace PlatformGPU
