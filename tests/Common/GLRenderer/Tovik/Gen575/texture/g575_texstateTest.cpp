// g575_texstateTest.cpp: the sampler-state key, the sampler cache and the sampler states made
// from keys, the texture-state update (the calls it makes, the surface kinds and formats, the
// records it keeps) and the collection of unused surface records, on a family-7 context of the
// layer's own classes, also under allocation failure.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_kernelobject.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texstate.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureformat.h"
#include "GHAL3D/CResource.h"
#include "GHAL3D/CSamplerState.h"
#include "Platform/Host/HostTexture.h"
#include "support/AllocFailure.h"
#include "support/DrawContextFixture.h"

namespace
{
using Events = std::vector<std::string>;

// Key words hold floats as their bit patterns, so the tests compare patterns exactly: 1.0f is
// 0x3F800000, and 0.0f differs from -0.0f. Going through memcpy keeps the conversion defined.
uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The first data type whose stored texels have the sized format.
uint8_t DataTypeOf(uint32_t sizedFormat)
{
    // Data type codes are the table index plus one, so index 0 gives code 1 and 0 is left to mean
    // that no row has the format. Going back from a code to its row therefore needs a subtraction
    // of one.
    for (uint32_t i = 0; i < kG575TextureDataTypes; ++i)
    {
        if (sTovikTextureInfo[i].sizedFormat == sizedFormat)
        {
            return static_cast<uint8_t>(i + 1);
        }
    }
    return 0;
}

constexpr uint8_t kBgra8 = 4; // GL_RGBA8 stored as GL_BGRA, UNSIGNED_INT_8_8_8_8_REV

// A test makes textures here, puts them in the dispatch's unit slots by hand, names the sampling
// stages with Sample and runs Update. The fixture owns the textures until TearDown. The surface
// records that updates make belong to the context's map, and a test that made some ends with
// FreeRecords while its textures still exist.
class TexStateTest : public gfxtest::DrawContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        // Each word holds a 4-bit target per unit, sixteen units in all, and 0xF means that the
        // stage does not sample the unit. All ones therefore switches off every unit at once.
        m_hostState.stageTextureTargets[0] = ~uint64_t{0}; // the vertex stage samples nothing
        m_hostState.stageTextureTargets[1] = ~uint64_t{0};
    }

    void TearDown() override
    {
        // The slots are emptied before the textures are destroyed, so that no later step of the
        // teardown can follow a slot to a destroyed record.
        for (GLDTextureRec*& unit : m_drawing->hw.dispatch.unitTextures)
        {
            unit = nullptr;
        }
        for (Texture& t : m_textures)
        {
            // The driver's record was created from the host's record, so it is destroyed while the
            // host texture still exists; clearing the vector afterwards frees the host side. The
            // base teardown comes last because this call needs the shared state of m_drawing.
            gldDestroyTexture(m_drawing->shared, t.record);
        }
        m_textures.clear();
        gfxtest::DrawContextTest::TearDown();
    }

    struct Texture
    {
        std::unique_ptr<PlatformHost::HostTexture> host;
        GLDTextureRec* record;
    };

    // A texture of the size with a kernel object of its own, as a load leaves it.
    GLDTextureRec* MakeTexture(uint16_t width, uint16_t height, uint16_t depth = 1,
                               uint32_t faces = 1, uint8_t dataType = kBgra8, uint8_t levels = 1)
    {
        Texture t;
        t.host.reset(new PlatformHost::HostTexture(faces));
        t.host->Chain(width, height, depth, levels);
        EXPECT_EQ(gldCreateTexture(m_drawing->shared, &t.record, t.host->Record()), 0);
        // No load runs here, so the fields that the update and the key read are filled in by hand.
        // A test can pass any data type code this way without supplying texels.
        t.record->dataType = dataType;
        t.record->surfaceWidth = width;
        t.record->surfaceHeight = height;
        GfxKernelObjectDescription description = {};
        description.kind = kGfxObjectStandard;
        description.faces = static_cast<uint8_t>(faces);
        // The kernel object has one level whatever the length of the host's chain; the levels
        // argument only lengthens the chain that the level-of-detail limits are worked out from.
        description.levels = 1;
        description.width = width;
        description.height = height;
        description.depth = depth;
        description.word40 = 64;
        void* mapped = nullptr;
        EXPECT_EQ(g575CreateKernelObject(m_drawing->shared, description, &t.record->kernelObject,
                                         &mapped),
                  1);
        m_textures.push_back(std::move(t));
        // The record pointer is returned, not a reference to the vector's element, so it stays
        // valid when later textures make the vector grow.
        return m_textures.back().record;
    }
    GLDHostTextureRec& Host(const GLDTextureRec* texture)
    {
        // The driver's record sees the host's record as const. The tests play the host, which may
        // change its parameters between updates, so they cast that away.
        return *const_cast<GLDHostTextureRec*>(texture->host);
    }

    // Unit u samples in the stages (bit 0 vertex, bit 1 pixel) the 2D target.
    void Sample(uint32_t u, uint32_t stages)
    {
        for (uint32_t s = 0; s < 2; ++s)
        {
            uint64_t& word = m_hostState.stageTextureTargets[s];
            // The unit's four bits are cleared before the new target is put in, or the old 0xF
            // would swallow it. For unit 3 the field starts at bit 12; with stages 2 the vertex
            // word gets 0xF there and the pixel word gets the 2D target. Units must be below 16.
            word &= ~(uint64_t{0xF} << (4 * u));
            word |= uint64_t{(stages >> s) & 1 ? kGLDTarget2D : 0xFu} << (4 * u);
        }
    }

    // The update's calls of the state processor.
    Events Update(uint32_t mask)
    {
        gfxtest::RecordingStateProcessor& rec = Record();
        // The log is cleared first, so the result holds this update's calls alone, in the order
        // made. Calls of other kinds are filtered out and cannot upset a comparison.
        rec.log.events.clear();
        g575UpdateTextureState(m_drawing, mask);
        return rec.log.StartingAny({"SetSamplerState(", "SetSurfaceState("});
    }

    __GFXSamplerStateKey Key(GLDTextureRec* texture, float bias = 0.0f)
    {
        __GFXSamplerStateKey key;
        // The fill makes a field that the generator leaves unwritten show up as junk instead of a
        // lucky zero. Being the same each time, it also keeps two keys from differing by stack
        // contents.
        std::memset(&key, 0xCD, sizeof(key));
        g575GenerateSamplerKey(&key, texture, bias, 0, 0);
        return key;
    }

    // Frees every surface record, as the context's destruction does.
    void FreeRecords()
    {
        GHALSurfaceStateInfo* record = nullptr;
        // Removal takes the record out of the map before it is freed, so the map does not hold a
        // freed pointer. The loop ends when the map is empty.
        while (m_drawing->hw.surfaceRecords->RemoveSmallest(record))
        {
            g575FreeSurfaceRecord(m_drawing, record);
        }
        // The units still point at records freed above. Without this the next update would touch
        // freed memory when it replaces a unit's record.
        for (GHALSurfaceStateInfo*& unit : m_drawing->hw.unitSurfaces)
        {
            unit = nullptr;
        }
    }

    size_t LiveSurfaceStates() const
    {
        size_t live = 0;
        // Handles are probed one by one from 1, since 0 stands for no state, up to 4095. The count
        // is meant for comparing before and after, not as a total to rely on by itself.
        for (unsigned int h = 1; h < 4096; ++h)
        {
            live += m_drawing->hw.ghal->StateProcessor()->GetSurfaceState(h) != nullptr ? 1 : 0;
        }
        return live;
    }

    std::vector<Texture> m_textures;
};

