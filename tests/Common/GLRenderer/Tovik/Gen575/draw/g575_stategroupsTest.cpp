// g575_stategroupsTest.cpp: the state groups of the hardware-state update on a family-7 context
// of the layer's own classes: for tables of host GL states, the setters each group calls, in
// order, read from the recording state processor's log; the enumeration maps; the
// antialiased-point constants, the scissor cache and the viewport transform the groups leave in
// the context. Once per group, what reaches the GPU after a draw: the commands of the listing,
// and the unit records and viewports its pipelined-pointers command points at.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_stategroups.h"
#include "support/DrawContextFixture.h"
#include "support/UnitRecords.h"
#include "tSTD/Numeric.h"

namespace
{
using Events = std::vector<std::string>;

// The recording state processor that keeps the last polygon stipple pattern it was given.
struct StippleProbe : gfxtest::RecordingStateProcessor
{
    using gfxtest::RecordingStateProcessor::RecordingStateProcessor;
    // The log shows this call's argument as "ptr", so the contents can be checked only through
    // this copy. The pointer must give 128 readable bytes, the size of words.
    void SetPolygonStipplePattern(const void* pattern) override
    {
        std::memcpy(words, pattern, sizeof(words));
        gfxtest::RecordingStateProcessor::SetPolygonStipplePattern(pattern);
    }
    // Zero until the first pattern arrives; a later pattern overwrites an earlier one whole, so a
    // test must run the group before it looks here.
    uint32_t words[32] = {};
};

// The fixture puts a recorder between the context and its state processor. A test writes host GL
// state into m_hostState, calls a group by hand and compares the logged setters. The tests that
// look at the GPU call the groups without Run and then draw through DrawAndReadUnits or
// DrawAndFlush. Host state stays as set within one test, so a later step often depends on what an
// earlier one left behind.
class StateGroupTest : public gfxtest::DrawContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        // The recorder is built around the layer's real state processor, so a value a group sets
        // still reaches the later draw; the tests that read unit records depend on that.
        m_probe.reset(new StippleProbe(m_drawing->hw.ghal->StateProcessor()));
        // The context's pointer is saved before the probe takes its place. The two lines must stay
        // in this order, or TearDown would put the probe back instead of the context's own
        // processor.
        m_own = m_drawing->stateProcessor;
        m_drawing->stateProcessor = m_probe.get();
        // Taken once per test as the base for DepthKind and for the doubled-target case, and
        // written back in TearDown.
        m_modeBits = m_drawing->renderTarget.modeBits;
        m_hostState.drawBuffers[0] = 0x405; // GL_BACK: render target 0 is drawn
    }

    void TearDown() override
    {
        // The fields changed here belong to the context, so they go back before the base fixture
        // takes the context down.
        m_drawing->renderTarget.modeBits = m_modeBits;
        m_drawing->hw.fallback = 0;
        m_drawing->hw.dispatch.windowYFlip = 0;
        // The context gets its own processor back before the base TearDown runs, and the probe is
        // destroyed after that. In any other order the base could work through the probe, or the
        // context would hold a pointer to a destroyed object.
        m_drawing->stateProcessor = m_own;
        gfxtest::DrawContextTest::TearDown();
        m_probe.reset();
    }

    // The calls one run of a group makes.
    Events Run(const std::function<void(GLDContextRec*)>& group)
    {
        // Clearing first makes the result exactly the calls of this one run. The log itself is
        // left filled afterwards, so a test can still query m_probe->log about the last run.
        m_probe->log.events.clear();
        group(m_drawing);
        return m_probe->log.events;
    }

    // Kind goes into bits 24 and 25 of modeBits and must be 0 to 3. The tests use 0 for no depth
    // buffer, 2 for depth without stencil and 3 for both. The value is built from the saved bits,
    // not the current ones, so calls do not pile up: DepthKind(3) and then DepthKind(0) leaves the
    // field 0, and other changes to modeBits since SetUp are dropped.
    void DepthKind(uint32_t kind)
    {
        m_drawing->renderTarget.modeBits = (m_modeBits & ~0x3000000u) | (kind << 24);
    }

    // Changes one flag in the first four bytes of the host configuration and keeps the rest;
    // memcpy is used because the configuration is raw bytes. TearDown does not reset this flag, so
    // a test that turns it on turns it off again itself. It is separate from dispatch.windowYFlip,
    // which the winding and stencil tests set.
    void YFlip(bool flip)
    {
        uint32_t config = 0;
        std::memcpy(&config, m_drawing->hostConfig->bytes, sizeof(config));
        config = flip ? config | kGLDConfigYFlip : config & ~kGLDConfigYFlip;
        std::memcpy(m_drawing->hostConfig->bytes, &config, sizeof(config));
    }

    // What the GPU reads through the pipelined-pointers command of one draw: the colour
    // calculator, strips-and-fans, windower and clipper records (the clipper's empty when it
    // is off) and viewport 0 of each of their viewport arrays.
    struct SUnits
    {
        std::vector<uint32_t> cc, sf, wm, clip;
        std::vector<uint32_t> ccViewport, sfViewport, clipViewport;
        std::vector<std::string> listing;
    };
    // Follows the GPU's own path: the listing gives the pipelined-pointers command, its dwords
    // give the record addresses, and the records give the viewport addresses. It returns nothing
    // and fills a parameter because the gtest ASSERT macros need a void function. They leave only
    // this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void DrawAndReadUnits(SUnits& units)
    {
        ASSERT_NO_FATAL_FAILURE(DrawAndFlush(units.listing));
        const GHAL3D::CGen4StateProcessorCache* cache = gfxtest::CacheOf(m_drawing->hw.ghal);
        ASSERT_NE(cache, nullptr);
        const std::vector<std::string>& l = units.listing;
        // The second argument picks the dword of the command: 3 clipper, 4 strips-and-fans, 5
        // windower, 6 colour calculator. The low bits of a pointer dword are not part of the
        // address and are masked off: six bits for the colour calculator record, five for the
        // others.
        units.cc = gfxtest::PlacedWords(cache->ColorCalculatorUnitStateCache(),
                                        gfxtest::PipelinedPointer(l, 6) & ~0x3Fu, 8);
        units.sf = gfxtest::PlacedWords(cache->StripsFansUnitStateCache(),
                                        gfxtest::PipelinedPointer(l, 4) & ~0x1Fu, 8);
        units.wm = gfxtest::PlacedWords(cache->WindowerUnitStateCache(),
                                        gfxtest::PipelinedPointer(l, 5) & ~0x1Fu, 11);
        // The sizes are asserted before the lines below index dword 4 of cc and dword 5 of sf; a
        // record that was not found would otherwise be read out of range.
        ASSERT_EQ(units.cc.size(), 8u);
        ASSERT_EQ(units.sf.size(), 8u);
        ASSERT_EQ(units.wm.size(), 11u);
        units.ccViewport = gfxtest::PlacedWords(cache->ColorCalculatorViewportArrayStateCache(),
                                                units.cc[4] & ~0x1Fu, 2);
        // Dword 5 of the strips-and-fans record carries more than this address: bit 0 is the front
        // winding that the raster test reads. Without the mask a clockwise front face would shift
        // the lookup by one.
        units.sfViewport = gfxtest::PlacedWords(cache->StripsFansViewportArrayStateCache(),
                                                units.sf[5] & ~0x1Fu, 8);
        const uint32_t clip = gfxtest::PipelinedPointer(l, 3);
        // Bit 0 of the clipper dword says whether the clipper runs. When it is clear, both clip
        // vectors stay empty, so a test that needs them must turn on something the clipper has to
        // do and assert the size first.
        if ((clip & 1u) != 0)
        {
            units.clip = gfxtest::PlacedWords(cache->ClipperUnitStateCache(), clip & ~0x1Fu, 11);
            ASSERT_EQ(units.clip.size(), 11u);
            units.clipViewport = gfxtest::PlacedWords(cache->ClipperViewportArrayStateCache(),
                                                      units.clip[6] & ~0x1Fu, 4);
        }
    }

    // Owned here while the context holds a plain pointer to it, which is why the context is given
    // m_own back before this is reset.
    std::unique_ptr<StippleProbe> m_probe;
    // A borrowed pointer, not freed here. Besides being put back in TearDown, it lets a test set
    // state directly without adding to the log.
    GHAL3D::CPublicStateProcessor* m_own = nullptr;
    uint32_t m_modeBits = 0;
};

GFXTEST_INSTANTIATE_ROADS(StateGroupTest);

