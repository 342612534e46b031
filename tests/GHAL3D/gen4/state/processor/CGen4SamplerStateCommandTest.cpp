// Tests of the sampler-state image the sampler entries build their records from: the fields
// of a sampler state in their hardware positions, values outside the capability ranges
// leaving the initial field, the monochrome size only for a monochrome sampler, the
// default-colour pointer, and a null sampler resetting the image.
#include <cstring>

#include <gtest/gtest.h>

#include "GHAL3D/CSamplerState.h"
#include "support/Gen4StateProcessorFixture.h"

using namespace GHAL3D;

namespace
{
class SamplerStateCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(h.Create(), 1u);
        ASSERT_EQ(CSamplerState::Create(static_cast<SAMPLER_STATE_TYPE>(0), sampler), 1u);
    }
    void TearDown() override { DeleteObject(sampler); }
    const uint32_t* Image() const
    {
        return h.StateProcessor()->Gen4StateProcessorContext()->Hardware.SamplerState.DW;
    }
    uint32_t Field(unsigned int dword, unsigned int high, unsigned int low) const
    {
        return (Image()[dword] >> low) & ((1u << (high - low + 1)) - 1);
    }
    void Build(unsigned int width = 1, unsigned int height = 1) const
    {
        h.StateProcessor()->SetSamplerStateCommand(sampler, false, width, height);
    }

    gfxtest::Gen4StateProcessorHarness h{7};
    CSamplerState* sampler = nullptr;
};

TEST_F(SamplerStateCommand, LevelsOfDetailAndBiasAreFixedPointWithSixFractionBits)
{
    sampler->SetMinLOD(1.5f);
    sampler->SetMaxLOD(13.0f);
    sampler->SetMipMapLODBias(-1.0f);
    sampler->SetBaseMipLevel(13);
    Build();
    EXPECT_EQ(Field(1, 31, 22), 96u);   // 1.5 x 64
    EXPECT_EQ(Field(1, 21, 12), 832u);  // 13 x 64
    EXPECT_EQ(Field(0, 13, 3), 0x7C0u); // -64 in 11 bits
    EXPECT_EQ(Field(0, 26, 22), 13u);
    EXPECT_EQ(Field(1, 9, 9), 1u);
    EXPECT_EQ(Field(0, 31, 31), 0u);

    // Out of range: the initial fields stay.
    const uint32_t initial[4] = {Image()[0], Image()[1], Image()[2], Image()[3]};
    h.StateProcessor()->SetSamplerStateCommand(nullptr, false, 1, 1);
    const uint32_t reset[4] = {Image()[0], Image()[1], Image()[2], Image()[3]};
    sampler->SetMinLOD(13.5f);
    sampler->SetMaxLOD(-0.5f);
    sampler->SetMipMapLODBias(16.0f);
    sampler->SetBaseMipLevel(14);
    Build();
    EXPECT_EQ(Field(1, 31, 22), (reset[1] >> 22) & 0x3FF);
    EXPECT_EQ(Field(1, 21, 12), (reset[1] >> 12) & 0x3FF);
    EXPECT_EQ(Field(0, 13, 3), (reset[0] >> 3) & 0x7FF);
    EXPECT_EQ(Field(0, 26, 22), (reset[0] >> 22) & 0x1F);
    EXPECT_NE(std::memcmp(initial, reset, sizeof(reset)), 0);
}

TEST_F(SamplerStateCommand, TheMonochromeSizeIsWrittenOnlyForAMonochromeSampler)
{
    sampler->SetMinFilterType(static_cast<SAMPLER_MAPFILTER_TYPE>(5));
    sampler->SetMagFilterType(static_cast<SAMPLER_MAPFILTER_TYPE>(1));
    h.StateProcessor()->SetSamplerStateCommand(nullptr, false, 1, 1);
    const uint32_t reset = Image()[3];
    Build(3, 4);
    EXPECT_EQ(Field(3, 31, 26), (reset >> 26) & 0x3F);
    // Both filters monochrome: width 3 into 28:26, height 4 into 31:29; 8 is out of range.
    sampler->SetMagFilterType(static_cast<SAMPLER_MAPFILTER_TYPE>(5));
    Build(3, 4);
    EXPECT_EQ(Field(3, 28, 26), 3u);
    EXPECT_EQ(Field(3, 31, 29), 4u);
    Build(8, 2);
    EXPECT_EQ(Field(3, 28, 26), (reset >> 26) & 7);
    EXPECT_EQ(Field(3, 31, 29), 2u);
    // Filters 5 and 5: map-filter code 6, and both sets of address-rounding bits.
    EXPECT_EQ(Field(0, 16, 14), 6u);
    EXPECT_EQ(Field(0, 19, 17), 6u);
    EXPECT_EQ(Field(3, 18, 13), 0x3Fu);
}

TEST_F(SamplerStateCommand, AnisotropyChromaKeyAndAddressRounding)
{
    sampler->SetMaxAnisotropy(16);
    sampler->SetChromaKeyEnable(true);
    sampler->SetChromaKeyIndex(6);
    sampler->SetChromaKeyMode(static_cast<SAMPLER_CHROMAKEY_MODE>(2));
    sampler->SetMinFilterType(static_cast<SAMPLER_MAPFILTER_TYPE>(1));
    sampler->SetMagFilterType(static_cast<SAMPLER_MAPFILTER_TYPE>(0));
    Build();
    EXPECT_EQ(Field(3, 21, 19), 7u); // the table at (16 + 1) / 2 = 8
    EXPECT_EQ(Field(3, 25, 25), 1u);
    EXPECT_EQ(Field(3, 24, 23), 2u); // index 6, low two bits
    EXPECT_EQ(Field(3, 22, 22), 1u);
    EXPECT_EQ(Field(3, 13, 13) + Field(3, 15, 15) + Field(3, 17, 17), 3u);
    EXPECT_EQ(Field(3, 14, 14) + Field(3, 16, 16) + Field(3, 18, 18), 0u);
}

TEST_F(SamplerStateCommand, TheDefaultColourPointerTakesOnlyAlignedOffsets)
{
    Build();
    uint32_t copy[4] = {};
    ASSERT_EQ(h.StateProcessor()->GetSamplerStateCommandSize(), 16u);
    h.StateProcessor()->GetSamplerStateCommand(copy);
    EXPECT_EQ(std::memcmp(copy, Image(), 16), 0);
    const uint32_t low = Image()[2] & 0x1F;
    h.StateProcessor()->SetSamplerStateDefaultColorPointer(reinterpret_cast<const void*>(0x1240));
    EXPECT_EQ(Image()[2], 0x1240u | low);
    h.StateProcessor()->SetSamplerStateDefaultColorPointer(reinterpret_cast<const void*>(0x1250));
    EXPECT_EQ(Image()[2], 0x1240u | low);
}
} // namespace
