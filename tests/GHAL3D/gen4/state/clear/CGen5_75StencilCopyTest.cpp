// Tests of the family-7 depth and stencil copies through the separate stencil buffer: the
// stencil view and the layered copy vertices, the runs of DepthStencilCopy by the per-layer
// depth-buffer table (separate-stencil runs layer by layer after one resolve and one flush, the
// Gen4 copy for the rest), the separate-stencil resolve into the stencil channel of 32- and
// 64-bit depth-stencil resources, the views and shaders of one layer, failures, and the views
// and the caller's context after every path.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/gen4/state/clear/CGen5_75ClearProcessor.h"
#include "support/AllocFailure.h"
#include "support/ClearProcessorDoubles.h"

using namespace GHAL3D;
using gfxtest::ClearContext;
using gfxtest::HiZStencilTable;
using Lines = std::vector<std::string>;

namespace
{
// Number of the context that is current before a copy starts. The copies switch to context 2 and
// the resolve to context 3, so every test ends by checking that 1 is current again.
constexpr unsigned int kCaller = 1;
constexpr uint32_t kNone = SHiZStencilResourceData::kNoDepthBuffer;
// Pixel-shader handles: the Gen4 copy shaders 1D 2, 2D 3; then the separate-stencil shaders
// in the order they are built.
constexpr unsigned int kCopy2D = 3;
// These handles follow from the order in which the shaders are built, so building another shader
// before one of them shifts the numbers from there on and the tests that count SetPixelShader
// fail.
constexpr unsigned int kDepth1DPacked = 5;
constexpr unsigned int kDepth2DPacked = 6;
constexpr unsigned int kDepth2DUnpacked = 8;
constexpr unsigned int kStencil2DPacked = 10;
constexpr unsigned int kStencil2DUnpacked = 12;
// The separate stencil buffer's size.
constexpr unsigned int kStencilWidth = 128;
// Both sizes are twice the 64 by 32 of the depth buffers, so a view that took its size from the
// depth resource instead of the stencil record shows up in the View events.
constexpr unsigned int kStencilHeight = 64;

// Reads the number after the opening bracket, which is the handle in the create and delete events:
// "DeleteSurfaceState(12)" gives 12. Parsing stops at the first character that is no decimal
// digit. The event must contain a bracket.
unsigned int FirstNumber(const std::string& event)
{
    return static_cast<unsigned int>(
        std::strtoul(event.c_str() + event.find('(') + 1, nullptr, 10));
}

// Builds an expected line with the event formatter of the test support, so that the comparison
// does not depend on separators typed by hand. Event("SetPixelShader", {3}) gives
// "SetPixelShader(3)".
std::string Event(const char* name, const std::vector<unsigned int>& values)
{
    gfxtest::CEvent event(name);
    for (const unsigned int v : values)
    {
        event << v;
    }
    return event.Text();
}

// Fixture with a family-7 context whose calls are recorded as text. A test builds resources,
// records and a table, calls Fresh, runs one copy and then compares the events. The helpers for
// views and steps read the same event list, so they see only what happened since the last Fresh.
class StencilCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The processor type is chosen before Create, which builds it. Clear() depends on this
        // choice for its cast.
        m_ctx.UseClearProcessor<CGen5_75ClearProcessor>("CGen5_75ClearProcessor");
        ASSERT_EQ(m_ctx.Create(7), RETVAL_SUCCESS);
        Fresh();
    }
    // Forgets the events and vertex uploads of the preparation. It must run after DepthBuffer and
    // before the copy: the depth buffer's own view is registered and not deleted by the test, so
    // ExpectCleanEnd would count it as a leak. Refusals and queued bind results are not reset
    // here, so tests set them after this call.
    void Fresh()
    {
        m_ctx.Events().clear();
        m_ctx.record.uploads.clear();
    }
    CGen5_75ClearProcessor* Clear() const
    {
        return static_cast<CGen5_75ClearProcessor*>(m_ctx.Clear());
    }
    CSurfaceResource* Resource(RESOURCE_TYPE type, unsigned int layers)
    {
        // All resources are 64 wide and, unless they are 1D, 32 high. The expected views and the
        // vertex rectangle rely on this size.
        return m_ctx.MakeResource(type, 64, type == RESOURCE_TYPE_SURFACE_1D ? 1 : 32, layers);
    }
    // A depth buffer: a view in the format of all layers of the resource.
    unsigned int DepthBuffer(CSurfaceResource* resource, unsigned int format)
    {
        const unsigned int layers = static_cast<CSurface1DResource*>(resource)->GetArrayLevels();
        CSurfaceState* state = nullptr;
        if (resource->GetResourceType() == RESOURCE_TYPE_SURFACE_1D)
        {
            CSurface1DState* view = nullptr;
            // The last layer is inclusive, hence layers - 1: a resource of 4 layers gives the
            // range 0 to 3. A resource must have at least one layer, otherwise the unsigned
            // subtraction wraps.
            CSurface1DState::Create(static_cast<SURFACE_FORMAT>(format), 0, 64, 0, 0, 0, layers - 1,
                                    static_cast<CSurface1DResource*>(resource), view);
            state = view;
        }
        else
        {
            CSurface2DState* view = nullptr;
            CSurface2DState::Create(static_cast<SURFACE_FORMAT>(format), 0, 64, 32, 0, 0, 0,
                                    layers - 1, 0, 0, static_cast<CSurface2DResource*>(resource),
                                    view);
            state = view;
        }
        const unsigned int handle = m_ctx.StateProcessor()->CreateSurfaceState(state);
        // Creation leaves a local reference in this function. It is given up only after the
        // registration, and the tests go on with the handle alone.
        CSurfaceState::Delete(state);
        return handle;
    }
    // Both records of a depth buffer; its separate-stencil record.
    CPrivate2DResource* Records(unsigned int depthBuffer)
    {
        // The HiZ record has the size of the depth buffer and the stencil record its own, larger
        // one. Only the stencil record is returned; the HiZ record is fetched with Hiz(), which
        // therefore needs this call first.
        m_ctx.MakeRecord(depthBuffer, PRIVATE_2D_RESOURCE_TYPE_HIZ, 64, 32);
        return m_ctx.MakeRecord(depthBuffer, PRIVATE_2D_RESOURCE_TYPE_SEPARATE_STENCIL,
                                kStencilWidth, kStencilHeight);
    }
    CPrivate2DResource* Hiz(unsigned int depthBuffer) const
    {
        return m_ctx.StateProcessor()->hizRecords.at(depthBuffer);
    }
    // A pending fast clear of the depth buffer, which every copy resolves first.
    void PendingClear(unsigned int depthBuffer) const
    {
        CPrivate2DResource* hiz = Hiz(depthBuffer);
        // The flag is what makes a copy resolve first. The rectangle covers the full 64 by 32
        // pixels. Tests read the flag back to see whether the resolve was carried out.
        hiz->SetDepthBufferResolveRequired(true);
        hiz->SetLastClearRectangle({0, 64, 0, 32});
        hiz->SetLastClearValue(0.5f);
    }
    // Registered views: their handles in order (refused ones as 0).
    std::vector<unsigned int> Registered() const
    {
        // A refused registration keeps its place in the list as 0. This lets tests find a view by
        // its position, such as 3 * layer + 1, and count attempts as well as successes.
        std::vector<unsigned int> handles;
        for (const std::string& event : m_ctx.record.Starting("CreateSurfaceState"))
        {
            handles.push_back(FirstNumber(event));
        }
        return handles;
    }
    // Every view made was deleted once, the caller's context is current and nothing was set
    // in it.
    void ExpectCleanEnd() const
    {
        std::vector<unsigned int> made;
        for (const unsigned int handle : Registered())
        {
            if (handle != 0)
            {
                // Handle 0 marks a refused registration. Nothing exists under it, so no deletion
                // is expected.
                made.push_back(handle);
            }
        }
        std::vector<unsigned int> deleted;
        for (const std::string& event : m_ctx.record.Starting("DeleteSurfaceState"))
        {
            deleted.push_back(FirstNumber(event));
        }
        // Views may be deleted in another order than they were made, so both lists are sorted
        // first. Duplicates stay in the lists, which means a view deleted twice fails the
        // comparison just as a leaked one does.
        std::sort(made.begin(), made.end());
        std::sort(deleted.begin(), deleted.end());
        EXPECT_EQ(deleted, made);
        EXPECT_EQ(m_ctx.StateProcessor()->current, kCaller);
        EXPECT_EQ(m_ctx.record.WrittenIn(kCaller, kCaller), Lines{});
    }
    // The steps of a copy that tell runs and layers apart, in order.
    Lines Steps() const
    {
        // Of the context switches only the one to 3 is kept, because it marks a resolve; the
        // switches to 2 and back to 1 would only add noise. The geometry shader handle tells the
        // draws apart: 0 for a separate-stencil layer, 1 for the resolve, 3 for the Gen4 copy.
        return m_ctx.record.StartingAny(
            {"SetSWStateContext(3)", "PipelineControl", "SendPrimitive", "SetGeometryShader"});
    }

    ClearContext m_ctx;
};

