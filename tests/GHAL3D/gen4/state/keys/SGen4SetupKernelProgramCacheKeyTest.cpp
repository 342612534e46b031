// Tests of the setup kernel key's bytes: where the elements, the max-index words and every
// field of the non-orthogonal state lie, the setters' masks and bounds, and the indexed
// getters past their range.
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/keys/SGen4SetupKernelProgramCacheKey.h"

using namespace GHAL3D;

namespace
{
typedef SGen4SetupKernelProgramCacheKey Key;
typedef Key::SNonOrthogonalState State;

uint32_t WordAt(const Key& key, unsigned int byte)
{
    uint32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(&key) + byte, sizeof(word));
    return word;
}

// The byte offsets of the words that differ from zero, with their values.
std::vector<std::pair<unsigned int, uint32_t>> NonZeroWords(const Key& key)
{
    std::vector<std::pair<unsigned int, uint32_t>> out;
    for (unsigned int byte = 0; byte < sizeof(Key); byte += 4)
    {
        if (WordAt(key, byte) != 0)
        {
            out.push_back({byte, WordAt(key, byte)});
        }
    }
    return out;
}
} // namespace

TEST(SGen4SetupKernelProgramCacheKey, ElementsAndMaxIndexWords)
{
    Key key = {};
    SURBElementDeclExt& output = key.PreUnitOutput.Elements[33];
    output.SetEnable(true);
    output.SetUsage(SHADER_CHANNEL_X, SHADER_USAGE_COLOR);
    output.SetUsageIndex(SHADER_CHANNEL_X, 5);
    SURBElementDeclExt& input = key.PostUnitInput.Elements[31];
    input.SetEnable(true, true, true, false);
    input.SetInterpolationMode(SHADER_INTERPOLATION_MODE_SMOOTH);
    input.SetUsage(SHADER_CHANNEL_W, SHADER_USAGE_FOG);
    key.PreUnitOutput.SetMaxIndex(33);
    key.PostUnitInput.SetMaxIndex(31);

    // Output 33 at byte 264: enable x, usage 12 at bits 4-9; index 5 at bits 4-9 of word 1.
    // Input 31 at byte 276 + 248 = 524: mask 7, usage 15 at bits 22-27; mode 3.
    const std::vector<std::pair<unsigned int, uint32_t>> expected = {
        {264, 0x1 | 12u << 4},  {268, 5u << 4}, {272, 33},
        {524, 0x7 | 15u << 22}, {528, 3},       {532, 31},
    };
    EXPECT_EQ(NonZeroWords(key), expected);

    // Values past the bounds are ignored.
    key.PreUnitOutput.SetMaxIndex(34);
    key.PostUnitInput.SetMaxIndex(32);
    EXPECT_EQ(key.PreUnitOutput.GetMaxIndex(), 33u);
    EXPECT_EQ(key.PostUnitInput.GetMaxIndex(), 31u);

    // Element reads past the arrays give an all-zero element.
    EXPECT_EQ(key.PreUnitOutput.GetElement(33).GetUsage(SHADER_CHANNEL_X), SHADER_USAGE_COLOR);
    EXPECT_FALSE(key.PreUnitOutput.GetElement(34).GetEnable());
    EXPECT_EQ(key.PreUnitOutput.GetElement(63).GetUsageIndex(SHADER_CHANNEL_X), 0u);
    EXPECT_TRUE(key.PostUnitInput.GetElement(31).GetEnable());
    EXPECT_FALSE(key.PostUnitInput.GetElement(32).GetEnable());
}

