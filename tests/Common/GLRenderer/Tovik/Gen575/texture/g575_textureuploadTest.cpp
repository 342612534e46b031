// g575_textureuploadTest.cpp: the texture layouts, the load into the stand-in kernel's objects
// (mapped header, blit lists, staging data), partial loads, failures, unique ids, and the read
// back of loaded levels, straight from staging and through the page-off path.
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/device/g575_glenums.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_kernelobject.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_pixels.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureformat.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texturereadback.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureupload.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_zerotexture.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Platform/Host/PixelLibrary.h"
#include "Platform/Kernel/KernelControl.h"
#include "support/AllocFailure.h"
#include "support/KernelFixture.h"
#include "support/TextureFixture.h"

using namespace g575gl;
using PlatformHost::HostTexture;

namespace
{
// ----- layouts, from the worked sizes -----

TEST(TextureLayout, SurfaceSizesAndTilings)
{
    // 100 x 60 RGBA8, all seven levels: 60 + max(30, 16 + 8 + 4 + 2 + 2) rows, Y tiled.
    G575SurfaceSize size = g575SurfaceLayout(100, 60, 1, 1, 7, false);
    EXPECT_EQ(size.width, 100u);
    EXPECT_EQ(size.rows, 92u);
    EXPECT_EQ(g575TextureTiling(4), kG575TilingY);
    uint32_t tiles = g575PitchInTiles(100 * 4, kG575TilingY);
    EXPECT_EQ(tiles, 4u);
    EXPECT_EQ(g575PitchBytes(tiles, kG575TilingY), 512u);
    EXPECT_EQ(g575SurfaceBytes(tiles, 92, kG575TilingY), 49152u);
    // The same as RGBA32F (data type 48): X tiled, 1,600 bytes -> 4 tiles of 512, rows by 8.
    EXPECT_EQ(g575TextureTiling(48), kG575TilingX);
    tiles = g575PitchInTiles(100 * 16, kG575TilingX);
    EXPECT_EQ(tiles, 4u);
    EXPECT_EQ(g575PitchBytes(tiles, kG575TilingX), 2048u);
    EXPECT_EQ(g575SurfaceBytes(tiles, 92, kG575TilingX), 4u * 12 * 4096);
    // A cube map of 32 x 32: blocks of 32 + 16 + 22 rows.
    uint32_t w = 32;
    uint32_t h = 32;
    glrComputeCubeWidthHeight(&w, &h, 6, false);
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 420u);
    EXPECT_EQ(g575SurfaceLayout(32, 32, 1, 6, 6, false).rows, 420u);
    // 16 x 16 x 4, two levels: 4 x 16 rows, then the two 8 x 8 slices side by side.
    EXPECT_EQ(g575SurfaceLayout(16, 16, 4, 1, 2, false).rows, 72u);
    EXPECT_EQ(numberOfBlitTransfers(4, 0, 2, 1), 7u);
    EXPECT_EQ(numberOfBlitTransfers(1, 0, 5, 6), 36u);
    EXPECT_EQ(numberOfBlitTransfers(1, 3, 2, 6), 0u);
}

TEST(TextureLayout, LevelOffsets)
{
    struct Case
    {
        uint32_t w, h, d;
        bool compressed, cube;
        uint32_t level, sliceOrFace, x, y;
    } cases[] = {
        {64, 64, 1, false, false, 0, 0, 0, 0},
        {64, 64, 1, false, false, 1, 0, 0, 64},
        {64, 64, 1, false, false, 3, 0, 32, 80},
        {64, 64, 1, false, false, 4, 0, 32, 88},
        {100, 60, 1, false, false, 2, 0, 52, 60}, // ((50 + 3) & ~3, even(60))
        {100, 60, 1, false, false, 3, 0, 52, 76}, // + even(15)
        {7, 7, 1, false, false, 1, 0, 0, 8},      // even(7)
        // Compressed (in blocks): no even rounding; level n >= 2 at (W + 1) >> 1.
        {5, 5, 1, true, false, 1, 0, 0, 5},
        {5, 5, 1, true, false, 2, 0, 3, 5},
        {5, 5, 1, true, false, 3, 0, 3, 6},
        // Cube: faces are blocks of 32 + 16 + 22 = 70 rows.
        {32, 32, 1, false, true, 0, 2, 0, 140},
        {32, 32, 1, false, true, 2, 5, 16, 350 + 32}, // beside level 1
        {8, 8, 1, true, true, 0, 1, 0, 8 + 4 + 11},
        // 3D 16 x 16 x 4: level 0 slices stacked, level 1's two slices side by side.
        {16, 16, 4, false, false, 0, 3, 0, 48},
        {16, 16, 4, false, false, 1, 0, 0, 64},
        {16, 16, 4, false, false, 1, 1, 8, 64},
        {16, 16, 8, false, false, 1, 3, 8, 128 + 8},
    };
    for (const Case& c : cases)
    {
        uint32_t x = ~0u;
        uint32_t y = ~0u;
        glrLevelOffsetXY(c.w, c.h, c.d, c.compressed, c.cube, 0, c.level, c.sliceOrFace, &x, &y);
        EXPECT_EQ(x, c.x) << c.w << "x" << c.h << "x" << c.d << " level " << c.level;
        EXPECT_EQ(y, c.y) << c.w << "x" << c.h << "x" << c.d << " level " << c.level;
    }
}

class TextureTestTwoGroups : public gfxtest::TextureTest
{
};

TEST(TextureUniqueId, IdsRestartAtOneAndNeverRepeatAcrossThreads)
{
    gUniqueTextureId.store(0x7FFFFFFFFFFFFFFEull);
    EXPECT_EQ(g575NextUniqueTextureId(), 0x7FFFFFFFFFFFFFFFull);
    EXPECT_EQ(g575NextUniqueTextureId(), 1u);
    EXPECT_EQ(g575NextUniqueTextureId(), 2u);
    // Two threads (as two share groups' loads would) draw disjoint ids.
    std::vector<uint64_t> a(20000);
    std::vector<uint64_t> b(20000);
    std::thread first(
        [&]
        {
            for (uint64_t& id : a)
            {
                id = g575NextUniqueTextureId();
            }
        });
    std::thread second(
        [&]
        {
            for (uint64_t& id : b)
            {
                id = g575NextUniqueTextureId();
            }
        });
    first.join();
    second.join();
    std::set<uint64_t> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    EXPECT_EQ(all.size(), a.size() + b.size());
}

