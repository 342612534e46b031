// g575_textureTest.cpp: texture records and the texture entries of the host: creation,
// modification, destruction and residency, vertex array records, the size estimate and the
// level queries.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/AllocFailure.h"
#include "support/TextureFixture.h"

namespace
{
using gfxtest::TextureTest;

// Covers the state that later entries start from. A new texture borrows the host's record and owns
// neither a host record nor a kernel object, and both low dirty bits are set so that its first use
// treats everything as changed.
TEST_F(TextureTest, CreateGivesAnEmptyRecordOverTheHostRecord)
{
    PlatformHost::HostTexture host;
    GLDTextureRec* texture = MakeTexture(host);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->host, host.Record());
    EXPECT_EQ(texture->ownedHost, nullptr);
    EXPECT_EQ(texture->kernelObject, nullptr);
    EXPECT_EQ(texture->mappedHeader, 0u);
    EXPECT_EQ(texture->description.kind, 8u);
    EXPECT_EQ(texture->description.word40, 0u);
    EXPECT_EQ(texture->description.word44, 0u);
    EXPECT_EQ(texture->dirty, 3);
    EXPECT_EQ(texture->dataType, 0);
    for (uint16_t mask : texture->dirtyLevels)
    {
        EXPECT_EQ(mask, 0);
    }
    // An empty orphan list: the head points at the sentinel, which ends the list and links
    // back to the head.
    EXPECT_EQ(texture->orphanHead, Address(texture->orphanSentinel));
    EXPECT_EQ(texture->orphanSentinel[0], 0u);
    EXPECT_EQ(texture->orphanSentinel[1], Address(&texture->orphanHead));
    EXPECT_EQ(gldIsTextureResident(m_shared, texture), 0);
    EXPECT_EQ(gldDestroyTexture(m_shared, texture), 0);
    // The log still being empty shows that creating, querying and destroying a texture without
    // storage makes no kernel call.
    EXPECT_EQ(PlatformKernel::LogSize(), 0u);
}

// Runs each create entry with successive allocations failing. The contract is a no-memory result
// together with a nulled out pointer, so a caller never sees a half-built record.
TEST_F(TextureTest, CreateAndVertexArraysReportAllocationFailure)
{
    PlatformHost::HostTexture host;
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            // The out pointer starts as a non-null dummy, so finding null after a failure proves
            // that the entry wrote it rather than left it alone.
            GLDTextureRec* texture = reinterpret_cast<GLDTextureRec*>(0x8);
            p.Arm();
            const int32_t result = gldCreateTexture(m_shared, &texture, host.Record());
            // Disarm tells whether the armed failure was actually hit. When it was not, the create
            // must have succeeded and the record has to be destroyed here.
            if (p.Disarm())
            {
                EXPECT_EQ(result, kGLDErrorNoMemory);
                EXPECT_EQ(texture, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 0);
                gldDestroyTexture(m_shared, texture);
            }
        });
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            GLDVertexArrayRec* array = reinterpret_cast<GLDVertexArrayRec*>(0x8);
            p.Arm();
            // The first value fills all 64 bits with distinct bytes, so a truncated or swapped
            // half would show in the comparison below.
            const int32_t result = gldCreateVertexArray(m_shared, &array, 0x1122334455667788, 9);
            if (p.Disarm())
            {
                EXPECT_EQ(result, kGLDErrorNoMemory);
                EXPECT_EQ(array, nullptr);
            }
            else
            {
                // A fatal assertion is needed because the next lines read through the pointer.
                // Inside the lambda it ends just this pass.
                ASSERT_EQ(result, 0);
                EXPECT_EQ(array->a, 0x1122334455667788u);
                EXPECT_EQ(array->b, 9u);
                EXPECT_EQ(gldDestroyVertexArray(m_shared, array), 0);
            }
        });
}

