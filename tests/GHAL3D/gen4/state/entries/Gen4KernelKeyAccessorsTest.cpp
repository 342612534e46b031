// Tests of the kernel keys' accessors at their edges: each setter writes exactly its own bits
// (the neighbours of a field stay as they were), values are cut to the field's width, and the
// guarded setters change nothing outside their range while the guarded getters answer 0.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/keys/SGen4ClipperKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/keys/SGen4SetupKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/keys/SGen4VertexShaderKernelProgramCacheKey.h"

using namespace GHAL3D;

namespace
{
// Copies with memcpy because a field's word need not be an aligned uint32_t inside the key. The
// byte argument counts from the start of the whole key, so a check on a nested struct adds that
// struct's own offset, such as 536 for the setup key's NonOrthogonalState. The caller keeps byte +
// 4 within the key.
template <class Key> uint32_t WordOf(const Key& key, unsigned int byte)
{
    uint32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(&key) + byte, 4);
    return word;
}
template <class Key> uint8_t ByteOf(const Key& key, unsigned int byte)
{
    return reinterpret_cast<const unsigned char*>(&key)[byte];
}
// A key of all one bits, so that a setter that writes more than its field shows.
template <class Key> Key Ones()
{
    // The memset overwrites the whole object, so the key needs no initial value. Starting from
    // ones also shows a setter that fails to clear old bits: ORing a 0 into a field would leave it
    // full.
    Key key;
    std::memset(static_cast<void*>(&key), 0xFF, sizeof(key));
    return key;
}

TEST(Gen4KernelKeyAccessors, SetupKeyFieldsAndGuards)
{
    SGen4SetupKernelProgramCacheKey key{};
    SGen4SetupKernelProgramCacheKey::SNonOrthogonalState& state = key.NonOrthogonalState;
    // Binding entries are 6 bits wide, five to a word. Entry 7 is therefore the third entry of
    // word 1, at bit 2 * 6 = 12.
    state.SetBindingTable(7, 12);
    EXPECT_EQ(WordOf(key, 536 + 4), 12u << 12) << "word 1, bits 12-17";
    EXPECT_EQ(state.GetBindingTable(7), 12u);
    // The copy is taken after a real write, so the refused calls below are compared with a key
    // that is not empty.
    const SGen4SetupKernelProgramCacheKey before = key;
    // These calls step just past a limit, by value or by index: a binding of 34, entry 32,
    // coordinate 16, a wrap value of 8 in 3 bits, fog register 32. The two index limits differ:
    // the output side takes up to 33 and the input side refuses 32.
    state.SetBindingTable(3, 34);
    state.SetBindingTable(32, 1);
    state.SetTextureCoordinatePointSpriteEnable(16, true);
    state.SetTextureCoordinateWrapShortest(16, 1);
    state.SetTextureCoordinateWrapShortest(0, 8);
    state.SetFogSourceIndex(32);
    key.PreUnitOutput.SetMaxIndex(34);
    key.PostUnitInput.SetMaxIndex(32);
    EXPECT_EQ(key, before);
    EXPECT_EQ(state.GetBindingTable(32), 0u);
    EXPECT_FALSE(state.GetTextureCoordinatePointSpriteEnable(16));

    // The 4-bit mode straddles two bytes. 13 is binary 1101: its low bits 01 land in bits 6-7 of
    // byte 28 and its high bits 11 in bits 0-1 of byte 29.
    state.SetDefaultColorInterpolationMode(static_cast<SHADER_INTERPOLATION_MODE>(13));
    EXPECT_EQ(ByteOf(key, 536 + 28) >> 6, 1u);
    EXPECT_EQ(ByteOf(key, 536 + 29) & 3u, 3u);
    EXPECT_EQ(state.GetDefaultColorInterpolationMode(), 13u);
    // Three bits per coordinate put coordinate 15 at bit 45, which is bit 5 of the group's sixth
    // byte, and 7 << 5 is 0xE0.
    state.SetTextureCoordinateWrapShortest(15, 7);
    EXPECT_EQ(ByteOf(key, 536 + 49), 0xE0u) << "bits 45-47 of the group";
    key.PreUnitOutput.SetMaxIndex(33);
    EXPECT_EQ(ByteOf(key, 272), 33u);

    // A plain field keeps only its width: a fill mode of 5 stores 1, and the origin mode of
    // a point sprite one bit.
    SGen4SetupKernelProgramCacheKey ones = Ones<SGen4SetupKernelProgramCacheKey>();
    // 5 is binary 101 and the field is bits 2-3 of the byte. The stored 01 clears bit 3 alone,
    // which turns 0xFF into 0xF7.
    ones.NonOrthogonalState.SetFrontfaceFillMode(static_cast<RENDERSTATE_FILL_MODE>(5));
    EXPECT_EQ(ByteOf(ones, 536 + 28), 0xF7u);
    ones.NonOrthogonalState.SetTextureCoordinatePointSpriteOriginMode(
        0, static_cast<RENDERSTATE_POINTSPRITE_ORIGIN_MODE>(2));
    // An origin mode of 2 has a low bit of 0, so coordinate 0 loses its bit and the other 31 bits
    // of the word stay set.
    EXPECT_EQ(WordOf(ones, 536 + 40), 0xFFFFFFFEu);
}

