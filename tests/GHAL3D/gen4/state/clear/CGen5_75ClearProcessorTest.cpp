// Tests of the family-7 clear processor's clears and resolves: the family-7 state switches, the
// clear of a depth buffer without records (the Gen4 clear with the fast clear off), the fast
// depth clear through the HiZ record and what makes a clear not fast, the flags of the HiZ and
// separate-stencil records through clears, resolves and DepthBufferResolveRequired, the three
// resolves, failures, and what every clear and resolve leaves in the caller's software state
// context.
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/gen4/state/clear/CGen5_75ClearProcessor.h"
#include "support/AllocFailure.h"
#include "support/ClearProcessorDoubles.h"

using namespace GHAL3D;
using gfxtest::ClearContext;
using Lines = std::vector<std::string>;

namespace
{
// These ids also stand as plain digits in the expected event texts, such as
// "SetSWStateContext(2)", so a changed constant needs the same change in those strings.
constexpr unsigned int kCaller = 1;  // the caller's software state context
constexpr unsigned int kClear = 2;   // the processor's clear context
constexpr unsigned int kResolve = 3; // its resolve context
// The order is left, right, top, bottom. This equals the default size in DepthView, which is what
// makes a clear of kWhole count as a clear of the whole buffer.
constexpr SRectangle<float> kWhole = {0, 640, 0, 480};

// The family-7 switches and the context switches between them.
const Lines kFamily7 = {"SetSWStateContext", "SetDepthBufferClear", "SetWindowerFastSuperspan",
                        "SetDepthBufferResolve"};

// The defaults match kWhole and the size given to the records in Hiz and Stencil. A test that
// changes the size must pass the same width and height to MakeRecord.
ClearContext::SView DepthView(unsigned int format = 37, unsigned int width = 640,
                              unsigned int height = 480)
{
    ClearContext::SView view;
    view.format = format;
    view.width = width;
    view.height = height;
    return view;
}

// Builds an expected event with the recorder's own formatting. The float and the handle, which is
// only known at run time, are therefore spelled exactly as in the recorded text.
std::string Value(const char* name, float value, unsigned int handle)
{
    return (gfxtest::CEvent(name) << value << handle).Text();
}

// The fast clear of the clear context off, as SetClearState leaves it.
const Lines kFastClearOff = {"SetDepthBufferClearEnable(0)",
                             "SetWindowerFastSuperspanCoverageEnable(0)"};

// Gives each test a family-7 context with the processor under test and one depth buffer in
// m_depth. No record exists at the start: a test that wants HiZ or separate stencil calls Hiz or
// Stencil first, and without them the clear takes the path without records.
class HiZClearTest : public ::testing::Test
{
protected:
    // The processor class is chosen before Create, as in the tests that build their own context. A
    // fatal assertion here keeps the test body from running, and the closing Fresh drops the
    // events of the setup, so tests can compare the whole event list.
    void SetUp() override
    {
        m_ctx.UseClearProcessor<CGen5_75ClearProcessor>("CGen5_75ClearProcessor");
        ASSERT_EQ(m_ctx.Create(7), RETVAL_SUCCESS);
        m_depth = m_ctx.MakeView(DepthView());
        ASSERT_NE(m_depth, 0u);
        Fresh();
    }
    // The cast is unchecked and holds only because SetUp registered this very class. The derived
    // type is used for the state functions that the tests call directly.
    CGen5_75ClearProcessor* Clear() const
    {
        return static_cast<CGen5_75ClearProcessor*>(m_ctx.Clear());
    }
    // Empties the recorded events and uploads only. The flags and last clear values of the records
    // survive, which the tests with several steps rely on to carry a pending resolve from one
    // clear to the next.
    void Fresh()
    {
        m_ctx.Events().clear();
        m_ctx.record.uploads.clear();
    }
    // The HiZ record of the depth buffer, and its separate-stencil record.
    CPrivate2DResource* Hiz(unsigned int handle = 0)
    {
        // Zero stands for the fixture's depth buffer. A test passes another handle, such as 4000,
        // to get a record for a buffer that was never made as a view.
        return m_ctx.MakeRecord(handle != 0 ? handle : m_depth, PRIVATE_2D_RESOURCE_TYPE_HIZ, 640,
                                480);
    }
    CPrivate2DResource* Stencil(unsigned int handle = 0)
    {
        return m_ctx.MakeRecord(handle != 0 ? handle : m_depth,
                                PRIVATE_2D_RESOURCE_TYPE_SEPARATE_STENCIL, 640, 480);
    }
    // Keeps the recorded order. The prefixes are cut short on purpose: "SetDepthBufferClear"
    // matches both the enable and the value event, and "SetDepthBufferResolve" both the enable and
    // the type.
    Lines Family7() const { return m_ctx.record.StartingAny(kFamily7); }
    // An empty result means that the call put no state of its own into the caller's context.
    Lines CallerWrites() const { return m_ctx.record.WrittenIn(kCaller, kCaller); }
    // What the caller's context holds after a successful depth clear of `depth`.
    Lines CallerAfterDepthClear(float depth) const
    {
        // The list is the same for a fast and a slow clear: the clear value remains in the
        // caller's context while the fast clear itself is switched off there. The order matters,
        // as the lists are compared entry by entry.
        return {Value("SetDepthBufferClearValue", depth, m_depth), kFastClearOff[0],
                kFastClearOff[1]};
    }
    bool Drew() const { return m_ctx.record.Count("SendPrimitive") != 0; }
    // The rectangle and depth of the last upload: right-bottom and left-top corners.
    void ExpectDrawn(const SRectangle<float>& rect, float depth) const
    {
        // A fatal assertion in a helper leaves only the helper, not the calling test. Here it
        // guards the back() and the index accesses that follow.
        ASSERT_FALSE(m_ctx.record.uploads.empty());
        const std::vector<SClearVertex>& v = m_ctx.record.uploads.back();
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[0].position[0], rect.right);
        EXPECT_EQ(v[0].position[1], rect.bottom);
        EXPECT_EQ(v[2].position[0], rect.left);
        EXPECT_EQ(v[2].position[1], rect.top);
        // The depth must be the same at all three corners. The comparison is exact, which works
        // because the tests use depths such as 0.25 and 0.125 that a float holds without rounding.
        for (const SClearVertex& vertex : v)
        {
            EXPECT_EQ(vertex.position[2], depth);
        }
    }
    struct SFlags
    {
        // The tests fill this struct by position with three bools, so reordering the fields would
        // still compile but change what each expectation checks.
        bool hiz;
        bool depthResolve;
        bool hizResolve;
    };
    static void ExpectFlags(const CPrivate2DResource* hiz, const SFlags& flags)
    {
        EXPECT_EQ(hiz->IsHizEnabled(), flags.hiz);
        EXPECT_EQ(hiz->IsDepthBufferResolveRequired(), flags.depthResolve);
        EXPECT_EQ(hiz->IsHizBufferResolveRequired(), flags.hizResolve);
    }
    // Checks the two values that a later depth resolve draws from. The edges are compared as one
    // vector so that a failure prints all four together.
    static void ExpectLastClear(const CPrivate2DResource* hiz, float value,
                                const SRectangle<float>& rect)
    {
        SRectangle<float> last;
        hiz->GetLastClearRectangle(last);
        EXPECT_EQ(hiz->GetLastClearValue(), value);
        EXPECT_EQ((std::vector<float>{last.left, last.right, last.top, last.bottom}),
                  (std::vector<float>{rect.left, rect.right, rect.top, rect.bottom}));
    }

