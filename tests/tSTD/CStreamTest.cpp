// Tests of tSTD::CLinearAllocator, tSTD::CBuffer and tSTD::CStream: reservations and
// alignment, buffer allocation, segments, flattening, offset lookup, rewinding, failures.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/allocator"
#include "support/AllocFailure.h"
#include "tSTD/CLinearAllocator.h"
#include "tSTD/CStream.h"

namespace
{
using LinearAllocator = tSTD::CLinearAllocator<GHAL3D::CAllocator>;
using Buffer = tSTD::CBuffer<GHAL3D::CAllocator>;
using Stream = tSTD::CStream<GHAL3D::CAllocator>;

// Lets the tests do remainder arithmetic on a pointer.
uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}
// Makes a pointer from a chosen number. The allocator tests only compare such pointers and never
// read or write through them, so no memory has to stand behind them.
void* At(uintptr_t a)
{
    return reinterpret_cast<void*>(a);
}

// Appends n bytes counting up from first; returns the reserved address.
unsigned char* AppendPattern(Stream& stream, unsigned int n, unsigned char first)
{
    unsigned char* p = static_cast<unsigned char*>(stream.GetSpace(n));
    // The null check lets failure tests use this helper with an allocation failing; they inspect
    // the returned pointer themselves.
    if (p != nullptr)
    {
        for (unsigned int i = 0; i < n; ++i)
        {
            // Values wrap at 256. With first = 1, the byte at index 2999 is 3000 modulo 256, which
            // is 184.
            p[i] = static_cast<unsigned char>(first + i);
        }
    }
    return p;
}
} // namespace

TEST(CLinearAllocatorTest, Reservations)
{
    LinearAllocator allocator(At(0x80000000u), 100);
    // A request for 0 bytes returns the current position and consumes nothing, so the next call
    // gives the same address.
    EXPECT_EQ(allocator.GetSpace(0), At(0x80000000u));
    EXPECT_EQ(allocator.GetSpace(60), At(0x80000000u));
    EXPECT_EQ(allocator.GetUsedSpace(), 60u);
    EXPECT_EQ(allocator.GetAvailableSpace(), 40u);
    // One byte more than the 40 left is refused as a whole, and the used count stays at 60.
    EXPECT_EQ(allocator.GetSpace(41), nullptr);
    EXPECT_EQ(allocator.GetUsedSpace(), 60u);
    // The base plus 60 is 0x8000003C. A request for exactly the remaining space must succeed.
    EXPECT_EQ(allocator.GetSpace(40), At(0x8000003Cu));
    EXPECT_EQ(allocator.GetAvailableSpace(), 0u);
    allocator.PutAllSpace();
    EXPECT_EQ(allocator.GetUsedSpace(), 0u);
    EXPECT_EQ(allocator.GetSpace(1), At(0x80000000u));
}

TEST(CLinearAllocatorTest, AlignedReservations)
{
    // Next free address ends in 4: an 8-byte reservation at 16 returns +12, advances 20.
    LinearAllocator allocator(At(0x1000), 64);
    ASSERT_NE(allocator.GetSpace(4), nullptr);
    EXPECT_EQ(allocator.GetSpaceAligned(8, 16), At(0x1010));
    EXPECT_EQ(allocator.GetUsedSpace(), 24u);
    // The 24 used bytes put the next free address at 0x1018, which is returned unpadded.
    EXPECT_EQ(allocator.GetSpaceAligned(8, 0), At(0x1018)) << "alignment 0: none";
    EXPECT_EQ(allocator.GetSpaceAligned(8, 8), At(0x1020)) << "already aligned: no pad";
    EXPECT_EQ(allocator.GetUsedSpace(), 40u);

    // Pad plus size must fit; a refusal changes nothing.
    ASSERT_NE(allocator.GetSpace(1), nullptr); // used 41, available 23
    // The next free address is 0x1029, so aligning to 16 takes 7 bytes. 7 + 20 = 27 exceeds the 23
    // available, although 20 alone would fit.
    EXPECT_EQ(allocator.GetSpaceAligned(20, 16), nullptr);
    EXPECT_EQ(allocator.GetUsedSpace(), 41u);
    // The same pad of 7 plus 16 is exactly 23, so this request fits and uses up the block.
    EXPECT_EQ(allocator.GetSpaceAligned(16, 16), At(0x1030));
    EXPECT_EQ(allocator.GetAvailableSpace(), 0u);

    // Any alignment, not only powers of two: the remainder rule.
    LinearAllocator odd(At(0x1001), 64);
    // 0x1001 is 4097, which leaves 2 when divided by 3, so one pad byte gives 0x1002. Masking with
    // alignment - 1 would not work for 3.
    EXPECT_EQ(odd.GetSpaceAligned(4, 3), At(0x1002));
}