// Loads in two share groups on two threads draw distinct ids.
TEST_F(TextureTestTwoGroups, LoadsInTwoGroupsNeverShareAnId)
{
    GLDSharedRec* other = nullptr;
    ASSERT_EQ(gldCreateShared(&other, 0b1, nullptr), 0);
    PlatformHost::HostTexture host(1, kGLDTarget2D);
    host.Format(0x8058, 0x80E1, 0x8367).Chain(4, 4);
    static uint8_t texels[64];
    host.Level(0, 0).pixels = texels;
    constexpr int kLoads = 200;
    std::vector<uint64_t> ids[2];
    auto run = [&](GLDSharedRec* shared, std::vector<uint64_t>& out)
    {
        GLDTextureRec* texture = nullptr;
        gldCreateTexture(shared, &texture, host.Record());
        for (int i = 0; i < kLoads; ++i)
        {
            gldModifyTexture(shared, texture, kG575TextureDirtyStorage, 0, 0);
            EXPECT_EQ(gldLoadTexture(shared, texture), 1);
            out.push_back(texture->uniqueId);
        }
        gldDestroyTexture(shared, texture);
    };
    std::thread first(run, m_shared, std::ref(ids[0]));
    std::thread second(run, other, std::ref(ids[1]));
    first.join();
    second.join();
    std::set<uint64_t> all(ids[0].begin(), ids[0].end());
    all.insert(ids[1].begin(), ids[1].end());
    EXPECT_EQ(all.size(), 2u * kLoads);
    gldDestroyShared(other);
}

// ----- loads -----

// The host pixels of every face and level of a host record, as the host keeps them: level l of
// face f is its rows (row length = width) of every slice, one image after another.
class HostPixels
{
public:
    // Fills every level in the image masks with bytes from the seed.
    void Attach(HostTexture& host, uint32_t seed)
    {
        for (uint32_t f = 0; f < host.Faces(); ++f)
        {
            for (uint32_t l = 0; l < kGLDTextureLevels; ++l)
            {
                if (((host.Record()->imageLevels[f] >> l) & 1) == 0)
                {
                    continue;
                }
                GLDHostTextureLevelRec& level = host.Level(f, l);
                std::vector<uint8_t>& bytes = m_levels[f * kGLDTextureLevels + l];
                bytes.resize(Bytes(level));
                for (uint8_t& byte : bytes)
                {
                    seed = seed * 1103515245u + 12345u;
                    byte = static_cast<uint8_t>(seed >> 16);
                }
                level.pixels = bytes.data();
            }
        }
    }
    std::vector<uint8_t>& Of(uint32_t face, uint32_t level)
    {
        return m_levels[face * kGLDTextureLevels + level];
    }
    static uint64_t RowBytes(const GLDHostTextureLevelRec& level)
    {
        if (level.type == 0)
        {
            return static_cast<uint64_t>(glrRowBytes(level.format, 0, level.width)) * 4;
        }
        return static_cast<uint64_t>(glrRowBytes(level.format, level.type, level.width));
    }
    static uint64_t Rows(const GLDHostTextureLevelRec& level)
    {
        return level.type == 0 ? (level.height + 3u) / 4 : level.height;
    }
    static uint64_t Bytes(const GLDHostTextureLevelRec& level)
    {
        return RowBytes(level) * Rows(level) * level.depth;
    }

private:
    std::vector<uint8_t> m_levels[kGLDTextureFaces * kGLDTextureLevels];
};

// How a host level is stored: the plain C++ reference of the conversion the load asks for.
enum class Stored
{
    Same,    // a plain copy
    Swap02,  // RGBA bytes -> BGRA bytes
    U8Float, // 8-bit channels -> floats, same order
};

std::vector<uint8_t> Reference(const std::vector<uint8_t>& host, Stored stored)
{
    if (stored == Stored::Same)
    {
        return host;
    }
    if (stored == Stored::Swap02)
    {
        std::vector<uint8_t> out = host;
        for (size_t i = 0; i + 3 < out.size(); i += 4)
        {
            std::swap(out[i], out[i + 2]);
        }
        return out;
    }
    std::vector<uint8_t> out(host.size() * 4);
    for (size_t i = 0; i < host.size(); ++i)
    {
        const float f = host[i] / 255.0f;
        std::memcpy(&out[4 * i], &f, 4);
    }
    return out;
}

class TextureUploadTest : public gfxtest::TextureTest
{
protected:
    void SetUp() override
    {
        gfxtest::TextureTest::SetUp();
        PlatformHost::ResetPixelProcessCalls();
    }
    void TearDown() override
    {
        for (GLDTextureRec* texture : m_textures)
        {
            gldDestroyTexture(m_shared, texture);
        }
        gfxtest::TextureTest::TearDown();
    }
    GLDTextureRec* Texture(const HostTexture& host)
    {
        GLDTextureRec* texture = MakeTexture(host);
        m_textures.push_back(texture);
        return texture;
    }
    // A texture over the host record with the pixels attached, loaded.
    GLDTextureRec* Loaded(HostTexture& host, HostPixels& pixels, uint32_t seed)
    {
        pixels.Attach(host, seed);
        GLDTextureRec* texture = Texture(host);
        EXPECT_EQ(gldLoadTexture(m_shared, texture), 1);
        return texture;
    }
    static const GfxMappedLevelEntry& Entry(const GLDTextureRec* texture, uint32_t f, uint32_t l)
    {
        return reinterpret_cast<const GfxMappedLevelEntry*>(
            static_cast<uintptr_t>(texture->mappedHeader))[f * kGfxMappedHeaderLevels + l];
    }
    static GfxBlitEntry Blit(const GLDTextureRec* texture, uint32_t f, uint32_t l, uint32_t s)
    {
        GfxBlitEntry blit;
        const uint8_t* header = reinterpret_cast<const uint8_t*>(texture->mappedHeader);
        std::memcpy(&blit, header + 2020 + Entry(texture, f, l).blitOffset + 4 * s, 4);
        return blit;
    }
    static uint8_t* Staging(const GLDTextureRec* texture)
    {
        uint8_t* header = reinterpret_cast<uint8_t*>(texture->mappedHeader);
        uint32_t offset;
        std::memcpy(&offset, header + 2016, 4);
        return header + offset;
    }
    // The bytes a level's slices hold in the staging data, rows of `rowBytes` one after another.
    static std::vector<uint8_t> StagedLevel(const GLDTextureRec* texture, uint32_t f, uint32_t l,
                                            uint64_t rowBytes, uint64_t rows)
    {
        const GfxMappedLevelEntry& entry = Entry(texture, f, l);
        const uint32_t pitch = texture->description.pitch;
        const uint32_t bpp = texture->description.bytesPerPixel;
        std::vector<uint8_t> out;
        for (uint32_t s = 0; s < entry.depth; ++s)
        {
            const GfxBlitEntry blit = Blit(texture, f, l, s);
            const uint8_t* at = Staging(texture) + blit.y * pitch + blit.x * bpp;
            for (uint64_t row = 0; row < rows; ++row)
            {
                out.insert(out.end(), at + row * pitch, at + row * pitch + rowBytes);
            }
        }
        return out;
    }
    std::vector<GLDTextureRec*> m_textures;
};

