// g575_bufferobjectTest.cpp: buffer records, memory plug-ins and their kernel objects, on both
// roads, against the stand-in kernel.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/buffer/g575_bufferobject.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_fence.h"
#include "support/AllocFailure.h"
#include "support/ContextFixture.h"
#include "support/KernelFixture.h"
#include "support/RoadContextFixture.h"

namespace
{
using PlatformKernel::CallRecord;
using PlatformKernel::Operation;

// Each test drives the entries through m_gld on the road of its parameter and reads the effect
// from PlatformKernel: its call log, its object table and its flush counters. Buffers from the
// Make helpers stay in m_buffers until TearDown destroys them, so a test that destroys one itself
// has to take it off the list first.
class BufferObjectTest : public gfxtest::RoadContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::RoadContextTest::SetUp();
        m_memory.assign(4096, 0);
        // The unbinding test compares absolute counts of submitted buffers, so they have to start
        // at zero here.
        PlatformKernel::ClearSubmittedBuffers();
    }
    void TearDown() override
    {
        // A test that ends early through an ASSERT can leave completion held; it is let go before
        // the buffers are destroyed.
        PlatformKernel::HoldCompletion(kServiceBase, false);
        for (GLDBufferRec* buffer : m_buffers)
        {
            EXPECT_EQ(m_gld.gldDestroyBuffer(m_shared, buffer), 0);
        }
        // The base goes last, because the destroys above still need its m_shared.
        gfxtest::RoadContextTest::TearDown();
    }

    GLDBufferRec* Make()
    {
        GLDBufferRec* buffer = nullptr;
        // The buffer is given the address of m_flags, so its flag word lives in the fixture and is
        // shared by all buffers of a test. 0x1234 comes back as hostObject.
        EXPECT_EQ(m_gld.gldCreateBuffer(m_shared, &buffer, 0x1234, &m_flags), 0);
        if (buffer != nullptr)
        {
            m_buffers.push_back(buffer);
        }
        return buffer;
    }
    // A buffer with a kind-6 object over m_memory.
    GLDBufferRec* MakeAgp()
    {
        GLDBufferRec* buffer = Make();
        // The two addresses differ by 16 so that the description test can tell the field at byte
        // 48 from the one at 56.
        EXPECT_EQ(m_gld.glrGetKernelVertexObjectAGPRef(m_shared, buffer, m_memory.data(),
                                                       m_memory.data() + 16, 4096),
                  1);
        return buffer;
    }
    GLDBufferRec* MakeOutOfLine()
    {
        GLDBufferRec* buffer = Make();
        // 256, 64 and 48 are all different, so each can be recognised in the description: at bytes
        // 40, 44 and 48 in that order.
        EXPECT_EQ(m_gld.glrGetKernelVertexObjectOutOfLine(m_shared, buffer, 256, 64, 0xABCD000, 48),
                  1);
        return buffer;
    }
    // Counts only Call records of one connection kind and method, so other operations in the log
    // don't disturb a test. Clear the log first to count from a known point.
    size_t Calls(uint32_t kind, uint32_t method) const
    {
        size_t count = 0;
        for (const CallRecord& record : PlatformKernel::Log())
        {
            count += record.operation == Operation::Call && record.kind == kind &&
                             record.number == method
                         ? 1
                         : 0;
        }
        return count;
    }
    // Reading by byte offset pins the layout itself rather than the member names; memcpy avoids
    // alignment and aliasing trouble. The four bytes must lie inside the description.
    static uint32_t Word(const GfxKernelObjectDescription& d, size_t offset)
    {
        uint32_t value = 0;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(&d) + offset, 4);
        return value;
    }
    static uint64_t Word64(const GfxKernelObjectDescription& d, size_t offset)
    {
        uint64_t value = 0;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(&d) + offset, 8);
        return value;
    }
    static uint64_t AddressOf(const void* p)
    {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
    }
    // Takes the GPU's use of the object up to a timestamp the GPU has not passed.
    uint32_t Busy(sIOClientShared* object)
    {
        // Completion is held before the stamp is issued, otherwise the stamp could already have
        // passed when the test looks at it. A wait for the stamp still completes it while the hold
        // is on.
        PlatformKernel::HoldCompletion(kServiceBase, true);
        const uint32_t stamp = PlatformKernel::IssueTimestamp(kServiceBase);
        // Both stamps are set because paging off an out-of-line object waits for the staging one,
        // while the other waits follow the use.
        object->useTimestamp = stamp;
        object->stagingTimestamp = stamp;
        return stamp;
    }

    std::vector<uint8_t> m_memory;
    // Flag word of the buffers made by Make: tests set bits here and read back what an entry
    // cleared.
    uint32_t m_flags = 0;
    // Buffers that TearDown still has to destroy.
    std::vector<GLDBufferRec*> m_buffers;
};

