// Tests of the steps the channel-serial texture handlers share: the check of the resource and
// sampler numbers, the cube-map rescale, the array-index clamp, the YUV to RGB conversion and
// the cube-map face with its face-space derivatives, by their sequences, by values on the LIR
// evaluator, and under every allocation failure.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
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
// CS reaches the static members and nested types the tests use, such as CheckSamplingIndices,
// SampledResource and the kCubeMapFaces table; CS7 is needed only for ClampArrayIndexWA, through
// Family7.
typedef CGen4ChannelSerialShaderDecomposer CS;
typedef CGen5_75ChannelSerialShaderDecomposer CS7;

uint32_t Bits(float f)
{
    // Copies the bit pattern instead of converting the value, so 1.0f becomes 0x3F800000.
    // Comparing these words is stricter than comparing floats: it tells -0 from 0, and a NaN
    // equals itself when its bits match.
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}
float Float(uint32_t u)
{
    float f = 0;
    std::memcpy(&f, &u, sizeof(f));
    return f;
}

// A sample instruction whose source 0 carries the marks, resource `resource`, sampler
// `sampler`.
CShaderInstruction Sample(bool negate = false, bool absolute = false, uint32_t resource = 0,
                          uint32_t sampler = 0)
{
    // Absolute is put on before negate, and a value with both marks reads as -|x|: the rescale and
    // clamp cases with both flags expect that order.
    ir::SOperand coordinate = ir::R(0);
    if (absolute)
    {
        coordinate = coordinate.Abs();
    }
    if (negate)
    {
        coordinate = coordinate.Neg();
    }
    return ir::Op(static_cast<SHADER_OPCODE>(107), {ir::DR(1)},
                  {coordinate, ir::Resource(resource),
                   ir::Register(SHADER_REGISTER_FILE_SAMPLER, sampler)})
        .Get();
}

// S(k, c) (or D(k, c)) of every pixel := words (per pixel, the last repeated).
void Set(const lirtest::SChannelSerialScene& s, lirtest::CLIREvaluator& e, bool destination,
         unsigned int k, unsigned int c, const std::vector<uint32_t>& words)
{
    const CGen4PixelShaderSymbolTable& t = *s.b.Table();
    const unsigned int size = s.b.ExecutionSize();
    // Registers are gathered whole before any is handed over, because SetRegister takes all eight
    // lanes at once while the loop below produces them one pixel at a time.
    std::map<unsigned int, lirtest::CLIREvaluator::CRegister> registers;
    // Splits a pixel number into pass, register and lane. With an execution size of 16, pixel 29
    // is lane 13 of pass 1, which is lane 5 of that pass's second register.
    for (unsigned int x = 0; x < s.b.Pixels(); ++x)
    {
        const unsigned int lane = x % size;
        const unsigned int p = x / size;
        const unsigned int reg = destination ? t.D(k, c, p, lane / 8) : t.S(k, c, p, lane / 8);
        // A list shorter than the pixel count is padded with its last word, so a one-element list
        // gives every pixel the same value. The list must not be empty: size() - 1 would wrap
        // round and index far outside it.
        registers[reg][lane % 8] = words[x < words.size() ? x : words.size() - 1];
    }
    for (const auto& [reg, value] : registers)
    {
        e.SetRegister(reg, value);
    }
}
void SetF(const lirtest::SChannelSerialScene& s, lirtest::CLIREvaluator& e, unsigned int k,
          unsigned int c, const std::vector<float>& values)
{
    std::vector<uint32_t> words;
    for (float v : values)
    {
        words.push_back(Bits(v));
    }
    // Always writes the S registers; a test that needs a float in a D register calls Set itself
    // with Bits().
    Set(s, e, false, k, c, words);
}
float GetF(const lirtest::SChannelSerialScene& s, const lirtest::CLIREvaluator& e, unsigned int k,
           unsigned int c, unsigned int x)
{
    return Float(s.b.S(e, k, c, x));
}

// Builds the graph and runs it with the registers `setup` gives.
void RunGraph(lirtest::SChannelSerialScene& s, lirtest::CLIREvaluator& e,
              const std::function<void(lirtest::CLIREvaluator&)>& setup)
{
    // Order matters here: the graph is built from the finished list, then setup fills the
    // registers, then the run starts, so the values of setup are the state the first instruction
    // sees. A failing ASSERT leaves only this helper, and the calling test goes on to its own
    // checks.
    s.g.Build();
    ASSERT_EQ(s.g.result, 1u);
    setup(e);
    ASSERT_TRUE(e.Run(*s.g.graph)) << e.Error() << "\n" << lirtest::DumpList(*s.g.list.get());
}

const CGen4LIRInstruction& At(const lirtest::SChannelSerialScene& s, unsigned int i)
{
    // The result is dereferenced at once, so i must name an instruction already in the list;
    // callers check the count or the sequence of names first, or know it from what they appended.
    return *s.g.list.get()->GetInstruction(i);
}

// Under every allocation failure the operation answers 8 and leaves a prefix of its full
// sequence; nothing is leaked.
void ExpectFailuresKeepPrefix(EPixelShape shape,
                              const std::function<RETVAL(lirtest::SChannelSerialScene&)>& op)
{
    // The unfailed run comes first and records the names that every failing run is measured
    // against. Both runs use the same scene settings, as another shape would give another number
    // of passes and so another sequence.
    std::vector<std::string> full;
    {
        lirtest::SChannelSerialScene s(7, {shape, 8, 8, 8, {}});
        ASSERT_EQ(op(s), 1u);
        full = s.NamesFrom();
    }
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            // The scene is built before the failure is armed, so its own allocations do not count
            // and only those inside op can fail. Each round gets a fresh scene, since a failed one
            // may already hold part of the sequence.
            lirtest::SChannelSerialScene s(7, {shape, 8, 8, 8, {}});
            p.Arm();
            const RETVAL result = op(s);
            // True means the armed failure struck while op ran, so 8 is expected. Otherwise op
            // finished before reaching that allocation and has to succeed as usual.
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                const std::vector<std::string> names = s.NamesFrom();
                // Has to stop the round when it fails: the comparison below forms full.begin() +
                // names.size(), which would run past the end of full if the failing run had
                // emitted more than the complete one.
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

TEST(CGen4ChannelSerialSampling, ResourceAndSamplerNumbersTheMessageCanName)
{
    struct SCase
    {
        uint32_t resource;
        uint32_t sampler;
        // When false, the sampler number is left out of the check: 0/16 is then accepted with 1,
        // while 256/16 still answers 2 because of its resource. The highest accepted numbers are
        // 255 for the resource and 15 for the sampler.
        bool sendsSampler;
        RETVAL expected;
    } cases[] = {
        {0, 0, true, 1},   {255, 15, true, 1},  {256, 0, true, 2},   {0, 16, true, 2},
        {0, 16, false, 1}, {256, 16, false, 2}, {300, 200, true, 2},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.resource << "/" << c.sampler);
        EXPECT_EQ(
            CS::CheckSamplingIndices(Sample(false, false, c.resource, c.sampler), c.sendsSampler),
            c.expected);
    }
}

// Until their bodies come, every texture handler of every family answers 2 and appends
// nothing, and each query is asked of the owner again on every call.
TEST(CGen4ChannelSerialSampling, TextureHandlersAnswerTwoWithNothingEmitted)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(testing::Message() << "family " << family);
        // SIMD16 and one scene per family, so the zero instruction count further down speaks for
        // that family's handlers alone.
        lirtest::SChannelSerialScene s(family, {EPixelShape::SIMD16, 8, 8, 8, {}});
        ASSERT_NE(s.cs, nullptr);
        const CShaderInstruction in = Sample();
        CGen4LIRInstructionList* list = s.g.list.get();
        EXPECT_EQ(s.cs->DecomposeLoadInstruction(in, list), 2u);
        EXPECT_EQ(s.cs->DecomposeSampleInstruction(in, list), 2u);
        EXPECT_EQ(s.cs->DecomposeSampleInstructionGradient(in, list), 2u);
        EXPECT_EQ(s.cs->DecomposeSampleInstructionSIMD8(in, list), 2u);
        EXPECT_EQ(s.cs->DecomposeResinfoInstruction(in, list), 2u);
        EXPECT_EQ(s.cs->DecomposeSampleinfoInstruction(in, list), 2u);
        EXPECT_EQ(s.cs->DecomposeSampleposInstruction(in, list), 2u);
        EXPECT_EQ(list->GetNumInstructions(), 0u);
        // The same sampler number is given two settings in turn, and the chroma-key answer has to
        // move from 2 to 1 with them. An answer remembered from the first call would still be 2.
        s.owner.Sampler(4, {true, 1, true, 2, true});
        EXPECT_EQ(s.cs->GetSamplerChromaKeyMode(4), 2u);
        s.owner.Sampler(4, {false, 0, true, 1, false});
        EXPECT_EQ(s.cs->GetSamplerChromaKeyMode(4), 1u);
        EXPECT_FALSE(s.cs->GetForceSampleInstruction(4));
    }
}