// One separate-stencil layer draw in Steps(); the resolve of a depth buffer of several layers
// (through the clear geometry shader, 1).
const Lines kLayerDraw = {"SetGeometryShader(0)", "SendPrimitive(3)"};
// Three lines, one draw: a resolve of several layers needs a single primitive because the geometry
// shader spreads it over them.
const Lines kResolve = {"SetSWStateContext(3)", "SetGeometryShader(1)", "SendPrimitive(3)"};

// Concatenates expected steps. Taking a list of Lines lets named sequences and braced literals be
// mixed in one call.
Lines Join(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
    {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}
// Repeats the whole sequence, not line by line: kLayerDraw four times gives eight lines that
// alternate between shader and primitive. Zero times gives an empty list.
Lines Repeat(const Lines& part, unsigned int times)
{
    Lines all;
    for (unsigned int i = 0; i < times; ++i)
    {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}
} // namespace

// ----- the stencil view and the vertices -----

TEST_F(StencilCopyTest, TheStencilViewIsTheWholeRecordInEightBitUnsignedIntegers)
{
    CPrivate2DResource* stencil = Records(DepthBuffer(Resource(RESOURCE_TYPE_SURFACE_2D, 1), 37));
    Fresh();
    unsigned int handle = 0;
    // The 4096 is the offset that appears in the View event; 8 and 4 are the tile offsets, which
    // that event does not show and which are therefore read from the view object below.
    ASSERT_EQ(Clear()->CreateSeparateStencilSurfaceState(stencil, 4096, 8, 4, handle),
              RETVAL_SUCCESS);
    ASSERT_NE(handle, 0u);
    // Fields of a View event: handle, resource type (2 for 2D), format, offset, width, height, the
    // level twice, first and last layer, and a final 0. Width and height come from the stencil
    // record, not from an argument.
    EXPECT_EQ(
        m_ctx.record.Starting("View"),
        Lines{Event("View", {handle, 2, 103, 4096, kStencilWidth, kStencilHeight, 0, 0, 0, 0, 0})});
    const CSurface2DState* view =
        static_cast<const CSurface2DState*>(m_ctx.StateProcessor()->GetSurfaceState(handle));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetTileOffsetX(), 8u);
    EXPECT_EQ(view->GetTileOffsetY(), 4u);
    EXPECT_EQ(view->GetResource(), stencil);
    EXPECT_EQ(view->GetRefCount(), 1u) << "the local object is released";

    // A refused registration: 8, handle 0; a resource that is no 2D surface: 2.
    m_ctx.record.refuseSurfaceState = 1;
    // The start value 77 tells two failures apart: a refused registration writes 0 to the handle,
    // while a resource of the wrong kind is turned down before the handle is written.
    unsigned int refused = 77;
    EXPECT_EQ(Clear()->CreateSeparateStencilSurfaceState(stencil, 0, 0, 0, refused),
              RETVAL_OUT_OF_SYSTEM_MEMORY);
    EXPECT_EQ(refused, 0u);
    unsigned int untouched = 77;
    EXPECT_EQ(Clear()->CreateSeparateStencilSurfaceState(Resource(RESOURCE_TYPE_SURFACE_1D, 1), 0,
                                                         0, 0, untouched),
              RETVAL_UNSUPPORTED);
    EXPECT_EQ(Clear()->CreateSeparateStencilSurfaceState(nullptr, 0, 0, 0, untouched),
              RETVAL_UNSUPPORTED);
    EXPECT_EQ(untouched, 77u);
}

