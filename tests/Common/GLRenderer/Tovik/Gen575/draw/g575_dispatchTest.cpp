// g575_dispatchTest.cpp: the render dispatch table and the dispatch update on a family-7
// context of the layer's own classes, through the road's entries: the slots gldInitDispatch
// fills, the renderer sets the fallback word chooses with the result and change words they
// give, the loaders of framebuffer objects, textures and queries, the colour outputs, the
// finish, flush and swap choice, the lock, and the state-processor calls of the update.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_clear.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebufferobject.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_accum.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_blit.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_bitmap.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_copypixels.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_drawpixels.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_readpixels.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_primbuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_query.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_stubs.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_updatestate.h"
#include "support/CommandTransportDouble.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Platform/Host/HostTexture.h"
#include "support/DrawContextFixture.h"
#include "Platform/Host/SharedSurface.h"
#include "support/MutexProbe.h"

namespace
{
// What occupies a group of slots.
enum class Held
{
    Real,
    Noop,
};

// The recording state processor that notes, at the calls the hubs make themselves, whether
// another thread would find the share group's mutex taken.
struct LockProbe : gfxtest::RecordingStateProcessor
{
    using gfxtest::RecordingStateProcessor::RecordingStateProcessor;
    void SetTwoSidedColorEnable(bool enable) override
    {
        Note();
        gfxtest::RecordingStateProcessor::SetTwoSidedColorEnable(enable);
    }
    bool SetVertexShader(unsigned int handle) override
    {
        Note();
        return gfxtest::RecordingStateProcessor::SetVertexShader(handle);
    }
    void Note() { held.push_back(!gfxtest::FreeForAnotherThread(*mutex)); }
    pthread_mutex_t* mutex = nullptr;
    std::vector<bool> held;
};

class DispatchTest : public gfxtest::DrawContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        ASSERT_EQ(m_gld.gldInitDispatch(m_drawing, &m_table, m_description), 5u);
    }

    uint32_t Update(GLDHostChangeRec& changes)
    {
        return m_gld.gldUpdateDispatch(m_drawing, &m_table, &changes);
    }

    const void* At(uint32_t slot) const { return GLDDispatchSlot(m_table, slot); }

    // Slots 6-15 and 20-22, and 3-5.
    Held Primitives() const { return Group({6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 21, 22}); }
    Held Pixels() const { return Group({3, 4, 5}); }

    Held Group(std::initializer_list<uint32_t> slots) const
    {
        const void* noop = reinterpret_cast<const void*>(m_gld.glrTovikRenderNoop);
        size_t noops = 0;
        for (uint32_t slot : slots)
        {
            noops += At(slot) == noop ? 1 : 0;
        }
        EXPECT_TRUE(noops == 0 || noops == slots.size()) << "a group is all of one kind";
        return noops == 0 ? Held::Real : Held::Noop;
    }

    GLDRenderDispatchTable m_table = {};
    uint8_t m_description[24] = {};
};

GFXTEST_INSTANTIATE_ROADS(DispatchTest);

template <class F> const void* Code(F f)
{
    return reinterpret_cast<const void*>(f);
}

TEST_P(DispatchTest, InitFillsEverySlotAndReportsTheRendererSet)
{
    const void* expected[kGLDDispatchSlots] = {
        Code(&glrAccum),
        Code(&glrClear),
        Code(&glrReadPixels),
        Code(&glrDrawPixels),
        Code(&glrCopyPixels),
        Code(&glrRenderBitmap),
        Code(&glrTovikRenderPoints),
        Code(&glrTovikRenderLines),
        Code(&glrTovikRenderLineStrip),
        Code(&glrTovikRenderLineLoop),
        Code(&glrTovikRenderPolygon),
        Code(&glrTovikRenderTriangles),
        Code(&glrTovikRenderTriangleFan),
        Code(&glrTovikRenderTriangleStrip),
        Code(&glrTovikRenderQuads),
        Code(&glrTovikRenderQuadStrip),
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        Code(&glrTovikRenderPointsPtr),
        Code(&glrTovikRenderLinesPtr),
        Code(&glrTovikRenderPolygonPtr),
        Code(&glrTovikBeginPrimitiveBuffer),
        Code(&glrTovikEndPrimitiveBuffer),
        nullptr,
        nullptr,
        Code(&gldFinish),
        Code(&gldFlush),
        Code(&glrSwapSwap), // double-buffered
        Code(&glrSetFence),
        Code(&glrNoopRenderVertexArray),
        Code(&glrBlitFramebuffer),
    };
    if (GetParam() == gfxtest::Road::Direct)
    {
        for (uint32_t slot = 0; slot < kGLDDispatchSlots; ++slot)
        {
            EXPECT_EQ(At(slot), expected[slot]) << "slot " << slot;
        }
    }
    for (uint32_t slot : {16u, 17u, 18u, 19u, 25u, 26u})
    {
        EXPECT_EQ(At(slot), nullptr) << slot;
    }
    EXPECT_EQ(std::memcmp(m_description, &m_drawing->window, 24), 0);
    EXPECT_EQ(m_hostState.dispatchRecord.vertexTables[0], m_drawing->hw.vertexScratch[0]);
    EXPECT_EQ(m_hostState.dispatchRecord.vertexTables[1], m_drawing->hw.vertexScratch[1]);
    EXPECT_EQ(m_drawing->hw.dispatch.hardwareVertex, 1u);

    const struct
    {
        uint32_t fallback;
        uint32_t result;
    } cases[] = {{0, 5}, {0x20, 4}, {0x8000, 4}, {0x10000, 0}, {0x800000, 0}, {0x1000000, 5}};
    for (const auto& c : cases)
    {
        m_drawing->hw.fallback = c.fallback;
        EXPECT_EQ(m_gld.gldInitDispatch(m_drawing, &m_table, nullptr), c.result) << c.fallback;
        EXPECT_EQ(m_drawing->hw.dispatch.hardwareVertex, c.result == 5 ? 1u : 0u);
    }
}