// The third argument holds change bits and the last two a face and a level. Bit 2 marks the level
// as changed, bit 0 resets the data type, and the low byte is ORed into the dirty flags.
TEST_F(TextureTest, ModifyMarksFlagsAndLevels)
{
    PlatformHost::HostTexture host;
    GLDTextureRec* texture = MakeTexture(host);
    // Clears the 3 left by creation, so the flags seen below come from the modify calls alone.
    texture->dirty = 0;
    texture->dataType = 4;
    EXPECT_EQ(gldModifyTexture(m_shared, texture, 0x184, 2, 5), 0);
    // 0x184 loses its ninth bit and becomes 0x84, which contains bit 2, so face 2 also gets level
    // 5 marked as 0x20.
    EXPECT_EQ(texture->dirty, 0x84) << "only the low byte is taken";
    EXPECT_EQ(texture->dirtyLevels[2], 1 << 5);
    EXPECT_EQ(texture->dataType, 4) << "bit 0 clear: the data type stays";
    gldModifyTexture(m_shared, texture, 0x04, 2, 0);
    gldModifyTexture(m_shared, texture, 0x80, 3, 1); // no level marked without bit 2
    // Marks accumulate: level 5 gave 0x20 and level 0 adds 0x01, making 0x21.
    EXPECT_EQ(texture->dirtyLevels[2], (1 << 5) | 1);
    EXPECT_EQ(texture->dirtyLevels[3], 0);
    // A face or level outside the masks marks nothing.
    gldModifyTexture(m_shared, texture, 0x04, 6, 1);
    // A mask has 16 bits, so 15 is the last level it can record, and the six masks end at face 5.
    // Larger values must be rejected before they are used as an index or a shift count.
    gldModifyTexture(m_shared, texture, 0x04, 0, 16);
    gldModifyTexture(m_shared, texture, 0x04, 0xFFFFFFFF, 0xFFFFFFFF);
    // Face 2 is left out because it legitimately holds 0x21 from the calls above.
    for (uint32_t face : {0u, 1u, 3u, 4u, 5u})
    {
        EXPECT_EQ(texture->dirtyLevels[face], 0) << face;
    }
    gldModifyTexture(m_shared, texture, 0x01, 0, 0);
    EXPECT_EQ(texture->dataType, 0);
    // The flags are the union of all the calls: 0x84, 0x04, 0x80 and 0x01 give 0x85.
    EXPECT_EQ(texture->dirty, 0x85);
    gldDestroyTexture(m_shared, texture);
}

// Bit 0 makes modify drop the texture's kernel object when its kind is 6 or 9. An object of kind 8
// stays attached and resident until the texture is destroyed.
TEST_F(TextureTest, ModifyLetsGoOfClientMemoryOnly)
{
    struct Case
    {
        uint32_t kind;
        bool released;
    };
    for (const Case c : {Case{6, true}, Case{9, true}, Case{8, false}})
    {
        SCOPED_TRACE(c.kind);
        PlatformHost::HostTexture host;
        GLDTextureRec* texture = MakeTexture(host);
        texture->kernelObject = MakeObject(c.kind);
        // The id is copied first because the object may no longer exist after the modify, and the
        // lookup below still needs it.
        const uint32_t id = texture->kernelObject->id;
        // Setup calls are removed from the log so that the release count covers the modify calls
        // alone.
        PlatformKernel::ClearLog();
        gldModifyTexture(m_shared, texture, 0x02, 0, 0);
        EXPECT_NE(texture->kernelObject, nullptr) << "bit 0 clear: nothing is let go of";
        gldModifyTexture(m_shared, texture, 0x01, 0, 0);
        EXPECT_EQ(texture->kernelObject == nullptr, c.released);
        EXPECT_EQ(Calls(kGfxShareMethodReleaseObject), c.released ? 1u : 0u);
        PlatformKernel::ObjectInfo info;
        EXPECT_EQ(PlatformKernel::FindObject(id, info), !c.released);
        EXPECT_EQ(gldIsTextureResident(m_shared, texture), c.released ? 0 : 1);
        gldDestroyTexture(m_shared, texture);
        // Both paths must end with no live object: kinds 6 and 9 went at the modify, kind 8 goes
        // at the destroy.
        EXPECT_EQ(PlatformKernel::LiveObjects(), 0u);
    }
}