TEST(CGen5_75StencilCopy, TheLayerGoesIntoTheLayerChannelOfTheTextureCoordinate)
{
    // The order is left, right, top, bottom. The three vertices come out as right-bottom,
    // left-bottom and left-top, which is enough to define a rectangle.
    const SRectangle<float> rect = {0, 64, 0, 32};
    for (const bool oneD : {false, true})
    {
        SCOPED_TRACE(oneD);
        SClearVertex vertices[3];
        CGen5_75ClearProcessor::SetupCopyVerticesWithArrayLevel(5, rect, vertices, oneD);
        const float x[3] = {64, 0, 0};
        const float y[3] = {32, 32, 0};
        for (unsigned int v = 0; v < 3; ++v)
        {
            EXPECT_EQ(vertices[v].position[0], x[v]);
            EXPECT_EQ(vertices[v].color[0], x[v]);
            // A 1D texture is addressed by x and layer, a 2D one by x, y and layer, so the layer
            // moves up one channel for 1D. With layer 5 the second vertex has the coordinate (0,
            // 5, 0, 0) in 1D and (0, 32, 5, 0) in 2D.
            EXPECT_EQ(vertices[v].color[1], oneD ? 5.0f : y[v]);
            EXPECT_EQ(vertices[v].color[2], oneD ? 0.0f : 5.0f);
            EXPECT_EQ(vertices[v].color[3], 0.0f);
        }
    }
}

// ----- DepthStencilCopy -----

