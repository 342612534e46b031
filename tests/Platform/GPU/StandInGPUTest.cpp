// StandInGPUTest.cpp: the stand-in GPU behind the stand-in kernel: execution only when turned
// on and only when the GPU timeline completes a buffer, a faulted chain not run, the walk's
// errors (offset, command name, reason) for a table of buffers that end execution, addresses
// resolved through the patch tokens and headers (heaps to kernel objects, store data to
// GPU-visible memory, vertex buffers to the connection's vertex buffers or kernel objects, the
// depth buffer to the drawable's depth plane or a framebuffer object, pipe-control post-sync
// writes to GPU-visible memory), vertex fetch and the vertex unit's kernel (one thread per two
// vertices) at a primitive, indexed and instanced draws, and the memory an attached drawable
// surface gets.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/GPU/StandInGPU.h"
#include "Platform/Kernel/ContextRecords.h"
#include "Platform/Kernel/KernelControl.h"
#include "Platform/Kernel/KernelObjects.h"
#include "Platform/Kernel/VirtualMemory.h"
#include "support/CommandBufferWriter.h"
#include "support/KernelFixture.h"
#include "support/KnownCommandBuffer.h"
#include "support/eu/EUImageBuilder.h"
#include "support/eu/GpuScene.h"

namespace
{
using gfxtest::CommandBufferWriter;
using PlatformKernel::ExecutionRecord;

using gfxtest::PrimitiveScene;
using gfxtest::StateBaseAddress;

class StandInGPUTest : public gfxtest::GpuSceneTest
{
};

TEST_F(StandInGPUTest, RunsOnlyWhenTurnedOnAndWhenTheTimelineCompletes)
{
    auto flush = [](CommandBufferWriter& w)
    {
        w.Command({0x02000000, 0});
        w.End();
    };
    PlatformGPU::EnableExecution(false);
    EXPECT_TRUE(Submit(flush).empty()) << "off: buffers complete without execution";

    PlatformGPU::EnableExecution(true);
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kService, true));
    EXPECT_TRUE(Submit(flush).empty()) << "held: the GPU has not reached the buffer";
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kService, false));
    const std::vector<ExecutionRecord> records = PlatformKernel::Executions();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].run);
    EXPECT_EQ(records[0].error, "");
    EXPECT_EQ(records[0].connection, m_context);
    EXPECT_EQ(records[0].timestamp, PlatformKernel::IssuedTimestamp(kService));
}

TEST_F(StandInGPUTest, AFaultedChainIsNotRun)
{
    // A misplaced patch header ends the chain normally but is a fault; a chain that leaves the
    // buffer never ends.
    const std::vector<ExecutionRecord> misplaced = Submit(
        [](CommandBufferWriter& w)
        {
            w.Token(kGfxTokenIndirectStateBase, {1, 2});
            w.End();
        });
    ASSERT_EQ(misplaced.size(), 1u);
    EXPECT_FALSE(misplaced[0].run);
    EXPECT_EQ(misplaced[0].error,
              "not run: the patch-token chain has a fault: patch header misplaced");

    const std::vector<ExecutionRecord> leaves =
        Submit([](CommandBufferWriter& w) { gfxtest::PutKnownWord(w.Buffer(), 60, 0x00FFFFFF); });
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_FALSE(leaves[0].run);
    EXPECT_EQ(leaves[0].error,
              "not run: the patch-token chain has a fault: the chain leaves the buffer");
}

TEST_F(StandInGPUTest, WhatTheGPUDoesNotModelEndsTheBufferWithANamedError)
{
    const uint32_t heap = MakeHeap();
    struct Case
    {
        const char* what;
        std::function<void(CommandBufferWriter&)> fill;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a dword no command starts", [](CommandBufferWriter& w) { w.Command({0x12345678}); },
         "0x0040 unknown command: dword 12345678 starts no command of the table"},
        {"a command the GPU does not model",
         [](CommandBufferWriter& w) {
             w.Command({0x50f00004, 0, 0, 0, 0, 0});
         },
         "0x0040 blitter source copy: not modelled by the stand-in GPU"},
        {"a command cut short by a token",
         [](CommandBufferWriter& w) {
             w.Command({0x79000002, 0});
         },
         "0x0040 drawing rectangle: its 4 dwords run into the token or header at 0x0048"},
        // Thirteen no-ops put the fence at 0x74; the header's two words start at 0x78.
        {"a command cut short by the two words a patch header starts with",
         [heap](CommandBufferWriter& w)
         {
             for (int i = 0; i < 13; ++i)
             {
                 w.Command({0});
             }
             w.Command({0x60000001});
             StateBaseAddress(w, heap, heap);
         },
         "0x0074 URB fence: its 3 dwords run into the token or header at 0x0078"},
        {"state base address without its header",
         [](CommandBufferWriter& w) {
             w.Command({0x61010006, 1, 1, 0, 1, 1, 0, 1});
         },
         "0x0040 state base address: no indirect-state header announces it: its base "
         "addresses resolve to nothing"},
        // The header's token lands at 0x80 with its two handles: the command is at 0x8c.
        {"a heap handle that names no object",
         [heap](CommandBufferWriter& w) { StateBaseAddress(w, 0xBAD, heap); },
         "0x008c state base address: the address resolves to no object: general-state heap "
         "handle 2989"},
        {"a store to an address no GPU-visible range holds",
         [](CommandBufferWriter& w)
         {
             w.Token(kGfxTokenStoreDataImmediate);
             w.Command({0x10400003, 0, 0x1000, 1, 2});
         },
         "0x0044 store data immediate: the address resolves to no object: GPU address "
         "0x00001000"},
        {"a register load of a register the GPU does not keep",
         [](CommandBufferWriter& w) {
             w.Command({0x11000001, 0x2718, 0});
         },
         "0x0040 load register immediate: register 0x2718 is not modelled"},
        {"URB fences out of order",
         [](CommandBufferWriter& w) {
             w.Command({0x60000001, 24 | 16 << 10, 56 | 56 << 10});
         },
         "0x0040 URB fence: URB fences VS 24, GS 16, CLIP 0, SF 56, vertex fetch 56, CS 0 are "
         "out of order or past the 1024-row URB"},
        {"a constant buffer without a state base address",
         [](CommandBufferWriter& w) {
             w.Command({0x60020000 | 1u << 8, 0x40});
         },
         "0x0040 constant buffer: no state base address was executed: the constant buffer "
         "resolves to nothing"},
        {"a constant buffer past its heap",
         [heap](CommandBufferWriter& w)
         {
             StateBaseAddress(w, heap, heap);
             w.Command({0x60000001, 8 | 8 << 10 | 8 << 20, 16 | 16 << 10 | 20 << 20});
             w.Command({0x60010000, 1 << 4});
             w.Command({0x60020000 | 1u << 8, 0x1FC0 | 1});
         },
         "0x00c0 constant buffer: the constant buffer at 0x1fc0 (128 bytes) lies outside its "
         "8192-byte general-state heap"},
        // The command streamer takes its entries when it fills one: the constant buffer.
        {"command-streamer entries past their region",
         [heap](CommandBufferWriter& w)
         {
             StateBaseAddress(w, heap, heap);
             w.Command({0x60000001, 8 | 8 << 10 | 8 << 20, 16 | 16 << 10 | 16 << 20});
             w.Command({0x60010000, 1});
             w.Command({0x60020000 | 1u << 8, 0x40});
         },
         "0x00c0 constant buffer: 1 CS URB entries of 1 rows do not fit the unit's 0-row "
         "region"},
        {"a window depth header without a drawable",
         [](CommandBufferWriter& w)
         {
             w.PatchHeader(kGfxTokenDepthWindow, {0});
             w.Command({0x79050004, 0x20000000, 0, 0, 0, 0});
         },
         "0x0088 depth buffer: the address resolves to no object: the window (surface 0) has no "
         "depth buffer"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ErrorOf(
                      [&](CommandBufferWriter& w)
                      {
                          c.fill(w);
                          w.End();
                      }),
                  c.error)
            << c.what;
    }
    // The kernel's own hand-made buffer: its index-buffer token at 0x48 is the first word of a
    // three-word patch record, and the word after that record starts no command.
    PlatformKernel::ClearExecutions();
    gfxtest::FillKnownCommandBuffer(gfxtest::NextCommandBuffer(m_context), heap, heap);
    gfxtest::NextCommandBuffer(m_context);
    ASSERT_EQ(PlatformKernel::Executions().size(), 1u);
    EXPECT_EQ(PlatformKernel::Executions()[0].error,
              "0x0054 unknown command: dword 22222222 starts no command of the table");
}