GFXTEST_INSTANTIATE_ROADS(BufferObjectTest);

// Checks the description as the kernel received it for both kinds of object, then counts holds and
// live objects while one object replaces another.
TEST_P(BufferObjectTest, KernelObjectsAreDescribedAsListedAndHeldOnce)
{
    GLDBufferRec* agp = MakeAgp();
    ASSERT_NE(agp->plugin, nullptr);
    sIOClientShared* object = agp->plugin->object;
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(agp->hostObject, 0x1234u);
    // Exactly one hold, that of the buffer's plug-in.
    EXPECT_EQ(object->useWord, kGfxObjectHold);
    EXPECT_EQ(object->driverStatus, 1u);
    EXPECT_EQ(agp->plugin->value, 0u);
    PlatformKernel::ObjectInfo info;
    // The lookup returns the kernel's own copy of the description, so the checks below cover what
    // was really passed and not just what the buffer remembers.
    ASSERT_TRUE(PlatformKernel::FindObject(object->id, info));
    const GfxKernelObjectDescription& a = info.description;
    // The table of the AGP reference: kind 6, 1 1 0 1, size, 1 1, 0, size, size at 40, the
    // two addresses at 48 and 56.
    EXPECT_EQ(Word(a, 0), 6u);
    // Bytes 1, 1, 0, 1 read as one little-endian word: byte 4 is the lowest 01 and byte 7 the
    // highest.
    EXPECT_EQ(Word(a, 4), 0x01000101u);
    EXPECT_EQ(Word(a, 8), 4096u);
    // Here the two ones are 16-bit halves, hence 0x00010001.
    EXPECT_EQ(Word(a, 12), 0x00010001u);
    EXPECT_EQ(Word(a, 16), 0u);
    EXPECT_EQ(Word(a, 20), 4096u);
    EXPECT_EQ(Word(a, 40), 4096u);
    EXPECT_EQ(Word64(a, 48), AddressOf(m_memory.data()));
    EXPECT_EQ(Word64(a, 56), AddressOf(m_memory.data() + 16));

    GLDBufferRec* ool = MakeOutOfLine();
    sIOClientShared* outOfLine = ool->plugin->object;
    ASSERT_TRUE(PlatformKernel::FindObject(outOfLine->id, info));
    const GfxKernelObjectDescription& o = info.description;
    EXPECT_EQ(Word(o, 0), 9u);
    EXPECT_EQ(Word(o, 4), 0x01000101u);
    // The smaller of 64 and 48; the 256 takes no part in it.
    EXPECT_EQ(Word(o, 8), 48u) << "min(width, height)";
    EXPECT_EQ(Word(o, 12), 0x00010001u);
    EXPECT_EQ(Word(o, 16), 64u);
    EXPECT_EQ(Word(o, 20), 48u);
    EXPECT_EQ(Word(o, 40), 256u);
    EXPECT_EQ(Word(o, 44), 64u);
    EXPECT_EQ(Word(o, 48), 48u);
    EXPECT_EQ(Word64(o, 56), 0xABCD000u);
    // The out-of-line form stores the address of the object's mapped header in the plug-in, where
    // the AGP form leaves 0.
    EXPECT_EQ(ool->plugin->value, AddressOf(info.mappedHeader));
    EXPECT_EQ(outOfLine->useWord, kGfxObjectHold);

    // A new object replaces the old one, which goes with its last use; another holder keeps
    // it alive.
    const size_t live = PlatformKernel::LiveObjects();
    ASSERT_EQ(
        m_gld.glrGetKernelVertexObjectAGPRef(m_shared, agp, m_memory.data(), m_memory.data(), 2048),
        1);
    // The old pointer is only compared, not read, since its object has been released by now.
    EXPECT_NE(agp->plugin->object, object);
    // One object made and one released leave the count where it was.
    EXPECT_EQ(PlatformKernel::LiveObjects(), live);
    EXPECT_EQ(Word(agp->description, 44), 0u) << "bytes 44-47 of the AGP form stay as they were";
    sIOClientShared* replaced = agp->plugin->object;
    // With two holds the next replacement drops only the plug-in's own, so the object outlives it
    // and the live count rises by one.
    replaced->useWord += kGfxObjectHold; // a command buffer names it
    ASSERT_EQ(
        m_gld.glrGetKernelVertexObjectAGPRef(m_shared, agp, m_memory.data(), m_memory.data(), 1024),
        1);
    EXPECT_EQ(PlatformKernel::LiveObjects(), live + 1);
    EXPECT_EQ(replaced->useWord, kGfxObjectHold);
    // Its other holder drops it; the holder whose drop leaves nothing releases it.
    sIOClientShared* held = replaced;
    // This was the last hold, so the drop also releases the object and the count falls back to
    // live.
    EXPECT_EQ(g575DropKernelObjectHold(m_shared, held), 0);
    EXPECT_EQ(PlatformKernel::LiveObjects(), live);
}

