// g575_zerotextureTest.cpp: the anti-aliased point table, the zero textures' host records and
// the life of both kinds of driver-made texture.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_glenums.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureformat.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_zerotexture.h"
#include "support/AllocFailure.h"
#include "support/TextureFixture.h"

using namespace g575gl;

namespace
{
// Reads two bytes at a byte offset into a record. The memcpy avoids the alignment and aliasing
// trouble of casting the pointer, and gives the value in the host's byte order. Nothing checks the
// offset, so the caller must keep it inside the record.
uint16_t U16(const void* record, size_t offset)
{
    uint16_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof(v));
    return v;
}

float F32(const void* record, size_t offset)
{
    float v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof(v));
    return v;
}

// Finds level n by skipping the levels before it, which lie back to back with no padding, each a
// square of 64 >> k bytes a side. Level 2, for example, starts at 4096 + 1024 = 5120. An n of 7
// gives the end of the table, so that result may be compared but not read.
const uint8_t* LevelData(uint32_t n)
{
    const uint8_t* data = g575AAPointTextureData();
    for (uint32_t k = 0; k < n; ++k)
    {
        data += (64u >> k) * (64u >> k);
    }
    return data;
}

// The quoted rows of the table.
TEST(AAPointTexture, TableHoldsTheQuotedRows)
{
    // The seven squares add up as 4096 + 1024 + 256 + 64 + 16 + 4 + 1 = 5461.
    EXPECT_EQ(LevelData(7) - g575AAPointTextureData(), 5461);
    // A disc that just fits a one-texel square covers pi / 4 of it, and 255 x 0.7854 = 200.27
    // rounds down to 200. In the 2x2 level each texel holds a quarter of the disc, which is the
    // same share, hence four more 200s.
    EXPECT_EQ(LevelData(6)[0], 200);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(LevelData(5)[i], 200) << i;
    }
    const uint8_t level4[16] = {80,  232, 232, 80,  232, 255, 255, 232,
                                232, 255, 255, 232, 80,  232, 232, 80};
    EXPECT_EQ(std::memcmp(LevelData(4), level4, sizeof(level4)), 0);
    uint8_t row0[64] = {};
    const uint8_t edge[16] = {27,  84,  133, 173, 205, 229, 245, 253,
                              253, 245, 229, 205, 173, 133, 84,  27};
    // The disc touches the top row only near its middle, so columns 24 to 39 hold the edge values
    // and the 24 texels on either side stay 0.
    std::memcpy(row0 + 24, edge, sizeof(edge));
    EXPECT_EQ(std::memcmp(LevelData(0), row0, sizeof(row0)), 0);
}

// Every level is symmetric in x, y and the diagonal, full inside the disc, empty outside it,
// and its texels add up to about 255 x the disc's area.
TEST(AAPointTexture, LevelsAreDiscs)
{
    for (uint32_t n = 0; n < 7; ++n)
    {
        const uint32_t s = 64u >> n;
        const uint8_t* data = LevelData(n);
        double sum = 0;
        for (uint32_t y = 0; y < s; ++y)
        {
            for (uint32_t x = 0; x < s; ++x)
            {
                const uint8_t v = data[y * s + x];
                sum += v;
                // Mirroring in x and swapping x with y together imply the mirror in y, so two
                // comparisons cover all three symmetries.
                EXPECT_EQ(v, data[y * s + (s - 1 - x)]);
                EXPECT_EQ(v, data[x * s + y]);
                // Corner distances from the centre decide full and empty squares.
                const double c = s / 2.0;
                // The distance to the texel's farthest corner along each axis. If even that corner
                // is within the radius c, the whole texel is covered. In the 4x4 level, texel (1,
                // 1) gives 1 + 1 <= 4 and must be 255, while (0, 1) gives 4 + 1 > 4 and is left
                // unchecked here.
                const double nx = std::fmax(std::fabs(x - c), std::fabs(x + 1 - c));
                const double ny = std::fmax(std::fabs(y - c), std::fabs(y + 1 - c));
                if (nx * nx + ny * ny <= c * c)
                {
                    EXPECT_EQ(v, 255) << n << " " << x << " " << y;
                }
                // The distance to the texel's nearest point along each axis; if that is already at
                // or beyond the radius, the disc misses the texel. The final 0 is for a texel that
                // straddles the centre, which happens only in the 1x1 level, where c is 0.5.
                const double fx = x + 1 <= c ? c - (x + 1) : (x >= c ? x - c : 0);
                const double fy = y + 1 <= c ? c - (y + 1) : (y >= c ? y - c : 0);
                if (fx * fx + fy * fy >= c * c)
                {
                    EXPECT_EQ(v, 0) << n << " " << x << " " << y;
                }
            }
        }
        const double area = 255.0 * M_PI * (s / 2.0) * (s / 2.0);
        // Rounding down can only lose coverage, so the sum never exceeds the area and falls short
        // by less than one per texel. For the 4x4 level the sum is 4 x 80 + 8 x 232 + 4 x 255 =
        // 3196, between 3188.4 and 3204.4.
        EXPECT_LE(sum, area);
        EXPECT_GE(sum, area - s * s) << "each texel rounds down by less than 1";
    }
}

