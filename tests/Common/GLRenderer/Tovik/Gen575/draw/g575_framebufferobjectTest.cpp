// g575_framebufferobjectTest.cpp: framebuffer objects on a family-7 context of the layer's own
// classes: the vendor load's checks and the mode word and clear mask it gives, the draw bind's
// render targets and patch records, what the kernel receives of them (the colour and depth patch
// headers, the uses it drops), the read bind as one record even at a buffer's end, both
// releases, gldUnbindFramebuffer and glrReadBuffer, also under allocation failure.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_clear.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebufferobject.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "GHAL3D/CPublicCommandTransport.h"
#include "GHAL3D/CResource.h"
#include "Platform/Host/HostTexture.h"
#include "Platform/Kernel/PatchTokens.h"
#include "support/AllocFailure.h"
#include "support/DrawContextFixture.h"

namespace
{
using Events = std::vector<std::string>;

constexpr uint16_t kRgba8 = 0x8058;
constexpr uint16_t kDepth16 = 0x81A5;
constexpr uint16_t kDepth24Stencil8 = 0x88F0;
constexpr uint16_t kAttachment0 = 0x8CE0;

class FramebufferObjectTest : public gfxtest::DrawContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        m_host.width = 32;
        m_host.height = 16;
        ASSERT_EQ(gldCreateFramebuffer(m_drawing, &m_record, &m_host, &m_table), 0);
        m_object.driverRecord = m_record;
        m_object.hostRecord = &m_host;
        m_object.attachments = &m_table;
    }

    void TearDown() override
    {
        if (m_drawing->drawFramebuffer != nullptr)
        {
            glrReleaseCurrentFramebuffer(m_drawing);
            m_drawing->drawFramebuffer = nullptr;
        }
        m_drawing->readFramebuffer = nullptr;
        m_drawing->renderTarget.modeBits = 0;
        gldDestroyFramebuffer(m_drawing, m_record);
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

    // A texture of the internal format the load path can give storage (no pixels to copy).
    GLDTextureRec* MakeTexture(uint16_t internalFormat, uint16_t width, uint16_t height,
                               uint8_t levels = 1, uint32_t faces = 1)
    {
        Texture t;
        t.host.reset(new PlatformHost::HostTexture(faces));
        const bool depth = internalFormat == kDepth16;
        const bool packed = internalFormat == kDepth24Stencil8;
        t.host
            ->Format(internalFormat,
                     depth    ? 0x1902
                     : packed ? 0x84F9
                              : 0x80E1,
                     depth    ? 0x1403
                     : packed ? 0x84FA
                              : 0x8367)
            .Chain(width, height, 1, levels);
        GLDHostTextureRec* r = t.host->Record();
        r->baseFormat = depth ? 0x1902 : packed ? 0x84F9 : 0x1908;
        std::memset(r->loadLevels, 0, sizeof(r->loadLevels));
        EXPECT_EQ(gldCreateTexture(m_drawing->shared, &t.record, r), 0);
        m_textures.push_back(std::move(t));
        return m_textures.back().record;
    }

    void Attach(uint32_t a, GLDTextureRec* texture, uint32_t face = 0, uint32_t level = 0,
                uint32_t slice = 0)
    {
        m_table.attachments[a] = texture;
        m_host.attachmentWords[4 * a] = face;
        m_host.attachmentWords[4 * a + 1] = level;
        m_host.attachmentWords[4 * a + 2] = slice;
    }

    // Loads the object for drawing as the dispatch update does.
    void MakeCurrent()
    {
        ASSERT_EQ(glrLoadVendorFramebuffer(m_drawing, m_record), 1);
        m_drawing->drawFramebuffer = &m_object;
        m_drawing->renderTarget.modeBits = m_record->modeWord;
        m_drawing->renderTarget.bufferMask = m_record->clearMask;
    }

    Events DrawBind()
    {
        gfxtest::RecordingStateProcessor& rec = Record();
        rec.log.events.clear();
        g575BindDrawFramebufferObject(m_drawing);
        return rec.log.StartingAny(
            {"SetColorBufferState(", "SetDepthBufferState(", "SetDrawingRectangle("});
    }

    size_t LiveSurfaceStates() const
    {
        size_t live = 0;
        for (unsigned int h = 1; h < 1024; ++h)
        {
            live += m_drawing->hw.ghal->StateProcessor()->GetSurfaceState(h) != nullptr ? 1 : 0;
        }
        return live;
    }

    static const RenderTargetPatchHeaderData& Patch(const GHAL3D::CSurface2DResource* resource)
    {
        return *static_cast<const RenderTargetPatchHeaderData*>(resource->GetKernelAllocation());
    }

    // Every token of every buffer the kernel took since the last clear, flushing first.
    std::vector<PlatformKernel::SubmittedToken> Tokens(uint8_t type)
    {
        m_gld.gldFlush(m_drawing);
        std::vector<PlatformKernel::SubmittedToken> found;
        for (const PlatformKernel::SubmittedBuffer& buffer : PlatformKernel::SubmittedBuffers())
        {
            EXPECT_EQ(buffer.fault, "");
            for (const PlatformKernel::SubmittedToken& token : buffer.tokens)
            {
                if (token.type == type)
                {
                    found.push_back(token);
                }
            }
        }
        return found;
    }

    GLDHostFramebufferRec m_host = {};
    GLDAttachmentTableRec m_table = {};
    GLDFramebufferRec* m_record = nullptr;
    GLDHostFramebufferObjectRec m_object = {};
    std::vector<Texture> m_textures;
};

