// KernelObjectsTest.cpp: the stand-in kernel's objects, drawable surfaces and simulated GPU
// timeline.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Kernel/KernelControl.h"
#include "support/KernelFixture.h"
#include "support/PackedValue.h"

namespace
{
using PlatformKernel::CallRecord;

// Both services are added with default settings. The second is there to show that surfaces and
// timelines are kept per service. The tests use 0x999 as a service that does not exist, so it must
// stay unused.
constexpr uint32_t kService = 0x51;
constexpr uint32_t kOtherService = 0x52;

// Each test gets both services and one open share-group connection on kService. The helpers return
// the kernel's result without checking it, so they serve for successes and refusals alike. Objects
// still owned at a close are counted as reclaimed, and the fixture expects that count to be 0, so
// a test must release what it creates or call Reset itself.
class KernelObjectsTest : public gfxtest::KernelTest
{
protected:
    void SetUp() override
    {
        gfxtest::KernelTest::SetUp();
        AddServices({gfxtest::KernelService(kService), gfxtest::KernelService(kOtherService)});
        ASSERT_EQ(gfxKernelOpen(kService, kGfxConnectionShareGroup, &m_group), kGfxKernelSuccess);
    }
    // Closes the group before the base checks run. A test that has reset the kernel sets m_group
    // to 0 first.
    void TearDown() override
    {
        gfxKernelClose(m_group);
        gfxtest::KernelTest::TearDown();
    }

    // Builds a description the kernel accepts for the kinds used here: one face, one level and the
    // rest zero. Clearing the whole structure first lets tests compare it byte for byte with
    // memcmp. For the kinds with a mapped header, word40 is the number of bytes wanted after the
    // fixed part; for client memory it must not be 0.
    static GfxKernelObjectDescription Description(uint32_t kind, uint32_t word40 = 0)
    {
        GfxKernelObjectDescription d;
        std::memset(&d, 0, sizeof(d));
        d.kind = kind;
        d.faces = 1;
        d.levels = 1;
        d.word40 = word40;
        if (kind == kGfxObjectClientMemory)
        {
            // Client memory with address 0 is refused, so a non-zero number is filled in. It does
            // not point to memory the test owns, and no test reads through it.
            d.clientAddress = 0x10000;
        }
        return d;
    }

    int32_t Create(GfxKernelConnection connection, const GfxKernelObjectDescription& d,
                   GfxKernelObjectReply& reply)
    {
        // A refused call must leave this 0xEE pattern in place, which the refusal test checks.
        std::memset(&reply, 0xEE, sizeof(reply));
        size_t size = sizeof(reply);
        return gfxKernelCallMethod(connection, kGfxShareMethodCreateObject, nullptr, 0, &d,
                                   sizeof(d), nullptr, nullptr, &reply, &size);
    }

    // Passes the value as a list of one input scalar, with no structures and no output.
    static int32_t Scalar(GfxKernelConnection connection, uint32_t method, uint64_t value)
    {
        return gfxKernelCallMethod(connection, method, &value, 1, nullptr, 0, nullptr, nullptr,
                                   nullptr, nullptr);
    }

    // Turns the address in the reply into a pointer. Use it only after a successful Create, since
    // a refusal leaves the 0xEE pattern in the field.
    static sIOClientShared* Shared(const GfxKernelObjectReply& reply)
    {
        return reinterpret_cast<sIOClientShared*>(static_cast<uintptr_t>(reply.shared));
    }

