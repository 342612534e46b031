// End-to-end tests of a vertex kernel on the LIR evaluator: a table of small vertex shaders,
// each decomposed whole by the real vertex decomposer (prolog, the body through the real
// channel-parallel decomposer, header, staging and URB writes) on families 3, 4 and 7, with
// and without the short-URB-write work-around, and run for two vertices. The URB writes the
// evaluator records must carry, slot by slot, the header a hand computation of the entry
// header gives (normalised position in the work-around's form, clamped point width in fixed
// point, one bit per distance component below 0, the 4D position on family 7) and the IR
// evaluator's outputs for the same vertex inputs; their offsets count the slots before them
// and only the last ends the thread. Also the kernel without a shader, which writes back the
// delivered header with its point width and depth adjusted.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/stages/CGen4VertexShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4VertexShaderSymbolTable.h"
#include "GHAL3D/gen4/state/keys/SGen4VertexShaderKernelProgramCacheKey.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/ChannelParallelBinder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/shader/ShaderEvaluator.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using gfxtest::SEvalVec4;
using lirtest::CLIREvaluator;
namespace ir = gfxtest::ir;
using VS = CGen4VertexShaderDecomposer;

namespace
{
// These masks are raw bits of NonOrthogonalState.Value, so a case sets its whole key with one
// byte. In a kernel with a shader, either of the two lowest bits brings in the point width
// constants and with them the clamp.
constexpr uint8_t kDefaultDepth = 0x01;
constexpr uint8_t kClampPointWidth = 0x02;
constexpr uint8_t kPrimitiveId = 0x10;
constexpr uint8_t kHeader = 0x20;
constexpr uint8_t kScreenSpace = 0x40;
// The expected entries and the constants bound for the kernel both use these three values. The
// point sizes in the inputs, 0.5 and 100, lie on either side of the range, so both ends of the
// clamp are reached.
constexpr float kMinimumWidth = 1.0f;
constexpr float kMaximumWidth = 64.0f;
constexpr float kDefaultDepthValue = 0.5f;

// Slots are kept as raw dwords because a header mixes integers and floats. The copy through memcpy
// reinterprets the bits without breaking the aliasing rules, and B is its inverse.
float F(uint32_t bits)
{
    float f = 0;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

uint32_t B(float f)
{
    uint32_t b = 0;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

// The header's fixed-point point width: (s * 8 + 0.5) truncated, from bit 8.
uint32_t Fixed(float s)
{
    const float scaled = s * 8.0f + 0.5f;
    // A width of 1 gives 8.5, truncated to 8 and shifted to 0x800; a width of 64 gives 0x20000.
    // The test for 0 or less comes first because converting a negative float to an unsigned
    // integer is undefined.
    return scaled <= 0.0f ? 0u : static_cast<uint32_t>(scaled) << 8;
}

// One row of the table. Rows are filled by position, so the order of the members matters, and a
// row that needs no work-around leaves out the last two.
struct SCase
{
    const char* what;
    ir::Program program;
    ir::SVertexDecls decls;
    uint8_t key;
    // Work-around bits of the position form: byte 17 (0x08 form C, 0x10 form B), byte 18 0x04.
    uint8_t wa17 = 0;
    uint8_t wa18 = 0;
};

// The vertex inputs of vertex h: inputs 0-3, w of input 3 negative for vertex 1.
gfxtest::CShaderEvaluator VertexState(unsigned int h, const ir::SVertexDecls& decls)
{
    // Both vertices get different values, since one run of the kernel computes them together and a
    // mix-up between the two halves should show.
    gfxtest::CShaderEvaluator v;
    v.SetInput(0, SEvalVec4::Floats(1.5f + h, -2.0f, 0.25f, 3.0f - h));
    v.SetInput(1, SEvalVec4::Floats(-0.5f, 4.0f - 3.0f * h, 8.0f, 0.125f));
    // Channel y is the source of the point size cases: 100 for vertex 0, above the maximum, and
    // 0.5 for vertex 1, below the minimum.
    v.SetInput(2, SEvalVec4::Floats(h == 0 ? 0.5f : 100.0f, h == 0 ? 100.0f : 0.5f, -1.0f, 2.0f));
    // As a position this is (2, 4, 6, 2) for vertex 0 and (2, 5, 6, -2) for vertex 1. The sign of
    // w selects the branch in position forms B and C, so one run covers both branches.
    v.SetInput(3, SEvalVec4::Floats(2.0f, 4.0f + h, 6.0f, h == 0 ? 2.0f : -2.0f));
    // IDs 7 and 10. The caller passes the same expression to ExpectedEntry, and the two must stay
    // equal.
    v.SetPrimitiveId(7 + 3 * h);
    // The prolog's (0, 0, 0, 1) in every declared output.
    for (const ir::SVertexDecls::SRegister& o : decls.outputs)
    {
        v.SetOutput(o.reg, SEvalVec4::Floats(0, 0, 0, 1));
    }
    return v;
}

// The entry a hand computation gives for one vertex: the header slots, then the outputs.
std::vector<SEvalVec4> ExpectedEntry(const SCase& c, unsigned int family,
                                     const gfxtest::SEvalResult& ir, unsigned int primitiveId)
{
    const bool header = (c.key & kHeader) != 0;
    // The map is ordered by register number. The slot order and the numbering of the distance bits
    // below both depend on that order.
    std::map<unsigned int, SEvalVec4> outputs;
    // ~0u means that no such register was found; register 0 is a valid answer and cannot serve as
    // the mark.
    unsigned int position = ~0u, pointSize = ~0u, pointChannel = 0;
    unsigned int last = 0;
    for (const ir::SVertexDecls::SRegister& o : c.decls.outputs)
    {
        last = o.reg > last ? o.reg : last;
    }
    // Walks the register numbers including gaps. A gap finds no declaration, gets no map entry and
    // so takes no slot. With no outputs declared the loop looks at register 0 once and finds
    // nothing.
    for (unsigned int r = 0; r <= last; ++r)
    {
        bool declared = false;
        unsigned int mask = 0;
        unsigned int positionChannels = 0;
        // Several declarations can share one register, each with its own mask and usage, so the
        // masks are gathered over the full list before the register is judged.
        for (const ir::SVertexDecls::SRegister& o : c.decls.outputs)
        {
            if (o.reg != r)
            {
                continue;
            }
            declared = true;
            mask |= o.mask;
            if (o.usage == SHADER_USAGE_POSITION)
            {
                positionChannels |= o.mask;
            }
            for (unsigned int ch = 0; ch < 4; ++ch)
            {
                if (o.usage == SHADER_USAGE_POINT_SIZE && ((o.mask >> ch) & 1) != 0)
                {
                    pointSize = r;
                    pointChannel = ch;
                }
            }
        }
        if (declared)
        {
            outputs[r] = ir.Output(r);
        }
        // A position counts when its usage covers all four channels; three channels of position
        // and one of another usage do not. A later register replaces an earlier one.
        if (declared && mask == 0xF && positionChannels == 0xF)
        {
            position = r;
        }
    }
    std::vector<SEvalVec4> entry;
    if (header)
    {
        uint32_t dword3 = 0;
        if (pointSize != ~0u)
        {
            float s = F(outputs[pointSize].bits[pointChannel]);
            // The default depth bit clamps the point size as well, because the constants are bound
            // for either bit. Vertex 0 goes from 100 to 64 and gives 0x20000, vertex 1 from 0.5 to
            // 1 and gives 0x800. Unclamped they give 0x32000 and 0x400.
            if ((c.key & (kClampPointWidth | kDefaultDepth)) != 0)
            {
                s = s > kMinimumWidth ? s : kMinimumWidth;
                s = s < kMaximumWidth ? s : kMaximumWidth;
            }
            dword3 |= Fixed(s);
        }
        // Counts distance channels across registers, so the bit numbers run on without gaps even
        // where the registers or channels have them.
        unsigned int k = 0;
        for (const auto& [r, value] : outputs)
        {
            for (unsigned int ch = 0; ch < 4; ++ch)
            {
                for (const ir::SVertexDecls::SRegister& o : c.decls.outputs)
                {
                    if (o.reg == r && ((o.mask >> ch) & 1) != 0 &&
                        (o.usage == SHADER_USAGE_CLIP_DISTANCE ||
                         o.usage == SHADER_USAGE_CULL_DISTANCE))
                    {
                        // Written as the negation of "at least 0" and not as "below 0", so that a
                        // NaN distance sets its bit. The kernel does the same with a ge compare
                        // and an inverted predicate.
                        if (!(F(value.bits[ch]) >= 0.0f))
                        {
                            dword3 |= 1u << k;
                        }
                        ++k;
                    }
                }
            }
        }
        SEvalVec4 high = SEvalVec4::Words(0, 0, 0, 0);
        if (position != ~0u)
        {
            // A reference, so the default depth stored here also reaches the 4D slots and the
            // position's own output slot further down, not just the divided position.
            SEvalVec4& p = outputs[position];
            if ((c.key & kDefaultDepth) != 0)
            {
                p.bits[2] = B(kDefaultDepthValue);
            }
            const float w = F(p.bits[3]);
            const float rw = 1.0f / w;
            // Runs after the depth has been replaced. For (2, 4, 6, 2) it gives (1, 2, 3, 0.5);
            // for (2, 5, 6, -2) it gives (-1, -2.5, -3, -0.5).
            auto divided = [&] {
                return SEvalVec4::Floats(F(p.bits[0]) * rw, F(p.bits[1]) * rw, F(p.bits[2]) * rw,
                                         rw);
            };
            // A screen-space position is copied undivided. This branch stands first because the
            // work-around bits have no say in it.
            if ((c.key & kScreenSpace) != 0)
            {
                high = p;
            }
            else if ((c.wa17 & 0x08) != 0)
            {
                // Form C is tested before form B, since a case with 0x18 sets both bits and C has
                // to win. A negative w clears the whole slot, 1/w included, and sets bit 7 of the
                // header dword.
                high = w < 0 ? SEvalVec4::Words(0, 0, 0, 0) : divided();
                dword3 |= w < 0 ? 0x80u : 0u;
            }
            else if ((c.wa17 & 0x10) != 0)
            {
                // Form B clears x, y and z for a negative w but keeps 1/w: vertex 1 gives (0, 0,
                // 0, -0.5). No header bit is set.
                high = w < 0 ? SEvalVec4::Floats(0, 0, 0, rw) : divided();
            }
            else
            {
                high = divided();
            }
        }
        entry.push_back(SEvalVec4::Words(0, 0, 0, dword3));
        entry.push_back(high);
        // Family 7 has two more header slots, both holding the undivided position, or zeros when
        // the shader has none. A header is therefore four slots there and two on the other
        // families.
        if (family == 7)
        {
            const SEvalVec4 fourD =
                position != ~0u ? outputs[position] : SEvalVec4::Words(0, 0, 0, 0);
            entry.push_back(fourD);
            entry.push_back(fourD);
        }
    }
    if ((c.key & kPrimitiveId) != 0)
    {
        // The words must match what the binder puts in the primitive ID register. For ID 7 they
        // are 7, 0xFFFFFFF8, 0x5552 and 14.
        entry.push_back(
            SEvalVec4::Words(primitiveId, ~primitiveId, primitiveId ^ 0x5555u, primitiveId + 7));
    }
    for (const auto& [r, value] : outputs)
    {
        SEvalVec4 v = value;
        if (r == position && (c.key & kDefaultDepth) != 0)
        {
            v.bits[2] = B(kDefaultDepthValue);
        }
        entry.push_back(v);
    }
    return entry;
}

bool Near(uint32_t a, uint32_t b)
{
    // Equal bits match at once. That is the one way for a NaN to match, because the comparison
    // below is false for NaN.
    if (a == b)
    {
        return true;
    }
    const float x = F(a), y = F(b);
    // The tolerance is absolute up to a magnitude of 1 and relative above it: 1e-6 around 0.5,
    // 4e-6 around 4. It leaves room for a reciprocal followed by a multiply to round differently
    // from the expected computation.
    return std::fabs(x - y) <= 1e-6f * std::fmax(1.0f, std::fabs(y));
}

// The slots the URB writes carried for vertex h, in order, with the messages' checks.
std::vector<SEvalVec4> WrittenEntry(const CLIREvaluator& e, unsigned int h, unsigned int limit)
{
    // Joins the data of the messages in the order they were recorded, so the caller can compare
    // one flat entry however it was split.
    std::vector<SEvalVec4> slots;
    unsigned int offset = 0;
    const auto& writes = e.URBWrites();
    for (size_t m = 0; m < writes.size(); ++m)
    {
        const CLIREvaluator::SURBWrite& w = writes[m];
        EXPECT_EQ(w.urbOffset, offset) << "message " << m;
        EXPECT_EQ(w.lastWrite, m + 1 == writes.size()) << "message " << m;
        const size_t n = w.message.sources.size() - 1; // the header goes last
        EXPECT_LE(n, limit);
        for (size_t s = 0; s < n; ++s)
        {
            const std::vector<uint32_t>& lanes = w.message.sources[s];
            // A source has eight lanes, four for each vertex: vertex 0 has lanes 0 to 3 and vertex
            // 1 has lanes 4 to 7.
            slots.push_back(SEvalVec4::Words(lanes[4 * h], lanes[4 * h + 1], lanes[4 * h + 2],
                                             lanes[4 * h + 3]));
        }
        // The offset counts pairs of slots, so 14 slots advance it by 7 and 8 slots by 4. The
        // division loses the half of an odd count, so just the last message may carry an odd
        // number.
        offset += static_cast<unsigned int>(n / 2);
    }
    return slots;
}

std::string Text(const SEvalVec4& v)
{
    char text[96];
    // Prints the float and the hexadecimal view side by side, because a header dword is unreadable
    // as a float and a position is unreadable as hex.
    std::snprintf(text, sizeof(text), "(%g %g %g %g | %08x %08x %08x %08x)", F(v.bits[0]),
                  F(v.bits[1]), F(v.bits[2]), F(v.bits[3]), v.bits[0], v.bits[1], v.bits[2],
                  v.bits[3]);
    return text;
}

std::vector<SCase> Cases()
{
    using namespace ir;
    const SVertexDecls position = SVertexDecls().Output(0, SHADER_USAGE_POSITION);
    std::vector<SCase> cases;
    // Arithmetic into eight outputs: enough to split the entry under the work-around.
    {
        SVertexDecls d = SVertexDecls().Output(0, SHADER_USAGE_POSITION);
        for (unsigned int r = 1; r < 8; ++r)
        {
            d.Output(r);
        }
        // Output 5 is written in x and y alone and output 6 not at all, so the initial (0, 0, 0,
        // 1) must survive there. Swizzle 0x1B reverses the channels. With the header the entry has
        // 10 slots, or 12 on family 7, both above the limit of 9.
        cases.push_back({"arithmetic",
                         {Mul(DR(0), In(0), In(1)), Add(DR(1), R(0), In(2).Neg()),
                          Mov(DOut(0), In(3)), Mov(DOut(1), R(0)), Mov(DOut(2), R(1)),
                          Add(DOut(3), In(0), In(1)), Mul(DOut(4), R(1), ImmF(0.5f)),
                          Mov(DOut(5, 0x3), In(2)), Mov(DOut(7), In(1).Swizzle(0x1B))},
                         d,
                         kHeader});
    }
    // Without a header the entry starts with the primitive ID slot, followed by the two outputs:
    // three slots on each family, as the 4D slots belong to the header.
    cases.push_back({"no header, primitive ID passed through",
                     {Mov(DOut(0), In(0)), Mov(DOut(1), In(1))},
                     SVertexDecls().Output(0).Output(1),
                     kPrimitiveId});
    cases.push_back({"header and primitive ID",
                     {Mov(DOut(0), In(3)), Mov(DOut(1), In(1))},
                     SVertexDecls().Output(0, SHADER_USAGE_POSITION).Output(1),
                     kHeader | kPrimitiveId});
    // Output 2 written through an index register holding 1 (outputs 1 to 3 indexed).
    cases.push_back({"indexed output",
                     {Mov(DR(0), ImmI4(1, 0, 0, 0)),
                      Mov(DOut(1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 0, 0), In(1)),
                      Mov(DOut(1), In(0)), Mov(DOut(0), In(3))},
                     SVertexDecls()
                         .Output(0, SHADER_USAGE_POSITION)
                         .Output(1)
                         .Output(2)
                         .Output(3)
                         .IndexedOutputs(1, 3),
                     kHeader});
    // The three forms run with and without the add of 0.0. ExpectedEntry does not look at wa18, so
    // both variants must give the same entry.
    for (uint8_t wa18 : {uint8_t(0), uint8_t(0x04)})
    {
        cases.push_back({"position form A", {Mov(DOut(0), In(3))}, position, kHeader, 0, wa18});
        cases.push_back({"position form B", {Mov(DOut(0), In(3))}, position, kHeader, 0x10, wa18});
        cases.push_back({"position form C", {Mov(DOut(0), In(3))}, position, kHeader, 0x18, wa18});
    }
    // The bits of forms B and C and of the add are set on purpose: the undivided position must
    // come out in spite of them.
    cases.push_back({"screen-space position",
                     {Mov(DOut(0), In(3))},
                     position,
                     kHeader | kScreenSpace,
                     0x18,
                     0x04});
    // The depth of 6 becomes 0.5 in the output slot. In the divided position it is 0.25 for vertex
    // 0 and -0.25 for vertex 1.
    cases.push_back({"default depth", {Mov(DOut(0), In(3))}, position, kHeader | kDefaultDepth});
    const SVertexDecls point = SVertexDecls()
                                   .Output(0, SHADER_USAGE_POSITION)
                                   .Output(1, SHADER_USAGE_POINT_SIZE, SHADER_MASK_Y);
    const Program pointProgram = {Mov(DOut(0), In(3)), Mov(DOut(1, 0x2), In(2))};
    cases.push_back({"point size clamped", pointProgram, point, kHeader | kClampPointWidth});
    cases.push_back({"point size unclamped", pointProgram, point, kHeader});
    // The distances in bit order are -0.5, then 4 or 1, then -1.5 or -2.5, then -1. Bits 0, 2 and
    // 3 are set, so the header dword is 0xD for both vertices.
    cases.push_back({"clip and cull distances",
                     {Mov(DOut(2, 0x3), In(1)), Mov(DOut(5, 0x1), In(0).Neg()), Mov(DOut(6), In(2)),
                      Mov(DOut(0), In(3))},
                     SVertexDecls()
                         .Output(0, SHADER_USAGE_POSITION)
                         .Output(2, SHADER_USAGE_CLIP_DISTANCE, SHADER_MASK_XY)
                         .Output(5, SHADER_USAGE_CULL_DISTANCE, SHADER_MASK_X)
                         .Output(6, SHADER_USAGE_CLIP_DISTANCE, SHADER_MASK_Z),
                     kHeader});
    return cases;
}
} // namespace

TEST(CGen4VertexShaderDecomposerMeaning, URBWritesCarryTheHeaderAndTheOutputs)
{
    for (const SCase& c : Cases())
    {
        for (unsigned int family : {3u, 4u, 7u})
        {
            for (bool shortWrites : {false, true})
            {
                SCOPED_TRACE(std::string(c.what) + ", family " + std::to_string(family) +
                             (shortWrites ? ", short writes" : ""));
                ir::SBuiltVertexShader v(c.program, c.decls);
                ASSERT_NE(v.shader, nullptr);
                lirtest::SChannelParallelLayout layout;
                // Has to be the same condition as the clamp in ExpectedEntry, as it decides
                // whether the constants register exists for the kernel.
                layout.pointWidthConstants = (c.key & (kClampPointWidth | kDefaultDepth)) != 0;
                layout.fourD = family == 7;
                lirtest::CChannelParallelBinder binder(layout);
                gfxtest::FakeGhalInterface ghal;
                ghal.Set(17, c.wa17).Set(18, c.wa18).Set(36, 0x02, shortWrites);
                SGen4VertexShaderKernelProgramCacheKey key{};
                key.NonOrthogonalState.Value = c.key;
                VS* d = nullptr;
                ASSERT_EQ(VS::Create(ghal.GlobalData(), PLATFORM{10, family, family}, 8, v.shader,
                                     &key,
                                     static_cast<CGen4VertexShaderSymbolTable*>(binder.Table()), d),
                          1u);
                lirtest::BuiltGraph g;
                const RETVAL decomposed = d->DecomposeFunction(v.main, g.list.get());
                // The instruction list outlives the decomposer that filled it. Deleting before the
                // assertion also frees the object when the test returns early.
                VS::Delete(d);
                ASSERT_EQ(decomposed, 1u) << lirtest::DumpList(*g.list.get());
                g.Build();
                ASSERT_EQ(g.result, 1u);

                const gfxtest::CShaderEvaluator s0 = VertexState(0, c.decls);
                const gfxtest::CShaderEvaluator s1 = VertexState(1, c.decls);
                CLIREvaluator e(8);
                // Both vertices are bound at once, vertex 0 in the lower four lanes and vertex 1
                // in the upper four, and one run computes them.
                binder.Bind({&s0, &s1}, e);
                // The payload header: what a clamp without its constants would read.
                e.SetRegisterFloat(0, {1000, 2000, 3000, 4000, 1000, 2000, 3000, 4000});
                if (layout.pointWidthConstants)
                {
                    binder.BindPointWidthConstants(e, kMinimumWidth, kMaximumWidth,
                                                   kDefaultDepthValue);
                }
                ASSERT_TRUE(e.Run(*g.graph)) << e.Error() << "\n"
                                             << lirtest::DumpList(*g.list.get());
                ASSERT_FALSE(e.URBWrites().empty());
                const std::vector<CShaderInstruction> program = ir::Instructions(c.program);
                for (unsigned int h = 0; h < 2; ++h)
                {
                    SCOPED_TRACE("vertex " + std::to_string(h));
                    // The reference run starts from the same vertex state as the kernel, so the
                    // two can differ just in how the program was compiled.
                    const gfxtest::SEvalResult ir = (h == 0 ? s0 : s1).Run(program);
                    ASSERT_TRUE(ir.ok) << ir.error;
                    const std::vector<SEvalVec4> expected = ExpectedEntry(c, family, ir, 7 + 3 * h);
                    const std::vector<SEvalVec4> written =
                        WrittenEntry(e, h, shortWrites ? 9u : 14u);
                    // Stops here on a different count, since the loop below indexes both vectors
                    // by slot.
                    ASSERT_EQ(written.size(), expected.size()) << lirtest::DumpList(*g.list.get());
                    for (size_t slot = 0; slot < expected.size(); ++slot)
                    {
                        bool same = true;
                        for (unsigned int ch = 0; ch < 4; ++ch)
                        {
                            same = same && Near(written[slot].bits[ch], expected[slot].bits[ch]);
                        }
                        EXPECT_TRUE(same) << "slot " << slot << ": " << Text(written[slot])
                                          << ", expected " << Text(expected[slot]);
                    }
                }
            }
        }
    }
}

TEST(CGen4VertexShaderDecomposerMeaning, TheKernelWithoutAShaderAdjustsTheDeliveredHeader)
{
    for (uint8_t bits : {uint8_t(0), uint8_t(kClampPointWidth), uint8_t(kDefaultDepth),
                         uint8_t(kClampPointWidth | kDefaultDepth)})
    {
        for (unsigned int family : {3u, 7u})
        {
            SCOPED_TRACE(std::to_string(bits) + ", family " + std::to_string(family));
            lirtest::SChannelParallelLayout layout;
            layout.pointWidthConstants = bits != 0;
            lirtest::CChannelParallelBinder binder(layout);
            gfxtest::FakeGhalInterface ghal;
            SGen4VertexShaderKernelProgramCacheKey key{};
            key.NonOrthogonalState.Value = bits;
            // Names the delivered element whose x holds the point size. It must agree with the
            // element number given to BindDeliveredElement below.
            key.PreUnitOutput.SetPointSizeVertexElementOffset(3);
            VS* d = nullptr;
            ASSERT_EQ(VS::Create(ghal.GlobalData(), PLATFORM{10, family, family}, 8, nullptr, &key,
                                 static_cast<CGen4VertexShaderSymbolTable*>(binder.Table()), d),
                      1u);
            lirtest::BuiltGraph g;
            const RETVAL decomposed = d->DecomposeNull(g.list.get());
            VS::Delete(d);
            ASSERT_EQ(decomposed, 1u);
            g.Build();
            ASSERT_EQ(g.result, 1u);

            CLIREvaluator e(8);
            // Delivered: dword 3 with clip bits 0x5, the position divided by w = 4 and -2; the
            // point sizes 0.25 and 80 in element 3.
            const std::vector<SEvalVec4> low = {SEvalVec4::Words(0, 0, 0, 0x5),
                                                SEvalVec4::Words(0, 0, 0, 0x1)};
            const std::vector<SEvalVec4> high = {SEvalVec4::Floats(0.5f, 1.0f, 0.75f, 0.25f),
                                                 SEvalVec4::Floats(-1.0f, 0.0f, 2.0f, -0.5f)};
            binder.BindDeliveredHeader(e, low, high);
            binder.BindDeliveredElement(
                e, 3, {SEvalVec4::Floats(0.25f, 9, 9, 9), SEvalVec4::Floats(80.0f, 9, 9, 9)});
            if (layout.pointWidthConstants)
            {
                binder.BindPointWidthConstants(e, kMinimumWidth, kMaximumWidth, kDefaultDepthValue);
            }
            ASSERT_TRUE(e.Run(*g.graph)) << e.Error();
            ASSERT_EQ(e.URBWrites().size(), 1u);
            const CLIREvaluator::SURBWrite& w = e.URBWrites()[0];
            EXPECT_TRUE(w.lastWrite);
            EXPECT_EQ(w.urbOffset, 0u);
            // Two data registers and the message header. Family 7 adds no 4D slots here, since the
            // kernel writes back the delivered pair and nothing else.
            ASSERT_EQ(w.message.sources.size(), 3u);
            for (unsigned int h = 0; h < 2; ++h)
            {
                uint32_t dword3 = low[h].bits[3];
                // The clamp bit alone decides here, unlike in a kernel with a shader. The width is
                // ORed in beside the delivered clip bits: 0x805 for vertex 0 and 0x20001 for
                // vertex 1.
                if ((bits & kClampPointWidth) != 0)
                {
                    dword3 |= Fixed(h == 0 ? kMinimumWidth : kMaximumWidth);
                }
                SEvalVec4 expectedHigh = high[h];
                if ((bits & kDefaultDepth) != 0)
                {
                    // The delivered position is already divided and its w holds 1/w, so the depth
                    // has to be scaled by it: 0.25 * 0.5 = 0.125 and -0.5 * 0.5 = -0.25.
                    expectedHigh.bits[2] = B(F(high[h].bits[3]) * kDefaultDepthValue);
                }
                for (unsigned int ch = 0; ch < 4; ++ch)
                {
                    // Exact comparison works because the values involved are sums of a few powers
                    // of two and no rounding takes place.
                    EXPECT_EQ(w.message.sources[0][4 * h + ch], ch == 3 ? dword3 : 0u) << h;
                    EXPECT_EQ(w.message.sources[1][4 * h + ch], expectedHigh.bits[ch]) << h;
                }
            }
        }
    }
}
