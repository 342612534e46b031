// Tests of the Gen4 clears: the clear state they set (as a call log), the layers and geometry
// shader of each surface kind, the whole-surface rectangle, the 128-bit clear of 32-bit RGBA
// targets, the integer clear colours, the stencil-only clear, long layer ranges drawn in parts,
// refusals (no surface state, unsupported kinds, targets that cannot be bound) and the caller's
// software state context, current again after every clear.
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/gen4/state/clear/CGen4ClearProcessor.h"
#include "support/AllocFailure.h"
#include "support/ClearProcessorDoubles.h"
#include "tSTD/Numeric.h"

using namespace GHAL3D;
using gfxtest::ClearContext;
using Lines = std::vector<std::string>;

namespace
{
using tSTD::BitsToFloat;
using tSTD::FloatBits;

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Handles of the clear pixel and geometry shaders (the first of their kinds).
constexpr unsigned int kClearGS = 1;

// The usual pattern in these tests is to register the views, call Fresh(), run a clear and then
// read the event log and the uploaded vertices. GoogleTest builds a new fixture object for each
// test, so handles, bindings and log entries of one test do not reach the next.
class ClearTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_ctx.Create(), RETVAL_SUCCESS);
        m_ctx.Events().clear();
    }
    CGen4ClearProcessor* Clear() const { return m_ctx.Gen4(); }
    unsigned int View(const ClearContext::SView& view) { return m_ctx.MakeView(view); }
    // The uploads of the last clear.
    const std::vector<std::vector<SClearVertex>>& Uploads() const { return m_ctx.record.uploads; }
    // Empties the two records that the expectations read, the event log and the vertex uploads.
    // Registered views, queued bind results and the current software context stay as they are, so
    // a test may prepare those first. Without this call the events of creating a view would stand
    // in the log, and Uploads()[0] could still be the batch of an earlier clear.
    void Fresh()
    {
        m_ctx.Events().clear();
        m_ctx.record.uploads.clear();
    }

    ClearContext m_ctx;
};

// The resource gets maxArray + 1 levels, just enough to hold the last one. TwoD(2, 5) asks for 6
// levels of which the view shows 4, so layer numbers counted from the start of the view can be
// told from those counted from the start of the resource.
ClearContext::SView TwoD(unsigned int minArray = 0, unsigned int maxArray = 0)
{
    ClearContext::SView view;
    view.minArray = minArray;
    view.maxArray = maxArray;
    view.arrayLevels = maxArray + 1;
    return view;
}

ClearContext::SView OfType(SURFACE_TYPE type, unsigned int minArray, unsigned int maxArray)
{
    ClearContext::SView view = TwoD(minArray, maxArray);
    view.type = type;
    return view;
}

// A stream-buffer view, a kind the clears do not handle.
class StreamBufferView : public CBufferState
{
public:
    StreamBufferView(CBufferResource* resource)
        : CBufferState(static_cast<SURFACE_FORMAT>(2), 0, 64, resource)
    {
        m_SurfaceType = SURFACE_TYPE_STREAM_BUFFER;
    }
};
} // namespace

// ----- the clear state -----