TEST(CGen4ChannelSerialSampling, SampledResourceTable)
{
    struct SCase
    {
        // Raw type numbers, so that values outside the accepted range 1 to 7 can be tried as well:
        // 0, 8 and 15 must be refused. Type 7 has three coordinates like type 6 but takes no texel
        // offsets.
        unsigned int type;
        bool taken;
        unsigned int coordinates;
        // The array index is counted apart from the coordinates: type 3 has one coordinate plus an
        // index, type 5 has two plus an index.
        bool arrayIndex;
        bool u, v, r;
    } cases[] = {
        {0, false, 0, false, false, false, false}, {1, true, 1, false, false, false, false},
        {2, true, 1, false, true, false, false},   {3, true, 1, true, true, false, false},
        {4, true, 2, false, true, true, false},    {5, true, 2, true, true, true, false},
        {6, true, 3, false, true, true, true},     {7, true, 3, false, false, false, false},
        {8, false, 0, false, false, false, false}, {15, false, 0, false, false, false, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        // Starts from values that no accepted row expects as a whole, so a field the function
        // forgets to write shows up. For type 1, for example, 99 must become 1 and all four flags
        // must turn false.
        CS::SSampledResource r = {99, true, {true, true, true}};
        ASSERT_EQ(CS::SampledResource(c.type, r), c.taken);
        // For a refused type only the return value is checked; what r holds then is left open.
        if (c.taken)
        {
            EXPECT_EQ(r.coordinates, c.coordinates);
            EXPECT_EQ(r.arrayIndex, c.arrayIndex);
            EXPECT_EQ(r.offsets[0], c.u);
            EXPECT_EQ(r.offsets[1], c.v);
            EXPECT_EQ(r.offsets[2], c.r);
        }
    }
}

// The write-back of a split result: per pass and written channel the returned channel the
// resource swizzle names, saturated, predicated or converted, then the stores.
TEST(CGen4ChannelSerialSampling, WriteBackThroughTheResourceSwizzle)
{
    struct SCase
    {
        const char* name;
        // Bit ch stands for channel ch: 0x9 writes x and w, 0x7 writes x, y and z. Each written
        // channel costs one instruction per pass, or three when predicated: two COPYFLAG and the
        // FMOV they steer.
        uint32_t mask;
        bool saturate;
        bool predicated;
        // With conversion the copies are plain COPYREG even though the destination saturates,
        // because the conversion has already clamped all four channels, alpha in its last step.
        bool convert;
        std::vector<std::string> names; // of pass 0's copies, before the stores
    } cases[] = {
        {"plain", 0x7, false, false, false, {"COPYREG", "COPYREG", "COPYREG"}},
        {"saturated", 0x9, true, false, false, {"FMOV", "FMOV"}},
        {"predicated",
         0x3,
         false,
         true,
         false,
         {"COPYFLAG", "COPYFLAG", "FMOV", "COPYFLAG", "COPYFLAG", "FMOV"}},
        {"converted", 0xF, true, false, true, {"COPYREG", "COPYREG", "COPYREG", "COPYREG"}},
        {"no channel", 0x0, false, false, false, {}},
    };
    const float returned[4] = {0.25f, 1.5f, -0.5f, 0.75f}; // S(0, 0..3)
    const float old[4] = {9, 8, 7, 6};
    // Two bits per destination channel, x lowest: 0x1B is 00 01 10 11, which reverses the order.
    // This is why the expected value below is returned[3 - ch]. With mask 0x7, x becomes 0.75, y
    // -0.5 and z 1.5, while w keeps its old 6.
    const uint32_t swizzle = 0x1B; // x <- w, y <- z, z <- y, w <- x
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        lirtest::SChannelSerialScene s(7, {EPixelShape::SIMD32, 8, 8, 8, {}});
        if (c.convert)
        {
            // Set on sampler 2, the number the instruction's sampler operand names; the write-back
            // asks the owner about that sampler to decide whether to convert.
            s.owner.Sampler(2, {true, 0, false, 0, false});
        }
        ir::SDestination d = ir::DR(1, c.mask);
        if (c.saturate)
        {
            d = d.Saturate();
        }
        ir::CIns ins = ir::Op(static_cast<SHADER_OPCODE>(107), {d},
                              {ir::R(0), ir::Resource(0).Swizzle(swizzle),
                               ir::Register(SHADER_REGISTER_FILE_SAMPLER, 2)});
        if (c.predicated)
        {
            ins.Predicate(ir::Pred(0));
        }
        const CShaderInstruction in = ins.Get();
        ASSERT_EQ(s.cs->WriteBackSampleResult(in, s.g.list.get()), 1u);
        std::vector<std::string> names = s.NamesFrom();
        // The conversion comes before the copies and takes 13 steps, the thirteenth being the
        // saturation of alpha that this case asks for. Each step is emitted for both passes of
        // SIMD32, hence 26 instructions to skip.
        const unsigned int conversion = c.convert ? 2 * 13 : 0;
        // Guards the erase below, which would go past the end of a shorter list.
        ASSERT_GE(names.size(), conversion);
        names.erase(names.begin(), names.begin() + conversion);
        // Takes as many names as the case lists, or fewer if the list is short, so a missing copy
        // fails the comparison instead of reading past the end. The stores after the copies are
        // judged by the values they leave, not by name.
        std::vector<std::string> copies(names.begin(),
                                        names.begin() + std::min(names.size(), c.names.size()));
        EXPECT_EQ(copies, c.names) << lirtest::DumpList(*s.g.list.get());

        std::vector<gfxtest::CShaderEvaluator> pixels(s.b.Pixels());
        for (unsigned int x = 0; x < pixels.size(); ++x)
        {
            pixels[x].SetTemporary(1, gfxtest::SEvalVec4::Floats(old[0], old[1], old[2], old[3]));
            // Predicate x is on for even pixels and y for multiples of three. Of the pixels
            // checked below, 0 has both on, 3 only y, and 1 and 31 neither, so a mix-up of the two
            // components or of the passes would show.
            pixels[x].SetPredicate(
                gfxtest::SEvalVec4::Ints(x % 2 == 0 ? -1 : 0, x % 3 == 0 ? -1 : 0, -1, -1));
        }
        lirtest::CLIREvaluator e(s.b.ExecutionSize());
        RunGraph(s, e,
                 [&](lirtest::CLIREvaluator& ev)
                 {
                     s.b.Bind(s.b.Pointers(pixels), ev);
                     for (unsigned int k = 0; k < 4; ++k)
                     {
                         SetF(s, ev, 0, k, {returned[k]});
                         // The old values go into the D registers as well as into temporary 1 of
                         // each pixel, so where a predicate is off, both the copy and the store
                         // have the same old value to preserve.
                         Set(s, ev, true, 0, k, {Bits(old[k])});
                     }
                 });
        // Pixels 0, 1 and 3 lie in the first pass and 31 is the last lane of the second, so both
        // passes and both registers of a value are covered.
        for (unsigned int x : {0u, 1u, 3u, 31u})
        {
            const gfxtest::SEvalVec4 t = s.b.Temporary(e, 1, x);
            for (unsigned int ch = 0; ch < 4; ++ch)
            {
                float expected = old[ch];
                // Only x and y are predicated in the expectation, as the predicated case writes
                // mask 0x3; the other channels keep their old values through the mask test that
                // follows.
                const bool on = !c.predicated || (ch == 0   ? x % 2 == 0
                                                  : ch == 1 ? x % 3 == 0
                                                            : true);
                if (((c.mask >> ch) & 1) != 0 && on)
                {
                    expected = returned[3 - ch];
                    if (c.saturate && !c.convert)
                    {
                        expected = std::fmin(1.0f, std::fmax(0.0f, expected));
                    }
                }
                if (c.convert)
                {
                    continue; // the converted values are the conversion's own test
                }
                EXPECT_EQ(t.F(ch), expected) << "pixel " << x << " channel " << ch;
            }
        }
    }
}

