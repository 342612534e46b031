// Tests of the family-7 texel-load, sample and gradient-sample handlers of the channel-parallel
// decomposer: what they emit (registers named by their symbol-table rows) and, on the LIR
// evaluator, the address, parameter vector and packed derivatives the sampler messages receive
// against a hand computation of the widened swizzle, the level, the reference, the division by
// w, the array-index clamp and the cube face.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/stages/CGen4VertexShaderDecomposer.h"
#include "GHAL3D/gen4/decomposer/channel-parallel/ChannelParallelSamplingTestSupport.h"
#include "GHAL3D/gen4/lir/core/CGen4VertexShaderSymbolTable.h"
#include "GHAL3D/gen4/state/keys/SGen4VertexShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "support/AllocFailure.h"
#include "support/lir/LIREvaluator.h"
#include "support/shader/ShaderEvaluator.h"

using namespace cpsampling;

namespace
{
constexpr unsigned int kArrayClampWaByte = 22;
constexpr unsigned char kArrayClampWa = 0x1;

// The sampling fixture on family 7, with the texel-load and array-clamp workaround bits.
struct SSeven : STexture
{
    explicit SSeven(bool texelWa = false, bool clampWa = false, unsigned int executionSize = 8)
        : STexture(texelWa, executionSize, 7)
    {
        ghal.Set(kArrayClampWaByte, kArrayClampWa, clampWa);
    }
};

// IR 120: address, resource, sampler, level, reference.
ir::CIns Projective(const ir::SDestination& d, const ir::SOperand& address, unsigned int resource,
                    const ir::SOperand& level, const ir::SOperand& reference)
{
    return ir::CIns(SHADER_OPCODE(120))
        .D(d)
        .S(address)
        .S(ir::Resource(resource))
        .S(Sampler(2))
        .S(level)
        .S(reference);
}

size_t Count(const std::vector<std::string>& lines, const std::string& prefix)
{
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                             [&](const std::string& l)
                                             { return l.compare(0, prefix.size(), prefix) == 0; }));
}

// Whether `part` appears in `lines` in its order (other lines between).
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& part)
{
    size_t at = 0;
    for (const std::string& l : lines)
    {
        if (at < part.size() && l == part[at])
        {
            ++at;
        }
    }
    return at == part.size();
}

const char* const kClampY[] = {"FCMP_I (8) f{F0} <- r{S0}, #0x43FF8000 {lt}",
                               "FSEL_I (8) r{S0}.y <- f{F0}, r{S0}, #0x43FF8000"};
const char* const kClampZ[] = {"FCMP_I (8) f{F0} <- r{S0}, #0x43FF8000 {lt}",
                               "FSEL_I (8) r{S0}.z <- f{F0}, r{S0}, #0x43FF8000"};
} // namespace

