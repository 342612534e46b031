// Tests of validation, syncing and sending of the Gen4 state processors: images set back to
// what the GPU has cost no command (the depth buffer excepted), the command-streamer change
// with its URB fence group, a partial vertex-buffers command, the fence placement, the tag
// rule, the read-after-write flush, size queries equal to the bytes written for every family
// and many flag sets, the last-sent context after a send, and a sync whose reservation fails
// followed by a send into the next command buffer.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/StateProcessorFixture.h"

using namespace GHAL3D;

namespace
{
typedef std::vector<uint8_t> Bytes;
constexpr unsigned int kPatchHeaderBytes = 40;
constexpr unsigned int kTagBytes = 16; // the recording command processor's pipe control
constexpr uint32_t kReallocations = 0x3Fu << 8;

constexpr uint64_t Bit(unsigned int n)
{
    return uint64_t(1) << n;
}

template <class T> void Append(Bytes& out, const T& image)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&image);
    out.insert(out.end(), p, p + sizeof(T));
}

void AppendZeros(Bytes& out, size_t count)
{
    out.insert(out.end(), count, 0);
}

// Command-buffer memory whose start lies `offset` bytes past a 64-byte boundary.
class Buffer
{
public:
    explicit Buffer(unsigned int offset = 0, size_t bytes = 8192) : m_Storage(bytes + 128, 0xEE)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(m_Storage.data());
        m_Start = m_Storage.data() + (64 - address % 64) % 64 + offset;
    }
    unsigned char* Start() const { return m_Start; }

private:
    std::vector<unsigned char> m_Storage;
    unsigned char* m_Start;
};

class StateSyncTest : public ::testing::Test
{
protected:
    void Make(unsigned int family = 7, unsigned int driverModel = 1)
    {
        // One harness at a time: the doubles of the last go first.
        surfaces.clear();
        resources.clear();
        h.reset();
        h.reset(new gfxtest::Gen4StateProcessorHarness(family, driverModel));
        h->ghal.SetPatchHeaderBytes(kPatchHeaderBytes);
        ASSERT_EQ(h->Create(), 1u);
        sp = h->StateProcessor();
        c = sp->CurrentSWStateContext();
        // The GPU receives the whole state once: everything is clean afterwards.
        Buffer buffer;
        unsigned char* p = buffer.Start();
        ASSERT_EQ(sp->ValidateState(), 1u);
        ASSERT_EQ(sp->SendState(p), 1u);
        h->doubles.commands.clear();
    }
    void SetUp() override { Make(); }
    void TearDown() override
    {
        surfaces.clear();
        resources.clear();
        h.reset();
    }

