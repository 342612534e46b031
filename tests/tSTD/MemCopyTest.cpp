// Tests of the memory copies, rectangle copies and buffer scans: every copy equals memcpy
// over sizes around its block boundaries at every alignment and touches nothing outside
// the destination; the write-combining splits; the exact unsigned scans.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tSTD/MemCopy.h"

namespace
{
using Copy = std::function<void(void*, const void*, unsigned long)>;

// Fills an arena before the copy, so a byte written outside the destination shows up as a
// difference from the expected window.
constexpr unsigned char kGuard = 0xEE;

// A window of bytes starting on a 64-byte boundary, with room for an offset and guard
// bytes on both sides of the copy. Windows compare by their bytes, whatever the addresses.
struct Arena
{
    // The 192 extra bytes are 64 before At(0) and 128 after the requested size; storage adds 64
    // more to leave room for aligning base. The order of the members matters: length is declared
    // before storage, whose initialiser reads it.
    explicit Arena(size_t size) : length(size + 192), storage(length + 64, kGuard)
    {
        const uintptr_t raw = reinterpret_cast<uintptr_t>(storage.data());
        // An address 16 past a boundary moves on by 48. The outer modulo turns the 64 of an
        // already aligned address into 0. base points into storage, so an Arena must not be
        // copied: the copy's base would still refer to the first one's bytes.
        base = storage.data() + ((64 - raw % 64) % 64);
    }
    // At(0) is itself on a 64-byte boundary, so offset is exactly the misalignment a copy sees.
    unsigned char* At(size_t offset) { return base + 64 + offset; }
    // Leaves out the slack around the window, whose split between front and back depends on where
    // the allocation landed.
    std::vector<unsigned char> Bytes() const { return {base, base + length}; }
    // Takes a plain function pointer, so a lambda passed here cannot capture. The index counts
    // from the start of the window, guards included: At(0) receives value(64).
    void Fill(unsigned char (*value)(size_t))
    {
        for (size_t i = 0; i < length; ++i)
        {
            base[i] = value(i);
        }
    }
    size_t length;
    std::vector<unsigned char> storage;
    unsigned char* base;
};

// Runs copy for every size, source and destination offset below the alignment, and
// compares with memcpy, guard bytes included.
void ExpectLikeMemcpy(const char* name, const Copy& copy, const std::vector<size_t>& sizes,
                      size_t alignment)
{
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (size_t size : sizes)
    {
        Arena source(size + alignment);
        // Fills the whole window, not just the bytes to be copied, so that reading from a wrong
        // offset or copying too much brings in bytes that differ from the expected ones.
        for (size_t i = 0; i < source.length; ++i)
        {
            source.base[i] = static_cast<unsigned char>(random());
        }
        for (size_t so = 0; so < alignment; ++so)
        {
            for (size_t d = 0; d < alignment; ++d)
            {
                // New arenas for each pair of offsets, so that the result of one copy cannot hide
                // a missing write in the next.
                Arena expected(size + alignment);
                Arena actual(size + alignment);
                std::memcpy(expected.At(d), source.At(so), size);
                copy(actual.At(d), source.At(so), size);
                // A failed ASSERT returns from this helper only; the calling test goes on to its
                // next copy function.
                ASSERT_EQ(actual.Bytes(), expected.Bytes())
                    << name << ": size " << size << ", source offset " << so
                    << ", destination offset " << d;
            }
        }
    }
}
} // namespace

// Every copy, with the processor's wider registers and streaming loads and with SSE2 alone.
class MemCopyPathTest : public ::testing::TestWithParam<bool>
{
protected:
    // The choice outlasts this call, so TearDown sets it back to false for the tests that follow.
    void SetUp() override { tSTD::UseBaselineInstructionsOnly(GetParam()); }
    void TearDown() override { tSTD::UseBaselineInstructionsOnly(false); }
};

