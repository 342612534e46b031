// Tests of vector normalisation in the channel-parallel decomposer: small vertex shaders run
// whole through the real vertex decomposer on the LIR evaluator, their URB writes against a
// hand computation of v / |v| (with the source's swizzle and modifiers, the write mask and
// saturation), and the sequence with its two-part joins.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4VertexShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4VertexShaderSymbolTable.h"
#include "GHAL3D/gen4/state/keys/SGen4VertexShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CShaderInstructionList.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/ChannelParallelBinder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/StageOwnerDecomposer.h"
#include "support/shader/ShaderEvaluator.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using gfxtest::SEvalVec4;
namespace ir = gfxtest::ir;

namespace
{
float F(uint32_t bits)
{
    float f = 0;
    // The bytes are copied, not converted, so 0x3F800000 comes back as 1.0f. Reading the word
    // through a float pointer would break the language's aliasing rules.
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// The opcode is taken as a plain number because the test also computes with it: the opcode less 32
// is the number of channels in the length, so 34 means two, 35 three and 36 four.
ir::CIns Normalise(unsigned int opcode, const ir::SDestination& d, const ir::SOperand& s)
{
    return ir::CIns(static_cast<SHADER_OPCODE>(opcode)).D(d).S(s);
}

// Vertex 0 has whole-number lengths for the first two, three and four channels: 5, 13 and 85.
// Vertex 1 is the zero vector.
const SEvalVec4 kInputs[2] = {SEvalVec4::Floats(3, -4, 12, 84), SEvalVec4::Floats(0, 0, 0, 0)};
// The first three channels have length 3 in vertex 0 and 10 in vertex 1; with the fourth they have
// 5 and 10. The two vertices differ, so a mix-up of the register halves would show.
const SEvalVec4 kSecond[2] = {SEvalVec4::Floats(1, 2, -2, 4), SEvalVec4::Floats(-6, 0, 8, 0)};

// Runs `program` (outputs 0 and 1 declared, prolog value (0, 0, 0, 1)) for two vertices on
// family `family` and returns output `slot` of vertex h as the URB writes carried it.
struct SKernel
{
    // Run appends here without clearing, so an SKernel serves a single run; a second would leave
    // four outputs a vertex and ok false.
    std::vector<std::vector<SEvalVec4>> outputs; // [vertex][output]
    // An ASSERT inside Run leaves Run alone, not the test, so callers check this flag before they
    // index `outputs`.
    bool ok = false;

    void Run(const ir::Program& program, unsigned int family)
    {
        const ir::SVertexDecls decls = ir::SVertexDecls().Output(0).Output(1);
        ir::SBuiltVertexShader v(program, decls);
        ASSERT_NE(v.shader, nullptr);
        lirtest::SChannelParallelLayout layout;
        layout.fourD = family == 7;
        lirtest::CChannelParallelBinder binder(layout);
        gfxtest::FakeGhalInterface ghal;
        SGen4VertexShaderKernelProgramCacheKey key{};
        CGen4VertexShaderDecomposer* d = nullptr;
        ASSERT_EQ(CGen4VertexShaderDecomposer::Create(
                      ghal.GlobalData(), PLATFORM{10, family, family}, 8, v.shader, &key,
                      static_cast<CGen4VertexShaderSymbolTable*>(binder.Table()), d),
                  1u);
        lirtest::BuiltGraph g;
        // The result is held back until the decomposer is deleted, because the ASSERT below
        // returns at once on failure and would leak it. In these tests 1 is success, 2 a refusal
        // and 8 a failed allocation.
        const RETVAL decomposed = d->DecomposeFunction(v.main, g.list.get());
        CGen4VertexShaderDecomposer::Delete(d);
        ASSERT_EQ(decomposed, 1u) << lirtest::DumpList(*g.list.get());
        g.Build();
        ASSERT_EQ(g.result, 1u);
        gfxtest::CShaderEvaluator states[2];
        for (unsigned int h = 0; h < 2; ++h)
        {
            states[h].SetInput(0, kInputs[h]);
            states[h].SetInput(1, kSecond[h]);
            // This is the same vector the test passes to Expected as `old`, so channels outside
            // the write mask are expected to come out as (0, 0, 0, 1).
            states[h].SetOutput(0, SEvalVec4::Floats(0, 0, 0, 1));
            states[h].SetOutput(1, SEvalVec4::Floats(0, 0, 0, 1));
        }
        lirtest::CLIREvaluator e(8);
        binder.Bind({&states[0], &states[1]}, e);
        ASSERT_TRUE(e.Run(*g.graph)) << e.Error() << "\n" << lirtest::DumpList(*g.list.get());
        outputs.resize(2);
        for (const auto& w : e.URBWrites())
        {
            // The last source of a message is not read as an output. The sum is on the left
            // because the size is unsigned: with no sources, size() - 1 would wrap to a huge
            // bound.
            for (size_t s = 0; s + 1 < w.message.sources.size(); ++s)
            {
                for (unsigned int h = 0; h < 2; ++h)
                {
                    // A source holds eight lanes, four for each vertex: vertex 0 has lanes 0 to 3
                    // and vertex 1 lanes 4 to 7.
                    const std::vector<uint32_t>& lanes = w.message.sources[s];
                    outputs[h].push_back(SEvalVec4::Words(lanes[4 * h], lanes[4 * h + 1],
                                                          lanes[4 * h + 2], lanes[4 * h + 3]));
                }
            }
        }
        ok = outputs[0].size() == 2 && outputs[1].size() == 2;
    }
};

// The hand computation: the swizzled source's first n channels, the length of those, and the
// modified source times its reciprocal under the write mask (old channels from `old`).
SEvalVec4 Expected(const SEvalVec4& in, unsigned int n, unsigned int swizzle, bool negate,
                   bool absolute, unsigned int mask, bool saturate, const SEvalVec4& old)
{
    float v[4];
    for (unsigned int j = 0; j < 4; ++j)
    {
        // Two bits of the swizzle pick the source of each channel, lowest bits first. 0xE1 gives
        // 1, 0, 2, 3, which is .yxzw.
        v[j] = in.F((swizzle >> (2 * j)) & 3);
    }
    float dot = 0;
    // Only n channels enter the length, but all four are scaled later: for (3, -4, 12, 84) and n =
    // 3 the length is 13 and w becomes 84/13. Negate and absolute are left out here because
    // squaring removes the sign.
    for (unsigned int j = 0; j < n; ++j)
    {
        dot += v[j] * v[j];
    }
    // A zero vector gives 1/0, infinity, and the products 0 times infinity below are then NaN,
    // which is what the test expects of vertex 1 in the first two cases.
    const float r = 1 / std::sqrt(dot);
    SEvalVec4 out = old;
    for (unsigned int j = 0; j < 4; ++j)
    {
        // Absolute comes before negate, so with both set the value is -|v|. In the other order the
        // absolute would undo the negation.
        float m = absolute ? std::fabs(v[j]) : v[j];
        m = negate ? -m : m;
        float value = m * r;
        if (saturate)
        {
            // NaN saturates to 0; other values are clamped to the range 0 to 1, so -0.5 gives 0
            // and 6.5 gives 1.
            value = std::isnan(value) ? 0 : std::fmin(1, std::fmax(0, value));
        }
        if ((mask >> j) & 1)
        {
            std::memcpy(&out.bits[j], &value, sizeof(float));
        }
    }
    return out;
}

bool Same(uint32_t a, uint32_t b)
{
    const float x = F(a), y = F(b);
    // NaN compares unequal even to itself, so two NaNs are matched here whatever their sign and
    // payload.
    if (std::isnan(x) || std::isnan(y))
    {
        return std::isnan(x) && std::isnan(y);
    }
    // Equal bits are tested first because infinity minus infinity is NaN and would fail the
    // tolerance. The tolerance is 1e-6 absolute up to magnitude 1 and relative above it.
    return a == b || std::fabs(x - y) <= 1e-6f * std::fmax(1.0f, std::fabs(y));
}
} // namespace

// Every opcode with swizzles, modifiers, masks and saturation, on families 3, 4 and 7; vertex 1
// normalises the zero vector, whose reciprocal square root is not guarded (infinity times 0).
TEST(CGen4ChannelParallelNormalise, UnitVectorsThroughTheVertexDecomposer)
{
    const struct
    {
        const char* name;
        unsigned int opcode;
        ir::SOperand source;
        ir::SDestination destination;
        // Picks the vector for the hand computation, 0 for kInputs and 1 for kSecond, so it must
        // match the input register named in `source`.
        unsigned int input;
    } cases[] = {
        {"two channels through .yxzw", 34, ir::In(0).Swizzle(0xE1), ir::DOut(1), 0},
        {"three channels, negated", 35, ir::In(0).Neg(), ir::DOut(1), 0},
        {"four channels, absolute and negated", 36, ir::In(1).Abs().Neg(), ir::DOut(1), 1},
        {"three channels into .x only", 35, ir::In(1), ir::DOut(1, 0x1), 1},
        {"three channels, saturated, .wzyx", 35, ir::In(1).Swizzle(0x1B),
         ir::DOut(1, 0xD).Saturate(), 1},
    };
    for (const auto& c : cases)
    {
        const ir::CIns in = Normalise(c.opcode, c.destination, c.source);
        // The instruction is kept in a local because `s` and `d` refer to tokens inside it. The
        // expected value takes swizzle, modifiers and mask from these tokens, the same ones the
        // program carries.
        const CShaderInstruction i = in.Get();
        const SShaderSourceRegisterToken& s = i.GetSourceRegister(0);
        const SShaderDestinationRegisterToken& d = i.GetDestinationRegister(0);
        for (unsigned int family : {3u, 4u, 7u})
        {
            SCOPED_TRACE(std::string(c.name) + ", family " + std::to_string(family));
            SKernel k;
            // Output 0 gets a plain copy of input 0, and the comparisons below look at output 1
            // alone.
            k.Run({in, ir::Mov(ir::DOut(0), ir::In(0))}, family);
            ASSERT_TRUE(k.ok);
            for (unsigned int h = 0; h < 2; ++h)
            {
                const SEvalVec4 source = c.input == 0 ? kInputs[h] : kSecond[h];
                const SEvalVec4 expected =
                    Expected(source, c.opcode - 32, s.GetSwizzle().m_value, s.GetNegateEnable(),
                             s.GetAbsoluteEnable(), d.GetWriteMask().m_value, d.GetSaturateEnable(),
                             SEvalVec4::Floats(0, 0, 0, 1));
                const SEvalVec4& got = k.outputs[h][1];
                for (unsigned int j = 0; j < 4; ++j)
                {
                    EXPECT_TRUE(Same(got.bits[j], expected.bits[j]))
                        << "vertex " << h << " channel " << j << ": " << F(got.bits[j])
                        << ", expected " << F(expected.bits[j]);
                }
            }
        }
    }
}

namespace
{
// A decomposer of family 4 over a binder's table of the given execution size.
struct SDirect
{
    gfxtest::FakeGhalInterface ghal;
    // Must stay declared before the binder, whose initialiser takes its address; members are built
    // in declaration order.
    lirtest::CStageOwnerDecomposer owner;
    lirtest::CChannelParallelBinder binder;
    CGen4ChannelParallelShaderDecomposer* cp = nullptr;

