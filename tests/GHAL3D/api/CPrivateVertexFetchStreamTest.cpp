// Tests of the vertex-fetch stream: its 34 streams without memory, copies of vertex data with
// their binding on the state processor and the resource manager, a copy that no longer fits
// its resource, a stream that grows, the unbinding cases (no bytes, above the maximum, byte
// counts that would wrap in 32 bits), the index buffer, memory pressure, refused memory and
// allocation failure. The stream is the real one in a context of the real interfaces.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/CPrivateVertexFetchStream.h"
#include "GHAL3D/api/CResourceStreamManager.h"
#include "support/AllocFailure.h"
#include "support/HalContext.h"

using namespace GHAL3D;
using gfxtest::GhalCall;

namespace
{
// Format 61 has 16 bits per element, format 27 32 bits, format 117 one bit.
constexpr SURFACE_FORMAT kIndex16 = static_cast<SURFACE_FORMAT>(61);
constexpr SURFACE_FORMAT kIndex32 = static_cast<SURFACE_FORMAT>(27);
constexpr SURFACE_FORMAT kOneBit = static_cast<SURFACE_FORMAT>(117);

// GoogleTest builds a new fixture for each test, so bindings, streams and heap counts never carry
// over from one test to the next. The raw pointers are borrowed from hal, so no test deletes them.
class VertexFetchStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no test runs with vf, block or manager
        // still null.
        ASSERT_EQ(hal.Create(), RETVAL_SUCCESS);
        vf = hal.VertexFetch();
        block = hal.Block();
        manager = hal.ResourceManager();
        heapsAtStart = Heaps(); // those of the context's other interfaces
        for (size_t i = 0; i < data.size(); ++i)
        {
            // The values start 3, 10, 17 and, as 7 is odd, repeat only after 256 bytes. A copy
            // shifted by fewer than 256 bytes therefore fails the comparison in Copied; one
            // shifted by exactly 256 would not.
            data[i] = static_cast<unsigned char>(i * 7 + 3);
        }
    }

    unsigned int Heaps() const { return hal.ghal.CountOf(GhalCall::AllocateHeap); }
    unsigned int NewHeaps() const { return Heaps() - heapsAtStart; }
    // Whether the n bytes at the resource's offset are the first n bytes of data.
    bool Copied(const CBufferResource* resource, unsigned int offset, size_t n) const
    {
        // The cast is unchecked, so the resource must really be a CPrivateResource. The caller
        // also keeps offset + n within the resource and n within the 65536 bytes of data.
        const CPrivateResource* p = static_cast<const CPrivateResource*>(resource);
        return std::memcmp(static_cast<const unsigned char*>(p->GetLinearAddress()) + offset,
                           data.data(), n) == 0;
    }
    // A binding is recorded in three places: the stream object, the state block and the resource
    // manager. All three must agree that the slot is empty, and the block's offset and pitch must
    // be back at 0.
    void ExpectUnbound(unsigned int index) const
    {
        EXPECT_FALSE(vf->IsBound(index));
        EXPECT_EQ(block->vertexBuffers[index], nullptr);
        EXPECT_EQ(block->vertexBufferAddressOffsets[index], 0u);
        EXPECT_EQ(block->vertexBufferPitches[index], 0u);
        EXPECT_EQ(manager->GetActiveVertexBuffer(index), nullptr);
    }

    gfxtest::HalContext hal;
    CPrivateVertexFetchStream* vf = nullptr;
    SStateProcessorContext* block = nullptr;
    CPrivateResourceManager* manager = nullptr;
    // 64 KiB covers the largest copy taken from it, 16000 bytes. Calls that name more than that
    // with this pointer must be turned down before any byte is read.
    std::vector<unsigned char> data = std::vector<unsigned char>(0x10000);
    unsigned int heapsAtStart = 0;
    unsigned char* cpu = nullptr;
};
} // namespace