// What the sample handler emits, form by form: the address swizzle widened by type (a texel
// load keeps its own), the level in every channel of S(1) from the address's w selector or
// source 3's x selector with its modifiers, the zero level and the reference over x, the
// division by w of the projective forms (x and y of a plane, not the array index), the array
// clamp under its workaround, and the destination preload of a partial write first.
TEST(CGen4ChannelParallelTexture7, Sequences)
{
    const ir::SOperand level = ir::R(4).Z();
    const ir::SOperand reference = ir::R(4).Y().Neg();
    const ir::SOperand divided = ir::R(5).W().Abs();
    const struct
    {
        const char* name;
        bool texelWa, clampWa;
        ir::CIns in;
        std::vector<std::string> lines;
    } cases[] = {
        {"2D at the address's level: .xyzz, the level from w",
         false,
         false,
         Sample(110, ir::DR(2), ir::R(3), ir::Resource(kTexture)),
         {"COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S0} <- r{T3}",
          "FMOV (8) r{S1} <- r{S0}.wwww",
          "op104 (8) r{D1} <- r{S0}.xyzz, r{S1}, r{R0} {Res1, Sampler2, MrfSrc(3)}",
          "COPYREG (8) r{D0} <- r{D1}", "COPYREG (8) r{T2} <- r{D0}"}},
        {"2D, swizzled negated address: the level from the w selector, negated",
         false,
         false,
         Sample(110, ir::DR(2), ir::R(3).Swizzle(0x9C).Neg(), ir::Resource(kTexture)),
         {"COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S0} <- r{T3}",
          "FMOV (8) r{S1} <- -r{S0}.zzzz",
          "op104 (8) r{D1} <- r{S0}.xwyy, r{S1}, r{R0} {Res1, Sampler2, AddrNeg, MrfSrc(3)}",
          "COPYREG (8) r{D0} <- r{D1}", "COPYREG (8) r{T2} <- r{D0}"}},
        {"2D texel load keeps .xyzw",
         false,
         false,
         TexelLoad(ir::DR(2), ir::R(3), kTexture),
         {"COPYREG (8) r{S0} <- r{T3}", "GEN6_LOAD (8) r{D1} <- r{S0}, r{R0} {Res1, MrfSrc(2)}",
          "COPYREG (8) r{D0} <- r{D1}", "COPYREG (8) r{T2} <- r{D0}"}},
        {"buffer texel load under the workaround: the swizzle move, y, z and w zeroed",
         true,
         false,
         TexelLoad(ir::DR(2), ir::R(3).Y(), kBuffer),
         {"COPYREG (8) r{S0} <- r{T3}", "MOV (8) r{S0} <- r{S0}.yyyy",
          "MOV_I (8) r{S0}.yzw <- #0x0", "GEN6_LOAD (8) r{D1} <- r{S0}, r{R0} {Res4, MrfSrc(2)}",
          "COPYREG (8) r{D0} <- r{D1}", "COPYREG (8) r{T2} <- r{D0}"}},
        {"comparison: level 0, the negated reference over x",
         false,
         false,
         Sample(113, ir::DR(2), ir::R(3), ir::Resource(kTexture), 3, &reference),
         {"COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S3} <- r{T4}", "MOV_I (8) r{S1} <- #0x0",
          "FMOV (8) r{S1}.x <- -r{S3}.yyyy",
          "op107 (8) r{D1} <- r{S0}.xyzz, r{S1}, r{R0} {Res1, Sampler3, MrfSrc(3)}",
          "COPYREG (8) r{D0} <- r{D1}", "COPYREG (8) r{T2} <- r{D0}"}},
        {"1D comparison at the address's level, partial: the destination first, .xyyy",
         false,
         false,
         Sample(115, ir::DR(2, 0x3), ir::R(3), ir::Resource(kLine), 3, &reference),
         {"COPYREG (8) r{D0} <- r{T2}", "COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S3} <- r{T4}",
          "COPYREG (8) r{S0} <- r{T3}", "FMOV (8) r{S1} <- r{S0}.wwww",
          "FMOV (8) r{S1}.x <- -r{S3}.yyyy",
          "op107 (8) r{D1} <- r{S0}.xyyy, r{S1}, r{R0} {Res6, Sampler3, MrfSrc(3)}",
          "FMOV (8) r{D0}.xy <- r{D1}", "COPYREG (8) r{T2} <- r{D0}"}},
        {"2D array, projective: x and y divided, the index clamped",
         false,
         true,
         Sample(118, ir::DR(2), ir::R(3), ir::Resource(kPlaneArray), 2, &level),
         {"COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S3} <- r{T4}",
          "FMOV (8) r{S1} <- r{S3}.zzzz", "FRCP (8) r{S0}.w <- r{S0} {MrfSrc(1)}",
          "FMUL (8) r{S0}.xy <- r{S0}, r{S0}.wwww", kClampZ[0], kClampZ[1],
          "op104 (8) r{D1} <- r{S0}, r{S1}, r{R0} {Res8, Sampler2, MrfSrc(3)}",
          "COPYREG (8) r{D0} <- r{D1}", "COPYREG (8) r{T2} <- r{D0}"}},
        {"2D array without the workaround: no clamp",
         false,
         false,
         Sample(110, ir::DR(2), ir::R(3), ir::Resource(kPlaneArray)),
         {"COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S0} <- r{T3}",
          "FMOV (8) r{S1} <- r{S0}.wwww",
          "op104 (8) r{D1} <- r{S0}.xyzz, r{S1}, r{R0} {Res8, Sampler2, MrfSrc(3)}",
          "COPYREG (8) r{D0} <- r{D1}", "COPYREG (8) r{T2} <- r{D0}"}},
        {"1D array under the workaround: y clamped before the .xyyy message",
         false,
         true,
         Sample(110, ir::DR(2), ir::R(3), ir::Resource(kLineArray)),
         {"COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S0} <- r{T3}",
          "FMOV (8) r{S1} <- r{S0}.wwww", kClampY[0], kClampY[1],
          "op104 (8) r{D1} <- r{S0}.xyyy, r{S1}, r{R0} {Res7, Sampler2, MrfSrc(3)}",
          "COPYREG (8) r{D0} <- r{D1}", "COPYREG (8) r{T2} <- r{D0}"}},
        {"2D projective comparison: the reference divided, then moved from x",
         false,
         false,
         Projective(ir::DR(2), ir::R(3), kTexture, level, divided),
         {"COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S4} <- r{T5}", "COPYREG (8) r{S3} <- r{T4}",
          "FMOV (8) r{S1} <- r{S3}.zzzz", "FRCP (8) r{S0}.w <- r{S0} {MrfSrc(1)}",
          "FMUL (8) r{S0}.xy <- r{S0}, r{S0}.wwww", "FMUL (8) r{S4}.x <- r{S4}.wwww, r{S0}.wwww",
          "FMOV (8) r{S1}.x <- |r{S4}.xxxx|",
          "op107 (8) r{D1} <- r{S0}, r{S1}, r{R0} {Res1, Sampler2, MrfSrc(3)}",
          "COPYREG (8) r{D0} <- r{D1}", "COPYREG (8) r{T2} <- r{D0}"}},
        {"predicated sample: the predicate into F0, an inverted move",
         false,
         false,
         Sample(110, ir::DR(2), ir::R(3), ir::Resource(kVolume)).Predicate(ir::Pred(0).Neg()),
         {"COPYREG (8) r{D0} <- r{T2}", "COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S0} <- r{T3}",
          "FMOV (8) r{S1} <- r{S0}.wwww",
          "op104 (8) r{D1} <- r{S0}, r{S1}, r{R0} {Res2, Sampler2, MrfSrc(3)}",
          "COPYFLAG (8) f{F0} <- f{P}", "FMOV (8) r{D0} <- f{F0}, r{D1} {Inverse}",
          "COPYREG (8) r{T2} <- r{D0}"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SSeven s(c.texelWa, c.clampWa);
        ASSERT_NE(s.cp, nullptr);
        lirtest::LIRList list;
        ASSERT_EQ(s.Decompose(c.in, list.get()), 1u);
        EXPECT_EQ(s.Lines(*list.get()), c.lines);
    }

    // Cubes: 118 normalises (with the projective sign) and divides nothing; 120 takes 1/w from
    // the normalised direction's own w and divides only the reference. Neither is clamped.
    SSeven s(false, true);
    lirtest::LIRList cube;
    ASSERT_EQ(
        s.Decompose(Sample(118, ir::DR(2), ir::R(3).Swizzle(0x1B), ir::Resource(kCube), 2, &level),
                    cube.get()),
        1u);
    const std::vector<std::string> lines = s.Lines(*cube.get());
    EXPECT_EQ(Count(lines, "FRCP (8) r{S0}"), 0u);
    EXPECT_EQ(Count(lines, "FMUL (8) r{S0}.xy "), 0u);
    EXPECT_EQ(Count(lines, "FCMP_I"), 0u);
    EXPECT_TRUE(
        InOrder(lines, {"FCMP (8) f{F0} <- r{S0}.xxxx, -r{S0}.xxxx {ge}",
                        "FMOV (8) r{S0} <- r{S0}.wzyx", "FMUL (8) r{S0}.xyz <- r{S0}, r{D1}.xxxx",
                        "op104 (8) r{D1} <- r{S0}, r{S1}, r{R0} {Res3, Sampler2, "
                        "MrfSrc(3)}"}));
    lirtest::LIRList reference120;
    ASSERT_EQ(s.Decompose(Projective(ir::DR(2), ir::R(3).Swizzle(0x1B), kCube, level, divided),
                          reference120.get()),
              1u);
    const std::vector<std::string> lines120 = s.Lines(*reference120.get());
    EXPECT_EQ(Count(lines120, "FMUL (8) r{S0}.xy "), 0u);
    EXPECT_TRUE(InOrder(
        lines120, {"FMOV (8) r{S0} <- r{S0}.wzyx", "FMUL (8) r{S0}.xyz <- r{S0}, r{D1}.xxxx",
                   "FRCP (8) r{S0}.w <- r{S0} {MrfSrc(1)}",
                   "FMUL (8) r{S4}.x <- r{S4}.wwww, r{S0}.wwww", "FMOV (8) r{S1}.x <- |r{S4}.xxxx|",
                   "op107 (8) r{D1} <- r{S0}, r{S1}, r{R0} {Res3, Sampler2, "
                   "MrfSrc(3)}"}));
}

// On the LIR evaluator, two vertices: the address the message receives (through the widened
// swizzle; divided by w with 1/w in w for the projective forms, the array index not divided;
// normalised for a cube, with the sign of w when projective), the parameter vector (the level
// in every channel, the reference over x, divided by w for 120), and the array index clamped
// to 511 under the workaround and kept without it.
TEST(CGen4ChannelParallelTexture7, MessageOperandsOnTheEvaluator)
{
    const ir::SOperand level = ir::R(4).Z();
    const ir::SOperand reference = ir::R(4).Y().Neg();
    const ir::SOperand divided = ir::R(5).W().Abs();
    enum ELevel
    {
        kAddressW, // the address's w selector, with the address's negate
        kZero,
        kLevelZ, // source 3 (T4) z
    };
    enum EReference
    {
        kNone,
        kNegY,    // -T4.y
        kAbsWDiv, // |T5.w / w|
    };
    const struct
    {
        const char* name;
        bool clampWa;
        ir::CIns in;
        unsigned int opcode;
        ELevel level;
        EReference reference;
    } cases[] = {
        {"2D, swizzled negated address", false,
         Sample(110, ir::DR(2), ir::R(3).Swizzle(0x9C).Neg(), ir::Resource(kTexture)), 104,
         kAddressW, kNone},
        {"comparison at level 0", false,
         Sample(113, ir::DR(2, 0x5), ir::R(3), ir::Resource(kTexture), 3, &reference), 107, kZero,
         kNegY},
        {"1D array comparison at the address's level, clamped", true,
         Sample(115, ir::DR(2), ir::R(3), ir::Resource(kLineArray), 3, &reference), 107, kAddressW,
         kNegY},
        {"1D array, no workaround: not clamped", false,
         Sample(115, ir::DR(2), ir::R(3), ir::Resource(kLineArray), 3, &reference), 107, kAddressW,
         kNegY},
        {"2D projective", false,
         Sample(118, ir::DR(2), ir::R(3), ir::Resource(kTexture), 2, &level), 104, kLevelZ, kNone},
        {"2D array projective, clamped", true,
         Sample(118, ir::DR(2), ir::R(3), ir::Resource(kPlaneArray), 2, &level), 104, kLevelZ,
         kNone},
        {"3D projective comparison", false,
         Projective(ir::DR(2), ir::R(3), kVolume, level, divided), 107, kLevelZ, kAbsWDiv},
        {"cube at a level", false,
         Sample(118, ir::DR(2), ir::R(3).Swizzle(0x1B), ir::Resource(kCube), 2, &level), 104,
         kLevelZ, kNone},
        {"cube projective comparison", false,
         Projective(ir::DR(2), ir::R(3).Swizzle(0x1B), kCube, level, divided), 107, kLevelZ,
         kAbsWDiv},
    };
    // Vertex 0 has an array index of 600 in y and z, vertex 1 one below 511; w and x are
    // negative in vertex 0 (a projective cube takes the sign of its w, x through .wzyx).
    const SEvalVec4 addresses[2] = {SEvalVec4::Floats(-0.5f, 600, 600, -4),
                                    SEvalVec4::Floats(3, 7.5f, -2.5f, 2)};
    const SEvalVec4 fours[2] = {SEvalVec4::Floats(5, 6, 7, 8), SEvalVec4::Floats(-1, -2, -3, -4)};
    const SEvalVec4 fives[2] = {SEvalVec4::Floats(9, 10, 11, -12),
                                SEvalVec4::Floats(13, 14, 15, 16)};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SSeven s(false, c.clampWa);
        ASSERT_NE(s.cp, nullptr);
        lirtest::BuiltGraph b;
        ASSERT_EQ(s.Decompose(c.in, b.list.get()), 1u);
        SRun run(s, b, {{addresses[0], fours[0], fives[0]}, {addresses[1], fours[1], fives[1]}});
        ASSERT_TRUE(run.ok);
        ASSERT_EQ(run.e.CPSampleMessages().size(), 1u);
        const lirtest::CLIREvaluator::SCPSampleMessage& m = run.e.CPSampleMessages()[0];
        const CShaderInstruction& in = c.in.Get();
        const SShaderSourceRegisterToken& address = in.GetSourceRegister(0);
        const unsigned int type =
            s.owner.GetShaderResourceType(in.GetSourceRegister(1).GetNumber());
        EXPECT_EQ(m.opcode, c.opcode);
        EXPECT_EQ(m.resource, in.GetSourceRegister(1).GetNumber());
        EXPECT_EQ(m.sampler, in.GetSourceRegister(2).GetNumber());
        EXPECT_EQ(m.modifiers, address.GetNegateEnable() ? 1u : 0u);
        ASSERT_EQ(m.sources.size(), 2u);
        const SShaderSwizzle swizzle = address.GetSwizzle();
        const bool projective =
            c.opcode == 104 ? in.GetHeader().GetOpcode() == 118 : in.GetHeader().GetOpcode() == 120;
        for (unsigned int h = 0; h < 2; ++h)
        {
            SCOPED_TRACE(h);
            const SEvalVec4& r = addresses[h];
            // The register as the handler leaves it (before the message's swizzle).
            float reg[4] = {r.F(0), r.F(1), r.F(2), r.F(3)};
            float v[4]; // the address through its own swizzle
            for (unsigned int j = 0; j < 4; ++j)
            {
                v[j] = r.F(static_cast<unsigned int>(swizzle[static_cast<int>(j)]));
            }
            float q = 1; // the reference's divisor
            if (type == 7)
            {
                float major = std::max(std::fabs(v[0]), std::max(std::fabs(v[1]), std::fabs(v[2])));
                if (projective && v[3] < 0)
                {
                    major = -major;
                }
                for (unsigned int j = 0; j < 3; ++j)
                {
                    reg[j] = v[j] * (1 / major);
                }
                reg[3] = v[3];
                if (c.reference == kAbsWDiv)
                {
                    reg[3] = 1 / v[3];
                    q = reg[3];
                }
            }
            else if (projective)
            {
                const float w = 1 / v[3];
                const unsigned int divide = type <= 3 ? 1 : type <= 5 ? 2 : 3;
                for (unsigned int j = 0; j < divide; ++j)
                {
                    reg[j] = v[j] * w;
                }
                reg[3] = w;
                q = w;
            }
            const unsigned int index = type == 3 ? 1 : type == 5 ? 2 : 4;
            if (index < 4 && c.clampWa)
            {
                reg[index] = std::min(reg[index], 511.0f);
            }
            // The message's swizzle: the widened one; the identity once the handler applied the
            // address swizzle (a cube, a projective form).
            unsigned int widened[4] = {0, 1, 2, 3};
            if (type != 7 && !projective)
            {
                const unsigned int sx = static_cast<unsigned int>(swizzle[0]);
                const unsigned int sy = static_cast<unsigned int>(swizzle[1]);
                const unsigned int sz = static_cast<unsigned int>(swizzle[2]);
                const unsigned int sw = static_cast<unsigned int>(swizzle[3]);
                widened[0] = sx;
                widened[1] = sy;
                widened[2] = type <= 3 ? sy : sz;
                widened[3] = type <= 3 ? sy : type <= 5 ? sz : sw;
            }
            for (unsigned int j = 0; j < 4; ++j)
            {
                EXPECT_FLOAT_EQ(Float(m.sources[0][4 * h + j]), reg[widened[j]]) << j;
            }
            float levelValue = 0;
            if (c.level == kAddressW)
            {
                levelValue = address.GetNegateEnable() ? -v[3] : v[3];
            }
            else if (c.level == kLevelZ)
            {
                levelValue = fours[h].F(2);
            }
            float parameters[4] = {levelValue, levelValue, levelValue, levelValue};
            if (c.reference == kNegY)
            {
                parameters[0] = -fours[h].F(1);
            }
            else if (c.reference == kAbsWDiv)
            {
                parameters[0] = std::fabs(fives[h].F(3) * q);
            }
            for (unsigned int j = 0; j < 4; ++j)
            {
                EXPECT_FLOAT_EQ(Float(m.sources[1][4 * h + j]), parameters[j]) << j;
            }
        }
    }
}

// Refusals: another opcode (127 and 128 through either slot), an unsupported resource type, a
// sampler of 16 or more and a resource of 256 or more answer 2 before anything is emitted; a
// cube texel load under the texel-load workaround answers 2 after the address load. The
// clamp on its own acts on y or z of S(0) and refuses another type.
TEST(CGen4ChannelParallelTexture7, RefusalsAndTheClampOnItsOwn)
{
    const struct
    {
        const char* name;
        bool texelWa;
        ir::CIns in;
        RETVAL result;
        size_t emitted;
    } cases[] = {
        {"127", false,
         ir::CIns(SHADER_OPCODE(127))
             .D(ir::DR(2))
             .S(ir::R(3))
             .S(ir::Resource(kTexture))
             .S(ir::R(4)),
         2, 0},
        {"128", false, Sample(128, ir::DR(2), ir::R(3), ir::Resource(kTexture)), 2, 0},
        {"type 8", false, Sample(110, ir::DR(2), ir::R(3), ir::Resource(kUnknown)), 2, 0},
        {"unset type 0", false, Sample(110, ir::DR(2), ir::R(3), ir::Resource(9)), 2, 0},
        {"sampler 16", false, Sample(110, ir::DR(2), ir::R(3), ir::Resource(kTexture), 16), 2, 0},
        {"resource 256", false, TexelLoad(ir::DR(2), ir::R(3), 256), 2, 0},
        {"gradient, sampler 16", false,
         ir::CIns(SHADER_OPCODE(109))
             .D(ir::DR(2))
             .S(ir::R(3))
             .S(ir::Resource(kTexture))
             .S(Sampler(16))
             .S(ir::R(4))
             .S(ir::R(5)),
         2, 0},
        {"gradient, resource 256", false,
         Gradient(ir::DR(2), ir::R(3), ir::Resource(256), ir::R(4), ir::R(5)), 2, 0},
        {"gradient, type 8", false,
         Gradient(ir::DR(2), ir::R(3), ir::Resource(kUnknown), ir::R(4), ir::R(5)), 2, 0},
        {"cube texel load under the workaround", true, TexelLoad(ir::DR(2), ir::R(3), kCube), 2, 1},
        {"sampler 15 and resource 255", false,
         Sample(110, ir::DR(2), ir::R(3), ir::Resource(255), 15), 1, 6},
        {"a buffer gradient", false,
         Gradient(ir::DR(2), ir::R(3), ir::Resource(kBuffer), ir::R(4), ir::R(5)), 1, 8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SSeven s(c.texelWa);
        ASSERT_NE(s.cp, nullptr);
        s.owner.ResourceType(255, 4).ResourceType(256, 4);
        lirtest::LIRList list;
        EXPECT_EQ(s.Decompose(c.in, list.get()), c.result);
        EXPECT_EQ(list.size(), c.emitted);
    }
    // The eight-channel slot is the sample slot.
    SSeven s;
    ASSERT_NE(s.cp, nullptr);
    const ir::SOperand reference = ir::R(4).Y();
    lirtest::LIRList viaSimd8;
    lirtest::LIRList viaSample;
    const CShaderInstruction in =
        Sample(115, ir::DR(2), ir::R(3), ir::Resource(kTexture), 3, &reference).Get();
    ASSERT_EQ(s.cp->DecomposeSampleInstructionSimd8(in, viaSimd8.get()), 1u);
    ASSERT_EQ(s.cp->DecomposeSampleInstruction(in, viaSample.get()), 1u);
    EXPECT_EQ(s.Lines(*viaSimd8.get()), s.Lines(*viaSample.get()));

    auto* seven = static_cast<CGen5_75ChannelParallelShaderDecomposer*>(s.cp);
    const SShaderSourceRegisterToken token = ir::R(3).Swizzle(0x1B).token;
    lirtest::LIRList one;
    ASSERT_EQ(seven->ClampArrayIndexWA(one.get(), SHADER_RESOURCE_TYPE_TEXTURE_1D_ARRAY, token),
              1u);
    EXPECT_EQ(s.Lines(*one.get()),
              std::vector<std::string>(std::begin(kClampY), std::end(kClampY)));
    lirtest::LIRList two;
    ASSERT_EQ(seven->ClampArrayIndexWA(two.get(), SHADER_RESOURCE_TYPE_TEXTURE_2D_ARRAY, token),
              1u);
    EXPECT_EQ(s.Lines(*two.get()),
              std::vector<std::string>(std::begin(kClampZ), std::end(kClampZ)));
    lirtest::LIRList none;
    for (SHADER_RESOURCE_TYPE type : {SHADER_RESOURCE_TYPE_TEXTURE_2D,
                                      SHADER_RESOURCE_TYPE_TEXTURE_CUBE, SHADER_RESOURCE_TYPE_NONE})
    {
        EXPECT_EQ(seven->ClampArrayIndexWA(none.get(), type, token), 2u);
    }
    EXPECT_EQ(none.size(), 0u);
}

// The gradient form instruction by instruction: ddx already placed (.xzzz) takes no packing
// move of its own; the volume form sends the third-coordinate derivatives as a fourth operand;
// an array is clamped under the workaround; a cube runs six face blocks, comparing the face
// number with 0 to 5 in turn, then samples its face coordinates with the face as z, never
// clamped; the dispatch tracks the blocks' if depth.
TEST(CGen4ChannelParallelGradient7, Sequences)
{
    const std::vector<std::string> loads = {
        "COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S3} <- r{T4}", "COPYREG (8) r{S4} <- r{T5}"};
    const std::vector<std::string> tail = {"COPYREG (8) r{D0} <- r{D1}",
                                           "COPYREG (8) r{T2} <- r{D0}"};
    const struct
    {
        const char* name;
        ir::CIns in;
        std::vector<std::string> middle;
    } cases[] = {
        {"ddx .xzzz: one packing move",
         Gradient(ir::DR(2), ir::R(3), ir::Resource(kTexture), ir::R(4).Swizzle(0xA8), ir::R(5)),
         {"FMOV (8) r{S3}.yw <- r{S4}.xxyy",
          "op105 (8) r{D1} <- r{S0}, r{S3}, r{R0} {Res1, Sampler2, MrfSrc(3)}"}},
        {"swizzled address and ddy: the address's own swizzle, not widened",
         Gradient(ir::DR(2), ir::R(3).Swizzle(0x1B), ir::Resource(kTexture), ir::R(4),
                  ir::R(5).Swizzle(0x1B)),
         {"FMOV (8) r{S3}.xz <- r{S3}.xxyy", "FMOV (8) r{S3}.yw <- r{S4}.wwzz",
          "op105 (8) r{D1} <- r{S0}.wzyx, r{S3}, r{R0} {Res1, Sampler2, MrfSrc(3)}"}},
        {"volume: four operands",
         Gradient(ir::DR(2), ir::R(3), ir::Resource(kVolume), ir::R(4), ir::R(5)),
         {"FMOV (8) r{S5} <- r{S3}.zzzz", "FMOV (8) r{S5}.y <- r{S4}.zzzz",
          "FMOV (8) r{S3}.xz <- r{S3}.xxyy", "FMOV (8) r{S3}.yw <- r{S4}.xxyy",
          "op106 (8) r{D1} <- r{S0}, r{S3}, r{S5}, r{R0} {Res2, Sampler2, MrfSrc(4)}"}},
        {"1D array: clamped",
         Gradient(ir::DR(2), ir::R(3), ir::Resource(kLineArray), ir::R(4), ir::R(5)),
         {"FMOV (8) r{S3}.xz <- r{S3}.xxyy", "FMOV (8) r{S3}.yw <- r{S4}.xxyy", kClampY[0],
          kClampY[1], "op105 (8) r{D1} <- r{S0}, r{S3}, r{R0} {Res7, Sampler2, MrfSrc(3)}"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SSeven s(false, true);
        ASSERT_NE(s.cp, nullptr);
        lirtest::LIRList list;
        ASSERT_EQ(s.Decompose(c.in, list.get()), 1u);
        std::vector<std::string> expected = loads;
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(s.Lines(*list.get()), expected);
    }

    SSeven s(false, true);
    ASSERT_NE(s.cp, nullptr);
    s.owner.ResourceType(9, 3);
    lirtest::LIRList list;
    ASSERT_EQ(s.Decompose(Gradient(ir::DR(2, 0x7), ir::R(3).Swizzle(0x1B), ir::Resource(kCube),
                                   ir::R(4), ir::R(5)),
                          list.get()),
              1u);
    const std::vector<std::string> lines = s.Lines(*list.get());
    EXPECT_EQ(Count(lines, "IF_F (8) <- f{F0}"), 6u);
    EXPECT_EQ(Count(lines, "ENDIF (8)"), 6u);
    EXPECT_EQ(Count(lines, "FSEL_I"), 0u);
    std::vector<std::string> faces;
    for (unsigned int f = 0; f < 6; ++f)
    {
        faces.push_back("UCMP_I (8) f{F0} <- r{S5}.xxxx, #0x" + std::to_string(f) + " {eq}");
        faces.push_back("IF_F (8) <- f{F0}");
        faces.push_back("ENDIF (8)");
    }
    EXPECT_TRUE(InOrder(lines, faces));
    const std::vector<std::string> end = {
        "ENDIF (8)",
        "ITOF (8) r{S2}.z <- r{S5}.xxxx",
        "FMOV (8) r{S6}.xz <- r{S6}.xxyy",
        "FMOV (8) r{S6}.yw <- r{S7}.xxyy",
        "op105 (8) r{D1} <- r{S2}, r{S6}, r{R0} {Res3, Sampler2, MrfSrc(3)}",
        "FMOV (8) r{D0}.xyz <- r{D1}",
        "COPYREG (8) r{T2} <- r{D0}"};
    ASSERT_GE(lines.size(), end.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(end.size()), lines.end()),
              end);
    // The destination is loaded first.
    EXPECT_EQ(lines[0], "COPYREG (8) r{D0} <- r{T2}");
    // The dispatch counts the face blocks' depth: one deeper than the instruction's.
    EXPECT_EQ(s.owner.GetMaxIfDepth(), 1u);
}

// On the LIR evaluator: the packed derivatives (ddx.x, ddy.x, ddx.y, ddy.y through their
// swizzles; for a volume ddx.z, ddy.z, ddx.z, ddx.z as the third operand), and for a cube the
// face coordinates with the face number in z and their derivatives along x and y packed the
// same way, against the plain face reference and finite differences.
TEST(CGen4ChannelParallelGradient7, PackedDerivativesOnTheEvaluator)
{
    for (unsigned int resource : {kTexture, kVolume})
    {
        SCOPED_TRACE(resource);
        SSeven s;
        ASSERT_NE(s.cp, nullptr);
        lirtest::BuiltGraph b;
        const ir::CIns in = Gradient(ir::DR(2), ir::R(3), ir::Resource(resource),
                                     ir::R(4).Swizzle(0x4E), ir::R(5).Swizzle(0x93));
        ASSERT_EQ(s.Decompose(in, b.list.get()), 1u);
        const SEvalVec4 ddx[2] = {SEvalVec4::Floats(1, 2, 3, 4), SEvalVec4::Floats(-1, -2, -3, -4)};
        const SEvalVec4 ddy[2] = {SEvalVec4::Floats(5, 6, 7, 8),
                                  SEvalVec4::Floats(0.5f, 0.25f, 2, 3)};
        SRun run(s, b,
                 {{SEvalVec4::Floats(0.1f, 0.2f, 0.3f, 0), ddx[0], ddy[0]},
                  {SEvalVec4::Floats(0.4f, 0.5f, 0.6f, 0), ddx[1], ddy[1]}});
        ASSERT_TRUE(run.ok);
        ASSERT_EQ(run.e.CPSampleMessages().size(), 1u);
        const lirtest::CLIREvaluator::SCPSampleMessage& m = run.e.CPSampleMessages()[0];
        ASSERT_EQ(m.sources.size(), resource == kVolume ? 3u : 2u);
        for (unsigned int h = 0; h < 2; ++h)
        {
            // ddx through .zwxy, ddy through .wxyz.
            const float dx[3] = {ddx[h].F(2), ddx[h].F(3), ddx[h].F(0)};
            const float dy[3] = {ddy[h].F(3), ddy[h].F(0), ddy[h].F(1)};
            const float packed[4] = {dx[0], dy[0], dx[1], dy[1]};
            const float third[4] = {dx[2], dy[2], dx[2], dx[2]};
            for (unsigned int j = 0; j < 4; ++j)
            {
                EXPECT_EQ(Float(m.sources[1][4 * h + j]), packed[j]) << h << j;
                if (resource == kVolume)
                {
                    EXPECT_EQ(Float(m.sources[2][4 * h + j]), third[j]) << h << j;
                }
            }
        }
    }

    // A cube: two directions on different faces.
    SSeven s;
    ASSERT_NE(s.cp, nullptr);
    lirtest::BuiltGraph b;
    ASSERT_EQ(s.Decompose(Gradient(ir::DR(2), ir::R(3), ir::Resource(kCube), ir::R(4), ir::R(5)),
                          b.list.get()),
              1u);
    const double v[2][3] = {{0.3, -2.0, 0.5}, {-0.25, 0.5, 1.5}};
    const double dx[2][3] = {{0.1, 0.05, -0.2}, {0.02, -0.1, 0.3}};
    const double dy[2][3] = {{-0.03, 0.2, 0.1}, {0.15, 0.05, -0.04}};
    std::vector<std::vector<SEvalVec4>> temps(2);
    for (unsigned int h = 0; h < 2; ++h)
    {
        temps[h] = {SEvalVec4::Floats(static_cast<float>(v[h][0]), static_cast<float>(v[h][1]),
                                      static_cast<float>(v[h][2]), 1),
                    SEvalVec4::Floats(static_cast<float>(dx[h][0]), static_cast<float>(dx[h][1]),
                                      static_cast<float>(dx[h][2]), 0),
                    SEvalVec4::Floats(static_cast<float>(dy[h][0]), static_cast<float>(dy[h][1]),
                                      static_cast<float>(dy[h][2]), 0)};
    }
    SRun run(s, b, temps);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.e.CPSampleMessages().size(), 1u);
    const lirtest::CLIREvaluator::SCPSampleMessage& m = run.e.CPSampleMessages()[0];
    ASSERT_EQ(m.sources.size(), 2u);
    for (unsigned int h = 0; h < 2; ++h)
    {
        SCOPED_TRACE(h);
        const unsigned int f = FaceOf(v[h]);
        EXPECT_EQ(f, h == 0 ? 3u : 4u);
        EXPECT_NEAR(Float(m.sources[0][4 * h + 0]), FaceCoordinate(f, v[h], 0), 1e-5);
        EXPECT_NEAR(Float(m.sources[0][4 * h + 1]), FaceCoordinate(f, v[h], 1), 1e-5);
        EXPECT_EQ(Float(m.sources[0][4 * h + 2]), static_cast<float>(f));
        const double packed[4] = {
            FaceDerivative(f, v[h], dx[h], 0), FaceDerivative(f, v[h], dy[h], 0),
            FaceDerivative(f, v[h], dx[h], 1), FaceDerivative(f, v[h], dy[h], 1)};
        for (unsigned int j = 0; j < 4; ++j)
        {
            EXPECT_NEAR(Float(m.sources[1][4 * h + j]), packed[j], 1e-4) << j;
        }
    }
}

// A failing allocation anywhere in the longest sequences gives 8 and keeps what was appended
// (the cube gradient's face blocks may stay open); two-part values join the address around the
// reciprocal and D(1) around a partial write's message.
TEST(CGen4ChannelParallelTexture7, AllocationFailuresAndTwoPartValues)
{
    const ir::SOperand level = ir::R(4).Z();
    const ir::SOperand divided = ir::R(5).W().Abs();
    const ir::CIns cases[] = {
        Projective(ir::DR(2, 0x3), ir::R(3).Swizzle(0x1B), kCube, level, divided)
            .Predicate(ir::Pred(0)),
        Sample(118, ir::DR(2, 0x1).Saturate(), ir::R(3), ir::Resource(kPlaneArray), 2, &level),
        TexelLoad(ir::DR(2), ir::R(3).Y(), kBuffer),
        Gradient(ir::DR(2, 0x7), ir::R(3), ir::Resource(kCube), ir::R(4), ir::R(5))
            .Predicate(ir::Pred(0)),
        Gradient(ir::DR(2), ir::R(3), ir::Resource(kVolume), ir::R(4).Y(), ir::R(5)),
        Gradient(ir::DR(2), ir::R(3), ir::Resource(kLineArray), ir::R(4).Y(), ir::R(5)),
    };
    for (const ir::CIns& c : cases)
    {
        const CShaderInstruction in = c.Get();
        const bool gradient = in.GetHeader().GetOpcode() == 109u;
        std::vector<std::string> complete;
        {
            SSeven s(true, true);
            lirtest::LIRList list;
            ASSERT_EQ(s.Decompose(c, list.get()), 1u);
            complete = s.Lines(*list.get());
        }
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& point)
            {
                SSeven s(true, true);
                ASSERT_NE(s.cp, nullptr);
                lirtest::LIRList list;
                point.Arm();
                const RETVAL result = gradient
                                          ? s.cp->DecomposeSampleInstructionGradient(in, list.get())
                                          : s.cp->DecomposeSampleInstruction(in, list.get());
                const bool failed = point.Disarm();
                EXPECT_EQ(result, failed ? 8u : 1u);
                const std::vector<std::string> lines = s.Lines(*list.get());
                ASSERT_LE(lines.size(), complete.size());
                for (unsigned int k = 0; k < lines.size(); ++k)
                {
                    EXPECT_EQ(lines[k], complete[k]);
                }
                if (failed)
                {
                    EXPECT_LT(lines.size(), complete.size());
                }
            });
    }

    SSeven two(false, false, 4);
    ASSERT_NE(two.cp, nullptr);
    ASSERT_EQ(two.binder.Table()->GetRegSize(), 2u);
    lirtest::LIRList list;
    ASSERT_EQ(
        two.Decompose(Sample(118, ir::DR(2, 0x1), ir::R(3), ir::Resource(kTexture), 2, &level),
                      list.get()),
        1u);
    const std::vector<std::string> lines = two.Lines(*list.get());
    EXPECT_EQ(Count(lines, "JOINREG (4) r[{S0},"), 1u); // the reciprocal
    EXPECT_EQ(Count(lines, "SPLITREG (4) r{S0},"), 1u);
    EXPECT_EQ(Count(lines, "JOINREG (4) r[{D1},{D1.1}]"), 1u); // the partial message
    EXPECT_EQ(Count(lines, "SPLITREG (4) r{D1}, r{D1.1}"), 1u);
    EXPECT_EQ(Count(lines, "op104 (4) r[{D1},{D1.1}]"), 1u);
    // A whole write joins only the address; a cube gradient without the face rows refuses.
    lirtest::LIRList whole;
    ASSERT_EQ(two.Decompose(Sample(118, ir::DR(2), ir::R(3), ir::Resource(kTexture), 2, &level),
                            whole.get()),
              1u);
    EXPECT_EQ(Count(two.Lines(*whole.get()), "JOINREG"), 1u);
    lirtest::LIRList none;
    EXPECT_EQ(two.Decompose(Gradient(ir::DR(2), ir::R(3), ir::Resource(kCube), ir::R(4), ir::R(5)),
                            none.get()),
              2u);
    EXPECT_EQ(none.size(), 0u);
    // A register size of 1 has neither.
    SSeven one;
    lirtest::LIRList single;
    ASSERT_EQ(
        one.Decompose(Sample(118, ir::DR(2, 0x1), ir::R(3), ir::Resource(kTexture), 2, &level),
                      single.get()),
        1u);
    EXPECT_EQ(Count(one.Lines(*single.get()), "JOINREG"), 0u);
    EXPECT_EQ(Count(one.Lines(*single.get()), "SPLITREG"), 0u);
}

