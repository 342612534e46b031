// g575_sharedTest.cpp: share-group creation and destruction, its kernel failures, the
// completion tests and the locking rule.
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/AllocFailure.h"
#include "support/FrontEndFixture.h"
#include "support/MutexProbe.h"

namespace
{
using PlatformKernel::CallRecord;
using PlatformKernel::Operation;

// Entry points are called through m_gld, so the same test bodies run on each road. The two devices
// have unlike masks, 0b11 and 0b1000, and bit 2 belongs to neither, which gives the tests both
// valid and invalid device masks.
class SharedTest : public gfxtest::FrontEndTest
{
protected:
    void SetUp() override
    {
        gfxtest::FrontEndTest::SetUp();
        AddDisplayServices(0x1800A5);
        Initialize(0b1011, {0, 1, 0, 0}, {kServiceBase, kServiceBase}); // devices 0b11, 0b1000
        // The tests index devices[0] and devices[1], so a wrong count has to stop the test here.
        ASSERT_EQ(m_gld.library->deviceCount, 2u);
    }
};

GFXTEST_INSTANTIATE_ROADS(SharedTest);

TEST_P(SharedTest, CreateOpensTheGroupAndFillsTheRecord)
{
    int hostRecord = 0;
    // Drops the calls logged during set-up, so that log[0] below is the first call of the creation
    // itself.
    PlatformKernel::ClearLog();
    GLDSharedRec* shared = nullptr;
    ASSERT_EQ(m_gld.gldCreateShared(&shared, 0b1000, &hostRecord), 0);
    ASSERT_NE(shared, nullptr);
    // The service follows the bit in the mask: 0b1000 is bit 3, hence the fourth service.
    const uint32_t service = kServiceBase + 3;

    const std::vector<CallRecord> log = PlatformKernel::Log();
    // The exact count matters as much as the order: open, start, then status page, with no further
    // kernel call.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].operation, Operation::Open);
    EXPECT_EQ(log[0].kind, kGfxConnectionShareGroup);
    EXPECT_EQ(log[0].service, service);
    EXPECT_EQ(log[1].number, kGfxShareMethodStart);
    EXPECT_EQ(log[2].number, kGfxShareMethodStatusPage);

    EXPECT_EQ(shared->connection, log[0].connection);
    EXPECT_TRUE(PlatformKernel::IsOpen(shared->connection));
    // The host's pointer is kept as given; only its address is compared.
    EXPECT_EQ(shared->hostShared, &hostRecord);
    EXPECT_EQ(shared->device, &m_gld.library->devices[1]);
    EXPECT_EQ(shared->locking, 0);
    // The count starts at 1 before any context is added. The locking tests below build on this:
    // the first added context makes it 2, the second 3.
    EXPECT_EQ(shared->contextCount, 1u);
    EXPECT_EQ(shared->chipConfiguration, 0x1800A5u);
    EXPECT_EQ(shared->word0, 0u);
    for (uint64_t word : shared->pixelProcessor.words)
    {
        EXPECT_EQ(word, 0u);
    }
    for (uint32_t stamp : shared->zeroStamps)
    {
        EXPECT_EQ(stamp, 0u);
    }
    EXPECT_EQ(shared->codeStamp, 0u);
    EXPECT_EQ(shared->parameterStamp, 0u);
    EXPECT_EQ(shared->stateStamp, 0u);
    EXPECT_EQ(shared->programs, nullptr);
    for (const auto& kind : shared->zeroTextures)
    {
        for (GLDTextureRec* texture : kind)
        {
            EXPECT_EQ(texture, nullptr);
        }
    }
    // The record holds the service's own page rather than a copy, which is what lets later
    // completion checks see new values.
    EXPECT_EQ(shared->statusPage, PlatformKernel::StatusPage(service));

    // A second group of the same device is a connection of its own.
    GLDSharedRec* second = nullptr;
    // One bit of a device's mask is enough to choose it: 0b0001 gives devices[0], whose full mask
    // is 0b11.
    ASSERT_EQ(m_gld.gldCreateShared(&second, 0b0001, nullptr), 0);
    EXPECT_NE(second->connection, shared->connection);
    EXPECT_EQ(second->device, &m_gld.library->devices[0]);

    PlatformKernel::ClearLog();
    EXPECT_EQ(m_gld.gldDestroyShared(shared), 0);
    // Destruction makes a single kernel call, the close; there is no separate stop call before it.
    ASSERT_EQ(PlatformKernel::LogSize(), 1u);
    EXPECT_EQ(PlatformKernel::Log()[0].operation, Operation::Close);
    EXPECT_EQ(m_gld.gldDestroyShared(second), 0);
    // Destroying no group is a successful no-op.
    EXPECT_EQ(m_gld.gldDestroyShared(nullptr), 0);
    EXPECT_EQ(PlatformKernel::OpenConnections(), 0u);
}

TEST_P(SharedTest, MasksWithoutOneDeviceAndMissingOutput)
{
    PlatformKernel::ClearLog();
    // Each mask fails in its own way: 0 names nothing, 0b0100 is a bit no device has, 0b1001 spans
    // both devices, and 0b0111 adds the unowned bit 2 to a valid 0b11.
    for (uint32_t mask : {0u, 0b0100u, 0b1001u, 0b0111u})
    {
        // A non-null start value proves that the failing call itself writes null to the output.
        GLDSharedRec* shared = reinterpret_cast<GLDSharedRec*>(0x1);
        EXPECT_EQ(m_gld.gldCreateShared(&shared, mask, nullptr), kGLDErrorNoDevice) << mask;
        EXPECT_EQ(shared, nullptr);
    }
    EXPECT_EQ(m_gld.gldCreateShared(nullptr, 0b1, nullptr), kGLDErrorMissingRecord);
    // Bad arguments are turned down before any connection is opened, so there is nothing to undo.
    EXPECT_EQ(PlatformKernel::LogSize(), 0u);
}

TEST_P(SharedTest, KernelFailuresCloseTheConnectionAndGive10015)
{
    // Each pass lets one kernel operation of the creation fail. Disarm tells whether the failure
    // was reached; a pass in which it was not must create the group normally.
    const size_t failed = gfxtest::ForEachKernelFailure(
        [&](gfxtest::KernelFailurePoint& p)
        {
            GLDSharedRec* shared = reinterpret_cast<GLDSharedRec*>(0x1);
            PlatformKernel::ClearLog();
            p.Arm();
            // Both bits of the first device together are a valid mask, so an error here can only
            // come from the injected failure.
            const int32_t result = m_gld.gldCreateShared(&shared, 0b0011, nullptr);
            if (p.Disarm())
            {
                SCOPED_TRACE(p.Description());
                EXPECT_EQ(result, kGLDErrorKernelConnection);
                EXPECT_EQ(shared, nullptr);
                // Nothing after the failure but the close of its connection.
                const std::vector<CallRecord> log = PlatformKernel::Log();
                ASSERT_FALSE(log.empty());
                // When the injected call is the last in the log, it was the open itself: no
                // connection exists, so no close may follow. For a later failure the close must
                // come directly after the failed call.
                if (log.back().injected)
                {
                    EXPECT_EQ(log.back().operation, Operation::Open);
                }
                else
                {
                    ASSERT_GE(log.size(), 2u);
                    EXPECT_TRUE(log[log.size() - 2].injected);
                    EXPECT_EQ(log.back().operation, Operation::Close);
                }
            }
            else
            {
                ASSERT_EQ(result, 0);
                m_gld.gldDestroyShared(shared);
            }
        });
    EXPECT_EQ(failed, 3u); // open, method 0, method 8
}

TEST_P(SharedTest, OutOfMemoryClosesTheConnection)
{
    if (GetParam() == gfxtest::Road::Plugin)
    {
        GTEST_SKIP() << "the plug-in's allocations are counted by its own copy of the hooks";
    }
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            GLDSharedRec* shared = nullptr;
            p.Arm();
            const int32_t result = m_gld.gldCreateShared(&shared, 0b1, nullptr);
            if (p.Disarm())
            {
                EXPECT_EQ(result, kGLDErrorNoMemory);
                EXPECT_EQ(shared, nullptr);
            }
            else
            {
                ASSERT_EQ(result, 0);
                m_gld.gldDestroyShared(shared);
            }
            // Holds on both paths: after a failed allocation the creation has closed its
            // connection, and after a success the destruction has.
            EXPECT_EQ(PlatformKernel::OpenConnections(), 0u);
        });
    // The creation makes exactly one allocation that can fail; another one added to it changes
    // this number.
    EXPECT_EQ(failed, 1u);
}

