// Tests of the register-immediate map: look-ups in an empty map, registers sharing a bucket,
// the newest entry winning, the channel keys and their overlap with channel x, and creation
// and adding under allocation failure.
#include <gtest/gtest.h>

#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/lir/passes/CGen4RegImmedMap.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace
{
struct Map
{
    CGen4RegImmedMap* map = nullptr;
    Map() { EXPECT_EQ(CGen4RegImmedMap::Create(map), 1u); }
    ~Map() { EXPECT_EQ(CGen4RegImmedMap::Delete(map), 1u); }
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;
    CGen4RegImmedMap* operator->() const { return map; }
};

// What a whole-register look-up finds: the value, or -1 for nothing.
long long Whole(const CGen4RegImmedMap& map, unsigned int reg)
{
    bool found = true;
    unsigned int value = 0xDEADu;
    EXPECT_EQ(map.GetRegisterImmedMapping(reg, found, value), 1u);
    if (!found)
    {
        EXPECT_EQ(value, 0xDEADu) << "untouched when nothing is found";
    }
    return found ? static_cast<long long>(value) : -1;
}

long long Channel(const CGen4RegImmedMap& map, unsigned int reg, EU_CHANNEL channel)
{
    bool found = true;
    unsigned int value = 0;
    EXPECT_EQ(map.GetRegisterChannelImmedMapping(reg, channel, found, value), 1u);
    return found ? static_cast<long long>(value) : -1;
}
} // namespace

TEST(CGen4RegImmedMap, WholeRegisters)
{
    Map m;
    ASSERT_NE(m.map, nullptr);
    ASSERT_NE(m->GetTable(), nullptr);
    EXPECT_EQ(m->GetTable()->GetBucketCount(), 53u);
    EXPECT_EQ(Whole(*m.map, 5), -1);

    // 5 and 58 share bucket 5; both are found.
    ASSERT_EQ(m->SetRegisterImmedMapping(5, 0x11), 1u);
    ASSERT_EQ(m->SetRegisterImmedMapping(58, 0x22), 1u);
    EXPECT_EQ(m->GetTable()->GetBucket(5)->GetCount(), 2u);
    EXPECT_EQ(Whole(*m.map, 5), 0x11);
    EXPECT_EQ(Whole(*m.map, 58), 0x22);
    EXPECT_EQ(Whole(*m.map, 111), -1) << "same bucket, not recorded";

    // Setting a register again shadows the older entry.
    ASSERT_EQ(m->SetRegisterImmedMapping(7, 1), 1u);
    ASSERT_EQ(m->SetRegisterImmedMapping(7, 2), 1u);
    EXPECT_EQ(Whole(*m.map, 7), 2);
    EXPECT_EQ(m->GetTable()->GetCount(), 4u) << "entries are never replaced";
}

TEST(CGen4RegImmedMap, Channels)
{
    Map m;
    EXPECT_EQ(CGen4RegImmedMap::ChannelKey(9, EU_CHANNEL_Y), (1u << 30) | 9);
    EXPECT_EQ(CGen4RegImmedMap::ChannelKey(9, EU_CHANNEL_W), (3u << 30) | 9);
    ASSERT_EQ(m->SetRegisterChannelImmedMapping(9, EU_CHANNEL_Y, 0x3F800000u), 1u);
    EXPECT_EQ(Channel(*m.map, 9, EU_CHANNEL_Y), 0x3F800000);
    EXPECT_EQ(Channel(*m.map, 9, EU_CHANNEL_X), -1);
    EXPECT_EQ(Whole(*m.map, 9), -1);
    // Channel x of a register and the whole register share the key.
    ASSERT_EQ(m->SetRegisterChannelImmedMapping(9, EU_CHANNEL_X, 0x40000000u), 1u);
    EXPECT_EQ(Whole(*m.map, 9), 0x40000000);
    ASSERT_EQ(m->SetRegisterImmedMapping(12, 5), 1u);
    EXPECT_EQ(Channel(*m.map, 12, EU_CHANNEL_X), 5);
    EXPECT_EQ(Channel(*m.map, 12, EU_CHANNEL_Z), -1);
}

TEST(CGen4RegImmedMap, UnderAllocationFailure)
{
    // Creation: the map, its table and the table's buckets; a missing table gives 2.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CGen4RegImmedMap* map = nullptr;
            p.Arm();
            const RETVAL result = CGen4RegImmedMap::Create(map);
            if (p.Disarm() && result != 1)
            {
                EXPECT_TRUE(result == 8 || result == 2) << result;
                EXPECT_EQ(map, nullptr);
            }
            else
            {
                ASSERT_EQ(result, 1u);
                EXPECT_EQ(map->GetTable()->GetBucketCount(), 53u);
            }
            CGen4RegImmedMap::Delete(map);
            EXPECT_EQ(map, nullptr);
        });
    // Adding: a failure leaves the map as it was.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Map m;
            ASSERT_EQ(m->SetRegisterImmedMapping(5, 1), 1u);
            p.Arm();
            RETVAL result = m->SetRegisterImmedMapping(58, 2);
            if (result == 1)
            {
                result = m->SetRegisterChannelImmedMapping(6, EU_CHANNEL_Z, 3);
            }
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(Channel(*m.map, 6, EU_CHANNEL_Z), -1);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(Whole(*m.map, 58), 2);
                EXPECT_EQ(Channel(*m.map, 6, EU_CHANNEL_Z), 3);
            }
            EXPECT_EQ(Whole(*m.map, 5), 1);
        });
}