namespace
{
// Runs `program` (inputs 0 and 1, outputs 0 and 1, resource 1 two-dimensional, 7 a
// one-dimensional array, 8 a two-dimensional array) for two vertices through the real vertex
// decomposer of `family`, with the array-clamp workaround bit as given; the sampler messages
// the evaluator recorded.
struct SVertexRun
{
    std::vector<lirtest::CLIREvaluator::SCPSampleMessage> messages;
    bool ok = false;

    void Run(const ir::Program& program, unsigned int family, bool clampWa,
             const SEvalVec4 inputs[2][2])
    {
        const ir::SVertexDecls decls =
            ir::SVertexDecls()
                .Input(0)
                .Input(1)
                .Output(0)
                .Output(1)
                .Resource(kTexture, SHADER_RESOURCE_TYPE_TEXTURE_2D)
                .Resource(kLineArray, SHADER_RESOURCE_TYPE_TEXTURE_1D_ARRAY)
                .Resource(kPlaneArray, SHADER_RESOURCE_TYPE_TEXTURE_2D_ARRAY);
        ir::SBuiltVertexShader v(program, decls);
        ASSERT_NE(v.shader, nullptr);
        lirtest::SChannelParallelLayout layout;
        layout.fourD = family == 7;
        lirtest::CChannelParallelBinder binder(layout);
        gfxtest::FakeGhalInterface ghal;
        ghal.Set(kArrayClampWaByte, kArrayClampWa, clampWa);
        SGen4VertexShaderKernelProgramCacheKey key{};
        CGen4VertexShaderDecomposer* d = nullptr;
        ASSERT_EQ(CGen4VertexShaderDecomposer::Create(
                      ghal.GlobalData(), PLATFORM{10, family, family}, 8, v.shader, &key,
                      static_cast<CGen4VertexShaderSymbolTable*>(binder.Table()), d),
                  1u);
        lirtest::BuiltGraph g;
        const RETVAL decomposed = d->DecomposeFunction(v.main, g.list.get());
        CGen4VertexShaderDecomposer::Delete(d);
        ASSERT_EQ(decomposed, 1u) << lirtest::DumpList(*g.list.get());
        g.Build();
        ASSERT_EQ(g.result, 1u);
        gfxtest::CShaderEvaluator states[2];
        for (unsigned int h = 0; h < 2; ++h)
        {
            states[h].SetInput(0, inputs[h][0]);
            states[h].SetInput(1, inputs[h][1]);
            states[h].SetOutput(0, SEvalVec4::Floats(0, 0, 0, 1));
            states[h].SetOutput(1, SEvalVec4::Floats(0, 0, 0, 1));
        }
        lirtest::CLIREvaluator e(8);
        binder.Bind({&states[0], &states[1]}, e);
        ASSERT_TRUE(e.Run(*g.graph)) << e.Error() << "\n" << lirtest::DumpList(*g.list.get());
        messages = e.CPSampleMessages();
        ok = true;
    }
};

// Channels 0-3 of vertex h of a recorded operand as floats.
std::vector<float> Operand(const lirtest::CLIREvaluator::SCPSampleMessage& m, unsigned int i,
                           unsigned int h)
{
    std::vector<float> out;
    for (unsigned int j = 0; j < 4; ++j)
    {
        out.push_back(Float(m.sources[i][4 * h + j]));
    }
    return out;
}
} // namespace