GFXTEST_INSTANTIATE_ROADS(TexStateTest);

TEST_P(TexStateTest, FiltersAnisotropyAndComparison)
{
    GLDTextureRec* t = MakeTexture(8, 8);
    GLDHostTextureRec& h = Host(t);
    // The filters are GL's enums from GL_NEAREST (0x2600) to GL_LINEAR_MIPMAP_LINEAR (0x2703). The
    // unknown 0x1234 acts as nearest without mipmaps. Anisotropy above 1 turns both the minifying
    // and magnifying words into 2 but leaves the mip word alone, and 16.5 comes out as 16.
    const struct
    {
        uint16_t minFilter, magFilter;
        float anisotropy;
        uint32_t words[3]; // 0-2
        uint32_t maxAnisotropy;
    } rows[] = {
        {0x2600, 0x2600, 1.0f, {0, 0, 0}, 1},   {0x2601, 0x2601, 1.0f, {1, 1, 0}, 1},
        {0x2700, 0x2600, 1.0f, {0, 0, 1}, 1},   {0x2701, 0x2601, 1.0f, {1, 1, 1}, 1},
        {0x2702, 0x2600, 1.0f, {0, 0, 2}, 1},   {0x2703, 0x2601, 1.0f, {1, 1, 2}, 1},
        {0x1234, 0x2600, 1.0f, {0, 0, 0}, 1},   {0x2702, 0x2600, 2.0f, {2, 2, 2}, 2},
        {0x2601, 0x2601, 16.5f, {2, 2, 0}, 16},
    };
    for (const auto& r : rows)
    {
        // One host record serves all the rows, so each row sets all three inputs and nothing
        // carries over from the row before.
        h.minFilter = r.minFilter;
        h.magFilter = r.magFilter;
        h.maxAnisotropy = r.anisotropy;
        const __GFXSamplerStateKey k = Key(t);
        EXPECT_EQ(k.minFilter, r.words[0]) << std::hex << r.minFilter;
        EXPECT_EQ(k.magFilter, r.words[1]) << std::hex << r.minFilter;
        EXPECT_EQ(k.mipFilter, r.words[2]) << std::hex << r.minFilter;
        EXPECT_EQ(k.maxAnisotropy, r.maxAnisotropy);
    }
    // With GL_COMPARE_REF_TO_TEXTURE (0x884E) the word is the function's offset from GL_NEVER plus
    // one, modulo 8: GL_LESS gives 1 + 1 = 2, and GL_ALWAYS gives 7 + 1 = 8, which wraps to 0.
    // With comparison off the word is 1 although the function is GL_LESS.
    const struct
    {
        uint16_t mode, function;
        uint32_t word;
    } compares[] = {{0, 0x201, 1},      {0x884E, 0x201, 2}, {0x884E, 0x202, 3},
                    {0x884E, 0x203, 4}, {0x884E, 0x204, 5}, {0x884E, 0x205, 6},
                    {0x884E, 0x206, 7}, {0x884E, 0x207, 0}, {0x884E, 0x200, 1}};
    for (const auto& c : compares)
    {
        h.compareMode = c.mode;
        h.compareFunction = c.function;
        EXPECT_EQ(Key(t).compareFunction, c.word) << std::hex << c.function;
    }
}

