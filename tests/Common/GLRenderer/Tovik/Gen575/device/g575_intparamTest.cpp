// g575_intparamTest.cpp: the integer parameters through the road's entries: what each stores,
// which context method each calls with which scalars (read from the stand-in kernel's log), the
// errors, and every parameter under the kernel-failure walk.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RoadContextFixture.h"
#include "tools/listing/CommandListing.h"

namespace
{
using PlatformKernel::CallRecord;

// One context-method call: its number and scalars.
struct Method
{
    uint32_t number;
    std::vector<uint64_t> scalars;
    bool operator==(const Method& other) const
    {
        return number == other.number && scalars == other.scalars;
    }
};

std::ostream& operator<<(std::ostream& out, const Method& m)
{
    return out << "method " << m.number << " " << ::testing::PrintToString(m.scalars);
}

class IntegerParameterTest : public gfxtest::RoadContextTest
{
protected:
    // The context's method calls since the last look.
    std::vector<Method> Calls()
    {
        std::vector<Method> calls;
        for (const CallRecord& record : PlatformKernel::Log())
        {
            if (record.operation == PlatformKernel::Operation::Call &&
                record.connection == m_ctx->connection &&
                record.number != kGfxContextMethodNextCommandBuffer)
            {
                calls.push_back(Method{record.number, record.inScalars});
            }
        }
        PlatformKernel::ClearLog();
        return calls;
    }

    int32_t Set(uint32_t parameter, std::vector<uint32_t> values)
    {
        values.resize(4, 0);
        return m_gld.gldSetInteger(m_ctx, parameter, values.data());
    }

    std::vector<uint32_t> Get(uint32_t parameter, int32_t expected = 0)
    {
        std::vector<uint32_t> values(4, 0xEEEEEEEE);
        EXPECT_EQ(m_gld.gldGetInteger(m_ctx, parameter, values.data()), expected) << parameter;
        return values;
    }

    // A texture object bound at unit and target slot, with or without a driver record.
    void BindTexture(uint32_t unit, uint32_t slot, bool driverRecord)
    {
        m_texture.driverRecord =
            driverRecord ? reinterpret_cast<GLDTextureRec*>(&m_record) : nullptr;
        m_hostState.textures[unit * kGLDTextureTargets + slot] = &m_texture;
    }

