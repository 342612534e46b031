// Tests of the Gen4 depth-stencil copies: the views, formats, shaders and layers of each
// resource kind, the cube sampler and the cube-as-array form, the rectangle of the copied level,
// the smaller layer count of the two resources, long layer ranges in parts, the drawing halves,
// and failures, after which the temporary views and sampler are gone and the caller's context
// is current again.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/CResource.h"
#include "GHAL3D/gen4/state/clear/CGen4ClearProcessor.h"
#include "support/AllocFailure.h"
#include "support/ClearProcessorDoubles.h"

using namespace GHAL3D;
using gfxtest::ClearContext;
using Lines = std::vector<std::string>;

namespace
{
// Shader handles: geometry clear 1, copy 1D 2, copy 2D 3, copy cube 4; pixel the same order.
constexpr unsigned int kCopy1D = 2;
constexpr unsigned int kCopy2D = 3;
constexpr unsigned int kCopyCube = 4;

// The number an event starts with: "Name(5, ...)" gives 5.
unsigned int FirstNumber(const std::string& event)
{
    // strtoul stops at the comma or bracket after the number. For an event without an opening
    // bracket find() returns npos, npos + 1 wraps to 0 and the name itself is parsed, which gives
    // 0.
    return static_cast<unsigned int>(
        std::strtoul(event.c_str() + event.find('(') + 1, nullptr, 10));
}

// The helpers work out what a copy did from the event log: which views and samplers it registered,
// whether they were deleted again, and which shaders it drew with. They see what was logged since
// the last Fresh(), so a test that runs several copies has to call it before each one.
class CopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_ctx.Create(), RETVAL_SUCCESS);
        Fresh();
    }
    void Fresh()
    {
        m_ctx.Events().clear();
        m_ctx.record.uploads.clear();
    }
    CGen4ClearProcessor* Clear() const { return m_ctx.Gen4(); }
    CSurfaceResource* Resource(RESOURCE_TYPE type, unsigned int width, unsigned int height,
                               unsigned int layers, unsigned int allocation = 2)
    {
        return m_ctx.MakeResource(type, width, height, layers, allocation);
    }
    // The views the copy registered, in order (refused ones included as 0).
    std::vector<unsigned int> Registered() const
    {
        std::vector<unsigned int> handles;
        // The render target's view is registered before the texture's, and tests rely on that
        // order when they take element 0 as the target and element 1 as the texture.
        for (const std::string& event : m_ctx.record.Starting("CreateSurfaceState"))
        {
            handles.push_back(FirstNumber(event));
        }
        return handles;
    }
    // Every view and sampler the copy registered was deleted again, and nothing else.
    void ExpectTemporariesGone() const
    {
        std::vector<unsigned int> made;
        for (const char* prefix : {"CreateSurfaceState", "CreateSamplerState"})
        {
            for (const std::string& event : m_ctx.record.Starting(prefix))
            {
                if (FirstNumber(event) != 0)
                {
                    made.push_back(FirstNumber(event));
                }
            }
        }
        std::vector<unsigned int> deleted;
        for (const std::string& event :
             m_ctx.record.StartingAny({"DeleteSurfaceState", "DeleteSamplerState"}))
        {
            deleted.push_back(FirstNumber(event));
        }
        // Deletion runs in another order than creation, the texture's view going before the
        // target's, so both lists are sorted. Duplicates stay in them, and a handle deleted twice
        // therefore fails the comparison just as one left behind does.
        std::sort(made.begin(), made.end());
        std::sort(deleted.begin(), deleted.end());
        EXPECT_EQ(deleted, made);
        EXPECT_EQ(m_ctx.StateProcessor()->current, 1u) << "the caller's context";
    }
    // Both views of the copy (render target, then texture) registered with these fields after
    // their handles.
    void ExpectViews(const std::vector<unsigned int>& fields) const
    {
        const std::vector<unsigned int> views = Registered();
        // The two views must be described alike except for their handles. The field lists in the
        // tests hold the kind, the format, a zero, the width and height of level 0, the first and
        // last mip level, the first and last layer, and a face mask that is 63, six bits, for a
        // cube.
        ASSERT_EQ(views.size(), 2u);
        Lines expected;
        for (const unsigned int handle : views)
        {
            std::vector<unsigned int> values = {handle};
            values.insert(values.end(), fields.begin(), fields.end());
            expected.push_back(Event("View", values));
        }
        EXPECT_EQ(m_ctx.record.Starting("View"), expected);
    }
    // The copy drew with this geometry shader (0: none) and pixel shader.
    void ExpectShaders(unsigned int geometryShader, unsigned int pixelShader) const
    {
        EXPECT_EQ(m_ctx.record.Starting("SetGeometryShader"),
                  Lines{Event("SetGeometryShader", {geometryShader})});
        // The clear state sets the clear pixel shader and the copy then replaces it, so the log
        // holds more than one call and the last one decides. The list is asserted to be filled
        // because back() on an empty vector is undefined.
        const Lines pixel = m_ctx.record.Starting("SetPixelShader");
        ASSERT_FALSE(pixel.empty());
        EXPECT_EQ(pixel.back(), Event("SetPixelShader", {pixelShader}));
    }
    static std::string Event(const char* name, const std::vector<unsigned int>& values)
    {
        std::string text = std::string(name) + "(";
        for (unsigned int v : values)
        {
            // The separator depends on the last character written: right after the bracket there
            // is none. The name View with the values 5 and 2 gives View(5, 2), the form of the
            // logged events, from which FirstNumber() reads 5 again.
            text += (text.back() == '(' ? "" : ", ") + std::to_string(v);
        }
        return text + ")";
    }

    ClearContext m_ctx;
};
} // namespace