// A submit is expected only if the object has a hold besides the plug-in's own. The fence makes
// sure there is something to submit, so a count of zero shows a decision and not an empty command
// buffer.
TEST_P(BufferObjectTest, UnbindingFlushesOnlyWhenOthersHoldTheObject)
{
    GLDBufferRec* buffer = MakeAgp();
    GLDFenceRec* fence = nullptr;
    ASSERT_EQ(m_gld.gldCreateFence(m_ctx, &fence), 0);
    glrSetFence(m_ctx, fence); // something in the command buffer
    m_gld.gldUnbindBuffer(m_ctx, buffer);
    m_gld.gldFlushMemoryPlugin(m_ctx, buffer->plugin);
    m_gld.gldUnbindBuffer(m_ctx, Make()); // no plug-in
    m_gld.gldFlushMemoryPlugin(m_ctx, nullptr);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 0u) << "the buffer is the sole holder";
    // The second hold plays the part of a command buffer that names the object.
    buffer->plugin->object->useWord += kGfxObjectHold;
    m_gld.gldUnbindBuffer(m_ctx, buffer);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 1u);
    // The flush above took the earlier fence with it, so another is set to give the next flush
    // something to submit.
    glrSetFence(m_ctx, fence);
    m_gld.gldFlushMemoryPlugin(m_ctx, buffer->plugin);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 2u);
    // Taken back before TearDown, or the destroy would drop one hold of two and leave the object
    // alive.
    buffer->plugin->object->useWord -= kGfxObjectHold;
    EXPECT_EQ(m_gld.gldDestroyFence(m_ctx, fence), 0);
}

// Getting a plug-in detaches it from its buffer and setting it attaches it to another, with the
// object's single hold unchanged throughout. Either move clears the level words, unless the object
// is of kind 6 or, as checked for the get, has a second hold.
TEST_P(BufferObjectTest, AMovedPluginKeepsItsObjectAndUse)
{
    GLDBufferRec* from = MakeOutOfLine();
    GLDBufferRec* to = Make();
    sIOClientShared* object = from->plugin->object;
    object->stagedLevels[0] = 1;
    object->stagedLevels[1] = 2;
    object->gpuLevels[0] = 1;
    object->gpuLevels[3] = 8;
    object->stagedLevels[2] = 4; // byte 32: not one of the cleared words
    // Looked at again only after gldSetMemoryPlugin, which has to clear it.
    m_flags = kGLDBufferNoFlush;
    GLDMemoryPluginRec* plugin = nullptr;
    m_gld.gldGetMemoryPlugin(m_shared, from, &plugin);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(from->plugin, nullptr);
    EXPECT_EQ(plugin->object, object);
    // The OR is zero only if each of the words is zero.
    EXPECT_EQ(object->stagedLevels[0] | object->stagedLevels[1], 0u);
    EXPECT_EQ(object->gpuLevels[0] | object->gpuLevels[1] | object->gpuLevels[2] |
                  object->gpuLevels[3],
              0u);
    EXPECT_EQ(object->stagedLevels[2], 4u);
    // The words and the status are spoiled again to show that the set does its own resetting and
    // doesn't rely on the get.
    object->stagedLevels[0] = 1;
    object->gpuLevels[0] = 1;
    object->driverStatus = 0;
    m_gld.gldSetMemoryPlugin(m_shared, to, plugin);
    EXPECT_EQ(to->plugin, plugin);
    EXPECT_EQ(object->useWord, kGfxObjectHold);
    EXPECT_EQ(object->driverStatus, 1u);
    EXPECT_EQ(object->stagedLevels[0] | object->gpuLevels[0], 0u);
    EXPECT_EQ(m_flags, 0u) << "setting a plug-in clears the no-flush bit";

    // Taken while a command buffer names it: the levels stay.
    object->useWord += kGfxObjectHold;
    object->gpuLevels[0] = 1;
    m_gld.gldGetMemoryPlugin(m_shared, to, &plugin);
    EXPECT_EQ(object->gpuLevels[0], 1u);
    object->useWord -= kGfxObjectHold;
    // Between get and set no buffer owns the plug-in; handing it to a listed buffer lets TearDown
    // free it.
    m_gld.gldSetMemoryPlugin(m_shared, from, plugin);

    // A kind-6 object keeps its words on either move.
    GLDBufferRec* agp = MakeAgp();
    agp->plugin->object->gpuLevels[0] = 1;
    m_gld.gldGetMemoryPlugin(m_shared, agp, &plugin);
    m_gld.gldSetMemoryPlugin(m_shared, agp, plugin);
    EXPECT_EQ(agp->plugin->object->gpuLevels[0], 1u);
    // A buffer without a plug-in hands out none.
    m_gld.gldGetMemoryPlugin(m_shared, Make(), &plugin);
    // The variable still held the previous plug-in's address, so null here proves that the entry
    // writes its result even when there is nothing to hand out.
    EXPECT_EQ(plugin, nullptr);
}

