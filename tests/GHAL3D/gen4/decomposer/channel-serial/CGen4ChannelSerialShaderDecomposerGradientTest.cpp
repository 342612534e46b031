// Tests of the channel-serial gradient sample (IR 109): its sequences per family, width and
// resource type, the cube-map face loop, the values it sends on the LIR evaluator, and its
// answers under every allocation failure.
#include <algorithm>
#include <array>
#include <cmath>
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
// The tests build gradient instructions, hand each to a fresh decomposer scene of a chosen
// hardware family, pixel width and resource type, and examine the instruction list that comes
// back. The structural tests compare mnemonics, message registers and opcodes. The evaluator tests
// go on to build the graph from that list, bind per-pixel states and execute it with a callback
// standing in for the texture. Decomposition has to come before the build, and the build before
// evaluation. The expected answers are 1 for a decomposed instruction, 2 for a refused one and 8
// after a failed allocation.
constexpr unsigned int kResource = 2;
// Differs from kResource and from 0, so a message with its two indices swapped, or left at 0,
// fails the index checks.
constexpr unsigned int kSampler = 1;

uint32_t Bits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

// The options of one gradient instruction. WriteBackForms fills it by position, {0xF, true}
// meaning mask and saturate, so the order of the fields matters.
struct SGradient
{
    // Bit c enables destination channel c; 0x5, for example, writes x and z.
    uint32_t mask = 0xF;
    bool saturate = false;
    bool negate = false;
    bool predicated = false;
    bool predicateNegate = false;
    // Two bits per channel with x lowest: 0xE4 is 11 10 01 00, the identity, while 0 makes all
    // four channels read red.
    uint32_t swizzle = 0xE4;
};

// Reads the coordinate from temporary 0, the x derivatives from temporary 3 and the y derivatives
// from temporary 4, and writes temporary 1. The evaluator tests set and read exactly these
// temporaries, so the numbers must change together.
CShaderInstruction Gradient(const SGradient& g = {})
{
    ir::SDestination d = ir::DR(1, g.mask);
    if (g.saturate)
    {
        d = d.Saturate();
    }
    // Only the coordinate can carry the negate; the derivatives go in unmodified.
    ir::SOperand coordinate = g.negate ? ir::R(0).Neg() : ir::R(0);
    ir::CIns ins =
        ir::Op(static_cast<SHADER_OPCODE>(109), {d},
               {coordinate, ir::Resource(kResource).Swizzle(g.swizzle),
                ir::Register(SHADER_REGISTER_FILE_SAMPLER, kSampler), ir::R(3), ir::R(4)});
    // Three different nonzero offsets, so that one which is dropped shows up as 0 and two that are
    // swapped show up as well.
    ins.TexelOffsets(1, -2, 3);
    if (g.predicated)
    {
        ins.Predicate(g.predicateNegate ? ir::Pred().Neg() : ir::Pred());
    }
    return ins.Get();
}

// Compares whole names: counting SPLITREG leaves out SPLITREG_PRUNEABLE, which the tests count
// separately.
unsigned int Count(const std::vector<std::string>& names, const std::string& name)
{
    return static_cast<unsigned int>(std::count(names.begin(), names.end(), name));
}

// Gathers the sample messages in emission order, so at sixteen pixels index 0 is the first half
// and index 1 the second. The pointers refer to instructions held in the scene's list, so they are
// used only while that scene exists.
std::vector<const CGen4CSSampleInstruction*> Messages(const lirtest::SChannelSerialScene& s)
{
    std::vector<const CGen4CSSampleInstruction*> out;
    const CGen4LIRInstructionList& list = *s.g.list.get();
    for (unsigned int i = 0; i < list.GetNumInstructions(); ++i)
    {
        const CGen4LIRInstruction* in = list.GetInstruction(i);
        // This check is what justifies the downcast below.
        if (in->IsSampleInstruction())
        {
            out.push_back(static_cast<const CGen4CSSampleInstruction*>(in));
        }
    }
    return out;
}

// The scene of a family and width with the resource of the given type.
struct SScene : lirtest::SChannelSerialScene
{
    SScene(unsigned int family, EPixelShape shape, unsigned int type)
        : lirtest::SChannelSerialScene(family, {shape, 8, 8, 8, {}})
    {
        // The type belongs to the resource slot that Gradient names, and it has to be set before
        // Run because the chosen sequence depends on it.
        owner.ResourceType(kResource, type);
    }
    // Calls the gradient handler directly, bypassing any dispatch on the opcode. The emitted
    // instructions land in the scene's own list, which the helpers above read.
    RETVAL Run(const CShaderInstruction& in)
    {
        return cs->DecomposeSampleInstructionGradient(in, g.list.get());
    }
};

