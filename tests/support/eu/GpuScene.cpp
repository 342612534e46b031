// GpuScene.cpp: the primitive scene's heaps and buffer, and the stand-in kernel it runs on.
#include "support/eu/GpuScene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "Platform/GPU/StandInGPU.h"
#include "Platform/Kernel/ContextRecords.h"
#include "Platform/Kernel/KernelObjects.h"
#include "support/KnownCommandBuffer.h"

namespace gfxtest
{
void StateBaseAddress(CommandBufferWriter& w, uint32_t heapA, uint32_t heapB)
{
    w.PatchHeader(kGfxTokenIndirectStateBase, {heapA, heapB});
    // The low byte of the first dword is the command's length in dwords less two: 6 for these
    // eight. The commands spelled out in Write follow the same rule.
    w.Command({0x61010006, 1, 1, 0, 1, 1, 0, 1});
}

// Only the dwords named here are written, so the heaps must come in zeroed. The areas are packed
// without size checks: 32 instructions of 16 bytes fit between 0x400, 0x600, 0x800 and the default
// clip kernel at 0xA00, and 0x1000 to 0x1800 holds 512 floats.
void PrimitiveScene::WriteHeaps(uint8_t* a, uint8_t* b) const
{
    auto put = [](uint8_t* heap, uint32_t offset, uint32_t word)
    { std::memcpy(heap + offset, &word, 4); };
    auto code = [](uint8_t* heap, uint32_t offset, const std::vector<G4HDL::SEUInstruction>& kernel)
    {
        // An empty vector's data() may be null, which memcpy does not accept even for zero bytes.
        if (!kernel.empty())
        {
            std::memcpy(heap + offset, kernel.data(), kernel.size() * sizeof(kernel[0]));
        }
    };
    // Row counts are stored less one, so vsRows must be at least 1. Two groups of four entries
    // with two rows each give 2 << 11 | 1 << 19, or 0x81000.
    put(a, 0x000 + 16, vsEntries << 11 | (vsRows - 1) << 19); // VS URB entries
    if (!vsKernel.empty())
    {
        put(a, 0x000 + 0, 0x600);
        put(a, 0x000 + 12, vsReadLocation);
        put(a, 0x000 + 24, 1); // VS function enable
        code(a, 0x600, vsKernel);
    }
    put(a, 0x040 + 0, 0x400); // SF kernel pointer
    put(a, 0x040 + 12, sfDw3);
    put(a, 0x040 + 16, 1u << 11 | 1u << 19); // one SF entry of two rows
    // 0x0E0 is a multiple of 32, so its low five bits are free for flags from sfDw5.
    put(a, 0x040 + 20, sfDw5 | 0x0E0);       // the setup viewport
    put(a, 0x040 + 24, sfDw6);
    put(a, 0x040 + 28, sfDw7);
    std::memcpy(a + 0x0E0, setupViewport, sizeof(setupViewport));
    put(a, 0x0E0 + 24, scissor[0]);
    put(a, 0x0E0 + 28, scissor[1]);
    const bool clipCode = !clipKernel.empty() || !clipKernelBytes.empty();
    // With neither form of clip kernel the pointer falls back to the setup kernel's address, so
    // the record still names an instruction.
    put(a, 0x140 + 0, clipCode ? clipKernelAt : 0x400);
    put(a, 0x140 + 12, clipDw3);
    put(a, 0x140 + 16, clipEntries << 11 | (clipRows - 1) << 19);
    put(a, 0x140 + 20, clipDw5);
    code(a, clipKernelAt, clipKernel);
    // Copied second, so the compiled bytes win when both forms are given.
    std::copy(clipKernelBytes.begin(), clipKernelBytes.end(), a + clipKernelAt);
    put(a, 0x080 + 0, wmKernel);        // WM kernel pointer
    put(a, 0x080 + 4, wmEntries << 18); // WM binding-table entries
    put(a, 0x0C0 + 0, ccDw0);
    put(a, 0x0C0 + 4, ccDw1);
    put(a, 0x0C0 + 8, ccDw2);
    put(a, 0x0C0 + 12, ccDw3);
    put(a, 0x0C0 + 20, ccDw5);
    put(a, 0x0C0 + 24, ccDw6);
    put(a, 0x0C0 + 28, ccDw7);
    put(a, 0x080 + 12, wmDw3);
    put(a, 0x080 + 20, wmDw5);
    std::memcpy(a + 0x080 + 24, depthOffset, sizeof(depthOffset));
    put(a, 0x080 + 32, wmDw8);
    put(a, 0x080 + 36, wmDw9);
    put(a, 0x400, 0x00000001); // a mov: a kernel starts here
    put(a, 0x800, 0x00000001);
    // These copies must follow the two lone movs above: a given kernel replaces the placeholder at
    // its address, and an empty one leaves it standing.
    code(a, 0x400, sfKernel);
    code(a, 0x800, wmProgram);
    code(a, 0xC00, wmSecondProgram);
    std::memcpy(a + 0x1000, positions.data(), positions.size() * sizeof(float));
    if (!constantData.empty())
    {
        std::memcpy(a + 0x1800, constantData.data(), constantData.size() * sizeof(float));
    }
    put(b, 0x100, surfaceState); // WM binding-table entry 0
    put(b, 0x200, 1u << 29 | 192u << 18 | surfaceDw0);
    if (!textureState.empty())
    {
        put(b, 0x104, 0x240); // WM binding-table entry 1
        std::memcpy(b + 0x240, textureState.data(), textureState.size() * 4);
        std::copy(texels.begin(), texels.end(), a + 0x1C00);
        std::memcpy(a + 0x300, samplerStates.data(), samplerStates.size() * 4);
        // The pointer and the count share the dword: 0x300 with a count of 1 from bit 2 is 0x304.
        put(a, 0x080 + 16, 0x300 | 1u << 2);
    }
    // Height and width are also stored less one: 8 rows of 16 pixels give 7 << 19 | 15 << 6, or
    // 0x3803C0. A height of 0 would wrap.
    put(b, 0x208, (surfaceHeight - 1) << 19 | (16 - 1) << 6);
    // A pitch of 64 becomes 63 << 3, or 0x1F8. Zero is kept apart because 0 - 1 would wrap and
    // fill the field with ones instead of leaving it 0.
    put(b, 0x20C, (surfacePitch == 0 ? 0 : (surfacePitch - 1) << 3) | surfaceDw3);
    put(b, 0x214, surfaceDw5);
    std::copy(indexBytes.begin(), indexBytes.end(), b + 0x1800);
}

// State goes first and the primitive last, since the draw uses whatever state was set before it.
// Both offsets are taken just before their command, which lets SceneError match them with the
// offset in an error.
uint32_t PrimitiveScene::Write(CommandBufferWriter& w, uint32_t heapA, uint32_t heapB,
                               uint32_t* buffersAt) const
{
    StateBaseAddress(w, heapA, heapB);
    // Each ten-bit field is the row after a unit's last one. The default 8, 8, 16 gives VS rows
    // 0-7, GS none (its end equals the VS end) and CLIP 8-15.
    w.Command({0x60000001, urbFence[0], urbFence[1]});
    if (drawingRectangle)
    {
        w.Command({0x79000002, 0, drawingMax, 0});
    }
    if (constants)
    {
        w.Command({0x60010000, 1 | (constantRows - 1) << 4});           // one CS entry
        // The length less one sits in the low bits of the address dword, which 0x1800 leaves
        // clear: three rows give 0x1802.
        w.Command({0x60020000 | 1u << 8, 0x1800 | (constantRows - 1)}); // at 0x1800 of heap A
    }
    // A vector of any other size than two writes no fence.
    if (fenceAfterConstants.size() == 2)
    {
        w.Command({0x60000001, fenceAfterConstants[0], fenceAfterConstants[1]});
    }
    if (vertexToken)
    {
        w.Token(kGfxTokenVertexBuffer, {1, vertexObject == 0 ? heapA : vertexObject, 0x1000, 0});
    }
    // Taken after the token, so that it is the offset of the vertex-buffers command itself.
    if (buffersAt != nullptr)
    {
        *buffersAt = w.Position();
    }
    w.Command({0x78080003, 12, 0, 0, 0});
    // Element k fills dwords 4k to 4k + 3 of the entry: zeros lead to each destination.
    std::vector<uint32_t> elements = {0x78090000};
    // Destinations must be ascending multiples of four, because an element's place in the list
    // decides which dwords it fills.
    for (uint32_t at : elementsAt)
    {
        // An element takes two dwords after the header, so the one for dword `at` starts at index
        // 1 + at / 2. For at = 4 that is 3: one filler pair goes in first, and the real element
        // follows.
        while (elements.size() < 1 + at / 2)
        {
            elements.push_back(1u << 26 | elementFormat << 16);
            elements.push_back(2u << 28 | 2u << 24 | 2u << 20 | 2u << 16);
        }
        elements.push_back(1u << 26 | elementFormat << 16);
        // The four codes choose x, y, z and w: 1 takes the fetched value, 2 stores zero and 3
        // stores 1.0.
        elements.push_back(elementReads ? 1u << 28 | 1u << 24 | 1u << 20 | 3u << 16 | at
                                        : 2u << 28 | 2u << 24 | 2u << 20 | 3u << 16 | at);
    }
    // The length is known only now: the default single destination gives five dwords, so the
    // header becomes 0x78090003.
    elements[0] |= uint32_t(elements.size()) - 2;
    w.Command(elements);
    // Record offsets in the order VS, GS, CLIP, SF, WM, CC. Bit 0 of the clip pointer is its
    // enable, hence 0x141 for the record at 0x140.
    w.Command({0x78000005, 0x000, 0x000, clipEnabled ? 0x141u : 0x000u, sfRecord, 0x080, 0x0C0});
    // A target object takes precedence over windowHeader; with neither, no header names the
    // surface state at 0x200.
    if (targetObject != 0)
    {
        w.PatchHeader(kGfxTokenBindingTableEven, {1u << 16 | 1, 4, targetObject, 0x200, 0, 0});
    }
    else if (windowHeader)
    {
        w.PatchHeader(kGfxTokenBindingTableWindow, {1u << 16 | 1, 2, 0, 0x200});
    }
    if (!textureState.empty())
    {
        w.PatchHeader(kGfxTokenBindingTableEven,
                      {1u << 16 | 1, 4, textureObject != 0 ? textureObject : heapA, 0x240, 0, 0});
    }
    // The zeros are the tables of VS, GS, CLIP and SF; only the pixel stage has one, at 0x100 of
    // heap B.
    w.Command({0x78010004, 0, 0, 0, 0, 0x100});
    if (windowDepth)
    {
        w.PatchHeader(kGfxTokenDepthWindow, {0});
        w.Command({0x79050004, 1u << 29 | 2u << 18, 0, 0, 0, 0});
    }
    if (!clearParams.empty())
    {
        // clearParams must hold both dwords when it is not empty; the first is merged into the
        // command header.
        w.Command({0x79100000 | clearParams[0], clearParams[1]});
    }
    // `indexed` also sets bit 15 of the primitive below, so a case can ask for an indexed draw
    // while leaving out the token or the whole command.
    if (indexed && indexCommand)
    {
        if (indexToken)
        {
            w.Token(kGfxTokenIndexBuffer, {heapB, 0x1800});
        }
        const uint32_t size = static_cast<uint32_t>(indexBytes.size());
        // The end is the start plus the byte size: six 16-bit indices run from 0x11800 to 0x1180C,
        // with 0x780A0101 as the first dword.
        w.Command(
            {0x780A0001 | indexFormat << 8 | (cutIndex ? 1u << 10 : 0), 0x11800, 0x11800 + size});
    }
    for (const std::vector<uint32_t>& command : commands)
    {
        w.Command(command);
    }
    const uint32_t primitive = w.Position();
    // The count comes from the positions even for an indexed draw, which therefore reads as many
    // indices as there are positions. Nine floats make three vertices.
    w.Command({0x7b000004 | topology << 10 | (indexed ? 1u << 15 : 0),
               uint32_t(positions.size() / 3), startVertex, instances, 0, baseVertex});
    w.End();
    return primitive;
}

// Uses EXPECT rather than ASSERT, so one run reports every wrong pixel and the shape of the error
// can be seen.
void ExpectPixels(const PlatformKernel::SurfaceMemory& plane, uint32_t width, uint32_t height,
                  const std::function<bool(uint32_t, uint32_t)>& drawn, uint32_t colour,
                  uint32_t untouched, const std::string& what)
{
    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            uint32_t pixel = 0;
            // Rows advance by the plane's own pitch, which may be wider than 4 * width.
            std::memcpy(&pixel, plane.bytes + y * plane.pitch + 4 * x, 4);
            EXPECT_EQ(pixel, drawn(x, y) ? colour : untouched)
                << what << ": pixel (" << x << ", " << y << ")";
        }
    }
}