// One table of fallback words and renderer-set transitions: for each update the result word,
// the change words afterwards, the set, every slot group, and the state processor's calls.
TEST_P(DispatchTest, TheRendererSetFollowsTheFallbackWord)
{
    gfxtest::RecordingStateProcessor& rec = Record();
    const std::vector<const void*> fixedBefore = [&]
    {
        std::vector<const void*> slots;
        for (uint32_t slot : {0u, 1u, 2u, 23u, 24u, 30u, 31u, 32u})
        {
            slots.push_back(At(slot));
        }
        return slots;
    }();
    const struct
    {
        const char* name;
        uint32_t fallback;
        GLDHostChangeRec in;
        uint32_t result;
        GLDHostChangeRec out;
        uint16_t set;
        Held primitives;
        Held pixels;
        std::vector<std::string> calls;
    } rows[] = {
        {"no fallback, set 0 kept", 0, {}, 5, {}, 0, Held::Real, Held::Real, {}},
        {"vertex fallback: host vertex processing",
         0x20,
         {{0, 0, 0, 0x20000000}},
         4,
         {{0x800000, 0, 0, 0x20000000}},
         1,
         Held::Real,
         Held::Real,
         {"SetTwoSidedColorEnable(0)"}},
        {"whole-draw fallback: host rendering",
         0x10000,
         {},
         0,
         {{0xC00001, 0, 0, 0}},
         2,
         Held::Noop,
         Held::Noop,
         {}},
        {"back to hardware vertices",
         0,
         {{0, 0, 0, 0x90400000}},
         7,
         {{0xC00001, 0, 0, 0x90400000}},
         0,
         Held::Noop,
         Held::Real,
         {"SetVertexShader(0)", "SetPixelShader(0)"}},
        {"hardware vertices to host rendering",
         0x800000,
         {},
         0,
         {{0xC00001, 0, 0, 0}},
         2,
         Held::Noop,
         Held::Noop,
         {}},
        {"host rendering to host vertex processing",
         0x1,
         {{0, 0, 0, 0x100000}},
         6,
         {{0xC00001, 0, 0, 0x100000}},
         1,
         Held::Real,
         Held::Real,
         {}},
        {"host vertex processing to hardware vertices",
         0,
         {},
         5,
         {{0x800000, 0, 0, 0}},
         0,
         Held::Noop,
         Held::Real,
         {}},
        {"the same set again changes nothing", 0, {}, 5, {}, 0, Held::Noop, Held::Real, {}},
    };
    for (const auto& row : rows)
    {
        m_drawing->hw.fallback = row.fallback;
        GLDHostChangeRec changes = row.in;
        rec.log.events.clear();
        EXPECT_EQ(Update(changes), row.result) << row.name;
        for (uint32_t w = 0; w < 4; ++w)
        {
            EXPECT_EQ(changes.words[w], row.out.words[w]) << row.name << ": word " << w;
        }
        EXPECT_EQ(m_drawing->hw.dispatch.rendererSet, row.set) << row.name;
        EXPECT_EQ(m_drawing->hw.dispatch.hardwareVertex, row.set == 0 ? 1u : 0u) << row.name;
        EXPECT_EQ(Primitives(), row.primitives) << row.name;
        EXPECT_EQ(Pixels(), row.pixels) << row.name;
        // The update's own calls (the state groups of the changed words run as well).
        EXPECT_EQ(
            rec.log.StartingAny({"SetTwoSidedColorEnable(", "SetVertexShader(", "SetPixelShader("}),
            row.calls)
            << row.name;
    }
    std::vector<const void*> fixedAfter;
    for (uint32_t slot : {0u, 1u, 2u, 23u, 24u, 30u, 31u, 32u})
    {
        fixedAfter.push_back(At(slot));
    }
    EXPECT_EQ(fixedAfter, fixedBefore) << "slots no update rewrites";
}

// The host's fallback request reaches the fallback word under word 3 bit 31; the changed
// fallback chooses the primitive groups again and the programs are loaded.
TEST_P(DispatchTest, AFallbackRequestRechoosesGroupsAndLoadsPrograms)
{
    uint32_t zero = 0;
    ASSERT_EQ(m_gld.gldSetInteger(m_drawing, 666, &zero), 0);
    const uint32_t stamp = m_shared->stateStamp;
    GLDHostChangeRec changes = {{0, 0, 0, 0x80000000}};
    EXPECT_EQ(Update(changes), 0x26u) << "groups changed (32), array rebuilt (2), host vertices";
    EXPECT_EQ(changes.words[0], 0x800000u);
    EXPECT_EQ(changes.words[1], 0x80000000u);
    EXPECT_EQ(changes.words[3], 0x90000000u);
    EXPECT_EQ(m_drawing->hw.fallback & 0x100020u, 0x20u);
    EXPECT_EQ(m_drawing->hw.dispatch.groupConfiguration, 2u);
    EXPECT_EQ(m_config.primitiveGroupMasks[0], 0x1EBFFFFFu);
    EXPECT_EQ(m_shared->stateStamp, stamp) << "no stamp for these";

    GLDHostChangeRec again = {{0, 0, 0, 0x80000000}};
    EXPECT_EQ(Update(again), 0x6u) << "the request is in force already";
    EXPECT_EQ(again.words[3], 0x80000000u);
}

