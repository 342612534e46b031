// Tests of CShaderConstantBufferMap: runs of mapped channels, lookups by swizzle and by
// register channel, and the rejected requests.
#include <gtest/gtest.h>

#include "GHAL3D/shader/CShaderConstantBufferMap.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;

namespace
{
// Each test starts with a new, empty map of its own. The status 1 means success, 2 a refused
// request and 8 a failed allocation.
class CShaderConstantBufferMapTest : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can use m_map without
    // checking it for null.
    void SetUp() override { ASSERT_EQ(CShaderConstantBufferMap::Create(m_map), 1u); }
    void TearDown() override
    {
        // Delete takes the pointer by reference and has to clear it, which the next line checks
        // after every test.
        CShaderConstantBufferMap::Delete(m_map);
        EXPECT_EQ(m_map, nullptr);
    }

    // An unmapped channel is folded into run length 0. The condition is evaluated first, so run is
    // read only after GetMapping has filled it.
    unsigned int RunLength(unsigned int reg, SHADER_CHANNEL c) const
    {
        unsigned int buffer = 0, offset = 0, run = 0;
        SHADER_CHANNEL channel = SHADER_CHANNEL_X;
        SHADER_OPCODE opcode = SHADER_OPCODE_NONE;
        return m_map->GetMapping(reg, c, buffer, offset, channel, run, opcode) ? run : 0;
    }

    CShaderConstantBufferMap* m_map = nullptr;
};
} // namespace

TEST_F(CShaderConstantBufferMapTest, CreateUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CShaderConstantBufferMap* map = nullptr;
            p.Arm();
            const RETVAL result = CShaderConstantBufferMap::Create(map);
            // Disarm tells whether the planned failure fired. If it did, Create must report 8 and
            // leave the pointer null.
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(map, nullptr);
            }
            // This runs in every round: it frees the map of a successful one and accepts the null
            // pointer of a failed one.
            CShaderConstantBufferMap::Delete(map);
        });
    CShaderConstantBufferMap* none = nullptr;
    CShaderConstantBufferMap::Delete(none);
}

TEST_F(CShaderConstantBufferMapTest, WholeVectorRuns)
{
    EXPECT_EQ(m_map->AddMap(1, 6, SHADER_CHANNEL_X, 4, SHADER_CHANNEL_X, 4, SHADER_OPCODE_NONE),
              1u);
    // The run counts from the channel asked for to the end of the mapping, so x sees 4 channels
    // and w only itself.
    EXPECT_EQ(RunLength(4, SHADER_CHANNEL_X), 4u);
    EXPECT_EQ(RunLength(4, SHADER_CHANNEL_Y), 3u);
    EXPECT_EQ(RunLength(4, SHADER_CHANNEL_Z), 2u);
    EXPECT_EQ(RunLength(4, SHADER_CHANNEL_W), 1u);
    unsigned int buffer = 0, offset = 0, run = 0;
    SHADER_CHANNEL channel = SHADER_CHANNEL_X;
    // The opcode starts as MOV so that the NONE expected below can only come from GetMapping.
    SHADER_OPCODE opcode = SHADER_OPCODE_MOV;
    ASSERT_TRUE(m_map->GetMapping(4, SHADER_CHANNEL_Z, buffer, offset, channel, run, opcode));
    EXPECT_EQ(buffer, 1u);
    EXPECT_EQ(offset, 6u);
    EXPECT_EQ(channel, SHADER_CHANNEL_Z);
    EXPECT_EQ(opcode, SHADER_OPCODE_NONE);
    // Register 5 was not mapped, and 32 is a number that AddMap refuses as well.
    EXPECT_FALSE(m_map->GetMapping(5, SHADER_CHANNEL_X, buffer, offset, channel, run, opcode));
    EXPECT_FALSE(m_map->GetMapping(32, SHADER_CHANNEL_X, buffer, offset, channel, run, opcode));
}

