// Tests of the channel-serial texel load (IR 106) and resource-information query (IR 121 to
// 123): their sequences per family and width, the values they send and return on the LIR
// evaluator, and their answers under every allocation failure.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "support/AllocFailure.h"
#include "support/lir/ChannelSerialScene.h"
#include "support/lir/LIRDump.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using lirtest::EPixelShape;
namespace ir = gfxtest::ir;

namespace
{
// Load and query instructions go straight to their decomposer handlers, and the tests check the
// emitted list, the message registers and, after building the graph, the values a simulated
// texture sends through it. Both kinds read temporary 0 and write temporary 1, and both end in
// result moves followed by stores. They differ in refusal: a bad load leaves the list empty, while
// a query on an unsuitable resource type is turned down only after its message has been emitted.
// Answers follow one code: 1 for done, 2 for refused, 8 for a failed allocation.
constexpr unsigned int kResource = 5;

// Keeps the bit pattern of the float, so 64.0f becomes the word 0x42800000 and can be compared
// with, or returned as, a raw register value.
uint32_t Bits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

// The options of one load. ResultMoves fills it by position, {106, 0x3, true} meaning opcode, mask
// and saturate, so the order of the fields matters.
struct SLoad
{
    unsigned int opcode = 106;
    uint32_t mask = 0xF;
    bool saturate = false;
    bool predicated = false;
    bool predicateNegate = false;
    uint32_t swizzle = 0xE4;
    // Replaceable so that RejectedTypesAndIndices can name an index outside the message's range.
    unsigned int resource = kResource;
};

// A load has a single coordinate operand and no sampler: temporary 0 holds u, v, the third
// coordinate or layer, and the mip level in w.
CShaderInstruction Load(const SLoad& l = {})
{
    ir::SDestination d = ir::DR(1, l.mask);
    if (l.saturate)
    {
        d = d.Saturate();
    }
    ir::CIns ins = ir::Op(static_cast<SHADER_OPCODE>(l.opcode), {d},
                          {ir::R(0), ir::Resource(l.resource).Swizzle(l.swizzle)});
    // Distinct nonzero values, so the tests can tell which components a resource type keeps: a
    // dropped one reads 0.
    ins.TexelOffsets(3, -4, 5);
    if (l.predicated)
    {
        ins.Predicate(l.predicateNegate ? ir::Pred().Neg() : ir::Pred());
    }
    return ins.Get();
}

// Matches whole names, which keeps the half splits (SPLITREG) apart from the response splits
// (SPLITREG_PRUNEABLE).
unsigned int Count(const std::vector<std::string>& names, const std::string& name)
{
    return static_cast<unsigned int>(std::count(names.begin(), names.end(), name));
}

// Returns the sample messages in emission order, which for loads is pass order. The list in the
// scene keeps the instructions, so the result must not be used after the scene is gone.
std::vector<const CGen4CSSampleInstruction*> Messages(const lirtest::SChannelSerialScene& s)
{
    std::vector<const CGen4CSSampleInstruction*> out;
    const CGen4LIRInstructionList& list = *s.g.list.get();
    for (unsigned int i = 0; i < list.GetNumInstructions(); ++i)
    {
        const CGen4LIRInstruction* in = list.GetInstruction(i);
        if (in->IsSampleInstruction())
        {
            out.push_back(static_cast<const CGen4CSSampleInstruction*>(in));
        }
    }
    return out;
}

// Couples a decomposer scene with the type of slot kResource and offers one entry per handler
// under test. Both entries append to the same list, so a second call on one scene adds to what the
// first left.
struct SScene : lirtest::SChannelSerialScene
{
    SScene(unsigned int family, EPixelShape shape, unsigned int type)
        : lirtest::SChannelSerialScene(family, {shape, 8, 8, 8, {}})
    {
        owner.ResourceType(kResource, type);
    }
    RETVAL Run(const CShaderInstruction& in)
    {
        return cs->DecomposeLoadInstruction(in, g.list.get());
    }
    RETVAL Resinfo(const CShaderInstruction& in)
    {
        return cs->DecomposeResinfoInstruction(in, g.list.get());
    }
};

// ----- texel load -----

TEST(CGen4ChannelSerialLoad, MessagesPerFamilyAndType)
{
    // One row per family and type. Family 7 sends all four components for types 2 to 6 under a
    // single opcode, 140. The other families send only the components in use with the mip level
    // last, under an opcode that grows with the operand count: 129, 130 and 131 for two, three and
    // four. Type 1 has an opcode of its own on both sides.
    struct SCase
    {
        unsigned int family;
        EPixelShape shape;
        unsigned int type;
        unsigned int opcode;
        std::vector<unsigned int> positions; // S(0, i) of the message, the header after them
        // Only true coordinates keep an offset: one for types 2 and 3, two for types 4 and 5,
        // three for type 6. The layer of an array keeps none, and neither does type 1.
        std::array<long, 3> offsets;
        // Expected number of SPLITREGs: four, one per colour channel, for eight pixels on families
        // 3, 4 and 6, otherwise none.
        unsigned int halfSplits;
    } cases[] = {
        {7, EPixelShape::SIMD16, 1, 141, {0}, {0, 0, 0}, 0},
        {7, EPixelShape::SIMD8, 2, 140, {0, 1, 2, 3}, {3, 0, 0}, 0},
        {7, EPixelShape::SIMD16, 3, 140, {0, 1, 2, 3}, {3, 0, 0}, 0},
        {7, EPixelShape::SIMD8, 4, 140, {0, 1, 2, 3}, {3, -4, 0}, 0},
        {7, EPixelShape::SIMD8, 5, 140, {0, 1, 2, 3}, {3, -4, 0}, 0},
        {7, EPixelShape::SIMD32, 6, 140, {0, 1, 2, 3}, {3, -4, 5}, 0},
        {3, EPixelShape::SIMD8, 1, 132, {0}, {0, 0, 0}, 4},
        {4, EPixelShape::SIMD8, 2, 129, {0, 3}, {3, 0, 0}, 4},
        {6, EPixelShape::SIMD16, 3, 130, {0, 1, 3}, {3, 0, 0}, 0},
        {3, EPixelShape::SIMD16, 5, 131, {0, 1, 2, 3}, {3, -4, 0}, 0},
        {4, EPixelShape::SIMD32, 6, 131, {0, 1, 2, 3}, {3, -4, 5}, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.family << "/" << c.type);
        SScene s(c.family, c.shape, c.type);
        ASSERT_EQ(s.Run(Load()), 1u);
        const std::vector<const CGen4CSSampleInstruction*> msgs = Messages(s);
        // One message per pass, with no second message for a second half as the gradient needs on
        // family 7.
        ASSERT_EQ(msgs.size(), s.b.Passes());
        const CGen4PixelShaderSymbolTable& t = *s.b.Table();
        // Registers per channel in the response. Families other than 7 answer with two even at
        // eight pixels, which is why those cases need the half splits.
        const unsigned int m = c.family == 7 ? s.R() : 2;
        for (unsigned int p = 0; p < msgs.size(); ++p)
        {
            const CGen4CSSampleInstruction& msg = *msgs[p];
            EXPECT_EQ(msg.GetOpcode(), c.opcode);
            EXPECT_EQ(msg.GetRegistersPerChannel(), m);
            // The operands plus the header behind them.
            ASSERT_EQ(msg.GetNumRegSources(), c.positions.size() + 1);
            for (unsigned int i = 0; i < c.positions.size(); ++i)
            {
                for (unsigned int r = 0; r < s.R(); ++r)
                {
                    EXPECT_EQ(msg.GetRegSource(i, r), t.S(0, c.positions[i], p, r)) << i;
                }
            }
            EXPECT_EQ(msg.GetRegSource(static_cast<unsigned int>(c.positions.size()), 0),
                      t.PayloadR0(p));
            for (unsigned int r = 0; r < 4 * m; ++r)
            {
                // The response registers are numbered channel by channel: with m = 2, register 5
                // belongs to channel 5 / 2 = 2 and is its register 5 % 2 = 1.
                EXPECT_EQ(msg.GetRegDestination(0, r), t.S(0, r / m, p, r % m));
            }
            for (unsigned int i = 0; i < 3; ++i)
            {
                EXPECT_EQ(msg.GetAddressOffset(i), c.offsets[i]) << i;
            }
            EXPECT_EQ(msg.GetResourceIndex(), kResource);
            // The instruction names no sampler, so the message must carry index 0.
            EXPECT_EQ(msg.GetSamplerIndex(), 0u);
        }
        const std::vector<std::string> names = s.NamesFrom();
        EXPECT_EQ(Count(names, "SPLITREG"), c.halfSplits);
        EXPECT_EQ(Count(names, "SPLITREG_PRUNEABLE"), s.b.Passes());
        // Family 7 initialises the four operand positions in each pass; the other families send
        // only what they load and need no INIT.
        EXPECT_EQ(Count(names, "INIT"), c.family == 7 ? 4 * s.b.Passes() : 0u);
        // At eight pixels on the base, register 0 of a channel is what the moves take.
        if (c.halfSplits != 0 && Count(names, "SPLITREG") != 0)
        {
            const CGen4LIRInstructionList& list = *s.g.list.get();
            // The first half split is the one for channel 0. Searching by name is valid here
            // because the count above was nonzero.
            const CGen4LIRInstruction& half = *list.GetInstruction(static_cast<unsigned int>(
                std::find(names.begin(), names.end(), "SPLITREG") - names.begin()));
            EXPECT_EQ(half.GetNumRegDestinations(), 2u);
            EXPECT_EQ(half.GetRegDestination(0, 0), t.S(0, 0, 0, 0));
            // The upper register takes part in the split only as its second destination; the eight
            // pixels of this width fit in register 0.
            EXPECT_EQ(half.GetRegDestination(1, 0), t.S(0, 0, 0, 1));
        }
    }
}

// Types outside 1 to 6 have no load, on either generation of message. The refusal comes before any
// emission, so the list stays empty.
TEST(CGen4ChannelSerialLoad, RejectedTypesAndIndices)
{
    for (unsigned int family : {3u, 7u})
    {
        for (unsigned int type : {0u, 7u, 8u, 12u})
        {
            SCOPED_TRACE(testing::Message() << family << "/" << type);
            SScene s(family, EPixelShape::SIMD16, type);
            EXPECT_EQ(s.Run(Load()), 2u);
            EXPECT_EQ(s.g.list.get()->GetNumInstructions(), 0u);
        }
    }
    SScene s(7, EPixelShape::SIMD8, SHADER_RESOURCE_TYPE_TEXTURE_2D);
    SLoad far;
    // The first index that does not fit in eight bits.
    far.resource = 256;
    EXPECT_EQ(s.Run(Load(far)), 2u);
    EXPECT_EQ(s.g.list.get()->GetNumInstructions(), 0u);
}

// Covers the path from the response to the destination: one move per written channel, all the
// moves, then one store per written channel.
TEST(CGen4ChannelSerialLoad, ResultMoves)
{
    struct SCase
    {
        const char* name;
        unsigned int family;
        SLoad l;
        std::vector<std::string> tail; // after the response split (and half splits)
    } cases[] = {
        {"mask 0: message and split only", 7, {106, 0x0}, {}},
        {"saturate: saturated moves, no predicate load",
         7,
         {106, 0x3, true},
         {"FMOV", "FMOV", "COPYREG", "COPYREG"}},
        {"plain", 4, {106, 0x9}, {"COPYREG", "COPYREG", "COPYREG", "COPYREG"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Sixteen pixels, so that family 4 has no half splits and the moves follow the response
        // split directly.
        SScene s(c.family, EPixelShape::SIMD16, SHADER_RESOURCE_TYPE_TEXTURE_2D);
        ASSERT_EQ(s.Run(Load(c.l)), 1u);
        const std::vector<std::string> names = s.NamesFrom();
        const auto split = std::find(names.begin(), names.end(), "SPLITREG_PRUNEABLE");
        ASSERT_NE(split, names.end());
        EXPECT_EQ(std::vector<std::string>(split + 1, names.end()), c.tail);
        if (c.l.saturate)
        {
            const CGen4LIRInstructionList& list = *s.g.list.get();
            const CGen4CSALUInstruction& mov = static_cast<const CGen4CSALUInstruction&>(
                *list.GetInstruction(static_cast<unsigned int>(split - names.begin()) + 1));
            // Saturation is carried by the move itself, not by a further instruction.
            EXPECT_TRUE(mov.GetDestinationSaturate(0));
        }
    }
    // Swizzle .xxxx: four moves from S(0, 0).
    SScene s(7, EPixelShape::SIMD8, SHADER_RESOURCE_TYPE_TEXTURE_2D);
    SLoad red;
    // Every two-bit field selects channel 0.
    red.swizzle = 0;
    ASSERT_EQ(s.Run(Load(red)), 1u);
    const CGen4PixelShaderSymbolTable& t = *s.b.Table();
    const std::vector<std::string> names = s.NamesFrom();
    // Found by name rather than by a fixed index, so the number of loads and INITs before the
    // message does not matter here.
    const unsigned int first =
        static_cast<unsigned int>(std::find(names.begin(), names.end(), "SPLITREG_PRUNEABLE") -
                                  names.begin()) +
        1;
    for (unsigned int c = 0; c < 4; ++c)
    {
        const CGen4LIRInstruction& copy = *s.g.list.get()->GetInstruction(first + c);
        EXPECT_EQ(copy.GetRegDestination(0, 0), t.D(0, c, 0, 0));
        EXPECT_EQ(copy.GetRegSource(0, 0), t.S(0, 0, 0, 0));
    }
}

// Predicated: the old destination after the coordinate loads on the base, before the inits
// on family 7; one predicate load per written channel, the moves inverted by the token.
TEST(CGen4ChannelSerialLoad, PredicatedOrder)
{
    for (unsigned int family : {4u, 7u})
    {
        SCOPED_TRACE(family);
        SScene s(family, EPixelShape::SIMD8, SHADER_RESOURCE_TYPE_TEXTURE_2D);
        SLoad l;
        // Writes y and z only, yet all four old channels are expected below.
        l.mask = 0x6;
        l.predicated = true;
        l.predicateNegate = true;
        ASSERT_EQ(s.Run(Load(l)), 1u);
        const CGen4PixelShaderSymbolTable& t = *s.b.Table();
        const CGen4LIRInstructionList& list = *s.g.list.get();
        // Family 4 loads three components first, at indices 0 to 2, so its old destination is at 3
        // to 6. On family 7 it is at 0 to 3, with the INITs starting at 4.
        const unsigned int oldAt = family == 7 ? 0 : 3; // after u, v and the mip level
        for (unsigned int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(list.GetInstruction(oldAt + c)->GetRegDestination(0, 0), t.D(0, c, 0, 0));
        }
        if (family == 7)
        {
            EXPECT_EQ(s.NamesFrom()[4], "INIT");
        }
        unsigned int moves = 0;
        for (unsigned int i = 0; i < list.GetNumInstructions(); ++i)
        {
            const CGen4LIRInstruction& in = *list.GetInstruction(i);
            // Position 0 of the dump is the mnemonic; a hit there is what allows the cast to an
            // ALU instruction.
            if (lirtest::DumpInstruction(in).rfind("FMOV", 0) == 0)
            {
                const CGen4CSALUInstruction& a = static_cast<const CGen4CSALUInstruction&>(in);
                // The negated token becomes the inverse bit of the move, while the flag is loaded
                // as it stands.
                EXPECT_TRUE(a.GetPredicateInverse());
                EXPECT_EQ(a.GetFlagSource(0), t.F(0, 0));
                // A predicate load right before each move.
                EXPECT_EQ(list.GetInstruction(i - 1)->GetFlagDestination(0), t.F(0, 0));
                ++moves;
            }
        }
        // Two written channels, two moves; without this count a loop that found no FMOV would
        // pass.
        EXPECT_EQ(moves, 2u);
    }
}

// On the evaluator: the integer coordinates, the mip level and the offsets per type, and the
// swizzled texel in the destination.
TEST(CGen4ChannelSerialLoad, ValuesOnTheEvaluator)
{
    // Rows mix both message layouts. For type 3 the family 3 row expects {5, -6, 2}: the mip level
    // 2 moves up to the third place and the unused 7 is left out.
    struct SCase
    {
        unsigned int family;
        EPixelShape shape;
        unsigned int type;
        std::vector<int32_t> payload; // per source, with u = 5 + pixel
        std::array<long, 3> offsets;
    } cases[] = {
        {7, EPixelShape::SIMD16, 1, {5}, {0, 0, 0}},
        {7, EPixelShape::SIMD8, 4, {5, -6, 0, 2}, {3, -4, 0}},
        {7, EPixelShape::SIMD16, 5, {5, -6, 7, 2}, {3, -4, 0}},
        {3, EPixelShape::SIMD8, 3, {5, -6, 2}, {3, 0, 0}},
        {6, EPixelShape::SIMD16, 6, {5, -6, 7, 2}, {3, -4, 5}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.family << "/" << c.type);
        SScene s(c.family, c.shape, c.type);
        SLoad l;
        // In binary 00 01 10 11, the reverse of the identity 0xE4, so a swizzle that is ignored or
        // applied backwards to the wrong channel set cannot yield the expected order for plain red
        // first.
        l.swizzle = 0x1B; // x <- w, y <- z, z <- y, w <- x
        ASSERT_EQ(s.Run(Load(l)), 1u);
        s.g.Build();
        ASSERT_EQ(s.g.result, 1u);
        const unsigned int pixels = s.b.Pixels();
        std::vector<gfxtest::CShaderEvaluator> states(pixels);
        for (unsigned int x = 0; x < pixels; ++x)
        {
            // Only u depends on the pixel; v, the third component and the mip level are constants
            // that differ from each other, so a misplaced operand is noticed.
            states[x].SetTemporary(0, gfxtest::SEvalVec4::Ints(5 + int32_t(x), -6, 7, 2));
        }
        lirtest::CLIREvaluator e(s.b.ExecutionSize());
        e.SetTextureFunction(
            [](const lirtest::CLIREvaluator::SSampleCall& call, unsigned int ch)
            {
                // Derives the texel from the u that actually arrived, with 100 between channels,
                // so that the answer identifies both pixel and channel.
                const uint32_t u = call.payload[0][ch];
                return std::array<uint32_t, 5>{u, u + 100, u + 200, u + 300, 0};
            });
        s.b.Bind(s.b.Pointers(states), e);
        ASSERT_TRUE(e.Run(*s.g.graph)) << e.Error() << "\n" << lirtest::DumpList(*s.g.list.get());
        ASSERT_EQ(e.SampleCalls().size(), s.b.Passes());
        const unsigned int size = s.b.ExecutionSize();
        for (unsigned int p = 0; p < s.b.Passes(); ++p)
        {
            const lirtest::CLIREvaluator::SSampleCall& call = e.SampleCalls()[p];
            // The payload holds the operands without the header.
            ASSERT_EQ(call.payload.size(), c.payload.size());
            for (unsigned int i = 0; i < 3; ++i)
            {
                EXPECT_EQ(call.offsets[i], c.offsets[i]);
            }
            for (unsigned int ch = 0; ch < size; ++ch)
            {
                for (unsigned int i = 0; i < c.payload.size(); ++i)
                {
                    // Pass p covers the pixels from p * size onward, so channel 9 of pass 0 must
                    // carry u = 5 + 9 = 14. The other operands are the same for all channels.
                    const int32_t want =
                        i == 0 ? c.payload[0] + int32_t(p * size + ch) : c.payload[i];
                    EXPECT_EQ(static_cast<int32_t>(call.payload[i][ch]), want) << i << " " << ch;
                }
            }
        }
        for (unsigned int x = 0; x < pixels; ++x)
        {
            // With the reversed swizzle, pixel 3 has u = 8 and must read 308, 208, 108, 8.
            const uint32_t u = 5 + x;
            EXPECT_EQ(s.b.Temporary(e, 1, x),
                      gfxtest::SEvalVec4::Words(u + 300, u + 200, u + 100, u))
                << x;
        }
    }
}

// Lets each allocation inside the handler fail in turn and expects the answer 8 together with an
// undamaged prefix of the normal sequence.
TEST(CGen4ChannelSerialLoad, FailuresKeepTheInstructionsBefore)
{
    for (unsigned int family : {4u, 7u})
    {
        SCOPED_TRACE(family);
        SLoad l;
        // Predicate and saturate together add the old destination loads, the flag loads and the
        // moves, so failures can strike in those steps as well.
        l.predicated = true;
        l.saturate = true;
        const CShaderInstruction in = Load(l);
        std::vector<std::string> full;
        {
            // The reference scene lives in its own block and is destroyed before the failing runs
            // start.
            SScene s(family, EPixelShape::SIMD8, SHADER_RESOURCE_TYPE_TEXTURE_2D_ARRAY);
            ASSERT_EQ(s.Run(in), 1u);
            full = s.NamesFrom();
        }
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                SScene s(family, EPixelShape::SIMD8, SHADER_RESOURCE_TYPE_TEXTURE_2D_ARRAY);
                // Armed only after the scene exists, so that building it cannot fail.
                p.Arm();
                const RETVAL result = s.Run(in);
                // Reports whether the failure was hit, and ends it before the name strings are
                // allocated.
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                    const std::vector<std::string> names = s.NamesFrom();
                    // Without this the range built from full.begin() below could reach past its
                    // end.
                    ASSERT_LE(names.size(), full.size());
                    EXPECT_EQ(names,
                              std::vector<std::string>(full.begin(), full.begin() + names.size()));
                }
                else
                {
                    // Reached when the handler finished without meeting the armed failure, so it
                    // must have succeeded.
                    EXPECT_EQ(result, 1u);
                }
            });
    }
}