    // Validates and syncs at `offset` past a 64-byte boundary: the bytes written, which the
    // size query must have announced.
    Bytes Sync(unsigned int offset = 0, bool validate = true)
    {
        if (validate)
        {
            EXPECT_EQ(sp->ValidateState(), 1u);
        }
        const unsigned int size = sp->GetSyncStateSize();
        Buffer buffer(offset);
        unsigned char* p = buffer.Start();
        const RETVAL result = sp->SyncState(p);
        EXPECT_EQ(result, size != 0 ? 1u : 0u);
        const Bytes written(buffer.Start(), p);
        EXPECT_EQ(written.size(), size);
        return written;
    }
    unsigned int Tags() const
    {
        unsigned int count = 0;
        for (const gfxtest::CommandRecord& record : h->doubles.commands)
        {
            count += std::strcmp(record.command, "pipeline control") == 0 ? 1 : 0;
        }
        return count;
    }
    // Moves the pipeline tag on until its low four bits are `low`.
    void TagLowBits(unsigned int low)
    {
        CPrivateResourceManager* resources = sp->ResourceManager();
        while ((resources->GetPipelineTag() & 0xF) != low)
        {
            resources->UpdatePipelineTag();
        }
    }
    const G4HDL::S3DStateContext& Default() const { return sp->DefaultSWStateContext()->Hardware; }
    // Binds a 2D depth surface of format 38 with a resource that carries the front end's patch
    // record.
    unsigned int BindDepthSurface()
    {
        resources.push_back(gfxtest::MakeRef<CSurface2DResource>(
            nullptr, 0u, 0u, RESOURCE_ALLOCATION_TYPE_SURFACE, RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT,
            64u, 64u, 1u, 1u, 1u, RESOURCE_SAMPLE_PATTERN_DEFAULT, 0u));
        resources.back()->SetKernelAllocation(&m_DepthPatchRecord);
        surfaces.push_back(gfxtest::Ref<CSurfaceState>(
            gfxtest::MakeRef<CSurface2DState>(static_cast<SURFACE_FORMAT>(38), 0u, 64u, 64u, 0u, 0u,
                                              0u, 0u, 0u, 0u, 0u, 0u, resources.back().get())
                .release()));
        const unsigned int handle = sp->CreateSurfaceState(surfaces.back().get());
        EXPECT_NE(handle, 0u);
        c->Public.depthBuffer = handle;
        return handle;
    }
    const uint32_t m_DepthPatchRecord = 0x51;
    // The URB fence group as a sync at a line boundary writes it after `out`: each fence (with
    // all six reallocation requests) inside one 64-byte line in 76 bytes, the primitive between.
    void AppendPlacedFenceGroup(Bytes& out)
    {
        G4HDL::SGfxURBFence fence = c->Hardware.URBFence;
        fence.DW[0] |= kReallocations;
        for (int copy = 0; copy < 2; ++copy)
        {
            const size_t padding = (64 - out.size() % 64) % 64;
            AppendZeros(out, padding);
            Append(out, fence);
            AppendZeros(out, 76 - padding - sizeof(fence));
            if (copy == 0)
            {
                Append(out, c->Hardware.Primitive);
            }
        }
    }

    std::unique_ptr<gfxtest::Gen4StateProcessorHarness> h;
    CGen4PrivateStateProcessor* sp = nullptr;
    SGen4StateProcessorContext* c = nullptr;
    std::vector<gfxtest::Ref<CSurfaceState>> surfaces;
    std::vector<gfxtest::Ref<CSurface2DResource>> resources;
};

// ----- validation -----

// Every compared image flagged with nothing changed: validation drops its flag and nothing is
// written at all.
TEST_F(StateSyncTest, AnImageSetBackToWhatTheGpuHasProducesNoCommand)
{
    const unsigned int kCompared[] = {36, 38, 41, 0,  1,  2,  3,  4,  7, 8,
                                      9,  10, 11, 12, 33, 35, 30, 49, 50};
    for (unsigned int flag : kCompared)
    {
        SCOPED_TRACE(flag);
        c->SetDirectStateDirty(flag);
        EXPECT_TRUE(Sync().empty());
        EXPECT_TRUE(sp->IsStateClean());
    }
    EXPECT_EQ(Tags(), 0u);
}

// The depth buffer is never compared: it goes out with its patch header, resends the indirect
// state (URB fence group, constant buffer, pipelined pointers) and, on family 7, the clear
// parameters after the tag.
TEST_F(StateSyncTest, TheDepthBufferIsSentWithItsPatchHeaderEvenWhenUnchanged)
{
    BindDepthSurface();
    TagLowBits(3);
    c->SetDirectStateDirty(DIRECT_STATE_DIRTY_DEPTH_BUFFER);
    const Bytes written = Sync();

    const G4HDL::S3DStateContext& hw = c->Hardware;
    Bytes expected;
    Append(expected, Default().Flush);
    expected.insert(expected.end(), kPatchHeaderBytes, 0x3c);
    Append(expected, hw.DepthBuffer);
    Append(expected, hw.PipelinedPointers);
    AppendPlacedFenceGroup(expected);
    Append(expected, hw.ConstantBuffer);
    Append(expected, hw.ClearParams);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(Tags(), 0u); // flags 35 and 39 with the low tag bits 3: no tag
}