GFXTEST_INSTANTIATE_ROADS(FramebufferObjectTest);

TEST_P(FramebufferObjectTest, ReadBufferSelectors)
{
    const struct
    {
        uint32_t buffer, mode, selector;
    } rows[] = {
        {0x400, 0, 1},     {0x404, 0x400, 1},  {0x401, 0x10, 3},  {0x407, 0, 1},
        {0x403, 0x410, 2}, {0x403, 0x400, 0},  {0x403, 0x10, 1},  {0x409, 0x100, 7},
        {0x409, 0x400, 0}, {0x40A, 0x100, 1},  {0x40A, 0x500, 0}, {0x40A, 0x200, 8},
        {0x40B, 0x300, 9}, {0x40B, 0x200, 1},  {0x402, 0x400, 0}, {0x405, 0, 1},
        {0x408, 0x400, 0}, {0x1234, 0x400, 0},
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(glrReadBuffer(r.buffer, r.mode), r.selector)
            << std::hex << r.buffer << " " << r.mode;
    }
}

TEST_P(FramebufferObjectTest, TheVendorLoadChecksAndDescribes)
{
    // Colour RGBA8 and depth 16: code 4 and depth code 1, colour and depth buffer bits.
    GLDTextureRec* color = MakeTexture(kRgba8, 32, 16);
    GLDTextureRec* depth = MakeTexture(kDepth16, 32, 16);
    Attach(0, color);
    Attach(kGLDDepthAttachment, depth);
    m_table.reload = 1;
    EXPECT_EQ(glrLoadVendorFramebuffer(m_drawing, m_record), 1);
    EXPECT_EQ(m_record->modeWord, 4u | 1u << 24);
    EXPECT_EQ(m_record->clearMask, 0x4100u);
    EXPECT_EQ(m_table.reload, 0u);
    EXPECT_EQ(m_table.unsupported, 0u);
    EXPECT_NE(color->kernelObject, nullptr) << "the attachments were loaded";
    EXPECT_NE(depth->kernelObject, nullptr);

    // One texel wider or higher than the limits, or refused by the host: unsupported.
    const uint32_t maxWidth = GHAL3D::CapsWord(*m_drawing->stateCaps, GHAL3D::kCapsWord49);
    m_host.width = static_cast<uint16_t>(maxWidth + 1);
    EXPECT_EQ(glrLoadVendorFramebuffer(m_drawing, m_record), 0);
    EXPECT_EQ(m_table.unsupported, 1u);
    m_host.width = static_cast<uint16_t>(maxWidth);
    EXPECT_EQ(glrLoadVendorFramebuffer(m_drawing, m_record), 1);
    EXPECT_EQ(m_table.unsupported, 0u);
    m_host.cannotRender = 1;
    EXPECT_EQ(glrLoadVendorFramebuffer(m_drawing, m_record), 0);
    EXPECT_EQ(m_table.unsupported, 1u);
    m_host.cannotRender = 0;
    m_host.width = 32;

    // A compressed colour image: unsupported.
    const_cast<GLDHostTextureRec*>(color->host)->levels[0].type = 0;
    EXPECT_EQ(glrLoadVendorFramebuffer(m_drawing, m_record), 0);
    EXPECT_EQ(m_table.unsupported, 1u);
    const_cast<GLDHostTextureRec*>(color->host)->levels[0].type = 0x8367;

    // RGBA16 colour: 0 with byte 81 as it was.
    m_table.unsupported = 0;
    GLDTextureRec* wide = MakeTexture(0x805B, 32, 16);
    Attach(0, wide);
    EXPECT_EQ(glrLoadVendorFramebuffer(m_drawing, m_record), 0);
    EXPECT_EQ(m_table.unsupported, 0u);

    // sRGB colour sets byte 82.
    GLDTextureRec* srgb = MakeTexture(kRgba8, 32, 16);
    const_cast<GLDHostTextureRec*>(srgb->host)->internalFormat = 0x8C43;
    Attach(0, srgb);
    EXPECT_EQ(glrLoadVendorFramebuffer(m_drawing, m_record), 1);
    EXPECT_EQ(m_table.srgb, 1u);
    EXPECT_EQ(m_record->modeWord & 0xFu, 4u);

    // Depth only: code 0, the depth bit; with a packed stencil attachment depth code 3.
    Attach(0, nullptr);
    EXPECT_EQ(glrLoadVendorFramebuffer(m_drawing, m_record), 1);
    EXPECT_EQ(m_record->modeWord, 1u << 24);
    EXPECT_EQ(m_record->clearMask, 0x100u);
    EXPECT_EQ(m_table.srgb, 0u);
    Attach(kGLDStencilAttachment, MakeTexture(kDepth24Stencil8, 32, 16));
    EXPECT_EQ(glrLoadVendorFramebuffer(m_drawing, m_record), 1);
    EXPECT_EQ(m_record->modeWord, 3u << 24);
    EXPECT_EQ(m_record->clearMask, 0x500u);
}