TEST(CGen4ChannelSerialSampling, WriteBackFailuresKeepTheStepsBefore)
{
    // Puts the conversion, the saturation and the predicated copies into a single sequence, with
    // channels x, y and w written, so the allocation failures can strike in each of these stages.
    const CShaderInstruction in =
        ir::Op(static_cast<SHADER_OPCODE>(107), {ir::DR(1, 0xB).Saturate()},
               {ir::R(0), ir::Resource(0), ir::Register(SHADER_REGISTER_FILE_SAMPLER, 1)})
            .Predicate(ir::Pred(0))
            .Get();
    ExpectFailuresKeepPrefix(EPixelShape::SIMD32,
                             [&](lirtest::SChannelSerialScene& s)
                             {
                                 // Set inside the operation, because the helper makes a new scene
                                 // for every run; without it neither the reference run nor the
                                 // failing ones would contain the conversion.
                                 s.owner.Sampler(1, {true, 1, false, 0, false});
                                 return s.cs->WriteBackSampleResult(in, s.g.list.get());
                             });
}

// The message of one pass and its split: operands, marks, offsets, indexes and the
// registers per returned channel.
TEST(CGen4ChannelSerialSampling, SampleMessageAndSplit)
{
    struct SCase
    {
        const char* name;
        EPixelShape shape;
        unsigned int opcode;
        unsigned int pass;
        // The values stand in this order: opcode, number of addresses, number of extras, the (k,
        // c) pair of each extra, the source the reference comes from, and which of the three texel
        // offsets to send. {3, 0} makes S(3, 0) the extra. A reference source of 5 matches none of
        // the instruction's sources 0 to 3, so no reference marks are sent.
        CS::SSampleMessage message;
        // Registers per returned channel: two for an execution size of 16, one for the plain
        // sample at SIMD8, but two for opcode 101 even at SIMD8.
        unsigned int m;
    } cases[] = {
        {"sample 2-D, SIMD16",
         EPixelShape::SIMD16,
         143,
         0,
         {static_cast<GEN4_CSIL_OPCODE>(143), 2, 0, {}, 5, {true, true, false}},
         2},
        {"compare, pass 1",
         EPixelShape::SIMD32,
         153,
         1,
         {static_cast<GEN4_CSIL_OPCODE>(153), 4, 1, {{3, 0}}, 3, {false, false, false}},
         2},
        {"explicit LOD at SIMD8: two registers a channel",
         EPixelShape::SIMD8,
         101,
         0,
         {static_cast<GEN4_CSIL_OPCODE>(101), 2, 0, {}, 5, {true, false, false}},
         2},
        {"sample at SIMD8",
         EPixelShape::SIMD8,
         142,
         0,
         {static_cast<GEN4_CSIL_OPCODE>(142), 1, 0, {}, 5, {true, true, true}},
         1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        lirtest::SChannelSerialScene s(7, {c.shape, 8, 8, 8, {}});
        ir::SOperand reference = ir::R(3);
        // Source 0 is negated and source 3 absolute, so the address marks and the reference marks
        // differ and each must reach its own place in the message.
        ir::CIns ins = ir::Op(static_cast<SHADER_OPCODE>(112), {ir::DR(1)},
                              {ir::R(0).Neg(), ir::Resource(200),
                               ir::Register(SHADER_REGISTER_FILE_SAMPLER, 9), reference.Abs()});
        // All three offsets are given, but only those the message enables may be sent: with {true,
        // true, false} the message carries 1, -2, 0.
        ins.TexelOffsets(1, -2, 3);
        const CShaderInstruction in = ins.Get();
        ASSERT_EQ(s.cs->AppendSampleMessage(in, c.message, c.pass, s.g.list.get()), 1u);
        // One message and one split, whatever the number of registers, as this call handles a
        // single pass.
        ASSERT_EQ(s.g.list.get()->GetNumInstructions(), 2u);
        const CGen4PixelShaderSymbolTable& t = *s.b.Table();
        const CGen4CSSampleInstruction& msg =
            static_cast<const CGen4CSSampleInstruction&>(At(s, 0));
        EXPECT_EQ(msg.GetOpcode(), c.opcode);
        EXPECT_EQ(msg.GetRegistersPerChannel(), c.m);
        for (unsigned int r = 0; r < 4 * c.m; ++r)
        {
            // Results are laid out channel by channel, with the registers of a channel next to
            // each other. For m = 2, r = 5 is the second register of channel 2.
            EXPECT_EQ(msg.GetRegDestination(0, r), t.S(0, r / c.m, c.pass, r % c.m)) << r;
        }
        for (unsigned int a = 0; a < c.message.addresses; ++a)
        {
            EXPECT_EQ(msg.GetRegSource(a, 0), t.S(0, a, c.pass, 0)) << a;
        }
        if (c.message.extras == 1)
        {
            EXPECT_EQ(msg.GetRegSource(c.message.addresses, 0), t.S(3, 0, c.pass, 0));
        }
        // The payload register comes last, after addresses and extras: source 2 for a plain
        // two-address sample, source 5 for the compare with its four addresses and one reference.
        EXPECT_EQ(msg.GetRegSource(c.message.addresses + c.message.extras, 0), t.PayloadR0(c.pass));
        EXPECT_TRUE(msg.GetAddressNegate());
        EXPECT_FALSE(msg.GetAddressAbsolute());
        EXPECT_EQ(msg.GetReferenceAbsolute(), c.message.referenceSource == 3);
        EXPECT_FALSE(msg.GetReferenceNegate());
        EXPECT_EQ(msg.GetAddressOffset(0), c.message.offsets[0] ? 1 : 0);
        EXPECT_EQ(msg.GetAddressOffset(1), c.message.offsets[1] ? -2 : 0);
        EXPECT_EQ(msg.GetAddressOffset(2), c.message.offsets[2] ? 3 : 0);
        EXPECT_EQ(msg.GetResourceIndex(), 200u);
        EXPECT_EQ(msg.GetSamplerIndex(), 9u);
        const CGen4LIRInstruction& split = At(s, 1);
        EXPECT_EQ(split.GetNumRegDestinations(), 4u);
        for (unsigned int ch = 0; ch < 4; ++ch)
        {
            // The split names for each channel the same S registers the message returned into. Its
            // single source is a run of 4 * m registers, so channel ch starts at register ch * m:
            // for m = 2, channel 3 starts at 6.
            EXPECT_EQ(split.GetRegDestination(ch, c.m - 1), t.S(0, ch, c.pass, c.m - 1));
            EXPECT_EQ(split.GetRegSource(0, ch * c.m), t.S(0, ch, c.pass, 0));
        }
    }
    // Operand counts the opcode's layout does not have: 2, nothing appended.
    lirtest::SChannelSerialScene s(7, {EPixelShape::SIMD16, 8, 8, 8, {}});
    // The same opcode as the first case, with three addresses instead of two. The counts have to
    // be rejected before anything is appended, so the list stays empty.
    const CS::SSampleMessage wrong = {static_cast<GEN4_CSIL_OPCODE>(143), 3, 0, {}, 5, {}};
    EXPECT_EQ(s.cs->AppendSampleMessage(Sample(), wrong, 0, s.g.list.get()), 2u);
    EXPECT_EQ(s.g.list.get()->GetNumInstructions(), 0u);
}

TEST(CGen4ChannelSerialSampling, SampleMessageFailuresKeepTheStepsBefore)
{
    // The compare message for pass 1 has the longest source list of the cases above: four
    // addresses, the reference and the payload register.
    const CS::SSampleMessage message = {static_cast<GEN4_CSIL_OPCODE>(153), 4, 1, {{3, 0}}, 3, {}};
    ExpectFailuresKeepPrefix(
        EPixelShape::SIMD32, [&](lirtest::SChannelSerialScene& s)
        { return s.cs->AppendSampleMessage(Sample(), message, 1, s.g.list.get()); });
}

// ----- the cube-map rescale -----

TEST(CGen4ChannelSerialSampling, CubeMapSequenceIsStepMajorWithTheMarksOfTheSignTest)
{
    for (bool projective : {false, true})
    {
        lirtest::SChannelSerialScene s(7, {EPixelShape::SIMD32, 8, 8, 8, {}});
        // Negated, so that the projective variant can show below that source 0's mark reaches the
        // sign test of q.
        const CShaderInstruction in = Sample(true, false);
        ASSERT_EQ(s.cs->CubeMapTextureCoordinates(in, projective, s.g.list.get()), 1u);
        // A compare and a select, each for both passes, find the larger of two magnitudes, and a
        // second pair brings in the third component. All passes finish a step before the next step
        // starts.
        std::vector<std::string> expected = {"FCMP", "FCMP", "FSEL", "FSEL",
                                             "FCMP", "FCMP", "FSEL", "FSEL"};
        // The projective variant adds one more compare and select, which give the divisor the sign
        // of q before the reciprocal is taken.
        if (projective)
        {
            for (const char* n : {"FCMP", "FCMP", "FSEL", "FSEL"})
            {
                expected.push_back(n);
            }
        }
        for (unsigned int i = 0; i < 8; ++i)
        {
            // One reciprocal per pass, then three multiplies per pass for x, y and z, which makes
            // 2 + 6 = 8 instructions.
            expected.push_back(i < 2 ? "FRCP" : "FMUL");
        }
        EXPECT_EQ(s.NamesFrom(), expected) << lirtest::DumpList(*s.g.list.get());
        const CGen4PixelShaderSymbolTable& t = *s.b.Table();
        // The rescale interleaves the passes per channel.
        for (unsigned int i = 0; i < 6; ++i)
        {
            // The six multiplies are the end of the sequence. For i = 3 this is channel 1 in pass
            // 1; the second operand is the reciprocal that its own pass left in S(5, 0).
            const CGen4LIRInstruction& mul = At(s, expected.size() - 6 + i);
            EXPECT_EQ(mul.GetRegDestination(0, 0), t.S(0, i / 2, i % 2, 0));
            EXPECT_EQ(mul.GetRegSource(1, 1), t.S(5, 0, i % 2, 1));
        }
        // Nothing writes the destination registers: an old value loaded before stays.
        for (unsigned int i = 0; i < expected.size(); ++i)
        {
            const CGen4LIRInstruction& x = At(s, i);
            // Instructions without a register destination are skipped, since there is nothing to
            // ask them for; the others are checked for both registers of their first destination.
            for (unsigned int r = 0; x.GetNumRegDestinations() > 0 && r < 2; ++r)
            {
                EXPECT_NE(x.GetRegDestination(0, r), t.D(0, 3, 0, r));
                EXPECT_NE(x.GetRegDestination(0, r), t.D(0, 3, 1, r));
            }
        }
        if (projective)
        {
            // The first eight instructions find the largest magnitude, so index 8 is the sign test
            // of pass 0. With greater-or-equal, a q of zero counts as positive and leaves the
            // coordinates unflipped.
            const CGen4CSComparisonInstruction& sign =
                static_cast<const CGen4CSComparisonInstruction&>(At(s, 8));
            EXPECT_TRUE(sign.GetSourceNegate(0));
            EXPECT_FALSE(sign.GetSourceNegate(1));
            EXPECT_EQ(sign.GetComparison(), SHADER_COMPARISON_GE);
        }
    }
}

TEST(CGen4ChannelSerialSampling, CubeMapRescaleByValue)
{
    // Per pixel: x, y, z, q and the expected coordinates; pixel 0 the plain case, pixel 1 the
    // |x| = |y| tie, the others the sign of q.
    struct SCase
    {
        bool projective;
        // The marks act on q alone, not on x, y and z: with negate and q = 2 the results flip sign
        // once. With both marks q becomes -|q|, which flips for 2 and -2 but not for 0, since -0
        // still passes the >= 0 test.
        bool negate;
        bool absolute;
        // For 3, -5, 1 the largest magnitude is 5, giving 0.6, -1, 0.2. Only the sign of q counts,
        // not its size: q = 2 gives the same three values and q = -2 their negatives.
        float in[4];
        float out[3];
    } cases[] = {
        {false, false, false, {3, -5, 1, 0}, {0.6f, -1, 0.2f}},
        {false, false, false, {2, -2, 1, 0}, {1, -1, 0.5f}},
        {true, false, false, {3, -5, 1, 2}, {0.6f, -1, 0.2f}},
        {true, false, false, {3, -5, 1, -2}, {-0.6f, 1, -0.2f}},
        {true, false, false, {3, -5, 1, 0}, {0.6f, -1, 0.2f}},
        {true, true, false, {3, -5, 1, 2}, {-0.6f, 1, -0.2f}},
        {true, false, true, {3, -5, 1, -2}, {0.6f, -1, 0.2f}},
        {true, true, true, {3, -5, 1, 2}, {-0.6f, 1, -0.2f}},
        {true, true, true, {3, -5, 1, -2}, {-0.6f, 1, -0.2f}},
        {true, true, true, {3, -5, 1, 0}, {0.6f, -1, 0.2f}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.in[0] << "," << c.in[1] << "," << c.in[2] << " q " << c.in[3]
                     << (c.negate ? " neg" : "") << (c.absolute ? " abs" : ""));
        lirtest::SChannelSerialScene s(7, {EPixelShape::SIMD32, 8, 8, 8, {}});
        ASSERT_EQ(s.cs->CubeMapTextureCoordinates(Sample(c.negate, c.absolute), c.projective,
                                                  s.g.list.get()),
                  1u);
        lirtest::CLIREvaluator e(s.b.ExecutionSize());
        RunGraph(s, e,
                 [&](lirtest::CLIREvaluator& ev)
                 {
                     for (unsigned int k = 0; k < 4; ++k)
                     {
                         SetF(s, ev, 0, k, {c.in[k]});
                     }
                     // A live old destination w.
                     Set(s, ev, true, 0, 3, {Bits(42.0f)});
                 });
        for (unsigned int x : {0u, 31u})
        {
            for (unsigned int k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(GetF(s, e, 0, k, x), c.out[k], 1e-6f) << "pixel " << x << " c " << k;
            }
            // The rescale may touch only x, y and z: the old w in the destination and the q it
            // read from S(0, 3) must both survive.
            EXPECT_EQ(s.b.D(e, 0, 3, x), Bits(42.0f));
            EXPECT_EQ(GetF(s, e, 0, 3, x), c.in[3]);
        }
    }
}

TEST(CGen4ChannelSerialSampling, CubeMapFailuresKeepTheStepsBefore)
{
    for (bool projective : {false, true})
    {
        ExpectFailuresKeepPrefix(
            EPixelShape::SIMD32, [&](lirtest::SChannelSerialScene& s)
            { return s.cs->CubeMapTextureCoordinates(Sample(), projective, s.g.list.get()); });
    }
}

// ----- the array-index clamp -----

CS7& Family7(lirtest::SChannelSerialScene& s)
{
    // The cast is unchecked, so the scene must have been made with family 7; every scene passed
    // here is.
    return static_cast<CS7&>(*s.cs);
}

TEST(CGen4ChannelSerialSampling, ArrayIndexClampOrderImmediateAndTypes)
{
    lirtest::SChannelSerialScene s(7, {EPixelShape::SIMD32, 8, 8, 8, {}});
    // Kept as a copy, because the instruction it is read from is a temporary that is gone after
    // this statement.
    const SShaderSourceRegisterToken token = Sample().GetSourceRegister(0);
    ASSERT_EQ(
        Family7(s).ClampArrayIndexWA(s.g.list.get(), SHADER_RESOURCE_TYPE_TEXTURE_2D_ARRAY, token),
        1u);
    EXPECT_EQ(s.NamesFrom(), (std::vector<std::string>{"FCMP_I", "FCMP_I", "FSEL_I", "FSEL_I"}));
    const CGen4PixelShaderSymbolTable& t = *s.b.Table();
    for (unsigned int i = 0; i < 4; ++i)
    {
        const CGen4LIRInstruction& x = At(s, i);
        // The float 511 as bits, the same upper limit the test by value expects. Both the compare
        // and the select carry it as their immediate.
        EXPECT_EQ(x.GetImmSourceValue(0), 0x43FF8000u);
        EXPECT_EQ(x.GetRegSource(0, 1), t.S(0, 2, i % 2, 1));
    }
    // Less-than is false for a NaN, so the select then falls to the immediate. This is how a NaN
    // index ends as 511.
    EXPECT_EQ(static_cast<const CGen4CSComparisonInstruction&>(At(s, 0)).GetComparison(),
              SHADER_COMPARISON_LT);
    // The select writes back over the index it read, so the message that follows can pick up the
    // clamped value from the usual address register.
    EXPECT_EQ(At(s, 2).GetRegDestination(0, 0), t.S(0, 2, 0, 0));
    for (SHADER_RESOURCE_TYPE type :
         {SHADER_RESOURCE_TYPE_TEXTURE_1D, SHADER_RESOURCE_TYPE_TEXTURE_2D,
          SHADER_RESOURCE_TYPE_TEXTURE_3D, SHADER_RESOURCE_TYPE_TEXTURE_CUBE})
    {
        // A fresh scene for each type without an array index, to show that the refusal leaves the
        // list empty.
        lirtest::SChannelSerialScene other(7, {EPixelShape::SIMD16, 8, 8, 8, {}});
        EXPECT_EQ(Family7(other).ClampArrayIndexWA(other.g.list.get(), type, token), 2u);
        EXPECT_EQ(other.g.list.get()->GetNumInstructions(), 0u);
    }
}

TEST(CGen4ChannelSerialSampling, ArrayIndexClampByValue)
{
    const float nan = std::nanf("");
    // raw index, negate, absolute, expected value written back
    struct SCase
    {
        float index;
        bool negate;
        bool absolute;
        // The written value already has the marks applied: -3 negated gives 3, and -600 negated
        // gives 600 and then 511. There is no lower limit, so an unmarked -3 stays -3.
        float expected;
    } cases[] = {
        {600, false, false, 511}, {511, false, false, 511}, {510.5f, false, false, 510.5f},
        {-3, false, false, -3},   {nan, false, false, 511}, {-3, true, false, 3},
        {-600, true, false, 511}, {-600, false, true, 511}, {-3, false, true, 3},
    };
    for (SHADER_RESOURCE_TYPE type :
         {SHADER_RESOURCE_TYPE_TEXTURE_1D_ARRAY, SHADER_RESOURCE_TYPE_TEXTURE_2D_ARRAY})
    {
        // The index follows the coordinates: channel 1 after the single coordinate of a 1-D array,
        // channel 2 after the two of a 2-D array.
        const unsigned int channel = type == SHADER_RESOURCE_TYPE_TEXTURE_1D_ARRAY ? 1 : 2;
        for (const SCase& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.index << (c.negate ? " neg" : "")
                                            << (c.absolute ? " abs" : "") << " type " << type);
            lirtest::SChannelSerialScene s(7, {EPixelShape::SIMD32, 8, 8, 8, {}});
            ASSERT_EQ(Family7(s).ClampArrayIndexWA(
                          s.g.list.get(), type, Sample(c.negate, c.absolute).GetSourceRegister(0)),
                      1u);
            lirtest::CLIREvaluator e(s.b.ExecutionSize());
            RunGraph(s, e, [&](lirtest::CLIREvaluator& ev) { SetF(s, ev, 0, channel, {c.index}); });
            for (unsigned int x : {0u, 17u})
            {
                // Compared as bits, since the select has to pass on one of its two inputs
                // unrounded; 510.5 must come out as exactly 510.5.
                EXPECT_EQ(s.b.S(e, 0, channel, x), Bits(c.expected)) << GetF(s, e, 0, channel, x);
            }
        }
    }
}

