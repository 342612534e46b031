// GpuClip.cpp: the clipper thread (payload, handles, emitted vertices) and the assembly of
// the triangles it emits.
#include "Platform/GPU/GpuClip.h"

#include <cstdio>
#include <cstring>

namespace PlatformGPU
{
namespace
{
// Runs one clip-kernel thread on the interpreter, then cuts the vertices it emitted into points,
// lines and triangles. RunClipThread checks the payload against the register file, fills it from
// the URB and lends the ClipThread to the interpreter for the run; during it, UrbWrite appends to
// `vertices` and `allocated` in message order. ClipPrimitives walks the finished vertex list
// afterwards. ClipFlags touches none of that state and only computes plane bits from positions.
constexpr uint32_t kGrfRegisters = 128; // of the interpreter's register file
constexpr uint32_t kStartBit = 2;
constexpr uint32_t kEndBit = 1;
constexpr uint32_t kPointList = 1;
constexpr uint32_t kLineStrip = 3;
constexpr uint32_t kPointListBack = 17;
constexpr uint32_t kLineStripBack = 19;
constexpr uint32_t kTriangleList = 4;
constexpr uint32_t kTriangleStrip = 5;
constexpr uint32_t kTriangleFan = 6;
// Header bits of planes 0 to 5.
constexpr unsigned int kPlaneBits[6] = {25, 24, 23, 22, 27, 26};

// Arguments the format does not name are ignored, so a message may use fewer than three values,
// each as %u. Text past 191 characters is cut off.
std::string Text(const char* format, unsigned int a, unsigned int b = 0, unsigned int c = 0)
{
    char text[192];
    std::snprintf(text, sizeof(text), format, a, b, c);
    return text;
}
} // namespace

bool ClipThread::UrbWrite(const gfxtest::SEUMessage& message, uint32_t& handle, std::string& error)
{
    // The entry being written comes from the message, while `handle` returns the entry newly taken
    // by an allocating write. A write that both completes and allocates emits the first and
    // records the second.
    const uint32_t target = message.Handle();
    if (!UrbThread::UrbWrite(message, handle, error))
    {
        return false;
    }
    if (message.Allocate)
    {
        allocated.push_back(handle);
    }
    if (message.Complete && !message.EndOfThread)
    {
        vertices.push_back({target, message.Dword(0, 2)});
    }
    return true;
}

bool ClipThread::FFSync(const gfxtest::SEUMessage&, uint32_t& handle, std::string&)
{
    handle = 0;
    return true;
}

uint32_t ClipFlags(const std::vector<std::array<float, 4>>& positions, const float extents[8],
                   uint32_t planes, uint32_t* common)
{
    uint32_t any = 0;
    // Starts with every bit set so that the AND below can only narrow it; with no vertices it
    // starts at 0, so an empty list does not count as wholly outside.
    uint32_t all = positions.empty() ? 0 : ~0u;
    for (const std::array<float, 4>& p : positions)
    {
        uint32_t flags = 0;
        for (unsigned int plane = 0; plane < 6; ++plane)
        {
            const float sign = (plane & 1) != 0 ? -1.0f : 1.0f;
            // Even planes are lower bounds and odd planes upper ones. With extent 1, w 2 and x 3,
            // plane 1 gives (2 - 3) x -1 = 1, so the vertex is outside; at x 2 the value is 0 and
            // it is inside.
            const float value = (extents[plane] * p[3] - p[plane / 2]) * sign;
            if ((planes >> plane & 1) != 0 && value > 0.0f)
            {
                flags |= 1u << kPlaneBits[plane];
            }
        }
        any |= flags;
        all &= flags;
    }
    if (common != nullptr)
    {
        *common = all;
    }
    return any;
}

bool RunClipThread(gfxtest::CEUInterpreter& eu, Urb& urb, ClipThread& thread, uint32_t vertexUnit,
                   uint32_t dw3, const void* kernel, size_t bytes,
                   const std::vector<uint32_t>& handles, const std::vector<uint32_t>& constants,
                   uint32_t headerWord2, std::string& error)
{
    const uint32_t constantLength = dw3 >> 25 & 0x3F;
    const uint32_t readLength = dw3 >> 11 & 0x3F;
    const uint32_t readOffset = dw3 >> 4 & 0x3F;
    const uint32_t start = dw3 & 0xF;
    if (constants.size() != 8ull * constantLength)
    {
        error = Text("the clip unit reads %u constant registers; %u were given", constantLength,
                     static_cast<unsigned int>(constants.size() / 8));
        return false;
    }
    // With 2 constant registers, a read length of 3 and 3 vertices this is 2 + 9 = 11; starting at
    // r4 they fill r4 to r14.
    const uint32_t registers = constantLength + readLength * uint32_t(handles.size());
    if (registers != 0 && start == 0)
    {
        error = "the clip unit's URB reads would land on r0, the thread header";
        return false;
    }
    // A sum of exactly 128 passes, since the last register filled is then r127.
    if (start + registers > kGrfRegisters)
    {
        error = Text("the clip unit's URB reads of %u registers from r%u run past the last "
                     "register",
                     registers, start);
        return false;
    }
    std::vector<uint32_t> payload(constants);
    payload.resize(8ull * registers);
    for (size_t v = 0; v < handles.size(); ++v)
    {
        // In the same example vertex 1 starts at dword 8 x (2 + 3) = 40, just behind the constants
        // and vertex 0.
        uint32_t* at = payload.data() + 8ull * (constantLength + readLength * v);
        if (!urb.Read(vertexUnit, handles[v], readOffset, at, readLength, error))
        {
            return false;
        }
    }
    eu.ResetRegisters();
    // The interpreter holds only a pointer to the caller's thread, so every return from here on
    // must clear it first. The thread's lists are not emptied here: a reused ClipThread keeps the
    // earlier vertices in front, and a failed run leaves those already emitted.
    eu.SetSharedFunctions(&thread);
    eu.SetGRF<uint32_t>(0, 0, {0, 0, headerWord2});
    if (registers != 0)
    {
        eu.SetGRF<uint32_t>(start, 0, payload);
    }
    eu.SetDispatchMask(0xFF);
    if (!eu.Reload(kernel, bytes))
    {
        eu.SetSharedFunctions(nullptr);
        error = "the clip kernel does not load: " + eu.Error();
        return false;
    }
    const gfxtest::EURunResult result = eu.Run();
    eu.SetSharedFunctions(nullptr);
    if (result != gfxtest::EU_RUN_END_OF_THREAD)
    {
        error = ThreadFailure("the clip thread", result, eu);
        return false;
    }
    return true;
}

bool ClipPrimitives(const std::vector<ClipVertex>& vertices, std::vector<ClipPrimitive>& primitives,
                    std::string& error)
{
    size_t i = 0;
    while (i < vertices.size())
    {
        if ((vertices[i].word2 & kStartBit) == 0)
        {
            error = Text("clip vertex %u does not start a primitive", unsigned(i));
            return false;
        }
        // The search begins at the start vertex itself, so one vertex carrying both bits is a
        // whole primitive.
        size_t end = i;
        while (end < vertices.size() && (vertices[end].word2 & kEndBit) == 0)
        {
            ++end;
        }
        if (end == vertices.size())
        {
            error = Text("the primitive from clip vertex %u has no end", unsigned(i));
            return false;
        }
        // The start vertex alone decides the topology: a word of 0x12 has the start bit set and
        // gives 0x12 >> 2 = 4, a triangle list.
        const uint32_t topology = vertices[i].word2 >> 2 & 0x1F;
        const size_t n = end - i + 1;
        auto at = [&](size_t k) { return vertices[i + k].handle; };
        auto add = [&](uint32_t count, uint32_t a, uint32_t b, uint32_t c, bool back)
        {
            ClipPrimitive p;
            p.count = count;
            p.handles = {a, b, c};
            p.backFacing = back;
            primitives.push_back(p);
        };
        switch (topology)
        {
        case kPointList:
        case kPointListBack:
            for (size_t k = 0; k < n; ++k)
            {
                add(1, at(k), 0, 0, topology == kPointListBack);
            }
            break;
        case kLineStrip:
        case kLineStripBack:
            for (size_t k = 0; k + 1 < n; ++k)
            {
                add(2, at(k), at(k + 1), 0, topology == kLineStripBack);
            }
            break;
        case kTriangleFan:
            for (size_t k = 1; k + 1 < n; ++k)
            {
                add(3, at(0), at(k), at(k + 1), false);
            }
            break;
        case kTriangleList:
            // One or two vertices left over are dropped: 7 vertices give two triangles.
            for (size_t k = 0; k + 3 <= n; k += 3)
            {
                add(3, at(k), at(k + 1), at(k + 2), false);
            }
            break;
        case kTriangleStrip:
            for (size_t k = 0; k + 3 <= n; ++k)
            {
                if (k % 2 == 0)
                {
                    add(3, at(k), at(k + 1), at(k + 2), false);
                }
                else
                {
                    // Every second strip triangle has its first two vertices swapped to keep the
                    // winding: vertices 0 1 2 3 give 0 1 2 and then 2 1 3.
                    add(3, at(k + 1), at(k), at(k + 2), false);
                }
            }
            break;
        default:
            error = Text("the clipper thread's primitive topology %u is not modelled", topology);
            return false;
        }
        i = end + 1;
    }
    return true;
}
} // namespace PlatformGPU
