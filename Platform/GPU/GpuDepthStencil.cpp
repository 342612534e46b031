// GpuDepthStencil.cpp: the depth and stencil tests and writes of one pixel, the state they
// read from the records, and the machine's resolution of the depth buffer a primitive uses.
#include "Platform/GPU/GpuDepthStencil.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/GPU/GpuCompare.h"
#include "Platform/GPU/GpuMachine.h"
#include "Platform/GPU/GpuSurfaceLayout.h"
#include "Platform/Kernel/PatchTokens.h"

namespace PlatformGPU
{
namespace
{
// Decodes hardware state words into a DepthStencilState, then runs the stencil and depth tests of
// single pixels against memory through that state. Machine::DepthBuffer resolves the depth command
// to a DepthBufferSurface, and Machine::ReadDepthStencil combines that surface with the unit
// records and clear parameters through MakeDepthStencilState. DepthStencilTest walks a dispatch's
// channels and hands each selected one to DepthStencilPixel, which reads and writes the stored
// bits through a Texel. The surface therefore has to be resolved before the state is built, and
// the state built before pixels are tested. The state holds its own copy of the surface, so a
// later depth command takes effect only when the state is built again.
uint32_t Field(uint32_t word, uint32_t high, uint32_t low)
{
    // The field must be narrower than 32 bits, since a shift by 32 is undefined; the widest one
    // read here has 8. With high 14 and low 12 the mask is 7.
    return (word >> low) & ((1u << (high - low + 1)) - 1);
}

uint32_t Unorm(float value, uint32_t bits)
{
    const uint32_t max = (1u << bits) - 1;
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // takes this branch too.
    if (!(value > 0.0f))
    {
        return 0; // negative and NaN
    }
    // Also catches infinity, which must not reach the integer cast below.
    if (value >= 1.0f)
    {
        return max;
    }
    // The product is taken in double because a float's 24-bit significand cannot hold a 24-bit
    // result plus the half used for rounding. For 16 bits, 0.5 gives 32767.5 + 0.5 = 32768.
    return static_cast<uint32_t>(static_cast<double>(value) * max + 0.5);
}

// With an 8-bit stored value and reference, every result stays within 8 bits, as Texel::SetStencil
// needs. The op comes from a 3-bit field, so the default case is reached only by 7.
uint32_t StencilOp(uint32_t op, uint32_t stored, uint32_t reference)
{
    switch (op)
    {
    case 0:
        return stored;
    case 1:
        return 0;
    case 2:
        return reference;
    case 3:
        return stored == 255 ? 255 : stored + 1;
    case 4:
        return stored == 0 ? 0 : stored - 1;
    case 5:
        return (stored + 1) & 0xFF;
    case 6:
        // For a stored 0 the unsigned subtraction gives 0xFFFFFFFF, which the mask turns into 255.
        return (stored - 1) & 0xFF;
    default:
        return ~stored & 0xFF;
    }
}

bool HasStencil(DepthFormat format)
{
    return format == DepthFormat::D24S8 || format == DepthFormat::D32FS8;
}

// The stored depth bits and stencil of a pixel, and their store.
struct Texel
{
    uint8_t* bytes;
    DepthFormat format;

