// g575_cacheflushTest.cpp: the lines the cache flush covers, counted by the stand-in platform.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_cacheflush.h"
#include "Platform/Kernel/KernelControl.h"
#include "Platform/Kernel/Processor.h"
#include "support/KernelFixture.h"

namespace
{
using CacheFlushTest = gfxtest::KernelTest;

// Line offsets of the flushed lines from the aligned base, in line units.
std::vector<uint64_t> FlushedFrom(uintptr_t base, uint64_t line)
{
    std::vector<uint64_t> units;
    for (uint64_t address : PlatformKernel::FlushedCacheLines())
    {
        // Checked before dividing, since the division would round a misaligned address away.
        EXPECT_EQ(address % line, 0u);
        // With 64-byte lines, base + 128 becomes 2.
        units.push_back((address - base) / line);
    }
    return units;
}

TEST_F(CacheFlushTest, EveryLineTheRangeTouchesIsFlushedThenFenced)
{
    struct Case
    {
        uint32_t capabilities;
        // Line size the capability word must lead to: 64 if its bit is set, even beside the 128
        // one, then 128, and 32 with neither.
        uint64_t line;
        uint64_t offset;
        uint64_t length;
        std::vector<uint64_t> lines;
    };
    const Case cases[] = {
        {kGfxProcessorCacheLine64, 64, 63, 1, {0}},
        {kGfxProcessorCacheLine64, 64, 63, 2, {0, 1}},
        {kGfxProcessorCacheLine64, 64, 0, 64, {0}},
        {kGfxProcessorCacheLine64, 64, 0, 65, {0, 1}},
        // Lines start at the rounded-down address and run below address + length.
        {kGfxProcessorCacheLine64, 64, 10, 0, {0}},
        {kGfxProcessorCacheLine64, 64, 64, 0, {}},
        {kGfxProcessorCacheLine64 | kGfxProcessorCacheLine128, 64, 64, 128, {1, 2}},
        {kGfxProcessorCacheLine128, 128, 127, 2, {0, 1}},
        {kGfxProcessorCacheLine128, 128, 64, 64, {0}},
        {0, 32, 31, 2, {0, 1}},
        {0, 32, 0, 96, {0, 1, 2}},
    };
    // Aligned beyond the largest line, so that unit 0 starts exactly at the base for each line
    // size.
    alignas(256) static uint8_t memory[1024];
    const uintptr_t base = reinterpret_cast<uintptr_t>(memory);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "word " << c.capabilities << " offset " << c.offset
                                        << " length " << c.length);
        PlatformKernel::SetProcessorCapabilities(c.capabilities);
        PlatformKernel::ClearCacheFlushes();
        // 0x1234 is no readable address and the second entry gets null, so neither may look at its
        // first argument.
        glrFlushMemory(reinterpret_cast<void*>(0x1234), memory + c.offset, c.length);
        EXPECT_EQ(FlushedFrom(base, c.line), c.lines);
        EXPECT_EQ(PlatformKernel::MemoryFences(), 1u);
        // Cleared in between so the second entry is judged on its own lines.
        PlatformKernel::ClearCacheFlushes();
        glrFlushMemoryForIn(nullptr, memory + c.offset, c.length);
        EXPECT_EQ(FlushedFrom(base, c.line), c.lines);
    }
}
} // namespace
