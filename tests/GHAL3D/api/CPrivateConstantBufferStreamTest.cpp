// Tests of the constant-buffer stream: its 96 registered constant-buffer states, copies bound as
// a stage's constant buffer (state resource, offset and length), the unbinding cases (no
// constants, more than 512 KiB, counts whose 32-bit byte count would wrap), the slot table the
// stages share in the resource manager, memory pressure, a refused state handle, and creation
// and copies under allocation failure. The stream is the real one in a context of the real
// interfaces.
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/api/CPrivateConstantBufferStream.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/CResourceStreamManager.h"
#include "support/AllocFailure.h"
#include "support/HalContext.h"

using namespace GHAL3D;
using gfxtest::CacheKind;
using gfxtest::GhalCall;

namespace
{
// Six stages of sixteen slots give the 96 states the tests count. Stage 6 and slot 16 are the
// first indices out of range.
constexpr unsigned int kStages = CPrivateConstantBufferStream::kStageCount;
constexpr unsigned int kSlots = CPrivateConstantBufferStream::kSlotCount;

class ConstantBufferStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(hal.Create(), RETVAL_SUCCESS);
        cb = hal.ConstantBuffers();
        block = hal.Block();
        manager = hal.ResourceManager();
        for (size_t i = 0; i < data.size(); ++i)
        {
            // Neighbouring bytes differ (1, 14, 27 and so on), so a copy that starts at the wrong
            // offset fails the comparison.
            data[i] = static_cast<unsigned char>(i * 13 + 1);
        }
    }

    void ExpectUnbound(SHADER_TYPE stage, unsigned int slot) const
    {
        EXPECT_FALSE(cb->IsBound(stage, slot));
        EXPECT_EQ(block->constantBuffers[stage][slot], 0u);
        // The manager's table is indexed by slot alone, so this check also covers the other stages
        // that use the same slot number.
        EXPECT_EQ(manager->GetActiveConstantBuffer(slot), nullptr);
    }

    gfxtest::HalContext hal;
    CPrivateConstantBufferStream* cb = nullptr;
    SStateProcessorContext* block = nullptr;
    CPrivateResourceManager* manager = nullptr;
    // 0x80000 bytes are 32768 constants of 16 bytes, exactly the largest copy the stream accepts.
    std::vector<unsigned char> data = std::vector<unsigned char>(0x80000);
    unsigned char* cpu = nullptr;
};
} // namespace

TEST_F(ConstantBufferStreamTest, NinetySixStatesAreRegisteredAndNoMemoryIsTaken)
{
    std::set<unsigned int> handles;
    for (unsigned int stage = 0; stage < kStages; ++stage)
    {
        for (unsigned int slot = 0; slot < kSlots; ++slot)
        {
            const unsigned int handle = cb->GetStateHandle(stage, slot);
            ASSERT_NE(handle, 0u);
            // A set, so its final size of 96 also proves that no two states share a handle.
            handles.insert(handle);
            CConstantBufferState* state = cb->GetState(stage, slot);
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(hal.StateProcessor()->GetSurfaceState(handle), state);
            EXPECT_EQ(state->GetRefCount(), 2u) << "the stream's and the table's";
            EXPECT_EQ(state->GetResource(), nullptr);
            EXPECT_EQ(state->GetFormat(), SURFACE_FORMAT_CONSTANT_BUFFER);
            ASSERT_NE(cb->GetStream(stage, slot), nullptr);
            EXPECT_EQ(cb->GetStream(stage, slot)->GetStreamSize(), 0x80000u);
            // The stream knows its size from the start but has no resource until the first copy,
            // which is why creation takes no memory.
            EXPECT_EQ(cb->GetStream(stage, slot)->GetCurrentResource(), nullptr);
        }
    }
    EXPECT_EQ(handles.size(), 96u);
    EXPECT_EQ(hal.Cache().CallsOf(CacheKind::SurfaceState).size(), 96u);
    EXPECT_EQ(cb->GetStream(6, 0), nullptr);
    // Out-of-range indices answer null or 0 instead of reading past the tables.
    EXPECT_EQ(cb->GetStateHandle(0, 16), 0u);
}