// Colour at level 0 and depth at level 1 of textures whose level-1 row is not a multiple of
// 4: the offsets differ and the object is unsupported; at a row that is, it is supported. With
// draw buffer 0 at 0 the check takes the first present colour attachment.
TEST_P(FramebufferObjectTest, AttachmentsAtDifferentPlaces)
{
    GLDTextureRec* color = MakeTexture(kRgba8, 32, 18, 2);
    GLDTextureRec* depth = MakeTexture(kDepth16, 32, 18, 2);
    GLDTextureRec* other = MakeTexture(kRgba8, 32, 16, 2);
    Attach(2, color);
    Attach(5, other, 0, 1);
    Attach(kGLDDepthAttachment, depth, 0, 1); // level 1 lies at y = 18
    m_host.drawBuffers[0] = 0;
    EXPECT_EQ(glrLoadVendorFramebuffer(m_drawing, m_record), 0);
    EXPECT_EQ(m_table.unsupported, 1u);
    // Both at level 1: the same place.
    Attach(2, color, 0, 1);
    EXPECT_EQ(glrLoadVendorFramebuffer(m_drawing, m_record), 1);
    // Draw buffer 0 names attachment 5 (16 rows: level 1 at y = 16) beside depth at y = 18.
    m_host.drawBuffers[0] = kAttachment0 + 5;
    EXPECT_EQ(glrLoadVendorFramebuffer(m_drawing, m_record), 0);
    GLDTextureRec* even = MakeTexture(kDepth16, 32, 16, 2);
    Attach(kGLDDepthAttachment, even, 0, 1);
    Attach(2, color, 0, 0);
    EXPECT_EQ(glrLoadVendorFramebuffer(m_drawing, m_record), 1);
}

// A cube-map attachment lies in its face's block of the surface (face blocks of 64 + 32 + 22
// rows for 64 x 64 faces): face 1 at y = 118, face 2 at y = 236. Beside a depth attachment at
// level 1 (y = 64) the first is not on a multiple of 4 rows, the second is.
TEST_P(FramebufferObjectTest, CubeFacesLieInTheirOwnBlocks)
{
    GLDTextureRec* cube = MakeTexture(kRgba8, 64, 64, 2, 6);
    GLDTextureRec* depth = MakeTexture(kDepth16, 64, 64, 2);
    Attach(kGLDDepthAttachment, depth, 0, 1);
    m_host.drawBuffers[0] = kAttachment0;
    for (const auto& row : {std::make_pair(1u, 0), std::make_pair(2u, 1), std::make_pair(0u, 1)})
    {
        Attach(0, cube, row.first, 0);
        EXPECT_EQ(glrLoadVendorFramebuffer(m_drawing, m_record), row.second)
            << "face " << row.first;
        EXPECT_EQ(m_table.unsupported, row.second == 0 ? 1u : 0u) << "face " << row.first;
    }
}