TEST_P(MemCopyPathTest, CopiesEqualMemcpyAtEveryAlignment)
{
    // Sizes just below, at and just above the multiples of 16, 32 and 64 exercise empty, shortest
    // and longest remainders; 1000 is 62 blocks of 16 and 8 bytes over.
    const std::vector<size_t> sizes = {0,  1,  15, 16, 17, 31,  32,  33,
                                       47, 48, 63, 64, 65, 127, 200, 1000};
    // The last argument is the exclusive limit of both offsets: 32 means 32 x 32 = 1024 copies for
    // each size, 16 means 256.
    ExpectLikeMemcpy("FastMemCopy", tSTD::FastMemCopy, sizes, 32);
    ExpectLikeMemcpy("FastMemCopyWC", tSTD::FastMemCopyWC, sizes, 16);
    ExpectLikeMemcpy(
        "FastMemCopyFromWC level 5",
        [](void* d, const void* s, unsigned long n)
        { tSTD::FastMemCopyFromWC(d, s, n, tSTD::CPU_INSTRUCTION_LEVEL_SSSE3); },
        sizes, 16);
    // Streaming loads align the source to 64 bytes: every offset below 64.
    ExpectLikeMemcpy(
        "FastMemCopyFromWC level 6",
        [](void* d, const void* s, unsigned long n)
        { tSTD::FastMemCopyFromWC(d, s, n, tSTD::CPU_INSTRUCTION_LEVEL_SSE4_1); },
        {0, 15, 16, 47, 63, 64, 65, 127, 128, 200, 513}, 64);
    ExpectLikeMemcpy(
        "SafeMemCopy", [](void* d, const void* s, unsigned long n) { tSTD::SafeMemCopy(d, s, n); },
        {0, 15, 47}, 4);
}

// From 8 MiB the general copy streams its stores.
TEST_P(MemCopyPathTest, LargeCopiesStream)
{
    // 8388621 bytes: 13 past the threshold, so that a remainder is left after whole 16-byte
    // blocks. The limit of 2 keeps this to four copies, as each one compares more than 8 MiB.
    ExpectLikeMemcpy("FastMemCopy", tSTD::FastMemCopy, {(8u << 20) + 13}, 2);
}