TEST_P(SharedTest, TimestampsCompareWrapSafe)
{
    GLDSharedRec* shared = nullptr;
    ASSERT_EQ(m_gld.gldCreateShared(&shared, 0b1, nullptr), 0);
    // A stamp is done unless it lies 1 to 0x7FFFFFFF ahead of the completed one, modulo 2^32. With
    // completed 0xFFFFFFF0, stamp 5 is 0x15 ahead and so pending. With completed 0, 0x7FFFFFFF is
    // pending, but 0x80000000 already counts as past. A plain unsigned comparison would get the
    // wrapped rows wrong.
    const struct
    {
        uint32_t completed;
        uint32_t timestamp;
        uint32_t done;
    } cases[] = {
        {0xFFFFFFF0, 0x00000005, 0},
        {0xFFFFFFF0, 0xFFFFFFE0, 1},
        {0xFFFFFFF0, 0xFFFFFFF0, 1},
        {0xFFFFFFF0, 0xFFFFFFF1, 0},
        {0x00000005, 0xFFFFFFF0, 1},
        {0, 0, 1},
        {0, 0x7FFFFFFF, 0},
        {0, 0x80000000, 1},
        {100, 99, 1},
        {100, 101, 0},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(PlatformKernel::SetCompletedTimestamp(kServiceBase, c.completed));
        EXPECT_EQ(m_gld.glrCheckTimeStampShared(shared, c.timestamp), c.done)
            << std::hex << "completed 0x" << c.completed << " timestamp 0x" << c.timestamp;
    }
    // The page is read as it is now, not as it was at creation.
    PlatformKernel::HoldCompletion(kServiceBase, true);
    // While completion is held, the issued stamp stays ahead of the page; releasing the hold lets
    // the page catch up without any call on the group.
    const uint32_t issued = PlatformKernel::IssueTimestamp(kServiceBase);
    EXPECT_EQ(m_gld.glrCheckTimeStampShared(shared, issued), 0u);
    PlatformKernel::HoldCompletion(kServiceBase, false);
    EXPECT_EQ(m_gld.glrCheckTimeStampShared(shared, issued), 1u);
    // Without a group there is nothing to wait for, so the answer is done.
    EXPECT_EQ(m_gld.glrCheckTimeStampShared(nullptr, 5), 1u);

    // glrInitializeHardwareShared sets the page the group reads.
    uint32_t page[64] = {};
    page[32] = 10; // byte 128
    // The group keeps this pointer to a local array, so the array has to outlive the checks; the
    // group is destroyed before it goes out of scope.
    m_gld.glrInitializeHardwareShared(shared, reinterpret_cast<uint8_t*>(page));
    EXPECT_EQ(m_gld.glrCheckTimeStampShared(shared, 10), 1u);
    EXPECT_EQ(m_gld.glrCheckTimeStampShared(shared, 11), 0u);
    m_gld.gldDestroyShared(shared);
}