// The service must be registered before a connection to it can open, and both connections must
// exist before the link. An ASSERT that fails here skips the test body, but TearDown still runs.
void GpuSceneTest::SetUp()
{
    KernelTest::SetUp();
    PlatformKernel::ServiceConfig service = KernelService(kService);
    service.commandBufferBytes = 8192;
    AddServices({service});
    ASSERT_EQ(gfxKernelOpen(kService, kGfxConnectionShareGroup, &m_group), 0);
    ASSERT_EQ(gfxKernelOpen(kService, kGfxConnectionContext, &m_context), 0);
    ASSERT_EQ(gfxKernelLink(m_context, m_group), 0);
    PlatformGPU::EnableExecution(true);
}

// Order matters: the objects are released through the share group, so it closes after them, and
// the client memory under the heaps is unmapped only once nothing refers to it.
void GpuSceneTest::TearDown()
{
    gfxKernelClose(m_context);
    for (uint32_t id : PlatformKernel::ObjectIds())
    {
        const uint64_t scalar = id;
        gfxKernelCallMethod(m_group, kGfxShareMethodReleaseObject, &scalar, 1, nullptr, 0, nullptr,
                            nullptr, nullptr, nullptr);
    }
    gfxKernelClose(m_group);
    for (const Memory& memory : m_memory)
    {
        gfxMemoryUnmap(memory.address, memory.size);
        gfxMemoryDestroyEntry(memory.entry);
    }
    KernelTest::TearDown();
}

