// GpuClip.h: the stand-in GPU's clipper thread: the clip unit's kernel run for one primitive
// with the payload its record describes, its URB writes landing in clip entries, and the
// primitives it emits gathered for the setup stage. Private to Platform/GPU.
//
// Payload, from the clip record's dword 3 (bits 30:25 constant URB read length, 16:11 vertex
// URB read length, 9:4 its offset, 3:0 the payload start register; lengths and offsets in
// 32-byte registers):
//   - r0, the thread header: dword 2 the primitive's hardware topology (bits 4:0) and its clip
//     flags (planes 0-3 in bits 25 down to 22, planes 4 and 5 in bits 27 and 26: the planes
//     some vertex lies outside), the rest zero;
//   - from the payload start register: the constant URB read (the viewport constants), then
//     each vertex's URB read in turn;
//   - every other register zero, all eight channels enabled.
// A plane value of a vertex is (extent x w - coordinate) x sign over the eight extents of the
// constants (block B's four, the common row's dwords 4-7), with the signs 1, -1, 1, -1, 1, -1
// for x, x, y, y, z, z; the vertex lies outside the plane when its value is above 0.
//
// Handles. FF_SYNC replies 0 (no handle: the thread allocates its first entry itself); every
// allocating write takes the next clip entry. A write that completes an entry (and does not
// end the thread) emits that entry as a vertex with its header's dword 2: bit 1 starts a
// primitive, bit 0 ends it, bits 6:2 the primitive topology.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/GPU/EUInterpreter.h"
#include "Platform/GPU/GpuUrb.h"

namespace PlatformGPU
{
// A vertex the clipper thread emitted.
struct ClipVertex
{
    uint32_t handle = 0; // its clip entry
    uint32_t word2 = 0;  // dword 2 of its completing write's header
};

class ClipThread : public UrbThread
{
public:
    explicit ClipThread(Urb& urb) : UrbThread(urb, kUrbCLIP) {}
    bool UrbWrite(const gfxtest::SEUMessage& message, uint32_t& handle,
                  std::string& error) override;
    bool FFSync(const gfxtest::SEUMessage& message, uint32_t& handle, std::string& error) override;

    std::vector<ClipVertex> vertices; // in emission order
    std::vector<uint32_t> allocated;  // every clip entry the thread took
};

// The clip flags of r0.2 for vertices at the clip-space positions (x, y, z, w) against the
// eight extents, for the planes of `planes` (bit k plane k): the planes some vertex lies
// beyond; `common` takes those every vertex lies beyond.
uint32_t ClipFlags(const std::vector<std::array<float, 4>>& positions, const float extents[8],
                   uint32_t planes = 0x3F, uint32_t* common = nullptr);

// Runs the clip unit's kernel (its thread's URB messages served by `thread`, over `urb`) for a
// primitive of the vertices in `handles` (entries of URB
// unit `vertexUnit`) with the constant registers (8 dwords each, as many as the record reads);
// false, with the reason, for a payload the GPU does not model or a thread that fails or does
// not end.
bool RunClipThread(gfxtest::CEUInterpreter& eu, Urb& urb, ClipThread& thread, uint32_t vertexUnit,
                   uint32_t recordDw3, const void* kernel, size_t bytes,
                   const std::vector<uint32_t>& handles, const std::vector<uint32_t>& constants,
                   uint32_t headerWord2, std::string& error);

// A primitive the setup stage draws from clip entries: a point (one entry), a line (two) or a
// triangle (three), and whether the thread marked it back-facing.
struct ClipPrimitive
{
    uint32_t count = 0;
    std::array<uint32_t, 3> handles = {};
    bool backFacing = false;
};

// The points, lines and triangles of the primitives the thread emitted between their start
// and end vertices: point lists (topology 1, back-facing 17), line strips (3, back-facing
// 19), triangle lists, strips and fans (4, 5, 6); false for another topology or a primitive
// without its start or end.
bool ClipPrimitives(const std::vector<ClipVertex>& vertices, std::vector<ClipPrimitive>& primitives,
                    std::string& error);
} // namespace PlatformGPU