    uint32_t Depth() const
    {
        uint32_t word = 0;
        if (format == DepthFormat::D16)
        {
            uint16_t half = 0;
            std::memcpy(&half, bytes, 2);
            return half;
        }
        std::memcpy(&word, bytes, 4);
        return format == DepthFormat::D24S8 ? word & 0xFFFFFF : word;
    }
    // Meaningful only for formats HasStencil accepts. On D16 or D32F it would return depth bits,
    // or bytes of the next pixel, as stencil.
    uint32_t Stencil() const
    {
        uint32_t word = 0;
        std::memcpy(&word, bytes + (format == DepthFormat::D32FS8 ? 4 : 0), 4);
        return format == DepthFormat::D24S8 ? word >> 24 : word & 0xFF;
    }
    void SetDepth(uint32_t bits)
    {
        if (format == DepthFormat::D16)
        {
            const uint16_t half = static_cast<uint16_t>(bits);
            std::memcpy(bytes, &half, 2);
            return;
        }
        if (format == DepthFormat::D24S8)
        {
            // Depth and stencil share this word, so the current stencil is read back and merged
            // in. That lets SetStencil and SetDepth run in either order without losing each
            // other's result.
            bits = (Stencil() << 24) | (bits & 0xFFFFFF);
        }
        std::memcpy(bytes, &bits, 4);
    }
    // The value must fit in 8 bits, because the D32FS8 case merges it unmasked. The other 24 bits
    // of the word are kept: the depth in D24S8, the unused bits in D32FS8.
    void SetStencil(uint32_t value)
    {
        uint32_t word = 0;
        uint8_t* at = bytes + (format == DepthFormat::D32FS8 ? 4 : 0);
        std::memcpy(&word, at, 4);
        word = format == DepthFormat::D24S8 ? (word & 0xFFFFFF) | (value << 24)
                                            : (word & ~0xFFu) | value;
        std::memcpy(at, &word, 4);
    }
};

bool DepthPasses(DepthFormat format, uint32_t function, uint32_t source, uint32_t stored)
{
    // Float bits have to be compared as floats: as unsigned integers, -1.0 (0xBF800000) would rank
    // above 1.0 (0x3F800000).
    if (format == DepthFormat::D32F || format == DepthFormat::D32FS8)
    {
        float s = 0;
        float d = 0;
        std::memcpy(&s, &source, 4);
        std::memcpy(&d, &stored, 4);
        return CompareHolds(function, s, d);
    }
    return CompareHolds(function, source, stored);
}
} // namespace

uint32_t DepthFormatBytes(DepthFormat format)
{
    switch (format)
    {
    case DepthFormat::D16:
        return 2;
    case DepthFormat::D24S8:
    case DepthFormat::D32F:
        return 4;
    case DepthFormat::D32FS8:
        return 8;
    default:
        return 0;
    }
}

uint32_t DepthBits(DepthFormat format, float depth)
{
    switch (format)
    {
    case DepthFormat::D16:
        return Unorm(depth, 16);
    case DepthFormat::D24S8:
        return Unorm(depth, 24);
    // Float formats keep the exact bits, with no clamp to [0, 1], unlike the normalised formats
    // above.
    case DepthFormat::D32F:
    case DepthFormat::D32FS8:
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &depth, 4);
        return bits;
    }
    default:
        return 0;
    }
}

bool MakeDepthStencilState(const uint32_t* cc, uint32_t wmDw5, const uint32_t* clearParams,
                           const DepthBufferSurface& buffer, DepthStencilState& state,
                           std::string& error)
{
    // Starts from defaults so nothing survives from the previous primitive. On a false return the
    // state is already partly filled and must not be used for drawing.
    state = DepthStencilState();
    state.buffer = buffer;
    state.stencilTest = Field(cc[0], 31, 31) != 0;
    state.stencilWrite = Field(cc[0], 18, 18) != 0;
    state.doubleSided = Field(cc[0], 15, 15) != 0;
    state.front.function = Field(cc[0], 30, 28);
    state.front.failOp = Field(cc[0], 27, 25);
    state.front.depthFailOp = Field(cc[0], 24, 22);
    state.front.passOp = Field(cc[0], 21, 19);
    state.front.reference = Field(cc[1], 31, 24);
    state.front.testMask = Field(cc[1], 23, 16);
    state.front.writeMask = Field(cc[1], 15, 8);
    state.back.function = Field(cc[0], 14, 12);
    state.back.failOp = Field(cc[0], 11, 9);
    state.back.depthFailOp = Field(cc[0], 8, 6);
    state.back.passOp = Field(cc[0], 5, 3);
    state.back.reference = Field(cc[1], 7, 0);
    state.back.testMask = Field(cc[2], 31, 24);
    state.back.writeMask = Field(cc[2], 23, 16);
    // For example, a cc[2] whose low half is 0xC800 turns the depth test on, selects function 4
    // and turns depth writes on.
    state.depthTest = Field(cc[2], 15, 15) != 0;
    state.depthFunction = Field(cc[2], 14, 12);
    state.depthWrite = Field(cc[2], 11, 11) != 0;
    state.depthClear = Field(wmDw5, 7, 7) != 0;
    // Either of the two resolve bits is enough to make the draw a resolve.
    state.depthResolve = Field(wmDw5, 9, 8) != 0;
    // Without a depth buffer the clear value is not needed, as DepthStencilPixel returns before
    // using it, so a missing one is no error then.
    if (state.depthClear && buffer.format != DepthFormat::None)
    {
        if (Field(clearParams[0], 15, 15) == 0)
        {
            error = "a depth-buffer clear without a valid clear value (clear parameters dword 0 "
                    "bit 15)";
            return false;
        }
        state.clearValue = clearParams[1];
    }
    return true;
}