// The wait has to come before the release, since the GPU may still be using the object until its
// stamp has passed. The log must show exactly these two calls, in this order, for both kinds.
TEST_P(BufferObjectTest, DestroyingWaitsForTheGpuBeforeTheRelease)
{
    for (const bool outOfLine : {false, true})
    {
        SCOPED_TRACE(outOfLine);
        GLDBufferRec* buffer = outOfLine ? MakeOutOfLine() : MakeAgp();
        // The test destroys this buffer itself; left on the list, it would be destroyed a second
        // time in TearDown.
        m_buffers.pop_back();
        sIOClientShared* object = buffer->plugin->object;
        // Copied now, because the object can't be read after the destroy.
        const uint32_t id = object->id;
        const uint32_t stamp = Busy(object);
        EXPECT_EQ(m_gld.gldTestMemoryPlugin(m_shared, buffer->plugin), 0u);
        PlatformKernel::ClearLog();
        EXPECT_EQ(m_gld.gldDestroyBuffer(m_shared, buffer), 0);
        const std::vector<CallRecord> log = PlatformKernel::Log();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].number, kGfxShareMethodWaitObject);
        ASSERT_EQ(log[0].inScalars.size(), 1u);
        // The kernel takes the stamp as a wider scalar, so it is narrowed before comparing.
        EXPECT_EQ(static_cast<uint32_t>(log[0].inScalars[0]), stamp);
        EXPECT_EQ(log[1].number, kGfxShareMethodReleaseObject);
        EXPECT_EQ(log[1].inScalars[0], id);
        PlatformKernel::ObjectInfo info;
        EXPECT_FALSE(PlatformKernel::FindObject(id, info));
        PlatformKernel::HoldCompletion(kServiceBase, false);
    }
    // An idle object is released without a wait; a plug-in without one only frees itself.
    GLDBufferRec* idle = MakeAgp();
    // 1 means not in use; a null plug-in counts as idle too.
    EXPECT_EQ(m_gld.gldTestMemoryPlugin(m_shared, idle->plugin), 1u);
    EXPECT_EQ(m_gld.gldTestMemoryPlugin(m_shared, nullptr), 1u);
    PlatformKernel::ClearLog();
    // Reclaiming releases the object and the plug-in but keeps the buffer record, which therefore
    // stays on the list for TearDown.
    m_gld.gldReclaimBuffer(m_shared, idle);
    EXPECT_EQ(idle->plugin, nullptr);
    EXPECT_EQ(Calls(kGfxConnectionShareGroup, kGfxShareMethodWaitObject), 0u);
    EXPECT_EQ(Calls(kGfxConnectionShareGroup, kGfxShareMethodReleaseObject), 1u);
}

