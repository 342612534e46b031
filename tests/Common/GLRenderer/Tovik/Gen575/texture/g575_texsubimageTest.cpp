// g575_texsubimageTest.cpp: sub-image updates and copies on a family-7 context of the layer's
// own classes: the records the kernel receives (layouts, split into scratch slices, blocks of
// compressed types, the uses it drops), the rows in scratch memory against the host's pixels or
// the pixel library's conversion, the cases left to the host, the results, also under
// allocation failure.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebufferobject.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texsubimage.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "Platform/Host/HostTexture.h"
#include "Platform/Host/PixelLibrary.h"
#include "Platform/Kernel/PatchTokens.h"
#include "support/AllocFailure.h"
#include "support/DrawContextFixture.h"

namespace
{
constexpr uint16_t kRgba8 = 0x8058;
constexpr uint16_t kBgra = 0x80E1;
constexpr uint16_t kRev = 0x8367;

struct KernelRecord
{
    uint8_t type;
    std::vector<uint32_t> words; // the payload
    std::vector<uint32_t> counted;
};

class TexSubImageTest : public gfxtest::DrawContextTest
{
protected:
    void TearDown() override
    {
        for (GLDTextureRec*& unit : m_drawing->hw.dispatch.unitTextures)
        {
            unit = nullptr;
        }
        m_drawing->drawFramebuffer = nullptr;
        m_drawing->readFramebuffer = nullptr;
        for (Texture& t : m_textures)
        {
            gldDestroyTexture(m_drawing->shared, t.record);
        }
        m_textures.clear();
        gfxtest::DrawContextTest::TearDown();
    }

    struct Texture
    {
        std::unique_ptr<PlatformHost::HostTexture> host;
        GLDTextureRec* record;
    };

    GLDTextureRec* MakeTexture(uint16_t internalFormat, uint16_t format, uint16_t type,
                               uint16_t width, uint16_t height, uint16_t target = kGLDTarget2D)
    {
        Texture t;
        t.host.reset(new PlatformHost::HostTexture(1, target));
        t.host->Format(internalFormat, format, type).Chain(width, height);
        GLDHostTextureRec* r = t.host->Record();
        r->baseFormat = 0x1908;
        std::memset(r->loadLevels, 0, sizeof(r->loadLevels));
        EXPECT_EQ(gldCreateTexture(m_drawing->shared, &t.record, r), 0);
        m_textures.push_back(std::move(t));
        return m_textures.back().record;
    }

    // The host configuration's y-flip bit: the window's rows stored top-down.
    void SetYFlip(bool on)
    {
        m_config.bytes[0] = static_cast<uint8_t>(on ? (m_config.bytes[0] | kGLDConfigYFlip)
                                                    : (m_config.bytes[0] & ~kGLDConfigYFlip));
    }

    // The records of the type in the buffers the kernel took (flushing first).
    std::vector<KernelRecord> Records(uint8_t type)
    {
        m_gld.gldFlush(m_drawing);
        std::vector<KernelRecord> found;
        for (const PlatformKernel::SubmittedBuffer& buffer : PlatformKernel::SubmittedBuffers())
        {
            EXPECT_EQ(buffer.fault, "");
            for (const PlatformKernel::SubmittedToken& token : buffer.tokens)
            {
                if (token.type != type)
                {
                    continue;
                }
                EXPECT_TRUE(token.patchHeader);
                KernelRecord r{type, std::vector<uint32_t>(token.payloadWords), token.counted};
                std::memcpy(r.words.data(), buffer.bytes.data() + token.offset + 4,
                            4 * r.words.size());
                found.push_back(r);
            }
        }
        return found;
    }

    // The scratch bytes a record names.
    const uint8_t* Scratch(uint32_t id, uint32_t offset) const
    {
        for (const MemoryBufferList* list : m_drawing->hw.dataBufferManager->scratch)
        {
            if (list != nullptr && list->objectId == id)
            {
                return list->cpu + offset;
            }
        }
        return nullptr;
    }