// The mapping is recorded for TearDown, so callers must not unmap it themselves. EXPECT is used
// because ASSERT cannot return from a function with a result.
uint8_t* GpuSceneTest::Map(uint32_t size)
{
    Memory memory;
    memory.size = size;
    EXPECT_EQ(gfxMemoryCreateEntry(size, kGfxMemoryRead | kGfxMemoryWrite, &memory.entry), 0);
    EXPECT_EQ(gfxMemoryMapEntry(memory.entry, kGfxMemoryRead | kGfxMemoryWrite, &memory.address),
              0);
    m_memory.push_back(memory);
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(memory.address));
}

// The object is laid over the process's own mapping, so bytes written through `bytes` are the
// heap's contents with no upload step.
uint32_t GpuSceneTest::MakeHeap(uint8_t** bytes, uint32_t size)
{
    uint8_t* memory = Map(size);
    if (bytes != nullptr)
    {
        *bytes = memory;
    }
    GfxKernelObjectDescription description = {};
    description.kind = kGfxObjectClientMemory;
    description.word40 = size;
    description.clientAddress = reinterpret_cast<uintptr_t>(memory);
    GfxKernelObjectReply reply = {};
    size_t replySize = sizeof(reply);
    EXPECT_EQ(gfxKernelCallMethod(m_group, kGfxShareMethodCreateObject, nullptr, 0, &description,
                                  sizeof(description), nullptr, nullptr, &reply, &replySize),
              0);
    return reinterpret_cast<sIOClientShared*>(reply.shared)->id;
}