TEST_F(ClearTest, TheClearStateOfAFastColourClear)
{
    const unsigned int target = View(TwoD());
    Fresh();
    // The last four flags are the component write enables. The second one is off, and the expected
    // call shows its zero in third place after the target index, so the flags are not handed on in
    // the order they are taken. A single disabled component is what makes that order visible.
    Clear()->SetClearState(true, true, false, false, 0, false, false, target, true, false, true,
                           true);
    // The whole log is compared, so an added, missing or moved call fails, and the calls for
    // colour dither and logic op are expected twice. The fifth number of the vertex elements is
    // the byte offset in SClearVertex: 0 for the position, 16 for the colour, 32 and 36 for the
    // first and last layer.
    EXPECT_EQ(m_ctx.Events(), (Lines{"SetSWStateContext(2)",
                                     "SetPrimitiveTopology(21)",
                                     "SetColorWriteEnable(1)",
                                     "SetColorDitherEnable(0)",
                                     "SetFogEnable(0)",
                                     "SetRenderTargetComponentWriteEnables(0, 1, 1, 0, 1)",
                                     "SetDepthTestEnable(0)",
                                     "SetDepthWriteEnable(0)",
                                     "SetDepthBufferState(0)",
                                     "SetStencilWriteEnable(0)",
                                     "SetStencilTestEnable(0)",
                                     "SetDoubleSidedStencilEnable(0)",
                                     "SetEarlyDepthTestEnable(1)",
                                     "SetDepthRange(0, 0, 1)",
                                     "SetLogicOpEnable(0)",
                                     "SetAlphaTestEnable(0)",
                                     "SetIndependentAlphaBlendEnable(0)",
                                     "SetColorBlendPostClampEnable(0)",
                                     "SetColorBlendPreClampEnable(0)",
                                     "SetColorBlendEnable(0, 0)",
                                     "SetColorDitherEnable(0)",
                                     "SetCullMode(3)",
                                     "SetFrontWindingMode(0)",
                                     "SetLastPixelEnable(0)",
                                     "SetLineAntialiasingEnable(0)",
                                     "SetLogicOpEnable(0)",
                                     "SetScissorRectangleEnable(0)",
                                     "SetDrawingRectangleOrigin(0, 0)",
                                     "SetLineStippleEnable(0)",
                                     "SetPolygonStippleEnable(0)",
                                     "SetVertexPositionSpace(1)",
                                     "SetVertexBufferAddressOffset(0, 0)",
                                     "SetVertexElement(0, {1 0 5 0 0 1})",
                                     "SetVertexElement(1, {12 0 5 0 16 1})",
                                     "SetVertexElement(2, {0 0 29 0 32 1})",
                                     "SetVertexElement(3, {0 0 29 0 36 1})",
                                     "SetVertexBufferAccessMode(0, 0)",
                                     "SetVertexBufferInstanceDataStepRate(0, 0)",
                                     "SetDefaultColorInterpolationMode(2)",
                                     "SetPixelShader(1)",
                                     "SetSampleMask(1)",
                                     "Set128BppClearEnable(0)"}));
}

TEST_F(ClearTest, TheClearStateOfDepthStencilClearsAndCopies)
{
    const unsigned int target = View(TwoD());
    // Depth and stencil: no colour buffer, the stencil replaced through an always-passing test.
    Fresh();
    // The second flag is true as in the colour clear above, yet the topology expected is 20 and
    // not 21, since no colour is written. The stencil value 7 must come back as the reference
    // value, and the write mask 255 lets all eight bits be replaced.
    Clear()->SetClearState(false, true, true, true, 7, false, false, target, true, true, true,
                           true);
    const Lines depthStencil = {
        "SetPrimitiveTopology(20)",      "SetColorWriteEnable(0)",
        "SetColorBufferState(0, 0)",     "SetDepthTestEnable(0)",
        "SetDepthWriteEnable(1)",        "SetGlobalDepthOffsetEnable(0)",
        "SetStencilWriteEnable(1)",      "SetStencilWriteMask(255)",
        "SetStencilReferenceValue(7)",   "SetStencilTestEnable(1)",
        "SetStencilTestFunction(0)",     "SetStencilPassDepthPassOperation(2)",
        "SetDoubleSidedStencilEnable(0)"};
    Lines events = m_ctx.Events();
    EXPECT_EQ(Lines(events.begin() + 1, events.begin() + 1 + depthStencil.size()), depthStencil);

    // The copy layouts: a texture coordinate in element 1, the layer words enabled or not.
    for (const bool layers : {true, false})
    {
        Fresh();
        // A copy leaves the first four flags off. One of the two flags after the stencil value
        // selects it: the first without layer words, the second with them. Colour writes are
        // expected all the same, because the copy writes through a colour buffer.
        Clear()->SetClearState(false, false, false, false, 0, !layers, layers, target, true, true,
                               true, true);
        EXPECT_EQ(m_ctx.record.Count("SetColorWriteEnable(1)"), 1u);
        // Element 1 begins with 8 where a colour clear has 12, but its offset is 16 in both, so a
        // copy carries its texture coordinates in the bytes of the colour. Without layers,
        // elements 2 and 3 are zeroed rather than left out, which overwrites the layout of an
        // earlier copy with layers.
        EXPECT_EQ(m_ctx.record.Starting("SetVertexElement"),
                  layers ? (Lines{"SetVertexElement(0, {1 0 5 0 0 1})",
                                  "SetVertexElement(1, {8 0 5 0 16 1})",
                                  "SetVertexElement(2, {0 0 29 0 32 1})",
                                  "SetVertexElement(3, {0 0 29 0 36 1})"})
                         : (Lines{"SetVertexElement(0, {1 0 5 0 0 1})",
                                  "SetVertexElement(1, {8 0 5 0 16 1})",
                                  "SetVertexElement(2, {0 0 0 0 0 0})",
                                  "SetVertexElement(3, {0 0 0 0 0 0})"}));
    }
}