// Write-back needs the chip bit 0x80, a data pointer and a buffer without the no-flush bit. The
// chip word belongs to the share group, so it is put back at the end.
TEST_P(BufferObjectTest, FlushingWritesTheCachesBackUnlessTheBufferNeedsNoFlush)
{
    GLDBufferRec* buffer = Make();
    const uint32_t chip = m_shared->chipConfiguration;
    m_shared->chipConfiguration = chip | 0x80;
    PlatformKernel::ClearCacheFlushes();
    // 63 bytes into a 64-byte line.
    const uint64_t line = (AddressOf(m_memory.data()) + 63) & ~uint64_t{63};
    uint8_t* data = m_memory.data() + (line - AddressOf(m_memory.data())) + 63;
    m_flags = kGLDBufferNoFlush | kGLDBufferDirty;
    EXPECT_EQ(m_gld.gldFlushBuffer(m_shared, buffer, data, 2), 0);
    // With the no-flush bit set the entry does nothing at all, so even the dirty bit stays.
    EXPECT_EQ(m_flags, kGLDBufferNoFlush | kGLDBufferDirty);
    EXPECT_TRUE(PlatformKernel::FlushedCacheLines().empty());

    // 0x100 is a bystander bit that shows only the dirty bit is cleared.
    m_flags = kGLDBufferDirty | 0x100;
    EXPECT_EQ(m_gld.gldFlushBuffer(m_shared, buffer, data, 2), 0);
    EXPECT_EQ(m_flags, 0x100u);
    // 2 bytes across the line's end: two lines, one fence.
    EXPECT_EQ(PlatformKernel::FlushedCacheLines(), (std::vector<uint64_t>{line, line + 64}));
    EXPECT_EQ(PlatformKernel::MemoryFences(), 1u);

    // A device that does not ask for it, or no data: only the dirty bit goes.
    PlatformKernel::ClearCacheFlushes();
    m_shared->chipConfiguration = chip & ~0x80u;
    m_flags = kGLDBufferDirty;
    EXPECT_EQ(m_gld.gldFlushBuffer(m_shared, buffer, m_memory.data(), 64), 0);
    m_shared->chipConfiguration = chip | 0x80;
    m_flags = kGLDBufferDirty;
    EXPECT_EQ(m_gld.gldFlushBuffer(m_shared, buffer, nullptr, 64), 0);
    EXPECT_EQ(m_flags, 0u);
    // Nothing was cleared between the two calls, so this covers both of them.
    EXPECT_TRUE(PlatformKernel::FlushedCacheLines().empty());
    m_shared->chipConfiguration = chip;
}

// Each row makes a busy object with the given level bits, pages it off and checks which kernel
// method was called. A second call, with the stamp passed and the GPU bit gone, must not reach the
// kernel.
TEST_P(BufferObjectTest, PagingOffFollowsTheLevelBitsOfTheKind)
{
    struct Case
    {
        bool outOfLine;
        uint16_t gpu;
        // gpu and staged are the starting values of the first level words; only bit 0 matters, as
        // the test pages off face and level 0.
        uint16_t staged;
        bool pagesOff; // method 7
        bool waits;    // method 4
        uint16_t stagedAfter;
    };
    const Case cases[] = {
        // Kind 9: newer on the GPU and not staged pages off (the kernel stages it); otherwise
        // it waits for the staging timestamp.
        {true, 1, 0, true, false, 1},
        {true, 1, 1, false, true, 1},
        {true, 0, 0, false, true, 0},
        // Kind 6: the staged bit is set by the driver, and it always waits for the use.
        {false, 1, 0, false, true, 1},
        {false, 0, 0, false, true, 0},
        {false, 1, 1, false, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.outOfLine << " gpu " << c.gpu << " staged " << c.staged);
        GLDBufferRec* buffer = c.outOfLine ? MakeOutOfLine() : MakeAgp();
        sIOClientShared* object = buffer->plugin->object;
        object->gpuLevels[0] = c.gpu;
        object->stagedLevels[0] = c.staged;
        // Made busy so that a wait, on whichever stamp, shows up in the log.
        const uint32_t stamp = Busy(object);
        PlatformKernel::ClearLog();
        m_gld.gldPageoffBuffer(m_shared, 0, buffer);
        EXPECT_EQ(Calls(kGfxConnectionShareGroup, kGfxShareMethodPageOff), c.pagesOff ? 1u : 0u);
        EXPECT_EQ(Calls(kGfxConnectionShareGroup, kGfxShareMethodWaitObject), c.waits ? 1u : 0u);
        EXPECT_EQ(object->stagedLevels[0] & 1u, c.stagedAfter);
        if (c.pagesOff)
        {
            // The log was cleared just before the call, so the page-off is its first record.
            const CallRecord record = PlatformKernel::Log()[0];
            GfxPageOffRequest request;
            ASSERT_EQ(record.inStruct.size(), sizeof(request));
            std::memcpy(&request, record.inStruct.data(), sizeof(request));
            EXPECT_EQ(request.object, object->id);
            EXPECT_EQ(request.faceLevel, 0u);
        }
        if (c.waits)
        {
            // Completion is still held, so only the wait can have moved the completed stamp this
            // far.
            EXPECT_EQ(PlatformKernel::CompletedTimestamp(kServiceBase), stamp);
        }
        // Passed: no wait.
        PlatformKernel::HoldCompletion(kServiceBase, false);
        PlatformKernel::ClearLog();
        // With the GPU bit cleared, a wait would be the only reason left to call the kernel, and
        // the stamp has passed.
        object->gpuLevels[0] = 0;
        m_gld.gldPageoffBuffer(m_shared, 0, buffer);
        EXPECT_EQ(PlatformKernel::LogSize(), 0u);
        PlatformKernel::HoldCompletion(kServiceBase, false);
    }
    // No plug-in, or no object: nothing.
    PlatformKernel::ClearLog();
    m_gld.gldPageoffBuffer(m_shared, 0, Make());
    EXPECT_EQ(PlatformKernel::LogSize(), 0u);
}

