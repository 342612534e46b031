// g575_texturebackingTest.cpp: the kernel storage of textures: the descriptions of the five
// kinds as the kernel receives them, the geometry taken from the host record, the reuse,
// orphan and retain rule of standard storage, replacement of the other kinds, failures of
// every kernel call, and the unbinding of a texture from the context's units.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureformat.h"
#include "Platform/Kernel/PatchTokens.h"
#include "support/RoadContextFixture.h"
#include "support/TextureFixture.h"

namespace
{
using gfxtest::TextureTest;

// A 76-byte description written out field by field.
struct Bytes76
{
    // Bytes start at zero, so each offset a case leaves out is still checked: the kernel must have
    // received zero there.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(76, 0);
    // Copies the first width bytes of value, which are its low ones on a little-endian host; width
    // may be at most 8 and offset + width must stay within 76. Calls chain through the returned
    // reference, and a later Put overwrites an earlier one at the same offset.
    Bytes76& Put(size_t offset, uint64_t value, size_t width)
    {
        std::memcpy(&bytes[offset], &value, width);
        return *this;
    }
};

// Reads back the description held on the kernel's side for an object, as raw bytes rather than
// fields, so that a value written at a wrong offset or width shows up in the comparison.
std::vector<uint8_t> Received(uint32_t id)
{
    PlatformKernel::ObjectInfo info;
    EXPECT_TRUE(PlatformKernel::FindObject(id, info)) << id;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&info.description);
    return std::vector<uint8_t>(bytes, bytes + 76);
}

class TextureBackingTest : public TextureTest
{
protected:
    // A one-face 2D RGBA8 texture of levels 1-3 whose level 1 is 15 x 9 with a border of 1
    // (13 x 7 inside), rows of 16 host pixels of 4 bytes; the load path's last three words
    // (pitch in tiles 3, X-tiled, hardware format 0xC0) and bytes 28-39 already in its
    // description.
    GLDTextureRec* Standard(PlatformHost::HostTexture& host)
    {
        // The last two Chain arguments are the level count and the first level, so the geometry
        // has to come from level 1 and not from level 0.
        host.Format(0x8058, 0x80E1, 0x8367).Chain(30, 18, 1, 3, 1);
        GLDHostTextureLevelRec& level = host.Level(0, 1);
        // The border is taken off both sides: 15 - 2 * 1 = 13 and 9 - 2 * 1 = 7, the width and
        // height that Common() expects at bytes 8 and 12.
        level.width = 15;
        level.height = 9;
        level.border = 1;
        level.rowLength = 16;
        // The surface id and planes are set for every kind, although only the surface kinds pass
        // them on. For the other kinds the zero bytes of the expected description show that
        // nothing leaked in.
        host.Record()->surfaceId = 0x51;
        host.Record()->planes[0] = 0x1234;
        host.Record()->planes[1] = 0x5678;
        GLDTextureRec* texture = MakeTexture(host);
        // These three words are not arguments of any creator. A creator that cleared the whole
        // description before filling it would lose them, and the comparison at bytes 64, 68 and 72
        // would fail.
        texture->description.pitchInTiles = 3;
        texture->description.tiling = 2;
        texture->description.hardwareFormat = 0xC0;
        // Each byte gets its own value, 0xA0 to 0xAB, so a shifted copy is noticed as well as a
        // cleared one.
        for (uint8_t i = 0; i < 12; ++i)
        {
            texture->description.unwritten28[i] = static_cast<uint8_t>(0xA0 + i);
        }
        return texture;
    }

    // The bytes every description of Standard() holds: the geometry, bytes 28-39 as they were
    // and the load path's words.
    static Bytes76 Common(uint32_t kind)
    {
        Bytes76 b;
        // Byte 4 is the face count and byte 5 the level count. Width takes four bytes at 8, while
        // height has only two at 12.
        b.Put(0, kind, 4).Put(4, 1, 1).Put(5, 3, 1).Put(6, 1, 1);
        b.Put(8, 13, 4).Put(12, 7, 2).Put(14, 1, 2);
        for (uint8_t i = 0; i < 12; ++i)
        {
            b.Put(28 + i, 0xA0 + i, 1);
        }
        b.Put(64, 3, 4).Put(68, 2, 4).Put(72, 0xC0, 4);
        return b;
    }

    // Client address handed to the kinds that refer to the application's own pixels. It belongs to
    // the fixture, so it stays valid while a test's textures exist.
    uint64_t Pixels() const { return Address(m_pixels); }
};