TEST(CGen4ChannelSerialSampling, ArrayIndexClampFailuresKeepTheStepsBefore)
{
    ExpectFailuresKeepPrefix(EPixelShape::SIMD32,
                             [](lirtest::SChannelSerialScene& s)
                             {
                                 return Family7(s).ClampArrayIndexWA(
                                     s.g.list.get(), SHADER_RESOURCE_TYPE_TEXTURE_1D_ARRAY,
                                     Sample(true, false).GetSourceRegister(0));
                             });
}

// ----- YUV to RGB -----

const SAMPLER_COLOR_SPACE_CONVERSION_MODE kMode0 =
    static_cast<SAMPLER_COLOR_SPACE_CONVERSION_MODE>(0);
const SAMPLER_COLOR_SPACE_CONVERSION_MODE kMode1 =
    static_cast<SAMPLER_COLOR_SPACE_CONVERSION_MODE>(1);

TEST(CGen4ChannelSerialSampling, YUVSequenceImmediatesAndSaturation)
{
    // One row per mode, one entry per step. The zeros mark steps that have no immediate and are
    // never compared. The rows differ only in the chroma factors of steps 5, 7, 9 and 10.
    const uint32_t immediates[2][12] = {
        {0xBD800000u, 0xBF000000u, 0xBF000000u, 0x3F94FDF4u, 0x3FCC49BAu, 0, 0x400126E9u, 0,
         0xBEC8B439u, 0xBF5020C5u, 0, 0},
        {0xBD800000u, 0xBF000000u, 0xBF000000u, 0x3F94FDF4u, 0x3FE58106u, 0, 0x40072B02u, 0,
         0xBE5A1CACu, 0xBF0872B0u, 0, 0},
    };
    const char* names[13] = {"FADD_I", "FADD_I", "FADD_I", "FMUL_I", "FMUL_I", "FADD", "FMUL_I",
                             "FADD",   "FMUL_I", "FMUL_I", "FADD",   "FADD",   "FMOV"};
    // Only the add that completes each colour and the final move of alpha saturate. The steps
    // before must not, because centred chroma and partial sums may well be negative and would be
    // lost by clamping.
    const bool saturatedStep[13] = {false, false, false, false, false, true, false,
                                    true,  false, false, false, true,  true};
    for (unsigned int mode = 0; mode < 2; ++mode)
    {
        for (bool alpha : {false, true})
        {
            lirtest::SChannelSerialScene s(7, {EPixelShape::SIMD32, 8, 8, 8, {}});
            ASSERT_EQ(s.cs->ConvertYUVToRGB(alpha,
                                            static_cast<SAMPLER_COLOR_SPACE_CONVERSION_MODE>(mode),
                                            s.g.list.get()),
                      1u);
            // The thirteenth step is the saturating move of alpha and is emitted only on request;
            // without it alpha passes through untouched.
            const unsigned int steps = alpha ? 13 : 12;
            const std::vector<std::string> got = s.NamesFrom();
            ASSERT_EQ(got.size(), 2 * steps);
            for (unsigned int i = 0; i < got.size(); ++i)
            {
                // Each step is emitted for pass 0 and then pass 1, so instructions 10 and 11 are
                // both step index 5, the first saturating add.
                const unsigned int step = i / 2;
                SCOPED_TRACE(testing::Message() << "step " << step + 1 << " pass " << i % 2);
                EXPECT_EQ(got[i], names[step]);
                const CGen4CSALUInstruction& x =
                    static_cast<const CGen4CSALUInstruction&>(At(s, i));
                EXPECT_EQ(x.GetDestinationSaturate(0), saturatedStep[step]);
                if (x.GetNumImmSources() > 0)
                {
                    EXPECT_EQ(x.GetImmSourceValue(0), immediates[mode][step]);
                }
                // A zero would mean the second register of the destination was never filled in; at
                // an execution size of 16 each value needs two.
                EXPECT_EQ(x.GetRegDestination(0, 1) != 0, true);
            }
        }
    }
    lirtest::SChannelSerialScene s(7, {EPixelShape::SIMD16, 8, 8, 8, {}});
    // Modes 0 and 1 are the only ones taken; 2 has to be refused before the first instruction is
    // appended.
    EXPECT_EQ(s.cs->ConvertYUVToRGB(true, static_cast<SAMPLER_COLOR_SPACE_CONVERSION_MODE>(2),
                                    s.g.list.get()),
              2u);
    EXPECT_EQ(s.g.list.get()->GetNumInstructions(), 0u);
}

