// Tests of the resource stream: no memory before the first piece, pieces aligned from offset 0
// of a fresh resource, a full resource retired to deferred deletion and replaced, a piece larger
// than the stream refused without looping, refused and unmapped memory, resizing, freeing, the
// binding of each type and creation and allocation under allocation failure.
#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/CResourceStreamManager.h"
#include "support/AllocFailure.h"
#include "support/HalContext.h"

using namespace GHAL3D;
using gfxtest::GhalCall;

namespace
{
// Drives a resource stream through a HAL context that counts heap allocations, live allocations
// and bad releases. A test makes its stream with Make, asks Allocate for pieces and reads the
// results from resource and offset. A resource that the stream gives up stays alive until
// Exchange, so counts of live allocations are taken on both sides of that call. The context is a
// member of the fixture and is destroyed only after TearDown has deleted the stream, so the
// resource manager outlives the stream that uses it.
class ResourceStreamTest : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body but still run TearDown, which then
    // deletes a null stream.
    void SetUp() override { ASSERT_EQ(hal.Create(), RETVAL_SUCCESS); }
    // Also runs after a test that deleted its own stream; Delete nulls the pointer it is given, so
    // the second call gets null.
    void TearDown() override { CResourceStreamManager::Delete(stream); }

    // The size is that of the whole stream, and so of each resource it makes, not of one piece.
    void Make(unsigned int size, PRIVATE_RESOURCE_TYPE type = PRIVATE_RESOURCE_TYPE_VERTEX_STREAM)
    {
        ASSERT_EQ(CResourceStreamManager::Create(type, size, hal.ResourceManager(), stream),
                  RETVAL_SUCCESS);
    }
    // A running total for the whole context, so tests compare it with a value taken earlier and
    // not with a fixed number.
    unsigned int Heaps() const { return hal.ghal.CountOf(GhalCall::AllocateHeap); }

    // Releases what the resource manager holds deferred, as the next buffer exchange does.
    void Exchange() { hal.ResourceManager()->UpdateTagValues(0); }

    gfxtest::HalContext hal;
    CResourceStreamManager* stream = nullptr;
    // Borrowed from the stream: the tests never release it, and after a retirement it lives only
    // until the next Exchange.
    CPrivateResource* resource = nullptr;
    // Starts at a value no test expects, so a first piece at offset 0 proves that Allocate wrote
    // it.
    unsigned int offset = 0xDEAD;
};
} // namespace

TEST_F(ResourceStreamTest, AStreamTakesNoMemoryUntilItsFirstPiece)
{
    // Taken before Make, so that a heap allocated by Create itself would show in the comparison
    // below.
    const unsigned int heaps = Heaps();
    Make(4096);
    EXPECT_EQ(stream->GetRefCount(), 1u);
    EXPECT_EQ(stream->GetCurrentResource(), nullptr);
    // With no resource yet, the available size is reported as the full stream size.
    EXPECT_EQ(stream->GetCurrentAvailableSize(), 4096u);
    EXPECT_EQ(stream->GetStreamSize(), 4096u);
    EXPECT_EQ(Heaps(), heaps);
    // FreeStream returns true only when it had a resource to retire.
    EXPECT_FALSE(stream->FreeStream());
}

TEST_F(ResourceStreamTest, PiecesAreAlignedFromOffsetZeroOfAFreshResource)
{
    Make(4096);
    ASSERT_EQ(stream->Allocate(100, 64, resource, offset), RETVAL_SUCCESS);
    EXPECT_EQ(offset, 0u);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource, stream->GetCurrentResource());
    EXPECT_TRUE(resource->IsLocked());
    EXPECT_EQ(resource->GetSize(), 4096u);
    EXPECT_EQ(resource->GetBinding(), RESOURCE_BINDING_VERTEX_BUFFER);
    // The first piece ends at 100, which rounds up to 128 for an alignment of 64; this piece then
    // ends at 138.
    ASSERT_EQ(stream->Allocate(10, 64, resource, offset), RETVAL_SUCCESS);
    EXPECT_EQ(offset, 128u);
    ASSERT_EQ(stream->Allocate(1, 0, resource, offset), RETVAL_SUCCESS);
    EXPECT_EQ(offset, 138u) << "no alignment";
    // The one-byte piece ended at 139, which rounds up to 144 for an alignment of 16, so the used
    // part now ends at 148.
    ASSERT_EQ(stream->Allocate(4, 16, resource, offset), RETVAL_SUCCESS);
    EXPECT_EQ(offset, 144u);
    // Padding counts as used: the four pieces asked for 115 bytes, but 148 are gone.
    EXPECT_EQ(stream->GetCurrentAvailableSize(), 4096u - 148u);
}

