// Tests of the default-colour entry and of the state processors' default-colour records: on
// families 3, 4 and 6 the 16-byte record is the colour as it is; on family 7 the 48-byte
// record holds each encoding, checked against values worked out by hand for the edge cases
// (clamps, NaN, infinities, signed zero, the largest half, a half denormal, sign and
// magnitude); the record is placed at the default-colour alignment and placed again unchanged
// after a loss; colours that differ in a zero's sign are two entries; a wrong size writes
// nothing; allocation failure leaves nothing behind.
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/entries/CGen4DefaultColorStateCacheData.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/entries/SGen4DefaultColorRecord.h"
#include "support/AllocFailure.h"
#include "support/Gen4StateCacheFixture.h"

using namespace GHAL3D;
using gfxtest::Gen4StateCacheHarness;

namespace
{
constexpr unsigned int kDefaultColorRow = 10;

float Bits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

SGen4DefaultColorStateCacheKey Key(float r, float g, float b, float a)
{
    return SGen4DefaultColorStateCacheKey{SColor{r, g, b, a}};
}

template <class T> std::vector<uint8_t> BytesOf(const T& value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(p, p + sizeof(T));
}

// One family-7 case: the colour and its encodings, red, green, blue, alpha.
struct Gen5_75Case
{
    const char* name;
    float colour[4];
    uint8_t unorm8[4];
    uint16_t float16[4];
    uint16_t unorm16[4];
    uint16_t snorm16[4];
    uint8_t snorm8[4];
};

const float kInf = std::numeric_limits<float>::infinity();

const Gen5_75Case kGen5_75Cases[] = {
    {"1, 0, -1, 0.5",
     {1.0f, 0.0f, -1.0f, 0.5f},
     {255, 0, 0, 128},
     {0x3C00, 0x0000, 0xBC00, 0x3800},
     {65535, 0, 0, 32768},
     {0x7FFF, 0, 0xFFFF, 0x4000},
     {0x7F, 0, 0xFF, 0x40}},
    // 2.0 clamps in every normalised form but not in the floats.
    {"2, 100000, -1/127, 0.25",
     {2.0f, 100000.0f, -1.0f / 127.0f, 0.25f},
     {255, 255, 0, 64},
     {0x4000, 0x7BFF, 0xA008, 0x3400},
     {65535, 65535, 0, 16384},
     {0x7FFF, 0x7FFF, 0x8102, 0x2000},
     {0x7F, 0x7F, 0x81, 0x20}},
    // NaN gives 0 in the normalised forms; infinities clamp; the halves keep the sign.
    {"NaN, +inf, -inf, -0",
     {Bits(0x7FC00001u), kInf, -kInf, -0.0f},
     {0, 255, 0, 0},
     {0xFE00, 0x7C00, 0xFC00, 0x8000},
     {0, 65535, 0, 0},
     {0, 0x7FFF, 0xFFFF, 0},
     {0, 0x7F, 0xFF, 0}},
    // 2^-20 is a half denormal (16 units of 2^-24); 2^-26 and a float denormal are signed
    // zeros; -100000 saturates negative.
    {"2^-20, -2^-26, float denormal, -100000",
     {Bits(0x35800000u), Bits(0xB2800000u), Bits(0x00000001u), -100000.0f},
     {0, 0, 0, 0},
     {0x0010, 0x8000, 0x0000, 0xFBFF},
     {0, 0, 0, 0},
     {0, 0, 0, 0xFFFF},
     {0, 0, 0, 0xFF}},
};

SGen5_75DefaultColorRecord Expected(const Gen5_75Case& c)
{
    SGen5_75DefaultColorRecord record{};
    std::memcpy(record.Unorm8, c.unorm8, 4);
    std::memcpy(record.Float32, c.colour, 16);
    std::memcpy(record.Float16, c.float16, 8);
    std::memcpy(record.Unorm16, c.unorm16, 8);
    std::memcpy(record.Snorm16, c.snorm16, 8);
    std::memcpy(record.Snorm8, c.snorm8, 4);
    return record;
}
} // namespace

TEST(CGen4DefaultColorStateCacheData, OnFamilies3To6TheRecordIsTheColourAsItIs)
{
    for (unsigned int family : {3u, 4u, 6u})
    {
        SCOPED_TRACE(family);
        Gen4StateCacheHarness h(family);
        ASSERT_NE(h.Cache(), nullptr);
        EXPECT_EQ(h.StateProcessor()->GetDefaultColorSize(), 16u);
        const SGen4DefaultColorStateCacheKey key = Key(0.25f, -3.0f, Bits(0x7FC00005u), 1e30f);
        unsigned int handle = 0;
        ASSERT_EQ(h.Lookup<kDefaultColorRow>(key, handle), 1u);
        const CGen4DefaultColorStateCacheData* entry = h.EntryOf<kDefaultColorRow>(handle);
        EXPECT_EQ(entry->GetDataSize(), 16u);
        EXPECT_EQ(Gen4StateCacheHarness::PlacedBytes(*entry), BytesOf(key));
        EXPECT_EQ(Gen4StateCacheHarness::RegionOffset(*entry) % 32, 0u);
        // A record of another size is not written.
        uint8_t record[48];
        std::memset(record, 0xAB, sizeof(record));
        EXPECT_EQ(h.StateProcessor()->CalculateDefaultColorConversion(key.Color, record, 48), 2u);
        EXPECT_EQ(record[0], 0xAB);
    }
}