TEST_F(StandInGPUTest, StateCommandsOfFeaturesTheUnitsLeaveOffAndTheTwoRegisterLoadsRun)
{
    // The state the driver sends with every full state: its features stay off in the unit
    // records, so the GPU keeps it and runs on; so do the two masked register loads.
    EXPECT_EQ(ErrorOf(
                  [](CommandBufferWriter& w)
                  {
                      w.Command({0x61020000, 0});                   // system-instruction pointer
                      w.Command({0x79040002, 0x40000000, 0, 0});    // chroma key
                      w.Command({0x79010003, 0, 0, 0, 0x3f800000}); // constant colour
                      w.Command({0x79090000, 0});                   // global depth offset clamp
                      w.Command({0x79080001, 0, 0});                // line stipple
                      w.Command({0x79060000, 0});                   // polygon stipple offset
                      w.Command({0x790a0001, 0, 0});                // antialiased lines
                      w.Command({0x790b0002, 0x20000000, 0, 0xffffffff}); // stream-output index
                      w.Command({0x79110000, 9});                         // monochrome filter size
                      w.Command({0x11000001, 0x2120, 0x00040004});
                      w.Command({0x11000001, 0x2084, 0xf0000000});
                      w.End();
                  }),
              "");
}

TEST_F(StandInGPUTest, ACommandMayEndInTheZeroWordsThatLeadToAPatchHeader)
{
    // A command-streamer URB state of no entries ends in a zero dword, which the chain walk
    // counts among the header's leading zero words; the command keeps its two dwords, and its
    // state is set: the one after the header is what the constant buffer takes.
    const uint32_t heap = MakeHeap();
    EXPECT_EQ(ErrorOf(
                  [heap](CommandBufferWriter& w)
                  {
                      w.Command({0x60000001, 8 | 8 << 10 | 8 << 20, 16 | 16 << 10 | 16 << 20});
                      w.Command({0x60010000, 0});
                      StateBaseAddress(w, heap, heap);
                      w.Command({0x60010000, 1});
                      w.Command({0x60020000 | 1u << 8, 0x40});
                      w.End();
                  }),
              "0x00b4 constant buffer: 1 CS URB entries of 1 rows do not fit the unit's 0-row "
              "region");
}

// A pass-through vertex kernel: the header and the two vertices' first two attributes (r1,
// r2) written back to their entries by an interleaved write that ends the thread (or, `ends`
// false, no write at all).
std::vector<G4HDL::SEUInstruction> PassThrough(bool ends = true)
{
    return gfxtest::UrbCopyKernel(1, 2, 0, ends, 1);
}

// A sound state whose primitive has no area draws nothing and ends without an error.
const char* const kNothingDrawn = "";

// A rectangle over the scene's drawable, set up by a copying setup kernel and shaded by a
// constant-colour pixel kernel that writes binding-table entry 0.
void Draws(PrimitiveScene& s)
{
    const float unused[4] = {};
    s.positions = {16, 8, 0.25f, 0, 8, 0.25f, 0, 0, 0.25f};
    s.sfKernel = gfxtest::SetupPlanesKernel();
    s.wmProgram = gfxtest::ConstantColourKernel(16, 0, unused, 5);
}

TEST_F(StandInGPUTest, APrimitiveReadsItsRecordsAndEndsAtTheFirstFault)
{
    Attach(5, 0x00000004, 16, 8);
    struct Case
    {
        const char* what;
        std::function<void(PrimitiveScene&)> change;
        const char* error; // after "0xOOOO 3D primitive: "
    };
    const std::vector<Case> cases = {
        {"a sound state", [](PrimitiveScene&) {}, kNothingDrawn},
        {"a pass-through vertex kernel", [](PrimitiveScene& s) { s.vsKernel = PassThrough(); },
         kNothingDrawn},
        {"a vertex kernel that does not end",
         [](PrimitiveScene& s) { s.vsKernel = PassThrough(false); },
         // it runs on into the zeros of the heap after its three instructions
         "vertices 0 and 1: the vertex thread failed: 0x0030: unsupported opcode (opcode 0): "
         "illegal "
         "{ Align1 }"},
        {"a vertex kernel reading constants",
         [](PrimitiveScene& s)
         {
             s.vsKernel = PassThrough();
             s.vsReadLocation |= 1u << 25;
         },
         "vertices 0 and 1: a constant URB read of the vertex unit (read length 1) without a "
         "constant buffer"},
        // Heap A holds 4096 bytes from 0x1000: vertex 341 is bytes 4092-4103.
        {"a vertex kernel reading the constant buffer",
         [](PrimitiveScene& s)
         {
             s.vsKernel = PassThrough();
             s.vsReadLocation |= 1u << 25;
             s.constants = true;
         },
         kNothingDrawn},
        {"a vertex read past its buffer", [](PrimitiveScene& s) { s.startVertex = 340; },
         "vertex 341: vertex element 1 reads vertex 341 past the end of its 4096-byte vertex "
         "buffer"},
        {"a vertex format not modelled", [](PrimitiveScene& s) { s.elementFormat = 192; },
         "vertex 0: vertex element 1: format 192 is not modelled"},
        {"VS entries past the VS region", [](PrimitiveScene& s) { s.vsEntries = 3; },
         "12 VS URB entries of 1 rows do not fit the unit's 8-row region"},
        {"a unit record outside its heap", [](PrimitiveScene& s) { s.sfRecord = 0x2000; },
         "the SF unit record at 0x2000 (32 bytes) lies outside its 8192-byte general-state heap"},
        {"a kernel pointer to no kernel", [](PrimitiveScene& s) { s.wmKernel = 0xC00; },
         "the WM kernel pointer 0xc00 points to no kernel (an illegal instruction)"},
        {"a kernel pointer outside the heap", [](PrimitiveScene& s) { s.wmKernel = 0x2000; },
         "the WM kernel pointer 0x2000 points outside its 8192-byte instruction heap"},
        // A surface state is read when a message goes through its entry: the first pixel
        // thread's render-target write ends the primitive; with no pixel drawn, nothing does.
        {"a binding-table entry past the heap",
         [](PrimitiveScene& s)
         {
             Draws(s);
             s.surfaceState = 0x2000;
         },
         "the primitive from vertex 0: the pixel thread at (0, 0) failed: 0x0060: render-target "
         "write refused: WM binding-table entry 0 names a surface state at 0x2000 outside its "
         "8192-byte surface-state heap"
         ": send      (16) null.0<1>:uw m1 null 0x25 0x06084100 { Align1 }"},
        {"a surface state past its buffer",
         [](PrimitiveScene& s)
         {
             Draws(s);
             s.surfaceHeight = 9;
         },
         "the primitive from vertex 0: the pixel thread at (0, 0) failed: 0x0060: render-target "
         "write refused: the surface state at 0x200 (16 x 9, pitch 64, 4 bytes a pixel at +0) "
         "lies past the end of its 512-byte buffer"
         ": send      (16) null.0<1>:uw m1 null 0x25 0x06084100 { Align1 }"},
        {"a surface state no header names",
         [](PrimitiveScene& s)
         {
             Draws(s);
             s.windowHeader = false;
         },
         "the primitive from vertex 0: the pixel thread at (0, 0) failed: 0x0060: render-target "
         "write refused: the surface state at 0x200 resolves to no object: no binding-table "
         "header entry names it"
         ": send      (16) null.0<1>:uw m1 null 0x25 0x06084100 { Align1 }"},
        {"a surface state no header names, through which nothing is written",
         [](PrimitiveScene& s) { s.windowHeader = false; }, kNothingDrawn},
    };
    for (const Case& c : cases)
    {
        PrimitiveScene scene;
        c.change(scene);
        EXPECT_EQ(SceneError(scene), c.error) << c.what;
    }
}