// A change of the command-streamer URB state alone: flush, the command, the fence group with
// all six reallocation requests (the command streamer's among them), the constant buffer and,
// with the low tag bits zero, the tag.
TEST_F(StateSyncTest, ACommandStreamerChangeReallocatesTheUrb)
{
    TagLowBits(0);
    c->Hardware.CommandStreamerUnit.DW[1] ^= 0x11u;
    c->SetDirectStateDirty(DIRECT_STATE_DIRTY_COMMAND_STREAMER_URB);
    const Bytes written = Sync();

    const G4HDL::S3DStateContext& hw = c->Hardware;
    Bytes expected;
    Append(expected, Default().Flush);
    Append(expected, hw.CommandStreamerUnit);
    AppendPlacedFenceGroup(expected);
    Append(expected, hw.ConstantBuffer);
    expected.insert(expected.end(), kTagBytes, 0xCC);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(Tags(), 1u);
    // The requests were cleared in the current image after the writes.
    EXPECT_EQ(hw.URBFence.DW[0] & kReallocations, 0u);
    EXPECT_EQ(sp->LastSentSWStateContext()->Hardware.URBFence.DW[0] & kReallocations,
              kReallocations);
}

// Only vertex buffer 3 changed: the patch block and command list it alone.
TEST_F(StateSyncTest, OneChangedVertexBufferMakesAPartialCommand)
{
    sp->SetVertexBufferInstanceDataStepRate(3, 7);
    const Bytes written = Sync();
    ASSERT_EQ(written.size(), 4u + 8u + 12u + 4u + 16u);
    uint32_t dw[11];
    std::memcpy(dw, written.data(), sizeof(dw));
    EXPECT_EQ(dw[1], 0x30000000u); // the vertex-buffer token over the patch header's first dword
    EXPECT_EQ(dw[2], 1u);          // one patch entry
    EXPECT_EQ(dw[6], 0x78080003u); // the header with length field 3 (4 + 16 bytes)
    EXPECT_EQ(dw[10], 7u);         // buffer 3's step rate
    EXPECT_EQ(Tags(), 0u);
}

// A vertex-buffer setter marks the buffer in the changed-vertex-buffer mask as well.
TEST_F(StateSyncTest, AVertexBufferSetterMarksItsBufferChanged)
{
    c->Public.vertexBufferDirtyMask = 0;
    sp->SetVertexBufferAccessMode(5, static_cast<VERTEXBUFFER_ACCESS_MODE>(1));
    sp->SetVertexBufferInstanceDataStepRate(9, 2);
    EXPECT_EQ(c->Public.vertexBufferDirtyMask, Bit(5) | Bit(9));
    EXPECT_EQ(c->GetDirectStateDirtyFlags(0), Bit(13 + 5) | Bit(13 + 9));
}

// ----- the URB fence group -----

TEST_F(StateSyncTest, AFenceTakesSeventySixBytesWhereverItStarts)
{
    // The flush comes first: syncs at 60 and 16 put the first fence at a line boundary and
    // at 20 past one.
    for (unsigned int offset : {60u, 16u})
    {
        SCOPED_TRACE(offset);
        c->SetDirectStateDirty(DIRECT_STATE_DIRTY_URB_FENCE);
        const Bytes written = Sync(offset);
        ASSERT_GE(written.size(), 4u + 76u);
        const unsigned int padding = offset == 60 ? 0 : 44;
        G4HDL::SGfxURBFence fence;
        std::memcpy(&fence, written.data() + 4 + padding, sizeof(fence));
        EXPECT_EQ(fence.DW[0] >> 16, c->Hardware.URBFence.DW[0] >> 16) << "a fence at its place";
        for (unsigned int i = 0; i < 76; ++i)
        {
            if (i < padding || i >= padding + 12)
            {
                ASSERT_EQ(written[4 + i], 0u) << i;
            }
        }
    }
}

TEST_F(StateSyncTest, WithoutFencePlacementTheGroupIsBackToBack)
{
    Make(7, 2);
    c->SetDirectStateDirty(DIRECT_STATE_DIRTY_URB_FENCE);
    const Bytes written = Sync(4);
    // Flush, fence, primitive, fence, constant buffer (flag 39 follows 37); a tag maybe.
    const G4HDL::S3DStateContext& hw = c->Hardware;
    G4HDL::SGfxURBFence fence = hw.URBFence;
    fence.DW[0] |= kReallocations;
    Bytes expected;
    Append(expected, Default().Flush);
    Append(expected, fence);
    Append(expected, hw.Primitive);
    Append(expected, fence);
    Append(expected, hw.ConstantBuffer);
    ASSERT_GE(written.size(), expected.size());
    EXPECT_EQ(Bytes(written.begin(), written.begin() + expected.size()), expected);
}