// The header of a 16 x 8 RGBA8 2D texture of five levels, by hand: levels at (0, 0), (0, 8),
// (8, 8), (8, 10), (8, 12); pitch 128 bytes; one blit each; staging after the 20 blit bytes at
// the next 64-byte boundary.
TEST_F(TextureUploadTest, MappedHeaderOfATwoDimensionalTexture)
{
    HostTexture host(1, kGLDTarget2D);
    host.Format(kRgba8, kBgra, kUnsignedInt8888Rev).Chain(16, 8, 1, 5);
    HostPixels pixels;
    GLDTextureRec* texture = Loaded(host, pixels, 1);
    ASSERT_NE(texture->kernelObject, nullptr);
    EXPECT_EQ(texture->dirty & 7, 0);
    EXPECT_EQ(texture->kernelObject->kind, kGfxObjectStandard);
    EXPECT_EQ(texture->description.pitch, 128u);
    EXPECT_EQ(texture->description.tiling, 3u);
    EXPECT_EQ(texture->description.pitchInTiles, 1u);
    EXPECT_EQ(texture->description.word44, 4096u) << "14 rows in one Y tile";
    EXPECT_EQ(texture->description.word40, 4096u + 5 * 4 + 64);
    const uint8_t* header = reinterpret_cast<const uint8_t*>(texture->mappedHeader);
    const uint8_t* staging = Staging(texture);
    EXPECT_EQ(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(staging)) % 64, 0u);
    EXPECT_GE(staging, header + 2020 + 20);
    EXPECT_LT(staging, header + 2020 + 20 + 64);
    const uint32_t places[5][2] = {{0, 0}, {0, 8}, {8, 8}, {8, 10}, {8, 12}};
    for (uint32_t l = 0; l < 5; ++l)
    {
        const GfxMappedLevelEntry& entry = Entry(texture, 0, l);
        EXPECT_EQ(entry.blitOffset, 4 * l);
        EXPECT_EQ(entry.width, std::max(16u >> l, 1u));
        EXPECT_EQ(entry.height, std::max(8u >> l, 1u));
        EXPECT_EQ(entry.depth, 1u);
        const GfxBlitEntry blit = Blit(texture, 0, l, 0);
        EXPECT_EQ(blit.x, places[l][0]) << l;
        EXPECT_EQ(blit.y, places[l][1]) << l;
        EXPECT_EQ(entry.firstTexel,
                  reinterpret_cast<uintptr_t>(staging) + places[l][1] * 128 + places[l][0] * 4);
        // Plain copies: the host's rows at the level's place.
        const GLDHostTextureLevelRec& level = host.Level(0, l);
        EXPECT_EQ(StagedLevel(texture, 0, l, level.width * 4u, level.height), pixels.Of(0, l));
    }
    EXPECT_EQ(texture->kernelObject->stagedLevels[0], 0x1F);
    EXPECT_TRUE(PlatformHost::PixelProcessCalls().empty()) << "plain copies only";
}

struct UploadCase
{
    const char* name;
    uint32_t faces;
    uint16_t target;
    uint16_t internalFormat, format, type;
    uint16_t width, height, depth;
    uint8_t levels;
    uint8_t border;
    Stored stored;
    bool readsBack; // the stand-in library converts the stored layout back to the host's
    uint32_t expectTiling;
};

class UploadTableTest : public TextureUploadTest, public ::testing::WithParamInterface<UploadCase>
{
};

// A host record of the case: the chain (with its border added to every level's size), pixels.
void BuildCase(const UploadCase& c, HostTexture& host, HostPixels& pixels)
{
    host.Format(c.internalFormat, c.format, c.type).Chain(c.width, c.height, c.depth, c.levels);
    if (c.border != 0)
    {
        const uint32_t rowFactor = (host.Record()->dimensions >> 1) & 3;
        const uint32_t sliceFactor = (host.Record()->dimensions >> 3) & 3;
        for (uint32_t l = 0; l < c.levels; ++l)
        {
            GLDHostTextureLevelRec& level = host.Level(0, l);
            level.border = c.border;
            level.width = static_cast<uint16_t>(level.width + 2 * c.border);
            level.height = static_cast<uint16_t>(level.height + (rowFactor ? 2 * c.border : 0));
            level.depth = static_cast<uint16_t>(level.depth + (sliceFactor ? 2 * c.border : 0));
        }
    }
    pixels.Attach(host, 77);
}

// The interior (without border) of a host level, rows of its width.
std::vector<uint8_t> Interior(const HostTexture& host, HostPixels& pixels, uint32_t f, uint32_t l,
                              uint32_t pixelBytes)
{
    const GLDHostTextureLevelRec& level = const_cast<HostTexture&>(host).Level(f, l);
    const uint32_t b = level.border;
    if (b == 0)
    {
        return pixels.Of(f, l);
    }
    const uint32_t rowFactor = (host.Record()->dimensions >> 1) & 3;
    const uint32_t w = level.width - 2 * b;
    const uint32_t h = rowFactor ? level.height - 2 * b : level.height;
    const uint64_t row = static_cast<uint64_t>(level.width) * pixelBytes;
    std::vector<uint8_t> out;
    const std::vector<uint8_t>& all = pixels.Of(f, l);
    for (uint32_t y = 0; y < h; ++y)
    {
        const uint8_t* at = all.data() + (y + (rowFactor ? b : 0)) * row + b * pixelBytes;
        out.insert(out.end(), at, at + static_cast<uint64_t>(w) * pixelBytes);
    }
    return out;
}