TEST(SGen4SetupKernelProgramCacheKey, NonOrthogonalStateFields)
{
    // The state opens at byte 536: its word w is key word 536 + 4w.
    struct Case
    {
        const char* name;
        std::function<void(State&)> set;
        std::vector<std::pair<unsigned int, uint32_t>> words;
    };
    const std::vector<Case> cases = {
        {"BindingTable(0) = 33", [](State& s) { s.SetBindingTable(0, 33); }, {{536, 33}}},
        {"BindingTable(4) = 1: the fifth six bits",
         [](State& s) { s.SetBindingTable(4, 1); },
         {{536, 1u << 24}}},
        {"BindingTable(7) = 5: word 1, bits 12-17",
         [](State& s) { s.SetBindingTable(7, 5); },
         {{540, 5u << 12}}},
        {"BindingTable(31) = 2: word 6, bits 6-11",
         [](State& s) { s.SetBindingTable(31, 2); },
         {{560, 2u << 6}}},
        {"BindingTable ignores a value of 34", [](State& s) { s.SetBindingTable(3, 34); }, {}},
        {"BindingTable ignores index 32", [](State& s) { s.SetBindingTable(32, 1); }, {}},
        {"PrimitiveGeometry 2",
         [](State& s) { s.SetPrimitiveGeometry(static_cast<GEOMETRY_TYPE>(2)); },
         {{564, 2}}},
        {"FrontfaceFillMode 2, BackfaceFillMode 1",
         [](State& s)
         {
             s.SetFrontfaceFillMode(static_cast<RENDERSTATE_FILL_MODE>(2));
             s.SetBackfaceFillMode(static_cast<RENDERSTATE_FILL_MODE>(1));
         },
         {{564, 2u << 2 | 1u << 4}}},
        {"DefaultColorInterpolationMode 15 and texture 9",
         [](State& s)
         {
             s.SetDefaultColorInterpolationMode(static_cast<SHADER_INTERPOLATION_MODE>(15));
             s.SetDefaultTextureCoordinateInterpolationMode(
                 static_cast<SHADER_INTERPOLATION_MODE>(9));
         },
         {{564, 15u << 6 | 9u << 10}}},
        {"the two overrides and fog",
         [](State& s)
         {
             s.SetDefaultPrimaryColorOverrideEnable(true);
             s.SetDefaultSecondaryColorOverrideEnable(true);
             s.SetFogEnabled(true);
         },
         {{564, 1u << 14 | 1u << 15 | 1u << 16}}},
        {"FogSourceIndex 31 and fog mode 5",
         [](State& s)
         {
             s.SetFogSourceIndex(31);
             s.SetDefaultFogInterpolationMode(static_cast<SHADER_INTERPOLATION_MODE>(5));
         },
         {{568, 31 | 5u << 5}}},
        {"FogSourceIndex ignores 32", [](State& s) { s.SetFogSourceIndex(32); }, {}},
        {"the three enables of word 8",
         [](State& s)
         {
             s.SetTextureCoordinateBindingEnable(true);
             s.SetVertexElementBindingEnable(true);
             s.SetTwoSidedColorEnable(true);
         },
         {{568, 1u << 9 | 1u << 10 | 1u << 11}}},
        {"point-sprite enable of coordinates 0 and 15",
         [](State& s)
         {
             s.SetTextureCoordinatePointSpriteEnable(0, true);
             s.SetTextureCoordinatePointSpriteEnable(15, true);
             s.SetTextureCoordinatePointSpriteEnable(16, true);
         },
         {{572, 0x8001}}},
        {"point-sprite origin of coordinate 3",
         [](State& s)
         {
             s.SetTextureCoordinatePointSpriteOriginMode(
                 3, static_cast<RENDERSTATE_POINTSPRITE_ORIGIN_MODE>(1));
         },
         {{576, 1u << 3}}},
        {"wrap-shortest of coordinate 10 crosses into the next word",
         [](State& s) { s.SetTextureCoordinateWrapShortest(10, 7); },
         {{580, 3u << 30}, {584, 1}}},
        {"wrap-shortest of coordinate 15 ends at bit 47",
         [](State& s) { s.SetTextureCoordinateWrapShortest(15, 5); },
         {{584, 5u << 13}}},
        {"wrap-shortest ignores a value of 8 and index 16",
         [](State& s)
         {
             s.SetTextureCoordinateWrapShortest(0, 8);
             s.SetTextureCoordinateWrapShortest(16, 1);
         },
         {}},
        {"barycentric second index 17 and mode 6",
         [](State& s)
         {
             s.SetBarycentricSecondIndex(17);
             s.SetBarycentricInterpolationMode(static_cast<BARYCENTRIC_INTERPOLATION_MODE>(6));
         },
         {{588, 17 | 6u << 5}}},
        {"masked setters keep their width: geometry 7 and mode 0x1F",
         [](State& s)
         {
             s.SetPrimitiveGeometry(static_cast<GEOMETRY_TYPE>(7));
             s.SetDefaultFogInterpolationMode(static_cast<SHADER_INTERPOLATION_MODE>(0x1F));
         },
         {{564, 3}, {568, 0xFu << 5}}},
    };
    for (const Case& c : cases)
    {
        Key key = {};
        c.set(key.NonOrthogonalState);
        EXPECT_EQ(NonZeroWords(key), c.words) << c.name;
    }
}

TEST(SGen4SetupKernelProgramCacheKey, GettersReadBackAndAnswerZeroPastTheirRange)
{
    Key key = {};
    State& s = key.NonOrthogonalState;
    for (unsigned int i = 0; i < 32; ++i)
    {
        s.SetBindingTable(i, 33 - i);
    }
    for (unsigned int i = 0; i < 16; ++i)
    {
        s.SetTextureCoordinateWrapShortest(i, i % 8);
        s.SetTextureCoordinatePointSpriteEnable(i, i % 3 == 0);
        s.SetTextureCoordinatePointSpriteOriginMode(
            i, static_cast<RENDERSTATE_POINTSPRITE_ORIGIN_MODE>(i % 2));
    }
    for (unsigned int i = 0; i < 32; ++i)
    {
        EXPECT_EQ(s.GetBindingTable(i), 33 - i) << i;
    }
    for (unsigned int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(s.GetTextureCoordinateWrapShortest(i), i % 8) << i;
        EXPECT_EQ(s.GetTextureCoordinatePointSpriteEnable(i), i % 3 == 0) << i;
        EXPECT_EQ(s.GetTextureCoordinatePointSpriteOriginMode(i), i % 2) << i;
    }
    // Bits 30 and 31 of each binding-table word stay clear.
    for (unsigned int w = 0; w < 7; ++w)
    {
        EXPECT_EQ(WordAt(key, 536 + 4 * w) >> 30, 0u) << w;
    }
    EXPECT_EQ(s.GetBindingTable(32), 0u);
    EXPECT_EQ(s.GetTextureCoordinateWrapShortest(16), 0u);
    EXPECT_FALSE(s.GetTextureCoordinatePointSpriteEnable(16));
    EXPECT_EQ(s.GetTextureCoordinatePointSpriteOriginMode(16), 0u);
}