// Each case builds a fresh texture, runs the one creator for its kind and compares all 76 bytes
// twice: as the kernel got them and as the record kept them.
TEST_F(TextureBackingTest, DescriptionsOfEveryKindAsTheKernelReceivedThem)
{
    struct Case
    {
        const char* what;
        uint32_t kind;
        Bytes76 expected;
        // Whether the kernel maps a header for the object; here that holds for kinds 8 and 9 only.
        bool mapped;
    };
    const uint64_t pixels = Pixels();
    // Byte 20 differs by kind. Standard storage takes the second pitch argument, 512, while the
    // two client memory kinds use the host's row length, 16 pixels * 4 bytes = 64. The drawable
    // case writes zeros over Common()'s width, height and the word at 14, because that kind's
    // description carries no size of its own.
    std::vector<Case> cases = {
        {"standard", 8,
         Common(8)
             .Put(7, 4, 1)
             .Put(16, 512, 4)
             .Put(20, 512, 4)
             .Put(40, 8192 + 12 + 64, 4)
             .Put(44, 8192, 4),
         true},
        {"out-of-line", 9,
         Common(9)
             .Put(7, 4, 1)
             .Put(16, 512, 4)
             .Put(20, 16 * 4, 4)
             .Put(40, 4, 4)
             .Put(44, 8192, 4)
             .Put(48, 1000, 4)
             .Put(56, pixels, 8),
         true},
        {"client memory", 6,
         Common(6).Put(20, 16 * 4, 4).Put(40, 1000, 4).Put(48, pixels, 8).Put(56, pixels, 8),
         false},
        {"shared surface", 2,
         Common(2)
             .Put(7, 4, 1)
             .Put(40, 0x51, 4)
             .Put(44, 0x1234, 4)
             .Put(48, 0x5678, 4)
             .Put(52, 9, 4),
         false},
        {"drawable surface", 1,
         Common(1).Put(8, 0, 4).Put(12, 0, 2).Put(14, 0, 2).Put(40, 0x51, 4).Put(44, 7, 4), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlatformHost::HostTexture host;
        GLDTextureRec* texture = Standard(host);
        // MakeTexture comes before this, so the call counts below belong to the creator alone.
        PlatformKernel::ClearLog();
        int made = 0;
        switch (c.kind)
        {
        case 8:
            made = glrGetKernelTextureOrphanStandard(m_shared, texture, 8192 + 12 + 64, 8192, 512,
                                                     4, 512);
            break;
        case 9:
            made = glrGetKernelTextureOutOfLine(m_shared, texture, 4, 8192, 512, 4, pixels, 1000);
            break;
        case 6:
            // No pixel size or pitch is passed here, so the 64 expected at byte 20 has to be
            // worked out from the texture and its host record.
            made = glrGetKernelTextureAGPRef(m_shared, texture, pixels, pixels, 1000);
            break;
        case 2:
            made = glrGetKernelTextureDravis(m_shared, texture, 9, 4);
            break;
        default:
            made = glrGetKernelTextureSurface(m_shared, texture, 7);
            break;
        }
        // Fatal on purpose: the lines below follow the kernel object pointer, which a failed
        // creator leaves null.
        ASSERT_EQ(made, 1);
        EXPECT_EQ(Calls(kGfxShareMethodCreateObject), 1u);
        sIOClientShared* object = texture->kernelObject;
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Received(object->id), c.expected.bytes);
        // The record's copy matters later, since the creators that can reuse storage decide by
        // comparing against what the texture already has.
        EXPECT_EQ(std::memcmp(&texture->description, c.expected.bytes.data(), 76), 0)
            << "the record keeps the description it gave";
        // A new object carries exactly one hold, the texture record's. The replacement tests below
        // count on this to tell when the last hold goes.
        EXPECT_EQ(object->useWord, kGfxObjectHold);
        EXPECT_EQ(object->driverStatus & 1, 1);
        EXPECT_EQ(object->kind, c.kind);
        PlatformKernel::ObjectInfo info;
        ASSERT_TRUE(PlatformKernel::FindObject(object->id, info));
        if (c.mapped)
        {
            EXPECT_EQ(texture->mappedHeader, Address(info.mappedHeader));
            EXPECT_NE(texture->mappedHeader, 0u);
            // The mapped size is the fixed part plus the value at byte 40, put together here from
            // its two low bytes. For the standard case that value is 8192 + 12 + 64 = 8268 =
            // 0x204C, so 0x4C + 256 * 0x20 gives 8268 again; for out-of-line storage it is just 4.
            EXPECT_EQ(info.mappedSize, kGfxMappedHeaderFixedBytes + c.expected.bytes[40] +
                                           256u * c.expected.bytes[41]);
        }
        else
        {
            // Kinds without a mapping must leave the address at zero rather than at an old or
            // made-up value.
            EXPECT_EQ(texture->mappedHeader, 0u);
        }
        EXPECT_EQ(gldIsTextureResident(m_shared, texture), 1);
        gldDestroyTexture(m_shared, texture);
        // Destroying the texture drops the only hold, so no object may carry over into the next
        // case.
        EXPECT_EQ(PlatformKernel::LiveObjects(), 0u);
    }
}