TEST_P(SharedTest, ObjectIsIdleWithOnlyTheDriversHoldAndItsLastUseDone)
{
    GLDSharedRec* shared = nullptr;
    ASSERT_EQ(m_gld.gldCreateShared(&shared, 0b1, nullptr), 0);
    // Puts the boundary at 1000: a stamp of 1000 is done, 1001 is not.
    ASSERT_TRUE(PlatformKernel::SetCompletedTimestamp(kServiceBase, 1000));
    // Kind 6 is judged by its use stamp, kinds 9 and 2 by their staging stamp; the other stamp is
    // set to 5000 in some rows to show that it is ignored. These kinds also need a use word of
    // exactly 0x10000: 0x20000, 0x10001 and 0 are all busy. Kinds 8, 1 and 0 are idle whatever the
    // words say.
    const struct
    {
        uint8_t kind;
        uint32_t useWord;
        uint32_t useTimestamp;
        uint32_t stagingTimestamp;
        uint32_t idle;
    } cases[] = {
        {6, 0x10000, 1000, 5000, 1},
        {6, 0x10000, 1001, 0, 0},
        {6, 0x20000, 10, 0, 0},
        {6, 0x10001, 10, 0, 0},
        {6, 0, 10, 0, 0},
        {9, 0x10000, 5000, 999, 1},
        {9, 0x10000, 0, 1001, 0},
        {9, 0x20000, 0, 10, 0},
        {2, 0x10000, 5000, 10, 1},
        {2, 0x10000, 0, 2000, 0},
        {8, 0x20000, 5000, 5000, 1},
        {1, 0, 5000, 5000, 1},
        {0, 0x30000, 5000, 5000, 1},
    };
    for (const auto& c : cases)
    {
        sIOClientShared object;
        // Clears the fields the table does not set, so that no stack contents can sway the answer.
        std::memset(&object, 0, sizeof(object));
        object.kind = c.kind;
        object.useWord = c.useWord;
        object.useTimestamp = c.useTimestamp;
        object.stagingTimestamp = c.stagingTimestamp;
        EXPECT_EQ(m_gld.glrCheckSharedObject(shared, &object), c.idle)
            << "kind " << int(c.kind) << std::hex << " use 0x" << c.useWord;
    }
    EXPECT_EQ(m_gld.glrCheckSharedObject(shared, nullptr), 1u);
    m_gld.gldDestroyShared(shared);
}