// ----- resource information -----

CShaderInstruction Resinfo(unsigned int opcode, uint32_t mask = 0xF, uint32_t swizzle = 0xE4)
{
    // Temporary 0 supplies the mip level to query. The mask and swizzle mean the same as for a
    // load.
    return ir::Op(static_cast<SHADER_OPCODE>(opcode), {ir::DR(1, mask)},
                  {ir::R(0), ir::Resource(kResource).Swizzle(swizzle)})
        .Get();
}

// How many leading channels opcode 123 turns into reciprocals. Layer counts are not included, so
// types 3 and 5 give the same as 2 and 4. The value 0 marks a type without extents, which the
// tests expect to be refused except by family 7 for opcodes 121 and 122.
unsigned int Extents(unsigned int type)
{
    switch (type)
    {
    case 2:
    case 3:
        return 1;
    case 4:
    case 5:
    case 7:
        return 2;
    case 6:
        return 3;
    default:
        return 0;
    }
}

// Over family x opcode x workaround x type, by value: the message answers width 64, height
// 32, depth 8 and 7 levels (floats from message 137 on family 3, unsigned integers
// elsewhere); the destination holds floats for 121, integers for 122, and for 123 the
// reciprocals of the extents; workaround byte 19 bit 2 zeroes a one-dimensional answer's y,
// bit 7 makes family 3 answer 122 through 137 and a conversion.
TEST(CGen4ChannelSerialResinfo, TableByValue)
{
    // Three powers of two for the extents, so their reciprocals are exact floats and the results
    // can be compared as words.
    const uint32_t answer[4] = {64, 32, 8, 7};
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        for (unsigned int op : {121u, 122u, 123u})
        {
            for (unsigned char wa : {0x00, 0x04, 0x80})
            {
                for (unsigned int type : {1u, 2u, 4u, 6u, 7u})
                {
                    for (EPixelShape shape : {EPixelShape::SIMD8, EPixelShape::SIMD16})
                    {
                        SCOPED_TRACE(testing::Message()
                                     << "family " << family << " op " << op << " wa " << int(wa)
                                     << " type " << type << " width "
                                     << (shape == EPixelShape::SIMD8 ? 8 : 16));
                        SScene s(family, shape, type);
                        // Set before the query runs, since the bits decide which message and which
                        // result steps are emitted.
                        s.ghal.Set(19, wa, true);
                        const RETVAL result = s.Resinfo(Resinfo(op));
                        const unsigned int extents = Extents(type);
                        // Of the types in this table only type 1 has no extents. Family 7 still
                        // answers it for 121 and 122, because only 123 needs to know how many
                        // channels to invert.
                        const bool rejected = extents == 0 && (family != 7 || op == 123);
                        const std::vector<std::string> names = s.NamesFrom();
                        // The message of the family and opcode.
                        const bool floatWa = family == 3 && wa == 0x80;
                        // Family 7 has one message for all three opcodes. The others use 139 for
                        // the integer query and 137 for the rest; with the workaround bit family 3
                        // uses 137 for the integer query as well.
                        const unsigned int opcode =
                            family == 7 ? 157 : (op == 122 && !floatWa ? 139 : 137);
                        const std::vector<const CGen4CSSampleInstruction*> msgs = Messages(s);
                        // Checked before the refusal branch: a refused query has its message in
                        // the list already.
                        ASSERT_EQ(msgs.size(), 1u);
                        EXPECT_EQ(msgs[0]->GetOpcode(), opcode);
                        // As with loads, the response at eight pixels has two registers per
                        // channel outside family 7, and each of the four pairs is split.
                        EXPECT_EQ(Count(names, "SPLITREG"),
                                  family != 7 && shape == EPixelShape::SIMD8 ? 4u : 0u);
                        if (rejected)
                        {
                            EXPECT_EQ(result, 2u);
                            // Had the destination been written, its stores would be counted here
                            // too.
                            EXPECT_EQ(Count(names, "COPYREG"), 1u); // the mip-level load only
                            continue;
                        }
                        ASSERT_EQ(result, 1u);
                        s.g.Build();
                        ASSERT_EQ(s.g.result, 1u);
                        std::vector<gfxtest::CShaderEvaluator> states(s.b.Pixels());
                        lirtest::CLIREvaluator e(s.b.ExecutionSize());
                        // Message 137 returns floats on family 3 only; families 4 and 6 get
                        // integers from the same opcode and have to convert them.
                        const bool floats = family == 3 && opcode == 137;
                        e.SetTextureFunction(
                            [&](const lirtest::CLIREvaluator::SSampleCall&, unsigned int)
                            {
                                // The fifth word stays 0; the loop fills just the four colour
                                // channels.
                                std::array<uint32_t, 5> out{};
                                for (unsigned int c = 0; c < 4; ++c)
                                {
                                    out[c] = floats ? Bits(float(answer[c])) : answer[c];
                                }
                                return out;
                            });
                        s.b.Bind(s.b.Pointers(states), e);
                        ASSERT_TRUE(e.Run(*s.g.graph)) << e.Error() << "\n"
                                                       << lirtest::DumpList(*s.g.list.get());
                        uint32_t want[4];
                        for (unsigned int c = 0; c < 4; ++c)
                        {
                            uint32_t a = answer[c];
                            // Family 7 ignores the bit. For opcode 123 the zeroed y lies beyond
                            // the single extent of type 2, so it stays 0 instead of becoming a
                            // reciprocal.
                            if (c == 1 && type == 2 && wa == 0x04 && family != 7)
                            {
                                a = 0;
                            }
                            // For opcode 123 on type 4 this gives 1/64, 1/32, 8.0 and 7.0: the two
                            // extents are inverted, while depth and level count are merely
                            // converted to float.
                            want[c] = op == 122     ? a
                                      : op == 121   ? Bits(float(a))
                                      : c < extents ? Bits(1.0f / float(a))
                                                    : Bits(float(a));
                        }
                        for (unsigned int x = 0; x < s.b.Pixels(); ++x)
                        {
                            EXPECT_EQ(s.b.Temporary(e, 1, x),
                                      gfxtest::SEvalVec4::Words(want[0], want[1], want[2], want[3]))
                                << x;
                        }
                    }
                }
            }
        }
    }
}

