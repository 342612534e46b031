// VirtualMemoryTest.cpp: the memory service: entries, mappings, and its test controls.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Kernel/KernelControl.h"
#include "Platform/Kernel/VirtualMemory.h"

namespace
{
// Exercises the gfxMemory calls for creating, mapping, unmapping and destroying entries, and the
// PlatformKernel controls that count live objects and inject failures. The fixture notes how many
// entries and mappings are live before a test and compares the counts after it, so a test has to
// unmap and destroy whatever it made. Armed failures live outside the fixture, so SetUp clears
// them before the test body runs.
class VirtualMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformKernel::ClearMemoryFailures();
        // A baseline is taken instead of expecting zero, so objects that were already live do not
        // fail the test.
        m_entries = PlatformKernel::LiveMemoryEntries();
        m_mappings = PlatformKernel::LiveMemoryMappings();
    }
    void TearDown() override
    {
        EXPECT_EQ(PlatformKernel::LiveMemoryEntries(), m_entries);
        EXPECT_EQ(PlatformKernel::LiveMemoryMappings(), m_mappings);
    }
    size_t m_entries = 0;
    size_t m_mappings = 0;
};

constexpr uint32_t kReadWrite = kGfxMemoryRead | kGfxMemoryWrite;

TEST_F(VirtualMemoryTest, EntriesMapZeroedSharedPages)
{
    const uint64_t page = gfxMemoryPageSize();
    ASSERT_GE(page, 4096u);
    GfxMemoryEntry entry = 0;
    // Three pages leave room to probe a middle page and a range that runs past the end.
    ASSERT_EQ(gfxMemoryCreateEntry(3 * page, kReadWrite | kGfxMemoryWriteCombined, &entry), 0);
    EXPECT_NE(entry, 0u);
    uint64_t first = 0, second = 0;
    ASSERT_EQ(gfxMemoryMapEntry(entry, kReadWrite | kGfxMemoryNoInherit, &first), 0);
    ASSERT_EQ(gfxMemoryMapEntry(entry, kReadWrite, &second), 0);
    EXPECT_EQ(first % page, 0u);
    EXPECT_NE(first, second);
    uint8_t* a = reinterpret_cast<uint8_t*>(first);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(second);
    for (uint64_t i = 0; i < 3 * page; ++i)
    {
        ASSERT_EQ(a[i], 0);
    }
    // Both mappings see the one entry's pages.
    a[page + 5] = 0x77;
    EXPECT_EQ(b[page + 5], 0x77);
    EXPECT_TRUE(PlatformKernel::IsMapped(first, 3 * page));
    EXPECT_TRUE(PlatformKernel::IsMapped(first + page, page));
    // From the second page on, two pages of the mapping are left, so a three-page range ends one
    // page beyond it and does not count as mapped.
    EXPECT_FALSE(PlatformKernel::IsMapped(first + page, 3 * page));

    // Destroying the entry keeps its mappings until they are unmapped.
    EXPECT_EQ(gfxMemoryDestroyEntry(entry), 0);
    EXPECT_EQ(b[page + 5], 0x77);
    // The handle is dead at once, although the pages live on through both mappings.
    EXPECT_EQ(gfxMemoryDestroyEntry(entry), kGfxMemoryErrorNoEntry);
    uint64_t third = 0;
    EXPECT_EQ(gfxMemoryMapEntry(entry, kReadWrite, &third), kGfxMemoryErrorNoEntry);
    // A partial unmap is refused and changes nothing, which the full unmap on the next line relies
    // on.
    EXPECT_EQ(gfxMemoryUnmap(first, page), kGfxMemoryErrorNotMapped) << "the whole mapping";
    EXPECT_EQ(gfxMemoryUnmap(first, 3 * page), 0);
    EXPECT_EQ(gfxMemoryUnmap(first, 3 * page), kGfxMemoryErrorNotMapped);
    EXPECT_EQ(gfxMemoryUnmap(second, 3 * page), 0);
}