// The locking rule works on the record, inside the front end.
class SharedLockTest : public gfxtest::KernelTest
{
protected:
    void SetUp() override
    {
        gfxtest::KernelTest::SetUp();
        AddServices({gfxtest::KernelService(0x10)});
        gldInitializeLibrary(m_services, m_flags, 0b1, nullptr, nullptr);
        ASSERT_EQ(gldCreateShared(&m_shared, 0b1, nullptr), 0);
    }
    void TearDown() override
    {
        // The group goes before the library, because its record points at a device in the
        // library's table.
        gldDestroyShared(m_shared);
        gldTerminateLibrary();
        gfxtest::KernelTest::TearDown();
    }

    // Whether another thread could take the mutex now.
    bool FreeForAnotherThread() { return gfxtest::FreeForAnotherThread(m_shared->mutex); }

    uint32_t m_services[1] = {0x10};
    uint8_t m_flags[1] = {0};
    GLDSharedRec* m_shared = nullptr;
};

TEST_F(SharedLockTest, LockingStartsWithTheSecondContext)
{
    // One context: nothing locks.
    g575SharedAddContext(m_shared);
    EXPECT_EQ(m_shared->contextCount, 2u);
    EXPECT_EQ(m_shared->locking, 0);
    // The lock call returns whether it took the mutex, and that value must be handed to the
    // matching unlock.
    const bool lockedAlone = g575LockShared(m_shared);
    EXPECT_FALSE(lockedAlone);
    EXPECT_TRUE(FreeForAnotherThread());
    g575UnlockShared(m_shared, lockedAlone);

    // The second context turns locking on for good.
    g575SharedAddContext(m_shared);
    EXPECT_EQ(m_shared->contextCount, 3u);
    EXPECT_EQ(m_shared->locking, 1);
    const bool outer = g575LockShared(m_shared);
    const bool inner = g575LockShared(m_shared); // recursive
    EXPECT_TRUE(outer);
    EXPECT_TRUE(inner);
    // The probe needs another thread: the mutex is recursive, so its owner could take it again at
    // any time.
    EXPECT_FALSE(FreeForAnotherThread());
    g575UnlockShared(m_shared, inner);
    // The inner unlock only undoes one level; the mutex is free after as many unlocks as locks.
    EXPECT_FALSE(FreeForAnotherThread());
    g575UnlockShared(m_shared, outer);
    EXPECT_TRUE(FreeForAnotherThread());

    g575SharedAddContext(m_shared);
    EXPECT_EQ(m_shared->contextCount, 4u);
    EXPECT_EQ(m_shared->locking, 1);
    // A null group is accepted by all three calls, and the lock reports that nothing was taken.
    EXPECT_FALSE(g575LockShared(nullptr));
    g575UnlockShared(nullptr, true);
    g575SharedAddContext(nullptr);
}