TEST_F(VertexFetchStreamTest, ThirtyFourStreamsOfFourKilobytesWithoutMemory)
{
    EXPECT_EQ(vf->GetMaxVertexBufferBytes(), 0x800000u);
    EXPECT_EQ(vf->GetMaxIndexBufferBytes(), 0x800000u);
    for (unsigned int stream = 0; stream < CPublicVertexFetchStream::kStreamCount; ++stream)
    {
        SCOPED_TRACE(stream);
        // The size is reported before any resource exists: it is what the first resource will be
        // created with, as the 4096 bytes of the first copy's resource show in the next test.
        EXPECT_EQ(vf->GetStreamSize(stream), 4096u);
        ASSERT_NE(vf->GetStream(stream), nullptr);
        // Streams 0 to 32 serve the vertex slots and 33 the index buffer, so 34 is the first
        // number without a stream.
        EXPECT_EQ(vf->GetStream(stream)->GetType(), stream == 33
                                                        ? PRIVATE_RESOURCE_TYPE_INDEX_STREAM
                                                        : PRIVATE_RESOURCE_TYPE_VERTEX_STREAM);
        EXPECT_EQ(vf->GetStream(stream)->GetCurrentResource(), nullptr);
        EXPECT_FALSE(vf->IsBound(stream));
    }
    EXPECT_EQ(vf->GetStream(34), nullptr);
    EXPECT_EQ(vf->GetStreamSize(34), 0u);
    EXPECT_EQ(NewHeaps(), 0u);
}

TEST_F(VertexFetchStreamTest, ACopyIsBoundAndTheNextThatDoesNotFitLandsInAFreshResource)
{
    // 32 x 100 = 3200 bytes, which fits the initial 4096 and leaves too little for a second copy
    // of the same size.
    EXPECT_EQ(vf->SetVertexBuffer(0, data.data(), 32, 100, &cpu), RETVAL_SUCCESS);
    CBufferResource* first = block->vertexBuffers[0];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSize(), 4096u);
    EXPECT_EQ(block->vertexBufferAddressOffsets[0], 0u);
    EXPECT_EQ(block->vertexBufferPitches[0], 32u);
    EXPECT_TRUE(block->IsApiDirty(API_DIRTY_VERTEX_BUFFERS));
    EXPECT_EQ(manager->GetActiveVertexBuffer(0), first);
    EXPECT_TRUE(vf->IsBound(0));
    // cpu receives the address of the piece itself. It equals the start of the resource only
    // because this piece lies at offset 0.
    EXPECT_EQ(cpu, static_cast<CPrivateResource*>(first)->GetLinearAddress());
    EXPECT_TRUE(Copied(first, 0, 3200));

    // 3200 + 3200 > 4096: the first resource is retired, the copy lands at 0 of a new one.
    EXPECT_EQ(vf->SetVertexBuffer(0, data.data(), 32, 100, &cpu), RETVAL_SUCCESS);
    CBufferResource* second = block->vertexBuffers[0];
    // Comparing the pointers is meaningful because the retired resource has not been released yet,
    // so its address can't have been reused for the new one.
    EXPECT_NE(second, first);
    EXPECT_EQ(block->vertexBufferAddressOffsets[0], 0u);
    EXPECT_EQ(manager->GetActiveVertexBuffer(0), second);
    EXPECT_TRUE(Copied(second, 0, 3200));
    // One heap for each of the two resources; the first one's heap is not reused.
    EXPECT_EQ(NewHeaps(), 2u);

    // A piece that fits follows at the next multiple of 64.
    EXPECT_EQ(vf->SetVertexBuffer(0, data.data(), 4, 10, nullptr), RETVAL_SUCCESS);
    EXPECT_EQ(block->vertexBuffers[0], second);
    // 3200 is 50 x 64, already aligned, so the piece follows without padding and its 40 bytes end
    // at 3240 of 4096.
    EXPECT_EQ(block->vertexBufferAddressOffsets[0], 3200u);
    EXPECT_EQ(block->vertexBufferPitches[0], 4u);
    EXPECT_TRUE(Copied(second, 3200, 40));

    // The retired resource goes at the next exchange.
    const size_t live = hal.ghal.LiveAllocations();
    // Retiring only defers the release. This call carries it out, and exactly one allocation goes
    // because the second resource is still bound.
    manager->UpdateTagValues(0);
    EXPECT_EQ(hal.ghal.LiveAllocations(), live - 1);
}