// Detaching an object gives up one hold. The kernel release has to wait for the last hold,
// otherwise a remaining user would be left with a dead object.
TEST_F(TextureTest, ModifyWithAnotherHoldOnlyDropsItsOwn)
{
    PlatformHost::HostTexture host;
    GLDTextureRec* texture = MakeTexture(host);
    sIOClientShared* object = MakeObject(6);
    texture->kernelObject = object;
    g575AtomicAdd32(&object->useWord, kGfxObjectHold); // a token still names it
    PlatformKernel::ClearLog();
    gldModifyTexture(m_shared, texture, 0x01, 0, 0);
    EXPECT_EQ(texture->kernelObject, nullptr);
    // Two holds were present before the modify, the texture's and the one added above, so exactly
    // one must remain.
    EXPECT_EQ(object->useWord, kGfxObjectHold);
    EXPECT_EQ(Calls(kGfxShareMethodReleaseObject), 0u);
    // Gives up the second hold, which the test itself added; the texture no longer refers to the
    // object.
    EXPECT_EQ(g575DropKernelObjectHold(m_shared, object), 0);
    gldDestroyTexture(m_shared, texture);
}

TEST_F(TextureTest, ModifyAndDestroyGiveTheirResultWhenTheKernelRefuses)
{
    // The two kinds put the release in different entries: kind 6 is released by the modify, kind 8
    // by the destroy. Both entries therefore meet a refused release and must still return 0.
    for (uint32_t kind : {6u, 8u})
    {
        gfxtest::ForEachKernelFailure(
            [&](gfxtest::KernelFailurePoint& p)
            {
                PlatformHost::HostTexture host;
                GLDTextureRec* texture = MakeTexture(host);
                texture->kernelObject = MakeObject(kind);
                const uint32_t id = texture->kernelObject->id;
                p.Arm();
                EXPECT_EQ(gldModifyTexture(m_shared, texture, 0x01, 0, 0), 0);
                EXPECT_EQ(gldDestroyTexture(m_shared, texture), 0);
                if (p.Disarm())
                {
                    // The refused release leaves the kernel's object; the driver holds
                    // nothing more and the kernel's own release takes it.
                    const uint64_t scalar = id;
                    // The kernel method is called directly with the saved id, since the texture
                    // and its reference to the object are already gone.
                    EXPECT_EQ(gfxKernelCallMethod(m_shared->connection,
                                                  kGfxShareMethodReleaseObject, &scalar, 1, nullptr,
                                                  0, nullptr, nullptr, nullptr, nullptr),
                              0);
                }
            });
    }
}

// Reclaim takes away all storage of a texture, the current object and the orphan list alike, while
// the texture record itself stays usable.
TEST_F(TextureTest, ReclaimWaitsDropsTheHoldAndEveryOrphan)
{
    PlatformHost::HostTexture host;
    GLDTextureRec* texture = MakeTexture(host);
    // An out-of-line object whose staging copy the GPU still reads: reclaim waits for it.
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kService, true));
    texture->kernelObject = MakeObject(9);
    texture->mappedHeader = 0x1000;
    // The timestamp is issued after completion is held back, so it is still outstanding when
    // reclaim runs and the wait is really needed.
    texture->kernelObject->stagingTimestamp = PlatformKernel::IssueTimestamp(kService);
    // Two orphaned objects ahead of the sentinel.
    for (int i = 0; i < 2; ++i)
    {
        G575OrphanNode* node =
            static_cast<G575OrphanNode*>(gfxAllocMem(sizeof(G575OrphanNode), __FILE__, __LINE__));
        // Inserts at the front of the list. The old head must be read and relinked before
        // orphanHead is overwritten.
        node->next = texture->orphanHead;
        node->link = Address(&texture->orphanHead);
        // link stores the address of whichever field points at a node. On the first pass the old
        // head is the sentinel, whose second word lies where link does, so the cast updates
        // orphanSentinel[1]. After two passes the order is second node, first node, sentinel.
        reinterpret_cast<G575OrphanNode*>(texture->orphanHead)->link = Address(&node->next);
        node->object = MakeObject(8);
        texture->orphanHead = Address(node);
    }
    texture->dirty = 0;
    PlatformKernel::ClearLog();
    gldReclaimTexture(m_shared, texture);
    EXPECT_EQ(Calls(kGfxShareMethodWaitObject), 1u);
    // Three releases are the attached object plus two orphans. The single wait belongs to the
    // attached object, the one given a staging timestamp.
    EXPECT_EQ(Calls(kGfxShareMethodReleaseObject), 3u);
    EXPECT_EQ(PlatformKernel::LiveObjects(), 0u);
    EXPECT_EQ(texture->kernelObject, nullptr);
    EXPECT_EQ(texture->mappedHeader, 0u);
    EXPECT_EQ(texture->orphanHead, Address(texture->orphanSentinel));
    EXPECT_EQ(texture->orphanSentinel[1], Address(&texture->orphanHead));
    EXPECT_EQ(texture->dirty, 3);
    PlatformKernel::HoldCompletion(kService, false);

    // Without storage only the dirty flags change.
    texture->dirty = 0x80;
    PlatformKernel::ClearLog();
    gldReclaimTexture(m_shared, texture);
    // The flags are assigned, not ORed: starting from 0x80, an OR would have left 0x83.
    EXPECT_EQ(texture->dirty, 3);
    EXPECT_EQ(PlatformKernel::LogSize(), 0u);
    gldDestroyTexture(m_shared, texture);
}