// The driver sends the command-streamer URB state before the URB fence that sizes the CS
// region for it; the entries are taken, and their fit checked, when the constant buffer fills
// one. A fence that moves the CS region takes the constant buffer with it.
TEST_F(StandInGPUTest, TheCommandStreamerTakesItsEntriesWhenTheConstantBufferFillsOne)
{
    const uint32_t heap = MakeHeap();
    // VS 8 rows, no GS, CLIP 8, SF 8; CS 1 row or (from the second fence) 8 rows.
    const std::vector<uint32_t> fenceOneRow = {0x60000001, 8 | 8 << 10 | 16 << 20,
                                               24 | 24 << 10 | 25 << 20};
    const std::vector<uint32_t> fenceEightRows = {0x60003f01, 8 | 8 << 10 | 16 << 20,
                                                  24 | 24 << 10 | 32 << 20};
    const std::vector<uint32_t> fourEntriesOfTwoRows = {0x60010000, 4 | 1 << 4};
    const std::vector<uint32_t> constantBuffer = {0x60020000 | 1u << 8, 0x40 | 1};
    struct Case
    {
        const char* what;
        std::vector<std::vector<uint32_t>> commands;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"the driver's order: the state, then the fence that gives it room",
         {fenceOneRow, fourEntriesOfTwoRows, fenceEightRows, constantBuffer},
         ""},
        {"the state with no fence to give it room",
         {fenceOneRow, fourEntriesOfTwoRows, constantBuffer},
         "0x00c0 constant buffer: 4 CS URB entries of 2 rows do not fit the unit's 1-row "
         "region"},
        {"entries no constant buffer fills", {fenceOneRow, fourEntriesOfTwoRows}, ""},
        {"the fence first, as well",
         {fenceEightRows, fourEntriesOfTwoRows, constantBuffer, fenceEightRows, constantBuffer},
         ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ErrorOf(
                      [&](CommandBufferWriter& w)
                      {
                          StateBaseAddress(w, heap, heap);
                          for (const std::vector<uint32_t>& command : c.commands)
                          {
                              w.Command(command);
                          }
                          w.End();
                      }),
                  c.error)
            << c.what;
    }
    // A vertex kernel reading one constant register: fences that leave the CS region where it
    // was keep the constant buffer, fences that move it lose it.
    Attach(5, 0x00000004, 16, 8);
    PrimitiveScene scene;
    scene.vsKernel = PassThrough();
    scene.vsReadLocation |= 1u << 25;
    scene.constants = true;
    scene.fenceAfterConstants = {scene.urbFence[0], scene.urbFence[1]};
    EXPECT_EQ(SceneError(scene), kNothingDrawn) << "the same fences";
    scene.fenceAfterConstants = {scene.urbFence[0], 24 | 24 << 10 | 32 << 20};
    EXPECT_EQ(SceneError(scene), "vertices 0 and 1: a constant URB read of the vertex unit (read "
                                 "length 1) without a constant buffer")
        << "the CS region grown";
}

TEST_F(StandInGPUTest, VertexBuffersResolveThroughTheVertexBufferTokensRecord)
{
    Attach(5, 0x00000004, 16, 8);
    struct Case
    {
        const char* what;
        std::function<void(PrimitiveScene&)> change;
        const char* error; // after "0xOOOO 3D primitive: "
    };
    // A buffer whose address resolves to nothing is an error only when an element reads it:
    // the driver's unused buffers name no object.
    const std::vector<Case> cases = {
        {"a buffer no token announces", [](PrimitiveScene& s) { s.vertexToken = false; },
         "vertex 0: vertex element 1 reads vertex buffer 0: no vertex-buffer token entry "
         "announces it: its address resolves to nothing"},
        {"a handle that names no object", [](PrimitiveScene& s) { s.vertexObject = 0xBAD; },
         "vertex 0: vertex element 1 reads vertex buffer 0: the address resolves to no object: "
         "handle 2989"},
        {"a handle that names no object, read by no element",
         [](PrimitiveScene& s)
         {
             s.vertexObject = 0xBAD;
             s.elementReads = false;
         },
         kNothingDrawn},
    };
    for (const Case& c : cases)
    {
        PrimitiveScene scene;
        c.change(scene);
        EXPECT_EQ(SceneError(scene), c.error) << c.what;
    }

    // A handle that is the kernel id of a vertex buffer the connection holds reads that
    // buffer (6144 bytes, 2048 from the record's offset 0x1000: vertex 170 is bytes
    // 2040-2051), even where a kernel object has the same id.
    ASSERT_TRUE(PlatformKernel::SetVertexBufferConfig(kService, 6144, 0));
    GfxVertexBufferReply reply = {};
    size_t size = sizeof(reply);
    ASSERT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodNewVertexBuffer, nullptr, 0, nullptr,
                                  0, nullptr, nullptr, &reply, &size),
              0);
    const std::vector<PlatformKernel::VertexBufferInfo> held =
        PlatformKernel::VertexBuffers(m_context);
    ASSERT_EQ(held.size(), 1u);
    PrimitiveScene scene;
    scene.vertexObject = held[0].id;
    scene.startVertex = 169;
    EXPECT_EQ(SceneError(scene), "vertex 170: vertex element 1 reads vertex 170 past the end of "
                                 "its 2048-byte vertex buffer");
}

TEST_F(StandInGPUTest, EachInstanceReleasesItsVertexEntries)
{
    Attach(5, 0x00000004, 16, 8);
    // Four VS entries: three instances of three vertices fit only when each instance gives its
    // entries back; so does every vertex of a pass-through vertex kernel.
    PrimitiveScene scene;
    scene.instances = 3;
    EXPECT_EQ(SceneError(scene), kNothingDrawn);
    scene.vsKernel = PassThrough();
    EXPECT_EQ(SceneError(scene), kNothingDrawn);
    scene.startVertex = 339;
    EXPECT_EQ(SceneError(scene), "instance 0, vertex 341: vertex element 1 reads vertex 341 past "
                                 "the end of its 4096-byte vertex buffer");
}