// Pins the whole sequence of the simplest case: four INITs, six loads (two coordinates and four
// derivatives), the message, the split of its response, four result copies and four stores, 20
// instructions in all.
TEST(CGen4ChannelSerialGradient, Family7TwoDimensionalAtEightPixels)
{
    SScene s(7, EPixelShape::SIMD8, SHADER_RESOURCE_TYPE_TEXTURE_2D);
    ASSERT_EQ(s.Run(Gradient()), 1u);
    const std::vector<std::string> expected = {
        "INIT",    "INIT",    "INIT",    "INIT",    "COPYREG",        "COPYREG",
        "COPYREG", "COPYREG", "COPYREG", "COPYREG", "GEN6_SAMPLE_D4", "SPLITREG_PRUNEABLE",
        "COPYREG", "COPYREG", "COPYREG", "COPYREG", "COPYREG",        "COPYREG",
        "COPYREG", "COPYREG"};
    EXPECT_EQ(s.NamesFrom(), expected) << lirtest::DumpList(*s.g.list.get());
    const CGen4PixelShaderSymbolTable& t = *s.b.Table();
    const std::vector<const CGen4CSSampleInstruction*> msgs = Messages(s);
    ASSERT_EQ(msgs.size(), 1u);
    const CGen4CSSampleInstruction& m = *msgs[0];
    // Eight operands plus the header, which comes last.
    ASSERT_EQ(m.GetNumRegSources(), 9u);
    // Family 7 interleaves the derivatives by coordinate: after the four coordinate positions come
    // du/dx, du/dy, dv/dx and dv/dy. BaseBodyLayout shows the other order, with all x derivatives
    // before the y derivatives.
    const unsigned int want[8] = {t.S(0, 0, 0, 0), t.S(0, 1, 0, 0), t.S(0, 2, 0, 0),
                                  t.S(0, 3, 0, 0), t.S(3, 0, 0, 0), t.S(4, 0, 0, 0),
                                  t.S(3, 1, 0, 0), t.S(4, 1, 0, 0)};
    for (unsigned int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(m.GetRegSource(i, 0), want[i]) << i;
    }
    EXPECT_EQ(m.GetRegSource(8, 0), t.PayloadR0(0));
    EXPECT_EQ(m.GetExecutionSize(), 8u);
    EXPECT_FALSE(m.GetSecondHalf());
    EXPECT_EQ(m.GetResourceIndex(), kResource);
    EXPECT_EQ(m.GetSamplerIndex(), kSampler);
    EXPECT_EQ(m.GetAddressOffset(0), 1);
    EXPECT_EQ(m.GetAddressOffset(1), -2);
    // The instruction asks for 3 here, but a two-dimensional texture has no third coordinate to
    // offset, so the message must carry 0.
    EXPECT_EQ(m.GetAddressOffset(2), 0);
}

// A family 7 gradient message covers eight pixels, so sixteen need two of them. The operands are
// split into halves first, and the two answers are joined per channel afterwards.
TEST(CGen4ChannelSerialGradient, Family7SixteenPixelsSplitsSendsHalvesAndJoins)
{
    for (unsigned int type : {2u, 3u, 4u, 5u, 6u})
    {
        SCOPED_TRACE(type);
        SScene s(7, EPixelShape::SIMD16, type);
        ASSERT_EQ(s.Run(Gradient()), 1u);
        const std::vector<std::string> names = s.NamesFrom();
        // Coordinates that have derivatives: 1 for types 2 and 3, 2 for types 4 and 5, 3 for type
        // 6. An array index is not counted.
        const unsigned int n = type <= 3 ? 1 : type <= 5 ? 2 : 3;
        // Four coordinate channels plus an x and a y derivative for each of the n coordinates;
        // type 4 gives 4 + 2 * 2 = 8 splits.
        EXPECT_EQ(Count(names, "SPLITREG"), 4 + 2 * n);
        // One response split per message, and below it one join per colour channel.
        EXPECT_EQ(Count(names, "SPLITREG_PRUNEABLE"), 2u);
        EXPECT_EQ(Count(names, "JOINREG"), 4u);
        const std::vector<const CGen4CSSampleInstruction*> msgs = Messages(s);
        ASSERT_EQ(msgs.size(), 2u);
        const CGen4PixelShaderSymbolTable& t = *s.b.Table();
        for (unsigned int h = 0; h < 2; ++h)
        {
            // The opcode grows with the coordinate count: 146, 147 and 148 for n = 1, 2 and 3. The
            // mnemonic counts derivatives instead, hence D2, D4 and D6.
            EXPECT_EQ(msgs[h]->GetOpcode(), 145 + n);
            EXPECT_EQ(msgs[h]->GetExecutionSize(), 8u);
            EXPECT_EQ(msgs[h]->GetSecondHalf(), h == 1);
            EXPECT_EQ(msgs[h]->GetRegSource(0, 0), t.S(0, 0, 0, h));
            EXPECT_EQ(msgs[h]->GetRegSource(4, 0), t.S(3, 0, 0, h));
            // The response is written over the coordinate registers: destination register 3 is the
            // w channel of the same half that supplied the operands.
            EXPECT_EQ(msgs[h]->GetRegDestination(0, 3), t.S(0, 3, 0, h));
        }
        // Every split before the first message, every join after the second one.
        const auto first =
            std::find(names.begin(), names.end(), "GEN6_SAMPLE_D" + std::to_string(2 * n));
        // The search starts at the first message and must run off the end. The response splits
        // that do follow have another name and are not matched.
        EXPECT_EQ(std::find(first, names.end(), "SPLITREG"), names.end());
        const auto join = std::find(names.begin(), names.end(), "JOINREG");
        // Both messages must already stand before the first join, since a join needs the answers
        // of both halves.
        EXPECT_EQ(Count(std::vector<std::string>(names.begin(), join),
                        "GEN6_SAMPLE_D" + std::to_string(2 * n)),
                  2u);
        const CGen4LIRInstruction& j =
            *s.g.list.get()->GetInstruction(static_cast<unsigned int>(join - names.begin()));
        EXPECT_EQ(j.GetExecutionSize(), 8u);
        // The array index of a one-dimensional array goes as v.
        if (type == 3)
        {
            EXPECT_EQ(msgs[0]->GetRegSource(1, 0), t.S(0, 1, 0, 0));
        }
    }
}