class ZeroTextureTest : public gfxtest::TextureTest
{
};

// The record of a cube-map zero texture and of a depth 2D one, byte by byte.
TEST_F(ZeroTextureTest, RecordsHoldTheListedBytes)
{
    // Indexed by target; each entry is the value expected in byte 129 of that target's record.
    const uint8_t dimensions[7] = {4, 0x10, 5, 4, 0, 0x24, 0x20};
    for (uint32_t target = 0; target < 7; ++target)
    {
        for (uint32_t depth = 0; depth < 2; ++depth)
        {
            GLDTextureRec* texture = glrCreateZeroTexture(m_shared, depth, target);
            ASSERT_NE(texture, nullptr);
            const GLDHostTextureRec* r = texture->ownedHost;
            // The texture uses the very record it owns, so both pointers must agree.
            ASSERT_EQ(texture->host, r);
            const uint8_t* b = reinterpret_cast<const uint8_t*>(r);
            const uint32_t faces = target == 0 ? 6 : 1;
            // The five extra faces of target 0 add 5 x 15 level entries, and 2400 / 75 makes 32
            // bytes for each. Both sizes include the four texel bytes at the very end.
            const size_t bytes = target == 0 ? 3084 : 684;
            EXPECT_EQ(U16(r, 0), target | 0x1000);
            EXPECT_EQ(U16(r, 4), depth ? 0x1902 : 0x1908);
            EXPECT_EQ(b[6], 4);
            EXPECT_EQ(b[7], 4);
            EXPECT_EQ(F32(r, 8), 1.0f);
            EXPECT_EQ(U16(r, 24), 0x2901);
            EXPECT_EQ(U16(r, 26), 0x2901);
            EXPECT_EQ(U16(r, 28), 0x2901);
            EXPECT_EQ(U16(r, 30), 0x2600);
            EXPECT_EQ(U16(r, 32), 0x2600);
            EXPECT_EQ(U16(r, 104), 0x2600);
            EXPECT_EQ(U16(r, 34), 0x85BD);
            EXPECT_EQ(F32(r, 52), 1.0f);
            EXPECT_EQ(F32(r, 56), -1000.0f);
            EXPECT_EQ(F32(r, 60), 1000.0f);
            EXPECT_EQ(U16(r, 68), 0);
            EXPECT_EQ(U16(r, 70), 1000);
            EXPECT_EQ(U16(r, 72), 0x0203);
            EXPECT_EQ(U16(r, 80), 0x1909);
            EXPECT_EQ(b[82] & 1, 0);
            EXPECT_EQ(b[83] & 2, 0);
            EXPECT_EQ(U16(r, 96), 0x8058);
            EXPECT_EQ(U16(r, 100), 0x80E1);
            EXPECT_EQ(U16(r, 102), 0x8367);
            EXPECT_EQ(U16(r, 110), 1);
            EXPECT_EQ(U16(r, 112), 1);
            EXPECT_EQ(b[125], 0);
            EXPECT_EQ(b[126], 1);
            EXPECT_EQ(b[127], 0);
            EXPECT_EQ(b[128], faces);
            EXPECT_EQ(b[129], dimensions[target]);
            EXPECT_EQ(U16(r, 142), 1) << "face 0 loads level 0";
            // Only face 0 has its load bit set, even for the cube map, whose six faces each have
            // level 0 marked present at offset 130 onwards.
            for (uint32_t f = 1; f < 6; ++f)
            {
                EXPECT_EQ(U16(r, 142 + 2 * f), 0);
            }
            EXPECT_EQ(U16(r, 188), 0x1908);
            EXPECT_EQ(U16(r, 190), 0x1401);
            // The single opaque black texel sits inside the record, after the level entries, so it
            // needs no allocation of its own and lives exactly as long as the record.
            const uint8_t* texel = b + bytes - 4;
            const uint8_t black[4] = {0, 0, 0, 255};
            EXPECT_EQ(std::memcmp(texel, black, 4), 0);
            for (uint32_t f = 0; f < faces; ++f)
            {
                EXPECT_EQ(U16(r, 130 + 2 * f), 1);
                // Levels are stored face by face with 15 entries for each, so face 2 starts at
                // entry 30.
                const GLDHostTextureLevelRec& l0 = r->levels[15 * f];
                EXPECT_EQ(l0.format, 0x80E1);
                EXPECT_EQ(l0.type, 0x8367);
                // A 1x1x1 level with a row length and image height of 1 adds up to 5.
                EXPECT_EQ(l0.width + l0.height + l0.depth + l0.rowLength + l0.imageHeight, 5);
                EXPECT_EQ(l0.byte15, 0x30);
                // Every face points at the same texel, so a cube map does not need six copies.
                EXPECT_EQ(l0.pixels, texel);
                // Entries that have no image keep the same default format and type as offsets 188
                // and 190.
                for (uint32_t l = 1; l < 15; ++l)
                {
                    EXPECT_EQ(r->levels[15 * f + l].format, 0x1908);
                    EXPECT_EQ(r->levels[15 * f + l].type, 0x1401);
                }
            }
            EXPECT_NE(texture->dirty & kG575TextureDirtySomeLevels, 0);
            // A depth zero texture keeps GL_RGBA8 as its internal format: data type 4.
            glrSetTextureDataType(m_shared, texture);
            EXPECT_EQ(texture->dataType, 4);
            // Textures made directly through glrCreateZeroTexture are not put in the group's slots
            // here, so each pass destroys its own.
            glrDestroyZeroTexture(m_shared, texture);
        }
    }
    // Targets run from 0 to 6, so 7 is the first one refused.
    EXPECT_EQ(glrCreateZeroTexture(m_shared, 0, 7), nullptr);
}