TEST_F(ConstantBufferStreamTest, ACopyBecomesTheStagesConstantBuffer)
{
    const unsigned int handle = cb->GetStateHandle(SHADER_TYPE_PIXEL, 3);
    // 32768 * 16 = 524288 = 0x80000: the copy fills the whole stream resource, so it sits at the
    // limit and leaves no room for a later one.
    EXPECT_EQ(cb->SetConstantBuffer(SHADER_TYPE_PIXEL, 3, data.data(), 32768, &cpu),
              RETVAL_SUCCESS);
    CConstantBufferState* state = cb->GetState(SHADER_TYPE_PIXEL, 3);
    CSurfaceResource* resource = state->GetResource();
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(static_cast<CPrivateResource*>(resource)->GetSize(), 0x80000u);
    EXPECT_EQ(resource->GetBinding(), 0xFC0u);
    EXPECT_EQ(state->GetOffset(), 0u);
    EXPECT_EQ(state->GetLength(), 32768u) << "in constants";
    EXPECT_EQ(block->constantBuffers[SHADER_TYPE_PIXEL][3], handle);
    EXPECT_TRUE(block->IsApiDirty(API_DIRTY_PIXEL_CONSTANT_BUFFERS));
    EXPECT_EQ(manager->GetActiveConstantBuffer(3), resource);
    EXPECT_TRUE(cb->IsBound(SHADER_TYPE_PIXEL, 3));
    const void* linear = static_cast<CPrivateResource*>(resource)->GetLinearAddress();
    // The optional last argument returns the CPU address of the copy. Later calls pass null when
    // they do not need it.
    EXPECT_EQ(cpu, linear);
    EXPECT_EQ(std::memcmp(linear, data.data(), 0x80000), 0);

    // The next copy into the same slot is a fresh resource (the first is full) at offset 0;
    // smaller ones follow 16-byte aligned.
    EXPECT_EQ(cb->SetConstantBuffer(SHADER_TYPE_PIXEL, 3, data.data(), 3, nullptr), RETVAL_SUCCESS);
    EXPECT_NE(state->GetResource(), resource);
    EXPECT_EQ(state->GetOffset(), 0u);
    EXPECT_EQ(cb->SetConstantBuffer(SHADER_TYPE_PIXEL, 3, data.data(), 1, nullptr), RETVAL_SUCCESS);
    // The copy before took 3 * 16 = 48 bytes at offset 0, so this one starts at 48 in the same
    // resource.
    EXPECT_EQ(state->GetOffset(), 48u);
    EXPECT_EQ(state->GetLength(), 1u);
}

