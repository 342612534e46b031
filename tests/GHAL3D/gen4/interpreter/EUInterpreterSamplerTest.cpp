// Tests of the interpreter's sampler messages on hand-made images, with descriptors from the
// driver's library of each descriptor form (core families 3, 4 and 7): the fields each message
// is logged with, point sampling at texel centres with the header's offsets, levels from a
// LOD, the packed and the in-place responses of disabled channels, the kill-pixel register,
// texel loads with zeros outside the texture, resource information as unsigned integers and
// as floats, comparisons, and the errors of a message without sampler, one the sampler
// refuses and forms the sampler does not know.
#include <array>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "EUTestKernel.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
uint32_t Bits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

float Fl(uint32_t u)
{
    float f = 0;
    std::memcpy(&f, &u, 4);
    return f;
}

// A 4 x 4 texture of three levels (4 x 4, 2 x 2, 1 x 1): texel (x, y) of level l answers
// 0x100 l + 0x10 y + x in x, that plus 0x1000 in y, 0x2000 in z, 0x3000 in w, and is chroma
// keyed where x + y is odd.
SEUTexture Texture()
{
    SEUTexture t;
    t.Width = 4;
    t.Height = 4;
    t.Levels = 3;
    t.Texel = [](uint32_t x, uint32_t y, uint32_t, uint32_t l) -> std::array<uint32_t, 5>
    {
        const uint32_t v = 0x100 * l + 0x10 * y + x;
        return {v, v + 0x1000, v + 0x2000, v + 0x3000, (x + y) & 1};
    };
    return t;
}

CEUSamplerFunction Serve(const SEUTexture& t)
{
    return [t](const SEUMessage&, SEUTexture& out, std::string&)
    {
        out = t;
        return true;
    };
}

uint32_t Texel(uint32_t x, uint32_t y, uint32_t l = 0)
{
    return 0x100 * l + 0x10 * y + x;
}

EU_SAMPLER_MESSAGE_TYPE T(unsigned int v)
{
    return static_cast<EU_SAMPLER_MESSAGE_TYPE>(v);
}

G6HDL::EU_SAMPLER_MESSAGE_TYPE T6(unsigned int v)
{
    return static_cast<G6HDL::EU_SAMPLER_MESSAGE_TYPE>(v);
}

G6HDL::EU_SAMPLER_SIMD_MODE Simd(unsigned int v)
{
    return static_cast<G6HDL::EU_SAMPLER_SIMD_MODE>(v);
}

const EU_SAMPLER_RETURN_FORMAT kFloat = static_cast<EU_SAMPLER_RETURN_FORMAT>(0);
const EU_SAMPLER_RETURN_FORMAT kUint = static_cast<EU_SAMPLER_RETURN_FORMAT>(2);

// Fills registers r .. r + count - 1 with the marker 0xDD000000 + 8 r + lane.
void Mark(CEUInterpreter& eu, unsigned int r, unsigned int count)
{
    for (unsigned int i = r; i < r + count; ++i)
    {
        for (unsigned int l = 0; l < 8; ++l)
        {
            eu.SetGRF<uint32_t>(i, l, {0xDD000000u + 8 * i + l});
        }
    }
}

uint32_t Marker(unsigned int r, unsigned int l)
{
    return 0xDD000000u + 8 * r + l;
}
} // namespace