TEST_P(TexStateTest, AddressModesAndTargets)
{
    GLDTextureRec* t = MakeTexture(8, 8);
    GLDHostTextureRec& h = Host(t);
    // Repeat, mirrored repeat, clamp, clamp to edge and clamp to border. GL_CLAMP and
    // GL_CLAMP_TO_EDGE share word 2, so they yield the same sampler state when all else is equal.
    const struct
    {
        uint16_t wrap;
        uint32_t word;
    } rows[] = {{0x2901, 0}, {0x8370, 1}, {0x2900, 2}, {0x812F, 2}, {0x812D, 3}};
    for (const auto& r : rows)
    {
        h.wrap[0] = h.wrap[1] = h.wrap[2] = r.wrap;
        const __GFXSamplerStateKey k = Key(t);
        EXPECT_EQ(k.address[0], r.word) << std::hex << r.wrap;
        EXPECT_EQ(k.address[1], r.word);
        EXPECT_EQ(k.address[2], r.word);
    }
    // Repeat is set first because its word is 0: the 3 expected next can then come only from the
    // texture's borderAddressing, which overrides the wrap modes.
    h.wrap[0] = h.wrap[1] = h.wrap[2] = 0x2901;
    t->borderAddressing = 1;
    __GFXSamplerStateKey k = Key(t);
    EXPECT_EQ(k.address[0], 3u);
    EXPECT_EQ(k.address[2], 3u);
    // Switched off again, or it would hide the effect of the target on the unused axes.
    t->borderAddressing = 0;
    // The low four bits of the flags hold the target and the rest must be kept. Axes the target
    // lacks are clamped whatever their wrap mode: a rectangle loses the third, a 1D texture the
    // second and third, while the others still follow the repeat mode.
    h.flags = static_cast<uint16_t>((h.flags & ~0xFu) | kGLDTargetRectangle);
    k = Key(t);
    EXPECT_EQ(k.address[1], 0u);
    EXPECT_EQ(k.address[2], 2u);
    h.flags = static_cast<uint16_t>((h.flags & ~0xFu) | kGLDTarget1D);
    k = Key(t);
    EXPECT_EQ(k.address[0], 0u);
    EXPECT_EQ(k.address[1], 2u);
    EXPECT_EQ(k.address[2], 2u);
}