TEST_F(VertexFetchStreamTest, AStreamGrowsInMultiplesOfFourKilobytesToTakeALargeCopy)
{
    // 16 x 1000 = 16000 bytes, rounded up to 4 x 4096 = 16384. The stream keeps the new size, and
    // the resource is created with it.
    EXPECT_EQ(vf->SetVertexBuffer(5, data.data(), 16, 1000, nullptr), RETVAL_SUCCESS);
    EXPECT_EQ(vf->GetStreamSize(5), 16384u);
    EXPECT_EQ(vf->GetStream(5)->GetStreamSize(), 16384u);
    ASSERT_NE(block->vertexBuffers[5], nullptr);
    EXPECT_EQ(block->vertexBuffers[5]->GetSize(), 16384u);
    EXPECT_TRUE(Copied(block->vertexBuffers[5], 0, 16000));
    // Exactly the maximum is still a copy.
    const std::vector<unsigned char> large(0x800000, 0x3C);
    // 0x800000 x 1 equals the maximum, so the limit is inclusive. The source is a separate vector
    // because data holds only 64 KiB.
    EXPECT_EQ(vf->SetVertexBuffer(6, large.data(), 0x800000, 1, nullptr), RETVAL_SUCCESS);
    EXPECT_EQ(vf->GetStreamSize(6), 0x800000u);
    EXPECT_TRUE(vf->IsBound(6));
    EXPECT_EQ(vf->GetStreamSize(7), 4096u) << "only the stream that needed it grew";
}

TEST_F(VertexFetchStreamTest, NoBytesOrMoreThanTheMaximumUnbindTheIndex)
{
    struct Case
    {
        unsigned int pitch;
        unsigned int count;
    };
    // Products above 8 MiB, among them some whose 32-bit product would be small (or 0).
    const Case cases[] = {{0, 10},
                          {16, 0},
                          {0x800001, 1},
                          {1, 0x800001},
                          {0x10000, 0x10001},
                          {0x80000000u, 2},
                          {0xFFFFFFFFu, 0xFFFFFFFFu}};
    // In 32 bits 0x10000 x 0x10001 would become 0x10000, 0x80000000 x 2 would become 0 and the
    // last product 1. The first and last of these would pass a limit check made after wrapping.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pitch << " x " << c.count);
        // Each pass binds 64 bytes first, so that there is a binding to remove. The counts below
        // are taken after this call, which may itself create a heap.
        ASSERT_EQ(vf->SetVertexBuffer(2, data.data(), 8, 8, nullptr), RETVAL_SUCCESS);
        ASSERT_TRUE(vf->IsBound(2));
        const unsigned int heaps = Heaps();
        // Despite its name, this holds the bytes still available in the stream. An unchanged value
        // shows that no piece was reserved.
        const unsigned int offset = vf->GetStream(2)->GetCurrentAvailableSize();
        // Too many bytes is treated as a request to unbind and reports success, so a caller can't
        // tell it from the result value.
        EXPECT_EQ(vf->SetVertexBuffer(2, data.data(), c.pitch, c.count, &cpu), RETVAL_SUCCESS);
        ExpectUnbound(2);
        EXPECT_EQ(Heaps(), heaps) << "nothing was copied";
        EXPECT_EQ(vf->GetStream(2)->GetCurrentAvailableSize(), offset);
    }
}