TEST_F(StandInGPUTest, AnIndexedDrawFetchesItsVerticesByTheIndicesOfItsIndexBuffer)
{
    Attach(5, 0x00000004, 16, 8);
    // Heap A holds 4096 bytes of vertices from 0x1000 (pitch 12): vertex 341 is the first past
    // them, so the error names the first vertex an index reaches past the buffer.
    struct Case
    {
        const char* what;
        uint32_t format;
        bool cut;
        std::vector<uint8_t> bytes;
        uint32_t startVertex;
        uint32_t baseVertex;
        const char* error; // after "0xOOOO 3D primitive: "
    };
    const std::vector<Case> cases = {
        {"16-bit indices",
         1,
         false,
         {2, 0, 0x55, 1, 0, 0},
         0,
         0,
         "vertex 341: vertex element 1 reads vertex 341 past the end of its 4096-byte vertex "
         "buffer"},
        {"32-bit indices in range",
         2,
         false,
         {7, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0},
         0,
         0,
         kNothingDrawn},
        // 1 + 339 fits, the cut index is skipped (0xFF + 339 would be vertex 594), 2 + 339 not.
        {"byte indices, a cut and a base vertex",
         0,
         true,
         {1, 0xFF, 2},
         0,
         339,
         "vertex 341: vertex element 1 reads vertex 341 past the end of its 4096-byte vertex "
         "buffer"},
        {"without the cut index 0xFF is an index",
         0,
         false,
         {1, 0xFF, 2},
         0,
         339,
         "vertex 594: vertex element 1 reads vertex 594 past the end of its 4096-byte vertex "
         "buffer"},
        // The end address bounds the buffer: two 16-bit indices, the third read from index 1.
        {"an index past the end",
         1,
         false,
         {0, 0, 1, 0},
         1,
         0,
         "index 2 lies past the end of the 4-byte index buffer"},
    };
    for (const Case& c : cases)
    {
        PrimitiveScene scene;
        scene.indexed = true;
        scene.indexFormat = c.format;
        scene.cutIndex = c.cut;
        scene.indexBytes = c.bytes;
        scene.startVertex = c.startVertex;
        scene.baseVertex = c.baseVertex;
        EXPECT_EQ(SceneError(scene), c.error) << c.what;
    }

    PrimitiveScene scene;
    scene.indexed = true;
    scene.indexBytes = {0, 0, 1, 0, 2, 0};
    scene.indexCommand = false;
    EXPECT_EQ(SceneError(scene), "an indexed draw without an index buffer");
    scene.indexCommand = true;
    scene.indexToken = false;
    const std::string error = SceneError(scene);
    EXPECT_NE(error.find("index buffer: no index-buffer token announces it: its address resolves "
                         "to nothing"),
              std::string::npos)
        << error;
}

TEST_F(StandInGPUTest, TheDepthBufferResolvesThroughItsHeaderAndAClearNeedsItsValue)
{
    // 16 x 8 of colour code 4 with depth code 3 (24-bit depth, stencil in the top byte).
    Attach(5, 0x03000004, 16, 8);
    PrimitiveScene scene;
    scene.windowDepth = true;
    EXPECT_EQ(SceneError(scene), kNothingDrawn);
    scene.wmDw5 |= 1u << 7; // a hierarchical-depth clear
    EXPECT_EQ(SceneError(scene), "a depth-buffer clear without a valid clear value (clear "
                                 "parameters dword 0 bit 15)");
    scene.clearParams = {1u << 15, 0x123456};
    EXPECT_EQ(SceneError(scene), kNothingDrawn);

    // A framebuffer object's depth buffer: the command's pitch, size and offset must lie in
    // the header's object (8192 bytes: 200 rows of 64 bytes do not fit).
    const uint32_t object = MakeHeap();
    auto depth = [object](uint32_t height)
    {
        return [object, height](CommandBufferWriter& w)
        {
            w.PatchHeader(kGfxTokenDepthFramebuffer, {0x10001, 5, object, 0, 0, 0, 0});
            w.Command({0x79050004, 1u << 29 | 2u << 18 | (64 - 1), 0,
                       (height - 1) << 19 | (16 - 1) << 6, 0, 0});
            w.End();
        };
    };
    EXPECT_EQ(ErrorOf(depth(8)), "");
    const std::string past = ErrorOf(depth(200));
    EXPECT_NE(past.find("depth buffer: the depth buffer (16 x 200, pitch 64 at +0) lies past "
                        "the end of its 8192-byte object"),
              std::string::npos)
        << past;

    // The family's separate stencil and hierarchical depth buffers: only unused ones.
    EXPECT_EQ(ErrorOf(
                  [](CommandBufferWriter& w)
                  {
                      w.Command({0x790E0001, 0, 0});
                      w.Command({0x790F0001, 0, 0});
                      w.End();
                  }),
              "");
    EXPECT_EQ(ErrorOf(
                  [](CommandBufferWriter& w)
                  {
                      w.Command({0x790E0001, 63, 0x1000});
                      w.End();
                  }),
              "0x0040 stencil buffer: a separate stencil or hierarchical depth buffer is not "
              "modelled");
}

TEST_F(StandInGPUTest, AddressesResolveThroughTheirTokensAndHeaders)
{
    const uint32_t heapA = MakeHeap();
    const uint32_t heapB = MakeHeap();
    uint8_t* visible = Map(4096);
    GfxGPUVisibleRequest request = {reinterpret_cast<uintptr_t>(visible), 4096, 0};
    GfxGPUVisibleReply reply = {};
    size_t size = sizeof(reply);
    ASSERT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodMakeGPUVisible, nullptr, 0, &request,
                                  sizeof(request), nullptr, nullptr, &reply, &size),
              0);
    const uint32_t target = static_cast<uint32_t>(reply.gpuAddress) + 0x10;
    EXPECT_EQ(ErrorOf(
                  [&](CommandBufferWriter& w)
                  {
                      StateBaseAddress(w, heapA, heapB);
                      w.Token(kGfxTokenStoreDataImmediate);
                      w.Command({0x10400003, 0, target, 0x11223344, 0x55667788});
                      w.End();
                  }),
              "");
    uint32_t stored[2] = {};
    std::memcpy(stored, visible + 0x10, 8);
    EXPECT_EQ(stored[0], 0x11223344u);
    EXPECT_EQ(stored[1], 0x55667788u);

    // Pipe controls' post-sync writes: none, the immediate, the depth count, the timestamp,
    // each a quadword at the address's bits 31:3.
    const uint32_t gpu = static_cast<uint32_t>(reply.gpuAddress);
    const uint32_t quad = (gpu + 0x40) & ~7u; // four quadwords from here
    PlatformGPU::SetDepthCount(kService, 0x123456789ull);
    const std::vector<ExecutionRecord> records = Submit(
        [&](CommandBufferWriter& w)
        {
            w.Command({0x7a000002, quad, 0xAAAAAAAA, 0xBBBBBBBB});
            w.Command({0x7a000002 | 1u << 14, quad + 8 + 4, 0x01020304, 0x05060708});
            w.Command({0x7a000002 | 2u << 14 | 1u << 13, quad + 16, 0, 0});
            w.Command({0x7a000002 | 3u << 14, quad + 24, 0, 0});
            w.End();
        });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].error, "");
    uint64_t writes[4] = {};
    std::memcpy(writes, visible + (quad - gpu), sizeof(writes));
    EXPECT_EQ(writes[0], 0u) << "no post-sync operation";
    EXPECT_EQ(writes[1], 0x0506070801020304ull);
    EXPECT_EQ(writes[2], 0x123456789ull);
    EXPECT_EQ(writes[3], records[0].timestamp);
    EXPECT_EQ(ErrorOf(
                  [](CommandBufferWriter& w)
                  {
                      w.Command({0x7a000002 | 1u << 14, 0x1000, 1, 2});
                      w.End();
                  }),
              "0x0040 pipe control: the address resolves to no object: post-sync write to GPU "
              "address 0x00001000");
    PlatformGPU::EnableExecution(true);
    EXPECT_EQ(PlatformGPU::DepthCount(kService), 0u) << "turning execution on starts it at 0";
    const uint64_t handle = reply.handle;
    ASSERT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodReleaseGPUVisible, nullptr, 0,
                                  &handle, sizeof(handle), nullptr, nullptr, nullptr, nullptr),
              0);
}