TEST_F(ResourceStreamTest, APieceThatDoesNotFitRetiresTheResourceToDeferredDeletion)
{
    Make(4096);
    // Leaves 896 of 4096 bytes, so a second piece of the same size cannot fit.
    ASSERT_EQ(stream->Allocate(3200, 64, resource, offset), RETVAL_SUCCESS);
    CPrivateResource* first = resource;
    const size_t live = hal.ghal.LiveAllocations();
    ASSERT_EQ(stream->Allocate(3200, 64, resource, offset), RETVAL_SUCCESS);
    // The first resource is still alive in the deferred list, so its address cannot have been
    // reused and the two pointers must differ.
    EXPECT_NE(resource, first);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(hal.ghal.LiveAllocations(), live + 1) << "the first waits for the exchange";
    Exchange();
    // The new resource remains and the retired one is gone, which brings the count back to where
    // it was.
    EXPECT_EQ(hal.ghal.LiveAllocations(), live);
}

TEST_F(ResourceStreamTest, APieceLargerThanTheStreamFailsWithoutLooping)
{
    Make(4096);
    const unsigned int heaps = Heaps();
    // From a stream without resource: one fresh resource, which stays for the next piece.
    EXPECT_EQ(stream->Allocate(4097, 64, resource, offset), RETVAL_LINEAR_HEAP_FULL);
    // A failed Allocate clears both outputs, so no result of an earlier call is left in them.
    EXPECT_EQ(resource, nullptr);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(Heaps(), heaps + 1);
    ASSERT_NE(stream->GetCurrentResource(), nullptr);
    // Rounding this size up to 64 in 32 bits would wrap to 0 and seem to fit; it must be refused
    // just like 4097.
    EXPECT_EQ(stream->Allocate(0xFFFFFFFFu, 64, resource, offset), RETVAL_LINEAR_HEAP_FULL);
    EXPECT_EQ(Heaps(), heaps + 1) << "an empty resource is not replaced";
    // A piece of exactly the stream size fits, and it takes the resource the failed calls left
    // behind, so no heap is added.
    ASSERT_EQ(stream->Allocate(4096, 64, resource, offset), RETVAL_SUCCESS);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(Heaps(), heaps + 1);

    // From a used resource: it is retired once, and the fresh one fails too.
    EXPECT_EQ(stream->Allocate(5000, 64, resource, offset), RETVAL_LINEAR_HEAP_FULL);
    // One heap for the replacement only: the second refusal meets an empty resource, which ends
    // the attempts.
    EXPECT_EQ(Heaps(), heaps + 2);
}

TEST_F(ResourceStreamTest, RefusedOrUnmappedMemoryFailsAndTheNextPieceTriesAgain)
{
    Make(4096);
    hal.ghal.RefuseNth(GhalCall::AllocateHeap, 1);
    EXPECT_EQ(stream->Allocate(16, 16, resource, offset), RETVAL_PRIVATE_MEMORY_REFUSED);
    EXPECT_EQ(resource, nullptr);
    EXPECT_EQ(stream->GetCurrentResource(), nullptr);

    const size_t live = hal.ghal.LiveAllocations();
    // The heap is granted this time but has no CPU address, so the failure comes at a later step
    // than the refusal above.
    hal.ghal.WithoutCpuAddressNth(1);
    EXPECT_EQ(stream->Allocate(16, 16, resource, offset), RETVAL_UNSUPPORTED);
    EXPECT_EQ(resource, nullptr);
    EXPECT_EQ(stream->GetCurrentResource(), nullptr);
    // No Exchange was needed: a resource that never served a piece does not go through deferred
    // deletion here.
    EXPECT_EQ(hal.ghal.LiveAllocations(), live) << "the unmapped resource went at once";

    ASSERT_EQ(stream->Allocate(16, 16, resource, offset), RETVAL_SUCCESS);
    EXPECT_EQ(offset, 0u);
}