// Every face, level and slice of the case is stored as the reference conversion of the host's
// pixels; read back it gives the host pixels, straight from staging and through the page-off
// path after the kernel moved the staged levels into its GPU copy and the staging data was
// lost; a GPU copy the test changed comes back changed.
TEST_P(UploadTableTest, UploadReadsBack)
{
    const UploadCase& c = GetParam();
    HostTexture host(c.faces, c.target);
    HostPixels pixels;
    BuildCase(c, host, pixels);
    GLDTextureRec* texture = Texture(host);
    ASSERT_EQ(gldLoadTexture(m_shared, texture), 1);
    ASSERT_NE(texture->kernelObject, nullptr);
    EXPECT_EQ(texture->description.tiling, c.expectTiling);
    const G575TextureInfo* info = g575TextureInfo(texture->dataType);
    ASSERT_NE(info, nullptr);
    const bool compressed = g575IsCompressedDataType(texture->dataType);
    const uint32_t hostPixel = glrPixelBytes(c.format, c.type);

    auto expected = [&](uint32_t f, uint32_t l)
    { return Reference(Interior(host, pixels, f, l, hostPixel), c.stored); };
    auto staged = [&](uint32_t f, uint32_t l)
    {
        const GfxMappedLevelEntry& entry = Entry(texture, f, l);
        return StagedLevel(texture, f, l, uint64_t{entry.width} * info->bytes, entry.height);
    };
    auto readBack = [&](uint32_t f, uint32_t l)
    {
        const GLDHostTextureLevelRec& level = host.Level(f, l);
        const uint32_t b = level.border;
        const uint32_t w = level.width - 2 * b;
        const uint32_t rowBytes =
            compressed ? static_cast<uint32_t>(glrRowBytes(c.format, 0, w)) : w * hostPixel;
        const uint32_t rows = compressed ? (level.height + 3u) / 4 * 4 : level.height;
        std::vector<uint8_t> out(static_cast<size_t>(rowBytes) * rows * level.depth + 64, 0xEE);
        EXPECT_EQ(
            glrGetTextureLevel(m_shared, texture, f, l, c.format, c.type, out.data(), rowBytes), 0);
        out.resize(Interior(host, pixels, f, l, hostPixel).size());
        return out;
    };

    for (uint32_t f = 0; f < c.faces; ++f)
    {
        for (uint32_t l = 0; l < c.levels; ++l)
        {
            EXPECT_EQ(staged(f, l), expected(f, l)) << c.name << " face " << f << " level " << l;
            if (c.readsBack)
            {
                EXPECT_EQ(readBack(f, l), Interior(host, pixels, f, l, hostPixel))
                    << c.name << " face " << f << " level " << l;
            }
        }
    }

    // The kernel moves the staged levels into its GPU copy; the GPU then holds the newer copy of
    // every level (as after rendering) and the staging data is lost.
    const uint32_t id = texture->kernelObject->id;
    EXPECT_EQ(PlatformKernel::MoveStagedLevels(id), static_cast<size_t>(c.faces) * c.levels);
    const uint64_t stagingBytes = texture->description.word44;
    std::memset(Staging(texture), 0, stagingBytes);
    for (uint32_t f = 0; f < c.faces; ++f)
    {
        texture->kernelObject->gpuLevels[f] = texture->kernelObject->stagedLevels[f];
        texture->kernelObject->stagedLevels[f] = 0;
    }
    PlatformKernel::ClearLog();
    for (uint32_t f = 0; f < c.faces; ++f)
    {
        for (uint32_t l = 0; l < c.levels; ++l)
        {
            if (c.readsBack)
            {
                EXPECT_EQ(readBack(f, l), Interior(host, pixels, f, l, hostPixel))
                    << c.name << " paged " << f << " " << l;
            }
            else
            {
                std::vector<uint8_t> scratch(1 << 20);
                glrGetTextureLevel(m_shared, texture, f, l, c.format, c.type, scratch.data(), 0);
            }
            EXPECT_EQ(staged(f, l), expected(f, l)) << c.name << " paged " << f << " " << l;
        }
        EXPECT_EQ(texture->kernelObject->gpuLevels[f], 0);
    }
    EXPECT_EQ(Calls(kGfxShareMethodPageOff), static_cast<size_t>(c.faces) * c.levels)
        << "one page-off per level newer on the GPU";
    // A staged level asks for nothing.
    PlatformKernel::ClearLog();
    std::vector<uint8_t> scratch(1 << 20);
    glrGetTextureLevel(m_shared, texture, 0, 0, c.format, c.type, scratch.data(), 0);
    EXPECT_EQ(Calls(kGfxShareMethodPageOff), 0u);

    // Level 0 of face 0 changed on the GPU comes back changed.
    uint64_t gpuBytes = 0;
    uint8_t* gpu = PlatformKernel::ObjectGpuCopy(id, &gpuBytes);
    ASSERT_NE(gpu, nullptr);
    const GfxMappedLevelEntry& entry = Entry(texture, 0, 0);
    const uint32_t pitch = texture->description.pitch;
    for (uint32_t s = 0; s < entry.depth; ++s)
    {
        const GfxBlitEntry blit = Blit(texture, 0, 0, s);
        for (uint32_t row = 0; row < entry.height; ++row)
        {
            std::memset(gpu + (blit.y + row) * pitch + blit.x * info->bytes, 0x5A,
                        uint64_t{entry.width} * info->bytes);
        }
    }
    texture->kernelObject->gpuLevels[0] = 1;
    texture->kernelObject->stagedLevels[0] = 0;
    std::vector<uint8_t> back = readBack(0, 0);
    const std::vector<uint8_t> level0 = staged(0, 0);
    EXPECT_EQ(level0, std::vector<uint8_t>(level0.size(), 0x5A)) << c.name;
    if (c.readsBack && c.stored == Stored::Same)
    {
        EXPECT_EQ(back, std::vector<uint8_t>(back.size(), 0x5A)) << c.name;
    }
}

