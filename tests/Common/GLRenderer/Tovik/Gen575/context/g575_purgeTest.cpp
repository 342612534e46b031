// g575_purgeTest.cpp: purge, unpurge and release of texture and buffer-object storage, on both
// roads, through the context's command buffers into the stand-in kernel.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/buffer/g575_bufferobject.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_fence.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_purge.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texturebacking.h"
#include "Platform/Kernel/PatchTokens.h"
#include "support/RoadContextFixture.h"

namespace
{
using PlatformKernel::SubmittedToken;

// Checks how texture and buffer storage is marked volatile, released or taken back, by reading the
// tokens the kernel received and the states the entries return. A purge writes tokens into the
// context's command buffer, gldFlush submits them, and the kernel then drops the uses or holds
// they carry, so useWord is checked on both sides of the flush. One texture record is reused
// throughout: Texture() reclaims its old storage and gives it a fresh object. Tokens() empties the
// list of submitted buffers, so each look covers only what came since the last one.
class PurgeTest : public gfxtest::RoadContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::RoadContextTest::SetUp();
        // The memory must outlive the objects and buffers made over it, so it belongs to the
        // fixture and is never resized during a test.
        m_memory.assign(8192, 0);
        std::memset(&m_texture, 0, sizeof(m_texture));
        // Zeroed memory is not an empty orphan list: the empty list's head points at the sentinel
        // inside the record, so it is set up after the memset.
        g575InitOrphanList(&m_texture);
        // Discards what creating the context submitted, so that the first look at the tokens
        // starts from nothing.
        PlatformKernel::ClearSubmittedBuffers();
    }
    void TearDown() override
    {
        // The discard setting belongs to the kernel, not to this fixture, and would otherwise
        // carry over into later tests.
        PlatformKernel::SetPurgeDiscards(false);
        // Tokens still in the command buffer may carry uses of the texture's object. They are
        // submitted before the record gives the object up.
        gldFlush(m_ctx);
        gldReclaimTexture(m_shared, &m_texture);
        gfxtest::RoadContextTest::TearDown();
    }

    // A kernel object of the kind held by the driver once.
    sIOClientShared* MakeObject(uint32_t kind)
    {
        GfxKernelObjectDescription d;
        std::memset(&d, 0, sizeof(d));
        d.kind = kind;
        d.faces = 1;
        d.levels = 1;
        // For client memory word40 is the size of the memory at clientAddress, here the first half
        // of m_memory. The other kinds ask for 64 bytes.
        d.word40 = kind == kGfxObjectClientMemory ? 4096 : 64;
        d.clientAddress = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_memory.data()));
        sIOClientShared* header = nullptr;
        // The creator's hold passes to the caller, which stores the object in a texture record or
        // an orphan node that then owns that hold.
        EXPECT_EQ(g575CreateKernelObject(m_shared, d, &header, nullptr), 1);
        return header;
    }
    // The texture record with storage of the kind, nothing left to load.
    GLDTextureRec* Texture(uint32_t kind)
    {
        // Lets go of the storage from the previous case first, so a loop can call this repeatedly
        // without leaking objects.
        gldReclaimTexture(m_shared, &m_texture);
        m_texture.kernelObject = MakeObject(kind);
        // A released purge leaves dirty at 3, and gldObjectPurgeable refuses a dirty texture, so
        // each case starts from 0.
        m_texture.dirty = 0;
        return &m_texture;
    }
    // The tokens of one type the kernel took back since the last look, as their payloads.
    std::vector<std::vector<uint32_t>> Tokens(uint8_t type)
    {
        std::vector<std::vector<uint32_t>> found;
        for (const PlatformKernel::SubmittedBuffer& buffer : PlatformKernel::SubmittedBuffers())
        {
            for (const SubmittedToken& token : buffer.tokens)
            {
                if (token.type != type)
                {
                    continue;
                }
                std::vector<uint32_t> words(token.payloadWords);
                // The payload starts one 32-bit word after the token's offset, and payloadWords
                // does not count that first word.
                std::memcpy(words.data(), buffer.bytes.data() + token.offset + 4, 4 * words.size());
                found.push_back(words);
            }
        }
        // This drops tokens of every type, not only the one asked for, so two types from the same
        // flush cannot be read by two calls.
        PlatformKernel::ClearSubmittedBuffers();
        return found;
    }

    std::vector<uint8_t> m_memory;
    GLDTextureRec m_texture;
};