TEST(EUInterpreterSampler, FirstFormSimd8SampleWithOffsetsIsLoggedAndPointSampled)
{
    for (unsigned int family : {3u, 4u})
    {
        SCOPED_TRACE(family);
        CTestKernel k(family);
        k.Send(8, R(20, UD), 1, 2, k.Descriptors().Sampler(4, 4, T(0), kFloat, 3, 9));
        CEUInterpreter eu(family);
        eu.SetSampler(Serve(Texture()));
        // Header dword 2: U offset 1, V offset -1 (0xF).
        eu.SetMRF<uint32_t>(1, 0, {0, 0, 0x1F0, 0, 0, 0, 0, 0});
        const float u[8] = {0.0f, 0.1f, 0.3f, 0.5f, 0.74f, 0.99f, -2.0f, 7.0f};
        const float v[8] = {0.9f, 0.6f, 0.25f, 0.0f, 0.5f, 0.3f, 0.9f, 0.2f};
        for (unsigned int c = 0; c < 8; ++c)
        {
            eu.SetMRF<float>(2, c, {u[c]});
            eu.SetMRF<float>(3, c, {v[c]});
        }
        eu.SetDispatchMask(0xBF); // channel 6 does not run
        Mark(eu, 20, 4);
        ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
        ASSERT_EQ(eu.Messages().size(), 1u);
        const SEUMessage& m = eu.Messages()[0];
        EXPECT_EQ(m.Kind, EU_MESSAGE_SAMPLER);
        EXPECT_EQ(m.SharedFunction, 2u);
        EXPECT_EQ(m.MessageType, 0u);
        EXPECT_EQ(m.SimdMode, 1u);
        EXPECT_EQ(m.SamplerOperation, EU_SAMPLE);
        EXPECT_EQ(m.MessageLength, 4u);
        EXPECT_EQ(m.ResponseLength, 4u);
        EXPECT_TRUE(m.Header);
        EXPECT_EQ(m.HeaderDword2, 0x1F0u);
        EXPECT_EQ(m.SamplerIndex, 3u);
        EXPECT_EQ(m.BindingTableIndex, 9u);
        EXPECT_EQ(m.Dword(1, 4), Bits(0.74f));
        // x = floor(4u) + 1, y = floor(4v) - 1, clamped to 0..3.
        const uint32_t x[8] = {1, 1, 2, 3, 3, 3, 0, 3};
        const uint32_t y[8] = {2, 1, 0, 0, 1, 0, 2, 0};
        for (unsigned int c = 0; c < 8; ++c)
        {
            SCOPED_TRACE(c);
            for (unsigned int k2 = 0; k2 < 4; ++k2)
            {
                const uint32_t expected =
                    c == 6 ? Marker(20 + k2, c) : Texel(x[c], y[c]) + 0x1000 * k2;
                EXPECT_EQ(eu.GRF<uint32_t>(20 + k2, c), expected);
            }
        }
    }
}

TEST(EUInterpreterSampler, DisabledChannelsArePackedInSimd16AndKeepTheirPlaceInSimd8)
{
    {
        // SIMD16 sample with LOD, y disabled: x, z, w in register pairs 20, 22, 24.
        CTestKernel k(4);
        k.Send(16, R(20, UW), 1, 2, k.Descriptors().Sampler(9, 6, T(1), kFloat, 0, 0));
        CEUInterpreter eu(4);
        eu.SetSampler(Serve(Texture()));
        eu.SetMRF<uint32_t>(1, 0, {0, 0, 0x2000, 0, 0, 0, 0, 0});
        const float lods[4] = {0.0f, 0.6f, 1.4f, 9.0f}; // levels 0, 1, 1, 2
        for (unsigned int c = 0; c < 16; ++c)
        {
            eu.SetMRF<float>(2 + c / 8, c % 8, {0.8f}); // u
            eu.SetMRF<float>(4 + c / 8, c % 8, {0.3f}); // v
            eu.SetMRF<float>(8 + c / 8, c % 8, {lods[c % 4]});
        }
        Mark(eu, 20, 8);
        ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
        EXPECT_EQ(eu.Messages()[0].SimdMode, 2u);
        EXPECT_EQ(eu.Messages()[0].SamplerOperation, EU_SAMPLE_LOD);
        const uint32_t at[4] = {Texel(3, 1, 0), Texel(1, 0, 1), Texel(1, 0, 1), Texel(0, 0, 2)};
        const unsigned int channels[3] = {0, 2, 3};
        for (unsigned int p = 0; p < 3; ++p)
        {
            for (unsigned int c = 0; c < 16; ++c)
            {
                EXPECT_EQ(eu.GRF<uint32_t>(20 + 2 * p + c / 8, c % 8),
                          at[c % 4] + 0x1000 * channels[p])
                    << "part " << p << " channel " << c;
            }
        }
        EXPECT_EQ(eu.GRF<uint32_t>(26, 0), Marker(26, 0));
    }
    {
        // Family 7 SIMD8 with a header disabling z and w: the response keeps four registers,
        // z's and w's untouched.
        CTestKernel k(7);
        k.Send(8, R(20, UD), 1, 2, k.Descriptors().Sampler(3, 4, true, Simd(1), T6(0), 0, 0));
        CEUInterpreter eu(7);
        eu.SetSampler(Serve(Texture()));
        eu.SetMRF<uint32_t>(1, 0, {0, 0, 0xC000, 0, 0, 0, 0, 0});
        for (unsigned int c = 0; c < 8; ++c)
        {
            eu.SetMRF<float>(2, c, {0.3f});
            eu.SetMRF<float>(3, c, {0.6f});
        }
        Mark(eu, 20, 4);
        ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
        EXPECT_TRUE(eu.Messages()[0].Header);
        EXPECT_EQ(eu.GRF<uint32_t>(20, 5), Texel(1, 2));
        EXPECT_EQ(eu.GRF<uint32_t>(21, 5), Texel(1, 2) + 0x1000);
        EXPECT_EQ(eu.GRF<uint32_t>(22, 5), Marker(22, 5));
        EXPECT_EQ(eu.GRF<uint32_t>(23, 5), Marker(23, 5));
    }
}