TEST_F(ConstantBufferStreamTest, NoConstantsOrMoreThanHalfAMegabyteUnbindTheSlot)
{
    // 32769 is the first count over the limit. 0x10000001 * 16 wraps to 16 in 32 bits and would
    // pass for a single constant, so the limit has to be tested without relying on the wrapped
    // byte count.
    for (unsigned int count : {0u, 32769u, 32770u, 0x10000001u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(count);
        // Binds the slot anew in every round; otherwise the unbinding would go unnoticed after the
        // first count.
        ASSERT_EQ(cb->SetConstantBuffer(SHADER_TYPE_PIXEL, 3, data.data(), 2, nullptr),
                  RETVAL_SUCCESS);
        const unsigned int heaps = hal.ghal.CountOf(GhalCall::AllocateHeap);
        EXPECT_EQ(cb->SetConstantBuffer(SHADER_TYPE_PIXEL, 3, data.data(), count, &cpu),
                  RETVAL_SUCCESS);
        ExpectUnbound(SHADER_TYPE_PIXEL, 3);
        EXPECT_EQ(hal.ghal.CountOf(GhalCall::AllocateHeap), heaps) << "nothing was copied";
        // Unbinding clears the block and the manager's slot but leaves the state object with the
        // length of the last real copy.
        EXPECT_EQ(cb->GetState(SHADER_TYPE_PIXEL, 3)->GetLength(), 2u) << "the state is left";
    }
}

TEST_F(ConstantBufferStreamTest, AStageOrSlotOutOfRangeIsRefused)
{
    // A copy of the entire block, so the final comparison catches a write to any field and not
    // just to the constant-buffer entries.
    const SStateProcessorContext before = *block;
    EXPECT_EQ(cb->SetConstantBuffer(static_cast<SHADER_TYPE>(6), 0, data.data(), 1, &cpu),
              RETVAL_UNSUPPORTED);
    EXPECT_EQ(cb->SetConstantBuffer(SHADER_TYPE_VERTEX, 16, data.data(), 1, &cpu),
              RETVAL_UNSUPPORTED);
    // A count of 0 would normally unbind. The refusal shows that the range is checked before that
    // case.
    EXPECT_EQ(cb->SetConstantBuffer(SHADER_TYPE_VERTEX, 0xFFFFFFFFu, data.data(), 0, &cpu),
              RETVAL_UNSUPPORTED);
    EXPECT_EQ(std::memcmp(&before, block, sizeof(before)), 0);
}

TEST_F(ConstantBufferStreamTest, TheStagesShareTheResourceManagersSlotTable)
{
    ASSERT_EQ(cb->SetConstantBuffer(SHADER_TYPE_VERTEX, 2, data.data(), 4, nullptr),
              RETVAL_SUCCESS);
    ASSERT_EQ(cb->SetConstantBuffer(SHADER_TYPE_PIXEL, 2, data.data(), 4, nullptr), RETVAL_SUCCESS);
    CSurfaceResource* vertex = cb->GetState(SHADER_TYPE_VERTEX, 2)->GetResource();
    CSurfaceResource* pixel = cb->GetState(SHADER_TYPE_PIXEL, 2)->GetResource();
    EXPECT_NE(vertex, pixel) << "each stage's slot has its own stream";
    // The pixel stage was set last, so its resource replaced the vertex one in the shared slot.
    // The block keeps a separate entry for each stage, and both stay bound there.
    EXPECT_EQ(manager->GetActiveConstantBuffer(2), pixel);
    EXPECT_EQ(block->constantBuffers[SHADER_TYPE_VERTEX][2],
              cb->GetStateHandle(SHADER_TYPE_VERTEX, 2));
    EXPECT_EQ(block->constantBuffers[SHADER_TYPE_PIXEL][2],
              cb->GetStateHandle(SHADER_TYPE_PIXEL, 2));
}

TEST_F(ConstantBufferStreamTest, MemoryPressureRetiresOnlyTheStreamsOfUnboundSlots)
{
    ASSERT_EQ(cb->SetConstantBuffer(SHADER_TYPE_VERTEX, 0, data.data(), 4, nullptr),
              RETVAL_SUCCESS);
    ASSERT_EQ(cb->SetConstantBuffer(SHADER_TYPE_GEOMETRY, 5, data.data(), 4, nullptr),
              RETVAL_SUCCESS);
    // Both slots in use are bound, so there is nothing to retire and the answer is false.
    EXPECT_FALSE(cb->FreeSystemMemory());
    // A null data pointer is fine with a count of 0, as nothing is read.
    ASSERT_EQ(cb->SetConstantBuffer(SHADER_TYPE_GEOMETRY, 5, nullptr, 0, nullptr), RETVAL_SUCCESS);
    EXPECT_TRUE(cb->FreeVideoMemory());
    EXPECT_NE(cb->GetStream(SHADER_TYPE_VERTEX, 0)->GetCurrentResource(), nullptr);
    EXPECT_EQ(cb->GetStream(SHADER_TYPE_GEOMETRY, 5)->GetCurrentResource(), nullptr);
    // The geometry stream has already been retired and the vertex one is still bound, so another
    // attempt finds nothing.
    EXPECT_FALSE(cb->FreeConstantBuffers());
}

TEST_F(ConstantBufferStreamTest, RefusedMemoryKeepsTheSlotsBinding)
{
    ASSERT_EQ(cb->SetConstantBuffer(SHADER_TYPE_VERTEX, 1, data.data(), 4, nullptr),
              RETVAL_SUCCESS);
    CSurfaceResource* bound = cb->GetState(SHADER_TYPE_VERTEX, 1)->GetResource();
    // Retires the stream's current resource while the state and the manager still refer to it.
    // Without this the next copy would fit behind the first and never ask for memory.
    ASSERT_TRUE(cb->GetStream(SHADER_TYPE_VERTEX, 1)->FreeStream()); // the next copy needs memory
    hal.ghal.RefuseNth(GhalCall::AllocateHeap, 1);
    EXPECT_EQ(cb->SetConstantBuffer(SHADER_TYPE_VERTEX, 1, data.data(), 4, nullptr),
              RETVAL_PRIVATE_MEMORY_REFUSED);
    // The new memory must be obtained before the old binding is touched; only then can a refusal
    // leave state, block and manager unchanged.
    EXPECT_EQ(cb->GetState(SHADER_TYPE_VERTEX, 1)->GetResource(), bound);
    EXPECT_TRUE(cb->IsBound(SHADER_TYPE_VERTEX, 1));
    EXPECT_EQ(manager->GetActiveConstantBuffer(1), bound);
}

TEST_F(ConstantBufferStreamTest, DeletingTheStreamDeletesItsHandlesOnTheStateProcessor)
{
    CPrivateConstantBufferStream* second = nullptr;
    ASSERT_EQ(CPrivateConstantBufferStream::Create(hal.context.p, second), RETVAL_SUCCESS);
    ASSERT_EQ(second->SetConstantBuffer(SHADER_TYPE_PIXEL, 0, data.data(), 4, nullptr),
              RETVAL_SUCCESS);
    // Collected beforehand, because the stream cannot be asked once it is deleted.
    std::vector<unsigned int> handles;
    for (unsigned int stage = 0; stage < kStages; ++stage)
    {
        for (unsigned int slot = 0; slot < kSlots; ++slot)
        {
            handles.push_back(second->GetStateHandle(stage, slot));
        }
    }
    // Removes the registrations of the second stream from the record, leaving only the deletions
    // to be counted.
    hal.Cache().calls.clear();
    const size_t live = hal.ghal.LiveAllocations();
    CPrivateConstantBufferStream::Delete(second);
    EXPECT_EQ(second, nullptr);
    const std::vector<gfxtest::CacheCall> deletions = hal.Cache().CallsOf(CacheKind::SurfaceState);
    ASSERT_EQ(deletions.size(), 96u);
    for (size_t i = 0; i < handles.size(); ++i)
    {
        // Deletion runs in the same order as the collection loop above: stage by stage, and slot
        // by slot within each.
        EXPECT_EQ(deletions[i], gfxtest::CacheDelete(CacheKind::SurfaceState, handles[i]));
        EXPECT_EQ(hal.StateProcessor()->GetSurfaceState(handles[i]), nullptr);
    }
    // The copy's resource is still the resource manager's active one; the stream's own went.
    EXPECT_EQ(hal.ghal.LiveAllocations(), live);
    manager->SetActiveConstantBuffer(0, nullptr);
    // The manager held the last reference, so clearing its slot frees the memory.
    EXPECT_EQ(hal.ghal.LiveAllocations(), live - 1);
}

TEST_F(ConstantBufferStreamTest, ARefusedStateHandleFailsCreationWithEight)
{
    // The refusal comes in the middle of registration, so creation has to undo 39 finished states
    // and not simply return.
    hal.Cache().RefuseNth(CacheKind::SurfaceState, 40);
    CPrivateConstantBufferStream* second = nullptr;
    EXPECT_EQ(CPrivateConstantBufferStream::Create(hal.context.p, second), 8u);
    EXPECT_EQ(second, nullptr);
    // The 39 states registered before were deleted again (the tables keep their growth).
    size_t registered = 0;
    for (unsigned int handle = 1; handle < 400; ++handle)
    {
        // Counts the handles that still resolve to a state. Anything above 96 would be a state the
        // failed creation left behind.
        registered += hal.StateProcessor()->GetSurfaceState(handle) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(registered, 96u) << "only the context's own stream's";
}

TEST(CPrivateConstantBufferStream, CreateAndCopyUnderAllocationFailure)
{
    gfxtest::HalContext hal;
    ASSERT_EQ(hal.Create(), RETVAL_SUCCESS);
    {
        // Once before the walk, so the tables and the queue have what they reuse.
        CPrivateConstantBufferStream* warmUp = nullptr;
        ASSERT_EQ(CPrivateConstantBufferStream::Create(hal.context.p, warmUp), RETVAL_SUCCESS);
        CPrivateConstantBufferStream::Delete(warmUp);
    }
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            CPrivateConstantBufferStream* stream = nullptr;
            point.Arm();
            const RETVAL result = CPrivateConstantBufferStream::Create(hal.context.p, stream);
            // True if the armed failure was hit. The round that completes without one only needs
            // the deletion below.
            if (point.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(stream, nullptr);
            }
            CPrivateConstantBufferStream::Delete(stream);
        });
    // 64 bytes are the 4 constants that each copy below passes.
    std::vector<unsigned char> data(64, 0x77);
    CPrivateConstantBufferStream* cb = hal.ConstantBuffers();
    // Back to a slot without resource, its retired one released.
    const auto reset = [&]
    {
        // Unbinding comes first because FreeConstantBuffers retires only the streams of unbound
        // slots. Then the state drops its reference, the stream retires its resource, and the tag
        // update releases what was deferred.
        cb->SetConstantBuffer(SHADER_TYPE_GEOMETRY, 7, nullptr, 0, nullptr);
        cb->GetState(SHADER_TYPE_GEOMETRY, 7)->SetResource(nullptr);
        cb->FreeConstantBuffers();
        hal.ResourceManager()->UpdateTagValues(0);
    };
    ASSERT_EQ(cb->SetConstantBuffer(SHADER_TYPE_GEOMETRY, 7, data.data(), 4, nullptr),
              RETVAL_SUCCESS);
    reset(); // the deferred list now has the node it reuses
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            point.Arm();
            const RETVAL result =
                cb->SetConstantBuffer(SHADER_TYPE_GEOMETRY, 7, data.data(), 4, nullptr);
            if (point.Disarm())
            {
                // A failed copy must also leave the slot unbound, as it was after the reset.
                EXPECT_EQ(result, 8u);
                EXPECT_FALSE(cb->IsBound(SHADER_TYPE_GEOMETRY, 7));
            }
            else
            {
                EXPECT_EQ(result, RETVAL_SUCCESS);
            }
            // Puts the slot back to having no resource, so the next round goes through the same
            // allocations again and can fail at a later one.
            reset();
        });
}