TEST_F(ClearTest, OnlyAFourSample2DSurfaceGetsTheFullSampleMask)
{
    struct Case
    {
        SURFACE_TYPE type;
        unsigned int samples;
        const char* mask;
    };
    // Four samples get one bit each, 15 being binary 1111, while two samples still get the mask 1.
    // The sample count read below is separate from the mask: it is 2 for the two-sample surface.
    for (const Case& c : {Case{SURFACE_TYPE_2D, 4, "SetSampleMask(15)"},
                          Case{SURFACE_TYPE_2D, 2, "SetSampleMask(1)"},
                          Case{SURFACE_TYPE_2D, 1, "SetSampleMask(1)"},
                          Case{SURFACE_TYPE_CUBE, 1, "SetSampleMask(1)"}})
    {
        ClearContext::SView view = OfType(c.type, 0, 0);
        view.samples = c.samples;
        const unsigned int surface = View(view);
        Fresh();
        Clear()->SetClearState(true, false, false, false, 0, false, false, surface, true, true,
                               true, true);
        EXPECT_EQ(m_ctx.record.Starting("SetSampleMask"), Lines{c.mask});
        EXPECT_EQ(Clear()->GetNumMultisamplesInResource(surface),
                  c.type == SURFACE_TYPE_2D ? c.samples : 1u);
    }
    EXPECT_EQ(Clear()->GetNumMultisamplesInResource(0xFFFFFFFFu), 1u);
    EXPECT_EQ(Clear()->GetNumMultisamplesInResource(4000), 1u);
}

// ----- layers -----