// A partial load (bit 2) uploads only the levels that are both dirty and in the load mask; a
// full load after it uploads every level again.
TEST_F(TextureUploadTest, PartialLoadCopiesOnlyDirtyLevels)
{
    HostTexture host(1, kGLDTarget2D);
    host.Format(kRgba8, kBgra, kUnsignedInt8888Rev).Chain(32, 32, 1, 6);
    HostPixels pixels;
    GLDTextureRec* texture = Loaded(host, pixels, 3);
    ASSERT_NE(texture->kernelObject, nullptr);
    const uint8_t* header = reinterpret_cast<const uint8_t*>(texture->mappedHeader);
    // The host changes levels 1 and 2 but reports only level 2; level 5 leaves the load mask.
    std::memset(pixels.Of(0, 1).data(), 0x11, pixels.Of(0, 1).size());
    std::memset(pixels.Of(0, 2).data(), 0x22, pixels.Of(0, 2).size());
    std::memset(pixels.Of(0, 5).data(), 0x55, pixels.Of(0, 5).size());
    host.Record()->loadLevels[0] = 0x1F;
    gldModifyTexture(m_shared, texture, kG575TextureDirtySomeLevels, 0, 2);
    gldModifyTexture(m_shared, texture, kG575TextureDirtySomeLevels, 0, 5);
    const uint32_t objects = static_cast<uint32_t>(PlatformKernel::LiveObjects());
    ASSERT_EQ(gldLoadTexture(m_shared, texture), 1);
    EXPECT_EQ(PlatformKernel::LiveObjects(), objects) << "the idle object is reused";
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(texture->mappedHeader), header);
    EXPECT_EQ(texture->dirty & 7, 0);
    EXPECT_EQ(texture->dirtyLevels[0], 0x20) << "level 5 is not loaded, so stays dirty";
    EXPECT_NE(StagedLevel(texture, 0, 1, 16 * 4, 16), pixels.Of(0, 1));
    EXPECT_EQ(StagedLevel(texture, 0, 2, 8 * 4, 8), pixels.Of(0, 2));
    EXPECT_NE(StagedLevel(texture, 0, 5, 4, 1), pixels.Of(0, 5));
    // Nothing dirty: the load has nothing to do.
    EXPECT_EQ(gldLoadTexture(m_shared, texture), 1);
    gldModifyTexture(m_shared, texture, kG575TextureDirtyAllLevels, 0, 0);
    ASSERT_EQ(gldLoadTexture(m_shared, texture), 1);
    EXPECT_EQ(StagedLevel(texture, 0, 1, 16 * 4, 16), pixels.Of(0, 1));
}

// A texture whose level 0 has a zero size fails and keeps dirty bits 0-2; one whose flags have
// only bit 7 recomputes the clamp-linear flag and makes no storage.
TEST_F(TextureUploadTest, FailedAndSamplingOnlyLoads)
{
    HostTexture host(1, kGLDTarget2D);
    host.Format(kRgba8, kBgra, kUnsignedInt8888Rev).Chain(8, 8, 1, 1);
    host.Level(0, 0).width = 0;
    GLDTextureRec* texture = Texture(host);
    texture->dirty |= 0xE0;
    EXPECT_EQ(gldLoadTexture(m_shared, texture), 0);
    EXPECT_EQ(texture->dirty, 3) << "bits 5-7 go, 0-2 stay";
    EXPECT_EQ(texture->kernelObject, nullptr);

    HostTexture clamp(1, kGLDTarget2D);
    clamp.Format(kRgba8, kBgra, kUnsignedInt8888Rev).Chain(8, 8, 1, 1);
    GLDHostTextureRec* r = clamp.Record();
    r->magFilter = kLinear;
    r->minFilter = kLinear;
    r->wrap[0] = r->wrap[1] = kClamp;
    r->wrap[2] = kRepeat; // no slice border factor: R is not used
    GLDTextureRec* sampled = Texture(clamp);
    sampled->dirty = kG575TextureDirtySampling;
    EXPECT_EQ(gldLoadTexture(m_shared, sampled), 1);
    EXPECT_EQ(sampled->clampLinear, 1);
    EXPECT_EQ(sampled->dirty, 0);
    EXPECT_EQ(sampled->kernelObject, nullptr);
    r->wrap[1] = kRepeat;
    sampled->dirty = kG575TextureDirtySampling;
    EXPECT_EQ(gldLoadTexture(m_shared, sampled), 1);
    EXPECT_EQ(sampled->clampLinear, 0);
}

// The levels the mapped header cannot describe (past level 13) and a first level after the last
// are refused rather than written outside the header.
TEST_F(TextureUploadTest, LevelsOutsideTheHeaderAreRefused)
{
    HostTexture host(1, kGLDTarget2D);
    host.Format(kRgba8, kBgra, kUnsignedInt8888Rev).Chain(8, 8, 1, 1);
    host.Record()->lastLevel = 14;
    GLDTextureRec* texture = Texture(host);
    EXPECT_EQ(gldLoadTexture(m_shared, texture), 0);
    host.Record()->firstLevel = 3;
    host.Record()->lastLevel = 2;
    EXPECT_EQ(gldLoadTexture(m_shared, texture), 0);
    EXPECT_EQ(texture->dirty & 3, 3);
}