TEST_F(ResourceStreamTest, EachTypeGivesItsResourcesTheirBinding)
{
    EXPECT_EQ(CResourceStreamManager::BindingOf(PRIVATE_RESOURCE_TYPE_GPU_WRITTEN), 0x10000u);
    EXPECT_EQ(CResourceStreamManager::BindingOf(PRIVATE_RESOURCE_TYPE_VERTEX_STREAM), 0x4000u);
    EXPECT_EQ(CResourceStreamManager::BindingOf(PRIVATE_RESOURCE_TYPE_INDEX_STREAM), 0x8000u);
    // Six adjacent bits, 6 to 11, where the vertex and index streams have a single bit each.
    EXPECT_EQ(CResourceStreamManager::BindingOf(PRIVATE_RESOURCE_TYPE_CONSTANT_STREAM), 0xFC0u);
    EXPECT_EQ(CResourceStreamManager::BindingOf(PRIVATE_RESOURCE_TYPE_STATE), 0u);
    // A value outside the enumeration gets no binding instead of failing.
    EXPECT_EQ(CResourceStreamManager::BindingOf(static_cast<PRIVATE_RESOURCE_TYPE>(9)), 0u);
    Make(256, PRIVATE_RESOURCE_TYPE_CONSTANT_STREAM);
    ASSERT_EQ(stream->Allocate(16, 16, resource, offset), RETVAL_SUCCESS);
    EXPECT_EQ(resource->GetBinding(), 0xFC0u);
    EXPECT_EQ(resource->GetPrivateResourceType(), PRIVATE_RESOURCE_TYPE_CONSTANT_STREAM);
}

TEST_F(ResourceStreamTest, ResizeRetiresTheResourceAndFreeStreamRetiresItUnderPressure)
{
    Make(4096);
    ASSERT_EQ(stream->Allocate(16, 16, resource, offset), RETVAL_SUCCESS);
    CPrivateResource* first = resource;
    // Resizing only retires the old resource and stores the new size; memory is taken by the next
    // piece.
    EXPECT_EQ(stream->ResizeStream(16384), RETVAL_SUCCESS);
    EXPECT_EQ(stream->GetCurrentResource(), nullptr);
    EXPECT_EQ(stream->GetStreamSize(), 16384u);
    EXPECT_EQ(stream->GetCurrentAvailableSize(), 16384u);
    // Would not fit the old 4096 bytes, so success shows that the new size is in use.
    ASSERT_EQ(stream->Allocate(16000, 64, resource, offset), RETVAL_SUCCESS);
    EXPECT_NE(resource, first);
    EXPECT_EQ(resource->GetSize(), 16384u);
    EXPECT_TRUE(stream->FreeStream());
    EXPECT_EQ(stream->GetCurrentResource(), nullptr);
    EXPECT_FALSE(stream->FreeStream());
    // Taken while both retired resources, one from the resize and one from FreeStream, still wait;
    // Exchange then drops the count by two.
    const size_t live = hal.ghal.LiveAllocations();
    Exchange();
    EXPECT_EQ(hal.ghal.LiveAllocations(), live - 2);
}

TEST_F(ResourceStreamTest, DeletingTheStreamReleasesItsResourceAtOnce)
{
    Make(4096);
    const size_t live = hal.ghal.LiveAllocations();
    ASSERT_EQ(stream->Allocate(16, 16, resource, offset), RETVAL_SUCCESS);
    EXPECT_EQ(hal.ghal.LiveAllocations(), live + 1);
    CResourceStreamManager::Delete(stream);
    EXPECT_EQ(stream, nullptr);
    // Checked without an Exchange, so the release cannot have been deferred.
    EXPECT_EQ(hal.ghal.LiveAllocations(), live);
    EXPECT_EQ(hal.ghal.BadReleases(), 0u);
}