// The change bits that mark state programs depend on, and the stamps they draw.
TEST_P(DispatchTest, ChangeBitsDrawTheirStamps)
{
    const struct
    {
        const char* name;
        GLDHostChangeRec in;
        uint32_t w3;
        bool first;
        bool second;
    } rows[] = {
        {"colour clamp: the vertex program", {{0, 0, 0, 0x1000}}, 0x401000, false, true},
        {"points: the fragment program", {{0x400000, 0, 0, 0}}, 0x1000000, true, false},
        {"the mirrored value", {{0, 0, 0x1000000, 0}}, 0x1400000, true, true},
        {"the mirrored value unchanged", {{0, 0, 0x1000000, 0}}, 0, false, false},
    };
    m_hostState.mirroredValue = 7;
    for (const auto& row : rows)
    {
        const uint32_t first = m_drawing->stateStamps[0];
        const uint32_t second = m_drawing->stateStamps[1];
        GLDHostChangeRec changes = row.in;
        Update(changes);
        EXPECT_EQ(changes.words[3], row.w3) << row.name;
        EXPECT_EQ(m_drawing->stateStamps[0] != first, row.first) << row.name;
        EXPECT_EQ(m_drawing->stateStamps[1] != second, row.second) << row.name;
    }
    EXPECT_EQ(m_drawing->hw.dispatch.mirroredValue, 7u);
}

// The colour outputs: the draw-buffer list's entries, else 1 and the depth-only flag with a
// depth or stencil buffer, else 0x100.
TEST_P(DispatchTest, ColourOutputsFollowTheDrawBuffers)
{
    GLDHostChangeRec drawBuffers = {{0x80, 0, 0, 0}};
    m_hostState.drawBuffers[0] = 0x405;
    m_hostState.drawBuffers[2] = 0x406;
    const uint32_t stamp = m_drawing->stateStamps[0];
    Update(drawBuffers);
    EXPECT_EQ(m_drawing->hw.dispatch.colorOutputs, 0x5u);
    EXPECT_EQ(m_drawing->hw.dispatch.depthOnly, 0u);
    EXPECT_NE(drawBuffers.words[3] & 0x1000000u, 0u);
    EXPECT_NE(m_drawing->stateStamps[0], stamp);

    // No colour output on a window with a depth buffer (the drawing context has one).
    std::memset(m_hostState.drawBuffers, 0, sizeof(m_hostState.drawBuffers));
    GLDHostChangeRec none = {{0x80, 0, 0, 0}};
    Update(none);
    EXPECT_EQ(m_drawing->hw.dispatch.colorOutputs, 1u);
    EXPECT_EQ(m_drawing->hw.dispatch.depthOnly, 1u);
    // And without one.
    const uint32_t mode = m_drawing->modeBits;
    m_drawing->modeBits &= ~0x3000000u;
    GLDHostChangeRec flat = {{0x80, 0, 0, 0}};
    Update(flat);
    EXPECT_EQ(m_drawing->hw.dispatch.colorOutputs, 0x100u);
    EXPECT_EQ(m_drawing->hw.dispatch.depthOnly, 0u);
    m_drawing->modeBits = mode;
}

// A framebuffer object the driver may draw into directly is loaded: its description, its draw
// buffers, the y-flip height and byte, a stamp; with only a depth attachment it draws colour
// output 0 as depth only. Going back to the window takes the window's description again.
TEST_P(DispatchTest, FramebufferObjectsAreLoadedAndLetGo)
{
    GLDHostFramebufferRec host = {};
    host.width = 32;
    host.height = 16;
    GLDAttachmentTableRec attachments = {};
    // The depth attachment is a shared surface: loading binds its plane to the accelerator.
    static GLDHostTextureRec shared = {};
    shared.flags = kGLDTextureSharedSurface;
    shared.sharedSurface = 0xABCD;
    shared.planes[0] = 1;
    GLDTextureRec depthTexture = {};
    depthTexture.host = &shared;
    attachments.attachments[kGLDDepthAttachment] = &depthTexture;
    PlatformHost::ResetSharedSurfaceBinds();
    GLDFramebufferRec record = {&host, &attachments, 0x100, 0x2000000};
    GLDHostFramebufferObjectRec object = {};
    object.driverRecord = &record;
    object.hostRecord = &host;
    object.attachments = &attachments;
    m_hostState.drawFramebuffer = &object;
    m_drawing->hw.dispatch.windowYFlip = 1;

    GLDHostChangeRec changes = {{0x40000000, 0, 0, 0}};
    const uint32_t stamp = m_drawing->stateStamps[0];
    EXPECT_EQ(Update(changes) & 0x18u, 0u);
    EXPECT_EQ(m_drawing->drawFramebuffer, &object);
    EXPECT_EQ(m_drawing->renderTarget.modeBits, 0x2000000u);
    EXPECT_EQ(m_drawing->renderTarget.bufferMask, 0x100u);
    EXPECT_EQ(m_drawing->renderTarget.window[0], 32u);
    EXPECT_EQ(m_drawing->renderTarget.window[1], 16u);
    EXPECT_EQ(m_drawing->hw.dispatch.yFlipHeight, 15.0f);
    EXPECT_EQ(m_drawing->hw.dispatch.windowYFlip, 0u);
    EXPECT_EQ(changes.words[3], 0x9000000u) << "the flip height and the render target changed";
    EXPECT_NE(m_drawing->stateStamps[0], stamp);
    EXPECT_EQ(m_drawing->hw.dispatch.colorOutputs, 1u);
    EXPECT_EQ(m_drawing->hw.dispatch.depthOnly, 1u);
    const std::vector<PlatformHost::SharedSurfaceBind> binds = PlatformHost::SharedSurfaceBinds();
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].surface, 0xABCDu);
    EXPECT_EQ(binds[0].plane, 1u);
    EXPECT_EQ(binds[0].accelerator, kServiceBase);

    // One the host renders itself, or one the driver's load refuses (a shared-surface
    // attachment without a data type cannot be loaded), is not loaded: the result says so.
    object.software = 1;
    GLDHostChangeRec software = {{0x40000000, 0, 0, 0}};
    EXPECT_EQ(Update(software) & 0x8u, 0x8u);
    EXPECT_EQ(m_drawing->drawFramebuffer, nullptr);
    EXPECT_EQ(m_drawing->renderTarget.window[0], m_drawing->window.width);
    EXPECT_EQ(software.words[3] & 0x1000000u, 0x1000000u);
    object.software = 0;
    object.driverLoad = 1;
    GLDHostChangeRec load = {{0xC0000000, 0, 0, 0}};
    m_hostState.readFramebuffer = &object;
    EXPECT_EQ(Update(load) & 0x18u, 0x18u);
    m_hostState.drawFramebuffer = nullptr;
    m_hostState.readFramebuffer = nullptr;
    GLDHostChangeRec window = {{0xC0000000, 0, 0, 0}};
    EXPECT_EQ(Update(window) & 0x18u, 0u);
}