TEST(CGen4DefaultColorStateCacheData, OnFamily7TheRecordHoldsEveryEncoding)
{
    Gen4StateCacheHarness h(7);
    ASSERT_NE(h.Cache(), nullptr);
    EXPECT_EQ(h.StateProcessor()->GetDefaultColorSize(), 48u);
    for (const Gen5_75Case& c : kGen5_75Cases)
    {
        SCOPED_TRACE(c.name);
        const SGen4DefaultColorStateCacheKey key =
            Key(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
        unsigned int handle = 0;
        ASSERT_EQ(h.Lookup<kDefaultColorRow>(key, handle), 1u);
        const CGen4DefaultColorStateCacheData* entry = h.EntryOf<kDefaultColorRow>(handle);
        EXPECT_EQ(entry->GetDataSize(), 48u);
        const std::vector<uint8_t> placed = Gen4StateCacheHarness::PlacedBytes(*entry);
        ASSERT_EQ(placed.size(), 48u);
        SGen5_75DefaultColorRecord record;
        std::memcpy(&record, placed.data(), 48);
        const SGen5_75DefaultColorRecord expected = Expected(c);
        for (unsigned int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(record.Unorm8[i], expected.Unorm8[i]);
            EXPECT_EQ(std::memcmp(&record.Float32[i], &expected.Float32[i], 4), 0);
            EXPECT_EQ(record.Float16[i], expected.Float16[i]);
            EXPECT_EQ(record.Unorm16[i], expected.Unorm16[i]);
            EXPECT_EQ(record.Snorm16[i], expected.Snorm16[i]);
            EXPECT_EQ(record.Snorm8[i], expected.Snorm8[i]);
        }
        EXPECT_EQ(std::memcmp(&record, &expected, 48), 0);
    }
    // The 16-byte form of the other families is not written here.
    uint8_t record[16];
    std::memset(record, 0xAB, sizeof(record));
    EXPECT_EQ(h.StateProcessor()->CalculateDefaultColorConversion(SColor{1, 1, 1, 1}, record, 16),
              2u);
    EXPECT_EQ(record[15], 0xAB);
}

TEST(CGen4DefaultColorStateCacheData,
     AfterALossTheSameRecordIsPlacedAgainAndSignedZerosAreTwoColours)
{
    Gen4StateCacheHarness h(7);
    unsigned int positive = 0;
    unsigned int negative = 0;
    ASSERT_EQ(h.Lookup<kDefaultColorRow>(Key(0.0f, 0.5f, 1.0f, 1.0f), positive), 1u);
    ASSERT_EQ(h.Lookup<kDefaultColorRow>(Key(-0.0f, 0.5f, 1.0f, 1.0f), negative), 1u);
    EXPECT_NE(positive, negative);
    CGen4DefaultColorStateCacheData* entry = h.EntryOf<kDefaultColorRow>(positive);
    const std::vector<uint8_t> placed = Gen4StateCacheHarness::PlacedBytes(*entry);
    EXPECT_NE(placed, Gen4StateCacheHarness::PlacedBytes(*h.EntryOf<kDefaultColorRow>(negative)));
    h.LoseGeneralStateHeap();
    EXPECT_TRUE(entry->IsLost());
    unsigned int again = 0;
    ASSERT_EQ(h.Lookup<kDefaultColorRow>(Key(0.0f, 0.5f, 1.0f, 1.0f), again), 1u);
    EXPECT_EQ(again, positive);
    EXPECT_FALSE(entry->IsLost());
    EXPECT_EQ(Gen4StateCacheHarness::PlacedBytes(*entry), placed);
    EXPECT_EQ(Gen4StateCacheHarness::RegionOffset(*entry) % 32, 0u);
    entry->SetIndirectStateActive();
    EXPECT_TRUE(entry->GetIndirectState()->IsOnDependencyList());
}

TEST(CGen4DefaultColorStateCacheData, UnderAllocationFailureCreateGivesEightAndNoEntry)
{
    Gen4StateCacheHarness h(7);
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            CGen4DefaultColorStateCacheData* entry =
                reinterpret_cast<CGen4DefaultColorStateCacheData*>(1);
            p.Arm();
            const RETVAL result =
                CGen4DefaultColorStateCacheData::Create(h.Cache(), Key(1, 0, 0, 1), entry);
            p.Disarm();
            if (result == 1u)
            {
                ASSERT_NE(entry, nullptr);
                EXPECT_EQ(entry->GetDataSize(), 48u);
                EXPECT_EQ(entry->GetRefCount(), 1u);
                CGen4DefaultColorStateCacheData::Delete(entry);
            }
            else
            {
                EXPECT_EQ(result, 8u);
            }
            EXPECT_EQ(entry, nullptr);
        });
}
