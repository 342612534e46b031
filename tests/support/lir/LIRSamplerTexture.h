// LIRSamplerTexture.h: lirtest::STestTexture, one small texture that both the EU interpreter's
// sampler (Sampler()) and the LIR evaluator's channel-serial sampler messages (ForEvaluator())
// answer from, so that a converted sample instruction and the instruction itself can be run
// against the same texels.
//
// The evaluator side reads the operation from the opcode and the operand values the call
// records: point sampling at texel centres (floor(u x extent) of the level plus the texel
// offset's low four bits, signed, clamped to the extent), the level 0 or the LOD or bias
// rounded to the nearest level and clamped, a comparison's 1.0 or 0.0 in every channel (the
// reference at most the texel's x), texel loads at integer coordinates (zeros outside), and
// the resource information of the extents at the level. It is written apart from the
// interpreter's sampler on purpose: the two agreeing is what the runs check.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "Platform/GPU/EUInterpreter.h"
#include "support/lir/LIREvaluator.h"

namespace lirtest
{
struct STestTexture
{
    gfxtest::SEUTexture texture;
    // Resource information as floats (the first form's return format 0 on core family 3).
    bool floatSizes = false;

    // Answers every binding-table index and sampler with the texture.
    gfxtest::CEUSamplerFunction Sampler() const
    {
        const gfxtest::SEUTexture t = texture;
        return [t](const gfxtest::SEUMessage&, gfxtest::SEUTexture& out, std::string&)
        {
            out = t;
            return true;
        };
    }

    CLIREvaluator::CTextureFunction ForEvaluator() const
    {
        const gfxtest::SEUTexture t = texture;
        const bool floats = floatSizes;
        return [t, floats](const CLIREvaluator::SSampleCall& call, unsigned int c)
        { return Answer(t, floats, call, c); };
    }

private:
    enum EOp
    {
        kSample,
        kLevel, // LOD or bias
        kCompare,
        kLoad,
        kSizes,
    };
    // The operation of the opcode: the coordinate count, the source of the level (LOD, bias
    // or load level; -1 none) and of the reference (-1 none).
    struct SForm
    {
        EOp op;
        int coordinates;
        int level;
        int reference;
    };

    static SForm FormOf(unsigned int o)
    {
        const int n = int(o);
        if (o >= 107 && o <= 109)
            return {kSample, n - 106, -1, -1};
        if (o >= 110 && o <= 112)
            return {kLevel, n - 109, n - 109, -1};
        if (o == 113 || o == 114)
            return {kSample, n - 111, -1, -1};
        if (o >= 115 && o <= 117)
            return {kLevel, n - 114, n - 114, -1};
        if (o >= 118 && o <= 120)
            return {kCompare, n - 117, -1, n - 117};
        if (o == 121 || o == 122)
            return {kCompare, n - 120, n - 120, n - 119};
        if (o >= 123 && o <= 125)
            return {kCompare, n - 122, n - 122, n - 121};
        if (o >= 126 && o <= 128)
            return {kSample, n - 125, -1, -1};
        if (o >= 129 && o <= 131)
            return {kLoad, n - 128, n - 128, -1};
        if (o == 132)
            return {kLoad, 1, -1, -1};
        if (o >= 137 && o <= 139)
            return {kSizes, 0, 0, -1};
        if (o == 140)
            return {kLoad, 3, 3, -1};
        if (o == 141)
            return {kLoad, 1, -1, -1};
        if (o >= 142 && o <= 145)
            return {kSample, n - 141 > 3 ? 3 : n - 141, -1, -1};
        if (o >= 146 && o <= 148)
            return {kSample, 3, -1, -1};
        if (o >= 149 && o <= 151)
            return {kSample, n - 148, -1, -1};
        if (o == 152 || o == 154)
            return {kLevel, 3, 4, -1};
        if (o == 153)
            return {kCompare, 3, -1, 4};
        if (o == 155 || o == 156)
            return {kCompare, 3, 5, 4};
        return {kSizes, 0, 0, -1}; // 157
    }

    static uint32_t Extent(uint32_t e, uint32_t level)
    {
        const uint32_t v = e == 0 ? 1 : level >= 32 ? 0 : e >> level;
        return v == 0 ? 1 : v;
    }

    static uint32_t Bits(float f)
    {
        uint32_t u = 0;
        std::memcpy(&u, &f, 4);
        return u;
    }

    static std::array<uint32_t, 5> Answer(const gfxtest::SEUTexture& t, bool floats,
                                          const CLIREvaluator::SSampleCall& call, unsigned int c)
    {
        const SForm form = FormOf(call.opcode);
        const auto word = [&](int i) -> uint32_t
        { return i >= 0 && size_t(i) < call.payload.size() ? call.payload[i][c] : 0; };
        const uint32_t extents[3] = {t.Width, t.Height, t.Depth};
        const uint32_t levels = t.Levels == 0 ? 1 : t.Levels;
        std::array<uint32_t, 5> out{};
        if (form.op == kSizes)
        {
            const uint32_t level = word(form.level);
            for (unsigned int k = 0; k < 3; ++k)
            {
                const uint32_t e = extents[k] == 0 ? 0 : Extent(extents[k], level);
                out[k] = floats ? Bits(float(e)) : e;
            }
            out[3] = floats ? Bits(float(levels)) : levels;
            return out;
        }
        int offsets[3];
        for (unsigned int k = 0; k < 3; ++k)
        {
            const int v = int(call.offsets[k] & 15);
            offsets[k] = v >= 8 ? v - 16 : v;
        }
        if (form.op == kLoad)
        {
            const uint32_t level = form.level >= 0 ? word(form.level) : 0;
            if (level >= levels)
            {
                return out;
            }
            uint32_t at[3] = {};
            for (int k = 0; k < 3; ++k)
            {
                const long long i = (k < form.coordinates ? int32_t(word(k)) : 0) + offsets[k];
                if (i < 0 || i >= (long long)Extent(extents[k], level))
                {
                    return out;
                }
                at[k] = uint32_t(i);
            }
            out = t.Texel(at[0], at[1], at[2], level);
            out[4] = 0;
            return out;
        }
        uint32_t level = 0;
        if (form.level >= 0)
        {
            const float l = call.Value(unsigned(form.level), c);
            const double r = std::floor(double(l) + 0.5);
            level = !(r >= 0) ? 0 : r >= double(levels) ? levels - 1 : uint32_t(r);
        }
        uint32_t at[3] = {};
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t e = Extent(extents[k], level);
            const double u = k < form.coordinates ? double(call.Value(unsigned(k), c)) : 0.0;
            const double f = u == u ? std::floor(u * double(e)) + offsets[k] : offsets[k];
            at[k] = !(f >= 0) ? 0 : f >= double(e) ? e - 1 : uint32_t(f);
        }
        const std::array<uint32_t, 5> texel = t.Texel(at[0], at[1], at[2], level);
        if (form.reference >= 0)
        {
            float x = 0;
            std::memcpy(&x, &texel[0], 4);
            out.fill(Bits(call.Value(unsigned(form.reference), c) <= x ? 1.0f : 0.0f));
            out[4] = 0;
            return out;
        }
        return texel;
    }
};
} // namespace lirtest