// Records a host cannot make correctly are refused or skipped, never read past: a
// block-compressed texture with a border does not load; blocks handed for an uncompressed
// level are not copied; a compressed level read into an uncompressed layout goes through the
// pixel library in texels, within the caller's rows.
TEST_F(TextureUploadTest, MalformedRecordsAreRefusedOrSkipped)
{
    HostTexture bordered(1, kGLDTarget2D);
    bordered.Format(kCompressedRgbaDxt1, kCompressedRgbaDxt1, 0).Chain(16, 16, 1, 1);
    bordered.Level(0, 0).border = 1;
    EXPECT_EQ(gldLoadTexture(m_shared, Texture(bordered)), 0);

    HostTexture blocks(1, kGLDTarget2D);
    blocks.Format(kRgba8, kBgra, 0).Chain(8, 8, 1, 1);
    static uint8_t few[32] = {};
    blocks.Level(0, 0).pixels = few;
    GLDTextureRec* texture = Texture(blocks);
    EXPECT_EQ(gldLoadTexture(m_shared, texture), 1);
    EXPECT_EQ(StagedLevel(texture, 0, 0, 32, 8), std::vector<uint8_t>(256, 0));

    HostTexture dxt(1, kGLDTarget2D);
    dxt.Format(kCompressedRgbaDxt1, kCompressedRgbaDxt1, 0).Chain(4, 4, 1, 1);
    HostPixels pixels;
    GLDTextureRec* compressed = Loaded(dxt, pixels, 4);
    ASSERT_NE(compressed->kernelObject, nullptr);
    PlatformHost::ResetPixelProcessCalls();
    std::vector<uint8_t> texels(4 * 16);
    EXPECT_EQ(
        glrGetTextureLevel(m_shared, compressed, 0, 0, kRgba, kUnsignedByte, texels.data(), 16), 0);
    const std::vector<PlatformHost::PixelProcessCall> calls = PlatformHost::PixelProcessCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].request.width, 4u);
    EXPECT_EQ(calls[0].request.height, 4u);
    EXPECT_EQ(calls[0].request.destinationRowBytes, 16u);
    EXPECT_EQ(calls[0].request.sourceType, kPixelTypeBlock);
    EXPECT_EQ(calls[0].request.word40, 2u);
}

// A level is copied only when everything the copy reads lies inside what its record describes
// (its rows, images and depth from its pixel address); the host pixels here are exactly that
// many bytes. A bordered 2D level whose slice border factor asks for a border image, a bordered
// 3D level one row high (its border rows are not there), and a level record smaller than the
// level it stands for are left uncopied (their staging stays as it was, 0); the loads succeed
// and a well-formed level beside them is copied.
TEST_F(TextureUploadTest, LevelsReachingPastTheirRecordsAreNotRead)
{
    struct Case
    {
        const char* name;
        uint16_t target;
        uint16_t width, height, depth;
        uint8_t levels;
        uint8_t border;
        int dimensions;       // the border factors, when not the target's own (-1)
        uint16_t shrunkLevel; // a level whose record is cut to 2 x 2 (0: none)
        uint32_t level;       // the level left uncopied
        uint32_t rowBytes, rows;
    } cases[] = {
        {"2D with a slice border", kGLDTarget2D, 100, 60, 1, 1, 1, 2 << 1 | 2 << 3, 0, 0, 98 * 4,
         58},
        {"3D one row high", kGLDTarget3D, 100, 1, 60, 1, 1, 0x04, 0, 0, 98 * 4, 1},
        {"level record too small", kGLDTarget2D, 8, 8, 1, 2, 0, -1, 1, 1, 4 * 4, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HostTexture host(1, c.target);
        host.Format(kRgba8, kBgra, kUnsignedInt8888Rev).Chain(c.width, c.height, c.depth, c.levels);
        host.Level(0, 0).border = c.border;
        if (c.dimensions >= 0)
        {
            host.Record()->dimensions = static_cast<uint8_t>(c.dimensions);
        }
        if (c.shrunkLevel != 0)
        {
            host.Level(0, c.shrunkLevel).width = 2;
            host.Level(0, c.shrunkLevel).height = 2;
        }
        HostPixels pixels;
        GLDTextureRec* texture = Loaded(host, pixels, 7);
        ASSERT_NE(texture->kernelObject, nullptr);
        EXPECT_EQ(texture->dirty & 7, 0);
        const std::vector<uint8_t> staged = StagedLevel(texture, 0, c.level, c.rowBytes, c.rows);
        EXPECT_EQ(staged, std::vector<uint8_t>(staged.size(), 0));
        if (c.level != 0)
        {
            EXPECT_EQ(StagedLevel(texture, 0, 0, c.width * 4u, c.height), pixels.Of(0, 0));
        }
    }
}

// Zero textures load like any texture: a cube-map one uploads face 0 only (its load mask), and
// the anti-aliased point texture's seven levels hold the table.
TEST_F(TextureUploadTest, DriverMadeTexturesLoad)
{
    GLDTextureRec* cube = glrCreateZeroTexture(m_shared, 0, kGLDTargetCubeMap);
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(gldLoadTexture(m_shared, cube), 1);
    EXPECT_EQ(cube->kernelObject->stagedLevels[0], 1);
    for (uint32_t f = 1; f < 6; ++f)
    {
        EXPECT_EQ(cube->kernelObject->stagedLevels[f], 0) << f;
    }
    const uint8_t black[4] = {0, 0, 0, 255};
    EXPECT_EQ(StagedLevel(cube, 0, 0, 4, 1), std::vector<uint8_t>(black, black + 4));
    glrDestroyZeroTexture(m_shared, cube);

    glrTovikGenerateAAPointTexture(m_ctx.get());
    GLDTextureRec* point = m_ctx->hw.zeroTextures[kG575AAPointTextureSlot];
    ASSERT_NE(point, nullptr);
    ASSERT_EQ(glrLoadSysTexture(m_ctx.get(), point), 1);
    const uint8_t* table = g575AAPointTextureData();
    for (uint32_t n = 0; n < 7; ++n)
    {
        const uint32_t size = 64u >> n;
        EXPECT_EQ(StagedLevel(point, 0, n, size, size),
                  std::vector<uint8_t>(table, table + size * size))
            << n;
        table += size * size;
    }
    g575DestroyContextZeroTextures(m_ctx.get());
}

// A load under every allocation failure and every kernel failure leaks nothing, and a failed
// one keeps dirty bits 0-2 so the next load tries again.
TEST_F(TextureUploadTest, FailedLoadsLeakNothing)
{
    HostTexture host(6, kGLDTargetCubeMap);
    host.Format(kRgba8, kRgba, kUnsignedByte).Chain(8, 8, 1, 3);
    HostPixels pixels;
    pixels.Attach(host, 9);
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            GLDTextureRec* texture = MakeTexture(host);
            p.Arm();
            const int32_t loaded = gldLoadTexture(m_shared, texture);
            if (p.Disarm() && loaded == 0)
            {
                EXPECT_EQ(texture->dirty & 7, 3);
            }
            gldDestroyTexture(m_shared, texture);
        });
    const size_t failed = gfxtest::ForEachKernelFailure(
        [&](gfxtest::KernelFailurePoint& p)
        {
            GLDTextureRec* texture = MakeTexture(host);
            p.Arm();
            const int32_t loaded = gldLoadTexture(m_shared, texture);
            if (p.Disarm())
            {
                EXPECT_EQ(loaded, 0);
                EXPECT_EQ(texture->dirty & 7, 3);
                EXPECT_EQ(texture->kernelObject, nullptr);
            }
            else
            {
                EXPECT_EQ(loaded, 1);
            }
            gldDestroyTexture(m_shared, texture);
        });
    EXPECT_GE(failed, 1u);
}