bool DepthStencilPixel(const DepthStencilState& state, uint32_t x, uint32_t y, float depth,
                       bool backFacing, bool& pass, std::string& error)
{
    const DepthBufferSurface& buffer = state.buffer;
    pass = false;
    if (buffer.format == DepthFormat::None)
    {
        pass = !state.depthResolve;
        return true;
    }
    const uint32_t bytesPerPixel = DepthFormatBytes(buffer.format);
    // Checked before the address is formed, so no pointer outside the surface's rows and columns
    // is made. It also precedes the resolve exit, so a resolve draw still fails on a pixel outside
    // the buffer.
    if (x >= buffer.width || y >= buffer.height)
    {
        char text[128];
        std::snprintf(text, sizeof(text), "pixel (%u, %u) lies outside the %u x %u depth buffer", x,
                      y, buffer.width, buffer.height);
        error = text;
        return false;
    }
    if (state.depthResolve)
    {
        return true; // the depth buffer is always resolved: nothing to store
    }
    Texel texel{buffer.bytes +
                    PixelOffset(buffer.tiling, buffer.pitch, uint64_t(x) * bytesPerPixel, y),
                buffer.format};
    // Back-facing pixels use the front settings unless the state is double-sided.
    const StencilFace& face = backFacing && state.doubleSided ? state.back : state.front;
    const bool stencil = state.stencilTest && HasStencil(buffer.format);
    // Read once, before any write, so the test, the operation and the write mask all work from the
    // same old value.
    const uint32_t stored = stencil ? texel.Stencil() : 0;
    // Assumes both tests pass; a failing test below replaces the op. A stencil failure skips the
    // depth test, so its fail op cannot be overwritten by the depth-fail op.
    uint32_t op = face.passOp;
    bool passes = true;
    if (stencil &&
        !CompareHolds(face.function, face.reference & face.testMask, stored & face.testMask))
    {
        op = face.failOp;
        passes = false;
    }
    // The clear value is already in the buffer's format and must not be converted again.
    const uint32_t source = state.depthClear ? state.clearValue : DepthBits(buffer.format, depth);
    if (passes && state.depthTest && !state.depthClear &&
        !DepthPasses(buffer.format, state.depthFunction, source, texel.Depth()))
    {
        op = face.depthFailOp;
        passes = false;
    }
    // Runs for failing pixels too, since the fail and depth-fail ops also update the stencil.
    if (stencil && state.stencilWrite)
    {
        const uint32_t value = StencilOp(op, stored, face.reference);
        // Bits outside the write mask keep their old value: stored 0xA5, result 0x3C and mask 0x0F
        // give 0xA0 | 0x0C = 0xAC.
        texel.SetStencil((stored & ~face.writeMask) | (value & face.writeMask));
    }
    // A clear writes depth even with depth writes off, but a pixel that failed the stencil test
    // keeps its old depth.
    if (passes && (state.depthWrite || state.depthClear))
    {
        texel.SetDepth(source);
    }
    pass = passes;
    return true;
}

bool DepthStencilTest(const DepthStencilState& state, const uint32_t* x, const uint32_t* y,
                      const float* depth, uint32_t mask, bool backFacing, uint32_t& passMask,
                      std::string& error)
{
    passMask = 0;
    // The bound on c is tested first because shifting a 32-bit mask by 32 is undefined. The loop
    // stops once no set bits remain: mask 0b1010 visits channels 0 to 3 and tests 1 and 3.
    for (uint32_t c = 0; c < 32 && (mask >> c) != 0; ++c)
    {
        if ((mask >> c & 1) == 0)
        {
            continue;
        }
        bool pass = false;
        // Channels run in ascending order, so if two name the same pixel the later one tests
        // against what the earlier one stored. On an error, the stores of earlier channels remain.
        if (!DepthStencilPixel(state, x[c], y[c], depth[c], backFacing, pass, error))
        {
            return false;
        }
        passMask |= pass ? 1u << c : 0;
    }
    return true;
}
} // namespace PlatformGPU