TEST_P(TexStateTest, BorderColourLevelsOfDetailAndExtraWords)
{
    // 512 is 2 to the 9th, so a full chain has ten levels and the last is 9, the number that the
    // limits below are derived from.
    GLDTextureRec* t = MakeTexture(512, 512, 1, 1, kBgra8, 10); // levels 0-9
    GLDHostTextureRec& h = Host(t);
    // Four different values, so that a channel taken from the wrong place shows.
    const float border[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::memcpy(h.borderColor, border, sizeof(border));
    __GFXSamplerStateKey k = Key(t);
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(k.borderColor[i], Bits(border[i]));
    }
    h.baseFormat = 0x1902; // GL_DEPTH_COMPONENT: four times red
    k = Key(t);
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(k.borderColor[i], Bits(0.25f));
    }
    // The base format goes back to GL_RGBA first, since the depth rule would otherwise still
    // replicate red and set alpha to 0.25 as well.
    h.baseFormat = 0x1908;
    h.internalFormat = 0x8C45; // an sRGB luminance-alpha format: red, red, red, alpha
    k = Key(t);
    EXPECT_EQ(k.borderColor[1], Bits(0.25f));
    EXPECT_EQ(k.borderColor[2], Bits(0.25f));
    EXPECT_EQ(k.borderColor[3], Bits(1.0f));

    // Levels 0 to 9, base 0, maximum level 1000, limits -1000 and 1000.
    h.baseLevel = 0;
    h.maxLevel = 1000;
    // The bias is clamped to the range -16 to 16: 20 becomes 16, -20 becomes -16, and 1.5 passes
    // unchanged. The wide limits shrink to the chain itself, 0 at the bottom and level 9 at the
    // top.
    k = Key(t, 20.0f);
    EXPECT_EQ(k.minLod, Bits(0.0f));
    EXPECT_EQ(k.maxLod, Bits(9.0f));
    EXPECT_EQ(k.baseLevel, 0u);
    EXPECT_EQ(k.lodBias, Bits(16.0f));
    EXPECT_EQ(Key(t, -20.0f).lodBias, Bits(-16.0f));
    EXPECT_EQ(Key(t, 1.5f).lodBias, Bits(1.5f));
    // Limits 2.5 and 4: minimum 2.5, maximum 4; maximum level 3 caps both at 3.
    h.minLod = 2.5f;
    h.maxLod = 4.0f;
    k = Key(t);
    EXPECT_EQ(k.minLod, Bits(2.5f));
    EXPECT_EQ(k.maxLod, Bits(4.0f));
    h.maxLevel = 3;
    k = Key(t);
    EXPECT_EQ(k.minLod, Bits(2.5f));
    EXPECT_EQ(k.maxLod, Bits(3.0f));
    // A resident chain from level 2 with base level 3: word 13 is 2, the limits are relative to
    // level 2 (levels 2-9 resident: 7 above the first).
    h.maxLevel = 1000;
    h.minLod = -1000.0f;
    h.maxLod = 1000.0f;
    h.firstLevel = 2;
    h.baseLevel = 3;
    k = Key(t);
    EXPECT_EQ(k.baseLevel, 2u);
    EXPECT_EQ(k.maxLod, Bits(7.0f));
    // Base level 3 lies one above the first resident level, 3 - 2 = 1, so the minimum rises to 1
    // and sampling cannot reach level 2, although word 13 names it.
    EXPECT_EQ(k.minLod, Bits(1.0f));

    // The last two arguments go into the key as given, so callers that differ only in these get
    // different keys.
    __GFXSamplerStateKey extra;
    std::memset(&extra, 0xCD, sizeof(extra));
    g575GenerateSamplerKey(&extra, t, 0.0f, 1, 7);
    EXPECT_EQ(extra.dataTypeFlag, 1u);
    EXPECT_EQ(extra.mode, 7u);
}