TEST_F(VertexFetchStreamTest, AnIndexPastThirtyTwoIsRefusedWithNothingChanged)
{
    const SStateProcessorContext before = *block;
    // 33 has a stream, but it is the index stream, so the vertex call must refuse it just like the
    // numbers that have none.
    for (unsigned int index : {33u, 34u, 1000u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(vf->SetVertexBuffer(index, data.data(), 16, 4, &cpu), RETVAL_UNSUPPORTED);
    }
    EXPECT_EQ(std::memcmp(&before, block, sizeof(before)), 0);
    EXPECT_EQ(NewHeaps(), 0u);
}

TEST_F(VertexFetchStreamTest, WithoutDataThePieceIsReservedAndReported)
{
    // Null data with 12 x 3 = 36 bytes still binds a piece; the caller can fill it through cpu. It
    // is the byte count of 0, not the null pointer, that unbinds a slot.
    EXPECT_EQ(vf->SetVertexBuffer(1, nullptr, 12, 3, &cpu), RETVAL_SUCCESS);
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(cpu, static_cast<CPrivateResource*>(block->vertexBuffers[1])->GetLinearAddress());
    EXPECT_EQ(block->vertexBufferPitches[1], 12u);
}

TEST_F(VertexFetchStreamTest, IndexBuffersTakeTheFormatsElementSize)
{
    // 300 elements of 16 bits take 600 bytes.
    EXPECT_EQ(vf->SetIndexBuffer(data.data(), kIndex16, 300, &cpu), RETVAL_SUCCESS);
    CBufferResource* resource = block->indexBuffer;
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetBinding(), RESOURCE_BINDING_INDEX_BUFFER);
    EXPECT_EQ(block->indexBufferAddressOffset, 0u);
    EXPECT_EQ(block->indexFormat, kIndex16);
    EXPECT_EQ(manager->GetActiveIndexBuffer(), resource);
    EXPECT_TRUE(vf->IsBound(CPublicVertexFetchStream::kIndexStream));
    EXPECT_TRUE(Copied(resource, 0, 600));
    // The remaining size is counted from the unaligned end, 4096 - 600 = 3496. The padding up to
    // 640 is taken only when the next piece is placed.
    EXPECT_EQ(vf->GetStream(33)->GetCurrentAvailableSize(), 4096u - 600u);
    // 64-byte aligned: the next piece at 640.
    EXPECT_EQ(vf->SetIndexBuffer(data.data(), kIndex32, 10, nullptr), RETVAL_SUCCESS);
    EXPECT_EQ(block->indexBufferAddressOffset, 640u);
    EXPECT_EQ(block->indexFormat, kIndex32);
    EXPECT_TRUE(Copied(resource, 640, 40));

    // Unbinding leaves the format; formats of less than a byte, or past the table, unbind.
    for (SURFACE_FORMAT format : {kIndex16, kOneBit, static_cast<SURFACE_FORMAT>(168),
                                  static_cast<SURFACE_FORMAT>(0xFFFFFFFFu)})
    {
        // kIndex16 is a usable format, so it needs a count of 0 to unbind. The other formats must
        // unbind by themselves, even with 100 elements.
        const unsigned int count = format == kIndex16 ? 0u : 100u;
        // Binding with kIndex32 first makes the later format check telling: none of the formats
        // passed next may replace it.
        ASSERT_EQ(vf->SetIndexBuffer(data.data(), kIndex32, 4, nullptr), RETVAL_SUCCESS);
        EXPECT_EQ(vf->SetIndexBuffer(data.data(), format, count, nullptr), RETVAL_SUCCESS);
        EXPECT_EQ(block->indexBuffer, nullptr);
        EXPECT_EQ(block->indexBufferAddressOffset, 0u);
        EXPECT_EQ(block->indexFormat, kIndex32);
        EXPECT_EQ(manager->GetActiveIndexBuffer(), nullptr);
        EXPECT_FALSE(vf->IsBound(33));
    }
    // More than 8 MiB, also when the 32-bit product would wrap.
    for (unsigned int count : {0x400001u, 0x80000000u})
    {
        // With 2 bytes per element, 0x400001 gives 0x800002, just 2 above the maximum, and
        // 0x80000000 gives 2^32, which is 0 in 32 bits.
        ASSERT_EQ(vf->SetIndexBuffer(data.data(), kIndex32, 4, nullptr), RETVAL_SUCCESS);
        EXPECT_EQ(vf->SetIndexBuffer(data.data(), kIndex16, count, nullptr), RETVAL_SUCCESS);
        EXPECT_EQ(block->indexBuffer, nullptr);
    }
}

TEST_F(VertexFetchStreamTest, MemoryPressureRetiresOnlyTheStreamsOfUnboundSlots)
{
    ASSERT_EQ(vf->SetVertexBuffer(0, data.data(), 16, 4, nullptr), RETVAL_SUCCESS);
    ASSERT_EQ(vf->SetVertexBuffer(1, data.data(), 16, 4, nullptr), RETVAL_SUCCESS);
    ASSERT_EQ(vf->SetIndexBuffer(data.data(), kIndex16, 4, nullptr), RETVAL_SUCCESS);
    EXPECT_FALSE(vf->FreeSystemMemory()) << "everything is bound";
    // Unbinding clears the slot but leaves the resource with its stream, which is why the next
    // call finds something to retire.
    ASSERT_EQ(vf->SetVertexBuffer(1, nullptr, 0, 0, nullptr), RETVAL_SUCCESS);
    EXPECT_TRUE(vf->FreeSystemMemory());
    EXPECT_NE(vf->GetStream(0)->GetCurrentResource(), nullptr);
    EXPECT_EQ(vf->GetStream(1)->GetCurrentResource(), nullptr);
    EXPECT_NE(vf->GetStream(33)->GetCurrentResource(), nullptr);
    EXPECT_FALSE(vf->FreeVideoMemory()) << "nothing left to retire";
    ASSERT_EQ(vf->SetIndexBuffer(nullptr, kIndex16, 0, nullptr), RETVAL_SUCCESS);
    // Only the index slot has been unbound since the last call. The vertex variant must report
    // nothing to retire and leave stream 33 alone, so it has to run before FreeIndexBuffers.
    EXPECT_FALSE(vf->FreeVertexBuffers());
    EXPECT_TRUE(vf->FreeIndexBuffers());
    EXPECT_EQ(vf->GetStream(33)->GetCurrentResource(), nullptr);
    EXPECT_FALSE(vf->FreeVideoMemory());
}