// Framebuffer objects the driver loads itself: for drawing and reading, with their attachments
// loaded and the record's mode word and clear mask in the render-target description; a
// depth-only one draws colour output 0 as depth only; back to the window, both are released
// (the kernel is told of each).
TEST_P(DispatchTest, VendorFramebufferObjectsAreLoadedAndReleased)
{
    PlatformHost::HostTexture colorHost;
    colorHost.Format(0x8058, 0x80E1, 0x8367).Chain(32, 16);
    PlatformHost::HostTexture depthHost;
    depthHost.Format(0x81A5, 0x1902, 0x1403).Chain(32, 16);
    depthHost.Record()->baseFormat = 0x1902;
    for (PlatformHost::HostTexture* h : {&colorHost, &depthHost})
    {
        std::memset(h->Record()->loadLevels, 0, sizeof(h->Record()->loadLevels));
    }
    GLDTextureRec* color = nullptr;
    GLDTextureRec* depth = nullptr;
    ASSERT_EQ(gldCreateTexture(m_drawing->shared, &color, colorHost.Record()), 0);
    ASSERT_EQ(gldCreateTexture(m_drawing->shared, &depth, depthHost.Record()), 0);
    GLDHostFramebufferRec host = {};
    host.width = 32;
    host.height = 16;
    host.drawBuffers[0] = 0x8CE0;
    GLDAttachmentTableRec attachments = {};
    attachments.attachments[0] = color;
    attachments.attachments[kGLDDepthAttachment] = depth;
    GLDFramebufferRec* record = nullptr;
    ASSERT_EQ(gldCreateFramebuffer(m_drawing, &record, &host, &attachments), 0);
    GLDHostFramebufferObjectRec object = {};
    object.driverLoad = 1;
    object.driverRecord = record;
    object.hostRecord = &host;
    object.attachments = &attachments;
    m_hostState.drawFramebuffer = &object;
    m_hostState.readFramebuffer = &object;
    m_drawing->hw.dispatch.windowYFlip = 1;

    GLDHostChangeRec load = {{0xC0000000, 0, 0, 0}};
    EXPECT_EQ(Update(load) & 0x18u, 0u) << "both loaded";
    EXPECT_EQ(m_drawing->drawFramebuffer, &object);
    EXPECT_EQ(m_drawing->readFramebuffer, &object);
    EXPECT_NE(color->kernelObject, nullptr);
    EXPECT_EQ(m_drawing->renderTarget.modeBits, 4u | 1u << 24);
    EXPECT_EQ(m_drawing->renderTarget.bufferMask, 0x4100u);
    EXPECT_EQ(m_drawing->renderTarget.window[0], 32u);
    EXPECT_EQ(m_drawing->renderTarget.window[1], 16u);
    EXPECT_EQ(m_drawing->hw.dispatch.yFlipHeight, 15.0f);
    EXPECT_EQ(m_drawing->hw.dispatch.windowYFlip, 0u);
    EXPECT_EQ(m_drawing->hw.dispatch.colorOutputs, 1u);
    EXPECT_EQ(m_drawing->hw.dispatch.depthOnly, 0u);

    // Depth only: colour output 0 as depth only.
    attachments.attachments[0] = nullptr;
    host.drawBuffers[0] = 0;
    attachments.reload = 1;
    GLDHostChangeRec depthOnly = {{0xC0000000, 0, 0, 0}};
    EXPECT_EQ(Update(depthOnly) & 0x18u, 0u);
    EXPECT_EQ(attachments.reload, 0u);
    EXPECT_EQ(m_drawing->renderTarget.modeBits, 1u << 24);
    EXPECT_EQ(m_drawing->renderTarget.bufferMask, 0x100u);
    EXPECT_EQ(m_drawing->hw.dispatch.colorOutputs, 1u);
    EXPECT_EQ(m_drawing->hw.dispatch.depthOnly, 1u);

    // Back to the window: both released, the kernel told.
    m_hostState.drawFramebuffer = nullptr;
    m_hostState.readFramebuffer = nullptr;
    PlatformKernel::ClearSubmittedBuffers();
    GLDHostChangeRec window = {{0xC0000000, 0, 0, 0}};
    EXPECT_EQ(Update(window) & 0x18u, 0u);
    EXPECT_EQ(m_drawing->drawFramebuffer, nullptr);
    EXPECT_EQ(m_drawing->readFramebuffer, nullptr);
    m_gld.gldFlush(m_drawing);
    std::vector<uint8_t> types;
    for (const PlatformKernel::SubmittedBuffer& buffer : PlatformKernel::SubmittedBuffers())
    {
        for (const PlatformKernel::SubmittedToken& token : buffer.tokens)
        {
            types.push_back(token.type);
        }
    }
    EXPECT_EQ(std::count(types.begin(), types.end(), uint8_t{0x38}), 1);
    EXPECT_EQ(std::count(types.begin(), types.end(), uint8_t{0x3A}), 1);
    gldDestroyFramebuffer(m_drawing, record);
    gldDestroyTexture(m_drawing->shared, color);
    gldDestroyTexture(m_drawing->shared, depth);
}