    GfxKernelConnection m_group = 0;
};

TEST_F(KernelObjectsTest, CreatedObjectsGetAZeroedHeaderWithIdAndKind)
{
    // Creates one object of each of five kinds and keeps them alive, so that the counts and the
    // identifier order can be checked together after the loop.
    for (uint32_t kind : {kGfxObjectDrawableSurface, kGfxObjectSharedSurface,
                          kGfxObjectClientMemory, kGfxObjectStandard, kGfxObjectOutOfLine})
    {
        SCOPED_TRACE(kind);
        const GfxKernelObjectDescription d = Description(kind, 3000);
        GfxKernelObjectReply reply;
        ASSERT_EQ(Create(m_group, d, reply), kGfxKernelSuccess);
        sIOClientShared* shared = Shared(reply);
        ASSERT_NE(shared, nullptr);
        EXPECT_NE(shared->id, 0u);
        EXPECT_EQ(shared->kind, kind);
        EXPECT_EQ(shared->useWord, 0u);
        EXPECT_EQ(shared->driverStatus, 0u);
        EXPECT_EQ(shared->gpuLevels[5], 0u);
        EXPECT_EQ(reply.unused, 0u);

        PlatformKernel::ObjectInfo info;
        ASSERT_TRUE(PlatformKernel::FindObject(shared->id, info));
        EXPECT_EQ(info.shared, shared);
        EXPECT_EQ(info.owner, m_group);
        // The kernel keeps the whole description as it was given, not just the fields it checks.
        EXPECT_EQ(std::memcmp(&info.description, &d, sizeof(d)), 0);
        // Only these two kinds get a mapped header; for the other three the reply field must be 0.
        const bool mapped = kind == kGfxObjectStandard || kind == kGfxObjectOutOfLine;
        EXPECT_EQ(reply.mappedHeader != 0, mapped);
        if (mapped)
        {
            // The fixed header and the area asked for, zeroed.
            EXPECT_EQ(reinterpret_cast<void*>(static_cast<uintptr_t>(reply.mappedHeader)),
                      info.mappedHeader);
            // At least the fixed part plus the 3000 bytes asked for; a larger mapping is allowed.
            // The loop below then reads just the part that was requested.
            EXPECT_GE(info.mappedSize, kGfxMappedHeaderFixedBytes + 3000u);
            const uint8_t* bytes = static_cast<const uint8_t*>(info.mappedHeader);
            for (uint64_t i = 0; i < kGfxMappedHeaderFixedBytes + 3000u; ++i)
            {
                ASSERT_EQ(bytes[i], 0) << "byte " << i;
            }
        }
    }
    EXPECT_EQ(PlatformKernel::LiveObjects(), 5u);
    EXPECT_EQ(PlatformKernel::LiveObjects(m_group), 5u);
    const std::vector<uint32_t> ids = PlatformKernel::ObjectIds();
    ASSERT_EQ(ids.size(), 5u);
    // The identifiers are listed in strictly rising order, so there are no duplicates.
    for (size_t i = 1; i < ids.size(); ++i)
    {
        EXPECT_LT(ids[i - 1], ids[i]);
    }
    // The list was copied before the loop, so releasing objects does not disturb the iteration.
    // Releasing them all leaves nothing for the close in TearDown to reclaim.
    for (uint32_t id : ids)
    {
        EXPECT_EQ(Scalar(m_group, kGfxShareMethodReleaseObject, id), kGfxKernelSuccess);
    }
    EXPECT_EQ(PlatformKernel::LiveObjects(), 0u);
}

TEST_F(KernelObjectsTest, DescriptionsTheKernelCannotTakeAreRefused)
{
    GfxKernelObjectDescription noKind = Description(kGfxObjectStandard);
    // Each description starts out acceptable and is spoilt in one respect: an unknown kind, more
    // than six faces, client memory without an address, or client memory of length 0.
    noKind.kind = 7;
    GfxKernelObjectDescription sevenFaces = Description(kGfxObjectStandard);
    sevenFaces.faces = 7;
    GfxKernelObjectDescription noPixels = Description(kGfxObjectClientMemory, 4096);
    noPixels.clientAddress = 0;
    const GfxKernelObjectDescription noSpan = Description(kGfxObjectClientMemory, 0);
    // This one is well formed but asks for nearly 4 GiB of header area, so it fails with the
    // memory error and not with the argument error.
    const GfxKernelObjectDescription huge = Description(kGfxObjectOutOfLine, 0xFFFFFFFFu);
    const struct
    {
        GfxKernelObjectDescription d;
        int32_t result;
    } cases[] = {
        {noKind, kGfxKernelErrorBadArguments},   {sevenFaces, kGfxKernelErrorBadArguments},
        {noPixels, kGfxKernelErrorBadArguments}, {noSpan, kGfxKernelErrorBadArguments},
        {huge, kGfxKernelErrorNoMemory},
    };
    for (const auto& c : cases)
    {
        GfxKernelObjectReply reply;
        EXPECT_EQ(Create(m_group, c.d, reply), c.result);
        EXPECT_EQ(PackedValue(reply.shared), 0xEEEEEEEEEEEEEEEEull) << "no reply on a refusal";
    }
    EXPECT_EQ(PlatformKernel::LiveObjects(), 0u);
}

TEST_F(KernelObjectsTest, ObjectsBelongToTheirConnection)
{
    // The second group is on the same service, so the refusals below show that ownership goes by
    // connection.
    GfxKernelConnection other = 0;
    ASSERT_EQ(gfxKernelOpen(kService, kGfxConnectionShareGroup, &other), kGfxKernelSuccess);
    GfxKernelObjectReply reply;
    ASSERT_EQ(Create(m_group, Description(kGfxObjectStandard), reply), kGfxKernelSuccess);
    const uint32_t id = Shared(reply)->id;

    // Another group can neither release it nor page it off.
    EXPECT_EQ(Scalar(other, kGfxShareMethodReleaseObject, id), kGfxKernelErrorNoObject);
    // The second word packs face and level; 0 means face 0, level 0, which exists, so only the
    // ownership can be the reason for the refusal.
    GfxPageOffRequest request = {id, 0, {}};
    EXPECT_EQ(gfxKernelCallMethod(other, kGfxShareMethodPageOff, nullptr, 0, &request,
                                  sizeof(request), nullptr, nullptr, nullptr, nullptr),
              kGfxKernelErrorNoObject);
    // The owner can still release the object after the other group's attempts, so those changed
    // nothing. A second release finds no object.
    EXPECT_EQ(Scalar(m_group, kGfxShareMethodReleaseObject, id), kGfxKernelSuccess);
    EXPECT_EQ(Scalar(m_group, kGfxShareMethodReleaseObject, id), kGfxKernelErrorNoObject);

    // Closing a connection reclaims what it still owns, and counts it.
    ASSERT_EQ(Create(other, Description(kGfxObjectClientMemory, 64), reply), kGfxKernelSuccess);
    ASSERT_EQ(Create(other, Description(kGfxObjectStandard), reply), kGfxKernelSuccess);
    EXPECT_EQ(PlatformKernel::LiveObjects(other), 2u);
    gfxKernelClose(other);
    EXPECT_EQ(PlatformKernel::LiveObjects(), 0u);
    EXPECT_EQ(PlatformKernel::ObjectsReclaimedAtClose(), 2u);
    PlatformKernel::ObjectInfo info;
    EXPECT_FALSE(PlatformKernel::FindObject(id, info));
    PlatformKernel::Reset(); // forgets the count (the fixture checks it is 0)
    EXPECT_EQ(PlatformKernel::ObjectsReclaimedAtClose(), 0u);
    // Reset has already ended this connection, so TearDown must not close the old handle.
    m_group = 0;
}

TEST_F(KernelObjectsTest, PageOffBringsALevelBackToTheCpuCopy)
{
    GfxKernelObjectReply reply;
    ASSERT_EQ(Create(m_group, Description(kGfxObjectStandard), reply), kGfxKernelSuccess);
    sIOClientShared* shared = Shared(reply);
    // Bit n stands for level n, so 0b1010 marks levels 1 and 3 of face 2 as present on the GPU.
    shared->gpuLevels[2] = 0b1010;
    // The face goes in the upper 16 bits and the level in the lower 16: face 2, level 3 gives
    // 0x20003.
    GfxPageOffRequest request = {shared->id, (2u << 16) | 3u, {}};
    ASSERT_EQ(gfxKernelCallMethod(m_group, kGfxShareMethodPageOff, nullptr, 0, &request,
                                  sizeof(request), nullptr, nullptr, nullptr, nullptr),
              kGfxKernelSuccess);
    // Bit 3 moves from gpuLevels to stagedLevels, while level 1, which was not asked for, stays
    // marked as on the GPU.
    EXPECT_EQ(shared->gpuLevels[2], 0b0010);
    EXPECT_EQ(shared->stagedLevels[2], 0b1000);
    // The first values out of range: face 6 with level 0, then face 0 with level 16.
    for (uint32_t faceLevel : {6u << 16, 16u})
    {
        request.faceLevel = faceLevel;
        EXPECT_EQ(gfxKernelCallMethod(m_group, kGfxShareMethodPageOff, nullptr, 0, &request,
                                      sizeof(request), nullptr, nullptr, nullptr, nullptr),
                  kGfxKernelErrorBadArguments);
    }
    EXPECT_EQ(Scalar(m_group, kGfxShareMethodReleaseObject, shared->id), kGfxKernelSuccess);
}

TEST_F(KernelObjectsTest, SurfaceFormatWordsPerService)
{
    PlatformKernel::SurfaceWords words;
    words.words[0] = 0x01000304;
    words.words[1] = 640;
    words.words[2] = 480;
    ASSERT_TRUE(PlatformKernel::AddSurface(kService, 77, words));
    // Surface 0 cannot be registered, nor can a surface on a service that was never added.
    EXPECT_FALSE(PlatformKernel::AddSurface(kService, 0, words));
    EXPECT_FALSE(PlatformKernel::AddSurface(0x999, 77, words));
    uint64_t in = 77, out[3] = {};
    // Passes in the room in out, three words.
    uint32_t outCount = 3;
    ASSERT_EQ(gfxKernelCallMethod(m_group, kGfxShareMethodSurfaceFormat, &in, 1, nullptr, 0, out,
                                  &outCount, nullptr, nullptr),
              kGfxKernelSuccess);
    EXPECT_EQ(out[0], 0x01000304u);
    EXPECT_EQ(out[2], 480u);

    // Surface 77 was added to kService only, so a group on the other service gets the no-surface
    // error for the same identifier.
    GfxKernelConnection other = 0;
    ASSERT_EQ(gfxKernelOpen(kOtherService, kGfxConnectionShareGroup, &other), kGfxKernelSuccess);
    EXPECT_EQ(gfxKernelCallMethod(other, kGfxShareMethodSurfaceFormat, &in, 1, nullptr, 0, out,
                                  &outCount, nullptr, nullptr),
              kGfxKernelErrorNoSurface);
    gfxKernelClose(other);
}

TEST_F(KernelObjectsTest, GpuTimelineCompletesWorkUnlessHeld)
{
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kService), 0u);
    // Without a hold, a timestamp counts as completed as soon as it is issued.
    EXPECT_EQ(PlatformKernel::IssueTimestamp(kService), 1u);
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kService), 1u);

    // While held, issuing moves only the issued side: 2 and 3 are outstanding and the completed
    // value stays at 1.
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kService, true));
    EXPECT_EQ(PlatformKernel::IssueTimestamp(kService), 2u);
    EXPECT_EQ(PlatformKernel::IssueTimestamp(kService), 3u);
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kService), 1u);
    ASSERT_TRUE(PlatformKernel::CompleteUpTo(kService, 2));
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kService), 2u);
    ASSERT_TRUE(PlatformKernel::CompleteUpTo(kService, 1)); // never back
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kService), 2u);

    // A wait completes the work up to its timestamp, on either connection kind.
    EXPECT_EQ(Scalar(m_group, kGfxShareMethodWaitObject, 3), kGfxKernelSuccess);
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kService), 3u);
    EXPECT_EQ(PlatformKernel::IssueTimestamp(kService), 4u);
    EXPECT_EQ(PlatformKernel::IssueTimestamp(kService), 5u);
    GfxKernelConnection context = 0;
    ASSERT_EQ(gfxKernelOpen(kService, kGfxConnectionContext, &context), kGfxKernelSuccess);
    // Only the low 32 bits of the scalar count, so this waits for 4. Timestamp 5 is still
    // outstanding afterwards, which leaves something for the idle wait to finish.
    EXPECT_EQ(Scalar(context, kGfxContextMethodWaitTimestamp, 0xFFFFFFFF00000004ull),
              kGfxKernelSuccess);
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kService), 4u);
    EXPECT_EQ(gfxKernelCallMethod(context, kGfxContextMethodWaitIdle, nullptr, 0, nullptr, 0,
                                  nullptr, nullptr, nullptr, nullptr),
              kGfxKernelSuccess);
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kService), 5u);
    gfxKernelClose(context);

    // Releasing the hold completes everything issued; the other service is untouched.
    PlatformKernel::IssueTimestamp(kService);
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kService, false));
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kService), 6u);
    EXPECT_EQ(PlatformKernel::IssuedTimestamp(kService), 6u);
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kOtherService), 0u);
    EXPECT_FALSE(PlatformKernel::HoldCompletion(0x999, true));
    // An unknown service yields 0. That is not a reliable error sign on its own, because 0 is also
    // a real timestamp when the counter wraps.
    EXPECT_EQ(PlatformKernel::IssueTimestamp(0x999), 0u);
}