// The draw bind makes a render target per drawn attachment, each with its patch record, binds
// them and the drawing rectangle; a second bind replaces them; the release lets every one go
// and tells the kernel.
TEST_P(FramebufferObjectTest, DrawBindAndRelease)
{
    const size_t before = LiveSurfaceStates();
    GLDTextureRec* color = MakeTexture(kRgba8, 32, 16, 2);
    GLDTextureRec* depth = MakeTexture(kDepth16, 32, 16, 2);
    Attach(1, color, 0, 1, 0);
    Attach(kGLDDepthAttachment, depth, 0, 1, 0);
    m_host.drawBuffers[0] = 0;
    m_host.drawBuffers[2] = kAttachment0 + 1;
    m_host.drawBuffers[3] = kAttachment0 + 6; // absent
    ASSERT_NO_FATAL_FAILURE(MakeCurrent());
    const Events events = DrawBind();
    GLDContextHardwareState& hw = m_drawing->hw;
    const uint32_t c = hw.framebufferSurfaceStates[2];
    const uint32_t d = hw.framebufferExtraSurfaceState;
    ASSERT_NE(c, 0u);
    ASSERT_NE(d, 0u);
    EXPECT_EQ(events,
              (Events{"SetColorBufferState(0, 0)", "SetColorBufferState(0, 1)",
                      "SetColorBufferState(" + std::to_string(c) + ", 2)",
                      "SetColorBufferState(0, 3)", "SetColorBufferState(0, 4)",
                      "SetColorBufferState(0, 5)", "SetColorBufferState(0, 6)",
                      "SetColorBufferState(0, 7)", "SetDepthBufferState(" + std::to_string(d) + ")",
                      "SetDrawingRectangle({0 31 0 15})"}));
    EXPECT_EQ(color->renderTarget, 1u);
    const RenderTargetPatchHeaderData& patch = Patch(hw.framebufferResources[2]);
    EXPECT_EQ(patch.firstWord, 0u);
    EXPECT_EQ(patch.face, 0u);
    EXPECT_EQ(patch.level, 1u);
    EXPECT_EQ(patch.slice, 0u);
    EXPECT_EQ(patch.kernelObject, color->kernelObject);
    EXPECT_EQ(Patch(hw.framebufferExtraResource).kernelObject, depth->kernelObject);
    EXPECT_EQ(hw.framebufferResources[2]->GetWidth(), 32u);
    EXPECT_EQ(hw.framebufferResources[2]->GetHeight(), 16u);
    EXPECT_EQ(hw.framebufferResources[2]->GetHandle(), color->kernelObject->id & 0xFFFF);
    EXPECT_EQ(LiveSurfaceStates(), before + 2);

    DrawBind();
    EXPECT_EQ(LiveSurfaceStates(), before + 2) << "the second bind replaced the first";

    PlatformKernel::ClearSubmittedBuffers();
    Record().log.events.clear();
    glrReleaseCurrentFramebuffer(m_drawing);
    m_drawing->drawFramebuffer = nullptr;
    EXPECT_EQ(LiveSurfaceStates(), before);
    EXPECT_EQ(hw.framebufferResources[2], nullptr);
    EXPECT_EQ(hw.framebufferExtraResource, nullptr);
    EXPECT_EQ(Record().log.StartingAny({"SetColorBufferState(", "SetDepthBufferState("}),
              (Events{"SetColorBufferState(0, 2)", "SetDepthBufferState(0)"}));
    const auto released = Tokens(kGfxTokenReleaseDrawFramebuffer);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].payloadWords, 0u);
    glrReleaseCurrentReadFramebuffer(m_drawing);
    const auto read = Tokens(kGfxTokenReleaseReadFramebuffer);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].payloadWords, 0u);
}

