// GpuScene.h: a command buffer that draws one primitive on the stand-in GPU, with the state it
// reads laid out by hand in two heaps, and the fixture that runs it behind the stand-in
// kernel (a service with a share group and a context connection, execution on).
//
//   class MyTest : public gfxtest::GpuSceneTest {};
//   TEST_F(MyTest, Draws) {
//       Attach(5, 0x00000004, 16, 8);            // the window drawable
//       gfxtest::PrimitiveScene scene;           // change what the case needs
//       EXPECT_EQ(SceneError(scene), "");        // the error after "0xOOOO 3D primitive: "
//   }
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Kernel/KernelControl.h"
#include "Platform/Kernel/VirtualMemory.h"
#include "support/CommandBufferWriter.h"
#include "support/KernelFixture.h"
#include "support/eu/EUImageBuilder.h"

namespace gfxtest
{
constexpr uint32_t kGpuSceneService = 0x73;
constexpr uint32_t kGpuSceneHeapBytes = 8192;

// State base address: eight dwords after the indirect-state header.
void StateBaseAddress(CommandBufferWriter& w, uint32_t heapA, uint32_t heapB);

// The state a primitive reads, laid out by hand: unit records in heap A (VS without a kernel,
// with four one-row URB entries, GS and CLIP off, SF, WM with one binding-table entry, CC), a
// one-dword kernel for SF and WM, the WM binding table and its surface state in heap B (a
// 16 x 8 surface of format 192, four bytes a pixel, pitch 64), named by a window
// binding-table header; the window is 16 x 8 of colour code 4 (rows of 64 bytes, 512 bytes).
// Vertex buffer 0 (pitch 12) is heap A from 0x1000, named by the vertex-buffer token's
// record; each element reads the three floats into the entry at its destination dword with
// 1.0 after them. The URB: VS rows 0-7, no GS, CLIP rows 8-15, SF rows 16-23, the CS rows
// 24-27 (unless `urbFence` says otherwise).
struct PrimitiveScene
{
    uint32_t heapBytes = kGpuSceneHeapBytes; // of each heap
    uint32_t urbFence[2] = {8 | 8 << 10 | 16 << 20, 24 | 24 << 10 | 28 << 20};
    uint32_t sfRecord = 0x040;
    bool vertexToken = true;
    uint32_t vertexObject = 0; // 0: heap A
    uint32_t elementFormat = 64;
    // The destination dword of each vertex element (all read the same position): dwords 4-7
    // the vertex header's position; a copy at 8 is the family's 4D clip-space position.
    // Elements of zeros fill the dwords before the first (elements name no destination).
    std::vector<uint32_t> elementsAt = {4};
    // false: the elements store constants (0, 0, 0, 1) and read no buffer.
    bool elementReads = true;
    uint32_t startVertex = 0;
    uint32_t vsEntries = 1; // in fours
    uint32_t vsRows = 1;    // of each VS entry
    uint32_t wmKernel = 0x800;
    uint32_t wmEntries = 1;
    uint32_t surfaceState = 0x200;
    uint32_t surfaceHeight = 8;
    uint32_t surfacePitch = 64; // in the surface state (0: the field left 0)
    uint32_t surfaceDw3 = 0;    // bits ORed into the surface state's dword 3 (its tiling)
    uint32_t surfaceDw5 = 0;    // the surface state's dword 5 (its tile offsets)
    bool windowHeader = true;
    // The render target's memory: this kernel object, from byte 0, named by an even
    // binding-table header in place of the window's (0: the window).
    uint32_t targetObject = 0;
    // A depth buffer after the window depth header (the drawable's depth plane) and a
    // clear-parameters command: its header's flags (bit 15 the value is valid) and its value
    // (none: no command).
    bool windowDepth = false;
    std::vector<uint32_t> clearParams;
    // The colour-calculator record's dwords 0-2 (at 0x0C0): stencil, depth test and writes.
    uint32_t ccDw0 = 0;
    uint32_t ccDw1 = 0;
    uint32_t ccDw2 = 0;
    // Its alpha test, blend and logic-op dwords 3, 5, 6 and 7, and bits ORed into the surface
    // state's dword 0 (blend enable, write disables).
    uint32_t ccDw3 = 0;
    uint32_t ccDw5 = 0;
    uint32_t ccDw6 = 0;
    uint32_t ccDw7 = 0; // the alpha reference
    uint32_t surfaceDw0 = 0;
    // A texture for the pixel kernel (none when `textureState` is empty): WM binding-table
    // entry 1 names the surface state `textureState` (6 dwords, its base address an offset in
    // heap A) at 0x240 of heap B, named by an even binding-table header over heap A; `texels`
    // go to 0x1C00 of heap A, the sampler states (4 dwords each) to 0x300, and the WM record's
    // dword 4 points at them (one group of four). Set `wmEntries` to 2 with it.
    std::vector<uint32_t> textureState;
    std::vector<uint8_t> texels;
    std::vector<uint32_t> samplerStates;
    // The kernel object the texture's binding-table header names (0: heap A), such as a
    // texture's storage made by MakeTextureObject.
    uint32_t textureObject = 0;
    // An indexed draw: the index buffer is heap B from 0x1800 (its token's record names it),
    // `indexBytes` long, in `indexFormat` (0 bytes, 1 16-bit, 2 32-bit), with the cut index
    // enabled or not; the primitive's base vertex.
    bool indexed = false;
    bool indexToken = true;
    bool indexCommand = true;
    uint32_t indexFormat = 1;
    bool cutIndex = false;
    std::vector<uint8_t> indexBytes;
    uint32_t baseVertex = 0;
    uint32_t instances = 1;
    // A constant buffer in the command streamer's URB entry (from the CS fence): the
    // `constantRows` 64-byte rows at 0x1800 of heap A, from `constantData`, in one CS entry of
    // as many rows.
    bool constants = false;
    uint32_t constantRows = 1;
    std::vector<float> constantData;
    // A second URB fence (its dwords 1 and 2) after the constant buffer; none when empty.
    std::vector<uint32_t> fenceAfterConstants;
    // The VS kernel at 0x600 of heap A and the VS record's dword 3; no kernel: the VS
    // function is off and the fetched vertices pass.
    std::vector<G4HDL::SEUInstruction> vsKernel;
    uint32_t vsReadLocation = 1 << 11 | 1; // one row into r1
    // The primitive: its topology and vertices (x, y, z at 0x1000 of heap A, w 1.0); the
    // default ones have no area and draw nothing.
    uint32_t topology = 15; // rectangle list
    std::vector<float> positions = std::vector<float>(9, 0.0f);
    // The setup kernel at 0x400 (none: a lone mov that never ends) and the setup record's
    // dwords 3, 5, 6 and 7; one setup entry of two rows.
    std::vector<G4HDL::SEUInstruction> sfKernel;
    uint32_t sfDw3 = 1 << 11 | 1 << 4 | 3; // the vertex's second register into r3
    uint32_t sfDw5 = 0;
    uint32_t sfDw6 = 1u << 29 | 2u << 24; // cull none, lines one pixel wide
    uint32_t sfDw7 = 0;                   // bit 11 the point width from here, 10:0 it in 1/8
    // The setup viewport at 0x0E0: its transform (m00, m11, m22, m30, m31, m32) and its
    // scissor rectangle (minimum, maximum corner).
    float setupViewport[6] = {};
    uint32_t scissor[2] = {0, 0};
    // The clip unit: enabled with its record at 0x140, its dwords 3 and 5 and its kernel at
    // `clipKernelAt` (none: the setup kernel's pointer); `clipEntries` clip entries of
    // `clipRows` rows.
    bool clipEnabled = false;
    uint32_t clipDw3 = 2 << 11 | 1; // each vertex's two registers from r1
    uint32_t clipDw5 = 0;
    std::vector<G4HDL::SEUInstruction> clipKernel;
    std::vector<uint8_t> clipKernelBytes; // a compiled kernel in place of clipKernel
    uint32_t clipKernelAt = 0xA00;
    uint32_t clipEntries = 4;
    uint32_t clipRows = 1;
    // The pixel kernel at 0x800 (none: a lone mov) and the pixel record's dwords 3 and 5.
    std::vector<G4HDL::SEUInstruction> wmProgram;
    uint32_t wmDw3 = 2 << 11 | 4;  // the setup entry's two registers into r4, r5
    // Thread dispatch, the early depth test (as the driver's record has it with the stencil
    // test off: the windower's payload and writes carry no depth registers), 16 pixels.
    uint32_t wmDw5 = 1u << 19 | 1u << 18 | 2;
    // A second pixel kernel at 0xC00 (none when empty), and the pixel record's kernel slots
    // 1 and 2 (dwords 8 and 9: 0xC00 names it) and its depth offset constant and scale
    // (dwords 6 and 7, floats).
    std::vector<G4HDL::SEUInstruction> wmSecondProgram;
    uint32_t wmDw8 = 0;
    uint32_t wmDw9 = 0;
    float depthOffset[2] = {0.0f, 0.0f};
    bool drawingRectangle = true;
    uint32_t drawingMax = 15 | 7 << 16;
    // Commands written before the primitive, each whole (the stipples' and the depth offset
    // clamp's, say).
    std::vector<std::vector<uint32_t>> commands;