// Checks how the sampled channels reach the destination: through plain copies or saturating moves,
// one per written channel, followed by one store for each of them.
TEST(CGen4ChannelSerialGradient, WriteBackForms)
{
    struct SCase
    {
        const char* name;
        SGradient g;
        bool conversion;
        // Copies and stores share the mnemonic COPYREG, so the table keeps them apart and the
        // check adds them: a full mask with conversion gives 4 + 4 = 8.
        unsigned int copies;
        unsigned int moves;
        unsigned int stores;
    } cases[] = {
        {"empty mask: the message only", {0x0}, false, 0, 0, 0},
        {"saturate: saturating moves", {0xF, true}, false, 0, 4, 4},
        {"saturate with conversion: plain copies", {0xF, true}, true, 4, 0, 4},
        {"two channels", {0x5}, false, 2, 0, 2},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SScene s(7, EPixelShape::SIMD8, SHADER_RESOURCE_TYPE_TEXTURE_2D);
        if (c.conversion)
        {
            // Switches on the conversion for the sampler the instruction names; it must be set
            // before Run.
            s.owner.Sampler(kSampler, {true, 0, false, 0, false});
        }
        ASSERT_EQ(s.Run(Gradient(c.g)), 1u);
        const std::vector<std::string> names = s.NamesFrom();
        const auto split = std::find(names.begin(), names.end(), "SPLITREG_PRUNEABLE");
        ASSERT_NE(split, names.end());
        // Counting starts after the response split, because the six operand loads before the
        // message are COPYREG too.
        const std::vector<std::string> tail(split + 1, names.end());
        EXPECT_EQ(Count(tail, "COPYREG"), c.copies + c.stores);
        // The saturating conversion case expects one FMOV on top of the table's moves, that is 0 +
        // 1; without conversion the saturate case expects 4 + 0.
        EXPECT_EQ(Count(tail, "FMOV"), c.moves + (c.conversion ? (c.g.saturate ? 1u : 0u) : 0u));
    }
    // Swizzle .xxxx: every written channel takes red.
    SScene s(7, EPixelShape::SIMD8, SHADER_RESOURCE_TYPE_TEXTURE_2D);
    SGradient red;
    red.swizzle = 0;
    ASSERT_EQ(s.Run(Gradient(red)), 1u);
    const CGen4PixelShaderSymbolTable& t = *s.b.Table();
    const CGen4LIRInstructionList& list = *s.g.list.get();
    for (unsigned int c = 0; c < 4; ++c)
    {
        // The result copies start at index 12, after 4 INITs, 6 loads, the message and its split.
        // A change to the earlier sequence moves this index.
        const CGen4LIRInstruction& copy = *list.GetInstruction(12 + c);
        EXPECT_EQ(copy.GetRegDestination(0, 0), t.D(0, c, 0, 0));
        EXPECT_EQ(copy.GetRegSource(0, 0), t.S(0, 0, 0, 0));
    }
}