TEST(CGen4ChannelSerialSampling, YUVConversionByValue)
{
    // (Cr, Y, Cb, alpha) in, mode, saturate-alpha, (red, green, blue, alpha) out.
    struct SCase
    {
        // Channel order matters: Cr comes in channel 0, Y in 1 and Cb in 2, and red, green and
        // blue replace them in that order.
        float in[4];
        unsigned int mode;
        // Without it an alpha of 1.5 comes out as 1.5; with it 1.5 becomes 1 and -0.2 becomes 0.
        bool alpha;
        // Chroma of 0.5 is neutral and Y of 0.0625 is black. So Cr = 1 at black leaves red as the
        // chroma factor times 0.5: 0.798 in mode 0 and 0.8965 in mode 1. Green falls below zero
        // there and is clamped to 0.
        float out[4];
    } cases[] = {
        {{0.5f, 0.5f, 0.5f, 1.5f}, 0, false, {0.50925004f, 0.50925004f, 0.50925004f, 1.5f}},
        {{0.5f, 0.0625f, 0.5f, 1.5f}, 0, true, {0, 0, 0, 1}},
        {{0.5f, 1.0f, 0.5f, -0.2f}, 0, true, {1, 1, 1, 0}},
        {{1.0f, 0.0625f, 0.5f, 0}, 0, false, {0.798f, 0, 0, 0}},
        {{1.0f, 0.0625f, 0.5f, 0}, 1, false, {0.8965f, 0, 0, 0}},
        {{0.75f, 0.5f, 0.25f, 0}, 0, false, {0.90825f, 0.404f, 0.00475f, 0}},
        {{0.75f, 0.5f, 0.25f, 0}, 1, false, {0.9575f, 0.42925f, 0, 0}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "Y " << c.in[1] << " Cb " << c.in[2] << " Cr " << c.in[0]
                                        << " mode " << c.mode);
        lirtest::SChannelSerialScene s(7, {EPixelShape::SIMD32, 8, 8, 8, {}});
        ASSERT_EQ(s.cs->ConvertYUVToRGB(c.alpha, c.mode == 0 ? kMode0 : kMode1, s.g.list.get()),
                  1u);
        lirtest::CLIREvaluator e(s.b.ExecutionSize());
        RunGraph(s, e,
                 [&](lirtest::CLIREvaluator& ev)
                 {
                     for (unsigned int k = 0; k < 4; ++k)
                     {
                         SetF(s, ev, 0, k, {c.in[k]});
                     }
                 });
        for (unsigned int x : {0u, 20u})
        {
            for (unsigned int k = 0; k < 4; ++k)
            {
                EXPECT_NEAR(GetF(s, e, 0, k, x), c.out[k], 2e-6f) << "channel " << k;
            }
        }
        if (c.mode == 0 && c.in[0] == 0.5f && c.in[1] == 0.5f)
        {
            // The neutral grey is checked to the last bit as well, which fixes the order of the
            // operations and their rounding and not just the formula.
            EXPECT_EQ(s.b.S(e, 0, 0, 0), Bits(0.50925004f));
        }
    }
}