TEST_F(StandInGPUTest, AnAttachedSurfaceGetsColourAndDepthMemory)
{
    PlatformKernel::SurfaceWords words;
    words.words[0] = 0x00000004;
    words.words[1] = 8;
    words.words[2] = 8;
    ASSERT_TRUE(PlatformKernel::AddSurface(kService, 7, words));
    PlatformKernel::SurfaceMemory plane;
    EXPECT_FALSE(PlatformKernel::SurfacePlaneMemory(
        kService, 7, PlatformKernel::SurfacePlane::BackColour, plane))
        << "memory comes with the first attach";
    // 13 x 10 of colour code 4 (four bytes) with depth code 3: rows of 52 bytes round to 64.
    Attach(5, 0x03000004, 13, 10);
    for (PlatformKernel::SurfacePlane which :
         {PlatformKernel::SurfacePlane::FrontColour, PlatformKernel::SurfacePlane::BackColour,
          PlatformKernel::SurfacePlane::Depth})
    {
        ASSERT_TRUE(PlatformKernel::SurfacePlaneMemory(kService, 5, which, plane));
        EXPECT_EQ(plane.width, 13u);
        EXPECT_EQ(plane.height, 10u);
        EXPECT_EQ(plane.bytesPerPixel, 4u);
        EXPECT_EQ(plane.pitch, 64u);
        EXPECT_EQ(plane.size, 640u);
        EXPECT_EQ(plane.bytes[0], 0u);
    }
    // A 16-bit colour surface without depth: no depth plane.
    Attach(6, 0x00000005, 13, 10);
    ASSERT_TRUE(PlatformKernel::SurfacePlaneMemory(
        kService, 6, PlatformKernel::SurfacePlane::BackColour, plane));
    EXPECT_EQ(plane.bytesPerPixel, 2u);
    EXPECT_EQ(plane.pitch, 64u);
    EXPECT_FALSE(PlatformKernel::SurfacePlaneMemory(kService, 6,
                                                    PlatformKernel::SurfacePlane::Depth, plane));
}

// The rectangle and triangle the drawing cases use (x, y, z of three vertices): the whole
// 16 x 8 drawable as the clears send it (right-bottom, left-bottom, left-top), a 13 x 7 one
// and the upper-left half of the drawable.
const std::vector<float> kWholeRectangle = {16, 8, 0.25f, 0, 8, 0.25f, 0, 0, 0.25f};
const std::vector<float> kOddRectangle = {13, 7, 0.25f, 0, 7, 0.25f, 0, 0, 0.25f};
const std::vector<float> kHalfTriangle = {0, 0, 0.25f, 16, 0, 0.25f, 0, 8, 0.25f};

// A hand-made clipper kernel (core family 7, no constants) that sends its triangle back as a
// fan: FF_SYNC, a write that only allocates the first handle, then each vertex (its two
// registers from r1, r3, r5) in a completing write with header dword 2 0x1A, 0x18, 0x19
// (start, middle, end of a triangle fan), and the FF_SYNC that ends the thread.
std::vector<G4HDL::SEUInstruction> FanBackKernel()
{
    using namespace gfxtest;
    using namespace gfxtest::eutest;
    using G4HDL::EU_OPCODE_MOV;
    CEUImageBuilder k(7);
    auto urb = [&](unsigned int length, unsigned int response, bool eot, bool complete,
                   bool allocate, G4HDL::EU_URB_OPCODE opcode)
    {
        k.Send(8, response != 0 ? R(10, UD) : Null(UD), 2, 6,
               k.Descriptors().UrbWrite(length, response, 0, eot, complete, complete, allocate,
                                        G4HDL::EU_URB_SWIZZLE_CONTROL(0), opcode));
    };
    NoMask(k.Op(EU_OPCODE_MOV, 8, R(10, UD), R(0, UD)));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(2, UD), R(10, UD)));
    urb(1, 1, false, false, true, G4HDL::EU_URB_OPCODE_FF_SYNC);
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(2, UD), R(10, UD)));
    urb(1, 1, false, false, true, G4HDL::EU_URB_OPCODE_WRITE);
    const uint32_t words[3] = {0x1A, 0x18, 0x19};
    for (unsigned int v = 0; v < 3; ++v)
    {
        NoMask(k.Op(EU_OPCODE_MOV, 1, R(10, UD, 2), ImmUD(words[v])));
        NoMask(k.Op(EU_OPCODE_MOV, 8, M(2, UD), R(10, UD)));
        NoMask(k.Op(EU_OPCODE_MOV, 8, M(3, UD), R(1 + 2 * v, UD)));
        NoMask(k.Op(EU_OPCODE_MOV, 8, M(4, UD), R(2 + 2 * v, UD)));
        urb(3, 1, false, true, true, G4HDL::EU_URB_OPCODE_WRITE);
    }
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(2, UD), R(10, UD)));
    urb(1, 0, true, false, false, G4HDL::EU_URB_OPCODE_FF_SYNC);
    return k.Code();
}

// The pixel kernel's colour is dwords 0-3 of r5, the second setup register: the plane of
// channel 2 the setup kernel wrote from r2 (Z1 = 0.25 in all three rows): {0.25, 0.25, 0,
// 0.25}, stored as B8G8R8A8: red, green and alpha round(63.75) = 64, blue 0.
constexpr uint32_t kPayloadColour = 0x40404000;
constexpr uint32_t kUntouched = 0xEEEEEEEE;