TEST_F(SharedLockTest, AnUnlockPairsWithItsOwnLock)
{
    // Locking comes on while an entry of the first context runs without the lock: its unlock
    // must not release a mutex it never took (here, held by another thread).
    const bool locked = g575LockShared(m_shared);
    ASSERT_FALSE(locked);
    // Two additions take the count from 1 to 3, which turns locking on after the main thread's
    // lock call has already returned false.
    g575SharedAddContext(m_shared);
    g575SharedAddContext(m_shared);
    // Hand-over between the threads: 1 means the holder has the mutex, 2 tells it to let go.
    std::atomic<int> stage{0};
    std::thread holder(
        [&]
        {
            const bool held = g575LockShared(m_shared);
            stage = 1;
            while (stage != 2)
            {
                std::this_thread::yield();
            }
            g575UnlockShared(m_shared, held);
        });
    while (stage != 1)
    {
        std::this_thread::yield();
    }
    // Passing false makes this a no-op, although locking is now on. Had the unlock looked at the
    // group's current locking state instead, it would have touched the holder's mutex.
    g575UnlockShared(m_shared, locked);
    // This has to run before stage becomes 2, while the holder still owns the mutex; EBUSY shows
    // that the unlock above left it alone.
    EXPECT_EQ(pthread_mutex_trylock(&m_shared->mutex), EBUSY);
    stage = 2;
    holder.join();
    EXPECT_TRUE(FreeForAnotherThread());
}

TEST(SharedStamps, TheFirstStampIsOneAndNoneIsZero)
{
    uint32_t counter = 0;
    EXPECT_EQ(g575DrawStamp(counter), 1u);
    EXPECT_EQ(g575DrawStamp(counter), 2u);
    EXPECT_EQ(counter, 2u);
    // Two steps from the wrap: the first gives 0xFFFFFFFF, the second would give 0 and moves on to
    // 1.
    counter = 0xFFFFFFFE;
    EXPECT_EQ(g575DrawStamp(counter), 0xFFFFFFFFu);
    EXPECT_EQ(g575DrawStamp(counter), 1u); // 0 stands for no stamp
}

TEST_F(SharedLockTest, ContextsAddedFromManyThreadsAreAllCounted)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [&]
            {
                // The threads add without taking the group's lock themselves, so the counting must
                // be atomic on its own, even while locking is being turned on.
                for (int i = 0; i < 1000; ++i)
                {
                    g575SharedAddContext(m_shared);
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    // 8 threads times 1000 additions, plus the starting 1. A lost update would leave the count
    // lower.
    EXPECT_EQ(m_shared->contextCount, 8001u);
    EXPECT_EQ(m_shared->locking, 1);
}
} // namespace