TEST(EUInterpreterSampler, KillPixelLoadsResourceInformationAndComparisons)
{
    {
        // Kill-pixel sample: the fifth register holds the keyed channels' mask in every dword.
        CTestKernel k(4);
        k.Send(8, R(20, UD), 1, 2, k.Descriptors().Sampler(4, 5, T(1), kFloat, 0, 0));
        CEUInterpreter eu(4);
        eu.SetSampler(Serve(Texture()));
        for (unsigned int c = 0; c < 8; ++c)
        {
            eu.SetMRF<float>(2, c, {0.25f * float(c % 4) + 0.1f}); // x = c mod 4, y = 0
        }
        ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
        EXPECT_EQ(eu.Messages()[0].SamplerOperation, EU_SAMPLE_KILL_PIXEL);
        EXPECT_EQ(eu.GRF<uint32_t>(20, 3), Texel(3, 0));
        EXPECT_EQ(eu.GRF<uint32_t>(24, 0), 0xAAu);
        EXPECT_EQ(eu.GRF<uint32_t>(24, 7), 0xAAu);
    }
    {
        // Family 7 SIMD16 texel load without header, u and v only: zeros outside the texture.
        CTestKernel k(7);
        k.Send(16, R(20, UW), 2, 2, k.Descriptors().Sampler(4, 8, false, Simd(2), T6(7), 0, 1));
        CEUInterpreter eu(7);
        eu.SetSampler(Serve(Texture()));
        const int32_t u[4] = {0, 3, 4, -1};
        for (unsigned int c = 0; c < 16; ++c)
        {
            eu.SetMRF<int32_t>(2 + c / 8, c % 8, {u[c % 4]});
            eu.SetMRF<int32_t>(4 + c / 8, c % 8, {int32_t(c / 4)});
        }
        ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
        EXPECT_FALSE(eu.Messages()[0].Header);
        EXPECT_EQ(eu.Messages()[0].SamplerOperation, EU_LOAD);
        EXPECT_EQ(eu.GRF<uint32_t>(21, 5), Texel(3, 3));
        EXPECT_EQ(eu.GRF<uint32_t>(27, 0), Texel(0, 2) + 0x3000);
        EXPECT_EQ(eu.GRF<uint32_t>(20, 2), 0u);
        EXPECT_EQ(eu.GRF<uint32_t>(26, 3), 0u);
    }
    {
        // Resource information: unsigned integers on family 7, floats for the first form's
        // return format 0 on family 3 (the texture has no third axis).
        CTestKernel k7(7);
        k7.Send(8, R(20, UD), 2, 2, k7.Descriptors().Sampler(1, 4, false, Simd(1), T6(10), 0, 0));
        CEUInterpreter eu7(7);
        eu7.SetSampler(Serve(Texture()));
        eu7.SetMRF<uint32_t>(2, 0, {0, 1, 2, 40, 0, 0, 0, 0});
        ASSERT_EQ(k7.Run(eu7), EU_RUN_END_OF_KERNEL) << eu7.Error();
        EXPECT_EQ(eu7.GRF<uint32_t>(20, 0, 4), V<uint32_t>({4, 2, 1, 1}));
        EXPECT_EQ(eu7.GRF<uint32_t>(21, 0, 4), V<uint32_t>({4, 2, 1, 1}));
        EXPECT_EQ(eu7.GRF<uint32_t>(22, 1), 0u);
        EXPECT_EQ(eu7.GRF<uint32_t>(23, 3), 3u);

        CTestKernel k3(3);
        k3.Send(16, R(20, UW), 1, 2, k3.Descriptors().Sampler(3, 8, T(2), kFloat, 0, 0));
        CEUInterpreter eu3(3);
        eu3.SetSampler(Serve(Texture()));
        eu3.SetMRF<uint32_t>(2, 0, {1, 0, 0, 0, 0, 0, 0, 0});
        ASSERT_EQ(k3.Run(eu3), EU_RUN_END_OF_KERNEL) << eu3.Error();
        EXPECT_EQ(eu3.Messages()[0].SamplerOperation, EU_RESOURCE_INFO);
        EXPECT_EQ(Fl(eu3.GRF<uint32_t>(20, 0)), 2.0f);
        EXPECT_EQ(Fl(eu3.GRF<uint32_t>(20, 1)), 4.0f);
        EXPECT_EQ(eu3.GRF<uint32_t>(24, 0), 0u);
        EXPECT_EQ(Fl(eu3.GRF<uint32_t>(26, 0)), 3.0f);

        CTestKernel k3u(3);
        k3u.Send(16, R(20, UW), 1, 2, k3u.Descriptors().Sampler(3, 8, T(2), kUint, 0, 0));
        CEUInterpreter eu3u(3);
        eu3u.SetSampler(Serve(Texture()));
        ASSERT_EQ(k3u.Run(eu3u), EU_RUN_END_OF_KERNEL) << eu3u.Error();
        EXPECT_EQ(eu3u.Messages()[0].ReturnFormat, 2u);
        EXPECT_EQ(eu3u.GRF<uint32_t>(20, 0), 4u);
    }
    {
        // Family 7 SIMD8 comparison: four coordinates, then the reference; the texel's x as a
        // float (a texture of floats here).
        SEUTexture t;
        t.Width = 2;
        t.Texel = [](uint32_t x, uint32_t, uint32_t, uint32_t) -> std::array<uint32_t, 5> {
            return {Bits(x == 0 ? 0.25f : 0.75f), 0, 0, 0, 0};
        };
        CTestKernel k(7);
        k.Send(8, R(20, UD), 2, 2, k.Descriptors().Sampler(5, 4, false, Simd(1), T6(3), 0, 0));
        CEUInterpreter eu(7);
        eu.SetSampler(Serve(t));
        const float u[4] = {0.1f, 0.1f, 0.9f, 0.9f};
        const float ref[4] = {0.25f, 0.5f, 0.5f, 1.0f};
        for (unsigned int c = 0; c < 8; ++c)
        {
            eu.SetMRF<float>(2, c, {u[c % 4]});
            eu.SetMRF<float>(6, c, {ref[c % 4]});
        }
        ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
        EXPECT_EQ(eu.Messages()[0].SamplerOperation, EU_SAMPLE_COMPARE);
        const float pass[4] = {1.0f, 0.0f, 1.0f, 0.0f};
        for (unsigned int c = 0; c < 8; ++c)
        {
            EXPECT_EQ(Fl(eu.GRF<uint32_t>(20, c)), pass[c % 4]) << c;
            EXPECT_EQ(Fl(eu.GRF<uint32_t>(23, c)), pass[c % 4]) << c;
        }
    }
}