// What the GPU receives of a draw: the colour attachment through the framebuffer binding-table
// header and the depth attachment through the depth header, both with {face, level, slice} and
// the attachment's object, whose uses the kernel drops once the buffer has executed; the patch
// record stays as it was.
TEST_P(FramebufferObjectTest, TheKernelPlacesTheAttachments)
{
    GLDTextureRec* color = MakeTexture(kRgba8, 32, 16, 3, 6);
    GLDTextureRec* depth = MakeTexture(kDepth16, 32, 16, 3, 6);
    Attach(0, color, 4, 2, 0);
    Attach(kGLDDepthAttachment, depth, 4, 2, 0);
    m_host.drawBuffers[0] = kAttachment0;
    ASSERT_NO_FATAL_FAILURE(MakeCurrent());
    g575BindDrawFramebufferObject(m_drawing);
    const GHAL3D::CSurface2DResource* depthResource = m_drawing->hw.framebufferExtraResource;
    ASSERT_NE(depthResource, nullptr);
    RenderTargetPatchHeaderData before = Patch(depthResource);
    // The compiled pixel kernel's binding table holds the colour buffer it writes.
    PlatformKernel::ClearSubmittedBuffers();
    ASSERT_NO_FATAL_FAILURE(Draw());
    const auto depthHeaders = Tokens(kGfxTokenDepthFramebuffer);
    ASSERT_EQ(depthHeaders.size(), 1u);
    EXPECT_EQ(depthHeaders[0].counted, std::vector<uint32_t>{depth->kernelObject->id});
    const auto tables = Tokens(kGfxTokenBindingTableFramebuffer);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].counted, std::vector<uint32_t>{color->kernelObject->id});
    // The depth header's words: 0x10001, 5, the object, 0, face, level, slice.
    const std::vector<PlatformKernel::SubmittedBuffer> buffers = PlatformKernel::SubmittedBuffers();
    bool seen = false;
    for (const PlatformKernel::SubmittedBuffer& buffer : buffers)
    {
        for (const PlatformKernel::SubmittedToken& token : buffer.tokens)
        {
            if (token.type == kGfxTokenBindingTableFramebuffer)
            {
                // One entry of five words after the count and size words: the object, its
                // slot, face, level and slice.
                uint32_t entry[7];
                ASSERT_EQ(token.payloadWords, 7u);
                std::memcpy(entry, buffer.bytes.data() + token.offset + 4, sizeof(entry));
                EXPECT_EQ(entry[0] >> 16, 1u);
                EXPECT_EQ(entry[1], 5u);
                EXPECT_EQ(entry[2], color->kernelObject->id);
                EXPECT_EQ(entry[4], 4u);
                EXPECT_EQ(entry[5], 2u);
                EXPECT_EQ(entry[6], 0u);
            }
            if (token.type != kGfxTokenDepthFramebuffer)
            {
                continue;
            }
            uint32_t words[7];
            std::memcpy(words, buffer.bytes.data() + token.offset + 4, sizeof(words));
            EXPECT_EQ(words[0], 0x10001u);
            EXPECT_EQ(words[1], 5u);
            EXPECT_EQ(words[2], depth->kernelObject->id);
            EXPECT_EQ(words[3], 0u);
            EXPECT_EQ(words[4], 4u);
            EXPECT_EQ(words[5], 2u);
            EXPECT_EQ(words[6], 0u);
            seen = true;
        }
    }
    EXPECT_TRUE(seen);
    const RenderTargetPatchHeaderData after = Patch(depthResource);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0) << "the record is unchanged";
    // Executed: only the creators' holds are left.
    EXPECT_EQ(depth->kernelObject->useWord, kGfxObjectHold);
    EXPECT_EQ(color->kernelObject->useWord, kGfxObjectHold);
    // The listing names both headers.
    std::string listing;
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        for (const std::string& line : gfxlisting::ListBuffer(buffers[i], i))
        {
            listing += line + "\n";
        }
    }
    EXPECT_NE(listing.find("depth buffer (framebuffer object)"), std::string::npos) << listing;
    EXPECT_NE(listing.find("binding table (framebuffer object)"), std::string::npos);
}