// A zero texture whose record or texture cannot be allocated is not made, and nothing leaks;
// one that is made and destroyed leaves nothing behind.
TEST_F(ZeroTextureTest, CreationFailsCleanly)
{
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            GLDTextureRec* texture = glrCreateZeroTexture(m_shared, 1, kGLDTargetCubeMap);
            // Disarming comes before the destroy call so that the armed failure covers creation
            // alone.
            if (p.Disarm())
            {
                EXPECT_EQ(texture, nullptr);
            }
            // This also runs after a failed creation, so it relies on the destroy call accepting
            // null.
            glrDestroyZeroTexture(m_shared, texture);
        });
}

// The share group makes one zero texture per target and depth kind on first use and destroys
// them with the group.
TEST_F(ZeroTextureTest, SharedSlotsAreMadeOnceAndDestroyedWithTheGroup)
{
    GLDTextureRec* a = g575SharedZeroTexture(m_ctx.get(), kGLDTarget3D, false);
    GLDTextureRec* b = g575SharedZeroTexture(m_ctx.get(), kGLDTarget3D, true);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(g575SharedZeroTexture(m_ctx.get(), kGLDTarget3D, false), a);
    // Slots are indexed by depth kind first, then by target, with false as 0 and true as 1.
    EXPECT_EQ(m_shared->zeroTextures[0][kGLDTarget3D], a);
    EXPECT_EQ(m_shared->zeroTextures[1][kGLDTarget3D], b);
    EXPECT_EQ(g575SharedZeroTexture(m_ctx.get(), 7, false), nullptr);
    // TearDown destroys the group; the leak checker sees anything it left.
}