    void WriteHeaps(uint8_t* a, uint8_t* b) const;
    // Writes the buffer up to the primitive; returns the primitive's offset, and the vertex
    // buffers' in `buffersAt`.
    uint32_t Write(CommandBufferWriter& w, uint32_t heapA, uint32_t heapB,
                   uint32_t* buffersAt = nullptr) const;
};

// A setup kernel (core family 7) that writes its r2 (Z0, 1/W0, Z1, 1/W1, Z2, 1/W2, 0, 0) as
// the three coefficient rows of the first attribute pair: every channel's plane is {r2.c,
// r2.c, 0, r2.c} in the pixel thread's setup data.
std::vector<G4HDL::SEUInstruction> SetupPlanesKernel();

// Expects pixel (x, y) of the 32-bit plane's upper-left width x height pixels to hold `colour`
// where `drawn` says so and `untouched` elsewhere; failures name `what` and the pixel.
void ExpectPixels(const PlatformKernel::SurfaceMemory& plane, uint32_t width, uint32_t height,
                  const std::function<bool(uint32_t, uint32_t)>& drawn, uint32_t colour,
                  uint32_t untouched, const std::string& what);

// The stand-in kernel with one service (kGpuSceneService, 8192-byte command buffers), a share
// group and a linked context connection, and the stand-in GPU executing what completes.
class GpuSceneTest : public KernelTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Mapped process memory of `size` bytes.
    uint8_t* Map(uint32_t size);
    // A kind-6 object over fresh mapped memory, as the driver's heaps are; its id.
    uint32_t MakeHeap(uint8_t** bytes = nullptr, uint32_t size = kGpuSceneHeapBytes);
    // A texture's storage as the driver's upload leaves it: a standard object (kind 8) whose
    // tiled GPU surface is `pitch` x `height` bytes, with face 0's level 0 (`width` x `height`
    // texels of `bytesPerPixel` bytes, rows of `pitch` bytes from `texels`) in its staging data
    // at blit (0, 0), and the level's staged bit set; its id, and its shared header in
    // `shared`. `firstLevel` is the host's number of its level 0.
    uint32_t MakeTextureObject(uint32_t width, uint32_t height, uint32_t pitch,
                               uint32_t bytesPerPixel, const std::vector<uint8_t>& texels,
                               sIOClientShared** shared = nullptr, uint8_t firstLevel = 0);
    // Adds a drawable surface of the service and attaches it to the context.
    void Attach(uint32_t surfaceId, uint64_t format, uint32_t width, uint32_t height);
    // A plane of a surface of the service (expected to be there: no bytes otherwise).
    PlatformKernel::SurfaceMemory Plane(uint32_t surfaceId, PlatformKernel::SurfacePlane which);
    // Writes a buffer with `fill`, hands it back and returns the execution records since.
    std::vector<PlatformKernel::ExecutionRecord>
    Submit(const std::function<void(CommandBufferWriter&)>& fill);
    std::string ErrorOf(const std::function<void(CommandBufferWriter&)>& fill);
    // Runs the primitive scene over two fresh heaps: its error, less the "0xOOOO name: "
    // prefix of the primitive (or, for `atBuffers`, of the vertex-buffers command) when the
    // error starts with it.
    std::string SceneError(const PrimitiveScene& scene, bool atBuffers = false);

    struct Memory
    {
        GfxMemoryEntry entry = 0;
        uint64_t address = 0;
        uint64_t size = 0;
    };
    static constexpr uint32_t kService = kGpuSceneService;
    GfxKernelConnection m_group = 0;
    GfxKernelConnection m_context = 0;
    std::vector<Memory> m_memory;
};
} // namespace gfxtest
