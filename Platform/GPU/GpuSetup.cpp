// GpuSetup.cpp: the stand-in GPU's clip and setup stages and the drawing of a primitive's
// triangles or rectangles: clip mode, setup fixed function and thread, the rasteriser over the
// drawing rectangle (and scissor) and the pixel dispatch with the windower's payload.
#include "Platform/GPU/GpuSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/GPU/GpuClip.h"
#include "Platform/GPU/GpuMachine.h"
#include "Platform/GPU/GpuPixels.h"
#include "Platform/GPU/GpuSamplerState.h"
#include "Platform/GPU/GpuWindower.h"

namespace PlatformGPU
{
namespace
{
// Both payload checks, for setup and for pixels, add start register and lengths and compare the
// sum with this; a payload that ends exactly at register 128 still fits.
constexpr uint32_t kGrfRegisters = 128;        // of the interpreter's register file
constexpr uint32_t kSetupPayloadRegisters = 3; // r0-r2

// Copies the bit pattern instead of converting the value, so 1.0f gives 0x3F800000; memcpy does
// this without breaking the aliasing rules.
uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The inverse of Bits: reads a URB dword as the float whose pattern it holds.
float Float(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Hardware primitive topologies the GPU draws.
constexpr uint32_t kPointList = 1;
constexpr uint32_t kLineList = 2;
constexpr uint32_t kLineStrip = 3;
constexpr uint32_t kTriangleList = 4;
constexpr uint32_t kTriangleStrip = 5;
constexpr uint32_t kTriangleFan = 6;
constexpr uint32_t kRectangleList = 15;

// Clip modes.
constexpr uint32_t kClipNormal = 0;
// Sends points, lines and triangles to the clipper thread even when they lie wholly inside;
// rectangles pass straight through.
constexpr uint32_t kClipAll = 1;
constexpr uint32_t kClipRejectAll = 3;
constexpr uint32_t kClipAcceptAll = 4;
// ClipStage treats this value exactly as kClipNormal.
constexpr uint32_t kClipNormalFamily7 = 5;
constexpr uint32_t kGuardBandTest = 1u << 26;
constexpr uint32_t kViewportZTest = 1u << 27;
constexpr uint32_t kViewportXYTest = 1u << 28;
// With none of these bits set, a normal clip mode has nothing to test and ClipStage passes the
// primitive on.
constexpr uint32_t kClipTests = kGuardBandTest | kViewportZTest | kViewportXYTest;

// Cull modes.
constexpr uint32_t kCullBoth = 0;
constexpr uint32_t kCullFront = 2;
constexpr uint32_t kCullBack = 3;
} // namespace

namespace
{
// Twice the signed area of the triangle. With y growing down the screen, (0,0), (1,0), (0,1) gives
// +1, so a clockwise triangle on screen is positive; swapping two vertices flips the sign.
float Determinant(const RasterVertex v[3])
{
    return (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
}
} // namespace

// Bit 0 of the setup record's dword 5 chooses which winding faces front: clear, a negative
// determinant is the back; set, a positive one. A zero determinant never counts as back, and
// SetupAndDraw drops such triangles before asking.
bool BackFacing(const RasterVertex v[3], uint32_t sfDw5)
{
    const float det = Determinant(v);
    return (sfDw5 & 1) == 0 ? det < 0.0f : det > 0.0f;
}

// Fills the two payload registers that follow r0. `count` must be 2 or 3, because v[1] is read
// unconditionally; SetupAndDraw turns a point into three vertices first.
void SetupPayload(const SetupVertex* v, uint32_t count, bool backFacing, uint32_t r1[8],
                  uint32_t r2[8])
{
    const float dx0 = v[1].screen.x - v[0].screen.x;
    const float dy0 = v[1].screen.y - v[0].screen.y;
    const float dx2 = count == 3 ? v[2].screen.x - v[0].screen.x : 0.0f;
    const float dy2 = count == 3 ? v[2].screen.y - v[0].screen.y : 0.0f;
    // A line's determinant is its squared length: (a1 - a0) dX0 / det and (a1 - a0) dY0 / det
    // are then the attribute's gradient along it.
    const float det = count == 3 ? dx0 * dy2 - dx2 * dy0 : dx0 * dx0 + dy0 * dy0;
    const uint32_t facing = backFacing ? 1u << 17 : 0u;
    // For a line from (2, 3) to (5, 7) this holds det 25, dX0 3, dX2 0, dY0 4 and dY2 0. The
    // kernel finds each value by its position, so the order must not change.
    const uint32_t one[8] = {facing, 0, Bits(det), Bits(dx0), Bits(dx2), Bits(dy0), Bits(dy2), 0};
    std::memcpy(r1, one, sizeof(one));
    // Each vertex gives a pair of depth and 1/w; the third pair is zero for a line.
    for (uint32_t i = 0; i < 3; ++i)
    {
        r2[2 * i] = i < count ? Bits(v[i].screen.z) : 0;
        r2[2 * i + 1] = i < count ? Bits(v[i].inverseW) : 0;
    }
    r2[6] = 0;
    r2[7] = 0;
}

// Runs one setup thread over a primitive's vertices and leaves its result in the URB entry
// `output`, which the caller must have allocated. The checks on the record come first, so a bad
// record fails before the interpreter is touched. `vertexUnit` says whose entries the handles
// name: the vertex unit's or the clipper's.
bool RunSetupThread(gfxtest::CEUInterpreter& eu, Urb& urb, uint32_t vertexUnit, uint32_t dw3,
                    const void* kernel, size_t bytes, const SetupVertex* v, uint32_t count,
                    bool backFacing, const std::vector<uint32_t>& constants, uint32_t output,
                    std::string& error)
{
    // Record dword 3: bits 30:25 the constant length, 16:11 the length read from each vertex, 9:4
    // the offset of that read and 3:0 the first register. Lengths count registers of eight dwords.
    const uint32_t constantLength = dw3 >> 25 & 0x3F;
    const uint32_t readLength = dw3 >> 11 & 0x3F;
    const uint32_t readOffset = dw3 >> 4 & 0x3F;
    const uint32_t start = dw3 & 0xF;
    char text[160];
    // The vertex data is placed by constantLength, not by the size of `constants`, so the two must
    // agree or the vertices would land in the wrong registers.
    if (constants.size() != 8ull * constantLength)
    {
        std::snprintf(text, sizeof(text),
                      "the setup unit reads %u constant registers; %u were given", constantLength,
                      static_cast<unsigned int>(constants.size() / 8));
        error = text;
        return false;
    }
    // A start below r3 is an error only when something is read; with both lengths zero nothing is
    // written there.
    if (constantLength + readLength != 0 && start < kSetupPayloadRegisters)
    {
        std::snprintf(text, sizeof(text),
                      "the setup unit's vertex URB read from r%u would land on its payload r0-r2",
                      start);
        error = text;
        return false;
    }
    // The fields alone allow 15 + 63 + 3 x 63 = 267 registers, far past the file, so the sum is
    // checked before the payload is built.
    if (start + constantLength + count * readLength > kGrfRegisters)
    {
        std::snprintf(text, sizeof(text),
                      "the setup unit's URB reads of %u + %u x %u registers from r%u run past "
                      "the last register",
                      constantLength, count, readLength, start);
        error = text;
        return false;
    }
    // The constants, then each vertex's read.
    std::vector<uint32_t> payload(constants);
    payload.resize(8ull * (constantLength + count * readLength));
    for (uint32_t i = 0; i < count; ++i)
    {
        // With 2 constant registers and 4 registers a vertex, vertex 1 begins at payload register
        // 6, which is dword 48.
        uint32_t* at = payload.data() + 8ull * (constantLength + readLength * i);
        if (!urb.Read(vertexUnit, v[i].handle, readOffset, at, readLength, error))
        {
            return false;
        }
    }
    uint32_t r1[8];
    uint32_t r2[8];
    SetupPayload(v, count, backFacing, r1, r2);
    UrbThread thread(urb, kUrbSF);
    // One interpreter serves primitive after primitive, so the registers are reset first, and
    // before the payload is written, since a later reset would wipe it.
    eu.ResetRegisters();
    eu.SetSharedFunctions(&thread);
    // r0's first dword carries the handle of the entry the thread is to fill.
    eu.SetGRF<uint32_t>(0, 0, {output});
    eu.SetGRF<uint32_t>(1, 0, std::vector<uint32_t>(r1, r1 + 8));
    eu.SetGRF<uint32_t>(2, 0, std::vector<uint32_t>(r2, r2 + 8));
    if (!payload.empty())
    {
        eu.SetGRF<uint32_t>(start, 0, payload);
    }
    eu.SetDispatchMask(0xFF);
    if (!eu.Reload(kernel, bytes))
    {
        // `thread` is a local, so the interpreter must let go of it on this path as well as after
        // a run.
        eu.SetSharedFunctions(nullptr);
        error = "the setup kernel does not load: " + eu.Error();
        return false;
    }
    const gfxtest::EURunResult result = eu.Run();
    eu.SetSharedFunctions(nullptr);
    // Every other way of stopping is a failure, even if the thread has already written to its
    // entry.
    if (result != gfxtest::EU_RUN_END_OF_THREAD)
    {
        error = ThreadFailure("the setup thread", result, eu);
        return false;
    }
    return true;
}

// Null when no depth buffer is bound. Otherwise the pointer refers to the machine's own state, so
// it follows later changes of that state.
const DepthStencilState* Machine::PixelDepth() const
{
    return m_DepthStencil.buffer.format == DepthFormat::None ? nullptr : &m_DepthStencil;
}

// Decides what becomes of one primitive. True with nothing added to `triangles` means it was
// rejected, false that the command failed. Primitives are added with the URB section their handles
// belong to, and entries the clipper allocated go to `clipEntries`, which the caller releases
// after drawing.
bool Machine::ClipStage(const Command& c, uint32_t topology, const uint32_t* handles,
                        uint32_t count, std::vector<DrawPrimitive>& triangles,
                        std::vector<uint32_t>& clipEntries)
{
    // The facing given here matters only for points and lines; SetupAndDraw works out a triangle's
    // own from its corners.
    DrawPrimitive passed = {kUrbVS, count, {0, 0, 0}, false};
    std::copy(handles, handles + count, passed.handles);
    const Unit& clip = m_Units[kUnitCLIP];
    if (!clip.enabled)
    {
        triangles.push_back(passed);
        return true;
    }
    const uint32_t dw5 = clip.record[5];
    const uint32_t mode = dw5 >> 13 & 7;
    const bool normal = mode == kClipNormal || mode == kClipNormalFamily7;
    if (mode == kClipRejectAll)
    {
        return true;
    }
    // A rectangle is passed on even in the clip-all mode, as no clipper thread takes one.
    if (mode == kClipAcceptAll || (normal && (dw5 & kClipTests) == 0) ||
        (mode == kClipAll && topology == kRectangleList))
    {
        triangles.push_back(passed);
        return true;
    }
    if (!normal && mode != kClipAll)
    {
        return Fail(c, "clip mode %u is not modelled", mode);
    }
    // The clip test: x and y against the guard band of the clipper viewport (dword 6 bits
    // 31:5) when its test is on, else against the viewport (-1 to 1) when that test is on; z
    // from -1 to 1 with the viewport Z test, the GL clip volume whose z the setup viewport maps
    // onto the depth range (a vertex at z = -0.5 w is inside, not beyond the near plane).
    // Positions are the vertex's clip-space position, dwords 8-11 of its entry.
    float extents[8] = {-1, 1, -1, 1, -1, 1, 0, 0};
    // One bit a plane, matching the pairs in `extents`: bits 0-3 switch on the x and y planes,
    // bits 4-5 the z planes.
    uint32_t planes = 0;
    // The guard band takes precedence: with both x/y tests on, only its extents are used.
    if ((dw5 & kGuardBandTest) != 0)
    {
        const uint32_t at = clip.record[6] & ~0x1Fu;
        const Range& heap = m_State.generalHeap;
        if (!heap.Holds(at, 16))
        {
            return Fail(c,
                        "the clipper viewport at 0x%x lies outside its %llu-byte general-state "
                        "heap",
                        at, static_cast<unsigned long long>(heap.size));
        }
        // Sixteen bytes replace just the x and y limits; z keeps its -1 to 1.
        std::memcpy(extents, heap.bytes + at, 16);
        planes |= 0xF;
    }
    else if ((dw5 & kViewportXYTest) != 0)
    {
        planes |= 0xF;
    }
    if ((dw5 & kViewportZTest) != 0)
    {
        planes |= 0x30;
    }
    std::vector<std::array<float, 4>> positions;
    std::string error;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t words[8];
        // Offset 1 skips the entry's first eight dwords, so words[0] is dword 8. The handles here
        // always name vertex-unit entries, as nothing has been clipped yet.
        if (!m_Urb.Read(kUrbVS, handles[i], 1, words, 1, error))
        {
            return Fail(c, "the clip test reads vertex entry %u: %s", handles[i], error.c_str());
        }
        positions.push_back({Float(words[0]), Float(words[1]), Float(words[2]), Float(words[3])});
    }
    // `flags` gathers the planes that some vertex lies beyond, `common` those that all of them do.
    // A triangle with two vertices past the right plane and one inside has flags but no common
    // plane, so it goes to the clipper.
    uint32_t common = 0;
    const uint32_t flags = ClipFlags(positions, extents, planes, &common);
    // The two shortcuts are for the normal modes only; the clip-all mode goes on to the thread
    // whatever the flags say.
    if (normal && flags == 0)
    {
        triangles.push_back(passed); // trivially accepted
        return true;
    }
    if (normal && common != 0)
    {
        return true; // trivially rejected: every vertex beyond one plane
    }
    // A rectangle that crosses a plane is drawn whole; the drawing rectangle and scissor still
    // bound its pixels.
    if (topology == kRectangleList)
    {
        triangles.push_back(passed); // no clipper thread takes rectangles
        return true;
    }
    std::vector<uint32_t> constants;
    if (!ConstantUrbRead(kUnitCLIP, clip.record[3], constants, error))
    {
        return Fail(c, "%s", error.c_str());
    }
    ClipThread thread(m_Urb);
    const bool ran = RunClipThread(
        m_ClipThreads, m_Urb, thread, kUrbVS, clip.record[3], clip.kernel, clip.kernelBytes,
        std::vector<uint32_t>(handles, handles + count), constants, topology | flags, error);
    // Draw releases entries from this list and not from the emitted primitives, so an entry that
    // several primitives name is given back once.
    clipEntries.insert(clipEntries.end(), thread.allocated.begin(), thread.allocated.end());
    std::vector<ClipPrimitive> emitted;
    if (!ran || !ClipPrimitives(thread.vertices, emitted, error))
    {
        return Fail(c, "%s", error.c_str());
    }
    for (const ClipPrimitive& p : emitted)
    {
        triangles.push_back(
            {kUrbCLIP, p.count, {p.handles[0], p.handles[1], p.handles[2]}, p.backFacing});
    }
    return true;
}

bool Machine::ConstantUrbRead(uint32_t unit, uint32_t recordDw3, std::vector<uint32_t>& constants,
                              std::string& error)
{
    // Indexed by unit number, so the names must stand in the order of the kUnit constants; they
    // only serve error messages.
    static const char* const kNames[kUnitCount] = {"vertex", "geometry", "clip",
                                                   "setup",  "pixel",    "colour"};
    return ReadConstants(m_Urb, kNames[unit], recordDw3, m_State.constantEntry, constants, error);
}

// Reads a vertex's position and 1/w from dwords 4-7 of its entry and applies the viewport if it is
// on. There is no division by w here: x, y and z are taken as the entry holds them.
bool Machine::SetupVertexOf(const Command& c, uint32_t unit, uint32_t handle, SetupVertex& vertex)
{
    uint32_t header[8];
    std::string error;
    if (!m_Urb.Read(unit, handle, 0, header, 1, error))
    {
        return Fail(c, "the setup unit reads vertex entry %u: %s", handle, error.c_str());
    }
    vertex.handle = handle;
    float x = Float(header[4]), y = Float(header[5]), z = Float(header[6]);
    const Unit& sf = m_Units[kUnitSF];
    // Bit 1 of dword 5 turns the viewport transform on; bits 31:5 of the same dword are the
    // record's offset, which is why the low bits are masked off.
    if ((sf.record[5] & 2) != 0)
    {
        const uint32_t at = sf.record[5] & ~0x1Fu;
        const Range& heap = m_State.generalHeap;
        // The record is 32 bytes: six floats of transform, used here, then the scissor rectangle
        // that ClipRectangle reads at byte 24.
        if (!heap.Holds(at, 32))
        {
            return Fail(c,
                        "the setup viewport at 0x%x lies outside its %llu-byte general-state heap",
                        at, static_cast<unsigned long long>(heap.size));
        }
        float m[6];
        std::memcpy(m, heap.bytes + at, sizeof(m));
        // Three scales, then three offsets. With a scale and an offset of 320, x = -1 goes to 0
        // and x = 1 to 640.
        x = m[0] * x + m[3];
        y = m[1] * y + m[4];
        z = m[2] * z + m[5];
    }
    vertex.screen = {x, y, z};
    vertex.inverseW = Float(header[7]);
    return true;
}

// Turns the setup thread's output into the layout a pixel thread reads. The entry stores two
// attributes at a time, as a row of Cx, a row of Cy and a row of C0 for eight channels; each
// output register holds the planes of two channels as Cx, Cy, 0, C0. `out` must have room for
// eight dwords a register.
bool SetupPayloadRegisters(Urb& urb, uint32_t setupEntry, uint32_t offset, uint32_t registers,
                           uint32_t* out, std::string& error)
{
    uint32_t rows[kSetupPairRows * 8] = {};
    // No real pair has this number, so the first register always causes a read.
    uint32_t pair = ~0u;
    for (uint32_t r = 0; r < registers; ++r)
    {
        const uint32_t g = offset + r;
        const uint32_t attribute = g / 2;
        // Four registers in a row share one attribute pair, so the URB is read only when the pair
        // changes.
        if (attribute / 2 != pair)
        {
            pair = attribute / 2;
            if (!urb.Read(kUrbSF, setupEntry, kSetupPairRows * pair, rows, kSetupPairRows, error))
            {
                return false;
            }
        }
        for (uint32_t half = 0; half < 2; ++half)
        {
            // Register 5, for example, is the second half of attribute 2, in pair 1: its two
            // planes are channels 2 and 3 of that pair's rows.
            const uint32_t channel = 4 * (attribute % 2) + 2 * (g % 2) + half;
            uint32_t* plane = out + 8 * r + 4 * half;
            plane[0] = rows[channel];     // Cx
            plane[1] = rows[8 + channel]; // Cy
            plane[2] = 0;
            plane[3] = rows[16 + channel]; // C0
        }
    }
    return true;
}

// Gives the pixels that may be drawn, as a rectangle whose right and bottom edges are exclusive:
// an inclusive maximum of (639, 479) becomes x1 = 640 and y1 = 480. An empty result is no failure;
// false means that the command cannot be carried out.
bool Machine::ClipRectangle(const Command& c, PixelRect& clip)
{
    if (!m_State.drawingRectangleSet)
    {
        return Fail(c, "no drawing rectangle was executed: the primitive has nowhere to draw");
    }
    const uint32_t* d = m_State.drawingRectangle;
    if (d[3] != 0)
    {
        return Fail(c, "a drawing-rectangle origin (0x%08x) is not modelled", d[3]);
    }
    // Minimum and maximum (inclusive) corners: x in bits 15:0, y in 31:16.
    clip = {d[1] & 0xFFFF, d[1] >> 16, (d[2] & 0xFFFF) + 1, (d[2] >> 16) + 1};
    const Unit& sf = m_Units[kUnitSF];
    // Bit 17 of dword 6 enables the scissor, whose corners are inclusive like the drawing
    // rectangle's and so also gain one before the minimum is taken.
    if ((sf.record[6] >> 17 & 1) != 0)
    {
        const uint32_t at = (sf.record[5] & ~0x1Fu) + 24;
        const Range& heap = m_State.generalHeap;
        if (!heap.Holds(at, 8))
        {
            return Fail(c,
                        "the scissor rectangle at 0x%x lies outside its %llu-byte general-state "
                        "heap",
                        at, static_cast<unsigned long long>(heap.size));
        }
        uint32_t s[2];
        std::memcpy(s, heap.bytes + at, sizeof(s));
        clip.x0 = std::max(clip.x0, s[0] & 0xFFFF);
        clip.y0 = std::max(clip.y0, s[0] >> 16);
        clip.x1 = std::min(clip.x1, (s[1] & 0xFFFF) + 1);
        clip.y1 = std::min(clip.y1, (s[1] >> 16) + 1);
    }
    // If scissor and drawing rectangle do not overlap, the corners can cross; resetting the
    // rectangle keeps such reversed bounds from the rasteriser.
    if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1)
    {
        clip = PixelRect();
    }
    return true;
}

// Takes a command through clipping, setup and pixels, one primitive at a time in vertex order.
// `vertices` holds the URB handles of the shaded vertices. Anything shared by all the primitives,
// such as entry sizes, clip rectangle and constants, is prepared once before the loop.
bool Machine::Draw(const Command& c, const std::vector<uint32_t>& vertices)
{
    const uint32_t topology = c.dw[0] >> 10 & 0x1F;
    m_LineStippleCount = 0; // a strip's stipple starts over
    std::vector<uint32_t> order; // `count` vertex indices a primitive
    uint32_t count = 3;
    // The loops below compare i + 2 or i + 3 with n rather than subtracting from n, which is
    // unsigned and would wrap for short input. Leftover vertices are dropped: seven vertices of a
    // triangle list give two triangles.
    const size_t n = vertices.size();
    switch (topology)
    {
    case kPointList:
        count = 1;
        for (size_t i = 0; i < n; ++i)
        {
            order.push_back(uint32_t(i));
        }
        break;
    case kLineList:
    case kLineStrip:
        count = 2;
        // Five vertices make the lines (0,1) and (2,3) as a list, but four joined lines as a
        // strip.
        for (size_t i = 0; i + 2 <= n; i += topology == kLineList ? 2 : 1)
        {
            order.insert(order.end(), {uint32_t(i), uint32_t(i + 1)});
        }
        break;
    case kTriangleList:
    case kRectangleList:
        for (size_t i = 0; i + 3 <= n; i += 3)
        {
            order.insert(order.end(), {uint32_t(i), uint32_t(i + 1), uint32_t(i + 2)});
        }
        break;
    case kTriangleStrip:
        // Triangle 1 becomes (2, 1, 3), which winds the same way as triangle 0's (0, 1, 2).
        for (size_t i = 0; i + 3 <= n; ++i)
        {
            // Odd triangles swap their first two vertices to keep the strip's winding.
            const uint32_t a = uint32_t(i % 2 == 0 ? i : i + 1);
            const uint32_t b = uint32_t(i % 2 == 0 ? i + 1 : i);
            order.insert(order.end(), {a, b, uint32_t(i + 2)});
        }
        break;
    case kTriangleFan:
        // Vertex 0 is in every triangle: five vertices give (0,1,2), (0,2,3) and (0,3,4).
        for (size_t i = 1; i + 2 <= n; ++i)
        {
            order.insert(order.end(), {0u, uint32_t(i), uint32_t(i + 1)});
        }
        break;
    default:
        return Fail(c, "primitive topology %u is not modelled", topology);
    }
    const Unit& sf = m_Units[kUnitSF];
    // Culling both faces drops triangles and rectangles; points and lines have no face to cull and
    // go on.
    if ((count == 3 && (sf.record[6] >> 29 & 3) == kCullBoth) || order.empty())
    {
        return true;
    }
    // Setup entries: record dword 4 bits 18:11 their count, 24:19 their size in rows less one;
    // clip entries: dword 4 bits 17:11 and 23:19.
    std::string error;
    const uint32_t sfDw4 = sf.record[4];
    // The section must be divided into entries before SetupAndDraw allocates from it.
    if (!m_Urb.SetEntries(kUrbSF, sfDw4 >> 11 & 0xFF, (sfDw4 >> 19 & 0x3F) + 1, error))
    {
        return Fail(c, "%s", error.c_str());
    }
    const Unit& clipUnit = m_Units[kUnitCLIP];
    const uint32_t clipDw4 = clipUnit.record[4];
    // A disabled clip unit allocates nothing, so its record's entry fields are left unread.
    if (clipUnit.enabled &&
        !m_Urb.SetEntries(kUrbCLIP, clipDw4 >> 11 & 0x7F, (clipDw4 >> 19 & 0x1F) + 1, error))
    {
        return Fail(c, "%s", error.c_str());
    }
    PixelRect clip;
    std::vector<uint32_t> setupConstants;
    std::vector<uint32_t> pixelConstants;
    if (!ClipRectangle(c, clip))
    {
        return false;
    }
    if (!ConstantUrbRead(kUnitSF, sf.record[3], setupConstants, error) ||
        !ConstantUrbRead(kUnitWM, m_Units[kUnitWM].record[3], pixelConstants, error))
    {
        return Fail(c, "%s", error.c_str());
    }
    for (size_t p = 0; p < order.size(); p += count)
    {
        uint32_t handles[3] = {};
        for (uint32_t i = 0; i < count; ++i)
        {
            handles[i] = vertices[order[p + i]];
        }
        std::vector<DrawPrimitive> primitives;
        std::vector<uint32_t> clipEntries;
        if (!ClipStage(c, topology, handles, count, primitives, clipEntries))
        {
            return false;
        }
        // Only for error messages: the command's start vertex plus the primitive's first index.
        // For an odd strip triangle that is the swapped vertex, one later than the triangle's own
        // number.
        const unsigned long long first = c.dw[2] + order[p];
        for (const DrawPrimitive& t : primitives)
        {
            if (!SetupAndDraw(c, topology, t, clip, setupConstants, pixelConstants, first))
            {
                return false;
            }
        }
        // This has to wait until all the primitives are drawn, because SetupAndDraw still reads
        // the clipper's vertices through these handles.
        for (uint32_t entry : clipEntries)
        {
            if (!m_Urb.Release(kUrbCLIP, entry, error))
            {
                return Fail(c, "%s", error.c_str());
            }
        }
    }
    return true;
}

// Turns one primitive into raster shapes, runs a single setup thread for it and hands each shape
// to the windower. Culled, zero-area and zero-size primitives return true early, before a setup
// entry is allocated, so those paths have nothing to release.
bool Machine::SetupAndDraw(const Command& c, uint32_t topology, const DrawPrimitive& t,
                           const PixelRect& clip, const std::vector<uint32_t>& setupConstants,
                           const std::vector<uint32_t>& pixelConstants, unsigned long long first)
{
    const Unit& sf = m_Units[kUnitSF];
    const Unit& wm = m_Units[kUnitWM];
    SetupVertex v[3];
    for (uint32_t i = 0; i < t.count; ++i)
    {
        if (!SetupVertexOf(c, t.unit, t.handles[i], v[i]))
        {
            return false;
        }
    }
    std::vector<RasterShape> shapes;
    // Differs from t.count for a point, which has one vertex but is set up as three.
    uint32_t setupCount = t.count;
    bool back = t.backFacing;
    PixelDispatch dispatch;
    // dispatch.stipple refers to these two locals by reference, so they live at function level and
    // not in the branch that fills them.
    LineStipple lineStipple;
    PolygonStipple polygonStipple;
    std::string error;
    if (t.count == 1)
    {
        // Dword 7: bit 11 the point width from the state, bits 10:0 that width in eighths.
        if ((sf.record[7] >> 11 & 1) == 0)
        {
            return Fail(c, "a point width from the vertex header is not modelled");
        }
        // A field of 12 means 1.5 pixels.
        const float width = float(sf.record[7] & 0x7FF) / 8;
        if (width == 0.0f)
        {
            return true;
        }
        // The setup thread sets a point up as the triangle of its upper-left, lower-right and
        // lower-left corners, every one vertex 0's entry: its attributes get no slopes, and a
        // point-sprite coordinate of (0, 0), (1, 1), (0, 1) at them runs over the square.
        shapes.push_back(PointShape(v[0].screen, width));
        const float h = width / 2;
        // Copied before v[0] is moved, since all three corners are measured from it. From here on
        // v[0].screen is the upper-left corner, and that is what the windower later receives as
        // its origin.
        const RasterVertex centre = v[0].screen;
        v[1] = v[0];
        v[2] = v[0];
        v[0].screen = {centre.x - h, centre.y - h, centre.z};
        v[1].screen = {centre.x + h, centre.y + h, centre.z};
        v[2].screen = {centre.x - h, centre.y + h, centre.z};
        setupCount = 3;
    }
    else if (t.count == 2)
    {
        // Dword 6 bits 27:24: the line width in halves of a pixel; 0 the thin line.
        const uint32_t code = sf.record[6] >> 24 & 0xF;
        const RasterVertex ends[2] = {v[0].screen, v[1].screen};
        shapes = LineShapes(ends, float(code) / 2);
        // A line strip's stipple count runs on from the strip's earlier lines; every other
        // line, the clipper's among them, starts at 0.
        const bool strip = topology == kLineStrip && t.unit == kUrbVS;
        const uint32_t base = strip ? m_LineStippleCount : 0;
        // The count advances whether or not stippling is enabled, so it keeps step with the
        // strip's lines.
        m_LineStippleCount = base + LineStippleLength(ends);
        if ((wm.record[5] >> 11 & 1) != 0)
        {
            if (!MakeLineStipple(m_State.kept, ends, base, lineStipple, error))
            {
                return Fail(c, "%s", error.c_str());
            }
            dispatch.stipple = [&lineStipple](uint32_t x, uint32_t y)
            { return lineStipple.Keeps(x, y); };
        }
    }
    else
    {
        const RasterVertex corners[3] = {v[0].screen, v[1].screen, v[2].screen};
        // Must come before the facing test and setup: a zero determinant has no facing, and it is
        // the divisor for the attribute gradients.
        if (Determinant(corners) == 0.0f)
        {
            return true; // zero area: nothing to set up or draw
        }
        back = BackFacing(corners, sf.record[5]);
        const uint32_t cull = sf.record[6] >> 29 & 3;
        // Culling follows the facing just worked out from the screen corners, not the one the
        // clipper reported.
        if ((cull == kCullFront && !back) || (cull == kCullBack && back))
        {
            return true;
        }
        const bool rectangle = topology == kRectangleList;
        shapes.push_back(rectangle ? RasterShape::Rectangle(corners)
                                   : RasterShape::Triangle(corners));
        if ((wm.record[5] >> 13 & 1) != 0)
        {
            if (!MakePolygonStipple(m_State.kept, polygonStipple, error))
            {
                return Fail(c, "%s", error.c_str());
            }
            dispatch.stipple = [&polygonStipple](uint32_t x, uint32_t y)
            { return polygonStipple.Keeps(x, y); };
        }
        if (!rectangle && (wm.record[5] >> 12 & 1) != 0)
        {
            // Dwords 6 and 7: the depth offset's constant and scale.
            float constant = 0.0f, scale = 0.0f, clamp = 0.0f;
            // The record keeps these floats as raw dwords, so their bits are copied, not
            // converted.
            std::memcpy(&constant, &wm.record[6], 4);
            std::memcpy(&scale, &wm.record[7], 4);
            auto command = m_State.kept.find("global depth offset clamp");
            // The clamp is the kept command's second dword; it stays 0 if there is no such command
            // or it is too short.
            if (command != m_State.kept.end() && command->second.size() >= 2)
            {
                std::memcpy(&clamp, &command->second[1], 4);
            }
            // The offset depends on the depth furthest from zero among the corners, as well as on
            // the slope and the depth format.
            const float largest = std::max(
                {std::fabs(corners[0].z), std::fabs(corners[1].z), std::fabs(corners[2].z)});
            shapes.back().SetDepthOffset(DepthOffset(constant, scale, clamp,
                                                     shapes.back().DepthSlope(), largest,
                                                     m_DepthStencil.buffer.format));
        }
    }
    if (shapes.empty())
    {
        return true; // a line of zero length
    }
    dispatch.backFacing = back;
    uint32_t output = 0;
    // The && keeps the thread from running without an entry, and `error` then tells of the step
    // that failed.
    bool drawn = m_Urb.Allocate(kUrbSF, output, error) &&
                 RunSetupThread(m_SetupThreads, m_Urb, t.unit, sf.record[3], sf.kernel,
                                sf.kernelBytes, v, setupCount, back, setupConstants, output, error);
    // All the shapes of a line share one setup entry, as its planes hold for the whole primitive;
    // the loop stops at the first failure.
    for (size_t i = 0; drawn && i < shapes.size(); ++i)
    {
        drawn = Windower(shapes[i], clip, output, pixelConstants, t.count == 2, v[0].screen,
                         dispatch, error);
    }
    if (!drawn || !m_Urb.Release(kUrbSF, output, error))
    {
        return Fail(c, "the primitive from vertex %llu: %s", first, error.c_str());
    }
    return true;
}

// Sends one shape to the pixel stage, with the dispatch and payload that the windower record
// describes. It reports failure through `error` alone, and SetupAndDraw adds the vertex number.
bool Machine::Windower(const RasterShape& shape, const PixelRect& clip, uint32_t setupEntry,
                       const std::vector<uint32_t>& constants, bool line,
                       const RasterVertex& origin, PixelDispatch& dispatch, std::string& error)
{
    const Unit& wm = m_Units[kUnitWM];
    const uint32_t* cc = m_Units[kUnitCC].record;
    const uint32_t dw5 = wm.record[5];
    uint64_t passed = 0;
    PixelStage& stage = *m_PixelStage;
    // Set before the early return below, because a shape without pixel threads still needs the
    // depth buffer.
    dispatch.depth = PixelDepth();
    if ((dw5 >> 19 & 1) == 0)
    {
        // No pixel threads: the primitive only reaches the depth and stencil tests.
        dispatch.kernel = nullptr;
        const bool tested = stage.DispatchShape(dispatch, shape, clip, passed, error);
        // Samples are counted on this path too, so drawing only to depth still adds to the total.
        CountSamples(passed);
        return tested;
    }
    unsigned int slot = 0;
    dispatch.width = DispatchWidth(dw5, slot);
    if (dispatch.width == 0)
    {
        error = "the pixel unit enables no dispatch width";
        return false;
    }
    // ReadUnits read the kernel of that width.
    dispatch.kernel = wm.kernel;
    dispatch.bytes = wm.kernelBytes;
    dispatch.kills = (dw5 >> 22 & 1) != 0;
    dispatch.computesDepth = (dw5 >> 21 & 1) != 0;
    dispatch.lateDepth = LateDepth(wm.record, cc);
    // The last argument asks for a second colour source only while blending is on; a second-source
    // setting without blending has no effect on the layout.
    dispatch.layout = WindowerLayout(wm.record, cc, m_Units[kUnitSF].record, line,
                                     m_ColourCalculator.blend && m_ColourCalculator.secondSource);
    // Record dword 3: bits 3:0 the payload start register, 9:4 and 17:11 the setup read's
    // offset and length in registers of the planes the windower makes of the setup entry
    // (SetupPayloadRegisters); the constants come first.
    const uint32_t dw3 = wm.record[3];
    PixelPayload& payload = dispatch.payload;
    payload.start = dw3 & 0xF;
    // Pixel offsets are taken from the pixel's integer corner, so the origin sits half a pixel
    // before vertex 0 and the planes are read at pixel centres.
    payload.origin[0] = origin.x - 0.5f;
    // With vertex 0 at x = 10.5 the origin is 10, so pixel 10 gets a distance of 0, just what its
    // centre at 10.5 is from the vertex.
    payload.origin[1] = origin.y - 0.5f;
    const uint32_t constantLength = uint32_t(constants.size() / 8);
    const uint32_t readLength = dw3 >> 11 & 0x7F;
    // Checked before the resize and the read below; the length field alone reaches 127, which with
    // any start above 1 would overrun the file.
    if (payload.start + constantLength + readLength > kGrfRegisters)
    {
        error = "the pixel unit's URB reads run past the last register";
        return false;
    }
    payload.registers = constants;
    // Resizing keeps the constants in front and adds room for the planes, which the next call
    // writes just behind them.
    payload.registers.resize(8ull * (constantLength + readLength));
    if (!SetupPayloadRegisters(m_Urb, setupEntry, dw3 >> 4 & 0x3F, readLength,
                               payload.registers.data() + 8ull * constantLength, error))
    {
        return false;
    }
    // The stage object is kept between shapes, so scratch space, colour calculator and sampler are
    // set for this draw before anything is dispatched.
    stage.SetScratchSpace("WM", wm.record[2]);
    stage.SetColourCalculator(&m_ColourCalculator);
    stage.SetSampler(WindowerSamplerFunction(wm, m_State.generalHeap));
    const bool drawn = stage.DispatchShape(dispatch, shape, clip, passed, error);
    CountSamples(passed);
    return drawn;
}
} // namespace PlatformGPU