TEST(CGen4ChannelSerialSampling, YUVFailuresKeepTheStepsBefore)
{
    ExpectFailuresKeepPrefix(EPixelShape::SIMD32, [](lirtest::SChannelSerialScene& s)
                             { return s.cs->ConvertYUVToRGB(true, kMode1, s.g.list.get()); });
}

// ----- cube-map gradients -----

TEST(CGen4ChannelSerialSampling, CubeGradientSequences)
{
    lirtest::SChannelSerialScene s(7, {EPixelShape::SIMD16, 8, 8, 8, {}});
    ASSERT_EQ(s.cs->CubeMapGradientTextureCoordinates(Sample(), false, s.g.list.get()), 1u);
    // Twenty instructions for the one pass: seven find the major axis and its even face number,
    // three turn that into the odd number for a negative axis, and after one reciprocal nine
    // multiplies scale the three components of the position and of both derivative vectors.
    EXPECT_EQ(s.NamesFrom(), (std::vector<std::string>{
                                 "MOV_I", "FCMP",   "FSEL", "USEL_I", "FCMP", "FSEL", "USEL_I",
                                 "ADD_I", "FCMP_I", "USEL", "FRCP",   "FMUL", "FMUL", "FMUL",
                                 "FMUL",  "FMUL",   "FMUL", "FMUL",   "FMUL", "FMUL"}));
    const CGen4PixelShaderSymbolTable& t = *s.b.Table();
    // Both registers of every value, pass 0.
    EXPECT_EQ(At(s, 19).GetRegDestination(0, 1), t.S(4, 2, 0, 1));
    EXPECT_EQ(At(s, 10).GetRegSource(0, 1), t.S(5, 2, 0, 1));
    // The search starts from 4, the face number of the positive z axis, and the two USEL_I steps
    // replace it when another axis wins.
    EXPECT_EQ(At(s, 0).GetImmSourceValue(0), 4u);
    for (unsigned int face = 0; face < 6; ++face)
    {
        // The six faces are appended one after another to the same list, so each check starts at
        // the length the list had before its own six instructions.
        const unsigned int from = s.g.list.get()->GetNumInstructions();
        const CS::SCubeMapDerivatives& d = CS::kCubeMapFaces[face];
        ASSERT_EQ(s.cs->ComputeSecondDerivatives(d, s.g.list.get()), 1u);
        EXPECT_EQ(s.NamesFrom(from),
                  (std::vector<std::string>{"FMOV", "FMOV", "FMAD", "FMAD", "FMAD", "FMAD"}));
        const CGen4CSALUInstruction& sMove = static_cast<const CGen4CSALUInstruction&>(At(s, from));
        EXPECT_EQ(sMove.GetSourceNegate(0), d.NegateS);
        for (unsigned int i = 2; i < 6; ++i)
        {
            const CGen4CSALUInstruction& mad =
                static_cast<const CGen4CSALUInstruction&>(At(s, from + i));
            const bool negate = i < 4 ? d.NegateS : d.NegateT;
            // Differentiating P[a] / |P[m]| gives a term in the change of P[m], which is
            // subtracted when P[m] is positive and added when it is negative. So source 0 is
            // negated exactly on the positive faces.
            EXPECT_EQ(mad.GetSourceNegate(0), d.PositiveFace);
            // The sign of s or t applies to the whole derivative, hence to both the product and
            // the added term. The first two FMADs belong to s, the last two to t.
            EXPECT_EQ(mad.GetSourceNegate(1), negate);
            EXPECT_EQ(mad.GetSourceNegate(2), negate);
        }
    }
}

// One direction with its change along screen x and y. The face is both the expected answer of the
// selection and the table row used for the derivatives.
struct SGradientCase
{
    float p[3];
    float dx[3];
    float dy[3];
    unsigned int face;
};

// Runs the face selection and the derivatives of the expected face: the face index, s, t and
// ds/dx, ds/dy, dt/dx, dt/dy of pixel 0.
void RunGradient(const SGradientCase& c, unsigned int& face, float st[2], float d[4])
{
    lirtest::SChannelSerialScene s(7, {EPixelShape::SIMD16, 8, 8, 8, {}});
    ASSERT_EQ(s.cs->CubeMapGradientTextureCoordinates(Sample(), false, s.g.list.get()), 1u);
    // The table row is the one of the face the case expects, not the one the selection computed,
    // so the derivatives mean something only if the caller finds that the two agree.
    ASSERT_EQ(s.cs->ComputeSecondDerivatives(CS::kCubeMapFaces[c.face], s.g.list.get()), 1u);
    lirtest::CLIREvaluator e(s.b.ExecutionSize());
    RunGraph(s, e,
             [&](lirtest::CLIREvaluator& ev)
             {
                 for (unsigned int k = 0; k < 3; ++k)
                 {
                     // The direction is read from S(0), the x derivative from S(3) and the y
                     // derivative from S(4). The fourth channels of S(3) and S(4) are not set
                     // here, as they receive s and t.
                     SetF(s, ev, 0, k, {c.p[k]});
                     SetF(s, ev, 3, k, {c.dx[k]});
                     SetF(s, ev, 4, k, {c.dy[k]});
                 }
             });
    // The face number is an integer in S(5, 0) and is read without conversion. Every pixel was
    // given the same input, so the last lane, 15, stands for all of them and also covers the
    // second register.
    face = s.b.S(e, 5, 0, 15);
    st[0] = GetF(s, e, 3, 3, 15);
    st[1] = GetF(s, e, 4, 3, 15);
    for (unsigned int k = 0; k < 4; ++k)
    {
        d[k] = GetF(s, e, 2, k, 15);
    }
}