TEST_F(StencilCopyTest, ASourceWithoutATableIsOneGen4CopyOfAllItsLayersCubesAsArrays)
{
    CSurfaceResource* source = Resource(RESOURCE_TYPE_SURFACE_CUBE, 6);
    CSurfaceResource* destination = Resource(RESOURCE_TYPE_SURFACE_CUBE, 6);
    ASSERT_EQ(Clear()->DepthStencilCopy(destination, 0, 32, source), RETVAL_SUCCESS);
    // Two 2D views of the six faces (not cube views), one rectangle through the 2D copy
    // geometry shader, no flush and no resolve.
    const Lines views = m_ctx.record.Starting("View");
    // The size is asserted before the loop, since a loop over an empty list would pass without
    // checking anything.
    ASSERT_EQ(views.size(), 2u);
    for (const std::string& view : views)
    {
        // Cutting at the first comma removes the handle, which differs between the two views, and
        // leaves the fields they share. The type is 2 although the resources are cubes, and the
        // layers run from 0 to 5.
        EXPECT_EQ(view.substr(view.find(',')), ", 2, 79, 0, 64, 32, 0, 0, 0, 5, 0)");
    }
    EXPECT_EQ(Steps(), (Lines{"SetGeometryShader(3)", "SendPrimitive(3)"}));
    EXPECT_EQ(m_ctx.record.Starting("SetPixelShader").back(), Event("SetPixelShader", {kCopy2D}));
    ExpectCleanEnd();
}

TEST_F(StencilCopyTest, FourLayersOfOneDepthBufferWithASeparateStencilAreCopiedLayerByLayer)
{
    CSurfaceResource* source = Resource(RESOURCE_TYPE_SURFACE_2D, 4);
    CSurfaceResource* destination = Resource(RESOURCE_TYPE_SURFACE_2D, 4);
    // Only the source gets a depth buffer, a table and records; the destination is written as a
    // plain surface.
    const unsigned int depth = DepthBuffer(source, 37);
    CPrivate2DResource* stencil = Records(depth);
    PendingClear(depth);
    HiZStencilTable table({{depth, depth, depth, depth}}, true);
    table.AttachTo(source);
    Fresh();

    ASSERT_EQ(Clear()->DepthStencilCopy(destination, 0, 32, source), RETVAL_SUCCESS);
    // One resolve, one flush of flag 3, four layer draws.
    EXPECT_EQ(Steps(), Join({kResolve, {"PipelineControl(0x8)"}, Repeat(kLayerDraw, 4)}));
    EXPECT_FALSE(Hiz(depth)->IsDepthBufferResolveRequired());
    // Per layer: the destination layer in one 32-bit unsigned integer, the depth source's
    // layers in the same format (resource 0) and the stencil (resource 1).
    const std::vector<unsigned int> handles = Registered();
    // Three views for each of four layers. The resolve before them registers none, so the index 3
    // * layer needs no offset: layer 2 has the handles 6, 7 and 8.
    ASSERT_EQ(handles.size(), 12u);
    const Lines views = m_ctx.record.Starting("View");
    const Lines binds = m_ctx.record.Starting("SetSurfaceState");
    for (unsigned int layer = 0; layer < 4; ++layer)
    {
        SCOPED_TRACE(layer);
        const unsigned int target = handles[3 * layer];
        const unsigned int texture = handles[3 * layer + 1];
        const unsigned int stencilView = handles[3 * layer + 2];
        // The render target view holds just the one destination layer, while the depth texture
        // spans all four. The source layer must therefore come from the texture coordinate, and
        // the vertices address layer 0 of their one-layer target.
        EXPECT_EQ(views[3 * layer],
                  Event("View", {target, 2, 29, 0, 64, 32, 0, 0, layer, layer, 0}));
        EXPECT_EQ(views[3 * layer + 1], Event("View", {texture, 2, 29, 0, 64, 32, 0, 0, 0, 3, 0}));
        EXPECT_EQ(views[3 * layer + 2], Event("View", {stencilView, 2, 103, 0, kStencilWidth,
                                                       kStencilHeight, 0, 0, 0, 0, 0}));
        // Each layer takes four places in the list of binds, of which the first two attach the
        // textures. For layer 2 these are the events 8 and 9.
        EXPECT_EQ(binds[4 * layer], Event("SetSurfaceState", {texture, 4, 0}));
        EXPECT_EQ(binds[4 * layer + 1], Event("SetSurfaceState", {stencilView, 4, 1}));
        // The layer in the texture coordinate's z (the upload after the resolve's).
        const std::vector<SClearVertex>& vertices = m_ctx.record.uploads.at(1 + layer);
        for (const SClearVertex& v : vertices)
        {
            EXPECT_EQ(v.color[2], float(layer));
            EXPECT_EQ(v.firstLayer, 0u);
        }
    }
    EXPECT_EQ(m_ctx.record.Count(Event("SetPixelShader", {kDepth2DPacked})), 4u);
    // Depth and stencil are written together into one 32-bit texel, so all channels are enabled.
    // The separate-stencil resolve, in contrast, enables a single channel.
    EXPECT_EQ(m_ctx.record.Count("SetRenderTargetComponentWriteEnables(0, 1, 1, 1, 1)"), 4u);
    EXPECT_TRUE(stencil->IsSeparateStencilEnabled()) << "a copy leaves the record";
    ExpectCleanEnd();
}