TEST(Gen4KernelKeyAccessors, ClipperKeyFieldsAreCutToTheirWidths)
{
    SGen4ClipperKernelProgramCacheKey ones = Ones<SGen4ClipperKernelProgramCacheKey>();
    SGen4ClipperKernelProgramCacheKey::SVertexElementDescriptor& d =
        ones.VertexElements.Elements[0];
    d.SetUsage(SHADER_CHANNEL_W, static_cast<SHADER_USAGE>(0));
    EXPECT_EQ(WordOf(ones, 0), ~(0x3Fu << 23)) << "channel w: bits 23-28";
    d.SetUsage(SHADER_CHANNEL_Z, static_cast<SHADER_USAGE>(64));
    EXPECT_EQ(WordOf(ones, 0), ~((0x3Fu << 23) | (0x3Fu << 17))) << "64 cut to 6 bits is 0";

    SGen4ClipperKernelProgramCacheKey key{};
    // A count may equal the capacity of 34, unlike a highest index, which ends at 33. The count
    // lies at byte 136, right behind 34 elements of 4 bytes.
    key.VertexElements.SetCount(35);
    EXPECT_EQ(key.VertexElements.GetCount(), 0u);
    key.VertexElements.SetCount(34);
    EXPECT_EQ(ByteOf(key, 136), 34u);
    key.NonOrthogonalState.SetFrontfaceFillMode(static_cast<RENDERSTATE_FILL_MODE>(5));
    EXPECT_EQ(ByteOf(key, 140), 1u << 6);
    key.NonOrthogonalState.SetHas4DNDC(true);
    EXPECT_EQ(ByteOf(key, 142), 2u);
}

TEST(Gen4KernelKeyAccessors, ShaderKeyFieldsAndGuards)
{
    SGen4VertexShaderKernelProgramCacheKey vertex{};
    // Offset 34 is storable although elements end at 33. The refused 35 must leave the earlier 34
    // in place, not reset it to 0.
    vertex.PreUnitOutput.SetPositionVertexElementOffset(34);
    EXPECT_EQ(vertex.PreUnitOutput.GetPositionVertexElementOffset(), 34u);
    vertex.PreUnitOutput.SetPositionVertexElementOffset(35);
    EXPECT_EQ(vertex.PreUnitOutput.GetPositionVertexElementOffset(), 34u);

    SGen4GeometryShaderKernelProgramCacheKey geometry{};
    geometry.VertexElements.SetMaxIndex(33);
    EXPECT_EQ(geometry.VertexElements.GetMaxIndex(), 33u);
    geometry.VertexElements.SetMaxIndex(34);
    EXPECT_EQ(geometry.VertexElements.GetMaxIndex(), 33u);
    SGen4GeometryShaderKernelProgramCacheKey other = geometry;
    // Byte 160 is the key's last byte, past its last full word, so a comparison by whole words
    // would miss it.
    reinterpret_cast<unsigned char*>(&other)[160] = 1;
    EXPECT_FALSE(other == geometry);

    SGen4PixelShaderKernelProgramCacheKey pixel = Ones<SGen4PixelShaderKernelProgramCacheKey>();
    pixel.NonOrthogonalState.SetFogFunction(static_cast<RENDERSTATE_FOG_FUNCTION>(2));
    EXPECT_EQ(WordOf(pixel, 4), ~(1u << 7)) << "bit 8 set, bit 7 clear, bit 6 untouched";
    EXPECT_EQ(pixel.NonOrthogonalState.GetFogFunction(), 2u);
    pixel.NonOrthogonalState.SetChromaKeyMode(0, static_cast<SAMPLER_CHROMAKEY_MODE>(4));
    EXPECT_EQ(WordOf(pixel, 8), ~3u) << "a mode of 4 cut to 2 bits is 0";
    // 0x10 has no bit within the 4-bit mask of register 0, so the field becomes 0 and the masks of
    // registers 1 to 7 keep their ones.
    pixel.PreUnitOutput.SetClipDistanceMask(0, static_cast<SHADER_MASK>(0x10));
    EXPECT_EQ(WordOf(pixel, 28), ~0xFu);

    SGen4PixelShaderKernelProgramCacheKey zero{};
    const SGen4PixelShaderKernelProgramCacheKey before = zero;
    zero.NonOrthogonalState.SetChromaKeyEnable(16, true);
    zero.PreUnitOutput.SetClipDistanceMask(8, SHADER_MASK_XYZW);
    zero.PreUnitOutput.SetPositionIndex(33);
    zero.PreUnitOutput.SetFogSourceIndex(32);
    EXPECT_EQ(zero, before);
    EXPECT_FALSE(zero.NonOrthogonalState.GetChromaKeyEnable(16));
    EXPECT_EQ(zero.PreUnitOutput.GetClipDistanceMask(8), 0u);
    // 32 is the highest position index the setter takes, one past the last input register, 31.
    zero.PreUnitOutput.SetPositionIndex(32);
    EXPECT_EQ(zero.PreUnitOutput.GetPositionIndex(), 32u);
    SGen4PixelShaderKernelProgramCacheKey tail = before;
    // Byte 23 is the top byte of the word at offset 20. A difference there alone must still make
    // two keys unequal.
    reinterpret_cast<unsigned char*>(&tail)[23] = 1;
    EXPECT_FALSE(tail == before);
}
} // namespace