// Textures: a unit whose texture fails to load (level 0 of width 0) gets a null entry, its
// failure bit and fallback bit 21, which selects host rendering, and the texture keeps dirty
// bits 0-2; a texture without work is bound, with its clamp flag and rectangle sizes copied;
// one the driver loads is bound loaded.
TEST_P(DispatchTest, TexturesAreLoadedPerChangedUnit)
{
    GLDTextureRec ready = {};
    ready.clampLinear = 1;
    ready.rectangle = 1;
    ready.inverseWidth = 0.5f;
    ready.inverseHeight = 0.25f;
    PlatformHost::HostTexture broken(1, kGLDTarget3D);
    broken.Format(0x8058, 0x80E1, 0x8367).Chain(8, 8, 2, 1);
    broken.Level(0, 0).width = 0;
    GLDTextureRec dirty = {};
    dirty.dirty = kG575TextureDirtyAllLevels;
    dirty.host = broken.Record();
    GLDHostTextureObjectRec readyObject = {};
    readyObject.complete = 1;
    readyObject.driverRecord = &ready;
    GLDHostTextureObjectRec dirtyObject = readyObject;
    dirtyObject.driverRecord = &dirty;
    m_hostState.textures[0 * kGLDTextureTargets + kGLDTarget2D] = &readyObject;
    m_hostState.textures[3 * kGLDTextureTargets + kGLDTarget3D] = &dirtyObject;
    // Unit 0 samples 2D, unit 3 3D; the others none.
    m_hostState.textureTargets = ~uint64_t{0} & ~uint64_t{0xF} & ~(uint64_t{0xF} << 12);
    m_hostState.textureTargets |= uint64_t{kGLDTarget2D} | (uint64_t{kGLDTarget3D} << 12);
    m_hostState.textureEnableMask = 0xF00F;

    GLDHostChangeRec changes = {{0, 0x9, 0, 0}};
    EXPECT_EQ(Update(changes), 0x22u) << "host rendering; the groups and programs again";
    const G575DispatchState& d = m_drawing->hw.dispatch;
    EXPECT_EQ(d.unitTextures[0], &ready);
    EXPECT_EQ(d.unitTextures[3], nullptr);
    EXPECT_EQ(d.textureLoadFailures, 0x8u);
    EXPECT_EQ(dirty.dirty & 7, kG575TextureDirtyAllLevels);
    EXPECT_EQ(dirty.kernelObject, nullptr);
    EXPECT_NE(m_drawing->hw.fallback & 0x200000u, 0u);
    EXPECT_EQ(d.unitTextureFlags, 0x1u);
    EXPECT_EQ(d.unitPairs[0][0], 0.5f);
    EXPECT_EQ(d.unitPairs[0][1], 0.25f);
    EXPECT_EQ(changes.words[3], 0x9400000u) << "fallback, pair and flag changes";
    EXPECT_EQ(d.rendererSet, kG575RendererHost);

    // Unit 3 no longer samples: its failure goes, and with it bit 21 and host rendering.
    m_hostState.textureEnableMask = 0xF;
    GLDHostChangeRec unbound = {{0, 0x8, 0, 0}};
    EXPECT_EQ(Update(unbound), 0x27u);
    EXPECT_EQ(d.textureLoadFailures, 0u);
    EXPECT_EQ(m_drawing->hw.fallback & 0x200000u, 0u);
    EXPECT_EQ(d.unitTextureFlags, 0x1u);
}

// An incomplete texture samples the share group's zero texture for its target and depth kind:
// made on first use, loaded by the driver, bound to the unit.
TEST_P(DispatchTest, IncompleteTexturesSampleALoadedZeroTexture)
{
    PlatformHost::HostTexture depthHost(1, kGLDTarget2D);
    depthHost.Format(0x1902, 0x1902, 0x1405).Chain(4, 4);
    GLDTextureRec incomplete = {};
    incomplete.host = depthHost.Record();
    GLDHostTextureObjectRec object = {};
    object.complete = 0;
    object.driverRecord = &incomplete;
    m_hostState.textures[0 * kGLDTextureTargets + kGLDTarget2D] = &object;
    m_hostState.textureTargets = ~uint64_t{0xF} | uint64_t{kGLDTarget2D};
    m_hostState.textureEnableMask = 0xF;
    GLDHostChangeRec changes = {{0, 0x9, 0, 0}};
    Update(changes);
    const G575DispatchState& d = m_drawing->hw.dispatch;
    GLDTextureRec* zero = m_drawing->shared->zeroTextures[1][kGLDTarget2D];
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(d.unitTextures[0], zero);
    EXPECT_EQ(d.textureLoadFailures, 0u);
    ASSERT_NE(zero->kernelObject, nullptr);
    EXPECT_EQ(zero->kernelObject->stagedLevels[0], 1);
    EXPECT_EQ(zero->dirty & 7, 0);
    EXPECT_EQ(m_drawing->hw.fallback & 0x200000u, 0u);
}