// ----- the tag rule -----

TEST_F(StateSyncTest, ThePipelineTagFollowsItsRule)
{
    const struct
    {
        const char* name;
        bool pointers; // the pipelined pointers changed (flag 35)
        unsigned int lowTagBits;
        bool render, depth;
        bool tag;
    } kRows[] = {
        {"no pointer, no request", false, 0, false, false, false},
        {"no pointer, render request", false, 5, true, false, true},
        {"pointers, low bits 0", true, 0, false, false, true},
        {"pointers, low bits 5", true, 5, false, false, false},
        {"pointers, low bits 5, depth request", true, 5, false, true, true},
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.name);
        h->doubles.commands.clear();
        TagLowBits(row.lowTagBits);
        if (row.pointers)
        {
            c->Hardware.PipelinedPointers.DW[1] += 0x40;
            c->SetDirectStateDirty(DIRECT_STATE_DIRTY_PIPELINED_POINTERS);
        }
        else
        {
            c->Hardware.LineStipple.DW[1] ^= 1;
            c->SetDirectStateDirty(DIRECT_STATE_DIRTY_LINE_STIPPLE);
        }
        sp->SetPipelinedRenderCacheFlushEnable(row.render);
        sp->SetPipelinedDepthCacheFlushEnable(row.depth);
        const Bytes written = Sync();
        const size_t image = row.pointers ? 28 : 12;
        EXPECT_EQ(written.size(), 4 + image + (row.tag ? kTagBytes : 0));
        ASSERT_EQ(Tags(), row.tag ? 1u : 0u);
        if (row.tag)
        {
            const FLUSH_TYPE flush = h->doubles.commands[0].flush;
            EXPECT_EQ(flush.Test(2), row.render);
            EXPECT_EQ(flush.Test(3), row.depth);
        }
        // The requests last for one sync.
        EXPECT_EQ(c->Gen4.PipelinedRenderCacheFlushEnable, 0u);
        EXPECT_EQ(c->Gen4.PipelinedDepthCacheFlushEnable, 0u);
    }
}

// ----- the read-after-write flush -----

TEST_F(StateSyncTest, AReadAfterWriteHazardFlushesTheRenderCacheOnce)
{
    sp->SetReadAfterWriteHazard();
    const Bytes written = Sync();
    ASSERT_EQ(written.size(), 4u);
    uint32_t flush = 0;
    std::memcpy(&flush, written.data(), 4);
    EXPECT_EQ(flush, Default().Flush.DW[0] & ~4u);
    EXPECT_EQ(Tags(), 0u);
    EXPECT_EQ(c->Hardware.Flush.DW[0], Default().Flush.DW[0]);
    EXPECT_TRUE(Sync().empty());
}

// The cache controls of the flush image act on the next flush only.
TEST_F(StateSyncTest, FlushCacheControlsLastForOneFlush)
{
    sp->SetIndirectStateCacheFlushEnable(true);
    sp->SetNonPipelinedRenderCacheFlushEnable(true);
    const Bytes written = Sync();
    ASSERT_EQ(written.size(), 4u);
    uint32_t flush = 0;
    std::memcpy(&flush, written.data(), 4);
    EXPECT_EQ(flush & 6u, 2u);
    EXPECT_EQ(c->Hardware.Flush.DW[0], Default().Flush.DW[0]);
}

// ----- forcing state -----

TEST_F(StateSyncTest, ForceDirtyStateRaisesTheFlagsOfItsBits)
{
    const struct
    {
        unsigned int mask;
        uint64_t flags;
        bool forced;
    } kRows[] = {
        {1, Bit(39), false},
        {2, Bit(6), false},
        {4, Bit(34) | Bit(39), false},
        {8, Bit(35) | Bit(37) | Bit(39), true},
        {0xF0, 0, false},
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.mask);
        c->SetDirectStateDirtyFlags(0, 0);
        sp->ForceDirtyState(row.mask);
        EXPECT_EQ(c->GetDirectStateDirtyFlags(0), row.flags);
        EXPECT_EQ(sp->IsIndirectStateForcedDirty(), row.forced);
        Sync();
    }
}