TEST(CLinearAllocatorTest, AlignAndResize)
{
    LinearAllocator allocator(At(0x2000), 20);
    ASSERT_NE(allocator.GetSpace(3), nullptr);
    // An alignment of 0 means none here too, and must not end in a division by zero.
    allocator.Align(0);
    EXPECT_EQ(allocator.GetUsedSpace(), 3u);
    // From 0x2003 the next multiple of 8 is 0x2008, so the used count goes from 3 to 8.
    allocator.Align(8);
    EXPECT_EQ(allocator.GetUsedSpace(), 8u);
    allocator.Align(8);
    EXPECT_EQ(allocator.GetUsedSpace(), 8u);
    ASSERT_NE(allocator.GetSpace(9), nullptr);
    // The next multiple of 32 is 0x2020, at offset 32 of a 20-byte block. The used count stays at
    // 17 rather than being clamped to 20.
    allocator.Align(32); // would pass the size: nothing
    EXPECT_EQ(allocator.GetUsedSpace(), 17u);

    // An owner shrinking the size below the used count leaves no space, never a wrapped
    // count that would hand out bytes past the block.
    allocator.SetSize(10);
    // 17 bytes are used and the size is 10. A plain unsigned subtraction would give 4294967289
    // instead of 0.
    EXPECT_EQ(allocator.GetAvailableSpace(), 0u);
    EXPECT_EQ(allocator.GetSpace(1), nullptr);
    EXPECT_EQ(allocator.GetSpaceAligned(1, 4), nullptr);
    allocator.PutAllSpace();
    // Rewinding clears the used count but keeps the reduced size, so 10 bytes are available and
    // not the original 20.
    EXPECT_EQ(allocator.GetAvailableSpace(), 10u);
}

TEST(CBufferTest, Allocate)
{
    Buffer buffer;
    EXPECT_EQ(buffer.GetLinearAddress(), nullptr);
    ASSERT_TRUE(buffer.Allocate(100, 64));
    ASSERT_NE(buffer.GetLinearAddress(), nullptr);
    EXPECT_EQ(Address(buffer.GetLinearAddress()) % 64, 0u);
    EXPECT_EQ(buffer.GetSize(), 100u);
    const std::vector<unsigned char> zeros(100, 0);
    // The contents are compared before anything is written, so this shows that a new block comes
    // zero-filled.
    EXPECT_EQ(std::memcmp(buffer.GetLinearAddress(), zeros.data(), 100), 0);
    // Allocate reserves nothing itself: all 100 bytes can still be handed out, starting at the
    // aligned base.
    EXPECT_EQ(buffer.GetSpace(100), buffer.GetLinearAddress());

    // Re-allocating discards the old block and its counts.
    ASSERT_TRUE(buffer.Allocate(10, 0));
    // The previous block had all of its 100 bytes in use; that count must not carry over to the
    // new one.
    EXPECT_EQ(buffer.GetUsedSpace(), 0u);

    // Taken while the buffer still holds its 10-byte block. One less afterwards means that the
    // block was freed and none replaced it.
    const int64_t before = tSTD::AllocTest::Outstanding();
    EXPECT_FALSE(buffer.Allocate(0, 0));
    EXPECT_EQ(buffer.GetLinearAddress(), nullptr);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before - 1) << "holds no memory";

    EXPECT_FALSE(buffer.Allocate(0, 16)); // keeps a small block, still reports false
    EXPECT_EQ(buffer.GetSize(), 0u);
    // 0xFFFFFFF0 + 0x20 is 0x100000010, which would wrap to 16 in 32 bits and yield a block far
    // too small for the stated size.
    EXPECT_FALSE(buffer.Allocate(0xFFFFFFF0u, 0x20)) << "size + alignment beyond 32 bits";
    EXPECT_EQ(buffer.GetSize(), 0u);
    buffer.Deallocate();
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before - 1);
}

TEST(CBufferTest, FailedAllocateLeavesItEmpty)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Buffer buffer;
            // The buffer starts with a valid block, so the failure branch also shows that the old
            // block is not kept as a fallback.
            ASSERT_TRUE(buffer.Allocate(32, 0));
            p.Arm();
            const bool ok = buffer.Allocate(64, 16);
            if (p.Disarm())
            {
                EXPECT_FALSE(ok);
                // Size and address are cleared together, as a size left behind without a block
                // would let GetSpace hand out offsets from null.
                EXPECT_EQ(buffer.GetSize(), 0u);
                EXPECT_EQ(buffer.GetLinearAddress(), nullptr);
            }
            else
            {
                EXPECT_TRUE(ok);
            }
        });
}

