// LIREvaluatorPixel.cpp: the pixel-stage opcodes of the LIR evaluator: the pixel ALU (payload
// copies, positions, deltas, barycentric and plane interpolation, fog, front face, antialias
// alpha, float to unsigned), the channel-serial reciprocal, the alpha tests and the
// render-target writes (see LIREvaluator.h).
#include <cmath>
#include <cstring>

#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSWriteRTInstruction.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "support/lir/LIREvaluator.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
// F and B move between a lane's bits and the float they encode by copying bytes, which avoids both
// numeric conversion and aliasing trouble.
float F(uint32_t bits)
{
    float f = 0;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

uint32_t B(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

float Clamp01(float f)
{
    // NaN needs its own test because it would fail both comparisons and fall through unchanged.
    // -0.0 does pass through, where Saturate would give +0.0.
    return std::isnan(f) ? 0.0f : f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

// Element j of a packed vector of eight signed 4-bit integers.
int Nibble(uint32_t v, unsigned int j)
{
    // The index wraps at eight, so a longer run of channels repeats the pattern. Values 8 to 15
    // stand for -8 to -1: 0xF gives -1.
    const int n = static_cast<int>((v >> (4 * (j % 8))) & 0xF);
    return n >= 8 ? n - 16 : n;
}
} // namespace

// Most cases collect their results in writes, and the loop after the switch stores them, so a
// destination that overlaps a source can't disturb channels still to be computed. Cases that
// return early store their own results.
bool CLIREvaluator::RunPSALU(const CGen4LIRInstruction& in)
{
    // A test's own instruction of the kind (not of the class) is recorded or refused as any
    // unknown instruction is.
    const CGen4PSALUInstruction* own = dynamic_cast<const CGen4PSALUInstruction*>(&in);
    if (own == nullptr)
    {
        return in.IsOutputInstruction() ? Record(in) : Fail(in, "an instruction it does not know");
    }
    const CGen4PSALUInstruction& ps = *own;
    const unsigned int op = ps.GetOpcode();
    const unsigned int e = in.GetExecutionSize() < 16 ? in.GetExecutionSize() : 16;
    const uint32_t channels = Channels(in);
    // Reads a register as 16-bit words, two to a lane with the even word in the low half. Word 5
    // is the high half of lane 2.
    auto word = [&](unsigned int reg, unsigned int w) -> uint32_t
    { return (Lane(reg, (w / 2) % kLanes) >> (16 * (w % 2))) & 0xFFFFu; };
    auto src = [&](unsigned int i, unsigned int k) { return in.GetRegSource(i, k); };
    // Channel c of a value operand (register c / 8), or of the first or second value of an
    // interleaved pair.
    auto value = [&](unsigned int i, unsigned int c) { return F(Lane(src(i, c / 8), c % 8)); };
    // The two values of a pair alternate register by register, eight channels at a time. Channel 9
    // of the second value is register 2 * 1 + 1 = 3, lane 1.
    auto pair = [&](unsigned int i, unsigned int c, unsigned int second)
    { return F(Lane(src(i, 2 * (c / 8) + second), c % 8)); };
    auto element = [&](unsigned int i, unsigned int el) { return F(Lane(src(i, 0), el)); };
    // Evaluates x * u + y * v + w from elements p, p + 1 and p + 3; element p + 2 isn't used.
    // Elements 2, 3 and 1 with u = 0.5 and v = 2 give 1 + 6 + 1 = 8. Float addition rounds at each
    // step, so the order of the terms matters to an exact comparison.
    auto plane = [&](unsigned int setup, unsigned int p, float u, float v)
    {
        const float a = element(setup, p) * u;
        const float b = a + element(setup, p + 1) * v;
        return b + element(setup, p + 3);
    };
    // Writes each channel that runs: results[c] into register c / 8 (or the pair's place).
    std::vector<std::pair<unsigned int, uint32_t>> writes; // (register, lane) flat, value
    // Register and lane are packed into one number, which the storing loops split again by
    // dividing by kLanes.
    auto put = [&](unsigned int reg, unsigned int lane, uint32_t v) {
        writes.push_back({reg * kLanes + lane, v});
    };
    auto putValue = [&](unsigned int d, unsigned int c, float v)
    {
        // Channels that don't run are dropped here, so the cases below can loop over all of them.
        if (((channels >> c) & 1) != 0)
        {
            put(in.GetRegDestination(d, c / 8), c % 8, B(v));
        }
    };
    auto putPair = [&](unsigned int c, unsigned int second, float v)
    {
        if (((channels >> c) & 1) != 0)
        {
            put(in.GetRegDestination(0, 2 * (c / 8) + second), c % 8, B(v));
        }
    };
    switch (op)
    {
    // Merges two registers as a whole, whatever channels run. Opcode 0 takes source 1 with lane 0
    // replaced from source 0; opcode 1 takes source 0 with lanes 6 and 7 replaced from source 1.
    case 0:
    case 1:
    {
        CRegister r = Lanes(src(op == 0 ? 1 : 0, 0));
        const CRegister other = Lanes(src(op == 0 ? 0 : 1, 0));
        if (op == 0)
        {
            r[0] = other[0];
        }
        else
        {
            r[6] = other[6];
            r[7] = other[7];
        }
        m_Registers[in.GetRegDestination(0, 0)] = r;
        return true;
    }
    // Builds sixteen 16-bit positions in one register, again for all channels. Each group of four
    // starts from its own origin word, and the packed vector adds the offset within the group: an
    // origin of 10 gives 10, 11, 10, 11 for opcode 2.
    case 2:
    case 3:
    {
        CRegister r{};
        for (unsigned int j = 0; j < 16; ++j)
        {
            const uint32_t origin = word(src(0, 0), (op == 2 ? 4 : 5) + 2 * (j / 4));
            // Trimming to 16 bits keeps a wrapped sum from spilling into the neighboring word when
            // two are packed into a lane.
            const uint32_t w =
                (origin + static_cast<uint32_t>(Nibble(op == 2 ? 0x10101010u : 0x11001100u, j))) &
                0xFFFFu;
            r[j / 2] |= w << (16 * (j % 2));
        }
        m_Registers[in.GetRegDestination(0, 0)] = r;
        return true;
    }
    case 4:
    case 5:
        // The float form fills one register for each eight channels. The second half begins four
        // words further on, because each group of four uses every other word for its origin.
        for (unsigned int half = 0; half < (e == 16 ? 2u : 1u); ++half)
        {
            CRegister r{};
            for (unsigned int l = 0; l < kLanes; ++l)
            {
                const uint32_t w = word(src(0, 0), (op == 4 ? 4 : 5) + 4 * half + 2 * (l / 4));
                // A float channel takes the even nibbles of the packed vector (channel l
                // nibble 2l, repeating every four channels), as the EU reads it.
                r[l] = B(static_cast<float>(static_cast<int>(w) +
                                            Nibble(op == 4 ? 0x01000100u : 0x01010000u, 2 * l)));
            }
            m_Registers[in.GetRegDestination(0, half)] = r;
        }
        return true;
    case 6:
    case 7:
        // Subtracts one reference element from the position words: element 0 of source 1 for
        // opcode 6, element 1 for opcode 7. Word c belongs to channel c.
        for (unsigned int c = 0; c < e; ++c)
        {
            putValue(0, c, static_cast<float>(word(src(0, 0), c)) - element(1, op - 6));
        }
        break;
    case 8:
        // Does both subtractions in one instruction, with the position words in two sources and
        // both reference elements in the third, and writes an interleaved pair.
        for (unsigned int c = 0; c < e; ++c)
        {
            putPair(c, 0, static_cast<float>(word(src(0, 0), c)) - element(2, 0));
            putPair(c, 1, static_cast<float>(word(src(1, 0), c)) - element(2, 1));
        }
        break;
    case 9:
        // Both factors of a pair are scaled by the same per-channel value from source 2.
        for (unsigned int c = 0; c < e; ++c)
        {
            putPair(c, 0, value(0, c) * value(2, c));
            putPair(c, 1, value(1, c) * value(2, c));
        }
        break;
    // The setup register holds two planes, at elements 0 and 4, and the opcode picks one. u and v
    // come from an interleaved pair.
    case 10:
    case 11:
        for (unsigned int c = 0; c < e; ++c)
        {
            putValue(0, c, plane(0, op == 10 ? 0 : 4, pair(1, c, 0), pair(1, c, 1)));
        }
        break;
    case 12:
        // Evaluates both planes of the setup register for the same u and v, so a single
        // instruction yields a pair.
        for (unsigned int c = 0; c < e; ++c)
        {
            const float u = pair(1, c, 0);
            const float v = pair(1, c, 1);
            putPair(c, 0, plane(0, 0, u, v));
            putPair(c, 1, plane(0, 4, u, v));
        }
        break;
    case 13:
    case 14:
        // Same evaluation as opcodes 10 and 11, but u and v are separate operands and the setup
        // register is source 2.
        for (unsigned int c = 0; c < e; ++c)
        {
            putValue(0, c, plane(2, op == 13 ? 0 : 4, value(0, c), value(1, c)));
        }
        break;
    case 15:
    case 16:
    case 17:
        for (unsigned int c = 0; c < e; ++c)
        {
            // Fog depends on distance alone, so the sign of the depth is dropped before any of the
            // three formulas.
            const float z = std::fabs(value(0, c));
            float f = 0.0f;
            if (op == 15)
            {
                // Linear fog: with element 4 = 2, element 5 = 0.5 and z = 3, the factor is 2 - 1.5
                // = 0.5. Far depths go negative and are clamped to 0 below.
                f = element(1, 4) - z * element(1, 5);
            }
            else if (op == 16)
            {
                // The exponential is base 2, so any change of base has to be contained in element
                // 6 already; the same holds for element 7 in the squared form.
                f = std::exp2(-(z * element(1, 6)));
            }
            else
            {
                const float t = z * element(1, 7);
                f = std::exp2(-(t * t));
            }
            putValue(0, c, Clamp01(f));
        }
        break;
    case 18:
    {
        const float g = element(2, ps.GetFogComponent());
        for (unsigned int c = 0; c < e; ++c)
        {
            const float f = value(1, c);
            // Blends toward the fog element g as value * f - g * f + g. A factor of 1 keeps the
            // color and 0 gives pure fog; 0.8 with f = 0.25 and g = 0.4 gives 0.2 - 0.1 + 0.4 =
            // 0.5.
            const float acc = value(0, c) * f + (-g) * f;
            putValue(0, c, acc + g);
        }
        break;
    }
    case 19:
    {
        // One sign bit, in lane 6 of the payload register, decides for all channels. Each running
        // channel gets the same flag bit, and the others keep theirs.
        const bool front = static_cast<int32_t>(Lane(src(0, 0), 6)) >= 0;
        for (unsigned int c = 0; c < e; ++c)
        {
            if (((channels >> c) & 1) != 0)
            {
                WriteFlag(in.GetFlagDestination(0), c, front);
            }
        }
        return true;
    }
    case 20:
    case 21:
    {
        const CRegister coverage = Lanes(src(0, 0));
        // Treats the register as 32 bytes, lowest byte of each lane first. Opcode 20 packs two
        // channels into a byte, so channel 5 is the high half of byte 26; opcode 21 has a full
        // byte per channel from byte 16 on.
        auto byte = [&](unsigned int b) { return (coverage[b / 4] >> (8 * (b % 4))) & 0xFFu; };
        for (unsigned int c = 0; c < e; ++c)
        {
            const float alpha =
                op == 20
                    ? static_cast<float>((byte(24 + c / 2) >> (4 * (c % 2))) & 0xF) * F(0x3D888889u)
                    : static_cast<float>(byte(16 + c)) * F(0x3B808081u);
            putValue(0, c, alpha);
        }
        // Stored here rather than after the switch, because the bit below must be cleared last: if
        // a destination shares that register, the clear still holds.
        for (const auto& w : writes)
        {
            m_Registers[w.first / kLanes][w.first % kLanes] = w.second;
        }
        // Changes a source register in place, clearing bit 26 of lane 6 and leaving the rest. This
        // happens whichever channels run.
        m_Registers[src(1, 0)][6] &= 0xFBFFFFFFu;
        return true;
    }
    case 22:
        for (unsigned int c = 0; c < e; ++c)
        {
            // A replicated scalar is the component's element for every channel; otherwise
            // channel c reads element component + c on.
            const unsigned int at = in.GetSourceComponent(0) + c;
            const float f = in.GetReplicateSourceScalar(0) ? element(0, in.GetSourceComponent(0))
                                                           : F(Lane(src(0, at / 8), at % 8));
            // Converting a float outside the range of uint32_t is undefined in C++, so NaN,
            // negatives and large values are settled before the cast. The upper bound is the
            // largest float below 2^32. Values in between truncate: 3.9 gives 3.
            const uint32_t u = std::isnan(f) || f <= 0.0f ? 0u
                               : f >= 4294967040.0f       ? 0xFFFFFFFFu
                                                          : static_cast<uint32_t>(f);
            if (((channels >> c) & 1) != 0)
            {
                put(in.GetRegDestination(0, c / 8), c % 8, u);
            }
        }
        break;
    default:
        return Fail(in, "a pixel ALU opcode it does not know");
    }
    for (const auto& w : writes)
    {
        m_Registers[w.first / kLanes][w.first % kLanes] = w.second;
    }
    return true;
}

// Models the unpredicated reciprocal alone; any other opcode, or one with a flag source, is
// refused before a register changes.
bool CLIREvaluator::RunPixelCSALU(const CGen4LIRInstruction& in)
{
    const CGen4CSALUInstruction& alu = static_cast<const CGen4CSALUInstruction&>(in);
    if (alu.GetOpcode() != GEN4_CSIL_OPCODE_FRCP || in.GetNumRegSources() == 0 ||
        in.GetNumFlagSources() != 0)
    {
        return Fail(in, "a channel-serial ALU opcode it does not know");
    }
    const uint32_t channels = Channels(in);
    const unsigned int e = in.GetExecutionSize() < 16 ? in.GetExecutionSize() : 16;
    std::vector<std::pair<unsigned int, uint32_t>> writes;
    for (unsigned int c = 0; c < e; ++c)
    {
        if (((channels >> c) & 1) == 0)
        {
            continue;
        }
        // Division follows IEEE rules, so 0 gives infinity, which saturation turns into 1; -0.0
        // gives minus infinity, which saturates to 0.
        float r = 1.0f / F(Lane(in.GetRegSource(0, c / 8), c % 8));
        if (alu.GetDestinationSaturate(0))
        {
            r = Clamp01(r);
        }
        writes.push_back({in.GetRegDestination(0, c / 8) * kLanes + c % 8, B(r)});
    }
    // Stored after all channels are computed, since the destination may be the source register.
    for (const auto& w : writes)
    {
        m_Registers[w.first / kLanes][w.first % kLanes] = w.second;
    }
    return true;
}

// The type tag alone isn't enough, because a test's own instruction may carry it without being of
// the class; the dynamic cast settles that. RunAlphaTest casts statically and relies on this check
// having succeeded.
bool CLIREvaluator::IsAlphaTest(const CGen4LIRInstruction& in)
{
    if (in.GetLIRInstructionType() != GEN4_LIR_INSTRUCTION_TYPE_CS_COMPARISON)
    {
        return false;
    }
    const CGen4CSComparisonInstruction* c = dynamic_cast<const CGen4CSComparisonInstruction*>(&in);
    return c != nullptr && (c->GetOpcode() == GEN4_CSIL_OPCODE_DISCARD_UDALPHATEST ||
                            c->GetOpcode() == GEN4_CSIL_OPCODE_DISCARD_FALPHATEST);
}

bool CLIREvaluator::RunAlphaTest(const CGen4LIRInstruction& in)
{
    const CGen4CSComparisonInstruction& cmp = static_cast<const CGen4CSComparisonInstruction&>(in);
    // Recorded before the flag and the mask register change.
    if (!Record(in))
    {
        return false;
    }
    // The sources are the alpha values, the register with the reference, and the register whose
    // lane 0 holds the mask of live pixels.
    if (in.GetNumRegSources() < 3 || in.GetNumFlagDestinations() != 1)
    {
        return Fail(in, "an alpha test of a form it does not model");
    }
    const bool isFloat = cmp.GetOpcode() == GEN4_CSIL_OPCODE_DISCARD_FALPHATEST;
    const uint32_t reference = Lane(in.GetRegSource(1, 0), 3);
    const uint32_t channels = Channels(in);
    const unsigned int e = in.GetExecutionSize() < 16 ? in.GetExecutionSize() : 16;
    // Starts with every channel kept, so a channel that doesn't run neither loses its mask bit nor
    // has its flag written.
    uint32_t keep = 0xFFFFu;
    for (unsigned int c = 0; c < e; ++c)
    {
        if (((channels >> c) & 1) == 0)
        {
            continue;
        }
        const uint32_t alpha = Lane(in.GetRegSource(0, c / 8), c % 8);
        const bool pass =
            CompareWords(alpha, reference, isFloat ? TYPE_F : TYPE_U, cmp.GetComparison());
        WriteFlag(in.GetFlagDestination(0), c, pass);
        if (!pass)
        {
            keep &= ~(1u << c);
        }
    }
    // Clears the bits of failed channels and leaves the upper 16 bits of the lane as they are. If
    // channels 1 and 4 fail, keep is 0xFFED and the lane is ANDed with 0xFFFFFFED.
    m_Registers[in.GetRegSource(2, 0)][0] &= ~(~keep & 0xFFFFu);
    return true;
}

bool CLIREvaluator::RunWriteRT(const CGen4LIRInstruction& in)
{
    if (!Record(in))
    {
        return false;
    }
    const CGen4PSWriteRTInstruction* own = dynamic_cast<const CGen4PSWriteRTInstruction*>(&in);
    if (own == nullptr)
    {
        return true; // a test's own output instruction of the kind: the output alone
    }
    const CGen4PSWriteRTInstruction& w = *own;
    SRenderTargetWrite record;
    // Takes the entry that Record has just added, so nothing may append to m_Outputs between the
    // two steps.
    record.message = m_Outputs.back();
    record.opcode = w.GetOpcode();
    record.colorBufferIndex = w.GetColorBufferIndex();
    record.lastWrite = w.GetLastWrite();
    record.pixelScoreboardClear = w.GetPixelScoreboardClear();
    record.colorSaturate = w.GetColorSaturate();
    record.depthSaturate = w.GetDepthSaturate();
    record.secondHalf = in.GetSecondHalf();
    m_RenderTargetWrites.push_back(record);
    return true;
}
} // namespace lirtest