// Every row of the four enumeration tables, and values outside them.
TEST_P(StateGroupTest, EnumerationMaps)
{
    // GL_NEVER to GL_ALWAYS are 0x200 to 0x207. The result is the offset plus one, wrapping at
    // eight: 0x203 gives 4 and 0x207 gives 0. The values 0x1FF and 0 lie outside and also give 0,
    // so an unknown function behaves as GL_ALWAYS.
    const uint32_t compares[][2] = {{0x200, 1}, {0x201, 2}, {0x202, 3}, {0x203, 4}, {0x204, 5},
                                    {0x205, 6}, {0x206, 7}, {0x207, 0}, {0x1FF, 0}, {0, 0}};
    for (const auto& c : compares)
    {
        EXPECT_EQ(G575MapCompareFunction(c[0]), c[1]) << std::hex << c[0];
    }
    // GL_ONE is 1, the colour and alpha factors 0x300 to 0x308 run from 2 to 10, and the constant
    // factors 0x8001 to 0x8004 from 11 to 14. GL_ZERO is 0, and so is the value just past the run,
    // 0x309.
    const uint32_t factors[][2] = {{0x0001, 1},  {0x0300, 2},  {0x0301, 3},  {0x0302, 4},
                                   {0x0303, 5},  {0x0304, 6},  {0x0305, 7},  {0x0306, 8},
                                   {0x0307, 9},  {0x0308, 10}, {0x8001, 11}, {0x8002, 12},
                                   {0x8003, 13}, {0x8004, 14}, {0x0000, 0},  {0x0309, 0}};
    for (const auto& f : factors)
    {
        EXPECT_EQ(G575MapBlendFactor(f[0]), f[1]) << std::hex << f[0];
    }
    // The codes do not follow the order of the GL values: subtract is 1, reverse subtract 2,
    // GL_MIN 3 and GL_MAX 4. GL_FUNC_ADD is 0, which is also the answer for an unknown equation.
    const uint32_t equations[][2] = {{0x800A, 1}, {0x800B, 2}, {0x8007, 3},
                                     {0x8008, 4}, {0x8006, 0}, {0x1234, 0}};
    for (const auto& e : equations)
    {
        EXPECT_EQ(G575MapBlendEquation(e[0]), e[1]) << std::hex << e[0];
    }
    // The code is the low four bits of the GL value in reverse order. GL_COPY, 0x1503, is 0011 and
    // becomes 1100, which is 12; GL_XOR, 0x1506, is 0110 and stays 6.
    const uint32_t ops[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (uint32_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(G575MapLogicOp(0x1500 + i), ops[i]) << i;
    }
    // One below and one above the sixteen operations: both fall back to 12, the code of GL_COPY,
    // which writes the source unchanged.
    EXPECT_EQ(G575MapLogicOp(0x14FF), 12u);
    EXPECT_EQ(G575MapLogicOp(0x1510), 12u);
    // GL_ZERO is 1 here, not 0. Code 0 belongs to GL_KEEP, 0x1E00, and is also the answer for an
    // unknown value such as 0x9999, so an unknown operation leaves the stencil buffer as it is.
    const uint32_t stencil[][2] = {{0x0000, 1}, {0x1E01, 2}, {0x1E02, 3}, {0x1E03, 4}, {0x8507, 5},
                                   {0x8508, 6}, {0x150A, 7}, {0x1E00, 0}, {0x9999, 0}};
    for (const auto& s : stencil)
    {
        EXPECT_EQ(G575MapStencilOperation(s[0]), s[1]) << std::hex << s[0];
    }
}

TEST_P(StateGroupTest, ColourClampAlphaTestDitherAndLogicOp)
{
    GLDHostStateRec& h = m_hostState;
    h.colorClamp = 1;
    EXPECT_EQ(Run(g575UpdateColorClamp), Events{"SetColorBlendClampRange(0)"});
    h.colorClamp = 0;
    EXPECT_EQ(Run(g575UpdateColorClamp), Events{"SetColorBlendClampRange(2)"});

    // The reference goes out raised by half an 8-bit step, 0.5/255 or 0.00196078, and stops at 1:
    // 0.5 becomes 0.501961, 0.0 becomes 0.00196078 and 1.0 stays 1. The unknown function 0x0999
    // maps to 0. With either fallback bit of the last two rows set, the group sends the disable
    // and nothing else, even though the host has the test enabled.
    const struct
    {
        uint8_t enable;
        uint16_t function;
        float reference;
        uint32_t fallback;
        Events calls;
    } alpha[] = {
        {1,
         0x0201,
         0.5f,
         0,
         {"SetAlphaTestEnable(1)", "SetAlphaTestFunction(2)", "SetAlphaReferenceValue(0.501961)"}},
        {1,
         0x0207,
         1.0f,
         0,
         {"SetAlphaTestEnable(1)", "SetAlphaTestFunction(0)", "SetAlphaReferenceValue(1)"}},
        {0,
         0x0999,
         0.0f,
         0,
         {"SetAlphaTestEnable(0)", "SetAlphaTestFunction(0)",
          "SetAlphaReferenceValue(0.00196078)"}},
        {1, 0x0201, 0.5f, 0x10000, {"SetAlphaTestEnable(0)"}},
        {1, 0x0201, 0.5f, 0x800000, {"SetAlphaTestEnable(0)"}},
    };
    for (const auto& row : alpha)
    {
        h.alphaTestEnable = row.enable;
        h.alphaFunction = row.function;
        h.alphaReference = row.reference;
        m_drawing->hw.fallback = row.fallback;
        EXPECT_EQ(Run(g575UpdateAlphaTest), row.calls) << row.reference;
    }
    // The last row leaves a fallback bit set. It is cleared here so that the dither and logic-op
    // steps below run without it.
    m_drawing->hw.fallback = 0;

    h.ditherEnable = 1;
    EXPECT_EQ(Run(g575UpdateDither), Events{"SetColorDitherEnable(1)"});
    h.logicOpEnable = 1;
    h.logicOp = 0x1506; // GL_XOR
    EXPECT_EQ(Run(g575UpdateLogicOp), (Events{"SetLogicOpFunction(6)", "SetLogicOpEnable(1)"}));
    h.logicOp = 0x1600;
    EXPECT_EQ(Run(g575UpdateLogicOp), (Events{"SetLogicOpFunction(12)", "SetLogicOpEnable(1)"}));
    // With the logic op off, the group sends the copy code 12 and not the mapped one: 0x1500 is
    // GL_CLEAR and would have mapped to 0.
    h.logicOpEnable = 0;
    h.logicOp = 0x1500;
    EXPECT_EQ(Run(g575UpdateLogicOp), (Events{"SetLogicOpFunction(12)", "SetLogicOpEnable(0)"}));
}

TEST_P(StateGroupTest, Blending)
{
    GLDHostStateRec& h = m_hostState;
    h.blendColor[0] = 0.25f;
    h.blendColor[1] = 0.5f;
    h.blendColor[2] = 0.75f;
    h.blendColor[3] = 1.0f;
    // Targets 0 and 2 now have a draw buffer. The expected enables name just those two, so a loop
    // that set target 1 as well, or stopped at it, would show up in the log.
    h.drawBuffers[2] = 0x409;
    // What the rows pin down: for GL_MIN and GL_MAX both factors go out as 1, whatever the host
    // has, since GL ignores factors for them. Equal colour and alpha sides end the list at
    // SetIndependentAlphaBlendEnable(0), with no further alpha setters. A logic op turns the
    // enables to 0, but the equation and factors are still sent. Pre-clamping is 1 in the one row
    // whose colour equation is GL_FUNC_ADD.
    const struct
    {
        const char* name;
        uint8_t blend;
        uint8_t logicOp;
        uint16_t rgb[3]; // equation, source, destination
        uint16_t alpha[3];
        Events calls;
    } rows[] = {
        {"GL_MAX forces the factors; the alpha side equal",
         1,
         0,
         {0x8008, 0x0302, 0x0303},
         {0x8008, 0x0302, 0x0303},
         {"SetColorBlendConstant({0.25 0.5 0.75 1})", "SetColorBlendEnable(0, 1)",
          "SetColorBlendEnable(2, 1)", "SetColorBlendPreClampEnable(0)", "SetColorBlendFunction(4)",
          "SetColorBlendSourceFactor(1)", "SetColorBlendDestinationFactor(1)",
          "SetIndependentAlphaBlendEnable(0)"}},
        {"a logic op turns blending off; the alpha side differs",
         1,
         1,
         {0x8006, 0x0001, 0x0000},
         {0x8006, 0x0302, 0x0000},
         {"SetColorBlendConstant({0.25 0.5 0.75 1})", "SetColorBlendEnable(0, 0)",
          "SetColorBlendEnable(2, 0)", "SetColorBlendPreClampEnable(1)", "SetColorBlendFunction(0)",
          "SetColorBlendSourceFactor(1)", "SetColorBlendDestinationFactor(0)",
          "SetIndependentAlphaBlendEnable(1)", "SetIndependentAlphaBlendFunction(0)",
          "SetIndependentAlphaBlendSourceFactor(4)",
          "SetIndependentAlphaBlendDestinationFactor(0)"}},
        {"the alpha side is compared before GL_MIN forces its factors",
         1,
         0,
         {0x800B, 0x8001, 0x0306},
         {0x8007, 0x8001, 0x0306},
         {"SetColorBlendConstant({0.25 0.5 0.75 1})", "SetColorBlendEnable(0, 1)",
          "SetColorBlendEnable(2, 1)", "SetColorBlendPreClampEnable(0)", "SetColorBlendFunction(2)",
          "SetColorBlendSourceFactor(11)", "SetColorBlendDestinationFactor(8)",
          "SetIndependentAlphaBlendEnable(1)", "SetIndependentAlphaBlendFunction(3)",
          "SetIndependentAlphaBlendSourceFactor(1)",
          "SetIndependentAlphaBlendDestinationFactor(1)"}},
    };
    for (const auto& row : rows)
    {
        h.blendEnable = row.blend;
        h.logicOpEnable = row.logicOp;
        h.blendEquationRGB = row.rgb[0];
        h.blendSourceRGB = row.rgb[1];
        h.blendDestinationRGB = row.rgb[2];
        h.blendEquationAlpha = row.alpha[0];
        h.blendSourceAlpha = row.alpha[1];
        h.blendDestinationAlpha = row.alpha[2];
        EXPECT_EQ(Run(g575UpdateBlending), row.calls) << row.name;
    }
    // With the single-draw-buffer flag only target 0 takes the enable.
    m_drawing->hw.dispatch.singleDrawBuffer = 1;
    // This counts the log of the last row above, before the next Run clears it: two enables, for
    // targets 0 and 2. It is the comparison point for the single-buffer case that follows.
    EXPECT_EQ(m_probe->log.Count("SetColorBlendEnable("), 2u);
    Run(g575UpdateBlending);
    EXPECT_EQ(m_probe->log.Starting("SetColorBlendEnable("), Events{"SetColorBlendEnable(0, 1)"});
    m_drawing->hw.dispatch.singleDrawBuffer = 0;
}

// One group covers colour, depth and stencil writes. It makes fourteen calls in a fixed order:
// eight for the render targets, then six for the colour, depth and stencil enables and the two
// stencil masks.
TEST_P(StateGroupTest, WriteMasksFollowTheDepthKindAndTheFirstDrawBuffer)
{
    GLDHostStateRec& h = m_hostState;
    h.colorWriteMask[0] = 1; // red
    h.colorWriteMask[1] = 0; // green
    h.colorWriteMask[2] = 3; // blue: bit 0 counts
    h.colorWriteMask[3] = 2; // alpha: bit 0 clear
    h.depthWriteMask = 1;
    h.depthTestEnable = 1;
    // Bit 0 turns the stencil test on. Bit 2 is clear, so the back face takes its mask from entry
    // 2, which is 0x0F or 15. Entry 1 holds 0x33, or 51, a value that would show in the log if the
    // wrong entry were used.
    h.stencilFlags = 1; // back entry 2 in force
    h.stencilWriteMasks[0] = 0;
    h.stencilWriteMasks[1] = 0x33;
    h.stencilWriteMasks[2] = 0x0F;
    // Targets 1 to 7 have no draw buffer, yet each still gets a call with its channels off, so no
    // write mask from earlier state survives on them.
    const Events off = {"SetRenderTargetComponentWriteEnables(1, 0, 0, 0, 0)",
                        "SetRenderTargetComponentWriteEnables(2, 0, 0, 0, 0)",
                        "SetRenderTargetComponentWriteEnables(3, 0, 0, 0, 0)",
                        "SetRenderTargetComponentWriteEnables(4, 0, 0, 0, 0)",
                        "SetRenderTargetComponentWriteEnables(5, 0, 0, 0, 0)",
                        "SetRenderTargetComponentWriteEnables(6, 0, 0, 0, 0)",
                        "SetRenderTargetComponentWriteEnables(7, 0, 0, 0, 0)"};
    // Builds the full expected list from the part that varies: the call for target 0 in front, the
    // seven calls above in the middle, and the six enables and masks at the end.
    auto expect = [&](const char* first, const Events& tail)
    {
        Events calls{first};
        calls.insert(calls.end(), off.begin(), off.end());
        calls.insert(calls.end(), tail.begin(), tail.end());
        return calls;
    };
    DepthKind(3);
    // After the target index the first flag is alpha, 0 because mask 2 has bit 0 clear. The two
    // ones are red and blue, with green's 0 between them. The stencil write enable is 1 although
    // the front mask is 0: the back mask of 15 is enough.
    EXPECT_EQ(Run(g575UpdateWriteMasks),
              expect("SetRenderTargetComponentWriteEnables(0, 0, 1, 0, 1)",
                     {"SetColorWriteEnable(1)", "SetDepthWriteEnable(1)", "SetStencilTestEnable(1)",
                      "SetStencilWriteEnable(1)", "SetStencilWriteMask(0)",
                      "SetBackfaceStencilWriteMask(15)"}));
    // The bits have the values of the GL clear bits: colour 0x4000, stencil 0x400, depth 0x100.
    // With a depth and stencil buffer and these masks all three are set.
    EXPECT_EQ(m_drawing->hw.bufferWrites & 0x4500u, 0x4500u);

    // Stencil masks set on a depth-only buffer: no stencil; the depth test off: no depth writes.
    DepthKind(2);
    h.depthTestEnable = 0;
    EXPECT_EQ(Run(g575UpdateWriteMasks),
              expect("SetRenderTargetComponentWriteEnables(0, 0, 1, 0, 1)",
                     {"SetColorWriteEnable(1)", "SetDepthWriteEnable(0)", "SetStencilTestEnable(0)",
                      "SetStencilWriteEnable(0)", "SetStencilWriteMask(0)",
                      "SetBackfaceStencilWriteMask(15)"}));
    // 0x4100 is colour and depth. The depth bit stays although SetDepthWriteEnable(0) was just
    // sent, so it does not follow the depth test the way the setter does. The stencil bit goes
    // because this buffer has no stencil.
    EXPECT_EQ(m_drawing->hw.bufferWrites & 0x4500u, 0x4100u);

    // No depth buffer: the depth write mask is not let through; draw buffer none: no colour.
    DepthKind(0);
    h.depthTestEnable = 1;
    h.drawBuffers[0] = 0;
    for (uint8_t& m : h.colorWriteMask)
    {
        m = 1;
    }
    const Events calls = Run(g575UpdateWriteMasks);
    // Checked first because the lines below index into the list: eight target calls and six others
    // make 14, and begin() + 8 skips the target calls.
    ASSERT_EQ(calls.size(), 14u);
    EXPECT_EQ(calls[0], "SetRenderTargetComponentWriteEnables(0, 0, 0, 0, 0)");
    EXPECT_EQ(Events(calls.begin() + 8, calls.end()),
              (Events{"SetColorWriteEnable(0)", "SetDepthWriteEnable(0)", "SetStencilTestEnable(0)",
                      "SetStencilWriteEnable(0)", "SetStencilWriteMask(0)",
                      "SetBackfaceStencilWriteMask(15)"}));
    EXPECT_EQ(m_drawing->hw.bufferWrites & 0x4500u, 0u);
}

TEST_P(StateGroupTest, DepthTestAndDepthOffset)
{
    GLDHostStateRec& h = m_hostState;
    h.depthTestEnable = 1;
    h.depthFunction = 0x0203;
    DepthKind(1);
    EXPECT_EQ(Run(g575UpdateDepthTest),
              (Events{"SetDepthTestEnable(1)", "SetDepthTestFunction(4)"}));
    DepthKind(0);
    // The host still has the depth test on; the missing depth buffer is what turns it off. The
    // function is sent either way.
    EXPECT_EQ(Run(g575UpdateDepthTest),
              (Events{"SetDepthTestEnable(0)", "SetDepthTestFunction(4)"}));
    h.polygonOffsetFill = 0;
    h.polygonOffsetFactor = 2.0f;
    h.polygonOffsetUnits = -3.5f;
    // With the offset off, the scale is sent as 0 but the constant keeps the host's -3.5, so the
    // enable alone decides whether the constant takes effect.
    EXPECT_EQ(Run(g575UpdateDepthOffset),
              (Events{"SetGlobalDepthOffsetScale(0)", "SetGlobalDepthOffsetEnable(0)",
                      "SetGlobalDepthOffsetConstant(-3.5)"}));
    h.polygonOffsetFill = 1;
    EXPECT_EQ(Run(g575UpdateDepthOffset),
              (Events{"SetGlobalDepthOffsetScale(2)", "SetGlobalDepthOffsetEnable(1)",
                      "SetGlobalDepthOffsetConstant(-3.5)"}));
}

TEST_P(StateGroupTest, StencilFacesReferencesAndTheEarlyDepthTest)
{
    GLDHostStateRec& h = m_hostState;
    // Arguments follow the order mask, reference, function, then the operations for stencil fail,
    // depth fail and depth pass. The setters go out in another order, depth pass first, so compare
    // by name when reading the lists below.
    auto face = [](uint8_t mask, int32_t reference, uint16_t function, uint16_t fail,
                   uint16_t depthFail, uint16_t depthPass)
    {
        GLDHostStencilFaceRec f = {};
        f.valueMask = mask;
        f.reference = reference;
        f.function = function;
        f.failOperation = fail;
        f.depthFailOperation = depthFail;
        f.depthPassOperation = depthPass;
        return f;
    };
    // Traced from entry 0: mask 0x0F is 15, GL_INCR on depth pass is 3, GL_KEEP on depth fail is
    // 0, GL_REPLACE on stencil fail is 2 and GL_EQUAL is 3.
    const Events front = {"SetStencilTestMask(15)",
                          "SetStencilPassDepthPassOperation(3)",
                          "SetStencilPassDepthFailOperation(0)",
                          "SetStencilFailOperation(2)",
                          "SetStencilTestFunction(3)",
                          "SetStencilReferenceValue(255)"};
    const Events back2 = {"SetBackfaceStencilTestMask(240)",
                          "SetBackfaceStencilPassDepthPassOperation(5)",
                          "SetBackfaceStencilPassDepthFailOperation(3)",
                          "SetBackfaceStencilFailOperation(7)",
                          "SetBackfaceStencilTestFunction(0)",
                          "SetBackfaceStencilReferenceValue(0)"};
    const Events back1 = {"SetBackfaceStencilTestMask(1)",
                          "SetBackfaceStencilPassDepthPassOperation(0)",
                          "SetBackfaceStencilPassDepthFailOperation(3)",
                          "SetBackfaceStencilFailOperation(1)",
                          "SetBackfaceStencilTestFunction(1)",
                          "SetBackfaceStencilReferenceValue(255)"};
    // The order differs between the two lists: turning on sends the test enable first, turning off
    // sends the write enable first. The comparison checks order, so they cannot share one list.
    const Events on = {"SetStencilTestEnable(1)", "SetStencilWriteEnable(1)",
                       "SetDoubleSidedStencilEnable(1)"};
    const Events off = {"SetStencilWriteEnable(0)", "SetStencilTestEnable(0)",
                        "SetDoubleSidedStencilEnable(0)"};
    auto join = [](std::initializer_list<Events> parts)
    {
        Events all;
        for (const Events& part : parts)
        {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    // A reference of 300 is sent as 255, -5 as 0 and 255 unchanged.
    h.stencilFaces[0] = face(0x0F, 300, 0x0202, 0x1E01, 0x1E00, 0x1E02);
    h.stencilFaces[1] = face(0x01, 255, 0x0200, 0x0000, 0x1E02, 0x1E00);
    h.stencilFaces[2] = face(0xF0, -5, 0x0207, 0x150A, 0x1E02, 0x8507);
    const Events early = {"SetEarlyDepthTestEnable(1)"};
    const Events late = {"SetEarlyDepthTestEnable(0)"};
    // The winding decides only which face's setters go out first; the values stay with their face.
    // GL_CCW, 0x0901, puts the front first, GL_CW the back, and windowYFlip reverses that. The
    // early depth test stays on while a face in force has GL_KEEP on depth fail, and goes when
    // both have GL_INCR. A depth-only buffer follows the same rule although its stencil is off,
    // but a disabled stencil test leaves the early test on.
    const struct
    {
        const char* name;
        uint32_t flags;
        uint32_t kind;
        uint16_t frontFace;
        uint8_t inverted;
        uint16_t frontDepthFail;
        Events calls;
    } rows[] = {
        {"front face first, back entry 2", 1, 3, 0x0901, 0, 0x1E00,
         join({on, front, back2, early})},
        {"back face first when the front face is GL_CW", 1, 3, 0x0900, 0, 0x1E00,
         join({on, back2, front, early})},
        {"front first again when also inverted", 1, 3, 0x0900, 1, 0x1E00,
         join({on, front, back2, early})},
        {"bit 2 selects back entry 1", 5, 3, 0x0901, 0, 0x1E00, join({on, front, back1, early})},
        {"no face keeps: the early test goes", 1, 3, 0x0901, 0, 0x1E02,
         join({on,
               {"SetStencilTestMask(15)", "SetStencilPassDepthPassOperation(3)",
                "SetStencilPassDepthFailOperation(3)", "SetStencilFailOperation(2)",
                "SetStencilTestFunction(3)", "SetStencilReferenceValue(255)"},
               back2,
               late})},
        {"a depth-only buffer: stencil off, the early rule still holds", 1, 2, 0x0901, 0, 0x1E02,
         join({off, late})},
        {"stencil test off", 0, 3, 0x0901, 0, 0x1E02, join({off, early})},
    };
    for (const auto& row : rows)
    {
        h.stencilFlags = row.flags;
        DepthKind(row.kind);
        h.frontFace = row.frontFace;
        m_drawing->hw.dispatch.windowYFlip = row.inverted;
        // Only the front face's depth-fail operation changes from row to row. Back entries 1 and 2
        // both hold GL_INCR there, so this field alone decides the early-test result while the
        // stencil test is on.
        h.stencilFaces[0].depthFailOperation = row.frontDepthFail;
        EXPECT_EQ(Run(g575UpdateStencil), row.calls) << row.name;
    }
}

TEST_P(StateGroupTest, LineWidthsAndStipple)
{
    GLDHostStateRec& h = m_hostState;
    const Events smooth = {"SetLineEndCapAntialiasingRegionWidth(1)",
                           "SetLineAntialiasingRegionWidth(2)", "SetLineAntialiasingEnable(1)"};
    // Aliased widths up to 1 go out as 0. Smooth lines are sent wider than asked: 1 becomes 2.
    // Both kinds stop at 7.5, which is 15 half pixels, the most that the four-bit width field read
    // in TheRasterStateReachesTheGPU can hold.
    const struct
    {
        float width;
        uint8_t smooth;
        const char* sent;
    } rows[] = {{1.0f, 0, "SetLineWidth(0)"},   {0.5f, 0, "SetLineWidth(0)"},
                {1.5f, 0, "SetLineWidth(1.5)"}, {10.0f, 0, "SetLineWidth(7.5)"},
                {1.0f, 1, "SetLineWidth(2)"},   {7.0f, 1, "SetLineWidth(7.5)"}};
    // The array tells the group which stipple state to send. With zeros the expected calls hold no
    // stipple setters; with 0x18000 in word 0 the enable, pattern and repeat count appear, just
    // before the width.
    const uint32_t none[4] = {};
    for (const auto& row : rows)
    {
        h.lineWidth = row.width;
        h.lineSmooth = row.smooth;
        Events calls = row.smooth != 0 ? smooth : Events{"SetLineAntialiasingEnable(0)"};
        calls.push_back(row.sent);
        EXPECT_EQ(Run([&](GLDContextRec* ctx) { g575UpdateLines(ctx, none); }), calls) << row.width;
    }
    h.lineStipple = 1;
    h.lineStipplePattern = 0xF0F0;
    h.lineStippleRepeat = 3;
    const uint32_t stipple[4] = {0x18000, 0, 0, 0};
    // Width 7 and smoothing are left over from the last row, which is why the three antialiasing
    // calls and the capped 7.5 appear here. The pattern 0xF0F0 is logged in decimal as 61680.
    EXPECT_EQ(Run([&](GLDContextRec* ctx) { g575UpdateLines(ctx, stipple); }),
              (Events{"SetLineEndCapAntialiasingRegionWidth(1)",
                      "SetLineAntialiasingRegionWidth(2)", "SetLineAntialiasingEnable(1)",
                      "SetLineStippleEnable(1)", "SetLineStipplePattern(61680)",
                      "SetLineStippleRepeatCount(3)", "SetLineWidth(7.5)"}));
}

TEST_P(StateGroupTest, PointSizesSpritesAndTheAntialiasedPointConstants)
{
    GLDHostStateRec& h = m_hostState;
    Events allOff;
    // Turning sprites off touches all eight units, while turning them on sends unit 0 alone, as
    // the rows below show.
    for (int i = 0; i < 8; ++i)
    {
        allOff.push_back("SetPointSpriteEnable(" + std::to_string(i) + ", 0)");
    }
    auto with = [](Events calls, const char* last)
    {
        calls.push_back(last);
        return calls;
    };
    // Sizes go out between 1 and 255.875, which is 2047 eighths, the most an 11-bit width field in
    // eighths can hold. An antialiased point is 1.5 wider: 4 becomes 5.5, and 255 would be 256.5
    // and is capped. GL_LOWER_LEFT, 0x8CA1, gives origin mode 1 and GL_UPPER_LEFT, 0x8CA2, gives
    // 0; for another value no origin call is made, so the earlier mode stands.
    const struct
    {
        float size;
        uint8_t antialiased;
        uint8_t sprite;
        uint16_t origin;
        Events calls;
    } rows[] = {
        {0.5f, 0, 0, 0, with(allOff, "SetDefaultPointWidth(1)")},
        {300.0f, 0, 0, 0, with(allOff, "SetDefaultPointWidth(255.875)")},
        {255.0f, 1, 0, 0, with(allOff, "SetDefaultPointWidth(255.875)")},
        {4.0f,
         1,
         1,
         0x8CA1,
         {"SetPointSpriteEnable(0, 1)", "SetPointSpriteOriginMode(0, 1)",
          "SetDefaultPointWidth(5.5)"}},
        {2.0f,
         0,
         1,
         0x8CA2,
         {"SetPointSpriteEnable(0, 1)", "SetPointSpriteOriginMode(0, 0)",
          "SetDefaultPointWidth(2)"}},
        {2.0f, 0, 1, 0x1234, {"SetPointSpriteEnable(0, 1)", "SetDefaultPointWidth(2)"}},
    };
    for (const auto& row : rows)
    {
        h.pointSize = row.size;
        h.pointSprite = row.sprite;
        h.pointSpriteOrigin = row.origin;
        m_drawing->hw.dispatch.antialiasedPoints = row.antialiased;
        EXPECT_EQ(Run(g575UpdatePoints), row.calls) << row.size;
    }
    // The constants of size 4: h = 2.
    const GLDProgramConstantVectors& c = m_drawing->programConstants;
    h.pointSize = 4.0f;
    m_drawing->hw.dispatch.antialiasedPoints = 1;
    Run(g575UpdatePoints);
    // The four values agree with h - 0.25 = 1.75, -(h + 0.25) = -2.25, 4 - 2.25 * 2.25 = -1.0625
    // and 4 - 1.75 * 1.75 = 0.9375. They are exact in binary, so the floats can be compared for
    // equality.
    EXPECT_EQ(c.pointCoverage[0], 1.75f);
    EXPECT_EQ(c.pointCoverage[1], -2.25f);
    EXPECT_EQ(c.pointCoverage[2], -1.0625f);
    EXPECT_EQ(c.pointCoverage[3], 0.9375f);
    EXPECT_EQ(c.pointThreshold[0], 4.0f);
    m_drawing->hw.dispatch.antialiasedPoints = 0;

    // A render mode of the host: size 1, sprite 0 off and nothing else.
    m_drawing->hw.fallback = 0x20000;
    // The host still asks for size 4 with sprites on, so both the width of 1 and the disable come
    // from the fallback bit. TearDown clears that bit.
    EXPECT_EQ(Run(g575UpdatePoints),
              (Events{"SetPointSpriteEnable(0, 0)", "SetDefaultPointWidth(1)"}));
}

TEST_P(StateGroupTest, WindingCullingAndPolygonStipple)
{
    GLDHostStateRec& h = m_hostState;
    h.polygonOffsetFill = 0;
    h.polygonOffsetUnits = 1.0f;
    // The polygon group sends the depth offset too, between the winding and the cull mode. These
    // three calls with those two make five, the count that the stipple part below skips.
    const Events offset = {"SetGlobalDepthOffsetScale(0)", "SetGlobalDepthOffsetEnable(0)",
                           "SetGlobalDepthOffsetConstant(1)"};
    const uint32_t none[4] = {};
    // GL_CW gives winding 1 and GL_CCW 0, and windowYFlip swaps them. The cull codes are 2 for
    // GL_FRONT, 3 for GL_BACK, 0 for both faces and 1 for no culling. An unknown mode, fallback
    // bit 0 and a disabled cull face each end in 1.
    const struct
    {
        uint16_t frontFace;
        uint8_t inverted;
        uint8_t cull;
        uint16_t mode;
        uint32_t fallback;
        const char* winding;
        const char* cullMode;
    } rows[] = {
        {0x0900, 0, 1, 0x0404, 0, "SetFrontWindingMode(1)", "SetCullMode(2)"},
        {0x0900, 1, 1, 0x0405, 0, "SetFrontWindingMode(0)", "SetCullMode(3)"},
        {0x0901, 1, 1, 0x0408, 0, "SetFrontWindingMode(1)", "SetCullMode(0)"},
        {0x0901, 0, 1, 0, 0, "SetFrontWindingMode(0)", "SetCullMode(1)"},
        {0x0901, 0, 1, 0x0405, 0x1, "SetFrontWindingMode(0)", "SetCullMode(1)"},
        {0x0901, 0, 0, 0x0405, 0, "SetFrontWindingMode(0)", "SetCullMode(1)"},
    };
    for (const auto& row : rows)
    {
        h.frontFace = row.frontFace;
        m_drawing->hw.dispatch.windowYFlip = row.inverted;
        h.cullFace = row.cull;
        h.cullFaceMode = row.mode;
        m_drawing->hw.fallback = row.fallback;
        Events calls{row.winding};
        calls.insert(calls.end(), offset.begin(), offset.end());
        calls.push_back(row.cullMode);
        EXPECT_EQ(Run([&](GLDContextRec* ctx) { g575UpdatePolygons(ctx, none); }), calls)
            << row.winding << " " << row.cullMode;
    }
    m_drawing->hw.fallback = 0;
    m_drawing->hw.dispatch.windowYFlip = 0;
    h.cullFace = 0;
    h.polygonStipple = 1;
    // Fills the 128 bytes with their own index, 0 to 127, so a swapped row or byte in the
    // converted pattern can be told from its value.
    for (uint32_t k = 0; k < 32; ++k)
    {
        for (uint32_t b = 0; b < 4; ++b)
        {
            h.polygonStipplePattern[4 * k + b] = static_cast<uint8_t>(k * 4 + b);
        }
    }
    const uint32_t stipple[4] = {0x3000000, 0, 0, 0};
    const uint32_t savedHeight = m_drawing->window.height;
    // The vertical offset is what brings the window height up to a multiple of 32, the height of
    // the pattern. For 100 the remainder is 4 and the offset 28; for 64 the remainder is 0 and the
    // offset is 0, not 32.
    for (const auto& heights :
         {std::pair<uint32_t, const char*>{100, "SetPolygonStippleOffsets(0, 28)"},
          {64, "SetPolygonStippleOffsets(0, 0)"}})
    {
        m_drawing->window.height = heights.first;
        const Events calls = Run([&](GLDContextRec* ctx) { g575UpdatePolygons(ctx, stipple); });
        ASSERT_EQ(calls.size(), 8u);
        EXPECT_EQ(Events(calls.begin() + 5, calls.end()),
                  (Events{"SetPolygonStippleEnable(1)", heights.second,
                          "SetPolygonStipplePattern(ptr)"}));
    }
    m_drawing->window.height = savedHeight;
    // Word 31 - k is row k, its first byte highest.
    EXPECT_EQ(m_probe->words[31], 0x00010203u);
    // Word 0 holds the last row, 31, whose bytes start at index 124, or 0x7C.
    EXPECT_EQ(m_probe->words[0], 0x7C7D7E7Fu);
    EXPECT_EQ(m_probe->words[30], 0x04050607u);
}

TEST_P(StateGroupTest, ShadeModelAndFog)
{
    GLDHostStateRec& h = m_hostState;
    h.shadeModel = kGLDShadeFlat;
    // Flat shading changes the colour mode to 2, but fog stays at mode 3, so it is interpolated
    // the same way under both shade models.
    EXPECT_EQ(Run(g575UpdateShadeModel),
              (Events{"SetDefaultColorInterpolationMode(2)", "SetDefaultFogInterpolationMode(3)"}));
    h.shadeModel = kGLDShadeSmooth;
    EXPECT_EQ(Run(g575UpdateShadeModel),
              (Events{"SetDefaultColorInterpolationMode(3)", "SetDefaultFogInterpolationMode(3)"}));

    // Fog follows the fragment variant, not the host's enable.
    h.fogEnable = 1;
    EXPECT_EQ(Run(g575UpdateFogFunction), (Events{"SetFogEnable(0)", "SetFogFunction(0)"}));
    ShaderInfoRec variant = {};
    variant.fogOption = 3;
    // The context now points at a local object. It must be unbound before this test ends, or the
    // base fixture would tear down a context with a dangling pointer.
    m_drawing->boundFragmentVariant = &variant;
    EXPECT_EQ(Run(g575UpdateFogFunction), (Events{"SetFogEnable(1)", "SetFogFunction(3)"}));
    m_drawing->boundFragmentVariant = nullptr;

    h.fogEnd = 10.0f;
    h.fogScale = 0.125f;
    h.fogDensity = 0.5f;
    h.fogColor[0] = 0.0f;
    h.fogColor[1] = 0.25f;
    h.fogColor[2] = 0.5f;
    h.fogColor[3] = 1.0f;
    // The first linear constant is the fog end times the scale, 10 * 0.125 = 1.25; the second is
    // the scale unchanged.
    EXPECT_EQ(Run(g575UpdateFogConstants),
              (Events{"SetFogLinearConstants(1.25, 0.125)", "SetFogDensity(0.5)",
                      "SetFogColor({0 0.25 0.5 1})"}));
}

TEST_P(StateGroupTest, ViewportDepthRangeAndGuardBand)
{
    GLDHostStateRec& h = m_hostState;
    m_drawing->window.width = 640;
    m_drawing->window.height = 480;
    // The order is scale x, y, z and then offset x, y, z. The depth range in the expected
    // viewports comes from the z pair: 0.5 - 0.25 = 0.25 and 0.5 + 0.25 = 0.75.
    const float transform[6] = {320.0f, 240.0f, 0.25f, 330.0f, 250.0f, 0.5f};
    std::memcpy(h.viewportTransform, transform, sizeof(transform));
    h.scissorEnable = 0;
    m_drawing->hw.dispatch.clipConfiguration = 0;
    // The viewport group ends with the scissor calls. With the scissor and the viewport clip both
    // off, those come down to a single disable, which keeps this list short. The guard band is the
    // same for every box below.
    const Events tail = {"SetClipGuardBand({-7674 8698 -7674 8698})",
                         "SetScissorRectangleEnable(0)"};
    // The numbers are x, y, width, height and the depth range. Without the flip y is kept and the
    // height is negated. With it the height is positive and y is counted from the other edge: 480
    // - 20 - 50 = 410.
    const struct
    {
        int32_t box[4];
        bool flip;
        const char* viewport;
    } rows[] = {
        {{0, 0, 640, 480}, false, "SetViewport(0, {0 0 640 -480 0.25 0.75})"},
        {{0, 0, 640, 480}, true, "SetViewport(0, {0 0 640 480 0.25 0.75})"},
        {{10, 20, 100, 50}, true, "SetViewport(0, {10 410 100 50 0.25 0.75})"},
        {{10, 20, 100, 50}, false, "SetViewport(0, {10 20 100 -50 0.25 0.75})"},
    };
    for (const auto& row : rows)
    {
        std::memcpy(h.viewport, row.box, sizeof(row.box));
        YFlip(row.flip);
        Events calls{row.viewport, "SetDepthRange(0, {0 1})"};
        calls.insert(calls.end(), tail.begin(), tail.end());
        EXPECT_EQ(Run(g575UpdateViewport), calls) << row.viewport;
    }
    YFlip(false);
    const GLDProgramConstantVectors& c = m_drawing->programConstants;
    // The constants come from the transform and not from the viewport box: the last box is 100 by
    // 50, yet the scale is still 320 by 240.
    EXPECT_EQ(c.viewportScale[0], 320.0f);
    EXPECT_EQ(c.viewportScale[1], 240.0f);
    EXPECT_EQ(c.viewportOffset[0], 330.0f);
    EXPECT_EQ(c.viewportOffset[1], 250.0f);

    // Every drawn target takes the viewport and the range; a doubled target doubles them.
    h.drawBuffers[3] = 0x409;
    m_drawing->renderTarget.modeBits = m_modeBits | 0x4000000u;
    // The box of the last row, {10 20 100 50}, comes out doubled with the flip off; the depths are
    // not scaled. Drawn targets 0 and 3 each get a viewport and range pair before the calls that
    // are sent once.
    const Events calls = Run(g575UpdateViewport);
    EXPECT_EQ(Events(calls.begin(), calls.begin() + 4),
              (Events{"SetViewport(0, {20 40 200 -100 0.25 0.75})", "SetDepthRange(0, {0 1})",
                      "SetViewport(3, {20 40 200 -100 0.25 0.75})", "SetDepthRange(3, {0 1})"}));
    EXPECT_EQ(c.viewportScale[0], 640.0f);
    EXPECT_EQ(c.viewportOffset[1], 500.0f);
}

TEST_P(StateGroupTest, ScissorClampsAndTheViewportClip)
{
    GLDHostStateRec& h = m_hostState;
    m_drawing->window.width = 100;
    m_drawing->window.height = 100;
    YFlip(false);
    const int32_t viewport[4] = {0, 0, 100, 100};
    std::memcpy(h.viewport, viewport, sizeof(viewport));
    // Boxes are x, y, width, height; the sent rectangle is x min, x max, y min, y max, with both
    // ends inside. A box from -5 of width 20 ends at -5 + 20 - 1 = 14. The cache holds the scissor
    // box cut to the window but not to the viewport: in the fifth row it keeps 20 to 99 while 20
    // to 59 is sent. The last row is empty, and goes out with its maximum, 9, below its minimum,
    // 50.
    const struct
    {
        const char* name;
        uint8_t clip;
        uint8_t scissor;
        int32_t box[4];
        int32_t view[4];
        Events calls;
        int32_t cache[4];
    } rows[] = {
        {"clamped below",
         0,
         1,
         {-5, -5, 20, 20},
         {0, 0, 100, 100},
         {"SetScissorRectangleEnable(1)", "SetScissorRectangle(0, {0 14 0 14})"},
         {0, 14, 0, 14}},
        {"clamped above",
         0,
         1,
         {90, 90, 50, 50},
         {0, 0, 100, 100},
         {"SetScissorRectangleEnable(1)", "SetScissorRectangle(0, {90 99 90 99})"},
         {90, 99, 90, 99}},
        {"off without the viewport clip",
         0,
         0,
         {1, 1, 1, 1},
         {0, 0, 100, 100},
         {"SetScissorRectangleEnable(0)"},
         {90, 99, 90, 99}},
        {"off with the viewport clip: the viewport's rectangle",
         1,
         0,
         {1, 1, 1, 1},
         {-10, 5, 50, 60},
         {"SetScissorRectangleEnable(1)", "SetScissorRectangle(0, {0 39 5 64})"},
         {90, 99, 90, 99}},
        {"clipped to the viewport",
         1,
         1,
         {20, 0, 200, 50},
         {10, 10, 50, 60},
         {"SetScissorRectangleEnable(1)", "SetScissorRectangle(0, {20 59 10 49})"},
         {20, 99, 0, 49}},
        {"wholly left of the viewport: right ends left of left",
         1,
         1,
         {0, 0, 10, 100},
         {50, 0, 50, 100},
         {"SetScissorRectangleEnable(1)", "SetScissorRectangle(0, {50 9 0 99})"},
         {0, 9, 0, 99}},
    };
    // The rows must run in this order. While the scissor is off the cache is not rewritten, so the
    // third and fourth rows expect the {90 99 90 99} that the second row left there.
    for (const auto& row : rows)
    {
        m_drawing->hw.dispatch.clipConfiguration = row.clip;
        h.scissorEnable = row.scissor;
        std::memcpy(h.scissorBox, row.box, sizeof(row.box));
        std::memcpy(h.viewport, row.view, sizeof(row.view));
        EXPECT_EQ(Run(g575UpdateScissor), row.calls) << row.name;
        EXPECT_EQ(std::vector<int32_t>(m_drawing->hw.scissorCache, m_drawing->hw.scissorCache + 4),
                  std::vector<int32_t>(row.cache, row.cache + 4))
            << row.name;
    }
    // Flipped: rows counted from the top.
    YFlip(true);
    m_drawing->hw.dispatch.clipConfiguration = 0;
    h.scissorEnable = 1;
    const int32_t box[4] = {10, 20, 30, 40};
    std::memcpy(h.scissorBox, box, sizeof(box));
    // With the flip, y starts at 100 - 20 - 40 = 40 and ends at 40 + 40 - 1 = 79. The x range 10
    // to 39 is not affected.
    EXPECT_EQ(Run(g575UpdateScissor),
              (Events{"SetScissorRectangleEnable(1)", "SetScissorRectangle(0, {10 39 40 79})"}));
    YFlip(false);
    m_drawing->hw.dispatch.clipConfiguration = 1;
}
// The second look at two groups whose values the GPU receives as commands of their own: after
// the group and a sync, the constant-colour command carries the blend colour as four floats
// and the line-stipple command the pattern in its low 16 bits.
TEST_P(StateGroupTest, TheBlendColourAndTheLineStippleReachTheGPU)
{
    GLDHostStateRec& h = m_hostState;
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::memcpy(h.blendColor, colour, sizeof(colour));
    g575UpdateBlending(m_drawing);
    h.lineStipple = 1;
    h.lineStipplePattern = 0xF0F0;
    h.lineStippleRepeat = 3;
    const uint32_t stipple[4] = {0x18000, 0, 0, 0};
    g575UpdateLines(m_drawing, stipple);
    std::vector<std::string> listing;
    ASSERT_NO_FATAL_FAILURE(DrawAndFlush(listing));
    std::string constant;
    std::string line;
    // Keeps the last line of each kind, since that is the state in force when the draw runs. A
    // command that is absent leaves its string empty, and the checks below then fail.
    for (const std::string& l : listing)
    {
        constant = l.find("  constant colour: ") != std::string::npos ? l : constant;
        line = l.find("  line stipple: ") != std::string::npos ? l : line;
    }
    // 0.25, 0.5, 0.75 and 1.0 as single-precision floats.
    EXPECT_NE(constant.find(": 79010003 3e800000 3f000000 3f400000 3f800000"), std::string::npos)
        << constant;
    ASSERT_GT(line.size(), 30u) << ::testing::PrintToString(listing);
    // After the label each dword is eight hex digits and a blank, so dword 1 starts at character
    // 9. The length check above keeps substr and stoul from throwing on a line that was not found.
    const std::string words = line.substr(line.find(": ") + 2);
    EXPECT_EQ(std::stoul(words.substr(9, 8), nullptr, 16) & 0xFFFFu, 0xF0F0u) << line;
}
// The depth and stencil groups after a draw, in the colour-calculator record: the front face
// (function, fail, depth-fail and depth-pass operations, reference, test mask), the back face
// of entry 2 (its reference -5 sent as 0), the double-sided and write enables, the depth test
// and its function; the early depth test and the depth offset in the windower record.
TEST_P(StateGroupTest, TheDepthAndStencilStateReachesTheGPU)
{
    GLDHostStateRec& h = m_hostState;
    GLDHostStencilFaceRec front = {};
    front.valueMask = 0x0F;
    front.reference = 300;
    front.function = 0x0202;           // GL_EQUAL: 3
    front.failOperation = 0x1E01;      // GL_REPLACE: 2
    front.depthFailOperation = 0x1E00; // GL_KEEP: 0
    front.depthPassOperation = 0x1E02; // GL_INCR: 3
    GLDHostStencilFaceRec back = {};
    back.valueMask = 0xF0;
    back.reference = -5;
    back.function = 0x0207;           // GL_ALWAYS: 0
    back.failOperation = 0x150A;      // GL_INVERT: 7
    back.depthFailOperation = 0x1E02; // GL_INCR: 3
    back.depthPassOperation = 0x8507; // GL_INCR_WRAP: 5
    h.stencilFaces[0] = front;
    h.stencilFaces[2] = back;
    h.stencilFlags = 1;
    h.frontFace = 0x0901;
    // Needed before the stencil group runs: with a depth-only buffer it would send the disables
    // and none of the face state expected below.
    DepthKind(3);
    h.depthTestEnable = 1;
    h.depthFunction = 0x0203; // GL_LEQUAL: 4
    h.polygonOffsetFill = 1;
    h.polygonOffsetFactor = 2.0f;
    h.polygonOffsetUnits = -3.5f;
    g575UpdateDepthTest(m_drawing);
    g575UpdateStencil(m_drawing);
    g575UpdateDepthOffset(m_drawing);
    SUnits units;
    ASSERT_NO_FATAL_FAILURE(DrawAndReadUnits(units));
    const std::vector<uint32_t>& cc = units.cc;
    using gfxtest::Field;
    EXPECT_EQ(Field(cc[0], 31, 31), 1u) << "stencil test";
    EXPECT_EQ(Field(cc[0], 30, 28), 3u) << "front function";
    EXPECT_EQ(Field(cc[0], 27, 25), 2u) << "front fail";
    EXPECT_EQ(Field(cc[0], 24, 22), 0u) << "front depth fail";
    EXPECT_EQ(Field(cc[0], 21, 19), 3u) << "front depth pass";
    // The write-mask group is not run in this test, so this enable comes from the stencil group
    // itself.
    EXPECT_EQ(Field(cc[0], 18, 18), 1u) << "stencil writes: the operations write";
    EXPECT_EQ(Field(cc[0], 15, 15), 1u) << "double-sided";
    EXPECT_EQ(Field(cc[0], 14, 12), 0u) << "back function";
    EXPECT_EQ(Field(cc[0], 11, 9), 7u) << "back fail";
    EXPECT_EQ(Field(cc[0], 8, 6), 3u) << "back depth fail";
    EXPECT_EQ(Field(cc[0], 5, 3), 5u) << "back depth pass";
    EXPECT_EQ(Field(cc[1], 31, 24), 255u) << "front reference 300";
    EXPECT_EQ(Field(cc[1], 23, 16), 0x0Fu) << "front test mask";
    EXPECT_EQ(Field(cc[1], 7, 0), 0u) << "back reference -5";
    EXPECT_EQ(Field(cc[2], 31, 24), 0xF0u) << "back test mask";
    EXPECT_EQ(Field(cc[2], 15, 15), 1u) << "depth test";
    EXPECT_EQ(Field(cc[2], 14, 12), 4u) << "depth function";
    const std::vector<uint32_t>& wm = units.wm;
    // The back face has GL_INCR on depth fail, but the front face keeps, and one keeping face is
    // enough for the early test to stay on.
    EXPECT_EQ(Field(wm[5], 18, 18), 1u) << "early depth test";
    EXPECT_EQ(Field(wm[5], 12, 12), 1u) << "depth offset";
    EXPECT_EQ(wm[6], tSTD::FloatBits(-3.5f)) << "depth offset constant";
    EXPECT_EQ(wm[7], tSTD::FloatBits(2.0f)) << "depth offset scale";
}

// The line, point and polygon groups after a draw: width 1.5 (3 half pixels), no line
// antialiasing and the stipple enable; an antialiased point of size 4 (5.5, 44 eighths); a
// clockwise front face culled; the polygon stipple enable.
TEST_P(StateGroupTest, TheRasterStateReachesTheGPU)
{
    GLDHostStateRec& h = m_hostState;
    h.lineWidth = 1.5f;
    h.lineSmooth = 0;
    h.lineStipple = 1;
    h.lineStipplePattern = 0x00FF;
    h.lineStippleRepeat = 1;
    // One array serves both groups below: 0x18000 asks for the line stipple state and 0x3000000
    // for the polygon stipple state.
    const uint32_t stipple[4] = {0x18000 | 0x3000000, 0, 0, 0};
    g575UpdateLines(m_drawing, stipple);
    h.pointSize = 4.0f;
    m_drawing->hw.dispatch.antialiasedPoints = 1;
    g575UpdatePoints(m_drawing);
    // The flag can be cleared before the draw because the group has already worked out the width
    // and passed it on.
    m_drawing->hw.dispatch.antialiasedPoints = 0;
    h.frontFace = 0x0900; // GL_CW: front winding 1
    h.cullFace = 1;
    h.cullFaceMode = 0x0404; // GL_FRONT: cull mode 2
    h.polygonStipple = 1;
    g575UpdatePolygons(m_drawing, stipple);
    SUnits units;
    ASSERT_NO_FATAL_FAILURE(DrawAndReadUnits(units));
    using gfxtest::Field;
    const std::vector<uint32_t>& sf = units.sf;
    EXPECT_EQ(Field(sf[5], 0, 0), 1u) << "front winding";
    EXPECT_EQ(Field(sf[6], 31, 31), 0u) << "line antialiasing";
    EXPECT_EQ(Field(sf[6], 30, 29), 2u) << "cull mode";
    // The field counts half pixels, so 1.5 is stored as 3.
    EXPECT_EQ(Field(sf[6], 27, 24), 3u) << "line width";
    // The field counts eighths of a pixel: (4 + 1.5) * 8 = 44.
    EXPECT_EQ(Field(sf[7], 10, 0), 44u) << "point width";
    const std::vector<uint32_t>& wm = units.wm;
    EXPECT_EQ(Field(wm[5], 13, 13), 1u) << "polygon stipple";
    EXPECT_EQ(Field(wm[5], 11, 11), 1u) << "line stipple";
}

// The viewport group after a draw with the guard-band clip test on (as the primitive buffers
// set it), on a 640 x 480 window turned over: viewport {10 410 100 50} with depths 0.25 to 0.75
// in the strips-and-fans viewport (m00 50, m11 -25, m22 0.25, m30 60, m31 435, m32 0.5), the
// range 0 to 1 in the colour-calculator viewport, and the guard band of -7674 to 8698 in the
// clipper viewport as extents of half the listed drawing rectangle, ((g - w) / w) for each edge.
TEST_P(StateGroupTest, TheViewportAndTheGuardBandReachTheGPU)
{
    GLDHostStateRec& h = m_hostState;
    m_drawing->window.width = 640;
    m_drawing->window.height = 480;
    const float transform[6] = {320.0f, 240.0f, 0.25f, 330.0f, 250.0f, 0.5f};
    std::memcpy(h.viewportTransform, transform, sizeof(transform));
    const int32_t box[4] = {10, 20, 100, 50};
    std::memcpy(h.viewport, box, sizeof(box));
    h.scissorEnable = 0;
    YFlip(true);
    g575UpdateViewport(m_drawing);
    YFlip(false);
    // These two go to the real processor directly, because the viewport group does not send them.
    // Without the guard-band test the clipper could be off, and DrawAndReadUnits would then leave
    // the clip vectors empty.
    m_own->SetVertexPositionSpace(GHAL3D::VERTEXSTATE_POSITION_SPACE(0));
    m_own->SetClipGuardBandTestEnable(true);
    SUnits units;
    ASSERT_NO_FATAL_FAILURE(DrawAndReadUnits(units));
    // The last two dwords hold the scissor rectangle and are left out. The scales are half the
    // box, 50 and -25, and the offsets its centre, 10 + 50 = 60 and 410 + 25 = 435. Depth works
    // the same way: half the span of 0.25 to 0.75 is 0.25 and its middle is 0.5.
    const std::vector<uint32_t> sf(units.sfViewport.begin(), units.sfViewport.begin() + 6);
    EXPECT_EQ(sf, (std::vector<uint32_t>{tSTD::FloatBits(50.0f), tSTD::FloatBits(-25.0f),
                                         tSTD::FloatBits(0.25f), tSTD::FloatBits(60.0f),
                                         tSTD::FloatBits(435.0f), tSTD::FloatBits(0.5f)}));
    EXPECT_EQ(units.ccViewport,
              (std::vector<uint32_t>{tSTD::FloatBits(0.0f), tSTD::FloatBits(1.0f)}));
    ASSERT_EQ(units.clipViewport.size(), 4u) << "the clipper runs for the guard-band test";
    EXPECT_EQ(gfxtest::Field(units.clip[5], 26, 26), 1u) << "guard-band test";
    // "drawing rectangle: 79000002 <top left> <bottom right> <origin>".
    std::string rectangle;
    for (const std::string& line : units.listing)
    {
        rectangle = line.find("  drawing rectangle: ") != std::string::npos ? line : rectangle;
    }
    ASSERT_FALSE(rectangle.empty());
    const std::string words = rectangle.substr(rectangle.find(": ") + 2);
    const uint32_t topLeft = static_cast<uint32_t>(std::stoul(words.substr(9, 8), nullptr, 16));
    const uint32_t bottomRight =
        static_cast<uint32_t>(std::stoul(words.substr(18, 8), nullptr, 16));
    // Half the rectangle's width, with x in the low 16 bits of each corner and y in the high 16.
    // For a difference of 640, w is 320 and the x extents are (-7674 - 320) / 320 = -24.98125 and
    // (8698 - 320) / 320 = 26.18125.
    const float w = float(int(bottomRight & 0xFFFF) - int(topLeft & 0xFFFF)) / 2.0f;
    const float hh = float(int(bottomRight >> 16) - int(topLeft >> 16)) / 2.0f;
    // Both halves are divisors below, so an empty rectangle is reported here and not as a mismatch
    // of infinities.
    ASSERT_NE(w, 0.0f) << rectangle;
    ASSERT_NE(hh, 0.0f) << rectangle;
    EXPECT_EQ(units.clipViewport, (std::vector<uint32_t>{tSTD::FloatBits((-7674.0f - w) / w),
                                                         tSTD::FloatBits((8698.0f - w) / w),
                                                         tSTD::FloatBits((-7674.0f - hh) / hh),
                                                         tSTD::FloatBits((8698.0f - hh) / hh)}))
        << rectangle;
}

// The scissor group after a draw: the box {5 6 10 4} on a 100 x 100 window, not turned over,
// is the rectangle x 5 to 14, y 6 to 9 of strips-and-fans viewport 0 (x min and y min in dword
// 6, x max and y max in dword 7), and the record's scissor enable (dword 6 bit 17) is set.
TEST_P(StateGroupTest, TheScissorReachesTheGPU)
{
    GLDHostStateRec& h = m_hostState;
    m_drawing->window.width = 100;
    m_drawing->window.height = 100;
    YFlip(false);
    // With the viewport clip off, the rectangle depends on the scissor box and the window alone.
    // The field goes to 1 only after the group has sent its rectangle.
    m_drawing->hw.dispatch.clipConfiguration = 0;
    h.scissorEnable = 1;
    const int32_t box[4] = {5, 6, 10, 4};
    std::memcpy(h.scissorBox, box, sizeof(box));
    g575UpdateScissor(m_drawing);
    m_drawing->hw.dispatch.clipConfiguration = 1;
    SUnits units;
    ASSERT_NO_FATAL_FAILURE(DrawAndReadUnits(units));
    // Each dword packs y in the high half and x in the low half. The maxima are inclusive: 5 + 10
    // - 1 = 14 and 6 + 4 - 1 = 9.
    EXPECT_EQ(units.sfViewport[6], (6u << 16) | 5u);
    EXPECT_EQ(units.sfViewport[7], (9u << 16) | 14u);
    EXPECT_EQ(gfxtest::Field(units.sf[6], 17, 17), 1u);
}

// The blend factors after a draw, in the colour-calculator record: reverse subtract of the
// constant colour and the destination colour (codes 2, 7 and 5); the alpha side of its own,
// GL_MIN with the factors forced to one (3, 1, 1).
TEST_P(StateGroupTest, TheBlendFactorsReachTheGPU)
{
    GLDHostStateRec& h = m_hostState;
    h.blendEnable = 1;
    // A logic op would turn the blend enable off, so it is cleared explicitly here.
    h.logicOpEnable = 0;
    h.blendEquationRGB = 0x800B;
    h.blendSourceRGB = 0x8001;
    h.blendDestinationRGB = 0x0306;
    h.blendEquationAlpha = 0x8007;
    h.blendSourceAlpha = 0x8001;
    h.blendDestinationAlpha = 0x0306;
    g575UpdateBlending(m_drawing);
    SUnits units;
    ASSERT_NO_FATAL_FAILURE(DrawAndReadUnits(units));
    using gfxtest::Field;
    const std::vector<uint32_t>& cc = units.cc;
    EXPECT_EQ(Field(cc[3], 12, 12), 1u) << "blending";
    EXPECT_EQ(Field(cc[3], 13, 13), 1u) << "independent alpha";
    EXPECT_EQ(Field(cc[6], 31, 29), 2u) << "function";
    // The record has its own numbering for factors. The constant colour is 11 in the setter call
    // but 7 here, and the destination colour is 8 there and 5 here, so the values of the
    // enumeration tests cannot be reused. The functions and the factor one have the same number in
    // both.
    EXPECT_EQ(Field(cc[6], 28, 24), 7u) << "source";
    EXPECT_EQ(Field(cc[6], 23, 19), 5u) << "destination";
    EXPECT_EQ(Field(cc[5], 14, 12), 3u) << "alpha function";
    EXPECT_EQ(Field(cc[5], 11, 7), 1u) << "alpha source";
    EXPECT_EQ(Field(cc[5], 6, 2), 1u) << "alpha destination";
}
} // namespace