TEST_F(CopyTest, A2DArrayIsCopiedInOneRectangleThroughTheLayers)
{
    CSurfaceResource* destination = Resource(RESOURCE_TYPE_SURFACE_2D, 256, 128, 4);
    CSurfaceResource* source = Resource(RESOURCE_TYPE_SURFACE_2D, 256, 128, 4);
    ASSERT_EQ(Clear()->DepthStencilCopy(destination, 2, 32, source), RETVAL_SUCCESS);

    const std::vector<unsigned int> views = Registered();
    ASSERT_EQ(views.size(), 2u);
    const unsigned int target = views[0];
    const unsigned int texture = views[1];
    // Both views at the copied level over every layer, in the 32-bit copy format 79.
    ExpectViews({2, 79, 0, 256, 128, 2, 2, 0, 3, 0});
    // The texture is bound before the clear state is set, the target after it. On the way out each
    // view is unbound with 0 before its handle is deleted, so no deleted view stays bound, and the
    // caller's context comes back last. Context 2 appears twice because the copy selects it before
    // binding the texture and the clear state selects it again.
    EXPECT_EQ(
        m_ctx.record.StartingAny({"SetSWStateContext", "SetSurfaceState", "SetPixelShader",
                                  "SetColorBufferState", "SetGeometryShader", "SendPrimitive",
                                  "Delete"}),
        (Lines{"SetSWStateContext(2)", Event("SetSurfaceState", {texture, 4, 0}),
               "SetSWStateContext(2)", "SetPixelShader(1)", Event("SetPixelShader", {kCopy2D}),
               Event("SetColorBufferState", {target, 0}), Event("SetGeometryShader", {kCopy2D}),
               "SendPrimitive(3)", "SetSurfaceState(0, 4, 0)",
               Event("DeleteSurfaceState", {texture}), "SetColorBufferState(0, 0)",
               Event("DeleteSurfaceState", {target}), "SetSWStateContext(1)"}));
    EXPECT_EQ(m_ctx.record.Count("CreateSamplerState"), 0u);

    // The rectangle {0, 64, 0, 32} of level 2, its texture coordinates the pixel positions, the
    // layers 0 to 3.
    ASSERT_EQ(m_ctx.record.uploads.size(), 1u);
    const std::vector<SClearVertex>& v = m_ctx.record.uploads[0];
    // Right bottom, left bottom and left top of 256 >> 2 = 64 by 128 >> 2 = 32. The views carry
    // the size of level 0, but the rectangle is that of the copied level.
    const float corners[3][2] = {{64, 32}, {0, 32}, {0, 0}};
    for (unsigned int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(v[i].position[0], corners[i][0]);
        EXPECT_EQ(v[i].position[1], corners[i][1]);
        EXPECT_EQ(v[i].position[2], 1.0f);
        EXPECT_EQ(v[i].color[0], corners[i][0]);
        EXPECT_EQ(v[i].color[1], corners[i][1]);
        EXPECT_EQ(v[i].firstLayer, 0u);
        EXPECT_EQ(v[i].lastLayer, 3u);
    }
    // The copy layout with layer words, and no fast clear: a rectangle list.
    EXPECT_EQ(m_ctx.record.Count("SetVertexElement(1, {8 0 5 0 16 1})"), 1u);
    EXPECT_EQ(m_ctx.record.Starting("SetPrimitiveTopology"), Lines{"SetPrimitiveTopology(20)"});
    ExpectTemporariesGone();
}