TEST_F(KernelObjectsTest, TimelineWrapsAround)
{
    // Sets the issued value along with the completed one, so the next timestamp is 0xFFFFFFFF and
    // the wrap comes one step later.
    ASSERT_TRUE(PlatformKernel::SetCompletedTimestamp(kService, 0xFFFFFFFEu));
    EXPECT_EQ(PlatformKernel::IssuedTimestamp(kService), 0xFFFFFFFEu);
    // Without the hold, issuing would complete the timestamps by itself and the waits below would
    // show nothing.
    PlatformKernel::HoldCompletion(kService, true);
    EXPECT_EQ(PlatformKernel::IssueTimestamp(kService), 0xFFFFFFFFu);
    EXPECT_EQ(PlatformKernel::IssueTimestamp(kService), 0u);
    EXPECT_EQ(PlatformKernel::IssueTimestamp(kService), 1u);
    // 1 is after 0xFFFFFFFE across the wrap: the wait moves the completed timestamp to it.
    EXPECT_EQ(Scalar(m_group, kGfxShareMethodWaitObject, 1), kGfxKernelSuccess);
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kService), 1u);
    // 0xFFFFFFF0 is before 1: nothing moves.
    EXPECT_EQ(Scalar(m_group, kGfxShareMethodWaitObject, 0xFFFFFFF0u), kGfxKernelSuccess);
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kService), 1u);
    // The status page shows it at byte 128.
    uint32_t word = 0;
    std::memcpy(&word, static_cast<const uint8_t*>(PlatformKernel::StatusPage(kService)) + 128, 4);
    EXPECT_EQ(word, 1u);
}