TEST_F(StandInGPUTest, APrimitiveIsClippedSetUpRasterisedAndShaded)
{
    Attach(5, 0x00000004, 16, 8);
    const PlatformKernel::SurfaceMemory plane = Plane(5, PlatformKernel::SurfacePlane::BackColour);
    ASSERT_EQ(plane.pitch, 64u);
    struct Case
    {
        const char* what;
        std::function<void(PrimitiveScene&)> change;
        std::function<bool(uint32_t, uint32_t)> drawn;
        // The pixels' colour: the setup kernel's payload, whose channels follow the vertices'
        // z (0.25 gives 0x40; a negative z gives 0).
        uint32_t colour = kPayloadColour;
    };
    const float unused[4] = {};
    const std::vector<Case> cases = {
        {"a rectangle over the drawable", [](PrimitiveScene&) {},
         [](uint32_t, uint32_t) { return true; }},
        {"an odd-sized rectangle", [](PrimitiveScene& s) { s.positions = kOddRectangle; },
         [](uint32_t x, uint32_t y) { return x < 13 && y < 7; }},
        {"a 1 x 1 rectangle",
         [](PrimitiveScene& s) { s.positions = {1, 1, 0.25f, 0, 1, 0.25f, 0, 0, 0.25f}; },
         [](uint32_t x, uint32_t y) { return x == 0 && y == 0; }},
        {"a scissored rectangle",
         [](PrimitiveScene& s)
         {
             s.sfDw6 |= 1u << 17;
             s.scissor[0] = 2 | 1 << 16;
             s.scissor[1] = 9 | 4 << 16;
         },
         [](uint32_t x, uint32_t y) { return x >= 2 && x <= 9 && y >= 1 && y <= 4; }},
        {"a drawing rectangle smaller than the drawable",
         [](PrimitiveScene& s) { s.drawingMax = 4 | 2 << 16; },
         [](uint32_t x, uint32_t y) { return x <= 4 && y <= 2; }},
        // Centres (x + 0.5, y + 0.5) below the hypotenuse x / 16 + y / 8 = 1: 2x + 4y + 3 <
        // 32 (no centre lies on it: the left side is odd).
        {"a triangle list",
         [](PrimitiveScene& s)
         {
             s.topology = 4;
             s.positions = kHalfTriangle;
         },
         [](uint32_t x, uint32_t y) { return 2 * x + 4 * y + 3 < 32; }},
        // The two halves of the drawable as a strip: every pixel once.
        {"a triangle strip",
         [](PrimitiveScene& s)
         {
             s.topology = 5;
             s.positions = {0, 0, 0.25f, 16, 0, 0.25f, 0, 8, 0.25f, 16, 8, 0.25f};
         },
         [](uint32_t, uint32_t) { return true; }},
        {"8-pixel dispatch", [](PrimitiveScene& s) { s.wmDw5 = 1u << 19 | 1; },
         [](uint32_t, uint32_t) { return true; }},
        // The window's pitch is the kernel's, whatever the surface state says.
        {"a window surface state without its pitch", [](PrimitiveScene& s) { s.surfacePitch = 0; },
         [](uint32_t, uint32_t) { return true; }},
        {"clip unit accepting all",
         [](PrimitiveScene& s)
         {
             s.clipEnabled = true;
             s.clipDw5 = 4 << 13;
         },
         [](uint32_t, uint32_t) { return true; }},
        {"clip unit clipping normally without tests",
         [](PrimitiveScene& s)
         {
             s.clipEnabled = true;
             s.clipDw5 = 5 << 13 | 1u << 29;
         },
         [](uint32_t, uint32_t) { return true; }},
        // Clip-space positions: the vertices' own (x, y, z, 1), against -1 <= x, y <= 1 with
        // the viewport XY test and -1 <= z <= 1 (the GL clip volume) with the viewport Z test.
        {"normal clipping, every vertex beyond z = w",
         [](PrimitiveScene& s)
         {
             s.clipEnabled = true;
             s.elementsAt = {4, 8};
             s.clipDw5 = 1u << 27;
             s.positions = {16, 8, 2, 0, 8, 2, 0, 0, 2};
         },
         [](uint32_t, uint32_t) { return false; }},
        {"normal clipping, every vertex inside",
         [](PrimitiveScene& s)
         {
             s.clipEnabled = true;
             s.elementsAt = {4, 8};
             s.clipDw5 = 1u << 28 | 1u << 27;
             s.positions = {1, 1, 0.25f, 0, 1, 0.25f, 0, 0, 0.25f};
         },
         [](uint32_t x, uint32_t y) { return x == 0 && y == 0; }},
        // Between the near plane z = -w and z = 0 a vertex is inside; beyond it, dropped.
        {"normal clipping, every vertex between z = -w and z = 0",
         [](PrimitiveScene& s)
         {
             s.clipEnabled = true;
             s.elementsAt = {4, 8};
             s.clipDw5 = 1u << 28 | 1u << 27;
             s.positions = {1, 1, -0.5f, 0, 1, -0.5f, 0, 0, -0.5f};
         },
         [](uint32_t x, uint32_t y) { return x == 0 && y == 0; }, 0},
        {"normal clipping, every vertex beyond z = -w",
         [](PrimitiveScene& s)
         {
             s.clipEnabled = true;
             s.elementsAt = {4, 8};
             s.clipDw5 = 1u << 27;
             s.positions = {1, 1, -2, 0, 1, -2, 0, 0, -2};
         },
         [](uint32_t, uint32_t) { return false; }},
        // Vertex 1 lies beyond x = w: the clipper thread (a hand-made one that sends the
        // triangle back as a fan) emits the triangle, drawn from its clip entries.
        {"normal clipping, a triangle to clip",
         [](PrimitiveScene& s)
         {
             s.clipEnabled = true;
             s.elementsAt = {4, 8};
             s.clipDw5 = 1u << 28;
             s.clipKernel = FanBackKernel();
             s.topology = 4;
             s.positions = kHalfTriangle;
         },
         [](uint32_t x, uint32_t y) { return 2 * x + 4 * y + 3 < 32; }},
        {"clip all",
         [](PrimitiveScene& s)
         {
             s.clipEnabled = true;
             s.clipDw5 = 1 << 13;
             s.clipKernel = FanBackKernel();
             s.topology = 4;
             s.positions = kHalfTriangle;
         },
         [](uint32_t x, uint32_t y) { return 2 * x + 4 * y + 3 < 32; }},
        // Rectangles never reach the clipper thread: the clip-space corners (16, 8), (0, 8),
        // (0, 0) lie partly beyond x = w and y = w, and the rectangle passes unclipped, its
        // pixels bounded by the drawing rectangle; in clip all too. One wholly beyond x = w is
        // trivially rejected.
        {"a rectangle that needs clipping",
         [](PrimitiveScene& s)
         {
             s.clipEnabled = true;
             s.elementsAt = {4, 8};
             s.clipDw5 = 1u << 28;
         },
         [](uint32_t, uint32_t) { return true; }},
        {"a rectangle in clip all",
         [](PrimitiveScene& s)
         {
             s.clipEnabled = true;
             s.clipDw5 = 1 << 13;
         },
         [](uint32_t, uint32_t) { return true; }},
        {"a rectangle beyond x = w",
         [](PrimitiveScene& s)
         {
             s.clipEnabled = true;
             s.elementsAt = {4, 8};
             s.clipDw5 = 1u << 28;
             s.positions = {16, 8, 0.25f, 2, 8, 0.25f, 2, 0, 0.25f};
         },
         [](uint32_t, uint32_t) { return false; }},
        {"clip unit rejecting all",
         [](PrimitiveScene& s)
         {
             s.clipEnabled = true;
             s.clipDw5 = 3 << 13;
         },
         [](uint32_t, uint32_t) { return false; }},
        {"cull both", [](PrimitiveScene& s) { s.sfDw6 = 0; },
         [](uint32_t, uint32_t) { return false; }},
        {"no pixel threads", [](PrimitiveScene& s) { s.wmDw5 = 2; },
         [](uint32_t, uint32_t) { return false; }},
    };
    for (const Case& c : cases)
    {
        PrimitiveScene scene;
        scene.positions = kWholeRectangle;
        scene.sfKernel = gfxtest::SetupPlanesKernel();
        c.change(scene);
        const unsigned int width = (scene.wmDw5 & 2) != 0 ? 16 : 8;
        scene.wmProgram = gfxtest::ConstantColourKernel(width, 0, unused, 5);
        std::memset(plane.bytes, 0xEE, plane.size);
        ASSERT_EQ(SceneError(scene), "") << c.what;
        gfxtest::ExpectPixels(plane, 16, 8, c.drawn, c.colour, kUntouched, c.what);
    }
}

TEST_F(StandInGPUTest, ARectangleDrawsWhereItsDepthTestPassesAndStoresItsDepth)
{
    // 16 x 8 of colour code 4 with depth code 3: 24-bit depth in bits 23:0, the stencil above.
    Attach(5, 0x03000004, 16, 8);
    const PlatformKernel::SurfaceMemory colour = Plane(5, PlatformKernel::SurfacePlane::BackColour);
    const PlatformKernel::SurfaceMemory depth = Plane(5, PlatformKernel::SurfacePlane::Depth);
    ASSERT_GE(depth.pitch, 64u);
    // The left half stores depth 0x800000, the right half 0x100000, every stencil 0x5A. The
    // rectangle lies at z = 0.25: round(0.25 x (2^24 - 1)) = round(4194303.75) = 0x400000,
    // less than the left half's (passes, stored) and more than the right half's (fails).
    auto word = [&depth](uint32_t x, uint32_t y)
    {
        uint32_t w = 0;
        std::memcpy(&w, depth.bytes + y * depth.pitch + 4 * x, 4);
        return w;
    };
    for (uint32_t y = 0; y < 8; ++y)
    {
        for (uint32_t x = 0; x < 16; ++x)
        {
            const uint32_t w = x < 8 ? 0x5A800000u : 0x5A100000u;
            std::memcpy(depth.bytes + y * depth.pitch + 4 * x, &w, 4);
        }
    }
    std::memset(colour.bytes, 0xEE, colour.size);
    PrimitiveScene scene;
    scene.positions = kWholeRectangle;
    scene.sfKernel = gfxtest::SetupPlanesKernel();
    const float unused[4] = {};
    scene.wmProgram = gfxtest::ConstantColourKernel(16, 0, unused, 5);
    scene.windowDepth = true;
    scene.ccDw2 = 1u << 15 | 2u << 12 | 1u << 11; // depth test "less", depth writes
    PlatformGPU::SetDepthCount(kService, 0);
    ASSERT_EQ(SceneError(scene), "");
    for (uint32_t y = 0; y < 8; ++y)
    {
        for (uint32_t x = 0; x < 16; ++x)
        {
            uint32_t pixel = 0;
            std::memcpy(&pixel, colour.bytes + y * colour.pitch + 4 * x, 4);
            EXPECT_EQ(pixel, x < 8 ? kPayloadColour : kUntouched)
                << "colour of (" << x << ", " << y << ")";
            EXPECT_EQ(word(x, y), x < 8 ? 0x5A400000u : 0x5A100000u)
                << "depth of (" << x << ", " << y << ")";
        }
    }
    // The occlusion count: the 8 x 8 pixels that passed.
    EXPECT_EQ(PlatformGPU::DepthCount(kService), 64u);

    // Without pixel threads the tests and writes still run: the same rectangle again, now
    // at the stored depth of the left half, fails there ("less"), and the right half fails as
    // before: nothing passes, nothing changes.
    scene.wmDw5 = 2;
    ASSERT_EQ(SceneError(scene), "");
    EXPECT_EQ(PlatformGPU::DepthCount(kService), 64u);
    EXPECT_EQ(word(0, 0), 0x5A400000u);
}

