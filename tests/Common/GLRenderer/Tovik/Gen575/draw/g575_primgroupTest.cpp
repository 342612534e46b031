// g575_primgroupTest.cpp: the primitive-group configurations and the treatment of the current
// primitive's group, on a context of the linked front end.
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_primgroup.h"
#include "support/RoadContextFixture.h"

namespace
{
// The polygon modes use OpenGL's own values for GL_POINT, GL_LINE and GL_FILL.
constexpr uint16_t kPoint = 0x1B00;
constexpr uint16_t kLine = 0x1B01;
constexpr uint16_t kFill = 0x1B02;

// Lends the context a change record owned by the fixture, so a test can clear it before a call and
// read afterwards which bits that call set.
class PrimitiveGroupTest : public gfxtest::RoadContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::RoadContextTest::SetUp();
        m_ctx->hw.dispatch.changes = &m_changes;
        m_ctx->hw.fallback = 0;
    }
    void TearDown() override
    {
        // The record is a member of this fixture, so the context must let go of it before the base
        // class tears down.
        m_ctx->hw.dispatch.changes = nullptr;
        gfxtest::RoadContextTest::TearDown();
    }

    // Writes the host state only; the groups follow at the next g575UpdatePrimitiveGroups.
    void Polygons(uint16_t front, uint16_t back)
    {
        m_hostState.polygonModes[0] = front;
        m_hostState.polygonModes[1] = back;
    }

    GLDHostChangeRec m_changes = {};
};

INSTANTIATE_TEST_SUITE_P(Direct, PrimitiveGroupTest, ::testing::Values(gfxtest::Road::Direct),
                         gfxtest::RoadName);

// The rows share one context and run in order, so the expected return value depends on the row
// before: the two rows with configuration 2 are neighbours, and the second must report 0.
TEST_P(PrimitiveGroupTest, TheConfigurationTable)
{
    const struct
    {
        const char* name;
        // 0x10000 outranks the point and polygon state, and 0x20 picks among 2, 4 and 8. 0x40
        // gives the same groups as 0; choosing a group sets that bit itself, so it must not alter
        // the configuration.
        uint32_t fallback;
        bool smooth;
        // Under the vertex fallback sprites cancel smoothing: smooth with sprites gives 2, the
        // same as plain points.
        bool sprite;
        // With smooth points, one point side is enough, front or back, and it outranks a line on
        // the other side: point and line give 0x100, not 0x80.
        uint16_t front;
        uint16_t back;
        uint32_t configuration;
        // Slots a row leaves out are zero and are compared too, so groups left from a longer
        // configuration must be cleared: after 0x100 fills four, 0x40 must set the last mask and
        // kind back to 0.
        uint32_t masks[4];
        uint8_t kinds[4];
    } rows[] = {
        {"render modes", 0x10000, true, false, kPoint, kFill, 1, {0x1EBFFFFF}, {1}},
        {"vertex fallback, plain points", 0x20, false, false, kPoint, kFill, 2, {0x1EBFFFFF}, {1}},
        {"vertex fallback, sprites", 0x20, true, true, kPoint, kFill, 2, {0x1EBFFFFF}, {1}},
        {"vertex fallback, smooth, a point side",
         0x20,
         true,
         false,
         kFill,
         kPoint,
         8,
         {0x1EBFCC0E, 0x1EBE33F1},
         {1, 4}},
        {"vertex fallback, smooth",
         0x20,
         true,
         false,
         kFill,
         kFill,
         4,
         {0x1EBFFFFE, 0x1EBE0001},
         {1, 4}},
        {"the unfilled mode bit alone is no fallback",
         0x40,
         false,
         false,
         kFill,
         kFill,
         0x10,
         {0x1EBFC3FF, 0x1EBFFC00},
         {1, 3}},
        {"plain points, filled",
         0,
         false,
         false,
         kFill,
         kFill,
         0x10,
         {0x1EBFC3FF, 0x1EBFFC00},
         {1, 3}},
        {"plain points, lines",
         0,
         false,
         true,
         kLine,
         kFill,
         0x20,
         {0x1EBFC00F, 0x1EBFFFF0},
         {1, 3}},
        {"smooth, a point side",
         0,
         true,
         false,
         kPoint,
         kLine,
         0x100,
         {0x1EBFC00E, 0x1EBE0001, 0x1EBFCC00, 0x1EBE33F0},
         {1, 2, 3, 4}},
        {"smooth, filled",
         0,
         true,
         false,
         kFill,
         kFill,
         0x40,
         {0x1EBFC3FE, 0x1EBE0001, 0x1EBFFC00},
         {1, 2, 3}},
        {"smooth, lines",
         0,
         true,
         false,
         kFill,
         kLine,
         0x80,
         {0x1EBFC00E, 0x1EBE0001, 0x1EBFFFF0},
         {1, 2, 3}},
    };
    for (const auto& row : rows)
    {
        m_ctx->hw.fallback = row.fallback;
        m_hostState.pointSmooth = row.smooth ? 1 : 0;
        m_hostState.pointSprite = row.sprite ? 1 : 0;
        Polygons(row.front, row.back);
        const uint32_t before = m_ctx->hw.dispatch.groupConfiguration;
        EXPECT_EQ(g575UpdatePrimitiveGroups(m_ctx), before == row.configuration ? 0 : 1)
            << row.name;
        EXPECT_EQ(m_ctx->hw.dispatch.groupConfiguration, row.configuration) << row.name;
        for (uint32_t g = 0; g < 4; ++g)
        {
            EXPECT_EQ(m_config.primitiveGroupMasks[g], row.masks[g]) << row.name << " " << g;
            EXPECT_EQ(m_ctx->hw.dispatch.groupKinds[g], row.kinds[g]) << row.name << " " << g;
        }
        // The same inputs a second time must report no change.
        EXPECT_EQ(g575UpdatePrimitiveGroups(m_ctx), 0) << row.name << ": again";
    }
}