// A predicated move leaves the disabled pixels alone, so the old destination has to be loaded
// beforehand or the later store would write undefined values into those pixels.
TEST(CGen4ChannelSerialGradient, PredicatedLoadsOldValuesFirstAndMovesUnderTheInverse)
{
    SGradient g;
    g.mask = 0x3;
    g.predicated = true;
    g.predicateNegate = true;
    SScene s(7, EPixelShape::SIMD8, SHADER_RESOURCE_TYPE_TEXTURE_2D);
    ASSERT_EQ(s.Run(Gradient(g)), 1u);
    const CGen4PixelShaderSymbolTable& t = *s.b.Table();
    const CGen4LIRInstructionList& list = *s.g.list.get();
    // The four old destination channels come first.
    for (unsigned int c = 0; c < 4; ++c)
    {
        // All four channels are loaded although the mask 0x3 writes only x and y.
        EXPECT_EQ(list.GetInstruction(c)->GetRegDestination(0, 0), t.D(0, c, 0, 0));
    }
    EXPECT_EQ(s.NamesFrom()[4], "INIT");
    unsigned int moves = 0;
    for (unsigned int i = 0; i < list.GetNumInstructions(); ++i)
    {
        const CGen4LIRInstruction& in = *list.GetInstruction(i);
        // The dump starts with the mnemonic, so a match at position 0 identifies the move, and the
        // cast below relies on it.
        if (lirtest::DumpInstruction(in).rfind("FMOV", 0) == 0)
        {
            const CGen4CSALUInstruction& a = static_cast<const CGen4CSALUInstruction&>(in);
            // The negated predicate token is not turned into a separate instruction on the flag;
            // it appears as the inverse bit of the move.
            EXPECT_TRUE(a.GetPredicateInverse());
            EXPECT_EQ(a.GetFlagSource(0), t.F(0, 0));
            ++moves;
        }
    }
    // One move per bit of the mask 0x3. This also keeps the loop from passing when it matched
    // nothing.
    EXPECT_EQ(moves, 2u);
}

// Runs types 3 and 5, which are arrays, against type 4, which is not, with bit 0 of workaround
// byte 22 off and on. Only an array with the bit set gets the compare and select.
TEST(CGen4ChannelSerialGradient, ArrayIndexClampOnlyWithTheWorkaround)
{
    for (bool wa : {false, true})
    {
        for (unsigned int type : {3u, 4u, 5u})
        {
            SCOPED_TRACE(testing::Message() << wa << " " << type);
            SScene s(7, EPixelShape::SIMD16, type);
            s.ghal.Set(22, 0x01, wa);
            ASSERT_EQ(s.Run(Gradient()), 1u);
            const std::vector<std::string> names = s.NamesFrom();
            const bool clamped = wa && type != 4;
            // One compare and select pair serves the whole instruction, even though sixteen pixels
            // take two messages.
            EXPECT_EQ(Count(names, "FCMP_I"), clamped ? 1u : 0u);
            EXPECT_EQ(Count(names, "FSEL_I"), clamped ? 1u : 0u);
            if (clamped)
            {
                // After the splits, before the messages.
                const auto sel = std::find(names.begin(), names.end(), "FSEL_I");
                // A split after the select would mean the clamp had worked on the unsplit index.
                EXPECT_EQ(std::find(sel, names.end(), "SPLITREG"), names.end());
                EXPECT_NE(
                    std::find(sel, names.end(), type == 3 ? "GEN6_SAMPLE_D2" : "GEN6_SAMPLE_D4"),
                    names.end());
            }
        }
    }
    // Families 3, 4 and 6 never clamp.
    SScene s(4, EPixelShape::SIMD8, 5);
    // The same bit and an array type, but on family 4, where the compare must not appear.
    s.ghal.Set(22, 0x01, true);
    ASSERT_EQ(s.Run(Gradient()), 1u);
    EXPECT_EQ(Count(s.NamesFrom(), "FCMP_I"), 0u);
}