    int32_t Modify(GLDTextureRec* t, int32_t x, int32_t y, int32_t w, int32_t h, uint16_t format,
                   uint16_t type, const void* pixels, uint32_t level = 0)
    {
        return gldModifyTexSubImage(m_drawing, t, 0, level, x, y, 0, w, h, 1, format, type, pixels,
                                    1, nullptr);
    }

    std::vector<Texture> m_textures;
};

GFXTEST_INSTANTIATE_ROADS(TexSubImageTest);

// 64 rows of 256 texels (a 1,024-byte pitch) go as four records of 16 rows, one 16,384-byte
// scratch slice each, whose rows are the host's pixels; the kernel drops every use.
TEST_P(TexSubImageTest, RowsAreSentInScratchSlices)
{
    GLDTextureRec* t = MakeTexture(kRgba8, kBgra, kRev, 256, 128);
    std::vector<uint8_t> pixels(256 * 64 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        pixels[i] = static_cast<uint8_t>(i * 7 + i / 1024);
    }
    PlatformKernel::ClearSubmittedBuffers();
    m_drawing->hw.forcedDirty = 0;
    ASSERT_EQ(Modify(t, 0, 8, 256, 64, kBgra, kRev, pixels.data()), 1);
    EXPECT_EQ(m_drawing->hw.forcedDirty & kG575CommandSpaceTag, kG575CommandSpaceTag);
    EXPECT_EQ(m_drawing->hw.commandSpaceCounts[1], 1u);
    EXPECT_EQ(t->dirty & kG575TextureDirtySomeLevels, 0u);
    const std::vector<KernelRecord> records = Records(kGfxTokenTextureUpload);
    ASSERT_EQ(records.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
    {
        const std::vector<uint32_t>& w = records[i].words;
        ASSERT_EQ(w.size(), 16u);
        EXPECT_EQ(w[0], t->kernelObject->id);
        const std::vector<uint32_t> rest(w.begin() + 3, w.end());
        EXPECT_EQ(rest, (std::vector<uint32_t>{0, 8 + 16 * i, 0, 256, 16, 0, 0, 1024, 4, 256, 64,
                                               0x02000002, 0}))
            << i;
        EXPECT_EQ(records[i].counted, (std::vector<uint32_t>{w[0], w[1]}));
        const uint8_t* scratch = Scratch(w[1], w[2]);
        ASSERT_NE(scratch, nullptr);
        EXPECT_EQ(std::memcmp(scratch, pixels.data() + i * 16 * 1024, 16 * 1024), 0) << i;
    }
    EXPECT_EQ(t->kernelObject->useWord, kGfxObjectHold) << "every record's use was dropped";
}

// Host pixels of another format go through the pixel library: the scratch rows are its
// conversion of the host's rows.
TEST_P(TexSubImageTest, ConvertedRowsAreThePixelLibrarysConversion)
{
    GLDTextureRec* t = MakeTexture(kRgba8, kBgra, kRev, 16, 16);
    std::vector<uint8_t> pixels(5 * 3 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        pixels[i] = static_cast<uint8_t>(3 * i + 1);
    }
    PlatformHost::ResetPixelProcessCalls();
    PlatformKernel::ClearSubmittedBuffers();
    ASSERT_EQ(Modify(t, 2, 3, 5, 3, 0x1908 /* GL_RGBA */, 0x1401, pixels.data()), 1);
    const std::vector<PlatformHost::PixelProcessCall> calls = PlatformHost::PixelProcessCalls();
    ASSERT_EQ(calls.size(), 1u);
    const PixelProcessRequest& r = calls[0].request;
    EXPECT_EQ(r.word40, 1u);
    EXPECT_EQ(r.word48, 0x701FFFFFu);
    EXPECT_EQ(r.width, 5u);
    EXPECT_EQ(r.height, 3u);
    EXPECT_EQ(r.sourceRowBytes, 20u);
    EXPECT_EQ(r.destinationRowBytes, 20u);
    const std::vector<KernelRecord> records = Records(kGfxTokenTextureUpload);
    ASSERT_EQ(records.size(), 1u);
    const uint8_t* scratch = Scratch(records[0].words[1], records[0].words[2]);
    ASSERT_NE(scratch, nullptr);
    // The reference: the library's own conversion of the same rows.
    std::vector<uint8_t> expected(20 * 3, 0);
    PixelProcessRequest reference = r;
    reference.source = reinterpret_cast<uintptr_t>(pixels.data());
    reference.destination = reinterpret_cast<uintptr_t>(expected.data());
    GLDHostPixelProcessor processor = {};
    gfxHostProcessPixels(&processor, nullptr, &reference);
    gfxHostPixelReleaseProcessor(&processor);
    EXPECT_EQ(std::memcmp(scratch, expected.data(), expected.size()), 0);
}

// A DXT5 update of 16 x 8 texels at (4, 4) is 4 x 2 blocks at block (1, 1), pitch 64.
TEST_P(TexSubImageTest, CompressedUpdatesAreInBlocks)
{
    GLDTextureRec* t = MakeTexture(0x83F3, 0x83F3, 0, 32, 32);
    std::vector<uint8_t> blocks(4 * 2 * 16, 0x5A);
    PlatformKernel::ClearSubmittedBuffers();
    ASSERT_EQ(Modify(t, 4, 4, 16, 8, 0x83F3, 0, blocks.data()), 1);
    const std::vector<KernelRecord> records = Records(kGfxTokenTextureUpload);
    ASSERT_EQ(records.size(), 1u);
    const std::vector<uint32_t> w(records[0].words.begin() + 3, records[0].words.end());
    EXPECT_EQ(w, (std::vector<uint32_t>{1, 1, 0, 4, 2, 0, 0, 64, 16, 4, 2, 0x02000002, 0}));
    const uint8_t* scratch = Scratch(records[0].words[1], records[0].words[2]);
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(std::memcmp(scratch, blocks.data(), blocks.size()), 0);
}

// What the driver leaves to the host returns 0 and writes nothing.
TEST_P(TexSubImageTest, CasesLeftToTheHost)
{
    GLDTextureRec* t = MakeTexture(kRgba8, kBgra, kRev, 16, 16);
    uint8_t pixels[16 * 16 * 4] = {};
    ASSERT_EQ(Modify(t, 0, 0, 4, 4, kBgra, kRev, pixels), 1); // loaded now
    m_gld.gldFlush(m_drawing);
    PlatformKernel::ClearSubmittedBuffers();
    m_hostState.pixelTransferWord = 1;
    EXPECT_EQ(Modify(t, 0, 0, 4, 4, kBgra, kRev, pixels), 0);
    EXPECT_EQ(gldCopyTexSubImage(m_drawing, t, 0, 0, 0, 0, 0, 0, 0, 4, 4), 0);
    m_hostState.pixelTransferWord = 0;
    m_hostState.pixelTransferOperations = 0x100;
    EXPECT_EQ(Modify(t, 0, 0, 4, 4, kBgra, kRev, pixels), 0);
    EXPECT_EQ(gldCopyTexSubImage(m_drawing, t, 0, 0, 0, 0, 0, 0, 0, 4, 4), 0);
    m_hostState.pixelTransferOperations = 0x200; // outside the nine bits
    m_hostState.subImageBlocked = 1;
    EXPECT_EQ(Modify(t, 0, 0, 4, 4, kBgra, kRev, pixels), 0);
    m_hostState.subImageBlocked = 0;
    EXPECT_EQ(Modify(t, 0, 0, 4, 4, 0x1900 /* GL_COLOR_INDEX */, 0x1401, pixels), 0);
    EXPECT_EQ(
        gldModifyTexSubImage(m_drawing, t, 0, 0, 0, 0, 0, 4, 4, 1, kBgra, kRev, pixels, 1, pixels),
        0);
    // Pixels inside the texture's own client memory.
    GfxKernelObjectDescription& d = t->description;
    const GfxKernelObjectDescription kept = d;
    d.kind = kGfxObjectOutOfLine;
    d.clientAddress = reinterpret_cast<uintptr_t>(pixels);
    d.word48 = sizeof(pixels);
    EXPECT_EQ(Modify(t, 0, 0, 4, 4, kBgra, kRev, pixels + 64), 0);
    d = kept;
    m_hostState.pixelTransferOperations = 0;
    EXPECT_EQ(Records(kGfxTokenTextureUpload).size(), 0u);
    EXPECT_EQ(Records(kGfxTokenCopyFromWindow).size(), 0u);
    PlatformKernel::ClearSubmittedBuffers();

    // Mipmaps are the host's: the update is queued, then 0.
    EXPECT_EQ(gldGenerateTexMipmaps(m_drawing, t, 0), 0);
    const_cast<GLDHostTextureRec*>(t->host)->generateMipmap = 1;
    EXPECT_EQ(Modify(t, 0, 0, 4, 4, kBgra, kRev, pixels), 0);
    EXPECT_EQ(Records(kGfxTokenTextureUpload).size(), 1u);
    const_cast<GLDHostTextureRec*>(t->host)->generateMipmap = 0;
}

// A texture whose storage the entry's load made anew: 2 for a rectangle texture; any other has
// the units it is bound to updated, and 1.
TEST_P(TexSubImageTest, NewStorageResults)
{
    uint8_t pixels[8 * 8 * 4] = {};
    GLDTextureRec* rectangle = MakeTexture(kRgba8, kBgra, kRev, 8, 8, kGLDTargetRectangle);
    EXPECT_EQ(Modify(rectangle, 0, 0, 2, 2, kBgra, kRev, pixels), 2);
    EXPECT_EQ(Modify(rectangle, 0, 0, 2, 2, kBgra, kRev, pixels), 1);
    GLDTextureRec* plain = MakeTexture(kRgba8, kBgra, kRev, 8, 8);
    m_drawing->hw.dispatch.unitTextures[3] = plain;
    EXPECT_EQ(Modify(plain, 0, 0, 2, 2, kBgra, kRev, pixels), 1);
    ASSERT_NE(m_drawing->hw.unitSurfaces[3], nullptr);
    EXPECT_EQ(m_drawing->hw.unitSurfaces[3]->storageHandle, plain->kernelObject->id);
}

// Copies from the window: the 14-word record with the read buffer's selector; the cases that
// return 0. From a framebuffer object: the 17-word record naming the source attachment, whose
// object carries no use.
TEST_P(TexSubImageTest, CopyRecords)
{
    SetYFlip(false); // a window whose rows are stored from the bottom
    GLDTextureRec* t = MakeTexture(kRgba8, kBgra, kRev, 16, 16);
    uint8_t pixels[16] = {};
    ASSERT_EQ(Modify(t, 0, 0, 1, 1, kBgra, kRev, pixels), 1);
    const uint32_t mode = m_drawing->renderTarget.modeBits;
    m_drawing->renderTarget.modeBits = (mode & ~0x310u) | 0x100u; // one auxiliary buffer
    m_hostState.readBuffer = 0x40A;                               // GL_AUX1
    PlatformKernel::ClearSubmittedBuffers();
    m_drawing->hw.commandSpaceCounts[0] = 0;
    EXPECT_EQ(gldCopyTexSubImage(m_drawing, t, 0, 0, 1, 2, 0, 3, 4, 5, 6), 1);
    m_hostState.readBuffer = 0x404; // GL_FRONT
    EXPECT_EQ(gldCopyTexSubImage(m_drawing, t, 0, 0, 1, 2, 0, 3, 4, 5, 6), 1);
    EXPECT_EQ(m_drawing->hw.commandSpaceCounts[0], 2u);
    const std::vector<KernelRecord> window = Records(kGfxTokenCopyFromWindow);
    ASSERT_EQ(window.size(), 2u);
    const uint32_t id = t->kernelObject->id;
    EXPECT_EQ(window[0].words,
              (std::vector<uint32_t>{id, 3, 4, 1, 2, 0, 5, 6, 0, 0, 0, 0x02000002, 0}));
    EXPECT_EQ(window[1].words[10], 1u);
    EXPECT_EQ(window[0].counted, std::vector<uint32_t>{id});

    // A depth texture must match the drawable's depth code: DEPTH_COMPONENT24 against code 1.
    GLDTextureRec* depth = MakeTexture(0x81A6, 0x1902, 0x1405, 16, 16);
    const_cast<GLDHostTextureRec*>(depth->host)->baseFormat = 0x1902;
    m_drawing->renderTarget.modeBits = (mode & ~0x3000300u) | 1u << 24;
    EXPECT_EQ(gldCopyTexSubImage(m_drawing, depth, 0, 0, 0, 0, 0, 0, 0, 4, 4), 0);
    m_drawing->renderTarget.modeBits = (mode & ~0x3000300u) | 3u << 24;
    PlatformKernel::ClearSubmittedBuffers();
    EXPECT_EQ(gldCopyTexSubImage(m_drawing, depth, 0, 0, 0, 0, 0, 0, 0, 4, 4), 1);
    const std::vector<KernelRecord> depthCopy = Records(kGfxTokenCopyFromWindow);
    ASSERT_EQ(depthCopy.size(), 1u);
    EXPECT_EQ(depthCopy[0].words[10], 4u);
    m_drawing->renderTarget.modeBits = mode;

    // From the read framebuffer object's colour attachment 1 (its read buffer; its first draw
    // buffer names attachment 0) at face 0, level 1, slice 0.
    GLDTextureRec* source = MakeTexture(kRgba8, kBgra, kRev, 16, 16);
    ASSERT_EQ(Modify(source, 0, 0, 1, 1, kBgra, kRev, pixels), 1);
    GLDHostFramebufferRec host = {};
    host.drawBuffers[0] = 0x8CE0;
    host.readBuffer = 0x8CE1;
    host.attachmentWords[4 * 1 + 1] = 1;
    GLDAttachmentTableRec table = {};
    table.attachments[0] = t;
    table.attachments[1] = source;
    GLDFramebufferRec record = {&host, &table, 0x4000, 4};
    GLDHostFramebufferObjectRec object = {};
    object.driverRecord = &record;
    object.hostRecord = &host;
    object.attachments = &table;
    // Bound for drawing only, the object is not read: the copy reads the window's front buffer
    // by the window's own mode word.
    m_drawing->drawFramebuffer = &object;
    m_drawing->renderTarget.modeBits = 0;
    PlatformKernel::ClearSubmittedBuffers();
    EXPECT_EQ(gldCopyTexSubImage(m_drawing, t, 0, 0, 1, 2, 0, 3, 4, 5, 6), 1);
    EXPECT_EQ(Records(kGfxTokenCopyFromTexture).size(), 0u);
    const std::vector<KernelRecord> drawOnly = Records(kGfxTokenCopyFromWindow);
    ASSERT_EQ(drawOnly.size(), 1u);
    EXPECT_EQ(drawOnly[0].words[10], 1u);
    m_drawing->readFramebuffer = &object;
    PlatformKernel::ClearSubmittedBuffers();
    EXPECT_EQ(gldCopyTexSubImage(m_drawing, t, 0, 0, 1, 2, 0, 3, 4, 5, 6), 1);
    m_drawing->drawFramebuffer = nullptr;
    m_drawing->readFramebuffer = nullptr;
    m_drawing->renderTarget.modeBits = mode;
    const std::vector<KernelRecord> fbo = Records(kGfxTokenCopyFromTexture);
    ASSERT_EQ(fbo.size(), 1u);
    EXPECT_EQ(fbo[0].words,
              (std::vector<uint32_t>{id, 3, 4, 1, 2, 0, 5, 6, 0, 0, source->kernelObject->id, 0, 1,
                                     0, 0x02000002, 0}));
    EXPECT_EQ(fbo[0].counted, std::vector<uint32_t>{id});
    EXPECT_EQ(t->kernelObject->useWord, kGfxObjectHold);
    EXPECT_EQ(source->kernelObject->useWord, kGfxObjectHold);
}

// A copy from a window whose rows are turned top-down (the y-flip bit): GL's window row y + j
// goes to texture row yoffset + j, but lies at memory row H - 1 - (y + j), so the copy runs up
// the window while it runs down the texture. The copy record cannot mirror; the copy goes as a
// blit record from the read buffer's window buffer into the texture's level, its source row
// edges named from the top in reverse, nearest, with no hold on the texture.
TEST_P(TexSubImageTest, ACopyFromATurnedWindowIsAMirroredBlit)
{
    SetYFlip(true);
    m_drawing->window.height = 60;
    GLDTextureRec* t = MakeTexture(kRgba8, kBgra, kRev, 16, 16);
    uint8_t pixels[16] = {};
    ASSERT_EQ(Modify(t, 0, 0, 1, 1, kBgra, kRev, pixels), 1);
    m_hostState.readBuffer = 0x404; // GL_FRONT: window buffer 1
    PlatformKernel::ClearSubmittedBuffers();
    m_drawing->hw.commandSpaceCounts[0] = 0;
    EXPECT_EQ(gldCopyTexSubImage(m_drawing, t, 0, 0, 1, 2, 0, 3, 4, 5, 6), 1);
    EXPECT_EQ(m_drawing->hw.commandSpaceCounts[0], 1u);
    const std::vector<KernelRecord> blits = Records(kGfxTokenBlit);
    ASSERT_EQ(blits.size(), 1u);
    const uint32_t h = 60;
    EXPECT_EQ(blits[0].words, (std::vector<uint32_t>{0, 1, 0, 0, 0, t->kernelObject->id, 17, 0, 0,
                                                     0, 0x2600, 3, h - 4, 8, h - 10, 1, 2, 6, 8}));
    EXPECT_EQ(blits[0].counted, std::vector<uint32_t>{});
    EXPECT_EQ(Records(kGfxTokenCopyFromWindow).size(), 0u);
}

TEST_P(TexSubImageTest, AllocationFailureLeaksNothing)
{
    GLDTextureRec* t = MakeTexture(kRgba8, kBgra, kRev, 64, 64);
    std::vector<uint8_t> pixels(64 * 64 * 4, 0x11);
    // Loaded and the scratch ring made, once first.
    ASSERT_EQ(Modify(t, 0, 0, 64, 64, kBgra, kRev, pixels.data()), 1);
    ASSERT_EQ(Modify(t, 0, 0, 64, 64, 0x1908, 0x1401, pixels.data()), 1);
    m_gld.gldFlush(m_drawing);
    // Once the ring is made the entries may allocate nothing; whatever they do allocate is
    // failed once, and the texture's uses all come back.
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            Modify(t, 0, 0, 64, 64, kBgra, kRev, pixels.data());
            Modify(t, 0, 0, 64, 64, 0x1908, 0x1401, pixels.data());
            gldCopyTexSubImage(m_drawing, t, 0, 0, 0, 0, 0, 0, 0, 8, 8);
            p.Disarm();
            m_gld.gldFlush(m_drawing);
        });
    EXPECT_EQ(t->kernelObject->useWord, kGfxObjectHold);
}
} // namespace