TEST(EUInterpreterSampler, MessagesItCannotServeEndTheRun)
{
    struct SCase
    {
        const char* what;
        unsigned int family;
        bool sampler;
        bool refuse;
        unsigned int mlen, rlen, type;
        const char* error;
    };
    const SCase kCases[] = {
        {"no sampler", 4, false, false, 4, 4, 0, "without a sampler"},
        {"refused", 4, true, true, 4, 4, 0, "refused: no texture 0"},
        {"unknown form", 4, true, false, 5, 4, 3, "message of type 3"},
        {"response length", 4, true, false, 4, 3, 0, "response of 3 registers"},
        {"later form", 7, true, false, 2, 4, 9, "type 9"},
    };
    for (const SCase& c : kCases)
    {
        SCOPED_TRACE(c.what);
        CTestKernel k(c.family);
        const uint32_t d =
            c.family == 7 ? k.Descriptors().Sampler(c.mlen, c.rlen, true, Simd(1), T6(c.type), 0, 0)
                          : k.Descriptors().Sampler(c.mlen, c.rlen, T(c.type), kFloat, 0, 0);
        k.Send(8, R(20, UD), 1, 2, d);
        CEUInterpreter eu(c.family);
        if (c.sampler)
        {
            const bool refuse = c.refuse;
            eu.SetSampler(
                [refuse](const SEUMessage& m, SEUTexture& out, std::string& error)
                {
                    if (refuse)
                    {
                        error = "no texture " + std::to_string(m.BindingTableIndex);
                        return false;
                    }
                    out = Texture();
                    return true;
                });
        }
        EXPECT_EQ(k.Run(eu), EU_RUN_ERROR);
        EXPECT_NE(eu.Error().find(c.error), std::string::npos) << eu.Error();
        EXPECT_TRUE(eu.Messages().empty());
    }
}