// Reclaim and destroy of a texture whose out-of-line object the GPU still reads and with an
// orphan, under each kernel call failing (the wait, then each release), and the whole life of
// a texture under each allocation failing: the entries give their results and leave nothing.
TEST_F(TextureTest, ReclaimAndDestroyLeaveNothingOnAnyFailure)
{
    gfxtest::ForEachKernelFailure(
        [&](gfxtest::KernelFailurePoint& p)
        {
            // Remembers which objects existed before this pass, so that the cleanup at the end
            // touches just the ones the pass left behind.
            const std::vector<uint32_t> before = PlatformKernel::ObjectIds();
            PlatformHost::HostTexture host;
            GLDTextureRec* texture = MakeTexture(host);
            ASSERT_TRUE(PlatformKernel::HoldCompletion(kService, true));
            texture->kernelObject = MakeObject(9);
            texture->kernelObject->stagingTimestamp = PlatformKernel::IssueTimestamp(kService);
            G575OrphanNode* node = static_cast<G575OrphanNode*>(
                gfxAllocMem(sizeof(G575OrphanNode), __FILE__, __LINE__));
            node->next = texture->orphanHead;
            node->link = Address(&texture->orphanHead);
            // The list is empty here, so the old head is known to be the sentinel and its back
            // link can be written directly.
            texture->orphanSentinel[1] = Address(&node->next);
            node->object = MakeObject(8);
            texture->orphanHead = Address(node);
            // Arming comes after the setup, so the injected failure hits reclaim or destroy and
            // not the creation of the objects.
            p.Arm();
            gldReclaimTexture(m_shared, texture);
            // These expectations do not depend on which call failed: even a refused wait or
            // release leaves the texture detached and its list empty.
            EXPECT_EQ(texture->kernelObject, nullptr);
            EXPECT_EQ(texture->orphanHead, Address(texture->orphanSentinel));
            EXPECT_EQ(texture->dirty, 3);
            EXPECT_EQ(gldDestroyTexture(m_shared, texture), 0);
            // Failure injection must end before the cleanup, whose own release calls would
            // otherwise be candidates for it.
            p.Disarm();
            PlatformKernel::HoldCompletion(kService, false);
            for (uint32_t id : PlatformKernel::ObjectIds())
            {
                if (std::find(before.begin(), before.end(), id) == before.end())
                {
                    const uint64_t scalar = id; // a refused release: the kernel's own
                    gfxKernelCallMethod(m_shared->connection, kGfxShareMethodReleaseObject, &scalar,
                                        1, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
                }
            }
        });
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            PlatformHost::HostTexture host;
            host.Format(0x8058, 0x80E1, 0x8367).Chain(8, 8);
            p.Arm();
            GLDTextureRec* texture = nullptr;
            // Creation is called directly instead of through the fixture helper because it runs
            // armed and is itself allowed to fail.
            const int32_t created = gldCreateTexture(m_shared, &texture, host.Record());
            if (texture == nullptr)
            {
                EXPECT_EQ(created, kGLDErrorNoMemory);
                return;
            }
            // Once creation has succeeded, the expected results are the same whether or not a
            // later allocation fails.
            EXPECT_EQ(glrGetKernelTextureOrphanStandard(m_shared, texture, 64, 4096, 64, 4, 64), 1);
            // 0x05 joins bit 0 and bit 2, so the data type is reset and level 0 of face 0 is
            // marked in one call.
            EXPECT_EQ(gldModifyTexture(m_shared, texture, 0x05, 0, 0), 0);
            int32_t value = 0;
            EXPECT_EQ(gldGetTextureLevelInfo(m_ctx.get(), texture, 0, 0, 0x805C, &value), 0);
            EXPECT_EQ(value, 8);
            EXPECT_EQ(gldDestroyTexture(m_shared, texture), 0);
            p.Disarm();
        });
}