// ----- size queries -----

// For every family and both fence forms, and many flag sets, the sync size is the bytes the
// sync writes and the send size the bytes the send writes, as the fixed figures give it.
TEST_F(StateSyncTest, SizeQueriesEqualTheBytesWritten)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        for (unsigned int model : {1u, 2u})
        {
            SCOPED_TRACE(family * 10 + model);
            Make(family, model);
            BindDepthSurface();
            std::vector<uint64_t> sets = {~uint64_t(0), Bit(53) - 1};
            for (unsigned int flag = 0; flag <= 52; ++flag)
            {
                sets.push_back(Bit(flag));
            }
            uint64_t mix = 0x9E3779B97F4A7C15ull;
            for (int i = 0; i < 24; ++i)
            {
                mix = mix * 6364136223846793005ull + 1442695040888963407ull;
                sets.push_back(mix & (Bit(53) - 1));
            }
            for (uint64_t flags : sets)
            {
                SCOPED_TRACE(flags);
                TagLowBits(static_cast<unsigned int>(flags & 0xF));
                c->SetDirectStateDirtyFlags(0, flags);
                sp->SetPipelinedRenderCacheFlushEnable((flags >> 60 & 1) != 0);
                Sync(static_cast<unsigned int>(flags % 61), false);
                EXPECT_TRUE(sp->IsStateClean());
            }

            const unsigned int gen4_5 = family == 3 ? 0 : 76;
            const unsigned int gen5_75 = family == 7 ? 64 : 0;
            const unsigned int expected = 16 * 17 + (model == 1 ? 812 : 684) + 224 +
                                          kPatchHeaderBytes /* depth */ + 4 /* rectangle */ +
                                          kTagBytes + gen4_5 + gen5_75;
            EXPECT_EQ(sp->GetSendStateSize(), expected);
            Buffer buffer(20);
            unsigned char* p = buffer.Start();
            ASSERT_EQ(sp->SendState(p), 1u);
            EXPECT_EQ(static_cast<unsigned int>(p - buffer.Start()), expected);
            EXPECT_TRUE(sp->IsStateClean());
        }
    }
}

// ----- results -----

TEST_F(StateSyncTest, ANullBufferOrACleanContextWritesNothing)
{
    unsigned char* none = nullptr;
    c->SetDirectStateDirty(DIRECT_STATE_DIRTY_DRAWING_RECTANGLE);
    EXPECT_EQ(sp->SyncState(none), 0u);
    EXPECT_EQ(sp->SendState(none), 0u);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(c->IsDirectStateDirty(DIRECT_STATE_DIRTY_DRAWING_RECTANGLE));

    c->SetDirectStateDirtyFlags(0, 0);
    EXPECT_EQ(sp->GetSyncStateSize(), 0u);
    Buffer buffer;
    unsigned char* p = buffer.Start();
    EXPECT_EQ(sp->SyncState(p), 0u);
    EXPECT_EQ(p, buffer.Start());
}

// After a send the last-sent context holds every image as the current context has it (the
// fence's reallocation requests, cleared after the write, excepted).
TEST_F(StateSyncTest, AfterASendTheLastSentContextEqualsTheCurrentOne)
{
    sp->SetVertexBufferInstanceDataStepRate(16, 9);
    c->Hardware.ConstantColor.DW[2] = 0x3F000000u;
    Buffer buffer;
    unsigned char* p = buffer.Start();
    ASSERT_EQ(sp->SendState(p), 1u);
    G4HDL::S3DStateContext lastSent = sp->LastSentSWStateContext()->Hardware;
    lastSent.URBFence.DW[0] &= ~kReallocations;
    const size_t from = offsetof(G4HDL::S3DStateContext, Flush);
    const size_t to = offsetof(G4HDL::S3DStateContext, VertexShaderUnit);
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&c->Hardware);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&lastSent);
    for (size_t i = from; i < to; ++i)
    {
        // The first register load is never written by the state writes.
        if (i >= offsetof(G4HDL::S3DStateContext, LoadRegisterImmediate) &&
            i < offsetof(G4HDL::S3DStateContext, LoadRegisterImmediate) + 12)
        {
            continue;
        }
        ASSERT_EQ(a[i], b[i]) << "byte " << i;
    }
    EXPECT_EQ(c->Hardware.VertexBuffers.Header.DW[0], 0x78080043u);
    EXPECT_EQ(c->Hardware.VertexBuffersPatchHeader.Header.Count, 17u);
}