// The kinds of the current primitive's group: the mode bits with the program they mark, the
// antialiased-point flag with its two stamps and the point state.
TEST_P(PrimitiveGroupTest, TheCurrentGroupsKind)
{
    // Smooth points with a point side give four groups of four different kinds, so one
    // configuration serves all the rows.
    m_hostState.pointSmooth = 1;
    Polygons(kPoint, kLine);
    ASSERT_EQ(g575UpdatePrimitiveGroups(m_ctx), 1); // 0x100: kinds 1, 2, 3, 4
    const struct
    {
        const char* name;
        // A single bit looked up in the group masks: 0x10 lies only in the fourth, 0x1EBE33F0,
        // hence group 3, while 0x1000000 lies in none.
        uint32_t primitive;
        uint32_t fallback;
        uint32_t w0;
        // Switching 0x40 marks 0x400000 and switching 0x80000 marks 0x1000000, so going from group
        // 2 to group 3 switches both and gives 0x1400000.
        uint32_t w3;
        bool antialiased;
    } rows[] = {
        {"group 1: antialiased points", 0x1, 0, 0x400000, 0x1400000, true},
        {"group 1 again changes nothing", 0x1, 0, 0, 0, true},
        {"group 0: plain", 0x2, 0, 0x400000, 0x1400000, false},
        {"group 2: unfilled polygons", 0x400, 0x40, 0, 0x400000, false},
        {"group 3: polygons as points", 0x10, 0x80000, 0, 0x1400000, false},
        {"no group: the mode bits stay", 0x1000000, 0x80000, 0, 0, false},
        {"group 0 again: both modes off", 0x2, 0, 0, 0x1000000, false},
    };
    // The mode bits and the antialiased flag carry over from row to row, so the order of the rows
    // matters.
    for (const auto& row : rows)
    {
        m_changes = {};
        m_hostState.currentPrimitiveClass = row.primitive;
        const uint32_t first = m_ctx->stateStamps[0];
        const uint32_t second = m_ctx->stateStamps[1];
        g575ChoosePrimitiveGroup(m_ctx);
        EXPECT_EQ(m_ctx->hw.fallback, row.fallback) << row.name;
        EXPECT_EQ(m_changes.words[0], row.w0) << row.name;
        EXPECT_EQ(m_changes.words[3], row.w3) << row.name;
        EXPECT_EQ(m_ctx->hw.dispatch.antialiasedPoints, row.antialiased ? 1u : 0u) << row.name;
        // Only a change of the antialiased flag marks word 0, and only then may the two stamps
        // move; a change of the mode bits alone leaves them.
        const bool stamped = row.w0 != 0;
        EXPECT_EQ(m_ctx->stateStamps[1] != second, stamped) << row.name;
        EXPECT_EQ(m_ctx->stateStamps[0] != first, stamped) << row.name;
        if (stamped)
        {
            // Stamp 1 is taken just before stamp 0, so the two are consecutive.
            EXPECT_EQ(m_ctx->stateStamps[0], m_ctx->stateStamps[1] + 1) << "vertex first";
        }
    }
}
} // namespace