// Equal parameters share one sampler state; a different border colour makes another. The
// state made from a key carries its words.
TEST_P(TexStateTest, TheCacheSharesSamplerStatesByKey)
{
    // The sizes differ on purpose: with one level each, both textures have the same limits, so the
    // size must not get into the key.
    GLDTextureRec* a = MakeTexture(8, 8);
    GLDTextureRec* b = MakeTexture(16, 16);
    GLDHostTextureRec& ha = Host(a);
    ha.minFilter = 0x2703;
    ha.magFilter = 0x2601;
    ha.wrap[0] = 0x812D;
    ha.compareMode = 0x884E;
    ha.compareFunction = 0x0201;
    ha.borderColor[1] = 0.5f;
    // The same parameters (the record's fields before its level image records).
    std::memcpy(&Host(b), &ha, offsetof(GLDHostTextureRec, levels));
    // Kept in a variable because one word of it is changed at the end of the test.
    __GFXSamplerStateKey ka = Key(a, 1.0f);
    GHALSamplerStateInfo* first = g575SamplerStateForKey(m_drawing, ka);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->handle, 0u);
    // A lookup alone does not mark the state as used; both counters are still zero.
    EXPECT_EQ(first->inUse, 0u);
    EXPECT_EQ(first->useCount, 0u);
    // The same pointer, not just an equal state, shows that the second key was found in the cache.
    EXPECT_EQ(g575SamplerStateForKey(m_drawing, Key(b, 1.0f)), first);
    Host(b).borderColor[1] = 0.75f;
    GHALSamplerStateInfo* other = g575SamplerStateForKey(m_drawing, Key(b, 1.0f));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_NE(other->handle, first->handle);

    const GHAL3D::CSamplerState* s =
        m_drawing->hw.ghal->StateProcessor()->GetSamplerState(first->handle);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetMinFilterType(), GHAL3D::SAMPLER_MAPFILTER_LINEAR);
    EXPECT_EQ(s->GetMipFilterType(), GHAL3D::SAMPLER_MIPFILTER_LINEAR);
    EXPECT_EQ(s->GetTextureAddressMode()->u, GHAL3D::SAMPLER_TEXTURE_ADDRESS_CLAMP_TO_BORDER);
    EXPECT_EQ(s->GetBorderColor()->green, 0.5f);
    EXPECT_EQ(s->GetMipMapLODBias(), 1.0f);
    // GL_LESS arrives as word 2, the same number as in the key, which is why the enum is compared
    // as an integer.
    EXPECT_EQ(static_cast<uint32_t>(s->GetComparisonFunction()), 2u);
    EXPECT_FALSE(s->GetColorSpaceConversionEnable());
    // Only this word changes, and it alone turns on colour-space conversion. A cache that ignored
    // it would hand back the first state, whose conversion is off.
    ka.dataTypeFlag = 1;
    GHALSamplerStateInfo* yuv = g575SamplerStateForKey(m_drawing, ka);
    ASSERT_NE(yuv, nullptr);
    EXPECT_TRUE(m_drawing->hw.ghal->StateProcessor()
                    ->GetSamplerState(yuv->handle)
                    ->GetColorSpaceConversionEnable());
}