// The anti-aliased point texture: made once per context, a 7-level alpha mip-map over the
// table, data type 23, dirty for a full load; destroyed with the context's zero textures.
TEST_F(ZeroTextureTest, AAPointTextureIsMadeOnce)
{
    glrTovikGenerateAAPointTexture(m_ctx.get());
    GLDTextureRec* texture = m_ctx->hw.zeroTextures[kG575AAPointTextureSlot];
    ASSERT_NE(texture, nullptr);
    // The second call must find the filled slot and leave it alone; a new texture here would
    // orphan the first.
    glrTovikGenerateAAPointTexture(m_ctx.get());
    EXPECT_EQ(m_ctx->hw.zeroTextures[kG575AAPointTextureSlot], texture);
    const GLDHostTextureRec* r = texture->host;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(r);
    EXPECT_EQ(texture->dataType, 23);
    EXPECT_EQ(texture->dirty & 7, 7);
    for (uint16_t wrap : r->wrap)
    {
        EXPECT_EQ(wrap, kClampToBorder);
    }
    EXPECT_EQ(r->minFilter, kLinearMipmapLinear);
    EXPECT_EQ(r->sizeMinFilter, kLinearMipmapLinear);
    EXPECT_EQ(r->magFilter, kLinear);
    const uint8_t bytes116[8] = {6, 6, 0, 6, 6, 6, 0, 6};
    EXPECT_EQ(std::memcmp(b + 116, bytes116, 8), 0);
    EXPECT_EQ(b[107], 6);
    EXPECT_EQ(r->firstLevel, 0);
    EXPECT_EQ(r->lastLevel, 6);
    EXPECT_EQ(r->levelCount, 7);
    EXPECT_EQ(r->faceCount, 1);
    EXPECT_EQ(r->internalFormat, kAlpha);
    EXPECT_EQ(r->baseFormat, kAlpha);
    // One bit per level: 0x7F sets bits 0 to 6, so all seven levels are present and waiting to
    // load.
    EXPECT_EQ(r->imageLevels[0], 0x7F);
    EXPECT_EQ(r->loadLevels[0], 0x7F);
    for (uint32_t n = 0; n < 7; ++n)
    {
        const GLDHostTextureLevelRec& l = r->levels[n];
        EXPECT_EQ(l.format, kAlpha);
        EXPECT_EQ(l.type, kUnsignedByte);
        EXPECT_EQ(l.width, 64u >> n);
        EXPECT_EQ(l.height, 64u >> n);
        EXPECT_EQ(l.rowLength, 64u >> n);
        EXPECT_EQ(l.imageHeight, 64u >> n);
        EXPECT_EQ(l.depth, 1);
        // The levels point straight into the constant table instead of a copy, so their offsets
        // must match the packing that LevelData walks.
        EXPECT_EQ(l.pixels, LevelData(n));
    }
    // The slot must be cleared as well as the texture destroyed, or the context would keep a
    // dangling pointer.
    g575DestroyContextZeroTextures(m_ctx.get());
    EXPECT_EQ(m_ctx->hw.zeroTextures[kG575AAPointTextureSlot], nullptr);
}
} // namespace