TEST_F(StandInGPUTest, AFaceIsFrontOrBackByItsWindingOnTheScreenAndTheFrontWindingBit)
{
    // 16 x 8 of colour code 4 with depth code 3 (24-bit depth, the stencil in the top byte).
    Attach(5, 0x03000004, 16, 8);
    const PlatformKernel::SurfaceMemory colour = Plane(5, PlatformKernel::SurfacePlane::BackColour);
    const PlatformKernel::SurfaceMemory depth = Plane(5, PlatformKernel::SurfacePlane::Depth);
    // The upper-left half of the drawable both ways round: (0, 0), (16, 0), (0, 8) runs
    // clockwise on the screen (y down), its mirror counter-clockwise; both cover the centres
    // with 2x + 4y + 3 < 32.
    const std::vector<float> clockwise = kHalfTriangle;
    const std::vector<float> counterClockwise = {0, 0, 0.25f, 0, 8, 0.25f, 16, 0, 0.25f};
    constexpr uint32_t kCullFront = 2u << 29, kCullBack = 3u << 29;
    struct Case
    {
        const char* what;
        uint32_t winding; // setup record dword 5 bit 0: 1 counter-clockwise front faces
        uint32_t cull;
        const std::vector<float>* positions;
        uint32_t topology;
        bool drawn;
    };
    const Case cases[] = {
        {"clockwise front faces, back culled, clockwise", 0, kCullBack, &clockwise, 4, true},
        {"clockwise front faces, back culled, counter-clockwise", 0, kCullBack, &counterClockwise,
         4, false},
        {"clockwise front faces, front culled, clockwise", 0, kCullFront, &clockwise, 4, false},
        {"clockwise front faces, front culled, counter-clockwise", 0, kCullFront, &counterClockwise,
         4, true},
        {"counter-clockwise front faces, back culled, clockwise", 1, kCullBack, &clockwise, 4,
         false},
        {"counter-clockwise front faces, back culled, counter-clockwise", 1, kCullBack,
         &counterClockwise, 4, true},
        {"counter-clockwise front faces, front culled, clockwise", 1, kCullFront, &clockwise, 4,
         true},
        // The clears' rectangle (right-bottom, left-bottom, left-top) under their state:
        // clockwise front faces, back faces culled.
        {"the clears' rectangle", 0, kCullBack, &kWholeRectangle, 15, true},
        {"the clears' rectangle, front culled", 0, kCullFront, &kWholeRectangle, 15, false},
    };
    const float white[4] = {1, 1, 1, 1};
    for (const Case& c : cases)
    {
        PrimitiveScene scene;
        scene.topology = c.topology;
        scene.positions = *c.positions;
        scene.sfDw5 = c.winding;
        scene.sfDw6 = c.cull;
        scene.sfKernel = gfxtest::SetupPlanesKernel();
        scene.wmProgram = gfxtest::ConstantColourKernel(16, 0, white);
        std::memset(colour.bytes, 0xEE, colour.size);
        PlatformGPU::SetDepthCount(kService, 0);
        ASSERT_EQ(SceneError(scene), "") << c.what;
        // No depth buffer: every covered pixel of a drawn primitive passes the depth and
        // stencil tests and counts; the triangle covers 15 + 13 + 11 + ... + 1 = 64 pixels.
        EXPECT_EQ(PlatformGPU::DepthCount(kService), !c.drawn           ? 0u
                                                     : c.topology == 15 ? 128u
                                                                        : 64u)
            << c.what;
        gfxtest::ExpectPixels(
            colour, 16, 8,
            [&c](uint32_t x, uint32_t y)
            { return c.drawn && (c.topology == 15 || 2 * x + 4 * y + 3 < 32); },
            0xFFFFFFFFu, kUntouched, c.what);
    }

    // Double-sided stencil: the stencil test always passes and replaces, the front face with
    // reference 0x11, the back face with 0x22; culling off. A back-facing triangle takes the
    // back face's state only while double-sided stencil is on.
    struct StencilCase
    {
        const char* what;
        const std::vector<float>* positions;
        bool doubleSided;
        uint32_t stencil;
    };
    const StencilCase stencilCases[] = {
        {"front-facing", &clockwise, true, 0x11},
        {"back-facing", &counterClockwise, true, 0x22},
        {"back-facing, one-sided", &counterClockwise, false, 0x11},
    };
    for (const StencilCase& c : stencilCases)
    {
        std::memset(depth.bytes, 0, depth.size);
        PrimitiveScene scene;
        scene.topology = 4;
        scene.positions = *c.positions;
        scene.windowDepth = true;
        // Stencil test on, function always, pass op replace (2), writes on; the back face the
        // same with its own reference; every mask 0xFF.
        scene.ccDw0 = 1u << 31 | 2u << 19 | 1u << 18 | (c.doubleSided ? 1u << 15 : 0) | 2u << 3;
        scene.ccDw1 = 0x11u << 24 | 0xFFu << 16 | 0xFFu << 8 | 0x22u;
        scene.ccDw2 = 0xFFu << 24 | 0xFFu << 16;
        scene.sfKernel = gfxtest::SetupPlanesKernel();
        scene.wmProgram = gfxtest::ConstantColourKernel(16, 0, white);
        ASSERT_EQ(SceneError(scene), "") << c.what;
        for (uint32_t y = 0; y < 8; ++y)
        {
            for (uint32_t x = 0; x < 16; ++x)
            {
                uint32_t word = 0;
                std::memcpy(&word, depth.bytes + y * depth.pitch + 4 * x, 4);
                EXPECT_EQ(word >> 24, 2 * x + 4 * y + 3 < 32 ? c.stencil : 0u)
                    << c.what << ": stencil of (" << x << ", " << y << ")";
            }
        }
    }
}

