// Tests that no clear, resolve or copy of the family-7 clear processor changes the caller's
// software state context, on success and on failure: the processor runs on the family-7 state
// processor itself (its setters, its software state contexts), whose pipeline binding and state
// writing the test stands in for (with scripted binding results) and whose HiZ and
// separate-stencil records the test makes. Around every operation the caller's context is
// compared field by field, and it must be current again.
//
// Its dirty flags may gain bits (a context made current again has its whole state sent again).
// The one change a clear may leave is deliberate: after a successful depth clear the fast clear
// is off in the caller's context and the depth buffer's clear value is the cleared depth (the
// clear-parameter and depth-clear register images, the windower's switches).
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/gen4/state/clear/CGen5_75ClearProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"
#include "support/ClearProcessorDoubles.h"
#include "support/Gen4ContextFields.h"

using namespace GHAL3D;
using gfxtest::ClearContext;
using gfxtest::HiZStencilTable;
using Lines = std::vector<std::string>;

namespace
{
// What the state processor of the test answers, for the context of the running case.
struct SScript
{
    std::deque<RETVAL> binds;
    std::map<unsigned int, CPrivate2DResource*> hiz;
    std::map<unsigned int, CPrivate2DResource*> stencil;
};
SScript* g_pScript = nullptr;

CPrivate2DResource* Find(const std::map<unsigned int, CPrivate2DResource*>& records,
                         unsigned int handle)
{
    const auto found = records.find(handle);
    return found != records.end() ? found->second : nullptr;
}

// The family-7 state processor with pipeline binding answered from the script and a state of
// one no-operation word, and the records the test made.
class CallerStateProcessor : public CGen5_75StateProcessor
{
public:
    explicit CallerStateProcessor(CContext* context) : CGen5_75StateProcessor(context) {}

    RETVAL BindPipeline() override
    {
        if (g_pScript->binds.empty())
        {
            return RETVAL_SUCCESS;
        }
        const RETVAL result = g_pScript->binds.front();
        g_pScript->binds.pop_front();
        return result;
    }
    RETVAL ValidateState() override { return RETVAL_SUCCESS; }
    unsigned int GetSendStateSize() const override { return 4; }
    unsigned int GetSyncStateSize() const override { return 4; }
    RETVAL SendState(unsigned char*& p) override { return Write(p); }
    RETVAL SyncState(unsigned char*& p) override { return Write(p); }
    CPrivate2DResource* GetHiZBufferResource(unsigned int handle) const override
    {
        return Find(g_pScript->hiz, handle);
    }
    CPrivate2DResource* GetSeparateStencilBufferResource(unsigned int handle) const override
    {
        return Find(g_pScript->stencil, handle);
    }