// A draw bind that replaces the render targets frees the old ones' patch records while the
// clear context still had them bound (from the last clear): the old surface states are deleted
// first, which turns every context's binding of them into the invalid handle, so a draw in the
// clear context without binding anew names no attachment (no depth header, no framebuffer
// binding-table entry) and one in the main context names both; under AddressSanitizer a read
// of a freed record would end the test.
TEST_P(FramebufferObjectTest, ReplacedRenderTargetsRecordsAreBoundByNoContext)
{
    GLDTextureRec* color = MakeTexture(kRgba8, 32, 16);
    GLDTextureRec* depth = MakeTexture(kDepth16, 32, 16);
    Attach(0, color);
    Attach(kGLDDepthAttachment, depth);
    m_host.drawBuffers[0] = kAttachment0;
    ASSERT_NO_FATAL_FAILURE(MakeCurrent());
    g575BindDrawFramebufferObject(m_drawing);
    m_drawing->renderTarget.window[0] = 32;
    m_drawing->renderTarget.window[1] = 16;
    m_drawing->hw.dispatch.colorOutputs = 0x1;
    glrClear(m_drawing, 0x4000 | 0x100);
    g575BindDrawFramebufferObject(m_drawing);
    Tokens(0);
    PlatformKernel::ClearSubmittedBuffers();

    GHAL3D::CPrivateStateProcessor* sp = m_drawing->hw.ghal->StateProcessor();
    ASSERT_EQ(sp->SetSWStateContext(m_drawing->hw.stateContexts[kG575ClearContext]), 1u);
    ASSERT_NO_FATAL_FAILURE(Draw());
    EXPECT_TRUE(Tokens(kGfxTokenDepthFramebuffer).empty());
    EXPECT_TRUE(Tokens(kGfxTokenBindingTableFramebuffer).empty());
    PlatformKernel::ClearSubmittedBuffers();
    ASSERT_EQ(sp->SetSWStateContext(1), 1u);
    ASSERT_NO_FATAL_FAILURE(Draw());
    const auto depthHeaders = Tokens(kGfxTokenDepthFramebuffer);
    ASSERT_EQ(depthHeaders.size(), 1u);
    EXPECT_EQ(depthHeaders[0].counted, std::vector<uint32_t>{depth->kernelObject->id});
    const auto tables = Tokens(kGfxTokenBindingTableFramebuffer);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].counted, std::vector<uint32_t>{color->kernelObject->id});
    g575ReleasePassThroughShaders(m_drawing);
}

// The read bind is one record: with 128 bytes left in the buffer it lies whole in it, its count
// word says what it names, the render-target flags are cleared with a read-after-write hazard,
// and the kernel drops the uses it counted.
TEST_P(FramebufferObjectTest, TheReadBindIsOneRecordAtABuffersEnd)
{
    GLDTextureRec* color = MakeTexture(kRgba8, 32, 16);
    GLDTextureRec* depth = MakeTexture(kDepth16, 32, 16);
    Attach(2, color);
    Attach(5, MakeTexture(kRgba8, 32, 16));
    Attach(kGLDDepthAttachment, depth);
    m_host.readBuffer = 0; // the first present colour attachment: 2
    ASSERT_EQ(glrLoadVendorReadFramebuffer(m_drawing, m_record), 1);
    m_drawing->readFramebuffer = &m_object;
    color->renderTarget = 1;
    GHAL3D::CPublicCommandTransport* transport = m_drawing->commandTransport;
    PlatformKernel::ClearSubmittedBuffers();
    unsigned char* p = nullptr;
    while (transport->GetAvailableSpace() >= 192)
    {
        ASSERT_EQ(transport->GetSpace(64, p), 1u);
        std::memset(p, 0, 64);
        transport->PutSpace(0);
    }
    ASSERT_GE(transport->GetAvailableSpace(), 128u);
    Record().log.events.clear();
    m_drawing->hw.forcedDirty = 0;
    g575BindReadFramebufferObject(m_drawing);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 0u) << "it fitted the buffer";
    EXPECT_EQ(Record().log.Count("SetReadAfterWriteHazard("), 1u);
    EXPECT_EQ(color->renderTarget, 0u);
    EXPECT_EQ(m_drawing->hw.forcedDirty, kG575CommandSpaceTag);
    const auto reads = Tokens(kGfxTokenBindReadFramebuffer);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].payloadWords, 4u);
    EXPECT_EQ(reads[0].counted,
              (std::vector<uint32_t>{color->kernelObject->id, depth->kernelObject->id}));
    EXPECT_EQ(color->kernelObject->useWord, kGfxObjectHold);
    EXPECT_EQ(depth->kernelObject->useWord, kGfxObjectHold);
    const std::vector<PlatformKernel::SubmittedBuffer> buffers = PlatformKernel::SubmittedBuffers();
    uint32_t count = 0;
    std::memcpy(&count, buffers[0].bytes.data() + reads[0].offset + 4, sizeof(count));
    EXPECT_EQ(count, 3u | 2u << 16);

    // Depth only: one id and the count word 1 | 1 << 16.
    Attach(2, nullptr);
    Attach(5, nullptr);
    ASSERT_EQ(glrLoadVendorReadFramebuffer(m_drawing, m_record), 1);
    PlatformKernel::ClearSubmittedBuffers();
    g575BindReadFramebufferObject(m_drawing);
    const auto depthOnly = Tokens(kGfxTokenBindReadFramebuffer);
    ASSERT_EQ(depthOnly.size(), 1u);
    EXPECT_EQ(depthOnly[0].counted, std::vector<uint32_t>{depth->kernelObject->id});
    const std::vector<PlatformKernel::SubmittedBuffer> again = PlatformKernel::SubmittedBuffers();
    std::memcpy(&count, again[0].bytes.data() + depthOnly[0].offset + 4, sizeof(count));
    EXPECT_EQ(count, 1u | 1u << 16);
}