TEST_F(VertexFetchStreamTest, RefusedMemoryKeepsTheSlotsBinding)
{
    // 64 x 60 = 3840 bytes leave 256 in the resource, so the same copy again needs a new one and
    // reaches the heap call that is refused.
    ASSERT_EQ(vf->SetVertexBuffer(3, data.data(), 64, 60, nullptr), RETVAL_SUCCESS);
    CBufferResource* bound = block->vertexBuffers[3];
    hal.ghal.RefuseNth(GhalCall::AllocateHeap, 1);
    EXPECT_EQ(vf->SetVertexBuffer(3, data.data(), 64, 60, nullptr), RETVAL_PRIVATE_MEMORY_REFUSED);
    EXPECT_EQ(block->vertexBuffers[3], bound);
    EXPECT_EQ(block->vertexBufferPitches[3], 64u);
    EXPECT_EQ(manager->GetActiveVertexBuffer(3), bound);
    EXPECT_TRUE(vf->IsBound(3));
    hal.ghal.RefuseNth(GhalCall::AllocateHeap, 1);
    // The index stream has no resource yet, so even 8 bytes need a heap. With nothing bound
    // before, the slot simply stays empty.
    EXPECT_EQ(vf->SetIndexBuffer(data.data(), kIndex16, 4, nullptr), RETVAL_PRIVATE_MEMORY_REFUSED);
    EXPECT_EQ(block->indexBuffer, nullptr);
}

TEST_F(VertexFetchStreamTest, CopiesUnderAllocationFailure)
{
    // Once before the walk, so the deferred list has the nodes it reuses.
    ASSERT_EQ(vf->SetVertexBuffer(9, data.data(), 8, 8, nullptr), RETVAL_SUCCESS);
    ASSERT_EQ(vf->SetIndexBuffer(data.data(), kIndex16, 8, nullptr), RETVAL_SUCCESS);
    vf->SetVertexBuffer(9, nullptr, 0, 0, nullptr);
    vf->SetIndexBuffer(nullptr, kIndex16, 0, nullptr);
    // The order matters: memory pressure retires only streams of unbound slots, and
    // UpdateTagValues then releases what was retired. Each pass of the walk thus starts without
    // resources and has to allocate again.
    vf->FreeSystemMemory();
    manager->UpdateTagValues(0);
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            point.Arm();
            // Both results are stored and checked after Disarm, so nothing the assertions allocate
            // falls into the armed stretch.
            const RETVAL vertex = vf->SetVertexBuffer(9, data.data(), 8, 8, nullptr);
            const RETVAL index = vf->SetIndexBuffer(data.data(), kIndex16, 8, nullptr);
            if (point.Disarm())
            {
                // Exactly one of them met the failure; its slot stayed unbound.
                EXPECT_EQ((vertex == 8u) + (index == 8u), 1);
                // The two calls are independent: when the vertex copy fails, the index copy still
                // runs and binds, and the other way round.
                EXPECT_EQ(vf->IsBound(9), vertex == RETVAL_SUCCESS);
                EXPECT_EQ(block->indexBuffer != nullptr, index == RETVAL_SUCCESS);
            }
            else
            {
                EXPECT_EQ(vertex, RETVAL_SUCCESS);
                EXPECT_EQ(index, RETVAL_SUCCESS);
            }
            // Back to no resource for the next step.
            vf->SetVertexBuffer(9, nullptr, 0, 0, nullptr);
            vf->SetIndexBuffer(nullptr, kIndex16, 0, nullptr);
            vf->FreeSystemMemory();
            manager->UpdateTagValues(0);
        });
}

TEST(CPrivateVertexFetchStream, CreateUnderAllocationFailure)
{
    gfxtest::HalContext hal;
    // The context is complete before any failure is armed, so only allocations made within Create
    // of the stream can fail.
    ASSERT_EQ(hal.Create(), RETVAL_SUCCESS);
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            CPrivateVertexFetchStream* stream = nullptr;
            point.Arm();
            const RETVAL result = CPrivateVertexFetchStream::Create(hal.context.p, stream);
            if (point.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(stream, nullptr);
            }
            // Runs on every pass, so after a failed Create it is called with null, and after a
            // successful one it releases the stream before the next pass.
            CPrivateVertexFetchStream::Delete(stream);
        });
}