TEST_F(TextureBackingTest, GeometryComesFromTheFirstFaceHoldingTheFirstLevel)
{
    PlatformHost::HostTexture host(6);
    host.Format(0x8058, 0x80E1, 0x8367).Chain(8, 8, 1, 2, 0);
    // Faces 0 to 2 lose bit 0 of their level masks. With first level 0 they no longer count as
    // holding it, which makes face 3 the first that does.
    for (uint32_t face = 0; face < 3; ++face)
    {
        host.Record()->imageLevels[face] = 0x2; // level 1 only
    }
    // The sizes tell the faces apart: 8 would mean that face 0 was read, 99 that the search went
    // on to face 4, and 40 x 20 that it stopped at face 3.
    host.Level(3, 0).width = 40;
    host.Level(3, 0).height = 20;
    host.Level(4, 0).width = 99;
    GLDTextureRec* texture = MakeTexture(host);
    ASSERT_EQ(glrGetKernelTextureStandard(m_shared, texture, 64, 4096, 256, 4, 256), 1);
    // The face count still comes from the host record as a whole; faces lacking the first level
    // are not subtracted.
    EXPECT_EQ(texture->description.faces, 6);
    EXPECT_EQ(texture->description.levels, 2);
    EXPECT_EQ(texture->description.width, 40u);
    EXPECT_EQ(texture->description.height, 20u);
    gldDestroyTexture(m_shared, texture);
}

// A texture whose first level no face holds cannot be loaded: no creator asks the kernel, and
// none reads a level record outside the faces the host record holds (the 684-byte record of one
// face lies in an allocation of exactly that size).
TEST_F(TextureBackingTest, NoFaceHoldingTheFirstLevelIsALoadFailure)
{
    // With six faces the search has more masks to look through; with one face any step to a second
    // face would leave the allocation.
    for (uint32_t faces : {1u, 6u})
    {
        SCOPED_TRACE(faces);
        PlatformHost::HostTexture host(faces);
        // Five more faces add 3084 - 684 = 2400 bytes, which is 480 bytes of level records for
        // each face.
        ASSERT_EQ(host.Bytes(), faces == 1 ? 684u : 3084u);
        // First level 14 is the highest that has a level record, so the refusal here is due to the
        // face masks and not to the range.
        host.Format(0x8058, 0x80E1, 0x8367).Chain(8, 8, 1, 1, 14);
        for (uint32_t face = 0; face < faces; ++face)
        {
            host.Record()->imageLevels[face] = 0x1; // level 0, not the first level 14
        }
        GLDTextureRec* texture = MakeTexture(host);
        PlatformKernel::ClearLog();
        const uint64_t pixels = Pixels();
        // The drawable surface creator is not among these calls: its description holds no level
        // size, so it has no need of a face with the first level.
        EXPECT_EQ(glrGetKernelTextureStandard(m_shared, texture, 64, 4096, 256, 4, 256), 0);
        EXPECT_EQ(glrGetKernelTextureOrphanStandard(m_shared, texture, 64, 4096, 256, 4, 256), 0);
        EXPECT_EQ(glrGetKernelTextureOutOfLine(m_shared, texture, 4, 4096, 256, 4, pixels, 64), 0);
        EXPECT_EQ(glrGetKernelTextureAGPRef(m_shared, texture, pixels, pixels, 64), 0);
        EXPECT_EQ(glrGetKernelTextureDravis(m_shared, texture, 9, 4), 0);
        // A first level beyond the level records: the same.
        host.Record()->firstLevel = 15;
        // Bit 15 is set to match first level 15, so the mask test alone would accept the face.
        // Only a range check on the level keeps the creator from reading past the last level
        // record.
        host.Record()->imageLevels[0] = 0x8000;
        EXPECT_EQ(glrGetKernelTextureStandard(m_shared, texture, 64, 4096, 256, 4, 256), 0);
        // Covers all six attempts above: the failure is found before the kernel is asked for
        // anything.
        EXPECT_EQ(PlatformKernel::LogSize(), 0u);
        EXPECT_EQ(texture->kernelObject, nullptr);
        gldDestroyTexture(m_shared, texture);
    }
}