TEST_F(CopyTest, TheCopyFormatFollowsTheDepthWidth)
{
    struct Case
    {
        unsigned int bits;
        unsigned int format;
    };
    // 24 and even 0 are treated like 32 and get format 79, so these widths are copied as 32-bit
    // data and not refused.
    for (const Case& c : {Case{16, 97}, Case{64, 42}, Case{32, 79}, Case{24, 79}, Case{0, 79}})
    {
        SCOPED_TRACE(c.bits);
        Fresh();
        CSurfaceResource* destination = Resource(RESOURCE_TYPE_SURFACE_2D, 16, 16, 1);
        CSurfaceResource* source = Resource(RESOURCE_TYPE_SURFACE_2D, 16, 16, 1);
        ASSERT_EQ(Clear()->DepthStencilCopy(destination, 0, c.bits, source), RETVAL_SUCCESS);
        ExpectViews({2, c.format, 0, 16, 16, 0, 0, 0, 0, 0});
    }
}

TEST_F(CopyTest, OneLayerIsCopiedWithoutAGeometryShader)
{
    struct Case
    {
        const char* name;
        unsigned int destinationLayers;
        unsigned int sourceLayers;
        bool arrayLevels;
        unsigned int first;
        unsigned int last;
        unsigned int geometryShader;
        unsigned int words[2];
    };
    // The geometry shader is left out when the range is layer 0 alone. A single layer other than 0
    // still needs it, as a draw without it does not select a layer: 2 to 2 is drawn with the words
    // {2, 2}. The range is also cut to the smaller layer count, so 1 to 5 with 3 destination and 6
    // source layers becomes 1 to 2, and a destination of one layer leaves layer 0, drawn plainly.
    const Case cases[] = {
        {"single-layer copy", 1, 1, false, 0, 0, 0, {0, 0}},
        {"layers 0 to 0", 4, 4, true, 0, 0, 0, {0, 0}},
        {"layers 2 to 2", 4, 4, true, 2, 2, kCopy2D, {2, 2}},
        {"layers 1 to 3", 4, 4, true, 1, 3, kCopy2D, {1, 3}},
        // The smaller of the two layer counts: nothing is written beyond the destination.
        {"a source with more layers", 4, 6, false, 0, 0, kCopy2D, {0, 3}},
        {"a single-layer destination", 1, 4, false, 0, 0, 0, {0, 0}},
        {"a range beyond the destination", 3, 6, true, 1, 5, kCopy2D, {1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fresh();
        CSurfaceResource* destination =
            Resource(RESOURCE_TYPE_SURFACE_2D, 32, 32, c.destinationLayers);
        CSurfaceResource* source = Resource(RESOURCE_TYPE_SURFACE_2D, 32, 32, c.sourceLayers);
        const RETVAL result = c.arrayLevels
                                  ? Clear()->DepthStencilCopyArrayLevels(destination, 0, c.first,
                                                                         c.last, 32, source, false)
                                  : Clear()->DepthStencilCopy(destination, 0, 32, source);
        ASSERT_EQ(result, RETVAL_SUCCESS);
        EXPECT_EQ(m_ctx.record.Starting("SetGeometryShader"),
                  Lines{Event("SetGeometryShader", {c.geometryShader})});
        ASSERT_EQ(m_ctx.record.uploads.size(), 1u);
        EXPECT_EQ(m_ctx.record.uploads[0][0].firstLayer, c.words[0]);
        EXPECT_EQ(m_ctx.record.uploads[0][0].lastLayer, c.words[1]);
        ExpectTemporariesGone();
    }
}

TEST_F(CopyTest, A1DArrayCopiesWithThe1DShaders)
{
    CSurfaceResource* destination = Resource(RESOURCE_TYPE_SURFACE_1D, 128, 1, 3);
    CSurfaceResource* source = Resource(RESOURCE_TYPE_SURFACE_1D, 128, 1, 3);
    ASSERT_EQ(Clear()->DepthStencilCopy(destination, 1, 16, source), RETVAL_SUCCESS);
    // The view's height is logged as 0 for a 1D surface, while the rectangle drawn is 1 high. Its
    // width is that of level 1, 128 >> 1 = 64, and the depth width of 16 selects format 97.
    ExpectViews({1, 97, 0, 128, 0, 1, 1, 0, 2, 0});
    ExpectShaders(kCopy1D, kCopy1D);
    // A row of the level's width; the texture coordinate's y is 0, the layer goes there.
    ASSERT_EQ(m_ctx.record.uploads.size(), 1u);
    const std::vector<SClearVertex>& v = m_ctx.record.uploads[0];
    EXPECT_EQ(v[0].position[0], 64.0f);
    EXPECT_EQ(v[0].position[1], 1.0f);
    for (const SClearVertex& vertex : v)
    {
        EXPECT_EQ(vertex.color[1], 0.0f);
        EXPECT_EQ(vertex.lastLayer, 2u);
    }
    ExpectTemporariesGone();
}

TEST_F(CopyTest, ACubeIsSampledFaceByFaceWithTheSamplerOfTheLevel)
{
    CSurfaceResource* destination = Resource(RESOURCE_TYPE_SURFACE_CUBE, 64, 64, 6);
    CSurfaceResource* source = Resource(RESOURCE_TYPE_SURFACE_CUBE, 64, 64, 6);
    ASSERT_EQ(Clear()->DepthStencilCopy(destination, 3, 32, source), RETVAL_SUCCESS);
    ExpectViews({4, 79, 0, 64, 64, 3, 3, 0, 5, 63});
    // Nearest filters, no mips, clamped, fixed to level 3.
    EXPECT_EQ(m_ctx.record.Starting("Sampler"),
              (Lines{"Sampler(0, 0, 0, 2, 2, 2, 3, 3, 3, 0, 1)"}));
    const Lines samplers = m_ctx.record.Starting("CreateSamplerState");
    ASSERT_EQ(samplers.size(), 1u);
    const unsigned int sampler = FirstNumber(samplers[0]);
    EXPECT_EQ(m_ctx.record.Starting("SetSamplerState"),
              (Lines{Event("SetSamplerState", {sampler, 4, 0}), "SetSamplerState(0, 4, 0)"}));
    ExpectShaders(kCopyCube, kCopyCube);
    ASSERT_EQ(m_ctx.record.uploads.size(), 1u);
    EXPECT_EQ(m_ctx.record.uploads[0][0].position[0], 8.0f);
    ExpectTemporariesGone();

    // As a 2D array of its six faces: 2D views, the 2D shaders, no sampler.
    Fresh();
    // The last flag asks for the cube to be treated as an array. The same two resources then get
    // views of kind 2 with face mask 0 instead of kind 4 with 63, and layers 0 to 5 are the six
    // faces.
    ASSERT_EQ(Clear()->DepthStencilCopyArrayLevels(destination, 3, 0, 5, 32, source, true),
              RETVAL_SUCCESS);
    ExpectViews({2, 79, 0, 64, 64, 3, 3, 0, 5, 0});
    EXPECT_EQ(m_ctx.record.Count("CreateSamplerState"), 0u);
    ExpectShaders(kCopy2D, kCopy2D);
    EXPECT_EQ(m_ctx.record.uploads[0][0].lastLayer, 5u);
    ExpectTemporariesGone();
}

TEST_F(CopyTest, ALongLayerRangeIsCopiedInParts)
{
    CSurfaceResource* destination = Resource(RESOURCE_TYPE_SURFACE_2D, 8, 8, 1000);
    CSurfaceResource* source = Resource(RESOURCE_TYPE_SURFACE_2D, 8, 8, 1000);
    ASSERT_EQ(Clear()->DepthStencilCopy(destination, 0, 32, source), RETVAL_SUCCESS);
    // 1000 layers make 682 in the first part and 318 in the second, 682 to 999. The temporary
    // views have to last until the second part is drawn and are expected to be gone after it.
    ASSERT_EQ(m_ctx.record.uploads.size(), 2u);
    EXPECT_EQ(m_ctx.record.uploads[0][0].firstLayer, 0u);
    EXPECT_EQ(m_ctx.record.uploads[0][0].lastLayer, 681u);
    EXPECT_EQ(m_ctx.record.uploads[1][0].firstLayer, 682u);
    EXPECT_EQ(m_ctx.record.uploads[1][0].lastLayer, 999u);
    EXPECT_EQ(m_ctx.record.Count("SendPrimitive"), 2u);
    ExpectTemporariesGone();
}

TEST_F(CopyTest, AFailedCopyDrawsNothingAndLeavesNoTemporaries)
{
    struct Case
    {
        const char* name;
        // Says which registration is refused, counted from 1, with 0 for none: 1 hits the render
        // target, which is registered first, and 2 the texture.
        unsigned int refuseSurface;
        unsigned int refuseSampler;
        std::deque<RETVAL> binds;
        RESOURCE_TYPE destinationType;
        RESOURCE_TYPE sourceType;
        RETVAL expected;
    };
    // Cube surfaces are used for the refusals and the failed binding because a cube copy needs a
    // sampler where a 2D copy does not. The cases thus stop the copy with nothing, one view, two
    // views, or both views and the sampler registered. The 3D cases fail by their kind, once on
    // either side.
    const Case cases[] = {
        {"render target refused",
         1,
         0,
         {},
         RESOURCE_TYPE_SURFACE_CUBE,
         RESOURCE_TYPE_SURFACE_CUBE,
         8},
        {"texture refused", 2, 0, {}, RESOURCE_TYPE_SURFACE_CUBE, RESOURCE_TYPE_SURFACE_CUBE, 8},
        {"sampler refused", 0, 1, {}, RESOURCE_TYPE_SURFACE_CUBE, RESOURCE_TYPE_SURFACE_CUBE, 8},
        {"binding failed",
         0,
         0,
         {16, 16, 16},
         RESOURCE_TYPE_SURFACE_CUBE,
         RESOURCE_TYPE_SURFACE_CUBE,
         16},
        {"a 3D destination", 0, 0, {}, RESOURCE_TYPE_SURFACE_3D, RESOURCE_TYPE_SURFACE_2D, 2},
        {"a 3D source", 0, 0, {}, RESOURCE_TYPE_SURFACE_2D, RESOURCE_TYPE_SURFACE_3D, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fresh();
        m_ctx.record.bindResults = c.binds;
        CSurfaceResource* destination = Resource(c.destinationType, 16, 16, 6);
        CSurfaceResource* source = Resource(c.sourceType, 16, 16, 6);
        m_ctx.record.refuseSurfaceState = c.refuseSurface;
        m_ctx.record.refuseSamplerState = c.refuseSampler;
        EXPECT_EQ(Clear()->DepthStencilCopy(destination, 0, 32, source), c.expected);
        EXPECT_EQ(m_ctx.record.Count("SendPrimitive"), 0u);
        // The context is shared by the cases, so an offset still at 0 shows that none of the
        // copies so far committed commands, not even the state set before the failure.
        EXPECT_EQ(m_ctx.Context()->CommandTransport()->GetWriteOffset(), 0u) << "nothing committed";
        ExpectTemporariesGone();
    }
}

TEST_F(CopyTest, AViewOfAnotherKindIsNotMade)
{
    CSurfaceResource* volume = Resource(RESOURCE_TYPE_SURFACE_3D, 16, 16, 4);
    // 77 is a marker. A 3D or null resource leaves it untouched although the call reports success,
    // so the result alone does not tell a caller whether a view was made; a handle set to 0
    // beforehand does.
    unsigned int handle = 77;
    EXPECT_EQ(Clear()->CreateDepthSurfaceState(volume, 0, 0, 3, handle, false,
                                               static_cast<SURFACE_FORMAT>(79)),
              RETVAL_SUCCESS);
    EXPECT_EQ(handle, 77u);
    EXPECT_EQ(Clear()->CreateDepthSurfaceState(nullptr, 0, 0, 3, handle, false,
                                               static_cast<SURFACE_FORMAT>(79)),
              RETVAL_SUCCESS);
    EXPECT_EQ(handle, 77u);
    EXPECT_EQ(m_ctx.record.Count("CreateSurfaceState"), 0u);

    m_ctx.record.refuseSurfaceState = 1;
    CSurfaceResource* plane = Resource(RESOURCE_TYPE_SURFACE_2D, 16, 16, 1);
    EXPECT_EQ(Clear()->CreateDepthSurfaceState(plane, 0, 0, 0, handle, false,
                                               static_cast<SURFACE_FORMAT>(79)),
              RETVAL_OUT_OF_SYSTEM_MEMORY);
    EXPECT_EQ(handle, 0u) << "a refused registration leaves nothing to delete";
}

TEST_F(CopyTest, TheDrawingHalvesBindTheShaderOfTheTargetsKind)
{
    ClearContext::SView cube;
    cube.type = SURFACE_TYPE_CUBE;
    cube.maxArray = 5;
    const unsigned int cubeTarget = m_ctx.MakeView(cube);
    const unsigned int twoD = m_ctx.MakeView(ClearContext::SView{});
    const unsigned int buffer = m_ctx.MakeBufferView(29, 64);
    struct Case
    {
        unsigned int target;
        bool cubeAsArray;
        unsigned int first;
        unsigned int last;
        RETVAL result;
        unsigned int geometryShader;
    };
    // The copy shader follows the kind of the target, and cubeAsArray turns a cube into the 2D
    // case. The results are 1 for success and 2 for a refusal, which meets the buffer, the
    // unregistered handle and the range whose first layer lies after its last, 4 to 3. As in the
    // full copy, layers 0 to 0 are drawn without a geometry shader.
    for (const Case& c : {Case{cubeTarget, false, 0, 5, 1, kCopyCube},
                          Case{cubeTarget, true, 0, 5, 1, kCopy2D}, Case{twoD, false, 0, 0, 1, 0},
                          Case{twoD, false, 3, 4, 1, kCopy2D}, Case{buffer, false, 0, 1, 2, 0},
                          Case{9999, false, 0, 1, 2, 0}, Case{twoD, false, 4, 3, 2, 0}})
    {
        Fresh();
        SClearVertex vertices[6] = {};
        EXPECT_EQ(
            Clear()->DepthStencilCopyGS(c.target, vertices, 6, c.first, c.last, c.cubeAsArray),
            c.result);
        if (Succeeded(c.result))
        {
            EXPECT_EQ(m_ctx.record.Starting("SetGeometryShader"),
                      Lines{Event("SetGeometryShader", {c.geometryShader})});
            EXPECT_EQ(m_ctx.record.Count("SendPrimitive(6)"), 1u) << "all the vertices";
            // The vertices are passed in zeroed, so nonzero layer words in the upload were written
            // by the call; without a geometry shader they are 0. Reading the last of the six
            // vertices shows that the words reach beyond the first rectangle of three.
            EXPECT_EQ(m_ctx.record.uploads.back()[5].lastLayer,
                      c.geometryShader != 0 ? c.last : 0u);
        }
        else
        {
            EXPECT_EQ(m_ctx.record.Count("SendPrimitive"), 0u);
        }
    }

    Fresh();
    SClearVertex vertices[3] = {};
    EXPECT_EQ(Clear()->DepthStencilCopyVS(twoD, vertices, 3), RETVAL_SUCCESS);
    // The half without layers binds the target, marks the hazard, sets the geometry shader to 0
    // and draws, in that order. The explicit 0 matters because an earlier copy may have left a
    // shader bound.
    EXPECT_EQ(m_ctx.record.StartingAny({"SetColorBufferState", "SetReadAfterWriteHazard",
                                        "SetGeometryShader", "SendPrimitive"}),
              (Lines{Event("SetColorBufferState", {twoD, 0}), "SetReadAfterWriteHazard()",
                     "SetGeometryShader(0)", "SendPrimitive(3)"}));
    EXPECT_EQ(Clear()->DepthStencilCopyVS(9999, vertices, 3), RETVAL_FAILED)
        << "a target that cannot be bound";
}

TEST(CGen4DepthStencilCopy, ACopyUnderAllocationFailure)
{
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            ClearContext ctx;
            ASSERT_EQ(ctx.Create(), RETVAL_SUCCESS);
            // A cube copy registers two views and a sampler, which gives it more places to fail
            // than a 2D copy. The resources are made before the point is armed, so their own
            // allocations are not among the failures.
            CSurfaceResource* destination = ctx.MakeResource(RESOURCE_TYPE_SURFACE_CUBE, 16, 16, 6);
            CSurfaceResource* source = ctx.MakeResource(RESOURCE_TYPE_SURFACE_CUBE, 16, 16, 6);
            ctx.Events().clear();
            point.Arm();
            const RETVAL result = ctx.Gen4()->DepthStencilCopy(destination, 0, 32, source);
            const bool fired = point.Disarm();
            // A failure while the temporaries are deleted is absorbed by the handle tables
            // (the handle is not reused); any other ends the copy with nothing committed.
            EXPECT_TRUE(result == RETVAL_SUCCESS || (fired && result == 8u)) << result;
            // Commands are committed exactly when the copy succeeds; a failure in the middle must
            // not leave a part of it in the command buffer.
            EXPECT_EQ(ctx.Context()->CommandTransport()->GetWriteOffset() != 0, Succeeded(result));
            // Count() goes by prefix, so the count of creations includes refused registrations,
            // logged with handle 0, and these are subtracted. Whichever allocation fails, a view
            // that was really registered must still be deleted.
            EXPECT_EQ(ctx.record.Count("DeleteSurfaceState"),
                      ctx.record.Count("CreateSurfaceState") -
                          ctx.record.Count("CreateSurfaceState(0)"));
            EXPECT_EQ(ctx.StateProcessor()->current, 1u);
        });
    EXPECT_GT(failures, 3u) << "the views, the sampler, the stream";
}
