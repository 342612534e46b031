// Tests of the stand-in front end behind GhalInterface (FakeGhalInterface), on the points the
// layer relies on: command buffers and their end tokens, heap blocks and pipe-control pages
// with their handles, refusals, the surface stubs and the work-around table.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "GHAL3D/GhalInterface.h"
#include "support/FakeGhalInterface.h"

using gfxtest::FakeGhalInterface;
using gfxtest::GhalCall;

// Drives FakeGhalInterface through the GhalInterface reference that the layer would use, and reads
// the outcome back through the fake's own controls. Each test makes a fresh fake, so call counts,
// handles and graphics addresses start anew. The scripted refusals are checked for what they leave
// behind as well as for their answer, since callers depend on their outputs staying as they were.
TEST(GhalInterface, CommandBuffersHaveAHeaderAReservedTailAndRisingTags)
{
    FakeGhalInterface fake;
    fake.SetCommandBufferSize(4096);
    fake.SetNextCommandBufferTag(41);
    GhalInterface& ghal = fake;
    unsigned char* commands = nullptr;
    unsigned char* jump = nullptr;
    unsigned int tag = 0;
    unsigned int size = 0;
    ASSERT_EQ(ghal.getCommandBuffer(&commands, &jump, &tag, &size), 0u);
    EXPECT_EQ(tag, 41u);
    // The usable size excludes the 64-byte header and the 512-byte tail, which leaves 3520 of the
    // 4096 bytes.
    EXPECT_EQ(size, 4096u - 64u - 512u);
    // The jump pointer lies 16 bytes into the header, so the commands begin 48 bytes after it.
    EXPECT_EQ(commands, jump - 16 + 64);
    uint32_t headerTag = 0;
    // The header's first four bytes hold the tag.
    std::memcpy(&headerTag, commands - 64, sizeof(headerTag));
    EXPECT_EQ(headerTag, 41u);
    // The tail lies just past the reported size and has to be zero when the buffer is handed out.
    for (unsigned int i = 0; i < 512; ++i)
    {
        ASSERT_EQ(commands[size + i], 0) << i;
    }

    std::memset(commands, 0xAB, 8);
    // The token goes right behind the eight bytes of commands, which is why the submitted record
    // below reports end offset 8.
    ghal.writeEndToken(commands + 8, 1);
    uint32_t token = 0;
    std::memcpy(&token, commands + 8, sizeof(token));
    EXPECT_EQ(token, 0x01000000u);

    // Asking for the next buffer submits the current one, so its record can be inspected from here
    // on.
    ASSERT_EQ(ghal.getCommandBuffer(&commands, &jump, &tag, &size), 0u);
    EXPECT_EQ(tag, 42u);
    ASSERT_EQ(fake.Submitted().size(), 1u);
    const gfxtest::SubmittedCommandBuffer& first = fake.Submitted()[0];
    EXPECT_EQ(first.tag, 41u);
    EXPECT_TRUE(first.ended);
    EXPECT_EQ(first.endOffset, 8u);
    EXPECT_EQ(first.endType, 1u);
    // The recorded bytes include the header, so the first command byte is at index 64.
    EXPECT_EQ(first.bytes[64], 0xAB);
    EXPECT_EQ(fake.CurrentCommands(), commands);

    // A refused request leaves the pointers alone and answers size 0.
    fake.RefuseNth(GhalCall::GetCommandBuffer, 1);
    unsigned char* keptCommands = commands;
    unsigned char* keptJump = jump;
    EXPECT_NE(ghal.getCommandBuffer(&commands, &jump, &tag, &size), 0u);
    EXPECT_EQ(commands, keptCommands);
    EXPECT_EQ(jump, keptJump);
    EXPECT_EQ(size, 0u);
    // Two granted requests and the refused one: refusals are counted as calls too.
    EXPECT_EQ(fake.CountOf(GhalCall::GetCommandBuffer), 3u);
    EXPECT_FALSE(fake.Calls().back().succeeded);
}

TEST(GhalInterface, HeapBlocksAndPipeControlPagesAreTrackedByHandle)
{
    FakeGhalInterface fake;
    GhalInterface& ghal = fake;
    void* cpu = nullptr;
    void* handle = nullptr;
    ASSERT_TRUE(ghal.allocateHeap(100, &cpu, &handle));
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cpu) % 64, 0u);
    EXPECT_EQ(fake.CpuAddressOf(handle), cpu);
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ(static_cast<unsigned char*>(cpu)[i], 0);
    }

    void* graphics = nullptr;
    void* pageCpu = nullptr;
    void* pageHandle = nullptr;
    ASSERT_TRUE(ghal.allocatePipeControlPage(16, &graphics, &pageCpu, &pageHandle));
    EXPECT_NE(pageHandle, handle);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pageCpu) % 4096, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(graphics), FakeGhalInterface::kGraphicsBase);
    EXPECT_NE(graphics, pageCpu);
    void* secondGraphics = nullptr;
    void* secondCpu = nullptr;
    void* secondHandle = nullptr;
    ASSERT_TRUE(ghal.allocatePipeControlPage(4097, &secondGraphics, &secondCpu, &secondHandle));
    // The first page was asked for with 16 bytes but takes up a full 4096, so the second starts
    // one page above the base.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(secondGraphics), FakeGhalInterface::kGraphicsBase + 4096);
    EXPECT_EQ(fake.LiveAllocations(), 3u);

    // Given back by the matching call only; the handle is nulled.
    void* wrongKind = pageHandle;
    // A copy of the handle is passed, so pageHandle stays intact for the matching release below.
    EXPECT_FALSE(ghal.deallocateHeap(&wrongKind));
    EXPECT_EQ(fake.BadReleases(), 1u);
    EXPECT_TRUE(ghal.deallocatePipeControlPage(&pageHandle));
    EXPECT_EQ(pageHandle, nullptr);
    // The handle is null by now, and releasing it is refused and counted as the second bad
    // release.
    EXPECT_FALSE(ghal.deallocatePipeControlPage(&pageHandle)) << "already given back";
    EXPECT_EQ(fake.BadReleases(), 2u);
    EXPECT_TRUE(ghal.deallocateHeap(&handle));
    EXPECT_EQ(handle, nullptr);
    // The second pipe-control page is the one still live.
    EXPECT_EQ(fake.LiveAllocations(), 1u);
}