// Queries: a query the host makes current for a target becomes the context's active one; one
// the host moved to another target is ended there first.
TEST_P(DispatchTest, QueriesFollowTheHostsCurrentOnes)
{
    GLDHostQueryRec a = {0xFFFFFFFFu, kGLDQueryInactive, 0};
    GLDHostQueryRec b = {0xFFFFFFFFu, kGLDQueryInactive, 0};
    m_hostState.currentQueries[0] = &a;
    m_hostState.currentQueries[2] = &b;
    GLDHostChangeRec changes = {{0, 0, 0, 0x8000}};
    Update(changes);
    const G575DispatchState& d = m_drawing->hw.dispatch;
    EXPECT_EQ(d.activeQueries[0], &a);
    EXPECT_EQ(d.activeQueries[2], &b);
    EXPECT_EQ(a.state, 0u);
    EXPECT_EQ(b.state, 2u);

    // The host moves a from target 0 to 4 and ends b.
    m_hostState.currentQueries[0] = nullptr;
    m_hostState.currentQueries[2] = nullptr;
    m_hostState.currentQueries[4] = &a;
    GLDHostChangeRec moved = {{0, 0, 0, 0x8000}};
    Update(moved);
    EXPECT_EQ(d.activeQueries[0], nullptr);
    EXPECT_EQ(d.activeQueries[2], nullptr);
    EXPECT_EQ(d.activeQueries[4], &a);
    EXPECT_EQ(a.state, 4u);
    EXPECT_EQ(b.state, kGLDQueryInactive);
}

// A query the host moves to another target is ended under the first before it begins under
// the second: its end sequence comes before its begin sequence, and only the target-0 begin is
// sent to the GPU.
TEST_P(DispatchTest, AMovedQueryEndsBeforeItBeginsAgain)
{
    GLDHostQueryRec* query = nullptr;
    ASSERT_EQ(m_gld.gldCreateQuery(m_drawing, &query), 0);
    m_hostState.currentQueries[2] = query;
    GLDHostChangeRec changes = {{0, 0, 0, 0x8000}};
    Update(changes);
    const uint32_t first = m_drawing->querySequence;
    m_hostState.currentQueries[2] = nullptr;
    m_hostState.currentQueries[0] = query;
    gfxtest::ScriptedCommandTransport counting(m_drawing->commandTransport);
    GHAL3D::CPublicCommandTransport* const inner = m_drawing->commandTransport;
    m_drawing->commandTransport = &counting;
    GLDHostChangeRec moved = {{0, 0, 0, 0x8000}};
    Update(moved);
    m_drawing->commandTransport = inner;
    const G575QuerySlot& slot = reinterpret_cast<const G575QuerySlot*>(
        static_cast<uint8_t*>(m_drawing->queryBuffer) + kG575QueryHeaderBytes)[query->slot];
    EXPECT_EQ(slot.endExpected, first + 1u) << "ended under target 2 first";
    EXPECT_EQ(slot.beginExpected, first + 2u) << "then begun under target 0";
    EXPECT_EQ(counting.occlusionQueries, 2u) << "the end and the target-0 begin";
    EXPECT_EQ(query->state, 0u);
    EXPECT_EQ(query->target, kG575QuerySamplesPassed);
    EXPECT_EQ(m_drawing->hw.dispatch.activeQueries[2], nullptr);
    EXPECT_EQ(m_drawing->hw.dispatch.activeQueries[0], query);
    m_hostState.currentQueries[0] = nullptr;
    EXPECT_EQ(m_gld.gldDestroyQuery(m_drawing, query), 0);
    EXPECT_EQ(m_drawing->hw.dispatch.activeQueries[0], nullptr);
}

// The finish, flush and swap functions of each render-target mode and draw buffer 0.
TEST_P(DispatchTest, TheSwapFunctionsFollowTheRenderTarget)
{
    const GLRSwapFunc finish = &gldFinish;
    const GLRSwapFunc flush = &gldFlush;
    const GLRSwapFunc noop = reinterpret_cast<GLRSwapFunc>(&glrNoop);
    const struct
    {
        uint32_t mode;
        int index;
        uint8_t pending;
        GLRSwapFunc finish;
        GLRSwapFunc flush;
        GLRSwapFunc swap;
    } rows[] = {
        {0x400, 0, 0, finish, flush, &glrSwapSwap},
        {0x0, 0, 0, finish, flush, noop},
        {0x20, 1, 0, &glrSwapFinish, &glrSwapFlush, &glrSwapFlush},
        {0x20, 3, 0, &glrSwapFinish, &glrSwapFlush, &glrSwapFlush},
        {0x20, 2, 0, finish, flush, &glrSwapFlush},
        {0x420, 1, 0, finish, flush, &glrSwapSwap},
        {0xC20, 3, 0, &glrSwapFinish, &glrSwapFlush, &glrSwapSwap},
        {0xC20, 2, 1, finish, flush, &glrSwapSwapRevert},
        {0xC20, 0, 0, finish, flush, &glrSwapSwap},
        {0xC20, 5, 1, finish, flush, &glrSwapSwap},
    };
    for (const auto& row : rows)
    {
        m_drawing->renderTarget.modeBits = row.mode;
        m_drawing->swapRevert = row.pending;
        glrUpdateSwapFlushFinishFuncs(m_drawing, row.index, &m_table);
        EXPECT_EQ(m_table.finish, row.finish) << row.mode << " " << row.index;
        EXPECT_EQ(m_table.flush, row.flush) << row.mode << " " << row.index;
        EXPECT_EQ(m_table.swap, row.swap) << row.mode << " " << row.index;
    }
    m_drawing->swapRevert = 0;
}