// Whole vertex shaders through the real vertex decomposer: on family 7 the address, the
// parameter vector (level, reference over x), the reference divided by w and the clamped array
// index the messages receive; on families 3 and 4 the address with the level in w and the
// reference operand; each against a hand computation from the inputs.
TEST(CGen4ChannelParallelTexture7, MessagesOfWholeVertexShaders)
{
    // Vertex 0: array index 600 in y and z; vertex 1: below 511.
    const SEvalVec4 inputs[2][2] = {
        {SEvalVec4::Floats(0.5f, 600, 600, 4), SEvalVec4::Floats(2, 3, -8, 5)},
        {SEvalVec4::Floats(-1.5f, 6.5f, 2.5f, -2), SEvalVec4::Floats(1, 0.5f, 6, 7)}};
    const ir::SOperand level = ir::In(1).Y();
    const ir::SOperand reference = ir::In(1).Z().Neg();
    const ir::Program program = {
        ir::CIns(SHADER_OPCODE(120))
            .D(ir::DOut(1))
            .S(ir::In(0))
            .S(ir::Resource(kTexture))
            .S(Sampler(1))
            .S(level)
            .S(reference),
        Sample(118, ir::DOut(1, 0x3), ir::In(0), ir::Resource(kPlaneArray), 2, &level),
        Sample(110, ir::DOut(1, 0x1), ir::In(0).Swizzle(0x1B), ir::Resource(kLineArray), 3),
        ir::Mov(ir::DOut(0), ir::In(0)),
    };
    for (bool clampWa : {false, true})
    {
        SCOPED_TRACE(clampWa);
        SVertexRun run;
        run.Run(program, 7, clampWa, inputs);
        ASSERT_TRUE(run.ok);
        ASSERT_EQ(run.messages.size(), 3u);
        for (unsigned int h = 0; h < 2; ++h)
        {
            SCOPED_TRACE(h);
            const SEvalVec4& a = inputs[h][0];
            const SEvalVec4& b = inputs[h][1];
            const float q = 1 / a.F(3);
            // 120 on 2D: x and y divided, z kept, 1/w in w; the reference -b.z divided.
            const lirtest::CLIREvaluator::SCPSampleMessage& divided = run.messages[0];
            EXPECT_EQ(divided.opcode, 107u);
            EXPECT_EQ(divided.sampler, 1u);
            const std::vector<float> a0 = {a.F(0) * q, a.F(1) * q, a.F(2), q};
            const std::vector<float> p0 = {-b.F(2) * q, b.F(1), b.F(1), b.F(1)};
            EXPECT_EQ(Operand(divided, 0, h), a0);
            EXPECT_EQ(Operand(divided, 1, h), p0);
            // 118 on a 2D array: the index in z not divided, clamped under the workaround.
            const lirtest::CLIREvaluator::SCPSampleMessage& array = run.messages[1];
            EXPECT_EQ(array.opcode, 104u);
            const float index = clampWa ? std::min(a.F(2), 511.0f) : a.F(2);
            const std::vector<float> a1 = {a.F(0) * q, a.F(1) * q, index, q};
            EXPECT_EQ(Operand(array, 0, h), a1);
            EXPECT_EQ(Operand(array, 1, h), std::vector<float>(4, b.F(1)));
            // 110 on a 1D array through .wzyx: the message reads (w, z, z, z), the register's y
            // (the clamp's channel) is not read; the level is the swizzle's w selector, x.
            const lirtest::CLIREvaluator::SCPSampleMessage& line = run.messages[2];
            EXPECT_EQ(line.opcode, 104u);
            EXPECT_EQ(line.sampler, 3u);
            const std::vector<float> a2 = {a.F(3), a.F(2), a.F(2), a.F(2)};
            EXPECT_EQ(Operand(line, 0, h), a2);
            EXPECT_EQ(Operand(line, 1, h), std::vector<float>(4, a.F(0)));
        }
    }

    // Families 3 and 4: the level rides in the address's w, the reference is its own operand.
    const ir::Program base = {
        Sample(118, ir::DOut(1), ir::In(0), ir::Resource(kTexture), 2, &level),
        Sample(113, ir::DOut(1, 0x2), ir::In(0), ir::Resource(kTexture), 4, &reference),
        ir::Mov(ir::DOut(0), ir::In(0)),
    };
    for (unsigned int family : {3u, 4u})
    {
        SCOPED_TRACE(family);
        SVertexRun run;
        run.Run(base, family, false, inputs);
        ASSERT_TRUE(run.ok);
        ASSERT_EQ(run.messages.size(), 2u);
        EXPECT_EQ(run.messages[0].opcode, 93u);
        EXPECT_EQ(run.messages[1].opcode, 95u);
        EXPECT_EQ(run.messages[1].modifiers, 4u); // the reference negated by the message
        for (unsigned int h = 0; h < 2; ++h)
        {
            SCOPED_TRACE(h);
            const SEvalVec4& a = inputs[h][0];
            const SEvalVec4& b = inputs[h][1];
            EXPECT_EQ(Operand(run.messages[0], 0, h),
                      (std::vector<float>{a.F(0), a.F(1), a.F(2), b.F(1)}));
            EXPECT_EQ(Operand(run.messages[1], 0, h),
                      (std::vector<float>{a.F(0), a.F(1), a.F(2), a.F(3)}));
            EXPECT_EQ(Operand(run.messages[1], 1, h), std::vector<float>(4, b.F(2)));
        }
    }
}