TEST(GhalInterface, RefusalsHitTheChosenCallOnly)
{
    FakeGhalInterface fake;
    GhalInterface& ghal = fake;
    void* cpu = nullptr;
    void* handle = nullptr;
    fake.RefuseNth(GhalCall::AllocateHeap, 2);
    EXPECT_TRUE(ghal.allocateHeap(8, &cpu, &handle));
    // Recognisable non-null values that are not dereferenced: a refused call that wrote or nulled
    // its outputs would show.
    void* refusedCpu = reinterpret_cast<void*>(0x10);
    void* refusedHandle = reinterpret_cast<void*>(0x20);
    EXPECT_FALSE(ghal.allocateHeap(8, &refusedCpu, &refusedHandle));
    EXPECT_EQ(refusedCpu, reinterpret_cast<void*>(0x10)) << "outputs untouched";
    EXPECT_EQ(refusedHandle, reinterpret_cast<void*>(0x20));
    EXPECT_TRUE(ghal.allocateHeap(8, &cpu, &handle));
    fake.RefuseAll(GhalCall::AllocateHeap);
    EXPECT_FALSE(ghal.allocateHeap(8, &cpu, &handle));
    EXPECT_FALSE(ghal.allocateHeap(8, &cpu, &handle));
    fake.RefuseAll(GhalCall::AllocateHeap, false);
    EXPECT_TRUE(ghal.allocateHeap(8, &cpu, &handle));
    // All six calls count, but just the first, third and sixth were granted, which gives the three
    // live blocks.
    EXPECT_EQ(fake.CountOf(GhalCall::AllocateHeap), 6u);
    EXPECT_EQ(fake.LiveAllocations(), 3u);
}

TEST(GhalInterface, SurfaceHooksProvideNothingUnlessAsked)
{
    FakeGhalInterface fake;
    GhalInterface& ghal = fake;
    void* handle = nullptr;
    EXPECT_FALSE(ghal.allocateHeirDepthBuffer(64, 64, &handle));
    EXPECT_FALSE(ghal.allocateSeparateStencilBuffer(64, 64, &handle));
    EXPECT_EQ(handle, nullptr);
    // Nothing was allocated, so the handle is still null; the release fails and is recorded as
    // bad.
    EXPECT_FALSE(ghal.deallocateHeirDepthBuffer(&handle));
    EXPECT_EQ(fake.BadReleases(), 1u);
    fake.SetProvidesSurfaces(true);
    EXPECT_TRUE(ghal.allocateHeirDepthBuffer(64, 64, &handle));
    // The mismatch must leave the handle alone, because the next line releases the buffer through
    // it.
    EXPECT_FALSE(ghal.deallocateSeparateStencilBuffer(&handle)) << "not a stencil buffer";
    EXPECT_TRUE(ghal.deallocateHeirDepthBuffer(&handle));
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(fake.LiveAllocations(), 0u);
}

TEST(GhalInterface, TheWorkaroundTableIsReadAfreshAtEveryTest)
{
    FakeGhalInterface fake;
    const void* global = fake.GlobalData();
    EXPECT_FALSE(GHAL3D::GhalWaBit(global, 41, 0x01));
    fake.Set(41, 0x01);
    EXPECT_TRUE(GHAL3D::GhalWaBit(global, 41, 0x01));
    EXPECT_FALSE(GHAL3D::GhalWaBit(global, 41, 0x02));
    fake.Set(41, 0x01, false);
    EXPECT_FALSE(GHAL3D::GhalWaBit(global, 41, 0x01));
    // Each of the four tests so far read the table once; a cached copy would give a lower count
    // and miss the bit being cleared.
    EXPECT_EQ(fake.TableReads(), 4u);
    EXPECT_EQ(fake.CountOf(GhalCall::GetWaTable), 4u);
    // The table's size is the first index out of range; it answers false even for a mask of eight
    // bits.
    EXPECT_FALSE(GHAL3D::GhalWaBit(global, GHAL3D::WA_TABLE_SIZE, 0xFF));
}