namespace PlatformGPU
{
namespace
{
// Depth-buffer dword 1, bits 31:29: the surface type; 7 is the null surface (no depth buffer).
constexpr uint32_t kNullSurfaceType = 7;

// The depth format of a drawable's depth code and of the command's format field.
DepthFormat FromDepthCode(uint32_t code)
{
    return code == 1   ? DepthFormat::D16
           : code == 2 ? DepthFormat::D32F
           : code == 3 ? DepthFormat::D24S8
                       : DepthFormat::None;
}
// The numbering differs from FromDepthCode: 2 is D24S8 here but D32F there, and 0 is a real format
// here but None there.
DepthFormat FromCommandFormat(uint32_t format)
{
    return format == 0   ? DepthFormat::D32FS8
           : format == 1 ? DepthFormat::D32F
           : format == 2 ? DepthFormat::D24S8
           : format == 5 ? DepthFormat::D16
                         : DepthFormat::None;
}
} // namespace

bool Machine::DepthBuffer(const Command& c)
{
    for (uint32_t i = 0; i < 6; ++i)
    {
        // Dwords a short command does not carry become zero, so neither old values nor reads past
        // the command get in.
        m_State.depthBuffer[i] = i < c.dwords ? c.dw[i] : 0;
    }
    const uint32_t* dw = m_State.depthBuffer;
    m_State.depthSet = true;
    m_State.depthPlane = Range();
    // Cleared before any resolution, so an early return or a null buffer leaves the format None
    // instead of the previous surface.
    m_State.depthSurface = DepthBufferSurface();
    DepthBufferSurface& surface = m_State.depthSurface;
    const uint32_t type = dw[1] >> 29;
    const PlatformKernel::SubmittedToken* token = c.announced;
    if (token != nullptr && token->type == kGfxTokenDepthWindow)
    {
        PlatformKernel::SurfaceMemory plane;
        if (!m_Memory.Surface(m_Memory.AttachedSurface(), PlatformKernel::SurfacePlane::Depth,
                              plane))
        {
            return Fail(c,
                        "the address resolves to no object: the window (surface %u) has no "
                        "depth buffer",
                        m_Memory.AttachedSurface());
        }
        surface.format = FromDepthCode(plane.formatCode);
        // The plane's own pixel size must agree with the format, because DepthStencilPixel steps
        // by DepthFormatBytes; code 1, for instance, needs 2 bytes per pixel.
        if (surface.format == DepthFormat::None ||
            DepthFormatBytes(surface.format) != plane.bytesPerPixel)
        {
            return Fail(c, "the window's depth code %u is not modelled", plane.formatCode);
        }
        m_State.depthPlane.bytes = plane.bytes;
        m_State.depthPlane.size = plane.size;
        surface.bytes = plane.bytes;
        surface.size = plane.size;
        surface.pitch = plane.pitch;
        surface.width = plane.width;
        surface.height = plane.height;
        return true;
    }
    if (token != nullptr && token->type == kGfxTokenDepthFramebuffer && !token->objects.empty())
    {
        // Resolved before the null type is looked at, so a handle without memory fails even for a
        // null depth buffer.
        m_State.depthPlane = ObjectRange(token->objects[0]);
        if (m_State.depthPlane.bytes == nullptr)
        {
            return Fail(c, "the address resolves to no object: depth buffer handle %u",
                        token->objects[0]);
        }
        if (type == kNullSurfaceType)
        {
            return true;
        }
        const uint32_t format = dw[1] >> 18 & 7;
        surface.format = FromCommandFormat(format);
        if (type != 1 || surface.format == DepthFormat::None)
        {
            return Fail(c, "a depth buffer of type %u and format %u is not modelled", type, format);
        }
        // Pitch, width and height are stored less one: a pitch field of 4095 means 4096 bytes, and
        // a zero field means 1.
        surface.pitch = (dw[1] & 0x1FFFF) + 1;
        surface.width = (dw[3] >> 6 & 0x1FFF) + 1;
        surface.height = (dw[3] >> 19 & 0x1FFF) + 1;
        surface.tiling = DepthBufferTiling(dw[1]);
        const uint64_t rowBytes = uint64_t(surface.width) * DepthFormatBytes(surface.format);
        if (!PitchFitsTiling(surface.tiling, surface.pitch) ||
            (surface.tiling != kTilingLinear && rowBytes > surface.pitch))
        {
            return Fail(c,
                        "the %s depth buffer's pitch of %u bytes does not hold its %u pixels "
                        "a row in whole %u-byte tiles",
                        TilingName(surface.tiling), surface.pitch, surface.width,
                        TileWidthBytes(surface.tiling));
        }
        const uint64_t base = dw[2];
        const uint64_t extent = RowsExtent(surface.tiling, surface.pitch, surface.height, rowBytes);
        // Holds compares by subtraction, so a large offset cannot wrap around. The offset is added
        // to the pointer only after this check.
        if (!m_State.depthPlane.Holds(base, extent))
        {
            return Fail(c,
                        "the depth buffer (%u x %u, pitch %u at +%llu) lies past the end of its "
                        "%llu-byte object",
                        surface.width, surface.height, surface.pitch,
                        static_cast<unsigned long long>(base),
                        static_cast<unsigned long long>(m_State.depthPlane.size));
        }
        surface.bytes = m_State.depthPlane.bytes + base;
        surface.size = m_State.depthPlane.size - base;
        return true;
    }
    // Also reached by a framebuffer header that lists no objects. Only a null buffer is accepted
    // here, and its surface keeps format None.
    return type == kNullSurfaceType ||
           Fail(c, "no depth-buffer header announces it: its address resolves to nothing");
}

bool Machine::ReadDepthStencil(const Command& c)
{
    std::string error;
    // The CC and WM unit records must already hold this primitive's dwords, since they are decoded
    // here as they stand.
    return MakeDepthStencilState(m_Units[kUnitCC].record, m_Units[kUnitWM].record[5],
                                 m_State.clearParams, m_State.depthSurface, m_DepthStencil,
                                 error) ||
           Fail(c, "%s", error.c_str());
}
} // namespace PlatformGPU
