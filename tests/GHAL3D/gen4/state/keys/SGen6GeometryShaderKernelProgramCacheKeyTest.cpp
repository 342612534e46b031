// Tests of the newer geometry kernel-program key and its vertex element record: the byte
// layout of every accessor, the comparison over all 190 bytes, the handle fallback, the
// reading of a vertex element, and the geometry decomposer's refusal of the key.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/state/keys/SGen6GeometryShaderKernelProgramCacheKey.h"
#include "support/AllocFailure.h"
#include "support/lir/StageSymbolTables.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
typedef SGen6GeometryShaderKernelProgramCacheKey Key;

namespace
{
std::vector<uint8_t> Bytes(const Key& key)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&key);
    return std::vector<uint8_t>(b, b + sizeof(Key));
}

uint32_t Word(const std::vector<uint8_t>& bytes, unsigned int offset)
{
    uint32_t w = 0;
    std::memcpy(&w, bytes.data() + offset, 4);
    return w;
}
} // namespace

TEST(SGen6GeometryShaderKernelProgramCacheKey, EveryAccessorWritesItsOwnBits)
{
    Key key{};
    key.SetGeometryShaderHandle(0x11111111);
    key.SetStreamOutputHandle(0x22222222);
    key.SetPixelShaderHandle(0x33333333);
    key.SetVertexShaderHandle(0x44444444);
    key.GetVertexElement(2)->SetEnable(true);
    key.GetVertexElement(33)->SetUsage(SHADER_CHANNEL_W, static_cast<SHADER_USAGE>(0x3F));
    key.SetVertexElementMaxIndex(0x7F); // the low 6 bits kept
    key.SetClipperPrimitiveTopologyType(static_cast<PRIMITIVE_TOPOLOGY_TYPE>(21));
    key.SetPrimitiveTopologyType(static_cast<PRIMITIVE_TOPOLOGY_TYPE>(0x13));
    key.SetDefaultColorInterpolationMode(static_cast<SHADER_INTERPOLATION_MODE>(5));
    key.SetDefaultTextureCoordinateInterpolationMode(static_cast<SHADER_INTERPOLATION_MODE>(0xA));
    const std::vector<uint8_t> b = Bytes(key);
    EXPECT_EQ(Word(b, 0), 0x11111111u);
    EXPECT_EQ(Word(b, 4), 0x22222222u);
    EXPECT_EQ(Word(b, 8), 0x33333333u);
    EXPECT_EQ(Word(b, 12), 0x44444444u);
    EXPECT_EQ(Word(b, 16 + 5 * 2), 1u);
    EXPECT_EQ(Word(b, 16 + 5 * 33), 0x3Fu << 19);
    // Byte 186: max index 0x3F in bits 0-5, the clipper topology 21's bits 0-1 (1) in 6-7;
    // byte 187: its bits 2-4 (5) in 0-2, the primitive topology in 3-7.
    EXPECT_EQ(b[186], 0x3F | (1 << 6));
    EXPECT_EQ(b[187], 5 | (0x13 << 3));
    EXPECT_EQ(b[188], 5 | (0xA << 4));
    EXPECT_EQ(b[189], 0);
    EXPECT_EQ(key.GetClipperPrimitiveTopologyType(), 21u);
    EXPECT_EQ(key.GetPrimitiveTopologyType(), 0x13u);
    EXPECT_EQ(key.GetVertexElementMaxIndex(), 0x3Fu);
    EXPECT_EQ(key.GetDefaultColorInterpolationMode(), 5u);
    EXPECT_EQ(key.GetDefaultTextureCoordinateInterpolationMode(), 0xAu);
    // Only the bytes above changed.
    for (unsigned int i = 0; i < sizeof(Key); ++i)
    {
        const bool written = i < 16 || i == 26 || (i >= 181 && i <= 184) || (i >= 186 && i <= 188);
        if (!written)
        {
            EXPECT_EQ(b[i], 0) << i;
        }
    }
    EXPECT_EQ(key.GetVertexElement(34), nullptr);
}

TEST(SGen6GeometryShaderKernelProgramCacheKey, KeysCompareOverAll190Bytes)
{
    Key a{};
    Key b{};
    EXPECT_TRUE(a == b);
    reinterpret_cast<uint8_t*>(&b)[189] = 1;
    EXPECT_FALSE(a == b);
    reinterpret_cast<uint8_t*>(&a)[189] = 1;
    EXPECT_TRUE(a == b);
    reinterpret_cast<uint8_t*>(&a)[100] = 7;
    EXPECT_TRUE(a != b);
}

TEST(SGen6GeometryShaderKernelProgramCacheKey, TheHandleFallsBackToTheStreamOutput)
{
    Key key{};
    key.SetStreamOutputHandle(7);
    EXPECT_EQ(key.GetHandle(), 7u);
    key.SetGeometryShaderHandle(3);
    EXPECT_EQ(key.GetHandle(), 3u);
}

TEST(SGen6GeometryShaderKernelProgramCacheKey, TheVertexElementRecord)
{
    GSVertexElement e{};
    e.SetUsage(SHADER_CHANNEL_Z, static_cast<SHADER_USAGE>(19));
    EXPECT_EQ(e.GetUsage(SHADER_CHANNEL_Z), 19u);
    EXPECT_EQ(e.GetUsage(SHADER_CHANNEL_X), 0u);
    EXPECT_EQ(e.GetUsage(SHADER_CHANNEL_Y), 0u);
    EXPECT_EQ(e.GetUsage(SHADER_CHANNEL_W), 0u);
    EXPECT_FALSE(e.GetEnable());
    EXPECT_EQ(e.Value, 19u << 13);

    // From an element: the enable byte's bit 0 and the one usage word into every channel;
    // the element's other fields are not read, bits 25-31 are kept.
    SVertexElement element{};
    element.Usage = static_cast<SHADER_USAGE>(5);
    element.UsageIndex = 3;
    element.ByteOffset = 64;
    element.Enable = true;
    GSVertexElement g{};
    g.Value = 0xFE000000u;
    g = element;
    EXPECT_TRUE(g.GetEnable());
    for (unsigned int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(g.GetUsage(static_cast<SHADER_CHANNEL>(c)), 5u);
    }
    EXPECT_EQ(g.Value >> 25, 0x7Fu);
    element.Enable = false;
    g = element;
    EXPECT_FALSE(g.GetEnable());
}

TEST(SGen6GeometryShaderKernelProgramCacheKey, TheGeometryDecomposerRefusesItWithoutAllocating)
{
    gfxtest::ir::SBuiltGeometryShader shader({}, gfxtest::ir::SGeometryDecls().Output(0));
    lirtest::SGeometrySymbolTable table;
    const Key key{};
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            CGen4GeometryShaderDecomposer* d = nullptr;
            point.Arm();
            EXPECT_EQ(CGen4GeometryShaderDecomposer::Create(nullptr, PLATFORM{10, 7, 7}, 4,
                                                            shader.shader, nullptr, &key,
                                                            table.table, false, false, false, d),
                      2u);
            point.Disarm();
            EXPECT_EQ(d, nullptr);
        });
    EXPECT_EQ(failed, 0u);
}