// A sync whose reservation the command buffer refuses (4: flush first) leaves the buffer as it
// was; after the flush the send writes exactly the bytes its size query gave.
TEST_F(StateSyncTest, AFailedReservationLeadsToASendIntoTheNextBuffer)
{
    CPrivateCommandTransport* transport = h->Context()->CommandTransport();
    ASSERT_NE(transport, nullptr);
    c->Hardware.ConstantColor.DW[1] ^= 1;
    c->SetDirectStateDirty(DIRECT_STATE_DIRTY_CONSTANT_COLOR);
    c->SetDirectStateDirty(DIRECT_STATE_DIRTY_URB_FENCE);
    ASSERT_EQ(sp->ValidateState(), 1u);
    const unsigned int syncSize = sp->GetSyncStateSize();
    ASSERT_GT(syncSize, 8u);

    // Fill the buffer up to 8 bytes short of the sync.
    unsigned char* position = nullptr;
    const unsigned int fill = transport->GetAvailableSpace() - (syncSize - 8);
    ASSERT_EQ(transport->GetSpace(fill, position), 1u);
    std::memset(position, 0x5A, fill);
    ASSERT_EQ(transport->PutSpace(0), 1u);
    unsigned char* commands = h->ghal.CurrentCommands();
    const Bytes before(commands, commands + fill + syncSize);

    unsigned char* reserved = nullptr;
    EXPECT_EQ(transport->GetSpace(syncSize, reserved), 4u);
    EXPECT_EQ(reserved, nullptr);
    EXPECT_EQ(Bytes(commands, commands + fill + syncSize), before);

    ASSERT_EQ(transport->FlushCommandBuffer(g_cInitFlushType, 0), 1u);
    const unsigned int sendSize = sp->GetSendStateSize();
    ASSERT_EQ(transport->GetSpace(sendSize, reserved), 1u);
    unsigned char* start = reserved;
    ASSERT_EQ(sp->SendState(reserved), 1u);
    EXPECT_EQ(static_cast<unsigned int>(reserved - start), sendSize);
    ASSERT_EQ(transport->PutSpace(0), 1u);
    EXPECT_TRUE(sp->IsStateClean());
}

// Switching to a context with the same state: validation drops every compared image, so the
// sync writes only what is never compared.
TEST_F(StateSyncTest, SwitchingToAnEqualContextSendsOnlyTheUncomparedImages)
{
    const unsigned int handle = sp->CreateSWStateContext();
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(sp->SetSWStateContext(handle), 1u);
    c = sp->CurrentSWStateContext();
    // The new context is built like the first, so its images match what the GPU has.
    const Bytes written = Sync();
    ASSERT_FALSE(written.empty());
    // None of the compared images were written: a second look at the flags shows them gone
    // before the sync cleared the rest.
    c->SetDirectStateDirtyFlags(0, ~uint64_t(0));
    ASSERT_EQ(sp->ValidateState(), 1u);
    const uint64_t kept = c->GetDirectStateDirtyFlags(0);
    for (unsigned int flag :
         {36u, 38u, 41u, 0u, 1u, 2u, 3u, 4u, 7u, 8u, 9u, 10u, 11u, 12u, 33u, 30u, 49u, 50u})
    {
        EXPECT_FALSE((kept & Bit(flag)) != 0) << flag;
    }
    for (unsigned int flag : {5u, 6u, 13u, 29u, 32u, 34u, 37u, 39u, 40u, 42u, 43u, 47u, 51u})
    {
        EXPECT_TRUE((kept & Bit(flag)) != 0) << flag;
    }
}
} // namespace