// The reuse, orphan and retain rule of standard storage with the geometry unchanged, over the
// host's load mask L and the object's staged mask S and GPU mask G (per face) and whether its
// staging timestamp has completed.
TEST_F(TextureBackingTest, StandardStorageIsReusedRetainedOrOrphaned)
{
    enum Outcome
    {
        Reuse,  // the object as it is: no kernel call
        Wait,   // the object after waiting for its staging timestamp (method 4)
        Orphan, // a new object; the old one's use word drops by 0x10000 (method 6 not needed)
    };
    struct Case
    {
        const char* what;
        // Index 0 is for face 0 and index 1 for each of faces 1 to 5, so a case can place a
        // condition on a face other than the first.
        uint16_t load[2], staged[2], gpu[2];
        bool completed;
        Outcome outcome;
    };
    // In these rows finished storage is reused as it is. Busy storage is kept, at the price of a
    // wait, if some face has a staged level that is not being loaded or a GPU level that is not
    // staged, since a new object would lose that content. Staged 3 with load 1 leaves 3 & ~1 = 2,
    // so it waits; staged 1, GPU 1 and load 1 leave nothing, so it is orphaned.
    const Case cases[] = {
        {"staged and loaded, done", {1, 1}, {1, 1}, {0, 0}, true, Reuse},
        {"staged and loaded, GPU busy", {1, 1}, {1, 1}, {0, 0}, false, Orphan},
        {"nothing staged, GPU busy", {1, 1}, {0, 0}, {0, 0}, false, Orphan},
        {"loaded level newer on the GPU, busy", {1, 1}, {0, 0}, {1, 0}, false, Wait},
        {"loaded level newer on the GPU, done", {1, 1}, {0, 0}, {1, 0}, true, Reuse},
        {"a second face's level newer on the GPU", {1, 1}, {1, 0}, {0, 1}, false, Wait},
        {"a staged level not loaded", {1, 1}, {3, 1}, {0, 0}, false, Wait},
        {"a GPU level not loaded", {1, 1}, {1, 1}, {0, 2}, false, Wait},
        {"loaded level both staged and on the GPU", {1, 1}, {1, 1}, {1, 1}, false, Orphan},
        {"two levels loaded and staged", {3, 3}, {3, 3}, {0, 0}, false, Orphan},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlatformHost::HostTexture host(6);
        host.Format(0x8058, 0x80E1, 0x8367).Chain(8, 8, 1, 2, 0);
        GLDTextureRec* texture = MakeTexture(host);
        // The second call below repeats these arguments exactly, so a new object can only come
        // from the masks and the timestamp, never from changed geometry.
        ASSERT_EQ(glrGetKernelTextureOrphanStandard(m_shared, texture, 2048, 4096, 64, 4, 64), 1);
        sIOClientShared* old = texture->kernelObject;
        const uint32_t oldId = old->id;
        for (uint32_t face = 0; face < 6; ++face)
        {
            host.Record()->loadLevels[face] = c.load[face < 1 ? 0 : 1];
            old->stagedLevels[face] = c.staged[face < 1 ? 0 : 1];
            old->gpuLevels[face] = c.gpu[face < 1 ? 0 : 1];
        }
        // Values that differ from a fresh object's, so that the kept object can be seen to have
        // both words reset, to 1 and 0.
        old->driverStatus = 3;
        old->purgeStatus = 0x22;
        // The GPU work of a command buffer that named the object holds it once more.
        ASSERT_TRUE(PlatformKernel::HoldCompletion(kService, !c.completed));
        // Issued after completion is held back, so in the busy cases the timestamp stays open
        // until the hold is lifted or the wait finishes it.
        old->stagingTimestamp = PlatformKernel::IssueTimestamp(kService);
        // The object now has two holds. Orphaning drops one of them, so the old object lives on
        // without a release call and its use word can still be read below.
        g575AtomicAdd32(&old->useWord, kGfxObjectHold);
        // Cleared so that a storage mark seen afterwards was set by the second call.
        texture->dirty = 0;
        PlatformKernel::ClearLog();

        ASSERT_EQ(glrGetKernelTextureOrphanStandard(m_shared, texture, 2048, 4096, 64, 4, 64), 1);
        EXPECT_EQ(Calls(kGfxShareMethodWaitObject), c.outcome == Wait ? 1u : 0u);
        EXPECT_EQ(Calls(kGfxShareMethodCreateObject), c.outcome == Orphan ? 1u : 0u);
        EXPECT_EQ(Calls(kGfxShareMethodReleaseObject), 0u);
        if (c.outcome == Orphan)
        {
            EXPECT_NE(texture->kernelObject->id, oldId);
            EXPECT_EQ(old->useWord, kGfxObjectHold) << "only the GPU work's hold is left";
            EXPECT_EQ(texture->kernelObject->useWord, kGfxObjectHold);
            EXPECT_EQ(texture->dirty, kG575TextureDirtyStorage);
        }
        else
        {
            EXPECT_EQ(texture->kernelObject, old);
            // Keeping the object takes no further hold: the record's and the GPU work's are still
            // the only two.
            EXPECT_EQ(old->useWord, 2 * kGfxObjectHold);
            EXPECT_EQ(old->driverStatus, 1);
            EXPECT_EQ(old->purgeStatus, 0);
            EXPECT_EQ(texture->dirty, 0);
        }
        // The GPU finishes; the kernel drops the work's hold.
        PlatformKernel::HoldCompletion(kService, false);
        // In the orphan cases this is the last hold and old must not be read afterwards. In the
        // others the record's hold remains, and gldDestroyTexture drops it.
        EXPECT_EQ(g575DropKernelObjectHold(m_shared, old), 0);
        gldDestroyTexture(m_shared, texture);
        EXPECT_EQ(PlatformKernel::LiveObjects(), 0u);
    }
}