// A buffer without a plug-in, or a null one, counts as finished. For a busy one, both finish (on
// the context) and wait (on the share group) must bring the completed stamp up to the object's.
TEST_P(BufferObjectTest, ObjectEntriesOfBufferObjects)
{
    GLDBufferRec* bare = Make();
    EXPECT_EQ(m_gld.gldTestObject(m_ctx, kGLDObjectBuffer, bare), 1u);
    EXPECT_EQ(m_gld.gldFinishObject(m_ctx, kGLDObjectBuffer, bare), 0);
    EXPECT_EQ(m_gld.gldWaitObject(m_shared, kGLDObjectBuffer, bare), 0);
    EXPECT_EQ(m_gld.gldTestObject(m_ctx, kGLDObjectBuffer, nullptr), 1u);

    GLDBufferRec* buffer = MakeOutOfLine();
    sIOClientShared* object = buffer->plugin->object;
    const uint32_t stamp = Busy(object);
    EXPECT_EQ(m_gld.gldTestObject(m_ctx, kGLDObjectBuffer, buffer), 0u);
    EXPECT_EQ(m_gld.gldFinishObject(m_ctx, kGLDObjectBuffer, buffer), 0);
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kServiceBase), stamp);
    EXPECT_EQ(m_gld.gldTestObject(m_ctx, kGLDObjectBuffer, buffer), 1u);
    // The finish above completed the first stamp, so a later one is needed to give the wait
    // something to do.
    const uint32_t later = Busy(object);
    EXPECT_EQ(m_gld.gldWaitObject(m_shared, kGLDObjectBuffer, buffer), 0);
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kServiceBase), later);
}

TEST_P(BufferObjectTest, TheNoOperationEntriesReturnZero)
{
    EXPECT_EQ(gldBufferSubData(), 0);
    EXPECT_EQ(gldLoadBuffer(), 0);
    EXPECT_EQ(gldLoadHostBuffer(), 0);
    EXPECT_EQ(gldSyncBufferObject(), 0);
    EXPECT_EQ(gldModifyVertexArray(), 0);
    EXPECT_EQ(gldFlushVertexArray(), 0);
    EXPECT_EQ(glrLoadSysUniformBufferObjects(), 0);
    // These two return nothing; the check is only that they can be called.
    gldReclaimVertexArray();
    gldUnbindVertexArray();
}