TEST_F(VirtualMemoryTest, BadArgumentsAndInjectedFailures)
{
    const uint64_t page = gfxMemoryPageSize();
    GfxMemoryEntry entry = 0;
    EXPECT_EQ(gfxMemoryCreateEntry(0, kReadWrite, &entry), kGfxMemoryErrorBadArguments);
    // The size must be a non-zero multiple of the page size; one byte more than a page is refused.
    EXPECT_EQ(gfxMemoryCreateEntry(page + 1, kReadWrite, &entry), kGfxMemoryErrorBadArguments);
    EXPECT_EQ(gfxMemoryCreateEntry(page, 0x100, &entry), kGfxMemoryErrorBadArguments);
    EXPECT_EQ(gfxMemoryCreateEntry(page, kReadWrite, nullptr), kGfxMemoryErrorBadArguments);
    EXPECT_EQ(entry, 0u);

    // Counting starts here, so the rejected creations above do not use up the count: the creation
    // of one passes and that of two fails with 0x41.
    PlatformKernel::FailMemoryAt(PlatformKernel::MemoryOperation::CreateEntry, 2, 0x41);
    GfxMemoryEntry one = 0, two = 0;
    ASSERT_EQ(gfxMemoryCreateEntry(page, kReadWrite, &one), 0);
    EXPECT_EQ(gfxMemoryCreateEntry(page, kReadWrite, &two), 0x41);
    EXPECT_EQ(two, 0u);
    PlatformKernel::FailMemoryAt(PlatformKernel::MemoryOperation::MapEntry, 1, 0x42);
    uint64_t address = 0;
    EXPECT_EQ(gfxMemoryMapEntry(one, kReadWrite, &address), 0x42);
    EXPECT_EQ(address, 0u);
    // The failure was spent by the call before, so the same request now goes through.
    ASSERT_EQ(gfxMemoryMapEntry(one, kReadWrite, &address), 0);
    EXPECT_EQ(gfxMemoryMapEntry(one, kReadWrite, nullptr), kGfxMemoryErrorBadArguments);
    EXPECT_EQ(gfxMemoryUnmap(address, page), 0);
    EXPECT_EQ(gfxMemoryDestroyEntry(one), 0);
}

// Each armed failure counts every operation of its kind, also one another failure failed:
// failures at counts 1 and 2 fail the first and second creations; two at count 1 fail the
// next two.
TEST_F(VirtualMemoryTest, FailuresOfOneOperationEachFireAtTheirOwnCount)
{
    const uint64_t page = gfxMemoryPageSize();
    using PlatformKernel::MemoryOperation;
    PlatformKernel::FailMemoryAt(MemoryOperation::CreateEntry, 1, 0x41);
    PlatformKernel::FailMemoryAt(MemoryOperation::CreateEntry, 2, 0x42);
    PlatformKernel::FailMemoryAt(MemoryOperation::CreateEntry, 4, 0x44);
    PlatformKernel::FailMemoryAt(MemoryOperation::CreateEntry, 4, 0x45);
    std::vector<int32_t> results;
    std::vector<GfxMemoryEntry> made;
    for (int i = 0; i < 6; ++i)
    {
        GfxMemoryEntry entry = 0;
        results.push_back(gfxMemoryCreateEntry(page, kReadWrite, &entry));
        // A failed creation leaves entry at 0; what is collected here must be destroyed below or
        // TearDown's count would differ.
        if (entry != 0)
        {
            made.push_back(entry);
        }
    }
    // Both failures with count 4 are due at the fourth call; the one armed first answers with
    // 0x44, the other takes the fifth call, and the sixth finds none left.
    EXPECT_EQ(results, (std::vector<int32_t>{0x41, 0x42, 0, 0x44, 0x45, 0}));
    for (const GfxMemoryEntry entry : made)
    {
        EXPECT_EQ(gfxMemoryDestroyEntry(entry), 0);
    }
}
} // namespace