// Each case changes one single value between two calls. The masks are left alone and no GPU work
// is pending, so that value alone must cause the replacement.
TEST_F(TextureBackingTest, ChangedStandardGeometryMakesANewObject)
{
    struct Case
    {
        const char* what;
        uint32_t staging, surface, pitch, pixelBytes, secondPitch;
        uint16_t width;
        uint8_t levels, faces;
        // Written into the live object between the two calls. With 9 the description still
        // matches, which shows that the kind recorded in the object is compared as well.
        uint8_t objectKind;
    };
    const Case same = {"same", 2048, 4096, 64, 4, 64, 8, 1, 1, 8};
    std::vector<Case> cases;
    for (int i = 0; i < 9; ++i)
    {
        cases.push_back(same);
    }
    cases[0].what = "staging bytes", cases[0].staging = 1024;
    cases[1].what = "surface bytes", cases[1].surface = 8192;
    cases[2].what = "pitch", cases[2].pitch = 128;
    cases[3].what = "pixel bytes", cases[3].pixelBytes = 2;
    cases[4].what = "second pitch", cases[4].secondPitch = 32;
    cases[5].what = "width", cases[5].width = 9;
    cases[6].what = "levels", cases[6].levels = 2;
    // A count of 0 differs from 1 without claiming a second face, which this one-face host record
    // has no level records for.
    cases[7].what = "faces", cases[7].faces = 0;
    cases[8].what = "object kind", cases[8].objectKind = 9;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlatformHost::HostTexture host;
        host.Format(0x8058, 0x80E1, 0x8367).Chain(8, 8, 1, 1, 0);
        GLDTextureRec* texture = MakeTexture(host);
        ASSERT_EQ(glrGetKernelTextureOrphanStandard(m_shared, texture, same.staging, same.surface,
                                                    same.pitch, same.pixelBytes, same.secondPitch),
                  1);
        sIOClientShared* old = texture->kernelObject;
        const uint32_t oldId = old->id;
        old->kind = c.objectKind;
        host.Level(0, 0).width = c.width;
        host.Record()->levelCount = c.levels;
        host.Record()->faceCount = c.faces;
        texture->dirty = 0;
        PlatformKernel::ClearLog();
        ASSERT_EQ(glrGetKernelTextureOrphanStandard(m_shared, texture, c.staging, c.surface,
                                                    c.pitch, c.pixelBytes, c.secondPitch),
                  1);
        // Here the record's hold is the only one, so dropping it releases the object at once,
        // unlike the orphaned objects of the previous test. After this call old is gone.
        EXPECT_EQ(Calls(kGfxShareMethodReleaseObject), 1u) << "the old object's last hold";
        EXPECT_EQ(Calls(kGfxShareMethodCreateObject), 1u);
        EXPECT_NE(texture->kernelObject->id, oldId);
        EXPECT_EQ(texture->dirty, kG575TextureDirtyStorage);
        gldDestroyTexture(m_shared, texture);
    }
    // Without an object: created, storage marked.
    PlatformHost::HostTexture host;
    host.Format(0x8058, 0x80E1, 0x8367).Chain(8, 8);
    GLDTextureRec* texture = MakeTexture(host);
    texture->dirty = 0;
    ASSERT_EQ(glrGetKernelTextureOrphanStandard(m_shared, texture, 2048, 4096, 64, 4, 64), 1);
    EXPECT_EQ(texture->dirty, kG575TextureDirtyStorage);
    // The plain standard creator never reuses.
    const uint32_t first = texture->kernelObject->id;
    PlatformKernel::ClearLog();
    // Same arguments as the call before, which the orphan creator would answer by reusing the
    // object.
    ASSERT_EQ(glrGetKernelTextureStandard(m_shared, texture, 2048, 4096, 64, 4, 64), 1);
    EXPECT_NE(texture->kernelObject->id, first);
    EXPECT_EQ(Calls(kGfxShareMethodReleaseObject), 1u);
    EXPECT_EQ(Calls(kGfxShareMethodCreateObject), 1u);
    gldDestroyTexture(m_shared, texture);
}