    const SGen4StateProcessorContext* Current() const { return CurrentSWStateContext(); }

private:
    RETVAL Write(unsigned char*& p)
    {
        std::memset(p, 0, 4);
        p += 4;
        return RETVAL_SUCCESS;
    }
};

// The fields a successful depth clear may leave changed in the caller's context.
const std::vector<std::string> kDepthClearFields = {
    "Gen4.PipelinedDepthCacheFlushEnable", "Hardware.LoadRegisterImmediate", "Hardware.ClearParams",
    "Hardware.WindowerUnit"};

class CallerContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_pScript = &m_script;
        m_ctx.Table().stateProcessor =
            gfxtest::EveryFamilyRow<CallerStateProcessor, CPrivateStateProcessor, CContext>(
                "CallerStateProcessor");
        m_ctx.UseClearProcessor<CGen5_75ClearProcessor>("CGen5_75ClearProcessor");
        ASSERT_EQ(m_ctx.Create(7), RETVAL_SUCCESS);
        m_depth = m_ctx.MakeView(DepthView());
        ASSERT_NE(m_depth, 0u);
    }
    void TearDown() override
    {
        m_ctx.Destroy();
        for (CPrivate2DResource*& record : m_records)
        {
            CPrivate2DResource::Delete(record);
        }
        g_pScript = nullptr;
    }
    static ClearContext::SView DepthView()
    {
        ClearContext::SView view;
        view.format = 37;
        view.width = 64;
        view.height = 32;
        return view;
    }
    CGen5_75ClearProcessor* Clear() const
    {
        return static_cast<CGen5_75ClearProcessor*>(m_ctx.Clear());
    }
    const CallerStateProcessor* StateProcessor() const
    {
        return static_cast<const CallerStateProcessor*>(m_ctx.Context()->StateProcessor());
    }
    CPrivate2DResource* Record(unsigned int handle, PRIVATE_2D_RESOURCE_TYPE type)
    {
        CPrivate2DResource* record = nullptr;
        m_ctx.hal.ghal.SetProvidesSurfaces(true);
        CPrivate2DResource::Create(m_ctx.Context()->ResourceManager(), type, 64, 32, 64, 32, 1, 1,
                                   0, record);
        m_ctx.hal.ghal.SetProvidesSurfaces(false);
        m_records.push_back(record);
        (type == PRIVATE_2D_RESOURCE_TYPE_HIZ ? m_script.hiz : m_script.stencil)[handle] = record;
        return record;
    }
    // Runs the operation and checks the caller's context: current again and, field by field,
    // as it was (but for the fields a successful depth clear may leave).
    void ExpectCallerUnchanged(const std::function<RETVAL()>& operation, RETVAL expected,
                               bool depthClear)
    {
        const SGen4StateProcessorContext* caller = StateProcessor()->Current();
        ASSERT_NE(caller, nullptr);
        const unsigned int handle = m_ctx.Context()->StateProcessor()->GetCurrentSWStateHandle();
        const SGen4StateProcessorContext before = *caller;
        EXPECT_EQ(operation(), expected);
        EXPECT_EQ(StateProcessor()->Current(), caller);
        EXPECT_EQ(m_ctx.Context()->StateProcessor()->GetCurrentSWStateHandle(), handle);
        for (const std::string& field : gfxtest::ChangedFields(before, *caller))
        {
            const bool allowed = gfxtest::DirtyFlagsOnlyGained(field, before, *caller) ||
                                 (depthClear && Succeeded(expected) &&
                                  std::find(kDepthClearFields.begin(), kDepthClearFields.end(),
                                            field) != kDepthClearFields.end());
            EXPECT_TRUE(allowed) << field << " changed in the caller's context";
        }
    }

    SScript m_script;
    ClearContext m_ctx;
    unsigned int m_depth = 0;
    std::vector<CPrivate2DResource*> m_records;
};

// An outcome of an operation: the binding results that lead to it and the operation's result.
struct SCase
{
    const char* name;
    std::deque<RETVAL> binds;
    RETVAL expected;
};
const SCase kOutcomes[] = {{"success", {}, RETVAL_SUCCESS},
                           {"a binding that fails", {8}, RETVAL_OUT_OF_SYSTEM_MEMORY},
                           {"video memory three times", {16, 16, 16}, RETVAL_OUT_OF_VIDEO_MEMORY}};
} // namespace

TEST_F(CallerContextTest, ColourAndDepthClearsWithoutRecords)
{
    const unsigned int colour = m_ctx.MakeView(ClearContext::SView{});
    for (const SCase& c : kOutcomes)
    {
        SCOPED_TRACE(c.name);
        m_script.binds = c.binds;
        ExpectCallerUnchanged(
            [&] {
                return Clear()->ClearRenderTarget(colour, {0, 8, 0, 8}, {1, 0, 0, 1}, true, true,
                                                  true, true);
            },
            c.expected, false);
        m_script.binds = c.binds;
        ExpectCallerUnchanged(
            [&] {
                return Clear()->ClearDepthBuffer(m_depth, {0, 8, 0, 8}, 0.5f, 3, true, true);
            },
            c.expected, true);
        m_script.binds = c.binds;
        ExpectCallerUnchanged([&]
                              { return Clear()->ClearDepthBuffer(m_depth, 1.0f, 0, true, false); },
                              c.expected, true);
    }
    ExpectCallerUnchanged([&] { return Clear()->ClearDepthBuffer(4000, 1.0f, 0, true, false); },
                          RETVAL_UNSUPPORTED, true);
}