TEST_P(FramebufferObjectTest, UnbindReleasesWhereCurrent)
{
    Attach(0, MakeTexture(kRgba8, 32, 16));
    m_host.drawBuffers[0] = kAttachment0;
    ASSERT_NO_FATAL_FAILURE(MakeCurrent());
    m_drawing->readFramebuffer = &m_object;
    g575BindDrawFramebufferObject(m_drawing);
    ASSERT_NE(m_drawing->hw.framebufferResources[0], nullptr);
    GLDFramebufferRec* other = nullptr;
    ASSERT_EQ(gldCreateFramebuffer(m_drawing, &other, &m_host, &m_table), 0);
    gldUnbindFramebuffer(m_drawing, other);
    EXPECT_EQ(m_drawing->drawFramebuffer, &m_object);
    gldDestroyFramebuffer(m_drawing, other);
    PlatformKernel::ClearSubmittedBuffers();
    gldUnbindFramebuffer(m_drawing, m_record);
    EXPECT_EQ(m_drawing->drawFramebuffer, nullptr);
    EXPECT_EQ(m_drawing->readFramebuffer, nullptr);
    EXPECT_EQ(m_drawing->hw.framebufferResources[0], nullptr);
    EXPECT_EQ(Tokens(kGfxTokenReleaseDrawFramebuffer).size(), 1u);
    EXPECT_EQ(Tokens(kGfxTokenReleaseReadFramebuffer).size(), 1u);
}

TEST_P(FramebufferObjectTest, AllocationFailureLeaksNothing)
{
    Attach(0, MakeTexture(kRgba8, 32, 16));
    Attach(kGLDDepthAttachment, MakeTexture(kDepth16, 32, 16));
    m_host.drawBuffers[0] = kAttachment0;
    ASSERT_NO_FATAL_FAILURE(MakeCurrent());
    m_drawing->readFramebuffer = &m_object;
    // Once first, so that the state processor's tables have grown to their size.
    g575BindDrawFramebufferObject(m_drawing);
    g575ReleaseFramebufferSlots(m_drawing);
    const size_t before = LiveSurfaceStates();
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            g575BindDrawFramebufferObject(m_drawing);
            g575BindReadFramebufferObject(m_drawing);
            p.Disarm();
            const GLDContextHardwareState& hw = m_drawing->hw;
            for (uint32_t i = 0; i < 8; ++i)
            {
                if (hw.framebufferSurfaceStates[i] != 0)
                {
                    EXPECT_NE(hw.framebufferResources[i], nullptr);
                }
                if (hw.framebufferResources[i] != nullptr)
                {
                    EXPECT_NE(hw.framebufferResources[i]->GetKernelAllocation(), nullptr);
                }
            }
            g575ReleaseFramebufferSlots(m_drawing);
            EXPECT_EQ(LiveSurfaceStates(), before) << p.Step();
        });
    EXPECT_GT(failed, 0u);
}
} // namespace