// Builds the object in two steps: the kernel creates it and maps its header, then the level entry,
// blit entry and texels are written into that mapping by hand.
uint32_t GpuSceneTest::MakeTextureObject(uint32_t width, uint32_t height, uint32_t pitch,
                                         uint32_t bytesPerPixel, const std::vector<uint8_t>& texels,
                                         sIOClientShared** shared, uint8_t firstLevel)
{
    constexpr uint32_t kData = 2048; // the staging data's offset from the header, 64-aligned
    const uint32_t surfaceBytes = pitch * height;
    GfxKernelObjectDescription description = {};
    description.kind = kGfxObjectStandard;
    description.faces = 1;
    description.levels = 1;
    description.firstLevel = firstLevel;
    description.bytesPerPixel = static_cast<uint8_t>(bytesPerPixel);
    description.width = width;
    description.height = static_cast<uint16_t>(height);
    description.depth = 1;
    description.pitch = pitch;
    description.clientPitch = pitch;
    description.tiling = 3; // Y-tiled
    // The size asked for leaves out the fixed header, so the whole mapping is kData +
    // surfaceBytes: with a pitch of 128 and 32 rows, 2048 + 4096 = 6144 bytes.
    description.word40 = kData - kGfxMappedHeaderFixedBytes + surfaceBytes;
    description.word44 = surfaceBytes;
    GfxKernelObjectReply reply = {};
    size_t replySize = sizeof(reply);
    EXPECT_EQ(gfxKernelCallMethod(m_group, kGfxShareMethodCreateObject, nullptr, 0, &description,
                                  sizeof(description), nullptr, nullptr, &reply, &replySize),
              0);
    uint8_t* header = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(reply.mappedHeader));
    sIOClientShared* object = reinterpret_cast<sIOClientShared*>(reply.shared);
    if (header == nullptr || object == nullptr)
    {
        ADD_FAILURE() << "no texture object";
        return 0;
    }
    GfxMappedLevelEntry entry = {};
    entry.firstTexel = reply.mappedHeader + kData;
    entry.width = static_cast<uint16_t>(width);
    entry.height = static_cast<uint16_t>(height);
    entry.depth = 1;
    entry.blitOffset = 0;
    std::memcpy(header, &entry, sizeof(entry));
    std::memcpy(header + kGfxMappedHeaderDataOffset, &kData, sizeof(kData));
    const GfxBlitEntry blit = {0, 0};
    std::memcpy(header + kGfxMappedHeaderFixedBytes, &blit, sizeof(blit));
    // Extra texels are cut off at the surface's size; a shorter vector leaves the tail as it was.
    std::memcpy(header + kData, texels.data(), std::min<size_t>(texels.size(), surfaceBytes));
    // Bit 0 stands for level 0 of face 0, the one level filled above.
    object->stagedLevels[0] = 1;
    if (shared != nullptr)
    {
        *shared = object;
    }
    return object->id;
}