TEST_F(StencilCopyTest, WithoutTheSeparateStencilFlagTheSameLayersAreOneGen4Copy)
{
    CSurfaceResource* source = Resource(RESOURCE_TYPE_SURFACE_2D, 4);
    CSurfaceResource* destination = Resource(RESOURCE_TYPE_SURFACE_2D, 4);
    const unsigned int depth = DepthBuffer(source, 37);
    Records(depth);
    PendingClear(depth);
    HiZStencilTable table({{depth, depth, depth, depth}}, false);
    table.AttachTo(source);
    Fresh();
    ASSERT_EQ(Clear()->DepthStencilCopy(destination, 0, 32, source), RETVAL_SUCCESS);
    // The pending clear is resolved even though the flag is off, but there is no PipelineControl:
    // the flush belongs to the separate-stencil path.
    EXPECT_EQ(Steps(), Join({kResolve, {"SetGeometryShader(3)", "SendPrimitive(3)"}}));
    // The single draw covers the layers up to 3 through the geometry shader, which is how one
    // primitive replaces four.
    EXPECT_EQ(m_ctx.record.uploads.back()[0].lastLayer, 3u);
    ExpectCleanEnd();
}

TEST_F(StencilCopyTest, RunsOfLayersWithoutDepthBufferAndOfADepthBufferWithoutRecords)
{
    struct Case
    {
        bool flag;
        Lines steps;
    };
    // Layers 0 and 1 without depth buffer, 2 and 3 of one without HiZ record: with the flag 0
    // two Gen4 copies (0-1, 2-3), with the flag set the last two one layer at a time.
    const Lines gen4Range = {"SetGeometryShader(3)", "SendPrimitive(3)"};
    const Lines gen4Layer = {"SetGeometryShader(3)", "SendPrimitive(3)"};
    // gen4Range and gen4Layer hold the same lines, because a draw looks alike in the steps whether
    // it covers one layer or several. The number of draws is checked here, the layers they cover
    // further down.
    const Case cases[] = {{false, Repeat(gen4Range, 2)},
                          {true, Join({gen4Range, gen4Layer, gen4Layer})}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flag);
        CSurfaceResource* source = Resource(RESOURCE_TYPE_SURFACE_2D, 4);
        CSurfaceResource* destination = Resource(RESOURCE_TYPE_SURFACE_2D, 4);
        const unsigned int depth = DepthBuffer(source, 37);
        HiZStencilTable table({{kNone, kNone, depth, depth}}, c.flag);
        table.AttachTo(source);
        Fresh();
        ASSERT_EQ(Clear()->DepthStencilCopy(destination, 0, 32, source), RETVAL_SUCCESS);
        EXPECT_EQ(Steps(), c.steps);
        // Collects the first and last layer from the first vertex of each upload. No upload of a
        // resolve is among them, as the depth buffer has no records and nothing to resolve.
        std::vector<std::pair<unsigned int, unsigned int>> ranges;
        for (const std::vector<SClearVertex>& upload : m_ctx.record.uploads)
        {
            ranges.emplace_back(upload[0].firstLayer, upload[0].lastLayer);
        }
        // The flag splits only the run that has a depth buffer: 2 to 3 becomes 2 and 3, each with
        // equal ends. Layers 0 and 1 have none and stay one copy.
        const std::vector<std::pair<unsigned int, unsigned int>> expected =
            c.flag ? std::vector<std::pair<unsigned int, unsigned int>>{{0, 1}, {2, 2}, {3, 3}}
                   : std::vector<std::pair<unsigned int, unsigned int>>{{0, 1}, {2, 3}};
        EXPECT_EQ(ranges, expected);
        ExpectCleanEnd();
    }
}