// The estimate is the texel count of the sampled levels times bytes per texel times faces. Filters
// 0x2600 and 0x2601 count the base level alone, while the mipmapped ones count the chain, each
// dimension halving down to 1.
TEST_F(TextureTest, SizeCountsTheLevelsTheFilterSamples)
{
    struct Case
    {
        const char* what;
        uint32_t faces;
        uint16_t target, minFilter, width, height, depth;
        // Width and height include the border, which is taken off both sides: 10 x 6 with a border
        // of 1 counts as 8 x 4, or 128 bytes.
        uint8_t border;
        uint64_t expected;
    };
    // RGBA8 textures: 4 bytes per texel.
    const Case cases[] = {
        {"linear: one level", 1, kGLDTarget2D, 0x2601, 8, 8, 1, 0, 8 * 8 * 4},
        {"nearest: one level", 1, kGLDTarget2D, 0x2600, 8, 8, 1, 0, 8 * 8 * 4},
        {"4 x 1 mipmapped", 1, kGLDTarget2D, 0x2700, 4, 1, 1, 0, (4 + 2 + 1) * 4},
        {"cube of 2 x 2", 6, kGLDTarget2D, 0x2703, 2, 2, 1, 0, (4 + 1) * 6 * 4},
        {"1D: rows are not halved", 1, kGLDTarget1D, 0x2700, 4, 1, 1, 0, (4 + 2 + 1) * 4},
        {"3D of 4 x 2 x 2", 1, kGLDTarget3D, 0x2700, 4, 2, 2, 0, (16 + 2 + 1) * 4},
        {"border removed", 1, kGLDTarget2D, 0x2601, 10, 6, 1, 1, 8 * 4 * 4},
        {"at most 14 levels", 1, kGLDTarget1D, 0x2700, 0xFFFF, 1, 1, 0,
         (0xFFFFull + 0x7FFF + 0x3FFF + 0x1FFF + 0xFFF + 0x7FF + 0x3FF + 0x1FF + 0xFF + 0x7F +
          0x3F + 0x1F + 0xF + 0x7) *
             4},
    };
    for (const Case& c : cases)
    {
        PlatformHost::HostTexture host(c.faces, c.target);
        host.Format(0x8058, 0x80E1, 0x8367).Chain(c.width, c.height, c.depth);
        host.Record()->sizeMinFilter = c.minFilter;
        host.Level(0, 0).border = c.border;
        GLDTextureRec* texture = MakeTexture(host);
        // For the 4 x 2 x 2 volume the levels hold 16, 2 and 1 texels, 76 bytes in all. The 0xFFFF
        // case would need 16 levels to reach 1, but the sum stops at the fourteenth, 7 texels
        // wide.
        EXPECT_EQ(glrTextureSize(m_ctx.get(), texture), c.expected) << c.what;
        gldDestroyTexture(m_shared, texture);
    }
    // No data type: 0.
    PlatformHost::HostTexture host;
    // The levels have sizes but Format is never called, so the 0 below comes from the missing type
    // and not from missing images.
    host.Chain(8, 8);
    GLDTextureRec* texture = MakeTexture(host);
    EXPECT_EQ(glrTextureSize(m_ctx.get(), texture), 0u);
    gldDestroyTexture(m_shared, texture);
}