// The surface has to be known to the service before the context can attach it by id. The request
// accepts any format, so the one given here needs no matching.
void GpuSceneTest::Attach(uint32_t surfaceId, uint64_t format, uint32_t width, uint32_t height)
{
    PlatformKernel::SurfaceWords words;
    words.words[0] = format;
    words.words[1] = width;
    words.words[2] = height;
    ASSERT_TRUE(PlatformKernel::AddSurface(kService, surfaceId, words));
    GfxAttachRequest request = {};
    request.surfaceId = surfaceId;
    request.format = kGfxAnySurfaceFormat;
    GfxAttachReply reply = {};
    size_t size = sizeof(reply);
    ASSERT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodAttachDrawable, nullptr, 0, &request,
                                  sizeof(request), nullptr, nullptr, &reply, &size),
              0);
}

PlatformKernel::SurfaceMemory GpuSceneTest::Plane(uint32_t surfaceId,
                                                  PlatformKernel::SurfacePlane which)
{
    PlatformKernel::SurfaceMemory memory;
    EXPECT_TRUE(PlatformKernel::SurfacePlaneMemory(kService, surfaceId, which, memory))
        << "surface " << surfaceId;
    return memory;
}

// Old records are cleared first, so the result holds just what this buffer caused.
std::vector<PlatformKernel::ExecutionRecord>
GpuSceneTest::Submit(const std::function<void(CommandBufferWriter&)>& fill)
{
    PlatformKernel::ClearExecutions();
    CommandBufferWriter writer(NextCommandBuffer(m_context));
    fill(writer);
    // Asking for the next buffer is what hands the filled one back; the new buffer is not used.
    NextCommandBuffer(m_context);
    return PlatformKernel::Executions();
}