    static lirtest::SChannelParallelLayout Layout(unsigned int executionSize)
    {
        lirtest::SChannelParallelLayout layout;
        layout.executionSize = executionSize;
        return layout;
    }
    explicit SDirect(unsigned int executionSize) : binder(Layout(executionSize), &owner)
    {
        // A constructor cannot use ASSERT, which returns from the function, so a failed Create is
        // recorded here and the tests check `cp` for null themselves.
        EXPECT_EQ(CGen4ChannelParallelShaderDecomposer::Create(ghal.GlobalData(),
                                                               PLATFORM{10, 4, 4}, executionSize,
                                                               &owner, binder.Table(), cp),
                  1u);
    }
    ~SDirect() { CGen4ChannelParallelShaderDecomposer::Delete(cp); }
    // A copy would hold the same `cp`, and both destructors would delete it.
    SDirect(const SDirect&) = delete;
    SDirect& operator=(const SDirect&) = delete;
};

std::vector<std::string> Opcodes(const CGen4LIRInstructionList& list)
{
    std::vector<std::string> names;
    for (unsigned int k = 0; k < list.GetNumInstructions(); ++k)
    {
        const std::string line = lirtest::DumpInstruction(*list.GetInstruction(k));
        // The opcode is the text before the first space. Without a space, find returns npos and
        // substr keeps the whole line.
        names.push_back(line.substr(0, line.find(' ')));
    }
    return names;
}
} // namespace

// The sequence by register size (a two-part value defines its second part and joins before the
// reciprocal square root, and splits after), the predicated form, other opcodes refused with
// nothing emitted, and every allocation failure giving 8 with what was appended kept.
TEST(CGen4ChannelParallelNormalise, SequencesRefusalsAndAllocationFailures)
{
    const ir::CIns predicated =
        Normalise(35, ir::DR(2, 0x7), ir::R(3).Neg()).Predicate(ir::Pred(0).Neg());
    const struct
    {
        unsigned int executionSize;
        std::vector<std::string> names;
    } cases[] = {
        {8, {"COPYREG", "FDP3", "FRSQ", "COPYREG", "COPYFLAG", "FMUL", "COPYREG"}},
        {4,
         {"COPYREG", "FDP3", "INIT", "JOINREG", "FRSQ", "SPLITREG", "COPYREG", "COPYFLAG", "FMUL",
          "COPYREG"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.executionSize);
        // The full sequence of this size, kept beyond the block below as the yardstick for the
        // runs with a failing allocation.
        std::vector<std::string> complete;
        {
            SDirect s(c.executionSize);
            ASSERT_NE(s.cp, nullptr);
            lirtest::LIRList list;
            ASSERT_EQ(s.cp->DecomposeUnaryVectorInstruction(predicated.Get(), list.get()), 1u);
            complete = Opcodes(*list.get());
            EXPECT_EQ(complete, c.names) << lirtest::DumpList(*list.get());
            lirtest::LIRList none;
            EXPECT_EQ(s.cp->DecomposeUnaryVectorInstruction(
                          Normalise(37, ir::DR(2), ir::R(3)).Get(), none.get()),
                      2u);
            EXPECT_EQ(none.size(), 0u);
        }
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& point)
            {
                // The decomposer and the list are built before Arm, so the failures fall in the
                // decomposition alone; the dump strings are made after Disarm for the same reason.
                SDirect s(c.executionSize);
                ASSERT_NE(s.cp, nullptr);
                lirtest::LIRList list;
                point.Arm();
                const RETVAL result =
                    s.cp->DecomposeUnaryVectorInstruction(predicated.Get(), list.get());
                const bool failed = point.Disarm();
                EXPECT_EQ(result, failed ? 8u : 1u);
                const std::vector<std::string> names = Opcodes(*list.get());
                // This check has to be fatal: std::equal below walks the length of `names` and
                // would read past the end of `complete` if `names` were longer.
                ASSERT_LE(names.size(), complete.size());
                EXPECT_TRUE(std::equal(names.begin(), names.end(), complete.begin()));
                if (failed)
                {
                    // A failed run must lack at least the last instruction, so a complete list
                    // returned together with an error fails here.
                    EXPECT_LT(names.size(), complete.size());
                }
            });
    }
}