TEST_F(TextureBackingTest, ClientMemoryKindsReplaceTheirObjectAfterMakingTheNewOne)
{
    const uint64_t pixels = Pixels();
    // False runs the kind 6 creator and true the kind 9 one; both must follow the same order of
    // calls.
    for (bool outOfLine : {false, true})
    {
        SCOPED_TRACE(outOfLine);
        PlatformHost::HostTexture host;
        host.Format(0x8058, 0x80E1, 0x8367).Chain(8, 8);
        GLDTextureRec* texture = MakeTexture(host);
        // The arguments never change, so a repeated call that replaces the object shows that these
        // kinds do not look for a match.
        auto make = [&]()
        {
            return outOfLine ? glrGetKernelTextureOutOfLine(m_shared, texture, 4, 4096, 64, 4,
                                                            pixels, 256)
                             : glrGetKernelTextureAGPRef(m_shared, texture, pixels, pixels, 256);
        };
        ASSERT_EQ(make(), 1);
        const uint32_t first = texture->kernelObject->id;
        texture->dirty = 0;
        PlatformKernel::ClearLog();
        ASSERT_EQ(make(), 1);
        const std::vector<PlatformKernel::CallRecord> log = PlatformKernel::Log();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].number, kGfxShareMethodCreateObject) << "made first";
        EXPECT_EQ(log[1].number, kGfxShareMethodReleaseObject) << "then the old one let go of";
        // The release names the old object by its id, which was noted before the call because the
        // record already points at the new object.
        EXPECT_EQ(log[1].inScalars, std::vector<uint64_t>{first});
        EXPECT_EQ(texture->dirty, kG575TextureDirtyStorage);
        // A refused object: 0, and the previous one is still let go of.
        PlatformKernel::FailMethod(kGfxConnectionShareGroup, kGfxShareMethodCreateObject, 1,
                                   gfxtest::kInjectedKernelError);
        EXPECT_EQ(make(), 0);
        // The failed call leaves the texture without storage: pointer and mapped address are both
        // cleared, so nothing refers to the released object.
        EXPECT_EQ(texture->kernelObject, nullptr);
        EXPECT_EQ(texture->mappedHeader, 0u);
        EXPECT_EQ(PlatformKernel::LiveObjects(), 0u);
        // Also checks that a texture left without an object can be destroyed.
        gldDestroyTexture(m_shared, texture);
    }
}

TEST_F(TextureBackingTest, SurfaceKindsAreReusedWhileTheirDescriptionHolds)
{
    for (bool shared : {false, true})
    {
        SCOPED_TRACE(shared);
        PlatformHost::HostTexture host;
        host.Format(0x8058, 0x80E1, 0x8367).Chain(8, 8);
        host.Record()->surfaceId = 5;
        GLDTextureRec* texture = MakeTexture(host);
        // The lambda captures this by reference, so the assignment further down changes what the
        // next make() asks for.
        uint32_t selector = 4;
        auto make = [&]()
        {
            return shared ? glrGetKernelTextureDravis(m_shared, texture, 9, 4)
                          : glrGetKernelTextureSurface(m_shared, texture, selector);
        };
        ASSERT_EQ(make(), 1);
        const uint32_t first = texture->kernelObject->id;
        texture->dirty = 0;
        PlatformKernel::ClearLog();
        ASSERT_EQ(make(), 1);
        EXPECT_EQ(texture->kernelObject->id, first);
        // The match is decided from the records alone; finding the object still valid costs no
        // kernel call.
        EXPECT_EQ(PlatformKernel::LogSize(), 0u);
        EXPECT_EQ(texture->dirty, 0);
        // Another surface (and for the drawable kind another buffer): a new object.
        host.Record()->surfaceId = 6;
        selector = 7;
        ASSERT_EQ(make(), 1);
        EXPECT_NE(texture->kernelObject->id, first);
        EXPECT_EQ(Calls(kGfxShareMethodReleaseObject), 1u);
        EXPECT_EQ(texture->dirty, kG575TextureDirtyStorage);
        // The drawable kind is left out because its description holds neither planes nor sizes, so
        // these changes could not show in it.
        if (shared)
        {
            // Shared surfaces also compare the planes and the geometry.
            uint32_t second = texture->kernelObject->id;
            // The changes come one at a time, with the id noted again in between, so each one has
            // to cause a replacement by itself.
            host.Record()->planes[1] = 3;
            ASSERT_EQ(make(), 1);
            EXPECT_NE(texture->kernelObject->id, second);
            second = texture->kernelObject->id;
            host.Level(0, 0).height = 4;
            ASSERT_EQ(make(), 1);
            EXPECT_NE(texture->kernelObject->id, second);
        }
        gldDestroyTexture(m_shared, texture);
        EXPECT_EQ(PlatformKernel::LiveObjects(), 0u);
    }
}