TEST(CStreamTest, AppendsThatDoNotFitStartANewSegment)
{
    Stream stream;
    unsigned char* first = AppendPattern(stream, 3000, 1);
    unsigned char* second = AppendPattern(stream, 2000, 7);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The first segment has 4096 - 3000 = 1096 bytes left, too few for 2000, and a reservation is
    // never split over two segments.
    ASSERT_EQ(stream.GetSegmentCount(), 2u);
    EXPECT_EQ(stream.GetSegment(0)->GetSize(), 4096u);
    EXPECT_EQ(stream.GetSegment(1)->GetSize(), 4096u);
    EXPECT_EQ(stream.GetSegment(0)->GetUsedSpace(), 3000u) << "the 1096-byte tail is abandoned";
    EXPECT_EQ(second, stream.GetSegment(1)->GetLinearAddress());
    EXPECT_EQ(Address(first) % 4, 0u);
    // The used space sums what was reserved, 3000 + 2000, without the abandoned tail. Stream
    // offsets follow the same count, so offset 3000 is the first byte of the second segment.
    EXPECT_EQ(stream.GetUsedSpace(), 5000u);

    // The two bytes are neighbours by offset but not in memory, so no single pointer can cover
    // them.
    EXPECT_EQ(stream.GetSegmentAddress(2999, 2), nullptr) << "straddles two segments";
    EXPECT_EQ(stream.GetSegmentAddress(2999, 1), first + 2999);
    EXPECT_EQ(stream.GetSegmentAddress(3000, 2000), second);
    // 4999 + 2 passes the 5000 used bytes, even though the segment itself has room there.
    EXPECT_EQ(stream.GetSegmentAddress(4999, 2), nullptr);
    // An offset equal to the used space is already outside, even for a length of 0.
    EXPECT_EQ(stream.GetSegmentAddress(5000, 0), nullptr);

    // A large append gets a segment of exactly its size.
    ASSERT_NE(stream.GetSpace(10000), nullptr);
    EXPECT_EQ(stream.GetSegment(2)->GetSize(), 10000u);

    // A fresh segment is zero-filled.
    Stream zeros;
    const unsigned char* z = static_cast<unsigned char*>(zeros.GetSpace(16));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z[0] | z[15], 0);
}

TEST(CStreamTest, FlatteningIsIdempotentAndKeepsOffsets)
{
    Stream stream;
    EXPECT_EQ(stream.GetLinearAddress(), nullptr) << "no storage";
    ASSERT_NE(AppendPattern(stream, 3000, 1), nullptr);
    ASSERT_NE(AppendPattern(stream, 2000, 7), nullptr);

    // The expected image puts the second pattern directly at 3000: flattening must close the gap
    // left by the abandoned tail.
    std::vector<unsigned char> expected(5000);
    for (unsigned int i = 0; i < 3000; ++i)
    {
        expected[i] = static_cast<unsigned char>(1 + i);
    }
    for (unsigned int i = 0; i < 2000; ++i)
    {
        expected[3000 + i] = static_cast<unsigned char>(7 + i);
    }

    const unsigned char* linear = static_cast<unsigned char*>(stream.GetLinearAddress());
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(std::memcmp(linear, expected.data(), 5000), 0);
    // The linear block is kept apart from the segment list, so the count drops to 0 while all 5000
    // bytes stay reachable by offset.
    EXPECT_EQ(stream.GetSegmentCount(), 0u);
    EXPECT_EQ(stream.GetSegmentAddress(2999, 2), linear + 2999) << "one block now";

    const uint64_t calls = tSTD::AllocTest::Calls();
    // The same pointer has to come back; a new block on each call would invalidate the address the
    // caller already holds.
    EXPECT_EQ(stream.GetLinearAddress(), linear);
    EXPECT_EQ(tSTD::AllocTest::Calls(), calls) << "the second call copies nothing";
    EXPECT_EQ(std::memcmp(linear, expected.data(), 5000), 0);

    // An append after flattening goes to a new segment behind the linear block.
    unsigned char* tail = AppendPattern(stream, 10, 200);
    ASSERT_NE(tail, nullptr);
    // Offsets continue past the linear block: 5000 is the first byte after its contents and lies
    // in the new segment.
    EXPECT_EQ(stream.GetSegmentAddress(5000, 10), tail);
    EXPECT_EQ(stream.GetUsedSpace(), 5010u);

    // Flattening again merges the old linear block and the new segment.
    const unsigned char* merged = static_cast<unsigned char*>(stream.GetLinearAddress());
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(std::memcmp(merged, expected.data(), 5000), 0);
    EXPECT_EQ(merged[5000], 200);
    EXPECT_EQ(merged[5009], 209);
}