GFXTEST_INSTANTIATE_ROADS(PurgeTest);

TEST_P(PurgeTest, AVolatilePurgeWritesOneTokenWithTheKindsModeAndAUse)
{
    struct Case
    {
        uint32_t kind;
        uint32_t flag;
        uint32_t mode; // 0: no token
    };
    // The flag matters for two kinds only: out-of-line storage goes from mode 17 to 1, and client
    // memory from mode 16 to no token at all. Standard storage uses 17 either way.
    const Case cases[] = {
        {kGfxObjectStandard, 0, 17},     {kGfxObjectStandard, 1, 17},
        {kGfxObjectOutOfLine, 1, 1},     {kGfxObjectOutOfLine, 0, 17},
        {kGfxObjectClientMemory, 0, 16}, {kGfxObjectClientMemory, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " flag " << c.flag);
        GLDTextureRec* texture = Texture(c.kind);
        sIOClientShared* object = texture->kernelObject;
        EXPECT_EQ(m_gld.glrPurgeSysTexture(m_ctx, texture, kG575PurgeVolatile, c.flag),
                  c.mode != 0 ? kG575PurgeVolatile : kG575PurgeRetained);
        // The token in the unsubmitted command buffer holds the object as well, so the word reads
        // 0x20000. When no token is written it stays at the record's 0x10000.
        EXPECT_EQ(object->useWord, c.mode != 0 ? 2 * kGfxObjectHold : kGfxObjectHold);
        gldFlush(m_ctx);
        const std::vector<std::vector<uint32_t>> purges = Tokens(kGfxTokenPurgeTexture);
        ASSERT_EQ(purges.size(), c.mode != 0 ? 1u : 0u);
        if (c.mode != 0)
        {
            // The payload is the object's id followed by the mode.
            EXPECT_EQ(purges[0], (std::vector<uint32_t>{object->id, c.mode}));
        }
        EXPECT_EQ(object->useWord, kGfxObjectHold) << "the kernel dropped the token's use";
        EXPECT_EQ(texture->kernelObject, object);
    }
    // Kinds without purgeable storage, and no storage: retained, nothing written.
    sIOClientShared surface;
    // This header is a local variable that the kernel does not know. That works because the purge
    // turns the kind away before anything is written.
    std::memset(&surface, 0, sizeof(surface));
    surface.kind = kGfxObjectSharedSurface;
    GLDTextureRec other = m_texture;
    other.kernelObject = &surface;
    EXPECT_EQ(m_gld.glrPurgeSysTexture(m_ctx, &other, kG575PurgeVolatile, 0), kG575PurgeRetained);
    other.kernelObject = nullptr;
    EXPECT_EQ(m_gld.glrPurgeSysTexture(m_ctx, &other, kG575PurgeVolatile, 0), kG575PurgeRetained);
    gldFlush(m_ctx);
    EXPECT_TRUE(Tokens(kGfxTokenPurgeTexture).empty());
}