    ClearContext m_ctx;
    unsigned int m_depth = 0;
};
} // namespace

// ----- the state switches -----

TEST_F(HiZClearTest, EveryClearStateEndsWithTheFastDepthClearOff)
{
    Clear()->SetClearState(false, false, true, true, 7, false, false, m_depth, true, true, true,
                           true);
    const Lines events = m_ctx.Events();
    // Guards the iterator arithmetic below, which needs at least three events.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "SetSWStateContext(2)");
    EXPECT_EQ(m_ctx.record.Count("SetSWStateContext"), 1u);
    EXPECT_EQ(Lines(events.end() - 3, events.end()),
              (Lines{"Set128BppClearEnable(0)", kFastClearOff[0], kFastClearOff[1]}))
        << "after the Gen4 clear state";
    // SetClearState leaves the clear context current. Going back to the caller's context is the
    // work of the full clear, not of this function.
    EXPECT_EQ(m_ctx.StateProcessor()->current, kClear);
}

TEST_F(HiZClearTest, TheFastClearSwitchWithSuperspanCoverageForAlignedRectangles)
{
    struct Case
    {
        // The rectangle affects only the superspan coverage, and setValue decides whether the
        // clear value event comes first. Neither changes the fast clear switch, which follows
        // enable.
        bool enable;
        SRectangle<float> rect;
        bool setValue;
        Lines expected;
    };
    const std::string value = Value("SetDepthBufferClearValue", 0.5f, m_depth);
    // The expected coverage fits edges that are multiples of 4 after truncation: 641 leaves 1 and
    // 2 leaves 2, so both turn it off. The fractional cases tell truncation from its neighbours:
    // rounding would turn 4.9 into 5 and lose the coverage, while rounding down would turn -3.5
    // into -4 and wrongly gain it.
    const Case cases[] = {
        {true,
         {0, 640, 0, 480},
         true,
         {value, "SetDepthBufferClearEnable(1)", "SetWindowerFastSuperspanCoverageEnable(1)"}},
        {true,
         {0, 641, 0, 480},
         true,
         {value, "SetDepthBufferClearEnable(1)", "SetWindowerFastSuperspanCoverageEnable(0)"}},
        // Truncated toward zero: 4.9 is 4, -3.5 is -3.
        {true,
         {4.9f, 8, 0.5f, 12.75f},
         false,
         {"SetDepthBufferClearEnable(1)", "SetWindowerFastSuperspanCoverageEnable(1)"}},
        {true,
         {-3.5f, 8, 0, 12},
         false,
         {"SetDepthBufferClearEnable(1)", "SetWindowerFastSuperspanCoverageEnable(0)"}},
        {true,
         {0, 8, 2, 12},
         false,
         {"SetDepthBufferClearEnable(1)", "SetWindowerFastSuperspanCoverageEnable(0)"}},
        {false, {0, 640, 0, 480}, true, {value, kFastClearOff[0], kFastClearOff[1]}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rect.left << " " << c.rect.right << " " << c.rect.top
                                        << " " << c.rect.bottom);
        Fresh();
        // The depth 0.5 is passed in every case, so a case with setValue false also proves that
        // the value is ignored and not written.
        Clear()->SetDeviceSpecificClearState(c.enable, c.rect, c.setValue, 0.5f, m_depth);
        EXPECT_EQ(m_ctx.Events(), c.expected);
    }
}