// Pins the instructions between the response split and the stores, where the families differ in
// order even when the values agree.
TEST(CGen4ChannelSerialResinfo, ResultSteps)
{
    struct SCase
    {
        const char* name;
        unsigned int family;
        unsigned int op;
        unsigned char wa;
        unsigned int type;
        uint32_t swizzle;
        RETVAL result;
        std::vector<std::string> tail; // after the response split
    } cases[] = {
        {"family 3, 122: copies",
         3,
         122,
         0,
         4,
         0xE4,
         1,
         {"COPYREG", "COPYREG", "COPYREG", "COPYREG"}},
        {"family 3, 122 with 19/7: conversions",
         3,
         122,
         0x80,
         4,
         0xE4,
         1,
         {"FTOU", "FTOU", "FTOU", "FTOU"}},
        {"family 3, 123 on 2-D", 3, 123, 0, 4, 0xE4, 1, {"FRCP", "FRCP", "COPYREG", "COPYREG"}},
        {"family 4, 121 .xxxx", 4, 121, 0, 4, 0x00, 1, {"UTOF", "UTOF", "UTOF", "UTOF"}},
        {"family 6, 1-D with 19/2: y zeroed before it is taken",
         6,
         121,
         0x04,
         2,
         0xE4,
         1,
         {"UTOF", "MOV_I", "UTOF", "UTOF", "UTOF"}},
        {"family 4, 123 on 3-D",
         4,
         123,
         0,
         6,
         0xE4,
         1,
         {"UTOF", "FRCP", "UTOF", "FRCP", "UTOF", "FRCP", "UTOF"}},
        {"family 7, 121 on type 1: answered",
         7,
         121,
         0,
         1,
         0xE4,
         1,
         {"UTOF", "UTOF", "UTOF", "UTOF"}},
        {"family 7, 123 on type 1: 2 after the conversions",
         7,
         123,
         0,
         1,
         0xE4,
         2,
         {"UTOF", "UTOF", "UTOF", "UTOF"}},
        {"family 7, 123 on 2-D: reciprocals after all conversions",
         7,
         123,
         0,
         4,
         0xE4,
         1,
         {"UTOF", "UTOF", "UTOF", "UTOF", "FRCP", "FRCP"}},
        {"family 4, type 0: 2 after the message", 4, 121, 0, 0, 0xE4, 2, {}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // At sixteen pixels there are no half splits, so the tail begins with the conversions.
        SScene s(c.family, EPixelShape::SIMD16, c.type);
        s.ghal.Set(19, c.wa, true);
        ASSERT_EQ(s.Resinfo(Resinfo(c.op, 0xF, c.swizzle)), c.result);
        const std::vector<std::string> names = s.NamesFrom();
        // The split is expected even in the refused cases, since the refusal comes after it.
        const auto split = std::find(names.begin(), names.end(), "SPLITREG_PRUNEABLE");
        ASSERT_NE(split, names.end());
        std::vector<std::string> tail(split + 1, names.end());
        if (c.result == 1)
        {
            // Four written channels mean at least four stores; the check protects the iterator
            // arithmetic that follows.
            ASSERT_GE(tail.size(), 4u);
            EXPECT_EQ(std::vector<std::string>(tail.end() - 4, tail.end()),
                      std::vector<std::string>(4, "COPYREG")); // the stores
            // Removes the stores, so the table only lists the steps that differ. A refused query
            // has none and is compared as it is.
            tail.resize(tail.size() - 4);
        }
        // The exact order matters: family 4 takes the reciprocal right after converting each
        // extent, while family 7 converts all four channels before it inverts the first.
        EXPECT_EQ(tail, c.tail);
    }
    // Other opcodes, and slots 85 and 86, answer 2 with nothing emitted.
    for (unsigned int family : {3u, 4u, 7u})
    {
        SScene s(family, EPixelShape::SIMD8, 4);
        // The neighbours on either side of the range 121 to 123.
        EXPECT_EQ(s.Resinfo(Resinfo(120)), 2u);
        EXPECT_EQ(s.Resinfo(Resinfo(124)), 2u);
        EXPECT_EQ(s.cs->DecomposeSampleinfoInstruction(Resinfo(124), s.g.list.get()), 2u);
        EXPECT_EQ(s.cs->DecomposeSampleposInstruction(Resinfo(126), s.g.list.get()), 2u);
        // Four refused calls shared this scene, and none of them may have left an instruction.
        EXPECT_EQ(s.g.list.get()->GetNumInstructions(), 0u);
    }
    // A write mask of 0: the message and the splits only.
    SScene s(4, EPixelShape::SIMD8, 4);
    ASSERT_EQ(s.Resinfo(Resinfo(121, 0)), 1u);
    // The COPYREG is the mip level load. With no channel written there are no conversions and no
    // stores, but the response is still split, twice over because of the eight-pixel width.
    EXPECT_EQ(s.NamesFrom(),
              (std::vector<std::string>{"COPYREG", "RESINFO", "SPLITREG_PRUNEABLE", "SPLITREG",
                                        "SPLITREG", "SPLITREG", "SPLITREG"}));
}

// Uses opcode 123 on type 6, whose three extents give the most reciprocals, so a failure can
// strike between a conversion and the step that inverts it.
TEST(CGen4ChannelSerialResinfo, FailuresKeepTheInstructionsBefore)
{
    for (unsigned int family : {3u, 7u})
    {
        SCOPED_TRACE(family);
        const CShaderInstruction in = Resinfo(123);
        std::vector<std::string> full;
        {
            SScene s(family, EPixelShape::SIMD8, 6);
            ASSERT_EQ(s.Resinfo(in), 1u);
            full = s.NamesFrom();
        }
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                SScene s(family, EPixelShape::SIMD8, 6);
                // From here to Disarm only the handler runs, so a failure is known to come from
                // it.
                p.Arm();
                const RETVAL result = s.Resinfo(in);
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                    const std::vector<std::string> names = s.NamesFrom();
                    // A failed run may be shorter than the full sequence but never longer, and the
                    // prefix comparison below depends on that.
                    ASSERT_LE(names.size(), full.size());
                    EXPECT_EQ(names,
                              std::vector<std::string>(full.begin(), full.begin() + names.size()));
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                }
            });
    }
}
} // namespace