TEST(EUInterpreterSampler, ATexturesOwnFilteringAnswersSamplesButNotLoads)
{
    // The texture's Sample gets each channel's request: its coordinates, the header's offsets
    // and the operation; it answers u, v and the u and v offsets (plus 0x10 for a plain
    // sample). Texel loads still read Texel.
    SEUTexture t = Texture();
    t.Sample = [](const SEUSampleRequest& r)
    {
        return std::array<uint32_t, 5>{
            Bits(r.Coordinates[0]), Bits(r.Coordinates[1]), uint32_t(r.Offsets[0]),
            uint32_t(r.Offsets[1]) + (r.Operation == EU_SAMPLE ? 0x10u : 0u), 0};
    };
    CTestKernel k(7);
    k.Send(8, R(20, UD), 1, 2, k.Descriptors().Sampler(3, 4, true, Simd(1), T6(0), 0, 0));
    CEUInterpreter eu(7);
    eu.SetSampler(Serve(t));
    eu.SetMRF<uint32_t>(1, 0, {0, 0, 0x1F0, 0, 0, 0, 0, 0}); // U offset 1, V offset -1
    for (unsigned int c = 0; c < 8; ++c)
    {
        eu.SetMRF<float>(2, c, {0.125f * c});
        eu.SetMRF<float>(3, c, {-0.5f * c});
    }
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    for (unsigned int c = 0; c < 8; ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(Fl(eu.GRF<uint32_t>(20, c)), 0.125f * c);
        EXPECT_EQ(Fl(eu.GRF<uint32_t>(21, c)), -0.5f * c);
        EXPECT_EQ(eu.GRF<uint32_t>(22, c), 1u);
        EXPECT_EQ(eu.GRF<uint32_t>(23, c), 0xFFFFFFFFu + 0x10u);
    }

    // A SIMD8 texel load of family 7 (type 7): the coordinates are integers, read by Texel.
    CTestKernel load(7);
    load.Send(8, R(20, UD), 1, 2, load.Descriptors().Sampler(3, 4, true, Simd(1), T6(7), 0, 0));
    CEUInterpreter eu2(7);
    eu2.SetSampler(Serve(t));
    for (unsigned int c = 0; c < 8; ++c)
    {
        eu2.SetMRF<uint32_t>(2, c, {c % 4});
        eu2.SetMRF<uint32_t>(3, c, {1});
    }
    ASSERT_EQ(load.Run(eu2), EU_RUN_END_OF_KERNEL) << eu2.Error();
    for (unsigned int c = 0; c < 8; ++c)
    {
        EXPECT_EQ(eu2.GRF<uint32_t>(20, c), Texel(c % 4, 1)) << c;
    }
}