TEST_F(CShaderConstantBufferMapTest, AdjacentChannelsJoin)
{
    EXPECT_EQ(m_map->AddMap(0, 2, SHADER_CHANNEL_X, 1, SHADER_CHANNEL_X, 1, SHADER_OPCODE_NONE),
              1u);
    EXPECT_EQ(RunLength(1, SHADER_CHANNEL_X), 1u);
    EXPECT_EQ(m_map->AddMap(0, 2, SHADER_CHANNEL_Y, 1, SHADER_CHANNEL_Y, 1, SHADER_OPCODE_NONE),
              1u);
    // Both channels read vector 2 of buffer 0 in consecutive channels, so the two single mappings
    // now read as one run of 2 from x.
    EXPECT_EQ(RunLength(1, SHADER_CHANNEL_X), 2u);
    EXPECT_EQ(RunLength(1, SHADER_CHANNEL_Y), 1u);
    // Another vector in the next channel does not continue the run.
    EXPECT_EQ(m_map->AddMap(0, 3, SHADER_CHANNEL_Z, 1, SHADER_CHANNEL_Z, 1, SHADER_OPCODE_NONE),
              1u);
    EXPECT_EQ(RunLength(1, SHADER_CHANNEL_Y), 1u);
}

TEST_F(CShaderConstantBufferMapTest, RejectedRequests)
{
    // Two channels starting at w would need a fifth channel.
    EXPECT_EQ(m_map->AddMap(0, 0, SHADER_CHANNEL_X, 0, SHADER_CHANNEL_W, 2, SHADER_OPCODE_NONE),
              2u);
    EXPECT_EQ(m_map->AddMap(0, 0, SHADER_CHANNEL_X, 32, SHADER_CHANNEL_X, 1, SHADER_OPCODE_NONE),
              2u);
    // A channel and count that would wrap round to a small sum are refused too.
    EXPECT_EQ(m_map->AddMap(0, 0, SHADER_CHANNEL_X, 0, SHADER_CHANNEL(0xFFFFFFFFu), 2,
                            SHADER_OPCODE_NONE),
              2u);
    // Two of the refused requests named register 0, so this shows that a refusal leaves no partial
    // mapping behind.
    EXPECT_FALSE(m_map->IsRegisterUsed(0));
}

TEST_F(CShaderConstantBufferMapTest, FindMapBySwizzle)
{
    m_map->AddMap(2, 5, SHADER_CHANNEL_X, 3, SHADER_CHANNEL_X, 4, SHADER_OPCODE_FRCP);
    unsigned int reg = 99;
    SShaderSwizzle found(0);
    // A swizzle holds two bits per component, lowest first: 0x1B is 3, 2, 1, 0, or wzyx. The
    // vector is mapped channel for channel, so the same swizzle comes back.
    ASSERT_TRUE(m_map->FindMap(2, 5, SShaderSwizzle(0x1B), SHADER_OPCODE_FRCP, reg, found));
    EXPECT_EQ(reg, 3u);
    EXPECT_EQ(found.m_value, 0x1Bu);
    // The vector matches but the opcode does not; the next request has the right opcode and an
    // unmapped vector.
    EXPECT_FALSE(m_map->FindMap(2, 5, SShaderSwizzle(0xE4), SHADER_OPCODE_NONE, reg, found));
    EXPECT_FALSE(m_map->FindMap(2, 6, SShaderSwizzle(0xE4), SHADER_OPCODE_FRCP, reg, found));

    // Components found in two registers do not make one read.
    m_map->AddMap(4, 0, SHADER_CHANNEL_X, 7, SHADER_CHANNEL_X, 2, SHADER_OPCODE_NONE);
    // The z and w of the vector go to x and y of register 8, so reading 0xE4 (xyzw) would need
    // registers 7 and 8 together.
    m_map->AddMap(4, 0, SHADER_CHANNEL_Z, 8, SHADER_CHANNEL_X, 2, SHADER_OPCODE_NONE);
    reg = 99;
    EXPECT_FALSE(m_map->FindMap(4, 0, SShaderSwizzle(0xE4), SHADER_OPCODE_NONE, reg, found));
    // A failed search must not touch the caller's register number, hence the 99 set beforehand.
    EXPECT_EQ(reg, 99u);
    // Swizzle 0x00 reads x four times, and register 7 alone can supply that.
    ASSERT_TRUE(m_map->FindMap(4, 0, SShaderSwizzle(0x00), SHADER_OPCODE_NONE, reg, found));
    EXPECT_EQ(reg, 7u);
    EXPECT_EQ(found.m_value, 0x00u);
}