TEST_P(PurgeTest, AReleasedPurgeLetsGoOfTheUnitsTheObjectAndTheOrphans)
{
    GLDTextureRec* texture = Texture(kGfxObjectStandard);
    sIOClientShared* object = texture->kernelObject;
    const uint32_t id = object->id;
    // The extra hold is what makes the purge release the texture units; the second half of this
    // test shows the same call without it.
    object->useWord += kGfxObjectHold; // another hold: a command buffer the kernel has
    m_ctx->hw.dispatch.unitTextures[0] = texture;
    m_ctx->hw.dispatch.unitTextures[3] = texture;
    // One orphaned object, held by the list.
    sIOClientShared* orphaned = MakeObject(kGfxObjectStandard);
    // The node is linked in by hand at the head. link stores the address of the pointer that leads
    // to a node, so for the first node that is the address of orphanHead.
    G575OrphanNode* node =
        static_cast<G575OrphanNode*>(gfxAllocMem(sizeof(G575OrphanNode), __FILE__, __LINE__));
    node->object = orphaned;
    node->next = texture->orphanHead;
    node->link = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&texture->orphanHead));
    // The old head's link must now lead to the new node's next field. The list is empty here, so
    // the old head is the sentinel in the texture record.
    reinterpret_cast<G575OrphanNode*>(static_cast<uintptr_t>(texture->orphanHead))->link =
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&node->next));
    texture->orphanHead = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node));
    const uint32_t orphanId = orphaned->id;
    // Taken after both objects exist: the baseline includes the texture's object and the orphan.
    const size_t live = PlatformKernel::LiveObjects();

    // The record is emptied at once, but the objects live on until the kernel has processed the
    // tokens, which the live count before the flush shows.
    EXPECT_EQ(m_gld.glrPurgeSysTexture(m_ctx, texture, kG575PurgeReleased, 0), kG575PurgeReleased);
    EXPECT_EQ(texture->kernelObject, nullptr);
    EXPECT_EQ(texture->dirty, 3u);
    EXPECT_EQ(m_ctx->hw.dispatch.unitTextures[0], nullptr);
    EXPECT_EQ(m_ctx->hw.dispatch.unitTextures[3], nullptr);
    EXPECT_EQ(texture->orphanHead,
              static_cast<uint64_t>(reinterpret_cast<uintptr_t>(texture->orphanSentinel)));
    EXPECT_EQ(PlatformKernel::LiveObjects(), live) << "nothing released before the GPU ran";
    gldFlush(m_ctx);
    const std::vector<std::vector<uint32_t>> releases = Tokens(kGfxTokenReleaseTexture);
    // The order is fixed: the bound units first, then the texture's object, then its orphans.
    ASSERT_EQ(releases.size(), 4u);
    // A unit release carries 0xFFFFFFFF in place of an object id, with the unit's number second;
    // units 0 and 3 were bound.
    EXPECT_EQ(releases[0], (std::vector<uint32_t>{0xFFFFFFFFu, 0}));
    EXPECT_EQ(releases[1], (std::vector<uint32_t>{0xFFFFFFFFu, 3}));
    EXPECT_EQ(releases[2], (std::vector<uint32_t>{id, 0}));
    EXPECT_EQ(releases[3], (std::vector<uint32_t>{orphanId, 0}));
    // The kernel took the driver's holds over and dropped them: the orphan is gone, the object
    // lives on the other hold only.
    EXPECT_EQ(PlatformKernel::LiveObjects(), live - 1);
    EXPECT_EQ(object->useWord, kGfxObjectHold);
    sIOClientShared* other = object;
    // Drops the extra hold added above. It is the last one, so the object goes and the count falls
    // to two below the baseline.
    EXPECT_EQ(g575DropKernelObjectHold(m_shared, other), 0);
    EXPECT_EQ(PlatformKernel::LiveObjects(), live - 2);

    // Held only by the record: the units are not released.
    texture = Texture(kGfxObjectOutOfLine);
    m_ctx->hw.dispatch.unitTextures[1] = texture;
    EXPECT_EQ(m_gld.glrPurgeSysTexture(m_ctx, texture, kG575PurgeReleased, 0), kG575PurgeReleased);
    gldFlush(m_ctx);
    // The one token is for the object itself; unit 1 gets none and stays bound.
    EXPECT_EQ(Tokens(kGfxTokenReleaseTexture).size(), 1u);
    EXPECT_EQ(m_ctx->hw.dispatch.unitTextures[1], texture);
    // The purge left the unit pointing at the fixture's record, so the test unbinds it itself.
    m_ctx->hw.dispatch.unitTextures[1] = nullptr;
    EXPECT_EQ(PlatformKernel::LiveObjects(), live - 2);
}