// Every creator, with an object to replace, under every kernel call failing in turn (methods
// 2, 4, 5 and 6): its result, and nothing of the texture's left once it is destroyed.
TEST_F(TextureBackingTest, EveryCreatorLeavesNothingWhenTheKernelRefuses)
{
    const uint64_t pixels = Pixels();
    // The numbers are object kinds, except 80, which is this test's own mark for the standard
    // creator meeting a matching busy object it has to wait for.
    for (int kind : {1, 2, 6, 8, 9, 80})
    {
        SCOPED_TRACE(kind);
        const size_t failed = gfxtest::ForEachKernelFailure(
            [&](gfxtest::KernelFailurePoint& p)
            {
                // Taken before anything is made, so the clean-up at the end can tell this run's
                // objects from earlier ones.
                const std::vector<uint32_t> before = PlatformKernel::ObjectIds();
                PlatformHost::HostTexture host;
                host.Format(0x8058, 0x80E1, 0x8367).Chain(8, 8);
                PlatformKernel::SurfaceWords words;
                // Kind 1 derives its data type from the surface's format word, so the surface must
                // be known to the kernel with a format that has a type.
                words.words[0] = 4;
                ASSERT_TRUE(PlatformKernel::AddSurface(kService, 5, words));
                host.Record()->surfaceId = 5;
                host.Record()->flags |= kind == 1 ? 0x400 : 0;
                GLDTextureRec* texture = MakeTexture(host);
                // An object already there, busy on the GPU, with a level only the GPU holds:
                // the standard creator waits for it.
                texture->kernelObject = MakeObject(kind == 80 ? 8 : kind == 1 ? 6 : kind);
                if (kind == 80)
                {
                    ASSERT_EQ(glrGetKernelTextureStandard(m_shared, texture, 64, 4096, 64, 4, 64),
                              1);
                    // A GPU level with no staged copy, together with the held timestamp, leads to
                    // the wait described in the reuse test.
                    texture->kernelObject->gpuLevels[0] = 1;
                    host.Record()->loadLevels[0] = 1;
                    PlatformKernel::HoldCompletion(kService, true);
                    texture->kernelObject->stagingTimestamp =
                        PlatformKernel::IssueTimestamp(kService);
                }
                // Armed only now, so the calls of the set-up above are never the ones that fail.
                p.Arm();
                int made = 0;
                switch (kind)
                {
                case 1:
                    // Inside the armed part, so the surface format query is one of the failing
                    // calls. Its refusal does not stop the creator, which is still expected to
                    // return 1.
                    glrSetTextureDataType(m_shared, texture);
                    made = glrGetKernelTextureSurface(m_shared, texture, 4);
                    break;
                case 2:
                    made = glrGetKernelTextureDravis(m_shared, texture, 9, 4);
                    break;
                case 6:
                    made = glrGetKernelTextureAGPRef(m_shared, texture, pixels, pixels, 256);
                    break;
                case 9:
                    made = glrGetKernelTextureOutOfLine(m_shared, texture, 4, 4096, 64, 4, pixels,
                                                        256);
                    break;
                case 8:
                    made = glrGetKernelTextureOrphanStandard(m_shared, texture, 8, 4096, 64, 4, 64);
                    break;
                default:
                    made =
                        glrGetKernelTextureOrphanStandard(m_shared, texture, 64, 4096, 64, 4, 64);
                    break;
                }
                // Still armed, so a refused release is covered too; destroying must report 0 all
                // the same.
                EXPECT_EQ(gldDestroyTexture(m_shared, texture), 0);
                // Disarmed before the clean-up, whose own kernel calls have to go through.
                const bool fired = p.Disarm();
                PlatformKernel::HoldCompletion(kService, false);
                // Only a refused creation makes a creator return 0. When a wait, a release or a
                // format query fails, the creator still delivers an object.
                const bool refusedCreate =
                    fired && p.Description().find("of method 5") != std::string::npos;
                EXPECT_EQ(made, refusedCreate ? 0 : 1) << p.Description();
                // A refused release leaves its object in the kernel; this removes it so that the
                // next run starts from the same state.
                gfxtest::ReleaseObjectsNotIn(m_shared->connection, before);
            });
        // Guards against an empty pass in which no kernel call was ever made to fail.
        EXPECT_GE(failed, 1u);
    }
}