// The update holds the share group's mutex throughout once the group locks (here from the
// drawing context, its second context, on): a state-processor call of the update sees it held.
TEST_P(DispatchTest, TheUpdateHoldsTheGroupLock)
{
    ASSERT_EQ(m_shared->locking, 1u);
    LockProbe probe(m_drawing->hw.ghal->StateProcessor());
    probe.mutex = &m_shared->mutex;
    GHAL3D::CPublicStateProcessor* own = m_drawing->stateProcessor;
    m_drawing->stateProcessor = &probe;
    GLDHostChangeRec changes = {{0, 0, 0, 0x20000000}};
    Update(changes);
    m_drawing->stateProcessor = own;
    EXPECT_EQ(probe.log.events, std::vector<std::string>{"SetTwoSidedColorEnable(0)"});
    EXPECT_EQ(probe.held, std::vector<bool>{true});
    EXPECT_TRUE(gfxtest::FreeForAnotherThread(m_shared->mutex)) << "released afterwards";
}

// ----- the hardware-state update -----

// Which steps each set of change words starts (bit n: step n), after step 3 added its bits.
TEST_P(DispatchTest, TheStepTableOfTheHardwareStateUpdate)
{
    auto steps = [](std::initializer_list<uint32_t> numbers)
    {
        uint32_t mask = 0;
        for (uint32_t n : numbers)
        {
            mask |= 1u << n;
        }
        return mask;
    };
    GLDHostFramebufferObjectRec object = {};
    const struct
    {
        const char* name;
        GLDHostChangeRec in;
        bool drawObject;
        bool readObject;
        bool antialiasedPoints;
        uint32_t w0;
        uint32_t steps;
    } rows[] = {
        {"nothing changed", {}, false, false, false, 0, steps({2})},
        {"binding changed, window",
         {{0, 0, 0, 0x2000}},
         false,
         false,
         false,
         0x80,
         steps({2, 3, 6, 15})},
        {"binding changed, framebuffer object",
         {{0, 0, 0, 0x2000}},
         true,
         false,
         false,
         0x40000000,
         steps({2, 3, 4, 9, 15, 17})},
        {"read binding without an object",
         {{0x80000000, 0, 0, 0}},
         false,
         false,
         false,
         0x80000000,
         steps({2, 9, 15, 17})},
        {"read binding with one",
         {{0x80000000, 0, 0, 0}},
         false,
         true,
         false,
         0x80000000,
         steps({2, 5, 9, 15, 17})},
        {"a bit above the units", {{0, 0x10000, 0, 0}}, false, false, false, 0, steps({2})},
        {"unit 0", {{0, 0x1, 0, 0}}, false, false, false, 0, steps({2, 21})},
        {"viewport, antialiased points",
         {{0, 0, 0x1, 0}},
         false,
         false,
         true,
         0,
         steps({2, 22, 24, 26})},
        {"viewport", {{0, 0, 0x1, 0}}, false, false, false, 0, steps({2, 22})},
        {"points, antialiased",
         {{0x400000, 0, 0, 0}},
         false,
         false,
         true,
         0x400000,
         steps({2, 16, 24, 26})},
        {"programs", {{0, 0, 0, 0x90400000}}, false, false, false, 0, steps({2, 23, 24, 25, 26})},
        {"fog", {{0, 0, 0, 0x1000000}}, false, false, false, 0, steps({2, 11, 12, 25, 26})},
        {"colour clamp", {{0, 0, 0, 0x1000}}, false, false, false, 0, steps({1, 2})},
        {"lines", {{0x1C000, 0, 0, 0}}, false, false, false, 0x1C000, steps({2, 6, 13})},
        {"alpha, blend, logic op",
         {{0x20007, 0, 0, 0}},
         false,
         false,
         false,
         0x20007,
         steps({2, 7, 8, 14})},
        {"dither, fog colour, scissor, shade",
         {{0xC002400, 0, 0, 0}},
         false,
         false,
         false,
         0xC002400,
         steps({2, 10, 12, 18, 19})},
        {"stencil, polygons",
         {{0x11800000, 0, 0, 0}},
         false,
         false,
         false,
         0x11800000,
         steps({2, 15, 17, 20})},
    };
    for (const auto& row : rows)
    {
        m_drawing->drawFramebuffer = row.drawObject ? &object : nullptr;
        m_drawing->readFramebuffer = row.readObject ? &object : nullptr;
        m_drawing->hw.dispatch.antialiasedPoints = row.antialiasedPoints ? 1 : 0;
        GLDHostChangeRec changes = row.in;
        glrUpdateHardwareState(m_drawing, changes.words, 1);
        EXPECT_EQ(changes.words[0], row.w0) << row.name;
        EXPECT_EQ(g575HardwareStateSteps(m_drawing, changes.words), row.steps) << row.name;
    }
    m_drawing->drawFramebuffer = nullptr;
    m_drawing->readFramebuffer = nullptr;
    m_drawing->hw.dispatch.antialiasedPoints = 0;

    // The vertex constants of a position-invariant program follow the matrices (W2 bits 3, 4).
    GLDPipelineProgramRec program = {};
    program.optionFlags = kG575OptionPositionInvariant;
    GLDHostChangeRec matrices = {{0, 0, 0x8, 0}};
    EXPECT_EQ(g575HardwareStateSteps(m_drawing, matrices.words), steps({2}));
    m_drawing->currentPrograms[0] = &program;
    EXPECT_EQ(g575HardwareStateSteps(m_drawing, matrices.words), steps({2, 24}));
    m_drawing->currentPrograms[0] = nullptr;
}

