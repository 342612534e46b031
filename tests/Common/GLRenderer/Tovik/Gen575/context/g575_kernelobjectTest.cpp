// g575_kernelobjectTest.cpp: kernel objects (creation, holds, waits) and the process-mapped GPU
// memory of g575CreateTempTexture.
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/FrontEndFixture.h"

namespace
{
using PlatformKernel::CallRecord;
using PlatformKernel::Operation;

// Drives the driver's kernel-object calls against a kernel that logs each call and can be told to
// refuse one. KernelObjectTest calls the library directly with a zeroed context record that only
// names its share group, while WaitTest goes through the front end's entry table. The shared state
// under test is an object's useWord: driver holds count in steps of 0x10000 above the kernel's own
// references, and the drop that leaves 0 releases the object. Log and completed timestamp are
// global to the process, so tests clear or reset them before measuring.
constexpr uint32_t kService = 0x10;

// Copies raw memory into a vector so that EXPECT_EQ compares by value and prints both sides on a
// mismatch. The caller must pass a size no larger than the object behind the pointer.
std::vector<uint8_t> Bytes(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// Counts the method calls logged since the last ClearLog, so the caller has to clear the log at
// the point it wants to count from.
size_t CallsOf(uint32_t method)
{
    size_t count = 0;
    for (const CallRecord& record : PlatformKernel::Log())
    {
        // The whole && expression is the condition of the ?:, so a record adds 1 only when it is a
        // Call and carries this method number.
        count += record.operation == Operation::Call && record.number == method ? 1 : 0;
    }
    return count;
}

// A share group on one device, and a context record of it, through the front end linked in.
class KernelObjectTest : public gfxtest::KernelTest
{
protected:
    void SetUp() override
    {
        gfxtest::KernelTest::SetUp();
        // The service must exist before gldInitializeLibrary runs, because the library is handed
        // its number through m_services.
        AddServices({gfxtest::KernelService(kService)});
        gldInitializeLibrary(m_services, m_flags, 0b1, nullptr, nullptr);
        ASSERT_EQ(gldCreateShared(&m_shared, 0b1, nullptr), 0);
        // No real context is created. Everything but the share group is zero, which is enough for
        // g575CreateTempTexture, the one call here that takes a context.
        std::memset(&m_ctx, 0, sizeof(m_ctx));
        m_ctx.shared = m_shared;
        // Setup itself talks to the kernel. Clearing the log here lets a test expect LogSize() to
        // be 0 without clearing it first.
        PlatformKernel::ClearLog();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the share group goes while the library that made it is still
        // initialized.
        gldDestroyShared(m_shared);
        gldTerminateLibrary();
        gfxtest::KernelTest::TearDown();
    }

    // A temp texture's memory given back: the caller's hold dropped, the mapping and the entry
    // destroyed.
    void FreeTempTexture(sIOClientShared* header, GfxMemoryEntry entry, uint64_t address,
                         uint64_t size)
    {
        // g575CreateTempTexture leaves useWord at 0, and a drop releases only when its subtraction
        // leaves 0. Adding a hold first makes the drop go 0x10000 -> 0; without it the word would
        // go below zero, wrap to 0xFFFF0000 and release nothing.
        g575AtomicAdd32(&header->useWord, kGfxObjectHold);
        EXPECT_EQ(g575DropKernelObjectHold(m_shared, header), kGfxKernelSuccess);
        // The object describes this address range, so it is released first, then the mapping is
        // removed, then the entry behind it.
        EXPECT_EQ(gfxMemoryUnmap(address, size), 0);
        EXPECT_EQ(gfxMemoryDestroyEntry(entry), 0);
    }

    uint32_t m_services[1] = {kService};
    uint8_t m_flags[1] = {0};
    GLDSharedRec* m_shared = nullptr;
    GLDContextRec m_ctx;
};

TEST_F(KernelObjectTest, TempTextureMapsWholePagesAndDescribesThemAsClientMemory)
{
    const uint64_t page = gfxMemoryPageSize();
    // The sizes sit around page boundaries. With 4096-byte pages they are 1, 4096, 4097 and 20477
    // bytes, which must map 1, 1, 2 and 5 pages.
    for (uint64_t size : {uint64_t{1}, page, page + 1, 5 * page - 3})
    {
        SCOPED_TRACE(size);
        sIOClientShared* header = nullptr;
        uint64_t id = 0, address = 0, mapped = 0;
        GfxMemoryEntry entry = 0;
        ASSERT_EQ(g575CreateTempTexture(&m_ctx, size, &header, &id, &entry, &address, &mapped), 1);
        // Rounds up in integer arithmetic: for 4097 bytes and 4096-byte pages, (4097 + 4095) /
        // 4096 = 2.
        const uint64_t pages = (size + page - 1) / page;
        EXPECT_EQ(mapped, pages * page);
        EXPECT_EQ(address % page, 0u);
        EXPECT_NE(entry, 0u);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(id, header->id);
        EXPECT_EQ(header->kind, kGfxObjectClientMemory);
        EXPECT_EQ(header->driverStatus & 1, 1);
        EXPECT_EQ(header->useWord, 0u) << "no hold is taken for the caller";
        EXPECT_TRUE(PlatformKernel::IsMapped(address, mapped));
        // The memory is the process's to write.
        std::memset(reinterpret_cast<void*>(address), 0x5C, mapped);

        // The description, byte for byte: kind 6, one face and level, 1 byte per pixel, the
        // rounded size at 40 and the address at 48 and 56.
        PlatformKernel::ObjectInfo info;
        // The object is looked up by the id the call returned, so this also proves that the id is
        // one the kernel knows.
        ASSERT_TRUE(PlatformKernel::FindObject(static_cast<uint32_t>(id), info));
        std::vector<uint8_t> expected(76, 0);
        expected[0] = 6;
        expected[4] = 1;
        expected[5] = 1;
        expected[7] = 1;
        // The size field at 40 is 32 bits wide, so the mapped size is narrowed before it is copied
        // in. The sizes in this loop are far below that limit.
        const uint32_t span = static_cast<uint32_t>(mapped);
        std::memcpy(&expected[40], &span, 4);
        std::memcpy(&expected[48], &address, 8);
        std::memcpy(&expected[56], &address, 8);
        // All 76 bytes are compared, so a stray nonzero value in a field that should stay 0 fails
        // the test too.
        EXPECT_EQ(Bytes(&info.description, 76), expected);
        EXPECT_EQ(info.owner, m_shared->connection);
        EXPECT_EQ(info.mappedHeader, nullptr);

        FreeTempTexture(header, entry, address, mapped);
        EXPECT_EQ(PlatformKernel::LiveObjects(), 0u);
    }
}

TEST_F(KernelObjectTest, TempTextureRefusesSizesItCannotDescribe)
{
    // Zero needs no page, and 1 << 32 does not fit the 32-bit size field. UINT64_MAX would wrap if
    // rounded up by adding page - 1: the sum becomes page - 2, which divides to 0 pages.
    for (uint64_t size : {uint64_t{0}, uint64_t{1} << 32, UINT64_MAX})
    {
        // The outputs start with nonzero values, so the checks below prove that a refused call
        // clears them and does not merely leave them alone.
        sIOClientShared* header = reinterpret_cast<sIOClientShared*>(0x1);
        uint64_t id = 7, address = 7, mapped = 7;
        GfxMemoryEntry entry = 7;
        EXPECT_EQ(g575CreateTempTexture(&m_ctx, size, &header, &id, &entry, &address, &mapped), 0)
            << size;
        EXPECT_EQ(header, nullptr);
        EXPECT_EQ(id + address + mapped + entry, 0u);
    }
    sIOClientShared* header = nullptr;
    uint64_t id = 0, address = 0, mapped = 0;
    GfxMemoryEntry entry = 0;
    EXPECT_EQ(g575CreateTempTexture(nullptr, 1, &header, &id, &entry, &address, &mapped), 0);
    EXPECT_EQ(g575CreateTempTexture(&m_ctx, 1, nullptr, &id, &entry, &address, &mapped), 0);
    // Neither the refused sizes nor the null arguments may reach the kernel; the log has been
    // empty since SetUp.
    EXPECT_EQ(PlatformKernel::LogSize(), 0u);
}

TEST_F(KernelObjectTest, TempTextureLeavesNothingBehindOnAnyFailure)
{
    // The kernel refusing the object: one message, mapping and entry undone.
    const size_t failed = gfxtest::ForEachKernelFailure(
        [&](gfxtest::KernelFailurePoint& p)
        {
            sIOClientShared* header = nullptr;
            uint64_t id = 0, address = 0, mapped = 0;
            GfxMemoryEntry entry = 0;
            ::testing::internal::CaptureStdout();
            // Arm and Disarm enclose the one call under test, so a failure cannot hit the cleanup.
            // Disarm tells whether the failure was hit, which selects the branch below.
            p.Arm();
            const int made =
                g575CreateTempTexture(&m_ctx, 100, &header, &id, &entry, &address, &mapped);
            const bool fired = p.Disarm();
            // Google Test allows one stdout capture at a time, so it is ended here in both
            // branches before the helper runs the lambda again.
            const std::string printed = ::testing::internal::GetCapturedStdout();
            if (fired)
            {
                EXPECT_EQ(made, 0);
                EXPECT_EQ(printed, "g575CreateTempTexture 143: failed\n");
                EXPECT_EQ(header, nullptr);
                EXPECT_EQ(entry, 0u);
                EXPECT_EQ(address, 0u);
            }
            else
            {
                // An ASSERT inside the lambda leaves only the lambda, not the test. The run that
                // succeeds must free what it made.
                ASSERT_EQ(made, 1);
                EXPECT_EQ(printed, "");
                FreeTempTexture(header, entry, address, mapped);
            }
        });
    // Exactly one kernel call on this path can be refused: the creation of the object.
    EXPECT_EQ(failed, 1u);

    // The memory service refusing the entry or the mapping: no message, nothing left.
    for (PlatformKernel::MemoryOperation operation :
         {PlatformKernel::MemoryOperation::CreateEntry, PlatformKernel::MemoryOperation::MapEntry})
    {
        // The snapshot is taken before the failure is set up, so the comparison after the call
        // shows an entry or a mapping left behind.
        const gfxtest::KernelResources before = gfxtest::KernelResources::Now();
        PlatformKernel::ClearLog();
        PlatformKernel::FailMemoryAt(operation, 1, kGfxMemoryErrorNoMemory);
        sIOClientShared* header = nullptr;
        uint64_t id = 0, address = 0, mapped = 0;
        GfxMemoryEntry entry = 0;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(g575CreateTempTexture(&m_ctx, 100, &header, &id, &entry, &address, &mapped), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(gfxtest::KernelResources::Now(), before);
        // The memory is prepared before the object is requested, so a refused entry or mapping
        // means that no create call is made at all.
        EXPECT_EQ(CallsOf(kGfxShareMethodCreateObject), 0u);
    }
}

TEST_F(KernelObjectTest, CreatingTakesTheCreatorsHold)
{
    GfxKernelObjectDescription standard;
    std::memset(&standard, 0, sizeof(standard));
    standard.kind = kGfxObjectStandard;
    standard.faces = 1;
    standard.levels = 3;
    standard.word40 = 1000; // bytes after the fixed mapped header
    sIOClientShared* header = nullptr;
    void* mapped = nullptr;
    ASSERT_EQ(g575CreateKernelObject(m_shared, standard, &header, &mapped), 1);
    ASSERT_NE(header, nullptr);
    // Unlike g575CreateTempTexture, this call gives the caller one hold, which the caller must
    // drop.
    EXPECT_EQ(header->useWord, kGfxObjectHold);
    EXPECT_EQ(header->driverStatus, 1);
    EXPECT_EQ(header->kind, kGfxObjectStandard);
    PlatformKernel::ObjectInfo info;
    ASSERT_TRUE(PlatformKernel::FindObject(header->id, info));
    EXPECT_EQ(mapped, info.mappedHeader);
    // The kernel may map more than was asked for, so only the lower bound is checked: the fixed
    // header plus the 1000 bytes of word40.
    EXPECT_GE(info.mappedSize, kGfxMappedHeaderFixedBytes + 1000u);
    EXPECT_EQ(Bytes(&info.description, 76), Bytes(&standard, 76));

    // Kinds without a mapped header report none, whatever the kernel answers.
    GfxKernelObjectDescription surface = standard;
    surface.kind = kGfxObjectSharedSurface;
    sIOClientShared* surfaceHeader = nullptr;
    // A non-null start value shows that the call writes null itself for a kind without a mapped
    // header.
    void* surfaceMapped = reinterpret_cast<void*>(0x1);
    ASSERT_EQ(g575CreateKernelObject(m_shared, surface, &surfaceHeader, &surfaceMapped), 1);
    EXPECT_EQ(surfaceMapped, nullptr);

    // A refused description: nothing kept.
    GfxKernelObjectDescription bad = standard;
    bad.kind = 3;
    sIOClientShared* badHeader = reinterpret_cast<sIOClientShared*>(0x1);
    void* badMapped = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(g575CreateKernelObject(m_shared, bad, &badHeader, &badMapped), 0);
    EXPECT_EQ(badHeader, nullptr);
    EXPECT_EQ(badMapped, nullptr);
    EXPECT_EQ(g575CreateKernelObject(nullptr, standard, &badHeader, &badMapped), 0);

    const size_t failed = gfxtest::ForEachKernelFailure(
        [&](gfxtest::KernelFailurePoint& p)
        {
            sIOClientShared* made = nullptr;
            p.Arm();
            // The mapped-header output is optional: a null pointer in its place is accepted.
            const int ok = g575CreateKernelObject(m_shared, standard, &made, nullptr);
            if (p.Disarm())
            {
                EXPECT_EQ(ok, 0);
                EXPECT_EQ(made, nullptr);
            }
            else
            {
                ASSERT_EQ(ok, 1);
                // The successful run drops its hold here, otherwise the count of live objects at
                // the end of the test would not be 0.
                EXPECT_EQ(g575DropKernelObjectHold(m_shared, made), kGfxKernelSuccess);
            }
        });
    EXPECT_EQ(failed, 1u);

    g575DropKernelObjectHold(m_shared, header);
    g575DropKernelObjectHold(m_shared, surfaceHeader);
    EXPECT_EQ(PlatformKernel::LiveObjects(), 0u);
}

TEST_F(KernelObjectTest, TheLastHoldReleasesTheObject)
{
    GfxKernelObjectDescription description;
    std::memset(&description, 0, sizeof(description));
    description.kind = kGfxObjectStandard;
    sIOClientShared* header = nullptr;
    ASSERT_EQ(g575CreateKernelObject(m_shared, description, &header, nullptr), 1);
    // The id is copied now because the header must not be read once the object has been released,
    // and the release call is checked against it.
    const uint32_t id = header->id;
    g575AtomicAdd32(&header->useWord, kGfxObjectHold); // a second holder

    // The drop takes its pointer by reference and nulls it. Passing a copy keeps header usable for
    // reading useWord afterwards.
    sIOClientShared* first = header;
    PlatformKernel::ClearLog();
    EXPECT_EQ(g575DropKernelObjectHold(m_shared, first), kGfxKernelSuccess);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(header->useWord, 0x10000u);
    EXPECT_EQ(PlatformKernel::LogSize(), 0u) << "0x20000 -> 0x10000 calls nothing";

    // The kernel's own references keep the object alive past the driver's last hold...
    header->useWord += 2;
    // The word is 0x10002 here. Subtracting a hold leaves 2, which is not 0, so no release is sent
    // although the driver holds nothing any more.
    sIOClientShared* second = header;
    EXPECT_EQ(g575DropKernelObjectHold(m_shared, second), kGfxKernelSuccess);
    EXPECT_EQ(PlatformKernel::LogSize(), 0u);
    EXPECT_EQ(header->useWord, 2u);

    // ...and the hold whose subtraction leaves 0 releases it, once.
    header->useWord = 0x10000;
    sIOClientShared* last = header;
    EXPECT_EQ(g575DropKernelObjectHold(m_shared, last), kGfxKernelSuccess);
    EXPECT_EQ(last, nullptr);
    const std::vector<CallRecord> log = PlatformKernel::Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].number, kGfxShareMethodReleaseObject);
    EXPECT_EQ(log[0].inScalars, std::vector<uint64_t>{id});
    EXPECT_EQ(PlatformKernel::LiveObjects(), 0u);

    sIOClientShared* none = nullptr;
    // Dropping through a null pointer succeeds, so callers need no check of their own.
    EXPECT_EQ(g575DropKernelObjectHold(m_shared, none), kGfxKernelSuccess);
}

TEST_F(KernelObjectTest, ARefusedReleaseIsReportedAndThePointerStillCleared)
{
    GfxKernelObjectDescription description;
    std::memset(&description, 0, sizeof(description));
    description.kind = kGfxObjectStandard;
    sIOClientShared* header = nullptr;
    ASSERT_EQ(g575CreateKernelObject(m_shared, description, &header, nullptr), 1);
    // Read before the drop nulls header. It is 64 bits wide because its address is passed as the
    // scalar input of the direct kernel call below.
    const uint64_t id = header->id;
    // The kernel's error value must come back from the drop unchanged, so an otherwise unused
    // number is chosen.
    PlatformKernel::FailMethod(kGfxConnectionShareGroup, kGfxShareMethodReleaseObject, 1, 0x99);
    EXPECT_EQ(g575DropKernelObjectHold(m_shared, header), 0x99);
    EXPECT_EQ(header, nullptr);
    // The object is still the kernel's; release it so the group closes clean.
    EXPECT_EQ(PlatformKernel::LiveObjects(), 1u);
    // The driver's pointer is gone, so no further drop is possible and the release has to be sent
    // to the kernel directly.
    EXPECT_EQ(gfxKernelCallMethod(m_shared->connection, kGfxShareMethodReleaseObject, &id, 1,
                                  nullptr, 0, nullptr, nullptr, nullptr, nullptr),
              kGfxKernelSuccess);
}

TEST_F(KernelObjectTest, HoldsFromManyThreadsAreAtomic)
{
    GfxKernelObjectDescription description;
    std::memset(&description, 0, sizeof(description));
    description.kind = kGfxObjectStandard;
    sIOClientShared* header = nullptr;
    ASSERT_EQ(g575CreateKernelObject(m_shared, description, &header, nullptr), 1);
    PlatformKernel::ClearLog();
    std::vector<std::thread> threads;
    // Eight threads make 20000 add and drop pairs each. At most nine holds exist at once, 0x90000
    // with the creator's, so the count stays clear of the word's limit.
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    g575AtomicAdd32(&header->useWord, kGfxObjectHold);
                    // Each thread drops through its own copy. Passing header itself would null a
                    // variable that the other threads are reading.
                    sIOClientShared* mine = header;
                    g575DropKernelObjectHold(m_shared, mine);
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    // An update lost in any of the 160000 pairs would leave the word at some value other than the
    // creator's single hold.
    EXPECT_EQ(header->useWord, kGfxObjectHold);
    EXPECT_EQ(PlatformKernel::LogSize(), 0u) << "the creator's hold kept the object all along";
    g575DropKernelObjectHold(m_shared, header);
}

// The wait entry is exported: through both roads.
class WaitTest : public gfxtest::FrontEndTest
{
protected:
    void SetUp() override
    {
        gfxtest::FrontEndTest::SetUp();
        AddDisplayServices();
        Initialize(0b1);
        ASSERT_EQ(m_gld.gldCreateShared(&m_shared, 0b1, nullptr), 0);
        // With completion held, the GPU does not advance by itself, so the completed timestamp
        // stays where the test puts it until a wait moves it.
        PlatformKernel::HoldCompletion(kServiceBase, true);
        // A value 16 short of the 32-bit wrap lets small timestamps such as 5 count as later than
        // the completed one.
        PlatformKernel::SetCompletedTimestamp(kServiceBase, 0xFFFFFFF0u);
        PlatformKernel::ClearLog();
    }
    void TearDown() override
    {
        m_gld.gldDestroyShared(m_shared);
        gfxtest::FrontEndTest::TearDown();
    }
    GLDSharedRec* m_shared = nullptr;
};

GFXTEST_INSTANTIATE_ROADS(WaitTest);

// The kind picks the timestamp: 6 uses useTimestamp, 9 and 2 use stagingTimestamp, 8 and 1
// neither. Order survives the wrap: 5 - 0xFFFFFFF0 is 21 in 32 bits, so still pending, while
// 0xFFFFFFE0 is 16 behind and done. A timestamp equal to the completed one is done as well.
TEST_P(WaitTest, WaitsOnlyForThePendingTimestampOfItsKind)
{
    const struct
    {
        uint8_t kind;
        uint32_t useTimestamp;
        uint32_t stagingTimestamp;
        bool waits;
        uint32_t waitedFor;
    } cases[] = {
        {6, 0x00000005, 0x00000009, true, 0x00000005}, // wrapped past the completed one
        {6, 0xFFFFFFE0, 0x00000009, false, 0},         // done
        {9, 0x00000009, 0xFFFFFFF5, true, 0xFFFFFFF5}, // staging timestamp on kind 9
        {2, 0x00000009, 0xFFFFFFF0, false, 0},
        {2, 0xFFFFFFF0, 0x00000010, true, 0x00000010},
        {8, 0x00000009, 0x00000009, false, 0}, // standard objects never wait
        {1, 0x00000009, 0x00000009, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind));
        // Reset for each case, because a successful wait moves the completed timestamp on and
        // would make a later case look done.
        PlatformKernel::SetCompletedTimestamp(kServiceBase, 0xFFFFFFF0u);
        PlatformKernel::ClearLog();
        sIOClientShared object;
        std::memset(&object, 0, sizeof(object));
        object.kind = c.kind;
        object.useTimestamp = c.useTimestamp;
        object.stagingTimestamp = c.stagingTimestamp;
        m_gld.glrWaitSharedObject(m_shared, &object);
        const std::vector<CallRecord> log = PlatformKernel::Log();
        if (c.waits)
        {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].number, kGfxShareMethodWaitObject);
            EXPECT_EQ(log[0].connection, m_shared->connection);
            // Sign-extended from 32 bits.
            const uint64_t scalar =
                static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(c.waitedFor)));
            // For example 0xFFFFFFF5 is sent as 0xFFFFFFFFFFFFFFF5, while 5 stays 5.
            EXPECT_EQ(log[0].inScalars, std::vector<uint64_t>{scalar});
            // The wait returned with the GPU past the timestamp.
            EXPECT_EQ(m_gld.glrCheckTimeStampShared(m_shared, c.waitedFor), 1u);
        }
        else
        {
            EXPECT_TRUE(log.empty());
        }
    }
    // A null object is ignored, and it is accepted together with a null share group.
    m_gld.glrWaitSharedObject(m_shared, nullptr);
    m_gld.glrWaitSharedObject(nullptr, nullptr);
}

TEST_P(WaitTest, AFailedWaitChangesNothing)
{
    sIOClientShared object;
    std::memset(&object, 0, sizeof(object));
    object.kind = kGfxObjectClientMemory;
    object.useTimestamp = 0x20;
    const size_t failed = gfxtest::ForEachKernelFailure(
        [&](gfxtest::KernelFailurePoint& p)
        {
            // Set again on each run, so that 0x20 is pending by 16 each time whatever the previous
            // run did.
            PlatformKernel::SetCompletedTimestamp(kServiceBase, 0x10);
            p.Arm();
            m_gld.glrWaitSharedObject(m_shared, &object);
            const bool fired = p.Disarm();
            // A refused wait leaves the GPU at 0x10; one that succeeds brings it exactly to the
            // object's timestamp.
            EXPECT_EQ(PlatformKernel::CompletedTimestamp(kServiceBase), fired ? 0x10u : 0x20u);
        });
    EXPECT_EQ(failed, 1u);
}
} // namespace