TEST(CGen4ChannelSerialSampling, CubeGradientFacesByValue)
{
    struct SCase
    {
        // The rows with equal magnitudes fix the order of preference: x wins over y and z, as in
        // (1, -1, 1) with face 0, and y wins over z, as in (0.5, 1, -1) with face 2. In the -0 row
        // x wins again, and -0 is not below zero, so the face is 0 and not 1.
        SGradientCase in;
        float st[2];
        // In the order ds/dx, ds/dy, dt/dx, dt/dy. For (-2, 1, 1) on face 1, s = 1/2 and t = -1/2.
        // Raising x by a small step shrinks |x|, so s grows at 1 * 1 / 2² = 0.25 and t falls at
        // the same rate.
        float d[4];
    } cases[] = {
        {{{1, 0.5f, 0.25f}, {0, 0, 0}, {0, 0, 0}, 0}, {-0.25f, -0.5f}, {0, 0, 0, 0}},
        {{{-2, 1, 1}, {1, 0, 0}, {0, 0, 0}, 1}, {0.5f, -0.5f}, {0.25f, 0, -0.25f, 0}},
        {{{0, 1, 2}, {0, 0, 1}, {0, 1, 0}, 4}, {0, -0.5f}, {0, 0, 0.25f, -0.5f}},
        {{{1, 0, 0}, {0, 0, 1}, {0, 0, 0}, 0}, {0, 0}, {-1, 0, 0, 0}},
        {{{1, 0, 0}, {1, 0, 0}, {0, 0, 0}, 0}, {0, 0}, {0, 0, 0, 0}},
        {{{-0.0f, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0}, {0, 0}, {0, 0, 0, 0}},
        {{{1, -1, 1}, {0, 0, 0}, {0, 0, 0}, 0}, {-1, 1}, {0, 0, 0, 0}},
        {{{0.5f, 1, -1}, {0, 0, 0}, {0, 0, 0}, 2}, {0.5f, -1}, {0, 0, 0, 0}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.in.p[0] << "," << c.in.p[1] << "," << c.in.p[2]);
        // No face has the number 99, so if the helper gives up at one of its own ASSERTs the
        // comparison below fails as well.
        unsigned int face = 99;
        float st[2] = {};
        float d[4] = {};
        RunGradient(c.in, face, st, d);
        EXPECT_EQ(face, c.in.face);
        if (c.in.p[0] == 0 && c.in.p[1] == 0)
        {
            continue; // the zero direction: only the face is defined
        }
        for (unsigned int k = 0; k < 2; ++k)
        {
            EXPECT_NEAR(st[k], c.st[k], 1e-6f) << k;
        }
        for (unsigned int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(d[k], c.d[k], 1e-6f) << k;
        }
    }
}

// For every face the four derivatives agree with central differences of the face
// coordinates s = +-P[a] / |P[m]|, t = +-P[b] / |P[m]| along the two derivative vectors.
TEST(CGen4ChannelSerialSampling, CubeGradientDerivativesMatchFiniteDifferences)
{
    // Row f has its largest magnitude on the axis of face f, with that face's sign, and by a clear
    // margin, so the small steps taken below never cross into another face.
    const float directions[6][3] = {{2, 0.7f, -0.4f},     {-1.5f, 0.3f, 0.6f}, {0.4f, 1.8f, -0.9f},
                                    {-0.5f, -2.2f, 0.8f}, {0.3f, -0.6f, 1.6f}, {0.7f, 0.2f, -1.2f}};
    const float dx[3] = {0.3f, -0.2f, 0.5f};
    const float dy[3] = {-0.4f, 0.6f, 0.1f};
    for (unsigned int f = 0; f < 6; ++f)
    {
        SCOPED_TRACE(testing::Message() << "face " << f);
        const CS::SCubeMapDerivatives& r = CS::kCubeMapFaces[f];
        // Works in double from the definition and uses the table only for the axes and signs, so
        // it does not share the reciprocal and multiply-add route under test.
        auto coordinate = [&](const double p[3], unsigned int axis, bool negate)
        { return (negate ? -p[axis] : p[axis]) / std::fabs(p[r.MajorAxis]); };
        SGradientCase c = {{directions[f][0], directions[f][1], directions[f][2]},
                           {dx[0], dx[1], dx[2]},
                           {dy[0], dy[1], dy[2]},
                           f};
        unsigned int face = 99;
        float st[2] = {};
        float d[4] = {};
        RunGradient(c, face, st, d);
        ASSERT_EQ(face, f);
        // The error of a central difference shrinks with h squared, about 1e-8 here, so the
        // tolerance of 1e-4 is left almost entirely to the float arithmetic of the evaluator.
        const double h = 1e-4;
        double p[3];
        for (unsigned int k = 0; k < 3; ++k)
        {
            p[k] = directions[f][k];
        }
        EXPECT_NEAR(st[0], coordinate(p, r.SAxis, r.NegateS), 1e-6);
        EXPECT_NEAR(st[1], coordinate(p, r.TAxis, r.NegateT), 1e-6);
        for (unsigned int t = 0; t < 2; ++t)
        {
            const unsigned int axis = t == 0 ? r.SAxis : r.TAxis;
            const bool negate = t == 0 ? r.NegateS : r.NegateT;
            for (unsigned int j = 0; j < 2; ++j)
            {
                const float* v = j == 0 ? dx : dy;
                double plus[3];
                double minus[3];
                for (unsigned int k = 0; k < 3; ++k)
                {
                    plus[k] = p[k] + h * v[k];
                    minus[k] = p[k] - h * v[k];
                }
                const double expected =
                    (coordinate(plus, axis, negate) - coordinate(minus, axis, negate)) / (2 * h);
                // t picks the coordinate and j the screen direction, so index 2 is dt/dx, the same
                // order in which RunGradient fills d.
                EXPECT_NEAR(d[2 * t + j], expected, 1e-4) << "derivative " << 2 * t + j;
            }
        }
    }
}

TEST(CGen4ChannelSerialSampling, CubeGradientFailuresKeepTheStepsBefore)
{
    ExpectFailuresKeepPrefix(
        EPixelShape::SIMD16, [](lirtest::SChannelSerialScene& s)
        { return s.cs->CubeMapGradientTextureCoordinates(Sample(), false, s.g.list.get()); });
    // The derivative steps run on an empty list here, since emitting them does not depend on the
    // face selection having been emitted before; only their values do.
    ExpectFailuresKeepPrefix(
        EPixelShape::SIMD16, [](lirtest::SChannelSerialScene& s)
        { return s.cs->ComputeSecondDerivatives(CS::kCubeMapFaces[5], s.g.list.get()); });
}
} // namespace

