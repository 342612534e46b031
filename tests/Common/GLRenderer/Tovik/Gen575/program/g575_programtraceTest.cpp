// g575_programtraceTest.cpp: the shader-id trace: ids remembered once per buffer, at most 24,
// and the events that report them (pairs, all ones where there is no id, 32-bit values
// zero-extended).
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_commandbuffer.h"
#include "Platform/Kernel/KernelControl.h"
#include "support/ProgramLoadFixture.h"

namespace
{
using gfxtest::ProgramLoadTest;
constexpr uint64_t kNone = 0xFFFFFFFFu;

struct Event
{
    uint64_t first, second;
    bool operator==(const Event& o) const { return first == o.first && second == o.second; }
};
std::ostream& operator<<(std::ostream& os, const Event& e)
{
    return os << std::hex << "(" << e.first << ", " << e.second << ")";
}

TEST_F(ProgramLoadTest, ShaderIdsAreSentInPairsOnceEach)
{
    // Ids with the top bit set show that nothing is sign-extended.
    const auto id = [](uint32_t i) { return 0x80000000u + i; };
    const struct
    {
        uint32_t added; // distinct ids added (each added twice)
        std::vector<Event> events;
    } cases[] = {
        {0, {{kNone, kNone}}},
        {1, {{id(0), kNone}}},
        {2, {{id(0), id(1)}}},
        {3, {{id(0), id(1)}, {id(2), kNone}}},
        {24, {}},
        {25, {}},
    };
    m_ctx->hw.traceContextId = 0x90000001u;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.added);
        for (uint32_t i = 0; i < c.added; ++i)
        {
            g575MarloAddShaderId(m_ctx.get(), id(i));
            g575MarloAddShaderId(m_ctx.get(), id(i)); // the same id again: once
        }
        EXPECT_EQ(m_ctx->hw.shaderIdCount, c.added < 24 ? c.added : 24u);
        const size_t before = PlatformKernel::TraceLog().size();
        g575MarloSendShaderIds(m_ctx.get(), 0xF0000002u);
        const std::vector<PlatformKernel::TraceRecord> log = PlatformKernel::TraceLog();
        std::vector<Event> events;
        for (size_t e = before; e < log.size(); ++e)
        {
            EXPECT_EQ(log[e].code, 0x6120010u);
            EXPECT_EQ(log[e].arguments[0], 0x90000001u);
            EXPECT_EQ(log[e].arguments[1], 0xF0000002u);
            events.push_back({log[e].arguments[2], log[e].arguments[3]});
        }
        std::vector<Event> expected = c.events;
        if (c.added >= 24)
        {
            // 24 ids in 12 events; the 25th was dropped.
            for (uint32_t i = 0; i < 24; i += 2)
            {
                expected.push_back({id(i), id(i + 1)});
            }
        }
        EXPECT_EQ(events, expected);
        EXPECT_EQ(m_ctx->hw.shaderIdCount, 0u);
        for (uint32_t entry : m_ctx->hw.shaderIds)
        {
            EXPECT_EQ(entry, kNone) << "every entry holds no id again";
        }
    }
}
} // namespace