// Unbinding from the context's units, on a context that draws through the layer's doubles.
class TextureUnbindTest : public gfxtest::RoadContextTest
{
protected:
    GLDTextureRec* WithObject(PlatformHost::HostTexture& host)
    {
        GLDTextureRec* texture = nullptr;
        // The format is filled in after this call, which works because the texture refers to the
        // host record and the creator reads it only when storage is made.
        EXPECT_EQ(gldCreateTexture(m_shared, &texture, host.Record()), 0);
        host.Format(0x8058, 0x80E1, 0x8367).Chain(8, 8);
        EXPECT_EQ(glrGetKernelTextureStandard(m_shared, texture, 64, 4096, 64, 4, 64), 1);
        return texture;
    }

    // The release tokens of the buffers submitted since the last look: the unit of each.
    static std::vector<uint32_t> ReleasedUnits()
    {
        std::vector<uint32_t> units;
        for (const PlatformKernel::SubmittedBuffer& buffer : PlatformKernel::SubmittedBuffers())
        {
            EXPECT_EQ(buffer.fault, "");
            for (const PlatformKernel::SubmittedToken& token : buffer.tokens)
            {
                if (token.type == kGfxTokenReleaseTexture)
                {
                    uint32_t words[2];
                    // The two payload words follow the 4-byte token header. They are copied out
                    // because the byte buffer promises no alignment for 32-bit reads.
                    std::memcpy(words, &buffer.bytes[token.offset + 4], sizeof(words));
                    EXPECT_EQ(words[0], 0xFFFFFFFFu);
                    EXPECT_EQ(token.payloadWords, 2u);
                    units.push_back(words[1]);
                }
            }
        }
        // Forgets the buffers just read, so the next call reports only what was submitted since.
        PlatformKernel::ClearSubmittedBuffers();
        return units;
    }
};

TEST_P(TextureUnbindTest, ReleasesEveryUnitAndFlushesOnlyForOtherHolds)
{
    PlatformHost::HostTexture host;
    PlatformHost::HostTexture otherHost;
    GLDTextureRec* texture = WithObject(host);
    GLDTextureRec* other = WithObject(otherHost);
    GLDTextureRec** slots = m_ctx->hw.dispatch.unitTextures;
    // Drops whatever making the textures may have submitted, so the counts below start at zero.
    PlatformKernel::ClearSubmittedBuffers();

    // Held by the record alone: the units are released, nothing is flushed.
    slots[2] = texture;
    slots[3] = other;
    // Units 2 and 15 lie apart with another texture between them, so the walk must cover every
    // slot and clear only those that match.
    slots[15] = texture;
    EXPECT_EQ(gldUnbindTexture(m_ctx, texture), 0);
    EXPECT_EQ(slots[2], nullptr);
    EXPECT_EQ(slots[15], nullptr);
    EXPECT_EQ(slots[3], other);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 0u);
    // The release tokens were written but still pending; this explicit flush sends them out so
    // they can be read.
    EXPECT_EQ(m_gld.gldFlush(m_ctx), 0);
    EXPECT_EQ(ReleasedUnits(), (std::vector<uint32_t>{2, 15}));

    // Another hold (a token of pending work): one flush after every unit is released.
    slots[0] = texture;
    slots[7] = texture;
    g575AtomicAdd32(&texture->kernelObject->useWord, kGfxObjectHold);
    EXPECT_EQ(gldUnbindTexture(m_ctx, texture), 0);
    // One buffer for two units, holding both tokens: the flush comes after the last release and
    // not once per unit.
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 1u);
    EXPECT_EQ(ReleasedUnits(), (std::vector<uint32_t>{0, 7}));
    // Takes the extra hold back; otherwise dropping the storage below would not be the last
    // release and the object would stay.
    g575AtomicAdd32(&texture->kernelObject->useWord, -static_cast<int32_t>(kGfxObjectHold));

    // No storage: nothing at all, the slot stays.
    gldReclaimTexture(m_shared, texture);
    slots[4] = texture;
    EXPECT_EQ(gldUnbindTexture(m_ctx, texture), 0);
    EXPECT_EQ(slots[4], texture);
    EXPECT_EQ(m_gld.gldFlush(m_ctx), 0);
    EXPECT_EQ(ReleasedUnits(), std::vector<uint32_t>{});
    // Unbinding left this pointer in place, so it is cleared by hand before the texture is
    // destroyed and the context would keep a dangling one.
    slots[4] = nullptr;
    slots[3] = nullptr;
    gldDestroyTexture(m_shared, texture);
    gldDestroyTexture(m_shared, other);
}

INSTANTIATE_TEST_SUITE_P(Linked, TextureUnbindTest, ::testing::Values(gfxtest::Road::Direct),
                         gfxtest::RoadName);
} // namespace