// One submission should leave one record. The empty case is caught because back() on an empty
// vector is undefined.
std::string GpuSceneTest::ErrorOf(const std::function<void(CommandBufferWriter&)>& fill)
{
    const std::vector<PlatformKernel::ExecutionRecord> records = Submit(fill);
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? "(no execution)" : records.back().error;
}

// `primitive` and `buffers` are set by the lambda while the buffer is filled, so the prefix can be
// built only after ErrorOf returns.
std::string GpuSceneTest::SceneError(const PrimitiveScene& scene, bool atBuffers)
{
    uint8_t* a = nullptr;
    uint8_t* b = nullptr;
    const uint32_t heapA = MakeHeap(&a, scene.heapBytes);
    const uint32_t heapB = MakeHeap(&b, scene.heapBytes);
    scene.WriteHeaps(a, b);
    uint32_t primitive = 0;
    uint32_t buffers = 0;
    const std::string error = ErrorOf([&](CommandBufferWriter& w)
                                      { primitive = scene.Write(w, heapA, heapB, &buffers); });
    char prefix[40];
    // For a primitive at 0x0124 the prefix is "0x0124 3D primitive: ".
    std::snprintf(prefix, sizeof(prefix), "0x%04x %s: ", atBuffers ? buffers : primitive,
                  atBuffers ? "vertex buffers" : "3D primitive");
    // An error raised by another command keeps its offset and name, so a test expecting a bare
    // message fails visibly. A clean run's empty string comes back unchanged.
    return error.compare(0, std::strlen(prefix), prefix) == 0 ? error.substr(std::strlen(prefix))
                                                              : error;
}

// The message is built in m2 to m5: the thread's r0 as header, then three copies of r2.
std::vector<G4HDL::SEUInstruction> SetupPlanesKernel()
{
    using namespace G4HDL;
    using namespace eutest;
    CEUImageBuilder k(7);
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(2, UD), R(0, UD)));
    for (unsigned int row = 0; row < 3; ++row)
    {
        // NoMask writes all eight channels whatever the thread's execution mask; otherwise a
        // disabled channel would leave stale data in its column of the row.
        NoMask(k.Op(EU_OPCODE_MOV, 8, M(3 + row, UD), R(2, UD)));
    }
    // Starts at m2 and sends four registers, the header and three rows; a change to the loop's row
    // count must change this length too.
    k.Send(8, Null(UD), 2, 6,
           k.Descriptors().UrbWrite(4, 0, 0, true, true, false, false, EU_URB_SWIZZLE_CONTROL(0),
                                    EU_URB_OPCODE_WRITE));
    // Code() first closes the send, which is still open in its encoder, and the images are copied
    // out before the builder is destroyed.
    return k.Code();
}
} // namespace gfxtest