// All-zero change words only invalidate the fill-mode cache (and lock and unlock); the program
// steps bind shader handle 0 to a stage without a current variant, the variant's handle
// otherwise.
TEST_P(DispatchTest, TheUpdateBindsTheCurrentVariants)
{
    LockProbe probe(m_drawing->hw.ghal->StateProcessor());
    probe.mutex = &m_shared->mutex;
    GHAL3D::CPublicStateProcessor* own = m_drawing->stateProcessor;
    m_drawing->stateProcessor = &probe;
    m_drawing->hw.dispatch.fillModeCache = 0;
    GLDHostChangeRec none = {};
    glrUpdateHardwareState(m_drawing, none.words, 0);
    EXPECT_EQ(m_drawing->hw.dispatch.fillModeCache, kG575FillModesUnknown);
    EXPECT_EQ(probe.log.events, std::vector<std::string>{});

    GLDHostChangeRec programs = {{0, 0, 0, 0x90400000}};
    glrUpdateHardwareState(m_drawing, programs.words, 0);
    EXPECT_EQ(probe.log.events,
              (std::vector<std::string>{"SetVertexShader(0)", "SetPixelShader(0)"}));
    ShaderInfoRec vertex = {};
    vertex.shaderHandle = 0x55;
    ShaderInfoRec fragment = {};
    fragment.shaderHandle = 0x66;
    m_drawing->boundVertexVariant = &vertex;
    m_drawing->boundFragmentVariant = &fragment;
    probe.log.events.clear();
    glrUpdateHardwareState(m_drawing, programs.words, 1);
    EXPECT_EQ(probe.log.events,
              (std::vector<std::string>{"SetVertexShader(85)", "SetPixelShader(102)"}));
    m_drawing->boundVertexVariant = nullptr;
    m_drawing->boundFragmentVariant = nullptr;
    m_drawing->stateProcessor = own;
    // Locked by the routine itself without lockHeld, not with it.
    EXPECT_EQ(probe.held, (std::vector<bool>{true, false}));
    EXPECT_TRUE(gfxtest::FreeForAnotherThread(m_shared->mutex));
}

// Each step runs its state group, in the order of the steps: the first call of each group.
TEST_P(DispatchTest, TheStepsRunTheirGroupsInOrder)
{
    gfxtest::RecordingStateProcessor& rec = Record();
    m_hostState.drawBuffers[0] = 0x405;
    GLDHostChangeRec all = {{0x0FFFFFFF, 0, 0x1, 0x1001000}};
    glrUpdateHardwareState(m_drawing, all.words, 1);
    const std::vector<std::string> firsts = {
        "SetColorBlendClampRange(",                // 1
        "SetAlphaTestEnable(",                     // 7
        "SetColorBlendConstant(",                  // 8
        "SetDepthTestEnable(",                     // 9
        "SetColorDitherEnable(",                   // 10
        "SetFogEnable(",                           // 11
        "SetFogLinearConstants(",                  // 12
        "SetLineAntialiasingEnable(",              // 13
        "SetLogicOpFunction(",                     // 14
        "SetRenderTargetComponentWriteEnables(0,", // 15
        "SetDefaultPointWidth(",                   // 16
        "SetFrontWindingMode(",                    // 17
        "SetDefaultColorInterpolationMode(",       // 19
        "SetDoubleSidedStencilEnable(",            // 20
        "SetViewport(",                            // 22
    };
    std::vector<std::string> seen;
    for (const std::string& call : rec.log.events)
    {
        for (const std::string& first : firsts)
        {
            if (call.rfind(first, 0) == 0 &&
                std::find(seen.begin(), seen.end(), first) == seen.end())
            {
                seen.push_back(first);
            }
        }
    }
    EXPECT_EQ(seen, firsts);
    // The scissor runs at step 18 and again inside the viewport step.
    EXPECT_EQ(rec.log.Count("SetScissorRectangleEnable("), 2u);
}

// Per-render-target state: with the single-draw-buffer flag only target 0; otherwise the drawn
// targets of the list, and with `all` the others too, marked not drawn.
TEST_P(DispatchTest, ThePerDrawBufferRule)
{
    m_hostState.drawBuffers[1] = 0x405;
    m_hostState.drawBuffers[6] = 0x406;
    std::vector<std::pair<uint32_t, bool>> seen;
    auto note = [&](uint32_t i, bool drawn) { seen.emplace_back(i, drawn); };
    g575ForEachRenderTarget(m_drawing, false, note);
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, bool>>{{1, true}, {6, true}}));
    EXPECT_EQ(m_drawing->hw.dispatch.drawBufferList, m_hostState.drawBuffers);
    seen.clear();
    g575ForEachRenderTarget(m_drawing, true, note);
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0], (std::pair<uint32_t, bool>{0, false}));
    EXPECT_EQ(seen[6], (std::pair<uint32_t, bool>{6, true}));
    seen.clear();
    m_drawing->hw.dispatch.singleDrawBuffer = 1;
    g575ForEachRenderTarget(m_drawing, true, note);
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, bool>>{{0, true}}));
    m_drawing->hw.dispatch.singleDrawBuffer = 0;
    for (uint16_t value : {uint16_t(0x80), uint16_t(0x81)})
    {
        EXPECT_EQ(OGLCullToString(value), nullptr);
        EXPECT_EQ(OGLLogicOpToString(value), nullptr);
        EXPECT_EQ(OGLFilterModeToString(value), nullptr);
        EXPECT_EQ(OGLAddressModeToString(value), nullptr);
    }
}
} // namespace