// First each allocation fails in turn, then each kernel call. A failure has to show in the result
// of the entry it hits, and what was built by then must still be destroyable.
TEST_P(BufferObjectTest, EveryAllocationAndKernelFailureLeavesNothingBehind)
{
    if (GetParam() != gfxtest::Road::Direct)
    {
        return; // the plug-in's allocations are counted by its own hooks
    }
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            GLDBufferRec* buffer = nullptr;
            p.Arm();
            const int32_t created = gldCreateBuffer(m_shared, &buffer, 1, &m_flags);
            // Without a buffer the second step is skipped and counts as not made.
            const int made = buffer == nullptr
                                 ? 0
                                 : glrGetKernelVertexObjectOutOfLine(m_shared, buffer, 0, 8, 64, 8);
            // Disarm tells whether the failure struck. If so, either the creation reported no
            // memory and gave no buffer, or the object was not made; if not, both steps must
            // succeed.
            if (p.Disarm())
            {
                EXPECT_TRUE(created == kGLDErrorNoMemory ? buffer == nullptr : made == 0);
            }
            else
            {
                EXPECT_EQ(created, 0);
                EXPECT_EQ(made, 1);
            }
            // Runs on each outcome: a full buffer, one whose object could not be made, and null.
            EXPECT_EQ(gldDestroyBuffer(m_shared, buffer), 0);
        });

    // Share-group methods 4-7 and context method 7 failing: each entry gives its result, and
    // every use word ends where it started.
    gfxtest::ForEachKernelFailure(
        [&](gfxtest::KernelFailurePoint& p)
        {
            // Remembered so that objects left in the kernel by a failed call in this round can be
            // removed at its end.
            const std::vector<uint32_t> before = PlatformKernel::ObjectIds();
            GLDBufferRec* buffer = nullptr;
            ASSERT_EQ(gldCreateBuffer(m_shared, &buffer, 1, &m_flags), 0);
            ASSERT_EQ(glrGetKernelVertexObjectAGPRef(m_shared, buffer, m_memory.data(),
                                                     m_memory.data(), 64),
                      1);
            sIOClientShared* first = buffer->plugin->object;
            first->gpuLevels[0] = 1;
            PlatformKernel::HoldCompletion(kServiceBase, true);
            first->useTimestamp = PlatformKernel::IssueTimestamp(kServiceBase);
            GLDFenceRec* fence = nullptr;
            ASSERT_EQ(gldCreateFence(m_ctx, &fence), 0);
            // Armed only after the setup, so the injected failure can't strike the ASSERTs above.
            p.Arm();
            // Context method 7: a set fence and the busy object finished.
            glrSetFence(m_ctx, fence);
            EXPECT_EQ(gldFinishObject(m_ctx, kGLDObjectFence, fence), 0);
            EXPECT_EQ(gldFinishObject(m_ctx, kGLDObjectBuffer, buffer), 0);
            EXPECT_EQ(gldDestroyFence(m_ctx, fence), 0);
            // The finish may have completed the first stamp; a new one makes the page-off wait
            // again.
            first->useTimestamp = PlatformKernel::IssueTimestamp(kServiceBase);
            gldPageoffBuffer(m_shared, 0, buffer); // method 4
            const int agp = glrGetKernelVertexObjectAGPRef(m_shared, buffer, m_memory.data(),
                                                           m_memory.data(), 128); // 5 and 6
            const int ool =
                glrGetKernelVertexObjectOutOfLine(m_shared, buffer, 0, 8, 64, 8); // 5 and 6
            // The GPU bit on a new out-of-line object that is not staged is what sends the next
            // page-off through method 7.
            if (ool == 1)
            {
                buffer->plugin->object->gpuLevels[0] = 1;
            }
            gldPageoffBuffer(m_shared, 0, buffer); // 7
            // A failed replacement may leave the plug-in without an object. If there is one, it
            // must be back at a single hold, whichever call failed.
            if (buffer->plugin->object != nullptr)
            {
                EXPECT_EQ(buffer->plugin->object->useWord, kGfxObjectHold);
            }
            PlatformKernel::HoldCompletion(kServiceBase, false);
            EXPECT_EQ(gldDestroyBuffer(m_shared, buffer), 0); // 4 and 6
            const bool failed = p.Disarm();
            // Without a failure both makes succeed: 2. A failed make costs exactly one of them: 1.
            // A failure in a wait, page-off or release must not spoil either make, so 2 again.
            // Both failing gives 0 and is caught.
            EXPECT_EQ(agp + ool, failed ? (agp == 0 || ool == 0 ? 1 : 2) : 2);
            // Runs after Disarm, so the cleanup itself can't be hit by the failure.
            gfxtest::ReleaseObjectsNotIn(m_shared->connection, before);
        },
        gfxtest::kInjectedKernelError, gfxtest::EndsClient);
}
} // namespace