TEST_P(TexStateTest, UnitsWithoutTexturesAndUnusedUnits)
{
    // Unit 3, never bound, sampled by both stages: null states, no release, bit clear.
    Sample(3, 3);
    // Earlier buffers are dropped, so that the release searched for at the end can only come from
    // this test's own updates.
    PlatformKernel::ClearSubmittedBuffers();
    // The arguments are handle, stage and unit: stage 0 is the vertex stage, 4 the pixel stage,
    // and handle 0 unbinds. In each stage the sampler goes before the surface.
    EXPECT_EQ(Update(1u << 3), (Events{"SetSamplerState(0, 0, 3)", "SetSurfaceState(0, 0, 3)",
                                       "SetSamplerState(0, 4, 3)", "SetSurfaceState(0, 4, 3)"}));
    EXPECT_EQ(m_drawing->hw.unitBoundMask, 0u);

    // A bound texture neither stage samples: a record and a sampler, no call.
    GLDTextureRec* t = MakeTexture(8, 8);
    m_drawing->hw.dispatch.unitTextures[5] = t;
    // Counted relative to the present number, so the check does not depend on what the map held
    // before.
    const uint32_t records = m_drawing->hw.surfaceRecords->GetCount();
    EXPECT_EQ(Update(1u << 5), Events{});
    EXPECT_EQ(m_drawing->hw.surfaceRecords->GetCount(), records + 1);
    ASSERT_NE(m_drawing->hw.unitSurfaces[5], nullptr);
    EXPECT_NE(m_drawing->hw.unitSamplers[5], nullptr);
    EXPECT_EQ(m_drawing->hw.unitBoundMask, 1u << 5);

    // Bound and sampled by the pixel stage only.
    Sample(5, 2);
    const Events events = Update(1u << 5);
    // Handles are assigned at run time, so the expected calls are built from them. They must be
    // read after the update, because each update of a bound unit makes a new surface record.
    const uint32_t sampler = m_drawing->hw.unitSamplers[5]->handle;
    const GHALSurfaceStateInfo* record = m_drawing->hw.unitSurfaces[5];
    ASSERT_NE(record->surfaceStateHandle, 0u);
    EXPECT_EQ(events, (Events{"SetSamplerState(" + std::to_string(sampler) + ", 4, 5)",
                              "SetSurfaceState(" + std::to_string(record->surfaceStateHandle) +
                                  ", 4, 5)"}));

    // The texture goes: the unit's hold is given back to the kernel once.
    m_drawing->hw.dispatch.unitTextures[5] = nullptr;
    // Only the pixel stage samples unit 5, so only that stage gets null states.
    EXPECT_EQ(Update(1u << 5), (Events{"SetSamplerState(0, 4, 5)", "SetSurfaceState(0, 4, 5)"}));
    EXPECT_EQ(m_drawing->hw.unitBoundMask, 0u);
    std::string listing;
    // The lines of all the buffers are joined, so it does not matter which of them carries the
    // release, and a failure prints the whole listing.
    for (const std::vector<std::string>& buffer : FlushAndList())
    {
        for (const std::string& line : buffer)
        {
            listing += line + "\n";
        }
    }
    EXPECT_NE(listing.find("release texture"), std::string::npos) << listing;
    FreeRecords();
}

// The record, its kind of resource and its client record, per texture shape.
TEST_P(TexStateTest, SurfaceRecordsOfEachShape)
{
    Sample(0, 3);
    // The kind follows from the shape: a height of 1 makes a texture 1D, except that 1 x 1 stays
    // 2D. A border of 1 takes one texel from each side, 66 - 2 = 64, but a 1D texture's height of
    // 1 is left as it is.
    const struct
    {
        uint16_t w, h, d;
        uint32_t faces;
        uint8_t border;
        GHAL3D::RESOURCE_TYPE kind;
        uint32_t width, height, depth;
    } rows[] = {
        {1, 1, 1, 1, 0, GHAL3D::RESOURCE_TYPE_SURFACE_2D, 1, 1, 1},
        {8, 1, 1, 1, 0, GHAL3D::RESOURCE_TYPE_SURFACE_1D, 8, 1, 1},
        {4, 4, 4, 1, 0, GHAL3D::RESOURCE_TYPE_SURFACE_3D, 4, 4, 4},
        {8, 8, 1, 6, 0, GHAL3D::RESOURCE_TYPE_SURFACE_CUBE, 8, 8, 1},
        {66, 66, 1, 1, 1, GHAL3D::RESOURCE_TYPE_SURFACE_2D, 64, 64, 1},
        {66, 1, 1, 1, 1, GHAL3D::RESOURCE_TYPE_SURFACE_1D, 64, 1, 1},
    };
    // The context numbers its records in sequence, so each row must raise the serial by exactly
    // one. It is read before the loop because earlier updates may have moved it.
    int64_t serial = m_drawing->hw.surfaceSerial;
    for (const auto& r : rows)
    {
        GLDTextureRec* t = MakeTexture(r.w, r.h, r.d, r.faces);
        Host(t).levels[0].border = r.border;
        m_drawing->hw.dispatch.unitTextures[0] = t;
        // Taken before the update replaces it; null in the first row. The old record stays in the
        // map until it is collected, so reading its inUse afterwards is valid, and 0 there is what
        // lets the collection free it.
        GHALSurfaceStateInfo* previous = m_drawing->hw.unitSurfaces[0];
        Update(1);
        const GHALSurfaceStateInfo* info = m_drawing->hw.unitSurfaces[0];
        ASSERT_NE(info, nullptr);
        ASSERT_NE(info->resource, nullptr);
        EXPECT_EQ(info->resource->GetResourceType(), r.kind) << r.w << "x" << r.h << "x" << r.d;
        EXPECT_EQ(info->width, r.width);
        EXPECT_EQ(info->height, r.height);
        EXPECT_EQ(info->depth, r.depth);
        EXPECT_EQ(info->faceCount, r.faces);
        EXPECT_EQ(info->storageHandle, t->kernelObject->id);
        EXPECT_EQ(info->levelCount, 1u);
        EXPECT_EQ(info->surfaceFormat, sTovikTextureInfo[kBgra8 - 1].surfaceFormat);
        EXPECT_NE(info->surfaceStateHandle, 0u);
        EXPECT_EQ(info->inUse, 1u);
        EXPECT_EQ(info->useCount, 1u);
        EXPECT_EQ(info->serial, ++serial);
        if (previous != nullptr)
        {
            EXPECT_EQ(previous->inUse, 0u);
        }
        // The client record: a zero word, then the kernel object the binding table names.
        uint64_t client[2];
        std::memcpy(client, info->resource->GetKernelAllocation(), sizeof(client));
        EXPECT_EQ(client[0], 0u);
        EXPECT_EQ(client[1], reinterpret_cast<uintptr_t>(t->kernelObject));
    }
    FreeRecords();
}