// A filtering texture's requests, one per running channel in channel order.
struct SRequests
{
    std::vector<SEUSampleRequest> Seen;
    SEUTexture Texture()
    {
        SEUTexture t = ::Texture();
        t.Sample = [this](const SEUSampleRequest& r)
        {
            Seen.push_back(r);
            return std::array<uint32_t, 5>{};
        };
        return t;
    }
};

TEST(EUInterpreterSampler, AFilteringTextureGetsTheSubspansNeighboursOrTheMessagesOwnLod)
{
    // Family 7 SIMD8 samples without a header: u of channel c at m1 is c, v at m2 is 10 c.
    // Channels 4s to 4s + 3 are subspan s's upper left, upper right, lower left and lower right.
    struct Pairs
    {
        bool hasX, hasY;
        unsigned int xFrom, xTo, yFrom, yTo;
    };
    struct Case
    {
        const char* what;
        uint16_t mask;
        unsigned int channel; // whose request is checked
        Pairs expected;
    };
    const Case cases[] = {
        {"every channel runs: the lower left pixel's own subspan",
         0xFF,
         2,
         {true, true, 0, 1, 0, 2}},
        {"the upper row missing: the lower row, and a column of the other subspan",
         0xFC,
         2,
         {true, true, 2, 3, 4, 6}},
        {"the left column missing: the right column", 0xFA, 3, {true, true, 4, 5, 1, 3}},
        {"alone in its subspan: the pairs of the other one", 0xF8, 3, {true, true, 4, 5, 4, 6}},
        {"only a column in the other subspan", 0x58, 3, {false, true, 0, 0, 4, 6}},
        {"no pair anywhere", 0x18, 3, {false, false, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CTestKernel k(7);
        k.Send(8, R(20, UD), 1, 2, k.Descriptors().Sampler(2, 4, false, Simd(1), T6(0), 0, 0));
        CEUInterpreter eu(7);
        SRequests spy;
        eu.SetSampler(Serve(spy.Texture()));
        for (unsigned int ch = 0; ch < 8; ++ch)
        {
            eu.SetMRF<float>(1, ch, {float(ch)});
            eu.SetMRF<float>(2, ch, {10.0f * ch});
        }
        eu.SetDispatchMask(c.mask);
        ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
        // The request of the channel: its place among the running channels.
        unsigned int index = 0;
        for (unsigned int ch = 0; ch < c.channel; ++ch)
        {
            index += (c.mask >> ch) & 1;
        }
        ASSERT_LT(index, spy.Seen.size());
        const SEUSampleRequest& r = spy.Seen[index];
        EXPECT_EQ(r.Operation, EU_SAMPLE);
        EXPECT_EQ(r.Coordinates[0], float(c.channel));
        EXPECT_EQ(r.Coordinates[1], 10.0f * c.channel);
        ASSERT_EQ(r.HasX, c.expected.hasX);
        ASSERT_EQ(r.HasY, c.expected.hasY);
        if (r.HasX)
        {
            EXPECT_EQ(r.XFrom[0], float(c.expected.xFrom));
            EXPECT_EQ(r.XTo[0], float(c.expected.xTo));
            EXPECT_EQ(r.XTo[1], 10.0f * c.expected.xTo);
        }
        if (r.HasY)
        {
            EXPECT_EQ(r.YFrom[0], float(c.expected.yFrom));
            EXPECT_EQ(r.YTo[1], 10.0f * c.expected.yTo);
        }
    }

    // Forms with a LOD, bias or gradients of their own. Operand k of channel c holds
    // 100 k + c.
    struct Form
    {
        const char* what;
        unsigned int family;
        unsigned int simd; // the message's width (1 SIMD8, 0 SIMD4x2)
        unsigned int length;
        unsigned int type;
        EUSamplerOperation operation;
        bool neighbours;
        int lod;          // the operand of the LOD or bias, -1 for none
        int gradients[6]; // the operands of du/dx, du/dy, dv/dx, dv/dy, dr/dx, dr/dy
    };
    const Form forms[] = {
        {"family 7 bias", 7, 1, 5, 1, EU_SAMPLE_BIAS, true, 4, {-1, -1, -1, -1, -1, -1}},
        {"family 7 LOD", 7, 1, 5, 2, EU_SAMPLE_LOD, false, 4, {-1, -1, -1, -1, -1, -1}},
        {"family 7 gradients", 7, 1, 10, 4, EU_SAMPLE_GRADIENTS, false, -1, {4, 5, 6, 7, 8, 9}},
        {"family 4 gradients of two coordinates",
         4,
         1,
         7,
         2,
         EU_SAMPLE_GRADIENTS,
         false,
         -1,
         {2, 4, 3, 5, -1, -1}},
        {"family 4 gradients of three coordinates",
         4,
         1,
         10,
         2,
         EU_SAMPLE_GRADIENTS,
         false,
         -1,
         {3, 6, 4, 7, 5, 8}},
    };
    for (const Form& f : forms)
    {
        SCOPED_TRACE(f.what);
        CTestKernel k(f.family);
        // Family 4's first form always starts with the header: its operands from m2.
        const unsigned int first = f.family == 7 ? 1 : 2;
        if (f.family == 7)
        {
            k.Send(8, R(20, UD), 1, 2,
                   k.Descriptors().Sampler(f.length, 4, false, Simd(f.simd), T6(f.type), 0, 0));
        }
        else
        {
            k.Send(8, R(20, UD), 1, 2,
                   k.Descriptors().Sampler(f.length, 4, T(f.type), kFloat, 0, 0));
        }
        CEUInterpreter eu(f.family);
        SRequests spy;
        eu.SetSampler(Serve(spy.Texture()));
        for (unsigned int op = 0; op < f.length; ++op)
        {
            for (unsigned int ch = 0; ch < 8; ++ch)
            {
                eu.SetMRF<float>(first + op, ch, {float(100 * op + ch)});
            }
        }
        ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
        ASSERT_EQ(spy.Seen.size(), 8u);
        const SEUSampleRequest& r = spy.Seen[5];
        EXPECT_EQ(r.Operation, f.operation);
        EXPECT_EQ(r.Coordinates[0], 5.0f);
        EXPECT_EQ(r.HasX, f.neighbours);
        EXPECT_EQ(r.Lod, f.lod < 0 ? 0.0f : float(100 * f.lod + 5));
        for (unsigned int g = 0; g < 6; ++g)
        {
            EXPECT_EQ(r.Gradients[g], f.gradients[g] < 0 ? 0.0f : float(100 * f.gradients[g] + 5))
                << g;
        }
    }

    // SIMD4x2 (family 7): the coordinates in m1's components per vertex, du/dx, du/dy, dv/dx,
    // dv/dy packed in m2 and dr/dx, dr/dy in m3; no neighbours.
    CTestKernel k(7);
    k.Send(8, R(20, UD), 1, 2, k.Descriptors().Sampler(3, 1, false, Simd(0), T6(4), 0, 0));
    CEUInterpreter eu(7);
    SRequests spy;
    eu.SetSampler(Serve(spy.Texture()));
    for (unsigned int d = 0; d < 8; ++d)
    {
        for (unsigned int reg = 1; reg <= 3; ++reg)
        {
            eu.SetMRF<float>(reg, d, {float(100 * reg + d)});
        }
    }
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    ASSERT_EQ(spy.Seen.size(), 2u);
    const SEUSampleRequest& r = spy.Seen[1]; // the second vertex: dwords 4-7
    EXPECT_EQ(r.Coordinates[2], 106.0f);
    EXPECT_FALSE(r.HasX || r.HasY);
    const float gradients[6] = {204, 205, 206, 207, 304, 305};
    for (unsigned int g = 0; g < 6; ++g)
    {
        EXPECT_EQ(r.Gradients[g], gradients[g]) << g;
    }
}