TEST_F(CallerContextTest, FastClearsAndResolvesThroughTheRecords)
{
    CPrivate2DResource* hiz = Record(m_depth, PRIVATE_2D_RESOURCE_TYPE_HIZ);
    Record(m_depth, PRIVATE_2D_RESOURCE_TYPE_SEPARATE_STENCIL);
    for (const SCase& c : kOutcomes)
    {
        SCOPED_TRACE(c.name);
        // A fast clear of the whole buffer, then a part of another depth (which resolves the
        // pending clear first), then both resolves.
        m_script.binds = c.binds;
        ExpectCallerUnchanged(
            [&] {
                return Clear()->ClearDepthBuffer(m_depth, {0, 64, 0, 32}, 0.25f, 1, true, true);
            },
            c.expected, true);
        hiz->SetDepthBufferResolveRequired(true);
        m_script.binds = c.binds;
        ExpectCallerUnchanged(
            [&] {
                return Clear()->ClearDepthBuffer(m_depth, {0, 8, 0, 8}, 0.75f, 0, true, false);
            },
            c.expected, true);
        hiz->SetDepthBufferResolveRequired(true);
        hiz->SetHizBufferResolveRequired(true);
        for (const DEPTH_BUFFER_RESOLVE_TYPE type :
             {kDepthBufferResolveDepth, kDepthBufferResolveHiZ})
        {
            m_script.binds = c.binds;
            ExpectCallerUnchanged([&] { return Clear()->DepthBufferResolve(m_depth, type); },
                                  c.expected, false);
        }
    }
}

TEST_F(CallerContextTest, CopiesThroughTheSeparateStencilAndTheGen4Copy)
{
    CSurfaceResource* resource = m_ctx.MakeResource(RESOURCE_TYPE_SURFACE_2D, 64, 32, 2);
    CSurfaceResource* destination = m_ctx.MakeResource(RESOURCE_TYPE_SURFACE_2D, 64, 32, 2);
    CSurface2DState* view = nullptr;
    ASSERT_EQ(CSurface2DState::Create(static_cast<SURFACE_FORMAT>(37), 0, 64, 32, 0, 0, 0, 1, 0, 0,
                                      static_cast<CSurface2DResource*>(resource), view),
              RETVAL_SUCCESS);
    const unsigned int depth = m_ctx.Context()->StateProcessor()->CreateSurfaceState(view);
    CSurface2DState::Delete(view);
    Record(depth, PRIVATE_2D_RESOURCE_TYPE_HIZ)->SetDepthBufferResolveRequired(true);
    CPrivate2DResource* stencil = Record(depth, PRIVATE_2D_RESOURCE_TYPE_SEPARATE_STENCIL);
    HiZStencilTable table({{depth, depth}}, true);
    table.AttachTo(resource);
    for (const SCase& c : kOutcomes)
    {
        SCOPED_TRACE(c.name);
        m_script.binds = c.binds;
        ExpectCallerUnchanged(
            [&] { return Clear()->DepthBufferResolve(depth, kDepthBufferResolveSeparateStencil); },
            c.expected, false);
        m_script.binds = c.binds;
        ExpectCallerUnchanged([&]
                              { return Clear()->DepthStencilCopy(destination, 0, 32, resource); },
                              c.expected, false);
        // Without the table: the Gen4 copy.
        resource->SetHizStencilResourceData(nullptr);
        m_script.binds = c.binds;
        ExpectCallerUnchanged([&]
                              { return Clear()->DepthStencilCopy(destination, 0, 32, resource); },
                              c.expected, false);
        table.AttachTo(resource);
        m_script.binds = c.binds;
        ExpectCallerUnchanged(
            [&] {
                return Clear()->SeparateStencilCopy(destination, 0, 1, 0, 32, stencil, destination);
            },
            c.expected, false);
    }
}