// Compressed sizes count whole 4 x 4 blocks, rounded up: 5 x 3 needs 2 x 1 blocks of 8 bytes, 16
// in all. Plain types report a compressed size of 0.
TEST_F(TextureTest, LevelInfoOfCompressedAndPlainTypes)
{
    struct Case
    {
        uint16_t internal;
        uint16_t width, height;
        // The level halves the base size with a floor of 1, so 9 x 9 at level 1 is 4 x 4, one
        // block. A level far past the chain, such as 99, must still give one block.
        uint32_t level;
        uint32_t bits[8];
        uint32_t compressedSize;
        // The reported format can differ from the one asked for: 0x190A is answered as 0x8045 and
        // 0x8C4C as 0x8C4D.
        uint16_t sized;
        uint8_t compressed;
    };
    const Case cases[] = {
        {0x83F1, 5, 3, 0, {5, 6, 5, 1, 0, 0, 0, 0}, 2 * 1 * 8, 0x83F1, 1},
        {0x83F1, 4, 4, 3, {5, 6, 5, 1, 0, 0, 0, 0}, 8, 0x83F1, 1},
        {0x83F3, 9, 9, 1, {5, 6, 5, 8, 0, 0, 0, 0}, 1 * 1 * 16, 0x83F3, 1},
        {0x83F3, 9, 9, 99, {5, 6, 5, 8, 0, 0, 0, 0}, 16, 0x83F3, 1},
        {0x8C4C, 16, 8, 0, {5, 6, 5, 1, 0, 0, 0, 0}, 4 * 2 * 8, 0x8C4D, 1},
        {0x8C4E, 16, 8, 1, {5, 6, 5, 4, 0, 0, 0, 0}, 2 * 1 * 16, 0x8C4E, 1},
        {0x88F0, 4, 4, 0, {0, 0, 0, 0, 0, 0, 24, 8}, 0, 0x88F0, 0},
        {0x190A, 4, 4, 0, {0, 0, 0, 8, 8, 0, 0, 0}, 0, 0x8045, 0},
        {0x881A, 4, 4, 0, {16, 16, 16, 16, 0, 0, 0, 0}, 0, 0x881A, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.internal);
        PlatformHost::HostTexture host;
        host.Format(c.internal, 0, 0).Chain(c.width, c.height);
        GLDTextureRec* texture = MakeTexture(host);
        G575TextureLevelInfo info;
        // The filler pattern exposes any checked field that the function forgets to write.
        std::memset(&info, 0xAB, sizeof(info));
        glrGetTextureLevelInfo(m_ctx.get(), texture, 5, c.level, &info);
        for (uint32_t w = 0; w < 8; ++w)
        {
            EXPECT_EQ(info.words[w], c.bits[w]) << w;
        }
        EXPECT_EQ(info.words[8], 0u);
        EXPECT_EQ(info.words[9], 0u);
        EXPECT_EQ(info.words[10], c.compressedSize);
        EXPECT_EQ(info.sizedFormat, c.sized);
        EXPECT_EQ(info.compressed, c.compressed);
        EXPECT_EQ(info.byte47, 0);
        gldDestroyTexture(m_shared, texture);
    }
    // No data type: all zeros.
    PlatformHost::HostTexture host;
    host.Chain(4, 4);
    GLDTextureRec* texture = MakeTexture(host);
    G575TextureLevelInfo info;
    std::memset(&info, 0xAB, sizeof(info));
    glrGetTextureLevelInfo(m_ctx.get(), texture, 0, 0, &info);
    const G575TextureLevelInfo zero = {};
    // Comparing raw bytes demands that the whole structure is cleared, not merely the fields
    // tested above.
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof(info)), 0);
    gldDestroyTexture(m_shared, texture);
}