// Refusals must be decided before the first emission, so the list is still empty when 2 comes
// back. The table also holds accepted neighbours: type 1 passes on family 7 but not on family 4,
// and type 4 passes at 32 pixels where the cube map, type 7, does not.
TEST(CGen4ChannelSerialGradient, ResourceTypesAndIndicesRejectedWithNothingEmitted)
{
    struct SCase
    {
        unsigned int family;
        unsigned int type;
        EPixelShape shape;
        RETVAL expected;
    } cases[] = {
        {7, 0, EPixelShape::SIMD8, 2},  {7, 8, EPixelShape::SIMD8, 2},
        {7, 1, EPixelShape::SIMD8, 1},  {4, 1, EPixelShape::SIMD8, 2},
        {3, 0, EPixelShape::SIMD8, 2},  {6, 9, EPixelShape::SIMD8, 2},
        {7, 7, EPixelShape::SIMD32, 2}, {3, 7, EPixelShape::SIMD32, 2},
        {7, 4, EPixelShape::SIMD32, 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.family << "/" << c.type);
        SScene s(c.family, c.shape, c.type);
        EXPECT_EQ(s.Run(Gradient()), c.expected);
        if (c.expected != 1)
        {
            EXPECT_EQ(s.g.list.get()->GetNumInstructions(), 0u);
        }
    }
    // A type-1 message in family 7: one coordinate, no offsets.
    SScene s(7, EPixelShape::SIMD8, 1);
    ASSERT_EQ(s.Run(Gradient()), 1u);
    const std::vector<const CGen4CSSampleInstruction*> msgs = Messages(s);
    ASSERT_EQ(msgs.size(), 1u);
    // Type 1 shares opcode 146 with the one-dimensional message, but drops the offset of 1 that
    // the instruction asks for.
    EXPECT_EQ(msgs[0]->GetOpcode(), 146u);
    EXPECT_EQ(msgs[0]->GetAddressOffset(0), 0);
    // Resource 256 and sampler 16 cannot be named by the message.
    for (unsigned int family : {4u, 7u})
    {
        SScene big(family, EPixelShape::SIMD8, SHADER_RESOURCE_TYPE_TEXTURE_2D);
        // Built by hand because Gradient always names kSampler. Index 16 is the first that does
        // not fit in four bits.
        const CShaderInstruction in =
            ir::Op(static_cast<SHADER_OPCODE>(109), {ir::DR(1)},
                   {ir::R(0), ir::Resource(kResource),
                    ir::Register(SHADER_REGISTER_FILE_SAMPLER, 16), ir::R(3), ir::R(4)})
                .Get();
        EXPECT_EQ(big.Run(in), 2u);
        EXPECT_EQ(big.g.list.get()->GetNumInstructions(), 0u);
    }
}

// Family 3 groups the derivatives by direction, all of x and then all of y, and sends messages of
// execution size 16 even though each carries one eight-pixel half.
TEST(CGen4ChannelSerialGradient, BaseBodyLayout)
{
    struct SCase
    {
        unsigned int type;
        unsigned int opcode;
        // Pairs of the first two arguments of t.S, in message order. Type 2 has the same six as
        // type 4, because a one-dimensional texture is sampled here as a two-dimensional one. In
        // the cube row the t derivatives fill the third place too: s, t, face, ds/dx, dt/dx,
        // dt/dx, ds/dy, dt/dy, dt/dy.
        std::vector<std::array<unsigned int, 2>> sources;
    } cases[] = {
        {2, 113, {{0, 0}, {0, 1}, {3, 0}, {3, 1}, {4, 0}, {4, 1}}},
        {4, 113, {{0, 0}, {0, 1}, {3, 0}, {3, 1}, {4, 0}, {4, 1}}},
        {5, 114, {{0, 0}, {0, 1}, {0, 2}, {3, 0}, {3, 1}, {3, 2}, {4, 0}, {4, 1}, {4, 2}}},
        {7, 114, {{3, 3}, {4, 3}, {5, 0}, {2, 0}, {2, 2}, {2, 2}, {2, 1}, {2, 3}, {2, 3}}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.type);
        SScene s(3, EPixelShape::SIMD16, c.type);
        ASSERT_EQ(s.Run(Gradient()), 1u);
        const std::vector<const CGen4CSSampleInstruction*> msgs = Messages(s);
        ASSERT_EQ(msgs.size(), 2u);
        const CGen4PixelShaderSymbolTable& t = *s.b.Table();
        for (unsigned int h = 0; h < 2; ++h)
        {
            const CGen4CSSampleInstruction& m = *msgs[h];
            EXPECT_EQ(m.GetOpcode(), c.opcode);
            EXPECT_EQ(m.GetExecutionSize(), 16u);
            EXPECT_EQ(m.GetSecondHalf(), h == 1);
            // The extra source is the header.
            ASSERT_EQ(m.GetNumRegSources(), c.sources.size() + 1);
            for (unsigned int i = 0; i < c.sources.size(); ++i)
            {
                EXPECT_EQ(m.GetRegSource(i, 0), t.S(c.sources[i][0], c.sources[i][1], 0, h)) << i;
            }
        }
        const std::vector<std::string> names = s.NamesFrom();
        // Only the cube path needs INITs on this family; the other types load their operands
        // straight away.
        EXPECT_EQ(Count(names, "INIT"), c.type == 7 ? 6u : 0u);
        EXPECT_EQ(Count(names, "JOINREG"), 4u);
    }
}