// The generated names become suffixes of the test names, where GoogleTest accepts only letters,
// digits and underscores. Instantiation is resolved when the tests are registered at run time, so
// the TEST_P further down is run with both values as well.
INSTANTIATE_TEST_SUITE_P(Paths, MemCopyPathTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Sse2Only" : "Detected"; });

TEST(MemCopyTest, BlockLoops)
{
    using Loop = void (*)(void*, const void*, unsigned long);
    // The two flags mark pointers that must lie on a 16-byte boundary, because the aligned
    // instructions fault on other addresses.
    struct Case
    {
        const char* name;
        Loop loop;
        bool destinationAligned;
        bool sourceAligned;
    };
    // In the names the store comes first and the load second: movaps_movups needs an aligned
    // destination and accepts any source.
    const Case cases[] = {
        {"SSE dispatch", tSTD::FastMemCopy_SSE, false, false},
        {"SSE2 dispatch", tSTD::FastMemCopy_SSE2, false, false},
        {"movaps_movaps", tSTD::FastMemCopy_SSE_movaps_movaps, true, true},
        {"movaps_movups", tSTD::FastMemCopy_SSE_movaps_movups, true, false},
        {"movups_movaps", tSTD::FastMemCopy_SSE_movups_movaps, false, true},
        {"movups_movups", tSTD::FastMemCopy_SSE_movups_movups, false, false},
        {"movntdq_movdqa", tSTD::FastMemCopy_SSE2_movntdq_movdqa, true, true},
        {"movntdq_movdqu", tSTD::FastMemCopy_SSE2_movntdq_movdqu, true, false},
        {"movdqu_movdqa", tSTD::FastMemCopy_SSE2_movdqu_movdqa, false, true},
        {"movdqu_movdqu", tSTD::FastMemCopy_SSE2_movdqu_movdqu, false, false},
    };
    for (const Case& c : cases)
    {
        // Dispatchers take any pointers; fixed loops the alignments their names demand,
        // plus (for unaligned forms) both kinds.
        for (size_t so : {size_t(0), size_t(3)})
        {
            for (size_t d : {size_t(0), size_t(9)})
            {
                // movaps_movaps therefore runs with offsets 0 and 0 alone, movaps_movups with two
                // pairs, and movups_movups with all four.
                if ((c.sourceAligned && so != 0) || (c.destinationAligned && d != 0))
                {
                    continue;
                }
                // The count is in 16-byte blocks, not bytes. Zero blocks must write nothing; five
                // are 80 bytes, which with the offset of 9 still fit the 96 asked for.
                for (unsigned long blocks = 0; blocks <= 5; ++blocks)
                {
                    Arena source(96);
                    // As 7 is odd, the pattern repeats only after 256 bytes, so a block copied
                    // from the wrong place does not match.
                    source.Fill([](size_t i) { return static_cast<unsigned char>(i * 7 + 1); });
                    Arena expected(96);
                    Arena actual(96);
                    std::memcpy(expected.At(d), source.At(so), blocks * 16);
                    c.loop(actual.At(d), source.At(so), blocks);
                    ASSERT_EQ(actual.Bytes(), expected.Bytes()) << c.name << ", " << blocks;
                }
            }
        }
    }
}

TEST_P(MemCopyPathTest, MmxAndStreamingBlockCopies)
{
    // These units are 8 bytes, so the sizes run from 0 to 72. Offsets 1 and 5 leave both pointers
    // unaligned.
    for (unsigned long units = 0; units <= 9; ++units)
    {
        Arena source(80);
        source.Fill([](size_t i) { return static_cast<unsigned char>(i + 3); });
        Arena expected(80);
        Arena actual(80);
        std::memcpy(expected.At(5), source.At(1), units * 8);
        tSTD::FastMemCopy_MMX(actual.At(5), source.At(1), units);
        ASSERT_EQ(actual.Bytes(), expected.Bytes()) << units;
    }
    // movntdqa needs an aligned source, hence At(0) in both rounds. The destination picks the
    // form: offset 0 for the aligned store, 4 for the unaligned one. Both copy exactly 64 bytes
    // and take no length.
    for (size_t d : {size_t(0), size_t(4)})
    {
        Arena source(64);
        source.Fill([](size_t i) { return static_cast<unsigned char>(255 - i); });
        Arena expected(64);
        Arena actual(64);
        std::memcpy(expected.At(d), source.At(0), 64);
        if (d == 0)
        {
            tSTD::FastBlockCopyFromUSWC_SSE4_1_movntdqa_movdqa(actual.At(d), source.At(0));
        }
        else
        {
            tSTD::FastBlockCopyFromUSWC_SSE4_1_movntdqa_movdqu(actual.At(d), source.At(0));
        }
        ASSERT_EQ(actual.Bytes(), expected.Bytes()) << d;
    }
}

TEST(MemCopyTest, WriteCombiningSplits)
{
    // Provides addresses of known alignment; the split functions are given no source and nothing
    // is copied.
    Arena arena(256);
    struct Case
    {
        size_t offset;
        unsigned long size;
        tSTD::SCopySplit expected;
    };
    // The expected values are head, blocks, blockSize and tail, and head + blocks * blockSize +
    // tail equals the size. At offset 1 the head needs 15 bytes to reach the boundary, which
    // leaves 1 of the 16 for the tail and no block.
    const Case toWC[] = {
        {8, 40, {8, 2, 16, 0}}, // destination ending in 8: head, one block pair, no tail
        {0, 47, {0, 2, 16, 15}},
        {3, 15, {15, 0, 16, 0}}, // 15 bytes or fewer: the C library alone
        {1, 16, {15, 0, 16, 1}},
    };
    for (const Case& c : toWC)
    {
        const tSTD::SCopySplit s = tSTD::GetCopySplitToWC(arena.At(c.offset), c.size);
        EXPECT_EQ(s.head, c.expected.head) << c.offset << "/" << c.size;
        EXPECT_EQ(s.blocks, c.expected.blocks) << c.offset << "/" << c.size;
        EXPECT_EQ(s.blockSize, 16u);
        EXPECT_EQ(s.tail, c.expected.tail) << c.offset << "/" << c.size;
    }
    // For offset 8 the head is 64 - 8 = 56; the remaining 144 bytes are two blocks of 64 and a
    // tail of 16. With 63 bytes no block fits, so even an aligned source puts them all in the
    // head.
    const Case fromWC[] = {
        {8, 200, {56, 2, 64, 16}}, // source 8 past a 64-byte boundary
        {0, 128, {0, 2, 64, 0}},   {0, 63, {63, 0, 64, 0}},
        {60, 100, {4, 1, 64, 32}}, {1, 64, {63, 0, 64, 1}},
    };
    for (const Case& c : fromWC)
    {
        const tSTD::SCopySplit s = tSTD::GetCopySplitFromWC(arena.At(c.offset), c.size,
                                                            tSTD::CPU_INSTRUCTION_LEVEL_SSE4_1);
        EXPECT_EQ(s.head, c.expected.head) << c.offset << "/" << c.size;
        EXPECT_EQ(s.blocks, c.expected.blocks) << c.offset << "/" << c.size;
        EXPECT_EQ(s.blockSize, 64u);
        EXPECT_EQ(s.tail, c.expected.tail) << c.offset << "/" << c.size;
    }
    // Below the SSE4.1 level the copy is the general one: 16-byte blocks from the start.
    const tSTD::SCopySplit general =
        tSTD::GetCopySplitFromWC(arena.At(8), 200, tSTD::CPU_INSTRUCTION_LEVEL_SSSE3);
    // No head although the source is 8 bytes off a boundary: 200 = 12 * 16 + 8.
    EXPECT_EQ(general.head, 0u);
    EXPECT_EQ(general.blocks, 12u);
    EXPECT_EQ(general.tail, 8u);
}

TEST(MemCopyTest, RectangleCopies)
{
    for (int fromWC = 0; fromWC < 2; ++fromWC)
    {
        // Ten rows 50 bytes apart, copied to rows 70 bytes apart. The width of 33 is two 16-byte
        // blocks and one byte, so each row also has a remainder.
        std::vector<unsigned char> source(10 * 50);
        for (size_t i = 0; i < source.size(); ++i)
        {
            source[i] = static_cast<unsigned char>(i);
        }
        std::vector<unsigned char> destination(10 * 70, kGuard);
        auto blt = [&](unsigned int rows)
        {
            if (fromWC != 0)
            {
                tSTD::FastCpuBltFromUSWC(destination.data(), 70, source.data(), 50, 33, rows,
                                         tSTD::CPU_INSTRUCTION_LEVEL_SSE4_2);
            }
            else
            {
                tSTD::FastCpuBlt(destination.data(), 70, source.data(), 50, 33, rows);
            }
        };
        // Runs first, while the destination still holds nothing but guard bytes.
        blt(0);
        EXPECT_TRUE(std::all_of(destination.begin(), destination.end(),
                                [](unsigned char b) { return b == kGuard; }))
            << "no rows, no bytes";
        blt(10);
        for (size_t row = 0; row < 10; ++row)
        {
            for (size_t x = 0; x < 70; ++x)
            {
                // Row 6, column 5 expects 305 modulo 256 = 49. Columns 33 to 69 must keep the
                // guard, so neither the source's row padding nor a copy rounded up to whole blocks
                // may reach them.
                const unsigned char expected =
                    x < 33 ? static_cast<unsigned char>(row * 50 + x) : kGuard;
                ASSERT_EQ(destination[row * 70 + x], expected) << row << "," << x;
            }
        }
    }
}

TEST(MemCopyTest, WordMinMax)
{
    unsigned short lo = 0;
    unsigned short hi = 0;
    // Read as signed, 0x8000 would be the minimum and 0x7FFF the maximum; the unsigned answers are
    // 0x0001 and 0xFFFF.
    const uint16_t few[] = {0x0001, 0xFFFF, 0x8000, 0x7FFF};
    tSTD::FindWordBufferMinMax(few, sizeof(few), lo, hi);
    EXPECT_EQ(lo, 0x0001);
    EXPECT_EQ(hi, 0xFFFF);
    // The size is in bytes. An empty buffer overwrites both results with the starting values of a
    // search, leaving lo above hi, which a caller can recognise.
    tSTD::FindWordBufferMinMax(few, 0, lo, hi);
    EXPECT_EQ(lo, 0xFFFF);
    EXPECT_EQ(hi, 0);

    // Lengths that reach the 16- and 8-value steps, at even and odd addresses; values on
    // both sides of 0x8000 so a signed comparison would fail.
    std::mt19937 random(11);
    for (size_t count : {7, 8, 9, 15, 16, 17, 24, 31, 40, 100})
    {
        for (size_t offset = 0; offset < 5; ++offset)
        {
            std::vector<uint16_t> values(count);
            for (auto& v : values)
            {
                v = static_cast<uint16_t>(0x7000 + random() % 0x2000);
            }
            // The spare bytes are zero, below the smallest value of 0x7000, so reading outside the
            // values would pull lo down.
            std::vector<unsigned char> bytes(count * 2 + 16);
            std::memcpy(bytes.data() + offset, values.data(), count * 2);
            // One byte more than whole values: for a count of 7 the size is 15, and the odd byte
            // must be ignored.
            tSTD::FindWordBufferMinMax(bytes.data() + offset, unsigned(count * 2 + 1), lo, hi);
            EXPECT_EQ(lo, *std::min_element(values.begin(), values.end()))
                << count << "/" << offset;
            EXPECT_EQ(hi, *std::max_element(values.begin(), values.end()))
                << count << "/" << offset;
        }
    }
}

TEST(MemCopyTest, DWordMinMaxIsExactOverTheWholeRange)
{
    unsigned int lo = 0;
    unsigned int hi = 0;
    // With a size of zero the null pointer is not read.
    tSTD::FindDWordBufferMinMax(nullptr, 0, lo, hi);
    EXPECT_EQ(lo, 0xFFFFFFFFu);
    EXPECT_EQ(hi, 0u);

    std::mt19937 random(13);
    for (size_t count : {1, 3, 4, 5, 8, 9, 12, 13, 20, 33, 64})
    {
        for (size_t offset = 0; offset < 6; ++offset)
        {
            std::vector<uint32_t> values(count);
            // The shift is 0, 8 or 16 bits, which mixes values of up to 32, 24 and 16 bits.
            for (auto& v : values)
            {
                // Values above 2^24 and above 2^31 as well as small ones.
                v = static_cast<uint32_t>(random()) >> (random() % 3 * 8);
            }
            // Guarantees one value that a float would round to 0x80000000 and a signed comparison
            // would take for negative. For a count of 1 it is both minimum and maximum.
            values[count / 2] = 0x80000001u;
            std::vector<unsigned char> bytes(count * 4 + 16);
            std::memcpy(bytes.data() + offset, values.data(), count * 4);
            // Up to three trailing bytes do not make a value: a count of 3 gives 15 bytes and
            // still three values.
            tSTD::FindDWordBufferMinMax(bytes.data() + offset, unsigned(count * 4 + 3), lo, hi);
            EXPECT_EQ(lo, *std::min_element(values.begin(), values.end()))
                << count << "/" << offset;
            EXPECT_EQ(hi, *std::max_element(values.begin(), values.end()))
                << count << "/" << offset;
        }
    }
}

TEST(MemCopyTest, PassThroughsAndCacheHelpers)
{
    unsigned char a[64];
    unsigned char b[64];
    EXPECT_EQ(tSTD::SafeMemSet(a, 0x11, sizeof(a)), a);
    EXPECT_EQ(tSTD::SafeMemCopy(b, a, sizeof(b)), b);
    EXPECT_EQ(tSTD::SafeMemCompare(a, b, sizeof(a)), 0);
    b[10] = 0x22;
    // Byte 10 is the first difference, 0x11 against 0x22, so the result is negative as with
    // memcmp.
    EXPECT_LT(tSTD::SafeMemCompare(a, b, sizeof(a)), 0);
    // Prefetching has no result to compare; these calls need only return.
    tSTD::Prefetch(a);
    tSTD::PrefetchBuffer(a, sizeof(a));
    tSTD::CachelineFlush(a);
    EXPECT_EQ(a[0], 0x11) << "a flushed line keeps its data";
}