// The context's load submits the command buffer first when storage or levels change while
// something besides the record holds the object.
TEST_F(TextureUploadTest, ContextLoadFlushesWhileTheObjectIsHeld)
{
    HostTexture host(1, kGLDTarget2D);
    host.Format(kRgba8, kBgra, kUnsignedInt8888Rev).Chain(8, 8, 1, 1);
    HostPixels pixels;
    pixels.Attach(host, 5);
    GLDTextureRec* texture = Texture(host);
    ASSERT_EQ(glrLoadSysTexture(m_ctx.get(), texture), 1);
    sIOClientShared* held = texture->kernelObject;
    __atomic_fetch_add(&held->useWord, kGfxObjectHold, __ATOMIC_SEQ_CST);
    gldModifyTexture(m_shared, texture, kG575TextureDirtySomeLevels, 0, 0);
    // The bare context has no command buffer: gldFlush finds nothing to send, and the load
    // still happens.
    ASSERT_EQ(glrLoadSysTexture(m_ctx.get(), texture), 1);
    EXPECT_EQ(texture->dirty & 7, 0);
    if (texture->kernelObject != held)
    {
        g575DropKernelObjectHold(m_shared, held); // the other holder lets go
    }
    else
    {
        __atomic_fetch_sub(&held->useWord, kGfxObjectHold, __ATOMIC_SEQ_CST);
    }
}

// Rectangle textures whose pixels the host keeps 32-byte aligned reference them: the shared
// hint in place (kind 6), the cached hint out of line (kind 9) with the first texel and its
// page offset in the header; others are standard.
TEST_F(TextureUploadTest, RectangleTexturesUseClientMemoryWhenAligned)
{
    alignas(4096) static uint8_t client[4096 * 4];
    struct Case
    {
        uint16_t hint;
        size_t offset;
        uint32_t kind;
    } cases[] = {
        {kStorageShared, 0, kGfxObjectClientMemory},
        {kStorageShared, 4, kGfxObjectStandard},
        {kStorageCached, 64, kGfxObjectOutOfLine},
        {kStoragePrivate, 0, kGfxObjectStandard},
    };
    for (const Case& c : cases)
    {
        HostTexture host(1, kGLDTargetRectangle);
        host.Format(kRgba8, kBgra, kUnsignedInt8888Rev).Chain(16, 4, 1, 1);
        host.Record()->storageHint = c.hint;
        host.Level(0, 0).pixels = client + c.offset;
        GLDTextureRec* texture = Texture(host);
        ASSERT_EQ(gldLoadTexture(m_shared, texture), 1) << c.hint;
        ASSERT_NE(texture->kernelObject, nullptr);
        EXPECT_EQ(texture->kernelObject->kind, c.kind) << c.hint << " " << c.offset;
        EXPECT_EQ(texture->rectangle, 1);
        EXPECT_FLOAT_EQ(texture->inverseWidth, 1.0f / 16);
        EXPECT_FLOAT_EQ(texture->inverseHeight, 1.0f / 4);
        EXPECT_EQ(texture->dirty & 7, 0);
        if (c.kind == kGfxObjectClientMemory)
        {
            EXPECT_EQ(texture->clientPitch, 64u);
            EXPECT_EQ(texture->description.word40, 3u * 64 + 64) << "span";
        }
        if (c.kind == kGfxObjectOutOfLine)
        {
            const GfxMappedLevelEntry& entry = Entry(texture, 0, 0);
            EXPECT_EQ(entry.firstTexel, reinterpret_cast<uintptr_t>(client + 64));
            EXPECT_EQ(entry.width, 16);
            EXPECT_EQ(entry.height, 4);
            uint32_t offset;
            std::memcpy(&offset, reinterpret_cast<uint8_t*>(texture->mappedHeader) + 2016, 4);
            EXPECT_EQ(offset, 64u);
            EXPECT_EQ(texture->kernelObject->driverStatus & 3, 3);
            EXPECT_EQ(texture->kernelObject->stagedLevels[0], 1);
        }
    }
}