// A one-dimensional texture on the base is sampled at v = 0.5 with zero v derivatives; a
// negated coordinate gets -0.5, which the message's negate turns back into 0.5.
TEST(CGen4ChannelSerialGradient, BaseOneDimensionalSecondCoordinate)
{
    for (bool negate : {false, true})
    {
        SCOPED_TRACE(negate);
        SScene s(6, EPixelShape::SIMD8, SHADER_RESOURCE_TYPE_TEXTURE_1D);
        SGradient g;
        g.negate = negate;
        ASSERT_EQ(s.Run(Gradient(g)), 1u);
        const std::vector<std::string> names = s.NamesFrom();
        // The three loads are u, du/dx and du/dy; the three immediates after them fill in the
        // second coordinate and its derivatives.
        const std::vector<std::string> head(names.begin(), names.begin() + 6);
        EXPECT_EQ(head, (std::vector<std::string>{"COPYREG", "COPYREG", "COPYREG", "MOV_I", "MOV_I",
                                                  "MOV_I"}));
        const CGen4PixelShaderSymbolTable& t = *s.b.Table();
        const CGen4LIRInstructionList& list = *s.g.list.get();
        const unsigned int regs[3] = {t.S(0, 1, 0, 0), t.S(3, 1, 0, 0), t.S(4, 1, 0, 0)};
        // 0x3F000000 is 0.5f and 0xBF000000 is -0.5f. The derivatives are 0, which no negate has
        // to undo.
        const uint32_t words[3] = {negate ? 0xBF000000u : 0x3F000000u, 0, 0};
        for (unsigned int i = 0; i < 3; ++i)
        {
            const CGen4LIRInstruction& in = *list.GetInstruction(3 + i);
            EXPECT_EQ(in.GetRegDestination(0, 0), regs[i]);
            EXPECT_EQ(in.GetImmSourceValue(0), words[i]);
        }
        lirtest::CLIREvaluator e(8);
        std::vector<float> v;
        e.SetTextureFunction(
            [&](const lirtest::CLIREvaluator::SSampleCall& call, unsigned int ch)
            {
                // The callback runs per channel; recording channel 0 alone gives one value per
                // message, which the size check below counts on.
                if (ch == 0)
                {
                    v.push_back(call.Value(1, ch));
                }
                return std::array<uint32_t, 5>{};
            });
        s.g.Build();
        ASSERT_EQ(s.g.result, 1u);
        std::vector<gfxtest::CShaderEvaluator> states(8);
        s.b.Bind(s.b.Pointers(states), e);
        ASSERT_TRUE(e.Run(*s.g.graph)) << e.Error();
        ASSERT_EQ(v.size(), 1u);
        // Value reads the operand with the message's negate applied, so both rounds must arrive at
        // +0.5.
        EXPECT_EQ(v[0], 0.5f);
    }
}

// The cube face loop: six compare / IF / ENDIF groups around the face-space derivatives, the
// face number made a float after the last, then (at sixteen pixels) the message operands
// split in place.
TEST(CGen4ChannelSerialGradient, CubeFaceLoop)
{
    for (EPixelShape shape : {EPixelShape::SIMD8, EPixelShape::SIMD16})
    {
        SScene s(7, shape, SHADER_RESOURCE_TYPE_TEXTURE_CUBE);
        ASSERT_EQ(s.Run(Gradient()), 1u);
        const std::vector<std::string> names = s.NamesFrom();
        EXPECT_EQ(Count(names, "UCMP_I"), 6u);
        EXPECT_EQ(Count(names, "IF_F"), 6u);
        EXPECT_EQ(Count(names, "ENDIF"), 6u);
        // The base of a reverse iterator points one past the element found, so this is the
        // instruction right after the last ENDIF.
        const auto last = std::find(names.rbegin(), names.rend(), "ENDIF").base();
        EXPECT_EQ(*last, "ITOF");
        // No earlier conversion: the face number stays an integer throughout the face groups,
        // whose compares are integer ones.
        EXPECT_EQ(std::find(names.begin(), last, "ITOF"), last);
        const bool split = shape == EPixelShape::SIMD16;
        // The ten operands below use only seven different registers, as the face and both t
        // derivatives appear twice, and each register is split once.
        EXPECT_EQ(Count(names, "SPLITREG"), split ? 7u : 0u);
        const CGen4PixelShaderSymbolTable& t = *s.b.Table();
        const std::vector<const CGen4CSSampleInstruction*> msgs = Messages(s);
        ASSERT_EQ(msgs.size(), split ? 2u : 1u);
        // Message order: s, t, face, face, ds/dx, ds/dy, dt/dx, dt/dy, and the last two again.
        const unsigned int want[10][2] = {{3, 3}, {4, 3}, {5, 0}, {5, 0}, {2, 0},
                                          {2, 1}, {2, 2}, {2, 3}, {2, 2}, {2, 3}};
        for (unsigned int h = 0; h < msgs.size(); ++h)
        {
            EXPECT_EQ(msgs[h]->GetOpcode(), 148u);
            for (unsigned int i = 0; i < 10; ++i)
            {
                EXPECT_EQ(msgs[h]->GetRegSource(i, 0), t.S(want[i][0], want[i][1], 0, h)) << i;
            }
            // A cube map takes no texel offsets, so the 1 in the instruction is dropped.
            EXPECT_EQ(msgs[h]->GetAddressOffset(0), 0);
        }
    }
}