TEST_F(StencilCopyTest, A1DSourceHasTheLayerInYAndTheWideFormatTwoWords)
{
    struct Case
    {
        RESOURCE_TYPE type;
        unsigned int bitsPerPixel;
        unsigned int format;
        unsigned int shader;
        unsigned int layerChannel;
    };
    const Case cases[] = {
        {RESOURCE_TYPE_SURFACE_1D, 32, 29, kDepth1DPacked, 1},
        {RESOURCE_TYPE_SURFACE_2D, 64, 22, kDepth2DUnpacked, 2},
        // A texel size of neither 32 nor 64 bits: the 2D packed shader, one 32-bit word.
        {RESOURCE_TYPE_SURFACE_1D, 16, 29, kDepth2DPacked, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << ", " << c.bitsPerPixel);
        CSurfaceResource* source = Resource(c.type, 2);
        CSurfaceResource* destination = Resource(c.type, 2);
        const unsigned int depth = DepthBuffer(source, 37);
        Records(depth);
        HiZStencilTable table({{depth, depth}}, true);
        table.AttachTo(source);
        Fresh();
        ASSERT_EQ(Clear()->DepthStencilCopy(destination, 0, c.bitsPerPixel, source),
                  RETVAL_SUCCESS);
        EXPECT_EQ(Steps(), Join({{"PipelineControl(0x8)"}, Repeat(kLayerDraw, 2)}))
            << "nothing pending: no resolve";
        const Lines views = m_ctx.record.Starting("View");
        ASSERT_EQ(views.size(), 6u);
        // View 3 is the render target of layer 1, as each layer makes three views. Five characters
        // starting two after the comma hold a one-digit type, the separator and a two-digit
        // format, for example "2, 22" for the 64-bit case.
        EXPECT_EQ(views[3].substr(views[3].find(',') + 2, 5),
                  std::to_string(unsigned(c.type)) + ", " + std::to_string(c.format))
            << views[3];
        EXPECT_EQ(m_ctx.record.Count(Event("SetPixelShader", {c.shader})), 2u);
        ASSERT_EQ(m_ctx.record.uploads.size(), 2u);
        // Without a resolve the uploads start with layer 0, so index 1 is layer 1 and its layer
        // channel must hold 1. In the test with a pending clear the same layer is at index 2.
        EXPECT_EQ(m_ctx.record.uploads[1][0].color[c.layerChannel], 1.0f);
        ExpectCleanEnd();
    }
}

// ----- the separate-stencil resolve -----

TEST_F(StencilCopyTest, TheStencilGoesIntoTheStencilChannelOnly)
{
    struct Case
    {
        unsigned int depthFormat;
        unsigned int targetFormat;
        const char* writes;
        unsigned int shader;
    };
    // 32-bit texels: the alpha channel of four 8-bit channels; 64-bit (formats 35 and 36): the
    // second word of two.
    const Case cases[] = {
        {37, 79, "SetRenderTargetComponentWriteEnables(0, 1, 0, 0, 0)", kStencil2DPacked},
        {35, 22, "SetRenderTargetComponentWriteEnables(0, 0, 0, 1, 0)", kStencil2DUnpacked},
        {36, 22, "SetRenderTargetComponentWriteEnables(0, 0, 0, 1, 0)", kStencil2DUnpacked},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depthFormat);
        CSurfaceResource* resource = Resource(RESOURCE_TYPE_SURFACE_2D, 4);
        const unsigned int depth = DepthBuffer(resource, c.depthFormat);
        CPrivate2DResource* stencil = Records(depth);
        PendingClear(depth);
        HiZStencilTable table({{depth, depth, depth, depth}}, true);
        table.AttachTo(resource);
        Fresh();
        // One call does both parts: it resolves the pending depth clear first and then writes the
        // stencil into the same resource, which is why the expected steps begin with kResolve.
        ASSERT_EQ(Clear()->DepthBufferResolve(depth, kDepthBufferResolveSeparateStencil),
                  RETVAL_SUCCESS);
        EXPECT_EQ(Steps(), Join({kResolve, {"PipelineControl(0x8)"}, Repeat(kLayerDraw, 4)}));
        // Two views a layer: the layer of the resource itself, the stencil as resource 0.
        const std::vector<unsigned int> handles = Registered();
        ASSERT_EQ(handles.size(), 8u);
        const Lines views = m_ctx.record.Starting("View");
        for (unsigned int layer = 0; layer < 4; ++layer)
        {
            EXPECT_EQ(views[2 * layer], Event("View", {handles[2 * layer], 2, c.targetFormat, 0, 64,
                                                       32, 0, 0, layer, layer, 0}));
        }
        // The stencil is the only texture here and takes slot 0. In DepthStencilCopy slot 0
        // belongs to the depth texture and the stencil is in slot 1.
        EXPECT_EQ(m_ctx.record.Starting("SetSurfaceState")[0],
                  Event("SetSurfaceState", {handles[1], 4, 0}));
        // After the target index the first value enables alpha and the third green. Everything
        // else stays off, so the depth bits already in the texel survive the draw.
        EXPECT_EQ(m_ctx.record.Count(c.writes), 4u);
        EXPECT_EQ(m_ctx.record.Count(Event("SetPixelShader", {c.shader})), 4u);
        // The stencil has one layer: the coordinates stay those of the pixel.
        for (size_t u = 1; u < m_ctx.record.uploads.size(); ++u)
        {
            EXPECT_EQ(m_ctx.record.uploads[u][0].color[2], 0.0f);
        }
        // The stencil now lives in the resource itself, so the record is switched off.
        // DepthStencilCopy writes to another resource and leaves it on.
        EXPECT_FALSE(stencil->IsSeparateStencilEnabled()) << "the resolve is done";
        ExpectCleanEnd();
    }
}