TEST_P(PurgeTest, UnpurgeReadsTheStatusTheKernelLeft)
{
    // A standard texture purged while the kernel discards contents: undefined, load again.
    PlatformKernel::SetPurgeDiscards(true);
    GLDTextureRec* texture = Texture(kGfxObjectStandard);
    // The test does not flush after this purge. The kernel can only have discarded the contents by
    // the next check if the unpurge submits the buffer itself.
    ASSERT_EQ(m_gld.glrPurgeSysTexture(m_ctx, texture, kG575PurgeVolatile, 0), kG575PurgeVolatile);
    EXPECT_EQ(m_gld.glrUnpurgeSysTexture(m_ctx, texture, kG575PurgeRetained), kG575PurgeUndefined);
    EXPECT_EQ(texture->dirty & 3u, 3u);
    EXPECT_EQ(texture->kernelObject->purgeStatus & kGfxPurgeStatusDiscarded,
              kGfxPurgeStatusDiscarded);
    EXPECT_EQ(Tokens(kGfxTokenUnpurgeTexture).size(), 1u) << "submitted before the status is read";
    EXPECT_EQ(texture->kernelObject->useWord, kGfxObjectHold);
    // From here the status comes from the table alone and not from what the kernel does on a
    // purge.
    PlatformKernel::SetPurgeDiscards(false);

    struct Case
    {
        uint32_t kind;
        uint8_t status;
        uint32_t option;
        uint32_t state;
        uint8_t dirty;
    };
    // A discarded or undefined status gives undefined even when retained contents are asked for,
    // and the volatile option gives undefined even with status 0. Only standard storage with the
    // volatile option is marked for loading again here, with dirty 3.
    const Case cases[] = {
        {kGfxObjectStandard, kGfxPurgeStatusUndefined, kG575PurgeRetained, kG575PurgeUndefined, 0},
        {kGfxObjectStandard, 0, kG575PurgeRetained, kG575PurgeRetained, 0},
        {kGfxObjectStandard, 0, kG575PurgeVolatile, kG575PurgeUndefined, 3},
        {kGfxObjectOutOfLine, kGfxPurgeStatusDiscarded, kG575PurgeRetained, kG575PurgeUndefined, 0},
        {kGfxObjectClientMemory, 0, kG575PurgeRetained, kG575PurgeRetained, 0},
        {kGfxObjectOutOfLine, 0, kG575PurgeVolatile, kG575PurgeUndefined, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "kind " << c.kind << " status " << int{c.status} << " option " << c.option);
        texture = Texture(c.kind);
        // Written straight into the object's header, where the unpurge reads it, so no purge is
        // needed to reach each state.
        texture->kernelObject->purgeStatus = c.status;
        EXPECT_EQ(m_gld.glrUnpurgeSysTexture(m_ctx, texture, c.option), c.state);
        EXPECT_EQ(texture->dirty, c.dirty);
        gldFlush(m_ctx);
        // One token with just the object's id is written in each case, even when the contents turn
        // out to be retained.
        EXPECT_EQ(Tokens(kGfxTokenUnpurgeTexture),
                  (std::vector<std::vector<uint32_t>>{{texture->kernelObject->id}}));
        EXPECT_EQ(texture->kernelObject->useWord, kGfxObjectHold);
    }
}

