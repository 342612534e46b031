// Tests of the clipper kernel key's bytes: where each accessor reads and writes, the masking
// of the setters and the bound on the element count.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/keys/SGen4ClipperKernelProgramCacheKey.h"

using namespace GHAL3D;

namespace
{
typedef SGen4ClipperKernelProgramCacheKey Key;

uint32_t WordAt(const Key& key, unsigned int byte)
{
    uint32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(&key) + byte, sizeof(word));
    return word;
}
} // namespace

TEST(SGen4ClipperKernelProgramCacheKey, VertexElementDescriptorFields)
{
    Key key = {};
    Key::SVertexElementDescriptor& d = key.VertexElements.Elements[3];
    d.SetOutputType(Key::CLIPPER_OUTPUT_TYPE_INTERPOLATE);
    d.SetInterpolationMode(static_cast<SHADER_INTERPOLATION_MODE>(3));
    d.SetUsage(SHADER_CHANNEL_X, static_cast<SHADER_USAGE>(1));
    d.SetUsage(SHADER_CHANNEL_Y, static_cast<SHADER_USAGE>(16));
    d.SetUsage(SHADER_CHANNEL_Z, static_cast<SHADER_USAGE>(23));
    d.SetUsage(SHADER_CHANNEL_W, static_cast<SHADER_USAGE>(63));
    // 1 | 3 << 1 | 1 << 5 | 16 << 11 | 23 << 17 | 63 << 23, at byte 12.
    EXPECT_EQ(WordAt(key, 12), 0x1FAE8027u);
    EXPECT_EQ(WordAt(key, 8), 0u);
    EXPECT_EQ(d.GetOutputType(), Key::CLIPPER_OUTPUT_TYPE_INTERPOLATE);
    EXPECT_EQ(d.GetInterpolationMode(), 3u);
    EXPECT_EQ(d.GetUsage(SHADER_CHANNEL_Y), 16u);
    EXPECT_EQ(d.GetUsage(SHADER_CHANNEL_W), 63u);
    EXPECT_EQ(d.GetUsage(static_cast<SHADER_CHANNEL>(4)), 0u);

    // Setters mask to their field and keep the rest; bits 29 to 31 stay 0.
    d.SetUsage(SHADER_CHANNEL_Z, static_cast<SHADER_USAGE>(0x41));
    d.SetInterpolationMode(static_cast<SHADER_INTERPOLATION_MODE>(0x12));
    d.SetUsage(static_cast<SHADER_CHANNEL>(5), static_cast<SHADER_USAGE>(7));
    EXPECT_EQ(WordAt(key, 12), 0x1F828025u);
}

TEST(SGen4ClipperKernelProgramCacheKey, CountAtByte136)
{
    Key key = {};
    key.VertexElements.SetCount(34);
    EXPECT_EQ(WordAt(key, 136), 34u);
    key.VertexElements.SetCount(35); // ignored
    EXPECT_EQ(key.VertexElements.GetCount(), 34u);
    key.VertexElements.SetCount(0);
    EXPECT_EQ(WordAt(key, 136), 0u);
    // A raw key's count field holds six bits; bits above it are not part of the count.
    key.VertexElements.CountWord = 0xFFFFFF3F;
    EXPECT_EQ(key.VertexElements.GetCount(), 63u);
}

TEST(SGen4ClipperKernelProgramCacheKey, NonOrthogonalStateFieldsAtByte140)
{
    struct Case
    {
        const char* name;
        void (*set)(Key::SNonOrthogonalState&);
        uint32_t word;
    };
    const Case cases[] = {
        {"PrimitiveTopology 19",
         [](Key::SNonOrthogonalState& s) { s.SetPrimitiveTopology(PRIMITIVE_TOPOLOGY_TYPE(19)); },
         0x13},
        {"PrimitiveTopology 33 keeps five bits",
         [](Key::SNonOrthogonalState& s) { s.SetPrimitiveTopology(PRIMITIVE_TOPOLOGY_TYPE(33)); },
         0x01},
        {"VertexPositionSpace",
         [](Key::SNonOrthogonalState& s)
         { s.SetVertexPositionSpace(VERTEXSTATE_POSITION_SPACE(1)); },
         0x20},
        {"FrontfaceFillMode 2",
         [](Key::SNonOrthogonalState& s) { s.SetFrontfaceFillMode(RENDERSTATE_FILL_MODE(2)); },
         0x80},
        {"BackfaceFillMode 3",
         [](Key::SNonOrthogonalState& s) { s.SetBackfaceFillMode(RENDERSTATE_FILL_MODE(3)); },
         0x300},
        {"CullMode 2", [](Key::SNonOrthogonalState& s) { s.SetCullMode(RENDERSTATE_CULL_MODE(2)); },
         0x800},
        {"FrontWindingOrder",
         [](Key::SNonOrthogonalState& s) { s.SetFrontWindingOrder(RENDERSTATE_FRONT_WINDING(1)); },
         0x1000},
        {"GlobalDepthOffsetEnable",
         [](Key::SNonOrthogonalState& s) { s.SetGlobalDepthOffsetEnable(true); }, 0x2000},
        {"ClipGBEnable", [](Key::SNonOrthogonalState& s) { s.SetClipGBEnable(true); }, 0x4000},
        {"ClipZEnable", [](Key::SNonOrthogonalState& s) { s.SetClipZEnable(true); }, 0x8000},
        {"WA800MHz", [](Key::SNonOrthogonalState& s) { s.SetWA800MHz(true); }, 0x10000},
        {"Has4DNDC", [](Key::SNonOrthogonalState& s) { s.SetHas4DNDC(true); }, 0x20000},
    };
    for (const Case& c : cases)
    {
        Key key = {};
        c.set(key.NonOrthogonalState);
        EXPECT_EQ(WordAt(key, 140), c.word) << c.name;
        for (unsigned int byte = 0; byte < 140; byte += 4)
        {
            ASSERT_EQ(WordAt(key, byte), 0u) << c.name << " byte " << byte;
        }
    }

    // Every field read back from one word, and a setter keeps its neighbours.
    Key key = {};
    key.NonOrthogonalState.Value = 0x3FFFF;
    key.NonOrthogonalState.SetCullMode(RENDERSTATE_CULL_MODE(1));
    const Key::SNonOrthogonalState& s = key.NonOrthogonalState;
    EXPECT_EQ(s.Value, 0x3F7FFu);
    EXPECT_EQ(s.GetPrimitiveTopology(), 31u);
    EXPECT_EQ(s.GetVertexPositionSpace(), 1u);
    EXPECT_EQ(s.GetFrontfaceFillMode(), 3u);
    EXPECT_EQ(s.GetBackfaceFillMode(), 3u);
    EXPECT_EQ(s.GetCullMode(), 1u);
    EXPECT_EQ(s.GetFrontWindingOrder(), 1u);
    EXPECT_TRUE(s.GetGlobalDepthOffsetEnable() && s.GetClipGBEnable() && s.GetClipZEnable() &&
                s.GetWA800MHz() && s.GetHas4DNDC());
}