// End to end on the evaluator: direction (0, 1, 2) lies on face 4 at s = 0, t = -0.5; the
// derivatives (0.2, 0.4, 0.8) along x and (0.6, -0.2, 0.4) along y give on that face
// ds/dx = 0.1, ds/dy = 0.3, dt/dx = 0, dt/dy = 0.2.
TEST(CGen4ChannelSerialGradient, CubeCaseOnTheEvaluator)
{
    for (EPixelShape shape : {EPixelShape::SIMD8, EPixelShape::SIMD16})
    {
        SScene s(7, shape, SHADER_RESOURCE_TYPE_TEXTURE_CUBE);
        ASSERT_EQ(s.Run(Gradient()), 1u);
        s.g.Build();
        ASSERT_EQ(s.g.result, 1u);
        const unsigned int pixels = s.b.Pixels();
        std::vector<gfxtest::CShaderEvaluator> states(pixels);
        for (gfxtest::CShaderEvaluator& state : states)
        {
            // z = 2 is the largest component, so s = x/z = 0 and t = -y/z = -0.5. By the quotient
            // rule ds/dx = (0.2 * 2 - 0 * 0.8) / 4 = 0.1 and dt/dy = -(-0.2 * 2 - 1 * 0.4) / 4 =
            // 0.2.
            state.SetTemporary(0, gfxtest::SEvalVec4::Floats(0, 1, 2));
            state.SetTemporary(3, gfxtest::SEvalVec4::Floats(0.2f, 0.4f, 0.8f));
            state.SetTemporary(4, gfxtest::SEvalVec4::Floats(0.6f, -0.2f, 0.4f));
        }
        lirtest::CLIREvaluator e(s.b.ExecutionSize());
        e.SetTextureFunction(
            [](const lirtest::CLIREvaluator::SSampleCall& call, unsigned int ch)
            {
                // Answers with face, s, t and dt/dy, so that the destination check also proves
                // which operand reached which channel.
                return std::array<uint32_t, 5>{Bits(call.Value(2, ch)), Bits(call.Value(0, ch)),
                                               Bits(call.Value(1, ch)), Bits(call.Value(7, ch)), 0};
            });
        s.b.Bind(s.b.Pointers(states), e);
        ASSERT_TRUE(e.Run(*s.g.graph)) << e.Error() << "\n" << lirtest::DumpList(*s.g.list.get());
        const unsigned int halves = shape == EPixelShape::SIMD16 ? 2 : 1;
        ASSERT_EQ(e.SampleCalls().size(), halves);
        const float want[10] = {0, -0.5f, 4, 4, 0.1f, 0.3f, 0, 0.2f, 0, 0.2f};
        for (unsigned int h = 0; h < halves; ++h)
        {
            const lirtest::CLIREvaluator::SSampleCall& call = e.SampleCalls()[h];
            EXPECT_EQ(call.secondHalf, h == 1);
            // Eight enabled channels in each call, at either width.
            EXPECT_EQ(call.channels, 0xFFu);
            ASSERT_EQ(call.payload.size(), 10u);
            for (unsigned int ch = 0; ch < 8; ++ch)
            {
                for (unsigned int i = 0; i < 10; ++i)
                {
                    // The derivatives come out of float divisions and products, so they are
                    // compared with a tolerance.
                    EXPECT_NEAR(call.Value(i, ch), want[i], 1e-6) << h << " " << ch << " " << i;
                }
            }
        }
        for (unsigned int x = 0; x < pixels; ++x)
        {
            const gfxtest::SEvalVec4 d = s.b.Temporary(e, 1, x);
            EXPECT_EQ(d.F(0), 4.0f) << x;
            EXPECT_EQ(d.F(1), 0.0f) << x;
            EXPECT_EQ(d.F(2), -0.5f) << x;
            EXPECT_NEAR(d.F(3), 0.2f, 1e-6) << x;
        }
    }
}