TEST_P(PurgeTest, TheObjectEntriesChooseByKindAndRecord)
{
    // Textures: dirty ones are retained, ones without storage released or reloaded.
    GLDTextureRec bare = m_texture;
    bare.kernelObject = nullptr;
    bare.dirty = 1;
    // Neither 0 nor 1, so the check below proves that the call wrote its answer.
    uint32_t reload = 7;
    EXPECT_EQ(m_gld.gldObjectPurgeable(m_ctx, kGLDObjectTexture, &bare, kG575PurgeVolatile, 0),
              kG575PurgeRetained);
    // Dirty outranks missing storage: the same bare record is retained at dirty 1 and released at
    // dirty 0.
    bare.dirty = 0;
    EXPECT_EQ(m_gld.gldObjectPurgeable(m_ctx, kGLDObjectTexture, &bare, kG575PurgeVolatile, 0),
              kG575PurgeReleased);
    EXPECT_EQ(
        m_gld.gldObjectUnpurgeable(m_ctx, kGLDObjectTexture, &bare, kG575PurgeRetained, &reload),
        kG575PurgeUndefined);
    EXPECT_EQ(reload, 1u);
    GLDTextureRec* texture = Texture(kGfxObjectStandard);
    // A value without the two low bits shows that the purge entry refuses any nonzero dirty, not
    // only the 3 that a released purge sets.
    texture->dirty = 4;
    texture->kernelObject->purgeStatus = kGfxPurgeStatusUndefined;
    EXPECT_EQ(m_gld.gldObjectPurgeable(m_ctx, kGLDObjectTexture, texture, kG575PurgeVolatile, 0),
              kG575PurgeRetained);
    reload = 0;
    EXPECT_EQ(
        m_gld.gldObjectUnpurgeable(m_ctx, kGLDObjectTexture, texture, kG575PurgeRetained, &reload),
        kG575PurgeUndefined);
    EXPECT_EQ(reload, 1u);
    // The unpurge consumed the status. Without this reset the next round trip on the same object
    // would report undefined again.
    EXPECT_EQ(texture->kernelObject->purgeStatus, 0u);
    texture->dirty = 0;
    EXPECT_EQ(m_gld.gldObjectPurgeable(m_ctx, kGLDObjectTexture, texture, kG575PurgeVolatile, 0),
              kG575PurgeVolatile);
    EXPECT_EQ(
        m_gld.gldObjectUnpurgeable(m_ctx, kGLDObjectTexture, texture, kG575PurgeRetained, &reload),
        kG575PurgeRetained);
    EXPECT_EQ(reload, 0u);

    // Buffer objects: the host's record and flags decide; their hooks keep the contents.
    uint32_t hostRecord = 0;
    uint32_t flags = 0;
    GLDBufferRec* buffer = nullptr;
    ASSERT_EQ(m_gld.gldCreateBuffer(m_shared, &buffer,
                                    static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&hostRecord)),
                                    &flags),
              0);
    EXPECT_EQ(m_gld.gldObjectPurgeable(m_ctx, kGLDObjectBuffer, buffer, kG575PurgeVolatile, 0),
              kG575PurgeReleased);
    // A nonzero host record makes the purge answer retained, both here without a plug-in and
    // further down with one.
    hostRecord = 1;
    EXPECT_EQ(m_gld.gldObjectPurgeable(m_ctx, kGLDObjectBuffer, buffer, kG575PurgeVolatile, 0),
              kG575PurgeRetained);
    flags = 0x4;
    reload = 0;
    EXPECT_EQ(
        m_gld.gldObjectUnpurgeable(m_ctx, kGLDObjectBuffer, buffer, kG575PurgeRetained, &reload),
        kG575PurgeUndefined)
        << "no plug-in";
    EXPECT_EQ(reload, 1u);
    // Gives the buffer a plug-in with a kernel object over m_memory, which the status checks below
    // need.
    ASSERT_EQ(m_gld.glrGetKernelVertexObjectAGPRef(m_shared, buffer, m_memory.data(),
                                                   m_memory.data(), 4096),
              1);
    buffer->plugin->object->purgeStatus = kGfxPurgeStatusDiscarded;
    EXPECT_EQ(m_gld.gldObjectPurgeable(m_ctx, kGLDObjectBuffer, buffer, kG575PurgeVolatile, 0),
              kG575PurgeRetained);
    hostRecord = 0;
    // With the host record back at 0 and flag 0x4 still set, the discarded status decides the
    // answer. The unpurge that follows reports the same and resets the status to 0.
    EXPECT_EQ(m_gld.gldObjectPurgeable(m_ctx, kGLDObjectBuffer, buffer, kG575PurgeVolatile, 0),
              kG575PurgeUndefined);
    EXPECT_EQ(
        m_gld.gldObjectUnpurgeable(m_ctx, kGLDObjectBuffer, buffer, kG575PurgeRetained, &reload),
        kG575PurgeUndefined);
    EXPECT_EQ(buffer->plugin->object->purgeStatus, 0u);
    // With the flag cleared and the status at 0, both directions report retained and no reload is
    // asked for.
    flags = 0;
    EXPECT_EQ(m_gld.gldObjectPurgeable(m_ctx, kGLDObjectBuffer, buffer, kG575PurgeVolatile, 0),
              kG575PurgeRetained);
    EXPECT_EQ(
        m_gld.gldObjectUnpurgeable(m_ctx, kGLDObjectBuffer, buffer, kG575PurgeRetained, &reload),
        kG575PurgeRetained);
    EXPECT_EQ(reload, 0u);
    // Other kinds.
    EXPECT_EQ(m_gld.gldObjectPurgeable(m_ctx, 2, buffer, kG575PurgeVolatile, 0),
              kG575PurgeRetained);
    EXPECT_EQ(m_gld.gldObjectUnpurgeable(m_ctx, 0, buffer, kG575PurgeRetained, &reload),
              kG575PurgeRetained);
    EXPECT_EQ(glrPurgeSysBufferObject(), 0x8A1Bu);
    EXPECT_EQ(glrUnpurgeSysBufferObject(), 0x8A1Bu);
    EXPECT_EQ(gldSyncTexture(), 0);

    // The flush entry: a held object flushes the context, by mode; other kinds are refused.
    GLDFenceRec* fence = nullptr;
    ASSERT_EQ(m_gld.gldCreateFence(m_ctx, &fence), 0);
    gldFlush(m_ctx);
    // Earlier work has just been flushed; clearing the list makes the counts below start at 0.
    PlatformKernel::ClearSubmittedBuffers();
    // Puts work into the command buffer, so a count of 0 afterwards means the flush was skipped
    // and not that there was nothing to submit.
    glrSetFence(m_ctx, fence);
    EXPECT_EQ(m_gld.gldFlushObject(m_ctx, kGLDObjectBuffer, 0, buffer), 0);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 0u) << "only the plug-in holds it";
    // Imitates a command buffer that still uses the object. One hold is the plug-in's own;
    // anything beyond it makes the entry flush.
    buffer->plugin->object->useWord += kGfxObjectHold;
    EXPECT_EQ(m_gld.gldFlushObject(m_ctx, kGLDObjectBuffer, 1, buffer), 0);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 1u);
    // Takes the imitated hold back, otherwise destroying the buffer would leave the object alive.
    buffer->plugin->object->useWord -= kGfxObjectHold;
    texture->kernelObject->useWord += kGfxObjectHold;
    // The last flush emptied the command buffer, so new work is needed. Mode 0 leaves it pending
    // and the mode 1 call after it submits it, raising the count from 1 to 2.
    glrSetFence(m_ctx, fence);
    EXPECT_EQ(m_gld.gldFlushObject(m_ctx, kGLDObjectTexture, 0, texture), 0);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 1u) << "mode 0 leaves standard storage";
    EXPECT_EQ(m_gld.gldFlushObject(m_ctx, kGLDObjectTexture, 1, texture), 0);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 2u);
    texture->kernelObject->useWord -= kGfxObjectHold;
    // A texture without storage is accepted and returns 0, whereas a fence is an unsupported kind
    // for this entry.
    EXPECT_EQ(m_gld.gldFlushObject(m_ctx, kGLDObjectTexture, 1, &bare), 0);
    EXPECT_EQ(m_gld.gldFlushObject(m_ctx, kGLDObjectFence, 1, fence), kGLDErrorUnsupported);
    // Fence and buffer are destroyed here because TearDown reclaims only the fixture's texture
    // before the base class takes the context down.
    EXPECT_EQ(m_gld.gldDestroyFence(m_ctx, fence), 0);
    EXPECT_EQ(m_gld.gldDestroyBuffer(m_shared, buffer), 0);
}
} // namespace