// Each answered pname picks one value of the level information. For 8 x 4 that includes a
// compressed size of 2 x 1 blocks of 16 bytes, 32.
TEST_F(TextureTest, LevelQueryAnswersEachPname)
{
    PlatformHost::HostTexture host;
    host.Format(0x83F3, 0, 0).Chain(8, 4);
    GLDTextureRec* texture = MakeTexture(host);
    struct Case
    {
        uint32_t pname;
        int32_t expected;
    };
    const Case cases[] = {
        {0x805C, 5},      {0x805D, 6}, {0x805E, 5},      {0x805F, 8},  {0x8060, 0},
        {0x8061, 0},      {0x884A, 0}, {0x88F1, 0},      {0x8C3F, 0},  {0x8CAB, 0},
        {0x86A0, 2 * 16}, {0x86A1, 1}, {0x1003, 0x83F3}, {0x1234, -7}, // not answered: untouched
    };
    for (const Case& c : cases)
    {
        // No answered pname yields -7, so an unchanged value identifies a query that was ignored.
        // Such a query still returns 0.
        int32_t value = -7;
        EXPECT_EQ(gldGetTextureLevelInfo(m_ctx.get(), texture, 0, 0, c.pname, &value), 0);
        EXPECT_EQ(value, c.expected) << std::hex << c.pname;
    }
    gldDestroyTexture(m_shared, texture);
}

// A proxy query succeeds when the proxy's size plus the sizes of the textures bound to the units
// fit in the context's memory word.
TEST_F(TextureTest, ProxyQueryChecksTheTextureMemory)
{
    // A proxy of 16 x 16 RGBA8, one level: 1,024 bytes; a unit's texture of 8 x 8: 256 bytes.
    PlatformHost::HostTexture proxy;
    proxy.Format(0x8058, 0x80E1, 0x8367).Chain(16, 16);
    proxy.Record()->flags |= 0x100;
    proxy.Record()->sizeMinFilter = 0x2601;
    PlatformHost::HostTexture bound;
    bound.Format(0x8058, 0x80E1, 0x8367).Chain(8, 8);
    bound.Record()->sizeMinFilter = 0x2601;
    GLDTextureRec* texture = MakeTexture(proxy);
    GLDTextureRec* unit = MakeTexture(bound);
    m_ctx->hw.dispatch.unitTextures[3] = unit;
    // The same texture sits in two units and is counted twice, 2 x 256 = 512 bytes. Counting it
    // once would let the budget of 1024 + 511 pass.
    m_ctx->hw.dispatch.unitTextures[15] = unit;
    struct Case
    {
        uint32_t budget;
        int32_t result, value;
    };
    // The limit is inclusive: 1,536 bytes fit exactly and 1,535 do not. A budget of 0 means no
    // memory, not an unlimited amount.
    for (const Case c : {Case{1024 + 512, 0, 8}, Case{1024 + 511, kGLDErrorNoMemory, 0},
                         Case{0, kGLDErrorNoMemory, 0}})
    {
        m_ctx->memoryWord = c.budget;
        for (uint32_t pname : {0x805Cu, 0x1234u})
        {
            // The unanswered pname starts at 8 so both share one expected value on success: 0x805C
            // must write 8 over -1, and 0x1234 must leave its 8 alone. On failure both must become
            // 0, so the check comes before the pname is looked at.
            int32_t value = pname == 0x805C ? -1 : 8;
            EXPECT_EQ(gldGetTextureLevelInfo(m_ctx.get(), texture, 0, 0, pname, &value), c.result)
                << c.budget;
            EXPECT_EQ(value, c.value) << c.budget << " " << pname;
        }
    }
    // The same texture not a proxy is never checked.
    proxy.Record()->flags = kGLDTarget2D;
    int32_t value = -1;
    // The memory word is still 0 from the last case, so this query could not succeed if the check
    // were applied.
    EXPECT_EQ(gldGetTextureLevelInfo(m_ctx.get(), texture, 0, 0, 0x805C, &value), 0);
    EXPECT_EQ(value, 8);
    gldDestroyTexture(m_shared, texture);
    gldDestroyTexture(m_shared, unit);
}
} // namespace