TEST_F(KernelObjectsTest, NewMethodsCanBeFailedAndAreLogged)
{
    const GfxKernelObjectDescription d = Description(kGfxObjectStandard);
    // Each failure is set for the first call only, so the second Create further down goes through.
    PlatformKernel::FailMethod(kGfxConnectionShareGroup, kGfxShareMethodCreateObject, 1, 0x61);
    PlatformKernel::FailMethod(kGfxConnectionShareGroup, kGfxShareMethodWaitObject, 1, 0x62);
    PlatformKernel::ClearLog();
    GfxKernelObjectReply reply;
    EXPECT_EQ(Create(m_group, d, reply), 0x61);
    EXPECT_EQ(PlatformKernel::LiveObjects(), 0u);
    // The hold keeps timestamp 1 outstanding; otherwise it would be complete before the wait and
    // the refusal would have no visible effect.
    PlatformKernel::HoldCompletion(kService, true);
    PlatformKernel::IssueTimestamp(kService);
    EXPECT_EQ(Scalar(m_group, kGfxShareMethodWaitObject, 1), 0x62);
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kService), 0u)
        << "a failed wait waits for nothing";
    ASSERT_EQ(Create(m_group, d, reply), kGfxKernelSuccess);

    const std::vector<CallRecord> log = PlatformKernel::Log();
    // The refused create, the refused wait and the successful create. HoldCompletion and
    // IssueTimestamp are test controls and leave no entry.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(log[0].injected);
    // The description is 76 bytes and the reply 20. The input is logged even for the refused call,
    // but its output is empty.
    EXPECT_EQ(log[0].inStruct.size(), 76u);
    EXPECT_TRUE(log[0].outStruct.empty());
    EXPECT_TRUE(log[1].injected);
    EXPECT_EQ(log[2].outStruct.size(), 20u);
    EXPECT_EQ(std::memcmp(log[2].inStruct.data(), &d, 76), 0);
    // Releases the one object that was really created, so that the close in TearDown reclaims
    // nothing. The log was copied earlier and does not include this call.
    EXPECT_EQ(Scalar(m_group, kGfxShareMethodReleaseObject, Shared(reply)->id), kGfxKernelSuccess);
}
} // namespace