TEST_P(TexStateTest, DepthTexturesSampleByTheirDepthMode)
{
    Sample(1, 2);
    // GL_DEPTH_COMPONENT16, 32 and 24, in the order of the columns of the table below. The 24-bit
    // one is given the base format GL_DEPTH_STENCIL, so packed depth is covered too.
    const uint32_t formats[3] = {0x81A5, 0x81A7, 0x81A6};
    const struct
    {
        uint16_t mode;
        uint32_t surface[3];
    } rows[] = {
        {0x1906, {0x88, 0x80, 0x7D}}, {0x8049, {0x84, 0x7E, 0x7B}}, {0x1909, {0x86, 0x7F, 0x7C}}};
    for (const auto& r : rows)
    {
        for (uint32_t c = 0; c < 3; ++c)
        {
            GLDTextureRec* t = MakeTexture(4, 4, 1, 1, DataTypeOf(formats[c]));
            Host(t).baseFormat = c == 2 ? 0x84F9 : 0x1902;
            Host(t).depthTextureMode = r.mode;
            m_drawing->hw.dispatch.unitTextures[1] = t;
            // Update takes a mask, Sample a unit number: 2 is bit 1, the unit 1 set up above.
            Update(2);
            EXPECT_EQ(m_drawing->hw.unitSurfaces[1]->surfaceFormat, r.surface[c])
                << std::hex << r.mode << " " << formats[c];
        }
    }
    FreeRecords();
}