TEST(CStreamTest, PutAllSpaceRewindsWithoutFreeing)
{
    Stream stream;
    ASSERT_NE(stream.GetSpace(3000), nullptr);
    ASSERT_NE(stream.GetSpace(2000), nullptr);
    // The second segment is the one that appends currently go to, and rewinding does not go back
    // to the first.
    const void* current = stream.GetSegment(1)->GetLinearAddress();
    const int64_t blocks = tSTD::AllocTest::Outstanding();
    stream.PutAllSpace();
    EXPECT_EQ(stream.GetUsedSpace(), 0u);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), blocks);
    EXPECT_EQ(stream.GetSpace(100), current) << "reuses the current segment from its start";
    // Offset 0 now resolves to the second segment, so the lookup has to pass over a first segment
    // with no used bytes.
    EXPECT_EQ(stream.GetSegmentAddress(0, 100), current);

    // A stream whose segments hold no used bytes flattens to nothing.
    Stream empty;
    ASSERT_NE(empty.GetSpace(100), nullptr);
    empty.PutAllSpace();
    // Storage exists, but there are no bytes to copy, so the result is null just as for a stream
    // that never had any.
    EXPECT_EQ(empty.GetLinearAddress(), nullptr);
}

TEST(CStreamTest, FailedAppendLeavesTheDataAndStartsOver)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Stream stream;
            ASSERT_NE(AppendPattern(stream, 3000, 1), nullptr);
            p.Arm();
            // 2000 bytes do not fit in the 1096 left, so this append has to allocate while the
            // failure point is armed.
            unsigned char* q = AppendPattern(stream, 2000, 7);
            if (p.Disarm())
            {
                EXPECT_EQ(q, nullptr);
                EXPECT_EQ(stream.GetUsedSpace(), 3000u);
                EXPECT_EQ(stream.GetSegmentAddress(3000, 1), nullptr);
                // The next request starts another segment, even one that would have fit.
                ASSERT_NE(stream.GetSpace(10), nullptr);
                // The failed 2000 bytes leave no hole in the offsets: the used space is 3000 + 10.
                EXPECT_EQ(stream.GetUsedSpace(), 3010u);
            }
            else
            {
                ASSERT_NE(q, nullptr);
                EXPECT_EQ(stream.GetUsedSpace(), 5000u);
            }
            const unsigned char* linear = static_cast<unsigned char*>(stream.GetLinearAddress());
            ASSERT_NE(linear, nullptr);
            // Holds on either path, since the first 3000 bytes must survive both a failed append
            // and the flattening.
            EXPECT_EQ(linear[2999], static_cast<unsigned char>(3000));
        });
}

TEST(CStreamTest, FailedFlatteningLeavesTheStreamUnchanged)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Stream stream;
            ASSERT_NE(AppendPattern(stream, 3000, 1), nullptr);
            ASSERT_NE(AppendPattern(stream, 2000, 7), nullptr);
            p.Arm();
            const unsigned char* linear = static_cast<unsigned char*>(stream.GetLinearAddress());
            if (p.Disarm())
            {
                EXPECT_EQ(linear, nullptr);
                // The segments may be released only after the linear block exists and is filled;
                // otherwise a failure here would lose the data.
                EXPECT_EQ(stream.GetSegmentCount(), 2u);
                EXPECT_EQ(stream.GetUsedSpace(), 5000u);
                // Lookup by offset must still work on the separate segments, so a caller can carry
                // on without a linear copy.
                const unsigned char* second =
                    static_cast<unsigned char*>(stream.GetSegmentAddress(3000, 2000));
                ASSERT_NE(second, nullptr);
                EXPECT_EQ(second[0], 7);
            }
            else
            {
                ASSERT_NE(linear, nullptr);
                EXPECT_EQ(linear[3000], 7);
            }
        });
}

TEST(CStreamTest, OversizedRequestsAreRefused)
{
    Stream stream;
    EXPECT_EQ(stream.GetSpace(0xFFFFFFFEu), nullptr) << "segment size plus alignment";
    EXPECT_EQ(stream.GetUsedSpace(), 0u);
    // The refusal comes before any segment is added, so no empty entry is left in the list.
    EXPECT_EQ(stream.GetSegmentCount(), 0u);
}

TEST(CStreamTest, StreamWorksWhenItsIndexQueueCouldNotBeMade)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            // The stream is created with new while armed, so the failure can hit the object itself
            // or an allocation made by its constructor.
            Stream* stream = new Stream;
            p.Disarm();
            if (stream == nullptr)
            {
                // Leaves this round alone; the remaining failure points are still tried.
                return;
            }
            // 5000 bytes exceed the usual 4096, so this segment is exactly full and the next 10
            // bytes need another. Flattening then has two segments to put in order.
            ASSERT_NE(AppendPattern(*stream, 5000, 1), nullptr);
            ASSERT_NE(AppendPattern(*stream, 10, 2), nullptr);
            const unsigned char* linear = static_cast<unsigned char*>(stream->GetLinearAddress());
            ASSERT_NE(linear, nullptr);
            // The first byte of the second append follows the 5000 bytes of the first.
            EXPECT_EQ(linear[5000], 2);
            delete stream;
        });
}