TEST_F(StencilCopyTest, TheSeparateStencilResolveCopiesEveryLevelAndSkipsLayersWithoutRecords)
{
    CSurfaceResource* resource = Resource(RESOURCE_TYPE_SURFACE_2D, 3);
    const unsigned int depth = DepthBuffer(resource, 37);
    // A second view of the same resource with a handle of its own. In the table it interrupts the
    // first depth buffer's layers, so 0 and 2 cannot form one run.
    const unsigned int other = DepthBuffer(resource, 37); // no records
    Records(depth);
    // Level 0: layers 0 and 2 of the depth buffer, 1 of the other; level 2: layer 1.
    HiZStencilTable table({{depth, other, depth}, {}, {kNone, depth, kNone}}, true);
    table.AttachTo(resource);
    Fresh();
    ASSERT_EQ(Clear()->StencilCopy(depth), RETVAL_SUCCESS);
    // StencilCopy flushes once for each run. The three matching layers lie in three separate runs,
    // so there are three flushes; neighbouring layers would share one. Nothing is drawn for the
    // layer of the other depth buffer.
    EXPECT_EQ(Steps(), Join({{"PipelineControl(0x8)"},
                             kLayerDraw,
                             {"PipelineControl(0x8)"},
                             kLayerDraw,
                             {"PipelineControl(0x8)"},
                             kLayerDraw}));
    const Lines views = m_ctx.record.Starting("View");
    ASSERT_EQ(views.size(), 6u);
    // Two views for each draw make view 4 the target of the third draw. The size stays 64 by 32,
    // as the view states the size of the base level and selects level 2 by its level fields.
    EXPECT_EQ(views[4].substr(views[4].find(',')), ", 2, 79, 0, 64, 32, 2, 2, 1, 1, 0)")
        << "level 2, layer 1";
    ExpectCleanEnd();
}

TEST_F(StencilCopyTest, AStencilCopyOfAnInvalidDepthBufferHasNothingToDo)
{
    EXPECT_EQ(Clear()->StencilCopy(0), RETVAL_SUCCESS);
    EXPECT_EQ(Clear()->StencilCopy(0xFFFFFFFFu), RETVAL_SUCCESS);
    // A handle that was not registered is treated like an invalid one: success, with neither a
    // flush nor a draw.
    EXPECT_EQ(Clear()->StencilCopy(4000), RETVAL_SUCCESS);
    // A depth buffer whose resource has no table.
    EXPECT_EQ(Clear()->StencilCopy(DepthBuffer(Resource(RESOURCE_TYPE_SURFACE_2D, 2), 37)),
              RETVAL_SUCCESS);
    EXPECT_EQ(Steps(), Lines{});
}

TEST_F(StencilCopyTest, AnEmptyLayerRangeSendsOnlyTheFlush)
{
    CSurfaceResource* destination = Resource(RESOURCE_TYPE_SURFACE_2D, 4);
    CPrivate2DResource* stencil = Records(DepthBuffer(destination, 37));
    Fresh();
    // The range runs from 3 to 2, first above last, so the loop over the layers has no pass. The
    // flush comes before the loop and is sent regardless.
    ASSERT_EQ(Clear()->SeparateStencilCopy(destination, 0, 3, 2, 32, stencil, destination),
              RETVAL_SUCCESS);
    EXPECT_EQ(Steps(), Lines{"PipelineControl(0x8)"});
    EXPECT_EQ(Registered(), std::vector<unsigned int>{});
    // The copy does its work in context 2 and switches back to the caller's context 1 even when
    // there is nothing to draw.
    EXPECT_EQ(m_ctx.record.Starting("SetSWStateContext"),
              (Lines{"SetSWStateContext(2)", "SetSWStateContext(1)"}));
    ExpectCleanEnd();
}

// ----- failures -----

TEST_F(StencilCopyTest, ARefusedStencilViewEndsTheDrawingButEveryLayerBindsItsShader)
{
    CSurfaceResource* source = Resource(RESOURCE_TYPE_SURFACE_2D, 3);
    CSurfaceResource* destination = Resource(RESOURCE_TYPE_SURFACE_2D, 3);
    const unsigned int depth = DepthBuffer(source, 37);
    CPrivate2DResource* stencil = Records(depth);
    Fresh();
    // Layer 0: three views; layer 1: the render target, the depth texture, then the stencil
    // view refused.
    m_ctx.record.refuseSurfaceState = 6;
    // Registrations count from 1, so the sixth is the third view of layer 1. Its two earlier views
    // exist by then and must still be deleted, which ExpectCleanEnd checks.
    EXPECT_EQ(Clear()->DepthSeparateStencilCopy(destination, 0, 0, 2, 32, stencil, source),
              RETVAL_OUT_OF_SYSTEM_MEMORY);
    EXPECT_EQ(Steps(), Join({{"PipelineControl(0x8)"}, kLayerDraw}));
    // The refused sixth attempt is included in this number as handle 0; five views really existed.
    EXPECT_EQ(Registered().size(), 6u) << "layer 2 makes no views";
    EXPECT_EQ(m_ctx.record.Count(Event("SetPixelShader", {kDepth2DPacked})), 3u);
    ExpectCleanEnd();
}