TEST_F(StandInGPUTest, LinesAndPointsAreSetUpAndDrawnAtTheirWidths)
{
    Attach(5, 0x00000004, 16, 8);
    const PlatformKernel::SurfaceMemory colour = Plane(5, PlatformKernel::SurfacePlane::BackColour);
    struct Case
    {
        const char* what;
        uint32_t topology;
        std::vector<float> positions;
        uint32_t sfDw7;
        std::function<bool(uint32_t, uint32_t)> drawn;
        uint32_t sfDw6 = 1u << 29 | 2u << 24; // cull none, one pixel wide
    };
    const std::vector<Case> cases = {
        // (1, 2.5)-(9, 2.5) and (4.5, 3)-(4.5, 7), one pixel wide: row 2 from column 1 to 8,
        // column 4 from row 3 to 6.
        {"a line list",
         2,
         {1, 2.5f, 0, 9, 2.5f, 0, 4.5f, 3, 0, 4.5f, 7, 0},
         0,
         [](uint32_t x, uint32_t y)
         { return (y == 2 && x >= 1 && x <= 8) || (x == 4 && y >= 3 && y <= 6); }},
        // (2, 6.5)-(8, 6.5)-(14, 6.5): row 6 from column 2 to 13, the shared end once.
        {"a line strip",
         3,
         {2, 6.5f, 0, 8, 6.5f, 0, 14, 6.5f, 0},
         0,
         [](uint32_t x, uint32_t y) { return y == 6 && x >= 2 && x <= 13; }},
        // Width 2 (16 eighths) from the state: the squares [9, 11) x [4, 6) and [0, 2) x
        // [0, 2).
        {"a point list",
         1,
         {10, 5, 0, 1, 1, 0},
         1u << 11 | 16,
         [](uint32_t x, uint32_t y)
         { return (x >= 9 && x <= 10 && y >= 4 && y <= 5) || (x <= 1 && y <= 1); }},
        // Width code 0, the thin line of the diamond-exit rule. (1, 2.25)-(9.625, 2.25) passes
        // 1/4 above row 2's centres from column 1 on and ends inside pixel (9, 2)'s diamond;
        // (4.25, 7.5)-(4.25, 3.375) starts inside pixel (4, 7)'s and ends inside (4, 3)'s.
        {"thin lines",
         2,
         {1, 2.25f, 0, 9.625f, 2.25f, 0, 4.25f, 7.5f, 0, 4.25f, 3.375f, 0},
         0,
         [](uint32_t x, uint32_t y)
         { return (y == 2 && x >= 1 && x <= 8) || (x == 4 && y >= 4 && y <= 7); },
         1u << 29},
    };
    const float white[4] = {1, 1, 1, 1};
    for (const Case& c : cases)
    {
        PrimitiveScene scene;
        scene.topology = c.topology;
        scene.positions = c.positions;
        scene.sfDw7 = c.sfDw7;
        scene.sfDw6 = c.sfDw6;
        scene.sfKernel = gfxtest::SetupPlanesKernel();
        scene.wmProgram = gfxtest::ConstantColourKernel(16, 0, white);
        std::memset(colour.bytes, 0xEE, colour.size);
        ASSERT_EQ(SceneError(scene), "") << c.what;
        gfxtest::ExpectPixels(colour, 16, 8, c.drawn, 0xFFFFFFFFu, kUntouched, c.what);
    }
}

TEST_F(StandInGPUTest, TheSetupAndPixelUnitsReadTheirConstantsFromTheConstantBuffer)
{
    Attach(5, 0x00000004, 16, 8);
    const PlatformKernel::SurfaceMemory colour = Plane(5, PlatformKernel::SurfacePlane::BackColour);
    std::memset(colour.bytes, 0xEE, colour.size);
    PrimitiveScene scene;
    scene.positions = kWholeRectangle;
    scene.constants = true;
    scene.constantData = {0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0.5f, 0.25f, 0};
    // The setup thread: one constant register into r3, the vertex reads after it.
    scene.sfKernel = gfxtest::SetupPlanesKernel();
    scene.sfDw3 = 1u << 25 | 1 << 11 | 1 << 4 | 3;
    // The pixel thread: the constant buffer's second 32-byte unit (offset 1) into r4, the
    // setup entry's two registers after it; the colour is r4 dwords 0-3.
    scene.wmDw3 = 1u << 25 | 1u << 18 | 2 << 11 | 4;
    const float unused[4] = {};
    scene.wmProgram = gfxtest::ConstantColourKernel(16, 0, unused, 4);
    ASSERT_EQ(SceneError(scene), "");
    // (1, 0.5, 0.25, 0) as B8G8R8A8: red 255, green round(127.5) = 128, blue round(63.75) = 64.
    for (uint32_t y = 0; y < 8; ++y)
    {
        for (uint32_t x = 0; x < 16; ++x)
        {
            uint32_t pixel = 0;
            std::memcpy(&pixel, colour.bytes + y * colour.pitch + 4 * x, 4);
            EXPECT_EQ(pixel, 0x00FF8040u) << "pixel (" << x << ", " << y << ")";
        }
    }
}

TEST_F(StandInGPUTest, WhatTheClipAndSetupStagesDoNotModelEndsThePrimitive)
{
    Attach(5, 0x00000004, 16, 8);
    struct Case
    {
        const char* what;
        std::function<void(PrimitiveScene&)> change;
        const char* error; // after "0xOOOO 3D primitive: "
    };
    const std::vector<Case> cases = {
        {"clip all with the viewport constants",
         [](PrimitiveScene& s)
         {
             s.topology = 4;
             s.clipEnabled = true;
             s.clipDw3 |= 3u << 25;
             s.clipDw5 = 1 << 13;
         },
         "a constant URB read of the clip unit (read length 3) without a constant buffer"},
        {"clip mode 2",
         [](PrimitiveScene& s)
         {
             s.clipEnabled = true;
             s.clipDw5 = 2 << 13;
         },
         "clip mode 2 is not modelled"},
        {"a polygon", [](PrimitiveScene& s) { s.topology = 7; },
         "primitive topology 7 is not modelled"},
        {"a point width from the vertex",
         [](PrimitiveScene& s)
         {
             s.topology = 1;
             s.positions = {3, 3, 0};
         },
         "a point width from the vertex header is not modelled"},
        {"no drawing rectangle", [](PrimitiveScene& s) { s.drawingRectangle = false; },
         "no drawing rectangle was executed: the primitive has nowhere to draw"},
        {"setup constants", [](PrimitiveScene& s) { s.sfDw3 |= 1u << 25; },
         "a constant URB read of the setup unit (read length 1) without a constant buffer"},
        {"a setup read over its payload", [](PrimitiveScene& s) { s.sfDw3 = 1 << 11 | 2; },
         "the primitive from vertex 0: the setup unit's vertex URB read from r2 would land on "
         "its payload r0-r2"},
        {"a setup read past the vertex entry",
         [](PrimitiveScene& s) { s.sfDw3 = 2 << 11 | 1 << 4 | 3; },
         "the primitive from vertex 0: a URB read of 2 registers at +1 leaves its 1-row VS "
         "entry (handle 0)"},
        {"a setup kernel that does not end", [](PrimitiveScene& s) { s.sfKernel.clear(); },
         "the primitive from vertex 0: the setup thread failed: 0x0010: unsupported opcode "
         "(opcode 0): illegal { Align1 }"},
        {"pixel constants", [](PrimitiveScene& s) { s.wmDw3 |= 1u << 25; },
         "a constant URB read of the pixel unit (read length 1) without a constant buffer"},
        // The setup entry is the first of the SF region, which starts at the clip fence (row
        // 16). Setup registers 0-3 are the first pair's two attributes; register 4 is the
        // third attribute's, of the second pair's rows 3-5.
        {"a pixel setup read past the setup entry",
         [](PrimitiveScene& s) { s.wmDw3 = 5 << 11 | 4; },
         "the primitive from vertex 0: a URB read of 3 registers at +3 leaves its 2-row SF "
         "entry (handle 16)"},
        {"no dispatch width", [](PrimitiveScene& s) { s.wmDw5 = 1u << 19; },
         "the primitive from vertex 0: the pixel unit enables no dispatch width"},
    };
    const float colour[4] = {1, 1, 1, 1};
    for (const Case& c : cases)
    {
        PrimitiveScene scene;
        scene.positions = kWholeRectangle;
        scene.sfKernel = gfxtest::SetupPlanesKernel();
        scene.wmProgram = gfxtest::ConstantColourKernel(16, 0, colour);
        c.change(scene);
        EXPECT_EQ(SceneError(scene), c.error) << c.what;
    }
}
} // namespace