TEST_F(HiZClearTest, TheResolveSwitchAndTheResolveState)
{
    struct Case
    {
        unsigned int type;
        SRectangle<float> rect;
        Lines expected;
    };
    // Types 1 and 2 are the ones that the depth and the HiZ resolve send. The last case uses the
    // aligned kWhole with type 0, so its coverage is off because of the type and not because of
    // the edges.
    const Case cases[] = {
        {1,
         kWhole,
         {"SetDepthBufferResolveEnable(1)", "SetDepthBufferResolveType(1)",
          "SetWindowerFastSuperspanCoverageEnable(1)"}},
        {2,
         {0, 641, 0, 480},
         {"SetDepthBufferResolveEnable(1)", "SetDepthBufferResolveType(2)",
          "SetWindowerFastSuperspanCoverageEnable(0)"}},
        {0,
         kWhole,
         {"SetDepthBufferResolveEnable(0)", "SetDepthBufferResolveType(0)",
          "SetWindowerFastSuperspanCoverageEnable(0)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        Fresh();
        Clear()->SetDeviceSpecificDepthBufferResolveState(DEPTH_BUFFER_RESOLVE_TYPE(c.type),
                                                          c.rect);
        EXPECT_EQ(m_ctx.Events(), c.expected);
    }

    // The whole list is compared in order, so SetLogicOpEnable(0) has to appear twice, just as the
    // state sets it. The resolve switches are absent: SetResolveState only prepares the pipeline,
    // and SetDeviceSpecificDepthBufferResolveState turns the resolve on separately.
    const Lines common = {"SetSWStateContext(3)",
                          "SetPrimitiveTopology(20)",
                          "SetColorWriteEnable(0)",
                          "SetColorBufferState(0, 0)",
                          "SetDepthWriteEnable(1)",
                          "SetGlobalDepthOffsetEnable(0)",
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
                          "SetPixelShader(0)"};
    // Indexed by the resolve type, so there must be one entry for each value the loop below takes.
    // Type 1 keeps the depth test on with a function that never passes, type 2 turns the test off,
    // and types 0 and 3 add nothing.
    const Lines tails[] = {{},
                           {"SetDepthTestEnable(1)", "SetDepthTestFunction(1)"},
                           {"SetDepthTestEnable(0)", "SetDepthTestFunction(0)"},
                           {}};
    for (unsigned int type = 0; type < 4; ++type)
    {
        SCOPED_TRACE(type);
        Fresh();
        Clear()->SetResolveState(DEPTH_BUFFER_RESOLVE_TYPE(type));
        Lines expected = common;
        expected.insert(expected.end(), tails[type].begin(), tails[type].end());
        EXPECT_EQ(m_ctx.Events(), expected);
        EXPECT_EQ(m_ctx.StateProcessor()->current, kResolve);
    }
}

// ----- depth buffers without records -----

TEST(CGen5_75ClearProcessor, WithoutRecordsARectangleDepthClearIsTheGen4OneWithTheFastClearOff)
{
    // All edges are multiples of 4, so the coverage expected to be off below is off because the
    // clear is not fast, not because the rectangle is unaligned.
    const SRectangle<float> rect = {8, 72, 4, 36};
    Lines gen4;
    std::vector<std::vector<SClearVertex>> gen4Uploads;
    {
        // The reference run has its own context and ends with this block. Both runs take the same
        // steps in the same order so that handles printed in the events agree; an additional view
        // in only one of them could make the lists differ.
        ClearContext ctx;
        ASSERT_EQ(ctx.Create(7), RETVAL_SUCCESS);
        const unsigned int depth = ctx.MakeView(DepthView());
        ctx.Events().clear();
        ASSERT_EQ(ctx.Gen4()->ClearDepthBuffer(depth, rect, 0.75f, 9, true, true), RETVAL_SUCCESS);
        gen4 = ctx.Events();
        gen4Uploads = ctx.record.uploads;
    }
    ClearContext ctx;
    ctx.UseClearProcessor<CGen5_75ClearProcessor>("CGen5_75ClearProcessor");
    ASSERT_EQ(ctx.Create(7), RETVAL_SUCCESS);
    const unsigned int depth = ctx.MakeView(DepthView());
    ctx.Events().clear();
    ASSERT_EQ(ctx.Clear()->ClearDepthBuffer(depth, rect, 0.75f, 9, true, true), RETVAL_SUCCESS);

    Lines withoutSwitches;
    for (const std::string& event : ctx.Events())
    {
        // The lengths 19 and 24 must equal those of the two prefixes, or nothing would be
        // filtered. Context switches and resolve events are not removed, so a resolve or an
        // additional context change by the family-7 processor would show up as a difference from
        // the Gen4 list.
        if (event.compare(0, 19, "SetDepthBufferClear") != 0 &&
            event.compare(0, 24, "SetWindowerFastSuperspan") != 0)
        {
            withoutSwitches.push_back(event);
        }
    }
    EXPECT_EQ(withoutSwitches, gen4);
    ASSERT_EQ(ctx.record.uploads.size(), gen4Uploads.size());
    // The switches: off in the clear state, off for the draw (not fast), and in the caller's
    // context off with the clear value of the depth.
    EXPECT_EQ(ctx.record.StartingAny(kFamily7),
              (Lines{"SetSWStateContext(2)", kFastClearOff[0], kFastClearOff[1], kFastClearOff[0],
                     kFastClearOff[1], "SetSWStateContext(1)",
                     Value("SetDepthBufferClearValue", 0.75f, depth), kFastClearOff[0],
                     kFastClearOff[1]}));
}

TEST_F(HiZClearTest, WithoutRecordsTheWholeSurfaceClearGoesThroughTheRectangleClear)
{
    // This overload takes no rectangle; the drawn one must come from the size of the surface, 640
    // by 480.
    ASSERT_EQ(Clear()->ClearDepthBuffer(m_depth, 0.25f, 0, true, false), RETVAL_SUCCESS);
    ExpectDrawn(kWhole, 0.25f);
    EXPECT_EQ(CallerWrites(), CallerAfterDepthClear(0.25f));
    // A stencil-only clear sets no clear value in the caller's context.
    Fresh();
    ASSERT_EQ(Clear()->ClearDepthBuffer(m_depth, kWhole, 0.25f, 3, false, true), RETVAL_SUCCESS);
    // The two switches are still turned off in the caller's context, even though only the stencil
    // was cleared.
    EXPECT_EQ(CallerWrites(), kFastClearOff);
}

TEST_F(HiZClearTest, WithoutRecordsEveryResolveHasNothingToDo)
{
    for (unsigned int type = 0; type < 4; ++type)
    {
        SCOPED_TRACE(type);
        Fresh();
        EXPECT_EQ(Clear()->DepthBufferResolve(m_depth, DEPTH_BUFFER_RESOLVE_TYPE(type)),
                  RETVAL_SUCCESS);
        EXPECT_EQ(m_ctx.Events(), Lines{});
        // Marking a resolve on a buffer without a record has to be harmless, so the call passes
        // simply by returning.
        Clear()->DepthBufferResolveRequired(m_depth, DEPTH_BUFFER_RESOLVE_TYPE(type));
    }
    // Type 4 lies just past the four types of the loop. It is refused even though there is no
    // record, so having nothing to do does not hide a bad type.
    EXPECT_EQ(Clear()->DepthBufferResolve(m_depth, DEPTH_BUFFER_RESOLVE_TYPE(4)),
              RETVAL_UNSUPPORTED)
        << "no such resolve";
    EXPECT_EQ(Clear()->GetHiZBufferResource(m_depth), nullptr);
    EXPECT_EQ(Clear()->GetSeparateStencilBufferResource(m_depth), nullptr);
}

TEST_F(HiZClearTest, AHandleWithoutSurfaceStateIsRefusedBeforeAnythingChanges)
{
    CPrivate2DResource* hiz = Hiz(4000);
    // HiZ is off beforehand because a whole depth clear that got under way would turn it on. The
    // flag still being false at the end shows that the refusal came first.
    hiz->SetHizEnabled(false);
    EXPECT_EQ(Clear()->ClearDepthBuffer(4000, kWhole, 0.5f, 0, true, false), RETVAL_UNSUPPORTED);
    EXPECT_EQ(m_ctx.Events(), Lines{});
    ExpectFlags(hiz, {false, false, false});
}

// ----- the fast clear -----

TEST_F(HiZClearTest, AWholeBufferDepthClearIsFastAndLeavesADepthResolvePending)
{
    CPrivate2DResource* hiz = Hiz();
    // The record as it is made.
    ExpectFlags(hiz, {true, false, false});
    // 999 and the empty rectangle are what a record holds before a fast clear. Later tests look
    // for them as proof that nothing was recorded.
    ExpectLastClear(hiz, 999.0f, {0, 0, 0, 0});
    // Both flags start opposite to the expected result, so the clear has to change them itself. A
    // HiZ resolve that was pending is dropped, since the whole buffer is overwritten.
    hiz->SetHizEnabled(false);
    hiz->SetHizBufferResolveRequired(true);

    ASSERT_EQ(Clear()->ClearDepthBuffer(m_depth, kWhole, 0.25f, 0, true, false), RETVAL_SUCCESS);
    // The clear of the whole buffer enabled HiZ, so the clear is fast: the clear value and the
    // fast clear with superspan coverage for the draw in the clear context.
    EXPECT_EQ(Family7(),
              (Lines{"SetSWStateContext(2)", kFastClearOff[0], kFastClearOff[1],
                     Value("SetDepthBufferClearValue", 0.25f, m_depth),
                     "SetDepthBufferClearEnable(1)", "SetWindowerFastSuperspanCoverageEnable(1)",
                     "SetSWStateContext(1)", Value("SetDepthBufferClearValue", 0.25f, m_depth),
                     kFastClearOff[0], kFastClearOff[1]}));
    ExpectDrawn(kWhole, 0.25f);
    ExpectFlags(hiz, {true, true, false});
    ExpectLastClear(hiz, 0.25f, kWhole);
    EXPECT_EQ(CallerWrites(), CallerAfterDepthClear(0.25f));

    // A rectangle one pixel wider still covers the buffer; no superspan coverage.
    Fresh();
    // The depth differs from the pending 0.25, which for a partial clear would force a resolve.
    // Covering the whole buffer makes the old clear irrelevant, so this one draws once.
    const SRectangle<float> wider = {0, 641, 0, 480};
    ASSERT_EQ(Clear()->ClearDepthBuffer(m_depth, wider, 0.5f, 0, true, false), RETVAL_SUCCESS);
    EXPECT_EQ(m_ctx.record.Count("SetDepthBufferClearEnable(1)"), 1u);
    EXPECT_EQ(m_ctx.record.Count("SetWindowerFastSuperspanCoverageEnable(1)"), 0u);
    EXPECT_EQ(m_ctx.record.Count("SetSWStateContext(3)"), 0u) << "no resolve first";
    // The rectangle is recorded as it was passed, with 641 and not cut to the surface width of
    // 640.
    ExpectLastClear(hiz, 0.5f, wider);
}

TEST_F(HiZClearTest, APartialFastClearOfAnotherDepthResolvesThePendingClearFirst)
{
    CPrivate2DResource* hiz = Hiz();
    ASSERT_EQ(Clear()->ClearDepthBuffer(m_depth, kWhole, 0.25f, 0, true, false), RETVAL_SUCCESS);
    const SRectangle<float> part = {16, 32, 8, 24};

    // The same depth: no resolve, the part becomes the pending clear.
    Fresh();
    ASSERT_EQ(Clear()->ClearDepthBuffer(m_depth, part, 0.25f, 0, true, false), RETVAL_SUCCESS);
    // Context 3 is entered only by a resolve, so counting its switches tells whether one ran.
    EXPECT_EQ(m_ctx.record.Count("SetSWStateContext(3)"), 0u);
    EXPECT_EQ(m_ctx.record.uploads.size(), 1u);
    ExpectFlags(hiz, {true, true, false});
    ExpectLastClear(hiz, 0.25f, part);

    // Another depth: the pending part is resolved at its value (the depth test never passes),
    // then the new part is cleared fast.
    Fresh();
    ASSERT_EQ(Clear()->ClearDepthBuffer(m_depth, part, 0.75f, 0, true, false), RETVAL_SUCCESS);
    // The first upload is the resolve and the second is the new clear. The assertion also protects
    // the index access on the next line.
    ASSERT_EQ(m_ctx.record.uploads.size(), 2u);
    const std::vector<SClearVertex>& resolved = m_ctx.record.uploads[0];
    EXPECT_EQ(resolved[0].position[0], 32.0f);
    EXPECT_EQ(resolved[0].position[2], 0.25f);
    ExpectDrawn(part, 0.75f);
    // The resolve is a complete operation of its own: it switches its state off after its draw and
    // returns to context 1 before the clear enters context 2. Only then may the new depth replace
    // the recorded value that the resolve still had to draw.
    const Lines order = m_ctx.record.StartingAny(
        {"SetSWStateContext", "SetDepthTestFunction", "SetDepthBufferResolve", "SendPrimitive"});
    EXPECT_EQ(order, (Lines{"SetSWStateContext(3)", "SetDepthTestFunction(1)",
                            "SetDepthBufferResolveEnable(1)", "SetDepthBufferResolveType(1)",
                            "SendPrimitive(3)", "SetDepthBufferResolveEnable(0)",
                            "SetDepthBufferResolveType(0)", "SetSWStateContext(1)",
                            "SetSWStateContext(2)", "SendPrimitive(3)", "SetSWStateContext(1)"}));
    // The resolve cleared the pending flag and the new fast clear set it again. The flags look as
    // they did before, so only the uploads and the order above prove that the resolve happened.
    ExpectFlags(hiz, {true, true, false});
    ExpectLastClear(hiz, 0.75f, part);
}

TEST_F(HiZClearTest, WithTheWorkaroundNoClearIsFastAndAWholeClearEndsBothPendingResolves)
{
    // This setting is what keeps the clears below slow. Without it, the whole clear at the end
    // would be fast, as in the tests above.
    m_ctx.hal.ghal.Set(21, 0x01);
    CPrivate2DResource* hiz = Hiz();
    // Everything that would make a fast partial clear resolve first is in place: a pending depth
    // resolve and a recorded 0.5 that differs from the 0.25 to be cleared.
    hiz->SetDepthBufferResolveRequired(true);
    hiz->SetHizBufferResolveRequired(true);
    hiz->SetLastClearValue(0.5f);

    // A partial clear of another depth: not fast, so no resolve first, and the flags stay.
    ASSERT_EQ(Clear()->ClearDepthBuffer(m_depth, {0, 8, 0, 8}, 0.25f, 0, true, false),
              RETVAL_SUCCESS);
    EXPECT_EQ(m_ctx.record.Count("SetDepthBufferClearEnable(1)"), 0u);
    EXPECT_EQ(m_ctx.record.uploads.size(), 1u);
    ExpectFlags(hiz, {true, true, true});

    Fresh();
    ASSERT_EQ(Clear()->ClearDepthBuffer(m_depth, kWhole, 0.25f, 0, true, false), RETVAL_SUCCESS);
    EXPECT_EQ(m_ctx.record.Count("SetDepthBufferClearEnable(1)"), 0u);
    ExpectFlags(hiz, {true, false, false});
    // Only a fast clear records its value and rectangle, so the 0.5 set above survives the slow
    // whole clear. The flags alone say that it is no longer pending.
    ExpectLastClear(hiz, 0.5f, {0, 0, 0, 0});
    EXPECT_EQ(CallerWrites(), CallerAfterDepthClear(0.25f));
}

TEST_F(HiZClearTest, StencilClearsAreFastOnlyWithAnEnabledSeparateStencil)
{
    CPrivate2DResource* hiz = Hiz();
    // Depth and stencil without a separate-stencil record: not fast.
    ASSERT_EQ(Clear()->ClearDepthBuffer(m_depth, kWhole, 0.5f, 7, true, true), RETVAL_SUCCESS);
    EXPECT_EQ(m_ctx.record.Count("SetDepthBufferClearEnable(1)"), 0u);
    // HiZ stays enabled, but a slow clear leaves no depth resolve pending.
    ExpectFlags(hiz, {true, false, false});

    // With a record whose separate stencil is off, a partial clear stays slow; a whole clear
    // enables it (HiZ being enabled), is fast and records the stencil value.
    CPrivate2DResource* stencil = Stencil();
    stencil->SetSeparateStencilEnabled(false);
    Fresh();
    ASSERT_EQ(Clear()->ClearDepthBuffer(m_depth, {0, 64, 0, 64}, 0.5f, 7, true, true),
              RETVAL_SUCCESS);
    EXPECT_EQ(m_ctx.record.Count("SetDepthBufferClearEnable(1)"), 0u);
    EXPECT_FALSE(stencil->IsSeparateStencilEnabled());
    EXPECT_EQ(stencil->GetLastClearValue(), 999.0f);

    Fresh();
    ASSERT_EQ(Clear()->ClearDepthBuffer(m_depth, kWhole, 0.5f, 7, true, true), RETVAL_SUCCESS);
    EXPECT_EQ(m_ctx.record.Count("SetDepthBufferClearEnable(1)"), 1u);
    EXPECT_TRUE(stencil->IsSeparateStencilEnabled());
    // The integer stencil value 7 is kept in the same float field that holds the depth in a HiZ
    // record.
    EXPECT_EQ(stencil->GetLastClearValue(), 7.0f);
    ExpectFlags(hiz, {true, true, false});

    // Without HiZ enabled a whole stencil clear does not enable the separate stencil.
    stencil->SetSeparateStencilEnabled(false);
    // The next clear is of the stencil only. A whole clear that included depth would enable HiZ
    // again and with it the separate stencil. Here neither happens, so the recorded stencil value
    // remains 7 and does not become 9.
    hiz->SetHizEnabled(false);
    Fresh();
    ASSERT_EQ(Clear()->ClearDepthBuffer(m_depth, kWhole, 0.5f, 9, false, true), RETVAL_SUCCESS);
    EXPECT_FALSE(stencil->IsSeparateStencilEnabled());
    EXPECT_EQ(stencil->GetLastClearValue(), 7.0f);
}

TEST(CGen5_75ClearProcessor, A16BitDepthBufferIsFastOnlyAtAWidthThatIsAMultipleOf16)
{
    struct Case
    {
        unsigned int width;
        bool fast;
    };
    // 100 is 6 times 16 plus 4, so the clear is slow; 96 is exactly 6 times 16, so it is fast. The
    // cleared rectangle is the same in both cases, which leaves the width of the buffer as the
    // only difference.
    for (const Case& c : {Case{100, false}, Case{96, true}})
    {
        SCOPED_TRACE(c.width);
        ClearContext ctx;
        ctx.UseClearProcessor<CGen5_75ClearProcessor>("CGen5_75ClearProcessor");
        ASSERT_EQ(ctx.Create(7), RETVAL_SUCCESS);
        const unsigned int depth = ctx.MakeView(DepthView(64, c.width, 64));
        CPrivate2DResource* hiz = ctx.MakeRecord(depth, PRIVATE_2D_RESOURCE_TYPE_HIZ, c.width, 64);
        // A fast clear of another depth pending.
        hiz->SetDepthBufferResolveRequired(true);
        hiz->SetLastClearValue(0.5f);
        ctx.Events().clear();
        // A partial rectangle is needed here, as a whole clear would skip the resolve even when it
        // is fast.
        ASSERT_EQ(ctx.Clear()->ClearDepthBuffer(depth, {0, 16, 0, 16}, 0.25f, 0, true, false),
                  RETVAL_SUCCESS);
        EXPECT_EQ(ctx.record.Count("SetDepthBufferClearEnable(1)"), c.fast ? 1u : 0u);
        EXPECT_EQ(ctx.record.Count("SetSWStateContext(3)"), c.fast ? 1u : 0u)
            << "the pending clear resolved first only when this one is fast";
        EXPECT_EQ(hiz->GetLastClearValue(), c.fast ? 0.25f : 0.5f);
    }
}

// ----- the resolves -----

TEST_F(HiZClearTest, TheDepthBufferResolveDrawsThePendingClearWhereTheTestNeverPasses)
{
    CPrivate2DResource* hiz = Hiz();
    // Nothing pending: nothing drawn.
    EXPECT_EQ(Clear()->DepthBufferResolve(m_depth, kDepthBufferResolveDepth), RETVAL_SUCCESS);
    EXPECT_EQ(m_ctx.Events(), Lines{});

    const SRectangle<float> part = {4, 20, 8, 40};
    // The pending clear is set up by hand and not by a real clear, so the events contain the
    // resolve alone. Its rectangle is part of the surface, which shows that the depth resolve
    // draws the recorded area.
    hiz->SetLastClearRectangle(part);
    hiz->SetLastClearValue(0.125f);
    Clear()->DepthBufferResolveRequired(m_depth, kDepthBufferResolveDepth);
    ExpectFlags(hiz, {true, true, false});
    ASSERT_EQ(Clear()->DepthBufferResolve(m_depth, kDepthBufferResolveDepth), RETVAL_SUCCESS);
    ExpectDrawn(part, 0.125f);
    // Only the pending flag goes; HiZ remains enabled after the resolve.
    ExpectFlags(hiz, {true, false, false});
    EXPECT_EQ(m_ctx.record.Count("SetDepthTestFunction(1)"), 1u);
    EXPECT_EQ(m_ctx.record.Count("SetDepthBufferState(" + std::to_string(m_depth) + ")"), 1u);
    EXPECT_EQ(m_ctx.record.Starting("SetSWStateContext"),
              (Lines{"SetSWStateContext(3)", "SetSWStateContext(1)"}));
    // The resolve switches are on for the draw and off again before the caller's context
    // returns; nothing is set there.
    EXPECT_EQ(m_ctx.record.WrittenIn(kResolve, kCaller).back(),
              "SetWindowerFastSuperspanCoverageEnable(0)");
    // A resolve differs from a clear here: a successful depth clear leaves its value and two
    // switches in the caller's context, a resolve leaves none.
    EXPECT_EQ(CallerWrites(), Lines{});
    EXPECT_EQ(m_ctx.StateProcessor()->current, kCaller);
}

TEST_F(HiZClearTest, TheHiZResolveDrawsTheWholeSurfaceWithTheTestOff)
{
    CPrivate2DResource* hiz = Hiz();
    hiz->SetLastClearValue(0.5f);
    EXPECT_EQ(Clear()->DepthBufferResolve(m_depth, kDepthBufferResolveHiZ), RETVAL_SUCCESS);
    EXPECT_EQ(m_ctx.Events(), Lines{}) << "nothing pending";

    Clear()->DepthBufferResolveRequired(m_depth, kDepthBufferResolveHiZ);
    ExpectFlags(hiz, {true, false, true});
    ASSERT_EQ(Clear()->DepthBufferResolve(m_depth, kDepthBufferResolveHiZ), RETVAL_SUCCESS);
    // Only the depth comes from the record. Its rectangle is still the empty one of a new record,
    // so the drawn area has to come from the surface.
    ExpectDrawn(kWhole, 0.5f);
    ExpectFlags(hiz, {true, false, false});
    EXPECT_EQ(m_ctx.record.StartingAny(
                  {"SetDepthTestEnable", "SetDepthTestFunction", "SetDepthBufferResolveType"}),
              (Lines{"SetDepthTestEnable(0)", "SetDepthTestFunction(0)",
                     "SetDepthBufferResolveType(2)", "SetDepthBufferResolveType(0)"}));
    EXPECT_EQ(m_ctx.record.Count("SetWindowerFastSuperspanCoverageEnable(1)"), 1u)
        << "640 by 480 is superspan-aligned";
    EXPECT_EQ(CallerWrites(), Lines{});
}

TEST_F(HiZClearTest, AHiZResolveWithoutAWholeSurfaceDrawsNothingAndKeepsItsFlag)
{
    // A record of a handle without surface state.
    CPrivate2DResource* hiz = Hiz(4000);
    // The flag is set directly, so the resolve gets past the check for nothing pending and fails
    // where it needs the size of the surface.
    hiz->SetHizBufferResolveRequired(true);
    EXPECT_EQ(Clear()->DepthBufferResolve(4000, kDepthBufferResolveHiZ), RETVAL_UNSUPPORTED);
    EXPECT_FALSE(Drew());
    ExpectFlags(hiz, {true, false, true});
    // The state steps still ran, switched off again, and the caller's context is back.
    EXPECT_EQ(m_ctx.record.Starting("SetDepthBufferResolveType"),
              (Lines{"SetDepthBufferResolveType(2)", "SetDepthBufferResolveType(0)"}));
    // Unlike a clear on such a handle, which is refused before the first event, this resolve has
    // already left the caller's context when it fails. It must therefore undo its switches and
    // return even on the error path.
    EXPECT_EQ(m_ctx.StateProcessor()->current, kCaller);
}

TEST_F(HiZClearTest, PendingResolvesAreMarkedOnlyWithHiZEnabled)
{
    CPrivate2DResource* hiz = Hiz();
    // Neither type has a flag in the HiZ record, so both calls leave it as it was.
    Clear()->DepthBufferResolveRequired(m_depth, kDepthBufferResolveNone);
    Clear()->DepthBufferResolveRequired(m_depth, kDepthBufferResolveSeparateStencil);
    ExpectFlags(hiz, {true, false, false});
    hiz->SetHizEnabled(false);
    Clear()->DepthBufferResolveRequired(m_depth, kDepthBufferResolveDepth);
    Clear()->DepthBufferResolveRequired(m_depth, kDepthBufferResolveHiZ);
    ExpectFlags(hiz, {false, false, false});
    // Requests made while HiZ was off are dropped, not postponed. Only the depth resolve asked for
    // after this line is pending, although both had been asked for before it.
    hiz->SetHizEnabled(true);
    Clear()->DepthBufferResolveRequired(m_depth, kDepthBufferResolveDepth);
    ExpectFlags(hiz, {true, true, false});
    // The two flags are independent, so marking the second keeps the first.
    Clear()->DepthBufferResolveRequired(m_depth, kDepthBufferResolveHiZ);
    ExpectFlags(hiz, {true, true, true});
    EXPECT_EQ(m_ctx.Events(), Lines{});
}

TEST_F(HiZClearTest, TheSeparateStencilResolveEndsTheSeparateStencil)
{
    Hiz();
    CPrivate2DResource* stencil = Stencil();
    // The depth buffer's resource has no per-layer table: nothing to copy.
    ASSERT_EQ(Clear()->DepthBufferResolve(m_depth, kDepthBufferResolveSeparateStencil),
              RETVAL_SUCCESS);
    // Once resolved, the buffer no longer uses the separate stencil. A later stencil clear is slow
    // until a whole clear with HiZ enabled turns it on again.
    EXPECT_FALSE(stencil->IsSeparateStencilEnabled());
    EXPECT_FALSE(Drew());
}

// ----- failures and the caller's context -----

TEST_F(HiZClearTest, AFailedResolveBeforeAPartialFastClearEndsTheClear)
{
    CPrivate2DResource* hiz = Hiz();
    hiz->SetDepthBufferResolveRequired(true);
    hiz->SetLastClearValue(0.5f);
    hiz->SetHizBufferResolveRequired(true);
    // The resolve binds first, so this single queued failure hits the resolve and not the clear
    // behind it.
    m_ctx.record.bindResults = {RETVAL_OUT_OF_SYSTEM_MEMORY};
    EXPECT_EQ(Clear()->ClearDepthBuffer(m_depth, {0, 8, 0, 8}, 0.25f, 0, true, false),
              RETVAL_OUT_OF_SYSTEM_MEMORY);
    EXPECT_EQ(m_ctx.record.Count("SetSWStateContext(2)"), 0u) << "the clear never started";
    EXPECT_FALSE(Drew());
    // Both resolves stay pending and the recorded value is untouched, so the contents of the
    // buffer can still be resolved by a later call.
    ExpectFlags(hiz, {true, true, true});
    ExpectLastClear(hiz, 0.5f, {0, 0, 0, 0});
    EXPECT_EQ(CallerWrites(), Lines{});
    EXPECT_EQ(m_ctx.StateProcessor()->current, kCaller);
}

TEST_F(HiZClearTest, AFailedDrawChangesNoFlagAfterTheDraw)
{
    CPrivate2DResource* hiz = Hiz();
    CPrivate2DResource* stencil = Stencil();
    // All three flags start opposite to what the clear sets before it draws. As the clear covers
    // the whole buffer, there is no resolve in front of it and the queued failure reaches its own
    // draw.
    hiz->SetHizEnabled(false);
    hiz->SetHizBufferResolveRequired(true);
    stencil->SetSeparateStencilEnabled(false);
    m_ctx.record.bindResults = {RETVAL_OUT_OF_SYSTEM_MEMORY};
    EXPECT_EQ(Clear()->ClearDepthBuffer(m_depth, kWhole, 0.25f, 5, true, true),
              RETVAL_OUT_OF_SYSTEM_MEMORY);
    // What the clear does before it draws stays: HiZ enabled, no HiZ resolve pending, the
    // separate stencil enabled. Nothing of a successful clear follows.
    ExpectFlags(hiz, {true, false, false});
    EXPECT_TRUE(stencil->IsSeparateStencilEnabled());
    EXPECT_EQ(stencil->GetLastClearValue(), 999.0f);
    ExpectLastClear(hiz, 999.0f, {0, 0, 0, 0});
    EXPECT_EQ(CallerWrites(), Lines{});
    EXPECT_EQ(m_ctx.StateProcessor()->current, kCaller);
}

TEST_F(HiZClearTest, TheCallersContextIsCurrentAgainAfterEveryClearAndResolve)
{
    struct Case
    {
        const char* name;
        bool records;
        // Results handed out to the binds in order. In the table below, 8 comes back to the caller
        // as out of system memory and 16 as out of video memory.
        std::deque<RETVAL> binds;
        bool resolve;
        RETVAL expected;
    };
    const Case cases[] = {
        {"a clear without records", false, {}, false, RETVAL_SUCCESS},
        {"a clear without records, failing", false, {8}, false, RETVAL_OUT_OF_SYSTEM_MEMORY},
        {"a fast clear", true, {}, false, RETVAL_SUCCESS},
        {"a fast clear, failing", true, {16, 16, 16}, false, RETVAL_OUT_OF_VIDEO_MEMORY},
        {"a resolve", true, {}, true, RETVAL_SUCCESS},
        {"a resolve, failing", true, {8}, true, RETVAL_OUT_OF_SYSTEM_MEMORY},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearContext ctx;
        ctx.UseClearProcessor<CGen5_75ClearProcessor>("CGen5_75ClearProcessor");
        ASSERT_EQ(ctx.Create(7), RETVAL_SUCCESS);
        const unsigned int depth = ctx.MakeView(DepthView());
        if (c.records)
        {
            // Only the resolve cases start with a pending clear. Without one the resolve would
            // return early and never meet the queued failure, and the clear cases avoid a resolve
            // in front of the clear.
            ctx.MakeRecord(depth, PRIVATE_2D_RESOURCE_TYPE_HIZ, 640, 480)
                ->SetDepthBufferResolveRequired(c.resolve);
        }
        ctx.Events().clear();
        ctx.record.bindResults = c.binds;
        CPrivateClearProcessor* clear = ctx.Clear();
        const RETVAL result =
            c.resolve ? clear->DepthBufferResolve(depth, kDepthBufferResolveDepth)
                      : clear->ClearDepthBuffer(depth, {0, 32, 0, 32}, 0.5f, 0, true, false);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(ctx.StateProcessor()->current, kCaller);
        // Only a successful depth clear leaves its switches in the caller's context.
        const Lines none;
        const Lines after = {Value("SetDepthBufferClearValue", 0.5f, depth), kFastClearOff[0],
                             kFastClearOff[1]};
        // A fast and a slow clear leave the same three events, so one list serves both. Each
        // failure and each resolve must leave nothing.
        EXPECT_EQ(ctx.record.WrittenIn(kCaller, kCaller),
                  !c.resolve && Succeeded(c.expected) ? after : none);
    }
}

TEST(CGen5_75ClearProcessor, AFastClearAndAResolveUnderAllocationFailure)
{
    // Each run builds a new context, so a failure in one run cannot affect the next.
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            ClearContext ctx;
            ctx.UseClearProcessor<CGen5_75ClearProcessor>("CGen5_75ClearProcessor");
            ASSERT_EQ(ctx.Create(7), RETVAL_SUCCESS);
            const unsigned int depth = ctx.MakeView(DepthView());
            CPrivate2DResource* hiz = ctx.MakeRecord(depth, PRIVATE_2D_RESOURCE_TYPE_HIZ, 640, 480);
            ASSERT_NE(hiz, nullptr);
            CPrivateClearProcessor* clear = ctx.Clear();
            // Armed only after the setup, so the failing allocation lies within the clear or the
            // resolve and not in the creation of the context or the record.
            point.Arm();
            const RETVAL cleared =
                clear->ClearDepthBuffer(depth, {0, 16, 0, 16}, 0.5f, 0, true, false);
            // After a failed clear the resolve is skipped and the error of the clear stands as the
            // result of the whole sequence.
            const RETVAL resolved = Succeeded(cleared)
                                        ? clear->DepthBufferResolve(depth, kDepthBufferResolveDepth)
                                        : cleared;
            const bool fired = point.Disarm();
            // The result must match the failure point both ways: an allocation failure may not be
            // swallowed, and a run without one must succeed.
            EXPECT_EQ(Succeeded(resolved), !fired) << resolved;
            EXPECT_EQ(ctx.StateProcessor()->current, kCaller);
            // The fast clear is pending from its success until the resolve succeeded.
            EXPECT_EQ(hiz->GetLastClearValue(), Succeeded(cleared) ? 0.5f : 999.0f);
            // True in just one of three outcomes: the clear succeeded and the resolve failed. A
            // failed clear never set the flag, and a successful resolve took it away again.
            EXPECT_EQ(hiz->IsDepthBufferResolveRequired(),
                      Succeeded(cleared) && !Succeeded(resolved));
        });
    // Makes sure that the loop met at least one allocation, since without it the failure paths
    // above would not have been tried.
    EXPECT_GE(failures, 1u) << "the vertex buffer";
}