TEST_F(StencilCopyTest, AFailedResolveSkipsTheRunAndTheRunsAfterIt)
{
    CSurfaceResource* source = Resource(RESOURCE_TYPE_SURFACE_2D, 4);
    CSurfaceResource* destination = Resource(RESOURCE_TYPE_SURFACE_2D, 4);
    const unsigned int depth = DepthBuffer(source, 37);
    Records(depth);
    PendingClear(depth);
    HiZStencilTable table({{depth, depth, kNone, kNone}}, true);
    table.AttachTo(source);
    Fresh();
    // The first bind fails, and here that bind belongs to the resolve, so the error arrives before
    // the run has flushed or drawn anything.
    m_ctx.record.bindResults = {RETVAL_OUT_OF_SYSTEM_MEMORY};
    EXPECT_EQ(Clear()->DepthStencilCopy(destination, 0, 32, source), RETVAL_OUT_OF_SYSTEM_MEMORY);
    EXPECT_EQ(m_ctx.record.Count("SendPrimitive"), 0u);
    EXPECT_EQ(m_ctx.record.Count("PipelineControl"), 0u);
    EXPECT_EQ(Registered(), std::vector<unsigned int>{}) << "the Gen4 run of 2 and 3 too";
    // The flag stays set after the failure, so the pending clear is not lost and a later copy
    // resolves it again.
    EXPECT_TRUE(Hiz(depth)->IsDepthBufferResolveRequired());
    ExpectCleanEnd();
}

TEST_F(StencilCopyTest, AFailedFlushMakesNoViews)
{
    CSurfaceResource* destination = Resource(RESOURCE_TYPE_SURFACE_2D, 2);
    CPrivate2DResource* stencil = Records(DepthBuffer(destination, 37));
    Fresh();
    // No clear is pending and the copy is called directly, so the first bind is the one for the
    // flush.
    m_ctx.record.bindResults = {RETVAL_OUT_OF_SYSTEM_MEMORY};
    EXPECT_EQ(Clear()->SeparateStencilCopy(destination, 0, 0, 1, 32, stencil, destination),
              RETVAL_OUT_OF_SYSTEM_MEMORY);
    EXPECT_EQ(Registered(), std::vector<unsigned int>{});
    // The loop still visits both layers after the error and sets the shader for each; only the
    // views and the draws are left out.
    EXPECT_EQ(m_ctx.record.Count(Event("SetPixelShader", {kStencil2DPacked})), 2u);
    ExpectCleanEnd();
}

TEST(CGen5_75StencilCopy, ACopyThroughTheSeparateStencilUnderAllocationFailure)
{
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            // Each pass starts with a new context, because a failed copy may leave handle tables
            // in another state. Everything up to Arm is preparation and is not subject to the
            // injected failure.
            ClearContext ctx;
            ctx.UseClearProcessor<CGen5_75ClearProcessor>("CGen5_75ClearProcessor");
            ASSERT_EQ(ctx.Create(7), RETVAL_SUCCESS);
            CSurfaceResource* source = ctx.MakeResource(RESOURCE_TYPE_SURFACE_2D, 64, 32, 2);
            CSurfaceResource* destination = ctx.MakeResource(RESOURCE_TYPE_SURFACE_2D, 64, 32, 2);
            CPrivate2DResource* stencil =
                ctx.MakeRecord(9, PRIVATE_2D_RESOURCE_TYPE_SEPARATE_STENCIL, 64, 32);
            ASSERT_NE(stencil, nullptr);
            ctx.Events().clear();
            point.Arm();
            const RETVAL result =
                static_cast<CGen5_75ClearProcessor*>(ctx.Clear())
                    ->DepthSeparateStencilCopy(destination, 0, 0, 1, 32, stencil, source);
            // Disarmed before the checks, so that allocations made by the test framework itself
            // cannot fail. The return value says whether the failure struck during the copy, and
            // only then is the error 8 accepted.
            const bool fired = point.Disarm();
            // A failure while a view is deleted is absorbed by the handle tables (the handle is
            // not reused); any other ends the copy (the layers before it stay drawn).
            EXPECT_TRUE(result == RETVAL_SUCCESS || (fired && result == 8u)) << result;
            EXPECT_EQ(ctx.StateProcessor()->current, kCaller);
            // Refused registrations are logged with handle 0 and are subtracted, leaving the views
            // that existed. Their number must equal the number of deletions, whichever allocation
            // failed.
            EXPECT_EQ(ctx.record.Count("CreateSurfaceState") -
                          ctx.record.Count("CreateSurfaceState(0)"),
                      ctx.record.Count("DeleteSurfaceState"));
        });
    // Makes sure that failures were really injected. If the copy never reached an armed
    // allocation, the checks above would pass without having tested an error path.
    EXPECT_GT(failures, 2u);
}