// The frame end to end on the evaluator, the sampler answering from a texture function: the
// message sends the address slots with source 0's marks, the reference with its own, the
// offsets, resource and sampler it names, in every channel of its pass; the split and the
// write-back bring the texture's answer, through the resource swizzle, into the destination.
TEST(CGen4ChannelSerialSampling, SampleFrameByValueOnTheTextureFunction)
{
    struct SCase
    {
        const char* name;
        EPixelShape shape;
        // Same field order as in the message test above. The first offset is enabled in every
        // case, the other two vary.
        CS::SSampleMessage message;
    } cases[] = {
        {"compare 2-D at SIMD32",
         EPixelShape::SIMD32,
         {static_cast<GEN4_CSIL_OPCODE>(153), 4, 1, {{3, 0}}, 3, {true, true, false}}},
        {"sample at SIMD8",
         EPixelShape::SIMD8,
         {static_cast<GEN4_CSIL_OPCODE>(143), 2, 0, {}, 5, {true, false, false}}},
        {"explicit LOD at SIMD8, two registers a channel",
         EPixelShape::SIMD8,
         {static_cast<GEN4_CSIL_OPCODE>(101), 2, 0, {}, 5, {true, true, true}}},
    };
    const uint32_t swizzle = 0x1E; // x <- z, y <- w, z <- y, w <- x
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        lirtest::SChannelSerialScene s(7, {c.shape, 8, 8, 8, {}});
        // Mask 0xB leaves z unwritten, so the channel that would receive the returned y must keep
        // its starting value of 0.
        ir::CIns ins = ir::Op(static_cast<SHADER_OPCODE>(112), {ir::DR(1, 0xB)},
                              {ir::R(0).Neg(), ir::Resource(17).Swizzle(swizzle),
                               ir::Register(SHADER_REGISTER_FILE_SAMPLER, 6), ir::R(3).Abs()});
        ins.TexelOffsets(2, -1, 3);
        const CShaderInstruction in = ins.Get();
        // The messages are appended pass by pass, but the write-back is called once after the loop
        // because it covers all passes itself and reads the S registers that the splits filled.
        for (unsigned int p = 0; p < s.b.Passes(); ++p)
        {
            ASSERT_EQ(s.cs->AppendSampleMessage(in, c.message, p, s.g.list.get()), 1u);
        }
        ASSERT_EQ(s.cs->WriteBackSampleResult(in, s.g.list.get()), 1u);
        const unsigned int pixels = s.b.Pixels();
        std::vector<float> u, v, ref;
        for (unsigned int x = 0; x < pixels; ++x)
        {
            // Each pixel gets its own values, so a swapped lane or pass shows. They are multiples
            // of 0.25 and exact in float, which allows plain equality below. The reference is
            // negative so that its absolute mark makes a difference.
            u.push_back(0.5f + float(x));
            v.push_back(-0.25f * float(x));
            ref.push_back(-2.0f - float(x));
        }
        std::vector<gfxtest::CShaderEvaluator> states(pixels);
        lirtest::CLIREvaluator e(s.b.ExecutionSize());
        // The texel: the first two payload values, the reference (when sent) and the
        // message's own numbers.
        e.SetTextureFunction(
            [&](const lirtest::CLIREvaluator::SSampleCall& call, unsigned int ch)
            {
                // The reference follows the four addresses of the compare message, so it is
                // payload value 4; the other messages have no such value to ask for.
                const float extra = c.message.extras != 0 ? call.Value(4, ch) : 0.0f;
                // Four texel words and a fifth for the chroma key, which stays 0 here. The fourth
                // encodes what the message named: 17 * 100 + 6 = 1706.
                return std::array<uint32_t, 5>{
                    Bits(call.Value(0, ch)), Bits(call.Value(1, ch)), Bits(extra),
                    Bits(float(call.resource * 100 + call.sampler)), 0};
            });
        RunGraph(s, e,
                 [&](lirtest::CLIREvaluator& ev)
                 {
                     s.b.Bind(s.b.Pointers(states), ev);
                     SetF(s, ev, 0, 0, u);
                     SetF(s, ev, 0, 1, v);
                     SetF(s, ev, 3, 0, ref);
                 });
        // Stops the test on a mismatch, because the loop below indexes one recorded call per pass.
        ASSERT_EQ(e.SampleCalls().size(), s.b.Passes());
        const unsigned int size = s.b.ExecutionSize();
        for (unsigned int p = 0; p < s.b.Passes(); ++p)
        {
            const lirtest::CLIREvaluator::SSampleCall& call = e.SampleCalls()[p];
            EXPECT_EQ(call.opcode, unsigned(c.message.opcode));
            EXPECT_EQ(call.resource, 17u);
            EXPECT_EQ(call.sampler, 6u);
            EXPECT_FALSE(call.secondHalf);
            // The case for 32 is kept apart because shifting a 32-bit 1 by 32 is undefined. Size
            // 16 gives 0xFFFF and size 8 gives 0xFF.
            EXPECT_EQ(call.channels, size >= 32 ? 0xFFFFFFFFu : (1u << size) - 1);
            EXPECT_EQ(call.offsets[0], 2);
            EXPECT_EQ(call.offsets[1], c.message.offsets[1] ? -1 : 0);
            EXPECT_EQ(call.offsets[2], c.message.offsets[2] ? 3 : 0);
            ASSERT_EQ(call.payload.size(), c.message.addresses + c.message.extras);
            for (unsigned int ch = 0; ch < size; ++ch)
            {
                // Calls are recorded in pass order, so at size 16 channel 3 of call 1 is pixel 19.
                const unsigned int x = p * size + ch;
                EXPECT_EQ(call.Value(0, ch), -u[x]) << x;
                EXPECT_EQ(call.Value(1, ch), -v[x]) << x;
                if (c.message.extras != 0)
                {
                    EXPECT_EQ(call.Value(4, ch), -ref[x]) << x; // the absolute value
                }
            }
        }
        for (unsigned int x = 0; x < pixels; ++x)
        {
            const gfxtest::SEvalVec4 t = s.b.Temporary(e, 1, x);
            // What the texture function answered for this pixel, before the swizzle. Pixel 0 of
            // the compare case returns -0.5, 0, 2, 1706, and the destination then holds x = 2, y =
            // 1706 and w = -0.5.
            const float returned[4] = {-u[x], -v[x], c.message.extras != 0 ? -ref[x] : 0.0f,
                                       1706.0f};
            EXPECT_EQ(t.F(0), returned[2]) << x;
            EXPECT_EQ(t.F(1), returned[3]) << x;
            EXPECT_EQ(t.F(2), 0.0f) << x; // not written
            EXPECT_EQ(t.F(3), returned[0]) << x;
        }
    }
}

// A kill-mask message of the second half at eight channels runs channels 8-15 of the mask,
// returns the texels in its four result registers and, in every lane of the fifth, the
// chroma-keyed channels as a mask word.
TEST(CGen4ChannelSerialSampling, SecondHalfKillMaskMessageOnTheTextureFunction)
{
    lirtest::SChannelSerialScene s(7, {EPixelShape::SIMD16, 8, 8, 8, {}});
    const CGen4PixelShaderSymbolTable& t = *s.b.Table();
    CGen4CSSampleInstruction* msg = nullptr;
    // Built by hand with eight channels although the scene has sixteen, so that the message covers
    // only half of a pass. It has one address, which makes the payload register source 1.
    ASSERT_EQ(CGen4CSSampleInstruction::Create(PLATFORM{10, 7, 7},
                                               static_cast<GEN4_CSIL_OPCODE>(149), 8, 1, msg),
              1u);
    for (unsigned int k = 0; k < 4; ++k)
    {
        // Register index 1 throughout: at sixteen pixels a value takes two registers, and lanes 8
        // to 15 are in the second.
        msg->SetRegDestination(0, k, t.S(0, k, 0, 1));
    }
    msg->SetRegDestination(0, 4, t.S(1, 0, 0, 1));
    msg->SetRegSource(0, 0, t.S(0, 0, 0, 1));
    msg->SetRegSource(1, 0, t.PayloadR0(0));
    msg->SetSecondHalf(true);
    msg->SetAddressAbsolute(true);
    ASSERT_EQ(s.g.list.get()->AddInstruction(msg), 1u);
    lirtest::CLIREvaluator e(16);
    // The low byte is fully on and the high byte is 0x5A, so channels 9, 11, 12 and 14 are live in
    // the second half. If the message took the wrong half, its channels would read 0xFF.
    e.SetExecutionMask(0x5A00 | 0x00FF);
    e.SetTextureFunction(
        [](const lirtest::CLIREvaluator::SSampleCall& call, unsigned int ch)
        {
            const float u = call.Value(0, ch);
            // The comparison yields 1 or 0 as the chroma-key word. Of the live channels 9, 11, 12
            // and 14, only 9 stays below 10.5.
            return std::array<uint32_t, 5>{Bits(u), Bits(2 * u), 0, Bits(1.0f), u > 10.5f};
        });
    RunGraph(s, e,
             [&](lirtest::CLIREvaluator& ev)
             {
                 lirtest::CLIREvaluator::CRegister upper{};
                 for (unsigned int l = 0; l < 8; ++l)
                 {
                     // Negative inputs, so that the address-absolute mark is visible: lane 1 holds
                     // -9 and the sampler has to see 9.
                     upper[l] = Bits(-float(8 + l));
                 }
                 ev.SetRegister(t.S(0, 0, 0, 1), upper);
             });
    ASSERT_EQ(e.SampleCalls().size(), 1u);
    const lirtest::CLIREvaluator::SSampleCall& call = e.SampleCalls()[0];
    EXPECT_TRUE(call.secondHalf);
    // Counted from the start of the half, so bit 1 stands for channel 9.
    EXPECT_EQ(call.channels, 0x5Au);
    for (unsigned int l = 0; l < 8; ++l)
    {
        const bool ran = ((0x5Au >> l) & 1) != 0;
        // Channels that are switched off show 0 both in the recorded payload and in the result
        // register, which nothing wrote before.
        EXPECT_EQ(call.Value(0, l), ran ? float(8 + l) : 0.0f) << l;
        EXPECT_EQ(e.LaneFloat(t.S(0, 1, 0, 1), l), ran ? 2.0f * float(8 + l) : 0.0f) << l;
        // The mask goes to all eight lanes, including those of channels that did not run. Channels
        // 11, 12 and 14 are bits 3, 4 and 6 of the half: 0x08 + 0x10 + 0x40 = 0x58.
        EXPECT_EQ(e.Lane(t.S(1, 0, 0, 1), l), 0x58u) << l; // channels 11, 12, 14: u > 10.5
    }
}