// Per-pixel values through the halves: each half's message sends its own pixels'
// coordinates and derivatives, and the joins put every answer back in its pixel.
TEST(CGen4ChannelSerialGradient, TwoDimensionalHalvesKeepTheirPixels)
{
    for (EPixelShape shape : {EPixelShape::SIMD8, EPixelShape::SIMD16, EPixelShape::SIMD32})
    {
        const bool twoPasses = shape == EPixelShape::SIMD32;
        SScene s(7, shape, SHADER_RESOURCE_TYPE_TEXTURE_2D);
        ASSERT_EQ(s.Run(Gradient()), 1u);
        s.g.Build();
        ASSERT_EQ(s.g.result, 1u);
        const unsigned int pixels = s.b.Pixels();
        std::vector<gfxtest::CShaderEvaluator> states(pixels);
        for (unsigned int x = 0; x < pixels; ++x)
        {
            // The pixel number goes into the operands, so an answer landing in the wrong pixel
            // cannot match. Pixel 9 must read back 9, -9, 4.5 and -2.25, values a float holds
            // exactly, which allows the equality check.
            const float f = float(x);
            states[x].SetTemporary(0, gfxtest::SEvalVec4::Floats(f, -f));
            states[x].SetTemporary(3, gfxtest::SEvalVec4::Floats(0.5f * f, 2 + f));
            states[x].SetTemporary(4, gfxtest::SEvalVec4::Floats(3 + f, -0.25f * f));
        }
        lirtest::CLIREvaluator e(s.b.ExecutionSize());
        // Returned: u, v, du/dx, dv/dy.
        e.SetTextureFunction(
            [](const lirtest::CLIREvaluator::SSampleCall& call, unsigned int ch)
            {
                return std::array<uint32_t, 5>{Bits(call.Value(0, ch)), Bits(call.Value(1, ch)),
                                               Bits(call.Value(4, ch)), Bits(call.Value(7, ch)), 0};
            });
        s.b.Bind(s.b.Pointers(states), e);
        ASSERT_TRUE(e.Run(*s.g.graph)) << e.Error();
        // Thirty-two pixels run as two passes, each with its own messages; sixteen pixels give two
        // calls in one pass.
        EXPECT_EQ(e.SampleCalls().size(), s.R() * s.b.Passes()) << twoPasses;
        for (unsigned int x = 0; x < pixels; ++x)
        {
            const float f = float(x);
            EXPECT_EQ(s.b.Temporary(e, 1, x),
                      gfxtest::SEvalVec4::Floats(f, -f, 0.5f * f, -0.25f * f))
                << x;
        }
    }
}

// Under every allocation failure the handler answers 8 and leaves a prefix of its full
// sequence, nothing leaked; a failure inside the face loop leaves its IF open.
TEST(CGen4ChannelSerialGradient, FailuresKeepTheInstructionsBefore)
{
    struct SCase
    {
        unsigned int family;
        EPixelShape shape;
        unsigned int type;
        bool predicated;
    } cases[] = {
        {7, EPixelShape::SIMD16, SHADER_RESOURCE_TYPE_TEXTURE_CUBE, true},
        {7, EPixelShape::SIMD16, SHADER_RESOURCE_TYPE_TEXTURE_2D_ARRAY, false},
        {4, EPixelShape::SIMD16, SHADER_RESOURCE_TYPE_TEXTURE_1D, true},
        {3, EPixelShape::SIMD8, SHADER_RESOURCE_TYPE_TEXTURE_CUBE, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.family << "/" << c.type);
        SGradient g;
        g.predicated = c.predicated;
        // Saturation lengthens the sequence with moves, giving more places where an allocation can
        // fail.
        g.saturate = true;
        const CShaderInstruction in = Gradient(g);
        std::vector<std::string> full;
        {
            SScene s(c.family, c.shape, c.type);
            // With the workaround bit set, the array case on family 7 includes the index clamp.
            // The failing runs below set the same bit, or their sequences could not be prefixes of
            // this one.
            s.ghal.Set(22, 0x01, true);
            ASSERT_EQ(s.Run(in), 1u);
            full = s.NamesFrom();
        }
        bool openIf = false;
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                // The scene is built before the failure is armed, so only allocations made during
                // Run are hit.
                SScene s(c.family, c.shape, c.type);
                s.ghal.Set(22, 0x01, true);
                p.Arm();
                const RETVAL result = s.Run(in);
                // True when the armed failure struck. Disarming comes before the names are
                // collected, because building those strings allocates too.
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                    const std::vector<std::string> names = s.NamesFrom();
                    // Guards the iterator arithmetic below, which would run past the end of full
                    // if more instructions had been emitted.
                    ASSERT_LE(names.size(), full.size());
                    EXPECT_EQ(names,
                              std::vector<std::string>(full.begin(), full.begin() + names.size()));
                    // Accumulates over all failure points: one stop between an IF_F and its ENDIF
                    // is enough to set it.
                    openIf = openIf || Count(names, "IF_F") > Count(names, "ENDIF");
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                }
            });
        // Cube cases must have stopped inside a face group at least once; the other types have no
        // IF to leave open.
        EXPECT_EQ(openIf, c.type == SHADER_RESOURCE_TYPE_TEXTURE_CUBE);
    }
}
} // namespace