TEST_F(ClearTest, EachSurfaceKindIsClearedWithItsLayers)
{
    struct Case
    {
        const char* name;
        ClearContext::SView view;
        bool depth;
        unsigned int geometryShader; // 0: none
        uint32_t first;
        uint32_t last;
    };
    // 2D and 1D views number their layers from the start of the view, so levels 2 to 5 become 0 to
    // 3, while cube faces keep their own numbers and 1 to 4 stays 1 to 4. A single layer needs no
    // geometry shader, with one exception: a single cube face cleared as depth still uses it and
    // carries its face number, 2 to 2, whereas a single face cleared as colour is drawn plainly
    // with layer words 0.
    const Case cases[] = {
        {"single-layer 2D colour", TwoD(), false, 0, 0, 0},
        {"2D array levels 2 to 5", TwoD(2, 5), false, kClearGS, 0, 3},
        {"cube faces 1 to 4", OfType(SURFACE_TYPE_CUBE, 1, 4), false, kClearGS, 1, 4},
        {"single cube face, colour", OfType(SURFACE_TYPE_CUBE, 3, 3), false, 0, 0, 0},
        {"3D slices 0 to 7", OfType(SURFACE_TYPE_3D, 0, 7), false, kClearGS, 0, 7},
        {"1D array levels 1 to 2", OfType(SURFACE_TYPE_1D, 1, 2), false, kClearGS, 0, 1},
        {"single-layer 2D depth", TwoD(), true, 0, 0, 0},
        {"2D array depth", TwoD(2, 5), true, kClearGS, 0, 3},
        {"single cube face, depth", OfType(SURFACE_TYPE_CUBE, 2, 2), true, kClearGS, 2, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const unsigned int surface = View(c.view);
        Fresh();
        const RETVAL result =
            c.depth ? Clear()->ClearDepthBuffer(surface, SRectangle<float>{0, 8, 0, 8}, 0.5f, 0,
                                                true, false)
                    : Clear()->ClearRenderTarget(surface, SRectangle<float>{0, 8, 0, 8},
                                                 SColor{1, 0, 0, 1}, true, true, true, true);
        ASSERT_EQ(result, RETVAL_SUCCESS);
        // One call is expected even when no geometry shader is needed, with 0 as its argument, so
        // that a shader bound by an earlier clear in this loop cannot stay in place.
        EXPECT_EQ(m_ctx.record.Starting("SetGeometryShader"),
                  Lines{"SetGeometryShader(" + std::to_string(c.geometryShader) + ")"});
        // The prefix contains the handle, which leaves out the calls with 0 that unbind a buffer
        // while the clear state is set. What remains is the binding of this target.
        EXPECT_EQ(m_ctx.record.Starting(c.depth ? "SetDepthBufferState(" + std::to_string(surface)
                                                : "SetColorBufferState(" + std::to_string(surface)),
                  Lines{c.depth ? "SetDepthBufferState(" + std::to_string(surface) + ")"
                                : "SetColorBufferState(" + std::to_string(surface) + ", 0)"});
        EXPECT_EQ(m_ctx.record.Count("SetReadAfterWriteHazard"), 1u);
        ASSERT_EQ(Uploads().size(), 1u);
        for (const SClearVertex& v : Uploads()[0])
        {
            EXPECT_EQ(v.firstLayer, c.first);
            EXPECT_EQ(v.lastLayer, c.last);
        }
        EXPECT_EQ(m_ctx.record.Count("SendPrimitive(3)"), 1u);
    }
}

TEST_F(ClearTest, ABufferIsClearedAsARowAndOtherKindsAreRefused)
{
    const unsigned int buffer = m_ctx.MakeBufferView(29, 256); // 32-bit elements: 64 of them
    SRectangle<float> rect;
    EXPECT_EQ(Clear()->GetWholeSurfaceSize(buffer, rect), RETVAL_SUCCESS);
    EXPECT_EQ(rect.right, 64.0f);
    EXPECT_EQ(rect.bottom, 1.0f);
    const float colour[4] = {1, 2, 3, 4};
    Fresh();
    ASSERT_EQ(Clear()->ClearRenderTarget(buffer, colour), RETVAL_SUCCESS);
    EXPECT_EQ(m_ctx.record.Starting("SetGeometryShader"), Lines{"SetGeometryShader(0)"});
    ASSERT_EQ(Uploads().size(), 1u);
    EXPECT_EQ(Uploads()[0][0].position[0], 64.0f);
    EXPECT_EQ(Uploads()[0][0].position[1], 1.0f);
    EXPECT_EQ(Clear()->ClearDepthBuffer(buffer, 1.0f, 0, true, false), RETVAL_UNSUPPORTED)
        << "depth buffers are 1D, 2D, 3D or cube";

    // A stream-buffer view (kind 8) and a handle without surface state are refused before
    // anything is drawn.
    CBufferResource* resource = nullptr;
    ASSERT_EQ(CBufferResource::Create(reinterpret_cast<void*>(0x9000), 0, 64, 0, resource), 1u);
    CSurfaceState* stream = new StreamBufferView(resource);
    stream->Acquire();
    const unsigned int kind8 = m_ctx.StateProcessor()->CreateSurfaceState(stream);
    CSurfaceState::Delete(stream);
    CBufferResource::Delete(resource);
    ASSERT_NE(kind8, 0u);
    for (const unsigned int handle : {kind8, 5000u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(handle);
        Fresh();
        EXPECT_EQ(Clear()->GetWholeSurfaceSize(handle, rect), RETVAL_UNSUPPORTED);
        // On the first pass rect still holds the buffer's width of 64, so the expected 1 shows
        // that a refused query writes the rectangle too and does not leave the old size in it.
        EXPECT_EQ(rect.right, 1.0f);
        EXPECT_EQ(Clear()->ClearRenderTarget(handle, colour), RETVAL_UNSUPPORTED);
        EXPECT_EQ(Clear()->ClearDepthBuffer(handle, 1.0f, 0, true, true), RETVAL_UNSUPPORTED);
        EXPECT_EQ(Clear()->ClearRenderTarget(handle, SRectangle<float>{0, 4, 0, 4},
                                             SColor{0, 0, 0, 0}, true, true, true, true),
                  RETVAL_UNSUPPORTED);
        EXPECT_EQ(
            Clear()->ClearDepthBuffer(handle, SRectangle<float>{0, 4, 0, 4}, 1.0f, 0, true, true),
            RETVAL_UNSUPPORTED);
        EXPECT_TRUE(Uploads().empty()) << "nothing drawn";
        EXPECT_EQ(m_ctx.StateProcessor()->current, 1u);
    }
}

TEST_F(ClearTest, ALayerRangeLongerThanOnePassIsDrawnInPartsOfOneStream)
{
    // The view has 1500 layers. At three vertices a layer, 682 layers make 2046 vertices and 683
    // would make 2049, over the limit, so the range splits into 682, 682 and 136 layers.
    const unsigned int target = View(TwoD(0, 1499));
    Fresh();
    ASSERT_EQ(Clear()->ClearRenderTarget(target, SRectangle<float>{0, 8, 0, 8}, SColor{0, 0, 0, 0},
                                         true, true, true, true),
              RETVAL_SUCCESS);
    // 682 layers of three vertices fit the 2048 the geometry shader may emit.
    const uint32_t parts[3][2] = {{0, 681}, {682, 1363}, {1364, 1499}};
    ASSERT_EQ(Uploads().size(), 3u);
    for (unsigned int p = 0; p < 3; ++p)
    {
        EXPECT_EQ(Uploads()[p][2].firstLayer, parts[p][0]);
        EXPECT_EQ(Uploads()[p][2].lastLayer, parts[p][1]);
    }
    EXPECT_EQ(m_ctx.record.Count("SendPrimitive(3)"), 3u);
    EXPECT_EQ(m_ctx.record.Count("SendState"), 1u) << "the whole state once";
    EXPECT_EQ(m_ctx.record.Starting("SetGeometryShader"), Lines{"SetGeometryShader(1)"});
    // The state counts 8 and the three primitives 8 each, 32 in all. A higher offset would mean
    // that something besides the primitives was sent again between the parts.
    const unsigned int committed = m_ctx.Context()->CommandTransport()->GetWriteOffset();
    EXPECT_EQ(committed, 8u + 3 * 8u) << "the state and three primitives in one piece";

    // Exactly one pass: no second part.
    const unsigned int exact = View(TwoD(0, 681));
    Fresh();
    ASSERT_EQ(Clear()->ClearDepthBuffer(exact, SRectangle<float>{0, 8, 0, 8}, 1, 0, true, false),
              RETVAL_SUCCESS);
    EXPECT_EQ(Uploads().size(), 1u);
}

// ----- rectangles and colours -----

TEST_F(ClearTest, TheWholeSurfaceIsTheViewsMostDetailedLevel)
{
    struct Case
    {
        ClearContext::SView view;
        SRectangle<float> expected;
    };
    // Sizes are halved once per level, rounded down, and do not fall below 1. At level 3, 100 by
    // 60 becomes 12 by 7; at level 7 both shifts give 0 and 1 is used instead. The 1D view at
    // level 2 is 100 >> 2 = 25 wide and 1 high.
    ClearContext::SView level3 = TwoD();
    level3.width = 100;
    level3.height = 60;
    level3.minLevel = 3;
    ClearContext::SView level7 = level3;
    level7.minLevel = 7;
    ClearContext::SView oneD = OfType(SURFACE_TYPE_1D, 0, 0);
    oneD.width = 100;
    oneD.minLevel = 2;
    for (const Case& c :
         {Case{level3, {0, 12, 0, 7}}, Case{level7, {0, 1, 0, 1}}, Case{oneD, {0, 25, 0, 1}}})
    {
        const unsigned int surface = View(c.view);
        SRectangle<float> rect;
        EXPECT_EQ(Clear()->GetWholeSurfaceSize(surface, rect), RETVAL_SUCCESS);
        EXPECT_EQ(rect.left, c.expected.left);
        EXPECT_EQ(rect.right, c.expected.right);
        EXPECT_EQ(rect.top, c.expected.top);
        EXPECT_EQ(rect.bottom, c.expected.bottom);
    }

    // The whole-surface clears draw that rectangle, depth at the value given.
    const unsigned int surface = View(level3);
    Fresh();
    ASSERT_EQ(Clear()->ClearDepthBuffer(surface, 0.25f, 3, true, true), RETVAL_SUCCESS);
    ASSERT_EQ(Uploads().size(), 1u);
    // The vertices come in the order right bottom, left bottom, left top, so v[0] holds the far
    // edges and v[2] the origin. The depth value travels as the z of the position.
    const std::vector<SClearVertex>& v = Uploads()[0];
    EXPECT_EQ(v[0].position[0], 12.0f);
    EXPECT_EQ(v[0].position[1], 7.0f);
    EXPECT_EQ(v[2].position[0], 0.0f);
    EXPECT_EQ(v[2].position[1], 0.0f);
    EXPECT_EQ(v[1].position[2], 0.25f);
    EXPECT_EQ(v[1].color[0], 1.0f) << "depth clears draw white";
}

TEST_F(ClearTest, ThirtyTwoBitRGBATargetsAreClearedFourPixelsAtATime)
{
    struct Case
    {
        const char* name;
        unsigned int format;
        unsigned int width;
        unsigned int allocation;
        float left;
        bool alpha;
        SColor colour;
        bool wide;
        uint32_t word;
    };
    // 0.5 * 255 is 127.5 and rounds to 128, or 0x80. With red in the lowest byte the packed word
    // is 0xFF0080FF, and with blue there it is 0xFFFF8000, so the two channel orders give
    // different words.
    const SColor colour = {1.0f, 0.5f, 0.0f, 1.0f};
    // Bytes red 255, green 128, blue 0, alpha 255.
    const Case cases[] = {
        {"RGBA order", 80, 64, 1, 8, true, colour, true, 0xFF0080FFu},
        {"BGRA order", 88, 64, 1, 8, true, colour, true, 0xFFFF8000u},
        {"RGBA without alpha", 85, 64, 1, 8, true, colour, true, 0xFF0080FFu},
        {"NaN 0, 1.5 255, -0.2 0", 90, 64, 1, 8, true, SColor{kNaN, 1.5f, -0.2f, 0.5f}, true,
         0x8000FF00u},
        {"left 6", 80, 64, 1, 6, true, colour, false, 0},
        {"width 66", 80, 66, 1, 8, true, colour, false, 0},
        {"allocation type 2", 80, 64, 2, 8, true, colour, false, 0},
        {"a channel not written", 80, 64, 1, 8, false, colour, false, 0},
        {"another format", 2, 64, 1, 8, true, colour, false, 0},
    };
    // Each of the last five cases breaks one condition of the wide clear and keeps the others: a
    // left edge of 6 or a width of 66 is no multiple of four, and allocation type, write mask and
    // format are changed in turn. These targets must still be cleared, one pixel at a time.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearContext::SView view = TwoD();
        view.format = c.format;
        view.width = c.width;
        view.allocation = c.allocation;
        const unsigned int target = View(view);
        Fresh();
        // The rectangle lists left, right, top, bottom. In the wide clear x is divided by four, 8
        // to 2 and 40 to 10, because one drawn pixel covers four of the target.
        ASSERT_EQ(Clear()->ClearRenderTarget(target, SRectangle<float>{c.left, 40, 4, 20}, c.colour,
                                             true, true, true, c.alpha),
                  RETVAL_SUCCESS);
        // The clear state switches the mode off first, and the wide clear turns it on after that.
        // Nothing turns it off at the end, so the 0 at the start of each clear is what keeps the
        // mode out of the next one.
        EXPECT_EQ(m_ctx.record.Starting("Set128BppClearEnable"),
                  c.wide ? (Lines{"Set128BppClearEnable(0)", "Set128BppClearEnable(1)"})
                         : (Lines{"Set128BppClearEnable(0)"}));
        ASSERT_EQ(Uploads().size(), 1u);
        const std::vector<SClearVertex>& v = Uploads()[0];
        EXPECT_EQ(v[0].position[0], c.wide ? 10.0f : 40.0f);
        EXPECT_EQ(v[1].position[0], c.wide ? 2.0f : c.left);
        EXPECT_EQ(v[2].position[1], 4.0f) << "top and bottom stay";
        for (unsigned int ch = 0; ch < 4; ++ch)
        {
            // In the wide clear the four channels carry the same packed word, so one 128-bit value
            // fills four pixels. Bits are compared and not floats, because 0xFFFF8000 read as a
            // float is a NaN, which is unequal even to itself.
            const float expected = c.wide ? BitsToFloat(c.word) : (&c.colour.red)[ch];
            EXPECT_EQ(FloatBits(v[0].color[ch]), FloatBits(expected)) << ch;
        }
    }
}

TEST_F(ClearTest, IntegerTargetsGetTheirClearColourConverted)
{
    struct Case
    {
        unsigned int format;
        float in[4];
        uint32_t out[4];
    };
    // Formats 7 and 103 are converted as unsigned, 6 and 102 as signed. Fractions are cut toward
    // zero, so 3.7 gives 3 and -3.7 gives -3, or 0xFFFFFFFD. In the signed formats 3e9 and
    // 2147483648 are too large and give 0x80000000, while positive infinity gives 0x7FFFFFFF.
    // Format 2 is not converted; its colour passes through bit for bit, infinity included.
    const Case cases[] = {
        {7, {-1.0f, 3.7f, kInf, kNaN}, {0, 3, 0xFFFFFFFFu, 0}},
        {6, {-3.7f, 3e9f, kInf, kNaN}, {0xFFFFFFFDu, 0x80000000u, 0x7FFFFFFFu, 0x80000000u}},
        // 5e9 keeps its low 32 bits; 2^63 and above give 0; 4294967295 is the float 2^32, whose
        // low 32 bits are 0.
        {103, {5e9f, 9.3e18f, -kInf, 4294967295.0f}, {0x2A05F200u, 0, 0, 0}},
        {102,
         {-kInf, -2147483648.0f, 2147483648.0f, -0.9f},
         {0x80000000u, 0x80000000u, 0x80000000u, 0}},
        {2,
         {0.5f, -1.0f, kInf, 3.7f},
         {FloatBits(0.5f), FloatBits(-1.0f), FloatBits(kInf), FloatBits(3.7f)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        ClearContext::SView view = TwoD();
        view.format = c.format;
        const unsigned int target = View(view);
        Fresh();
        ASSERT_EQ(Clear()->ClearRenderTarget(target, c.in), RETVAL_SUCCESS);
        ASSERT_EQ(Uploads().size(), 1u);
        for (unsigned int ch = 0; ch < 4; ++ch)
        {
            // The converted integers travel as raw bits in the float colour of the vertex. They
            // are read back as bits too, since 0xFFFFFFFF, for one, is a NaN when taken as a
            // float.
            EXPECT_EQ(FloatBits(Uploads()[0][1].color[ch]), c.out[ch]) << ch;
        }
    }
}

TEST_F(ClearTest, AStencilOnlyClearBindsOnlyTheDepthStencilBuffer)
{
    const unsigned int depth = View(TwoD());
    Fresh();
    ASSERT_EQ(
        Clear()->ClearDepthBuffer(depth, SRectangle<float>{0, 16, 0, 16}, 0.75f, 0x5A, false, true),
        RETVAL_SUCCESS);
    // The depth buffer is unbound while the state is set, and the real target is bound last. Depth
    // writes stay off although that buffer ends up bound, because it also holds the stencil; the
    // stencil value 0x5A appears as 90.
    EXPECT_EQ(m_ctx.record.StartingAny({"SetColor", "SetDepth", "SetStencil"}),
              (Lines{"SetColorWriteEnable(0)", "SetColorBufferState(0, 0)", "SetDepthTestEnable(0)",
                     "SetDepthWriteEnable(0)", "SetDepthBufferState(0)", "SetStencilWriteEnable(1)",
                     "SetStencilWriteMask(255)", "SetStencilReferenceValue(90)",
                     "SetStencilTestEnable(1)", "SetStencilTestFunction(0)",
                     "SetStencilPassDepthPassOperation(2)", "SetDepthRange(0, 0, 1)",
                     "SetColorBlendPostClampEnable(0)", "SetColorBlendPreClampEnable(0)",
                     "SetColorBlendEnable(0, 0)", "SetColorDitherEnable(0)",
                     "SetDepthBufferState(" + std::to_string(depth) + ")"}));
}

// ----- the caller's context and failures -----

TEST_F(ClearTest, TheCallersContextIsCurrentAgainAfterEveryClear)
{
    const unsigned int target = View(TwoD());
    // A view without resource cannot be bound.
    CSurface2DState* unbound = nullptr;
    // This state is registered without a resource, so it is found by its handle and the clear gets
    // as far as the binding. That is why it ends in RETVAL_FAILED, while the unregistered handle
    // 4000 ends in RETVAL_UNSUPPORTED.
    ASSERT_EQ(CSurface2DState::Create(static_cast<SURFACE_FORMAT>(2), 0, 8, 8, 0, 0, 0, 0, 0, 0,
                                      nullptr, unbound),
              1u);
    const unsigned int noResource = m_ctx.StateProcessor()->CreateSurfaceState(unbound);
    CSurface2DState::Delete(unbound);

    struct Case
    {
        const char* name;
        unsigned int surface;
        std::deque<RETVAL> binds;
        RETVAL expected;
    };
    const Case cases[] = {
        {"success", target, {}, RETVAL_SUCCESS},
        {"no surface state", 4000, {}, RETVAL_UNSUPPORTED},
        {"a target that cannot be bound", noResource, {}, RETVAL_FAILED},
        {"a binding that fails", target, {8}, RETVAL_OUT_OF_SYSTEM_MEMORY},
        {"a binding asking for video memory", target, {16, 16, 16}, RETVAL_OUT_OF_VIDEO_MEMORY},
    };
    for (const Case& c : cases)
    {
        for (const bool depth : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.name << (depth ? ", depth" : ", colour"));
            // The caller's context is selected before Fresh(), so this call is not in the log and
            // the last event read below must come from the clear itself. The queued bind results
            // are not touched by Fresh().
            m_ctx.StateProcessor()->SetSWStateContext(1);
            m_ctx.record.bindResults = c.binds;
            Fresh();
            const RETVAL result =
                depth ? Clear()->ClearDepthBuffer(c.surface, SRectangle<float>{0, 4, 0, 4}, 1.0f, 0,
                                                  true, true)
                      : Clear()->ClearRenderTarget(c.surface, SRectangle<float>{0, 4, 0, 4},
                                                   SColor{0, 0, 0, 0}, true, true, true, true);
            EXPECT_EQ(result, c.expected);
            EXPECT_EQ(m_ctx.StateProcessor()->current, 1u);
            EXPECT_EQ(m_ctx.Events().back(), "SetSWStateContext(1)");
            // The clear context is entered once in each case, even for a handle without surface
            // state, so a refused clear has a context to restore as well.
            EXPECT_EQ(m_ctx.record.Count("SetSWStateContext(2)"), 1u) << "the clear context";
        }
    }
    EXPECT_EQ(Clear()->DepthBufferResolve(target, kDepthBufferResolveHiZ), RETVAL_SUCCESS);
    EXPECT_EQ(Clear()->MultisampleResolve(nullptr, 0, 0, nullptr, 0, 0, SURFACE_FORMAT_UNKNOWN),
              RETVAL_SUCCESS);
    EXPECT_EQ(Clear()->MultisampleDepthResolve(nullptr, nullptr, SURFACE_FORMAT_UNKNOWN),
              RETVAL_SUCCESS);
}

TEST(CGen4ClearProcessor, AClearUnderAllocationFailure)
{
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            // Everything is built inside the lambda, so each run starts with a processor that has
            // not cleared anything yet. The point is armed after the setup, which keeps the
            // creation of the context and the view out of the failures.
            ClearContext ctx;
            ASSERT_EQ(ctx.Create(), RETVAL_SUCCESS);
            const unsigned int target = ctx.MakeView(TwoD(0, 3));
            const float colour[4] = {0.5f, 0.5f, 0.5f, 1.0f};
            point.Arm();
            RETVAL result = ctx.Gen4()->ClearRenderTarget(target, colour);
            if (Succeeded(result))
            {
                result = ctx.Gen4()->ClearDepthBuffer(target, 1.0f, 0, true, false);
            }
            // Disarming comes before the expectations, which may allocate themselves. The
            // comparison with !fired works both ways: a failed allocation has to reach the caller
            // as an error, and without one both clears must succeed.
            const bool fired = point.Disarm();
            EXPECT_EQ(Succeeded(result), !fired) << result;
            EXPECT_EQ(ctx.StateProcessor()->current, 1u);
        });
    // The vertex buffer; the commands go straight into the command buffer, which allocates
    // nothing.
    EXPECT_GE(failures, 1u) << "the vertex buffer";
}