// Read-back details: a DXT1 level of 10 x 6 texels is 3 x 2 blocks of 8 bytes, read whole by a
// sub-level read whatever its x and y; a read whose destination is the staging itself copies
// nothing; a sub-rectangle lands at its place; shared surfaces cannot be read.
TEST_F(TextureUploadTest, ReadBackDetails)
{
    HostTexture dxt(1, kGLDTarget2D);
    dxt.Format(kCompressedRgbaDxt1, kCompressedRgbaDxt1, 0).Chain(10, 6, 1, 1);
    HostPixels blocks;
    blocks.Attach(dxt, 11);
    ASSERT_EQ(blocks.Of(0, 0).size(), 3u * 2 * 8);
    GLDTextureRec* texture = Texture(dxt);
    ASSERT_EQ(gldLoadTexture(m_shared, texture), 1);
    const uint32_t texelRow = static_cast<uint32_t>(glrRowBytes(kCompressedRgbaDxt1, 0, 10));
    ASSERT_EQ(texelRow, 6u);
    std::vector<uint8_t> out(2 * 24, 0xEE);
    EXPECT_EQ(glrGetSubTextureLevel(m_shared, texture, 0, 0, kCompressedRgbaDxt1, 0, out.data(),
                                    texelRow, 5, 3, 1, 1),
              0);
    EXPECT_EQ(out, blocks.Of(0, 0));
    PlatformHost::ResetPixelProcessCalls();

    HostTexture rgba(1, kGLDTarget2D);
    rgba.Format(kRgba8, kBgra, kUnsignedInt8888Rev).Chain(8, 8, 1, 1);
    HostPixels pixels;
    GLDTextureRec* plain = Loaded(rgba, pixels, 12);
    ASSERT_NE(plain->kernelObject, nullptr);
    // Into the staging itself, with its pitch: nothing moves, the library is not asked.
    EXPECT_EQ(glrGetTextureLevel(m_shared, plain, 0, 0, kBgra, kUnsignedInt8888Rev, Staging(plain),
                                 plain->description.pitch),
              0);
    EXPECT_TRUE(PlatformHost::PixelProcessCalls().empty());
    // A 3 x 2 rectangle at (4, 5) of a destination with 40-byte rows.
    std::vector<uint8_t> sub(8 * 40, 0);
    EXPECT_EQ(glrGetSubTextureLevel(m_shared, plain, 0, 0, kBgra, kUnsignedInt8888Rev, sub.data(),
                                    40, 4, 5, 3, 2),
              0);
    for (uint32_t y = 0; y < 8; ++y)
    {
        for (uint32_t x = 0; x < 10; ++x)
        {
            const bool inside = x >= 4 && x < 7 && y >= 5 && y < 7;
            const uint8_t* got = sub.data() + y * 40 + x * 4;
            if (inside)
            {
                EXPECT_EQ(std::memcmp(got, pixels.Of(0, 0).data() + (y * 8 + x) * 4, 4), 0)
                    << x << "," << y;
            }
            else
            {
                EXPECT_EQ(got[0] | got[1] | got[2] | got[3], 0) << x << "," << y;
            }
        }
    }
    // No storage yet: nothing is read.
    HostTexture none(1, kGLDTarget2D);
    none.Format(kRgba8, kBgra, kUnsignedInt8888Rev).Chain(8, 8, 1, 1);
    EXPECT_EQ(glrGetTextureLevel(m_shared, Texture(none), 0, 0, kBgra, kUnsignedInt8888Rev,
                                 sub.data(), 40),
              0);
    // A shared surface: 10010.
    GLDTextureRec* surface = Texture(none);
    surface->kernelObject = MakeObject(kGfxObjectSharedSurface);
    EXPECT_EQ(
        glrGetTextureLevel(m_shared, surface, 0, 0, kBgra, kUnsignedInt8888Rev, sub.data(), 40),
        kGLDErrorUnsupported);
}

// The host's read of a level into its own pixel memory, and the pixel processors of the share
// group and the context released with them.
TEST_F(TextureUploadTest, HostReadsALevelIntoItsOwnMemory)
{
    HostTexture host(1, kGLDTarget2D);
    host.Format(kRgba8, kBgra, kUnsignedInt8888Rev).Chain(4, 4, 1, 1);
    HostPixels pixels;
    GLDTextureRec* texture = Loaded(host, pixels, 13);
    ASSERT_NE(texture->kernelObject, nullptr);
    const std::vector<uint8_t> loaded = pixels.Of(0, 0);
    std::memset(pixels.Of(0, 0).data(), 0, loaded.size());
    EXPECT_EQ(gldGetTextureLevelImage(m_shared, texture, 0, 0), 0);
    EXPECT_EQ(pixels.Of(0, 0), loaded);
    EXPECT_EQ(m_shared->pixelProcessor.defaultData, gfxHostPixelDefaultProcessor());
    EXPECT_GE(PlatformHost::LivePixelProcessors(), 1u) << "the library ran for the group";
}

const UploadCase kUploadCases[] = {
    {"2D_RGBA8_copy", 1, kGLDTarget2D, kRgba8, kBgra, kUnsignedInt8888Rev, 100, 60, 1, 7, 0,
     Stored::Same, true, 3},
    {"2D_RGBA8_from_RGBA_bytes", 1, kGLDTarget2D, kRgba8, kRgba, kUnsignedByte, 33, 17, 1, 6, 0,
     Stored::Swap02, true, 3},
    {"2D_RGBA32F_from_bytes", 1, kGLDTarget2D, kRgba32F, kRgba, kUnsignedByte, 20, 12, 1, 5, 0,
     Stored::U8Float, false, 2},
    {"2D_RGBA32F_copy", 1, kGLDTarget2D, kRgba32F, kRgba, kFloat, 20, 12, 1, 5, 0, Stored::Same,
     true, 2},
    {"2D_alpha", 1, kGLDTarget2D, kAlpha, kAlpha, kUnsignedByte, 64, 64, 1, 7, 0, Stored::Same,
     true, 3},
    {"2D_border", 1, kGLDTarget2D, kRgba8, kBgra, kUnsignedInt8888Rev, 16, 8, 1, 1, 1, Stored::Same,
     true, 3},
    {"cube_RGBA8", 6, kGLDTargetCubeMap, kRgba8, kBgra, kUnsignedInt8888Rev, 16, 16, 1, 5, 0,
     Stored::Same, true, 3},
    {"cube_from_RGBA_bytes", 6, kGLDTargetCubeMap, kRgba8, kRgba, kUnsignedByte, 8, 8, 1, 4, 0,
     Stored::Swap02, true, 3},
    {"3D_RGBA8", 1, kGLDTarget3D, kRgba8, kBgra, kUnsignedInt8888Rev, 16, 16, 4, 5, 0, Stored::Same,
     true, 3},
    {"3D_from_RGBA_bytes", 1, kGLDTarget3D, kRgba8, kRgba, kUnsignedByte, 8, 4, 8, 4, 0,
     Stored::Swap02, true, 3},
    {"DXT1", 1, kGLDTarget2D, kCompressedRgbaDxt1, kCompressedRgbaDxt1, 0, 16, 16, 1, 5, 0,
     Stored::Same, true, 3},
    {"DXT5_cube", 6, kGLDTargetCubeMap, kCompressedRgbaDxt5, kCompressedRgbaDxt5, 0, 8, 8, 1, 4, 0,
     Stored::Same, true, 3},
};

INSTANTIATE_TEST_SUITE_P(Textures, UploadTableTest, ::testing::ValuesIn(kUploadCases),
                         [](const ::testing::TestParamInfo<UploadCase>& info)
                         { return std::string(info.param.name); });
} // namespace
