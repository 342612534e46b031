// Tests of pipeline binding on the Gen4 state processors: the rows that choose the indirect
// state to fetch again (one case that fires each rule and one that does not), the scissors
// taken from viewports, and what a failing or succeeding fetch leaves in the flags and the
// last-sent image.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4IndirectDirtyRules.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "support/Gen4BindPipelineFixture.h"
#include "support/StateProcessorFixture.h"

using namespace GHAL3D;
using gfxtest::Ref;

namespace
{
constexpr uint64_t F(unsigned int byte, unsigned int mask)
{
    return Gen4FlagBits(byte, mask);
}

// A Gen4 API flag no row reads: it passes the first rule and fires nothing else.
constexpr uint64_t kQuiet = F(7, 0x80);

struct RuleCase
{
    unsigned int rule;
    const char* what;
    uint8_t now[GEN4_UNIT_ENABLE_COUNT];  // unit enables of the current context
    uint8_t sent[GEN4_UNIT_ENABLE_COUNT]; // and of the last-sent image
    uint64_t g, a, i;                     // the change that fires the rule
    uint64_t expected;                    // bits it must set
};

// Unit enables in the order VSK, VS, GS, CLIP, SF, WM, CS, PP.
const RuleCase kRuleCases[] = {
    {2, "a new vertex shader repartitions the URB", {}, {}, F(0, 0x02), 0, 0, F(0, 0x10)},
    {3, "a colour-calculator viewport", {}, {}, 0, 0, uint64_t(1) << 48, F(6, 0x01)},
    {4, "the windower starts", {0, 0, 0, 0, 0, 1}, {}, 0, kQuiet, 0, F(7, 0x08) | F(5, 0x40)},
    {5, "the depth test function", {}, {}, 0, F(3, 0x10), 0, F(5, 0x10)},
    {6,
     "point sprites with SF running",
     {0, 0, 0, 0, 1},
     {0, 0, 0, 0, 1},
     0,
     F(5, 0x03),
     0,
     F(5, 0x04)},
    {7, "the strips-and-fans record", {}, {}, 0, 0, F(0, 0x08), F(5, 0x02)},
    {8, "clip tests with CLIP running", {0, 0, 0, 1}, {0, 0, 0, 1}, 0, F(6, 0x0C), 0, F(4, 0x80)},
    {9,
     "stream-output buffers with GS running",
     {0, 0, 1},
     {0, 0, 1},
     F(1, 0x08),
     0,
     0,
     F(7, 0x01)},
    {10, "the default depth override with VSK", {1}, {1}, 0, F(0, 0x80), 0, F(4, 0x02)},
    {11, "the vertex-shader record", {}, {}, 0, 0, F(0, 0x01), F(4, 0x01)},
    {12, "a shader change may raise the system routine", {}, {}, F(0, 0x40), 0, 0, F(6, 0x40)},
    {13,
     "the stencil test",
     {},
     {},
     0,
     F(6, 0x10),
     0,
     F(4, 0x40) | F(5, 0x02) | F(5, 0x10) | F(5, 0x80)},
    {14,
     "default colours with CS and SF",
     {0, 0, 0, 0, 1, 0, 1},
     {0, 0, 0, 0, 1, 0, 1},
     0,
     F(0, 0x60),
     0,
     F(6, 0x10)},
};

class Gen4BindPipeline : public gfxtest::Gen4BindPipelineFixture
{
protected:
    // Clears every dirty group and sets the enables and the change of a case.
    void Prepare(const uint8_t (&now)[GEN4_UNIT_ENABLE_COUNT],
                 const uint8_t (&sent)[GEN4_UNIT_ENABLE_COUNT], uint64_t g, uint64_t a, uint64_t i)
    {
        std::memcpy(c->Gen4.UnitEnables, now, sizeof(now));
        std::memcpy(l->Gen4.UnitEnables, sent, sizeof(sent));
        c->Public.SetApiDirtyFlags(g);
        c->Gen4.Gen4DirtyFlags = a;
        c->SetIndirectStateDirtyFlags(i);
        c->Gen4.BindPipelineDirtyFlags = 0;
    }
};

TEST_F(Gen4BindPipeline, NothingChangedSetsNoIndirectFlag)
{
    const uint8_t none[GEN4_UNIT_ENABLE_COUNT] = {};
    Prepare(none, none, 0, 0, 0);
    sp->SetBindPipelineIndirectStateDirtyFlags();
    EXPECT_EQ(B(), 0u);
    Prepare(none, none, 0, kQuiet, 0);
    sp->SetBindPipelineIndirectStateDirtyFlags();
    EXPECT_EQ(B(), 0u) << "a change no row reads";
}

TEST_F(Gen4BindPipeline, EachRuleFiresOnItsChangeAndNotOnAnother)
{
    bool covered[15] = {};
    for (const RuleCase& k : kRuleCases)
    {
        covered[k.rule] = true;
        Prepare(k.now, k.sent, k.g, k.a, k.i);
        sp->SetBindPipelineIndirectStateDirtyFlags();
        EXPECT_EQ(B() & k.expected, k.expected) << "rule " << k.rule << ": " << k.what;
        // The same enables without a change: the enables of the last-sent image follow the
        // current ones so that no unit has started or stopped.
        uint8_t steady[GEN4_UNIT_ENABLE_COUNT];
        std::memcpy(steady, k.now, sizeof(steady));
        Prepare(k.now, steady, 0, kQuiet, 0);
        sp->SetBindPipelineIndirectStateDirtyFlags();
        EXPECT_EQ(B() & k.expected, 0u) << "rule " << k.rule << " without its change";
    }
    for (unsigned int rule = 2; rule <= 14; ++rule)
    {
        EXPECT_TRUE(covered[rule]) << "rule " << rule;
    }
    // Every row belongs to a rule 1 to 14, in order.
    unsigned int previous = 1;
    for (unsigned int r = 0; r < g_cGen4IndirectDirtyRuleCount; ++r)
    {
        EXPECT_GE(g_cGen4IndirectDirtyRules[r].Rule, previous);
        previous = g_cGen4IndirectDirtyRules[r].Rule;
    }
    EXPECT_EQ(previous, 14u);
}

TEST_F(Gen4BindPipeline, ANewPixelShaderWithTheWindowerRunningRebuildsItsState)
{
    const uint8_t wm[GEN4_UNIT_ENABLE_COUNT] = {0, 0, 0, 0, 0, 1};
    Prepare(wm, wm, F(0, 0x20), 0, 0);
    sp->SetBindPipelineIndirectStateDirtyFlags();
    const uint64_t expected =
        F(5, 0x40) | F(7, 0x08) | F(6, 0x01) | F(5, 0x80) | F(5, 0x10) | F(4, 0x01);
    EXPECT_EQ(B() & expected, expected);
}

// Rules 2 and 14 read the windower's unit enable, whatever is bound: the enable is what the
// rows hold against the last-sent image. A new pixel shader (G 0:0x20) or new pixel constants
// (A 4:0x08) reach the pixel constants (B 6:0x20) exactly when the windower runs.
TEST_F(Gen4BindPipeline, PixelConstantsFollowTheWindowerEnableNotTheBoundShader)
{
    // Unit enables in the order VSK, VS, GS, CLIP, SF, WM, CS, PP; CS holds in both.
    const uint8_t on[GEN4_UNIT_ENABLE_COUNT] = {0, 0, 0, 0, 0, 1, 1};
    const uint8_t off[GEN4_UNIT_ENABLE_COUNT] = {0, 0, 0, 0, 0, 0, 1};
    struct Case
    {
        const char* what;
        const uint8_t* now;
        const uint8_t* sent;
        uint64_t g, a;
    };
    // With the windower starting, rule 4 asks for the constants only for a bound shader that
    // reads them: the bit comes from rule 2 alone.
    const Case rule2 = {"rule 2", on, off, F(0, 0x20), 0};
    const Case rule14 = {"rule 14", on, on, 0, F(4, 0x08)};
    const auto run = [&](const Case& k, bool windower)
    {
        SCOPED_TRACE(k.what);
        std::memcpy(c->Gen4.UnitEnables, windower ? k.now : off, GEN4_UNIT_ENABLE_COUNT);
        std::memcpy(l->Gen4.UnitEnables, windower ? k.sent : off, GEN4_UNIT_ENABLE_COUNT);
        c->Public.SetApiDirtyFlags(k.g);
        c->Gen4.Gen4DirtyFlags = k.a;
        c->SetIndirectStateDirtyFlags(0);
        c->Gen4.BindPipelineDirtyFlags = 0;
        sp->SetBindPipelineIndirectStateDirtyFlags();
        return (B() & F(6, 0x20)) != 0;
    };
    // No pixel shader bound, the windower enabled.
    EXPECT_TRUE(run(rule2, true));
    EXPECT_TRUE(run(rule14, true));
    // A pixel shader bound, the windower not enabled.
    Ref<CPixelShader> shader = gfxtest::MakeShader<CPixelShader>();
    ASSERT_EQ(shader->Initialize(), RETVAL_SUCCESS);
    ASSERT_EQ(shader->PostCompile(), RETVAL_SUCCESS);
    const unsigned int handle = sp->CreatePixelShader(shader.get());
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(sp->SetPixelShader(handle));
    EXPECT_FALSE(run(rule2, false));
    EXPECT_FALSE(run(rule14, false));
}

TEST_F(Gen4BindPipeline, AFailingFetchKeepsTheFlagsAndTheLastSentImage)
{
    c->Gen4.DepthTestEnable = 1;
    h.Cache().pipelineStatePointersResult = 0x10;
    std::vector<uint8_t> before(sizeof(*l));
    std::memcpy(before.data(), l, sizeof(*l));
    const RETVAL failed = sp->BindPipeline();
    EXPECT_EQ(failed, 0x10u);
    EXPECT_EQ(B() & 0xFFFFFFFF00000000ull,
              g_cInitGen4BindPipelineDirtyFlags & 0xFFFFFFFF00000000ull)
        << "bytes 4 to 7 kept for the retry";
    EXPECT_EQ(std::memcmp(before.data(), l, sizeof(*l)), 0) << "last-sent image untouched";

    h.Cache().pipelineStatePointersResult = RETVAL_SUCCESS;
    h.Cache().pipelineCalls.clear();
    EXPECT_EQ(sp->BindPipeline(), RETVAL_SUCCESS);
    EXPECT_EQ(B(), 0u);
    EXPECT_EQ(c->GetIndirectStateDirtyFlags(), 0u);
    EXPECT_EQ(c->Public.GetApiDirtyFlags(), 0u);
    // Byte-packed fields are copied out before a check: the check takes a reference,
    // which would be misaligned.
    const uint64_t dirty = c->Gen4.Gen4DirtyFlags;
    EXPECT_EQ(dirty, 0u);
    for (unsigned int u = 0; u < GEN4_UNIT_ENABLE_COUNT; ++u)
    {
        if (u != GEN4_UNIT_ENABLE_VS_BOUND)
        {
            EXPECT_EQ(l->Gen4.UnitEnables[u], c->Gen4.UnitEnables[u]) << "enable " << u;
        }
    }
    EXPECT_EQ(std::memcmp(&l->Hardware.StripsFansUnit, &c->Hardware.StripsFansUnit,
                          sizeof(c->Hardware.StripsFansUnit)),
              0);
    ASSERT_FALSE(h.Cache().pipelineCalls.empty());
    EXPECT_NE(std::find_if(h.Cache().pipelineCalls.begin(), h.Cache().pipelineCalls.end(),
                           [](const char* call)
                           { return std::strcmp(call, "GetPipelineStatePointers") == 0; }),
              h.Cache().pipelineCalls.end())
        << "the retry fetches the pointers again";
    EXPECT_STREQ(h.Cache().pipelineCalls.back(), "SetIndirectStateActive");
}

TEST_F(Gen4BindPipeline, ScissorsFromViewportsAreHeldToSixteenBits)
{
    c->Gen4.DepthTestEnable = 1; // pixel work
    c->Gen4.ScissorRectangleEnable = 0;
    SViewport vp{};
    vp.x = -20;
    vp.y = 70000;
    vp.width = 100;
    vp.height = 10;
    std::memcpy(&c->Gen4.Viewports[0], &vp, sizeof(vp));
    sp->BindPipeline();
    const uint32_t* dw = c->Hardware.StripsFansViewport[0].DW;
    EXPECT_EQ(dw[6] & 0xFFFF, 0u) << "x min clamped to 0";
    EXPECT_EQ(dw[6] >> 16, 0xFFFFu) << "y min clamped to 65535";
    EXPECT_EQ(dw[7] & 0xFFFF, 79u) << "x max = -20 + 100 - 1";
    EXPECT_EQ(dw[7] >> 16, 0xFFFFu);
}

TEST_F(Gen4BindPipeline, WithoutPixelWorkNothingIsDrawn)
{
    sp->BindPipeline();
    for (unsigned int v = 0; v < kGen4ViewportCount; ++v)
    {
        EXPECT_EQ(c->Hardware.StripsFansViewport[v].DW[6], 1u | 1u << 16) << v;
        EXPECT_EQ(c->Hardware.StripsFansViewport[v].DW[7], 0u) << v;
    }
    EXPECT_EQ(c->Gen4.UnitEnables[GEN4_UNIT_ENABLE_SF_NEEDED], 0u);
    EXPECT_EQ(c->Gen4.UnitEnables[GEN4_UNIT_ENABLE_CLIP_NEEDED], 0u);
    EXPECT_EQ(c->Gen4.UnitEnables[GEN4_UNIT_ENABLE_PIXEL_PIPE_NEEDED], 0u);
}
} // namespace