// Nothing is collected up to 1000 records; past that, at most 64 map entries are visited per
// call, oldest first, and a record in use is never freed.
TEST_P(TexStateTest, TheCollectionIsBoundedAndSparesRecordsInUse)
{
    GLDTextureRec* t = MakeTexture(4, 4);
    m_drawing->hw.dispatch.unitTextures[0] = t;
    G575SurfaceRecordMap* map = m_drawing->hw.surfaceRecords;
    // Repeated updates of one unit with one texture each leave a record behind, so this ends with
    // exactly 1000 records, of which only the newest is in use. That is the largest count at which
    // nothing may be collected.
    while (map->GetCount() < 1000)
    {
        Update(1);
    }
    g575GhalTexStateGarbageCollect(m_drawing);
    EXPECT_EQ(map->GetCount(), 1000u);
    // The oldest record is made some other unit's: in use.
    uint64_t oldest = 0;
    GHALSurfaceStateInfo* kept = nullptr;
    // The map is keyed by serial, so its smallest key is the oldest record, the first one that a
    // collection visits.
    ASSERT_TRUE(map->GetSmallest(oldest, kept));
    kept->inUse = 1;
    // One more record passes the bound and lets the collection run.
    Update(1);
    ASSERT_EQ(map->GetCount(), 1001u);
    g575GhalTexStateGarbageCollect(m_drawing);
    EXPECT_EQ(map->GetCount(), 1001u - 63u); // 64 visited, one of them in use
    GHALSurfaceStateInfo* found = nullptr;
    EXPECT_TRUE(map->Find(oldest, found));
    EXPECT_EQ(found, kept);
    uint64_t next = 0;
    GHALSurfaceStateInfo* second = nullptr;
    // With the kept record out of the way, the smallest key shows how far the collection went: it
    // visited oldest to oldest + 63, so the next survivor is oldest + 64.
    map->Remove(oldest);
    ASSERT_TRUE(map->GetSmallest(next, second));
    EXPECT_EQ(next, oldest + 64);
    // Remove only took the record out of the map, so it is freed by hand. That leaves 938 - 1 =
    // 937 records.
    g575FreeSurfaceRecord(m_drawing, kept);
    // Below the bound again: nothing more is collected.
    g575GhalTexStateGarbageCollect(m_drawing);
    EXPECT_EQ(map->GetCount(), 937u);
    // The unit's current record is the newest and stays.
    EXPECT_TRUE(map->Find(static_cast<uint64_t>(m_drawing->hw.unitSurfaces[0]->serial), found));
    FreeRecords();
}

TEST_P(TexStateTest, AllocationFailureLeaksNothing)
{
    Sample(0, 3);
    Sample(1, 2);
    // A cube sampled by both stages and a 2D texture sampled by the pixel stage alone take the
    // failures through two kinds of resource and both binding patterns.
    GLDTextureRec* cube = MakeTexture(8, 8, 1, 6);
    GLDTextureRec* plain = MakeTexture(16, 8);
    m_drawing->hw.dispatch.unitTextures[0] = cube;
    m_drawing->hw.dispatch.unitTextures[1] = plain;
    g575UpdateTextureState(m_drawing, 3);
    FreeRecords();
    Host(plain).borderColor[0] = 0.5f; // a key the cache has not seen
    // It must equal the key that the update builds for unit 1, with no bias and both extra words
    // 0, or forget would find nothing and later runs would skip making the state.
    const __GFXSamplerStateKey fresh = Key(plain);
    // The new sampler state goes again after each run, so that every run makes it.
    auto forget = [&]
    {
        GHALSamplerStateInfo* info = nullptr;
        // A run whose failure came before the state was cached has no entry, and then there is
        // nothing to undo.
        if (m_drawing->hw.samplerCache->Get(fresh, info))
        {
            // The entry leaves the cache before its state is deleted and its memory freed, so no
            // lookup can return a dead pointer.
            m_drawing->hw.samplerCache->Remove(fresh, info);
            m_drawing->stateProcessor->DeleteSamplerState(info->handle);
            std::free(info);
        }
    };
    // Once first, so that the state processor's tables have grown to their size.
    g575UpdateTextureState(m_drawing, 3);
    FreeRecords();
    forget();
    // The baseline is taken with every record freed; any surface state above it after a run has
    // been leaked.
    const size_t before = LiveSurfaceStates();
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            // Only the update runs armed, so the allocations of the checks and of the clean-up do
            // not fail.
            p.Arm();
            g575UpdateTextureState(m_drawing, 3);
            p.Disarm();
            for (uint32_t u = 0; u < 2; ++u)
            {
                const GHALSurfaceStateInfo* info = m_drawing->hw.unitSurfaces[u];
                // A failure may leave a unit without a record or with a half-built one, but the
                // parts must exist in order: a surface state needs a resource, and a resource
                // needs its client record.
                if (info != nullptr && info->surfaceStateHandle != 0)
                {
                    EXPECT_NE(info->resource, nullptr);
                }
                if (info != nullptr && info->resource != nullptr)
                {
                    EXPECT_NE(info->resource->GetKernelAllocation(), nullptr);
                }
            }
            // Each run ends in the state it began with, so the next one repeats the same sequence
            // of allocations and can fail a later one.
            FreeRecords();
            EXPECT_EQ(LiveSurfaceStates(), before) << p.Step();
            forget();
        });
    // Without this the test would also pass if the update allocated nothing and no failure was
    // ever exercised.
    EXPECT_GT(failed, 0u);
}
} // namespace