TEST_F(ResourceStreamTest, CreateAndAllocateUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            CResourceStreamManager* made = nullptr;
            point.Arm();
            const RETVAL result = CResourceStreamManager::Create(PRIVATE_RESOURCE_TYPE_INDEX_STREAM,
                                                                 1024, hal.ResourceManager(), made);
            if (point.Disarm())
            {
                // 8 is the result for a failed memory allocation, and the output pointer must stay
                // null with it.
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(made, nullptr);
            }
            CResourceStreamManager::Delete(made);
        });

    // A piece that also retires the full resource (whose deferral needs a list node the
    // resource manager may not get: the full resource then stays current) and needs a fresh
    // one.
    Make(1024);
    ASSERT_EQ(stream->Allocate(1000, 64, resource, offset), RETVAL_SUCCESS);
    // Two pieces of 1000 cannot share 1024 bytes, so this one retires the first resource and so
    // uses the deferred list.
    ASSERT_EQ(stream->Allocate(1000, 64, resource, offset), RETVAL_SUCCESS);
    CResourceStreamManager::Delete(stream);
    Exchange(); // the deferred list now has the node it reuses
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            CResourceStreamManager* full = nullptr;
            ASSERT_EQ(CResourceStreamManager::Create(PRIVATE_RESOURCE_TYPE_VERTEX_STREAM, 1024,
                                                     hal.ResourceManager(), full),
                      RETVAL_SUCCESS);
            ASSERT_EQ(full->Allocate(1000, 64, resource, offset), RETVAL_SUCCESS);
            CPrivateResource* before = full->GetCurrentResource();
            // Armed only after the stream is full, so the failure can hit nothing but the
            // retirement and the replacement.
            point.Arm();
            const RETVAL result = full->Allocate(1000, 64, resource, offset);
            if (point.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(resource, nullptr);
                // If the deferral failed, the full resource is still current; if the replacement
                // failed after it, there is none.
                EXPECT_TRUE(full->GetCurrentResource() == before ||
                            full->GetCurrentResource() == nullptr);
            }
            else
            {
                EXPECT_EQ(result, RETVAL_SUCCESS);
                EXPECT_EQ(offset, 0u);
                EXPECT_NE(resource, before);
            }
            CResourceStreamManager::Delete(full);
            // Releases what this round retired, so every round starts with nothing waiting.
            Exchange();
        });
}

TEST_F(ResourceStreamTest, AFullResourceThatCannotBeDeferredStaysCurrent)
{
    // Nothing was deferred in this context yet: the deferred list must get its first node.
    Make(1024);
    ASSERT_EQ(stream->Allocate(1000, 64, resource, offset), RETVAL_SUCCESS);
    CPrivateResource* full = resource;
    const unsigned int heaps = Heaps();
    // The next allocation is the list node, since retiring the old resource comes before making a
    // new one.
    tSTD::AllocTest::FailNth(1);
    EXPECT_EQ(stream->Allocate(1000, 64, resource, offset), 8u);
    // Disarm returns true when the planned failure has happened, which proves that the call did
    // try to allocate.
    EXPECT_TRUE(tSTD::AllocTest::Disarm());
    EXPECT_EQ(resource, nullptr);
    EXPECT_EQ(stream->GetCurrentResource(), full);
    EXPECT_EQ(Heaps(), heaps) << "no fresh resource was made";
    tSTD::AllocTest::FailNth(1);
    // The resize must defer the resource first, so when that fails the old size is kept as well.
    EXPECT_EQ(stream->ResizeStream(8192), 8u);
    EXPECT_TRUE(tSTD::AllocTest::Disarm());
    EXPECT_EQ(stream->GetStreamSize(), 1024u) << "nothing changed";
    EXPECT_EQ(stream->GetCurrentResource(), full);
    // The comma expression arms the failure right before the call; the extra parentheses keep the
    // macro from reading two arguments.
    EXPECT_FALSE((tSTD::AllocTest::FailNth(1), stream->FreeStream()));
    EXPECT_TRUE(tSTD::AllocTest::Disarm());

    // The same request succeeds once memory is available, so the failures above left the stream
    // usable.
    ASSERT_EQ(stream->Allocate(1000, 64, resource, offset), RETVAL_SUCCESS);
    EXPECT_NE(resource, full);
    EXPECT_EQ(offset, 0u);
}