    GLDHostTextureObjectRec m_texture = {};
    uint64_t m_record[8] = {};
};

GFXTEST_INSTANTIATE_ROADS(IntegerParameterTest);

TEST_P(IntegerParameterTest, TheRectangleAndItsEnable)
{
    // Stored while disabled, sent only while enabled; the same enable again sends nothing.
    EXPECT_EQ(Set(200, {static_cast<uint32_t>(-5), 20, 30, 40}), 0) << "a negative x is accepted";
    EXPECT_EQ(Calls(), std::vector<Method>{});
    EXPECT_EQ(Get(200), (std::vector<uint32_t>{static_cast<uint32_t>(-5), 20, 30, 40}));
    EXPECT_EQ(Set(201, {1}), 0);
    const uint64_t minus5 = static_cast<uint64_t>(int64_t{-5});
    EXPECT_EQ(Calls(), (std::vector<Method>{{1, {minus5, 20, 30, 40}}}));
    EXPECT_EQ(Set(201, {7}), 0);
    EXPECT_EQ(Calls(), std::vector<Method>{}) << "the enable it already has";
    EXPECT_EQ(Get(201)[0], 1u);
    EXPECT_EQ(Set(200, {1, 2, 3, 4}), 0);
    EXPECT_EQ(Calls(), (std::vector<Method>{{1, {1, 2, 3, 4}}}));
    EXPECT_EQ(Set(200, {1, 2, 3, static_cast<uint32_t>(-1)}), kGLDErrorBadValue);
    EXPECT_EQ(Set(200, {1, 2, static_cast<uint32_t>(-1), 3}), kGLDErrorBadValue);
    EXPECT_EQ(Calls(), std::vector<Method>{});
    EXPECT_EQ(Get(200), (std::vector<uint32_t>{1, 2, 3, 4})) << "a refused rectangle is not kept";
    EXPECT_EQ(Set(201, {0}), 0);
    EXPECT_EQ(Calls(), (std::vector<Method>{{1, {0, 0, 0, 0}}}));
}

TEST_P(IntegerParameterTest, KeptValuesAndTheMethodsTheyCall)
{
    EXPECT_EQ(Get(203)[0], 1u) << "its creation value";
    EXPECT_EQ(Set(222, {5}), 0);
    EXPECT_EQ(Set(203, {9}), 0);
    EXPECT_EQ(Calls(), (std::vector<Method>{{2, {5, 1}}, {2, {5, 9}}}));
    EXPECT_EQ(Get(222)[0], 5u);
    EXPECT_EQ(Get(203)[0], 9u);

    EXPECT_EQ(Set(306, {4}), 0);
    EXPECT_EQ(Get(306)[0], 1u);
    EXPECT_EQ(Set(500, {77}), 0);
    EXPECT_EQ(Set(984, {3}), 0);
    EXPECT_EQ(Set(236, {3}), 0);
    EXPECT_EQ(Calls(), (std::vector<Method>{{10, {1}}, {8, {77}}, {15, {0}}}));

    EXPECT_EQ(Set(298, {4, 5, 6}), 0);
    EXPECT_EQ(m_ctx->parameter298Set, 1u);
    EXPECT_EQ(m_ctx->parameter298[2], 6u);
    EXPECT_EQ(Set(701, {1}), 0);
    EXPECT_EQ(m_ctx->parameter701, 1u);
    EXPECT_EQ(Calls(), std::vector<Method>{});

    // 8086: the stereo mode bit and configuration byte 46 follow the first value.
    EXPECT_EQ(Set(8086, {1, 2}), 0);
    EXPECT_NE(m_ctx->modeBits & 0x10u, 0u);
    EXPECT_EQ(m_config.bytes[46], 1u);
    EXPECT_EQ(Set(8086, {0, 3}), 0);
    EXPECT_EQ(m_ctx->modeBits & 0x10u, 0u);
    EXPECT_EQ(m_config.bytes[46], 0u);
    EXPECT_EQ(Calls(), (std::vector<Method>{{14, {1, 2}}, {14, {0, 3}}}));

    // The host's fallback requests: 0 asks, anything else withdraws; reading says 1 when clear.
    EXPECT_EQ(Get(666)[0], 1u);
    EXPECT_EQ(Set(666, {0}), 0);
    EXPECT_EQ(Set(667, {0}), 0);
    EXPECT_EQ(m_ctx->fallbackRequest, 0x100020u);
    EXPECT_EQ(Get(666)[0], 0u);
    EXPECT_EQ(Set(666, {1}), 0);
    EXPECT_EQ(m_ctx->fallbackRequest, 0x100000u);
    EXPECT_EQ(Get(667)[0], 0u);
    EXPECT_EQ(Calls(), std::vector<Method>{});
}

// Parameter 300 writes one flush command.
TEST_P(IntegerParameterTest, ParameterThreeHundredWritesAFlush)
{
    PlatformKernel::ClearSubmittedBuffers();
    EXPECT_EQ(Set(300, {}), 0);
    EXPECT_EQ(m_gld.gldFlush(m_ctx), 0);
    const std::vector<std::string> listing =
        gfxlisting::ListBuffers(PlatformKernel::SubmittedBuffers());
    ASSERT_GE(listing.size(), 2u);
    EXPECT_EQ(listing[1], "  0x0040  flush: 02000002");
}

// Parameter 668 names a bound texture by its slot (unit x 7 + target slot), a plain value.
TEST_P(IntegerParameterTest, TheTextureParameterPassesTheSlotNotAnAddress)
{
    EXPECT_EQ(Set(668, {15, 3553}), 0) << "no texture bound: nothing to say";
    BindTexture(15, 3, false);
    EXPECT_EQ(Set(668, {15, 3553}), 0) << "a texture object without a driver record";
    EXPECT_EQ(Calls(), std::vector<Method>{});
    const struct
    {
        uint32_t target;
        uint32_t slot;
    } targets[] = {{34067, 0}, {32879, 1}, {34037, 2}, {3553, 3},
                   {3552, 4},  {35866, 5}, {35864, 6}};
    for (const auto& t : targets)
    {
        BindTexture(2, t.slot, true);
        EXPECT_EQ(Set(668, {2, t.target}), 0) << t.target;
        EXPECT_EQ(Calls(), (std::vector<Method>{{9, {2 * 7 + t.slot}}})) << t.target;
    }
    EXPECT_EQ(Set(668, {16, 3553}), kGLDErrorBadValue);
    EXPECT_EQ(Set(668, {2, 0x0DE1 + 1}), kGLDErrorUnsupported);
    EXPECT_EQ(Calls(), std::vector<Method>{});
}

TEST_P(IntegerParameterTest, SurfaceFormatsOfParameterFiveHundredTwo)
{
    const struct
    {
        uint32_t code;
        int32_t result;
        uint32_t format;
        uint32_t type;
    } cases[] = {
        {3, 0, 0x1908, 0x8366},
        {4, 0, 0x1908, 0x8367},
        {6, 0, 34233, 34235},
        {9, 0, 34233, 34235},
        {10, 0, 0x80E1, 0x8367},
        {11, 0, 0x1908, 0x1403},
        {12, 0, 0x1908, 0x140B},
        {13, 0, 0x1908, 0x1406},
        {5, kGLDErrorSurfaceFormat, 0, 0},
        {0x7F, kGLDErrorSurfaceFormat, 0, 0},
    };
    uint32_t surface = 40;
    for (const auto& c : cases)
    {
        PlatformKernel::SurfaceWords words;
        words.words[0] = 0x100 | c.code;
        words.words[1] = 640;
        words.words[2] = 480;
        ASSERT_TRUE(PlatformKernel::AddSurface(kServiceBase, ++surface, words));
        std::vector<uint32_t> values(4, 0);
        values[0] = surface;
        ASSERT_EQ(m_gld.gldGetInteger(m_ctx, 502, values.data()), c.result) << c.code;
        if (c.result == 0)
        {
            EXPECT_EQ(values, (std::vector<uint32_t>{c.format, c.type, 640, 480})) << c.code;
        }
    }
    std::vector<uint32_t> values = {999, 0, 0, 0};
    EXPECT_EQ(m_gld.gldGetInteger(m_ctx, 502, values.data()), kGLDErrorSurfaceFormat)
        << "an unknown surface";
}

TEST_P(IntegerParameterTest, UnsupportedAndMissingValues)
{
    for (uint32_t parameter : {236u, 298u, 300u, 500u, 668u, 701u, 984u, 8086u, 12345u})
    {
        Get(parameter, kGLDErrorUnsupported);
    }
    EXPECT_EQ(Get(501), std::vector<uint32_t>(4, 0xEEEEEEEE)) << "0 and nothing written";
    for (uint32_t parameter : {501u, 502u, 12345u})
    {
        EXPECT_EQ(Set(parameter, {1}), kGLDErrorUnsupported) << parameter;
    }
    EXPECT_EQ(Set(306, {}), 0) << "306 is known to both";
    EXPECT_EQ(glrSetPrivateInteger(m_ctx, 306, nullptr), 0);
    EXPECT_EQ(glrSetPrivateInteger(m_ctx, 307, nullptr), kGLDErrorUnsupported);
    EXPECT_EQ(glrGetPrivateInteger(), kGLDErrorUnsupported);
    uint32_t value = 0;
    EXPECT_EQ(m_gld.gldSetInteger(m_ctx, 200, nullptr), kGLDErrorMissingRecord);
    EXPECT_EQ(m_gld.gldGetInteger(m_ctx, 200, nullptr), kGLDErrorMissingRecord);
    EXPECT_EQ(m_gld.gldSetInteger(nullptr, 200, &value), kGLDErrorMissingRecord);
    EXPECT_EQ(m_gld.gldGetInteger(nullptr, 200, &value), kGLDErrorMissingRecord);
}

// Every parameter with each kernel call it makes failing: the checked methods give their
// errors (500: 10009, 984: 10016, 8086: 10002, 502: 10018), the others still succeed, and
// nothing is left behind.
TEST_P(IntegerParameterTest, EveryParameterUnderTheKernelFailureWalk)
{
    BindTexture(1, 3, true);
    PlatformKernel::SurfaceWords words;
    words.words[0] = 4;
    ASSERT_TRUE(PlatformKernel::AddSurface(kServiceBase, 7, words));
    const struct
    {
        uint32_t parameter;
        bool set;
        std::vector<uint32_t> values;
        int32_t refused;
    } cases[] = {
        {200, true, {1, 2, 3, 4}, 0},
        {201, true, {1}, 0},
        {201, true, {0}, 0},
        {203, true, {2}, 0},
        {222, true, {3}, 0},
        {300, true, {}, 0},
        {306, true, {1}, 0},
        {500, true, {1}, kGLDErrorParameter500},
        {668, true, {1, 3553}, 0},
        {984, true, {0}, kGLDErrorNoMemory},
        {8086, true, {1, 1}, kGLDErrorBadPixelFormat},
        {502, false, {7, 0, 0, 0}, kGLDErrorSurfaceFormat},
    };
    for (const auto& c : cases)
    {
        const size_t failed = gfxtest::ForEachKernelFailure(
            [&](gfxtest::KernelFailurePoint& p)
            {
                std::vector<uint32_t> values = c.values;
                values.resize(4, 0);
                // The rectangle is sent while enabled, the enable when it changes.
                m_ctx->rectangleEnable =
                    c.parameter == 200 || (c.parameter == 201 && values[0] == 0) ? 1 : 0;
                p.Arm();
                const int32_t result = c.set
                                           ? m_gld.gldSetInteger(m_ctx, c.parameter, values.data())
                                           : m_gld.gldGetInteger(m_ctx, c.parameter, values.data());
                const bool fired = p.Disarm();
                EXPECT_EQ(result, fired ? c.refused : 0)
                    << c.parameter << " with " << p.Description();
            });
        EXPECT_GE(failed, c.parameter == 300 ? 0u : 1u) << c.parameter;
    }
}
} // namespace
